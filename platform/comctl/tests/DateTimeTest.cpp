/*
 * Checks the date arithmetic of CalendarDates.h, then drives the month calendar and the date
 * picker by messages, mouse and keys. Listen makes the parent sort WM_NOTIFY records into the
 * fixture's vectors, and Forget empties those for codes, selections and changes between steps.
 * Tests call Listen after creating a control when its set-up must not count, and before when it
 * must. MakeCalendar and MakePicker fix the starting date, and Cells finds by hit tests where each
 * date lies, so that clicks do not depend on a known layout.
 */
#include "ControlTestSupport.h"
#include "platform/comctl/CalendarDates.h"

#include <map>

namespace cctest
{
namespace
{
// Nothing is checked here, so impossible dates can be built too. The weekday and the milliseconds
// stay 0.
SYSTEMTIME Date(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(m);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(min);
    t.wSecond = static_cast<WORD>(s);
    return t;
}

RECT ClientRect(HWND window)
{
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

// A tuple compares and sorts by year, month and day, so it serves both in checks and as the key of
// the map of cells. Time and weekday are left out on purpose.
std::tuple<int, int, int> Ymd(const SYSTEMTIME& t)
{
    return {t.wYear, t.wMonth, t.wDay};
}

// The dates that the month calendar's known bad inputs are made of.
const SYSTEMTIME kBadDates[] = {Date(2024, 13, 1), Date(2024, 0, 1), Date(2023, 2, 29), Date(2024, 2, 30),
                                Date(2024, 4, 31), Date(0, 1, 1),    Date(1600, 12, 31), Date(30828, 1, 1),
                                Date(2024, 1, 0)};

TEST(CalendarDates, DaysOfTheWeekAndStepsAtTheEdges)
{
    using namespace tvq::comctl;
    // Weekdays count from 0 for Sunday, as in SYSTEMTIME.
    EXPECT_EQ(DayOfWeek(2024, 3, 5), 2);  // a Tuesday
    EXPECT_EQ(DayOfWeek(1601, 1, 1), 1);  // a Monday
    EXPECT_EQ(DayOfWeek(2000, 2, 29), 2); // a Tuesday
    EXPECT_EQ(DayOfWeek(30827, 12, 31), 5);
    // A month step holds the day to the length of the new month: 31 January becomes 29 February
    // 2024. Twelve months later it is 28 February 2025, as the original 31 is not remembered.
    SYSTEMTIME t = Date(2024, 1, 31);
    ASSERT_TRUE(AddMonths(t, 1));
    EXPECT_EQ(Ymd(t), std::make_tuple(2024, 2, 29));
    ASSERT_TRUE(AddMonths(t, 12));
    EXPECT_EQ(Ymd(t), std::make_tuple(2025, 2, 28));
    ASSERT_TRUE(AddDays(t, 365));
    EXPECT_EQ(Ymd(t), std::make_tuple(2026, 2, 28));
    // Date leaves the weekday at 0, so 6, a Saturday, shows that the steps work it out.
    EXPECT_EQ(t.wDayOfWeek, 6);
    t = Date(30827, 12, 31);
    // Steps past either end of the SYSTEMTIME range, 1601 to 30827, report failure.
    EXPECT_FALSE(AddDays(t, 1));
    EXPECT_FALSE(AddMonths(t, 1));
    t = Date(1601, 1, 1);
    EXPECT_FALSE(AddDays(t, -1));
    // The list holds years outside 1601 to 30827, months 0 and 13, day 0, and days past the end of
    // their month such as 29 February 2023.
    for (const SYSTEMTIME& bad : kBadDates)
        EXPECT_FALSE(ValidDate(bad)) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
    EXPECT_TRUE(ValidDate(Date(2024, 2, 29)));
}

// The records live in the fixture, which gtest makes anew for each test, so nothing carries over.
// The installed answer captures this, and the base TearDown drops it while the fixture still
// exists.
class DateTimeTest : public ControlTest
{
protected:
    void Listen()
    {
        // The answer only watches: it returns false on each path, so the message still goes on to
        // DefWindowProcW.
        ParentLog::Instance().answer = [this](HWND, UINT m, WPARAM, LPARAM l, LRESULT&)
        {
            if (m != WM_NOTIFY)
                return false;
            auto* nm = reinterpret_cast<NMHDR*>(l);
            // Focus notifications are left out, so the expected lists of codes do not depend on
            // when the focus moves.
            if (nm->code == static_cast<UINT>(NM_SETFOCUS) || nm->code == static_cast<UINT>(NM_KILLFOCUS))
                return false;
            codes_.push_back(nm->code);
            // The records are copied out, because the pointer in lParam is only good while the
            // notification runs.
            if (nm->code == MCN_SELCHANGE || nm->code == MCN_SELECT)
                selections_.push_back(reinterpret_cast<NMSELCHANGE*>(l)->stSelStart);
            if (nm->code == DTN_DATETIMECHANGE)
                changes_.push_back(*reinterpret_cast<NMDATETIMECHANGE*>(l));
            if (nm->code == MCN_GETDAYSTATE)
            {
                auto* ds = reinterpret_cast<NMDAYSTATE*>(l);
                // The copy also copies the pointer prgDayState, which must not be followed later;
                // the tests read only the count and the start date.
                dayStates_.push_back(*ds);
                // Bit 0 stands for the 1st of a month, so bit 9 is the 10th. The control reads the
                // array after the notification returns.
                for (int i = 0; i < ds->cDayState; ++i)
                    ds->prgDayState[i] = 1u << 9; // the 10th of each month
            }
            // Asked from inside the notification, to record whether the calendar can already be
            // reached at that moment.
            if (nm->code == DTN_DROPDOWN)
                calendarAtDrop_ = reinterpret_cast<HWND>(SendMessageW(nm->hwndFrom, DTM_GETMONTHCAL, 0, 0));
            return false;
        };
    }
    // dayStates_ and calendarAtDrop_ are kept, so a test can still look at them after a step.
    void Forget()
    {
        codes_.clear();
        selections_.clear();
        changes_.clear();
    }
    // Where each date of the calendar's grid lies, found by hit tests over its client area.
    static std::map<std::tuple<int, int, int>, RECT> Cells(HWND calendar)
    {
        std::map<std::tuple<int, int, int>, RECT> cells;
        RECT c{};
        GetClientRect(calendar, &c);
        // A step of 3 pixels hits any cell at least 3 pixels wide and high. Repeated hits on one
        // date write the same rectangle again.
        for (int y = 0; y < c.bottom; y += 3)
            for (int x = 0; x < c.right; x += 3)
            {
                MCHITTESTINFO info{};
                // The control tells the version of the record by its size and answers -1 for one
                // it does not know.
                info.cbSize = sizeof(info);
                info.pt = POINT{x, y};
                const UINT hit = static_cast<UINT>(SendMessageW(calendar, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
                // The mask alone accepts the days of neighbouring months, whose codes add a flag
                // in the high word. It would also accept week numbers (low word 3) and dates past
                // the maximum (low word 5), as both contain bit 1, so the low word must be exactly
                // 1 as well.
                if ((hit & MCHT_CALENDARDATE) == MCHT_CALENDARDATE && (hit & 0xFFFF) == 1)
                    cells[Ymd(info.st)] = info.rc;
            }
        return cells;
    }
    static POINT Centre(const RECT& r)
    {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static std::u16string Text(HWND window)
    {
        char16_t buffer[128] = {};
        SendMessageW(window, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    // The calendar starts at 10 by 10 and is then sized to the rectangle it asks for, which holds
    // exactly one month.
    HWND MakeCalendar(DWORD style = 0)
    {
        HWND cal = Make(MONTHCAL_CLASSW, nullptr, style, 0, 0, 10, 10, 21);
        // A fixed today keeps the results independent of the computer's clock.
        const SYSTEMTIME today = Date(2024, 3, 20);
        SendMessageW(cal, MCM_SETTODAY, 0, reinterpret_cast<LPARAM>(&today));
        const SYSTEMTIME sel = Date(2024, 3, 5);
        // A multi-select calendar has no single selection to set.
        EXPECT_EQ(SendMessageW(cal, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&sel)) != 0,
                  !(style & MCS_MULTISELECT));
        RECT need{};
        SendMessageW(cal, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&need));
        // Moving is switched off, so the calendar stays at the parent's top left corner.
        SetWindowPos(cal, nullptr, 0, 0, need.right, need.bottom, SWP_NOMOVE | SWP_NOZORDER);
        return cal;
    }
    // The time 14:07:09 differs in each part and lies after noon, so tests can see whether it is
    // kept and how the half of the day is shown. A second picker is placed lower through y.
    HWND MakePicker(DWORD style, int y = 10)
    {
        HWND dtp = Make(DATETIMEPICK_CLASSW, nullptr, style | WS_TABSTOP, 10, y, 220, 24, 31);
        const SYSTEMTIME t = Date(2024, 3, 5, 14, 7, 9);
        EXPECT_TRUE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)));
        return dtp;
    }
    // Checks the returned state as well as fetching the time, so some callers use it for the check
    // alone. With GDT_NONE the returned time means nothing.
    SYSTEMTIME Value(HWND dtp, LRESULT expected = GDT_VALID)
    {
        SYSTEMTIME t{};
        EXPECT_EQ(SendMessageW(dtp, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t)), expected);
        return t;
    }
    std::vector<UINT> codes_;
    std::vector<SYSTEMTIME> selections_;
    std::vector<NMDATETIMECHANGE> changes_;
    std::vector<NMDAYSTATE> dayStates_;
    HWND calendarAtDrop_ = nullptr;
};

TEST_F(DateTimeTest, CalendarHitTestsAndTheGrid)
{
    HWND cal = MakeCalendar();
    // March 2024 with Sunday first: the grid runs from 25 February to 6 April.
    SYSTEMTIME range[2]{};
    // The partly shown months count here: February, March and April. GMR_VISIBLE below counts only
    // the month shown in full.
    EXPECT_EQ(SendMessageW(cal, MCM_GETMONTHRANGE, GMR_DAYSTATE, reinterpret_cast<LPARAM>(range)), 3);
    EXPECT_EQ(Ymd(range[0]), std::make_tuple(2024, 2, 25));
    EXPECT_EQ(Ymd(range[1]), std::make_tuple(2024, 4, 6));
    EXPECT_EQ(SendMessageW(cal, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(range)), 1);
    EXPECT_EQ(Ymd(range[0]), std::make_tuple(2024, 3, 1));
    EXPECT_EQ(Ymd(range[1]), std::make_tuple(2024, 3, 31));
    // This message counts days from 0 for Monday, so Sunday is 6, unlike the weekday in a
    // SYSTEMTIME. The high word carries a separate flag and is cut off.
    EXPECT_EQ(LOWORD(SendMessageW(cal, MCM_GETFIRSTDAYOFWEEK, 0, 0)), 6);

    const auto cells = Cells(cal);
    // Six rows of seven: 5 days of February, 31 of March and 6 of April.
    EXPECT_EQ(cells.size(), 42u);
    const RECT fifth = cells.at({2024, 3, 5});
    const RECT first = cells.at({2024, 3, 1});
    // 1 March is a Friday: the sixth column of the first row; the 5th a Tuesday below it.
    EXPECT_EQ(first.top, cells.at({2024, 2, 25}).top);
    EXPECT_EQ(fifth.left, cells.at({2024, 2, 27}).left);
    EXPECT_GT(fifth.top, first.top);
    struct Case
    {
        POINT pt;
        UINT hit;
    };
    const RECT& trailing = cells.at({2024, 2, 25});
    const RECT& next = cells.at({2024, 4, 6});
    // Points without a cell of their own are taken relative to known edges: 8 pixels above the
    // first row lies the line of day names, and the two buttons sit at the ends of the title.
    const Case cases[] = {
        {Centre(trailing), MCHT_CALENDARDATEPREV},
        {Centre(next), MCHT_CALENDARDATENEXT},
        {Centre(fifth), MCHT_CALENDARDATE},
        {POINT{Centre(fifth).x, trailing.top - 8}, MCHT_CALENDARDAY},
        {POINT{8, 6}, MCHT_TITLEBTNPREV},
        {POINT{ClientRect(cal).right - 8, 6}, MCHT_TITLEBTNNEXT},
        {POINT{10, ClientRect(cal).bottom - 12}, MCHT_TODAYLINK},
    };
    for (const Case& c : cases)
    {
        MCHITTESTINFO info{};
        info.cbSize = sizeof(info);
        info.pt = c.pt;
        EXPECT_EQ(static_cast<UINT>(SendMessageW(cal, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info))), c.hit)
            << c.pt.x << "," << c.pt.y;
    }
    MCHITTESTINFO day{};
    day.cbSize = sizeof(day);
    day.pt = POINT{Centre(fifth).x, trailing.top - 8};
    SendMessageW(cal, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&day));
    // Over a day's name the weekday is filled in; the point shares the column of the 5th, a
    // Tuesday.
    EXPECT_EQ(day.st.wDayOfWeek, 2);
    // The first version's record has no rectangle; other sizes are refused.
    MCHITTESTINFO small{};
    small.cbSize = MCHITTESTINFO_V1_SIZE;
    small.pt = Centre(fifth);
    small.rc = RECT{1, 2, 3, 4};
    EXPECT_EQ(static_cast<UINT>(SendMessageW(cal, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&small))), MCHT_CALENDARDATE);
    // The older, shorter record ends before rc, so the control must not write there and the 1 put
    // in above stays.
    EXPECT_EQ(small.rc.left, 1);
    small.cbSize = 12;
    EXPECT_EQ(SendMessageW(cal, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&small)), -1);
    EXPECT_EQ(SendMessageW(cal, MCM_HITTEST, 0, 0), -1);
}

TEST_F(DateTimeTest, CalendarSelectionByClicksAndKeys)
{
    HWND cal = MakeCalendar();
    Settle();
    Listen();
    const auto cells = Cells(cal);
    const POINT p = Centre(cells.at({2024, 3, 12}));
    ClickAt(cal, p.x, p.y);
    // Clicking a day tells the parent of the changed selection first and of the final choice
    // second.
    const std::vector<UINT> click{MCN_SELCHANGE, MCN_SELECT};
    EXPECT_EQ(codes_, click);
    ASSERT_EQ(selections_.size(), 2u);
    EXPECT_EQ(Ymd(selections_[0]), std::make_tuple(2024, 3, 12));
    SYSTEMTIME t{};
    ASSERT_TRUE(SendMessageW(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t)));
    EXPECT_EQ(Ymd(t), std::make_tuple(2024, 3, 12));
    EXPECT_EQ(t.wDayOfWeek, 2);
    // A trailing day selects and shows its month.
    Forget();
    // The map of cells is still good, because selecting the 12th did not move the grid away from
    // March.
    const POINT april = Centre(cells.at({2024, 4, 2}));
    ClickAt(cal, april.x, april.y);
    SYSTEMTIME shown[2]{};
    SendMessageW(cal, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(shown));
    EXPECT_EQ(shown[0].wMonth, 4);

    // Keys: a day, a week, a month, a year, the month's ends.
    ASSERT_EQ(GetFocus(), cal);
    struct Step
    {
        WORD key;
        std::initializer_list<WORD> held;
        std::tuple<int, int, int> date;
    };
    // Each step starts from the date the one before it reached. Ctrl with Page Up goes back a
    // year, and Right from 31 May or Left from 1 June crosses into the next or previous month.
    const Step steps[] = {
        {VK_RIGHT, {}, {2024, 4, 3}},  {VK_DOWN, {}, {2024, 4, 10}},          {VK_UP, {}, {2024, 4, 3}},
        {VK_LEFT, {}, {2024, 4, 2}},   {VK_NEXT, {}, {2024, 5, 2}},           {VK_PRIOR, {VK_CONTROL}, {2023, 5, 2}},
        {VK_END, {}, {2023, 5, 31}},   {VK_RIGHT, {}, {2023, 6, 1}},          {VK_HOME, {}, {2023, 6, 1}},
        {VK_LEFT, {}, {2023, 5, 31}},
    };
    Forget();
    for (const Step& s : steps)
    {
        Press(s.key, s.held);
        ASSERT_TRUE(SendMessageW(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t)));
        EXPECT_EQ(Ymd(t), s.date) << s.key;
    }
    // Every step but Home (already on the 1st) told the parent.
    EXPECT_EQ(std::count(codes_.begin(), codes_.end(), MCN_SELCHANGE), 9);
    SendMessageW(cal, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(shown));
    EXPECT_EQ(shown[0].wMonth, 5);
    EXPECT_EQ(shown[0].wYear, 2023);
    Forget();
    // Return confirms the choice without changing it, so MCN_SELCHANGE is missing here.
    Press(VK_RETURN);
    EXPECT_EQ(codes_, std::vector<UINT>{MCN_SELECT});

    // The buttons move the month, and the selection with it unless the style keeps it.
    Forget();
    MCHITTESTINFO info{};
    info.cbSize = sizeof(info);
    ClickAt(cal, ClientRect(cal).right - 8, 6);
    SendMessageW(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t));
    // The selection moves from 31 May to June, which has 30 days, so it is held to the 30th.
    EXPECT_EQ(Ymd(t), std::make_tuple(2023, 6, 30));
    EXPECT_EQ(codes_, std::vector<UINT>{MCN_SELCHANGE});
    // From here the previous button changes only the view: May is shown, 30 June stays selected
    // and the parent hears nothing.
    SetWindowLongW(cal, GWL_STYLE, GetWindowLongW(cal, GWL_STYLE) | MCS_NOSELCHANGEONNAV);
    Forget();
    ClickAt(cal, 8, 6);
    SendMessageW(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t));
    EXPECT_EQ(Ymd(t), std::make_tuple(2023, 6, 30));
    SendMessageW(cal, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(shown));
    EXPECT_EQ(shown[0].wMonth, 5);
    EXPECT_TRUE(codes_.empty());
}

TEST_F(DateTimeTest, CalendarRangeDayStatesAndBadDates)
{
    // Installed before the calendar is made, because the day states are asked for during creation
    // and sizing, which MakeCalendar does.
    Listen();
    HWND cal = MakeCalendar(MCS_DAYSTATE);
    // Asked for the bold days of the three months the grid touches, from 1 February.
    ASSERT_FALSE(dayStates_.empty());
    EXPECT_EQ(dayStates_.back().cDayState, 3);
    EXPECT_EQ(Ymd(dayStates_.back().stStart), std::make_tuple(2024, 2, 1));
    const MONTHDAYSTATE states[3] = {0, 1, 0};
    // The number of months passed must be the three that the grid touches; two are refused, and so
    // is a null array.
    EXPECT_FALSE(SendMessageW(cal, MCM_SETDAYSTATE, 2, reinterpret_cast<LPARAM>(states)));
    EXPECT_FALSE(SendMessageW(cal, MCM_SETDAYSTATE, 3, 0));
    EXPECT_TRUE(SendMessageW(cal, MCM_SETDAYSTATE, 3, reinterpret_cast<LPARAM>(states)));

    const SYSTEMTIME limits[2] = {Date(2024, 3, 3), Date(2024, 3, 10)};
    ASSERT_TRUE(SendMessageW(cal, MCM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(limits)));
    SYSTEMTIME out[2]{};
    EXPECT_EQ(SendMessageW(cal, MCM_GETRANGE, 0, reinterpret_cast<LPARAM>(out)), GDTR_MIN | GDTR_MAX);
    EXPECT_EQ(Ymd(out[1]), std::make_tuple(2024, 3, 10));
    // Both limits belong to the range, so the 11th is the first date refused after it.
    SYSTEMTIME outside = Date(2024, 3, 11);
    EXPECT_FALSE(SendMessageW(cal, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&outside)));
    // Keys stop at the range's ends.
    SetFocus(cal);
    Settle();
    // A week down from the 5th would be the 12th, so the first press is held at the 10th and the
    // second changes nothing.
    Press(VK_DOWN);
    Press(VK_DOWN);
    SYSTEMTIME t{};
    SendMessageW(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t));
    EXPECT_EQ(Ymd(t), std::make_tuple(2024, 3, 10));
    // A day before the range cannot be clicked.
    const auto cells = Cells(cal);
    EXPECT_EQ(cells.count({2024, 3, 2}), 0u); // hit tests call it the range's minimum, not a date
    MCHITTESTINFO info{};
    info.cbSize = sizeof(info);
    info.pt = POINT{5, 5};
    Forget();
    // Not past the range's month either.
    ClickAt(cal, ClientRect(cal).right - 8, 6);
    SYSTEMTIME shown[2]{};
    SendMessageW(cal, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(shown));
    EXPECT_EQ(shown[0].wMonth, 3);
    // Bad dates and records.
    for (const SYSTEMTIME& bad : kBadDates)
    {
        EXPECT_FALSE(SendMessageW(cal, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&bad)));
        // The same bad date fills both places, although with GDTR_MIN only the first is used.
        const SYSTEMTIME pair[2] = {bad, bad};
        EXPECT_FALSE(SendMessageW(cal, MCM_SETRANGE, GDTR_MIN, reinterpret_cast<LPARAM>(pair)));
    }
    EXPECT_FALSE(SendMessageW(cal, MCM_SETCURSEL, 0, 0));
    EXPECT_FALSE(SendMessageW(cal, MCM_GETCURSEL, 0, 0));
    EXPECT_FALSE(SendMessageW(cal, MCM_SETRANGE, GDTR_MIN, 0));
    // A minimum after the maximum is refused as a pair, even though each date is good by itself.
    const SYSTEMTIME backwards[2] = {Date(2024, 5, 1), Date(2024, 4, 1)};
    EXPECT_FALSE(SendMessageW(cal, MCM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(backwards)));
    EXPECT_FALSE(SendMessageW(cal, MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(backwards))); // not multi-select
    // There is no colour with index 99, and CLR_NONE is the answer for a refused index.
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(cal, MCM_SETCOLOR, 99, 0)), CLR_NONE);
    // The edges of what a SYSTEMTIME holds are fine once the range is gone.
    ASSERT_TRUE(SendMessageW(cal, MCM_SETRANGE, 0, 0));
    for (const SYSTEMTIME& edge : {Date(1601, 1, 1), Date(30827, 12, 31)})
    {
        EXPECT_TRUE(SendMessageW(cal, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&edge)));
        // Painting and hit testing are run for their own sake: at these edges the grid has places
        // whose dates a SYSTEMTIME cannot hold, and the control has to cope with them.
        UpdateWindow(cal);
        Cells(cal);
    }
}

TEST_F(DateTimeTest, MultiSelectRangeIsLimited)
{
    HWND cal = MakeCalendar(MCS_MULTISELECT);
    EXPECT_TRUE(SendMessageW(cal, MCM_SETMAXSELCOUNT, 3, 0));
    // Both ends count: the 4th to the 6th are three days and just fit, the 4th to the 7th are four
    // and are refused.
    const SYSTEMTIME three[2] = {Date(2024, 3, 4), Date(2024, 3, 6)};
    EXPECT_TRUE(SendMessageW(cal, MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(three)));
    const SYSTEMTIME four[2] = {Date(2024, 3, 4), Date(2024, 3, 7)};
    EXPECT_FALSE(SendMessageW(cal, MCM_SETSELRANGE, 0, reinterpret_cast<LPARAM>(four)));
    SYSTEMTIME out[2]{};
    ASSERT_TRUE(SendMessageW(cal, MCM_GETSELRANGE, 0, reinterpret_cast<LPARAM>(out)));
    // The refused range has left the earlier one in place.
    EXPECT_EQ(Ymd(out[1]), std::make_tuple(2024, 3, 6));
    SYSTEMTIME t{};
    // A multi-select calendar has a range and no single current date, so this message fails.
    EXPECT_FALSE(SendMessageW(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t)));
}

TEST_F(DateTimeTest, PicturesOfTheStylesAndCustomFormats)
{
    struct Case
    {
        DWORD style;
        const char16_t* format;
        const char16_t* text;
    };
    // The expected texts follow US English formats. In a custom format, quoted text is copied as
    // it stands and two quotes inside it give one, so 'Day ''d'' is' becomes Day 'd' is.
    const Case cases[] = {
        {DTS_SHORTDATEFORMAT, nullptr, u"3/5/2024"},
        {DTS_LONGDATEFORMAT, nullptr, u"Tuesday, March 5, 2024"},
        {DTS_TIMEFORMAT, nullptr, u"2:07:09 PM"},
        {DTS_SHORTDATEFORMAT, u"yyyy'-'MM'-'dd HH:mm", u"2024-03-05 14:07"},
        {DTS_SHORTDATEFORMAT, u"'Day ''d'' is' d MMM", u"Day 'd' is 5 Mar"},
    };
    for (const Case& c : cases)
    {
        HWND dtp = MakePicker(c.style);
        if (c.format)
        {
            EXPECT_TRUE(SendMessageW(dtp, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(c.format)));
        }
        EXPECT_EQ(Text(dtp), c.text);
        DestroyWindow(dtp);
    }
    // Back to the style's picture.
    HWND dtp = MakePicker(DTS_SHORTDATEFORMAT);
    SendMessageW(dtp, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"yyyy"));
    EXPECT_EQ(Text(dtp), u"2024");
    // A null format drops the custom one and brings the style's picture back.
    SendMessageW(dtp, DTM_SETFORMATW, 0, 0);
    EXPECT_EQ(Text(dtp), u"3/5/2024");
}

TEST_F(DateTimeTest, ADateTypedFieldByField)
{
    HWND dtp = MakePicker(DTS_SHORTDATEFORMAT);
    Settle();
    ClickAt(dtp, 8, 12); // the month
    ASSERT_EQ(GetFocus(), dtp);
    // Installed after the click, so only the keys that follow are recorded.
    Listen();
    Press(VK_UP);
    EXPECT_EQ(Text(dtp), u"4/5/2024");
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0].dwFlags, static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(Ymd(changes_[0].st), std::make_tuple(2024, 4, 5));
    EXPECT_EQ(changes_[0].st.wHour, 14); // the time of day stays
    // Right moves from the month to the day, the field that the digits below fill.
    Press(VK_RIGHT);
    Type(u"28"); // two digits fill the day and move on to the year
    EXPECT_EQ(Text(dtp), u"4/28/2024");
    Type(u"2023");
    EXPECT_EQ(Text(dtp), u"4/28/2023");
    // Two steps back, from the year over the day to the month.
    Press(VK_LEFT);
    Press(VK_LEFT);
    Type(u"2"); // no month 2x: February at once, the day held to its length
    EXPECT_EQ(Text(dtp), u"2/28/2023");
    Type(u"3"); // 3 cannot start a February day of two digits: the 3rd, and on to the year
    EXPECT_EQ(Text(dtp), u"2/3/2023");
    Type(u"99"); // a partial year shows as typed and is taken when the field is left
    EXPECT_EQ(Text(dtp), u"2/3/99");
    // Leaving the year completes the two typed digits, so 99 becomes 1999, and the day is the
    // current field again.
    Press(VK_LEFT);
    EXPECT_EQ(Text(dtp), u"2/3/1999");
    // Home and End set the current field to its lowest and highest value, here the 1st and the
    // 28th, the last day of February 1999.
    Press(VK_HOME);
    EXPECT_EQ(Text(dtp), u"2/1/1999");
    Press(VK_END);
    EXPECT_EQ(Text(dtp), u"2/28/1999");
    Press(VK_DOWN);
    Press(VK_DOWN);
    EXPECT_EQ(Text(dtp), u"2/26/1999");
    const SYSTEMTIME v = Value(dtp);
    EXPECT_EQ(Ymd(v), std::make_tuple(1999, 2, 26));
    // 26 February 1999 was a Friday, so the weekday has followed the typed date.
    EXPECT_EQ(v.wDayOfWeek, 5);
    EXPECT_EQ(Ymd(changes_.back().st), std::make_tuple(1999, 2, 26));

    // A time: hours keep their half of the day, the marker by letter.
    HWND time = MakePicker(DTS_TIMEFORMAT, 50);
    Settle();
    ClickAt(time, 8, 12);
    // No hour on a 12-hour clock starts with 9 and has two digits, so the field is complete at
    // once and typing goes on in the minutes. The hour stays in the afternoon, 21 in the full
    // count.
    Type(u"9");
    EXPECT_EQ(Text(time), u"9:07:09 PM");
    Type(u"45");
    // The two digits have filled the minutes and moved on to the seconds; Right goes from there to
    // the marker.
    Press(VK_RIGHT);
    Type(u"a");
    EXPECT_EQ(Text(time), u"9:45:09 AM");
    EXPECT_EQ(Value(time).wHour, 9);
    // The up-down control steps the field.
    DATETIMEPICKERINFO info{};
    info.cbSize = sizeof(info);
    SendMessageW(time, DTM_GETDATETIMEPICKERINFO, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(info.hwndUD, nullptr);
    RECT ud{};
    GetClientRect(info.hwndUD, &ud);
    // Three pixels from the top is the upper arrow. The marker is still the current field, so the
    // step turns AM into PM.
    ClickAt(info.hwndUD, ud.right / 2, 3);
    EXPECT_EQ(Text(time), u"9:45:09 PM");
}

TEST_F(DateTimeTest, TheShowNoneBox)
{
    HWND dtp = MakePicker(DTS_SHOWNONE);
    HWND plain = MakePicker(0, 50);
    // Having no date is possible only with DTS_SHOWNONE; without that style the picker refuses
    // GDT_NONE.
    EXPECT_FALSE(SendMessageW(plain, DTM_SETSYSTEMTIME, GDT_NONE, 0));
    EXPECT_TRUE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_NONE, 0));
    Value(dtp, GDT_NONE);
    DATETIMEPICKERINFO info{};
    info.cbSize = sizeof(info);
    SendMessageW(dtp, DTM_GETDATETIMEPICKERINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.stateCheck, 0u);
    EXPECT_FALSE(IsRectEmpty(&info.rcCheck));
    Settle();
    Listen();
    // Keys do nothing to an unchecked date.
    SetFocus(dtp);
    Press(VK_UP);
    EXPECT_TRUE(changes_.empty());
    const POINT box = Centre(info.rcCheck);
    // Checking the box brings back the date that was held before it was cleared, and the parent
    // hears GDT_VALID.
    ClickAt(dtp, box.x, box.y);
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0].dwFlags, static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(Ymd(Value(dtp)), std::make_tuple(2024, 3, 5));
    // The click has made the box the current part, so Space toggles it off and is reported as
    // GDT_NONE.
    Press(VK_SPACE);
    ASSERT_EQ(changes_.size(), 2u);
    EXPECT_EQ(changes_[1].dwFlags, static_cast<DWORD>(GDT_NONE));
    Value(dtp, GDT_NONE);
    // Setting a date checks the box.
    const SYSTEMTIME t = Date(2025, 1, 2);
    EXPECT_TRUE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)));
    EXPECT_EQ(Ymd(Value(dtp)), std::make_tuple(2025, 1, 2));
}

TEST_F(DateTimeTest, RangesAndBadTimesAreRefused)
{
    HWND dtp = MakePicker(DTS_SHORTDATEFORMAT);
    // The upper limit carries a time, so the last day of the year belongs to the range up to its
    // final second.
    const SYSTEMTIME limits[2] = {Date(2024, 1, 1), Date(2024, 12, 31, 23, 59, 59)};
    ASSERT_TRUE(SendMessageW(dtp, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(limits)));
    SYSTEMTIME out[2]{};
    EXPECT_EQ(SendMessageW(dtp, DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(out)), GDTR_MIN | GDTR_MAX);
    const SYSTEMTIME later = Date(2025, 1, 1);
    EXPECT_FALSE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&later)));
    EXPECT_EQ(Ymd(Value(dtp)), std::make_tuple(2024, 3, 5));
    // A step out of the range is refused and nothing is told.
    Settle();
    ClickAt(dtp, 8, 12);
    // From the month to the day and on to the year, where a step up would give 2025.
    Press(VK_RIGHT);
    Press(VK_RIGHT);
    Listen();
    Press(VK_UP);
    EXPECT_EQ(Text(dtp), u"3/5/2024");
    EXPECT_TRUE(changes_.empty());
    // A typed year is held to the range too: 2025 is not taken and the old text returns.
    Type(u"2025");
    EXPECT_EQ(Text(dtp), u"3/5/2024");
    // A new range moves the value into it.
    const SYSTEMTIME next[2] = {Date(2026, 6, 1), Date(2026, 6, 30)};
    ASSERT_TRUE(SendMessageW(dtp, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(next)));
    // 5 March 2024 lies before the new minimum, so the value becomes 1 June 2026.
    EXPECT_EQ(Ymd(Value(dtp)), std::make_tuple(2026, 6, 1));
    // Flags of 0 remove the range, so the refusals below come from the values themselves and not
    // from the limits.
    ASSERT_TRUE(SendMessageW(dtp, DTM_SETRANGE, 0, 0));

    // The bad dates are followed by three good dates with a bad time: hour 24, minute 60 and
    // second 60.
    SYSTEMTIME bad[std::size(kBadDates) + 3];
    std::copy(std::begin(kBadDates), std::end(kBadDates), bad);
    bad[std::size(kBadDates)] = Date(2024, 3, 5, 24, 0, 0);
    bad[std::size(kBadDates) + 1] = Date(2024, 3, 5, 1, 60, 0);
    bad[std::size(kBadDates) + 2] = Date(2024, 3, 5, 1, 0, 60);
    for (const SYSTEMTIME& t : bad)
    {
        EXPECT_FALSE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)));
        const SYSTEMTIME pair[2] = {t, t};
        EXPECT_FALSE(SendMessageW(dtp, DTM_SETRANGE, GDTR_MAX, reinterpret_cast<LPARAM>(pair)));
    }
    EXPECT_FALSE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, 0));
    // 7 is neither GDT_VALID nor GDT_NONE, so the call is refused although the date is good.
    EXPECT_FALSE(SendMessageW(dtp, DTM_SETSYSTEMTIME, 7, reinterpret_cast<LPARAM>(&later)));
    EXPECT_EQ(SendMessageW(dtp, DTM_GETSYSTEMTIME, 0, 0), GDT_ERROR);
    // Colour indices run from 0 to 5, so 6 is the first one refused.
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(dtp, DTM_SETMCCOLOR, 6, 0)), CLR_NONE);
    DATETIMEPICKERINFO info{};
    info.cbSize = 8;
    // The handle 1 is just a mark. It has to be there after the call, because a record of the
    // wrong size must not be written to.
    info.hwndUD = reinterpret_cast<HWND>(1);
    SendMessageW(dtp, DTM_GETDATETIMEPICKERINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.hwndUD, reinterpret_cast<HWND>(1));
    // The edges a SYSTEMTIME holds show.
    for (const SYSTEMTIME& edge : {Date(1601, 1, 1), Date(30827, 12, 31, 23, 59, 59)})
        EXPECT_TRUE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&edge)));
    // The second edge was set last, so it is the one that shows.
    EXPECT_EQ(Text(dtp), u"12/31/30827");
    Settle();
    ClickAt(dtp, 8, 12);
    Press(VK_RIGHT);
    Press(VK_RIGHT);
    Press(VK_UP); // no year after 30827
    EXPECT_EQ(Text(dtp), u"12/31/30827");
}

TEST_F(DateTimeTest, TheDropDownCalendarPicksADay)
{
    HWND dtp = MakePicker(DTS_SHORTDATEFORMAT);
    Settle();
    Listen();
    DATETIMEPICKERINFO info{};
    info.cbSize = sizeof(info);
    SendMessageW(dtp, DTM_GETDATETIMEPICKERINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The rectangle of the button comes from the picker itself, so the click does not rely on a
    // fixed place.
    const POINT button = Centre(info.rcButton);
    ClickAt(dtp, button.x, button.y);
    HWND cal = reinterpret_cast<HWND>(SendMessageW(dtp, DTM_GETMONTHCAL, 0, 0));
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(calendarAtDrop_, cal); // the parent could reach it while told
    EXPECT_EQ(codes_, std::vector<UINT>{DTN_DROPDOWN});
    EXPECT_TRUE(IsWindowVisible(cal));
    // Below the picker, at its left, on the picker's date.
    RECT pr{}, cr{};
    GetWindowRect(dtp, &pr);
    GetWindowRect(cal, &cr);
    EXPECT_EQ(cr.top, pr.bottom);
    EXPECT_EQ(cr.left, pr.left);
    SYSTEMTIME t{};
    SendMessageW(cal, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&t));
    EXPECT_EQ(Ymd(t), std::make_tuple(2024, 3, 5));
    UpdateWindow(cal);
    // The calendar is a window of its own, so the cells are in its client coordinates and the
    // click below goes to it.
    const auto cells = Cells(cal);
    const POINT day = Centre(cells.at({2024, 3, 20}));
    Forget();
    ClickAt(cal, day.x, day.y);
    // The new date is reported before the calendar closes, so a parent that handles DTN_CLOSEUP
    // can already read it.
    const std::vector<UINT> picked{DTN_DATETIMECHANGE, DTN_CLOSEUP};
    EXPECT_EQ(codes_, picked);
    EXPECT_EQ(SendMessageW(dtp, DTM_GETMONTHCAL, 0, 0), 0);
    EXPECT_FALSE(IsWindow(cal));
    const SYSTEMTIME v = Value(dtp);
    EXPECT_EQ(Ymd(v), std::make_tuple(2024, 3, 20));
    // The calendar supplies only the day; the picker keeps its time of 14:07:09.
    EXPECT_EQ(v.wHour, 14);
    EXPECT_EQ(Text(dtp), u"3/20/2024");

    // Opened by keys, moved by keys, closed by Return.
    Forget();
    SetFocus(dtp);
    // The menu key is Alt, so this is Alt with Down.
    Press(VK_DOWN, {VK_MENU});
    cal = reinterpret_cast<HWND>(SendMessageW(dtp, DTM_GETMONTHCAL, 0, 0));
    ASSERT_NE(cal, nullptr);
    Press(VK_RIGHT);
    // A key in the open calendar changes the picker at once, from the 20th to the 21st. Return
    // then only closes it, which is why the list below holds a single change, before the close.
    EXPECT_EQ(Text(dtp), u"3/21/2024");
    Press(VK_RETURN);
    EXPECT_EQ(SendMessageW(dtp, DTM_GETMONTHCAL, 0, 0), 0);
    const std::vector<UINT> keyed{DTN_DROPDOWN, DTN_DATETIMECHANGE, DTN_CLOSEUP};
    EXPECT_EQ(codes_, keyed);

    // A click outside closes it and keeps the date.
    Forget();
    ClickAt(dtp, button.x, button.y);
    ASSERT_NE(SendMessageW(dtp, DTM_GETMONTHCAL, 0, 0), 0);
    // The point lies near the lower right corner of the 400 by 300 parent, clear of the picker, so
    // the press dismisses the calendar. No change of date is reported.
    ClickAt(parent_, 380, 280);
    EXPECT_EQ(SendMessageW(dtp, DTM_GETMONTHCAL, 0, 0), 0);
    const std::vector<UINT> dismissed{DTN_DROPDOWN, DTN_CLOSEUP};
    EXPECT_EQ(codes_, dismissed);
    EXPECT_EQ(Text(dtp), u"3/21/2024");
}

TEST_F(DateTimeTest, TheDropDownStaysInsideTheWorkArea)
{
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The parent at the work area's bottom right: the calendar opens above the picker and
    // is moved left to stay inside.
    SetWindowPos(parent_, nullptr, work.right - 240, work.bottom - 60, 240, 60, SWP_NOZORDER);
    // The picker is 24 high at y = 20 in a parent 60 high, which leaves 16 pixels down to the end
    // of the work area, too few for a calendar.
    HWND dtp = MakePicker(DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN, 20);
    // F4 opens the calendar too. It is sent as a message, so the test does not depend on which
    // window has the focus.
    SendMessageW(dtp, WM_KEYDOWN, VK_F4, 0);
    HWND cal = reinterpret_cast<HWND>(SendMessageW(dtp, DTM_GETMONTHCAL, 0, 0));
    ASSERT_NE(cal, nullptr);
    RECT pr{}, cr{};
    GetWindowRect(dtp, &pr);
    GetWindowRect(cal, &cr);
    // Turned upwards, the calendar ends exactly where the picker begins.
    EXPECT_EQ(cr.bottom, pr.top);
    EXPECT_LE(cr.right, work.right);
    EXPECT_GE(cr.left, work.left);
    // Closing by message destroys the calendar window and does not merely hide it.
    SendMessageW(dtp, DTM_CLOSEMONTHCAL, 0, 0);
    EXPECT_FALSE(IsWindow(cal));
}
} // namespace
} // namespace cctest
