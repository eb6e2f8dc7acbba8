#pragma once
// Full screen: the shown picture alone on the monitor that holds the pointer, with a small control
// bar and an information tip at the bottom; after three seconds without pointer movement the
// pointer and the remaining controls go.
#include "base/NString.h"
#include "platform/winapi.h"

class FullScreenImageControls;

// What full screen asks of the main window: its bars and panes and the parts of the viewer that
// come and go with the pointer.
class FullScreenHost
{
public:
    virtual ~FullScreenHost() = default;
    virtual HWND Window() = 0;
    virtual FullScreenImageControls& Controls() = 0;
    virtual ULONGLONG Ticks() = 0;
    virtual POINT CursorPosition() = 0;
    // The rectangle of the monitor that holds the pointer (the primary one when none does).
    virtual RECT MonitorAtCursor() = 0;
    virtual void ShowInfo(const WCHAR* text) = 0;
    virtual bool BrowserOpen() = 0;
    virtual bool BrowserShowing() = 0;
    virtual void HideBrowserPanes() = 0;
    virtual void ShowBrowserPanes() = 0;
    virtual void ShowModernMenu(int command) = 0;
    virtual int StatusBarHeight(bool& visible) = 0;
    virtual void ShowStatusBar(bool show) = 0;
    virtual void ShowThumbnailBar(bool show) = 0;
    virtual void ClosePanels() = 0;
    virtual void SelectFirstTab() = 0;
    virtual int ToolBarHeight(bool& visible) = 0;
    virtual void ShowToolBar(bool show) = 0;
    virtual void ReadMonitorMetrics() = 0;
    virtual void PlaceDescription() = 0;
    virtual void ShowVideoControls(bool show) = 0;
    // The video controls' window exists and holds the screen point.
    virtual bool OverVideoControls(POINT screen) = 0;
    virtual void ShowNavigator(bool show) = 0;
    virtual void ShowMiniMap(bool show) = 0;
    virtual void ShowDescription(bool show) = 0;
    // The animation bar, when active and shown, reserves its room (or gives it back).
    virtual void ReserveAnimationSpace(bool shown) = 0;
    virtual void AfterModeChange() = 0;
    virtual int RetouchTool() = 0;
    virtual int MainTab() = 0;
    virtual void FinishLeaving() = 0;
    // Hides or shows the pointer.
    virtual void ShowPointer(bool show) = 0;
};

// The host full screen works with; the main window registers itself from its creation to its end.
void SetFullScreenHost(FullScreenHost* host);

// Outside full screen enters it; in full screen leaves it (with the leave flag, the setting
// "GeneralAlwaysStartInPresentationMode" on and the browser closed, the program closes instead).
void ToggleFullScreen(bool leave);
// Full screen's idle timer: after three seconds without pointer movement the cursor and the bars go,
// unless the pointer is over the video controls.
void CheckFullScreenIdle();
// Rebuilds the full-screen information text of the shown file.
void FormatFullScreenInfo();

// The information text: the name in double quotes, the date text, the size and the place in the
// folder.
NString FullScreenInfoText(const WCHAR* fileName, const WCHAR* dateText, int width, int height, int index, int count);

// The state kept across the switch.
struct FullScreenState
{
    bool fromBrowser = false;
    bool wasMaximized = false;
    RECT windowRect{};
    ULONGLONG idleStart = 0;
    bool idleStarted = false;
    POINT lastCursor{};
};
const FullScreenState& CurrentFullScreenState();
