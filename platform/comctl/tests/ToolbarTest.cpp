/*
 * Exercises a real toolbar through its messages, the pointer and the notifications it sends to its
 * parent, covering layout, hot tracking, custom draw, checking, button records, strings, bitmaps
 * and tooltips. Btn builds button records, MakeBar creates a bar that already knows their size,
 * and Listen installs a recorder at the parent that can also answer notifications. The recorded
 * lists belong to the fixture and keep growing, so a test that compares them clears them just
 * before the step it checks. Buttons can be added only after the bar has been told the record
 * size, which is why MakeBar sends it at once.
 */
#include "ControlTestSupport.h"

namespace cctest
{
namespace
{
// Every button starts enabled. The string is either a pointer to a text or an index into the bar's
// own strings, and -1 stands for no text. For a separator the image argument is its width in
// pixels, so Btn(8, 0, BTNS_SEP) gives a gap of 8.
TBBUTTON Btn(int image, int command, BYTE style = BTNS_BUTTON, INT_PTR string = -1)
{
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = style;
    b.iString = string;
    return b;
}

class ToolbarTest : public ControlTest
{
protected:
    HWND MakeBar(DWORD style, DWORD ex = 0)
    {
        // CCS_NORESIZE keeps the given 400 by 60 instead of fitting the bar to its parent, and
        // CCS_NODIVIDER leaves out the line at the top. The rectangles expected by the tests start
        // at 0, 0 because of this.
        HWND bar = Make(TOOLBARCLASSNAMEW, nullptr, style | CCS_NODIVIDER | CCS_NORESIZE, 0, 0, 400, 60, 9);
        SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        // A mask of 0 in wParam replaces all extended styles with the given ones.
        SendMessageW(bar, TB_SETEXTENDEDSTYLE, 0, static_cast<LPARAM>(ex));
        return bar;
    }
    // The rectangle is in the bar's client coordinates, so callers that move the pointer convert
    // it to the screen first. The check is an EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    static RECT ItemRect(HWND bar, int index)
    {
        RECT r{};
        EXPECT_TRUE(SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    // DT_CALCRECT only measures and draws nothing. The rectangle starts at 0, so its right edge is
    // the width. The result matches the bar's layout only as long as the bar uses the same stock
    // font. The old font is selected again before the device context is released.
    static int TextWidth(HWND bar, const char16_t* text)
    {
        HDC dc = GetDC(bar);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        RECT r{};
        DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        ReleaseDC(bar, dc);
        return r.right;
    }
    // Each call replaces the previous handler but keeps what was recorded. Without an answer
    // function the handler only records and reports the message as not handled. With one, the
    // function's value becomes the result of every WM_NOTIFY, so it has to return 0 for codes it
    // does not care about.
    void Listen(std::function<LRESULT(NMHDR*)> answer = nullptr)
    {
        // The answer is captured by copy, as the handler is called long after Listen has returned.
        ParentLog::Instance().answer = [this, answer](HWND, UINT m, WPARAM, LPARAM l, LRESULT& result)
        {
            if (m != WM_NOTIFY)
                return false;
            auto* nm = reinterpret_cast<NMHDR*>(l);
            codes_.push_back(nm->code);
            // The record is copied whole, since the pointer is good only while the notification is
            // being handled.
            if (nm->code == TBN_HOTITEMCHANGE)
                hot_.push_back(*reinterpret_cast<NMTBHOTITEM*>(l));
            if (nm->code == TBN_DROPDOWN)
                dropped_.push_back(reinterpret_cast<NMTOOLBARW*>(l)->iItem);
            if (nm->code == static_cast<UINT>(NM_CUSTOMDRAW))
            {
                const auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(l);
                stages_.push_back(cd->dwDrawStage);
                items_.push_back(cd->dwItemSpec);
                states_.push_back(cd->uItemState);
            }
            if (!answer)
                return false;
            result = answer(nm);
            return true;
        };
    }
    std::vector<UINT> codes_;
    std::vector<NMTBHOTITEM> hot_;
    std::vector<int> dropped_;
    // These three lists grow together, so one index in all of them describes the same custom-draw
    // notification.
    std::vector<DWORD> stages_;
    std::vector<DWORD_PTR> items_;
    std::vector<UINT> states_;
};

TEST_F(ToolbarTest, ButtonRectanglesForImagesTextsDropDownsAndWrapping)
{
    HWND bar = MakeBar(TBSTYLE_FLAT | TBSTYLE_WRAPABLE, TBSTYLE_EX_DRAWDDARROWS);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
    // Four blank images are enough, since only the image size enters the layout.
    ImageList_SetImageCount(images, 4);
    SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    const TBBUTTON buttons[] = {Btn(0, 101), Btn(8, 0, BTNS_SEP), Btn(1, 102, BTNS_DROPDOWN),
                                Btn(2, 103, BTNS_WHOLEDROPDOWN)};
    ASSERT_TRUE(SendMessageW(bar, TB_ADDBUTTONSW, 4, reinterpret_cast<LPARAM>(buttons)));
    // Images only: 16 + 8 by 16 + 7; the separator its own width; drop-downs an arrow wider.
    const LONG w = 24, h = 23;
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0), MAKELONG(w, h));
    // With w = 24 the items span 0 to 24, 24 to 32, 32 to 70 and 70 to 108. Both kinds of
    // drop-down are 38 wide, 24 for the button and 14 for the arrow.
    const RECT expected[] = {{0, 0, w, h}, {w, 0, w + 8, h}, {w + 8, 0, 2 * w + 8 + 14, h},
                             {2 * w + 22, 0, 3 * w + 36, h}};
    for (int i = 0; i < 4; ++i)
    {
        const RECT r = ItemRect(bar, i);
        EXPECT_EQ(r.left, expected[i].left) << i;
        EXPECT_EQ(r.right, expected[i].right) << i;
        EXPECT_EQ(r.bottom, expected[i].bottom) << i;
    }
    // A text makes every button taller by a text line and as wide as the widest text; an
    // autosized button is as wide as its own text.
    const TBBUTTON texts[] = {Btn(3, 104, BTNS_BUTTON, reinterpret_cast<INT_PTR>(u"Rotate")),
                              Btn(3, 105, BTNS_AUTOSIZE, reinterpret_cast<INT_PTR>(u"A"))};
    ASSERT_TRUE(SendMessageW(bar, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(texts)));
    const int textW = TextWidth(bar, u"Rotate");
    const RECT rotate = ItemRect(bar, 4);
    // The wider of image and text counts, plus 8. A text of 34 pixels would give 42, and one
    // narrower than the image gives 16 + 8 = 24, as may happen for "A" below.
    EXPECT_EQ(rotate.right - rotate.left, std::max(16, textW) + 8);
    EXPECT_GT(rotate.bottom - rotate.top, h);
    const RECT a = ItemRect(bar, 5);
    EXPECT_EQ(a.right - a.left, std::max(16, TextWidth(bar, u"A")) + 8);
    // Narrow: the buttons wrap onto further rows.
    SetWindowPos(bar, nullptr, 0, 0, 80, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_GT(SendMessageW(bar, TB_GETROWS, 0, 0), 1);
    // The drop-down at index 2 no longer fits beside the first button, so it opens a new row at
    // the left edge.
    const RECT second = ItemRect(bar, 2);
    EXPECT_EQ(second.left, 0);
    EXPECT_GT(second.top, 0);
    // The bar goes first because it still refers to the image list. A list set by the caller stays
    // the caller's to destroy.
    DestroyWindow(bar);
    ImageList_Destroy(images);
}

TEST_F(ToolbarTest, HotTrackingAndDropDownOnTheArrowOnly)
{
    HWND bar = MakeBar(TBSTYLE_FLAT, TBSTYLE_EX_DRAWDDARROWS);
    const TBBUTTON buttons[] = {Btn(0, 101), Btn(1, 102, BTNS_DROPDOWN)};
    SendMessageW(bar, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(buttons));
    Listen();
    Settle();
    // Only codes_ is cleared. The check for exactly one entry in hot_ therefore also demands that
    // no item became hot while the window settled.
    codes_.clear();
    const RECT first = ItemRect(bar, 0), drop = ItemRect(bar, 1);
    POINT p{first.left + 5, first.top + 5};
    ClientToScreen(bar, &p);
    MouseTo(p.x, p.y);
    Pump();
    ASSERT_EQ(hot_.size(), 1u);
    // Nothing was hot before, which shows as an old id of 0 together with HICF_ENTERING. The
    // notification carries command ids, while TB_GETHOTITEM returns an index, hence 101 here and 0
    // below.
    EXPECT_EQ(hot_[0].idOld, 0);
    EXPECT_EQ(hot_[0].idNew, 101);
    EXPECT_EQ(hot_[0].dwFlags, HICF_MOUSE | HICF_ENTERING);
    EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), 0);
    // The button part of a drop-down clicks; its arrow drops down.
    ClickAt(bar, drop.left + 4, drop.top + 5);
    // Four pixels from the left edge is the button part, so the click ends in a WM_COMMAND and
    // sends no TBN_DROPDOWN.
    EXPECT_TRUE(dropped_.empty());
    const auto commands = Of(WM_COMMAND);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(LOWORD(commands.back().wParam), 102);
    // Three pixels from the right edge lies within the 14 pixels of the arrow. The drop-down
    // notification names the button by its command, 102.
    ClickAt(bar, drop.right - 3, drop.top + 5);
    EXPECT_EQ(dropped_, (std::vector<int>{102}));
    EXPECT_EQ(hot_.back().idNew, 102);
    // A refused change keeps the hot item.
    Listen([](NMHDR* nm) -> LRESULT { return nm->code == TBN_HOTITEMCHANGE ? 1 : 0; });
    // The answer 1 to TBN_HOTITEMCHANGE refuses the change, so the click on the first button
    // leaves index 1 hot.
    ClickAt(bar, first.left + 3, first.top + 3);
    EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), 1);
}

TEST_F(ToolbarTest, CustomDrawStagesAndTheirAnswers)
{
    HWND bar = MakeBar(TBSTYLE_FLAT);
    TBBUTTON buttons[] = {Btn(0, 101), Btn(0, 0, BTNS_SEP), Btn(1, 102, BTNS_CHECK)};
    buttons[2].fsState = TBSTATE_CHECKED; // disabled and checked
    SendMessageW(bar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons));
    // One row is the answer to CDDS_PREPAINT, the answer to each CDDS_ITEMPREPAINT, the exact
    // stages these lead to, and whether the first button gets painted.
    struct Case
    {
        LRESULT pre, item;
        std::vector<DWORD> stages;
        bool buttonDrawn;
    };
    // The separator sends no item notification, so three items give two CDDS_ITEMPREPAINT. In the
    // second row both items are skipped, yet the closing CDDS_POSTPAINT still comes because the
    // first answer asked for it. In the third row each item asks for its own CDDS_ITEMPOSTPAINT
    // and is still painted by the bar. In the last row the bar paints nothing and asks nothing
    // more.
    const Case cases[] = {
        {CDRF_DODEFAULT, CDRF_DODEFAULT, {CDDS_PREPAINT}, true},
        {CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT, CDRF_SKIPDEFAULT,
         {CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT, CDDS_POSTPAINT}, false},
        {CDRF_NOTIFYITEMDRAW, CDRF_NOTIFYPOSTPAINT,
         {CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT}, true},
        {CDRF_SKIPDEFAULT, CDRF_DODEFAULT, {CDDS_PREPAINT}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pre);
        SendMessageW(bar, TB_SETHOTITEM, 0, 0); // a hot first button draws its frame
        Listen([&](NMHDR* nm) -> LRESULT
               {
                   if (nm->code != static_cast<UINT>(NM_CUSTOMDRAW))
                       return 0;
                   const DWORD stage = reinterpret_cast<NMCUSTOMDRAW*>(nm)->dwDrawStage;
                   return stage == CDDS_PREPAINT ? c.pre : stage == CDDS_ITEMPREPAINT ? c.item : 0;
               });
        // Clearing comes after the hot item is set and the handler is replaced, so only the
        // repaint forced below is counted.
        stages_.clear();
        items_.clear();
        states_.clear();
        InvalidateRect(bar, nullptr, TRUE);
        UpdateWindow(bar);
        Pump();
        EXPECT_EQ(stages_, c.stages);
        // The rows with more than two stages are those with item notifications. Entry 0 is the
        // whole bar and entry 1 the first button, which is hot.
        if (c.stages.size() > 2)
        {
            EXPECT_EQ(items_[1], 101u);
            EXPECT_EQ(states_[1], CDIS_HOT);
            // The button 102 is last when its own post-paint ends the list, and second to last
            // when the bar's CDDS_POSTPAINT follows it.
            EXPECT_EQ(items_.back() == 102u || items_[items_.size() - 2] == 102u, true);
        }
        const RECT r = ItemRect(bar, 0);
        // The point lies on the left edge of the hot button's frame. Comparing with the flag also
        // proves that a skipped button leaves no frame there.
        EXPECT_EQ(PixelOf(bar, r.left, r.top + 5) == GetSysColor(COLOR_HIGHLIGHT), c.buttonDrawn);
    }
    // The disabled checked button's state in its item notification.
    Listen([](NMHDR* nm) -> LRESULT
           {
               return nm->code == static_cast<UINT>(NM_CUSTOMDRAW) &&
                              reinterpret_cast<NMCUSTOMDRAW*>(nm)->dwDrawStage == CDDS_PREPAINT
                          ? CDRF_NOTIFYITEMDRAW
                          : 0;
           });
    states_.clear();
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
    // The three entries are the whole bar, button 101 and button 102. UpdateWindow delivers the
    // paint message directly, so no pumping is needed before the check.
    ASSERT_EQ(states_.size(), 3u);
    EXPECT_EQ(states_[2], CDIS_DISABLED | CDIS_CHECKED);
}

TEST_F(ToolbarTest, CheckGroupsAcceleratorsAndStates)
{
    HWND bar = MakeBar(TBSTYLE_LIST);
    // Neighbouring BTNS_CHECKGROUP buttons form a group in which checking one clears the other.
    // The third button is a plain check button and toggles on its own.
    const TBBUTTON buttons[] = {Btn(0, 1, BTNS_CHECKGROUP, reinterpret_cast<INT_PTR>(u"&Grid")),
                                Btn(0, 2, BTNS_CHECKGROUP, reinterpret_cast<INT_PTR>(u"&List")),
                                Btn(0, 3, BTNS_CHECK, reinterpret_cast<INT_PTR>(u"&Info"))};
    SendMessageW(bar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons));
    Settle();
    RECT r = ItemRect(bar, 0);
    ClickAt(bar, r.left + 3, r.top + 3);
    r = ItemRect(bar, 1);
    ClickAt(bar, r.left + 3, r.top + 3);
    EXPECT_FALSE(SendMessageW(bar, TB_ISBUTTONCHECKED, 1, 0));
    EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONCHECKED, 2, 0));
    r = ItemRect(bar, 2);
    ClickAt(bar, r.left + 3, r.top + 3);
    ClickAt(bar, r.left + 3, r.top + 3);
    // Two clicks on a check button turn it on and off again, so it ends unchecked.
    EXPECT_FALSE(SendMessageW(bar, TB_ISBUTTONCHECKED, 3, 0));
    UINT id = 0;
    // The lower-case letter finds the "&List" button although its marked letter is a capital, and
    // the button's command comes back through the pointer.
    EXPECT_TRUE(SendMessageW(bar, TB_MAPACCELERATORW, u'l', reinterpret_cast<LPARAM>(&id)));
    EXPECT_EQ(id, 2u);
    EXPECT_FALSE(SendMessageW(bar, TB_MAPACCELERATORW, u'z', reinterpret_cast<LPARAM>(&id)));
    EXPECT_TRUE(SendMessageW(bar, TB_ENABLEBUTTON, 3, FALSE));
    // Being enabled was the only state bit left after the two clicks, so disabling the button
    // leaves 0.
    EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 3, 0), 0);
    // Commands from the earlier clicks are taken out of the log, so the check below sees only
    // those of the next click.
    Take();
    ClickAt(bar, r.left + 3, r.top + 3); // disabled: no command
    EXPECT_TRUE(Of(WM_COMMAND).empty());
    TBBUTTON back{};
    EXPECT_TRUE(SendMessageW(bar, TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&back)));
    EXPECT_EQ(back.idCommand, 2);
    EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 3, 0), 2);
}

TEST_F(ToolbarTest, BadRecordsAndIndicesAreRefused)
{
    // The bar is made with Make and not MakeBar, because MakeBar would already have sent the
    // record size.
    HWND bar = Make(TOOLBARCLASSNAMEW, nullptr, CCS_NORESIZE, 0, 0, 300, 40, 9);
    const TBBUTTON one[] = {Btn(0, 1)};
    // Without TB_BUTTONSTRUCTSIZE, or with a wrong size, no button is taken.
    EXPECT_FALSE(SendMessageW(bar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(one)));
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, 20, 0);
    EXPECT_FALSE(SendMessageW(bar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(one)));
    EXPECT_FALSE(SendMessageW(bar, TB_INSERTBUTTONW, 0, reinterpret_cast<LPARAM>(one)));
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 0);
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    EXPECT_FALSE(SendMessageW(bar, TB_ADDBUTTONSW, 1, 0));
    EXPECT_TRUE(SendMessageW(bar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(one)));
    RECT r{};
    TBBUTTON b{};
    EXPECT_FALSE(SendMessageW(bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
    // Converted to WPARAM, -1 becomes a huge index and must be refused like any other index past
    // the end.
    EXPECT_FALSE(SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&r)));
    EXPECT_FALSE(SendMessageW(bar, TB_GETBUTTON, 5, reinterpret_cast<LPARAM>(&b)));
    EXPECT_FALSE(SendMessageW(bar, TB_DELETEBUTTON, 1, 0));
    // Unknown commands give -1 and not 0, since 0 is a valid index and also a valid state, that of
    // a disabled button.
    EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 99, 0), -1);
    EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 99, 0), -1);
    EXPECT_FALSE(SendMessageW(bar, TB_CHECKBUTTON, 99, TRUE));
    // The result is the previous hot index, and -1 means that there was none. An index past the
    // end makes nothing hot, as the next check shows.
    EXPECT_EQ(SendMessageW(bar, TB_SETHOTITEM, 7, 0), -1);
    EXPECT_EQ(SendMessageW(bar, TB_GETHOTITEM, 0, 0), -1);
    EXPECT_FALSE(SendMessageW(bar, TB_MOVEBUTTON, 0, 3));
    // The one accepted button is still there after all the refused requests, and deleting it
    // empties the bar.
    EXPECT_TRUE(SendMessageW(bar, TB_DELETEBUTTON, 0, 0));
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 0);
}
} // namespace
} // namespace cctest

namespace cctest
{
namespace
{
TEST_F(ToolbarTest, ToolTipsAskTheParentForTheButtonsText)
{
    HWND bar = MakeBar(TBSTYLE_FLAT | TBSTYLE_TOOLTIPS);
    HWND tips = reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tips, nullptr);
    const TBBUTTON buttons[] = {Btn(0, 101), Btn(1, 102)};
    SendMessageW(bar, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(buttons));
    // The bar registers one tool for each button with its tooltip window. The tool's id is the
    // button's command, which is why the request below arrives with 102.
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
    SendMessageW(tips, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
    UINT_PTR asked = 0;
    Listen([&](NMHDR* nm) -> LRESULT
           {
               if (nm->code == TTN_GETDISPINFOW)
               {
                   asked = nm->idFrom;
                   // The text is a literal, so the pointer stays good after the handler has
                   // returned.
                   reinterpret_cast<NMTTDISPINFOW*>(nm)->lpszText = const_cast<LPWSTR>(u"Rotate right");
               }
               return 0;
           });
    Settle();
    const RECT r = ItemRect(bar, 1);
    POINT p{r.left + 5, r.top + 5};
    ClientToScreen(bar, &p);
    MouseTo(p.x, p.y);
    MSG msg;
    // The tip's timer is delivered by this loop. GetMessageW blocks, so the pointer has to be over
    // the button before the loop starts.
    while (!IsWindowVisible(tips) && GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    EXPECT_EQ(asked, 102u);
    EXPECT_EQ(TextOf(tips), u"Rotate right");
}
TEST_F(ToolbarTest, ButtonInfoByCommandAndByIndex)
{
    HWND bar = MakeBar(TBSTYLE_FLAT);
    const TBBUTTON buttons[] = {Btn(0, 101), Btn(1, 102, BTNS_CHECK, reinterpret_cast<INT_PTR>(u"Crop")),
                                Btn(8, 0, BTNS_SEP)};
    ASSERT_TRUE(SendMessageW(bar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons)));
    // The messages below accept no other cbSize, so this fixes the record's layout for a 64-bit
    // build.
    EXPECT_EQ(sizeof(TBBUTTONINFOW), 48u);
    const DWORD all = TBIF_IMAGE | TBIF_TEXT | TBIF_STATE | TBIF_STYLE | TBIF_LPARAM | TBIF_COMMAND | TBIF_SIZE;
    char16_t text[16] = {};
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = all;
    info.pszText = text;
    info.cchText = 16;
    // Without TBIF_BYINDEX wParam is a command. The result is the button's index, here 1, and not
    // a plain success flag.
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 102, reinterpret_cast<LPARAM>(&info)), 1);
    EXPECT_EQ(info.idCommand, 102);
    EXPECT_EQ(info.iImage, 1);
    EXPECT_EQ(info.fsStyle, BTNS_CHECK);
    EXPECT_EQ(info.fsState, TBSTATE_ENABLED);
    EXPECT_EQ(std::u16string(text), u"Crop");
    EXPECT_EQ(info.cx, ItemRect(bar, 1).right - ItemRect(bar, 1).left);

    // Every field set by index.
    TBBUTTONINFOW set{};
    set.cbSize = sizeof(set);
    // TBIF_BYINDEX makes wParam an index, so the button can be found by position while its command
    // is being changed from 101 to 201.
    set.dwMask = all | TBIF_BYINDEX;
    set.idCommand = 201;
    set.iImage = 3;
    set.fsState = TBSTATE_ENABLED | TBSTATE_CHECKED;
    set.fsStyle = BTNS_CHECK | BTNS_SHOWTEXT;
    set.lParam = 9;
    set.cx = 60;
    set.pszText = const_cast<LPWSTR>(u"Rotate");
    ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&set)));
    EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 201, 0), 0);
    // A width set explicitly replaces the computed one, and the next button moves along to start
    // at 60.
    EXPECT_EQ(ItemRect(bar, 0).right - ItemRect(bar, 0).left, 60);
    EXPECT_EQ(ItemRect(bar, 1).left, 60);
    EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONCHECKED, 201, 0));
    EXPECT_EQ(SendMessageW(bar, TB_GETBITMAP, 201, 0), 3);
    TBBUTTON b{};
    ASSERT_TRUE(SendMessageW(bar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&b)));
    // The lParam of the info record and dwData of the button record are the same value.
    EXPECT_EQ(b.dwData, 9u);
    EXPECT_EQ(b.fsStyle, BTNS_CHECK | BTNS_SHOWTEXT);
    char16_t read[16] = {};
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, 201, reinterpret_cast<LPARAM>(read)), 6);
    EXPECT_EQ(std::u16string(read), u"Rotate");
    // One field alone leaves the others: a style as the program's tool bar sets it.
    TBBUTTONINFOW style{};
    style.cbSize = sizeof(style);
    style.dwMask = TBIF_STYLE;
    style.fsStyle = BTNS_WHOLEDROPDOWN;
    ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFOW, 201, reinterpret_cast<LPARAM>(&style)));
    ASSERT_TRUE(SendMessageW(bar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&b)));
    EXPECT_EQ(b.fsStyle, BTNS_WHOLEDROPDOWN);
    // The image set earlier is still 3, because the mask named the style alone.
    EXPECT_EQ(b.iBitmap, 3);
    // A short buffer gets the start of the text.
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    info = TBBUTTONINFOW{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT | TBIF_BYINDEX;
    info.pszText = small;
    info.cchText = 4;
    // Room for four characters gives three and the terminator. The x characters filled in before
    // show that the terminator is really written. The result 0 is the index of the button and not
    // a failure.
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(std::u16string(small), u"Rot");

    // Wrong sizes, unknown commands and indices.
    for (UINT size : {0u, 32u, 44u, 52u, 1000u})
    {
        // The list includes 44 and 52, the neighbours of the right size 48. Everything else in
        // both records is valid for index 0, so the size alone must cause the refusal.
        set.cbSize = size;
        info.cbSize = size;
        EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&set))) << size;
        EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&info)), -1) << size;
    }
    set.cbSize = info.cbSize = sizeof(TBBUTTONINFOW);
    // The mask in set still asks for an index. The bar has buttons 0 to 2, so 3 is the first one
    // past the end.
    EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONINFOW, 3, reinterpret_cast<LPARAM>(&set))); // by index: none
    info.dwMask = TBIF_TEXT;
    // With TBIF_BYINDEX gone from the mask, 999 is looked up as a command.
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 999, reinterpret_cast<LPARAM>(&info)), -1);
    EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONINFOW, 101, 0));
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 101, 0), -1);
}

TEST_F(ToolbarTest, StringsFromListsAndResources)
{
    HWND bar = MakeBar(TBSTYLE_FLAT);
    HINSTANCE module = GetModuleHandleW(nullptr);
    // An empty text first keeps string index 0 blank; then a list, and resource strings parted
    // by their first character.
    EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(u"\0")), 0);
    // Each call returns the index of its first new string. The blank takes 0, this list takes 1
    // and 2, the resource string 7 takes 3 to 5, the resource string 8 takes 6, and the ANSI list
    // takes 7. A list ends with an empty string, which the literal's own terminator supplies here.
    EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(u"Open\0Save\0")), 1);
    EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGW, reinterpret_cast<WPARAM>(module), 7), 3);
    EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGW, reinterpret_cast<WPARAM>(module), 8), 6);
    EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Ansi\0")), 7);
    EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGW, reinterpret_cast<WPARAM>(module), 999), -1);
    EXPECT_EQ(SendMessageW(bar, TB_ADDSTRINGW, 0, 0), -1);
    // "Open" and "Save" appear twice, as equal texts are kept as separate entries.
    const char16_t* expected[] = {u"", u"Open", u"Save", u"New", u"Open", u"Save", u"Single", u"Ansi"};
    for (int i = 0; i < 8; ++i)
    {
        char16_t buffer[16] = {};
        // The low word is the buffer size in characters and the high word the string index. The
        // result is the length without the terminator.
        EXPECT_EQ(SendMessageW(bar, TB_GETSTRINGW, MAKEWPARAM(16, i), reinterpret_cast<LPARAM>(buffer)),
                  static_cast<LRESULT>(std::u16string(expected[i]).size()));
        EXPECT_EQ(std::u16string(buffer), expected[i]) << i;
    }
    EXPECT_EQ(SendMessageW(bar, TB_GETSTRINGW, MAKEWPARAM(16, 8), 0), -1);
    // Here the strings are indices and not pointers. Index 0 is the blank text, which gives length
    // 0, and index 3 is "New".
    const TBBUTTON buttons[] = {Btn(0, 101, BTNS_BUTTON, 0), Btn(0, 102, BTNS_BUTTON, 3)};
    ASSERT_TRUE(SendMessageW(bar, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(buttons)));
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, 101, 0), 0);
    char16_t text[16] = {};
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, 102, reinterpret_cast<LPARAM>(text)), 3);
    EXPECT_EQ(std::u16string(text), u"New");
}

TEST_F(ToolbarTest, BitmapsFromAModuleAndAHandle)
{
    HWND bar = MakeBar(TBSTYLE_FLAT);
    // The size comes before any bitmap, as it determines how a strip is cut into images.
    SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELONG(16, 16));
    TBADDBITMAP add{GetModuleHandleW(nullptr), 140};
    // The result is the index of the first image added. The strip brings 0 to 2, so the next
    // bitmap starts at 3.
    EXPECT_EQ(SendMessageW(bar, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&add)), 0);
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(bar, TB_GETIMAGELIST, 0, 0));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), 3);
    HDC screen = GetDC(nullptr);
    HBITMAP two = CreateCompatibleBitmap(screen, 32, 16);
    ReleaseDC(nullptr, screen);
    // With a null module the second field is a bitmap handle and not a resource id. The bitmap is
    // 32 wide, which makes two images of 16 and five in all.
    TBADDBITMAP handle{nullptr, reinterpret_cast<UINT_PTR>(two)};
    EXPECT_EQ(SendMessageW(bar, TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&handle)), 3);
    EXPECT_EQ(ImageList_GetImageCount(images), 5);
    DeleteObject(two);
    // The standard sets are not here, nor are missing resources.
    TBADDBITMAP standard{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
    EXPECT_EQ(SendMessageW(bar, TB_ADDBITMAP, STD_PRINT + 1, reinterpret_cast<LPARAM>(&standard)), -1);
    TBADDBITMAP missing{GetModuleHandleW(nullptr), 4242};
    EXPECT_EQ(SendMessageW(bar, TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&missing)), -1);
    EXPECT_EQ(SendMessageW(bar, TB_ADDBITMAP, 1, 0), -1);
    // The second image of the strip (green) on a button.
    const TBBUTTON button = Btn(1, 101);
    ASSERT_TRUE(SendMessageW(bar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button)));
    Settle();
    const RECT r = ItemRect(bar, 0);
    // The button has no text, so its centre falls inside the 16 by 16 image.
    EXPECT_EQ(PixelOf(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2), RGB(0, 160, 0));
    // A caller's own image list is left alone.
    HIMAGELIST own = ImageList_Create(16, 16, ILC_COLOR32, 0, 1);
    SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(own));
    // Once the caller has set an image list, adding bitmaps fails and the list keeps its count of
    // 0.
    EXPECT_EQ(SendMessageW(bar, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&add)), -1);
    EXPECT_EQ(ImageList_GetImageCount(own), 0);
    DestroyWindow(bar);
    ImageList_Destroy(own);
}

} // namespace
} // namespace cctest
