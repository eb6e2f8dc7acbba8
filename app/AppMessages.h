#pragma once
// The program's private messages to the main window, posted by the browser's views, the players,
// the overlay threads, the intro window, the notification-area icon, the scanning program and the
// viewer's folder scan. The values between them are not used.
#include "platform/winapi.h"

// The main window's class, by which other processes find it: other instances ("-exit", the
// single-instance hand-over) and the scanning program announcing its files.
inline constexpr WCHAR kMainWindowClass[] = u"TVQ27Class";

inline constexpr UINT WM_APP_GOPARENTFOLDER = WM_APP + 601;
inline constexpr UINT WM_APP_OPENSUBFOLDER = WM_APP + 602;
inline constexpr UINT WM_APP_TREEFOLDERSELECTED = WM_APP + 603;
inline constexpr UINT WM_APP_OPENRECENTFOLDER = WM_APP + 604;
inline constexpr UINT WM_APP_BRINGTOFRONT = WM_APP + 607;
inline constexpr UINT WM_APP_BROWSEHISTORYFOLDER = WM_APP + 608;
inline constexpr UINT WM_APP_SHOWFILE = WM_APP + 610;
inline constexpr UINT WM_APP_VIDEOEVENT = WM_APP + 613;
inline constexpr UINT WM_APP_AUDIOEVENT = WM_APP + 614;
inline constexpr UINT WM_APP_STARTWIZARDJOB = WM_APP + 615;
inline constexpr UINT WM_APP_TRAYICON = WM_APP + 619;
inline constexpr UINT WM_APP_SHOWWELCOMEPOINTERS = WM_APP + 620;
inline constexpr UINT WM_APP_INTROCLOSED = WM_APP + 621;
inline constexpr UINT WM_APP_MUSICEVENT = WM_APP + 622;
inline constexpr UINT WM_APP_AFTERMODESWITCH = WM_APP + 625;
inline constexpr UINT WM_APP_CACHEMAINTENANCE = WM_APP + 626;
inline constexpr UINT WM_APP_MFPLAYEREVENT = WM_APP + 627;
inline constexpr UINT WM_APP_OVERLAYDONE = WM_APP + 628;
inline constexpr UINT WM_APP_SCANDONE = WM_APP + 629;
// From the viewer's folder scan: wParam what it asks (viewer/ViewerFolderList.h), lParam the scan.
inline constexpr UINT WM_APP_VIEWERSCAN = WM_APP + 630;

// The identifier of the single-instance hand-over block sent with WM_COPYDATA, and its room in
// UTF-16 units (the terminator included).
inline constexpr ULONG_PTR kHandOverCopyDataId = 32;
inline constexpr int kHandOverPathUnits = 260;
