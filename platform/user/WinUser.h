#pragma once
// Menu and dialog-item calls. The menu manager installs a WindowBackend that carries out these
// calls; until one is installed no menu exists, so the menu calls fail as Windows does for a
// handle that is not a menu (FALSE or null with ERROR_INVALID_MENU_HANDLE), and SetDlgItemTextW
// is the dialog manager's own. An installed backend (tests install one) receives them all.
#include "platform/kernel/WinTypes.h"
#include "platform/user/ControlCodes.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"

#ifndef ERROR_INVALID_MENU_HANDLE
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif

// Members of MENUITEMINFOW that a call sets or asks for.
#define MIIM_STATE 0x00000001u
#define MIIM_ID 0x00000002u
#define MIIM_SUBMENU 0x00000004u
#define MIIM_STRING 0x00000040u

struct MENUITEMINFOW
{
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};
typedef MENUITEMINFOW* LPMENUITEMINFOW;
typedef const MENUITEMINFOW* LPCMENUITEMINFOW;


// The item of a menu addressed by command identifier (byPosition FALSE; pop-ups are searched too)
// or by position in exactly that menu (TRUE).
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
// The pop-up opened by the item at a position of the menu; null when that item opens none.
HMENU GetSubMenu(HMENU menu, int position);
BOOL SetDlgItemTextW(HWND dialog, int controlId, LPCWSTR text);

// What the menu and dialog managers provide behind the calls above. Each operation receives the
// arguments as the caller gave them and sets the last error itself where it fails.
class WindowBackend
{
public:
    virtual BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) = 0;
    virtual HMENU GetSubMenu(HMENU menu, int position) = 0;
    virtual BOOL SetDlgItemText(HWND dialog, int controlId, LPCWSTR text) = 0;

protected:
    ~WindowBackend() = default;
};

// Installs the backend (null removes it) and returns the one installed before. The backend must
// outlive every call that may reach it.
WindowBackend* SetWindowBackend(WindowBackend* backend);
