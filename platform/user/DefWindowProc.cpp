#include "platform/user/Window.h"

#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowPos.h"
#include "platform/user/WindowProcCall.h"
#include "platform/user/WindowText.h"

#include <algorithm>
#include <atomic>

namespace tvq::user
{
namespace
{
std::atomic<DefaultProcedureHook> defaultHook{nullptr};

// A class brush of COLOR_x + 1 stands for the system colour's brush.
HBRUSH ResolveBrush(HBRUSH brush)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    if (value > 0 && value <= COLOR_MENUBAR + 1)
        return GetSysColorBrush(static_cast<int>(value - 1));
    return brush;
}

LRESULT EraseBackground(HWND window, HDC dc)
{
    WindowPtr w = FindWindowObject(window);
    if (!w || !dc)
        return 0;
    HBRUSH brush;
    RECT client;
    {
        TableGuard guard(TableLock());
        brush = ResolveBrush(w->windowClass->background);
        client = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    }
    if (!brush)
        return 0;
    FillRect(dc, &client, brush);
    return 1;
}

LRESULT HitTest(HWND window, LPARAM lParam)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return HTNOWHERE;
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    TableGuard guard(TableLock());
    const RECT outer = WindowRectOnScreenLocked(*w);
    const RECT client = ClientRectOnScreenLocked(*w);
    auto inside = [&](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
    if (!inside(outer))
        return HTNOWHERE;
    if (inside(client))
        return HTCLIENT;
    if (w->style & WS_THICKFRAME)
    {
        const RECT inner = FrameAround(RECT{0, 0, 0, 0}, WS_THICKFRAME, 0, false);
        const int frame = -inner.left;
        const bool left = p.x < outer.left + frame, right = p.x >= outer.right - frame;
        const bool top = p.y < outer.top + frame, bottom = p.y >= outer.bottom - frame;
        if (top)
            return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom)
            return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
    }
    if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < client.top)
        return HTCAPTION;
    if ((w->style & WS_VSCROLL) && p.x >= client.right)
        return HTVSCROLL;
    if ((w->style & WS_HSCROLL) && p.y >= client.bottom)
        return HTHSCROLL;
    return HTBORDER;
}

HWND ParentForBubbling(HWND window)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return nullptr;
    TableGuard guard(TableLock());
    return w->IsChild() ? w->parent : nullptr;
}

LRESULT SetCursorDefault(HWND window, WPARAM wParam, LPARAM lParam)
{
    // The parent may choose the cursor first.
    if (HWND parent = ParentForBubbling(window))
        if (SendMessageW(parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
    if (LOWORD(lParam) == HTCLIENT)
    {
        WindowPtr w = FindWindowObject(window);
        HCURSOR cursor = nullptr;
        if (w)
        {
            TableGuard guard(TableLock());
            cursor = w->windowClass->cursor;
        }
        if (cursor)
            SetCursor(cursor);
        return cursor ? TRUE : FALSE;
    }
    return FALSE;
}

LRESULT CalcSize(HWND window, WPARAM wParam, LPARAM lParam)
{
    WindowPtr w = FindWindowObject(window);
    if (!w || !lParam)
        return 0;
    DWORD style, exStyle;
    bool menu;
    {
        TableGuard guard(TableLock());
        style = w->style;
        exStyle = w->exStyle;
        menu = !w->IsChild() && w->id != 0;
    }
    RECT* rect = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
    *rect = DefaultClientRect(*rect, style, exStyle, menu);
    return 0;
}

LRESULT Print(HWND window, HDC dc, LPARAM flags)
{
    if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(window))
        return 0;
    if (flags & PRF_ERASEBKGND)
        SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    if (flags & PRF_CLIENT)
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
    return 0;
}
} // namespace

void SetDefaultProcedureHook(DefaultProcedureHook hook)
{
    defaultHook.store(hook);
}
} // namespace tvq::user

using namespace tvq::user;

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (DefaultProcedureHook hook = defaultHook.load())
    {
        LRESULT result = 0;
        if (hook(window, message, wParam, lParam, result))
            return result;
    }
    switch (message)
    {
    case WM_NCCREATE:
    {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // A dialog control's title may be an ordinal (0xFFFF and a resource number), not a text.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && cs->lpszName[0] != 0xFFFF)
            StoreWindowText(window, cs->lpszName);
        return TRUE;
    }
    case WM_NCCALCSIZE: return CalcSize(window, wParam, lParam);
    case WM_NCHITTEST: return HitTest(window, lParam);
    case WM_NCACTIVATE: return TRUE;
    case WM_SETTEXT: return StoreWindowText(window, reinterpret_cast<LPCWSTR>(lParam)) ? TRUE : FALSE;
    case WM_GETTEXT: return CopyWindowText(window, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return WindowTextLength(window);
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        if (BeginPaint(window, &ps))
            EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return EraseBackground(window, reinterpret_cast<HDC>(wParam));
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageW(window, WM_CLOSE, 0, 0);
        else if ((wParam & 0xFFF0) == SC_MINIMIZE)
            ShowWindow(window, SW_MINIMIZE);
        else if ((wParam & 0xFFF0) == SC_MAXIMIZE)
            ShowWindow(window, SW_MAXIMIZE);
        else if ((wParam & 0xFFF0) == SC_RESTORE)
            ShowWindow(window, SW_RESTORE);
        return 0;
    case WM_SETCURSOR: return SetCursorDefault(window, wParam, lParam);
    case WM_MOUSEACTIVATE:
        if (HWND parent = ParentForBubbling(window))
            if (LRESULT r = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam))
                return r;
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(window))
            SetFocus(window);
        return 0;
    case WM_WINDOWPOSCHANGED:
    {
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        WindowPtr w = FindWindowObject(window);
        if (wp && w && (!(wp->flags & SWP_NOSIZE) || !(wp->flags & SWP_NOMOVE) || !w->sizeSent))
            SendSizeAndMove(w);
        return 0;
    }
    case WM_GETMINMAXINFO: return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
    case WM_APPCOMMAND:
        if (HWND parent = ParentForBubbling(window))
            return SendMessageW(parent, message, wParam, lParam);
        return 0;
    case WM_SETREDRAW: SetWindowRedraw(window, wParam != 0); return 0;
    case WM_GETFONT: return 0;
    case WM_SETICON: return reinterpret_cast<LRESULT>(ExchangeWindowIcon(window, wParam != 0, reinterpret_cast<HICON>(lParam)));
    case WM_GETICON: return reinterpret_cast<LRESULT>(WindowIcon(window, wParam != 0));
    case WM_PRINT: return Print(window, reinterpret_cast<HDC>(wParam), lParam);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    {
        const bool edit = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
        return reinterpret_cast<LRESULT>(GetSysColorBrush(edit ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (HIWORD(lParam) & 0x2000))
            SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    default: return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return 0;
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return proc(window, message, wParam, lParam);
    return CallProcedure(w, proc, message, wParam, lParam);
}
