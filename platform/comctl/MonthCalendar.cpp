// "SysMonthCal32": one month as a grid of six weeks with the days of the months around it, a
// title with buttons to the months before and after, and today's date below; days are chosen by
// mouse and keys within an optional range.
#include "platform/comctl/CalendarDates.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/Time.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"

#include <algorithm>
#include <vector>

namespace tvq::comctl
{
namespace
{
// Pixels kept free at the sides of the title buttons, the grid and the today line, and below the
// today line.
constexpr int kMargin = 4;
constexpr int kMonthsShown = 1;

// Per-window state, created in WM_NCCREATE and deleted in WM_NCDESTROY. A notification runs the
// owner's code, which may destroy the window, so a pointer to this should be fetched again after
// one is sent.
struct CalendarState
{
    // Both ends belong to the selection; they are equal when a single day is selected.
    SYSTEMTIME selStart{}, selEnd{};
    SYSTEMTIME anchor{}; // where a shift-click range starts
    SYSTEMTIME today{};
    bool todaySet = false;
    int year = 0, month = 0; // the month shown
    DateRange range;
    // Counts days with both ends included, so 7 allows a distance of 6 between selStart and
    // selEnd.
    int maxSel = 7;
    int firstDay = 6; // 0 Monday to 6 Sunday
    bool firstDaySet = false;
    int delta = 0; // months per button click; 0: as many as are shown
    // Indexed by the MCSC_ constants; CLR_DEFAULT is resolved to a system colour in Colour at each
    // use.
    COLORREF colors[6] = {CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT};
    HFONT font = nullptr;
    // One entry per month, the first being the month DayStateMonths reports as its start; bit 0
    // stands for day 1.
    std::vector<MONTHDAYSTATE> dayStates; // for the months of the day-state range
    bool pressed = false;                 // a date or today was taken with the button
    int border = 0;
    HWND notify = nullptr; // the window it was created for: a drop-down's picker
};

// The stored owner is used only while it is still a window; otherwise notifications take the
// ordinary route of NotifyTarget.
HWND Target(HWND window)
{
    const CalendarState* s = StateOf<CalendarState>(window);
    return s && s->notify && IsWindow(s->notify) ? s->notify : NotifyTarget(window);
}

void Notify(HWND window, UINT code, NMHDR* nm) { NotifyTo(Target(window), window, code, nm); }

// Layout in client coordinates. It is worked out afresh by Measure for each paint, hit test and
// size query and never stored, so changes of font, style, border or month need no cache to be
// cleared.
struct Geometry
{
    int cellW = 0, cellH = 0, titleH = 0, weekW = 0, todayH = 0;
    RECT title{}, prev{}, next{}, monthText{}, yearText{}, days{}, today{};
    int gridLeft = 0, gridTop = 0;
    SIZE minimum{};
};

std::u16string Number(int value)
{
    std::u16string out;
    // The digits are ASCII, so widening each char gives the right UTF-16 unit.
    for (char c : std::to_string(value))
        out.push_back(static_cast<char16_t>(c));
    return out;
}

int TextWidth(HDC dc, const std::u16string& text)
{
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT only measures and draws nothing; DT_NOPREFIX keeps an ampersand from being taken
    // as an underline mark.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return r.right;
}

// Column c shows this day of the week (0 = Sunday).
int ColumnDay(const CalendarState& s, int c)
{
    // firstDay counts from Monday and the result from Sunday, hence the + 1: with firstDay 6,
    // column 0 gives 7 % 7 = 0, Sunday; with firstDay 0 it gives 1, Monday.
    return (s.firstDay + 1 + c) % 7;
}

std::u16string DayName(const CalendarState& s, HWND window, int dayOfWeek)
{
    // 7 January 2024 was a Sunday.
    std::u16string name = FieldText(DateOf(2024, 1, 7 + dayOfWeek), u"ddd", false);
    // The size is checked first so that a name shorter than two characters is kept whole.
    if (StyleOf(window) & MCS_SHORTDAYSOFWEEK)
        name = name.substr(0, std::min<size_t>(name.size(), 2));
    (void)s;
    return name;
}

std::u16string TodayText(const CalendarState& s)
{
    return u"Today: " + FieldText(s.today, LocalePicture(LOCALE_SSHORTDATE), false);
}

// Measures the texts with the control's font first, then derives all rectangles from those widths
// by arithmetic. Paint and HitTest both use the result, so what is drawn and what is clicked can't
// drift apart.
Geometry Measure(HWND window, const CalendarState& s)
{
    Geometry g;
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    const int line = LineHeight(dc);
    // Starting from two digits makes sure the day numbers fit even where the day names are
    // narrower.
    int widest = TextWidth(dc, u"00");
    for (int d = 0; d < 7; ++d)
        widest = std::max(widest, TextWidth(dc, DayName(s, window, d)));
    g.cellW = widest + 8;
    g.cellH = line + 4;
    g.titleH = line + 8;
    // A width or height of zero means the part is absent; Paint and HitTest test weekW and todayH
    // for that rather than looking at the style again.
    g.weekW = (StyleOf(window) & MCS_WEEKNUMBERS) ? g.cellW : 0;
    g.todayH = (StyleOf(window) & MCS_NOTODAY) ? 0 : g.cellH + 2;
    const std::u16string monthName = FieldText(DateOf(s.year, s.month, 1), u"MMMM", false);
    const std::u16string yearText = FieldText(DateOf(s.year, s.month, 1), u"yyyy", false);
    const int monthW = TextWidth(dc, monthName), yearW = TextWidth(dc, yearText), space = TextWidth(dc, u" ");
    int todayW = 0;
    if (g.todayH)
        todayW = TextWidth(dc, TodayText(s)) + 2 * kMargin;
    // The old font has to be back in the DC before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(window, dc);

    // The today line may be wider than the grid and then sets the width. With cells of 30, no week
    // numbers and no border, the grid needs 8 + 210 = 218; a today line of 250 would raise the
    // width to 250.
    const int width = std::max(2 * kMargin + g.weekW + 7 * g.cellW, todayW) + 2 * s.border;
    const int left = s.border;
    const int inner = width - 2 * s.border;
    g.title = RECT{left, s.border, left + inner, s.border + g.titleH};
    const int button = g.titleH - 4;
    g.prev = RECT{left + kMargin, g.title.top + 2, left + kMargin + button, g.title.top + 2 + button};
    g.next = RECT{left + inner - kMargin - button, g.title.top + 2, left + inner - kMargin, g.title.top + 2 + button};
    const int textLeft = left + (inner - (monthW + space + yearW)) / 2;
    g.monthText = RECT{textLeft, g.title.top, textLeft + monthW, g.title.bottom};
    g.yearText = RECT{textLeft + monthW + space, g.title.top, textLeft + monthW + space + yearW, g.title.bottom};
    // The grid and its week column are centred together, and gridLeft is then moved past the week
    // column. For an inner width of 250 and a grid of 210 without week numbers, it lies 20 from
    // the left.
    g.gridLeft = left + (inner - 7 * g.cellW - g.weekW) / 2 + g.weekW;
    g.days = RECT{g.gridLeft, g.title.bottom, g.gridLeft + 7 * g.cellW, g.title.bottom + g.cellH};
    // The extra pixel holds the line that Paint draws under the day names.
    g.gridTop = g.days.bottom + 1;
    // Six rows are reserved whatever the month, so the required height doesn't change while
    // navigating.
    const int gridBottom = g.gridTop + 6 * g.cellH;
    g.today = RECT{left + kMargin, gridBottom, left + inner - kMargin, gridBottom + g.todayH};
    g.minimum = SIZE{width, gridBottom + g.todayH + kMargin + s.border};
    return g;
}

// The first date of the grid: the week that holds the 1st, one week earlier when the 1st
// would open the grid, so the month before always shows.
long GridStart(const CalendarState& s)
{
    const int first = DayOfWeek(s.year, s.month, 1);
    // The number of days before the 1st in its week. With Sunday first, 1 June 2024, a Saturday,
    // gives 6 and the grid starts on 26 May; 1 September 2024, a Sunday, gives 0, is raised to 7
    // and the grid starts on 25 August. At most 7 + 31 of the 42 cells are used, so days of the
    // next month show as well.
    int lead = (first - ColumnDay(s, 0) + 7) % 7;
    if (lead == 0)
        lead = 7;
    return DayNumber(s.year, s.month, 1) - lead;
}

// index counts cells row by row from 0 to 41. At the edges of the supported years the date may lie
// outside them, which callers that draw or select check with InGrid.
SYSTEMTIME CellDate(const CalendarState& s, int index)
{
    SYSTEMTIME t{};
    FromDayNumber(GridStart(s) + index, t);
    return t;
}

RECT CellRect(const Geometry& g, int index)
{
    const int row = index / 7, col = index % 7;
    const int x = g.gridLeft + col * g.cellW, y = g.gridTop + row * g.cellH;
    return RECT{x, y, x + g.cellW, y + g.cellH};
}

// Tells whether a day falls in the supported years; the first and last months have grid cells that
// don't.
bool InGrid(long day)
{
    SYSTEMTIME t{};
    FromDayNumber(day, t);
    return t.wYear >= kFirstYear && t.wYear <= kLastYear;
}

// Months of the day-state range: from the month of the grid's first date to that of its last.
int DayStateMonths(const CalendarState& s, SYSTEMTIME* first)
{
    // For September 2024 with Sunday first, the grid runs from 25 August to 5 October, which makes
    // 3 months. Where the grid leaves the supported years, that end is pulled back to the month
    // shown, so fewer months are counted.
    SYSTEMTIME a = CellDate(s, 0), b = CellDate(s, 41);
    if (a.wYear < kFirstYear)
        a = DateOf(s.year, s.month, 1);
    if (b.wYear > kLastYear)
        b = DateOf(s.year, s.month, DaysInMonth(s.year, s.month));
    if (first)
        *first = DateOf(a.wYear, a.wMonth, 1);
    // Both end months count, hence the + 1; the factor 12 carries the sum over a change of year.
    return (b.wYear - a.wYear) * 12 + (b.wMonth - a.wMonth) + 1;
}

// Asks the owner which days are to be bold. The array starts at zero, so an owner that doesn't
// answer leaves all days plain.
void AskDayStates(HWND window)
{
    CalendarState* s = StateOf<CalendarState>(window);
    if (!s || !(StyleOf(window) & MCS_DAYSTATE))
        return;
    NMDAYSTATE nm{};
    const int count = DayStateMonths(*s, &nm.stStart);
    std::vector<MONTHDAYSTATE> states(static_cast<size_t>(count), 0);
    nm.cDayState = count;
    nm.prgDayState = states.data();
    Notify(window, MCN_GETDAYSTATE, &nm.nmhdr);
    // The owner's handler may have destroyed the control, so the state is looked up again before
    // anything is stored.
    if ((s = StateOf<CalendarState>(window)) != nullptr)
        s->dayStates = std::move(states);
}

bool Bold(const CalendarState& s, const SYSTEMTIME& t)
{
    SYSTEMTIME first{};
    const int count = DayStateMonths(s, &first);
    const int index = (t.wYear - first.wYear) * 12 + (t.wMonth - first.wMonth);
    // The size is checked as well as the count, because dayStates can be empty or hold the answer
    // for another span of months.
    if (index < 0 || index >= count || static_cast<size_t>(index) >= s.dayStates.size())
        return false;
    // Day 1 is bit 0, so the 15th is found by shifting right by 14.
    return (s.dayStates[static_cast<size_t>(index)] >> (t.wDay - 1)) & 1u;
}

// Changes the month in view without touching the selection. Asking for day states comes last,
// because the span of months is worked out from the year and month just stored, and s may be gone
// once the owner has been called.
void Show(HWND window, CalendarState& s, int year, int month)
{
    // Without this early return, each selection within the same month would ask the owner for day
    // states again.
    if (year == s.year && month == s.month)
        return;
    s.year = year;
    s.month = month;
    InvalidateRect(window, nullptr, TRUE);
    AskDayStates(window);
}

void ShowDate(HWND window, CalendarState& s, const SYSTEMTIME& t)
{
    Show(window, s, t.wYear, t.wMonth);
}

// Takes the window instead of the state and looks the state up itself, so it can be called after
// another notification, even one that destroyed the control. The owner gets copies of the two
// ends.
void NotifySelection(HWND window, UINT code)
{
    CalendarState* s = StateOf<CalendarState>(window);
    if (!s)
        return;
    NMSELCHANGE nm{};
    nm.stSelStart = s->selStart;
    nm.stSelEnd = s->selEnd;
    Notify(window, code, &nm.nmhdr);
}

// Joins the calendar day of date, including its day of the week, with the time of day of time.
SYSTEMTIME KeepTime(const SYSTEMTIME& date, const SYSTEMTIME& time)
{
    SYSTEMTIME t = date;
    t.wHour = time.wHour;
    t.wMinute = time.wMinute;
    t.wSecond = time.wSecond;
    t.wMilliseconds = time.wMilliseconds;
    return t;
}

SYSTEMTIME Clamp(const CalendarState& s, SYSTEMTIME t)
{
    // A day outside the range becomes the nearer limit but keeps its own time of day. The day of
    // the week is computed again at the end, since the date may have changed.
    if ((s.range.flags & GDTR_MIN) && CompareTimes(t, s.range.low, false) < 0)
        t = KeepTime(s.range.low, t);
    if ((s.range.flags & GDTR_MAX) && CompareTimes(t, s.range.high, false) > 0)
        t = KeepTime(s.range.high, t);
    t.wDayOfWeek = static_cast<WORD>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
    return t;
}

// Makes one day the selection; true when it changed.
bool SelectDay(HWND window, CalendarState& s, SYSTEMTIME day)
{
    // The new day takes over the time of day of the old selection. Clamping comes before the
    // comparison, so a move that is stopped at the limit where the selection already lies counts
    // as no change.
    day = Clamp(s, KeepTime(day, s.selStart));
    const bool changed = CompareTimes(day, s.selStart, false) != 0 || CompareTimes(day, s.selEnd, false) != 0;
    // The anchor moves along, so the next shift-click extends from this day.
    s.selStart = s.selEnd = s.anchor = day;
    ShowDate(window, s, day);
    InvalidateRect(window, nullptr, TRUE);
    return changed;
}

// A shift-click range from the anchor, at most maxSel days long.
bool SelectRangeTo(HWND window, CalendarState& s, SYSTEMTIME day)
{
    day = Clamp(s, day);
    const long a = DayNumber(s.anchor), b = DayNumber(day);
    long lo = std::min(a, b), hi = std::max(a, b);
    // Both ends count, so maxSel 7 allows a distance of 6. From an anchor on the 10th, a click on
    // the 20th selects 10 to 16; from an anchor on the 20th, a click on the 10th selects 14 to 20.
    // The anchor's end stays put and isn't moved here, so a further shift-click starts from the
    // same day.
    const long most = std::max(s.maxSel, 1) - 1;
    if (hi - lo > most)
    {
        if (b > a)
            hi = lo + most;
        else
            lo = hi - most;
    }
    SYSTEMTIME start = s.selStart, end = s.selEnd;
    FromDayNumber(lo, start);
    FromDayNumber(hi, end);
    const bool changed = CompareTimes(start, s.selStart, false) != 0 || CompareTimes(end, s.selEnd, false) != 0;
    s.selStart = start;
    s.selEnd = end;
    InvalidateRect(window, nullptr, TRUE);
    return changed;
}

// Zero is stored for the default and is turned into the real step here.
int Delta(const CalendarState& s)
{
    return s.delta ? s.delta : kMonthsShown;
}

// The buttons: the month shown moves, and with it the selection unless the style keeps it.
void Navigate(HWND window, CalendarState& s, int months)
{
    // Working from the 1st keeps a day such as the 31st from mattering when months are added.
    SYSTEMTIME shown = DateOf(s.year, s.month, 1);
    if (!AddMonths(shown, months))
        return;
    // Not past the range: the month must hold an allowed day.
    if ((s.range.flags & GDTR_MIN) && (shown.wYear * 12 + shown.wMonth < s.range.low.wYear * 12 + s.range.low.wMonth))
        return;
    if ((s.range.flags & GDTR_MAX) &&
        (shown.wYear * 12 + shown.wMonth > s.range.high.wYear * 12 + s.range.high.wMonth))
        return;
    const bool multi = StyleOf(window) & MCS_MULTISELECT;
    if (!(StyleOf(window) & MCS_NOSELCHANGEONNAV) && !multi)
    {
        // The selected day moves by the same number of months, and SelectDay clamps it to the
        // range. If it can't move or ends up unchanged, control falls through to the plain Show
        // below and no selection change is reported.
        SYSTEMTIME day = s.selStart;
        if (AddMonths(day, months) && SelectDay(window, s, day))
        {
            // SelectDay brought the selection's month into view, which may differ from the target
            // when the selection lay elsewhere or was clamped; this puts the target month back.
            Show(window, s, shown.wYear, shown.wMonth);
            NotifySelection(window, MCN_SELCHANGE);
            return;
        }
    }
    Show(window, s, shown.wYear, shown.wMonth);
}

// Classifies a client point for both ButtonDown and MCM_HITTEST. The areas are tested from the
// title downwards, and row and col stay -1 where they don't apply. info may be null; its pt isn't
// read here, as the point comes in p.
UINT HitTest(HWND window, const CalendarState& s, POINT p, MCHITTESTINFO* info)
{
    const Geometry g = Measure(window, s);
    auto in = [&](const RECT& r) { return PtInRect(&r, p) != FALSE; };
    UINT hit = MCHT_NOWHERE;
    RECT rect{};
    int row = -1, col = -1;
    SYSTEMTIME st{};
    if (in(g.title))
    {
        // The buttons and texts lie inside the title, so the background is the answer only when
        // none of them holds the point.
        hit = in(g.prev) ? MCHT_TITLEBTNPREV
              : in(g.next) ? MCHT_TITLEBTNNEXT
              : in(g.monthText) ? MCHT_TITLEMONTH
              : in(g.yearText) ? MCHT_TITLEYEAR
                               : MCHT_TITLEBK;
        rect = hit == MCHT_TITLEBTNPREV ? g.prev : hit == MCHT_TITLEBTNNEXT ? g.next : g.title;
        st = DateOf(s.year, s.month, 1);
    }
    else if (in(g.days))
    {
        col = (p.x - g.gridLeft) / g.cellW;
        hit = MCHT_CALENDARDAY;
        // 7 January 2024 was a Sunday, so adding the column's day number gives a date with the
        // right wDayOfWeek.
        st = DateOf(2024, 1, 7 + ColumnDay(s, col));
        st.wYear = st.wMonth = st.wDay = 0; // only the day of the week means anything
        rect = RECT{g.gridLeft + col * g.cellW, g.days.top, g.gridLeft + (col + 1) * g.cellW, g.days.bottom};
    }
    else if (p.x >= g.gridLeft && p.x < g.gridLeft + 7 * g.cellW && p.y >= g.gridTop && p.y < g.gridTop + 6 * g.cellH)
    {
        col = (p.x - g.gridLeft) / g.cellW;
        row = (p.y - g.gridTop) / g.cellH;
        // Counts row by row as CellDate does: row 2, column 3 is cell 17.
        const int index = row * 7 + col;
        rect = CellRect(g, index);
        // Cells beyond the supported years are left blank by Paint, so they count as background
        // here.
        if (!InGrid(GridStart(s) + index))
            hit = MCHT_CALENDARBK;
        else
        {
            st = CellDate(s, index);
            hit = MCHT_CALENDARDATE;
            if (st.wMonth != s.month)
            {
                if (StyleOf(window) & MCS_NOTRAILINGDATES)
                    hit = MCHT_CALENDARBK;
                else
                    hit |= DayNumber(st) < DayNumber(s.year, s.month, 1) ? MCHT_PREV : MCHT_NEXT;
            }
            // A date outside the range replaces the earlier answer, including the neighbour month
            // flags. ButtonDown has no case for these two codes, so a click on such a date selects
            // nothing.
            if (hit != MCHT_CALENDARBK && !s.range.Contains(st, false))
                hit = (s.range.flags & GDTR_MIN) && CompareTimes(st, s.range.low, false) < 0 ? MCHT_CALENDARDATEMIN
                                                                                            : MCHT_CALENDARDATEMAX;
        }
    }
    else if (g.weekW && p.x >= g.gridLeft - g.weekW && p.x < g.gridLeft && p.y >= g.gridTop &&
             p.y < g.gridTop + 6 * g.cellH)
    {
        row = (p.y - g.gridTop) / g.cellH;
        hit = MCHT_CALENDARWEEKNUM;
        // The date reported for a week number is the first day of its row.
        st = CellDate(s, row * 7);
    }
    else if (g.todayH && in(g.today))
    {
        hit = MCHT_TODAYLINK;
        rect = g.today;
        st = s.today;
    }
    else if (p.y >= g.days.top && p.y < g.today.top && p.x >= 0 && p.x < g.minimum.cx)
        hit = MCHT_CALENDARBK;
    if (info)
    {
        info->uHit = hit;
        info->st = st;
        // Callers may pass the older, shorter structure; the fields below lie past its end and may
        // be written only when cbSize covers them.
        if (info->cbSize >= sizeof(MCHITTESTINFO))
        {
            info->rc = rect;
            info->iOffset = 0;
            info->iRow = row;
            info->iCol = col;
        }
    }
    return hit;
}

COLORREF Colour(const CalendarState& s, int index)
{
    // The order must match the MCSC_ constants: background, text, title background, title text,
    // month background, trailing text. index isn't checked here, so it must be 0 to 5.
    static const int kDefaults[6] = {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT,
                                     COLOR_WINDOW, COLOR_GRAYTEXT};
    const COLORREF c = s.colors[index];
    return c == CLR_DEFAULT ? GetSysColor(kDefaults[index]) : c;
}

// ISO 8601 week of a date.
int WeekNumber(const SYSTEMTIME& t)
{
    // A week belongs to the year that holds its Thursday, so the count is made from that day. For
    // Sunday 1 January 2023, isoDay is 6 and the Thursday is 29 December 2022, 362 days after 1
    // January; 362 / 7 + 1 gives week 52. t needs a correct wDayOfWeek.
    const long n = DayNumber(t);
    const int isoDay = (t.wDayOfWeek + 6) % 7; // Monday 0
    SYSTEMTIME thursday{};
    FromDayNumber(n - isoDay + 3, thursday);
    return static_cast<int>((n - isoDay + 3 - DayNumber(thursday.wYear, 1, 1)) / 7 + 1);
}

void Triangle(HDC dc, const RECT& r, bool left, COLORREF c)
{
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Four one-pixel columns, 1, 3, 5 and 7 pixels high, starting from the tip on the side the
    // arrow points to.
    for (int k = 0; k < 4; ++k)
    {
        const int x = left ? cx - 2 + k : cx + 1 - k;
        FillColor(dc, RECT{x, cy - k, x + 1, cy + k + 1}, c);
    }
}

// Draws the whole control from a fresh layout, each layer over the one before: background, month
// area, title, day names, grid, week numbers and today line. It changes no state and sends no
// notification, so the state pointer stays valid throughout.
void Paint(HWND window, HDC dc, UINT)
{
    CalendarState* s = StateOf<CalendarState>(window);
    const Geometry g = Measure(window, *s);
    const RECT client = ClientRect(window);
    FillColor(dc, client, Colour(*s, MCSC_BACKGROUND));
    RECT month{g.title.left, g.title.bottom, g.title.right, g.today.bottom};
    FillColor(dc, month, Colour(*s, MCSC_MONTHBK));
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    // Title.
    FillColor(dc, g.title, Colour(*s, MCSC_TITLEBK));
    Triangle(dc, g.prev, true, Colour(*s, MCSC_TITLETEXT));
    Triangle(dc, g.next, false, Colour(*s, MCSC_TITLETEXT));
    SetTextColor(dc, Colour(*s, MCSC_TITLETEXT));
    const SYSTEMTIME shown = DateOf(s->year, s->month, 1);
    const std::u16string monthName = FieldText(shown, u"MMMM", false), year = FieldText(shown, u"yyyy", false);
    RECT r = g.monthText;
    DrawTextW(dc, monthName.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    r = g.yearText;
    DrawTextW(dc, year.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // Days of the week and the line under them.
    SetTextColor(dc, Colour(*s, MCSC_TITLEBK));
    for (int c = 0; c < 7; ++c)
    {
        const std::u16string name = DayName(*s, window, ColumnDay(*s, c));
        RECT cell{g.gridLeft + c * g.cellW, g.days.top, g.gridLeft + (c + 1) * g.cellW, g.days.bottom};
        DrawTextW(dc, name.c_str(), -1, &cell, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
    FillColor(dc, RECT{g.gridLeft, g.days.bottom, g.gridLeft + 7 * g.cellW, g.days.bottom + 1},
              GetSysColor(COLOR_BTNSHADOW));
    // The grid.
    const DWORD style = StyleOf(window);
    // Day numbers turn the selection and today tests in the loop into plain integer comparisons,
    // free of the time of day.
    const long selLo = DayNumber(s->selStart), selHi = DayNumber(s->selEnd);
    const long todayN = DayNumber(s->today);
    for (int i = 0; i < 42; ++i)
    {
        const long n = GridStart(*s) + i;
        // Must come before the date is used: cells outside the supported years stay empty.
        if (!InGrid(n))
            continue;
        const SYSTEMTIME t = CellDate(*s, i);
        const bool trailing = t.wMonth != s->month;
        if (trailing && (style & MCS_NOTRAILINGDATES))
            continue;
        RECT cell = CellRect(g, i);
        const bool selected = n >= selLo && n <= selHi;
        if (selected)
        {
            FillColor(dc, cell, GetSysColor(COLOR_HIGHLIGHT));
            // In a selection of several days, only the first shows the focus.
            if (GetFocus() == window && n == selLo)
                DrawFocusRect(dc, &cell);
        }
        // Trailing and out-of-range days share the grey colour; a selected day overrides it just
        // below, so the text stays readable on the highlight.
        COLORREF text = trailing || !s->range.Contains(t, false) ? Colour(*s, MCSC_TRAILINGTEXT)
                                                                  : Colour(*s, MCSC_TEXT);
        if (selected)
            text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        SetTextColor(dc, text);
        const std::u16string day = Number(t.wDay);
        DrawTextW(dc, day.c_str(), -1, &cell, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        // Bold is imitated by drawing the number a second time one pixel to the right, so no
        // second font is needed.
        if (Bold(*s, t))
        {
            RECT shifted = cell;
            OffsetRect(&shifted, 1, 0);
            DrawTextW(dc, day.c_str(), -1, &shifted, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        }
        if (n == todayN && !(style & MCS_NOTODAYCIRCLE))
            FrameColor(dc, cell, RGB(200, 0, 0));
    }
    if (g.weekW)
    {
        SetTextColor(dc, Colour(*s, MCSC_TITLEBK));
        for (int row = 0; row < 6; ++row)
        {
            if (!InGrid(GridStart(*s) + row * 7))
                continue;
            RECT cell{g.gridLeft - g.weekW, g.gridTop + row * g.cellH, g.gridLeft, g.gridTop + (row + 1) * g.cellH};
            // The middle day of the row decides, since a row that doesn't begin on Monday spans
            // two ISO weeks. With Sunday first it is the Wednesday, so the row gets the week of
            // its Monday to Saturday.
            const std::u16string week = Number(WeekNumber(CellDate(*s, row * 7 + 3)));
            DrawTextW(dc, week.c_str(), -1, &cell, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        }
    }
    if (g.todayH)
    {
        SetTextColor(dc, Colour(*s, MCSC_TEXT));
        RECT today = g.today;
        const std::u16string text = TodayText(*s);
        DrawTextW(dc, text.c_str(), -1, &today, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
    }
    // The caller's DC gets its own font back.
    SelectObject(dc, oldFont);
}

// Returns the caller's own structure, not a copy, or null when the pointer is null or the date
// invalid, so one test covers both.
const SYSTEMTIME* TimeArgument(LPARAM lParam)
{
    const auto* t = reinterpret_cast<const SYSTEMTIME*>(lParam);
    return t && ValidDate(*t) ? t : nullptr;
}

// Replaces whatever day of the week the caller supplied with the one that belongs to the date.
SYSTEMTIME WithDay(SYSTEMTIME t)
{
    t.wDayOfWeek = static_cast<WORD>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
    return t;
}

// Only a drop-down can be dismissed. It isn't hidden here: the owner is told, with this window in
// lParam, and decides. For a child window this does nothing and returns false.
bool Dismiss(HWND window)
{
    if (!(StyleOf(window) & WS_POPUP))
        return false;
    SendMessageW(Target(window), kCalendarDismissed, 0, reinterpret_cast<LPARAM>(window));
    return true;
}

// Moves a copy of the first selected day and passes it to SelectDay, which clamps it to the range
// and follows it with the month shown. As SelectDay sets both ends, a key also reduces a selection
// of several days to one.
LRESULT KeyDown(HWND window, CalendarState& s, WPARAM key)
{
    const bool control = GetKeyState(VK_CONTROL) < 0;
    SYSTEMTIME day = s.selStart;
    bool moved = true;
    switch (key)
    {
    case VK_LEFT: moved = AddDays(day, -1); break;
    case VK_RIGHT: moved = AddDays(day, 1); break;
    case VK_UP: moved = AddDays(day, -7); break;
    case VK_DOWN: moved = AddDays(day, 7); break;
    case VK_PRIOR: moved = AddMonths(day, control ? -12 : -1); break;
    case VK_NEXT: moved = AddMonths(day, control ? 12 : 1); break;
    case VK_HOME: day.wDay = 1; break;
    case VK_END: day.wDay = static_cast<WORD>(DaysInMonth(day.wYear, day.wMonth)); break;
    case VK_RETURN: NotifySelection(window, MCN_SELECT); return 0;
    case VK_ESCAPE: Dismiss(window); return 0;
    default: return 0;
    }
    // When the date arithmetic fails, the selection stays as it is; when the day is clamped back
    // to the same place, no change is reported.
    if (moved && SelectDay(window, s, day))
        NotifySelection(window, MCN_SELCHANGE);
    return 0;
}

LRESULT ButtonDown(HWND window, CalendarState& s, POINT p, WPARAM keys)
{
    MCHITTESTINFO info{};
    info.cbSize = sizeof(info);
    const UINT hit = HitTest(window, s, p, &info);
    const RECT client = ClientRect(window);
    // A point outside the client area can arrive while the mouse is captured; for a drop-down it
    // means a click elsewhere, which closes it.
    if (!PtInRect(&client, p))
    {
        Dismiss(window);
        return 0;
    }
    // A drop-down doesn't take the focus, in line with WM_MOUSEACTIVATE.
    if (!(StyleOf(window) & WS_POPUP))
        SetFocus(window);
    switch (hit)
    {
    case MCHT_TITLEBTNPREV: Navigate(window, s, -Delta(s)); return 0;
    case MCHT_TITLEBTNNEXT: Navigate(window, s, Delta(s)); return 0;
    case MCHT_TODAYLINK:
    case MCHT_CALENDARDATE:
    case MCHT_CALENDARDATEPREV:
    case MCHT_CALENDARDATENEXT:
    {
        // The today line gives the stored today, which SelectDay or SelectRangeTo still clamps to
        // the range; the other hits carry the date of their cell.
        const SYSTEMTIME day = hit == MCHT_TODAYLINK ? s.today : info.st;
        const bool changed = ((keys & MK_SHIFT) && (StyleOf(window) & MCS_MULTISELECT))
                                 ? SelectRangeTo(window, s, KeepTime(day, s.selStart))
                                 : SelectDay(window, s, day);
        // Selecting may show another month and so ask the owner for day states, after which s may
        // no longer be valid. pressed makes the release of the button report MCN_SELECT.
        if (CalendarState* now = StateOf<CalendarState>(window))
            now->pressed = true;
        if (changed)
            NotifySelection(window, MCN_SELCHANGE);
        return 0;
    }
    default: return 0;
    }
}
} // namespace

LRESULT CALLBACK MonthCalendarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CalendarState* s = StateOf<CalendarState>(window);
    // Messages can arrive before WM_NCCREATE attaches the state and after WM_NCDESTROY deletes it;
    // they get the default handling, so the cases below can rely on s.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
    {
        auto* state = new CalendarState;
        GetLocalTime(&state->today);
        // The time of day is cleared before the copy, so selection and anchor start at midnight.
        state->today.wHour = state->today.wMinute = state->today.wSecond = state->today.wMilliseconds = 0;
        state->selStart = state->selEnd = state->anchor = state->today;
        state->year = state->today.wYear;
        state->month = state->today.wMonth;
        // The parent given at creation receives the notifications until kCalendarNotifyWindow
        // names another window.
        if (const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam))
            state->notify = cs->hwndParent;
        const std::u16string first = LocalePicture(LOCALE_IFIRSTDAYOFWEEK);
        // The locale gives one digit, 0 for Monday to 6 for Sunday; anything else leaves the
        // default of Sunday.
        if (first.size() == 1 && first[0] >= u'0' && first[0] <= u'6')
            state->firstDay = first[0] - u'0';
        AttachState(window, state);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_CREATE: AskDayStates(window); return 0;
    case WM_NCDESTROY:
        DeleteState<CalendarState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    // Claims the background as erased, because Paint fills the client area itself; erasing first
    // would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_SETFONT:
    case WM_GETFONT: return FontMessage(window, message, wParam, lParam, s->font);
    // Inside a dialog the arrow keys would otherwise move between controls and never reach
    // KeyDown.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_MOUSEACTIVATE:
        // A drop-down leaves the focus with its picker.
        if (StyleOf(window) & WS_POPUP)
            return MA_NOACTIVATE;
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CAPTURECHANGED:
        // A drop-down that loses the mouse to another window closes.
        if ((StyleOf(window) & WS_POPUP) && reinterpret_cast<HWND>(lParam) != window && IsWindowVisible(window))
            Dismiss(window);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_KEYDOWN: return KeyDown(window, *s, wParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return ButtonDown(window, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
    case WM_LBUTTONUP:
        // Only a press that took a date or today ends in MCN_SELECT; releasing after a title
        // button reports nothing.
        if (s->pressed)
        {
            s->pressed = false;
            NotifySelection(window, MCN_SELECT);
        }
        return 0;

    case kCalendarNotifyWindow:
        s->notify = reinterpret_cast<HWND>(lParam);
        // Day states fetched so far came from the previous owner, so the new one is asked.
        AskDayStates(window);
        return 0;

    case MCM_GETCURSEL:
    {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out || (StyleOf(window) & MCS_MULTISELECT))
            return FALSE;
        *out = s->selStart;
        return TRUE;
    }
    case MCM_SETCURSEL:
    {
        const SYSTEMTIME* t = TimeArgument(lParam);
        if (!t || (StyleOf(window) & MCS_MULTISELECT) || !s->range.Contains(*t, false))
            return FALSE;
        // Set by the program, so no MCN_SELCHANGE is sent. Unlike a click, a date outside the
        // range is refused above instead of clamped.
        s->selStart = s->selEnd = s->anchor = WithDay(*t);
        ShowDate(window, *s, *t);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case MCM_GETSELRANGE:
    {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out || !(StyleOf(window) & MCS_MULTISELECT))
            return FALSE;
        out[0] = s->selStart;
        out[1] = s->selEnd;
        return TRUE;
    }
    case MCM_SETSELRANGE:
    {
        const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!in || !(StyleOf(window) & MCS_MULTISELECT) || !ValidDate(in[0]) || !ValidDate(in[1]))
            return FALSE;
        SYSTEMTIME a = WithDay(in[0]), b = WithDay(in[1]);
        // The two dates may come in either order; the earlier one becomes the start and the
        // anchor.
        if (CompareTimes(a, b, false) > 0)
            std::swap(a, b);
        // With maxSel 7, a distance of 6 days passes and one of 7 is refused. A range that is too
        // long is rejected here, whereas SelectRangeTo shortens it.
        if (DayNumber(b) - DayNumber(a) >= s->maxSel || !s->range.Contains(a, false) || !s->range.Contains(b, false))
            return FALSE;
        s->selStart = s->anchor = a;
        s->selEnd = b;
        ShowDate(window, *s, a);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case MCM_GETMAXSELCOUNT: return s->maxSel;
    case MCM_SETMAXSELCOUNT:
        if (!(StyleOf(window) & MCS_MULTISELECT) || static_cast<int>(wParam) < 1)
            return FALSE;
        s->maxSel = static_cast<int>(wParam);
        return TRUE;
    case MCM_GETMONTHRANGE:
    {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        int count = kMonthsShown;
        SYSTEMTIME first = DateOf(s->year, s->month, 1);
        SYSTEMTIME last = DateOf(s->year, s->month, DaysInMonth(s->year, s->month));
        if (wParam == GMR_DAYSTATE)
        {
            // The count covers whole or partial months in the grid, while the two dates are those
            // of its first and last cells. The count is returned even when no array is passed.
            count = DayStateMonths(*s, nullptr);
            first = CellDate(*s, 0);
            last = CellDate(*s, 41);
        }
        if (out)
        {
            out[0] = first;
            out[1] = last;
        }
        return count;
    }
    case MCM_SETDAYSTATE:
    {
        const auto* states = reinterpret_cast<const MONTHDAYSTATE*>(lParam);
        const int count = DayStateMonths(*s, nullptr);
        // The count must match exactly what MCM_GETMONTHRANGE returns for GMR_DAYSTATE, as it
        // decides how many entries are read from the caller's array.
        if (!states || static_cast<int>(wParam) != count)
            return FALSE;
        s->dayStates.assign(states, states + count);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case MCM_GETMINREQRECT:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        const SIZE m = Measure(window, *s).minimum;
        *r = RECT{0, 0, m.cx, m.cy};
        return TRUE;
    }
    case MCM_SIZERECTTOMIN:
    {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        const SIZE m = Measure(window, *s).minimum;
        // Keeps the caller's top left corner, where MCM_GETMINREQRECT answers with a rectangle at
        // the origin.
        r->right = r->left + m.cx;
        r->bottom = r->top + m.cy;
        return 0;
    }
    case MCM_GETMAXTODAYWIDTH:
    {
        HDC dc = GetDC(window);
        HGDIOBJ old = SelectObject(dc, DrawingFont(s->font));
        const int w = TextWidth(dc, TodayText(*s));
        SelectObject(dc, old);
        ReleaseDC(window, dc);
        return w;
    }
    case MCM_SETCOLOR:
    {
        // wParam is unsigned, so this one test keeps the index within the six entries of colors.
        if (wParam > MCSC_TRAILINGTEXT)
            return static_cast<LRESULT>(CLR_NONE);
        // The previous colour is returned resolved: a caller sees the system colour in use, not
        // CLR_DEFAULT.
        const COLORREF old = Colour(*s, static_cast<int>(wParam));
        s->colors[wParam] = static_cast<COLORREF>(lParam);
        InvalidateRect(window, nullptr, TRUE);
        return static_cast<LRESULT>(old);
    }
    case MCM_GETCOLOR:
        return wParam > MCSC_TRAILINGTEXT ? static_cast<LRESULT>(CLR_NONE)
                                          : static_cast<LRESULT>(Colour(*s, static_cast<int>(wParam)));
    case MCM_SETTODAY:
    {
        const auto* t = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (t && !ValidDate(*t))
            return 0;
        // A null pointer goes back to the system clock. The selection isn't moved.
        if (t)
            s->today = WithDay(*t);
        else
            GetLocalTime(&s->today);
        s->todaySet = t != nullptr;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    case MCM_GETTODAY:
    {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out)
            return FALSE;
        *out = s->today;
        return TRUE;
    }
    case MCM_HITTEST:
    {
        auto* info = reinterpret_cast<MCHITTESTINFO*>(lParam);
        // Both the current and the older size are accepted; HitTest uses cbSize to decide which
        // fields to fill.
        if (!info || (info->cbSize != sizeof(MCHITTESTINFO) && info->cbSize != MCHITTESTINFO_V1_SIZE))
            return static_cast<LRESULT>(-1);
        return static_cast<LRESULT>(HitTest(window, *s, info->pt, info));
    }
    case MCM_SETFIRSTDAYOFWEEK:
    {
        const int old = s->firstDay;
        const int locale = [] {
            const std::u16string f = LocalePicture(LOCALE_IFIRSTDAYOFWEEK);
            return f.size() == 1 ? f[0] - u'0' : 6;
        }();
        const int day = static_cast<int>(lParam);
        if (day < 0 || day > 6)
            s->firstDay = locale; // back to the locale's
        else
            s->firstDay = day;
        // Comes from comparison, so choosing the locale's own day explicitly counts as not set.
        s->firstDaySet = s->firstDay != locale;
        InvalidateRect(window, nullptr, TRUE);
        // Another first day shifts the start of the grid and with it the months it may touch, so
        // the day states are fetched again after firstDay is stored.
        AskDayStates(window);
        return MAKELONG(old, s->firstDaySet ? 1 : 0);
    }
    case MCM_GETFIRSTDAYOFWEEK: return MAKELONG(s->firstDay, s->firstDaySet ? 1 : 0);
    case MCM_GETRANGE:
    {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (out)
        {
            // An end without a limit is returned as an all-zero SYSTEMTIME; the flags tell which
            // ends count.
            out[0] = (s->range.flags & GDTR_MIN) ? s->range.low : SYSTEMTIME{};
            out[1] = (s->range.flags & GDTR_MAX) ? s->range.high : SYSTEMTIME{};
        }
        return static_cast<LRESULT>(s->range.flags);
    }
    case MCM_SETRANGE:
    {
        const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        const DWORD flags = static_cast<DWORD>(wParam) & (GDTR_MIN | GDTR_MAX);
        // Flags of zero remove the range, and then no array is needed. All checks come before the
        // first assignment, so a refused call leaves the old range in force.
        if (flags && !in)
            return FALSE;
        if (((flags & GDTR_MIN) && !ValidDate(in[0])) || ((flags & GDTR_MAX) && !ValidDate(in[1])))
            return FALSE;
        if ((flags & GDTR_MIN) && (flags & GDTR_MAX) && CompareTimes(in[0], in[1], false) > 0)
            return FALSE;
        s->range.flags = flags;
        if (flags & GDTR_MIN)
            s->range.low = WithDay(in[0]);
        if (flags & GDTR_MAX)
            s->range.high = WithDay(in[1]);
        // The selection moves into the range.
        s->selStart = Clamp(*s, s->selStart);
        s->selEnd = Clamp(*s, s->selEnd);
        ShowDate(window, *s, s->selStart);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case MCM_GETMONTHDELTA: return Delta(*s);
    case MCM_SETMONTHDELTA:
    {
        const int old = Delta(*s);
        // Zero restores the default step, and the upper bound of 1200 months is 100 years. The
        // returned old value is the effective step, so it is never 0.
        s->delta = std::clamp(static_cast<int>(wParam), 0, 1200);
        return old;
    }
    case MCM_GETCURRENTVIEW: return MCMV_MONTH;
    case MCM_SETCURRENTVIEW: return wParam == MCMV_MONTH ? TRUE : FALSE;
    case MCM_GETCALENDARCOUNT: return kMonthsShown;
    case MCM_SETCALENDARBORDER:
        // A wParam of zero takes the border away whatever lParam holds; otherwise it is kept to 0
        // to 20 pixels, which Measure adds on all four sides.
        s->border = wParam ? std::clamp(static_cast<int>(lParam), 0, 20) : 0;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case MCM_GETCALENDARBORDER: return s->border;
    case CCM_SETUNICODEFORMAT:
    case CCM_GETUNICODEFORMAT: return TRUE;
    case CCM_SETVERSION:
    case CCM_SETWINDOWTHEME: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
