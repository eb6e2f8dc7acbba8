// The thumbnail queue of the content list and the producers that keep the cache's records current:
// a file's record (EnsureThumbnail) and a sub-folder's preview (MakeFolderPreview). Decoding,
// scaling and metadata reading run outside ListLock; every cache call runs inside it.
#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/BrowserHost.h"
#include "browser/BrowserListView.h"
#include "browser/CBrowserCache.h"
#include "browser/FileEntry.h"
#include "browser/FolderLoader.h"
#include "browser/ThumbnailProduction.h"
#include "fileinfo/MediaDates.h"
#include "fileops/MediaOpening.h"
#include "imagefile/FileGpsPosition.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "media/MediaInformation.h"
#include "media/NMediaFoundation.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/gdi/SysColors.h"
#include "platform/kernel/Find.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
constexpr UINT kLoadAnimationPeriod = 100;
constexpr UINT kRepaintPeriod = 500;

int FolderItems()
{
    return SubfolderList ? std::max(SubfolderCount, 0) : 0;
}

// The lower-cased text after the last dot of a name, at most 15 characters; empty without a dot.
std::u16string LowerExtension(std::u16string_view name)
{
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return {};
    std::u16string extension(name.substr(dot + 1, 15));
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return extension;
}

std::u16string Narrow512(const WCHAR* text)
{
    std::u16string value = text ? text : u"";
    if (value.size() > 511)
        value.resize(511);
    return value;
}
} // namespace

bool ProduceFileThumbnail(FileEntry& entry, int cellWidth, int cellHeight, bool modern, HFONT font,
                          const ThumbnailColours& colours, ProducedThumbnail& out)
{
    const WCHAR* path = entry.Path;
    const NImageFileType type = FileNameToFileType(path);
    NImage picture;
    std::unique_ptr<NImageFile> file;
    bool loaded = false;
    int fullWidth = 0, fullHeight = 0;
    NImageFileType formatType = type;
    if (type == kFileTypeVID)
    {
        loaded = LoadVideoThumbnail(picture, path, false, AppSettings.VideoPreferedDecoder) && picture.valid;
        fullWidth = picture.width;
        fullHeight = picture.height;
    }
    else if (type != kFileTypeSND && type != kFileTypeQSLLIST)
    {
        // Slideshow lists give no picture in thumbnail mode: they get the placeholder, as sounds do.
        loaded = LoadMedia(file, path, true, true) && file && file->image.valid;
        if (file)
        {
            formatType = file->GetFileType();
            if (loaded)
            {
                picture.Swap(file->image);
                fullWidth = file->originalWidth > 0 ? file->originalWidth : picture.width;
                fullHeight = file->originalHeight > 0 ? file->originalHeight : picture.height;
            }
        }
    }

    int bits = loaded ? picture.bitCount : 24;
    if (loaded && picture.bitCount == 32 && picture.width > 16 && picture.height > 16)
        PutOnCheckerboard(picture, colours.focusedStart, colours.back);
    WCHAR formatName[128] = {};
    GetFileTypeDisplayName(formatName, 128, formatType);
    if (loaded && formatType == kFileTypeGIF)
    {
        picture.ConvertBitDepth(24, 0);
        picture.ReplaceExactColor(0xFF00FF, colours.back);
    }
    if (!loaded)
    {
        const int bitmap = type == kFileTypeVID   ? kPlaceholderVideoBitmap
                           : type == kFileTypeSND ? kPlaceholderSoundBitmap
                                                  : kPlaceholderFileBitmap;
        DrawPlaceholderThumbnail(picture, cellWidth, cellHeight, bitmap, path, font, colours);
        fullWidth = cellWidth;
        fullHeight = cellHeight;
        bits = 24;
    }
    entry.Width = static_cast<WORD>(std::clamp(fullWidth, 0, 0xFFFF));
    entry.Height = static_cast<WORD>(std::clamp(fullHeight, 0, 0xFFFF));
    entry.BitsPerPixel = static_cast<BYTE>(bits);
    out.width = fullWidth;
    out.height = fullHeight;
    out.bitsPerPixel = bits;
    out.formatName = formatName;

    const ThumbnailRect fit = FitThumbnail(picture, cellWidth, cellHeight, modern);
    if (!out.thumbnail.Create(fit.width, fit.height, 24, 0))
        return false;
    Thumbnailer_ScaleImage(picture, out.thumbnail.dc, 0, 0, fit.width, fit.height);
    out.thumbnail.UnsharpMask(1, 0.5f, 0);

    WCHAR info[512] = {};
    if (type == kFileTypeSND)
    {
        std::u16string text = u" | | | | | | | | | | | ";
        if (GetAudioTagSummary(path, info, 512))
            text = info;
        out.infoText = Narrow512(text.c_str());
        out.infoKind = 2;
    }
    else if (type == kFileTypeVID)
    {
        const bool any = GetVideoInfoText(path, false, info, 512) && info[0];
        out.infoKind = any ? 2 : 0;
        out.infoText = any ? Narrow512(info) : std::u16string();
    }
    else
    {
        NImageMetadata empty;
        const NImageMetadata& m = file ? file->metadata : empty;
        NString text;
        text.Format(u"Make:\t%s [%s]\nDate:\t%s\nResol.:\t%dx%d DPI\nNote:\t%s", static_cast<const WCHAR*>(m.model),
                    static_cast<const WCHAR*>(m.make), static_cast<const WCHAR*>(m.dateTime),
                    static_cast<int>(m.dpiX), static_cast<int>(m.dpiY), static_cast<const WCHAR*>(m.comment));
        out.infoText = Narrow512(text);
        out.infoKind = m.exif.present ? 3 : 1;
    }

    // The place of a position is resolved later by the folder loader.
    out.locationText.clear();
    double latitude = 0, longitude = 0;
    if (file && GetFileGpsPosition(file.get(), latitude, longitude))
        out.locationText = FormatUnresolvedLocation(latitude, longitude);
    FILETIME date{};
    if (ReadMediaDate(path, date, file ? &file->metadata : nullptr))
        entry.Date = date;
    file.reset();
    int rating = 0;
    if (type != kFileTypeQSLLIST)
        ReadXmpRating(path, rating);
    entry.Rating = static_cast<BYTE>(rating & 0xFF);
    return true;
}

bool DrawFolderPreview(const WCHAR* folderPath, int W, int H, int B, const ThumbnailColours& colours, NImage& preview)
{
    const int previewWidth = std::max(W - 2 * B, 1), previewHeight = std::max(H - 2 * B, 1);
    // The first four pictures in listing order, then videos up to four.
    std::vector<std::u16string> taken;
    auto list = [&](bool videos)
    {
        std::u16string pattern = folderPath ? folderPath : u"";
        if (!pattern.empty() && pattern.back() != u'/')
            pattern += u'/';
        const std::u16string folder = pattern;
        pattern += u"*.*";
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do
        {
            const std::u16string_view name = found.cFileName;
            if (name.empty() || name[0] == u'.' || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                continue;
            const std::u16string extension = LowerExtension(name);
            if (extension.empty())
                continue;
            if (videos ? IsFolderPreviewVideo(extension) : IsFolderPreviewPicture(extension))
                taken.push_back(folder + std::u16string(name));
        } while (taken.size() < 4 && FindNextFileW(search, &found));
        FindClose(search);
    };
    list(false);
    if (taken.size() < 4)
        list(true);

    if (!preview.Create(previewWidth, previewHeight, 24, colours.subFolderBack))
        return false;
    for (size_t i = 0; i < taken.size() && preview.valid; ++i)
    {
        NImage picture;
        const std::u16string extension = LowerExtension(taken[i]);
        bool loaded;
        if (IsFolderPreviewVideo(extension))
            loaded = LoadVideoThumbnail(picture, taken[i].c_str(), false, AppSettings.VideoPreferedDecoder);
        else
            loaded = LoadImageFile(&picture, taken[i].c_str(), true, true, nullptr, kFileTypeUnknown) ==
                     kImageFileNoError;
        if (!loaded || !picture.valid)
            continue;
        if (picture.bitCount == 32)
            FlattenAlphaOver(picture, GetSysColor(COLOR_WINDOW));
        const FolderPreviewSlot slot =
            FolderPreviewPlace(static_cast<int>(i), picture.width, picture.height, W, H, B);
        DrawFolderPreviewPicture(preview, picture, slot, colours.subFolderBack);
    }
    return true;
}

// The list's thumbnail queue -----------------------------------------------------------------------

CBrowserCache* BrowserListView::ThumbnailCache() const
{
    if (thumbnailCache)
        return thumbnailCache;
    BrowserHost* host = GetBrowserHost();
    return host ? host->ThumbnailCache() : nullptr;
}

void BrowserListView::PrepareProduction(int style)
{
    viewStyle = style;
    ReadColours();
}

ThumbnailColours BrowserListView::ProductionColours() const
{
    ThumbnailColours c;
    c.back = colours[kListBack];
    c.focusedStart = colours[kListBackFocusedStart];
    c.focusedBorder = colours[kListBackFocusedBorder];
    c.text = colours[kListText];
    c.subFolderBack = colours[kSubFolderBack];
    return c;
}

void BrowserListView::RequestThumbnail(int item)
{
    SectionLock lock(QueueLock);
    std::erase(ThumbnailQueue, item);
    ThumbnailQueue.insert(ThumbnailQueue.begin(), item);
}

bool BrowserListView::IsItemVisible(int item) const
{
    if (groupWindow)
        return true;
    if (!window)
        return false;
    const int top = static_cast<int>(SendMessageW(window, LVM_GETTOPINDEX, 0, 0));
    const int count = static_cast<int>(SendMessageW(window, LVM_GETCOUNTPERPAGE, 0, 0));
    return item >= top && item <= top + count;
}

bool BrowserListView::OnWorkerMessage(UINT message, WPARAM wParam)
{
    if (message == kListMessageLoadAnimation)
    {
        if (wParam)
            SetTimer(window, kLoadAnimationTimer, kLoadAnimationPeriod, nullptr);
        else
            KillTimer(window, kLoadAnimationTimer);
        return true;
    }
    if (message == kListMessageRepaintSoon)
    {
        SetTimer(window, kThumbnailRepaintTimer, kRepaintPeriod, nullptr);
        return true;
    }
    const int item = static_cast<int>(wParam);
    if (IsItemVisible(item))
    {
        SendMessageW(window, LVM_REDRAWITEMS, static_cast<WPARAM>(item), static_cast<LPARAM>(item));
        UpdateWindow(window);
    }
    return true;
}

bool BrowserListView::OnWorkerTimer(UINT_PTR timer)
{
    if (timer == kThumbnailRepaintTimer)
    {
        KillTimer(window, kThumbnailRepaintTimer);
        {
            SectionLock lock(QueueLock);
            RepaintPending = 0;
        }
        InvalidateRect(window, nullptr, FALSE);
        return true;
    }
    // The load animation moves on while requests wait.
    bool waiting;
    {
        SectionLock lock(QueueLock);
        waiting = !ThumbnailQueue.empty();
    }
    if (waiting)
        ++loadAnimationFrame;
    return true;
}

bool BrowserListView::AcceptCachedThumbnail(NImage& image, int fileIndex)
{
    if (!FileList || fileIndex < 0 || fileIndex >= FileCount || !image.valid)
        return false;
    const ThumbnailRect target = FitThumbnail(image, AppSettings.BrowserThumbnailWidth,
                                              AppSettings.BrowserThumbnailHeight, ModernThumbnails());
    BrowserHost* host = GetBrowserHost();
    const bool resizeOnly = SizeDragging || (host && host->ThumbnailBarVisible());
    const FileEntry& entry = FileList[fileIndex];
    switch (JudgeCachedThumbnail(image.width, image.height, target.width, target.height, entry.Width, entry.Height,
                                 resizeOnly))
    {
    case CachedThumbnailVerdict::Accept:
        return true;
    case CachedThumbnailVerdict::Resize:
        image.ResizeImage(target.width, target.height);
        return true;
    case CachedThumbnailVerdict::Refuse:
        break;
    }
    return false;
}

namespace
{
// Counts a producer from its start to its end, whichever way it ends.
class ProducerRun
{
public:
    explicit ProducerRun(std::atomic<int>& count) : busy(count) { ++busy; }
    ~ProducerRun() { --busy; }
    ProducerRun(const ProducerRun&) = delete;
    ProducerRun& operator=(const ProducerRun&) = delete;

private:
    std::atomic<int>& busy;
};
} // namespace

bool BrowserListView::EnsureThumbnail(int item, bool queueOnly)
{
    const int d = item - FolderItems();
    if (!FileList || d < 0 || d >= FileCount)
        return false;
    CBrowserCache* cache = ThumbnailCache();
    FileEntry& entry = FileList[d];
    if (queueOnly)
    {
        bool current = false;
        if (!ProducerBusy && cache)
        {
            SectionLock lock(ListLock);
            int record = -1;
            current = cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record);
        }
        if (ProducerBusy || !current)
        {
            RequestThumbnail(item);
            return true;
        }
    }

    ProducerRun run(ProducerBusy);
    int oldRecord = -1;
    if (cache)
    {
        SectionLock lock(ListLock);
        int record = -1;
        if (cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
        {
            NImage image;
            const bool read = cache->ReadThumbnail(image, record);
            const CacheRecord& r = cache->Records[static_cast<size_t>(record)];
            entry.Width = static_cast<WORD>(std::min<DWORD>(r.Width, 0xFFFF));
            entry.Height = static_cast<WORD>(std::min<DWORD>(r.Height, 0xFFFF));
            entry.BitsPerPixel = r.BitsPerPixel;
            if (read && AcceptCachedThumbnail(image, d))
            {
                ++ThumbnailsRead;
                return true;
            }
            cache->InvalidateRecord(entry.Path, FILETIME{}, 0, record);
            oldRecord = record;
            if (queueOnly)
            {
                RequestThumbnail(item);
                return true;
            }
        }
    }

    ProducedThumbnail made;
    HFONT font = listFont;
    ProduceFileThumbnail(entry, AppSettings.BrowserThumbnailWidth, AppSettings.BrowserThumbnailHeight,
                         ModernThumbnails(), font, ProductionColours(), made);
    ++ThumbnailsMade;
    if (!cache)
        return true;
    SectionLock lock(ListLock);
    if (!cache->AddRecord(entry.Path, entry.LastWriteTime, entry.Size, made.thumbnail, made.width, made.height,
                          made.bitsPerPixel, AppSettings.BrowserCacheCompressionType, made.formatName.c_str(),
                          made.infoKind, made.infoText.c_str(), made.locationText.c_str(), entry.Date, entry.Rating, 0,
                          0, 0, 0, 0, 0, oldRecord))
        WriteAppLog(u"DB: Error adding File: %d - %s", d, entry.Path);
    return true;
}

bool BrowserListView::MakeFolderPreview(int index)
{
    if (!SubfolderList || index < 0 || index >= SubfolderCount)
        return false;
    CBrowserCache* cache = ThumbnailCache();
    FileEntry& entry = SubfolderList[index];
    const int W = AppSettings.BrowserThumbnailWidth, H = AppSettings.BrowserThumbnailHeight;
    const int B = AppSettings.BrowserThumbnailBorder;
    const int previewWidth = std::max(W - 2 * B, 1), previewHeight = std::max(H - 2 * B, 1);
    const ThumbnailColours colours = ProductionColours();
    ProducerRun run(ProducerBusy);
    if (cache)
    {
        SectionLock lock(ListLock);
        int record = -1;
        if (cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
        {
            NImage image;
            if (cache->ReadThumbnail(image, record))
            {
                if (SizeDragging)
                {
                    image.ResizeImage(previewWidth, previewHeight);
                    ++ThumbnailsRead;
                    return true;
                }
                const BYTE* topLeft = image.Row(image.height - 1);
                const bool sameColour = topLeft && topLeft[0] == GetBValue(colours.subFolderBack) &&
                                        topLeft[1] == GetGValue(colours.subFolderBack) &&
                                        topLeft[2] == GetRValue(colours.subFolderBack);
                if ((image.width == previewWidth || image.height == previewHeight) && sameColour)
                {
                    ++ThumbnailsRead;
                    return true;
                }
            }
            cache->InvalidateRecord(entry.Path, FILETIME{}, 0, record);
        }
    }

    NImage preview;
    DrawFolderPreview(entry.Path, W, H, B, colours, preview);
    ++ThumbnailsMade;
    if (!cache)
        return true;
    SectionLock lock(ListLock);
    if (!cache->AddRecord(entry.Path, entry.LastWriteTime, entry.Size, preview, entry.Width, entry.Height,
                          entry.BitsPerPixel, kCachePayloadZlib, u"", 0, u"", u"", entry.Date, 0, 0, 0, 0, 0, 0, 0,
                          -1))
        WriteAppLog(u"DB: Error adding SubDir: %d - %s", index, entry.Path);
    return true;
}
