// The folder tree: its nodes over the shell namespace, the checks, the drawing and the path walk.
#include "browser/BrowserDirectoryTreeView.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "platform/kernel/WinNls.h"
#include "platform/shell/FileInfo.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/Volumes.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <string>

namespace
{
constexpr DWORD kFileAttributeDirectory = 0x10;

// A null pointer becomes an empty string here, so PathIsInsideFolder and IsPlainFolderName can
// take null and simply answer false.
std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// Without the separator at the end, but "/" stays.
std::u16string WithoutTrailingSeparator(std::u16string path)
{
    // The loop takes off several separators in a row, so "/a//" becomes "/a". The size test keeps
    // "/" and stops before back() is called on an empty string.
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    return path;
}

std::u16string Lower(std::u16string text)
{
    // Only A to Z change, one character for one, so the length stays the same and an offset taken
    // from one string fits its lowered form. SelectPath relies on this when it cuts the profile
    // off a lowered path.
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

std::vector<std::u16string> Components(const std::u16string& path)
{
    // Empty parts are dropped, so leading, doubled and trailing separators don't matter: "/a//b/"
    // gives "a" and "b".
    std::vector<std::u16string> parts;
    size_t start = 0;
    // The bound includes path.size() because a path ending in "/" puts start exactly there. substr
    // then yields an empty part and the missing separator ends the loop.
    while (start <= path.size())
    {
        const size_t end = path.find(u'/', start);
        const std::u16string part = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// A negative csidl stands for the Downloads folder, which is looked up by its own call. A folder
// the shell can't resolve gives an empty string, and callers must take that as "no such folder",
// not as a path.
std::u16string SpecialFolderPath(int csidl)
{
    WCHAR path[MAX_PATH] = {};
    if (csidl < 0)
        return WithoutTrailingSeparator(GetDownloadsFolderPath());
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return WithoutTrailingSeparator(path);
}

// Shell items without a file system path give an empty string. The rest of the tree uses that
// emptiness to tell virtual folders from real ones.
std::u16string PathOfList(LPCITEMIDLIST list)
{
    WCHAR path[MAX_PATH] = {};
    if (!list || !SHGetPathFromIDListW(list, path))
        return {};
    return path;
}

// The caller owns the copy and has to free it with ILFree.
LPITEMIDLIST CopyList(LPCITEMIDLIST list)
{
    return list ? reinterpret_cast<LPITEMIDLIST>(ILClone(list)) : nullptr;
}

// The parent's list without its terminator, then the child's with its own.
LPITEMIDLIST JoinLists(LPCITEMIDLIST parent, LPCITEMIDLIST child)
{
    return reinterpret_cast<LPITEMIDLIST>(ILCombine(parent, child));
}

// Frees what a record owns: both id lists and the reference on the parent folder that FillChildren
// added for it. The root record has no parent folder. Null is accepted, which lets
// OnDeleteItemNotify pass on the zero left by ReleaseRecords.
void FreeItem(FolderTreeItem* item)
{
    if (!item)
        return;
    ILFree(item->AbsoluteIdList);
    ILFree(item->RelativeIdList);
    if (item->ParentFolder)
        item->ParentFolder->Release();
    delete item;
}

// Sort callback for siblings. They share one parent folder, so the first record's folder can
// compare both relative lists. A missing record or a failed comparison counts as equal.
int CALLBACK CompareNodes(LPARAM first, LPARAM second, LPARAM)
{
    const auto* a = reinterpret_cast<const FolderTreeItem*>(first);
    const auto* b = reinterpret_cast<const FolderTreeItem*>(second);
    if (!a || !b || !a->ParentFolder)
        return 0;
    const HRESULT result = a->ParentFolder->CompareIDs(0, a->RelativeIdList, b->RelativeIdList);
    if (FAILED(result))
        return 0;
    // CompareIDs puts its order in the low 16 bits as a signed number. 0xFFFF must become -1;
    // without the cast to short it would be 65535 and sort the other way round.
    return static_cast<short>(result & 0xFFFF);
}
} // namespace

// The folder counts as inside itself, and the comparison is case-sensitive. An empty or null
// argument on either side gives false.
bool PathIsInsideFolder(const WCHAR* path, const WCHAR* folder)
{
    const std::u16string p = WithoutTrailingSeparator(Text(path));
    const std::u16string f = WithoutTrailingSeparator(Text(folder));
    if (p.empty() || f.empty())
        return false;
    if (p == f)
        return true;
    // The root needs its own case: the test below would look for a second separator at index 1,
    // which "/home" doesn't have.
    if (f == u"/")
        return p.front() == u'/';
    // The character after the prefix must be a separator. For the folder "/home/ann", the path
    // "/home/anna" shares the prefix but has 'a' at that place, so it is outside.
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == u'/';
}

// Accepts exactly one path component, so appending the name to a folder can't lead to the folder
// itself, its parent or a deeper level.
bool IsPlainFolderName(const WCHAR* name)
{
    const std::u16string n = Text(name);
    return !n.empty() && n != u"." && n != u".." && n.find(u'/') == std::u16string::npos;
}

BrowserDirectoryTreeView::BrowserDirectoryTreeView() = default;

BrowserDirectoryTreeView::~BrowserDirectoryTreeView()
{
    // The worker's lambda holds this object's pointer, so the thread has to be joined before the
    // members go.
    StopPathWorker();
    FreeFonts();
}

// Gives the record stored in the node's lParam. It is null for no node, before the window exists,
// and for a node whose record ReleaseRecords has already freed, so callers must test it.
FolderTreeItem* BrowserDirectoryTreeView::ItemOf(HTREEITEM node)
{
    if (!node || !hwnd)
        return nullptr;
    TVITEMW item{};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = node;
    if (!GetItem(&item))
        return nullptr;
    return reinterpret_cast<FolderTreeItem*>(item.lParam);
}

NString BrowserDirectoryTreeView::PathOf(HTREEITEM node)
{
    // A virtual folder and a node without a record both give an empty path.
    FolderTreeItem* item = ItemOf(node);
    return NString(item ? PathOfList(item->AbsoluteIdList).c_str() : u"");
}

// Redraw is a flag, not a counter: a single call with true ends any number of earlier calls with
// false. Switching it on also invalidates the window, as changes made in the meantime were not
// painted.
void BrowserDirectoryTreeView::SetRedraw(bool on)
{
    if (hwnd)
        SendMessageW(hwnd, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    if (on && hwnd)
        InvalidateRect(hwnd, nullptr, TRUE);
}

// Set-up ------------------------------------------------------------------------------------------

void BrowserDirectoryTreeView::MakeFonts()
{
    FreeFonts();
    HFONT base = GetFont();
    if (!base)
        base = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW font{};
    if (!base || !GetObjectW(base, sizeof font, &font))
        return;
    // The same LOGFONT is altered step by step, so the order counts: normal is weight 400, checked
    // is 700, and current keeps that 700 and adds the underline.
    font.lfWeight = 400;
    font.lfUnderline = 0;
    normalFont = CreateFontIndirectW(&font);
    font.lfWeight = 700;
    checkedFont = CreateFontIndirectW(&font);
    font.lfUnderline = 1;
    currentFont = CreateFontIndirectW(&font);
}

void BrowserDirectoryTreeView::FreeFonts()
{
    // Handles are set to null after deletion, so OnDestroy, MakeFonts and the destructor can all
    // call this in turn.
    for (HFONT* font : {&normalFont, &currentFont, &checkedFont})
        if (*font)
        {
            DeleteObject(*font);
            *font = nullptr;
        }
}

void BrowserDirectoryTreeView::OnInitialUpdate()
{
    SetRedraw(false);
    Send(TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER | TVS_EX_FADEINOUTEXPANDOS,
         TVS_EX_DOUBLEBUFFER | TVS_EX_FADEINOUTEXPANDOS);
    SetTextColor(SkinColour(u"BrowserListViewTextColor"));
    SetBkColor(SkinColour(u"BrowserListViewBackColor"));
    SetScrollTime(0);
    currentBackColour = SkinColour(u"BrowserFolderViewCurrentBackColor");
    currentTextColour = SkinColour(u"BrowserFolderViewCurrentTextColor");
    CheckedFolders.clear();
    MakeFonts();
    // The system image list belongs to the shell and is only borrowed here. The icon indexes that
    // OnGetDispInfoNotify hands out refer to this list.
    SHFILEINFOW info{};
    systemImages = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(u"/", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (systemImages)
        SetImageList(systemImages, TVSIL_NORMAL);

    LPITEMIDLIST desktop = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)) && desktop)
    {
        // The root record is left without a ParentFolder, and FillNode takes that as the sign to
        // bind to the desktop itself.
        auto* item = new FolderTreeItem{};
        // The record needs two separate allocations because FreeItem frees both lists, so the
        // absolute one is a copy and the relative one takes over the shell's list.
        item->AbsoluteIdList = CopyList(desktop);
        item->RelativeIdList = desktop;
        // A child count of 1 is claimed before any child exists, so the node can be expanded. That
        // expansion raises the notification in which FillNode reads the folder.
        rootNode = InsertNode(TVI_ROOT, item, 1);
        if (rootNode)
            Expand(rootNode, TVE_EXPAND);
    }
    SetRedraw(true);
}

void BrowserDirectoryTreeView::OnDestroy(WPARAM, LPARAM)
{
    // The order matters: the walk stops before its nodes go, and the records are released while
    // the control can still return them through ItemOf. DeleteAllItems then finds zeroed lParams
    // and nothing is freed twice.
    StopPathWorker();
    CancelHoverTimer();
    SetRedraw(false);
    ReleaseRecords(rootNode, true);
    DeleteAllItems();
    rootNode = contextNode = editedNode = menuDropHighlight = walkNode = nullptr;
    FreeFonts();
}

// Takes over the record: it belongs to the node from here on, and is freed at once if the
// insertion fails. A caller must not use it after a null result.
HTREEITEM BrowserDirectoryTreeView::InsertNode(HTREEITEM parent, FolderTreeItem* item, int children)
{
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    // Text and icons are asked for when a row needs them, through OnGetDispInfoNotify, so filling
    // a large folder doesn't fetch an icon for each entry.
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    insert.item.cChildren = children;
    insert.item.lParam = reinterpret_cast<LPARAM>(item);
    HTREEITEM node = InsertItem(&insert);
    if (!node)
        FreeItem(item);
    return node;
}

// Filling and emptying nodes -----------------------------------------------------------------------

void BrowserDirectoryTreeView::ReleaseRecords(HTREEITEM node, bool withNode)
{
    // Frees the records of a whole branch, children before their parent, but leaves the nodes in
    // the control. With withNode false the top node keeps its record, which CollapseReset needs
    // because that node stays and may be filled again.
    if (!node)
        return;
    for (HTREEITEM child = GetChild(node); child; child = GetNextSibling(child))
        ReleaseRecords(child, true);
    if (!withNode)
        return;
    // Members that remember a node are cleared before the node goes. A null walkNode also makes
    // OnWalkStep answer "no match" instead of searching below a deleted node.
    for (HTREEITEM* kept : {&contextNode, &editedNode, &menuDropHighlight, &walkNode})
        if (*kept == node)
            *kept = nullptr;
    if (FolderTreeItem* item = ItemOf(node))
    {
        // The lParam is zeroed before the record is freed, so neither ItemOf nor a later delete
        // notification can reach freed memory.
        TVITEMW cleared{};
        cleared.mask = TVIF_PARAM | TVIF_HANDLE;
        cleared.hItem = node;
        cleared.lParam = 0;
        SetItem(&cleared);
        FreeItem(item);
    }
}

void BrowserDirectoryTreeView::RemoveNode(HTREEITEM node)
{
    ReleaseRecords(node, true);
    DeleteItem(node);
}

void BrowserDirectoryTreeView::CollapseReset(HTREEITEM node)
{
    // The collapse below can raise an expanding notification, which leads back here through
    // OnItemExpandingNotify. The flag ends that second entry at once.
    if (!node || collapsing)
        return;
    collapsing = true;
    // The records go here, whoever hears the control's delete notifications.
    ReleaseRecords(node, false);
    // COLLAPSERESET removes the child nodes and the mark of having been expanded once, so the next
    // expansion notifies again and reads the folder afresh.
    Expand(node, TVE_COLLAPSE | TVE_COLLAPSERESET);
    collapsing = false;
}

void BrowserDirectoryTreeView::FillNode(HTREEITEM node)
{
    // Children are added without a check for ones already there, so the node must be empty on
    // entry. Emptying it at each collapse keeps that rule.
    FolderTreeItem* item = ItemOf(node);
    if (!item)
        return;
    IShellFolder* folder = nullptr;
    HRESULT bound = E_FAIL;
    // Only the root lacks a parent folder. Other nodes are bound through the parent's interface
    // with their own relative list.
    if (!item->ParentFolder)
        bound = SHGetDesktopFolder(&folder);
    else
        bound = item->ParentFolder->BindToObject(item->RelativeIdList, nullptr, IID_IShellFolder,
                                                 reinterpret_cast<void**>(&folder));
    if (FAILED(bound) || !folder)
        return;
    SetRedraw(false);
    FillChildren(node, folder, item->AbsoluteIdList);
    SortNodeChildren(node);
    // This drops only the local reference. Each child record holds one of its own, so the folder
    // interface lives as long as a child needs it.
    folder->Release();
    SetRedraw(true);
}

void BrowserDirectoryTreeView::FillChildren(HTREEITEM node, IShellFolder* folder, LPCITEMIDLIST absolute)
{
    // These two lists serve only for comparison with path-less children further down. If a lookup
    // fails the pointer stays null and that folder isn't filtered out.
    LPITEMIDLIST recycleBin = nullptr;
    LPITEMIDLIST controlPanel = nullptr;
    SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &recycleBin);
    SHGetSpecialFolderLocation(nullptr, CSIDL_CONTROLS, &controlPanel);
    SHCONTF flags = SHCONTF_FOLDERS;
    if (AppSettings.GeneralShowHiddenFolders)
        flags |= SHCONTF_INCLUDEHIDDEN;
    IEnumIDList* children = nullptr;
    if (SUCCEEDED(folder->EnumObjects(hwnd, flags, &children)) && children)
    {
        PITEMID_CHILD child = nullptr;
        ULONG fetched = 0;
        while (children->Next(1, &child, &fetched) == S_OK && fetched == 1 && child)
        {
            auto* item = new FolderTreeItem{};
            // One reference per record, given back in FreeItem. The record also takes over the
            // enumerated child list, so that is not freed in this loop.
            folder->AddRef();
            item->ParentFolder = folder;
            item->RelativeIdList = child;
            item->AbsoluteIdList = JoinLists(absolute, child);
            const std::u16string path = PathOfList(item->AbsoluteIdList);
            int hasChildren = 0;
            const UINT drive = path.empty() ? DRIVE_UNKNOWN : GetDriveTypeW(path.c_str());
            // Removable and remote drives get an expand button without the shell being asked, so
            // it may open to nothing. For other items a failed query leaves 0, which means no
            // button.
            if (drive == DRIVE_REMOVABLE || drive == DRIVE_REMOTE)
                hasChildren = 1;
            else
            {
                SFGAOF attributes = SFGAO_HASSUBFOLDER;
                PCUITEMID_CHILD items[1] = {child};
                if (SUCCEEDED(folder->GetAttributesOf(1, items, &attributes)))
                    hasChildren = (attributes & SFGAO_HASSUBFOLDER) ? 1 : 0;
            }
            bool skip = false;
            if (path.empty())
                skip = (recycleBin && ILIsEqual(item->AbsoluteIdList, recycleBin)) ||
                       (controlPanel && ILIsEqual(item->AbsoluteIdList, controlPanel));
            else
            {
                // What the shell lists as a folder but is no directory (an archive) gets no node.
                const DWORD attributes = GetFileAttributesW(path.c_str());
                skip = attributes == INVALID_FILE_ATTRIBUTES || !(attributes & kFileAttributeDirectory);
            }
            // A skipped record already owns its lists and a folder reference, so it has to go
            // through FreeItem and not a plain delete.
            if (skip)
                FreeItem(item);
            else
                InsertNode(node, item, hasChildren);
            // The list now belongs to the record or is already freed. Clearing the pointer keeps
            // the loop's test from seeing the old one.
            child = nullptr;
        }
        children->Release();
    }
    ILFree(recycleBin);
    ILFree(controlPanel);
}

void BrowserDirectoryTreeView::SortNodeChildren(HTREEITEM node)
{
    TVSORTCB sort{};
    sort.hParent = node;
    sort.lpfnCompare = CompareNodes;
    SortChildrenCB(&sort, false);
}

LRESULT BrowserDirectoryTreeView::OnItemExpandingNotify(NMTREEVIEWW* info)
{
    HTREEITEM node = info->itemNew.hItem;
    // Collapsing throws the children away, which is what makes each later expansion show the
    // folder's present contents. Returning 0 lets the control carry on.
    if (info->action & TVE_COLLAPSE)
    {
        CollapseReset(node);
        return 0;
    }
    if (info->action & TVE_EXPAND)
        FillNode(node);
    return 0;
}

LRESULT BrowserDirectoryTreeView::OnDeleteItemNotify(NMTREEVIEWW* info)
{
    // Catches nodes that are deleted without ReleaseRecords. For those already released the lParam
    // is 0 and FreeItem does nothing.
    HTREEITEM node = info->itemOld.hItem;
    for (HTREEITEM* kept : {&contextNode, &editedNode, &menuDropHighlight, &walkNode})
        if (*kept == node)
            *kept = nullptr;
    FreeItem(reinterpret_cast<FolderTreeItem*>(info->itemOld.lParam));
    return 0;
}

// Texts, icons and drawing ------------------------------------------------------------------------

NString BrowserDirectoryTreeView::DisplayTextOf(HTREEITEM node)
{
    FolderTreeItem* item = ItemOf(node);
    if (!item)
        return NString();
    const std::u16string path = PathOfList(item->AbsoluteIdList);
    // For a real folder the text is the last path component: "/home/ann" gives "ann". ChildForStep
    // compares this text with parts of a path, so it must stay the folder's name on disk. The root
    // would give an empty string here and takes the shell's name instead, as virtual folders do.
    if (!path.empty() && path != u"/")
        return NString(path.substr(path.find_last_of(u'/') + 1).c_str());
    SHFILEINFOW info{};
    if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(item->AbsoluteIdList), 0, &info, sizeof info,
                       SHGFI_PIDL | SHGFI_DISPLAYNAME))
        return NString(info.szDisplayName);
    return NString();
}

LRESULT BrowserDirectoryTreeView::OnGetDispInfoNotify(NMTVDISPINFOW* info)
{
    auto* item = reinterpret_cast<FolderTreeItem*>(info->item.lParam);
    if (!item)
        item = ItemOf(info->item.hItem);
    if (!item)
        return 0;
    if ((info->item.mask & TVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0)
    {
        const NString text = DisplayTextOf(info->item.hItem);
        const std::u16string t = static_cast<const WCHAR*>(text);
        // cchTextMax counts the terminator, so a buffer of 260 takes at most 259 characters.
        // Longer names are cut.
        const size_t n = std::min(t.size(), static_cast<size_t>(info->item.cchTextMax - 1));
        std::copy_n(t.begin(), n, info->item.pszText);
        info->item.pszText[n] = 0;
    }
    if (info->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))
    {
        SHFILEINFOW file{};
        // With SHGFI_PIDL the shell reads its first argument as an id list, although the
        // parameter's type is a string; hence the cast.
        const auto list = reinterpret_cast<LPCWSTR>(item->AbsoluteIdList);
        if (info->item.mask & TVIF_IMAGE)
        {
            SHGetFileInfoW(list, 0, &file, sizeof file,
                           SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_LINKOVERLAY);
            info->item.iImage = file.iIcon;
        }
        if (info->item.mask & TVIF_SELECTEDIMAGE)
        {
            SHGetFileInfoW(list, 0, &file, sizeof file, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
            info->item.iSelectedImage = file.iIcon;
        }
    }
    return 0;
}

// Picks the check box picture: 2 for the current folder when it has children and is unchecked, 1
// for a checked folder or a current one without children, 0 for the others. The current folder
// never shows 0 because it is always listed; 2 tells that its sub-tree can still be added.
int BrowserDirectoryTreeView::CheckGlyphCell(HTREEITEM node)
{
    FolderTreeItem* item = ItemOf(node);
    if (!item)
        return 0;
    const bool current = node == GetSelection();
    TVITEMW state{};
    state.mask = TVIF_CHILDREN | TVIF_HANDLE;
    state.hItem = node;
    GetItem(&state);
    if (current && state.cChildren && !item->Checked)
        return 2;
    if (item->Checked || current)
        return 1;
    return 0;
}

LRESULT BrowserDirectoryTreeView::OnCustomDraw(NMTVCUSTOMDRAW* draw)
{
    switch (draw->nmcd.dwDrawStage)
    {
    case CDDS_PREPAINT:
        // Without these flags the control would not send the per-item stages handled below.
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT:
    {
        auto node = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
        FolderTreeItem* item = ItemOf(node);
        HFONT font = normalFont;
        // A drop target is drawn like the selection, and both take precedence over the checked
        // font.
        if (node == GetSelection() || node == GetDropHiLightItem())
        {
            draw->clrText = currentTextColour;
            draw->clrTextBk = currentBackColour;
            font = currentFont;
        }
        else if (item && item->Checked)
            font = checkedFont;
        else
        {
            // A plain row under the cursor is drawn with the current row's background colour as
            // its text colour, which gives the hover effect.
            POINT cursor{};
            GetCursorPos(&cursor);
            ScreenToClient(hwnd, &cursor);
            TVHITTESTINFO hit{};
            hit.pt = cursor;
            if (HitTest(&hit) == node)
                draw->clrText = currentBackColour;
        }
        if (font)
            SelectObject(draw->nmcd.hdc, font);
        // CDRF_NEWFONT tells the control that the font in the device context was changed, and the
        // post-paint request is what brings the check box stage.
        return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
    }
    case CDDS_ITEMPOSTPAINT:
    {
        auto node = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
        // Folders without a path can't be checked, as CheckClick refuses them, so they get no box.
        if (PathOf(node).IsEmpty())
            return 0;
        RECT text{};
        RECT client{};
        GetClientRect(hwnd, &client);
        // The box sits in a strip 16 scaled pixels wide at the client's right edge, whatever the
        // indent or scroll position. WndProc tests clicks against the same width, so the two must
        // change together.
        if (GetItemRect(node, &text, true))
            if (NSkin* skin = LoadedSkin())
                skin->DrawSkinCheckBoxGlyph(CheckGlyphCell(node), 0, draw->nmcd.hdc,
                                            client.right - ScaleByDpi(16), text.top);
        return 0;
    }
    default:
        return 0;
    }
}

// Notifications and messages ----------------------------------------------------------------------

LRESULT BrowserDirectoryTreeView::OnNotifyReflect(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return 0;
    switch (header->code)
    {
    case TVN_ENDLABELEDITW:
        return OnEndLabelEditNotify(reinterpret_cast<NMTVDISPINFOW*>(header));
    case TVN_BEGINLABELEDITW:
        return OnBeginLabelEditNotify(reinterpret_cast<NMTVDISPINFOW*>(header));
    case TVN_DELETEITEMW:
        return OnDeleteItemNotify(reinterpret_cast<NMTREEVIEWW*>(header));
    case TVN_BEGINDRAGW:
        OnBeginDragNotify(reinterpret_cast<NMTREEVIEWW*>(header));
        return 0;
    case TVN_ITEMEXPANDINGW:
        return OnItemExpandingNotify(reinterpret_cast<NMTREEVIEWW*>(header));
    case TVN_GETDISPINFOW:
        return OnGetDispInfoNotify(reinterpret_cast<NMTVDISPINFOW*>(header));
    case static_cast<UINT>(NM_CUSTOMDRAW):
        return OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(header));
    default:
        return NTreeView::OnNotifyReflect(wParam, lParam);
    }
}

LRESULT BrowserDirectoryTreeView::OnSelChanged(NMHDR* header)
{
    // Selections made by the code itself arrive while the flag is set and must not start a folder
    // load; only the user's own choice goes on from here.
    if (PathWorkerBusy)
        return 0;
    const auto* info = reinterpret_cast<const NMTREEVIEWW*>(header);
    const NString path = PathOf(info->itemNew.hItem);
    // A virtual folder leaves SelectedPath as it was and the main window hears nothing.
    if (path.IsEmpty())
        return 0;
    SelectedPath = path;
    SelectionFromTree = true;
    // Posted, not sent, so the control finishes its selection change before the main window
    // reacts.
    if (MainHwnd)
        PostMessageW(MainHwnd, WM_APP_TREEFOLDERSELECTED, 0, 0);
    return 0;
}

LRESULT BrowserDirectoryTreeView::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_LBUTTONDOWN:
    {
        RECT client{};
        GetClientRect(window, &client);
        TVHITTESTINFO hit{};
        // The coordinates are signed: 0xFFFF means -1, and without the casts it would read as
        // 65535 and fall into the check box strip.
        hit.pt = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        HTREEITEM node = HitTest(&hit);
        if (node && hit.pt.x >= client.right - ScaleByDpi(16))
        {
            // The click is not passed to the control, so ticking a box doesn't change the
            // selection.
            CheckClick(node);
            return 0;
        }
        break;
    }
    case WM_TIMER:
        if (wParam == kHoverTimer)
        {
            OnHoverTimer();
            return 0;
        }
        break;
    case WM_SIZE:
    case WM_MOUSEWHEEL:
        // The boxes are drawn at the client's right edge and not with the scrolled content, so a
        // resize or wheel turn needs the whole window painted again.
        InvalidateRect(window, nullptr, TRUE);
        break;
    case WM_MEASUREITEM:
        if (MainHwnd)
            SendMessageW(MainHwnd, message, wParam, lParam);
        return 1;
    // Both walk messages are posted by the worker thread and handled here on the window's thread,
    // the only place where the walk touches the tree.
    case kWalkStepMessage:
        OnWalkStep(wParam, static_cast<size_t>(lParam));
        return 0;
    case kWalkEndMessage:
        OnWalkEnd(wParam, lParam != 0);
        return 0;
    default:
        break;
    }
    return NTreeView::WndProc(window, message, wParam, lParam);
}

// Checks -------------------------------------------------------------------------------------------

void BrowserDirectoryTreeView::ClearChecks(HTREEITEM node)
{
    // Covers the given node, its following siblings and everything loaded below them. Only the
    // flags are cleared; the list of paths is emptied by ResetChecks.
    for (HTREEITEM child = node; child; child = GetNextSibling(child))
    {
        if (FolderTreeItem* item = ItemOf(child))
            item->Checked = 0;
        ClearChecks(GetChild(child));
    }
}

void BrowserDirectoryTreeView::ResetChecks()
{
    if (rootNode)
        ClearChecks(rootNode);
    CheckedFolders.clear();
    if (hwnd)
        InvalidateRect(hwnd, nullptr, TRUE);
}

void BrowserDirectoryTreeView::CheckSubfolders(HTREEITEM node)
{
    // Children exist only after an expansion, so the node is opened first. As every newly checked
    // child is opened too and the call repeats for it, the whole sub-tree gets loaded, which can
    // take long on a deep folder.
    Expand(node, TVE_EXPAND);
    for (HTREEITEM child = GetChild(node); child; child = GetNextSibling(child))
    {
        FolderTreeItem* item = ItemOf(child);
        const NString path = PathOf(child);
        // Folders already checked are passed over, so no path enters the list twice, but their
        // loaded children are still visited.
        if (item && !item->Checked && !path.IsEmpty())
        {
            item->Checked = 1;
            CheckedFolders.push_back(path);
            Expand(child, TVE_EXPAND);
        }
        if (GetChild(child))
            CheckSubfolders(child);
    }
}

void BrowserDirectoryTreeView::CheckClick(HTREEITEM node)
{
    FolderTreeItem* item = ItemOf(node);
    const NString path = PathOf(node);
    if (!item || path.IsEmpty())
        return;
    TVITEMW state{};
    state.mask = TVIF_CHILDREN | TVIF_HANDLE;
    state.hItem = node;
    GetItem(&state);
    // The current folder gets its flag but no entry in CheckedFolders, since it is listed anyway.
    // Unchecking it resets every check in the tree, not just those below it.
    if (node == GetSelection())
    {
        // The current folder is always listed: only its sub-tree can be added.
        if (!state.cChildren)
            return;
        if (item->Checked)
            ResetChecks();
        else
        {
            item->Checked = 1;
            CheckSubfolders(node);
        }
    }
    else
    {
        if (item->Checked)
        {
            // Only this folder is taken out. Sub-folders that were checked along with it keep
            // their flags and entries.
            std::erase_if(CheckedFolders, [&](const NString& entry) { return lstrcmpiW(entry, path) == 0; });
            item->Checked = 0;
        }
        else
        {
            CheckedFolders.push_back(path);
            item->Checked = 1;
            CheckSubfolders(node);
        }
        SelectionFromTree = true;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    if (MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, 40107, 0);
}

// Selecting a path ---------------------------------------------------------------------------------

HTREEITEM BrowserDirectoryTreeView::FindRootChildByCsidl(int csidl)
{
    // Looks among the root's children first, then among those of This PC. The second search calls
    // this method once more for This PC itself, and the test on CSIDL_DRIVES keeps that from
    // repeating without end.
    if (!rootNode)
        return nullptr;
    LPITEMIDLIST list = nullptr;
    // A negative csidl has no id list, so Downloads can be found by its path only.
    if (csidl >= 0)
        SHGetSpecialFolderLocation(nullptr, csidl, &list);
    const std::u16string path = SpecialFolderPath(csidl);
    auto matches = [&](HTREEITEM node)
    {
        FolderTreeItem* item = ItemOf(node);
        if (!item)
            return false;
        // The path decides where there is one, as the same folder can appear under different id
        // lists. Virtual folders such as This PC have none and are compared by list.
        if (!path.empty())
            return lstrcmpiW(PathOfList(item->AbsoluteIdList).c_str(), path.c_str()) == 0;
        return list && ILIsEqual(item->AbsoluteIdList, list);
    };
    HTREEITEM found = nullptr;
    for (HTREEITEM child = GetChild(rootNode); child && !found; child = GetNextSibling(child))
        if (matches(child))
            found = child;
    // The known folders live in This PC.
    if (!found && csidl != CSIDL_DRIVES)
        if (HTREEITEM computer = FindRootChildByCsidl(CSIDL_DRIVES))
        {
            if (!GetChild(computer))
                Expand(computer, TVE_EXPAND);
            for (HTREEITEM child = GetChild(computer); child && !found; child = GetNextSibling(child))
                if (matches(child))
                    found = child;
        }
    ILFree(list);
    return found;
}

void BrowserDirectoryTreeView::SelectQuietly(HTREEITEM node)
{
    // The former value is put back instead of false, so a quiet selection in the middle of
    // SelectPath or a walk doesn't end the busy state early.
    const bool busy = PathWorkerBusy;
    PathWorkerBusy = true;
    SelectItem(node);
    PathWorkerBusy = busy;
}

// Ends the state SelectPath sets up, with redraw off and selection changes ignored. When a walk is
// started, OnWalkEnd calls this later.
void BrowserDirectoryTreeView::FinishSelect()
{
    SetRedraw(true);
    PathWorkerBusy = false;
}

bool BrowserDirectoryTreeView::SelectPath(const WCHAR* given)
{
    // The result is true in every case and doesn't tell whether the path was found. That shows
    // only when the walk ends, after this method has returned.
    if (!hwnd || !rootNode || !given || !*given)
        return true;
    // A walk still running is replaced: it never touches the tree again.
    StopPathWorker();
    PathWorkerBusy = true;
    SetRedraw(false);
    const std::u16string path = WithoutTrailingSeparator(given);
    HTREEITEM selected = GetSelection();

    // 1. The parent of the current node.
    if (selected)
        if (HTREEITEM parent = GetParentItem(selected))
        {
            // Going up one level needs no walk, as the parent is already loaded.
            const NString parentPath = PathOf(parent);
            if (!parentPath.IsEmpty() && lstrcmpiW(parentPath, path.c_str()) == 0)
            {
                SelectQuietly(parent);
                SelectSetFirstVisible(parent);
                FinishSelect();
                return true;
            }
        }

    // 2. Network paths: below the profile, or the Network node.
    if (path.size() > 2 && path.compare(0, 2, u"//") == 0)
    {
        std::u16string documents = SpecialFolderPath(CSIDL_PERSONAL);
        // The profile is taken as the folder above Documents: "/home/ann/Documents" gives
        // "/home/ann". Without a Documents path it is empty and the branch for the profile is
        // skipped.
        const std::u16string profile = Lower(documents.substr(0, documents.find_last_of(u'/')));
        const std::u16string lowered = Lower(path);
        if (!profile.empty() && lowered.find(profile) != std::u16string::npos)
        {
            if (HTREEITEM home = FindRootChildByCsidl(CSIDL_PROFILE))
            {
                SelectQuietly(home);
                SelectSetFirstVisible(home);
                Expand(home, TVE_EXPAND);
                std::vector<WalkStep> steps;
                // The profile and one separator are cut off: with "//srv/ann" (9 characters),
                // "//srv/ann/pics" leaves "pics" from index 10. The parts are in lower case, so
                // folders with capitals are matched by ChildForStep's case-blind second choice.
                for (const std::u16string& part : Components(lowered.substr(std::min(lowered.size(), profile.size() + 1))))
                    steps.push_back({NString(part.c_str()), NString()});
                StartPathWorker(home, std::move(steps));
                return true;
            }
        }
        else if (HTREEITEM network = FindRootChildByCsidl(CSIDL_NETWORK))
        {
            // Network paths outside the profile stop at the Network node; no walk is started below
            // it.
            SelectQuietly(network);
            SelectSetFirstVisible(network);
            Expand(network, TVE_EXPAND);
        }
        FinishSelect();
        return true;
    }

    // 3. The desktop folder is the root.
    const std::u16string desktop = SpecialFolderPath(CSIDL_DESKTOPDIRECTORY);
    if (!desktop.empty() && desktop == path)
    {
        SelectQuietly(rootNode);
        SelectSetFirstVisible(rootNode);
        FinishSelect();
        return true;
    }

    // 4. The known folders, in this order; a match is a whole-component prefix.
    HTREEITEM start = nullptr;
    std::u16string rest = path;
    bool knownMatched = false;
    // The first folder that contains the path wins and ends the loop, so the order decides when
    // one known folder lies inside another. -1 is Downloads.
    for (int csidl : {CSIDL_MYPICTURES, -1, CSIDL_PERSONAL, CSIDL_MYVIDEO, CSIDL_MYMUSIC})
    {
        const std::u16string folder = SpecialFolderPath(csidl);
        if (folder.empty() || !PathIsInsideFolder(path.c_str(), folder.c_str()))
            continue;
        knownMatched = true;
        // For "/home/ann/Pictures/2020/May" the folder has 18 characters and the rest from index
        // 19 is "2020/May". If the folder has no node in the tree, start stays null but
        // knownMatched sends the search on to the profile.
        if ((start = FindRootChildByCsidl(csidl)))
            rest = path.substr(std::min(path.size(), folder.size() + 1));
        break;
    }

    // 5. The profile, else This PC with the whole path.
    bool fromComputer = false;
    // The profile is tried only if a known folder matched without having a node, or if nothing is
    // selected yet. Otherwise the path is followed from This PC.
    if (!start && (knownMatched || !selected))
    {
        const std::u16string profile = SpecialFolderPath(CSIDL_PROFILE);
        if (!profile.empty() && PathIsInsideFolder(path.c_str(), profile.c_str()))
            if ((start = FindRootChildByCsidl(CSIDL_PROFILE)))
                rest = path.substr(std::min(path.size(), profile.size() + 1));
    }
    if (!start)
    {
        start = FindRootChildByCsidl(CSIDL_DRIVES);
        rest = path;
        fromComputer = true;
    }

    // 6. From the start node down.
    if (!start)
    {
        FinishSelect();
        return true;
    }
    SelectQuietly(start);
    SelectSetFirstVisible(start);
    // The start node must be filled before the volumes below are compared and before the first
    // step looks for its child.
    Expand(start, TVE_EXPAND);
    std::vector<WalkStep> steps;
    if (fromComputer)
    {
        // The volume whose mount point is the longest prefix of the path stands for the drive.
        HTREEITEM volume = nullptr;
        std::u16string mount;
        for (HTREEITEM child = GetChild(start); child; child = GetNextSibling(child))
        {
            const std::u16string childPath = static_cast<const WCHAR*>(PathOf(child));
            // With volumes at "/" and "/mnt/usb", the path "/mnt/usb/pics" lies in both; the
            // longer mount point wins whatever the order of the nodes.
            if (!childPath.empty() && PathIsInsideFolder(path.c_str(), childPath.c_str()) &&
                (!volume || childPath.size() > mount.size()))
            {
                volume = child;
                mount = childPath;
            }
        }
        if (volume)
        {
            // The volume is matched by its path, because the text shown for "/" is the shell's
            // name and not a path component.
            steps.push_back({NString(), NString(mount.c_str())});
            // The root has no further separator to skip: "/data/x" leaves "data/x" after one
            // character. For "/mnt/usb" nine characters go, and "/mnt/usb/pics" leaves "pics".
            rest = mount == u"/" ? path.substr(1) : path.substr(std::min(path.size(), mount.size() + 1));
        }
    }
    for (const std::u16string& part : Components(rest))
        steps.push_back({NString(part.c_str()), NString()});
    // Nothing left to descend means the start node is already the target. No walk would run to end
    // the busy state, so it ends here.
    if (steps.empty())
    {
        FinishSelect();
        return true;
    }
    StartPathWorker(start, std::move(steps));
    return true;
}

HTREEITEM BrowserDirectoryTreeView::ChildForStep(HTREEITEM parent, const WalkStep& step)
{
    HTREEITEM loose = nullptr;
    for (HTREEITEM child = GetChild(parent); child; child = GetNextSibling(child))
    {
        // A step with a path must match exactly and has no second choice; the name is then not
        // looked at.
        if (!step.path.IsEmpty())
        {
            if (PathOf(child).Compare(step.path) == 0)
                return child;
            continue;
        }
        const NString text = DisplayTextOf(child);
        // The exact spelling wins, as names differing in case are different folders here.
        if (text.Compare(step.name) == 0)
            return child;
        // The first case-blind match is only remembered while the search goes on. For "pics" with
        // the children "Pics" and "pics", the first is kept aside and the second returned.
        if (!loose && lstrcmpiW(text, step.name) == 0)
            loose = child;
    }
    return loose;
}

void BrowserDirectoryTreeView::StartPathWorker(HTREEITEM start, std::vector<WalkStep> steps)
{
    StopPathWorker();
    if (steps.empty() || !start || !hwnd)
        return;
    walkNode = start;
    walkSteps = std::move(steps);
    {
        // The answers are reset before the new thread starts; a count left from an earlier walk
        // would let it run past steps not yet done.
        std::lock_guard<std::mutex> hold(walkLock);
        answeredSteps = 0;
        stepMatched = false;
    }
    // Each walk has its own number, carried in its messages, so the handlers can tell them from
    // those of a walk that was replaced.
    const std::uint64_t walk = ++walkNumber;
    // The step count and window are copied into the thread, which therefore never reads walkSteps
    // or the tree. Those belong to the window's thread.
    pathWorker = std::jthread([this, walk, count = walkSteps.size(), window = hwnd](std::stop_token stop)
                              { PathWorkerThread(stop, walk, count, window); });
}

void BrowserDirectoryTreeView::StopPathWorker()
{
    if (!pathWorker.joinable())
        return;
    // The stop request also wakes a worker waiting for an answer, so the join can't hang although
    // the window's thread isn't handling messages meanwhile.
    pathWorker.request_stop();
    pathWorker.join();
    pathWorker = std::jthread();
    // The stopped walk's messages still in the queue carry its number and are dropped.
    ++walkNumber;
}

void BrowserDirectoryTreeView::PathWorkerThread(std::stop_token stop, std::uint64_t walk, size_t steps,
                                                HWND window)
{
    // Sets the pace of the walk without touching the tree: it posts one step, waits for the answer
    // and posts the next. The window can handle other messages between two expansions.
    bool matched = true;
    for (size_t step = 0; step < steps; ++step)
    {
        if (stop.stop_requested())
            return;
        if (!PostMessageW(window, kWalkStepMessage, static_cast<WPARAM>(walk), static_cast<LPARAM>(step)))
            return;
        std::unique_lock<std::mutex> hold(walkLock);
        // Step 0 is answered once the count reaches 1. The wait gives false only if a stop was
        // requested before the answer came.
        if (!walkAnswered.wait(hold, stop, [&] { return answeredSteps > step; }))
            return;
        if (!stepMatched)
        {
            matched = false;
            break;
        }
    }
    // The end is posted after a failed step too, with 0, so that OnWalkEnd can switch redraw on
    // again.
    if (!stop.stop_requested())
        PostMessageW(window, kWalkEndMessage, static_cast<WPARAM>(walk), matched ? 1 : 0);
}

void BrowserDirectoryTreeView::OnWalkStep(std::uint64_t walk, size_t step)
{
    // Drops steps of a stopped or replaced walk. No answer is needed for them, as their worker has
    // already been joined.
    if (walk != walkNumber || !pathWorker.joinable() || step >= walkSteps.size())
        return;
    HTREEITEM child = walkNode ? ChildForStep(walkNode, walkSteps[step]) : nullptr;
    if (child)
    {
        // Expanding loads the child's own children, which the next step searches.
        Expand(child, TVE_EXPAND);
        walkNode = child;
    }
    {
        // The answer is given even when no child was found; otherwise the worker would go on
        // waiting. The count is step + 1, the number of steps done so far.
        std::lock_guard<std::mutex> hold(walkLock);
        answeredSteps = step + 1;
        stepMatched = child != nullptr;
    }
    walkAnswered.notify_all();
}

void BrowserDirectoryTreeView::OnWalkEnd(std::uint64_t walk, bool matched)
{
    if (walk != walkNumber)
        return;
    // Posting the end message is the worker's last act, so this join returns almost at once.
    if (pathWorker.joinable())
        pathWorker.join();
    pathWorker = std::jthread();
    // After a failed walk the selection stays on the start node that SelectPath chose, though the
    // nodes opened on the way remain open.
    if (matched && walkNode)
    {
        SelectQuietly(walkNode);
        SelectSetFirstVisible(walkNode);
        // Bringing a deeply nested node into view may have scrolled the tree sideways; this moves
        // it back to the left edge.
        SendMessageW(hwnd, WM_HSCROLL, SB_LEFT, 0);
    }
    FinishSelect();
}

void BrowserDirectoryTreeView::ExpandSelectedNode(bool rebuild)
{
    if (!hwnd)
        return;
    HTREEITEM node = GetSelection();
    if (!node)
        return;
    // Dropping the children first makes the expansion read the folder again, so a newly made
    // sub-folder appears. Without rebuild a node that is already open stays as it is.
    if (rebuild)
        CollapseReset(node);
    Expand(node, TVE_EXPAND);
}

void BrowserDirectoryTreeView::Rescan()
{
    if (!hwnd || !rootNode)
        return;
    // The walk must stop before the nodes go, as walkNode points to one of them.
    StopPathWorker();
    SetRedraw(false);
    CollapseReset(rootNode);
    Expand(rootNode, TVE_EXPAND);
    SelectPath(CurrentFolderPath);
    // If a walk is now running, its end switches redraw on. If SelectPath returned at once, for an
    // empty current folder, it has to happen here.
    if (!PathWorkerBusy)
        SetRedraw(true);
}
