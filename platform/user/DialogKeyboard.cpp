// The dialog keyboard: Tab and Shift+Tab over WS_TABSTOP, arrows inside a WS_GROUP, Enter to
// the default button, Escape to IDCANCEL, and mnemonics.
#include "platform/kernel/WStr.h"
#include "platform/kernel/WinError.h"
#include "platform/user/DialogState.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <string>

namespace tvq::user
{
namespace
{
// Turns the keyboard messages of a dialog into focus moves, clicks and WM_COMMAND.
// IsDialogMessageW is the entry: it passes key and character messages to the handlers and
// translates and dispatches whatever they decline. The handlers first ask the control through
// DialogCodeOf which keys it wants for itself, except that WM_SYSCHAR goes straight to the
// mnemonic search. Tab order and mnemonics work on the flattened list from DialogControls, whereas
// arrow keys stay among the direct siblings found by GroupOf.
DWORD StyleOf(HWND window)
{
    return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

// Walks the children depth first. A control parent that is hidden, disabled or nested too deep is
// listed itself instead of its children, so the controls inside an unusable page stay out of the
// tab order.
void CollectControls(HWND parent, std::vector<HWND>& out, int depth)
{
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    {
        // A child dialog's controls take its place in the order (bounded: trees are shallow).
        if ((GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && ControlUsable(c) && depth < 16)
            CollectControls(c, out, depth + 1);
        else
            out.push_back(c);
    }
}

// The siblings of the control's group: from the WS_GROUP control at or before it to the one
// before the next WS_GROUP control.
std::vector<HWND> GroupOf(HWND control)
{
    std::vector<HWND> siblings;
    for (HWND c = GetWindow(control, GW_HWNDFIRST); c; c = GetWindow(c, GW_HWNDNEXT))
        siblings.push_back(c);
    auto at = std::find(siblings.begin(), siblings.end(), control);
    if (at == siblings.end())
        return {};
    auto begin = at;
    // The control itself is tested first, so one with WS_GROUP starts its own group. With siblings
    // A (WS_GROUP), B, C (WS_GROUP), D, the group of B is A and B.
    while (begin != siblings.begin() && !(StyleOf(*begin) & WS_GROUP))
        --begin;
    auto end = at + 1;
    while (end != siblings.end() && !(StyleOf(*end) & WS_GROUP))
        ++end;
    return std::vector<HWND>(begin, end);
}

// The letter after the single '&' of a text, upper-cased; 0 for none.
char16_t MnemonicOf(const std::u16string& text)
{
    // Stops one short of the end, so a trailing '&' marks nothing. In "A&&B&C" the doubled '&' is
    // skipped as a pair and the result is 'C'.
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&')
        {
            ++i;
            continue;
        }
        return u16toupper(text[i + 1]);
    }
    return 0;
}

std::u16string TextOf(HWND window)
{
    std::u16string text(static_cast<size_t>(std::max(0, GetWindowTextLengthW(window))) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool IsPushButton(UINT code)
{
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Alt+letter, or a letter where the focused control takes no characters: the control whose
// text holds the mnemonic. A label gives the focus to the control after it; a button is pressed.
bool HandleMnemonic(HWND dialog, HWND from, char16_t ch)
{
    const char16_t wanted = u16toupper(ch);
    // MnemonicOf gives 0 for a text without a mnemonic, so a zero here would match every such
    // control.
    if (!wanted)
        return false;
    const std::vector<HWND> controls = DialogControls(dialog);
    if (controls.empty())
        return false;
    auto at = std::find(controls.begin(), controls.end(), from);
    // When the message came from a window outside the list, such as the dialog itself, starting at
    // the last index makes the first step look at index 0.
    const size_t start = at == controls.end() ? controls.size() - 1 : static_cast<size_t>(at - controls.begin());
    // The starting control is tried last. Beginning after it lets repeated presses cycle through
    // controls that share a letter and take the focus.
    for (size_t step = 1; step <= controls.size(); ++step)
    {
        HWND c = controls[(start + step) % controls.size()];
        if (!ControlUsable(c))
            continue;
        const UINT code = DialogCodeOf(c);
        const DWORD style = StyleOf(c);
        // With SS_NOPREFIX an '&' is ordinary text, not a mnemonic mark.
        if ((code & DLGC_STATIC) && (style & SS_NOPREFIX))
            continue;
        if (MnemonicOf(TextOf(c)) != wanted)
            continue;
        const bool groupBox = (code & DLGC_STATIC) || ((code & DLGC_BUTTON) && (style & BS_TYPEMASK) == BS_GROUPBOX);
        if (groupBox)
        {
            if (HWND next = GetNextDlgTabItem(dialog, c, FALSE))
                DialogSetFocus(dialog, next);
        }
        else if (IsPushButton(code) || (code & (DLGC_BUTTON | DLGC_RADIOBUTTON)))
        {
            // Check boxes and radio buttons take the focus before the click; a push button is
            // clicked without a focus move from here.
            if (!IsPushButton(code))
                DialogSetFocus(dialog, c);
            SendMessageW(c, BM_CLICK, 0, 0);
        }
        else
            DialogSetFocus(dialog, c);
        return true;
    }
    return false;
}

// A focused push button wins over the dialog's default identifier, and IDOK stands in when the
// dialog reports none. The command is sent even if no control has that identifier, with a null
// handle in lParam; a disabled button gives a beep and no command.
void PressDefault(HWND dialog)
{
    HWND focus = GetFocus();
    if (focus && IsChild(dialog, focus) && IsPushButton(DialogCodeOf(focus)))
    {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED), reinterpret_cast<LPARAM>(focus));
        return;
    }
    const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button))
    {
        MessageBeep(0);
        return;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void MoveInGroup(HWND dialog, HWND from, bool previous)
{
    HWND next = GetNextDlgGroupItem(dialog, from, previous ? TRUE : FALSE);
    // GetNextDlgGroupItem hands back the same control when no other in the group is usable.
    // Stopping here avoids clicking a lone radio button again.
    if (!next || next == from)
        return;
    DialogSetFocus(dialog, next);
    // Arrows choose among automatic radio buttons as they move.
    if ((DialogCodeOf(next) & DLGC_RADIOBUTTON) && (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        SendMessageW(next, BM_CLICK, 0, 0);
}

// The keys of a WM_KEYDOWN that the dialog takes; false leaves the key to the control.
bool HandleKeyDown(HWND dialog, const MSG& msg)
{
    // The message goes along with the query, so a control can claim this particular key and not
    // just a class of keys.
    const UINT code = DialogCodeOf(msg.hwnd, &msg);
    if (code & DLGC_WANTMESSAGE)
        return false;
    switch (msg.wParam)
    {
    case VK_TAB:
        if (code & DLGC_WANTTAB)
            return false;
        // A zero lParam makes wParam a direction: 1 for the previous control, 0 for the next.
        // GetKeyState is negative while the key is down.
        SendMessageW(dialog, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (code & DLGC_WANTARROWS)
            return false;
        MoveInGroup(dialog, msg.hwnd, msg.wParam == VK_LEFT || msg.wParam == VK_UP);
        return true;
    case VK_RETURN: PressDefault(dialog); return true;
    case VK_ESCAPE:
        // Sent whether or not the dialog has a control with IDCANCEL; without one lParam is null.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return true;
    default: return false;
    }
}

bool HandleChar(HWND dialog, const MSG& msg)
{
    const UINT code = DialogCodeOf(msg.hwnd, &msg);
    // A control that wants characters, such as an edit control, keeps plain letters for typing, so
    // they never reach the mnemonic search.
    if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))
        return false;
    const auto ch = static_cast<char16_t>(msg.wParam);
    if (ch == u'\t')
        return !(code & DLGC_WANTTAB);
    if (ch == u'\r' || ch == u'\n' || ch == 0x1B)
        return true; // their keys did the work already
    return HandleMnemonic(dialog, msg.hwnd, ch);
}
} // namespace

std::vector<HWND> DialogControls(HWND dialog)
{
    std::vector<HWND> out;
    CollectControls(dialog, out, 0);
    return out;
}
} // namespace tvq::user

using namespace tvq::user;

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    if (!IsWindow(dialog) || (control && !IsChild(dialog, control)))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const std::vector<HWND> controls = DialogControls(dialog);
    const size_t n = controls.size();
    if (n == 0)
        return nullptr;
    auto at = std::find(controls.begin(), controls.end(), control);
    // Without a control the search starts beside the ends, so that it finds the first (or last).
    size_t start = at != controls.end() ? static_cast<size_t>(at - controls.begin()) : previous ? 0 : n - 1;
    // Step n comes back to the start, so a control that is the only usable tab stop is found
    // again. If nothing qualifies, the control passed in is returned, which may be null.
    for (size_t step = 1; step <= n; ++step)
    {
        // Adding n keeps the unsigned index from wrapping below zero: with n 5 and start 1, two
        // steps back give (1 + 5 - 2) % 5 = 4.
        const size_t i = previous ? (start + n - step % n) % n : (start + step) % n;
        HWND c = controls[i];
        if ((StyleOf(c) & WS_TABSTOP) && ControlUsable(c))
            return c;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    if (!IsWindow(dialog) || (control && !IsChild(dialog, control)))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!control)
    {
        const std::vector<HWND> controls = DialogControls(dialog);
        if (controls.empty())
            return nullptr;
        // The first control only marks the place to start from; the search still moves on to its
        // neighbour.
        control = controls.front();
    }
    const std::vector<HWND> group = GroupOf(control);
    const size_t n = group.size();
    const size_t start = static_cast<size_t>(std::find(group.begin(), group.end(), control) - group.begin());
    // Wraps within the group and needs no WS_TABSTOP. In a group of 3, going back from index 0
    // gives index 2.
    for (size_t step = 1; step < n; ++step)
    {
        const size_t i = previous ? (start + n - step) % n : (start + step) % n;
        if (ControlUsable(group[i]))
            return group[i];
    }
    return control;
}

// TRUE means the message belonged to the dialog and has been dealt with, whether by a handler or
// by dispatching it here, so the caller's loop must not dispatch it again. FALSE leaves the
// message untouched for the caller.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg)
{
    if (!msg || !IsWindow(dialog) || !msg->hwnd || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    bool handled = false;
    switch (msg->message)
    {
    case WM_KEYDOWN: handled = HandleKeyDown(dialog, *msg); break;
    case WM_CHAR: handled = HandleChar(dialog, *msg); break;
    // Skips the check for wanted characters, so Alt+letter works even while an edit control has
    // the focus.
    case WM_SYSCHAR: handled = HandleMnemonic(dialog, msg->hwnd, static_cast<char16_t>(msg->wParam)); break;
    default: break;
    }
    if (!handled)
    {
        // A WM_KEYDOWN the dialog took is not translated, so it yields no WM_CHAR afterwards.
        TranslateMessage(msg);
        DispatchMessageW(msg);
    }
    return TRUE;
}
