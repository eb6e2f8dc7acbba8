/*
 * Checks date and time formatting and the locale queries against the United States forms used when
 * no locale variable is set. The fixture clears the locale variables before each test and puts
 * them back afterwards, so a test may set its own. Small helpers build a time, call the formatter
 * with a fixed buffer and return the text or a failure mark, which lets most checks compare plain
 * strings. Sizes and error codes are tested by direct calls, because the helpers hide them.
 */
#include "platform/kernel/DateFormat.h"

#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Runs each test in the program's own locale, whatever the shell that started the tests says.
class DateFormat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
        {
            const char* value = std::getenv(name);
            // The value is copied because later changes to the environment may invalidate the
            // pointer. An unset variable is kept as nullopt, so that it is not restored as an
            // empty one.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (auto& [name, value] : saved)
        {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

// The day of the week stays 0, which means Sunday. The tests still expect "Tuesday" for 5 March
// 2024, so the formatter has to work the weekday out from the date.
SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME t = {};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// Without a picture the flags choose the format; with one, the tests pass flags of 0. A result of
// 0 means failure and becomes a text that no expected value equals.
std::u16string Date(DWORD flags, const SYSTEMTIME& t, const char16_t* picture = nullptr)
{
    char16_t buffer[128];
    int n = GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, flags, &t, picture, buffer, 128, nullptr);
    return n ? std::u16string(buffer) : u"<fail>";
}

std::u16string Time(DWORD flags, const SYSTEMTIME& t, const char16_t* picture = nullptr)
{
    char16_t buffer[128];
    int n = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, flags, &t, picture, buffer, 128);
    return n ? std::u16string(buffer) : u"<fail>";
}

TEST_F(DateFormat, UnitedStatesPicturesInTheProgramsOwnLocale)
{
    const SYSTEMTIME t = At(2024, 3, 5, 14, 7, 9); // a Tuesday
    EXPECT_EQ(Date(DATE_SHORTDATE, t), u"3/5/2024");
    EXPECT_EQ(Date(DATE_LONGDATE, t), u"Tuesday, March 5, 2024");
    EXPECT_EQ(Time(0, t), u"2:07:09 PM");
    EXPECT_EQ(Time(TIME_NOSECONDS, t), u"2:07 PM");
    EXPECT_EQ(Time(TIME_NOMINUTESORSECONDS, t), u"2 PM");
    EXPECT_EQ(Time(TIME_FORCE24HOURFORMAT, t), u"14:07:09");
    EXPECT_EQ(Time(TIME_NOTIMEMARKER, t), u"2:07:09");
    // Hour 0 is written as 12 AM on the 12-hour clock.
    EXPECT_EQ(Time(0, At(2024, 3, 5, 0, 30, 0)), u"12:30:00 AM");
    // Naming the United States locale outright has to give the same text as having no variable
    // set.
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(Date(DATE_LONGDATE, t), u"Tuesday, March 5, 2024");
}

TEST_F(DateFormat, PicturesWithQuotesAndRuns)
{
    const SYSTEMTIME t = At(2009, 11, 1, 9, 5, 3); // a Sunday
    // The flag picks the time or the date formatter. Quoted text is copied as it stands and a
    // doubled quote inside it gives one quote, so 'it''s' becomes it's; a single t gives only the
    // first letter of AM or PM.
    struct Case
    {
        bool time;
        const char16_t* picture;
        const char16_t* expected;
    } cases[] = {
        {false, u"dd.MM.yy", u"01.11.09"},
        {false, u"ddd d MMM yyyy", u"Sun 1 Nov 2009"},
        {false, u"'day' d 'of' MMMM", u"day 1 of November"},
        {false, u"'it''s' yyyy", u"it's 2009"},
        {true, u"HH:mm:ss", u"09:05:03"},
        {true, u"h-m-s t", u"9-5-3 A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.time ? Time(0, t, c.picture) : Date(0, t, c.picture), c.expected);
}

TEST_F(DateFormat, SizesAndErrors)
{
    const SYSTEMTIME t = At(2024, 3, 5, 14, 7, 9);
    // A size of 0 asks for the room needed: "3/5/2024" has 8 characters, and the closing null
    // makes 9.
    EXPECT_EQ(GetDateFormatEx(nullptr, DATE_SHORTDATE, &t, nullptr, nullptr, 0, nullptr), 9);
    char16_t small[5];
    EXPECT_EQ(GetDateFormatEx(nullptr, DATE_SHORTDATE, &t, nullptr, small, 5, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char16_t buffer[32];
    // The buffer is large enough here, so the refusal is about the locale.
    EXPECT_EQ(GetDateFormatEx(u"de-DE", DATE_SHORTDATE, &t, nullptr, buffer, 32, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // 2023 is not a leap year, so 29 February does not exist.
    const SYSTEMTIME bad = At(2023, 2, 29, 0, 0, 0);
    EXPECT_EQ(GetDateFormatEx(nullptr, DATE_SHORTDATE, &bad, nullptr, buffer, 32, nullptr), 0);
    // Hours run from 0 to 23, so 24 is refused although the date is valid.
    const SYSTEMTIME badHour = At(2023, 2, 28, 24, 0, 0);
    EXPECT_EQ(GetTimeFormatEx(nullptr, 0, &badHour, nullptr, buffer, 32), 0);
    // A null time is the current local time.
    EXPECT_GT(GetTimeFormatEx(nullptr, 0, nullptr, nullptr, buffer, 32), 0);
}

TEST_F(DateFormat, AnUnknownLocaleFallsBackToTheProgramsOwn)
{
    setenv("LC_TIME", "xx_YY.UTF-8", 1);
    EXPECT_EQ(Date(DATE_SHORTDATE, At(2024, 3, 5, 0, 0, 0)), u"3/5/2024");
}
} // namespace

namespace
{
std::u16string Info(LCTYPE type)
{
    char16_t buffer[64];
    return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 64) ? std::u16string(buffer) : u"<fail>";
}

TEST_F(DateFormat, TheLocalesPicturesAndFirstDay)
{
    EXPECT_EQ(Info(LOCALE_SSHORTDATE), u"M/d/yyyy");
    EXPECT_EQ(Info(LOCALE_SLONGDATE), u"dddd, MMMM d, yyyy");
    EXPECT_EQ(Info(LOCALE_STIMEFORMAT), u"h:mm:ss tt");
    // Days count from Monday as 0, so 6 is Sunday.
    EXPECT_EQ(Info(LOCALE_IFIRSTDAYOFWEEK), u"6");
    EXPECT_EQ(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, nullptr, 0), 9);
    char16_t small[4];
    EXPECT_EQ(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, small, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The buffer is just as small as before, but the unknown type is what gets reported.
    EXPECT_EQ(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, 0x7777, small, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}
} // namespace
