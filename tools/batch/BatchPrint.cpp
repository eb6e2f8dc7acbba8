/*
 * Prints a list of picture files as one print job and keeps the text of the first failure. The
 * first file that loads stands in for the batch in the print dialog; after that the settings are
 * read, the printer is opened and the job begun, and the files are loaded and printed one by one
 * until the list or the user ends it. The print object works on a borrowed picture, set before
 * each print call. The Idle flag is false meanwhile and returns to true on every way out.
 */
#include "tools/batch/BatchPrint.h"

#include "exchange/PrintImage.h"
#include "imagefile/ImageFileFactory.h"

#include <memory>

namespace batchprint
{

// The flag the options dialog reads while the job runs.
class BatchPrintingScope
{
public:
    BatchPrintingScope() { BatchPrinting = true; }
    ~BatchPrintingScope() { BatchPrinting = false; }
    BatchPrintingScope(const BatchPrintingScope&) = delete;
    BatchPrintingScope& operator=(const BatchPrintingScope&) = delete;
};

std::unique_ptr<NImageFile> LoadForPrint(const WCHAR* path)
{
    std::unique_ptr<NImageFile> file;
    if (OpenImageFile(file, path, false, true, nullptr, 0) != kImageFileNoError || !file || !file->image.valid)
        return nullptr;
    return file;
}

} // namespace batchprint

using namespace batchprint;

bool BatchPrintFiles(ToolContext& flags, std::span<const FileEntry> files, BatchPrintJob& job, NString& error)
{
    flags.CancelRequested = false;
    flags.Idle = false;
    job.printed = 0;
    error = u"BatchPrint() Aborted";
    const BatchPrintingScope batch;
    CPrintImage print;
    // The dialog previews the first file that loads.
    std::unique_ptr<NImageFile> first;
    for (size_t i = 0; i < files.size() && !first; ++i)
        first = LoadForPrint(files[i].Path);
    if (!first)
    {
        if (files.empty())
            error = u"No files to print.";
        flags.Idle = true;
        return false;
    }
    print.jobPicture = first.get();
    if (job.showDialog && print.RunPrintDialog(job.owner) != IDOK)
    {
        flags.Idle = true;
        return false;
    }
    // Read after the dialog, because the next step takes the printer name from these settings.
    CPrintImage::LoadPrintSettings();
    if (!print.CreatePrinterDC(job.owner, false, PrintSettings.PrinterName) ||
        !print.BeginJob(u"Orvanta Vistrel prints a batch"))
    {
        print.jobPicture = nullptr;
        print.ReleaseDC();
        flags.Idle = true;
        return false;
    }
    // The preview picture goes before the loop, which reads that file again, so one picture at a
    // time is in memory.
    first.reset();
    print.jobPicture = nullptr;
    error.Empty();
    bool all = true;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const WCHAR* path = files[i].Path;
        if (job.progress)
            job.progress(i, files.size(), path);
        std::unique_ptr<NImageFile> picture = LoadForPrint(path);
        bool done = false;
        if (picture)
        {
            print.jobPicture = picture.get();
            done = print.PrintCurrentImage(job.owner, true, nullptr) == 1;
            print.jobPicture = nullptr;
        }
        if (done)
            ++job.printed;
        else
        {
            // Only the first failure sets the text; later ones find all already false.
            if (all)
                error.Format(picture ? u"%s: PrintImage() Internal Error" : u"%s: cannot be read; not printed", path);
            all = false;
        }
        const bool goOn = !job.progress || job.progress(i + 1, files.size(), nullptr);
        // A cancel after the last file is no cancel: nothing was left out.
        if ((!goOn || flags.CancelRequested) && i + 1 < files.size())
        {
            if (all)
                error = u"Cancelled.";
            all = false;
            break;
        }
    }
    const bool ended = print.EndJob();
    print.ReleaseDC();
    if (!ended && all)
    {
        error = u"BatchPrint() Aborted";
        all = false;
    }
    flags.Idle = true;
    return all && job.printed > 0;
}
