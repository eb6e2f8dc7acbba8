#pragma once
// Listing a folder by a name pattern: "*" matches any run of characters, "?" any one, and
// "*.*" every name, as on Windows; names compare as the file system does (case-sensitive).
// A pattern that matches "." and ".." returns them first, as Windows does; the other entries
// come in ordinal order of their names.
#include "platform/kernel/File.h"

#include <string_view>

struct WIN32_FIND_DATAW
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when
// the folder does not exist.
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData);
BOOL FindClose(HANDLE findFile);

// The pattern rule of FindFirstFileW for one name.
bool MatchFileNamePattern(std::u16string_view pattern, std::u16string_view name);
