// "msctls_trackbar32": a thumb on a channel standing for a position in a range, moved by the
// mouse and the keys and reported to the parent by WM_HSCROLL (WM_VSCROLL when vertical).
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"

#include <algorithm>
#include <vector>

namespace tvq::comctl
{
namespace
{
// The channel starts and ends this far inside the window. ChannelAlong also uses the value as the
// lowest right edge, so a control narrower than two margins gets an empty channel, not an inverted
// one.
constexpr int kMargin = 8;  // from the ends of the control to the channel
constexpr int kChannel = 4; // the channel's thickness
constexpr UINT_PTR kPageTimer = 1;
constexpr UINT kPageFirstDelay = 400; // ms before a held page click repeats
constexpr UINT kPageRepeat = 100;

// One control's state, created in WM_NCCREATE and freed in WM_NCDESTROY. Only MoveTo writes pos,
// and it keeps it within low..high; the messages that change an end of the range call MoveTo again
// for that reason. With high below low, pos rests at low.
struct TrackState
{
    int low = 0, high = 100, pos = 0;
    int line = 1, page = 20;
    // Used with TBS_AUTOTICKS only. 0 leaves just the two end ticks.
    int frequency = 1;
    std::vector<DWORD> ticks; // set by TBM_SETTIC, between the ends
    int selStart = 0, selEnd = 0;
    int thumbLength = 20;
    bool dragging = false;
    // Pointer minus thumb centre at the moment of the press, in pixels along the bar. Each move
    // subtracts it, so the thumb keeps its place under the pointer.
    int dragOffset = 0;
    int paging = -1;   // a held page click: TB_PAGEUP or TB_PAGEDOWN
    POINT pageAt{};    // where the click is held
    HWND buddies[2] = {};
};

bool Vertical(HWND w)
{
    return (StyleOf(w) & TBS_VERT) != 0;
}

// Lengths along the control (x when horizontal, y when vertical) and across it.
int Along(HWND w)
{
    const RECT c = ClientRect(w);
    return Vertical(w) ? c.bottom : c.right;
}

// The thumb's size along the bar, derived from its length across it: a length of 20 gives 20 / 2 +
// 1 = 11 pixels.
int ThumbWidth(const TrackState& s)
{
    return s.thumbLength / 2 + 1;
}

// Where the thumb begins across the bar. Ticks drawn above it occupy ThumbTop - 4 to ThumbTop - 1,
// so they need the larger offset of 8; without them 4 is enough.
int ThumbTop(HWND w)
{
    const DWORD st = StyleOf(w);
    return ((st & TBS_BOTH) || (st & TBS_TOP)) && !(st & TBS_NOTICKS) ? 8 : 4;
}

// In the control's own orientation: along from left (or top), across from top (or left).
RECT ChannelAlong(HWND w, const TrackState& s)
{
    // Centres the channel on the thumb. With a thumb top of 4 and length 20 the thumb covers 4..24
    // and the channel 12..16.
    const int top = ThumbTop(w) + s.thumbLength / 2 - kChannel / 2;
    return RECT{kMargin, top, std::max(Along(w) - kMargin, kMargin), top + kChannel};
}

// Gives the pixel of the thumb's centre for a position. In a bar 227 long the channel is 8..219;
// with the 11 pixel thumb, first is 13 and last 213, so position 50 of 0..100 lands on 113. PosAt
// is the reverse and must use the same two ends.
int PixelOf(HWND w, const TrackState& s, int pos)
{
    const RECT ch = ChannelAlong(w, s);
    // The centre stays half a thumb inside each channel end, so at low and high the thumb's edges
    // just meet the channel's. The odd pixel of the width goes to the far side, as in ThumbRect.
    const int first = ch.left + ThumbWidth(s) / 2, last = ch.right - (ThumbWidth(s) - ThumbWidth(s) / 2);
    // An empty or inverted range would divide by zero below.
    if (s.high <= s.low)
        return first;
    return first + static_cast<int>(static_cast<long long>(last - first) * (pos - s.low) / (s.high - s.low));
}

// Turns a pixel for the thumb's centre into the nearest position. Pixels beyond either end are
// accepted, since a drag can leave the window, and are clamped to the range.
int PosAt(HWND w, const TrackState& s, int pixel)
{
    const RECT ch = ChannelAlong(w, s);
    const int first = ch.left + ThumbWidth(s) / 2, last = ch.right - (ThumbWidth(s) - ThumbWidth(s) / 2);
    if (last <= first || s.high <= s.low)
        return s.low;
    const long long span = static_cast<long long>(s.high - s.low);
    // Doubling both sides and adding half the divisor rounds to nearest. With first 13, last 213
    // and a range of 0..100, pixel 114 gives (101 * 100 * 2 + 200) / 400 = 51.
    const long long p = s.low + ((static_cast<long long>(pixel - first) * span * 2 + (last - first)) / (2 * (last - first)));
    return static_cast<int>(std::clamp<long long>(p, s.low, s.high));
}

// Swaps the axes for a vertical bar, so the geometry above is written once, as if horizontal.
// Rectangles need this step before they are drawn or hit-tested.
RECT ToClient(HWND w, RECT r)
{
    return Vertical(w) ? RECT{r.top, r.left, r.bottom, r.right} : r;
}

RECT ThumbRect(HWND w, const TrackState& s)
{
    const int centre = PixelOf(w, s, s.pos);
    const RECT along{centre - ThumbWidth(s) / 2, ThumbTop(w), centre - ThumbWidth(s) / 2 + ThumbWidth(s),
                     ThumbTop(w) + s.thumbLength};
    return ToClient(w, along);
}

// Reports to the parent as a scroll bar would, with the control as lParam. The position shares
// wParam with the code and so carries 16 bits only; a parent with a larger range reads it by
// TBM_GETPOS.
void Scroll(HWND w, int code, int pos = 0)
{
    SendMessageW(NotifyTarget(w), Vertical(w) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                 reinterpret_cast<LPARAM>(w));
}

// Changes the position without telling the parent; callers that must report do so afterwards with
// Scroll, so a parent that asks for the position from its handler already sees the new one.
void MoveTo(HWND w, TrackState& s, int pos)
{
    pos = std::clamp(pos, s.low, std::max(s.low, s.high));
    if (pos != s.pos)
    {
        s.pos = pos;
        InvalidateRect(w, nullptr, TRUE);
    }
}

// Lists the ticks with low first and high last, or nothing under TBS_NOTICKS. Range 0..10 with
// frequency 3 gives 0, 3, 6, 9, 10. Painting and the tick messages share this list, so their
// counts agree.
std::vector<int> TickPositions(HWND w, const TrackState& s)
{
    std::vector<int> out;
    if (StyleOf(w) & TBS_NOTICKS)
        return out;
    out.push_back(s.low);
    if (StyleOf(w) & TBS_AUTOTICKS)
    {
        // The 64-bit counter can step past a high near the int limit without wrapping, and the
        // frequency test keeps a step of 0 from looping for ever.
        for (long long p = static_cast<long long>(s.low) + s.frequency; s.frequency > 0 && p < s.high; p += s.frequency)
            out.push_back(static_cast<int>(p));
    }
    else
        for (DWORD t : s.ticks)
            out.push_back(static_cast<int>(t));
    out.push_back(s.high);
    return out;
}

// Tells the parent about one drawing stage and returns its CDRF_ flags, which Paint obeys. Item 0
// is used for the stages that concern the whole control.
LRESULT CustomDraw(HWND w, HDC dc, DWORD stage, DWORD_PTR item, const RECT& r)
{
    NMCUSTOMDRAW cd{};
    cd.dwDrawStage = stage;
    cd.hdc = dc;
    cd.rc = r;
    cd.dwItemSpec = item;
    if (item == TBCD_THUMB && StateOf<TrackState>(w)->dragging)
        cd.uItemState = CDIS_SELECTED;
    if (GetFocus() == w)
        cd.uItemState |= CDIS_FOCUS;
    return SendNotify(w, NM_CUSTOMDRAW, &cd.hdr);
}

void Paint(HWND w, HDC dc, UINT)
{
    TrackState* s = StateOf<TrackState>(w);
    const RECT c = ClientRect(w);
    const LRESULT flags = CustomDraw(w, dc, CDDS_PREPAINT, 0, c);
    if (!(StyleOf(w) & TBS_TRANSPARENTBKGND))
        FillRect(dc, &c, ControlColor(w, dc, WM_CTLCOLORSTATIC));
    if (flags & CDRF_SKIPDEFAULT)
        return;
    struct Part
    {
        DWORD_PTR id;
        RECT rect;
    };
    const RECT channel = ToClient(w, ChannelAlong(w, *s));
    // The order is the stacking order: the thumb comes last so that it covers the channel.
    const Part parts[] = {{TBCD_TICS, c}, {TBCD_CHANNEL, channel}, {TBCD_THUMB, ThumbRect(w, *s)}};
    for (const Part& p : parts)
    {
        if (p.id == TBCD_THUMB && (StyleOf(w) & TBS_NOTHUMB))
            continue;
        LRESULT itemFlags = CDRF_DODEFAULT;
        if (flags & CDRF_NOTIFYITEMDRAW)
        {
            itemFlags = CustomDraw(w, dc, CDDS_ITEMPREPAINT, p.id, p.rect);
            // The parent's handler may have destroyed the control, so the state is looked up again
            // before it is used.
            s = StateOf<TrackState>(w);
            if (!s)
                return;
        }
        if (!(itemFlags & CDRF_SKIPDEFAULT))
        {
            if (p.id == TBCD_CHANNEL)
            {
                FillColor(dc, p.rect, GetSysColor(COLOR_WINDOW));
                FrameColor(dc, p.rect, GetSysColor(COLOR_BTNSHADOW));
                if ((StyleOf(w) & TBS_ENABLESELRANGE) && s->selEnd > s->selStart)
                {
                    // One pixel is kept free at the top and bottom so the highlight leaves the
                    // channel's frame visible.
                    RECT sel{PixelOf(w, *s, s->selStart), ChannelAlong(w, *s).top + 1, PixelOf(w, *s, s->selEnd),
                             ChannelAlong(w, *s).bottom - 1};
                    FillColor(dc, ToClient(w, sel), GetSysColor(COLOR_HIGHLIGHT));
                }
            }
            else if (p.id == TBCD_THUMB)
            {
                FillColor(dc, p.rect, GetSysColor(IsEnabled(w) ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW));
                FrameColor(dc, p.rect, GetSysColor(COLOR_BTNTEXT));
            }
            else
            {
                // With the default thumb, top 4 and length 20, these ticks start at 25, one pixel
                // clear of the thumb. They are drawn unless TBS_TOP stands alone; TBS_BOTH draws
                // both rows.
                const int below = ThumbTop(w) + s->thumbLength + 1;
                for (int t : TickPositions(w, *s))
                {
                    const int x = PixelOf(w, *s, t);
                    if (!(StyleOf(w) & TBS_TOP) || (StyleOf(w) & TBS_BOTH))
                        FillColor(dc, ToClient(w, RECT{x, below, x + 1, below + 3}), GetSysColor(COLOR_BTNTEXT));
                    if (StyleOf(w) & (TBS_TOP | TBS_BOTH))
                        FillColor(dc, ToClient(w, RECT{x, ThumbTop(w) - 4, x + 1, ThumbTop(w) - 1}),
                                  GetSysColor(COLOR_BTNTEXT));
                }
            }
        }
        if (itemFlags & CDRF_NOTIFYPOSTPAINT)
            CustomDraw(w, dc, CDDS_ITEMPOSTPAINT, p.id, p.rect);
    }
    if (flags & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(w, dc, CDDS_POSTPAINT, 0, c);
}

// The keys' and the page clicks' moves: code, and the position it leads to.
void Step(HWND w, TrackState& s, int code)
{
    int to = s.pos;
    switch (code)
    {
    case TB_LINEUP: to -= s.line; break;
    case TB_LINEDOWN: to += s.line; break;
    case TB_PAGEUP: to -= s.page; break;
    case TB_PAGEDOWN: to += s.page; break;
    case TB_TOP: to = s.low; break;
    case TB_BOTTOM: to = s.high; break;
    default: break;
    }
    // The parent is told even when the clamp left the position where it was, for instance on a
    // further TB_LINEDOWN at the high end.
    MoveTo(w, s, to);
    Scroll(w, code);
}
} // namespace

LRESULT CALLBACK TrackbarProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    TrackState* s = StateOf<TrackState>(w);
    // Windows sends some messages before WM_NCCREATE, and others can follow the release of the
    // state; neither kind may reach the cases below.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(w, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(w, new TrackState);
        return DefWindowProcW(w, message, wParam, lParam);
    case WM_NCDESTROY:
        DeleteState<TrackState>(w);
        return DefWindowProcW(w, message, wParam, lParam);
    // Claims the background as erased, because Paint fills it in the same pass as the parts and a
    // separate erase would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(w, message, wParam, Paint);
    // Without this a dialog would use the arrow keys to move the focus to another control.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: InvalidateRect(w, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN:
    {
        SetFocus(w);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT thumb = ThumbRect(w, *s);
        const int along = Vertical(w) ? p.y : p.x;
        const int thumbAlong = Vertical(w) ? thumb.top : thumb.left;
        if (PtInRect(&thumb, p) && !(StyleOf(w) & TBS_NOTHUMB))
        {
            s->dragging = true;
            // With the thumb at 108..119 its centre is 113, so a press at 116 stores 3. A later
            // move to 130 is then read as a centre of 127.
            s->dragOffset = along - (thumbAlong + ThumbWidth(*s) / 2);
            SetCapture(w);
            InvalidateRect(w, nullptr, TRUE);
            return 0;
        }
        // A click beside the thumb pages towards the click, and again while it is held there
        // until the thumb reaches it.
        s->paging = along < thumbAlong ? TB_PAGEUP : TB_PAGEDOWN;
        // The held point is not updated by later mouse moves: paging aims at where the button went
        // down.
        s->pageAt = p;
        Step(w, *s, s->paging);
        SetCapture(w);
        SetTimer(w, kPageTimer, kPageFirstDelay, nullptr);
        return 0;
    }
    case WM_TIMER:
        if (wParam != kPageTimer)
            return 0;
        // A WM_TIMER already in the queue can still arrive after KillTimer, when the press is
        // over; it must not page once more.
        if (s->paging < 0 || GetCapture() != w)
        {
            KillTimer(w, kPageTimer);
            return 0;
        }
        {
            const RECT thumb = ThumbRect(w, *s);
            const int along = Vertical(w) ? s->pageAt.y : s->pageAt.x;
            const int thumbLow = Vertical(w) ? thumb.top : thumb.left;
            const int thumbHigh = Vertical(w) ? thumb.bottom : thumb.right;
            // Reached: the thumb is under the held point, or has passed it.
            if ((s->paging == TB_PAGEUP && along >= thumbLow) || (s->paging == TB_PAGEDOWN && along < thumbHigh))
            {
                // The timer stops, but paging stays set until the capture goes, so the end of the
                // click is still handled there.
                KillTimer(w, kPageTimer);
                return 0;
            }
            Step(w, *s, s->paging);
            // Setting the same timer id again replaces the long first delay by the short repeat.
            SetTimer(w, kPageTimer, kPageRepeat, nullptr);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (s->dragging)
        {
            const int along = Vertical(w) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
            const int to = PosAt(w, *s, along - s->dragOffset);
            if (to != s->pos)
            {
                MoveTo(w, *s, to);
                Scroll(w, TB_THUMBTRACK, s->pos);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() != w)
            return 0;
        // This sends WM_CAPTURECHANGED at once, and that case ends the drag or the paging. A
        // capture lost to another window therefore takes the same path as a released button.
        ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        if (s->paging >= 0)
        {
            s->paging = -1;
            KillTimer(w, kPageTimer);
        }
        if (s->dragging)
        {
            // Cleared before the parent is told, so a repaint it causes no longer shows the thumb
            // as selected.
            s->dragging = false;
            Scroll(w, TB_THUMBPOSITION, s->pos);
            InvalidateRect(w, nullptr, TRUE);
        }
        Scroll(w, TB_ENDTRACK);
        return 0;
    case WM_KEYDOWN:
    {
        // Only the page keys heed this style; the arrows, Home and End keep their direction.
        const bool reversed = StyleOf(w) & TBS_DOWNISLEFT;
        switch (wParam)
        {
        case VK_LEFT:
        case VK_UP: Step(w, *s, TB_LINEUP); break;
        case VK_RIGHT:
        case VK_DOWN: Step(w, *s, TB_LINEDOWN); break;
        case VK_PRIOR: Step(w, *s, reversed ? TB_PAGEDOWN : TB_PAGEUP); break;
        case VK_NEXT: Step(w, *s, reversed ? TB_PAGEUP : TB_PAGEDOWN); break;
        case VK_HOME: Step(w, *s, TB_TOP); break;
        case VK_END: Step(w, *s, TB_BOTTOM); break;
        default: return 0;
        }
        return 0;
    }
    case WM_KEYUP:
        switch (wParam)
        {
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        // The same keys that WM_KEYDOWN handles. A key held down repeats its moves but ends the
        // series once, on release.
        case VK_END: Scroll(w, TB_ENDTRACK); break;
        default: break;
        }
        return 0;

    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->low;
    case TBM_GETRANGEMAX: return s->high;
    case TBM_SETPOS:
    case TBM_SETPOSNOTIFY:
        MoveTo(w, *s, static_cast<int>(lParam));
        // Plain TBM_SETPOS stays silent, so a parent can set the position from its own scroll
        // handler without being called again.
        if (message == TBM_SETPOSNOTIFY)
            Scroll(w, TB_THUMBPOSITION, s->pos);
        return 0;
    case TBM_SETRANGE:
        // Both ends travel as signed 16-bit halves: without the cast to short a low of -10 would
        // read as 65526. The separate minimum and maximum messages take 32-bit values.
        s->low = static_cast<short>(LOWORD(lParam));
        s->high = static_cast<short>(HIWORD(lParam));
        MoveTo(w, *s, s->pos);
        // Needed even if pos is unchanged, since the same position now falls on another pixel.
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case TBM_SETRANGEMIN:
        s->low = static_cast<int>(lParam);
        MoveTo(w, *s, s->pos);
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case TBM_SETRANGEMAX:
        s->high = static_cast<int>(lParam);
        MoveTo(w, *s, s->pos);
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case TBM_SETTICFREQ: s->frequency = std::max(static_cast<int>(wParam), 0); InvalidateRect(w, nullptr, TRUE); return 0;
    case TBM_SETTIC:
    {
        const int p = static_cast<int>(lParam);
        // The ends are refused because TickPositions adds them itself. Duplicates are kept and
        // counted.
        if (p <= s->low || p >= s->high)
            return FALSE;
        s->ticks.push_back(static_cast<DWORD>(p));
        std::sort(s->ticks.begin(), s->ticks.end());
        InvalidateRect(w, nullptr, TRUE);
        return TRUE;
    }
    case TBM_CLEARTICS: s->ticks.clear(); InvalidateRect(w, nullptr, TRUE); return 0;
    case TBM_GETNUMTICS: return static_cast<LRESULT>(TickPositions(w, *s).size());
    case TBM_GETTIC:
    {
        // The ticks between the ends, by index.
        const auto t = TickPositions(w, *s);
        // The size is tested first because it is unsigned, and size - 2 would wrap for an empty
        // list. For ticks 0, 3, 6, 9, 10 index 0 gives 3, index 2 gives 9 and index 3 gives -1.
        if (t.size() < 2 || wParam >= t.size() - 2)
            return -1;
        return t[wParam + 1];
    }
    case TBM_GETTICPOS:
    {
        const auto t = TickPositions(w, *s);
        if (t.size() < 2 || wParam >= t.size() - 2)
            return -1;
        return PixelOf(w, *s, t[wParam + 1]);
    }
    // Hands out the control's own storage: it holds only the added ticks, must not be freed by the
    // caller, and may move or go with the next change to the list.
    case TBM_GETPTICS: return s->ticks.empty() ? 0 : reinterpret_cast<LRESULT>(s->ticks.data());
    case TBM_SETSEL:
        s->selStart = static_cast<short>(LOWORD(lParam));
        s->selEnd = static_cast<short>(HIWORD(lParam));
        if (wParam)
            InvalidateRect(w, nullptr, TRUE);
        return 0;
    case TBM_SETSELSTART: s->selStart = static_cast<int>(lParam); InvalidateRect(w, nullptr, TRUE); return 0;
    case TBM_SETSELEND: s->selEnd = static_cast<int>(lParam); InvalidateRect(w, nullptr, TRUE); return 0;
    case TBM_GETSELSTART: return s->selStart;
    case TBM_GETSELEND: return s->selEnd;
    // Equal ends mean no selection: Paint needs selEnd above selStart to draw one.
    case TBM_CLEARSEL: s->selStart = s->selEnd = 0; InvalidateRect(w, nullptr, TRUE); return 0;
    case TBM_SETPAGESIZE: return std::exchange(s->page, static_cast<int>(lParam));
    case TBM_GETPAGESIZE: return s->page;
    case TBM_SETLINESIZE: return std::exchange(s->line, static_cast<int>(lParam));
    case TBM_GETLINESIZE: return s->line;
    case TBM_GETTHUMBRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = ThumbRect(w, *s);
        return 0;
    case TBM_GETCHANNELRECT:
        // Given as for a horizontal bar whatever the orientation, as documented.
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = ChannelAlong(w, *s);
        return 0;
    case TBM_SETTHUMBLENGTH:
        if (StyleOf(w) & TBS_FIXEDLENGTH)
        {
            // Without TBS_FIXEDLENGTH the request is ignored. The smallest length, 4, still gives
            // a thumb 3 pixels wide.
            s->thumbLength = std::clamp(static_cast<int>(wParam), 4, 0x7FFF);
            InvalidateRect(w, nullptr, TRUE);
        }
        return 0;
    case TBM_GETTHUMBLENGTH: return s->thumbLength;
    case TBM_SETBUDDY:
    {
        // The handle is only remembered; nothing here moves or sizes the buddy window.
        HWND& slot = s->buddies[wParam ? 0 : 1];
        return reinterpret_cast<LRESULT>(std::exchange(slot, reinterpret_cast<HWND>(lParam)));
    }
    case TBM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddies[wParam ? 0 : 1]);
    case TBM_SETTOOLTIPS:
    case TBM_SETTIPSIDE:
    case TBM_GETTOOLTIPS: return 0;
    case CCM_SETUNICODEFORMAT:
    case CCM_GETUNICODEFORMAT: return TRUE;
    default: return DefWindowProcW(w, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
