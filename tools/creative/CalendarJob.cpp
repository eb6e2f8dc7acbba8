// The calendar's stored settings and its job: one page per picture, written as PNG files or as one
// PDF whose page pictures live in a private folder only for the run.
#include "tools/creative/CreateCalendar.h"

#include "base/AppSettingsStore.h"
#include "base/NLanguage.h"
#include "base/NRegistry.h"
#include "formats/NImageFilePDF.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Time.h"
#include "tools/creative/CreativeSupport.h"

#include <algorithm>

namespace
{
constexpr const WCHAR* kSection = u"Dlg_CreateCalendar";

// Clears the whole structure first, so the face name is empty. ShowCalendarFontNames takes an
// empty face as no font chosen and puts the menu font in its place.
void InitFont(LOGFONTW& font, int height)
{
    font = LOGFONTW{};
    font.lfHeight = height;
    font.lfWeight = 400;
}

// Builds the stored name of one field of a personal day: n = 3 with "Text" gives
// CreateCalendarPersonalDays03Text. Numbers start at 1, and loading and saving both go through
// here so that the names agree.
NString PersonalDayValue(int n, const WCHAR* field)
{
    NString name;
    name.Format(u"CreateCalendarPersonalDays%.2d%s", n, field);
    return name;
}

int CurrentUtcYear()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return now.wYear;
}

// The page pictures of the PDF road: a folder of their own, removed with all they hold on every way out.
class PageFolder
{
public:
    bool Make()
    {
        WCHAR buffer[600];
        // A result of 0 or one that does not fit the buffer counts as failure. The folder member
        // then stays empty, which tells the destructor that there is nothing to remove.
        const DWORD n = CreatePrivateTempFolderW(u"tvq-calendar-", 600, buffer);
        if (n == 0 || n >= 600)
            return false;
        folder = buffer;
        return true;
    }
    NString PagePath(int year, int month) const
    {
        NString path;
        path.Format(u"%s_tmp %d %0.2d.bmp", static_cast<const WCHAR*>(folder), year, month);
        return path;
    }
    // Puts a written page on the list of files that the destructor deletes. The caller adds a page
    // only after it was saved.
    void Forget(const NString& path) { made.push_back(path); }
    ~PageFolder()
    {
        // The files have to go first, because RemoveDirectoryW removes only an empty folder.
        for (const NString& path : made)
            DeleteFileW(path);
        if (!folder.IsEmpty())
            RemoveDirectoryW(folder);
    }

private:
    NString folder;
    std::vector<NString> made;
};

// The pictures made so far as the pages of one PDF, written whole beside its name and then renamed.
bool WritePagesAsPdf(const WCHAR* outputPath, const std::vector<NString>& pages, NString& error)
{
    NImageFilePDF pdf;
    if (pdf.BeginMultiPage(outputPath, nullptr) != 0)
    {
        error.Format(u"Cannot write %s", outputPath);
        return false;
    }
    // Pages are loaded one at a time, so only one full-size picture is held here however long the
    // calendar is. The first page that fails to load or to be added ends the whole PDF.
    for (const NString& path : pages)
    {
        NImage page;
        if (LoadImageFile(&page, path, false, true, nullptr, 0) != 0 || pdf.AddPage(&page) != 0)
        {
            error.Format(u"Cannot write %s", outputPath);
            return false; // the object discards what it began
        }
    }
    if (pdf.EndMultiPage() != 0)
    {
        error.Format(u"Cannot write %s", outputPath);
        return false;
    }
    return true;
}
} // namespace

// The heights 24 and 20 are the same fallbacks that LoadCreateCalendarSettings hands to
// ReadLogFont; change them together.
CalendarSettings::CalendarSettings()
{
    year = CurrentUtcYear();
    InitFont(fontTitle, 24);
    InitFont(fontText, 20);
}

// The one settings object that the wizard pages, the personal-days dialog and the job all share.
// Changes made through the reference are seen at once by the others but last only if
// SaveCreateCalendarSettings is called.
CalendarSettings& CreateCalendarSettings()
{
    static CalendarSettings settings;
    return settings;
}

// Overwrites the shared object from the store, so changes not yet saved are lost. A value missing
// from the store takes the default given in its line.
void LoadCreateCalendarSettings()
{
    CalendarSettings& s = CreateCalendarSettings();
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    s.style = registry.ReadInt(key, u"CreateCalendarStyle", 0);
    s.outputType = registry.ReadInt(key, u"CreateCalendarOutputType", 1);
    s.fontSizeTitle = registry.ReadInt(key, u"CreateCalendarFontSizeTitle", 34);
    s.fontSizeText = registry.ReadInt(key, u"CreateCalendarFontSizeText", 24);
    s.colorTitle = static_cast<COLORREF>(registry.ReadInt(key, u"CreateCalendarColorTitle", 0));
    s.colorLines = static_cast<COLORREF>(registry.ReadInt(key, u"CreateCalendarColorLines", 8421504));
    s.colorDays = static_cast<COLORREF>(registry.ReadInt(key, u"CreateCalendarColorDays", 5324089));
    s.colorHolidays = static_cast<COLORREF>(registry.ReadInt(key, u"CreateCalendarColorHolidays", 150));
    s.addDropShadow = registry.ReadInt(key, u"CreateCalendarAddDropShadow", 1) != 0;
    s.year = registry.ReadInt(key, u"CreateCalendarYear", CurrentUtcYear());
    // The options page stores the resolution as typed, so the stored value may lie outside the
    // limits and is pulled back here.
    s.dpi = std::clamp(registry.ReadInt(key, u"CreateCalendarDPI", 300), kCalendarMinDpi, kCalendarMaxDpi);
    s.weekStartsOnSunday = registry.ReadInt(key, u"CreateCalendarWeekStartOnSunday", 0) != 0;
    s.startMonth = registry.ReadInt(key, u"CreateCalendarStartMonth", 0);
    ReadLogFont(registry, key, u"CreateCalendarFontTitle", s.fontTitle, 24, 400);
    ReadLogFont(registry, key, u"CreateCalendarFontText", s.fontText, 20, 400);
    // Keeps a negative or oversized stored count from driving the loop below.
    const int count = std::clamp(registry.ReadInt(key, u"CreateCalendarPersonalDaysCount", 0), 0,
                                 static_cast<int>(kMaxPersonalDays));
    s.personalDays.clear();
    for (int n = 1; n <= count; ++n)
    {
        PersonalDay entry;
        WCHAR text[kPersonalDayTextUnits + 1] = {};
        registry.ReadStringToBuffer(key, PersonalDayValue(n, u"Text"), u"", text, kPersonalDayTextUnits + 1);
        entry.text = text;
        entry.month = registry.ReadInt(key, PersonalDayValue(n, u"Month"), 0);
        entry.day = registry.ReadInt(key, PersonalDayValue(n, u"Day"), 0);
        s.personalDays.push_back(std::move(entry));
    }
}

void SaveCreateCalendarSettings()
{
    const CalendarSettings& s = CreateCalendarSettings();
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    registry.WriteInt(key, u"CreateCalendarStyle", s.style);
    registry.WriteInt(key, u"CreateCalendarOutputType", s.outputType);
    registry.WriteInt(key, u"CreateCalendarFontSizeTitle", s.fontSizeTitle);
    registry.WriteInt(key, u"CreateCalendarFontSizeText", s.fontSizeText);
    registry.WriteInt(key, u"CreateCalendarColorTitle", static_cast<int>(s.colorTitle));
    registry.WriteInt(key, u"CreateCalendarColorLines", static_cast<int>(s.colorLines));
    registry.WriteInt(key, u"CreateCalendarColorDays", static_cast<int>(s.colorDays));
    registry.WriteInt(key, u"CreateCalendarColorHolidays", static_cast<int>(s.colorHolidays));
    registry.WriteInt(key, u"CreateCalendarAddDropShadow", s.addDropShadow ? 1 : 0);
    registry.WriteInt(key, u"CreateCalendarYear", s.year);
    registry.WriteInt(key, u"CreateCalendarDPI", s.dpi);
    registry.WriteInt(key, u"CreateCalendarWeekStartOnSunday", s.weekStartsOnSunday ? 1 : 0);
    registry.WriteInt(key, u"CreateCalendarStartMonth", s.startMonth);
    WriteLogFont(registry, key, u"CreateCalendarFontTitle", s.fontTitle);
    WriteLogFont(registry, key, u"CreateCalendarFontText", s.fontText);
    // Entries beyond the limit are not stored. When a list shrinks from five to three, the values
    // numbered 04 and 05 are not removed, but the count of 3 keeps the loader from reading them.
    const size_t count = std::min(s.personalDays.size(), kMaxPersonalDays);
    registry.WriteInt(key, u"CreateCalendarPersonalDaysCount", static_cast<int>(count));
    for (size_t i = 0; i < count; ++i)
    {
        const int n = static_cast<int>(i + 1);
        registry.WriteString(key, PersonalDayValue(n, u"Text"), s.personalDays[i].text);
        registry.WriteInt(key, PersonalDayValue(n, u"Month"), s.personalDays[i].month);
        registry.WriteInt(key, PersonalDayValue(n, u"Day"), s.personalDays[i].day);
    }
}

// Fills the month and weekday names that the page drawing uses. Without a language both lists end
// up empty.
void FillCalendarNames(CCreateCalendar& context, const CalendarSettings& settings, const NLanguage* language)
{
    // Both lists start anew on each call, so a second run does not turn an already turned week
    // once more.
    context.monthNames.clear();
    context.weekdayNames.clear();
    if (language)
    {
        language->GetTextList(kSection, u"Months", context.monthNames);
        language->GetTextList(kSection, u"Weekdays", context.weekdayNames);
    }
    // The rotation relies on the language list ending with Sunday: Monday to Sunday becomes
    // Sunday, Monday to Saturday.
    if (settings.weekStartsOnSunday && !context.weekdayNames.empty())
    {
        NString sunday = context.weekdayNames.back();
        context.weekdayNames.pop_back();
        context.weekdayNames.insert(context.weekdayNames.begin(), std::move(sunday));
    }
}

NString CalendarPageFileName(const WCHAR* outputPath, int year, int month)
{
    NString base(outputPath);
    const int dot = base.ReverseFind(u'.');
    const int slash = base.ReverseFind(u'/');
    // Cuts an extension only when the dot belongs to the file name. In "/home/a.b/Calendar" the
    // last dot is at 7 and the last slash at 9, so nothing is cut. "/out/Calendar.png" with 2025
    // and 3 gives "/out/Calendar - 2025 03.png".
    if (dot > slash)
        base = base.Left(dot);
    NString name;
    name.Format(u"%s - %d %0.2d.png", static_cast<const WCHAR*>(base), year, month);
    return name;
}

// Makes one page for each file in order and returns true only if the run was neither stopped nor
// failed. On false, context.outputFiles may still name finished results. The error text is not
// cleared on entry, so callers should pass an empty string.
bool CreateCalendarPages(CCreateCalendar& context, const CalendarSettings& requested, const WCHAR* outputPath,
                         std::span<const NString> files, const CalendarProgress& progress, NString& error)
{
    // A cancel request left from an earlier run must not stop this one.
    context.CancelRequested = false;
    context.Idle = false;
    context.outputFiles.clear();
    // A typed resolution is used for the run only within what a stored one may be, so that an A4
    // page cannot grow past what memory and the picture limit allow.
    CalendarSettings settings = requested;
    settings.dpi = std::clamp(settings.dpi, kCalendarMinDpi, kCalendarMaxDpi);
    const bool pdf = settings.outputType == kCalendarOutputPdf;
    int year = settings.year;
    // The stored month counts from 0 and is raised before each page is rendered, so 0 starts with
    // January and 11 with December. A value outside 0 to 11 starts with January.
    int month = settings.startMonth >= 0 && settings.startMonth <= 11 ? settings.startMonth : 0;
    PageFolder folder;
    // An existing PDF is refused before any page is drawn. Like each other way out, this one must
    // set Idle again.
    if (pdf && GetFileAttributesW(outputPath) != INVALID_FILE_ATTRIBUTES)
    {
        error.Format(u"%s exists already", outputPath);
        context.Idle = true;
        return false;
    }
    if (pdf && !folder.Make())
    {
        error = u"Cannot create a temporary folder";
        context.Idle = true;
        return false;
    }
    bool ok = true;
    const size_t n = files.size();
    for (size_t i = 0; i < n; ++i)
    {
        // The callback is asked twice for each picture: before the work with the index and the
        // path, and after it with the raised index and a null path. A false answer here stops
        // before the page is made.
        if (progress && !progress(i, n, files[i]))
        {
            context.CancelRequested = true;
            ok = false;
            break;
        }
        NImage page;
        const bool made = CreateCalendarPageImage(page, settings.style, settings.dpi);
        // The scale is relative to 150 dpi, so 300 dpi gives 2.0. It is set before the picture and
        // the calendar are drawn with this context.
        context.Scale = static_cast<float>(settings.dpi) / 150.0f;
        if (made)
            DrawCalendarPicture(context, settings, page, files[i]);
        // Moves on to the month of this page. After December 2025 comes January 2026, except in
        // the whole-year style, which raises the year at the end of each pass instead. Starting at
        // month 0 in 2025, that style names its first pages "2025 01" and "2026 02".
        if (month == 12)
        {
            month = 1;
            if (settings.style != kCalendarWholeYear)
                ++year;
        }
        else
        {
            ++month;
        }
        if (made)
            RenderCalendarPage(context, settings, page, year, month);
        const NString path =
            pdf ? folder.PagePath(year, month) : CalendarPageFileName(outputPath, year, month);
        // A page picture never replaces a file that is there already.
        const bool taken = !pdf && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
        // The order of the tests matters: saving is tried only for a page that was made and whose
        // name is free, so an existing file is left alone. Pages written earlier stay on disk and
        // in the list.
        if (!made || taken || SaveImageFile(&page, path, 0, nullptr) != 0)
        {
            error.Format(taken ? u"%s exists already" : u"Cannot write %s", static_cast<const WCHAR*>(path));
            ok = false;
            break;
        }
        if (pdf)
            folder.Forget(path);
        context.outputFiles.push_back(path);
        if (progress && !progress(i + 1, n, nullptr))
            context.CancelRequested = true;
        // Also catches a request that was set on the context by other means than the callback's
        // answer. The page just written is kept.
        if (context.CancelRequested)
        {
            ok = false;
            break;
        }
        if (settings.style == kCalendarWholeYear)
            ++year;
    }
    if (pdf)
    {
        // From here on the list names results for the caller, so the temporary pages are taken out
        // and only the finished PDF goes in. A moved-from vector has no promised content, hence
        // the clear.
        std::vector<NString> pages = std::move(context.outputFiles);
        context.outputFiles.clear();
        // The pages made so far still become the PDF; the temporary pictures go either way.
        NString pdfError;
        if (!pages.empty() && WritePagesAsPdf(outputPath, pages, pdfError))
            context.outputFiles.push_back(NString(outputPath));
        else if (ok)
        {
            // Reached only when the loop itself went well, so an earlier error is not overwritten.
            // An empty file list ends here with "No page was made".
            error = pages.empty() ? NString(u"No page was made") : pdfError;
            ok = false;
        }
    }
    // Cancelling gets its own text only if no other error was noted before.
    if (!ok && error.IsEmpty() && context.CancelRequested)
        error = u"Cancelled";
    context.Idle = true;
    return ok;
}
