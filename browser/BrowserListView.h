#pragma once
// The browser's content list: the current folder's sub-folders and files (SubfolderList, then
// FileList) in one of the view styles, its selection and focus, the item texts and icons of the
// report styles, and the selection change that shows a file. Item i is sub-folder i while
// i < SubfolderCount, else file i - SubfolderCount. The report styles are an owner-data list
// control that asks for every text; the grouped styles show the report list until the group
// display exists.
#include "base/AppSettings.h"
#include "base/NString.h"
#include "browser/CBrowserCache.h"
#include "image/NImage.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/ole/DropFiles.h"
#include "platform/winapi.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The audio-folder style's shown columns: play count, title, author, album, note, year, genre, codec,
// duration, samples per second, bits per sample, channels, bitrate (the settings
// "BrowserAudioFolderShowColumn1" to "13").
inline int (&AudioColumnShown)[kSettingsAudioColumns] = AppSettings.BrowserAudioFolderShowColumn;
// The audio column the files were last sorted by (-1 none) and whether that sort went down.
extern int AudioSortColumn;
extern BYTE AudioSortDescending;

// The type icons, in the order of the icon files of "Icons" in the program's folder.
enum BrowserTypeIcon : int
{
    kTypeIconVideo,
    kTypeIconSound,
    kTypeIconImage,
    kTypeIconTvqdoc,
    kTypeIconAvi,
    kTypeIconAvif,
    kTypeIconBmp,
    kTypeIconCur,
    kTypeIconDds,
    kTypeIconFax,
    kTypeIconFlac,
    kTypeIconGif,
    kTypeIconHeic,
    kTypeIconIco,
    kTypeIconJp2,
    kTypeIconJpg,
    kTypeIconJxl,
    kTypeIconJxr,
    kTypeIconMkv,
    kTypeIconMov,
    kTypeIconMp3,
    kTypeIconMp4,
    kTypeIconMpg,
    kTypeIconPcd,
    kTypeIconPdf,
    kTypeIconPng,
    kTypeIconPsd,
    kTypeIconPnm,
    kTypeIconRaw,
    kTypeIconSvg,
    kTypeIconTif,
    kTypeIconTga,
    kTypeIconWav,
    kTypeIconWebp,
    kTypeIconWma,
    kTypeIconWmv,
    kTypeIconFileCount
};
// The icon file's name without ".ico".
const char16_t* TypeIconFileName(BrowserTypeIcon icon);
// The type icon of a path by the text after its last dot (case ignored); kTypeIconImage without one.
BrowserTypeIcon TypeIconOfPath(const WCHAR* path);
// The size column's text: the size in KB, at least 1, with three decimals from 1000 KB on.
std::u16string FormatListFileSize(ULONGLONG bytes);
// The audio-column text that stands in while a file's tags are not read yet.
inline constexpr const char16_t* kAudioInfoStandIn =
    u"--------------|--------------|-----|-----|-----|-----|-----|-----|-----|-----|-----|-----";

class NImageFile;
class CBrowserCache;
class BrowserFrame;

// The command the list passes on to the main window for a command that reaches it (0 for none).
UINT ForwardedListCommand(UINT command, int selectedCount);
// The audio column whose shown flag a command of the column menu toggles, -1 for other commands.
int AudioColumnOfCommand(UINT command);
// A metadata row of the clipboard text: the name, tabs that put the value at column 40 (tab stops
// of 8), the value, CR LF.
std::u16string FormatMetadataRow(const std::u16string& name, const std::u16string& value);
// The paths (or their file names), each followed by CR LF.
std::u16string NamesAsText(const std::vector<NString>& paths, bool withPaths);
// Turns a writable picture file on disk by 90 degrees, keeping its times: JPEG losslessly, PDF page
// by page, other single pictures decoded and written anew; false, the file unchanged, for folders,
// sounds, videos, lists, read-only files, pictures of several pages or frames, and failures.
bool RotateFileOnDisk(const WCHAR* path, bool right);
// A name typed for an item that stays in its folder: not empty, ".", ".." or holding a separator.
bool IsPlainNewName(const WCHAR* name);
struct ThumbnailColours;

// A critical section held for a scope.
class SectionLock
{
public:
    explicit SectionLock(CRITICAL_SECTION& section) : held(section) { EnterCriticalSection(&held); }
    ~SectionLock() { LeaveCriticalSection(&held); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    CRITICAL_SECTION& held;
};

// What the thumbnail worker asks of the windows that show the thumbnails, posted so that the worker
// never waits on the UI thread: start the load animation's timer (wParam 1) or stop it (0); start the
// repaint timer that shows finished thumbnails (at most twice a second); redraw item wParam when it
// is visible (the report styles).
inline constexpr UINT kListMessageLoadAnimation = WM_APP + 0x301;
inline constexpr UINT kListMessageRepaintSoon = WM_APP + 0x302;
inline constexpr UINT kListMessageRedrawItem = WM_APP + 0x303;
// The timers the list's window runs for them.
inline constexpr UINT_PTR kLoadAnimationTimer = 4;
inline constexpr UINT_PTR kThumbnailRepaintTimer = 0x7107;

class BrowserListView
{
public:
    // The grouped view of the two miniature styles (browser/GroupDisplay.h).
    class GroupDisplay;

    BrowserListView();
    virtual ~BrowserListView();
    BrowserListView(const BrowserListView&) = delete;
    BrowserListView& operator=(const BrowserListView&) = delete;

    // Life cycle, called by the browser frame. Create destroys a list that exists first; the list
    // window is made hidden, for the frame's layout to place and show.
    virtual bool Create(HWND parent, int style, int groupMode);
    // A new item count from the current folder's arrays, with the small image list and the column
    // widths.
    virtual bool PrepareItems();
    virtual void UpdateColumnWidths();
    virtual bool Destroy();
    // Forgets the window and the flags without releasing anything.
    virtual void ResetState();
    // The window that shows the items, null while there is none.
    virtual HWND GetHwnd() const { return groupWindow ? groupWindow : window; }
    // The grouped view while the style shows one, else null.
    GroupDisplay* GetGroupDisplay() const { return groupDisplay.get(); }

    // Selection and navigation; paths are full paths.
    virtual void SelectFile(const WCHAR* path);
    virtual void FocusFile(const WCHAR* path);
    virtual int GetSelectedCount();
    virtual void GetSelectedPaths(std::vector<NString>& paths);
    virtual void SelectAll();
    virtual bool DeleteItem(int item);
    virtual void RenameItem(int item, const WCHAR* newPath);
    // The file after or before the focused and selected one; file 0 when none is.
    virtual bool GetNextFilePath(NString& path);
    virtual bool GetPreviousFilePath(NString& path);
    virtual bool SelectNextFile();
    virtual bool SelectPreviousFile();
    virtual bool SelectFirstFile();
    virtual bool SelectLastFile();
    // The tool bar's button states for the selection.
    virtual void UpdateToolStates();
    // The selected files on the clipboard with the move or the copy effect, and the clipboard's
    // files pasted into the current folder; false when nothing was done (their least forms until
    // the list's file operations are built).
    virtual bool CopyFilesToClipboard(bool move);
    virtual bool PasteFiles();
    // Rotates the selected writable single-picture files on disk by 90 degrees, keeping their times.
    virtual void RotateSelectedFiles(bool right);
    // The selected items' names (or full paths), one a line, on the clipboard as text.
    virtual void CopyNamesToClipboard(bool withPaths);
    // The selected files' EXIF and IPTC rows on the clipboard as text; the text alone.
    virtual void CopyMetadataToClipboard();
    static std::u16string MetadataText(const std::vector<NString>& paths);
    // Renaming in place: the start lets the keys reach the edit field; the end renames the item
    // (1) or shows why it could not (0).
    virtual LRESULT OnBeginLabelEdit(NMHDR* header);
    virtual LRESULT OnEndLabelEdit(NMHDR* header);
    // The drag of the selection, and the list's answers to a drag over it and a drop on it (screen
    // points): only a sub-folder takes a drop.
    virtual void BeginDrag(NMHDR* header);
    virtual DWORD OnDragOver(POINT screen, DWORD effect);
    virtual void OnDrop(POINT screen, DWORD effect, HDROP drop);

    // The notifications the main window forwards when they come from GetHwnd's window.
    virtual LRESULT OnGetDispInfo(NMHDR* header);
    virtual LRESULT OnItemChanged(NMHDR* header);
    virtual LRESULT OnCustomDraw(NMHDR* header);
    // The header's right click in the audio-folder style: the menu of the shown columns.
    virtual LRESULT ShowAudioColumnMenu();
    // Sorts the files by an audio column's text, down on the first click of a column, then each
    // click the other way.
    virtual void SortByAudioColumn(int column);
    // The main window's routing of a notification of its children: true when it came from the list
    // (or its header) and was handled, with the notification's result.
    virtual bool OnNotify(NMHDR* header, LRESULT& result);
    // The list object of a content-list window, null for any other window.
    static BrowserListView* FromWindow(HWND window);
    // The same routing for a window that holds no list object: the list is found from the
    // notification's source (the list control, or its header).
    static bool RouteNotify(NMHDR* header, LRESULT& result);

    // Reads the file's metadata and thumbnail into the thumbnail cache, or only queues the item.
    // False when the item is not a file.
    virtual bool EnsureThumbnail(int item, bool queueOnly);
    // Makes or checks the preview of sub-folder index; false outside SubfolderList.
    virtual bool MakeFolderPreview(int index);
    // Whether a cached thumbnail may stand for file index (resized in place when that suffices).
    bool AcceptCachedThumbnail(NImage& image, int fileIndex);
    // Puts item at the front of the thumbnail queue, once.
    void RequestThumbnail(int item);
    // The cache the producers use: the one given, else the main window's (null when none).
    void SetThumbnailCache(CBrowserCache* cache) { thumbnailCache = cache; }
    CBrowserCache* ThumbnailCache() const;
    // Prepares production without a window (the tools): the style's fitting rule and the skin's colours.
    void PrepareProduction(int style);
    int ViewStyle() const { return viewStyle; }
    // The grouped style whose thumbnails cover their cells.
    bool ModernThumbnails() const { return viewStyle == 5; }
    // The window whose timer repaints the finished thumbnails of the grouped styles.
    virtual HWND GroupDisplayWindow() const { return groupWindow ? groupWindow : window; }
    // Whether item n is shown in the report list now.
    virtual bool IsItemVisible(int item) const;
    // The producers' counts since the list was made: records made anew and cached records that stood.
    std::atomic<int> ThumbnailsMade{0};
    std::atomic<int> ThumbnailsRead{0};

    // The type icons from the program's folder, and the one of a path (null when its file is missing).
    void LoadTypeIcons();
    HICON GetTypeIcon(const WCHAR* path) const;
    HICON GetFolderIcon() const { return folderIcon; }
    // The folder the type icons are read from: "Icons" in the program's folder.
    static NString TypeIconFolder();
    // The skin's load animation with all its frames (null when the skin has none) and the frame shown.
    NImageFile* LoadAnimation() const { return loadAnimation.get(); }
    int LoadAnimationFrame() const { return loadAnimationFrame; }

    int FocusedItem = -1;
    // The FileList index the grouped view last announced with WM_APP_SHOWFILE, -1 for none.
    int GroupCurrentIndex = -1;
    // How many producers run: the thumbnail worker, the folder loader and the UI thread may each run one.
    std::atomic<int> ProducerBusy{0};
    BYTE SizeDragging = 0;
    BYTE InDrag = 0;
    // Set by the UI thread when the wheel turns while the folder loader runs, cleared by the loader.
    std::atomic<BYTE> WheelPause{0};
    // Guarded by QueueLock.
    BYTE RepaintPending = 0;
    // ListLock (the process's thumbnail lock, browser/CBrowserCache.h) guards the cache and the
    // items' cached values, QueueLock the queue; a thread that needs both takes ListLock first.
    CRITICAL_SECTION& ListLock = ThumbnailLock().Section();
    CRITICAL_SECTION QueueLock;
    std::vector<int> ThumbnailQueue;

    // The list's window procedure, which runs the list control's own behind it.
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The browser frame that holds the list: its state decides where the wheel and the mouse's
    // other buttons go.
    void SetFrame(BrowserFrame* owner) { frame = owner; }
    // The context menu of the list (enabled: an item is under the cursor or selected); 1.
    virtual LRESULT ShowContextMenu(bool enabled, int selectedCount);
    // The menu resource with its pop-up prepared: texts, greyed entries, owner drawing. The caller
    // destroys the resource.
    HMENU LoadContextMenu(HMENU& popup, bool enabled);
    // Opens the focused and selected item: a sub-folder (not while a thumbnail is being made) or a
    // file in the viewer.
    void OpenFocusedItem();

protected:
    // The style the list control shows; the grouped styles have no list control.
    int ListStyle() const { return viewStyle; }
    bool IsGrouped() const { return viewStyle == 5 || viewStyle == 6; }
    bool IsReport() const { return ListStyle() == 1 || ListStyle() == 3; }
    int ItemCount() const;
    // Item n's path, null outside the items.
    const WCHAR* ItemPath(int item) const;
    void ReadColours();
    void LoadSkinPictures();
    void CreateListFont();
    void OpenLoadAnimation();
    void InsertColumns();
    // The info text of an audio file with its play count (the stand-in while its tags are not read).
    virtual std::u16string AudioInfo(int item, int& playCount);
    // The text of an item's column, as asked for the display and the audio sort.
    std::u16string ColumnText(int item, int column);
    // The index of the focused and selected file, or 0.
    int CurrentListFile() const;
    void ReleaseResources();
    ThumbnailColours ProductionColours() const;
    // The report list's input; false where the control's own behaviour follows.
    bool OnListInput(HWND list, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool OnListKey(WPARAM key, LRESULT& result);
    bool OnModifiedClick(LPARAM lParam, WPARAM keys);
    bool OnListWheel(WPARAM wParam, LPARAM lParam);
    void TypeAhead(WPARAM ch);
    void ShiftStep(bool down);
    void ForwardListCommand(UINT command);
    // The sub-folder item under a screen point, -1 for none.
    int FolderItemAt(POINT screen) const;
    // The frame is open and no folder load runs.
    bool FrameActive() const;
    // The messages the thumbnail worker posts, as the list's window handles them.
    bool OnWorkerMessage(UINT message, WPARAM wParam);
    bool OnWorkerTimer(UINT_PTR timer);

    CBrowserCache* thumbnailCache = nullptr;
    BrowserFrame* frame = nullptr;

    HWND window = nullptr;
    HWND parent = nullptr;
    int viewStyle = 0;
    int groupMode = 0;
    WNDPROC previousProc = nullptr;
    // The list control class's own procedure, behind every subclassed list.
    static WNDPROC listClassProc;

    HFONT listFont = nullptr;
    HFONT boldFont = nullptr;
    HIMAGELIST smallImages = nullptr;
    NImage folderPicture, ratingPicture, videoOverlayPicture, checkboxPicture;
    // The cell-sized picture a cell without its thumbnail shows, the load animation drawn into it.
    NImage loadingPicture;
    std::unique_ptr<GroupDisplay> groupDisplay;
    HWND groupWindow = nullptr;
    std::unique_ptr<NImageFile> loadAnimation;
    int loadAnimationFrame = 0;

    // The folder icon, the type icons and the program's icon.
    HICON folderIcon = nullptr;
    std::array<HICON, kTypeIconFileCount> typeIcons{};
    HICON programIcon = nullptr;

    enum Colour : int
    {
        kBasicText,
        kBasicBack,
        kBasicBack2,
        kMp3Text,
        kMp3Back,
        kMp3Back2,
        kCodecText,
        kCodecBack,
        kCodecBack2,
        kListBack,
        kListBackFocusedStart,
        kListBackFocusedEnd,
        kListBackFocusedBorder,
        kFooterBackStart,
        kFooterBackEnd,
        kListText,
        kListTextSmall,
        kListTextShadow,
        kSubFolderBack,
        kGroupThumbShadow,
        kColourCount
    };
    std::array<COLORREF, kColourCount> colours{};
};
