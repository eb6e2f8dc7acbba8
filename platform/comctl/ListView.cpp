// "SysListView32": items in icon, small-icon, list and report views. Items of an LVS_OWNERDATA
// list live with the owner: the control keeps only their count, the selection (as ranges) and
// the focus, and asks LVN_GETDISPINFOW for what it paints or is asked. Everything a paint, a key
// or a click costs depends on what is visible, never on the number of items.
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/comctl/ListViewModel.h"
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/WStr.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

// The records cross to owners written for the documented 64-bit layouts.
static_assert(sizeof(void*) != 8 || sizeof(LVITEMW) == 88);
static_assert(sizeof(void*) != 8 || sizeof(LVCOLUMNW) == 56);
static_assert(sizeof(void*) != 8 || sizeof(NMLISTVIEW) == 64);
static_assert(sizeof(void*) != 8 || sizeof(NMITEMACTIVATE) == 72);
static_assert(sizeof(void*) != 8 || sizeof(NMLVDISPINFOW) == 112);
static_assert(sizeof(void*) != 8 || sizeof(NMLVCUSTOMDRAW) == 136);
// The 30 bytes hold only for a packed record: 24 of NMHDR, 2 of wVKey and 4 of flags. With natural
// alignment flags would move to offset 28 and the size would be 32.
static_assert(sizeof(void*) != 8 || sizeof(NMLVKEYDOWN) == 30);
static_assert(sizeof(void*) != 8 || sizeof(NMLVCACHEHINT) == 32);
static_assert(sizeof(void*) != 8 || sizeof(NMLVFINDITEMW) == 72);
static_assert(sizeof(void*) != 8 || sizeof(NMLVODSTATECHANGE) == 40);
static_assert(sizeof(void*) != 8 || sizeof(NMLVGETINFOTIPW) == 64);
static_assert(sizeof(void*) != 8 || sizeof(LVHITTESTINFO) == 24);
static_assert(sizeof(void*) != 8 || sizeof(LVFINDINFOW) == 40);
// These two are checked in builds of either pointer size. LVSETINFOTIP has two 4-byte fields on
// each side of a pointer, 24 bytes in a 64-bit build; LVINSERTMARK holds no pointer and stays at
// 16.
static_assert(sizeof(LVSETINFOTIP) == 8 + sizeof(void*) + 8 && sizeof(LVINSERTMARK) == 16);

namespace tvq::comctl
{
namespace
{
constexpr int kMaxText = 1024;          // a text asked of the owner, terminator included
constexpr int kMaxItems = 100'000'000;  // LVM_SETITEMCOUNT beyond this is taken as this
// Pixels between the parts of a cell. AreasOf uses it for painting, hit testing and the place of
// the label edit alike, so a change moves all three together.
constexpr int kPad = 2;
constexpr int kStateBox = 16;           // the check boxes drawn without a state image list
// Started by a release over the label of an item that was already selected; stopped by the next
// left press, by its own WM_TIMER and by WM_DESTROY.
constexpr UINT_PTR kEditTimer = 1;
// The header's child id, passed in the menu argument of CreateWindowExW. WM_NOTIFY recognises the
// header by its window handle, not by this number.
constexpr int kHeaderId = 0;
constexpr DWORD kSearchPause = 1000;    // ms between typed characters that starts a new search

// Text and image of a cell other than the item's own. With callback set, text stays empty and the
// owner is asked for it. Entries made to fill a gap keep I_IMAGENONE, which is negative and so
// draws no icon.
struct SubItem
{
    std::u16string text;
    bool callback = false;
    int image = I_IMAGENONE;
};

// One stored item of a list without LVS_OWNERDATA. Its index in ListState::items is its only
// identity, so whatever refers to it by index has to be shifted when items come or go.
struct Item
{
    std::u16string text;
    // Set when the text was given as LPSTR_TEXTCALLBACKW. text is then empty and DisplayOf sends
    // LVN_GETDISPINFOW when the text is wanted.
    bool textCallback = false;
    // I_IMAGECALLBACK here makes DisplayOf ask the owner for the image instead.
    int image = 0;
    UINT state = 0; // without LVIS_SELECTED and LVIS_FOCUSED, which live in the ranges and the focus
    LPARAM data = 0;
    int indent = 0;
    std::vector<SubItem> subs; // sub-item n at n - 1
};

// A column as the list keeps it, beside the header control's own copy. SyncHeaderItem carries
// changes to the header and HeaderNotify brings the user's resizing and reordering back, so a
// change on one side must reach the other.
struct Column
{
    int fmt = LVCFMT_LEFT;
    int width = 60;
    std::u16string text;
    int image = -1;
    // Which sub-item the column shows. It defaults to the index the column was inserted at and is
    // not renumbered when other columns come or go, so the column's index and this number can
    // differ.
    int subItem = 0;
    // In pixels; SetColumnWidth raises smaller widths to it.
    int minWidth = 0;
};

// Everything one list window owns, attached at WM_NCCREATE and deleted at WM_NCDESTROY. The
// owner's answer to a notification can change the list or destroy it, so code that goes on after a
// Notify fetches the pointer again with Fresh and tests its index again with Valid.
struct ListState
{
    std::vector<Item> items;
    // The count of an LVS_OWNERDATA list, for which InsertItem adds nothing to items. Count picks
    // between the two by the window style.
    int virtualCount = 0;
    // Selected indices kept as ranges: selecting all of a virtual list of 100,000,000 items adds a
    // single range.
    IndexRanges selected;
    // Index of the focused item, or -1. Being one index and not a bit in each item, it cannot name
    // two items at once.
    int focus = -1;
    // Where a Shift selection starts, or -1. Plain choices and Ctrl clicks move it, Shift choices
    // leave it in place so that the range can be drawn anew from the same end.
    int mark = -1;
    // State bits the owner keeps. StateOfItem asks for them, but strips selection and focus first,
    // so the control answers for those two whatever this mask says.
    UINT callbackMask = 0;
    DWORD exStyle = 0;
    std::vector<Column> columns;
    // Must hold each index of columns exactly once. LVM_SETCOLUMNORDERARRAY checks that, insertion
    // and deletion renumber the entries, and ColumnSpan, HitItem and PaintGrid index columns with
    // them unchecked.
    std::vector<int> order; // display position -> column
    HWND header = nullptr;
    HWND tooltips = nullptr;
    // Destroyed at WM_DESTROY unless the style has LVS_SHAREIMAGELISTS. LVM_SETIMAGELIST destroys
    // nothing: it hands the replaced list back to the caller.
    HIMAGELIST normal = nullptr, small = nullptr, stateImages = nullptr;
    // Borrowed from WM_SETFONT and not deleted here. Drawing and measuring pass it through
    // DrawingFont.
    HFONT font = nullptr;
    // CLR_DEFAULT is kept as such and turned into a system colour at each use, so a change of the
    // system colours shows at the next paint.
    COLORREF back = CLR_DEFAULT, text = CLR_DEFAULT, textBack = CLR_DEFAULT;
    SIZE spacing{0, 0}; // LVM_SETICONSPACING; zero for the default
    // Set through LVM_SETCOLUMNWIDTH in list view and also the cell width of the small-icon view.
    // Zero stands for 150 pixels in the first and 100 in the second.
    int listColumnWidth = 0;
    // Keyed by item index and kept in unscrolled coordinates. Insertion and deletion rekey the
    // map; sorting, LVM_ARRANGE and deleting all items empty it.
    std::unordered_map<int, POINT> positions; // LVM_SETITEMPOSITION in the icon views
    POINT scroll{0, 0};                       // pixels; rows in report view, columns in list view
    // Wheel movement too small for a whole notch, carried over to the next WM_MOUSEWHEEL.
    int wheelRest = 0;
    // Layout, kept from the last Relayout.
    int lineHeight = 16;
    int rowHeight = 18;
    // Zero while the header is hidden, so that ViewArea then begins at the top of the client area.
    int headerHeight = 0;
    // Set while Relayout runs. Showing or hiding a scroll bar sends WM_SIZE, whose handler calls
    // Relayout again; this flag makes that inner call return at once.
    bool inLayout = false;
    // The WM_SETREDRAW switch. While it is false InvalidateItem and InvalidateAll do nothing;
    // turning it on again lays out and repaints the whole window.
    bool redraw = true;
    // Locks the set of items. Insertion, deletion, LVM_SETITEMCOUNT and a second sort are refused
    // while it is set: by SortItems around the owner's compare calls, by DeleteAll around its
    // notifications for the items.
    bool sorting = false;
    // Owner data: the range last announced by LVN_ODCACHEHINT.
    int hintFrom = -1, hintTo = -1;
    // Mouse.
    enum class Press
    {
        None,
        Item,
        Marquee,
        Right,
    } press = Press::None;
    // The item under the button when it went down, or -1 for empty space.
    int pressItem = -1;
    POINT pressPoint{};
    bool pressDeferSelect = false;
    // True when the pressed item was already the sole selected and focused one and the list had
    // the focus. With LVS_EDITLABELS such a click on the label leads to editing it.
    bool pressWasSelected = false;
    bool marquee = false;
    RECT marqueeRect{};
    // What was still selected after the press on empty space. MarqueeTo starts from it at each
    // move, so an item the rectangle leaves again gets its earlier selection back.
    IndexRanges marqueeBase;
    // The item whose label is to be edited when kEditTimer runs out, or -1.
    int editPending = -1;
    // Label editing.
    HWND edit = nullptr;
    int editItem = -1;
    // Keeps EndEdit from running inside itself: the owner's answer, the change of focus or the
    // destruction of the edit can make it lose the focus, and WM_KILLFOCUS calls EndEdit.
    bool editEnding = false;
    // Type-ahead.
    std::u16string search;
    // GetMessageTime of the last typed character, in milliseconds.
    DWORD searchTime = 0;
    // Tips.
    int tipItem = -1;
    // Holds the characters the tooltip reads through lpszText after TipText has returned, so it
    // has to live in the state and not in a local.
    std::u16string tipText;
    int hot = -1;
    int selectedColumn = -1;
    int hoverTime = -1;
    LVINSERTMARK insertMark{sizeof(LVINSERTMARK), 0, -1, 0};
    COLORREF insertMarkColor = CLR_DEFAULT;
    COLORREF outlineColor = CLR_DEFAULT;
};

// Declared here because ScrollBy, defined before the editing code, ends an open edit.
void EndEdit(HWND window, bool accept);

// ---- Basics ----
bool OwnerData(HWND window)
{
    return StyleOf(window) & LVS_OWNERDATA;
}

// One of LVS_ICON, LVS_REPORT, LVS_SMALLICON and LVS_LIST, read from the window style at each
// call. The view is stored nowhere else, so a style change takes effect at once.
int View(HWND window)
{
    return static_cast<int>(StyleOf(window) & LVS_TYPEMASK);
}

int Count(HWND window, const ListState& s)
{
    return OwnerData(window) ? s.virtualCount : static_cast<int>(s.items.size());
}

// The test for an index that came in a message or was held across a notification. It rejects -1 as
// well as indices at or past the count.
bool Valid(HWND window, const ListState& s, int i)
{
    return i >= 0 && i < Count(window, s);
}

// The state as it is now, or null once the window is gone. Called again after anything that can
// reach the owner, since a handler may destroy the window and with it the state an older pointer
// refers to.
ListState* Fresh(HWND window)
{
    return IsWindow(window) ? StateOf<ListState>(window) : nullptr;
}

COLORREF BackColor(const ListState& s)
{
    return s.back == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s.back;
}

COLORREF TextColor(const ListState& s)
{
    return s.text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s.text;
}

// Falls back to a square of the given size when there is no list or its size cannot be read, so
// the layout has something to work with.
SIZE IconSize(HIMAGELIST list, int fallback)
{
    int cx = 0, cy = 0;
    if (!list || !ImageList_GetIconSize(list, &cx, &cy))
        return SIZE{fallback, fallback};
    return SIZE{cx, cy};
}

SIZE NormalIcon(const ListState& s)
{
    return IconSize(s.normal, 32);
}

// Without a small image list the width is 0, so labels move up to where the icon would be, while
// the height stays 16 and keeps the rows at least 18 pixels high.
SIZE SmallIcon(const ListState& s)
{
    return s.small ? IconSize(s.small, 16) : SIZE{0, 16};
}

bool HasStateImages(const ListState& s)
{
    return s.stateImages || (s.exStyle & LVS_EX_CHECKBOXES);
}

// An image list set by the owner wins over the check boxes the control draws itself.
SIZE StateIcon(const ListState& s)
{
    if (s.stateImages)
        return IconSize(s.stateImages, 16);
    return (s.exStyle & LVS_EX_CHECKBOXES) ? SIZE{kStateBox, kStateBox} : SIZE{0, 0};
}

// The cell of the icon view. With 32-pixel icons and a line height of 16 the default is max(32 +
// 40, 75) = 75 wide and 32 + 32 + 6 + 4 = 74 high, room for two lines of label. LVM_SETICONSPACING
// replaces width and height separately.
SIZE Spacing(const ListState& s)
{
    const SIZE icon = NormalIcon(s);
    SIZE d{std::max<LONG>(icon.cx + 2 * 20, 75), icon.cy + 2 * s.lineHeight + 3 * kPad + 4};
    if (s.spacing.cx > 0)
        d.cx = s.spacing.cx;
    if (s.spacing.cy > 0)
        d.cy = s.spacing.cy;
    return d;
}

int ListColumnWidth(const ListState& s)
{
    return s.listColumnWidth > 0 ? s.listColumnWidth : 150;
}

// The cell of one item of the small-icon view.
SIZE SmallCell(const ListState& s)
{
    return SIZE{s.listColumnWidth > 0 ? s.listColumnWidth : 100, s.rowHeight};
}

// The client area without the header. The min keeps the rectangle empty instead of upside down
// when the window is lower than the header.
RECT ViewArea(HWND window, const ListState& s)
{
    RECT r = ClientRect(window);
    if (View(window) == LVS_REPORT)
        r.top = std::min(r.bottom, static_cast<LONG>(s.headerHeight));
    return r;
}

// The sum also reaches over columns scrolled out of sight; negative widths count as 0.
int TotalColumnsWidth(const ListState& s)
{
    int w = 0;
    for (const Column& c : s.columns)
        w += std::max(0, c.width);
    return w;
}

// Items across a row of the icon views, and rows down a column of the list view.
int PerRow(HWND window, const ListState& s)
{
    // Never below 1, even in a client area narrower than a cell, because CellOf, MaxScrollY and
    // KeyTarget divide by or multiply with it. An area of 400 pixels and cells of 75 give 5.
    const RECT a = ViewArea(window, s);
    const int cell = View(window) == LVS_ICON ? Spacing(s).cx : SmallCell(s).cx;
    return std::max(1, static_cast<int>(a.right - a.left) / std::max(1, cell));
}

// Whole rows only, and at least 1 because list view divides item indices by it.
int PerColumn(HWND window, const ListState& s)
{
    const RECT a = ViewArea(window, s);
    return std::max(1, static_cast<int>(a.bottom - a.top) / std::max(1, s.rowHeight));
}

// A partly visible last row does not count, so EnsureVisible scrolls it fully into view. 250
// pixels of rows 18 high make 13.
int RowsPerPage(HWND window, const ListState& s)
{
    const RECT a = ViewArea(window, s);
    return std::max(1, static_cast<int>(a.bottom - a.top) / std::max(1, s.rowHeight));
}

// ---- Item geometry (client coordinates) ----
RECT CellOf(HWND window, const ListState& s, int i)
{
    // No test of the index here: callers do that. An item outside the visible part gets a
    // rectangle outside the client area.
    const RECT a = ViewArea(window, s);
    switch (View(window))
    {
    case LVS_REPORT:
    {
        // scroll.y counts rows here, not pixels. With a header of 20, rows of 18 and scroll.y 10,
        // item 12 starts at 20 + 2 * 18 = 56.
        const int y = static_cast<int>(a.top) + (i - s.scroll.y) * s.rowHeight;
        const int x = -s.scroll.x;
        return RECT{x, y, x + TotalColumnsWidth(s), y + s.rowHeight};
    }
    case LVS_LIST:
    {
        const int per = PerColumn(window, s), w = ListColumnWidth(s);
        // List view fills columns from top to bottom. With 10 rows to a column, a width of 150 and
        // scroll.x 1, item 23 lies in column 2, row 3: x is (2 - 1) * 150 = 150 and y is three
        // rows down.
        const int x = (i / per - s.scroll.x) * w, y = (i % per) * s.rowHeight;
        return RECT{x, y, x + w, y + s.rowHeight};
    }
    default:
    {
        const SIZE cell = View(window) == LVS_ICON ? Spacing(s) : SmallCell(s);
        // A position set by the owner wins over the grid. The grid is computed from the index
        // alone, so the slot this item would have had stays empty.
        if (auto it = s.positions.find(i); it != s.positions.end())
            return RECT{it->second.x - s.scroll.x, it->second.y - s.scroll.y, it->second.x - s.scroll.x + cell.cx,
                        it->second.y - s.scroll.y + cell.cy};
        const int per = PerRow(window, s);
        const int x = (i % per) * cell.cx - s.scroll.x, y = (i / per) * cell.cy - s.scroll.y;
        return RECT{x, y, x + cell.cx, y + cell.cy};
    }
    }
}

// Where the parts of one item lie, in client coordinates. Painting, hit testing, label editing and
// LVM_GETITEMRECT all take them from here, which keeps what is seen and what is clicked in step.
struct Areas
{
    RECT bounds;
    RECT state;
    RECT icon;
    RECT label;
};

int IndentOf(HWND window, const ListState& s, int i);

// The column's left edge and width in display order, before scrolling.
bool ColumnSpan(const ListState& s, int column, int& left, int& width)
{
    // When the column is not found left and width stay untouched, so callers that ignore the
    // result set both to 0 first.
    int x = 0;
    for (int c : s.order)
    {
        const int w = std::max(0, s.columns[static_cast<size_t>(c)].width);
        if (c == column)
        {
            left = x;
            width = w;
            return true;
        }
        x += w;
    }
    return false;
}

// Splits an item's cell into its parts. In icon view the icon is centred at the top with the label
// below it; in the other views state image, icon and label follow each other from the left, in
// report view within column 0 wherever that column is displayed.
Areas AreasOf(HWND window, const ListState& s, int i)
{
    Areas p{};
    const RECT cell = CellOf(window, s, i);
    p.bounds = cell;
    const SIZE st = HasStateImages(s) ? StateIcon(s) : SIZE{0, 0};
    if (View(window) == LVS_ICON)
    {
        const SIZE icon = NormalIcon(s);
        const int ix = static_cast<int>(cell.left + (cell.right - cell.left - icon.cx) / 2);
        p.icon = RECT{ix, cell.top + kPad, ix + icon.cx, cell.top + kPad + icon.cy};
        // The state image stands left of the icon, level with its bottom edge.
        p.state = RECT{ix - st.cx, p.icon.bottom - st.cy, ix, p.icon.bottom};
        p.label = RECT{cell.left + kPad, p.icon.bottom + kPad, cell.right - kPad, cell.bottom - kPad};
        return p;
    }
    RECT col0 = cell;
    if (View(window) == LVS_REPORT)
    {
        int left = 0, width = 0;
        // Column 0 carries the item's icon and text and may have been moved away from the left, so
        // its span is looked up in display order. With no columns the parts collapse to the row's
        // left edge.
        if (!s.columns.empty() && ColumnSpan(s, 0, left, width))
            col0 = RECT{cell.left + left, cell.top, cell.left + left + width, cell.bottom};
        else
            col0 = RECT{cell.left, cell.top, cell.left, cell.bottom};
        // One level of indent is as wide as a small icon; without a small image list that is 0.
        col0.left += IndentOf(window, s, i) * SmallIcon(s).cx;
    }
    const SIZE icon = SmallIcon(s);
    const int cy = static_cast<int>(cell.top + cell.bottom) / 2;
    int x = static_cast<int>(col0.left) + kPad;
    // Adding the full height to the top keeps odd heights exact: 15 runs from cy - 7 to cy + 8,
    // where cy + 15 / 2 would lose a pixel.
    p.state = RECT{x, cy - st.cy / 2, x + st.cx, cy - st.cy / 2 + st.cy};
    x += st.cx;
    p.icon = RECT{x, cy - icon.cy / 2, x + icon.cx, cy - icon.cy / 2 + icon.cy};
    x += icon.cx;
    p.label = RECT{x + (icon.cx ? kPad : 0), cell.top, std::max<LONG>(col0.right, x + kPad), cell.bottom};
    // The line above may let the label run beyond its column. In report view it is cut back to the
    // column's edge, and in a column too narrow for the icons it becomes empty rather than
    // inverted.
    if (View(window) == LVS_REPORT)
        p.label.right = std::max(p.label.left, col0.right);
    return p;
}

// ---- Asking the owner ----
// One item's record as the owner completes it: the text no longer than asked.
struct Display
{
    std::u16string text;
    // Negative draws no icon. AskOwner sends this value along, so it also stands when the owner
    // leaves iImage alone.
    int image = -1;
    UINT state = 0;
    int indent = 0;
    LPARAM data = 0;
};

LRESULT Notify(HWND window, UINT code, NMHDR* nm)
{
    return SendNotify(window, code, nm);
}

// Copies at most limit - 1 characters, 1023 for kMaxText. Null and the callback marker are sorted
// out first, since neither points to characters.
std::u16string BoundedText(const char16_t* text, int limit)
{
    if (!text || text == LPSTR_TEXTCALLBACKW || limit <= 0)
        return {};
    // Read no further than the size asked: an answer longer than that, or without its end, is cut.
    const char16_t* end = std::find(text, text + (limit - 1), u'\0');
    return std::u16string(text, end);
}

// Asks LVN_GETDISPINFOW for the fields of mask.
void AskOwner(HWND window, int i, int sub, UINT mask, Display& d, LPARAM data)
{
    // The owner may write into this buffer or point pszText at text of its own; the answer is
    // therefore read through di.item.pszText after the call, not from buffer.
    char16_t buffer[kMaxText] = {};
    NMLVDISPINFOW di{};
    di.item.mask = mask;
    di.item.iItem = i;
    di.item.iSubItem = sub;
    di.item.pszText = buffer;
    di.item.cchTextMax = kMaxText;
    di.item.lParam = data;
    // Sent with the value held so far, so an owner that ignores the request leaves the image
    // unchanged.
    di.item.iImage = d.image;
    // All 16 low state bits are put in the mask; StateOfItem then takes from the answer just the
    // bits it wanted.
    di.item.stateMask = mask & LVIF_STATE ? 0xFFFFu : 0u;
    Notify(window, LVN_GETDISPINFOW, &di.hdr);
    if (mask & LVIF_TEXT)
        d.text = BoundedText(di.item.pszText, kMaxText);
    if (mask & LVIF_IMAGE)
        d.image = di.item.iImage;
    if (mask & LVIF_STATE)
        d.state = di.item.state;
    if (mask & LVIF_INDENT)
        d.indent = di.item.iIndent;
}

// Joins the three places state is kept in: the item's own bits, the selection ranges and the focus
// index. It sends no notification, and the index must have been tested, as items is read
// unchecked.
UINT StoredState(HWND window, const ListState& s, int i)
{
    UINT state = 0;
    if (!OwnerData(window))
        state = s.items[static_cast<size_t>(i)].state;
    if (s.selected.Contains(i))
        state |= LVIS_SELECTED;
    if (s.focus == i)
        state |= LVIS_FOCUSED;
    return state;
}

// The item's whole state, asking the owner for the bits of the callback mask.
UINT StateOfItem(HWND window, int i, UINT mask)
{
    ListState* s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return 0;
    UINT state = StoredState(window, *s, i);
    // Selection and focus are removed even if the callback mask names them. When the caller wants
    // none of the owner's bits, asked is 0 and no notification goes out.
    const UINT asked = s->callbackMask & mask & ~static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED);
    if (asked)
    {
        Display d;
        AskOwner(window, i, 0, LVIF_STATE, d, OwnerData(window) ? 0 : s->items[static_cast<size_t>(i)].data);
        // Replaces just the asked bits. A stored 0x1002, asked bits 0xF000 and an answer of 0x2001
        // give 0x0002 | 0x2000 = 0x2002.
        state = (state & ~asked) | (d.state & asked);
    }
    return state & mask;
}

// Collects text, image, indent and state of one cell, from the stored item or from the owner where
// a callback marker stands. It may send notifications, so callers fetch their state again
// afterwards. A dead window or an index out of range gives the defaults.
Display DisplayOf(HWND window, int i, int sub, UINT mask)
{
    Display d;
    ListState* s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return d;
    if (OwnerData(window))
    {
        // For a virtual list text, image and indent come from the owner. State is fetched apart
        // from them, because selection and focus are the control's even here.
        AskOwner(window, i, sub, mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT), d, 0);
        if (ListState* now = Fresh(window); now && (mask & LVIF_STATE) && Valid(window, *now, i))
            d.state = StateOfItem(window, i, 0xFFFFu);
        return d;
    }
    const Item& item = s->items[static_cast<size_t>(i)];
    d.data = item.data;
    // The fields to be asked are gathered first, so an item with several callbacks costs one
    // notification for them and not one for each field.
    UINT ask = 0;
    if (sub == 0)
    {
        if (mask & LVIF_TEXT)
        {
            if (item.textCallback)
                ask |= LVIF_TEXT;
            else
                d.text = item.text;
        }
        if (mask & LVIF_IMAGE)
        {
            d.image = item.image;
            if (item.image == I_IMAGECALLBACK)
                ask |= LVIF_IMAGE;
        }
        if (mask & LVIF_INDENT)
        {
            d.indent = item.indent;
            if (item.indent == I_INDENTCALLBACK)
                ask |= LVIF_INDENT;
        }
    }
    else if (static_cast<size_t>(sub) <= item.subs.size())
    {
        const SubItem& si = item.subs[static_cast<size_t>(sub - 1)];
        if (mask & LVIF_TEXT)
        {
            if (si.callback)
                ask |= LVIF_TEXT;
            else
                d.text = si.text;
        }
        if (mask & LVIF_IMAGE)
        {
            d.image = si.image;
            if (si.image == I_IMAGECALLBACK)
                ask |= LVIF_IMAGE;
        }
    }
    else
        d.image = I_IMAGENONE;
    if (mask & LVIF_STATE)
        d.state = StoredState(window, *s, i);
    if (ask)
    {
        // Taken out before the call: item refers into a vector that the owner's handler may
        // change.
        const LPARAM data = item.data;
        AskOwner(window, i, sub, ask, d, data);
    }
    if (mask & LVIF_STATE && s->callbackMask)
        d.state = StateOfItem(window, i, 0xFFFFu);
    return d;
}

// Reads the stored indent without a notification, so AreasOf can be used anywhere in layout and
// painting. The negative I_INDENTCALLBACK and virtual lists count as 0.
int IndentOf(HWND window, const ListState& s, int i)
{
    if (OwnerData(window) || !Valid(window, s, i))
        return 0;
    return std::max(0, s.items[static_cast<size_t>(i)].indent);
}

// ---- Painting helpers ----
void InvalidateItem(HWND window, int i)
{
    ListState* s = Fresh(window);
    if (!s || !Valid(window, *s, i) || !s->redraw)
        return;
    // Report rows are widened below to the client's right edge, the same width Paint tests against
    // the clip.
    RECT r = CellOf(window, *s, i);
    if (View(window) == LVS_REPORT)
        r.right = std::max(r.right, ClientRect(window).right);
    InvalidateRect(window, &r, TRUE);
}

// Does nothing while redraw is off; WM_SETREDRAW invalidates the window itself when it is turned
// on again.
void InvalidateAll(HWND window)
{
    if (ListState* s = Fresh(window); s && s->redraw)
        InvalidateRect(window, nullptr, TRUE);
}

// ---- Scrolling and layout ----
int MaxScrollY(HWND window, const ListState& s)
{
    const RECT a = ViewArea(window, s);
    const int n = Count(window, s);
    switch (View(window))
    {
    // In rows: 100 items and 13 rows to a page give 87, where the last item stands at the bottom
    // of a full page.
    case LVS_REPORT: return std::max(0, n - RowsPerPage(window, s));
    case LVS_LIST: return 0;
    default:
    {
        const SIZE cell = View(window) == LVS_ICON ? Spacing(s) : SmallCell(s);
        const int per = PerRow(window, s);
        // 64 bits, since rows times height can pass the range of int: 100,000,000 items at one to
        // a row and 74 pixels each make 7,400,000,000.
        int64_t bottom = static_cast<int64_t>((n + per - 1) / per) * cell.cy;
        // Items placed by the owner can lie below the grid and then extend the range.
        for (const auto& [i, p] : s.positions)
            bottom = std::max<int64_t>(bottom, p.y + cell.cy);
        // The cap of INT32_MAX / 2 leaves room for what is added to it later: the client height in
        // UpdateScrollBars and the INT32_MAX / 4 of SB_BOTTOM in ScrollBy.
        return static_cast<int>(std::clamp<int64_t>(bottom - (a.bottom - a.top), 0, INT32_MAX / 2));
    }
    }
}

int MaxScrollX(HWND window, const ListState& s)
{
    const RECT a = ViewArea(window, s);
    const int n = Count(window, s);
    switch (View(window))
    {
    case LVS_REPORT: return std::max(0, TotalColumnsWidth(s) - static_cast<int>(a.right - a.left));
    case LVS_LIST:
    {
        const int per = PerColumn(window, s), w = ListColumnWidth(s);
        // Rounded up, so that a partly filled column counts: 23 items at 10 to a column make 3.
        const int columns = (n + per - 1) / per;
        return std::max(0, columns - static_cast<int>(a.right - a.left) / std::max(1, w));
    }
    default:
    {
        const SIZE cell = View(window) == LVS_ICON ? Spacing(s) : SmallCell(s);
        // The grid wraps at the client's width, so the horizontal range here comes from placed
        // items alone.
        int right = 0;
        for (const auto& [i, p] : s.positions)
            right = std::max(right, static_cast<int>(p.x + cell.cx));
        return std::max(0, right - static_cast<int>(a.right - a.left));
    }
    }
}

// Writes count, page and position to both bars in the units of the view. scroll has to be clamped
// before. Changing a bar can resize the client area and so run WM_SIZE, which is why callers look
// at the state again.
void UpdateScrollBars(HWND window, ListState& s)
{
    if (StyleOf(window) & LVS_NOSCROLL)
        return;
    const RECT a = ViewArea(window, s);
    const int n = Count(window, s);
    SCROLLINFO v{};
    v.cbSize = sizeof(v);
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    SCROLLINFO h = v;
    switch (View(window))
    {
    case LVS_REPORT:
        // The range of a scroll bar includes its maximum, and the furthest position is nMax -
        // nPage + 1. With n - 1 that comes to n minus the page, the same limit as MaxScrollY.
        v.nMax = std::max(0, n - 1);
        v.nPage = static_cast<UINT>(RowsPerPage(window, s));
        v.nPos = s.scroll.y;
        h.nMax = std::max(0, TotalColumnsWidth(s) - 1);
        h.nPage = static_cast<UINT>(std::max<LONG>(0, a.right - a.left));
        h.nPos = s.scroll.x;
        break;
    case LVS_LIST:
    {
        const int per = PerColumn(window, s);
        // A range of 0 with a page of 1 needs no bar: list view scrolls sideways.
        v.nMax = 0;
        v.nPage = 1;
        h.nMax = std::max(0, (n + per - 1) / per - 1);
        h.nPage = static_cast<UINT>(std::max(1, static_cast<int>(a.right - a.left) / ListColumnWidth(s)));
        h.nPos = s.scroll.x;
        break;
    }
    default:
        // Built backwards from the greatest offset: adding the client height and taking 1 away
        // makes the bar's furthest position equal MaxScrollY.
        v.nMax = std::max(0, MaxScrollY(window, s) + static_cast<int>(a.bottom - a.top) - 1);
        v.nPage = static_cast<UINT>(std::max<LONG>(0, a.bottom - a.top));
        v.nPos = s.scroll.y;
        h.nMax = std::max(0, MaxScrollX(window, s) + static_cast<int>(a.right - a.left) - 1);
        h.nPage = static_cast<UINT>(std::max<LONG>(0, a.right - a.left));
        h.nPos = s.scroll.x;
        break;
    }
    SetScrollInfo(window, SB_VERT, &v, TRUE);
    // The first call can lead to messages, so the window is tested before the second. h is a local
    // copy and still good.
    if (Fresh(window))
        SetScrollInfo(window, SB_HORZ, &h, TRUE);
}

// The line height in the list's own font. The old font goes back into the context before it is
// released.
int MeasureLine(HWND window, const ListState& s)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    const int h = LineHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return h;
}

// Shows the header over the report view or hides it, and records its height, on which ViewArea and
// with it the place of each row depend.
void PlaceHeader(HWND window, ListState& s)
{
    if (!s.header)
        return;
    const bool shown = View(window) == LVS_REPORT && !(StyleOf(window) & LVS_NOCOLUMNHEADER);
    if (!shown)
    {
        s.headerHeight = 0;
        ShowWindow(s.header, SW_HIDE);
        return;
    }
    RECT r = ClientRect(window);
    WINDOWPOS wp{};
    HDLAYOUT layout{&r, &wp};
    // The header answers by filling wp with the place it wants inside r; its height becomes
    // headerHeight.
    SendMessageW(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    if (ListState* now = Fresh(window))
    {
        now->headerHeight = wp.cy;
        // Moved left by the scroll offset and widened by as much, so it scrolls with the columns
        // and still reaches the right edge. Scrolled by 50 in a client area 300 wide, it starts at
        // -50 and is at least 350 wide.
        SetWindowPos(now->header, nullptr, -now->scroll.x, 0, std::max(wp.cx + now->scroll.x, TotalColumnsWidth(*now)),
                     wp.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
}

// Brings the position back into range after the count, the size or the column widths changed. It
// belongs before UpdateScrollBars, which passes the position on as it finds it.
void ClampScroll(HWND window, ListState& s)
{
    s.scroll.y = std::clamp(s.scroll.y, 0, MaxScrollY(window, s));
    s.scroll.x = std::clamp(s.scroll.x, 0, MaxScrollX(window, s));
}

// Computes line and row height, the header's place, the scroll position and the bars anew. Needed
// after a change of font, images, columns, style or size; for a changed count Rescroll does. It
// invalidates nothing, so callers do that themselves.
void Relayout(HWND window)
{
    ListState* s = Fresh(window);
    if (!s || s->inLayout)
        return;
    // The returns inside the loop need not clear the flag, as they are taken when the state itself
    // is gone.
    s->inLayout = true;
    s->lineHeight = MeasureLine(window, *s);
    const SIZE st = HasStateImages(*s) ? StateIcon(*s) : SIZE{0, 0};
    // The tallest part decides. A line of 16, no small images and no state images give max(20, 18,
    // 2) = 20.
    s->rowHeight = std::max({s->lineHeight + 4, static_cast<int>(SmallIcon(*s).cy) + 2, static_cast<int>(st.cy) + 2});
    // Showing or hiding a bar changes the client area: twice settles it.
    for (int pass = 0; pass < 2; ++pass)
    {
        PlaceHeader(window, *s);
        s = Fresh(window);
        if (!s)
            return;
        ClampScroll(window, *s);
        UpdateScrollBars(window, *s);
        s = Fresh(window);
        if (!s)
            return;
    }
    s->inLayout = false;
}

// After the count changed: the bars and the scroll position, without measuring again.
void Rescroll(HWND window)
{
    ListState* s = Fresh(window);
    if (!s || s->inLayout)
        return;
    ClampScroll(window, *s);
    UpdateScrollBars(window, *s);
}

// Scrolls by so many units of the view (rows in report view, columns in list view, pixels else).
void ScrollBy(HWND window, int dx, int dy)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    const POINT before = s->scroll;
    s->scroll.x += dx;
    s->scroll.y += dy;
    // Clamped before the comparison, so scrolling against the end of the range counts as no
    // movement: nothing is repainted and an open label edit stays open.
    ClampScroll(window, *s);
    if (s->scroll.x == before.x && s->scroll.y == before.y)
        return;
    // An edit over a label that moves away ends, keeping its text.
    if (s->edit)
        EndEdit(window, true);
    s = Fresh(window);
    if (!s)
        return;
    // The header is a window of its own, which repainting the list does not move; it has to be
    // placed again at the new offset.
    if (s->header && s->scroll.x != before.x && View(window) == LVS_REPORT)
        PlaceHeader(window, *s);
    UpdateScrollBars(window, *s);
    InvalidateAll(window);
}

// Scrolls no further than it must to show the item. With partialOk an item cut off at the bottom
// or right edge is left where it is; one that starts above or left of the area is brought in
// regardless.
void EnsureVisible(HWND window, int i, bool partialOk)
{
    ListState* s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return;
    const RECT a = ViewArea(window, *s);
    const RECT r = CellOf(window, *s, i);
    switch (View(window))
    {
    case LVS_REPORT:
    {
        // An item below the page becomes its last row: with 13 rows, scroll.y 0 and item 20 the
        // step is 20 - 13 + 1 = 8, and rows 8 to 20 show.
        const int per = RowsPerPage(window, *s);
        if (i < s->scroll.y)
            ScrollBy(window, 0, i - s->scroll.y);
        else if (i >= s->scroll.y + per && !(partialOk && r.top < a.bottom))
            ScrollBy(window, 0, i - per + 1 - s->scroll.y);
        return;
    }
    case LVS_LIST:
    {
        const int per = PerColumn(window, *s);
        // The same reckoning as in report view, with columns in place of rows; the item's row
        // within its column does not matter.
        const int column = i / per;
        const int shown = std::max(1, static_cast<int>(a.right - a.left) / ListColumnWidth(*s));
        if (column < s->scroll.x)
            ScrollBy(window, column - s->scroll.x, 0);
        else if (column >= s->scroll.x + shown && !(partialOk && r.left < a.right))
            ScrollBy(window, column - shown + 1 - s->scroll.x, 0);
        return;
    }
    default:
    {
        // For an item larger than the area the min below keeps its top left corner in view: 50
        // pixels too low at the bottom but 20 below the top edge scrolls by 20.
        int dy = 0, dx = 0;
        if (r.top < a.top)
            dy = r.top - a.top;
        else if (r.bottom > a.bottom && !(partialOk && r.top < a.bottom))
            dy = std::min(r.bottom - a.bottom, r.top - a.top);
        if (r.left < a.left)
            dx = r.left - a.left;
        else if (r.right > a.right && !(partialOk && r.left < a.right))
            dx = std::min(r.right - a.right, r.left - a.left);
        ScrollBy(window, dx, dy);
        return;
    }
    }
}

// The indices that may show in a client rectangle: [first, last], empty when first > last. The
// items placed by LVM_SETITEMPOSITION come on top of it.
void VisibleRange(HWND window, const ListState& s, const RECT& area, int& first, int& last)
{
    const int n = Count(window, s);
    first = 0;
    // The empty range returned for an empty list or an area outside the view; loops from first to
    // last then do not run.
    last = -1;
    if (n == 0)
        return;
    const RECT a = ViewArea(window, s);
    const RECT r{std::max(area.left, a.left), std::max(area.top, a.top), std::min(area.right, a.right),
                 std::min(area.bottom, a.bottom)};
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    switch (View(window))
    {
    case LVS_REPORT:
        // The rows under the first and the last pixel. bottom is exclusive, hence the - 1 below:
        // 36 pixels of rows 18 high are rows 0 and 1, not 0 to 2.
        first = s.scroll.y + static_cast<int>(r.top - a.top) / s.rowHeight;
        last = s.scroll.y + static_cast<int>(r.bottom - 1 - a.top) / s.rowHeight;
        break;
    case LVS_LIST:
    {
        const int per = PerColumn(window, s), w = ListColumnWidth(s);
        // The columns under the left and right edge. 64 bits because they are multiplied by the
        // rows per column next.
        const int64_t c0 = s.scroll.x + r.left / w, c1 = s.scroll.x + (r.right - 1) / w;
        first = static_cast<int>(std::min<int64_t>(c0 * per, n));
        // The last column is taken whole: columns 1 to 2 with 10 rows each cover items 10 to 29,
        // cut to n - 1. Callers still test the single cells.
        last = static_cast<int>(std::min<int64_t>((c1 + 1) * per - 1, n - 1));
        break;
    }
    default:
    {
        const SIZE cell = View(window) == LVS_ICON ? Spacing(s) : SmallCell(s);
        const int per = PerRow(window, s);
        // scroll.y is in pixels here and joined to the position before dividing, in 64 bits
        // because the sum may be large.
        const int64_t r0 = (static_cast<int64_t>(s.scroll.y) + r.top) / cell.cy;
        const int64_t r1 = (static_cast<int64_t>(s.scroll.y) + r.bottom - 1) / cell.cy;
        first = static_cast<int>(std::min<int64_t>(r0 * per, n));
        last = static_cast<int>(std::min<int64_t>((r1 + 1) * per - 1, n - 1));
        break;
    }
    }
    // first may end as n while last stops at n - 1. Below the last item that gives an empty range
    // and not a wrong item.
    first = std::clamp(first, 0, n);
    last = std::clamp(last, -1, n - 1);
}

// ---- Hit testing ----
int HitItem(HWND window, const ListState& s, POINT p, UINT& flags, int* sub)
{
    // Finds the item under a client point. Outside the view area the flags tell the direction and
    // the result is -1; the header's strip counts as above.
    const RECT a = ViewArea(window, s);
    const RECT client = ClientRect(window);
    flags = 0;
    if (sub)
        *sub = 0;
    if (p.y < a.top)
        flags |= LVHT_ABOVE;
    else if (p.y >= client.bottom)
        flags |= LVHT_BELOW;
    if (p.x < 0)
        flags |= LVHT_TOLEFT;
    else if (p.x >= client.right)
        flags |= LVHT_TORIGHT;
    if (flags)
        return -1;
    const RECT probe{p.x, p.y, p.x + 1, p.y + 1};
    std::vector<int> candidates;
    // Placed items can be anywhere, so all of them are tested, and before those of the grid.
    for (const auto& [i, pos] : s.positions)
        candidates.push_back(i);
    // A rectangle of one pixel narrows the grid to the row or column below the point, so the cost
    // does not grow with the number of items.
    int first = 0, last = -1;
    VisibleRange(window, s, probe, first, last);
    for (int i = first; i <= last && candidates.size() < 4096; ++i)
        if (!s.positions.count(i))
            candidates.push_back(i);
    for (int i : candidates)
    {
        if (!Valid(window, s, i))
            continue;
        const Areas areas = AreasOf(window, s, i);
        if (!PtInRect(&areas.bounds, p))
            continue;
        if (View(window) == LVS_REPORT)
        {
            // Finds the column by adding up widths in display order; -1 means right of the last
            // one.
            int x = static_cast<int>(areas.bounds.left), column = -1;
            for (int c : s.order)
            {
                const int w = std::max(0, s.columns[static_cast<size_t>(c)].width);
                if (p.x >= x && p.x < x + w)
                {
                    column = c;
                    break;
                }
                x += w;
            }
            if (sub)
                *sub = column < 0 ? 0 : s.columns[static_cast<size_t>(column)].subItem;
            // Column 0 goes on to the tests of state image, icon and label below. Another column
            // hits when the whole row selects, or when the caller passed sub and so asked for the
            // cell.
            if (column != 0)
            {
                if (column < 0 || !(s.exStyle & LVS_EX_FULLROWSELECT))
                {
                    if (sub && column >= 0)
                    {
                        flags = LVHT_ONITEMLABEL;
                        return i;
                    }
                    continue;
                }
                flags = LVHT_ONITEMLABEL;
                return i;
            }
        }
        // The state image is tested first: ButtonDown toggles a check box on exactly this flag.
        if (HasStateImages(s) && PtInRect(&areas.state, p))
            flags = LVHT_ONITEMSTATEICON;
        else if (PtInRect(&areas.icon, p))
            flags = LVHT_ONITEMICON;
        else if (View(window) == LVS_ICON && !PtInRect(&areas.label, p) && !PtInRect(&areas.icon, p))
            flags = LVHT_ONITEMLABEL; // the cell's margins count as the label
        else
            flags = LVHT_ONITEMLABEL;
        return i;
    }
    // Inside the view area but on no item.
    flags = LVHT_NOWHERE;
    return -1;
}

// ---- State changes ----
// Changes one item's state as the owner is told: LVN_ITEMCHANGING (which may refuse), the change,
// LVN_ITEMCHANGED. False when refused or when the item is gone.
bool ChangeState(HWND window, int i, UINT state, UINT mask);

// Moves the focus in two steps, so the owner hears of the loss before the gain; -1 takes it away
// altogether. It has no result, so callers that depend on the outcome read s->focus.
void Focus(HWND window, int i)
{
    ListState* s = Fresh(window);
    if (!s || s->focus == i)
        return;
    if (s->focus >= 0 && Valid(window, *s, s->focus))
        ChangeState(window, s->focus, 0, LVIS_FOCUSED);
    if (i >= 0)
        ChangeState(window, i, LVIS_FOCUSED, LVIS_FOCUSED);
}

// mask names the bits to change, state gives their values. A call that would change nothing
// returns true without a notification. Nested calls and handlers may alter the list in between,
// which is why the item is tested again after each of them.
bool ChangeState(HWND window, int i, UINT state, UINT mask)
{
    ListState* s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return false;
    const UINT old = StoredState(window, *s, i);
    // Bits outside the mask survive: with old LVIS_FOCUSED (1) and mask and state LVIS_SELECTED
    // (2), (1 & ~2) | (2 & 2) = 3.
    UINT now = (old & ~mask) | (state & mask);
    if (now == old)
        return true;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = OwnerData(window) ? 0 : s->items[static_cast<size_t>(i)].data;
    // A virtual list tells only what changed, never asking first.
    if (!OwnerData(window) && Notify(window, LVN_ITEMCHANGING, &nm.hdr))
        return false;
    s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return false;
    // A single-selection list loses its other selected item first; focus moves, never doubles.
    if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (StyleOf(window) & LVS_SINGLESEL))
    {
        // Steps by asking for the next selected index after the last, since each nested call
        // changes the ranges; an iterator over them would not outlive that.
        for (int other = s->selected.NextFrom(0); other >= 0; other = s->selected.NextFrom(other + 1))
        {
            if (other == i)
                continue;
            // The nested call clears a bit, so it does not come back into this block and the
            // recursion ends there.
            ChangeState(window, other, 0, LVIS_SELECTED);
            s = Fresh(window);
            if (!s || !Valid(window, *s, i))
                return false;
            if (s->selected.Contains(other))
                return false; // the owner kept the other one
        }
    }
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED) && s->focus >= 0 && s->focus != i)
    {
        const int previous = s->focus;
        ChangeState(window, previous, 0, LVIS_FOCUSED);
        s = Fresh(window);
        if (!s || !Valid(window, *s, i))
            return false;
        // A refusal does not stop the focus from moving: if the previous item still holds it, it
        // is taken away here, because there is just one focus to give.
        if (s->focus == previous)
            s->focus = -1;
    }
    // Read a second time, because handlers of the notifications above may have changed this very
    // item. LVN_ITEMCHANGED then reports the state it really had before.
    const UINT before = StoredState(window, *s, i);
    now = (before & ~mask) | (state & mask);
    if (now & LVIS_SELECTED)
        s->selected.Add(i, i);
    else
        s->selected.Remove(i, i);
    if (now & LVIS_FOCUSED)
        s->focus = i;
    else if (s->focus == i)
        s->focus = -1;
    // Selection and focus are left out: they live in the ranges and the focus index, and a second
    // copy here could come to disagree with them.
    if (!OwnerData(window))
        s->items[static_cast<size_t>(i)].state = now & ~static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED);
    InvalidateItem(window, i);
    nm.uOldState = before;
    nm.uNewState = now;
    Notify(window, LVN_ITEMCHANGED, &nm.hdr);
    return true;
}

// Every selected item but keep loses its selection; a virtual list tells it in one notification.
void ClearSelection(HWND window, int keep)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    if (OwnerData(window))
    {
        const bool kept = keep >= 0 && s->selected.Contains(keep);
        // With 5 items selected and keep among them, 4 lose their selection. At 0 nothing changes
        // and the owner hears nothing.
        const int64_t others = s->selected.Count() - (kept ? 1 : 0);
        if (others <= 0)
            return;
        s->selected.Clear();
        if (kept)
            s->selected.Add(keep, keep);
        InvalidateAll(window);
        NMLISTVIEW nm{};
        // An index of -1 tells the owner of a virtual list that the change concerns all items and
        // not a single one.
        nm.iItem = -1;
        nm.uOldState = LVIS_SELECTED;
        nm.uNewState = 0;
        nm.uChanged = LVIF_STATE;
        Notify(window, LVN_ITEMCHANGED, &nm.hdr);
        return;
    }
    // The indices are copied out first, since ChangeState alters the ranges this loop walks.
    std::vector<int> victims;
    for (const auto& [a, b] : s->selected.Ranges())
        for (int i = a; i <= b; ++i)
            if (i != keep)
                victims.push_back(i);
    for (int i : victims)
        ChangeState(window, i, 0, LVIS_SELECTED);
}

// Selects [first, last] (already in order) on top of what stays selected.
void SelectRange(HWND window, int first, int last)
{
    ListState* s = Fresh(window);
    if (!s || first > last)
        return;
    if (OwnerData(window))
    {
        s->selected.Add(first, last);
        InvalidateAll(window);
        // One record for the whole range: selecting items 0 to 999,999 of a virtual list costs one
        // range and one notification.
        NMLVODSTATECHANGE od{};
        od.iFrom = first;
        od.iTo = last;
        od.uNewState = LVIS_SELECTED;
        od.uOldState = 0;
        Notify(window, LVN_ODSTATECHANGED, &od.hdr);
        return;
    }
    for (int i = first; i <= last; ++i)
    {
        ChangeState(window, i, LVIS_SELECTED, LVIS_SELECTED);
        s = Fresh(window);
        // The owner may delete items while it hears of a change. Once last is gone the remaining
        // indices mean other items, so the loop stops.
        if (!s || last >= Count(window, *s))
            return;
    }
}

// A selection as a click or a key makes it: plain selects only the item, Ctrl toggles it or
// only moves the focus (keys), Shift selects from the mark.
void UserSelect(HWND window, int i, bool shift, bool ctrl, bool fromKey)
{
    ListState* s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return;
    // A single-selection list has no ranges and no toggling, so Shift and Ctrl count there as a
    // plain choice.
    const bool single = StyleOf(window) & LVS_SINGLESEL;
    if (single || (!shift && !ctrl))
    {
        // The item itself is kept, so that choosing an already selected one does not deselect and
        // select it again before the owner's eyes.
        ClearSelection(window, i);
        // Both bits in one call, so the owner gets one LVN_ITEMCHANGED for the newly chosen item.
        ChangeState(window, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if ((s = Fresh(window)))
            s->mark = i;
        return;
    }
    if (shift)
    {
        // Without a mark the range is the item alone. With the mark at 3 a Shift click on 7
        // selects 3 to 7 and the next on 1 selects 1 to 3, because the mark stays behind while the
        // focus moves.
        const int mark = Valid(window, *s, s->mark) ? s->mark : i;
        if (!ctrl)
            ClearSelection(window, -1);
        SelectRange(window, std::min(mark, i), std::max(mark, i));
        Focus(window, i);
        if ((s = Fresh(window)))
            s->mark = mark;
        return;
    }
    // Ctrl alone.
    if (fromKey)
        Focus(window, i);
    else
    {
        // Ctrl with a click flips this item's selection, leaves the others alone and makes it
        // focus and mark, so a Shift click afterwards extends from here.
        const bool was = s->selected.Contains(i);
        ChangeState(window, i, (was ? 0u : static_cast<UINT>(LVIS_SELECTED)) | LVIS_FOCUSED,
                    LVIS_SELECTED | LVIS_FOCUSED);
        if ((s = Fresh(window)))
            s->mark = i;
    }
}

// ---- Notifications of the mouse and keys ----
UINT KeyFlags()
{
    UINT f = 0;
    // The high bit of GetKeyState means down, which makes the result negative.
    if (GetKeyState(VK_SHIFT) < 0)
        f |= LVKF_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        f |= LVKF_CONTROL;
    if (GetKeyState(VK_MENU) < 0)
        f |= LVKF_ALT;
    return f;
}

// Tells the owner of a click or an activation. An index of -1 goes out as it is, with neither
// state nor data, so clicks on empty space are heard too. Of the callers, RightUp alone looks at
// the answer.
LRESULT NotifyActivate(HWND window, UINT code, int i, int sub, POINT p)
{
    ListState* s = Fresh(window);
    NMITEMACTIVATE nm{};
    nm.iItem = i;
    nm.iSubItem = sub;
    nm.ptAction = p;
    nm.uKeyFlags = KeyFlags();
    if (s && Valid(window, *s, i))
    {
        nm.uNewState = nm.uOldState = StoredState(window, *s, i);
        if (!OwnerData(window))
            nm.lParam = s->items[static_cast<size_t>(i)].data;
    }
    return Notify(window, code, &nm.hdr);
}

// Callers pass the point where the button went down, not where the movement was noticed, so the
// owner gets the place on the item that was grabbed.
void NotifyDrag(HWND window, UINT code, int i, POINT p)
{
    ListState* s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.ptAction = p;
    nm.lParam = OwnerData(window) ? 0 : s->items[static_cast<size_t>(i)].data;
    Notify(window, code, &nm.hdr);
}

// ---- Label editing ----
void EndEdit(HWND window, bool accept);

// The edit class's own procedure, which every label edit goes on to: kept apart from any list,
// since an edit may hear its last messages after its list is gone.
WNDPROC& LabelEditBase()
{
    // Null until the first label edit is opened; LabelEditProc copes with that by going to
    // DefWindowProcW.
    static WNDPROC base = nullptr;
    return base;
}

// Return and loss of the focus keep the text, Escape drops it. An edit that the list no longer
// names as its own goes straight to the class's procedure, which covers messages that arrive while
// it is being closed.
LRESULT CALLBACK LabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC base = LabelEditBase();
    if (!base)
        return DefWindowProcW(edit, message, wParam, lParam);
    HWND list = GetParent(edit);
    ListState* s = Fresh(list);
    if (!s || s->edit != edit)
        return CallWindowProcW(base, edit, message, wParam, lParam);
    switch (message)
    {
    // In a dialog Return and Escape would otherwise go to its default and cancel buttons instead
    // of reaching this procedure.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | CallWindowProcW(base, edit, message, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN)
        {
            EndEdit(list, true);
            return 0;
        }
        if (wParam == VK_ESCAPE)
        {
            EndEdit(list, false);
            return 0;
        }
        break;
    case WM_CHAR:
        // Drops the characters of the two keys handled above, which a single-line edit answers
        // with a beep.
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            return 0;
        break;
    case WM_KILLFOCUS:
    {
        // The edit deals with the loss of focus first, because EndEdit destroys its window.
        const LRESULT r = CallWindowProcW(base, edit, message, wParam, lParam);
        EndEdit(list, true);
        return r;
    }
    default: break;
    }
    return CallWindowProcW(base, edit, message, wParam, lParam);
}

void SetItemText(HWND window, int i, int sub, const char16_t* text);

// Opens an edit over the item's label and returns it, or null when the item is gone or the owner
// answers LVN_BEGINLABELEDITW with nonzero. An edit already open is closed first, keeping its
// text.
HWND BeginEdit(HWND window, int i)
{
    ListState* s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return nullptr;
    if (s->edit)
        EndEdit(window, true);
    EnsureVisible(window, i, false);
    const Display d = DisplayOf(window, i, 0, LVIF_TEXT | LVIF_STATE);
    s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return nullptr;
    // A copy for the record, whose pointer is writable. The edit is filled from d.text, so what a
    // handler writes into this copy does not show.
    std::u16string text = d.text;
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    di.item.iItem = i;
    di.item.pszText = text.data();
    di.item.cchTextMax = static_cast<int>(text.size()) + 1;
    di.item.state = d.state;
    di.item.lParam = OwnerData(window) ? 0 : s->items[static_cast<size_t>(i)].data;
    if (Notify(window, LVN_BEGINLABELEDITW, &di.hdr))
        return nullptr;
    s = Fresh(window);
    // The owner's handler may have removed the item or opened another edit; that other edit then
    // stays.
    if (!s || !Valid(window, *s, i) || s->edit)
        return nullptr;
    const Areas areas = AreasOf(window, *s, i);
    RECT r = areas.label;
    // In icon view the edit covers one line at the cell's width. Elsewhere it is at least 80
    // pixels wide, so that a narrow column still leaves room to type.
    if (View(window) == LVS_ICON)
        r.bottom = r.top + s->lineHeight + 6;
    else
        r.right = std::max(r.right, r.left + 80);
    HWND edit = CreateWindowExW(0, u"Edit", d.text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, window, nullptr, nullptr, nullptr);
    s = Fresh(window);
    if (!edit || !s)
        return nullptr;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(DrawingFont(s->font)), FALSE);
    // 1023 characters, the most EndEdit reads back.
    SendMessageW(edit, EM_LIMITTEXT, kMaxText - 1, 0);
    // Replaced after creation, so the messages of creation run in the class's procedure. Label
    // edits share that class, so the first base stored serves the later ones too.
    const auto base = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelEditProc)));
    if (!LabelEditBase())
        LabelEditBase() = base;
    // Recorded before the focus moves: LabelEditProc handles its keys and the loss of focus only
    // for the edit named in the state.
    s->edit = edit;
    s->editItem = i;
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
    return edit;
}

// Closes the open edit. A nonzero answer to LVN_ENDLABELEDITW puts the text into the item; for a
// virtual list or a callback text the owner stores it itself. With accept false the owner gets a
// null text and nothing is stored.
void EndEdit(HWND window, bool accept)
{
    ListState* s = Fresh(window);
    if (!s || !s->edit || s->editEnding)
        return;
    s->editEnding = true;
    HWND edit = s->edit;
    const int i = s->editItem;
    std::u16string text;
    if (accept)
    {
        // One character more than the text, because GetWindowTextW writes a terminator; the resize
        // then keeps what was really copied.
        const int n = std::clamp(GetWindowTextLengthW(edit), 0, kMaxText - 1);
        text.assign(static_cast<size_t>(n) + 1, u'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), n + 1)));
    }
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = i;
    // Null tells the owner that editing was cancelled.
    di.item.pszText = accept ? text.data() : nullptr;
    di.item.cchTextMax = accept ? static_cast<int>(text.size()) + 1 : 0;
    if (Valid(window, *s, i) && !OwnerData(window))
        di.item.lParam = s->items[static_cast<size_t>(i)].data;
    // Noted while the edit still exists. When the user clicked into another window, the focus is
    // left there and not pulled back to the list.
    const bool hadFocus = GetFocus() == edit;
    const LRESULT keep = Notify(window, LVN_ENDLABELEDITW, &di.hdr);
    s = Fresh(window);
    if (!s)
        return;
    if (accept && keep && Valid(window, *s, i) && !OwnerData(window) && !s->items[static_cast<size_t>(i)].textCallback)
        SetItemText(window, i, 0, text.c_str());
    s = Fresh(window);
    if (!s)
        return;
    // Cleared before the focus moves and the window goes: both make the edit lose the focus, and
    // LabelEditProc must no longer take it for the list's edit then.
    s->edit = nullptr;
    s->editItem = -1;
    if (hadFocus)
        SetFocus(window);
    // The owner may have destroyed it while handling the notification.
    if (IsWindow(edit))
        DestroyWindow(edit);
    if ((s = Fresh(window)))
        s->editEnding = false;
    InvalidateAll(window);
}

// ---- Items ----
void SetItemText(HWND window, int i, int sub, const char16_t* text)
{
    ListState* s = Fresh(window);
    if (!s || OwnerData(window) || !Valid(window, *s, i) || sub < 0)
        return;
    Item& item = s->items[static_cast<size_t>(i)];
    // The marker is told by comparing the pointer and is not to be read as text. A null pointer
    // gives an empty text without a callback.
    const bool callback = text == LPSTR_TEXTCALLBACKW;
    std::u16string value = text && !callback ? std::u16string(text) : std::u16string();
    if (sub == 0)
    {
        item.text = std::move(value);
        item.textCallback = callback;
    }
    else
    {
        // Sub-items come into being on demand: setting number 3 of an item that has none adds
        // empty ones for 1 and 2 too.
        if (item.subs.size() < static_cast<size_t>(sub))
            item.subs.resize(static_cast<size_t>(sub));
        item.subs[static_cast<size_t>(sub - 1)].text = std::move(value);
        item.subs[static_cast<size_t>(sub - 1)].callback = callback;
    }
    InvalidateItem(window, i);
}

// Applies the fields named in the mask. For a virtual list that is the state alone, the rest being
// the owner's. False for a bad index or when the owner refuses the change of state.
bool SetItem(HWND window, const LVITEMW* lv)
{
    ListState* s = Fresh(window);
    if (!lv || !s || !Valid(window, *s, lv->iItem) || lv->iSubItem < 0)
        return false;
    const int i = lv->iItem;
    if (!OwnerData(window))
    {
        if (lv->mask & LVIF_TEXT)
            SetItemText(window, i, lv->iSubItem, lv->pszText);
        Item& item = s->items[static_cast<size_t>(i)];
        if (lv->iSubItem == 0)
        {
            if (lv->mask & LVIF_IMAGE)
                item.image = lv->iImage;
            if (lv->mask & LVIF_PARAM)
                item.data = lv->lParam;
            if (lv->mask & LVIF_INDENT)
                item.indent = lv->iIndent;
        }
        else if (lv->mask & LVIF_IMAGE)
        {
            if (item.subs.size() < static_cast<size_t>(lv->iSubItem))
                item.subs.resize(static_cast<size_t>(lv->iSubItem));
            item.subs[static_cast<size_t>(lv->iSubItem - 1)].image = lv->iImage;
        }
        InvalidateItem(window, i);
    }
    // State comes last because it notifies the owner, after which the reference to the item could
    // no longer be relied on.
    if ((lv->mask & LVIF_STATE) && lv->iSubItem == 0)
        return ChangeState(window, i, lv->state, lv->stateMask);
    return true;
}

// Fills the fields named in the mask and leaves the others alone. The text is copied into the
// caller's buffer; pszText keeps pointing at it. A virtual list reports 0 as the item's data.
bool GetItem(HWND window, LVITEMW* lv)
{
    ListState* s = Fresh(window);
    if (!lv || !s || !Valid(window, *s, lv->iItem) || lv->iSubItem < 0)
        return false;
    const Display d = DisplayOf(window, lv->iItem, lv->iSubItem, lv->mask);
    s = Fresh(window);
    if (!s || !Valid(window, *s, lv->iItem))
        return false;
    if ((lv->mask & LVIF_TEXT) && lv->pszText && lv->pszText != LPSTR_TEXTCALLBACKW && lv->cchTextMax > 0)
        CopyText(d.text, static_cast<WPARAM>(lv->cchTextMax), reinterpret_cast<LPARAM>(lv->pszText));
    if (lv->mask & LVIF_IMAGE)
        lv->iImage = d.image;
    // Taken from StateOfItem so that the caller's stateMask decides which bits the owner is asked
    // for.
    if (lv->mask & LVIF_STATE)
        lv->state = StateOfItem(window, lv->iItem, lv->stateMask) & lv->stateMask;
    if (lv->mask & LVIF_PARAM)
        lv->lParam = OwnerData(window) ? 0 : s->items[static_cast<size_t>(lv->iItem)].data;
    if (lv->mask & LVIF_INDENT)
        lv->iIndent = d.indent;
    return true;
}

// Binary search in items already in order. Equal texts are passed over, so a newcomer lands behind
// them: adding d to b, d, d tries index 1, then 2, and ends at 3. Descending order turns the
// comparison round.
int SortedPosition(HWND window, const ListState& s, const std::u16string& text)
{
    const bool descending = StyleOf(window) & LVS_SORTDESCENDING;
    int lo = 0, hi = static_cast<int>(s.items.size());
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        const int c = u16icmp(s.items[static_cast<size_t>(mid)].text.c_str(), text.c_str());
        if (descending ? c >= 0 : c <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Moves whatever is kept by index up by one from the new item on: inserting at 2 turns a focus of
// 4 into 5 and leaves 1 alone.
void ShiftAfterInsert(ListState& s, int at)
{
    s.selected.InsertAt(at);
    if (s.focus >= at)
        ++s.focus;
    if (s.mark >= at)
        ++s.mark;
    if (!s.positions.empty())
    {
        // Built as a second map, since rekeying in place would overwrite neighbours not yet moved.
        std::unordered_map<int, POINT> moved;
        for (const auto& [i, p] : s.positions)
            moved[i >= at ? i + 1 : i] = p;
        s.positions = std::move(moved);
    }
}

// The reverse of ShiftAfterInsert. What pointed at the erased item is dropped and does not pass to
// the neighbour: focus and mark become -1 and its position goes.
void ShiftAfterErase(ListState& s, int at)
{
    s.selected.EraseAt(at);
    if (s.focus == at)
        s.focus = -1;
    else if (s.focus > at)
        --s.focus;
    if (s.mark == at)
        s.mark = -1;
    else if (s.mark > at)
        --s.mark;
    if (!s.positions.empty())
    {
        std::unordered_map<int, POINT> moved;
        for (const auto& [i, p] : s.positions)
            if (i != at)
                moved[i > at ? i - 1 : i] = p;
        s.positions = std::move(moved);
    }
}

// Returns the index the item ended at, or -1. An index beyond the end appends. Virtual lists, a
// locked list, a negative index and a record for a sub-item are refused.
int InsertItem(HWND window, const LVITEMW* lv)
{
    ListState* s = Fresh(window);
    if (!lv || !s || OwnerData(window) || s->sorting || lv->iItem < 0 || lv->iSubItem != 0)
        return -1;
    if (s->items.size() >= static_cast<size_t>(kMaxItems))
        return -1;
    Item item;
    if (lv->mask & LVIF_TEXT)
    {
        item.textCallback = lv->pszText == LPSTR_TEXTCALLBACKW;
        if (lv->pszText && !item.textCallback)
            item.text = lv->pszText;
    }
    if (lv->mask & LVIF_IMAGE)
        item.image = lv->iImage;
    if (lv->mask & LVIF_PARAM)
        item.data = lv->lParam;
    if (lv->mask & LVIF_INDENT)
        item.indent = lv->iIndent;
    const UINT state = (lv->mask & LVIF_STATE) ? (lv->state & lv->stateMask) : 0;
    item.state = state & ~static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED);
    // With check boxes a new item starts with state image 1, the empty box, unless the caller
    // chose an image.
    if ((s->exStyle & LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK))
        item.state |= INDEXTOSTATEIMAGEMASK(1);
    int at = std::min(lv->iItem, static_cast<int>(s->items.size()));
    // The sort styles override the index the caller asked for, which is why the real one is
    // returned.
    if (StyleOf(window) & (LVS_SORTASCENDING | LVS_SORTDESCENDING))
        at = SortedPosition(window, *s, item.text);
    s->items.insert(s->items.begin() + at, std::move(item));
    ShiftAfterInsert(*s, at);
    // Set after ShiftAfterInsert, which would have moved them on to at + 1. They are set directly,
    // so of this item's selection the owner hears no LVN_ITEMCHANGED.
    if (state & LVIS_SELECTED)
        s->selected.Add(at, at);
    if (state & LVIS_FOCUSED)
        s->focus = at;
    Rescroll(window);
    InvalidateAll(window);
    NMLISTVIEW nm{};
    nm.iItem = at;
    nm.lParam = lv->mask & LVIF_PARAM ? lv->lParam : 0;
    Notify(window, LVN_INSERTITEM, &nm.hdr);
    return at;
}

// The owner is told while the item is still there, so its handler can read it by index. Only then
// is it erased, and just if the index still exists after the call.
bool DeleteItem(HWND window, int i)
{
    ListState* s = Fresh(window);
    if (!s || s->sorting || !Valid(window, *s, i))
        return false;
    // Closed without keeping the text: editItem is an index and would name another item after the
    // deletion.
    if (s->edit)
        EndEdit(window, false);
    s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return false;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.lParam = OwnerData(window) ? 0 : s->items[static_cast<size_t>(i)].data;
    Notify(window, LVN_DELETEITEM, &nm.hdr);
    s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return false;
    if (OwnerData(window))
        --s->virtualCount;
    else
        s->items.erase(s->items.begin() + i);
    ShiftAfterErase(*s, i);
    if (s->tipItem == i)
        s->tipItem = -1;
    Rescroll(window);
    InvalidateAll(window);
    return true;
}

// Empties the list and resets all that refers to items by index. The owner first gets
// LVN_DELETEALLITEMS and, unless it declines, one LVN_DELETEITEM for each stored item; a virtual
// list sends neither.
bool DeleteAll(HWND window)
{
    ListState* s = Fresh(window);
    if (!s || s->sorting)
        return false;
    if (s->edit)
        EndEdit(window, false);
    if (!(s = Fresh(window)))
        return false;
    if (!OwnerData(window) && !s->items.empty())
    {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // TRUE: the owner wants no LVN_DELETEITEM for each item.
        const bool quiet = Notify(window, LVN_DELETEALLITEMS, &nm.hdr) != 0;
        s = Fresh(window);
        if (!s)
            return false;
        if (!quiet)
        {
            // Copied out so that the loop does not touch the state while handlers run; whether the
            // list still exists is checked after it.
            std::vector<LPARAM> datas;
            datas.reserve(s->items.size());
            for (const Item& item : s->items)
                datas.push_back(item.data);
            s->sorting = true; // no change of the list while the owner hears of each item
            for (size_t i = 0; i < datas.size(); ++i)
            {
                NMLISTVIEW one{};
                one.iItem = static_cast<int>(i);
                one.lParam = datas[i];
                Notify(window, LVN_DELETEITEM, &one.hdr);
            }
            s = Fresh(window);
            if (!s)
                return false;
            s->sorting = false;
        }
    }
    s->items.clear();
    s->virtualCount = 0;
    s->selected.Clear();
    s->focus = s->mark = -1;
    s->positions.clear();
    s->scroll = POINT{0, 0};
    // Forgetting the range makes the next paint announce its own, even if the numbers are the
    // same.
    s->hintFrom = s->hintTo = -1;
    s->tipItem = -1;
    Relayout(window);
    InvalidateAll(window);
    return true;
}

bool SetItemCount(HWND window, WPARAM count, LPARAM flags)
{
    ListState* s = Fresh(window);
    if (!s || s->sorting)
        return false;
    // Limited while still unsigned: -1 arrives as a huge value and becomes 100,000,000 instead of
    // a negative int.
    const int n = static_cast<int>(std::min<WPARAM>(count, static_cast<WPARAM>(kMaxItems)));
    if (!OwnerData(window))
    {
        // Only a hint of what is to come.
        s->items.reserve(std::min<size_t>(static_cast<size_t>(n), 1u << 16));
        return true;
    }
    if (s->edit)
        EndEdit(window, false);
    if (!(s = Fresh(window)))
        return false;
    s->virtualCount = n;
    // Indices from n on no longer exist, so selection, focus, mark and tip are cut to match.
    s->selected.Truncate(n);
    if (s->focus >= n)
        s->focus = -1;
    if (s->mark >= n)
        s->mark = -1;
    if (s->tipItem >= n)
        s->tipItem = -1;
    // The owner may have new data behind the same indices, so the next paint has to announce its
    // range again.
    s->hintFrom = s->hintTo = -1;
    if (!(flags & LVSICF_NOSCROLL))
        ClampScroll(window, *s);
    Relayout(window);
    InvalidateAll(window);
    return true;
}

// ---- Sorting ----
bool SortItems(HWND window, PFNLVCOMPARE compare, LPARAM sortData, bool byIndex)
{
    ListState* s = Fresh(window);
    if (!s || !compare || OwnerData(window) || s->sorting)
        return false;
    if (s->edit)
        EndEdit(window, false);
    if (!(s = Fresh(window)))
        return false;
    const size_t n = s->items.size();
    // The data is copied so that comparing does not read the state, which the callback could bring
    // to an end.
    std::vector<LPARAM> datas(n);
    for (size_t i = 0; i < n; ++i)
        datas[i] = s->items[i].data;
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<int>(i);
    // The items stay where they are until the end: the callback may read them by index, and
    // whatever it tries to change meanwhile is refused.
    s->sorting = true;
    MergeSort(order, [&](int a, int b)
              {
                  // LVM_SORTITEMSEX passes positions, LVM_SORTITEMS the items' data. As the items
                  // do not move while comparing, a position stays good during the whole sort.
                  const LPARAM x = byIndex ? static_cast<LPARAM>(a) : datas[static_cast<size_t>(a)];
                  const LPARAM y = byIndex ? static_cast<LPARAM>(b) : datas[static_cast<size_t>(b)];
                  return compare(x, y, sortData) < 0;
              });
    s = Fresh(window);
    if (!s)
        return false;
    s->sorting = false;
    // order holds indices below n, so it fits only a list that still has n items.
    if (s->items.size() != n)
        return false;
    std::vector<Item> sorted;
    sorted.reserve(n);
    IndexRanges selected;
    int focus = -1, mark = -1;
    for (size_t k = 0; k < n; ++k)
    {
        // order[k] is the old index of the item now at k. With order {2, 0, 1} a selected item 0
        // ends at 1, so 1 goes into the new ranges; focus and mark follow in the same way.
        const int from = order[k];
        sorted.push_back(std::move(s->items[static_cast<size_t>(from)]));
        if (s->selected.Contains(from))
            selected.Add(static_cast<int>(k), static_cast<int>(k));
        if (s->focus == from)
            focus = static_cast<int>(k);
        if (s->mark == from)
            mark = static_cast<int>(k);
    }
    s->items = std::move(sorted);
    s->selected = std::move(selected);
    s->focus = focus;
    s->mark = mark;
    // Keyed by old indices, the positions would now belong to other items.
    s->positions.clear();
    InvalidateAll(window);
    return true;
}

// ---- Finding ----
bool Matches(const std::u16string& text, const LVFINDINFOW& f)
{
    if (!f.psz)
        return false;
    // LVFI_SUBSTRING is treated like LVFI_PARTIAL: the text must begin with psz, and a match
    // further inside does not count.
    if (f.flags & (LVFI_PARTIAL | LVFI_SUBSTRING))
    {
        const size_t n = std::char_traits<char16_t>::length(f.psz);
        return text.size() >= n && u16nicmp(text.c_str(), f.psz, n) == 0;
    }
    return u16icmp(text.c_str(), f.psz) == 0;
}

// Looks from the item after start on, or from the first for a negative start, and returns the
// index found or -1. Callback texts are asked of the owner on the way, so a search by text can
// send many notifications.
int FindItem(HWND window, int start, const LVFINDINFOW* f)
{
    ListState* s = Fresh(window);
    if (!s || !f)
        return -1;
    const int n = Count(window, *s);
    if (n == 0)
        return -1;
    // A start of 4 begins at 5. A start at or past the last item gives n, which ends a search
    // without LVFI_WRAP at once and continues at 0 with it.
    const int from = start < 0 ? 0 : (start >= n - 1 ? n : start + 1);
    if (OwnerData(window))
    {
        NMLVFINDITEMW nm{};
        nm.iStart = std::min(from, n);
        nm.lvfi = *f;
        const LRESULT r = Notify(window, LVN_ODFINDITEMW, &nm.hdr);
        s = Fresh(window);
        // The owner's answer can be any number, so it counts only if it is an index of this list.
        return s && Valid(window, *s, static_cast<int>(r)) ? static_cast<int>(r) : -1;
    }
    if (f->flags & LVFI_NEARESTXY)
    {
        int best = -1;
        // Squared distances in 64 bits: no root is needed and large coordinates fit. Among equally
        // near items the lowest index wins, and start plays no part.
        int64_t bestDistance = INT64_MAX;
        for (int i = 0; i < n; ++i)
        {
            const RECT r = CellOf(window, *s, i);
            const int64_t dx = r.left - f->pt.x, dy = r.top - f->pt.y;
            const int64_t d = dx * dx + dy * dy;
            if (d < bestDistance)
            {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    }
    const bool wrap = f->flags & LVFI_WRAP;
    // n steps at most, so a wrapping search ends too. With n 10 and start 4 it visits 5 to 9, then
    // 0 to 4, the start itself last.
    for (int k = 0; k < n; ++k)
    {
        const int i = from + k;
        if (i >= n && !wrap)
            break;
        const int at = i % n;
        if (f->flags & LVFI_PARAM)
        {
            if (s->items[static_cast<size_t>(at)].data == f->lParam)
                return at;
            continue;
        }
        if (!(f->flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)))
            continue;
        const Display d = DisplayOf(window, at, 0, LVIF_TEXT);
        s = Fresh(window);
        // The owner was just asked for a text and may have changed the list; with another count
        // the running index no longer holds.
        if (!s || n != Count(window, *s))
            return -1;
        if (Matches(d.text, *f))
            return at;
    }
    return -1;
}

// ---- LVM_GETNEXTITEM ----
bool HasFlags(HWND window, const ListState& s, int i, UINT flags)
{
    // The LVNI_ state bits have the values of the LVIS_ bits they stand for, so the item's state
    // is compared directly. All wanted bits have to be set.
    const UINT want = flags & LVNI_STATEMASK;
    if (!want)
        return true;
    UINT state = StoredState(window, s, i);
    if ((want & (LVNI_CUT | LVNI_DROPHILITED)) && s.callbackMask)
        state |= StateOfItem(window, i, LVIS_CUT | LVIS_DROPHILITED);
    return (state & want) == want;
}

// The index one step away in the given direction, or -1 at the edge. The step follows the way the
// view is filled: along rows in the icon views, down columns in list view.
int Neighbour(HWND window, const ListState& s, int i, UINT direction)
{
    const int n = Count(window, s);
    int step = 0;
    switch (View(window))
    {
    case LVS_REPORT:
        // Rows of a report have no neighbours to the left or right: the step stays 0 and the
        // result is -1.
        step = direction == LVNI_ABOVE ? -1 : direction == LVNI_BELOW ? 1 : 0;
        break;
    case LVS_LIST:
    {
        const int per = PerColumn(window, s);
        step = direction == LVNI_ABOVE ? -1 : direction == LVNI_BELOW ? 1 : direction == LVNI_TOLEFT ? -per : per;
        break;
    }
    default:
    {
        const int per = PerRow(window, s);
        step = direction == LVNI_ABOVE ? -per : direction == LVNI_BELOW ? per : direction == LVNI_TOLEFT ? -1 : 1;
        // Without this test a step to the left would wrap into the row above: with 5 to a row,
        // item 10 starts a row and 10 - 1 is 9, the end of the one before.
        if ((direction == LVNI_TOLEFT && i % per == 0) || (direction == LVNI_TORIGHT && i % per == per - 1))
            return -1;
        break;
    }
    }
    if (step == 0)
        return -1;
    const int64_t j = static_cast<int64_t>(i) + step;
    return j >= 0 && j < n ? static_cast<int>(j) : -1;
}

// With a direction the search goes by place on the screen, otherwise by index, forwards or with
// LVNI_PREVIOUS backwards. start itself is not tested, so a caller can pass the last result to get
// the next one.
int NextItem(HWND window, int start, UINT flags)
{
    ListState* s = Fresh(window);
    if (!s)
        return -1;
    const int n = Count(window, *s);
    const UINT direction = flags & LVNI_DIRECTIONMASK;
    // Without LVNI_VISIBLEONLY all items count as visible.
    int visibleFirst = 0, visibleLast = n - 1;
    if (flags & LVNI_VISIBLEONLY)
        VisibleRange(window, *s, ClientRect(window), visibleFirst, visibleLast);
    auto visible = [&](int i) { return i >= visibleFirst && i <= visibleLast; };
    if (direction)
    {
        if (!Valid(window, *s, start))
            return -1;
        for (int i = Neighbour(window, *s, start, direction); i >= 0; i = Neighbour(window, *s, i, direction))
            if (HasFlags(window, *s, i, flags) && visible(i))
                return i;
        return -1;
    }
    const bool back = flags & LVNI_PREVIOUS;
    const UINT want = flags & LVNI_STATEMASK;
    // There is at most one focused item, so nothing is searched. It still has to lie beyond start,
    // or a caller asking again with the last result would get the same item for ever.
    if (want & LVNI_FOCUSED)
    {
        const int f = s->focus;
        const bool after = back ? (start < 0 || f < start) : f > start;
        return Valid(window, *s, f) && after && HasFlags(window, *s, f, flags) && visible(f) ? f : -1;
    }
    // -1 begins at the near end: index 0 going forwards, n - 1 going backwards.
    const int64_t from = back ? (start < 0 ? n - 1 : static_cast<int64_t>(start) - 1) : (start < 0 ? 0 : static_cast<int64_t>(start) + 1);
    int i = static_cast<int>(std::clamp<int64_t>(from, -1, n));
    while (i >= 0 && i < n)
    {
        // Jumps from one selected item to the next through the ranges, so three selected items
        // among a million take about three steps.
        if (want & LVNI_SELECTED)
        {
            i = back ? s->selected.PreviousFrom(i) : s->selected.NextFrom(i);
            if (i < 0 || i >= n)
                return -1;
        }
        if (HasFlags(window, *s, i, flags) && visible(i))
            return i;
        i += back ? -1 : 1;
    }
    return -1;
}

// ---- Columns ----
void SyncHeaderItem(HWND window, int column, UINT mask)
{
    ListState* s = Fresh(window);
    if (!s || !s->header || column < 0 || column >= static_cast<int>(s->columns.size()))
        return;
    const Column& c = s->columns[static_cast<size_t>(column)];
    HDITEMW hd{};
    hd.mask = mask;
    hd.cxy = c.width;
    // The record wants a writable pointer, hence a copy; it lives until the header has taken the
    // message.
    std::u16string text = c.text;
    hd.pszText = text.data();
    // The bits for justification have the same values in both sets of constants and are passed on;
    // the two image bits are translated singly.
    hd.fmt = (c.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING | ((c.fmt & LVCFMT_IMAGE) ? HDF_IMAGE : 0) |
             ((c.fmt & LVCFMT_BITMAP_ON_RIGHT) ? HDF_BITMAP_ON_RIGHT : 0);
    hd.iImage = c.image;
    SendMessageW(s->header, HDM_SETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&hd));
}

// Pixels of the text alone in the list's font; callers add their margins.
int TextWidth(HWND window, const ListState& s, const std::u16string& text)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

void SetColumnWidth(HWND window, int column, int width);

// The width that fits the widest text in the column, and the title too with useHeader. Asking for
// texts runs the owner's code, so list and column are tested after each; 0 means one of them is
// gone.
int AutoWidth(HWND window, int column, bool useHeader)
{
    ListState* s = Fresh(window);
    if (!s || column < 0 || column >= static_cast<int>(s->columns.size()))
        return 0;
    const int sub = s->columns[static_cast<size_t>(column)].subItem;
    int first = 0, last = Count(window, *s) - 1;
    if (OwnerData(window))
        VisibleRange(window, *s, ClientRect(window), first, last); // a virtual list is measured where it shows
    int width = 0;
    for (int i = first; i <= last; ++i)
    {
        const Display d = DisplayOf(window, i, sub, LVIF_TEXT);
        s = Fresh(window);
        if (!s || column >= static_cast<int>(s->columns.size()))
            return 0;
        width = std::max(width, TextWidth(window, *s, d.text));
    }
    // A widest text of 90 makes 98. For the item's own column with 16-pixel small icons and check
    // boxes, 16 + 16 + 2 are added, 132 in all.
    width += 4 * kPad;
    if (sub == 0)
        width += static_cast<int>(SmallIcon(*s).cx + StateIcon(*s).cx) + kPad;
    if (useHeader)
        width = std::max(width, TextWidth(window, *s, s->columns[static_cast<size_t>(column)].text) + 16);
    return width;
}

void SetColumnWidth(HWND window, int column, int width)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    if (View(window) == LVS_LIST)
    {
        // List view has one width for all its columns, whatever index was passed; 0 and negative
        // values leave it unchanged.
        if (width > 0)
            s->listColumnWidth = width;
        Relayout(window);
        InvalidateAll(window);
        return;
    }
    if (column < 0 || column >= static_cast<int>(s->columns.size()))
        return;
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER)
    {
        const bool useHeader = width == LVSCW_AUTOSIZE_USEHEADER;
        width = AutoWidth(window, column, useHeader);
        s = Fresh(window);
        if (!s || column >= static_cast<int>(s->columns.size()))
            return;
        // The last column of USEHEADER fills what is left of the client area.
        if (useHeader && !s->order.empty() && s->order.back() == column)
        {
            // A last column that starts at 220 in a client area 500 wide becomes at least 280.
            int left = 0, w = 0;
            ColumnSpan(*s, column, left, w);
            width = std::max(width, static_cast<int>(ClientRect(window).right) - left);
        }
    }
    s->columns[static_cast<size_t>(column)].width = std::max(width, s->columns[static_cast<size_t>(column)].minWidth);
    SyncHeaderItem(window, column, HDI_WIDTH);
    Relayout(window);
    InvalidateAll(window);
}

// Adds a column and returns its index, which is cut to the number of columns. Items keep their
// sub-items as they are: only what is shown changes.
int InsertColumn(HWND window, int at, const LVCOLUMNW* lc)
{
    ListState* s = Fresh(window);
    if (!s || !lc || at < 0)
        return -1;
    Column c;
    if (lc->mask & LVCF_FMT)
        c.fmt = lc->fmt;
    if (lc->mask & LVCF_WIDTH)
        c.width = std::max(0, lc->cx);
    if ((lc->mask & LVCF_TEXT) && lc->pszText && lc->pszText != LPSTR_TEXTCALLBACKW)
        c.text = lc->pszText;
    if (lc->mask & LVCF_IMAGE)
        c.image = lc->iImage;
    if (lc->mask & LVCF_MINWIDTH)
        c.minWidth = std::max(0, lc->cxMin);
    at = std::min(at, static_cast<int>(s->columns.size()));
    // By default the column shows the sub-item of its own index at this moment.
    c.subItem = (lc->mask & LVCF_SUBITEM) ? std::max(0, lc->iSubItem) : at;
    s->columns.insert(s->columns.begin() + at, c);
    // Existing entries from the new index on move up first, or two entries would name the same
    // column. Order {1, 0} with a column inserted at 1 becomes {2, 0}, then {2, 1, 0}.
    for (int& o : s->order)
        if (o >= at)
            ++o;
    // Without LVCF_ORDER the column is displayed at the position equal to its index.
    const int position = (lc->mask & LVCF_ORDER) ? std::clamp(lc->iOrder, 0, static_cast<int>(s->order.size()))
                                                  : std::min(at, static_cast<int>(s->order.size()));
    s->order.insert(s->order.begin() + position, at);
    if (s->header)
    {
        HDITEMW hd{};
        hd.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_ORDER;
        hd.cxy = c.width;
        std::u16string text = c.text;
        hd.pszText = text.data();
        hd.fmt = (c.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
        hd.iOrder = position;
        SendMessageW(s->header, HDM_INSERTITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&hd));
    }
    Relayout(window);
    InvalidateAll(window);
    return at;
}

// ---- Painting ----
struct DrawContext
{
    HDC dc;
    // Also true while the list's own label edit has the focus, so the selection keeps its active
    // colours during editing.
    bool focused;
    // The owner's answer to CDDS_PREPAINT. CDRF_NOTIFYITEMDRAW in it makes PaintItem call the
    // owner for the item.
    LRESULT pre;
};

// In a box of 16 pixels the frame is 12 wide and the filled square of a checked box 6.
void DrawCheckBox(HDC dc, const RECT& r, bool checked)
{
    RECT box{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    FillColor(dc, box, GetSysColor(COLOR_WINDOW));
    FrameColor(dc, box, GetSysColor(COLOR_WINDOWTEXT));
    if (checked)
    {
        RECT mark = box;
        InflateRect(&mark, -3, -3);
        FillColor(dc, mark, GetSysColor(COLOR_WINDOWTEXT));
    }
}

// Bits 12 to 15 of the state hold an index counted from 1: 0x2000 is 2 and draws image 1 of the
// list or a checked box, 0 draws nothing.
void DrawStateImage(const ListState& s, HDC dc, const RECT& r, UINT state)
{
    const int index = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
    if (index <= 0)
        return;
    if (s.stateImages)
        ImageList_Draw(s.stateImages, index - 1, dc, r.left, r.top, ILD_TRANSPARENT);
    else if (s.exStyle & LVS_EX_CHECKBOXES)
        DrawCheckBox(dc, r, index >= 2);
}

void DrawIcon(HIMAGELIST list, HDC dc, const RECT& r, int image, UINT state)
{
    if (!list || image < 0)
        return;
    // The overlay bits of the state sit where ImageList_Draw expects its overlay index, so they
    // pass without a shift.
    UINT style = ILD_TRANSPARENT | (state & LVIS_OVERLAYMASK);
    if (state & LVIS_CUT)
        style |= ILD_BLEND50;
    ImageList_Draw(list, image, dc, r.left, r.top, style);
}

// Sends NM_CUSTOMDRAW for an item or a sub-item. State and colours go out and come back through
// the references, because the owner changes them in the record; the result is its CDRF_ answer.
// Callers must fetch their state pointer again afterwards.
LRESULT ItemCustomDraw(HWND window, HDC dc, DWORD stage, int i, int sub, RECT rc, UINT& uState, COLORREF& text,
                       COLORREF& back, LPARAM data)
{
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rc;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
    cd.nmcd.uItemState = uState;
    cd.nmcd.lItemlParam = data;
    cd.clrText = text;
    cd.clrTextBk = back;
    cd.iSubItem = sub;
    cd.dwItemType = LVCDI_ITEM;
    const LRESULT r = Notify(window, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    uState = cd.nmcd.uItemState;
    text = cd.clrText;
    back = cd.clrTextBk;
    return r;
}

// One item: custom draw around the default drawing, which the owner may change or skip.
void PaintItem(HWND window, const DrawContext& ctx, int i)
{
    ListState* s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return;
    HDC dc = ctx.dc;
    const bool report = View(window) == LVS_REPORT;
    // Read before the layout, since asking the owner for callback bits can change the list.
    const UINT itemState = StateOfItem(window, i, 0xFFFFu);
    s = Fresh(window);
    if (!s || !Valid(window, *s, i))
        return;
    const Areas areas = AreasOf(window, *s, i);
    const LPARAM data = OwnerData(window) ? 0 : s->items[static_cast<size_t>(i)].data;
    // Without the focus a selection shows only under LVS_SHOWSELALWAYS.
    const bool showSelection = ctx.focused || (StyleOf(window) & LVS_SHOWSELALWAYS);
    UINT uState = 0;
    if ((itemState & LVIS_SELECTED) && showSelection)
        uState |= CDIS_SELECTED;
    if ((itemState & LVIS_FOCUSED) && ctx.focused)
        uState |= CDIS_FOCUS;
    if (s->hot == i)
        uState |= CDIS_HOT;
    COLORREF text = s->text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s->text;
    // The background of the text, else that of the list, else the system's window colour.
    COLORREF back = s->textBack == CLR_DEFAULT ? (s->back == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s->back)
                                               : s->textBack;
    LRESULT itemResult = CDRF_DODEFAULT;
    bool ownFont = false;
    if (ctx.pre & CDRF_NOTIFYITEMDRAW)
    {
        itemResult = ItemCustomDraw(window, dc, CDDS_ITEMPREPAINT, i, 0, areas.bounds, uState, text, back, data);
        s = Fresh(window);
        if (!s || !Valid(window, *s, i))
            return;
        // CDRF_NEWFONT: the owner selected its font into the context; ours returns after the item.
        ownFont = itemResult & CDRF_NEWFONT;
    }
    // The owner is asked for texts and images only when the control draws them.
    Display d;
    if (!(itemResult & CDRF_SKIPDEFAULT))
    {
        d = DisplayOf(window, i, 0, LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT);
        s = Fresh(window);
        if (!s || !Valid(window, *s, i))
            return;
        // The state read at the start is used again, which saves asking the owner twice.
        d.state = itemState;
    }
    if (!(itemResult & CDRF_SKIPDEFAULT))
    {
        // Taken from uState and not from the item: the owner may have cleared CDIS_SELECTED in its
        // answer to paint the item without the highlight.
        const bool selected = uState & CDIS_SELECTED;
        const bool active = ctx.focused;
        // A selection in a list without the focus is drawn in the button colour, not the
        // highlight.
        const COLORREF selBack = GetSysColor(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        const COLORREF selText = GetSysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        const bool fullRow = report && (s->exStyle & LVS_EX_FULLROWSELECT);
        const bool dropHilite = d.state & LVIS_DROPHILITED;
        if (!report)
        {
            if (HasStateImages(*s))
                DrawStateImage(*s, dc, areas.state, d.state);
            DrawIcon(View(window) == LVS_ICON ? s->normal : s->small, dc, areas.icon, d.image, d.state);
            RECT label = areas.label;
            const bool mark = selected || dropHilite;
            UINT format = DT_NOPREFIX | DT_END_ELLIPSIS;
            format |= View(window) == LVS_ICON ? (DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL) : (DT_SINGLELINE | DT_VCENTER);
            // Paint has filled the background already, so a fill is needed just for a highlight or
            // for a text background of another colour.
            if (mark || back != BackColor(*s))
                FillColor(dc, label, mark ? selBack : back);
            SetTextColor(dc, mark ? selText : text);
            RECT tr = label;
            InflateRect(&tr, -1, 0);
            DrawTextW(dc, d.text.c_str(), static_cast<int>(d.text.size()), &tr, format);
            // While a label is edited no focus rectangle is drawn around it.
            if ((uState & CDIS_FOCUS) && s->edit == nullptr)
                DrawFocusRect(dc, &label);
        }
        else
        {
            // Copies, because the notifications sent inside the loop can change the columns and
            // their order.
            const std::vector<int> order = s->order;
            const std::vector<Column> columns = s->columns;
            const RECT row = areas.bounds;
            const bool subNotify = itemResult & CDRF_NOTIFYSUBITEMDRAW;
            // The whole row is filled once before its cells, which then draw their text on it
            // without a fill of their own.
            if (fullRow && (selected || dropHilite))
                FillColor(dc, RECT{row.left, row.top, std::max<LONG>(row.right, row.left), row.bottom}, selBack);
            int x = static_cast<int>(row.left);
            for (int c : order)
            {
                if (c < 0 || static_cast<size_t>(c) >= columns.size())
                    continue;
                const Column& col = columns[static_cast<size_t>(c)];
                const int w = std::max(0, col.width);
                RECT cell{x, row.top, x + w, row.bottom};
                x += w;
                // Columns outside the client area cost neither a notification nor a question for
                // their text. x has moved on already, so the next column stands right.
                if (cell.right <= 0 || cell.left >= ClientRect(window).right)
                    continue;
                // Set anew for each cell, so what the owner changes for one sub-item does not
                // carry over to the next.
                COLORREF subText = text, subBack = back;
                UINT subState = uState;
                if (subNotify)
                {
                    const LRESULT r = ItemCustomDraw(window, dc, CDDS_ITEMPREPAINT | CDDS_SUBITEM, i, col.subItem, cell,
                                                     subState, subText, subBack, data);
                    s = Fresh(window);
                    if (!s || !Valid(window, *s, i))
                        return;
                    if (r & CDRF_SKIPDEFAULT)
                        continue;
                }
                const bool subSelected = subState & CDIS_SELECTED;
                // Without full-row selection the item's own column alone shows the highlight.
                // CDIS_SELECTED comes from the cell's state, which the owner may have changed.
                const bool markCell = (fullRow || col.subItem == 0) && (subSelected || dropHilite);
                Display sd = col.subItem == 0 ? d : DisplayOf(window, i, col.subItem, LVIF_TEXT | LVIF_IMAGE);
                s = Fresh(window);
                if (!s || !Valid(window, *s, i))
                    return;
                RECT tr = cell;
                if (col.subItem == 0)
                {
                    // Worked out again, since the notifications sent meanwhile may have changed
                    // the widths or the indent.
                    const Areas p = AreasOf(window, *s, i);
                    if (HasStateImages(*s))
                        DrawStateImage(*s, dc, p.state, d.state);
                    DrawIcon(s->small, dc, p.icon, d.image, d.state);
                    tr.left = p.label.left;
                }
                else if ((s->exStyle & LVS_EX_SUBITEMIMAGES) && s->small && sd.image >= 0)
                {
                    const SIZE icon = SmallIcon(*s);
                    // DrawIcon reads left and top only, so the other two edges can stay 0.
                    const RECT ir{tr.left + kPad, (tr.top + tr.bottom - icon.cy) / 2, 0, 0};
                    DrawIcon(s->small, dc, ir, sd.image, 0);
                    tr.left += kPad + icon.cx;
                }
                const COLORREF cellBack = markCell ? selBack : subBack;
                if (markCell && !fullRow)
                {
                    // The highlight ends with the text: its width plus 6 pixels, cut at the edge
                    // of the cell.
                    RECT fill = tr;
                    fill.right = std::min<LONG>(fill.right, tr.left + TextWidth(window, *s, sd.text) + 3 * kPad);
                    FillColor(dc, fill, cellBack);
                }
                else if (!markCell && subBack != BackColor(*s))
                    FillColor(dc, tr, cellBack);
                SetTextColor(dc, markCell ? selText : subText);
                // The text starts 3 pixels inside the cell, so the 6 pixels added to the highlight
                // above lie 3 on either side of it.
                InflateRect(&tr, -kPad - 1, 0);
                UINT align = DT_LEFT;
                // Sub-item 0 is drawn from the left whatever the column's format says, as its text
                // follows the icons.
                if (col.subItem != 0 && (col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT)
                    align = DT_RIGHT;
                else if (col.subItem != 0 && (col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER)
                    align = DT_CENTER;
                DrawTextW(dc, sd.text.c_str(), static_cast<int>(sd.text.size()), &tr,
                          align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            }
            if ((uState & CDIS_FOCUS) && s->edit == nullptr)
            {
                RECT f = fullRow ? row : areas.label;
                DrawFocusRect(dc, &f);
            }
        }
    }
    if (ownFont)
        SelectObject(dc, DrawingFont(s->font));
    if (itemResult & CDRF_NOTIFYPOSTPAINT)
    {
        // Copies go out, so what the owner changes after painting affects nothing.
        COLORREF t = text, b = back;
        UINT st = uState;
        ItemCustomDraw(window, dc, CDDS_ITEMPOSTPAINT, i, 0, areas.bounds, st, t, b, data);
    }
}

// Draws a line along the last pixel of rows and columns. It runs on below the last item, so that a
// short list shows its grid down to the bottom.
void PaintGrid(HWND window, ListState& s, HDC dc, int first, int last)
{
    const RECT a = ViewArea(window, s);
    const COLORREF line = GetSysColor(COLOR_BTNFACE);
    const int rows = std::max(last - first + 1, RowsPerPage(window, s) + 1);
    for (int k = 0; k <= rows; ++k)
    {
        // With a header of 20 and rows of 18 the first visible row covers 20 to 37, and its line
        // lies at 20 + 18 - 1 = 37.
        const int y = static_cast<int>(a.top) + (first - s.scroll.y + k + 1) * s.rowHeight - 1;
        if (y >= a.bottom)
            break;
        FillColor(dc, RECT{a.left, y, a.right, y + 1}, line);
    }
    int x = -s.scroll.x;
    for (int c : s.order)
    {
        x += std::max(0, s.columns[static_cast<size_t>(c)].width);
        FillColor(dc, RECT{x - 1, a.top, x, a.bottom}, line);
    }
}

// Tells the owner of a virtual list which items are about to be painted, so it can fetch them
// together. A range equal to the last one announced is not sent again.
void CacheHint(HWND window, int first, int last)
{
    ListState* s = Fresh(window);
    if (!s || !OwnerData(window) || first > last || (first == s->hintFrom && last == s->hintTo))
        return;
    // Stored before the call, as the state may be gone after it.
    s->hintFrom = first;
    s->hintTo = last;
    NMLVCACHEHINT hint{};
    hint.iFrom = first;
    hint.iTo = last;
    Notify(window, LVN_ODCACHEHINT, &hint.hdr);
}

// Draws from back to front: background, the owner's CDDS_PREPAINT, the items of the grid, the
// items placed by position, grid lines, the selection rectangle, then CDDS_POSTPAINT if the owner
// asked for it.
void Paint(HWND window, HDC dc, UINT)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    const RECT client = ClientRect(window);
    RECT clip{};
    // With no usable clip box the whole client area is painted.
    if (GetClipBox(dc, &clip) == 0 /* ERROR */ || clip.right <= clip.left)
        clip = client;
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    cd.clrText = TextColor(*s);
    cd.clrTextBk = BackColor(*s);
    // Filled before the owner is called, so anything it draws at CDDS_PREPAINT stays visible
    // behind the items. CLR_NONE leaves what is already there.
    if (s->back != CLR_NONE)
        FillColor(dc, clip, BackColor(*s));
    const LRESULT pre = Notify(window, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    s = Fresh(window);
    if (!s || (pre & CDRF_SKIPDEFAULT))
        return;
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    DrawContext ctx{dc, GetFocus() == window || (s->edit && GetFocus() == s->edit), pre};
    int first = 0, last = -1;
    VisibleRange(window, *s, clip, first, last);
    CacheHint(window, first, last);
    // The keys are copied, because painting an item calls the owner, who may change the map during
    // the loop.
    std::vector<int> placed;
    if ((s = Fresh(window)) && !s->positions.empty())
        for (const auto& [i, p] : s->positions)
            placed.push_back(i);
    for (int i = first; i <= last; ++i)
    {
        // Looked up again for each item: the owner may have shortened the list or destroyed it
        // while the last one was painted.
        s = Fresh(window);
        if (!s || i >= Count(window, *s))
            break;
        // Left for the second loop, so it is not painted twice and lies above its neighbours.
        if (!s->positions.empty() && s->positions.count(i))
            continue;
        RECT r = CellOf(window, *s, i);
        RECT meet{};
        if (View(window) == LVS_REPORT)
            r.right = std::max(r.right, client.right);
        // VisibleRange gives whole rows and columns; cells among them that the clip does not touch
        // are dropped here before anything is asked of the owner.
        if (!IntersectRect(&meet, &r, &clip))
            continue;
        PaintItem(window, ctx, i);
    }
    for (int i : placed)
    {
        s = Fresh(window);
        if (!s || !Valid(window, *s, i))
            continue;
        RECT r = CellOf(window, *s, i), meet{};
        if (IntersectRect(&meet, &r, &clip))
            PaintItem(window, ctx, i);
    }
    s = Fresh(window);
    if (!s)
        return;
    if (View(window) == LVS_REPORT && (s->exStyle & LVS_EX_GRIDLINES))
        PaintGrid(window, *s, dc, first, last);
    if (s->marquee)
        DrawFocusRect(dc, &s->marqueeRect);
    SelectObject(dc, oldFont);
    if (pre & CDRF_NOTIFYPOSTPAINT)
    {
        NMLVCUSTOMDRAW post{};
        post.nmcd.dwDrawStage = CDDS_POSTPAINT;
        post.nmcd.hdc = dc;
        post.nmcd.rc = client;
        Notify(window, NM_CUSTOMDRAW, &post.nmcd.hdr);
    }
}

// ---- Input ----
void ToggleCheck(HWND window, int i)
{
    ListState* s = Fresh(window);
    if (!s || !Valid(window, *s, i) || !(s->exStyle & LVS_EX_CHECKBOXES))
        return;
    const UINT state = StateOfItem(window, i, LVIS_STATEIMAGEMASK);
    // Image 2, the checked box, becomes 1, and anything else becomes 2. The owner can still refuse
    // in LVN_ITEMCHANGING.
    const UINT next = ((state >> 12) == 2) ? INDEXTOSTATEIMAGEMASK(1) : INDEXTOSTATEIMAGEMASK(2);
    ChangeState(window, i, next, LVIS_STATEIMAGEMASK);
}

// Stretches the rectangle from the press to p and brings the selection to what was there at the
// press plus the items touched. A virtual list hears of each change singly here, through
// ChangeState.
void MarqueeTo(HWND window, POINT p)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    // The added pixel keeps a straight drag from giving an empty rectangle, which would intersect
    // nothing.
    RECT r{std::min(s->pressPoint.x, p.x), std::min(s->pressPoint.y, p.y), std::max(s->pressPoint.x, p.x) + 1,
           std::max(s->pressPoint.y, p.y) + 1};
    InvalidateRect(window, &s->marqueeRect, TRUE);
    s->marqueeRect = r;
    InvalidateRect(window, &r, TRUE);
    int first = 0, last = -1;
    VisibleRange(window, *s, r, first, last);
    IndexRanges want = s->marqueeBase;
    for (int i = first; i <= last; ++i)
    {
        // Icon or label has to be touched; the margins of the cell do not select.
        const Areas areas = AreasOf(window, *s, i);
        RECT meet{};
        if (IntersectRect(&meet, &areas.icon, &r) || IntersectRect(&meet, &areas.label, &r))
            want.Add(i, i);
    }
    // Only the items whose selection changes are told, those shown and those left.
    std::vector<std::pair<int, bool>> changes;
    // The differences are gathered before any change is made, since ChangeState alters the ranges
    // walked here.
    for (const auto& [a, b] : s->selected.Ranges())
        for (int i = a; i <= b; ++i)
            if (!want.Contains(i))
                changes.emplace_back(i, false);
    for (const auto& [a, b] : want.Ranges())
        for (int i = a; i <= b; ++i)
            if (!s->selected.Contains(i))
                changes.emplace_back(i, true);
    for (const auto& [i, on] : changes)
        ChangeState(window, i, on ? LVIS_SELECTED : 0u, LVIS_SELECTED);
}

// Ends a press in whatever way it finishes. The press is cleared before the capture is released,
// so that the WM_CAPTURECHANGED this causes finds nothing left to undo. Callers copy the press
// fields they need beforehand.
void EndPress(HWND window)
{
    if (ListState* s = Fresh(window))
    {
        s->press = ListState::Press::None;
        if (s->marquee)
        {
            s->marquee = false;
            InvalidateRect(window, &s->marqueeRect, TRUE);
        }
    }
    if (GetCapture() == window)
        ReleaseCapture();
}

// A left press: ends an open edit, takes the focus, then acts on what lies under the mouse. A
// double click activates at once; on empty space a marquee may follow, on an item a drag or a
// click.
void ButtonDown(HWND window, POINT p, WPARAM keys, bool dbl)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    if (s->edit)
        EndEdit(window, true);
    // The second press of a double click comes before the timer runs out, and stopping it here
    // keeps the label edit from opening.
    KillTimer(window, kEditTimer);
    // Noted before the focus moves, so that the click that brings the focus to the list does not
    // also start a label edit.
    const bool hadFocus = GetFocus() == window;
    if (!hadFocus)
        SetFocus(window);
    s = Fresh(window);
    if (!s)
        return;
    UINT flags = 0;
    int sub = 0;
    const int i = HitItem(window, *s, p, flags, &sub);
    const bool shift = keys & MK_SHIFT, ctrl = keys & MK_CONTROL;
    if (dbl)
    {
        // The second press selects as the first did, then the item is activated.
        if (i >= 0 && !(flags == LVHT_ONITEMSTATEICON && (s->exStyle & LVS_EX_CHECKBOXES)))
            UserSelect(window, i, shift, ctrl, false);
        NotifyActivate(window, NM_DBLCLK, i, sub, p);
        if (i >= 0)
            NotifyActivate(window, LVN_ITEMACTIVATE, i, sub, p);
        return;
    }
    if (i < 0)
    {
        // With Ctrl or Shift held the selection stays and the marquee adds to it.
        if (!ctrl && !shift)
            ClearSelection(window, -1);
        s = Fresh(window);
        if (!s)
            return;
        s->press = (StyleOf(window) & LVS_SINGLESEL) ? ListState::Press::None : ListState::Press::Marquee;
        s->pressPoint = p;
        s->pressItem = -1;
        s->marqueeBase = s->selected;
        SetCapture(window);
        return;
    }
    // A press on a check box changes the check alone and not the selection. No press is begun, so
    // NM_CLICK goes out here and not at the release.
    if (flags == LVHT_ONITEMSTATEICON && (s->exStyle & LVS_EX_CHECKBOXES))
    {
        ToggleCheck(window, i);
        NotifyActivate(window, NM_CLICK, i, sub, p);
        return;
    }
    // Must be read before UserSelect, which makes both conditions true for any item clicked.
    const bool wasSelected = s->selected.Contains(i) && s->focus == i;
    s->pressWasSelected = wasSelected && hadFocus && !shift && !ctrl && s->selected.Count() == 1;
    // A press on one of several selected items waits for the release before it selects only it,
    // so that all of them can be dragged.
    s->pressDeferSelect = !shift && !ctrl && s->selected.Contains(i) && s->selected.Count() > 1;
    if (s->pressDeferSelect)
        Focus(window, i);
    else
        UserSelect(window, i, shift, ctrl, false);
    s = Fresh(window);
    if (!s)
        return;
    s->press = ListState::Press::Item;
    s->pressItem = i;
    s->pressPoint = p;
    // The capture brings moves and the release here even when the mouse has left the window.
    SetCapture(window);
}

// The distance has to be exceeded: with a system value of 4, moving 4 pixels is still a click and
// 5 is a drag.
bool BeyondDrag(POINT a, POINT b)
{
    return std::abs(a.x - b.x) > GetSystemMetrics(SM_CXDRAG) || std::abs(a.y - b.y) > GetSystemMetrics(SM_CYDRAG);
}

// Decides whether a held button has become a drag or a marquee. With no press under way it does
// nothing.
void MouseMove(HWND window, POINT p, WPARAM keys)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    switch (s->press)
    {
    case ListState::Press::Item:
        if ((keys & MK_LBUTTON) && BeyondDrag(p, s->pressPoint))
        {
            // Copied, and the press ended, before the owner is told. Its handler may capture the
            // mouse for the drag, and the release that ends it must not count as a click.
            const int i = s->pressItem;
            const POINT at = s->pressPoint;
            EndPress(window);
            NotifyDrag(window, LVN_BEGINDRAG, i, at);
        }
        return;
    case ListState::Press::Right:
        if ((keys & MK_RBUTTON) && BeyondDrag(p, s->pressPoint))
        {
            const int i = s->pressItem;
            const POINT at = s->pressPoint;
            EndPress(window);
            NotifyDrag(window, LVN_BEGINRDRAG, i, at);
        }
        return;
    case ListState::Press::Marquee:
        if (!s->marquee && (keys & MK_LBUTTON) && BeyondDrag(p, s->pressPoint))
        {
            NMHDR nm{};
            // A nonzero answer refuses the marquee and ends the press.
            if (Notify(window, LVN_MARQUEEBEGIN, &nm))
            {
                EndPress(window);
                return;
            }
            if (!(s = Fresh(window)))
                return;
            s->marquee = true;
        }
        if (s->marquee)
            MarqueeTo(window, p);
        return;
    case ListState::Press::None: break;
    }
}

// Finishes a press: makes the selection put off at the press, sends NM_CLICK and may schedule a
// label edit. The fields are copied first, as EndPress clears some of them.
void ButtonUp(HWND window, POINT p)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    const ListState::Press press = s->press;
    const int i = s->pressItem;
    const bool defer = s->pressDeferSelect;
    const bool editable = s->pressWasSelected && (StyleOf(window) & LVS_EDITLABELS);
    const bool marquee = s->marquee;
    EndPress(window);
    // After a drag the press has ended already, so the selection put off is not made and the
    // dragged items stay selected.
    if (press == ListState::Press::None)
        return;
    if (press == ListState::Press::Item && defer)
        UserSelect(window, i, false, false, false);
    if (!(s = Fresh(window)))
        return;
    // Drawing a marquee does not count as a click.
    if (marquee)
        return;
    UINT flags = 0;
    int sub = 0;
    const int hit = HitItem(window, *s, p, flags, &sub);
    NotifyActivate(window, NM_CLICK, press == ListState::Press::Item ? i : -1, sub, p);
    // The edit waits for the double-click time, in which a second press can still call it off. The
    // release must be over the label of the item pressed.
    if ((s = Fresh(window)) && editable && hit == i && (flags & LVHT_ONITEMLABEL))
    {
        s->editPending = i;
        SetTimer(window, kEditTimer, GetDoubleClickTime(), nullptr);
    }
}

void RightDown(HWND window, POINT p)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    if (s->edit)
        EndEdit(window, true);
    if (GetFocus() != window)
        SetFocus(window);
    if (!(s = Fresh(window)))
        return;
    UINT flags = 0;
    const int i = HitItem(window, *s, p, flags, nullptr);
    if (i >= 0)
    {
        // On an item already selected the whole selection stays, so that a context menu can apply
        // to all of it; any other item becomes the only one.
        if (!s->selected.Contains(i))
            UserSelect(window, i, false, false, false);
        else
            Focus(window, i);
    }
    else if (GetKeyState(VK_CONTROL) >= 0)
        ClearSelection(window, -1);
    if (!(s = Fresh(window)))
        return;
    s->press = ListState::Press::Right;
    s->pressItem = i;
    s->pressPoint = p;
    SetCapture(window);
}

// The item is the one under the press, while the sub-item and the point come from the release.
void RightUp(HWND window, POINT p)
{
    ListState* s = Fresh(window);
    if (!s || s->press != ListState::Press::Right)
        return;
    const int i = s->pressItem;
    EndPress(window);
    int sub = 0;
    UINT flags = 0;
    if ((s = Fresh(window)))
        HitItem(window, *s, p, flags, &sub);
    // A nonzero answer means that the owner has dealt with the click, and no WM_CONTEXTMENU
    // follows.
    if (NotifyActivate(window, NM_RCLICK, i, sub, p))
        return;
    POINT screen = p;
    ClientToScreen(window, &screen);
    SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(screen.x, screen.y));
}

// Where a navigation key leads from the focus.
int KeyTarget(HWND window, const ListState& s, WPARAM key)
{
    const int n = Count(window, s);
    if (n == 0)
        return -1;
    const int from = Valid(window, s, s.focus) ? s.focus : -1;
    // Without a focus End leads to the last item and the other keys to the first.
    if (from < 0)
        return key == VK_END ? n - 1 : 0;
    const int view = View(window);
    int page = 1;
    switch (view)
    {
    case LVS_REPORT: page = RowsPerPage(window, s); break;
    // A page of list view is as many items as its fully shown columns hold.
    case LVS_LIST: page = PerColumn(window, s) * std::max(1, static_cast<int>(ViewArea(window, s).right) / ListColumnWidth(s)); break;
    default:
    {
        const RECT a = ViewArea(window, s);
        const SIZE cell = view == LVS_ICON ? Spacing(s) : SmallCell(s);
        page = PerRow(window, s) * std::max(1, static_cast<int>(a.bottom - a.top) / std::max<int>(1, cell.cy));
        break;
    }
    }
    // Page moves go past the ends of the list and are brought back to the first or last item; 64
    // bits keep the sum from overflowing.
    auto clampTo = [n](int64_t i) { return static_cast<int>(std::clamp<int64_t>(i, 0, n - 1)); };
    switch (key)
    {
    case VK_HOME: return 0;
    case VK_END: return n - 1;
    // Report view keeps one row of the old page in sight: a page of 13 moves by 12. The max makes
    // even a window of one row move.
    case VK_PRIOR: return clampTo(static_cast<int64_t>(from) - std::max(1, page - (view == LVS_REPORT ? 1 : 0)));
    case VK_NEXT: return clampTo(static_cast<int64_t>(from) + std::max(1, page - (view == LVS_REPORT ? 1 : 0)));
    case VK_UP:
    {
        // At the edge there is no neighbour and the focus stays.
        const int j = Neighbour(window, s, from, LVNI_ABOVE);
        return j < 0 ? from : j;
    }
    case VK_DOWN:
    {
        const int j = Neighbour(window, s, from, LVNI_BELOW);
        return j < 0 ? from : j;
    }
    case VK_LEFT:
    {
        const int j = view == LVS_REPORT ? -1 : Neighbour(window, s, from, LVNI_TOLEFT);
        return j < 0 ? from : j;
    }
    case VK_RIGHT:
    {
        const int j = view == LVS_REPORT ? -1 : Neighbour(window, s, from, LVNI_TORIGHT);
        // To the right of the last full column the next may be shorter: with 23 items at 10 to a
        // column, 15 leads to 25, which does not exist, so the last item, 22, is taken.
        if (view == LVS_LIST && j < 0)
            return n - 1;
        return j < 0 ? from : j;
    }
    default: return -1;
    }
}

// The owner hears of the key first, and the control acts on it whatever the answer.
void KeyDown(HWND window, WPARAM key)
{
    NMLVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(key);
    kd.flags = 0;
    Notify(window, LVN_KEYDOWN, &kd.hdr);
    ListState* s = Fresh(window);
    if (!s)
        return;
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (key)
    {
    case VK_LEFT:
    case VK_RIGHT:
        // A report has no items side by side, so the two keys scroll the columns instead of moving
        // the focus.
        if (View(window) == LVS_REPORT)
        {
            ScrollBy(window, key == VK_LEFT ? -s->lineHeight : s->lineHeight, 0);
            return;
        }
        [[fallthrough]];
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    {
        const int target = KeyTarget(window, *s, key);
        if (target < 0)
            return;
        UserSelect(window, target, shift, ctrl, true);
        EnsureVisible(window, target, false);
        return;
    }
    case VK_SPACE:
    {
        const int f = s->focus;
        if (!Valid(window, *s, f))
            return;
        // With check boxes Space toggles the focused item's check and leaves the selection alone.
        // Without them Ctrl with Space toggles the selection, which a Ctrl move by key does not
        // touch.
        if (s->exStyle & LVS_EX_CHECKBOXES)
            ToggleCheck(window, f);
        else if (ctrl)
        {
            const bool was = s->selected.Contains(f);
            ChangeState(window, f, was ? 0u : static_cast<UINT>(LVIS_SELECTED), LVIS_SELECTED);
        }
        else
            UserSelect(window, f, shift, false, true);
        return;
    }
    case VK_RETURN:
    {
        NMHDR nm{};
        // A nonzero answer to NM_RETURN keeps the item from being activated.
        if (Notify(window, NM_RETURN, &nm))
            return;
        if ((s = Fresh(window)) && Valid(window, *s, s->focus))
            NotifyActivate(window, LVN_ITEMACTIVATE, s->focus, 0, POINT{});
        return;
    }
    default: return;
    }
}

// Type-ahead: the typed prefix finds the next item whose text begins with it.
void TypeAhead(HWND window, char16_t c)
{
    ListState* s = Fresh(window);
    // Control characters such as those of Return, Escape and Backspace take no part in the search.
    if (!s || c < 0x20)
        return;
    const DWORD now = GetMessageTime();
    // The unsigned difference stays right when the millisecond count wraps round to 0.
    if (s->search.empty() || now - s->searchTime > kSearchPause)
        s->search.clear();
    s->searchTime = now;
    s->search.push_back(c);
    const int n = Count(window, *s);
    if (n == 0)
        return;
    // The same letter again steps to the next item beginning with it.
    const bool repeated = std::all_of(s->search.begin(), s->search.end(),
                                      [&](char16_t k) { return u16tolower(k) == u16tolower(s->search[0]); });
    std::u16string key = repeated ? std::u16string(1, s->search[0]) : s->search;
    const int focus = Valid(window, *s, s->focus) ? s->focus : -1;
    // FindItem begins after start. A repeated letter, and a single one counts as such, moves on
    // from the focus; a longer prefix starts at focus - 1, so the focused item is tested first and
    // kept if it still fits.
    const int start = repeated || focus < 0 ? focus : focus - 1;
    LVFINDINFOW f{};
    f.flags = LVFI_PARTIAL | LVFI_WRAP | LVFI_STRING;
    f.psz = key.c_str();
    const int found = FindItem(window, start, &f);
    if (found >= 0)
    {
        UserSelect(window, found, false, false, true);
        EnsureVisible(window, found, false);
    }
}

void Wheel(HWND window, int delta)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    s->wheelRest += delta;
    // Whole notches scroll and the rest is kept: three steps of 50 with a WHEEL_DELTA of 120 give
    // 0, 0 and 1 notch, with 30 left over.
    const int notches = s->wheelRest / WHEEL_DELTA;
    s->wheelRest -= notches * WHEEL_DELTA;
    if (!notches)
        return;
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // A setting of 0 lines means that the wheel is not to scroll.
    if (lines == 0)
        return;
    // The setting for a page at a time is the largest UINT, which as an int would turn the
    // direction round; 1000 takes its place.
    const int step = static_cast<int>(std::min<UINT>(lines, 1000));
    switch (View(window))
    {
    // Turning the wheel away from the user gives positive deltas and leads towards the start of
    // the list, hence the minus.
    case LVS_REPORT: ScrollBy(window, 0, -notches * step); return;
    case LVS_LIST: ScrollBy(window, -notches, 0); return;
    default:
    {
        const SIZE cell = View(window) == LVS_ICON ? Spacing(*s) : SmallCell(*s);
        ScrollBy(window, 0, -notches * static_cast<int>(cell.cy));
        return;
    }
    }
}

void ScrollMessage(HWND window, bool vertical, WPARAM wParam)
{
    ListState* s = Fresh(window);
    if (!s)
        return;
    const RECT a = ViewArea(window, *s);
    const int view = View(window);
    int line = 1, page = 1;
    if (vertical)
    {
        // In report view a position is a row, so a line is 1 and a page leaves one row of overlap;
        // the other views scroll vertically in pixels.
        if (view == LVS_REPORT)
            page = std::max(1, RowsPerPage(window, *s) - 1);
        else
        {
            line = s->rowHeight;
            page = std::max<int>(1, a.bottom - a.top);
        }
    }
    else
    {
        if (view == LVS_LIST)
            page = std::max(1, static_cast<int>(a.right - a.left) / ListColumnWidth(*s));
        else
        {
            line = s->lineHeight;
            page = std::max<int>(1, a.right - a.left);
        }
    }
    int delta = 0;
    const int pos = vertical ? s->scroll.y : s->scroll.x;
    // The constants for left and right have the same values as those for up and down, so one
    // switch serves both bars.
    switch (LOWORD(wParam))
    {
    case SB_LINEUP: delta = -line; break;
    case SB_LINEDOWN: delta = line; break;
    case SB_PAGEUP: delta = -page; break;
    case SB_PAGEDOWN: delta = page; break;
    case SB_TOP: delta = -pos; break;
    // Larger than needed on purpose: ScrollBy clamps it to the end, and the sum with the position
    // still fits an int.
    case SB_BOTTOM: delta = INT32_MAX / 4; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        // The message carries just 16 bits of the thumb's position. nTrackPos has all 32, which a
        // list of more than 65,535 rows needs.
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(window, vertical ? SB_VERT : SB_HORZ, &si);
        delta = si.nTrackPos - pos;
        break;
    }
    default: return;
    }
    if (vertical)
        ScrollBy(window, 0, delta);
    else
        ScrollBy(window, delta, 0);
}

// ---- Tips ----
void TrackTip(HWND window, POINT p)
{
    ListState* s = Fresh(window);
    if (!s || !s->tooltips || !(s->exStyle & LVS_EX_INFOTIP))
        return;
    UINT flags = 0;
    const int i = HitItem(window, *s, p, flags, nullptr);
    // Moving about within one item leaves its tip alone.
    if (i == s->tipItem)
        return;
    s->tipItem = i;
    // The old item's tip is taken down before the tool gets its new rectangle.
    SendMessageW(s->tooltips, TTM_POP, 0, 0);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = window;
    ti.uId = 0;
    // Over no item the rectangle stays empty, so the tool covers nothing.
    if ((s = Fresh(window)) && i >= 0)
        ti.rect = CellOf(window, *s, i);
    SendMessageW(s ? s->tooltips : nullptr, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}

// Answers the tooltip's request for text by passing it on to the owner as LVN_GETINFOTIPW for the
// item TrackTip found last.
LRESULT TipText(HWND window, NMTTDISPINFOW* di)
{
    ListState* s = Fresh(window);
    if (!s || !di)
        return 0;
    // An empty text is put in first, so that the early returns leave the tooltip with nothing to
    // show.
    di->lpszText = di->szText;
    di->szText[0] = 0;
    const int i = s->tipItem;
    if (!(s->exStyle & LVS_EX_INFOTIP) || !Valid(window, *s, i))
        return 0;
    // A local buffer and not tipText, since the owner's handler may bring the list and its state
    // to an end.
    std::u16string buffer(kMaxText, u'\0');
    NMLVGETINFOTIPW tip{};
    tip.dwFlags = LVGIT_UNFOLDED;
    tip.pszText = buffer.data();
    tip.cchTextMax = kMaxText;
    tip.iItem = i;
    tip.lParam = OwnerData(window) ? 0 : s->items[static_cast<size_t>(i)].data;
    Notify(window, LVN_GETINFOTIPW, &tip.hdr);
    if (!(s = Fresh(window)))
        return 0;
    // The owner writes into our buffer; what it leaves there is read no further than its size.
    s->tipText = BoundedText(buffer.data(), kMaxText);
    di->lpszText = s->tipText.data();
    return 0;
}

// One tooltip window with one tool for the whole list, made at WM_CREATE. TrackTip moves the
// tool's rectangle from item to item instead of registering a tool for each.
void MakeTooltips(HWND window)
{
    ListState* s = Fresh(window);
    if (!s || s->tooltips)
        return;
    HWND tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                                window, nullptr, nullptr, nullptr);
    if (!(s = Fresh(window)) || !tips)
        return;
    s->tooltips = tips;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = window;
    ti.uId = 0;
    // The callback marker makes the tooltip ask for the text with TTN_GETDISPINFOW when it is
    // about to show, which TipText answers.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, 400);
}

// The tooltip is a separate window and learns of the mouse only through the messages passed on
// here.
void RelayToTips(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ListState* s = Fresh(window);
    if (!s || !s->tooltips || !(s->exStyle & LVS_EX_INFOTIP))
        return;
    MSG m{window, message, wParam, lParam, 0, {}};
    SendMessageW(s->tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

// Changes the bits named in mask, or all of them when mask is 0, and returns the old set. Old 0x01
// with mask and style 0x20 gives 0x21.
DWORD SetExtendedStyle(HWND window, WPARAM mask, LPARAM style)
{
    ListState* s = Fresh(window);
    if (!s)
        return 0;
    const DWORD old = s->exStyle;
    const DWORD m = mask ? static_cast<DWORD>(mask) : 0xFFFFFFFFu;
    s->exStyle = (old & ~m) | (static_cast<DWORD>(style) & m);
    // Switching check boxes on gives the empty box to items that have no state image yet; images
    // already set stay.
    if ((s->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES) && !OwnerData(window))
        for (Item& item : s->items)
            if (!(item.state & LVIS_STATEIMAGEMASK))
                item.state |= INDEXTOSTATEIMAGEMASK(1);
    if (s->header)
    {
        LONG_PTR hs = GetWindowLongPtrW(s->header, GWL_STYLE);
        // Dragging headers is a style of the header itself, so it has to follow the list's
        // extended style.
        hs = (s->exStyle & LVS_EX_HEADERDRAGDROP) ? (hs | HDS_DRAGDROP) : (hs & ~static_cast<LONG_PTR>(HDS_DRAGDROP));
        SetWindowLongPtrW(s->header, GWL_STYLE, hs);
    }
    if (s->exStyle & LVS_EX_INFOTIP)
        MakeTooltips(window);
    Relayout(window);
    InvalidateAll(window);
    return old;
}

// Turns what the header reports into changes of the list's columns: a click becomes
// LVN_COLUMNCLICK, new widths and orders are copied into the state. For the drag notifications the
// result is what the header goes by, and TRUE refuses.
LRESULT HeaderNotify(HWND window, NMHDR* nm, WPARAM wParam, LPARAM lParam)
{
    // The owner hears the header's notifications too, and may refuse what can be refused.
    const LRESULT answer = SendMessageW(NotifyTarget(window), WM_NOTIFY, wParam, lParam);
    ListState* s = Fresh(window);
    if (!s)
        return answer;
    auto* hn = reinterpret_cast<NMHEADERW*>(nm);
    switch (nm->code)
    {
    case HDN_ITEMCLICKW:
        if (!(StyleOf(window) & LVS_NOSORTHEADER))
        {
            NMLISTVIEW lv{};
            lv.iItem = -1;
            lv.iSubItem = hn->iItem;
            Notify(window, LVN_COLUMNCLICK, &lv.hdr);
        }
        return 0;
    case HDN_ITEMCHANGEDW:
        if (hn->pitem && (hn->pitem->mask & HDI_WIDTH) && hn->iItem >= 0 &&
            hn->iItem < static_cast<int>(s->columns.size()))
        {
            // Only stored: the width came from the header, so there is nothing to send back to it.
            s->columns[static_cast<size_t>(hn->iItem)].width = std::max(0, hn->pitem->cxy);
            Relayout(window);
            InvalidateAll(window);
        }
        if (hn->pitem && (hn->pitem->mask & HDI_ORDER) && s->header)
        {
            // A move shifts several columns at once, so the whole order is read from the header.
            // It is taken over only if the number of columns is still the same afterwards.
            std::vector<int> order(s->columns.size());
            if (SendMessageW(s->header, HDM_GETORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data())))
                if ((s = Fresh(window)) && order.size() == s->columns.size())
                    s->order = order;
            InvalidateAll(window);
        }
        return 0;
    case HDN_ENDDRAG:
        if (!answer && (s->exStyle & LVS_EX_HEADERDRAGDROP) && hn->pitem && hn->iItem >= 0 &&
            hn->iItem < static_cast<int>(s->columns.size()))
        {
            auto& order = s->order;
            // Taken out first, then put in at the new position: dropping column 0 at position 2 of
            // {0, 1, 2} gives {1, 2} and then {1, 2, 0}.
            order.erase(std::remove(order.begin(), order.end(), hn->iItem), order.end());
            order.insert(order.begin() + std::clamp(hn->pitem->iOrder, 0, static_cast<int>(order.size())), hn->iItem);
            InvalidateAll(window);
            return FALSE;
        }
        return TRUE;
    case HDN_DIVIDERDBLCLICKW:
        if (!answer)
            SetColumnWidth(window, hn->iItem, LVSCW_AUTOSIZE);
        return 0;
    // A drag may begin when the list allows it by LVS_EX_HEADERDRAGDROP and the owner did not
    // refuse.
    case HDN_BEGINDRAG: return (s->exStyle & LVS_EX_HEADERDRAGDROP) && !answer ? FALSE : TRUE;
    default: return answer;
    }
}

// With LVS_SHAREIMAGELISTS the owner keeps its lists and destroys them itself. The handles are
// cleared so that they are not used after this.
void DestroyImages(HWND window, ListState& s)
{
    if (StyleOf(window) & LVS_SHAREIMAGELISTS)
        return;
    for (HIMAGELIST* list : {&s.normal, &s.small, &s.stateImages})
        if (*list)
        {
            ImageList_Destroy(*list);
            *list = nullptr;
        }
}

RECT ItemRectOf(HWND window, const ListState& s, int i, int code)
{
    const Areas p = AreasOf(window, s, i);
    switch (code)
    {
    case LVIR_ICON: return p.icon;
    case LVIR_LABEL: return p.label;
    case LVIR_SELECTBOUNDS:
    {
        // Icon and label together, with the state image if there are any; with full-row selection
        // the whole row takes their place.
        RECT r{};
        UnionRect(&r, &p.icon, &p.label);
        if (HasStateImages(s))
            UnionRect(&r, &r, &p.state);
        if (View(window) == LVS_REPORT && (s.exStyle & LVS_EX_FULLROWSELECT))
            r = p.bounds;
        return r;
    }
    default: return p.bounds;
    }
}
} // namespace

// Serves the window's messages and the LVM_ ones. Before WM_NCCREATE and after WM_NCDESTROY there
// is no state and the default procedure answers. A case that calls out to the owner must fetch s
// again before using it.
LRESULT CALLBACK ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ListState* s = StateOf<ListState>(window);
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        // The state belongs to the window from here until DeleteState at WM_NCDESTROY.
        AttachState(window, new ListState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CREATE:
    {
        // Created without size and not visible; PlaceHeader shows and places it when the view is a
        // report with column headers.
        HWND header = CreateWindowExW(0, WC_HEADERW, nullptr,
                                      WS_CHILD | HDS_HORZ | HDS_FULLDRAG |
                                          ((StyleOf(window) & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS),
                                      0, 0, 0, 0, window, reinterpret_cast<HMENU>(static_cast<intptr_t>(kHeaderId)),
                                      nullptr, nullptr);
        if ((s = Fresh(window)))
            s->header = header;
        MakeTooltips(window);
        Relayout(window);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(window, kEditTimer);
        if (s->edit && IsWindow(s->edit))
            DestroyWindow(s->edit);
        // Destroying an edit that has the focus runs EndEdit and with it the owner's code, so the
        // state is looked up again.
        s = Fresh(window);
        if (!s)
            return 0;
        s->edit = nullptr;
        if (s->tooltips && IsWindow(s->tooltips))
            DestroyWindow(s->tooltips);
        s = Fresh(window);
        if (!s)
            return 0;
        s->tooltips = nullptr;
        DestroyImages(window, *s);
        return 0;
    case WM_NCDESTROY:
        DeleteState<ListState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    // Reported as done without drawing: Paint fills the background itself, and erasing it
    // beforehand would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_SIZE:
        // The label under the edit may move with the new size, so the edit is closed and its text
        // kept.
        if (s->edit)
            EndEdit(window, true);
        Relayout(window);
        InvalidateAll(window);
        return 0;
    case WM_STYLECHANGED:
        // Another view counts its scroll position in other units.
        if (const auto* ss = reinterpret_cast<const STYLESTRUCT*>(lParam);
            ss && static_cast<int>(wParam) == GWL_STYLE && ((ss->styleOld ^ ss->styleNew) & LVS_TYPEMASK))
        {
            if (s->edit)
                EndEdit(window, false);
            if ((s = Fresh(window)))
                s->scroll = POINT{0, 0};
        }
        Relayout(window);
        InvalidateAll(window);
        return 0;
    case WM_SETREDRAW:
        // Changes made while redraw is off leave nothing invalidated, so turning it on repaints
        // the whole window.
        s->redraw = wParam != 0;
        if (s->redraw)
        {
            Relayout(window);
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (s->header)
            SendMessageW(s->header, WM_SETFONT, wParam, lParam);
        Relayout(window);
        if (LOWORD(lParam))
            InvalidateAll(window);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // In a dialog this brings the arrow keys here for moving the focus and the characters for the
    // type-ahead.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    {
        // The colours of the selection and the focus rectangle depend on who has the focus, so all
        // items are painted again.
        InvalidateAll(window);
        NMHDR nm{};
        Notify(window, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        RelayToTips(window, message, wParam, lParam);
        ButtonDown(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam, message == WM_LBUTTONDBLCLK);
        return 0;
    case WM_LBUTTONUP:
        RelayToTips(window, message, wParam, lParam);
        // The signed macros matter: with the mouse captured, a release left of or above the window
        // has negative coordinates.
        ButtonUp(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        RelayToTips(window, message, wParam, lParam);
        RightDown(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_RBUTTONUP:
        RelayToTips(window, message, wParam, lParam);
        RightUp(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_MOUSEMOVE:
        RelayToTips(window, message, wParam, lParam);
        TrackTip(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        MouseMove(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window has taken the mouse and no release will come, so the press is dropped.
        // When EndPress releases the capture itself, the press is None already and this is passed
        // over.
        if (reinterpret_cast<HWND>(lParam) != window && s->press != ListState::Press::None)
        {
            s->press = ListState::Press::None;
            if (s->marquee)
            {
                s->marquee = false;
                InvalidateAll(window);
            }
        }
        return 0;
    case WM_TIMER:
        if (wParam == kEditTimer)
        {
            KillTimer(window, kEditTimer);
            // Cleared as it is read, so one click opens at most one edit. Focus and item are
            // tested again, since both may have changed while the timer ran.
            const int i = std::exchange(s->editPending, -1);
            if (Valid(window, *s, i) && s->focus == i && GetFocus() == window)
                BeginEdit(window, i);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_MOUSEWHEEL: Wheel(window, GET_WHEEL_DELTA_WPARAM(wParam)); return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: ScrollMessage(window, message == WM_VSCROLL, wParam); return 0;
    case WM_KEYDOWN: KeyDown(window, wParam); return 0;
    case WM_CHAR: TypeAhead(window, static_cast<char16_t>(wParam)); return 0;
    case WM_NOTIFY:
    {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (!nm)
            return 0;
        if (s->header && nm->hwndFrom == s->header)
            return HeaderNotify(window, nm, wParam, lParam);
        if (s->tooltips && nm->hwndFrom == s->tooltips)
        {
            // The tooltip wants its text from the list; its other notifications go on to the
            // owner.
            if (nm->code == TTN_GETDISPINFOW)
                return TipText(window, reinterpret_cast<NMTTDISPINFOW*>(lParam));
            return SendMessageW(NotifyTarget(window), WM_NOTIFY, wParam, lParam);
        }
        return 0;
    }
    case WM_COMMAND: return 0; // the label edit's notifications

    case LVM_GETITEMCOUNT: return Count(window, *s);
    case LVM_SETITEMCOUNT: return SetItemCount(window, wParam, lParam) ? TRUE : FALSE;
    case LVM_INSERTITEMW: return InsertItem(window, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_DELETEITEM: return DeleteItem(window, static_cast<int>(wParam)) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: return DeleteAll(window) ? TRUE : FALSE;
    case LVM_GETITEMW: return GetItem(window, reinterpret_cast<LVITEMW*>(lParam)) ? TRUE : FALSE;
    case LVM_SETITEMW: return SetItem(window, reinterpret_cast<const LVITEMW*>(lParam)) ? TRUE : FALSE;
    case LVM_GETITEMTEXTW:
    {
        auto* lv = reinterpret_cast<LVITEMW*>(lParam);
        if (!lv || !lv->pszText || lv->cchTextMax <= 0 || !Valid(window, *s, static_cast<int>(wParam)) || lv->iSubItem < 0)
            return 0;
        const Display d = DisplayOf(window, static_cast<int>(wParam), lv->iSubItem, LVIF_TEXT);
        return CopyText(d.text, static_cast<WPARAM>(lv->cchTextMax), reinterpret_cast<LPARAM>(lv->pszText));
    }
    case LVM_SETITEMTEXTW:
    {
        const auto* lv = reinterpret_cast<const LVITEMW*>(lParam);
        if (!lv || OwnerData(window) || !Valid(window, *s, static_cast<int>(wParam)) || lv->iSubItem < 0)
            return FALSE;
        SetItemText(window, static_cast<int>(wParam), lv->iSubItem, lv->pszText);
        return TRUE;
    }
    case LVM_SETITEMSTATE:
    {
        const auto* lv = reinterpret_cast<const LVITEMW*>(lParam);
        if (!lv)
            return FALSE;
        const int i = static_cast<int>(wParam);
        // An index of -1 stands for all items and is handled below; any other goes to ChangeState.
        if (i != -1)
            return ChangeState(window, i, lv->state, lv->stateMask) ? TRUE : FALSE;
        // Every item. Clearing the selection walks only what is selected; a virtual list is told at once.
        const UINT mask = lv->stateMask, state = lv->state;
        if ((mask & LVIS_SELECTED) && !(state & LVIS_SELECTED))
            ClearSelection(window, -1);
        if (!(s = Fresh(window)))
            return FALSE;
        if ((mask & LVIS_FOCUSED) && !(state & LVIS_FOCUSED))
            Focus(window, -1);
        if (!(s = Fresh(window)))
            return FALSE;
        // What is left for the loop over the items. Focus is taken out, as it cannot belong to
        // all, and so is selection unless it is being set, since clearing it was done above.
        const UINT rest = mask & ~static_cast<UINT>((state & LVIS_SELECTED) ? LVIS_FOCUSED : (LVIS_SELECTED | LVIS_FOCUSED));
        if (OwnerData(window))
        {
            // Selecting all of a virtual list makes one range and one notification with index -1,
            // however many items there are.
            if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && Count(window, *s) > 0 &&
                !(StyleOf(window) & LVS_SINGLESEL))
            {
                s->selected.Clear();
                s->selected.Add(0, Count(window, *s) - 1);
                InvalidateAll(window);
                NMLISTVIEW nm{};
                nm.iItem = -1;
                nm.uNewState = LVIS_SELECTED;
                nm.uChanged = LVIF_STATE;
                Notify(window, LVN_ITEMCHANGED, &nm.hdr);
            }
            return TRUE;
        }
        if (rest & ~static_cast<UINT>(LVIS_FOCUSED))
        {
            const int n = Count(window, *s);
            for (int k = 0; k < n; ++k)
            {
                // The owner may refuse or change each item. If the number of items changes, k no
                // longer fits and the loop ends.
                ChangeState(window, k, state, rest & ~static_cast<UINT>(LVIS_FOCUSED));
                if (!(s = Fresh(window)) || Count(window, *s) != n)
                    break;
            }
        }
        return TRUE;
    }
    case LVM_GETITEMSTATE:
        return StateOfItem(window, static_cast<int>(wParam), static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT: return static_cast<LRESULT>(s->selected.Count());
    case LVM_GETSELECTIONMARK: return s->mark;
    case LVM_SETSELECTIONMARK:
    {
        const int old = s->mark;
        // An index out of range clears the mark, as -1 does.
        s->mark = Valid(window, *s, static_cast<int>(lParam)) ? static_cast<int>(lParam) : -1;
        return old;
    }
    case LVM_GETCALLBACKMASK: return s->callbackMask;
    case LVM_SETCALLBACKMASK: s->callbackMask = static_cast<UINT>(wParam); return TRUE;
    case LVM_GETNEXTITEM: return NextItem(window, static_cast<int>(wParam), LOWORD(lParam));
    case LVM_FINDITEMW: return FindItem(window, static_cast<int>(wParam), reinterpret_cast<const LVFINDINFOW*>(lParam));
    case LVM_GETITEMRECT:
    {
        // left carries the LVIR_ code on the way in. It is read as an argument before the result
        // overwrites the rectangle.
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !Valid(window, *s, static_cast<int>(wParam)))
            return FALSE;
        *r = ItemRectOf(window, *s, static_cast<int>(wParam), r->left);
        return TRUE;
    }
    case LVM_GETSUBITEMRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        const int i = static_cast<int>(wParam);
        if (!r || !Valid(window, *s, i) || View(window) != LVS_REPORT)
            return FALSE;
        // On the way in top holds the sub-item and left the LVIR_ code; both are read before the
        // rectangle is written.
        const int sub = r->top, code = r->left;
        int column = -1;
        // If several columns show the same sub-item the last of them wins.
        for (size_t c = 0; c < s->columns.size(); ++c)
            if (s->columns[c].subItem == sub)
                column = static_cast<int>(c);
        if (sub != 0 && column < 0)
            return FALSE;
        // Sub-item 0 is answered with the parts of the item itself, not with the span of its
        // column.
        if (sub == 0)
        {
            *r = ItemRectOf(window, *s, i, code == LVIR_BOUNDS ? LVIR_BOUNDS : code);
            return TRUE;
        }
        const RECT row = CellOf(window, *s, i);
        int left = 0, width = 0;
        ColumnSpan(*s, column, left, width);
        *r = RECT{row.left + left, row.top, row.left + left + width, row.bottom};
        // The icon of a sub-item takes the left margin and one small icon's width, but not more
        // than the column.
        if (code == LVIR_ICON)
            r->right = std::min<LONG>(r->right, r->left + kPad + SmallIcon(*s).cx);
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST:
    {
        auto* hit = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!hit)
            return -1;
        int sub = 0;
        // Without a place for the sub-item HitItem passes over the columns other than 0, unless
        // full-row selection is on. That is the difference between the two messages.
        hit->iItem = HitItem(window, *s, hit->pt, hit->flags, message == LVM_SUBITEMHITTEST ? &sub : nullptr);
        if (message == LVM_SUBITEMHITTEST)
            hit->iSubItem = hit->iItem >= 0 ? sub : -1;
        return hit->iItem;
    }
    case LVM_ENSUREVISIBLE: EnsureVisible(window, static_cast<int>(wParam), lParam != 0); return Valid(window, *s, static_cast<int>(wParam));
    case LVM_SCROLL:
    {
        int dx = static_cast<int>(wParam), dy = static_cast<int>(lParam);
        // The message counts in pixels and report view in rows. Rounding goes away from zero, so a
        // small amount still moves: with rows of 18, 20 gives 2 rows and -20 gives -2.
        if (View(window) == LVS_REPORT)
            dy = dy >= 0 ? (dy + s->rowHeight - 1) / s->rowHeight : -((-dy + s->rowHeight - 1) / s->rowHeight);
        if (View(window) == LVS_LIST)
        {
            // The same rounding with the width of a column; list view does not scroll vertically.
            const int w = ListColumnWidth(*s);
            dx = dx >= 0 ? (dx + w - 1) / w : -((-dx + w - 1) / w);
            dy = 0;
        }
        ScrollBy(window, dx, dy);
        return TRUE;
    }
    case LVM_GETTOPINDEX:
        if (View(window) == LVS_REPORT)
            return Count(window, *s) ? s->scroll.y : 0;
        // The first item of the leftmost column: column 2 at 10 rows each gives 20.
        if (View(window) == LVS_LIST)
            return Count(window, *s) ? s->scroll.x * PerColumn(window, *s) : 0;
        return 0;
    case LVM_GETCOUNTPERPAGE:
        if (View(window) == LVS_REPORT)
            return RowsPerPage(window, *s);
        if (View(window) == LVS_LIST)
            return PerColumn(window, *s) * std::max(1, static_cast<int>(ViewArea(window, *s).right) / ListColumnWidth(*s));
        // In the icon views the answer is the number of all items.
        return Count(window, *s);
    case LVM_GETORIGIN:
    {
        auto* p = reinterpret_cast<POINT*>(lParam);
        if (!p || View(window) == LVS_REPORT || View(window) == LVS_LIST)
            return FALSE;
        *p = s->scroll;
        return TRUE;
    }
    case LVM_GETVIEWRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        const RECT a = ViewArea(window, *s);
        *r = RECT{-s->scroll.x, -s->scroll.y, a.right + MaxScrollX(window, *s) - s->scroll.x,
                  a.bottom + MaxScrollY(window, *s) - s->scroll.y};
        return TRUE;
    }
    case LVM_REDRAWITEMS:
    {
        // Only what shows needs painting again.
        int first = 0, last = -1;
        VisibleRange(window, *s, ClientRect(window), first, last);
        // The caller's range is cut to what shows, so naming all of 100,000,000 items invalidates
        // a screenful.
        const int from = std::max(first, static_cast<int>(wParam)), to = std::min(last, static_cast<int>(lParam));
        for (int i = from; i <= to; ++i)
            InvalidateItem(window, i);
        return TRUE;
    }
    case LVM_UPDATE: InvalidateItem(window, static_cast<int>(wParam)); return TRUE;
    case LVM_ARRANGE:
        // Without positions the items fall back to their places in the grid.
        s->positions.clear();
        Relayout(window);
        InvalidateAll(window);
        return TRUE;
    case LVM_SETITEMPOSITION:
    case LVM_SETITEMPOSITION32:
    {
        const int i = static_cast<int>(wParam);
        if (!Valid(window, *s, i) || OwnerData(window) || View(window) == LVS_REPORT || View(window) == LVS_LIST)
            return FALSE;
        POINT p{};
        // The older message packs the point into 16 bits per coordinate; LVM_SETITEMPOSITION32
        // passes a pointer to a full POINT.
        if (message == LVM_SETITEMPOSITION)
            p = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        else if (const auto* pp = reinterpret_cast<const POINT*>(lParam))
            p = *pp;
        else
            return FALSE;
        // Client coordinates become unscrolled ones: y 30 with scroll.y 100 is stored as 130, and
        // the item then moves with the rest when the view scrolls.
        s->positions[i] = POINT{p.x + s->scroll.x, p.y + s->scroll.y};
        Relayout(window);
        InvalidateAll(window);
        return TRUE;
    }
    case LVM_GETITEMPOSITION:
    {
        auto* p = reinterpret_cast<POINT*>(lParam);
        if (!p || !Valid(window, *s, static_cast<int>(wParam)))
            return FALSE;
        // In client coordinates again, so the answer matches what LVM_SETITEMPOSITION was given as
        // long as the view has not scrolled.
        const RECT r = CellOf(window, *s, static_cast<int>(wParam));
        *p = POINT{r.left, r.top};
        return TRUE;
    }
    case LVM_GETSTRINGWIDTHW:
    {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        return text ? TextWidth(window, *s, text) : 0;
    }
    case LVM_SETICONSPACING:
    {
        const SIZE old = Spacing(*s);
        // The cast to short turns a word of 0xFFFF into -1, which is stored as 0 and so brings the
        // default spacing back.
        const int cx = static_cast<short>(LOWORD(lParam)), cy = static_cast<short>(HIWORD(lParam));
        s->spacing = SIZE{cx < 0 ? 0 : cx, cy < 0 ? 0 : cy};
        Relayout(window);
        InvalidateAll(window);
        return MAKELONG(old.cx, old.cy);
    }
    case LVM_GETITEMSPACING:
    {
        const SIZE d = wParam ? SmallCell(*s) : Spacing(*s);
        return MAKELONG(d.cx, d.cy);
    }
    case LVM_APPROXIMATEVIEWRECT:
    {
        // -1 asks for the items the list has now; other counts let a caller try a size beforehand.
        const int n = static_cast<int>(wParam) == -1 ? Count(window, *s) : std::max(0, static_cast<int>(wParam));
        const SIZE cell = View(window) == LVS_ICON ? Spacing(*s) : SmallCell(*s);
        if (View(window) == LVS_REPORT)
            return MAKELONG(TotalColumnsWidth(*s), s->headerHeight + n * s->rowHeight);
        const int per = PerRow(window, *s);
        // Width of the fullest row by the number of rows, rounded up: 7 items at 5 to a row take 5
        // cells across and 2 down.
        return MAKELONG(std::min(n, per) * cell.cx, ((n + per - 1) / per) * cell.cy);
    }
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX:
        // The compare function arrives in lParam and the value handed on to it in wParam.
        return SortItems(window, reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam),
                         message == LVM_SORTITEMSEX)
                   ? TRUE
                   : FALSE;

    case LVM_GETBKCOLOR: return BackColor(*s);
    case LVM_SETBKCOLOR: s->back = static_cast<COLORREF>(lParam); InvalidateAll(window); return TRUE;
    case LVM_GETTEXTCOLOR: return TextColor(*s);
    case LVM_SETTEXTCOLOR: s->text = static_cast<COLORREF>(lParam); InvalidateAll(window); return TRUE;
    case LVM_GETTEXTBKCOLOR: return s->textBack == CLR_DEFAULT ? BackColor(*s) : s->textBack;
    case LVM_SETTEXTBKCOLOR: s->textBack = static_cast<COLORREF>(lParam); InvalidateAll(window); return TRUE;
    case LVM_GETOUTLINECOLOR: return s->outlineColor == CLR_DEFAULT ? GetSysColor(COLOR_BTNSHADOW) : s->outlineColor;
    case LVM_SETOUTLINECOLOR: return std::exchange(s->outlineColor, static_cast<COLORREF>(lParam));
    case LVM_GETIMAGELIST:
        switch (wParam)
        {
        case LVSIL_NORMAL: return reinterpret_cast<LRESULT>(s->normal);
        case LVSIL_SMALL: return reinterpret_cast<LRESULT>(s->small);
        case LVSIL_STATE: return reinterpret_cast<LRESULT>(s->stateImages);
        default: return 0;
        }
    case LVM_SETIMAGELIST:
    {
        HIMAGELIST list = reinterpret_cast<HIMAGELIST>(lParam);
        HIMAGELIST old = nullptr;
        switch (wParam)
        {
        case LVSIL_NORMAL: old = std::exchange(s->normal, list); break;
        case LVSIL_SMALL: old = std::exchange(s->small, list); break;
        case LVSIL_STATE: old = std::exchange(s->stateImages, list); break;
        default: return 0;
        }
        // The size of the icons decides the height of rows and the place of labels.
        Relayout(window);
        InvalidateAll(window);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return SetExtendedStyle(window, wParam, lParam);
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s->exStyle;
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(s->header);
    case LVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s->tooltips);
    case LVM_SETTOOLTIPS: return reinterpret_cast<LRESULT>(std::exchange(s->tooltips, reinterpret_cast<HWND>(wParam)));
    case LVM_EDITLABELW:
        // -1 cancels an edit that is open instead of starting one.
        if (static_cast<int>(wParam) == -1)
        {
            EndEdit(window, false);
            return 0;
        }
        return reinterpret_cast<LRESULT>(BeginEdit(window, static_cast<int>(wParam)));
    case LVM_CANCELEDITLABEL: EndEdit(window, false); return 0;
    case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(s->edit);
    case LVM_GETVIEW: return View(window);
    case LVM_SETVIEW:
    {
        // Views past LV_VIEW_LIST have no place in the two type bits of the style and are refused
        // with -1.
        if (wParam > LV_VIEW_LIST)
            return -1;
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        // The LV_VIEW_ numbers from 0 to 3 equal the matching LVS_ types, so wParam goes into the
        // style as it is.
        SetWindowLongPtrW(window, GWL_STYLE, (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | static_cast<LONG_PTR>(wParam));
        if ((s = Fresh(window)))
        {
            s->scroll = POINT{0, 0};
            Relayout(window);
        }
        InvalidateAll(window);
        return 1;
    }
    case LVM_ISITEMVISIBLE:
    {
        int first = 0, last = -1;
        VisibleRange(window, *s, ClientRect(window), first, last);
        const int i = static_cast<int>(wParam);
        // An item that shows in part counts as visible.
        return Valid(window, *s, i) && i >= first && i <= last;
    }
    case LVM_MAPINDEXTOID:
    // An id is just the index, so it does not follow its item when others are inserted or the list
    // is sorted.
    case LVM_MAPIDTOINDEX: return Valid(window, *s, static_cast<int>(wParam)) ? static_cast<LRESULT>(wParam) : -1;
    case LVM_SETHOTITEM: return std::exchange(s->hot, static_cast<int>(wParam));
    case LVM_GETHOTITEM: return s->hot;
    case LVM_SETHOVERTIME: return std::exchange(s->hoverTime, static_cast<int>(lParam));
    case LVM_GETHOVERTIME: return s->hoverTime;
    case LVM_SETSELECTEDCOLUMN: s->selectedColumn = static_cast<int>(wParam); InvalidateAll(window); return 0;
    case LVM_GETSELECTEDCOLUMN: return s->selectedColumn;
    case LVM_SETINFOTIP:
    {
        const auto* tip = reinterpret_cast<const LVSETINFOTIP*>(lParam);
        return tip && tip->cbSize == sizeof(LVSETINFOTIP) && Valid(window, *s, tip->iItem);
    }
    case LVM_SETINSERTMARK:
    {
        const auto* mark = reinterpret_cast<const LVINSERTMARK*>(lParam);
        if (!mark || mark->cbSize != sizeof(LVINSERTMARK))
            return FALSE;
        s->insertMark = *mark;
        InvalidateAll(window);
        return TRUE;
    }
    case LVM_GETINSERTMARK:
    {
        auto* mark = reinterpret_cast<LVINSERTMARK*>(lParam);
        if (!mark || mark->cbSize != sizeof(LVINSERTMARK))
            return FALSE;
        *mark = s->insertMark;
        return TRUE;
    }
    case LVM_SETINSERTMARKCOLOR: return std::exchange(s->insertMarkColor, static_cast<COLORREF>(lParam));
    case LVM_GETINSERTMARKCOLOR: return s->insertMarkColor == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s->insertMarkColor;
    case LVM_SETWORKAREAS: return 0;
    case LVM_GETWORKAREAS: return 0;
    case LVM_GETNUMBEROFWORKAREAS:
        if (auto* n = reinterpret_cast<UINT*>(lParam))
            *n = 0;
        return 0;
    case LVM_CREATEDRAGIMAGE: return 0;
    case LVM_GETISEARCHSTRINGW:
    {
        // A null pointer asks for the length alone. The message carries no size, so the buffer
        // must have room for that many characters and a terminator.
        auto* out = reinterpret_cast<char16_t*>(lParam);
        if (out)
            std::copy(s->search.begin(), s->search.end(), out), out[s->search.size()] = 0;
        return static_cast<LRESULT>(s->search.size());
    }

    case LVM_INSERTCOLUMNW: return InsertColumn(window, static_cast<int>(wParam), reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_DELETECOLUMN:
    {
        const int c = static_cast<int>(wParam);
        if (c < 0 || c >= static_cast<int>(s->columns.size()))
            return FALSE;
        s->columns.erase(s->columns.begin() + c);
        // The entry is removed and the higher ones lowered, so order stays complete: {2, 1, 0}
        // without column 1 becomes {1, 0}.
        s->order.erase(std::remove(s->order.begin(), s->order.end(), c), s->order.end());
        for (int& o : s->order)
            if (o > c)
                --o;
        if (s->header)
            SendMessageW(s->header, HDM_DELETEITEM, wParam, 0);
        Relayout(window);
        InvalidateAll(window);
        return TRUE;
    }
    case LVM_GETCOLUMNW:
    {
        auto* lc = reinterpret_cast<LVCOLUMNW*>(lParam);
        const int c = static_cast<int>(wParam);
        if (!lc || c < 0 || c >= static_cast<int>(s->columns.size()))
            return FALSE;
        const Column& col = s->columns[static_cast<size_t>(c)];
        if (lc->mask & LVCF_FMT)
            lc->fmt = col.fmt;
        if (lc->mask & LVCF_WIDTH)
            lc->cx = col.width;
        if ((lc->mask & LVCF_TEXT) && lc->pszText && lc->pszText != LPSTR_TEXTCALLBACKW && lc->cchTextMax > 0)
            CopyText(col.text, static_cast<WPARAM>(lc->cchTextMax), reinterpret_cast<LPARAM>(lc->pszText));
        if (lc->mask & LVCF_SUBITEM)
            lc->iSubItem = col.subItem;
        if (lc->mask & LVCF_IMAGE)
            lc->iImage = col.image;
        // The display position is not kept in the column but found by its place in order.
        if (lc->mask & LVCF_ORDER)
            lc->iOrder = static_cast<int>(std::find(s->order.begin(), s->order.end(), c) - s->order.begin());
        if (lc->mask & LVCF_MINWIDTH)
            lc->cxMin = col.minWidth;
        return TRUE;
    }
    case LVM_SETCOLUMNW:
    {
        const auto* lc = reinterpret_cast<const LVCOLUMNW*>(lParam);
        const int c = static_cast<int>(wParam);
        if (!lc || c < 0 || c >= static_cast<int>(s->columns.size()))
            return FALSE;
        Column& col = s->columns[static_cast<size_t>(c)];
        // Gathers the fields the header shows as well. Sub-item and least width are the list's own
        // and do not go there.
        UINT hdMask = 0;
        if (lc->mask & LVCF_FMT)
        {
            col.fmt = lc->fmt;
            hdMask |= HDI_FORMAT;
        }
        if (lc->mask & LVCF_WIDTH)
        {
            col.width = std::max(0, lc->cx);
            hdMask |= HDI_WIDTH;
        }
        if (lc->mask & LVCF_TEXT)
        {
            col.text = lc->pszText && lc->pszText != LPSTR_TEXTCALLBACKW ? std::u16string(lc->pszText) : std::u16string();
            hdMask |= HDI_TEXT;
        }
        if (lc->mask & LVCF_SUBITEM)
            col.subItem = std::max(0, lc->iSubItem);
        if (lc->mask & LVCF_IMAGE)
        {
            col.image = lc->iImage;
            hdMask |= HDI_IMAGE;
        }
        if (lc->mask & LVCF_MINWIDTH)
            col.minWidth = std::max(0, lc->cxMin);
        if (hdMask)
            SyncHeaderItem(window, c, hdMask);
        Relayout(window);
        InvalidateAll(window);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
    {
        if (View(window) == LVS_LIST)
            return ListColumnWidth(*s);
        const int c = static_cast<int>(wParam);
        return c >= 0 && c < static_cast<int>(s->columns.size()) ? s->columns[static_cast<size_t>(c)].width : 0;
    }
    case LVM_SETCOLUMNWIDTH:
    {
        const int c = static_cast<int>(wParam);
        // In list view all columns share one width, so the index is not looked at.
        if (View(window) != LVS_LIST && (c < 0 || c >= static_cast<int>(s->columns.size())))
            return FALSE;
        // Read as a signed 16-bit number, so that the autosize values, which are negative, arrive
        // as such.
        SetColumnWidth(window, c, static_cast<short>(LOWORD(lParam)));
        return TRUE;
    }
    case LVM_SETCOLUMNORDERARRAY:
    {
        const auto* in = reinterpret_cast<const int*>(lParam);
        if (!in || wParam != s->columns.size())
            return FALSE;
        // Takes nothing but a reordering of all columns: sorted, the entries must be 0, 1, 2 and
        // so on, so {0, 2, 2} is refused. Other code indexes columns with them unchecked.
        std::vector<int> order(in, in + wParam), sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (size_t k = 0; k < sorted.size(); ++k)
            if (sorted[k] != static_cast<int>(k))
                return FALSE;
        s->order = order;
        if (s->header)
            SendMessageW(s->header, HDM_SETORDERARRAY, wParam, lParam);
        InvalidateAll(window);
        return TRUE;
    }
    case LVM_GETCOLUMNORDERARRAY:
    {
        auto* out = reinterpret_cast<int*>(lParam);
        // The caller's array must be as long as the order, since the copy writes that many
        // entries.
        if (!out || wParam != s->order.size())
            return FALSE;
        std::copy(s->order.begin(), s->order.end(), out);
        return TRUE;
    }
    case LVM_SETUNICODEFORMAT:
    case LVM_GETUNICODEFORMAT: return TRUE;
    // The ANSI forms are not served. Those whose result is an index fail with -1, the ones below
    // with 0.
    case LVM_INSERTITEMA:
    case LVM_INSERTCOLUMNA:
    case LVM_FINDITEMA: return -1;
    case LVM_GETITEMA:
    case LVM_SETITEMA:
    case LVM_GETCOLUMNA:
    case LVM_SETCOLUMNA:
    case LVM_EDITLABELA:
    case LVM_GETITEMTEXTA:
    case LVM_SETITEMTEXTA:
    case LVM_GETSTRINGWIDTHA:
    case LVM_GETISEARCHSTRINGA: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
