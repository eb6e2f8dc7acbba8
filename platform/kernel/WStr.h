#pragma once
// The C-runtime text functions for UTF-16 (char16_t) texts, with the behaviour of the C library
// in its default locale, which the program never changes: case folds only the ASCII letters,
// comparisons are ordinal on code units.
//
// A null text pointer counts as the empty text in the lengths, copies, comparisons and number
// parsers; the searches answer nullptr for a null text (there is nothing to point into).
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

size_t u16len(const WCHAR* s);
// The length, but never reading more than max units.
size_t u16nlen(const WCHAR* s, size_t max);

// Unbounded copy as wcscpy: the caller guarantees the room. Returns dst.
WCHAR* u16cpy(WCHAR* dst, const WCHAR* src);
// Copy into (buffer, count): always NUL-terminated inside the buffer (count > 0), cut when longer.
// Returns whether the whole text fitted; a count of 0 writes nothing and answers false.
bool u16ncpy(WCHAR* buffer, size_t count, const WCHAR* src);
// Appends to the text in (buffer, count) under the same rules. A buffer with no terminator
// inside its count is terminated at its last unit and answers false.
bool u16cat(WCHAR* buffer, size_t count, const WCHAR* src);

// Negative, 0 or positive as the first text orders before, with or after the second.
int u16cmp(const WCHAR* a, const WCHAR* b);
int u16ncmp(const WCHAR* a, const WCHAR* b, size_t n);
// Ordinal after folding the ASCII letters to lower case, as _wcsicmp does in the C locale.
int u16icmp(const WCHAR* a, const WCHAR* b);
int u16nicmp(const WCHAR* a, const WCHAR* b, size_t n);

// Searches as wcschr and kin; searching for 0 finds the terminator.
const WCHAR* u16chr(const WCHAR* s, WCHAR c);
WCHAR* u16chr(WCHAR* s, WCHAR c);
const WCHAR* u16rchr(const WCHAR* s, WCHAR c);
WCHAR* u16rchr(WCHAR* s, WCHAR c);
// An empty (or null) needle is found at the start of the text.
const WCHAR* u16str(const WCHAR* s, const WCHAR* needle);
WCHAR* u16str(WCHAR* s, const WCHAR* needle);
const WCHAR* u16pbrk(const WCHAR* s, const WCHAR* set);
WCHAR* u16pbrk(WCHAR* s, const WCHAR* set);
size_t u16spn(const WCHAR* s, const WCHAR* set);
size_t u16cspn(const WCHAR* s, const WCHAR* set);

// Character classes and case of one code unit.
WCHAR u16toupper(WCHAR c); // ASCII letters only
WCHAR u16tolower(WCHAR c); // ASCII letters only
// The C library's wide white-space test: TAB, LF, VT, FF, CR, space, U+1680, U+2000 to U+2006,
// U+2008 to U+200A, U+2028, U+2029, U+205F and U+3000. The no-break spaces (U+00A0, U+2007,
// U+202F) and NEL (U+0085) are not white space.
bool u16isspace(WCHAR c);
bool u16isdigit(WCHAR c); // ASCII 0 to 9
// Letters of every script: from U+0080 on as the C library classifies them in C.UTF-8 (which also
// counts the digits of other scripts as letters); surrogates are never letters.
bool u16isalpha(WCHAR c);
bool u16isalnum(WCHAR c); // u16isalpha or u16isdigit

// Number parsing as wcstol and kin, with Windows widths: a long is 32 bits. Leading white space
// (u16isspace), an optional sign, then digits of the base (0: "0x" hexadecimal, "0" octal, else
// decimal; base 16 also takes "0x"); out-of-range values clamp. *end (when end is not null)
// points after the last digit, or at s when there was no number.
LONG u16tol(const WCHAR* s, WCHAR** end, int base);
ULONG u16toul(const WCHAR* s, WCHAR** end, int base); // "-1" wraps to 4294967295 as in C
int64_t u16toi64(const WCHAR* s, WCHAR** end, int base);
// _wtoi: leading white space, sign and decimal digits up to the first non-digit; 0 when there are
// none; clamps to the int range.
int u16toi(const WCHAR* s);
// wcstod with '.' as the decimal point whatever the C locale says; also "inf", "nan" and
// hexadecimal forms as in C. Overflow gives +-HUGE_VAL.
double u16tod(const WCHAR* s, WCHAR** end);

// Copies into a std::u16string; null is the empty text. The second form copies at most n units
// and stops at a terminator.
std::u16string u16dup(const WCHAR* s);
std::u16string u16dup(const WCHAR* s, size_t n);
