/*
 * Drives live list box and combo box windows with window messages and simulated mouse and keyboard
 * input, then checks their answers, their pixels and what their parent hears. Each test makes its
 * controls, brings them to rest with Settle or Take, acts, and compares. The expected notification
 * lists hold only what arrived since the previous Settle, Take or CodesFrom, so moving one of
 * those calls changes what must be expected. Owner-drawn and coloured cases put a function into
 * ParentLog's answer, through which the test replies in the parent's place.
 */
#include "ControlTestSupport.h"

namespace cctest
{
namespace
{
using Codes = std::vector<UINT>;

// Sends one message per string in the order given and drops the results, so a test that depends on
// an add must check the count or the texts itself. wParam stays 0: with LB_INSERTSTRING each
// string would land at the top and the order would be reversed.
void Add(HWND list, std::initializer_list<const char16_t*> items, UINT message = LB_ADDSTRING)
{
    for (const char16_t* item : items)
        SendMessageW(list, message, 0, reinterpret_cast<LPARAM>(item));
}

// Asks for the number of selected items first and then for their indices. Only multiple-selection
// lists answer these messages; for any other list the result is an empty vector.
std::vector<int> Selected(HWND list)
{
    const LRESULT n = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    // LB_ERR is -1, which as a size_t would be an enormous size, so the count is raised to 0
    // first.
    std::vector<int> out(static_cast<size_t>(std::max<LRESULT>(n, 0)));
    // An empty vector may have a null data pointer, so the second message is sent only when there
    // is something to fetch.
    if (n > 0)
        SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(out.data()));
    return out;
}

// Reads combo boxes too when given CB_GETLBTEXT, which takes the same parameters. The message
// carries no buffer size, so texts must fit 63 characters and a terminator; the zeroed buffer
// makes a refused call read as an empty string.
std::u16string ItemText(HWND list, int index, UINT message = LB_GETTEXT)
{
    char16_t buffer[64] = {};
    SendMessageW(list, message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// The middle of an item of a list, in the list's client coordinates.
POINT ItemCentre(HWND list, int index)
{
    RECT r{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    // Right and bottom lie just outside the item, so the halved sums fall inside it: an item from
    // 10 to 25 gives y = 17.
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Holds the given modifier keys down around one click on the item's centre. Nothing is scrolled
// here, so the item must already be in view.
void ClickItem(HWND list, int index, std::initializer_list<WORD> held = {})
{
    for (WORD k : held)
        KeyEvent(k, false);
    // The key-down messages have to be dispatched before the click, or the list would not see the
    // modifiers as held.
    Pump();
    const POINT p = ItemCentre(list, index);
    ClickAt(list, p.x, p.y);
    // Without the release a modifier would stay down and alter all input that follows.
    for (WORD k : held)
        KeyEvent(k, true);
    Pump();
}

TEST_F(ControlTest, ListBoxesSortFindAndKeepItemData)
{
    HWND list = Make(u"ListBox", nullptr, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 10, 10, 150, 100);
    // Sorting ignores case, which turns these four into Apple, apple, banana, pear.
    Add(list, {u"pear", u"Apple", u"banana", u"apple"});
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(ItemText(list, 0), u"Apple");
    EXPECT_EQ(ItemText(list, 1), u"apple"); // equal names keep the order they came in
    EXPECT_EQ(ItemText(list, 3), u"pear");
    // The search begins after the index in wParam, so -1 begins at item 0. It matches prefixes
    // without regard to case.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"BAN")), 2);
    // Looks at items 2 and 3, then at 0, where "Apple" matches although its case differs.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, 1, reinterpret_cast<LPARAM>(u"apple")), 0); // wraps around
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>(u"kiwi")), LB_ERR);
    // This stays the only non-zero item data in the list, which decides how many WM_DELETEITEM
    // messages the reset below sends.
    EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 2, 77), TRUE);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 2, 0), 77);
    // The list is now Apple, zz, apple, banana, pear, so 5 is the first index out of range in the
    // table below.
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"zz")), 1); // insert does not sort
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 1, 0), 2);
    // Out of range: LB_ERR everywhere, nothing changes.
    struct Bad
    {
        UINT message;
        WPARAM wParam;
    } bad[] = {{LB_GETTEXTLEN, 5},  {LB_GETTEXTLEN, static_cast<WPARAM>(-1)}, {LB_GETITEMDATA, 99},
               {LB_SETITEMDATA, 5}, {LB_DELETESTRING, 5},  {LB_GETSEL, 0x7FFFFFFF},
               {LB_SETCARETINDEX, static_cast<WPARAM>(-7)}, {LB_SETTOPINDEX, 1000}, {LB_SETCURSEL, 5},
               {LB_GETSELCOUNT, 0}, {LB_SETSEL, 0}};
    // LB_GETSELCOUNT and LB_SETSEL fail for another reason than the rest: a single-selection list
    // does not take them. The message number is printed to show which row failed.
    for (const Bad& b : bad)
        EXPECT_EQ(SendMessageW(list, b.message, b.wParam, 0), LB_ERR) << b.message;
    char16_t buffer[8];
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(buffer)), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 99, reinterpret_cast<LPARAM>(u"x")), LB_ERR);
    RECT r;
    EXPECT_EQ(SendMessageW(list, LB_GETITEMRECT, 99, reinterpret_cast<LPARAM>(&r)), LB_ERR);
    // Item heights in a list box are limited to 255 pixels.
    EXPECT_EQ(SendMessageW(list, LB_SETITEMHEIGHT, 0, 1000), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_INITSTORAGE, static_cast<WPARAM>(-1), 0), LB_ERRSPACE);
    EXPECT_EQ(SendMessageW(list, LB_SETCOUNT, 10, 0), LB_ERR); // only for LBS_NODATA
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 5);
    // The answer is the number of items left, not the index removed.
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 4);
    // Removing an item with data tells the parent.
    Take();
    // Four items go, but only "banana" carries data (77), so a single WM_DELETEITEM is expected.
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(Of(WM_DELETEITEM).size(), 1u);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    // Texts with lone surrogates and embedded terminators are taken as the terminator ends them.
    const char16_t odd[] = {u'a', 0xD800, 0, u'b', 0};
    EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(odd)), 0);
    // Counts the 'a' and the lone surrogate; the 'b' behind the first terminator is not taken.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 0, 0), 2);
    Settle();
}

TEST_F(ControlTest, ASingleSelectionListFollowsClicksAndKeysWithNotifications)
{
    HWND list = Make(u"ListBox", nullptr, LBS_NOTIFY | WS_VSCROLL, 10, 10, 150, 100, 120);
    // Thirty rows do not fit into 100 pixels, so End has to scroll. The last letter starts over
    // after 26 items, and every text begins with "i".
    for (int i = 0; i < 30; ++i)
    {
        const std::u16string text = u"item " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    Settle();
    ClickItem(list, 2);
    EXPECT_EQ(CodesFrom(list), (Codes{LBN_SETFOCUS, LBN_SELCHANGE}));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    Press(VK_DOWN);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(CodesFrom(list), (Codes{LBN_SELCHANGE}));
    // From item 3 four presses give 2, 1, 0 and again 0. The last one changes nothing and must
    // send nothing, hence three codes.
    Press(VK_UP);
    Press(VK_UP);
    Press(VK_UP);
    Press(VK_UP);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(CodesFrom(list), (Codes{LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));
    // End scrolls the last item into view; the messages' selection tells nothing.
    Press(VK_END);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 29);
    const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    EXPECT_GT(top, 0);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS;
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
    // The scroll bar counts in items, not pixels, so its position equals the top index.
    EXPECT_EQ(si.nPos, top);
    // Drops the notification caused by End, so that the empty list expected below speaks for the
    // two LB_SETCURSEL messages alone.
    Take();
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 4, 0), 4);
    // -1 removes the selection; LB_ERR is the normal answer to that, not a failure.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(CodesFrom(list), Codes{});
    // A typed letter finds the next item starting with it.
    Type(u"i");
    // Every item starts with "i", so only the presence of a selection is checked, not which item
    // it is.
    EXPECT_GE(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    // A double click.
    const POINT p = ItemCentre(list, static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)));
    // The top item is used because it is in view wherever the typed letter has scrolled the list.
    POINT screen = p;
    ClientToScreen(list, &screen);
    MouseTo(screen.x, screen.y);
    Take();
    // Both clicks are injected before any message is dispatched and without a move between them,
    // which keeps them within the double-click time and distance.
    for (int i = 0; i < 2; ++i)
    {
        MouseButton(MOUSEEVENTF_LEFTDOWN);
        MouseButton(MOUSEEVENTF_LEFTUP);
    }
    Pump();
    const Codes codes = CodesFrom(list);
    EXPECT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), static_cast<UINT>(LBN_DBLCLK));
}

TEST_F(ControlTest, ExtendedSelectionGrowsWithShiftAndTogglesWithControl)
{
    HWND list = Make(u"ListBox", nullptr, LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 10, 10, 150, 200);
    for (const char16_t* t : {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    Settle();
    ClickItem(list, 1);
    EXPECT_EQ(Selected(list), (std::vector<int>{1}));
    // The click on 1 set the anchor, so Shift selects from 1 to 4.
    ClickItem(list, 4, {VK_SHIFT});
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3, 4}));
    // Control flips item 2 alone and also makes it the new anchor, though it is now unselected.
    ClickItem(list, 2, {VK_CONTROL});
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(SendMessageW(list, LB_GETANCHORINDEX, 0, 0), 2);
    // Moves the anchor on to 6, from where the next Shift click counts.
    ClickItem(list, 6, {VK_CONTROL});
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 3, 4, 6}));
    // Shift from the new anchor replaces the selection with the range.
    ClickItem(list, 4, {VK_SHIFT});
    EXPECT_EQ(Selected(list), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(SendMessageW(list, LB_GETCARETINDEX, 0, 0), 4);
    // Keys: Shift+Down extends, a plain Down starts again.
    Press(VK_DOWN, {VK_SHIFT});
    // The anchor is still 6 while the caret went from 4 to 5, so the range shrinks to 5 and 6.
    EXPECT_EQ(Selected(list), (std::vector<int>{5, 6}));
    Press(VK_DOWN);
    EXPECT_EQ(Selected(list), (std::vector<int>{6}));
    // The messages.
    EXPECT_EQ(SendMessageW(list, LB_SELITEMRANGEEX, 0, 2), 0);
    // The range is added to the selection; item 6 from before stays.
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2, 6}));
    SendMessageW(list, LB_SELITEMRANGEEX, 2, 1); // backwards: deselects
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 6}));
    // An index of -1 means every item.
    SendMessageW(list, LB_SETSEL, FALSE, static_cast<LPARAM>(-1));
    EXPECT_TRUE(Selected(list).empty());
    SendMessageW(list, LB_SETSEL, TRUE, static_cast<LPARAM>(-1));
    EXPECT_EQ(Selected(list).size(), 8u);
    // Room for two while eight are selected: wParam limits how many indices are written, and a
    // negative limit writes none.
    int few[2] = {-1, -1};
    EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(few)), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(-3), reinterpret_cast<LPARAM>(few)), 0);
    // LB_SETCURSEL belongs to single-selection lists and is refused here.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 1, 0), LB_ERR);
    // A multiple-selection list toggles on each click.
    HWND multi = Make(u"ListBox", nullptr, LBS_MULTIPLESEL, 200, 10, 100, 100);
    Add(multi, {u"a", u"b", u"c"});
    Settle();
    // Items 1 and 2 are switched on and 1 is switched off again, with no modifier needed.
    ClickItem(multi, 1);
    ClickItem(multi, 2);
    ClickItem(multi, 1);
    EXPECT_EQ(Selected(multi), (std::vector<int>{2}));
}

TEST_F(ControlTest, OwnerDrawnListsAreMeasuredAndDrawnInTheirRectangles)
{
    // Returning true makes r the parent's reply; false leaves the message to the usual handling.
    // It must be in place before Make, because a fixed-height list asks for its item height while
    // it is being created.
    ParentLog::Instance().answer = [](HWND, UINT m, WPARAM, LPARAM lParam, LRESULT& r)
    {
        if (m != WM_MEASUREITEM)
            return false;
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // Items 0, 1 and 2 become 10, 15 and 20 pixels high. The fixed list ends up with 10 for
        // all its rows.
        mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 18 : 10 + 5 * (mis->itemID % 3);
        r = TRUE;
        return true;
    };
    HWND fixed = Make(u"ListBox", nullptr, LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, 10, 10, 120, 100, 130);
    auto measures = Of(WM_MEASUREITEM);
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].measure.CtlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(measures[0].measure.CtlID, 130u);
    EXPECT_EQ(SendMessageW(fixed, LB_GETITEMHEIGHT, 0, 0), 10);
    HWND variable = Make(u"ListBox", nullptr, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 150, 10, 120, 100, 131);
    // Both lists exist by now; from here on the log holds only what adding items causes.
    Take();
    // Without LBS_HASSTRINGS the list stores the lParam value itself as the item's data and never
    // reads it as a pointer.
    for (ULONG_PTR data : {11u, 22u, 33u})
        SendMessageW(fixed, LB_ADDSTRING, 0, static_cast<LPARAM>(data));
    Add(variable, {u"a", u"b", u"c"});
    measures = Of(WM_MEASUREITEM);
    ASSERT_EQ(measures.size(), 3u); // one per item of the variable list
    EXPECT_EQ(measures[2].measure.itemID, 2u);
    EXPECT_EQ(SendMessageW(variable, LB_GETITEMHEIGHT, 1, 0), 15);
    // Without strings the "text" is the item data.
    ULONG_PTR data = 0;
    // The data is written to the buffer as one pointer-sized value, and the answer is its size in
    // bytes.
    EXPECT_EQ(SendMessageW(fixed, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(&data)), static_cast<LRESULT>(sizeof(ULONG_PTR)));
    EXPECT_EQ(data, 22u);
    EXPECT_EQ(SendMessageW(fixed, LB_FINDSTRING, static_cast<WPARAM>(-1), 33), 2);
    SendMessageW(fixed, LB_SETCURSEL, 1, 0);
    Take();
    InvalidateRect(fixed, nullptr, TRUE);
    InvalidateRect(variable, nullptr, TRUE);
    UpdateWindow(fixed);
    UpdateWindow(variable);
    // Both lists draw through the same parent, so the records are told apart by the window they
    // came from.
    std::vector<Heard> fixedDraws, variableDraws;
    for (const Heard& h : Of(WM_DRAWITEM))
        (h.draw.hwndItem == fixed ? fixedDraws : variableDraws).push_back(h);
    ASSERT_EQ(fixedDraws.size(), 3u);
    for (UINT i = 0; i < 3; ++i)
    {
        const DRAWITEMSTRUCT& d = fixedDraws[i].draw;
        EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_LISTBOX));
        EXPECT_EQ(d.itemID, i);
        EXPECT_EQ(d.itemData, 11u * (i + 1));
        EXPECT_EQ(d.rcItem.top, static_cast<LONG>(10 * i));
        EXPECT_EQ(d.rcItem.bottom, static_cast<LONG>(10 * i + 10));
        EXPECT_EQ(d.rcItem.right, 120);
        EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, i == 1);
    }
    ASSERT_EQ(variableDraws.size(), 3u);
    // Running sums of the heights 10, 15 and 20.
    const LONG tops[] = {0, 10, 25}, bottoms[] = {10, 25, 45};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(variableDraws[i].draw.rcItem.top, tops[i]);
        EXPECT_EQ(variableDraws[i].draw.rcItem.bottom, bottoms[i]);
    }
    RECT r;
    SendMessageW(variable, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.bottom, 45);
    EXPECT_EQ(SendMessageW(variable, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 30)), MAKELRESULT(2, 0));
    // y = 90 is inside the client area but below the last item's bottom at 45, which the high word
    // reports as 1.
    EXPECT_EQ(HIWORD(SendMessageW(variable, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 90))), 1);
}

TEST_F(ControlTest, ListsPaintItemsSelectionAndTheParentsBrush)
{
    // Being static, the brush can be used by a lambda without captures and outlives every paint
    // that uses it.
    static HBRUSH yellow = CreateSolidBrush(RGB(250, 240, 0));
    ParentLog::Instance().answer = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r)
    {
        if (m != WM_CTLCOLORLISTBOX)
            return false;
        r = reinterpret_cast<LRESULT>(yellow);
        return true;
    };
    HWND list = Make(u"ListBox", nullptr, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 10, 10, 150, 120);
    Add(list, {u"First", u"Second"});
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    Settle();
    // This point lies below both items, where only the background brush shows.
    EXPECT_EQ(PixelOf(list, 140, 100), RGB(250, 240, 0));
    const POINT first = ItemCentre(list, 0), second = ItemCentre(list, 1);
    EXPECT_TRUE(AnyPixelOtherThan(list, RECT{2, first.y - 5, 40, first.y + 5}, RGB(250, 240, 0)));
    // Far to the right of the short text, so the highlight must span the whole row.
    EXPECT_EQ(PixelOf(list, 140, second.y), GetSysColor(COLOR_HIGHLIGHT));
    // The focus rectangle goes round the caret item.
    SetFocus(list);
    Pump();
    RECT r;
    SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    // The corner of the selected row changes from the highlight colour once the focus rectangle is
    // drawn over it.
    EXPECT_NE(PixelOf(list, 0, r.top), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(ControlTest, AListBoxOfManyItemsScrollsByPagesAndTheThumb)
{
    HWND list = Make(u"ListBox", nullptr, WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 10, 10, 150, 160);
    // Only reserves room; the first string added below still gets index 0.
    SendMessageW(list, LB_INITSTORAGE, 5000, 0);
    for (int i = 0; i < 5000; ++i)
    {
        const std::u16string text = u"row " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        ASSERT_EQ(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())), i);
    }
    Settle();
    // Counts the rows that fit entirely: with 15-pixel rows, 160 / 15 gives 10.
    const int page = static_cast<int>(160 / SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
    // One row is kept from page to page: if 10 rows fit, the top moves to 9.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), page - 1);
    SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
    // The last page ends with the last item, so with 10 rows the top is 4990.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 5000 - page);
    SendMessageW(list, LB_SETTOPINDEX, 100, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 100);
    SendMessageW(list, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
}

// A combo box in a parent, with a few items.
HWND MakeCombo(ControlTest&, HWND parent, DWORD style, int id)
{
    // The height of 200 covers the box and its drop-down list together; the closed box is shorter.
    // The id travels in the menu parameter, as for any child window.
    HWND combo = CreateWindowExW(0, u"ComboBox", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 20, 20, 150, 200,
                                 parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    EXPECT_NE(combo, nullptr);
    // Unsorted, the indices are Red 0, Green 1, Blue 2, Cyan 3; with CBS_SORT they are Blue, Cyan,
    // Green, Red.
    for (const char16_t* t : {u"Red", u"Green", u"Blue", u"Cyan"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    return combo;
}

TEST_F(ControlTest, ADropDownListOpensByF4AltDownAndAClickAndClosesByEscapeWithoutChange)
{
    HWND combo = MakeCombo(*this, parent_, CBS_DROPDOWNLIST, 140);
    // Green is the choice that Escape has to bring back. Being set by a message, it is not
    // reported to the parent.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    Settle();
    RECT r;
    GetWindowRect(combo, &r);
    EXPECT_LT(r.bottom - r.top, 40); // the box is one line; its list has the rest
    SetFocus(combo);
    EXPECT_EQ(CodesFrom(combo), (Codes{CBN_SETFOCUS}));
    // F4 opens; keys move the selection; Escape closes and puts it back.
    Press(VK_F4);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    Press(VK_DOWN);
    // The selection moves while the list is open, before anything has been confirmed.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    Press(VK_ESCAPE);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    // Restoring Green is not reported as another CBN_SELCHANGE; the cancel code stands for it.
    EXPECT_EQ(CodesFrom(combo), (Codes{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    // Alt+Down opens; Down twice and Return choose.
    Press(VK_DOWN, {VK_MENU});
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    Press(VK_DOWN);
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(TextOf(combo), u"Cyan");
    EXPECT_EQ(CodesFrom(combo), (Codes{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    // A click opens it under the box; a click on an item chooses it.
    ClickAt(combo, 20, 8);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    EXPECT_TRUE(IsWindowVisible(info.hwndList));
    // A drop-down list has no edit control, so the combo itself is named as the item window.
    EXPECT_EQ(info.hwndItem, combo);
    EXPECT_EQ(info.stateButton, STATE_SYSTEM_PRESSED);
    RECT list;
    GetWindowRect(info.hwndList, &list);
    EXPECT_EQ(list.top, r.bottom);
    EXPECT_EQ(list.left, r.left);
    POINT item = ItemCentre(info.hwndList, 0);
    ClickAt(info.hwndList, item.x, item.y);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    const Codes codes = CodesFrom(combo);
    // Only the first code and the last two are fixed; what the pointer causes on its way to the
    // item is left open.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), static_cast<UINT>(CBN_DROPDOWN));
    EXPECT_EQ((Codes{codes.end() - 2, codes.end()}), (Codes{CBN_SELENDOK, CBN_CLOSEUP}));
    // Closed, Down steps through the items; with the extended UI it opens the list, F4 does not.
    Press(VK_DOWN);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(CodesFrom(combo), (Codes{CBN_SELCHANGE}));
    SendMessageW(combo, CB_SETEXTENDEDUI, TRUE, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETEXTENDEDUI, 0, 0), TRUE);
    Press(VK_F4);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    Press(VK_DOWN);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    Press(VK_ESCAPE);
    // A click elsewhere dismisses the list.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ClickAt(parent_, 350, 250);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
}

TEST_F(ControlTest, ADropDownComboEditsItsTextAndTellsOfIt)
{
    HWND combo = MakeCombo(*this, parent_, CBS_DROPDOWN | CBS_SORT, 141);
    Settle();
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    ASSERT_NE(info.hwndItem, combo);
    EXPECT_EQ(ItemText(combo, 0, CB_GETLBTEXT), u"Blue"); // sorted
    SetFocus(combo);
    EXPECT_EQ(GetFocus(), info.hwndItem);
    Type(u"Gr");
    EXPECT_EQ(TextOf(combo), u"Gr");
    const Codes codes = CodesFrom(combo);
    // Each typed letter sends an update code and then a change code, so two letters give two
    // pairs.
    EXPECT_EQ(codes, (Codes{CBN_SETFOCUS, CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
    // Finds by prefix without regard to case and also puts the whole text into the edit field.
    EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"gr")), 2);
    EXPECT_EQ(TextOf(combo), u"Green");
    Press(VK_DOWN, {VK_MENU});
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    // In sorted order Cyan (1) stands just above Green (2).
    Press(VK_UP);
    Press(VK_RETURN);
    EXPECT_EQ(TextOf(combo), u"Cyan");
    EXPECT_EQ(SendMessageW(combo, CB_LIMITTEXT, 3, 0), TRUE);
    // Out of range and bad arguments.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 99, 0), CB_ERR);
    // The refused index also cleared the selection, so Cyan is no longer current.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(-2), 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 4, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0x7FFFFFFF, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(-5), 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_SETDROPPEDWIDTH, 300, 0), 300);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0), 300);
    COMBOBOXINFO wrong{};
    // The size member was left at 0, which makes the call fail.
    EXPECT_FALSE(GetComboBoxInfo(combo, &wrong));
    RECT dropped;
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.right - dropped.left, 300);
}

TEST_F(ControlTest, OwnerDrawnCombosMeasureAndDrawTheFieldAndItems)
{
    static HBRUSH blue = CreateSolidBrush(RGB(0, 0, 220));
    ParentLog::Instance().answer = [](HWND, UINT m, WPARAM, LPARAM lParam, LRESULT& r)
    {
        if (m == WM_MEASUREITEM)
        {
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 20;
            r = TRUE;
            return true;
        }
        if (m == WM_CTLCOLORLISTBOX)
        {
            r = reinterpret_cast<LRESULT>(blue);
            return true;
        }
        return false;
    };
    HWND combo = MakeCombo(*this, parent_, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 142);
    for (const Heard& h : Of(WM_MEASUREITEM))
        EXPECT_EQ(h.measure.CtlType, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 20);
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    Take();
    InvalidateRect(combo, nullptr, TRUE);
    UpdateWindow(combo);
    auto draws = Of(WM_DRAWITEM);
    // While the list is closed only the field is drawn, showing item 2 and marked with
    // ODS_COMBOBOXEDIT.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].draw.CtlType, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(draws[0].draw.CtlID, 142u);
    EXPECT_EQ(draws[0].draw.itemID, 2u);
    EXPECT_TRUE(draws[0].draw.itemState & ODS_COMBOBOXEDIT);
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    GetComboBoxInfo(combo, &info);
    EXPECT_EQ(draws[0].draw.rcItem.left, info.rcItem.left + 1);
    // The open list is drawn by the parent too, on the brush of WM_CTLCOLORLISTBOX.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Take();
    UpdateWindow(info.hwndList);
    Pump();
    draws.clear();
    // Draws of the combo's own field may be in the log as well and are left out.
    for (const Heard& h : Of(WM_DRAWITEM))
        if (h.draw.hwndItem == info.hwndList)
            draws.push_back(h);
    ASSERT_EQ(draws.size(), 4u);
    // Item 3 starts after three rows of 20 pixels.
    EXPECT_EQ(draws[3].draw.rcItem.top, 60);
    EXPECT_EQ(draws[3].draw.rcItem.bottom, 80);
    EXPECT_TRUE(draws[2].draw.itemState & ODS_SELECTED);
    RECT list;
    GetWindowRect(info.hwndList, &list);
    // Four rows and a border of one pixel above and below make 82.
    EXPECT_EQ(list.bottom - list.top, 4 * 20 + 2);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(ControlTest, TheDroppedListStaysInsideTheWorkArea)
{
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A small window in the bottom right corner of the work area. The combo starts 100 pixels from
    // the right edge, so a list 400 wide would run 300 pixels past it and has to be moved left.
    HWND low = CreateWindowExW(0, ParentClass(), u"low", WS_POPUP | WS_VISIBLE, work.right - 120, work.bottom - 40, 120, 40,
                               nullptr, nullptr, nullptr, nullptr);
    HWND combo = MakeCombo(*this, low, CBS_DROPDOWNLIST, 143);
    SendMessageW(combo, CB_SETDROPPEDWIDTH, 400, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    GetComboBoxInfo(combo, &info);
    RECT list, box;
    GetWindowRect(info.hwndList, &list);
    GetWindowRect(combo, &box);
    EXPECT_LE(list.bottom, box.top); // above the box: no room below
    EXPECT_LE(list.right, work.right);
    EXPECT_GE(list.left, work.left);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    DestroyWindow(low);
}
} // namespace
} // namespace cctest
