// The verb of the browser's thumbnail production: thumbnails.
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/BrowserListView.h"
#include "browser/CBrowserCache.h"
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "platform/kernel/Utf.h"
#include "viewer/ViewerFolderList.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace
{
void CopySetting(WCHAR* target, size_t capacity, const std::u16string& text)
{
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.c_str(), n, target);
    target[n] = 0;
}
} // namespace

int ThumbnailsVerb(VerbArguments arguments)
{
    if (arguments.size() < 2)
        return Usage();
    long cell = 144;
    long kind = kCachePayloadJpeg;
    bool modern = false;
    for (size_t i = 2; i < arguments.size(); ++i)
    {
        if (std::strcmp(arguments[i], "--modern") == 0)
            modern = true;
        else if (i + 1 < arguments.size() && std::strcmp(arguments[i], "--cell") == 0)
        {
            if (!ParseNumber(arguments[++i], 80, 450, cell))
                return Usage();
        }
        else if (i + 1 < arguments.size() && std::strcmp(arguments[i], "--kind") == 0)
        {
            if (!ParseNumber(arguments[++i], 0, 2, kind))
                return Usage();
        }
        else
            return Usage();
    }
    // Records name full paths, as the browser lists them.
    std::error_code ignored;
    const std::u16string folder = Wide(std::filesystem::absolute(arguments[0], ignored).lexically_normal().string().c_str());
    // The settings the producers read, at the program's defaults but for the cell and the kind.
    AppSettings.BrowserThumbnailWidth = static_cast<int>(cell);
    AppSettings.BrowserThumbnailHeight = static_cast<int>(cell);
    AppSettings.BrowserThumbnailBorder = 5;
    AppSettings.BrowserCacheCompressionType = static_cast<int>(kind);
    AppSettings.ImageRotateJPGBasedOnExif = 1;
    AppSettings.GeneralViewImages = AppSettings.GeneralPlayVideos = AppSettings.GeneralPlayMusic = 1;
    AppSettings.GeneralSortAscending = 1;
    CopySetting(AppSettings.BrowserCacheBaseFolder, kSettingsPathUnits, Wide(arguments[1]));
    SyncFileListScan = 1;
    BuildViewerFileList(nullptr, folder.c_str());
    BuildSubfolderList(folder.c_str());

    CBrowserCache cache;
    if (!cache.Open())
    {
        std::fprintf(stderr, "tvqimg: the cache under %s cannot be opened\n", arguments[1]);
        return 1;
    }
    BrowserListView list;
    list.SetThumbnailCache(&cache);
    list.PrepareProduction(modern ? 5 : 6);
    const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
    const int items = folders + (FileList ? std::max(FileCount, 0) : 0);
    // The producers on every core, as the worker and the folder loader run them side by side.
    std::atomic<int> next{0};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned count = std::min<unsigned>(cores, static_cast<unsigned>(std::max(items, 1)));
    std::vector<std::thread> producers;
    for (unsigned t = 0; t < count; ++t)
        producers.emplace_back(
            [&]
            {
                for (int item = next++; item < items; item = next++)
                {
                    if (item < folders)
                        list.MakeFolderPreview(item);
                    else
                        list.EnsureThumbnail(item, false);
                }
            });
    for (std::thread& producer : producers)
        producer.join();
    cache.Close();
    std::printf("made %d read %d\n", list.ThumbnailsMade.load(), list.ThumbnailsRead.load());
    return 0;
}
