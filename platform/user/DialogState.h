#pragma once
// Inside of the dialog manager: what it keeps per dialog, the layout of a template in pixels,
// and the focus moves that the keyboard and DefDlgProcW share.
#include "platform/user/Dialog.h"
#include "platform/user/DialogTemplate.h"

#include <memory>
#include <vector>

namespace tvq::user
{
struct DialogInfo
{
    HFONT font = nullptr; // the template's font; null for the system font
    bool ownsFont = false;
    SIZE baseUnits{};     // pixels per 4 horizontal and 8 vertical dialog units
    int defId = 0;        // the default push button, 0 for none
    HWND savedFocus = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND disabledOwner = nullptr; // the owner the modal loop disabled, until it is enabled again
};

// The dialog's record, made on first use for windows that became dialogs another way.
std::shared_ptr<DialogInfo> DialogInfoOf(HWND dialog);
// The record of a window made by the dialog manager, or null.
std::shared_ptr<DialogInfo> FindDialogInfo(HWND dialog);
void ForgetDialog(HWND dialog);

// A dialog's template in pixels at a DPI: its client rectangle (before placement) and each
// item's rectangle in the client area.
struct DialogLayout
{
    SIZE baseUnits{};
    RECT client{};
    std::vector<RECT> items;
};
// The font a template asks for at the DPI (null without DS_SETFONT); the caller owns it.
HFONT CreateTemplateFont(const DialogTemplate& t, UINT dpi);
// Base units of a font (null: the system font): the average width of the Latin letters and the
// cell height.
SIZE BaseUnitsOfFont(HFONT font);
DialogLayout LayOutDialog(const DialogTemplate& t, SIZE baseUnits);
int MulDivRounded(int value, int numerator, int denominator);

// WM_GETDLGCODE of a control (0 for none).
UINT DialogCodeOf(HWND control, const MSG* msg = nullptr);
// Moves the focus to a control as the dialog keyboard does: an edit control's text is
// selected, and a focused push button shows as the default one.
void DialogSetFocus(HWND dialog, HWND control);
// The dialog's controls in tab order, descending into WS_EX_CONTROLPARENT children.
std::vector<HWND> DialogControls(HWND dialog);
// WS_VISIBLE and not WS_DISABLED by their own styles (a dialog's controls are visible before
// the dialog is shown).
bool ControlUsable(HWND control);
// A modal dialog whose loop calls the message filter with the code (MSGF_DIALOGBOX, or
// MSGF_MESSAGEBOX for message boxes); -1 when it cannot be made.
INT_PTR DialogBoxFromTemplate(const void* data, size_t size, HINSTANCE instance, HWND owner, DLGPROC proc,
                              LPARAM param, int filterCode);
// SetDlgItemTextW when no other backend carries it.
BOOL SetDialogItemText(HWND dialog, int id, LPCWSTR text);
} // namespace tvq::user
