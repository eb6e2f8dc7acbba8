#pragma once
// The system message box: a modal dialog of the layer with the caption, an icon, the text and
// the buttons of its set. It runs on every display, the headless one of tests included, where
// it is answered through SendInput. A test may install a handler that answers in its place.
#include "platform/kernel/WinTypes.h"
#include "platform/user/Dialog.h"

#include <functional>
#include <string_view>

// Button sets.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
#define MB_TYPEMASK 0x0000000Fu
// Icons.
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
// Default button.
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
#define MB_DEFMASK 0x00000F00u
// Modality and placement.
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define MB_USERICON 0x00000080u
#define MB_NOFOCUS 0x00008000u


// Shows the box and returns the button chosen; 0 with ERROR_INVALID_PARAMETER for a type
// without a known button set. A null caption reads "Error". Callable from any thread; it
// blocks the caller until the box is closed.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// The 8-bit texts are UTF-8.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// MessageBoxIndirectW's description of a box: MB_USERICON takes lpszIcon of hInstance as the
// icon. The help fields are kept for their layout and not used.
typedef void(CALLBACK* MSGBOXCALLBACK)(struct HELPINFO*);
struct MSGBOXPARAMSW
{
    UINT cbSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpszText;
    LPCWSTR lpszCaption;
    DWORD dwStyle;
    LPCWSTR lpszIcon;
    DWORD_PTR dwContextHelpId;
    MSGBOXCALLBACK lpfnMsgBoxCallback;
    DWORD dwLanguageId;
};
typedef const MSGBOXPARAMSW* LPCMSGBOXPARAMSW;
// 0 with ERROR_INVALID_PARAMETER for a null record or a wrong cbSize.
int MessageBoxIndirectW(LPCMSGBOXPARAMSW params);

// Who answers in place of the box: a test. An empty function restores the box itself.
// Returns the handler that was installed before.
using MessageBoxHandler =
    std::function<int(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The default button of the type's button set (the first when the default names a button the
// set does not have); 0 for an unknown set.
int DefaultMessageBoxButton(UINT type);

// The desktop window, owner of boxes that belong to no window of the program.
HWND GetDesktopWindow();
