// Language texts used as formats: specifiers checked against the arguments, the program's own
// format in place of a text that does not match them.
#include "settings/CheckedFormat.h"

#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string Formatted(const WCHAR* format, const WCHAR* fallback, std::initializer_list<FormatArgument> arguments)
{
    // The NString returned by FormatChecked lives only until the end of this expression, so its
    // text is copied into a std::u16string before the conversion.
    return Utf16ToUtf8(std::u16string(FormatChecked(format, fallback, arguments).operator const WCHAR*()));
}

TEST(CheckedFormat, MatchingTextsAreFormattedAndOthersGiveTheFallback)
{
    // Each row gets the same two arguments, the text "12 KB" and the number 7, so "<12 KB|7>"
    // means the row was refused and the fallback used. "%d %s" has the right count but the wrong
    // order, while "%s %x" passes because %x also takes an integer.
    const struct
    {
        const WCHAR* format;
        std::string expected;
    } texts[] = {
        {u"Database Size: %s   Files: %d", "Database Size: 12 KB   Files: 7"},
        {u"%5s|%-5s|%.1s|", "<12 KB|7>"}, // three texts for two arguments
        {u"Size %s, %ld files, 100%%", "Size 12 KB, 7 files, 100%"},
        {u"%s%n", "<12 KB|7>"},
        {u"%s %s", "<12 KB|7>"},
        {u"%d %s", "<12 KB|7>"},
        {u"%s", "<12 KB|7>"},
        {u"%s %d %d", "<12 KB|7>"},
        {u"%*s %d", "<12 KB|7>"},
        {u"%1$s %2$d", "<12 KB|7>"},
        {u"%s %d %", "<12 KB|7>"},
        {u"%s %9999d", "<12 KB|7>"},
        {u"[%8s] %04d", "[   12 KB] 0007"},
        {u"%s %x", "12 KB 7"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(Formatted(t.format, u"<%s|%d>", {u"12 KB", 7LL}), t.expected) << Utf16ToUtf8(t.format);
}

TEST(CheckedFormat, NumbersRangesAndWidths)
{
    // "0.01" is already four characters, so the minimum width of 3 adds no padding.
    EXPECT_EQ(Formatted(u"%3.2f MB", u"%f", {0.01}), "0.01 MB");
    EXPECT_EQ(Formatted(u"(%d..%d)", u"[%d-%d]", {5LL, 120LL}), "(5..120)");
    // Two specifiers meet one argument, so the fallback "[%d]" is used and gives "[5]".
    EXPECT_EQ(Formatted(u"(%d..%d)", u"[%d]", {5LL}), "[5]");
    EXPECT_EQ(Formatted(u"%.2f", u"%f", {2.5}), "2.50");
    // A floating-point argument does not fit %d, and the fallback formats it.
    EXPECT_EQ(Formatted(u"%d", u"%.1f", {2.5}), "2.5");
    EXPECT_EQ(Formatted(u"%-6s|", u"%s", {u"ab"}), "ab    |");
    // A null format counts as one that does not match.
    EXPECT_EQ(Formatted(nullptr, u"%d", {1LL}), "1");
    EXPECT_TRUE(FormatMatches(u"no specifiers", {}));
    EXPECT_FALSE(FormatMatches(u"%s", {}));
}

TEST(CheckedFormat, AFallbackThatDoesNotMatchGivesNothingAndTheResultIsBounded)
{
    // The number fits neither the format nor the fallback, which both want a text.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(FormatChecked(u"%s", u"%s", {1LL}).operator const WCHAR*())), "");
    std::u16string longText(3000, u'x');
    const NString out = FormatChecked(u"%s%s", u"%s%s", {longText.c_str(), longText.c_str()});
    // The two texts would make 6000 characters; the result is cut at 1024.
    EXPECT_EQ(out.GetLength(), 1024);
}
} // namespace
