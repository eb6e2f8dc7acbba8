/*
 * Drives a tree view control through window messages and simulated mouse and keyboard input, then
 * checks what it stores, tells its parent and paints. The fixture keeps one tree in tree_, and its
 * helpers wrap the TVM_ messages for inserting, reading and walking items. Listen hooks the
 * parent's message handling, logs the tree's notifications into heard_ and lets a test answer
 * them, while Codes hands that log over and empties it. A typical test makes the tree, inserts
 * items, calls Listen and Settle, acts, and then compares exact notification lists, item states,
 * rectangles or pixels. Because the log keeps growing until it is emptied, a step that checks
 * exact counts needs it cleared beforehand.
 */
#include "ControlTestSupport.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace cctest
{
namespace
{
// The brush is passed to FillRect and never selected into the DC, so it can be deleted at once.
// Without the delete each call would leave a GDI object behind in the process.
void FillColorRect(HDC dc, RECT r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// One logged notification. The values are copied out because the structure behind lParam belongs
// to the sender and is only good while the notification is being handled.
struct TreeHeard
{
    UINT code;
    // The action and the handles below stay at zero and null for codes that do not carry an
    // NMTREEVIEWW, such as NM_CLICK or TVN_KEYDOWN.
    UINT action = 0;
    HTREEITEM oldItem = nullptr;
    HTREEITEM newItem = nullptr;
    // Taken from ptDrag, which the drag notifications give in client coordinates of the tree.
    POINT drag{};
};

// The helpers all work on tree_, so MakeTree has to come before them, and a second MakeTree would
// point them at the new window.
class TreeViewTest : public ControlTest
{
protected:
    HWND MakeTree(DWORD style, int w = 300, int h = 200)
    {
        tree_ = Make(WC_TREEVIEWW, nullptr, style, 10, 10, w, h, 7);
        return tree_;
    }
    // Returns the new handle, or null when the control refuses the parent or the item to insert
    // after; some tests count on that null. The text is only read, so casting away const for the
    // structure is enough.
    HTREEITEM Insert(HTREEITEM parent, const char16_t* text, LPARAM data = 0, HTREEITEM after = TVI_LAST,
                     int children = -100)
    {
        TVINSERTSTRUCTW is{};
        is.hParent = parent;
        is.hInsertAfter = after;
        is.item.mask = TVIF_TEXT | TVIF_PARAM;
        is.item.pszText = const_cast<LPWSTR>(text);
        is.item.lParam = data;
        // -100 means "say nothing about children" and leaves TVIF_CHILDREN out of the mask. It has
        // to differ from the real values 0, 1 and I_CHILDRENCALLBACK, which is -1. With it the
        // control decides from the child items it really has.
        if (children != -100)
        {
            is.item.mask |= TVIF_CHILDREN;
            is.item.cChildren = children;
        }
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
    }
    // The relation goes in wParam and the starting item in lParam. Relations that belong to the
    // whole tree, such as TVGN_CARET or TVGN_ROOT, are asked with a null item.
    HTREEITEM Next(HTREEITEM item, UINT code)
    {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    std::u16string Text(HTREEITEM item)
    {
        char16_t buffer[64] = {};
        TVITEMW it{};
        it.mask = TVIF_TEXT;
        it.hItem = item;
        it.pszText = buffer;
        it.cchTextMax = 64;
        if (!SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)))
            return u"<none>";
        return buffer;
    }
    // Walks from the first child along TVGN_NEXT, so the order of the result is the order the tree
    // holds, which is what the sorting tests compare. TVI_ROOT as the parent lists the top items.
    std::vector<std::u16string> Children(HTREEITEM parent)
    {
        std::vector<std::u16string> out;
        for (HTREEITEM c = Next(parent, TVGN_CHILD); c; c = Next(c, TVGN_NEXT))
            out.push_back(Text(c));
        return out;
    }
    // With textOnly the rectangle covers the label, otherwise the whole row across the client
    // area. A failure is reported by the EXPECT here, so tests that expect a refusal send the
    // message themselves.
    RECT ItemRect(HTREEITEM item, bool textOnly = true)
    {
        RECT r{};
        // TVM_GETITEMRECT reads the item handle from the start of the same RECT it fills in.
        // memcpy puts it there without treating the RECT as a handle through a cast pointer.
        std::memcpy(&r, &item, sizeof item);
        EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    // The default mask takes in the state flags as well as the state image index in bits 12 to 15.
    UINT State(HTREEITEM item, UINT mask = 0xFFFF)
    {
        return static_cast<UINT>(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
    }
    // Clicks three pixels inside the label's left edge at mid height. Two calls in a row hit the
    // same point, which the double click test uses. The item must be visible, or there is no
    // rectangle to click.
    void ClickItem(HTREEITEM item)
    {
        const RECT r = ItemRect(item);
        ClickAt(tree_, r.left + 3, (r.top + r.bottom) / 2);
    }
    // Records the tree's notifications (less the drawing and focus ones) and lets a test answer.
    void Listen(std::function<bool(NMHDR*, LRESULT&)> answer = nullptr)
    {
        // There is one answer slot, so a later Listen replaces the earlier handler, though heard_
        // keeps what it has. The lambda holds its own copy of the test's callback.
        ParentLog::Instance().answer = [this, answer](HWND, UINT m, WPARAM, LPARAM l, LRESULT& result)
        {
            if (m != WM_NOTIFY)
                return false;
            auto* nm = reinterpret_cast<NMHDR*>(l);
            // Other controls can notify the same parent, and their codes would otherwise mix with
            // the tree's.
            if (nm->hwndFrom != tree_)
                return false;
            const UINT code = nm->code;
            // How often these come depends on painting and focus, which would make exact lists of
            // codes unstable. They are left out of the log only: the test's callback below still
            // sees them, and tests that care count them there.
            const bool quiet = code == static_cast<UINT>(NM_CUSTOMDRAW) || code == static_cast<UINT>(NM_SETFOCUS) ||
                               code == static_cast<UINT>(NM_KILLFOCUS) || code == TVN_GETDISPINFOW;
            if (!quiet)
            {
                TreeHeard h{code};
                // Only codes that come with an NMTREEVIEWW may be read as one. NM_CLICK, for
                // example, carries a bare NMHDR, and reading action or itemNew from it would run
                // past the end of the structure.
                if (code == TVN_SELCHANGINGW || code == TVN_SELCHANGEDW || code == TVN_ITEMEXPANDINGW ||
                    code == TVN_ITEMEXPANDEDW || code == TVN_DELETEITEMW || code == TVN_BEGINDRAGW ||
                    code == TVN_BEGINRDRAGW || code == TVN_SINGLEEXPAND)
                {
                    const auto* tv = reinterpret_cast<NMTREEVIEWW*>(l);
                    h.action = tv->action;
                    h.oldItem = tv->itemOld.hItem;
                    h.newItem = tv->itemNew.hItem;
                    h.drag = tv->ptDrag;
                }
                // Logged before the test's callback runs. A callback that makes the tree notify
                // again, as a reset during a collapse does, therefore gets its nested
                // notifications after the one that caused them.
                heard_.push_back(h);
            }
            // Zero lets the control go on, for instance with a selection change or an expansion.
            // The callback overrides it by writing to result.
            result = 0;
            if (answer && answer(nm, result))
                return true;
            return true;
        };
    }
    // Empties the log as it reads it, so each call covers only what came since the last one. A
    // test that needs more than the codes must look at heard_ first.
    std::vector<UINT> Codes()
    {
        std::vector<UINT> out;
        for (const TreeHeard& h : heard_)
            out.push_back(h.code);
        heard_.clear();
        return out;
    }
    // Invalidates the whole client area, then forces the paint at once, so pixels read afterwards
    // show the current state.
    void Paint()
    {
        InvalidateRect(tree_, nullptr, TRUE);
        UpdateWindow(tree_);
        Pump();
    }

    HWND tree_ = nullptr;
    std::vector<TreeHeard> heard_;
};

// NMHDR::code is a UINT, so the constant is kept as one to stand in the expected lists beside the
// TVN_ codes.
constexpr UINT kClick = static_cast<UINT>(NM_CLICK);

// The parent inserts the children while TVN_ITEMEXPANDINGW is being sent and throws them away
// again on collapse. The counts show the cycle: 2 items closed, 5 open, and 2 again after the
// collapse, with fills rising by one on each opening.
TEST_F(TreeViewTest, ChildrenAreFilledOnDemandAndDiscardedOnCollapse)
{
    MakeTree(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_HASLINES);
    // Declared to have a child although none exists yet. Without that there would be no button to
    // click and nothing to expand.
    HTREEITEM folder = Insert(TVI_ROOT, u"Folder", 1, TVI_LAST, 1);
    HTREEITEM other = Insert(TVI_ROOT, u"Other", 2);
    ASSERT_TRUE(folder && other);
    int fills = 0;
    Listen(
        [&](NMHDR* nm, LRESULT&)
        {
            if (nm->code != TVN_ITEMEXPANDINGW)
                return false;
            const auto* tv = reinterpret_cast<NMTREEVIEWW*>(nm);
            // On expand the children are put in before the control opens the item, so it finds
            // them there when the handler returns. Any other action here is the collapse.
            if (tv->action == TVE_EXPAND)
            {
                ++fills;
                for (const char16_t* name : {u"one", u"two", u"three"})
                    EXPECT_NE(Insert(tv->itemNew.hItem, name), nullptr);
            }
            else
                SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET,
                             reinterpret_cast<LPARAM>(tv->itemNew.hItem));
            return false;
        });
    Settle();
    // A click on the expand button fills and opens the item.
    RECT button{};
    // The message takes a pointer to the rectangle to fill, here button, inside the structure that
    // names the item and the part.
    TVGETITEMPARTRECTINFO part{folder, &button, TVGIPR_BUTTON};
    ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMPARTRECT, 0, reinterpret_cast<LPARAM>(&part)));
    ClickAt(tree_, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    // Just the two expand codes: a click on the button is expected to bring neither NM_CLICK nor a
    // selection change.
    ASSERT_EQ(heard_.size(), 2u);
    EXPECT_EQ(heard_[0].code, TVN_ITEMEXPANDINGW);
    EXPECT_EQ(heard_[0].action, TVE_EXPAND);
    EXPECT_EQ(heard_[0].newItem, folder);
    EXPECT_EQ(heard_[1].code, TVN_ITEMEXPANDEDW);
    heard_.clear();
    EXPECT_EQ(fills, 1);
    // Folder and Other plus the three children.
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 5);
    EXPECT_TRUE(State(folder) & TVIS_EXPANDED);
    EXPECT_EQ(Children(folder), (std::vector<std::u16string>{u"one", u"two", u"three"}));
    HTREEITEM one = Next(folder, TVGN_CHILD);
    EXPECT_EQ(Next(folder, TVGN_NEXTVISIBLE), one);
    EXPECT_EQ(Next(one, TVGN_PREVIOUSVISIBLE), folder);
    // A second TVM_EXPAND of an item once expanded tells nobody.
    EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder)));
    EXPECT_TRUE(Codes().empty());

    // Left on the selected open item collapses it; its children go (the parent resets it).
    ClickItem(folder);
    EXPECT_EQ(Codes(), (std::vector<UINT>{kClick, TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    Press(VK_LEFT);
    // The three deletions stand between the two expand codes because the handler resets the item
    // while TVN_ITEMEXPANDINGW is still being answered.
    EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_KEYDOWN, TVN_ITEMEXPANDINGW, TVN_DELETEITEMW, TVN_DELETEITEMW,
                                          TVN_DELETEITEMW, TVN_ITEMEXPANDEDW}));
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 2);
    // Both flags have to go. If TVIS_EXPANDEDONCE stayed, the Right key below would open the item
    // without asking for children.
    EXPECT_FALSE(State(folder) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE));
    EXPECT_EQ(Next(folder, TVGN_NEXTVISIBLE), other);
    // The stale child handle is refused.
    EXPECT_EQ(Text(one), u"<none>");
    // Right fills it anew; plus and minus on the keypad open and close it; the asterisk
    // opens everything below.
    Press(VK_RIGHT);
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 5);
    Press(VK_SUBTRACT);
    EXPECT_FALSE(State(folder) & TVIS_EXPANDED);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 2);
    Press(VK_ADD);
    EXPECT_TRUE(State(folder) & TVIS_EXPANDED);
    EXPECT_EQ(fills, 3);
    heard_.clear();
    Press(VK_DOWN);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), Next(folder, TVGN_CHILD));
    // The search string is empty: the keypad keys' characters are not typed ahead.
    char16_t search[8] = {};
    EXPECT_EQ(SendMessageW(tree_, TVM_GETISEARCHSTRINGW, 0, reinterpret_cast<LPARAM>(search)), 0);
}

// The handler answers TRUE to any change towards b, which vetoes it, and lets the others through.
// The same veto is tried by mouse, by key and by message.
TEST_F(TreeViewTest, SelectionTheParentRefusesStays)
{
    MakeTree(TVS_HASBUTTONS | TVS_SHOWSELALWAYS);
    HTREEITEM a = Insert(TVI_ROOT, u"Alpha", 1);
    HTREEITEM b = Insert(TVI_ROOT, u"Beta", 2);
    HTREEITEM c = Insert(TVI_ROOT, u"Gamma", 3);
    Listen(
        [&](NMHDR* nm, LRESULT& result)
        {
            if (nm->code == TVN_SELCHANGINGW && reinterpret_cast<NMTREEVIEWW*>(nm)->itemNew.hItem == b)
            {
                result = TRUE;
                return true;
            }
            return false;
        });
    Settle();
    ClickItem(a);
    // The click, the question and the result, in that order, so index 1 is TVN_SELCHANGINGW and
    // index 2 is TVN_SELCHANGEDW.
    ASSERT_EQ(heard_.size(), 3u);
    EXPECT_EQ(heard_[1].code, TVN_SELCHANGINGW);
    EXPECT_EQ(heard_[1].action, TVC_BYMOUSE);
    EXPECT_EQ(heard_[1].oldItem, nullptr);
    EXPECT_EQ(heard_[1].newItem, a);
    EXPECT_EQ(heard_[2].code, TVN_SELCHANGEDW);
    heard_.clear();
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    EXPECT_TRUE(State(a) & TVIS_SELECTED);
    // Refused by click and by key: no TVN_SELCHANGEDW, the selection stays.
    ClickItem(b);
    EXPECT_EQ(Codes(), (std::vector<UINT>{kClick, TVN_SELCHANGINGW}));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    Press(VK_DOWN);
    // TVN_KEYDOWN and the refused TVN_SELCHANGINGW. There is no third entry because nothing
    // changed.
    ASSERT_EQ(heard_.size(), 2u);
    EXPECT_EQ(heard_[1].action, TVC_BYKEYBOARD);
    heard_.clear();
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    EXPECT_FALSE(State(b) & TVIS_SELECTED);
    // End goes straight from a to c, so the veto on b in between is not met.
    Press(VK_END);
    EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_KEYDOWN, TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), c);
    // By message: TVC_UNKNOWN, and selecting the selected item tells nobody.
    EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a)));
    ASSERT_EQ(heard_.size(), 2u);
    EXPECT_EQ(heard_[0].action, TVC_UNKNOWN);
    EXPECT_EQ(heard_[0].oldItem, c);
    heard_.clear();
    EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a)));
    EXPECT_TRUE(Codes().empty());
    // A veto shows to the sender of the message as FALSE.
    EXPECT_FALSE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b)));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
}

// Compares instead of subtracting, because an LPARAM difference may not fit in the int that is
// returned. For 1 and 4 it gives -1, and with reverse set it gives 1; equal values give 0 either
// way.
int CALLBACK ByData(LPARAM a, LPARAM b, LPARAM reverse)
{
    const int order = a < b ? -1 : a > b ? 1 : 0;
    return reverse ? -order : order;
}

TEST_F(TreeViewTest, SortingByCallbackAndByText)
{
    MakeTree(TVS_HASBUTTONS);
    HTREEITEM top = Insert(TVI_ROOT, u"top", 0);
    const std::map<std::u16string, LPARAM> data{{u"d", 4}, {u"b", 2}, {u"a", 1}, {u"c", 3}};
    for (const char16_t* name : {u"d", u"b", u"a", u"c"})
        Insert(top, name, data.at(name));
    // The children went in as d, b, a, c, so the second one is b. The handle is taken before
    // sorting and stays good, since sorting only moves items.
    HTREEITEM b = Next(Next(top, TVGN_CHILD), TVGN_NEXT);
    for (const char16_t* name : {u"z", u"x", u"y"})
        Insert(b, name, name[0]);
    TVSORTCB sort{top, ByData, 0};
    EXPECT_TRUE(SendMessageW(tree_, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
    EXPECT_EQ(Children(top), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(Children(b), (std::vector<std::u16string>{u"z", u"x", u"y"})); // not recursive
    sort.lParam = 1;
    // TRUE in wParam carries the sort down into the levels below, and lParam 1 reverses it. That
    // is why b's children change from z, x, y to z, y, x this time.
    EXPECT_TRUE(SendMessageW(tree_, TVM_SORTCHILDRENCB, TRUE, reinterpret_cast<LPARAM>(&sort)));
    EXPECT_EQ(Children(top), (std::vector<std::u16string>{u"d", u"c", u"b", u"a"}));
    EXPECT_EQ(Children(b), (std::vector<std::u16string>{u"z", u"y", u"x"}));
    // By text, ignoring case; TVI_SORT inserts in order.
    HTREEITEM words = Insert(TVI_ROOT, u"words", 0);
    for (const char16_t* name : {u"pear", u"Apple", u"fig"})
        Insert(words, name);
    EXPECT_TRUE(SendMessageW(tree_, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(words)));
    EXPECT_EQ(Children(words), (std::vector<std::u16string>{u"Apple", u"fig", u"pear"}));
    // With TVI_SORT the place is found among the sorted siblings: Banana lands between Apple and
    // fig.
    Insert(words, u"Banana", 0, TVI_SORT);
    EXPECT_EQ(Children(words), (std::vector<std::u16string>{u"Apple", u"Banana", u"fig", u"pear"}));
    // The top items sort with TVI_ROOT.
    EXPECT_TRUE(SendMessageW(tree_, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(Children(TVI_ROOT), (std::vector<std::u16string>{u"top", u"words"}));
}

// What the hostile comparison does while it is called.
struct Meddler
{
    HWND tree = nullptr;
    HTREEITEM victim = nullptr;
    HTREEITEM parent = nullptr;
    int calls = 0;
    bool destroy = false;
};
Meddler g_meddler;

int CALLBACK MeddlingCompare(LPARAM a, LPARAM b, LPARAM)
{
    Meddler& m = g_meddler;
    // Acts on the second comparison only, when the sort is already under way. Later calls just
    // compare.
    if (++m.calls == 2)
    {
        if (m.destroy)
            DestroyWindow(m.tree);
        else
        {
            // One item goes and one comes, so the number of items is the same as before. A check
            // of the count alone would not notice that the tree had changed.
            SendMessageW(m.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(m.victim));
            TVINSERTSTRUCTW is{};
            is.hParent = m.parent;
            is.hInsertAfter = TVI_FIRST;
            // No TVIF_PARAM here, so the new item's lParam reads back as 0.
            is.item.mask = TVIF_TEXT;
            is.item.pszText = const_cast<LPWSTR>(u"late");
            SendMessageW(m.tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is));
        }
    }
    // Descending order and never 0. For 1 and 2 it answers 1, which puts 2 first.
    return a < b ? 1 : -1;
}

// Answers that contradict each other: the sort must still end with every item once.
int CALLBACK ContradictingCompare(LPARAM a, LPARAM b, LPARAM)
{
    return static_cast<int>((a * 7 + b * 13) % 3) - 1;
}

// Three sorts on one tree: one whose callback edits the tree, one whose callback contradicts
// itself, and one whose callback destroys the window. The last must stay last, since no tree is
// left after it.
TEST_F(TreeViewTest, SortCallbacksThatChangeTheTreeOrContradictThemselves)
{
    MakeTree(TVS_HASBUTTONS);
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(Insert(TVI_ROOT, u"item", i));
    g_meddler = Meddler{tree_, items[5], TVI_ROOT};
    TVSORTCB sort{TVI_ROOT, MeddlingCompare, 0};
    // The tree changed under the sort: refused, the changes made by the callback stand.
    EXPECT_FALSE(SendMessageW(tree_, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
    // 40 items less the deleted one plus "late" is 40.
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 40);
    EXPECT_EQ(Text(Next(nullptr, TVGN_ROOT)), u"late");
    EXPECT_EQ(Text(items[5]), u"<none>");
    sort.lpfnCompare = ContradictingCompare;
    // The order is not defined here, so only success is checked, and then that the set of items is
    // whole.
    EXPECT_TRUE(SendMessageW(tree_, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
    std::vector<LPARAM> seen;
    for (HTREEITEM c = Next(nullptr, TVGN_ROOT); c; c = Next(c, TVGN_NEXT))
    {
        TVITEMW it{};
        it.mask = TVIF_PARAM;
        it.hItem = c;
        ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        seen.push_back(it.lParam);
    }
    std::sort(seen.begin(), seen.end());
    // The 0 already in the list stands for "late". The loop adds 0 to 39 without the deleted 5,
    // which makes 40 values with 0 in it twice. Sorting both lists makes the comparison
    // independent of the order but not of lost or doubled items.
    std::vector<LPARAM> expected{0};
    for (int i = 0; i < 40; ++i)
        if (i != 5)
            expected.push_back(i);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    // A callback that destroys the window: the sort ends quietly.
    g_meddler = Meddler{tree_, nullptr, nullptr, 0, true};
    sort.lpfnCompare = MeddlingCompare;
    EXPECT_FALSE(SendMessageW(tree_, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
    EXPECT_FALSE(IsWindow(tree_));
}

// Sends each bad handle through the messages that take one and expects a plain refusal. The count
// of 3 near the end shows that none of these calls added or removed an item.
TEST_F(TreeViewTest, StaleAndMadeUpHandlesAreRefused)
{
    MakeTree(TVS_HASBUTTONS | TVS_EDITLABELS);
    HTREEITEM a = Insert(TVI_ROOT, u"a", 1);
    HTREEITEM b = Insert(TVI_ROOT, u"b", 2);
    HTREEITEM child = Insert(b, u"child", 3);
    ASSERT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
    // The freed slot is used again; the old handle stays refused.
    HTREEITEM again = Insert(TVI_ROOT, u"again", 4);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, a);
    // A deleted item's handle, two invented values, a live handle with bit 32 flipped, and two
    // constants that have meaning only as an insert position. The flipped one matches a real
    // handle in its low 32 bits, so a check of that half alone would let it through.
    const auto forged = {a, reinterpret_cast<HTREEITEM>(0x12345678), reinterpret_cast<HTREEITEM>(0xDEADBEEF00000001),
                         reinterpret_cast<HTREEITEM>(reinterpret_cast<uintptr_t>(again) ^ 0x100000000ull), TVI_FIRST,
                         TVI_SORT};
    for (HTREEITEM h : forged)
    {
        TVITEMW it{};
        it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
        it.hItem = h;
        char16_t buffer[8] = {};
        it.pszText = buffer;
        it.cchTextMax = 8;
        EXPECT_FALSE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        EXPECT_FALSE(SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        EXPECT_FALSE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(h)));
        EXPECT_FALSE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(h)));
        EXPECT_FALSE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(h)));
        EXPECT_FALSE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(h)));
        EXPECT_FALSE(SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(h)));
        EXPECT_EQ(SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(h)), 0);
        EXPECT_EQ(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(h), 0xFFFF), 0);
        EXPECT_EQ(SendMessageW(tree_, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(h)), 0);
        // Neighbour queries report a refusal as null, just as they do when there is no such
        // neighbour.
        for (UINT code : {TVGN_NEXT, TVGN_PREVIOUS, TVGN_PARENT, TVGN_CHILD, TVGN_NEXTVISIBLE, TVGN_PREVIOUSVISIBLE})
            EXPECT_EQ(Next(h, code), nullptr) << code;
        RECT r{};
        std::memcpy(&r, &h, sizeof h);
        EXPECT_FALSE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
        EXPECT_EQ(Insert(h, u"under a bad parent"), nullptr);
        TVSORTCB sort{h, ByData, 0};
        EXPECT_FALSE(SendMessageW(tree_, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
        EXPECT_FALSE(SendMessageW(tree_, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(h)));
    }
    // Inserting after an item of another parent is refused; null records too.
    EXPECT_EQ(Insert(TVI_ROOT, u"x", 0, child), nullptr);
    EXPECT_EQ(SendMessageW(tree_, TVM_INSERTITEMW, 0, 0), 0);
    EXPECT_FALSE(SendMessageW(tree_, TVM_GETITEMW, 0, 0));
    EXPECT_FALSE(SendMessageW(tree_, TVM_SORTCHILDRENCB, 0, 0));
    EXPECT_EQ(SendMessageW(tree_, TVM_HITTEST, 0, 0), 0);
    // A collapsed child has no rectangle; the live items still answer.
    RECT r{};
    std::memcpy(&r, &child, sizeof child);
    EXPECT_FALSE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(Text(again), u"again");
    EXPECT_EQ(Text(child), u"child");
    // Left are b, its child and the item that was inserted again.
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 3);
    // Everything goes with TVI_ROOT; the old handles then are refused.
    EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Text(b), u"<none>");
    EXPECT_EQ(Next(nullptr, TVGN_ROOT), nullptr);
}

// The parent answers text requests with more than fits: a long string with a false length for the
// first item, and a full block without a terminator for the second. What comes back must be cut to
// the buffer and terminated.
TEST_F(TreeViewTest, TextCallbacksAreCopiedWithinTheBuffer)
{
    MakeTree(TVS_HASBUTTONS | TVS_INFOTIP);
    // Longer than the buffer the control is expected to offer, so it has to be cut.
    const std::u16string longText(5000, u'w');
    // A block of exactly the length the control allows, without a terminator.
    std::vector<char16_t> unterminated;
    HTREEITEM item = nullptr;
    HTREEITEM second = nullptr;
    int asked = 0;
    Listen(
        [&](NMHDR* nm, LRESULT&)
        {
            if (nm->code != TVN_GETDISPINFOW)
                return false;
            auto* di = reinterpret_cast<NMTVDISPINFOW*>(nm);
            ++asked;
            if (di->item.mask & TVIF_TEXT)
            {
                if (di->item.hItem == second)
                {
                    // Sized from the length the control announces, so there is no spare place in
                    // which a terminator could be found.
                    unterminated.assign(static_cast<size_t>(di->item.cchTextMax), u'u');
                    di->item.pszText = unterminated.data();
                }
                else
                {
                    di->item.pszText = const_cast<LPWSTR>(longText.c_str());
                    di->item.cchTextMax = 1 << 20; // claims more room than it was given
                }
            }
            if (di->item.mask & TVIF_IMAGE)
                di->item.iImage = 0;
            return false;
        });
    TVINSERTSTRUCTW is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE;
    // LPSTR_TEXTCALLBACKW and I_IMAGECALLBACK make the control ask the parent for these fields
    // instead of storing them.
    is.item.pszText = LPSTR_TEXTCALLBACKW;
    is.item.iImage = I_IMAGECALLBACK;
    item = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
    // The handler compares against second, which is still null until this returns. That does no
    // harm, because inserting is expected to ask nothing.
    second = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
    ASSERT_TRUE(item && second);
    EXPECT_EQ(asked, 0); // nothing is asked before it is needed
    char16_t small[16];
    std::fill(std::begin(small), std::end(small), u'#');
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = small;
    it.cchTextMax = 16;
    ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    // 16 places hold 15 characters and the terminator. The '#' filling would show up if the
    // terminator were not written.
    EXPECT_EQ(std::u16string(small), std::u16string(15, u'w'));
    EXPECT_GE(asked, 1);
    // The whole text the control keeps is bounded by the buffer it gave.
    std::vector<char16_t> big(8000, u'#');
    it.pszText = big.data();
    it.cchTextMax = 8000;
    ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    const size_t got = std::u16string(big.data()).size();
    // The caller offers 8000 places and the parent 5000 characters, so a shorter result can only
    // come from the control's own buffer.
    EXPECT_LT(got, 5000u);
    EXPECT_GT(got, 0u);
    it.hItem = second;
    ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    // The block filled the buffer completely, so its last character has to give way to the
    // terminator.
    EXPECT_EQ(std::u16string(big.data()), std::u16string(unterminated.size() - 1, u'u'));
    // Painting and hit tests ask too, and stay inside.
    Paint();
    // A point in the first row, so the answer is the first item.
    TVHITTESTINFO hit{{20, 5}, 0, nullptr};
    SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.hItem, item);
}

// Each row leaves text, image and child count to the parent. The masks of the requests are
// collected during one paint, and three rows must give three requests, each with all the fields in
// one mask.
TEST_F(TreeViewTest, APaintAsksTheParentOncePerRowForAllItsFields)
{
    MakeTree(TVS_HASBUTTONS | TVS_LINESATROOT);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    // Gives the list two entries, so the image index 1 in the answers exists.
    ImageList_SetImageCount(images, 2);
    SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    std::vector<UINT> masks;
    Listen(
        [&](NMHDR* nm, LRESULT&)
        {
            if (nm->code != TVN_GETDISPINFOW)
                return false;
            auto* di = reinterpret_cast<NMTVDISPINFOW*>(nm);
            // Keeps just the four fields of interest, so that other bits in the mask do not upset
            // the comparison.
            masks.push_back(di->item.mask & (TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN));
            if (di->item.mask & TVIF_TEXT)
                di->item.pszText = const_cast<LPWSTR>(u"asked");
            di->item.iImage = di->item.iSelectedImage = 1;
            di->item.cChildren = 1;
            return false;
        });
    for (int i = 0; i < 3; ++i)
    {
        TVINSERTSTRUCTW is{};
        is.hParent = TVI_ROOT;
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
        is.item.pszText = LPSTR_TEXTCALLBACKW;
        is.item.iImage = is.item.iSelectedImage = I_IMAGECALLBACK;
        is.item.cChildren = I_CHILDRENCALLBACK;
        ASSERT_NE(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)), 0);
    }
    Settle();
    // Drops whatever was asked before this point, so that what is counted belongs to the paint
    // below.
    masks.clear();
    Paint();
    // TVIF_SELECTEDIMAGE is not expected because no row is selected, so only the normal image is
    // needed.
    EXPECT_EQ(masks, std::vector<UINT>(3, TVIF_TEXT | TVIF_IMAGE | TVIF_CHILDREN));
    // The tree does not own the list, so it has to let go of it before the list is destroyed.
    SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    ImageList_Destroy(images);
}

// The handler gives each of the three rows another treatment: a is left alone, red gets other
// colours, and own is drawn by the parent. The stages show the control's flow and the pixels show
// the outcome.
TEST_F(TreeViewTest, CustomDrawChangesColoursAndSkipsTheDefault)
{
    MakeTree(TVS_HASBUTTONS | TVS_LINESATROOT);
    HTREEITEM a = Insert(TVI_ROOT, u"Plain item", 1);
    HTREEITEM red = Insert(TVI_ROOT, u"Red item here", 2);
    HTREEITEM own = Insert(TVI_ROOT, u"Own drawing", 3);
    std::vector<DWORD> stages;
    Listen(
        [&](NMHDR* nm, LRESULT& result)
        {
            if (nm->code != static_cast<UINT>(NM_CUSTOMDRAW))
                return false;
            auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(nm);
            stages.push_back(cd->nmcd.dwDrawStage);
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
                result = CDRF_NOTIFYITEMDRAW;
            else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
            {
                const auto item = reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec);
                if (item == red)
                {
                    EXPECT_EQ(cd->nmcd.lItemlParam, 2);
                    // The colours are read back from the structure after the handler returns, so
                    // writing them here is enough.
                    cd->clrText = RGB(255, 255, 255);
                    cd->clrTextBk = RGB(255, 0, 0);
                }
                if (item == own)
                {
                    FillColorRect(cd->nmcd.hdc, cd->nmcd.rc, RGB(0, 160, 0));
                    // Skipping the default leaves the parent's green in place. It does not ask for
                    // a post-paint stage either, which is why the last row has only one stage in
                    // the list below.
                    result = CDRF_SKIPDEFAULT;
                }
                else
                    result = CDRF_NOTIFYPOSTPAINT;
            }
            return true;
        });
    Settle();
    stages.clear();
    Paint();
    // One stage for the whole paint, then a pair for a, a pair for red and a single one for own.
    EXPECT_EQ(stages, (std::vector<DWORD>{CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT, CDDS_ITEMPREPAINT,
                                         CDDS_ITEMPOSTPAINT, CDDS_ITEMPREPAINT}));
    const RECT r = ItemRect(red);
    // One pixel in from the label's corner is background and not part of a letter. The same spot
    // is used in the other colour checks.
    EXPECT_EQ(PixelOf(tree_, r.left + 1, r.top + 1), RGB(255, 0, 0));
    const RECT plain = ItemRect(a);
    EXPECT_EQ(PixelOf(tree_, plain.left + 1, plain.top + 1), GetSysColor(COLOR_WINDOW));
    const RECT row = ItemRect(own, false);
    // Near the right edge and at the far left: the rectangle given to the parent spans the whole
    // row, not just the label.
    EXPECT_EQ(PixelOf(tree_, row.right - 3, row.top + 2), RGB(0, 160, 0));
    EXPECT_EQ(PixelOf(tree_, 2, row.top + 2), RGB(0, 160, 0));
    // Text colour and back colour set by message.
    SendMessageW(tree_, TVM_SETBKCOLOR, 0, RGB(10, 20, 30));
    EXPECT_EQ(SendMessageW(tree_, TVM_GETBKCOLOR, 0, 0), RGB(10, 20, 30));
    Paint();
    // x = 290 is near the right edge of the 300 wide tree, well past the short label.
    EXPECT_EQ(PixelOf(tree_, 290, plain.top + 1), RGB(10, 20, 30));
}

// The same pixel of the target row is read under each look, first highlighted and at the end
// cleared. Blank space at the right of the first row gives the background.
TEST_F(TreeViewTest, TheDropHighlightAndTheThemesColours)
{
    MakeTree(TVS_HASBUTTONS);
    HTREEITEM a = Insert(TVI_ROOT, u"Source", 1);
    HTREEITEM b = Insert(TVI_ROOT, u"Target", 2);
    // Drawn through a memory bitmap: the screen shows the same.
    SendMessageW(tree_, TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETEXTENDEDSTYLE, 0, 0), static_cast<LRESULT>(TVS_EX_DOUBLEBUFFER));
    Settle();
    EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(b)));
    EXPECT_EQ(Next(nullptr, TVGN_DROPHILITE), b);
    EXPECT_TRUE(State(b) & TVIS_DROPHILITED);
    Paint();
    const RECT r = ItemRect(b);
    EXPECT_EQ(PixelOf(tree_, r.left + 1, r.top + 1), GetSysColor(COLOR_HIGHLIGHT));
    // Three pixels above the target's top lies in the row of a, which must not be tinted.
    EXPECT_EQ(PixelOf(tree_, ItemRect(a).left + 1, r.top - 3), GetSysColor(COLOR_WINDOW));
    // The two colour sets of the light look.
    EXPECT_EQ(SetWindowTheme(tree_, u"Explorer", nullptr), S_OK);
    EXPECT_EQ(tvq::comctl::ThemeOf(tree_), tvq::comctl::ThemeSet::Explorer);
    Paint();
    // The rectangle taken before the theme was set is used again, so the check relies on themes
    // changing colours and not the layout.
    EXPECT_EQ(PixelOf(tree_, r.left + 1, r.top + 1), RGB(204, 232, 255));
    EXPECT_EQ(PixelOf(tree_, 290, 2), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(SetWindowTheme(tree_, u"DarkMode_Explorer", nullptr), S_OK);
    Paint();
    EXPECT_EQ(PixelOf(tree_, 290, 2), RGB(32, 32, 32));
    EXPECT_EQ(PixelOf(tree_, r.left + 1, r.top + 1), RGB(98, 98, 98));
    // Cleared: the item looks as the others again.
    EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_DROPHILITE, 0));
    EXPECT_EQ(Next(nullptr, TVGN_DROPHILITE), nullptr);
    EXPECT_FALSE(State(b) & TVIS_DROPHILITED);
    Paint();
    EXPECT_EQ(PixelOf(tree_, r.left + 1, r.top + 1), RGB(32, 32, 32));
    EXPECT_EQ(SetWindowTheme(tree_, nullptr, nullptr), S_OK);
    EXPECT_EQ(tvq::comctl::ThemeOf(tree_), tvq::comctl::ThemeSet::Plain);
    EXPECT_EQ(SetWindowTheme(nullptr, u"Explorer", nullptr), E_INVALIDARG);
}

// accept and refuseBegin are captured by reference, so each phase changes the parent's answers
// without a new Listen. For the begin notification TRUE means refuse, while for the end
// notification TRUE means take the text.
TEST_F(TreeViewTest, LabelEditingAcceptedRefusedAndCancelled)
{
    MakeTree(TVS_HASBUTTONS | TVS_EDITLABELS);
    HTREEITEM item = Insert(TVI_ROOT, u"Old name", 1);
    LRESULT accept = TRUE;
    bool refuseBegin = false;
    std::vector<std::u16string> ended;
    // Kept beside ended because a null text is stored there as an empty string. Only this list
    // tells a cancelled edit from one that ended with no text.
    std::vector<bool> endedNull;
    std::vector<std::u16string> began;
    Listen(
        [&](NMHDR* nm, LRESULT& result)
        {
            if (nm->code == TVN_BEGINLABELEDITW)
            {
                began.push_back(reinterpret_cast<NMTVDISPINFOW*>(nm)->item.pszText);
                result = refuseBegin;
                return true;
            }
            if (nm->code == TVN_ENDLABELEDITW)
            {
                const auto* di = reinterpret_cast<NMTVDISPINFOW*>(nm);
                endedNull.push_back(di->item.pszText == nullptr);
                ended.push_back(di->item.pszText ? di->item.pszText : u"");
                result = accept;
                return true;
            }
            return false;
        });
    Settle();
    SetFocus(tree_);
    // Returns the edit box, or null when the parent refuses the start.
    auto edit = [&]() { return reinterpret_cast<HWND>(SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item))); };
    HWND box = edit();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0)), box);
    EXPECT_EQ(GetFocus(), box);
    EXPECT_EQ(TextOf(box), u"Old name");
    EXPECT_EQ(began, (std::vector<std::u16string>{u"Old name"}));
    // Nothing is selected first, yet the result is "New name" alone, so the box must open with its
    // whole text selected and typing replaces it.
    Type(u"New name");
    Press(VK_RETURN);
    EXPECT_EQ(ended, (std::vector<std::u16string>{u"New name"}));
    // The box does not outlive the edit, so its handle must not be used after this.
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_EQ(Text(item), u"New name");
    EXPECT_EQ(GetFocus(), tree_);
    // The parent refuses the new text.
    accept = FALSE;
    ASSERT_NE(edit(), nullptr);
    Type(u"Other");
    Press(VK_RETURN);
    EXPECT_EQ(ended.back(), u"Other");
    EXPECT_EQ(Text(item), u"New name");
    // Escape cancels: the record has no text.
    accept = TRUE;
    ASSERT_NE(edit(), nullptr);
    Type(u"Gone");
    Press(VK_ESCAPE);
    EXPECT_TRUE(endedNull.back());
    EXPECT_EQ(Text(item), u"New name");
    // TVM_ENDEDITLABELNOW keeps the text; refused at the start there is no edit.
    ASSERT_NE(edit(), nullptr);
    Type(u"Now");
    // FALSE in wParam means save; TRUE would cancel.
    EXPECT_TRUE(SendMessageW(tree_, TVM_ENDEDITLABELNOW, FALSE, 0));
    EXPECT_EQ(Text(item), u"Now");
    refuseBegin = true;
    EXPECT_EQ(edit(), nullptr);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0), 0);
    // With no edit under way there is nothing to end, and the message says so.
    EXPECT_FALSE(SendMessageW(tree_, TVM_ENDEDITLABELNOW, FALSE, 0));
}

// The first click only selects. The second, on a label that is already selected, starts the edit
// after a delay, so the test has to run a message loop until the box appears.
TEST_F(TreeViewTest, AClickOnTheSelectedLabelStartsEditing)
{
    MakeTree(TVS_HASBUTTONS | TVS_EDITLABELS);
    HTREEITEM item = Insert(TVI_ROOT, u"Rename me", 1);
    Listen();
    Settle();
    ClickItem(item);
    ASSERT_EQ(Next(nullptr, TVGN_CARET), item);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0), 0);
    heard_.clear();
    // Far enough from the first click not to make a double click of it.
    const RECT label = ItemRect(item);
    // The first click was 3 pixels from the label's left edge and this one is 3 from its right
    // edge. The distance keeps them from pairing up.
    ClickAt(tree_, label.right - 3, (label.top + label.bottom) / 2);
    // Editing starts once a double click can no longer follow: wait for it (a watchdog timer
    // ends the wait should it never come).
    const UINT_PTR watchdog = SetTimer(nullptr, 0, 5000, nullptr);
    MSG msg;
    // The box is looked for before each wait, so the loop stops after the message that created it.
    while (!SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0) && GetMessageW(&msg, nullptr, 0, 0))
    {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == watchdog)
            break;
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, watchdog);
    HWND edit = reinterpret_cast<HWND>(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(std::find_if(heard_.begin(), heard_.end(),
                           [](const TreeHeard& h) { return h.code == TVN_BEGINLABELEDITW; }),
              heard_.end());
    // TRUE cancels the edit, so the label must still be the old one.
    EXPECT_TRUE(SendMessageW(tree_, TVM_ENDEDITLABELNOW, TRUE, 0));
    EXPECT_EQ(Text(item), u"Rename me");
}

// Both halves click twice at one point. In the first the parent returns 0 and the item opens. In
// the second it returns TRUE, so the open item must stay open, where the default would have closed
// it.
TEST_F(TreeViewTest, ADoubleClickOpensAndClosesUnlessTheParentTakesIt)
{
    MakeTree(TVS_HASBUTTONS | TVS_EDITLABELS);
    HTREEITEM item = Insert(TVI_ROOT, u"Parent", 1);
    Insert(item, u"Child", 2);
    LRESULT take = FALSE;
    Listen(
        [&](NMHDR* nm, LRESULT& result)
        {
            if (nm->code != static_cast<UINT>(NM_DBLCLK))
                return false;
            result = take;
            return true;
        });
    Settle();
    ClickItem(item);
    ClickItem(item);
    EXPECT_TRUE(State(item) & TVIS_EXPANDED);
    const std::vector<UINT> codes = Codes();
    // Guards the end() - 3 below. Only the last three codes are compared; what the first click
    // brings before them is left open.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(std::vector<UINT>(codes.end() - 3, codes.end()),
              (std::vector<UINT>{static_cast<UINT>(NM_DBLCLK), TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
    // No edit follows a double click.
    EXPECT_EQ(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0), 0);
    take = TRUE;
    MouseTo(0, 0); // a new pair of clicks, away from the last
    ClickItem(item);
    ClickItem(item);
    EXPECT_TRUE(State(item) & TVIS_EXPANDED);
}

// Letters add up to one search string: "b" finds Banana whatever the case, and "bl" moves on to
// blueberry. A further "q" makes "blq", which fits no item, and the selection stays.
TEST_F(TreeViewTest, TypeAheadFindsItemsByTheirFirstLetters)
{
    MakeTree(TVS_HASBUTTONS);
    HTREEITEM apple = Insert(TVI_ROOT, u"apple");
    HTREEITEM banana = Insert(TVI_ROOT, u"Banana");
    HTREEITEM blueberry = Insert(TVI_ROOT, u"blueberry");
    HTREEITEM cherry = Insert(TVI_ROOT, u"cherry");
    Listen();
    Settle();
    SetFocus(tree_);
    Type(u"b");
    EXPECT_EQ(Next(nullptr, TVGN_CARET), banana);
    Type(u"l");
    EXPECT_EQ(Next(nullptr, TVGN_CARET), blueberry);
    char16_t search[16] = {};
    EXPECT_EQ(SendMessageW(tree_, TVM_GETISEARCHSTRINGW, 0, reinterpret_cast<LPARAM>(search)), 2);
    EXPECT_EQ(std::u16string(search), u"bl");
    // An item changing the selection is told as by keyboard.
    ASSERT_FALSE(heard_.empty());
    // Other codes in the log, such as key presses, have no action of this kind, so only the
    // finished selection changes are looked at.
    for (const TreeHeard& h : heard_)
    {
        if (h.code == TVN_SELCHANGEDW)
        {
            EXPECT_EQ(h.action, TVC_BYKEYBOARD);
        }
    }
    // A string nothing starts with leaves the selection.
    Type(u"q");
    EXPECT_EQ(Next(nullptr, TVGN_CARET), blueberry);
    (void)apple;
    (void)cherry;
}

// Checks the links between items first closed and then open, then the layout, then hit tests at
// points computed from that layout. The expansion in the middle matters: the later rectangles and
// points need a1 and a2 on show.
TEST_F(TreeViewTest, NeighboursHitTestsAndRectangles)
{
    MakeTree(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_HASLINES, 300, 200);
    HTREEITEM a = Insert(TVI_ROOT, u"a", 1);
    HTREEITEM a1 = Insert(a, u"a1", 2);
    HTREEITEM a2 = Insert(a, u"a2", 3);
    HTREEITEM b = Insert(TVI_ROOT, u"b", 4);
    EXPECT_EQ(Next(nullptr, TVGN_ROOT), a);
    EXPECT_EQ(Next(a, TVGN_NEXT), b);
    EXPECT_EQ(Next(b, TVGN_PREVIOUS), a);
    EXPECT_EQ(Next(a, TVGN_PREVIOUS), nullptr);
    EXPECT_EQ(Next(a2, TVGN_PARENT), a);
    EXPECT_EQ(Next(a, TVGN_PARENT), nullptr);
    EXPECT_EQ(Next(a, TVGN_CHILD), a1);
    EXPECT_EQ(Next(TVI_ROOT, TVGN_CHILD), a);
    EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), a);
    EXPECT_EQ(Next(a, TVGN_NEXTVISIBLE), b); // collapsed
    // An item inside a closed parent is not visible itself, so it has no next visible item.
    EXPECT_EQ(Next(a1, TVGN_NEXTVISIBLE), nullptr);
    // The last item that is reachable without opening anything, here b both before and after the
    // expansion.
    EXPECT_EQ(Next(nullptr, TVGN_LASTVISIBLE), b);
    EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a)));
    EXPECT_EQ(Next(a, TVGN_NEXTVISIBLE), a1);
    EXPECT_EQ(Next(a2, TVGN_NEXTVISIBLE), b);
    EXPECT_EQ(Next(b, TVGN_PREVIOUSVISIBLE), a2);
    EXPECT_EQ(Next(nullptr, TVGN_LASTVISIBLE), b);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), nullptr);
    SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a2));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a2);
    EXPECT_EQ(Next(nullptr, TVGN_NEXTSELECTED), a2);
    EXPECT_EQ(Next(a2, TVGN_NEXTSELECTED), nullptr);
    // Rows stack by the item height; children are indented.
    const int h = static_cast<int>(SendMessageW(tree_, TVM_GETITEMHEIGHT, 0, 0));
    const int indent = static_cast<int>(SendMessageW(tree_, TVM_GETINDENT, 0, 0));
    const RECT ra = ItemRect(a), ra1 = ItemRect(a1), rb = ItemRect(b);
    EXPECT_EQ(ra1.top, ra.top + h);
    // a, a1 and a2 come before b, so b is three rows down.
    EXPECT_EQ(rb.top, ra.top + 3 * h);
    EXPECT_EQ(ra1.left, ra.left + indent);
    const RECT full = ItemRect(a1, false);
    EXPECT_EQ(full.left, 0);
    RECT client{};
    GetClientRect(tree_, &client);
    EXPECT_EQ(full.right, client.right);
    // Hit tests: label, button, indent, right of the label, below the items and outside.
    struct Case
    {
        POINT pt;
        UINT flags;
        HTREEITEM item;
    };
    const Case cases[] = {
        {{ra1.left + 2, ra1.top + 2}, TVHT_ONITEMLABEL, a1},
        {{ra.left - indent / 2, ra.top + h / 2}, TVHT_ONITEMBUTTON, a},
        {{2, ra1.top + 2}, TVHT_ONITEMINDENT, a1},
        {{ra1.right + 10, ra1.top + 2}, TVHT_ONITEMRIGHT, a1},
        {{20, rb.bottom + 5}, TVHT_NOWHERE, nullptr},
        {{20, -5}, TVHT_ABOVE, nullptr},
        {{20, 500}, TVHT_BELOW, nullptr},
        {{-3, 20}, TVHT_TOLEFT, nullptr},
        {{900, 20}, TVHT_TORIGHT, nullptr},
    };
    for (const Case& c : cases)
    {
        TVHITTESTINFO hit{c.pt, 0, nullptr};
        // The item comes back twice, as the result and in the structure, and both are compared.
        const auto got = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        EXPECT_EQ(hit.flags, c.flags) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(got, c.item) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(hit.hItem, c.item);
    }
    // Collapsing the parent of the selection selects the parent.
    Listen();
    EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a)));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    EXPECT_EQ(Next(nullptr, TVGN_NEXTSELECTED), a);
    EXPECT_EQ(Next(a, TVGN_NEXTVISIBLE), b);
}

// b is the third visible row after a and a1, so its top must be twice the row height for each
// height that is set.
TEST_F(TreeViewTest, ItemHeightAndIndentShapeTheRows)
{
    MakeTree(TVS_HASBUTTONS | TVS_LINESATROOT);
    HTREEITEM a = Insert(TVI_ROOT, u"a");
    HTREEITEM a1 = Insert(a, u"a1");
    HTREEITEM b = Insert(TVI_ROOT, u"b");
    SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a));
    const LRESULT standard = SendMessageW(tree_, TVM_GETITEMHEIGHT, 0, 0);
    struct Case
    {
        int asked;
        int height; // 0: the standard one
    };
    // Odd heights go down to the even one below, so 25 gives 24. 1 would become 0 and gives 2
    // instead, and -1 brings back the standard height, which is read before anything is changed.
    const Case cases[] = {{30, 30}, {25, 24}, {1, 2}, {-1, 0}};
    for (const Case& c : cases)
    {
        SendMessageW(tree_, TVM_SETITEMHEIGHT, static_cast<WPARAM>(c.asked), 0);
        const int h = c.height ? c.height : static_cast<int>(standard);
        EXPECT_EQ(SendMessageW(tree_, TVM_GETITEMHEIGHT, 0, 0), h) << c.asked;
        EXPECT_EQ(ItemRect(b, false).top, 2 * h) << c.asked;
    }
    SendMessageW(tree_, TVM_SETINDENT, 40, 0);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETINDENT, 0, 0), 40);
    EXPECT_EQ(ItemRect(a1).left - ItemRect(a).left, 40);
    SendMessageW(tree_, TVM_SETINDENT, 0, 0); // too small: the least that holds a button
    EXPECT_GT(SendMessageW(tree_, TVM_GETINDENT, 0, 0), 0);
}

// Presses, moves 30 pixels each way, which is beyond the usual drag threshold, and releases, with
// each button in turn. The tree must take this as a drag and not as a click.
TEST_F(TreeViewTest, DraggingAnItemTellsTheParent)
{
    MakeTree(TVS_HASBUTTONS);
    Insert(TVI_ROOT, u"first", 1);
    HTREEITEM moved = Insert(TVI_ROOT, u"moved item", 2);
    Listen();
    Settle();
    const RECT r = ItemRect(moved);
    POINT p{r.left + 4, (r.top + r.bottom) / 2};
    // The simulated mouse works in screen coordinates while the item rectangles are in client
    // ones.
    ClientToScreen(tree_, &p);
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    // Lets the tree handle the press before the mouse moves.
    Pump();
    MouseTo(p.x + 30, p.y + 30);
    Pump();
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    auto it = std::find_if(heard_.begin(), heard_.end(), [](const TreeHeard& h) { return h.code == TVN_BEGINDRAGW; });
    ASSERT_NE(it, heard_.end());
    EXPECT_EQ(it->newItem, moved);
    // The point told is where the button went down, not where the mouse had got to.
    EXPECT_EQ(it->drag.x, r.left + 4);
    // No click follows the drag and the selection stays.
    EXPECT_EQ(std::count_if(heard_.begin(), heard_.end(), [](const TreeHeard& h) { return h.code == kClick; }), 0);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), nullptr);
    // With the right button: TVN_BEGINRDRAGW, and no right click after it.
    heard_.clear();
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_RIGHTDOWN);
    Pump();
    MouseTo(p.x + 30, p.y + 30);
    Pump();
    MouseButton(MOUSEEVENTF_RIGHTUP);
    Pump();
    // The whole log is one entry, so neither NM_RCLICK nor a selection change came with it.
    EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_BEGINRDRAGW}));
    // The insert mark is accepted for a live item only.
    EXPECT_TRUE(SendMessageW(tree_, TVM_SETINSERTMARK, TRUE, reinterpret_cast<LPARAM>(moved)));
    // A null item takes the mark away, which also succeeds.
    EXPECT_TRUE(SendMessageW(tree_, TVM_SETINSERTMARK, 0, 0));
    HIMAGELIST image = reinterpret_cast<HIMAGELIST>(
        SendMessageW(tree_, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(moved)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(image), 1);
    // The drag image list belongs to the caller once it is returned.
    ImageList_Destroy(image);
}

// State image 1 is the empty box and 2 the ticked one. The index is kept in bits 12 to 15, so 2 is
// stored as 0x2000.
TEST_F(TreeViewTest, CheckBoxesToggleByClickAndSpace)
{
    MakeTree(TVS_HASBUTTONS | TVS_CHECKBOXES);
    HTREEITEM item = Insert(TVI_ROOT, u"checked?", 1);
    EXPECT_EQ(State(item, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    Listen();
    Settle();
    const RECT label = ItemRect(item);
    // The box is drawn just left of the label, and 8 pixels back falls inside it.
    ClickAt(tree_, label.left - 8, (label.top + label.bottom) / 2);
    EXPECT_EQ(State(item, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    // Selects the item so that the space bar has something to act on. It must not toggle the box:
    // if it did, the space bar would end at 2 and not at 1.
    ClickItem(item);
    Press(VK_SPACE);
    EXPECT_EQ(State(item, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // As an owner sets it.
    TVITEMW it{};
    it.mask = TVIF_HANDLE | TVIF_STATE;
    it.hItem = item;
    it.stateMask = TVIS_STATEIMAGEMASK;
    it.state = INDEXTOSTATEIMAGEMASK(2);
    EXPECT_TRUE(SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(State(item, TVIS_STATEIMAGEMASK) >> 12, 2u);
}

// Expected positions are computed from the page size the tree reports, so they hold for any font.
// With a page of 10, Page Down goes from row 0 to 9 and then to 18, and End puts row 90 at the
// top.
TEST_F(TreeViewTest, PagesWheelAndTheFirstVisibleItem)
{
    MakeTree(TVS_HASBUTTONS | WS_VSCROLL, 300, 200);
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(Insert(TVI_ROOT, u"row", i));
    Listen();
    Settle();
    const int page = static_cast<int>(SendMessageW(tree_, TVM_GETVISIBLECOUNT, 0, 0));
    ASSERT_GT(page, 2);
    ClickItem(items[0]);
    Press(VK_NEXT);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), items[static_cast<size_t>(page - 1)]);
    Press(VK_NEXT);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), items[static_cast<size_t>(2 * page - 2)]);
    // The selection is kept in view.
    const auto first = Next(nullptr, TVGN_FIRSTVISIBLE);
    // The new selection is the bottom row. For a page of 10, rows 9 to 18 are on show.
    EXPECT_EQ(first, items[static_cast<size_t>(page - 1)]);
    Press(VK_END);
    EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[static_cast<size_t>(100 - page)]);
    // The wheel scrolls without selecting.
    POINT p{50, 50};
    ClientToScreen(tree_, &p);
    MouseTo(p.x, p.y);
    tvqtest::MouseWheel(WHEEL_DELTA);
    Pump();
    // How far a notch scrolls is a user setting; 3 is kept if it cannot be read. With a page of 10
    // and 3 lines the top row goes from 90 to 87.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[static_cast<size_t>(100 - page - static_cast<int>(lines))]);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), items[99]);
    // With TVGN_FIRSTVISIBLE the message scrolls the item to the top of the window.
    EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(items[10])));
    EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[10]);
    EXPECT_TRUE(SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(items[0])));
    EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[0]);
    UpdateWindow(tree_);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    ASSERT_TRUE(GetScrollInfo(tree_, SB_VERT, &si));
    // The bar counts rows, from 0 to 99 for 100 of them. With the page taken off, its largest
    // position is 100 - page, the same top row that End reached.
    EXPECT_EQ(si.nMax, 99);
    EXPECT_EQ(si.nPage, static_cast<UINT>(page));
    EXPECT_EQ(si.nPos, 0);
}

// Selecting an item opens it and closes the one opened before, unless the new item lies inside
// that one.
TEST_F(TreeViewTest, SingleExpandOpensTheSelectedAndClosesThePrevious)
{
    MakeTree(TVS_HASBUTTONS | TVS_SINGLEEXPAND);
    HTREEITEM a = Insert(TVI_ROOT, u"first", 1);
    Insert(a, u"first's child", 11);
    HTREEITEM b = Insert(TVI_ROOT, u"second", 2);
    HTREEITEM b1 = Insert(b, u"second's child", 21);
    Listen();
    Settle();
    ClickItem(a);
    EXPECT_TRUE(State(a) & TVIS_EXPANDED);
    // The selection is finished first. TVN_SINGLEEXPAND then comes before the ordinary pair for
    // the expansion, giving the parent a chance to stop it.
    EXPECT_EQ(Codes(), (std::vector<UINT>{kClick, TVN_SELCHANGINGW, TVN_SELCHANGEDW, TVN_SINGLEEXPAND,
                                          TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
    ClickItem(b);
    EXPECT_FALSE(State(a) & TVIS_EXPANDED);
    EXPECT_TRUE(State(b) & TVIS_EXPANDED);
    // Into a child of the open item: the parent stays open.
    heard_.clear();
    ClickItem(b1);
    EXPECT_TRUE(State(b) & TVIS_EXPANDED);
    // TVSI_NOSINGLEEXPAND selects without it.
    EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET | TVSI_NOSINGLEEXPAND, reinterpret_cast<LPARAM>(a)));
    EXPECT_FALSE(State(a) & TVIS_EXPANDED);
}

// The parent fills the tip buffer to its last place. The text handed to the tool tip must still
// end properly.
TEST_F(TreeViewTest, InfoTipsComeFromTheParentWithinTheirBuffer)
{
    MakeTree(TVS_HASBUTTONS | TVS_INFOTIP);
    HTREEITEM item = Insert(TVI_ROOT, u"Holiday", 42);
    int asked = 0;
    Listen(
        [&](NMHDR* nm, LRESULT&)
        {
            if (nm->code != TVN_GETINFOTIPW)
                return false;
            auto* tip = reinterpret_cast<NMTVGETINFOTIPW*>(nm);
            ++asked;
            EXPECT_EQ(tip->hItem, item);
            EXPECT_EQ(tip->lParam, 42);
            // The buffer comes to the parent already filled with the item's label, which is the
            // default tip.
            EXPECT_EQ(std::u16string(tip->pszText), u"Holiday");
            // Fills the whole buffer and leaves no terminator.
            std::fill_n(tip->pszText, tip->cchTextMax, u't');
            return false;
        });
    Settle();
    HWND tips = reinterpret_cast<HWND>(SendMessageW(tree_, TVM_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tips, nullptr);
    const RECT r = ItemRect(item);
    POINT p{r.left + 3, (r.top + r.bottom) / 2};
    ClientToScreen(tree_, &p);
    // The mouse is put over the item first, because the tool tip's request names no item and the
    // answer has to be for the one under the mouse.
    MouseTo(p.x, p.y);
    Pump();
    // What the tool tip asks when it shows.
    NMTTDISPINFOW di{};
    di.hdr.hwndFrom = tips;
    di.hdr.code = TTN_GETDISPINFOW;
    // Sent straight to the tree in the tool tip's name, so the test need not wait for the tip's
    // delay. asked is 1 after it, so hovering alone asked for nothing.
    SendMessageW(tree_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&di));
    EXPECT_EQ(asked, 1);
    ASSERT_NE(di.lpszText, nullptr);
    const std::u16string text(di.lpszText);
    EXPECT_GT(text.size(), 100u);
    EXPECT_LT(text.size(), 4096u);
    // Nothing but the parent's letters: the text was cut inside the buffer and did not run on into
    // other memory.
    EXPECT_EQ(text.find_first_not_of(u't'), std::u16string::npos);
}

// Press and release come at one point with no move between them, so this is a click and not a
// drag. The parent gets NM_RCLICK and then one WM_CONTEXTMENU with the tree as its window and the
// point in screen coordinates.
TEST_F(TreeViewTest, RightClickTellsTheParentThenAsksForTheMenu)
{
    MakeTree(TVS_HASBUTTONS);
    Insert(TVI_ROOT, u"first", 1);
    HTREEITEM item = Insert(TVI_ROOT, u"menu here", 2);
    Listen();
    Settle();
    const RECT r = ItemRect(item);
    POINT p{r.left + 4, (r.top + r.bottom) / 2};
    ClientToScreen(tree_, &p);
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_RIGHTDOWN);
    MouseButton(MOUSEEVENTF_RIGHTUP);
    Pump();
    EXPECT_EQ(Codes(), (std::vector<UINT>{static_cast<UINT>(NM_RCLICK)}));
    const auto menus = Of(WM_CONTEXTMENU);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(menus[0].wParam), tree_);
    EXPECT_EQ(GET_X_LPARAM(menus[0].lParam), p.x);
    EXPECT_EQ(GET_Y_LPARAM(menus[0].lParam), p.y);
    // The right button selects nothing; the parent hit-tests the point itself.
    EXPECT_EQ(Next(nullptr, TVGN_CARET), nullptr);
    TVHITTESTINFO hit{{r.left + 4, (r.top + r.bottom) / 2}, 0, nullptr};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), item);
}

// FALSE in wParam puts the mark before the item, at its first pixel row, and TRUE puts it after,
// at the last one. Moving the mark and removing it must each clean up the old place.
TEST_F(TreeViewTest, TheInsertMarkIsDrawnInItsColour)
{
    MakeTree(TVS_HASBUTTONS);
    HTREEITEM a = Insert(TVI_ROOT, u"above the mark", 1);
    HTREEITEM b = Insert(TVI_ROOT, u"below the mark", 2);
    Settle();
    EXPECT_EQ(SendMessageW(tree_, TVM_SETINSERTMARKCOLOR, 0, RGB(200, 0, 200)), 0);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETINSERTMARKCOLOR, 0, 0), RGB(200, 0, 200));
    EXPECT_TRUE(SendMessageW(tree_, TVM_SETINSERTMARK, FALSE, reinterpret_cast<LPARAM>(b)));
    Paint();
    const RECT rb = ItemRect(b);
    EXPECT_EQ(PixelOf(tree_, rb.left + 1, rb.top), RGB(200, 0, 200));
    // After the item: at its foot.
    EXPECT_TRUE(SendMessageW(tree_, TVM_SETINSERTMARK, TRUE, reinterpret_cast<LPARAM>(a)));
    Paint();
    const RECT ra = ItemRect(a);
    EXPECT_EQ(PixelOf(tree_, ra.left + 1, ra.bottom - 1), RGB(200, 0, 200));
    // This pixel carried the mark for b a moment ago and lies directly under the new one.
    EXPECT_EQ(PixelOf(tree_, rb.left + 1, rb.top), GetSysColor(COLOR_WINDOW));
    EXPECT_TRUE(SendMessageW(tree_, TVM_SETINSERTMARK, 0, 0));
    Paint();
    EXPECT_EQ(PixelOf(tree_, ra.left + 1, ra.bottom - 1), GetSysColor(COLOR_WINDOW));
}

// The two items differ only in lParam, which the handler turns into a child count: 1 for full and
// 0 for empty. The button, the hit test and the expansion must all follow that answer.
TEST_F(TreeViewTest, ChildrenByCallbackDecideTheButton)
{
    MakeTree(TVS_HASBUTTONS | TVS_LINESATROOT);
    HTREEITEM full = Insert(TVI_ROOT, u"has some", 1, TVI_LAST, I_CHILDRENCALLBACK);
    HTREEITEM empty = Insert(TVI_ROOT, u"has none", 0, TVI_LAST, I_CHILDRENCALLBACK);
    Listen(
        [&](NMHDR* nm, LRESULT&)
        {
            if (nm->code != TVN_GETDISPINFOW)
                return false;
            auto* di = reinterpret_cast<NMTVDISPINFOW*>(nm);
            if (di->item.mask & TVIF_CHILDREN)
                di->item.cChildren = di->item.lParam != 0 ? 1 : 0;
            return false;
        });
    TVITEMW it{};
    it.mask = TVIF_CHILDREN;
    it.hItem = full;
    ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(it.cChildren, 1);
    it.hItem = empty;
    ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(it.cChildren, 0);
    const int indent = static_cast<int>(SendMessageW(tree_, TVM_GETINDENT, 0, 0));
    for (HTREEITEM item : {full, empty})
    {
        const RECT r = ItemRect(item);
        // The same spot in both rows, half an indent left of the label. It is a button only where
        // children were reported.
        TVHITTESTINFO hit{{r.left - indent / 2, (r.top + r.bottom) / 2}, 0, nullptr};
        SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        EXPECT_EQ(hit.flags, item == full ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT);
    }
    // Expanding the one without children is refused before the parent is asked to fill it.
    heard_.clear();
    EXPECT_FALSE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(empty)));
    // The child count may be asked for here, but TVN_GETDISPINFOW is kept out of the log, so an
    // empty list still means that no expansion was announced.
    EXPECT_TRUE(Codes().empty());
    // The parent adds no child here, yet its answer of 1 is enough for the expansion to go ahead
    // and be told.
    EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(full)));
    EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
}

// The steps build on each other: each starts from the selection and the open items the one before
// has left, so a new step in the middle changes what follows.
TEST_F(TreeViewTest, KeysMoveThroughTheLevels)
{
    MakeTree(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_NOTOOLTIPS);
    // With TVS_NOTOOLTIPS the tree makes no tool tip window, so there is no handle to give.
    EXPECT_EQ(SendMessageW(tree_, TVM_GETTOOLTIPS, 0, 0), 0);
    HTREEITEM a = Insert(TVI_ROOT, u"a");
    HTREEITEM a1 = Insert(a, u"a1");
    HTREEITEM a2 = Insert(a, u"a2");
    HTREEITEM a21 = Insert(a2, u"a21");
    HTREEITEM b = Insert(TVI_ROOT, u"b");
    Listen();
    Settle();
    ClickItem(a);
    struct Step
    {
        WORD key;
        HTREEITEM caret;
        bool aOpen;
    };
    const Step steps[] = {
        {VK_RIGHT, a, true},    // opens
        {VK_RIGHT, a1, true},   // into the first child
        {VK_DOWN, a2, true},
        {VK_MULTIPLY, a2, true}, // opens everything below
        {VK_DOWN, a21, true},
        {VK_BACK, a2, true},    // to the parent
        {VK_LEFT, a2, true},    // closes a2
        {VK_DOWN, b, true},     // past the closed item
        {VK_HOME, a, true},
        {VK_LEFT, a, false},    // closes a
        {VK_END, b, false},
        {VK_UP, a, false},
    };
    for (const Step& st : steps)
    {
        Press(st.key);
        EXPECT_EQ(Next(nullptr, TVGN_CARET), st.caret) << st.key;
        EXPECT_EQ((State(a) & TVIS_EXPANDED) != 0, st.aOpen) << st.key;
    }
    // Closed by the Left key while a was still open, and no later step opened it again.
    EXPECT_FALSE(State(a2) & TVIS_EXPANDED);
    // Ctrl with the arrows scrolls, keeping the selection.
    Press(VK_DOWN, {VK_CONTROL});
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    (void)a21;
}

// With redraw off, 51 insertions and an expansion must not lead to any paint. Afterwards a single
// paint must show it all.
TEST_F(TreeViewTest, NothingIsDrawnWhileRedrawIsOff)
{
    MakeTree(TVS_HASBUTTONS);
    int prepaints = 0;
    Listen(
        [&](NMHDR* nm, LRESULT&)
        {
            // CDDS_PREPAINT comes once for a whole paint, so it counts paints and not rows. The
            // custom draw record starts with an NMCUSTOMDRAW, which is all that is needed here.
            if (nm->code == static_cast<UINT>(NM_CUSTOMDRAW) &&
                reinterpret_cast<NMCUSTOMDRAW*>(nm)->dwDrawStage == CDDS_PREPAINT)
                ++prepaints;
            return false;
        });
    Settle();
    prepaints = 0;
    SendMessageW(tree_, WM_SETREDRAW, FALSE, 0);
    HTREEITEM parent = Insert(TVI_ROOT, u"filled quietly");
    for (int i = 0; i < 50; ++i)
        Insert(parent, u"child");
    SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    UpdateWindow(tree_);
    Pump();
    EXPECT_EQ(prepaints, 0);
    // Nothing is invalidated by the test after this, so the one paint expected depends on the tree
    // marking itself for repainting when redraw comes back on.
    SendMessageW(tree_, WM_SETREDRAW, TRUE, 0);
    UpdateWindow(tree_);
    Pump();
    EXPECT_EQ(prepaints, 1);
    EXPECT_EQ(Next(parent, TVGN_NEXTVISIBLE), Next(parent, TVGN_CHILD));
}

// The item under the mouse takes the Explorer look's pale hover colour without being selected. The
// row above must keep the plain background.
TEST_F(TreeViewTest, TrackSelectShowsTheItemUnderTheMouse)
{
    MakeTree(TVS_HASBUTTONS | TVS_TRACKSELECT);
    HTREEITEM a = Insert(TVI_ROOT, u"first item");
    HTREEITEM b = Insert(TVI_ROOT, u"second item");
    SetWindowTheme(tree_, u"Explorer", nullptr);
    Settle();
    const RECT ra = ItemRect(a), rb = ItemRect(b);
    POINT p{rb.left + 10, (rb.top + rb.bottom) / 2};
    ClientToScreen(tree_, &p);
    MouseTo(p.x, p.y);
    Pump();
    UpdateWindow(tree_);
    EXPECT_EQ(PixelOf(tree_, rb.left + 1, rb.top + 1), RGB(229, 243, 255));
    EXPECT_EQ(PixelOf(tree_, ra.left + 1, ra.top + 1), GetSysColor(COLOR_WINDOW));
    TVHITTESTINFO hit{{rb.left + 10, rb.top + 2}, 0, nullptr};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), b);
}

// The window is destroyed from inside TVN_SELCHANGEDW, while the tree is still handling the click.
// The handler is entered again during DestroyWindow for the two deletions, and the control must
// then return from the click without using what has gone.
TEST_F(TreeViewTest, TheParentDestroyingTheTreeInANotification)
{
    MakeTree(TVS_HASBUTTONS);
    HTREEITEM a = Insert(TVI_ROOT, u"a", 1);
    Insert(TVI_ROOT, u"b", 2);
    int deleted = 0;
    Listen(
        [&](NMHDR* nm, LRESULT&)
        {
            if (nm->code == TVN_DELETEITEMW)
                ++deleted;
            if (nm->code == TVN_SELCHANGEDW)
                DestroyWindow(tree_);
            return false;
        });
    Settle();
    ClickItem(a);
    EXPECT_FALSE(IsWindow(tree_));
    EXPECT_EQ(deleted, 2); // every item told as the window went
}
} // namespace
} // namespace cctest
