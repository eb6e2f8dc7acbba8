#pragma once
// Conversions between UTF-16 and 8-bit code pages. The platform's ANSI code page (CP_ACP) is
// UTF-8, so that paths and texts reach the libraries and the file system intact; Windows-1252
// serves the 8-bit texts stored inside legacy file formats.
#include "platform/kernel/WinTypes.h"

#include <string>
#include <string_view>

#define CP_ACP 0
#define CP_UTF8 65001

#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

// Windows semantics: a count of -1 means NUL-terminated, the NUL converted and counted; an output
// count of 0 asks for the size; results are counts of output units, 0 on failure with the last
// error ERROR_INVALID_PARAMETER (null or equal buffers, a zero or negative input count other than
// -1, a code page other than CP_ACP, CP_UTF8 and 1252), ERROR_INSUFFICIENT_BUFFER (nothing is
// written then) or ERROR_NO_UNICODE_TRANSLATION.
// Invalid UTF-8 becomes U+FFFD (one per byte that starts no valid sequence) unless
// MB_ERR_INVALID_CHARS makes it an error; every byte of 1252 is valid (its five unassigned bytes
// give the same-valued C1 controls, as on Windows). Other flags are accepted and ignored.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// To UTF-8 an unpaired surrogate becomes U+FFFD unless WC_ERR_INVALID_CHARS makes it an error;
// CP_UTF8 refuses a default character or its flag (ERROR_INVALID_PARAMETER) as Windows does, while
// CP_ACP takes them and reports an unpaired surrogate through lpUsedDefaultChar. To 1252 every
// character the code page lacks (a surrogate pair counts as one) becomes the default character,
// the first byte of lpDefaultChar or '?', with no best-fit approximation, and lpUsedDefaultChar
// tells whether that happened.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);

// Windows-1252 texts of legacy file formats; characters 1252 lacks are written as '?'.
std::u16string Cp1252ToUtf16(std::string_view bytes);
std::string Utf16ToCp1252(std::u16string_view text);
