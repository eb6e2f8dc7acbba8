// The verbs of the creative tools: calendar, collage, contact-sheet and slideshow run their jobs headless,
// the settings given as options instead of the stored ones.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"

#include "base/NLanguage.h"
#include "base/NPrinter.h"
#include "base/NRandom.h"
#include "base/ProgramFolder.h"
#include "base/TextConversions.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/FileSystem.h"
#include "tools/creative/ContactSheet.h"
#include "tools/creative/CreateCalendar.h"
#include "tools/creative/CreateCollage.h"
#include "tools/creative/CreateSlideShow.h"
#include "tools/batch/DiscBurn.h"
#include "platform/gdiplus/GdiPlus.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
NString Text(const char* argument)
{
    return NString(Wide(argument).c_str());
}

void PrintPath(const NString& path)
{
    std::string bytes;
    NStringToUtf8(path, bytes);
    std::printf("%s\n", bytes.c_str());
}

// Returns 1, so a verb can report the error and end with that exit status in a single return
// statement.
int Failed(const char* verb, const NString& error)
{
    std::string bytes;
    NStringToUtf8(error, bytes);
    std::fprintf(stderr, "tvqimg: %s: %s\n", verb, bytes.c_str());
    return 1;
}

// "YYYY-MM" into a year and a month 1 to 12.
bool ParseYearMonth(const char* text, int& year, int& month)
{
    // Splits at the first dash: "2025-03" gives 2025 and 3. "2025-03-01" leaves "03-01" for the
    // month, which ParseNumber refuses because text follows the number. The caller's year and
    // month are written only after both halves have passed.
    const std::string value(text);
    const size_t dash = value.find('-');
    long y = 0, m = 0;
    if (dash == std::string::npos || !ParseNumber(value.substr(0, dash).c_str(), 1, 9999, y) ||
        !ParseNumber(value.substr(dash + 1).c_str(), 1, 12, m))
        return false;
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    return true;
}

// The program's language beside tvqimg, for the month and weekday names.
void LoadLanguage(NLanguage& language)
{
    // The language files are looked for in the lang folder under the program's own folder, so the
    // result does not depend on the current directory.
    NString folder;
    GetProgramFolder(folder);
    folder += u"/lang";
    language.Init(folder, u"TVQ", u"parovex");
    language.Load(u"en-us");
}
// The first page as the printer would get it, on an A4 sheet at the resolution, written as PNG.
int RenderContactSheet(const ContactSheetSettings& settings, const std::vector<NString>& files, int dpi,
                       const NString& output)
{
    // The factors are 210 mm and 297 mm in inches. The products are cut to whole pixels: at 300
    // dpi the sides are 2480 and 3507.
    const int shortSide = static_cast<int>(8.267716535442 * dpi),
              longSide = static_cast<int>(11.692913385839399 * dpi);
    // Orientation 1 swaps the two sides; 0 keeps the sheet upright.
    const bool landscape = settings.orientation == 1;
    NImage page(landscape ? longSide : shortSide, landscape ? shortSide : longSide, 24, RGB(255, 255, 255));
    // A large dpi can ask for more memory than there is. At 1200 dpi the page is 9921 x 14031
    // pixels, about 418 million bytes, so the bitmap has to be checked before anything is drawn on
    // it.
    if (!page.valid)
        return Failed("contact-sheet", NString(u"No memory for the page"));
    DrawContactSheetPage(settings, page, files, 0, 0, ContactSheetPageCount(settings, files.size()), dpi);
    // An existing file is never replaced: only a path whose attributes cannot be read goes on to
    // the save.
    if (GetFileAttributesW(output) != INVALID_FILE_ATTRIBUTES)
        return Failed("contact-sheet", NString(u"The output exists already"));
    const NImageFileResult result = SaveImageFile(&page, output, 0, nullptr);
    if (result != 0)
        return Fail(result, "contact-sheet");
    PrintPath(output);
    return 0;
}
} // namespace

int CalendarVerb(VerbArguments arguments)
{
    CalendarSettings settings;
    settings.outputType = kCalendarOutputPng;
    std::vector<NString> files;
    NString output;
    // Options may stand anywhere. Of the remaining arguments the first is the output and the later
    // ones are the pictures, in the order given.
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        long n = 0;
        if (option == "--style" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 9, n))
                return Usage();
            settings.style = static_cast<int>(n);
        }
        else if (option == "--dpi" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 1000000, n))
                return Usage();
            settings.dpi = static_cast<int>(n);
        }
        else if (option == "--start" && hasValue)
        {
            int month = 1;
            if (!ParseYearMonth(arguments[++i], settings.year, month))
                return Usage();
            // The settings count months from 0, the option from 1: "2025-03" stores 2.
            settings.startMonth = month - 1;
        }
        else if (option == "--sunday")
            settings.weekStartsOnSunday = true;
        else if (option == "--no-shadow")
            settings.addDropShadow = false;
        else if (option == "--pdf")
            settings.outputType = kCalendarOutputPdf;
        else if (output.IsEmpty())
            output = Text(arguments[i]);
        else
            files.push_back(Text(arguments[i]));
    }
    if (output.IsEmpty() || files.empty())
        return Usage();
    NLanguage language;
    // The language has to be loaded before FillCalendarNames, which takes the month and weekday
    // names from it for the context that the page job then uses.
    LoadLanguage(language);
    CCreateCalendar context;
    FillCalendarNames(context, settings, &language);
    NString error;
    const bool ok = CreateCalendarPages(context, settings, output, files, {}, error);
    // The paths are printed before `ok` is looked at, so pages recorded in the context before a
    // failure are still listed. The error follows on the other stream.
    for (const NString& path : context.outputFiles)
        PrintPath(path);
    return ok ? 0 : Failed("calendar", error);
}

int CollageVerb(VerbArguments arguments)
{
    CollageSettings settings;
    // Both values are set before the options are read, so --frame and --document can replace them.
    settings.borderPath = DefaultCollageBorderPath();
    settings.outputType = kCollageOutputPng;
    // A fixed start value rather than a changing one: two runs with the same arguments hand the
    // collage a generator in the same state.
    long seed = 1;
    std::vector<NString> files;
    NString output;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        long n = 0;
        if (option == "--style" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 1, n))
                return Usage();
            settings.style = static_cast<int>(n);
        }
        else if (option == "--orientation" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 1, n))
                return Usage();
            settings.orientation = static_cast<int>(n);
        }
        else if (option == "--dpi" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 1000000, n))
                return Usage();
            settings.outputDpi = static_cast<int>(n);
        }
        else if (option == "--seed" && hasValue)
        {
            // The upper limit is the largest 32-bit unsigned number, so the later cast to uint32_t
            // loses nothing. The result goes straight into `seed`, not through `n`.
            if (!ParseNumber(arguments[++i], 0, 4294967295L, seed))
                return Usage();
        }
        else if (option == "--frame" && hasValue)
            settings.borderPath = Text(arguments[++i]);
        else if (option == "--document")
            settings.outputType = kCollageOutputDocument;
        else if (output.IsEmpty())
            output = Text(arguments[i]);
        else
            files.push_back(Text(arguments[i]));
    }
    if (output.IsEmpty() || files.empty())
        return Usage();
    CCreateCollage context;
    NRandom random(static_cast<uint32_t>(seed));
    NString error;
    // The output path is printed only after success; a failed collage leaves standard output
    // empty.
    if (!CreateCollage(context, settings, output, files, random, error))
        return Failed("collage", error);
    PrintPath(output);
    return 0;
}

int ContactSheetVerb(VerbArguments arguments)
{
    ContactSheetSettings settings;
    NString printerName, render;
    // Used only with --render; a print job is not handed this value.
    long dpi = 300;
    std::vector<NString> files;
    // There is no positional output here, unlike in the other creative verbs: each argument that
    // is not an option is a picture, and a file to write is named with --render.
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        long n = 0;
        if ((option == "--cols" || option == "--rows") && hasValue)
        {
            // Both options share this branch and differ only in the field they fill. The number
            // passes through ClampContactSheetCells before it is stored, so the wide range here
            // merely keeps the cast to int within bounds.
            if (!ParseNumber(arguments[++i], 0, 100000, n))
                return Usage();
            (option == "--cols" ? settings.columns : settings.rows) =
                ClampContactSheetCells(static_cast<int>(n));
        }
        else if (option == "--orientation" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 1, n))
                return Usage();
            settings.orientation = static_cast<int>(n);
        }
        else if (option == "--test-page")
            settings.testPageOnly = true;
        else if (option == "--printer" && hasValue)
            printerName = Text(arguments[++i]);
        else if (option == "--render" && hasValue)
            render = Text(arguments[++i]);
        else if (option == "--dpi" && hasValue)
        {
            // The lower limit keeps the rendered page from shrinking to nothing: at 30 dpi an
            // upright sheet is still 248 x 350 pixels. The upper one bounds the memory it takes.
            if (!ParseNumber(arguments[++i], 30, 1200, dpi))
                return Usage();
        }
        else
            files.push_back(Text(arguments[i]));
    }
    if (files.empty())
        return Usage();
    // Rendering returns before a printer is opened, so it also works on a machine that has none.
    if (!render.IsEmpty())
        return RenderContactSheet(settings, files, static_cast<int>(dpi), render);
    NPrinter printer;
    // Without --printer the name is passed as null and the second argument is true, which leaves
    // the choice of printer to the call.
    if (!printer.CreatePrinterDC(nullptr, printerName.IsEmpty(),
                                 printerName.IsEmpty() ? nullptr : static_cast<const WCHAR*>(printerName)))
        return Failed("contact-sheet", NString(u"Failed to create Printer DC!"));
    CPrintContactSheet context;
    NString error;
    if (!PrintContactSheetJob(context, settings, printer, files, {}, error))
        return Failed("contact-sheet", error);
    // The count comes from the same function that RenderContactSheet uses for its page total.
    std::printf("%d\n", ContactSheetPageCount(settings, files.size()));
    return 0;
}

int SlideShowVerb(VerbArguments arguments)
{
    SlideShowSettings settings;
    settings.userText = DefaultSlideShowUserText();
    std::vector<NString> files;
    NString output;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        long n = 0;
        if (option == "--resolution" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 5, n))
                return Usage();
            settings.resolution = static_cast<int>(n);
        }
        else if (option == "--display" && hasValue)
        {
            // The option is in seconds and the setting in milliseconds: 5 stores 5000. Dividing
            // the maximum by 1000 for the check keeps the product within it.
            if (!ParseNumber(arguments[++i], 1, kSlideShowMaxDisplayMs / 1000, n))
                return Usage();
            settings.displayMs = static_cast<int>(n) * 1000;
        }
        else if (option == "--transition" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, kSlideShowMaxTransitionMs / 1000, n))
                return Usage();
            // 0 turns transitions off and leaves the stored duration at its default; 2 turns them
            // on with 2000 ms.
            settings.useTransitions = n > 0;
            if (n > 0)
                settings.transitionMs = static_cast<int>(n) * 1000;
        }
        else if (option == "--type" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 3, n))
                return Usage();
            settings.transitionType = static_cast<int>(n);
        }
        else if (option == "--music" && hasValue)
        {
            // Naming a track is what switches music on; there is no separate option for it.
            settings.useMusic = true;
            settings.musicPath = Text(arguments[++i]);
        }
        else if (option == "--burn" && hasValue)
        {
            if (!ParseNumber(arguments[++i], 0, 99, n))
                return Usage();
            // Burning changes the output type and sets the drive, but the output path is still
            // required by the check after the loop.
            settings.outputType = kSlideShowOutputBurn;
            settings.cdDrive = static_cast<int>(n);
        }
        else if (output.IsEmpty())
            output = Text(arguments[i]);
        else
            files.push_back(Text(arguments[i]));
    }
    if (output.IsEmpty() || files.empty())
        return Usage();
    // The captions are drawn with GDI+.
    ULONG_PTR gdiplus = 0;
    GdiplusStartupInput input;
    // A failed start does not stop the job; it is remembered so that shutdown runs only for a
    // start that succeeded.
    const bool painting = GdiplusStartup(&gdiplus, &input, nullptr) == Ok;
    CCreateSlideShow context;
    BurnThreadState burn;
    SlideShowJob job;
    job.settings = settings;
    // The job holds the addresses of these two locals, so both must live until
    // CreateSlideShowVideo has returned.
    job.flags = &context;
    job.burn = &burn;
    job.showSetupErrors = false;
    NString error;
    const bool ok = CreateSlideShowVideo(job, output, files, error);
    // GDI+ is shut down before the result is examined, so success and failure both pass through
    // here.
    if (painting)
        GdiplusShutdown(gdiplus);
    // A job can fail without leaving a text; the stock sentence keeps the message from ending
    // after the verb's name.
    if (!ok)
        return Failed("slideshow", error.IsEmpty() ? NString(u"The video was not made") : error);
    PrintPath(output);
    return 0;
}
