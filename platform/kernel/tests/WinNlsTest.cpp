/*
 * Checks the locale queries, string comparison and letter-case calls of the kernel layer against
 * fixed expected results. Most tests run in a fixture that rewrites the process's locale
 * variables, then call straight away, so the answers have to follow the environment as it stands
 * at the moment of the call and not a value read once. The thread and letter-case tests stand
 * outside the fixture and take the environment as they find it. Where an error code is checked,
 * the last error is cleared first, so that the code seen comes from the call under test.
 */
#include "platform/kernel/WinNls.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include "platform/kernel/Utf.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace
{
// Sets the three locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment : public testing::Test
{
protected:
    // The values are copied into strings because a later setenv may invalidate the pointer getenv
    // returned. An unset variable is kept as nullopt, apart from one set to the empty string, so
    // TearDown can restore either state.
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
    // Null removes the variable; an empty string leaves it set but empty, a difference the cases
    // below depend on.
    static void Put(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Writes all three variables each time, so nothing from the preceding table row or from the
    // user's own session shows through.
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
    // The index ties each name to its slot in saved_; both arrays are walked together.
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
    // Some rows worked through: "sr_Latn_RS.UTF-8" skips the script part and still finds RS;
    // "de_A1" keeps the language although A1 is no territory; "POSIX" in LC_ALL wins over a German
    // LANG and gives en and US. The path is set but is no locale name, so both queries fail
    // instead of falling back to en and US.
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
        // A failure then names the row by its three inputs, with "-" for an unset variable.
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
    // With no buffer and size 0 the call answers the size needed: two letters of "de" and the
    // terminator, 3.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, nullptr, 0), 3);

    // Two units would hold the letters but not the terminator, so the call has to fail instead of
    // cutting the text.
    WCHAR small[2] = {u'x', u'x'};
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, small, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    WCHAR exact[3];
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, exact, 3), 3);
    EXPECT_EQ(std::u16string(exact), u"de");

    SetLastError(0);
    // The two refusals differ: an identifier the layer does not serve is an invalid parameter, an
    // unknown information type is invalid flags.
    EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SISO639LANGNAME, exact, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1234, exact, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

// Passes -1 for both lengths, so the strings are read up to their terminators.
int Compare(DWORD flags, const char16_t* a, const char16_t* b)
{
    return CompareStringW(LOCALE_SYSTEM_DEFAULT, flags, a, -1, b, -1);
}

TEST_F(LocaleEnvironment, DigitRunsCompareAsNumbersAndCaseIsIgnored)
{
    constexpr DWORD kNatural = LINGUISTIC_IGNORECASE | SORT_DIGITSASNUMBERS;
    struct Case
    {
        DWORD flags;
        const char16_t* first;
        const char16_t* second;
        int result;
    };
    // With the digit flag "a2" comes before "a10" because 2 < 10, while character order would put
    // '1' before '2'. In "a1b20" and "a1b3" the first runs are equal and 20 > 3 decides. The run
    // of 30 digits is too long for a 64-bit integer, so runs cannot be compared by converting them
    // to one.
    const Case cases[] = {
        {kNatural, u"/p/a2.jpg", u"/p/a10.jpg", CSTR_LESS_THAN},
        {kNatural, u"img10", u"img9", CSTR_GREATER_THAN},
        {kNatural, u"IMG9.JPG", u"img10.jpg", CSTR_LESS_THAN},
        {kNatural, u"Photo.JPG", u"photo.jpg", CSTR_EQUAL},
        {kNatural, u"x99", u"x123456789012345678901234567890", CSTR_LESS_THAN},
        {kNatural, u"a1b20", u"a1b3", CSTR_GREATER_THAN},
        {kNatural, u"\u00c4rger", u"zebra", CSTR_LESS_THAN}, // a letter with its accent stays beside its base
        {kNatural, u"\u00e9t\u00e9", u"ete", CSTR_GREATER_THAN},    // accents still count
        {LINGUISTIC_IGNORECASE, u"img10", u"img9", CSTR_LESS_THAN}, // without the flag digits are characters
        {NORM_IGNORECASE, u"\u00c9T\u00c9", u"\u00e9t\u00e9", CSTR_EQUAL},
        {0, u"Photo", u"photo", CSTR_GREATER_THAN}, // upper case after lower case
        {0, u"photo", u"photo", CSTR_EQUAL},
        {0, u"", u"a", CSTR_LESS_THAN},
    };
    for (const char* locale : {"C", "de_DE.UTF-8", "en_GB.UTF-8"})
    {
        Set(nullptr, nullptr, locale);
        for (const Case& c : cases)
            EXPECT_EQ(Compare(c.flags, c.first, c.second), c.result)
                << locale << " " << Utf16ToUtf8(c.first) << " " << Utf16ToUtf8(c.second);
    }
}

TEST_F(LocaleEnvironment, LengthsLimitTheComparedUnits)
{
    Set(nullptr, nullptr, "C");
    // Lengths count UTF-16 units. Three units leave "abc" on both sides; the next line takes in
    // the fourth, where X < Y decides.
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abcX", 3, u"abcY", 3), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abcX", 4, u"abcY", -1), CSTR_LESS_THAN);
    // Any negative length means terminated, not just -1: the whole of "ab" meets the first two
    // units of "abc". With length 0 on both sides the text behind the pointer does not count.
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"ab", -5, u"abc", 2), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"", 0, u"abc", 0), CSTR_EQUAL);
}

TEST_F(LocaleEnvironment, RefusedComparisons)
{
    Set(nullptr, nullptr, "C");
    struct Case
    {
        LCID locale;
        DWORD flags;
        const char16_t* first;
        const char16_t* second;
        DWORD error;
    };
    const Case cases[] = {
        {LOCALE_SYSTEM_DEFAULT, 0, nullptr, u"a", ERROR_INVALID_PARAMETER},
        {LOCALE_SYSTEM_DEFAULT, 0, u"a", nullptr, ERROR_INVALID_PARAMETER},
        {0x0407, 0, u"a", u"b", ERROR_INVALID_PARAMETER},
        {LOCALE_SYSTEM_DEFAULT, 0x00001000, u"a", u"b", ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases)
    {
        // A refused comparison returns 0, which is none of the CSTR_ results, and the reason is in
        // the last error.
        SetLastError(0);
        EXPECT_EQ(CompareStringW(c.locale, c.flags, c.first, -1, c.second, -1), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(LocaleEnvironment, CaseInsensitiveComparisonOfPaths)
{
    Set(nullptr, nullptr, "C");
    // Unlike CompareStringW, the result here is a sign: 0 means equal, not failed.
    EXPECT_EQ(lstrcmpiW(u"C:\\Pics\\A.JPG", u"c:\\pics\\a.jpg"), 0);
    EXPECT_EQ(lstrcmpiW(u"/home/Ann/\u00c4.png", u"/home/ann/\u00e4.png"), 0);
    EXPECT_LT(lstrcmpiW(u"/p/a.jpg", u"/p/b.jpg"), 0);
    // A string that continues past the end of an otherwise equal one is the greater.
    EXPECT_GT(lstrcmpiW(u"/p/a.jpg.bak", u"/p/a.jpg"), 0);
    // Null is accepted and sorts before even the empty string; two nulls are equal.
    EXPECT_LT(lstrcmpiW(nullptr, u""), 0);
    EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
}

TEST(CompareStringThreads, EachThreadComparesWithItsOwnCollator)
{
    // The sorting of a folder runs on a worker while the user-interface thread finds paths.
    std::atomic<int> wrong{0};
    // Mismatches are counted in an atomic and judged after both joins. The counter is captured by
    // reference, so the threads have to end before it leaves scope.
    auto work = [&wrong](const char16_t* low, const char16_t* high)
    {
        for (int i = 0; i < 2000; ++i)
            if (CompareStringW(LOCALE_SYSTEM_DEFAULT, LINGUISTIC_IGNORECASE | SORT_DIGITSASNUMBERS, low, -1,
                               high, -1) != CSTR_LESS_THAN)
                ++wrong;
    };
    // The two threads use different pairs, so a state shared between them could show as a wrong
    // result: "a2" < "A10" needs numbers and ignored case, "b" < "C" needs ignored case.
    std::thread a(work, u"a2", u"A10");
    std::thread b(work, u"b", u"C");
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}
} // namespace

TEST(CharCase, ChangesTheLettersOfEveryScriptInPlace)
{
    // The text changes in its own buffer, so its length in units has to stay the same. In the last
    // row the surrogate pair stays whole while the letters on both sides change.
    struct Case
    {
        std::u16string text;
        std::u16string lower;
        std::u16string upper;
    } cases[] = {
        {u"Summer.Jpg", u"summer.jpg", u"SUMMER.JPG"},
        {u"Über Straße 1", u"über straße 1", u"ÜBER STRAßE 1"}, // ß has no one-unit capital
        {u"ΑΒΓ δεζ", u"αβγ δεζ", u"ΑΒΓ ΔΕΖ"},
        {u"", u"", u""},
        {std::u16string(u"a\xD83D\xDE00Z"), std::u16string(u"a\xD83D\xDE00z"), std::u16string(u"A\xD83D\xDE00Z")},
    };
    for (const Case& c : cases)
    {
        // Each call overwrites its buffer, so both directions start from their own copy.
        std::u16string lower = c.text;
        std::u16string upper = c.text;
        // The return value is the pointer passed in, which lets callers chain the call.
        EXPECT_EQ(CharLowerW(lower.data()), lower.data());
        CharUpperW(upper.data());
        EXPECT_EQ(lower, c.lower) << Utf16ToUtf8(c.text);
        EXPECT_EQ(upper, c.upper) << Utf16ToUtf8(c.text);
    }
    EXPECT_EQ(CharLowerW(nullptr), nullptr);
}
