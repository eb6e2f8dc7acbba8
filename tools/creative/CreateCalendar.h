#pragma once
// The calendar: its settings, its dates and the drawing of one page per picture (a month sheet or,
// in the whole-year style, a year sheet), and the job that writes the pages as PNG files or one PDF.
// Everything runs on the UI thread (or on the command line's one thread).
#include "base/NString.h"
#include "base/ToolContext.h"
#include "platform/winapi.h"

#include <functional>
#include <span>
#include <vector>

class NImage;
class NLanguage;

enum CalendarStyle
{
    kCalendarClassic = 0,
    kCalendarModern = 1,
    kCalendarInformational = 2,
    kCalendarWholeYear = 3,
};

enum CalendarOutput
{
    kCalendarOutputPdf = 0,
    kCalendarOutputPng = 1,
};

// A marked date of any year: month 1-12, day 1-31 and a short text.
struct PersonalDay
{
    int month = 0;
    int day = 0;
    NString text;
};

// The stored list holds at most this many entries, each text at most kPersonalDayTextUnits.
inline constexpr size_t kMaxPersonalDays = 199;
inline constexpr size_t kPersonalDayTextUnits = 259;
// The resolutions a run accepts; a stored value outside is brought inside when read.
inline constexpr int kCalendarMinDpi = 72;
inline constexpr int kCalendarMaxDpi = 900;

// The calendar settings: one record for the process.
struct CalendarSettings
{
    CalendarSettings();

    int style = kCalendarClassic;
    int outputType = kCalendarOutputPng;
    int fontSizeTitle = 34;
    int fontSizeText = 24;
    COLORREF colorTitle = 0;
    COLORREF colorLines = 8421504; // RGB(128, 128, 128)
    COLORREF colorDays = 5324089;  // RGB(57, 61, 81)
    COLORREF colorHolidays = 150;  // RGB(150, 0, 0)
    bool addDropShadow = true;
    int year = 2027; // the current year when constructed
    int dpi = 300;
    bool weekStartsOnSunday = false;
    int startMonth = 0; // 0 = January
    LOGFONTW fontTitle{};
    LOGFONTW fontText{};
    std::vector<PersonalDay> personalDays;
};

CalendarSettings& CreateCalendarSettings();
// Reads or writes every value under the program's key of the current user.
void LoadCreateCalendarSettings();
void SaveCreateCalendarSettings();

class CCreateCalendar : public ToolContext
{
public:
    CCreateCalendar() = default;

    // The grid column of a date, 0 to 6: with weeks starting on Sunday, 0 is Sunday; else 0 is
    // Monday. The Julian reckoning (gregorian false) leaves out the century terms.
    static int DayOfWeek(int day, int month, int year, bool gregorian, bool weekStartsOnSunday);
    static int DaysInMonth(int month, int year);
    static bool IsLeapYear(int year, bool gregorian);
    // The index of the first personal day on that month and day, -1 for none.
    static int FindPersonalDay(const std::vector<PersonalDay>& days, int month, int day);

    // Month names (January first) and weekday names in the order of the week; a short list gives
    // empty names.
    const WCHAR* MonthName(int month) const;
    const WCHAR* WeekdayName(int index) const;

    float Scale = 1.0f; // DPI / 150
    std::vector<NString> outputFiles;
    std::vector<NString> weekdayNames;
    std::vector<NString> monthNames;
};

// A white 24-bit A4 page at the resolution, upright for the Classic style and lying for the others;
// false when the resolution gives no picture.
bool CreateCalendarPageImage(NImage& page, int style, int dpi);
// Draws the calendar of the month (1-12; the whole-year style draws the year) over the page in the
// settings' style; a style outside 0 to 3 draws nothing.
bool RenderCalendarPage(const CCreateCalendar& context, const CalendarSettings& settings, NImage& page,
                        int year, int month);
// Puts the picture onto the page as the style places it; false when it cannot be loaded.
bool DrawCalendarPicture(const CCreateCalendar& context, const CalendarSettings& settings, NImage& page,
                         const WCHAR* path);

// The language's month and weekday names into the context, Sunday moved to the front for weeks
// that start on it.
void FillCalendarNames(CCreateCalendar& context, const CalendarSettings& settings, const NLanguage* language);

// Called before each page (index, count, path) and after it (index + 1, count, null); false after
// a page asks the job to stop.
using CalendarProgress = std::function<bool(size_t index, size_t count, const WCHAR* path)>;

// Makes one page per file and writes them: PNG files "<output without extension> - YYYY MM.png", or
// one PDF at the output path (its pages made in a private folder that is removed afterwards). True
// when every page was written and nobody stopped the job; the error names what failed.
bool CreateCalendarPages(CCreateCalendar& context, const CalendarSettings& settings, const WCHAR* outputPath,
                         std::span<const NString> files, const CalendarProgress& progress, NString& error);

// The name of a PNG page: "<output without extension> - YYYY MM.png".
NString CalendarPageFileName(const WCHAR* outputPath, int year, int month);
