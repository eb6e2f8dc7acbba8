// "SysTreeView32": a tree of items with texts, images and state images, expanded and collapsed
// by the user or the program, one of them selected. Items live in a table of slots; a handle
// carries its slot and the slot's generation, so a stale or made-up handle is refused. The rows
// on the screen are kept in a list of the visible items, changed in place when an item is
// expanded, collapsed or appended, and built again only after other changes.
#include "platform/comctl/TreeViewState.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"

#include <algorithm>

namespace tvq::comctl::tree
{
// ---- Label editing ----
WNDPROC& EditBase()
{
    // The edit class's own procedure, shared by all label edits. They are of one class, so
    // BeginEdit stores it once, from the first edit it subclasses.
    static WNDPROC proc = nullptr;
    return proc;
}

// Sits in front of the edit's own procedure while a label is edited. It acts only if the tree
// still names this window as its edit; EndEdit clears that name first, so the messages caused by
// closing the edit go straight to the base procedure and cannot end it twice.
LRESULT CALLBACK LabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND tree = GetParent(edit);
    TreeState* s = tree ? StateOf<TreeState>(tree) : nullptr;
    if (s && s->edit == edit)
    {
        // Ending the edit calls the parent, which may destroy the tree; the hold keeps the state
        // from being freed under this function.
        Hold hold(s);
        switch (message)
        {
        // Asks for all keys so that a dialog does not take Return and Escape for its buttons.
        case WM_GETDLGCODE: return DLGC_WANTALLKEYS | CallWindowProcW(EditBase(), edit, message, wParam, lParam);
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            {
                EndEdit(*s, wParam == VK_ESCAPE);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == u'\r' || wParam == 0x1B)
                return 0;
            break;
        case WM_KILLFOCUS:
        {
            // The base procedure runs first because EndEdit destroys the window. Losing the focus
            // accepts the text rather than cancelling.
            const LRESULT r = CallWindowProcW(EditBase(), edit, message, wParam, lParam);
            EndEdit(*s, false);
            return r;
        }
        default: break;
        }
    }
    return CallWindowProcW(EditBase(), edit, message, wParam, lParam);
}

// Opens an edit box over an item's label and returns it, or null if the item is gone, the parent
// refuses or the window can't be made. Several steps can run the parent's code, which may delete
// the item or the tree, so the slot is checked against ref before it is trusted again.
HWND BeginEdit(TreeState& s, int slot)
{
    if (s.edit)
        EndEdit(s, false);
    if (s.dead || !Valid(s, slot))
        return nullptr;
    const Ref ref = RefOf(s, slot);
    Reveal(s, slot);
    if (!Still(s, ref))
        return nullptr;
    ScrollIntoView(s, slot);
    std::u16string text;
    if (!TextOf(s, slot, text))
        return nullptr;
    std::vector<char16_t> buffer(kTextMax, u'\0');
    // At most kTextMax - 1 characters are copied into the zeroed buffer, so the parent gets a
    // terminated string. The edit box itself is created from the full text.
    std::copy_n(text.data(), std::min<size_t>(text.size(), kTextMax - 1), buffer.data());
    NMTVDISPINFOW di{};
    FillShort(s, slot, di.item);
    di.item.mask |= TVIF_TEXT;
    di.item.pszText = buffer.data();
    di.item.cchTextMax = kTextMax;
    // A nonzero answer from the parent forbids the edit.
    if (Notify(s, TVN_BEGINLABELEDITW, &di.hdr) || !Still(s, ref))
        return nullptr;
    // Pending painting is done first: WM_PAINT may update the scroll bars, and with them the area
    // in which the label is measured next.
    UpdateWindow(s.window);
    RECT r{};
    if (!LabelRect(s, slot, r) || !Still(s, ref))
        return nullptr;
    const RECT client = ClientRect(s.window);
    // Leaves room to type: 20 pixels past the label, and a width of at least 80 if the window
    // reaches that far. In a window 300 wide a label at 40..70 gives max(90, min(300, 120)) = 120,
    // and one at 40..200 gives 220.
    r.right = std::max<LONG>(r.right + 20, std::min<LONG>(client.right, r.left + 80));
    HWND edit = CreateWindowExW(0, u"Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, r.left - 1, r.top,
                                r.right - r.left + 2, r.bottom - r.top, s.window, nullptr, nullptr, nullptr);
    if (!edit)
        return nullptr;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(s, slot)), FALSE);
    const auto base = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelEditProc)));
    if (!EditBase())
        EditBase() = base;
    // Set before the focus moves, because LabelEditProc ignores an edit the tree does not name and
    // would then miss the loss of focus.
    s.edit = edit;
    s.editSlot = slot;
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    // Selects the whole text, so that typing replaces it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return edit;
}

// Closes the edit box, offers its text to the parent and returns whether the new text was taken.
// Calling it with no edit open does nothing and returns false.
bool EndEdit(TreeState& s, bool cancel)
{
    // Both fields are emptied before anything else. Moving the focus, hiding the window and
    // notifying the parent can all lead back here, and the second call must find nothing to end.
    HWND edit = std::exchange(s.edit, nullptr);
    const int slot = std::exchange(s.editSlot, kNone);
    if (!edit)
        return false;
    const int length = GetWindowTextLengthW(edit);
    std::vector<char16_t> buffer(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
    // The focus returns to the tree only if the edit still has it; when the user has already moved
    // to another window it is not pulled back.
    if (GetFocus() == edit && !s.dead)
        SetFocus(s.window);
    ShowWindow(edit, SW_HIDE);
    bool taken = false;
    if (Valid(s, slot))
    {
        const Ref ref = RefOf(s, slot);
        NMTVDISPINFOW di{};
        FillShort(s, slot, di.item);
        di.item.mask |= TVIF_TEXT;
        // A null text is how the parent learns of a cancelled edit; it is notified in either case.
        di.item.pszText = cancel ? nullptr : buffer.data();
        di.item.cchTextMax = static_cast<int>(buffer.size());
        const LRESULT accepted = Notify(s, TVN_ENDLABELEDITW, &di.hdr);
        if (!cancel && accepted && Still(s, ref))
        {
            taken = true;
            // An item with callback text keeps no text of its own, so the parent is asked to store
            // the new one; otherwise it goes into the node.
            if (N(s, slot).textCallback)
            {
                NMTVDISPINFOW set{};
                FillShort(s, slot, set.item);
                set.item.mask |= TVIF_TEXT;
                set.item.pszText = buffer.data();
                set.item.cchTextMax = static_cast<int>(buffer.size());
                Notify(s, TVN_SETDISPINFOW, &set.hdr);
            }
            else
                N(s, slot).text.assign(buffer.data());
        }
    }
    // The parent may have destroyed the tree during the notification, and the edit, its child,
    // with it.
    if (IsWindow(edit))
        DestroyWindow(edit);
    if (!s.dead)
        Invalidate(s);
    return taken;
}

// ---- Input ----
bool SelectByKey(TreeState& s, int slot)
{
    return slot != kNone && SelectCaret(s, slot, TVC_BYKEYBOARD, true);
}

// Moves an item to its next state image, going back to 1 after the last. The index sits in bits 12
// and up of the state; 0 means no image, so it is never chosen here. Image 0 of a list is
// therefore left out of the count: a list of 4 gives 1, 2, 3, 1, and without a list the cycle is
// 1, 2, 1.
void ToggleCheck(TreeState& s, int slot)
{
    if (!Valid(s, slot))
        return;
    Node& n = N(s, slot);
    const UINT index = (n.state & TVIS_STATEIMAGEMASK) >> 12;
    const UINT count = s.stateImages ? static_cast<UINT>(std::max(1, ImageList_GetImageCount(s.stateImages) - 1)) : 2;
    const UINT next = index >= count ? 1 : index + 1;
    n.state = (n.state & ~static_cast<UINT>(TVIS_STATEIMAGEMASK)) | INDEXTOSTATEIMAGEMASK(next);
    Invalidate(s);
}

int CaretRow(TreeState& s)
{
    return s.caret == kNone ? -1 : RowOf(s, s.caret);
}

// Adds a character to the search and selects the next visible item that begins with it. A pause
// longer than kSearchPause starts a new search; the unsigned subtraction stays right when the tick
// count wraps.
void TypeAhead(TreeState& s, char16_t c)
{
    const DWORD now = static_cast<DWORD>(GetMessageTime());
    if (s.search.empty() || now - s.searchTime > kSearchPause)
        s.search.clear();
    s.searchTime = now;
    s.search.push_back(c);
    EnsureRows(s);
    if (s.rows.empty())
        return;
    // The same letter again steps through the items that start with it.
    const bool repeat = std::all_of(s.search.begin(), s.search.end(), [&](char16_t x) { return x == s.search[0]; });
    const std::u16string wanted = repeat ? s.search.substr(0, 1) : s.search;
    const int n = static_cast<int>(s.rows.size());
    const int from = CaretRow(s);
    // A single letter starts below the caret so that repeating it moves on. A longer text starts
    // at the caret, so an item that still matches "ba" after "b" keeps the selection. With no
    // visible caret the search starts at row 0.
    const int start = from < 0 ? 0 : (wanted.size() == 1 ? from + 1 : from);
    for (int i = 0; i < n && !s.dead; ++i)
    {
        // A text callback may change the rows: the search ends with them.
        if (s.rowsDirty || static_cast<int>(s.rows.size()) != n)
            return;
        // The modulo wraps the search: with 5 rows and a start of 4 it visits 4, 0, 1, 2, 3.
        const int slot = s.rows[static_cast<size_t>((start + i) % n)];
        const Node& node = N(s, slot);
        bool match = false;
        // Stored text is compared directly; callback text has to be asked of the parent, and an
        // item whose text can't be had is passed over.
        if (!node.textCallback)
            match = node.text.size() >= wanted.size() &&
                    CompareText(std::u16string(node.text, 0, wanted.size()), wanted) == 0;
        else
        {
            std::u16string text;
            if (!TextOf(s, slot, text))
                continue;
            match = text.size() >= wanted.size() && CompareText(text.substr(0, wanted.size()), wanted) == 0;
        }
        if (match)
        {
            SelectByKey(s, slot);
            return;
        }
    }
}

// Handles a key after the parent has heard of it. The parent's nonzero answer does not stop the
// key's action, only the use of its character by TypeAhead.
void KeyDown(TreeState& s, WPARAM key, LPARAM lParam)
{
    NMTVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(key);
    kd.flags = 0;
    const LRESULT answer = Notify(s, TVN_KEYDOWN, &kd.hdr);
    if (s.dead)
        return;
    // Written on each key, so a flag left by a key that produced no character does not swallow a
    // later one.
    s.skipChar = answer != 0;
    (void)lParam;
    // Done after the notification, since the parent may have added or removed items in it.
    EnsureRows(s);
    const int rows = static_cast<int>(s.rows.size());
    if (rows == 0)
        return;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    int row = CaretRow(s);
    // A page is one row less than the window shows, so one row stays in view as a landmark, but at
    // least 1. With 10 rows shown and 30 in all, Page Down goes from row 4 to 13, and from row 25
    // to 29, the last.
    const int page = std::max(1, PageRows(s) - 1);
    // Clamps the row, so the cases below can step past either end and still get a real item. The
    // early return for an empty list keeps the bounds valid.
    auto at = [&](int r) { return s.rows[static_cast<size_t>(std::clamp(r, 0, rows - 1))]; };
    switch (key)
    {
    case VK_UP:
        // With Control held the view scrolls and the selection stays.
        if (control)
            SetTop(s, s.top - 1);
        else
            SelectByKey(s, row < 0 ? at(0) : at(row - 1));
        break;
    case VK_DOWN:
        if (control)
            SetTop(s, s.top + 1);
        else
            SelectByKey(s, row < 0 ? at(0) : at(row + 1));
        break;
    case VK_HOME: SelectByKey(s, at(0)); break;
    case VK_END: SelectByKey(s, at(rows - 1)); break;
    case VK_PRIOR: SelectByKey(s, at(row < 0 ? 0 : row - page)); break;
    case VK_NEXT: SelectByKey(s, at(row < 0 ? 0 : row + page)); break;
    case VK_LEFT:
        if (s.caret == kNone)
            break;
        // Left first closes an open item and then climbs to its parent. An item marked expanded
        // that has no children climbs at once. Top-level items stop here, because their parent is
        // the hidden root, which can't be selected.
        if ((N(s, s.caret).state & TVIS_EXPANDED) && N(s, s.caret).first != kNone)
            Expand(s, s.caret, TVE_COLLAPSE, true, TVC_BYKEYBOARD);
        else if (N(s, s.caret).parent != kRoot)
            SelectByKey(s, N(s, s.caret).parent);
        break;
    case VK_RIGHT:
        if (s.caret == kNone)
            break;
        // Right first opens the item; pressed again, it enters the first child.
        if (!(N(s, s.caret).state & TVIS_EXPANDED))
            Expand(s, s.caret, TVE_EXPAND, true, TVC_BYKEYBOARD);
        else if (N(s, s.caret).first != kNone)
            SelectByKey(s, N(s, s.caret).first);
        break;
    case VK_BACK:
        if (s.caret != kNone && N(s, s.caret).parent != kRoot)
            SelectByKey(s, N(s, s.caret).parent);
        break;
    case VK_ADD:
        if (s.caret != kNone)
            Expand(s, s.caret, TVE_EXPAND, true, TVC_BYKEYBOARD);
        // Keeps the key's own character, here a plus sign, out of the search by typing. The minus,
        // multiply and check box keys do the same.
        s.skipChar = true;
        break;
    case VK_SUBTRACT:
        if (s.caret != kNone)
            Expand(s, s.caret, TVE_COLLAPSE, true, TVC_BYKEYBOARD);
        s.skipChar = true;
        break;
    case VK_MULTIPLY:
        if (s.caret != kNone)
            ExpandAll(s, s.caret);
        s.skipChar = true;
        break;
    case VK_SPACE:
        // Without check boxes the space goes on as a character and joins the search text.
        if ((Style(s) & TVS_CHECKBOXES) && s.caret != kNone)
        {
            ToggleCheck(s, s.caret);
            s.skipChar = true;
        }
        break;
    case VK_F2:
        if ((Style(s) & TVS_EDITLABELS) && s.caret != kNone)
            BeginEdit(s, s.caret);
        break;
    case VK_RETURN: NotifySimple(s, NM_RETURN); break;
    default: break;
    }
}

// Records the item under the pointer. The tooltip has the whole window as its one tool and can't
// tell items apart, so it is popped here when the item changes and asks for a new text later.
void UpdateHot(TreeState& s, int slot)
{
    if (slot == s.hot)
        return;
    s.hot = slot;
    if (Style(s) & TVS_TRACKSELECT)
        Invalidate(s);
    if (s.tooltips)
        SendMessageW(s.tooltips, TTM_POP, 0, 0);
}

// The tooltip is registered without subclassing the tree, so it sees the mouse only through the
// messages relayed here.
void Relay(TreeState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!s.tooltips)
        return;
    MSG m{s.window, message, wParam, lParam, 0, {}};
    SendMessageW(s.tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Tells whether a hit counts as a click on the item itself. With TVS_FULLROWSELECT the indent and
// the space to the right count too; the button and the state image do not.
bool OnItem(const TreeState& s, UINT hit)
{
    if (hit & (TVHT_ONITEMICON | TVHT_ONITEMLABEL))
        return true;
    return (Style(s) & TVS_FULLROWSELECT) && (hit & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT));
}

// Starts a press. Expand buttons and check boxes act at once; anything else is recorded and the
// mouse captured, leaving ButtonUp to make it a click or MouseMove a drag.
void ButtonDown(TreeState& s, LPARAM lParam, bool right)
{
    // Read before EndEdit and SetFocus can give the focus to the tree. A click that merely brings
    // the focus must not count as a second click on the caret and open its label.
    const bool hadFocus = GetFocus() == s.window;
    if (s.edit)
        EndEdit(s, false);
    if (s.dead)
        return;
    if (!right || GetFocus() != s.window)
        SetFocus(s.window);
    if (s.dead)
        return;
    // An edit still waiting from an earlier click is called off by any new press.
    KillTimer(s.window, kEditTimer);
    int slot = kNone;
    const POINT pt = PointOf(lParam);
    const UINT hit = HitAt(s, pt, slot);
    if (s.dead)
        return;
    if (!right && (hit & TVHT_ONITEMBUTTON))
    {
        Expand(s, slot, TVE_TOGGLE, true, TVC_BYMOUSE);
        return;
    }
    if (!right && (hit & TVHT_ONITEMSTATEICON) && (Style(s) & TVS_CHECKBOXES))
    {
        s.pressSlot = kNone;
        // The parent hears of the click before the box changes, so during this notification it
        // still reads the old state.
        NotifySimple(s, NM_CLICK);
        if (!s.dead)
            ToggleCheck(s, slot);
        return;
    }
    // A press on empty space is kept as well, with no slot: it will report a click but select
    // nothing.
    s.pressSlot = OnItem(s, hit) ? slot : kNone;
    s.pressed = true;
    s.pressPoint = pt;
    s.pressRight = right;
    s.pressWasCaret = slot != kNone && slot == s.caret && hadFocus;
    s.pressOnLabel = hit & TVHT_ONITEMLABEL;
    SetCapture(s.window);
}

void ButtonUp(TreeState& s, bool right)
{
    // Taken before the capture goes: losing it forgets the press.
    const bool pressed = std::exchange(s.pressed, false) && s.pressRight == right;
    // Both press fields are taken out here, so the WM_CAPTURECHANGED sent by ReleaseCapture has
    // nothing left to lose. The slot is checked again after the parent has been notified.
    const int slot = std::exchange(s.pressSlot, kNone);
    if (GetCapture() == s.window)
        ReleaseCapture();
    if (!pressed)
        return;
    const LRESULT answer = NotifySimple(s, right ? NM_RCLICK : NM_CLICK);
    if (s.dead)
        return;
    if (right)
    {
        // An unanswered right click becomes a context menu request at the point of the press, in
        // screen coordinates as WM_CONTEXTMENU requires.
        if (!answer)
        {
            POINT p = s.pressPoint;
            ClientToScreen(s.window, &p);
            SendMessageW(s.window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(s.window), MAKELPARAM(p.x, p.y));
        }
        return;
    }
    if (answer || !Valid(s, slot))
        return;
    // Copied first, because selecting can run the parent's code and other messages may rewrite the
    // press fields.
    const bool wasCaret = s.pressWasCaret;
    SelectCaret(s, slot, TVC_BYMOUSE, true);
    // A click on the label of an item that was already the caret opens it for editing, but only
    // after the double-click time: a second click within it stops the timer and is handled as a
    // double click instead.
    if (!s.dead && wasCaret && s.pressOnLabel && (Style(s) & TVS_EDITLABELS) && slot == s.caret)
        SetTimer(s.window, kEditTimer, GetDoubleClickTime(), nullptr);
}

void MouseMove(TreeState& s, WPARAM wParam, LPARAM lParam)
{
    const POINT pt = PointOf(lParam);
    if (s.pressSlot != kNone && GetCapture() == s.window)
    {
        const int dx = std::abs(pt.x - s.pressPoint.x), dy = std::abs(pt.y - s.pressPoint.y);
        // Small movements within the system's drag distance still count as a click. Past it on
        // either axis the press becomes a drag, and clearing pressed keeps the later button
        // release from reporting a click.
        if (dx > GetSystemMetrics(SM_CXDRAG) || dy > GetSystemMetrics(SM_CYDRAG))
        {
            const int slot = std::exchange(s.pressSlot, kNone);
            s.pressed = false;
            ReleaseCapture();
            if (!(Style(s) & TVS_DISABLEDRAGDROP) && Valid(s, slot))
                NotifyTree(s, s.pressRight ? TVN_BEGINRDRAGW : TVN_BEGINDRAGW, 0, kNone, slot, s.pressPoint);
            return;
        }
    }
    (void)wParam;
    int slot = kNone;
    const UINT hit = HitAt(s, pt, slot);
    if (s.dead)
        return;
    UpdateHot(s, (hit & TVHT_ONITEM) || OnItem(s, hit) ? slot : kNone);
    // Leave tracking works once per request. WM_MOUSELEAVE clears the flag, so the next move asks
    // again.
    if (!s.trackingLeave)
    {
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = s.window;
        s.trackingLeave = TrackMouseEvent(&tme) != 0;
    }
}

LRESULT Scroll(TreeState& s, WPARAM wParam, bool vertical)
{
    // The edit box stands at a fixed place in the window and would not follow its row, so
    // scrolling accepts and closes it.
    if (s.edit)
        EndEdit(s, false);
    if (s.dead)
        return 0;
    // The horizontal offset counts pixels, while the vertical position below counts rows.
    if (!vertical)
    {
        const RECT client = ClientRect(s.window);
        int x = s.xOffset;
        switch (LOWORD(wParam))
        {
        case SB_LINELEFT: x -= 8; break;
        case SB_LINERIGHT: x += 8; break;
        case SB_PAGELEFT: x -= client.right; break;
        case SB_PAGERIGHT: x += client.right; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = HIWORD(wParam); break;
        case SB_LEFT: x = 0; break;
        case SB_RIGHT: x = s.contentWidth; break;
        default: break;
        }
        // Keeps the view on the content: 500 wide in a window of 300 allows 0..200, and content
        // narrower than the window allows only 0. SB_RIGHT relies on this to bring contentWidth
        // down to the last valid offset.
        x = std::clamp(x, 0, std::max(0, s.contentWidth - static_cast<int>(client.right)));
        if (x != s.xOffset)
        {
            s.xOffset = x;
            Changed(s);
        }
        return 0;
    }
    const int page = PageRows(s);
    switch (LOWORD(wParam))
    {
    case SB_LINEUP: SetTop(s, s.top - 1); break;
    case SB_LINEDOWN: SetTop(s, s.top + 1); break;
    case SB_PAGEUP: SetTop(s, s.top - page); break;
    case SB_PAGEDOWN: SetTop(s, s.top + page); break;
    case SB_TOP: SetTop(s, 0); break;
    case SB_BOTTOM: SetTop(s, static_cast<int>(s.rows.size())); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        // The message itself carries only 16 bits of the thumb's position; asking the scroll bar
        // gives the full number for trees with more than 65535 rows.
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(s.window, SB_VERT, &si);
        SetTop(s, si.nTrackPos);
        break;
    }
    default: break;
    }
    return 0;
}

// Answers the tooltip's request for text with that of the item under the cursor. The request names
// no item, as the whole window is one tool, so the cursor is looked up and hit-tested here.
LRESULT TipText(TreeState& s, NMTTDISPINFOW* di)
{
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(s.window, &pt);
    int slot = kNone;
    HitAt(s, pt, slot);
    if (s.dead || !Valid(s, slot))
        return 0;
    const Ref ref = RefOf(s, slot);
    std::u16string text;
    if (!TextOf(s, slot, text) || !Still(s, ref))
        return 0;
    if (Style(s) & TVS_INFOTIP)
    {
        std::vector<char16_t> buffer(kTextMax, u'\0');
        // The parent receives the item's text as a starting value, so a handler that leaves the
        // buffer alone shows the label.
        std::copy_n(text.data(), std::min<size_t>(text.size(), kTextMax - 1), buffer.data());
        NMTVGETINFOTIPW tip{};
        tip.pszText = buffer.data();
        tip.cchTextMax = kTextMax;
        tip.hItem = HandleOf(s, slot);
        tip.lParam = N(s, slot).data;
        Notify(s, TVN_GETINFOTIPW, &tip.hdr);
        if (s.dead)
            return 0;
        buffer.back() = u'\0'; // whatever the parent wrote, the tip ends inside the buffer
        text.assign(buffer.data());
    }
    else
    {
        // Without info tips only a label the window cuts off gets its whole text shown.
        RECT label{};
        if (!LabelRect(s, slot, label) || !Still(s, ref))
            return 0;
        // Both edges of the label are inside the window, and an empty text makes the tooltip stay
        // hidden.
        if (label.right <= ClientRect(s.window).right && label.left >= 0)
            text.clear();
    }
    // The tooltip gets a pointer, not a copy, so the text is kept in the state, where it outlives
    // this call until the next request replaces it.
    s.tipText = text;
    di->lpszText = s.tipText.data();
    return 0;
}

void CreateTips(TreeState& s)
{
    if (Style(s) & TVS_NOTOOLTIPS)
        return;
    s.tooltips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                                 s.window, nullptr, nullptr, nullptr);
    if (!s.tooltips)
        return;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = s.window;
    tool.uId = reinterpret_cast<UINT_PTR>(s.window);
    // Makes the tooltip ask with TTN_GETDISPINFOW when it needs a text; the WM_NOTIFY case passes
    // that to TipText.
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(s.tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

DWORD_PTR SetExStyle(TreeState& s, WPARAM mask, LPARAM styles)
{
    // Only the bits in the mask change, and a mask of 0 means all of them. With a style of 5, mask
    // 4 and new styles 0 the result is 1.
    const DWORD change = mask ? static_cast<DWORD>(mask) : 0xFFFFFFFFu;
    s.exStyle = (s.exStyle & ~change) | (static_cast<DWORD>(styles) & change);
    Invalidate(s);
    return S_OK;
}

// Handles a message for a tree whose state is alive on entry; TreeViewProc holds that state for
// the whole call. Since a notification can destroy the window meanwhile, s.dead is tested after
// such calls before work goes on.
LRESULT Message(TreeState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = s.window;
    switch (message)
    {
    case WM_CREATE:
        ComputeItemHeight(s);
        CreateTips(s);
        return 0;
    case WM_DESTROY:
        KillTimer(window, kEditTimer);
        // The edit is cancelled before the items are deleted, because ending it still refers to
        // its item.
        if (s.edit)
            EndEdit(s, true);
        if (!s.dead)
            DeleteItem(s, kRoot);
        DestroyOwnedWindow(s.tooltips);
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        // Before the paint begins: a bar that comes or goes changes the area painted.
        if (s.scrollDirty)
            UpdateScrollBars(s);
        return PaintMessage(window, message, wParam, Paint);
    case WM_SIZE:
        ClampTop(s);
        Changed(s);
        return 0;
    case WM_SETFONT:
        s.font = reinterpret_cast<HFONT>(wParam);
        // The bold font belongs to the control and no longer fits the new font, so it is deleted.
        // The font handed in stays the caller's and is never deleted here.
        if (s.boldFont)
            DeleteObject(std::exchange(s.boldFont, nullptr));
        ComputeItemHeight(s);
        Changed(s);
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    case WM_SETREDRAW:
        s.redraw = wParam != 0;
        if (s.redraw)
        {
            s.invalidPending = false;
            // The bars may be out of date after changes made while drawing was off; WM_PAINT
            // brings them up to date when this is set.
            s.scrollDirty = true;
            Invalidate(s);
        }
        return 0;
    case WM_STYLECHANGED:
    case WM_THEMECHANGED:
    case WM_SYSCOLORCHANGE:
    case WM_ENABLE:
        ComputeItemHeight(s);
        Changed(s);
        return 0;
    // Arrows are wanted for moving the caret and characters for the search by typing; a dialog
    // would otherwise use both itself.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate(s);
        NotifySimple(s, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    case WM_KEYDOWN: KeyDown(s, wParam, lParam); return 0;
    case WM_CHAR:
        // The exchange spends the flag on one character. Control characters, among them those of
        // Return, Escape and Backspace, never enter the search.
        if (std::exchange(s.skipChar, false) || wParam < 0x20 || wParam == 0x7F)
            return 0;
        TypeAhead(s, static_cast<char16_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        Relay(s, message, wParam, lParam);
        ButtonDown(s, lParam, message == WM_RBUTTONDOWN);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        Relay(s, message, wParam, lParam);
        ButtonUp(s, message == WM_RBUTTONUP);
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    {
        // Stops the label edit that the first click of the pair may have scheduled.
        KillTimer(window, kEditTimer);
        int slot = kNone;
        const UINT hit = HitAt(s, PointOf(lParam), slot);
        if (s.dead)
            return 0;
        // The second of two quick presses on a button arrives as a double click; it has to toggle
        // too, or fast clicking would lose every other press.
        if (message == WM_LBUTTONDBLCLK && (hit & TVHT_ONITEMBUTTON))
        {
            Expand(s, slot, TVE_TOGGLE, true, TVC_BYMOUSE);
            return 0;
        }
        const LRESULT answer = NotifySimple(s, message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RDBLCLK);
        if (!s.dead && !answer && message == WM_LBUTTONDBLCLK && OnItem(s, hit) && Valid(s, slot))
            Expand(s, slot, TVE_TOGGLE, true, TVC_BYMOUSE);
        return 0;
    }
    case WM_MOUSEMOVE:
        Relay(s, message, wParam, lParam);
        MouseMove(s, wParam, lParam);
        return 0;
    case WM_MOUSELEAVE:
        s.trackingLeave = false;
        UpdateHot(s, kNone);
        return 0;
    case WM_CAPTURECHANGED:
        // lParam is the window that gains the capture. The press is forgotten only when that is
        // another window or none.
        if (reinterpret_cast<HWND>(lParam) != window)
        {
            s.pressSlot = kNone;
            s.pressed = false;
        }
        return 0;
    case WM_TIMER:
        if (wParam == kEditTimer)
        {
            KillTimer(window, kEditTimer);
            if (Valid(s, s.caret) && (Style(s) & TVS_EDITLABELS))
                BeginEdit(s, s.caret);
            return 0;
        }
        return 0;
    case WM_MOUSEWHEEL:
    {
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        const int steps = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        if (s.edit)
            EndEdit(s, false);
        if (!s.dead)
            SetTop(s, s.top - steps * static_cast<int>(std::max(1u, lines)));
        return 0;
    }
    case WM_VSCROLL: return Scroll(s, wParam, true);
    case WM_HSCROLL: return Scroll(s, wParam, false);
    case WM_NOTIFY:
    {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm && s.tooltips && nm->hwndFrom == s.tooltips && nm->code == TTN_GETDISPINFOW)
            return TipText(s, reinterpret_cast<NMTTDISPINFOW*>(lParam));
        return 0;
    }
    case WM_COMMAND:
        // Notifications from the tree's own edit box end here.
        if (s.edit && reinterpret_cast<HWND>(lParam) == s.edit)
            return 0;
        return DefWindowProcW(window, message, wParam, lParam);

    case TVM_INSERTITEMW: return reinterpret_cast<LRESULT>(InsertItem(s, reinterpret_cast<TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM:
    {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        // No handle and TVI_ROOT both mean the whole tree; a handle that doesn't resolve deletes
        // nothing.
        if (!handle || handle == TVI_ROOT)
            return DeleteItem(s, kRoot);
        const int slot = SlotOf(s, handle);
        return slot == kNone ? FALSE : DeleteItem(s, slot);
    }
    case TVM_EXPAND:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(lParam));
        return slot == kNone ? FALSE : Expand(s, slot, static_cast<UINT>(wParam), false);
    }
    case TVM_GETITEMRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        // The item's handle comes in the rectangle's first bytes.
        HTREEITEM handle = nullptr;
        std::copy_n(reinterpret_cast<const unsigned char*>(r), sizeof(handle), reinterpret_cast<unsigned char*>(&handle));
        const int slot = SlotOf(s, handle);
        if (slot == kNone)
            return FALSE;
        const int row = RowOf(s, slot);
        if (row < 0)
            return FALSE;
        if (wParam)
            return LabelRect(s, slot, *r);
        const RECT client = ClientRect(window);
        // Rows are measured from the top one in view: row 7 with top 5 and a height of 18 starts
        // at 36. An item above the view gets a negative y and the call still succeeds.
        const int y = (row - s.top) * s.itemHeight;
        *r = RECT{0, y, client.right, y + s.itemHeight};
        return TRUE;
    }
    case TVM_GETCOUNT: return s.count;
    case TVM_GETINDENT: return s.indent;
    case TVM_SETINDENT:
        // An indent is never narrower than the glyph drawn in it.
        s.indent = std::max(static_cast<int>(wParam), kGlyph);
        Changed(s);
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? s.stateImages
                                         : wParam == TVSIL_NORMAL ? s.images
                                                                  : nullptr);
    case TVM_SETIMAGELIST:
    {
        if (wParam != TVSIL_NORMAL && wParam != TVSIL_STATE)
            return 0;
        HIMAGELIST& target = wParam == TVSIL_STATE ? s.stateImages : s.images;
        // The old list goes back to the caller and neither list is destroyed here. The row height
        // is computed again afterwards, since the images have changed.
        HIMAGELIST old = std::exchange(target, reinterpret_cast<HIMAGELIST>(lParam));
        ComputeItemHeight(s);
        Changed(s);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(NextItem(s, reinterpret_cast<HTREEITEM>(lParam),
                                                                     static_cast<UINT>(wParam) & 0xFFu));
    case TVM_SELECTITEM:
    {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        const int slot = handle ? SlotOf(s, handle) : kNone;
        // A null handle is a valid request that clears the caret or the drop highlight; only a
        // handle that fails to resolve is refused.
        if (handle && slot == kNone)
            return FALSE;
        const UINT code = static_cast<UINT>(wParam) & 0xFFu;
        switch (code)
        {
        case TVGN_CARET: return SelectCaret(s, slot, TVC_UNKNOWN, !(wParam & TVSI_NOSINGLEEXPAND));
        case TVGN_DROPHILITE: SetDrop(s, slot); return TRUE;
        case TVGN_FIRSTVISIBLE:
        {
            if (slot == kNone)
                return FALSE;
            // Reveal may open parents and so run the parent window's code; the row is asked for
            // only if the item is still the same one.
            const Ref ref = RefOf(s, slot);
            Reveal(s, slot);
            if (!Still(s, ref))
                return FALSE;
            const int row = RowOf(s, slot);
            if (row < 0)
                return FALSE;
            SetTop(s, row);
            return TRUE;
        }
        default: return FALSE;
        }
    }
    case TVM_GETITEMW:
    {
        auto* item = reinterpret_cast<TVITEMEXW*>(lParam);
        if (!item)
            return FALSE;
        // Only the mask shows which record the caller passed. These bits name fields that exist in
        // the long form alone; without them, writing a full TVITEMEXW could run past the end of a
        // shorter TVITEMW.
        if (item->mask & (TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE))
            return GetItem(s, item, true);
        // A short record: work on a full copy and give back only its own fields.
        TVITEMEXW copy{};
        std::copy_n(reinterpret_cast<const unsigned char*>(item), sizeof(TVITEMW),
                    reinterpret_cast<unsigned char*>(&copy));
        const BOOL ok = GetItem(s, &copy, false);
        if (ok)
            std::copy_n(reinterpret_cast<const unsigned char*>(&copy), sizeof(TVITEMW),
                        reinterpret_cast<unsigned char*>(item));
        return ok;
    }
    case TVM_SETITEMW:
    {
        const auto* item = reinterpret_cast<const TVITEMEXW*>(lParam);
        return item ? SetItem(s, item, (item->mask & (TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE)) != 0)
                    : FALSE;
    }
    case TVM_GETITEMSTATE:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(wParam), true);
        return slot == kNone ? 0 : static_cast<LRESULT>(N(s, slot).state & static_cast<UINT>(lParam));
    }
    case TVM_EDITLABELW:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(lParam));
        return slot == kNone ? 0 : reinterpret_cast<LRESULT>(BeginEdit(s, slot));
    }
    case TVM_ENDEDITLABELNOW:
        if (!s.edit)
            return FALSE;
        EndEdit(s, wParam != 0);
        return TRUE;
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(s.edit);
    case TVM_GETVISIBLECOUNT:
        // Counts whole rows only: a window 100 high with rows of 18 gives 5. The lower bound of 1
        // avoids a division by zero.
        return std::max(0, static_cast<int>(ClientRect(window).bottom) / std::max(1, s.itemHeight));
    case TVM_HITTEST:
    {
        auto* hit = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!hit)
            return 0;
        int slot = kNone;
        const UINT flags = HitAt(s, hit->pt, slot);
        if (s.dead)
            return 0;
        hit->flags = flags;
        hit->hItem = Valid(s, slot) ? HandleOf(s, slot) : nullptr;
        return reinterpret_cast<LRESULT>(hit->hItem);
    }
    case TVM_CREATEDRAGIMAGE:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(lParam));
        return slot == kNone ? 0 : reinterpret_cast<LRESULT>(DragImage(s, slot));
    }
    case TVM_SORTCHILDREN:
    {
        const int parent = ParentSlotOf(s, reinterpret_cast<HTREEITEM>(lParam));
        return parent == kNone ? FALSE : SortChildren(s, parent, wParam != 0, nullptr, 0);
    }
    case TVM_SORTCHILDRENCB:
    {
        const auto* sort = reinterpret_cast<const TVSORTCB*>(lParam);
        if (!sort || !sort->lpfnCompare)
            return FALSE;
        const int parent = ParentSlotOf(s, sort->hParent);
        return parent == kNone ? FALSE : SortChildren(s, parent, wParam != 0, sort->lpfnCompare, sort->lParam);
    }
    case TVM_ENSUREVISIBLE:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(lParam));
        if (slot == kNone)
            return FALSE;
        const Ref ref = RefOf(s, slot);
        const bool expanded = Reveal(s, slot);
        if (!Still(s, ref))
            return FALSE;
        const int before = s.top;
        ScrollIntoView(s, slot);
        // TRUE means that the view scrolled and nothing had to be expanded; an expansion gives
        // FALSE even though the item is now visible.
        return !expanded && s.top != before;
    }
    case TVM_GETISEARCHSTRINGW:
    {
        const DWORD now = static_cast<DWORD>(GetMessageTime());
        if (now - s.searchTime > kSearchPause)
            s.search.clear();
        // Without a buffer the message only asks for the length, which excludes the terminator;
        // the caller's buffer must have room for one character more.
        if (lParam)
            CopyText(s.search, s.search.size() + 1, lParam);
        return static_cast<LRESULT>(s.search.size());
    }
    case TVM_SETTOOLTIPS: return reinterpret_cast<LRESULT>(std::exchange(s.tooltips, reinterpret_cast<HWND>(wParam)));
    case TVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s.tooltips);
    case TVM_SETINSERTMARK:
    {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        // A null handle removes the insertion mark.
        const int slot = handle ? SlotOf(s, handle) : kNone;
        if (handle && slot == kNone)
            return FALSE;
        s.mark = slot;
        s.markAfter = wParam != 0;
        Invalidate(s);
        return TRUE;
    }
    case TVM_SETITEMHEIGHT:
    {
        const int old = s.itemHeight;
        // The cast to short turns 0xFFFF into -1, the request for an automatic height. 0 and other
        // negative values change nothing, and the old height is returned in each case.
        const int h = static_cast<int>(static_cast<short>(LOWORD(wParam)));
        if (h == -1)
        {
            s.fixedHeight = false;
            ComputeItemHeight(s);
        }
        else if (h > 0)
        {
            s.fixedHeight = true;
            // Heights are made even unless the style allows odd ones: 19 becomes 18, and 1 becomes
            // 2 rather than 0.
            s.itemHeight = (Style(s) & TVS_NONEVENHEIGHT) ? h : std::max(2, h & ~1);
        }
        ClampTop(s);
        Changed(s);
        return old;
    }
    case TVM_GETITEMHEIGHT: return s.itemHeight;
    case TVM_SETBKCOLOR:
    {
        const COLORREF old = s.back;
        s.back = static_cast<COLORREF>(lParam);
        Invalidate(s);
        // A colour never set is reported as CLR_NONE. Going through int32_t extends the sign, so
        // the caller sees -1 in a 64-bit result too.
        return static_cast<LRESULT>(static_cast<int32_t>(old == CLR_DEFAULT ? CLR_NONE : old));
    }
    case TVM_SETTEXTCOLOR:
    {
        const COLORREF old = s.text;
        s.text = static_cast<COLORREF>(lParam);
        Invalidate(s);
        return static_cast<LRESULT>(static_cast<int32_t>(old == CLR_DEFAULT ? CLR_NONE : old));
    }
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(static_cast<int32_t>(s.back == CLR_DEFAULT ? CLR_NONE : s.back));
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(static_cast<int32_t>(s.text == CLR_DEFAULT ? CLR_NONE : s.text));
    case TVM_SETSCROLLTIME: return std::exchange(s.scrollTime, std::max<UINT>(static_cast<UINT>(wParam), 100));
    case TVM_GETSCROLLTIME: return s.scrollTime;
    case TVM_SETINSERTMARKCOLOR:
    {
        const COLORREF old = s.markColor;
        s.markColor = static_cast<COLORREF>(lParam);
        Invalidate(s);
        return old;
    }
    case TVM_GETINSERTMARKCOLOR: return s.markColor;
    case TVM_SETLINECOLOR:
    {
        const COLORREF old = s.line;
        s.line = static_cast<COLORREF>(lParam);
        Invalidate(s);
        return old;
    }
    case TVM_GETLINECOLOR: return s.line;
    case TVM_MAPACCIDTOHTREEITEM:
    {
        const size_t slot = static_cast<size_t>(wParam);
        // An accessibility id is simply the slot number. Slot 0 is the hidden root, so 0 is free
        // to mean no item in both directions.
        return slot > 0 && slot < s.nodes.size() && Valid(s, static_cast<int>(slot))
                   ? reinterpret_cast<LRESULT>(HandleOf(s, static_cast<int>(slot)))
                   : 0;
    }
    case TVM_MAPHTREEITEMTOACCID:
    {
        const int slot = SlotOf(s, reinterpret_cast<HTREEITEM>(wParam));
        return slot == kNone ? 0 : slot;
    }
    case TVM_SETEXTENDEDSTYLE: return static_cast<LRESULT>(SetExStyle(s, wParam, lParam));
    case TVM_GETEXTENDEDSTYLE: return s.exStyle;
    case TVM_SETHOT:
    {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        const int slot = handle ? SlotOf(s, handle) : kNone;
        if (handle && slot == kNone)
            return FALSE;
        UpdateHot(s, slot);
        return TRUE;
    }
    case TVM_SETAUTOSCROLLINFO: return TRUE;
    case TVM_GETSELECTEDCOUNT:
    {
        int selected = 0;
        // Starts after the hidden root and looks at every slot, visible or not, leaving out those
        // that are free or detached.
        for (size_t i = 1; i < s.nodes.size(); ++i)
            if (s.nodes[i].live && !s.nodes[i].detached && (s.nodes[i].state & TVIS_SELECTED))
                ++selected;
        return selected;
    }
    case TVM_SHOWINFOTIP: return 0;
    case TVM_GETITEMPARTRECT:
    {
        const auto* info = reinterpret_cast<const TVGETITEMPARTRECTINFO*>(lParam);
        if (!info || !info->prc || info->partID != TVGIPR_BUTTON)
            return FALSE;
        const int slot = SlotOf(s, info->hti);
        if (slot == kNone)
            return FALSE;
        const int row = RowOf(s, slot);
        const Geometry p = GeometryOf(s, slot);
        // Fails for an item hidden in a collapsed branch and for one that has no button.
        if (row < 0 || p.buttonLeft == kNone)
            return FALSE;
        const int y = (row - s.top) * s.itemHeight;
        *info->prc = RECT{p.buttonLeft, y, p.buttonLeft + s.indent, y + s.itemHeight};
        return TRUE;
    }
    case CCM_SETUNICODEFORMAT:
    case CCM_GETUNICODEFORMAT: return TRUE;
    case CCM_SETVERSION:
    case CCM_GETVERSION: return 6;
    case CCM_SETWINDOWTHEME:
        SetWindowTheme(window, reinterpret_cast<LPCWSTR>(lParam), nullptr);
        return 0;
    // The narrow-text forms are not served: this layer's callers speak UTF-16.
    case TVM_INSERTITEMA:
    case TVM_EDITLABELA: return 0;
    case TVM_GETITEMA:
    case TVM_SETITEMA:
    case TVM_GETISEARCHSTRINGA: return FALSE;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl::tree

namespace tvq::comctl
{
using namespace tree;

// Owns the life of the state. WM_NCCREATE builds it and WM_NCDESTROY marks it dead; messages
// before and after find no state and go to the default procedure. The rest pass to Message.
LRESULT CALLBACK TreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TreeState* s = StateOf<TreeState>(window);
    if (message == WM_NCCREATE)
    {
        auto* state = new TreeState;
        state->window = window;
        state->nodes.emplace_back(); // the hidden root
        state->nodes[0].live = true;
        // The root counts as expanded, so the top-level items beneath it are visible rows although
        // the root itself is never shown.
        state->nodes[0].state = TVIS_EXPANDED;
        AttachState(window, state);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (!s)
        return DefWindowProcW(window, message, wParam, lParam);
    // Messages nest: a notification sent from one call can destroy the window in another. Each
    // call keeps its own hold, so the state outlasts the outermost one.
    Hold hold(s);
    if (message == WM_NCDESTROY)
    {
        if (s->boldFont)
            DeleteObject(std::exchange(s->boldFont, nullptr));
        // Detaches the state first, so that later messages find none, while calls still running
        // further up see dead and stop.
        SetWindowLongPtrW(window, 0, 0);
        s->dead = true; // freed by the last hold
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (s->dead)
        return 0;
    return Message(*s, message, wParam, lParam);
}
} // namespace tvq::comctl
