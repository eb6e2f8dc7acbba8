/*
 * Turns file sizes and times into display text, does date arithmetic, converts lengths between
 * pixels and other units, measures and recolours bitmaps, and places windows on a monitor. The
 * public functions are mostly thin fronts: the size, time and unit variants each pass their flags
 * to one shared helper in the unnamed namespace, and both window movers end in MoveKeptInMonitor.
 * Date arithmetic goes through FILETIME ticks of 100 nanoseconds, except for the calendar
 * difference, which works field by field. No state is kept between calls. Failures are mostly
 * reported by a false, zero or null result, so callers have to check before using an output.
 */
#include "base/DisplayHelpers.h"

#include "platform/kernel/DateFormat.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFills.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/WFormat.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WStr.h"
#include "platform/user/Dialog.h"
#include "platform/user/Input.h"
#include "platform/user/MessageBox.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemInfo.h"
#include "platform/user/Window.h"
#include "platform/user/WinUser.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Steps up a unit once the value exceeds 999, not 1023, so that at most three digits stand before
// the decimal point up to the last unit. 999 stays in bytes, 1000 becomes 0.98 KB, and 1048576 is
// first 1024 KB and so moves on to 1.00 MB. Beyond GB there is no larger unit, so that number may
// grow longer.
template <typename Real> bool FormatSize(WCHAR* buffer, int count, Real bytes)
{
    if (!buffer || count < 1)
        return false;
    WCHAR number[48];
    const WCHAR* unit = u"Bytes";
    u16snprintf(number, 48, u"%4.0f", static_cast<double>(bytes));
    if (bytes > Real(999))
    {
        Real value = bytes / Real(1024);
        unit = u"KB";
        for (const WCHAR* larger : {u"MB", u"GB"})
        {
            if (!(value > Real(999)))
                break;
            value /= Real(1024);
            unit = larger;
        }
        u16snprintf(number, 48, u"%3.2f", static_cast<double>(value));
    }
    WCHAR joined[48];
    u16snprintf(joined, 48, u"%s %s", number, unit);
    u16ncpy(buffer, static_cast<size_t>(count), joined);
    return true;
}

// Both conversions can refuse a value, and a null time counts as a failure too, so out may be used
// only after true.
bool ToSystemTime(const FILETIME* time, bool toLocal, SYSTEMTIME& out)
{
    if (!time)
        return false;
    FILETIME source = *time;
    if (toLocal && !FileTimeToLocalFileTime(time, &source))
        return false;
    return FileTimeToSystemTime(&source, &out) != FALSE;
}

// The shared path of the long and short forms; they differ only in the flags for date and clock.
// The buffer is written only at the very end, so a failed conversion leaves its old content in
// place.
bool FormatFileTime(const FILETIME* time, WCHAR* buffer, int count, bool dateOnly, bool toLocal,
                    DWORD dateFlags, DWORD timeFlags)
{
    if (!buffer || count <= 0)
        return false;
    SYSTEMTIME st;
    if (!ToSystemTime(time, toLocal, st))
        return false;
    WCHAR date[128];
    if (!GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, dateFlags, &st, nullptr, date, 128, nullptr))
        return false;
    if (dateOnly)
    {
        u16ncpy(buffer, static_cast<size_t>(count), date);
        return true;
    }
    WCHAR clock[64];
    if (!GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, timeFlags, &st, nullptr, clock, 64))
        return false;
    u16snprintf(buffer, static_cast<size_t>(count), u"%s, %s", date, clock);
    return true;
}

// Month lengths of the date filters: February always has 28 days.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// FILETIME ticks are plain 64-bit counts, which makes differences and sums simple integer
// arithmetic.
bool ToTicks(const SYSTEMTIME* time, ULONGLONG& ticks)
{
    FILETIME ft;
    if (!time || !SystemTimeToFileTime(time, &ft))
        return false;
    ticks = FileTimeToU64(ft);
    return true;
}

// Each unit is reduced to a factor of pixels per unit, so one direction multiplies and the other
// divides by the same number. With a reference width of 800, 50 percent gives 400 pixels; at 300
// dots per inch one centimetre gives about 118.11. When converting from pixels the reference sizes
// or the resolution are divisors and must not be zero.
void ScaleUnits(int unit, double referenceWidth, double& width, double referenceHeight, double& height,
                double dotsPerInch, bool toPixels)
{
    double factorX = 1.0;
    double factorY = 1.0;
    switch (unit)
    {
    case kUnitPercent:
        factorX = referenceWidth / 100.0;
        factorY = referenceHeight / 100.0;
        break;
    case kUnitCentimetres:
        factorX = factorY = dotsPerInch * 0.393700787402;
        break;
    case kUnitInches:
        factorX = factorY = dotsPerInch;
        break;
    default:
        // An unlisted unit is taken as pixels already, so both values stay as they are.
        return;
    }
    if (toPixels)
    {
        width = width * factorX;
        height = height * factorY;
    }
    else
    {
        width = width / factorX;
        height = height / factorY;
    }
}

// The first four bytes of a DIB header hold its own size, which tells the variants apart. They are
// copied out because the pointer need not be aligned for a DWORD.
DWORD HeaderSize(const void* header)
{
    DWORD size;
    std::memcpy(&size, header, sizeof size);
    return size;
}
} // namespace

bool FormatFileSize(WCHAR* buffer, int count, float bytes)
{
    return FormatSize(buffer, count, bytes);
}

bool FormatFileSize(WCHAR* buffer, int count, double bytes)
{
    return FormatSize(buffer, count, bytes);
}

bool FormatFileTimeLong(const FILETIME* time, WCHAR* buffer, int count, bool dateOnly, bool toLocal)
{
    return FormatFileTime(time, buffer, count, dateOnly, toLocal, DATE_LONGDATE, 0);
}

bool FormatFileTimeShort(const FILETIME* time, WCHAR* buffer, int count, bool dateOnly, bool toLocal)
{
    return FormatFileTime(time, buffer, count, dateOnly, toLocal, DATE_SHORTDATE, TIME_NOSECONDS);
}

bool FormatFileTimeClock(const FILETIME* time, WCHAR* buffer, int count, bool noSeconds, bool toLocal,
                         bool keepSeconds)
{
    if (!buffer || count <= 0)
        return false;
    SYSTEMTIME st;
    if (!ToSystemTime(time, toLocal, st))
        return false;
    const DWORD flags = noSeconds && !keepSeconds ? TIME_NOSECONDS : 0;
    WCHAR clock[64];
    if (!GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, flags, &st, nullptr, clock, 64))
        return false;
    u16ncpy(buffer, static_cast<size_t>(count), clock);
    return true;
}

// Subtracts like written arithmetic, borrowing from days to months to years; earlier must not lie
// after later. From 20 November 2019 to 10 February 2020, November lends 30 days, giving 20 days;
// the months become 2 - 11 - 1 + 12 = 2 and the years 0. The result tells whether a year was
// borrowed, not whether the call succeeded; null arguments also give false. Only year, month and
// day of the difference are written.
bool SystemDateDifference(const SYSTEMTIME* earlier, const SYSTEMTIME* later, SYSTEMTIME* difference)
{
    if (!earlier || !later || !difference)
        return false;
    int carry = 0;
    int borrowedDays = 0;
    if (earlier->wDay > later->wDay)
    {
        // A month outside the calendar borrows the longest month rather than reading past the table.
        const int month = earlier->wMonth;
        borrowedDays = month >= 1 && month <= 12 ? kMonthDays[month - 1] : 31;
        carry = 1;
    }
    const int days = later->wDay - earlier->wDay + borrowedDays;
    bool yearBorrowed = false;
    int months;
    // The carry counts here as well: equal months with a borrowed day already need twelve months
    // from the year.
    if (earlier->wMonth + carry > later->wMonth)
    {
        months = later->wMonth - earlier->wMonth - carry + 12;
        yearBorrowed = true;
    }
    else
    {
        months = later->wMonth - earlier->wMonth - carry;
    }
    const int years = later->wYear - earlier->wYear - (yearBorrowed ? 1 : 0);
    difference->wYear = static_cast<WORD>(years);
    difference->wMonth = static_cast<WORD>(months);
    difference->wDay = static_cast<WORD>(days);
    return yearBorrowed;
}

// The unit is a number of 100-nanosecond ticks, so 864000000000 measures in days and 36 hours give
// 1.5. The order of the two times does not matter. Zero stands for equal times as well as for a
// zero unit or a time that cannot be converted.
double SystemTimeDifference(ULONGLONG unit, const SYSTEMTIME* first, const SYSTEMTIME* second)
{
    ULONGLONG a;
    ULONGLONG b;
    if (unit == 0 || !ToTicks(first, a) || !ToTicks(second, b))
        return 0.0;
    const ULONGLONG distance = a > b ? a - b : b - a;
    return static_cast<double>(distance) / static_cast<double>(unit);
}

// A negative count goes back in time. The source is read completely before the result is written,
// so both may be the same object.
bool SystemTimeAdd(SYSTEMTIME* result, LONGLONG count, ULONGLONG unit, const SYSTEMTIME* time)
{
    ULONGLONG ticks;
    if (!result || !ToTicks(time, ticks))
        return false;
    // Computed in 128 bits so that an overflow is refused, not wrapped into another date.
    const __int128 sum =
        static_cast<__int128>(ticks) + static_cast<__int128>(count) * static_cast<__int128>(unit);
    // FILETIME conversion accepts only values below 2^63, so the upper limit is that of the signed
    // range although the ticks are unsigned.
    if (sum < 0 || sum >= (static_cast<__int128>(1) << 63))
        return false;
    const FILETIME ft = U64ToFileTime(static_cast<ULONGLONG>(sum));
    return FileTimeToSystemTime(&ft, result) != FALSE;
}

void UnitsToPixels(int unit, double referenceWidth, double& width, double referenceHeight, double& height,
                   double dotsPerInch)
{
    ScaleUnits(unit, referenceWidth, width, referenceHeight, height, dotsPerInch, true);
}

void PixelsToUnits(int unit, double referenceWidth, double& width, double referenceHeight, double& height,
                   double dotsPerInch)
{
    ScaleUnits(unit, referenceWidth, width, referenceHeight, height, dotsPerInch, false);
}

// Apart from the short core header, the header must have at least the 40 readable bytes of a
// BITMAPINFOHEADER. An explicit biClrUsed takes precedence over the bit count; zero there means
// the full table for the depth, such as 256 entries for 8 bits. Depths without a standard table
// give 0.
int DibColorCount(const void* bitmapHeader)
{
    if (!bitmapHeader)
        return 0;
    WORD bitCount;
    if (HeaderSize(bitmapHeader) == 12)
    {
        // BITMAPCOREHEADER: size, 16-bit width, height and planes, then the bit count.
        std::memcpy(&bitCount, static_cast<const BYTE*>(bitmapHeader) + 10, sizeof bitCount);
    }
    else
    {
        BITMAPINFOHEADER header;
        std::memcpy(&header, bitmapHeader, sizeof header);
        if (header.biClrUsed != 0)
            return static_cast<int>(header.biClrUsed);
        bitCount = header.biBitCount;
    }
    switch (bitCount)
    {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

int DibPaletteSize(const void* bitmapHeader)
{
    if (!bitmapHeader)
        return 0;
    // Core headers are followed by three-byte RGBTRIPLE entries, the others by four-byte RGBQUAD
    // ones: 256 colours take 768 or 1024 bytes.
    return DibColorCount(bitmapHeader) * (HeaderSize(bitmapHeader) == 12 ? 3 : 4);
}

// Works in place and needs a 24-bit DIB section; others are refused untouched. Only exact matches
// are replaced, so blended shades at edges keep their colour. True means the pixels were searched,
// even if none matched.
bool ReplaceBitmapColor(HBITMAP bitmap, COLORREF from, COLORREF to)
{
    DIBSECTION dib;
    // GetObjectW fills the whole DIBSECTION only for a DIB section; for a device-dependent bitmap
    // it returns the smaller size of BITMAP.
    if (!bitmap || GetObjectW(bitmap, sizeof dib, &dib) != static_cast<int>(sizeof dib))
        return false;
    if (dib.dsBm.bmBitsPixel != 24 || !dib.dsBm.bmBits)
        return false;
    // Pixels of a 24-bit DIB are stored blue first, the reverse of the order in COLORREF.
    const BYTE fromBgr[3] = {GetBValue(from), GetGValue(from), GetRValue(from)};
    const BYTE toBgr[3] = {GetBValue(to), GetGValue(to), GetRValue(to)};
    BYTE* rows = static_cast<BYTE*>(dib.dsBm.bmBits);
    const LONG height = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
    for (LONG y = 0; y < height; ++y)
    {
        // Rows are padded, so each start comes from the stride: five pixels use 15 bytes, but the
        // row takes 16.
        BYTE* p = rows + static_cast<ptrdiff_t>(y) * dib.dsBm.bmWidthBytes;
        for (LONG x = 0; x < dib.dsBm.bmWidth; ++x, p += 3)
        {
            if (std::memcmp(p, fromBgr, 3) == 0)
                std::memcpy(p, toBgr, 3);
        }
    }
    return true;
}

// The caller owns the returned bitmap and has to free it with DeleteObject. A picture larger than
// the target is cropped around its middle, as the offset turns negative: width 20 and picture
// width 32 give 10 - 16 = -6.
HBITMAP LoadBitmapCentered(HINSTANCE module, int width, int height, int pictureWidth, int pictureHeight,
                           int resourceId, COLORREF from, COLORREF background)
{
    // LR_CREATEDIBSECTION keeps the pixels in memory in the depth of the resource, which
    // ReplaceBitmapColor needs to reach them.
    auto* picture = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(resourceId & 0xFFFF), IMAGE_BITMAP,
                                                    pictureWidth, pictureHeight, LR_CREATEDIBSECTION));
    if (!picture)
        return nullptr;
    // The result is ignored on purpose of the flow: a picture that is not 24-bit is simply drawn
    // with its own colours.
    ReplaceBitmapColor(picture, from, background);
    HDC screen = GetDC(nullptr);
    HBITMAP result = CreateCompatibleBitmap(screen, width, height);
    HDC target = CreateCompatibleDC(screen);
    HDC source = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (result && target && source)
    {
        HGDIOBJ oldTarget = SelectObject(target, result);
        HGDIOBJ oldSource = SelectObject(source, picture);
        const RECT all{0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(target, &all, brush);
        DeleteObject(brush);
        BitBlt(target, width / 2 - pictureWidth / 2, height / 2 - pictureHeight / 2, pictureWidth, pictureHeight,
               source, 0, 0, SRCCOPY);
        // Both bitmaps must leave their device contexts before these are deleted, and the picture
        // cannot be deleted while it is still selected.
        SelectObject(source, oldSource);
        SelectObject(target, oldTarget);
    }
    if (source)
        DeleteDC(source);
    if (target)
        DeleteDC(target);
    DeleteObject(picture);
    return result;
}

namespace
{
// An edge left of or above the work area moves onto it, else one past its right or bottom moves back.
POINT KeepInWorkArea(POINT at, int width, int height, const RECT& work)
{
    if (at.x < work.left)
        at.x = work.left;
    else if (at.x + width > work.right)
        at.x = work.right - width;
    if (at.y < work.top)
        at.y = work.top;
    else if (at.y + height > work.bottom)
        at.y = work.bottom - height;
    return at;
}

// The position is in screen coordinates. The limits come from the work area, so the window also
// keeps clear of the taskbar; size, stacking order and activation stay unchanged.
bool MoveKeptInMonitor(HWND window, POINT at, HMONITOR monitor)
{
    RECT own{};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetWindowRect(window, &own) || !GetMonitorInfoW(monitor, &info))
        return false;
    at = KeepInWorkArea(at, own.right - own.left, own.bottom - own.top, info.rcWork);
    return SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}
} // namespace

void CenterWindow(HWND window, HWND reference)
{
    RECT own{}, over{};
    HMONITOR monitor = nullptr;
    if (!GetWindowRect(window, &own))
        return;
    // The desktop as reference means the monitor under the mouse pointer, not the whole desktop,
    // which may span several monitors. Centring uses the full monitor area; only the later
    // clamping respects the work area.
    if (reference == GetDesktopWindow())
    {
        POINT pointer{};
        GetCursorPos(&pointer);
        monitor = MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(monitor, &info))
            return;
        over = info.rcMonitor;
    }
    else
    {
        if (!GetWindowRect(reference, &over))
            return;
        monitor = MonitorFromWindow(reference, MONITOR_DEFAULTTOPRIMARY);
    }
    // Halved arithmetically: a window wider than the reference starts left of it.
    const POINT at{over.left + ((over.right - over.left - (own.right - own.left)) >> 1),
                   over.top + ((over.bottom - over.top - (own.bottom - own.top)) >> 1)};
    MoveKeptInMonitor(window, at, monitor);
}

// The monitor is chosen by the requested point, not by where the window is now; a point outside
// all monitors falls to the primary one.
bool MoveWindowIntoWorkArea(HWND window, int x, int y)
{
    // Window and monitor rectangles have to be read in the same unscaled pixels as x and y. The
    // context belongs to the thread, so it is put back afterwards; null means the switch failed
    // and there is nothing to restore.
    const DPI_AWARENESS_CONTEXT previous = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    const bool moved = MoveKeptInMonitor(window, POINT{x, y}, MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTOPRIMARY));
    if (previous)
        SetThreadDpiAwarenessContext(previous);
    return moved;
}

void GetDlgItemDouble(HWND dialog, int controlId, double& value)
{
    WCHAR text[349] = {};
    GetDlgItemTextW(dialog, controlId, text, 349);
    // The detour over UTF-8 is needed because std::stod has no overload for 16-bit text.
    value = std::stod(Utf16ToUtf8(U16View(text)));
}

void SetDlgItemDouble(HWND dialog, int controlId, double value)
{
    // Fixed notation of the largest double needs 309 digits, plus sign, separator and six
    // decimals, which fits well within 512.
    WCHAR text[512];
    u16snprintf(text, 512, u"%f", value);
    SetDlgItemTextW(dialog, controlId, text);
}
