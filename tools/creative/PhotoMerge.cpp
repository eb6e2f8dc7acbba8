// The photo merge's page: every chosen picture enlarged to cover the page and blended over it with
// one opacity, then the colour look; and the job that saves it.
#include "tools/creative/PhotoMerge.h"

#include "base/AppSettings.h"
#include "fileops/MediaOpening.h"
#include "imagefile/ImageFileFactory.h"
#include "tools/creative/CreativeSupport.h"

#include <algorithm>
#include <memory>
#include <vector>

PhotoMergeSettings PhotoMergeSettingsFromApp()
{
    PhotoMergeSettings s;
    s.orientation = AppSettings.PhotoMergeOrientation == 0 ? 0 : 1;
    s.colorBackground = static_cast<COLORREF>(AppSettings.PhotoMergeColorBackground) & 0xFFFFFF;
    s.colorEffect = AppSettings.PhotoMergeColorEffect != 0;
    s.mirrorEffect = AppSettings.PhotoMergeMirrorEffect != 0;
    return s;
}

void StorePhotoMergeSettings(const PhotoMergeSettings& s)
{
    AppSettings.PhotoMergeOrientation = s.orientation;
    AppSettings.PhotoMergeColorBackground = static_cast<int>(s.colorBackground);
    AppSettings.PhotoMergeColorEffect = s.colorEffect ? 1 : 0;
    AppSettings.PhotoMergeMirrorEffect = s.mirrorEffect ? 1 : 0;
}

SIZE PhotoMergePageSize(int dpi, int orientation)
{
    const LONG longSide = static_cast<LONG>(11.692913385839399 * dpi);
    const LONG shortSide = static_cast<LONG>(8.267716535442 * dpi);
    return orientation == 1 ? SIZE{longSide, shortSide} : SIZE{shortSide, longSide};
}

int PhotoMergeAlpha(size_t n)
{
    if (n == 0)
        return 255;
    return std::max(1, static_cast<int>(255 / n));
}

namespace
{
// (s * k + d * rest) / 255 rounded to nearest, without a division.
inline BYTE Mix(unsigned s, unsigned d, unsigned k, unsigned rest)
{
    const unsigned t = s * k + d * rest + 128;
    return static_cast<BYTE>((t + (t >> 8)) >> 8);
}

// Source over page with one opacity, each page pixel taking the picture's pixel under its centre:
// what AlphaBlend does for COLORONCOLOR, in one pass over the rows, since a page at 600 DPI has
// 35 million pixels.
void BlendStretched(NImage& page, const NImage& picture, int x, int y, int sw, int sh, int alpha)
{
    const int left = std::max(0, x), right = std::min(page.width, x + sw);
    const int top = std::max(0, y), bottom = std::min(page.height, y + sh);
    if (left >= right || top >= bottom)
        return;
    const int step = picture.bitCount / 8;
    std::vector<int> columns(static_cast<size_t>(right - left));
    for (int dx = left; dx < right; ++dx)
        columns[dx - left] = static_cast<int>((2LL * (dx - x) + 1) * picture.width / (2LL * sw)) * step;
    const unsigned k = static_cast<unsigned>(alpha), rest = 255 - k;
    for (int dy = top; dy < bottom; ++dy)
    {
        const int sy = static_cast<int>((2LL * (dy - y) + 1) * picture.height / (2LL * sh));
        const BYTE* from = picture.Row(picture.height - 1 - sy);
        BYTE* to = page.Row(page.height - 1 - dy) + 3 * left;
        for (int i = 0; i < right - left; ++i, to += 3)
        {
            const BYTE* p = from + columns[i];
            to[0] = Mix(p[0], to[0], k, rest);
            to[1] = Mix(p[1], to[1], k, rest);
            to[2] = Mix(p[2], to[2], k, rest);
        }
    }
}

// The picture enlarged to cover the page: upright it covers the page's width and 1.2 times its
// height, lying 1.3 times its width and its height; the part beyond the page is cut off.
void BlendOntoPage(NImage& page, const NImage& picture, bool lying, int alpha)
{
    const int w = page.width, h = page.height;
    double k;
    int box;
    if (lying)
    {
        box = static_cast<int>(1.3 * w);
        k = std::max(static_cast<double>(box) / picture.width, static_cast<double>(h) / picture.height);
    }
    else
    {
        box = static_cast<int>(1.2 * h);
        k = std::max(static_cast<double>(w) / picture.width, static_cast<double>(box) / picture.height);
    }
    const int sw = AtLeastOne(picture.width * k), sh = AtLeastOne(picture.height * k);
    const int x = lying ? (box - sw) >> 1 : (w - sw) >> 1;
    const int y = lying ? (h - sh) >> 1 : (box - sh) >> 1;
    BlendStretched(page, picture, x, y, sw, sh, alpha);
}
} // namespace

bool MergePhotos(CPhotoMerge& context, NImage& target, std::span<const NString> files, bool preview,
                 const PhotoMergeSettings& settings)
{
    const int dpi = preview ? kPhotoMergePreviewDpi : kPhotoMergeOutputDpi;
    context.resolution = dpi;
    const SIZE size = PhotoMergePageSize(dpi, settings.orientation);
    if (!target.Create(size.cx, size.cy, 24, settings.colorBackground))
        return false;
    target.dpiX = target.dpiY = static_cast<uint32_t>(dpi);
    const int alpha = PhotoMergeAlpha(files.size());
    const bool lying = settings.orientation == 1;
    for (size_t i = 0; i < files.size(); ++i)
    {
        std::unique_ptr<NImageFile> file;
        if (!LoadMedia(file, files[i], preview, true) || !file)
            return false;
        NImage& picture = file->image;
        if (!picture.valid || picture.width < 1 || picture.height < 1)
            return false;
        if (picture.bitCount < 24 && (!picture.ConvertBitDepth(24, 1) || picture.bitCount < 24))
            return false;
        if (settings.mirrorEffect && i % 2 == 1)
            picture.MirrorHorizontal();
        BlendOntoPage(target, picture, lying, alpha);
    }
    if (settings.colorEffect)
    {
        target.VividColors(3);
        target.SoftBlend(1, 0, 2);
    }
    return true;
}

bool MergePhotos(CPhotoMerge& context, NImage& target, std::span<const NString> files, bool preview)
{
    return MergePhotos(context, target, files, preview, PhotoMergeSettingsFromApp());
}

bool CreatePhotoMerge(CPhotoMerge& context, const WCHAR* outputPath, std::span<const NString> files,
                      const PhotoMergeSettings& settings, bool preview)
{
    if (!outputPath || !*outputPath)
        return false;
    NImage page;
    return MergePhotos(context, page, files, preview, settings) &&
           SaveImageFile(&page, outputPath, 0, nullptr) == kImageFileNoError;
}
