/*
 * Checks the tree view's lookups, check boxes, label editing, owner drawing and the routing of
 * notifications. Most tests work on a real tree in a host window; the routing test hands made-up
 * records to OnNotifyReflect on trees that have no window. Two derived classes record what reaches
 * the virtual hooks: one keeps the base class's answer to a label edit, the other replaces the
 * hooks and notes their names.
 */
#include "BarsTestSupport.h"

#include "ui/NTreeView.h"

using namespace uitest;

namespace
{
class EditingTree : public NTreeView
{
public:
    // The base class decides and its answer is passed on unchanged, because the control keeps or
    // drops the new text according to it.
    LRESULT OnEndLabelEdit(NMHDR* header) override
    {
        const LRESULT answer = NTreeView::OnEndLabelEdit(header);
        answers.push_back(answer);
        return answer;
    }
    std::vector<LRESULT> answers;
};

class TreeViewTest : public BarTest
{
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        MakeHost();
        ASSERT_NE(tree.Create(host.Handle()), nullptr);
        // The check box style is set on the finished window and before a test adds its first item,
        // so that items start out with a check box.
        tree.ModifyStyle(0, TVS_EDITLABELS | TVS_HASBUTTONS | TVS_CHECKBOXES);
        SetWindowPos(tree.GetHwnd(), nullptr, 0, 0, 300, 200, SWP_NOZORDER);
    }
    HTREEITEM Add(HTREEITEM parent, const char16_t* text)
    {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        // Adding at the end keeps items in the order of the calls, on which the tests for the
        // first match rely.
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = const_cast<char16_t*>(text);
        // An arbitrary value, read back later through GetItemData.
        insert.item.lParam = 77;
        return tree.InsertItem(&insert);
    }
    EditingTree tree;
};

TEST_F(TreeViewTest, LookupsByTextIgnoreCaseAndTakeTheFirst)
{
    HTREEITEM root = Add(TVI_ROOT, u"Root");
    HTREEITEM leaf = Add(root, u"Leaf");
    HTREEITEM a = Add(root, u"Pictures");
    HTREEITEM b = Add(root, u"PICTURES");
    // Both children match when case is ignored, and the one added first wins, even when the search
    // text is spelled exactly like the second.
    EXPECT_EQ(tree.FindChild(root, u"pictures"), a);
    EXPECT_NE(tree.FindChild(root, u"PICTURES"), b);
    // An item without children gives null, as does a null search text below.
    EXPECT_EQ(tree.FindChild(leaf, u"anything"), nullptr);
    EXPECT_EQ(tree.FindSibling(leaf, u"leaf"), leaf);
    EXPECT_EQ(tree.FindSibling(a, u"Leaf"), nullptr); // only from the given item on
    EXPECT_EQ(tree.FindChild(root, nullptr), nullptr);
    EXPECT_EQ(tree.GetItemText(a, nullptr, 10), 0);
    // Room for 3 characters and the terminating null, so "Pictures" comes back as "Pic".
    WCHAR text[4] = {};
    EXPECT_NE(tree.GetItemText(a, text, 4), 0);
    EXPECT_EQ(std::u16string(text), u"Pic");
    EXPECT_EQ(tree.GetItemData(a), 77);
    EXPECT_EQ(tree.GetParentItem(a), root);
    EXPECT_EQ(tree.GetRoot(), root);
    EXPECT_EQ(tree.GetCount(), 4);
    RECT r{};
    EXPECT_NE(tree.GetItemRect(root, &r, true), 0);
    EXPECT_GT(r.right, r.left);
    tree.DeleteAllItems();
    EXPECT_EQ(tree.GetCount(), 0);
}

TEST_F(TreeViewTest, CheckStates)
{
    HTREEITEM item = Add(TVI_ROOT, u"Item");
    // The order goes down and up again on the same item, so bits left over from an earlier state
    // would show: 1 set on top of 2 must read as 1, not 3.
    for (int state : {2, 1, 0, 3})
    {
        tree.SetCheckState(item, state);
        EXPECT_EQ(tree.GetCheckState(item), state);
    }
}

TEST_F(TreeViewTest, LabelEditsKeepTheOldTextOnEscapeAndTakeTheNewOnEnter)
{
    HTREEITEM item = Add(TVI_ROOT, u"Old");
    tree.SelectItem(item);
    // The typed keys go to the window with the focus, so the tree gets it before editing starts.
    SetFocus(tree.GetHwnd());
    ASSERT_NE(tree.EditLabel(item), 0);
    cctest::Type(u"New");
    // Escape ends the edit without a text, the base class answers FALSE and the label stays "Old".
    cctest::Press(VK_ESCAPE);
    WCHAR text[20] = {};
    tree.GetItemText(item, text, 20);
    EXPECT_EQ(std::u16string(text), u"Old");
    ASSERT_NE(tree.EditLabel(item), 0);
    cctest::Type(u"New");
    // Enter ends it with a text. The answer is TRUE, which tells the control to store "New"; with
    // FALSE the old label would remain.
    cctest::Press(VK_RETURN);
    tree.GetItemText(item, text, 20);
    EXPECT_EQ(std::u16string(text), u"New");
    EXPECT_EQ(tree.answers, (std::vector<LRESULT>{FALSE, TRUE}));
    NMHDR click{tree.GetHwnd(), 0, static_cast<UINT>(NM_CLICK)};
    EXPECT_EQ(tree.OnNotifyReflect(0, reinterpret_cast<LPARAM>(&click)), 0);
}

TEST_F(TreeViewTest, OwnerDrawRectanglesTakeTheWindowColour)
{
    LoadDefaultSkin();
    NImage canvas(20, 20, 24, RGB(1, 2, 3));
    DRAWITEMSTRUCT item{};
    item.hDC = canvas.dc;
    item.rcItem = RECT{2, 2, 10, 10};
    // The record is passed in directly, with only the target and the rectangle filled in. The
    // rectangle covers 2 to 9 both ways, so pixel 5, 5 is painted and 12, 12 keeps the canvas
    // colour.
    tree.OnMessageReflect(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(GetPixel(canvas.dc, 5, 5), SkinColour(u"AppWindowBackColor"));
    EXPECT_EQ(GetPixel(canvas.dc, 12, 12), RGB(1, 2, 3));
}
} // namespace

namespace
{
// Notes which hook each notification reached.
class RecordingTree : public NTreeView
{
public:
    LRESULT Note(const char* hook)
    {
        hooks.emplace_back(hook);
        // Any value but 0 would do: OnNotifyReflect returns 0 for codes without a hook, so 7
        // proves that the hook's own result was passed back.
        return 7;
    }
    LRESULT OnBeginDrag(NMHDR*) override { return Note("OnBeginDrag"); }
    LRESULT OnBeginLabelEdit(NMHDR*) override { return Note("OnBeginLabelEdit"); }
    LRESULT OnBeginRightDrag(NMHDR*) override { return Note("OnBeginRightDrag"); }
    LRESULT OnDeleteItem(NMHDR*) override { return Note("OnDeleteItem"); }
    LRESULT OnEndLabelEdit(NMHDR*) override { return Note("OnEndLabelEdit"); }
    LRESULT OnGetDispInfo(NMHDR*) override { return Note("OnGetDispInfo"); }
    LRESULT OnGetInfoTip(NMHDR*) override { return Note("OnGetInfoTip"); }
    LRESULT OnItemExpanded(NMHDR*) override { return Note("OnItemExpanded"); }
    LRESULT OnItemExpanding(NMHDR*) override { return Note("OnItemExpanding"); }
    LRESULT OnKeyDown(NMHDR*) override { return Note("OnKeyDown"); }
    LRESULT OnSelChanged(NMHDR*) override { return Note("OnSelChanged"); }
    LRESULT OnSelChanging(NMHDR*) override { return Note("OnSelChanging"); }
    LRESULT OnSetDispInfo(NMHDR*) override { return Note("OnSetDispInfo"); }
    LRESULT OnSingleExpand(NMHDR*) override { return Note("OnSingleExpand"); }
    std::vector<std::string> hooks;
};

TEST_F(TreeViewTest, EachTreeNotificationReachesItsHookAndOthersNone)
{
    struct Route
    {
        UINT code;
        const char* hook;
    };
    const Route routes[] = {
        {TVN_BEGINDRAGW, "OnBeginDrag"},         {TVN_BEGINLABELEDITW, "OnBeginLabelEdit"},
        {TVN_BEGINRDRAGW, "OnBeginRightDrag"},   {TVN_DELETEITEMW, "OnDeleteItem"},
        {TVN_ENDLABELEDITW, "OnEndLabelEdit"},   {TVN_GETDISPINFOW, "OnGetDispInfo"},
        {TVN_GETINFOTIPW, "OnGetInfoTip"},       {TVN_ITEMEXPANDEDW, "OnItemExpanded"},
        {TVN_ITEMEXPANDINGW, "OnItemExpanding"}, {TVN_KEYDOWN, "OnKeyDown"},
        {TVN_SELCHANGEDW, "OnSelChanged"},       {TVN_SELCHANGINGW, "OnSelChanging"},
        {TVN_SETDISPINFOW, "OnSetDispInfo"},     {TVN_SINGLEEXPAND, "OnSingleExpand"},
    };
    RecordingTree tree;
    for (const Route& r : routes)
    {
        SCOPED_TRACE(r.hook);
        tree.hooks.clear();
        // The header is the first member of the record, so its address also serves as that of the
        // NMHDR. The recording hooks do not look at the rest, and one record type is enough for
        // all codes.
        NMTVDISPINFOW record{};
        record.hdr.code = r.code;
        EXPECT_EQ(tree.OnNotifyReflect(0, reinterpret_cast<LPARAM>(&record)), 7);
        EXPECT_EQ(tree.hooks, (std::vector<std::string>{r.hook}));
    }
    tree.hooks.clear();
    // TVN_ITEMCHANGINGW is a tree notification too, yet it has no hook and is answered with 0 like
    // the general ones.
    for (UINT other : {static_cast<UINT>(NM_CLICK), static_cast<UINT>(NM_CUSTOMDRAW), static_cast<UINT>(NM_RCLICK),
                       static_cast<UINT>(TVN_ITEMCHANGINGW), 0u})
    {
        NMTVDISPINFOW record{};
        record.hdr.code = other;
        EXPECT_EQ(tree.OnNotifyReflect(0, reinterpret_cast<LPARAM>(&record)), 0);
    }
    EXPECT_TRUE(tree.hooks.empty());
    // The plain tree allows everything and refuses only a cancelled label edit.
    NTreeView plain;
    for (const Route& r : routes)
    {
        NMTVDISPINFOW record{};
        record.hdr.code = r.code;
        // A text that is not null makes the label edit count as finished, so TVN_ENDLABELEDITW
        // gives 1 and the other codes give 0.
        record.item.pszText = const_cast<char16_t*>(u"x");
        EXPECT_EQ(plain.OnNotifyReflect(0, reinterpret_cast<LPARAM>(&record)), r.code == TVN_ENDLABELEDITW ? 1 : 0)
            << r.hook;
    }
}
} // namespace
