#pragma once
// Clocks and calendar times: the millisecond tick, the performance counter, the UTC system
// time and its conversions between FILETIME, SYSTEMTIME and local time.
//
// Local time follows the time zone database for the process's TZ (read when the process first
// converts and again whenever tzset() runs), with the zone's rules for the moment converted,
// not the rules in force today.
#include "platform/kernel/WinTypes.h"

// The source of "now" for every clock function below; a test installs its own to stand at
// a chosen moment (just before midnight UTC, a tick count about to wrap).
class PlatformClock
{
public:
    virtual ~PlatformClock() = default;
    // UTC in 100-nanosecond intervals since 1601-01-01.
    virtual ULONGLONG SystemTimeAsFileTime() = 0;
    // A steadily rising count of nanoseconds since an arbitrary start (the boot of the machine).
    virtual ULONGLONG MonotonicNanoseconds() = 0;
};

// Installs a clock for the whole process; null restores the real one. The clock must outlive
// its installation.
void SetPlatformClockForTesting(PlatformClock* clock);

// Milliseconds since the start of the monotonic clock; the 32-bit form wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Nanosecond counter: the frequency is 1,000,000,000.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

void GetSystemTime(LPSYSTEMTIME time);
void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTimeAsFileTime(LPFILETIME time);

// Calendar conversions. SystemTimeToFileTime refuses a date outside 1601-30827, a month outside
// 1-12, a day the month does not have or a time field out of range (ERROR_INVALID_PARAMETER) and
// ignores wDayOfWeek; FileTimeToSystemTime refuses values of 2^63 and above and fills wDayOfWeek
// (0 = Sunday).
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);

// -1, 0 or 1 as the first time is earlier than, equal to or later than the second.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

// A time zone other than the process's own is not supported: every caller passes null.
struct TIME_ZONE_INFORMATION;

// UTC to local time and back, with the offset that the zone had at that moment. A local time
// that the clock skipped (the hour lost when summer time begins) or showed twice (the hour
// repeated when it ends) is read with the larger of the two offsets around it, that is as summer
// time, which is where Windows' transition rules put both hours (summer time from 02:00 standard
// time to 03:00 summer time): in Berlin 02:30 on the spring day becomes 00:30 UTC and the repeated
// 02:30 of the autumn day its first occurrence, 00:30 UTC.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc);
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     LPSYSTEMTIME local);
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                     LPSYSTEMTIME utc);
