#pragma once
// Menus: menu objects and their items, menu bars of top-level windows, pop-up menus with their
// modal loop, and the translation of accelerator keys.
//
// A menu handle names a slot that is never reused, so a destroyed menu's handle fails every
// call with ERROR_INVALID_MENU_HANDLE. An item is named by position in exactly the menu given
// (MF_BYPOSITION) or by command identifier (MF_BYCOMMAND), where the pop-ups reached from the
// menu are searched too, depth first. A menu can never reach itself through its pop-ups: an
// insertion that would make it so is refused.
#include "platform/kernel/WinTypes.h"
#include "platform/user/OwnerDraw.h"
#include "platform/user/Resources.h"
#include "platform/user/UserTypes.h"

#ifndef ERROR_INVALID_MENU_HANDLE
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif
#define ERROR_MENU_ITEM_NOT_FOUND 1456L
#define ERROR_POPUP_ALREADY_ACTIVE 1446L
#define ERROR_CHILD_WINDOW_MENU 1436L

// Flags of the classic item calls (InsertMenuW, ModifyMenuW, the state calls).
#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_USECHECKBITMAPS 0x00000200u
#define MF_STRING 0x00000000u
#define MF_BITMAP 0x00000004u
#define MF_OWNERDRAW 0x00000100u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_UNHILITE 0x00000000u
#define MF_HILITE 0x00000080u
#define MF_DEFAULT 0x00001000u
#define MF_SYSMENU 0x00002000u
#define MF_HELP 0x00004000u
#define MF_RIGHTJUSTIFY 0x00004000u
#define MF_MOUSESELECT 0x00008000u
#define MF_END 0x00000080u

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200u
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000u
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY

#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

// Members of MENUITEMINFOW that a call sets or asks for.
#define MIIM_STATE 0x00000001u
#define MIIM_ID 0x00000002u
#define MIIM_SUBMENU 0x00000004u
#define MIIM_CHECKMARKS 0x00000008u
#define MIIM_TYPE 0x00000010u
#define MIIM_DATA 0x00000020u
#define MIIM_STRING 0x00000040u
#define MIIM_BITMAP 0x00000080u
#define MIIM_FTYPE 0x00000100u

// Bitmaps an item may name instead of a real one: the owner draws HBMMENU_CALLBACK items.
#define HBMMENU_CALLBACK (reinterpret_cast<HBITMAP>(static_cast<intptr_t>(-1)))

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

// Members of MENUINFO.
#define MIM_MAXHEIGHT 0x00000001u
#define MIM_BACKGROUND 0x00000002u
#define MIM_HELPID 0x00000004u
#define MIM_MENUDATA 0x00000008u
#define MIM_STYLE 0x00000010u
#define MIM_APPLYTOSUBMENUS 0x80000000u

#define MNS_NOCHECK 0x80000000u
#define MNS_MODELESS 0x40000000u
#define MNS_DRAGDROP 0x20000000u
#define MNS_AUTODISMISS 0x10000000u
#define MNS_NOTIFYBYPOS 0x08000000u
#define MNS_CHECKORBMP 0x04000000u

struct MENUINFO
{
    DWORD cbSize;
    DWORD fMask;
    DWORD dwStyle;
    UINT cyMax;
    HBRUSH hbrBack;
    DWORD dwContextHelpID;
    ULONG_PTR dwMenuData;
};
typedef MENUINFO* LPMENUINFO;
typedef const MENUINFO* LPCMENUINFO;

// TrackPopupMenu(Ex).
#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_HORIZONTAL 0x0000u
#define TPM_VERTICAL 0x0040u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u
#define TPM_RECURSE 0x0001u
#define TPM_HORPOSANIMATION 0x0400u
#define TPM_HORNEGANIMATION 0x0800u
#define TPM_VERPOSANIMATION 0x1000u
#define TPM_VERNEGANIMATION 0x2000u
#define TPM_NOANIMATION 0x4000u
#define TPM_LAYOUTRTL 0x8000u
#define TPM_WORKAREA 0x10000u

struct TPMPARAMS
{
    UINT cbSize;
    RECT rcExclude;
};
typedef TPMPARAMS* LPTPMPARAMS;

// Answers to WM_MENUCHAR, in the high word.
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3

#define SC_MOUSEMENU 0xF090u

#ifndef MAKEWPARAM
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
#endif

// Menu objects.
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and the pop-ups it opens.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// Items. The classic calls take MF_ flags; with MF_POPUP the identifier is the pop-up's handle,
// with MF_BITMAP the item names a bitmap and with MF_OWNERDRAW its data.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
// Takes the item out; RemoveMenu leaves its pop-up alive, DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
int GetMenuItemCount(HMENU menu);
// The item's identifier; -1 for an item that opens a pop-up or for no item.
UINT GetMenuItemID(HMENU menu, int position);
// The pop-up opened by the item at a position of the menu; null when that item opens none.
HMENU GetSubMenu(HMENU menu, int position);
// The item's MF_ flags (for a pop-up item its item count in the high byte); -1 for no item.
UINT GetMenuState(HMENU menu, UINT id, UINT flags);
// The item's text, cut to the buffer; with a null buffer its length. 0 for no item.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);
// The previous MF_CHECKED or MF_UNCHECKED, -1 for no item.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// The previous MF_ENABLED, MF_GRAYED and MF_DISABLED bits, -1 for no item.
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);
BOOL HiliteMenuItem(HWND window, HMENU menu, UINT item, UINT hilite);
// (UINT)-1 clears the default item.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
BOOL GetMenuInfo(HMENU menu, LPMENUINFO info);
BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info);
// The item's rectangle on the screen, in the window's menu bar or in its open pop-up.
BOOL GetMenuItemRect(HWND window, HMENU menu, UINT item, LPRECT rect);

// Menu bars of top-level windows, drawn in the non-client area under the caption.
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);

// Pop-up menus: the call returns when the menu closes. Notifications and WM_COMMAND go to the
// owner; with TPM_RETURNCMD the chosen identifier is returned instead (0 for none).
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* reserved2);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
// Ends the calling thread's active menu.
BOOL EndMenu();

// Accelerators: a WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR or WM_SYSCHAR matching an entry of the table
// becomes WM_COMMAND (or WM_SYSCOMMAND for a window-menu command) sent to the window, the high
// word of wParam 1. Nothing is translated while the thread's menu loop runs.
int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg);
