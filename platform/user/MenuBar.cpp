// Menu bars: the menu of a top-level window, shown in its non-client area under the caption, and
// the default handling that opens it from the mouse, Alt, F10 and mnemonics.
#include "platform/kernel/WinError.h"
#include "platform/user/Input.h"
#include "platform/user/MenuTracking.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/Window.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowSurface.h"

namespace tvq::user
{
namespace
{
constexpr UINT kAltDown = 0x2000; // KF_ALTDOWN in the high word of a key message's lParam

HWND RootOf(HWND window)
{
    HWND root = GetAncestor(window, GA_ROOT);
    return root ? root : window;
}

bool PointInMenuBar(HWND window, POINT screen)
{
    RECT bar = MenuBarRect(window);
    if (IsRectEmpty(&bar))
        return false;
    RECT windowRect{};
    GetWindowRect(window, &windowRect);
    // MenuBarRect counts from the window's top left corner, so the bar is moved to the screen
    // before the test.
    OffsetRect(&bar, windowRect.left, windowRect.top);
    return PtInRect(&bar, screen) != FALSE;
}
} // namespace

// The bar's rectangle relative to the window's top left corner, or an empty one if the window is
// unknown, is a child or has no valid menu. Callers take empty as "no bar".
RECT MenuBarRect(HWND window)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return RECT{};
    DWORD style, exStyle;
    HMENU menu;
    RECT outer;
    {
        TableGuard guard(TableLock());
        // The id field holds the menu handle of a top-level window but the control id of a child,
        // so the child test must come before the cast.
        if (w->IsChild() || w->id == 0)
            return RECT{};
        style = w->style;
        exStyle = w->exStyle;
        menu = reinterpret_cast<HMENU>(w->id);
        outer = w->window;
    }
    if (!IsMenu(menu))
        return RECT{};
    // The bar lies inside the frame and caption, outside the client edges.
    RECT frame = FrameAround(RECT{0, 0, 0, 0}, style, exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false);
    // Display extents are positive widths, while the frame around an empty rectangle has negative
    // left and top; the signs are changed to match.
    if (const RECT e = DisplayFrameExtents(window); HasDisplayFrame(e))
        frame = RECT{-e.left, -e.top, e.right, e.bottom}; // the display's window manager draws that frame
    const int width = outer.right - outer.left;
    // With a frame of {-8, -31, 8, 8}, a window 400 wide and a menu height of 20, the bar is {8,
    // 31, 392, 51}.
    RECT bar{-frame.left, -frame.top, width - frame.right, -frame.top + GetSystemMetrics(SM_CYMENU)};
    // A window narrower than its borders would turn the rectangle inside out; it becomes empty
    // instead.
    if (bar.right < bar.left)
        bar.right = bar.left;
    return bar;
}

// True means the message is dealt with and result is its answer; false lets the caller's default
// handling go on. WM_NCPAINT therefore paints the bar and still returns false, so the rest of the
// frame gets drawn.
bool DefaultMenuMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message)
    {
    case WM_NCPAINT:
        PaintMenuBar(window);
        return false;
    case WM_NCHITTEST:
        if (!PointInMenuBar(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            return false;
        result = HTMENU;
        return true;
    case WM_NCLBUTTONDOWN:
        if (wParam != HTMENU)
            return false;
        // The hit code travels in the low four bits of the command, which the WM_SYSCOMMAND case
        // masks off with 0xFFF0 before it compares.
        SendMessageW(window, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, lParam);
        return true;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU)
            TrackMenuBar(window, false, lParam);
        else if ((wParam & 0xFFF0) == SC_MOUSEMENU)
            TrackMenuBar(window, true, lParam);
        else
            return false;
        return true;
    case WM_SYSCHAR:
        // Alt with a character: the mnemonic of the top-level window's menu bar.
        if (!(HIWORD(lParam) & kAltDown) || wParam == VK_TAB || wParam == VK_ESCAPE)
            return false;
        // The key may reach a child that has the focus, but the bar belongs to the root window, so
        // the command goes there with the character as lParam.
        SendMessageW(RootOf(window), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        return true;
    case WM_SYSKEYUP:
    {
        // Alt or F10 pressed and released alone selects the menu bar.
        ThreadQueue& queue = CurrentQueue();
        // NoteRetrievedInput stored the key when it went down and zeroed it if anything else was
        // pressed. The key released must be the same one, and the note is cleared either way so
        // that it serves only once.
        const bool alone = queue.menuKeyAlone != 0 && queue.menuKeyAlone == wParam;
        queue.menuKeyAlone = 0;
        if (!alone)
            return false;
        SendMessageW(RootOf(window), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return true;
    }
    case WM_CANCELMODE:
        EndMenu();
        // Capture is released only if this window holds it; another window's capture is left
        // alone.
        if (GetCapture() == window)
            ReleaseCapture();
        return true;
    default:
        return false;
    }
}
} // namespace tvq::user

using namespace tvq::user;

BOOL SetMenu(HWND window, HMENU menu)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A null menu is allowed and takes the bar away.
    if (menu && !IsMenu(menu))
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    {
        TableGuard guard(TableLock());
        if (w->IsChild())
        {
            SetLastError(ERROR_CHILD_WINDOW_MENU);
            return FALSE;
        }
        w->id = reinterpret_cast<LONG_PTR>(menu);
    }
    // The bar takes height from the client area, so the frame must be worked out anew. This comes
    // after the guard's block because the call sends messages.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU GetMenu(HWND window)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    TableGuard guard(TableLock());
    // A child's id is no menu handle, so a child gives null, as does a window without a menu;
    // neither sets an error.
    return w->IsChild() ? nullptr : reinterpret_cast<HMENU>(w->id);
}

BOOL DrawMenuBar(HWND window)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Paints the bar at once instead of invalidating it, and leaves the frame's layout alone.
    PaintMenuBar(window);
    return TRUE;
}
