#include "platform/user/Paint.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/Window.h"
#include "platform/user/WindowDcs.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowPainting.h"
#include "platform/user/WindowProcCall.h"
#include "platform/user/WindowQueueParts.h"
#include "platform/user/WindowRegions.h"
#include "platform/user/WindowSurface.h"
#include "platform/kernel/Time.h"

#include <algorithm>

namespace tvq::user
{
namespace
{
bool NeedsPaintLocked(const WindowObject& w)
{
    return !w.destroyed && (!w.update.IsEmpty() || w.internalPaint);
}

// A top-level window given its picture by UpdateLayeredWindow shows that picture and nothing else:
// it and its children share the surface that holds it, so none of them is invalidated or painted.
bool KeepsGivenPictureLocked(const WindowObject& w)
{
    WindowPtr top = w.IsChild() ? TopLevelOfLocked(FindWindowObject(w.handle)) : nullptr;
    const WindowObject& t = top ? *top : w;
    return (t.exStyle & WS_EX_LAYERED) && t.surface && t.surface->layeredPicture;
}

RECT ClientArea(const WindowObject& w) { return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top}; }

void InvalidateOneLocked(WindowObject& w, const PixmanRegion& area, UINT flags)
{
    if (KeepsGivenPictureLocked(w))
        flags &= ~static_cast<UINT>(RDW_INVALIDATE | RDW_INTERNALPAINT);
    if (flags & RDW_INVALIDATE)
    {
        if (w.redrawOff || !IsVisibleLocked(w))
            return;
        w.update.Unite(area);
        if (flags & RDW_ERASE)
            w.erasePending = true;
        if (flags & RDW_FRAME)
            w.frameDirty = true;
    }
    if (flags & RDW_INTERNALPAINT)
        w.internalPaint = true;
    if (flags & RDW_VALIDATE)
    {
        w.update.Subtract(area);
        if (w.update.IsEmpty())
            w.erasePending = false;
        if (flags & RDW_NOFRAME)
            w.frameDirty = false;
    }
    if (flags & RDW_NOINTERNALPAINT)
        w.internalPaint = false;
    if (flags & RDW_NOERASE)
        w.erasePending = false;
    RecountPaintLocked(w);
}

void RedrawTreeLocked(WindowObject& w, const PixmanRegion& area, UINT flags)
{
    PixmanRegion own = area;
    own.IntersectRect(ClientArea(w));
    InvalidateOneLocked(w, own, flags);
    const bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w.style & WS_CLIPCHILDREN));
    if (!children)
        return;
    for (HWND handle : w.children)
    {
        WindowPtr child = FindWindowObject(handle);
        if (!child)
            continue;
        PixmanRegion inChild = own;
        inChild.Translate(-child->client.left, -child->client.top);
        RedrawTreeLocked(*child, inChild, flags);
    }
}

// Depth in the window tree: parents are painted before their children.
int DepthLocked(const WindowObject& w)
{
    int depth = 0;
    for (WindowPtr p = FindWindowObject(w.parent); p && p->threadId; p = FindWindowObject(p->parent))
        ++depth;
    return depth;
}

// Sends WM_PAINT at once to the window and, with children, to those below it that need it.
void PaintNow(HWND handle, bool children)
{
    WindowPtr w = FindWindowObject(handle);
    if (!w)
        return;
    bool needs;
    std::vector<HWND> kids;
    {
        TableGuard guard(TableLock());
        needs = NeedsPaintLocked(*w);
        kids = w->children;
    }
    if (needs && w->threadId == GetCurrentThreadId())
    {
        SendMessageW(handle, WM_PAINT, 0, 0);
        AfterPaintDispatched(w);
    }
    if (children)
        for (HWND kid : kids)
            PaintNow(kid, true);
}

// The WM_NCPAINT and WM_ERASEBKGND that BeginPaint owes; returns whether erasing is left to the caller.
bool SendFrameAndErase(const WindowPtr& w, HDC dc)
{
    bool frame, erase;
    {
        TableGuard guard(TableLock());
        frame = std::exchange(w->frameDirty, false);
        erase = std::exchange(w->erasePending, false);
    }
    if (frame)
        SendMessageW(w->handle, WM_NCPAINT, 1, 0);
    if (!erase)
        return false;
    return SendMessageW(w->handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
}
} // namespace

void RecountPaintLocked(WindowObject& w)
{
    const bool needs = NeedsPaintLocked(w);
    if (needs == w.needsPaintCounted)
        return;
    w.needsPaintCounted = needs;
    auto queue = w.queue.lock();
    if (!queue)
        return;
    if (needs)
    {
        queue->paintCount.fetch_add(1);
        queue->Wake(QS_PAINT);
    }
    else
        queue->paintCount.fetch_sub(1);
}

void RedrawLocked(WindowObject& w, const RECT* rect, UINT flags)
{
    PixmanRegion area(rect ? *rect : ClientArea(w));
    RedrawTreeLocked(w, area, flags);
}

void ForgetPaintOf(WindowObject& w)
{
    TableGuard guard(TableLock());
    w.update.Clear();
    w.internalPaint = false;
    w.erasePending = false;
    RecountPaintLocked(w);
}

bool TakePaintMessage(MSG& out, const MessageFilter& filter)
{
    const DWORD self = GetCurrentThreadId();
    WindowPtr best;
    int bestDepth = 0;
    {
        TableGuard guard(TableLock());
        ForEachWindow([&](const WindowPtr& w)
                      {
                          if (w->threadId != self || !NeedsPaintLocked(*w))
                              return;
                          MSG candidate{w->handle, WM_PAINT, 0, 0, 0, {}};
                          if (!filter.AcceptsMessage(WM_PAINT))
                              return;
                          if (filter.window && !filter.Accepts(candidate))
                              return;
                          const int depth = DepthLocked(*w);
                          if (!best || depth < bestDepth)
                              best = w, bestDepth = depth;
                      });
    }
    if (!best)
        return false;
    out = MSG{best->handle, WM_PAINT, 0, 0, GetTickCount(), {}};
    return true;
}

void AfterPaintDispatched(const WindowPtr& w)
{
    TableGuard guard(TableLock());
    w->internalPaint = false;
    RecountPaintLocked(*w);
}
} // namespace tvq::user

using namespace tvq::user;

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags)
{
    WindowPtr w = window ? LookupWindow(window) : DesktopObject();
    if (!w)
        return FALSE;
    {
        TableGuard guard(TableLock());
        if (region)
        {
            PixmanRegion area = RegionOfRgn(region);
            RedrawTreeLocked(*w, area, flags);
        }
        else
            RedrawLocked(*w, rect, flags);
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        PaintNow(w->handle, (flags & RDW_ALLCHILDREN) || !(flags & RDW_NOCHILDREN));
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    return RedrawWindow(window, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase)
{
    if (!region)
        return InvalidateRect(window, nullptr, erase);
    return RedrawWindow(window, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND window, const RECT* rect)
{
    return RedrawWindow(window, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND window, HRGN region)
{
    if (!region)
        return ValidateRect(window, nullptr);
    return RedrawWindow(window, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL UpdateWindow(HWND window)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    PaintNow(window, true);
    PresentThreadSurfaces();
    return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase)
{
    WindowPtr w = LookupWindow(window);
    if (!w)
        return FALSE;
    RECT box;
    bool any;
    {
        TableGuard guard(TableLock());
        box = w->update.Extents();
        any = !w->update.IsEmpty();
    }
    if (rect)
        *rect = any ? box : RECT{};
    if (any && erase)
    {
        HDC dc = GetDCEx(window, nullptr, DCX_CACHE);
        SendFrameAndErase(w, dc);
        ReleaseDC(window, dc);
    }
    return any ? TRUE : FALSE;
}

int GetUpdateRgn(HWND window, HRGN region, BOOL erase)
{
    WindowPtr w = LookupWindow(window);
    if (!w || !region)
        return ERROR;
    PixmanRegion copy;
    {
        TableGuard guard(TableLock());
        copy = w->update;
    }
    HRGN update = MakeRgn(copy);
    const int complexity = CombineRgn(region, update, nullptr, RGN_COPY);
    DeleteObject(update);
    if (complexity == ERROR)
        return ERROR;
    if (!copy.IsEmpty() && erase)
    {
        HDC dc = GetDCEx(window, nullptr, DCX_CACHE);
        SendFrameAndErase(w, dc);
        ReleaseDC(window, dc);
    }
    return complexity;
}

BOOL LockWindowUpdate(HWND window)
{
    static HWND locked = nullptr;
    if (window && locked && IsWindow(locked))
        return FALSE;
    if (window && !IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    HWND previous = std::exchange(locked, window);
    // Drawing stays possible; what was drawn while locked is shown once the lock ends.
    if (!window && previous && IsWindow(previous))
        RedrawWindow(previous, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    return TRUE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    WindowPtr w = LookupWindow(window);
    if (!w || !paint)
    {
        if (w)
            SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HideCaret(window);
    PixmanRegion area;
    {
        TableGuard guard(TableLock());
        area = w->update;
        area.IntersectRect(RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top});
        w->update.Clear();
        w->internalPaint = false;
        RecountPaintLocked(*w);
    }
    HDC dc = MakeWindowDc(w, false, &area, true);
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = area.Extents();
    paint->fErase = SendFrameAndErase(w, dc) ? TRUE : FALSE;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (!paint)
        return FALSE;
    ReleaseDC(window, paint->hdc);
    ShowCaret(window);
    return TRUE;
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dest, const RECT* source)
{
    if (!dest || !source)
        return FALSE;
    *dest = *source;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) { return !rect || RectEmpty(*rect); }

BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rect, POINT p)
{
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    *rect = OffsetRectBy(*rect, dx, dy);
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    *rect = RECT{rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy};
    return TRUE;
}

BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b)
{
    if (!dest || !a || !b)
        return FALSE;
    *dest = IntersectRects(*a, *b);
    return RectEmpty(*dest) ? FALSE : TRUE;
}

BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b)
{
    if (!dest || !a || !b)
        return FALSE;
    if (RectEmpty(*a))
        *dest = RectEmpty(*b) ? RECT{} : *b;
    else if (RectEmpty(*b))
        *dest = *a;
    else
        *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                     std::max(a->bottom, b->bottom)};
    return RectEmpty(*dest) ? FALSE : TRUE;
}

BOOL SubtractRect(LPRECT dest, const RECT* a, const RECT* b)
{
    if (!dest || !a || !b)
        return FALSE;
    RECT r = *a;
    const RECT i = IntersectRects(*a, *b);
    if (!RectEmpty(i))
    {
        if (i.top == r.top && i.bottom == r.bottom)
        {
            if (i.left == r.left)
                r.left = i.right;
            else if (i.right == r.right)
                r.right = i.left;
        }
        else if (i.left == r.left && i.right == r.right)
        {
            if (i.top == r.top)
                r.top = i.bottom;
            else if (i.bottom == r.bottom)
                r.bottom = i.top;
        }
    }
    *dest = r;
    return RectEmpty(r) ? FALSE : TRUE;
}
