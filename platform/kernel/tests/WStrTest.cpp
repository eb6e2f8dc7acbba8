/*
 * Checks the UTF-16 text functions: length and copying, comparison, searching, character classes
 * and number parsing. Most tests walk a table of inputs and expected results and add the row or
 * count to the failure message. Null text appears among the inputs throughout and is expected to
 * act like empty text or to find nothing. Beyond the returned value, the copy tests look for
 * writes past the buffer and the number tests check where parsing stopped.
 */
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <locale.h>
#include <wctype.h>

namespace
{
// The tables hold -1, 0 or 1, while a comparison function may return another number of the same
// sign. Sign(-32) is 0 - 1 = -1.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// T is the result type of the parser under test, so one row layout serves the 32-bit, unsigned and
// 64-bit parsers. The consumed count includes leading white space, sign and base prefix, and is 0
// when no number was found.
template <class T> struct NumberCase
{
    const char16_t* text;
    int base;
    T value;
    size_t consumed; // units before *end
};
} // namespace

TEST(TextLengthAndCopy, NullIsTheEmptyText)
{
    EXPECT_EQ(u16len(nullptr), 0u);
    EXPECT_EQ(u16len(u""), 0u);
    EXPECT_EQ(u16len(u"abc"), 3u);
    EXPECT_EQ(u16nlen(u"abcdef", 4), 4u);
    EXPECT_EQ(u16nlen(nullptr, 4), 0u);
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(u16cpy(buffer, nullptr), buffer);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(u16dup(nullptr), u"");
    EXPECT_EQ(u16dup(u"abc"), u"abc");
    // The second argument is an upper limit: 2 cuts "abcdef", while 10 stops at the terminator of
    // "ab".
    EXPECT_EQ(u16dup(u"abcdef", 2), u"ab");
    EXPECT_EQ(u16dup(u"ab", 10), u"ab");
}

TEST(TextLengthAndCopy, BoundedCopyTerminatesInsideAndCuts)
{
    // The count includes the terminator, so "abc" needs 4 units and with 3 becomes "ab". Cutting
    // works by unit and not by character: with count 2 the clef sign keeps just the first half of
    // its surrogate pair.
    struct
    {
        size_t count;
        const char16_t* source;
        bool fits;
        const char16_t* result;
    } cases[] = {
        {4, u"abc", true, u"abc"}, {3, u"abc", false, u"ab"}, {1, u"abc", false, u""},
        {8, nullptr, true, u""},   {1, u"", true, u""},       {2, u"\U0001D11E", false, u"\xD834"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        // The two spare units hold a filler, and the first one after the count must still hold it
        // after the copy.
        std::vector<WCHAR> buffer(c.count + 2, 0xAAAA);
        EXPECT_EQ(u16ncpy(buffer.data(), c.count, c.source), c.fits);
        EXPECT_EQ(std::u16string(buffer.data()), c.result);
        EXPECT_EQ(buffer[c.count], 0xAAAA);
    }
    WCHAR untouched = u'x';
    EXPECT_FALSE(u16ncpy(&untouched, 0, u"a"));
    EXPECT_EQ(untouched, u'x');
}

TEST(TextLengthAndCopy, BoundedAppendTerminatesInsideAndCuts)
{
    // The count is the size of the whole buffer, not the room left behind the existing text: "ab"
    // plus "cd" needs 4 units and a terminator, 5 in all.
    struct
    {
        const char16_t* start;
        size_t count;
        const char16_t* tail;
        bool fits;
        const char16_t* result;
    } cases[] = {
        {u"ab", 5, u"cd", true, u"abcd"}, {u"ab", 4, u"cd", false, u"abc"}, {u"ab", 3, u"cd", false, u"ab"},
        {u"", 3, u"cd", true, u"cd"},     {u"ab", 5, nullptr, true, u"ab"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        std::vector<WCHAR> buffer(c.count + 2, 0xAAAA);
        u16ncpy(buffer.data(), c.count, c.start);
        EXPECT_EQ(u16cat(buffer.data(), c.count, c.tail), c.fits);
        EXPECT_EQ(std::u16string(buffer.data()), c.result);
        EXPECT_EQ(buffer[c.count], 0xAAAA);
    }
    // A buffer without a terminator inside its count is terminated, never read past.
    WCHAR full[4] = {u'a', u'b', u'c', u'd'};
    // The first three units hold no terminator, so the call must end its search there, report
    // failure and place a terminator in the third unit, which leaves "ab".
    EXPECT_FALSE(u16cat(full, 3, u"x"));
    EXPECT_EQ(std::u16string(full), u"ab");
}

TEST(TextCompare, OrdinalAndAsciiFolding)
{
    // The two expected columns can have opposite signs. 'Z' (0x5A) comes before '[' (0x5B), but
    // folded to 'z' (0x7A) it comes after. U+FFFF has to rank above 'a'; treated as a signed
    // 16-bit number it would be -1 and rank below.
    struct
    {
        const char16_t* a;
        const char16_t* b;
        int cmp;
        int icmp;
    } cases[] = {
        {nullptr, u"", 0, 0},
        {u"a", nullptr, 1, 1},
        {u"abc", u"abc", 0, 0},
        {u"abc", u"abd", -1, -1},
        {u"ab", u"abc", -1, -1},
        {u"ABC", u"abc", -1, 0},
        {u"_", u"A", 1, -1},            // folded to lower case 'a' (0x61) orders after '_' (0x5F)
        {u"\u00C9", u"\u00E9", -1, -1}, // only ASCII letters fold
        {u"\uFFFF", u"a", 1, 1},        // units compare unsigned
        {u"Z", u"[", -1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        EXPECT_EQ(Sign(u16cmp(c.a, c.b)), c.cmp);
        EXPECT_EQ(Sign(u16icmp(c.a, c.b)), c.icmp);
        EXPECT_EQ(Sign(u16cmp(c.b, c.a)), -c.cmp);
    }
    // Units beyond the limit do not count, and with a limit of 0 two different texts are equal. A
    // limit larger than the texts ends at the terminator.
    EXPECT_EQ(u16ncmp(u"abcX", u"abcY", 3), 0);
    EXPECT_LT(u16ncmp(u"abcX", u"abcY", 4), 0);
    EXPECT_LT(u16ncmp(u"ab", u"abc", 5), 0);
    EXPECT_EQ(u16nicmp(u"ABCx", u"abcy", 3), 0);
    EXPECT_GT(u16nicmp(u"ABCz", u"abcy", 4), 0);
    EXPECT_EQ(u16ncmp(u"a", u"b", 0), 0);
}

TEST(TextSearch, FindsCharactersAndTexts)
{
    const WCHAR* s = u"a.b.c";
    EXPECT_EQ(u16chr(s, u'.'), s + 1);
    EXPECT_EQ(u16rchr(s, u'.'), s + 3);
    EXPECT_EQ(u16chr(s, u'x'), nullptr);
    EXPECT_EQ(u16rchr(s, u'x'), nullptr);
    // The terminator counts as part of the text, so searching for 0 returns the position of the
    // end instead of null.
    EXPECT_EQ(u16chr(s, 0), s + 5);
    EXPECT_EQ(u16rchr(s, 0), s + 5);
    EXPECT_EQ(u16chr(static_cast<const WCHAR*>(nullptr), u'a'), nullptr);
    EXPECT_EQ(u16rchr(static_cast<const WCHAR*>(nullptr), u'a'), nullptr);

    const WCHAR* t = u"abcabd";
    // "ab" matches at the start, then 'c' differs from 'd'. The search has to begin again behind
    // that partial match to find the text at 3.
    EXPECT_EQ(u16str(t, u"abd"), t + 3);
    EXPECT_EQ(u16str(t, u"abx"), nullptr);
    EXPECT_EQ(u16str(t, u"bdx"), nullptr); // a partial match at the end
    EXPECT_EQ(u16str(t, u""), t);
    EXPECT_EQ(u16str(t, nullptr), t);
    EXPECT_EQ(u16str(static_cast<const WCHAR*>(nullptr), u"a"), nullptr);

    // The earliest position in the text wins, not the order of the set: 'c' at 2 comes before 'd'
    // at 5.
    EXPECT_EQ(u16pbrk(t, u"dc"), t + 2);
    EXPECT_EQ(u16pbrk(t, u"xy"), nullptr);
    EXPECT_EQ(u16pbrk(t, nullptr), nullptr);
    EXPECT_EQ(u16spn(u"aabbcx", u"ab"), 4u);
    EXPECT_EQ(u16spn(u"abc", u""), 0u);
    EXPECT_EQ(u16cspn(u"abc.d", u"./"), 3u);
    // A null set contains nothing, so no unit stops the count and the full length comes back.
    EXPECT_EQ(u16cspn(u"abc", nullptr), 3u);
    EXPECT_EQ(u16spn(nullptr, u"a"), 0u);

    // Searching writable text gives a writable pointer, which lets a caller split the text in
    // place.
    WCHAR writable[] = u"x/y";
    WCHAR* slash = u16chr(writable, u'/');
    ASSERT_NE(slash, nullptr);
    *slash = 0;
    EXPECT_EQ(std::u16string(writable), u"x");
}

TEST(TextClasses, CaseMapsOnlyAsciiLetters)
{
    // '{' follows 'z', '@' precedes 'A' and '[' follows 'Z' in ASCII, so these neighbours catch a
    // range that is off by one.
    EXPECT_EQ(u16toupper(u'a'), u'A');
    EXPECT_EQ(u16toupper(u'z'), u'Z');
    EXPECT_EQ(u16toupper(u'A'), u'A');
    EXPECT_EQ(u16toupper(u'{'), u'{');
    EXPECT_EQ(u16toupper(u'\u00e9'), u'\u00e9');
    EXPECT_EQ(u16tolower(u'A'), u'a');
    EXPECT_EQ(u16tolower(u'@'), u'@');
    EXPECT_EQ(u16tolower(u'['), u'[');
    EXPECT_EQ(u16tolower(u'\u00C9'), u'\u00C9');
}

// The wide white-space set is the C library's in a UTF-8 locale, unit for unit.
TEST(TextClasses, WhiteSpaceIsTheCLibrarySet)
{
    // A separate locale object is used so that the process's own locale does not change for other
    // tests.
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(utf8, static_cast<locale_t>(0));
    // The counter is wider than a WCHAR on purpose: a 16-bit counter would wrap from 0xFFFF to 0
    // and the loop would not end.
    for (unsigned c = 0; c <= 0xFFFF; ++c)
        ASSERT_EQ(u16isspace(static_cast<WCHAR>(c)), iswspace_l(c, utf8) != 0) << std::hex << c;
    freelocale(utf8);
    for (WCHAR c : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r', u'\u3000', u'\u2028', u'\u1680'})
        EXPECT_TRUE(u16isspace(c)) << std::hex << static_cast<unsigned>(c);
    // The no-break spaces U+00A0, U+2007 and U+202F do not count as white space, nor does the
    // zero-width U+200B.
    for (WCHAR c : {u'\u00A0', u'\u0085', u'\u2007', u'\u202F', u'\u200B', u'\0', u'x'})
        EXPECT_FALSE(u16isspace(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(TextClasses, DigitsAreAsciiAndLettersAreEveryScript)
{
    for (WCHAR c = u'0'; c <= u'9'; ++c)
        EXPECT_TRUE(u16isdigit(c) && u16isalnum(c) && !u16isalpha(c));
    // U+00D7, the multiplication sign, lies in the middle of the accented Latin letters without
    // being one. 0xD834 is half of a surrogate pair and so has no class of its own.
    struct
    {
        WCHAR c;
        bool digit, alpha;
    } cases[] = {
        {u'a', false, true},       {u'Z', false, true},       {u'_', false, false},
        {u' ', false, false},      {u'\u00e9', false, true},  {u'\u4E00', false, true},
        {u'\u0416', false, true},  {u'\u00D7', false, false}, {u'\u2013', false, false},
        {u'\xD834', false, false}, {u'\0', false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(u16isdigit(c.c), c.digit);
        EXPECT_EQ(u16isalpha(c.c), c.alpha);
        EXPECT_EQ(u16isalnum(c.c), c.alpha || c.digit);
    }
}

TEST(TextNumbers, LongParsesAndClampsAt32Bits)
{
    // Base 0 takes the base from the prefix: "017" is octal 15, and "019" stops at the 9 after
    // reading "01". A 0x without a hex digit behind it counts as the number 0 with one unit
    // consumed. Bases 1 and 37 are refused without consuming anything. In base 36, "zz" is 35 * 36
    // + 35 = 1295. A number that is too large is clamped, but its digits are still consumed to the
    // end.
    const NumberCase<LONG> cases[] = {
        {u"  42", 10, 42, 4},
        {u"-17x", 10, -17, 3},
        {u"+5", 10, 5, 2},
        {u"\u3000\t7", 10, 7, 3},
        {u"0x1F", 16, 31, 4},
        {u"0x1F", 0, 31, 4},
        {u"1F", 16, 31, 2},
        {u"017", 0, 15, 3},
        {u"019", 0, 1, 2},
        {u"0x", 16, 0, 1},
        {u"0xg", 0, 0, 1},
        {u"zz", 36, 1295, 2},
        {u"101", 2, 5, 3},
        {u"", 10, 0, 0},
        {u"abc", 10, 0, 0},
        {u"- 5", 10, 0, 0},
        {u"-", 10, 0, 0},
        {u"5", 1, 0, 0},
        {u"5", 37, 0, 0},
        {u"2147483647", 10, 2147483647, 10},
        {u"2147483648", 10, 2147483647, 10},
        {u"-2147483648", 10, INT32_MIN, 11},
        {u"-2147483649", 10, INT32_MIN, 11},
        {u"99999999999999999999999", 10, 2147483647, 23},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        WCHAR* end = nullptr;
        EXPECT_EQ(u16tol(c.text, &end, c.base), c.value);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
    }
    EXPECT_EQ(u16tol(nullptr, nullptr, 10), 0);
}

TEST(TextNumbers, UnsignedAnd64BitParse)
{
    // A minus sign wraps the unsigned result, so "-1" is 4294967295. When the digits alone exceed
    // 32 bits the maximum is returned as it is, without being negated.
    const NumberCase<ULONG> unsignedCases[] = {
        {u"4294967295", 10, 4294967295u, 10}, {u"4294967296", 10, 4294967295u, 10},
        {u"-1", 10, 4294967295u, 2},          {u"-4294967296", 10, 4294967295u, 11},
        {u"0xFFFFFFFF", 0, 4294967295u, 10},
    };
    for (const auto& c : unsignedCases)
    {
        SCOPED_TRACE(testing::Message() << "unsigned row " << (&c - unsignedCases));
        WCHAR* end = nullptr;
        EXPECT_EQ(u16toul(c.text, &end, c.base), c.value);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
    }
    // The negative side reaches one further: 9223372036854775808 is clamped, but with a minus sign
    // it fits exactly. In the last row the leading space and 13 digits make 14 consumed units, and
    // the trailing space is left.
    const NumberCase<int64_t> wideCases[] = {
        {u"9223372036854775807", 10, INT64_MAX, 19},   {u"9223372036854775808", 10, INT64_MAX, 19},
        {u"-9223372036854775808", 10, INT64_MIN, 20},  {u"-9223372036854775809", 10, INT64_MIN, 20},
        {u"184467440737095516160", 10, INT64_MAX, 21}, {u"-0x10", 0, -16, 5},
        {u" 1099511627776 ", 10, 1099511627776, 14},
    };
    for (const auto& c : wideCases)
    {
        SCOPED_TRACE(testing::Message() << "64-bit row " << (&c - wideCases));
        WCHAR* end = nullptr;
        EXPECT_EQ(u16toi64(c.text, &end, c.base), c.value);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
    }
}

TEST(TextNumbers, ToIntStopsAtTheFirstNonDigit)
{
    // This parser reads decimal alone: "0x10" ends after the 0, and "08" is 8 instead of an octal
    // error. The em space U+2003 is skipped, while the no-break space U+00A0 stops parsing before
    // the first digit.
    struct
    {
        const char16_t* text;
        int value;
    } cases[] = {
        {u"  -12abc", -12},
        {u"abc", 0},
        {u"", 0},
        {nullptr, 0},
        {u"+7", 7},
        {u"0x10", 0},
        {u"08", 8},
        {u"3.9", 3},
        {u"99999999999", INT_MAX},
        {u"-99999999999", INT_MIN},
        {u"\u2003 42", 42},
        {u"\u00A042", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        EXPECT_EQ(u16toi(c.text), c.value);
    }
}

TEST(TextNumbers, DoublesUseThePoint)
{
    // An exponent without digits is given back, so "1e" consumes one unit. The comma ends a
    // number, and "0x1p4" is hexadecimal, 1 * 2^4 = 16. Positions are counted in UTF-16 units, so
    // the wide space in front of 2.5 counts as one.
    struct
    {
        const char16_t* text;
        double value;
        size_t consumed;
    } cases[] = {
        {u"3.25", 3.25, 4}, {u" -1.5e3x", -1500, 7}, {u"1,5", 1, 1},         {u".5", 0.5, 2},
        {u"1e", 1, 1},      {u"0x1p4", 16, 5},       {u"abc", 0, 0},         {u".", 0, 0},
        {u"", 0, 0},        {u"+2.", 2, 3},          {u"\u30002.5", 2.5, 4}, {u"1.5\u00e9", 1.5, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        WCHAR* end = nullptr;
        EXPECT_EQ(u16tod(c.text, &end), c.value);
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed);
    }
    EXPECT_TRUE(std::isinf(u16tod(u"inf", nullptr)));
    EXPECT_TRUE(std::isnan(u16tod(u"nan", nullptr)));
    // Overflow gives infinity with the sign of the input.
    EXPECT_EQ(u16tod(u"1e999", nullptr), HUGE_VAL);
    EXPECT_EQ(u16tod(u"-1e999", nullptr), -HUGE_VAL);
    EXPECT_EQ(u16tod(nullptr, nullptr), 0);
    std::u16string longNumber = u"0." + std::u16string(500, u'0') + u"1";
    EXPECT_EQ(u16tod(longNumber.c_str(), nullptr), 0.0); // below the smallest subnormal
    // The 400 digits alone are about 1.1e399, far above the largest double, and the exponent
    // brings them back to 1.11. Cutting the digits short or converting them before applying the
    // exponent would miss the expected value.
    std::u16string manyDigits = std::u16string(400, u'1') + u"e-399";
    EXPECT_NEAR(u16tod(manyDigits.c_str(), nullptr), 1.1111111111111111, 1e-15);
}
