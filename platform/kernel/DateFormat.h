#pragma once
// Dates and times as the user's locale writes them. The locale is the first of LC_ALL, LC_TIME
// and LANG that is set and not empty. "C", "POSIX", no setting and the English locales of the
// United States use the United States pictures of Windows ("M/d/yyyy", "dddd, MMMM d, yyyy",
// "h:mm:ss tt"); any other locale the C library knows gives its own day and month names, its
// date and time order ("%x", "%X") as the short forms, and "dddd, d MMMM yyyy" as the long date.
//
// Pictures follow Windows: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh H HH, m mm, s ss, t tt,
// text in single quotes ('' a quote); other characters stand for themselves.
#include "platform/kernel/WinNls.h"
#include "platform/kernel/WinTypes.h"

#define LOCALE_NAME_USER_DEFAULT nullptr

#define DATE_SHORTDATE 0x00000001u
#define DATE_LONGDATE 0x00000002u

#define TIME_NOMINUTESORSECONDS 0x00000001u
#define TIME_NOSECONDS 0x00000002u
#define TIME_NOTIMEMARKER 0x00000004u
#define TIME_FORCE24HOURFORMAT 0x00000008u

// Write the text with its terminator and answer the units written, terminator included; a count
// of 0 answers the units needed and writes nothing. 0 on failure with the last error
// ERROR_INSUFFICIENT_BUFFER, or ERROR_INVALID_PARAMETER for a locale other than the user's, a
// negative count, a null buffer with a count, a date outside 1601 to 30827 or a field out of range. A null
// time means the current local time. The calendar argument is not used.
int GetDateFormatEx(LPCWSTR localeName, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR buffer,
                    int count, LPCWSTR calendar);
// With TIME_NOSECONDS the seconds and the separator before them are left out, with
// TIME_NOMINUTESORSECONDS the minutes too.
int GetTimeFormatEx(LPCWSTR localeName, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer,
                    int count);

// The locale's pictures and its first day of the week ("0" Monday to "6" Sunday), written and
// counted as GetDateFormatEx writes; the same errors, ERROR_INVALID_FLAGS for another kind of text.
#define LOCALE_SSHORTDATE 0x0000001Fu
#define LOCALE_SLONGDATE 0x00000020u
#define LOCALE_STIMEFORMAT 0x00001003u
#define LOCALE_IFIRSTDAYOFWEEK 0x0000100Cu
// LOCALE_SLOCALIZEDLANGUAGENAME takes a locale name or language tag ("en", "de-DE"; null for the
// user's) and gives its language's English name from the ISO 639 tables; ERROR_INVALID_PARAMETER
// for a tag whose language is not known.
#define LOCALE_SLOCALIZEDLANGUAGENAME 0x0000006Fu
int GetLocaleInfoEx(LPCWSTR localeName, LCTYPE type, LPWSTR buffer, int count);
