/*
 * Opens the file just to learn whether it can be read and how large it is; the handle is closed
 * before the size is judged, so neither outcome leaves it open.
 */
#include "base/CheckFileReadable.h"

#include "platform/kernel/File.h"

bool CheckFileReadable(const WCHAR* path, NString& error)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        error = u"Failed to open file for read!";
        return false;
    }
    LARGE_INTEGER size;
    bool sized = GetFileSizeEx(file, &size) != FALSE;
    CloseHandle(file);
    if (!sized || size.QuadPart < 20)
    {
        error = u"Invalid file size!";
        return false;
    }
    return true;
}
