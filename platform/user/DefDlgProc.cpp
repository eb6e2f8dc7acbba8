/*
 * Provides the default behaviour of dialog windows. DefDlgProcW offers a message to the dialog
 * procedure stored in the window, and the built-in handling of focus, default button, closing,
 * background and position runs only when that procedure is absent or returns zero. What must be
 * remembered between messages lives in a table keyed by window handle; an entry appears on the
 * first DialogInfoOf call and goes at WM_NCDESTROY. The focus code asks for the default button by
 * message, so a dialog procedure can answer in place of the stored id.
 */
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/WinError.h"
#include "platform/user/DialogState.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tvq::user
{
namespace
{
#define WM_QUERYDRAGICON 0x0037u

struct DialogTable
{
    // Guards the map only. Callers use the DialogInfo after the lock is released, and their
    // shared_ptr keeps it alive if ForgetDialog erases the entry meanwhile.
    std::mutex lock;
    std::map<HWND, std::shared_ptr<DialogInfo>> dialogs;
};

DialogTable& Dialogs()
{
    static DialogTable* table = new DialogTable; // never destroyed: dialogs may outlive statics
    return *table;
}

// Messages whose answer is the dialog procedure's own return value, not DWLP_MSGRESULT.
bool AnswersDirectly(UINT message)
{
    switch (message)
    {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG: return true;
    default: return false;
    }
}

// When the focus is outside the dialog nothing is written, so the control saved earlier stays
// remembered.
void SaveFocus(HWND dialog)
{
    HWND focus = GetFocus();
    if (focus && IsChild(dialog, focus))
        DialogInfoOf(dialog)->savedFocus = focus;
}

void RestoreFocus(HWND dialog)
{
    // The saved control may since have been destroyed, hidden or disabled; the first tab item then
    // takes its place.
    HWND focus = DialogInfoOf(dialog)->savedFocus;
    if (!focus || !IsWindow(focus) || !IsChild(dialog, focus) || !ControlUsable(focus))
        focus = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (focus && focus != GetFocus())
        SetFocus(focus);
}

void SetButtonType(HWND button, UINT type)
{
    SendMessageW(button, BM_SETSTYLE, type, TRUE);
}

LRESULT SetDefaultId(HWND dialog, int id)
{
    auto info = DialogInfoOf(dialog);
    if (info->defId == id)
        return TRUE;
    // The button type is changed only on controls that report themselves as push buttons, so
    // another kind of control with this id is never sent BM_SETSTYLE.
    if (HWND old = info->defId ? GetDlgItem(dialog, info->defId) : nullptr)
        if (DialogCodeOf(old) & DLGC_DEFPUSHBUTTON)
            SetButtonType(old, BS_PUSHBUTTON);
    info->defId = id;
    HWND focus = GetFocus();
    // A focused push button other than the new default keeps the default look. The new id is
    // stored all the same, and DialogSetFocus gives its button the look once the focus leaves the
    // buttons.
    const bool focusIsOtherPush = focus && IsChild(dialog, focus) && GetDlgCtrlID(focus) != id &&
                                  (DialogCodeOf(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
    if (HWND now = id ? GetDlgItem(dialog, id) : nullptr)
        if (!focusIsOtherPush && (DialogCodeOf(now) & DLGC_UNDEFPUSHBUTTON))
            SetButtonType(now, BS_DEFPUSHBUTTON);
    return TRUE;
}

LRESULT NextControl(HWND dialog, WPARAM wParam, LPARAM lParam)
{
    HWND target;
    // A nonzero low word of lParam means wParam is the control itself; otherwise wParam is the
    // direction, nonzero for the previous tab item.
    if (LOWORD(lParam))
        target = reinterpret_cast<HWND>(wParam);
    else
    {
        HWND focus = GetFocus();
        if (focus && !IsChild(dialog, focus))
            focus = nullptr;
        target = GetNextDlgTabItem(dialog, focus, wParam != 0);
    }
    if (target && IsChild(dialog, target))
        DialogSetFocus(dialog, target);
    return 0;
}

LRESULT EraseDialog(HWND dialog, HDC dc)
{
    // The dialog procedure may supply the brush: AnswersDirectly lists WM_CTLCOLORDLG, so its
    // return value arrives here unchanged.
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        SendMessageW(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dialog)));
    if (!brush)
        return DefWindowProcW(dialog, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(dialog, &client);
    FillRect(dc, &client, brush);
    return 1;
}

// Keeps a top-level dialog inside the work area of its monitor.
void Reposition(HWND dialog)
{
    if (GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD)
        return;
    RECT r;
    GetWindowRect(dialog, &r);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &mi))
        return;
    const RECT& work = mi.rcWork;
    int x = r.left, y = r.top;
    // Right and bottom are corrected before left and top, so a dialog larger than the work area
    // keeps its top left corner visible. With a work area from 0 to 1000, a dialog at 900 to 1200
    // moves to 700; one at 0 to 1200 first gets -200, then 0.
    if (r.right > work.right)
        x -= r.right - work.right;
    if (r.bottom > work.bottom)
        y -= r.bottom - work.bottom;
    x = std::max<int>(x, work.left);
    y = std::max<int>(y, work.top);
    if (x != r.left || y != r.top)
        SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT DefaultDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_ERASEBKGND: return EraseDialog(dialog, reinterpret_cast<HDC>(wParam));
    case WM_SHOWWINDOW:
        if (!wParam)
            SaveFocus(dialog);
        return DefWindowProcW(dialog, message, wParam, lParam);
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            SaveFocus(dialog);
        else
            RestoreFocus(dialog);
        return 0;
    case WM_SETFOCUS: RestoreFocus(dialog); return 0;
    case WM_CLOSE:
    {
        // Closing is the Cancel button, when there is one that may be pressed.
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel))
        {
            MessageBeep(0);
            return 0;
        }
        // Posted, not sent, so WM_CLOSE returns before the command is handled. Without a Cancel
        // button the command still goes out, with a null control handle.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_NEXTDLGCTL: return NextControl(dialog, wParam, lParam);
    case DM_GETDEFID:
    {
        const int id = DialogInfoOf(dialog)->defId;
        // The high word marks a real answer; DialogSetFocus checks it before it uses the low word
        // as an id.
        return id ? MAKELONG(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: return SetDefaultId(dialog, static_cast<int>(wParam));
    case DM_REPOSITION: Reposition(dialog); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(DialogInfoOf(dialog)->font);
    case WM_NCDESTROY:
        ForgetDialog(dialog);
        return DefWindowProcW(dialog, message, wParam, lParam);
    default: return DefWindowProcW(dialog, message, wParam, lParam);
    }
}
} // namespace

// Creates the entry when there is none, so a call after ForgetDialog would leave a new one behind
// for a dead window. FindDialogInfo only looks.
std::shared_ptr<DialogInfo> DialogInfoOf(HWND dialog)
{
    DialogTable& t = Dialogs();
    std::lock_guard guard(t.lock);
    auto& info = t.dialogs[dialog];
    if (!info)
    {
        info = std::make_shared<DialogInfo>();
        info->baseUnits = SIZE{LOWORD(GetDialogBaseUnits()), HIWORD(GetDialogBaseUnits())};
    }
    return info;
}

std::shared_ptr<DialogInfo> FindDialogInfo(HWND dialog)
{
    DialogTable& t = Dialogs();
    std::lock_guard guard(t.lock);
    auto it = t.dialogs.find(dialog);
    return it == t.dialogs.end() ? nullptr : it->second;
}

void ForgetDialog(HWND dialog)
{
    std::shared_ptr<DialogInfo> info;
    {
        DialogTable& t = Dialogs();
        std::lock_guard guard(t.lock);
        auto it = t.dialogs.find(dialog);
        if (it == t.dialogs.end())
            return;
        // Taken out of the table under the lock, while the font is deleted after its release. A
        // second call finds no entry and returns early, so the font is deleted once.
        info = std::move(it->second);
        t.dialogs.erase(it);
    }
    if (info->ownsFont && info->font)
        DeleteObject(info->font);
}

UINT DialogCodeOf(HWND control, const MSG* msg)
{
    // Zero has no code bits set, so callers can test the result for a missing control too.
    if (!control)
        return 0;
    return static_cast<UINT>(SendMessageW(control, WM_GETDLGCODE, msg ? msg->wParam : 0,
                                          reinterpret_cast<LPARAM>(msg)));
}

bool ControlUsable(HWND control)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

void DialogSetFocus(HWND dialog, HWND control)
{
    // Read before SetFocus below, as the button that loses the focus may have to lose its default
    // look.
    HWND old = GetFocus();
    if (old && !IsChild(dialog, old))
        old = nullptr;
    const UINT code = DialogCodeOf(control);
    if (code & DLGC_HASSETSEL)
        SendMessageW(control, EM_SETSEL, 0, -1);
    SetFocus(control);

    // A focused push button is the one Enter presses, so it shows as the default; leaving the
    // buttons gives the look back to the dialog's default button.
    const LRESULT defined = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    HWND def = HIWORD(defined) == DC_HASDEFID ? GetDlgItem(dialog, LOWORD(defined)) : nullptr;
    const bool toPush = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
    // Say OK is the default and Cancel gets the focus: OK turns plain and Cancel takes the look.
    // If an edit field is next, Cancel turns plain because it is not def, and OK gets the look
    // back. Going straight from OK to the edit field changes neither.
    if (old && old != control && (DialogCodeOf(old) & DLGC_DEFPUSHBUTTON) && (toPush || old != def))
        SetButtonType(old, BS_PUSHBUTTON);
    if (toPush)
    {
        if (code & DLGC_UNDEFPUSHBUTTON)
            SetButtonType(control, BS_DEFPUSHBUTTON);
        if (def && def != control && (DialogCodeOf(def) & DLGC_DEFPUSHBUTTON))
            SetButtonType(def, BS_PUSHBUTTON);
    }
    else if (def && (DialogCodeOf(def) & DLGC_UNDEFPUSHBUTTON))
        SetButtonType(def, BS_DEFPUSHBUTTON);
}
} // namespace tvq::user

using namespace tvq::user;

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    if (proc)
    {
        // Cleared first, so a procedure that handles the message without setting a result answers
        // 0 and not the result of an earlier message.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(dialog, message, wParam, lParam);
        if (handled)
        {
            if (AnswersDirectly(message))
                return handled;
            return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0;
        }
        // The procedure may have destroyed the dialog; the default handling would then work on a
        // dead handle and could create a table entry for it.
        if (!IsWindow(dialog))
            return 0;
    }
    return DefaultDialogMessage(dialog, message, wParam, lParam);
}
