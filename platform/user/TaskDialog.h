#pragma once
// TaskDialogIndirect: a task dialog of the layer with a title, a main icon, a main instruction,
// the content, custom buttons and the common buttons, a default button, and cancellation by
// Escape and the close box with TDF_ALLOW_DIALOG_CANCELLATION or a Cancel button. Radio
// buttons, the verification box, expanded text, the footer and the callback are not shown.
#include "platform/user/UserTypes.h"

#define TDF_ENABLE_HYPERLINKS 0x0001
#define TDF_USE_HICON_MAIN 0x0002
#define TDF_USE_HICON_FOOTER 0x0004
#define TDF_ALLOW_DIALOG_CANCELLATION 0x0008
#define TDF_USE_COMMAND_LINKS 0x0010
#define TDF_POSITION_RELATIVE_TO_WINDOW 0x1000
#define TDF_SIZE_TO_CONTENT 0x01000000

#define TDCBF_OK_BUTTON 0x0001
#define TDCBF_YES_BUTTON 0x0002
#define TDCBF_NO_BUTTON 0x0004
#define TDCBF_CANCEL_BUTTON 0x0008
#define TDCBF_RETRY_BUTTON 0x0010
#define TDCBF_CLOSE_BUTTON 0x0020

#define TD_WARNING_ICON MAKEINTRESOURCEW(-1)
#define TD_ERROR_ICON MAKEINTRESOURCEW(-2)
#define TD_INFORMATION_ICON MAKEINTRESOURCEW(-3)
#define TD_SHIELD_ICON MAKEINTRESOURCEW(-4)

typedef int TASKDIALOG_FLAGS;
typedef int TASKDIALOG_COMMON_BUTTON_FLAGS;
typedef HRESULT(CALLBACK* PFTASKDIALOGCALLBACK)(HWND, UINT, WPARAM, LPARAM, LONG_PTR);

struct TASKDIALOG_BUTTON
{
    int nButtonID;
    LPCWSTR pszButtonText;
};

struct TASKDIALOGCONFIG
{
    UINT cbSize;
    HWND hwndParent;
    HINSTANCE hInstance;
    TASKDIALOG_FLAGS dwFlags;
    TASKDIALOG_COMMON_BUTTON_FLAGS dwCommonButtons;
    LPCWSTR pszWindowTitle;
    union
    {
        HICON hMainIcon;
        LPCWSTR pszMainIcon;
    };
    LPCWSTR pszMainInstruction;
    LPCWSTR pszContent;
    UINT cButtons;
    const TASKDIALOG_BUTTON* pButtons;
    int nDefaultButton;
    UINT cRadioButtons;
    const TASKDIALOG_BUTTON* pRadioButtons;
    int nDefaultRadioButton;
    LPCWSTR pszVerificationText;
    LPCWSTR pszExpandedInformation;
    LPCWSTR pszExpandedControlText;
    LPCWSTR pszCollapsedControlText;
    union
    {
        HICON hFooterIcon;
        LPCWSTR pszFooterIcon;
    };
    LPCWSTR pszFooter;
    PFTASKDIALOGCALLBACK pfCallback;
    LONG_PTR lpCallbackData;
    UINT cxWidth;
};

// S_OK with the chosen button's identifier in *button (IDCANCEL when cancelled); E_INVALIDARG
// for a missing or wrongly sized configuration or a button without its text; E_FAIL when the
// dialog cannot be made.
HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int* button, int* radioButton, BOOL* verificationChecked);
