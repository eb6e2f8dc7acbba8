/*
 * Turns a path into the absolute form of an existing item, either in the caller's buffer or for
 * comparison with a special folder. Both public functions cut their input to at most 259 units and
 * hand it to FullPath, which refuses whatever does not exist.
 */
#include "base/ShellPaths.h"

#include "base/FileNames.h"

#include "platform/kernel/FileSystem.h"
#include "platform/shell/KnownFolders.h"
#include "platform/kernel/Utf.h"

#include <string>
#include <vector>

namespace
{
bool FullPath(std::u16string_view path, std::u16string& full)
{
    std::u16string text(path);
    if (text.empty() || GetFileAttributesW(text.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    // Without a buffer the call returns the size including the terminator; the second call returns
    // the length without it, so a length of need or more means the path did not fit.
    DWORD need = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (need == 0)
        return false;
    std::vector<WCHAR> buffer(need);
    DWORD length = GetFullPathNameW(text.c_str(), need, buffer.data(), nullptr);
    if (length == 0 || length >= need)
        return false;
    full.assign(buffer.data(), length);
    // The size test keeps the root "/" from becoming empty.
    while (full.size() > 1 && full.back() == u'/')
        full.pop_back();
    return true;
}
} // namespace

bool ResolvePathThroughShell(WCHAR* buffer, int count)
{
    if (!buffer || count <= 0)
        return false;
    std::u16string_view path =
        U16View(buffer).substr(0, std::min<size_t>(MAX_PATH - 1, static_cast<size_t>(count)));
    std::u16string full;
    if (!FullPath(path, full) || full.size() + 1 > static_cast<size_t>(count))
        return false;
    full.copy(buffer, full.size());
    buffer[full.size()] = 0;
    return true;
}

bool IsSpecialFolderPath(HWND owner, const WCHAR* path, int folderId)
{
    WCHAR special[MAX_PATH];
    if (!path || SHGetFolderPathW(owner, folderId, nullptr, SHGFP_TYPE_CURRENT, special) != S_OK)
        return false;
    std::u16string full;
    if (!FullPath(U16View(path).substr(0, MAX_PATH - 1), full))
        return false;
    return IsSameTextNoCase(full.c_str(), special);
}
