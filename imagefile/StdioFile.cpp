/*
 * Reads files through C streams opened by UTF-16 path, either whole or just their first bytes,
 * into a vector the caller owns. ReadImageFileBytes joins the two: it tests the head first, then
 * opens the file afresh and replaces the head with the full contents, so a rejected file costs one
 * small read.
 */
#include "imagefile/StdioFile.h"

#include <new>
#include <string>

StdioFile OpenStdioFile(const WCHAR* path, const char* mode)
{
    if (!path || !*path || !mode)
        return nullptr;
    const std::u16string wideMode(mode, mode + std::char_traits<char>::length(mode));
    return StdioFile(_wfopen(path, wideMode.c_str()));
}

WholeFileRead ReadWholeFile(const WCHAR* path, std::vector<BYTE>& bytes)
{
    StdioFile file = OpenStdioFile(path);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return WholeFileRead::OpenFailed;
    const long length = std::ftell(file.get());
    // ftell reports failure as -1, which must be caught before the cast to size_t turns it into a
    // huge size.
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return WholeFileRead::OpenFailed;
    try
    {
        bytes.resize(static_cast<size_t>(length));
    }
    catch (const std::bad_alloc&)
    {
        return WholeFileRead::NoMemory;
    }
    // An empty file skips fread, since data() of an empty vector may be null; otherwise the vector
    // shrinks to what arrived.
    bytes.resize(length ? std::fread(bytes.data(), 1, bytes.size(), file.get()) : 0);
    return WholeFileRead::Done;
}

bool ReadFileHead(const WCHAR* path, size_t count, std::vector<BYTE>& head)
{
    head.clear();
    StdioFile file = OpenStdioFile(path);
    if (!file)
        return false;
    head.resize(count);
    head.resize(std::fread(head.data(), 1, count, file.get()));
    return true;
}

NImageFileResult ReadImageFileBytes(const WCHAR* path, bool (*isData)(const BYTE*, uint64_t, uint64_t),
                                    std::vector<BYTE>& bytes)
{
    if (isData)
    {
        if (!ReadFileHead(path, 32, bytes))
            return kImageFileFailedOpenRead;
        if (!isData(bytes.data(), 0, bytes.size()))
            return kImageFileFormatWrongId;
    }
    switch (ReadWholeFile(path, bytes))
    {
    case WholeFileRead::OpenFailed:
        return kImageFileFailedOpenRead;
    case WholeFileRead::NoMemory:
        return kImageFileMemoryAllocationFailed;
    case WholeFileRead::Done:
        break;
    }
    return kImageFileNoError;
}
