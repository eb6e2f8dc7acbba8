#pragma once
// Notification-area icons. An icon is shown as a freedesktop status-notifier item on the session
// bus where a status-notifier watcher runs with a host registered; clicks on it come back to the
// window as its callback message (wParam the icon's identifier, lParam the mouse message: the
// button down and then up). Where no such tray runs the call fails, as it does on a desktop
// without a notification area.
#include "platform/kernel/WinTypes.h"
#include "platform/user/UserTypes.h"

#include <cstddef>

#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u
#define NIM_SETFOCUS 0x00000003u
#define NIM_SETVERSION 0x00000004u

#define NIF_MESSAGE 0x00000001u
#define NIF_ICON 0x00000002u
#define NIF_TIP 0x00000004u
#define NIF_STATE 0x00000008u
#define NIF_INFO 0x00000010u
#define NIF_GUID 0x00000020u
#define NIF_REALTIME 0x00000040u
#define NIF_SHOWTIP 0x00000080u

#define NIS_HIDDEN 0x00000001u
#define NIS_SHAREDICON 0x00000002u

#define NOTIFYICON_VERSION 3
#define NOTIFYICON_VERSION_4 4

struct NOTIFYICONDATAW
{
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    union
    {
        UINT uTimeout;
        UINT uVersion;
    };
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
};
typedef NOTIFYICONDATAW* PNOTIFYICONDATAW;
static_assert(sizeof(NOTIFYICONDATAW) == 976);
// The record's earlier, shorter forms: a 64-unit tip; no item GUID; no balloon icon.
#define NOTIFYICONDATAW_V1_SIZE (offsetof(NOTIFYICONDATAW, szTip) + 64 * sizeof(WCHAR))
#define NOTIFYICONDATAW_V2_SIZE offsetof(NOTIFYICONDATAW, guidItem)
#define NOTIFYICONDATAW_V3_SIZE offsetof(NOTIFYICONDATAW, hBalloonIcon)

// TRUE when done. FALSE for a record shorter than its first form, an icon added twice, a change
// or removal of an icon not added, or no tray.
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);
