/*
 * Takes windows down, either through DestroyWindow or all at once when their thread has ended.
 * DestroyWindow asks the hooks, destroys owned windows, hides the window, sends WM_DESTROY from
 * the top down and then WM_NCDESTROY from the bottom up, removing each window after its last
 * message. The destroying flag marks a teardown under way and destroyed marks its end; both change
 * under TableLock, which isn't held while messages are sent.
 */
#include "platform/user/Window.h"

#include "platform/kernel/Threads.h"
#include "platform/kernel/WinError.h"
#include "platform/user/HookChain.h"
#include "platform/user/Menus.h"
#include "platform/user/Message.h"
#include "platform/user/RemoteWindows.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowLife.h"
#include "platform/user/WindowPainting.h"
#include "platform/user/WindowSurface.h"

#include <unistd.h>

namespace tvq::user
{
namespace
{
// A copy, since the message handlers that run during the walk may change the list; callers look
// each handle up again.
std::vector<HWND> ChildrenOf(const WindowPtr& w)
{
    TableGuard guard(TableLock());
    return w->children;
}

std::vector<HWND> OwnedBy(HWND owner)
{
    std::vector<HWND> owned;
    TableGuard guard(TableLock());
    ForEachWindow([&](const WindowPtr& w)
                  {
                      if (w->owner == owner && !w->destroying)
                          owned.push_back(w->handle);
                  });
    return owned;
}

// WM_DESTROY goes from the window down to its children.
void SendDestroyDown(const WindowPtr& w)
{
    {
        TableGuard guard(TableLock());
        // Set before the message, so a DestroyWindow call from the handler returns at once instead
        // of starting again.
        w->destroying = true;
    }
    SendMessageW(w->handle, WM_DESTROY, 0, 0);
    for (HWND child : ChildrenOf(w))
        if (WindowPtr c = FindWindowObject(child))
            SendDestroyDown(c);
}

// WM_NCDESTROY goes from the deepest children up; each handle is invalid once its message is done.
void SendNcDestroyUp(const WindowPtr& w)
{
    for (HWND child : ChildrenOf(w))
        if (WindowPtr c = FindWindowObject(child))
            SendNcDestroyUp(c);
    SendMessageW(w->handle, WM_NCDESTROY, 0, 0);
    ReleaseInputOf(w->handle);
    KillTimersOfWindow(w->handle);
    ForgetPaintOf(*w);
    std::unique_ptr<WindowSurface> surface;
    HMENU menu = nullptr;
    {
        TableGuard guard(TableLock());
        if (!w->IsChild())
            menu = reinterpret_cast<HMENU>(w->id); // a top-level window's menu goes with it
        w->destroyed = true;
        UnlinkLocked(*w);
        RemoveWindow(w->handle);
        --w->windowClass->windows;
        // Moved out under the lock but freed when the function returns, after WithdrawTopLevel.
        surface = std::move(w->surface);
        w->properties.clear();
    }
    if (surface)
        WithdrawTopLevel(w->handle);
    if (menu)
        DestroyMenu(menu);
}

bool HideBeforeDestroy(const WindowPtr& w)
{
    bool visible;
    {
        TableGuard guard(TableLock());
        visible = (w->style & WS_VISIBLE) != 0;
    }
    if (visible)
        PlaceWindow(w->handle, nullptr, 0, 0, 0, 0,
                    SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    return IsWindow(w->handle);
}
} // namespace

void DestroyWindowsOfEndedThread(DWORD threadId)
{
    // No messages go out here, as the thread that would handle them has ended. The windows are
    // gathered first because removing them during ForEachWindow would change the table being
    // walked; the WindowPtrs keep the objects alive for the second loop.
    std::vector<WindowPtr> ended;
    {
        TableGuard guard(TableLock());
        ForEachWindow([&](const WindowPtr& w)
                      {
                          if (w->threadId == threadId)
                              ended.push_back(w);
                      });
        for (const WindowPtr& w : ended)
        {
            w->destroying = w->destroyed = true;
            UnlinkLocked(*w);
            RemoveWindow(w->handle);
            --w->windowClass->windows;
        }
    }
    for (const WindowPtr& w : ended)
    {
        ReleaseInputOf(w->handle);
        std::unique_ptr<WindowSurface> surface;
        {
            TableGuard guard(TableLock());
            surface = std::move(w->surface);
        }
        if (surface)
            WithdrawTopLevel(w->handle);
    }
}
} // namespace tvq::user

using namespace tvq::user;

BOOL DestroyWindow(HWND handle)
{
    WindowPtr w = LookupWindow(handle);
    if (!w)
        return FALSE;
    if (w->threadId != GetCurrentThreadId())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        TableGuard guard(TableLock());
        if (w->destroying)
            return TRUE; // already on its way; the outer call finishes it
    }
    // A nonzero answer from the hook chain forbids the destruction.
    if (HasHooks(WH_CBT) && CallHookChain(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(handle), 0))
        return FALSE;
    for (HWND owned : OwnedBy(handle))
        DestroyWindow(owned);
    // Destroying the owned windows runs their handlers, which may have destroyed this window too.
    if (!IsWindow(handle))
        return TRUE;
    {
        TableGuard guard(TableLock());
        w->destroying = true;
    }
    HideBeforeDestroy(w);
    NotifyParents(w, WM_DESTROY);
    SendDestroyDown(w);
    SendNcDestroyUp(w);
    return TRUE;
}

// A window being destroyed still counts until its destroyed flag is set, so its handlers can go on
// using the handle.
BOOL IsWindow(HWND window)
{
    WindowPtr w = FindWindowObject(window);
    if (!w)
        return FALSE;
    TableGuard guard(TableLock());
    return w->destroyed ? FALSE : TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId)
{
    WindowPtr w = LookupWindow(window);
    if (!w)
        return 0;
    if (processId)
        *processId = static_cast<DWORD>(getpid());
    return w->threadId;
}
