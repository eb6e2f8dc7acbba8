#pragma once
// What the viewer's sound panel and video window need of the main window and the application,
// which live above the media library: the players the application holds, the video control bar,
// the main window's bars and monitor, and the browser's state. The main window implements it and
// registers itself once it exists; until then (and in tools) the least host answers: its own
// players, no control bar, no bars, the primary monitor, no browser.
#include "platform/winapi.h"

class NDirectShowPlayer;
class NMediaFoundation;

class MediaWindowHost
{
public:
    virtual NDirectShowPlayer& VideoPlayer();
    virtual NMediaFoundation& MediaLibrary();
    // The player bar of the shown medium: started with its format and length in milliseconds
    // (fixed delay for a video), and closed.
    virtual void StartPlayBar(int format, int milliseconds, bool fixedDelay) {}
    virtual void ClosePlayBar() {}

    // The video control bar: made as a pop-up owned by the main window, placed, told the file and
    // redrawn; B, its band, is half the height of its skin picture.
    virtual void CreateControlBar() {}
    virtual void DestroyControlBar() {}
    virtual int ControlBarBand() { return 0; }
    virtual bool ControlBarsShown() { return false; }
    virtual void PlaceControlBar(int x, int y, int width, int height, bool onScreen) {}
    virtual void SetControlBarMedia(const WCHAR* path, int width, int height) {}
    virtual void RedrawControlBar(int parts) {}
    virtual HWND ControlBarWindow() { return nullptr; }

    // The main window's bars, bottom to top; the status bar's height while shown, else 0.
    virtual int StatusBarHeight() { return 0; }
    virtual bool ThumbnailBarShown() { return false; }
    virtual void BarWindows(HWND* windows, int capacity) {}
    virtual void UpdateStatusText() {}
    virtual void UpdateCommandStates() {}
    // The monitor that holds the main window (ReadMonitorMetrics).
    virtual SIZE MonitorSize();
    // The presentation window on a second monitor, else null.
    virtual HWND PresentationWindow() { return nullptr; }

    // The browser: active with its panes shown, its view style and preview orientation, its
    // layout, file-information refresh and windows to keep above the video.
    virtual bool BrowserPanesShown() { return false; }
    virtual int BrowserViewStyle() { return 0; }
    virtual int BrowserPreviewOrientation() { return 0; }
    virtual void LayoutBrowser() {}
    virtual void RefreshBrowserFileInfo() {}
    virtual void BrowserWindows(HWND* windows, int capacity) {}

protected:
    ~MediaWindowHost() = default;
};

// The registered host, or the least one.
MediaWindowHost& GetMediaWindowHost();
void SetMediaWindowHost(MediaWindowHost* host);
