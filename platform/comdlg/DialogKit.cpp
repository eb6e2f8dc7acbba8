/*
 * Carries the work the common dialogs share: reading a shell folder into a sorted list, taking
 * slash-separated paths apart, placing windows and running a template modally. ListFolder goes
 * from the desktop folder to the wanted one, enumerates it and copies each item into plain
 * strings, so its callers hold no shell objects. RunModal turns a dialog's result into true or
 * false and leaves the reason for false in a per-thread code, which CommDlgExtendedError hands
 * out. ParentOf and JoinPath work on the text alone, while IsFolderPath and IsFilePath ask the
 * file system.
 */
#include "platform/comdlg/DialogKit.h"

#include "platform/kernel/FileSystem.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/Window.h"
#include "platform/user/WinUser.h"

#include <algorithm>
#include <memory>

namespace tvq::comdlg
{
namespace
{
// Kept per thread, so a dialog that fails on one thread does not change the answer another thread
// gets.
thread_local DWORD lastError = 0;

// Deleter that lets unique_ptr own a COM reference: letting go calls Release, so the early returns
// of ListFolder leak no folder.
struct Released
{
    void operator()(IUnknown* p) const
    {
        if (p)
            p->Release();
    }
};

// Case-blind order of names as people read them.
bool NameBefore(const std::u16string& a, const std::u16string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y)
                                        {
                                            // Folds A to Z alone, so other letters sort by their
                                            // code unit: 'B' (66) becomes 98 and follows 'a' (97).
                                            auto low = [](char16_t c)
                                            { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
                                            return low(x) < low(y);
                                        });
}
} // namespace

void SetLastDialogError(DWORD code)
{
    lastError = code;
}


std::optional<std::vector<FolderEntry>> ListFolder(const std::u16string& path, bool folders, bool files, bool hidden)
{
    IShellFolder* desktopRaw = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktopRaw)) || !desktopRaw)
        return std::nullopt;
    std::unique_ptr<IShellFolder, Released> desktop(desktopRaw);
    std::unique_ptr<IShellFolder, Released> folder;
    PIDLIST_ABSOLUTE list = nullptr;
    if (path.empty())
    {
        // Both pointers hold the desktop here, and each releases it once, so the second needs a
        // reference of its own.
        desktop->AddRef();
        folder.reset(desktop.get());
    }
    else
    {
        if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &list, 0, nullptr)) || !list)
            return std::nullopt;
        IShellFolder* bound = nullptr;
        HRESULT hr = desktop->BindToObject(list, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&bound));
        if (FAILED(hr) || !bound)
        {
            ILFree(list);
            return std::nullopt;
        }
        folder.reset(bound);
    }
    SHCONTF flags = (folders ? SHCONTF_FOLDERS : 0u) | (files ? SHCONTF_NONFOLDERS : 0u) |
                    (hidden ? SHCONTF_INCLUDEHIDDEN : 0u);
    IEnumIDList* items = nullptr;
    if (FAILED(folder->EnumObjects(nullptr, flags, &items)) || !items)
    {
        ILFree(list);
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    PITEMID_CHILD item = nullptr;
    ULONG fetched = 0;
    // Takes one item at a time. The item belongs to this loop, which frees it after its texts and
    // attributes are copied out.
    while (items->Next(1, &item, &fetched) == S_OK && item)
    {
        FolderEntry e;
        STRRET text{};
        WCHAR buffer[MAX_PATH * 2];
        if (SUCCEEDED(folder->GetDisplayNameOf(item, SHGDN_INFOLDER, &text)) &&
            SUCCEEDED(StrRetToBufW(&text, item, buffer, MAX_PATH * 2)))
            e.name = buffer;
        SFGAOF attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM;
        PCUITEMID_CHILD one = item;
        if (SUCCEEDED(folder->GetAttributesOf(1, &one, &attributes)))
        {
            e.folder = (attributes & SFGAO_FOLDER) != 0;
            e.fileSystem = (attributes & SFGAO_FILESYSTEM) != 0;
        }
        // A child's list is relative to its folder and needs the folder's list in front; with no
        // folder list the parent is the desktop, and the child's list is already whole.
        PIDLIST_ABSOLUTE whole = list ? ILCombine(list, item) : ILClone(item);
        WCHAR itemPath[MAX_PATH];
        if (whole && SHGetPathFromIDListW(whole, itemPath))
            e.path = itemPath;
        else if (whole && path.empty())
        {
            // A virtual item of the desktop goes by its parsing name.
            STRRET parsing{};
            if (SUCCEEDED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &parsing)) &&
                SUCCEEDED(StrRetToBufW(&parsing, item, buffer, MAX_PATH * 2)))
                e.path = buffer;
        }
        ILFree(whole);
        ILFree(item);
        item = nullptr;
        if (!e.name.empty())
            entries.push_back(std::move(e));
    }
    items->Release();
    ILFree(list);
    // Names that differ only in the case of A to Z compare equal, and the stable sort leaves them
    // in the order they were enumerated.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FolderEntry& a, const FolderEntry& b)
                     {
                         if (a.folder != b.folder)
                             return a.folder;
                         return NameBefore(a.name, b.name);
                     });
    return entries;
}

bool IsFolderPath(const std::u16string& path)
{
    // An empty path counts as missing without asking the file system, so it is neither a folder
    // nor a file.
    DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFilePath(const std::u16string& path)
{
    DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string ParentOf(const std::u16string& path)
{
    // Trailing slashes are passed over first: "/a/b/" gives "/a". The root is its own parent, and
    // a name without a slash gives an empty text.
    size_t end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    size_t slash = path.find_last_of(u'/', end - 1);
    if (slash == std::u16string::npos || end == 0)
        return {};
    return slash == 0 ? u"/" : path.substr(0, slash);
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name)
{
    // A name that starts at the root replaces the folder instead of being added to it.
    if (!name.empty() && name[0] == u'/')
        return name;
    if (folder.empty())
        return name;
    return folder.back() == u'/' ? folder + name : folder + u'/' + name;
}

RECT DialogRect(HWND dialog, int x, int y, int cx, int cy)
{
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(dialog, &r);
    return r;
}

void CentreOverOwner(HWND dialog, HWND owner)
{
    RECT mine{}, around{};
    GetWindowRect(dialog, &mine);
    if (owner && IsWindow(owner))
        GetWindowRect(owner, &around);
    else
        around = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int w = mine.right - mine.left, h = mine.bottom - mine.top;
    // Held at 0 so that the caption stays reachable: an owner from 50 to 450 and a dialog 600 wide
    // would give 50 - 100 = -50.
    int x = std::max(0, around.left + (around.right - around.left - w) / 2);
    int y = std::max(0, around.top + (around.bottom - around.top - h) / 2);
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool RunModal(TemplateWriter& t, HWND owner, DLGPROC proc, void* state)
{
    INT_PTR result = DialogBoxIndirectParamW(nullptr, t.Get(), owner, proc, reinterpret_cast<LPARAM>(state));
    if (result != IDOK)
    {
        // Cancel is no error and clears the code. Other results, such as the -1 of a dialog that
        // could not be created, count as a failure.
        SetLastDialogError(result == IDCANCEL ? 0 : CDERR_DIALOGFAILURE);
        return false;
    }
    return true;
}
} // namespace tvq::comdlg

DWORD CommDlgExtendedError()
{
    return tvq::comdlg::lastError;
}
