#pragma once
// The shell's folder picker.
//
// There is no picker on this platform yet: it comes with the window framework's dialogs. Until
// then BrowseForFolder answers as if the user cancelled, after the same argument checks.
#include "platform/kernel/WinTypes.h"

// Messages between the picker and its callback.
#ifndef BFFM_INITIALIZED
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_ENABLEOK (0x0400 + 101)
#define BFFM_SETSELECTIONW (0x0400 + 103)
#endif

// Shows the picker (file-system folders only, new dialog style, no title) at the start folder,
// or at the current folder when it is null or empty, and copies the chosen folder's path into
// (buffer, count). 1 when a folder was chosen; 0 when cancelled, when the choice has no path, or
// for a null buffer or a count below 1 (the picker is then not shown).
int BrowseForFolder(HWND owner, const WCHAR* startFolder, WCHAR* buffer, int count);

// The picker's callback. On BFFM_INITIALIZED it preselects the folder passed as data (a path);
// on BFFM_SELCHANGED, whose parameter here is the selected item's file-system path or null, it
// disables the OK button unless that path is an existing folder. Always 0.
int BrowseForFolderCallback(HWND picker, UINT message, LPARAM parameter, LPARAM data);
