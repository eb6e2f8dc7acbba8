// The calendar's dates and the drawing of one page: the picture in its place and the calendar of the
// style over it, all with GDI on the page's own device context.
#include "tools/creative/CreateCalendar.h"

#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "tools/creative/CreativeSupport.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr COLORREF kShadowKey = RGB(255, 0, 255);
// The Modern style's rounded cells keep this corner at every resolution.
constexpr int kModernCellCorner = 35;

using FontScope = CreativeFont;

// The outline of a rectangle (rounded when corner > 0) without filling it.
void Outline(HDC dc, const RECT& r, int penWidth, COLORREF colour, int corner = 0)
{
    // The outline is drawn with both a pen and a brush in GDI, so the empty brush below is what
    // leaves the pixels inside untouched. GDI keeps the right and bottom edges out of the shape: a
    // one-pixel outline from 100 to 150 covers columns 100 to 149.
    HPEN pen = CreatePen(PS_SOLID, penWidth, colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (corner > 0)
        RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
    else
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // The old objects go back first, because a pen must not be deleted while it is still selected
    // into a device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Paints only the glyphs if the caller has set the background mode to TRANSPARENT, as the
// renderers do before their first text. The rectangle comes by value because DrawTextW takes a
// writable one. The text colour stays set on the device context afterwards.
void Text(HDC dc, const WCHAR* text, RECT r, UINT format, COLORREF colour)
{
    SetTextColor(dc, colour);
    DrawTextW(dc, text, -1, &r, format);
}

NString Number(int n)
{
    NString text;
    text.Format(u"%d", n);
    return text;
}

// How the styles write into their cells.
enum class CellWriting
{
    Centred,       // Classic and Modern
    CentredEnding, // Whole year: over-long texts end with an ellipsis
    Informational, // the number at the corner, the note below the middle
};

// Geometry of one month's day cells, in pixels of the target device context. The origin is the top
// left of the first day cell, below the weekday row. Callers get the sizes by integer division by
// 7 and 6, so a few pixels may stay free at the right and bottom.
struct Grid
{
    int x0 = 0;
    int y0 = 0;
    int columnWidth = 0;
    int rowHeight = 0;
    int corner = 0; // rounded cell outlines
    CellWriting writing = CellWriting::Centred;
};

// Holds the font description by reference, so the settings it comes from must outlive it; the
// renderers build it as a local for one drawing pass.
struct PageFonts
{
    const LOGFONTW& text;
    int textPoints;
    int notePoints;
    int dpi;
};

// Draws the border first and the text after it. The position j counts from 1 to 42, and day is 0
// for a cell outside the month, which gets its border but no text.
void DrawDayCell(HDC dc, const CalendarSettings& settings, const PageFonts& fonts, const Grid& grid,
                 const RECT& cell, int j, int day, int month)
{
    const int found = day > 0 ? CCreateCalendar::FindPersonalDay(settings.personalDays, month, day) : -1;
    COLORREF colour = settings.colorDays;
    if (found >= 0)
    {
        // The holiday outline sits one pixel inside the cell, because the neighbours draw over the
        // shared border. For a cell from 100 to 150 it covers columns 101 to 148, while the next
        // cell starts at 149.
        const RECT inner{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
        Outline(dc, inner, 1, settings.colorHolidays, grid.corner);
        colour = settings.colorHolidays;
    }
    else
    {
        Outline(dc, cell, 1, settings.colorLines, grid.corner);
    }
    // Multiples of 7 are the last column. This comes after the outline, so it changes only the
    // colour of the text.
    if (j % 7 == 0)
        colour = settings.colorHolidays;
    if (day <= 0)
        return;
    const int cellHeight = cell.bottom - cell.top;
    if (grid.writing == CellWriting::Informational)
    {
        if (found >= 0)
        {
            FontScope note(dc, fonts.text, fonts.notePoints, fonts.dpi);
            const WCHAR* personal = settings.personalDays[static_cast<size_t>(found)].text;
            RECT box{cell.left + 5, cell.top, cell.right - 5, cell.bottom};
            // DT_CALCRECT draws nothing and rewrites the rectangle it is given, so the measuring
            // runs on a copy and box keeps its side margins.
            RECT measure = box;
            SetTextColor(dc, colour);
            DrawTextW(dc, personal ? personal : u"", -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
            const int h = measure.bottom - measure.top;
            // Centres the note by its measured height, then moves it 20 pixels down, away from the
            // number. In a cell from 0 to 100 with a note 30 high, the box runs from 55 to 85.
            box.top = cell.top + (cellHeight - h) / 2 + 20;
            box.bottom = cell.bottom - (cellHeight - h) / 2 + 20;
            DrawTextW(dc, personal ? personal : u"", -1, &box, DT_WORDBREAK | DT_CENTER);
        }
        // The note's font scope has ended with the block above, so the number is written in the
        // text font.
        FontScope text(dc, fonts.text, fonts.textPoints, fonts.dpi);
        const NString number = Number(day);
        SetTextColor(dc, colour);
        TextOutW(dc, cell.left + 10, cell.top + 10, number, number.GetLength());
        return;
    }
    if (found >= 0)
    {
        FontScope note(dc, fonts.text, fonts.notePoints, fonts.dpi);
        NString text;
        // Number and note form one string, so they are measured and centred as a single block,
        // both in the smaller note font.
        text.Format(u"%d\r\n%s", day,
                    static_cast<const WCHAR*>(settings.personalDays[static_cast<size_t>(found)].text));
        const UINT ending = grid.writing == CellWriting::CentredEnding ? DT_END_ELLIPSIS : 0u;
        RECT measure = cell;
        SetTextColor(dc, colour);
        // DT_VCENTER works only for single lines, so the wrapped height is measured here and the
        // box is placed by hand. The same ending flag goes into both calls so that measuring and
        // drawing follow the same rules.
        DrawTextW(dc, text, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | ending);
        const int h = measure.bottom - measure.top;
        RECT box{cell.left, cell.top + (cellHeight - h) / 2, cell.right, cell.bottom - (cellHeight - h) / 2};
        DrawTextW(dc, text, -1, &box, DT_WORDBREAK | DT_CENTER | ending);
        return;
    }
    FontScope text(dc, fonts.text, fonts.textPoints, fonts.dpi);
    Text(dc, Number(day), cell, DT_SINGLELINE | DT_VCENTER | DT_CENTER, colour);
}

// The 42 cells of a month, row by row, neighbours sharing their border lines.
void DrawDayGrid(HDC dc, const CCreateCalendar& context, const CalendarSettings& settings,
                 const PageFonts& fonts, const Grid& grid, int year, int month)
{
    // The offset is the number of blank cells before the 1st. June 2024 begins on a Saturday: with
    // weeks starting on Monday the offset is 5, day 1 falls on k = 5 and day 30 on k = 34. The
    // worst case, offset 6 with 31 days, needs 37 cells, so 42 are enough.
    const int offset = CCreateCalendar::DayOfWeek(1, month, year, true, settings.weekStartsOnSunday);
    const int length = CCreateCalendar::DaysInMonth(month, year);
    RECT cell{grid.x0, grid.y0, grid.x0 + grid.columnWidth, grid.y0 + grid.rowHeight};
    for (int k = 0; k < 42; ++k)
    {
        const int day = k - offset + 1;
        DrawDayCell(dc, settings, fonts, grid, cell, k + 1, day >= 1 && day <= length ? day : 0, month);
        if ((k + 1) % 7 == 0)
        {
            // Both uses of cell.bottom read the finished row, since the new rectangle is complete
            // before it is assigned. With a row height of 40, a row from 200 to 240 is followed by
            // one from 239 to 280.
            cell = RECT{grid.x0, cell.bottom - 1, grid.x0 + grid.columnWidth, cell.bottom + grid.rowHeight};
        }
        else
        {
            // Stepping back one pixel puts this cell's left line on its neighbour's right line.
            // With a column width of 50 the cells run 100 to 150, 149 to 200, 199 to 250, so the
            // right edges stay on exact multiples of the width.
            cell.left = cell.right - 1;
            cell.right += grid.columnWidth;
        }
    }
}

// The seven weekday cells; the colour is that of the title drawn before.
void DrawHeaderCell(HDC dc, const CCreateCalendar& context, const CalendarSettings& settings, int i,
                    const RECT& r)
{
    Outline(dc, r, 1, settings.colorLines);
    // Column i takes weekday name i whatever weekStartsOnSunday says, so the list of names must
    // already be in the order of the columns.
    Text(dc, context.WeekdayName(i), r, DT_SINGLELINE | DT_VCENTER | DT_CENTER, settings.colorTitle);
}

NString MonthTitle(const CCreateCalendar& context, int year, int month)
{
    NString title;
    title.Format(u"%s %d", context.MonthName(month), year);
    return title;
}

// Draws on a separate white sheet and copies it over the lower part of the page, so all
// coordinates up to the final Blit are relative to the sheet.
void RenderClassic(const CCreateCalendar& context, const CalendarSettings& settings, NImage& page, int year,
                   int month)
{
    const float s = context.Scale;
    const int dpi = static_cast<int>(page.dpiX);
    const int d = static_cast<int>(30 * s);
    // The gap g is used twice: it shortens the sheet and moves it down, so the sheet still ends at
    // the page's bottom. With a page height of 3000 and g = 30, the sheet is 1470 high and starts
    // at 1530.
    const int g = static_cast<int>((settings.addDropShadow ? 15 : 30) * s);
    const int wc = page.width;
    const int hc = page.height / 2 - g;
    NImage sheet;
    // On a page too small for the sheet nothing is drawn, and RenderCalendarPage still reports
    // success.
    if (wc < 1 || hc < 1 || !sheet.Create(wc, hc, 24, kCreativeWhite))
        return;
    HDC dc = sheet.dc;
    SetBkMode(dc, TRANSPARENT);
    int t = 0;
    {
        // The title's line height is kept in t because the frame and the rows below are placed
        // from it after this font scope has ended.
        FontScope title(dc, settings.fontTitle, settings.fontSizeTitle, dpi);
        t = title.LineHeight();
        Text(dc, MonthTitle(context, year, month), RECT{0, 0, wc, t}, DT_CENTER, settings.colorTitle);
    }
    Outline(dc, RECT{d, d + t, wc - d, hc - d}, 2, settings.colorLines, static_cast<int>(16 * s));
    const int e = 2 * d;
    // The cells stand d inside the frame, which itself stands d inside the sheet, hence four
    // margins. At scale 1 a width of 2480 gives (2480 - 120) / 7 = 337.
    const int cw = (wc - 4 * d) / 7;
    FontScope text(dc, settings.fontText, settings.fontSizeText, dpi);
    const int yh = t + e + text.LineHeight();
    for (int i = 0; i < 7; ++i)
        DrawHeaderCell(dc, context, settings, i, RECT{e + cw * i, t + e, e + cw * (i + 1) - 1, yh});
    const PageFonts fonts{settings.fontText, settings.fontSizeText, 8, dpi};
    DrawDayGrid(dc, context, settings, fonts, Grid{e, yh, cw, (hc - 2 * d - yh) / 6}, year, month);
    sheet.Blit(page.dc, 0, page.height / 2 + g, SRCCOPY);
}

// Puts the calendar into the right half of the upper four fifths of the page and the title into
// the lowest fifth, drawing straight onto the page.
void RenderModern(const CCreateCalendar& context, const CalendarSettings& settings, NImage& page, int year,
                  int month)
{
    const float s = context.Scale;
    const int dpi = static_cast<int>(page.dpiX);
    const int w = page.width, h = page.height;
    const int d = static_cast<int>(30 * s), f = static_cast<int>(20 * s);
    const int x0 = d + w / 2, xr = w - d, m = (h / 5) * 4, l = (xr - x0) / 3;
    HDC dc = page.dc;
    SetBkMode(dc, TRANSPARENT);
    {
        FontScope title(dc, settings.fontTitle, settings.fontSizeTitle, dpi);
        Text(dc, MonthTitle(context, year, month), RECT{0, m, w, h}, DT_SINGLELINE | DT_VCENTER | DT_CENTER,
             settings.colorTitle);
    }
    // A rectangle one pixel thick serves as a line. The four calls make two crossing pairs, one at
    // the top left and one at the bottom right of the calendar area.
    Outline(dc, RECT{x0, d + f, x0 + l, d + f + 1}, 2, settings.colorLines);
    Outline(dc, RECT{x0 + f, d, x0 + f + 1, d + m / 3}, 2, settings.colorLines);
    Outline(dc, RECT{xr - l, d + m - f, xr, d + m - f + 1}, 2, settings.colorLines);
    Outline(dc, RECT{xr - f, d + m - m / 3, xr - f + 1, d + m}, 2, settings.colorLines);
    FontScope text(dc, settings.fontText, settings.fontSizeText, dpi);
    const int gx = x0 + f + d;
    const int top = d * 2 + f;
    const int yh = top + text.LineHeight();
    // The right limit w - 2d - f mirrors the left start gx inside the calendar area. At scale 1
    // with w = 3507, gx is 1833, the limit is 3427 and a column is 227 wide.
    const int cw = (w - 2 * d - f - gx) / 7;
    for (int i = 0; i < 7; ++i)
        DrawHeaderCell(dc, context, settings, i, RECT{gx + cw * i - 1, top, gx + cw * (i + 1), yh});
    const PageFonts fonts{settings.fontText, settings.fontSizeText, 8, dpi};
    DrawDayGrid(dc, context, settings, fonts, Grid{gx, yh, cw, (m - f - yh) / 6, kModernCellCorner}, year,
                month);
}

// Uses the whole page below the title and draws onto whatever picture is already there. Weekdays
// and day numbers have a fixed point size here; settings.fontSizeText is not used.
void RenderInformational(const CCreateCalendar& context, const CalendarSettings& settings, NImage& page,
                         int year, int month)
{
    const float s = context.Scale;
    const int dpi = static_cast<int>(page.dpiX);
    const int w = page.width, h = page.height;
    const int d = static_cast<int>(30 * s), f = static_cast<int>(20 * s);
    const int xr = w - d, yb = h - d;
    HDC dc = page.dc;
    SetBkMode(dc, TRANSPARENT);
    int tb = d;
    {
        FontScope title(dc, settings.fontTitle, settings.fontSizeTitle, dpi);
        tb = d + title.LineHeight();
        Text(dc, MonthTitle(context, year, month), RECT{0, d, w, tb}, DT_SINGLELINE | DT_VCENTER | DT_CENTER,
             settings.colorTitle);
    }
    // The title's measured bottom tb, not a fixed share of the page, sets where the corner lines
    // and the grid begin, so a larger title font leaves lower rows.
    const int l = (w - 2 * d) / 3, k = (yb - tb) / 3;
    Outline(dc, RECT{d, tb + f, d + l, tb + f + 1}, 2, settings.colorLines);
    Outline(dc, RECT{d + f, tb, d + f + 1, tb + k}, 2, settings.colorLines);
    Outline(dc, RECT{xr - l, yb - f, xr, yb - f + 1}, 2, settings.colorLines);
    Outline(dc, RECT{xr - f, yb - k, xr - f + 1, yb}, 2, settings.colorLines);
    constexpr int kTextPoints = 14;
    FontScope text(dc, settings.fontText, kTextPoints, dpi);
    const int gx = f + 2 * d;
    const int yt = tb + f + d;
    const int yh = yt + text.LineHeight();
    const int cw = (w - 4 * d - 2 * f) / 7;
    for (int i = 0; i < 7; ++i)
        DrawHeaderCell(dc, context, settings, i, RECT{gx + cw * i - 1, yt, gx + cw * (i + 1), yh});
    const PageFonts fonts{settings.fontText, kTextPoints, 8, dpi};
    // Six rows fill the space from the weekday row down to d above the lower horizontal corner
    // line. The style asks for square cells with the number in the corner.
    DrawDayGrid(dc, context, settings, fonts,
                Grid{gx, yh, cw, (h - 2 * d - f - yh) / 6, 0, CellWriting::Informational}, year, month);
}

void RenderWholeYear(const CCreateCalendar& context, const CalendarSettings& settings, NImage& page, int year)
{
    const float s = context.Scale;
    const int dpi = static_cast<int>(page.dpiX);
    const int w = page.width, h = page.height;
    HDC dc = page.dc;
    SetBkMode(dc, TRANSPARENT);
    {
        FontScope big(dc, settings.fontTitle, 280, dpi, 900);
        // The grey year goes first so that the months are drawn over it. Cutting 50 * s off the
        // bottom of the rectangle lifts the centred number by half of that.
        Text(dc, Number(year), RECT{0, 0, w, h - static_cast<int>(50 * s)},
             DT_SINGLELINE | DT_VCENTER | DT_CENTER, RGB(200, 200, 200));
    }
    const int f = static_cast<int>(10 * s);
    const int bw = w / 4, bh = h / 3;
    constexpr int kTextPoints = 10, kNotePoints = 6;
    FontScope text(dc, settings.fontText, kTextPoints, dpi);
    const int t10 = text.LineHeight();
    const PageFonts fonts{settings.fontText, kTextPoints, kNotePoints, dpi};
    for (int k = 0; k < 12; ++k)
    {
        // Months fill four columns and three rows, left to right. July has k = 6, so it goes to
        // column 2 of row 1, both counted from 0.
        const int bx = bw * (k % 4), by = bh * (k / 4);
        Text(dc, context.MonthName(k + 1), RECT{bx, by, bx + bw, by + t10},
             DT_SINGLELINE | DT_VCENTER | DT_CENTER, settings.colorTitle);
        Outline(dc, RECT{bx + f, by + t10 + f, bx + bw - f, by + bh - f}, 2, settings.colorLines,
                static_cast<int>(16 * s));
        const int gx = bx + 2 * f;
        const int cw = (bw - 4 * f) / 7;
        // Within a block come the month name, one line high, then the frame, then the weekday row,
        // also one line high. The day grid starts below these two lines and two gaps of f.
        const int yh = by + 2 * t10 + 2 * f;
        for (int i = 0; i < 7; ++i)
            DrawHeaderCell(dc, context, settings, i,
                           RECT{gx + cw * i, by + t10 + 2 * f, gx + cw * (i + 1), yh});
        DrawDayGrid(dc, context, settings, fonts,
                    Grid{gx, yh, cw, (by + bh - 2 * f - yh) / 6, 0, CellWriting::CentredEnding}, year, k + 1);
    }
}

// Classic and Modern: the picture scaled into a box, with its drop shadow, drawn at (x, y) of the box's
// scaled size.
struct PicturePlace
{
    // Applies to the picture's full pixel size, before the shadow's margin is taken off.
    double factor;
    int offsetX; // Modern: the left of the scaled picture's place
    int y;
    bool centred; // Classic: centred horizontally
};

void DrawBoxedPicture(const CCreateCalendar& context, const CalendarSettings& settings, NImage& page,
                      const NImage& picture, const PicturePlace& place)
{
    const float s = context.Scale;
    // The shadow's margin comes out of the scaled box, so that the shadowed picture keeps its size.
    const int sw = AtLeastOne(picture.width * place.factor);
    const int sh = AtLeastOne(picture.height * place.factor);
    const int c = settings.addDropShadow ? static_cast<int>(20 * s) : 0;
    NImage boxed;
    if (!boxed.Create(std::max(1, sw - 2 * c), std::max(1, sh - 2 * c), 24, RGB(0, 0, 0)))
        return;
    picture.BltImageFiltered(boxed.dc, 0, 0, boxed.width, boxed.height, 0);
    if (settings.addDropShadow)
        boxed.DropShadow(RGB(0, 0, 0), kCreativeWhite, 315, static_cast<int>(8 * s), 100, 3, false,
                         kShadowKey);
    // The width is read after DropShadow, so the centring counts any change the shadow has made to
    // the image's size.
    const int x = place.centred ? page.width / 2 - boxed.width / 2 : place.offsetX;
    boxed.Blit(page.dc, x, place.y, SRCCOPY);
}

// Informational and Whole year: the picture faded over the whole page.
void DrawFadedBackground(NImage& page, const NImage& picture)
{
    SetStretchBltMode(page.dc, COLORONCOLOR);
    // The picture becomes 1.4 times as wide as the page and starts a quarter page to the left, so
    // it reaches past both side edges. For a page 3507 wide it is 4909 wide and runs from -876 to
    // 4033.
    const double k = static_cast<int>(1.4 * page.width) / static_cast<double>(picture.width);
    // The constant alpha of 35 out of 255 keeps about 14 percent of the picture: a black pixel
    // turns a white page to grey 220. Source pixels' own alpha is not used.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 35, 0};
    AlphaBlend(page.dc, -page.width / 4, -page.height / 4, AtLeastOne(picture.width * k),
               AtLeastOne(picture.height * k), picture.dc, 0, 0, picture.width, picture.height, blend);
}

void DrawSmallCopy(const CCreateCalendar& context, NImage& page, const NImage& picture)
{
    const int b = static_cast<int>(40 * context.Scale);
    // Fits the picture into 3b by 2b without distorting it. At scale 1 the box is 120 by 80, so a
    // picture of 2400 by 800 is drawn 120 by 40.
    const double t = std::min(3.0 * b / picture.width, 2.0 * b / picture.height);
    const int pw = AtLeastOne(picture.width * t), ph = AtLeastOne(picture.height * t);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 200, 0};
    // The copy's right edge stays 3b from the page's edge whatever its width, and its height is
    // centred between b and 3b.
    AlphaBlend(page.dc, page.width - 3 * b - pw, b + (2 * b - ph) / 2, pw, ph, picture.dc, 0, 0,
               picture.width, picture.height, blend);
}
} // namespace

// Works arithmetically, without checking that month is 1 to 12. The result is a column index from
// 0 to 6, counted from Sunday or from Monday as the last argument says.
int CCreateCalendar::DayOfWeek(int day, int month, int year, bool gregorian, bool weekStartsOnSunday)
{
    // January and February count as months 11 and 12 of the year before, so a leap day falls at
    // the end of the counted year. For 1 January 2024 this gives y = 2023, m = 11 and w = 2542 % 7
    // = 1, a Monday.
    const int a = (14 - month) / 12;
    const int y = year - a;
    const int m = month + 12 * a - 2;
    int w = gregorian ? (day + y + y / 4 - y / 100 + y / 400 + (31 * m) / 12) % 7
                      : (day + y + y / 4 + (31 * m) / 12 + 5) % 7;
    // In C++ the remainder takes the sign of the dividend, so early negative years could give a
    // negative weekday.
    if (w < 0)
        w += 7;
    if (weekStartsOnSunday)
        return w;
    // Here w counts from Sunday = 0. For weeks starting on Monday, Sunday moves to the end as 6
    // and the other days move down by one.
    return w == 0 ? 6 : w - 1;
}

// The two calendars differ only in century years: 1900 is a leap year in the Julian count but not
// in the Gregorian, while 2000 is one in both.
bool CCreateCalendar::IsLeapYear(int year, bool gregorian)
{
    if (!gregorian)
        return year % 4 == 0;
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int CCreateCalendar::DaysInMonth(int month, int year)
{
    if (month == 2)
        return IsLeapYear(year, true) ? 29 : 28;
    // Up to July the odd months have 31 days, from August the even ones, which is why July and
    // August both do. The month's range is not checked.
    if (month <= 7)
        return month % 2 == 1 ? 31 : 30;
    return month % 2 == 0 ? 31 : 30;
}

// Compares no year, so an entry applies every year. If several entries share a date, the first one
// wins. The result is an index into the same list, or -1.
int CCreateCalendar::FindPersonalDay(const std::vector<PersonalDay>& days, int month, int day)
{
    for (size_t i = 0; i < days.size(); ++i)
        if (days[i].month == month && days[i].day == day)
            return static_cast<int>(i);
    return -1;
}

const WCHAR* CCreateCalendar::MonthName(int month) const
{
    // Month 0 wraps to a huge index here, but the test month >= 1 comes first, so the list is not
    // read with it. A missing or empty entry gives an empty string.
    const size_t i = static_cast<size_t>(month - 1);
    return month >= 1 && i < monthNames.size() && monthNames[i] ? static_cast<const WCHAR*>(monthNames[i])
                                                                : u"";
}

const WCHAR* CCreateCalendar::WeekdayName(int index) const
{
    const size_t i = static_cast<size_t>(index);
    return index >= 0 && i < weekdayNames.size() && weekdayNames[i]
               ? static_cast<const WCHAR*>(weekdayNames[i])
               : u"";
}

// Only the Classic style gets an upright page; any other value gets the same sides swapped. At 300
// dpi the sides are 2480 and 3507 pixels.
bool CreateCalendarPageImage(NImage& page, int style, int dpi)
{
    if (dpi <= 0)
        return false;
    const int shortSide = static_cast<int>(8.267716535442 * dpi);
    const int longSide = static_cast<int>(11.692913385839399 * dpi);
    const bool upright = style == kCalendarClassic;
    if (!page.Create(upright ? shortSide : longSide, upright ? longSide : shortSide, 24, kCreativeWhite))
        return false;
    // The renderers take their font resolution from this field, so it must be set before
    // RenderCalendarPage is called.
    page.dpiX = page.dpiY = static_cast<uint32_t>(dpi);
    return true;
}

// Only an invalid page makes this fail. An unknown style draws nothing and still returns true, and
// the Whole year style ignores month.
bool RenderCalendarPage(const CCreateCalendar& context, const CalendarSettings& settings, NImage& page,
                        int year, int month)
{
    if (!page.valid)
        return false;
    switch (settings.style)
    {
    case kCalendarClassic:
        RenderClassic(context, settings, page, year, month);
        break;
    case kCalendarModern:
        RenderModern(context, settings, page, year, month);
        break;
    case kCalendarInformational:
        RenderInformational(context, settings, page, year, month);
        break;
    case kCalendarWholeYear:
        RenderWholeYear(context, settings, page, year);
        break;
    default:
        break;
    }
    return true;
}

bool DrawCalendarPicture(const CCreateCalendar& context, const CalendarSettings& settings, NImage& page,
                         const WCHAR* path)
{
    if (settings.style < kCalendarClassic || settings.style > kCalendarWholeYear)
        return true; // the page stays white
    NImage picture;
    // The checks run from left to right, so a null path never reaches the loader. The size checks
    // also protect the divisions by width and height further down.
    if (!path || LoadImageFile(&picture, path, false, true, nullptr, 0) != 0 || !picture.valid ||
        picture.width < 1 || picture.height < 1)
        return false;
    FlattenOnWhite(picture);
    if (picture.bitCount < 24)
        picture.ConvertBitDepth(24, 1);
    const float s = context.Scale;
    // Here d is the shadow switch, not the margin of that name in the renderers.
    const bool d = settings.addDropShadow;
    const int w = page.width, h = page.height;
    switch (settings.style)
    {
    case kCalendarClassic:
    {
        // The smaller ratio makes the picture fit both ways. At scale 1 without a shadow, a 4000
        // by 3000 picture on a 2480 by 3507 page gets min(2400 / 4000, 1753 / 3000), about 0.584,
        // so the height decides.
        const double factor =
            std::min(static_cast<double>(w - static_cast<int>((d ? 40 : 80) * s)) / picture.width,
                     static_cast<double>(h / 2) / picture.height);
        const int sh = AtLeastOne(picture.height * factor);
        // The shift down matches the gap in RenderClassic. At scale 1 on a page 3000 high, a
        // picture filling the half without a shadow runs from 30 to 1530, just where the sheet
        // begins.
        DrawBoxedPicture(
            context, settings, page, picture,
            PicturePlace{factor, 0, ((h / 2) - sh) / 2 + static_cast<int>((d ? 5 : 30) * s), true});
        break;
    }
    case kCalendarModern:
    {
        // The same four fifths as in RenderModern, which puts the title below them; the two must
        // be changed together.
        const int m = (h / 5) * 4;
        const double factor =
            std::min(static_cast<double>(w / 2) / picture.width, static_cast<double>(m) / picture.height);
        const int sw = AtLeastOne(picture.width * factor), sh = AtLeastOne(picture.height * factor);
        DrawBoxedPicture(context, settings, page, picture,
                         PicturePlace{factor, ((w / 2) - sw) / 2 + static_cast<int>((d ? 20 : 40) * s),
                                      (m - sh) / 2 + static_cast<int>((d ? 30 : 40) * s), false});
        break;
    }
    case kCalendarInformational:
        // The faded picture covers a large part of the page, so it has to come before the small
        // copy, which would otherwise be blended over.
        DrawFadedBackground(page, picture);
        DrawSmallCopy(context, page, picture);
        break;
    default:
        DrawFadedBackground(page, picture);
        break;
    }
    return true;
}
