// The red-eye tools' result window: the selection enlarged by the zoom right of it, corrected
// already with the manual tool.
#include "editor/quickfix/CEditQuickFixHandler.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "editor/quickfix/QuickFixRules.h"
#include "editor/quickfix/RedEyeCorrect.h"
#include "imagefile/NImageFile.h"
#include "ui/DpiHelpers.h"

#include <algorithm>

namespace
{
// Shows the selection in a child window of the main window, with an apply and a cancel button
// beside it. Creation ties the window to its handler through the user data but gives it no size;
// the layout step sets its place and size and queues a repaint. Painting works on a temporary
// copy, so the picture itself stays unchanged. Layout and painting both read SelectionRect and
// ZoomLevel, so a change of either needs a new layout before the frame fits its content again.
constexpr WCHAR kResultClass[] = u"RedEyeResultClass";

// The selection's zoomed size on the screen.
SIZE ZoomedSelection()
{
    const RECT& s = SelectionRect;
    // Each edge is scaled and truncated by itself before the subtraction: edges 3 and 10 at zoom
    // 1.5 give 15 - 4 = 11, where scaling the width 7 would give 10.
    return SIZE{static_cast<int>(s.right * ZoomLevel) - static_cast<int>(s.left * ZoomLevel),
                static_cast<int>(s.bottom * ZoomLevel) - static_cast<int>(s.top * ZoomLevel)};
}
} // namespace

bool CEditQuickFixHandler::CreateRedEyeResultWindow()
{
    if (redEyeWindow)
        return true;
    HINSTANCE module = instance ? instance : GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = RedEyeResultWndProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kResultClass;
    if (!RegisterClassExW(&wc))
        ShowInfoMessage(u"m_szRedEyeResultClass RegisterClass failed!");
    redEyeWindow = CreateWindowExW(WS_EX_TOOLWINDOW, kResultClass, u"",
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER, 0,
                                   0, 0, 0, MainHwnd, nullptr, module, nullptr);
    if (!redEyeWindow)
    {
        ShowInfoMessage(u"No m_hwndRedEyeResult!");
        return false;
    }
    // Messages sent while CreateWindowExW runs arrive before this and go to DefWindowProcW,
    // because the window procedure finds no handler yet.
    SetWindowLongPtrW(redEyeWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    CreateApplyButtons();
    return true;
}

bool CEditQuickFixHandler::DestroyRedEyeResultWindow()
{
    if (redEyeWindow && IsWindow(redEyeWindow))
        DestroyWindow(redEyeWindow);
    redEyeWindow = nullptr;
    DestroyApplyButtons();
    // Windows refuses to unregister a class that still has a window, so this follows
    // DestroyWindow, and the module must be the one used at registration.
    UnregisterClassW(kResultClass, instance ? instance : GetModuleHandleW(nullptr));
    return true;
}

bool CEditQuickFixHandler::LayoutRedEyeResultWindow()
{
    if (!redEyeWindow)
        return false;
    const POINT corner = ToClient(POINT{SelectionRect.left, SelectionRect.top});
    const SIZE zoomed = ZoomedSelection();
    // A selection zoomed to 30 x 20 at zoom 2 still gets a 60 x 40 window, placed 62 right of the
    // selection's left edge, with the buttons 42 below its top.
    const int width = std::max<int>(60, zoomed.cx), height = std::max<int>(40, zoomed.cy);
    const int step = static_cast<int>(ZoomLevel);
    MoveWindow(redEyeWindow, corner.x + width + step, corner.y, width, height, FALSE);
    if (applyButton.GetHwnd())
    {
        const int y = corner.y + height + step, h = ScaleByDpi(22);
        MoveWindow(applyButton.GetHwnd(), corner.x, y, width / 2, h, TRUE);
        MoveWindow(cancelButton.GetHwnd(), corner.x + width / 2, y, width / 2, h, TRUE);
    }
    InvalidateRect(redEyeWindow, nullptr, FALSE);
    return true;
}

void CEditQuickFixHandler::PaintRedEyeResult(HWND window)
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    SetStretchBltMode(dc, COLORONCOLOR);
    const RECT& s = SelectionRect;
    const int w = s.right - s.left, h = s.bottom - s.top;
    NImage part;
    NImage* picture = Picture();
    if (picture && w > 0 && h > 0 && part.Create(w, h, 32, 0))
    {
        BitBlt(part.dc, 0, 0, w, h, picture->dc, s.left, s.top, SRCCOPY);
        // Correcting before the enlargement handles w x h pixels only, whatever the zoom.
        if (tool == kQuickFixManualRedEye)
            RedEyeCorrect(part);
    }
    const SIZE zoomed = ZoomedSelection();
    // WM_ERASEBKGND paints nothing, and layout keeps the window at 60 x 40 or more, so a small
    // selection would leave old pixels around it without this fill.
    if (zoomed.cx < 80 || zoomed.cy < 60)
    {
        RECT client{};
        GetClientRect(window, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    if (part.valid)
        part.StretchBlit(dc, 0, 0, zoomed.cx, zoomed.cy, SRCCOPY);
    EndPaint(window, &ps);
}

LRESULT CALLBACK CEditQuickFixHandler::RedEyeResultWndProc(HWND window, UINT message, WPARAM wParam,
                                                           LPARAM lParam)
{
    auto* handler = reinterpret_cast<CEditQuickFixHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!handler)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_ERASEBKGND:
        return 0;
    case WM_PAINT:
        handler->PaintRedEyeResult(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
