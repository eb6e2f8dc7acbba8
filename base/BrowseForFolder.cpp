/*
 * Shows the shell's folder dialog and returns the chosen path in the caller's buffer. The shell
 * calls PickerCallback, which turns the shell's item lists into plain paths and passes them to
 * BrowseForFolderCallback, where the start folder is selected and unusable choices are blocked.
 */
#include "base/BrowseForFolder.h"

#include "platform/comdlg/FolderPicker.h"
#include "platform/kernel/FileSystem.h"
#include "platform/shell/ShlObj.h"
#include "platform/user/WinUser.h"

#include <string>

namespace
{
// Carries the start folder to the callback through the lParam of the dialog. It lives on the stack
// of BrowseForFolder, which is enough because the dialog is modal and the callback runs only
// during that call.
struct PickerStart
{
    std::u16string folder;
};

// The picker hands the selected item as a list; the callback below takes its path.
int CALLBACK PickerCallback(HWND picker, UINT message, LPARAM parameter, LPARAM data)
{
    auto* start = reinterpret_cast<PickerStart*>(data);
    if (message == BFFM_INITIALIZED)
        return BrowseForFolderCallback(picker, message, 0, reinterpret_cast<LPARAM>(start->folder.c_str()));
    if (message == BFFM_SELCHANGED)
    {
        WCHAR path[MAX_PATH];
        bool has = parameter && SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(parameter), path);
        return BrowseForFolderCallback(picker, message, has ? reinterpret_cast<LPARAM>(path) : 0, 0);
    }
    return 0;
}
} // namespace

int BrowseForFolder(HWND owner, const WCHAR* startFolder, WCHAR* buffer, int count)
{
    if (!buffer || count <= 0)
        return 0;
    PickerStart start;
    if (startFolder && *startFolder)
        start.folder = startFolder;
    else
    {
        WCHAR current[MAX_PATH] = {};
        if (GetCurrentDirectoryW(MAX_PATH, current))
            start.folder = current;
    }
    WCHAR name[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pszDisplayName = name;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = PickerCallback;
    info.lParam = reinterpret_cast<LPARAM>(&start);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen)
        return 0;
    WCHAR path[MAX_PATH] = {};
    BOOL has = SHGetPathFromIDListW(chosen, path);
    // The item list belongs to the caller and must be freed; the path has been copied out by then.
    ILFree(chosen);
    std::u16string result = has ? std::u16string(path) : std::u16string();
    // One unit is reserved for the terminator: a count of 260 takes a path of up to 259. A longer
    // path is refused, not cut, and the buffer stays untouched.
    if (result.empty() || result.size() + 1 > static_cast<size_t>(count))
        return 0;
    result.copy(buffer, result.size());
    buffer[result.size()] = 0;
    return 1;
}

int BrowseForFolderCallback(HWND picker, UINT message, LPARAM parameter, LPARAM data)
{
    switch (message)
    {
    case BFFM_INITIALIZED:
    {
        auto start = reinterpret_cast<const WCHAR*>(data);
        // TRUE tells the dialog that the data is a path string and not an item list.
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
