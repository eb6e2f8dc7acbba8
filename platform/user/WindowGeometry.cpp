/*
 * Turns the parent-relative rectangles of windows into screen positions, computes default frames
 * and client areas, and keeps each parent's child list in z-order. Coordinates and visibility are
 * found by walking parent handles through the window table, ending at the desktop, which is
 * recognised by having neither thread nor parent. Child lists run from the topmost window to the
 * lowest. Linking settles a window's topmost style first, then its place in the list, and finally
 * lifts the windows it owns above it.
 */
#include "platform/user/WindowGeometry.h"

#include "platform/user/SystemInfo.h"

#include <algorithm>

namespace tvq::user
{
// Client rectangles are relative to the parent's client area, so the origin is the sum of the
// offsets up the parent chain: a client at (10, 20) in a parent whose client origin is (100, 130)
// starts at (110, 150). A parent that isn't found adds nothing.
POINT ClientOriginLocked(const WindowObject& window)
{
    if (!window.threadId && !window.parent)
        return POINT{0, 0}; // the desktop: screen coordinates
    POINT origin{window.client.left, window.client.top};
    if (WindowPtr parent = FindWindowObject(window.parent))
    {
        const POINT p = ClientOriginLocked(*parent);
        origin.x += p.x;
        origin.y += p.y;
    }
    return origin;
}

POINT ParentOriginLocked(const WindowObject& window)
{
    WindowPtr parent = FindWindowObject(window.parent);
    return parent ? ClientOriginLocked(*parent) : POINT{0, 0};
}

RECT WindowRectOnScreenLocked(const WindowObject& window)
{
    if (!window.threadId && !window.parent)
        return window.window;
    const POINT p = ParentOriginLocked(window);
    return OffsetRectBy(window.window, p.x, p.y);
}

RECT ClientRectOnScreenLocked(const WindowObject& window)
{
    if (!window.threadId && !window.parent)
        return window.client;
    const POINT p = ParentOriginLocked(window);
    return OffsetRectBy(window.client, p.x, p.y);
}

WindowPtr TopLevelOfLocked(const WindowPtr& window)
{
    WindowPtr w = window;
    // Stops below the desktop, the parent without a thread, so a child placed directly on it is
    // itself the result.
    while (w && w->IsChild())
    {
        WindowPtr parent = FindWindowObject(w->parent);
        if (!parent || !parent->threadId)
            break;
        w = parent;
    }
    return w;
}

bool IsVisibleLocked(const WindowObject& window)
{
    const WindowObject* w = &window;
    WindowPtr hold;
    while (w)
    {
        if (!(w->style & WS_VISIBLE) || w->destroyed)
            return false;
        if (!w->threadId)
            return true; // reached the desktop
        hold = FindWindowObject(w->parent);
        // With no parent object to ask, an ordinary top-level window counts as visible, but a
        // child or a message-only window doesn't.
        if (!hold)
            return !w->IsChild() && !w->messageOnly;
        w = hold.get();
    }
    return true;
}

RECT FrameAround(const RECT& client, DWORD style, DWORD exStyle, bool menu)
{
    RECT r = client;
    auto inflate = [&](int d)
    {
        r.left -= d;
        r.top -= d;
        r.right += d;
        r.bottom += d;
    };
    // The border styles exclude one another here: the sizing frame wins over the dialog frame, and
    // that over the thin border. The edge styles further down add to whichever was chosen.
    if (style & WS_THICKFRAME)
        inflate(GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(92 /* SM_CXPADDEDBORDER */));
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        inflate(GetSystemMetrics(SM_CXDLGFRAME));
    else if (style & WS_BORDER)
        inflate(GetSystemMetrics(SM_CXBORDER));
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain
    // border alone must not add a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top -= (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    if (menu)
        r.top -= GetSystemMetrics(SM_CYMENU);
    if (exStyle & WS_EX_CLIENTEDGE)
        inflate(GetSystemMetrics(SM_CXEDGE));
    if (exStyle & WS_EX_STATICEDGE)
        inflate(GetSystemMetrics(SM_CXBORDER));
    return r;
}

RECT DefaultClientRect(const RECT& window, DWORD style, DWORD exStyle, bool menu)
{
    const RECT zero{0, 0, 0, 0};
    // Framing an empty rectangle gives the frame's thickness as signed offsets. With {-8, -31, 8,
    // 8}, the window {100, 100, 500, 400} gets the client area {108, 131, 492, 392}.
    const RECT frame = FrameAround(zero, style, exStyle, menu);
    RECT client{window.left - frame.left, window.top - frame.top, window.right - frame.right,
                window.bottom - frame.bottom};
    if (style & WS_VSCROLL)
        client.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        client.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its frame gets an empty client area, never one with negative width or
    // height.
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

// Finds the list through window.parent, so it must run before that field is changed. The field
// itself stays as it is.
void UnlinkLocked(WindowObject& window)
{
    if (WindowPtr parent = FindWindowObject(window.parent))
        std::erase(parent->children, window.handle);
}

namespace
{
bool OwnedBy(const WindowObject& w, HWND owner)
{
    // Follows the whole owner chain, so indirectly owned windows count too.
    for (WindowPtr o = FindWindowObject(w.owner); o; o = FindWindowObject(o->owner))
        if (o->handle == owner)
            return true;
    return false;
}

// The windows a top-level window owns (and theirs) of its band lie above it: those now below
// it move up to directly above it, keeping their order.
void KeepOwnedAbove(std::vector<HWND>& list, const WindowObject& window)
{
    const bool topmost = (window.exStyle & WS_EX_TOPMOST) != 0;
    // The window must already be in the list, since the search starts one past it.
    auto self = std::find(list.begin(), list.end(), window.handle);
    std::vector<HWND> owned;
    for (auto it = self + 1; it != list.end(); ++it)
        if (WindowPtr w = FindWindowObject(*it);
            w && ((w->exStyle & WS_EX_TOPMOST) != 0) == topmost && OwnedBy(*w, window.handle))
            owned.push_back(*it);
    if (owned.empty())
        return;
    std::erase_if(list, [&](HWND h) { return std::find(owned.begin(), owned.end(), h) != owned.end(); });
    // Looks the window up again because the erase moved the elements. If W owns A, the list W, B,
    // A becomes A, W, B.
    list.insert(std::find(list.begin(), list.end(), window.handle), owned.begin(), owned.end());
}
} // namespace

void LinkLocked(WindowObject& parent, WindowObject& window, HWND insertAfter)
{
    auto& list = parent.children;
    // Removing the old entry first makes linking again a move, not a duplicate, and must precede
    // taking the iterators below.
    std::erase(list, window.handle);
    // HWND_TOPMOST, HWND_NOTOPMOST and HWND_BOTTOM change the topmost style of top-level windows
    // only, and do so before the band is chosen from it.
    const bool topLevel = !window.IsChild();
    if (topLevel && insertAfter == HWND_TOPMOST)
        window.exStyle |= WS_EX_TOPMOST;
    else if (topLevel && (insertAfter == HWND_NOTOPMOST || insertAfter == HWND_BOTTOM))
        window.exStyle &= ~WS_EX_TOPMOST;
    const bool topmost = topLevel && (window.exStyle & WS_EX_TOPMOST);
    // The band a top-level window belongs in: topmost windows before the others.
    auto bandBegin = list.begin();
    auto bandEnd = list.end();
    if (topLevel)
    {
        auto firstPlain = std::find_if(list.begin(), list.end(),
                                       [](HWND h)
                                       {
                                           WindowPtr w = FindWindowObject(h);
                                           return !w || !(w->exStyle & WS_EX_TOPMOST);
                                       });
        (topmost ? bandEnd : bandBegin) = firstPlain;
    }
    auto at = bandBegin;
    if (insertAfter == HWND_BOTTOM)
        at = bandEnd;
    else if (insertAfter && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST)
    {
        // A window to insert after that lies outside the band is ignored, and the new one goes to
        // the band's front: a plain W inserted after T in T, A, B, where only T is topmost, gives
        // T, W, A, B.
        auto after = std::find(bandBegin, bandEnd, insertAfter);
        at = after == bandEnd ? bandBegin : after + 1;
    }
    list.insert(at, window.handle);
    if (topLevel)
        KeepOwnedAbove(list, window);
}
} // namespace tvq::user
