// Language texts as formats: specifiers that fit the arguments are filled, all others left out.
#include "tools/batch/LanguageFormat.h"

#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <string>

// Runs FormatLanguageText over patterns that fit their arguments, do not fit them or ask for too
// many, and compares the whole resulting text.
TEST(LanguageFormat, FillsMatchingSpecifiersAndLeavesOutTheRest)
{
    struct Case
    {
        const char16_t* format;
        const char16_t* expected;
    };
    // Later specifiers do not move up: in "(%d..%s)%n%d" the last %d stays empty although 255 was
    // never printed.
    const Case numbers[] = {
        {u"(%d..%d)", u"(-255..255)"},  {u"%s%s%n", u""},
        {u"(%d..%s)%n%d", u"(-255..)"}, {u"100%% %5d|%-4d|", u"100%  -255|255 |"},
        {u"%*d %999d %p", u"  "},       {u"end %", u"end "},
        {u"%ld/%lld", u"-255/255"},
    };
    for (const Case& c : numbers)
        EXPECT_EQ(U16View(FormatLanguageText(c.format, {-255, 255})), std::u16string(c.expected))
            << std::u16string(c.format).size();
    EXPECT_EQ(U16View(FormatLanguageText(u"PLUGIN - %s", {u"DDS"})), u"PLUGIN - DDS");
    EXPECT_EQ(U16View(FormatLanguageText(u"PLUGIN - %d %s %.2s", {u"DDS"})), u"PLUGIN -   ");
    // The precision cuts "abcdef" to three characters.
    EXPECT_EQ(U16View(FormatLanguageText(u"%d of %s: %.3s", {2, u"x", u"abcdef"})), u"2 of x: abc");
    // A null format gives an empty text.
    EXPECT_EQ(U16View(FormatLanguageText(nullptr, {1})), u"");
}
