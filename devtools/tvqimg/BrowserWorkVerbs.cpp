// The verbs of the browser's background work and file operations: loadfolder, rotate-files.
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/BrowserListView.h"
#include "browser/CBrowserCache.h"
#include "browser/FileEntry.h"
#include "browser/FolderLoader.h"
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "platform/kernel/Utf.h"
#include "viewer/ViewerFolderList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
// Cuts the text to fit and always terminates it: with a capacity of 4, "abcdef" becomes "abc" and
// a zero. The capacity must be at least 1, since capacity - 1 would wrap at 0.
void CopySetting(WCHAR* target, size_t capacity, const std::u16string& text)
{
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.c_str(), n, target);
    target[n] = 0;
}
} // namespace

// Runs the folder loader over the folder's files with the cache under the base, as the grouped
// browser starts it, without places; prints each file's record.
int LoadFolderVerb(VerbArguments arguments)
{
    if (arguments.size() != 2)
        return Usage();
    std::error_code ignored;
    const std::u16string folder = Wide(std::filesystem::absolute(arguments[0], ignored).lexically_normal().string().c_str());
    // Fixed values, so that the records printed do not depend on the settings a user has stored.
    AppSettings.BrowserThumbnailWidth = AppSettings.BrowserThumbnailHeight = 144;
    AppSettings.BrowserThumbnailBorder = 5;
    AppSettings.GeneralViewImages = AppSettings.GeneralPlayVideos = AppSettings.GeneralPlayMusic = 1;
    AppSettings.GeneralSortAscending = 1;
    AppSettings.GeoLocationEnabled = 0;
    // Must be set before cache.Open, which takes no path of its own.
    CopySetting(AppSettings.BrowserCacheBaseFolder, kSettingsPathUnits, Wide(arguments[1]));
    // Set ahead of BuildViewerFileList, because the loader and the loop below use the list
    // straight after that call.
    SyncFileListScan = 1;
    BuildViewerFileList(nullptr, folder.c_str());
    CBrowserCache cache;
    if (!cache.Open())
    {
        std::fprintf(stderr, "tvqimg: the cache under %s cannot be opened\n", arguments[1]);
        return 1;
    }
    BrowserListView list;
    list.SetThumbnailCache(&cache);
    list.PrepareProduction(6);
    FolderLoaderServices services = DefaultFolderLoaderServices();
    // Replaces the loader's pause with one that returns at once, so that the run does not wait
    // between steps.
    services.pause = [](DWORD) {};
    // A default stop token has no source behind it and can never ask for a stop, so the loader is
    // not cancelled from here.
    RunFolderLoader(list, std::stop_token(), services);
    for (int d = 0; FileList && d < FileCount; ++d)
    {
        int record = -1;
        // The lookup takes the path, write time and size together. The index is used only after it
        // succeeds; a file without a record is printed as "none" and the loop goes on.
        if (!cache.FindRecord(FileList[d].Path, FileList[d].LastWriteTime, FileList[d].Size, record))
        {
            std::printf("%s\tnone\n", Utf16ToUtf8(FileList[d].Path).c_str());
            continue;
        }
        const CacheRecord& r = cache.Records[static_cast<size_t>(record)];
        std::printf("%s\t%u\t%016llx\t%08x\n", Utf16ToUtf8(FileList[d].Path).c_str(), r.PhotoContentClass,
                    static_cast<unsigned long long>(r.AverageHash), static_cast<unsigned>(r.FileCrc32));
    }
    std::printf("made %d read %d\n", list.ThumbnailsMade.load(), list.ThumbnailsRead.load());
    cache.Close();
    return 0;
}

// Turns each file on disk as the browser's rotation does; prints whether it was turned.
int RotateFilesVerb(VerbArguments arguments)
{
    if (arguments.size() < 2 || (std::strcmp(arguments[0], "right") != 0 && std::strcmp(arguments[0], "left") != 0))
        return Usage();
    // The check above let through only "right" and "left", so false here means left.
    const bool right = std::strcmp(arguments[0], "right") == 0;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        // A file that was not turned is reported on its own line and does not stop the rest or
        // change the exit status, which stays 0.
        const bool turned = RotateFileOnDisk(Wide(arguments[i]).c_str(), right);
        std::printf("%s\t%s\n", arguments[i], turned ? "rotated" : "unchanged");
    }
    return 0;
}
