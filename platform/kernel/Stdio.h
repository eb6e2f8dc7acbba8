#pragma once
// The C runtime's openers on UTF-16 paths: a stream (_wfopen) or a descriptor (_wopen) for the
// libraries that read and write through FILE* or a file descriptor. Failures set errno as the
// runtime does. What is opened here is never inherited by programs the process starts.
#include "platform/kernel/WinTypes.h"

#include <cstdio>

#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_NOINHERIT 0x0080
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000

#define _S_IWRITE 0x0080
#define _S_IREAD 0x0100

// mode as fopen takes it ("r", "w", "a", "+", "x"); "b" and "t" are accepted, text and binary
// being the same here. Null for a null or empty path or mode.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);

// flags of the _O_ values above, permission of _S_IREAD and _S_IWRITE (used with _O_CREAT); -1
// when the file cannot be opened. The descriptor is closed with _close (or by a library that
// takes it over).
int _wopen(const WCHAR* path, int flags, int permission = _S_IREAD | _S_IWRITE);
int _close(int descriptor);
