// The calendar: its dates, its pages drawn at two resolutions and probed by pixels, the job's files
// (PNG names, the PDF's pages, no page picture left behind), its settings and the personal-days file.
#include "tools/creative/CreateCalendar.h"
#include "tools/creative/PersonalDays.h"

#include "base/NLanguage.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Checks the calendar code from its date arithmetic up to whole jobs. The plain tests call the
// date, name and parsing functions directly, while those on CalendarTest get a temporary folder,
// settings for 2027 and a context with English names. Page tests create an image, draw into it and
// then probe it through PixelAt and CountColour, using marker colours to tell one drawn element
// from another. Job tests run CreateCalendarPages and compare context.outputFiles with what is on
// disk. PDF pages are counted by the external pdfinfo tool, run through a shell pipe.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The sed expression keeps only the number after "Pages:". Without any output, as when pdfinfo is
// not installed or cannot read the file, the result is -1, which no expected page count matches.
int PdfPages(const std::string& path)
{
    const std::string out = Shell("pdfinfo '" + path + "' 2>/dev/null | sed -n 's/^Pages: *//p'");
    return out.empty() ? -1 : std::atoi(out.c_str());
}

NString Wide(const std::string& text)
{
    return NString(Utf8ToUtf16(text).c_str());
}

std::string Narrow(const NString& text)
{
    return Utf16ToUtf8(std::u16string(text ? static_cast<const char16_t*>(text) : u""));
}

// Takes y from the top, whereas the image counts its rows from the bottom: in a picture 40 high, y
// 0 reads row 39. The bytes lie in the order blue, green, red, hence the reversed indexes. There
// is no range check, so callers must stay inside the image.
COLORREF PixelAt(const NImage& image, int x, int y)
{
    const BYTE* p = image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
    return RGB(p[2], p[1], p[0]);
}

// Pixels of exactly this colour within the rectangle.
int CountColour(const NImage& image, COLORREF colour, int left, int top, int right, int bottom)
{
    // Right and bottom are exclusive, so neighbouring rectangles can share an edge without
    // counting a pixel twice. The match is exact: a pixel blended at a smoothed edge does not
    // count.
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            n += PixelAt(image, x, y) == colour;
    return n;
}

// Gives each test its own folder and fresh settings, so no test sees the files of another. Tests
// that write pages make the "out" folder themselves.
class CalendarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pictures are saved and loaded through the registered formats, so this comes before any
        // test calls Picture.
        RegisterBuiltInFormats();
        // This must be a writable array, since mkdtemp replaces the X characters in place with the
        // folder's unique ending.
        char pattern[] = "/tmp/tvq-calendar-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "config");
        // The old value is read before setenv overwrites it. An empty string stands for "not set",
        // and TearDown then removes the variable.
        oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        // Temporary files are directed into a folder of the test's own, so a page picture left
        // behind shows up in Listing(dir / "tmp").
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        settings = CalendarSettings();
        settings.year = 2027;
        // This is the lowest resolution that settings are allowed, which keeps the pages small:
        // 595 by 841 pixels for an upright one.
        settings.dpi = 72;
        context.monthNames = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                              u"July",    u"August",   u"September", u"October", u"November", u"December"};
        // The names start with Monday, matching the column order used when weekStartsOnSunday is
        // off.
        context.weekdayNames = {u"Mo", u"Tu", u"We", u"Th", u"Fr", u"Sa", u"Su"};
    }
    void TearDown() override
    {
        if (oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp.c_str(), 1);
        fs::remove_all(dir);
    }

    // A red picture (upright or lying) in the test's folder.
    NString Picture(const std::string& name, int width = 60, int height = 40)
    {
        NImage picture(width, height, 24, RGB(220, 0, 0));
        const std::string path = (dir / name).string();
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns one. SaveImageFile reports success as 0.
        EXPECT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), 0, nullptr), 0);
        return Wide(path);
    }
    // The names always start again at p0.png, so a second call in the same test writes over the
    // pictures of the first.
    std::vector<NString> Pictures(int n)
    {
        std::vector<NString> files;
        for (int i = 0; i < n; ++i)
            files.push_back(Picture("p" + std::to_string(i) + ".png"));
        return files;
    }
    NString Output(const std::string& name) const { return Wide((dir / "out" / name).string()); }
    // A missing folder gives an empty list, just like an empty one. The names are sorted because
    // directory_iterator promises no order.
    std::vector<std::string> Listing(const fs::path& folder) const
    {
        std::vector<std::string> names;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    std::string oldTmp;
    CalendarSettings settings;
    CCreateCalendar context;
};

struct MonthLength
{
    int month, year, days;
};

TEST(CalendarDates, MonthLengthsFollowTheGregorianLeapRule)
{
    // The century years carry the rule: 2100 divides by 100 but not by 400 and has 28 days in
    // February, while 2000 divides by 400 and has 29.
    const MonthLength cases[] = {{2, 2024, 29}, {2, 2100, 28}, {2, 2000, 29}, {2, 2027, 28}, {1, 2027, 31},
                                 {4, 2027, 30}, {7, 2027, 31}, {8, 2027, 31}, {9, 2027, 30}, {12, 2027, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(CCreateCalendar::DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    // The second argument switches the century exception. With false, 2100 counts as a leap year
    // because it divides by 4; with true it does not.
    EXPECT_TRUE(CCreateCalendar::IsLeapYear(2100, false));
    EXPECT_FALSE(CCreateCalendar::IsLeapYear(2100, true));
}

// Both columns count from 0. The Sunday-first one is the Monday-first one moved on by one and
// wrapped at seven: a Saturday is 5 and 6, a Sunday 6 and 0.
struct FirstDay
{
    int month, year, mondayFirst, sundayFirst;
};

TEST(CalendarDates, TheFirstOfTheMonthLandsInItsColumnForBothWeekStarts)
{
    const FirstDay cases[] = {
        {1, 2024, 0, 1},  // a Monday
        {9, 2024, 6, 0},  // a Sunday
        {3, 2027, 0, 1},  // a Monday
        {12, 2024, 6, 0}, // a Sunday
        {2, 2026, 6, 0},  // a Sunday
        {6, 2024, 5, 6},  // a Saturday
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CCreateCalendar::DayOfWeek(1, c.month, c.year, true, false), c.mondayFirst)
            << c.month << "/" << c.year;
        EXPECT_EQ(CCreateCalendar::DayOfWeek(1, c.month, c.year, true, true), c.sundayFirst)
            << c.month << "/" << c.year;
    }
    // December 2024 begins in the seventh column and, with 31 days, ends in the sixth row.
    const int offset = CCreateCalendar::DayOfWeek(1, 12, 2024, true, false);
    // The offset 6 plus 31 days less one is 36, and 36 / 7 gives row 5 counted from 0. A month
    // grid therefore needs six rows.
    EXPECT_EQ((offset + CCreateCalendar::DaysInMonth(12, 2024) - 1) / 7, 5);
}

TEST(CalendarDates, OfTwoEqualPersonalDaysTheFirstIsFound)
{
    // The result is an index into the list, or -1. Looking up month 3, day 5 must not find the
    // entry for month 5, day 3, so the order of month and day counts.
    const std::vector<PersonalDay> days = {{5, 3, u"Anna"}, {12, 24, u"Eve"}, {12, 24, u"Other"}};
    EXPECT_EQ(CCreateCalendar::FindPersonalDay(days, 12, 24), 1);
    EXPECT_EQ(CCreateCalendar::FindPersonalDay(days, 5, 3), 0);
    EXPECT_EQ(CCreateCalendar::FindPersonalDay(days, 3, 5), -1);
}

TEST(CalendarDates, ShortNameListsGiveEmptyNames)
{
    CCreateCalendar context;
    // Month numbers start at 1 and weekday numbers at 0, so 0 is already outside the months. The
    // result must be an empty string and not null, since std::u16string cannot be built from a
    // null pointer.
    context.monthNames = {u"January"};
    EXPECT_EQ(std::u16string(context.MonthName(1)), u"January");
    EXPECT_EQ(std::u16string(context.MonthName(12)), u"");
    EXPECT_EQ(std::u16string(context.MonthName(0)), u"");
    EXPECT_EQ(std::u16string(context.WeekdayName(6)), u"");
}

TEST(CalendarNames, SundayFirstWeeksMoveTheLastWeekdayToTheFront)
{
    NLanguage language;
    const std::u16string file =
        u"[Dlg_CreateCalendar]\r\nMonths=Jan|Feb|Mar\r\nWeekdays=Mo|Tu|We|Th|Fr|Sa|Su\r\n";
    // The text is passed with its length and stands in for a language file; the lists are split at
    // the bars.
    language.LoadFromUnits(file.data(), file.size());
    CalendarSettings settings;
    CCreateCalendar context;
    FillCalendarNames(context, settings, &language);
    EXPECT_EQ(std::u16string(context.WeekdayName(0)), u"Mo");
    EXPECT_EQ(std::u16string(context.MonthName(3)), u"Mar");
    EXPECT_EQ(std::u16string(context.MonthName(4)), u""); // a short list
    settings.weekStartsOnSunday = true;
    FillCalendarNames(context, settings, &language);
    EXPECT_EQ(std::u16string(context.WeekdayName(0)), u"Su");
    EXPECT_EQ(std::u16string(context.WeekdayName(6)), u"Sa");
    // Without a language the names of the earlier call must go too, otherwise "Su" would still be
    // found here.
    FillCalendarNames(context, settings, nullptr);
    EXPECT_EQ(std::u16string(context.WeekdayName(0)), u"");
}

struct PageSize
{
    int style, dpi, width, height;
};

TEST(CalendarPages, APageIsA4UprightForClassicAndLyingForTheOthers)
{
    // A4 is 210 by 297 mm, and the sizes are cut, not rounded: 297 / 25.4 * 150 is 1753.9 and
    // gives 1753. At 72 dpi, 841.9 gives 841.
    const PageSize cases[] = {{0, 150, 1240, 1753}, {1, 150, 1753, 1240}, {2, 150, 1753, 1240},
                              {3, 150, 1753, 1240}, {0, 300, 2480, 3507}, {1, 72, 841, 595}};
    for (const auto& c : cases)
    {
        NImage page;
        ASSERT_TRUE(CreateCalendarPageImage(page, c.style, c.dpi));
        EXPECT_EQ(page.width, c.width) << c.style << " at " << c.dpi;
        EXPECT_EQ(page.height, c.height) << c.style << " at " << c.dpi;
        EXPECT_EQ(page.dpiX, static_cast<uint32_t>(c.dpi));
    }
    NImage none;
    // A resolution of 0 would give a page without pixels, so it is refused.
    EXPECT_FALSE(CreateCalendarPageImage(none, 0, 0));
}

TEST_F(CalendarTest, ThePictureLiesInItsHalfOfThePageAtBothResolutions)
{
    const NString red = Picture("red.png", 300, 200);
    for (int dpi : {150, 300})
    {
        // Drawing measures are given for 150 dpi, so Scale is 1 there and 2 at 300. It must be set
        // along with the page's resolution, or the drawing would not fit the page.
        context.Scale = dpi / 150.0f;
        settings.addDropShadow = false;
        settings.style = kCalendarClassic;
        NImage classic;
        ASSERT_TRUE(CreateCalendarPageImage(classic, settings.style, dpi));
        ASSERT_TRUE(DrawCalendarPicture(context, settings, classic, red));
        // The probe is the middle of the upper half, at 150 dpi the pixel 620, 438. The count
        // after it shows that no picture colour reaches the lower half.
        EXPECT_EQ(PixelAt(classic, classic.width / 2, classic.height / 4), RGB(220, 0, 0)) << dpi;
        EXPECT_EQ(
            CountColour(classic, RGB(220, 0, 0), 0, classic.height / 2 + 1, classic.width, classic.height),
            0);

        settings.style = kCalendarModern;
        NImage modern;
        ASSERT_TRUE(CreateCalendarPageImage(modern, settings.style, dpi));
        ASSERT_TRUE(DrawCalendarPicture(context, settings, modern, red));
        // Here the picture belongs on the left, so the probe lies a quarter of the way across, and
        // the rightmost quarter must hold none of its colour.
        EXPECT_EQ(PixelAt(modern, modern.width / 4, modern.height * 2 / 5), RGB(220, 0, 0)) << dpi;
        EXPECT_EQ(CountColour(modern, RGB(220, 0, 0), modern.width * 3 / 4, 0, modern.width, modern.height),
                  0);
    }
}

TEST_F(CalendarTest, TheClassicFrameKeepsItsMarginOfThirtyUnits)
{
    settings.style = kCalendarClassic;
    // Nearly pure blue marks the lines, so that the scan below cannot take another part of the
    // page for the frame.
    settings.colorLines = RGB(0, 0, 250);
    settings.addDropShadow = true;
    for (int dpi : {150, 300})
    {
        context.Scale = dpi / 150.0f;
        NImage page;
        ASSERT_TRUE(CreateCalendarPageImage(page, settings.style, dpi));
        ASSERT_TRUE(RenderCalendarPage(context, settings, page, 2027, 3));
        const int d = 30 * dpi / 150;
        const int g = 15 * dpi / 150;
        // This row runs through the middle of the lower half, below a gap of g. At 150 dpi the
        // page is 1753 high, so y is 876 + 15 + 430 = 1321.
        const int y = page.height / 2 + g + (page.height / 2 - g) / 2;
        int first = -1;
        // The scan goes inwards from the left edge and stops at the first line pixel. If there is
        // none, first stays -1 and the lower bound below fails.
        for (int x = 0; x < page.width / 4 && first < 0; ++x)
            if (PixelAt(page, x, y) == RGB(0, 0, 250))
                first = x;
        // One pixel of play either side allows for rounding; the margin itself must grow from 30
        // pixels at 150 dpi to 60 at 300.
        EXPECT_GE(first, d - 1) << dpi;
        EXPECT_LE(first, d + 1) << dpi;
    }
}

TEST_F(CalendarTest, ModernCellsKeepTheirCornerAtEveryResolution)
{
    settings.style = kCalendarModern;
    settings.colorLines = RGB(0, 0, 250);
    for (int dpi : {150, 300})
    {
        context.Scale = dpi / 150.0f;
        NImage page;
        ASSERT_TRUE(CreateCalendarPageImage(page, settings.style, dpi));
        ASSERT_TRUE(RenderCalendarPage(context, settings, page, 2027, 3));
        const int d = 30 * dpi / 150, f = 20 * dpi / 150;
        // x0 is the left edge of the first day column in the right half. For the page 1753 wide at
        // 150 dpi it is 30 + 876 + 20 + 30 = 956, and cw is 717 / 7 = 102.
        const int x0 = d + page.width / 2 + f + d;
        const int cw = (page.width - 2 * d - f - x0) / 7;
        // Down the first column's middle: the header's top line, then the grid's top line.
        int headerTop = -1, gridTop = -1;
        // The first line pixel is the header's top. A later one counts as the grid only when it
        // lies more than 3 rows lower, so a thick header line is not taken for both.
        for (int y = 2 * d + f - 2; y < page.height / 2 && gridTop < 0; ++y)
        {
            const bool line = PixelAt(page, x0 + cw / 2, y) == RGB(0, 0, 250);
            if (line && headerTop < 0)
                headerTop = y;
            else if (line && headerTop >= 0 && y > headerTop + 3)
                gridTop = y;
        }
        // The test stops here when no grid line was found, since the probes below are measured
        // from gridTop.
        ASSERT_GT(gridTop, 0) << dpi;
        // The 35-pixel corner leaves the cell's very corner open, its side straight below it.
        EXPECT_NE(PixelAt(page, x0, gridTop + 4), RGB(0, 0, 250)) << dpi;
        // The strip is three pixels wide and one row high, and exactly one of its pixels must be
        // line. The offsets 4 and 24 are the same at both resolutions, so a corner that grew with
        // Scale could show up here.
        EXPECT_EQ(CountColour(page, RGB(0, 0, 250), x0 - 1, gridTop + 24, x0 + 2, gridTop + 25), 1) << dpi;
    }
}

TEST_F(CalendarTest, APersonalDayIsOutlinedInTheHolidayColour)
{
    // Lines and day numbers get other colours, so that neither adds to the count of green pixels.
    settings.colorHolidays = RGB(0, 200, 0);
    settings.colorLines = RGB(128, 128, 128);
    settings.colorDays = RGB(0, 0, 0);
    for (int style : {kCalendarClassic, kCalendarModern, kCalendarInformational})
    {
        settings.style = style;
        context.Scale = 1;
        int counts[2] = {};
        // The same month is drawn without and with the personal day. Only the difference is
        // judged, because the page may hold the holiday colour anyway.
        for (int withDay = 0; withDay < 2; ++withDay)
        {
            settings.personalDays.clear();
            if (withDay)
                settings.personalDays.push_back({3, 10, u"Birthday"});
            NImage page;
            ASSERT_TRUE(CreateCalendarPageImage(page, style, 150));
            ASSERT_TRUE(RenderCalendarPage(context, settings, page, 2027, 3));
            counts[withDay] = CountColour(page, RGB(0, 200, 0), 0, 0, page.width, page.height);
        }
        // The outline alone adds at least the cell's width in that colour.
        EXPECT_GT(counts[1] - counts[0], 100) << "style " << style;
    }
}

TEST_F(CalendarTest, TheWholeYearPutsJanuaryTopLeftAndDecemberBottomRight)
{
    settings.style = kCalendarWholeYear;
    settings.colorHolidays = RGB(0, 200, 0);
    context.Scale = 1;
    // Draws the year with one personal day on the 15th of the given month and counts the holiday
    // colour in one cell of a grid of 4 by 3 months. At 150 dpi a cell is 438 by 413 pixels.
    auto countIn = [&](int month, int column, int row)
    {
        settings.personalDays = {{month, 15, u"X"}};
        NImage page;
        EXPECT_TRUE(CreateCalendarPageImage(page, settings.style, 150));
        EXPECT_TRUE(RenderCalendarPage(context, settings, page, 2027, 1));
        const int bw = page.width / 4, bh = page.height / 3;
        return CountColour(page, RGB(0, 200, 0), bw * column, bh * row, bw * (column + 1), bh * (row + 1));
    };
    settings.personalDays.clear();
    NImage plain;
    ASSERT_TRUE(CreateCalendarPageImage(plain, settings.style, 150));
    RenderCalendarPage(context, settings, plain, 2027, 1);
    const int bw = plain.width / 4, bh = plain.height / 3;
    // The same cells are counted without any personal day, as the holiday colour may occur there
    // already. The marked day has to add more than 20 pixels.
    const int plainTopLeft = CountColour(plain, RGB(0, 200, 0), 0, 0, bw, bh);
    const int plainBottomRight = CountColour(plain, RGB(0, 200, 0), bw * 3, bh * 2, bw * 4, bh * 3);
    EXPECT_GT(countIn(1, 0, 0), plainTopLeft + 20);
    // December is the twelfth cell: (12 - 1) % 4 is column 3 and (12 - 1) / 4 is row 2.
    EXPECT_GT(countIn(12, 3, 2), plainBottomRight + 20);
}

TEST_F(CalendarTest, AStyleOutsideTheFourLeavesThePageWhite)
{
    // The styles run from 0 to 3, so 4 is the first number outside. Both drawing calls must report
    // success and still change no pixel: all 841 * 595 stay white.
    settings.style = 4;
    NImage page;
    ASSERT_TRUE(CreateCalendarPageImage(page, kCalendarModern, 72));
    EXPECT_TRUE(DrawCalendarPicture(context, settings, page, Picture("any.png")));
    EXPECT_TRUE(RenderCalendarPage(context, settings, page, 2027, 5));
    EXPECT_EQ(CountColour(page, RGB(255, 255, 255), 0, 0, page.width, page.height), page.width * page.height);
}

TEST_F(CalendarTest, ThirteenPicturesFromMarchGiveThirteenMonthsOfPages)
{
    fs::create_directories(dir / "out");
    // The start month counts from 0, so 2 is March.
    settings.startMonth = 2;
    settings.addDropShadow = false; // only the names matter here
    const std::vector<NString> files = Pictures(13);
    NString error;
    ASSERT_TRUE(CreateCalendarPages(context, settings, Output("TVQ_Calendar.png"), files, {}, error))
        << Narrow(error);
    ASSERT_EQ(context.outputFiles.size(), 13u);
    EXPECT_EQ(Narrow(context.outputFiles.front()), (dir / "out" / "TVQ_Calendar - 2027 03.png").string());
    // The thirteenth page lies twelve months after the first, so the year in its name moves on to
    // 2028. Year and month are put between the name and its extension.
    EXPECT_EQ(Narrow(context.outputFiles.back()), (dir / "out" / "TVQ_Calendar - 2028 03.png").string());
    EXPECT_EQ(Listing(dir / "out").size(), 13u);
}

TEST_F(CalendarTest, TheWholeYearStyleGivesOneYearAPage)
{
    fs::create_directories(dir / "out");
    settings.style = kCalendarWholeYear;
    const std::vector<NString> files = Pictures(10);
    NString error;
    ASSERT_TRUE(CreateCalendarPages(context, settings, Output("Year.png"), files, {}, error));
    ASSERT_EQ(context.outputFiles.size(), 10u);
    // Ten pictures give the years 2027 to 2036. The blank after the year is searched for too, so
    // the year must be followed by more of the name.
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(
            Narrow(context.outputFiles[static_cast<size_t>(i)]).find(" - " + std::to_string(2027 + i) + " "),
            std::string::npos);
}

TEST_F(CalendarTest, TheRunUsesAResolutionWithinTheStoredLimits)
{
    fs::create_directories(dir / "out");
    struct
    {
        // Both values lie below the limit of 72 dpi and are raised to it: an upright page is then
        // 210 / 25.4 * 72, cut to 595 pixels wide.
        int typed, width;
    } cases[] = {{50, 595}, {0, 595}};
    int n = 0;
    for (const auto& c : cases)
    {
        settings.dpi = c.typed;
        NString error;
        // Each run gets a name of its own, so it does not meet the page of the run before.
        const NString out = Output("dpi" + std::to_string(n++) + ".png");
        ASSERT_TRUE(CreateCalendarPages(context, settings, out, Pictures(1), {}, error)) << Narrow(error);
        NImage page;
        ASSERT_EQ(LoadImageFile(&page, context.outputFiles[0], false, true, nullptr, 0), 0);
        EXPECT_EQ(page.width, c.width) << c.typed;
    }
    // A start month outside the year starts in January.
    settings.dpi = 72;
    // Start months run from 0 to 11. Here 15 becomes January of the same year and is not carried
    // over into the next.
    settings.startMonth = 15;
    NString error;
    ASSERT_TRUE(CreateCalendarPages(context, settings, Output("month.png"), Pictures(1), {}, error));
    EXPECT_NE(Narrow(context.outputFiles[0]).find("- 2027 01.png"), std::string::npos);
}

TEST_F(CalendarTest, ThePdfHasOnePageAPictureAndNoPagePictureStays)
{
    fs::create_directories(dir / "out");
    settings.outputType = kCalendarOutputPdf;
    NString error;
    const NString pdf = Output("Calendar.pdf");
    ASSERT_TRUE(CreateCalendarPages(context, settings, pdf, Pictures(3), {}, error)) << Narrow(error);
    EXPECT_EQ(PdfPages(Narrow(pdf)), 3);
    // The pages pass through pictures in the temporary folder on their way into the PDF. None may
    // remain there, and the output folder must hold the PDF alone.
    EXPECT_TRUE(Listing(dir / "tmp").empty());
    EXPECT_EQ(Listing(dir / "out"), std::vector<std::string>{"Calendar.pdf"});
}

TEST_F(CalendarTest, ACancelOrAFailedWriteLeavesNoPagePicture)
{
    fs::create_directories(dir / "out");
    settings.outputType = kCalendarOutputPdf;
    NString error;
    // Cancelled after the first page: the PDF holds what was made, the job reports the stop.
    const NString pdf = Output("Cancelled.pdf");
    // Returning false stops the job. Calls that bring a path go on regardless; of those without
    // one, only index 0 does, so the job stops at index 1 with one page made.
    const auto stopAfterFirst = [](size_t index, size_t, const WCHAR* path) { return path || index < 1; };
    // A stopped job returns false although it leaves a readable PDF, so the result alone does not
    // tell whether a file exists.
    EXPECT_FALSE(CreateCalendarPages(context, settings, pdf, Pictures(3), stopAfterFirst, error));
    EXPECT_EQ(PdfPages(Narrow(pdf)), 1);
    EXPECT_TRUE(Listing(dir / "tmp").empty());
    // A PDF that cannot be written: nothing anywhere.
    EXPECT_FALSE(CreateCalendarPages(context, settings, Wide((dir / "missing" / "c.pdf").string()),
                                     Pictures(2), {}, error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_TRUE(Listing(dir / "tmp").empty());
    // The job must not create the missing output folder, and the failure has to come with an error
    // text.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // An existing file is never replaced.
    std::ofstream(dir / "out" / "Taken.pdf") << "mine";
    EXPECT_FALSE(CreateCalendarPages(context, settings, Output("Taken.pdf"), Pictures(1), {}, error));
    std::ifstream taken(dir / "out" / "Taken.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "mine");
}

TEST_F(CalendarTest, AnUnreadablePictureLeavesItsPageWithoutPicture)
{
    fs::create_directories(dir / "out");
    // The name says PNG but the content is plain text, so loading fails while the file itself
    // exists. The job still has to succeed and deliver the page.
    std::ofstream(dir / "broken.png") << "not a picture";
    const std::vector<NString> files = {Wide((dir / "broken.png").string())};
    NString error;
    ASSERT_TRUE(CreateCalendarPages(context, settings, Output("b.png"), files, {}, error));
    EXPECT_EQ(context.outputFiles.size(), 1u);
}

TEST_F(CalendarTest, StoredResolutionsAreBroughtWithinTheirLimitsWhenRead)
{
    struct
    {
        int stored, read;
    } cases[] = {{50, 72}, {1200, 900}, {300, 300}};
    for (const auto& c : cases)
    {
        // CreateCalendarSettings() gives access to the settings that are saved and loaded, which
        // are separate from the fixture's own settings member.
        CreateCalendarSettings().dpi = c.stored;
        SaveCreateCalendarSettings();
        // The 1 is a value that no load may yield. If loading did nothing, the comparison below
        // would meet it and fail.
        CreateCalendarSettings().dpi = 1;
        LoadCreateCalendarSettings();
        EXPECT_EQ(CreateCalendarSettings().dpi, c.read) << c.stored;
    }
    CreateCalendarSettings().personalDays = {{12, 24, u"Eve"}, {1, 2, u""}};
    SaveCreateCalendarSettings();
    // The list is emptied so that the two entries can come only from the stored settings. The one
    // without text has to survive as well.
    CreateCalendarSettings().personalDays.clear();
    LoadCreateCalendarSettings();
    ASSERT_EQ(CreateCalendarSettings().personalDays.size(), 2u);
    EXPECT_EQ(Narrow(CreateCalendarSettings().personalDays[0].text), "Eve");
    EXPECT_EQ(CreateCalendarSettings().personalDays[1].month, 1);
}

TEST_F(CalendarTest, PersonalDaysGoOutAndComeBackThroughTheirFile)
{
    const std::vector<PersonalDay> days = {{12, 24, u"Eve"}, {3, 5, u""}, {7, 1, u"50% \u00e9t\u00e9"}};
    // Month and day are written with two digits, and an empty text still keeps its semicolons. The
    // text is UTF-8, so each accented e becomes two bytes, and the percent sign must come out
    // unchanged.
    EXPECT_EQ(FormatPersonalDaysText(days), "12 24;Eve;\r\n03 05;;\r\n07 01;50% \xc3\xa9t\xc3\xa9;\r\n");
    const NString path = Wide((dir / "Calendar.txt").string());
    ASSERT_TRUE(ExportPersonalDays(path, days));
    // The list starts with the three original days, so the imported ones take the positions 3 to
    // 5, and list[4] is the second of them.
    std::vector<PersonalDay> list = days;
    ASSERT_TRUE(ImportPersonalDays(path, list));
    ASSERT_EQ(list.size(), 6u); // import appends
    EXPECT_EQ(list[4].month, 3);
    EXPECT_EQ(list[4].day, 5);
    EXPECT_TRUE(list[4].text.IsEmpty());
    EXPECT_EQ(Narrow(list[5].text), Narrow(days[2].text));
    // A file that cannot be read gives false and leaves the list as it was.
    EXPECT_FALSE(ImportPersonalDays(Wide((dir / "none.txt").string()), list));
    EXPECT_EQ(list.size(), 6u);
}

struct ParseCase
{
    const char* name;
    std::string bytes;
    size_t entries;
};

TEST(PersonalDaysFile, OnlyWholeLinesBecomeEntries)
{
    // An entry needs a month, a day and a semicolon; its text ends at the next semicolon or at the
    // end of the data. A line that breaks this is skipped and reading goes on, so 05 06 is still
    // found between two bad lines. A number too large for an int is rejected as well.
    const ParseCase cases[] = {
        {"last line end adds nothing", "01 02;a;\r\n03 04;b;\r\n", 2},
        {"no last line end", "01 02;a;\r\n03 04;b;", 2},
        {"text up to the end", "01 02;open", 1},
        {"empty", "", 0},
        {"garbage", "\x01\xff hello\r\n;;;\r\n12;\r\n-;x;\r\n", 0},
        {"bad lines skipped", "xx 02;a;\r\n05 06;ok;\r\n07;b;\r\n", 1},
        {"huge number", "99999999999999 1;a;\r\n", 0},
    };
    for (const auto& c : cases)
    {
        std::vector<PersonalDay> days;
        EXPECT_EQ(ParsePersonalDaysText(c.bytes, days), c.entries) << c.name;
        EXPECT_EQ(days.size(), c.entries) << c.name;
    }
    std::string many;
    for (int i = 0; i < 250; ++i)
        many += "01 01;x;\r\n";
    std::vector<PersonalDay> days;
    // Of the 250 good lines only 199 are taken, and the returned count is that of the entries
    // added, not of the lines read.
    EXPECT_EQ(ParsePersonalDaysText(many, days), 199u);
    EXPECT_EQ(days.size(), 199u);
    std::vector<PersonalDay> longText;
    ParsePersonalDaysText("01 01;" + std::string(400, 'a') + ";\r\n", longText);
    ASSERT_EQ(longText.size(), 1u);
    // A longer text is cut to 259 characters, and the entry itself is kept.
    EXPECT_EQ(longText[0].text.GetLength(), 259);
}

TEST(PersonalDaysFile, GermanLabelsPutTheDayFirst)
{
    // Only de-de, in capitals or not, gives the day first with a dot. Other languages, de-at
    // included, get month and day with a hyphen; both parts have two digits.
    EXPECT_EQ(std::u16string(PersonalDayLabel(12, 24, u"de-de")), u"24.12");
    EXPECT_EQ(std::u16string(PersonalDayLabel(12, 24, u"DE-DE")), u"24.12");
    EXPECT_EQ(std::u16string(PersonalDayLabel(12, 24, u"en-us")), u"12-24");
    EXPECT_EQ(std::u16string(PersonalDayLabel(3, 4, u"de-at")), u"03-04");
}
} // namespace
