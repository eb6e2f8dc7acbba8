#pragma once
// A C stream on a file named by a UTF-16 path, closed however its owner's scope ends: libpng,
// libjpeg and libiptcdata read and write through FILE*.
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinTypes.h"

#include <cstdio>
#include <memory>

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
inline StdioFile OpenStdioFile(const WCHAR* path, const char* mode = "rb")
{
    if (!path || !*path)
        return nullptr;
    return StdioFile(std::fopen(Utf16ToUtf8(U16View(path)).c_str(), mode));
}
