// "SysDateTimePick32": a date or time shown in fields of a picture (the locale's or the caller's),
// each field edited by arrows and digits, with an optional check box for "no date", an up-down
// control, or a button that drops a month calendar down below it.
#include "platform/comctl/CalendarDates.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comctl/CommonClasses.h"
#include "platform/comctl/ControlSupport.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Time.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemInfo.h"

#include <algorithm>
#include <vector>

namespace tvq::comctl
{
namespace
{
constexpr int kButton = 16;  // the drop-down button and the up-down control
constexpr int kCheck = 13;   // the check box of DTS_SHOWNONE
constexpr int kPadding = 2;

// What a piece of the picture shows. Literal pieces are drawn but can't be selected; the other
// kinds choose how Step, Digit and Extreme change the value.
enum class Kind
{
    Literal,
    Day,
    DayName,
    Month,
    Year,
    Hour12,
    Hour24,
    Minute,
    Second,
    AmPm
};

// One piece of the picture, in display order. Layout sets its rectangle in client coordinates;
// Paint draws in it and ButtonDown tests clicks against it, so it must follow changes of text and
// font.
struct Field
{
    Kind kind = Kind::Literal;
    std::u16string picture; // the picture's letters, or the literal text
    RECT rect{};
};

// The picker's whole state, made at WM_NCCREATE and deleted at WM_NCDESTROY. A notification runs
// the parent's code, which may destroy the picker and this object with it, so code that goes on
// after one fetches the state again with StateOf.
struct PickerState
{
    // Kept while the box is unchecked, so that checking it again brings back the same date.
    SYSTEMTIME value{};
    bool checked = true;
    DateRange range;
    bool hasCustom = false;
    std::u16string custom;
    std::vector<Field> fields;
    // An index into `fields`, or -1 when the picture has nothing to edit.
    int selected = -1;    // the field being edited
    std::u16string typed; // digits typed into it so far
    HWND calendar = nullptr;
    HWND updown = nullptr;
    // CLR_DEFAULT marks a colour the caller has not set; DropDown then leaves the calendar's own
    // colour alone.
    COLORREF mcColors[6] = {CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT};
    // Handles set by the caller; the picker draws with them or passes them on and does not delete
    // them.
    HFONT font = nullptr, mcFont = nullptr;
    DWORD mcStyle = 0;
    // True while CloseUp destroys the calendar, so that a nested call returns at once.
    bool closing = false;
};

// Day names and AM/PM count as editable too: the arrows change them, although Digit ignores them.
bool Editable(Kind k)
{
    return k != Kind::Literal;
}

bool IsTimeKind(Kind k)
{
    return k == Kind::Hour12 || k == Kind::Hour24 || k == Kind::Minute || k == Kind::Second || k == Kind::AmPm;
}

std::u16string DefaultPicture(HWND window)
{
    const DWORD style = StyleOf(window);
    // These styles are made of several bits and share some with others, so the whole pattern is
    // compared. The century format contains the long-date bit and must therefore be tested before
    // it.
    if ((style & DTS_SHORTDATECENTURYFORMAT) == DTS_SHORTDATECENTURYFORMAT)
    {
        std::u16string p = LocalePicture(LOCALE_SSHORTDATE);
        // Every year in four digits.
        std::u16string out;
        // Each run of y becomes four of them, so "d/M/yy" turns into "d/M/yyyy".
        for (size_t i = 0; i < p.size();)
        {
            if (p[i] == u'y')
            {
                while (i < p.size() && p[i] == u'y')
                    ++i;
                out += u"yyyy";
            }
            else
                out += p[i++];
        }
        return out;
    }
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
        return LocalePicture(LOCALE_STIMEFORMAT);
    if (style & DTS_LONGDATEFORMAT)
        return LocalePicture(LOCALE_SLONGDATE);
    return LocalePicture(LOCALE_SSHORTDATE);
}

// Splits a picture into fields and literal texts; quoted text is literal, '' a quote.
std::vector<Field> Parse(const std::u16string& picture)
{
    // For example "dd.MM.yyyy" gives five fields: day, literal ".", month, literal "." and year.
    std::vector<Field> out;
    auto literal = [&](char16_t c)
    {
        // Neighbouring literal characters collect in one field, including those that come from
        // quoted and unquoted text.
        if (out.empty() || out.back().kind != Kind::Literal)
            out.push_back(Field{Kind::Literal, {}, {}});
        out.back().picture.push_back(c);
    };
    for (size_t i = 0; i < picture.size();)
    {
        const char16_t c = picture[i];
        if (c == u'\'')
        {
            ++i;
            while (i < picture.size())
            {
                if (picture[i] == u'\'')
                {
                    // Inside quotes a doubled quote stands for one quote mark: 'o''clock' becomes
                    // o'clock. If the closing quote is missing, the rest of the picture is
                    // literal.
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'')
                    {
                        literal(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal(picture[i++]);
            }
            continue;
        }
        // Equal letters next to each other form one field, and their number chooses its form.
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        Kind kind = Kind::Literal;
        // Longer runs are cut to four letters, so MMMMM is treated as MMMM.
        std::u16string letters(std::min<size_t>(run, 4), c);
        switch (c)
        {
        // One or two letters show the day's number, three or more its name.
        case u'd': kind = run >= 3 ? Kind::DayName : Kind::Day; break;
        case u'M': kind = Kind::Month; break;
        case u'y':
            kind = Kind::Year;
            // Three letters count as four, as do more than four.
            letters = run == 1 ? u"y" : run == 2 ? u"yy" : u"yyyy";
            break;
        case u'h': kind = Kind::Hour12; letters.resize(std::min<size_t>(run, 2)); break;
        case u'H': kind = Kind::Hour24; letters.resize(std::min<size_t>(run, 2)); break;
        case u'm': kind = Kind::Minute; letters.resize(std::min<size_t>(run, 2)); break;
        case u's': kind = Kind::Second; letters.resize(std::min<size_t>(run, 2)); break;
        case u't': kind = Kind::AmPm; letters.resize(std::min<size_t>(run, 2)); break;
        default: break;
        }
        // A letter that names no date or time part is shown as it stands, the whole run of it.
        if (kind == Kind::Literal)
        {
            for (size_t k = 0; k < run; ++k)
                literal(c);
        }
        else
            out.push_back(Field{kind, letters, {}});
        i += run;
    }
    return out;
}

// Passed to the range check, which is thus told whether the picture shows a time as well as a
// date.
bool HasTime(const PickerState& s)
{
    return std::any_of(s.fields.begin(), s.fields.end(), [](const Field& f) { return IsTimeKind(f.kind); });
}

std::u16string FieldString(const PickerState& s, size_t index)
{
    const Field& f = s.fields[index];
    if (f.kind == Kind::Literal)
        return f.picture;
    // Digits of a half-typed year are not in the value yet, so they are shown from `typed`: after
    // "20" the field reads 20 while the value keeps its old year. For the other kinds Digit stores
    // an acceptable number at once, and the value is shown.
    if (static_cast<int>(index) == s.selected && !s.typed.empty() && f.kind == Kind::Year)
        return s.typed;
    return FieldText(s.value, f.picture, IsTimeKind(f.kind));
}

std::u16string WholeText(const PickerState& s)
{
    std::u16string text;
    for (size_t i = 0; i < s.fields.size(); ++i)
        text += FieldString(s, i);
    return text;
}

RECT CheckRect(HWND window)
{
    // An empty rectangle contains no point, so a picker without the box never takes a click as a
    // click on it.
    if (!(StyleOf(window) & DTS_SHOWNONE))
        return RECT{};
    const RECT c = ClientRect(window);
    // Centred by height: a client height of 21 puts the 13-pixel box at 4 to 17.
    const int top = (c.bottom - kCheck) / 2;
    return RECT{kPadding, top, kPadding + kCheck, top + kCheck};
}

RECT ButtonRect(HWND window)
{
    if (StyleOf(window) & DTS_UPDOWN)
        return RECT{};
    const RECT c = ClientRect(window);
    // The last 16 pixels: 84 to 100 in a client 100 wide. A narrower client gives the button its
    // whole width, starting at 0.
    return RECT{std::max<LONG>(0, c.right - kButton), 0, c.right, c.bottom};
}

// Places the fields from the left after the check box.
void Layout(HWND window, PickerState& s)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, DrawingFont(s.font));
    const RECT c = ClientRect(window);
    // The first field starts at 2, or at 17 after a check box: 2 of padding, 13 of box and 2 more.
    int x = kPadding + ((StyleOf(window) & DTS_SHOWNONE) ? kCheck + kPadding : 0);
    for (size_t i = 0; i < s.fields.size(); ++i)
    {
        const std::u16string text = FieldString(s, i);
        RECT r{0, 0, 0, 0};
        // DT_CALCRECT measures the text without drawing it; the width moves the next field along.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        s.fields[i].rect = RECT{x, 0, x + r.right, c.bottom};
        x += r.right;
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
}

void Refresh(HWND window, PickerState& s)
{
    // The rectangles are renewed before the repaint is asked for, because Paint uses them as it
    // finds them.
    Layout(window, s);
    InvalidateRect(window, nullptr, TRUE);
}

void Reformat(HWND window, PickerState& s)
{
    // A custom picture wins over the one chosen by the styles. The old index and typed digits
    // belong to the previous fields, so both are dropped and the first editable field is selected.
    s.fields = Parse(s.hasCustom ? s.custom : DefaultPicture(window));
    s.selected = -1;
    s.typed.clear();
    for (size_t i = 0; i < s.fields.size(); ++i)
        if (Editable(s.fields[i].kind))
        {
            s.selected = static_cast<int>(i);
            break;
        }
    Refresh(window, s);
}

void NotifyChange(HWND window)
{
    PickerState* s = StateOf<PickerState>(window);
    // The state is looked up here because callers have often just sent other messages.
    if (!s)
        return;
    NMDATETIMECHANGE nm{};
    nm.dwFlags = s->checked ? GDT_VALID : GDT_NONE;
    // The date is sent even with GDT_NONE; the flag tells the parent whether it counts.
    nm.st = s->value;
    SendNotify(window, DTN_DATETIMECHANGE, &nm.nmhdr);
}

// Takes a new value the user made: refused outside the range; told when it changed.
bool Change(HWND window, PickerState& s, SYSTEMTIME t)
{
    // Refusal comes before anything is stored or sent, so after a false answer the state is
    // untouched and still valid for the caller.
    if (!ValidTime(t) || !s.range.Contains(t, HasTime(s)))
        return false;
    // Callers alter the date parts alone, and a stale weekday would show the wrong name.
    t.wDayOfWeek = static_cast<WORD>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
    // The same value is accepted without a notification. If the box was unchecked the call goes
    // on, since giving a value also checks it.
    if (CompareTimes(t, s.value, true) == 0 && s.checked)
        return true;
    s.value = t;
    s.checked = true;
    Refresh(window, s);
    if (s.calendar)
        SendMessageW(s.calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&s.value));
    // Comes last, as the parent may destroy the picker while it handles this. A true answer
    // therefore doesn't promise that `s` still exists.
    NotifyChange(window);
    return true;
}

int Wrap(int value, int low, int high)
{
    const int span = high - low + 1;
    // The remainder is made positive before it is added to `low`, as % keeps the sign in C++. For
    // 1 to 12, 13 gives 1, and 0 gives -1, then 11, then 12.
    return low + ((value - low) % span + span) % span;
}

// Moves the selected field by `delta` on a copy of the value and hands it to Change, which may
// refuse it. Fields wrap within themselves and carry nothing over: a step up from 31 January gives
// 1 January, and from December gives January of the same year.
void Step(HWND window, PickerState& s, int delta)
{
    if (s.selected < 0 || !s.checked)
        return;
    SYSTEMTIME t = s.value;
    switch (s.fields[static_cast<size_t>(s.selected)].kind)
    {
    case Kind::Day:
    case Kind::DayName: t.wDay = static_cast<WORD>(Wrap(t.wDay + delta, 1, DaysInMonth(t.wYear, t.wMonth))); break;
    case Kind::Month:
        t.wMonth = static_cast<WORD>(Wrap(t.wMonth + delta, 1, 12));
        // The day is cut to the new month's length: 31 January stepped up becomes the last day of
        // February. Otherwise Change would refuse the date.
        t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysInMonth(t.wYear, t.wMonth)));
        break;
    case Kind::Year:
    {
        // Years stop at the ends instead of wrapping.
        const int year = std::clamp(t.wYear + delta, kFirstYear, kLastYear);
        t.wYear = static_cast<WORD>(year);
        t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysInMonth(t.wYear, t.wMonth)));
        break;
    }
    case Kind::Hour12:
    // A 12-hour field also steps through the whole day, so 11 in the morning moves on to 12 noon
    // and the AM/PM field follows.
    case Kind::Hour24: t.wHour = static_cast<WORD>(Wrap(t.wHour + delta, 0, 23)); break;
    case Kind::Minute: t.wMinute = static_cast<WORD>(Wrap(t.wMinute + delta, 0, 59)); break;
    case Kind::Second: t.wSecond = static_cast<WORD>(Wrap(t.wSecond + delta, 0, 59)); break;
    // Either direction swaps the half of the day: 15 becomes 3 and 3 becomes 15.
    case Kind::AmPm: t.wHour = static_cast<WORD>((t.wHour + 12) % 24); break;
    case Kind::Literal: return;
    }
    s.typed.clear();
    Change(window, s, t);
}

// Home and End: takes the field to its lowest or highest value. The year and AM/PM are left as
// they are, and the result still has to pass Change.
void Extreme(HWND window, PickerState& s, bool high)
{
    if (s.selected < 0 || !s.checked)
        return;
    SYSTEMTIME t = s.value;
    switch (s.fields[static_cast<size_t>(s.selected)].kind)
    {
    case Kind::Day:
    case Kind::DayName: t.wDay = static_cast<WORD>(high ? DaysInMonth(t.wYear, t.wMonth) : 1); break;
    case Kind::Month:
        t.wMonth = static_cast<WORD>(high ? 12 : 1);
        t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysInMonth(t.wYear, t.wMonth)));
        break;
    case Kind::Hour12:
    case Kind::Hour24: t.wHour = static_cast<WORD>(high ? 23 : 0); break;
    case Kind::Minute: t.wMinute = static_cast<WORD>(high ? 59 : 0); break;
    case Kind::Second: t.wSecond = static_cast<WORD>(high ? 59 : 0); break;
    default: return;
    }
    s.typed.clear();
    Change(window, s, t);
}

// A partly typed year is taken when the field is left: one or two digits as 1930 to 2029.
void CommitTyping(HWND window, PickerState& s)
{
    if (s.typed.empty() || s.selected < 0)
        return;
    // Emptied before Change is called: its notification may lead back here, for example when the
    // parent moves the focus, and the nested call must find nothing to commit.
    const std::u16string typed = std::exchange(s.typed, {});
    if (s.fields[static_cast<size_t>(s.selected)].kind == Kind::Year)
    {
        int year = 0;
        for (char16_t c : typed)
            year = year * 10 + (c - u'0');
        // 29 becomes 2029 and 30 becomes 1930. Three or four digits are taken as typed.
        if (typed.size() <= 2)
            year += year < 30 ? 2000 : 1900;
        SYSTEMTIME t = s.value;
        t.wYear = static_cast<WORD>(std::clamp(year, 0, 0xFFFF));
        // 29 February moved to a common year becomes the 28th. The inner maximum keeps the day at
        // 1 or above if DaysInMonth answers less.
        t.wDay = static_cast<WORD>(std::min<int>(t.wDay, std::max(DaysInMonth(t.wYear, t.wMonth), 1)));
        if (!Change(window, s, t))
            Refresh(window, s); // refused: the old year shows again
        return;
    }
    // Digits of the other kinds are in the value already, so dropping them just needs a repaint.
    Refresh(window, s);
}

void Select(HWND window, PickerState& s, int index)
{
    if (index == s.selected)
        return;
    // Must come before the index changes, because CommitTyping applies the digits to the field
    // that is still selected.
    CommitTyping(window, s);
    // The commit may have notified the parent, so the state is fetched again and may be gone.
    if (PickerState* now = StateOf<PickerState>(window))
    {
        now->selected = index;
        Refresh(window, *now);
    }
}

void MoveField(HWND window, PickerState& s, int direction)
{
    // Passes over literal fields and stops at either end without wrapping. With no editable field
    // in that direction, the selection and typed digits stay as they are.
    for (int i = s.selected + direction; i >= 0 && i < static_cast<int>(s.fields.size()); i += direction)
        if (Editable(s.fields[static_cast<size_t>(i)].kind))
        {
            Select(window, s, i);
            return;
        }
}

// Adds a digit to the selected field. A year waits for four digits or for the field to be left;
// other numbers go into the value with each digit that gives an allowed number. When no further
// digit could fit, the selection moves to the next field.
void Digit(HWND window, PickerState& s, char16_t digit)
{
    if (s.selected < 0 || !s.checked)
        return;
    const Kind kind = s.fields[static_cast<size_t>(s.selected)].kind;
    if (kind == Kind::AmPm || kind == Kind::DayName || kind == Kind::Literal)
        return;
    s.typed.push_back(digit);
    int value = 0;
    for (char16_t c : s.typed)
        value = value * 10 + (c - u'0');
    if (kind == Kind::Year)
    {
        if (s.typed.size() < 4)
        {
            Refresh(window, s);
            return;
        }
        // The fourth digit completes the year. Committing it notifies the parent, hence the new
        // lookup before moving on.
        CommitTyping(window, s);
        if (PickerState* now = StateOf<PickerState>(window))
            MoveField(window, *now, 1);
        return;
    }
    SYSTEMTIME t = s.value;
    int high = 0, low = 0;
    switch (kind)
    {
    // `high` is the largest number the field takes and `low` the smallest; hours in 24-hour form,
    // minutes and seconds start at 0.
    case Kind::Day: high = DaysInMonth(t.wYear, t.wMonth), low = 1; break;
    case Kind::Month: high = 12, low = 1; break;
    case Kind::Hour12: high = 12, low = 1; break;
    case Kind::Hour24: high = 23; break;
    default: high = 59; break;
    }
    // In a 24-hour field, 2 and then 5 make 25, which is above 23, so the field starts again with
    // 5.
    if (value > high)
    {
        // Too large with the earlier digits: the digit starts the field afresh.
        s.typed = std::u16string(1, digit);
        value = digit - u'0';
    }
    // Full after two digits, or when one more digit must go past the limit: 5 in a month is full,
    // as 50 is above 12, but 1 waits because 10 still fits.
    const bool full = s.typed.size() >= 2 || value * 10 > high;
    // A leading 0 in a day or month is below `low`: it stays in `typed` without changing the
    // value, so that 0 and then 5 give 5. A second 0 fills the field, and the digits are dropped.
    if (value >= low)
    {
        switch (kind)
        {
        case Kind::Day: t.wDay = static_cast<WORD>(value); break;
        case Kind::Month:
            t.wMonth = static_cast<WORD>(value);
            t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysInMonth(t.wYear, t.wMonth)));
            break;
        // Keeps the current half of the day, with 12 counting as 0: at 15 hours, typing 4 gives 16
        // and typing 12 gives 12.
        case Kind::Hour12: t.wHour = static_cast<WORD>(value % 12 + (t.wHour >= 12 ? 12 : 0)); break;
        case Kind::Hour24: t.wHour = static_cast<WORD>(value); break;
        case Kind::Minute: t.wMinute = static_cast<WORD>(value); break;
        case Kind::Second: t.wSecond = static_cast<WORD>(value); break;
        default: break;
        }
        // The parent may set a time while it is being notified, which clears `typed`. The copy is
        // put back so that a second digit still joins the first.
        const std::u16string keep = s.typed;
        Change(window, s, t);
        PickerState* now = StateOf<PickerState>(window);
        if (!now)
            return;
        now->typed = keep;
        if (full)
        {
            now->typed.clear();
            MoveField(window, *now, 1);
        }
    }
    else if (full)
        s.typed.clear();
}

void AmPmKey(HWND window, PickerState& s, char16_t c)
{
    if (s.selected < 0 || !s.checked || s.fields[static_cast<size_t>(s.selected)].kind != Kind::AmPm)
        return;
    const bool pm = c == u'p' || c == u'P';
    if (!pm && c != u'a' && c != u'A')
        return;
    SYSTEMTIME t = s.value;
    // The hour within the half is kept: A turns 15 into 3, and P turns 0 into 12.
    t.wHour = static_cast<WORD>(t.wHour % 12 + (pm ? 12 : 0));
    Change(window, s, t);
}

void SetChecked(HWND window, PickerState& s, bool on)
{
    // No notification when nothing changes. Unchecking leaves the value in place.
    if (s.checked == on)
        return;
    s.checked = on;
    s.typed.clear();
    Refresh(window, s);
    NotifyChange(window);
}

// ---- The drop-down calendar ----

void CloseUp(HWND window)
{
    PickerState* s = StateOf<PickerState>(window);
    if (!s || !s->calendar || s->closing)
        return;
    s->closing = true;
    // The handle leaves the state before the window is destroyed, so messages handled meanwhile
    // find no calendar to use.
    HWND calendar = std::exchange(s->calendar, nullptr);
    // DropDown gave the calendar the mouse; it is released before its window goes.
    if (GetCapture() == calendar)
        ReleaseCapture();
    DestroyWindow(calendar);
    // Destroying the calendar can run other code, so the state is looked up before it is touched
    // again.
    if ((s = StateOf<PickerState>(window)) == nullptr)
        return;
    s->closing = false;
    InvalidateRect(window, nullptr, TRUE);
    NMHDR nm{};
    SendNotify(window, DTN_CLOSEUP, &nm);
}

void DropDown(HWND window, PickerState& s)
{
    if (s.calendar || (StyleOf(window) & DTS_UPDOWN) || !IsEnabled(window))
        return;
    // A half-typed year is taken first, so that the calendar opens on the date it gives.
    CommitTyping(window, s);
    HWND calendar = CreateWindowExW(WS_EX_TOOLWINDOW, MONTHCAL_CLASSW, nullptr, WS_POPUP | WS_BORDER | s.mcStyle, 0,
                                    0, 10, 10, window, nullptr, nullptr, nullptr);
    if (!calendar)
        return;
    // Stored before the messages below, since OnNotify listens to a calendar only when its handle
    // is the one kept here.
    s.calendar = calendar;
    SendMessageW(calendar, kCalendarNotifyWindow, 0, reinterpret_cast<LPARAM>(window));
    if (s.mcFont)
        SendMessageW(calendar, WM_SETFONT, reinterpret_cast<WPARAM>(s.mcFont), FALSE);
    for (int i = 0; i < 6; ++i)
        if (s.mcColors[i] != CLR_DEFAULT)
            SendMessageW(calendar, MCM_SETCOLOR, static_cast<WPARAM>(i), static_cast<LPARAM>(s.mcColors[i]));
    // Both limits are passed, and the flags tell which of them count.
    SYSTEMTIME range[2] = {s.range.low, s.range.high};
    SendMessageW(calendar, MCM_SETRANGE, s.range.flags, reinterpret_cast<LPARAM>(range));
    if (s.checked)
        SendMessageW(calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&s.value));
    RECT need{};
    SendMessageW(calendar, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&need));
    // One pixel of border on each side: a need of 200 by 150 makes a window of 202 by 152.
    const int w = need.right + 2, h = need.bottom + 2; // and the border
    // Below the picker, at its left (its right with DTS_RIGHTALIGN), inside the work area:
    // above the picker when there is no room below.
    RECT own{};
    GetWindowRect(window, &own);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    // The primary screen is the fallback when the monitor can't be asked.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &mi))
        work = mi.rcWork;
    int x = (StyleOf(window) & DTS_RIGHTALIGN) ? own.right - w : own.left;
    int y = own.bottom;
    // With the work area from 0 to 1040, a picker from 1000 to 1024 and a height of 160, the
    // bottom would be at 1184, so the calendar opens above, at 840. If it fits on neither side it
    // stays below and is pushed up by the clamp.
    if (y + h > work.bottom && own.top - h >= work.top)
        y = own.top - h;
    // std::clamp needs its upper limit not to be under the lower one. The maximum ensures that for
    // a calendar wider than the work area, which then starts at the left edge.
    x = std::clamp<int>(x, work.left, std::max<int>(work.left, work.right - w));
    y = std::clamp<int>(y, work.top, std::max<int>(work.top, work.bottom - h));
    SetWindowPos(calendar, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
    NMHDR nm{};
    SendNotify(window, DTN_DROPDOWN, &nm);
    // The parent has just been notified and may have closed the calendar or destroyed the picker;
    // the calendar is shown only if it is still the current one.
    PickerState* now = StateOf<PickerState>(window);
    if (!now || now->calendar != calendar || !IsWindow(calendar))
        return;
    // Shown without activation: if the calendar took the focus, the picker's WM_KILLFOCUS would
    // close it at once.
    ShowWindow(calendar, SW_SHOWNA);
    // Clicks anywhere go to the calendar, which closes when one lands outside it.
    SetCapture(calendar);
}

// ---- Painting ----

void Paint(HWND window, HDC dc, UINT)
{
    PickerState* s = StateOf<PickerState>(window);
    const RECT client = ClientRect(window);
    const bool enabled = IsEnabled(window);
    FillColor(dc, client, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, DrawingFont(s->font));
    SetBkMode(dc, TRANSPARENT);
    if (StyleOf(window) & DTS_SHOWNONE)
    {
        const RECT box = CheckRect(window);
        FillColor(dc, box, GetSysColor(COLOR_WINDOW));
        FrameColor(dc, box, GetSysColor(COLOR_BTNSHADOW));
        if (s->checked)
        {
            // A tick of short strokes.
            const COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
            // How far each of the seven columns is moved down. Each stroke is 3 pixels high; they
            // fall for three columns and then rise to the right.
            static const int kDrop[7] = {2, 3, 4, 3, 2, 1, 0};
            for (int k = 0; k < 7; ++k)
                FillColor(dc, RECT{box.left + 3 + k, box.top + 3 + kDrop[k], box.left + 4 + k, box.top + 6 + kDrop[k]},
                          ink);
        }
    }
    // While the calendar is down, no field is highlighted, as the keys go to the calendar.
    const bool focused = GetFocus() == window && !s->calendar;
    for (size_t i = 0; i < s->fields.size(); ++i)
    {
        const Field& f = s->fields[i];
        const std::u16string text = FieldString(*s, i);
        RECT r = f.rect;
        COLORREF ink = GetSysColor(enabled && s->checked ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        if (focused && s->checked && static_cast<int>(i) == s->selected)
        {
            FillColor(dc, r, GetSysColor(COLOR_HIGHLIGHT));
            ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        SetTextColor(dc, ink);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (!(StyleOf(window) & DTS_UPDOWN))
    {
        RECT b = ButtonRect(window);
        FillColor(dc, b, GetSysColor(COLOR_BTNFACE));
        // The button looks pressed for as long as the calendar is down.
        DrawEdge(dc, &b, s->calendar ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT);
        const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        const COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        // Three rows, 7, 5 and 3 pixels wide, make an arrow that points down.
        for (int row = 0; row < 3; ++row)
            FillColor(dc, RECT{cx - 3 + row, cy - 1 + row, cx + 4 - row, cy + row}, ink);
    }
    SelectObject(dc, oldFont);
}

void PlaceUpDown(HWND window, PickerState& s)
{
    if (!s.updown)
        return;
    // Takes the same strip at the right that ButtonRect gives to the drop-down button; a picker
    // has one or the other.
    const RECT c = ClientRect(window);
    SetWindowPos(s.updown, nullptr, std::max<LONG>(0, c.right - kButton), 0, kButton, c.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

const SYSTEMTIME* Times(LPARAM lParam)
{
    return reinterpret_cast<const SYSTEMTIME*>(lParam);
}

// Sets the value for the program: unlike Change, it sends the parent no notification.
LRESULT SetSystemTime(HWND window, PickerState& s, WPARAM flag, LPARAM lParam)
{
    if (flag == GDT_NONE)
    {
        // Without a check box there is no way to show "no date", so the request is refused.
        if (!(StyleOf(window) & DTS_SHOWNONE))
            return FALSE;
        s.checked = false;
        s.typed.clear();
        Refresh(window, s);
        return TRUE;
    }
    const SYSTEMTIME* t = Times(lParam);
    if (flag != GDT_VALID || !t || !ValidTime(*t) || !s.range.Contains(*t, HasTime(s)))
        return FALSE;
    s.value = *t;
    // The weekday is worked out from the date, whatever the caller put in it.
    s.value.wDayOfWeek = static_cast<WORD>(DayOfWeek(t->wYear, t->wMonth, t->wDay));
    s.checked = true;
    s.typed.clear();
    Refresh(window, s);
    if (s.calendar)
        SendMessageW(s.calendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&s.value));
    return TRUE;
}

LRESULT SetRange(HWND window, PickerState& s, WPARAM wParam, LPARAM lParam)
{
    const SYSTEMTIME* in = Times(lParam);
    // Neither flag set lifts both limits, and the array may then be null.
    const DWORD flags = static_cast<DWORD>(wParam) & (GDTR_MIN | GDTR_MAX);
    if (flags && !in)
        return FALSE;
    // An entry is read only when its flag is set, so the caller may leave the other one unfilled.
    // The checks all come before the first store, which keeps the old range intact on refusal.
    if (((flags & GDTR_MIN) && !ValidTime(in[0])) || ((flags & GDTR_MAX) && !ValidTime(in[1])))
        return FALSE;
    if ((flags & GDTR_MIN) && (flags & GDTR_MAX) && CompareTimes(in[0], in[1], true) > 0)
        return FALSE;
    s.range.flags = flags;
    if (flags & GDTR_MIN)
        s.range.low = in[0];
    if (flags & GDTR_MAX)
        s.range.high = in[1];
    // The value moves into the range.
    if ((flags & GDTR_MIN) && CompareTimes(s.value, s.range.low, true) < 0)
        s.value = s.range.low;
    if ((flags & GDTR_MAX) && CompareTimes(s.value, s.range.high, true) > 0)
        s.value = s.range.high;
    // A limit that has become the value may carry a wrong weekday.
    s.value.wDayOfWeek = static_cast<WORD>(DayOfWeek(s.value.wYear, s.value.wMonth, s.value.wDay));
    if (s.calendar)
    {
        SYSTEMTIME both[2] = {s.range.low, s.range.high};
        SendMessageW(s.calendar, MCM_SETRANGE, flags, reinterpret_cast<LPARAM>(both));
    }
    Refresh(window, s);
    return TRUE;
}

LRESULT KeyDown(HWND window, PickerState& s, WPARAM key, bool alt)
{
    // The picker keeps the focus while the calendar is down, so it passes keys on to it. F4 and
    // Alt+Up close the calendar instead.
    if (s.calendar)
    {
        if (key == VK_F4 || (alt && key == VK_UP))
            CloseUp(window);
        else
            SendMessageW(s.calendar, WM_KEYDOWN, key, 0);
        return 0;
    }
    switch (key)
    {
    // Committed here as well as in Select, because at the first or last field MoveField finds no
    // neighbour and never reaches Select.
    case VK_LEFT: CommitTyping(window, s); MoveField(window, s, -1); break;
    case VK_RIGHT: CommitTyping(window, s); MoveField(window, s, 1); break;
    case VK_UP: Step(window, s, 1); break;
    case VK_DOWN:
        if (alt)
            DropDown(window, s);
        else
            Step(window, s, -1);
        break;
    case VK_ADD: Step(window, s, 1); break;
    case VK_SUBTRACT: Step(window, s, -1); break;
    case VK_HOME: Extreme(window, s, false); break;
    case VK_END: Extreme(window, s, true); break;
    case VK_F4: DropDown(window, s); break;
    case VK_SPACE:
        if (StyleOf(window) & DTS_SHOWNONE)
            SetChecked(window, s, !s.checked);
        break;
    case VK_BACK:
    case VK_DELETE:
        // Drops the digits typed so far: a half-typed year goes back to the one in the value,
        // while numbers already stored in other fields remain.
        s.typed.clear();
        Refresh(window, s);
        break;
    default: break;
    }
    return 0;
}

LRESULT ButtonDown(HWND window, PickerState& s, POINT p)
{
    if (GetFocus() != window)
        SetFocus(window);
    // Taking the focus notifies the parent, so the state is looked up before the click is handled.
    PickerState* now = StateOf<PickerState>(window);
    if (!now)
        return 0;
    // A missing box or button has an empty rectangle, so its test below fails and the click goes
    // on to the fields.
    const RECT box = CheckRect(window), button = ButtonRect(window);
    if (PtInRect(&box, p))
    {
        SetChecked(window, *now, !now->checked);
        return 0;
    }
    if (PtInRect(&button, p))
    {
        if (now->calendar)
            CloseUp(window);
        else
            DropDown(window, *now);
        return 0;
    }
    for (size_t i = 0; i < now->fields.size(); ++i)
        if (Editable(now->fields[i].kind) && PtInRect(&now->fields[i].rect, p))
        {
            Select(window, *now, static_cast<int>(i));
            return 0;
        }
    return 0;
}

LRESULT OnNotify(HWND window, PickerState& s, NMHDR* nm)
{
    if (!nm)
        return 0;
    if (s.updown && nm->hwndFrom == s.updown && nm->code == UDN_DELTAPOS)
    {
        // Only the sign is used: one notification moves the selected field by one, whatever the
        // size of the delta.
        const int delta = reinterpret_cast<NMUPDOWN*>(nm)->iDelta;
        SetFocus(window);
        if (PickerState* now = StateOf<PickerState>(window))
            Step(window, *now, delta > 0 ? 1 : -1);
        return 1; // the up-down keeps its position
    }
    if (s.calendar && nm->hwndFrom == s.calendar)
    {
        if (nm->code == MCN_SELCHANGE || nm->code == MCN_SELECT)
        {
            const auto* sel = reinterpret_cast<NMSELCHANGE*>(nm);
            // Just the date is taken from the calendar; the time of day stays as it was.
            SYSTEMTIME t = s.value;
            t.wYear = sel->stSelStart.wYear;
            t.wMonth = sel->stSelStart.wMonth;
            t.wDay = sel->stSelStart.wDay;
            Change(window, s, t);
            // MCN_SELCHANGE follows the selection with the calendar still open; MCN_SELECT is the
            // final choice and closes it, even when Change refused the date.
            if (nm->code == MCN_SELECT)
                CloseUp(window);
        }
        return 0;
    }
    return 0;
}
} // namespace

LRESULT CALLBACK DateTimePickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PickerState* s = StateOf<PickerState>(window);
    // Messages can come before WM_NCCREATE has attached the state and after WM_NCDESTROY has
    // deleted it; they get the default handling.
    if (!s && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_NCCREATE:
    {
        auto* state = new PickerState;
        GetLocalTime(&state->value);
        // No field shows or edits milliseconds.
        state->value.wMilliseconds = 0;
        AttachState(window, state);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_CREATE:
        if (StyleOf(window) & DTS_UPDOWN)
        {
            s->updown = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, kButton, 10, window,
                                        nullptr, nullptr, nullptr);
            // Resting at 1 in a range of 0 to 2 leaves room for a step both ways. OnNotify answers
            // 1 to each step, so the position stays there.
            SendMessageW(s->updown, UDM_SETRANGE32, 0, 2);
            SendMessageW(s->updown, UDM_SETPOS32, 0, 1);
            PlaceUpDown(window, *s);
        }
        Reformat(window, *s);
        return 0;
    case WM_DESTROY:
        // The calendar is an owned pop-up, not a child, and is destroyed by hand; the up-down
        // control is a child and goes with the picker. The state has to last until WM_NCDESTROY.
        DestroyOwnedWindow(s->calendar);
        return 0;
    case WM_NCDESTROY:
        DeleteState<PickerState>(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_NCPAINT:
    {
        // The default painting runs first, so that the flat border is drawn over it.
        const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
        PaintControlBorder(window, WS_EX_CLIENTEDGE | WS_EX_STATICEDGE);
        return r;
    }
    // Reported as erased, because Paint fills the whole client area; erasing first would just
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: return PaintMessage(window, message, wParam, Paint);
    case WM_SIZE:
        PlaceUpDown(window, *s);
        Refresh(window, *s);
        return 0;
    case WM_STYLECHANGED:
        // The styles choose the default picture alone, so a custom one keeps its fields and
        // selection.
        if (!s->hasCustom)
            Reformat(window, *s);
        return 0;
    case WM_ENABLE:
        if (!wParam)
            CloseUp(window);
        // CloseUp may have notified the parent, hence the new lookup.
        if ((s = StateOf<PickerState>(window)) != nullptr && s->updown)
            EnableWindow(s->updown, static_cast<BOOL>(wParam));
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        // Text widths depend on the font, so the fields are placed again even when no redraw is
        // asked for.
        Layout(window, *s);
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETTEXT: return CopyText(WholeText(*s), wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(WholeText(*s).size());
    // The text is made from the value and can't be set from outside.
    case WM_SETTEXT: return FALSE;
    case WM_GETDLGCODE:
        // While the calendar is down, Return and Escape are its own.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->calendar ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
    {
        InvalidateRect(window, nullptr, TRUE);
        NMHDR nm{};
        SendNotify(window, NM_SETFOCUS, &nm);
        return 0;
    }
    case WM_KILLFOCUS:
    {
        // Closing the calendar and committing the digits can each notify the parent, so the state
        // is checked after both.
        CloseUp(window);
        if ((s = StateOf<PickerState>(window)) == nullptr)
            return 0;
        CommitTyping(window, *s);
        if (!StateOf<PickerState>(window))
            return 0;
        InvalidateRect(window, nullptr, TRUE);
        NMHDR nm{};
        SendNotify(window, NM_KILLFOCUS, &nm);
        return 0;
    }
    case WM_KEYDOWN: return KeyDown(window, *s, wParam, false);
    case WM_SYSKEYDOWN:
        // Other keys held with Alt go to the default procedure, which keeps the system's menu keys
        // working.
        if (wParam == VK_DOWN || wParam == VK_UP)
            return KeyDown(window, *s, wParam, true);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CHAR:
    {
        const auto c = static_cast<char16_t>(wParam);
        // The key press has already been passed to the calendar by KeyDown; its character must not
        // edit a field as well.
        if (s->calendar)
            return 0;
        if (c >= u'0' && c <= u'9')
            Digit(window, *s, c);
        else
            AmPmKey(window, *s, c);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return ButtonDown(window, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NOTIFY: return OnNotify(window, *s, reinterpret_cast<NMHDR*>(lParam));
    case kCalendarDismissed:
        // A late message from a calendar that has already been closed or replaced doesn't match
        // and is ignored.
        if (reinterpret_cast<HWND>(lParam) == s->calendar)
            CloseUp(window);
        return 0;

    case DTM_GETSYSTEMTIME:
    {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out)
            return GDT_ERROR;
        // The caller's structure is left unwritten when there is no date.
        if (!s->checked)
            return GDT_NONE;
        *out = s->value;
        return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: return SetSystemTime(window, *s, wParam, lParam);
    case DTM_GETRANGE:
    {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (out)
        {
            // A limit that is not set is returned as zeros, and the flags in the result tell the
            // two cases apart.
            out[0] = (s->range.flags & GDTR_MIN) ? s->range.low : SYSTEMTIME{};
            out[1] = (s->range.flags & GDTR_MAX) ? s->range.high : SYSTEMTIME{};
        }
        return static_cast<LRESULT>(s->range.flags);
    }
    case DTM_SETRANGE: return SetRange(window, *s, wParam, lParam);
    case DTM_SETFORMATW:
    case DTM_SETFORMATA:
    {
        // A null argument returns the picker to the picture chosen by its styles.
        s->hasCustom = lParam != 0;
        s->custom.clear();
        if (lParam && message == DTM_SETFORMATW)
            s->custom = TextArgument(lParam);
        else if (lParam)
        {
            const auto* text = reinterpret_cast<const char*>(lParam);
            // The length -1 makes the count include the terminator: "HH:mm" gives 6, and the
            // string is cut to 5 after the conversion.
            const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
            if (n > 1)
            {
                s->custom.resize(static_cast<size_t>(n));
                MultiByteToWideChar(CP_ACP, 0, text, -1, s->custom.data(), n);
                s->custom.resize(static_cast<size_t>(n - 1));
            }
        }
        Reformat(window, *s);
        return TRUE;
    }
    case DTM_SETMCCOLOR:
    {
        // MCSC_TRAILINGTEXT is the last index of the colour array, so larger numbers are turned
        // away before it is read.
        if (wParam > MCSC_TRAILINGTEXT)
            return static_cast<LRESULT>(CLR_NONE);
        const COLORREF old = s->mcColors[wParam];
        s->mcColors[wParam] = static_cast<COLORREF>(lParam);
        if (s->calendar)
            SendMessageW(s->calendar, MCM_SETCOLOR, wParam, lParam);
        return static_cast<LRESULT>(old);
    }
    case DTM_GETMCCOLOR:
        return wParam > MCSC_TRAILINGTEXT ? static_cast<LRESULT>(CLR_NONE)
                                          : static_cast<LRESULT>(s->mcColors[wParam]);
    case DTM_GETMONTHCAL: return reinterpret_cast<LRESULT>(s->calendar);
    case DTM_SETMCFONT:
        s->mcFont = reinterpret_cast<HFONT>(wParam);
        if (s->calendar)
            SendMessageW(s->calendar, WM_SETFONT, wParam, lParam);
        return 0;
    case DTM_GETMCFONT: return reinterpret_cast<LRESULT>(s->mcFont);
    // Kept for the next DropDown; a calendar already open is not changed.
    case DTM_SETMCSTYLE:
    {
        const DWORD old = s->mcStyle;
        // Only the calendar's own styles: the window styles stay the picker's to choose.
        s->mcStyle = static_cast<DWORD>(lParam) & 0xFFFFu;
        return static_cast<LRESULT>(old);
    }
    case DTM_GETMCSTYLE: return static_cast<LRESULT>(s->mcStyle);
    case DTM_CLOSEMONTHCAL: CloseUp(window); return 0;
    case DTM_GETDATETIMEPICKERINFO:
    {
        auto* info = reinterpret_cast<DATETIMEPICKERINFO*>(lParam);
        // A structure of another size is not written to.
        if (!info || info->cbSize != sizeof(DATETIMEPICKERINFO))
            return 0;
        info->rcCheck = CheckRect(window);
        info->stateCheck = s->checked ? STATE_SYSTEM_CHECKED : 0;
        info->rcButton = ButtonRect(window);
        info->stateButton = s->calendar ? STATE_SYSTEM_PRESSED : 0;
        info->hwndEdit = nullptr;
        info->hwndUD = s->updown;
        info->hwndDropDown = s->calendar;
        return 0;
    }
    case DTM_GETIDEALSIZE:
    {
        auto* size = reinterpret_cast<SIZE*>(lParam);
        if (!size)
            return FALSE;
        // The field positions are renewed first, since the right edge of the last one gives the
        // width.
        Layout(window, *s);
        // Fields that end at 90 with a line height of 16 give 108 by 20: 2 of padding and 16 of
        // button are added to the width, and 2 above and below to the height.
        const LONG right = s->fields.empty() ? kPadding : s->fields.back().rect.right;
        HDC dc = GetDC(window);
        HGDIOBJ old = SelectObject(dc, DrawingFont(s->font));
        const int line = LineHeight(dc);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
        *size = SIZE{right + kPadding + kButton, line + 2 * kPadding};
        return TRUE;
    }
    case CCM_SETUNICODEFORMAT:
    case CCM_GETUNICODEFORMAT: return TRUE;
    case CCM_SETVERSION:
    case CCM_SETWINDOWTHEME: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace tvq::comctl
