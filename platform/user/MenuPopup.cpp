// The "#32768" windows of pop-up menus: where they go on the screen, their frame and their items.
#include "platform/gdi/GdiFills.h"
#include "platform/gdi/SysColors.h"
#include "platform/user/MenuLoopState.h"
#include "platform/user/MenuTracking.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClassTable.h"

#include <algorithm>
#include <mutex>

namespace tvq::user
{
namespace
{
// The nearest monitor is taken, so a point off every screen still yields a usable area. If the
// monitor query fails, the system's own work area stands in.
RECT WorkAreaAt(POINT at)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcWork;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

void RegisterMenuClass()
{
    // The class procedure is set once per process, whichever thread opens the first pop-up.
    static std::once_flag once;
    std::call_once(once, [] { SetSystemClassProc(u"#32768", MenuWindowProc); });
}

// Draws either everything or just the items touched by the update region, depending on the level's
// fullPaint flag. Both pending marks are taken from the level before any item is drawn, so a mark
// set while the owner draws stays for the next paint.
void PaintPopup(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc)
        return;
    Tracker* t = nullptr;
    Level* level = LevelOfWindow(window, &t);
    RECT client{};
    GetClientRect(window, &client);
    if (!level)
    {
        // A window that belongs to no level has no items to draw, so it is filled plainly;
        // EndPaint must still pair with BeginPaint on this early way out.
        FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
        EndPaint(window, &ps);
        return;
    }
    HBRUSH back = level->layout.background ? level->layout.background : GetSysColorBrush(COLOR_MENU);
    const bool full = level->fullPaint;
    const std::set<int> selectionDrawn = std::move(level->selectionDrawn);
    // A moved-from set has an unspecified content, so it is emptied explicitly.
    level->selectionDrawn.clear();
    level->fullPaint = false;
    if (full)
        FillRect(dc, &client, back);
    // Copies: the owner may change the tracker's levels while it draws.
    const MenuLayout layout = level->layout;
    const int selected = level->selected, scroll = level->scroll;
    // From here on neither level nor t is touched, since both may be stale after the first item is
    // drawn.
    const HWND owner = t->owner;
    for (size_t i = 0; i < layout.items.size(); ++i)
    {
        RECT r = layout.items[i].rect;
        // Layout rectangles ignore scrolling: an item whose top is 100 is drawn at 60 when scroll
        // is 40.
        OffsetRect(&r, 0, -scroll);
        RECT visible{};
        if (r.bottom <= 0 || r.top >= client.bottom || !IntersectRect(&visible, &r, &ps.rcPaint))
            continue;
        ItemLook look;
        look.selected = static_cast<int>(i) == selected;
        // An item hears ODA_SELECT when just its selection changed. After a full paint its
        // background has been wiped, so it must be drawn entirely.
        look.action = !full && selectionDrawn.count(static_cast<int>(i)) ? ODA_SELECT : ODA_DRAWENTIRE;
        DrawPopupItem(dc, layout, layout.items[i], r, look, owner);
    }
    EndPaint(window, &ps);
}

void PaintPopupFrame(HWND window)
{
    HDC dc = GetWindowDC(window);
    if (!dc)
        return;
    RECT r{};
    GetWindowRect(window, &r);
    // A window DC has its origin at the window's top left corner, so the screen rectangle is moved
    // to 0,0.
    OffsetRect(&r, -r.left, -r.top);
    RECT top{r.left, r.top, r.right, r.top + kPopupFrame.top};
    RECT bottom{r.left, r.bottom - kPopupFrame.bottom, r.right, r.bottom};
    FillRect(dc, &top, GetSysColorBrush(COLOR_MENU));
    FillRect(dc, &bottom, GetSysColorBrush(COLOR_MENU));
    // The outline comes after the two strips, which would otherwise cover its top and bottom
    // edges.
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    ReleaseDC(window, dc);
}

} // namespace

// Aligns the pop-up to the point, moves it to the other side where it would leave the work area,
// and finally clamps it. TPM_VERTICAL decides the axis on which exclude is avoided: y with the
// flag, x without it.
RECT PlacePopup(SIZE size, POINT at, UINT flags, const RECT* exclude)
{
    const RECT work = WorkAreaAt(at);
    const bool vertical = (flags & TPM_VERTICAL) != 0;
    int x = at.x, y = at.y;
    if (flags & TPM_CENTERALIGN)
        x -= size.cx / 2;
    else if (flags & TPM_RIGHTALIGN)
        x -= size.cx;
    if (flags & TPM_VCENTERALIGN)
        y -= size.cy / 2;
    else if (flags & TPM_BOTTOMALIGN)
        y -= size.cy;
    // Mirroring about the point makes sense just for an edge that starts there, not for centred or
    // right- or bottom-aligned placement.
    const bool plainX = !(flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN));
    const bool plainY = !(flags & (TPM_VCENTERALIGN | TPM_BOTTOMALIGN));
    if (x + size.cx > work.right)
    {
        // With a work area of 0 to 1000, a width of 200 and at.x 900, the right edge would be
        // 1100. Without exclude, x becomes 700; with an exclude starting at 850, it becomes 650.
        if (exclude && !vertical)
            x = exclude->left - size.cx;
        else if (!exclude && plainX && at.x - size.cx >= work.left)
            x = at.x - size.cx;
        else
            x = work.right - size.cx;
    }
    // When the left side has no room either, the right side of exclude is tried, and failing that
    // the pop-up covers part of exclude at the work area's left edge.
    if (x < work.left)
        x = exclude && !vertical && exclude->right + size.cx <= work.right ? exclude->right : work.left;
    if (y + size.cy > work.bottom)
    {
        if (exclude && vertical)
            y = exclude->top - size.cy;
        else if (!exclude && plainY && at.y - size.cy >= work.top)
            y = at.y - size.cy;
        else
            y = work.bottom - size.cy;
    }
    if (y < work.top)
        y = exclude && vertical && exclude->bottom + size.cy <= work.bottom ? exclude->bottom : work.top;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // forbids. A pop-up larger than the work area thus starts at its left or top edge.
    x = std::clamp<int>(x, work.left, std::max<int>(work.left, work.right - size.cx));
    y = std::clamp<int>(y, work.top, std::max<int>(work.top, work.bottom - size.cy));
    return RECT{x, y, x + size.cx, y + size.cy};
}

// The height left for items, without the frame: the smallest of the layout's height, the work
// area's and the menu's own limit.
int VisibleHeight(const MenuLayout& layout, POINT at)
{
    const RECT work = WorkAreaAt(at);
    int height =
        std::min<int>(layout.size.cy, (work.bottom - work.top) - kPopupFrame.top - kPopupFrame.bottom);
    // A maxHeight of 0 sets no limit. Otherwise it includes the frame, and a limit smaller than
    // the frame goes negative here and ends up as 1.
    if (layout.maxHeight > 0)
        height =
            std::min<int>(height, static_cast<int>(layout.maxHeight) - kPopupFrame.top - kPopupFrame.bottom);
    return std::max(height, 1);
}

// Place is the outer rectangle, frame included. The window is created hidden, as WS_POPUP comes
// without WS_VISIBLE, so the caller has to show it.
HWND CreatePopupWindow(const RECT& place, HWND owner)
{
    RegisterMenuClass();
    return CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, u"#32768", u"", WS_POPUP,
                           place.left, place.top, place.right - place.left, place.bottom - place.top,
                           GetAncestor(owner, GA_ROOT), nullptr, nullptr, nullptr);
}

LRESULT CALLBACK MenuWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NCCALCSIZE:
    {
        // A nonzero wParam means lParam points to NCCALCSIZE_PARAMS, whose first rectangle is the
        // one to shrink; otherwise lParam is the rectangle itself.
        RECT* r =
            wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        if (r)
        {
            r->left += kPopupFrame.left;
            r->top += kPopupFrame.top;
            // Left and top have already moved, so a window smaller than its frame gets an empty
            // client area instead of an inverted one.
            r->right = std::max(r->left, r->right - kPopupFrame.right);
            r->bottom = std::max(r->top, r->bottom - kPopupFrame.bottom);
        }
        return 0;
    }
    case WM_NCPAINT:
        PaintPopupFrame(window);
        return 0;
    case WM_PAINT:
        PaintPopup(window);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erasing as done, because PaintPopup fills the background itself when it has
        // to.
        return 1;
    case WM_NCHITTEST:
        // The frame counts as client area too, so the mouse yields client messages there.
        return HTCLIENT;
    case WM_MOUSEACTIVATE:
        // A click leaves the active window as it is, yet the click itself is still delivered.
        return MA_NOACTIVATE;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::user
