/*
 * Runs a combo box as a window around a separate list box and, for the simple and drop-down
 * styles, an edit. The list owns the items and the selection: ComboBoxProc passes most CB_
 * messages on as LB_ messages and keeps only layout, focus and drop state in ComboState. Keys
 * arrive directly or through the subclassed edit in ComboEditProc and meet in KeyDown, while the
 * list reports picks with kComboListSelected and kComboListDone. Drop records the selection, and
 * CloseUp restores it when the user cancels.
 */
#include "platform/comctl/ControlClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/comctl/ListBox.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"

#include <algorithm>

namespace tvq::comctl
{
namespace
{
constexpr int kEditId = 1001;
// Only the list of a CBS_SIMPLE box carries this id, being a child window. A drop-down list is a
// popup, for which the same argument would mean a menu, so it gets null.
constexpr int kListId = 1000;

// Holds what the list and edit do not know themselves. The selected index is not cached here but
// asked of the list each time.
struct ComboState
{
    HWND list = nullptr;
    HWND edit = nullptr;
    bool dropped = false;
    // True while the box or its edit counts as focused. It keeps moves of the focus between the
    // parts from sending CBN_SETFOCUS or CBN_KILLFOCUS again.
    bool focused = false;
    bool extendedUI = false;
    int droppedHeight = 100; // the height the combo box was made with: its list's room
    // A minimum asked for by CB_SETDROPPEDWIDTH; DropRect never makes the list narrower than the
    // box, so 0 means the width of the box.
    int droppedWidth = 0;
    // Height of the strip with the text and the arrow, 6 more than the item height that
    // CB_GETITEMHEIGHT reports for it.
    int fieldHeight = 20;
    // The index to return to on cancel, taken when the list opens; -1 stands for no selection.
    int selectionAtDrop = -1;
    HFONT font = nullptr;
};

UINT TypeOf(DWORD style)
{
    // The three kinds are the numbers 1 to 3 in the low two bits, not flags: CBS_DROPDOWNLIST is
    // 3, which contains both CBS_SIMPLE and CBS_DROPDOWN.
    return style & 3u;
}
bool HasEdit(DWORD style)
{
    return TypeOf(style) == CBS_SIMPLE || TypeOf(style) == CBS_DROPDOWN;
}
bool OwnerDraw(DWORD style)
{
    return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}
bool HasStrings(DWORD style)
{
    // An owner-drawn list without CBS_HASSTRINGS stores bare item values, so its items must not be
    // read as text.
    return !OwnerDraw(style) || (style & CBS_HASSTRINGS);
}

RECT ButtonRect(HWND window, const ComboState& s)
{
    const RECT client = ClientRect(window);
    // A simple box has no button. The empty rectangle contains no point, so the hit test in
    // WM_LBUTTONDOWN fails without a special case.
    if (TypeOf(StyleOf(window)) == CBS_SIMPLE)
        return RECT{client.right, 0, client.right, 0};
    return RECT{client.right - GetSystemMetrics(SM_CXVSCROLL), 0, client.right, std::min<LONG>(client.bottom, s.fieldHeight)};
}

RECT FieldRect(HWND window, const ComboState& s)
{
    const RECT client = ClientRect(window);
    const RECT button = ButtonRect(window, s);
    // One pixel is left for the frame and one before the button. With a client width of 120, a
    // 17-pixel button and a field height of 22, the result is 1, 1, 102, 21.
    RECT r{1, 1, button.left - 1, std::min<LONG>(client.bottom, s.fieldHeight) - 1};
    if (TypeOf(StyleOf(window)) == CBS_SIMPLE)
        r.right = client.right - 1;
    return r;
}

int CurrentSelection(const ComboState& s)
{
    return static_cast<int>(SendMessageW(s.list, LB_GETCURSEL, 0, 0));
}

std::u16string ItemText(const ComboState& s, int index)
{
    const LRESULT n = SendMessageW(s.list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // The list answers an invalid index, including -1, with a negative value, which becomes an
    // empty string.
    if (n < 0)
        return {};
    // LB_GETTEXT writes a terminator as well, so the buffer is one longer than the text and is cut
    // back afterwards.
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    SendMessageW(s.list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// The edit (or the field) shows the selected item.
void ShowSelection(HWND window, ComboState& s)
{
    const int index = CurrentSelection(s);
    if (s.edit)
    {
        // Without a selection, or with items that are not strings, the edit is emptied and does
        // not keep the old item's text.
        const std::u16string text = index >= 0 && HasStrings(StyleOf(window)) ? ItemText(s, index) : std::u16string();
        SetWindowTextW(s.edit, text.c_str());
        // The text is selected while the box has the focus, so that typing replaces it. This
        // function sends no CBN_SELCHANGE; callers do so when the user made the change.
        if (s.focused || GetFocus() == s.edit)
            SendMessageW(s.edit, EM_SETSEL, 0, -1);
    }
    InvalidateRect(window, nullptr, FALSE);
}

RECT DropRect(HWND window, const ComboState& s)
{
    RECT combo;
    GetWindowRect(window, &combo);
    const int itemHeight = std::max<int>(1, static_cast<int>(SendMessageW(s.list, LB_GETITEMHEIGHT, 0, 0)));
    const int count = static_cast<int>(SendMessageW(s.list, LB_GETCOUNT, 0, 0));
    // The creation height covers box and list together, so the box is taken off, but one item
    // always fits. With 200 in all, a box of 22 and items of 16 there is room for 178. Twenty
    // items are cut to 11 whole ones, 176 plus the border, while three items need only 48 plus the
    // border.
    const int room = std::max(itemHeight, s.droppedHeight - (combo.bottom - combo.top));
    int height = std::min(room, std::max(1, count) * itemHeight);
    if (!(StyleOf(window) & CBS_NOINTEGRALHEIGHT))
        height = std::max(1, height / itemHeight) * itemHeight;
    height += 2; // the border
    const int width = std::max<int>(s.droppedWidth, combo.right - combo.left);
    // Screen coordinates, since the drop-down list is a popup and not a child.
    RECT r{combo.left, combo.bottom, combo.left + width, combo.bottom + height};
    // Inside the work area of the combo box's monitor: above the box when there is no room below.
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &mi))
    {
        const RECT& work = mi.rcWork;
        // The list flips above the box only if all of it fits there. Otherwise it stays below and
        // the last test cuts it off at the bottom of the work area.
        if (r.bottom > work.bottom && combo.top - height >= work.top)
            OffsetRect(&r, 0, (combo.top - height) - r.top);
        // Right before left, so that a list wider than the work area ends up with its left edge
        // visible.
        if (r.right > work.right)
            OffsetRect(&r, work.right - r.right, 0);
        if (r.left < work.left)
            OffsetRect(&r, work.left - r.left, 0);
        if (r.bottom > work.bottom)
            r.bottom = work.bottom;
    }
    return r;
}

void Drop(HWND window, ComboState& s)
{
    if (s.dropped || TypeOf(StyleOf(window)) == CBS_SIMPLE)
        return;
    // Sent before anything is measured, because programs often fill the list in this handler. The
    // handler may also destroy the window, hence the check before s is used again.
    NotifyParent(window, CBN_DROPDOWN);
    if (!IsWindow(window))
        return;
    // Taken after the notification, so that a selection the parent made in its handler is the one
    // restored on cancel.
    s.selectionAtDrop = CurrentSelection(s);
    const RECT r = DropRect(window, s);
    // Showing without activation leaves the keyboard focus with the box or its edit, from where
    // keys go on to KeyDown.
    SetWindowPos(s.list, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (s.selectionAtDrop >= 0)
        SendMessageW(s.list, LB_SETCARETINDEX, static_cast<WPARAM>(s.selectionAtDrop), 0);
    s.dropped = true;
    SendMessageW(s.list, kListTrack, TRUE, 0);
    InvalidateRect(window, nullptr, FALSE);
}

void CloseUp(HWND window, ComboState& s, bool accept)
{
    if (!s.dropped)
        return;
    // Cleared first, so that a nested call caused by hiding the list or by a notification returns
    // at once and the parent does not hear of the closing twice.
    s.dropped = false;
    SendMessageW(s.list, kListTrack, FALSE, 0);
    ShowWindow(s.list, SW_HIDE);
    // Keys may have moved the selection while the list was open. Cancelling puts back the old
    // index, where -1 clears the selection, and sends no CBN_SELCHANGE for it.
    if (!accept && CurrentSelection(s) != s.selectionAtDrop)
    {
        SendMessageW(s.list, LB_SETCURSEL, static_cast<WPARAM>(s.selectionAtDrop), 0);
        ShowSelection(window, s);
    }
    // The outcome is reported before CBN_CLOSEUP. Either handler may destroy the window, so it is
    // tested again before each further step.
    NotifyParent(window, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (IsWindow(window))
        NotifyParent(window, CBN_CLOSEUP);
    if (IsWindow(window))
        InvalidateRect(window, nullptr, FALSE);
}

// Moves the selection by keys while the list is closed (or open).
void Step(HWND window, ComboState& s, WPARAM key)
{
    const int count = static_cast<int>(SendMessageW(s.list, LB_GETCOUNT, 0, 0));
    if (count == 0)
        return;
    const int current = CurrentSelection(s);
    const int page = 10;
    int next = current;
    switch (key)
    {
    // With nothing selected (-1), up and down both lead to the first item, and page down to index
    // 10 or the last item.
    case VK_UP: next = current < 0 ? 0 : current - 1; break;
    case VK_DOWN: next = current + 1; break;
    case VK_PRIOR: next = current - page; break;
    case VK_NEXT: next = current < 0 ? page : current + page; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    default: return;
    }
    // With 5 items, page down from index 3 asks for 13 and lands on 4. At either end nothing
    // changes, and then no notification is sent.
    next = std::clamp(next, 0, count - 1);
    if (next == current)
        return;
    SendMessageW(s.list, LB_SETCURSEL, static_cast<WPARAM>(next), 0);
    ShowSelection(window, s);
    NotifyParent(window, CBN_SELCHANGE);
}

LRESULT KeyDown(HWND window, ComboState& s, WPARAM key, bool alt)
{
    // Alt with an arrow toggles the list, and closing it this way accepts the current selection.
    if (alt && (key == VK_DOWN || key == VK_UP))
    {
        if (s.dropped)
            CloseUp(window, s, true);
        else
            Drop(window, s);
        return 0;
    }
    switch (key)
    {
    case VK_F4:
        // With the extended interface F4 does nothing, and a plain down arrow opens a closed list
        // instead of stepping.
        if (s.extendedUI)
            return 0;
        if (s.dropped)
            CloseUp(window, s, true);
        else
            Drop(window, s);
        return 0;
    // CloseUp returns at once when the list is closed, so Enter and Escape need no test here.
    case VK_RETURN: CloseUp(window, s, true); return 0;
    case VK_ESCAPE: CloseUp(window, s, false); return 0;
    case VK_DOWN:
        if (!s.dropped && s.extendedUI)
        {
            Drop(window, s);
            return 0;
        }
        [[fallthrough]];
    default:
        // With an edit and a closed list, Home and End are left to the text caret and only the
        // arrow and page keys step. Without an edit, or with the list open, every key goes to
        // Step, which ignores those it does not know.
        if (!s.edit || s.dropped || key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT)
            Step(window, s, key);
        return 0;
    }
}

WNDPROC& EditBaseProc()
{
    // All combo edits come from the same window class and so share one original procedure. The
    // first Create stores it, and ComboEditProc needs it for every message it passes on.
    static WNDPROC proc = nullptr;
    return proc;
}

// The combo box's edit hands it the keys that belong to the list and tells it of its focus.
LRESULT CALLBACK ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND combo = GetParent(edit);
    // The state is looked up for each message and may be gone during destruction; the edit then
    // behaves as a plain one.
    ComboState* s = combo ? StateOf<ComboState>(combo) : nullptr;
    if (s)
    {
        switch (message)
        {
        case WM_KEYDOWN:
            // Enter and Escape are taken only while the list is open; otherwise the edit keeps
            // them. A key passed to KeyDown does not reach the edit, so up and down do not also
            // move its caret.
            if (wParam == VK_F4 || wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT ||
                ((wParam == VK_RETURN || wParam == VK_ESCAPE) && s->dropped))
                return KeyDown(combo, *s, wParam, false);
            break;
        case WM_SYSKEYDOWN:
            if (wParam == VK_UP || wParam == VK_DOWN)
                return KeyDown(combo, *s, wParam, true);
            break;
        case WM_CHAR:
            if ((wParam == u'\r' || wParam == 0x1B) && s->dropped)
                return 0;
            break;
        case WM_SETFOCUS:
        {
            // The edit handles the focus first, so that selecting all its text afterwards is not
            // undone by its own handling.
            const LRESULT r = CallWindowProcW(EditBaseProc(), edit, message, wParam, lParam);
            if (!s->focused)
            {
                s->focused = true;
                SendMessageW(edit, EM_SETSEL, 0, -1);
                NotifyParent(combo, CBN_SETFOCUS);
            }
            return r;
        }
        case WM_KILLFOCUS:
        {
            const LRESULT r = CallWindowProcW(EditBaseProc(), edit, message, wParam, lParam);
            HWND next = reinterpret_cast<HWND>(wParam);
            // Focus that goes to the box or its list has not left the combo box. Anywhere else,
            // the open list is cancelled first and then the loss is reported.
            if (next != combo && next != s->list)
            {
                CloseUp(combo, *s, false);
                s->focused = false;
                NotifyParent(combo, CBN_KILLFOCUS);
            }
            return r;
        }
        default: break;
        }
    }
    return CallWindowProcW(EditBaseProc(), edit, message, wParam, lParam);
}

void Layout(HWND window, ComboState& s)
{
    const RECT field = FieldRect(window, s);
    if (s.edit)
        SetWindowPos(s.edit, nullptr, field.left + 1, field.top + 1, field.right - field.left - 2,
                     field.bottom - field.top - 2, SWP_NOZORDER | SWP_NOACTIVATE);
    // Only a simple list is placed here, filling what lies below the field. A drop-down list gets
    // its place from Drop each time it opens.
    if (TypeOf(StyleOf(window)) == CBS_SIMPLE)
    {
        const RECT client = ClientRect(window);
        SetWindowPos(s.list, nullptr, 0, s.fieldHeight, client.right, std::max<LONG>(0, client.bottom - s.fieldHeight),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int MeasureField(HWND window, ComboState& s)
{
    const DWORD style = StyleOf(window);
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    int height = LineHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    if (OwnerDraw(style))
    {
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = static_cast<UINT>(ControlId(window));
        // For variable heights the item id -1 tells the parent that the field itself is being
        // measured and not an item.
        mis.itemID = (style & CBS_OWNERDRAWVARIABLE) ? static_cast<UINT>(-1) : 0;
        mis.itemHeight = static_cast<UINT>(height);
        mis.itemWidth = static_cast<UINT>(ClientRect(window).right);
        if (HWND parent = NotifyTarget(window))
            SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        // The line height was offered as the default, and the parent's answer is held to 1 to 255,
        // the range CB_SETITEMHEIGHT accepts too.
        height = static_cast<int>(std::clamp<UINT>(mis.itemHeight, 1, 255));
    }
    // Six pixels go to frame and padding, so a line height of 16 gives a field of 22. The same 6
    // appears in CB_SETITEMHEIGHT and CB_GETITEMHEIGHT and must match.
    return height + 6;
}

bool Create(HWND window, ComboState& s, const CREATESTRUCTW& cs)
{
    const DWORD style = static_cast<DWORD>(cs.style);
    // Must be kept now: the window is shrunk to the field height below, and this is the only
    // record of the room meant for the list.
    s.droppedHeight = cs.cy;
    s.fieldHeight = MeasureField(window, s);
    // The list must not round its own height, as DropRect already does so where the style asks for
    // it.
    DWORD listStyle = WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_COMBOBOX | LBS_NOINTEGRALHEIGHT;
    if (style & CBS_SORT)
        listStyle |= LBS_SORT;
    if (style & CBS_OWNERDRAWFIXED)
        listStyle |= LBS_OWNERDRAWFIXED;
    if (style & CBS_OWNERDRAWVARIABLE)
        listStyle |= LBS_OWNERDRAWVARIABLE;
    if (style & CBS_HASSTRINGS)
        listStyle |= LBS_HASSTRINGS;
    if (style & CBS_DISABLENOSCROLL)
        listStyle |= LBS_DISABLENOSCROLL;
    const bool simple = TypeOf(style) == CBS_SIMPLE;
    listStyle |= simple ? WS_CHILD | WS_VISIBLE : WS_POPUP;
    // The size is provisional, since Layout or Drop sets the real one. A false result from this
    // function makes WM_CREATE return -1, which fails the creation of the combo box.
    s.list = CreateWindowExW(simple ? 0 : WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", nullptr, listStyle, 0, 0,
                             cs.cx, 100, window, simple ? reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)) : nullptr,
                             cs.hInstance, window);
    if (!s.list)
        return false;
    if (HasEdit(style))
    {
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_NOHIDESEL;
        if (style & CBS_UPPERCASE)
            editStyle |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE)
            editStyle |= ES_LOWERCASE;
        // A window name may be a resource number in place of a pointer; only a real string becomes
        // the edit's first text.
        s.edit = CreateWindowExW(0, u"Edit", cs.lpszName && !IS_INTRESOURCE(cs.lpszName) ? cs.lpszName : nullptr,
                                 editStyle, 0, 0, 10, 10, window, reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)),
                                 cs.hInstance, nullptr);
        if (!s.edit)
            return false;
        // Replaces the edit's procedure so that list keys and focus changes pass through
        // ComboEditProc first.
        WNDPROC base = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(s.edit, GWLP_WNDPROC,
                                                                   reinterpret_cast<LONG_PTR>(ComboEditProc)));
        if (!EditBaseProc())
            EditBaseProc() = base;
    }
    // An unchanged size brings no WM_SIZE, so Layout is called outright below and does not rely on
    // that message.
    if (!simple)
        SetWindowPos(window, nullptr, 0, 0, cs.cx, s.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout(window, s);
    return true;
}

void DrawArrowButton(HDC dc, const RECT& r, bool pressed, bool enabled)
{
    FillColor(dc, r, GetSysColor(pressed ? COLOR_3DLIGHT : COLOR_BTNFACE));
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const COLORREF color = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    HBRUSH brush = CreateSolidBrush(color);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
    // A downward triangle 8 wide and 4 high around the centre of the button, whatever the button's
    // size.
    const POINT p[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    Polygon(dc, p, 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(brush);
    DeleteObject(pen);
}

void Paint(HWND window, HDC dc, UINT)
{
    ComboState* s = StateOf<ComboState>(window);
    if (!s)
        return;
    const DWORD style = StyleOf(window);
    const bool enabled = IsEnabled(window);
    // Fonts, colours and the background mode set below are not restored one by one; RestoreDC at
    // the end undoes them all.
    const int saved = SaveDC(dc);
    const UINT colorMessage = !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = ControlColor(window, dc, colorMessage);
    const RECT client = ClientRect(window);
    RECT top = client;
    // Only the strip of the field is painted. In a simple box the list lies below it and paints
    // itself.
    top.bottom = std::min<LONG>(client.bottom, s->fieldHeight);
    FillRect(dc, &top, brush);
    FrameColor(dc, top, GetSysColor(COLOR_BTNSHADOW));
    if (TypeOf(style) != CBS_SIMPLE)
    {
        RECT button = ButtonRect(window, *s);
        InflateRect(&button, -1, -1);
        DrawArrowButton(dc, button, s->dropped, enabled);
    }
    // With an edit the text is the edit's business; the rest is for the drop-down list style
    // alone.
    if (!s->edit)
    {
        RECT field = FieldRect(window, *s);
        InflateRect(&field, -1, -1);
        const int index = CurrentSelection(*s);
        // While the list is open it shows the highlighted item itself, so the field drops its own
        // highlight.
        const bool highlight = s->focused && !s->dropped;
        if (OwnerDraw(style))
        {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_COMBOBOX;
            dis.CtlID = static_cast<UINT>(ControlId(window));
            // Without a selection the id is -1 as an unsigned value and the item data 0, and the
            // parent has to expect that when it draws.
            dis.itemID = static_cast<UINT>(index);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
            dis.hwndItem = window;
            dis.hDC = dc;
            dis.rcItem = field;
            dis.itemData = index >= 0 ? static_cast<ULONG_PTR>(SendMessageW(s->list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0)) : 0;
            if (HWND parent = NotifyTarget(window))
                SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        }
        else
        {
            if (highlight)
            {
                FillColor(dc, field, GetSysColor(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            }
            else if (!enabled)
                SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            SelectObject(dc, DrawingFont(s->font));
            SetBkMode(dc, TRANSPARENT);
            if (index >= 0)
            {
                const std::u16string text = ItemText(*s, index);
                RECT t = field;
                t.left += 2;
                // DT_NOPREFIX prints an ampersand in an item as it is; otherwise it would
                // underline the next letter.
                DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            }
            if (highlight)
                DrawFocusRect(dc, &field);
        }
    }
    RestoreDC(dc, saved);
}

LRESULT Forward(const ComboState& s, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(s.list, message, wParam, lParam);
}
} // namespace

BOOL ComboInfo(HWND window, COMBOBOXINFO* info);

LRESULT CALLBACK ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ComboState* s = StateOf<ComboState>(window);
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
        AttachState(window, new ComboState);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CREATE:
        if (!lParam || !Create(window, *s, *reinterpret_cast<const CREATESTRUCTW*>(lParam)))
            return -1;
        return 0;
    case WM_DESTROY:
        // A drop-down list is a popup and not a child, so it does not go with the child windows
        // and is destroyed here. The state stays until WM_NCDESTROY, because the edit still looks
        // it up while it is being destroyed.
        DestroyOwnedWindow(s->list);
        return 0;
    case WM_NCDESTROY:
        DeleteState<ComboState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SIZE: Layout(window, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_GETDLGCODE:
    {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // Enter and Escape are claimed only while the list is open, so that in a dialog they
        // otherwise reach the default and cancel buttons.
        if (msg && msg->message == WM_KEYDOWN && s->dropped && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (s->edit)
            SendMessageW(s->edit, WM_SETFONT, wParam, lParam);
        SendMessageW(s->list, WM_SETFONT, wParam, lParam);
        // An owner-drawn box keeps the height its parent chose. The others are measured again with
        // the new font, and unless simple the window itself follows the field.
        if (!OwnerDraw(StyleOf(window)))
        {
            s->fieldHeight = MeasureField(window, *s);
            if (TypeOf(StyleOf(window)) != CBS_SIMPLE)
            {
                RECT r;
                GetWindowRect(window, &r);
                SetWindowPos(window, nullptr, 0, 0, r.right - r.left, s->fieldHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            Layout(window, *s);
        }
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE:
        if (s->edit)
            EnableWindow(s->edit, wParam != 0);
        EnableWindow(s->list, wParam != 0);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        // The edit takes the focus over, and its subclass procedure then sends CBN_SETFOCUS, so
        // nothing is reported here.
        if (s->edit)
        {
            SetFocus(s->edit);
            return 0;
        }
        if (!s->focused)
        {
            s->focused = true;
            InvalidateRect(window, nullptr, FALSE);
            NotifyParent(window, CBN_SETFOCUS);
        }
        return 0;
    case WM_KILLFOCUS:
    {
        HWND next = reinterpret_cast<HWND>(wParam);
        // Focus that moves to the box's own edit or list is no loss. For a real loss the list is
        // cancelled, and a box with an edit leaves the notification to ComboEditProc.
        if (s->edit && (next == s->edit))
            return 0;
        if (next == s->list)
            return 0;
        CloseUp(window, *s, false);
        if (s->focused && !s->edit)
        {
            s->focused = false;
            InvalidateRect(window, nullptr, FALSE);
            NotifyParent(window, CBN_KILLFOCUS);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
        if (GetFocus() != window && GetFocus() != s->edit)
            SetFocus(window);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT button = ButtonRect(window, *s);
        // Without an edit the whole field opens and closes the list; with one only the arrow does.
        if (!s->edit || PtInRect(&button, p))
        {
            if (s->dropped)
                CloseUp(window, *s, true);
            else
                Drop(window, *s);
        }
        return 0;
    }
    case WM_KEYDOWN: return KeyDown(window, *s, wParam, false);
    case WM_SYSKEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN)
            return KeyDown(window, *s, wParam, true);
        // The other Alt combinations go to default handling, which system shortcuts such as Alt+F4
        // need.
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CHAR:
        if (!s->edit)
            return Forward(*s, WM_CHAR, wParam, lParam);
        return SendMessageW(s->edit, WM_CHAR, wParam, lParam);
    case WM_MOUSEWHEEL:
        // Only the sign of the wheel movement counts, so one message moves by one item however far
        // the wheel turned. An open list is left alone.
        if (!s->dropped)
            Step(window, *s, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? VK_UP : VK_DOWN);
        return 0;
    case WM_COMMAND:
        // The second test matters when there is no edit: a command without a control has a null
        // lParam, which would otherwise equal the null edit.
        if (reinterpret_cast<HWND>(lParam) == s->edit && s->edit)
        {
            if (HIWORD(wParam) == EN_CHANGE)
                NotifyParent(window, CBN_EDITCHANGE);
            else if (HIWORD(wParam) == EN_UPDATE)
                NotifyParent(window, CBN_EDITUPDATE);
            else if (HIWORD(wParam) == EN_MAXTEXT)
                NotifyParent(window, CBN_ERRSPACE);
        }
        else if (reinterpret_cast<HWND>(lParam) == s->list && HIWORD(wParam) == LBN_DBLCLK)
            NotifyParent(window, CBN_DBLCLK);
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
        // The parts' colours are the parent's to choose.
        if (HWND parent = NotifyTarget(window))
            return SendMessageW(parent, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    case kComboListSelected:
        // The edit is brought up to date before the parent is told, so its handler reads the new
        // text.
        ShowSelection(window, *s);
        NotifyParent(window, CBN_SELCHANGE);
        return 0;
    case kComboListDone:
    {
        // A press on the combo box's own button closes the list without opening it again.
        CloseUp(window, *s, wParam != 0);
        return 0;
    }
    case WM_SETTEXT:
        if (s->edit)
            return SendMessageW(s->edit, WM_SETTEXT, wParam, lParam);
        {
            // Without an edit, setting the text means selecting the item with exactly that text,
            // searched from the top because of the -1. If none matches, CB_ERR is returned and the
            // selection stays.
            const LRESULT found = Forward(*s, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
            if (found < 0)
                return CB_ERR;
            Forward(*s, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
            ShowSelection(window, *s);
            return TRUE;
        }
    case WM_GETTEXT:
        if (s->edit)
            return SendMessageW(s->edit, WM_GETTEXT, wParam, lParam);
        {
            const int index = CurrentSelection(*s);
            return CopyText(index >= 0 ? ItemText(*s, index) : std::u16string(), wParam, lParam);
        }
    case WM_GETTEXTLENGTH:
        if (s->edit)
            return SendMessageW(s->edit, WM_GETTEXTLENGTH, 0, 0);
        {
            const int index = CurrentSelection(*s);
            return index >= 0 ? static_cast<LRESULT>(ItemText(*s, index).size()) : 0;
        }
    case CB_ADDSTRING: return Forward(*s, LB_ADDSTRING, 0, lParam);
    case CB_INSERTSTRING: return Forward(*s, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING:
    {
        const LRESULT r = Forward(*s, LB_DELETESTRING, wParam, 0);
        InvalidateRect(window, nullptr, FALSE);
        return r;
    }
    case CB_RESETCONTENT:
        Forward(*s, LB_RESETCONTENT, 0, 0);
        if (s->edit)
            SetWindowTextW(s->edit, u"");
        InvalidateRect(window, nullptr, FALSE);
        return CB_OKAY;
    case CB_GETCOUNT: return Forward(*s, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: return CurrentSelection(*s);
    case CB_SETCURSEL:
    {
        // ShowSelection runs even when the list reports an error, because an index of -1 clears
        // the selection and still returns LB_ERR. No CBN_SELCHANGE is sent, as the program made
        // this change itself.
        const LRESULT r = Forward(*s, LB_SETCURSEL, wParam, 0);
        ShowSelection(window, *s);
        return r;
    }
    case CB_GETLBTEXT: return Forward(*s, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return Forward(*s, LB_GETTEXTLEN, wParam, 0);
    case CB_FINDSTRING: return Forward(*s, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return Forward(*s, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING:
    {
        // Matches the beginning of an item, where WM_SETTEXT asks for the whole text. The search
        // starts after the item in wParam.
        const LRESULT found = Forward(*s, LB_FINDSTRING, wParam, lParam);
        if (found < 0)
            return CB_ERR;
        Forward(*s, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
        ShowSelection(window, *s);
        return found;
    }
    case CB_GETITEMDATA: return Forward(*s, LB_GETITEMDATA, wParam, 0);
    case CB_SETITEMDATA: return Forward(*s, LB_SETITEMDATA, wParam, lParam);
    case CB_GETTOPINDEX: return Forward(*s, LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX: return Forward(*s, LB_SETTOPINDEX, wParam, 0) == LB_ERR ? CB_ERR : 0;
    case CB_GETHORIZONTALEXTENT: return Forward(*s, LB_GETHORIZONTALEXTENT, 0, 0);
    case CB_SETHORIZONTALEXTENT: return Forward(*s, LB_SETHORIZONTALEXTENT, wParam, 0);
    case CB_INITSTORAGE: return Forward(*s, LB_INITSTORAGE, wParam, lParam);
    case CB_SETLOCALE: return Forward(*s, LB_SETLOCALE, wParam, 0);
    case CB_GETLOCALE: return Forward(*s, LB_GETLOCALE, 0, 0);
    case CB_DIR: return CB_ERR;
    case CB_SETITEMHEIGHT:
    {
        // The cast to int makes both a 32-bit and a full-width -1 compare equal to -1, which means
        // the field; other values are items of the list.
        const long index = static_cast<int>(wParam);
        if (index == -1)
        {
            if (lParam <= 0 || lParam > 255)
                return CB_ERR;
            s->fieldHeight = static_cast<int>(lParam) + 6;
            if (TypeOf(StyleOf(window)) != CBS_SIMPLE)
            {
                RECT r;
                GetWindowRect(window, &r);
                SetWindowPos(window, nullptr, 0, 0, r.right - r.left, s->fieldHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            Layout(window, *s);
            return 0;
        }
        return Forward(*s, LB_SETITEMHEIGHT, wParam, lParam);
    }
    case CB_GETITEMHEIGHT:
        if (static_cast<int>(wParam) == -1)
            return s->fieldHeight - 6;
        return Forward(*s, LB_GETITEMHEIGHT, wParam, 0);
    case CB_LIMITTEXT:
        if (!s->edit)
            return CB_ERR;
        SendMessageW(s->edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        if (!s->edit)
            return CB_ERR;
        return SendMessageW(s->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
        if (!s->edit)
            return CB_ERR;
        // Going through short turns 0xFFFF into -1, which EM_SETSEL treats specially: start 0 with
        // end -1 selects all, and start -1 removes the selection.
        SendMessageW(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lParam))),
                     static_cast<LPARAM>(static_cast<short>(HIWORD(lParam))));
        return TRUE;
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(window, *s);
        else
            CloseUp(window, *s, false);
        return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
        if (!lParam)
            return CB_ERR;
        *reinterpret_cast<RECT*>(lParam) = DropRect(window, *s);
        return TRUE;
    case CB_SETDROPPEDWIDTH:
    {
        // Returns the width that takes effect: 80 set on a box 120 wide gives 120, since the list
        // is never narrower than its box.
        const long width = static_cast<int>(wParam);
        if (width < 0 || width > 0x7FFF)
            return CB_ERR;
        s->droppedWidth = static_cast<int>(width);
        RECT r;
        GetWindowRect(window, &r);
        return std::max<LRESULT>(width, r.right - r.left);
    }
    case CB_GETDROPPEDWIDTH:
    {
        RECT r;
        GetWindowRect(window, &r);
        return std::max<LRESULT>(s->droppedWidth, r.right - r.left);
    }
    case CB_SETEXTENDEDUI: s->extendedUI = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return s->extendedUI ? TRUE : FALSE;
    case CB_GETCOMBOBOXINFO: return ComboInfo(window, reinterpret_cast<COMBOBOXINFO*>(lParam));
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

BOOL ComboInfo(HWND window, COMBOBOXINFO* info)
{
    ComboState* s = StateOf<ComboState>(window);
    // The caller has to set cbSize beforehand; any other size fails and leaves the structure
    // untouched.
    if (!s || !info || info->cbSize != sizeof(COMBOBOXINFO))
        return FALSE;
    info->rcItem = FieldRect(window, *s);
    info->rcButton = ButtonRect(window, *s);
    info->stateButton = TypeOf(StyleOf(window)) == CBS_SIMPLE ? STATE_SYSTEM_INVISIBLE
                                                               : (s->dropped ? STATE_SYSTEM_PRESSED : 0);
    info->hwndCombo = window;
    // A box without an edit names itself as the item window, so this handle is not null.
    info->hwndItem = s->edit ? s->edit : window;
    info->hwndList = s->list;
    return TRUE;
}
} // namespace tvq::comctl

BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info)
{
    if (!IsWindow(combo))
        return FALSE;
    // The request goes as a message, so the box's own procedure fills the structure from its
    // state. A null info comes back as FALSE from ComboInfo.
    return static_cast<BOOL>(SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)));
}
