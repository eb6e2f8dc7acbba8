#pragma once
// What the browser frame asks of the main window it lives in. The main window's side
// (app/MainWindowBrowser.cpp) implements it and registers it once, before the first window; the
// frame reaches it on every call through GetBrowserHost and works without one (no bars, no
// monitors, no cache), as the tests of the frame do.
#include "platform/winapi.h"

#include <vector>

class CBrowserCache;

class BrowserHost
{
public:
    // The height of one button of the menu bar: the panes begin below it.
    virtual int MenuButtonHeight() = 0;
    // The rebar whose bands 1 and 2 (the tool bars) the browser hides, the status bar; null when none.
    virtual HWND ReBarWindow() = 0;
    virtual HWND StatusBarWindow() = 0;
    virtual void SetThumbnailBarVisible(bool visible) = 0;
    // Whether the thumbnail bar under the viewer shows.
    virtual bool ThumbnailBarVisible() { return false; }
    // Refreshes and answers the display monitors.
    virtual std::vector<HMONITOR> RefreshMonitors() = 0;
    // The viewer's window placement for a picture of the size.
    virtual void ComputeWinSize(int width, int height) = 0;
    virtual void UpdatePanState() = 0;
    virtual void PositionBorderLines() = 0;
    virtual void UpdateCommandStates() = 0;
    virtual void ShowFadeOutOverlay() = 0;
    // The main window's own parts that follow the panes (panels, navigator, players, hover controls).
    virtual void LayoutOtherParts() = 0;
    // The thumbnail cache, null when none.
    virtual CBrowserCache* ThumbnailCache() = 0;
    // The fading notice with the skin's picture of that name over the main window.
    virtual void ShowFadingNotify(const char*) {}
    // The slide-show menu under the button; false when there is none to show.
    virtual bool ShowSlideShowMenu(HWND) { return false; }
    // Whether the animation bar is active (an animation is shown).
    virtual bool AnimationBarActive() { return false; }
    // Whether that animation is playing now.
    virtual bool AnimationBarPlaying() { return false; }
    // The photo-backup menu of the shown file at a screen point, the choice carried out.
    virtual void ShowPhotoBackupMenu(POINT) {}
    // Selects the main tab control's tab (1 quick fix, 2 edit).
    virtual void SelectMainTab(int) {}

protected:
    ~BrowserHost() = default;
};

// The registered host, null when none. Returns the host registered before.
BrowserHost* GetBrowserHost();
BrowserHost* SetBrowserHost(BrowserHost* host);
