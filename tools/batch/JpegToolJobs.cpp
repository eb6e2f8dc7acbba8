/*
 * Works through a file list with a cleaner or transform object, and fills text placeholders in a
 * separate helper. Both jobs share one course: reset the object's cancel and idle flags, report
 * the file, process it, report again, then stop on failure or cancel. Cancelling takes effect
 * between files here, through the progress answer or the object's CancelRequested, and Idle is set
 * again on the way out. The bool result and the error text go together: a false return leaves a
 * message in error.
 */
#include "tools/batch/JpegToolJobs.h"

#include "base/NFile.h"
#include "browser/CBrowserCache.h"
#include "imagefile/KeepFileTimes.h"
#include "platform/kernel/File.h"

#include <string>

namespace
{

// A file that cannot be opened counts as 0 bytes, so a size that can't be read doesn't fail the
// job.
unsigned long long SizeOfJobFile(const WCHAR* path)
{
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareReadWrite))
        return 0;
    return file.GetLength();
}

} // namespace

bool CleanJpegFiles(CJPGCleaner& cleaner, std::span<const FileEntry> files, const JpegCleanOptions& options,
                    bool removeGps, const JpegJobProgress& progress, JpegCleanTotals& totals, NString& error)
{
    cleaner.CancelRequested = false;
    cleaner.Idle = false;
    totals = JpegCleanTotals{};
    error.Empty();
    // An empty list returns false with a message, as the loop below never runs to set either.
    bool all = !files.empty();
    if (files.empty())
        error = u"No files to clean.";
    for (size_t i = 0; i < files.size(); ++i)
    {
        const WCHAR* path = files[i].Path;
        if (progress)
            progress(i, files.size(), path);
        // The size and the times must be taken before CleanFile, because the file is changed in
        // place.
        const unsigned long long before = SizeOfJobFile(path);
        const KeepFileTimes times(path);
        bool done = cleaner.CleanFile(path, options.optimize, options.progressive, options.trim, options.grayscale,
                                      options.copyOption);
        if (done && removeGps)
        {
            // This second change to the file comes after the clean, so the times captured above
            // are put back once more.
            done = RemoveGpsData(path);
            times.Restore();
        }
        if (!done)
        {
            error.Format(u"%s: not cleaned; the file is as it was", path);
            all = false;
        }
        else
        {
            totals.before += before;
            totals.after += SizeOfJobFile(path);
        }
        // This runs for a failed file too, before the break. Without a callback the job goes on.
        const bool goOn = !progress || progress(i + 1, files.size(), nullptr);
        if (!done)
            break;
        // A cancel confirmed after the last file is ignored, since nothing is left to skip: with 3
        // files, it counts at i = 0 or 1, and at i = 2 the job still returns true.
        if ((!goOn || cleaner.CancelRequested) && i + 1 < files.size())
        {
            error = u"Cancelled.";
            all = false;
            break;
        }
    }
    // Each break leads here, so the object is marked idle after a failure or cancel as well.
    cleaner.Idle = true;
    return all;
}

bool TransformJpegFiles(CJPGTransform& transform, std::span<const FileEntry> files, int code,
                        const JpegJobProgress& progress, NString& error, CBrowserCache* thumbnails)
{
    transform.CancelRequested = false;
    transform.Idle = false;
    error.Empty();
    bool all = !files.empty();
    if (files.empty())
        error = u"No files to turn.";
    for (size_t i = 0; i < files.size(); ++i)
    {
        const WCHAR* path = files[i].Path;
        if (progress)
            progress(i, files.size(), path);
        const bool done = transform.TransformFile(path, code);
        if (!done)
        {
            error.Format(u"%s: not turned; the file is as it was", path);
            all = false;
        }
        else if (thumbnails)
            thumbnails->InvalidatePath(path, files[i].LastWriteTime, files[i].Size);
        const bool goOn = !progress || progress(i + 1, files.size(), nullptr);
        if (!done)
            break;
        if ((!goOn || transform.CancelRequested) && i + 1 < files.size())
        {
            error = u"Cancelled.";
            all = false;
            break;
        }
    }
    // Must stay after the loop, where success, failure and cancel meet.
    transform.Idle = true;
    return all;
}

NString FormatTexts(const WCHAR* pattern, std::span<const WCHAR* const> texts)
{
    std::u16string out;
    size_t next = 0;
    for (const WCHAR* at = pattern ? pattern : u""; *at; ++at)
    {
        if (at[0] == u'%' && at[1] == u's')
        {
            // A placeholder without a text vanishes: "%s of %s" with the single text "3" gives "3
            // of ". The index still advances past a null text, so later ones keep their places.
            if (next < texts.size() && texts[next])
                out += texts[next];
            ++next;
            ++at;
            continue;
        }
        // A doubled percent sign becomes one; a lone one, even at the end of the pattern, is
        // copied by the line below.
        if (at[0] == u'%' && at[1] == u'%')
        {
            out += u'%';
            ++at;
            continue;
        }
        out += *at;
    }
    return NString(out.c_str());
}
