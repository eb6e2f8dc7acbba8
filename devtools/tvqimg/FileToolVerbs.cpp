// The verbs of the lossless JPEG tools, batch rename and file dates: jpeg-clean, jpeg-transform,
// rename-pattern, rename and file-date.
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "fileinfo/MediaDates.h"
#include "imagefile/JpegLossless.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "tools/batch/BatchRename.h"
#include "tools/batch/ChangeFileDate.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// "YYYY-MM-DD HH:MM:SS" as a clock time.
bool ParseClock(const char* text, SYSTEMTIME& clock)
{
    // Seven conversions are asked for and exactly six must succeed. The last one, %c, only matches
    // when something follows the seconds, so "2024-05-06 07:08:09" gives 6 and passes, "2024-05-06
    // 07:08:09Z" gives 7 and fails, and a missing field gives fewer than 6.
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    if (std::sscanf(text, "%4u-%2u-%2u %2u:%2u:%2u%c", &year, &month, &day, &hour, &minute, &second, &end) != 6)
        return false;
    // The clock is written before it is checked, so after a false return it may hold an impossible
    // date and must not be used.
    clock = SYSTEMTIME{};
    clock.wYear = static_cast<WORD>(year);
    clock.wMonth = static_cast<WORD>(month);
    clock.wDay = static_cast<WORD>(day);
    clock.wHour = static_cast<WORD>(hour);
    clock.wMinute = static_cast<WORD>(minute);
    clock.wSecond = static_cast<WORD>(second);
    // The date goes to a file time and back. The conversion may refuse it outright; should it roll
    // over instead, with 30 February coming back as a day in March, the day and month comparison
    // catches it.
    FILETIME check{};
    SYSTEMTIME back{};
    return SystemTimeToFileTime(&clock, &check) && FileTimeToSystemTime(&check, &back) && back.wDay == clock.wDay &&
           back.wMonth == clock.wMonth;
}

// A file as the wizard's list holds it: its date the recording date, else the local last write.
bool MakeEntry(const char* file, FileEntry& entry)
{
    // At most 259 UTF-16 units pass, which leaves room for the terminating zero within 260. A
    // longer path is the one case in which this returns false.
    const std::u16string path = Wide(file);
    if (path.size() >= 260)
        return false;
    // Clearing the entry also terminates the path, because the copy below brings no zero of its
    // own.
    entry = FileEntry{};
    std::copy(path.begin(), path.end(), entry.Path);
    // A file that cannot be opened is not refused here: its last write time stays zero and the
    // entry still counts as made.
    HANDLE handle = CreateFileW(entry.Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
    {
        GetFileTime(handle, nullptr, nullptr, &entry.LastWriteTime);
        CloseHandle(handle);
    }
    // The fallback reads LastWriteTime, so the block above has to run first.
    if (!ReadMediaDate(entry.Path, entry.Date, nullptr))
        FileTimeToLocalFileTime(&entry.LastWriteTime, &entry.Date);
    return true;
}

int Failed(const NString& error)
{
    // The message goes to standard error and the result is the exit status, so a verb can report
    // and end in one return statement.
    std::fprintf(stderr, "tvqimg: %s\n", Utf16ToUtf8(static_cast<const WCHAR*>(error)).c_str());
    return 1;
}

} // namespace

int JpegCleanVerb(VerbArguments arguments)
{
    std::vector<const char*> paths;
    bool optimize = false, progressive = false, trim = false, gray = false, removeGps = false;
    long copy = kJpegCopyAll;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        // An option in last place that lacks its value, such as a final "--copy", fails the test
        // on i + 1, reaches the "--" branch and ends in the usage text.
        const char* a = arguments[i];
        if (!std::strcmp(a, "--optimize"))
            optimize = true;
        else if (!std::strcmp(a, "--progressive"))
            progressive = true;
        else if (!std::strcmp(a, "--trim"))
            trim = true;
        else if (!std::strcmp(a, "--gray"))
            gray = true;
        else if (!std::strcmp(a, "--remove-gps"))
            removeGps = true;
        else if (!std::strcmp(a, "--copy") && i + 1 < arguments.size())
        {
            if (!ParseNumber(arguments[++i], 0, 4, copy))
                return Usage();
        }
        else if (a[0] == '-' && a[1] == '-')
            return Usage();
        else
            paths.push_back(a);
    }
    // One path means the file is cleaned in place, two mean source and target.
    if (paths.empty() || paths.size() > 2)
        return Usage();
    CJPGCleaner cleaner;
    const std::u16string source = Wide(paths[0]);
    if (paths.size() == 1)
    {
        // In place the work takes two steps on the same file: first the cleaning, then the GPS
        // removal if asked for. The second is not tried when the first fails.
        if (!cleaner.CleanFile(source.c_str(), optimize, progressive, trim, gray, static_cast<int>(copy)))
        {
            std::fprintf(stderr, "tvqimg: %s: not cleaned\n", paths[0]);
            return 1;
        }
        // When this step fails, the file has already been cleaned; the separate message tells the
        // two failures apart, though both exit with 1.
        if (removeGps && !RemoveGpsData(source.c_str()))
        {
            std::fprintf(stderr, "tvqimg: %s: the GPS data was not removed\n", paths[0]);
            return 1;
        }
        return 0;
    }
    NString error;
    // With a target, the GPS switch goes into the same call as the other options, and the reason
    // for a failure comes back in error.
    if (!CleanJpegFile(cleaner, source.c_str(), Wide(paths[1]).c_str(), optimize, progressive, trim, gray,
                       static_cast<int>(copy), removeGps, error))
        return Failed(error);
    return 0;
}

int JpegTransformVerb(VerbArguments arguments)
{
    // The arguments are SOURCE CODE for a change in place or SOURCE TARGET CODE for a new file;
    // the code is last in both forms.
    if (arguments.size() < 2 || arguments.size() > 3)
        return Usage();
    long code = 0;
    // The highest code depends on the form: 8 is accepted in place but refused when a target is
    // given, where 7 is the limit.
    if (!ParseNumber(arguments.back(), 0, arguments.size() == 2 ? 8 : 7, code))
        return Usage();
    CJPGTransform transform;
    const std::u16string source = Wide(arguments[0]);
    const bool done = arguments.size() == 2
                          ? transform.TransformFile(source.c_str(), static_cast<int>(code))
                          : TransformJpegFile(transform, source.c_str(), Wide(arguments[1]).c_str(),
                                              static_cast<int>(code));
    if (!done)
    {
        std::fprintf(stderr, "tvqimg: %s: not transformed\n", arguments[0]);
        return 1;
    }
    return 0;
}

int RenamePatternVerb(VerbArguments arguments)
{
    if (arguments.size() < 2)
        return Usage();
    // Without options the counter is 1 and the date is a zero file time.
    long counter = 1;
    FILETIME date{};
    for (size_t i = 2; i < arguments.size(); ++i)
    {
        if (!std::strcmp(arguments[i], "--counter") && i + 1 < arguments.size())
        {
            // The upper bound keeps the value within a 32-bit int, so the cast further down loses
            // nothing.
            if (!ParseNumber(arguments[++i], 0, 999999999, counter))
                return Usage();
        }
        else if (!std::strcmp(arguments[i], "--date") && i + 1 < arguments.size())
        {
            SYSTEMTIME clock{};
            // The clock is turned into a file time as typed, with no time zone shift.
            if (!ParseClock(arguments[++i], clock) || !SystemTimeToFileTime(&clock, &date))
                return Usage();
        }
        else
            return Usage();
    }
    // The clean-up switches as the program stored them.
    LoadSettings(true);
    NString name;
    ExpandRenamePattern(Wide(arguments[0]).c_str(), Wide(arguments[1]).c_str(), name, static_cast<int>(counter), date,
                        u"", u"", u"jpg", 0);
    // The name is printed before it is judged, so an unacceptable one can still be read; only the
    // exit status 1 marks it.
    std::printf("%s\n", Utf16ToUtf8(static_cast<const WCHAR*>(name)).c_str());
    return IsAcceptableNewName(static_cast<const WCHAR*>(name)) ? 0 : 1;
}

int RenameVerb(VerbArguments arguments)
{
    if (arguments.size() < 2)
        return Usage();
    BatchRenameOptions options;
    options.pattern = Wide(arguments[0]).c_str();
    options.newExtension = u"jpg";
    size_t first = 1;
    // The start number is recognised directly after the pattern and nowhere else. In "PATTERN
    // --start 5 a.jpg" the files begin at index 3, without the option at index 1.
    if (!std::strcmp(arguments[1], "--start"))
    {
        long start = 1;
        // Four arguments are the least here, so that at least one file follows the number.
        if (arguments.size() < 4 || !ParseNumber(arguments[2], 0, 999999999, start))
            return Usage();
        options.counterStart = static_cast<int>(start);
        first = 3;
    }
    std::vector<FileEntry> files;
    for (size_t i = first; i < arguments.size(); ++i)
    {
        // The whole list is built before anything is renamed, so one path that is too long stops
        // the run with no file touched.
        files.emplace_back();
        if (!MakeEntry(arguments[i], files.back()))
            return Usage();
    }
    // The same load that rename-pattern does before it expands a pattern, so both verbs work from
    // the stored settings.
    LoadSettings(true);
    NString error;
    if (!RenameFiles(files, options, nullptr, error))
        return Failed(error);
    return 0;
}

int FileDateVerb(VerbArguments arguments)
{
    FileDateOptions options;
    // Switched off at the start, so that the creation date is set only when --creation asks for
    // it.
    options.setCreation = false;
    // Records that --custom or --from was seen, because the options alone do not show whether
    // their source was chosen or is the default. If several are given, the last one decides.
    bool sourceGiven = false;
    std::vector<FileEntry> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char* a = arguments[i];
        if (!std::strcmp(a, "--custom") && i + 1 < arguments.size())
        {
            if (!ParseClock(arguments[++i], options.custom))
                return Usage();
            options.source = kFileDateCustom;
            sourceGiven = true;
        }
        else if (!std::strcmp(a, "--from") && i + 1 < arguments.size())
        {
            const char* from = arguments[++i];
            if (!std::strcmp(from, "access"))
                options.source = kFileDateAccess;
            else if (!std::strcmp(from, "modified"))
                options.source = kFileDateModified;
            else if (!std::strcmp(from, "creation"))
                options.source = kFileDateCreation;
            else if (!std::strcmp(from, "exif"))
                options.source = kFileDateExif;
            else
                return Usage();
            sourceGiven = true;
        }
        else if (!std::strcmp(a, "--modified"))
            options.setModified = true;
        else if (!std::strcmp(a, "--creation"))
            options.setCreation = true;
        else if (!std::strcmp(a, "--exif"))
            options.setExif = true;
        else if (a[0] == '-' && a[1] == '-')
            return Usage();
        else
        {
            // Added first and filled in place; if filling fails, the verb ends, so a half-made
            // entry is never passed on.
            files.emplace_back();
            if (!MakeEntry(a, files.back()))
                return Usage();
        }
    }
    // A source and at least one file are required; the check waits until the loop ends because
    // options and files may come in any order.
    if (!sourceGiven || files.empty())
        return Usage();
    CChangeFileDate context;
    NString error;
    if (!ChangeFileDates(context, files, options, nullptr, error))
        return Failed(error);
    return 0;
}
