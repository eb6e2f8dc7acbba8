#pragma once
// Gregorian dates for the month calendar and the date-time picker: validity, day numbers and
// steps by days and months, within the years a SYSTEMTIME may hold (1601 to 30827).
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/DateFormat.h"

#include <algorithm>
#include <string>

namespace tvq::comctl
{
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;

inline bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

inline int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

// A date the calendar can show: year, month and day in range (the time fields are not looked at).
inline bool ValidDate(const SYSTEMTIME& t)
{
    return t.wYear >= kFirstYear && t.wYear <= kLastYear && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysInMonth(t.wYear, t.wMonth);
}

inline bool ValidTime(const SYSTEMTIME& t)
{
    return ValidDate(t) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Days since 1 January of year 0 of the proleptic calendar (a running count, only differences matter).
inline long DayNumber(int year, int month, int day)
{
    const int y = year - (month <= 2 ? 1 : 0);
    const long era = y / 400;
    const long yoe = y - era * 400;
    const long doy = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

inline long DayNumber(const SYSTEMTIME& t)
{
    return DayNumber(t.wYear, t.wMonth, t.wDay);
}

// The date of a day number; the time fields are left as they were.
inline void FromDayNumber(long n, SYSTEMTIME& t)
{
    const long era = n / 146097;
    const long doe = n - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    t.wYear = static_cast<WORD>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wDayOfWeek = static_cast<WORD>((n + 3) % 7); // 0 = Sunday
}

// 0 = Sunday, as SYSTEMTIME counts.
inline int DayOfWeek(int year, int month, int day)
{
    return static_cast<int>((DayNumber(year, month, day) + 3) % 7);
}

inline SYSTEMTIME DateOf(int year, int month, int day)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wDayOfWeek = static_cast<WORD>(DayOfWeek(year, month, day));
    return t;
}

// The same day so many months on, the day held to the length of the month reached; false when
// the year leaves the range.
inline bool AddMonths(SYSTEMTIME& t, int months)
{
    const long index = static_cast<long>(t.wYear) * 12 + (t.wMonth - 1) + months;
    const long year = index / 12;
    if (index < 0 || year < kFirstYear || year > kLastYear)
        return false;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(index % 12 + 1);
    t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysInMonth(t.wYear, t.wMonth)));
    t.wDayOfWeek = static_cast<WORD>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
    return true;
}

inline bool AddDays(SYSTEMTIME& t, long days)
{
    SYSTEMTIME out = t;
    FromDayNumber(DayNumber(t) + days, out);
    if (out.wYear < kFirstYear || out.wYear > kLastYear)
        return false;
    t = out;
    return true;
}

// Compares dates and times field by field; the day of the week is not looked at.
inline int CompareTimes(const SYSTEMTIME& a, const SYSTEMTIME& b, bool withTime)
{
    const long da = DayNumber(a), db = DayNumber(b);
    if (da != db)
        return da < db ? -1 : 1;
    if (!withTime)
        return 0;
    const long ta = ((a.wHour * 60L + a.wMinute) * 60 + a.wSecond) * 1000 + a.wMilliseconds;
    const long tb = ((b.wHour * 60L + b.wMinute) * 60 + b.wSecond) * 1000 + b.wMilliseconds;
    return ta == tb ? 0 : (ta < tb ? -1 : 1);
}

// A range of dates: each end present or not.
struct DateRange
{
    DWORD flags = 0; // GDTR_MIN, GDTR_MAX
    SYSTEMTIME low{}, high{};
    bool Contains(const SYSTEMTIME& t, bool withTime) const
    {
        if ((flags & GDTR_MIN) && CompareTimes(t, low, withTime) < 0)
            return false;
        if ((flags & GDTR_MAX) && CompareTimes(t, high, withTime) > 0)
            return false;
        return true;
    }
};

// The text of one picture field ("MMMM", "ddd", "yyyy", "HH", "tt") for a valid time.
inline std::u16string FieldText(const SYSTEMTIME& t, const std::u16string& picture, bool time)
{
    char16_t buffer[128];
    const int n = time ? GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &t, picture.c_str(), buffer, 128)
                       : GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &t, picture.c_str(), buffer, 128, nullptr);
    return n > 0 ? std::u16string(buffer, static_cast<size_t>(n - 1)) : std::u16string();
}

// What a drop-down calendar tells its picker when a click outside it or Escape closes it.
constexpr UINT kCalendarDismissed = WM_USER + 0x7F0;
// What a picker tells its drop-down calendar: the window (lParam) that hears its notifications.
constexpr UINT kCalendarNotifyWindow = WM_USER + 0x7F1;

inline std::u16string LocalePicture(LCTYPE type)
{
    char16_t buffer[128];
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 128);
    return n > 0 ? std::u16string(buffer, static_cast<size_t>(n - 1)) : std::u16string();
}
} // namespace tvq::comctl
