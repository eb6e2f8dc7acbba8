// The flood-fill tool's three styles over NImage::FloodFill.
#include "editor/quickfix/FloodFillTool.h"

#include "image/DrawPrimitives.h"
#include "platform/gdi/GdiBlt.h"

#include <cstring>

namespace
{
// Fills the region around a seed in one of three ways, growing it through Fill each time. A solid
// colour goes straight into the picture; the other two styles fill a 24-bit copy with a key colour
// and read the key back as a mask, so the picture itself changes only in their last steps.
// FloodFillPicture checks the picture and the seed first, and the helpers rely on that.
constexpr COLORREF kRegionKey = RGB(255, 0, 254);
constexpr COLORREF kSecondKey = RGB(254, 0, 255);

bool Fill(NImage& image, POINT seed, COLORREF colour, int t)
{
    // One tolerance is scaled into three limits: t = 2 gives 1.0, 0.2 and 0.15. At t = 0 they are
    // all 0 and the last argument is false.
    return image.FloodFill(seed.x, seed.y, colour, t * 0.5, t / 10.0, t / 10.0 * 0.75, t > 0);
}

// A 24-bit copy of the picture with the region filled with the key.
bool MarkedCopy(const NImage& picture, POINT seed, COLORREF key, int t, NImage& copy)
{
    return copy.CopyFrom(picture) && (copy.bitCount == 24 || copy.ConvertBitDepth(24, 0)) &&
           Fill(copy, seed, key, t);
}

// A grey mask of the rectangle of the copy: 255 where the key is, 0 elsewhere.
bool KeyMask(const NImage& copy, COLORREF key, const RECT& r, NImage& mask)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!mask.Create(w, h, 24, 0))
        return false;
    const BYTE b = GetBValue(key), g = GetGValue(key), red = GetRValue(key);
    for (int y = 0; y < h; ++y)
    {
        // Rows are stored bottom-up while r counts from the top: with a height of 100 and r.top =
        // 10, y = 0 reads row 89. The mask row is flipped the same way.
        const BYTE* s = copy.Row(copy.height - 1 - (r.top + y)) + r.left * 3;
        BYTE* d = mask.Row(h - 1 - y);
        for (int x = 0; x < w; ++x, s += 3, d += 3)
            if (s[0] == b && s[1] == g && s[2] == red)
                d[0] = d[1] = d[2] = 255;
    }
    return mask.ConvertToGray8();
}

bool FillTransparent(NImage& picture, POINT seed, int t)
{
    // The region is what two fills with two keys both reach: a pixel elsewhere that has the
    // fill colour, or a key, stays opaque.
    NImage first, second;
    if (!MarkedCopy(picture, seed, kRegionKey, t, first) || !MarkedCopy(picture, seed, kSecondKey, t, second))
        return false;
    const int w = picture.width, h = picture.height;
    NImage alpha;
    if (!alpha.Create(w, h, 24, RGB(255, 255, 255)))
        return false;
    for (int y = 0; y < h; ++y)
    {
        const BYTE* a = first.Row(y);
        const BYTE* b = second.Row(y);
        BYTE* m = alpha.Row(y);
        // The bytes are blue, green, red, so this asks for kRegionKey in the first copy and
        // kSecondKey in the second.
        for (int x = 0; x < w; ++x, a += 3, b += 3, m += 3)
            if (a[0] == 254 && a[1] == 0 && a[2] == 255 && b[0] == 255 && b[1] == 0 && b[2] == 254)
                m[0] = m[1] = m[2] = 0;
    }
    if (!alpha.ConvertToGray8())
        return false;
    if (picture.bitCount == 32)
    {
        NImage kept;
        if (picture.ExtractChannel(4, kept))
            for (int y = 0; y < h; ++y)
            {
                // ANDing with 0 clears the region and with 255 keeps the old alpha, so parts that
                // were already see-through do not turn opaque.
                BYTE* m = alpha.Row(y);
                const BYTE* k = kept.Row(y);
                for (int x = 0; x < w; ++x)
                    m[x] &= k[x];
            }
    }
    if (picture.bitCount != 32 && !picture.ConvertBitDepth(32, 0))
        return false;
    return picture.SetChannelFromGray8(4, alpha);
}

bool FillGradient(NImage& picture, POINT seed, const FloodFillSettings& settings)
{
    NImage copy;
    if (!MarkedCopy(picture, seed, kRegionKey, settings.tolerance, copy))
        return false;
    RECT r{};
    if (!copy.FindColorBounds(kRegionKey, &r, false))
        return false;
    // The right and bottom bounds still name the last column and row, so a region one pixel wide
    // gives 0 here and returns true with nothing drawn.
    if (!(0 < r.right - r.left && r.right - r.left < copy.width && 0 < r.bottom - r.top &&
          r.bottom - r.top < copy.height))
        return true;
    // Makes the bounds exclusive, as KeyMask and the gradient's size need: columns 10 to 19 become
    // 10 to 20, a width of 10.
    ++r.right;
    ++r.bottom;
    NImage mask, gradient;
    if (!KeyMask(copy, kRegionKey, r, mask) || !gradient.Create(r.right - r.left, r.bottom - r.top, 24, 0))
        return false;
    DrawGradientRect(gradient.dc, 0, 0, gradient.width, gradient.height, settings.colour1, settings.colour2,
                     settings.gradientStyle);
    return picture.BlendImageWithMask(gradient, mask, r.left, r.top);
}
} // namespace

bool FloodFillPicture(NImage& picture, POINT seed, const FloodFillSettings& settings)
{
    if (!picture.valid || picture.bitCount < 24 || seed.x < 0 || seed.y < 0 || seed.x >= picture.width ||
        seed.y >= picture.height)
        return false;
    switch (settings.style)
    {
    case 1:
        // The mask drops the top byte of the COLORREF, leaving just the three colour bytes.
        return Fill(picture, seed, settings.colour1 & 0xFFFFFF, settings.tolerance);
    case 2:
        return FillGradient(picture, seed, settings);
    default:
        // A style other than 1 or 2 also lands here.
        return FillTransparent(picture, seed, settings.tolerance);
    }
}
