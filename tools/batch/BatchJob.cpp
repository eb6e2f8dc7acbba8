// The batch job on a pool of worker threads, its output names and its settings.
#include "tools/batch/BatchJob.h"

#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "fileops/SaveMedia.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/ImagePlugInHost.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/Trash.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_set>

// Converts a list of pictures to one output format, applying the handler's commands to each, and
// loads and stores the settings for this. RunBatchJob first plans every output name on the calling
// thread, then starts workers that take files by index and run ConvertFile on them. The calling
// thread reports results in list order, pumps messages and moves finished sources to the trash.
// Both sides meet in JobState: workers mark a file done, and each report moves the window on, so
// further files may start. Cancelling still walks the whole list, so each file gets an outcome.
BatchProcessSettings BatchSettings;

namespace
{
// The position in this table is the number stored as BatchProcessOutputFormat, so inserting or
// moving a row changes what saved settings mean, and also what the default 5 (jpg) selects. New
// rows also shift the plug-in formats, which are numbered after the last row.
constexpr BatchOutputFormat kFormats[] = {
    {u"TVQDOC - Orvanta Vistrel Document (*.tvqdoc)", u"tvqdoc", false},
    {u"BMP - Windows Bitmap (*.bmp)", u"bmp", false},
    {u"GIF - Graphics Interchange Format (*.gif)", u"gif", false},
    {u"ICO - Windows Icon (PNG Compression)(*.ico)", u"ico", false},
    {u"JNG - Network Graphics (*.jng)", u"jng", true},
    {u"JPG - JPEG (Joint Photographic Experts Group) (*.jpg)", u"jpg", true},
    {u"JP2 - JPEG 2000 (*.jp2)", u"jp2", true},
    {u"JXL - JPEG XL Image Coding System (*.jxl)", u"jxl", true},
    {u"JXR - JPEG eXtended Range (HD Photo) (*.jxr)", u"jxr", true},
    {u"MNG - Multiple-Image Network Graphics (*.mng)", u"mng", false},
    {u"PCX - ZSoft Paintbrush (*.pcx)", u"pcx", false},
    {u"PDF - Portable Document Format (*.pdf)", u"pdf", true},
    {u"PIX - Alias/Wavefront Image (*.pix)", u"pix", false},
    {u"PNG - Portable Network Graphics (*.png)", u"png", false},
    {u"PPP - Punk Productions Picture (*.ppp)", u"ppp", false},
    {u"PSD - Photoshop Document (*.psd)", u"psd", false},
    {u"RAS - Sun Raster Image (*.ras)", u"ras", false},
    {u"SGI - Silicon Graphics Image (*.sgi)", u"sgi", false},
    {u"TGA - Truevision Graphics Adapter (*.tga)", u"tga", false},
    {u"TIF - Tagged Image File (*.tif)", u"tif", false},
    {u"WEBP - Google Image Format (*.webp)", u"webp", true},
};
// BatchOutputExtension indexes the table for every number below this constant, so a mismatch would
// read past the end or hide a row.
static_assert(std::size(kFormats) == kBatchFirstPlugInFormat);

// Paths the job makes stay below this many units, so that none is ever cut.
constexpr size_t kLongestPath = 259;
// The numbered names tried before a file fails for want of a free one.
constexpr int kUniqueNames = 999;

// Splits a path at its slashes, with the root kept as a part of its own and empty parts dropped:
// "/a//b/" gives "/", "a", "b".
std::vector<std::u16string> Components(std::u16string_view path)
{
    std::vector<std::u16string> parts;
    size_t start = 0;
    if (!path.empty() && path[0] == u'/')
    {
        parts.emplace_back(u"/");
        start = 1;
    }
    // The bound includes path.size() so that the last part, which has no slash after it, is
    // handled by the same loop; a trailing slash then yields an empty part, which is skipped.
    while (start <= path.size())
    {
        size_t slash = path.find(u'/', start);
        if (slash == std::u16string_view::npos)
            slash = path.size();
        if (slash > start)
            parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Resolves "." and ".." by text alone and strips trailing slashes, so "/a/b/../c/" becomes "/a/c".
// The disk is not consulted, so links are not followed. The job compares paths as strings, which
// only works when both sides went through here.
std::u16string Normal(std::u16string_view path)
{
    const std::string bytes = Utf16ToPathBytes(path);
    std::string normal = std::filesystem::path(bytes).lexically_normal().string();
    // The size test keeps a lone "/" from being stripped to nothing.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return PathBytesToUtf16(normal);
}

// Adds a slash only where the folder does not end in one, so joining to the root "/" gives "/name"
// and not "//name".
std::u16string Join(std::u16string_view folder, std::u16string_view name)
{
    std::u16string path(folder);
    if (path.empty() || path.back() != u'/')
        path += u'/';
    path += name;
    return path;
}

// A folder of that name counts too, since any entry with readable attributes makes the name
// unavailable for an output.
bool Exists(const std::u16string& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Only A to Z are folded; other letters must match exactly. On a volume that ignores case, two
// such spellings are the same file.
bool SamePathIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// Creates the folder and every missing folder above it.
bool CreateFolders(const std::u16string& folder)
{
    std::u16string prefix;
    for (const std::u16string& part : Components(folder))
    {
        prefix = prefix.empty() ? part : Join(prefix, part);
        // The root always exists and is never created.
        if (prefix == u"/")
            continue;
        // A failed creation is accepted when the folder is already there, which also covers two
        // workers making the same folder at once.
        if (!CreateDirectoryW(prefix.c_str(), nullptr) &&
            !(GetFileAttributesW(prefix.c_str()) & FILE_ATTRIBUTE_DIRECTORY))
            return false;
        // The second query is needed because INVALID_FILE_ATTRIBUTES has every bit set and so
        // passes the directory test above.
        const DWORD attributes = GetFileAttributesW(prefix.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return false;
    }
    return true;
}

// The EXIF block an output without one gets when the source's times are kept.
void AddDateBlock(NImageFile& file, const FILETIME& lastWrite)
{
    // A block that came with the source is left as it is, dates included.
    NExifBlock& exif = file.metadata.exif;
    if (exif.present)
        return;
    // The date texts name no time zone, so the file time is turned into local time first. When a
    // conversion or the creation of the block fails, the output simply goes without dates.
    FILETIME local{};
    SYSTEMTIME time{};
    if (!FileTimeToLocalFileTime(&lastWrite, &local) || !FileTimeToSystemTime(&local, &time) ||
        !exif.CreateEmpty())
        return;
    // The fields of SYSTEMTIME are 16 bits wide, so even at five digits each the six fields and
    // five separators take 35 characters, which fits.
    char text[48];
    std::snprintf(text, sizeof(text), "%.4d:%.2d:%.2d %2.2d:%2.2d:%2.2d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond);
    exif.SetTagText("Orvanta Vistrel Quelt 27", 0, 271);
    exif.SetTagText("27.0.3", 0, 272);
    exif.SetTagText(text, 0, 306);
    exif.SetTagText(text, 2, 36867);
    exif.SetTagText(text, 2, 36868);
    // Set last, once all the tags are in.
    exif.present = 1;
}

// The times are meaningful only when taken is true; otherwise they stay zero and must not be
// written to an output.
struct FileTimes
{
    bool taken = false;
    FILETIME creation{}, access{}, write{};
};

FileTimes ReadTimes(const WCHAR* path)
{
    FileTimes times;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return times;
    times.taken = GetFileTime(file, &times.creation, &times.access, &times.write) != FALSE;
    CloseHandle(file);
    return times;
}

bool WriteTimes(const WCHAR* path, const FileTimes& times)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The creation time cannot be set here; the platform accepts and ignores it.
    const bool set = SetFileTime(file, &times.creation, &times.access, &times.write) != FALSE;
    CloseHandle(file);
    return set;
}

// Builds texts such as "cannot be loaded (...)", with the name of the error code in the brackets.
std::u16string Reason(const char* what, NImageFileResult result)
{
    std::u16string text = Utf8ToUtf16(what);
    text += u" (";
    text += U16View(ImageFileErrorName(result));
    text += u")";
    return text;
}

// One file of the job as the calling thread planned it.
struct PlannedFile
{
    BatchFileOutcome outcome;
    std::u16string folder;
    bool runnable = false;
};

// The state the workers and the reporting thread share.
struct JobState
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> done; // under lock
    size_t reported = 0;    // under lock: the files the calling thread has reported
    size_t window = 1;      // how far the workers may run ahead of the reports
    std::atomic<size_t> next{0};
    std::atomic<bool> cancelled{false};
};

// Shared by all workers through references, so the handler's commands and the settings must stay
// unchanged until the workers are joined.
struct WorkerInput
{
    const BatchProcessHandler& handler;
    const BatchProcessSettings& settings;
    NImageFileType type;
};

// Runs on a worker and touches only its own plan entry, so it needs no lock. Every early return
// leaves written false with a reason set, which is what RunBatchJob counts as a failure.
void ConvertFile(const WorkerInput& input, PlannedFile& file, const JobState& state)
{
    BatchFileOutcome& outcome = file.outcome;
    const WCHAR* source = outcome.source.c_str();
    // Taken before anything is written, because a confirmed overwrite may replace the source
    // itself and its old times with it.
    FileTimes times;
    if (input.settings.MaintainFileTime)
        times = ReadTimes(source);

    NImageFileLoadOptions load;
    load.backgroundColor = 0xFFFFFF;
    load.autoRotate = AppSettings.ImageRotateJPGBasedOnExif != 0;
    std::unique_ptr<NImageFile> loaded;
    const NImageFileResult read = OpenImageFile(loaded, source, false, true, &load, kFileTypeUnknown);
    // A load can report no error and still leave no valid picture; the reason then names
    // kImageFileImageNotValid instead of a success code.
    if (read != kImageFileNoError || !loaded || !loaded->image.valid)
    {
        outcome.reason =
            Reason("cannot be loaded", read != kImageFileNoError ? read : kImageFileImageNotValid);
        return;
    }
    outcome.loaded = true;
    input.handler.ApplyCommandList(loaded->image, loaded->GetFileName(), input.handler.Commands, 1.0f);
    if (!loaded->image.valid)
    {
        outcome.reason = u"the commands left no picture";
        return;
    }
    if (input.settings.MaintainFileTime && times.taken)
        AddDateBlock(*loaded, times.write);

    // Folders are made only now, so a source that cannot be loaded leaves no empty folder behind.
    if (!CreateFolders(file.folder))
    {
        outcome.reason = u"the output folder cannot be created";
        return;
    }
    SafeSaveFile save;
    if (!save.Begin(outcome.output.c_str()))
    {
        outcome.reason = u"the output cannot be created";
        return;
    }
    // The commands changed the one picture: an animated source is written as that still picture.
    const NImageFileResult written = SaveImageWithDefaultsAs(loaded.get(), save.TemporaryPath(), input.type,
                                                             !input.handler.Commands.empty());
    if (written != kImageFileNoError)
    {
        outcome.reason = Reason("cannot be written", written);
        return; // the temporary goes with save
    }
    // The last point at which a cancel takes effect: the picture has so far gone to the temporary
    // path only. Once past this test the file goes on to its end and can count as written.
    if (state.cancelled.load())
    {
        outcome.reason = u"cancelled";
        return;
    }
    if (!save.Commit(input.handler.OverwriteConfirmed))
    {
        outcome.reason = u"the output cannot be put in place";
        return;
    }
    outcome.written = true;
    // Must follow the commit, since the output has its final path only then. The result is
    // ignored: an output whose times could not be set still counts as written.
    if (input.settings.MaintainFileTime && times.taken)
        WriteTimes(outcome.output.c_str(), times);
}

// The loop of one worker: claim the next index, wait until it lies inside the window, convert,
// mark it done.
void Work(const WorkerInput& input, std::vector<PlannedFile>& plan, JobState& state)
{
    // The job's workers already fill every core: a picture's row loops stay on its worker.
    omp_set_num_threads(1);
    for (;;)
    {
        // The atomic increment gives each index to exactly one worker, and indexes are claimed in
        // list order.
        const size_t i = state.next.fetch_add(1);
        if (i >= plan.size())
            return;
        {
            // A few files ahead of the reports at most, so that a cancel leaves little done
            // that the user did not see start.
            std::unique_lock guard(state.lock);
            // With 4 workers the window is 8: files 0 to 7 may start at once, and file 8 only
            // after file 0 was reported.
            state.changed.wait(guard,
                               [&] { return state.cancelled.load() || i < state.reported + state.window; });
        }
        // After a cancel the remaining files are still claimed and marked done without converting,
        // because the calling thread waits for every index. Files that failed in planning keep the
        // reason they already have.
        if (state.cancelled.load())
        {
            if (plan[i].runnable)
                plan[i].outcome.reason = u"cancelled";
        }
        else if (plan[i].runnable)
        {
            ConvertFile(input, plan[i], state);
        }
        {
            // Setting the flag under the lock also makes the outcome written before it visible to
            // the calling thread, which reads it after seeing the flag.
            std::lock_guard guard(state.lock);
            state.done[i] = 1;
        }
        state.changed.notify_all();
    }
}
} // namespace

// Holds the built-in formats only; plug-in formats are reached by number through
// BatchOutputExtension.
std::span<const BatchOutputFormat> BatchOutputFormats()
{
    return kFormats;
}

// Numbers from 0 to 20 are rows of the table; from 21 on they count the plug-ins that can encode,
// in the host's order. False for a negative number, one past the last such plug-in, or a plug-in
// that names no extension.
bool BatchOutputExtension(int index, std::u16string& extension)
{
    if (index < 0)
        return false;
    if (index < kBatchFirstPlugInFormat)
    {
        extension = kFormats[index].extension;
        return true;
    }
    ImagePlugInHost& host = GetImagePlugInHost();
    // Held while the list is walked and a plug-in is asked for its extensions.
    std::shared_lock lock(host.lock);
    int writable = kBatchFirstPlugInFormat;
    for (const ImagePlugIn& plugIn : host.plugIns)
    {
        if (!plugIn.info.canEncode)
            continue;
        // Only plug-ins that can encode advance the counter: with A unable to encode and B and C
        // able, B is 21 and C is 22.
        if (writable++ != index)
            continue;
        std::vector<NString> extensions;
        plugIn.GetExtensions(extensions);
        if (extensions.empty() || extensions.front().IsEmpty())
            return false;
        extension = U16View(extensions.front());
        return true;
    }
    return false;
}

// Replaces what follows the last dot of the file name: "/p/a.b.jpg" with "png" gives "a.b.png",
// and a name without a dot gets one, so "scan" gives "scan.png".
std::u16string MakeBatchOutputName(std::u16string_view sourcePath, std::u16string_view extension)
{
    const size_t slash = sourcePath.rfind(u'/');
    std::u16string name(slash == std::u16string_view::npos ? sourcePath : sourcePath.substr(slash + 1));
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        name += u'.';
    else
        name.resize(dot + 1);
    name += extension;
    return name;
}

// With subfolders, the part of the source's folder that differs from the output folder is rebuilt
// below it. For "/home/u/pics/trip/a.jpg" and "/home/u/out" the first three parts agree, so the
// result is "/home/u/out/pics/trip".
std::u16string MakeBatchOutputFolder(std::u16string_view sourcePath, std::u16string_view outputFolder,
                                     bool subfolders)
{
    std::u16string folder = Normal(outputFolder);
    if (!subfolders)
        return folder;
    const std::vector<std::u16string> source = Components(Normal(sourcePath));
    const std::vector<std::u16string> target = Components(folder);
    if (source.empty())
        return folder;
    // The minus one leaves the file name out of the comparison; the test for an empty source above
    // keeps it from wrapping around.
    const size_t pairs = std::min(source.size() - 1, target.size());
    size_t k = 0;
    while (k < pairs && source[k] == target[k])
        ++k;
    // Another root: the source's whole folder goes below the output folder.
    const size_t from = k == 0 ? (source[0] == u"/" ? 1 : 0) : k;
    for (size_t i = from; i + 1 < source.size(); ++i)
        folder = Join(folder, source[i]);
    return folder;
}

// Missing values fall back to the user's documents folder, format 5 (jpg), file times kept,
// sources kept and no subfolders.
void LoadBatchProcessSettings()
{
    NRegistry registry(HKEY_CURRENT_USER);
    WCHAR documents[260] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, documents) != 0)
        documents[0] = 0;
    registry.ReadStringToBuffer(kSettingsKeyPath, u"BatchProcessOutputDirectory", documents,
                                BatchSettings.OutputDirectory, 260);
    BatchSettings.OutputFormat = registry.ReadInt(kSettingsKeyPath, u"BatchProcessOutputFormat", 5);
    BatchSettings.MaintainFileTime = registry.ReadInt(kSettingsKeyPath, u"BatchProcessMaintainFileTime", 1);
    BatchSettings.DeleteSourceAfterConversion =
        registry.ReadInt(kSettingsKeyPath, u"BatchProcessDeleteSourceAfterConversion", 0);
    BatchSettings.MaintainSubfolders =
        registry.ReadInt(kSettingsKeyPath, u"BatchProcessMaintainSubfolders", 0);
}

// The value names must match those in LoadBatchProcessSettings, or a choice would be lost at the
// next start.
void SaveBatchProcessSettings()
{
    NRegistry registry(HKEY_CURRENT_USER);
    registry.WriteString(kSettingsKeyPath, u"BatchProcessOutputDirectory", BatchSettings.OutputDirectory);
    registry.WriteInt(kSettingsKeyPath, u"BatchProcessOutputFormat", BatchSettings.OutputFormat);
    registry.WriteInt(kSettingsKeyPath, u"BatchProcessMaintainFileTime", BatchSettings.MaintainFileTime);
    registry.WriteInt(kSettingsKeyPath, u"BatchProcessDeleteSourceAfterConversion",
                      BatchSettings.DeleteSourceAfterConversion);
    registry.WriteInt(kSettingsKeyPath, u"BatchProcessMaintainSubfolders", BatchSettings.MaintainSubfolders);
}

// Returns true only when every file was written. Once planning is reached, outcomes holds one
// entry per file in list order; when the checks before it fail, it stays empty and error tells
// why.
bool RunBatchJob(BatchProcessHandler& handler, const BatchProcessSettings& settings,
                 std::span<const FileEntry> files, BatchJobObserver* observer,
                 std::vector<BatchFileOutcome>& outcomes, NString& error, unsigned threads)
{
    outcomes.clear();
    error = u"";
    // Cleared at the start, so a cancel left from an earlier run does not stop this one.
    handler.CancelRequested = false;
    handler.Idle = false;
    // Marks the handler idle again on every way out, early returns included. It is declared before
    // the workers, so it is destroyed after them.
    struct IdleAgain
    {
        BatchProcessHandler& handler;
        ~IdleAgain() { handler.Idle = true; }
    } idleAgain{handler};

    if (files.empty())
    {
        error = u"No files";
        return false;
    }
    // No folder, or a relative one, would put the outputs wherever the process stands.
    if (settings.OutputDirectory[0] != u'/')
    {
        error = u"The output folder is not set";
        return false;
    }
    std::u16string extension;
    if (!BatchOutputExtension(settings.OutputFormat, extension))
    {
        error = u"The output format is unknown";
        return false;
    }
    // The type comes from a made-up file name, so it always agrees with the extension the outputs
    // get.
    const NImageFileType type = FileNameToFileType((u"x." + extension).c_str());

    // Every output is named before any file is touched, in list order, as one file after another
    // would name them: a name taken on disk or by an earlier output of this job gets a number, and
    // no output may land on the source of another file of the list.
    std::vector<PlannedFile> plan(files.size());
    // Names given out in this job count as taken even when overwriting is confirmed; otherwise
    // "/a/x.png" and "/b/x.png" would both go to the same "x.jpg". The second one becomes "x
    // (1).jpg".
    std::unordered_set<std::u16string> taken;
    std::unordered_set<std::u16string> sources;
    for (const FileEntry& entry : files)
        sources.insert(Normal(U16View(entry.Path)));
    for (size_t i = 0; i < files.size(); ++i)
    {
        PlannedFile& file = plan[i];
        file.outcome.source = U16View(files[i].Path);
        if (file.outcome.source.empty())
        {
            file.outcome.reason = u"no path";
            continue;
        }
        const std::u16string source = Normal(file.outcome.source);
        file.folder =
            MakeBatchOutputFolder(source, settings.OutputDirectory, settings.MaintainSubfolders != 0);
        const std::u16string name = MakeBatchOutputName(source, extension);
        std::u16string path = Join(file.folder, name);
        // A candidate equal to the file's own source passes the first test, so with overwriting
        // confirmed a file may be converted in place. Without it the source exists on disk and a
        // number is added.
        auto unavailable = [&](const std::u16string& candidate)
        {
            if (taken.count(candidate) || (sources.count(candidate) && candidate != source))
                return true;
            return !handler.OverwriteConfirmed && Exists(candidate);
        };
        if (unavailable(path))
        {
            const size_t dot = name.rfind(u'.');
            const std::u16string base = name.substr(0, dot);
            const std::u16string suffix = name.substr(dot);
            bool found = false;
            for (int n = 1; n <= kUniqueNames && !found; ++n)
            {
                std::u16string candidate =
                    Join(file.folder, base + u" (" + Utf8ToUtf16(std::to_string(n)) + u")" + suffix);
                // Higher numbers never give a shorter path, so the search ends here.
                if (candidate.size() > kLongestPath)
                    break;
                if (!unavailable(candidate))
                {
                    path = std::move(candidate);
                    found = true;
                }
            }
            if (!found)
            {
                file.outcome.reason = u"no free output name";
                continue;
            }
        }
        if (path.size() > kLongestPath)
        {
            file.outcome.reason = u"the output path is too long";
            continue;
        }
        file.outcome.output = path;
        taken.insert(path);
        file.runnable = true;
    }

    JobState state;
    state.done.assign(plan.size(), 0);
    const WorkerInput input{handler, settings, type};
    // hardware_concurrency may answer 0 when it does not know, hence the minimum of one. More
    // workers than files would have nothing to do.
    unsigned count = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    count = static_cast<unsigned>(std::min<size_t>(count, plan.size()));
    state.window = 2 * static_cast<size_t>(count);
    // Declared after the state, plan and input that the threads use, so they are joined before any
    // of these is destroyed.
    std::vector<std::jthread> workers;
    workers.reserve(count);
    for (unsigned t = 0; t < count; ++t)
        workers.emplace_back([&] { Work(input, plan, state); });

    // Passes a cancel from the handler on to the workers, and wakes them so that those waiting for
    // the window look again. It takes the lock itself, so it must not be called with the lock
    // held.
    auto pump = [&]
    {
        if (observer)
            observer->PumpMessages();
        if (handler.CancelRequested && !state.cancelled.exchange(true))
        {
            // Under the lock, so that no worker misses it between its test and its wait.
            std::lock_guard guard(state.lock);
        }
        state.changed.notify_all();
    };
    // Reports follow list order, whatever order the workers finish in; a file may already be done
    // when FileStarted is called for it.
    size_t reported = 0;
    for (; reported < plan.size(); ++reported)
    {
        if (observer)
            observer->FileStarted(reported, plan.size(), plan[reported].outcome.source.c_str());
        pump();
        bool finished = false;
        while (!finished)
        {
            std::unique_lock guard(state.lock);
            // The messages are pumped between short waits, so the window stays alive meanwhile.
            finished = state.changed.wait_for(guard, std::chrono::milliseconds(observer ? 20 : 1000),
                                              [&] { return state.done[reported] != 0; });
            // Released before pump, which may lock the same mutex.
            guard.unlock();
            if (!finished)
                pump();
        }
        // From here on the entry belongs to the calling thread. A source that cannot be moved to
        // the trash only leaves trashed false; the file still counts as a success.
        BatchFileOutcome& outcome = plan[reported].outcome;
        // The source goes to the trash only once its output is whole, never when the output
        // is the source itself or took its place.
        if (outcome.written && settings.DeleteSourceAfterConversion &&
            !SamePathIgnoringCase(Normal(outcome.source), outcome.output) &&
            !taken.count(Normal(outcome.source)))
            outcome.trashed = MoveToTrashW(outcome.source.c_str()) != FALSE;
        outcomes.push_back(outcome);
        if (observer)
            observer->FileFinished(reported, plan.size(), outcome);
        {
            // Raising the count lets workers start further files; the pump that follows wakes them
            // to see it.
            std::lock_guard guard(state.lock);
            state.reported = reported + 1;
        }
        pump();
    }
    state.cancelled.store(state.cancelled.load() || handler.CancelRequested);
    // All files are marked done by now, so each worker finds the next index past the end and
    // leaves its loop.
    for (std::jthread& worker : workers)
        worker.join();
    size_t failures = 0;
    std::u16string list;
    for (const BatchFileOutcome& outcome : outcomes)
        if (!outcome.written)
        {
            // All failures are counted but only the first ten are listed, so 12 failed files give
            // ten lines of text.
            if (failures++ < 10)
            {
                list += list.empty() ? u"" : u"\n";
                list += outcome.source + u": " + outcome.reason;
            }
        }
    if (failures)
        error = list.c_str();
    return failures == 0;
}
