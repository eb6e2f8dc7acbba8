// The tree view's items: handles checked against their slots, the notifications that ask the
// parent, the rows of visible items kept up to date, and inserting, deleting, expanding,
// selecting and sorting.
#include "platform/comctl/TreeViewState.h"
#include "platform/user/Paint.h"

#include <algorithm>

namespace tvq::comctl::tree
{
// ---- Painting requests, deferred so that many changes cost one paint ----
void Invalidate(TreeState& s)
{
    // A request made while redraw is off leaves no trace in invalidPending, and one made while the
    // flag is set adds nothing. The flag therefore has to be cleared once the window is painted,
    // or later changes would stop reaching InvalidateRect.
    if (!s.redraw || s.invalidPending)
        return;
    s.invalidPending = true;
    InvalidateRect(s.window, nullptr, TRUE);
}

// ---- Notifications ----
LRESULT Notify(TreeState& s, UINT code, NMHDR* record)
{
    return SendNotify(s.window, code, record);
}

void FillShort(const TreeState& s, int slot, TVITEMW& item)
{
    // For kNone and the root the record stays zeroed, as NotifyTree made it. A null hItem is how
    // the parent sees that there is no old or no new item.
    if (slot <= kRoot)
        return;
    const Node& n = N(s, slot);
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    item.hItem = HandleOf(s, slot);
    item.state = n.state;
    item.stateMask = 0xFFFFu;
    item.lParam = n.data;
}

LRESULT NotifyTree(TreeState& s, UINT code, UINT action, int oldSlot, int newSlot, POINT drag)
{
    // The meaning of action depends on the code: the cause for selection changes, TVE_EXPAND or
    // TVE_COLLAPSE for expansion. SelectCaret and Expand take a nonzero answer to the "changing"
    // and "expanding" codes as a veto. The handler may delete or insert items, so callers take a
    // Ref beforehand and test it with Still afterwards.
    NMTREEVIEWW nm{};
    nm.action = action;
    FillShort(s, oldSlot, nm.itemOld);
    FillShort(s, newSlot, nm.itemNew);
    nm.ptDrag = drag;
    return Notify(s, code, &nm.hdr);
}

LRESULT NotifySimple(TreeState& s, UINT code)
{
    NMHDR nm{};
    return Notify(s, code, &nm);
}

// Asks the parent for the fields in mask. The text it gives is read up to the terminator and
// never past the buffer's length, wherever it points.
bool AskDisplay(TreeState& s, int slot, UINT mask, Shown& out)
{
    const Ref ref = RefOf(s, slot);
    // The buffer is zero-filled, so a parent that leaves both it and pszText alone gives an empty
    // text rather than garbage.
    std::vector<char16_t> buffer(kTextMax, u'\0');
    NMTVDISPINFOW di{};
    di.item.mask = mask | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    di.item.hItem = HandleOf(s, slot);
    di.item.state = N(s, slot).state;
    di.item.stateMask = 0xFFFFu;
    di.item.lParam = N(s, slot).data;
    di.item.pszText = buffer.data();
    di.item.cchTextMax = kTextMax;
    Notify(s, TVN_GETDISPINFOW, &di.hdr);
    // The handler may have deleted the item or caused its slot to be reused. The node reference is
    // fetched only after this test, because an insert made by the handler can also move the node
    // table.
    if (!Still(s, ref))
        return false;
    Node& n = N(s, slot);
    if (mask & TVIF_TEXT)
    {
        out.text.clear();
        const char16_t* text = di.item.pszText;
        if (text && text != LPSTR_TEXTCALLBACKW)
        {
            // The parent may have changed cchTextMax or pointed pszText at its own string, so the
            // length is clamped again. A value of 10 reads at most 9 units, and zero or a negative
            // value reads none.
            const int limit = std::clamp(di.item.cchTextMax, 0, kTextMax);
            const int maxUnits = limit > 0 ? limit - 1 : 0;
            int len = 0;
            while (len < maxUnits && text[len])
                ++len;
            out.text.assign(text, static_cast<size_t>(len));
        }
    }
    if (mask & TVIF_IMAGE)
        out.image = di.item.iImage;
    if (mask & TVIF_SELECTEDIMAGE)
        out.selectedImage = di.item.iSelectedImage;
    if (mask & TVIF_CHILDREN)
        out.children = di.item.cChildren;
    // The parent may keep what it gave as the item's own from now on.
    if (di.item.mask & TVIF_DI_SETITEM)
    {
        // A field is stored only while it is still marked as a callback, so a value the parent set
        // directly during the notification is not overwritten by the answer.
        if ((mask & TVIF_TEXT) && n.textCallback)
        {
            n.text = out.text;
            n.textCallback = false;
        }
        if ((mask & TVIF_IMAGE) && n.image == I_IMAGECALLBACK)
            n.image = out.image;
        if ((mask & TVIF_SELECTEDIMAGE) && n.selectedImage == I_IMAGECALLBACK)
            n.selectedImage = out.selectedImage;
        if ((mask & TVIF_CHILDREN) && n.children == I_CHILDRENCALLBACK)
            n.children = out.children;
    }
    return true;
}

// The text shown for an item; false when the item went away meanwhile.
bool TextOf(TreeState& s, int slot, std::u16string& text)
{
    const Node& n = N(s, slot);
    if (!n.textCallback)
    {
        text = n.text;
        return true;
    }
    Shown shown;
    // The reference n must not be used after this call, since the notification inside it can move
    // the node table.
    if (!AskDisplay(s, slot, TVIF_TEXT, shown))
        return false;
    text = std::move(shown.text);
    return true;
}

bool HasChildren(TreeState& s, int slot)
{
    const Node& n = N(s, slot);
    // Without an explicit setting the links decide. Otherwise a fixed value wins over the links,
    // so an item set to 0 counts as childless here even when children are linked under it.
    if (!n.childrenSet || n.children == I_CHILDRENAUTO)
        return n.first != kNone;
    if (n.children == I_CHILDRENCALLBACK)
    {
        Shown shown;
        if (!AskDisplay(s, slot, TVIF_CHILDREN, shown))
            return false;
        // The node is read again because the parent may have inserted children while answering.
        // Real children then count even if the answer was 0.
        return shown.children != 0 || N(s, slot).first != kNone;
    }
    return n.children != 0;
}

// ---- Rows ----
// The first item after slot in the order of rows, going into children only when expanded.
int NextShown(const TreeState& s, int slot, int within)
{
    const Node& n = N(s, slot);
    // The root counts as open whatever its state says, because it has no row of its own and its
    // children are the top items.
    if ((n.state & TVIS_EXPANDED || slot == kRoot) && n.first != kNone)
        return n.first;
    // Climbs until the item or one of its parents has a following sibling. If A is open with
    // children B and C, and D follows A, the order is A, B, C, D. With within set to A, the climb
    // from C stops at A and gives kNone, so the walk stays inside A's subtree.
    for (int p = slot; p != kNone && p != within && p != kRoot; p = N(s, p).parent)
        if (N(s, p).next != kNone)
            return N(s, p).next;
    return kNone;
}

void RebuildRows(TreeState& s)
{
    // Items that were shown before but are hidden now would otherwise keep an old index. The list
    // may also name slots released since the last build; writing there does no harm, as Allocate
    // resets the record.
    for (int slot : s.rows)
        if (slot < static_cast<int>(s.nodes.size()))
            N(s, slot).row = -1;
    s.rows.clear();
    for (int slot = N(s, kRoot).first; slot != kNone; slot = NextShown(s, slot))
    {
        N(s, slot).row = static_cast<int>(s.rows.size());
        s.rows.push_back(slot);
    }
    s.rowsDirty = false;
}

void Renumber(TreeState& s, size_t from)
{
    // Restores the rule that rows[i] and the row field of that node name each other, for the part
    // of the list behind an insertion or removal.
    for (size_t i = from; i < s.rows.size(); ++i)
        N(s, s.rows[i]).row = static_cast<int>(i);
}

int PageRows(const TreeState& s)
{
    const RECT client = ClientRect(s.window);
    // Counts whole rows only: a client height of 105 with items of 20 gives 5. The result is at
    // least 1 even for an empty window, and the inner max prevents a division by zero.
    return std::max(1, static_cast<int>(client.bottom) / std::max(1, s.itemHeight));
}

void ClampTop(TreeState& s)
{
    // The largest top still fills the last page: 12 rows with 5 to a page give 7. The item at the
    // top is remembered in topSlot so that EnsureRows can find it again after the rows were
    // rebuilt.
    const int most = std::max(0, static_cast<int>(s.rows.size()) - PageRows(s));
    s.top = std::clamp(s.top, 0, most);
    s.topSlot = s.rows.empty() ? kNone : s.rows[static_cast<size_t>(s.top)];
}

void EnsureRows(TreeState& s)
{
    if (!s.rowsDirty)
        return;
    RebuildRows(s);
    // The view follows the item that was at its top, so inserting or sorting above it does not
    // shift what the user sees. If that item is gone or hidden, the old index is kept and merely
    // clamped.
    if (s.topSlot != kNone && s.topSlot < static_cast<int>(s.nodes.size()) && N(s, s.topSlot).live &&
        N(s, s.topSlot).row >= 0)
        s.top = N(s, s.topSlot).row;
    ClampTop(s);
}

// The row of a visible item, or -1.
int RowOf(TreeState& s, int slot)
{
    EnsureRows(s);
    if (slot <= kRoot)
        return -1;
    const int row = N(s, slot).row;
    // The stored index counts only when the list points back to the same slot, which rules out an
    // index left over from earlier rows.
    return row >= 0 && row < static_cast<int>(s.rows.size()) && s.rows[static_cast<size_t>(row)] == slot ? row : -1;
}

// Works from links and states alone, so it needs no current rows. A chain that ends in kNone
// before reaching the root belongs to a detached item, which counts as not shown.
bool Shows(TreeState& s, int slot)
{
    // Shown when the root reaches it through expanded items.
    for (int p = N(s, slot).parent; p != kRoot; p = N(s, p).parent)
        if (p == kNone || !(N(s, p).state & TVIS_EXPANDED))
            return false;
    return true;
}

void RowsAfterExpand(TreeState& s, int slot)
{
    // Dirty rows are left alone, since the next rebuild picks up the new state anyway.
    if (s.rowsDirty)
        return;
    const int row = RowOf(s, slot);
    if (row < 0)
        return;
    std::vector<int> added;
    // Collects the visible descendants, including those of children that were already open. For an
    // item in row 4 with three of them, they go in as rows 5 to 7 and numbering resumes from row
    // 5.
    for (int c = N(s, slot).first; c != kNone; c = NextShown(s, c, slot))
        added.push_back(c);
    s.rows.insert(s.rows.begin() + row + 1, added.begin(), added.end());
    Renumber(s, static_cast<size_t>(row) + 1);
}

void RowsAfterCollapse(TreeState& s, int slot)
{
    if (s.rowsDirty)
        return;
    const int row = RowOf(s, slot);
    if (row < 0)
        return;
    const int level = N(s, slot).level;
    size_t end = static_cast<size_t>(row) + 1;
    // Descendants directly follow their ancestor and have a greater level, so the run ends at the
    // first row that is not deeper. After row 4 at level 1, rows with levels 2, 3, 2, 1 end the
    // run at row 8, and rows 5 to 7 are removed.
    while (end < s.rows.size() && N(s, s.rows[end]).level > level)
        N(s, s.rows[end++]).row = -1;
    s.rows.erase(s.rows.begin() + row + 1, s.rows.begin() + static_cast<std::ptrdiff_t>(end));
    Renumber(s, static_cast<size_t>(row) + 1);
}

// A new item in the rows: appended in place when it goes at their end, else the rows are
// built again when next needed.
void RowsAfterInsert(TreeState& s, int slot)
{
    if (s.rowsDirty || !Shows(s, slot))
        return;
    // The item goes last only if neither it nor any of its parents has a following sibling,
    // because such a sibling would own a later row. This reads the links, so the item must be
    // linked before the call.
    bool atEnd = N(s, slot).next == kNone;
    for (int p = N(s, slot).parent; atEnd && p != kRoot; p = N(s, p).parent)
        atEnd = N(s, p).next == kNone;
    if (!atEnd)
    {
        s.rowsDirty = true;
        return;
    }
    N(s, slot).row = static_cast<int>(s.rows.size());
    s.rows.push_back(slot);
}

void UpdateScrollBars(TreeState& s)
{
    // Cleared before the style test, so a control without scroll bars does not stay marked as
    // needing an update.
    s.scrollDirty = false;
    const DWORD style = Style(s);
    if (style & TVS_NOSCROLL)
        return;
    EnsureRows(s);
    ClampTop(s);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive. With 12 rows and a page of 5, the range 0 to 11 lets the thumb reach
    // 11 - 5 + 1 = 7, the same limit that ClampTop uses.
    si.nMax = std::max(0, static_cast<int>(s.rows.size()) - 1);
    si.nPage = static_cast<UINT>(PageRows(s));
    si.nPos = s.top;
    SetScrollInfo(s.window, SB_VERT, &si, TRUE);
    if (!(style & TVS_NOHSCROLL))
    {
        // Measured after the vertical bar was set, because showing or hiding that bar changes the
        // client width.
        const RECT client = ClientRect(s.window);
        SCROLLINFO h{};
        h.cbSize = sizeof(h);
        h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        h.nMin = 0;
        h.nMax = std::max(0, s.contentWidth - 1);
        h.nPage = static_cast<UINT>(std::max<LONG>(1, client.right));
        h.nPos = s.xOffset;
        SetScrollInfo(s.window, SB_HORZ, &h, TRUE);
    }
}

void Changed(TreeState& s)
{
    // Marks the scroll bars as stale without touching them, so a run of inserts does not recompute
    // them each time. UpdateScrollBars does the work and clears the mark.
    s.scrollDirty = true;
    Invalidate(s);
}

void SetTop(TreeState& s, int top)
{
    // Must come before the old value is read: bringing the rows up to date can itself move top to
    // follow topSlot, and that would spoil the comparison below.
    EnsureRows(s);
    const int old = s.top;
    s.top = top;
    ClampTop(s);
    if (s.top != old)
    {
        s.scrollDirty = true;
        Invalidate(s);
    }
}

// ---- Structure ----
int Allocate(TreeState& s)
{
    int slot;
    // Freed slots are reused first, the latest one first. Only when none is left does the table
    // grow, and that growth can move it and invalidate every Node reference held by a caller.
    if (!s.freeSlots.empty())
    {
        slot = s.freeSlots.back();
        s.freeSlots.pop_back();
    }
    else
    {
        slot = static_cast<int>(s.nodes.size());
        s.nodes.emplace_back();
    }
    Node& n = N(s, slot);
    // Each use of a slot gets a new generation, so handles and Refs to its former item no longer
    // match: a slot released at generation 3 comes back as 4. After kMaxGeneration it restarts at
    // 1, so a live item never has generation 0.
    const uint32_t generation = n.generation >= kMaxGeneration ? 1 : n.generation + 1;
    n = Node{};
    n.generation = generation;
    n.live = true;
    ++s.count;
    return slot;
}

void Release(TreeState& s, int slot)
{
    // Frees the record alone. Links from neighbours and the slots remembered as caret, drop
    // target, hot item and so on are not touched here, which is why DeleteItem clears them first.
    Node& n = N(s, slot);
    const uint32_t generation = n.generation;
    n = Node{};
    n.generation = generation; // the next use of the slot gets the following one
    s.freeSlots.push_back(slot);
    --s.count;
}

void Unlink(TreeState& s, int slot)
{
    Node& n = N(s, slot);
    // An item without a parent is already unlinked, so calling this twice is harmless. The item's
    // own children stay linked to it.
    if (n.parent == kNone)
        return;
    Node& p = N(s, n.parent);
    if (n.prev != kNone)
        N(s, n.prev).next = n.next;
    else
        p.first = n.next;
    if (n.next != kNone)
        N(s, n.next).prev = n.prev;
    else
        p.last = n.prev;
    n.parent = n.prev = n.next = kNone;
    // Counts changes to the links, so that SortChildren can notice a comparison callback that
    // altered the tree.
    ++s.changes;
}

// Links slot under parent after the sibling `after` (kNone: first).
void LinkAfter(TreeState& s, int slot, int parent, int after)
{
    // The slot must be unlinked and `after` must be a child of parent or kNone, as old links are
    // simply overwritten. Neither the level nor the rows are updated: InsertItem does both, and
    // sorting keeps the level because the parent stays the same.
    Node& n = N(s, slot);
    Node& p = N(s, parent);
    n.parent = parent;
    n.prev = after;
    n.next = after == kNone ? p.first : N(s, after).next;
    if (n.next != kNone)
        N(s, n.next).prev = slot;
    else
        p.last = slot;
    if (after != kNone)
        N(s, after).next = slot;
    else
        p.first = slot;
    ++s.changes;
}

int CompareText(const std::u16string& a, const std::u16string& b)
{
    // Compares UTF-16 units with only A to Z folded to lower case, so "a" sorts before "B"
    // although B has the smaller code. Other letters compare by their unit value. When one text is
    // the beginning of the other, the shorter comes first.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void SetFields(TreeState& s, int slot, const TVITEMEXW& item, bool inserting)
{
    Node& n = N(s, slot);
    const UINT mask = item.mask;
    if (mask & TVIF_TEXT)
    {
        // The callback marker is a special pointer value and must not be read as a string. A null
        // pointer gives an empty text of the item's own, not a callback.
        n.textCallback = item.pszText == LPSTR_TEXTCALLBACKW;
        if (n.textCallback || !item.pszText)
            n.text.clear();
        else
            n.text = item.pszText;
    }
    if (mask & TVIF_IMAGE)
        n.image = item.iImage;
    if (mask & TVIF_SELECTEDIMAGE)
        n.selectedImage = item.iSelectedImage;
    if (mask & TVIF_CHILDREN)
    {
        n.children = item.cChildren;
        n.childrenSet = true;
    }
    if (mask & TVIF_PARAM)
        n.data = item.lParam;
    if (mask & TVIF_STATE)
    {
        // The selection and the drop highlight belong to the control's own requests.
        UINT changeable = item.stateMask & ~static_cast<UINT>(TVIS_EXPANDEDONCE);
        // Only an insert drops these bits. SetItem lets them through and afterwards puts
        // TVIS_SELECTED back if the item is the caret.
        if (inserting)
            changeable &= ~static_cast<UINT>(TVIS_SELECTED | TVIS_DROPHILITED);
        // Bits outside the mask survive. With a state of 0x22, a changeable mask of 0x02 and a new
        // value of 0x00, the result is 0x20.
        n.state = (n.state & ~changeable) | (item.state & changeable);
    }
    if (mask & TVIF_INTEGRAL)
        n.integral = std::max(1, item.iIntegral);
    if (mask & TVIF_STATEEX)
        n.stateEx = item.uStateEx;
    if (mask & TVIF_EXPANDEDIMAGE)
        n.expandedImage = item.iExpandedImage;
}

HTREEITEM InsertItem(TreeState& s, const TVINSERTSTRUCTW* is)
{
    if (!is)
        return nullptr;
    // Every failure in this method returns before Allocate, so a refused insert leaves no
    // half-made item behind.
    const int parent = ParentSlotOf(s, is->hParent);
    if (parent == kNone)
        return nullptr;
    int after = kNone;
    const HTREEITEM where = is->hInsertAfter;
    if (where == TVI_FIRST)
        after = kNone;
    else if (where == TVI_LAST || where == nullptr)
        after = N(s, parent).last;
    else if (where == TVI_SORT)
    {
        std::u16string text;
        // A callback text is not asked for here; the item is then placed as if its text were
        // empty.
        if ((is->item.mask & TVIF_TEXT) && is->item.pszText && is->item.pszText != LPSTR_TEXTCALLBACKW)
            text = is->item.pszText;
        after = N(s, parent).last;
        // Stops at the first sibling with a greater text, which presumes the siblings are sorted
        // already. Inserting "b" among "a", "b", "c" puts it after the existing "b". Siblings with
        // callback text are passed over, and without a greater one the item goes last.
        for (int c = N(s, parent).first; c != kNone; c = N(s, c).next)
            if (!N(s, c).textCallback && CompareText(text, N(s, c).text) < 0)
            {
                after = N(s, c).prev;
                break;
            }
    }
    else
    {
        after = SlotOf(s, where);
        if (after == kNone || N(s, after).parent != parent)
            return nullptr;
    }
    const int slot = Allocate(s); // may move the table: no references held across it
    TVITEMEXW item{};
    // The longer record is read only when a mask bit asks for one of its fields. A caller may have
    // passed the shorter structure, and reading more than sizeof(TVITEMW) would then run past its
    // end.
    if (is->item.mask & (TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE))
        item = is->itemex;
    else
        std::copy_n(reinterpret_cast<const unsigned char*>(&is->item), sizeof(TVITEMW),
                    reinterpret_cast<unsigned char*>(&item));
    SetFields(s, slot, item, true);
    Node& n = N(s, slot);
    // The level must be exactly one more than the parent's, since RowsAfterCollapse finds
    // descendants by comparing levels.
    n.level = N(s, parent).level + 1;
    // State image 1 is the unchecked box. It is applied only if the insert gave no state image of
    // its own.
    if ((Style(s) & TVS_CHECKBOXES) && !(n.state & TVIS_STATEIMAGEMASK))
        n.state |= INDEXTOSTATEIMAGEMASK(1);
    LinkAfter(s, slot, parent, after);
    RowsAfterInsert(s, slot);
    Changed(s);
    return HandleOf(s, slot);
}


// Deletes the item and everything under it; kRoot deletes every item. The parent hears
// TVN_DELETEITEMW for each while its handle still answers queries.
bool DeleteItem(TreeState& s, int slot)
{
    if (slot != kRoot && !Valid(s, slot))
        return false;
    if (s.editSlot != kNone && IsAncestor(s, slot, s.editSlot))
        EndEdit(s, true);
    // The tests are repeated because the item or the whole control may have gone away while the
    // edit was being ended.
    if (s.dead || (slot != kRoot && !Valid(s, slot)))
        return false;
    // The selection moves off a deleted item first, to a sibling or the parent.
    if (slot != kRoot && s.caret != kNone && IsAncestor(s, slot, s.caret))
    {
        const Ref ref = RefOf(s, slot);
        const Node& n = N(s, slot);
        // Prefers the next sibling, then the previous one, then the parent. The root cannot be
        // selected, so deleting the only top item leaves no selection.
        const int next = n.next != kNone ? n.next : n.prev != kNone ? n.prev : n.parent != kRoot ? n.parent : kNone;
        // If the move fails, for instance because the parent vetoed it, the caret still must not
        // stay on an item about to go. It is then cleared here without a further notification.
        if (!SelectCaret(s, next, TVC_UNKNOWN, false) && Still(s, ref) && Valid(s, s.caret))
        {
            N(s, s.caret).state &= ~static_cast<UINT>(TVIS_SELECTED);
            s.caret = kNone;
        }
        // A handler already deleted the item during the selection change. That counts as success
        // as long as the control itself is alive.
        if (!Still(s, ref))
            return !s.dead;
    }
    // Collect the items (parents before children), detach them, then tell and free them.
    std::vector<Ref> gone;
    if (slot != kRoot)
        gone.push_back(RefOf(s, slot));
    else
        for (int c = N(s, kRoot).first; c != kNone; c = N(s, c).next)
            gone.push_back(RefOf(s, c));
    // The list grows while it is walked, which collects the whole subtree level by level. It is
    // indexed because push_back would invalidate iterators.
    for (size_t i = 0; i < gone.size(); ++i)
        for (int c = N(s, gone[i].slot).first; c != kNone; c = N(s, c).next)
            gone.push_back(RefOf(s, c));
    for (const Ref& r : gone)
        N(s, r.slot).detached = true;
    if (slot == kRoot)
    {
        // The root itself has no parent to be unlinked from, so its ends are cleared and the
        // change is counted by hand, as Unlink would do.
        N(s, kRoot).first = N(s, kRoot).last = kNone;
        ++s.changes;
    }
    else
        Unlink(s, slot);
    // Done before the first TVN_DELETEITEMW, so that a handler asking for the caret or the drop
    // target does not get an item that is already detached.
    for (const Ref& r : gone)
    {
        if (s.caret == r.slot)
            s.caret = kNone;
        if (s.drop == r.slot)
            s.drop = kNone;
        if (s.hot == r.slot)
            s.hot = kNone;
        if (s.mark == r.slot)
            s.mark = kNone;
        if (s.pressSlot == r.slot)
            s.pressSlot = kNone;
        if (s.topSlot == r.slot)
            s.topSlot = kNone; // the slot may serve another item soon
    }
    // The rows still name the detached slots. Marking them now makes any query from a handler
    // rebuild them from the root, which no longer reaches those items.
    s.rowsDirty = true;
    // Children first, so that a parent's record outlives its children's.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
    {
        if (s.dead)
            return false;
        const Node& n = N(s, it->slot);
        // An earlier handler may have caused this slot to be released or reused; the generation
        // shows it, and the new occupant is left alone.
        if (!n.live || n.generation != it->generation)
            continue;
        NMTREEVIEWW nm{};
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        nm.itemOld.hItem = HandleOf(s, it->slot);
        nm.itemOld.lParam = n.data;
        Notify(s, TVN_DELETEITEMW, &nm.hdr);
        if (s.dead)
            return false;
        // Looked up again because the handler may have inserted items and so moved the table.
        Node& after = N(s, it->slot);
        if (after.live && after.generation == it->generation)
            Release(s, it->slot);
    }
    if (!s.dead)
    {
        if (slot == kRoot)
        {
            s.top = 0;
            s.topSlot = kNone;
            s.xOffset = 0;
            s.contentWidth = 0;
        }
        Changed(s);
    }
    return true;
}

// ---- Expanding ----

bool Expand(TreeState& s, int slot, UINT code, bool byUser, UINT cause)
{
    if (!Valid(s, slot))
        return false;
    const Ref ref = RefOf(s, slot);
    UINT action = code & TVE_ACTIONMASK;
    // Resolved to a definite action at once, so the notifications below name an expand or a
    // collapse and not a toggle.
    if (action == TVE_TOGGLE)
        action = (N(s, slot).state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
    const bool expanded = N(s, slot).state & TVIS_EXPANDED;
    if (action == TVE_EXPAND)
    {
        // Expanding an open item succeeds without telling the parent. A partial expand goes on,
        // because its flag still has to be set.
        if (expanded && !(code & TVE_EXPANDPARTIAL))
            return true;
        if (!HasChildren(s, slot) || !Still(s, ref))
            return false;
    }
    else if (action == TVE_COLLAPSE)
    {
        // Collapsing a closed item fails, except with a reset, which still has children to delete.
        if (!expanded && !(code & TVE_COLLAPSERESET))
            return false;
    }
    else
        return false;
    // Expanding by a message tells the parent only until the item was expanded once.
    const bool tell = byUser || !(N(s, slot).state & TVIS_EXPANDEDONCE);
    if (tell)
    {
        // A nonzero answer stops the action. This is also where a parent can fill in children on
        // demand, so the node is read again afterwards.
        if (NotifyTree(s, TVN_ITEMEXPANDINGW, action, kNone, slot) || !Still(s, ref))
            return false;
    }
    Node& n = N(s, slot);
    if (action == TVE_EXPAND)
    {
        // Children inserted by the handler got no rows, as the item was still closed then, and are
        // added here once. If the handler opened the item itself, this test keeps their rows from
        // being added twice.
        if (!(n.state & TVIS_EXPANDED))
        {
            n.state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
            RowsAfterExpand(s, slot);
        }
        if (code & TVE_EXPANDPARTIAL)
            N(s, slot).state |= TVIS_EXPANDPARTIAL;
        else
            N(s, slot).state &= ~static_cast<UINT>(TVIS_EXPANDPARTIAL);
        // A fixed children flag that the filling proved wrong loses its button.
        if (N(s, slot).first == kNone && N(s, slot).childrenSet && N(s, slot).children == 1)
            N(s, slot).children = 0;
    }
    else
    {
        // The caret would vanish with the collapsed rows, so it is moved to the item itself
        // further down. The item being the caret already needs no move.
        const bool caretInside = s.caret != kNone && s.caret != slot && IsAncestor(s, slot, s.caret);
        if (n.state & TVIS_EXPANDED)
        {
            RowsAfterCollapse(s, slot);
            N(s, slot).state &= ~static_cast<UINT>(TVIS_EXPANDED | TVIS_EXPANDPARTIAL);
        }
        if (caretInside)
        {
            SelectCaret(s, slot, cause, false);
            if (!Still(s, ref))
                return false;
        }
        if (code & TVE_COLLAPSERESET)
        {
            // Forgetting the first expansion makes the next expand by a message notify the parent
            // again, so that it can supply the deleted children anew.
            N(s, slot).state &= ~static_cast<UINT>(TVIS_EXPANDEDONCE);
            // The first child is looked up anew each time, because handlers run by DeleteItem can
            // change the list of children.
            while (!s.dead && Valid(s, slot) && N(s, slot).first != kNone)
                if (!DeleteItem(s, N(s, slot).first))
                    break;
            if (!Still(s, ref))
                return false;
        }
    }
    ClampTop(s);
    Changed(s);
    if (tell)
    {
        NotifyTree(s, TVN_ITEMEXPANDEDW, action, kNone, slot);
        if (!Still(s, ref))
            return false;
    }
    return true;
}

void ExpandAll(TreeState& s, int slot)
{
    // Expanding may fill children on demand: walk what is there after each step.
    std::vector<Ref> todo{RefOf(s, slot)};
    while (!todo.empty() && !s.dead)
    {
        const Ref r = todo.back();
        todo.pop_back();
        if (!Still(s, r))
            continue;
        Expand(s, r.slot, TVE_EXPAND, true, TVC_BYKEYBOARD);
        if (!Still(s, r))
            continue;
        // Pushed from last to first, so the first child is taken off the stack first and items
        // open from top to bottom.
        for (int c = N(s, r.slot).last; c != kNone; c = N(s, c).prev)
            todo.push_back(RefOf(s, c));
    }
}

// Expands the item's parents so that it shows.
bool Reveal(TreeState& s, int slot)
{
    const Ref ref = RefOf(s, slot);
    std::vector<Ref> chain;
    for (int p = N(s, slot).parent; p != kRoot && p != kNone; p = N(s, p).parent)
        chain.push_back(RefOf(s, p));
    bool expandedAny = false;
    // Opens the outermost parent first. Each step can notify the parent window, so every entry is
    // checked again before use. The result tells that an expansion was attempted, not that it
    // succeeded.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (Still(s, *it) && !(N(s, it->slot).state & TVIS_EXPANDED))
        {
            Expand(s, it->slot, TVE_EXPAND, false);
            expandedAny = true;
        }
    return Still(s, ref) && expandedAny;
}

void ScrollIntoView(TreeState& s, int slot)
{
    const int row = RowOf(s, slot);
    if (row < 0)
        return;
    const int page = PageRows(s);
    // Scrolls no further than needed: an item above the view becomes the top row, one below it the
    // bottom row. With 5 rows to a page and top at 0, row 7 gives a top of 3, showing rows 3 to 7.
    if (row < s.top)
        SetTop(s, row);
    else if (row >= s.top + page)
        SetTop(s, row - page + 1);
}

// ---- Selection ----
bool SelectCaret(TreeState& s, int slot, UINT cause, bool singleExpand)
{
    if (slot != kNone && !Valid(s, slot))
        return false;
    // Selecting the current caret again sends no selection notifications; it just brings the item
    // into view.
    if (slot == s.caret)
    {
        if (slot != kNone)
        {
            Reveal(s, slot);
            if (Valid(s, slot))
                ScrollIntoView(s, slot);
        }
        return true;
    }
    const Ref ref = RefOf(s, slot);
    const int old = s.caret;
    const Ref oldRef = RefOf(s, old);
    // On a veto nothing has been changed yet, so there is nothing to undo.
    if (NotifyTree(s, TVN_SELCHANGINGW, cause, old, slot))
        return false;
    if (s.dead || (slot != kNone && !Still(s, ref)))
        return false;
    if (s.caret != old) // the parent moved the selection itself meanwhile
        return false;
    if (old != kNone && Still(s, oldRef))
        N(s, old).state &= ~static_cast<UINT>(TVIS_SELECTED);
    // The caret and its selected state are in place before Reveal, whose notifications can run
    // parent code that asks for the selection.
    s.caret = slot;
    if (slot != kNone)
    {
        N(s, slot).state |= TVIS_SELECTED;
        Reveal(s, slot);
        if (!Still(s, ref))
            return false;
        ScrollIntoView(s, slot);
    }
    Invalidate(s);
    NotifyTree(s, TVN_SELCHANGEDW, cause, Still(s, oldRef) ? old : kNone, slot);
    if (s.dead)
        return false;
    // Moves made by DeleteItem and Expand pass singleExpand as false, so that they do not open or
    // close further items as a side effect.
    if (singleExpand && (Style(s) & TVS_SINGLEEXPAND) && Still(s, ref) && slot != kNone)
        SingleExpand(s, Still(s, oldRef) ? old : kNone, slot);
    return !s.dead;
}

bool SingleExpand(TreeState& s, int oldCaret, int slot)
{
    const Ref ref = RefOf(s, slot);
    const Ref oldRef = RefOf(s, oldCaret);
    const LRESULT answer = NotifyTree(s, TVN_SINGLEEXPAND, TVC_UNKNOWN, oldCaret, slot);
    if (s.dead)
        return false;
    // The old item stays open if it is an ancestor of the new one, as collapsing it would hide the
    // new selection. The parent's answer or the extended style can also prevent the collapse.
    if (!(answer & TVNRET_SKIPOLD) && oldCaret != kNone && Still(s, oldRef) && !IsAncestor(s, oldCaret, slot) &&
        !(s.exStyle & TVS_EX_NOSINGLECOLLAPSE))
        Expand(s, oldCaret, TVE_COLLAPSE, true);
    if (!(answer & TVNRET_SKIPNEW) && Still(s, ref))
        Expand(s, slot, TVE_EXPAND, true);
    return !s.dead;
}

void SetDrop(TreeState& s, int slot)
{
    // The old target may have been deleted, hence the test. The new slot is not tested, so callers
    // must pass a live item or kNone.
    if (Valid(s, s.drop))
        N(s, s.drop).state &= ~static_cast<UINT>(TVIS_DROPHILITED);
    s.drop = slot;
    if (slot != kNone)
        N(s, slot).state |= TVIS_DROPHILITED;
    Invalidate(s);
}

// ---- Sorting ----
// A merge sort: it finishes and stays inside its arrays whatever the comparison answers, even
// answers that contradict each other.
template <class Less>
void MergeSort(std::vector<int>& order, Less less)
{
    std::vector<int> scratch(order.size());
    // Merges runs of 1, then 2, then 4 and so on. Five entries take three passes, the last merging
    // four with one; clamping mid and hi handles such short runs.
    for (size_t width = 1; width < order.size(); width *= 2)
    {
        for (size_t lo = 0; lo < order.size(); lo += 2 * width)
        {
            const size_t mid = std::min(lo + width, order.size());
            const size_t hi = std::min(lo + 2 * width, order.size());
            size_t a = lo, b = mid, out = lo;
            // The right-hand entry is taken only when it is strictly less, so equal entries keep
            // their former order.
            while (a < mid && b < hi)
                scratch[out++] = less(order[b], order[a]) ? order[b++] : order[a++];
            while (a < mid)
                scratch[out++] = order[a++];
            while (b < hi)
                scratch[out++] = order[b++];
        }
        // Each pass has written every position of scratch, so the swap yields a complete order for
        // the next width.
        order.swap(scratch);
    }
}

// Sorts the children of an item (kRoot: the top items). The comparison sees only copies of the
// items' data, so a callback that changes the tree meanwhile reaches nothing freed; the new
// order is applied only when the children are still the same ones.
bool SortChildren(TreeState& s, int parent, bool recurse, PFNTVCOMPARE compare, LPARAM sortData)
{
    const Ref parentRef = RefOf(s, parent);
    std::vector<int> children;
    for (int c = N(s, parent).first; c != kNone; c = N(s, c).next)
        children.push_back(c);
    if (children.size() > 1)
    {
        std::vector<Ref> refs;
        std::vector<LPARAM> data;
        std::vector<std::u16string> texts;
        for (int c : children)
        {
            refs.push_back(RefOf(s, c));
            data.push_back(N(s, c).data);
        }
        // Texts are gathered before sorting, because a callback text asks the parent, which may
        // change the tree. If an item disappears meanwhile, the sort is given up with the order
        // untouched.
        if (!compare)
        {
            texts.resize(children.size());
            for (size_t i = 0; i < children.size(); ++i)
                if (!Still(s, refs[i]) || !TextOf(s, children[i], texts[i]))
                    return false;
        }
        const uint64_t before = s.changes;
        std::vector<int> order(children.size());
        // The entries are positions in the arrays above, not slots. Slots 7, 3, 9 with texts "c",
        // "a", "b" give the order 1, 2, 0 and so are linked as 3, 9, 7.
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        if (compare)
            MergeSort(order, [&](int a, int b)
                      { return compare(data[static_cast<size_t>(a)], data[static_cast<size_t>(b)], sortData) < 0; });
        else
            MergeSort(order, [&](int a, int b)
                      { return CompareText(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)]) < 0; });
        if (s.dead || !Still(s, parentRef) || s.changes != before)
            return false;
        for (const Ref& r : refs)
            if (!Still(s, r))
                return false;
        // All children are unlinked before the first is linked again, since LinkAfter expects an
        // unlinked slot. No parent code runs in between, so nobody sees the list half built.
        for (int c : children)
            Unlink(s, c);
        int after = kNone;
        for (int i : order)
        {
            LinkAfter(s, children[static_cast<size_t>(i)], parent, after);
            after = children[static_cast<size_t>(i)];
        }
        s.rowsDirty = true;
        Changed(s);
    }
    if (recurse)
    {
        std::vector<Ref> refs;
        for (int c = N(s, parent).first; c != kNone; c = N(s, c).next)
            refs.push_back(RefOf(s, c));
        // Sorting one branch can run callbacks that delete others, hence the Refs. A branch that
        // fails does not stop its siblings from being sorted.
        for (const Ref& r : refs)
            if (Still(s, r) && N(s, r.slot).first != kNone)
                SortChildren(s, r.slot, true, compare, sortData);
    }
    return !s.dead;
}

// ---- Item records ----
BOOL GetItem(TreeState& s, TVITEMEXW* item, bool extended)
{
    if (!item)
        return FALSE;
    const int slot = SlotOf(s, item->hItem, true);
    if (slot == kNone)
        return FALSE;
    const Ref ref = RefOf(s, slot);
    UINT asked = 0;
    const Node& n = N(s, slot);
    // Only fields that were requested and are marked as callbacks are collected, so the parent
    // gets one notification at most, and none when everything is stored.
    if ((item->mask & TVIF_TEXT) && n.textCallback)
        asked |= TVIF_TEXT;
    if ((item->mask & TVIF_IMAGE) && n.image == I_IMAGECALLBACK)
        asked |= TVIF_IMAGE;
    if ((item->mask & TVIF_SELECTEDIMAGE) && n.selectedImage == I_IMAGECALLBACK)
        asked |= TVIF_SELECTEDIMAGE;
    if ((item->mask & TVIF_CHILDREN) && n.childrenSet && n.children == I_CHILDRENCALLBACK)
        asked |= TVIF_CHILDREN;
    Shown shown;
    if (asked && !AskDisplay(s, slot, asked, shown))
        return FALSE;
    // An item being deleted stays readable while detached, which lets a TVN_DELETEITEMW handler
    // query it.
    if (!Still(s, ref) && !N(s, slot).detached)
        return FALSE;
    // Fetched again because the notification can move the table. If the parent had its answer
    // stored, the fields are no longer callbacks and the stored values are used.
    const Node& m = N(s, slot);
    if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0)
        CopyText(m.textCallback ? shown.text : m.text, static_cast<WPARAM>(item->cchTextMax),
                 reinterpret_cast<LPARAM>(item->pszText));
    if (item->mask & TVIF_IMAGE)
        item->iImage = m.image == I_IMAGECALLBACK ? shown.image : m.image;
    if (item->mask & TVIF_SELECTEDIMAGE)
        item->iSelectedImage = m.selectedImage == I_IMAGECALLBACK ? shown.selectedImage : m.selectedImage;
    if (item->mask & TVIF_CHILDREN)
    {
        if (!m.childrenSet || m.children == I_CHILDRENAUTO)
            item->cChildren = m.first != kNone ? 1 : 0;
        else
            item->cChildren = m.children == I_CHILDRENCALLBACK ? shown.children : m.children;
    }
    if (item->mask & TVIF_PARAM)
        item->lParam = m.data;
    if (item->mask & TVIF_STATE)
        item->state = m.state & item->stateMask;
    // With the short record these fields lie beyond the caller's structure, so they must not be
    // written even if the mask names them.
    if (extended)
    {
        if (item->mask & TVIF_INTEGRAL)
            item->iIntegral = m.integral;
        if (item->mask & TVIF_STATEEX)
            item->uStateEx = m.stateEx;
        if (item->mask & TVIF_EXPANDEDIMAGE)
            item->iExpandedImage = m.expandedImage;
    }
    return TRUE;
}

BOOL SetItem(TreeState& s, const TVITEMEXW* item, bool extended)
{
    if (!item)
        return FALSE;
    const int slot = SlotOf(s, item->hItem);
    if (slot == kNone)
        return FALSE;
    TVITEMEXW copy{};
    if (extended)
        copy = *item;
    else
        std::copy_n(reinterpret_cast<const unsigned char*>(item), sizeof(TVITEMW),
                    reinterpret_cast<unsigned char*>(&copy));
    // The long fields of the copy are zero for a short record, so their mask bits are removed to
    // keep SetFields from storing those zeros.
    if (!extended)
        copy.mask &= ~static_cast<UINT>(TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE);
    // Both states are noted before SetFields overwrites them, so that the rows are changed only
    // when the expansion really differs.
    const bool wasExpanded = N(s, slot).state & TVIS_EXPANDED;
    const bool wasSelected = N(s, slot).state & TVIS_SELECTED;
    SetFields(s, slot, copy, false);
    Node& n = N(s, slot);
    const bool nowExpanded = n.state & TVIS_EXPANDED;
    // A caret keeps its selected look; expansion set this way tells nobody.
    if (slot == s.caret && wasSelected)
        n.state |= TVIS_SELECTED;
    if (nowExpanded != wasExpanded)
    {
        if (nowExpanded)
        {
            // This counts as the first expansion, so a later expand by a message no longer
            // notifies the parent.
            n.state |= TVIS_EXPANDEDONCE;
            RowsAfterExpand(s, slot);
        }
        else
        {
            n.state |= TVIS_EXPANDED; // measured while still open
            RowsAfterCollapse(s, slot);
            N(s, slot).state &= ~static_cast<UINT>(TVIS_EXPANDED);
        }
        ClampTop(s);
    }
    Changed(s);
    return TRUE;
}

HTREEITEM NextItem(TreeState& s, HTREEITEM handle, UINT code)
{
    const int slot = handle == TVI_ROOT ? kNone : SlotOf(s, handle);
    switch (code)
    {
    case TVGN_ROOT: return HandleOf(s, N(s, kRoot).first);
    case TVGN_CARET: return HandleOf(s, s.caret);
    case TVGN_DROPHILITE: return HandleOf(s, s.drop);
    case TVGN_FIRSTVISIBLE:
        EnsureRows(s);
        return s.rows.empty() ? nullptr : HandleOf(s, s.rows[static_cast<size_t>(s.top)]);
    case TVGN_LASTVISIBLE:
        EnsureRows(s);
        // This is the last row of the whole expanded list, which may lie below the part shown in
        // the window.
        return s.rows.empty() ? nullptr : HandleOf(s, s.rows.back());
    case TVGN_CHILD:
        if (!handle || handle == TVI_ROOT)
            return HandleOf(s, N(s, kRoot).first);
        return slot == kNone ? nullptr : HandleOf(s, N(s, slot).first);
    case TVGN_NEXT: return slot == kNone ? nullptr : HandleOf(s, N(s, slot).next);
    case TVGN_PREVIOUS: return slot == kNone ? nullptr : HandleOf(s, N(s, slot).prev);
    case TVGN_PARENT: return slot == kNone ? nullptr : HandleOf(s, N(s, slot).parent);
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE:
    {
        // An item under a collapsed parent has no row, so it has no visible neighbours either.
        const int row = slot == kNone ? -1 : RowOf(s, slot);
        if (row < 0)
            return nullptr;
        const int other = code == TVGN_NEXTVISIBLE ? row + 1 : row - 1;
        return other >= 0 && other < static_cast<int>(s.rows.size()) ? HandleOf(s, s.rows[static_cast<size_t>(other)])
                                                                      : nullptr;
    }
    case TVGN_NEXTSELECTED:
    {
        // The items in tree order after the given one (from the start for none).
        int at = slot == kNone ? N(s, kRoot).first : kNone;
        // Unlike NextShown, this goes into children whether or not the item is expanded, so
        // selected items under collapsed parents are found too.
        if (slot != kNone)
        {
            const Node& n = N(s, slot);
            if (n.first != kNone)
                at = n.first;
            else
                for (int p = slot; p != kRoot && p != kNone && at == kNone; p = N(s, p).parent)
                    at = N(s, p).next;
        }
        while (at != kNone)
        {
            if (N(s, at).state & TVIS_SELECTED)
                return HandleOf(s, at);
            const Node& n = N(s, at);
            int next = n.first;
            // With no children to enter, climbs to the nearest parent that has a following
            // sibling; reaching the root without one ends the search.
            for (int p = at; next == kNone && p != kRoot && p != kNone; p = N(s, p).parent)
                next = N(s, p).next;
            at = next;
        }
        return nullptr;
    }
    default: return nullptr;
    }
}

} // namespace tvq::comctl::tree
