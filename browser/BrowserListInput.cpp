// The content list's input in the report styles: opening items, the parent folder, type-ahead,
// range and toggle selection, media and browser keys, the wheel's routing, the context menu and the
// commands the list passes on to the main window.
#include "browser/BrowserListView.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/MenuTexts.h"
#include "browser/BrowserFrame.h"
#include "browser/BrowserHost.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Window.h"
#include "ui/NMenuBar.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <cwctype>
#include <iterator>

namespace
{
// The commands the list passes on unchanged.
constexpr UINT kForwardedCommands[] = {214,   215,   216,   40042, 40045, 40062, 40083, 40107, 40128, 40129,
                                       40130, 40132, 40313, 40317, 40319, 40330, 40332, 40338, 40340, 40357,
                                       40360, 40372, 40380, 40643, 40655, 40664, 40665, 40666, 40667, 40754,
                                       40756, 40787, 40803, 40805, 40832, 40851, 40882, 40883, 40929, 41066};

// The browser and media keys and the commands they post.
struct KeyCommand
{
    // Compared with the wParam of WM_KEYDOWN in OnListKey.
    WPARAM key;
    UINT command;
};
// No key appears twice, so OnListKey's scan, which does not stop at a match, posts at most one
// command per key press.
constexpr KeyCommand kKeyCommands[] = {
    {VK_BROWSER_BACK, 40182},     {VK_BROWSER_FORWARD, 40183},  {VK_BROWSER_REFRESH, 40107},
    {VK_BROWSER_SEARCH, 40357},   {VK_VOLUME_MUTE, 40165},      {VK_VOLUME_DOWN, 40164},
    {VK_VOLUME_UP, 40163},        {VK_MEDIA_NEXT_TRACK, 40002}, {VK_MEDIA_PREV_TRACK, 40003},
    {VK_MEDIA_STOP, 273},         {VK_MEDIA_PLAY_PAUSE, 272},
};

// The context menu's entries that need a file.
constexpr UINT kSelectionCommands[] = {214, 215, 216, 217, 40084, 40085, 41073};

// OnListInput compares WM_TIMER's wParam with this and lets timers with other ids go on to the
// control.
constexpr UINT_PTR kRepaintTimer = 1;

// The search begins after start, so -1 covers the list from item 0 and passing the last result
// continues the walk. The answer is -1 when no further item matches.
int NextItem(HWND list, int start, UINT flags)
{
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
}

// One matching bit is enough: asked for LVIS_FOCUSED | LVIS_SELECTED, this is true for an item
// that has either.
bool ItemHas(HWND list, int item, UINT state)
{
    return (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), state) & state) != 0;
}

// Bits outside mask keep their value, so a state of 0 with a mask clears exactly the masked bits.
// LVM_SETITEMSTATE does not read lv.mask, which is why it stays unset.
void SetState(HWND list, int item, UINT state, UINT mask)
{
    LVITEMW lv{};
    lv.state = state;
    lv.stateMask = mask;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
}

// The item under a point of the list's client area, -1 for none.
int ItemAt(HWND list, POINT point)
{
    LVHITTESTINFO hit{};
    hit.pt = point;
    const int item = static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // LVHT_ONITEM covers an item's icon, label and state icon. The flag test turns hits elsewhere
    // into -1, so callers need to check just the sign.
    return item >= 0 && (hit.flags & LVHT_ONITEM) ? item : -1;
}

// Both separators count. A path without one is returned whole, a path ending in one gives an empty
// name, and the result points into path, so it lives no longer than path does.
const WCHAR* FileNameOf(const WCHAR* path)
{
    const WCHAR* name = path;
    for (const WCHAR* p = path; *p; ++p)
        if (*p == u'/' || *p == u'\\')
            name = p + 1;
    return name;
}

// ASCII is decided by the ranges alone, so control characters, spaces and punctuation start no
// search. Above 0x7F the C library's iswalnum decides, and the upper bound keeps the cast to
// wint_t within one UTF-16 unit.
bool IsTypeAheadCharacter(WPARAM ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
           (ch > 0x7F && ch <= 0xFFFF && std::iswalnum(static_cast<wint_t>(ch)));
}

// Posting lets the list finish its current message before the main window acts, which matters for
// commands that replace the list's contents. Without a main window the message is dropped.
void PostToMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (MainHwnd)
        PostMessageW(MainHwnd, message, wParam, lParam);
}
} // namespace

// Returns the command to post, or 0 for one the list does not pass on. Command 217 depends on the
// selection: with one selected item it stays 217, with three it becomes 40338.
UINT ForwardedListCommand(UINT command, int selectedCount)
{
    if (command == 217)
        return selectedCount < 2 ? 217 : 40338;
    if (command == 40678)
        return 40368;
    return std::find(std::begin(kForwardedCommands), std::end(kForwardedCommands), command) !=
                   std::end(kForwardedCommands)
               ? command
               : 0;
}

// Turns a column menu command into an index of AudioColumnShown: 40783 gives 0, 40770 gives 2,
// 40775 gives 6 and 40781 gives 12. 40772 falls in the gap between the two ranges and gives -1.
// The order has to match kAudioColumnCommands, which sets the check marks of the same menu.
int AudioColumnOfCommand(UINT command)
{
    if (command == 40783)
        return 0;
    if (command >= 40769 && command <= 40771)
        return static_cast<int>(command - 40769) + 1;
    if (command >= 40773 && command <= 40781)
        return static_cast<int>(command - 40773) + 4;
    return -1;
}

bool BrowserListView::FrameActive() const
{
    return frame && frame->IsOpen() && !frame->IsInactive();
}

// List items number the sub-folders first and the files after them. With 3 sub-folders, item 2
// opens a folder and item 5 opens file 2.
void BrowserListView::OpenFocusedItem()
{
    if (!window)
        return;
    // Both flags must be set on the same item, so a focused item that is not selected opens
    // nothing.
    const int item = NextItem(window, -1, LVNI_FOCUSED | LVNI_SELECTED);
    const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    if (item < 0)
        return;
    if (item < folders)
    {
        // The sub-folder's preview is still being made from the list that the new folder replaces.
        if (ProducerBusy)
            return;
        // OnItemChanged ignores a change to the item that is already FocusedItem. Without this
        // reset, selecting the same row in the new folder would be taken for no change.
        FocusedItem = -1;
        PostToMain(WM_APP_OPENSUBFOLDER, static_cast<WPARAM>(item), 0);
        return;
    }
    if (item >= ItemCount())
        return;
    // Set before the post, because the posted command carries no file index.
    CurrentFileIndex = item - folders;
    PostToMain(WM_COMMAND, AppSettings.GeneralAlwaysStartInPresentationMode ? 40050 : 40139, 0);
}

// Searches from the file after the current one to the end, then once more from the front. With 5
// files and file 2 current, the order is 3, 4, 0, 1, 2, so repeating a letter steps through its
// matches and a sole match finds itself again.
void BrowserListView::TypeAhead(WPARAM ch)
{
    if (!window || !FileList || FileCount <= 0 || !IsTypeAheadCharacter(ch))
        return;
    auto matches = [ch](int file)
    {
        const WCHAR first = *FileNameOf(FileList[file].Path);
        return first && static_cast<WPARAM>(std::towlower(static_cast<wint_t>(first))) == ch;
    };
    int found = -1;
    // A CurrentFileIndex of -1 starts the search at file 0.
    for (int file = std::max(CurrentFileIndex + 1, 0); file < FileCount && found < 0; ++file)
        if (matches(file))
            found = file;
    for (int file = 0; file < FileCount && found < 0; ++file)
        if (matches(file))
            found = file;
    if (found < 0)
        return;
    const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    // The old item is cleared while CurrentFileIndex still names it, and before the new one is
    // set. When the search comes back to the same file, the reverse order would leave it
    // unselected.
    if (CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        SetState(window, folders + CurrentFileIndex, 0, LVIS_FOCUSED | LVIS_SELECTED);
    CurrentFileIndex = found;
    SetState(window, folders + found, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(folders + found), FALSE);
}

// Moves the focus one row and grows or shrinks the selection with it. With rows 3 to 5 selected
// and the focus on 5, a step up finds row 4 selected and drops row 5, while a step down finds row
// 6 unselected and adds it.
void BrowserListView::ShiftStep(bool down)
{
    int focused = NextItem(window, -1, LVNI_FOCUSED);
    if (focused < 0)
    {
        if (!down)
            return;
        // With no focused row a step down counts from row 0 and so lands on row 1, while a step up
        // does nothing.
        focused = 0;
    }
    if (!down && focused == 0)
        return;
    const int target = down ? focused + 1 : focused - 1;
    if (target < 0 || target >= ItemCount())
        return;
    // A selected target means that the step goes back into the range, so the row being left has to
    // lose its selection.
    if (ItemHas(window, target, LVIS_SELECTED))
        SetState(window, focused, 0, LVIS_FOCUSED | LVIS_SELECTED);
    SetState(window, target, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(target), FALSE);
}

// Returns true just for Shift with an arrow, where the control's own handling would compete with
// ShiftStep. Other keys also reach the control after their command is posted.
bool BrowserListView::OnListKey(WPARAM key, LRESULT& result)
{
    // The high bit of GetKeyState tells whether the key was down when this message was generated.
    const bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    switch (key)
    {
    case VK_BACK:
        PostToMain(WM_APP_GOPARENTFOLDER, 0, 0);
        return false;
    case VK_TAB:
        if (MainHwnd)
            SetFocus(MainHwnd);
        return false;
    case VK_RETURN:
        OpenFocusedItem();
        return false;
    case VK_UP:
    case VK_DOWN:
        if (!shift)
            return false;
        ShiftStep(key == VK_DOWN);
        result = 0;
        return true;
    default:
        break;
    }
    for (const KeyCommand& k : kKeyCommands)
        if (k.key == key)
            PostToMain(WM_COMMAND, k.command, 0);
    return false;
}

// Takes over clicks with Shift or Ctrl, and Shift wins when both are held. A return of false
// leaves the click to the control, as for a plain click or one beside the items.
bool BrowserListView::OnModifiedClick(LPARAM lParam, WPARAM keys)
{
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const int hit = ItemAt(window, point);
    if (keys & MK_SHIFT)
    {
        const int focused = NextItem(window, -1, LVNI_FOCUSED);
        if (focused < 0 || hit < 0)
            return false;
        // Clearing an item does not disturb the walk, since the next search begins after it. The
        // focused item is skipped because it is the range's fixed end.
        for (int item = NextItem(window, -1, LVNI_SELECTED); item >= 0; item = NextItem(window, item, LVNI_SELECTED))
            if (item != focused)
                SetState(window, item, 0, LVIS_SELECTED);
        // The focus itself does not move, so a later Shift click measures from the same item: with
        // the focus on 4, a click on 7 selects 4 to 7, and one on 2 then selects 2 to 4.
        for (int item = std::min(focused, hit); item <= std::max(focused, hit); ++item)
            SetState(window, item, LVIS_SELECTED, LVIS_SELECTED);
        return true;
    }
    if ((keys & MK_CONTROL) && hit >= 0)
    {
        if (ItemHas(window, hit, LVIS_FOCUSED | LVIS_SELECTED))
            SetState(window, hit, 0, LVIS_FOCUSED | LVIS_SELECTED);
        else
            SetState(window, hit, LVIS_SELECTED, LVIS_SELECTED);
        return true;
    }
    return false;
}

// Returns true when the turn was posted elsewhere, and false when the list should scroll itself.
bool BrowserListView::OnListWheel(WPARAM wParam, LPARAM lParam)
{
    if (frame && frame->LoaderRunning())
        WheelPause = 1;
    const bool buttonHeld = GET_KEYSTATE_WPARAM(wParam) & MK_LBUTTON;
    // With the frame closed or inactive there are no trees to consider. A turn with the left
    // button held goes to the main window, others scroll the list.
    if (!FrameActive())
    {
        if (!buttonHeld)
            return false;
        PostToMain(WM_MOUSEWHEEL, wParam, lParam);
        return true;
    }
    // WM_MOUSEWHEEL carries screen coordinates, unlike the button messages, so WindowFromPoint can
    // use them unconverted.
    const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HWND under = WindowFromPoint(screen);
    // The folder, calendar and places trees scroll under the cursor even while the list has the focus.
    for (int t = 0; t < 3; ++t)
    {
        HWND tree = frame->folderView.TreeWindow(t);
        // IsChild is needed because the cursor may be over a window inside the tree, not the tree
        // itself.
        if (tree && under && (under == tree || IsChild(tree, under)))
        {
            PostMessageW(tree, WM_MOUSEWHEEL, wParam, lParam);
            return true;
        }
    }
    // The main window hands a turn over the list back to the list: over the list it scrolls here,
    // or the turn would go back and forth for ever.
    const bool overList = under && window && (under == window || IsChild(window, under));
    if ((MainHwnd && under == MainHwnd) || (buttonHeld && !overList))
    {
        PostToMain(WM_MOUSEWHEEL, wParam, lParam);
        return true;
    }
    return false;
}

// A column command flips the column's flag here and posts 40107. Other commands go through
// ForwardedListCommand, and those it answers with 0 are not posted.
void BrowserListView::ForwardListCommand(UINT command)
{
    const int column = AudioColumnOfCommand(command);
    if (column >= 0)
    {
        AudioColumnShown[column] = AudioColumnShown[column] ? 0 : 1;
        PostToMain(WM_COMMAND, 40107, 0);
        return;
    }
    // The selection is counted for 217 alone, the one command whose result depends on it.
    if (const UINT posted = ForwardedListCommand(command, command == 217 ? GetSelectedCount() : 0))
        PostToMain(WM_COMMAND, posted, 0);
}

// True means that the message is finished and result is the window procedure's answer. False makes
// SubclassProc pass it on to the control's own procedure.
bool BrowserListView::OnListInput(HWND list, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message)
    {
    case WM_SIZE:
        if (wParam != SIZE_RESTORED)
            return false;
        InvalidateRect(list, nullptr, TRUE);
        result = 0;
        return true;
    case WM_CONTEXTMENU:
    {
        POINT point{};
        // The menu works from the cursor's position, not from the message's lParam. With the
        // cursor outside the client area the message is consumed and no menu appears.
        GetCursorPos(&point);
        ScreenToClient(list, &point);
        RECT client{};
        GetClientRect(list, &client);
        result = 0;
        if (!PtInRect(&client, point))
            return true;
        const int hit = ItemAt(list, point);
        const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
        // A click on a file makes it the current one before the menu opens. A sub-folder or the
        // empty area leaves CurrentFileIndex as it was.
        if (hit >= folders && hit < ItemCount())
            CurrentFileIndex = hit - folders;
        const int selected = GetSelectedCount();
        result = ShowContextMenu(hit >= 0 || selected > 0, selected);
        return true;
    }
    case WM_KEYDOWN:
        return OnListKey(wParam, result);
    case WM_CHAR:
        TypeAhead(wParam);
        // The character is consumed even without a match, so the control's own incremental search
        // does not run beside TypeAhead.
        result = 0;
        return true;
    case WM_SYSKEYDOWN:
    case WM_INITMENUPOPUP:
        // Sent, not posted: a popup menu has to be prepared before WM_INITMENUPOPUP returns,
        // because it is shown right after.
        if (MainHwnd)
            SendMessageW(MainHwnd, message, wParam, lParam);
        result = 1;
        return true;
    case WM_COMMAND:
        ForwardListCommand(LOWORD(wParam));
        return false;
    case WM_TIMER:
        if (wParam != kRepaintTimer)
            return false;
        {
            // The timer and the flag change together under QueueLock, so other code holding that
            // lock sees both or neither. The lock is released before the window is invalidated.
            SectionLock lock(QueueLock);
            KillTimer(list, kRepaintTimer);
            RepaintPending = 0;
        }
        InvalidateRect(list, nullptr, FALSE);
        result = 0;
        return true;
    case WM_LBUTTONDOWN:
        if (!OnModifiedClick(lParam, wParam))
            return false;
        result = 1;
        return true;
    case WM_LBUTTONDBLCLK:
        OpenFocusedItem();
        result = 0;
        return true;
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        // The click is consumed either way, but it reaches the main window just while the frame is
        // active.
        if (FrameActive())
            PostToMain(message, wParam, lParam);
        result = 1;
        return true;
    case WM_MOUSEWHEEL:
        if (!OnListWheel(wParam, lParam))
            return false;
        result = 1;
        return true;
    default:
        return false;
    }
}

// Returns the loaded menu, which the caller must destroy, and sets popup to its first submenu. The
// popup belongs to the returned menu and goes with it. If the submenu is missing, the menu is
// still returned so that it can be freed.
HMENU BrowserListView::LoadContextMenu(HMENU& popup, bool enabled)
{
    popup = nullptr;
    HMENU resource = LoadMenuW(InstanceHandle, u"THUMBPOPUPMENU");
    if (!resource)
        return nullptr;
    popup = GetSubMenu(resource, 0);
    if (!popup)
        return resource;
    ApplyBrowserContextMenuTexts(popup);
    if (!enabled)
        for (UINT command : kSelectionCommands)
            EnableMenuItem(popup, command, MF_BYCOMMAND | MF_GRAYED);
    // These two entries stay grey unless the view is grouped.
    if (!IsGrouped())
    {
        EnableMenuItem(popup, 41082, MF_BYCOMMAND | MF_GRAYED);
        EnableMenuItem(popup, 41083, MF_BYCOMMAND | MF_GRAYED);
    }
    if (AppSettings.GeneralOwnerdrawnMenu)
        SetMenuOwnerDraw(popup, true);
    return resource;
}

// The selection count has no effect on the menu. The result is 1 whether or not a menu could be
// shown.
LRESULT BrowserListView::ShowContextMenu(bool enabled, int)
{
    if (BrowserHost* host = GetBrowserHost())
        host->UpdateCommandStates();
    HMENU popup = nullptr;
    HMENU resource = LoadContextMenu(popup, enabled);
    if (popup)
    {
        POINT at{};
        GetCursorPos(&at);
        // The shift puts the menu's corner left of and above the cursor, so the menu opens with
        // the cursor inside it.
        at.x -= 10;
        at.y -= 40;
        NWinApp* app = NGetWinApp();
        NWinThreadData* thread = app ? app->GetThreadData() : nullptr;
        // The program's menu bar runs the popup when the thread has one. Otherwise Windows does,
        // with this view's window as the owner that receives WM_COMMAND.
        if (thread && thread->menuBar)
            thread->menuBar->TrackPopupMenu(popup, at.x, at.y, TPM_LEFTALIGN | TPM_TOPALIGN);
        else
            TrackPopupMenuEx(popup, TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, GetHwnd(), nullptr);
    }
    if (resource)
        DestroyMenu(resource);
    return 1;
}
