/*
 * Implements the list box window class, and the drop-down list of a combo box as a thin layer over
 * it. Each window owns a ListState, attached at WM_NCCREATE and deleted at WM_NCDESTROY, and the
 * window procedure passes it to the helpers. Mouse and keyboard input goes mostly through
 * UserSelect, which changes the selection, moves the caret, scrolls and then notifies the parent;
 * LB_ messages call the lower helpers directly and send no selection notification. When the list
 * belongs to a combo box, notifications go to the combo box as private messages, and owner-draw
 * requests go to the combo box's parent. Indexes held in the state must be shifted whenever items
 * are inserted or removed.
 */
#include "platform/comctl/ListBox.h"

#include "platform/comctl/ControlClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/WinNls.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"

#include <algorithm>
#include <climits>

namespace tvq::comctl
{
namespace
{
// One below the largest int, so that a count, and an index one past the end, still fit in an int.
constexpr int kMaxItems = 0x7FFFFFFE;

// text is filled for lists that keep strings; otherwise the value passed by the application goes
// into data. selected is what painting and the selection queries read, in every selection mode.
struct Item
{
    std::u16string text;
    ULONG_PTR data = 0;
    int height = 0; // variable owner-drawn lists only
    bool selected = false;
};

// caret, anchor and current are item indexes or -1. They can outlive a change of the items, so the
// code checks them with Valid before using them.
struct ListState
{
    std::vector<Item> items;
    int caret = -1;  // the item with the focus rectangle
    int anchor = -1; // where shift selections start
    // Selecting through SelectSingle keeps this in step with the selected flag of that one item.
    // Multiple-selection lists leave it alone and use the flags.
    int current = -1; // single selection
    // The first item drawn. Scrolling goes by whole items, so positions in the client area are
    // counted from here.
    int top = 0;
    // The height of every item unless the list is variable owner-drawn. The value here lasts until
    // WM_CREATE measures the font or asks the owner.
    int itemHeight = 16;
    int horizontalExtent = 0;
    int xOffset = 0;
    HFONT font = nullptr;
    bool focused = false;
    bool tracking = false;
    // Set by the last plain or control click. After a control click that deselected item 4, a
    // control-shift click on item 7 therefore deselects items 4 to 7.
    bool anchorSelects = true; // extended selection: the anchor's new state in ranges
    // Null for an ordinary list box. When set, it redirects owner messages and changes how
    // notifications, mouse and keys are handled.
    HWND combo = nullptr;
    bool comboTracking = false;
    // Tells whether the button was pressed inside the dropped list, so that the release of the
    // click that opened it does not close it again.
    bool downInside = false;
    LCID locale = 0x0409;
    std::u16string search;
};

DWORD Style(HWND w)
{
    return StyleOf(w);
}
bool OwnerDraw(DWORD style)
{
    return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
// An owner-drawn list holds strings only when it asks for them with LBS_HASSTRINGS. Without them,
// the lParam of an added item is its data and not a pointer to text.
bool HasStrings(DWORD style)
{
    return !OwnerDraw(style) || (style & LBS_HASSTRINGS);
}
bool Variable(DWORD style)
{
    return (style & LBS_OWNERDRAWVARIABLE) != 0;
}
bool MultiSelect(DWORD style)
{
    return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}
int Count(const ListState& s)
{
    return static_cast<int>(s.items.size());
}
// Takes a long, so indexes from message parameters can be tested before they are narrowed to int.
// -1 and everything in an empty list fail.
bool Valid(const ListState& s, long index)
{
    return index >= 0 && index < Count(s);
}

// Lower-cases A to Z and the Latin-1 capitals 0xC0 to 0xDE, each 32 below its small letter. 0xD7
// is skipped because it is the multiplication sign; letters beyond Latin-1 stay as they are.
char16_t Fold(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 32);
    return c;
}

// Compares without regard to case, by code unit and not by language rules. When one text is the
// start of the other the shorter sorts first, so "ab" comes before "ABC".
int CompareText(std::u16string_view a, std::u16string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        const char16_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && CompareText(text.substr(0, prefix.size()), prefix) == 0;
}

// Where owner drawing and notifications go: the combo box's parent for a combo's list.
HWND Owner(HWND window, const ListState& s)
{
    return s.combo ? NotifyTarget(s.combo) : NotifyTarget(window);
}
UINT OwnerType(const ListState& s)
{
    return s.combo ? ODT_COMBOBOX : ODT_LISTBOX;
}
UINT OwnerId(HWND window, const ListState& s)
{
    return static_cast<UINT>(ControlId(s.combo ? s.combo : window));
}

// A combo box hears just of selection changes, through its own message, and the other codes are
// dropped. An ordinary list notifies its parent only if it has LBS_NOTIFY.
void Notify(HWND window, const ListState& s, UINT code)
{
    if (s.combo)
    {
        if (code == LBN_SELCHANGE)
            SendMessageW(s.combo, kComboListSelected, 0, 0);
        return;
    }
    if (Style(window) & LBS_NOTIFY)
        NotifyParent(window, code);
}

// At least 1, even for an item not yet measured, so that loops adding up heights advance and
// divisions by a height are possible.
int HeightOf(const ListState& s, DWORD style, int index)
{
    if (Variable(style) && Valid(s, index))
        return std::max(1, s.items[static_cast<size_t>(index)].height);
    return std::max(1, s.itemHeight);
}

int ClientHeight(HWND window)
{
    const RECT r = ClientRect(window);
    return r.bottom - r.top;
}

// Items that fit in the client area from the top item (at least one).
int VisibleCount(HWND window, const ListState& s)
{
    const DWORD style = Style(window);
    const int height = ClientHeight(window);
    if (!Variable(style))
        return std::max(1, height / std::max(1, s.itemHeight));
    // Counts whole items, so one cut off at the bottom is left out. In the fixed case above, a
    // client height of 100 with items of 16 gives 6.
    int used = 0, n = 0;
    for (int i = s.top; i < Count(s); ++i)
    {
        used += HeightOf(s, style, i);
        if (used > height)
            break;
        ++n;
    }
    return std::max(1, n);
}

RECT ItemRect(HWND window, const ListState& s, int index)
{
    const DWORD style = Style(window);
    const RECT client = ClientRect(window);
    // Offsets are summed in 64 bits because a long list can exceed the range of an int. With top 3
    // and height 16, item 5 starts at 32 and item 1 at -32.
    long long y = 0;
    if (!Variable(style))
        y = static_cast<long long>(index - s.top) * s.itemHeight;
    else if (index >= s.top)
        for (int i = s.top; i < index; ++i)
            y += HeightOf(s, style, i);
    else
        for (int i = index; i < s.top; ++i)
            y -= HeightOf(s, style, i);
    // Half the int range leaves room for adding the item's height to get the bottom edge.
    y = std::clamp<long long>(y, INT_MIN / 2, INT_MAX / 2);
    return RECT{0, static_cast<int>(y), client.right, static_cast<int>(y) + HeightOf(s, style, index)};
}

// The item under a client point; outside tells whether the point lay beyond the items.
int ItemAt(HWND window, const ListState& s, int y, bool& outside)
{
    const DWORD style = Style(window);
    outside = false;
    // An empty list answers 0, which is not a valid index, so callers must check either outside or
    // Valid.
    if (Count(s) == 0)
    {
        outside = true;
        return 0;
    }
    if (y < 0)
    {
        outside = true;
        // A point above the client area gives the item just above the top one, so dragging upward
        // reaches items that are scrolled out.
        return std::max(0, s.top - 1);
    }
    // The walk is not stopped at the bottom of the client area: a point below it still finds the
    // hidden item at that distance. Only a point past the last item counts as outside.
    int at = s.top, top = 0;
    while (at < Count(s))
    {
        const int h = HeightOf(s, style, at);
        if (y < top + h)
            return at;
        top += h;
        ++at;
    }
    outside = true;
    return Count(s) - 1;
}

void UpdateScrollBar(HWND window, const ListState& s)
{
    const DWORD style = Style(window);
    if (!(style & WS_VSCROLL) && !s.combo)
    {
        // A list made without the bar never grows one.
        SCROLLINFO probe{};
        probe.cbSize = sizeof(probe);
        probe.fMask = SIF_RANGE;
        // When the style bit is missing, a failing query shows that the window has no vertical
        // bar, and setting a range would create one.
        if (!GetScrollInfo(window, SB_VERT, &probe))
            return;
    }
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    // The highest reachable position is nMax - nPage + 1. For 20 fixed-height items with 6 visible
    // that is 19 - 6 + 1 = 14, the same as MaxTop.
    si.nMax = std::max(0, Count(s) - 1);
    si.nPage = static_cast<UINT>(VisibleCount(window, s));
    si.nPos = s.top;
    SetScrollInfo(window, SB_VERT, &si, TRUE);
}

void Invalidate(HWND window)
{
    InvalidateRect(window, nullptr, TRUE);
}

void InvalidateItem(HWND window, const ListState& s, int index)
{
    if (!Valid(s, index))
        return;
    RECT r = ItemRect(window, s, index);
    InvalidateRect(window, &r, TRUE);
}

// The largest top index that still fills the client area, so the list cannot be scrolled past its
// end.
int MaxTop(HWND window, const ListState& s)
{
    const DWORD style = Style(window);
    if (!Variable(style))
        return std::max(0, Count(s) - std::max(1, ClientHeight(window) / std::max(1, s.itemHeight)));
    // With varying heights the walk goes back from the last item for as long as whole items fit.
    // If the last one alone is too tall, the result is held at that item rather than one past it.
    int used = 0, top = Count(s);
    while (top > 0 && used + HeightOf(s, style, top - 1) <= ClientHeight(window))
        used += HeightOf(s, style, --top);
    return std::min(top, std::max(0, Count(s) - 1));
}

// The way to scroll: the wish is clamped here, so callers may pass positions that are negative or
// too large. An unchanged position causes no redraw.
void SetTop(HWND window, ListState& s, int top)
{
    top = std::clamp(top, 0, MaxTop(window, s));
    if (top == s.top)
        return;
    s.top = top;
    UpdateScrollBar(window, s);
    Invalidate(window);
}

// Scrolls as little as needed: an item above the view becomes the top one, an item below it the
// last whole one. With 6 visible and top 0, item 9 leads to top 9 - 6 + 1 = 4.
void EnsureVisible(HWND window, ListState& s, int index)
{
    if (!Valid(s, index))
        return;
    if (index < s.top)
        SetTop(window, s, index);
    else if (index >= s.top + VisibleCount(window, s))
    {
        if (!Variable(Style(window)))
            SetTop(window, s, index - VisibleCount(window, s) + 1);
        else
        {
            // The visible count depends on which items are on top, so the new top is found by
            // walking back from the wanted item until the client height is used up.
            int top = index, used = HeightOf(s, Style(window), index);
            while (top > 0 && used + HeightOf(s, Style(window), top - 1) <= ClientHeight(window))
                used += HeightOf(s, Style(window), --top);
            SetTop(window, s, top);
        }
    }
}

void SetCaret(HWND window, ListState& s, int index)
{
    if (index == s.caret)
        return;
    // The old and the new item are both redrawn, as the focus rectangle has to go from one and
    // appear on the other. An index of -1 is ignored by InvalidateItem.
    InvalidateItem(window, s, s.caret);
    s.caret = index;
    InvalidateItem(window, s, s.caret);
}

// Selects one item in a single-selection list (-1 none); true when it changed.
bool SelectSingle(HWND window, ListState& s, int index)
{
    if (!Valid(s, index))
        index = -1;
    if (index == s.current)
        return false;
    InvalidateItem(window, s, s.current);
    // current is checked again here because it may be -1, or may no longer name an existing item.
    if (Valid(s, s.current))
        s.items[static_cast<size_t>(s.current)].selected = false;
    s.current = index;
    if (index >= 0)
        s.items[static_cast<size_t>(index)].selected = true;
    InvalidateItem(window, s, index);
    return true;
}

// The index must be valid; it is not checked here. The result tells whether the flag really
// changed, which decides on redrawing and on notifying.
bool SetSelected(HWND window, ListState& s, int index, bool selected)
{
    Item& item = s.items[static_cast<size_t>(index)];
    if (item.selected == selected)
        return false;
    item.selected = selected;
    InvalidateItem(window, s, index);
    return true;
}

// Selects [from, to] (either order) and, when only, clears the rest; true when anything changed.
bool SelectRange(HWND window, ListState& s, int from, int to, bool selected, bool only)
{
    // The clamping below needs at least one item, or its upper limit would be -1 and below its
    // lower one.
    if (Count(s) == 0)
        return false;
    if (from > to)
        std::swap(from, to);
    from = std::clamp(from, 0, Count(s) - 1);
    to = std::clamp(to, 0, Count(s) - 1);
    bool changed = false;
    for (int i = 0; i < Count(s); ++i)
    {
        const bool inside = i >= from && i <= to;
        // Goes through SetSelected, so only items whose state differs are redrawn; with only
        // unset, the items outside keep their state.
        if (inside)
            changed |= SetSelected(window, s, i, selected);
        else if (only)
            changed |= SetSelected(window, s, i, false);
    }
    return changed;
}

// Asks the owner for an item's height. The structure starts with the current height, which
// therefore stands if there is no owner or it leaves the field alone; the answer is held to 1 to
// 255.
int MeasureItem(HWND window, ListState& s, int index, ULONG_PTR data)
{
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = OwnerType(s);
    mis.CtlID = OwnerId(window, s);
    mis.itemID = static_cast<UINT>(index);
    mis.itemWidth = static_cast<UINT>(ClientRect(window).right);
    mis.itemHeight = static_cast<UINT>(s.itemHeight);
    mis.itemData = data;
    if (HWND owner = Owner(window, s))
        SendMessageW(owner, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    return static_cast<int>(std::clamp<UINT>(mis.itemHeight, 1, 255));
}

// Orders two items by text, or through WM_COMPAREITEM when the list holds no strings. An index of
// -1 marks an item not yet in the list. With no owner to ask, the items count as equal.
int CompareItems(HWND window, ListState& s, const Item& a, int indexA, const Item& b, int indexB)
{
    const DWORD style = Style(window);
    if (HasStrings(style))
        return CompareText(a.text, b.text);
    COMPAREITEMSTRUCT cis{};
    cis.CtlType = OwnerType(s);
    cis.CtlID = OwnerId(window, s);
    cis.hwndItem = s.combo ? s.combo : window;
    cis.itemID1 = static_cast<UINT>(indexA);
    cis.itemData1 = a.data;
    cis.itemID2 = static_cast<UINT>(indexB);
    cis.itemData2 = b.data;
    cis.dwLocaleId = s.locale;
    HWND owner = Owner(window, s);
    return owner ? static_cast<int>(SendMessageW(owner, WM_COMPAREITEM, cis.CtlID, reinterpret_cast<LPARAM>(&cis))) : 0;
}

// Adds an item and returns the index it got, or an error code. With sorted set the given index is
// ignored; otherwise a negative index, or one equal to the count, appends.
LRESULT Insert(HWND window, ListState& s, long index, LPARAM lParam, bool sorted)
{
    const DWORD style = Style(window);
    if (Count(s) >= kMaxItems)
        return LB_ERRSPACE;
    Item item;
    if (HasStrings(style))
        item.text = TextArgument(lParam);
    else
        item.data = static_cast<ULONG_PTR>(lParam);
    if (sorted)
    {
        // The first item greater than the new one: equal items keep their order.
        int lo = 0, hi = Count(s);
        while (lo < hi)
        {
            const int mid = lo + (hi - lo) / 2;
            if (CompareItems(window, s, s.items[static_cast<size_t>(mid)], mid, item, -1) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        index = lo;
    }
    else if (index < 0 || index == Count(s))
        index = Count(s);
    else if (index > Count(s))
        return LB_ERR;
    // Measured before insertion, so the height is already set when the item first takes part in
    // layout.
    if (Variable(style))
        item.height = MeasureItem(window, s, static_cast<int>(index), item.data);
    s.items.insert(s.items.begin() + index, std::move(item));
    // Indexes at or after the new item move up by one to keep naming the same items; -1 is below
    // any insertion index and stays.
    auto shift = [&](int& i) { if (i >= index) ++i; };
    shift(s.current);
    shift(s.caret);
    shift(s.anchor);
    if (!(style & LBS_NOREDRAW))
    {
        // The extra 1 covers an item that shows only partly at the bottom. An insertion further
        // down changes nothing on screen, so just the scroll bar is updated.
        if (index < s.top + VisibleCount(window, s) + 1)
            Invalidate(window);
        UpdateScrollBar(window, s);
    }
    return index;
}

// Tells the owner to release what it attached to an item. A list that is not owner-drawn sends
// this just for items with nonzero data.
void SendDelete(HWND window, const ListState& s, int index, const Item& item)
{
    if (!OwnerDraw(Style(window)) && !item.data)
        return;
    DELETEITEMSTRUCT dis{};
    dis.CtlType = OwnerType(s);
    dis.CtlID = OwnerId(window, s);
    dis.itemID = static_cast<UINT>(index);
    dis.hwndItem = s.combo ? s.combo : window;
    dis.itemData = item.data;
    if (HWND owner = Owner(window, s))
        SendMessageW(owner, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

LRESULT Delete(HWND window, ListState& s, long index)
{
    if (!Valid(s, index))
        return LB_ERR;
    // A copy is needed, as erasing destroys the item while the owner still has to be told its
    // data.
    const Item item = s.items[static_cast<size_t>(index)];
    s.items.erase(s.items.begin() + index);
    // An index naming the removed item becomes -1 and later ones move down: after deleting item 3,
    // a caret on 5 is on 4.
    auto shift = [&](int& i) {
        if (i == index)
            i = -1;
        else if (i > index)
            --i;
    };
    shift(s.current);
    shift(s.caret);
    shift(s.anchor);
    // Sent after the removal and the index shifts, so an owner that queries the list from its
    // handler sees the state without the item.
    SendDelete(window, s, static_cast<int>(index), item);
    // With fewer items the old top may lie past the last full page.
    s.top = std::clamp(s.top, 0, MaxTop(window, s));
    UpdateScrollBar(window, s);
    Invalidate(window);
    return Count(s);
}

void Reset(HWND window, ListState& s)
{
    // The items are moved out and the state cleared before any message goes out, so an owner that
    // calls back during WM_DELETEITEM finds an empty, consistent list.
    std::vector<Item> items = std::move(s.items);
    s.items.clear();
    s.current = s.caret = s.anchor = -1;
    s.top = 0;
    for (size_t i = 0; i < items.size(); ++i)
        SendDelete(window, s, static_cast<int>(i), items[i]);
    UpdateScrollBar(window, s);
    Invalidate(window);
}

// Searches all items once, beginning after start and wrapping round, so start itself is tried
// last. Lists without strings compare the item data with lParam instead, whether or not exact is
// set.
LRESULT Find(const ListState& s, DWORD style, long start, LPARAM lParam, bool exact)
{
    const int n = Count(s);
    if (n == 0)
        return LB_ERR;
    // An unusable start becomes -1, which makes item 0 the first one tried.
    if (start < -1 || start >= n)
        start = -1;
    const std::u16string key = HasStrings(style) ? TextArgument(lParam) : std::u16string();
    for (int k = 1; k <= n; ++k)
    {
        // For 5 items and start 3 the order is 4, 0, 1, 2, 3.
        const int i = static_cast<int>((start + k) % n);
        const Item& item = s.items[static_cast<size_t>(i)];
        if (!HasStrings(style) ? item.data == static_cast<ULONG_PTR>(lParam)
                               : (exact ? CompareText(item.text, key) == 0 : StartsWith(item.text, key)))
            return i;
    }
    return LB_ERR;
}

// Draws one row, or has the owner draw it. For an owner-drawn list nothing is drawn here, neither
// highlight nor focus rectangle; the state bits tell the owner what to show.
void PaintItem(HWND window, HDC dc, ListState& s, int index, const RECT& r, UINT action)
{
    const DWORD style = Style(window);
    const Item& item = s.items[static_cast<size_t>(index)];
    const bool enabled = IsEnabled(window);
    if (OwnerDraw(style))
    {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = OwnerType(s);
        dis.CtlID = OwnerId(window, s);
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = action;
        dis.itemState = (item.selected ? ODS_SELECTED : 0) | (s.focused && index == s.caret ? ODS_FOCUS : 0) |
                        (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = window;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = item.data;
        if (HWND owner = Owner(window, s))
            SendMessageW(owner, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // The DC is shared by all rows of a paint, so the colour is remembered here and put back after
    // the text; otherwise a highlighted row would colour those after it.
    const COLORREF text = GetTextColor(dc);
    if (item.selected && !(style & LBS_NOSEL))
    {
        FillColor(dc, r, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    else if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    RECT t = r;
    // A margin of 2 pixels, moved left by the horizontal scroll. The highlight and the focus
    // rectangle use the unmoved row.
    t.left += 2 - s.xOffset;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (style & LBS_USETABSTOPS)
        format |= DT_EXPANDTABS;
    DrawTextW(dc, item.text.c_str(), static_cast<int>(std::min<size_t>(item.text.size(), INT_MAX)), &t, format);
    SetTextColor(dc, text);
    if (s.focused && index == s.caret)
        DrawFocusRect(dc, &r);
}

// Fills the whole client area first, because WM_ERASEBKGND is answered without erasing, then draws
// rows from top until one would start below the bottom edge.
void Paint(HWND window, HDC dc, UINT)
{
    ListState* s = StateOf<ListState>(window);
    if (!s)
        return;
    const int saved = SaveDC(dc);
    // A combo box's list asks the combo box, which asks its own parent.
    HBRUSH brush = ControlColorFrom(window, s->combo ? s->combo : NotifyTarget(window), dc, WM_CTLCOLORLISTBOX);
    const RECT client = ClientRect(window);
    FillRect(dc, &client, brush);
    SelectObject(dc, DrawingFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    const DWORD style = Style(window);
    int y = 0;
    for (int i = s->top; i < Count(*s) && y < client.bottom; ++i)
    {
        const int h = HeightOf(*s, style, i);
        const RECT r{0, y, client.right, y + h};
        PaintItem(window, dc, *s, i, r, ODA_DRAWENTIRE);
        y += h;
    }
    if (Count(*s) == 0 && s->focused && !OwnerDraw(style))
    {
        RECT r{0, 0, client.right, s->itemHeight};
        DrawFocusRect(dc, &r);
    }
    // Restoring takes the font, colours and background mode back out of the DC, however the rows
    // or the owner changed them.
    RestoreDC(dc, saved);
}

// The user moved to an item by mouse or keys: what the selection style makes of it.
void UserSelect(HWND window, ListState& s, int index, bool shift, bool control, bool toggle)
{
    const DWORD style = Style(window);
    if (!Valid(s, index) || (style & LBS_NOSEL))
        return;
    bool changed = false;
    if (style & LBS_EXTENDEDSEL)
    {
        if (shift)
        {
            // A shift selection with no usable anchor, such as after its item was deleted, begins
            // at the item itself.
            if (!Valid(s, s.anchor))
                s.anchor = index, s.anchorSelects = true;
            // The anchor stays where it is, so each further shift selection is measured from the
            // same item. Holding control as well keeps the selection outside the range.
            changed = SelectRange(window, s, s.anchor, index, s.anchorSelects, !control);
        }
        else if (control)
        {
            if (toggle)
            {
                // The new state is remembered in anchorSelects, so that a range extended from here
                // repeats it.
                s.anchorSelects = !s.items[static_cast<size_t>(index)].selected;
                changed = SetSelected(window, s, index, s.anchorSelects);
            }
            s.anchor = index;
        }
        else
        {
            changed = SelectRange(window, s, index, index, true, true);
            s.anchor = index;
            s.anchorSelects = true;
        }
    }
    else if (style & LBS_MULTIPLESEL)
    {
        // In a multiple-selection list a click flips its own item and leaves the others; without
        // toggle just the caret moves.
        if (toggle)
            changed = SetSelected(window, s, index, !s.items[static_cast<size_t>(index)].selected);
    }
    else
        changed = SelectSingle(window, s, index);
    // The caret moves and the item is scrolled into view even when the selection stays the same.
    // The notification comes last, so its handler sees the finished state.
    SetCaret(window, s, index);
    EnsureVisible(window, s, index);
    if (changed)
        Notify(window, s, LBN_SELCHANGE);
}

void KeyMove(HWND window, ListState& s, WPARAM key)
{
    const DWORD style = Style(window);
    const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    if (Count(s) == 0)
        return;
    // Movement starts from the caret, else from the selected item, else from -1, where the down
    // key leads to item 0.
    const int from = Valid(s, s.caret) ? s.caret : (Valid(s, s.current) ? s.current : -1);
    // A page is one item less than what fits, so one item from the old view stays visible.
    const int page = std::max(1, VisibleCount(window, s) - 1);
    int to = from;
    switch (key)
    {
    case VK_UP:
    case VK_LEFT: to = from < 0 ? 0 : from - 1; break;
    case VK_DOWN:
    case VK_RIGHT: to = from + 1; break;
    case VK_PRIOR: to = from - page; break;
    case VK_NEXT: to = from < 0 ? page : from + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count(s) - 1; break;
    case VK_SPACE:
        if ((style & LBS_MULTIPLESEL) && Valid(s, from))
        {
            SetSelected(window, s, from, !s.items[static_cast<size_t>(from)].selected);
            Notify(window, s, LBN_SELCHANGE);
        }
        else if ((style & LBS_EXTENDEDSEL) && Valid(s, from))
            UserSelect(window, s, from, shift, control, true);
        return;
    default: return;
    }
    // The cases above may overshoot either end; this holds the target at the first or last item.
    to = std::clamp(to, 0, Count(s) - 1);
    // Here the arrow keys just move the caret, and the space bar changes the selection.
    if (style & LBS_MULTIPLESEL)
    {
        SetCaret(window, s, to);
        EnsureVisible(window, s, to);
        return;
    }
    // Control without shift moves the caret through an extended-selection list without disturbing
    // what is selected; control and space can then toggle the item reached.
    if ((style & LBS_EXTENDEDSEL) && control && !shift)
    {
        SetCaret(window, s, to);
        EnsureVisible(window, s, to);
        return;
    }
    UserSelect(window, s, to, shift, false, false);
}

// Lets the parent see the key first if the list asked for that. A reply of -2 means that the
// parent dealt with it, a valid index selects that item, and other replies fall through to the
// normal handling.
LRESULT KeyDown(HWND window, ListState& s, WPARAM key)
{
    const DWORD style = Style(window);
    if ((style & LBS_WANTKEYBOARDINPUT) && !s.combo)
    {
        const LRESULT r = SendMessageW(NotifyTarget(window), WM_VKEYTOITEM, MAKEWPARAM(key, s.caret),
                                       reinterpret_cast<LPARAM>(window));
        if (r == -2)
            return 0;
        if (r >= 0 && Valid(s, static_cast<long>(r)))
        {
            UserSelect(window, s, static_cast<int>(r), false, false, false);
            return 0;
        }
    }
    if (s.combo && (key == VK_RETURN || key == VK_ESCAPE))
    {
        // wParam tells the combo box how the list ended: 1 for Return, 0 for Escape.
        SendMessageW(s.combo, kComboListDone, key == VK_RETURN, 0);
        return 0;
    }
    KeyMove(window, s, key);
    return 0;
}

LRESULT Char(HWND window, ListState& s, WPARAM c)
{
    const DWORD style = Style(window);
    // Without strings there is no text to search, so the parent is asked to turn the character
    // into an index.
    if ((style & LBS_WANTKEYBOARDINPUT) && !HasStrings(style) && !s.combo)
    {
        const LRESULT r = SendMessageW(NotifyTarget(window), WM_CHARTOITEM, MAKEWPARAM(c, s.caret),
                                       reinterpret_cast<LPARAM>(window));
        if (r >= 0 && Valid(s, static_cast<long>(r)))
            UserSelect(window, s, static_cast<int>(r), false, false, false);
        return 0;
    }
    if (!HasStrings(style) || c < 0x20)
        return 0;
    // The next item starting with the character typed.
    const char16_t key[2] = {static_cast<char16_t>(c), 0};
    // The search begins after the caret, so typing the same letter again steps through the items
    // starting with it and then wraps round.
    const LRESULT found = Find(s, style, s.caret, reinterpret_cast<LPARAM>(key), false);
    if (found >= 0)
        UserSelect(window, s, static_cast<int>(found), false, false, false);
    return 0;
}

// Turns a press or a drag into a selection. outside is not used here: a click below the last item
// selects the last one, while an empty list fails the Valid check.
void MouseSelect(HWND window, ListState& s, LPARAM lParam, WPARAM keys, bool down)
{
    bool outside = false;
    const int index = ItemAt(window, s, GET_Y_LPARAM(lParam), outside);
    if (!Valid(s, index))
        return;
    const DWORD style = Style(window);
    if (down)
        UserSelect(window, s, index, (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0, true);
    else if (style & LBS_EXTENDEDSEL)
        UserSelect(window, s, index, true, (keys & MK_CONTROL) != 0, false);
    else if (!(style & LBS_MULTIPLESEL))
        UserSelect(window, s, index, false, false, false);
}

bool PointInside(HWND window, LPARAM lParam)
{
    const RECT client = ClientRect(window);
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&client, p) != FALSE;
}

// Mouse handling while a combo box's list is dropped. The list has the capture, so messages arrive
// for points outside it too and must be sorted by position.
LRESULT ComboMouse(HWND window, ListState& s, UINT message, LPARAM lParam)
{
    const bool inside = PointInside(window, lParam);
    switch (message)
    {
    case WM_MOUSEMOVE:
        if (inside)
        {
            bool outside = false;
            const int index = ItemAt(window, s, GET_Y_LPARAM(lParam), outside);
            // The selection follows the mouse without a button. Space below the last item is
            // ignored, and so are further moves over the current item, which keeps the combo box
            // from being notified on every move.
            if (!outside && index != s.current)
            {
                SelectSingle(window, s, index);
                SetCaret(window, s, index);
                Notify(window, s, LBN_SELCHANGE);
            }
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (!inside)
        {
            // A press outside closes the list without accepting; the position is passed on in
            // lParam.
            SendMessageW(s.combo, kComboListDone, FALSE, lParam);
            return 0;
        }
        s.downInside = true;
        return 0;
    case WM_LBUTTONUP:
        if (inside)
        {
            bool outside = false;
            const int index = ItemAt(window, s, GET_Y_LPARAM(lParam), outside);
            if (!outside)
            {
                // The selection is reported before the list ends, so the combo box has the final
                // item when told that the choice was accepted.
                if (SelectSingle(window, s, index))
                    Notify(window, s, LBN_SELCHANGE);
                SendMessageW(s.combo, kComboListDone, TRUE, 0);
            }
        }
        else if (s.downInside)
            SendMessageW(s.combo, kComboListDone, FALSE, 0);
        s.downInside = false;
        return 0;
    default: return 0;
    }
}

LRESULT Scroll(HWND window, ListState& s, WPARAM wParam)
{
    const int page = std::max(1, VisibleCount(window, s) - 1);
    switch (LOWORD(wParam))
    {
    case SB_LINEUP: SetTop(window, s, s.top - 1); break;
    case SB_LINEDOWN: SetTop(window, s, s.top + 1); break;
    case SB_PAGEUP: SetTop(window, s, s.top - page); break;
    case SB_PAGEDOWN: SetTop(window, s, s.top + page); break;
    case SB_TOP: SetTop(window, s, 0); break;
    // The count is one past the last index; SetTop brings it down to the last full page.
    case SB_BOTTOM: SetTop(window, s, Count(s)); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        // The message carries just 16 bits of position, so the bar is asked for the full value,
        // which lists of more than 65535 items need; the short one is the fallback.
        const int pos = GetScrollInfo(window, SB_VERT, &si) ? si.nTrackPos : HIWORD(wParam);
        SetTop(window, s, pos);
        break;
    }
    default: break;
    }
    return 0;
}

// Sets the common item height from the font, then lets the owner of a fixed owner-drawn list
// replace it. Measuring passes the height on as the default, so the font must come first.
void Create(HWND window, ListState& s, const CREATESTRUCTW* cs)
{
    const DWORD style = cs ? static_cast<DWORD>(cs->style) : 0;
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    s.itemHeight = LineHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    if ((style & LBS_OWNERDRAWFIXED) && !(style & LBS_OWNERDRAWVARIABLE))
        s.itemHeight = MeasureItem(window, s, 0, 0);
}
} // namespace

LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ListState* s = StateOf<ListState>(window);
    // Messages can arrive before WM_NCCREATE or after the state is deleted, and go to the default
    // handling. WM_NCCREATE is let through as it creates the state.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    const DWORD style = s ? Style(window) : 0;
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(window, new ListState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CREATE:
        Create(window, *s, reinterpret_cast<const CREATESTRUCTW*>(lParam));
        if (!(style & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)))
        {
            RECT w;
            GetWindowRect(window, &w);
            // Sets the size the window already has. The point is the WM_WINDOWPOSCHANGING this
            // raises, which can now round the height because the item height is known.
            SetWindowPos(window, nullptr, 0, 0, w.right - w.left, w.bottom - w.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        UpdateScrollBar(window, *s);
        return 0;
    case WM_NCDESTROY:
        // Reset comes before the state is deleted, so that the owner is told of each remaining
        // item it has to release.
        Reset(window, *s);
        DeleteState<ListState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_WINDOWPOSCHANGING:
    {
        // Without LBS_NOINTEGRALHEIGHT the list shows whole items only.
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        if (wp && !(wp->flags & SWP_NOSIZE) && !(style & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) && !s->combo)
        {
            RECT w, c;
            GetWindowRect(window, &w);
            GetClientRect(window, &c);
            const int frame = (w.bottom - w.top) - c.bottom;
            // Rounds the client part down to whole items, but at least one. With a frame of 4,
            // items of 16 and a requested height of 110, (110 - 4) / 16 = 6 items give 4 + 96 =
            // 100.
            const int items = std::max(1, (wp->cy - frame) / std::max(1, s->itemHeight));
            wp->cy = frame + items * s->itemHeight;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_SIZE:
        // A taller window shows more items, so the old top could leave blank space at the end.
        s->top = std::clamp(s->top, 0, MaxTop(window, *s));
        UpdateScrollBar(window, *s);
        Invalidate(window);
        return 0;
    case WM_NCPAINT:
    {
        const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
        PaintControlBorder(window, WS_EX_CLIENTEDGE);
        return r;
    }
    // Claims the erasing as done, since Paint fills the background itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        // Owner-drawn lists keep the height their owner gave; for the others it follows the new
        // font.
        if (!OwnerDraw(style))
        {
            HDC dc = GetDC(window);
            HGDIOBJ old = SelectObject(dc, DrawingFont(s->font));
            s->itemHeight = LineHeight(dc);
            SelectObject(dc, old);
            ReleaseDC(window, dc);
        }
        UpdateScrollBar(window, *s);
        if (LOWORD(lParam))
            Invalidate(window);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE: Invalidate(window); return 0;
    case WM_SETFOCUS:
        s->focused = true;
        // A list entered by keyboard gets a caret, at the selected item or at the first. Only the
        // caret is set, so the focus alone selects nothing.
        if (!Valid(*s, s->caret) && Count(*s) > 0 && !s->combo)
            s->caret = Valid(*s, s->current) ? s->current : 0;
        InvalidateItem(window, *s, s->caret);
        // With no item to invalidate, the rectangle of the empty list is redrawn through the whole
        // window.
        if (Count(*s) == 0)
            Invalidate(window);
        Notify(window, *s, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        InvalidateItem(window, *s, s->caret);
        if (Count(*s) == 0)
            Invalidate(window);
        Notify(window, *s, LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A double click in a dropped list is passed on as a plain press, so it needs no handling
        // of its own in ComboMouse.
        if (s->combo && s->comboTracking)
            return ComboMouse(window, *s, WM_LBUTTONDOWN, lParam);
        if (GetFocus() != window && !s->combo)
            SetFocus(window);
        if (message == WM_LBUTTONDBLCLK)
        {
            // The first click of the pair has already selected the item, so the second one just
            // notifies.
            Notify(window, *s, LBN_DBLCLK);
            return 0;
        }
        MouseSelect(window, *s, lParam, wParam, true);
        SetCapture(window);
        s->tracking = true;
        return 0;
    case WM_MOUSEMOVE:
        if (s->combo && s->comboTracking)
            return ComboMouse(window, *s, message, lParam);
        if (s->tracking && GetCapture() == window && (wParam & MK_LBUTTON))
        {
            const RECT client = ClientRect(window);
            // Each move above or below the client area scrolls by one item before selecting, so a
            // drag can run past the visible part.
            if (GET_Y_LPARAM(lParam) < 0)
                SetTop(window, *s, s->top - 1);
            else if (GET_Y_LPARAM(lParam) >= client.bottom)
                SetTop(window, *s, s->top + 1);
            MouseSelect(window, *s, lParam, wParam, false);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->combo && s->comboTracking)
            return ComboMouse(window, *s, message, lParam);
        if (s->tracking)
        {
            // Cleared before the release, since ReleaseCapture itself brings a WM_CAPTURECHANGED.
            s->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED: s->tracking = false; return 0;
    case WM_MOUSEWHEEL:
        // One full notch moves 3 items: a delta of 120 lowers top by 3, a delta of -240 raises it
        // by 6.
        SetTop(window, *s, s->top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
        return 0;
    case WM_KEYDOWN: return KeyDown(window, *s, wParam);
    case WM_CHAR: return Char(window, *s, wParam);
    case WM_VSCROLL: return Scroll(window, *s, wParam);
    case WM_HSCROLL:
    {
        const int step = LOWORD(wParam) == SB_LINELEFT ? -8 : LOWORD(wParam) == SB_LINERIGHT ? 8 : 0;
        // The text can be moved left by at most what does not fit: an extent of 300 in a client
        // width of 200 allows offsets of 0 to 100.
        s->xOffset = std::clamp(s->xOffset + step, 0, std::max(0, s->horizontalExtent - ClientRect(window).right));
        Invalidate(window);
        return 0;
    }
    case kListAttachCombo:
        s->combo = reinterpret_cast<HWND>(wParam);
        if ((style & LBS_OWNERDRAWFIXED) && !(style & LBS_OWNERDRAWVARIABLE))
            s->itemHeight = MeasureItem(window, *s, 0, 0);
        return 0;
    // The combo box turns tracking on when its list drops and off again at the end. The capture
    // brings in clicks outside the list, and it is released only if this window still holds it.
    case kListTrack:
        s->comboTracking = wParam != 0;
        s->downInside = false;
        if (wParam)
            SetCapture(window);
        else if (GetCapture() == window)
            ReleaseCapture();
        return 0;
    // -1 appends when the list is not sorted. LB_INSERTSTRING below puts the item where it is
    // told, even in a sorted list.
    case LB_ADDSTRING: return Insert(window, *s, -1, lParam, (style & LBS_SORT) != 0);
    case LB_INSERTSTRING: return Insert(window, *s, static_cast<int>(wParam), lParam, false);
    case LB_DELETESTRING: return Delete(window, *s, static_cast<int>(wParam));
    case LB_RESETCONTENT: Reset(window, *s); return 0;
    case LB_GETCOUNT: return Count(*s);
    case LB_GETTEXT:
    {
        // The parameter is cut to int first, so that a -1 passed in 32 bits is still -1 and not a
        // large positive number.
        const long index = static_cast<int>(wParam);
        if (!Valid(*s, index) || !lParam)
            return LB_ERR;
        const Item& item = s->items[static_cast<size_t>(index)];
        if (!HasStrings(style))
        {
            *reinterpret_cast<ULONG_PTR*>(lParam) = item.data;
            return sizeof(ULONG_PTR);
        }
        auto* out = reinterpret_cast<char16_t*>(lParam);
        // The buffer's size is not passed with this message: the caller must provide room for the
        // length from LB_GETTEXTLEN plus the terminating 0. The result does not count that 0.
        std::copy(item.text.begin(), item.text.end(), out);
        out[item.text.size()] = 0;
        return static_cast<LRESULT>(item.text.size());
    }
    case LB_GETTEXTLEN:
    {
        const long index = static_cast<int>(wParam);
        if (!Valid(*s, index))
            return LB_ERR;
        // For a list without strings this is the size of the data value that LB_GETTEXT writes.
        return HasStrings(style) ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].text.size())
                                 : static_cast<LRESULT>(sizeof(ULONG_PTR));
    }
    case LB_GETITEMDATA:
    {
        const long index = static_cast<int>(wParam);
        return Valid(*s, index) ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].data) : LB_ERR;
    }
    case LB_SETITEMDATA:
    {
        const long index = static_cast<int>(wParam);
        // Index -1 gives the same value to all items.
        if (index == -1)
        {
            for (Item& item : s->items)
                item.data = static_cast<ULONG_PTR>(lParam);
            return TRUE;
        }
        if (!Valid(*s, index))
            return LB_ERR;
        s->items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
        return TRUE;
    }
    case LB_SETCURSEL:
    {
        if (MultiSelect(style))
            return LB_ERR;
        const long index = static_cast<int>(wParam);
        // An invalid index, -1 included, clears the selection; the message then returns LB_ERR
        // even though it did its work.
        SelectSingle(window, *s, Valid(*s, index) ? static_cast<int>(index) : -1);
        if (!Valid(*s, index))
            return LB_ERR;
        SetCaret(window, *s, static_cast<int>(index));
        s->anchor = static_cast<int>(index);
        EnsureVisible(window, *s, static_cast<int>(index));
        return index;
    }
    case LB_GETCURSEL:
        // With several items possibly selected there is no single current one, so the caret's
        // index is returned, or 0 if there is none.
        if (MultiSelect(style))
            return Valid(*s, s->caret) ? s->caret : 0;
        return Valid(*s, s->current) ? s->current : LB_ERR;
    case LB_SETSEL:
    {
        if (!MultiSelect(style))
            return LB_ERR;
        const long index = static_cast<int>(lParam);
        // Index -1 sets or clears all items and leaves the caret and anchor where they are.
        if (index == -1)
        {
            SelectRange(window, *s, 0, Count(*s) - 1, wParam != 0, false);
            return 0;
        }
        if (!Valid(*s, index))
            return LB_ERR;
        SetSelected(window, *s, static_cast<int>(index), wParam != 0);
        // Selecting an item also makes it the caret and the anchor for later shift selections;
        // deselecting moves neither.
        if (wParam)
        {
            SetCaret(window, *s, static_cast<int>(index));
            s->anchor = static_cast<int>(index);
        }
        return 0;
    }
    case LB_GETSEL:
    {
        const long index = static_cast<int>(wParam);
        if (!Valid(*s, index))
            return LB_ERR;
        return s->items[static_cast<size_t>(index)].selected ? 1 : 0;
    }
    case LB_GETSELCOUNT:
        if (!MultiSelect(style))
            return LB_ERR;
        return std::count_if(s->items.begin(), s->items.end(), [](const Item& i) { return i.selected; });
    case LB_GETSELITEMS:
    {
        if (!MultiSelect(style))
            return LB_ERR;
        const long room = static_cast<int>(wParam);
        auto* out = reinterpret_cast<int*>(lParam);
        if (!out || room <= 0)
            return 0;
        long n = 0;
        // Writes the indexes in ascending order and stops when the caller's array is full.
        for (int i = 0; i < Count(*s) && n < room; ++i)
            if (s->items[static_cast<size_t>(i)].selected)
                out[n++] = i;
        return n;
    }
    case LB_SELITEMRANGE:
        if (!MultiSelect(style))
            return LB_ERR;
        // Both ends are packed into lParam with 16 bits each; LB_SELITEMRANGEEX takes whole ints
        // and so reaches items beyond 65535.
        SelectRange(window, *s, LOWORD(lParam), HIWORD(lParam), wParam != 0, false);
        return 0;
    case LB_SELITEMRANGEEX:
    {
        if (!MultiSelect(style))
            return LB_ERR;
        const int first = static_cast<int>(wParam), last = static_cast<int>(lParam);
        // The order of the two ends carries the wish: first 2 and last 5 selects items 2 to 5,
        // first 5 and last 2 deselects them.
        if (first <= last)
            SelectRange(window, *s, first, last, true, false);
        else
            SelectRange(window, *s, last, first, false, false);
        return 0;
    }
    case LB_SETANCHORINDEX:
    {
        const long index = static_cast<int>(wParam);
        if (!Valid(*s, index))
            return LB_ERR;
        s->anchor = static_cast<int>(index);
        return 0;
    }
    case LB_GETANCHORINDEX: return Valid(*s, s->anchor) ? s->anchor : LB_ERR;
    case LB_SETCARETINDEX:
    {
        const long index = static_cast<int>(wParam);
        if (!Valid(*s, index))
            return LB_ERR;
        SetCaret(window, *s, static_cast<int>(index));
        EnsureVisible(window, *s, static_cast<int>(index));
        return 0;
    }
    case LB_GETCARETINDEX: return Valid(*s, s->caret) ? s->caret : (Valid(*s, s->current) ? s->current : 0);
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX:
    {
        const long index = static_cast<int>(wParam);
        // Index 0 is accepted even for an empty list, where it is also the current top.
        if (index < 0 || (index > 0 && index >= Count(*s)))
            return LB_ERR;
        SetTop(window, *s, static_cast<int>(index));
        return 0;
    }
    case LB_FINDSTRING: return Find(*s, style, static_cast<int>(wParam), lParam, false);
    case LB_FINDSTRINGEXACT: return Find(*s, style, static_cast<int>(wParam), lParam, true);
    case LB_SELECTSTRING:
    {
        const LRESULT found = Find(*s, style, static_cast<int>(wParam), lParam, false);
        if (found == LB_ERR)
            return LB_ERR;
        // A multiple-selection list adds the found item to its selection; a single-selection list
        // moves the selection to it.
        if (MultiSelect(style))
        {
            SetSelected(window, *s, static_cast<int>(found), true);
            SetCaret(window, *s, static_cast<int>(found));
        }
        else
        {
            SelectSingle(window, *s, static_cast<int>(found));
            SetCaret(window, *s, static_cast<int>(found));
        }
        EnsureVisible(window, *s, static_cast<int>(found));
        return found;
    }
    case LB_GETITEMRECT:
    {
        const long index = static_cast<int>(wParam);
        // Index 0 of an empty list is allowed and gives the place the first item would take.
        if (!lParam || !(Valid(*s, index) || (index == 0 && Count(*s) == 0)))
            return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(window, *s, static_cast<int>(index));
        return 1;
    }
    case LB_ITEMFROMPOINT:
    {
        bool outside = false;
        const int index = ItemAt(window, *s, GET_Y_LPARAM(lParam), outside);
        const RECT client = ClientRect(window);
        // ItemAt looks at the height alone, so points left or right of the client area are marked
        // as outside here. The index goes into the low word of the result and the flag into the
        // high word.
        if (GET_X_LPARAM(lParam) < 0 || GET_X_LPARAM(lParam) >= client.right)
            outside = true;
        return MAKELRESULT(index, outside ? 1 : 0);
    }
    case LB_SETITEMHEIGHT:
    {
        const long height = LOWORD(lParam);
        if (height <= 0 || height > 255)
            return LB_ERR;
        // Only a variable list has a height for each item. In the others wParam is ignored and the
        // height applies to the whole list.
        if (Variable(style))
        {
            const long index = static_cast<int>(wParam);
            if (!Valid(*s, index))
                return LB_ERR;
            s->items[static_cast<size_t>(index)].height = static_cast<int>(height);
        }
        else
            s->itemHeight = static_cast<int>(height);
        UpdateScrollBar(window, *s);
        Invalidate(window);
        return 0;
    }
    case LB_GETITEMHEIGHT:
    {
        const long index = static_cast<int>(wParam);
        if (Variable(style))
            return Valid(*s, index) ? HeightOf(*s, style, static_cast<int>(index)) : LB_ERR;
        return s->itemHeight;
    }
    case LB_SETHORIZONTALEXTENT: s->horizontalExtent = std::max(0, static_cast<int>(wParam)); return 0;
    case LB_GETHORIZONTALEXTENT: return s->horizontalExtent;
    case LB_SETCOLUMNWIDTH: return 0;
    case LB_SETTABSTOPS: return (style & LBS_USETABSTOPS) ? TRUE : FALSE;
    case LB_INITSTORAGE:
    {
        const long count = static_cast<int>(wParam);
        if (count < 0 || count > kMaxItems)
            return LB_ERRSPACE;
        // The count is room for further items on top of those present, and the result is the total
        // the list can now hold without reallocating.
        s->items.reserve(s->items.size() + static_cast<size_t>(count));
        return static_cast<LRESULT>(s->items.capacity());
    }
    case LB_SETCOUNT:
    {
        // Setting a bare count suits only lists made with LBS_NODATA, whose items have no text or
        // data to supply.
        if (!(style & LBS_NODATA))
            return LB_ERR;
        const long count = static_cast<int>(wParam);
        if (count < 0 || count > kMaxItems)
            return LB_ERRSPACE;
        s->items.resize(static_cast<size_t>(count));
        UpdateScrollBar(window, *s);
        Invalidate(window);
        return 0;
    }
    case LB_SETLOCALE:
    {
        const LCID previous = s->locale;
        // The locale does not affect text comparison here; it is passed to the owner in
        // WM_COMPAREITEM. The previous value is returned.
        s->locale = static_cast<LCID>(wParam);
        return static_cast<LRESULT>(previous);
    }
    case LB_GETLOCALE: return static_cast<LRESULT>(s->locale);
    case LB_DIR:
    case LB_ADDFILE: return LB_ERR;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK ComboListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The combo box's list is a list box that its combo box drives; the combo box comes as the
    // creation parameter, so that even the first measuring goes through it.
    if (message == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    // The list box handling has to run first, because WM_NCCREATE is where it attaches the state
    // that the combo box handle is then stored in. WM_CREATE, which measures items, comes
    // afterwards and finds the handle set.
    const LRESULT r = ListBoxProc(window, message, wParam, lParam);
    if (message == WM_NCCREATE && lParam)
        if (ListState* s = StateOf<ListState>(window))
            s->combo = static_cast<HWND>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    return r;
}
} // namespace tvq::comctl
