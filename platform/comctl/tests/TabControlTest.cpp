/*
 * Checks the tab control: selection by mouse, keyboard and message, item sizes and owner drawing,
 * tooltips, and bad indices. The tests start from the same three tabs and find their targets by
 * asking the control for item rectangles instead of assuming text widths. Notifications reach the
 * fixture through a hook on ParentLog, which records their codes in order and can veto a selection
 * change. The hook goes in after the tabs are made, so the recorded codes begin with the input
 * under test.
 */
#include "ControlTestSupport.h"

namespace cctest
{
namespace
{
class TabControlTest : public ControlTest
{
protected:
    // Builds three tabs with lParam values 100 to 102, which later identify a tab in draw messages
    // and item queries. Each insertion must return the index it was given.
    HWND MakeTabs(DWORD style = 0)
    {
        HWND tabs = Make(WC_TABCONTROLW, nullptr, style, 10, 10, 300, 200, 4);
        const char16_t* names[] = {u"General", u"Colours", u"Keys"};
        for (int i = 0; i < 3; ++i)
        {
            TCITEMW item{};
            item.mask = TCIF_TEXT | TCIF_PARAM;
            item.pszText = const_cast<LPWSTR>(names[i]);
            item.lParam = 100 + i;
            EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)), i);
        }
        return tabs;
    }
    // Records every WM_NOTIFY code and answers it. TRUE in reply to TCN_SELCHANGING forbids the
    // change; other codes get FALSE.
    void Listen()
    {
        ParentLog::Instance().answer = [this](HWND, UINT m, WPARAM, LPARAM l, LRESULT& result)
        {
            if (m != WM_NOTIFY)
                return false;
            auto* nm = reinterpret_cast<NMHDR*>(l);
            codes_.push_back(nm->code);
            if (nm->code == TCN_KEYDOWN)
                keys_.push_back(reinterpret_cast<NMTCKEYDOWN*>(l)->wVKey);
            result = nm->code == TCN_SELCHANGING && refuse_ ? TRUE : FALSE;
            return true;
        };
    }
    // The rectangle is in the tab control's client coordinates.
    RECT Item(HWND tabs, int i)
    {
        RECT r{};
        EXPECT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    std::vector<UINT> codes_;
    std::vector<WORD> keys_;
    // Looked up at each TCN_SELCHANGING, so a test can flip it after Listen.
    bool refuse_ = false;
};

TEST_F(TabControlTest, SelectionByClickAndKeysWhichTheParentMayRefuse)
{
    HWND tabs = MakeTabs();
    // The first tab is selected without any request once tabs exist.
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    Listen();
    Settle();
    const RECT second = Item(tabs, 1);
    ClickAt(tabs, second.left + 5, second.top + 5);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), tabs);
    // The parent is asked, then told of the change, and the click itself is reported last.
    const std::vector<UINT> clicked{TCN_SELCHANGING, TCN_SELCHANGE, static_cast<UINT>(NM_CLICK)};
    EXPECT_EQ(codes_, clicked);
    codes_.clear();
    Press(VK_RIGHT);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(codes_, (std::vector<UINT>{TCN_KEYDOWN, TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(keys_, (std::vector<WORD>{VK_RIGHT}));
    // Refused: the selection stays and no TCN_SELCHANGE follows.
    refuse_ = true;
    codes_.clear();
    Press(VK_LEFT);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(codes_, (std::vector<UINT>{TCN_KEYDOWN, TCN_SELCHANGING}));
    codes_.clear();
    const RECT first = Item(tabs, 0);
    ClickAt(tabs, first.left + 5, first.top + 5);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
    // TCM_SETCURSEL tells nobody.
    codes_.clear();
    // Returns the previous selection, 2. The veto is still switched on, but the control does not
    // ask.
    EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 0, 0), 2);
    EXPECT_TRUE(codes_.empty());
}

TEST_F(TabControlTest, FixedWidthOwnerDrawAndTheDisplayRectangle)
{
    HWND tabs = MakeTabs(TCS_FIXEDWIDTH | TCS_OWNERDRAWFIXED);
    // The low word is the width, the high word the height.
    SendMessageW(tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(70, 24));
    for (int i = 0; i < 3; ++i)
    {
        const RECT r = Item(tabs, i);
        EXPECT_EQ(r.right - r.left, 70);
        EXPECT_EQ(r.bottom - r.top, 24);
        // The row starts 2 pixels in and has no gaps: left edges at 2, 72 and 142.
        EXPECT_EQ(r.left, 2 + 70 * i);
    }
    Settle();
    InvalidateRect(tabs, nullptr, TRUE);
    UpdateWindow(tabs);
    const auto draws = Of(WM_DRAWITEM);
    // Invalidating the whole control gives one draw message per tab, in index order.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].draw.CtlType, static_cast<UINT>(ODT_TAB));
    EXPECT_EQ(draws[0].draw.itemState, ODS_SELECTED);
    EXPECT_EQ(draws[1].draw.itemState, 0u);
    // The third tab's lParam, 100 + 2, arrives as its item data.
    EXPECT_EQ(draws[2].draw.itemData, 102u);
    // The display area and back.
    RECT r{0, 0, 300, 200};
    // FALSE turns the control's rectangle into the display area below the tabs, TRUE does the
    // reverse. Going there and back must give exactly the starting rectangle.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    EXPECT_GE(r.top, 2 + 24);
    EXPECT_GT(r.left, 0);
    SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    TCITEMW item{};
    char16_t text[32] = {};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text;
    item.cchTextMax = 32;
    ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::u16string(text), u"Colours");
    EXPECT_EQ(item.lParam, 101);
}

TEST_F(TabControlTest, ToolTipsAskTheParentForTheHoveredTab)
{
    HWND tabs = MakeTabs(TCS_TOOLTIPS);
    HWND tip = reinterpret_cast<HWND>(SendMessageW(tabs, TCM_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    // One millisecond, so the tip appears almost at once and the loop below is short.
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
    Settle();
    std::vector<UINT_PTR> asked;
    ParentLog::Instance().answer = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&)
    {
        if (m != WM_NOTIFY)
            return false;
        auto* nm = reinterpret_cast<NMHDR*>(l);
        if (nm->code == TTN_GETDISPINFOW)
        {
            asked.push_back(nm->idFrom);
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(l);
            // A string literal lives for the whole program, so the pointer stays valid after the
            // hook returns.
            info->lpszText = const_cast<LPWSTR>(u"Colour settings");
        }
        return false;
    };
    const RECT item = Item(tabs, 1);
    POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(tabs, &p);
    MouseTo(p.x, p.y);
    MSG msg;
    // The tip appears through messages handled here, so the loop runs until it is visible.
    // GetMessageW returning 0 or -1 ends it too.
    while (!IsWindowVisible(tip) && GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Guards back(), which must not be called on an empty vector.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), 1u); // the tab's index names the tool
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ASSERT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(ti.uId, 1u);
    EXPECT_EQ(ti.hwnd, tabs);
    // A tab inserted first moves the tools with the tabs.
    TCITEMW first{};
    first.mask = TCIF_TEXT;
    first.pszText = const_cast<LPWSTR>(u"New");
    SendMessageW(tabs, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&first));
    // One tool per tab: the three original ones and the new one.
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 4);
}

TEST_F(TabControlTest, BadIndicesAreRefused)
{
    HWND tabs = MakeTabs();
    RECT r{};
    TCITEMW item{};
    // With three tabs, 3 is the first index out of range.
    EXPECT_FALSE(SendMessageW(tabs, TCM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)));
    EXPECT_FALSE(SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item)));
    EXPECT_FALSE(SendMessageW(tabs, TCM_SETITEMW, 9, reinterpret_cast<LPARAM>(&item)));
    EXPECT_FALSE(SendMessageW(tabs, TCM_DELETEITEM, 3, 0));
    EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 3, 0), -1);
    EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, 0, 0), -1);
    // An index past the end is not an error for insertion, so 99 becomes 3.
    EXPECT_EQ(SendMessageW(tabs, TCM_INSERTITEMW, 99, reinterpret_cast<LPARAM>(&item)), 3); // appended
    EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEITEM, 0, 0));
    // After tab 0 is deleted nothing is selected; the selection does not pass to a neighbour.
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), -1);
    EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
    // The flags start at 0, so TCHT_NOWHERE must have been written by the control. Without tabs no
    // point can hit one.
    TCHITTESTINFO hit{{20, 10}, 0};
    EXPECT_EQ(SendMessageW(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
    EXPECT_EQ(hit.flags, TCHT_NOWHERE);
}
} // namespace
} // namespace cctest
