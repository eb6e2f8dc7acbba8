// The folder tree's commands: its pop-up menu, renaming by label edit, the new-folder dialog,
// deleting, and dragging folders out of the tree and dropping onto it.
#include "browser/BrowserDirectoryTreeView.h"

#include "app/AppCommands.h"
#include "app/AppLog.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "base/MenuTexts.h"
#include "browser/BrowserDragDrop.h"
#include "browser/BrowserFrame.h"
#include "browser/FolderHistory.h"
#include "fileops/FileOperations.h"
#include "fileops/FileTransfer.h"
#include "fileops/MediaOpening.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/WinNls.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellFileOp.h"
#include "platform/shell/Volumes.h"
#include "ui/NMenuBar.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <string>

namespace treecommands
{
// The language's text, or the fallback when the language has none.
NString TreeText(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    // With no application object the text stays empty, so that case ends in the fallback too.
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

constexpr WCHAR kCaption[] = u"Orvanta Vistrel Quelt 27.0.3";
constexpr DWORD kDirectory = 0x10;

// GreyContextMenu asks for a path's drive type through this pointer, which
// SetTreeDriveTypeSourceForTesting can exchange.
UINT (*driveTypeSource)(LPCWSTR) = GetDriveTypeW;

// The format with its first "%s" replaced by the first text and the second by the second.
NString FormatTwo(const NString& format, const WCHAR* first, const WCHAR* second)
{
    // Only the format is scanned, so a "%s" inside an inserted text is copied as it is: "%s to %s"
    // with "a%sb" and "c" gives "a%sb to c". A third "%s" would receive the second text again.
    NString out;
    int used = 0;
    for (int i = 0; i < format.GetLength(); ++i)
    {
        if (format.GetAt(i) == u'%' && i + 1 < format.GetLength() && format.GetAt(i + 1) == u's')
        {
            out.Append(OrEmpty(used++ == 0 ? first : second));
            ++i;
        }
        else
            out.AppendChar(format.GetAt(i));
    }
    return out;
}

std::u16string ParentOf(const std::u16string& path)
{
    // "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty string. The
    // root "/" is its own parent.
    const size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos)
        return {};
    return slash == 0 ? u"/" : path.substr(0, slash);
}

bool IsFolderOnDisk(const WCHAR* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path
    // would pass as a folder without the first test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kDirectory);
}

// The pop-up through the main window's menu bar; the chosen command reaches the window as a
// command message once the menu has closed.
void TrackThroughMenuBar(HMENU popup, POINT at, HWND owner)
{
    NWinApp* app = NGetWinApp();
    NWinThreadData* thread = app ? app->GetThreadData() : nullptr;
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message; 0
    // means the menu was dismissed.
    constexpr UINT kFlags = TPM_RETURNCMD;
    const UINT chosen = static_cast<UINT>(thread && thread->menuBar
                                              ? thread->menuBar->TrackPopupMenu(popup, at.x, at.y, kFlags)
                                              : TrackPopupMenuEx(popup, kFlags, at.x, at.y, owner, nullptr));
    // Posting lets ShowContextMenu destroy the menu and restore the highlight before the command
    // runs.
    if (chosen && owner)
        PostMessageW(owner, WM_COMMAND, chosen, 0);
}
} // namespace treecommands
using namespace treecommands;

UINT (*SetTreeDriveTypeSourceForTesting(UINT (*source)(LPCWSTR)))(LPCWSTR)
{
    // The earlier source is returned so that the caller can put it back; null selects
    // GetDriveTypeW again.
    UINT (*previous)(LPCWSTR) = driveTypeSource;
    driveTypeSource = source ? source : GetDriveTypeW;
    return previous;
}

// The pop-up menu --------------------------------------------------------------------------------

void BrowserDirectoryTreeView::GreyContextMenu(HMENU popup, HTREEITEM node)
{
    const NString path = PathOf(node);
    FolderTreeItem* item = ItemOf(node);
    // GetAttributesOf reads this value as the question and overwrites it with the answer, so the
    // bit has to be set beforehand. A failed call or an item without a parent folder counts as not
    // renamable.
    SFGAOF attributes = SFGAO_CANRENAME;
    if (item && item->ParentFolder)
    {
        PCUITEMID_CHILD items[1] = {item->RelativeIdList};
        if (FAILED(item->ParentFolder->GetAttributesOf(1, items, &attributes)))
            attributes = 0;
    }
    else
        attributes = 0;
    // The tests below add up: each can grey further commands and none enables one again, so their
    // order does not matter.
    auto grey = [&](std::initializer_list<UINT> ids)
    {
        for (UINT id : ids)
            EnableMenuItem(popup, id, MF_BYCOMMAND | MF_GRAYED);
    };
    // Without a path there is nothing to load, rename, delete or create in. 40743 and 40744 are
    // left alone because OnContextCommand can run them from the item's id list.
    if (path.IsEmpty())
        grey({40747, 40748, 40746, 40742});
    if (!(attributes & SFGAO_CANRENAME))
        grey({40747, 40746});
    // The root of the file system stands where a drive's root would.
    if (path.Compare(u"/") == 0)
        grey({40747, 40746});
    // A CD-ROM drive also loses 40748, the new folder, besides renaming and deleting.
    if (!path.IsEmpty() && driveTypeSource(path) == DRIVE_CDROM)
        grey({40747, 40746, 40748});
}

void BrowserDirectoryTreeView::ShowContextMenu(POINT screen)
{
    if (!hwnd)
        return;
    // The highlight is borrowed to mark the node while the menu is open, and the last line of the
    // method puts the earlier one back.
    menuDropHighlight = GetDropHiLightItem();
    POINT client = screen;
    ScreenToClient(hwnd, &client);
    TVHITTESTINFO hit{};
    hit.pt = client;
    HTREEITEM node = HitTest(&hit);
    // A click beside the items opens no menu and leaves contextNode as it was.
    if (!node || !(hit.flags & TVHT_ONITEM))
        return;
    // The node has to outlast this method, since the chosen command is posted and OnContextCommand
    // reads contextNode later.
    contextNode = node;
    SelectDropTarget(node);
    if (HMENU resource = LoadMenuW(InstanceHandle, u"FOLDERVIEWPOPUP"))
    {
        if (HMENU popup = GetSubMenu(resource, 0))
        {
            ApplyFolderTreeMenuTexts(popup);
            GreyContextMenu(popup, node);
            if (AppSettings.GeneralOwnerdrawnMenu)
                SetMenuOwnerDraw(popup, true);
            // The menu is asked for 10 pixels to the left of the click and 40 above it: a click at
            // 200, 300 gives 190, 260.
            TrackThroughMenuBar(popup, POINT{screen.x - 10, screen.y - 40}, MainHwnd ? MainHwnd : hwnd);
        }
        // The pop-up is a submenu of the loaded resource and is destroyed with it, so it needs no
        // call of its own.
        DestroyMenu(resource);
    }
    SelectDropTarget(menuDropHighlight);
}

// The commands -------------------------------------------------------------------------------------

LRESULT BrowserDirectoryTreeView::OnContextCommand(UINT id)
{
    // 40745 falls in the gap between the two ranges and is answered with 0 like a foreign id.
    const bool ours = (id >= 40742 && id <= 40744) || (id >= 40746 && id <= 40748);
    if (!ours || !contextNode || !hwnd)
        return 0;
    // A missing item is reported but does not end the call; the case that dereferences it tests it
    // again.
    FolderTreeItem* item = ItemOf(contextNode);
    if (!item)
        ShowInfoMessage(u"No TreeView_GetItem 1!");
    const NString path = PathOf(contextNode);
    switch (id)
    {
    case 40742:
        if (frame && !path.IsEmpty())
        {
            frame->LoadFolder(path, 2, this);
            // The list and the index are tested after LoadFolder, so with an empty list or an
            // index outside it no file is opened.
            if (FileList && FileCount > 0 && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
                Main_OpenMedia(FileList[CurrentFileIndex].Path);
        }
        if (MainHwnd)
            PostMessageW(MainHwnd, WM_COMMAND, 40132, 0);
        break;
    case 40743:
    case 40744:
    {
        if (!item)
            break;
        // The desktop's file manager opens the folder, or shows its properties.
        SHELLEXECUTEINFOW run{};
        run.cbSize = sizeof run;
        // An item with a path is named by that path, one without by its absolute id list; the mask
        // tells the shell which of the two fields to read.
        run.fMask = path.IsEmpty() ? SEE_MASK_IDLIST : SEE_MASK_DEFAULT;
        run.hwnd = GetParent(hwnd);
        run.lpVerb = id == 40743 ? u"explore" : u"properties";
        run.lpFile = path.IsEmpty() ? nullptr : static_cast<const WCHAR*>(path);
        run.lpIDList = path.IsEmpty() ? item->AbsoluteIdList : nullptr;
        run.nShow = SW_SHOWNORMAL;
        ShellExecuteExW(&run);
        break;
    }
    case 40746:
        if (!path.IsEmpty())
        {
            NMessageBox box(2, treecommands::TreeText(u"Messages", u"DeleteTitle", u"Delete"),
                            treecommands::TreeText(u"Messages", u"DeleteRecycleBinMultiple",
                                           u"Do you want to move the selected items to the trash?"),
                            MainHwnd, u"DlgBackground");
            if (box.Show() == IDYES)
                DeleteFolder(contextNode, path);
        }
        break;
    case 40747:
        // A tree view must have the focus before a label edit can start. The edit then ends in
        // OnEndLabelEditNotify, which calls RenameNode.
        SetFocus(hwnd);
        EditLabel(contextNode);
        break;
    case 40748:
    {
        // The dialog takes its target folder from the tree's context node, so contextNode must
        // still be the clicked node here.
        CreateFolderDlg dialog(MainHwnd, *this);
        dialog.DoModal();
        break;
    }
    default:
        break;
    }
    return 0;
}

void BrowserDirectoryTreeView::DeleteFolder(HTREEITEM node, const NString& path)
{
    // The flag stays set until the last line, so an early return added in between would have to
    // clear it.
    PathWorkerBusy = true;
    CollapseReset(node);
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    bool refresh = false;
    // The process's current directory stands for the folder being browsed. The message is sent,
    // not posted, so that its handler has run before RecyclePath is called.
    if (lstrcmpiW(current, path) == 0)
    {
        // The browser leaves the folder before it goes.
        if (MainHwnd)
            SendMessageW(MainHwnd, WM_APP_GOPARENTFOLDER, 0, 0);
        refresh = true;
    }
    else if (PathIsInsideFolder(current, path))
    {
        // One step up is not enough when the current folder lies deeper. Deleting /a/b while in
        // /a/b/c/d would lead to /a/b/c, still inside, so the node's parent /a is loaded instead.
        HTREEITEM parent = GetParentItem(node);
        if (!ItemOf(parent))
            ShowInfoMessage(u"No TreeView_GetItem 2!");
        const NString parentPath = PathOf(parent);
        if (frame && !parentPath.IsEmpty())
            frame->LoadFolder(parentPath, 2, this);
        refresh = true;
    }
    // The node goes only with the folder: a refused trash keeps both.
    if (RecyclePath(path, MainHwnd))
        RemoveNode(node);
    // The refresh is wanted even after a refused deletion, because the browser has already moved.
    // Being posted, it is handled after PathWorkerBusy has been cleared.
    if (refresh && MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
    PathWorkerBusy = false;
}

// Renaming -----------------------------------------------------------------------------------------

LRESULT BrowserDirectoryTreeView::OnBeginLabelEditNotify(NMTVDISPINFOW* info)
{
    contextNode = info->item.hItem;
    editedNode = info->item.hItem;
    // Accelerators are off while the label is edited, so that typed keys reach the edit field
    // instead of triggering commands.
    AcceleratorsEnabled = 0;
    // For this notification 0 lets the edit begin; a nonzero answer would cancel it.
    return 0;
}

LRESULT BrowserDirectoryTreeView::OnEndLabelEditNotify(NMTVDISPINFOW* info)
{
    // This stands before the early return so that a cancelled edit switches the accelerators on
    // again as well.
    AcceleratorsEnabled = 1;
    editedNode = nullptr;
    // A null text means the edit was cancelled.
    if (!info->item.pszText)
        return FALSE;
    // TRUE lets the tree take the new label, FALSE keeps the old one.
    return RenameNode(info->item.hItem, info->item.pszText) ? TRUE : FALSE;
}

bool BrowserDirectoryTreeView::RenameNode(HTREEITEM node, const WCHAR* newName)
{
    FolderTreeItem* item = ItemOf(node);
    const std::u16string oldPath = static_cast<const WCHAR*>(PathOf(node));
    if (!item || oldPath.empty())
        return false;
    const std::u16string parent = ParentOf(oldPath);
    const std::u16string name = OrEmpty(newName);
    // The root already ends in a slash: "/a" renamed to "b" becomes "/b", while "/x/a" becomes
    // "/x/b".
    const std::u16string newPath = parent == u"/" ? u"/" + name : parent + u"/" + name;
    const NString failed = FormatTwo(treecommands::TreeText(u"Dlg_Rename", u"MsgRenameFailed", u"%s could not be renamed to %s."),
                                     oldPath.c_str(), newPath.c_str());
    // A name that would lead out of the parent folder is no name.
    if (!IsPlainFolderName(newName) || newPath.size() >= MAX_PATH)
    {
        // MAX_PATH counts the closing null, so the longest new path that gets past this test has
        // 259 characters. Nothing has been closed yet, so returning needs no repair.
        ShowMessageDialog(kCaption, failed, MainHwnd, u"DlgBackground");
        return false;
    }
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    const bool wasCurrent = lstrcmpiW(current, oldPath.c_str()) == 0;
    if (wasCurrent)
    {
        // The shown picture's edits are asked for before the folder is let go.
        if (Main_ConfirmSaveModified() == IDCANCEL)
            return false;
        // From here on the picture, both threads and the list are let go, so that they do not keep
        // working in the folder during the rename. Cancelling has to come before this point.
        Main_CloseMedia();
        if (frame && frame->IsOpen())
        {
            // The threads stop before the list is destroyed, so that they cannot outlive it.
            frame->StopThumbnailThread();
            frame->StopLoaderThread();
            frame->contentView.list.Destroy();
        }
    }
    // SHFileOperationW expects lists of paths closed by two nulls: one is appended here, the other
    // comes from c_str().
    std::u16string from = oldPath;
    from.push_back(0);
    std::u16string to = newPath;
    to.push_back(0);
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = hwnd;
    operation.wFunc = FO_RENAME;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
    // The call can return 0 although the operation was aborted, so both results are needed.
    const bool renamed = SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
    if (!renamed)
    {
        ShowMessageDialog(kCaption, failed, MainHwnd, u"DlgBackground");
        // The list was destroyed above, so a failed rename loads the old folder again to bring it
        // back.
        if (wasCurrent && frame && frame->IsOpen())
            frame->LoadFolder(oldPath.c_str(), 2, this);
        return false;
    }
    // Drawing of the tree is held back until the LockWindowUpdate(nullptr) below; every path from
    // here must reach it.
    LockWindowUpdate(hwnd);
    LPITEMIDLIST list = nullptr;
    if (SUCCEEDED(SHParseDisplayName(newPath.c_str(), nullptr, &list, 0, nullptr)) && list)
    {
        // The old lists are freed only once the new path has been parsed. If parsing fails, the
        // item keeps both and no pointer is left dangling.
        ILFree(item->AbsoluteIdList);
        ILFree(item->RelativeIdList);
        item->AbsoluteIdList = list;
        // ILFindLastID points into the absolute list, so the relative one is cloned: each is freed
        // by itself and needs its own memory.
        item->RelativeIdList = reinterpret_cast<LPITEMIDLIST>(ILClone(ILFindLastID(list)));
    }
    // The children's lists name the old path: they are enumerated again when the node opens.
    CollapseReset(node);
    TVITEMW text{};
    text.mask = TVIF_TEXT | TVIF_HANDLE;
    text.hItem = node;
    // The label is not stored as text: this value makes the tree ask for it whenever it draws the
    // node.
    text.pszText = LPSTR_TEXTCALLBACKW;
    SetItem(&text);
    if (wasCurrent)
    {
        // The process follows the folder to its new name, so later comparisons with the current
        // directory, as in DeleteFolder, still match.
        SetCurrentDirectoryW(newPath.c_str());
        if (frame && frame->IsOpen())
        {
            frame->folderView.AddToHistory(newPath.c_str());
            frame->LoadFolder(newPath.c_str(), 2, this);
        }
        else
            AddToFolderHistory(newPath.c_str());
    }
    LockWindowUpdate(nullptr);
    return true;
}

// The tree's new-folder dialog ---------------------------------------------------------------------

BrowserDirectoryTreeView::CreateFolderDlg::CreateFolderDlg(HWND parent, BrowserDirectoryTreeView& tree)
    : NDialog(kResource, parent), tree(tree)
{
}

void BrowserDirectoryTreeView::CreateFolderDlg::ApplyLanguageTexts()
{
    ApplyCreateFolderDlgTexts(hwnd);
}

BOOL BrowserDirectoryTreeView::CreateFolderDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    SetItemText(1038, u"");
    SetFocus(GetDlgItem(hwnd, 1038));
    // FALSE keeps the focus on the name field; TRUE would let the dialog manager choose the
    // control.
    return FALSE;
}

void BrowserDirectoryTreeView::CreateFolderDlg::Refuse(const WCHAR* key)
{
    // The key doubles as the fallback, so a language without this text shows the key itself.
    ShowMessageDialog(kCaption, treecommands::TreeText(u"Dlg_CreateFolder", key, key), hwnd, u"DlgBackground");
    SetForegroundWindow(hwnd);
    HWND edit = GetDlgItem(hwnd, 1038);
    SetFocus(edit);
    // The range 0 to -1 selects the whole name, so typing replaces it. The dialog stays open,
    // since OnOK returns without EndDialog after a refusal.
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

BOOL BrowserDirectoryTreeView::CreateFolderDlg::OnOK()
{
    HTREEITEM node = tree.ContextNode();
    if (!tree.ItemOf(node))
        ShowInfoMessage(u"No TreeView_GetItem!");
    NString name;
    GetItemText(1038, name);
    const std::u16string folder = static_cast<const WCHAR*>(tree.PathOf(node));
    // As in RenameNode, the root must not gain a second slash.
    const std::u16string path = folder == u"/" ? u"/" + std::u16string(name) : folder + u"/" + std::u16string(name);
    // Existence is tested just for a plain name in a real folder, so a bad name that happens to
    // match something is reported as a failed creation, not as a duplicate.
    if (!folder.empty() && IsPlainFolderName(name) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
    {
        Refuse(u"MsgAlreadyExist");
        return TRUE;
    }
    // A name that leaves the folder, or a path the system would cut, makes no folder.
    if (folder.empty() || !IsPlainFolderName(name) || path.size() >= MAX_PATH ||
        !CreateDirectoryW(path.c_str(), nullptr))
    {
        // CreateDirectoryW is the last operand of the condition, so it is not tried when an
        // earlier test has already refused the name.
        Refuse(u"MsgCreateFailed");
        return TRUE;
    }
    EndDialog(1);
    TVITEMW children{};
    children.mask = TVIF_CHILDREN | TVIF_HANDLE;
    children.hItem = node;
    // A folder that was empty may be marked as childless, and the tree would not expand it. So the
    // mark is set first, then the old children are dropped, and the expansion lists them anew.
    children.cChildren = 1;
    tree.SetItem(&children);
    tree.CollapseReset(node);
    tree.Expand(node, TVE_EXPAND);
    return TRUE;
}

// Dragging and dropping ----------------------------------------------------------------------------

void BrowserDirectoryTreeView::OnBeginDragNotify(NMTREEVIEWW* info)
{
    HTREEITEM node = info->itemNew.hItem;
    const NString path = PathOf(node);
    // The root node, an item without a path and the file system's root cannot be dragged.
    if (node == rootNode || path.IsEmpty() || path.Compare(u"/") == 0)
        return;
    // The state is cleared and filled before the drag starts, because OnDragOver refuses
    // everything while Active is 0.
    DragState = decltype(DragState){};
    DragState.SourceWindow = hwnd;
    DragState.Active = 1;
    DragState.SourceItem = reinterpret_cast<ULONGLONG>(node);
    std::u16string paths = static_cast<const WCHAR*>(path);
    // The list holds one path closed by two nulls, the second from c_str(); the length passed
    // along counts neither.
    paths.push_back(0);
    StartFileDrag(hwnd, paths.c_str(), path.GetLength(), DROPEFFECT_COPY | DROPEFFECT_MOVE, nullptr);
}

void BrowserDirectoryTreeView::CancelHoverTimer()
{
    if (hoverTimer && hwnd)
        KillTimer(hwnd, kHoverTimer);
    hoverTimer = 0;
}

void BrowserDirectoryTreeView::OnHoverTimer()
{
    // A Windows timer repeats until it is killed, so stopping it first makes the hover expand its
    // node once.
    CancelHoverTimer();
    TVHITTESTINFO hit{};
    hit.pt = hoverClient;
    if (HTREEITEM node = HitTest(&hit))
        Expand(node, TVE_EXPAND);
}

DWORD BrowserDirectoryTreeView::OnDragOver(HWND, POINT screen, DWORD effect)
{
    if (!hwnd)
        return DROPEFFECT_NONE;
    if (hoverTimer && screen.x != hoverScreen.x && screen.y != hoverScreen.y)
        CancelHoverTimer();
    if (!DragState.Active)
        return DROPEFFECT_NONE;
    POINT client = screen;
    ScreenToClient(hwnd, &client);
    TVHITTESTINFO hit{};
    hit.pt = client;
    HTREEITEM node = HitTest(&hit);
    if (!node)
    {
        SelectDropTarget(nullptr);
        return DROPEFFECT_NONE;
    }
    // Drag-over calls keep coming, and setting the same timer again would restart its 1000 ms. A
    // running timer is therefore left alone, or it might never fire.
    if (!hoverTimer)
    {
        hoverTimer = SetTimer(hwnd, kHoverTimer, 1000, nullptr);
        hoverScreen = screen;
        hoverClient = client;
    }
    // Near the edges the tree scrolls; a scrolled tree starts its hover anew.
    HTREEITEM top = GetFirstVisible();
    if (HTREEITEM above = GetPrevVisible(node))
        EnsureVisible(above);
    if (HTREEITEM below = GetNextVisible(node))
        EnsureVisible(below);
    // After scrolling, hoverClient lies over another row, and the old timer would expand the wrong
    // node.
    if (GetFirstVisible() != top)
        CancelHoverTimer();
    // A folder from this tree may go neither to the parent it already has nor into itself.
    // Dragging /a/b refuses /a as the parent, and /a/b and /a/b/c because the walk upwards meets
    // the dragged node.
    if (DragState.SourceWindow == hwnd)
    {
        auto dragged = reinterpret_cast<HTREEITEM>(DragState.SourceItem);
        if (node == GetParentItem(dragged))
            return DROPEFFECT_NONE;
        for (HTREEITEM up = node; up; up = GetParentItem(up))
            if (up == dragged)
                return DROPEFFECT_NONE;
    }
    if (PathOf(node).IsEmpty())
        return DROPEFFECT_NONE;
    SelectDropTarget(node);
    return effect;
}

void BrowserDirectoryTreeView::OnDrop(POINT screen, DWORD, const std::vector<NString>& names)
{
    if (!hwnd || !DragState.Active)
        return;
    // Active is cleared before the choice of action, so OnDragOver and a second OnDrop are refused
    // meanwhile. SourceWindow and SourceItem stay, since DropWithAction still reads them.
    DragState.Active = 0;
    CancelHoverTimer();
    // 0 means that no action was chosen: the highlight goes and nothing is transferred.
    const int action = ChooseDropAction(hwnd, screen);
    if (action == 0)
    {
        SelectDropTarget(nullptr);
        return;
    }
    DropWithAction(screen, action, names);
}

void BrowserDirectoryTreeView::DropWithAction(POINT screen, int action, const std::vector<NString>& names)
{
    if (!hwnd)
        return;
    POINT client = screen;
    ScreenToClient(hwnd, &client);
    TVHITTESTINFO hit{};
    hit.pt = client;
    HTREEITEM target = HitTest(&hit);
    if (!target)
        return;
    SelectDropTarget(nullptr);
    const NString targetPath = PathOf(target);
    if (targetPath.IsEmpty())
    {
        ShowInfoMessage(u"Invalid Item for Drop!");
        return;
    }
    // 2 moves; any other action that gets here copies.
    const bool move = action == 2;
    bool folderDropped = false;
    // This is found out before the transfer, because a moved folder is no longer at its old path
    // afterwards.
    for (const NString& name : names)
        folderDropped = folderDropped || IsFolderOnDisk(name);
    // A drag from the browser's own list goes through calls that take just the target. From
    // elsewhere each name is handled singly, with separate calls for folders and files.
    if (frame && DragState.SourceWindow && DragState.SourceWindow == frame->ListWindow())
    {
        if (move)
            MoveFilesToFolder(targetPath);
        else
            CopyFilesToFolder(targetPath);
    }
    else
    {
        for (const NString& name : names)
        {
            if (IsFolderOnDisk(name))
                move ? MovePathToFolder(targetPath, name, hwnd) : CopyPathToFolder(targetPath, name, hwnd);
            else
                move ? MoveFileToFolder(targetPath, name) : CopyFileToFolder(targetPath, name);
        }
        if (move && DragState.SourceWindow == hwnd)
        {
            auto dragged = reinterpret_cast<HTREEITEM>(DragState.SourceItem);
            // The parent is looked up first, since the dragged handle is no longer valid once its
            // node is removed.
            HTREEITEM parent = GetParentItem(dragged);
            RemoveNode(dragged);
            if (parent)
            {
                // This is read after the removal but before CollapseReset: earlier it would count
                // the moved node, later it would find no children at all.
                const bool hasChild = GetChild(parent) != nullptr;
                TVITEMW children{};
                children.mask = TVIF_CHILDREN | TVIF_HANDLE;
                children.hItem = parent;
                children.cChildren = hasChild ? 1 : 0;
                SetItem(&children);
                CollapseReset(parent);
                if (hasChild)
                    Expand(parent, TVE_EXPAND);
            }
        }
    }
    if (folderDropped && ItemOf(target))
    {
        if (HTREEITEM selected = GetSelection())
            Expand(selected, TVE_EXPAND);
        // The target's children are dropped and listed again so that the new folder appears;
        // cChildren is set to 1 first in case the target had none.
        CollapseReset(target);
        TVITEMW children{};
        children.mask = TVIF_CHILDREN | TVIF_HANDLE;
        children.hItem = target;
        children.cChildren = 1;
        SetItem(&children);
        Expand(target, TVE_EXPAND);
    }
    // When the drop went into the folder on show, its contents have changed, so a refresh is
    // posted. The comparison ignores case.
    if (lstrcmpiW(targetPath, CurrentFolderPath) == 0 && MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
}
