#pragma once
// Global memory blocks, as the clipboard and drag and drop hand them over: fixed blocks whose
// handle is their address, and movable ones whose handle names them in a table and whose
// address GlobalLock gives. A freed or forged handle is refused, never followed.
#include "platform/kernel/WinTypes.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Every block is zeroed; null with ERROR_NOT_ENOUGH_MEMORY when the memory cannot be had or the
// block would be over 4 GiB.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address (a movable block counts its locks); null for a movable block of no bytes.
LPVOID GlobalLock(HGLOBAL memory);
// TRUE while a movable block stays locked; FALSE with NO_ERROR when it is unlocked now, with
// ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
// Null when freed; the handle itself with ERROR_INVALID_HANDLE when it names no block.
HGLOBAL GlobalFree(HGLOBAL memory);

// Local blocks are the same blocks (one heap here); the shell hands its arrays out in them.
typedef HGLOBAL HLOCAL;
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
inline HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return GlobalAlloc(flags & LMEM_ZEROINIT, bytes); }
inline HLOCAL LocalFree(HLOCAL memory) { return GlobalFree(memory); }
