#include "base/BrowseForFolder.h"

#include "platform/kernel/FileSystem.h"
#include "platform/user/WinUser.h"

int BrowseForFolder(HWND owner, const WCHAR* startFolder, WCHAR* buffer, int count)
{
    if (!buffer || count <= 0)
        return 0;
    // No picker to show yet (it starts at startFolder, or the current folder, once it exists):
    // the answer is the user's cancel.
    return 0;
}

int BrowseForFolderCallback(HWND picker, UINT message, LPARAM parameter, LPARAM data)
{
    switch (message)
    {
    case BFFM_INITIALIZED:
    {
        // The context-help button goes with the picker's own styles once the dialogs exist.
        auto start = reinterpret_cast<const WCHAR*>(data);
        if (start && *start)
            SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, data);
        break;
    }
    case BFFM_SELCHANGED:
    {
        auto path = reinterpret_cast<const WCHAR*>(parameter);
        DWORD attributes = path && *path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
        bool usable = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (!usable)
            SendMessageW(picker, BFFM_ENABLEOK, 0, FALSE);
        break;
    }
    default:
        break;
    }
    return 0;
}
