/*
 * Implements searching, copying, comparing, classifying and number parsing for NUL-terminated
 * UTF-16 texts, one code unit at a time. Copies and comparisons pass their pointers through one
 * helper that swaps null for a static empty text, so their loops need no null case. The integer
 * parsers share one scanner that yields sign, magnitude and an overflow mark, and each then
 * narrows that to its own width. Floating-point text is first copied to a narrow string and handed
 * to the C library. The only lasting state is two locale objects, created on first use and kept
 * for the life of the program.
 */
#include "platform/kernel/WStr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <wctype.h>

namespace
{
const WCHAR kEmpty[1] = {0};

// The result may point at the shared constant, so it is only for reading.
const WCHAR* Text(const WCHAR* s)
{
    return s ? s : kEmpty;
}

WCHAR FoldLower(WCHAR c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c;
}

// The C library's classes of the UTF-8 locale, which is built into glibc and so always there; the
// program's own C locale is never asked, so the answer does not depend on what it was set to.
locale_t Utf8Locale()
{
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

locale_t CLocale()
{
    // Covers the numeric category too, which is what fixes '.' as the decimal point for strtod_l
    // in u16tod.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

int DigitValue(WCHAR c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    // Larger than the highest accepted base, 36, so a digit loop testing "< base" stops here, and
    // at the terminator as well.
    return 99;
}

// The sign is kept apart from the magnitude so that signed and unsigned callers can each apply
// their own range rule.
struct ParsedInteger
{
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false; // beyond 64 bits
    const WCHAR* end = nullptr;
};

// The common part of the integer parsers: white space, sign, base prefix and digits.
ParsedInteger ParseInteger(const WCHAR* s, int base)
{
    ParsedInteger r;
    r.end = s;
    // An unusable base reads nothing: the value stays 0 and end stays at s, the same answer as for
    // a text without a number.
    if (!s || base < 0 || base == 1 || base > 36)
        return r;
    const WCHAR* p = s;
    while (u16isspace(*p))
        ++p;
    if (*p == u'+' || *p == u'-')
        r.negative = *p++ == u'-';
    // The prefix counts only when a hexadecimal digit follows. "0xg" in base 16 is therefore the
    // number 0 with end at the 'x'. The && order also keeps p[1] and p[2] from being read beyond
    // the terminator.
    bool hexPrefix = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16;
    if ((base == 0 || base == 16) && hexPrefix)
    {
        p += 2;
        base = 16;
    }
    else if (base == 0)
        base = p[0] == u'0' ? 8 : 10;
    const WCHAR* digits = p;
    for (int d; (d = DigitValue(*p)) < base; ++p)
    {
        // The limit is rearranged so the test itself cannot wrap. In base 10 with magnitude
        // 1844674407370955161, digit 5 still fits and gives UINT64_MAX, while digit 6 lowers the
        // quotient to 1844674407370955160 and sets overflow. The loop goes on after an overflow so
        // that end lands behind the last digit.
        if (r.magnitude > (UINT64_MAX - static_cast<unsigned>(d)) / static_cast<unsigned>(base))
            r.overflow = true;
        else
            r.magnitude = r.magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    // Without digits, end keeps its initial s, so skipped white space and a sign are given back: "
    // -x" reports no number at all.
    if (p != digits)
        r.end = p;
    else
        r.negative = false;
    return r;
}

// A signed result clamped to [min, max] as the C library clamps.
int64_t ClampSigned(const ParsedInteger& r, int64_t min, int64_t max)
{
    if (r.negative)
    {
        // Negating INT64_MIN directly would overflow. Adding 1 first gives 9223372036854775807
        // after negation, and the last 1 is added in unsigned arithmetic. A magnitude equal to the
        // limit returns min at once, so the cast below never sees a value too large for int64_t.
        uint64_t limit = static_cast<uint64_t>(-(min + 1)) + 1;
        if (r.overflow || r.magnitude >= limit)
            return min;
        return -static_cast<int64_t>(r.magnitude);
    }
    if (r.overflow || r.magnitude > static_cast<uint64_t>(max))
        return max;
    return static_cast<int64_t>(r.magnitude);
}

void SetEnd(WCHAR** end, const WCHAR* p)
{
    if (end)
        *end = const_cast<WCHAR*>(p);
}
} // namespace

size_t u16len(const WCHAR* s)
{
    return s ? std::char_traits<char16_t>::length(s) : 0;
}

size_t u16nlen(const WCHAR* s, size_t max)
{
    size_t n = 0;
    if (s)
        while (n < max && s[n])
            ++n;
    return n;
}

WCHAR* u16cpy(WCHAR* dst, const WCHAR* src)
{
    size_t n = u16len(src);
    // The extra unit is the terminator; for a null source it comes from the empty text. memmove
    // keeps the copy right when source and destination overlap.
    std::memmove(dst, Text(src), (n + 1) * sizeof(WCHAR));
    return dst;
}

bool u16ncpy(WCHAR* buffer, size_t count, const WCHAR* src)
{
    if (!buffer || count == 0)
        return false;
    // Looking at no more than count units is enough: n == count means no terminator was found in
    // time. With count 4, "abcd" gives n = 4 and is cut to "abc", while "abc" gives 3 and fits.
    size_t n = u16nlen(src, count);
    bool fits = n < count;
    if (!fits)
        n = count - 1;
    std::memmove(buffer, Text(src), n * sizeof(WCHAR));
    buffer[n] = 0;
    return fits;
}

bool u16cat(WCHAR* buffer, size_t count, const WCHAR* src)
{
    if (!buffer || count == 0)
        return false;
    size_t have = u16nlen(buffer, count);
    if (have == count)
    {
        buffer[count - 1] = 0;
        return false;
    }
    // The copy starts on the old terminator. With count 6 and "abc" present, 3 units remain, room
    // for two more characters and the NUL.
    return u16ncpy(buffer + have, count - have, src);
}

int u16cmp(const WCHAR* a, const WCHAR* b)
{
    a = Text(a);
    b = Text(b);
    // Testing only a for its end suffices, because a shorter b already differs there.
    while (*a && *a == *b)
    {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int u16ncmp(const WCHAR* a, const WCHAR* b, size_t n)
{
    a = Text(a);
    b = Text(b);
    for (; n; --n, ++a, ++b)
    {
        if (*a != *b || !*a)
            return static_cast<int>(*a) - static_cast<int>(*b);
    }
    return 0;
}

int u16icmp(const WCHAR* a, const WCHAR* b)
{
    return u16nicmp(a, b, SIZE_MAX);
}

int u16nicmp(const WCHAR* a, const WCHAR* b, size_t n)
{
    a = Text(a);
    b = Text(b);
    for (; n; --n, ++a, ++b)
    {
        WCHAR x = FoldLower(*a), y = FoldLower(*b);
        if (x != y || !x)
            return static_cast<int>(x) - static_cast<int>(y);
    }
    return 0;
}

const WCHAR* u16chr(const WCHAR* s, WCHAR c)
{
    if (!s)
        return nullptr;
    for (;; ++s)
    {
        if (*s == c)
            return s;
        if (!*s)
            return nullptr;
    }
}

WCHAR* u16chr(WCHAR* s, WCHAR c)
{
    // The cast to const selects the other overload; without it this function would call itself
    // forever.
    return const_cast<WCHAR*>(u16chr(static_cast<const WCHAR*>(s), c));
}

const WCHAR* u16rchr(const WCHAR* s, WCHAR c)
{
    if (!s)
        return nullptr;
    const WCHAR* found = nullptr;
    for (;; ++s)
    {
        // Compared before the end test, so a search for 0 yields the terminator.
        if (*s == c)
            found = s;
        if (!*s)
            return found;
    }
}

WCHAR* u16rchr(WCHAR* s, WCHAR c)
{
    return const_cast<WCHAR*>(u16rchr(static_cast<const WCHAR*>(s), c));
}

const WCHAR* u16str(const WCHAR* s, const WCHAR* needle)
{
    if (!s)
        return nullptr;
    if (!needle || !*needle)
        return s;
    for (; *s; ++s)
    {
        if (*s != *needle)
            continue;
        size_t i = 1;
        // A text that ends early mismatches the needle at its terminator, so s is never read past
        // its end.
        while (needle[i] && s[i] == needle[i])
            ++i;
        if (!needle[i])
            return s;
    }
    return nullptr;
}

WCHAR* u16str(WCHAR* s, const WCHAR* needle)
{
    return const_cast<WCHAR*>(u16str(static_cast<const WCHAR*>(s), needle));
}

const WCHAR* u16pbrk(const WCHAR* s, const WCHAR* set)
{
    if (!s)
        return nullptr;
    s += u16cspn(s, set);
    return *s ? s : nullptr;
}

WCHAR* u16pbrk(WCHAR* s, const WCHAR* set)
{
    return const_cast<WCHAR*>(u16pbrk(static_cast<const WCHAR*>(s), set));
}

size_t u16spn(const WCHAR* s, const WCHAR* set)
{
    s = Text(s);
    set = Text(set);
    size_t n = 0;
    // s[n] must be tested first: u16chr finds the set's own terminator when asked for 0, and the
    // scan would run past the end of s.
    while (s[n] && u16chr(set, s[n]))
        ++n;
    return n;
}

size_t u16cspn(const WCHAR* s, const WCHAR* set)
{
    s = Text(s);
    set = Text(set);
    size_t n = 0;
    for (; s[n]; ++n)
    {
        for (const WCHAR* q = set; *q; ++q)
            if (*q == s[n])
                return n;
    }
    return n;
}

WCHAR u16toupper(WCHAR c)
{
    return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c;
}

WCHAR u16tolower(WCHAR c)
{
    return FoldLower(c);
}

bool u16isspace(WCHAR c)
{
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    switch (c)
    {
    case 0x1680:
    case 0x2000:
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x2028:
    case 0x2029:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return false;
    }
}

bool u16isdigit(WCHAR c)
{
    return c >= u'0' && c <= u'9';
}

bool u16isalpha(WCHAR c)
{
    // Setting bit 0x20 maps upper case onto lower case, so one range test serves both: 'A' (0x41)
    // becomes 0x61, while '@' (0x40) becomes 0x60, just below 'a'.
    if (c < 0x80)
        return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    locale_t loc = Utf8Locale();
    // If the locale could not be created, units from 0x80 up count as non-letters.
    return loc != static_cast<locale_t>(0) && iswalpha_l(static_cast<wint_t>(c), loc);
}

bool u16isalnum(WCHAR c)
{
    return u16isdigit(c) || u16isalpha(c);
}

LONG u16tol(const WCHAR* s, WCHAR** end, int base)
{
    ParsedInteger r = ParseInteger(s, base);
    SetEnd(end, r.end);
    return static_cast<LONG>(ClampSigned(r, INT32_MIN, INT32_MAX));
}

ULONG u16toul(const WCHAR* s, WCHAR** end, int base)
{
    ParsedInteger r = ParseInteger(s, base);
    SetEnd(end, r.end);
    // The range is checked on the magnitude before the sign is applied, so "-4294967296" gives
    // 4294967295, whereas "-4294967295" is in range and wraps to 1.
    if (r.overflow || r.magnitude > UINT32_MAX)
        return UINT32_MAX;
    uint32_t v = static_cast<uint32_t>(r.magnitude);
    return r.negative ? 0u - v : v;
}

int64_t u16toi64(const WCHAR* s, WCHAR** end, int base)
{
    ParsedInteger r = ParseInteger(s, base);
    SetEnd(end, r.end);
    return ClampSigned(r, INT64_MIN, INT64_MAX);
}

int u16toi(const WCHAR* s)
{
    return static_cast<int>(ClampSigned(ParseInteger(s, 10), INT_MIN, INT_MAX));
}

double u16tod(const WCHAR* s, WCHAR** end)
{
    // Set up front so that every return without a number leaves end at s.
    SetEnd(end, s);
    if (!s)
        return 0;
    const WCHAR* p = s;
    while (u16isspace(*p))
        ++p;
    // Only ASCII letters, digits, signs and the point can belong to a number; the C locale's
    // parser then decides how much of that run it is.
    std::string run;
    // Each accepted unit becomes exactly one char, so an offset in run is also an offset from p.
    // The terminator is not an accepted character and ends the loop.
    for (const WCHAR* q = p; *q < 0x80; ++q)
    {
        char c = static_cast<char>(*q);
        bool part = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '.' ||
                    c == '+' || c == '-';
        if (!part)
            break;
        run.push_back(c);
    }
    if (run.empty())
        return 0;
    char* stop = nullptr;
    // strtod_l may set errno to ERANGE; restoring it keeps the call free of that side effect.
    int savedErrno = errno;
    double v = strtod_l(run.c_str(), &stop, CLocale());
    errno = savedErrno;
    // For "  1.5kg" the run is "1.5kg" and stop is 3 chars in, so end points at the 'k', 5 units
    // after s.
    if (stop != run.c_str())
        SetEnd(end, p + (stop - run.c_str()));
    return v;
}

std::u16string u16dup(const WCHAR* s)
{
    return std::u16string(Text(s));
}

std::u16string u16dup(const WCHAR* s, size_t n)
{
    // For null, u16nlen gives 0 and Text still supplies a valid pointer to the constructor.
    return std::u16string(Text(s), u16nlen(s, n));
}
