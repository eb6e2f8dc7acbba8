// The main window's input: keys, the mouse in the image area with its hover controls, the wheel,
// the gestures, and the timers that pan automatically and fade the hover controls.
#include "app/MainWindowInput.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ViewerGeometry.h"
#include "base/AppSettings.h"
#include "imagefile/NImageFileType.h"
#include "ui/DpiHelpers.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr UINT kCommandZoomIn = 206;
constexpr UINT kCommandZoomOut = 207;
constexpr UINT kCommandZoom100 = 208;
constexpr UINT kCommandPlayPause = 272;
constexpr UINT kCommandStop = 273;
constexpr UINT kCommandFitDisplay = 40116;
constexpr UINT kCommandVolumeUp = 40163;
constexpr UINT kCommandVolumeDown = 40164;
constexpr UINT kCommandMute = 40165;
constexpr UINT kCommandFolderBack = 40182;
constexpr UINT kCommandFolderForward = 40183;

constexpr int kFadeStep = 18;

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool KeyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

bool ShowsAPicture() { return CurrentImage && CurrentImage->image.valid; }

NImageFileType ShownType() { return CurrentImage ? CurrentImage->GetFileType() : kFileTypeUnknown; }

void Post(UINT command) { PostMessageW(MainHwnd, WM_COMMAND, command, 0); }
void Send(UINT command) { SendMessageW(MainHwnd, WM_COMMAND, command, 0); }
} // namespace

HoverZones ComputeHoverZones(const HoverZoneRoom& room)
{
    HoverZones zones;
    const RECT& c = room.client;
    const RECT& m = room.margins;
    const int strip = ScaleByDpi(150);
    const int stripInset = ScaleByDpi(170);
    zones.zone[kZoneLeft] = RECT{c.left + room.inset + m.left, c.top + m.top + stripInset, c.left + m.left + strip,
                                 c.bottom - m.bottom - stripInset};
    zones.zone[kZoneRight] = RECT{c.right - m.right - strip, zones.zone[kZoneLeft].top, c.right - room.inset - m.right,
                                  zones.zone[kZoneLeft].bottom};
    zones.active[kZoneLeft] = zones.active[kZoneRight] = true;

    const int middle = c.left + m.left + (c.right - m.right - c.left - m.left) / 2;
    zones.zone[kZoneTop] = RECT{middle - room.topWidth / 2, c.top + m.top + ScaleByDpi(10),
                                middle - room.topWidth / 2 + room.topWidth, c.top + m.top + ScaleByDpi(80)};
    zones.active[kZoneTop] = !room.browser;

    zones.zone[kZoneBottom] = RECT{c.left + room.inset + ScaleByDpi(200), c.bottom - m.bottom - ScaleByDpi(80),
                                   c.right - room.inset - ScaleByDpi(200), c.bottom - m.bottom};
    zones.active[kZoneBottom] = room.fullScreen && !room.video && !room.panelOpen;

    zones.zone[kZoneTopEdge] = RECT{c.left + room.inset, c.top + m.top, c.right - room.inset, c.top + m.top + 20};
    zones.active[kZoneTopEdge] = zones.active[kZoneBottom] && !room.slideShow;
    return zones;
}

int HoverZoneAt(const HoverZones& zones, POINT point)
{
    for (int zone : {kZoneLeft, kZoneRight, kZoneTop, kZoneBottom})
        if (zones.active[zone] && Inside(zones.zone[zone], point))
            return zone;
    return -1;
}

UINT TopBarCommand(int x, int middle, int width)
{
    const int quarter = width / 4;
    if (quarter <= 0)
        return 0;
    const int offset = x - middle;
    if (offset <= -2 * quarter || offset >= 2 * quarter || offset % quarter == 0)
        return 0;
    static constexpr UINT kQuarters[] = {kCommandZoomOut, kCommandFitDisplay, kCommandZoom100, kCommandZoomIn};
    const int index = offset < 0 ? 1 - (-offset) / quarter : 2 + offset / quarter;
    return kQuarters[index];
}

int WheelAccumulator::Add(int delta)
{
    sum += static_cast<unsigned>(std::abs(delta));
    if (sum < WHEEL_DELTA)
        return 0;
    sum = 0;
    return delta > 0 ? 1 : delta < 0 ? -1 : 0;
}

WheelAction ViewerWheelAction(const WheelState& state, bool forward)
{
    const UINT step = forward ? kCommandPreviousFile : kCommandNextFile;
    const UINT zoom = forward ? kCommandZoomIn : kCommandZoomOut;
    if (state.nextPrevSetting)
    {
        if (!state.modified || !state.picture || state.soundOrList)
            return state.fileCount > 1 ? WheelAction{step, true} : WheelAction{};
        return WheelAction{zoom, false};
    }
    if (state.modified && state.fileCount > 1)
        return WheelAction{step, true};
    if (state.picture && !state.soundOrList)
        return WheelAction{zoom, false};
    return WheelAction{};
}

int AutoPanDivisor(float zoom)
{
    static constexpr struct
    {
        float zoom;
        int divisor;
    } kSteps[] = {{50, 8}, {40, 9}, {30, 10}, {20, 11}, {10, 12}, {5, 13}};
    for (const auto& step : kSteps)
        if (zoom >= step.zoom)
            return step.divisor;
    return 14;
}

HoverZones MyMainWindow::CurrentHoverZones() const
{
    HoverZoneRoom room;
    GetClientRect(hwnd, &room.client);
    room.margins = ImageAreaMargins;
    room.fullScreen = DisplayMode == 2;
    room.inset = room.fullScreen ? 0 : GetSystemMetrics(SM_CXHSCROLL);
    room.topWidth = hoverTopWidth;
    room.browser = browser.IsShowing();
    room.video = ShownType() == kFileTypeVID;
    room.panelOpen = imageAdjust.IsOpen();
    room.slideShow = SlideShowRunning != 0;
    return ComputeHoverZones(room);
}

bool MyMainWindow::OnKeyInput(UINT key, LPARAM flags)
{
    const int objectTool = objectEditor.CurrentTool();
    if (tabCtrl.CurrentTab() == MyMainTabCtrl::kTabEdit && (objectTool == 1 || objectTool == 7 || objectTool == 9))
    {
        objectEditor.OnKeyDown(hwnd, key, flags);
        return true;
    }
    const bool arrowOrTab = key == VK_TAB || (key >= VK_LEFT && key <= VK_DOWN);
    if (arrowOrTab)
    {
        static constexpr int kShapeTools[] = {2, 3, 5, 6, 10, 11};
        if (std::find(std::begin(kShapeTools), std::end(kShapeTools), objectTool) != std::end(kShapeTools))
        {
            objectEditor.OnKeyDown(hwnd, key, flags);
            return true;
        }
        const int quickTool = quickFixEditor.CurrentTool();
        if (quickTool >= 1 && quickTool <= 3)
        {
            quickFixEditor.OnKeyDown(key);
            return true;
        }
    }

    const int fine = KeyHeld(VK_SHIFT) ? 5 : 20;
    switch (key)
    {
    case VK_TAB:
        if (browser.IsShowing() && browser.ListWindow())
            SetFocus(browser.ListWindow());
        return true;
    case VK_LEFT:
    case VK_RIGHT:
        if (KeyHeld(VK_CONTROL))
            return true;
        PanImage(key == VK_LEFT ? fine : -fine, 0, true);
        if (!CanPanHorizontally)
            Post(key == VK_LEFT ? kCommandPreviousFile : kCommandNextFile);
        return true;
    case VK_UP:
        PanImage(0, fine, true);
        return true;
    case VK_DOWN:
        PanImage(0, -fine, true);
        return true;
    case VK_RETURN:
        Post(kCommandSwitchMode);
        return true;
    case VK_PAUSE:
    case VK_MEDIA_PLAY_PAUSE:
        if (!SlideShowRunning)
        {
            Post(kCommandPlayPause);
        }
        else if (!SlideShowPaused)
        {
            KillTimer(hwnd, kTimerSlideShow);
            KillTimer(hwnd, kTimerSlideShowPanZoom);
            SlideShowPaused = 1;
        }
        else
        {
            SetTimer(hwnd, kTimerSlideShow, static_cast<UINT>(AppSettings.SlideShowDelay), nullptr);
            if (AppSettings.SlideShowTransitionEffect == 1)
                SetTimer(hwnd, kTimerSlideShowPanZoom, 35, nullptr);
            SlideShowPaused = 0;
        }
        return true;
    case VK_ESCAPE:
        if (SlideShowRunning)
            Post(kCommandStopSlideShow);
        else if (DisplayMode == 2 || !browser.IsShowing())
            Post(kCommandExit);
        return true;
    case VK_PRIOR:
    case VK_NEXT:
        if (!browser.IsShowing())
            Post(key == VK_PRIOR ? kCommandPreviousFile : kCommandNextFile);
        return true;
    case VK_BROWSER_BACK:
        Post(browser.IsShowing() ? kCommandFolderBack : kCommandPreviousFile);
        return true;
    case VK_BROWSER_FORWARD:
        Post(browser.IsShowing() ? kCommandFolderForward : kCommandNextFile);
        return true;
    case VK_BROWSER_REFRESH:
        Post(kCommandRefreshBrowser);
        return true;
    case VK_BROWSER_SEARCH:
        Post(kCommandSearch);
        return true;
    case VK_VOLUME_MUTE:
        Post(kCommandMute);
        return true;
    case VK_VOLUME_DOWN:
        Post(kCommandVolumeDown);
        return true;
    case VK_VOLUME_UP:
        Post(kCommandVolumeUp);
        return true;
    case VK_MEDIA_NEXT_TRACK:
        Post(kCommandNextFile);
        return true;
    case VK_MEDIA_PREV_TRACK:
        Post(kCommandPreviousFile);
        return true;
    case VK_MEDIA_STOP:
        Post(kCommandStop);
        return true;
    default:
        return false;
    }
}

void MyMainWindow::SetHoverZone(int zone, bool inside)
{
    if (hoverZoneInside[zone] == inside)
        return;
    hoverZoneInside[zone] = inside;
    SetTimer(hwnd, kTimerHoverFade, 10, nullptr);
    if (zone == kZoneTopEdge)
    {
        // The top edge of full screen brings the tool bars down while the cursor stays there.
        if (inside == !IsWindowVisible(reBar.GetHwnd()))
        {
            RECT bar{};
            GetWindowRect(reBar.GetHwnd(), &bar);
            if (inside)
                tabCtrl.UpdateToolBarStates();
            ShowWindow(reBar.GetHwnd(), inside ? SW_SHOW : SW_HIDE);
            ImageAreaMargins.top += inside ? bar.bottom - bar.top : -(bar.bottom - bar.top);
        }
        return;
    }
    // The zones left, right, top, bottom drive the controls of the same index.
    hoverInside[zone] = inside;
    hoverAlpha[zone] = inside ? 0 : 255;
    if (inside)
    {
        hoverTop.UpdatePosition();
        hoverLeft.UpdatePosition();
        hoverRight.UpdatePosition();
    }
}

void MyMainWindow::OnMouseMoveInput(WPARAM keys, LPARAM point)
{
    if (tabCtrl.CurrentTab() == MyMainTabCtrl::kTabEdit)
    {
        objectEditor.OnMouseMove(hwnd, keys, point);
        return;
    }
    if (!ShowsAPicture() || (keys & MK_LBUTTON) || quickFixEditor.CurrentTool() != 0)
    {
        quickFixEditor.OnMouseMove(hwnd, keys, point);
        return;
    }
    const POINT p{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    const HoverZones zones = CurrentHoverZones();
    bool inZone = false;
    for (int zone = 0; zone < kZoneCount; ++zone)
    {
        const bool inside = zones.active[zone] && Inside(zones.zone[zone], p);
        SetHoverZone(zone, inside);
        if (inside && zone != kZoneTopEdge)
            inZone = true;
    }
    if (inZone)
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
    else
        quickFixEditor.OnMouseMove(hwnd, keys, point);
}

bool MyMainWindow::OnZoneClick(LPARAM point, bool doubleClick)
{
    const POINT p{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    const HoverZones zones = CurrentHoverZones();
    switch (HoverZoneAt(zones, p))
    {
    case kZoneTop:
    {
        const RECT& top = zones.zone[kZoneTop];
        if (const UINT command = TopBarCommand(p.x, (top.left + top.right) / 2, top.right - top.left))
            Post(command);
        return true;
    }
    case kZoneRight:
        if (!doubleClick)
            Post(kCommandNextFile);
        return true;
    case kZoneLeft:
        if (!doubleClick)
            Post(kCommandPreviousFile);
        return true;
    case kZoneBottom:
        return true;
    default:
        return false;
    }
}

void MyMainWindow::OnWheelInput(WPARAM wParam, LPARAM lParam)
{
    if (KeyHeld(VK_SHIFT) || ViewerScanRunning)
        return;
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    const int turn = wheel.Add(delta);
    if (turn == 0)
        return;
    if (browser.IsShowing())
    {
        const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const HWND under = WindowFromPoint(screen);
        for (HWND pane : {browser.FolderTreeWindow(), browser.AlbumTreeWindow(), browser.ListWindow()})
            if (pane && under && (under == pane || IsChild(pane, under)))
            {
                PostMessageW(pane, WM_MOUSEWHEEL, wParam, lParam);
                return;
            }
    }
    WheelState state;
    state.nextPrevSetting = AppSettings.ViewerMouseWheelIsNextPrev != 0;
    state.modified = (GET_KEYSTATE_WPARAM(wParam) & (MK_CONTROL | MK_LBUTTON)) != 0;
    state.picture = ShowsAPicture();
    state.soundOrList = ShownType() == kFileTypeSND || ShownType() == kFileTypeQSLLIST;
    state.fileCount = FileCount;
    const WheelAction action = ViewerWheelAction(state, turn > 0);
    if (action.command == 0)
        return;
    if (action.send)
        Send(action.command);
    else
        Post(action.command);
}

bool MyMainWindow::OnGestureInput(LPARAM lParam)
{
    GESTUREINFO info{};
    info.cbSize = sizeof(info);
    const HGESTUREINFO handle = reinterpret_cast<HGESTUREINFO>(lParam);
    if (!GetGestureInfo(handle, &info))
        return false;
    POINT point{info.ptsLocation.x, info.ptsLocation.y};
    ScreenToClient(hwnd, &point);
    const auto distance = static_cast<LONG>(info.ullArguments & 0xFFFFFFFF);
    switch (info.dwID)
    {
    case GID_ZOOM:
        if (!(info.dwFlags & GF_BEGIN) && gestureDistance > 0)
        {
            ZoomLevel *= static_cast<float>(distance) / static_cast<float>(gestureDistance);
            if (ShowsAPicture())
            {
                statusBar.UpdateText();
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                ::UpdatePanState(true);
            }
        }
        gesturePoint = point;
        gestureDistance = distance;
        break;
    case GID_PAN:
        if (!(info.dwFlags & GF_BEGIN))
            PanImage(point.x - gesturePoint.x, point.y - gesturePoint.y, true);
        gesturePoint = point;
        break;
    default:
        CloseGestureInfoHandle(handle);
        return false;
    }
    CloseGestureInfoHandle(handle);
    return true;
}

bool MyMainWindow::OnInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message)
    {
    case WM_KEYDOWN:
        return OnKeyInput(static_cast<UINT>(wParam), lParam);
    case WM_MOUSEMOVE:
        OnMouseMoveInput(wParam, lParam);
        return true;
    case WM_LBUTTONDOWN:
        if (tabCtrl.CurrentTab() == MyMainTabCtrl::kTabEdit)
        {
            objectEditor.OnLButtonDown(hwnd, wParam, lParam);
            return true;
        }
        if (ShowsAPicture() && quickFixEditor.CurrentTool() == 0 && OnZoneClick(lParam, false))
            return true;
        quickFixEditor.OnLButtonDown(hwnd, wParam, lParam);
        return true;
    case WM_LBUTTONUP:
        if (tabCtrl.CurrentTab() == MyMainTabCtrl::kTabEdit)
            objectEditor.OnLButtonUp(hwnd);
        else
            quickFixEditor.OnLButtonUp(hwnd);
        return true;
    case WM_LBUTTONDBLCLK:
        if (tabCtrl.CurrentTab() == MyMainTabCtrl::kTabEdit)
        {
            objectEditor.OnLButtonDblClk(hwnd, wParam, lParam);
            return true;
        }
        if (ShowsAPicture() && quickFixEditor.CurrentTool() == 0 && OnZoneClick(lParam, true))
            return true;
        KillTimer(hwnd, kTimerQuickFix);
        quickFixEditor.StopAutoPan(hwnd);
        if (!(browser.IsShowing() && !ShowsAPicture()))
            Post(kCommandSwitchMode);
        return true;
    case WM_MOUSEWHEEL:
        OnWheelInput(wParam, lParam);
        return true;
    case WM_GESTURE:
        return OnGestureInput(lParam);
    default:
        return false;
    }
}

void MyMainWindow::OnInputTimer(UINT_PTR id)
{
    switch (id)
    {
    case kTimerQuickFix:
    {
        quickFixEditor.OnTimer();
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(hwnd, &cursor);
        RECT client{};
        GetClientRect(hwnd, &client);
        const int middleX = ImageAreaMargins.left + (client.right - ImageAreaMargins.left - ImageAreaMargins.right) / 2;
        const int middleY = ImageAreaMargins.top + (client.bottom - ImageAreaMargins.top - ImageAreaMargins.bottom) / 2;
        const int divisor = AutoPanDivisor(ZoomLevel);
        PanImage((middleX - cursor.x) / divisor, (middleY - cursor.y) / divisor, true);
        break;
    }
    case kTimerHoverFade:
    {
        HoverControl* controls[] = {&hoverLeft, &hoverRight, &hoverTop};
        for (int i = 0; i < 4; ++i)
            hoverAlpha[i] += hoverInside[i] ? kFadeStep : -kFadeStep;
        for (int i = 0; i < 3; ++i)
        {
            if (hoverAlpha[i] == hoverApplied[i])
                continue;
            hoverApplied[i] = hoverAlpha[i];
            // The control shows itself above alpha 0 and hides at 0.
            if (controls[i]->GetHwnd())
                controls[i]->SetAlpha(std::clamp(hoverAlpha[i], 0, 255));
        }
        const int bottom = hoverAlpha[kZoneBottom];
        if (hoverInside[kZoneBottom] || (bottom >= 1 && bottom <= 254))
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        if (DisplayMode == 2 && fullScreenControls.GetHwnd())
            SetLayeredWindowAttributes(fullScreenControls.GetHwnd(), RGB(255, 0, 255),
                                       static_cast<BYTE>(std::clamp(bottom, 0, 255)), LWA_ALPHA | LWA_COLORKEY);
        const bool fading = std::any_of(std::begin(hoverAlpha), std::end(hoverAlpha),
                                        [](int alpha) { return alpha >= 1 && alpha <= 254; });
        if (!fading)
        {
            KillTimer(hwnd, kTimerHoverFade);
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        break;
    }
    case kTimerHoverWatch:
    {
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(hwnd, &cursor);
        const HoverZones zones = CurrentHoverZones();
        for (int zone : {kZoneRight, kZoneLeft})
            if (!Inside(zones.zone[zone], cursor) && hoverInside[zone])
            {
                SetTimer(hwnd, kTimerHoverFade, 10, nullptr);
                hoverInside[zone] = false;
                hoverZoneInside[zone] = false;
            }
        break;
    }
    default:
        break;
    }
}
