#pragma once
// Locale identity and linguistic comparison. The system's locale is the process's message locale as POSIX
// chooses it: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, in the form
// language[_territory][.codeset][@modifier] ("de_AT.UTF-8"). It is read at every call. "C" and
// "POSIX" (with any codeset), like no setting at all, stand for the program's own language, US
// English. Locale identifiers are the two default pseudo-locales only: GetSystemDefaultLCID answers
// LOCALE_SYSTEM_DEFAULT, and both defaults name the locale above.
#include "platform/kernel/WinTypes.h"

typedef DWORD LCID;
typedef DWORD LCTYPE;

#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u

#define LOCALE_SABBREVLANGNAME 0x00000003u
#define LOCALE_SABBREVCTRYNAME 0x00000007u
#define LOCALE_SISO639LANGNAME 0x00000059u
#define LOCALE_SISO3166CTRYNAME 0x0000005Au

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

LCID GetSystemDefaultLCID();
LCID GetUserDefaultLCID();

// Writes the asked text of the locale with its terminator and answers the units written,
// terminator included; a count of 0 answers the units needed and writes nothing. 0 when it fails,
// with the last error ERROR_INSUFFICIENT_BUFFER (buffer too small), ERROR_INVALID_PARAMETER
// (unknown locale, or a locale without that part, such as a territory) or ERROR_INVALID_FLAGS
// (a kind of text not known here).
// LOCALE_SISO639LANGNAME gives the language in lower case ("de"), LOCALE_SISO3166CTRYNAME the
// territory in upper case ("AT"). The abbreviated names give the same letters in upper case.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int count);

// Flags of CompareStringW. Both ignore-case flags ignore the case of every script's letters (not
// their accents); digits as numbers compares each run of decimal digits by its value ("img9"
// before "img10").
#define NORM_IGNORECASE 0x00000001u
#define SORT_DIGITSASNUMBERS 0x00000008u
#define LINGUISTIC_IGNORECASE 0x00000010u

// Results of CompareStringW.
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// Compares two texts by the collation rules of the locale (ICU's for its language and territory):
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN. A negative length means the text ends at its
// terminator; otherwise that many units are compared. 0 when it fails, with the last error
// ERROR_INVALID_PARAMETER (a null text, an unknown locale, or no collation to be had) or
// ERROR_INVALID_FLAGS (a flag not known here).
int CompareStringW(LCID locale, DWORD flags, LPCWSTR first, int firstLength, LPCWSTR second,
                   int secondLength);
// CompareStringW of the user's locale ignoring case, as -1, 0 or 1; a null text orders before any
// other.
int lstrcmpiW(LPCWSTR first, LPCWSTR second);

// Changes the text's letters in place, one UTF-16 unit at a time by the Unicode case tables (a
// unit without a single-unit counterpart stays); answers the text.
LPWSTR CharLowerW(LPWSTR text);
LPWSTR CharUpperW(LPWSTR text);
