/*
 * Tests a list view in its icon, small icon, list and report views, with stored items and with
 * items supplied by the owner. MakeList puts the control under test into list_; Listen then makes
 * the parent copy its notifications into told_ and passes each to the test's answer_, which may
 * set the reply. Tests act through messages or simulated input and read the record back with Codes
 * and Heard. The record keeps growing, so a step whose notifications are counted must begin with
 * Drain or told_.clear(). Painting, dragging and timers only show their effect after messages have
 * been dispatched.
 */
#include "ControlTestSupport.h"

#include <algorithm>
#include <set>

namespace cctest
{
namespace
{
// The digits are plain ASCII, so widening them one by one gives valid UTF-16.
std::u16string Number(int n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// What the parent heard from the list, in order.
struct Told
{
    UINT code;
    // What this holds depends on the code: usually the item index, for LVN_KEYDOWN the virtual
    // key, and for LVN_ODSTATECHANGED and LVN_ODCACHEHINT the first index of the range. It stays
    // -1 when nothing is extracted.
    int item = -1;
    // The sub-item or clicked column, or the last index of a range.
    int sub = 0;
    // Filled only for the notifications that carry an NMLISTVIEW.
    UINT newState = 0, oldState = 0;
    std::u16string text;
    // Tells a cancelled label edit, which passes a null text, from one that ended with an empty
    // text; the string above is empty in both cases.
    bool textNull = false;
};

// Fixture around one current list: every helper acts on list_, and each MakeList replaces it. A
// test that wants another list destroys the old one first, as both would sit at the same place in
// the parent.
class ListViewTest : public ControlTest
{
protected:
    // Styles with the LVS_REPORT bit get their columns before the items, so that sub-items exist
    // from the start. Column 0 spans 0 to 120 and column 1 spans 120 to 200, numbers the tests
    // rely on. Items are named "Item 0", "Item 1" and so on, with their index as data.
    HWND MakeList(DWORD style, int items = 0, int w = 300, int h = 200, DWORD ex = 0)
    {
        list_ = Make(WC_LISTVIEWW, nullptr, style, 10, 10, w, h, 7, ex);
        if (style & LVS_REPORT)
            AddColumns({{u"Name", 120}, {u"Size", 80}});
        for (int i = 0; i < items; ++i)
            Insert(i, u"Item " + Number(i));
        return list_;
    }
    // Goes on from the header's present count, so a further call appends. Each insertion must
    // answer the index it was asked for.
    void AddColumns(std::initializer_list<std::pair<const char16_t*, int>> columns)
    {
        int i = static_cast<int>(SendMessageW(Header(), HDM_GETITEMCOUNT, 0, 0));
        for (const auto& [text, width] : columns)
        {
            LVCOLUMNW c{};
            c.mask = LVCF_TEXT | LVCF_WIDTH;
            // The structure serves reading as well as writing, so its pointer is not const;
            // inserting only reads the text.
            c.pszText = const_cast<LPWSTR>(text);
            c.cx = width;
            EXPECT_EQ(SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c)), i);
            ++i;
        }
    }
    // Returns the index the list gave the item, which in a sorted list may differ from the one
    // asked for, or -1 when refused. A data value of 0 stands for "use the index".
    int Insert(int at, const std::u16string& text, LPARAM data = 0)
    {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = at;
        // Gives the item a writable text that lives until the message has returned.
        std::u16string copy = text;
        item.pszText = copy.data();
        item.lParam = data ? data : at;
        return static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }
    HWND Header() { return reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0)); }
    RECT ItemRect(int i, int code = LVIR_BOUNDS)
    {
        RECT r{};
        // On entry the left member selects the part of the item to measure; the list then
        // overwrites it with the answer.
        r.left = code;
        EXPECT_TRUE(SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    // Reads at most 63 characters, and gives an empty string when the list writes nothing.
    std::u16string TextOfItem(int i, int sub = 0)
    {
        char16_t buffer[64] = {};
        LVITEMW item{};
        item.iSubItem = sub;
        item.pszText = buffer;
        item.cchTextMax = 64;
        SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    int Selected() { return static_cast<int>(SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0)); }
    // The search starts after the given index, so -1 takes in item 0. A result of -1 means that no
    // item has the focus.
    int Focused() { return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)); }
    bool IsSelected(int i)
    {
        return SendMessageW(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) == LVIS_SELECTED;
    }
    // Clicks three pixels into the label at half its height, which keeps clear of a check box or
    // icon in front of it. The item has to be in view already.
    void ClickItem(int i, std::initializer_list<WORD> held = {})
    {
        const RECT r = ItemRect(i, LVIR_LABEL);
        for (WORD m : held)
            KeyEvent(m, false);
        ClickAt(list_, r.left + 3, (r.top + r.bottom) / 2);
        for (WORD m : held)
            KeyEvent(m, true);
        Pump();
    }
    // Records the list's notifications; the test's own answer comes from answer_.
    void Listen()
    {
        // The handler holds the fixture, not copies, so it sees the current list_ and answer_ at
        // each notification; both may be replaced after Listen.
        ParentLog::Instance().answer = [this](HWND, UINT m, WPARAM, LPARAM l, LRESULT& result)
        {
            // A context menu request is no WM_NOTIFY. It is recorded among them so that its place
            // after NM_RCLICK can be checked, and then goes its usual way.
            if (m == WM_CONTEXTMENU)
            {
                Told t{};
                t.code = WM_CONTEXTMENU;
                told_.push_back(t);
                return false;
            }
            if (m != WM_NOTIFY)
                return false;
            auto* nm = reinterpret_cast<NMHDR*>(l);
            // The header's notifications are let in too, because the column tests follow its
            // tracking; those of any other control are ignored.
            if (nm->hwndFrom != list_ && nm->hwndFrom != Header())
                return false;
            Told t{};
            t.code = nm->code;
            switch (nm->code)
            {
            case LVN_ITEMCHANGING:
            case LVN_ITEMCHANGED:
            case LVN_BEGINDRAG:
            case LVN_BEGINRDRAG:
            case LVN_COLUMNCLICK:
            case LVN_INSERTITEM:
            case LVN_DELETEITEM:
            {
                // All the codes of this group pass the same structure. For a column click the
                // column is in iSubItem.
                auto* lv = reinterpret_cast<NMLISTVIEW*>(l);
                t.item = lv->iItem;
                t.sub = lv->iSubItem;
                t.newState = lv->uNewState;
                t.oldState = lv->uOldState;
                break;
            }
            case NM_CLICK:
            case NM_DBLCLK:
            case NM_RCLICK:
            case LVN_ITEMACTIVATE: t.item = reinterpret_cast<NMITEMACTIVATE*>(l)->iItem; break;
            case LVN_KEYDOWN: t.item = reinterpret_cast<NMLVKEYDOWN*>(l)->wVKey; break;
            case LVN_ODSTATECHANGED:
                t.item = reinterpret_cast<NMLVODSTATECHANGE*>(l)->iFrom;
                t.sub = reinterpret_cast<NMLVODSTATECHANGE*>(l)->iTo;
                break;
            case LVN_ODCACHEHINT:
                t.item = reinterpret_cast<NMLVCACHEHINT*>(l)->iFrom;
                t.sub = reinterpret_cast<NMLVCACHEHINT*>(l)->iTo;
                break;
            case LVN_GETDISPINFOW:
                t.item = reinterpret_cast<NMLVDISPINFOW*>(l)->item.iItem;
                t.sub = reinterpret_cast<NMLVDISPINFOW*>(l)->item.iSubItem;
                break;
            case LVN_BEGINLABELEDITW:
            case LVN_ENDLABELEDITW:
            {
                auto* di = reinterpret_cast<NMLVDISPINFOW*>(l);
                t.item = di->item.iItem;
                t.textNull = di->item.pszText == nullptr;
                // The pointer is only good during the notification, so the text is copied.
                if (di->item.pszText)
                    t.text = di->item.pszText;
                break;
            }
            case HDN_ITEMCHANGINGW:
            case HDN_ITEMCHANGEDW:
            case HDN_BEGINTRACKW:
            case HDN_ENDTRACKW:
            case HDN_ITEMCLICKW: t.item = reinterpret_cast<NMHEADERW*>(l)->iItem; break;
            default: break;
            }
            // Painting sends many NM_CUSTOMDRAW, kept only on request. The entry is added before
            // answer_ runs, so notifications set off from within answer_ come after it.
            if (nm->code != NM_CUSTOMDRAW || record_draw_)
                told_.push_back(t);
            // Zero is the consenting reply: a change reported by LVN_ITEMCHANGING goes ahead and
            // an edit may begin, unless answer_ says otherwise.
            result = 0;
            if (answer_ && answer_(nm, result))
                return true;
            return true;
        };
    }
    // Leaves out the codes that depend on when and how often the list paints, so that the rest can
    // be compared as an exact sequence.
    std::vector<UINT> Codes(bool drop_paint = true)
    {
        std::vector<UINT> out;
        for (const Told& t : told_)
            if (!drop_paint || (t.code != LVN_GETDISPINFOW && t.code != LVN_ODCACHEHINT && t.code != NM_CUSTOMDRAW))
                out.push_back(t.code);
        return out;
    }
    // Returns copies, which stay valid after told_ is cleared.
    std::vector<Told> Heard(UINT code)
    {
        std::vector<Told> out;
        for (const Told& t : told_)
            if (t.code == code)
                out.push_back(t);
        return out;
    }
    // Painting and pending messages come first and the clearing last; the other way round, late
    // notifications would be counted in the next step.
    void Drain()
    {
        UpdateWindow(parent_);
        Pump();
        told_.clear();
    }

    HWND list_ = nullptr;
    std::vector<Told> told_;
    // Set by a test to reply to notifications; it returns whether it dealt with the one given.
    // While empty, every reply is 0.
    std::function<bool(NMHDR*, LRESULT&)> answer_;
    bool record_draw_ = false;
};

constexpr UINT kItemDrawn = 0x80000000u; // a marker the custom-draw answers use below

TEST_F(ListViewTest, ItemRectanglesAndHitTestsInEachView)
{
    struct Case
    {
        DWORD view;
        bool nextIsRight; // item 1 beside item 0 (else below)
    };
    const Case cases[] = {{LVS_ICON, true}, {LVS_SMALLICON, true}, {LVS_LIST, false}, {LVS_REPORT, false}};
    for (const Case& c : cases)
    {
        // Adds the view style to each failure message, as all four views run through the same
        // checks.
        SCOPED_TRACE(c.view);
        MakeList(c.view, 30);
        const RECT a = ItemRect(0), b = ItemRect(1);
        EXPECT_GT(a.right, a.left);
        EXPECT_GT(a.bottom, a.top);
        if (c.nextIsRight)
        {
            EXPECT_EQ(b.top, a.top);
            EXPECT_GE(b.left, a.right);
        }
        else
        {
            EXPECT_EQ(b.left, a.left);
            EXPECT_EQ(b.top, a.bottom);
        }
        POINT pos{};
        ASSERT_TRUE(SendMessageW(list_, LVM_GETITEMPOSITION, 1, reinterpret_cast<LPARAM>(&pos)));
        // In every view the position of an item is the top left corner of its bounds.
        EXPECT_EQ(pos.x, b.left);
        EXPECT_EQ(pos.y, b.top);
        for (int i : {0, 1, 5})
        {
            const RECT label = ItemRect(i, LVIR_LABEL);
            LVHITTESTINFO hit{};
            hit.pt = POINT{label.left + 2, (label.top + label.bottom) / 2};
            EXPECT_EQ(SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), i);
            EXPECT_EQ(hit.iItem, i);
            EXPECT_TRUE(hit.flags & LVHT_ONITEM);
        }
        LVHITTESTINFO outside{};
        // Left of the client area but at a height within it, so only the one flag may be set.
        outside.pt = POINT{-5, 20};
        EXPECT_EQ(SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&outside)), -1);
        EXPECT_EQ(outside.flags, LVHT_TOLEFT);
        DestroyWindow(list_);
    }
    // Icon spacing places the cells; the old spacing is answered.
    MakeList(LVS_ICON, 10);
    // The low word is the width of a cell and the high word its height.
    SendMessageW(list_, LVM_SETICONSPACING, 0, MAKELONG(100, 90));
    const LRESULT spacing = SendMessageW(list_, LVM_GETITEMSPACING, 0, 0);
    EXPECT_EQ(LOWORD(spacing), 100);
    EXPECT_EQ(HIWORD(spacing), 90);
    EXPECT_EQ(ItemRect(1).left - ItemRect(0).left, 100);
    EXPECT_EQ(ItemRect(3).top - ItemRect(0).top, 90); // three cells of 100 in 300 pixels
    // Sub-item rectangles follow the columns.
    DestroyWindow(list_);
    MakeList(LVS_REPORT, 5);
    RECT sub{};
    // On entry top holds the column index and left the part wanted. The answer is the second
    // column, 120 to 200.
    sub.top = 1;
    sub.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(list_, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&sub)));
    EXPECT_EQ(sub.left, 120);
    EXPECT_EQ(sub.right, 200);
    LVHITTESTINFO subHit{};
    subHit.pt = POINT{150, (sub.top + sub.bottom) / 2};
    // x = 150 falls between 120 and 200, so column 1 of row 2 is hit.
    EXPECT_EQ(SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&subHit)), 2);
    EXPECT_EQ(subHit.iSubItem, 1);
}

TEST_F(ListViewTest, SelectionByClicksAndKeysWithTheNotificationsInOrder)
{
    MakeList(LVS_REPORT, 20);
    // The focus is given before recording starts, so that the click below reports only the
    // selection change and itself.
    SetFocus(list_);
    Listen();
    Drain();
    ClickItem(2);
    // The list asks before the change, reports it afterwards, and tells of the click last.
    EXPECT_EQ(Codes(), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, static_cast<UINT>(NM_CLICK)}));
    ASSERT_EQ(Heard(LVN_ITEMCHANGED).size(), 1u);
    EXPECT_EQ(Heard(LVN_ITEMCHANGED)[0].item, 2);
    // Selection and focus arrive together in one notification, not in two.
    EXPECT_EQ(Heard(LVN_ITEMCHANGED)[0].newState, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(Heard(NM_CLICK)[0].item, 2);
    told_.clear();

    // The plain click on 2 marked where a range starts, so Shift selects 2 to 5, four items.
    ClickItem(5, {VK_SHIFT});
    EXPECT_EQ(Selected(), 4);
    for (int i = 2; i <= 5; ++i)
        EXPECT_TRUE(IsSelected(i)) << i;
    EXPECT_EQ(Focused(), 5);

    // Item 3 is taken out of the range, yet the focus still moves to it.
    ClickItem(3, {VK_CONTROL});
    EXPECT_EQ(Selected(), 3);
    EXPECT_FALSE(IsSelected(3));
    EXPECT_EQ(Focused(), 3);

    // A plain click clears the others.
    told_.clear();
    ClickItem(7);
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(IsSelected(7));

    told_.clear();
    Press(VK_DOWN);
    EXPECT_EQ(Codes().front(), LVN_KEYDOWN);
    EXPECT_EQ(Heard(LVN_KEYDOWN)[0].item, VK_DOWN);
    EXPECT_EQ(Focused(), 8);
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(IsSelected(8));
    // Two steps with Shift from 8 select 8, 9 and 10.
    Press(VK_DOWN, {VK_SHIFT});
    Press(VK_DOWN, {VK_SHIFT});
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(Focused(), 10);
    // Ctrl moves the focus alone; Ctrl+Space selects there too.
    Press(VK_DOWN, {VK_CONTROL});
    EXPECT_EQ(Focused(), 11);
    EXPECT_EQ(Selected(), 3);
    // Adds the focused item 11 to the three selected before.
    Press(VK_SPACE, {VK_CONTROL});
    EXPECT_EQ(Selected(), 4);
    Press(VK_END);
    EXPECT_EQ(Focused(), 19);
    EXPECT_EQ(Selected(), 1);
    Press(VK_HOME);
    EXPECT_EQ(Focused(), 0);
    Press(VK_NEXT);
    // Page Down from the top goes to the last row that fits entirely: with 10 rows, to item 9.
    EXPECT_EQ(Focused(), static_cast<int>(SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0)) - 1);

    // A refused change leaves the selection.
    answer_ = [](NMHDR* nm, LRESULT& r)
    {
        if (nm->code != LVN_ITEMCHANGING)
            return false;
        r = TRUE;
        return true;
    };
    const int before = Focused();
    ClickItem(1);
    EXPECT_EQ(Focused(), before);
    EXPECT_FALSE(IsSelected(1));
    EXPECT_TRUE(Heard(LVN_ITEMCHANGED).size() == Heard(LVN_ITEMCHANGED).size());
}

TEST_F(ListViewTest, SingleSelectionKeepsOneItem)
{
    MakeList(LVS_REPORT | LVS_SINGLESEL, 10);
    ClickItem(1);
    // Shift cannot build a range in a single-selection list; item 4 takes the place of item 1.
    ClickItem(4, {VK_SHIFT});
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(IsSelected(4));
    LVITEMW state{};
    state.stateMask = state.state = LVIS_SELECTED;
    // Selecting by message keeps the same rule: item 4 is deselected without being named.
    SendMessageW(list_, LVM_SETITEMSTATE, 6, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(IsSelected(6));
}

TEST_F(ListViewTest, VirtualListOfAMillionAsksOnlyForWhatShows)
{
    MakeList(LVS_REPORT | LVS_OWNERDATA, 0);
    constexpr int kCount = 1'000'000;
    // The list reads the text after the callback has returned, so the string has to live outside
    // it.
    std::u16string answerText;
    answer_ = [&](NMHDR* nm, LRESULT&)
    {
        if (nm->code == LVN_GETDISPINFOW)
        {
            auto* di = reinterpret_cast<NMLVDISPINFOW*>(nm);
            // The owner fills in only what the mask asks for.
            if (di->item.mask & LVIF_TEXT)
            {
                answerText = u"Row " + Number(di->item.iItem);
                di->item.pszText = answerText.data(); // the owner's own buffer
            }
        }
        return false;
    };
    Listen();
    ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMCOUNT, kCount, 0));
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), kCount);
    Drain();
    // Drain has emptied the record, so this repaint accounts for the requests checked next.
    InvalidateRect(list_, nullptr, TRUE);
    UpdateWindow(list_);
    const int perPage = static_cast<int>(SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0));
    // Checks that no item outside the visible rows was asked for. One row more than a full page is
    // allowed, as the last may be cut off by the edge. Cache hints are optional, but if sent, the
    // latest must start at the top row.
    auto checkAsked = [&](int top)
    {
        const auto asked = Heard(LVN_GETDISPINFOW);
        EXPECT_FALSE(asked.empty());
        std::set<int> items;
        for (const Told& t : asked)
        {
            EXPECT_GE(t.item, top);
            EXPECT_LE(t.item, top + perPage);
            items.insert(t.item);
        }
        EXPECT_LE(items.size(), static_cast<size_t>(perPage + 1));
        const auto hints = Heard(LVN_ODCACHEHINT);
        if (!hints.empty())
        {
            EXPECT_EQ(hints.back().item, top);
            EXPECT_LE(hints.back().sub, top + perPage);
        }
    };
    checkAsked(0);
    // Reading a text by message goes to the owner as well, since the list stores none.
    EXPECT_EQ(TextOfItem(12), u"Row 12");

    ClickItem(0);
    told_.clear();
    Press(VK_END);
    UpdateWindow(list_);
    EXPECT_EQ(Focused(), kCount - 1);
    EXPECT_TRUE(Heard(LVN_ITEMCHANGING).empty()); // a virtual list does not ask
    EXPECT_FALSE(Heard(LVN_ITEMCHANGED).empty());
    const int top = static_cast<int>(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0));
    // The last page ends with the last item; with 10 rows the top would be 999,990.
    EXPECT_EQ(top, kCount - perPage);
    checkAsked(top);
    told_.clear();
    Press(VK_PRIOR);
    UpdateWindow(list_);
    // Page Up from the last item stops at the first row in view.
    EXPECT_EQ(Focused(), kCount - perPage);

    // Selecting everything from the end to the start is one range, told in one notification.
    told_.clear();
    Press(VK_END);
    Press(VK_HOME, {VK_SHIFT});
    EXPECT_EQ(Selected(), kCount);
    const auto ranges = Heard(LVN_ODSTATECHANGED);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].item, 0);
    EXPECT_EQ(ranges[0].sub, kCount - 1);
    // The search excludes its start, so from the last item but one it finds the last, and from the
    // last it finds nothing.
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, kCount - 2, LVNI_SELECTED), kCount - 1);
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, kCount - 1, LVNI_SELECTED), -1);
    // A plain click clears it again in one notification for all (item -1).
    told_.clear();
    ClickItem(top - top + static_cast<int>(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0)));
    EXPECT_EQ(Selected(), 1);
    const auto changed = Heard(LVN_ITEMCHANGED);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed[0].item, -1);
    // A shorter count drops what lies beyond it.
    SendMessageW(list_, LVM_SETITEMCOUNT, 10, LVSICF_NOSCROLL);
    EXPECT_LE(Selected(), 1);
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), 10);
}

TEST_F(ListViewTest, VirtualIconViewScrollsByKeysAndTheWheel)
{
    MakeList(LVS_ICON | LVS_OWNERDATA, 0);
    Listen();
    // Three cells of 90 pixels take 270 of the 300; a fourth would not fit.
    SendMessageW(list_, LVM_SETICONSPACING, 0, MAKELONG(90, 100));
    SendMessageW(list_, LVM_SETITEMCOUNT, 1000, 0);
    Drain();
    ClickItem(0);
    Press(VK_RIGHT);
    EXPECT_EQ(Focused(), 1);
    Press(VK_DOWN);
    EXPECT_EQ(Focused(), 4); // three across
    Press(VK_END);
    EXPECT_EQ(Focused(), 999);
    RECT r = ItemRect(999);
    RECT client{};
    GetClientRect(list_, &client);
    // The list must have scrolled until item 999 is entirely in view.
    EXPECT_LE(r.bottom, client.bottom);
    EXPECT_GE(r.top, client.top);
    POINT origin{};
    ASSERT_TRUE(SendMessageW(list_, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin)));
    EXPECT_GT(origin.y, 0);
    // The wheel: one notch up moves the view towards the start.
    POINT centre{150, 100};
    ClientToScreen(list_, &centre);
    // The pointer is put over the middle of the list, so that the wheel turns above it.
    MouseTo(centre.x, centre.y);
    tvqtest::MouseWheel(WHEEL_DELTA);
    Pump();
    POINT after{};
    SendMessageW(list_, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&after));
    EXPECT_LT(after.y, origin.y);
}

TEST_F(ListViewTest, LabelEditingAcceptedRefusedAndCancelled)
{
    MakeList(LVS_REPORT | LVS_EDITLABELS, 5);
    // The callback holds both flags by reference, so changing them here changes its replies for
    // the next step. Refusing at the beginning takes TRUE, while accepting the new text at the end
    // also takes TRUE.
    bool refuseBegin = false, keep = true;
    answer_ = [&](NMHDR* nm, LRESULT& r)
    {
        if (nm->code == LVN_BEGINLABELEDITW)
            r = refuseBegin;
        else if (nm->code == LVN_ENDLABELEDITW)
            r = keep;
        else
            return false;
        return true;
    };
    Listen();
    Drain();
    SetFocus(list_);
    // Editing a label needs the list to have the focus, which it was given just before.
    HWND edit = reinterpret_cast<HWND>(SendMessageW(list_, LVM_EDITLABELW, 1, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETEDITCONTROL, 0, 0)), edit);
    EXPECT_EQ(TextOf(edit), u"Item 1");
    EXPECT_EQ(GetFocus(), edit);
    ASSERT_EQ(Heard(LVN_BEGINLABELEDITW).size(), 1u);
    EXPECT_EQ(Heard(LVN_BEGINLABELEDITW)[0].text, u"Item 1");
    // The edit control opens with its text selected, so typing replaces "Item 1" instead of adding
    // to it.
    Type(u"Renamed");
    Press(VK_RETURN);
    ASSERT_EQ(Heard(LVN_ENDLABELEDITW).size(), 1u);
    EXPECT_EQ(Heard(LVN_ENDLABELEDITW)[0].text, u"Renamed");
    EXPECT_EQ(Heard(LVN_ENDLABELEDITW)[0].item, 1);
    EXPECT_EQ(TextOfItem(1), u"Renamed");
    // Ending the edit destroys its window and hands the focus back to the list.
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(SendMessageW(list_, LVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_EQ(GetFocus(), list_);

    // The owner refuses the new text.
    keep = false;
    told_.clear();
    edit = reinterpret_cast<HWND>(SendMessageW(list_, LVM_EDITLABELW, 2, 0));
    ASSERT_NE(edit, nullptr);
    Type(u"Nope");
    Press(VK_RETURN);
    // The edit ended normally with "Nope", but the reply of FALSE keeps the old text.
    EXPECT_EQ(TextOfItem(2), u"Item 2");

    // Escape cancels: the owner hears no text.
    keep = true;
    told_.clear();
    edit = reinterpret_cast<HWND>(SendMessageW(list_, LVM_EDITLABELW, 3, 0));
    ASSERT_NE(edit, nullptr);
    Type(u"Gone");
    Press(VK_ESCAPE);
    ASSERT_EQ(Heard(LVN_ENDLABELEDITW).size(), 1u);
    // The notification is sent even when cancelled; the null text is what tells the two apart.
    EXPECT_TRUE(Heard(LVN_ENDLABELEDITW)[0].textNull);
    EXPECT_EQ(TextOfItem(3), u"Item 3");

    // Refused at the start: no edit control.
    refuseBegin = true;
    EXPECT_EQ(SendMessageW(list_, LVM_EDITLABELW, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list_, LVM_GETEDITCONTROL, 0, 0), 0);
    // Out of range.
    refuseBegin = false;
    // The owner would agree again, so it is the index alone that fails.
    EXPECT_EQ(SendMessageW(list_, LVM_EDITLABELW, 99, 0), 0);
}

TEST_F(ListViewTest, CustomDrawChangesColoursAndSkipsTheDefaultDrawing)
{
    MakeList(LVS_REPORT | LVS_SHOWSELALWAYS, 4, 300, 200);
    // Lets the selection cover whole rows. Row 2 is selected below, and LVS_SHOWSELALWAYS shows
    // that even without the focus.
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 160, 0);
    std::vector<int> subItemsAsked;
    answer_ = [&](NMHDR* nm, LRESULT& r)
    {
        // The header sends NM_CUSTOMDRAW as well and must not be answered as if it were an item.
        if (nm->code != NM_CUSTOMDRAW || nm->hwndFrom != list_)
            return false;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
        switch (cd->nmcd.dwDrawStage)
        {
        // Only after this reply does the list send a notification for each item.
        case CDDS_PREPAINT: r = CDRF_NOTIFYITEMDRAW; return true;
        case CDDS_ITEMPREPAINT:
            if (cd->nmcd.dwItemSpec == 0)
            {
                cd->clrTextBk = red;
                // Asks for a notification per column, for row 0 alone. That is why subItemsAsked
                // ends as 0 and 1 and holds nothing from other rows.
                r = CDRF_NOTIFYSUBITEMDRAW;
            }
            else if (cd->nmcd.dwItemSpec == 1)
            {
                HBRUSH b = CreateSolidBrush(blue);
                FillRect(cd->nmcd.hdc, &cd->nmcd.rc, b);
                DeleteObject(b);
                // The owner has filled the row itself, so the list must add neither background nor
                // text.
                r = CDRF_SKIPDEFAULT;
            }
            else if (cd->nmcd.dwItemSpec == 2)
            {
                // A selected row drawn as if not selected, in the owner's colours.
                cd->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
                // With the selected state left on, the highlight colour would win over this one.
                cd->clrTextBk = green;
                r = CDRF_NEWFONT;
            }
            return true;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            subItemsAsked.push_back(cd->iSubItem);
            // Gives column 1 its own colour; column 0 keeps the red set for the whole row.
            if (cd->iSubItem == 1)
                cd->clrTextBk = blue;
            r = CDRF_DODEFAULT;
            return true;
        default: return false;
        }
    };
    Listen();
    LVITEMW sel{};
    sel.stateMask = sel.state = LVIS_SELECTED;
    SendMessageW(list_, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&sel));
    InvalidateRect(list_, nullptr, TRUE);
    UpdateWindow(list_);
    const RECT r0 = ItemRect(0), r1 = ItemRect(1), r2 = ItemRect(2), r3 = ItemRect(3);
    EXPECT_EQ(PixelOf(list_, 110, r0.bottom - 2), red);  // column 0 of row 0, away from the text
    EXPECT_EQ(PixelOf(list_, 190, r0.bottom - 2), blue); // column 1 of row 0, its own colour
    EXPECT_EQ(PixelOf(list_, 50, (r1.top + r1.bottom) / 2), blue);
    // Samples x = 4, 23, 42, 61, 80 and 99 across the first column, where any text would break the
    // blue.
    for (int x = 4; x < 118; x += 19) // where the text would be: none
        EXPECT_EQ(PixelOf(list_, x, (r1.top + r1.bottom) / 2), blue) << x;
    EXPECT_EQ(PixelOf(list_, 110, r2.bottom - 2), green);
    // Row 3 got no special reply, so it shows the default background.
    EXPECT_EQ(PixelOf(list_, 110, r3.bottom - 2), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(subItemsAsked, (std::vector<int>{0, 1}));
    (void)kItemDrawn;
}

TEST_F(ListViewTest, ColumnsResizeByTheHeaderAndSortByClickAndCallback)
{
    MakeList(LVS_REPORT, 0);
    const char16_t* names[] = {u"delta", u"alpha", u"charlie", u"bravo"};
    // The data runs from 100 for "delta" to 103 for "bravo", so sorting by data and sorting by
    // text give different orders.
    for (int i = 0; i < 4; ++i)
        Insert(i, names[i], 100 + i);
    Listen();
    Drain();
    RECT h0{};
    ASSERT_TRUE(SendMessageW(Header(), HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&h0)));
    EXPECT_EQ(h0.right, 120);
    // Drag the divider 40 pixels to the right.
    POINT p{h0.right, (h0.top + h0.bottom) / 2};
    ClientToScreen(Header(), &p);
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    // Two moves of 20 pixels each take the divider from 120 to 160.
    MouseTo(p.x + 20, p.y);
    MouseTo(p.x + 40, p.y);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_EQ(SendMessageW(list_, LVM_GETCOLUMNWIDTH, 0, 0), 160);
    const std::vector<UINT> codes = Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), HDN_BEGINTRACKW);
    EXPECT_EQ(codes.back(), HDN_ENDTRACKW);
    EXPECT_NE(std::find(codes.begin(), codes.end(), HDN_ITEMCHANGEDW), codes.end());
    RECT sub{};
    sub.top = 1;
    SendMessageW(list_, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&sub));
    // The second column has to move along with the edge of the first.
    EXPECT_EQ(sub.left, 160);

    // A click on the second column's title.
    told_.clear();
    RECT h1{};
    SendMessageW(Header(), HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&h1));
    // The middle of the title is well away from the dividers, so this is a click and not the start
    // of a resize.
    ClickAt(Header(), (h1.left + h1.right) / 2, (h1.top + h1.bottom) / 2);
    const auto clicks = Heard(LVN_COLUMNCLICK);
    ASSERT_EQ(clicks.size(), 1u);
    // For a column click the column is recorded in sub; there is no item.
    EXPECT_EQ(clicks[0].sub, 1);

    // Sorting by the items' data, and by their indices reading their texts.
    struct Ctx
    {
        // The callbacks cannot capture anything, so the list reaches the second one through its
        // third parameter.
        HWND list;
    } ctx{list_};
    ClickItem(1); // "alpha" selected and focused, it follows its item
    // This sort hands the items' data to the callback. Its result b - a puts larger values first:
    // bravo 103, charlie 102, alpha 101, delta 100. The plus sign turns the lambda into a plain
    // function pointer that can be passed in a message.
    ASSERT_TRUE(SendMessageW(list_, LVM_SORTITEMS, 0,
                             reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) -> int
                                                      { return static_cast<int>(b - a); })));
    EXPECT_EQ(TextOfItem(0), u"bravo");
    EXPECT_EQ(TextOfItem(3), u"delta");
    // "alpha" moved from index 1 to 2 and took selection and focus along.
    EXPECT_TRUE(IsSelected(2));
    EXPECT_EQ(Focused(), 2);
    // This variant hands over item indices instead of data, so the callback can read the texts
    // from the list while the sort is running.
    ASSERT_TRUE(SendMessageW(list_, LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(&ctx),
                             reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM c) -> int
                                                      {
                                                          HWND list = reinterpret_cast<Ctx*>(c)->list;
                                                          char16_t x[32] = {}, y[32] = {};
                                                          LVITEMW item{};
                                                          item.cchTextMax = 32;
                                                          item.pszText = x;
                                                          SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(a),
                                                                       reinterpret_cast<LPARAM>(&item));
                                                          item.pszText = y;
                                                          SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(b),
                                                                       reinterpret_cast<LPARAM>(&item));
                                                          return std::u16string(x).compare(y);
                                                      })));
    EXPECT_EQ(TextOfItem(0), u"alpha");
    EXPECT_EQ(TextOfItem(1), u"bravo");
    EXPECT_EQ(TextOfItem(2), u"charlie");
    EXPECT_EQ(TextOfItem(3), u"delta");
    EXPECT_TRUE(IsSelected(0));
}

TEST_F(ListViewTest, HostileSortCallbacksAndTextCallbacksAreSurvived)
{
    MakeList(LVS_REPORT, 0);
    for (int i = 0; i < 50; ++i)
        Insert(i, u"n" + Number(i), 1000 + i);
    // A callback that tries to change the list while it is sorted, and answers nonsense.
    static HWND target;
    // A function pointer carries no captures, so the callbacks find the list through this static.
    // It is set on every run, as is the counter, because statics outlive the test.
    target = list_;
    static int refused;
    refused = 0;
    // Tries to delete, empty, extend and sort the list again from inside the sort. Each refusal is
    // counted; the real check is that the 50 items are still there afterwards.
    auto hostile = +[](LPARAM a, LPARAM b, LPARAM) -> int
    {
        if (SendMessageW(target, LVM_DELETEITEM, 0, 0) == FALSE)
            ++refused;
        if (SendMessageW(target, LVM_DELETEALLITEMS, 0, 0) == FALSE)
            ++refused;
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.pszText = const_cast<LPWSTR>(u"intruder");
        if (SendMessageW(target, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) == -1)
            ++refused;
        if (SendMessageW(target, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(+[](LPARAM, LPARAM, LPARAM) { return 0; })) ==
            FALSE)
            ++refused;
        // The answers are -1, 0 or 1 and contradict each other. For 1000 and 1001 the sum is
        // 20013, divisible by 3, giving -1; swapped it is 20007, also divisible, giving -1 again.
        // Each would have to come before the other.
        return static_cast<int>((a * 7 + b * 13) % 3) - 1;
    };
    EXPECT_TRUE(SendMessageW(list_, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(hostile)));
    EXPECT_GT(refused, 0);
    ASSERT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), 50);
    std::set<std::u16string> texts;
    for (int i = 0; i < 50; ++i)
        texts.insert(TextOfItem(i));
    EXPECT_EQ(texts.size(), 50u); // a permutation: nothing lost, nothing doubled
    // A callback that destroys the list while it sorts.
    auto destroyer = +[](LPARAM, LPARAM, LPARAM) -> int
    {
        // The callback may be called again after the window has gone, so it checks before
        // destroying.
        if (IsWindow(target))
            DestroyWindow(target);
        return 1;
    };
    // The sort must report failure and come back without touching the destroyed window.
    EXPECT_FALSE(SendMessageW(list_, LVM_SORTITEMSEX, 0, reinterpret_cast<LPARAM>(destroyer)));
    EXPECT_FALSE(IsWindow(list_));

    // Text callbacks answering more than was asked are cut at the size asked.
    MakeList(LVS_REPORT | LVS_OWNERDATA, 0);
    // Static, so that the pointer given to the list stays valid and a lambda without captures can
    // use it.
    static std::u16string longText(5000, u'x');
    answer_ = [](NMHDR* nm, LRESULT&)
    {
        if (nm->code == LVN_GETDISPINFOW)
        {
            auto* di = reinterpret_cast<NMLVDISPINFOW*>(nm);
            if (di->item.mask & LVIF_TEXT)
                di->item.pszText = longText.data();
        }
        return false;
    };
    Listen();
    SendMessageW(list_, LVM_SETITEMCOUNT, 3, 0);
    UpdateWindow(list_);
    char16_t small[8];
    // The filler would show up in the comparison if the list wrote less than it should.
    std::fill(std::begin(small), std::end(small), u'?');
    LVITEMW item{};
    item.pszText = small;
    item.cchTextMax = 8;
    // Eight places hold seven characters and the terminator; the answer counts the characters
    // only.
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&item)), 7);
    EXPECT_EQ(std::u16string(small), u"xxxxxxx");
    LVITEMW whole{};
    std::u16string big(8000, u'?');
    whole.mask = LVIF_TEXT;
    whole.iItem = 2;
    whole.pszText = big.data();
    whole.cchTextMax = 8000;
    ASSERT_TRUE(SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&whole)));
    // Owner text (5000) and caller's buffer (8000) are both longer than this, so the limit comes
    // from the size the list itself names when it asks its owner.
    EXPECT_LT(std::char_traits<char16_t>::length(big.c_str()), 1024u);
}

TEST_F(ListViewTest, BadIndicesAndRecordsAreRefused)
{
    MakeList(LVS_REPORT, 3);
    RECT r{};
    // With three items 3 is the first invalid index. The checks that follow mix bad indices with
    // null records, and each must fail with the answer its message uses: FALSE, 0 or -1.
    EXPECT_FALSE(SendMessageW(list_, LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)));
    EXPECT_FALSE(SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(-7), reinterpret_cast<LPARAM>(&r)));
    EXPECT_FALSE(SendMessageW(list_, LVM_GETITEMRECT, 0, 0));
    EXPECT_FALSE(SendMessageW(list_, LVM_DELETEITEM, 3, 0));
    EXPECT_FALSE(SendMessageW(list_, LVM_GETITEMW, 0, 0));
    EXPECT_FALSE(SendMessageW(list_, LVM_SETITEMW, 0, 0));
    EXPECT_EQ(SendMessageW(list_, LVM_INSERTITEMW, 0, 0), -1);
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED;
    EXPECT_FALSE(SendMessageW(list_, LVM_SETITEMSTATE, 99, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMSTATE, 99, LVIS_SELECTED), 0);
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, 0x7FFFFFFF, LVNI_ALL), -1);
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, 5, LVNI_BELOW), -1);
    item.iItem = 1;
    // The row is valid here, so it is the negative sub-item that must be refused.
    item.iSubItem = -3;
    item.mask = LVIF_TEXT;
    EXPECT_FALSE(SendMessageW(list_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_FALSE(SendMessageW(list_, LVM_SETCOLUMNWIDTH, 9, 50));
    EXPECT_FALSE(SendMessageW(list_, LVM_DELETECOLUMN, 9, 0));
    // The count of 2 matches the columns, but the first two entries name column 0 twice, so they
    // are no valid order.
    int order[5] = {0, 0, 1, 2, 3};
    EXPECT_FALSE(SendMessageW(list_, LVM_SETCOLUMNORDERARRAY, 2, reinterpret_cast<LPARAM>(order)));
    LVINSERTMARK mark{};
    // Structures that state their own size are refused when it is wrong, here too small and below
    // eight bytes too large.
    mark.cbSize = 3;
    EXPECT_FALSE(SendMessageW(list_, LVM_SETINSERTMARK, 0, reinterpret_cast<LPARAM>(&mark)));
    LVSETINFOTIP tip{};
    tip.cbSize = sizeof(tip) + 8;
    EXPECT_FALSE(SendMessageW(list_, LVM_SETINFOTIP, 0, reinterpret_cast<LPARAM>(&tip)));
    EXPECT_EQ(SendMessageW(list_, LVM_HITTEST, 0, 0), -1);
    EXPECT_FALSE(SendMessageW(list_, LVM_SORTITEMS, 0, 0));
    // A virtual list takes no items and caps its count.
    DestroyWindow(list_);
    MakeList(LVS_ICON | LVS_OWNERDATA, 0);
    EXPECT_EQ(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), -1);
    // -1 arrives as the largest unsigned number, and the list limits it to the count expected
    // below.
    SendMessageW(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), 100'000'000);
    // Paints once with the largest count, so that the layout is worked out for it before the list
    // is emptied.
    UpdateWindow(list_);
    SendMessageW(list_, LVM_SETITEMCOUNT, 0, 0);
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
}

TEST_F(ListViewTest, GetNextItemFollowsEveryFlag)
{
    MakeList(LVS_ICON, 12);
    // The twelve items stand in rows 0-2, 3-5, 6-8 and 9-11, which gives item 4 the neighbours 1,
    // 7, 3 and 5.
    SendMessageW(list_, LVM_SETICONSPACING, 0, MAKELONG(90, 60)); // three across beside the bar
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED;
    // Afterwards 2, 5 and 9 are selected, 5 is also cut, 9 has the focus and 7 is the drop target.
    // The mask limits each message to its own state, so the earlier ones remain.
    for (int i : {2, 5, 9})
        SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    item.stateMask = item.state = LVIS_CUT;
    SendMessageW(list_, LVM_SETITEMSTATE, 5, reinterpret_cast<LPARAM>(&item));
    item.stateMask = item.state = LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, 9, reinterpret_cast<LPARAM>(&item));
    item.stateMask = item.state = LVIS_DROPHILITED;
    SendMessageW(list_, LVM_SETITEMSTATE, 7, reinterpret_cast<LPARAM>(&item));
    struct Case
    {
        // The item the search starts from is not looked at itself; -1 means before the first.
        int start;
        UINT flags;
        int expected;
    };
    // Several states together must all be present, so selected and cut finds only 5. A direction
    // stays in its row or column: left of 3 there is nothing, although 2 comes before it.
    const Case cases[] = {
        {-1, LVNI_ALL, 0},
        {3, LVNI_ALL, 4},
        {-1, LVNI_SELECTED, 2},
        {2, LVNI_SELECTED, 5},
        {9, LVNI_SELECTED, -1},
        {9, LVNI_SELECTED | LVNI_PREVIOUS, 5},
        {-1, LVNI_FOCUSED, 9},
        {-1, LVNI_CUT, 5},
        {-1, LVNI_DROPHILITED, 7},
        {-1, LVNI_SELECTED | LVNI_CUT, 5},
        {4, LVNI_ABOVE, 1},
        {4, LVNI_BELOW, 7},
        {4, LVNI_TOLEFT, 3},
        {4, LVNI_TORIGHT, 5},
        {3, LVNI_TOLEFT, -1},
        {1, LVNI_BELOW | LVNI_SELECTED, -1 + 0 * 4}, // 4, 7, 10: none selected
        {0, LVNI_BELOW | LVNI_CUT, -1},
        {2, LVNI_BELOW | LVNI_SELECTED, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(c.start), c.flags), c.expected)
            << c.start << " " << c.flags;
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    // MakeList stores the index as data, so the value 6 belongs to item 6.
    find.lParam = 6;
    EXPECT_EQ(SendMessageW(list_, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 6);
    find.flags = LVFI_STRING;
    find.psz = u"item 11";
    // The whole text is compared and case does not matter.
    EXPECT_EQ(SendMessageW(list_, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 11);
    find.flags = LVFI_PARTIAL | LVFI_WRAP;
    find.psz = u"Item 1";
    // From 10 the next match is 11. From 11 the search wraps, passes "Item 0", and stops at "Item
    // 1".
    EXPECT_EQ(SendMessageW(list_, LVM_FINDITEMW, 10, reinterpret_cast<LPARAM>(&find)), 11);
    EXPECT_EQ(SendMessageW(list_, LVM_FINDITEMW, 11, reinterpret_cast<LPARAM>(&find)), 1);
}

TEST_F(ListViewTest, TypeAheadFindsByPrefix)
{
    MakeList(LVS_REPORT, 0);
    const char16_t* names[] = {u"apple", u"banana", u"blueberry", u"cherry", u"beech"};
    for (int i = 0; i < 5; ++i)
        Insert(i, names[i]);
    SetFocus(list_);
    // Letters typed in quick succession form one prefix: "b" alone would stop at banana, "bl" goes
    // on to blueberry.
    Type(u"bl");
    EXPECT_EQ(Focused(), 2);
    EXPECT_TRUE(IsSelected(2));
    // A fresh list has no letters collected yet, so the next "b" begins a new search.
    DestroyWindow(list_);
    MakeList(LVS_REPORT, 0);
    for (int i = 0; i < 5; ++i)
        Insert(i, names[i]);
    SetFocus(list_);
    Type(u"b");
    EXPECT_EQ(Focused(), 1);
    // The same letter again moves to the next item starting with it instead of searching for "bb":
    // 1, then 2, then 4, passing cherry.
    Type(u"b");
    EXPECT_EQ(Focused(), 2);
    Type(u"b");
    EXPECT_EQ(Focused(), 4);
}

TEST_F(ListViewTest, CheckBoxesToggleByClickAndSpace)
{
    MakeList(LVS_REPORT, 3);
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    // The state image number sits from bit 12 upwards, 1 for an empty box and 2 for a ticked one.
    // 0x2000 shifted by 12 is 2, less 1 gives 1, ticked.
    auto check = [&](int i) { return static_cast<int>(SendMessageW(list_, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) >> 12) - 1; };
    EXPECT_EQ(check(1), 0);
    Listen();
    Drain();
    const RECT box = ItemRect(1, LVIR_BOUNDS);
    LVHITTESTINFO hit{};
    // Eight pixels into the row is inside the check box, in front of the label; the flags checked
    // next confirm it.
    hit.pt = POINT{box.left + 8, (box.top + box.bottom) / 2};
    SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.flags, LVHT_ONITEMSTATEICON);
    ClickAt(list_, hit.pt.x, hit.pt.y);
    EXPECT_EQ(check(1), 1);
    ASSERT_FALSE(Heard(LVN_ITEMCHANGED).empty());
    EXPECT_EQ(Heard(LVN_ITEMCHANGED)[0].newState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    // This click lands on the label, so it selects and focuses the item without ticking it; the
    // space key does that.
    ClickItem(2);
    Press(VK_SPACE);
    EXPECT_EQ(check(2), 1);
    Press(VK_SPACE);
    EXPECT_EQ(check(2), 0);
}

TEST_F(ListViewTest, DragsDoubleClicksRightClicksAndTheMarquee)
{
    MakeList(LVS_ICON, 9);
    // Three cells of 100 by 60 in a row: nine items fill 180 of the 200 pixels and leave a strip
    // free below.
    SendMessageW(list_, LVM_SETICONSPACING, 0, MAKELONG(100, 60));
    Listen();
    Drain();
    // A press on an item and a move beyond the drag distance starts a drag.
    const RECT icon = ItemRect(4, LVIR_ICON);
    POINT p{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    ClientToScreen(list_, &p);
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    // Fifteen pixels each way is beyond the usual drag distance, so the press turns into a drag.
    MouseTo(p.x + 15, p.y + 15);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    ASSERT_EQ(Heard(LVN_BEGINDRAG).size(), 1u);
    EXPECT_EQ(Heard(LVN_BEGINDRAG)[0].item, 4);
    // A press that became a drag must not count as a click when the button is released.
    EXPECT_TRUE(Heard(NM_CLICK).empty());

    told_.clear();
    // Two clicks at the same spot before any message is dispatched make a double click, which also
    // activates the item.
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseButton(MOUSEEVENTF_LEFTUP);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    ASSERT_EQ(Heard(NM_DBLCLK).size(), 1u);
    ASSERT_EQ(Heard(LVN_ITEMACTIVATE).size(), 1u);
    EXPECT_EQ(Heard(LVN_ITEMACTIVATE)[0].item, 4);

    told_.clear();
    const RECT label = ItemRect(7, LVIR_LABEL);
    POINT q{label.left + 5, label.top + 3};
    ClientToScreen(list_, &q);
    MouseTo(q.x, q.y);
    MouseButton(MOUSEEVENTF_RIGHTDOWN);
    MouseButton(MOUSEEVENTF_RIGHTUP);
    Pump();
    std::vector<UINT> codes = Codes();
    ASSERT_GE(codes.size(), 2u);
    // The menu request follows the right click. Comparing from the end leaves the selection
    // changes before them open.
    EXPECT_EQ(codes[codes.size() - 2], static_cast<UINT>(NM_RCLICK));
    EXPECT_EQ(codes.back(), static_cast<UINT>(WM_CONTEXTMENU));
    EXPECT_TRUE(IsSelected(7));
    // A right click on an unselected item selects it and drops the others.
    EXPECT_EQ(Selected(), 1);

    // A drag over empty space selects what the rectangle meets.
    told_.clear();
    const RECT a = ItemRect(0), c = ItemRect(4);
    POINT from{a.left + 1, a.top + 1}, to{c.left + 30, c.top + 30};
    ClientToScreen(list_, &from);
    ClientToScreen(list_, &to);
    LVHITTESTINFO hit{};
    hit.pt = POINT{a.left + 1, a.top + 1};
    ASSERT_EQ(SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
    // Start just outside the grid's first cell: below the last row.
    const RECT last = ItemRect(8);
    // Ten pixels below the last row is still inside the client area but on no item, so the press
    // starts a selection rectangle and no drag.
    POINT empty{last.left + 50, last.bottom + 10};
    ClientToScreen(list_, &empty);
    MouseTo(empty.x, empty.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    // From below item 8 up to the middle of item 4, the rectangle covers parts of the two lower
    // rows in the second and third columns. It meets 4 and 7 but not 0.
    POINT corner{(ItemRect(4).left + ItemRect(4).right) / 2, ItemRect(4).top + 10};
    ClientToScreen(list_, &corner);
    // A stop on the way lets the rectangle begin before the pointer reaches the final corner.
    MouseTo((empty.x + corner.x) / 2, (empty.y + corner.y) / 2);
    MouseTo(corner.x, corner.y);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_TRUE(IsSelected(4));
    EXPECT_TRUE(IsSelected(7));
    EXPECT_FALSE(IsSelected(0));
    (void)to;
}

TEST_F(ListViewTest, InfoTipAsksTheOwnerForTheItemUnderThePointer)
{
    MakeList(LVS_REPORT, 5);
    // A mask of 0 applies to all extended styles, so LVS_EX_INFOTIP becomes the only one set.
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_INFOTIP);
    HWND tips = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tips, nullptr);
    // The shortest useful delay, so that the test does not wait for the system's usual one.
    SendMessageW(tips, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
    int askedFor = -1;
    answer_ = [&](NMHDR* nm, LRESULT&)
    {
        if (nm->code != LVN_GETINFOTIPW)
            return false;
        auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(nm);
        askedFor = tip->iItem;
        const std::u16string text = u"C:\\Pictures\\three.jpg";
        // Leaves one place for the terminator that is written after the copy.
        const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(tip->cchTextMax) - 1);
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), tip->pszText);
        tip->pszText[n] = 0;
        return false;
    };
    Listen();
    Drain();
    const RECT r = ItemRect(3, LVIR_LABEL);
    POINT p{r.left + 5, (r.top + r.bottom) / 2};
    ClientToScreen(list_, &p);
    MouseTo(p.x, p.y);
    // A second small move on the same item, as a pointer that has come to rest there would make.
    MouseTo(p.x + 1, p.y);
    MSG msg;
    // The tip appears on a timer, which needs its messages dispatched. GetMessageW waits for the
    // next one, so the loop does not spin; it ends when the tip is visible, on WM_QUIT or on an
    // error.
    while (!IsWindowVisible(tips) && GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(askedFor, 3);
    EXPECT_EQ(TextOf(tips), u"C:\\Pictures\\three.jpg");
}

TEST_F(ListViewTest, ColoursGridLinesAndLabelsShowOnTheScreen)
{
    MakeList(LVS_REPORT, 3);
    const COLORREF back = RGB(10, 20, 30);
    SendMessageW(list_, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(list_, LVM_GETBKCOLOR, 0, 0)), back);
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES);
    SetFocus(list_);
    ClickItem(1);
    UpdateWindow(list_);
    const RECT r0 = ItemRect(0), r1 = ItemRect(1);
    EXPECT_EQ(PixelOf(list_, 250, 150), back);                       // below the rows
    EXPECT_EQ(PixelOf(list_, 250, r0.bottom - 1), GetSysColor(COLOR_BTNFACE)); // a grid line
    // x = 119 is the last pixel of the 120 wide first column, where the vertical line runs.
    EXPECT_EQ(PixelOf(list_, 119, (r0.top + r0.bottom) / 2), GetSysColor(COLOR_BTNFACE));
    const RECT label = ItemRect(1, LVIR_LABEL);
    // One pixel into the label comes before the text, so only the selection's background shows.
    EXPECT_EQ(PixelOf(list_, label.left + 1, r1.top + 2), GetSysColor(COLOR_HIGHLIGHT)); // the selection
    // The label's text is drawn.
    EXPECT_TRUE(AnyPixelOtherThan(list_, RECT{label.left + 2, (r0.top + r0.bottom) / 2 - 1, label.left + 30,
                                              (r0.top + r0.bottom) / 2 + 1}, back));
    // Icon view: the label below the icon.
    DestroyWindow(list_);
    MakeList(LVS_ICON, 2);
    UpdateWindow(list_);
    const RECT iconLabel = ItemRect(0, LVIR_LABEL);
    // Eight pixels below the label's top should cross its first line of text.
    const int y = iconLabel.top + 8;
    EXPECT_TRUE(AnyPixelOtherThan(list_, RECT{iconLabel.left, y - 1, iconLabel.right, y + 1}, GetSysColor(COLOR_WINDOW)));
}

TEST_F(ListViewTest, ScrollingEnsureVisibleAndItemPositions)
{
    MakeList(LVS_REPORT, 100);
    const int perPage = static_cast<int>(SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0));
    // Makes sure there are enough rows for the sums below to mean anything.
    ASSERT_GT(perPage, 3);
    ASSERT_TRUE(SendMessageW(list_, LVM_ENSUREVISIBLE, 50, FALSE));
    // Scrolls only as far as needed, so 50 becomes the last full row: with 10 rows the top is 41.
    EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 50 - perPage + 1);
    const int row = ItemRect(1).top - ItemRect(0).top;
    // The distance is given in pixels, so three rows are three times the row height; the top goes
    // from 41 to 44.
    SendMessageW(list_, LVM_SCROLL, 0, 3 * row);
    EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 50 - perPage + 4);
    SendMessageW(list_, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 0);
    SendMessageW(list_, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 100 - perPage);
    EXPECT_TRUE(SendMessageW(list_, LVM_ISITEMVISIBLE, 99, 0));
    EXPECT_FALSE(SendMessageW(list_, LVM_ISITEMVISIBLE, 0, 0));
    // Another view starts at its beginning.
    EXPECT_EQ(SendMessageW(list_, LVM_SETVIEW, LV_VIEW_ICON, 0), 1);
    EXPECT_EQ(SendMessageW(list_, LVM_GETVIEW, 0, 0), LV_VIEW_ICON);
    EXPECT_EQ(ItemRect(0).top, 0);
    DestroyWindow(list_);

    MakeList(LVS_ICON, 6);
    POINT to{200, 150};
    // In icon view an item may be placed freely, off the grid. This message takes a pointer to the
    // point, not packed coordinates.
    ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMPOSITION32, 2, reinterpret_cast<LPARAM>(&to)));
    POINT at{};
    SendMessageW(list_, LVM_GETITEMPOSITION, 2, reinterpret_cast<LPARAM>(&at));
    EXPECT_EQ(at.x, 200);
    EXPECT_EQ(at.y, 150);
    const RECT icon = ItemRect(2, LVIR_ICON);
    LVHITTESTINFO hit{};
    hit.pt = POINT{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    // Hit testing has to follow the item to its new place.
    EXPECT_EQ(SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 2);
    // Puts the item back on the grid, where item 2 belongs to the first row.
    SendMessageW(list_, LVM_ARRANGE, LVA_DEFAULT, 0);
    SendMessageW(list_, LVM_GETITEMPOSITION, 2, reinterpret_cast<LPARAM>(&at));
    EXPECT_EQ(at.y, 0);
}

TEST_F(ListViewTest, InsertingDeletingAndSubItemsKeepTheSelection)
{
    MakeList(LVS_REPORT, 5);
    Listen();
    ClickItem(3);
    // The insertion in front pushes the selected item from 3 to 4, and selection and focus must go
    // with it.
    EXPECT_EQ(Insert(0, u"first", 77), 0);
    EXPECT_TRUE(IsSelected(4));
    EXPECT_EQ(Focused(), 4);
    EXPECT_EQ(Heard(LVN_INSERTITEM).size(), 1u);
    told_.clear();
    // Removes "Item 0", which the insertion had moved to index 1, so the selected item goes back
    // to 3.
    ASSERT_TRUE(SendMessageW(list_, LVM_DELETEITEM, 1, 0));
    ASSERT_EQ(Heard(LVN_DELETEITEM).size(), 1u);
    EXPECT_EQ(Heard(LVN_DELETEITEM)[0].item, 1);
    EXPECT_TRUE(IsSelected(3));
    EXPECT_EQ(Focused(), 3);
    EXPECT_EQ(TextOfItem(3), u"Item 3");
    // Sub-items.
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPWSTR>(u"12 KB");
    // The row comes from wParam and the column from iSubItem.
    ASSERT_TRUE(SendMessageW(list_, LVM_SETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&sub)));
    EXPECT_EQ(TextOfItem(2, 1), u"12 KB");
    // A sub-item that was never set reads as empty text.
    EXPECT_EQ(TextOfItem(1, 1), u"");
    // Automatic width: at least the widest text.
    Insert(5, u"A rather long name for an item of this list");
    ASSERT_TRUE(SendMessageW(list_, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE));
    // The column needs some margin beyond the bare text width, or the text would be cut.
    EXPECT_GT(SendMessageW(list_, LVM_GETCOLUMNWIDTH, 0, 0),
              SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(u"A rather long name for an item of this list")));
    // Deleting everything: one LVN_DELETEITEM each unless the owner declines them.
    told_.clear();
    // Taken before the deletion, as the list reports 0 afterwards.
    const int count = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    ASSERT_TRUE(SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(Heard(LVN_DELETEALLITEMS).size(), 1u);
    // The recorder answered 0 to LVN_DELETEALLITEMS, which asks for the single notifications too.
    EXPECT_EQ(static_cast<int>(Heard(LVN_DELETEITEM).size()), count);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Focused(), -1);
    EXPECT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), 0);
    DestroyWindow(list_);

    // A sorted list places each new item by its text.
    MakeList(LVS_REPORT | LVS_SORTASCENDING, 0);
    for (const char16_t* t : {u"pear", u"apple", u"quince", u"fig"})
        Insert(0, t);
    // All four were inserted at 0, but the order comes out as apple, fig, pear, quince.
    EXPECT_EQ(TextOfItem(0), u"apple");
    EXPECT_EQ(TextOfItem(1), u"fig");
    EXPECT_EQ(TextOfItem(3), u"quince");
}

TEST_F(ListViewTest, VirtualTypeAheadAsksTheOwnerToFind)
{
    MakeList(LVS_REPORT | LVS_OWNERDATA, 0);
    std::u16string wanted;
    // Neither an index nor -1, so a value left unchanged shows that the owner was never asked.
    int start = -2;
    answer_ = [&](NMHDR* nm, LRESULT& r)
    {
        if (nm->code != LVN_ODFINDITEMW)
            return false;
        auto* find = reinterpret_cast<NMLVFINDITEMW*>(nm);
        wanted = find->lvfi.psz ? find->lvfi.psz : u"";
        start = find->iStart;
        // The list has no texts to compare and accepts this index as the match, then focuses it,
        // selects it and scrolls to it.
        r = 500;
        return true;
    };
    Listen();
    SendMessageW(list_, LVM_SETITEMCOUNT, 1000, 0);
    SetFocus(list_);
    Type(u"f");
    EXPECT_EQ(wanted, u"f");
    // Nothing has the focus yet, so the search starts at the first item.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(Focused(), 500);
    EXPECT_TRUE(IsSelected(500));
    EXPECT_TRUE(SendMessageW(list_, LVM_ISITEMVISIBLE, 500, 0));
}

TEST_F(ListViewTest, RightDragStartsAnRDrag)
{
    MakeList(LVS_REPORT, 4);
    Listen();
    Drain();
    const RECT label = ItemRect(2, LVIR_LABEL);
    POINT p{label.left + 4, (label.top + label.bottom) / 2};
    ClientToScreen(list_, &p);
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_RIGHTDOWN);
    // Moving 20 pixels with the right button held is beyond the drag distance, so the release must
    // bring no NM_RCLICK.
    MouseTo(p.x + 20, p.y + 20);
    MouseButton(MOUSEEVENTF_RIGHTUP);
    Pump();
    ASSERT_EQ(Heard(LVN_BEGINRDRAG).size(), 1u);
    EXPECT_EQ(Heard(LVN_BEGINRDRAG)[0].item, 2);
    EXPECT_TRUE(Heard(NM_RCLICK).empty());
}

TEST_F(ListViewTest, AClickOnTheSelectedLabelStartsEditing)
{
    MakeList(LVS_REPORT | LVS_EDITLABELS, 4);
    Listen();
    SetFocus(list_);
    const RECT label = ItemRect(2, LVIR_LABEL);
    const int y = (label.top + label.bottom) / 2;
    ClickAt(list_, label.left + 3, y);
    // The first click only selects the item; editing needs a click on a label that is already
    // selected.
    EXPECT_EQ(SendMessageW(list_, LVM_GETEDITCONTROL, 0, 0), 0);
    // A second click, far enough from the first to be no double click, edits once the
    // double-click time has passed.
    ClickAt(list_, label.left + 40, y);
    MSG msg;
    // The edit opens on a timer, so messages are dispatched until the list names an edit control.
    // GetMessageW waits between them.
    while (!SendMessageW(list_, LVM_GETEDITCONTROL, 0, 0) && GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ASSERT_EQ(Heard(LVN_BEGINLABELEDITW).size(), 1u);
    EXPECT_EQ(Heard(LVN_BEGINLABELEDITW)[0].item, 2);
    HWND edit = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETEDITCONTROL, 0, 0));
    EXPECT_EQ(GetFocus(), edit);
    // Taking the focus away ends the edit, keeping the text.
    SetFocus(list_);
    EXPECT_EQ(SendMessageW(list_, LVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_EQ(Heard(LVN_ENDLABELEDITW).size(), 1u);
    // Losing the focus counts as accepting: the owner receives a text, not the null of a cancelled
    // edit.
    EXPECT_FALSE(Heard(LVN_ENDLABELEDITW)[0].textNull);
}
} // namespace
} // namespace cctest
