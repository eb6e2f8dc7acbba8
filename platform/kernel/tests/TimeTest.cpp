/*
 * Checks the calendar conversions, time-zone conversions and clock functions behind
 * platform/winapi.h. Small helpers turn a SYSTEMTIME into text or into a count of 100-nanosecond
 * ticks, so that a test compares one value instead of seven fields. The zone tests change TZ for
 * the whole process through a fixture that puts the old value back. The last test also swaps the
 * platform clock for one with fixed readings and must hand the real one back before its own object
 * dies.
 */
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace
{
// Nothing is validated here, which lets the table of invalid dates build month 13 or hour 24. The
// weekday stays 0 from the initialiser, so tests check it on converted results.
SYSTEMTIME Date(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0)
{
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    st.wMilliseconds = ms;
    return st;
}

// The weekday is not part of the text; tests that care about it compare wDayOfWeek separately.
std::string Text(const SYSTEMTIME& st)
{
    // Seven WORD fields of at most five digits plus six separators need 41 characters and a
    // terminator, so even out-of-range dates fit.
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay,
             st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return buffer;
}

ULONGLONG Ticks(const SYSTEMTIME& st)
{
    FILETIME ft{};
    // EXPECT is used because the ASSERT macros need a function that returns void. After a failure
    // the test therefore goes on with the value left in ft.
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft)) << Text(st);
    return FileTimeToU64(ft);
}

SYSTEMTIME FromTicks(ULONGLONG ticks)
{
    FILETIME ft = U64ToFileTime(ticks);
    SYSTEMTIME st{};
    EXPECT_TRUE(FileTimeToSystemTime(&ft, &st));
    return st;
}

// Sets TZ for one test and restores the process's own zone afterwards.
class TimeZone : public testing::Test
{
protected:
    // GoogleTest runs this even when an ASSERT ends the test body early, so a failing zone test
    // does not pass its zone on to the next test.
    void TearDown() override
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library picks up a changed TZ through tzset, so the call has to follow the setenv
        // or unsetenv.
        tzset();
    }
    void Use(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    // Read while the fixture is being constructed, before a test body can call Use. The optional
    // keeps an unset TZ apart from an empty one, and the string is a copy because a later setenv
    // may invalidate the pointer from getenv.
    std::optional<std::string> saved_ =
        getenv("TZ") ? std::optional<std::string>(getenv("TZ")) : std::nullopt;
};

// The null zone argument selects the process's current zone, so the result depends on an earlier
// call to Use.
std::string LocalOf(const SYSTEMTIME& utc)
{
    SYSTEMTIME local{};
    EXPECT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) << Text(utc);
    return Text(local);
}

std::string UtcOf(const SYSTEMTIME& local)
{
    SYSTEMTIME utc{};
    EXPECT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc)) << Text(local);
    return Text(utc);
}

// Both readings stand still until a test assigns new ones, and they are independent of each other:
// changing the wall time does not move the monotonic counter.
class FixedClock : public PlatformClock
{
public:
    ULONGLONG SystemTimeAsFileTime() override { return fileTime; }
    ULONGLONG MonotonicNanoseconds() override { return nanoseconds; }
    ULONGLONG fileTime = 0;
    ULONGLONG nanoseconds = 0;
};
} // namespace

TEST(CalendarConversion, KnownMomentsAndTheirWeekdays)
{
    // One day is 24 * 3600 * 10,000,000 = 864000000000 ticks. Adding 59 days to 1 January 2000
    // passes 31 days of January and 28 of February and lands on the 29th, and the weekday moves
    // from 6 to (6 + 59) % 7 = 2. The last row ends in .4775807 seconds and is expected as .477,
    // so ticks below a millisecond are cut, not rounded.
    struct Case
    {
        ULONGLONG ticks;
        const char* text;
        WORD dayOfWeek;
    } cases[] = {
        {0, "1601-01-01 00:00:00.000", 1},                     // the epoch, a Monday
        {116444736000000000ull, "1970-01-01 00:00:00.000", 4}, // a Thursday
        {125911584000000000ull, "2000-01-01 00:00:00.000", 6},
        {125911584000000000ull + 59 * 864000000000ull, "2000-02-29 00:00:00.000", 2},
        {133801957999990000ull, "2025-01-01 09:03:19.999", 3},
        {0x7FFFFFFFFFFFFFFFull, "30828-09-14 02:48:05.477", 4},
    };
    for (const auto& c : cases)
    {
        SYSTEMTIME st = FromTicks(c.ticks);
        EXPECT_EQ(Text(st), c.text);
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek) << c.text;
    }
    EXPECT_EQ(Ticks(Date(1970, 1, 1)), 116444736000000000ull);
    // 10,000 ticks are the one millisecond missing to midnight. The sum is compared with 31
    // December plus a day because 1 January 30828 is itself refused as input.
    EXPECT_EQ(Ticks(Date(30827, 12, 31, 23, 59, 59, 999)) + 10'000,
              Ticks(Date(30827, 12, 31)) + 864000000000ull);
}

TEST(CalendarConversion, EveryDayFollowsTheDayBeforeAndRoundTrips)
{
    // Walks day by day across 1601..2501, which crosses the century rules (1700, 1800, 1900 not
    // leap, 2000 leap) and several 400-year cycles.
    constexpr ULONGLONG day = 864000000000ull;
    SYSTEMTIME previous = FromTicks(0);
    // 329000 days are a little over 900 years of 365.2425 days, which is why the walk ends in
    // 2501.
    for (ULONGLONG ticks = day; ticks < 329000 * day; ticks += day)
    {
        // The offset is 1.234 seconds. It is a whole number of milliseconds, so the round trip
        // below can demand the exact tick count.
        SYSTEMTIME st = FromTicks(ticks + 12'340'000);
        // ASSERT stops at the first broken day; otherwise one wrong month length could report a
        // failure for a great many days after it.
        ASSERT_EQ(st.wDayOfWeek, (previous.wDayOfWeek + 1) % 7);
        bool nextDay =
            st.wYear == previous.wYear && st.wMonth == previous.wMonth && st.wDay == previous.wDay + 1;
        bool nextMonth = st.wYear == previous.wYear && st.wMonth == previous.wMonth + 1 && st.wDay == 1;
        bool nextYear =
            st.wYear == previous.wYear + 1 && st.wMonth == 1 && st.wDay == 1 && previous.wMonth == 12;
        ASSERT_TRUE(nextDay || nextMonth || nextYear) << Text(previous) << " -> " << Text(st);
        ASSERT_EQ(Ticks(st), ticks + 12'340'000) << Text(st);
        previous = st;
    }
    EXPECT_EQ(previous.wYear, 2501);
}

TEST(CalendarConversion, LeapDays)
{
    // 1900 and 2100 divide by 100 but not by 400, so the day after 28 February is 1 March. 2000
    // divides by 400 and 2024 by 4 alone, so both have a 29th.
    EXPECT_EQ(Text(FromTicks(Ticks(Date(1900, 2, 28)) + 864000000000ull)), "1900-03-01 00:00:00.000");
    EXPECT_EQ(Text(FromTicks(Ticks(Date(2000, 2, 28)) + 864000000000ull)), "2000-02-29 00:00:00.000");
    EXPECT_EQ(Text(FromTicks(Ticks(Date(2024, 2, 28)) + 864000000000ull)), "2024-02-29 00:00:00.000");
    EXPECT_EQ(Text(FromTicks(Ticks(Date(2100, 2, 28)) + 864000000000ull)), "2100-03-01 00:00:00.000");
}

TEST(CalendarConversion, InvalidDatesAreRefusedAndLeaveTheOutputAlone)
{
    // Each entry puts one field just outside its range, or names a day its month does not have.
    // The first two entries mark the accepted years as 1601 to 30827.
    const SYSTEMTIME invalid[] = {
        Date(1600, 12, 31),      Date(30828, 1, 1),          Date(2024, 0, 1),
        Date(2024, 13, 1),       Date(2024, 1, 0),           Date(2024, 1, 32),
        Date(2023, 2, 29),       Date(1900, 2, 29),          Date(2000, 2, 30),
        Date(2024, 4, 31),       Date(2024, 11, 31),         Date(2024, 1, 1, 24),
        Date(2024, 1, 1, 0, 60), Date(2024, 1, 1, 0, 0, 60), Date(2024, 1, 1, 0, 0, 0, 1000),
    };
    for (const auto& st : invalid)
    {
        // The initialiser gives the low half first, so the untouched value reads back as high
        // 0x5678, low 0x1234.
        FILETIME ft{0x1234, 0x5678};
        // Clearing the error first keeps the code set by the previous row from satisfying the
        // check.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Text(st);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(FileTimeToU64(ft), 0x0000567800001234ull);
    }
    SYSTEMTIME st = Date(2024, 2, 29);
    st.wDayOfWeek = 6; // ignored
    EXPECT_EQ(Text(FromTicks(Ticks(st))), "2024-02-29 00:00:00.000");

    // This is 2^63 ticks, one more than the largest value converted in
    // KnownMomentsAndTheirWeekdays.
    FILETIME tooLarge{0, 0x80000000u};
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CalendarConversion, CompareFileTimeOrdersBothHalves)
{
    struct Case
    {
        FILETIME a, b;
        LONG expected;
    } cases[] = {
        {{0, 0}, {0, 0}, 0},
        {{1, 0}, {0, 0}, 1},
        {{0xFFFFFFFFu, 0}, {0, 1}, -1}, // the high half decides first
        {{0, 2}, {0xFFFFFFFFu, 1}, 1},
        {{5, 0x80000000u}, {5, 0x80000000u}, 0},
        {{0, 0x7FFFFFFFu}, {0, 0x80000000u}, -1}, // unsigned, not signed
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CompareFileTime(&c.a, &c.b), c.expected);
        // Swapping the operands must flip the sign, which also covers the opposite order of each
        // row.
        EXPECT_EQ(CompareFileTime(&c.b, &c.a), -c.expected);
    }
}

TEST_F(TimeZone, BerlinSummerWinterAndTheSwitchHours)
{
    Use("Europe/Berlin");
    EXPECT_EQ(LocalOf(Date(2024, 7, 15, 12, 0, 0, 250)), "2024-07-15 14:00:00.250");
    EXPECT_EQ(LocalOf(Date(2024, 1, 15, 12)), "2024-01-15 13:00:00.000");
    EXPECT_EQ(LocalOf(Date(2024, 12, 31, 23, 30)), "2025-01-01 00:30:00.000");
    // Summer time begins on 31 March 2024 at 01:00 UTC: 02:00 CET becomes 03:00 CEST.
    EXPECT_EQ(LocalOf(Date(2024, 3, 31, 0, 59, 59)), "2024-03-31 01:59:59.000");
    EXPECT_EQ(LocalOf(Date(2024, 3, 31, 1)), "2024-03-31 03:00:00.000");
    // It ends on 27 October 2024 at 01:00 UTC: 03:00 CEST becomes 02:00 CET.
    EXPECT_EQ(LocalOf(Date(2024, 10, 27, 0, 30)), "2024-10-27 02:30:00.000");
    // Two UTC moments an hour apart both read 02:30 here, so the way back to UTC has to pick one
    // of them.
    EXPECT_EQ(LocalOf(Date(2024, 10, 27, 1, 30)), "2024-10-27 02:30:00.000");

    EXPECT_EQ(UtcOf(Date(2024, 7, 15, 14)), "2024-07-15 12:00:00.000");
    EXPECT_EQ(UtcOf(Date(2024, 1, 15, 13, 0, 0, 999)), "2024-01-15 12:00:00.999");
    EXPECT_EQ(UtcOf(Date(2024, 3, 31, 1, 59)), "2024-03-31 00:59:00.000");
    EXPECT_EQ(UtcOf(Date(2024, 3, 31, 3)), "2024-03-31 01:00:00.000");
    // Just before the repeated hour summer time still holds, so two hours are taken off and the
    // date falls back to the 26th. At 03:00 winter time is certain and one hour is taken off.
    EXPECT_EQ(UtcOf(Date(2024, 10, 27, 1, 59)), "2024-10-26 23:59:00.000");
    EXPECT_EQ(UtcOf(Date(2024, 10, 27, 3)), "2024-10-27 02:00:00.000");
    // The skipped hour and the repeated hour are read as summer time.
    EXPECT_EQ(UtcOf(Date(2024, 3, 31, 2, 30)), "2024-03-31 00:30:00.000");
    EXPECT_EQ(UtcOf(Date(2024, 10, 27, 2, 30)), "2024-10-27 00:30:00.000");
}

TEST_F(TimeZone, NewYorkUsesItsOwnRulesForEachDate)
{
    Use("America/New_York");
    EXPECT_EQ(LocalOf(Date(2024, 7, 4, 16)), "2024-07-04 12:00:00.000");
    EXPECT_EQ(LocalOf(Date(2024, 2, 1, 3)), "2024-01-31 22:00:00.000");
    // 10 March 2024, 07:00 UTC: 02:00 EST becomes 03:00 EDT; 3 November, 06:00 UTC: back to 01:00.
    EXPECT_EQ(LocalOf(Date(2024, 3, 10, 6, 59)), "2024-03-10 01:59:00.000");
    EXPECT_EQ(LocalOf(Date(2024, 3, 10, 7)), "2024-03-10 03:00:00.000");
    EXPECT_EQ(LocalOf(Date(2024, 11, 3, 5, 30)), "2024-11-03 01:30:00.000");
    EXPECT_EQ(LocalOf(Date(2024, 11, 3, 6, 30)), "2024-11-03 01:30:00.000");
    // Before 2007 summer time began in April.
    EXPECT_EQ(LocalOf(Date(2006, 3, 20, 12)), "2006-03-20 07:00:00.000");
    // Under the rules used for 2024, 20 March 2006 would already read 08:00; 07:00 shows that the
    // rules of that year were applied.
    EXPECT_EQ(LocalOf(Date(2006, 4, 20, 12)), "2006-04-20 08:00:00.000");

    // Read as summer time, both the skipped 02:30 and the repeated 01:30 get four hours added.
    EXPECT_EQ(UtcOf(Date(2024, 3, 10, 2, 30)), "2024-03-10 06:30:00.000");
    EXPECT_EQ(UtcOf(Date(2024, 11, 3, 1, 30)), "2024-11-03 05:30:00.000");
    EXPECT_EQ(UtcOf(Date(2024, 12, 24, 18)), "2024-12-24 23:00:00.000");
}

TEST_F(TimeZone, FileTimeFormsAgreeWithTheSystemTimeForms)
{
    Use("Europe/Berlin");
    for (const SYSTEMTIME& utc : {Date(2024, 7, 15, 12, 0, 0, 1), Date(2024, 1, 15, 12), Date(1601, 1, 2)})
    {
        // 1234 ticks are 0.1234 milliseconds. Text drops them, so the local forms still match,
        // while the tick comparison after the return trip would notice their loss.
        FILETIME ft = U64ToFileTime(Ticks(utc) + 1234); // sub-millisecond ticks survive
        FILETIME local{}, back{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
        EXPECT_EQ(Text(FromTicks(FileTimeToU64(local))), LocalOf(utc));
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(FileTimeToU64(back), FileTimeToU64(ft));
    }
}

TEST_F(TimeZone, ConversionsThatLeaveTheCalendarFail)
{
    Use("America/New_York");
    SYSTEMTIME out{};
    // New York lies behind UTC, so the local time would fall in 1600, before tick zero. The zero
    // FILETIME below fails for the same reason.
    SYSTEMTIME first = Date(1601, 1, 1, 1);
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &first, &out));
    FILETIME zero{0, 0}, local{};
    EXPECT_FALSE(FileTimeToLocalFileTime(&zero, &local));
    SYSTEMTIME invalid = Date(2024, 2, 30);
    SetLastError(0);
    EXPECT_FALSE(TzSpecificLocalTimeToSystemTime(nullptr, &invalid, &out));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(TimeZone, AnInjectedClockDrivesEveryClockFunction)
{
    Use("Europe/Berlin");
    FixedClock clock;
    clock.fileTime = Ticks(Date(2025, 3, 7, 23, 59, 59, 999));
    // The extra 999,999 nanoseconds fall one short of another millisecond, so the tick count must
    // round down to 2^32 + 5, and its low 32 bits are 5.
    clock.nanoseconds = ((1ull << 32) + 5) * 1'000'000 + 999'999;
    SetPlatformClockForTesting(&clock);

    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_EQ(Text(st), "2025-03-07 23:59:59.999");
    EXPECT_EQ(st.wDayOfWeek, 5);
    GetLocalTime(&st);
    // In early March Berlin is one hour ahead of UTC, enough to pass midnight and move the weekday
    // along with the date.
    EXPECT_EQ(Text(st), "2025-03-08 00:59:59.999");
    EXPECT_EQ(st.wDayOfWeek, 6);
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    EXPECT_EQ(FileTimeToU64(ft), clock.fileTime);

    EXPECT_EQ(GetTickCount64(), (1ull << 32) + 5);
    EXPECT_EQ(GetTickCount(), 5u); // wrapped
    LARGE_INTEGER counter{}, frequency{};
    EXPECT_TRUE(QueryPerformanceCounter(&counter));
    EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(counter.QuadPart, static_cast<LONGLONG>(clock.nanoseconds));
    EXPECT_EQ(frequency.QuadPart, 1'000'000'000);

    // Null brings the real clock back. The checks above are EXPECTs, so a failing one still
    // reaches this line before the local clock object goes out of scope.
    SetPlatformClockForTesting(nullptr);
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
    LARGE_INTEGER later{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceCounter(&later);
    // Equal readings are allowed, since two calls may fall within the same step of the counter.
    EXPECT_LE(counter.QuadPart, later.QuadPart);
}
