/*
 * Formats dates and times from Windows pictures such as "h:mm:ss tt" and answers a few locale
 * queries. The formatting functions read the user's locale from the environment on each call, fill
 * a LocaleTexts with names and default pictures, choose the caller's picture or a default, and
 * have Expand turn it into text. For locales other than the US ones the names come from the C
 * library, whose strftime orders are first translated into pictures. Language names take a
 * separate path through the locale's tag. Results leave through Deliver, which also answers size
 * queries.
 */
#include "platform/kernel/DateFormat.h"

#include "platform/kernel/LanguageNames.h"

#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char16_t* const kUsDays[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                    u"Thursday", u"Friday", u"Saturday"};
const char16_t* const kUsMonths[12] = {u"January",   u"February", u"March",    u"April",
                                       u"May",       u"June",     u"July",     u"August",
                                       u"September", u"October",  u"November", u"December"};

// Names and default pictures of one locale.
struct LocaleTexts
{
    // Sunday comes first, matching both wDayOfWeek, where Sunday is 0, and the C library's DAY_1.
    std::u16string days[7];
    std::u16string shortDays[7];
    std::u16string months[12];
    std::u16string shortMonths[12];
    std::u16string am = u"AM";
    std::u16string pm = u"PM";
    std::u16string shortDate = u"M/d/yyyy";
    std::u16string longDate = u"dddd, MMMM d, yyyy";
    std::u16string time = u"h:mm:ss tt";
    // Counted from Monday as 0, so the range is 0 to 6.
    int firstDay = 6; // Sunday
};

// The first variable that is set and not empty wins, in the order POSIX gives them. The pointer
// refers to the environment's own storage, so the caller copies it into a string at once.
const char* UserTimeLocale()
{
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

bool IsUsLocale(const std::string& name)
{
    // The separator in each prefix keeps longer names that merely begin alike from matching:
    // "C.UTF-8" passes, but a name such as "Czech" does not.
    if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0 || name.rfind("POSIX.", 0) == 0)
        return true;
    return name == "en_US" || name.rfind("en_US.", 0) == 0 || name.rfind("en_US@", 0) == 0;
}

// strftime directives of the C library's date and time orders, as pictures.
std::u16string PictureFromStrftime(const char* format)
{
    // Plain characters gather in `literal` and are written, quoted, only when a field follows or
    // the format ends. "%d.%m.%Y" thus becomes dd'.'MM'.'yyyy. Quoting keeps letters in the plain
    // text from being read as fields, and gathering bytes first keeps multi-byte UTF-8 characters
    // whole for the conversion.
    std::u16string picture;
    std::string literal;
    auto flushLiteral = [&]()
    {
        if (literal.empty())
            return;
        picture += u'\'';
        for (char16_t c : Utf8ToUtf16(literal))
        {
            picture += c;
            // A quote inside quoted text is doubled, so o'clock is written as 'o''clock', which
            // Expand turns back.
            if (c == u'\'')
                picture += u'\'';
        }
        picture += u'\'';
        literal.clear();
    };
    for (const char* p = format; *p; ++p)
    {
        // A percent sign at the very end introduces nothing and is kept as text.
        if (*p != '%' || !p[1])
        {
            literal += *p;
            continue;
        }
        ++p;
        bool unpadded = false;
        // Modifiers are passed over, and only '-' has an effect: "%-d" gives d where "%d" gives
        // dd.
        while (*p == '-' || *p == '_' || *p == '0' || *p == 'E' || *p == 'O')
        {
            unpadded = unpadded || *p == '-';
            ++p;
        }
        const char16_t* part = nullptr;
        switch (*p)
        {
        case 'd':
            part = unpadded ? u"d" : u"dd";
            break;
        case 'e':
            part = u"d";
            break;
        case 'm':
            part = unpadded ? u"M" : u"MM";
            break;
        case 'Y':
            part = u"yyyy";
            break;
        case 'y':
            part = u"yy";
            break;
        case 'b':
        case 'h':
            part = u"MMM";
            break;
        case 'B':
            part = u"MMMM";
            break;
        case 'a':
            part = u"ddd";
            break;
        case 'A':
            part = u"dddd";
            break;
        case 'H':
            part = unpadded ? u"H" : u"HH";
            break;
        case 'k':
            part = u"H";
            break;
        case 'I':
            part = unpadded ? u"h" : u"hh";
            break;
        case 'l':
            part = u"h";
            break;
        case 'M':
            part = u"mm";
            break;
        case 'S':
            part = u"ss";
            break;
        case 'p':
        case 'P':
            part = u"tt";
            break;
        case 'D':
            part = u"MM/dd/yy";
            break;
        case 'F':
            part = u"yyyy-MM-dd";
            break;
        case 'T':
            part = u"HH:mm:ss";
            break;
        case 'R':
            part = u"HH:mm";
            break;
        case 'r':
            part = u"hh:mm:ss tt";
            break;
        case '%':
            // Joins the pending text, so "100%%" stays one quoted piece.
            literal += '%';
            break;
        case 'n':
        case 't':
            literal += ' ';
            break;
        default:
            break; // zone names, week numbers: not part of a Windows picture
        }
        // The gathered text stands before this field, so it has to be written first. A directive
        // without a picture leaves `part` null and vanishes, and the text on both sides of it runs
        // together.
        if (part)
        {
            flushLiteral();
            picture += part;
        }
        // Modifiers may have used up the rest of the format, as in "%d%-". The loop's own
        // increment would then step past the terminator.
        if (!*p)
            break;
    }
    flushLiteral();
    return picture;
}

LocaleTexts LoadLocaleTexts()
{
    // The US texts are filled in first, so that both early returns below hand back a complete set.
    LocaleTexts texts;
    for (int i = 0; i < 7; ++i)
    {
        texts.days[i] = kUsDays[i];
        // The first three letters serve as the short form: Wednesday gives Wed.
        texts.shortDays[i] = std::u16string(kUsDays[i], 3);
    }
    for (int i = 0; i < 12; ++i)
    {
        texts.months[i] = kUsMonths[i];
        texts.shortMonths[i] = std::u16string(kUsMonths[i], 3);
    }
    const std::string name = UserTimeLocale();
    if (IsUsLocale(name))
        return texts;
    // A locale object of its own leaves the process-wide locale, and thus other threads,
    // untouched.
    locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return texts; // a locale the C library does not have: the program's own
    // The returned strings belong to the C library and may not outlive the locale object, so each
    // is converted into a string of our own before freelocale.
    auto text = [&](nl_item item) { return Utf8ToUtf16(nl_langinfo_l(item, locale)); };
    for (int i = 0; i < 7; ++i)
    {
        texts.days[i] = text(DAY_1 + i);
        texts.shortDays[i] = text(ABDAY_1 + i);
    }
    for (int i = 0; i < 12; ++i)
    {
        texts.months[i] = text(MON_1 + i);
        texts.shortMonths[i] = text(ABMON_1 + i);
    }
    texts.am = text(AM_STR);
    texts.pm = text(PM_STR);
    texts.shortDate = PictureFromStrftime(nl_langinfo_l(D_FMT, locale));
    // One fixed order for all locales read from the C library; only the names in it differ.
    texts.longDate = u"dddd, d MMMM yyyy";
    texts.time = PictureFromStrftime(nl_langinfo_l(T_FMT, locale));
    // The C library counts 1 for Sunday to 7 for Saturday.
    const int first = static_cast<unsigned char>(*nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale));
    // Shifts the count to Monday as 0: 1 (Sunday) gives 6, 2 (Monday) gives 0 and 7 (Saturday)
    // gives 5. A value out of range keeps the Sunday default.
    if (first >= 1 && first <= 7)
        texts.firstDay = (first + 5) % 7;
    freelocale(locale);
    return texts;
}

// Puts digits in front from the lowest up, so a value of 0 still gives one digit. `digits` is a
// minimum and never cuts: 5 with 2 gives "05", 12 with 1 gives "12".
void AppendNumber(std::u16string& out, int value, int digits)
{
    std::u16string number;
    do
    {
        number.insert(number.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    while (static_cast<int>(number.size()) < digits)
        number.insert(number.begin(), u'0');
    out += number;
}

// Windows removes a left-out field together with the separator that leads to it.
std::u16string DropField(const std::u16string& picture, char16_t field)
{
    // Copies the picture without the field, cutting back what was already copied to the nearest
    // field letter or quote. Dropping s from "h:mm:ss tt" first leaves "h:mm:", then "h:mm", and
    // the rest follows to make "h:mm tt".
    std::u16string out;
    bool quoted = false;
    for (size_t i = 0; i < picture.size(); ++i)
    {
        const char16_t c = picture[i];
        // Letters in quoted text are not fields and stay. A doubled quote flips the state twice
        // and so changes nothing.
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == field)
        {
            // The whole run is one field, so "ss" goes in one step.
            while (i + 1 < picture.size() && picture[i + 1] == field)
                ++i;
            size_t end = out.size();
            while (end > 0 &&
                   std::u16string_view(u"dMyhHmst'").find(out[end - 1]) == std::u16string_view::npos)
                --end;
            out.resize(end);
            continue;
        }
        out += c;
    }
    return out;
}

std::u16string Expand(const std::u16string& picture, const SYSTEMTIME& t, const LocaleTexts& texts,
                      bool noMarker, bool force24)
{
    // Walks the picture in runs of equal letters, where the length of a run picks the form: on
    // Sunday the 5th, d gives "5", dd "05", ddd the short name and dddd the full one. The loop has
    // no increment of its own because quoted text moves the index differently from a run.
    std::u16string out;
    for (size_t i = 0; i < picture.size();)
    {
        const char16_t c = picture[i];
        size_t run = 1;
        // Quotes are never gathered into a run, since the quoted case has to tell a closing quote
        // from a doubled one itself.
        while (i + run < picture.size() && picture[i + run] == c && c != u'\'')
            ++run;
        switch (c)
        {
        case u'\'':
        {
            // Copies up to the closing quote and turns a doubled quote into one, so 'o''clock'
            // gives o'clock. Without a closing quote the text runs to the end of the picture; the
            // index then lies past the end, which stops the outer loop.
            size_t j = i + 1;
            for (; j < picture.size(); ++j)
            {
                if (picture[j] != u'\'')
                {
                    out += picture[j];
                    continue;
                }
                if (j + 1 < picture.size() && picture[j + 1] == u'\'')
                {
                    out += u'\'';
                    ++j;
                    continue;
                }
                break;
            }
            i = j + 1;
            continue;
        }
        case u'd':
            if (run >= 4)
                out += texts.days[t.wDayOfWeek % 7];
            else if (run == 3)
                out += texts.shortDays[t.wDayOfWeek % 7];
            else
                AppendNumber(out, t.wDay, static_cast<int>(run));
            break;
        case u'M':
            // ValidTime has passed the month through the calendar conversion, so it is 1 to 12 and
            // the index stays inside the table.
            if (run >= 4)
                out += texts.months[t.wMonth - 1];
            else if (run == 3)
                out += texts.shortMonths[t.wMonth - 1];
            else
                AppendNumber(out, t.wMonth, static_cast<int>(run));
            break;
        case u'y':
            // Short runs show the year within its century: 2005 gives "5" for y and "05" for yy.
            // Longer runs give all four digits.
            if (run <= 2)
                AppendNumber(out, t.wYear % 100, static_cast<int>(run));
            else
                AppendNumber(out, t.wYear, 4);
            break;
        case u'g':
            out += u"A.D.";
            break;
        case u'h':
        case u'H':
        {
            const bool twelve = c == u'h' && !force24;
            int hour = t.wHour;
            // Midnight and noon both show as 12, and 13 becomes 1. With force24 this is skipped,
            // so h shows 15 at three in the afternoon.
            if (twelve)
                hour = hour % 12 == 0 ? 12 : hour % 12;
            AppendNumber(out, hour, run >= 2 ? 2 : 1);
            break;
        }
        case u'm':
            AppendNumber(out, t.wMinute, run >= 2 ? 2 : 1);
            break;
        case u's':
            AppendNumber(out, t.wSecond, run >= 2 ? 2 : 1);
            break;
        case u't':
            if (!noMarker && !force24)
            {
                // A single t gives just the first character, "A" or "P" with the US texts. Locales
                // may have empty markers, for which substr(0, 1) is still valid and adds nothing.
                const std::u16string& marker = t.wHour < 12 ? texts.am : texts.pm;
                out += run >= 2 ? marker : marker.substr(0, 1);
            }
            break;
        default:
            // Separators and letters without a meaning here are copied as they stand, the whole
            // run at once.
            out.append(run, c);
            break;
        }
        i += run;
    }
    // A left-out marker leaves no trailing blank behind.
    while ((noMarker || force24) && !out.empty() && out.back() == u' ')
        out.pop_back();
    return out;
}

int Deliver(const std::u16string& text, LPWSTR buffer, int count)
{
    // The terminator is counted here, both in the size reported and in the result: "h:mm" needs 5.
    const int needed = static_cast<int>(text.size()) + 1;
    if (count == 0)
        return needed;
    if (count < needed)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    return needed;
}

// Checks the fields through the calendar conversion, which also yields the day of the week.
bool ValidTime(const SYSTEMTIME* given, SYSTEMTIME& out)
{
    if (!given)
    {
        // Without a given time the current local time is used; it needs no check.
        GetLocalTime(&out);
        return true;
    }
    // The result goes into a separate structure, so the caller's stays as it was. A date such as
    // 30 February fails in the first conversion.
    FILETIME ft;
    if (!SystemTimeToFileTime(given, &ft) || !FileTimeToSystemTime(&ft, &out))
        return false;
    return true;
}
} // namespace

int GetDateFormatEx(LPCWSTR localeName, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR buffer,
                    int count, LPCWSTR calendar)
{
    SYSTEMTIME t;
    // Only the user's own locale, asked for with null, is served. ValidTime stands last because it
    // also fills `t`, which is used only once all the tests have passed.
    if (localeName || count < 0 || (count > 0 && !buffer) || !ValidTime(date, t))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LocaleTexts texts = LoadLocaleTexts();
    // A picture from the caller takes precedence over the long-date flag.
    std::u16string picture = format                    ? std::u16string(format)
                             : (flags & DATE_LONGDATE) ? texts.longDate
                                                       : texts.shortDate;
    return Deliver(Expand(picture, t, texts, false, false), buffer, count);
}

int GetTimeFormatEx(LPCWSTR localeName, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer,
                    int count)
{
    SYSTEMTIME t;
    if (localeName || count < 0 || (count > 0 && !buffer) || !ValidTime(time, t))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LocaleTexts texts = LoadLocaleTexts();
    std::u16string picture = format ? std::u16string(format) : texts.time;
    // Leaving out the minutes implies leaving out the seconds, so "h:mm:ss tt" shrinks to "h:mm
    // tt" and then to "h tt". This applies to the caller's picture as well as to the locale's.
    if (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS))
        picture = DropField(picture, u's');
    if (flags & TIME_NOMINUTESORSECONDS)
        picture = DropField(picture, u'm');
    // With 24 hours forced, "h:mm tt" at 15:05 gives "15:05": the marker is left out and the blank
    // before it is trimmed.
    return Deliver(
        Expand(picture, t, texts, (flags & TIME_NOTIMEMARKER) != 0, (flags & TIME_FORCE24HOURFORMAT) != 0),
        buffer, count);
}

namespace
{
// The language of a locale name, or of the user's locale (LC_ALL, LC_MESSAGES, LANG) for null.
int LanguageNameInfo(LPCWSTR localeName, LPWSTR buffer, int count)
{
    if (count < 0 || (count > 0 && !buffer))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string tag;
    if (localeName)
        tag = localeName;
    else
    {
        const char* value = nullptr;
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if ((value = std::getenv(name)) && *value)
                break;
        // The loop can end with null or an empty LANG, so the value is tested again. "C" and
        // "POSIX" name no language, and English stands in for them and for a missing value.
        const std::string user = value && *value && std::strcmp(value, "C") != 0 && std::strcmp(value, "POSIX") != 0
                                     ? std::string(value)
                                     : std::string("en");
        tag = Utf8ToUtf16(user);
    }
    const std::u16string name = tvq::kernel::LanguageNameOfTag(tag);
    // An empty name means the tag led to no language, which is reported as a bad argument.
    if (name.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(name, buffer, count);
}
} // namespace

int GetLocaleInfoEx(LPCWSTR localeName, LCTYPE type, LPWSTR buffer, int count)
{
    // Handled before the test below, because this query accepts a locale name while the others
    // take only null.
    if (type == LOCALE_SLOCALIZEDLANGUAGENAME)
        return LanguageNameInfo(localeName, buffer, count);
    if (localeName || count < 0 || (count > 0 && !buffer))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LocaleTexts texts = LoadLocaleTexts();
    switch (type)
    {
    case LOCALE_SSHORTDATE: return Deliver(texts.shortDate, buffer, count);
    case LOCALE_SLONGDATE: return Deliver(texts.longDate, buffer, count);
    case LOCALE_STIMEFORMAT: return Deliver(texts.time, buffer, count);
    // Given as text of one digit, "0" for Monday to "6" for Sunday.
    case LOCALE_IFIRSTDAYOFWEEK: return Deliver(std::u16string(1, static_cast<char16_t>(u'0' + texts.firstDay)), buffer, count);
    default: SetLastError(ERROR_INVALID_FLAGS); return 0;
    }
}
