#pragma once
// Files and folders by path: attributes, copy, move, delete, folders, temporary names and the
// current folder. Paths are POSIX paths in UTF-16.
//
// Attributes: FILE_ATTRIBUTE_DIRECTORY for folders, FILE_ATTRIBUTE_HIDDEN for names that begin
// with ".", FILE_ATTRIBUTE_READONLY for files without the owner's write permission, and
// FILE_ATTRIBUTE_NORMAL for a file that has none of these.
#include "platform/kernel/File.h"

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

DWORD GetFileAttributesW(LPCWSTR fileName);
// FILE_ATTRIBUTE_READONLY removes every write permission, its absence gives the owner write
// permission back; the hidden attribute follows the name and cannot be set.
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);
// The permission bits (07777) of the file, so that a writer that replaces a file by a new one can
// give it the old permissions back; INVALID_FILE_ATTRIBUTES with the last error when the file
// cannot be asked.
DWORD GetFilePermissionBits(LPCWSTR fileName);
BOOL SetFilePermissionBits(LPCWSTR fileName, DWORD mode);

// Copies the contents, the permissions and the last write time. An existing target is
// replaced whole or not at all.
BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);
// Renames within a file system; with MOVEFILE_COPY_ALLOWED a file moves to another file system
// by copy and delete. A folder cannot move between file systems (ERROR_NOT_SAME_DEVICE).
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName);
// Refuses a read-only file and one that a handle holds without FILE_SHARE_DELETE.
BOOL DeleteFileW(LPCWSTR fileName);
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR pathName);

// $TMPDIR, else /tmp, with a trailing separator.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// "<path>/<first three units of prefix><hex>.tmp"; with unique 0 the file is created.
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName);
// A new folder only the user can enter, "<temp path><prefix>XXXXXX" with a unique ending made at
// creation (so no other process can have put anything there); its path with a trailing separator,
// or 0 with the last error.
DWORD CreatePrivateTempFolderW(LPCWSTR prefix, DWORD bufferLength, LPWSTR buffer);

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR pathName);
// Makes the path absolute against the current folder and removes "." and ".." components and
// repeated separators, without asking the file system.
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
