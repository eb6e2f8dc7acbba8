/*
 * Sizes, scales and decorates the pictures of a thumbnail view. A caller first asks for a target
 * rectangle (FitThumbnail, FolderPreviewPlace) and then draws into a device context with
 * Thumbnailer_ScaleImage, which lets PlanThumbnailScale choose between a quality scaler, a plain
 * stretch and a two-step reduction. JudgeCachedThumbnail decides whether a stored thumbnail can
 * serve a new size. Transparent pictures are blended over a checkerboard or a plain colour, and a
 * placeholder showing the extension can be drawn from the path alone. The functions share no state
 * beyond constants, so the order of calls matters only through the images and device contexts
 * passed in.
 */
#include "browser/ThumbnailProduction.h"

#include "base/NLogMessage.h"
#include "image/BufferScalers.h"
#include "image/NImageAlpha.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/Module.h"
#include "platform/user/Resources.h"
#include "ui/DpiHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace
{
// Below this change of a side the quality scaler is not worth its cost; above this sum of sides
// its rows would be too large, and sources above the other sum are reduced first.
constexpr int kQualityMinimumChange = 10;
constexpr long long kQualityMaximumSides = 20000;
constexpr long long kDirectSourceMaximumSides = 10000;
// Upper bound of each side of the intermediate picture.
constexpr int kReducedSide = 1500;

// Both sides shrink, both grow, or neither changes.
bool SameDirection(int fromWidth, int fromHeight, int toWidth, int toHeight)
{
    // An unchanged side counts for both directions: 100x50 to 100x20 is a shrink, while 100x50 to
    // 80x60 is neither.
    const bool shrink = toWidth <= fromWidth && toHeight <= fromHeight;
    const bool grow = toWidth >= fromWidth && toHeight >= fromHeight;
    return shrink || grow;
}

// The positive height describes rows stored bottom-up, and biSizeImage may stay 0 because the
// format is BI_RGB.
BITMAPINFO Header24(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Box-scales the image into new 24-bit rows and draws them 1:1.
void DrawBoxScaled(const NImage& image, HDC dc, int x, int y, int width, int height)
{
    if (!image.pixels)
    {
        WriteNLogMessage(u"Thumbnailer_ScaleImage::bufferSrc == NULL!");
        return;
    }
    // GDI reads rows padded to four bytes, so 50 pixels take 152 bytes and not 150. Width and
    // height must already be at least 1, which Thumbnailer_ScaleImage ensures.
    const size_t stride = static_cast<size_t>(DibStride(static_cast<uint64_t>(width), 24));
    std::unique_ptr<BYTE[]> rows(new (std::nothrow) BYTE[stride * static_cast<size_t>(height)]);
    // The allocation does not throw; on failure the target keeps what it showed before.
    if (!rows)
    {
        WriteNLogMessage(u"Thumbnailer_ScaleImage::Failed to allocate memory for storing filtered image!");
        return;
    }
    BYTE palette[768];
    const BYTE* triples = nullptr;
    if (image.bitCount <= 8)
    {
        // The scaler takes the palette as packed red, green, blue triples. All 256 entries are
        // copied whatever the bit depth; deeper pictures pass a null pointer instead.
        for (int i = 0; i < 256; ++i)
        {
            palette[3 * i] = image.palette[i].rgbtRed;
            palette[3 * i + 1] = image.palette[i].rgbtGreen;
            palette[3 * i + 2] = image.palette[i].rgbtBlue;
        }
        triples = palette;
    }
    ScaleBufferQuorrin(rows.get(), static_cast<UINT>(width), static_cast<UINT>(height), image.pixels,
                       static_cast<UINT>(image.width), static_cast<UINT>(image.height), image.bitCount, triples);
    const BITMAPINFO info = Header24(width, height);
    StretchDIBits(dc, x, y, width, height, 0, 0, width, height, rows.get(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void DrawStretched(const NImage& image, HDC dc, int x, int y, int width, int height)
{
    // COLORONCOLOR drops surplus rows and columns without averaging, which is fast but coarse. The
    // mode is not restored here.
    SetStretchBltMode(dc, COLORONCOLOR);
    image.StretchBlit(dc, x, y, width, height, SRCCOPY);
}

// One straight-alpha 32-bit pixel over a 24-bit one, rounded as premultiplying and blending would.
inline void BlendPixel(BYTE* target, const BYTE* source)
{
    // The added 127 rounds to the nearest value: source 200 over target 100 at alpha 128 gives
    // (25600 + 12700 + 127) / 255 = 150. The sum never exceeds 65152, so the result fits a byte.
    const unsigned a = source[3];
    for (int c = 0; c < 3; ++c)
        target[c] = static_cast<BYTE>((source[c] * a + target[c] * (255u - a) + 127u) / 255u);
}
} // namespace

// Leaves 8 pixels of each cell side free. The classic style fits the whole picture; the modern one
// fills the cell and lets the longer side overhang. For 1024x512 in a 136x136 cell the scales are
// 0.125 and 0.25: classic gives 128x64 at (0, 32), modern 256x128 at (-64, 0).
ThumbnailRect ComputeThumbnailRect(int pictureWidth, int pictureHeight, int cellWidth, int cellHeight, bool modern)
{
    ThumbnailRect rect;
    // Without a usable picture size the rectangle takes the full cell, at least 1x1, and this also
    // avoids a division by zero.
    if (pictureWidth <= 0 || pictureHeight <= 0)
    {
        rect.width = std::max(cellWidth, 1);
        rect.height = std::max(cellHeight, 1);
        return rect;
    }
    const double pw = pictureWidth, ph = pictureHeight;
    const double sx = (cellWidth - 8) / pw, sy = (cellHeight - 8) / ph;
    auto place = [&](double s)
    {
        rect.width = static_cast<int>(pw * s);
        rect.height = static_cast<int>(ph * s);
    };
    if (!modern)
    {
        place(std::min(sx, sy));
    }
    else
    {
        place(std::max(sx, sy));
        // Both sides share one scale, so the two minimums either bring an enlargement back to the
        // picture's own size or change nothing; the proportions survive.
        if (rect.width > 3 * cellWidth || rect.height > 3 * cellHeight)
        {
            rect.width = std::min(rect.width, pictureWidth);
            rect.height = std::min(rect.height, pictureHeight);
        }
        // Very long pictures fall back to fitting. For 2048x64 in a 136x136 cell, filling gives
        // 4096x128, the step above cuts it to 2048x64, and this one ends at 128x4.
        if (rect.width > 1000 || rect.height > 1000)
        {
            place(std::min(sx, sy));
            rect.width = std::min(rect.width, pictureWidth);
            rect.height = std::min(rect.height, pictureHeight);
        }
    }
    // A negative offset is normal in the modern style and centres the overhang. The sides are
    // raised to 1 only afterwards, so a side that was cut to 0 is centred as 0.
    rect.left = (cellWidth - rect.width - 8) >> 1;
    rect.top = (cellHeight - rect.height - 8) >> 1;
    rect.width = std::max(rect.width, 1);
    rect.height = std::max(rect.height, 1);
    return rect;
}

// An invalid picture is passed on as 0x0 and so gets the full-cell rectangle.
ThumbnailRect FitThumbnail(const NImage& picture, int cellWidth, int cellHeight, bool modern)
{
    if (!picture.valid)
        return ComputeThumbnailRect(0, 0, cellWidth, cellHeight, modern);
    return ComputeThumbnailRect(picture.width, picture.height, cellWidth, cellHeight, modern);
}

// Chooses the road from sizes alone, without touching pixels. The quality scaler needs both sides
// to change by at least 10 in the same direction: 100x100 to 95x50 fails on the width, and the
// plan keeps its default values.
ThumbnailScalePlan PlanThumbnailScale(int sourceWidth, int sourceHeight, int width, int height)
{
    ThumbnailScalePlan plan;
    width = std::max(width, 1);
    height = std::max(height, 1);
    const bool quality = SameDirection(sourceWidth, sourceHeight, width, height) &&
                         std::abs(width - sourceWidth) >= kQualityMinimumChange &&
                         std::abs(height - sourceHeight) >= kQualityMinimumChange &&
                         static_cast<long long>(width) + height <= kQualityMaximumSides &&
                         (width != sourceWidth || height != sourceHeight);
    if (!quality)
        return plan;
    if (static_cast<long long>(sourceWidth) + sourceHeight <= kDirectSourceMaximumSides)
    {
        plan.road = ThumbnailScaleRoad::Quality;
        return plan;
    }
    // The 1.0 keeps this step from enlarging. 8000x6000 gets the scale 0.1875 and becomes
    // 1500x1125.
    const double s = std::min({static_cast<double>(kReducedSide) / sourceWidth,
                               static_cast<double>(kReducedSide) / sourceHeight, 1.0});
    plan.reducedWidth = std::max(static_cast<int>(sourceWidth * s), 1);
    plan.reducedHeight = std::max(static_cast<int>(sourceHeight * s), 1);
    // The reduction can overshoot one side of the target. 12000x3000 to 1400x400 shrinks both
    // sides, but the reduced 1500x375 would have to shrink in width and grow in height, so the
    // second step is a plain stretch.
    const bool again = SameDirection(plan.reducedWidth, plan.reducedHeight, width, height) &&
                       std::abs(width - sourceWidth) > 9 && std::abs(height - sourceHeight) > 9;
    plan.road = again ? ThumbnailScaleRoad::ReducedQuality : ThumbnailScaleRoad::ReducedStretch;
    return plan;
}

// Draws the picture into the given rectangle of the device context. An invalid picture or a failed
// allocation leaves the rectangle undrawn, and the caller gets no result to tell it so.
void Thumbnailer_ScaleImage(const NImage& image, HDC dc, int x, int y, int width, int height)
{
    if (!image.valid)
        return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    const ThumbnailScalePlan plan = PlanThumbnailScale(image.width, image.height, width, height);
    switch (plan.road)
    {
    case ThumbnailScaleRoad::Stretch:
        DrawStretched(image, dc, x, y, width, height);
        return;
    case ThumbnailScaleRoad::Quality:
        DrawBoxScaled(image, dc, x, y, width, height);
        return;
    // Both reduced roads share the intermediate picture made below and differ only in the last
    // step.
    case ThumbnailScaleRoad::ReducedQuality:
    case ThumbnailScaleRoad::ReducedStretch:
        break;
    }
    NImage reduced(plan.reducedWidth, plan.reducedHeight, 24, 0);
    if (!reduced.valid || !reduced.pixels)
    {
        WriteNLogMessage(u"Thumbnailer_ScaleImage::Failed to get mempointer of tempimage!");
        return;
    }
    DrawStretched(image, reduced.dc, 0, 0, plan.reducedWidth, plan.reducedHeight);
    if (plan.road == ThumbnailScaleRoad::ReducedQuality)
        DrawBoxScaled(reduced, dc, x, y, width, height);
    else
        DrawStretched(reduced, dc, x, y, width, height);
}

// The tests run from cheapest reuse to refusal, and their order matters. One side inside the band
// is enough for a resize: a stored width of 256 allows a difference below 256 / 100 * 40 = 80, so
// a target of 200 passes. Below 100 pixels the division gives 0 and the band is empty.
CachedThumbnailVerdict JudgeCachedThumbnail(int imageWidth, int imageHeight, int targetWidth, int targetHeight,
                                            int fileWidth, int fileHeight, bool resizeOnly)
{
    if (imageWidth == targetWidth && imageHeight == targetHeight)
        return CachedThumbnailVerdict::Accept;
    // Within the band a resize looks as good as a new thumbnail (integer division, as stored sizes are).
    if (imageWidth >= targetWidth && imageWidth - targetWidth < imageWidth / 100 * 40)
        return CachedThumbnailVerdict::Resize;
    if (imageHeight >= targetHeight && imageHeight - targetHeight < imageHeight / 100 * 40)
        return CachedThumbnailVerdict::Resize;
    // From here on a caller that asked for resizing only can no longer get a refusal.
    if (resizeOnly)
        return CachedThumbnailVerdict::Resize;
    // A file no larger than the cell cannot give a better thumbnail.
    if ((targetWidth >= imageWidth && targetWidth >= fileWidth) ||
        (targetHeight >= imageHeight && targetHeight >= fileHeight))
        return CachedThumbnailVerdict::Accept;
    // A stored 100x75 for a 160x120 target and a 4000x3000 file is refused, being 60 and 45 pixels
    // off. If either side is within 4 pixels, a resize will do.
    if (std::abs(imageWidth - targetWidth) > 4 && std::abs(imageHeight - targetHeight) > 4)
        return CachedThumbnailVerdict::Refuse;
    return CachedThumbnailVerdict::Resize;
}

// Replaces a 32-bit straight-alpha picture by an opaque 24-bit one. On false the picture is
// unchanged, since all the work happens on a separate board.
bool PutOnCheckerboard(NImage& picture, COLORREF first, COLORREF second)
{
    if (!picture.valid || picture.bitCount != 32 || !picture.pixels)
        return false;
    NImage board(picture.width, picture.height, 24, 0);
    if (!board.valid || !board.pixels)
        return false;
    // Sixteen squares span the width. At 160 pixels a square is 10 wide, so the pixel at x 25, 10
    // rows from the top, has indices 2 and 1; the odd sum selects the second colour.
    const int square = std::max(picture.width / 16, 1);
    // Pixels are stored blue, green, red, the reverse of the order in COLORREF's macro names.
    const BYTE colours[2][3] = {{GetBValue(first), GetGValue(first), GetRValue(first)},
                                {GetBValue(second), GetGValue(second), GetRValue(second)}};
    for (int r = 0; r < picture.height; ++r)
    {
        // Squares count from the top-left corner, as the picture is seen.
        const int fromTop = picture.height - 1 - r;
        const BYTE* source = picture.Row(r);
        BYTE* target = board.Row(r);
        for (int x = 0; x < picture.width; ++x, source += 4, target += 3)
        {
            const BYTE* colour = colours[((x / square) + (fromTop / square)) & 1];
            target[0] = colour[0];
            target[1] = colour[1];
            target[2] = colour[2];
            BlendPixel(target, source);
        }
    }
    // The resolution has to be on the board before the swap, because the board's contents become
    // the picture. The old pixels leave with the local board.
    board.dpiX = picture.dpiX;
    board.dpiY = picture.dpiY;
    picture.Swap(board);
    return true;
}

// Gives the label in capitals, at most 15 characters. "photo.jpeg" gives "JPEG"; a null path, a
// name without a dot, or a dot that belongs to a folder, as in "a.b/file", gives "EXT". A name
// ending in a dot gives an empty text.
std::u16string PlaceholderExtension(const WCHAR* path)
{
    std::u16string_view text = path ? std::u16string_view(path) : std::u16string_view();
    const size_t dot = text.rfind(u'.');
    const size_t slash = text.find_last_of(u"/\\");
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && slash > dot))
        return u"EXT";
    std::u16string extension(text.substr(dot + 1, 15));
    // Only a to z are raised; other letters keep their case.
    for (char16_t& c : extension)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return extension;
}

// Builds the thumbnail in layers: background, faint mark, text shadow, text. Only a failure to
// create the picture returns false; without the bitmap resource the text is still drawn.
bool DrawPlaceholderThumbnail(NImage& picture, int width, int height, int bitmapResource, const WCHAR* path,
                              HFONT font, const ThumbnailColours& colours)
{
    if (!picture.Create(std::max(width, 1), std::max(height, 1), 24, colours.back))
        return false;
    const int side = ScaleByDpi(64);
    NImage mark;
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(bitmapResource),
                                                     IMAGE_BITMAP, side, side, LR_CREATEDIBSECTION));
    if (bitmap)
    {
        mark.CreateFromHBitmap(bitmap);
        // The loaded bitmap belongs to this function and is released even if the mark did not
        // become valid.
        DeleteObject(bitmap);
    }
    if (mark.valid)
    {
        // White gives way to the background so that the mark shows no white box. This must precede
        // premultiplying, which would turn half-transparent white into grey that no longer
        // matches.
        mark.ReplaceExactColor(0xFFFFFF, colours.back);
        const bool alpha = mark.bitCount == 32;
        if (alpha)
            mark.PremultiplyAlpha();
        // A mark larger than the picture gets negative offsets and is cropped around its centre.
        AlphaBlendImage(picture.dc, (picture.width - mark.width) / 2, (picture.height - mark.height) / 2, mark, 25,
                        alpha ? AC_SRC_ALPHA : 0);
    }
    const std::u16string text = PlaceholderExtension(path);
    HGDIOBJ previous = SelectObject(picture.dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(picture.dc, TRANSPARENT);
    // DT_NOPREFIX keeps an ampersand in the extension from being taken as an underline mark.
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // Same size as the text's own rectangle but moved one pixel right and down; it is drawn first
    // so the text lies over it.
    RECT shadow{1, 1, picture.width + 1, picture.height + 1};
    SetTextColor(picture.dc, colours.focusedBorder);
    DrawTextW(picture.dc, text.c_str(), static_cast<int>(text.size()), &shadow, format);
    RECT face{0, 0, picture.width, picture.height};
    SetTextColor(picture.dc, colours.text);
    DrawTextW(picture.dc, text.c_str(), static_cast<int>(text.size()), &face, format);
    // The font must leave the device context before its owner can delete it; the font itself stays
    // the caller's.
    SelectObject(picture.dc, previous);
    return true;
}

// Places up to four pictures around the cell's centre: 0 and 1 on top, 2 and 3 below, odd ones on
// the right. With a 156x192 cell, border 4 and a 512x256 picture the scale is 0.125 and the slot
// 64x32; index 0 lands at (6, 42) and index 3 at (78, 82), leaving 8 pixels between neighbours.
FolderPreviewSlot FolderPreviewPlace(int index, int pictureWidth, int pictureHeight, int cellWidth, int cellHeight,
                                     int border)
{
    FolderPreviewSlot slot;
    const double s = std::min(static_cast<double>(cellWidth / 2 - 2 * border - 6) / std::max(pictureWidth, 1),
                              static_cast<double>(cellHeight / 2 - 2 * border - 24) / std::max(pictureHeight, 1));
    // Small pictures keep their size, and a cell too small for the margins still yields at least
    // 1x1.
    slot.width = std::max(std::min(pictureWidth, static_cast<int>(pictureWidth * s)), 1);
    slot.height = std::max(std::min(pictureHeight, static_cast<int>(pictureHeight * s)), 1);
    const int line = cellHeight / 2 - 2 * border - 10;
    const bool right = index == 1 || index == 3;
    const bool bottom = index >= 2;
    slot.x = right ? cellWidth / 2 - border + 4 : cellWidth / 2 - border - slot.width - 4;
    slot.y = bottom ? line + 4 : line - 4 - slot.height;
    return slot;
}

// The match is exact, so the extension must come in lower case and without its dot. The capitals
// from PlaceholderExtension would not match.
bool IsFolderPreviewPicture(std::u16string_view extension)
{
    for (std::u16string_view known : {u"png", u"bmp", u"jpg", u"ico", u"gif", u"psd", u"tif", u"jxl", u"webp"})
        if (extension == known)
            return true;
    return false;
}

// Matches under the same rule as the picture list, and the two lists share no entry.
bool IsFolderPreviewVideo(std::u16string_view extension)
{
    for (std::u16string_view known : {u"mpg", u"wmv", u"flv", u"avi", u"mp4", u"mkv"})
        if (extension == known)
            return true;
    return false;
}

// The slot's y is the top of the shadow image; the picture itself sits 4 pixels lower. If the
// shadow cannot be created, the picture is drawn without it.
void DrawFolderPreviewPicture(NImage& preview, const NImage& picture, const FolderPreviewSlot& slot,
                              COLORREF background)
{
    if (!preview.valid || !picture.valid)
        return;
    NImage shadow(slot.width + 10, slot.height + 10, 24, background);
    if (shadow.valid)
    {
        RECT box{4, 4, slot.width + 2, slot.height + 2};
        HBRUSH black = CreateSolidBrush(0);
        FillRect(shadow.dc, &box, black);
        DeleteObject(black);
        for (int pass = 0; pass < 4; ++pass)
            shadow.ApplyKernelFilter(1);
        // Copies the shadow with its background margin, so it must come before the picture it
        // would otherwise cover. It reaches 6 pixels past the slot's right side, short of the
        // 8-pixel gap that FolderPreviewPlace leaves.
        shadow.Blit(preview.dc, slot.x - 4, slot.y, SRCCOPY);
    }
    Thumbnailer_ScaleImage(picture, preview.dc, slot.x, slot.y + 4, slot.width, slot.height);
}

// Blends in place and keeps the picture at 32 bits, unlike PutOnCheckerboard. Expects straight
// alpha; other depths are left alone.
void FlattenAlphaOver(NImage& picture, COLORREF background)
{
    if (!picture.valid || picture.bitCount != 32 || !picture.pixels)
        return;
    const BYTE colour[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (int r = 0; r < picture.height; ++r)
    {
        BYTE* p = picture.Row(r);
        for (int x = 0; x < picture.width; ++x, p += 4)
        {
            BYTE under[3] = {colour[0], colour[1], colour[2]};
            BlendPixel(under, p);
            p[0] = under[0];
            p[1] = under[1];
            p[2] = under[2];
            // With alpha at 255 a second call changes nothing, because the blend then returns the
            // source colour.
            p[3] = 255;
        }
    }
}
