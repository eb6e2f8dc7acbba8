/*
 * Asks the platform for the program's path or the current folder through MAX_PATH buffers and
 * hands the result to an NString or a caller's buffer. The folder is the path cut before its last
 * slash.
 */
#include "base/ProgramFolder.h"

#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"

#include <string>

namespace
{
bool ProgramPath(std::u16string& path)
{
    WCHAR buffer[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A length of MAX_PATH or more means the path did not fit with its NUL.
    if (length == 0 || length >= MAX_PATH)
        return false;
    path.assign(buffer, length);
    return true;
}

bool ProgramFolder(std::u16string& folder)
{
    std::u16string path;
    if (!ProgramPath(path))
        return false;
    // For "/opt/app/tool" the slash is at 8, giving "/opt/app".
    size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos)
        return false;
    folder = path.substr(0, slash);
    return true;
}
} // namespace

void GetProgramFolder(WCHAR* buffer, int count)
{
    if (!buffer || count == 0)
        return;
    if (count < 0)
    {
        buffer[0] = 0;
        return;
    }
    std::u16string folder;
    if (!ProgramFolder(folder))
        return;
    // One unit is reserved for the NUL, so with count 5 the folder "/opt/app" is delivered as
    // "/opt".
    size_t n = std::min(folder.size(), static_cast<size_t>(count - 1));
    folder.copy(buffer, n);
    buffer[n] = 0;
}

void GetProgramFolder(NString& folder)
{
    std::u16string text;
    if (ProgramFolder(text))
        folder = text.c_str();
}

void GetProgramPath(NString& path)
{
    std::u16string text;
    if (ProgramPath(text))
        path = text.c_str();
}

void GetCurrentFolder(NString& folder)
{
    WCHAR buffer[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    if (length == 0 || length >= MAX_PATH)
        return;
    folder = buffer;
}
