// The dialog-item helpers: each is a message to the control with that identifier.
#include "platform/kernel/WinError.h"
#include "platform/user/Dialog.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <climits>
#include <string>

namespace tvq::user
{
// Reads and writes the text, numbers and check states of a dialog's controls, keeping no state of
// its own. Apart from CheckRadioButton, which walks the dialog's children itself, the calls find
// the control through GetDlgItem and give 0 or FALSE when there is none. Numbers travel as text:
// GetDlgItemInt fetches the window text and passes it to ParseInt, while SetDlgItemInt formats the
// value and hands it to SetDialogItemText.
BOOL SetDialogItemText(HWND dialog, int id, LPCWSTR text)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return FALSE;
    return SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

namespace
{
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Blanks, an optional '-' where signed, decimal digits, blanks: anything else, no digits or a
// value beyond the type's range is not a number.
bool ParseInt(const std::u16string& text, bool isSigned, UINT& value)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    // A '+' is taken as well in signed mode. In unsigned mode either sign stops the digit loop at
    // once, so the text is refused.
    if (isSigned && i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    unsigned long long magnitude = 0;
    const size_t firstDigit = i;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - u'0');
        // Checking after each digit keeps the 64-bit magnitude from overflowing, however long the
        // text is.
        if (magnitude > UINT_MAX)
            return false;
    }
    if (i == firstDigit)
        return false;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // Rejects leftovers such as "12a" or "1 2".
    if (i != text.size())
        return false;
    if (isSigned)
    {
        // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
        if (magnitude > (negative ? 2147483648ull : 2147483647ull))
            return false;
        const long long signedValue = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        // The sign survives in the bits: "-1" comes back as 0xFFFFFFFF, and the caller casts it to
        // int.
        value = static_cast<UINT>(static_cast<int>(signedValue));
        return true;
    }
    value = static_cast<UINT>(magnitude);
    return true;
}
} // namespace
} // namespace tvq::user

using namespace tvq::user;

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size)
{
    // Emptied first, so the caller has a terminated string even when the control is missing.
    if (buffer && size > 0)
        buffer[0] = 0;
    HWND control = GetDlgItem(dialog, id);
    if (!control || !buffer || size <= 0)
        return 0;
    return static_cast<UINT>(SendMessageW(control, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    // Cleared before anything can fail, as the returned 0 alone does not tell a failure from a
    // real zero.
    if (translated)
        *translated = FALSE;
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return 0;
    std::u16string text(static_cast<size_t>(std::max(0, GetWindowTextLengthW(control))) + 1, u'\0');
    // Cuts off the terminator's slot, which ParseInt would otherwise reject as a trailing
    // character.
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    UINT value = 0;
    if (!ParseInt(text, isSigned != FALSE, value))
        return 0;
    if (translated)
        *translated = TRUE;
    return value;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // 0xFFFFFFFF is written as "-1" when signed and as "4294967295" when not.
    std::string digits = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    std::u16string text(digits.begin(), digits.end());
    return SetDialogItemText(dialog, id, text.c_str());
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return FALSE;
    SendMessageW(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    if (!IsWindow(dialog))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Every control of the dialog with an identifier in the range, whatever their number.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    {
        const int id = GetDlgCtrlID(c);
        // A checkId outside the range clears the whole range.
        if (id >= firstId && id <= lastId)
            SendMessageW(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}
