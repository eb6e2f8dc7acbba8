// The previews of the neighbour files beside the viewer's picture.
#include "viewer/ViewerPainter.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "effects/CFrameCenter.h"
#include "image/NImageAlpha.h"
#include "image/DrawPrimitives.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/ole/Com.h"
#include "ui/NSkin.h"
#include "ui/NWindowLayered.h"

#include <algorithm>

namespace
{
constexpr int kPreviewDoubleBelow = 400;
constexpr long long kPreviewFilteredPixels = 16'000'000;

// Sound, video, slideshow lists and unknown files get their cached thumbnail only.
bool PreviewLoadsWholePicture(const WCHAR* path)
{
    const NImageFileType type = FileNameToFileType(path);
    return type != kFileTypeUnknown && type != kFileTypeSND && type != kFileTypeVID && type != kFileTypeQSLLIST;
}

// Balances the loader thread's COM initialisation.
struct PreviewComScope
{
    // As a scope object it also covers the early returns of LoadPreviews.
    PreviewComScope() { CoInitialize(nullptr); }
    ~PreviewComScope() { CoUninitialize(); }
};

// The index in FileList of the path, compared without regard to case; -1 for none.
int FindFileListIndex(const NString& path)
{
    // "None" stands for a missing neighbour among the grouped ones and gives -1 like an empty
    // path.
    if (!FileList || path.GetLength() == 0 || path.CompareNoCase(u"None") == 0)
        return -1;
    for (int i = 0; i < FileCount; ++i)
        if (path.CompareNoCase(FileList[i].Path) == 0)
            return i;
    return -1;
}
} // namespace

// x0 and x1 are the left and right edges of the shown picture and zh its height. The next preview
// goes right of it, the previous one left. With x1 = 1400 in a client 1920 wide the room is 480; a
// preview of 960 x 600 is halved to 480 x 300 and lies from 1430 to 1910, provided zh is at least
// 320.
RECT PlacePreview(bool next, int w, int h, int x0, int x1, int zh, int clientTop, int clientRight, int clientBottom,
                  int topMargin, int bottomMargin)
{
    if (w < 1 || h < 1)
        return RECT{};
    int room;
    // Below a gap of 200 the room stays at 160 and the preview may overlap the picture. At exactly
    // 200 both forms give 160, so the size does not jump; the left side does the same at 220.
    if (next)
        room = clientRight - x1 < 200 ? 160 : clientRight - x1 - 40;
    else
        room = x0 >= 220 ? x0 - 60 : 160;
    const float s = std::min(static_cast<float>(room) / w, static_cast<float>(zh - 20) / h);
    const int sw = std::max(1, static_cast<int>(w * s)), sh = std::max(1, static_cast<int>(h * s));
    const int x = next ? x1 + (clientRight - x1 - sw) / 2 + 10 : std::max((x0 - sw - 20) / 2, 20);
    // Centred between the margins: with a client height of 1000, margins of 40 and 60 and a
    // preview 300 high, y is 340.
    const int y = (topMargin + clientBottom - bottomMargin - sh - clientTop) / 2;
    return RECT{x, y, x + sw, y + sh};
}

// Both threads use this object, so they are joined before its members go.
ViewerPainter::~ViewerPainter()
{
    StopPreviewLoader();
    ClosePresentationWindow(true);
}

// The loader looks at the flag only between its steps, so the join can wait for a whole file to
// load. The flag is cleared afterwards, or the next loader would quit at once.
void ViewerPainter::StopPreviewLoader()
{
    previewStop = true;
    if (previewLoader.joinable())
        previewLoader.join();
    previewStop = false;
}

void ViewerPainter::FinishPreviewLoader()
{
    if (previewLoader.joinable())
        previewLoader.join();
}

// Side 0 is the previous file, 1 the next. The rectangle is the one last painted, empty from a new
// build until its first painting.
RECT ViewerPainter::PreviewRect(int side) const
{
    std::lock_guard<std::mutex> hold(previewLock);
    return side == 0 || side == 1 ? previewRects[side] : RECT{};
}

bool ViewerPainter::CopyPreview(int side, NImage& copy)
{
    // Held over the whole copy, so that the loader cannot swap in another picture halfway.
    std::lock_guard<std::mutex> hold(previewLock);
    if ((side != 0 && side != 1) || !previews[side].valid)
        return false;
    return copy.CopyFrom(previews[side]);
}

bool ViewerPainter::LoadCachedPreview(int fileIndex, NImage& preview)
{
    if (!FileList || fileIndex < 0 || fileIndex >= FileCount)
        return false;
    return host.LoadCachedThumbnail(FileList[fileIndex], preview);
}

// Works in two stages: cached thumbnails are put in place at once, then a thread loads the whole
// pictures and replaces them. False only when there is no file list; true does not mean that a
// preview exists.
bool ViewerPainter::BuildPreviewStrip()
{
    // The loader of the previous build may not write into the new previews.
    StopPreviewLoader();
    {
        std::lock_guard<std::mutex> hold(previewLock);
        ++previewBuild;
        previews[0].Destroy();
        previews[1].Destroy();
        previewRects[0] = previewRects[1] = RECT{};
    }
    previewColor = SkinColour(u"PreviewColor");
    previewFrameWidth = SkinInt(u"PreviewWidth");
    if (!FileList || FileCount <= 0)
        return false;
    // The old previews are already gone here, so switching the setting off leaves none behind.
    if (!AppSettings.ViewerShowPrevNextPreviews || DisplayMode == kDisplayBrowser)
        return true;
    // No wrap-around: the first file has no previous, the last no next.
    int neighbours[2] = {CurrentFileIndex - 1, CurrentFileIndex + 1 < FileCount ? CurrentFileIndex + 1 : -1};
    // The browser's grouped miniatures have an order of their own.
    NString groupedBefore, groupedAfter;
    if (CurrentFileIndex >= 0 && CurrentFileIndex < FileCount &&
        host.GroupedNeighbours(FileList[CurrentFileIndex].Path, groupedBefore, groupedAfter))
    {
        neighbours[0] = FindFileListIndex(groupedBefore);
        neighbours[1] = FindFileListIndex(groupedAfter);
    }
    NString paths[2] = {NString(u"No File"), NString(u"No File")};
    bool any = false;
    for (int side = 0; side < 2; ++side)
    {
        const int index = neighbours[side];
        if (index < 0 || index >= FileCount)
            continue;
        NImage cached;
        if (LoadCachedPreview(index, cached))
        {
            // One short side is enough: 300 x 500 becomes 600 x 1000.
            if (cached.width < kPreviewDoubleBelow || cached.height < kPreviewDoubleBelow)
                cached.Resize(cached.width * 2, cached.height * 2, 9, false);
            std::lock_guard<std::mutex> hold(previewLock);
            previews[side].Swap(cached);
        }
        if (PreviewLoadsWholePicture(FileList[index].Path))
        {
            paths[side] = NString(FileList[index].Path);
            any = true;
        }
    }
    if (!any)
        return true;
    int build;
    {
        std::lock_guard<std::mutex> hold(previewLock);
        build = previewBuild;
    }
    // The thread gets the paths themselves: the file list may change while it loads.
    previewLoader = std::thread([this, next = paths[1], previous = paths[0], build]
                                { LoadPreviews(next, previous, build); });
    return true;
}

void ViewerPainter::LoadPreviews(NString nextPath, NString previousPath, int build)
{
    PreviewComScope com;
    const NString* order[2] = {&nextPath, &previousPath};
    for (int i = 0; i < 2; ++i)
    {
        if (previewStop)
            return;
        const NString& path = *order[i];
        if (path.CompareNoCase(u"No File") == 0)
            continue;
        NImageFileLoadOptions options;
        options.autoRotate = AppSettings.ImageRotateJPGBasedOnExif == 1;
        NImage picture;
        // A file that fails to load is passed over, and its thumbnail stays as the preview.
        if (LoadImageFile(&picture, path, false, true, &options, kFileTypeUnknown) != kImageFileNoError || !picture.valid)
            continue;
        picture.PremultiplyAlpha();
        {
            std::lock_guard<std::mutex> hold(previewLock);
            // A newer build has other neighbours.
            if (previewStop || build != previewBuild)
                return;
            // The next file is loaded first but belongs to side 1. The swap keeps the time under
            // the lock short, as the loading is done before it.
            previews[i == 0 ? 1 : 0].Swap(picture);
        }
        ++previewLoadsDone;
        // Only marks the window for repainting; the drawing happens on the thread that owns it.
        InvalidateRect(host.PaintWindow(), nullptr, TRUE);
    }
}

// True when the previews are switched off or were gone through, false when the present state rules
// them out or neither exists.
bool ViewerPainter::PaintPreviewStrip(HDC dc)
{
    if (!AppSettings.ViewerShowPrevNextPreviews)
        return true;
    const NImage* picture = CurrentImage && CurrentImage->image.valid ? &CurrentImage->image : nullptr;
    if (!picture || SlideShowRunning || !CursorShown || parts.quickFix.CurrentTool() != 0 ||
        parts.frameCenter.IsOpen() || host.MainTab() == 2)
        return false;
    // Held until the end of the painting, so the loader waits before it swaps a picture that is
    // being drawn.
    std::lock_guard<std::mutex> hold(previewLock);
    if (!previews[0].valid && !previews[1].valid)
        return false;
    HWND window = host.PaintWindow();
    RECT client{};
    GetClientRect(window, &client);
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    const int x0 = ImagePosition.x, x1 = x0 + static_cast<int>(picture->width * ZoomLevel);
    const int zh = static_cast<int>(picture->height * ZoomLevel);
    for (int side = 0; side < 2; ++side)
    {
        const NImage& preview = previews[side];
        if (!preview.valid)
            continue;
        const RECT r = PlacePreview(side == 1, preview.width, preview.height, x0, x1, zh, client.top, client.right,
                                    client.bottom, ImageAreaMargins.top, ImageAreaMargins.bottom);
        previewRects[side] = r;
        const bool hot = PtInRect(&r, cursor) != 0;
        // Drawn smoothly while the user looks at it: under the cursor, or with its side's strip shown.
        const bool watched = hot || host.HoverStripAlpha(side) > 250;
        const int w = r.right - r.left, h = r.bottom - r.top;
        // Filtering is kept for previews without alpha and below 16 million pixels: 4000 x 3000
        // qualifies, 5000 x 4000 does not. The rest take the plain stretch, which also handles the
        // alpha.
        if (preview.bitCount != 32 && static_cast<long long>(preview.width) * preview.height < kPreviewFilteredPixels &&
            watched)
            preview.BltImageFiltered(dc, r.left, r.top, w, h, 0);
        else
            AlphaBlendImageStretched(dc, r.left, r.top, w, h, preview, 255, preview.bitCount == 32 ? AC_SRC_ALPHA : 0);
        if (hot)
            DrawRectOutlineDC(dc, r.left, r.top, r.right, r.bottom, previewFrameWidth, previewColor);
    }
    return true;
}
