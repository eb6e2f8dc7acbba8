// The modal menu loop: pop-up menus of TrackPopupMenuEx and the menu bars of top-level windows,
// driven by the keyboard and the mouse, with the owner's notifications and the MSGF_MENU filter.
#include "platform/gdi/GdiFills.h"
#include "platform/gdi/SysColors.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/WStr.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Input.h"
#include "platform/user/MenuLoopState.h"
#include "platform/user/MenuTracking.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/Window.h"

#include <algorithm>

namespace tvq::user
{
namespace
{
// The innermost running loop of this thread. Each Tracker points through outer to the loop it was
// started within, so a search from here outwards reaches every open menu of the thread; null means
// no loop runs.
thread_local Tracker* t_current = nullptr;

// Every notification to the owner goes through here. With notify off, or the owner gone, the
// answer is 0, the same as an owner that did not handle the message, so callers need no case of
// their own. The send is synchronous: the owner may end the loop or change the menu before this
// returns.
LRESULT Notify(Tracker& t, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!t.notify || !IsWindow(t.owner))
        return 0;
    return SendMessageW(t.owner, message, wParam, lParam);
}

// Layout rectangles ignore scrolling, so the offset is taken off here. With origin.y 200 and
// scroll 30, an item whose top is 50 lies at 200 - 30 + 50 = 220 on the screen. The index has to
// be valid; nothing here checks it.
RECT ItemOnScreen(const Level& level, int index)
{
    RECT r = level.layout.items[static_cast<size_t>(index)].rect;
    OffsetRect(&r, level.origin.x, level.origin.y - level.scroll);
    return r;
}

// A bar has no window of its own, so its area is barRect moved by the owner window's corner. A
// pop-up gives its whole window, frame included, so a point on the frame still belongs to the
// level although no item is there.
RECT LevelOnScreen(const Level& level)
{
    RECT r = level.barRect;
    if (level.bar)
    {
        OffsetRect(&r, level.origin.x, level.origin.y);
        return r;
    }
    GetWindowRect(level.window, &r);
    return r;
}

// Right and bottom edges are outside, so a point on the border of two adjoining items belongs to
// just one of them.
bool Inside(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The deepest level under the point, and its item there (-1 for none); -1 outside every level.
int LevelAt(const Tracker& t, POINT pt, int& item)
{
    item = -1;
    // Searched from the deepest level up, because a submenu may overlap its parent and then has to
    // win. A hit ends the search even when no item is under the point, so nothing beneath is found
    // through a pop-up's frame.
    for (size_t i = t.levels.size(); i-- > 0;)
    {
        const Level& level = t.levels[i];
        if (!Inside(LevelOnScreen(level), pt))
            continue;
        for (size_t k = 0; k < level.layout.items.size(); ++k)
            if (Inside(ItemOnScreen(level, static_cast<int>(k)), pt))
            {
                item = static_cast<int>(k);
                break;
            }
        return static_cast<int>(i);
    }
    return -1;
}

void InvalidateItem(Level& level, int index)
{
    // Select passes the old and the new selection without checking them, and either may be -1 for
    // none.
    if (index < 0 || index >= static_cast<int>(level.layout.items.size()))
        return;
    if (level.bar)
        return; // the bar is drawn when the selection has changed
    RECT r = level.layout.items[static_cast<size_t>(index)].rect;
    // The window shows the layout shifted up by the scroll offset, so the rectangle to repaint
    // moves with it.
    OffsetRect(&r, 0, -level.scroll);
    level.selectionDrawn.insert(index);
    InvalidateRect(level.window, &r, FALSE);
}

// The menu-select notification, which the MSGF_MENU filter may take for itself.
void SendMenuSelect(Tracker& t, WPARAM wParam, HMENU menu)
{
    if (!t.notify)
        return;
    MSG msg{t.owner, WM_MENUSELECT, wParam, reinterpret_cast<LPARAM>(menu), GetTickCount(), {}};
    GetCursorPos(&msg.pt);
    // A non-zero answer from the filter means that it has taken the message, and the owner does
    // not hear of this selection.
    if (CallMsgFilterW(&msg, MSGF_MENU))
        return;
    Notify(t, WM_MENUSELECT, wParam, reinterpret_cast<LPARAM>(menu));
}

// Builds the high word of WM_MENUSELECT. A checked item with a submenu, reached by the mouse,
// gives MF_CHECKED, MF_HILITE, MF_POPUP and MF_MOUSESELECT together.
UINT SelectFlags(const MenuItem& item, bool byMouse)
{
    UINT flags = (item.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT)) | MF_HILITE;
    flags |= item.type & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR);
    if (item.subMenu)
        flags |= MF_POPUP;
    if (byMouse)
        flags |= MF_MOUSESELECT;
    return flags;
}

// Scrolls a pop-up by the least that shows the selected item whole. With a visible height of 100
// and scroll 0, an item from 110 to 130 needs 130 - 100 = 30; going back to an item above the view
// puts its top at the upper edge. Since a scroll moves everything, the whole window is repainted,
// not just the two items Select has marked.
void EnsureVisible(Level& level)
{
    if (level.bar || level.selected < 0 || level.visibleHeight <= 0)
        return;
    const RECT& r = level.layout.items[static_cast<size_t>(level.selected)].rect;
    int scroll = level.scroll;
    if (r.top < scroll)
        scroll = r.top;
    else if (r.bottom > scroll + level.visibleHeight)
        scroll = r.bottom - level.visibleHeight;
    if (scroll != level.scroll)
    {
        level.scroll = scroll;
        level.fullPaint = true;
        InvalidateRect(level.window, nullptr, FALSE);
    }
}

// The one place that moves a highlight during the loop: it repaints the old and new item, scrolls,
// and tells the owner. An index past the end or a separator counts as -1, which clears the
// highlight. Selecting the same item again does nothing, so the owner is not told twice, and
// clearing sends no WM_MENUSELECT.
void Select(Tracker& t, size_t index, int item, bool byMouse)
{
    Level& level = t.levels[index];
    if (item >= static_cast<int>(level.layout.items.size()) ||
        (item >= 0 && !level.layout.items[static_cast<size_t>(item)].Selectable()))
        item = -1;
    if (item == level.selected)
        return;
    InvalidateItem(level, level.selected);
    level.selected = item;
    InvalidateItem(level, item);
    EnsureVisible(level);
    if (level.bar)
        PaintMenuBar(t.owner);
    if (item >= 0)
    {
        const MenuItem& chosen = level.layout.items[static_cast<size_t>(item)].item;
        // WM_MENUSELECT names a command by its id but an item with a submenu by its position: a
        // submenu in third place sends 2, whatever its id.
        const UINT idOrPosition = chosen.subMenu ? static_cast<UINT>(item) : chosen.id;
        SendMenuSelect(
            t, MAKEWPARAM(static_cast<WORD>(idOrPosition), static_cast<WORD>(SelectFlags(chosen, byMouse))),
            level.layout.menu);
    }
}

// Closes the deepest pop-up. A bar is left alone, since it has no window to destroy and stays a
// level until the loop is over.
void CloseLevel(Tracker& t)
{
    Level& level = t.levels.back();
    if (level.bar)
        return;
    Notify(t, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(level.layout.menu), 0);
    HWND window = level.window;
    // The level goes before its window does, so the messages DestroyWindow sends no longer find a
    // level through LevelOfWindow.
    t.levels.pop_back();
    if (window == t.capture)
    {
        // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED at once and
        // code run by it should see that the loop holds no capture.
        t.capture = nullptr;
        ReleaseCapture();
    }
    DestroyWindow(window);
}

void CloseLevelsAbove(Tracker& t, size_t keep)
{
    // The second condition stops at a lone bar. CloseLevel does not remove a bar, so with keep 0
    // the loop would otherwise never finish.
    while (t.levels.size() > keep && !(t.levels.size() == 1 && t.levels[0].bar))
        CloseLevel(t);
}

bool OpenPopup(Tracker& t, HMENU menu, int parentItem, POINT at, UINT flags, const RECT* exclude)
{
    // Sent before the layout, so the owner can still fill or change the menu. A menu opened at the
    // top has no parent item and reports position 0 in place of -1.
    Notify(t, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(std::max(parentItem, 0), FALSE));
    // The owner may have called EndMenu while it handled the message; then no window is made.
    if (t.ended)
        return false;
    Level level;
    level.parentItem = parentItem;
    if (!LayoutPopup(menu, t.owner, level.layout))
        return false;
    level.visibleHeight = VisibleHeight(level.layout, at);
    const SIZE outer{level.layout.size.cx + kPopupFrame.left + kPopupFrame.right,
                     level.visibleHeight + kPopupFrame.top + kPopupFrame.bottom};
    const RECT place = PlacePopup(outer, at, flags, exclude);
    HWND window = CreatePopupWindow(place, t.owner);
    if (!window)
        return false;
    level.window = window;
    level.origin = POINT{0, 0};
    // The origin is where the client area begins on the screen, inside the frame, because item
    // rectangles are client coordinates.
    ClientToScreen(window, &level.origin);
    // The level is listed before the window is shown, so messages sent by showing it already find
    // their level. Adding to the vector may move its elements: callers must not use a Level
    // reference from before this call.
    t.levels.push_back(std::move(level));
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return true;
}

// Steps around the items, wrapping at both ends, and gives -1 when none fits. A from of -1 starts
// at the first item going forwards and at the last going back. With four items, one step back from
// 0 is (0 - 1 + 4) % 4 = 3. A bar also stops at disabled items, while pop-ups skip them. With as
// many tries as items, the last one comes back to the start, so a lone fitting item finds itself.
int NextSelectable(const Level& level, int from, int step, bool bar)
{
    const int count = static_cast<int>(level.layout.items.size());
    if (count == 0)
        return -1;
    int at = from;
    for (int tries = 0; tries < count; ++tries)
    {
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        const ItemBox& box = level.layout.items[static_cast<size_t>(at)];
        if (bar ? box.Selectable() : box.Choosable())
            return at;
    }
    return -1;
}

// Opens the submenu of the level's selected item, so the selection has to be made first. Deeper
// levels close before that, which makes the new pop-up the direct child of this level. With no
// selection, or an item that is disabled or has no living submenu, nothing opens. Keyboard callers
// pass selectFirst to land on the first choosable item; the mouse leaves the new pop-up without a
// highlight.
void OpenSubmenu(Tracker& t, size_t index, bool selectFirst)
{
    CloseLevelsAbove(t, index + 1);
    Level& level = t.levels[index];
    const int item = level.selected;
    if (item < 0)
        return;
    const MenuItem& entry = level.layout.items[static_cast<size_t>(item)].item;
    if (!entry.subMenu || entry.IsDisabled() || !IsMenu(entry.subMenu))
        return;
    if (item >= static_cast<int>(level.layout.items.size()))
        return;
    const RECT r = ItemOnScreen(level, item);
    bool opened;
    if (level.bar)
    {
        // A bar's menu drops from the lower left corner of its title, and the title is the
        // rectangle to keep clear.
        opened = OpenPopup(t, entry.subMenu, item, POINT{r.left, r.bottom}, TPM_VERTICAL, &r);
    }
    else
    {
        RECT parent{};
        GetWindowRect(level.window, &parent);
        // The area to keep clear is as wide as the parent window but only as high as the item, so
        // the submenu is placed beside the parent and may still extend above or below the item.
        const RECT beside{parent.left, r.top, parent.right, r.bottom};
        // Raised by the top frame, so that the client area of the submenu starts level with the
        // item that opened it.
        opened = OpenPopup(t, entry.subMenu, item, POINT{parent.right, r.top - kPopupFrame.top}, 0, &beside);
    }
    if (opened && selectFirst)
        Select(t, t.levels.size() - 1, NextSelectable(t.levels.back(), -1, 1, false), false);
}

// Only records the choice and ends the loop; Finish posts the command, or TrackPopupMenuEx returns
// it, once the menus are closed. A disabled item or a separator leaves the menu open.
void Choose(Tracker& t, size_t index, int item)
{
    const Level& level = t.levels[index];
    if (item < 0 || item >= static_cast<int>(level.layout.items.size()))
        return;
    const ItemBox& box = level.layout.items[static_cast<size_t>(item)];
    if (!box.Choosable())
        return;
    t.command = box.item.id;
    t.chosen = true;
    t.ended = true;
}

// Enter, or a mnemonic: a pop-up item opens, a command is chosen.
void Activate(Tracker& t, size_t index, int item)
{
    Select(t, index, item, false);
    // The owner may have changed the menu while it heard of the selection.
    const Level& level = t.levels[index];
    if (t.ended || item < 0 || item >= static_cast<int>(level.layout.items.size()))
        return;
    if (level.layout.items[static_cast<size_t>(item)].item.subMenu)
        OpenSubmenu(t, index, true);
    else
        Choose(t, index, item);
}

// Moves a menu bar's selection sideways; an open pop-up follows to the new item.
void MoveOnBar(Tracker& t, int step)
{
    // Read before the pop-ups close, since afterwards only the bar is left and the state could not
    // be told.
    const bool open = t.levels.size() > 1;
    CloseLevelsAbove(t, 1);
    Select(t, 0, NextSelectable(t.levels[0], t.levels[0].selected, step, true), false);
    if (open)
        OpenSubmenu(t, 0, true);
}

// The item that opened a closed submenu is the highlighted one again: the owner hears of it as
// it does of every new highlight.
void ReselectParent(Tracker& t)
{
    const Level& level = t.levels.back();
    if (level.selected < 0 || level.selected >= static_cast<int>(level.layout.items.size()))
        return;
    const MenuItem& chosen = level.layout.items[static_cast<size_t>(level.selected)].item;
    const UINT idOrPosition = chosen.subMenu ? static_cast<UINT>(level.selected) : chosen.id;
    SendMenuSelect(t, MAKEWPARAM(static_cast<WORD>(idOrPosition), static_cast<WORD>(SelectFlags(chosen, false))),
                   level.layout.menu);
}

// One step back for Escape. From a menu dropped from a bar, the first press closes the pop-up and
// leaves the title highlighted, the second finds only the bar and ends the loop.
void CloseOne(Tracker& t)
{
    if (t.levels.size() == 1)
        t.ended = true;
    else
    {
        CloseLevel(t);
        ReselectParent(t);
    }
}

void HandleKeyDown(Tracker& t, const MSG& msg)
{
    const size_t current = t.levels.size() - 1;
    Level& level = t.levels[current];
    // Bit 30 of a key message's lParam is set when the key was already down, which marks
    // auto-repeat. Without this test, Alt or F10 held down after starting the menu would end it
    // again at once.
    const bool repeat = (msg.lParam & (1 << 30)) != 0;
    switch (msg.wParam)
    {
    case VK_UP:
    case VK_DOWN:
        if (level.bar)
            OpenSubmenu(t, current, true);
        else
            Select(t, current, NextSelectable(level, level.selected, msg.wParam == VK_DOWN ? 1 : -1, false),
                   false);
        break;
    case VK_HOME:
    // Starting from -1, a step forwards gives the first choosable item and a step back the last.
    case VK_END:
        if (!level.bar)
            Select(t, current, NextSelectable(level, -1, msg.wParam == VK_HOME ? 1 : -1, false), false);
        break;
    case VK_RIGHT:
        if (level.bar)
            MoveOnBar(t, 1);
        else if (level.selected >= 0 && level.layout.items[static_cast<size_t>(level.selected)].item.subMenu)
            OpenSubmenu(t, current, true);
        else if (t.barMode)
            MoveOnBar(t, 1);
        break;
    case VK_LEFT:
        // Level 1 is the menu hanging directly from the bar, where left goes to the previous
        // title. Deeper levels just close and return to their parent item; a top pop-up without a
        // bar ignores the key.
        if (level.bar || (t.barMode && current == 1))
            MoveOnBar(t, -1);
        else if (current > 0)
        {
            CloseLevel(t);
            ReselectParent(t);
        }
        break;
    case VK_RETURN:
        if (level.selected >= 0)
            Activate(t, current, level.selected);
        break;
    case VK_ESCAPE:
        CloseOne(t);
        break;
    case VK_MENU:
    case VK_F10:
        if (!repeat)
            t.ended = true;
        break;
    default:
        // The translation posts the character message that TakeMessage later hands to HandleChar.
        // The keys handled above are not translated, so Enter or Escape is never looked up as a
        // mnemonic.
        TranslateMessage(&msg);
        break;
    }
}

// A typed character: the item whose mnemonic it is. Several items with the same one are
// selected in turn; a single one is carried out. Otherwise the owner is asked (WM_MENUCHAR).
void HandleChar(Tracker& t, char16_t ch)
{
    const size_t current = t.levels.size() - 1;
    Level& level = t.levels[current];
    const char16_t key = u16tolower(ch);
    std::vector<int> matches;
    for (size_t i = 0; i < level.layout.items.size(); ++i)
    {
        const ItemBox& box = level.layout.items[i];
        if (box.Selectable() && !box.item.text.empty() && MnemonicOf(box.item.text) == key)
            matches.push_back(static_cast<int>(i));
    }
    if (matches.size() == 1)
    {
        Activate(t, current, matches[0]);
        return;
    }
    if (matches.size() > 1)
    {
        // The matches are in ascending order, so this finds the first one after the selection.
        // With matches 1, 4 and 6, a selection of 4 goes to 6, and 6 wraps round to 1; with no
        // selection it is 1.
        auto next = std::upper_bound(matches.begin(), matches.end(), level.selected);
        Select(t, current, next == matches.end() ? matches.front() : *next, false);
        return;
    }
    // The owner's answer holds an action in the high word and an item position in the low word.
    // When no owner is notified the answer is 0, which ends in the beep below.
    const LRESULT answer = Notify(t, WM_MENUCHAR, MAKEWPARAM(ch, level.bar ? 0 : MF_POPUP),
                                  reinterpret_cast<LPARAM>(level.layout.menu));
    const int item = LOWORD(answer);
    switch (HIWORD(answer))
    {
    case MNC_CLOSE:
        t.ended = true;
        break;
    case MNC_EXECUTE:
        // The position comes from the owner, so it is checked against the layout before use.
        if (item < static_cast<int>(level.layout.items.size()))
            Activate(t, current, item);
        break;
    case MNC_SELECT:
        if (item < static_cast<int>(level.layout.items.size()))
            Select(t, current, item, false);
        break;
    default:
        MessageBeep(0);
        break;
    }
}

// Double clicks count as presses too: the second press of a quick pair may arrive only as a
// double-click message, and would otherwise be lost.
bool IsButtonDown(UINT m)
{
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
           m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK || m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN ||
           m == WM_NCMBUTTONDOWN || m == WM_NCLBUTTONDBLCLK || m == WM_NCRBUTTONDBLCLK;
}

bool IsButtonUp(UINT m)
{
    return m == WM_LBUTTONUP || m == WM_RBUTTONUP || m == WM_NCLBUTTONUP || m == WM_NCRBUTTONUP;
}

// The pointer is over a level. On a bar it only moves the highlight while nothing is open; once a
// menu is open, moving to another title switches to that title's menu. In a pop-up it selects the
// item and opens its submenu straight away.
void Hover(Tracker& t, size_t index, int item)
{
    Level& level = t.levels[index];
    if (level.bar)
    {
        if (item < 0 || item == level.selected)
            return;
        const bool open = t.levels.size() > 1;
        CloseLevelsAbove(t, 1);
        Select(t, 0, item, true);
        if (open)
            OpenSubmenu(t, 0, false);
        return;
    }
    if (item < 0)
        return;
    // When the item under the pointer is the one whose submenu is already open, that submenu
    // stays. Closing and opening it again on each move would make it flicker and lose its
    // selection.
    const bool opensNext = index + 1 < t.levels.size() && t.levels[index + 1].parentItem == item;
    if (!opensNext)
        CloseLevelsAbove(t, index + 1);
    Select(t, index, item, true);
    // Select turns a separator into no selection, so the comparison fails there and nothing is
    // opened.
    if (!opensNext && level.selected == item)
        OpenSubmenu(t, index, false);
}

void HandleMouse(Tracker& t, const MSG& msg)
{
    const POINT pt = msg.pt;
    int item = -1;
    const int index = LevelAt(t, pt, item);
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE)
    {
        // A window appearing or vanishing under a resting pointer also causes move messages.
        // Ignoring an unchanged position keeps them from overriding a selection made by the
        // keyboard.
        if (pt.x == t.lastMouse.x && pt.y == t.lastMouse.y)
            return;
        t.lastMouse = pt;
        if (index >= 0)
            Hover(t, static_cast<size_t>(index), item);
        else if (!t.levels.back().bar)
        {
            // Off the menus: the deepest pop-up lets its selection go, unless it opened nothing.
            Select(t, t.levels.size() - 1, -1, true);
        }
        return;
    }
    if (IsButtonDown(msg.message))
    {
        if (index < 0)
        {
            t.ended = true; // a click elsewhere closes the menu and goes nowhere
            return;
        }
        Level& level = t.levels[static_cast<size_t>(index)];
        if (level.bar && item >= 0 && item == level.selected && t.levels.size() > 1)
        {
            t.ended = true; // the open menu's own title closes it
            return;
        }
        if (item >= 0)
        {
            // Remembered so that a move message at the same spot after the press is not taken for
            // movement.
            t.lastMouse = pt;
            if (level.bar)
            {
                // A press opens the title's menu even when none was open, which Hover does not do
                // on a bar.
                CloseLevelsAbove(t, 1);
                Select(t, 0, item, true);
                OpenSubmenu(t, 0, false);
            }
            else
                Hover(t, static_cast<size_t>(index), item);
        }
        return;
    }
    if (IsButtonUp(msg.message) && index >= 0 && item >= 0)
    {
        const bool right = msg.message == WM_RBUTTONUP || msg.message == WM_NCRBUTTONUP;
        // The right button chooses only when the caller asked for it with TPM_RIGHTBUTTON.
        if (right && !(t.flags & TPM_RIGHTBUTTON))
            return;
        const ItemBox& box = t.levels[static_cast<size_t>(index)].layout.items[static_cast<size_t>(item)];
        // Releasing over an item with a submenu does nothing, as the press or the hover has
        // already opened it.
        if (!box.item.subMenu)
            Choose(t, static_cast<size_t>(index), item);
    }
}

void HandleWheel(Tracker& t, const MSG& msg)
{
    // The wheel scrolls the deepest level, wherever the pointer is. When everything fits there is
    // nothing to scroll; that test also keeps the upper bound of the clamp below from going under
    // 0.
    Level& level = t.levels.back();
    if (level.bar || level.layout.size.cy <= level.visibleHeight)
        return;
    // One notch away from the user is a delta of 120 and gives -1 * 3 * 20 = -60, so the view
    // moves up; -240 gives 120 downwards.
    const int step = -GET_WHEEL_DELTA_WPARAM(msg.wParam) / WHEEL_DELTA * 3 * 20;
    const int scroll =
        std::clamp(level.scroll + step, 0, static_cast<int>(level.layout.size.cy) - level.visibleHeight);
    if (scroll != level.scroll)
    {
        level.scroll = scroll;
        level.fullPaint = true;
        InvalidateRect(level.window, nullptr, FALSE);
    }
}

bool IsMouseMessage(UINT m)
{
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK);
}

void TakeMessage(Tracker& t, MSG& msg)
{
    // The filter sees mouse positions on the screen, whoever the message was for.
    MSG seen = msg;
    // Wheel messages already carry screen coordinates in lParam, so they are left as they are.
    const bool mouse =
        IsMouseMessage(msg.message) && msg.message != WM_MOUSEWHEEL && msg.message != WM_MOUSEHWHEEL;
    if (mouse)
        seen.lParam = MAKELPARAM(msg.pt.x, msg.pt.y);
    // The filter gets the copy, and a non-zero answer consumes the message. It may also have ended
    // the menu itself, in which case the message must not act on it any more.
    if (CallMsgFilterW(&seen, MSGF_MENU) || t.ended)
        return;
    switch (msg.message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        HandleKeyDown(t, msg);
        return;
    case WM_CHAR:
    case WM_SYSCHAR:
        HandleChar(t, static_cast<char16_t>(msg.wParam));
        return;
    // Key releases and dead characters are swallowed, so that the window with the focus does not
    // react to keys meant for the menu.
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
        return;
    case WM_MOUSEWHEEL:
        HandleWheel(t, msg);
        return;
    case WM_MOUSEHWHEEL:
        return;
    default:
        break;
    }
    if (mouse)
        HandleMouse(t, msg);
    else
        DispatchMessageW(&msg);
}

// The window named in WM_ENTERIDLE: the deepest pop-up, or null while only a bar is active.
HWND IdleWindow(const Tracker& t)
{
    return t.levels.empty() || t.levels.back().bar ? nullptr : t.levels.back().window;
}

// Runs until something sets ended, the owner is destroyed or WM_QUIT arrives. Handlers do not
// leave the loop themselves; they set the flag, which is tested before the next message is taken.
void RunLoop(Tracker& t)
{
    bool idleSent = false;
    while (!t.ended)
    {
        if (!IsWindow(t.owner))
            break;
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // WM_ENTERIDLE is sent once each time the queue runs empty, not on every pass. The
            // queue is then looked at again before waiting, because the owner may have posted
            // something while it handled the message.
            if (!idleSent && t.notify)
            {
                idleSent = true;
                Notify(t, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(IdleWindow(t)));
                continue;
            }
            WaitMessage();
            idleSent = false;
            continue;
        }
        idleSent = false;
        if (msg.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside the menu
            break;
        }
        TakeMessage(t, msg);
    }
    t.ended = true;
}

// With the capture, mouse messages come to this thread even when the pointer is over other
// windows, which is how a click outside can close the menu.
void TakeCapture(Tracker& t, HWND window)
{
    t.capture = window;
    SetCapture(window);
}

// Common end of both kinds of loop, also when the loop never ran. The order matters: pop-ups close
// first, then the owner hears that the menu is gone, then that the loop is over, and only then is
// the command posted.
void Finish(Tracker& t, bool popup)
{
    CloseLevelsAbove(t, 0);
    if (t.barMode)
    {
        // The bar level survives the closing above, so its selection is cleared by hand before the
        // bar is painted without a highlight.
        if (!t.levels.empty())
            t.levels[0].selected = -1;
        PaintMenuBar(t.owner);
    }
    // Flags of 0xFFFF with a null menu are the form of WM_MENUSELECT that says the menu has
    // closed.
    SendMenuSelect(t, MAKEWPARAM(0, 0xFFFF), nullptr);
    // Released only if still held, so that a capture some other window has taken meanwhile is not
    // lost.
    if (t.capture && GetCapture() == t.capture)
        ReleaseCapture();
    t.capture = nullptr;
    Notify(t, WM_EXITMENULOOP, popup ? TRUE : FALSE, 0);
    // Posted and not sent, so the owner handles the command after the loop has unwound. With
    // TPM_RETURNCMD the caller gets the id as the return value instead.
    if (t.chosen && t.notify && !(t.flags & TPM_RETURNCMD) && IsWindow(t.owner))
        PostMessageW(t.owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.command), 0), 0);
    // A nested loop took the capture from the one around it, which needs it back to go on
    // following the mouse.
    if (t.outer && t.outer->capture)
        SetCapture(t.outer->capture);
}

// Keeps the thread's chain of loops right however the loop ends.
class ActiveTracker
{
public:
    // The tracker has to outlive this object, so it is declared first. Finish runs while this
    // object still exists, so window and menu lookups find the tracker during the closing too.
    explicit ActiveTracker(Tracker& t) : t_(t)
    {
        t.outer = t_current;
        t_current = &t;
    }
    ~ActiveTracker() { t_current = t_.outer; }
    ActiveTracker(const ActiveTracker&) = delete;
    ActiveTracker& operator=(const ActiveTracker&) = delete;

private:
    Tracker& t_;
};

Tracker* BarTracker(HWND window)
{
    // Searched outwards, since a pop-up loop started within the bar's loop is the innermost one
    // while the bar still shows its selection.
    for (Tracker* t = t_current; t; t = t->outer)
        if (t->barMode && t->owner == window && !t->levels.empty())
            return t;
    return nullptr;
}

// The item of a mnemonic on a menu bar, -1 for none.
int BarMnemonic(const Level& bar, char16_t ch)
{
    const char16_t key = u16tolower(ch);
    for (size_t i = 0; i < bar.layout.items.size(); ++i)
        if (bar.layout.items[i].Selectable() && MnemonicOf(bar.layout.items[i].item.text) == key)
            return static_cast<int>(i);
    return -1;
}

// Starts the bar's loop from its first event; false when the menu is not to run after all.
bool StartBar(Tracker& t, bool byMouse, LPARAM lParam)
{
    Level& bar = t.levels[0];
    if (byMouse)
    {
        int item = -1;
        // The bar is level 0, so any other answer, or a point between the titles, starts nothing.
        // The coordinates are on the screen and are read as signed, as they are negative on
        // monitors left of or above the primary one.
        if (LevelAt(t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, item) != 0 || item < 0)
            return false;
        t.lastMouse = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        Select(t, 0, item, true);
        OpenSubmenu(t, 0, false);
        return true;
    }
    const char16_t ch = static_cast<char16_t>(lParam);
    // Without a character the first title is highlighted and no menu opens.
    if (ch == 0)
    {
        Select(t, 0, NextSelectable(bar, -1, 1, true), false);
        return true;
    }
    if (BarMnemonic(bar, ch) < 0 && ch == u' ')
        return false; // the window menu, which windows of this layer do not have
    HandleChar(t, ch);
    if (t.levels[0].selected < 0)
        t.ended = true; // a character nothing answered to: no menu mode
    return !t.ended;
}
} // namespace

Tracker* CurrentTracker()
{
    return t_current;
}

// Looks through all loops of the thread, as a window of an outer loop still gets messages while an
// inner one runs. The result points into the levels vector, so it must not be kept across opening
// or closing a level.
Level* LevelOfWindow(HWND window, Tracker** tracker)
{
    for (Tracker* t = t_current; t; t = t->outer)
        for (Level& level : t->levels)
            if (!level.bar && level.window == window)
            {
                if (tracker)
                    *tracker = t;
                return &level;
            }
    return nullptr;
}

bool MenuLoopRunning()
{
    return t_current != nullptr;
}

void MenuChanged(HMENU menu)
{
    // Owners change menus while they measure items: that layout is the one being made.
    static thread_local bool relayout = false;
    // LayoutPopup asks the owner for item sizes, and an owner that changes the menu in reply comes
    // back here. Without the flag that would start another layout inside the first, again and
    // again.
    if (relayout)
        return;
    relayout = true;
    for (Tracker* t = t_current; t; t = t->outer)
        for (Level& level : t->levels)
            if (!level.bar && level.layout.menu == menu)
            {
                MenuLayout fresh;
                if (!LayoutPopup(menu, t->owner, fresh))
                    continue;
                level.layout = std::move(fresh);
                if (level.selected >= static_cast<int>(level.layout.items.size()))
                    level.selected = -1;
                // The window takes the new size where it stands.
                level.visibleHeight = VisibleHeight(level.layout, level.origin);
                // A shorter menu may leave the old offset past its end. With a height of 350, 200
                // of it visible, a scroll of 250 becomes 150; if everything fits, it becomes 0.
                level.scroll =
                    std::clamp(level.scroll, 0,
                               std::max(0, static_cast<int>(level.layout.size.cy) - level.visibleHeight));
                SetWindowPos(level.window, nullptr, 0, 0,
                             level.layout.size.cx + kPopupFrame.left + kPopupFrame.right,
                             level.visibleHeight + kPopupFrame.top + kPopupFrame.bottom,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                level.fullPaint = true;
                InvalidateRect(level.window, nullptr, FALSE);
            }
    relayout = false;
}

void PaintMenuBar(HWND window)
{
    const RECT barRect = MenuBarRect(window);
    if (IsRectEmpty(&barRect))
        return;
    MenuLayout own;
    const MenuLayout* layout = &own;
    int selected = -1;
    // While a loop runs on this bar, its own layout and selection are drawn, so that the picture
    // agrees with what the mouse is tested against. Otherwise a layout is made just for this
    // painting, with no highlight.
    if (Tracker* t = BarTracker(window))
    {
        layout = &t->levels[0].layout;
        selected = t->levels[0].selected;
    }
    else if (!LayoutBar(GetMenu(window), window, barRect, own))
        return;
    const MenuLayout shown = *layout; // the owner may draw items and change the tracker meanwhile
    // The bar lies outside the client area and its rectangles are window coordinates, hence the DC
    // of the whole window.
    HDC dc = GetWindowDC(window);
    if (!dc)
        return;
    FillRect(dc, &barRect, GetSysColorBrush(COLOR_MENUBAR));
    for (size_t i = 0; i < shown.items.size(); ++i)
    {
        ItemLook look;
        look.selected = static_cast<int>(i) == selected;
        DrawBarItem(dc, shown, shown.items[i], look, window);
    }
    ReleaseDC(window, dc);
}

void TrackMenuBar(HWND window, bool byMouse, LPARAM lParam)
{
    HWND top = GetAncestor(window, GA_ROOT);
    HMENU menu = GetMenu(top);
    // A bar does not start while any menu loop of this thread runs.
    if (!top || !IsMenu(menu) || t_current)
        return;
    Tracker t;
    t.owner = top;
    t.barMode = true;
    Level bar;
    bar.bar = true;
    RECT windowRect{};
    GetWindowRect(top, &windowRect);
    // The bar's rectangles are relative to the window, so its origin is the window's corner and
    // not that of the client area.
    bar.origin = POINT{windowRect.left, windowRect.top};
    bar.barRect = MenuBarRect(top);
    if (!LayoutBar(menu, top, bar.barRect, bar.layout) || bar.layout.items.empty())
        return;
    t.levels.push_back(std::move(bar));
    ActiveTracker active(t);
    Notify(t, WM_ENTERMENULOOP, FALSE, 0);
    Notify(t, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    TakeCapture(t, top);
    // The owner may have ended the menu during the notifications above. Finish follows in any
    // case, so WM_ENTERMENULOOP is always answered by WM_EXITMENULOOP.
    if (!t.ended && StartBar(t, byMouse, lParam))
        RunLoop(t);
    t.ended = true;
    Finish(t, false);
}

} // namespace tvq::user

using namespace tvq::user;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params)
{
    if (!IsMenu(menu))
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // The loop reads the queue of the calling thread, so the owner has to belong to that thread.
    if (!IsWindow(owner) || GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId())
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (params && params->cbSize != sizeof(TPMPARAMS))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A second menu on the same thread needs TPM_RECURSE, for instance a context menu opened from
    // within an open menu.
    if (t_current && !(flags & TPM_RECURSE))
    {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    Tracker t;
    t.owner = owner;
    t.flags = flags;
    t.notify = !(flags & TPM_NONOTIFY);
    {
        ActiveTracker active(t);
        Notify(t, WM_ENTERMENULOOP, TRUE, 0);
        Notify(t, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        if (!t.ended && OpenPopup(t, menu, -1, POINT{x, y}, flags, params ? &params->rcExclude : nullptr))
        {
            // The top pop-up keeps the capture for the whole loop; submenus never take it, so
            // closing one does not disturb it.
            TakeCapture(t, t.levels[0].window);
            RunLoop(t);
        }
        t.ended = true;
        Finish(t, true);
    }
    // With TPM_RETURNCMD, 0 means that nothing was chosen. Without it the result is TRUE even for
    // a menu closed without a choice.
    if (flags & TPM_RETURNCMD)
        return t.chosen ? static_cast<BOOL>(t.command) : 0;
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// Ends only the innermost loop, and only by its flag: the pop-ups close once control is back in
// that loop. With no menu open it still returns TRUE.
BOOL EndMenu()
{
    if (t_current)
        t_current->ended = true;
    return TRUE;
}

BOOL GetMenuItemRect(HWND window, HMENU menu, UINT item, LPRECT rect)
{
    if (!rect)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An open menu is answered from its live layout, scrolling included, whatever window was
    // passed. Only a menu that is not being tracked is laid out anew below, as the bar of the
    // window.
    for (Tracker* t = t_current; t; t = t->outer)
        for (const Level& level : t->levels)
            if (level.layout.menu == menu && item < level.layout.items.size())
            {
                *rect = ItemOnScreen(level, static_cast<int>(item));
                return TRUE;
            }
    if (!window || GetMenu(window) != menu)
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuLayout layout;
    if (!LayoutBar(menu, window, MenuBarRect(window), layout) || item >= layout.items.size())
        return FALSE;
    RECT windowRect{};
    GetWindowRect(window, &windowRect);
    *rect = layout.items[item].rect;
    // The fresh layout is in window coordinates, while the result is expected on the screen.
    OffsetRect(rect, windowRect.left, windowRect.top);
    return TRUE;
}
