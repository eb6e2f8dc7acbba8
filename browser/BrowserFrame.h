#pragma once
// The browser half of the main window: what is on screen while DisplayMode is 1. It owns the three
// panes (folder pane, content pane with the list, preview with its file-information panels), the
// five splitters between them with their four toggle buttons, its own copy of the file list and the
// two workers that fill the content list. Everything here runs on the UI thread; the workers reach
// windows only by posting, so stopping one (a join) never waits on the UI thread.
#include "browser/BrowserContentView.h"
#include "browser/BrowserFolderView.h"
#include "browser/BrowserHost.h"
#include "browser/BrowserListView.h"
#include "browser/BrowserPhotoView.h"
#include "browser/FileEntry.h"
#include "browser/FolderFilter.h"
#include "fileinfo/FileInfoOwner.h"
#include "platform/winapi.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"

#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

// A worker's body: it runs until it is done or its own stop is requested.
using BrowserWorkerBody = std::function<void(BrowserListView& list, std::stop_token stop)>;
// The bodies the frame starts; a null body puts back the program's own. Answers the old one.
BrowserWorkerBody SetThumbnailWorkerBodyForTesting(BrowserWorkerBody body);
BrowserWorkerBody SetLoaderWorkerBodyForTesting(BrowserWorkerBody body);

// The view styles of the content list.
enum : int
{
    kViewStyleReport = 1,
    kViewStyleAudioFolder = 3,
    kViewStyleModernMiniatures = 5,
    kViewStyleClassicMiniatures = 6
};

// The file-information orientation: none, panels below the preview, panels right of it.
enum : int
{
    kFileInfoNone = 0,
    kFileInfoBelow = 1,
    kFileInfoRight = 2
};

// The thickness of every splitter, and the length of its toggle button.
inline constexpr int kSplitterSize = 8;
inline constexpr int kToggleLength = 60;

class BrowserFrame;

// A toggle button on a splitter; its click goes to the frame.
class SplitterToggle : public NButtonToggle
{
public:
    LRESULT OnCommandReflect(WPARAM wParam, LPARAM lParam) override;
    BrowserFrame* frame = nullptr;
};

class BrowserFrame final : public FileInfoOwner
{
public:
    BrowserFrame();
    ~BrowserFrame();
    BrowserFrame(const BrowserFrame&) = delete;
    BrowserFrame& operator=(const BrowserFrame&) = delete;

    // The frame's windows exist.
    bool IsOpen() const { return open; }
    // The panes are hidden for the viewer, or a folder load runs.
    bool IsInactive() const { return inactive; }
    // Open with its panes shown: what most of the main window's browser branches ask.
    bool IsShowing() const { return open && !inactive; }

    // Builds the browser's windows and shows a folder: kind 1 the newest history entry, 2 the path,
    // any other the current directory; a folder that does not exist gives the current directory.
    // Nothing (true) when already open.
    bool OpenFolder(const WCHAR* path, int kind, HWND parent);
    // Rescans and refills the lists: kind as OpenFolder; fromTree is the tree that started the load
    // (it is then not asked to select the folder again), else null. False, with nothing changed,
    // while inactive or closed, and when the user cancels the save question of an edited picture.
    bool LoadFolder(const WCHAR* path, int kind, void* fromTree);
    // Leaves the browser and destroys its windows.
    bool Close();
    // Browser to viewer and back, destroying nothing.
    void HidePanes();
    void ShowPanes();
    // Places the panes and splitters in the main window's client area; false while closed or inactive.
    bool Layout() override;
    // A clicked control: true when it was one of the four toggle buttons.
    bool OnSplitterButton(HWND control);
    // The content list's notifications as the main window receives them; true (with the result)
    // when the notification was the list's.
    bool OnNotify(const NMHDR* header, LRESULT& result);
    // The main window is asked to close: true when a folder load runs, and the close is carried out
    // once the load has ended.
    bool DeferCloseDuringLoad();

    // Each stops its worker and returns once it has ended.
    bool StopLoaderThread();
    bool StopThumbnailThread();
    // Stops the worker when it runs and starts it again on the current FileList.
    bool RestartLoaderThread();
    bool RestartThumbnailThread();
    bool LoaderRunning() const { return loaderThread.joinable(); }
    bool ThumbnailRunning() const { return thumbnailThread.joinable(); }

    // The folder's "browser.style" into ViewStyle (and FolderPaneOnLeft).
    void ReadFolderViewStyle(const WCHAR* folder);
    // Refreshes both file-information panels.
    bool RefreshFileInfo();
    // What the information panels ask of their owner: the layout of the photo view (2 with the
    // panels in the column at the right, else 1), the shown file's record and its cached location.
    int PhotoViewLayout() const override;
    const FileEntry* CurrentFileEntry() const override;
    bool CachedLocationText(const FileEntry& entry, NString& location) const override;
    int AnimationFrameCount() const override;
    // Saves the selection as one PDF after the save dialog.
    // Writes the selected files (or the current one) as the pages of one PDF; whether it was written.
    bool SaveMultipleIntoSinglePDF(const WCHAR* target);
    void SaveSelectionAsPdf();

    // The content list's window and the folder tree's window, null while the browser is closed.
    HWND ListWindow() const { return contentView.list.GetHwnd(); }
    HWND FolderTreeWindow() { return folderView.TreeWindow(0); }
    HWND AlbumTreeWindow() { return folderView.TreeWindow(3); }
    // The address bar's combo box, null while the browser is closed.
    HWND AddressComboBox() { return folderView.commands.ComboWindow(); }
    // Selects the file in the content list.
    void SelectFile(const WCHAR* path);

    // The panes, public as the main window's parts and the tools reach into them.
    BrowserPhotoView photoView;
    BrowserContentView contentView;
    BrowserFolderView folderView;
    // The browser's own copy of FileList, renewed after every scan.
    std::vector<FileEntry> Files;

    HWND Parent = nullptr;
    HFONT PaneFont = nullptr;
    bool HasFolderStyle = false;
    int ViewStyle = kViewStyleClassicMiniatures;
    int PreviousViewStyle = kViewStyleClassicMiniatures;
    int FolderPaneOnLeft = 1;
    int PreviousFolderPaneOnLeft = 1;
    int FileInfoOrientation = kFileInfoNone;
    bool FileInfoRightReserved = false;
    bool FileInfoBottomReserved = false;
    int SavedFolderPaneWidth = 0;
    int SavedContentViewX = 0;

    // The splitters: left, right, tree, file-information, right file-information.
    enum Splitter : int
    {
        kSplitterLeft = 0,
        kSplitterRight = 1,
        kSplitterTree = 2,
        kSplitterFileInfo = 3,
        kSplitterFileInfoRight = 4,
        kSplitterCount = 5
    };
    // The toggles: left, right, file-information, right file-information.
    enum Toggle : int
    {
        kToggleLeft = 0,
        kToggleRight = 1,
        kToggleFileInfo = 2,
        kToggleFileInfoRight = 3,
        kToggleCount = 4
    };
    HWND SplitterWindow(int splitter) const { return splitters[splitter]; }
    HWND ToggleWindow(int toggle) { return toggles[toggle].GetHwnd(); }
    int ToggleCell(int toggle) const { return toggleCells[toggle]; }

    // One step of a splitter drag by d pixels (the tree splitter: to the screen y), as the
    // splitter's window procedure applies it on a mouse move.
    void DragSplitter(int splitter, int d, int screenY);
    // What the splitter windows' procedure does; public for the window procedure only.
    LRESULT SplitterProc(int splitter, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Gives back the file-information room of ImageAreaMargins.
    void ReleaseFileInfoRoom();
    // The splitter being dragged, -1 when none.
    int DraggedSplitter() const { return dragging; }

private:
    void CreateSplitters();
    void DestroySplitters();
    void StopWorker(std::jthread& thread, bool loader);
    void StartWorker(std::jthread& thread, bool loader);
    void CreateListWindow(int groupMode);
    void SetToggleCell(int toggle, int cell);
    void ShowPaneWindows(bool show);
    void FileInfoOrientationTo(int orientation);
    // The windows of the right, left and file-information panes fitted after a change of a pane.
    void AfterPaneToggle();
    void FinishDeferredClose();
    void ListAlbumFiles(const Album& album);
    void ApplyFilters();
    void FilterByMetadata();
    void ChooseFolder(const WCHAR* path, int kind, bool mustExist, WCHAR (&folder)[MAX_PATH]);
    void PlaceMainWindow();
    void HideViewerBars();
    void ShowViewerBars();
    void ShowMainWindow();

    bool open = false;
    bool inactive = false;
    bool loading = false;
    bool closePending = false;
    std::jthread loaderThread;
    std::jthread thumbnailThread;
    HWND splitters[kSplitterCount] = {};
    SplitterToggle toggles[kToggleCount];
    int toggleCells[kToggleCount] = {};
    NImage toggleImage;
    // The client size of the previous layout, from the first layout on.
    int previousWidth = -1;
    int previousHeight = -1;
    // The splitter drag in progress.
    int dragging = -1;
    POINT dragFrom{};
};

// The per-folder view style: folder + "/" + "browser.style", 4 bytes little-endian.
NString FolderViewStylePath(const WCHAR* folder);
// Writes the style for the folder (a hidden file) and marks the frame's folder as having one.
void SaveFolderViewStyle(BrowserFrame& frame, int style, const WCHAR* folder);
// Deletes the folder's style file; with report set a box says what was done.
void DeleteFolderViewStyle(const WCHAR* folder, bool report);
// The stars of the selected files (0 to 5), in the cache, the list and the files.
void SetRatingOfSelection(BrowserFrame& frame, int rating);
// Drops the cache records of the selected items and reloads the folder.
void RefreshSelectedItems(BrowserFrame& frame);
