/*
 * Keeps the data of scroll bars, draws them and turns mouse and key input into scroll messages,
 * for both scroll bar controls and the bars on a window's own frame. A control's data hangs on its
 * window as a ControlState, while a window's own pair lives in a locked map keyed by handle;
 * ReadBar and WriteBar hide that difference. Setters funnel through SetInfo, which corrects the
 * values, stores them, then adjusts visibility and repaints. Painting, hit testing and dragging
 * share LayoutOf, so what is drawn and what the mouse hits agree. User input does not change the
 * stored position: the owner gets a code and is expected to answer by setting a new one. The last
 * functions scroll a window's contents and do not touch bar data.
 */
#include "platform/comctl/ControlClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tvq::comctl
{
namespace
{
// Track compares both this id and the window handle before it takes a WM_TIMER as its own; other
// timers are dispatched as usual.
constexpr UINT_PTR kRepeatTimer = 0xFFF0;
// Milliseconds. The first wait is longer, so a short click gives a single step; Track shortens the
// interval when the first tick arrives.
constexpr UINT kFirstDelay = 400;
constexpr UINT kRepeatDelay = 50;
// Pixels along the bar. It keeps the thumb wide enough to grab when the page is tiny beside the
// range, and LayoutOf lowers it when the shaft itself is shorter.
constexpr int kMinThumb = 8;

// Data of one bar, copied in and out whole. After SetInfo, min <= pos <= MaxPos and page is at
// most max - min + 1.
struct Bar
{
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    // Where the thumb is being dragged; meaningful while tracking is true. Dragging leaves pos
    // alone, so the two differ until the owner accepts the move.
    int trackPos = 0;
    bool tracking = false;
    UINT disabledArrows = 0; // ESB_DISABLE_LTUP and ESB_DISABLE_RTDN
    bool present = false;    // a window's bar: set or shown once
};

// A window's own two bars, kept beside the window.
struct WindowBars
{
    // Window bars start with the range 0 to 100, whereas a control's Bar starts at 0 to 0 and
    // cannot scroll until it is given a range.
    Bar horz{0, 100};
    Bar vert{0, 100};
};

// Guards the map of window bars. The mutex is not recursive, so code holding it must not call
// ReadBar or WriteBar for a window bar, nor anything that sends messages which could lead back to
// them.
std::mutex& BarsLock()
{
    static std::mutex lock;
    return lock;
}
std::map<HWND, WindowBars>& AllBars()
{
    // Allocated once and not freed, so the map is not torn down by static destruction while
    // windows may still be closing.
    static auto* bars = new std::map<HWND, WindowBars>;
    return *bars;
}

// Decides whether a window's state may be read as a ControlState. The class name must match
// exactly, including case; a name too long for the buffer arrives cut to 15 characters and still
// cannot equal this one.
bool IsScrollBarControl(HWND window)
{
    char16_t name[16] = {};
    return GetClassNameW(window, name, 16) && std::u16string_view(name) == u"ScrollBar";
}

struct ControlState
{
    Bar bar;
};

// A copy of a bar's data; false when the window has no such bar.
bool ReadBar(HWND window, int which, Bar& out)
{
    if (which == SB_CTL)
    {
        if (!IsScrollBarControl(window))
            return false;
        ControlState* s = StateOf<ControlState>(window);
        if (!s)
            return false;
        out = s->bar;
        return true;
    }
    if (which != SB_HORZ && which != SB_VERT)
        return false;
    std::lock_guard guard(BarsLock());
    auto& bars = AllBars();
    auto it = bars.find(window);
    // No entry means nothing has been stored for this window yet. A window created with the scroll
    // style still has a bar, so it reports the defaults without adding an entry to the map.
    if (it == bars.end())
    {
        const DWORD style = StyleOf(window);
        if (!(style & (which == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)))
            return false;
        out = which == SB_HORZ ? WindowBars{}.horz : WindowBars{}.vert;
        return true;
    }
    out = which == SB_HORZ ? it->second.horz : it->second.vert;
    // A bar that was set or shown once stays readable while hidden, which lets its range and
    // position survive a hide and show.
    return out.present || (StyleOf(window) & (which == SB_HORZ ? WS_HSCROLL : WS_VSCROLL));
}

// Stores the whole record, so callers read the bar first, change what they need and write it back;
// a freshly built Bar would wipe the arrow flags and the tracking state. For a window bar this
// also creates the map entry if there was none.
void WriteBar(HWND window, int which, const Bar& bar)
{
    if (which == SB_CTL)
    {
        if (ControlState* s = StateOf<ControlState>(window))
            s->bar = bar;
        return;
    }
    std::lock_guard guard(BarsLock());
    WindowBars& bars = AllBars()[window];
    (which == SB_HORZ ? bars.horz : bars.vert) = bar;
    (which == SB_HORZ ? bars.horz : bars.vert).present = true;
}

// Highest position that can be reached, with the last page ending exactly at max. For 0 to 100 and
// a page of 10 it is 100 - 9 = 91; with page 0 or 1 it is max itself. The 64-bit arithmetic keeps
// extreme ranges from overflowing, and the result is never below min.
int MaxPos(const Bar& b)
{
    const long long top = static_cast<long long>(b.max) - std::max<long long>(static_cast<long long>(b.page) - 1, 0);
    return static_cast<int>(std::max<long long>(top, b.min));
}

// True when there is at least one position to move to. For 0 to 100, a page of 100 still scrolls,
// between 0 and 1, but a page of 101 shows everything and does not.
bool Scrollable(const Bar& b)
{
    const long long range = static_cast<long long>(b.max) - b.min;
    return range > 0 && (b.page == 0 || static_cast<long long>(b.page) <= range);
}

// The bar's rectangle in the window's own coordinates (window DC for window bars, client for
// controls), and whether it runs vertically.
bool BarRect(HWND window, int which, RECT& r, bool& vertical)
{
    if (which == SB_CTL)
    {
        r = ClientRect(window);
        vertical = (StyleOf(window) & SBS_VERT) != 0;
        return true;
    }
    const DWORD style = StyleOf(window);
    if (!(style & (which == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)))
        return false;
    // The client rectangle starts at 0,0, so it is shifted by the distance from the window's
    // corner to the client origin. With the window at 100,100 and its client area at 102,130 the
    // shift is 2,30. The bars then lie just outside the client's right and bottom edges.
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&client, origin.x - outer.left, origin.y - outer.top);
    vertical = which == SB_VERT;
    if (vertical)
        r = RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom};
    else
        r = RECT{client.left, client.bottom, client.right, client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    return true;
}

// Positions measured along the bar, the same for both directions. When thumb is false, thumbTop
// and thumbBottom stay 0 and must not be used as a place on the bar.
struct Layout
{
    int length = 0;    // along the bar
    int arrow = 0;     // size of each arrow button
    int thumbTop = 0;  // from the bar's start
    int thumbBottom = 0;
    bool thumb = false;
};

// Splits a bar into arrows, shaft and thumb for the given position. Take a vertical bar 17 wide
// and 200 long, range 0 to 100, page 10: the arrows take 17 each, the shaft is 166 and the thumb
// is 166 * 10 / 101 = 16. At position 91, the highest, the offset is 166 - 16 = 150, so the thumb
// runs from 167 to 183 and touches the far arrow.
Layout LayoutOf(const RECT& r, bool vertical, const Bar& b, int position)
{
    Layout l;
    l.length = vertical ? r.bottom - r.top : r.right - r.left;
    const int thickness = vertical ? r.right - r.left : r.bottom - r.top;
    // Arrows are square until the bar gets too short, then they share its length. A bar 20 long
    // and 17 thick gets two arrows of 10, leaving no shaft and so no thumb.
    l.arrow = std::max(0, std::min(thickness, l.length / 2));
    const int shaft = l.length - 2 * l.arrow;
    if (!Scrollable(b) || shaft <= 0)
        return l;
    // Counts positions with both ends included, hence the + 1; 0 to 100 is 101 units for the page
    // to be measured against.
    const long long range = static_cast<long long>(b.max) - b.min + 1;
    int thumb = b.page ? static_cast<int>(shaft * static_cast<long long>(b.page) / range) : thickness;
    thumb = std::max(thumb, std::min(kMinThumb, shaft));
    // Reached when page is 0 and the thumb takes the bar's thickness: a bar 40 long and 17 thick
    // has a shaft of 6, too small for a thumb of 17, so none is shown.
    if (thumb > shaft)
        return l;
    const long long span = static_cast<long long>(MaxPos(b)) - b.min;
    // The position is clamped first, so a value outside the range cannot push the thumb over an
    // arrow. The span check avoids dividing by zero when there is one possible position.
    const long long offset = span > 0 ? static_cast<long long>(shaft - thumb) * (std::clamp(position, b.min, MaxPos(b)) - static_cast<long long>(b.min)) / span : 0;
    l.thumb = true;
    l.thumbTop = l.arrow + static_cast<int>(offset);
    l.thumbBottom = l.thumbTop + thumb;
    return l;
}

// Turns a stretch along the bar into a rectangle across its full thickness, so callers need no
// separate code for each direction.
RECT Part(const RECT& r, bool vertical, int from, int to)
{
    return vertical ? RECT{r.left, r.top + from, r.right, r.top + to} : RECT{r.left + from, r.top, r.left + to, r.bottom};
}

void DrawArrow(HDC dc, const RECT& box, bool vertical, bool forward, bool enabled)
{
    FillColor(dc, box, GetSysColor(COLOR_BTNFACE));
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    // Half the width of the triangle's base: a quarter of the box's shorter side, at least 2 so it
    // stays visible. A 17 by 17 box gives 4, and the tip then lies 2 pixels from the centre.
    const int s = std::max(2, std::min(box.right - box.left, box.bottom - box.top) / 4);
    POINT p[3];
    if (vertical)
    {
        // The sign of d turns the triangle round: the base lies at cy - d and the tip at cy + d,
        // so a negative d points it backward.
        const int d = forward ? s / 2 : -s / 2;
        p[0] = {cx - s, cy - d};
        p[1] = {cx + s, cy - d};
        p[2] = {cx, cy + d};
    }
    else
    {
        const int d = forward ? s / 2 : -s / 2;
        p[0] = {cx - d, cy - s};
        p[1] = {cx - d, cy + s};
        p[2] = {cx + d, cy};
    }
    const COLORREF color = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    HBRUSH brush = CreateSolidBrush(color);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    Polygon(dc, p, 3);
    // The old objects go back into the DC before the new ones are deleted, because GDI objects
    // must not be deleted while selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// Draws the whole bar from its data. While the thumb is dragged it follows trackPos, so the bar
// shows the drag even if the owner has not moved pos. A null shaftBrush means the system scroll
// bar colour.
void DrawBar(HDC dc, const RECT& r, bool vertical, const Bar& b, HBRUSH shaftBrush)
{
    const Layout l = LayoutOf(r, vertical, b, b.tracking ? b.trackPos : b.pos);
    const bool scrollable = Scrollable(b);
    const RECT shaft = Part(r, vertical, l.arrow, l.length - l.arrow);
    if (shaftBrush)
        FillRect(dc, &shaft, shaftBrush);
    else
        FillColor(dc, shaft, GetSysColor(COLOR_SCROLLBAR));
    DrawArrow(dc, Part(r, vertical, 0, l.arrow), vertical, false, scrollable && !(b.disabledArrows & ESB_DISABLE_LTUP));
    DrawArrow(dc, Part(r, vertical, l.length - l.arrow, l.length), vertical, true,
              scrollable && !(b.disabledArrows & ESB_DISABLE_RTDN));
    // With both arrows disabled the whole bar counts as disabled, so the thumb is left out even
    // though the range could scroll.
    if (l.thumb && b.disabledArrows != ESB_DISABLE_BOTH)
    {
        RECT thumb = Part(r, vertical, l.thumbTop, l.thumbBottom);
        // Narrows the thumb by 2 pixels on either side across the bar; its length is untouched, so
        // the hit area along the bar still matches the drawing.
        InflateRect(&thumb, vertical ? -2 : 0, vertical ? 0 : -2);
        FillColor(dc, thumb, GetSysColor(COLOR_BTNSHADOW));
    }
}

void PaintWindowBars(HWND window)
{
    const DWORD style = StyleOf(window);
    if (!(style & (WS_HSCROLL | WS_VSCROLL)))
        return;
    // A window DC has its origin at the window's corner, the same origin BarRect uses for window
    // bars.
    HDC dc = GetWindowDC(window);
    if (!dc)
        return;
    RECT h{}, v{};
    bool vertical;
    Bar bar;
    const bool hasH = BarRect(window, SB_HORZ, h, vertical) && ReadBar(window, SB_HORZ, bar);
    if (hasH)
        DrawBar(dc, h, false, bar, nullptr);
    const bool hasV = BarRect(window, SB_VERT, v, vertical) && ReadBar(window, SB_VERT, bar);
    if (hasV)
        DrawBar(dc, v, true, bar, nullptr);
    // The square where the two bars meet belongs to neither, so it is filled here, and only when
    // both bars exist.
    if (hasH && hasV)
        FillColor(dc, RECT{v.left, h.top, v.right, h.bottom}, GetSysColor(COLOR_BTNFACE));
    ReleaseDC(window, dc);
}

void PaintControl(HWND window, HDC dc, UINT)
{
    ControlState* s = StateOf<ControlState>(window);
    if (!s)
        return;
    const DWORD style = StyleOf(window);
    const RECT client = ClientRect(window);
    // Size boxes and grips share this window class but have no range or thumb, so they get a plain
    // face.
    if (style & (SBS_SIZEBOX | SBS_SIZEGRIP))
    {
        FillColor(dc, client, GetSysColor(COLOR_BTNFACE));
        return;
    }
    HBRUSH brush = ControlColor(window, dc, WM_CTLCOLORSCROLLBAR);
    DrawBar(dc, client, (style & SBS_VERT) != 0, s->bar, brush);
}

void RedrawBar(HWND window, int which)
{
    if (which == SB_CTL)
    {
        RedrawNow(window, PaintControl, ODA_DRAWENTIRE);
        return;
    }
    if (IsWindowVisible(window))
        PaintWindowBars(window);
}

// Shows or hides a window's bar as its range asks, unless told to disable it instead.
void FitVisibility(HWND window, int which, const Bar& bar, bool disableNoScroll)
{
    if (which == SB_CTL)
        return;
    const DWORD flag = which == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    const bool shown = (StyleOf(window) & flag) != 0;
    // A range that fits on one page hides the bar: 0 to 100 with a page of 101 has nothing to
    // scroll. Already being in the wanted state is checked first, which spares a needless frame
    // change.
    if (Scrollable(bar))
    {
        if (!shown)
            ShowScrollBar(window, which, TRUE);
    }
    else if (shown && !disableNoScroll)
        ShowScrollBar(window, which, FALSE);
}

// Common path of the setters: reads the bar, applies the fields named in fMask, corrects the
// result and stores it. Returns the position after clamping, not the previous one. Starting from
// the stored record keeps the arrow flags and an ongoing drag intact when the owner calls this
// during tracking.
int SetInfo(HWND window, int which, const SCROLLINFO& info, bool redraw)
{
    Bar bar;
    if (!ReadBar(window, which, bar))
    {
        // A window bar may be set before it was ever shown, so it starts from the defaults. For
        // SB_CTL a failed read means there is no control state to write to.
        if (which != SB_HORZ && which != SB_VERT)
            return 0;
        bar = which == SB_HORZ ? WindowBars{}.horz : WindowBars{}.vert;
    }
    if (info.fMask & SIF_RANGE)
    {
        bar.min = info.nMin;
        // A maximum below the minimum becomes the minimum, leaving a range of one position that
        // cannot scroll.
        bar.max = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE)
        bar.page = info.nPage;
    // Order matters here: the page is limited by the new range, then the position by both. With 0
    // to 100, a page of 500 becomes 101, MaxPos becomes 0 and any position ends up at 0. The sum
    // is done in 64 bits because a full int range holds 2^32 positions, more than a UINT can
    // count.
    const unsigned long long span = static_cast<unsigned long long>(static_cast<long long>(bar.max) - bar.min) + 1;
    bar.page = static_cast<UINT>(std::min<unsigned long long>(bar.page, span));
    if (info.fMask & SIF_POS)
        bar.pos = info.nPos;
    bar.pos = std::clamp(bar.pos, bar.min, MaxPos(bar));
    WriteBar(window, which, bar);
    // Runs after the data is stored, because showing or hiding changes the frame and can trigger a
    // repaint that reads the bar again. A change of position alone cannot alter visibility.
    if (info.fMask & (SIF_RANGE | SIF_PAGE))
        FitVisibility(window, which, bar, (info.fMask & SIF_DISABLENOSCROLL) != 0);
    if (redraw)
        RedrawBar(window, which);
    return bar.pos;
}

// Which part of a bar a point (in the bar's coordinates) lies on: an SB_ code, SB_THUMBTRACK for
// the thumb, -1 outside.
int HitPart(const RECT& r, bool vertical, const Bar& b, POINT p)
{
    if (!PtInRect(&r, p))
        return -1;
    // Uses pos rather than trackPos, so the answer is about the settled thumb and not about one
    // being dragged.
    const Layout l = LayoutOf(r, vertical, b, b.pos);
    const int at = vertical ? p.y - r.top : p.x - r.left;
    if (at < l.arrow)
        return SB_LINEUP;
    if (at >= l.length - l.arrow)
        return SB_LINEDOWN;
    // Without a thumb the shaft has no before or after, so a press there does nothing.
    if (!l.thumb)
        return -1;
    if (at < l.thumbTop)
        return SB_PAGEUP;
    if (at >= l.thumbBottom)
        return SB_PAGEDOWN;
    return SB_THUMBTRACK;
}

// The bar's point of a screen point.
POINT ToBar(HWND window, int which, POINT screen)
{
    if (which == SB_CTL)
    {
        ScreenToClient(window, &screen);
        return screen;
    }
    RECT outer;
    GetWindowRect(window, &outer);
    return POINT{screen.x - outer.left, screen.y - outer.top};
}

// Follows the mouse from a press on the bar until the button is released: arrows and the
// shaft repeat while held, the thumb follows the pointer. The codes go to the window (its own
// bars) or to the control's parent.
void Track(HWND window, int which, POINT screen)
{
    Bar bar;
    RECT r;
    bool vertical;
    // Called with a screen point. Nothing happens on a bar that cannot scroll, and no capture is
    // taken until the pressed part is known to be usable.
    if (!ReadBar(window, which, bar) || !BarRect(window, which, r, vertical) || !Scrollable(bar))
        return;
    HWND target = which == SB_CTL ? NotifyTarget(window) : window;
    const LPARAM control = which == SB_CTL ? reinterpret_cast<LPARAM>(window) : 0;
    const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
    // The message has room for 16 bits of position, so 70000 arrives as 4464. A handler of
    // SB_THUMBTRACK that needs the full value can get it from GetScrollInfo with SIF_TRACKPOS,
    // since trackPos is stored before the code is sent.
    auto send = [&](int code, int pos)
    {
        if (target)
            SendMessageW(target, message, MAKEWPARAM(code, static_cast<WORD>(pos)), control);
    };
    const int part = HitPart(r, vertical, bar, ToBar(window, which, screen));
    if (part < 0)
        return;
    if ((part == SB_LINEUP && (bar.disabledArrows & ESB_DISABLE_LTUP)) ||
        (part == SB_LINEDOWN && (bar.disabledArrows & ESB_DISABLE_RTDN)))
        return;
    SetCapture(window);
    const Layout start = LayoutOf(r, vertical, bar, bar.pos);
    // Distance from the thumb's start to the pressed point. Subtracting it later keeps the same
    // spot of the thumb under the pointer; a press at 60 on a thumb starting at 50 gives 10. It
    // has no use for the other parts.
    const int grab = (vertical ? ToBar(window, which, screen).y - r.top : ToBar(window, which, screen).x - r.left) - start.thumbTop;
    if (part == SB_THUMBTRACK)
    {
        bar.tracking = true;
        bar.trackPos = bar.pos;
        WriteBar(window, which, bar);
    }
    else
    {
        // The first step is sent at once and the timer supplies the repeats. The position argument
        // is 0 because line and page codes carry none.
        send(part, 0);
        SetTimer(window, kRepeatTimer, kFirstDelay, nullptr);
    }
    POINT pointer = screen;
    int lastTrack = bar.pos;
    MSG msg;
    // Capture is the loop's condition, so the drag also ends when a handler or another window
    // takes it away, without waiting for a button release.
    while (GetCapture() == window)
    {
        if (!GetMessageW(&msg, nullptr, 0, 0))
        {
            // This loop has swallowed WM_QUIT, so it is posted again for the outer message loop to
            // end the thread with the same exit code.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (CallMsgFilterW(&msg, MSGF_SCROLLBAR))
            continue;
        // The pointer's moves and the release, whichever window they were meant for.
        const bool client = msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP;
        const bool frame = msg.message == WM_NCMOUSEMOVE || msg.message == WM_NCLBUTTONUP;
        const bool mouse = client || frame;
        const bool release = msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP;
        if (mouse)
        {
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            // Client messages carry coordinates relative to their window, while the non-client
            // ones are already in screen coordinates. Converting here leaves pointer in screen
            // coordinates either way.
            if (client && msg.hwnd)
                ClientToScreen(msg.hwnd, &p);
            pointer = p;
        }
        if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == kRepeatTimer)
        {
            // Setting the same id again replaces the timer, which turns the first long delay into
            // the short repeat interval.
            SetTimer(window, kRepeatTimer, kRepeatDelay, nullptr);
            Bar now;
            ReadBar(window, which, now);
            // Measured against the current data, as the owner has probably moved the thumb since
            // the last tick. Paging thus stops when the thumb reaches the pointer, and repeats
            // pause while the pointer is off the pressed part. The timer keeps running, so they
            // resume when it returns.
            if (HitPart(r, vertical, now, ToBar(window, which, pointer)) == part)
                send(part, 0);
            continue;
        }
        if (mouse && part == SB_THUMBTRACK)
        {
            // Read again on each move because the owner may change the range, page or position
            // while handling SB_THUMBTRACK.
            Bar now;
            ReadBar(window, which, now);
            const Layout l = LayoutOf(r, vertical, now, now.pos);
            const int shaft = l.length - 2 * l.arrow, thumb = l.thumbBottom - l.thumbTop;
            const POINT at = ToBar(window, which, pointer);
            const int along = (vertical ? at.y - r.top : at.x - r.left) - grab - l.arrow;
            const long long span = static_cast<long long>(MaxPos(now)) - now.min;
            int pos = now.min;
            // Reverses the thumb placement of LayoutOf, rounding to the nearest position. With a
            // shaft of 166, a thumb of 16 and a span of 91, a thumb moved 75 pixels gives (75 * 91
            // + 75) / 150 = 46. If the thumb fills the shaft there is no room to divide by, and
            // the position stays at min.
            if (shaft > thumb)
                pos = static_cast<int>(now.min + (std::clamp(along, 0, shaft - thumb) * span + (shaft - thumb) / 2) / (shaft - thumb));
            // Far off the bar the thumb goes back where it started.
            const int off = vertical ? std::max(r.left - at.x, at.x - r.right) : std::max(r.top - at.y, at.y - r.bottom);
            if (off > 150)
                pos = now.pos;
            now.trackPos = pos;
            WriteBar(window, which, now);
            // On release the bar is redrawn here only if the position changed, and no
            // SB_THUMBTRACK follows; the final value goes out after the loop as SB_THUMBPOSITION.
            if (pos != lastTrack || !release)
            {
                lastTrack = pos;
                RedrawBar(window, which);
                if (!release)
                    send(SB_THUMBTRACK, pos);
            }
        }
        if (release)
            break;
        // Mouse moves are used up here and not dispatched, so other windows do not react to them
        // during the drag. The remaining messages go on as usual, which keeps painting and other
        // timers alive.
        if (mouse)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(window, kRepeatTimer);
    // Released only if still held, so capture that has passed to another window is left alone.
    if (GetCapture() == window)
        ReleaseCapture();
    if (part == SB_THUMBTRACK)
    {
        Bar now;
        ReadBar(window, which, now);
        // Tracking ends before the final message, so a position set by its handler is what the bar
        // draws next.
        now.tracking = false;
        WriteBar(window, which, now);
        send(SB_THUMBPOSITION, now.trackPos);
    }
    send(SB_ENDSCROLL, 0);
    RedrawBar(window, which);
}

// Sends the scroll code for a key and then SB_ENDSCROLL, like a short click on the bar. Arrow keys
// count only along the bar's direction: VK_LEFT on a vertical bar sends nothing. Page, Home and
// End work for both. The control's own position is left for the target to set.
LRESULT KeyScroll(HWND window, WPARAM key)
{
    const bool vertical = (StyleOf(window) & SBS_VERT) != 0;
    int code = -1;
    switch (key)
    {
    case VK_UP: code = vertical ? SB_LINEUP : -1; break;
    case VK_DOWN: code = vertical ? SB_LINEDOWN : -1; break;
    case VK_LEFT: code = vertical ? -1 : SB_LINELEFT; break;
    case VK_RIGHT: code = vertical ? -1 : SB_LINERIGHT; break;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: break;
    }
    if (code < 0)
        return 0;
    HWND target = NotifyTarget(window);
    const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
    SendMessageW(target, message, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(window));
    SendMessageW(target, message, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(window));
    return 0;
}
} // namespace

// Handles the frame's scroll bars for a window. True means the message is finished and result is
// valid; false leaves result unset and the message still to be processed, which also holds for
// WM_NCPAINT and WM_NCDESTROY although work is done for them.
bool WindowScrollBarsHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message)
    {
    case WM_NCPAINT: PaintWindowBars(window); return false;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (wParam != HTVSCROLL && wParam != HTHSCROLL)
            return false;
        // Non-client mouse messages already carry screen coordinates, which is what Track expects.
        Track(window, wParam == HTVSCROLL ? SB_VERT : SB_HORZ, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        result = 0;
        return true;
    case WM_NCDESTROY:
    {
        std::lock_guard guard(BarsLock());
        // Handles are reused by the system, so an entry left behind would give a later window the
        // old one's range and position.
        AllBars().erase(window);
        return false;
    }
    default: return false;
    }
}

LRESULT CALLBACK ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ControlState* s = StateOf<ControlState>(window);
    // Some messages reach a window before WM_NCCREATE, and others may follow the deletion of the
    // state in WM_NCDESTROY. The cases below can rely on s, apart from WM_NCCREATE, which creates
    // it.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(window, new ControlState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_NCDESTROY:
        DeleteState<ControlState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    // Reports the background as erased, because PaintControl covers the whole client area itself;
    // erasing first would cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, PaintControl);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
        if ((StyleOf(window) & WS_TABSTOP) && GetFocus() != window)
            SetFocus(window);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Track works from screen points for both kinds of bar, so the client point is converted
        // first.
        ClientToScreen(window, &p);
        Track(window, SB_CTL, p);
        return 0;
    }
    case WM_KEYDOWN: return KeyScroll(window, wParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ENABLE: RedrawNow(window, PaintControl, ODA_DRAWENTIRE); return 0;
    case SBM_SETPOS:
    {
        // Taken before SetInfo overwrites the bar, since this message answers with the old
        // position while SetInfo returns the new one.
        const int previous = s->bar.pos;
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_POS;
        si.nPos = static_cast<int>(wParam);
        SetInfo(window, SB_CTL, si, lParam != 0);
        return previous;
    }
    case SBM_GETPOS: return s->bar.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
    {
        // A new range can also move the position, because SetInfo clamps it, so the old value must
        // be saved before the call.
        const int previous = s->bar.pos;
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_RANGE;
        si.nMin = static_cast<int>(wParam);
        si.nMax = static_cast<int>(lParam);
        SetInfo(window, SB_CTL, si, message == SBM_SETRANGEREDRAW);
        return previous;
    }
    case SBM_GETRANGE:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = s->bar.min;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = s->bar.max;
        return 0;
    case SBM_ENABLE_ARROWS:
    {
        const UINT arrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
        // The result tells whether anything changed, and EnableScrollBar passes it on to its
        // caller for controls.
        if (arrows == s->bar.disabledArrows)
            return FALSE;
        s->bar.disabledArrows = arrows;
        RedrawNow(window, PaintControl, ODA_DRAWENTIRE);
        return TRUE;
    }
    case SBM_SETSCROLLINFO:
        if (!lParam)
            return 0;
        return SetInfo(window, SB_CTL, *reinterpret_cast<const SCROLLINFO*>(lParam), wParam != 0);
    case SBM_GETSCROLLINFO:
        return GetScrollInfo(window, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lParam));
    case SBM_GETSCROLLBARINFO:
        return GetScrollBarInfo(window, OBJID_CLIENT, reinterpret_cast<PSCROLLBARINFO>(lParam));
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl

using namespace tvq::comctl;

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw)
{
    // Accepts the structure with or without its last 4-byte field, nTrackPos. SetInfo does not
    // read that field, so the shorter form is enough.
    if (!IsWindow(window) || !info || (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - 4))
        return 0;
    if (bar == SB_CTL && !IsScrollBarControl(window))
        return 0;
    if (bar != SB_CTL && bar != SB_HORZ && bar != SB_VERT)
        return 0;
    return SetInfo(window, bar, *info, redraw != 0);
}

// Fills in the fields named by fMask and leaves the others as the caller had them. Outside a drag
// the track position equals the normal one.
BOOL GetScrollInfo(HWND window, int which, LPSCROLLINFO info)
{
    Bar bar;
    if (!info || !IsWindow(window) || !ReadBar(window, which, bar))
    {
        SetLastError(ERROR_NO_SCROLLBARS);
        return FALSE;
    }
    if (info->fMask & SIF_RANGE)
    {
        info->nMin = bar.min;
        info->nMax = bar.max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = bar.page;
    if (info->fMask & SIF_POS)
        info->nPos = bar.pos;
    // The shorter structure has no room for nTrackPos, so writing it would go past the caller's
    // memory.
    if ((info->fMask & SIF_TRACKPOS) && info->cbSize >= sizeof(SCROLLINFO))
        info->nTrackPos = bar.tracking ? bar.trackPos : bar.pos;
    return TRUE;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw)
{
    // Holds the bar as it was, which supplies the return value after SetInfo has stored the new
    // position.
    Bar current;
    if (!IsWindow(window) || !ReadBar(window, bar, current))
        return 0;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetInfo(window, bar, si, redraw != 0);
    return current.pos;
}

int GetScrollPos(HWND window, int bar)
{
    Bar current;
    if (!IsWindow(window) || !ReadBar(window, bar, current))
    {
        SetLastError(ERROR_NO_SCROLLBARS);
        return 0;
    }
    return current.pos;
}

BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw)
{
    if (!IsWindow(window) || (bar != SB_CTL && bar != SB_HORZ && bar != SB_VERT) ||
        (bar == SB_CTL && !IsScrollBarControl(window)))
        return FALSE;
    // The documented limit of a range.
    if (static_cast<long long>(maxPos) - minPos > 0x7FFF'FFFFLL)
    {
        SetLastError(ERROR_INVALID_SCROLLBAR_RANGE);
        return FALSE;
    }
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    SetInfo(window, bar, si, redraw != 0);
    return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* minPos, int* maxPos)
{
    Bar current;
    if (!minPos || !maxPos || !IsWindow(window) || !ReadBar(window, bar, current))
    {
        // On failure the outputs that were supplied are set to 0, so a caller that ignores the
        // result does not read leftover values.
        if (minPos)
            *minPos = 0;
        if (maxPos)
            *maxPos = 0;
        return FALSE;
    }
    *minPos = current.min;
    *maxPos = current.max;
    return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show)
{
    if (!IsWindow(window))
        return FALSE;
    // For a control, the bar is the window itself, so the whole window is shown or hidden.
    if (bar == SB_CTL)
    {
        ShowWindow(window, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    DWORD flags = 0;
    if (bar == SB_HORZ || bar == SB_BOTH)
        flags |= WS_HSCROLL;
    if (bar == SB_VERT || bar == SB_BOTH)
        flags |= WS_VSCROLL;
    if (!flags)
        return FALSE;
    {
        // The bars keep their data while hidden.
        std::lock_guard guard(BarsLock());
        // The lock ends with this block. Changing the style and frame below sends messages that
        // can reach PaintWindowBars and so ReadBar, which takes the same lock and would otherwise
        // deadlock.
        WindowBars& bars = AllBars()[window];
        if (show && (flags & WS_HSCROLL))
            bars.horz.present = true;
        if (show && (flags & WS_VSCROLL))
            bars.vert.present = true;
    }
    const DWORD style = StyleOf(window);
    const DWORD next = show ? style | flags : style & ~flags;
    if (next != style)
    {
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(next));
        // SWP_FRAMECHANGED makes the system work out the client area again, as a bar takes space
        // from it or gives it back. The other flags keep size, place, order and activation as they
        // are.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

// Sets which arrows are disabled; 0 enables both. Returns TRUE only if a bar's flags really
// changed, so repeating the same call returns FALSE. With SB_BOTH, a bar the window lacks is
// skipped and the other is still handled.
BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows)
{
    if (!IsWindow(window))
        return FALSE;
    arrows &= ESB_DISABLE_BOTH;
    if (bar == SB_CTL)
        return static_cast<BOOL>(SendMessageW(window, SBM_ENABLE_ARROWS, arrows, 0));
    bool changed = false;
    for (int which : {SB_HORZ, SB_VERT})
    {
        if (bar != SB_BOTH && static_cast<int>(bar) != which)
            continue;
        Bar current;
        if (!ReadBar(window, which, current))
            continue;
        if (current.disabledArrows != arrows)
        {
            current.disabledArrows = arrows;
            WriteBar(window, which, current);
            changed = true;
        }
    }
    if (changed && IsWindowVisible(window))
        PaintWindowBars(window);
    return changed ? TRUE : FALSE;
}

BOOL GetScrollBarInfo(HWND window, LONG object, PSCROLLBARINFO info)
{
    if (!info || info->cbSize != sizeof(SCROLLBARINFO) || !IsWindow(window))
        return FALSE;
    int which;
    if (object == OBJID_CLIENT)
        which = SB_CTL;
    else if (object == OBJID_HSCROLL)
        which = SB_HORZ;
    else if (object == OBJID_VSCROLL)
        which = SB_VERT;
    else
        return FALSE;
    Bar bar;
    RECT r{};
    // Set in advance because BarRect leaves it alone when the bar is hidden.
    bool vertical = which == SB_VERT;
    const bool data = ReadBar(window, which, bar);
    const bool shown = BarRect(window, which, r, vertical);
    // A hidden bar with stored data still succeeds: its rectangle is empty, its layout has no
    // arrows or thumb, and it is marked invisible below.
    if (!data && !shown)
    {
        SetLastError(ERROR_NO_SCROLLBARS);
        return FALSE;
    }
    const Layout l = LayoutOf(r, vertical, bar, bar.tracking ? bar.trackPos : bar.pos);
    // The layout stays relative to the bar, but the reported rectangle must be on the screen.
    // Controls are measured from the client origin and window bars from the window's corner, hence
    // the two shifts.
    RECT screen = r;
    if (which == SB_CTL)
    {
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        OffsetRect(&screen, origin.x, origin.y);
    }
    else
    {
        RECT outer;
        GetWindowRect(window, &outer);
        OffsetRect(&screen, outer.left, outer.top);
    }
    info->rcScrollBar = screen;
    info->dxyLineButton = l.arrow;
    info->xyThumbTop = l.thumb ? l.thumbTop : 0;
    info->xyThumbBottom = l.thumb ? l.thumbBottom : 0;
    info->reserved = 0;
    // Index 0 describes the whole bar, 1 the left or up arrow, 3 the thumb and 5 the right or down
    // arrow. The entries for the shaft on either side of the thumb stay 0.
    std::fill(std::begin(info->rgstate), std::end(info->rgstate), 0u);
    if (!shown || !IsWindowVisible(window))
        info->rgstate[0] |= STATE_SYSTEM_INVISIBLE;
    if (!Scrollable(bar) || bar.disabledArrows == ESB_DISABLE_BOTH)
        info->rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
    if (bar.disabledArrows & ESB_DISABLE_LTUP)
        info->rgstate[1] |= STATE_SYSTEM_UNAVAILABLE;
    if (bar.disabledArrows & ESB_DISABLE_RTDN)
        info->rgstate[5] |= STATE_SYSTEM_UNAVAILABLE;
    if (bar.tracking)
        info->rgstate[3] |= STATE_SYSTEM_PRESSED;
    return TRUE;
}

// Moves pixels by dx, dy and works out what must be repainted. In a client area 100 high scrolled
// by dy = -20, the source is 0 to 100, the target 0 to 80, and the strip from 80 to 100 is
// exposed. Returns the kind of the exposed region, or ERROR for an invalid window.
int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags)
{
    if (!IsWindow(window))
        return ERROR;
    const RECT client = ClientRect(window);
    RECT area = scroll ? *scroll : client;
    RECT bounds = client;
    if (clip)
        IntersectRect(&bounds, &bounds, clip);
    // Clipped twice: the source limits which pixels may be taken, and the target limits where they
    // may land after the move.
    RECT source{};
    IntersectRect(&source, &area, &bounds);
    RECT moved = source;
    OffsetRect(&moved, dx, dy);
    RECT target{};
    IntersectRect(&target, &moved, &bounds);
    // The pixels that stay visible move; the rest of the source becomes the update region.
    if (IsWindowVisible(window) && !IsRectEmpty(&target) && (dx || dy))
    {
        HDC dc = GetDCEx(window, nullptr, DCX_CACHE);
        if (dc)
        {
            const int w = target.right - target.left, h = target.bottom - target.top;
            HDC memory = CreateCompatibleDC(dc);
            HBITMAP copy = CreateCompatibleBitmap(dc, w, h);
            HGDIOBJ old = SelectObject(memory, copy);
            // The source is the target shifted back by dx, dy. Copying through a bitmap means
            // overlapping source and target areas cannot disturb each other.
            BitBlt(memory, 0, 0, w, h, dc, target.left - dx, target.top - dy, SRCCOPY);
            BitBlt(dc, target.left, target.top, w, h, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteObject(copy);
            DeleteDC(memory);
            ReleaseDC(window, dc);
        }
    }
    HRGN exposed = CreateRectRgnIndirect(&source);
    HRGN covered = CreateRectRgnIndirect(&target);
    // Source minus target: the places that pixels left and no moved pixels filled.
    CombineRgn(exposed, exposed, covered, RGN_DIFF);
    // What was already waiting to be painted inside the area moves with the pixels.
    HRGN pending = CreateRectRgn(0, 0, 0, 0);
    if (GetUpdateRgn(window, pending, FALSE) > NULLREGION)
    {
        // The waiting part is cut to the source, shifted with the pixels and cut again to the
        // target. Without this, stale pixels would land in a place not marked for painting.
        HRGN inside = CreateRectRgnIndirect(&source);
        CombineRgn(inside, inside, pending, RGN_AND);
        OffsetRgn(inside, dx, dy);
        CombineRgn(inside, inside, covered, RGN_AND);
        CombineRgn(exposed, exposed, inside, RGN_OR);
        DeleteObject(inside);
    }
    DeleteObject(pending);
    DeleteObject(covered);
    // With no movement nothing is exposed, so the region is emptied, including any waiting part
    // added above.
    if (!(dx || dy))
        SetRectRgn(exposed, 0, 0, 0, 0);
    RECT box{};
    const int kind = GetRgnBox(exposed, &box);
    // The caller's region must already exist, since CombineRgn writes into an existing handle. The
    // results are handed over whether or not SW_INVALIDATE is set.
    if (update)
        CombineRgn(update, exposed, nullptr, RGN_COPY);
    if (updateRect)
        *updateRect = box;
    if (flags & SW_INVALIDATE)
        InvalidateRgn(window, exposed, (flags & SW_ERASE) ? TRUE : FALSE);
    DeleteObject(exposed);
    if (flags & SW_SCROLLCHILDREN)
    {
        // The list is taken before moving anything, because SetWindowPos runs window procedures
        // that could change the chain of children being walked.
        std::vector<HWND> children;
        for (HWND h = GetWindow(window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
            children.push_back(h);
        for (HWND child : children)
        {
            RECT r;
            GetWindowRect(child, &r);
            POINT tl{r.left, r.top};
            ScreenToClient(window, &tl);
            RECT local{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
            RECT overlap;
            // Given a scroll rectangle, only children that touch it are moved; without one, all of
            // them are.
            if (scroll && !IntersectRect(&overlap, &local, &area))
                continue;
            SetWindowPos(child, nullptr, tl.x + dx, tl.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return kind;
}

// The simple form invalidates and erases what is exposed. Children move along only when the whole
// client area scrolls. Success includes an empty exposed region, because NULLREGION differs from
// ERROR.
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip)
{
    return ScrollWindowEx(window, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE |
                                                                             (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}
