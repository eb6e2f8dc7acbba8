// "ReBarWindow32": bands in rows, each with a gripper, an image, a text and a child window that
// the rebar sizes into the band; bands are dragged by their grippers, cut bands show a chevron.
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/CodePage.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tvq::comctl
{
namespace
{
constexpr int kGripper = 9;  // the gripper and the space after it
constexpr int kGap = 3;      // after the image and after the text of a header
constexpr int kChevron = 14; // the chevron at the right of a cut band
constexpr int kBorder = 2;   // a band border (RBS_BANDBORDERS) between bands and between rows
constexpr int kDivider = 2;  // the line above the bands without CCS_NODIVIDER
constexpr int kChildEdge = 2;

// The first group of fields holds what the caller set; the group under Layout is derived and
// rewritten by each Layout call. In particular cx is the width asked for, while rect holds the
// width the band really got, which can be larger or smaller.
struct Band
{
    UINT style = 0;
    COLORREF fore = CLR_DEFAULT;
    COLORREF back = CLR_DEFAULT;
    std::u16string text;
    int image = -1;
    HWND child = nullptr;
    UINT cxMinChild = 0, cyMinChild = 0;
    UINT cx = 0;
    HBITMAP background = nullptr;
    UINT id = 0;
    UINT cyChild = 0, cyMaxChild = 0, cyIntegral = 0;
    UINT cxIdeal = 0;
    LPARAM lParam = 0;
    UINT cxHeader = 0;
    bool fixedHeader = false; // cxHeader given by the caller
    UINT chevronState = 0;

    // Layout.
    RECT rect{};
    RECT childRect{};
    RECT chevron{};
    int header = 0;
    bool gripper = false;
    bool cut = false;
    int row = -1;
};

// A band index of -1 means no drag is under way, which the mouse and RB_ drag messages test before
// acting. changed tells a real drag from a plain click when the button is released.
struct Drag
{
    int band = -1;
    POINT start{};
    int offset = 0; // from the band's left edge to the point where it was taken
    bool changed = false;
};

// Window, font and image list handles are kept as plain values and are not destroyed with the
// state. Code that sends a notification must fetch this state again afterwards, because the
// receiver may delete bands or destroy the bar.
struct RebarState
{
    std::vector<Band> bands;
    HIMAGELIST images = nullptr;
    COLORREF text = CLR_DEFAULT, back = CLR_DEFAULT;
    HWND tooltips = nullptr;
    HWND notify = nullptr;
    HFONT font = nullptr;
    DWORD exStyle = 0;
    int barHeight = -1; // as last announced
    int rows = 0;
    // Set while Relayout measures and resizes the bar, so that the WM_SIZE caused by its own
    // SetWindowPos does not start another layout.
    bool laying = false;
    Drag drag;
};

HWND Target(HWND window, const RebarState& s)
{
    // A window given with RB_SETPARENT takes precedence over the default receiver.
    return s.notify ? s.notify : NotifyTarget(window);
}

LRESULT Notify(HWND window, const RebarState& s, UINT code, NMHDR* nm)
{
    return NotifyTo(Target(window, s), window, code, nm);
}

COLORREF Resolve(COLORREF c, COLORREF fallback)
{
    // Both special values mean that no colour was set here. Nested calls build a chain: the band's
    // colour, then the bar's, then the system's.
    return (c == CLR_DEFAULT || c == CLR_NONE) ? fallback : c;
}

bool Visible(const Band& b)
{
    return !(b.style & RBBS_HIDDEN);
}

SIZE TextSize(HWND window, const RebarState& s, const std::u16string& text)
{
    // Measured with the font that Paint selects, since the result sets the width reserved for the
    // text. The old font goes back in before the DC is released.
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return SIZE{r.right, r.bottom};
}

bool ShowsText(const Band& b)
{
    return !b.text.empty() && !(b.style & RBBS_HIDETITLE);
}

bool ShowsImage(const RebarState& s, const Band& b)
{
    // The index is checked against the list's current count, so a band whose image number is out
    // of range is measured and drawn as if it had no image.
    return s.images && b.image >= 0 && b.image < ImageList_GetImageCount(s.images);
}

SIZE ImageSizeOf(const RebarState& s)
{
    int cx = 0, cy = 0;
    if (s.images)
        ImageList_GetIconSize(s.images, &cx, &cy);
    return SIZE{cx, cy};
}

int HeaderWidth(HWND window, const RebarState& s, const Band& b, bool gripper)
{
    // A header width set by the caller replaces the sum altogether, gripper included. Otherwise
    // the visible parts add up: a gripper, a 16 pixel image and a 40 pixel text give 9 + 19 + 43 =
    // 71.
    if (b.fixedHeader)
        return static_cast<int>(b.cxHeader);
    int w = gripper ? kGripper : 0;
    if (ShowsImage(s, b))
        w += ImageSizeOf(s).cx + kGap;
    if (ShowsText(b))
        w += TextSize(window, s, b.text).cx + kGap;
    return w;
}

// The height the band asks for: its child's, or the header's when that is taller.
int WantedHeight(HWND window, const RebarState& s, const Band& b)
{
    // cyChild counts only for bands of variable height, and only above the minimum. With
    // cyMinChild 22, cyChild 30 and cyMaxChild 26 the child asks for 26; RBBS_CHILDEDGE adds 2
    // above and 2 below, making 30. A cyMaxChild of 0 means no upper limit.
    int child = static_cast<int>(b.cyMinChild);
    if ((b.style & RBBS_VARIABLEHEIGHT) && b.cyChild > b.cyMinChild)
        child = static_cast<int>(b.cyMaxChild ? std::min(b.cyChild, b.cyMaxChild) : b.cyChild);
    if (b.style & RBBS_CHILDEDGE)
        child += 2 * kChildEdge;
    int h = child;
    if (ShowsImage(s, b))
        h = std::max<int>(h, ImageSizeOf(s).cy);
    if (ShowsText(b))
        h = std::max<int>(h, TextSize(window, s, b.text).cy);
    return h;
}

int MinWidth(const Band& b)
{
    // Relies on b.header, so Layout must have set the header first. Room for the chevron is
    // included when the child can be narrower than its ideal width, so that a cut band still
    // leaves the child its cxMinChild.
    const bool chevron = (b.style & RBBS_USECHEVRON) && b.cxIdeal > b.cxMinChild;
    return b.header + static_cast<int>(b.cxMinChild) + (chevron ? kChevron : 0);
}

int Top(HWND window)
{
    return (StyleOf(window) & CCS_NODIVIDER) ? 0 : kDivider;
}

// Places every band in rows for a bar of the given width and answers the bar's height.
int Layout(HWND window, RebarState& s, int width)
{
    const DWORD style = StyleOf(window);
    const int border = (style & RBS_BANDBORDERS) ? kBorder : 0;
    // Counted before the rows are built because a sizable band gets a gripper only when there is
    // another visible band to size it against.
    int visible = 0;
    for (const Band& b : s.bands)
        visible += Visible(b) ? 1 : 0;

    // Rows: a break, or a band that does not fit at its least width, starts a new row.
    std::vector<std::vector<size_t>> rows;
    int x = 0;
    for (size_t i = 0; i < s.bands.size(); ++i)
    {
        Band& b = s.bands[i];
        // Hidden bands keep row -1 and take no part in the layout. Previous and Maximize compare
        // these row numbers later.
        b.row = -1;
        if (!Visible(b))
            continue;
        b.gripper = !(b.style & RBBS_NOGRIPPER) &&
                    ((b.style & RBBS_GRIPPERALWAYS) || (!(b.style & RBBS_FIXEDSIZE) && visible > 1));
        // The order matters: the header depends on whether there is a gripper, and the least width
        // depends on the header.
        b.header = HeaderWidth(window, s, b, b.gripper);
        const int least = MinWidth(b);
        // Rows are filled by least widths, not by requested ones, so a wide cx alone does not push
        // a band to the next row. With width 300 and least widths 120, 100 and 90, the first two
        // share a row and the third, at 310, starts a new one.
        if (rows.empty() || (b.style & RBBS_BREAK) || x + least > width)
        {
            rows.emplace_back();
            x = 0;
        }
        rows.back().push_back(i);
        x += least + border;
        b.row = static_cast<int>(rows.size()) - 1;
    }

    std::vector<int> heights;
    int tallest = 0;
    for (const auto& row : rows)
    {
        int h = 0;
        for (size_t i : row)
            h = std::max(h, WantedHeight(window, s, s.bands[i]));
        heights.push_back(h);
        tallest = std::max(tallest, h);
    }
    // Without RBS_VARHEIGHT all rows take the height of the tallest.
    if (!(style & RBS_VARHEIGHT))
        std::fill(heights.begin(), heights.end(), tallest);

    int y = Top(window);
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& row = rows[r];
        // Each band as wide as it asks, at least its least width; the last fills the row, and
        // an over-full row takes the excess from the bands at its right first.
        std::vector<int> widths;
        // Borders stand only between bands, hence one fewer than there are bands. A row is never
        // empty here, because it is created together with its first band.
        int total = border * static_cast<int>(row.size() - 1);
        for (size_t i : row)
        {
            const Band& b = s.bands[i];
            widths.push_back(std::max(static_cast<int>(b.cx), MinWidth(b)));
            total += widths.back();
        }
        // Spare width goes to the last band, whatever its cx says, so the row always reaches the
        // right edge when there is room.
        if (total < width)
            widths.back() += width - total;
        // Each band gives up at most what it has above its least width. For widths 150, 120 and
        // 100, least widths of 60 and a bar of 300, the excess is 70: the last gives 40, the
        // middle one 30, and the first keeps 150. A lone band whose least width exceeds the bar
        // gives nothing and sticks out.
        for (size_t k = row.size(); k-- > 0 && total > width;)
        {
            const int give = std::min(total - width, widths[k] - MinWidth(s.bands[row[k]]));
            widths[k] -= give;
            total -= give;
        }
        int left = 0;
        for (size_t k = 0; k < row.size(); ++k)
        {
            Band& b = s.bands[row[k]];
            b.rect = RECT{left, y, left + widths[k], y + heights[r]};
            left += widths[k] + border;
            RECT c{b.rect.left + b.header, b.rect.top, b.rect.right, b.rect.bottom};
            // A band is cut when the space right of its header is below cxIdeal. With header 20,
            // cxMinChild 50 and cxIdeal 120, a band at its least width of 84 has 64 left; the
            // chevron takes 14 and the child gets exactly 50.
            b.cut = (b.style & RBBS_USECHEVRON) && b.cxIdeal > 0 && c.right - c.left < static_cast<int>(b.cxIdeal);
            b.chevron = RECT{};
            if (b.cut)
            {
                b.chevron = RECT{c.right - kChevron, b.rect.top, c.right, b.rect.bottom};
                c.right -= kChevron;
            }
            const int edge = (b.style & RBBS_CHILDEDGE) ? kChildEdge : 0;
            const int room = static_cast<int>(b.rect.bottom - b.rect.top) - 2 * edge;
            // A child of fixed height keeps cyMinChild even in a taller row; only
            // RBBS_VARIABLEHEIGHT lets it grow.
            int ch = static_cast<int>(b.cyMinChild);
            if (b.style & RBBS_VARIABLEHEIGHT)
            {
                // As tall as the row allows, in steps of cyIntegral, at most cyMaxChild.
                int want = room;
                if (b.cyMaxChild)
                    want = std::min(want, static_cast<int>(b.cyMaxChild));
                // Growth counts from the minimum in whole steps. With cyMinChild 20, cyIntegral 8
                // and 39 pixels of room, the child becomes 20 + 2 * 8 = 36, and the remaining 3
                // pixels stay free.
                if (b.cyIntegral > 1 && want > ch)
                    want = ch + (want - ch) / static_cast<int>(b.cyIntegral) * static_cast<int>(b.cyIntegral);
                ch = std::max(ch, want);
            }
            // The child never exceeds the room in the row. It is then centred in that room, or
            // placed at its top with RBBS_TOPALIGN.
            ch = std::min(ch, room);
            c.top = b.rect.top + edge + ((b.style & RBBS_TOPALIGN) ? 0 : (room - ch) / 2);
            c.bottom = c.top + ch;
            b.childRect = c;
        }
        y += heights[r] + (r + 1 < rows.size() ? border : 0);
    }
    // Empty rectangles keep a hidden band from retaining its former place, which RB_GETRECT would
    // otherwise still report.
    for (Band& b : s.bands)
        if (!Visible(b))
            b.rect = b.childRect = b.chevron = RECT{};
    s.rows = static_cast<int>(rows.size());
    // y starts below the divider and adds borders only between rows, so it ends as the full
    // height. A bar without visible bands is as high as its divider.
    return rows.empty() ? Top(window) : y;
}

// Gives every child its rectangle, which the parent may change in RBN_CHILDSIZE.
void PlaceChildren(HWND window, RebarState& s)
{
    for (size_t i = 0; i < s.bands.size(); ++i)
    {
        Band& b = s.bands[i];
        if (!b.child || !IsWindow(b.child))
            continue;
        if (!Visible(b))
        {
            ShowWindow(b.child, SW_HIDE);
            continue;
        }
        RECT child = b.childRect;
        NMREBARCHILDSIZE nm{};
        nm.uBand = static_cast<UINT>(i);
        nm.wID = b.id;
        nm.rcChild = child;
        nm.rcBand = b.rect;
        // The handle is copied because the notification can run code that changes the band list,
        // after which the reference b may no longer be valid.
        const HWND handle = b.child;
        Notify(window, s, RBN_CHILDSIZE, &nm.hdr);
        RebarState* now = StateOf<RebarState>(window);
        // If the bar is gone or another child stands at this index, the rectangles computed before
        // no longer fit, so the loop stops. Operations that insert or delete bands run their own
        // Relayout.
        if (!now || i >= now->bands.size() || now->bands[i].child != handle)
            return;
        child = nm.rcChild;
        // The parent may have returned an inverted rectangle, so negative sizes become 0. Neither
        // the stacking order nor the activation changes.
        SetWindowPos(handle, nullptr, child.left, child.top, std::max<int>(0, child.right - child.left),
                     std::max<int>(0, child.bottom - child.top), SWP_NOZORDER | SWP_NOACTIVATE);
        if (!IsWindowVisible(handle))
            ShowWindow(handle, SW_SHOWNA);
    }
}

// Lays the bands out, sizes the bar as its CCS_ styles say, places the children and tells the
// parent when the bar's height changed.
void Relayout(HWND window, RebarState& s)
{
    // SetWindowPos below sends WM_SIZE back to this window while the layout is still in progress.
    if (s.laying)
        return;
    s.laying = true;
    const DWORD style = StyleOf(window);
    RECT own{};
    GetWindowRect(window, &own);
    HWND parent = GetParent(window);
    // SetWindowPos expects a child's position in its parent's client coordinates, while
    // GetWindowRect answers in screen coordinates.
    if (parent)
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&own), 2);
    RECT pc{};
    if (parent)
        GetClientRect(parent, &pc);
    // An aligned bar takes its width from the parent's client area, since its own window may not
    // have been resized yet. Otherwise its current client width counts.
    const bool align = parent && !(style & (CCS_NORESIZE | CCS_NOPARENTALIGN));
    const int width = align ? pc.right - pc.left : ClientRect(window).right;
    const int height = Layout(window, s, width);
    if (parent && !(style & CCS_NORESIZE))
    {
        // The client area's height is the bar's: add the non-client edges.
        const RECT client = ClientRect(window);
        // Layout works in client pixels, but SetWindowPos takes the outer size. With an outer
        // height of 34 around a client height of 30, a layout height of 50 becomes 54.
        const int extraW = (own.right - own.left) - client.right;
        const int extraH = (own.bottom - own.top) - client.bottom;
        int x = own.left, y = own.top, w = own.right - own.left;
        const int h = height + extraH;
        if (align)
        {
            x = 0;
            w = width + extraW;
            // CCS_BOTTOM shares its bits with CCS_TOP and CCS_NOMOVEY, so the masked value is
            // compared as a whole rather than bit by bit. With CCS_NOMOVEY the bar keeps its y;
            // with neither it goes to the top.
            const DWORD place = style & (CCS_TOP | CCS_NOMOVEY | CCS_BOTTOM);
            if (place == CCS_BOTTOM)
                y = pc.bottom - h;
            else if (place != CCS_NOMOVEY)
                y = 0;
        }
        // Skipping the call when nothing changes avoids needless size and move messages.
        if (x != own.left || y != own.top || w != own.right - own.left || h != own.bottom - own.top)
            SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Cleared before the children are placed, so that a change the parent makes during
    // RBN_CHILDSIZE can lay out the bar anew instead of being ignored.
    s.laying = false;
    PlaceChildren(window, s);
    // PlaceChildren notifies the parent, which may have destroyed the bar; from here on s must not
    // be used.
    RebarState* now = StateOf<RebarState>(window);
    if (!now)
        return;
    InvalidateRect(window, nullptr, TRUE);
    if (now->barHeight != height)
    {
        // The first layout of an empty bar, made in WM_CREATE, only records the height. Later
        // differences are announced. The new height is stored before notifying, so a nested layout
        // compares against the current value.
        const bool first = now->barHeight < 0 && now->bands.empty();
        now->barHeight = height;
        if (!first)
        {
            NMHDR nm{};
            Notify(window, *now, RBN_HEIGHTCHANGE, &nm);
        }
    }
}

int HitTest(const RebarState& s, POINT p, UINT* flags)
{
    for (size_t i = 0; i < s.bands.size(); ++i)
    {
        const Band& b = s.bands[i];
        if (!Visible(b) || !PtInRect(&b.rect, p))
            continue;
        // Tests run from left to right: the gripper is part of the header and must be tried before
        // the caption, and the chevron lies right of the header. Points on a border or the divider
        // belong to no band and give -1 with RBHT_NOWHERE.
        UINT f = RBHT_CLIENT;
        if (b.gripper && p.x < b.rect.left + kGripper)
            f = RBHT_GRABBER;
        else if (p.x < b.rect.left + b.header)
            f = RBHT_CAPTION;
        else if (b.cut && PtInRect(&b.chevron, p))
            f = RBHT_CHEVRON;
        if (flags)
            *flags = f;
        return static_cast<int>(i);
    }
    if (flags)
        *flags = RBHT_NOWHERE;
    return -1;
}

// ---- Band records ----

bool SizeOk(UINT size)
{
    // The size field tells which version of the record the caller was built with; other sizes are
    // refused.
    return size == sizeof(REBARBANDINFOW) || size == REBARBANDINFOW_V6_SIZE || size == REBARBANDINFOW_V3_SIZE;
}

// Masks of the fields a record of that size has.
UINT MaskFor(UINT size)
{
    // Mask bits for fields beyond the caller's record are dropped here, so neither Apply nor Read
    // acts on fields the caller does not have.
    UINT mask = RBBIM_STYLE | RBBIM_COLORS | RBBIM_TEXT | RBBIM_IMAGE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE |
                RBBIM_BACKGROUND | RBBIM_ID;
    if (size >= REBARBANDINFOW_V6_SIZE)
        mask |= RBBIM_IDEALSIZE | RBBIM_LPARAM | RBBIM_HEADERSIZE;
    if (size >= sizeof(REBARBANDINFOW))
        mask |= RBBIM_CHEVRONLOCATION | RBBIM_CHEVRONSTATE;
    return mask;
}

void AdoptChild(HWND window, Band& b, HWND child)
{
    if (b.child == child)
        return;
    // The replaced child is hidden but neither destroyed nor given back to its former parent. The
    // new one is made a child of the bar, since its rectangle is set in the bar's coordinates.
    if (b.child && IsWindow(b.child))
        ShowWindow(b.child, SW_HIDE);
    b.child = child;
    if (child && IsWindow(child) && GetParent(child) != window)
        SetParent(child, window);
}

void Apply(HWND window, Band& b, const REBARBANDINFOW& r, bool ansi)
{
    // Only fields named in the mask change; the rest of the band keeps its values. r may be a
    // widened copy, but its cbSize still holds the caller's size, which is what MaskFor needs.
    const UINT mask = r.fMask & MaskFor(r.cbSize);
    if (mask & RBBIM_STYLE)
        b.style = r.fStyle;
    if (mask & RBBIM_COLORS)
    {
        b.fore = r.clrFore;
        b.back = r.clrBack;
    }
    if (mask & RBBIM_TEXT)
    {
        b.text.clear();
        if (r.lpText && ansi)
        {
            const auto* text = reinterpret_cast<const char*>(r.lpText);
            // The count includes the terminating zero, so "abc" gives 4: the string grows to 4 for
            // the conversion and is cut to 3 afterwards. A count of 0 or 1 means failure or an
            // empty text, and the band stays without one.
            const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
            if (n > 1)
            {
                b.text.resize(static_cast<size_t>(n));
                MultiByteToWideChar(CP_ACP, 0, text, -1, b.text.data(), n);
                b.text.resize(static_cast<size_t>(n - 1));
            }
        }
        else if (r.lpText)
            b.text = r.lpText;
    }
    if (mask & RBBIM_IMAGE)
        b.image = r.iImage;
    if (mask & RBBIM_CHILD)
        AdoptChild(window, b, r.hwndChild);
    if (mask & RBBIM_CHILDSIZE)
    {
        // Sizes are capped at 32767 because the layout casts them to int. A caller's -1 arrives as
        // 0xFFFFFFFF and would turn negative there; the cap makes it a very wide request instead.
        b.cxMinChild = std::min<UINT>(r.cxMinChild, 0x7FFF);
        b.cyMinChild = std::min<UINT>(r.cyMinChild, 0x7FFF);
        // The first version's record ends before these.
        if (r.cbSize >= REBARBANDINFOW_V6_SIZE)
        {
            b.cyChild = std::min<UINT>(r.cyChild, 0x7FFF);
            b.cyMaxChild = std::min<UINT>(r.cyMaxChild, 0x7FFF);
            b.cyIntegral = std::min<UINT>(r.cyIntegral, 0x7FFF);
        }
    }
    if (mask & RBBIM_SIZE)
        b.cx = std::min<UINT>(r.cx, 0x7FFF);
    if (mask & RBBIM_BACKGROUND)
        b.background = r.hbmBack;
    if (mask & RBBIM_ID)
        b.id = r.wID;
    if (mask & RBBIM_IDEALSIZE)
        b.cxIdeal = std::min<UINT>(r.cxIdeal, 0x7FFF);
    if (mask & RBBIM_LPARAM)
        b.lParam = r.lParam;
    if (mask & RBBIM_HEADERSIZE)
    {
        // From here on the header keeps this width, whatever image or text the band has.
        b.cxHeader = std::min<UINT>(r.cxHeader, 0x7FFF);
        b.fixedHeader = true;
    }
    if (mask & RBBIM_CHEVRONSTATE)
        b.chevronState = r.uChevronState;
}

void Read(const Band& b, REBARBANDINFOW& r, bool ansi)
{
    const UINT mask = r.fMask & MaskFor(r.cbSize);
    if (mask & RBBIM_STYLE)
        r.fStyle = b.style;
    if (mask & RBBIM_COLORS)
    {
        r.clrFore = b.fore;
        r.clrBack = b.back;
    }
    if ((mask & RBBIM_TEXT) && r.lpText && r.cch > 0)
    {
        if (ansi)
        {
            auto* out = reinterpret_cast<char*>(r.lpText);
            const int n = WideCharToMultiByte(CP_ACP, 0, b.text.c_str(), static_cast<int>(b.text.size()), out,
                                              static_cast<int>(std::min<UINT>(r.cch, 0x7FFFFFFF)) - 1, nullptr,
                                              nullptr);
            out[std::max(n, 0)] = 0;
        }
        else
            CopyText(b.text, r.cch, reinterpret_cast<LPARAM>(r.lpText));
    }
    if (mask & RBBIM_IMAGE)
        r.iImage = b.image;
    if (mask & RBBIM_CHILD)
        r.hwndChild = b.child;
    if (mask & RBBIM_CHILDSIZE)
    {
        r.cxMinChild = b.cxMinChild;
        r.cyMinChild = b.cyMinChild;
        r.cyChild = b.cyChild;
        r.cyMaxChild = b.cyMaxChild;
        r.cyIntegral = b.cyIntegral;
    }
    // A visible band reports the width it was laid out with, not the one it asked for; a hidden
    // band has no rectangle, so its requested width is returned.
    if (mask & RBBIM_SIZE)
        r.cx = static_cast<UINT>(Visible(b) ? b.rect.right - b.rect.left : static_cast<LONG>(b.cx));
    if (mask & RBBIM_BACKGROUND)
        r.hbmBack = b.background;
    if (mask & RBBIM_ID)
        r.wID = b.id;
    if (mask & RBBIM_IDEALSIZE)
        r.cxIdeal = b.cxIdeal;
    if (mask & RBBIM_LPARAM)
        r.lParam = b.lParam;
    // This is the header width in use, whether computed by Layout or set by the caller.
    if (mask & RBBIM_HEADERSIZE)
        r.cxHeader = static_cast<UINT>(b.header);
    if (mask & RBBIM_CHEVRONLOCATION)
        r.rcChevronLocation = b.chevron;
    if (mask & RBBIM_CHEVRONSTATE)
        r.uChevronState = b.chevronState;
}

const REBARBANDINFOW* Record(LPARAM lParam)
{
    const auto* r = reinterpret_cast<const REBARBANDINFOW*>(lParam);
    // A null pointer or an unknown size yields null, which the insert and set operations answer
    // with FALSE.
    return r && SizeOk(r->cbSize) ? r : nullptr;
}

// A copy of the caller's record as large as the full one, the fields beyond its size zero.
REBARBANDINFOW Widen(const REBARBANDINFOW& r)
{
    // Copying no more than cbSize bytes avoids reading past a shorter record. cbSize itself is
    // copied too, so the wide copy still says which fields were really given.
    REBARBANDINFOW w{};
    std::memcpy(&w, &r, std::min<size_t>(r.cbSize, sizeof(w)));
    return w;
}

NMREBAR BandNotice(const RebarState& s, size_t index)
{
    NMREBAR nm{};
    // The mask tells the receiver which members are filled in. The values are copied out of the
    // band, so the notice stays usable after the band has been erased, as DeleteBand requires.
    nm.dwMask = RBNM_ID | RBNM_STYLE | RBNM_LPARAM;
    nm.uBand = static_cast<UINT>(index);
    nm.fStyle = s.bands[index].style;
    nm.wID = s.bands[index].id;
    nm.lParam = s.bands[index].lParam;
    return nm;
}

void PushChevron(HWND window, RebarState& s, size_t index, LPARAM lParamNM)
{
    // The band is read only before Notify, since the handler typically opens a menu and may change
    // the bands meanwhile.
    const Band& b = s.bands[index];
    NMREBARCHEVRON nm{};
    nm.uBand = static_cast<UINT>(index);
    nm.wID = b.id;
    nm.lParam = b.lParam;
    nm.rc = b.chevron;
    nm.lParamNM = lParamNM;
    Notify(window, s, RBN_CHEVRONPUSHED, &nm.hdr);
}

// ---- Dragging a band by its gripper ----

// The band before this one in its row, or -1 when it is the first.
int Previous(const RebarState& s, size_t index)
{
    // Hidden bands are skipped. The nearest visible band before this one decides: if it is in
    // another row, this band is the first of its own.
    for (size_t i = index; i-- > 0;)
        if (Visible(s.bands[i]))
            return s.bands[i].row == s.bands[index].row ? static_cast<int>(i) : -1;
    return -1;
}

bool BeginDrag(HWND window, RebarState& s, int index, POINT p)
{
    if (index < 0 || index >= static_cast<int>(s.bands.size()) || !Visible(s.bands[static_cast<size_t>(index)]))
        return false;
    NMREBAR nm = BandNotice(s, static_cast<size_t>(index));
    // A nonzero answer to RBN_BEGINDRAG forbids the drag. The state and the index are checked
    // again because the handler may have removed bands.
    if (Notify(window, s, RBN_BEGINDRAG, &nm.hdr))
        return false; // the parent refused
    RebarState* now = StateOf<RebarState>(window);
    if (!now || index >= static_cast<int>(now->bands.size()))
        return false;
    // The distance from the band's left edge to the pointer is kept, so the band does not jump
    // when dragging starts: taken at x 105 in a band starting at 100, the offset is 5.
    now->drag = Drag{index, p, static_cast<int>(p.x - now->bands[static_cast<size_t>(index)].rect.left), false};
    return true;
}

// Left and right the gripper sizes the band before it; above its row a band that starts a row
// joins the row before; below its row it starts a row of its own.
void DragMove(HWND window, RebarState& s, POINT p)
{
    const int index = s.drag.band;
    if (index < 0 || index >= static_cast<int>(s.bands.size()))
        return;
    Band& b = s.bands[static_cast<size_t>(index)];
    // Whether the band has a predecessor in its row decides which move is possible: only a band
    // that is not first can leave for a row of its own, and only the first band of a lower row can
    // go up.
    const int prev = Previous(s, static_cast<size_t>(index));
    bool changed = false;
    // The margin of 2 pixels above and below keeps small vertical movements from changing rows
    // while the pointer moves sideways.
    if (p.y >= b.rect.bottom + 2 && prev >= 0)
    {
        b.style |= RBBS_BREAK;
        changed = true;
    }
    else if (p.y < b.rect.top - 2 && prev < 0 && b.row > 0)
    {
        b.style &= ~RBBS_BREAK;
        // It must fit at its least width into the row above: give it what the row can spare.
        b.cx = static_cast<UINT>(MinWidth(b));
        changed = true;
    }
    else if (prev >= 0)
    {
        Band& before = s.bands[static_cast<size_t>(prev)];
        const int border = (StyleOf(window) & RBS_BANDBORDERS) ? kBorder : 0;
        // The new boundary is limited first by the least width of the band before, then by that of
        // the dragged band; when both cannot be met, the second limit wins.
        int left = static_cast<int>(p.x) - s.drag.offset;
        left = std::max<int>(left, before.rect.left + MinWidth(before) + border);
        left = std::min<int>(left, b.rect.right - MinWidth(b));
        if (left != b.rect.left)
        {
            // Both widths change together so that their sum, with the border, still fills the same
            // span. With the earlier band at 0, a border of 2, a boundary of 150 and a right edge
            // of 400, they become 148 and 250.
            before.cx = static_cast<UINT>(left - border - before.rect.left);
            b.cx = static_cast<UINT>(b.rect.right - left);
            changed = true;
        }
    }
    if (changed)
    {
        s.drag.changed = true;
        // Laying out at once makes the bands follow the pointer, and the next move then measures
        // from the new rectangles.
        Relayout(window, s);
    }
}

void EndDrag(HWND window, RebarState& s)
{
    // The drag record is cleared before anyone is notified, so a message arriving during the
    // notification finds no drag and cannot end it twice.
    const int index = s.drag.band;
    const bool changed = s.drag.changed;
    s.drag = Drag{};
    if (index < 0 || index >= static_cast<int>(s.bands.size()))
        return;
    NMREBAR nm = BandNotice(s, static_cast<size_t>(index));
    Notify(window, s, RBN_ENDDRAG, &nm.hdr);
    // RBN_LAYOUTCHANGED follows RBN_ENDDRAG only if the drag moved something, and only if the bar
    // still exists.
    if (changed)
        if (RebarState* now = StateOf<RebarState>(window))
        {
            NMHDR hdr{};
            Notify(window, *now, RBN_LAYOUTCHANGED, &hdr);
        }
}

// ---- Painting ----

void TileBitmap(HDC dc, HBITMAP bitmap, const RECT& r, POINT origin)
{
    BITMAP info{};
    // Without usable bitmap dimensions nothing is drawn, and a zero size would break the remainder
    // and the loops below. The bar's own background, painted earlier, then stays visible.
    if (!GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Finds the last tile edge at or before the rectangle, counted from the origin. C++ remainders
    // can be negative, hence the added width: for left 10, origin 50 and width 32, -40 % 32 is -8,
    // which becomes 24, so tiling starts at -14.
    const int startX = r.left - ((r.left - origin.x) % info.bmWidth + info.bmWidth) % info.bmWidth;
    const int startY = r.top - ((r.top - origin.y) % info.bmHeight + info.bmHeight) % info.bmHeight;
    for (int y = startY; y < r.bottom; y += info.bmHeight)
        for (int x = startX; x < r.right; x += info.bmWidth)
        {
            // Tiles at the edges are clipped to the rectangle, and the source position shifts by
            // the same amount, so the pattern stays in step.
            const int left = std::max<int>(x, r.left), top = std::max<int>(y, r.top);
            const int right = std::min<int>(x + info.bmWidth, r.right), bottom = std::min<int>(y + info.bmHeight, r.bottom);
            BitBlt(dc, left, top, right - left, bottom - top, memory, left - x, top - y, SRCCOPY);
        }
    SelectObject(memory, old);
    DeleteDC(memory);
}

COLORREF BarBack(const RebarState& s)
{
    return Resolve(s.back, GetSysColor(COLOR_BTNFACE));
}

void PaintBandBack(HDC dc, const RebarState& s, const Band& b)
{
    if (b.background)
        TileBitmap(dc, b.background, b.rect,
                   (b.style & RBBS_FIXEDBMP) ? POINT{b.rect.left, b.rect.top} : POINT{0, 0});
    else
        FillColor(dc, b.rect, Resolve(b.back, BarBack(s)));
}

void PaintBackground(HWND window, HDC dc, const RebarState& s)
{
    // The whole bar is filled first, which covers the borders, the divider and any space no band
    // occupies.
    FillColor(dc, ClientRect(window), BarBack(s));
    for (const Band& b : s.bands)
        if (Visible(b))
            PaintBandBack(dc, s, b);
}

void PaintBand(HWND window, HDC dc, const RebarState& s, const Band& b)
{
    // The band's own text colour comes first, then the bar's, then the system's button text.
    const COLORREF fore = Resolve(b.fore, Resolve(s.text, GetSysColor(COLOR_BTNTEXT)));
    int x = b.rect.left;
    if (b.gripper)
    {
        RECT grip{x + 2, b.rect.top + 2, x + 5, b.rect.bottom - 2};
        if (StyleOf(window) & RBS_VERTICALGRIPPER)
            grip = RECT{x + 2, b.rect.top + 2, x + 5, b.rect.bottom - 2};
        DrawEdge(dc, &grip, BDR_RAISEDINNER, BF_RECT);
        x += kGripper;
    }
    if (ShowsImage(s, b))
    {
        const SIZE is = ImageSizeOf(s);
        ImageList_Draw(s.images, b.image, dc, x, (b.rect.top + b.rect.bottom - is.cy) / 2, ILD_TRANSPARENT);
        x += is.cx + kGap;
    }
    if (ShowsText(b))
    {
        // The text may use the rest of the header only. With a short width set by the caller it is
        // clipped there rather than running under the child.
        RECT tr{x, b.rect.top, b.rect.left + b.header, b.rect.bottom};
        SetTextColor(dc, fore);
        DrawTextW(dc, b.text.c_str(), static_cast<int>(b.text.size()), &tr,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (b.cut)
    {
        // Two small arrows pointing right.
        const int cx = (b.chevron.left + b.chevron.right) / 2, cy = (b.chevron.top + b.chevron.bottom) / 2;
        // Each arrow is three columns of 7, 5 and 3 pixels around the middle line. The first
        // occupies cx - 3 to cx - 1, the second cx + 1 to cx + 3.
        for (int arrow = 0; arrow < 2; ++arrow)
            for (int k = 0; k < 3; ++k)
            {
                const int ax = cx - 3 + arrow * 4 + k;
                FillColor(dc, RECT{ax, cy - 3 + k, ax + 1, cy + 4 - k}, fore);
            }
        // DrawEdge takes a non-const rectangle but changes it only with BF_ADJUST, which is not
        // passed here, so the cast leaves the band untouched.
        if (b.chevronState & STATE_SYSTEM_PRESSED)
            DrawEdge(dc, const_cast<RECT*>(&b.chevron), BDR_SUNKENOUTER, BF_RECT);
    }
}

void PaintBorders(HWND window, HDC dc, const RebarState& s)
{
    const DWORD style = StyleOf(window);
    if (!(style & CCS_NODIVIDER))
    {
        RECT line{0, 0, ClientRect(window).right, kDivider};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    }
    if (!(style & RBS_BANDBORDERS))
        return;
    const RECT client = ClientRect(window);
    for (size_t i = 0; i < s.bands.size(); ++i)
    {
        const Band& b = s.bands[i];
        if (!Visible(b))
            continue;
        // A separator is drawn only where something can follow: not after a band that reaches the
        // right edge, nor, below, under the last row. The lines lie in the gaps Layout left
        // between the rectangles.
        if (b.rect.right < client.right)
        {
            RECT edge{b.rect.right, b.rect.top, b.rect.right + kBorder, b.rect.bottom};
            DrawEdge(dc, &edge, EDGE_ETCHED, BF_LEFT);
        }
        if (b.rect.bottom < client.bottom - kBorder)
        {
            RECT edge{b.rect.left, b.rect.bottom, b.rect.right, b.rect.bottom + kBorder};
            DrawEdge(dc, &edge, EDGE_ETCHED, BF_TOP);
        }
    }
}

void Paint(HWND window, HDC dc, UINT)
{
    RebarState* s = StateOf<RebarState>(window);
    NMCUSTOMDRAW cd{};
    cd.hdc = dc;
    cd.rc = ClientRect(window);
    cd.dwDrawStage = CDDS_PREPAINT;
    // The parent can take over the drawing. CDRF_SKIPDEFAULT suppresses background, bands and
    // borders alike, while CDRF_NOTIFYPOSTPAINT still brings a final notification.
    const LRESULT flags = Notify(window, *s, NM_CUSTOMDRAW, &cd.hdr);
    s = StateOf<RebarState>(window);
    if (!s)
        return;
    if (!(flags & CDRF_SKIPDEFAULT))
    {
        PaintBackground(window, dc, *s);
        HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s->font));
        SetBkMode(dc, TRANSPARENT);
        // s is part of the condition because it is fetched again after each item notification and
        // becomes null if the bar was destroyed.
        for (size_t i = 0; s && i < s->bands.size(); ++i)
        {
            const Band& b = s->bands[i];
            if (!Visible(b))
                continue;
            // A copy of the bar's record per band, so the item's fields do not leak into the final
            // CDDS_POSTPAINT notification.
            NMCUSTOMDRAW item = cd;
            LRESULT itemFlags = CDRF_DODEFAULT;
            if (flags & CDRF_NOTIFYITEMDRAW)
            {
                item.dwDrawStage = CDDS_ITEMPREPAINT;
                item.rc = b.rect;
                item.dwItemSpec = b.id;
                item.lItemlParam = b.lParam;
                itemFlags = Notify(window, *s, NM_CUSTOMDRAW, &item.hdr);
                s = StateOf<RebarState>(window);
                // The reference b may be stale after the notification, so the index is checked and
                // the band is looked up again for drawing.
                if (!s || i >= s->bands.size())
                    break;
            }
            if (!(itemFlags & CDRF_SKIPDEFAULT))
                PaintBand(window, dc, *s, s->bands[i]);
            if (itemFlags & CDRF_NOTIFYPOSTPAINT)
            {
                item.dwDrawStage = CDDS_ITEMPOSTPAINT;
                Notify(window, *s, NM_CUSTOMDRAW, &item.hdr);
                s = StateOf<RebarState>(window);
            }
        }
        if (s)
            PaintBorders(window, dc, *s);
        // Restored even when the bar is gone, because the DC belongs to the caller.
        SelectObject(dc, oldFont);
    }
    if (s && (flags & CDRF_NOTIFYPOSTPAINT))
    {
        cd.dwDrawStage = CDDS_POSTPAINT;
        Notify(window, *s, NM_CUSTOMDRAW, &cd.hdr);
    }
}

LRESULT InsertBand(HWND window, RebarState& s, WPARAM at, LPARAM lParam, bool ansi)
{
    const REBARBANDINFOW* given = Record(lParam);
    if (!given || s.bands.size() >= 0x7FFF)
        return FALSE;
    const REBARBANDINFOW r = Widen(*given);
    const int index = static_cast<int>(at);
    // An index of -1, or one past the end, appends the band. The cast to int makes -1 recognisable
    // whether the caller widened it from 32 bits or not.
    const size_t pos = (index < 0 || static_cast<size_t>(index) > s.bands.size()) ? s.bands.size()
                                                                                   : static_cast<size_t>(index);
    Band b;
    // The band is filled in, and its child adopted, before it joins the list; Relayout then gives
    // it a place.
    Apply(window, b, r, ansi);
    s.bands.insert(s.bands.begin() + static_cast<std::ptrdiff_t>(pos), std::move(b));
    Relayout(window, s);
    return TRUE;
}

LRESULT SetBandInfo(HWND window, RebarState& s, WPARAM index, LPARAM lParam, bool ansi)
{
    const REBARBANDINFOW* given = Record(lParam);
    if (!given || index >= s.bands.size())
        return FALSE;
    Apply(window, s.bands[index], Widen(*given), ansi);
    Relayout(window, s);
    return TRUE;
}

LRESULT GetBandInfo(const RebarState& s, WPARAM index, LPARAM lParam, bool ansi)
{
    auto* r = reinterpret_cast<REBARBANDINFOW*>(lParam);
    if (!r || !SizeOk(r->cbSize) || index >= s.bands.size())
        return FALSE;
    REBARBANDINFOW full = Widen(*r);
    Read(s.bands[index], full, ansi);
    // Only as many bytes as the caller's record has are written back. The text went straight to
    // the caller's buffer, since the copy holds the same pointer.
    std::memcpy(r, &full, r->cbSize);
    return TRUE;
}

LRESULT DeleteBand(HWND window, RebarState& s, WPARAM index)
{
    if (index >= s.bands.size())
        return FALSE;
    // Taken before the deletion and used for both notifications, as the second is sent when the
    // band no longer exists.
    NMREBAR nm = BandNotice(s, index);
    Notify(window, s, RBN_DELETINGBAND, &nm.hdr);
    RebarState* now = StateOf<RebarState>(window);
    if (!now || index >= now->bands.size())
        return FALSE;
    // The child stays the caller's; it is only hidden.
    if (now->bands[index].child && IsWindow(now->bands[index].child))
        ShowWindow(now->bands[index].child, SW_HIDE);
    now->bands.erase(now->bands.begin() + static_cast<std::ptrdiff_t>(index));
    // A drag in progress refers to its band by index. Deleting that band cancels the drag;
    // deleting an earlier one shifts the index, so a drag of band 3 continues as 2 when band 1
    // goes.
    if (now->drag.band == static_cast<int>(index))
        now->drag = Drag{};
    else if (now->drag.band > static_cast<int>(index))
        --now->drag.band;
    Notify(window, *now, RBN_DELETEDBAND, &nm.hdr);
    if ((now = StateOf<RebarState>(window)) != nullptr)
        Relayout(window, *now);
    return TRUE;
}

// Widest: every other band of the row at its least width (or the band at its ideal width).
void Maximize(HWND window, RebarState& s, size_t index, bool ideal)
{
    Band& b = s.bands[index];
    // The ideal width concerns the child alone, so the header is added. Without an ideal width the
    // call falls back to the widest size.
    if (ideal && b.cxIdeal)
        b.cx = static_cast<UINT>(b.header) + b.cxIdeal;
    else
    {
        for (Band& other : s.bands)
            if (&other != &b && other.row == b.row)
                other.cx = static_cast<UINT>(MinWidth(other));
        // A request far beyond the bar lets Layout trim it to what is left. With a bar of 400 and
        // the others at least widths of 60 and 80, the band ends with 260.
        b.cx = 0x7FFF;
    }
    Relayout(window, s);
    // What it was given is what it keeps (the parent may have deleted it meanwhile).
    RebarState* now = StateOf<RebarState>(window);
    // Storing the real width replaces the oversized request, which would otherwise squeeze the
    // row's other bands in later layouts.
    if (now && index < now->bands.size())
        now->bands[index].cx = static_cast<UINT>(now->bands[index].rect.right - now->bands[index].rect.left);
}

void Minimize(HWND window, RebarState& s, size_t index)
{
    s.bands[index].cx = static_cast<UINT>(MinWidth(s.bands[index]));
    Relayout(window, s);
}

// A click on a band's gripper or caption (a double click with RBS_DBLCLKTOGGLE) takes it from its
// least width to its widest and back.
void Toggle(HWND window, RebarState& s, size_t index)
{
    const Band& b = s.bands[index];
    // The band's present width decides, so no separate flag for minimized or maximized is needed.
    if (b.rect.right - b.rect.left <= MinWidth(b))
        Maximize(window, s, index, false);
    else
        Minimize(window, s, index);
}
} // namespace

LRESULT CALLBACK RebarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    RebarState* s = StateOf<RebarState>(window);
    // Messages that come before the state is attached get default handling; the cases below rely
    // on s being set.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(window, new RebarState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CREATE: Relayout(window, *s); return 0;
    case WM_NCDESTROY:
        DeleteState<RebarState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_ERASEBKGND:
        // A transparent child asks the bar to paint what lies behind it, in the bar's coordinates.
        if (wParam)
            PaintBackground(window, reinterpret_cast<HDC>(wParam), *s);
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_SIZE:
        if (!s->laying)
        {
            // The old rectangles are saved so that RBN_AUTOSIZE can tell the parent whether the
            // new size moved any band or changed their number.
            std::vector<RECT> before;
            for (const Band& b : s->bands)
                before.push_back(b.rect);
            Relayout(window, *s);
            if ((s = StateOf<RebarState>(window)) != nullptr && (StyleOf(window) & RBS_AUTOSIZE))
            {
                bool changed = before.size() != s->bands.size();
                for (size_t i = 0; !changed && i < before.size(); ++i)
                    changed = !EqualRect(&before[i], &s->bands[i].rect);
                NMRBAUTOSIZE nm{};
                nm.fChanged = changed ? TRUE : FALSE;
                nm.rcTarget = ClientRect(window);
                nm.rcActual = RECT{0, 0, nm.rcTarget.right, s->barHeight};
                Notify(window, *s, RBN_AUTOSIZE, &nm.hdr);
            }
        }
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        // Text widths and heights depend on the font, so rows and headers must be computed again.
        Relayout(window, *s);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_NOTIFY:
    case WM_COMMAND:
    {
        // The children's notifications go on to the bar's parent.
        HWND target = Target(window, *s);
        // The comparison with the bar's own window prevents a message from being sent back here
        // without end.
        return target && target != window ? SendMessageW(target, message, wParam, lParam) : 0;
    }
    case WM_SETCURSOR:
    {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(window, &p);
        UINT flags = 0;
        // wParam names the window under the pointer, so a child inside a band keeps its own
        // cursor; only the gripper shows the sizing one.
        if (reinterpret_cast<HWND>(wParam) == window && HitTest(*s, p, &flags) >= 0 && flags == RBHT_GRABBER)
        {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        const int i = HitTest(*s, p, &flags);
        if (i < 0)
            return 0;
        if (flags == RBHT_CHEVRON)
        {
            // The chevron looks pressed for as long as the parent handles the notification, for
            // example while it shows a menu. Afterwards the band is looked up again, as it may
            // have been deleted.
            s->bands[static_cast<size_t>(i)].chevronState |= STATE_SYSTEM_PRESSED;
            InvalidateRect(window, nullptr, TRUE);
            PushChevron(window, *s, static_cast<size_t>(i), 0);
            if ((s = StateOf<RebarState>(window)) != nullptr && static_cast<size_t>(i) < s->bands.size())
            {
                s->bands[static_cast<size_t>(i)].chevronState &= ~static_cast<UINT>(STATE_SYSTEM_PRESSED);
                InvalidateRect(window, nullptr, TRUE);
            }
            return 0;
        }
        // The mouse is captured only once the parent has allowed the drag, so moves outside the
        // bar still arrive.
        if ((flags == RBHT_GRABBER || flags == RBHT_CAPTION) && BeginDrag(window, *s, i, p))
            SetCapture(window);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
    {
        // Without RBS_DBLCLKTOGGLE the second press of a quick pair counts as an ordinary press,
        // so rapid clicks each have an effect.
        if (!(StyleOf(window) & RBS_DBLCLKTOGGLE))
            return RebarProc(window, WM_LBUTTONDOWN, wParam, lParam);
        UINT flags = 0;
        const int i = HitTest(*s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
        if (i >= 0 && (flags == RBHT_GRABBER || flags == RBHT_CAPTION))
            Toggle(window, *s, static_cast<size_t>(i));
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->drag.band >= 0 && GetCapture() == window)
            DragMove(window, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
        if (s->drag.band >= 0)
        {
            // Both values are saved now because ending the drag clears the record they come from.
            const int band = s->drag.band;
            const bool clicked = !s->drag.changed && !(StyleOf(window) & RBS_DBLCLKTOGGLE);
            if (GetCapture() == window)
                ReleaseCapture();
            // ReleaseCapture sends WM_CAPTURECHANGED, whose handler already ends the drag. This
            // branch therefore acts only when the bar did not hold the capture.
            if ((s = StateOf<RebarState>(window)) != nullptr && s->drag.band >= 0)
                EndDrag(window, *s);
            if (clicked && (s = StateOf<RebarState>(window)) != nullptr && static_cast<size_t>(band) < s->bands.size())
                Toggle(window, *s, static_cast<size_t>(band));
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture to another window, or to none, ends the drag as a released button
        // would.
        if (s->drag.band >= 0 && reinterpret_cast<HWND>(lParam) != window)
            EndDrag(window, *s);
        return 0;

    case RB_INSERTBANDW: return InsertBand(window, *s, wParam, lParam, false);
    case RB_INSERTBANDA: return InsertBand(window, *s, wParam, lParam, true);
    case RB_SETBANDINFOW: return SetBandInfo(window, *s, wParam, lParam, false);
    case RB_SETBANDINFOA: return SetBandInfo(window, *s, wParam, lParam, true);
    case RB_GETBANDINFOW: return GetBandInfo(*s, wParam, lParam, false);
    case RB_GETBANDINFOA: return GetBandInfo(*s, wParam, lParam, true);
    case RB_DELETEBAND: return DeleteBand(window, *s, wParam);
    case RB_GETBANDCOUNT: return static_cast<LRESULT>(s->bands.size());
    case RB_GETROWCOUNT: return s->rows;
    case RB_GETROWHEIGHT:
        if (wParam >= s->bands.size())
            return 0;
        // wParam is a band index rather than a row number; a hidden band answers 0.
        return s->bands[wParam].rect.bottom - s->bands[wParam].rect.top;
    case RB_GETBARHEIGHT: return std::max(s->barHeight, 0);
    case RB_GETRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || wParam >= s->bands.size())
            return FALSE;
        *r = s->bands[wParam].rect;
        return TRUE;
    }
    case RB_GETBANDBORDERS:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || wParam >= s->bands.size())
            return FALSE;
        const Band& b = s->bands[wParam];
        *r = RECT{b.header, b.childRect.top - b.rect.top, b.rect.right - b.childRect.right,
                  b.rect.bottom - b.childRect.bottom};
        return TRUE;
    }
    case RB_SHOWBAND:
    {
        if (wParam >= s->bands.size())
            return FALSE;
        Band& b = s->bands[wParam];
        if (lParam)
            b.style &= ~RBBS_HIDDEN;
        else
            b.style |= RBBS_HIDDEN;
        if (b.child && IsWindow(b.child))
            ShowWindow(b.child, lParam ? SW_SHOWNA : SW_HIDE);
        Relayout(window, *s);
        return TRUE;
    }
    case RB_MAXIMIZEBAND:
        if (wParam >= s->bands.size())
            return 0;
        Maximize(window, *s, wParam, lParam != 0);
        return 0;
    case RB_MINIMIZEBAND:
        if (wParam >= s->bands.size())
            return 0;
        Minimize(window, *s, wParam);
        return 0;
    case RB_SETBANDWIDTH:
        if (wParam >= s->bands.size())
            return FALSE;
        // This sets only the requested width. Layout may still widen the band to fill its row or
        // raise it to its least width.
        s->bands[wParam].cx = static_cast<UINT>(std::clamp<LPARAM>(lParam, 0, 0x7FFF));
        Relayout(window, *s);
        return TRUE;
    case RB_MOVEBAND:
    {
        // A negative lParam turns into a huge unsigned value and is refused as well.
        if (wParam >= s->bands.size() || static_cast<size_t>(lParam) >= s->bands.size())
            return FALSE;
        Band b = s->bands[wParam];
        s->bands.erase(s->bands.begin() + static_cast<std::ptrdiff_t>(wParam));
        // The target is an index in the list without the moved band: moving 0 to 2 in A B C D
        // gives B C A D.
        s->bands.insert(s->bands.begin() + lParam, std::move(b));
        Relayout(window, *s);
        return TRUE;
    }
    case RB_HITTEST:
    {
        auto* info = reinterpret_cast<RBHITTESTINFO*>(lParam);
        if (!info)
            return -1;
        info->iBand = HitTest(*s, info->pt, &info->flags);
        return info->iBand;
    }
    case RB_IDTOINDEX:
        for (size_t i = 0; i < s->bands.size(); ++i)
            if (s->bands[i].id == static_cast<UINT>(wParam))
                return static_cast<LRESULT>(i);
        return -1;
    case RB_PUSHCHEVRON:
        // A band that is not cut has no chevron, so the request is ignored.
        if (wParam < s->bands.size() && s->bands[wParam].cut)
            PushChevron(window, *s, wParam, lParam);
        return 0;
    case RB_SETBARINFO:
    {
        const auto* info = reinterpret_cast<const REBARINFO*>(lParam);
        if (!info || info->cbSize != sizeof(REBARINFO))
            return FALSE;
        if (info->fMask & RBIM_IMAGELIST)
            s->images = info->himl;
        Relayout(window, *s);
        return TRUE;
    }
    case RB_GETBARINFO:
    {
        auto* info = reinterpret_cast<REBARINFO*>(lParam);
        if (!info || info->cbSize != sizeof(REBARINFO))
            return FALSE;
        if (info->fMask & RBIM_IMAGELIST)
            info->himl = s->images;
        return TRUE;
    }
    case RB_SETBKCOLOR:
    {
        const COLORREF old = s->back;
        s->back = static_cast<COLORREF>(lParam);
        InvalidateRect(window, nullptr, TRUE);
        return static_cast<LRESULT>(old);
    }
    case RB_GETBKCOLOR: return static_cast<LRESULT>(s->back);
    case RB_SETTEXTCOLOR:
    {
        const COLORREF old = s->text;
        s->text = static_cast<COLORREF>(lParam);
        InvalidateRect(window, nullptr, TRUE);
        return static_cast<LRESULT>(old);
    }
    case RB_GETTEXTCOLOR: return static_cast<LRESULT>(s->text);
    case RB_SETPARENT: return reinterpret_cast<LRESULT>(std::exchange(s->notify, reinterpret_cast<HWND>(wParam)));
    case RB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s->tooltips);
    case RB_SETTOOLTIPS: s->tooltips = reinterpret_cast<HWND>(wParam); return 0;
    case RB_SIZETORECT:
    {
        const auto* r = reinterpret_cast<const RECT*>(lParam);
        if (!r)
            return FALSE;
        // Only the rectangle's width and height are used; the bar stays in place, and the
        // resulting WM_SIZE lays out the bands.
        SetWindowPos(window, nullptr, 0, 0, r->right - r->left, r->bottom - r->top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    case RB_BEGINDRAG:
    {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (static_cast<DWORD>(lParam) == 0xFFFFFFFFu)
        {
            // -1: where the pointer is.
            GetCursorPos(&p);
            ScreenToClient(window, &p);
        }
        // The mouse is not captured on this path: the caller drives the drag with RB_DRAGMOVE and
        // finishes it with RB_ENDDRAG.
        BeginDrag(window, *s, static_cast<int>(wParam), p);
        return 0;
    }
    case RB_DRAGMOVE:
        if (s->drag.band >= 0)
            DragMove(window, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case RB_ENDDRAG:
        if (s->drag.band >= 0)
            EndDrag(window, *s);
        return 0;
    case RB_SETEXTENDEDSTYLE:
    {
        const DWORD old = s->exStyle;
        // A mask of 0 means all bits. Otherwise only masked bits change: old 5, mask 4 and value 0
        // leave 1.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : ~0u;
        s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
        return static_cast<LRESULT>(old);
    }
    case RB_GETEXTENDEDSTYLE: return static_cast<LRESULT>(s->exStyle);
    case RB_GETBANDMARGINS:
    case RB_GETPALETTE:
    case RB_SETPALETTE:
    case RB_GETDROPTARGET:
    case CCM_SETVERSION:
    case CCM_SETWINDOWTHEME: return 0;
    case CCM_SETUNICODEFORMAT:
    case CCM_GETUNICODEFORMAT: return TRUE;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
