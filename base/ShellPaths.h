#pragma once
// Paths as the shell understands them.
#include "platform/kernel/WinTypes.h"

// Replaces the path in (buffer, count) (at most 259 units) by the full path of the item it
// names: absolute, without "." and ".." components or doubled separators, a relative path taken
// from the current folder. False, with the buffer unchanged, when nothing exists there or the
// result does not fit.
bool ResolvePathThroughShell(WCHAR* buffer, int count);
// True when the path names the shell's special folder of that CSIDL identifier (compared
// ignoring case, as the shell compares).
bool IsSpecialFolderPath(HWND owner, const WCHAR* path, int folderId);
