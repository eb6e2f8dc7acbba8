// "msctls_progress32": a bar filled in proportion to a position within a range, or with
// PBS_MARQUEE a block that runs along it on a timer.
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"

#include <algorithm>

namespace tvq::comctl
{
namespace
{
constexpr UINT_PTR kMarqueeTimer = 1;
constexpr int kMarqueeStep = 4; // pixels per tick

// Until messages change them, the range is 0 to 100, the step 10 and the colours come from the
// system. Writers of pos pass the value through Clamp or through the wrap in PBM_STEPIT, so it
// stays within the range.
struct ProgressState
{
    int low = 0, high = 100, pos = 0, step = 10;
    COLORREF bar = CLR_DEFAULT, back = CLR_DEFAULT;
    int state = PBST_NORMAL;
    bool marquee = false;
    int marqueeAt = 0; // the block's leading edge, in pixels
};

int Clamp(const ProgressState& s, int v)
{
    // std::clamp needs ordered bounds, while the range messages store low and high as given.
    // Sorting them here lets a range of 100 to 0 limit the position too.
    return std::clamp(v, std::min(s.low, s.high), std::max(s.low, s.high));
}

COLORREF BarColor(const ProgressState& s)
{
    // The error and paused states override a colour set with PBM_SETBARCOLOR; that colour shows
    // again once the state is back to normal.
    if (s.state == PBST_ERROR)
        return RGB(218, 38, 38);
    if (s.state == PBST_PAUSED)
        return RGB(218, 203, 38);
    return s.bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : s.bar;
}

void Paint(HWND window, HDC dc, UINT)
{
    const ProgressState* s = StateOf<ProgressState>(window);
    const RECT c = ClientRect(window);
    FillColor(dc, c, s->back == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s->back);
    const bool vertical = StyleOf(window) & PBS_VERTICAL;
    const int length = vertical ? c.bottom - c.top : c.right - c.left;
    const int thickness = vertical ? c.right - c.left : c.bottom - c.top;
    // Both ends are measured along the bar's axis from where filling starts. The product is formed
    // in 64 bits before dividing: length 200, range 0 to 100 and pos 25 give 50. In a reversed
    // range both differences are negative and cancel out; an empty range skips the division and
    // leaves nothing filled.
    int from = 0, to = 0;
    if (s->marquee && (StyleOf(window) & PBS_MARQUEE))
    {
        // The block is a fifth of the bar. With length 200 and marqueeAt 20 it spans -20 to 20,
        // and the clamp below leaves 0 to 20, so it slides in gradually.
        const int block = std::max(length / 5, 1);
        to = s->marqueeAt;
        from = to - block;
    }
    else if (s->high != s->low)
        to = static_cast<int>(static_cast<long long>(length) * (s->pos - s->low) / (s->high - s->low));
    from = std::clamp(from, 0, length);
    to = std::clamp(to, 0, length);
    const COLORREF color = BarColor(*s);
    const bool smooth = (StyleOf(window) & (PBS_SMOOTH | PBS_MARQUEE)) != 0;
    // Without PBS_SMOOTH the bar is drawn in blocks with gaps between them.
    const int blockLen = smooth ? length : std::max(thickness * 2 / 3, 2);
    // With a thickness of 18 the blocks are 12 long and start at 0, 14, 28 and so on. The last one
    // is cut at the exact end of the filled part.
    for (int at = from; at < to; at += blockLen + (smooth ? 0 : 2))
    {
        const int end = std::min(at + blockLen, to);
        // A vertical bar fills from the bottom up, so distances along the axis are subtracted from
        // the bottom edge.
        RECT r = vertical ? RECT{c.left, c.bottom - end, c.right, c.bottom - at} : RECT{at, c.top, end, c.bottom};
        FillColor(dc, r, color);
    }
}

void SetMarquee(HWND window, ProgressState& s, bool on, UINT ms)
{
    s.marquee = on;
    // The timer needs both the request and the PBS_MARQUEE style. An interval of 0 means 30 ms.
    // Setting a timer with the same id again replaces it, so repeated requests change only the
    // speed.
    if (on && (StyleOf(window) & PBS_MARQUEE))
        SetTimer(window, kMarqueeTimer, ms ? ms : 30, nullptr);
    else
        KillTimer(window, kMarqueeTimer);
    InvalidateRect(window, nullptr, TRUE);
}

LRESULT SetPos(HWND window, ProgressState& s, int pos)
{
    const int old = s.pos;
    s.pos = Clamp(s, pos);
    // The comparison uses the clamped value, so pushing further against an end of the range causes
    // no repaint.
    if (s.pos != old)
        InvalidateRect(window, nullptr, TRUE);
    return old;
}
} // namespace

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ProgressState* s = StateOf<ProgressState>(window);
    // Some messages arrive before WM_NCCREATE has attached the state, and the cases below
    // dereference it without checking.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(window, new ProgressState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_NCDESTROY:
        KillTimer(window, kMarqueeTimer);
        DeleteState<ProgressState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    // Paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_TIMER:
        if (wParam == kMarqueeTimer)
        {
            const RECT c = ClientRect(window);
            const bool vertical = StyleOf(window) & PBS_VERTICAL;
            const int length = vertical ? c.bottom - c.top : c.right - c.left;
            // Round the bar: in at one end, out at the other, in again.
            s->marqueeAt += kMarqueeStep;
            // The block's trailing edge must have left the bar before it restarts. With length 200
            // the block is 40 long and the position returns to 0 on reaching 240.
            if (s->marqueeAt - std::max(length / 5, 1) >= length)
                s->marqueeAt = 0;
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case WM_STYLECHANGED:
        if (!(StyleOf(window) & PBS_MARQUEE))
            KillTimer(window, kMarqueeTimer);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case PBM_SETRANGE:
    {
        // The old limits are packed as two 16-bit halves, so the reply carries only the low 16
        // bits of each, even after PBM_SETRANGE32.
        const LRESULT old = MAKELONG(s->low, s->high);
        s->low = static_cast<int>(LOWORD(lParam));
        s->high = static_cast<int>(HIWORD(lParam));
        s->pos = Clamp(*s, s->pos);
        InvalidateRect(window, nullptr, TRUE);
        return old;
    }
    case PBM_SETRANGE32:
    {
        const LRESULT old = MAKELONG(s->low, s->high);
        s->low = static_cast<int>(wParam);
        s->high = static_cast<int>(lParam);
        s->pos = Clamp(*s, s->pos);
        InvalidateRect(window, nullptr, TRUE);
        return old;
    }
    case PBM_GETRANGE:
        if (auto* r = reinterpret_cast<PBRANGE*>(lParam))
            *r = PBRANGE{s->low, s->high};
        // A nonzero wParam asks for the low limit, zero for the high one; the record is optional.
        return wParam ? s->low : s->high;
    case PBM_SETPOS: return SetPos(window, *s, static_cast<int>(wParam));
    case PBM_DELTAPOS: return SetPos(window, *s, s->pos + static_cast<int>(wParam));
    case PBM_GETPOS: return s->pos;
    case PBM_SETSTEP: return std::exchange(s->step, static_cast<int>(wParam));
    case PBM_GETSTEP: return s->step;
    case PBM_STEPIT:
    {
        // Past the end the bar starts over from the beginning.
        const int old = s->pos;
        // The sum is 64-bit so a large step cannot overflow. In a range of 0 to 100, 95 plus 10
        // wraps to 5, and 5 minus 10 wraps to 95. Landing exactly on 100 stays there, and the max
        // with 1 keeps an empty range from dividing by zero.
        long long next = static_cast<long long>(s->pos) + s->step;
        const int lo = std::min(s->low, s->high), hi = std::max(s->low, s->high);
        if (next > hi)
            next = lo + (next - hi) % std::max(hi - lo, 1);
        else if (next < lo)
            next = hi - (lo - next) % std::max(hi - lo, 1);
        s->pos = static_cast<int>(next);
        InvalidateRect(window, nullptr, TRUE);
        return old;
    }
    case PBM_SETBARCOLOR:
        InvalidateRect(window, nullptr, TRUE);
        return static_cast<LRESULT>(std::exchange(s->bar, static_cast<COLORREF>(lParam)));
    case PBM_SETBKCOLOR:
        InvalidateRect(window, nullptr, TRUE);
        return static_cast<LRESULT>(std::exchange(s->back, static_cast<COLORREF>(lParam)));
    case PBM_GETBARCOLOR: return static_cast<LRESULT>(s->bar);
    case PBM_GETBKCOLOR: return static_cast<LRESULT>(s->back);
    case PBM_SETMARQUEE: SetMarquee(window, *s, wParam != 0, static_cast<UINT>(lParam)); return TRUE;
    case PBM_SETSTATE:
        // An unknown state is rejected with 0 and the current one is kept.
        if (wParam < PBST_NORMAL || wParam > PBST_PAUSED)
            return 0;
        InvalidateRect(window, nullptr, TRUE);
        return std::exchange(s->state, static_cast<int>(wParam));
    case PBM_GETSTATE: return s->state;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
