/*
 * Checks the display helpers against worked-out results: texts for sizes and times, date
 * arithmetic, unit conversion, bitmap headers and pixels, window placement and numbers in dialog
 * fields. Many tests walk a local table of cases and compare each result with the expected value
 * in the same row. FileTimeTexts pins the time zone and clears the locale variables, then restores
 * them. The Windows fixture reads the monitor and work area rectangles that the edge cases are
 * computed from, and destroys the windows a test made; its fixed positions need a screen large
 * enough to hold them.
 */
#include "base/DisplayHelpers.h"

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Time.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace
{
// Size and SizeF differ only in their argument type, so that the double and the float overload of
// FormatFileSize are both reached and can be held to the same text.
std::u16string Size(double bytes)
{
    char16_t buffer[64];
    EXPECT_TRUE(FormatFileSize(buffer, 64, bytes));
    return buffer;
}

std::u16string SizeF(float bytes)
{
    char16_t buffer[64];
    EXPECT_TRUE(FormatFileSize(buffer, 64, bytes));
    return buffer;
}

TEST(FormatFileSize, UnitSteps)
{
    // The unit changes at 1000, not at 1024, while the division is by 1024: 999 stays in bytes,
    // but 1000 / 1024 = 0.976 already reads as 0.98 KB. GB is the last step, so 5 × 1024 GB reads
    // as 5120.00 GB.
    struct Case
    {
        double bytes;
        const char16_t* expected;
    } cases[] = {
        {0, u"   0 Bytes"},           {999, u" 999 Bytes"},
        {1000, u"0.98 KB"},           {1023, u"1.00 KB"},
        {999.0 * 1024, u"999.00 KB"}, {1048576, u"1.00 MB"},
        {1073741824, u"1.00 GB"},     {5.0 * 1024 * 1024 * 1024 * 1024, u"5120.00 GB"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Size(c.bytes), c.expected);
        EXPECT_EQ(SizeF(static_cast<float>(c.bytes)), c.expected);
    }
}

TEST(FormatFileSize, CutBufferAndRefusals)
{
    // Five units hold four characters and the terminator, so "1.00 MB" loses its unit. A cut text
    // still counts as success; only a null buffer or a zero size is refused.
    char16_t buffer[5];
    EXPECT_TRUE(FormatFileSize(buffer, 5, 1048576.0));
    EXPECT_EQ(std::u16string(buffer), u"1.00");
    EXPECT_FALSE(FormatFileSize(nullptr, 5, 1.0));
    EXPECT_FALSE(FormatFileSize(buffer, 0, 1.0));
}

// Local time in a fixed zone, the program's own locale.
class FileTimeTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG", "TZ"})
        {
            const char* value = std::getenv(name);
            // The value is copied into a string before unsetenv, since the pointer from getenv
            // need not survive the change.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("TZ", "Europe/Berlin", 1);
        // The C library takes up a changed TZ when tzset is called, so it follows the change here
        // and again in TearDown.
        tzset();
    }
    void TearDown() override
    {
        for (auto& [name, value] : saved)
        {
            // A variable that was not set before is removed again; setting it to an empty text
            // would be a different state.
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        tzset();
    }
    static FILETIME Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
    {
        // The third field is the day of the week, which SystemTimeToFileTime ignores, so zero will
        // do.
        SYSTEMTIME t = {year, month, 0, day, hour, minute, second, 0};
        FILETIME ft;
        EXPECT_TRUE(SystemTimeToFileTime(&t, &ft));
        return ft;
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST_F(FileTimeTexts, LongShortAndClock)
{
    const FILETIME t = Utc(2024, 3, 5, 13, 7, 9); // 14:07:09 in Berlin
    char16_t buffer[128];
    ASSERT_TRUE(FormatFileTimeLong(&t, buffer, 128, false, true));
    EXPECT_EQ(std::u16string(buffer), u"Tuesday, March 5, 2024, 2:07:09 PM");
    ASSERT_TRUE(FormatFileTimeLong(&t, buffer, 128, true, false));
    EXPECT_EQ(std::u16string(buffer), u"Tuesday, March 5, 2024");
    // With the last flag false the time is not converted to the local zone: 13:07 UTC reads as
    // 1:07 PM, where the long form above, with the flag true, gives Berlin's 2:07:09.
    ASSERT_TRUE(FormatFileTimeShort(&t, buffer, 128, false, false));
    EXPECT_EQ(std::u16string(buffer), u"3/5/2024, 1:07 PM");
    struct Case
    {
        bool noSeconds;
        bool keepSeconds;
        const char16_t* expected;
    } clocks[] = {
        {false, false, u"2:07:09 PM"},
        {true, false, u"2:07 PM"},
        {true, true, u"2:07:09 PM"},
        {false, true, u"2:07:09 PM"},
    };
    for (const auto& c : clocks)
    {
        ASSERT_TRUE(FormatFileTimeClock(&t, buffer, 128, c.noSeconds, true, c.keepSeconds));
        EXPECT_EQ(std::u16string(buffer), c.expected);
    }
}

TEST_F(FileTimeTexts, RefusalsAndCuts)
{
    const FILETIME t = Utc(2024, 3, 5, 13, 7, 9);
    char16_t buffer[8];
    EXPECT_FALSE(FormatFileTimeLong(&t, nullptr, 8, false, false));
    EXPECT_FALSE(FormatFileTimeShort(&t, buffer, 0, false, false));
    EXPECT_FALSE(FormatFileTimeClock(nullptr, buffer, 8, false, false, false));
    // With all bits set the value has its top bit on, which is beyond what can be turned into a
    // calendar date, so the formatter has to report failure.
    const FILETIME outside = {0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_FALSE(FormatFileTimeLong(&outside, buffer, 8, false, false));
    // Eight units leave room for seven characters, so the year loses its last digit and the call
    // still succeeds.
    ASSERT_TRUE(FormatFileTimeShort(&t, buffer, 8, true, false));
    EXPECT_EQ(std::u16string(buffer), u"3/5/202");
}

SYSTEMTIME Day(WORD year, WORD month, WORD day)
{
    SYSTEMTIME t = {};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    return t;
}

// Days are borrowed from the month of the earlier date, and the return value tells whether a year
// was borrowed. For 15 November 2022 to 10 February 2023: 10 - 15 = -5, plus November's 30 gives
// 25 days; 2 - 11 - 1 = -10, plus 12 gives 2 months; 1 - 1 leaves 0 years.
TEST(SystemDateDifference, FixedMonthLengths)
{
    struct Case
    {
        SYSTEMTIME earlier;
        SYSTEMTIME later;
        int years;
        int months;
        int days;
        bool yearBorrowed;
    } cases[] = {
        {Day(2023, 1, 31), Day(2023, 3, 1), 0, 1, 1, false},   // January's 31 days borrowed
        {Day(2023, 2, 28), Day(2023, 3, 1), 0, 0, 1, false},   // February always 28
        {Day(2024, 2, 29), Day(2024, 3, 1), 0, 0, 0, false},   // no leap years
        {Day(2022, 11, 15), Day(2023, 2, 10), 0, 2, 25, true}, // November's 30, then a year
        {Day(2020, 5, 5), Day(2023, 5, 5), 3, 0, 0, false},
        {Day(2022, 12, 1), Day(2023, 1, 1), 0, 1, 0, true},
    };
    for (const auto& c : cases)
    {
        SYSTEMTIME d = {};
        EXPECT_EQ(SystemDateDifference(&c.earlier, &c.later, &d), c.yearBorrowed);
        EXPECT_EQ(d.wYear, c.years);
        EXPECT_EQ(d.wMonth, c.months);
        EXPECT_EQ(d.wDay, c.days);
    }
}

TEST(SystemDateDifference, MonthOutsideTheCalendarReadsNoTable)
{
    SYSTEMTIME a = Day(2023, 13, 20);
    SYSTEMTIME b = Day(2024, 2, 1);
    SYSTEMTIME d = {};
    SystemDateDifference(&a, &b, &d);
    // Month 13 has no length of its own, and the result shows 31 days being borrowed: 1 - 20 + 31
    // = 12.
    EXPECT_EQ(d.wDay, 12);
}

TEST(SystemTime, DifferenceAndAdd)
{
    SYSTEMTIME a = Day(2024, 1, 1);
    SYSTEMTIME b = Day(2024, 1, 2);
    b.wHour = 12;
    // One hour in FILETIME ticks of 100 nanoseconds: 3600 × 10,000,000. The unit is passed as a
    // tick count, so results come out in hours.
    const ULONGLONG hour = 36000000000ull;
    EXPECT_DOUBLE_EQ(SystemTimeDifference(hour, &a, &b), 36.0);
    // Swapping the two times gives the same number: the difference carries no sign.
    EXPECT_DOUBLE_EQ(SystemTimeDifference(hour, &b, &a), 36.0);
    // A unit of zero yields zero instead of a division by zero.
    EXPECT_DOUBLE_EQ(SystemTimeDifference(0, &a, &b), 0.0);
    SYSTEMTIME r;
    ASSERT_TRUE(SystemTimeAdd(&r, 36, hour, &a));
    EXPECT_EQ(r.wDay, 2);
    EXPECT_EQ(r.wHour, 12);
    ASSERT_TRUE(SystemTimeAdd(&r, -24, hour, &a));
    EXPECT_EQ(r.wYear, 2023);
    EXPECT_EQ(r.wMonth, 12);
    EXPECT_EQ(r.wDay, 31);
    // The year 2024 lies about 1.3e17 ticks after 1601, so taking away 2^62 (about 4.6e18) would
    // fall before the start of FILETIME.
    EXPECT_FALSE(SystemTimeAdd(&r, -1, 1ull << 62, &a));
    // Here the product itself, 2^80, does not fit in 64 bits, so it must be caught before the
    // addition.
    EXPECT_FALSE(SystemTimeAdd(&r, 1ll << 40, 1ull << 40, &a));
}

TEST(Units, ToPixelsAndBack)
{
    struct Case
    {
        int unit;
        double width;
        double height;
        double pixelsWide;
        double pixelsHigh;
    } cases[] = {
        {kUnitPercent, 50, 25, 400, 150}, // of 800 × 600
        {kUnitPixels, 12, 34, 12, 34},    {kUnitCentimetres, 2.54, 5.08, 300, 600},
        {kUnitInches, 2, 0.5, 600, 150},  {7, 12, 34, 12, 34},
    };
    for (const auto& c : cases)
    {
        double w = c.width;
        double h = c.height;
        UnitsToPixels(c.unit, 800, w, 600, h, 300);
        EXPECT_NEAR(w, c.pixelsWide, 1e-6);
        EXPECT_NEAR(h, c.pixelsHigh, 1e-6);
        PixelsToUnits(c.unit, 800, w, 600, h, 300);
        EXPECT_NEAR(w, c.width, 1e-9);
        EXPECT_NEAR(h, c.height, 1e-9);
    }
}

TEST(DibHeaders, ColorCountsAndPaletteSizes)
{
    // Palette entries take 4 bytes after a 40-byte header and 3 after the 12-byte one, so 16
    // colours need 64 or 48 bytes. A nonzero used count replaces the count implied by the depth,
    // which is how a 24-bit bitmap can have 5 entries and 20 bytes.
    struct Case
    {
        DWORD size;
        WORD bits;
        DWORD used;
        int colors;
        int paletteBytes;
    } cases[] = {
        {40, 1, 0, 2, 8},   {40, 4, 0, 16, 64}, {40, 8, 0, 256, 1024}, {40, 8, 17, 17, 68}, {40, 24, 0, 0, 0},
        {40, 24, 5, 5, 20}, {12, 4, 0, 16, 48}, {12, 8, 0, 256, 768},  {12, 24, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        BYTE header[40] = {};
        std::memcpy(header, &c.size, 4);
        if (c.size == 12)
        {
            // The 12-byte header has 16-bit width and height, which puts the bit count at offset
            // 10. It has no field for the number of colours used, so that value is not written.
            std::memcpy(header + 10, &c.bits, 2);
        }
        else
        {
            std::memcpy(header + 14, &c.bits, 2);
            std::memcpy(header + 32, &c.used, 4);
        }
        EXPECT_EQ(DibColorCount(header), c.colors);
        EXPECT_EQ(DibPaletteSize(header), c.paletteBytes);
    }
}

// The pixel memory belongs to the bitmap: the address stored in pixels is valid until DeleteObject
// is called on the returned handle.
HBITMAP MakeDib(int width, int height, int bits, void** pixels)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    return CreateDIBSection(nullptr, &info, 0, pixels, nullptr, 0);
}

TEST(ReplaceBitmapColor, TwentyFourBitsOnlyWithPaddedRows)
{
    void* bits = nullptr;
    HBITMAP dib = MakeDib(3, 2, 24, &bits); // rows of 9 bytes padded to 12
    ASSERT_TRUE(dib);
    BYTE* p = static_cast<BYTE*>(bits);
    // Pixels are stored as blue, green, red, so RGB(0x10, 0x20, 0x30) appears as 0x30, 0x20, 0x10.
    // The padding of both rows holds that same colour on purpose, to catch a loop that runs over
    // the stride instead of the width.
    const BYTE rows[24] = {0x30, 0x20, 0x10, 1,    2,    3,    0x30, 0x20, 0x10, 0x30, 0x20, 0x10,
                           0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 9,    9,    9,    0x30, 0x20, 0x10};
    std::memcpy(p, rows, 24);
    ASSERT_TRUE(ReplaceBitmapColor(dib, RGB(0x10, 0x20, 0x30), RGB(0xAA, 0xBB, 0xCC)));
    const BYTE expected[24] = {0xCC, 0xBB, 0xAA, 1,    2,    3,    0xCC, 0xBB, 0xAA, 0x30, 0x20, 0x10,
                               0xCC, 0xBB, 0xAA, 0xCC, 0xBB, 0xAA, 9,    9,    9,    0x30, 0x20, 0x10};
    EXPECT_EQ(std::memcmp(p, expected, 24), 0); // the padding bytes keep their values
    DeleteObject(dib);

    HBITMAP dib32 = MakeDib(2, 2, 32, &bits);
    ASSERT_TRUE(dib32);
    // Each pixel now matches the colour to be replaced, so unchanged bytes show that the depth was
    // refused and not merely that nothing matched.
    std::memset(bits, 0x10, 16);
    EXPECT_FALSE(ReplaceBitmapColor(dib32, RGB(0x10, 0x10, 0x10), RGB(0, 0, 0)));
    EXPECT_EQ(static_cast<BYTE*>(bits)[0], 0x10);
    DeleteObject(dib32);
    EXPECT_FALSE(ReplaceBitmapColor(nullptr, 0, 0));
}

// Top-level windows of a plain class, destroyed with the test.
class Windows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TvqDisplayHelpersTest";
        RegisterClassExW(&wc);
        MONITORINFO info{};
        // GetMonitorInfoW uses cbSize to tell which structure it was given, so it is set before
        // the call.
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
        monitor = info.rcMonitor;
        work = info.rcWork;
    }
    void TearDown() override
    {
        for (HWND w : made)
            DestroyWindow(w);
    }
    HWND Make(int x, int y, int width, int height)
    {
        // A popup has no caption or frame here, so it takes exactly the position and size asked
        // for, which the pixel comparisons rely on.
        HWND w = CreateWindowExW(0, u"TvqDisplayHelpersTest", u"", WS_POPUP, x, y, width, height, nullptr, nullptr,
                                 nullptr, nullptr);
        EXPECT_NE(w, nullptr);
        made.push_back(w);
        return w;
    }
    static POINT TopLeft(HWND w)
    {
        RECT r{};
        GetWindowRect(w, &r);
        return POINT{r.left, r.top};
    }
    static SIZE SizeOf(HWND w)
    {
        RECT r{};
        GetWindowRect(w, &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }

    RECT monitor{}, work{};
    std::vector<HWND> made;
};

TEST_F(Windows, CenterWindowOverAWindowKeptInTheWorkArea)
{
    // The position is the reference's corner plus half the difference in size: 100 + (800 - 400) /
    // 2 = 300. In the third row the difference is -1; an arithmetic shift makes that -1 and gives
    // 499, where a plain division by 2 would round to 0 and give 500.
    struct Case
    {
        RECT reference; // left, top, width, height
        SIZE size;
        POINT expected;
    } cases[] = {
        {{100, 100, 800, 600}, {400, 300}, {300, 250}},
        {{500, 400, 101, 100}, {50, 50}, {525, 425}},
        // Halved arithmetically: one pixel wider than the reference starts one pixel left of it.
        {{500, 400, 100, 100}, {101, 101}, {499, 399}},
        // Past the right and bottom of the work area: moved back onto it.
        {{work.right - 220, work.bottom - 140, 200, 100}, {400, 300}, {work.right - 400, work.bottom - 300}},
        // Left of and above it: onto its left and top edges.
        {{-300, -200, 200, 100}, {400, 300}, {work.left, work.top}},
    };
    for (const Case& c : cases)
    {
        HWND reference = Make(c.reference.left, c.reference.top, c.reference.right, c.reference.bottom);
        // The window starts away from the centred positions, so a call that moves nothing shows up
        // as a failure.
        HWND window = Make(7, 9, c.size.cx, c.size.cy);
        CenterWindow(window, reference);
        const POINT at = TopLeft(window);
        EXPECT_EQ(at.x, c.expected.x) << c.reference.left << "," << c.reference.top;
        EXPECT_EQ(at.y, c.expected.y) << c.reference.left << "," << c.reference.top;
        EXPECT_EQ(SizeOf(window).cx, c.size.cx);
        EXPECT_EQ(SizeOf(window).cy, c.size.cy);
    }
}

TEST_F(Windows, CenterWindowOverTheDesktopUsesTheMonitorUnderThePointer)
{
    SetCursorPos(50, 50);
    HWND window = Make(0, 0, 400, 300);
    CenterWindow(window, GetDesktopWindow());
    // Over the desktop the centre is that of the whole monitor, not of the work area; the work
    // area only limits the result.
    EXPECT_EQ(TopLeft(window).x, monitor.left + (monitor.right - monitor.left - 400) / 2);
    EXPECT_EQ(TopLeft(window).y, monitor.top + (monitor.bottom - monitor.top - 300) / 2);
    // A window larger than the work area: its top-left corner on the work area's.
    HWND large = Make(0, 0, (work.right - work.left) + 100, (work.bottom - work.top) + 100);
    // Such a window cannot satisfy both edges, and the left and top ones win, which keeps its
    // upper left corner reachable.
    CenterWindow(large, GetDesktopWindow());
    EXPECT_EQ(TopLeft(large).x, work.left);
    EXPECT_EQ(TopLeft(large).y, work.top);
}

TEST_F(Windows, MoveWindowIntoWorkAreaClampsAndKeepsTheThreadsDpiContext)
{
    struct Case
    {
        POINT to;
        POINT expected;
    } cases[] = {
        {{200, 100}, {200, 100}},
        {{work.right - 10, work.bottom - 10}, {work.right - 100, work.bottom - 50}},
        {{-50, -40}, {work.left, work.top}},
        // A point on no monitor: the primary one's work area.
        {{-5000, 20}, {work.left, 20}},
    };
    // The context belongs to the thread, so a change left behind would alter how later calls see
    // coordinates. It is compared after each successful move and after the refused null window.
    const DPI_AWARENESS_CONTEXT before = GetThreadDpiAwarenessContext();
    for (const Case& c : cases)
    {
        HWND window = Make(0, 0, 100, 50);
        EXPECT_TRUE(MoveWindowIntoWorkArea(window, c.to.x, c.to.y));
        EXPECT_EQ(TopLeft(window).x, c.expected.x) << c.to.x << "," << c.to.y;
        EXPECT_EQ(TopLeft(window).y, c.expected.y) << c.to.x << "," << c.to.y;
        EXPECT_EQ(GetThreadDpiAwarenessContext(), before);
    }
    EXPECT_FALSE(MoveWindowIntoWorkArea(nullptr, 0, 0));
    EXPECT_EQ(GetThreadDpiAwarenessContext(), before);
}

TEST(LoadBitmapCentered, ThePictureInTheMiddleOnTheBackground)
{
    const COLORREF blue = RGB(0, 0, 255);
    HBITMAP bitmap = LoadBitmapCentered(GetModuleHandleW(nullptr), 40, 30, 16, 16, 300, RGB(255, 0, 255), blue);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 40);
    EXPECT_EQ(info.bmHeight, 30);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    struct Case
    {
        POINT at;
        COLORREF colour;
    } cases[] = {
        {{0, 0}, blue},
        {{12, 7}, RGB(0, 255, 0)},      // the picture's first pixel at (40/2 - 8, 30/2 - 8)
        {{27, 22}, RGB(255, 255, 0)},   // its last
        {{11, 7}, blue},  {{12, 6}, blue}, {{28, 22}, blue}, {{27, 23}, blue},
        {{13, 7}, blue},                // its magenta frame took the background
        {{20, 15}, RGB(128, 128, 128)}, // its inside kept its grey
        {{39, 29}, blue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPixel(dc, c.at.x, c.at.y), c.colour) << c.at.x << "," << c.at.y;
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back in first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);

    EXPECT_EQ(LoadBitmapCentered(GetModuleHandleW(nullptr), 40, 30, 16, 16, 301, 0, 0), nullptr);
}

TEST_F(Windows, DialogFieldsHoldNumbersWithSixDecimals)
{
    HWND dialog = Make(0, 0, 200, 100);
    // For a child window the menu argument carries the control identifier, here 11, by which the
    // dialog functions find the field.
    HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(11)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SetDlgItemDouble(dialog, 11, 2.5);
    WCHAR text[64] = {};
    GetWindowTextW(edit, text, 64);
    EXPECT_EQ(std::u16string(text), u"2.500000");
    double value = 0;
    GetDlgItemDouble(dialog, 11, value);
    EXPECT_EQ(value, 2.5);
    // Reading skips leading blanks and stops at the first character that cannot belong to the
    // number, so "xyz" is ignored and -1e3 gives -1000.
    SetWindowTextW(edit, u"  -1e3xyz");
    GetDlgItemDouble(dialog, 11, value);
    EXPECT_EQ(value, -1000.0);

    // The 7 is a marker: the last check shows that none of the three failed reads below wrote to
    // the caller's variable.
    value = 7;
    SetWindowTextW(edit, u"abc");
    EXPECT_THROW(GetDlgItemDouble(dialog, 11, value), std::invalid_argument);
    SetWindowTextW(edit, u"1e999");
    EXPECT_THROW(GetDlgItemDouble(dialog, 11, value), std::out_of_range);
    SetWindowTextW(edit, u"");
    EXPECT_THROW(GetDlgItemDouble(dialog, 11, value), std::invalid_argument);
    EXPECT_EQ(value, 7);
}
} // namespace
