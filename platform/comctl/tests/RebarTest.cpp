/*
 * Drives a real rebar control inside a parent window by messages and synthetic mouse input, then
 * checks the layout, the notifications and the painted pixels. The helpers in the fixture make a
 * bar, fill it with bands and read rectangles back in the bar's client coordinates. Where a test
 * looks at notifications, it first calls Listen, which hooks the parent's log and sorts what
 * arrives into the fixture's vectors. These vectors keep growing until a test clears them, so the
 * place of Listen and of each clear decides what a check sees. The expected numbers rest on a
 * parent whose client area starts out 400 wide and 300 high.
 */
#include "ControlTestSupport.h"

namespace cctest
{
namespace
{
RECT Client(HWND window)
{
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

// What AddBand needs to know of a band, in the order of the braces used by the tests: {0, 50, 20,
// 150, 10} is no style, a child at least 50 wide and 20 high, a wanted width of 150 and the id 10.
// A cx of 0 asks for no width of its own.
struct BandShape
{
    UINT style;
    UINT cxMin, cyMin, cx;
    UINT id;
};

class RebarTest : public ControlTest
{
protected:
    // The height of 10 is just a start: the bar takes its height from its rows as soon as bands go
    // in.
    HWND MakeBar(DWORD style)
    {
        return Make(REBARCLASSNAMEW, nullptr, WS_CLIPCHILDREN | CCS_NODIVIDER | style, 0, 0, 400, 10, 7);
    }
    // A band with a plain child of its own; the child is created as the parent's, the bar takes it.
    HWND AddBand(HWND bar, const BandShape& shape, int at = -1)
    {
        // The 10 by 10 size does not matter either, because the band places and sizes its child.
        HWND child = CreateWindowExW(0, u"Static", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent_, nullptr,
                                     nullptr, nullptr);
        REBARBANDINFOW b{};
        b.cbSize = sizeof(b);
        // The mask names the fields the control is to read. The tallest height and the growth step
        // are not set here, so they stay zero from the initialisation.
        b.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID;
        b.fStyle = shape.style;
        b.hwndChild = child;
        b.cxMinChild = shape.cxMin;
        b.cyMinChild = shape.cyMin;
        b.cx = shape.cx;
        b.wID = shape.id;
        // With the default of -1 the band goes to the end. A refused insert is reported but does
        // not stop the test, and the child is returned all the same.
        EXPECT_TRUE(SendMessageW(bar, RB_INSERTBANDW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&b)));
        return child;
    }
    static RECT BandRect(HWND bar, int index)
    {
        RECT r{};
        EXPECT_TRUE(SendMessageW(bar, RB_GETRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    // Where a child window lies in the bar's client area.
    static RECT ChildRect(HWND bar, HWND child)
    {
        RECT r{};
        GetWindowRect(child, &r);
        // A RECT is two points in a row, so a count of 2 maps both corners at once, from the
        // screen (the null window) to the bar.
        MapWindowPoints(nullptr, bar, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // Installs the recorder as the parent's answer function, in place of an earlier one, without
    // emptying the vectors. The optional answer is captured by value and decides what the parent
    // returns to the bar. The recorder writes through this, so it must not be called once the
    // fixture is gone.
    void Listen(std::function<LRESULT(NMHDR*)> answer = nullptr)
    {
        ParentLog::Instance().answer = [this, answer](HWND, UINT m, WPARAM, LPARAM l, LRESULT& result)
        {
            if (m != WM_NOTIFY)
                return false;
            auto* nm = reinterpret_cast<NMHDR*>(l);
            // Custom draw and child placement come in numbers that depend on painting and layout.
            // They go to vectors of their own, so that the tests can compare codes_ with an exact
            // sequence.
            if (nm->code != static_cast<UINT>(NM_CUSTOMDRAW) && nm->code != RBN_CHILDSIZE)
                codes_.push_back(nm->code);
            // The record behind the pointer belongs to the sender and lasts as long as the
            // message, so it is copied, here and in the cases below.
            if (nm->code == RBN_CHILDSIZE)
                childSizes_.push_back(*reinterpret_cast<NMREBARCHILDSIZE*>(l));
            if (nm->code == RBN_CHEVRONPUSHED)
                chevrons_.push_back(*reinterpret_cast<NMREBARCHEVRON*>(l));
            if (nm->code == RBN_AUTOSIZE)
                autoSized_.push_back(*reinterpret_cast<NMRBAUTOSIZE*>(l));
            if (nm->code == RBN_BEGINDRAG || nm->code == RBN_ENDDRAG)
                drags_.push_back(*reinterpret_cast<NMREBAR*>(l));
            if (nm->code == static_cast<UINT>(NM_CUSTOMDRAW))
            {
                const auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(l);
                stages_.emplace_back(cd->dwDrawStage, cd->dwItemSpec);
            }
            // Everything has been recorded by now. Without an answer the result is left untouched;
            // with one, its value becomes the result of every notification, so it must return 0
            // for those it does not care about.
            if (!answer)
                return false;
            result = answer(nm);
            return true;
        };
    }
    // Drags with the left button from one client point of the bar to another.
    void DragBy(HWND bar, POINT from, POINT to)
    {
        // Both ends become screen points before the button goes down, so a bar that changes its
        // layout during the drag does not shift the target.
        POINT a = from, b = to;
        ClientToScreen(bar, &a);
        ClientToScreen(bar, &b);
        MouseTo(a.x, a.y);
        MouseButton(MOUSEEVENTF_LEFTDOWN);
        Pump();
        // The stop half way gives the control a move between the press and the end point. A drag
        // from x 205 to 145 passes 175.
        MouseTo((a.x + b.x) / 2, (a.y + b.y) / 2);
        MouseTo(b.x, b.y);
        MouseButton(MOUSEEVENTF_LEFTUP);
        Pump();
    }
    // The codes in the order of arrival, without custom draw and RBN_CHILDSIZE.
    std::vector<UINT> codes_;
    std::vector<NMREBARCHILDSIZE> childSizes_;
    std::vector<NMREBARCHEVRON> chevrons_;
    std::vector<NMREBAR> drags_;
    std::vector<NMRBAUTOSIZE> autoSized_;
    // The draw stage with its item: the band's id for the item stages, 0 for the stages of the
    // whole bar.
    std::vector<std::pair<DWORD, DWORD_PTR>> stages_;
};

// Compares edge by edge, so that one failure shows every wrong edge, with the given name to tell
// the rectangles apart.
void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b, const char* what)
{
    EXPECT_EQ(r.left, l) << what;
    EXPECT_EQ(r.top, t) << what;
    EXPECT_EQ(r.right, rr) << what;
    EXPECT_EQ(r.bottom, b) << what;
}

TEST_F(RebarTest, BandsInRowsWithBreaksGrippersAndChildren)
{
    HWND bar = MakeBar(RBS_BANDBORDERS | RBS_VARHEIGHT);
    Listen();
    HWND c0 = AddBand(bar, {0, 50, 20, 150, 10});
    HWND c1 = AddBand(bar, {0, 40, 30, 100, 11});
    HWND c2 = AddBand(bar, {RBBS_BREAK | RBBS_NOGRIPPER, 30, 24, 0, 12});
    EXPECT_EQ(SendMessageW(bar, RB_GETBANDCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(bar, RB_GETROWCOUNT, 0, 0), 2);
    // Row 0: the first band as wide as asked, a 2-pixel border, the last filling the row; both as
    // tall as the taller child. Row 1 below a border, its band without a gripper.
    ExpectRect(BandRect(bar, 0), 0, 0, 150, 30, "band 0");
    // 152 is the 150 of band 0 plus the 2 of the border. Band 1 asked for 100 but gets the rest of
    // the row, 248.
    ExpectRect(BandRect(bar, 1), 152, 0, 400, 30, "band 1");
    // The second row starts at 30 + 2 = 32 and is as tall as its one child, 24, which gives 56.
    ExpectRect(BandRect(bar, 2), 0, 32, 400, 56, "band 2");
    EXPECT_EQ(SendMessageW(bar, RB_GETBARHEIGHT, 0, 0), 56);
    EXPECT_EQ(Client(bar).bottom, 56);
    EXPECT_EQ(SendMessageW(bar, RB_GETROWHEIGHT, 0, 0), 30);
    // Children: after the gripper, centred in the band at their own height; the bar is their parent.
    EXPECT_EQ(GetParent(c0), bar);
    // The gripper takes 9 pixels. The child is 20 high in a band of 30, so (30 - 20) / 2 = 5 stay
    // free above and below it.
    ExpectRect(ChildRect(bar, c0), 9, 5, 150, 25, "child 0");
    // 152 + 9 = 161; this child is as tall as the row and needs no centring.
    ExpectRect(ChildRect(bar, c1), 161, 0, 400, 30, "child 1");
    ExpectRect(ChildRect(bar, c2), 0, 32, 400, 56, "child 2");
    // Each placement was announced, and every change of the bar's height.
    ASSERT_FALSE(childSizes_.empty());
    EXPECT_EQ(childSizes_.back().uBand, 2u);
    EXPECT_EQ(childSizes_.back().wID, 12u);
    // The three inserts took the bar to 20, then 30, then 56.
    EXPECT_EQ(std::count(codes_.begin(), codes_.end(), RBN_HEIGHTCHANGE), 3);

    // Without RBS_VARHEIGHT every row is as tall as the tallest band.
    SetWindowLongW(bar, GWL_STYLE, static_cast<LONG>(GetWindowLongW(bar, GWL_STYLE) & ~RBS_VARHEIGHT));
    // Changing the style bits does not lay the bar out by itself here; the size message makes it
    // do so.
    SendMessageW(bar, WM_SIZE, SIZE_RESTORED, 0);
    // The tallest band has 30, so the second row now runs from 32 to 62 although its own child
    // needs 24.
    ExpectRect(BandRect(bar, 2), 0, 32, 400, 62, "band 2, fixed height");
    // Centred again: 32 + (30 - 24) / 2 = 35.
    EXPECT_EQ(ChildRect(bar, c2).top, 35);

    // Hidden bands take no room; a band that does not fit at its least width starts a row.
    EXPECT_TRUE(SendMessageW(bar, RB_SHOWBAND, 1, FALSE));
    EXPECT_FALSE(IsWindowVisible(c1));
    // With band 1 hidden, band 0 is the last visible one of its row and fills it.
    EXPECT_EQ(BandRect(bar, 0).right, 400);
    EXPECT_TRUE(SendMessageW(bar, RB_SHOWBAND, 1, TRUE));
    EXPECT_TRUE(IsWindowVisible(c1));
    // Goes in at index 1, so the old band 1 becomes index 2. Its least width is 9 + 380 = 389,
    // which does not fit beside the 59 of band 0, nor does it leave room for the 49 of the next
    // band.
    AddBand(bar, {0, 380, 20, 0, 13}, 1);
    // 0 | 13 | 1 (nor does the one after it fit beside it) | 2
    EXPECT_EQ(SendMessageW(bar, RB_GETROWCOUNT, 0, 0), 4);
    EXPECT_EQ(BandRect(bar, 1).left, 0);
    EXPECT_EQ(BandRect(bar, 2).left, 0);
    EXPECT_EQ(SendMessageW(bar, RB_IDTOINDEX, 13, 0), 1);
    // An unknown id gives -1, which cannot be mistaken for the index 0.
    EXPECT_EQ(SendMessageW(bar, RB_IDTOINDEX, 99, 0), -1);
}

TEST_F(RebarTest, VariableHeightBandsFollowTheRowInSteps)
{
    HWND bar = MakeBar(RBS_VARHEIGHT);
    // This band is there to set the row's height of 40.
    HWND tall = AddBand(bar, {RBBS_NOGRIPPER, 50, 40, 200, 1});
    // Made without WS_VISIBLE and as the bar's child from the start, unlike the children of
    // AddBand.
    HWND child = CreateWindowExW(0, u"Static", nullptr, WS_CHILD, 0, 0, 1, 1, bar, nullptr, nullptr, nullptr);
    REBARBANDINFOW b{};
    b.cbSize = sizeof(b);
    b.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_HEADERSIZE;
    b.fStyle = RBBS_VARIABLEHEIGHT | RBBS_NOGRIPPER;
    b.hwndChild = child;
    b.cyMinChild = 10;
    b.cyMaxChild = 35;
    b.cyIntegral = 6;
    b.cxHeader = 5;
    ASSERT_TRUE(SendMessageW(bar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&b)));
    // Row height 40: the variable band grows from 10 in steps of 6 up to at most 35: 34.
    const RECT r = ChildRect(bar, child);
    // 10 + 4 * 6 = 34; a fifth step would give 40, over the limit of 35.
    EXPECT_EQ(r.bottom - r.top, 34);
    // The given header of 5 pixels is what keeps the child off the band's left edge, as there is
    // no gripper.
    EXPECT_EQ(r.left, BandRect(bar, 1).left + 5);
    EXPECT_EQ(ChildRect(bar, tall).bottom - ChildRect(bar, tall).top, 40);
    // The record reads back as written, the header as given.
    REBARBANDINFOW out{};
    out.cbSize = sizeof(out);
    out.fMask = RBBIM_CHILDSIZE | RBBIM_HEADERSIZE | RBBIM_STYLE | RBBIM_CHILD;
    ASSERT_TRUE(SendMessageW(bar, RB_GETBANDINFOW, 1, reinterpret_cast<LPARAM>(&out)));
    EXPECT_EQ(out.cyMinChild, 10u);
    EXPECT_EQ(out.cyMaxChild, 35u);
    EXPECT_EQ(out.cyIntegral, 6u);
    EXPECT_EQ(out.cxHeader, 5u);
    EXPECT_EQ(out.fStyle, RBBS_VARIABLEHEIGHT | RBBS_NOGRIPPER);
    EXPECT_EQ(out.hwndChild, child);
}

TEST_F(RebarTest, DraggingAGripperSizesTheBandsAndMovesRows)
{
    HWND bar = MakeBar(RBS_BANDBORDERS | RBS_VARHEIGHT);
    AddBand(bar, {0, 50, 20, 200, 10});
    AddBand(bar, {0, 40, 20, 100, 11});
    Settle();
    // Listening starts after the inserts, so that codes_ holds nothing but what the drags cause.
    Listen();
    const RECT second = BandRect(bar, 1);
    ASSERT_EQ(second.left, 202);
    // Three pixels into the band lies on its 9-pixel gripper. The flags and the band start at
    // values that the hit test has to replace.
    RBHITTESTINFO hit{{second.left + 3, 10}, 0, -1};
    EXPECT_EQ(SendMessageW(bar, RB_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    EXPECT_EQ(hit.flags, RBHT_GRABBER);
    // Left by 60: the first band gives up 60 pixels.
    DragBy(bar, {second.left + 3, 10}, {second.left - 57, 10});
    // 200 - 60 = 140, and band 1 follows after the 2-pixel border.
    EXPECT_EQ(BandRect(bar, 0).right, 140);
    EXPECT_EQ(BandRect(bar, 1).left, 142);
    const std::vector<UINT> sizing{RBN_BEGINDRAG, RBN_ENDDRAG, RBN_LAYOUTCHANGED};
    EXPECT_EQ(codes_, sizing);
    ASSERT_EQ(drags_.size(), 2u);
    EXPECT_EQ(drags_[0].uBand, 1u);
    EXPECT_EQ(drags_[0].wID, 11u);
    // Not past the first band's least width (gripper + 50).
    codes_.clear();
    DragBy(bar, {145, 10}, {5, 10});
    // The mouse asked for 140 pixels to the left, but band 0 stops at 9 + 50 = 59.
    EXPECT_EQ(BandRect(bar, 0).right, 59);
    // Down below the row: the band starts a row of its own and the bar grows.
    codes_.clear();
    // The row is 20 high, so a y of 40 is well below it. The x stays the same, which makes this a
    // move and not a sizing.
    DragBy(bar, {BandRect(bar, 1).left + 3, 10}, {BandRect(bar, 1).left + 3, 40});
    EXPECT_EQ(SendMessageW(bar, RB_GETROWCOUNT, 0, 0), 2);
    // The height change lies between the begin and the end of the drag; the layout is reported
    // after the end.
    const std::vector<UINT> moved{RBN_BEGINDRAG, RBN_HEIGHTCHANGE, RBN_ENDDRAG, RBN_LAYOUTCHANGED};
    EXPECT_EQ(codes_, moved);
    // And up again into the first row.
    DragBy(bar, {3, BandRect(bar, 1).top + 5}, {300, 5});
    EXPECT_EQ(SendMessageW(bar, RB_GETROWCOUNT, 0, 0), 1);
    // A parent that refuses the drag keeps the layout.
    codes_.clear();
    // Any nonzero answer to RBN_BEGINDRAG refuses the drag. The other notifications get 0.
    Listen([](NMHDR* nm) { return nm->code == RBN_BEGINDRAG ? 1 : 0; });
    const RECT before = BandRect(bar, 1);
    DragBy(bar, {before.left + 3, 10}, {before.left + 50, 10});
    EXPECT_EQ(BandRect(bar, 1).left, before.left);
    // A refused drag has no end either, so the begin stands alone.
    EXPECT_EQ(codes_, std::vector<UINT>{RBN_BEGINDRAG});
    // A click on a gripper without moving takes the band to its least width, and back to the most.
    Listen();
    // Presses band 0's gripper, since x 3 is within the first 9 pixels of the bar.
    ClickAt(bar, 3, 10);
    EXPECT_EQ(BandRect(bar, 0).right, 59);
    ClickAt(parent_, 390, 290); // not a double click with the next
    ClickAt(bar, 3, 10);
    // Band 0 grows until band 1 is down to its own least width, 9 + 40 = 49.
    EXPECT_EQ(BandRect(bar, 1).left, 400 - 49);
    // With RBS_DBLCLKTOGGLE it takes a double click (however slowly this test runs).
    const UINT doubleClick = GetDoubleClickTime();
    // The double click time is a setting of the whole system, not of this window, so the old value
    // must be put back. The checks up to that call are EXPECTs, which do not leave the test early.
    SetDoubleClickTime(60000);
    SetWindowLongW(bar, GWL_STYLE, GetWindowLongW(bar, GWL_STYLE) | RBS_DBLCLKTOGGLE);
    ClickAt(parent_, 390, 290);
    ClickAt(bar, 3, 10);
    // A single click no longer changes anything; band 1 is still where the last toggle left it.
    EXPECT_EQ(BandRect(bar, 1).left, 400 - 49);
    // Together with the click before it this makes the double click, well within the 60 seconds.
    ClickAt(bar, 3, 10);
    EXPECT_EQ(BandRect(bar, 0).right, 59);
    SetDoubleClickTime(doubleClick);
    ClickAt(parent_, 390, 290);
    // A band without a gripper cannot be taken.
    REBARBANDINFOW b{};
    b.cbSize = sizeof(b);
    b.fMask = RBBIM_STYLE;
    b.fStyle = RBBS_NOGRIPPER;
    ASSERT_TRUE(SendMessageW(bar, RB_SETBANDINFOW, 1, reinterpret_cast<LPARAM>(&b)));
    // The same spot as at the start, 3 pixels into band 1, but with the gripper gone it counts as
    // plain client area.
    hit = RBHITTESTINFO{{BandRect(bar, 1).left + 3, 10}, 0, -1};
    SendMessageW(bar, RB_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.flags, RBHT_CLIENT);
}

TEST_F(RebarTest, CutBandShowsAChevronThatNotifies)
{
    HWND bar = MakeBar(0);
    SetWindowPos(parent_, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
    // The bar learns of the parent's new width of 200 from this message.
    SendMessageW(bar, WM_SIZE, SIZE_RESTORED, 0);
    HWND child = AddBand(bar, {RBBS_USECHEVRON | RBBS_NOGRIPPER, 20, 20, 0, 5});
    REBARBANDINFOW b{};
    b.cbSize = sizeof(b);
    b.fMask = RBBIM_IDEALSIZE | RBBIM_LPARAM;
    // The chevron depends on this width: the band has 200 pixels and would like 300. The least
    // width of 20 still fits, so the band is cut and not refused.
    b.cxIdeal = 300;
    b.lParam = 77;
    ASSERT_TRUE(SendMessageW(bar, RB_SETBANDINFOW, 0, reinterpret_cast<LPARAM>(&b)));
    REBARBANDINFOW out{};
    out.cbSize = sizeof(out);
    out.fMask = RBBIM_CHEVRONLOCATION;
    ASSERT_TRUE(SendMessageW(bar, RB_GETBANDINFOW, 0, reinterpret_cast<LPARAM>(&out)));
    const RECT chevron = out.rcChevronLocation;
    // The chevron is 14 wide, stands at the band's right end and is as high as the band: 200 - 14
    // = 186.
    ExpectRect(chevron, 186, 0, 200, 20, "chevron");
    // The child ends where the chevron starts.
    EXPECT_EQ(ChildRect(bar, child).right, 186);
    Settle();
    Listen();
    ClickAt(bar, 190, 10);
    ASSERT_EQ(chevrons_.size(), 1u);
    EXPECT_EQ(chevrons_[0].uBand, 0u);
    EXPECT_EQ(chevrons_[0].wID, 5u);
    EXPECT_EQ(chevrons_[0].lParam, 77);
    ExpectRect(chevrons_[0].rc, 186, 0, 200, 20, "pushed");
    // Pushes the chevron without the mouse; the message's last parameter comes back in lParamNM.
    SendMessageW(bar, RB_PUSHCHEVRON, 0, 123);
    ASSERT_EQ(chevrons_.size(), 2u);
    EXPECT_EQ(chevrons_[1].lParamNM, 123);
    // Wide enough for the ideal width: no chevron.
    SetWindowPos(parent_, nullptr, 0, 0, 400, 100, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(bar, WM_SIZE, SIZE_RESTORED, 0);
    // The mask in out still asks for the chevron's place alone. At 400 wide the ideal 300 fits, so
    // an empty rectangle comes back.
    ASSERT_TRUE(SendMessageW(bar, RB_GETBANDINFOW, 0, reinterpret_cast<LPARAM>(&out)));
    EXPECT_TRUE(IsRectEmpty(&out.rcChevronLocation));
    EXPECT_EQ(ChildRect(bar, child).right, 400);
}

TEST_F(RebarTest, PlacementFollowsTheParentByItsStyles)
{
    struct Case
    {
        DWORD style;
        LONG x, y, w; // expected in the parent's client area
    };
    // The first two styles take the parent's full width and ignore the place and size given at
    // creation. With CCS_NOPARENTALIGN the bar stays at 20, 40 with its width of 150.
    const Case cases[] = {
        {CCS_TOP, 0, 0, 400},
        {CCS_BOTTOM, 0, 300 - 30, 400},
        {CCS_NOPARENTALIGN, 20, 40, 150},
    };
    for (const Case& c : cases)
    {
        HWND bar = Make(REBARCLASSNAMEW, nullptr, CCS_NODIVIDER | c.style, 20, 40, 150, 10, 8);
        // The child's height of 30 becomes the bar's height, so a bar at the bottom must move up
        // to 300 - 30 = 270 when the band arrives.
        AddBand(bar, {RBBS_NOGRIPPER, 10, 30, 0, 1});
        RECT r{};
        GetWindowRect(bar, &r);
        MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, c.x) << c.style;
        EXPECT_EQ(r.top, c.y) << c.style;
        EXPECT_EQ(r.right - r.left, c.w) << c.style;
        EXPECT_EQ(r.bottom - r.top, 30) << c.style;
        // Removes the bar before the next case, so that two bars never share the parent.
        DestroyWindow(bar);
    }
    // A parent that grows tells its bar by WM_SIZE; an auto-sizing bar reports its new layout.
    HWND bar = MakeBar(RBS_AUTOSIZE);
    AddBand(bar, {RBBS_NOGRIPPER, 10, 20, 0, 1});
    Listen();
    SetWindowPos(parent_, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(bar, WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 300));
    EXPECT_EQ(Client(bar).right, 500);
    EXPECT_EQ(BandRect(bar, 0).right, 500);
    EXPECT_NE(std::find(codes_.begin(), codes_.end(), RBN_AUTOSIZE), codes_.end());
    EXPECT_TRUE(autoSized_.back().fChanged);
    EXPECT_EQ(autoSized_.back().rcActual.right, 500);
    EXPECT_EQ(autoSized_.back().rcActual.bottom, 20);
    // The same size again changes nothing.
    SendMessageW(bar, WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 300));
    // Had the second message sent nothing, the last record would still be the earlier one with
    // fChanged set. So this also shows that an unchanged layout is reported.
    EXPECT_FALSE(autoSized_.back().fChanged);
}

TEST_F(RebarTest, CustomDrawStagesColoursAndBackgroundBitmap)
{
    HWND bar = MakeBar(0);
    REBARBANDINFOW b{};
    b.cbSize = sizeof(b);
    b.fMask = RBBIM_STYLE | RBBIM_COLORS | RBBIM_CHILDSIZE | RBBIM_ID | RBBIM_SIZE;
    b.fStyle = RBBS_NOGRIPPER;
    b.clrBack = RGB(200, 20, 20);
    b.clrFore = RGB(0, 0, 0);
    b.cyMinChild = 20;
    // The first band gets 0 to 100 and the next one the rest, which is why the pixels are read at
    // 50 and 300.
    b.cx = 100;
    b.wID = 41;
    ASSERT_TRUE(SendMessageW(bar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&b)));
    // The second band's background is a bitmap of one colour.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, 8, 8};
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    FillRect(memory, &all, green);
    DeleteObject(green);
    // The bitmap must be out of the memory context before that is deleted and before the band
    // draws with it.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // The mask leaves out the colours and the width. The red and the 100 still stand in b from the
    // first band, but the second takes neither.
    b.fMask = RBBIM_STYLE | RBBIM_BACKGROUND | RBBIM_CHILDSIZE | RBBIM_ID;
    b.hbmBack = bitmap;
    b.wID = 42;
    ASSERT_TRUE(SendMessageW(bar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&b)));
    Settle();
    EXPECT_EQ(PixelOf(bar, 50, 10), RGB(200, 20, 20));
    EXPECT_EQ(PixelOf(bar, 300, 10), RGB(0, 160, 0));

    Listen([](NMHDR* nm) -> LRESULT
           {
               if (nm->code != static_cast<UINT>(NM_CUSTOMDRAW))
                   return 0;
               const auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(nm);
               // Asking for the item stages and the closing stage here is what makes the bar send
               // them.
               if (cd->dwDrawStage == CDDS_PREPAINT)
                   return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
               // Band 41 is named by its id, not by its index. Its default drawing is skipped, yet
               // its closing stage is still asked for.
               if (cd->dwDrawStage == CDDS_ITEMPREPAINT && cd->dwItemSpec == 41)
                   return CDRF_SKIPDEFAULT | CDRF_NOTIFYPOSTPAINT;
               return CDRF_DODEFAULT;
           });
    RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    // Band 42 answered with the default, so it has no closing stage. The whole bar's closing stage
    // comes last.
    const std::vector<std::pair<DWORD, DWORD_PTR>> expected{
        {CDDS_PREPAINT, 0}, {CDDS_ITEMPREPAINT, 41}, {CDDS_ITEMPOSTPAINT, 41}, {CDDS_ITEMPREPAINT, 42},
        {CDDS_POSTPAINT, 0}};
    EXPECT_EQ(stages_, expected);
    // Skipping everything leaves the bar unpainted by the control.
    stages_.clear();
    Listen([](NMHDR* nm) -> LRESULT
           { return nm->code == static_cast<UINT>(NM_CUSTOMDRAW) ? CDRF_SKIPDEFAULT : 0; });
    RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    // After the skip at CDDS_PREPAINT no band and no closing stage follows.
    EXPECT_EQ(stages_.size(), 1u);
    // Colours of the bar.
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(bar, RB_SETBKCOLOR, 0, RGB(1, 2, 3))), CLR_DEFAULT);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(bar, RB_GETBKCOLOR, 0, 0)), RGB(1, 2, 3));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(bar, RB_SETTEXTCOLOR, 0, RGB(4, 5, 6))), CLR_DEFAULT);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(bar, RB_GETTEXTCOLOR, 0, 0)), RGB(4, 5, 6));
    // The bar goes first, since its second band still uses the bitmap. The test made the bitmap
    // and has to delete it.
    DestroyWindow(bar);
    DeleteObject(bitmap);
}

TEST_F(RebarTest, BadRecordsAndIndicesAreRefused)
{
    HWND bar = MakeBar(0);
    REBARBANDINFOW b{};
    b.fMask = RBBIM_STYLE;
    // Nothing, far too little, a size between the known ones, and the full size missed by 4 bytes
    // on either side.
    for (UINT size : {0u, 1u, 100u, static_cast<UINT>(sizeof(b) + 4), static_cast<UINT>(sizeof(b) - 4)})
    {
        b.cbSize = size;
        EXPECT_FALSE(SendMessageW(bar, RB_INSERTBANDW, 0, reinterpret_cast<LPARAM>(&b))) << size;
    }
    // A null record is refused like a wrong size.
    EXPECT_FALSE(SendMessageW(bar, RB_INSERTBANDW, 0, 0));
    EXPECT_EQ(SendMessageW(bar, RB_GETBANDCOUNT, 0, 0), 0);
    // The sizes of older versions are taken, their fields only.
    b.cbSize = REBARBANDINFOW_V3_SIZE;
    b.fMask = RBBIM_STYLE | RBBIM_ID | RBBIM_LPARAM;
    b.wID = 3;
    b.lParam = 99;
    EXPECT_TRUE(SendMessageW(bar, RB_INSERTBANDW, 0, reinterpret_cast<LPARAM>(&b)));
    b.cbSize = REBARBANDINFOW_V6_SIZE;
    EXPECT_TRUE(SendMessageW(bar, RB_INSERTBANDW, 99, reinterpret_cast<LPARAM>(&b))); // beyond the end: appended
    REBARBANDINFOW out{};
    out.cbSize = sizeof(out);
    out.fMask = RBBIM_ID | RBBIM_LPARAM;
    ASSERT_TRUE(SendMessageW(bar, RB_GETBANDINFOW, 0, reinterpret_cast<LPARAM>(&out)));
    EXPECT_EQ(out.wID, 3u);
    // The record of the V3 size ends before lParam, so the 99 was not read although the mask named
    // it. The V6 record below does carry it.
    EXPECT_EQ(out.lParam, 0);
    ASSERT_TRUE(SendMessageW(bar, RB_GETBANDINFOW, 1, reinterpret_cast<LPARAM>(&out)));
    EXPECT_EQ(out.lParam, 99);
    // A first version's record changes no field it does not have.
    b.cbSize = sizeof(b);
    b.fMask = RBBIM_CHILDSIZE;
    b.cyMinChild = 10;
    b.cyMaxChild = 30;
    ASSERT_TRUE(SendMessageW(bar, RB_SETBANDINFOW, 0, reinterpret_cast<LPARAM>(&b)));
    b.cbSize = REBARBANDINFOW_V3_SIZE;
    b.cyMinChild = 12;
    b.cyMaxChild = 0;
    ASSERT_TRUE(SendMessageW(bar, RB_SETBANDINFOW, 0, reinterpret_cast<LPARAM>(&b)));
    out.fMask = RBBIM_CHILDSIZE;
    ASSERT_TRUE(SendMessageW(bar, RB_GETBANDINFOW, 0, reinterpret_cast<LPARAM>(&out)));
    // The short record still writes the fields it has: the least height went from 10 to 12.
    EXPECT_EQ(out.cyMinChild, 12u);
    // The 0 in cyMaxChild lies beyond the end of the V3 size, so the 30 written before stays.
    EXPECT_EQ(out.cyMaxChild, 30u);
    // Notifications sent to the bar itself as its parent go nowhere.
    SendMessageW(bar, RB_SETPARENT, reinterpret_cast<WPARAM>(bar), 0);
    // Sent while the bar is its own notification parent. Passing it on would send it to the bar
    // again, without end.
    NMHDR loop{bar, 0, 1};
    EXPECT_EQ(SendMessageW(bar, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&loop)), 0);
    SendMessageW(bar, RB_SETPARENT, reinterpret_cast<WPARAM>(parent_), 0);
    // Indices out of range.
    RECT r{};
    // There are two bands, so 2 is the first bad index. -1 means the end for an insert, but here
    // it names no band.
    for (WPARAM index : {WPARAM{2}, WPARAM{1000}, static_cast<WPARAM>(-1)})
    {
        EXPECT_FALSE(SendMessageW(bar, RB_GETBANDINFOW, index, reinterpret_cast<LPARAM>(&out)));
        EXPECT_FALSE(SendMessageW(bar, RB_SETBANDINFOW, index, reinterpret_cast<LPARAM>(&out)));
        EXPECT_FALSE(SendMessageW(bar, RB_DELETEBAND, index, 0));
        EXPECT_FALSE(SendMessageW(bar, RB_GETRECT, index, reinterpret_cast<LPARAM>(&r)));
        EXPECT_FALSE(SendMessageW(bar, RB_SHOWBAND, index, TRUE));
        EXPECT_FALSE(SendMessageW(bar, RB_MOVEBAND, index, 0));
        // These three give no result to check; the point is that the bar takes a bad index without
        // harm.
        SendMessageW(bar, RB_MAXIMIZEBAND, index, 0);
        SendMessageW(bar, RB_MINIMIZEBAND, index, 0);
        SendMessageW(bar, RB_PUSHCHEVRON, index, 0);
    }
    out.cbSize = 3;
    EXPECT_FALSE(SendMessageW(bar, RB_GETBANDINFOW, 0, reinterpret_cast<LPARAM>(&out)));
    // A text read into a short buffer is cut and terminated.
    b.cbSize = sizeof(b);
    b.fMask = RBBIM_TEXT;
    b.lpText = const_cast<LPWSTR>(u"Navigation");
    ASSERT_TRUE(SendMessageW(bar, RB_SETBANDINFOW, 0, reinterpret_cast<LPARAM>(&b)));
    // Filled with letters, so that the terminator must come from the control. Of the 5 places one
    // is for it, which leaves four letters of the name.
    char16_t text[5] = {u'x', u'x', u'x', u'x', u'x'};
    out.cbSize = sizeof(out);
    out.fMask = RBBIM_TEXT;
    out.lpText = text;
    out.cch = 5;
    ASSERT_TRUE(SendMessageW(bar, RB_GETBANDINFOW, 0, reinterpret_cast<LPARAM>(&out)));
    EXPECT_EQ(std::u16string(text), u"Navi");
    // The bar record must have its size.
    REBARINFO info{};
    info.cbSize = 8;
    EXPECT_FALSE(SendMessageW(bar, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info)));
    info.cbSize = sizeof(info);
    // Two 4-byte fields and an 8-byte image list handle: the 64-bit layout, as is the 128 below.
    EXPECT_EQ(sizeof(info), 16u);
    EXPECT_TRUE(SendMessageW(bar, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(sizeof(REBARBANDINFOW), 128u);
    // Deleting announces the band before and after.
    Listen();
    EXPECT_TRUE(SendMessageW(bar, RB_DELETEBAND, 0, 0));
    const std::vector<UINT> deleting{RBN_DELETINGBAND, RBN_DELETEDBAND};
    // Just the first two codes are compared, as the new layout may send others after them.
    EXPECT_EQ(std::vector<UINT>(codes_.begin(), codes_.begin() + 2), deleting);
    EXPECT_EQ(SendMessageW(bar, RB_GETBANDCOUNT, 0, 0), 1);
}

TEST_F(RebarTest, ChildNotificationsReachTheParentAndMaximizeTakesTheRow)
{
    HWND bar = MakeBar(RBS_BANDBORDERS);
    HWND child = AddBand(bar, {0, 30, 20, 100, 1});
    AddBand(bar, {0, 30, 20, 100, 2});
    Listen();
    // The sender is the band's child, which now has the bar as its parent. The bar has to pass the
    // notification on to its own parent.
    NMHDR nm{child, 55, 12345};
    SendMessageW(bar, WM_NOTIFY, 55, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(codes_, std::vector<UINT>{12345u});
    SendMessageW(bar, RB_MAXIMIZEBAND, 0, FALSE);
    // Band 0 takes all but the least width of band 1, gripper and child: 400 - 39 = 361.
    EXPECT_EQ(BandRect(bar, 1).left, 400 - (9 + 30));
    SendMessageW(bar, RB_MINIMIZEBAND, 0, 0);
    EXPECT_EQ(BandRect(bar, 0).right, 9 + 30);
}
TEST_F(RebarTest, ATransparentToolBarShowsTheBandsBackground)
{
    HWND bar = MakeBar(0);
    HDC screen = GetDC(nullptr);
    // As high as the band, so one copy covers it from top to bottom; its 8 columns have to repeat
    // across the width.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 30);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, 8, 30};
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    FillRect(memory, &all, green);
    DeleteObject(green);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // The CCS styles keep the tool bar from placing and sizing itself, which is left to the band.
    HWND tools = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                 WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | CCS_NORESIZE |
                                     CCS_NODIVIDER | CCS_NOPARENTALIGN,
                                 0, 0, 100, 30, bar, nullptr, nullptr, nullptr);
    REBARBANDINFOW b{};
    b.cbSize = sizeof(b);
    b.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_BACKGROUND | RBBIM_HEADERSIZE;
    b.fStyle = RBBS_NOGRIPPER | RBBS_FIXEDBMP;
    b.hwndChild = tools;
    b.cyMinChild = 30;
    b.hbmBack = bitmap;
    b.cxHeader = 10;
    ASSERT_TRUE(SendMessageW(bar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&b)));
    Settle();
    EXPECT_EQ(PixelOf(bar, 5, 15), RGB(0, 160, 0));   // the header
    // The tool bar starts after the header of 10, so its x 300 is the bar's 310. This lies beyond
    // the width of 100 it was made with, so the band has stretched it too.
    EXPECT_EQ(PixelOf(tools, 300, 15), RGB(0, 160, 0)); // through the tool bar
    // The tool bar's notifications reach the bar's parent.
    Listen();
    NMHDR nm{tools, 0, TBN_HOTITEMCHANGE};
    SendMessageW(bar, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(codes_, std::vector<UINT>{TBN_HOTITEMCHANGE});
    DestroyWindow(bar);
    DeleteObject(bitmap);
}

TEST_F(RebarTest, RowsOfBandsAsTheMainWindowKeepsThem)
{
    // Three rows, each a band of its own without a gripper: a menu bar, tabs, a tool bar.
    HWND bar = Make(REBARCLASSNAMEW, nullptr,
                    WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_AUTOSIZE | RBS_VARHEIGHT | CCS_NODIVIDER, 0, 0, 10, 10, 7);
    const UINT heights[] = {22, 28, 40};
    HWND children[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        children[i] = CreateWindowExW(0, u"Static", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, bar, nullptr,
                                      nullptr, nullptr);
        REBARBANDINFOW b{};
        b.cbSize = sizeof(b);
        b.fMask = RBBIM_STYLE | RBBIM_COLORS | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_HEADERSIZE;
        // The first band has the break style as well; it adds no empty row above it, as the row
        // count below shows.
        b.fStyle = RBBS_BREAK | RBBS_NOGRIPPER | (i < 2 ? RBBS_VARIABLEHEIGHT : 0);
        b.clrFore = GetSysColor(COLOR_BTNTEXT);
        b.clrBack = GetSysColor(COLOR_BTNFACE);
        b.hwndChild = children[i];
        // Equal least and greatest heights fix the height, even for the two bands with
        // RBBS_VARIABLEHEIGHT.
        b.cyMinChild = b.cyMaxChild = heights[i];
        b.cxHeader = i < 2 ? 5 : 0;
        ASSERT_TRUE(SendMessageW(bar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&b)));
    }
    EXPECT_EQ(SendMessageW(bar, RB_GETROWCOUNT, 0, 0), 3);
    // Without RBS_BANDBORDERS there are no 2-pixel gaps between the rows, so the heights simply
    // add up to 90.
    EXPECT_EQ(SendMessageW(bar, RB_GETBARHEIGHT, 0, 0), 22 + 28 + 40);
    RECT window{};
    GetWindowRect(bar, &window);
    EXPECT_EQ(window.right - window.left, 400); // the parent's width, at its top
    EXPECT_EQ(window.bottom - window.top, 90);
    // The header of 5 on the left; the row runs from 22 to 22 + 28 = 50.
    ExpectRect(ChildRect(bar, children[1]), 5, 22, 400, 50, "tabs");
    ExpectRect(ChildRect(bar, children[2]), 0, 50, 400, 90, "tool bar");
    // The band of a child, as the program finds it: the last band whose child it is.
    int found = -1;
    for (int i = 0; i < SendMessageW(bar, RB_GETBANDCOUNT, 0, 0); ++i)
    {
        REBARBANDINFOW b{};
        b.cbSize = sizeof(b);
        b.fMask = RBBIM_CHILD;
        ASSERT_TRUE(SendMessageW(bar, RB_GETBANDINFOW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b)));
        // The loop does not stop at a match, so a later band with the same child would win.
        if (b.hwndChild == children[1])
            found = i;
    }
    EXPECT_EQ(found, 1);
    Listen();
    // A band's height changed as the program does it: read, change the two heights, write, maximize.
    REBARBANDINFOW b{};
    b.cbSize = sizeof(b);
    b.fMask = RBBIM_CHILDSIZE;
    // Reading first matters: RBBIM_CHILDSIZE covers the least width and the growth step too, and
    // the write below hands them back unchanged.
    ASSERT_TRUE(SendMessageW(bar, RB_GETBANDINFOW, 2, reinterpret_cast<LPARAM>(&b)));
    b.cyMinChild = b.cyMaxChild = 32;
    ASSERT_TRUE(SendMessageW(bar, RB_SETBANDINFOW, 2, reinterpret_cast<LPARAM>(&b)));
    SendMessageW(bar, RB_MAXIMIZEBAND, 2, FALSE);
    // 22 + 28 + 32 = 82.
    EXPECT_EQ(SendMessageW(bar, RB_GETBARHEIGHT, 0, 0), 82);
    // The write and the maximize together bring a single change, as a band alone in its row has
    // nothing to gain from being maximized.
    EXPECT_EQ(std::count(codes_.begin(), codes_.end(), RBN_HEIGHTCHANGE), 1);
    // The tool bars' rows hidden and shown again.
    codes_.clear();
    EXPECT_TRUE(SendMessageW(bar, RB_SHOWBAND, 1, FALSE));
    EXPECT_TRUE(SendMessageW(bar, RB_SHOWBAND, 2, FALSE));
    EXPECT_EQ(SendMessageW(bar, RB_GETBARHEIGHT, 0, 0), 22);
    GetWindowRect(bar, &window);
    EXPECT_EQ(window.bottom - window.top, 22);
    EXPECT_FALSE(IsWindowVisible(children[2]));
    // One for each hidden row: 82 to 54, then 54 to 22.
    EXPECT_EQ(std::count(codes_.begin(), codes_.end(), RBN_HEIGHTCHANGE), 2);
    EXPECT_TRUE(SendMessageW(bar, RB_SHOWBAND, 1, TRUE));
    EXPECT_TRUE(SendMessageW(bar, RB_SHOWBAND, 2, TRUE));
    // The rows return with the heights they had, the changed 32 included.
    EXPECT_EQ(SendMessageW(bar, RB_GETBARHEIGHT, 0, 0), 82);
    EXPECT_TRUE(IsWindowVisible(children[2]));
    // Deleting the tool bar's band leaves its window, hidden, to its owner.
    EXPECT_TRUE(SendMessageW(bar, RB_DELETEBAND, 2, 0));
    EXPECT_TRUE(IsWindow(children[2]));
    EXPECT_FALSE(IsWindowVisible(children[2]));
    // The two rows left are 22 + 28 = 50.
    EXPECT_EQ(SendMessageW(bar, RB_GETBARHEIGHT, 0, 0), 50);
}

} // namespace
} // namespace cctest
