// "msctls_statusbar32": a bar along the bottom of its parent split into parts by their right
// edges, each with a text (or owner drawing), an icon and a tip; or one simple part.
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"

#include <algorithm>
#include <vector>

namespace tvq::comctl
{
namespace
{
constexpr int kMaxParts = 256;
// Borders: none left and right, 2 pixels above and below, 2 between parts.
constexpr int kBorderX = 0;
constexpr int kBorderY = 2;
constexpr int kBetween = 2;

struct Part
{
    // The right edge in client coordinates; -1 means the part runs to the end of the bar.
    int right = -1;
    std::u16string text;
    UINT type = 0;       // SBT_ bits
    LPARAM data = 0;     // what an owner-drawn part was given
    // Kept as SB_SETICON passed it; the bar draws it and does not destroy it.
    HICON icon = nullptr;
    std::u16string tip;
};

struct StatusState
{
    // Starts with one part over the whole width. SB_SETPARTS refuses a count of zero, so parts[0]
    // exists for as long as the state does, and the window text messages rely on that.
    std::vector<Part> parts = std::vector<Part>(1);
    // Kept apart from parts, so switching the mode loses neither content.
    Part simple;
    bool isSimple = false;
    int minHeight = 0;
    HFONT font = nullptr;
    // CLR_DEFAULT is resolved to the button face colour at each paint, so it follows a change of
    // the system colours.
    COLORREF background = CLR_DEFAULT;
    // Only stored and reported back; the A and W messages each fix their own kind of text.
    bool unicode = true;
};

// Measures on a temporary memory DC, because the height is needed outside painting too. The old
// font goes back in before the DC is deleted, so the drawing font doesn't remain selected.
int TextHeight(const StatusState& s)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    const int h = LineHeight(dc);
    SelectObject(dc, old);
    DeleteDC(dc);
    return h;
}

// The bar's height: the text and its margin, at least the minimum, within the borders.
int BarHeight(const StatusState& s)
{
    // A line height of 16 with no minimum gives max(18, 0) + 4 = 22; a minimum of 30 gives 34.
    return std::max(TextHeight(s) + 2, s.minHeight) + 2 * kBorderY;
}

// Works out a part's rectangle from its own right edge and its predecessor's. Edges of 100, 200
// and -1 in a client 400 wide give 0 to 100, 102 to 200 and 202 to 400. Outside simple mode the
// index must be below the number of parts; callers check that. In simple mode it is ignored.
RECT PartRect(HWND window, const StatusState& s, int index)
{
    const RECT client = ClientRect(window);
    RECT r{kBorderX, kBorderY, client.right - kBorderX, client.bottom};
    if (s.isSimple)
        return r;
    if (index > 0)
        r.left = s.parts[static_cast<size_t>(index - 1)].right + kBetween;
    const int right = s.parts[static_cast<size_t>(index)].right;
    if (right != -1)
        r.right = right;
    // Such a part gets an empty rectangle, which DrawPart skips and NotifyMouse can't hit.
    if (index > 0 && s.parts[static_cast<size_t>(index - 1)].right == -1)
        r.left = r.right = client.right; // after a part that took the rest
    return r;
}

// Moves the bar to its parent's bottom edge (or top) at its own height and the parent's width.
void Place(HWND window, const StatusState& s)
{
    const DWORD style = StyleOf(window);
    HWND parent = GetParent(window);
    // With CCS_NORESIZE size and position are left to the owner.
    if (!parent || (style & CCS_NORESIZE))
        return;
    RECT pc{};
    GetClientRect(parent, &pc);
    const int height = BarHeight(s);
    if (style & CCS_NOPARENTALIGN)
    {
        SetWindowPos(window, nullptr, 0, 0, pc.right - pc.left, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        return;
    }
    // CCS_BOTTOM includes the bit of CCS_TOP, so a plain test for CCS_TOP would also match a
    // bottom bar. With neither style the bar goes to the bottom.
    const bool top = (style & CCS_BOTTOM) == CCS_TOP;
    // In a parent client 300 high, a bar of 22 lands at 278. A change of size brings WM_SIZE back
    // to Place, which then asks for the same rectangle again, so this settles.
    SetWindowPos(window, nullptr, 0, top ? 0 : pc.bottom - height, pc.right - pc.left, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// A maximized parent can't be resized by its corner, so it gets no grip. Both painting and
// WM_NCHITTEST ask here, which keeps the visible grip and the active one in step.
bool HasGrip(HWND window)
{
    if (!(StyleOf(window) & SBARS_SIZEGRIP))
        return false;
    HWND parent = GetParent(window);
    return !parent || !IsZoomed(parent);
}

// A square in the bottom right corner, as wide as a vertical scroll bar but not higher than the
// bar itself.
RECT GripRect(HWND window)
{
    const RECT c = ClientRect(window);
    const int size = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), c.bottom - c.top);
    return RECT{c.right - size, c.bottom - size, c.right, c.bottom};
}

// Takes r by value, since the icon and the margins narrow it from the left and right before the
// text is drawn.
void DrawPartText(HDC dc, RECT r, const Part& p)
{
    if (p.icon)
    {
        const int size = std::min<int>(GetSystemMetrics(SM_CXSMICON), r.bottom - r.top);
        // Two pixels in from the left and centred in height: an icon of 16 in a part 20 high sits
        // 2 below its top.
        DrawIconEx(dc, r.left + 2, r.top + (r.bottom - r.top - size) / 2, p.icon, size, size, 0, nullptr, DI_NORMAL);
        r.left += size + 2;
    }
    r.left += 3;
    r.right -= 3;
    // Tabs split the text into a left, a centred and a right-aligned piece.
    std::u16string_view text = p.text;
    const UINT formats[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    for (int piece = 0; piece < 3 && !text.empty(); ++piece)
    {
        // The third piece, or the first one under SBT_NOTABPARSING, takes all that is left,
        // further tabs included. "a\tb\tc" puts a left, b in the centre and c right; "\tb" has an
        // empty first piece, so b is centred. The pieces share one rectangle, so long ones can
        // overlap.
        size_t tab = (p.type & SBT_NOTABPARSING) || piece == 2 ? std::u16string_view::npos : text.find(u'\t');
        std::u16string_view now = text.substr(0, tab);
        DrawTextW(dc, now.data(), static_cast<int>(now.size()), &r,
                  formats[piece] | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        text = tab == std::u16string_view::npos ? std::u16string_view{} : text.substr(tab + 1);
    }
}

void DrawPart(HWND window, HDC dc, const StatusState& s, const Part& p, int index, const RECT& r)
{
    if (r.right <= r.left)
        return;
    // SBT_POPOUT changes only the colour of the frame.
    if (!(p.type & SBT_NOBORDERS))
        FrameColor(dc, r, GetSysColor((p.type & SBT_POPOUT) ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
    // The parent draws the inside over the frame. It gets the part's index, or SB_SIMPLEID for the
    // simple part, and the value that came with the text message.
    if (p.type & SBT_OWNERDRAW)
    {
        DRAWITEMSTRUCT di{};
        di.CtlID = static_cast<UINT>(ControlId(window));
        di.itemID = static_cast<UINT>(index);
        di.itemAction = ODA_DRAWENTIRE;
        di.hwndItem = window;
        di.hDC = dc;
        di.rcItem = r;
        di.itemData = static_cast<ULONG_PTR>(p.data);
        SendMessageW(NotifyTarget(window), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        return;
    }
    (void)s;
    DrawPartText(dc, r, p);
}

void Paint(HWND window, HDC dc, UINT)
{
    StatusState* s = StateOf<StatusState>(window);
    const RECT client = ClientRect(window);
    FillColor(dc, client, s->background == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s->background);
    // Font, background mode and text colour are set once, and the text of all parts is drawn with
    // them.
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    if (s->isSimple)
        DrawPart(window, dc, *s, s->simple, SB_SIMPLEID, PartRect(window, *s, 0));
    else
        for (size_t i = 0; i < s->parts.size(); ++i)
            DrawPart(window, dc, *s, s->parts[i], static_cast<int>(i), PartRect(window, *s, static_cast<int>(i)));
    if (HasGrip(window))
    {
        // Three diagonal ridges in the corner.
        const RECT g = GripRect(window);
        HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ oldPen = SelectObject(dc, dark);
        const int size = g.right - g.left;
        // The number of ridges follows the size: 17 pixels give d = 3, 7, 11 and 15. The light
        // line runs one pixel nearer the corner than the dark one, which gives the raised look.
        for (int d = 3; d < size; d += 4)
        {
            SelectObject(dc, dark);
            MoveToEx(dc, g.right - 1, g.bottom - 1 - d, nullptr);
            LineTo(dc, g.right - 1 - d, g.bottom - 1);
            SelectObject(dc, light);
            MoveToEx(dc, g.right - 1, g.bottom - d, nullptr);
            LineTo(dc, g.right - d, g.bottom - 1);
        }
        // A pen has to be out of dc before it can be deleted.
        SelectObject(dc, oldPen);
        DeleteObject(light);
        DeleteObject(dark);
    }
    SelectObject(dc, oldFont);
}

// Finds the part a message means, or null if there is none. The pointer leads into s.parts, so it
// must not be kept across SB_SETPARTS, which may move the elements.
Part* PartAt(StatusState& s, WPARAM wParam)
{
    // Only the low byte is the index, because the text messages carry the drawing type in the byte
    // above: 0x0102 is part 2 with SBT_NOBORDERS. The simple part can be reached in either mode,
    // so its text can be set before it is shown.
    const int index = static_cast<int>(wParam & 0xFF);
    if (index == SB_SIMPLEID)
        return &s.simple;
    if (index >= static_cast<int>(s.parts.size()))
        return nullptr;
    return &s.parts[static_cast<size_t>(index)];
}

// The part's text length with its drawing type in the high word.
LRESULT LengthAndType(const Part& p)
{
    // The length is capped so that a very long text doesn't wrap to a small number. Five
    // characters with type 0x0100 give 0x01000005.
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<size_t>(p.text.size(), 0xFFFF)), p.type));
}

// Turns each byte into the character of the same value; null gives an empty text. The step through
// unsigned char matters where char is signed: 0xE9 would otherwise become 0xFFE9.
std::u16string Narrow(LPARAM lParam)
{
    std::u16string out;
    if (const char* a = reinterpret_cast<const char*>(lParam))
        for (; *a; ++a)
            out += static_cast<char16_t>(static_cast<unsigned char>(*a));
    return out;
}

void NotifyMouse(HWND window, const StatusState& s, UINT code, LPARAM lParam)
{
    NMMOUSE nm{};
    nm.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // -1 reports a click that hit no part, for instance in the gap between two.
    nm.dwItemSpec = s.isSimple ? SB_SIMPLEID : static_cast<DWORD_PTR>(-1);
    if (!s.isSimple)
        for (size_t i = 0; i < s.parts.size(); ++i)
        {
            const RECT r = PartRect(window, s, static_cast<int>(i));
            // Only x decides, and the right edge is exclusive: with edges of 100 and 200, x = 99
            // is part 0, while 100 and 101 lie in the gap.
            if (nm.pt.x >= r.left && nm.pt.x < r.right)
            {
                nm.dwItemSpec = i;
                nm.dwItemData = static_cast<DWORD_PTR>(s.parts[i].data);
                break;
            }
        }
    // The receiver gets a pointer to the header, the first member of nm, and can read the rest of
    // NMMOUSE behind it.
    SendNotify(window, code, &nm.hdr);
}

// An owner-drawn part's lParam is the caller's data, never read as a text.
LRESULT SetText(HWND window, StatusState& s, WPARAM wParam, LPARAM lParam, bool wide)
{
    Part* p = PartAt(s, wParam);
    if (!p)
        return FALSE;
    // The bits stay where they are in wParam, so they compare directly with the SBT_ values.
    p->type = static_cast<UINT>(wParam & 0xFF00);
    if (p->type & SBT_OWNERDRAW)
    {
        p->data = lParam;
        // The old text goes, so a later length query reports 0 along with the owner-draw type.
        p->text.clear();
    }
    else
        p->text = wide ? TextArgument(lParam) : Narrow(lParam);
    InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}
} // namespace

LRESULT CALLBACK StatusBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    StatusState* s = StateOf<StatusState>(window);
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(window, new StatusState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CREATE:
    {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // The window name becomes the text of the first part, unless it is a resource number,
        // which can't be read as a string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            s->parts[0].text = cs->lpszName;
        Place(window, *s);
        return 0;
    }
    case WM_NCDESTROY:
        DeleteState<StatusState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_SIZE:
        // The parent passes its own WM_SIZE on: follow its new size.
        Place(window, *s);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_NCHITTEST:
        if (HasGrip(window))
        {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // The message brings screen coordinates, while GripRect works in client ones.
            ScreenToClient(window, &p);
            const RECT g = GripRect(window);
            HWND parent = GetParent(window);
            // Answering HTBOTTOMRIGHT makes the grip count as a sizing corner. A parent that is
            // itself a child window gets the default answer instead.
            if (PtInRect(&g, p) && parent && !(GetWindowLongW(parent, GWL_STYLE) & WS_CHILD))
                return HTBOTTOMRIGHT;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFONT:
    case WM_GETFONT: return FontMessage(window, message, wParam, lParam, s->font);
    // A wParam of 0 means part 0 with no type bits, so this also ends owner drawing of that part.
    case WM_SETTEXT: return SetText(window, *s, 0, lParam, true);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->parts[0].text.size());
    case WM_GETTEXT: return CopyText(s->parts[0].text, wParam, lParam);
    case WM_LBUTTONUP: NotifyMouse(window, *s, NM_CLICK, lParam); return 0;
    case WM_LBUTTONDBLCLK: NotifyMouse(window, *s, NM_DBLCLK, lParam); return 0;
    case WM_RBUTTONUP: NotifyMouse(window, *s, NM_RCLICK, lParam); return 0;
    case WM_RBUTTONDBLCLK: NotifyMouse(window, *s, NM_RDBLCLK, lParam); return 0;

    case SB_SETPARTS:
    {
        const auto* edges = reinterpret_cast<const int*>(lParam);
        if (wParam == 0 || wParam > kMaxParts || !edges)
            return FALSE;
        // Parts that remain keep their text, icon and tip, dropped ones lose them, and new ones
        // start empty. The range check above has to come first, as wParam goes straight into the
        // size.
        s->parts.resize(wParam);
        for (size_t i = 0; i < wParam; ++i)
            s->parts[i].right = edges[i];
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETPARTS:
    {
        // Writes no more than the caller has room for, yet returns the full count, so a null
        // lParam can be used to ask for the number first.
        if (auto* edges = reinterpret_cast<int*>(lParam))
            for (size_t i = 0; i < std::min<size_t>(wParam, s->parts.size()); ++i)
                edges[i] = s->parts[i].right;
        return static_cast<LRESULT>(s->parts.size());
    }
    case SB_GETBORDERS:
    {
        auto* b = reinterpret_cast<int*>(lParam);
        if (!b)
            return FALSE;
        b[0] = kBorderX;
        b[1] = kBorderY;
        b[2] = kBetween;
        return TRUE;
    }
    case SB_SETMINHEIGHT:
        // Takes effect with the next WM_SIZE, as the caller then sends.
        s->minHeight = static_cast<int>(std::min<WPARAM>(wParam, 0x7FFF));
        return 0;
    case SB_SIMPLE:
    {
        const bool simple = wParam != 0;
        if (simple != s->isSimple)
        {
            // Set before the notification goes out, so a parent that asks SB_ISSIMPLE while
            // handling it sees the new mode.
            s->isSimple = simple;
            NMHDR nm{};
            SendNotify(window, SBN_SIMPLEMODECHANGE, &nm);
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    }
    case SB_ISSIMPLE: return s->isSimple ? TRUE : FALSE;
    case SB_GETRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        const int index = static_cast<int>(wParam);
        // Takes the whole of wParam as the index, not just the low byte. In simple mode each index
        // from 0 up gives the one rectangle.
        if (!r || index < 0 || (!s->isSimple && index >= static_cast<int>(s->parts.size())))
            return FALSE;
        *r = PartRect(window, *s, s->isSimple ? 0 : index);
        return TRUE;
    }
    case SB_SETTEXTW:
        return SetText(window, *s, wParam, lParam, true);
    case SB_SETTEXTA:
        return SetText(window, *s, wParam, lParam, false);
    case SB_GETTEXTLENGTHW:
    case SB_GETTEXTLENGTHA:
    {
        const Part* p = PartAt(*s, wParam);
        return p ? LengthAndType(*p) : 0;
    }
    case SB_GETTEXTW:
    case SB_GETTEXTA:
    {
        const Part* p = PartAt(*s, wParam);
        if (!p)
            return 0;
        // Returns the caller's own value and leaves the buffer untouched.
        if (p->type & SBT_OWNERDRAW)
            return p->data;
        // The message carries no buffer size: the caller must provide the length from
        // SB_GETTEXTLENGTH plus one for the terminator.
        if (lParam)
        {
            if (message == SB_GETTEXTW)
            {
                auto* out = reinterpret_cast<char16_t*>(lParam);
                std::copy(p->text.begin(), p->text.end(), out);
                out[p->text.size()] = 0;
            }
            else
            {
                auto* out = reinterpret_cast<char*>(lParam);
                // The reverse of Narrow; a character above 0xFF has no single byte and becomes a
                // question mark.
                for (size_t i = 0; i < p->text.size(); ++i)
                    out[i] = p->text[i] < 0x100 ? static_cast<char>(p->text[i]) : '?';
                out[p->text.size()] = 0;
            }
        }
        return LengthAndType(*p);
    }
    case SB_SETICON:
    {
        Part* p = PartAt(*s, wParam);
        if (!p)
            return FALSE;
        p->icon = reinterpret_cast<HICON>(lParam);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETICON:
    {
        const Part* p = PartAt(*s, wParam);
        return p ? reinterpret_cast<LRESULT>(p->icon) : 0;
    }
    case SB_SETTIPTEXTW:
    case SB_SETTIPTEXTA:
        if (Part* p = PartAt(*s, wParam))
            p->tip = message == SB_SETTIPTEXTW ? TextArgument(lParam) : Narrow(lParam);
        return 0;
    case SB_GETTIPTEXTW:
    {
        const Part* p = PartAt(*s, LOWORD(wParam));
        // The high word is the room in the caller's buffer, the low word the part.
        const WPARAM size = HIWORD(wParam);
        if (p && lParam)
            CopyText(p->tip, size, lParam);
        return 0;
    }
    case SB_GETTIPTEXTA:
    {
        const Part* p = PartAt(*s, LOWORD(wParam));
        const size_t size = HIWORD(wParam);
        // A size of zero has to stop here, since size - 1 below would wrap to a huge count.
        if (p && lParam && size > 0)
        {
            auto* out = reinterpret_cast<char*>(lParam);
            // Leaves room for the terminator: a size of 4 copies "Hel" of "Hello" and ends it at
            // out[3].
            const size_t n = std::min(size - 1, p->tip.size());
            for (size_t i = 0; i < n; ++i)
                out[i] = p->tip[i] < 0x100 ? static_cast<char>(p->tip[i]) : '?';
            out[n] = 0;
        }
        return 0;
    }
    case SB_SETBKCOLOR:
    {
        // Returned as stored, so it may be CLR_DEFAULT, which the caller can pass back to restore
        // the default.
        const COLORREF previous = s->background;
        s->background = static_cast<COLORREF>(lParam);
        InvalidateRect(window, nullptr, TRUE);
        return static_cast<LRESULT>(previous);
    }
    case SB_SETUNICODEFORMAT: return std::exchange(s->unicode, wParam != 0) ? TRUE : FALSE;
    case SB_GETUNICODEFORMAT: return s->unicode ? TRUE : FALSE;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
