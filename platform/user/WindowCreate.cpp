/*
 * Builds a window in stages: CreateWindowExW finds the class and parent, settles the placement,
 * makes the record, enters it in the window table and tree, then runs the CBT hook and the
 * creation messages. Hooks and window procedures may change or destroy the half-made window, so
 * its handle is checked again after the messages. Once the record is in the table it is changed
 * under TableLock, and messages are sent with the lock released because their handlers may call
 * back into the window functions.
 */
#include "platform/user/Window.h"

#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/AcceptFiles.h"
#include "platform/user/HookChain.h"
#include "platform/user/InputState.h"
#include "platform/user/Message.h"
#include "platform/user/ScreenInfo.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowClassTable.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowLife.h"
#include "platform/user/WindowPainting.h"
#include "platform/user/WindowProcCall.h"
#include "platform/user/WindowSurface.h"
#include "platform/user/WindowPos.h"

#include <algorithm>

namespace tvq::user
{
namespace
{
// WS_OVERLAPPED is 0 and cannot be tested as a bit, so the absence of the other two kinds decides.
bool IsOverlapped(DWORD style) { return !(style & (WS_CHILD | WS_POPUP)); }

// Where CW_USEDEFAULT puts top-level windows: cascading from the work area's corner.
void ApplyDefaultPlacement(CREATESTRUCTW& cs)
{
    static std::atomic<int> cascade{0};
    const RECT work = PrimaryWorkArea();
    if (cs.x == CW_USEDEFAULT)
    {
        // Eight steps, then back to the corner: the fourth window is offset by 3 * 26 = 78 in both
        // directions, the ninth by 0. The counter is atomic because any thread may create windows.
        const int step = (cascade++ % 8) * 26;
        cs.x = work.left + step;
        // For an overlapped window, y beside a default x is a show command and no coordinate, so
        // it is replaced too. CreateWindowExW has read it by then.
        if (cs.y == CW_USEDEFAULT || IsOverlapped(static_cast<DWORD>(cs.style)))
            cs.y = work.top + step;
    }
    else if (cs.y == CW_USEDEFAULT)
        cs.y = work.top;
    // A default width also replaces the height, even one that was given. A work area of 1920 by
    // 1040 yields 1440 by 780.
    if (cs.cx == CW_USEDEFAULT)
    {
        cs.cx = (work.right - work.left) * 3 / 4;
        cs.cy = (work.bottom - work.top) * 3 / 4;
    }
    else if (cs.cy == CW_USEDEFAULT)
        cs.cy = (work.bottom - work.top) * 3 / 4;
}

WindowPtr MakeRecord(const CREATESTRUCTW& cs, const std::shared_ptr<WindowClass>& windowClass, HWND parent,
                     HWND owner)
{
    auto w = std::make_shared<WindowObject>();
    w->threadId = GetCurrentThreadId();
    w->queue = CurrentQueuePtr();
    w->windowClass = windowClass;
    // A copy, so a later change of the class procedure leaves this window alone.
    w->proc = windowClass->proc;
    // The window starts hidden whatever was asked; FinishCreation shows it once its creation
    // messages have succeeded.
    w->style = static_cast<DWORD>(cs.style) & ~WS_VISIBLE;
    w->exStyle = cs.dwExStyle;
    if (IsOverlapped(w->style))
    {
        w->style |= WS_CAPTION | WS_CLIPSIBLINGS;
        w->exStyle |= WS_EX_WINDOWEDGE;
    }
    if ((w->style & WS_THICKFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME) ||
        ((w->style & WS_DLGFRAME) && !(w->style & WS_CHILD)))
        w->exStyle |= WS_EX_WINDOWEDGE;
    w->instance = cs.hInstance;
    w->id = reinterpret_cast<LONG_PTR>(cs.hMenu);
    w->parent = parent;
    w->owner = owner;
    w->extra.assign(static_cast<size_t>(windowClass->windowExtraBytes), 0);
    // A negative size counts as 0, so right is never less than left: x 10 with width -5 gives
    // right 10.
    w->window = RECT{cs.x, cs.y, cs.x + std::max(0, cs.cx), cs.y + std::max(0, cs.cy)};
    w->client = w->window;
    w->normalRect = w->window;
    return w;
}

// Top-level windows with a sizing frame or caption hear the sizes they may take first.
void AskMinMax(const WindowPtr& w, CREATESTRUCTW& cs)
{
    MINMAXINFO info = DefaultMinMaxInfo(w->style, w->exStyle);
    SendMessageW(w->handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // std::clamp needs a lower bound no greater than the upper. If the handler answers with
    // minimum 200 and maximum 100, the inner max makes both bounds 200. The result goes into cs as
    // well, so WM_NCCREATE and WM_CREATE see the final size.
    cs.cx = std::clamp<int>(cs.cx, info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
    cs.cy = std::clamp<int>(cs.cy, info.ptMinTrackSize.y, std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
    TableGuard guard(TableLock());
    w->window.right = w->window.left + cs.cx;
    w->window.bottom = w->window.top + cs.cy;
}

void CalculateClient(const WindowPtr& w)
{
    // The handler works on a copy while the lock is free. With wParam FALSE the message carries a
    // single RECT: the window rectangle goes in and the client rectangle comes out.
    RECT rect;
    {
        TableGuard guard(TableLock());
        rect = w->window;
    }
    SendMessageW(w->handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rect));
    TableGuard guard(TableLock());
    if (!w->destroyed)
        w->client = rect;
}

// Takes a window whose creation failed or was vetoed out of everything.
void DiscardRecord(const WindowPtr& w)
{
    // Undoes what CreateWindowExW did under its lock: the tree link, the table entry, the class's
    // window count and the surface. The destroyed flag tells others who still hold the record. No
    // message is sent.
    TableGuard guard(TableLock());
    w->destroyed = true;
    UnlinkLocked(*w);
    RemoveWindow(w->handle);
    --w->windowClass->windows;
    w->surface.reset();
}

bool ResolveParent(HWND parentArg, DWORD style, HWND& parent, HWND& owner)
{
    owner = nullptr;
    parent = DesktopWindow();
    // HWND_MESSAGE is a marker and not a window, so it must be caught before any lookup.
    if (parentArg == HWND_MESSAGE)
        return true;
    if (style & WS_CHILD)
    {
        if (!parentArg || !FindWindowObject(parentArg))
        {
            SetLastError(parentArg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
            return false;
        }
        parent = parentArg;
        return true;
    }
    if (parentArg && parentArg != DesktopWindow())
    {
        WindowPtr ownerWindow = LookupWindow(parentArg);
        if (!ownerWindow)
            return false;
        TableGuard guard(TableLock());
        // Only top-level windows can own. If a button is passed as the parent of a pop-up, the
        // top-level window around the button becomes the owner.
        owner = TopLevelOfLocked(ownerWindow)->handle;
    }
    return true;
}

bool RunCbtCreateHook(HWND handle, CREATESTRUCTW& cs)
{
    if (!HasHooks(WH_CBT))
        return true;
    // The hook gets a pointer to cs itself, so its edits reach the caller. A nonzero answer vetoes
    // the window.
    CBT_CREATEWNDW cbt{&cs, (cs.style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP};
    return CallHookChain(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(handle), reinterpret_cast<LPARAM>(&cbt)) ==
           0;
}

// The messages of creation, in the documented order; false when the window refused or died.
bool RunCreationMessages(const WindowPtr& w, CREATESTRUCTW& cs)
{
    const HWND handle = w->handle;
    if (!(w->style & WS_CHILD) && ((w->style & WS_THICKFRAME) || IsOverlapped(w->style)))
        AskMinMax(w, cs);
    // WM_NCCREATE refuses with 0 and WM_CREATE with -1. IsWindow covers a handler that destroyed
    // the window yet returned success.
    if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || !IsWindow(handle))
        return false;
    CalculateClient(w);
    if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !IsWindow(handle))
        return false;
    return true;
}

void FinishCreation(const WindowPtr& w, DWORD requestedStyle, int showCommand)
{
    const HWND handle = w->handle;
    // The requested style is needed because the record's own had WS_VISIBLE removed.
    if (!(requestedStyle & WS_VISIBLE))
        SendSizeAndMove(w);
    NotifyParents(w, WM_CREATE);
    if (!IsWindow(handle) || !(requestedStyle & WS_VISIBLE))
        return;
    // Maximising wins if both bits are set.
    if (requestedStyle & WS_MAXIMIZE)
        ShowWindow(handle, SW_SHOWMAXIMIZED);
    else if (requestedStyle & WS_MINIMIZE)
        ShowWindow(handle, SW_SHOWMINIMIZED);
    else
        ShowWindow(handle, (w->style & WS_CHILD) ? SW_SHOW : showCommand);
}
} // namespace

// WM_PARENTNOTIFY climbs from the parent up as long as the windows are children that hear it.
void NotifyParents(const WindowPtr& child, UINT event)
{
    std::vector<HWND> parents;
    LPARAM lParam;
    WPARAM wParam;
    {
        TableGuard guard(TableLock());
        if (!child->IsChild() || (child->exStyle & WS_EX_NOPARENTNOTIFY))
            return;
        // The event is in the low word and the child's id in the high word: WM_CREATE (1) from
        // child 5 gives 0x00050001.
        wParam = MAKELONG(static_cast<WORD>(event), static_cast<WORD>(child->id));
        lParam = reinterpret_cast<LPARAM>(child->handle);
        // Handles are gathered under the lock and messaged after it is released. The climb
        // includes the first window that is not a child and stops there, or before a record
        // without a thread.
        for (WindowPtr w = FindWindowObject(child->parent); w && w->threadId; w = FindWindowObject(w->parent))
        {
            parents.push_back(w->handle);
            if (!w->IsChild() || (w->exStyle & WS_EX_NOPARENTNOTIFY))
                break;
        }
    }
    for (HWND parent : parents)
        SendMessageW(parent, WM_PARENTNOTIFY, wParam, lParam);
}

} // namespace tvq::user

using namespace tvq::user;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parentArg, HMENU menu, HINSTANCE instance, LPVOID param)
{
    InstallInputSink();
    auto windowClass = FindClassRecord(className, instance);
    if (!windowClass)
    {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    HWND parent, owner;
    if (!ResolveParent(parentArg, style, parent, owner))
        return nullptr;
    CREATESTRUCTW cs{param, instance, menu, (style & WS_CHILD) ? parent : owner, height, width, y, x,
                     static_cast<LONG>(style), windowName, className, exStyle};
    int showCommand = SW_SHOW;
    if (!(style & WS_CHILD))
    {
        // Read before ApplyDefaultPlacement overwrites y.
        if (x == CW_USEDEFAULT && y != CW_USEDEFAULT && IsOverlapped(style) && (style & WS_VISIBLE))
            showCommand = y;
        ApplyDefaultPlacement(cs);
    }
    else
    {
        // Children do not cascade: each default becomes 0.
        cs.x = cs.x == CW_USEDEFAULT ? 0 : cs.x;
        cs.y = cs.y == CW_USEDEFAULT ? 0 : cs.y;
        cs.cx = cs.cx == CW_USEDEFAULT ? 0 : cs.cx;
        cs.cy = cs.cy == CW_USEDEFAULT ? 0 : cs.cy;
    }
    WindowPtr w = MakeRecord(cs, windowClass, parent, owner);
    w->messageOnly = parentArg == HWND_MESSAGE;
    // The display learns the frame its window manager gives a new window before the window is
    // made (not under the table lock: the answer comes through the display's events).
    if (!(style & WS_CHILD))
        tvq::display::CurrentDisplay().FrameExtents(0);
    {
        // Table entry, class count and tree link appear together, so no other thread holding the
        // lock finds the window half entered. If AddWindow fails there is nothing to undo.
        TableGuard guard(TableLock());
        if (!AddWindow(w))
        {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return nullptr;
        }
        ++windowClass->windows;
        LinkLocked(*FindWindowObject(parent), *w, (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP);
        if (!(style & WS_CHILD))
            CreateSurfaceLocked(*w);
    }
    const HWND handle = w->handle;
    if (!(style & WS_CHILD))
        PublishWindowIcons(handle);
    if (!RunCbtCreateHook(handle, cs))
    {
        DiscardRecord(w);
        return nullptr;
    }
    {
        // The hook may have changed the position and size.
        TableGuard guard(TableLock());
        // All three rectangles start equal again; WM_NCCALCSIZE sets the client one later.
        w->window = RECT{cs.x, cs.y, cs.x + std::max(0, cs.cx), cs.y + std::max(0, cs.cy)};
        w->client = w->window;
        w->normalRect = w->window;
    }
    if (!RunCreationMessages(w, cs))
    {
        // A handler that refused leaves the window alive, and it must be destroyed; one that
        // destroyed it has done so already.
        if (IsWindow(handle))
            DestroyWindow(handle);
        return nullptr;
    }
    // Read afresh, since the creation handlers may have changed the style.
    if (GetWindowLongPtrW(handle, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)
        AcceptFilesChanged(handle);
    FinishCreation(w, style, showCommand);
    // Showing the window or notifying its parents may have destroyed it.
    return IsWindow(handle) ? handle : nullptr;
}
