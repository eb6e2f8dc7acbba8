#pragma once
// The program's shared state: the one application object, its main window, the shown file, the
// current folder's file and sub-folder arrays, the display mode, the zoom and pan of the viewer
// and the flags its parts share. Read and written on the UI thread only, except the busy-cursor
// countdown and the workers' stop flags, which are atomic.
#include "platform/winapi.h"
#include "ui/NWinApp.h"

#include <atomic>

class MyApplication;
class NImageFile;
struct FileEntry;

// The application object from its construction to its destruction, else null.
extern MyApplication* TheApplication;
// The main window from its creation to its destruction, else null.
extern HWND MainHwnd;
extern HINSTANCE InstanceHandle;

// Display modes.
enum : int
{
    kDisplayViewer = 0,
    kDisplayBrowser = 1,
    kDisplayFullScreen = 2
};
extern int DisplayMode;

// The shown file, null while none is shown.
extern NImageFile* CurrentImage;
// What the viewer shows.
enum : int
{
    kMediaNothingLoaded = 0,
    kMediaLoaded = 1,
    kMediaLoadFailed = 2,
    kMediaWithoutFile = 3
};
extern int MediaLoadState;

// The current folder's files and sub-folders (the content list numbers the sub-folders first).
extern FileEntry* FileList;
extern int FileCount;
extern FileEntry* SubfolderList;
extern int SubfolderCount;
extern int CurrentFileIndex;
// The index CurrentFileIndex held before the last step to the next or previous file.
extern int PreviousFileIndex;
// The file shown before the current one in a running slideshow.
extern int SlideShowPreviousIndex;
// The current folder, which is also the process's current directory.
extern WCHAR CurrentFolderPath[260];

// The viewer's zoom (1 = 100 %) and pan of the shown picture.
extern float ZoomLevel;
extern POINT PanOffset;
extern POINT ImagePosition;
extern POINT LastPanOffset;
extern BYTE CanPanHorizontally;
extern BYTE CanPanVertically;
// Two pictures side by side when not 0: the picture width counts twice.
extern int CompareMode;
// Room taken by the bars and panes at each side of the client area.
extern RECT ImageAreaMargins;

// The viewer's rectangular selection in pixels of the shown picture (right and bottom exclusive),
// empty when none; also the current drawing object's rectangle.
extern RECT SelectionRect;
// The viewer repeats the picture over the whole image area.
extern BYTE TileMapView;
// Milliseconds the load of the shown file took.
extern int LastLoadTime;
// A save of the shown picture was carried out since it was opened, whether or not it wrote.
extern BYTE ShownFileSaved;
// The page of a multi-page file that the next load decodes.
extern int PageIndex;

// What the viewer shows of the picture's channels: 0 all channels, 4 the alpha channel as a picture.
extern int ChannelViewMode;
// Added to the exposure with which high-dynamic-range files are loaded.
extern int ExposureStep;
// The loaded video's or sound's duration in milliseconds, 0 when none is known.
extern int MediaDurationMs;
// The four one-pixel black frames that outline the image area, children of the main window.
extern HWND BorderLineLeft;
extern HWND BorderLineRight;
extern HWND BorderLineTop;
extern HWND BorderLineBottom;
// The GDI+ token of the main window's life.
extern ULONG_PTR GdiplusToken;

// The next placement fits the window to the picture.
extern BYTE ImageAreaChanged;
extern BYTE CursorShown;
// The main window and the thumbnail bar draw nothing while it is set.
extern BYTE PaintSuspended;
extern BYTE PrintingInProgress;
extern BYTE SkipNextRepaint;
extern BYTE UserMovedWindow;
extern BYTE UserSizedWindow;
extern BYTE ViewerScanRunning;
extern BYTE SyncFileListScan;
extern BYTE TrayIconShown;
extern BYTE NoTransitionOnce;
extern BYTE SlideShowRunning;
extern BYTE SlideShowPaused;
// The shown video or sound plays without its sound.
extern BYTE VideoMuted;

// The browser's workers end when their flag is set.
extern std::atomic<bool> LoaderStopRequested;
extern std::atomic<bool> ThumbnailStopRequested;

// The message loop's busy-cursor watchdog: the UI thread's identifier from the loop's first
// message on (0 before), the ticks left before the wait cursor shows, and the cursor it replaced.
// AcceleratorsEnabled, the loop's accelerator switch, is the window framework's (ui/NWinApp.h).
extern DWORD UiThreadId;
extern std::atomic<int> BusyCountdown;
extern std::atomic<HCURSOR> SavedCursor;

// The viewer's state as the application object sets it before it makes the main window.
void ResetViewerState();
