#pragma once
// Message texts: the system's English words for its error codes, and message templates with
// numbered inserts, as FormatMessageW composes them.
#include "platform/kernel/WinTypes.h"

#include <cstdarg>

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

#define ERROR_MR_MID_NOT_FOUND 317L

// Composes a message into buffer (size characters) or, with FORMAT_MESSAGE_ALLOCATE_BUFFER, into
// a block of at least size characters whose address is stored at *(LPWSTR*)buffer and which the
// caller frees with LocalFree. The source is the system's text of messageId (Win32 codes, and
// HRESULTs of the Win32 facility), each ending in "\r\n", or the template string at source.
// Inserts %1..%99 take an optional !format! (s, ls, ws for strings, the default; d, i, u, x, X,
// with l, h or I64 sizes, for numbers) and come from arguments: an array of DWORD_PTR with
// FORMAT_MESSAGE_ARGUMENT_ARRAY, a va_list otherwise. %n is a line break, %0 ends the text
// without one, %%, %. and %! give the character itself. With FORMAT_MESSAGE_IGNORE_INSERTS the
// inserts are left as written. Answers the characters written without the terminator, or 0 with
// ERROR_MR_MID_NOT_FOUND for a code without text, ERROR_INSUFFICIENT_BUFFER for a buffer too
// small, ERROR_INVALID_PARAMETER for a missing source, buffer or argument.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments);
