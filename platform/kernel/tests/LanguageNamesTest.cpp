// The names of languages by their codes: the system's table, the tags that reach it, and tables
// that are not what they should be.
#include "platform/kernel/DateFormat.h"
#include "platform/kernel/LanguageNames.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using tvq::kernel::LanguageNameOfTag;
using tvq::kernel::ParseLanguageNames;

TEST(LanguageNames, TagsOfTwoOrThreeLettersNameTheirLanguage)
{
    const struct
    {
        std::u16string tag, name;
    } cases[] = {{u"en", u"English"}, {u"EN", u"English"},  {u"de-DE", u"German"}, {u"pt_BR", u"Portuguese"},
                 {u"ger", u"German"}, {u"deu", u"German"},  {u"fra", u"French"},   {u"xx", u""},
                 {u"", u""},          {u"e", u""},          {u"engl", u""},        {u"Unknown", u""},
                 {u"\u00e9n", u""}};
    for (const auto& c : cases)
        EXPECT_EQ(LanguageNameOfTag(c.tag), c.name);
}

TEST(LanguageNames, GetLocaleInfoExGivesTheNameOrRefusesTheTag)
{
    WCHAR name[64] = {};
    EXPECT_EQ(GetLocaleInfoEx(u"en-US", LOCALE_SLOCALIZEDLANGUAGENAME, name, 64), 8);
    EXPECT_EQ(std::u16string(name), u"English");
    EXPECT_EQ(GetLocaleInfoEx(u"en", LOCALE_SLOCALIZEDLANGUAGENAME, nullptr, 0), 8);
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoEx(u"en", LOCALE_SLOCALIZEDLANGUAGENAME, name, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoEx(u"Unknown", LOCALE_SLOCALIZEDLANGUAGENAME, name, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetLocaleInfoEx(u"en", LOCALE_SLOCALIZEDLANGUAGENAME, nullptr, 5), 0);
}

TEST(LanguageNames, ATableThatIsCutOrMalformedGivesWhatItHoldsWhole)
{
    const std::string whole = R"({"639-2": [ {"alpha_2": "aa", "alpha_3": "aar", "name": "Afar"},
        {"alpha_3": "ger", "bibliographic": "deu", "name": "German"}, {"alpha_3": "zzz"} ]})";
    const auto names = ParseLanguageNames(whole);
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(names.at("aa"), u"Afar");
    EXPECT_EQ(names.at("deu"), u"German");
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_LE(ParseLanguageNames(whole.substr(0, cut)).size(), 4u);
    for (const std::string bad : {"", "[", "[{", "[{\"name\"", "[{\"name\": 5}]", "[{\"a\":\"\\", "]]]}{[",
                                  "[{\"alpha_2\": \"xx\", \"name\": \"X\", {\"nested\": 1}}]"})
        EXPECT_NO_THROW(ParseLanguageNames(bad));
}
} // namespace
