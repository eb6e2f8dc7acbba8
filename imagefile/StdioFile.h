#pragma once
// A C stream on a file named by a UTF-16 path, closed however its owner's scope ends: libpng,
// libjpeg, libiptcdata and libexif read and write through FILE*.
#include "imagefile/NImageFile.h"
#include "platform/kernel/Stdio.h"
#include "platform/kernel/WinTypes.h"

#include <cstdio>
#include <memory>
#include <vector>

struct StdioFileCloser
{
    void operator()(FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
using StdioFile = std::unique_ptr<FILE, StdioFileCloser>;

// Null for a null or empty path, or when the file cannot be opened in the mode.
StdioFile OpenStdioFile(const WCHAR* path, const char* mode = "rb");

enum class WholeFileRead
{
    Done,
    OpenFailed,
    NoMemory
};

// The whole file into bytes (as many as could be read when it shrinks meanwhile).
WholeFileRead ReadWholeFile(const WCHAR* path, std::vector<BYTE>& bytes);

// The first count bytes of the file (fewer when it is shorter); false when it cannot be opened.
// Readers check a signature with them before they take the whole file.
bool ReadFileHead(const WCHAR* path, size_t count, std::vector<BYTE>& head);

// The whole file for a reader that checks its signature first: kImageFileNoError,
// kImageFileFailedOpenRead, kImageFileFormatWrongId when isData rejects the first 32 bytes, or
// kImageFileMemoryAllocationFailed. isData may be null to take any file.
NImageFileResult ReadImageFileBytes(const WCHAR* path, bool (*isData)(const BYTE*, uint64_t, uint64_t),
                                    std::vector<BYTE>& bytes);
