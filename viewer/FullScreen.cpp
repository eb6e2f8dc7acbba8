// Full screen and its control bar.
#include "viewer/FullScreen.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "base/NLanguage.h"
#include "browser/FileEntry.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "image/DrawPrimitives.h"
#include "image/NImage.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "viewer/FullScreenImageControls.h"

#include <algorithm>
#include <string>

namespace
{
FullScreenHost* g_host = nullptr;
FullScreenState g_state;

constexpr UINT_PTR kIdleTimer = 3;
constexpr UINT_PTR kBarTimer = 1;
constexpr UINT_PTR kSlideShowPanZoomTimer = 12;
constexpr ULONGLONG kIdleMs = 3000;
constexpr DWORD kOverlappedBits = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr COLORREF kKey = RGB(255, 0, 255);

bool IsVideo() { return CurrentImage && CurrentImage->GetFileType() == kFileTypeVID; }
bool IsSound() { return CurrentImage && CurrentImage->GetFileType() == kFileTypeSND; }

NString MessageText(const WCHAR* key, const WCHAR* fallback)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(u"Messages", key, false) : NString();
    const WCHAR* chars = text;
    return chars && *chars ? text : NString(fallback);
}

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void EnterFullScreen(FullScreenHost& host)
{
    HWND window = host.Window();
    if (!CurrentImage)
    {
        if (AppSettings.GeneralAlwaysStartInPresentationMode)
            host.ShowInfo(MessageText(u"FullScreenWithoutPicture", u"There is no picture to show in full screen."));
        return;
    }
    NoTransitionOnce = 1;
    PaintSuspended = 1;
    LockWindowUpdate(window);
    GetWindowRect(window, &g_state.windowRect);
    g_state.wasMaximized = IsZoomed(window) != 0;
    if (host.BrowserOpen() && host.BrowserShowing())
    {
        host.HideBrowserPanes();
        g_state.fromBrowser = true;
    }
    host.ShowModernMenu(SW_HIDE);
    bool statusVisible = false;
    const int statusHeight = host.StatusBarHeight(statusVisible);
    if (statusVisible)
    {
        host.ShowStatusBar(false);
        ImageAreaMargins.bottom -= statusHeight;
    }
    host.ShowThumbnailBar(false);
    host.ClosePanels();
    DisplayMode = kDisplayFullScreen;
    host.SelectFirstTab();
    bool toolVisible = false;
    const int toolHeight = host.ToolBarHeight(toolVisible);
    ImageAreaMargins.top -= toolHeight;
    host.ShowToolBar(false);
    CanPanHorizontally = CanPanVertically = 0;
    ImagePosition = POINT{0, 0};
    PanOffset = POINT{0, 0};
    ImageAreaChanged = 1;
    CursorShown = 1;
    g_state.idleStarted = false;
    SetTimer(window, kIdleTimer, 100, nullptr);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((style & ~(WS_MAXIMIZE | kOverlappedBits)) | WS_POPUP));
    host.ReadMonitorMetrics();
    const RECT monitor = host.MonitorAtCursor();
    const HWND order = AppSettings.PresentationModeEnableAppSwitching ? HWND_NOTOPMOST : HWND_TOPMOST;
    SetWindowPos(window, order, monitor.left, monitor.top, monitor.right - monitor.left, monitor.bottom - monitor.top,
                 SWP_NOREDRAW | SWP_FRAMECHANGED);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    if (!IsWindowVisible(window))
        ShowWindow(window, SW_SHOW);
    LockWindowUpdate(nullptr);
    FormatFullScreenInfo();
    host.PlaceDescription();
    InvalidateRect(window, nullptr, FALSE);
    SetFocus(window);
    PaintSuspended = 0;
    if (AppSettings.IntroWindowFullscreenWelcomeShow && !SlideShowRunning)
        PostMessageW(window, WM_APP_SHOWWELCOMEPOINTERS, 0, 0);
}

void LeaveFullScreen(FullScreenHost& host, bool closeIfStartedInFullScreen)
{
    HWND window = host.Window();
    if (closeIfStartedInFullScreen && AppSettings.GeneralAlwaysStartInPresentationMode && !host.BrowserOpen())
    {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return;
    }
    PaintSuspended = 1;
    LockWindowUpdate(window);
    UserMovedWindow = 0;
    UserSizedWindow = 0;
    if (!CursorShown)
        host.ShowPointer(true);
    CursorShown = 1;
    KillTimer(window, kIdleTimer);
    if (SlideShowRunning)
        SendMessageW(window, WM_COMMAND, 40319, 0);
    host.Controls().Destroy();
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((style & ~static_cast<DWORD>(WS_POPUP)) | kOverlappedBits));
    if (!AppSettings.GeneralAlwaysOnTop)
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ImageAreaChanged = 1;
    NoTransitionOnce = 1;
    host.ReadMonitorMetrics();
    bool toolVisible = false;
    int toolHeight = host.ToolBarHeight(toolVisible);
    if (toolVisible)
        ImageAreaMargins.top -= toolHeight;
    host.ShowToolBar(true);
    toolHeight = host.ToolBarHeight(toolVisible);
    ImageAreaMargins.top = g_state.fromBrowser ? ImageAreaMargins.top + toolHeight : toolHeight;
    if (g_state.fromBrowser)
    {
        host.ShowBrowserPanes();
        if (g_state.wasMaximized)
            ShowWindow(window, SW_MAXIMIZE);
        PostMessageW(window, WM_SIZE, SIZE_RESTORED, 0);
        g_state.fromBrowser = false;
    }
    else
    {
        DisplayMode = kDisplayViewer;
        host.ShowStatusBar(true);
        bool statusVisible = false;
        const int statusHeight = host.StatusBarHeight(statusVisible);
        if (statusVisible)
            ImageAreaMargins.bottom += statusHeight;
        host.ShowThumbnailBar(true);
        if (g_state.wasMaximized)
            ShowWindow(window, SW_MAXIMIZE);
        else
            SetWindowPos(window, nullptr, g_state.windowRect.left, g_state.windowRect.top,
                         g_state.windowRect.right - g_state.windowRect.left,
                         g_state.windowRect.bottom - g_state.windowRect.top,
                         SWP_SHOWWINDOW | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    if (CurrentImage)
    {
        if (IsVideo())
            host.ShowVideoControls(true);
        host.ReserveAnimationSpace(true);
        if (!IsSound())
            host.ShowNavigator(true);
        if ((CanPanHorizontally || CanPanVertically) && !IsVideo())
            host.ShowMiniMap(true);
        host.ShowDescription(true);
    }
    host.ShowModernMenu(SW_SHOW);
    host.FinishLeaving();
    LockWindowUpdate(nullptr);
    PaintSuspended = 0;
}

void ShowBars(FullScreenHost& host, bool show)
{
    if (CurrentImage)
    {
        if (show && IsVideo())
            host.ShowVideoControls(true);
        if (!show)
        {
            host.ShowNavigator(false);
            host.ShowDescription(false);
            if (IsVideo())
                host.ShowVideoControls(false);
            host.ReserveAnimationSpace(false);
        }
        else
        {
            host.ReserveAnimationSpace(true);
            if (!IsSound())
                host.ShowNavigator(true);
            if ((CanPanHorizontally || CanPanVertically) && !IsVideo())
                host.ShowMiniMap(true);
            host.ShowDescription(true);
        }
    }
    host.AfterModeChange();
    HWND window = host.Window();
    InvalidateRect(window, nullptr, FALSE);
    SetFocus(window);
    host.ShowPointer(show);
}
} // namespace

void SetFullScreenHost(FullScreenHost* host) { g_host = host; }

const FullScreenState& CurrentFullScreenState() { return g_state; }

void ToggleFullScreen(bool leave)
{
    if (!g_host)
        return;
    if (DisplayMode != kDisplayFullScreen)
        EnterFullScreen(*g_host);
    else
        LeaveFullScreen(*g_host, leave);
}

void CheckFullScreenIdle()
{
    if (!g_host || DisplayMode != kDisplayFullScreen)
        return;
    FullScreenHost& host = *g_host;
    if (host.RetouchTool() == 2 || host.RetouchTool() == 3 || host.MainTab() == 2)
        return;
    const POINT cursor = host.CursorPosition();
    const ULONGLONG now = host.Ticks();
    if (!g_state.idleStarted)
    {
        g_state.idleStarted = true;
        g_state.idleStart = now;
        g_state.lastCursor = cursor;
    }
    const bool moved = cursor.x != g_state.lastCursor.x || cursor.y != g_state.lastCursor.y;
    if (CursorShown)
    {
        if (!moved)
        {
            if (host.OverVideoControls(cursor))
                return;
            if (now - g_state.idleStart > kIdleMs)
            {
                CursorShown = 0;
                ShowBars(host, false);
            }
        }
        else
            g_state.idleStart = now;
    }
    else if (moved)
    {
        CursorShown = 1;
        g_state.idleStart = now;
        ShowBars(host, true);
    }
    g_state.lastCursor = cursor;
}

NString FullScreenInfoText(const WCHAR* fileName, const WCHAR* dateText, int width, int height, int index, int count)
{
    std::u16string text = u"\"";
    text += fileName ? fileName : u"";
    text += u"\" - ";
    std::u16string date = dateText ? dateText : u"";
    if (date.size() > 127)
        date.resize(127);
    text += date;
    text += Widen(" - " + std::to_string(width) + "x" + std::to_string(height) + " - (" + std::to_string(index) + "/" +
                  std::to_string(count) + ")");
    if (text.size() > 511)
        text.resize(511);
    return NString(text.c_str());
}

void FormatFullScreenInfo()
{
    if (!CurrentImage || !g_host)
        return;
    WCHAR date[128] = u"No FileDate";
    if (MediaLoadState == kMediaLoaded && FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount &&
        !FormatFileTimeLong(&FileList[CurrentFileIndex].Date, date, 128, false, true))
        std::copy_n(u"No FileDate", 12, date);
    const WCHAR* path = CurrentImage->GetFileName();
    const WCHAR* name = path ? path : u"";
    for (const WCHAR* c = name; *c; ++c)
        if (*c == u'/' || *c == u'\\')
            name = c + 1;
    const NString text = FullScreenInfoText(name, date, CurrentImage->image.width, CurrentImage->image.height,
                                            CurrentFileIndex + 1, FileCount);
    if (IsVideo())
    {
        g_host->ShowVideoControls(true);
        return;
    }
    FullScreenImageControls& bar = g_host->Controls();
    HWND window = g_host->Window();
    if (!bar.GetHwnd())
    {
        RECT client{};
        GetClientRect(window, &client);
        const int width = ScaleByDpi(FullScreenImageControls::kWidth);
        NSkin* skin = CurrentSkin();
        const int height = (skin ? skin->slideShowCellHeight : 0) + 2;
        const RECT monitor = g_host->MonitorAtCursor();
        const int x = monitor.left + (client.right - width) / 2;
        const int y = monitor.top + client.bottom - ScaleByDpi(40) - height;
        bar.Create(window, nullptr, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOPMOST);
        if (bar.GetHwnd())
        {
            SetWindowPos(bar.GetHwnd(), nullptr, x, y, width, std::max(1, height), SWP_NOZORDER | SWP_NOACTIVATE);
            SetLayeredWindowAttributes(bar.GetHwnd(), kKey, 0, LWA_ALPHA | LWA_COLORKEY);
            ShowWindow(bar.GetHwnd(), SW_SHOWNA);
        }
    }
    bar.toolTip.SetText(text);
}

// The control bar.

void FullScreenImageControls::PreCreate(CREATESTRUCTW& cs)
{
    cs.lpszClass = u"TVQFullScreenControls";
    cs.style = static_cast<LONG>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    NWindow::PreCreate(cs);
}

void FullScreenImageControls::OnCreate()
{
    tracking = hover = false;
    NSkin* skin = CurrentSkin();
    const int w = skin ? skin->slideShowCellWidth : 0;
    const int h = skin ? skin->slideShowCellHeight : 0;
    const int x0 = (kWidth - 280) / 2;
    const int x1 = x0 + 30;
    const int lefts[8] = {x0, x1, x1 + 40, x1 + 70, x1 + 120, x1 + 150, x1 + 195, x1 + 225};
    for (int i = 0; i < 8; ++i)
    {
        const int left = ScaleByDpi(lefts[i]);
        buttons[i] = RECT{left, 1, left + w, 1 + h};
    }
    ModifyExStyle(0, WS_EX_LAYERED);
    SetLayeredWindowAttributes(hwnd, kKey, 255, LWA_ALPHA | LWA_COLORKEY);
    SetTimer(hwnd, kBarTimer, 100, nullptr);
    toolTip.Create(hwnd, u"lala", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
}

void FullScreenImageControls::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    tracking = hover = false;
    KillTimer(hwnd, kBarTimer);
    toolTip.Destroy();
    NWindow::OnDestroy(wParam, lParam);
}

int FullScreenImageControls::ButtonAt(POINT p) const
{
    for (int i = 0; i < 8; ++i)
    {
        if (i == 2 && !SlideShowRunning)
            continue;
        if (PtInRect(&buttons[i], p))
            return i;
    }
    return -1;
}

void FullScreenImageControls::OnPaint(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    NImage buffer;
    if (!dc || !buffer.Create(std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom), 32, kKey))
        return;
    buffer.SelectBitmap();
    NSkin* skin = CurrentSkin();
    const int left = buttons[0].left - 1;
    const int right = buttons[7].right + 1;
    DrawGradientRect(buffer.dc, left, 0, right - left, client.bottom, SkinColour(u"FullScreenBarBackgroundColorStart"),
                     SkinColour(u"FullScreenBarBackgroundColorEnd"), kGradientTopToBottom);
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(hwnd, &cursor);
    const bool down = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
    const int cells[8] = {SlideShowRunning ? 1 : 0, 2, 7, 5, 3, 4, 9, 10};
    for (int i = 0; i < 8; ++i)
    {
        if (i == 2 && !SlideShowRunning)
            continue;
        UINT state = 0;
        if (!IsWindowEnabled(hwnd))
            state = 4;
        else if (PtInRect(&buttons[i], cursor))
            state = down ? 1 : 0x40;
        if (skin)
            skin->DrawSkinSlideShowControl(cells[i], buffer.dc, state, buttons[i].left, buttons[i].top);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, buffer.dc, 0, 0, SRCCOPY);
}

void FullScreenImageControls::Click(int button)
{
    HWND main = GetParent(hwnd);
    if (!main)
        main = GetWindow(hwnd, GW_OWNER);
    switch (button)
    {
    case 0:
        SendMessageW(main, WM_COMMAND, 40319, 0);
        if (SlideShowRunning)
        {
            if (AppSettings.SlideShowTransitionEffect == 1)
                SetTimer(main, kSlideShowPanZoomTimer, 35, nullptr);
            PostMessageW(main, WM_COMMAND, 40002, 0);
        }
        break;
    case 1: PostMessageW(main, WM_COMMAND, 40050, 0); break;
    case 3:
        if (SlideShowRunning)
            SendMessageW(main, WM_COMMAND, 40319, 0);
        PostMessageW(main, WM_COMMAND, 40324, 0);
        break;
    case 4: PostMessageW(main, WM_COMMAND, 40003, 0); break;
    case 5: PostMessageW(main, WM_COMMAND, 40002, 0); break;
    case 6: PostMessageW(main, WM_COMMAND, 40011, 0); break;
    case 7: PostMessageW(main, WM_COMMAND, 40012, 0); break;
    default: break;
    }
}

void FullScreenImageControls::PlaceTip()
{
    HWND tip = toolTip.GetHwnd();
    if (!tip)
        return;
    RECT bar{};
    RECT own{};
    GetWindowRect(hwnd, &bar);
    GetWindowRect(tip, &own);
    const int w = own.right - own.left;
    const int h = own.bottom - own.top;
    SetWindowPos(tip, nullptr, bar.left + (bar.right - bar.left - w) / 2, bar.top - 15 - h, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT FullScreenImageControls::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND main = GetParent(window);
    if (!main)
        main = GetWindow(window, GW_OWNER);
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_MOUSEWHEEL:
        PostMessageW(main, message, wParam, lParam);
        return 0;
    case WM_TIMER:
        if (wParam == kBarTimer)
        {
            InvalidateRect(window, nullptr, FALSE);
            PlaceTip();
            return 0;
        }
        break;
    case WM_ERASEBKGND: return 0;
    case WM_MOUSEMOVE:
        SetCursor(LoadCursorW(nullptr, ButtonAt(p) >= 0 ? IDC_HAND : IDC_ARROW));
        if (!tracking)
        {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, window, 10};
            TrackMouseEvent(&track);
            tracking = true;
        }
        return 0;
    case WM_LBUTTONDOWN:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        Click(ButtonAt(p));
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        return 0;
    case WM_LBUTTONUP:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        return 0;
    case WM_MOUSEHOVER:
        hover = true;
        InvalidateRect(window, nullptr, FALSE);
        if (toolTip.GetHwnd())
            ShowWindow(toolTip.GetHwnd(), SW_SHOWNA);
        return 0;
    case WM_MOUSELEAVE:
        tracking = hover = false;
        InvalidateRect(window, nullptr, FALSE);
        if (toolTip.GetHwnd())
            ShowWindow(toolTip.GetHwnd(), SW_HIDE);
        return 0;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
