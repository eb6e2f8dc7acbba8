#pragma once
// The viewer's lists of the current folder: FileList with the folder's media files of the wanted
// kinds, each with its recording date and rating, sorted by the user's sort order and with the
// shown file placed at CurrentFileIndex; SubfolderList with its sub-folders.
//
// In the viewer with the browser closed the file list is built by a worker, the viewer scan, that
// fills a list of its own: while ViewerScanRunning is set FileList is null and FileCount 0, and the
// scan's list becomes FileList on the user-interface thread when the scan has ended (its
// WM_APP_VIEWERSCAN message, or StopViewerScan). In every other case the list is built at once on
// the calling thread. Everything here but the scan itself runs on the user-interface thread.
#include "platform/winapi.h"

// What the folder list asks of the parts above the viewer: the application registers it once at
// start-up. Without one the browser counts as closed and the thumbnail cache holds nothing.
class ViewerFolderListHost
{
public:
    virtual ~ViewerFolderListHost() = default;
    // The browser frame has opened a folder; asked on the user-interface thread.
    virtual bool IsBrowserOpen() = 0;
    // The recording date and rating of the thumbnail cache's record of the path when it holds one
    // of exactly this last-write time (local time) and size; asked on the scan's thread too.
    virtual bool FindCachedDateAndRating(const WCHAR* path, const FILETIME& lastWrite, ULONGLONG size,
                                         FILETIME& date, BYTE& rating) = 0;
    // The lists are about to be freed: the browser's workers, which read them, end first.
    virtual void StopListReaders() {}
};
// A running scan is stopped first, so that a host is never asked after it was replaced.
void SetViewerFolderListHost(ViewerFolderListHost* host);

// The kind of drive that holds a path (DRIVE_REMOVABLE, DRIVE_REMOTE, ...), asked for the date
// progress threshold. Null stands for GetDriveTypeW. Answers the query it replaces.
using ViewerDriveTypeQuery = UINT (*)(LPCWSTR path);
ViewerDriveTypeQuery SetViewerDriveTypeQuery(ViewerDriveTypeQuery query);

// Rebuilds FileList, FileCount and CurrentFileIndex for the folder (at most 259 units) with the
// shown file (null: none), which may point into the old FileList. A shown file that is not listed
// is appended behind the sorted list. Paths that do not fit a record are never cut: such a file is
// left out, and with such a shown file the list stays empty, as no entry could name it.
void BuildViewerFileList(const WCHAR* currentFile, const WCHAR* folder);
// Rebuilds SubfolderList and SubfolderCount.
void BuildSubfolderList(const WCHAR* folder);
// Appends the folder's wanted files to FileList, then reads the dates of the whole list on the
// calling thread; when many dates are to be read, under a progress bar on the main window, which
// is disabled then (BuildViewerFileList enables it again) while one waiting message is dispatched
// per date.
void ScanFolderIntoFileList(const WCHAR* folder);
// Ends a running viewer scan: asks it to stop, waits for its thread and makes what it listed so far
// FileList; clears ViewerScanRunning. Nothing while none runs.
void StopViewerScan();
// Asks a running scan to stop before its next file without waiting for it; from any thread.
void RequestViewerScanStop();

// wParam of WM_APP_VIEWERSCAN, which the scan posts to the main window (lParam: the scan's number).
enum : WPARAM
{
    // Refresh the command states.
    kViewerScanRefresh = 0,
    // The scan has built its list.
    kViewerScanFinished = 1
};
// The main window's handling of WM_APP_VIEWERSCAN: true once the running scan has finished and its
// list is FileList, when the browser's folder loader is to be restarted. The main window
// refreshes its command states after every one of these messages.
bool OnViewerScanMessage(WPARAM what, LPARAM scan);

// Frees FileList and SubfolderList (a running scan is stopped first) and sets them null.
void FreeFileLists();

// The format identifiers of the folder list: images are all but 0 (unrecognised), 39 (audio), 42
// (video) and 46 (slide-show list).
bool IsViewerImageType(int type);
bool IsVideoType(int type);
bool IsAudioType(int type);
