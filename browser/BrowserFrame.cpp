// The browser frame: opening, reloading, hiding, showing and closing the browser, its workers, the
// per-folder view style and the selection's commands.
#include "browser/BrowserFrame.h"
#include "browser/GroupDisplay.h"

#include "app/AppCommands.h"
#include "app/AppLog.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/NFile.h"
#include "browser/BrowserWorkers.h"
#include "browser/CBrowserCache.h"
#include "browser/FolderHistory.h"
#include "fileinfo/MediaDates.h"
#include "fileinfo/MetadataSearch.h"
#include "fileops/MediaOpening.h"
#include "fileops/PdfOfFiles.h"
#include "imagefile/NImageFile.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/WinNls.h"
#include "ui/DpiHelpers.h"
#include "ui/NMessageBox.h"
#include "ui/NScrollbar.h"
#include "ui/NWinApp.h"
#include "viewer/AnimationBar.h"
#include "viewer/FileEntryArrays.h"
#include "viewer/ViewerFolderList.h"

#include <algorithm>
#include <utility>

namespace
{
// Not owned here: SetBrowserHost hands the previous pointer back and deletes nothing. It is null
// until a host is set, so the code below tests it before each use.
BrowserHost* registeredHost = nullptr;

// Kept as a function-local static, so it is built at first use. The reference lets a test replace
// the body; StartWorker copies it, so a replacement shows at the next start and not in a running
// worker.
BrowserWorkerBody& ThumbnailBody()
{
    static BrowserWorkerBody body = ThumbnailQueueThread;
    return body;
}

BrowserWorkerBody& LoaderBody()
{
    static BrowserWorkerBody body = FolderLoaderThread;
    return body;
}

// The key is also the text when there is no application object, so a caller that passes a
// non-empty key gets something to show.
NString LanguageText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString(key);
    // A text missing from the language file shows its key.
    return text.IsEmpty() ? NString(key) : text;
}

bool IsFolder(const WCHAR* path)
{
    // A null or empty path is turned away before the system call and counts as no folder, like a
    // path that cannot be queried.
    const DWORD attributes = path && *path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasValidPicture()
{
    return CurrentImage && CurrentImage->image.width > 0 && CurrentImage->image.height > 0;
}

// Decides whether the thumbnail worker runs. Styles 5 and 6 pass here and in StyleIsGrouped, so
// they get both workers; style 3 gets thumbnails alone and style 1 gets neither.
bool StyleHasThumbnails(int style)
{
    return style == 3 || style == 5 || style == 6;
}
bool StyleIsGrouped(int style)
{
    return style == 5 || style == 6;
}

// Copies text into a path buffer; false (buffer untouched) when it does not fit.
bool CopyPath(WCHAR (&buffer)[MAX_PATH], const WCHAR* text)
{
    // The comparison leaves room for the ending null: the longest text taken has MAX_PATH - 1
    // units.
    if (!text || !*text || u16len(text) >= MAX_PATH)
        return false;
    u16ncpy(buffer, MAX_PATH, text);
    return true;
}

// The waiting messages of the thread, at most limit of them, each taken off the queue once. A
// close of the main window waits for the load's end; a quit request is put back and ends the pumping.
void PumpWaitingMessages(HWND mainWindow, int limit, bool& closePending, bool& quitSeen)
{
    // The limit keeps the loop finite when handlers post new messages while older ones are
    // dispatched. quitSeen is tested too, so a later call with the same flag takes nothing more
    // off the queue.
    for (int i = 0; i < limit && !quitSeen; ++i)
    {
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            return;
        if (message.message == WM_QUIT)
        {
            // Posted again with its exit code, because PM_REMOVE has taken it off the queue and
            // the thread's own message loop still has to see it.
            PostQuitMessage(static_cast<int>(message.wParam));
            quitSeen = true;
            return;
        }
        // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked
        // off before the comparison: 0xF062 becomes 0xF060, which is SC_CLOSE.
        if (mainWindow && message.hwnd == mainWindow &&
            (message.message == WM_CLOSE ||
             (message.message == WM_SYSCOMMAND && (message.wParam & 0xFFF0) == SC_CLOSE)))
        {
            // The message is dropped, not dispatched: a close handled here could free the file
            // list the caller is still filtering. FinishDeferredClose posts a new WM_CLOSE once
            // the load is done.
            closePending = true;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
} // namespace

BrowserHost* SetBrowserHost(BrowserHost* host)
{
    // The previous host is returned so that the caller can put it back later.
    return std::exchange(registeredHost, host);
}
BrowserHost* GetBrowserHost()
{
    return registeredHost;
}

BrowserWorkerBody SetThumbnailWorkerBodyForTesting(BrowserWorkerBody body)
{
    // The old body is moved out before the slot is refilled, so a test can restore it afterwards.
    // An empty body brings the real ThumbnailQueueThread back, so the slot is not left without
    // something to run.
    BrowserWorkerBody old = std::move(ThumbnailBody());
    ThumbnailBody() = body ? std::move(body) : BrowserWorkerBody(ThumbnailQueueThread);
    return old;
}

BrowserWorkerBody SetLoaderWorkerBodyForTesting(BrowserWorkerBody body)
{
    BrowserWorkerBody old = std::move(LoaderBody());
    LoaderBody() = body ? std::move(body) : BrowserWorkerBody(FolderLoaderThread);
    return old;
}

BrowserFrame::BrowserFrame()
{
    contentView.list.SetFrame(this);
}

BrowserFrame::~BrowserFrame()
{
    // Both workers hold a pointer to contentView.list, so they must have ended before the lists
    // and the members are torn down.
    StopThumbnailThread();
    StopLoaderThread();
    DestroySplitters();
    Files.clear();
    if (PaneFont)
        DeleteObject(PaneFont);
    PaneFont = nullptr;
}

// Workers ----------------------------------------------------------------------------------------

void BrowserFrame::StopWorker(std::jthread& thread, bool loader)
{
    // A thread that was not started, or was already joined, is left alone, which makes repeated
    // stops harmless; the shared flag is not touched either.
    if (!thread.joinable())
        return;
    (loader ? LoaderStopRequested : ThumbnailStopRequested) = true;
    // The worker is signalled in two ways, by the shared flag and by the stop token its body
    // receives. Both come before the join, which would otherwise last until the worker had
    // finished its whole job.
    thread.request_stop();
    // A worker only ever posts to windows, so the join never waits on this thread; it is joined
    // however long it takes, as a worker left running would read lists that are freed next.
    thread.join();
}

void BrowserFrame::StartWorker(std::jthread& thread, bool loader)
{
    // Starting includes stopping, so a restart needs no separate stop. The old worker must be
    // joined before the flag is cleared, or clearing it would take back the stop request while
    // that worker still ran.
    StopWorker(thread, loader);
    // The old worker has ended: the shared flag is this worker's alone from here on.
    (loader ? LoaderStopRequested : ThumbnailStopRequested) = false;
    BrowserWorkerBody body = loader ? LoaderBody() : ThumbnailBody();
    BrowserListView* list = &contentView.list;
    // The loader walks the whole folder behind the user's requests: it yields to everything else.
    const int priority = loader ? THREAD_PRIORITY_BELOW_NORMAL : THREAD_PRIORITY_NORMAL;
    // The jthread passes its own stop token as the lambda's argument. The body is moved into the
    // lambda, while the list is a plain pointer that stays good because the destructor joins the
    // thread first. The priority is set from inside, as it applies to the calling thread.
    thread = std::jthread(
        [body = std::move(body), list, priority](std::stop_token stop)
        {
            SetThreadPriority(GetCurrentThread(), priority);
            body(*list, stop);
        });
}

bool BrowserFrame::StopLoaderThread()
{
    StopWorker(loaderThread, true);
    return true;
}

bool BrowserFrame::StopThumbnailThread()
{
    StopWorker(thumbnailThread, false);
    return true;
}

bool BrowserFrame::RestartLoaderThread()
{
    StartWorker(loaderThread, true);
    return true;
}

bool BrowserFrame::RestartThumbnailThread()
{
    StartWorker(thumbnailThread, false);
    return true;
}

// The view style file ----------------------------------------------------------------------------

NString FolderViewStylePath(const WCHAR* folder)
{
    // The separator is added when it is missing: "/pics" and "/pics/" both give
    // "/pics/browser.style". A null or empty folder gives the bare file name, which is relative to
    // the current directory.
    NString path(folder ? folder : u"");
    const int length = path.GetLength();
    if (length > 0 && static_cast<const WCHAR*>(path)[length - 1] != u'/')
        path += u"/";
    path += u"browser.style";
    return path;
}

void BrowserFrame::ReadFolderViewStyle(const WCHAR* folder)
{
    // Sets ViewStyle, HasFolderStyle and FolderPaneOnLeft together. It has to run before the list
    // window is created, as CreateListWindow passes ViewStyle on.
    const NString path = FolderViewStylePath(folder);
    NFile file;
    // The attributes are looked at first, so a directory that happens to have this name is treated
    // as no style file.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        file.Open(path, NFile::kRead | NFile::kShareRead))
    {
        BYTE bytes[4] = {};
        const DWORD read = file.Read(bytes, 4);
        file.Close();
        // Four bytes, lowest first, whatever the byte order of the machine: 05 00 00 00 gives 5.
        const int32_t value = static_cast<int32_t>(
            static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
        // A file shorter than four bytes or one with another value counts as style 6, and
        // HasFolderStyle still becomes true because the file exists and opened.
        ViewStyle = read == 4 && (value == 1 || value == 3 || value == 5 || value == 6) ? value : 6;
        HasFolderStyle = true;
    }
    else
    {
        ViewStyle = AppSettings.BrowserStyle;
        HasFolderStyle = false;
    }
    // The side of the folder pane comes from the settings in both cases; the style file holds the
    // view style alone.
    FolderPaneOnLeft = AppSettings.BrowserFolderViewOnTheLeft;
    // Comes last because it overrides both the file's style and the setting while tab 3 is active.
    // HasFolderStyle keeps telling whether a style file was read.
    if (AppSettings.BrowserActiveTab == 3)
        ViewStyle = kViewStyleAudioFolder;
}

void SaveFolderViewStyle(BrowserFrame& frame, int style, const WCHAR* folder)
{
    const NString path = FolderViewStylePath(folder);
    // Written lowest byte first, the order ReadFolderViewStyle expects, so style 6 is stored as 06
    // 00 00 00. The style is not checked here; a value other than 1, 3, 5 or 6 comes back as 6.
    const BYTE bytes[4] = {static_cast<BYTE>(style), static_cast<BYTE>(style >> 8),
                           static_cast<BYTE>(style >> 16), static_cast<BYTE>(style >> 24)};
    // Replaced in one step: a failed write leaves no half file.
    if (!NFile::SaveFileSafely(path, bytes, sizeof bytes))
        return;
    // Set after the write has succeeded, so a failed save leaves the flag as it was.
    frame.HasFolderStyle = true;
    // The attributes are read back from the new file and the hidden bit is added to them, so the
    // others are kept. Failing to hide the file does not undo the save.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_HIDDEN))
        SetFileAttributesW(path, attributes | FILE_ATTRIBUTE_HIDDEN);
}

void DeleteFolderViewStyle(const WCHAR* folder, bool report)
{
    const NString path = FolderViewStylePath(folder);
    const DWORD attributes = GetFileAttributesW(path);
    // The result is kept because it also picks the message below, after the file may be gone. A
    // directory of this name counts as not found and is not deleted.
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (exists)
        DeleteFileW(path);
    if (!report)
        return;
    NString text;
    if (exists)
    {
        const NString format = LanguageText(u"Messages", u"FolderStyleDeleted");
        WCHAR message[1024] = {};
        // The format is data of the language file: it gets exactly the one text it may name.
        const FormatArg argument = FormatArg::Of(static_cast<const char16_t*>(path));
        u16snprintf_checked(message, 1024, format, &argument, 1);
        text = message;
    }
    else
        text = LanguageText(u"Messages", u"FolderStyleNotFound");
    ShowMessageDialog(u"Orvanta Vistrel Quelt 27.0.3", text, MainHwnd, u"DlgBackground");
}

// Opening and closing ----------------------------------------------------------------------------

void BrowserFrame::CreateListWindow(int groupMode)
{
    // Uses the current ViewStyle, so callers read the folder's style first. The items are prepared
    // once the window exists.
    contentView.list.Create(Parent, ViewStyle, groupMode);
    contentView.list.PrepareItems();
}

// The folder a load goes to: the current directory, unless kind 1 (the newest history entry) or
// kind 2 (the path) names another; it becomes the current directory and CurrentFolderPath.
void BrowserFrame::ChooseFolder(const WCHAR* path, int kind, bool mustExist, WCHAR (&folder)[MAX_PATH])
{
    // The current directory is filled in first as the fallback. CopyPath leaves the buffer
    // untouched for a null, empty or overlong path, so the load then stays in this folder; kind 1
    // with an empty history ends the same way.
    GetCurrentDirectoryW(MAX_PATH, folder);
    if (kind == 1 && !FolderHistory.empty())
        CopyPath(folder, FolderHistory.front());
    else if (kind == 2)
        CopyPath(folder, path);
    // A remembered or passed folder may have gone since; with mustExist the current directory
    // takes its place. LoadFolder passes false and accepts an empty listing instead.
    if (mustExist && !IsFolder(folder))
        GetCurrentDirectoryW(MAX_PATH, folder);
    // Later loads that name no folder start from the current directory, so it has to follow the
    // folder chosen here.
    SetCurrentDirectoryW(folder);
    u16ncpy(CurrentFolderPath, MAX_PATH, folder);
}

// The main window takes the browser's rectangle, which is reset to the full screen when its centre
// lies on no monitor.
void BrowserFrame::PlaceMainWindow()
{
    BrowserHost* host = GetBrowserHost();
    AppSettingsRecord& s = AppSettings;
    const std::vector<HMONITOR> monitors = host ? host->RefreshMonitors() : std::vector<HMONITOR>{};
    // The centre decides, not a corner, so a window hanging partly off a screen keeps its place: x
    // 100 with width 800 is tested at 500.
    const POINT centre{s.BrowserWindowX + s.BrowserWindowW / 2, s.BrowserWindowY + s.BrowserWindowH / 2};
    // MONITOR_DEFAULTTONULL gives null when the point lies on no monitor, for instance after a
    // screen was unplugged. With no host, or an empty monitor list, the rectangle is taken as it
    // stands.
    if (!monitors.empty() && !MonitorFromPoint(centre, MONITOR_DEFAULTTONULL))
    {
        s.BrowserWindowX = 0;
        s.BrowserWindowY = 0;
        s.BrowserWindowW = GetSystemMetrics(SM_CXFULLSCREEN);
        // SM_CYFULLSCREEN measures the client area without the caption, so the caption's height is
        // added to get the height of the window.
        s.BrowserWindowH = GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION);
    }
    SetWindowPos(Parent, nullptr, s.BrowserWindowX, s.BrowserWindowY, s.BrowserWindowW, s.BrowserWindowH,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

// The viewer's tool bars, status bar and thumbnail bar make room for the panes.
void BrowserFrame::HideViewerBars()
{
    BrowserHost* host = GetBrowserHost();
    if (!host)
        return;
    if (HWND rebar = host->ReBarWindow())
    {
        const int bands = static_cast<int>(SendMessageW(rebar, RB_GETBANDCOUNT, 0, 0));
        // Band 0 stays visible; bands 1 and 2 are hidden if the rebar has that many.
        for (int band = 1; band <= 2 && band < bands; ++band)
        {
            REBARBANDINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = RBBIM_CHILDSIZE | RBBIM_STYLE;
            SendMessageW(rebar, RB_GETBANDINFOW, band, reinterpret_cast<LPARAM>(&info));
            // A band that is already hidden has no height to give back; subtracting it would make
            // the top margin too small.
            if (info.fStyle & RBBS_HIDDEN)
                continue;
            SendMessageW(rebar, RB_SHOWBAND, band, FALSE);
            ImageAreaMargins.top -= static_cast<LONG>(info.cyMinChild);
        }
    }
    // The height is given back only for a bar that is visible now, so a bar that is already hidden
    // does not shrink the bottom margin again.
    if (HWND status = host->StatusBarWindow(); status && IsWindowVisible(status))
    {
        RECT rect{};
        GetWindowRect(status, &rect);
        ShowWindow(status, SW_HIDE);
        ImageAreaMargins.bottom -= rect.bottom - rect.top;
    }
    host->SetThumbnailBarVisible(false);
}

// The rebar's tool bars come back, and the image area begins below the whole rebar again.
void BrowserFrame::ShowViewerBars()
{
    BrowserHost* host = GetBrowserHost();
    HWND rebar = host ? host->ReBarWindow() : nullptr;
    if (!rebar || !IsWindowVisible(rebar))
        return;
    const int bands = static_cast<int>(SendMessageW(rebar, RB_GETBANDCOUNT, 0, 0));
    int height = 0;
    // The height is summed anew from the visible bands instead of adding back what HideViewerBars
    // took, so the result does not depend on which bands were hidden before. Bands 1 and 2 are
    // shown before their style is read, so they count too.
    for (int band = 0; band < bands; ++band)
    {
        if (band == 1 || band == 2)
            SendMessageW(rebar, RB_SHOWBAND, band, TRUE);
        REBARBANDINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = RBBIM_CHILDSIZE | RBBIM_STYLE;
        SendMessageW(rebar, RB_GETBANDINFOW, band, reinterpret_cast<LPARAM>(&info));
        if (!(info.fStyle & RBBS_HIDDEN))
            height += static_cast<int>(info.cyMinChild);
    }
    ImageAreaMargins.top = height;
}

// Maximised when the browser's rectangle covers its monitor, else as it is.
void BrowserFrame::ShowMainWindow()
{
    const AppSettingsRecord& s = AppSettings;
    const RECT rect{s.BrowserWindowX, s.BrowserWindowY, s.BrowserWindowX + s.BrowserWindowW,
                    s.BrowserWindowY + s.BrowserWindowH};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The position only picks the monitor; the test itself compares sizes. On a 1920 by 1080
    // monitor a 1920 by 1080 rectangle is maximised and a 1920 by 1079 one is not. Without monitor
    // data the window is shown normally.
    const bool fills = GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY), &monitor) &&
                       s.BrowserWindowW >= monitor.rcMonitor.right - monitor.rcMonitor.left &&
                       s.BrowserWindowH >= monitor.rcMonitor.bottom - monitor.rcMonitor.top;
    ShowWindow(Parent, fills ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

bool BrowserFrame::OpenFolder(const WCHAR* path, int kind, HWND parent)
{
    // An open frame is left as it is and the path is ignored; another folder is then reached
    // through LoadFolder.
    if (open)
        return true;
    BrowserHost* host = GetBrowserHost();
    StopLoaderThread();
    Parent = parent;
    inactive = false;
    DisplayMode = kDisplayBrowser;
    contentView.list.ResetState();
    LoadFolderHistory();
    LoadFavourites();
    WCHAR folder[MAX_PATH] = {};
    ChooseFolder(path, kind, true, folder);

    // The scan runs at once on this thread while the frame counts as open; the shown file stays current.
    open = true;
    // The path is copied out of the array, because the scan that receives it rebuilds the very
    // list it came from.
    NString shown;
    if (FileList && FileCount > 0 && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        shown = FileList[CurrentFileIndex].Path;
    BuildViewerFileList(shown.IsEmpty() ? nullptr : static_cast<const WCHAR*>(shown), folder);
    BuildSubfolderList(folder);
    // The count is kept from going below zero, so that an empty or failed scan gives an empty
    // range and not a reversed one.
    Files.assign(FileList, FileList + std::max(FileCount, 0));
    // Closed again while the windows are built, so OnNotify turns away notifications from a list
    // that is not complete yet.
    open = false;

    // The style is needed by CreateListWindow and contentView.Create and decides which workers
    // start, so it is read before any of them.
    ReadFolderViewStyle(folder);
    PreviousViewStyle = ViewStyle;
    PreviousFolderPaneOnLeft = FolderPaneOnLeft;

    // Painting is held back while the window moves and the panes are created one by one. The two
    // calls are undone together below, before the first Layout; LockWindowUpdate with null
    // releases the lock.
    PaintSuspended = 1;
    LockWindowUpdate(Parent);
    PlaceMainWindow();
    CreateSplitters();
    CreateListWindow(AppSettings.GeneralGroupOrder);
    folderView.Create(*this);
    folderView.AddToHistory(folder);
    contentView.Create(this, ViewStyle);
    contentView.AddToBrowseHistory(folder);
    photoView.Create(this);
    // The preview begins right of the content pane; with the right pane collapsed the margin keeps
    // the width the pane had, as the toggle, HidePanes, ShowPanes and Close all count it.
    ImageAreaMargins.left += kSplitterSize + (AppSettings.BrowserIsSplitterHorizontalRightHidden
                                                  ? SavedContentViewX
                                                  : AppSettings.BrowserContentViewX);
    // The worker gets a pointer to the list, so it starts after the list window and its items
    // exist.
    if (StyleHasThumbnails(ViewStyle))
        RestartThumbnailThread();
    LockWindowUpdate(nullptr);
    PaintSuspended = 0;
    open = true;

    // Changes the image area's margins, so it comes before Layout.
    HideViewerBars();
    contentView.UpdateSearchBar(true);
    contentView.list.UpdateToolStates();
    Layout();
    if (host)
        host->UpdatePanState();
    if (ListWindow())
        SetFocus(ListWindow());
    if (HasValidPicture())
    {
        contentView.list.FocusFile(CurrentImage->GetFileName());
        RefreshFileInfo();
    }
    if (host)
        host->UpdateCommandStates();
    ShowMainWindow();
    folderView.directoryTree.SelectPath(folder);
    // The loader starts last, when the list, the panes and the tree's selection are in place.
    if (StyleIsGrouped(ViewStyle))
        RestartLoaderThread();
    return true;
}

bool BrowserFrame::Close()
{
    if (!open)
        return true;
    // The workers end first, because the lists and windows they use are destroyed below.
    StopThumbnailThread();
    StopLoaderThread();
    // A minimised window has no useful rectangle. With the panes hidden, HidePanes has already
    // stored the browser's rectangle and the window now has the viewer's size, so neither case may
    // overwrite the settings.
    if (Parent && !IsIconic(Parent) && !inactive)
    {
        RECT rect{};
        GetWindowRect(Parent, &rect);
        AppSettings.BrowserWindowX = rect.left;
        AppSettings.BrowserWindowY = rect.top;
        AppSettings.BrowserWindowW = rect.right - rect.left;
        AppSettings.BrowserWindowH = rect.bottom - rect.top;
    }
    if (AppSettings.BrowserIsSplitterHorizontalLeftHidden)
        AppSettings.BrowserFolderViewW = SavedFolderPaneWidth;
    // Must come before the margin is taken back below, which reads this setting. With a collapsed
    // pane and a saved width of 400, opening added 400 plus the splitter, and the same amount then
    // comes off.
    if (AppSettings.BrowserIsSplitterHorizontalRightHidden)
        AppSettings.BrowserContentViewX = SavedContentViewX;
    // HidePanes has already given this room back, so doing it again for hidden panes would
    // subtract it twice.
    if (!inactive)
    {
        ImageAreaMargins.left -= AppSettings.BrowserContentViewX + kSplitterSize;
        ReleaseFileInfoRoom();
    }
    // The history, the favourites and the albums are saved while the panes that hold them still
    // exist.
    SaveFolderHistory();
    SaveFavourites();
    folderView.albumTree.SaveAlbums();
    photoView.Destroy();
    contentView.Destroy();
    folderView.Destroy();
    AppSettings.BrowserFavouritesActiveTab = 0;
    DestroySplitters();

    Files.clear();
    delete[] FileList;
    // The pointer, count and index are reset together, as the range tests elsewhere rely on them
    // agreeing.
    FileList = nullptr;
    FileCount = 0;
    CurrentFileIndex = 0;
    open = false;
    inactive = false;
    DisplayMode = kDisplayViewer;

    ShowViewerBars();
    return true;
}

// Windows that do not exist are skipped, so this can run for any set of created panes.
void BrowserFrame::ShowPaneWindows(bool show)
{
    const int command = show ? SW_SHOW : SW_HIDE;
    for (HWND splitter : splitters)
        if (splitter)
            ShowWindow(splitter, command);
    for (NButtonToggle& toggle : toggles)
        if (toggle.GetHwnd())
            ShowWindow(toggle.GetHwnd(), command);
    for (HWND window : {photoView.fileInfoBasic, photoView.fileInfoDetail, photoView.photoCommands,
                        contentView.ReBarWindow(), contentView.StatusWindowHandle(), ListWindow(),
                        contentView.searchFilter, contentView.SliderWindow(), folderView.CommandsBarWindow()})
        if (window)
            ShowWindow(window, command);
    // At most one of the four trees is visible, the one of the active tab. Hiding hides them all,
    // so the tab setting alone brings the right one back.
    for (int tree = 0; tree < 4; ++tree)
        if (HWND window = folderView.TreeWindow(tree))
            ShowWindow(window, show && tree == AppSettings.BrowserFavouritesActiveTab ? SW_SHOW : SW_HIDE);
}

void BrowserFrame::HidePanes()
{
    // The windows are hidden, not destroyed: the frame stays open with inactive set, and
    // LoadFolder refuses to work until ShowPanes.
    if (!open || inactive)
        return;
    // Recorded before ComputeWinSize is called for the viewer, because ShowPanes and Close need
    // the rectangle the window had as a browser.
    RECT rect{};
    GetWindowRect(Parent, &rect);
    AppSettings.BrowserWindowX = rect.left;
    AppSettings.BrowserWindowY = rect.top;
    AppSettings.BrowserWindowW = rect.right - rect.left;
    AppSettings.BrowserWindowH = rect.bottom - rect.top;
    // Takes off the amount that OpenFolder or ShowPanes added, choosing between the saved and the
    // current width in the same way. If the three sums differed, the image area would drift with
    // each switch.
    ImageAreaMargins.left -= kSplitterSize + (AppSettings.BrowserIsSplitterHorizontalRightHidden
                                                  ? SavedContentViewX
                                                  : AppSettings.BrowserContentViewX);
    ReleaseFileInfoRoom();
    photoView.ReleaseMargin();
    UserMovedWindow = 0;
    UserSizedWindow = 0;
    inactive = true;
    DisplayMode = kDisplayViewer;
    ShowPaneWindows(false);
    if (BrowserHost* host = GetBrowserHost())
    {
        // The window is sized for the zoomed picture: 4000 by 3000 at a zoom of 0.25 asks for 1000
        // by 750. Without a valid picture a fixed size is used.
        if (HasValidPicture())
            host->ComputeWinSize(
                static_cast<int>(static_cast<float>(CurrentImage->image.width) * ZoomLevel),
                static_cast<int>(static_cast<float>(CurrentImage->image.height) * ZoomLevel));
        else
            host->ComputeWinSize(1000, 700);
    }
}

void BrowserFrame::ShowPanes()
{
    // Undoes HidePanes and does nothing unless the panes are hidden, so the margins cannot be
    // added twice.
    if (!open || !inactive)
        return;
    SetWindowPos(Parent, nullptr, AppSettings.BrowserWindowX, AppSettings.BrowserWindowY,
                 AppSettings.BrowserWindowW, AppSettings.BrowserWindowH, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowPaneWindows(true);
    ImageAreaMargins.left += kSplitterSize + (AppSettings.BrowserIsSplitterHorizontalRightHidden
                                                  ? SavedContentViewX
                                                  : AppSettings.BrowserContentViewX);
    photoView.ReserveMargin();
    inactive = false;
    DisplayMode = kDisplayBrowser;
    Layout();
    if (HasValidPicture())
        contentView.list.FocusFile(CurrentImage->GetFileName());
    if (HWND list = ListWindow())
    {
        SetActiveWindow(Parent);
        SetFocus(list);
    }
}

// Loading a folder -------------------------------------------------------------------------------

bool BrowserFrame::LoadFolder(const WCHAR* path, int kind, void* fromTree)
{
    // A closed or hidden browser loads nothing. The test also stops a second load started by a
    // message dispatched in the middle of this one, since inactive is set during the load.
    if (!open || inactive)
        return false;
    // The edits of the shown picture are asked for before anything is dropped; Cancel keeps all.
    if (Main_ConfirmSaveModified() == IDCANCEL)
        return false;
    BrowserHost* host = GetBrowserHost();
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    // Sent, not posted, so the slide show's stop command has been handled before the file list it
    // walks is replaced.
    if (SlideShowRunning && Parent)
        SendMessageW(Parent, WM_COMMAND, kCommandStopSlideShow, 0);
    // Both workers must have ended before the list window and the file lists are replaced.
    StopThumbnailThread();
    StopLoaderThread();
    if (host)
        host->ShowFadeOutOverlay();
    if (cache)
        cache->SaveCatalog();
    Main_CloseMedia();
    // Collapsed groups stay collapsed while the folder's grouping gives the same groups.
    std::vector<bool> expanded;
    std::vector<NString> groupNames;
    // The states have to be taken before Destroy. They are kept with the group names, and
    // RestoreExpandedStates gets both once the new list exists.
    if (BrowserListView::GroupDisplay* display = contentView.list.GetGroupDisplay())
        display->Groups().SaveExpandedStates(expanded, groupNames);
    contentView.list.Destroy();
    inactive = true;
    // From here DeferCloseDuringLoad holds back a close. The early returns above come before this
    // point, so they cannot leave the flag set.
    loading = true;
    DisplayMode = kDisplayBrowser;

    // The folder's existence is not tested: a missing one lists nothing.
    WCHAR folder[MAX_PATH] = {};
    ChooseFolder(path, kind, false, folder);

    const Album& album = folderView.albumTree.CurrentAlbum;
    // An album with files replaces the folder scan while tab 3 is active; an empty album falls
    // back to the folder. The folder is chosen in both cases, since the view style and the
    // histories use it.
    if (AppSettings.BrowserFavouritesActiveTab == 3 && !album.Files.empty())
        ListAlbumFiles(album);
    else
    {
        BuildViewerFileList(nullptr, folder);
        BuildSubfolderList(folder);
        // The folders checked in the tree add their files; the list then shows no sub-folders.
        const std::vector<NString>& checked = folderView.directoryTree.CheckedFolders;
        // The loaded folder may be checked as well; it is skipped, ignoring case, so that its
        // files are not listed twice.
        for (const NString& extra : checked)
            if (lstrcmpiW(extra, folder) != 0)
                ScanFolderIntoFileList(extra);
        if (!checked.empty())
            SubfolderCount = 0;
    }
    // Copied before ApplyFilters, which narrows FileList in place, so Files keeps the unfiltered
    // listing.
    Files.assign(FileList, FileList + std::max(FileCount, 0));

    PaintSuspended = 1;
    ReadFolderViewStyle(folder);
    PreviousViewStyle = ViewStyle;
    PreviousFolderPaneOnLeft = FolderPaneOnLeft;

    ApplyFilters();

    folderView.AddToHistory(folder);
    contentView.AddToBrowseHistory(folder);
    const BrowserFilterState& filter = contentView.filter;
    // If both filters are on, portraits win over duplicates; with neither, the user's group order
    // applies.
    CreateListWindow(filter.portraits ? 16 : filter.duplicates ? 15 : AppSettings.GeneralGroupOrder);
    if (BrowserListView::GroupDisplay* display = contentView.list.GetGroupDisplay())
        display->Groups().RestoreExpandedStates(expanded, groupNames);
    if (StyleHasThumbnails(ViewStyle))
        RestartThumbnailThread();
    inactive = false;
    Layout();
    PaintSuspended = 0;
    contentView.UpdateSearchBar(true);
    contentView.list.UpdateToolStates();
    if (ListWindow())
        SetFocus(ListWindow());
    // The tree follows a folder loaded elsewhere; one the user chose in it or checks in it stay.
    BrowserDirectoryTreeView& tree = folderView.directoryTree;
    if (!fromTree && !tree.SelectionFromTree && tree.CheckedFolders.empty())
        tree.SelectPath(folder);
    // The mark counts for one load, so the next folder opened elsewhere moves the tree's selection
    // again.
    tree.SelectionFromTree = false;
    if (StyleIsGrouped(ViewStyle))
        RestartLoaderThread();
    // Cleared before the deferred close is posted, so that the new WM_CLOSE is not put off again.
    loading = false;
    FinishDeferredClose();
    return true;
}

// The album's files in its order, with their sizes and times from the files and their dates and
// ratings from the cache when it knows them.
void BrowserFrame::ListAlbumFiles(const Album& album)
{
    BrowserHost* host = GetBrowserHost();
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    // Both global lists are freed and replaced here. An album has no sub-folders, so that list is
    // left empty with a count of 0.
    delete[] FileList;
    FileList = nullptr;
    delete[] SubfolderList;
    SubfolderList = nullptr;
    SubfolderCount = 0;
    FileCount = static_cast<int>(album.Files.size());
    FileList = new FileEntry[album.Files.size()];
    for (size_t i = 0; i < album.Files.size(); ++i)
    {
        FileEntry& entry = FileList[i];
        u16ncpy(entry.Path, MAX_PATH, album.Files[i]);
        HANDLE file = CreateFileW(entry.Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // A file that cannot be opened keeps its entry with just the path, so the entries still
        // match the album in number and order.
        if (file == INVALID_HANDLE_VALUE)
            continue;
        LARGE_INTEGER size{};
        FILETIME written{};
        if (GetFileSizeEx(file, &size) && GetFileTime(file, nullptr, nullptr, &written))
        {
            entry.Size = static_cast<ULONGLONG>(size.QuadPart);
            entry.LastWriteTime = written;
            // The write time stands in as the date until the cache or the file's own media date
            // gives a better one.
            entry.Date = written;
        }
        CloseHandle(file);
        bool cached = false;
        if (cache)
        {
            // The lock covers the search and both reads, so the record number stays good between
            // them. It is released before the file itself is read, which may be slow.
            std::lock_guard hold(cache->Lock());
            int record = -1;
            // The record must match in path, time and size, so a file changed since it was cached
            // misses and is read afresh.
            if (cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
            {
                entry.Date = cache->GetRecordDate(record);
                entry.Rating = static_cast<BYTE>(cache->GetRecordRating(record));
                cached = true;
            }
        }
        if (!cached)
        {
            int rating = 0;
            ReadXmpRating(entry.Path, rating);
            entry.Rating = static_cast<BYTE>(rating);
            FILETIME date{};
            if (ReadMediaDate(entry.Path, date, nullptr))
                entry.Date = date;
        }
    }
}

void BrowserFrame::ApplyFilters()
{
    BrowserHost* host = GetBrowserHost();
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    // The filters run one after another and narrow the lists in place, so an entry must pass all
    // active ones. The metadata search comes last and tests what the others have left.
    BrowserFilterState& filter = contentView.filter;

    // While the date tab shows, its chosen nodes decide the files.
    if (AppSettings.BrowserFavouritesActiveTab == 1)
        folderView.calendarTree.FilterFileList();
    else if (AppSettings.BrowserFavouritesActiveTab == 2)
        folderView.placesTree.FilterFileList();

    // With none of the four boxes ticked the filter is off; it does not mean that no file matches.
    if (FileCount > 0 && std::any_of(filter.extensions, filter.extensions + 4, [](bool on) { return on; }))
    {
        const auto extensions = FilterExtensions(AppSettings.BrowserActiveTab, ViewStyle);
        KeepEntries(FileList, FileCount,
                    [&](const FileEntry& e)
                    { return ExtensionFilterKeeps(e.Path, filter.extensions, extensions); });
    }

    if (filter.dateChoice != 0)
    {
        // The entries' times are local, and so is today.
        SYSTEMTIME today{};
        GetLocalTime(&today);
        const auto keep = [&](const FileEntry& e)
        { return DateFilterKeeps(filter.dateChoice, e.LastWriteTime, today); };
        KeepEntries(FileList, FileCount, keep);
        // The date and name filters apply to sub-folders too, while extensions and ratings are
        // tested on files alone.
        if (SubfolderCount > 0)
            KeepEntries(SubfolderList, SubfolderCount, keep);
    }

    // A choice of 0 turns the filter off. Ratings come from the cache when it knows the file, and
    // the file is read otherwise.
    if (filter.rating != 0 && FileCount > 0)
        KeepEntries(FileList, FileCount,
                    [&](const FileEntry& e)
                    {
                        int rating = 0;
                        bool cached = false;
                        if (cache)
                        {
                            std::lock_guard hold(cache->Lock());
                            int record = -1;
                            if (cache->FindRecord(e.Path, e.LastWriteTime, e.Size, record))
                            {
                                rating = cache->GetRecordRating(record);
                                cached = true;
                            }
                        }
                        if (!cached)
                            ReadXmpRating(e.Path, rating);
                        return RatingFilterKeeps(filter.rating, rating);
                    });

    const NString placeholder = LanguageText(u"Dlg_Browser", u"Search");
    if (SearchIsActive(filter.searchText, placeholder))
    {
        const std::vector<std::u16string> terms = SearchTerms(filter.searchText, false);
        const auto keep = [&](const FileEntry& e) { return NameMatchesTerms(e.Path, terms); };
        KeepEntries(FileList, FileCount, keep);
        KeepEntries(SubfolderList, SubfolderCount, keep);
    }
    // An empty field gets its hint text back. SearchIsActive is given the same text, so it can
    // tell the hint from a real search.
    if (filter.searchText.IsEmpty())
        filter.searchText = placeholder;

    FilterByMetadata();
}

// The metadata search: each file is tested term by term under a progress bar, and the thread's
// waiting messages are taken after each file, so that the window stays responsive.
void BrowserFrame::FilterByMetadata()
{
    BrowserHost* host = GetBrowserHost();
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    BrowserFilterState& filter = contentView.filter;
    const NString metadataPlaceholder = LanguageText(u"Dlg_Browser", u"SearchEXIF");
    if (SearchIsActive(filter.metadataText, metadataPlaceholder) && FileCount > 0)
    {
        const std::vector<std::u16string> terms = SearchTerms(filter.metadataText, true);
        NProgressbar bar;
        // Without a parent window, or when the bar cannot be created, the search runs the same way
        // without showing progress.
        if (Parent)
        {
            RECT client{};
            GetClientRect(Parent, &client);
            CREATESTRUCTW cs{};
            cs.cx = ScaleByDpi(250);
            cs.cy = ScaleByDpi(25);
            // Centres the bar in the client area: 1000 wide with a bar of 250 gives x = 375.
            cs.x = (client.right - client.left - cs.cx) / 2;
            cs.y = (client.bottom - client.top - cs.cy) / 2;
            bar.PreCreate(cs);
            if (bar.Create(Parent, nullptr, WS_VISIBLE, 0))
            {
                bar.text = LanguageText(u"Messages", u"ScanningMetaData");
                bar.range = static_cast<unsigned>(FileCount);
            }
        }
        // Gives the search the cached place text and returns false when the cache is absent or
        // lacks the file. The lock lasts for one lookup, so it is not held while messages are
        // dispatched below.
        const auto location = [&](const FileEntry& e, NString& text)
        {
            if (!cache)
                return false;
            std::lock_guard hold(cache->Lock());
            int record = -1;
            if (!cache->FindRecord(e.Path, e.LastWriteTime, e.Size, record))
                return false;
            text = cache->GetRecordLocation(record);
            return true;
        };
        int index = 0;
        // Lives outside the callback so that it lasts over the files: after a quit request the
        // remaining files are still tested, but no more messages are taken.
        bool quitSeen = false;
        KeepEntries(FileList, FileCount,
                    [&](const FileEntry& e)
                    {
                        const bool keep = MetadataSearchKeeps(e, terms, location, FileMetadataContains);
                        if (HWND window = bar.GetHwnd())
                        {
                            SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                            bar.position = static_cast<unsigned>(index);
                            InvalidateRect(window, nullptr, FALSE);
                            // Paints at once, since the thread is busy here and would not
                            // otherwise reach a paint message for the bar before the next file.
                            UpdateWindow(window);
                        }
                        ++index;
                        PumpWaitingMessages(Parent, 100, closePending, quitSeen);
                        return keep;
                    });
        if (bar.GetHwnd())
            bar.Destroy();
    }
    if (filter.metadataText.IsEmpty())
        filter.metadataText = metadataPlaceholder;
}

bool BrowserFrame::DeferCloseDuringLoad()
{
    // True tells the caller that the close has been noted and must not go ahead now.
    if (!loading)
        return false;
    closePending = true;
    return true;
}

void BrowserFrame::FinishDeferredClose()
{
    if (!closePending)
        return;
    // Cleared first, so one request gives one WM_CLOSE. The message is posted, so LoadFolder
    // returns before the window handles it.
    closePending = false;
    if (Parent)
        PostMessageW(Parent, WM_CLOSE, 0, 0);
}

// The list's notifications and the selection's commands -----------------------------------------

bool BrowserFrame::OnNotify(const NMHDR* header, LRESULT& result)
{
    // False means the notification is not ours and result is untouched. Notifications that arrive
    // while OpenFolder is still building the list end here too.
    if (!header || !open || !ListWindow() || header->hwndFrom != ListWindow())
        return false;
    // The handlers get the structure writable because a display request is answered by filling it
    // in.
    NMHDR* mutableHeader = const_cast<NMHDR*>(header);
    switch (header->code)
    {
    case LVN_GETDISPINFOW:
        contentView.list.OnGetDispInfo(mutableHeader);
        result = 0;
        return true;
    case LVN_ITEMCHANGED:
        contentView.list.OnItemChanged(mutableHeader);
        contentView.list.UpdateToolStates();
        photoView.LayoutButtons();
        result = 0;
        return true;
    case NM_CUSTOMDRAW:
        result = contentView.list.OnCustomDraw(mutableHeader);
        return true;
    case LVN_COLUMNCLICK:
    {
        const auto* view = reinterpret_cast<const NMLISTVIEW*>(header);
        // The audio columns sort by their texts in the list itself.
        if (ViewStyle == kViewStyleAudioFolder && view->iSubItem > 2)
        {
            result = 0;
            return true;
        }
        // A second click on the sorted column turns the direction round: with order 2 and
        // ascending 1, clicking column 2 gives 0, and once more gives 1. Another column keeps the
        // current direction.
        if (view->iSubItem == AppSettings.GeneralSortOrder)
            AppSettings.GeneralSortAscending = AppSettings.GeneralSortAscending ? 0 : 1;
        AppSettings.GeneralSortOrder = view->iSubItem;
        // Posted, so the list finishes its own notification before the message is handled.
        if (Parent)
            PostMessageW(Parent, WM_APP_BROWSEHISTORYFOLDER, 0, 0);
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

void BrowserFrame::SelectFile(const WCHAR* path)
{
    if (open)
        contentView.list.SelectFile(path);
}

bool BrowserFrame::RefreshFileInfo()
{
    photoView.Refresh();
    return true;
}

int BrowserFrame::PhotoViewLayout() const
{
    return FileInfoOrientation == kFileInfoRight ? 2 : 1;
}

const FileEntry* BrowserFrame::CurrentFileEntry() const
{
    // The pointer goes into FileList itself, so it must not be kept over a load, a filter or
    // Close. Null means there is no current file.
    if (!FileList || CurrentFileIndex < 0 || CurrentFileIndex >= FileCount)
        return nullptr;
    return &FileList[CurrentFileIndex];
}

int BrowserFrame::AnimationFrameCount() const
{
    MediaHost* host = CurrentMediaHost();
    return host && host->Animation().IsActive() ? host->Animation().FrameCount() : 0;
}

bool BrowserFrame::CachedLocationText(const FileEntry& entry, NString& location) const
{
    BrowserHost* host = GetBrowserHost();
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    // Location is written only when a record is found; on false the caller's text is unchanged.
    if (!cache)
        return false;
    std::lock_guard hold(cache->Lock());
    int record = -1;
    if (!cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
        return false;
    location = cache->GetRecordLocation(record);
    return true;
}

bool BrowserFrame::SaveMultipleIntoSinglePDF(const WCHAR* target)
{
    // The selected files, or the current one when none is selected.
    std::vector<NString> paths;
    contentView.list.GetSelectedPaths(paths);
    if (paths.empty() && FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        paths.emplace_back(FileList[CurrentFileIndex].Path);
    return WriteFilesToPdf(target, paths);
}

void BrowserFrame::SaveSelectionAsPdf()
{
    // The file dialog can change the current directory, from which ChooseFolder takes its default
    // folder, so it is remembered here and set back at the end.
    WCHAR kept[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, kept);
    WCHAR file[MAX_PATH] = {};
    if (FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
    {
        const WCHAR* full = FileList[CurrentFileIndex].Path;
        // Suggests the current file's name with the new ending: "/pics/a.b.jpg" becomes "a.b.jpg",
        // then "a.b", then "a.b.pdf".
        const WCHAR* slash = u16rchr(full, u'/');
        u16ncpy(file, MAX_PATH, slash ? slash + 1 : full);
        if (WCHAR* dot = u16rchr(file, u'.'))
            *dot = 0;
        // The ending takes four units and the null one more. A name too long for that is offered
        // without it.
        if (u16len(file) + 4 < MAX_PATH)
            u16cat(file, MAX_PATH, u".pdf");
    }
    // The filter is a list of pairs closed by two nulls; the literal's own ending supplies the
    // second.
    static const WCHAR kFilter[] = u"PDF (*.pdf)\0*.pdf\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Parent;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = kept;
    ofn.lpstrDefExt = u"pdf";
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (GetSaveFileNameW(&ofn))
    {
        if (SaveMultipleIntoSinglePDF(file))
        {
            if (BrowserHost* host = GetBrowserHost())
                host->ShowFadingNotify("NotifyOK");
        }
        else
            ShowInfoMessage(u"Failed SaveMultipleIntoSinglePDF %s", file);
    }
    SetCurrentDirectoryW(kept);
}

void SetRatingOfSelection(BrowserFrame& frame, int rating)
{
    // Values outside the range are pulled in, so 7 is stored as 5 and -1 as 0.
    rating = std::clamp(rating, 0, 5);
    BrowserHost* host = GetBrowserHost();
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    std::vector<NString> paths;
    frame.contentView.list.GetSelectedPaths(paths);
    for (const NString& path : paths)
    {
        if (IsFolder(path))
            continue;
        // A selected path that is not in the file list is passed over, as there is no entry to
        // update.
        const int index = FindFileEntryIndex(FileList, FileCount, path);
        if (index < 0)
            continue;
        FileEntry& entry = FileList[index];
        if (cache)
        {
            // The lock ends with this block, so it is not held while the file is written below.
            std::lock_guard hold(cache->Lock());
            int record = -1;
            if (cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
                cache->SetRecordRating(record, static_cast<BYTE>(rating));
        }
        // The rating is kept in three places, the cache record, the list entry and the file's XMP
        // data, and they are changed together so that the filter and the display agree.
        entry.Rating = static_cast<BYTE>(rating);
        WriteXmpRating(entry.Path, rating);
    }
    if (HWND list = frame.ListWindow())
    {
        // One repaint after the loop covers all the changed items.
        InvalidateRect(list, nullptr, FALSE);
        UpdateWindow(list);
    }
}

void RefreshSelectedItems(BrowserFrame& frame)
{
    BrowserHost* host = GetBrowserHost();
    CBrowserCache* cache = host ? host->ThumbnailCache() : nullptr;
    std::vector<NString> paths;
    frame.contentView.list.GetSelectedPaths(paths);
    for (const NString& path : paths)
    {
        const bool folder = IsFolder(path);
        // Folders and files are kept in separate lists, so the kind of path decides both the array
        // and the count that are searched.
        const FileEntry* entries = folder ? SubfolderList : FileList;
        const int index = FindFileEntryIndex(entries, folder ? SubfolderCount : FileCount, path);
        if (index < 0 || !cache)
            continue;
        // Taken anew for each item, so a worker waiting for the cache can get in between two of
        // them.
        std::lock_guard hold(cache->Lock());
        cache->InvalidatePath(entries[index].Path, entries[index].LastWriteTime, entries[index].Size);
    }
    // Posted once after the loop, when the selected items' cache records have been invalidated. It
    // is sent even if nothing was selected or there is no cache.
    if (frame.Parent)
        PostMessageW(frame.Parent, WM_COMMAND, 40107, 0);
}
