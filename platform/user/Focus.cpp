// Focus and activation: each thread has its focus and active window, and one window of the
// process is the foreground window whose thread hears the keyboard.
#include "platform/kernel/Threads.h"
#include "platform/kernel/WinError.h"
#include "platform/user/HookChain.h"
#include "platform/user/Input.h"
#include "platform/user/InputState.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowLife.h"
#include "platform/user/WindowPos.h"
#include "platform/user/WindowSurface.h"

#include <map>
#include <mutex>

namespace tvq::user
{
namespace
{
struct ThreadFocus
{
    HWND focus = nullptr;
    HWND active = nullptr;
};

struct FocusState
{
    std::mutex lock;
    std::map<DWORD, ThreadFocus> threads;
    HWND foreground = nullptr;
};

FocusState& State()
{
    static FocusState* state = new FocusState; // never destroyed: threads end during exit
    return *state;
}

ThreadFocus Mine()
{
    FocusState& s = State();
    std::lock_guard guard(s.lock);
    return s.threads[GetCurrentThreadId()];
}

void SetMine(const ThreadFocus& f)
{
    FocusState& s = State();
    std::lock_guard guard(s.lock);
    s.threads[GetCurrentThreadId()] = f;
}

HWND TopLevelOf(HWND window)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return nullptr;
    TableGuard guard(TableLock());
    return TopLevelOfLocked(w)->handle;
}

DWORD ThreadOf(HWND window)
{
    WindowPtr w = FindWindowObject(window);
    return w ? w->threadId : 0;
}

// WM_ACTIVATEAPP to every top-level window of a thread.
void TellThread(DWORD threadId, bool active, DWORD otherThread)
{
    std::vector<HWND> windows;
    {
        TableGuard guard(TableLock());
        for (HWND h : DesktopObject()->children)
            if (WindowPtr w = FindWindowObject(h); w && w->threadId == threadId && !w->messageOnly)
                windows.push_back(h);
    }
    for (HWND h : windows)
        SendMessageW(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, static_cast<LPARAM>(otherThread));
}

void Deactivate(HWND old, HWND next)
{
    if (!old || !IsWindow(old))
        return;
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKELONG(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(next));
}
} // namespace

bool Activate(HWND window, int how)
{
    if (!IsWindow(window))
        return false;
    const HWND top = TopLevelOf(window);
    ThreadFocus mine = Mine();
    if (mine.active == top)
        return true;
    if (HasHooks(WH_CBT))
    {
        CBTACTIVATESTRUCT cbt{how == WA_CLICKACTIVE, mine.active};
        if (CallHookChain(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&cbt)))
            return false;
    }
    HWND oldForeground;
    {
        FocusState& s = State();
        std::lock_guard guard(s.lock);
        oldForeground = s.foreground;
        s.foreground = top;
        s.threads[GetCurrentThreadId()].active = top;
    }
    PlaceWindow(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const DWORD oldThread = oldForeground && IsWindow(oldForeground) ? ThreadOf(oldForeground) : 0;
    const DWORD self = GetCurrentThreadId();
    if (oldThread != self)
    {
        if (oldThread)
            TellThread(oldThread, false, self);
        TellThread(self, true, oldThread);
    }
    Deactivate(mine.active, top);
    if (!IsWindow(top))
        return false;
    SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(top, WM_ACTIVATE, MAKELONG(static_cast<WORD>(how), IsIconic(top) ? 1 : 0),
                 reinterpret_cast<LPARAM>(mine.active));
    return true;
}

void ActivateNextAfter(HWND hidden)
{
    ThreadFocus mine = Mine();
    if (mine.active != hidden)
        return;
    HWND next = nullptr;
    {
        TableGuard guard(TableLock());
        const DWORD self = GetCurrentThreadId();
        for (HWND h : DesktopObject()->children)
        {
            WindowPtr w = FindWindowObject(h);
            if (h != hidden && w && w->threadId == self && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
                !w->messageOnly && !(w->exStyle & WS_EX_NOACTIVATE))
            {
                next = h;
                break;
            }
        }
    }
    if (next)
    {
        Activate(next, WA_ACTIVE);
        return;
    }
    SetMine(ThreadFocus{});
    {
        FocusState& s = State();
        std::lock_guard guard(s.lock);
        if (s.foreground == hidden)
            s.foreground = nullptr;
    }
    if (mine.focus && IsWindow(mine.focus))
        SendMessageW(mine.focus, WM_KILLFOCUS, 0, 0);
    Deactivate(hidden, nullptr);
}

HWND KeyboardTarget(bool* system)
{
    FocusState& s = State();
    std::lock_guard guard(s.lock);
    if (!s.foreground)
        return nullptr;
    WindowPtr w = FindWindowObject(s.foreground);
    if (!w)
        return nullptr;
    const ThreadFocus& f = s.threads[w->threadId];
    if (f.focus && FindWindowObject(f.focus))
        return f.focus;
    if (system)
        *system = true;
    return f.active;
}

void ReleaseInputOf(HWND window)
{
    if (GetCapture() == window)
        ReleaseCapture();
    PointerLeft(window);
    FocusState& s = State();
    std::lock_guard guard(s.lock);
    for (auto& [thread, f] : s.threads)
    {
        if (f.focus == window)
            f.focus = nullptr;
        if (f.active == window)
            f.active = nullptr;
    }
    if (s.foreground == window)
        s.foreground = nullptr;
}
} // namespace tvq::user

using namespace tvq::user;

HWND SetFocus(HWND window)
{
    ThreadFocus mine = Mine();
    if (window)
    {
        WindowPtr w = LookupWindow(window);
        if (!w)
            return nullptr;
        if (w->threadId != GetCurrentThreadId())
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (window == mine.focus)
            return window;
    }
    if (HasHooks(WH_CBT) &&
        CallHookChain(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(mine.focus)))
        return nullptr;
    if (window)
    {
        const HWND top = TopLevelOf(window);
        if (Mine().active != top && !Activate(top, WA_ACTIVE))
            return nullptr;
        if (Mine().focus == window) // activation gave it the focus already
            return mine.focus;
    }
    const HWND old = Mine().focus;
    {
        ThreadFocus now = Mine();
        now.focus = window;
        SetMine(now);
    }
    if (old && IsWindow(old))
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window && IsWindow(window) && Mine().focus == window)
        SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus()
{
    HWND focus = Mine().focus;
    return IsWindow(focus) ? focus : nullptr;
}

HWND SetActiveWindow(HWND window)
{
    const HWND old = Mine().active;
    if (!window)
    {
        if (old)
            ActivateNextAfter(old);
        return old;
    }
    WindowPtr w = LookupWindow(window);
    if (!w)
        return nullptr;
    if (w->threadId != GetCurrentThreadId())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!Activate(window, WA_ACTIVE))
        return nullptr;
    ActivateOnDisplay(TopLevelOf(window));
    return old;
}

HWND GetActiveWindow()
{
    HWND active = Mine().active;
    return IsWindow(active) ? active : nullptr;
}

BOOL SetForegroundWindow(HWND window)
{
    WindowPtr w = LookupWindow(window);
    if (!w)
        return FALSE;
    if (w->threadId == GetCurrentThreadId())
    {
        if (!Activate(window, WA_ACTIVE))
            return FALSE;
        ActivateOnDisplay(TopLevelOf(window));
        return TRUE;
    }
    // A window of another thread: that thread's active window becomes it the next time it runs.
    FocusState& s = State();
    std::lock_guard guard(s.lock);
    s.foreground = TopLevelOf(window);
    s.threads[w->threadId].active = s.foreground;
    return TRUE;
}

HWND GetForegroundWindow()
{
    FocusState& s = State();
    std::lock_guard guard(s.lock);
    return s.foreground && FindWindowObject(s.foreground) ? s.foreground : nullptr;
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL)
{
    return TRUE;
}
