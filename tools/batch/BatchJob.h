#pragma once
// The batch job: every chosen file loaded, changed by the command list and written in the chosen
// format, named after its source, on every core; with the list of output formats and the five
// settings that steer the job.
#include "browser/FileEntry.h"
#include "tools/batch/BatchProcess.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct BatchProcessSettings
{
    WCHAR OutputDirectory[260] = {};
    int OutputFormat = 5;
    int MaintainFileTime = 1;
    int DeleteSourceAfterConversion = 0;
    int MaintainSubfolders = 0;
};

// The settings the batch tool works with, program-wide.
extern BatchProcessSettings BatchSettings;
// Read and write the five "BatchProcess*" values of the settings key; the folder defaults to the
// user's documents folder.
void LoadBatchProcessSettings();
void SaveBatchProcessSettings();

struct BatchOutputFormat
{
    const WCHAR* text;
    const WCHAR* extension;
    // The page's "Configure" button edits the format's quality.
    bool configurable;
};

// The built-in output formats, indices 0 to 20; the writable plug-ins follow from 21.
std::span<const BatchOutputFormat> BatchOutputFormats();
inline constexpr int kBatchFirstPlugInFormat = 21;
// The extension of an output format index; false when the index names no format.
bool BatchOutputExtension(int index, std::u16string& extension);

// The output's file name: the source's name cut after its last dot (one is added when it has
// none) and the extension.
std::u16string MakeBatchOutputName(std::u16string_view sourcePath, std::u16string_view extension);
// The folder that receives the output of the source: the output folder, with the source's own
// folders below it when subfolders is set (the part of the source's folder that the output folder
// does not share). Folders are not created here.
std::u16string MakeBatchOutputFolder(std::u16string_view sourcePath, std::u16string_view outputFolder,
                                     bool subfolders);

// What became of one file.
struct BatchFileOutcome
{
    std::u16string source;
    std::u16string output; // empty when no name could be made
    bool loaded = false;
    bool written = false;
    bool trashed = false;
    // Why the file was not written: empty when it was.
    std::u16string reason;
};

// What the job shows while it runs; every call comes on the thread that runs the job, in list order.
class BatchJobObserver
{
public:
    virtual ~BatchJobObserver() = default;
    // File index of count is the next one to report.
    virtual void FileStarted(size_t, size_t, const WCHAR*) {}
    virtual void FileFinished(size_t, size_t, const BatchFileOutcome&) {}
    // Dispatches the waiting window messages (a confirmed cancel arrives through them).
    virtual void PumpMessages() {}
};

// Converts the files with the handler's command list under the settings. The workers (threads, 0
// for one per core) load, apply and write; the calling thread names every output first, in list
// order, then reports the files in list order and pumps messages while it waits. A confirmed
// cancel (the handler's CancelRequested, read between messages) starts no further file and
// discards the outputs still in flight. True only when every file was loaded and written; the
// outcomes hold each file, error a summary for the run page.
bool RunBatchJob(BatchProcessHandler& handler, const BatchProcessSettings& settings,
                 std::span<const FileEntry> files, BatchJobObserver* observer,
                 std::vector<BatchFileOutcome>& outcomes, NString& error, unsigned threads = 0);
