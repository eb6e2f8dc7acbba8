// The verbs of the media tools: animation, png-optimise, batch-print and stereo-export, the wizard
// jobs without their wizards.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "platform/kernel/Utf.h"
#include "tools/batch/AnimationJobs.h"
#include "tools/batch/BatchPrint.h"
#include "tools/batch/PngOptimizer.h"
#include "tools/batch/StereoExport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

std::string Utf8Text(const NString& text) { return Utf16ToUtf8(U16View(text)); }

int JobFailed(const NString& error)
{
    // Prints the reason and yields the exit status 1, so the verbs can use it directly in their
    // return statement.
    std::fprintf(stderr, "tvqimg: %s\n", Utf8Text(error).c_str());
    return 1;
}

bool AddEntry(const char* file, std::vector<FileEntry>& files)
{
    const std::u16string path = Wide(file);
    // The limit leaves room for the terminating zero: 259 UTF-16 units pass, 260 do not.
    if (path.size() >= 260)
        return false;
    // The zeroed entry terminates the copied path. Nothing but the path is filled in, and the file
    // is not opened, so a missing one is not noticed here.
    FileEntry entry{};
    std::copy(path.begin(), path.end(), entry.Path);
    files.push_back(entry);
    return true;
}

void PrintWritten(const std::vector<NString>& written)
{
    for (const NString& file : written)
        std::printf("%s\n", Utf8Text(file).c_str());
}

// A number of the whole argument, within the bounds.
bool WholeNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    // Text without digits leaves end at the start, and "12ms" leaves it on the "m"; both are
    // refused. A number too large for long is clamped by strtol and then fails the bounds used in
    // this code. The value is written even when the result is false.
    value = std::strtol(text, &end, 10);
    return end != text && *end == 0 && value >= low && value <= high;
}

// The output beside the given one: the folder of OUT, the tool's name and the extension.
NString BesideOutput(const std::string& folder, const WCHAR* tool, const WCHAR* extension)
{
    // Joins the parts into one path: folder "out", tool "x" and extension "gif" give "out/x.gif".
    std::u16string path = Wide(folder.c_str());
    path += u"/";
    path += tool;
    path += u".";
    path += extension;
    return NString(path.c_str());
}

std::string FolderOf(const char* path)
{
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    // "a/b.gif" gives "a" and a bare "b.gif" gives ".". For "/b.gif" the result is empty, which
    // BesideOutput still turns into a path in the root, since it adds the slash itself.
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

} // namespace

int AnimationVerb(VerbArguments arguments)
{
    AnimationFormat format = AnimationFormat::Gif;
    // The format has a starting value, so this flag is what shows that --format was really given.
    bool formatGiven = false;
    AnimationJob job;
    const char* output = nullptr;
    std::vector<FileEntry> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char* a = arguments[i];
        long value = 0;
        if (!std::strcmp(a, "--format") && i + 1 < arguments.size())
        {
            const std::string name = arguments[++i];
            // The position in this list is cast to AnimationFormat, so the order must stay that of
            // the enumeration; "tif", for example, becomes the value 3.
            const char* names[] = {"gif", "mng", "png", "tif", "dcx", "pdf"};
            // Reset for each --format, so that an unknown name is refused even after an earlier
            // valid one.
            formatGiven = false;
            for (int k = 0; k < 6; ++k)
                if (name == names[k])
                    format = static_cast<AnimationFormat>(k), formatGiven = true;
            if (!formatGiven)
                return Usage();
        }
        else if (!std::strcmp(a, "--delay") && i + 1 < arguments.size() && WholeNumber(arguments[i + 1], 0, 65535, value))
            job.delayMs = static_cast<unsigned>(value), ++i;
        else if (!std::strcmp(a, "--resize"))
            job.resizeAll = true;
        else if (a[0] == '-' && a[1] == '-')
            return Usage();
        else if (!output)
            output = a;
        else if (!AddEntry(a, files))
            return Usage();
    }
    // The first argument that is not an option is the output and the rest are input files.
    if (!formatGiven || !output)
        return Usage();
    const std::string folder = FolderOf(output);
    // The folder is captured by value, so the job's function does not depend on this local
    // variable.
    job.outputName = [folder](const WCHAR* tool, const WCHAR* extension)
    { return BesideOutput(folder, tool, extension); };
    NString error;
    const bool ok = WriteAnimation(format, Wide(output).c_str(), files, job, error);
    // Printed before the result is looked at, so files finished ahead of an error are listed too.
    PrintWritten(job.written);
    return ok ? 0 : JobFailed(error);
}

int PngOptimiseVerb(VerbArguments arguments)
{
    PngOptimizeOptions options;
    // Both removals start switched off, so metadata is dropped only when --remove-exif or
    // --remove-gps asks for it.
    options.removeExif = options.removeGps = false;
    std::vector<FileEntry> files;
    for (const char* a : arguments)
    {
        if (!std::strcmp(a, "--no-zopfli"))
            options.useZopfli = false;
        else if (!std::strcmp(a, "--no-colours"))
            options.optimizeFrames = false;
        else if (!std::strcmp(a, "--remove-exif"))
            options.removeExif = true;
        else if (!std::strcmp(a, "--remove-gps"))
            options.removeGps = true;
        else if (a[0] == '-' && a[1] == '-')
            return Usage();
        else if (!AddEntry(a, files))
            return Usage();
    }
    ToolContext context;
    PngOptimizeTotals totals;
    NString error;
    std::vector<std::string> names;
    const bool ok = OptimizePngFiles(context, files, options, nullptr, nullptr, totals, error);
    // The totals appear even when the job fails, and show how far it got before the error.
    std::printf("%d files, %d rewritten, %llu bytes before, %llu after\n", totals.files, totals.rewritten,
                totals.before, totals.after);
    return ok ? 0 : JobFailed(error);
}

int BatchPrintVerb(VerbArguments arguments)
{
    std::vector<FileEntry> files;
    // This verb takes no options: anything with two leading dashes ends in the usage text, as does
    // a path that is too long. Nothing is printed until all arguments have passed.
    for (const char* a : arguments)
        if ((a[0] == '-' && a[1] == '-') || !AddEntry(a, files))
            return Usage();
    ToolContext flags;
    BatchPrintJob job;
    // Keeps the job from asking through a dialog, as the verb is run from a command line.
    job.showDialog = false;
    NString error;
    const bool ok = BatchPrintFiles(flags, files, job, error);
    // The count comes from the job itself and is shown before the outcome, so a run that stops
    // early still tells what was printed.
    std::printf("%d printed\n", job.printed);
    return ok ? 0 : JobFailed(error);
}

int StereoExportVerb(VerbArguments arguments)
{
    StereoExportJob job;
    // Needed because 0 is a valid style, so the number in the job cannot show whether one was
    // chosen.
    bool styleGiven = false;
    const char* folder = nullptr;
    std::vector<FileEntry> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char* a = arguments[i];
        // Receives the style while the condition below is tested. Only a whole number from 0 to 3
        // is accepted and moves the index on; otherwise "--style" itself falls to the "--" branch
        // and is refused.
        long value = 0;
        if (!std::strcmp(a, "--style") && i + 1 < arguments.size() && WholeNumber(arguments[i + 1], 0, 3, value))
            job.style = static_cast<int>(value), styleGiven = true, ++i;
        else if (a[0] == '-' && a[1] == '-')
            return Usage();
        else if (!folder)
            folder = a;
        else if (!AddEntry(a, files))
            return Usage();
    }
    if (!styleGiven || !folder)
        return Usage();
    // The first plain argument is already the folder here, so it is used as it is, without
    // FolderOf as in the animation verb.
    const std::string out = folder;
    job.outputName = [out](const WCHAR* tool, const WCHAR* extension) { return BesideOutput(out, tool, extension); };
    C3DPhotoExport context;
    NString error;
    const bool ok = ExportStereoPhotos(context, files, job, error);
    // Lists what was written even if a later photo failed; the error then follows on standard
    // error.
    PrintWritten(job.written);
    return ok ? 0 : JobFailed(error);
}
