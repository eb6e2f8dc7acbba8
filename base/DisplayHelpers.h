#pragma once
// What the user sees of sizes, times and units: file sizes and file times as texts, calendar
// differences for the date filters, conversions between pixels and print units, the colour
// counts of bitmap headers, windows placed on the right monitor and numbers in dialog fields. Buffers passed as (buffer, count) hold UTF-16 text and are always
// NUL-terminated inside their count, cut when longer.
#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/WinTypes.h"
#include "platform/user/UserTypes.h"

#include <cstdint>

// The count with "%4.0f" and "Bytes"; from 1000 on divided by 1024 with "%3.2f" and "KB", then
// "MB" and "GB" likewise; number and unit joined by a blank. The two forms differ only in the
// precision of the arithmetic. False for a null buffer or a count below 1.
bool FormatFileSize(WCHAR* buffer, int count, float bytes);
bool FormatFileSize(WCHAR* buffer, int count, double bytes);

// The file time (converted from UTC to local time first when asked) as the user locale's long
// date, or long date and time with seconds joined by "%s, %s". False for a null buffer, a count
// of 0 or a time that cannot be converted.
bool FormatFileTimeLong(const FILETIME* time, WCHAR* buffer, int count, bool dateOnly, bool toLocal);
// The same with the short date and the time without seconds.
bool FormatFileTimeShort(const FILETIME* time, WCHAR* buffer, int count, bool dateOnly, bool toLocal);
// The time of day in the user locale; seconds are left out when noSeconds is set and keepSeconds
// is clear.
bool FormatFileTimeClock(const FILETIME* time, WCHAR* buffer, int count, bool noSeconds, bool toLocal,
                         bool keepSeconds);

// Years, months and days from the earlier to the later date, with months of fixed length
// (February 28 days); only the year, month and day fields are read and written. Answers whether a
// year was borrowed.
bool SystemDateDifference(const SYSTEMTIME* earlier, const SYSTEMTIME* later, SYSTEMTIME* difference);
// The absolute difference of the two times in 100-ns ticks divided by the unit (ticks); 0 when a
// time cannot be converted or the unit is 0.
double SystemTimeDifference(ULONGLONG unit, const SYSTEMTIME* first, const SYSTEMTIME* second);
// The time plus count × unit ticks; false when the result lies outside the calendar.
bool SystemTimeAdd(SYSTEMTIME* result, LONGLONG count, ULONGLONG unit, const SYSTEMTIME* time);

// Units: 0 percent of the reference size, 1 pixels, 2 centimetres, 3 inches; other codes leave the
// values unchanged as pixels do.
enum
{
    kUnitPercent = 0,
    kUnitPixels = 1,
    kUnitCentimetres = 2,
    kUnitInches = 3
};
void UnitsToPixels(int unit, double referenceWidth, double& width, double referenceHeight, double& height,
                   double dotsPerInch);
void PixelsToUnits(int unit, double referenceWidth, double& width, double referenceHeight, double& height,
                   double dotsPerInch);

// Palette entries of a DIB from its header (the 12-byte core header or a BITMAPINFOHEADER or
// larger): the used-colour count when not zero (not for the core header), else 2, 16 or 256 for
// 1, 4 and 8 bits, 0 for other depths. The palette size is that × 3 bytes for the core header,
// × 4 for the others.
int DibColorCount(const void* bitmapHeader);
int DibPaletteSize(const void* bitmapHeader);

// Every pixel of a 24-bit DIB section equal to the from colour gets the to colour (COLORREF
// values); false for other bitmaps. Rows are walked with their padding.
bool ReplaceBitmapColor(HBITMAP bitmap, COLORREF from, COLORREF to);

// A bitmap of width x height filled with the background colour, the bitmap resource (loaded at the
// picture's size, its from colour replaced by the background as ReplaceBitmapColor does) copied into
// its centre at width/2 - picture width/2, height/2 - picture height/2. The caller owns it; null when
// the resource cannot be loaded.
HBITMAP LoadBitmapCentered(HINSTANCE module, int width, int height, int pictureWidth, int pictureHeight,
                           int resourceId, COLORREF from, COLORREF background);

// Centres the window over the reference window, or over the monitor under the pointer (the primary
// one when none) when the reference is the desktop window, and keeps it inside that monitor's work
// area: an edge left of or above it moves onto it, else one past its right or bottom moves back.
// Moves only: no size or z-order change.
void CenterWindow(HWND window, HWND reference);
// Moves the window to (x, y) kept inside the work area of the monitor holding that point (the
// primary one when none) as CenterWindow keeps it, working per-monitor DPI aware meanwhile; no
// activation, no z-order change. Answers the move's success.
bool MoveWindowIntoWorkArea(HWND window, int x, int y);

// The control's text (at most 348 units) as a double by the standard conversion. A text that holds
// no number throws std::invalid_argument, a value out of range std::out_of_range: the window
// framework's dialog procedure catches them, so the message being handled is abandoned.
void GetDlgItemDouble(HWND dialog, int controlId, double& value);
// The value formatted "%f" (six decimals) as the control's text.
void SetDlgItemDouble(HWND dialog, int controlId, double value);
