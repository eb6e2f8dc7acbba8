// The verb of the browser's thumbnail production: thumbnails.
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/BrowserListView.h"
#include "browser/CBrowserCache.h"
#include "browser/GroupDisplay.h"
#include "base/AppServices.h"
#include "base/ProgramFolder.h"
#include "base/NLanguage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/gdiplus/GdiPlus.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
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

namespace
{
LRESULT CALLBACK GroupViewPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

int GroupViewVerb(VerbArguments arguments)
{
    if (arguments.size() < 3)
        return Usage();
    long mode = 2;
    long width = 1600, height = 1000;
    bool modern = false;
    for (size_t i = 3; i < arguments.size(); ++i)
    {
        if (std::strcmp(arguments[i], "--modern") == 0)
            modern = true;
        else if (i + 1 < arguments.size() && std::strcmp(arguments[i], "--mode") == 0)
        {
            if (!ParseNumber(arguments[++i], 0, 16, mode))
                return Usage();
        }
        else if (i + 1 < arguments.size() && std::strcmp(arguments[i], "--size") == 0)
        {
            const std::string size = arguments[++i];
            const size_t x = size.find('x');
            if (x == std::string::npos || !ParseNumber(size.substr(0, x).c_str(), 1, 8000, width) ||
                !ParseNumber(size.substr(x + 1).c_str(), 1, 8000, height))
                return Usage();
        }
        else
            return Usage();
    }
    std::error_code ignored;
    const std::u16string folder = Wide(std::filesystem::absolute(arguments[0], ignored).lexically_normal().string().c_str());
    // The cell and its details at the program's defaults.
    AppSettings.BrowserThumbnailWidth = AppSettings.BrowserThumbnailHeight = 144;
    AppSettings.BrowserThumbnailShowFileName = AppSettings.BrowserThumbnailShowFileSize = 1;
    AppSettings.BrowserThumbnailShowFileDate = 0;
    AppSettings.BrowserThumbnailShow5StarRating = 1;
    AppSettings.BrowserThumbnailBorder = 5;
    AppSettings.BrowserCacheCompressionType = kCachePayloadJpeg;
    AppSettings.ImageRotateJPGBasedOnExif = 1;
    AppSettings.GeneralViewImages = AppSettings.GeneralPlayVideos = AppSettings.GeneralPlayMusic = 1;
    AppSettings.GeneralSortAscending = 1;
    AppSettings.GeneralGroupOrder = static_cast<int>(mode);
    AppSettings.BrowserGroupViewShowHoverZoom = 0;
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
    // The program's application object with its default skin and language, as the browser has them.
    NWinApp app(nullptr, 0, NString(u"tvqimg"));
    NString program;
    GetProgramFolder(program);
    NString languageFolder = program;
    languageFolder += u"/lang";
    app.GetLanguage().Init(languageFolder, u"TVQ", u"parovex");
    app.GetLanguage().Load(u"en-us");
    AppSettings.SkinName = u"Default";
    app.GetSkin()->LoadSkin(u"Default");
    GdiplusStartupInput input;
    ULONG_PTR gdiplus = 0;
    GdiplusStartup(&gdiplus, &input, nullptr);

    int result = 0;
    {
        BrowserListView list;
        list.SetThumbnailCache(&cache);
        list.PrepareProduction(modern ? 5 : 6);
        const int folders = SubfolderList ? std::max(SubfolderCount, 0) : 0;
        const int items = folders + (FileList ? std::max(FileCount, 0) : 0);
        for (int item = 0; item < items; ++item)
        {
            if (item < folders)
                list.MakeFolderPreview(item);
            else
                list.EnsureThumbnail(item, false);
        }
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = GroupViewPageProc;
        wc.lpszClassName = u"TvqimgGroupViewPage";
        RegisterClassExW(&wc);
        // The view has a border: its client area is the page.
        const int w = static_cast<int>(width) + 2, h = static_cast<int>(height) + 2;
        HWND page = CreateWindowExW(0, u"TvqimgGroupViewPage", u"", WS_POPUP, 0, 0, w, h, nullptr, nullptr, nullptr,
                                    nullptr);
        BrowserListView::GroupDisplay* display = nullptr;
        if (page && list.Create(page, modern ? 5 : 6, static_cast<int>(mode)))
            display = list.GetGroupDisplay();
        if (!display)
        {
            std::fprintf(stderr, "tvqimg: the group view cannot be made\n");
            result = 1;
        }
        else
        {
            MoveWindow(display->GetHwnd(), 0, 0, w, h, FALSE);
            display->PaintBuffer();
            NImage shot;
            shot.CopyFrom(display->BackBuffer());
            shot.ConvertBitDepth(24, 0);
            const std::u16string out = Wide(arguments[2]);
            if (!shot.valid || SaveImageFile(&shot, out.c_str(), kFileTypePNG, nullptr) != 0)
            {
                std::fprintf(stderr, "tvqimg: %s cannot be written\n", arguments[2]);
                result = 1;
            }
            else
            {
                int cells = 0;
                for (const ItemGroup& group : display->Groups().groups)
                    cells += static_cast<int>(group.items.size());
                std::printf("groups %d cells %d\n", static_cast<int>(display->Groups().groups.size()), cells);
            }
        }
        list.Destroy();
        if (page)
            DestroyWindow(page);
    }
    GdiplusShutdown(gdiplus);
    cache.Close();
    return result;
}
