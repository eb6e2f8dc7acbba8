// The verbs of a file's recording date and star rating: date and rating.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "fileinfo/MediaDates.h"
#include "platform/kernel/Utf.h"
#include "platform/user/MessageBox.h"

#include <cstdio>

int DateVerb(VerbArguments arguments)
{
    if (arguments.empty())
        return Usage();
    // With several files each line names its file, so that a folder's dates are read in one
    // process, as a program that lists a folder by date reads them.
    const bool named = arguments.size() > 1;
    int status = 0;
    for (const char* file : arguments)
    {
        FILETIME date{};
        SYSTEMTIME clock{};
        if (!ReadMediaDate(Wide(file).c_str(), date, nullptr) || !FileTimeToSystemTime(&date, &clock))
        {
            std::fprintf(stderr, "tvqimg: %s: no recording date\n", file);
            status = 1;
            continue;
        }
        // The camera's clock as it was recorded: the file time holds it unconverted.
        std::printf("%s%s%04u:%02u:%02u %02u:%02u:%02u\n", named ? file : "", named ? "\t" : "", clock.wYear,
                    clock.wMonth, clock.wDay, clock.wHour, clock.wMinute, clock.wSecond);
    }
    return status;
}

int RatingVerb(VerbArguments arguments)
{
    if (arguments.empty() || arguments.size() > 2)
        return Usage();
    const std::u16string path = Wide(arguments[0]);
    if (arguments.size() == 1)
    {
        int rating = 0;
        ReadXmpRating(path.c_str(), rating);
        std::printf("%d\n", rating);
        return 0;
    }
    long stars = 0;
    if (!ParseNumber(arguments[1], 0, 5, stars))
        return Usage();
    // The writer's information boxes go to standard error.
    SetMessageBoxHandler(
        [](HWND, std::u16string_view text, std::u16string_view, UINT)
        {
            std::fprintf(stderr, "tvqimg: %s\n", Utf16ToUtf8(text).c_str());
            return IDOK;
        });
    const bool written = WriteXmpRating(path.c_str(), static_cast<int>(stars));
    SetMessageBoxHandler(nullptr);
    if (!written)
    {
        std::fprintf(stderr, "tvqimg: %s: the rating was not written\n", arguments[0]);
        return 1;
    }
    return 0;
}
