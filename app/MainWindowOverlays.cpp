// The main window's overlays: a frozen copy of the screen in a click-through layered window that a
// thread of its own animates and fades away while the window changes what it shows; the fade of a
// monitor copy after full screen; and the zooming notice that confirms an action.
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/OverlayAnimation.h"
#include "base/AppSettings.h"
#include "image/NImageAlpha.h"
#include "image/NPainter.h"
#include "ui/DpiHelpers.h"
#include "ui/NAnimationClock.h"
#include "ui/NSkin.h"
#include "ui/Overlays.h"

#include <algorithm>

namespace
{
// Restores the thread's DPI context when the step ends.
class PerMonitorDpiScope
{
public:
    // The switch returns the context it replaced, or null when it failed. While it lasts, window
    // and monitor rectangles are in physical pixels, so a copied area matches the screen pixel for
    // pixel.
    PerMonitorDpiScope() : previous(SetThreadDpiContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {}
    ~PerMonitorDpiScope()
    {
        // Null means the switch never took place, so there is nothing to put back.
        if (previous)
            SetThreadDpiContext(previous);
    }
    // A copy would restore the context a second time, at a moment of its own.
    PerMonitorDpiScope(const PerMonitorDpiScope&) = delete;
    PerMonitorDpiScope& operator=(const PerMonitorDpiScope&) = delete;

private:
    DPI_AWARENESS_CONTEXT previous;
};

// COM for the thread's lifetime, when it could be started.
class ComScope
{
public:
    ComScope() : result(CoInitialize(nullptr)) {}
    ~ComScope()
    {
        // S_FALSE, for COM already started on the thread, counts as success and also needs its
        // CoUninitialize. A failed start must not be balanced, or it would undo someone else's.
        if (SUCCEEDED(result))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result;
};

// The client rectangle starts at 0,0, so its right and bottom are its width and height. A client
// area of 800 by 600 whose corner is at 100,50 gives 100,50,900,650.
RECT ClientOnScreen(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    return {corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
}

RECT MonitorUnderCursor()
{
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // Falls back to the primary monitor, whose top left corner is the origin of the screen
    // coordinates.
    if (!GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info))
        return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return info.rcMonitor;
}

// Waits for the thread while answering the messages sent to this one: the thread moves and draws
// the overlay window, which belongs to this thread.
void JoinAnswering(HANDLE thread)
{
    for (;;)
    {
        // Only sent messages wake the wait, so posted input left in the queue cannot make the loop
        // spin. A failed wait also ends it, otherwise a bad handle would keep it here for good.
        const DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0 || result == WAIT_FAILED)
            return;
        MSG msg;
        // Looking into the queue is enough to have waiting sent messages delivered. Posted ones
        // stay for the normal message loop, so nothing else of the program runs in the middle of a
        // join.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // delivers the sent messages only
    }
}

void DrawRing(NPainter& painter, const NImage& picture, const OverlayRing& ring)
{
    // The unit is both the thickness of the pen and the measure of the ring. With a unit of 7 and
    // a size of 4 the side is 28, so in an 800 by 600 picture the box runs from 386,286 to
    // 414,314.
    const int unit = ScaleByDpi(7);
    const int side = unit * ring.Size();
    const int left = picture.width / 2 - side / 2, top = picture.height / 2 - side / 2;
    painter.DrawEllipse(left, top, left + side, top + side, unit, ring.Colour(), ring.Opacity(), DashStyleDot,
                        LineCapRound, 0);
}

// Gives null when GDI+ cannot draw on the DC. The caller has to release the graphics it gets.
GpGraphics* AntiAliasedGraphics(HDC dc)
{
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != Ok)
        return nullptr;
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    return graphics;
}
} // namespace

bool CopyScreenForOverlay(NImage& picture, const RECT& source, COLORREF fill, HWND mainWindow)
{
    if (!OverlayRectUsable(source))
        return false;
    const int width = source.right - source.left, height = source.bottom - source.top;
    // The fill is what stays visible wherever the screen copy below brings nothing, since a failed
    // copy still counts as a picture.
    if (!picture.Create(width, height, 32, fill))
        return false;
    // The program's own window is left out of captures; the copy must show it all the same.
    const bool excluded = AppSettings.PrivacyDisableScreenCapture != 0 && mainWindow;
    // The exclusion must be lifted before the copy and set again right after it, so that the
    // window is open to other captures only for that moment.
    if (excluded)
        SetWindowDisplayAffinity(mainWindow, WDA_NONE);
    if (HDC screen = GetDC(nullptr))
    {
        SetStretchBltMode(picture.dc, COLORONCOLOR);
        // CAPTUREBLT brings layered windows into the copy too. Source and target have the same
        // size, so nothing is scaled.
        StretchBlt(picture.dc, 0, 0, width, height, screen, source.left, source.top, width, height,
                   SRCCOPY | CAPTUREBLT);
        ReleaseDC(nullptr, screen);
    }
    if (excluded)
        SetWindowDisplayAffinity(mainWindow, WDA_EXCLUDEFROMCAPTURE);
    // A GDI copy leaves no usable alpha in a 32-bit picture. Without this the layered window could
    // come out transparent.
    picture.FillChannel(4, 255);
    return true;
}

// Puts a copy of the picture in a window exactly over the source rectangle. The caller sets
// overlayAlpha first, because the first drawing already uses it. False means that no window is
// left behind.
bool MyMainWindow::LayOverlayWindow(const RECT& source, const NImage& picture)
{
    NWindowLayered& window = overlayWindows[0];
    window.Destroy();
    // Never activated: a desktop that gave it the focus would take the keys from the main window.
    if (!window.Create(hwnd, u"", WS_POPUP, WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE) ||
        !window.picture.CopyFrom(picture))
    {
        window.Destroy();
        return false;
    }
    HWND handle = window.GetHwnd();
    SetWindowDisplayAffinity(handle, AppSettings.PrivacyDisableScreenCapture == 1 ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE);
    // Placed and sized while still hidden. It is drawn next and shown last, so that an empty or
    // misplaced window never flashes up.
    SetWindowPos(handle, nullptr, source.left, source.top, source.right - source.left, source.bottom - source.top,
                 SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE);
    window.UpdateLayered(overlayAlpha);
    SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // The keys stay with the main window even if showing the overlay moved the focus.
    SetFocus(hwnd);
    return true;
}

// Takes the copy, lays the window and starts the routine that fades it. When a step fails there is
// simply no overlay, and the change of view goes on without one.
void MyMainWindow::StartOverlay(OverlayKind kind, LPTHREAD_START_ROUTINE routine)
{
    StopOverlay(kind);
    overlayWindows[0].Destroy();
    PerMonitorDpiScope dpi;
    // Set after the stop above, which leaves the alpha at 0.
    overlayAlpha = 255;
    const bool visible = IsWindowVisible(hwnd) != 0;
    if (kind == kOverlayShake && !visible)
        return;
    // With the main window hidden there is no client area to copy, so the monitor under the cursor
    // is taken. The shake has already returned in that case.
    const RECT source = visible ? ClientOnScreen(hwnd) : MonitorUnderCursor();
    NImage picture;
    const COLORREF fill = kind == kOverlayShake ? RGB(255, 255, 255) : RGB(0, 255, 0);
    // The copy comes before the new window is laid, or the overlay would photograph itself.
    if (!CopyScreenForOverlay(picture, source, fill, hwnd) || !LayOverlayWindow(source, picture))
        return;
    // These are cleared before the thread exists, since it reads them from its first pass on. A
    // stop request left from the last run would end it at once.
    overlayStopRequested = false;
    overlayPaintSeen = false;
    overlayFinished[kind] = false;
    overlayThreads[kind] = CreateThread(nullptr, 0, routine, this, 0, nullptr);
    // Without a thread nothing would fade the frozen copy, and it would stay on top of the window.
    if (!overlayThreads[kind])
        overlayWindows[0].Destroy();
}

// Does nothing when no thread of this kind was started, so it may be called at any time. The
// thread sees the request at its next pass and ends without posting its done message, because this
// function does the joining and closing.
void MyMainWindow::StopOverlay(OverlayKind kind)
{
    HANDLE& thread = overlayThreads[kind];
    if (!thread)
        return;
    overlayStopRequested = true;
    overlayAlpha = 0;
    // Joined, never abandoned: the window it draws on goes right after.
    JoinAnswering(thread);
    CloseHandle(thread);
    thread = nullptr;
}

void MyMainWindow::StopBubblesOverlay() { StopOverlay(kOverlayBubbles); }
void MyMainWindow::StopFadeOverlay() { StopOverlay(kOverlayFade); }
void MyMainWindow::StopSlideShowOverlay() { StopOverlay(kOverlayShake); }

void MyMainWindow::StopOverlayThreads()
{
    StopBubblesOverlay();
    StopFadeOverlay();
    StopSlideShowOverlay();
    // Taken back only after all three joins. Earlier, a thread that had not yet looked at the flag
    // would run on.
    overlayStopRequested = false;
}

// A handle stays set until its thread is joined, so one that has finished but is not yet joined
// still counts as running.
bool MyMainWindow::OverlayRunning() const
{
    return std::any_of(std::begin(overlayThreads), std::end(overlayThreads), [](HANDLE h) { return h != nullptr; });
}

void MyMainWindow::OnOverlayDone()
{
    // A thread that finished on its own has only its return left: it is joined here. The window
    // goes only when no thread draws on it, since a start may have followed the message.
    for (int kind = 0; kind < 3; ++kind)
        if (HANDLE& thread = overlayThreads[kind]; thread && overlayFinished[kind])
        {
            JoinAnswering(thread);
            CloseHandle(thread);
            thread = nullptr;
        }
    // If a fade starts while the message of a finished bubbles thread is on its way, the bubbles
    // handle is closed above, but the fade's is still set and the window stays.
    if (OverlayRunning())
        return;
    for (NWindowLayered& overlay : overlayWindows)
        overlay.Destroy();
}

// A slideshow in full screen shows its own transition in place of the others, and only that.
bool MyMainWindow::SlideShowOverlayInstead()
{
    // True tells the caller to leave out its own overlay. That holds for any transition setting:
    // with a value other than 1 or 2 no overlay appears at all.
    if (!(SlideShowRunning && DisplayMode == kDisplayFullScreen))
        return false;
    if (AppSettings.SlideShowTransitionEffect == 1 || AppSettings.SlideShowTransitionEffect == 2)
        ShowSlideShowOverlay();
    return true;
}

bool MyMainWindow::TransitionOverlaysWanted() const
{
    return AppSettings.ViewerUseTranstionEffect != 0 && DisplayMode != kDisplayFullScreen &&
           !IsPresentationWindowOpen();
}

void MyMainWindow::ShowBubblesOverlay()
{
    if (SlideShowOverlayInstead() || !TransitionOverlaysWanted())
        return;
    StartOverlay(kOverlayBubbles, OverlayBubblesThread);
}

void MyMainWindow::ShowFadeOutOverlay()
{
    if (SlideShowOverlayInstead() || !TransitionOverlaysWanted())
        return;
    StartOverlay(kOverlayFade, OverlayFadeThread);
}

void MyMainWindow::ShowSlideShowOverlay()
{
    if (DisplayMode != kDisplayFullScreen ||
        (AppSettings.SlideShowTransitionEffect != 1 && AppSettings.SlideShowTransitionEffect != 2))
        return;
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    // A window up to 20 pixels wide gets no overlay; 21 is the first width that does.
    if (frame.right - frame.left <= 20)
        return;
    StartOverlay(kOverlayShake, OverlayShakeThread);
}

// This fade runs on a timer of the main window and not on a thread, so OverlayRunning does not
// count it.
void MyMainWindow::ShowMonitorCopyFade()
{
    overlayWindows[0].Destroy();
    overlayAlpha = 255;
    PerMonitorDpiScope dpi;
    const RECT source = MonitorUnderCursor();
    NImage picture;
    // The timer starts only once the copy lies on the screen. After a failure there is nothing to
    // fade.
    if (CopyScreenForOverlay(picture, source, RGB(0, 255, 0), hwnd) && LayOverlayWindow(source, picture))
        SetTimer(hwnd, kTimerMonitorCopyFade, 30, nullptr);
    SetFocus(hwnd);
}

// The thread's end of its own: the main window joins it and destroys the overlay then.
void MyMainWindow::OverlayEnded(OverlayKind kind)
{
    // On a requested stop the main thread is already waiting in StopOverlay and cleans up itself,
    // so no message is needed.
    if (overlayStopRequested || !MainHwnd)
        return;
    // Set before the message is posted: OnOverlayDone joins only the kinds marked finished and
    // would otherwise pass this one over.
    overlayFinished[kind] = true;
    PostMessageW(MainHwnd, WM_APP_OVERLAYDONE, 0, 0);
}

DWORD WINAPI MyMainWindow::OverlayFadeThread(LPVOID parameter)
{
    // StartOverlay passes the main window itself, which must therefore outlive the thread.
    auto& self = *static_cast<MyMainWindow*>(parameter);
    PerMonitorDpiScope dpi;
    ComScope com;
    NAnimationClock& clock = GetAnimationClock();
    NWindowLayered& window = self.overlayWindows[0];
    while (!self.overlayStopRequested)
    {
        self.overlayAlpha = OverlayFadeStep(self.overlayAlpha, kOverlayFadeStep);
        window.UpdateLayered(self.overlayAlpha);
        clock.Pause(kOverlayFrameMs);
        // Tested after the drawing, so the last frame shown is the fully faded one.
        if (self.overlayAlpha <= 0)
            break;
    }
    self.OverlayEnded(kOverlayFade);
    return 0;
}

DWORD WINAPI MyMainWindow::OverlayBubblesThread(LPVOID parameter)
{
    auto& self = *static_cast<MyMainWindow*>(parameter);
    PerMonitorDpiScope dpi;
    ComScope com;
    NAnimationClock& clock = GetAnimationClock();
    NWindowLayered& window = self.overlayWindows[0];
    NImage& picture = window.picture;
    NPainter painter(AntiAliasedGraphics(picture.dc));
    OverlayRing ring(SkinColour(u"AppWaitColorOn"));
    int frame = 0;
    while (!self.overlayStopRequested)
    {
        // Decided anew on each pass: once the new picture is painted, or in a view that needs no
        // waiting, the copy fades. Until then it first stands still for kOverlayStillFrames passes
        // and then shows the ring, so a quick change never gets to the ring.
        if (!ImageAreaChanged || self.overlayPaintSeen || TileMapView || CompareMode)
            self.overlayAlpha = OverlayFadeStep(self.overlayAlpha, kOverlayFadeStep);
        else if (frame < kOverlayStillFrames)
            ++frame;
        else
        {
            // Every second frame takes some colour out of the picture in place, so the changes add
            // up. Frame 31 gives 10 - 31 = -21; from frame 110 on the value stays at -100.
            if (frame % 2 == 1)
                picture.AdjustSaturation(std::clamp(10 - frame, -100, 100));
            DrawRing(painter, picture, ring);
            ring.Advance();
            // Makes the picture opaque again after the drawing, so that only overlayAlpha decides
            // how much shows through.
            picture.FillChannel(4, 255);
            clock.Pause(kOverlayFrameMs);
            ++frame;
        }
        window.UpdateLayered(self.overlayAlpha);
        clock.Pause(kOverlayFrameMs);
        if (self.overlayAlpha <= 0)
            break;
    }
    // Released while the picture's DC, on which it was made, still exists.
    ReleaseGdipGraphics(&painter);
    self.OverlayEnded(kOverlayBubbles);
    return 0;
}

DWORD WINAPI MyMainWindow::OverlayShakeThread(LPVOID parameter)
{
    auto& self = *static_cast<MyMainWindow*>(parameter);
    PerMonitorDpiScope dpi;
    ComScope com;
    NAnimationClock& clock = GetAnimationClock();
    NWindowLayered& window = self.overlayWindows[0];
    NImage copy;
    // An untouched copy to draw from. Shifting the window's own picture again and again would pile
    // up the shifts.
    copy.CopyFrom(window.picture);
    POINT drift{0, 0};
    while (!self.overlayStopRequested)
    {
        const bool drifting = AppSettings.SlideShowTransitionEffect == 1;
        const int n = CurrentFileIndex;
        if (ImageAreaChanged && drifting)
        {
            // While the change lasts, each frame is built from the last drift. The unshifted copy
            // goes down first and covers the strip that the shifted one leaves open at the edge.
            drift = OverlayDrift(n, drift);
            AlphaBlendImage(window.picture.dc, 0, 0, copy, 255, 0);
            AlphaBlendImage(window.picture.dc, drift.x, drift.y, copy, 255, 0);
            window.picture.FillChannel(4, 255);
        }
        if (!ImageAreaChanged)
            self.overlayAlpha = OverlayFadeStep(self.overlayAlpha, kSlideShowOverlayFadeStep);
        window.UpdateLayered(self.overlayAlpha);
        // Once the change is over the window itself moves while it fades. Each step counts from
        // where the window is now, so the steps add up: from 100, two steps of 5 lead to 110.
        // Setting 2 fades in place.
        if (!ImageAreaChanged && drifting)
        {
            const POINT step = OverlayWindowStep(n);
            RECT r{};
            GetWindowRect(window.GetHwnd(), &r);
            SetWindowPos(window.GetHwnd(), nullptr, r.left + step.x, r.top + step.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        MSG msg;
        // CoInitialize made this a single-threaded apartment, which has to handle its messages.
        // The look first keeps GetMessageW from blocking the animation when the queue is empty.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && GetMessageW(&msg, nullptr, 0, 0) > 0)
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        clock.Pause(kSlideShowOverlayFrameMs);
        if (self.overlayAlpha <= 0)
            break;
    }
    self.OverlayEnded(kOverlayShake);
    return 0;
}

void ShowFadingNotify(const char* pictureName)
{
    if (!pictureName || !TheApplication || !MainHwnd)
        return;
    NSkin* skin = CurrentSkin();
    if (!skin)
        return;
    std::u16string name;
    // Each byte becomes one character. The step through unsigned char keeps a byte such as 0xE9 at
    // U+00E9, where a signed char would turn it into U+FFE9.
    for (const char* c = pictureName; *c; ++c)
        name += static_cast<char16_t>(static_cast<unsigned char>(*c));
    NImage picture;
    if (!skin->LoadSkinImage(picture, name.c_str(), true))
        return;
    RECT frame{};
    // The notice is centred on the main window: edges at 100 and 900 put its middle at 500.
    GetWindowRect(MainHwnd, &frame);
    NFadingNotify& notify = TheApplication->fadingNotify;
    // Create premultiplies the picture it keeps.
    if (notify.Create(MainHwnd, InstanceHandle, (frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2,
                      picture))
        notify.Show(MainHwnd);
}
