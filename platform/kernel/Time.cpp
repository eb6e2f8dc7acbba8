/*
 * Answers clock reads and calendar conversions through one common value, a 64-bit count of
 * 100-nanosecond ticks since 1601. Readings of the present moment go through Clock(), which
 * prefers an installed test clock to the real one. A SYSTEMTIME is turned into ticks, shifted by
 * the zone's offset where local time is involved, and split into fields again. The internal
 * helpers report a value they cannot represent as an empty optional; the BOOL functions turn that
 * into ERROR_INVALID_PARAMETER and write their output only once the whole conversion has
 * succeeded.
 */
#include "platform/kernel/Time.h"

#include "platform/kernel/WinError.h"

#include <atomic>
#include <ctime>
#include <optional>

namespace
{
constexpr LONGLONG kTicksPerSecond = 10'000'000;
constexpr LONGLONG kTicksPerDay = 86'400 * kTicksPerSecond;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kUnixEpochSeconds = 11'644'473'600;
// FILETIME values from 2^63 on are refused, as Windows refuses them.
constexpr ULONGLONG kFileTimeLimit = 0x8000000000000000ull;

class RealClock final : public PlatformClock
{
public:
    ULONGLONG SystemTimeAsFileTime() override
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // The epoch shift comes before the scaling, as both terms are whole seconds: at 1970-01-01
        // this gives 11,644,473,600 * 10,000,000 = 116,444,736,000,000,000 ticks. Nanoseconds
        // below 100 are cut off.
        return static_cast<ULONGLONG>((now.tv_sec + kUnixEpochSeconds) * kTicksPerSecond + now.tv_nsec / 100);
    }
    ULONGLONG MonotonicNanoseconds() override
    {
        timespec now{};
        // CLOCK_MONOTONIC does not jump when the system time is set, so differences between two
        // readings stay meaningful.
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<ULONGLONG>(now.tv_sec) * 1'000'000'000ull + static_cast<ULONGLONG>(now.tv_nsec);
    }
};

// Not owned; null means that the real clock is in use.
std::atomic<PlatformClock*> g_testClock{nullptr};

PlatformClock& Clock()
{
    // Never destroyed: threads that outlive main (a display's reader) still ask the time.
    static PlatformClock* real = new RealClock;
    PlatformClock* clock = g_testClock.load(std::memory_order_acquire);
    return clock ? *clock : *real;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
constexpr LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of its year.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first: year -1 gives era -1
    // and year 399 of that era, never a negative remainder.
    const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31
    // for April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146,097 days, and 719,468 days lie between 0000-03-01 and
    // 1970-01-01. For 1970-01-01 itself the era is 4 and the day of the era 135,080: 584,388 +
    // 135,080 - 719,468 = 0.
    return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

struct CivilDate
{
    LONGLONG year;
    unsigned month;
    unsigned day;
};

constexpr CivilDate CivilFromDays(LONGLONG z)
{
    z += 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing by 365. Without them the last day of
    // a four-year group would slip into the next year: day 1460 would give 4, but (1460 - 1) / 365
    // gives 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return CivilDate{static_cast<LONGLONG>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr LONGLONG kDays1601 = DaysFromCivil(1601, 1, 1);
// Ties the calendar arithmetic to the epoch constant at compile time: both put 134,774 days
// between the two epochs.
static_assert(kDays1601 * 86'400 == -kUnixEpochSeconds);

constexpr bool IsLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr unsigned DaysInMonth(unsigned year, unsigned month)
{
    constexpr unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table unchecked; TicksFromSystemTime tests the
    // month before it calls this.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

LONGLONG FloorDiv(LONGLONG a, LONGLONG b)
{
    // Truncated division is lowered by one when there is a remainder and the signs differ: -7 / 2
    // gives -3, then -4.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The zone's offset from UTC in seconds at a moment given in seconds since 1970.
std::optional<LONGLONG> LocalOffsetAt(LONGLONG unixSeconds)
{
    time_t t = static_cast<time_t>(unixSeconds);
    tm parts{};
    if (!localtime_r(&t, &parts))
        return std::nullopt;
    return static_cast<LONGLONG>(parts.tm_gmtoff);
}

std::optional<ULONGLONG> UtcToLocal(ULONGLONG utc)
{
    // Tested before the cast, so that the signed value below is never negative.
    if (utc >= kFileTimeLimit)
        return std::nullopt;
    const LONGLONG ticks = static_cast<LONGLONG>(utc);
    auto offset = LocalOffsetAt(FloorDiv(ticks, kTicksPerSecond) - kUnixEpochSeconds);
    if (!offset)
        return std::nullopt;
    const LONGLONG local = ticks + *offset * kTicksPerSecond;
    // West of UTC the first hours of 1601 would fall below zero, which no FILETIME can express.
    if (local < 0 || static_cast<ULONGLONG>(local) >= kFileTimeLimit)
        return std::nullopt;
    return static_cast<ULONGLONG>(local);
}

std::optional<ULONGLONG> LocalToUtc(ULONGLONG local)
{
    if (local >= kFileTimeLimit)
        return std::nullopt;
    const LONGLONG ticks = static_cast<LONGLONG>(local);
    const LONGLONG wall = FloorDiv(ticks, kTicksPerSecond) - kUnixEpochSeconds;
    // Offsets never exceed a day, so the offsets a day either side of the wall time, read as
    // UTC, include every offset that can map a moment onto it.
    std::optional<LONGLONG> candidates[3] = {LocalOffsetAt(wall - 86'400), LocalOffsetAt(wall),
                                             LocalOffsetAt(wall + 86'400)};
    std::optional<LONGLONG> matching;
    std::optional<LONGLONG> largest;
    for (const auto& offset : candidates)
    {
        if (!offset)
            continue;
        if (!largest || *offset > *largest)
            largest = offset;
        // An offset is right only if the zone really has it at the moment it leads to. For 02:30
        // on Berlin's autumn day both +2 h (00:30 UTC) and +1 h (01:30 UTC) pass, and the larger
        // wins. For 02:30 on the spring day, +1 h leads to 01:30 UTC, where +2 h applies, and +2 h
        // leads to 00:30 UTC, where +1 h applies, so neither passes.
        if (LocalOffsetAt(wall - *offset) == offset && (!matching || *offset > *matching))
            matching = offset;
    }
    // No offset matches in the hour the clock skips: read it as summer time.
    const std::optional<LONGLONG> offset = matching ? matching : largest;
    if (!offset)
        return std::nullopt;
    const LONGLONG utc = ticks - *offset * kTicksPerSecond;
    if (utc < 0 || static_cast<ULONGLONG>(utc) >= kFileTimeLimit)
        return std::nullopt;
    return static_cast<ULONGLONG>(utc);
}

// The ticks must be below 2^63: the value is then not negative, and plain / and % split it into
// whole days and the time of day.
SYSTEMTIME SystemTimeFromTicks(ULONGLONG ticks)
{
    const LONGLONG value = static_cast<LONGLONG>(ticks);
    const LONGLONG days = value / kTicksPerDay;
    const LONGLONG rest = value % kTicksPerDay;
    const CivilDate date = CivilFromDays(days + kDays1601);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(date.year);
    st.wMonth = static_cast<WORD>(date.month);
    st.wDay = static_cast<WORD>(date.day);
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    st.wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
    st.wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond) % 60);
    st.wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
    // A millisecond is 10,000 ticks. What remains below it is dropped, so a FILETIME does not
    // always survive the way through a SYSTEMTIME and back.
    st.wMilliseconds = static_cast<WORD>(rest / 10'000 % 1000);
    return st;
}

std::optional<ULONGLONG> TicksFromSystemTime(const SYSTEMTIME& st)
{
    // The order matters: the month is checked before DaysInMonth uses it as an index. A leap
    // second (wSecond 60) is refused.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999)
        return std::nullopt;
    const LONGLONG days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kDays1601;
    const LONGLONG seconds = days * 86'400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    return static_cast<ULONGLONG>(seconds * kTicksPerSecond + st.wMilliseconds * 10'000);
}

// Lets a caller set the error and return FALSE in one statement.
BOOL InvalidParameter()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
} // namespace

void SetPlatformClockForTesting(PlatformClock* clock)
{
    // Pairs with the acquire load in Clock(), so a thread that sees the pointer also sees the
    // clock object fully built. Clock() loads it afresh on each call, so a switch takes effect at
    // the next reading.
    g_testClock.store(clock, std::memory_order_release);
}

DWORD GetTickCount()
{
    // The cast keeps the low 32 bits. Unsigned subtraction still gives the right interval across a
    // wrap: 0x00000010 - 0xFFFFFFF0 is 0x20, that is 32 ms.
    return static_cast<DWORD>(GetTickCount64());
}

ULONGLONG GetTickCount64()
{
    return Clock().MonotonicNanoseconds() / 1'000'000;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return InvalidParameter();
    count->QuadPart = static_cast<LONGLONG>(Clock().MonotonicNanoseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return InvalidParameter();
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

void GetSystemTimeAsFileTime(LPFILETIME time)
{
    if (time)
        *time = U64ToFileTime(Clock().SystemTimeAsFileTime());
}

void GetSystemTime(LPSYSTEMTIME time)
{
    if (!time)
        return;
    // There is no way to report failure here, so a clock beyond the limit is held at the last
    // value that SystemTimeFromTicks accepts.
    const ULONGLONG now = Clock().SystemTimeAsFileTime();
    *time = SystemTimeFromTicks(now < kFileTimeLimit ? now : kFileTimeLimit - 1);
}

void GetLocalTime(LPSYSTEMTIME time)
{
    if (!time)
        return;
    const ULONGLONG now = Clock().SystemTimeAsFileTime();
    // When the moment has no local time, the UTC time is given instead, held below the limit.
    const auto local = UtcToLocal(now);
    *time = SystemTimeFromTicks(local ? *local : (now < kFileTimeLimit ? now : kFileTimeLimit - 1));
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
    if (!fileTime || !systemTime)
        return InvalidParameter();
    const ULONGLONG ticks = FileTimeToU64(*fileTime);
    if (ticks >= kFileTimeLimit)
        return InvalidParameter();
    *systemTime = SystemTimeFromTicks(ticks);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime)
{
    if (!systemTime || !fileTime)
        return InvalidParameter();
    const auto ticks = TicksFromSystemTime(*systemTime);
    if (!ticks)
        return InvalidParameter();
    *fileTime = U64ToFileTime(*ticks);
    return TRUE;
}

LONG CompareFileTime(const FILETIME* first, const FILETIME* second)
{
    // A null pointer counts as 0, the start of 1601, so two nulls compare equal.
    const ULONGLONG a = first ? FileTimeToU64(*first) : 0;
    const ULONGLONG b = second ? FileTimeToU64(*second) : 0;
    return a < b ? -1 : (a > b ? 1 : 0);
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local)
{
    if (!utc || !local)
        return InvalidParameter();
    const auto converted = UtcToLocal(FileTimeToU64(*utc));
    if (!converted)
        return InvalidParameter();
    *local = U64ToFileTime(*converted);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc)
{
    if (!local || !utc)
        return InvalidParameter();
    const auto converted = LocalToUtc(FileTimeToU64(*local));
    if (!converted)
        return InvalidParameter();
    *utc = U64ToFileTime(*converted);
    return TRUE;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     LPSYSTEMTIME local)
{
    // Refused before the other arguments are looked at, so a zone given together with a null time
    // still reports ERROR_NOT_SUPPORTED.
    if (zone)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!utc || !local)
        return InvalidParameter();
    const auto ticks = TicksFromSystemTime(*utc);
    // An empty optional passes through each step, so one test at the end covers a bad input field,
    // a failed offset lookup and a result out of range.
    const auto converted = ticks ? UtcToLocal(*ticks) : std::nullopt;
    const auto result = converted ? std::optional(SystemTimeFromTicks(*converted)) : std::nullopt;
    // The year may leave the calendar's range at its very ends.
    if (!result || result->wYear < 1601 || result->wYear > 30827)
        return InvalidParameter();
    *local = *result;
    return TRUE;
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                     LPSYSTEMTIME utc)
{
    if (zone)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!local || !utc)
        return InvalidParameter();
    const auto ticks = TicksFromSystemTime(*local);
    const auto converted = ticks ? LocalToUtc(*ticks) : std::nullopt;
    const auto result = converted ? std::optional(SystemTimeFromTicks(*converted)) : std::nullopt;
    // Keeps the result within the years TicksFromSystemTime accepts, so a time this function
    // returns can be converted again.
    if (!result || result->wYear < 1601 || result->wYear > 30827)
        return InvalidParameter();
    *utc = *result;
    return TRUE;
}
