#pragma once
// Copying and deleting through the shell's file operation.
#include "platform/kernel/WinTypes.h"

// Copies one file without any confirmation (nor for creating folders) and gives the copy the
// normal attributes; on failure shows and logs "FAILED to copy the file from\r\n %s\r\n to\r\n %s".
bool CopyFileShell(const WCHAR* target, const WCHAR* source, HWND owner);
// Deletes the file or folder without confirmation, into the recycle bin when asked. False for a
// null path and for one that does not fit a 260-unit list with its double terminator.
bool DeleteFileShell(const WCHAR* path, bool toRecycleBin);
