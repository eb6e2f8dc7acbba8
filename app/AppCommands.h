#pragma once
// The command identifiers that the main window's parts post to it (WM_COMMAND, lParam 0) and that
// its menus and accelerators carry.
#include "platform/winapi.h"

inline constexpr UINT kCommandNextFile = 40002;
inline constexpr UINT kCommandPreviousFile = 40003;
inline constexpr UINT kCommandReload = 40023;
inline constexpr UINT kCommandFullScreen = 40050;
inline constexpr UINT kCommandRefreshBrowser = 40107;
// Deletes the folder tree's selected folder.
inline constexpr UINT kCommandDeleteTreeFolder = 40746;
inline constexpr UINT kCommandSwitchMode = 40139;
// The open-with programs: the first three are Alt+F1 to Alt+F3.
inline constexpr UINT kCommandOpenWithFirst = 40400;
inline constexpr UINT kCommandSave = 40670;
inline constexpr UINT kCommandOpen = 200;
inline constexpr UINT kCommandPrint = 205;
inline constexpr UINT kCommandCopyTo = 214;
inline constexpr UINT kCommandMoveTo = 215;
inline constexpr UINT kCommandDelete = 216;
inline constexpr UINT kCommandRename = 217;
inline constexpr UINT kCommandClose = 293;
inline constexpr UINT kCommandFirstFile = 40028;
inline constexpr UINT kCommandLastFile = 40029;
inline constexpr UINT kCommandAcquire = 40105;
inline constexpr UINT kCommandExit = 40138;
inline constexpr UINT kCommandNewFolder = 40206;
inline constexpr UINT kCommandStopSlideShow = 40319;
inline constexpr UINT kCommandSearch = 40357;
inline constexpr UINT kCommandSaveAs = 40671;
inline constexpr UINT kCommandDeleteObject = 40819;
inline constexpr UINT kCommandClassicPrint = 40888;
