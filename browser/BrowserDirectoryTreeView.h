#pragma once
// The folder tree of the browser's folder pane: the shell namespace from the Desktop down, filled
// a level at a time when a node opens and emptied when it closes. A check glyph at the right edge
// of each row adds folders with their sub-trees to the listed files. A path worker walks the tree
// down to a folder loaded elsewhere; it reaches the tree only by messages posted to the tree's
// window, each carrying its walk's number, so a walk that was replaced never touches the tree.
#include "base/NString.h"
#include "platform/shell/ShlObj.h"
#include "ui/NDialog.h"
#include "ui/NButton.h"
#include "ui/NTreeView.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// The data of every node of the folder tree.
struct FolderTreeItem
{
    IShellFolder* ParentFolder = nullptr;  // counted; null for the root
    LPITEMIDLIST AbsoluteIdList = nullptr; // from the desktop, owned
    LPITEMIDLIST RelativeIdList = nullptr; // from ParentFolder, owned
    DWORD Checked = 0;
};

class BrowserFrame;

class BrowserDirectoryTreeView : public NTreeView
{
public:
    // The tree's new-folder dialog: a folder inside the context node.
    class CreateFolderDlg : public NDialog
    {
    public:
        static constexpr int kResource = 347;
        CreateFolderDlg(HWND parent, BrowserDirectoryTreeView& tree);
        BOOL OnInitDialog() override;
        BOOL OnOK() override;
        void ApplyLanguageTexts() override;

    private:
        void Refuse(const WCHAR* key);
        BrowserDirectoryTreeView& tree;
        NButton okButton, cancelButton;
    };

    BrowserDirectoryTreeView();
    ~BrowserDirectoryTreeView() override;

    // The frame whose folders the tree browses (its loads, its list), null for a tree on its own.
    void SetFrame(BrowserFrame* owner) { frame = owner; }

    void OnInitialUpdate() override;
    void OnDestroy(WPARAM wParam, LPARAM lParam) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSelChanged(NMHDR* header) override;

    // Selects the folder in the tree, walking down to it when needed; true.
    bool SelectPath(const WCHAR* path);
    // Re-expands the selected node; with rebuild set its children are enumerated again.
    void ExpandSelectedNode(bool rebuild);
    // Clears every check and empties CheckedFolders.
    void ResetChecks();
    // The folder pane's rescan: the root's children dropped and filled again, the current folder selected.
    void Rescan();

    // The pop-up menu at the cursor (screen coordinates), and its commands (answer 0).
    void ShowContextMenu(POINT screen);
    // Greys the pop-up's items that cannot act on the node.
    void GreyContextMenu(HMENU popup, HTREEITEM node);
    LRESULT OnContextCommand(UINT id);
    // A drag over the tree and its drop; screen coordinates.
    DWORD OnDragOver(HWND window, POINT screen, DWORD effect);
    void OnDrop(POINT screen, DWORD effect, const std::vector<NString>& names);
    // The drop once its action is chosen: 1 copy, 2 move.
    void DropWithAction(POINT screen, int action, const std::vector<NString>& names);
    bool HoverTimerArmed() const { return hoverTimer != 0; }

    // The node's record, null for none; the node's file-system path ("" without one).
    FolderTreeItem* ItemOf(HTREEITEM node);
    NString PathOf(HTREEITEM node);
    // The text the row shows: the folder's name, or the shell's name of a virtual folder or a volume root.
    NString DisplayTextOf(HTREEITEM node);
    // The root's child (or This PC's) for a special folder, null when none.
    HTREEITEM FindRootChildByCsidl(int csidl);
    HTREEITEM RootNode() const { return rootNode; }
    HTREEITEM ContextNode() const { return contextNode; }
    void SetContextNode(HTREEITEM node) { contextNode = node; }
    bool WalkRunning() const { return pathWorker.joinable(); }
    // The number of the current walk: each walk that starts takes the next.
    std::uint64_t WalkNumber() const { return walkNumber; }
    // A check click at the node's row (what a click in the check area does).
    void CheckClick(HTREEITEM node);
    // The cell of the check glyph the row shows: 0 empty, 1 checked, 2 the sub-tree may be checked.
    int CheckGlyphCell(HTREEITEM node);
    // Renames the node's folder to the new name; false (and the message) on a refusal or failure.
    bool RenameNode(HTREEITEM node, const WCHAR* newName);
    // The hover expansion's timer fired.
    void OnHoverTimer();
    // Collapses the node with its children dropped; they are enumerated again when it opens.
    void CollapseReset(HTREEITEM node);

    bool PathWorkerBusy = false;
    bool SelectionFromTree = false;
    NString SelectedPath;
    std::vector<NString> CheckedFolders;

    static constexpr UINT kHoverTimer = 6;
    // Posted to the tree by its path worker: wParam the walk's number, lParam the step.
    static constexpr UINT kWalkStepMessage = WM_APP + 0x300;
    static constexpr UINT kWalkEndMessage = WM_APP + 0x301;

private:
    // One step of a walk: a child whose display text is the name, or with a path the child of that path.
    struct WalkStep
    {
        NString name;
        NString path;
    };

    HTREEITEM InsertNode(HTREEITEM parent, FolderTreeItem* item, int children);
    void FillNode(HTREEITEM node);
    void FillChildren(HTREEITEM node, IShellFolder* folder, LPCITEMIDLIST absolute);
    void SortNodeChildren(HTREEITEM node);
    // Frees the records of the node's sub-tree (with the node's own when asked), leaving the nodes.
    void ReleaseRecords(HTREEITEM node, bool withNode);
    void RemoveNode(HTREEITEM node);
    LRESULT OnItemExpandingNotify(NMTREEVIEWW* info);
    LRESULT OnGetDispInfoNotify(NMTVDISPINFOW* info);
    LRESULT OnDeleteItemNotify(NMTREEVIEWW* info);
    LRESULT OnCustomDraw(NMTVCUSTOMDRAW* draw);
    LRESULT OnBeginLabelEditNotify(NMTVDISPINFOW* info);
    LRESULT OnEndLabelEditNotify(NMTVDISPINFOW* info);
    void OnBeginDragNotify(NMTREEVIEWW* info);
    void CheckSubfolders(HTREEITEM node);
    void ClearChecks(HTREEITEM node);
    void MakeFonts();
    void FreeFonts();
    void SetRedraw(bool on);
    void SelectQuietly(HTREEITEM node);
    void FinishSelect();
    HTREEITEM ChildForStep(HTREEITEM parent, const WalkStep& step);
    void StartPathWorker(HTREEITEM start, std::vector<WalkStep> steps);
    void StopPathWorker();
    void PathWorkerThread(std::stop_token stop, std::uint64_t walk, size_t steps, HWND window);
    void OnWalkStep(std::uint64_t walk, size_t step);
    void OnWalkEnd(std::uint64_t walk, bool matched);
    void DeleteFolder(HTREEITEM node, const NString& path);
    void CancelHoverTimer();

    BrowserFrame* frame = nullptr;
    // The path worker: its thread, the walk it runs, and the answer to each posted step.
    std::jthread pathWorker;
    std::uint64_t walkNumber = 0;
    std::mutex walkLock;
    std::condition_variable_any walkAnswered;
    size_t answeredSteps = 0;
    bool stepMatched = false;
    // Read and written on the UI thread only.
    HTREEITEM walkNode = nullptr;
    std::vector<WalkStep> walkSteps;

    bool collapsing = false;
    UINT_PTR hoverTimer = 0;
    POINT hoverScreen{};
    POINT hoverClient{};
    HIMAGELIST systemImages = nullptr;
    HFONT normalFont = nullptr;
    HFONT currentFont = nullptr;
    HFONT checkedFont = nullptr;
    HTREEITEM contextNode = nullptr;
    HTREEITEM editedNode = nullptr;
    HTREEITEM menuDropHighlight = nullptr;
    HTREEITEM rootNode = nullptr;
    COLORREF currentTextColour = 0;
    COLORREF currentBackColour = 0;
};

// The component rule of "inside": the path is the folder or lies below it.
bool PathIsInsideFolder(const WCHAR* path, const WCHAR* folder);
// A name a folder may take in its parent: not empty, not "." or "..", no separator.
bool IsPlainFolderName(const WCHAR* name);

// Where the tree reads the kind of a path's volume (tests give a fake); null restores the system's.
// Returns the source used before.
UINT (*SetTreeDriveTypeSourceForTesting(UINT (*source)(LPCWSTR)))(LPCWSTR);
