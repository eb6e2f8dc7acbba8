#pragma once
// The path helpers of the shell's light-weight utility library, on POSIX paths: the separator
// is '/', and the root of every absolute path is "/".
#include "platform/kernel/WinTypes.h"

// True when a file or folder exists at the path.
BOOL PathFileExistsW(LPCWSTR path);
// Appends a separator unless the path is empty or ends in one; the buffer holds MAX_PATH units.
// Answers the terminator's address, or null when the separator does not fit.
LPWSTR PathAddBackslashW(LPWSTR path);
// The last component (with its trailing separator when the path ends in one), or the path itself.
LPWSTR PathFindFileNameW(LPCWSTR path);
// Cuts an absolute path to "/" and answers TRUE; a relative path becomes empty (FALSE).
BOOL PathStripToRootW(LPWSTR path);
// The part after the root: after the leading separators of an absolute path; null for a relative one.
LPCWSTR PathSkipRootW(LPCWSTR path);
