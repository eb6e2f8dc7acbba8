#include "platform/kernel/WinNls.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Sets the three locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
        {
            const char* value = std::getenv(kNames[i]);
            saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i)
            Put(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    static void Put(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static void Set(const char* all, const char* messages, const char* lang)
    {
        Put("LC_ALL", all);
        Put("LC_MESSAGES", messages);
        Put("LANG", lang);
    }
    static std::u16string Info(LCTYPE type)
    {
        WCHAR buffer[32] = {};
        int n = GetLocaleInfoW(GetSystemDefaultLCID(), type, buffer, 32);
        return n > 0 ? std::u16string(buffer) : u"<none>";
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved_[3];
};

TEST_F(LocaleEnvironment, FirstSetVariableWinsInPosixOrder)
{
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        const char16_t* language;
        const char16_t* territory;
    };
    const Case cases[] = {
        {"de_AT.UTF-8", "fr_FR.UTF-8", "it_IT.UTF-8", u"de", u"AT"},
        {nullptr, "fr_CA.UTF-8", "it_IT.UTF-8", u"fr", u"CA"},
        {"", "fr_CA.UTF-8", "it_IT.UTF-8", u"fr", u"CA"}, // an empty variable counts as unset
        {nullptr, nullptr, "pt_BR", u"pt", u"BR"},
        {nullptr, "", "he_IL.utf8@modifier", u"he", u"IL"},
        {nullptr, nullptr, "sr_Latn_RS.UTF-8", u"sr", u"RS"},
        {nullptr, nullptr, "de", u"de", u"<none>"},
        {nullptr, nullptr, "de.UTF-8", u"de", u"<none>"},
        {nullptr, nullptr, "C", u"en", u"US"},
        {nullptr, nullptr, "C.UTF-8", u"en", u"US"},
        {"POSIX", nullptr, "de_DE.UTF-8", u"en", u"US"},
        {nullptr, nullptr, nullptr, u"en", u"US"},
        {nullptr, nullptr, "/usr/share/locale/x", u"<none>", u"<none>"},
        {nullptr, nullptr, "de_A1", u"de", u"<none>"},
    };
    for (const Case& c : cases)
    {
        Set(c.all, c.messages, c.lang);
        SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.messages ? c.messages : "-") + " " +
                     (c.lang ? c.lang : "-"));
        EXPECT_EQ(Info(LOCALE_SISO639LANGNAME), c.language);
        EXPECT_EQ(Info(LOCALE_SISO3166CTRYNAME), c.territory);
    }
}

TEST_F(LocaleEnvironment, AbbreviatedNamesAreUpperCase)
{
    Set(nullptr, nullptr, "de_AT.UTF-8");
    EXPECT_EQ(Info(LOCALE_SABBREVLANGNAME), u"DE");
    EXPECT_EQ(Info(LOCALE_SABBREVCTRYNAME), u"AT");
}

TEST_F(LocaleEnvironment, BufferRules)
{
    Set(nullptr, nullptr, "de_AT.UTF-8");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, nullptr, 0), 3);

    WCHAR small[2] = {u'x', u'x'};
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, small, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    WCHAR exact[3];
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, exact, 3), 3);
    EXPECT_EQ(std::u16string(exact), u"de");

    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SISO639LANGNAME, exact, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1234, exact, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}
} // namespace
