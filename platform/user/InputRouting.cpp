// The display's raw events become messages here: hit testing, capture, cursors, activation by
// the mouse, double clicks, mouse tracking and the keyboard's messages.
#include "platform/display/Display.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Time.h"
#include "platform/user/Input.h"
#include "platform/user/InputState.h"
#include "platform/user/KeyboardState.h"
#include "platform/user/Message.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/Window.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowQueueParts.h"
#include "platform/user/WindowSurface.h"
#include "platform/user/Paint.h"

#include "platform/kernel/Debug.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace tvq::user
{
namespace
{
using tvq::display::PointerButton;
using tvq::display::RawEvent;
using tvq::display::RawEventType;

struct ClickMemory
{
    HWND window = nullptr;
    UINT button = 0; // the WM_xBUTTONDOWN message
    DWORD time = 0;
    POINT pt{};
    bool wasDouble = false;
};

struct PointerState
{
    std::mutex lock;
    POINT position{};
    bool positionKnown = false;
    HWND lastUnder = nullptr;
    ClickMemory click;
};

PointerState& Pointer()
{
    static PointerState* state = new PointerState; // never destroyed: threads end during exit
    return *state;
}

struct ButtonMessages
{
    UINT down, up, dbl;
    UINT vk;
    WPARAM xbutton;
};

ButtonMessages MessagesOf(PointerButton b)
{
    switch (b)
    {
    case PointerButton::Right: return {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, VK_RBUTTON, 0};
    case PointerButton::Middle: return {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, VK_MBUTTON, 0};
    case PointerButton::X1: return {WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, VK_XBUTTON1, XBUTTON1};
    case PointerButton::X2: return {WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, VK_XBUTTON2, XBUTTON2};
    default: return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, VK_LBUTTON, 0};
    }
}

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The deepest window under the point within a visible window that contains it: children first in
// z-order, disabled children passed over so that their parent takes the point, and a window that
// answers HTTRANSPARENT leaves the point to what lies below it.
HWND HitWindow(HWND handle, POINT pt, int* hit)
{
    std::vector<HWND> children;
    bool disabled;
    {
        WindowPtr w = FindWindowObject(handle);
        if (!w)
            return nullptr;
        TableGuard guard(TableLock());
        disabled = (w->style & WS_DISABLED) != 0;
        if (!disabled && Contains(ClientRectOnScreenLocked(*w), pt))
            for (HWND h : w->children)
            {
                WindowPtr c = FindWindowObject(h);
                if (c && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && Contains(WindowRectOnScreenLocked(*c), pt))
                    children.push_back(h);
            }
    }
    if (disabled)
    {
        if (hit)
            *hit = HTERROR;
        return handle;
    }
    for (HWND child : children)
        if (HWND found = HitWindow(child, pt, hit))
            return found;
    const LRESULT code = SendMessageW(handle, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    if (code == HTTRANSPARENT || !IsWindow(handle))
        return nullptr;
    if (hit)
        *hit = static_cast<int>(code);
    return handle;
}

// The non-client form of a client mouse message.
UINT NonClientMessage(UINT message) { return message - WM_MOUSEMOVE + WM_NCMOUSEMOVE; }

bool PostTo(HWND target, const MSG& msg, KeyText text = {})
{
    WindowPtr w = FindWindowObject(target);
    if (!w)
        return false;
    auto queue = w->queue.lock();
    return queue && queue->PostInput(msg, std::move(text));
}

bool ClassWantsDoubleClicks(HWND window)
{
    WindowPtr w = FindWindowObject(window);
    TableGuard guard(TableLock());
    return w && (w->windowClass->style & CS_DBLCLKS);
}

// Turns a button down into a double click when it repeats the last one closely enough.
UINT ClickMessage(HWND target, const ButtonMessages& m, POINT pt, DWORD time, bool nonClient)
{
    ClickMemory& c = Pointer().click;
    const bool repeat = c.window == target && c.button == m.down && !c.wasDouble &&
                        time - c.time <= GetDoubleClickTime() &&
                        std::abs(pt.x - c.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                        std::abs(pt.y - c.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    const bool wantsDouble = nonClient || ClassWantsDoubleClicks(target);
    c = ClickMemory{target, m.down, time, pt, repeat && wantsDouble};
    return repeat && wantsDouble ? m.dbl : m.down;
}

// The pointer left the window that TrackMouseEvent follows.
void NoteWindowUnderPointer(HWND under)
{
    HWND left = nullptr;
    {
        PointerState& p = Pointer();
        std::lock_guard guard(p.lock);
        if (p.lastUnder != under)
            left = std::exchange(p.lastUnder, under);
    }
    if (left)
        PointerLeft(left);
}

// Activation by a click: WM_MOUSEACTIVATE decides; true when the click is eaten.
bool ActivateByClick(HWND target, int hit, UINT message)
{
    WindowPtr w = FindWindowObject(target);
    if (!w)
        return false;
    HWND top;
    bool noActivate;
    {
        TableGuard guard(TableLock());
        WindowPtr t = TopLevelOfLocked(w);
        top = t->handle;
        noActivate = (t->exStyle & WS_EX_NOACTIVATE) != 0;
    }
    if (noActivate || GetActiveWindow() == top)
        return false;
    const LRESULT answer = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, message));
    if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT)
        Activate(top, WA_CLICKACTIVE);
    return answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
}

void RoutePointer(const RawEvent& e)
{
    {
        PointerState& p = Pointer();
        std::lock_guard guard(p.lock);
        p.position = e.pt;
        p.positionKnown = true;
    }
    const bool down = e.type == RawEventType::ButtonDown, up = e.type == RawEventType::ButtonUp;
    const ButtonMessages m = MessagesOf(e.button);
    if (down || up)
        SetAsyncKey(m.vk, down);
    HWND capture = GetCapture();
    int hit = HTCLIENT;
    HWND target = capture ? capture : WindowAtPoint(e.pt, &hit);
    NoteWindowUnderPointer(target);
    if (!target)
        return;
    if (!IsWindowEnabled(target) && !capture)
    {
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTERROR, down ? m.down : WM_MOUSEMOVE));
        return;
    }
    UINT message = e.type == RawEventType::PointerMove ? WM_MOUSEMOVE : down ? m.down : m.up;
    if (!capture)
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, message));
    if (down && ActivateByClick(target, hit, m.down))
        return;
    const bool nonClient = hit != HTCLIENT;
    if (down)
        message = ClickMessage(target, m, e.pt, e.time, nonClient);
    MSG msg{target, message, 0, 0, e.time, e.pt};
    if (nonClient)
    {
        msg.message = NonClientMessage(message);
        msg.wParam = static_cast<WPARAM>(hit);
        msg.lParam = MAKELPARAM(e.pt.x, e.pt.y);
    }
    else
    {
        POINT client = e.pt;
        ScreenToClient(target, &client);
        msg.wParam = MouseKeyFlags();
        msg.lParam = MAKELPARAM(client.x, client.y);
    }
    if (m.xbutton && message != WM_MOUSEMOVE)
        msg.wParam = MAKELONG(static_cast<WORD>(msg.wParam), static_cast<WORD>(m.xbutton));
    PostTo(target, msg);
}

void RouteWheel(const RawEvent& e)
{
    HWND target = KeyboardTarget(nullptr);
    if (!target)
        target = WindowAtPoint(e.pt, nullptr);
    if (!target)
        return;
    const UINT message = e.type == RawEventType::Wheel ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
    MSG msg{target, message, MAKELONG(static_cast<WORD>(MouseKeyFlags()), static_cast<WORD>(static_cast<SHORT>(e.wheelDelta))),
            MAKELPARAM(e.pt.x, e.pt.y), e.time, e.pt};
    PostTo(target, msg);
}

void RouteKey(const RawEvent& e)
{
    const bool down = e.type == RawEventType::KeyDown;
    const bool wasDown = AsyncKeyDown(e.vk);
    SetAsyncKey(e.vk, down);
    bool system = false;
    HWND target = KeyboardTarget(&system);
    if (!target)
        return;
    const bool alt = AsyncKeyDown(VK_MENU);
    const bool ctrl = AsyncKeyDown(VK_CONTROL);
    if ((alt && !ctrl) || e.vk == VK_F10 || e.vk == VK_MENU || e.vk == VK_LMENU || e.vk == VK_RMENU)
        system = true;
    if (!down && (e.vk == VK_MENU || e.vk == VK_LMENU || e.vk == VK_RMENU))
        system = true;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    DWORD flags = 1 | ((e.scanCode & 0xFF) << 16);
    if (e.extendedKey)
        flags |= 1u << 24;
    if (alt && system)
        flags |= 1u << 29;
    if (wasDown || !down)
        flags |= 1u << 30;
    if (!down)
        flags |= 1u << 31;
    MSG msg{target, message, e.vk, static_cast<LPARAM>(static_cast<LONG>(flags)), e.time, CursorPosition()};
    PostTo(target, msg, KeyText{down ? e.text : std::u16string(), e.deadKey});
}

// The top-level windows of the calling thread are destroyed and its message loop ends: without a
// display they can neither be seen nor used.
void EndThreadForLostDisplay()
{
    std::vector<HWND> mine;
    {
        TableGuard guard(TableLock());
        for (HWND h : DesktopObject()->children)
            if (WindowPtr w = FindWindowObject(h); w && w->threadId == GetCurrentThreadId())
                mine.push_back(h);
    }
    for (HWND h : mine)
        DestroyWindow(h);
    PostQuitMessage(1);
}

std::vector<DWORD> ThreadsWithTopLevelWindows()
{
    std::vector<DWORD> threads;
    TableGuard guard(TableLock());
    for (HWND h : DesktopObject()->children)
        if (WindowPtr w = FindWindowObject(h);
            w && std::find(threads.begin(), threads.end(), w->threadId) == threads.end())
            threads.push_back(w->threadId);
    return threads;
}

void Route(const RawEvent& e)
{
    switch (e.type)
    {
    case RawEventType::PointerMove:
    case RawEventType::ButtonDown:
    case RawEventType::ButtonUp: RoutePointer(e); break;
    case RawEventType::Wheel:
    case RawEventType::HWheel: RouteWheel(e); break;
    case RawEventType::KeyDown:
    case RawEventType::KeyUp: RouteKey(e); break;
    case RawEventType::CloseRequest:
        if (HWND w = WindowOfSurface(e.surface))
            PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case RawEventType::Expose:
        if (HWND w = WindowOfSurface(e.surface))
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        break;
    case RawEventType::FocusIn:
        if (HWND w = WindowOfSurface(e.surface); w && GetActiveWindow() != w)
            Activate(w, WA_ACTIVE);
        break;
    case RawEventType::SurfaceMoved:
        // The X window manager moved or sized the window, or changed its frame (which moves the
        // client area within the window): the layer follows without moving it back.
        if (HWND w = WindowOfSurface(e.surface))
        {
            // The client area within the window: where it lies and its size.
            auto clientPlace = [w]
            {
                RECT outer{}, client{};
                POINT origin{0, 0};
                GetWindowRect(w, &outer);
                GetClientRect(w, &client);
                ClientToScreen(w, &origin);
                return RECT{origin.x - outer.left, origin.y - outer.top, client.right, client.bottom};
            };
            const RECT before = clientPlace();
            SetWindowPos(w, nullptr, e.rect.left, e.rect.top, e.rect.right - e.rect.left, e.rect.bottom - e.rect.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            // The pixels kept in the surface do not fill a client area that moved in it or grew.
            if (const RECT after = clientPlace(); !EqualRect(&after, &before))
                RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
        break;
    case RawEventType::StateChanged:
        // The X window manager minimised, maximised or restored the window, as its buttons ask:
        // the window hears it as the system command. One that keeps its state has the
        // manager's change undone.
        if (HWND w = WindowOfSurface(e.surface))
        {
            using tvq::display::SurfaceState;
            const bool iconic = IsIconic(w), zoomed = IsZoomed(w);
            WPARAM command = 0;
            if (e.state == SurfaceState::Minimized && !iconic)
                command = SC_MINIMIZE;
            else if (e.state == SurfaceState::Maximized && !zoomed)
                command = SC_MAXIMIZE;
            else if (e.state == SurfaceState::Normal && (iconic || zoomed))
                command = SC_RESTORE;
            if (command)
                SendMessageW(w, WM_SYSCOMMAND, command, 0);
            tvq::display::CurrentDisplay().StateReportTaken(e.surface, e.stateReport);
            SyncSurfaces();
        }
        break;
    case RawEventType::DisplayLost: EndThreadForLostDisplay(); break;
    default: break;
    }
}

// The display's own events (x11) come from its thread and name their surface: they are routed on
// the thread of that surface's window, as that thread's focus, activation and painting require.
// Injected events of the headless display name none and are routed at once on the injecting thread.
void Deliver(const RawEvent& e)
{
    if (e.type == RawEventType::DisplayLost)
    {
        OutputDebugStringA("tvq display: the connection to the display was lost; the windows are destroyed\n");
        for (DWORD thread : ThreadsWithTopLevelWindows())
            if (auto queue = QueueOfThread(thread))
                queue->PostCall([e] { Route(e); });
        return;
    }
    HWND w = e.surface ? WindowOfSurface(e.surface) : nullptr;
    WindowPtr object = w ? FindWindowObject(w) : nullptr;
    if (!object || object->threadId == GetCurrentThreadId())
    {
        if (e.surface == 0 || object)
            Route(e);
        return;
    }
    if (auto queue = object->queue.lock())
        queue->PostCall([e] { Route(e); });
}
} // namespace

POINT CursorPosition()
{
    PointerState& p = Pointer();
    {
        std::lock_guard guard(p.lock);
        if (p.positionKnown)
            return p.position;
    }
    return tvq::display::CurrentDisplay().PointerPosition();
}

HWND WindowAtPoint(POINT screen, int* hit)
{
    if (hit)
        *hit = HTNOWHERE;
    std::vector<HWND> candidates;
    {
        TableGuard guard(TableLock());
        for (HWND h : DesktopObject()->children)
        {
            WindowPtr w = FindWindowObject(h);
            if (!w)
                continue;
            const bool clickThrough = (w->exStyle & WS_EX_TRANSPARENT) && (w->exStyle & WS_EX_LAYERED);
            if (!(w->style & WS_VISIBLE) || w->messageOnly || clickThrough)
                continue;
            const RECT r = w->window;
            if (!(screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom))
                continue;
            // A layered window lets the pointer through before it shows anything, and where the pixels
            // of its picture are fully transparent.
            if ((w->exStyle & WS_EX_LAYERED) && !w->layeredAttributes && !(w->surface && w->surface->layeredPicture))
                continue;
            if ((w->exStyle & WS_EX_LAYERED) && w->surface && w->surface->layeredPicture && w->surface->pixels)
            {
                const int x = screen.x - r.left, y = screen.y - r.top;
                if (x < w->surface->width && y < w->surface->height &&
                    (w->surface->pixels[static_cast<size_t>(y) * w->surface->width + x] >> 24) == 0)
                    continue;
            }
            candidates.push_back(h);
        }
    }
    for (HWND top : candidates)
        if (HWND found = HitWindow(top, screen, hit))
            return found;
    return nullptr;
}

void InstallInputSink()
{
    static std::once_flag once;
    std::call_once(once, [] { tvq::display::CurrentDisplay().SetEventSink(Deliver); });
}
} // namespace tvq::user
