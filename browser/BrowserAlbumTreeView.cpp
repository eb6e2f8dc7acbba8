// The album tree: its fixed nodes, the albums kept in the settings, selection, renaming, the drops
// that make, fill, reorder and empty albums, and the import and export of lists.
#include "browser/BrowserAlbumTreeView.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/MenuTexts.h"
#include "base/NLanguage.h"
#include "base/NRegistry.h"
#include "browser/BrowserDragDrop.h"
#include "browser/BrowserFrame.h"
#include "browser/ListFile.h"
#include "image/DrawPrimitives.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "ui/DpiHelpers.h"
#include "ui/NMenuBar.h"
#include "ui/NMessageBox.h"
#include "ui/NSkin.h"
#include "ui/NToolTip.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <string>

namespace albumtree
{
// Keeps the albums as a two-level tree: top-level nodes are albums, their children are file paths,
// and four fixed nodes share the top level. The nodes are the working data: LoadAlbums fills them
// from the settings, and SaveAlbums reads them back into Albums and stores them if they differ.
// For a drag, OnBeginDrag fills DragState and DraggedPaths, OnDragOver judges the targets, and
// OnDrop passes the work to DropFromList or DropFromTree. Code that walks the top level has to
// leave out the fixed nodes, as AlbumNodes does.
constexpr WCHAR kListCreator[] = u"Orvanta Vistrel Quelt 27.0.3";

// The fallback is used both when there is no application object and when the language has no text
// for the key.
NString AlbumText(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

// Builds the value names under which albums are stored. Name(u"BrowserAlbums", 2) gives
// BrowserAlbums2, with middle ItemCount it gives BrowserAlbums2ItemCount, and with middle Item and
// i = 3 BrowserAlbums2Item3. An i of 0 adds no digits, so item numbers have to start at 1.
std::u16string Name(const char16_t* prefix, int n, const char16_t* middle = nullptr, int i = 0)
{
    std::u16string name = prefix;
    for (char c : std::to_string(n))
        name.push_back(static_cast<char16_t>(c));
    if (middle)
    {
        name += middle;
        if (i > 0)
            for (char c : std::to_string(i))
                name.push_back(static_cast<char16_t>(c));
    }
    return name;
}

// A path whose attributes cannot be read counts as no folder, so a missing file can still be added
// to an album.
bool IsFolderPath(const WCHAR* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Ignores case and treats null as empty text. Through FindFileNode this decides whether an album
// already holds a file.
bool SamePath(const WCHAR* a, const WCHAR* b)
{
    return CompareTextNoCase(a ? a : u"", b ? b : u"") == 0;
}
} // namespace albumtree

using namespace albumtree;

// The albums in the settings ---------------------------------------------------------------------

std::vector<Album> ReadStoredAlbums()
{
    NRegistry registry(HKEY_CURRENT_USER);
    // No count can pass the values the key holds: a damaged count reads no further than they go.
    DWORD subKeys = 0, values = 0;
    registry.CountSubKeysAndValues(kSettingsKeyPath, subKeys, values);
    // With 30 values in the key, a stored count of 5000 is read as 30 and a negative one as 0. The
    // cap of 1048576 also keeps the conversion to int in range.
    const int limit = static_cast<int>(std::min<DWORD>(values, 1u << 20));
    const int count = std::clamp(registry.ReadInt(kSettingsKeyPath, u"BrowserAlbumsCount", 0), 0, limit);
    std::vector<Album> albums;
    for (int n = 1; n <= count; ++n)
    {
        Album album;
        registry.ReadStringScrambled(kSettingsKeyPath, Name(u"BrowserAlbums", n).c_str(), u"", album.Name);
        // Each album's item count is held to the same limit, as it may be damaged just like the
        // album count.
        const int items = std::clamp(
            registry.ReadInt(kSettingsKeyPath, Name(u"BrowserAlbums", n, u"ItemCount").c_str(), 0), 0, limit);
        for (int i = 1; i <= items; ++i)
        {
            NString path;
            registry.ReadStringScrambled(kSettingsKeyPath, Name(u"BrowserAlbums", n, u"Item", i).c_str(), u"",
                                         path);
            album.Files.push_back(path);
        }
        albums.push_back(std::move(album));
    }
    return albums;
}

// Albums and items are numbered from 1, as ReadStoredAlbums looks them up. The counts decide how
// far that function reads, so they must match the number of entries written here.
void WriteStoredAlbums(const std::vector<Album>& albums)
{
    NRegistry registry(HKEY_CURRENT_USER);
    registry.WriteInt(kSettingsKeyPath, u"BrowserAlbumsCount", static_cast<int>(albums.size()));
    for (size_t a = 0; a < albums.size(); ++a)
    {
        const int n = static_cast<int>(a) + 1;
        registry.WriteStringScrambled(kSettingsKeyPath, Name(u"BrowserAlbums", n).c_str(), albums[a].Name);
        registry.WriteInt(kSettingsKeyPath, Name(u"BrowserAlbums", n, u"ItemCount").c_str(),
                          static_cast<int>(albums[a].Files.size()));
        for (size_t i = 0; i < albums[a].Files.size(); ++i)
            registry.WriteStringScrambled(kSettingsKeyPath,
                                          Name(u"BrowserAlbums", n, u"Item", static_cast<int>(i) + 1).c_str(),
                                          albums[a].Files[i]);
    }
}

// Returns the index of the node's picture in the image list. The existence test comes first, so a
// missing file gets 1 whatever its type. LoadAlbums asks for that test; the calls that add files
// pass false and go by the file name alone.
int AlbumFileImage(const WCHAR* path, bool testExists)
{
    if (testExists && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return 1;
    const NImageFileType type = FileNameToFileType(path);
    if (type == kFileTypeVID)
        return 5;
    if (type == kFileTypeSND)
        return 6;
    if (type == 0 || type == kFileTypeQSLLIST)
        return 2;
    return 4;
}

// The tree ---------------------------------------------------------------------------------------

BrowserAlbumTreeView::~BrowserAlbumTreeView()
{
    // OnDestroy sets both handles to null after freeing them, so nothing is freed twice when the
    // window was destroyed first.
    if (images)
        ImageList_Destroy(images);
    if (albumFont)
        DeleteObject(albumFont);
}

// Sets the selected state of one node without moving the control's selection. The tree itself has
// a single selected node; this is how several files of an album can be marked together.
void BrowserAlbumTreeView::MarkNode(HTREEITEM node, bool marked)
{
    TVITEMW item{};
    item.mask = TVIF_STATE | TVIF_HANDLE;
    item.hItem = node;
    // Only the bits named in stateMask change, so the node's expanded state is left as it was.
    item.stateMask = TVIS_SELECTED;
    item.state = marked ? TVIS_SELECTED : 0;
    SetItem(&item);
}

void BrowserAlbumTreeView::SetRedraw(bool on)
{
    if (!hwnd)
        return;
    SendMessageW(hwnd, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    // Nothing was drawn while redrawing was off, so the whole window is invalidated.
    if (on)
        InvalidateRect(hwnd, nullptr, TRUE);
}

HTREEITEM BrowserAlbumTreeView::InsertNode(HTREEITEM parent, HTREEITEM after, const WCHAR* text, int image,
                                           int children)
{
    // A copy, because pszText points to writable text. A null parent stands for the root and a
    // null after for the end of the siblings.
    std::u16string label = text ? text : u"";
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = after ? after : TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    insert.item.pszText = label.data();
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    // A value of 1 gives the node an expand button even while it has no children, as for a new
    // album.
    insert.item.cChildren = children;
    return InsertItem(&insert);
}

void BrowserAlbumTreeView::OnInitialUpdate()
{
    Send(TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER | TVS_EX_FADEINOUTEXPANDOS,
         TVS_EX_DOUBLEBUFFER | TVS_EX_FADEINOUTEXPANDOS);
    SetTextColor(SkinColour(u"BrowserAlbumChildTextColor"));
    SetBkColor(SkinColour(u"BrowserListViewBackColor"));
    currentBackColour = SkinColour(u"BrowserAlbumCurrentBackColor");
    currentTextColour = SkinColour(u"BrowserAlbumCurrentTextColor");
    childTextColour = SkinColour(u"BrowserAlbumChildTextColor");
    separatorColour = SkinColour(u"BrowserAlbumSeperatorColor");
    if (images)
        ImageList_Destroy(images);
    images = nullptr;
    NImage strip;
    if (NSkin* skin = CurrentSkin();
        skin && skin->LoadSkinImage(strip, u"AlbumTreeView", false) && strip.height > 0)
    {
        // The strip is one row of square cells as wide as it is high, so 160 x 16 yields ten
        // images. The height test above keeps this division from dividing by zero.
        images = ImageList_Create(strip.height, strip.height, ILC_COLOR32 | ILC_MASK,
                                  strip.width / strip.height, 0);
        // A bitmap cannot be used by the image list while it is selected into a device context, so
        // it is taken out for the call and put back afterwards. Pure magenta pixels become
        // transparent.
        strip.DeselectBitmap();
        if (images)
            ImageList_AddMasked(images, strip.bitmap, RGB(255, 0, 255));
        strip.SelectBitmap();
    }
    if (images)
    {
        SetImageList(images, TVSIL_NORMAL);
        SetImageList(images, TVSIL_STATE);
    }
    // The first three nodes are appended and the upper separator is then put in front of them. The
    // top level so reads: upper separator, drop to add, drop to delete, lower separator, and the
    // albums after that.
    DropToAddNode =
        InsertNode(nullptr, nullptr, AlbumText(u"Dlg_Browser", u"AlbumDropToAdd", u"Drop to add"), 0, 0);
    DropToDeleteNode = InsertNode(nullptr, nullptr,
                                  AlbumText(u"Dlg_Browser", u"AlbumDropToDelete", u"Drop to delete"), 1, 0);
    LowerSeparator = InsertNode(nullptr, nullptr, u"", 9, 0);
    UpperSeparator = InsertNode(nullptr, TVI_FIRST, u"", 9, 0);
    SelectItem(nullptr);
    if (albumFont)
        DeleteObject(albumFont);
    albumFont = nullptr;
    HFONT base = GetFont();
    if (!base)
        base = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW font{};
    if (base && GetObjectW(base, sizeof font, &font))
    {
        // The tree's own font in bold, which OnCustomDraw uses for top-level nodes. If the base
        // font cannot be read, albumFont stays null and those rows keep the normal font.
        font.lfWeight = 700;
        albumFont = CreateFontIndirectW(&font);
    }
    // Must follow the creation of the fixed nodes: LoadAlbums appends at the end, which puts the
    // albums below LowerSeparator.
    LoadAlbums();
}

void BrowserAlbumTreeView::OnDestroy(WPARAM, LPARAM)
{
    SetRedraw(false);
    DeleteAllItems();
    // The handles became invalid with the items, so they are cleared before anything can compare
    // against them.
    DropToAddNode = DropToDeleteNode = UpperSeparator = LowerSeparator = nullptr;
    if (images)
        ImageList_Destroy(images);
    images = nullptr;
    if (albumFont)
        DeleteObject(albumFont);
    albumFont = nullptr;
}

// Compares handles and not labels, so an album that is named like a fixed node is still an album.
bool BrowserAlbumTreeView::IsFixedNode(HTREEITEM node) const
{
    return node == DropToAddNode || node == DropToDeleteNode || node == UpperSeparator ||
           node == LowerSeparator;
}

// A null node gives empty text. A label is read into 1024 characters including the terminator.
NString BrowserAlbumTreeView::NodeText(HTREEITEM node)
{
    WCHAR text[1024] = {};
    if (node)
        GetItemText(node, text, 1024);
    return text;
}

// Collects the handles before anything is changed, so a caller may delete each node while it goes
// through the result. A walk by GetNextSibling would lose its place on a deleted node.
std::vector<HTREEITEM> BrowserAlbumTreeView::AlbumNodes()
{
    std::vector<HTREEITEM> albums;
    for (HTREEITEM node = GetRoot(); node; node = GetNextSibling(node))
        if (!IsFixedNode(node))
            albums.push_back(node);
    return albums;
}

// A file node leads to its album and an album to itself; null and the fixed nodes give null. One
// step up is enough, because files are direct children of their album.
HTREEITEM BrowserAlbumTreeView::AlbumNodeOf(HTREEITEM node)
{
    if (!node || IsFixedNode(node))
        return nullptr;
    HTREEITEM parent = GetParentItem(node);
    return parent ? parent : node;
}

// Expects an album node: its label is the name and its children's labels are the paths, in tree
// order. Null gives an empty album.
Album BrowserAlbumTreeView::AlbumOf(HTREEITEM node)
{
    Album album;
    if (!node)
        return album;
    album.Name = NodeText(node);
    for (HTREEITEM child = GetChild(node); child; child = GetNextSibling(child))
        album.Files.push_back(NodeText(child));
    return album;
}

// Returns the first child whose path matches, or null, also when album is null.
HTREEITEM BrowserAlbumTreeView::FindFileNode(HTREEITEM album, const WCHAR* path)
{
    for (HTREEITEM child = album ? GetChild(album) : nullptr; child; child = GetNextSibling(child))
        if (SamePath(NodeText(child), path))
            return child;
    return nullptr;
}

bool BrowserAlbumTreeView::AlbumHas(HTREEITEM album, const WCHAR* path)
{
    return FindFileNode(album, path) != nullptr;
}

// Goes directly behind LowerSeparator, so a new album stands above the older ones.
HTREEITEM BrowserAlbumTreeView::NewAlbumNode(const WCHAR* name)
{
    return InsertNode(nullptr, LowerSeparator, name, 3, 1);
}

void BrowserAlbumTreeView::LoadAlbums()
{
    Albums = ReadStoredAlbums();
    SetRedraw(false);
    for (const Album& album : Albums)
    {
        // Appended, unlike NewAlbumNode, so that the albums keep their stored order.
        HTREEITEM node = InsertNode(nullptr, nullptr, album.Name, 3, 1);
        for (const NString& path : album.Files)
            InsertNode(node, nullptr, path, AlbumFileImage(path, true), 0);
        Expand(node, TVE_EXPAND);
    }
    SetRedraw(true);
}

// Call it while the nodes still exist: a tree without albums is stored as a count of zero. It
// returns 0 when there is no window and 1 otherwise, whether or not anything had to be written.
int BrowserAlbumTreeView::SaveAlbums()
{
    if (!hwnd)
        return 0;
    Albums.clear();
    for (HTREEITEM node : AlbumNodes())
        Albums.push_back(AlbumOf(node));
    // Unchanged albums are not written again.
    const std::vector<Album> stored = ReadStoredAlbums();
    // Position counts as well: a file moved within its album makes the two differ.
    const auto same = [](const Album& a, const Album& b)
    {
        const auto equal = [](const NString& x, const NString& y) { return x.Compare(y) == 0; };
        return equal(a.Name, b.Name) && a.Files.size() == b.Files.size() &&
               std::equal(a.Files.begin(), a.Files.end(), b.Files.begin(), equal);
    };
    // The sizes are compared first because this form of std::equal takes the length from the first
    // range alone and would run past the end of a shorter Albums.
    if (stored.size() != Albums.size() || !std::equal(stored.begin(), stored.end(), Albums.begin(), same))
        WriteStoredAlbums(Albums);
    return 1;
}

// Adds a new node even if an album of that name exists; ImportListFile does its own search
// beforehand. An album without a name or without files is refused.
bool BrowserAlbumTreeView::AddFilesToAlbum(const Album& album, bool select)
{
    if (!hwnd || album.Name.IsEmpty() || album.Files.empty())
        return false;
    HTREEITEM node = NewAlbumNode(album.Name);
    // AlbumHas sees the nodes inserted so far, so a path that occurs twice in the list goes in
    // once.
    for (const NString& path : album.Files)
        if (!AlbumHas(node, path) && !IsFolderPath(path))
            InsertNode(node, nullptr, path, AlbumFileImage(path, false), 0);
    Expand(node, TVE_EXPAND);
    if (select)
        SelectItem(node);
    return true;
}

bool BrowserAlbumTreeView::ImportListFile(const WCHAR* path)
{
    if (!path || !path[0])
        return false;
    Album album;
    // The path of the list becomes the album's name. Importing the same list again therefore finds
    // that album, expands and selects it, and leaves its files as they are. Once the album has
    // been renamed, the search no longer matches and a second one is made.
    album.Name = path;
    for (const std::u16string& file : ListFilePaths(path))
        album.Files.push_back(NString(file.c_str()));
    for (HTREEITEM node : AlbumNodes())
        if (SamePath(NodeText(node), album.Name))
        {
            Expand(node, TVE_EXPAND);
            SelectItem(node);
            return true;
        }
    AddFilesToAlbum(album, true);
    return true;
}

bool BrowserAlbumTreeView::ExportListFile(const WCHAR* path, const Album& album)
{
    if (!path || !path[0])
        return false;
    std::vector<std::u16string> files;
    for (const NString& file : album.Files)
        files.emplace_back(static_cast<const WCHAR*>(file));
    return WriteSlideShowList(path, files, kListCreator);
}

// Selection and renaming -------------------------------------------------------------------------

LRESULT BrowserAlbumTreeView::OnSelChanged(NMHDR* header)
{
    const auto* info = reinterpret_cast<const NMTREEVIEWW*>(header);
    HTREEITEM node = info ? info->itemNew.hItem : nullptr;
    HTREEITEM old = info ? info->itemOld.hItem : nullptr;
    // The separators and the delete node do nothing when clicked; the latter only serves as a drop
    // target.
    if (!node || node == DropToDeleteNode || node == UpperSeparator || node == LowerSeparator)
        return 0;
    if (node == DropToAddNode)
    {
        // 40928 is the id under which OnContextCommand asks for a list to import. Posting it lets
        // this notification return before the command runs.
        if (MainHwnd)
            PostMessageW(MainHwnd, WM_COMMAND, 40928, 0);
        return 0;
    }
    if (!GetParentItem(node))
    {
        SelectDropTarget(nullptr);
        // Set before the refresh is posted, so the album is in place when that command is handled.
        // It is a copy, so later changes to the nodes do not reach it.
        CurrentAlbum = AlbumOf(node);
        if (MainHwnd)
            PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
        return 0;
    }
    // The high bit of GetKeyState tells that the key is down. A range needs an earlier node in the
    // same album; otherwise the click is handled as a plain one below.
    if ((GetKeyState(VK_LSHIFT) & 0x8000) && old && GetParentItem(old) == GetParentItem(node))
    {
        // From the upper of the two down to the lower, both included.
        HTREEITEM upper = old, lower = node;
        // Finds which of the two comes first by walking down from the new node. With files A, B,
        // C, D, old D and new B, the walk meets D, so B is the upper end and B to D are marked.
        // With old A and new C it never meets A, so the initial order stands and A to C are
        // marked.
        for (HTREEITEM walk = node; walk; walk = GetNextSibling(walk))
            if (walk == old)
            {
                upper = node;
                lower = old;
                break;
            }
        for (HTREEITEM walk = upper; walk; walk = GetNextSibling(walk))
        {
            MarkNode(walk, true);
            if (walk == lower)
                break;
        }
        // Leaves before SelectFile, so extending a range does not change the file selected in the
        // browser frame.
        return 0;
    }
    SelectDropTarget(nullptr);
    // A plain click ends a multiple marking: the other files of the album that was left lose their
    // mark. If the old node was an album, or there was none, there is no parent and nothing to
    // clear.
    if (HTREEITEM album = old ? GetParentItem(old) : nullptr)
        for (HTREEITEM child = GetChild(album); child; child = GetNextSibling(child))
            if (child != node)
                MarkNode(child, false);
    if (auto* frame = static_cast<BrowserFrame*>(GetUserData()))
        frame->SelectFile(NodeText(node));
    return 0;
}

LRESULT BrowserAlbumTreeView::OnBeginLabelEdit(NMHDR* header)
{
    const auto* info = reinterpret_cast<const NMTVDISPINFOW*>(header);
    HTREEITEM node = info ? info->item.hItem : nullptr;
    // TRUE refuses the edit. Only albums can be renamed, because a file node's label is its path.
    if (!node || IsFixedNode(node) || GetParentItem(node))
        return TRUE;
    // Turned off so that keys typed into the label are not taken as shortcuts. OnEndLabelEdit
    // turns them on again, for a cancelled edit too.
    AcceleratorsEnabled = 0;
    return FALSE;
}

LRESULT BrowserAlbumTreeView::OnEndLabelEdit(NMHDR* header)
{
    AcceleratorsEnabled = 1;
    const auto* info = reinterpret_cast<const NMTVDISPINFOW*>(header);
    // A cancelled edit keeps the old name; any new text, the empty one too, is taken.
    return info && info->item.pszText ? TRUE : FALSE;
}

// Dragging and dropping --------------------------------------------------------------------------

LRESULT BrowserAlbumTreeView::OnBeginDrag(NMHDR* header)
{
    const auto* info = reinterpret_cast<const NMTREEVIEWW*>(header);
    HTREEITEM node = info ? info->itemNew.hItem : nullptr;
    if (!node || IsFixedNode(node))
        return 0;
    // Holds the marked files of the dragged node's album in tree order. It stays empty when an
    // album is dragged, and DropFromTree then reads the files from the node itself.
    DraggedPaths.clear();
    if (HTREEITEM album = GetParentItem(node))
        for (HTREEITEM child = GetChild(album); child; child = GetNextSibling(child))
            if (GetItemState(child, TVIS_SELECTED) & TVIS_SELECTED)
                DraggedPaths.push_back(NodeText(child));
    const NString text = NodeText(node);
    // Reset as a whole, so nothing from an earlier drag remains. SourceItem carries the node
    // handle as an integer, and OnDragOver and OnDrop cast it back.
    DragState = DragStateRecord{};
    DragState.SourceWindow = hwnd;
    DragState.Active = 1;
    DragState.SourceItem = reinterpret_cast<LONGLONG>(node);
    // The drag data names only the dragged node. A drop inside the tree does not use it but works
    // from SourceItem and DraggedPaths.
    const std::u16string paths = JoinDragPaths({std::u16string(static_cast<const WCHAR*>(text))});
    StartFileDrag(hwnd, paths.c_str(), paths.size(), DROPEFFECT_COPY | DROPEFFECT_MOVE, nullptr);
    return 0;
}

DWORD BrowserAlbumTreeView::OnDragOver(POINT screen, DWORD effect)
{
    // Only a drag that has set DragState is considered.
    if (!hwnd || !DragState.Active)
        return DROPEFFECT_NONE;
    TVHITTESTINFO hit{};
    hit.pt = screen;
    ScreenToClient(hwnd, &hit.pt);
    HTREEITEM node = HitTest(&hit);
    auto* frame = static_cast<BrowserFrame*>(GetUserData());
    // The source is told by its window: the frame's file list or this tree. Over a node, a drag
    // from elsewhere is refused.
    const bool fromList = frame && DragState.SourceWindow && DragState.SourceWindow == frame->ListWindow();
    const bool fromHere = DragState.SourceWindow == hwnd;
    if (node)
    {
        bool refused = node == UpperSeparator || node == LowerSeparator;
        if (fromHere)
        {
            auto dragged = reinterpret_cast<HTREEITEM>(DragState.SourceItem);
            // A node may not be dropped on itself, an album not on one of its own files, and a
            // file not on the album it is already in. A drag from the list, handled next, may go
            // only to an album or to the add node.
            refused = refused || node == dragged || GetParentItem(node) == dragged ||
                      GetParentItem(dragged) == node;
        }
        else if (fromList)
            refused = refused || GetParentItem(node) != nullptr || node == DropToDeleteNode;
        else
            refused = true;
        // The highlight follows the verdict, so a refused node is never shown as a target.
        SelectDropTarget(refused ? nullptr : node);
        return refused ? DROPEFFECT_NONE : effect;
    }
    // Below the last node, files from the list count as dropped on the add node. OnDrop makes the
    // same substitution, and the two must agree or the highlight would mislead.
    if (fromList)
    {
        SelectDropTarget(DropToAddNode);
        return effect;
    }
    SelectDropTarget(nullptr);
    return DROPEFFECT_NONE;
}

void BrowserAlbumTreeView::OnDrop(POINT screen, DWORD, const std::vector<std::u16string>& files)
{
    if (!hwnd || !DragState.Active)
        return;
    // Cleared before any work, so one drag leads to at most one drop.
    DragState.Active = 0;
    TVHITTESTINFO hit{};
    hit.pt = screen;
    ScreenToClient(hwnd, &hit.pt);
    HTREEITEM target = HitTest(&hit);
    auto* frame = static_cast<BrowserFrame*>(GetUserData());
    const bool fromList = frame && DragState.SourceWindow && DragState.SourceWindow == frame->ListWindow();
    const bool fromHere = DragState.SourceWindow == hwnd;
    if (!target && fromList)
        target = DropToAddNode;
    // Done before the return below, so the highlight also goes away when the drop hit no node.
    SelectDropTarget(nullptr);
    if (!target)
        return;
    HWND main = GetParent(hwnd);
    // Holds back drawing of the parent window while nodes come and go. The call with null further
    // down releases it, so no return may be added between the two.
    LockWindowUpdate(main);
    if (fromList)
    {
        std::vector<NString> dropped;
        for (const std::u16string& file : files)
            dropped.emplace_back(file.c_str());
        DropFromList(target, dropped);
    }
    else if (fromHere)
        DropFromTree(reinterpret_cast<HTREEITEM>(DragState.SourceItem), target);
    LockWindowUpdate(nullptr);
}

void BrowserAlbumTreeView::DropFromList(HTREEITEM target, const std::vector<NString>& files)
{
    // The target is checked again because OnDrop does its own hit test and does not rely on what
    // OnDragOver answered.
    if (!target || target == DropToDeleteNode || target == UpperSeparator || target == LowerSeparator ||
        GetParentItem(target))
        return;
    // Dropping on the add node first makes an album with a placeholder name, which then receives
    // the files like any other.
    if (target == DropToAddNode)
        target = NewAlbumNode(AlbumText(u"Dlg_Browser", u"ClickToRename", u"Click to rename"));
    for (const NString& file : files)
        if (!AlbumHas(target, file) && !IsFolderPath(file))
            InsertNode(target, nullptr, file, AlbumFileImage(file, false), 0);
    Expand(target, TVE_EXPAND);
}

void BrowserAlbumTreeView::DropFromTree(HTREEITEM dragged, HTREEITEM target)
{
    if (!dragged || !target || IsFixedNode(dragged))
        return;
    const bool draggedIsFile = GetParentItem(dragged) != nullptr;
    if (target == DropToDeleteNode)
    {
        if (!draggedIsFile)
        {
            // Deleting an album node takes its file nodes with it.
            DeleteItem(dragged);
            return;
        }
        // Fetched before the loop, since the dragged node may be among those deleted and its
        // handle would then be invalid. The files are looked up by path, as DraggedPaths holds
        // texts and not handles.
        HTREEITEM album = GetParentItem(dragged);
        for (const NString& path : DraggedPaths)
            if (HTREEITEM file = FindFileNode(album, path))
                DeleteItem(file);
        DraggedPaths.clear();
        SelectItem(album);
        return;
    }
    if (target == UpperSeparator || target == LowerSeparator)
        return;
    // The new album has no parent, so it continues into the branch for albums below.
    if (target == DropToAddNode)
        target = NewAlbumNode(AlbumText(u"Dlg_Browser", u"ClickToRename", u"Click to rename"));
    if (!GetParentItem(target))
    {
        if (!draggedIsFile)
        {
            // Album onto album copies the paths the target lacks; the dragged album stays as it
            // is.
            for (const NString& path : AlbumOf(dragged).Files)
                if (!AlbumHas(target, path))
                    InsertNode(target, nullptr, path, AlbumFileImage(path, false), 0);
        }
        else
        {
            // Moves along with each insertion, so the files land at the top in their own order: a
            // and b dropped on an album holding x give a, b, x. Inserting each one at TVI_FIRST
            // would give b, a, x. The files also stay in their source album.
            HTREEITEM after = TVI_FIRST;
            for (const NString& path : DraggedPaths)
                if (!AlbumHas(target, path))
                    after = InsertNode(target, after, path, AlbumFileImage(path, false), 0);
            DraggedPaths.clear();
        }
        Expand(target, TVE_EXPAND);
        return;
    }
    if (!draggedIsFile)
        return;
    // A file node: the marked files move behind it, within their album or into the target's.
    HTREEITEM source = GetParentItem(dragged);
    HTREEITEM album = GetParentItem(target);
    const NString targetPath = NodeText(target);
    // If the target is itself one of the marked files, nothing is moved: it would be deleted below
    // and could not serve as the place to insert behind.
    if (std::any_of(DraggedPaths.begin(), DraggedPaths.end(),
                    [&](const NString& path) { return SamePath(path, targetPath); }))
    {
        DraggedPaths.clear();
        return;
    }
    // Between two albums, a file the target album already has stays where it is, and the others
    // leave the source. Within one album the marked files are all taken out first, so the second
    // loop no longer finds them and puts them back in the new place. In an album a, b, c, d,
    // dragging a and b onto c leaves c, d and then gives c, a, b, d.
    const bool differ = source != album;
    for (const NString& path : DraggedPaths)
        if (!(differ && AlbumHas(album, path)))
            if (HTREEITEM file = FindFileNode(source, path))
                DeleteItem(file);
    // Starts at the target and advances with each inserted file, which keeps the dragged files in
    // order.
    HTREEITEM after = target;
    for (const NString& path : DraggedPaths)
        if (!AlbumHas(album, path))
            after = InsertNode(album, after, path, AlbumFileImage(path, false), 0);
    DraggedPaths.clear();
    Expand(album, TVE_EXPAND);
}

// The pop-up menu --------------------------------------------------------------------------------

void BrowserAlbumTreeView::ShowContextMenu()
{
    HMENU menu = LoadMenuW(InstanceHandle, u"ALBUMKONTEXTMENU");
    // The pop-up belongs to the loaded menu, so destroying that menu at the end frees both.
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup)
    {
        if (menu)
            DestroyMenu(menu);
        return;
    }
    ApplyAlbumMenuTexts(popup);
    POINT cursor{};
    GetCursorPos(&cursor);
    TVHITTESTINFO hit{};
    hit.pt = cursor;
    ScreenToClient(hwnd, &hit.pt);
    HTREEITEM node = HitTest(&hit);
    // Delete (40924) and export (40927) need an album or a file under the cursor; over empty space
    // or a fixed node they are greyed.
    if (!node || IsFixedNode(node))
        for (UINT id : {40924u, 40927u})
            EnableMenuItem(popup, id, MF_BYCOMMAND | MF_GRAYED);
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(popup, true);
    NWinApp* app = NGetWinApp();
    NWinThreadData* thread = app ? app->GetThreadData() : nullptr;
    // Uses the thread's own menu bar when it has one, else the system menu, which sends the chosen
    // command to MainHwnd.
    if (thread && thread->menuBar)
        thread->menuBar->TrackPopupMenu(popup, cursor.x - 10, cursor.y - 40, 0);
    else
        TrackPopupMenuEx(popup, 0, cursor.x - 10, cursor.y - 40, MainHwnd, nullptr);
    DestroyMenu(menu);
}

// Returns 1 for the ids it knows, even when the selection or a cancelled dialog left nothing to
// do, and 0 for others, so a caller can tell whether the command belonged here.
int BrowserAlbumTreeView::OnContextCommand(UINT id, HWND window)
{
    HTREEITEM selected = GetSelection();
    switch (id)
    {
    case 40924:
        // May be a single file or a whole album.
        if (selected && !IsFixedNode(selected))
            DeleteItem(selected);
        return 1;
    case 40925:
    {
        NMessageBox box(MB_YESNO, AlbumText(u"Messages", u"DeleteTitle", u"Delete"),
                        AlbumText(u"Messages", u"DeleteAllAlbums", u"Delete all albums?"),
                        window ? window : MainHwnd, u"DlgBackground");
        if (box.Show() == IDYES)
            for (HTREEITEM node : AlbumNodes())
                DeleteItem(node);
        return 1;
    }
    case 40928:
    {
        WCHAR folder[MAX_PATH] = {};
        // File dialogs can change the current directory. It is saved here and restored after the
        // dialog, whether a file was chosen or not, so relative paths elsewhere keep their
        // meaning.
        GetCurrentDirectoryW(MAX_PATH, folder);
        WCHAR file[260] = {};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = hwnd;
        // Pairs of description and pattern, each ended by a null. The literal's own terminator
        // supplies the second null that closes the list.
        ofn.lpstrFilter = u"QSL/M3U List (*.qsllist,*.m3u)\0*.qsllist;*.m3u\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        ofn.lpstrInitialDir = folder;
        ofn.Flags = OFN_ENABLESIZING | OFN_HIDEREADONLY;
        if (GetOpenFileNameW(&ofn))
            ImportListFile(file);
        SetCurrentDirectoryW(folder);
        return 1;
    }
    case 40927:
    {
        if (!selected || IsFixedNode(selected))
            return 1;
        // With a file selected, its whole album is exported.
        const Album album = AlbumOf(AlbumNodeOf(selected));
        WCHAR folder[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, folder);
        WCHAR file[260] = {};
        // Offers the album's name as file name; for an imported album that is the path of its
        // list, unless it was renamed.
        u16ncpy(file, 260, album.Name);
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = hwnd;
        ofn.lpstrFilter = u"QSL List (*.qsllist)\0*.qsllist\0M3U List (*.m3u)\0*.m3u\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        ofn.lpstrInitialDir = folder;
        ofn.lpstrDefExt = u"qsllist";
        ofn.Flags = OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        if (GetSaveFileNameW(&ofn))
        {
            std::u16string path = file;
            const size_t dot = path.find_last_of(u'.');
            const size_t slash = path.find_last_of(u'/');
            // Cuts the extension only if the last dot is in the file name: "/a.b/list.m3u" becomes
            // "/a.b/list", while "/a.b/list" stays whole because its dot comes before the last
            // slash.
            if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
                path.resize(dot);
            std::vector<std::u16string> files;
            for (const NString& f : album.Files)
                files.emplace_back(static_cast<const WCHAR*>(f));
            // nFilterIndex counts from 1, so 2 is the M3U entry. The chosen filter decides both
            // format and extension, whatever extension was typed.
            if (ofn.nFilterIndex == 2)
                WriteM3uList(path + u".m3u", files);
            else
                ExportListFile((path + u".qsllist").c_str(), album);
        }
        SetCurrentDirectoryW(folder);
        return 1;
    }
    default:
        return 0;
    }
}

// Drawing ----------------------------------------------------------------------------------------

LRESULT BrowserAlbumTreeView::OnCustomDraw(NMTVCUSTOMDRAW* draw)
{
    auto node = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
    const bool separator = node == UpperSeparator || node == LowerSeparator;
    switch (draw->nmcd.dwDrawStage)
    {
    case CDDS_PREPAINT:
        // Without asking for item notifications here, the control would not send the per-row
        // stages handled below.
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT:
    {
        // A separator has no text to colour; its line is drawn after the row has been painted.
        if (separator)
            return CDRF_NOTIFYPOSTPAINT;
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(hwnd, &cursor);
        TVHITTESTINFO hit{};
        hit.pt = cursor;
        const bool hot = HitTest(&hit) == node;
        // The selected row and the row marked as drop target look alike. A row merely under the
        // cursor keeps its background and borrows the highlight's background colour for its text.
        if (node == GetSelection() || node == GetDropHiLightItem())
        {
            draw->clrText = currentTextColour;
            draw->clrTextBk = currentBackColour;
        }
        else
            draw->clrText = hot ? currentBackColour : childTextColour;
        if (!GetParentItem(node) && albumFont)
        {
            SelectObject(draw->nmcd.hdc, albumFont);
            // CDRF_NEWFONT tells the control that another font was selected into the device
            // context, so that it lays out the text with it.
            return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
        }
        return CDRF_NOTIFYPOSTPAINT;
    }
    case CDDS_ITEMPOSTPAINT:
        if (separator)
        {
            RECT row{};
            RECT client{};
            GetClientRect(hwnd, &client);
            // With false the rectangle covers the whole row and not just the label. The line runs
            // through its middle, so a row from 20 to 36 has it at 28, with a margin of 4 scaled
            // pixels at either side.
            if (GetItemRect(node, &row, false))
            {
                const int y = (row.top + row.bottom) / 2;
                DrawStyledLineDC(draw->nmcd.hdc, ScaleByDpi(4), y, client.right - ScaleByDpi(4), y, 1,
                                 separatorColour, 1);
            }
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT BrowserAlbumTreeView::OnNotifyReflect(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // Custom drawing is handled here so that its CDRF result goes straight back to the control;
    // other notifications go to the base class.
    if (header && header->code == static_cast<UINT>(NM_CUSTOMDRAW))
        return OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(header));
    return NTreeView::OnNotifyReflect(wParam, lParam);
}
