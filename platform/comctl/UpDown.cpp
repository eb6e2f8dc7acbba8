// "msctls_updown32": two arrows that step a position within a range, optionally shown as the
// text of a buddy window (an edit) beside which the control places itself.
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/kernel/Time.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"

#include <algorithm>
#include <map>
#include <vector>

namespace tvq::comctl
{
namespace
{
// Runs the "msctls_updown32" window procedure, with a position, range, number base and buddy kept
// in a per-window state that lives from WM_NCCREATE to WM_NCDESTROY. Mouse presses, timer ticks
// and arrow keys all end in Step, which takes over what was typed in the buddy, asks the parent
// with UDN_DELTAPOS, then stores the position, rewrites the buddy and sends a scroll message. The
// buddy's text and the stored position are kept in step by ReadBuddy and WriteBuddy, which must
// agree on the number format. With UDS_ARROWKEYS the buddy is also subclassed, and a map shared by
// all these controls records how to undo that.
constexpr UINT_PTR kRepeatTimer = 1;
// Milliseconds: a held arrow waits 400 before its first repeat, then steps every 100.
constexpr UINT kFirstRepeat = 400, kRepeat = 100;

struct UpDownState
{
    // Since low may exceed high, code that needs ordered bounds takes the min and max of the two,
    // as Clamp and Step do.
    int low = 100, high = 0, pos = 0; // the documented default range runs backwards
    int base = 10;
    HWND buddy = nullptr;
    // Pairs of seconds held and step size. Increment takes the last entry that matches, so they
    // must stand in ascending order of seconds.
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
    int pressed = 0; // +1 the up arrow, -1 the down arrow
    DWORD pressedAt = 0;
};

// Maps a subclassed buddy to its former window procedure and the up-down control it serves.
// BuddyProc needs the entry to forward messages, so it must last as long as BuddyProc can still be
// called for that window.
std::map<HWND, std::pair<WNDPROC, HWND>>& Buddies()
{
    static std::map<HWND, std::pair<WNDPROC, HWND>> m;
    return m;
}

bool Horizontal(HWND w)
{
    return (StyleOf(w) & UDS_HORZ) != 0;
}

// The text form of a position, in a shape ReadBuddy can parse back: 255 gives "0x00FF" in base 16,
// and 1234567 gives "1,234,567" in base 10 unless UDS_NOTHOUSANDS is set.
std::u16string Format(HWND w, const UpDownState& s, int v)
{
    if (s.base == 16)
    {
        // "0x" and at least four hexadecimal digits.
        std::u16string hex;
        // The unsigned cast makes the shift end for negative values too: -1 becomes eight F
        // digits. The size test pads short numbers with zeros, so 0 gives "0000".
        for (unsigned u = static_cast<unsigned>(v); u || hex.size() < 4; u >>= 4)
            hex.insert(hex.begin(), u"0123456789ABCDEF"[u & 0xF]);
        return u"0x" + hex;
    }
    std::u16string digits;
    // Widened before negating, because the lowest int has no positive counterpart in an int.
    const long long n = v;
    unsigned long long a = static_cast<unsigned long long>(n < 0 ? -n : n);
    int count = 0;
    // Digits come out lowest first and are put in front. Testing at the end lets 0 still produce
    // one digit, and a comma goes in only when another digit follows a full group of three.
    do
    {
        if (count && count % 3 == 0 && !(StyleOf(w) & UDS_NOTHOUSANDS))
            digits.insert(digits.begin(), u',');
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + a % 10));
        a /= 10;
        ++count;
    } while (a);
    if (n < 0)
        digits.insert(digits.begin(), u'-');
    return digits;
}

// The buddy's text as a number; false when it is none.
bool ReadBuddy(const UpDownState& s, int& value)
{
    if (!s.buddy || !IsWindow(s.buddy))
        return false;
    char16_t buf[64] = {};
    GetWindowTextW(s.buddy, buf, 64);
    long long v = 0;
    const char16_t* p = buf;
    while (*p == u' ')
        ++p;
    bool negative = false, any = false;
    if (s.base == 16)
    {
        if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X'))
            p += 2;
        for (; *p; ++p)
        {
            int d = *p >= u'0' && *p <= u'9' ? *p - u'0' : *p >= u'a' && *p <= u'f' ? *p - u'a' + 10
                                                      : *p >= u'A' && *p <= u'F' ? *p - u'A' + 10 : -1;
            // Tested before multiplying, so at most eight significant digits pass. "0xFFFFFFFF" is
            // therefore accepted and becomes -1 in the cast below, matching what Format writes.
            if (d < 0 || v > 0xFFFFFFF)
                return false;
            v = v * 16 + d;
            any = true;
        }
    }
    else
    {
        if (*p == u'-')
        {
            negative = true;
            ++p;
        }
        for (; *p; ++p)
        {
            // Separators are skipped wherever they stand, without checking the grouping: "1,234"
            // and "12,34" both read as 1234.
            if (*p == u',')
                continue;
            if (*p < u'0' || *p > u'9' || v > 0x7FFFFFFF)
                return false;
            v = v * 10 + (*p - u'0');
            any = true;
        }
    }
    // An empty text, a lone "-" or a bare "0x" has no digit and counts as no number; value is then
    // left untouched.
    if (!any)
        return false;
    value = static_cast<int>(negative ? -v : v);
    return true;
}

void WriteBuddy(HWND w, const UpDownState& s)
{
    if ((StyleOf(w) & UDS_SETBUDDYINT) && s.buddy && IsWindow(s.buddy))
        SetWindowTextW(s.buddy, Format(w, s, s.pos).c_str());
}

// Orders the bounds first because std::clamp requires low <= high, which the default range of 100
// to 0 does not meet.
int Clamp(const UpDownState& s, int v)
{
    return std::clamp(v, std::min(s.low, s.high), std::max(s.low, s.high));
}

int Increment(const UpDownState& s)
{
    // Unsigned subtraction stays right when the tick count wraps around. With the default table, 3
    // seconds held gives a step of 5 and 6 seconds gives 20.
    const DWORD seconds = (GetTickCount() - s.pressedAt) / 1000;
    UINT inc = 1;
    for (const UDACCEL& a : s.accel)
        if (seconds >= a.nSec)
            inc = a.nInc;
    return static_cast<int>(inc);
}

// One step in the direction of an arrow (+1 up): asked of the parent, made, told.
void Step(HWND w, int direction, int increment)
{
    UpDownState* s = StateOf<UpDownState>(w);
    if (!s)
        return;
    // A number typed into the buddy becomes the position before the step, and stays so even if the
    // parent refuses the step. Text that is no number leaves the stored position in use.
    int value = s->pos;
    if ((StyleOf(w) & UDS_SETBUDDYINT) && ReadBuddy(*s, value))
        s->pos = Clamp(*s, value);
    // Up goes towards the maximum, whichever way the range runs.
    const int delta = (s->high >= s->low ? 1 : -1) * direction * increment;
    NMUPDOWN nm{};
    nm.iPos = s->pos;
    nm.iDelta = delta;
    // A nonzero answer from the parent cancels the step. The parent may also change nm.iDelta,
    // which is why the new position is computed from the record and not from delta.
    if (SendNotify(w, UDN_DELTAPOS, &nm.hdr))
        return;
    // The parent may have destroyed this window while handling the notification, so the state is
    // fetched again before use.
    s = StateOf<UpDownState>(w);
    if (!s)
        return;
    // Added in 64 bits so that a large delta cannot overflow. In a range of 0 to 100, position 98
    // plus 5 gives 103, which stops at 100 or, with UDS_WRAP, goes to 0; the excess is not carried
    // over.
    const long long next = static_cast<long long>(s->pos) + nm.iDelta;
    const int lo = std::min(s->low, s->high), hi = std::max(s->low, s->high);
    int to = 0;
    if (next > hi)
        to = (StyleOf(w) & UDS_WRAP) ? lo : hi;
    else if (next < lo)
        to = (StyleOf(w) & UDS_WRAP) ? hi : lo;
    else
        to = static_cast<int>(next);
    // A zero delta ends here silently. A step that runs into a limit still goes on and sends the
    // scroll message, even if the position stays the same.
    if (to == s->pos && next >= lo && next <= hi)
        return;
    s->pos = to;
    WriteBuddy(w, *s);
    // The high word holds just the low 16 bits of the position; a parent using a wider range has
    // to ask with UDM_GETPOS32.
    SendMessageW(NotifyTarget(w), Horizontal(w) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, s->pos),
                 reinterpret_cast<LPARAM>(w));
}

// Tells the parent that a run of steps is over, after a mouse press ends or an arrow key is
// released in the buddy.
void EndScroll(HWND w)
{
    SendMessageW(NotifyTarget(w), Horizontal(w) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
                 reinterpret_cast<LPARAM>(w));
}

// Stands in for the buddy's own procedure: up and down step the control and are swallowed, so the
// edit does not see them. Everything else goes to the former procedure, as do the arrow keys once
// the entry's control is null.
LRESULT CALLBACK BuddyProc(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = Buddies().find(buddy);
    if (it == Buddies().end())
        return DefWindowProcW(buddy, message, wParam, lParam);
    // Copied out of the entry because the WM_NCDESTROY branch erases it before the final call.
    const WNDPROC previous = it->second.first;
    const HWND updown = it->second.second;
    if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && IsWindow(updown))
    {
        Step(updown, wParam == VK_UP ? 1 : -1, 1);
        return 0;
    }
    if (message == WM_KEYUP && (wParam == VK_UP || wParam == VK_DOWN) && IsWindow(updown))
    {
        EndScroll(updown);
        return 0;
    }
    if (message == WM_NCDESTROY)
    {
        SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        Buddies().erase(buddy);
    }
    return CallWindowProcW(previous, buddy, message, wParam, lParam);
}

void ReleaseBuddy(HWND buddy)
{
    auto it = Buddies().find(buddy);
    if (it == Buddies().end())
        return;
    // The former procedure may be put back only while BuddyProc is the outermost one; otherwise a
    // later subclass would be cut out of the chain.
    if (GetWindowLongPtrW(buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&BuddyProc))
    {
        SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.first));
        Buddies().erase(it);
    }
    else
        it->second.second = nullptr; // someone subclassed after us: stay, doing nothing
}

HWND SetBuddy(HWND w, UpDownState& s, HWND buddy)
{
    HWND old = s.buddy;
    // Released before the new buddy is hooked, so that setting the same window again starts from
    // its own procedure.
    if (old)
        ReleaseBuddy(old);
    s.buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!s.buddy)
        return old;
    // The count test prevents hooking a window twice, which would make BuddyProc its own
    // predecessor and forward messages to itself without end.
    if ((StyleOf(w) & UDS_ARROWKEYS) && !Buddies().count(s.buddy))
    {
        const auto previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(s.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc)));
        Buddies()[s.buddy] = {previous, w};
    }
    if (StyleOf(w) & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))
    {
        // Beside the buddy, inside its former width, as tall as it.
        HWND parent = GetParent(w);
        RECT b{};
        GetWindowRect(s.buddy, &b);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
        RECT mine{};
        GetWindowRect(w, &mine);
        // For a buddy from 10 to 110 and a width of 17, UDS_ALIGNRIGHT leaves the buddy 10 to 93
        // and puts the control at 93 to 110.
        const int width = std::max<int>(mine.right - mine.left, GetSystemMetrics(SM_CXVSCROLL));
        const bool right = StyleOf(w) & UDS_ALIGNRIGHT;
        SetWindowPos(s.buddy, nullptr, right ? b.left : b.left + width, b.top, b.right - b.left - width,
                     b.bottom - b.top, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(w, nullptr, right ? b.right - width : b.left, b.top, width, b.bottom - b.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    WriteBuddy(w, s);
    return old;
}

// +1 for a point on the up (or right) arrow, -1 on the other.
int ArrowAt(HWND w, POINT p)
{
    const RECT c = ClientRect(w);
    if (Horizontal(w))
        return p.x >= (c.left + c.right) / 2 ? 1 : -1;
    return p.y < (c.top + c.bottom) / 2 ? 1 : -1;
}

void Paint(HWND w, HDC dc, UINT)
{
    const UpDownState* s = StateOf<UpDownState>(w);
    const RECT c = ClientRect(w);
    FillColor(dc, c, GetSysColor(COLOR_BTNFACE));
    const bool h = Horizontal(w);
    const RECT first = h ? RECT{c.left, c.top, (c.left + c.right) / 2, c.bottom}
                         : RECT{c.left, c.top, c.right, (c.top + c.bottom) / 2};
    const RECT second = h ? RECT{first.right, c.top, c.right, c.bottom} : RECT{c.left, first.bottom, c.right, c.bottom};
    for (int i = 0; i < 2; ++i)
    {
        const RECT r = i == 0 ? first : second;
        // Must match ArrowAt: the left or bottom half is -1, the right or top half is +1.
        const int direction = h ? (i == 0 ? -1 : 1) : (i == 0 ? 1 : -1);
        if (s->pressed == direction)
            FillColor(dc, r, GetSysColor(COLOR_BTNSHADOW));
        FrameColor(dc, r, GetSysColor(COLOR_BTNSHADOW));
        // A small triangle pointing the arrow's way.
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        const COLORREF ink = GetSysColor(IsEnabled(w) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        // Three one-pixel strips of length 5, 3 and 1, the shortest lying on the side the arrow
        // points to.
        for (int k = 0; k < 3; ++k)
        {
            if (h)
            {
                const int x = direction > 0 ? cx - 1 + k : cx + 1 - k;
                FillColor(dc, RECT{x, cy - 2 + k, x + 1, cy + 3 - k}, ink);
            }
            else
            {
                const int y = direction > 0 ? cy - 1 + k : cy + 1 - k;
                FillColor(dc, RECT{cx - 2 + k, y, cx + 3 - k, y + 1}, ink);
            }
        }
    }
}
} // namespace

LRESULT CALLBACK UpDownProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    UpDownState* s = StateOf<UpDownState>(w);
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(w, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(w, new UpDownState);
        return DefWindowProcW(w, message, wParam, lParam);
    case WM_CREATE:
        // The buddy is the window just before this one in the z-order, usually the sibling created
        // before it.
        if (StyleOf(w) & UDS_AUTOBUDDY)
            SetBuddy(w, *s, GetWindow(w, GW_HWNDPREV));
        return 0;
    case WM_DESTROY:
        // Unhooked while the state still exists. A buddy destroyed earlier has already removed its
        // own entry, so ReleaseBuddy then finds nothing to do.
        if (s->buddy)
            ReleaseBuddy(s->buddy);
        s->buddy = nullptr;
        return 0;
    case WM_NCDESTROY:
        DeleteState<UpDownState>(w);
        return DefWindowProcW(w, message, wParam, lParam);
    // Paint fills the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(w, message, wParam, Paint);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
        if (!IsEnabled(w))
            return 0;
        s->pressed = ArrowAt(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        s->pressedAt = GetTickCount();
        SetCapture(w);
        InvalidateRect(w, nullptr, TRUE);
        // The first step is made at once and is always 1. It can run parent code that destroys the
        // window, hence the new look at the state before the timer is set.
        Step(w, s->pressed, 1);
        if ((s = StateOf<UpDownState>(w)) != nullptr)
            SetTimer(w, kRepeatTimer, kFirstRepeat, nullptr);
        return 0;
    }
    case WM_TIMER:
        // The pressed test drops a tick that was still queued when the press ended.
        if (wParam == kRepeatTimer && s->pressed)
        {
            // Held: repeat, faster as the acceleration table says.
            SetTimer(w, kRepeatTimer, kRepeat, nullptr);
            Step(w, s->pressed, Increment(*s));
        }
        return 0;
    case WM_LBUTTONUP:
        // Releasing the capture triggers WM_CAPTURECHANGED, where the press is ended, so a normal
        // release and a capture lost to another window share one clean-up.
        if (GetCapture() == w)
            ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        if (s->pressed)
        {
            s->pressed = 0;
            KillTimer(w, kRepeatTimer);
            InvalidateRect(w, nullptr, TRUE);
            EndScroll(w);
        }
        return 0;
    case WM_KEYDOWN:
        if ((StyleOf(w) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN))
            Step(w, wParam == VK_UP ? 1 : -1, 1);
        return 0;

    case UDM_SETRANGE:
        // The low word carries the upper limit and the high word the lower one, both as signed
        // 16-bit values. The position is clamped, but neither buddy nor parent is told.
        s->low = static_cast<short>(HIWORD(lParam));
        s->high = static_cast<short>(LOWORD(lParam));
        s->pos = Clamp(*s, s->pos);
        return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s->high), static_cast<WORD>(s->low));
    case UDM_SETRANGE32:
        s->low = static_cast<int>(wParam);
        s->high = static_cast<int>(lParam);
        s->pos = Clamp(*s, s->pos);
        return 0;
    case UDM_GETRANGE32:
        if (auto* lo = reinterpret_cast<int*>(wParam))
            *lo = s->low;
        if (auto* hi = reinterpret_cast<int*>(lParam))
            *hi = s->high;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32:
    {
        const int old = s->pos;
        // UDM_SETPOS uses only the low word, read as signed: 0xFFFF means -1. Both forms return
        // the previous position.
        s->pos = Clamp(*s, message == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam));
        WriteBuddy(w, *s);
        return message == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(old)) : old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32:
    {
        // With a buddy number, the buddy's text is the position; a text that is none is an error.
        bool error = false;
        if (StyleOf(w) & UDS_SETBUDDYINT)
        {
            int v = 0;
            if (ReadBuddy(*s, v))
                s->pos = Clamp(*s, v);
            else
                error = true;
        }
        if (message == UDM_GETPOS32)
        {
            if (auto* e = reinterpret_cast<BOOL*>(lParam))
                *e = error ? TRUE : FALSE;
            return s->pos;
        }
        // The high word flags the error; the low word then still holds the last known position.
        return MAKELONG(static_cast<WORD>(s->pos), error ? 1 : 0);
    }
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(SetBuddy(w, *s, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETACCEL:
    {
        const auto* a = reinterpret_cast<const UDACCEL*>(lParam);
        // A refused table leaves the old one in place, so the table is never empty.
        if (!a || wParam == 0 || wParam > 64)
            return FALSE;
        s->accel.assign(a, a + wParam);
        return TRUE;
    }
    case UDM_GETACCEL:
    {
        auto* a = reinterpret_cast<UDACCEL*>(lParam);
        // Copies no more than the caller has room for but returns the full count: room for 2 of 3
        // entries gets 2 copied and 3 returned.
        if (a)
            std::copy_n(s->accel.begin(), std::min<size_t>(wParam, s->accel.size()), a);
        return static_cast<LRESULT>(s->accel.size());
    }
    case UDM_SETBASE:
    {
        if (wParam != 10 && wParam != 16)
            return 0;
        const int old = std::exchange(s->base, static_cast<int>(wParam));
        // The text must be rewritten because ReadBuddy parses by the current base: a "10" left
        // over from base 10 would read as 16.
        WriteBuddy(w, *s);
        return old;
    }
    case UDM_GETBASE: return s->base;
    case CCM_SETUNICODEFORMAT:
    case CCM_GETUNICODEFORMAT: return TRUE;
    default: return DefWindowProcW(w, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
