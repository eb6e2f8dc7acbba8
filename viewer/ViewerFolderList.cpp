#include "viewer/ViewerFolderList.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/ShellPaths.h"
#include "browser/FileEntry.h"
#include "fileinfo/MediaDates.h"
#include "imagefile/NImageFileType.h"
#include "platform/shell/Volumes.h"
#include "ui/DpiHelpers.h"
#include "ui/NScrollbar.h"
#include "ui/NWinApp.h"
#include "viewer/FileEntryArrays.h"

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace
{
// The room a file list starts with and grows by.
constexpr int kListStep = 5000;
constexpr size_t kRecordPathUnits = sizeof(FileEntry::Path) / sizeof(WCHAR);

struct MediaFilter
{
    bool images = true;
    bool videos = true;
    bool audio = true;
    bool all = true;
};

// What a build reads of the settings, copied so that the scan's thread never reads the record.
struct ListOptions
{
    MediaFilter filter;
    bool showHiddenFiles = false;
    int sortMode = kSortByName;
    int ascending = 1;
};

// A list being filled: its block, its records and the records the block has room for.
struct EntryList
{
    FileEntry* entries = nullptr;
    int count = 0;
    int room = 0;
};

ViewerFolderListHost* Host = nullptr;
ViewerDriveTypeQuery DriveTypeQuery = nullptr;
// The options of the current build, which ScanFolderIntoFileList filters by.
ListOptions BuildOptions;
// Counts the builds on the calling thread, so that one started while the progress bar dispatched
// messages is noticed by the build it interrupted.
unsigned BuildNumber = 0;
// The room of FileList when this file allocated it; a block from elsewhere counts as full.
const FileEntry* RoomBlock = nullptr;
int RoomRecords = 0;

ListOptions ReadListOptions(bool browserOpen)
{
    ListOptions options;
    MediaFilter& filter = options.filter;
    const int tab = AppSettings.BrowserActiveTab;
    if (browserOpen)
    {
        filter.images = (tab == 0 && AppSettings.GeneralViewImages != 0) || tab == 1;
        filter.videos = (tab == 0 && AppSettings.GeneralPlayVideos != 0) || tab == 2;
        filter.audio = (tab == 0 && AppSettings.GeneralPlayMusic != 0) || tab == 3;
    }
    else
    {
        filter.images = AppSettings.GeneralViewImages != 0;
        filter.videos = AppSettings.GeneralPlayVideos != 0;
        filter.audio = AppSettings.GeneralPlayMusic != 0;
    }
    filter.all = filter.images && filter.videos && filter.audio;
    options.showHiddenFiles = AppSettings.GeneralShowHiddenFiles != 0;
    options.sortMode = AppSettings.GeneralSortOrder;
    options.ascending = AppSettings.GeneralSortAscending;
    return options;
}

EntryList FileListView()
{
    return EntryList{FileList, FileCount, FileList && FileList == RoomBlock ? RoomRecords : FileCount};
}

void StoreFileList(const EntryList& list)
{
    FileList = list.entries;
    FileCount = list.count;
    RoomBlock = list.entries;
    RoomRecords = list.room;
}

bool GrowList(EntryList& list)
{
    if (!GrowFileEntries(list.entries, list.count, kListStep))
        return false;
    list.room = list.count + kListStep;
    return true;
}

// Adds the entry and grows a list that has become full; false when there is no room for it.
bool AddEntry(EntryList& list, const FileEntry& entry)
{
    if (list.count >= list.room && !GrowList(list))
        return false;
    list.entries[list.count++] = entry;
    if (list.count == list.room)
        GrowList(list);
    return true;
}

// The folder's entries, in the order the file system lists them, until the visitor answers false.
template <typename Visit> void VisitFolder(std::u16string_view folder, Visit visit)
{
    if (folder.empty())
        return;
    std::u16string pattern(folder);
    if (pattern.back() != u'/')
        pattern += u'/';
    pattern += u"*.*";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
    {
        if (!visit(data))
            break;
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// The entry's path in the folder. A path that does not fit a record is refused, never cut: the
// shorter path could name another file, which the file commands would then act on.
bool SetEntryPath(std::u16string_view folder, const WCHAR* name, FileEntry& entry)
{
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    path += name;
    if (path.size() >= kRecordPathUnits)
        return false;
    path.copy(entry.Path, path.size());
    entry.Path[path.size()] = 0;
    return true;
}

FILETIME ToLocalTime(const FILETIME& utc)
{
    SYSTEMTIME universal, local;
    FILETIME result;
    if (FileTimeToSystemTime(&utc, &universal) &&
        SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) && SystemTimeToFileTime(&local, &result))
        return result;
    return utc;
}

// The entry of a folder's file or sub-folder: path, size and the last-write time in local time,
// also as its date.
bool FillEntry(std::u16string_view folder, const WIN32_FIND_DATAW& data, FileEntry& entry)
{
    entry = FileEntry();
    if (!SetEntryPath(folder, data.cFileName, entry))
        return false;
    entry.Size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.LastWriteTime = ToLocalTime(data.ftLastWriteTime);
    entry.Date = entry.LastWriteTime;
    return true;
}

bool TakeFile(const WIN32_FIND_DATAW& data, const ListOptions& options)
{
    const WCHAR* name = data.cFileName;
    if (name[0] == u'.' || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !options.showHiddenFiles)
        return false;
    if (!u16chr(name, u'.'))
        return false;
    const int type = FileNameToFileType(name);
    const MediaFilter& filter = options.filter;
    if (filter.all)
        return type != kFileTypeUnknown && type != kFileTypeQSLLIST;
    return (filter.images && IsViewerImageType(type) && type != kFileTypePDF) ||
           (filter.videos && IsVideoType(type)) || (filter.audio && IsAudioType(type));
}

bool TakeCachedFacts(ViewerFolderListHost* host, FileEntry& entry)
{
    FILETIME date{};
    BYTE rating = 0;
    if (!host || !host->FindCachedDateAndRating(entry.Path, entry.LastWriteTime, entry.Size, date, rating))
        return false;
    entry.Date = date;
    entry.Rating = rating;
    return true;
}

void ReadRecordingDate(FileEntry& entry)
{
    FILETIME date;
    if (ReadMediaDate(entry.Path, date, nullptr))
        entry.Date = date;
}

// The shown file's entry when it is not listed: its size and last-write time (UTC, as the file
// system reports it) from the open file, all 0 when it cannot be opened.
FileEntry ShownFileEntry(const std::u16string& shown)
{
    FileEntry entry;
    shown.copy(entry.Path, shown.size());
    entry.Path[shown.size()] = 0;
    ResolvePathThroughShell(entry.Path, static_cast<int>(kRecordPathUnits));
    HANDLE file =
        CreateFileW(entry.Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return entry;
    LARGE_INTEGER size{};
    FILETIME written{};
    if (GetFileSizeEx(file, &size) && GetFileTime(file, nullptr, nullptr, &written))
    {
        entry.Size = static_cast<ULONGLONG>(size.QuadPart);
        entry.LastWriteTime = written;
        entry.Date = written;
    }
    CloseHandle(file);
    return entry;
}

// The index of the shown file, appended when it is not listed; 0 without one. A record that
// holds the path exactly is preferred to one that differs in case: on a file system that tells
// them apart they are two files.
int PlaceShownFile(EntryList& list, const std::u16string& shown)
{
    if (shown.empty())
        return 0;
    for (int i = 0; i < list.count; ++i)
        if (shown ==
            std::u16string_view(list.entries[i].Path, u16nlen(list.entries[i].Path, kRecordPathUnits)))
            return i;
    int index = 0;
    if (FindFileEntry(list.entries, list.count, shown.c_str(), index))
        return index;
    if (!AppendFileEntry(list.entries, ShownFileEntry(shown), list.count))
    {
        // No entry could name the shown file, so none may stand at its index.
        list.count = 0;
        return 0;
    }
    list.room = list.count;
    return list.count - 1;
}

// The progress bar of a long date scan, a tool window centred on the main window.
class DateProgress
{
public:
    DateProgress() = default;
    DateProgress(const DateProgress&) = delete;
    DateProgress& operator=(const DateProgress&) = delete;
    ~DateProgress()
    {
        if (bar.GetHwnd())
            bar.Destroy();
    }

    bool Shown() { return bar.GetHwnd() != nullptr; }

    void Show(int count)
    {
        if (!MainHwnd)
            return;
        RECT client{};
        GetClientRect(MainHwnd, &client);
        CREATESTRUCTW cs{};
        cs.cx = ScaleByDpi(250);
        cs.cy = ScaleByDpi(25);
        cs.x = (client.right - client.left - cs.cx) / 2;
        cs.y = (client.bottom - client.top - cs.cy) / 2;
        bar.PreCreate(cs);
        if (!bar.Create(MainHwnd, nullptr, WS_VISIBLE, WS_EX_TOPMOST | WS_EX_TOOLWINDOW))
            return;
        NWinApp* app = NGetWinApp();
        bar.text = app ? app->GetLanguage().GetText(u"Messages", u"ScanningExifDates", true)
                       : NString(u"ScanningExifDates");
        Step(0, count);
        EnableWindow(MainHwnd, FALSE);
    }

    void Step(int position, int count)
    {
        bar.position = static_cast<unsigned>(position);
        bar.range = static_cast<unsigned>(count);
        InvalidateRect(bar.GetHwnd(), nullptr, FALSE);
        UpdateWindow(bar.GetHwnd());
    }

private:
    NProgressbar bar;
};

// One waiting message of the thread, so that the user interface stays responsive; false once the
// message loop was asked to end (the request is put back for it).
bool DispatchOneMessage()
{
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        return true;
    if (message.message == WM_QUIT)
    {
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

int DateProgressThreshold(const WCHAR* folder)
{
    const UINT type = (DriveTypeQuery ? DriveTypeQuery : GetDriveTypeW)(folder);
    return type == DRIVE_REMOVABLE || type == DRIVE_REMOTE || type == DRIVE_CDROM ? 70 : 250;
}

// A viewer scan: the worker block (the two paths and what the build read of the settings), and
// the list its thread fills, which the user-interface thread takes once the thread is joined.
struct ViewerScan
{
    ViewerScan() = default;
    ViewerScan(const ViewerScan&) = delete;
    ViewerScan& operator=(const ViewerScan&) = delete;
    ~ViewerScan()
    {
        if (thread.joinable())
        {
            thread.request_stop();
            thread.join();
        }
        delete[] list.entries;
    }

    std::u16string folder;
    std::u16string shownFile;
    ListOptions options;
    ViewerFolderListHost* host = nullptr;
    HWND mainWindow = nullptr;
    LPARAM number = 0;
    EntryList list;
    int current = 0;
    std::jthread thread;
};

std::unique_ptr<ViewerScan> RunningScan;
LPARAM ScanNumber = 0;
// The running scan's stop request, which RequestViewerScanStop may reach from another thread.
std::mutex ScanStopLock;
std::stop_source ScanStop{std::nostopstate};

void Report(const ViewerScan& scan, WPARAM what)
{
    PostMessageW(scan.mainWindow, WM_APP_VIEWERSCAN, what, scan.number);
}

void ViewerScanThread(std::stop_token stop, ViewerScan* scan)
{
    Report(*scan, kViewerScanRefresh);
    bool stopped = false;
    VisitFolder(scan->folder,
                [&](const WIN32_FIND_DATAW& data)
                {
                    if (stop.stop_requested())
                    {
                        stopped = true;
                        return false;
                    }
                    FileEntry entry;
                    if (!TakeFile(data, scan->options) || !FillEntry(scan->folder, data, entry))
                        return true;
                    if (!TakeCachedFacts(scan->host, entry))
                        ReadRecordingDate(entry);
                    return AddEntry(scan->list, entry);
                });
    // Stopped: the list keeps what was filled so far, unsorted, and nobody is told.
    if (stopped)
        return;
    if (scan->list.count > 1)
    {
        Report(*scan, kViewerScanRefresh);
        SortFileEntries(scan->list.entries, static_cast<uint32_t>(scan->list.count), scan->options.sortMode,
                        scan->options.ascending);
    }
    scan->current = PlaceShownFile(scan->list, scan->shownFile);
    Report(*scan, kViewerScanFinished);
}

// After the join: the scan's list becomes FileList.
void TakeScanList()
{
    std::unique_ptr<ViewerScan> scan = std::move(RunningScan);
    {
        std::lock_guard<std::mutex> hold(ScanStopLock);
        ScanStop = std::stop_source(std::nostopstate);
    }
    if (scan->thread.joinable())
        scan->thread.join();
    delete[] FileList;
    StoreFileList(scan->list);
    CurrentFileIndex = scan->current;
    scan->list = EntryList();
    ViewerScanRunning = 0;
}

// Hands the build to a viewer scan; false when no thread could be started.
bool StartViewerScan(const std::u16string& folder, const std::u16string& shown)
{
    auto scan = std::make_unique<ViewerScan>();
    scan->folder = folder;
    scan->shownFile = shown;
    scan->options = BuildOptions;
    scan->host = Host;
    scan->mainWindow = MainHwnd;
    scan->number = ++ScanNumber;
    scan->list = FileListView();
    try
    {
        scan->thread = std::jthread(ViewerScanThread, scan.get());
    }
    catch (const std::system_error&)
    {
        scan->list = EntryList();
        return false;
    }
    // While the scan runs the list is its own; nobody else sees a block it may replace.
    FileList = nullptr;
    FileCount = 0;
    RoomBlock = nullptr;
    ViewerScanRunning = 1;
    {
        std::lock_guard<std::mutex> hold(ScanStopLock);
        ScanStop = scan->thread.get_stop_source();
    }
    RunningScan = std::move(scan);
    return true;
}
} // namespace

void SetViewerFolderListHost(ViewerFolderListHost* host)
{
    StopViewerScan();
    Host = host;
}

ViewerDriveTypeQuery SetViewerDriveTypeQuery(ViewerDriveTypeQuery query)
{
    const ViewerDriveTypeQuery previous = DriveTypeQuery;
    DriveTypeQuery = query;
    return previous;
}

bool IsViewerImageType(int type)
{
    return type != kFileTypeUnknown && type != kFileTypeSND && type != kFileTypeVID &&
           type != kFileTypeQSLLIST;
}

bool IsVideoType(int type)
{
    return type == kFileTypeVID;
}

bool IsAudioType(int type)
{
    return type == kFileTypeSND;
}

void BuildViewerFileList(const WCHAR* currentFile, const WCHAR* folder)
{
    // Both may point into the list about to be freed.
    const std::u16string shown = currentFile ? std::u16string(currentFile) : std::u16string();
    const std::u16string folderPath = folder ? std::u16string(folder) : std::u16string();
    StopViewerScan();
    if (Host)
        Host->StopListReaders();
    FileCount = 0;
    CurrentFileIndex = 0;
    const bool browserOpen = Host && Host->IsBrowserOpen();
    BuildOptions = ReadListOptions(browserOpen);
    delete[] FileList;
    FileList = new (std::nothrow) FileEntry[kListStep];
    RoomBlock = FileList;
    RoomRecords = FileList ? kListStep : 0;
    // Without a record that could name the shown file, no index may be taken for it.
    if (!FileList || shown.size() >= kRecordPathUnits)
        return;
    if (DisplayMode != kDisplayBrowser && !browserOpen && !SyncFileListScan && MainHwnd &&
        StartViewerScan(folderPath, shown))
        return;

    const unsigned build = ++BuildNumber;
    ScanFolderIntoFileList(folderPath.c_str());
    if (MainHwnd)
        EnableWindow(MainHwnd, TRUE);
    // A build started from a message of the progress loop has replaced the list meanwhile.
    if (build != BuildNumber || !FileList)
        return;
    EntryList list = FileListView();
    if (list.count > 1)
        SortFileEntries(list.entries, static_cast<uint32_t>(list.count), BuildOptions.sortMode,
                        BuildOptions.ascending);
    CurrentFileIndex = PlaceShownFile(list, shown);
    StoreFileList(list);
}

void ScanFolderIntoFileList(const WCHAR* folder)
{
    if (!FileList || !folder)
        return;
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    const std::u16string_view folderPath(folder);
    EntryList list = FileListView();
    int hits = 0;
    VisitFolder(folderPath,
                [&](const WIN32_FIND_DATAW& data)
                {
                    FileEntry entry;
                    if (!TakeFile(data, BuildOptions) || !FillEntry(folderPath, data, entry))
                        return true;
                    if (TakeCachedFacts(Host, entry))
                        ++hits;
                    return AddEntry(list, entry);
                });
    StoreFileList(list);

    DateProgress progress;
    if (FileCount - hits > DateProgressThreshold(folder))
        progress.Show(FileCount);
    // The dispatched messages may change the list: it is read anew for every entry, and a list
    // that another build has replaced is left to that build.
    const FileEntry* const block = FileList;
    bool dispatching = true;
    for (int i = 0; i < FileCount && FileList == block; ++i)
    {
        if (TakeCachedFacts(Host, FileList[i]))
            continue;
        ReadRecordingDate(FileList[i]);
        if (progress.Shown())
        {
            progress.Step(i, FileCount);
            if (dispatching)
                dispatching = DispatchOneMessage();
        }
    }
}

void BuildSubfolderList(const WCHAR* folder)
{
    if (Host)
        Host->StopListReaders();
    SubfolderCount = 0;
    delete[] SubfolderList;
    SubfolderList = nullptr;
    if (AppSettings.BrowserHideSubfolders || !folder)
        return;
    const std::u16string_view folderPath(folder);
    const bool showHidden = AppSettings.GeneralShowHiddenFolders != 0;
    auto take = [showHidden, folderPath](const WIN32_FIND_DATAW& data, FileEntry& entry)
    {
        if (data.cFileName[0] == u'.' || !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return false;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !showHidden)
            return false;
        return FillEntry(folderPath, data, entry);
    };
    int found = 0;
    VisitFolder(folderPath,
                [&](const WIN32_FIND_DATAW& data)
                {
                    FileEntry entry;
                    found += take(data, entry) ? 1 : 0;
                    return true;
                });
    if (found == 0)
        return;
    SubfolderList = new (std::nothrow) FileEntry[static_cast<size_t>(found)];
    if (!SubfolderList)
        return;
    // The folder may have changed between the two listings: at most the counted ones are kept.
    VisitFolder(folderPath,
                [&](const WIN32_FIND_DATAW& data)
                {
                    if (take(data, SubfolderList[SubfolderCount]))
                        ++SubfolderCount;
                    return SubfolderCount < found;
                });
    if (SubfolderCount > 1)
    {
        // Folders have no recording date or rating: those orders sort them by their time.
        int mode = AppSettings.GeneralSortOrder;
        if (mode == kSortByRecordingDate || mode == kSortByRating)
            mode = kSortByFileTime;
        SortFileEntries(SubfolderList, static_cast<uint32_t>(SubfolderCount), mode,
                        AppSettings.GeneralSortAscending);
    }
}

void StopViewerScan()
{
    if (!RunningScan)
    {
        ViewerScanRunning = 0;
        return;
    }
    // Joined, never abandoned: the list is taken only when the thread can no longer write it.
    RunningScan->thread.request_stop();
    TakeScanList();
}

void RequestViewerScanStop()
{
    std::lock_guard<std::mutex> hold(ScanStopLock);
    ScanStop.request_stop();
}

bool OnViewerScanMessage(WPARAM what, LPARAM scan)
{
    // A scan stopped before its message arrived has been taken already, and a new one has a new
    // number.
    if (what != kViewerScanFinished || !RunningScan || RunningScan->number != scan)
        return false;
    TakeScanList();
    return true;
}

void FreeFileLists()
{
    StopViewerScan();
    delete[] FileList;
    FileList = nullptr;
    FileCount = 0;
    RoomBlock = nullptr;
    RoomRecords = 0;
    delete[] SubfolderList;
    SubfolderList = nullptr;
    SubfolderCount = 0;
}
