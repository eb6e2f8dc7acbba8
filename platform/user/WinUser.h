#pragma once
// Window, dialog-item and menu calls. The window manager owns windows and menus and installs a
// WindowBackend that carries out these calls; until one is installed no window or menu exists, so
// every call fails as Windows does for a handle that is not a window or menu: FALSE, 0 or null
// with the last error ERROR_INVALID_WINDOW_HANDLE or ERROR_INVALID_MENU_HANDLE.
#include "platform/kernel/WinTypes.h"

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

// Combo-box messages.
#define CB_ADDSTRING 0x0143u
#define CB_RESETCONTENT 0x014Bu
#define CB_SETCURSEL 0x014Eu
#define CB_ERR (-1)

// The item of a menu addressed by command identifier (byPosition FALSE; pop-ups are searched too)
// or by position in exactly that menu (TRUE).
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
// The pop-up opened by the item at a position of the menu; null when that item opens none.
HMENU GetSubMenu(HMENU menu, int position);
BOOL SetDlgItemTextW(HWND dialog, int controlId, LPCWSTR text);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The calling thread's message queue.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

// FALSE when no message is waiting. Without a window manager no thread has a queue: PeekMessageW
// finds nothing, GetMessageW answers -1 with ERROR_INVALID_WINDOW_HANDLE instead of blocking for
// ever, TranslateMessage answers FALSE and DispatchMessageW 0.
BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);

// What the window manager provides behind the calls above. Each operation receives the
// arguments as the caller gave them and sets the last error itself where it fails.
class WindowBackend
{
public:
    virtual BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) = 0;
    virtual HMENU GetSubMenu(HMENU menu, int position) = 0;
    virtual BOOL SetDlgItemText(HWND dialog, int controlId, LPCWSTR text) = 0;
    virtual BOOL SetWindowText(HWND window, LPCWSTR text) = 0;
    virtual LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The queue operations default to a thread without a queue, so that backends made for the
    // window and menu calls alone need not provide them.
    virtual BOOL PeekMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
    virtual BOOL GetMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
    virtual BOOL TranslateMessage(const MSG* msg);
    virtual LRESULT DispatchMessage(const MSG* msg);

protected:
    ~WindowBackend() = default;
};

// Installs the backend (null removes it) and returns the one installed before. The backend must
// outlive every call that may reach it.
WindowBackend* SetWindowBackend(WindowBackend* backend);
