/*
 * Checks printf-style formatting into UTF-16 text with the Windows meaning of the directives.
 * U16Format returns a string of the needed length, u16snprintf fills a buffer of a given size, and
 * u16snprintf_checked takes a list of typed arguments and can refuse a mismatch. Fixed tables
 * cover the Windows forms, while broad combinations of flags and numbers are compared with the C
 * library's own snprintf. The locale test changes process-wide settings, so it computes its
 * results first, restores the settings and compares last.
 */
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// The row's line number travels with the texts because the comparison happens later, inside Check,
// where the failure would otherwise point at the shared loop.
struct Case
{
    std::u16string expected;
    std::u16string actual;
    int line;
};

// A macro is needed so that __LINE__ expands at the table row. U16Format runs while the table is
// being built, before the first comparison.
#define CASE(expected, ...)                                                                                  \
    Case                                                                                                     \
    {                                                                                                        \
        expected, U16Format(__VA_ARGS__), __LINE__                                                           \
    }

void Check(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        // The trace lives for one loop pass, so a failure names its own row.
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// Each byte becomes one UTF-16 unit, which is right for ASCII alone. That is enough for the format
// strings and the snprintf results passed in here; UTF-8 text needs real decoding.
std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Suits texts shorter than 256 units. A cut result would return a negative count and fail the
// check, though the function still returns what the buffer holds.
std::u16string Checked(const char16_t* format, std::initializer_list<FormatArg> args)
{
    WCHAR buffer[256];
    int n = u16snprintf_checked(buffer, std::size(buffer), format, args.begin(), args.size());
    EXPECT_GE(n, 0);
    return buffer;
}
} // namespace

TEST(FormatTexts, WideNarrowAndCharacterDirectives)
{
    const char16_t* nullWide = nullptr;
    const char* nullNarrow = nullptr;
    // In these wide formats %s takes UTF-16 text and %S takes UTF-8 bytes, while h, l and w fix
    // the kind explicitly. A precision on %S counts bytes: two bytes of "a\xC3\xA9" would end
    // inside the second character, so only the "a" stays. A byte that is not valid UTF-8 becomes
    // U+FFFD, as 0xE9 does when given to %C. A negative width passed through '*' means left
    // alignment, so -5 pads "ab" on the right.
    Check({
        CASE(u"abc", u"%s", u"abc"),
        CASE(u"(null)", u"%s", nullWide),
        CASE(u"(null)", u"%S", nullNarrow),
        CASE(u"  ab|ab  |", u"%4s|%-4s|", u"ab", u"ab"),
        CASE(u"000ab", u"%05s", u"ab"),
        CASE(u"ab", u"%.2s", u"abcdef"),
        CASE(u"   ab", u"%*.*s", 5, 2, u"abcdef"),
        CASE(u"ab   |", u"%*s|", -5, u"ab"),
        CASE(u"h\u00e9\u20ac\U0001D11E", u"%S", "h\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"),
        CASE(u"a\uFFFDb", u"%S",
             "a\xFF"
             "b"),
        CASE(u"a", u"%.2S", "a\xC3\xA9"), // the precision would cut the sequence: it goes whole
        CASE(u"narrow|wide|wide", u"%hs|%ls|%wS", "narrow", u"wide", u"wide"),
        CASE(u"X\u00e9|y|  z", u"%c%c|%C|%3c", u'X', u'\u00e9', 'y', u'z'),
        CASE(u"\uFFFD", u"%C", 0xE9),
        CASE(u"q|r", u"%hc|%lc", 'q', u'r'),
        CASE(u"100%", u"100%%"),
    });
}

TEST(FormatTexts, IntegerDirectives)
{
    // The length prefix narrows the value before printing: 65541 as %hu is 65541 - 65536 = 5, and
    // 255 as %hhd is -1. A zero with precision 0 prints no digits at all, but '#' with %o still
    // demands one. The 0x prefix counts towards the width, so %#06x of 255 gets just two filling
    // zeros, and zero itself gets no prefix. Pointers print as 16 digits without a prefix.
    Check({
        CASE(u"0|-1|-2147483648|2147483647", u"%d|%i|%d|%d", 0, -1, INT_MIN, INT_MAX),
        CASE(u"-05|07|123|03|-000000005", u"%.2d|%2.2d|%2.2d|%0.2d|%010d", -5, 7, 123, 3, -5),
        CASE(u"007|0042|005|00042", u"%.3d|%4.4d|%3.3d|%.5d", 7, 42, 5, 42),
        CASE(u"     005", u"%08.3d", 5), // a precision turns the zero flag off
        CASE(u"||     |0", u"|%.0d|%5.0d|%d", 0, 0, 0),
        CASE(u"+5| 5|-5|5   |", u"%+d|% d|%+d|%-4d|", 5, 5, -5, 5),
        CASE(u"4294967295|4294967295|-2147483648", u"%u|%lu|%ld", -1, 0xFFFFFFFFu, INT_MIN),
        CASE(u"-1|5|-1|255", u"%hd|%hu|%hhd|%hhu", 65535, 65541, 255, 255),
        CASE(u"ff|FF|000000ff|0x1f|0X1F|0|0A", u"%x|%X|%08x|%#x|%#X|%#x|%02X", 255, 255, 255, 31, 31, 0, 10),
        CASE(u"10|010|0|0", u"%o|%#o|%#o|%#.0o", 8, 8, 0, 0),
        CASE(u"0x00ff", u"%#06x", 255),
        CASE(u"-9223372036854775808|18446744073709551615|ffffffffff", u"%I64d|%I64u|%I64x", LLONG_MIN,
             ULLONG_MAX, 0xFFFFFFFFFFLL),
        CASE(u"-9223372036854775808|18446744073709551615", u"%lld|%llu", LLONG_MIN, ULLONG_MAX),
        CASE(u"18446744073709551615|18446744073709551615|-7", u"%zu|%Iu|%jd", SIZE_MAX, SIZE_MAX,
             INTMAX_C(-7)),
        CASE(u"-3|4294967293", u"%I32d|%I32u", -3, -3),
        CASE(u"   42|42   |", u"%*d|%-*d|", 5, 42, 5, 42),
        CASE(u"00042", u"%.*d", 5, 42),
        CASE(u"42", u"%.*d", -3, 42), // a negative precision counts as none
        CASE(u"0000000000001234|0000000000000000", u"%p|%p", reinterpret_cast<void*>(0x1234), nullptr),
    });
}

TEST(FormatTexts, FloatingDirectivesUseThePointAndTwoExponentDigits)
{
    // %g changes to an exponent when it is below -4 or reaches the precision, six by default:
    // 0.0001 and 100000 stay plain, 0.00001 and 1000000 do not. Zero filling goes between the sign
    // and the digits, as in -0003.14. 0.05 prints as 0.1 at one decimal because the nearest double
    // lies slightly above it.
    Check({
        CASE(u"1.500000|3.14|3.14|1.00", u"%f|%.2f|%3.2f|%3.2f", 1.5, 3.14159, 3.14159, 1.0),
        CASE(u"3|   4|0.1|3.14159265|3.142", u"%0.0f|%4.0f|%0.1f|%2.8f|%1.3f", 2.6, 3.7, 0.05, M_PI, M_PI),
        CASE(u"-1.500000|+1.5| 1.5|-0003.14|-3.14   |", u"%f|%+.1f|% .1f|%08.2f|%-8.2f|", -1.5, 1.5, 1.5,
             -3.14159, -3.14159),
        CASE(u"-0.000000|1.", u"%f|%#.0f", -0.0, 1.0),
        CASE(u"1.234568e+04|1.234568E+04|5e+00|5.e+00|1.000000e+100|0.000000e+00", u"%e|%E|%.0e|%#.0e|%e|%e",
             12345.678, 12345.678, 5.0, 5.0, 1e100, 0.0),
        CASE(u"0.0001|1e-05|100000|1e+06|0", u"%g|%g|%g|%g|%g", 0.0001, 0.00001, 100000.0, 1000000.0, 0.0),
        CASE(u"0.3333333333|1.23456789e+10|1.23e+03", u"%.10g|%.10g|%.3g", 1.0 / 3, 12345678901.0, 1234.5),
        CASE(u"1.00000|1.00|1E-10|1.5", u"%#g|%#.3g|%G|%g", 1.0, 1.0, 1e-10, 1.5),
        CASE(u"inf|INF|-inf|nan|  inf", u"%f|%F|%e|%g|%5f", HUGE_VAL, HUGE_VAL, -HUGE_VAL, std::nan(""),
             HUGE_VAL),
        CASE(u"2.50", u"%.*f", 2, 2.5),
        // Rounding that carries into a new digit keeps the zeros that '#' asks for.
        CASE(u"1.00000e+06|10.0", u"%#g|%#.3g", 999999.5, 9.9999),
    });
}

// glibc in the C locale writes the C standard's forms, which the Windows forms share for these
// directives: it is the reference for digits, rounding and flags.
TEST(FormatTexts, FloatingDigitsMatchTheCLibrary)
{
    // The values include both ends of the double range, the smallest subnormal 5e-324, the tie 2.5
    // that %.0f rounds to the even 2, and 9.9999999, whose rounding carries into a new digit.
    const double values[] = {0.0,        1.0,      -1.0,      0.1,        2.5,     1e-5,
                             123456.789, 1e21,     1e-300,    5e-324,     DBL_MAX, DBL_MIN,
                             1.0 / 3,    -2.0 / 3, 9.9999999, 0.00001234, 1e15,    999999.5};
    // The very long precisions go past the last nonzero digit: 5e-324 has 1074 decimals when
    // written out exactly, so %.1100f must print them all and then add zeros.
    const char* formats[] = {"%f",      "%.0f",  "%.3f",    "%.17f",  "%#.0f", "%+10.4f", "%-12.2f|",
                             "%010.3f", "%e",    "%.0e",    "%.15e",  "%#.0e", "%+E",     "%g",
                             "%.0g",    "%.1g",  "%.10g",   "%.17g",  "%#g",   "%#.3g",   "%G",
                             "% g",     "%012g", "%.1100f", "%.900e", "%#.30g"};
    for (const char* format : formats)
        for (double v : values)
        {
            // The longest result is DBL_MAX with %.1100f: a sign if present, 309 digits, the point
            // and 1100 decimals, about 1411 characters. The reference text is therefore never cut.
            std::vector<char> expected(4096);
            std::snprintf(expected.data(), expected.size(), format, v);
            // glibc drops the zeros of "%#g" when rounding carries into a new digit (the case
            // is checked against the standard's form above).
            if (std::string(format) == "%#g" && v == 999999.5)
                continue;
            SCOPED_TRACE(testing::Message() << format << " of " << v);
            EXPECT_EQ(U16Format(Widen(format).c_str(), v), Widen(expected.data()));
        }
}

TEST(FormatTexts, IntegerFlagsMatchTheCLibrary)
{
    const int values[] = {0, 1, -1, 42, -42, 255, INT_MIN, INT_MAX};
    const char* flagSets[] = {"", "-", "+", " ", "#", "0", "-0", "+0", "#0", "- ", "-#"};
    const char* widths[] = {"", "1", "6", "12"};
    const char* precisions[] = {"", ".0", ".1", ".3", ".8"};
    const char conversions[] = {'d', 'i', 'u', 'x', 'X', 'o'};
    // The loops cross 11 flag sets, 4 widths, 5 precisions, 6 conversions and 8 values, 10560
    // formats and values in all, to catch flags that work alone but interfere with each other.
    for (const char* flags : flagSets)
        for (const char* width : widths)
            for (const char* precision : precisions)
                for (char conv : conversions)
                    for (int v : values)
                    {
                        // The brackets make padding visible at both ends. Flags "-0", width 6 and
                        // precision .3 give "[%-06.3d]", which prints 42 as "[042   ]": the minus
                        // overrides the zero flag.
                        std::string format = std::string("[%") + flags + width + precision + conv + "]";
                        char expected[64];
                        std::snprintf(expected, sizeof expected, format.c_str(), v);
                        SCOPED_TRACE(testing::Message() << format << " of " << v);
                        EXPECT_EQ(U16Format(Widen(format).c_str(), v), Widen(expected));
                    }
}

TEST(FormatTexts, UnknownDirectivesAreCopiedAndTakeNoArgument)
{
    // Its address is passed to the %n rows below. A formatter that honoured %n would store a
    // character count here, so the value 7 must survive.
    int untouched = 7;
    // The %d after an unknown directive must still receive the first argument, which shows that
    // the copied text used none up. A format that ends in the middle of a directive is copied as
    // well.
    Check({
        CASE(u"%y 5", u"%y %d", 5),
        CASE(u"%5.2q|%a 3", u"%5.2q|%a %d", 3),
        CASE(u"abc%", u"abc%"),
        CASE(u"%l", u"%l"),
        CASE(u"%I64", u"%I64"),
        CASE(u"%1$d", u"%1$d", 9),
        CASE(u"a%nb|%-5n", u"a%nb|%-5n", &untouched, &untouched),
    });
    EXPECT_EQ(untouched, 7);
    EXPECT_EQ(U16Format(nullptr), u"");
}

TEST(FormatBuffer, CutsAtEveryCountAndAlwaysTerminates)
{
    const char16_t* format = u"<%5s|%-6d|%.2f|%S>";
    const std::u16string full = U16Format(format, u"ab", -42, 2.5, "\xC3\xA9t\xC3\xA9");
    ASSERT_EQ(full, u"<   ab|-42   |2.50|\u00e9t\u00e9>");
    // The full text has 23 units. With count 23 the terminator leaves room for 22 and the result
    // is -1; with count 24 everything fits and the result is 23.
    for (size_t count = 1; count <= full.size() + 2; ++count)
    {
        SCOPED_TRACE(testing::Message() << "count " << count);
        // The filler value and the spare units behind the largest count reveal a write past the
        // limit.
        std::vector<WCHAR> buffer(full.size() + 8, 0xAAAA);
        int n = u16snprintf(buffer.data(), count, format, u"ab", -42, 2.5, "\xC3\xA9t\xC3\xA9");
        size_t kept = std::min(count - 1, full.size());
        EXPECT_EQ(std::u16string(buffer.data()), full.substr(0, kept));
        EXPECT_EQ(n, count > full.size() ? static_cast<int>(full.size()) : -1);
        for (size_t i = count; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xAAAA) << "written past the count at " << i;
    }
    // With a count of 0 there is no room even for the terminator, so the buffer must stay as it
    // was. A count of 1 is enough for the empty text, which succeeds with length 0.
    WCHAR untouched[2] = {u'x', u'y'};
    EXPECT_EQ(u16snprintf(untouched, 0, u"abc"), -1);
    EXPECT_EQ(untouched[0], u'x');
    EXPECT_EQ(u16snprintf(nullptr, 10, u"abc"), -1);
    EXPECT_EQ(u16snprintf(untouched, 1, u""), 0);
}

TEST(FormatBuffer, HugeWidthsAndPrecisionsStopAtTheBuffer)
{
    WCHAR buffer[64];
    // Widths and precisions near or beyond INT_MAX must neither overflow the length arithmetic nor
    // be expanded in full; the call reports a cut text with -1.
    EXPECT_EQ(u16snprintf(buffer, std::size(buffer), u"%2147483647d", 5), -1);
    EXPECT_EQ(u16snprintf(buffer, std::size(buffer), u"%99999999999999999999s", u"a"), -1);
    EXPECT_EQ(u16snprintf(buffer, std::size(buffer), u"%.2147483647f", 1.0), -1);
    // The start of the text is kept even though the remaining zeros do not fit.
    EXPECT_EQ(std::u16string(buffer).substr(0, 4), u"1.00");
    EXPECT_EQ(u16snprintf(buffer, std::size(buffer), u"%#.2147483647g", 1.0), -1);
    EXPECT_EQ(u16snprintf(buffer, std::size(buffer), u"%.2147483647e", 1.0), -1);
    // INT_MIN as a width asks for left alignment, yet its positive counterpart does not fit in an
    // int, so plain negation would overflow.
    EXPECT_EQ(u16snprintf(buffer, std::size(buffer), u"%*d", INT_MIN, 5), -1);
    EXPECT_EQ(u16snprintf(buffer, std::size(buffer), u"%.1200d", 5), -1);
}

TEST(FormatBuffer, GrowingFormatIsComplete)
{
    std::u16string longText(1000, u'x');
    std::u16string result = U16Format(u"[%s|%300d]", longText.c_str(), 7);
    // The text gives 1000 units, the padded number 300, and the two brackets and the bar the other
    // 3.
    EXPECT_EQ(result.size(), 1000u + 300u + 3u);
    EXPECT_EQ(result.substr(0, 4), u"[xxx");
    EXPECT_EQ(result.substr(result.size() - 3), u" 7]");
}

TEST(FormatChecked, FormatsWithTheArgumentsGiven)
{
    // Each FormatArg carries its own type, so %s and %S accept both wide and narrow text here.
    // Integers are cut to the directive's size: 2^32 + 5 printed with %d is 5. Each '*' takes a
    // slot from the same list ahead of the value, so 4 and 7 mean width 4, value 7.
    EXPECT_EQ(Checked(u"%s has %d files, %.1f%%",
                      {FormatArg::Of(u"Folder"), FormatArg::Of(12), FormatArg::Of(99.26)}),
              u"Folder has 12 files, 99.3%");
    EXPECT_EQ(Checked(u"%S|%s|%c|%c|%C", {FormatArg::Of(u"wide"), FormatArg::Of("n\xC3\xA4rrow"),
                                          FormatArg::Of(u'\u00e9'), FormatArg::Of(65), FormatArg::Of(u'b')}),
              u"wide|n\u00e4rrow|\u00e9|A|b");
    EXPECT_EQ(Checked(u"%I64d|%d|%u|%x", {FormatArg::Of(1LL << 40), FormatArg::Of((1LL << 32) + 5),
                                          FormatArg::Of(-1), FormatArg::Of(255u)}),
              u"1099511627776|5|4294967295|ff");
    EXPECT_EQ(Checked(u"%*d|%.*f|%-*s|", {FormatArg::Of(4), FormatArg::Of(7), FormatArg::Of(2),
                                          FormatArg::Of(0.5), FormatArg::Of(3), FormatArg::Of(u"a")}),
              u"   7|0.50|a  |");
    const char16_t* nullText = nullptr;
    EXPECT_EQ(Checked(u"%s", {FormatArg::Of(nullText)}), u"(null)");
    EXPECT_EQ(Checked(u"%d", {FormatArg::Of(u'A')}), u"65");
}

TEST(FormatChecked, RefusesMissingAndMismatchedArguments)
{
    // A directive whose argument is missing or of the wrong kind is copied as it stands, flags and
    // width included. Integers and floating values do not stand in for each other: %f refuses 5
    // and %x refuses 5.0.
    EXPECT_EQ(Checked(u"%s and %s", {FormatArg::Of(u"one")}), u"one and %s");
    EXPECT_EQ(Checked(u"%d%%", {}), u"%d%");
    EXPECT_EQ(Checked(u"[%s]", {FormatArg::Of(5)}), u"[%s]");
    EXPECT_EQ(Checked(u"[%-8S]", {FormatArg::Of(5.0)}), u"[%-8S]");
    EXPECT_EQ(Checked(u"[%d]", {FormatArg::Of(u"text")}), u"[%d]");
    EXPECT_EQ(Checked(u"[%f]", {FormatArg::Of(5)}), u"[%f]");
    EXPECT_EQ(Checked(u"[%x]", {FormatArg::Of(5.0)}), u"[%x]");
    EXPECT_EQ(Checked(u"[%c]", {FormatArg::Of("t")}), u"[%c]");
    EXPECT_EQ(Checked(u"[%p]", {FormatArg::Of(u"t")}), u"[%p]");
    // A '*' that meets text instead of a number refuses the whole directive, even though the value
    // after it would fit.
    EXPECT_EQ(Checked(u"[%*d]", {FormatArg::Of(u"w"), FormatArg::Of(5)}), u"[%*d]");
    EXPECT_EQ(Checked(u"[%*d]", {FormatArg::Of(3)}), u"[%*d]");
    // A refused directive still uses its slot, so the next directive keeps its own argument.
    EXPECT_EQ(Checked(u"%s files in %s", {FormatArg::Of(3), FormatArg::Of(u"dir")}), u"%s files in dir");
    EXPECT_EQ(Checked(u"%n|%s", {FormatArg::Of(u"x")}), u"%n|x");
    WCHAR buffer[8];
    // A null list counts as empty whatever count is passed, so both directives are copied and the
    // length is 4.
    EXPECT_EQ(u16snprintf_checked(buffer, std::size(buffer), u"%s%s", nullptr, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"%s%s");
}

TEST(FormatLocale, DecimalPointIgnoresTheCLocale)
{
    // A locale with a decimal comma: an installed one, or one compiled for the test from a
    // small source of ours.
    namespace fs = std::filesystem;
    const char* oldLocPath = std::getenv("LOCPATH");
    std::string savedLocPath = oldLocPath ? oldLocPath : "";
    // The process id keeps test runs that happen at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("tvq-comma-" + std::to_string(getpid()));
    bool ok = false;
    // setlocale returns null for a locale that is not installed, so the loop tries several names
    // and spellings and stops at the first success.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name))
        {
            ok = true;
            break;
        }
    if (!ok)
    {
        fs::create_directories(dir);
        std::string command = "localedef -c -i '" TVQ_TEST_DATA_DIR "/comma.locale' -f ANSI_X3.4-1968 '" +
                              (dir / "xx_COMMA").string() + "' >/dev/null 2>&1";
        // Only a failure to start the command, reported as -1, is caught here. Whether a usable
        // locale came out is decided by the setlocale call, which finds it through LOCPATH.
        if (std::system(command.c_str()) >= 0)
        {
            setenv("LOCPATH", dir.c_str(), 1);
            ok = std::setlocale(LC_NUMERIC, "xx_COMMA") != nullptr;
        }
    }
    // The C library itself must print "1,5" first. Without that proof a formatter that follows the
    // locale would pass unnoticed.
    char probe[16] = "";
    if (ok)
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ok = ok && std::string(probe) == "1,5";

    // These calls have to run while the decimal comma is in force; the comparisons wait until the
    // settings are back.
    std::u16string formatted = U16Format(u"%.2f|%e|%g|%.10g", 1.5, 1.5, 1.5, 0.25);
    FormatArg arg = FormatArg::Of(2.75);
    WCHAR checked[32];
    u16snprintf_checked(checked, std::size(checked), u"%.1f", &arg, 1);
    double parsed = u16tod(u"2.5", nullptr);

    // GTEST_SKIP leaves the function at once, so the locale, LOCPATH and the directory are put in
    // order before it.
    std::setlocale(LC_NUMERIC, "C");
    if (oldLocPath)
        setenv("LOCPATH", savedLocPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    // The overload with an error code does not throw, and a directory that was never created is no
    // error.
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ok)
        GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(formatted, u"1.50|1.500000e+00|1.5|0.25");
    // 2.75 is exact in binary and lies halfway between 2.7 and 2.8; the tie goes to the even digit
    // 8.
    EXPECT_EQ(std::u16string(checked), u"2.8");
    EXPECT_EQ(parsed, 2.5);
}
