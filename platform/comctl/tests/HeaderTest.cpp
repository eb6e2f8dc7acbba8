/*
 * Drives a header control with window messages and simulated mouse input, then checks its
 * geometry, item data, notifications and painted pixels. The tests build a header with MakeHeader,
 * and those that watch the parent call Listen, which answers WM_NOTIFY through the shared
 * ParentLog. The handler turns notifications into records in told_ and takes its replies from
 * refuse_ and draw_, so a test steers the control by setting these before it acts. Listen comes
 * after MakeHeader, which keeps the insertions out of told_. Tests clear told_ between steps
 * because it only grows.
 */
#include "ControlTestSupport.h"

#include <algorithm>

namespace cctest
{
namespace
{
// One notification, with its values copied out because the structures behind lParam are only good
// while the message is being handled.
struct HeaderTold
{
    UINT code;
    int item;
    int width; // pitem->cxy when the record names a width, else -1
    int order; // pitem->iOrder when it names an order, else -1
};

class HeaderTest : public ControlTest
{
protected:
    // Inserts the items in order, so with the default widths the right edges fall at 100, 180 and
    // 240, and the last 120 pixels of the 360 wide window hold no item. The tests' coordinates
    // rest on these numbers.
    HWND MakeHeader(DWORD style, std::initializer_list<int> widths = {100, 80, 60})
    {
        header_ = Make(WC_HEADERW, nullptr, style, 0, 0, 360, 24, 9);
        int i = 0;
        for (int w : widths)
        {
            HDITEMW hd{};
            hd.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
            std::u16string text = u"Column";
            text.push_back(static_cast<char16_t>(u'A' + i));
            // The pointer refers to a string that dies at the end of this pass, so the control has
            // to take its own copy during the insert.
            hd.pszText = text.data();
            hd.cxy = w;
            hd.fmt = HDF_STRING | HDF_LEFT;
            // Makes items recognisable by their data: item 1 carries 51.
            hd.lParam = 50 + i;
            EXPECT_EQ(SendMessageW(header_, HDM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hd)), i);
            ++i;
        }
        return header_;
    }
    // The handler reads header_, refuse_ and draw_ when a message arrives, not when it is
    // installed, so a test can change them or make another header afterwards.
    void Listen()
    {
        ParentLog::Instance().answer = [this](HWND, UINT m, WPARAM, LPARAM l, LRESULT& result)
        {
            if (m != WM_NOTIFY)
                return false;
            auto* nm = reinterpret_cast<NMHDR*>(l);
            if (nm->hwndFrom != header_)
                return false;
            result = 0;
            // Custom draw is answered before anything is recorded. Otherwise repaints would put
            // extra codes into told_ and break the exact sequences the tests compare.
            if (nm->code == NM_CUSTOMDRAW)
            {
                if (draw_)
                    result = draw_(reinterpret_cast<NMCUSTOMDRAW*>(l));
                return true;
            }
            HeaderTold t{nm->code, -1, -1, -1};
            // The click notifications carry only an NMHDR, so reading iItem or pitem from them
            // would run past the structure. Their records keep -1 in the other fields.
            if (nm->code != NM_RCLICK && nm->code != NM_CLICK)
            {
                auto* hn = reinterpret_cast<NMHEADERW*>(l);
                t.item = hn->iItem;
                // pitem may be null, and a field counts only if its mask bit is set.
                if (hn->pitem && (hn->pitem->mask & HDI_WIDTH))
                    t.width = hn->pitem->cxy;
                if (hn->pitem && (hn->pitem->mask & HDI_ORDER))
                    t.order = hn->pitem->iOrder;
            }
            told_.push_back(t);
            // TRUE is the refusal in the notifications that ask for permission. The record is
            // stored first, so a refused request still shows up in told_.
            result = refuse_ == nm->code ? TRUE : FALSE;
            return true;
        };
    }
    std::vector<UINT> Codes()
    {
        std::vector<UINT> out;
        for (const HeaderTold& t : told_)
            out.push_back(t.code);
        return out;
    }
    RECT Item(int i)
    {
        RECT r{};
        EXPECT_TRUE(SendMessageW(header_, HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    int Width(int i)
    {
        HDITEMW hd{};
        hd.mask = HDI_WIDTH;
        SendMessageW(header_, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hd));
        return hd.cxy;
    }
    // Presses at x, moves through the points and releases at the last one (header coordinates).
    void Drag(int x, std::initializer_list<int> through)
    {
        // The points are in header coordinates but MouseTo is given screen coordinates, hence the
        // conversion. A y of 12 is half the header's height of 24.
        POINT p{x, 12};
        ClientToScreen(header_, &p);
        MouseTo(p.x, p.y);
        MouseButton(MOUSEEVENTF_LEFTDOWN);
        for (int t : through)
        {
            POINT q{t, 12};
            ClientToScreen(header_, &q);
            MouseTo(q.x, q.y);
        }
        MouseButton(MOUSEEVENTF_LEFTUP);
        Pump();
    }
    HWND header_ = nullptr;
    std::vector<HeaderTold> told_;
    // Code the parent answers with TRUE; 0 matches no header notification, so nothing is refused.
    UINT refuse_ = 0;
    // When empty, the custom draw result stays 0, which is CDRF_DODEFAULT.
    std::function<LRESULT(NMCUSTOMDRAW*)> draw_;
};

TEST_F(HeaderTest, LayoutRectanglesAndHitTests)
{
    MakeHeader(HDS_BUTTONS);
    RECT area{0, 0, 360, 200};
    WINDOWPOS wp{};
    HDLAYOUT layout{&area, &wp};
    // The control writes its own place into wp and lowers the top of area by its height. The top
    // started at 0, so afterwards it equals wp.cy.
    ASSERT_TRUE(SendMessageW(header_, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
    EXPECT_GT(wp.cy, 10);
    EXPECT_EQ(area.top, wp.cy);
    EXPECT_EQ(wp.cx, 360);
    EXPECT_EQ(SendMessageW(header_, HDM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Item(1).left, 100);
    EXPECT_EQ(Item(1).right, 180);
    struct Case
    {
        int x, y;
        int item;
        UINT flags;
    };
    // Dividers belong to the item on their left and reach a little past its edge: 101 is already
    // inside item 1, yet it reports item 0, and 241 still reports item 2. At 300, beyond the last
    // edge at 240, there is no item.
    const Case cases[] = {
        {50, 5, 0, HHT_ONHEADER},   {101, 5, 0, HHT_ONDIVIDER}, {120, 5, 1, HHT_ONHEADER},
        {241, 5, 2, HHT_ONDIVIDER}, {300, 5, -1, HHT_NOWHERE},  {50, -3, -1, HHT_ABOVE},
        {-4, 5, -1, HHT_TOLEFT},
    };
    for (const Case& c : cases)
    {
        HDHITTESTINFO hit{};
        hit.pt = POINT{c.x, c.y};
        EXPECT_EQ(SendMessageW(header_, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.item) << c.x;
        EXPECT_EQ(hit.flags, c.flags) << c.x;
    }
    // A hidden header takes no room.
    SetWindowLongPtrW(header_, GWL_STYLE, GetWindowLongPtrW(header_, GWL_STYLE) | HDS_HIDDEN);
    // A fresh rectangle is needed because the first layout already moved area.top.
    RECT again{0, 0, 360, 200};
    layout.prc = &again;
    SendMessageW(header_, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    EXPECT_EQ(again.top, 0);
}

TEST_F(HeaderTest, OrderArraysMoveTheItems)
{
    MakeHeader(HDS_BUTTONS);
    // Position is the subscript and item index the value: item 2 (60 wide) comes first, item 0
    // starts at 60 and item 1 at 60 + 100 = 160.
    int order[3] = {2, 0, 1};
    ASSERT_TRUE(SendMessageW(header_, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    EXPECT_EQ(Item(2).left, 0);
    EXPECT_EQ(Item(0).left, 60);
    EXPECT_EQ(Item(1).left, 160);
    EXPECT_EQ(SendMessageW(header_, HDM_ORDERTOINDEX, 0, 0), 2);
    int back[3] = {};
    ASSERT_TRUE(SendMessageW(header_, HDM_GETORDERARRAY, 3, reinterpret_cast<LPARAM>(back)));
    EXPECT_TRUE(std::equal(back, back + 3, order));
    // HDI_ORDER asks the opposite question, the position of a given item: item 1 stands at
    // position 2.
    HDITEMW hd{};
    hd.mask = HDI_ORDER;
    SendMessageW(header_, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&hd));
    EXPECT_EQ(hd.iOrder, 2);
    // Not a permutation, or the wrong count: refused and unchanged.
    int twice[3] = {0, 0, 1};
    EXPECT_FALSE(SendMessageW(header_, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(twice)));
    EXPECT_FALSE(SendMessageW(header_, HDM_SETORDERARRAY, 2, reinterpret_cast<LPARAM>(order)));
    EXPECT_FALSE(SendMessageW(header_, HDM_GETORDERARRAY, 5, reinterpret_cast<LPARAM>(back)));
    EXPECT_EQ(Item(2).left, 0);
    // Deleting keeps the order of the rest.
    ASSERT_TRUE(SendMessageW(header_, HDM_DELETEITEM, 0, 0));
    // Taking item 0 out of {2, 0, 1} leaves {2, 1}. The indices above the deleted one drop by one,
    // giving {1, 0}.
    int two[2] = {};
    ASSERT_TRUE(SendMessageW(header_, HDM_GETORDERARRAY, 2, reinterpret_cast<LPARAM>(two)));
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 0);
}

TEST_F(HeaderTest, SettingAnItemAsksTheParentFirst)
{
    MakeHeader(HDS_BUTTONS);
    Listen();
    HDITEMW hd{};
    hd.mask = HDI_WIDTH;
    hd.cxy = 150;
    ASSERT_TRUE(SendMessageW(header_, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&hd)));
    EXPECT_EQ(Codes(), (std::vector<UINT>{HDN_ITEMCHANGINGW, HDN_ITEMCHANGEDW}));
    EXPECT_EQ(told_[0].width, 150);
    EXPECT_EQ(Width(0), 150);
    told_.clear();
    // Refusing the first notification must stop the change, so HDN_ITEMCHANGED does not follow and
    // the width stays 150 instead of becoming 10.
    refuse_ = HDN_ITEMCHANGINGW;
    hd.cxy = 10;
    EXPECT_FALSE(SendMessageW(header_, HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&hd)));
    EXPECT_EQ(Codes(), (std::vector<UINT>{HDN_ITEMCHANGINGW}));
    EXPECT_EQ(Width(0), 150);
    // Text copied at most to the size given.
    char16_t small[4];
    HDITEMW get{};
    get.mask = HDI_TEXT | HDI_LPARAM;
    get.pszText = small;
    // The size includes the terminator, so four characters leave room for the three letters "Col".
    get.cchTextMax = 4;
    ASSERT_TRUE(SendMessageW(header_, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&get)));
    EXPECT_EQ(std::u16string(small), u"Col");
    EXPECT_EQ(get.lParam, 51);
    // Index 3 is one past the last item.
    EXPECT_FALSE(SendMessageW(header_, HDM_GETITEMW, 3, reinterpret_cast<LPARAM>(&get)));
    EXPECT_FALSE(SendMessageW(header_, HDM_SETITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&hd)));
    EXPECT_FALSE(SendMessageW(header_, HDM_DELETEITEM, 3, 0));
    EXPECT_EQ(SendMessageW(header_, HDM_INSERTITEMW, 0, 0), -1);
    EXPECT_FALSE(SendMessageW(header_, HDM_LAYOUT, 0, 0));
}

// Item 0 starts at 0, so dragging its right edge from 100 to 115 and 130 gives widths equal to the
// pointer positions.
TEST_F(HeaderTest, DividerDragTracksTheWidth)
{
    struct Case
    {
        DWORD style;
        std::vector<UINT> codes;
    };
    const Case cases[] = {
        // Full drag: each move changes the item.
        {HDS_BUTTONS | HDS_FULLDRAG,
         {HDN_BEGINTRACKW, HDN_ITEMCHANGINGW, HDN_ITEMCHANGEDW, HDN_ITEMCHANGINGW, HDN_ITEMCHANGEDW, HDN_ENDTRACKW}},
        // Otherwise the moves are tracked and the change comes at the end.
        {HDS_BUTTONS, {HDN_TRACKW, HDN_TRACKW, HDN_ENDTRACKW, HDN_ITEMCHANGINGW, HDN_ITEMCHANGEDW}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        MakeHeader(c.style);
        Listen();
        told_.clear();
        Drag(100, {115, 130});
        std::vector<UINT> codes = Codes();
        // The table lists the begin code only for the full drag case, so it is taken off the other
        // list before comparing.
        if (!(c.style & HDS_FULLDRAG))
            codes.erase(codes.begin()); // HDN_BEGINTRACKW, checked below
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(told_.front().code, HDN_BEGINTRACKW);
        // The last record is HDN_ENDTRACKW with full drag and HDN_ITEMCHANGEDW without it; both
        // must carry the final width.
        EXPECT_EQ(told_.back().width, 130);
        EXPECT_EQ(Width(0), 130);
        EXPECT_EQ(Item(1).left, 130);
        // The next header is made at the same place, so the old one goes first to keep it from
        // receiving the mouse input.
        DestroyWindow(header_);
    }
    // A refused start changes nothing.
    MakeHeader(HDS_BUTTONS | HDS_FULLDRAG);
    Listen();
    told_.clear();
    refuse_ = HDN_BEGINTRACKW;
    Drag(100, {140});
    EXPECT_EQ(Width(0), 100);
    EXPECT_EQ(Codes(), (std::vector<UINT>{HDN_BEGINTRACKW}));
    // Narrower than nothing is nothing.
    refuse_ = 0;
    ClickAt(header_, 300, 12); // so that the next press is no double click
    told_.clear();
    // The right edge of item 1 is pulled to 20 while its left edge stays at 100. That would be a
    // width of -80, which is held at 0.
    Drag(180, {150, 20});
    EXPECT_EQ(Width(1), 0);
}

TEST_F(HeaderTest, ClicksAndDragDropReorder)
{
    MakeHeader(HDS_BUTTONS | HDS_DRAGDROP);
    Listen();
    ClickAt(header_, 130, 12);
    EXPECT_EQ(Codes(), (std::vector<UINT>{HDN_ITEMCLICKW}));
    EXPECT_EQ(told_[0].item, 1);
    told_.clear();
    POINT p{120, 12};
    ClientToScreen(header_, &p);
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    // A right click while the left button is down must not cancel the left click: NM_RCLICK
    // arrives first, then the item click on release.
    MouseButton(MOUSEEVENTF_RIGHTDOWN);
    MouseButton(MOUSEEVENTF_RIGHTUP);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_EQ(Codes(), (std::vector<UINT>{static_cast<UINT>(NM_RCLICK), HDN_ITEMCLICKW}));
    // Dragging item 0 past the middle of item 2 moves it to the end.
    told_.clear();
    // The expected codes hold no HDN_ITEMCLICKW, as a press that turned into a drag is no longer a
    // click.
    Drag(30, {60, 200, 300});
    EXPECT_EQ(Codes(), (std::vector<UINT>{HDN_BEGINDRAG, HDN_ENDDRAG}));
    EXPECT_EQ(told_.back().order, 2);
    int order[3] = {};
    SendMessageW(header_, HDM_GETORDERARRAY, 3, reinterpret_cast<LPARAM>(order));
    EXPECT_EQ(order[2], 0);
    // Items 1 and 2 now come first and take 80 + 60 = 140 pixels.
    EXPECT_EQ(Item(0).left, 140);
    // The parent may refuse the drop.
    told_.clear();
    refuse_ = HDN_ENDDRAG;
    // Item 0 now spans 140 to 240, so 150 picks it up, and a drop at 10 would move it to the front
    // if the parent agreed.
    Drag(150, {100, 10});
    SendMessageW(header_, HDM_GETORDERARRAY, 3, reinterpret_cast<LPARAM>(order));
    EXPECT_EQ(order[2], 0);
}

TEST_F(HeaderTest, CustomDrawAndSortArrowsShowOnTheScreen)
{
    MakeHeader(HDS_BUTTONS);
    const COLORREF red = RGB(255, 0, 0);
    // Item calls come only if the prepaint stage asks for them with CDRF_NOTIFYITEMDRAW. Item 1 is
    // then filled by hand, and CDRF_SKIPDEFAULT keeps the control from painting over it.
    draw_ = [&](NMCUSTOMDRAW* cd) -> LRESULT
    {
        if (cd->dwDrawStage == CDDS_PREPAINT)
            return CDRF_NOTIFYITEMDRAW;
        if (cd->dwDrawStage == CDDS_ITEMPREPAINT && cd->dwItemSpec == 1)
        {
            HBRUSH b = CreateSolidBrush(red);
            FillRect(cd->hdc, &cd->rc, b);
            DeleteObject(b);
            return CDRF_SKIPDEFAULT;
        }
        return CDRF_DODEFAULT;
    };
    Listen();
    HDITEMW hd{};
    // Only the format is named in the mask, so item 2 keeps its width and its right edge at 240.
    hd.mask = HDI_FORMAT;
    hd.fmt = HDF_STRING | HDF_SORTUP;
    SendMessageW(header_, HDM_SETITEMW, 2, reinterpret_cast<LPARAM>(&hd));
    InvalidateRect(header_, nullptr, TRUE);
    // Paints at once, so the pixels read below already show the new format and the custom drawing.
    UpdateWindow(header_);
    EXPECT_EQ(PixelOf(header_, 140, 12), red);
    EXPECT_EQ(PixelOf(header_, 170, 4), red);
    // The arrow sits near the right edge of item 2, where item 0 shows only its face.
    const RECT r2 = Item(2);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Compares the same strip in two items: x from 224 to 234 in item 2, and from 84 to 94 in item
    // 0, whose short left-aligned text ends before it.
    EXPECT_TRUE(AnyPixelOtherThan(header_, RECT{r2.right - 16, 11, r2.right - 6, 14}, face));
    EXPECT_FALSE(AnyPixelOtherThan(header_, RECT{100 - 16, 11, 100 - 6, 14}, face));
}
} // namespace
} // namespace cctest
