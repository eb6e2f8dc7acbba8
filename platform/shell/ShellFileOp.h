#pragma once
// The shell's file operation: copy, move, rename and delete of files and folders given as lists
// of paths, each NUL-terminated, the list ended by a second NUL. The last component of a source
// may hold the wildcards "*" and "?".
//
// There is no progress or confirmation window on this platform: without FOF_NOCONFIRMATION an
// existing target counts as the user's "no" and the operation stops (fAnyOperationsAborted),
// and folders are created as FOF_NOCONFIRMMKDIR would. Deleting with FOF_ALLOWUNDO moves the
// items into the trash (platform/Trash.h); an item the trash cannot take is kept, and the
// operation fails.
#include "platform/kernel/WinTypes.h"

#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004

typedef WORD FILEOP_FLAGS;
#define FOF_MULTIDESTFILES 0x0001
#define FOF_CONFIRMMOUSE 0x0002
#define FOF_SILENT 0x0004
#define FOF_RENAMEONCOLLISION 0x0008
#define FOF_NOCONFIRMATION 0x0010
#define FOF_WANTMAPPINGHANDLE 0x0020
#define FOF_ALLOWUNDO 0x0040
#define FOF_FILESONLY 0x0080
#define FOF_SIMPLEPROGRESS 0x0100
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400
#define FOF_NOCOPYSECURITYATTRIBS 0x0800
#define FOF_NORECURSION 0x1000

struct SHFILEOPSTRUCTW
{
    HWND hwnd;
    UINT wFunc;
    LPCWSTR pFrom;
    LPCWSTR pTo;
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCWSTR lpszProgressTitle;
};
typedef SHFILEOPSTRUCTW* LPSHFILEOPSTRUCTW;

// 0 on success; otherwise the Windows error code of the first failure (ERROR_CANCELLED when the
// operation stopped at an existing target). Items done before a failure stay done.
int SHFileOperationW(LPSHFILEOPSTRUCTW operation);
