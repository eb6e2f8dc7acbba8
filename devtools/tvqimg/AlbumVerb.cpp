// tvqimg album: the HTML album written headless, its settings given as options instead of the
// stored ones. No browser is opened.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"

#include "base/TextConversions.h"
#include "platform/kernel/FileSystem.h"
#include "tools/creative/CreateHTMLAlbum.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
void PrintPath(const NString& path)
{
    std::string bytes;
    NStringToUtf8(path, bytes);
    std::printf("%s\n", bytes.c_str());
}

NString Join(const NString& folder, const NString& name)
{
    NString path = folder;
    path += u"/";
    path += name;
    return path;
}

// The album's files that are on disk: the index pages, then each picture's own files.
void PrintWritten(const HTMLAlbumSettings& s, const std::vector<FileEntry>& files)
{
    // The number of pages is not known here, so the loop counts up to the first name that is not
    // on disk. With two pages, 01 and 02 are printed and the missing 03 ends it.
    for (int page = 1;; ++page)
    {
        NString name;
        name.Format(u"%s%02d.html", static_cast<const WCHAR*>(s.outputFilename), page);
        const NString path = Join(s.outputDirectory, name);
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
            break;
        PrintPath(path);
    }
    const NString images = Join(s.outputDirectory, NString(u"images"));
    // The names are planned again from the same settings and file list, so neither may change
    // between writing the album and this call.
    for (const HTMLAlbumName& name : PlanHTMLAlbumNames(s, files))
        for (const WCHAR* suffix : {u"", u"_preview.png", u".htm"})
        {
            // The empty suffix stands for the picture under its own full name; the other two are
            // added to the stem. For a stem "a" that gives a_preview.png and a.htm, and whichever
            // is not on disk is skipped.
            NString file = *suffix ? name.stem : name.picture;
            file += suffix;
            const NString path = Join(images, file);
            if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
                PrintPath(path);
        }
}

// Leaves value alone when the text is no number or lies outside low to high. The bounds must fit
// an int, since the result is narrowed to one.
bool Number(char* const* argument, long low, long high, int& value)
{
    long n = 0;
    if (!ParseNumber(*argument, low, high, n))
        return false;
    value = static_cast<int>(n);
    return true;
}
} // namespace

int AlbumVerb(VerbArguments arguments)
{
    // A reference, not a copy: WriteHTMLGallery is not handed these settings, so the options must
    // go into the shared object. Assigning a fresh one first drops whatever it held before.
    HTMLAlbumSettings& s = CreateHTMLAlbumSettings();
    s = HTMLAlbumSettings();
    CCreateHTMLAlbum context;
    std::vector<FileEntry> files;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string option = arguments[i];
        // An option whose value is missing matches none of the branches that need one, so it falls
        // through to the test for a leading "--" and ends in the usage text.
        const bool one = i + 1 < arguments.size(), two = i + 2 < arguments.size();
        // Each call moves i on to the value it returns, so it may be called only once per option
        // and only where `one` holds.
        auto text = [&] { return NString(Wide(arguments[++i]).c_str()); };
        if (option == "--name" && one)
            s.outputFilename = text();
        else if (option == "--format" && one)
        {
            if (!Number(&arguments[++i], 0, 2, s.outputFormat))
                return Usage();
        }
        else if (option == "--type" && one)
        {
            if (!Number(&arguments[++i], 0, 2, s.outputType))
                return Usage();
        }
        else if (option == "--title" && one)
            s.title = text();
        else if (option == "--subtitle" && one)
            s.subTitle = text();
        else if (option == "--design" && one)
            s.design = text();
        else if ((option == "--shrink" || option == "--thumb") && two)
        {
            int& width = option == "--shrink" ? s.shrinkWidth : s.thumbWidth;
            int& height = option == "--shrink" ? s.shrinkHeight : s.thumbHeight;
            // Both values are read relative to the option before i moves past them. "--thumb 120
            // 90" sets the width to 120 and the height to 90.
            if (!Number(&arguments[i + 1], 1, 100000, width) || !Number(&arguments[i + 2], 1, 100000, height))
                return Usage();
            i += 2;
        }
        else if (option == "--no-shrink")
            s.shrinkImages = false;
        else if (option == "--write-filename")
            s.writeFilename = true;
        else if (option == "--write-attributes")
            s.writeImageAttributes = true;
        else if (option == "--write-size")
            s.writeFilesize = true;
        else if (option == "--write-date")
            s.writeFiledate = true;
        else if (option == "--write-caption")
            s.writeCaption = true;
        else if (option == "--overwrite")
            context.ReplaceExisting = true;
        else if (option.rfind("--", 0) == 0)
            return Usage();
        else if (s.outputDirectory.IsEmpty())
            s.outputDirectory = NString(Wide(arguments[i]).c_str());
        else
        {
            FileEntry entry;
            const std::u16string path = Wide(arguments[i]);
            // The copy below does not check the target's length, so the limit has to be enforced
            // first; 259 units is the longest path accepted.
            if (path.size() >= 260)
                return Usage();
            path.copy(entry.Path, path.size());
            files.push_back(entry);
        }
    }
    if (s.outputDirectory.IsEmpty() || files.empty())
        return Usage();
    NString error;
    // A copy, so that the name passed in is not an alias of the setting, which is read again after
    // the call.
    const NString typed = s.outputFilename;
    const bool ok = WriteHTMLGallery(context, nullptr, typed, files, error);
    // Not tied to ok: a run that failed part of the way still lists the files that are on disk,
    // and then reports the error and returns 1.
    if (IsBareHTMLAlbumName(s.outputFilename))
        PrintWritten(s, files);
    if (ok)
        return 0;
    std::string bytes;
    NStringToUtf8(error, bytes);
    std::fprintf(stderr, "tvqimg: album: %s\n", bytes.c_str());
    return 1;
}
