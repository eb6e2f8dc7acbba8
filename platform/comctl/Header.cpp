// "SysHeader32": a row of column titles whose widths the user drags at the dividers, with an
// order of display apart from the items' indices, sort arrows and custom draw. The parent is told
// every change first (HDN_ITEMCHANGINGW, HDN_BEGINTRACKW and HDN_BEGINDRAG may be refused).
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemInfo.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// These records pass between the control and its callers as pointers in LPARAM, so both sides must
// agree on the layout. The first two hold pointers and are checked for 64-bit builds only; the
// third has none and is checked in all.
static_assert(sizeof(void*) != 8 || sizeof(HDITEMW) == 72);
static_assert(sizeof(void*) != 8 || sizeof(NMHEADERW) == 40);
static_assert(sizeof(HDHITTESTINFO) == 16);

namespace tvq::comctl
{
namespace
{
constexpr int kGrip = 4;     // a divider answers this far on either side
constexpr int kTextPad = 6;  // text inset from the item's edges
constexpr int kArrow = 8;    // width of the sort arrow

struct HeaderItem
{
    std::u16string text;
    // When set, text is empty and TextOfItem asks the parent for the words each time the item is
    // drawn.
    bool textCallback = false;
    // Apply keeps this at zero or more; zero is a closed column that a drag can open again.
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM data = 0;
    int image = -1;
    // Only the handle is kept; nothing here deletes the bitmap.
    HBITMAP bitmap = nullptr;
    UINT state = 0;
};

// A press on a divider leads to Tracking, a press on a title to Pressing, and Pressing becomes
// Dragging once the pointer has gone far enough. EndMode or the loss of the capture leads back to
// None.
enum class Mode
{
    None,
    Pressing,
    Tracking,
    Dragging,
};

// One per window. The order list must hold each index of items exactly once, since drawing and hit
// testing use its entries as subscripts unchecked; inserting, deleting and reordering all keep
// this. Notifications run the parent's code, which may change or destroy this state, so it has to
// be fetched again with StateOf after one.
struct HeaderState
{
    std::vector<HeaderItem> items;
    std::vector<int> order; // display position -> item index
    HIMAGELIST images = nullptr;
    HFONT font = nullptr;
    // Counts boundaries in display order: 0 is before the first column, the item count is after
    // the last, and -1 shows none.
    int hotDivider = -1;
    int bitmapMargin = 3;
    int focused = 0;
    Mode mode = Mode::None;
    int active = -1; // the item pressed, tracked or dragged
    bool pressedInside = false;
    POINT down{};
    int startWidth = 0;
    // The last width offered to the parent during tracking, which MouseUp applies when the button
    // is released.
    int trackWidth = 0;
    int dropOrder = -1;
};

int Count(const HeaderState& s)
{
    return static_cast<int>(s.items.size());
}

// The index is unsigned, so a negative int cast to WPARAM becomes huge and fails the same single
// test.
bool Valid(const HeaderState& s, WPARAM index)
{
    return index < s.items.size();
}

int PositionOf(const HeaderState& s, int index)
{
    const auto it = std::find(s.order.begin(), s.order.end(), index);
    return it == s.order.end() ? -1 : static_cast<int>(it - s.order.begin());
}

// Adds up the widths in display order until it meets the item. With widths 50 and 30 and order {1,
// 0}, item 0 spans 30 to 80. An index that is not in the order gives an empty rectangle.
RECT ItemRect(HWND window, const HeaderState& s, int index)
{
    const RECT client = ClientRect(window);
    int x = 0;
    for (int i : s.order)
    {
        const int w = std::max(0, s.items[static_cast<size_t>(i)].width);
        if (i == index)
            return RECT{x, 0, x + w, client.bottom};
        x += w;
    }
    return RECT{};
}

// The height is a text line plus 8, raised to the image height plus 4 if that is more: a line of
// 16 gives 24, but with images 32 high the result is 36.
int Height(HWND window, const HeaderState& s)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    int h = LineHeight(dc) + 8;
    // The old font goes back before the context is released, so the control's font does not stay
    // selected in it.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    if (s.images)
    {
        int iw = 0, ih = 0;
        ImageList_GetIconSize(s.images, &iw, &ih);
        h = std::max(h, ih + 4);
    }
    return h;
}

// Tests the outside first, where two flags may combine at a corner, then the dividers, then the
// titles. Dividers come before titles because their grip overlaps them. Returns the item or -1,
// and the reason in flags, which may be null.
int HitTest(HWND window, const HeaderState& s, POINT p, UINT* flags)
{
    const RECT client = ClientRect(window);
    UINT f = 0;
    if (p.y < 0)
        f |= HHT_ABOVE;
    else if (p.y >= client.bottom)
        f |= HHT_BELOW;
    if (p.x < 0)
        f |= HHT_TOLEFT;
    else if (p.x >= client.right)
        f |= HHT_TORIGHT;
    int found = -1;
    if (!f)
    {
        // The divider nearest to the point wins; among equals the later one, so that a column
        // dragged to no width can be opened again.
        int best = kGrip + 1;
        int x = 0;
        for (int i : s.order)
        {
            // x is now the right edge of this column, so a divider is reported as the column on
            // its left, the one that a drag resizes.
            x += std::max(0, s.items[static_cast<size_t>(i)].width);
            const int d = std::abs(p.x - x);
            // Equal distance replaces the earlier find. With widths 50 and 0 both dividers lie at
            // 50, so a point at 52 takes the second, and its zero width makes the flag
            // HHT_ONDIVOPEN.
            if (d <= best && (StyleOf(window) & HDS_NOSIZING) == 0 &&
                (s.items[static_cast<size_t>(i)].fmt & HDF_FIXEDWIDTH) == 0)
            {
                best = d;
                found = i;
                f = s.items[static_cast<size_t>(i)].width <= 0 ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
            }
        }
        if (found < 0)
        {
            for (int i : s.order)
            {
                const RECT r = ItemRect(window, s, i);
                // The right edge is excluded, so neighbouring columns do not both claim the pixel
                // where they meet.
                if (p.x >= r.left && p.x < r.right)
                {
                    found = i;
                    f = HHT_ONHEADER;
                    break;
                }
            }
        }
        // Inside the window but past the last column.
        if (found < 0)
            f = HHT_NOWHERE;
    }
    if (flags)
        *flags = f;
    return found;
}

// Sends a header notification and returns the parent's answer; where a change can be refused,
// callers take nonzero as the refusal. The parent gets the address of pitem and may write to it,
// and its handler may delete items or the window, so callers look the state up again before going
// on.
LRESULT Notify(HWND window, UINT code, int item, HDITEMW* pitem, int button = 0)
{
    NMHEADERW nm{};
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = pitem;
    return SendNotify(window, code, &nm.hdr);
}

// Returns the stored text, or asks the parent with HDN_GETDISPINFOW when the item is marked for
// callback. The result is a copy, so it doesn't depend on the parent's buffer afterwards.
std::u16string TextOfItem(HWND window, const HeaderState& s, int index)
{
    const HeaderItem& item = s.items[static_cast<size_t>(index)];
    if (!item.textCallback)
        return item.text;
    char16_t buffer[260] = {};
    NMHDDISPINFOW di{};
    di.iItem = index;
    di.mask = HDI_TEXT;
    di.pszText = buffer;
    di.cchTextMax = 260;
    di.lParam = item.data;
    SendNotify(window, HDN_GETDISPINFOW, &di.hdr);
    // The parent may fill the buffer or point pszText at a string of its own. A null pointer falls
    // back to the buffer, which was zeroed and so reads as empty if untouched.
    const char16_t* text = di.pszText ? di.pszText : buffer;
    // This value is a marker and not an address, so it must be caught before the text is read.
    if (text == LPSTR_TEXTCALLBACKW)
        return {};
    // An answer in the owner's own buffer is read no further than the size asked.
    return std::u16string(text, std::find(text, text + 259, u'\0'));
}

void DrawSortArrow(HDC dc, const RECT& r, bool up)
{
    // The centre lies half an arrow inside the text inset: with a right edge of 100, cx is 100 - 6
    // - 4 = 90 and the triangle runs from 86 to 94.
    const int cx = r.right - kTextPad - kArrow / 2, cy = (r.top + r.bottom) / 2;
    const COLORREF color = GetSysColor(COLOR_BTNSHADOW);
    HBRUSH brush = CreateSolidBrush(color);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
    const POINT upPts[3] = {{cx - 4, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 2}};
    const POINT downPts[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    Polygon(dc, up ? upPts : downPts, 3);
    // The old objects are selected again first because GDI does not delete a pen or brush that is
    // still selected into a context.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(brush);
    DeleteObject(pen);
}

// Paints one title in layers: background, divider line, image, sort arrow, text. tr is the room
// left for the text, and the image and the arrow each cut their share from it before the text is
// laid out.
void DrawItem(HWND window, HeaderState& s, HDC dc, int index, const RECT& r)
{
    const HeaderItem& item = s.items[static_cast<size_t>(index)];
    // Leaving the item with the button held clears pressedInside, so the title looks released
    // although the press goes on.
    const bool pressed = s.mode == Mode::Pressing && s.active == index && s.pressedInside;
    FillColor(dc, r, GetSysColor(pressed ? COLOR_3DLIGHT : COLOR_BTNFACE));
    FillColor(dc, RECT{r.right - 1, r.top + 3, r.right, r.bottom - 3}, GetSysColor(COLOR_BTNSHADOW));
    RECT tr{r.left + kTextPad, r.top, r.right - kTextPad, r.bottom};
    if (pressed)
        OffsetRect(&tr, 1, 1);
    // An image from the list wins over the item's own bitmap, which is drawn only when this test
    // fails. Only the list image heeds HDF_BITMAP_ON_RIGHT.
    if ((item.fmt & HDF_IMAGE) && s.images && item.image >= 0)
    {
        int iw = 0, ih = 0;
        ImageList_GetIconSize(s.images, &iw, &ih);
        if (item.fmt & HDF_BITMAP_ON_RIGHT)
        {
            ImageList_Draw(s.images, item.image, dc, tr.right - iw, (r.top + r.bottom - ih) / 2, ILD_TRANSPARENT);
            tr.right -= iw + s.bitmapMargin;
        }
        else
        {
            ImageList_Draw(s.images, item.image, dc, tr.left, (r.top + r.bottom - ih) / 2, ILD_TRANSPARENT);
            tr.left += iw + s.bitmapMargin;
        }
    }
    else if ((item.fmt & HDF_BITMAP) && item.bitmap)
    {
        const SIZE size = ImageSize(item.bitmap, IMAGE_BITMAP);
        DrawImage(dc, item.bitmap, IMAGE_BITMAP, tr.left, (r.top + r.bottom - size.cy) / 2);
        tr.left += size.cx + s.bitmapMargin;
    }
    const bool sorted = item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    if (sorted)
    {
        DrawSortArrow(dc, RECT{r.left, r.top, r.right, r.bottom}, item.fmt & HDF_SORTUP);
        // Gives up 8 + 6 = 14 pixels on the right, so that long text gets its ellipsis before the
        // arrow and doesn't run under it.
        tr.right -= kArrow + kTextPad;
    }
    // Callback text is drawn even if the format lacks HDF_STRING.
    if (item.fmt & HDF_STRING || item.textCallback)
    {
        const std::u16string text = TextOfItem(window, s, index);
        UINT align = DT_LEFT;
        // The alignment is a small number within the mask and not a set of separate flags, so the
        // masked value is compared as a whole.
        if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT)
            align = DT_RIGHT;
        else if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER)
            align = DT_CENTER;
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr,
                  align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}

// Draws the whole header and offers the parent custom draw at every stage. Each message sent from
// here may change the items or destroy the window, hence the repeated StateOf calls and the checks
// on index after them.
void Paint(HWND window, HDC dc, UINT)
{
    HeaderState* s = StateOf<HeaderState>(window);
    const RECT client = ClientRect(window);
    NMCUSTOMDRAW cd{};
    cd.dwDrawStage = CDDS_PREPAINT;
    cd.hdc = dc;
    cd.rc = client;
    const LRESULT pre = SendNotify(window, NM_CUSTOMDRAW, &cd.hdr);
    s = StateOf<HeaderState>(window);
    if (!s)
        return;
    if (!(pre & CDRF_SKIPDEFAULT))
        FillColor(dc, client, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    const std::vector<int> order = s->order; // the owner may change the items while we draw
    for (int index : order)
    {
        s = StateOf<HeaderState>(window);
        // An index from the copied order can be out of range once the parent has deleted items. A
        // parent that answered CDRF_SKIPDEFAULT for the whole control gets no item stages either.
        if (!s || index >= Count(*s) || (pre & CDRF_SKIPDEFAULT))
            break;
        const RECT r = ItemRect(window, *s, index);
        // Closed columns and those starting beyond the right edge are passed over without telling
        // the parent.
        if (r.right <= r.left || r.left >= client.right)
            continue;
        const HeaderItem& item = s->items[static_cast<size_t>(index)];
        LRESULT itemResult = CDRF_DODEFAULT;
        // Item stages are sent only to a parent that asked for them in its first answer; otherwise
        // the default result lets the item be drawn as usual.
        if (pre & CDRF_NOTIFYITEMDRAW)
        {
            NMCUSTOMDRAW icd{};
            icd.dwDrawStage = CDDS_ITEMPREPAINT;
            icd.hdc = dc;
            icd.rc = r;
            icd.dwItemSpec = static_cast<DWORD_PTR>(index);
            icd.uItemState = (s->mode == Mode::Pressing && s->active == index) ? CDIS_SELECTED : 0;
            icd.lItemlParam = item.data;
            itemResult = SendNotify(window, NM_CUSTOMDRAW, &icd.hdr);
            s = StateOf<HeaderState>(window);
            if (!s || index >= Count(*s))
                break;
        }
        if (!(itemResult & CDRF_SKIPDEFAULT))
        {
            // Owner drawing replaces DrawItem entirely: the parent gets WM_DRAWITEM with the
            // rectangle and the item's data, and has to paint the background too.
            if (s->items[static_cast<size_t>(index)].fmt & HDF_OWNERDRAW)
            {
                DRAWITEMSTRUCT di{};
                di.CtlType = ODT_HEADER;
                di.CtlID = static_cast<UINT>(ControlId(window));
                di.itemID = static_cast<UINT>(index);
                di.itemAction = ODA_DRAWENTIRE;
                di.itemState = (s->mode == Mode::Pressing && s->active == index) ? ODS_SELECTED : 0;
                di.hwndItem = window;
                di.hDC = dc;
                di.rcItem = r;
                di.itemData = static_cast<ULONG_PTR>(s->items[static_cast<size_t>(index)].data);
                SendMessageW(NotifyTarget(window), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
                s = StateOf<HeaderState>(window);
                if (!s || index >= Count(*s))
                    break;
            }
            else
                DrawItem(window, *s, dc, index, r);
        }
        // Asked for item by item, in the answer to that item's own prepaint stage.
        if (itemResult & CDRF_NOTIFYPOSTPAINT)
        {
            NMCUSTOMDRAW icd{};
            icd.dwDrawStage = CDDS_ITEMPOSTPAINT;
            icd.hdc = dc;
            icd.rc = r;
            icd.dwItemSpec = static_cast<DWORD_PTR>(index);
            SendNotify(window, NM_CUSTOMDRAW, &icd.hdr);
        }
    }
    s = StateOf<HeaderState>(window);
    if (!s)
        return;
    // Drawn after the items, whose backgrounds reach down to the bottom edge and would cover it.
    FillColor(dc, RECT{0, client.bottom - 1, client.right, client.bottom}, GetSysColor(COLOR_BTNSHADOW));
    // The count itself is allowed, as the divider after the last column. With widths 50 and 30,
    // divider 1 gives x = 50 and a line from 49 to 51.
    if (s->hotDivider >= 0 && s->hotDivider <= Count(*s))
    {
        int x = 0;
        for (int p = 0; p < s->hotDivider && p < Count(*s); ++p)
            x += std::max(0, s->items[static_cast<size_t>(s->order[static_cast<size_t>(p)])].width);
        FillColor(dc, RECT{x - 1, 0, x + 1, client.bottom}, GetSysColor(COLOR_HIGHLIGHT));
    }
    SelectObject(dc, oldFont);
    if (pre & CDRF_NOTIFYPOSTPAINT)
    {
        NMCUSTOMDRAW pcd{};
        pcd.dwDrawStage = CDDS_POSTPAINT;
        pcd.hdc = dc;
        pcd.rc = client;
        SendNotify(window, NM_CUSTOMDRAW, &pcd.hdr);
    }
}

// Copies what the record names into the item; false for a record that names nothing readable.
void Apply(HeaderItem& item, const HDITEMW& hd)
{
    // HDI_ORDER is not handled here, since the display order belongs to HeaderState; inserting and
    // ChangeItem see to it themselves.
    if (hd.mask & HDI_WIDTH)
        item.width = std::max(0, hd.cxy);
    if (hd.mask & HDI_TEXT)
    {
        // The marker has to be recognised before pszText is read as a string. A null pointer
        // clears the text.
        item.textCallback = hd.pszText == LPSTR_TEXTCALLBACKW;
        item.text = hd.pszText && !item.textCallback ? std::u16string(hd.pszText) : std::u16string();
    }
    if (hd.mask & HDI_FORMAT)
        item.fmt = hd.fmt;
    if (hd.mask & HDI_LPARAM)
        item.data = hd.lParam;
    if (hd.mask & HDI_IMAGE)
        item.image = hd.iImage;
    if (hd.mask & HDI_BITMAP)
        item.bitmap = hd.hbm;
    if (hd.mask & HDI_STATE)
        item.state = hd.state;
}

// The position is counted with the item already taken out: moving item 0 of {0, 1, 2} to 2 leaves
// {1, 2}, then gives {1, 2, 0}. Returning early for an unknown index also keeps an empty header
// from reaching the clamp, whose upper bound would be -1.
void MoveToPosition(HeaderState& s, int index, int position)
{
    const int from = PositionOf(s, index);
    if (from < 0)
        return;
    // The largest position, Count - 1, equals the size of the list after the erase, so the insert
    // can go at its end.
    position = std::clamp(position, 0, Count(s) - 1);
    s.order.erase(s.order.begin() + from);
    s.order.insert(s.order.begin() + position, index);
}

// A change of an item's record as the parent is told of it; false when it refused.
bool ChangeItem(HWND window, int index, const HDITEMW& change)
{
    // The parent gets a copy, so whatever it writes there is not applied; the change goes in as it
    // was requested.
    HDITEMW asked = change;
    if (Notify(window, HDN_ITEMCHANGINGW, index, &asked))
        return false;
    HeaderState* s = StateOf<HeaderState>(window);
    // The parent may have deleted the item or the window while it was being asked, which also
    // counts as not changed.
    if (!s || !Valid(*s, static_cast<WPARAM>(index)))
        return false;
    Apply(s->items[static_cast<size_t>(index)], change);
    if (change.mask & HDI_ORDER)
        MoveToPosition(*s, index, change.iOrder);
    InvalidateRect(window, nullptr, TRUE);
    HDITEMW told = change;
    Notify(window, HDN_ITEMCHANGEDW, index, &told);
    return true;
}

// Counts the columns whose middle lies at or left of x. With two columns of 100, x = 40 gives 0
// and x = 120 gives 1; x = 180 has passed both middles and comes down from 2 to 1, the last
// position. An empty header gives 0.
int DropPosition(HWND window, const HeaderState& s, int x)
{
    int position = 0;
    for (int i : s.order)
    {
        const RECT r = ItemRect(window, s, i);
        if (x < (r.left + r.right) / 2)
            return position;
        ++position;
    }
    return std::max(0, position - 1);
}

void EndMode(HWND window, HeaderState& s)
{
    // The mode is cleared before the capture is released, because ReleaseCapture sends
    // WM_CAPTURECHANGED back into HeaderProc, which then finds nothing left to cancel.
    s.mode = Mode::None;
    s.active = -1;
    s.hotDivider = -1;
    if (GetCapture() == window)
        ReleaseCapture();
    InvalidateRect(window, nullptr, TRUE);
}

// Starts tracking on a divider or a press on a title; elsewhere it does nothing. The capture taken
// in both cases keeps moves and the release coming when the pointer leaves the window.
void MouseDown(HWND window, HeaderState& s, POINT p)
{
    UINT flags = 0;
    const int i = HitTest(window, s, p, &flags);
    if (i < 0)
        return;
    if (flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN))
    {
        HDITEMW hd{};
        hd.mask = HDI_WIDTH;
        hd.cxy = s.items[static_cast<size_t>(i)].width;
        // The parent may refuse the resize here, before any state has changed.
        if (Notify(window, HDN_BEGINTRACKW, i, &hd))
            return;
        HeaderState* now = StateOf<HeaderState>(window);
        if (!now || !Valid(*now, static_cast<WPARAM>(i)))
            return;
        now->mode = Mode::Tracking;
        now->active = i;
        now->down = p;
        // The width is read after the notification, in case the parent changed it while handling
        // that.
        now->startWidth = now->trackWidth = now->items[static_cast<size_t>(i)].width;
        SetCapture(window);
        return;
    }
    // Without one of these styles a title can be neither clicked nor dragged, so the press is
    // ignored.
    if (!(StyleOf(window) & (HDS_BUTTONS | HDS_DRAGDROP)))
        return;
    s.mode = Mode::Pressing;
    s.active = i;
    s.pressedInside = true;
    s.down = p;
    SetCapture(window);
    InvalidateRect(window, nullptr, TRUE);
}

void MouseMove(HWND window, HeaderState& s, POINT p)
{
    switch (s.mode)
    {
    case Mode::Tracking:
    {
        // Worked out from the starting width and the whole distance, not step by step, so a stop
        // at zero loses nothing. From width 80 pressed at 80, x = 95 gives 95 and x = -20 gives 0.
        const int width = std::max(0, s.startWidth + p.x - s.down.x);
        if (width == s.trackWidth)
            return;
        HDITEMW hd{};
        hd.mask = HDI_WIDTH;
        hd.cxy = width;
        // With HDS_FULLDRAG the column itself changes during the drag, through ChangeItem, and
        // trackWidth follows only if the parent agreed. Otherwise the parent just hears HDN_TRACKW
        // and the width is applied in MouseUp.
        if (StyleOf(window) & HDS_FULLDRAG)
        {
            const int active = s.active;
            if (ChangeItem(window, active, hd))
                if (HeaderState* now = StateOf<HeaderState>(window))
                    now->trackWidth = width;
            return;
        }
        const int active = s.active;
        if (Notify(window, HDN_TRACKW, active, &hd))
        {
            // The parent stopped the tracking: nothing changes.
            if (HeaderState* now = StateOf<HeaderState>(window))
                EndMode(window, *now);
            return;
        }
        if (HeaderState* now = StateOf<HeaderState>(window))
        {
            now->trackWidth = width;
            // The divider on the right of a column has the number of its position plus one.
            now->hotDivider = PositionOf(*now, active) + 1;
            InvalidateRect(window, nullptr, TRUE);
        }
        return;
    }
    case Mode::Pressing:
    {
        const RECT r = ItemRect(window, s, s.active);
        const bool inside = PtInRect(&r, p);
        if (inside != s.pressedInside)
        {
            s.pressedInside = inside;
            InvalidateRect(window, nullptr, TRUE);
        }
        // Moving beyond the system's drag distance on either axis turns the press into a drag, so
        // a small slip during a click doesn't reorder the columns.
        if ((StyleOf(window) & HDS_DRAGDROP) &&
            (std::abs(p.x - s.down.x) > GetSystemMetrics(SM_CXDRAG) ||
             std::abs(p.y - s.down.y) > GetSystemMetrics(SM_CYDRAG)))
        {
            const int active = s.active;
            // After a refusal the press goes on, and a further move beyond the distance asks
            // again.
            if (Notify(window, HDN_BEGINDRAG, active, nullptr))
                return;
            if (HeaderState* now = StateOf<HeaderState>(window))
            {
                now->mode = Mode::Dragging;
                now->dropOrder = DropPosition(window, *now, p.x);
                InvalidateRect(window, nullptr, TRUE);
            }
        }
        return;
    }
    case Mode::Dragging:
        s.dropOrder = DropPosition(window, s, p.x);
        s.hotDivider = s.dropOrder;
        InvalidateRect(window, nullptr, TRUE);
        return;
    case Mode::None: return;
    }
}

void MouseUp(HWND window, HeaderState& s, POINT p)
{
    // The values are copied first because EndMode resets the active item, and the messages sent
    // later may change the rest.
    const int active = s.active;
    const Mode mode = s.mode;
    const int width = s.trackWidth;
    const int drop = s.dropOrder;
    const bool inside = s.pressedInside;
    EndMode(window, s);
    // A release without a press begun here, or after a cancelled one, ends at this point.
    if (active < 0)
        return;
    switch (mode)
    {
    case Mode::Tracking:
    {
        HDITEMW hd{};
        hd.mask = HDI_WIDTH;
        hd.cxy = width;
        Notify(window, HDN_ENDTRACKW, active, &hd);
        HeaderState* now = StateOf<HeaderState>(window);
        // The answer to HDN_ENDTRACKW is not looked at; the parent can still refuse through
        // HDN_ITEMCHANGINGW, which ChangeItem sends. With HDS_FULLDRAG the width was already
        // applied during the moves.
        if (now && Valid(*now, static_cast<WPARAM>(active)) && !(StyleOf(window) & HDS_FULLDRAG) &&
            now->items[static_cast<size_t>(active)].width != width)
            ChangeItem(window, active, hd);
        return;
    }
    case Mode::Pressing:
    {
        const RECT r = ItemRect(window, s, active);
        // A click needs the pointer over the item both at the last move and at the release, and
        // the HDS_BUTTONS style.
        if (inside && PtInRect(&r, p) && (StyleOf(window) & HDS_BUTTONS))
            Notify(window, HDN_ITEMCLICKW, active, nullptr, 0);
        return;
    }
    case Mode::Dragging:
    {
        HDITEMW hd{};
        hd.mask = HDI_ORDER;
        hd.iOrder = drop;
        // A nonzero answer keeps the old order. Otherwise the item is moved directly, without the
        // item-changing notifications.
        if (Notify(window, HDN_ENDDRAG, active, &hd))
            return;
        HeaderState* now = StateOf<HeaderState>(window);
        if (now && Valid(*now, static_cast<WPARAM>(active)) && drop >= 0)
        {
            MoveToPosition(*now, active, drop);
            InvalidateRect(window, nullptr, TRUE);
        }
        return;
    }
    case Mode::None: return;
    }
}

LRESULT GetItem(HeaderState& s, WPARAM index, HDITEMW* hd, HWND window)
{
    if (!hd || !Valid(s, index))
        return FALSE;
    const HeaderItem& item = s.items[index];
    if (hd->mask & HDI_WIDTH)
        hd->cxy = item.width;
    if (hd->mask & HDI_TEXT)
    {
        // The caller gets the marker back and the parent is not asked for the text. Stored text is
        // copied only if the caller gave a real buffer with room in it.
        if (item.textCallback)
            hd->pszText = LPSTR_TEXTCALLBACKW;
        else if (hd->pszText && hd->pszText != LPSTR_TEXTCALLBACKW && hd->cchTextMax > 0)
            CopyText(item.text, static_cast<WPARAM>(hd->cchTextMax), reinterpret_cast<LPARAM>(hd->pszText));
    }
    if (hd->mask & HDI_FORMAT)
        hd->fmt = item.fmt;
    if (hd->mask & HDI_LPARAM)
        hd->lParam = item.data;
    if (hd->mask & HDI_IMAGE)
        hd->iImage = item.image;
    if (hd->mask & HDI_BITMAP)
        hd->hbm = item.bitmap;
    if (hd->mask & HDI_ORDER)
        hd->iOrder = PositionOf(s, static_cast<int>(index));
    if (hd->mask & HDI_STATE)
        hd->state = item.state;
    (void)window;
    return TRUE;
}
} // namespace

// The window procedure. The state exists from WM_NCCREATE to WM_NCDESTROY; a message outside that
// span, such as WM_GETMINMAXINFO, which arrives before creation, goes to the default handler, so
// the cases below can use s without a test.
LRESULT CALLBACK HeaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HeaderState* s = StateOf<HeaderState>(window);
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(window, new HeaderState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_NCDESTROY:
        DeleteState<HeaderState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    // Claims the background as erased, since Paint fills it itself and a separate erase would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_SIZE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_SETFONT:
    case WM_GETFONT: return FontMessage(window, message, wParam, lParam, s->font);
    case WM_SETCURSOR:
    {
        POINT p{};
        // WM_SETCURSOR carries no position, so the pointer is looked up and converted to client
        // coordinates.
        GetCursorPos(&p);
        ScreenToClient(window, &p);
        UINT flags = 0;
        HitTest(window, *s, p, &flags);
        if (s->mode == Mode::Tracking || (flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)))
        {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_LBUTTONDOWN: MouseDown(window, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_LBUTTONDBLCLK:
    {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        const int i = HitTest(window, *s, p, &flags);
        if (i < 0)
            return 0;
        if (flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN))
        {
            Notify(window, HDN_DIVIDERDBLCLICKW, i, nullptr);
            return 0;
        }
        Notify(window, HDN_ITEMDBLCLICKW, i, nullptr);
        // The second press of a double click is a press as well.
        if (HeaderState* now = StateOf<HeaderState>(window))
            MouseDown(window, *now, p);
        return 0;
    }
    case WM_MOUSEMOVE: MouseMove(window, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_LBUTTONUP: MouseUp(window, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the drag is dropped without applying anything. When
        // EndMode releases it, the mode is already None and this is skipped.
        if (s->mode != Mode::None && reinterpret_cast<HWND>(lParam) != window)
        {
            s->mode = Mode::None;
            s->active = -1;
            s->hotDivider = -1;
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case WM_RBUTTONUP:
    {
        NMHDR nm{};
        SendNotify(window, NM_RCLICK, &nm);
        return 0;
    }
    case WM_KEYDOWN:
        // Escape leaves the mode, and the later release of the button finds no active item and
        // does nothing.
        if (wParam == VK_ESCAPE && s->mode != Mode::None)
            EndMode(window, *s);
        return 0;

    case HDM_GETITEMCOUNT: return Count(*s);
    case HDM_INSERTITEMW:
    {
        const auto* hd = reinterpret_cast<const HDITEMW*>(lParam);
        if (!hd || static_cast<int>(wParam) < 0)
            return -1;
        HeaderItem item;
        Apply(item, *hd);
        // An index past the end appends; a negative one was refused above.
        const int at = std::min(static_cast<int>(wParam), Count(*s));
        s->items.insert(s->items.begin() + at, std::move(item));
        // Entries at or after the new index move up to keep naming the same items. Inserting at 0
        // into order {1, 0} makes it {2, 1}, and adding the new item at position 0 gives {0, 2,
        // 1}.
        for (int& i : s->order)
            if (i >= at)
                ++i;
        // Count already includes the new item while the order does not, so Count - 1 is the end of
        // the order and a valid place to insert.
        const int position = (hd->mask & HDI_ORDER) ? std::clamp(hd->iOrder, 0, Count(*s) - 1)
                                                     : std::min(at, static_cast<int>(s->order.size()));
        s->order.insert(s->order.begin() + position, at);
        InvalidateRect(window, nullptr, TRUE);
        return at;
    }
    case HDM_DELETEITEM:
    {
        if (!Valid(*s, wParam))
            return FALSE;
        const int at = static_cast<int>(wParam);
        // The active index could name another item after the removal, so a running press or drag
        // ends first.
        if (s->mode != Mode::None)
            EndMode(window, *s);
        s->items.erase(s->items.begin() + at);
        // Removes the item's entry and closes the gap in the numbering: deleting item 0 from {2,
        // 0, 1} leaves {2, 1}, which becomes {1, 0}.
        s->order.erase(std::remove(s->order.begin(), s->order.end(), at), s->order.end());
        for (int& i : s->order)
            if (i > at)
                --i;
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case HDM_GETITEMW: return GetItem(*s, wParam, reinterpret_cast<HDITEMW*>(lParam), window);
    case HDM_SETITEMW:
    {
        const auto* hd = reinterpret_cast<const HDITEMW*>(lParam);
        if (!hd || !Valid(*s, wParam))
            return FALSE;
        return ChangeItem(window, static_cast<int>(wParam), *hd) ? TRUE : FALSE;
    }
    case HDM_LAYOUT:
    {
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        if (!layout || !layout->prc || !layout->pwpos)
            return FALSE;
        RECT& r = *layout->prc;
        // The window is not moved here: the caller gets a position to apply and a rectangle
        // reduced by the header. With a height of 24, an area from 0 to 200 puts the header at 0
        // and leaves 24 to 200. A hidden header takes no room.
        const int h = (StyleOf(window) & HDS_HIDDEN) ? 0 : Height(window, *s);
        layout->pwpos->hwnd = window;
        layout->pwpos->hwndInsertAfter = nullptr;
        layout->pwpos->x = r.left;
        layout->pwpos->y = r.top;
        layout->pwpos->cx = r.right - r.left;
        layout->pwpos->cy = h;
        layout->pwpos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
        // Must follow the lines above, which still need the old top as the header's own position.
        r.top += h;
        return TRUE;
    }
    case HDM_HITTEST:
    {
        auto* hit = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!hit)
            return -1;
        hit->iItem = HitTest(window, *s, hit->pt, &hit->flags);
        return hit->iItem;
    }
    case HDM_GETITEMRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !Valid(*s, wParam))
            return FALSE;
        *r = ItemRect(window, *s, static_cast<int>(wParam));
        return TRUE;
    }
    case HDM_SETIMAGELIST:
    {
        // The previous list is handed back to the caller; the header does not destroy it.
        HIMAGELIST old = std::exchange(s->images, reinterpret_cast<HIMAGELIST>(lParam));
        InvalidateRect(window, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s->images);
    // A position out of range is returned unchanged.
    case HDM_ORDERTOINDEX: return wParam < s->order.size() ? s->order[wParam] : static_cast<LRESULT>(wParam);
    case HDM_GETORDERARRAY:
    {
        auto* out = reinterpret_cast<int*>(lParam);
        // The caller's array must match the item count exactly, as wParam is the only word on its
        // size.
        if (!out || wParam != s->order.size())
            return FALSE;
        std::copy(s->order.begin(), s->order.end(), out);
        return TRUE;
    }
    case HDM_SETORDERARRAY:
    {
        const auto* in = reinterpret_cast<const int*>(lParam);
        if (!in || wParam != s->order.size())
            return FALSE;
        // Only a permutation of the items is taken.
        std::vector<int> order(in, in + wParam);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        // Once sorted, a permutation reads 0, 1, 2 and so on. {0, 0, 2} fails at the second entry,
        // and the old order is left as it was.
        for (size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i] != static_cast<int>(i))
                return FALSE;
        s->order = std::move(order);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case HDM_SETHOTDIVIDER:
    {
        // A nonzero wParam means lParam holds a point, from which the divider is worked out.
        // Otherwise lParam is the divider number itself, and -1 hides the mark.
        if (wParam)
        {
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            s->hotDivider = DropPosition(window, *s, p.x);
        }
        else
            s->hotDivider = static_cast<int>(lParam);
        InvalidateRect(window, nullptr, TRUE);
        return s->hotDivider;
    }
    case HDM_SETBITMAPMARGIN: return std::exchange(s->bitmapMargin, static_cast<int>(wParam));
    case HDM_GETBITMAPMARGIN: return s->bitmapMargin;
    case HDM_GETFOCUSEDITEM: return s->focused;
    case HDM_SETFOCUSEDITEM:
        if (!Valid(*s, static_cast<WPARAM>(lParam)))
            return FALSE;
        s->focused = static_cast<int>(lParam);
        return TRUE;
    // Drag images, filters, drop-down parts and the overflow button are not offered, so these
    // requests get an answer of zero.
    case HDM_CREATEDRAGIMAGE: return 0;
    case HDM_SETFILTERCHANGETIMEOUT: return 0;
    case HDM_EDITFILTER:
    case HDM_CLEARFILTER: return FALSE;
    case HDM_GETITEMDROPDOWNRECT:
    case HDM_GETOVERFLOWRECT: return FALSE;
    // The control works in Unicode only: it reports so whatever was asked, and the ANSI forms of
    // insert, get and set below report failure.
    case HDM_SETUNICODEFORMAT:
    case HDM_GETUNICODEFORMAT: return TRUE;
    case HDM_INSERTITEMA: return -1;
    case HDM_GETITEMA:
    case HDM_SETITEMA: return FALSE;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
