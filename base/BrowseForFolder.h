#pragma once
// The shell's folder picker.
#include "platform/comdlg/FolderPicker.h"
#include "platform/kernel/WinTypes.h"

// Shows the picker (file-system folders only, new dialog style, no title) at the start folder,
// or at the current folder when it is null or empty, and copies the chosen folder's path into
// (buffer, count). 1 when a folder was chosen; 0 when cancelled, when the choice has no path or
// does not fit, or for a null buffer or a count below 1 (the picker is then not shown).
int BrowseForFolder(HWND owner, const WCHAR* startFolder, WCHAR* buffer, int count);

// The picker's callback. On BFFM_INITIALIZED it preselects the folder passed as data (a path);
// on BFFM_SELCHANGED, whose parameter here is the selected item's file-system path or null, it
// disables the OK button unless that path is an existing folder. Always 0.
int BrowseForFolderCallback(HWND picker, UINT message, LPARAM parameter, LPARAM data);
