/*
 * Blends pictures onto device contexts or into each other and converts 32-bit pixels between
 * straight and premultiplied alpha. Images keep straight alpha while AlphaBlend with AC_SRC_ALPHA
 * wants premultiplied colours, so the drawing methods that start from a straight picture
 * premultiply a copy of it, a row or a rectangle, and blend that. The thin AlphaBlend wrappers
 * hand over the pixels as they are and leave that step to their caller. Memory rows run bottom-up
 * and device coordinates top-down, hence the repeated height - 1 - i.
 */
#include "image/NImageAlpha.h"

#include "platform/gdi/GdiBlt.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The constant alpha applies on top of the alpha of each pixel when the format is AC_SRC_ALPHA,
// and alone when the format is 0.
BLENDFUNCTION Blend(BYTE constantAlpha, BYTE alphaFormat)
{
    return BLENDFUNCTION{AC_SRC_OVER, 0, constantAlpha, alphaFormat};
}

// floor(n / a) = (n * ceil(2^32 / a)) >> 32 exactly for n < 2^16 and a < 256, which
// spares a division per colour byte.
struct Reciprocals
{
    // 64 bits wide because the entry for alpha 1 is 2^32 itself. Entry 0 is a filler that lets
    // alpha index the table directly.
    uint64_t of[256];
    Reciprocals()
    {
        of[0] = 0;
        for (uint64_t a = 1; a < 256; ++a)
            of[a] = ((uint64_t(1) << 32) + a - 1) / a;
    }
};

// Divisions round down, so a round trip can lose a little: 200 at alpha 128 becomes 100, and
// UnpremultiplyAlpha brings back 199.
void PremultiplyRow(BYTE* p, int count)
{
    for (int x = 0; x < count; ++x, p += 4)
    {
        unsigned a = p[3];
        p[0] = static_cast<BYTE>(p[0] * a / 255);
        p[1] = static_cast<BYTE>(p[1] * a / 255);
        p[2] = static_cast<BYTE>(p[2] * a / 255);
    }
}
} // namespace

// Works on a copy because premultiplying overwrites the colours and the source must stay straight.
// A source below 32 bits draws nothing, and the caller is not told.
void NImage::DrawImageAlpha(const NImage& source, int x, int y, int opacity)
{
    if (!source.valid || source.bitCount != 32)
        return;
    NImage copy;
    if (!copy.CopyFrom(source))
        return;
    BYTE constant = static_cast<BYTE>(std::clamp(opacity, 0, 255));
    // Row i counts from the picture's top; its memory row is height - 1 - i.
    for (int i = 0; i < copy.height; ++i)
    {
        PremultiplyRow(copy.Row(copy.height - 1 - i), copy.width);
        AlphaBlend(dc, x, y + i, copy.width, 1, copy.dc, 0, i, copy.width, 1, Blend(constant, AC_SRC_ALPHA));
    }
}

bool NImage::BlendImageWithMask(const NImage& source, const NImage& mask, int x, int y)
{
    if (!valid || !source.valid || !mask.valid)
        return false;
    if ((bitCount != 24 && bitCount != 32) || (source.bitCount != 24 && source.bitCount != 32))
        return false;
    if (mask.width != source.width || mask.height != source.height || mask.bitCount < 8)
        return false;
    // Only the size has to fit, not the position: a source hanging over an edge is blended where
    // it overlaps, one larger than this image in either direction is refused.
    if (width < source.width || height < source.height)
        return false;
    // Overlap in top-down picture coordinates of this image.
    int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    // The sums are 64-bit so that a position near the int limit cannot overflow. With a width of
    // 100 and a source 40 wide at x = -10, columns 0 to 29 are written from source columns 10 to
    // 39.
    int64_t x1 = std::min<int64_t>(width, int64_t(x) + source.width);
    int64_t y1 = std::min<int64_t>(height, int64_t(y) + source.height);
    if (x0 >= x1 || y0 >= y1)
        return false;
    int targetBytes = bitCount / 8, sourceBytes = source.bitCount / 8, maskBytes = mask.bitCount / 8;
    for (int64_t ty = y0; ty < y1; ++ty)
    {
        int sy = static_cast<int>(ty - y);
        BYTE* t = Row(static_cast<int>(height - 1 - ty));
        const BYTE* s = source.Row(source.height - 1 - sy);
        const BYTE* m = mask.Row(mask.height - 1 - sy);
        for (int64_t tx = x0; tx < x1; ++tx)
        {
            int sx = static_cast<int>(tx - x);
            int weight = m[sx * maskBytes];
            if (weight == 0)
                continue;
            BYTE* tp = t + tx * targetBytes;
            const BYTE* sp = s + sx * sourceBytes;
            // Weight 255 copies exactly. Otherwise 100 towards 200 at weight 128 gives 100 + 100 *
            // 128 / 255 = 150; the difference is a signed int, so darker sources work too. The
            // alpha byte of a 32-bit target is left alone.
            for (int c = 0; c < 3; ++c)
                tp[c] = weight == 255 ? sp[c] : static_cast<BYTE>(tp[c] + (sp[c] - tp[c]) * weight / 255);
        }
    }
    return true;
}

bool DrawImageRectAlpha(HDC dc, int x, int y, int width, int height, const NImage& image, int sourceX,
                        int sourceY, int sourceWidth, int sourceHeight, BYTE constantAlpha, BYTE alphaFormat)
{
    // At other depths neither the constant alpha nor the format has any effect.
    if (image.bitCount != 32)
        return StretchBlt(dc, x, y, width, height, image.dc, sourceX, sourceY, sourceWidth, sourceHeight,
                          SRCCOPY) != 0;
    // Parts of the rectangle outside the image stay red with alpha 0, which premultiplies to nothing.
    NImage part;
    if (!part.Create(sourceWidth, sourceHeight, 32, RGB(255, 0, 0)))
        return false;
    // The copy is made at the rectangle's own size and scaled only by the AlphaBlend below, so the
    // scaling sees colours already weighted by their alpha.
    StretchBlt(part.dc, 0, 0, sourceWidth, sourceHeight, image.dc, sourceX, sourceY, sourceWidth, sourceHeight,
               SRCCOPY);
    part.PremultiplyAlpha();
    return AlphaBlend(dc, x, y, width, height, part.dc, 0, 0, sourceWidth, sourceHeight,
                      Blend(constantAlpha, alphaFormat)) != 0;
}

// With AC_SRC_ALPHA the caller must have premultiplied the image, as ReduceBitDepth and
// CopyPixelsAs do.
BOOL AlphaBlendImage(HDC dc, int x, int y, const NImage& image, BYTE constantAlpha, BYTE alphaFormat)
{
    return AlphaBlend(dc, x, y, image.width, image.height, image.dc, 0, 0, image.width, image.height,
                      Blend(constantAlpha, alphaFormat));
}

BOOL AlphaBlendImageStretched(HDC dc, int x, int y, int width, int height, const NImage& image, BYTE constantAlpha,
                              BYTE alphaFormat)
{
    return AlphaBlend(dc, x, y, width, height, image.dc, 0, 0, image.width, image.height,
                      Blend(constantAlpha, alphaFormat));
}

BOOL AlphaBlendDC(HDC dc, int x, int y, int width, int height, HDC sourceDc, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, BYTE constantAlpha, BYTE alphaFormat)
{
    return AlphaBlend(dc, x, y, width, height, sourceDc, sourceX, sourceY, sourceWidth, sourceHeight,
                      Blend(constantAlpha, alphaFormat));
}

// Nothing records that a picture is premultiplied, so a second call would darken it again. The
// answer is true even when there was nothing to do.
bool NImage::PremultiplyAlpha()
{
    if (valid && bitCount == 32)
        for (int r = 0; r < height; ++r)
            PremultiplyRow(Row(r), width);
    return true;
}

void NImage::FlattenAlphaOnBackground(COLORREF background)
{
    if (!valid || bitCount != 32 || !pixels)
        return;
    NImage under, row;
    // One-row working pictures avoid a second full-size picture. When they cannot be had, the
    // picture stays unflattened without any report.
    if (!under.Create(width, 1, 32, background) || !row.Create(width, 1, 32, 0))
        return;
    const size_t bytes = static_cast<size_t>(width) * 4;
    for (int r = height - 1; r >= 0; --r)
    {
        // The previous blend left its composite in this row, so the background has to be renewed
        // each time.
        under.Fill(background);
        std::copy_n(Row(r), bytes, row.Row(0));
        PremultiplyRow(row.Row(0), width);
        AlphaBlend(under.dc, 0, 0, width, 1, row.dc, 0, 0, width, 1, Blend(255, AC_SRC_ALPHA));
        std::copy_n(under.Row(0), bytes, Row(r));
    }
}

bool NImage::UnpremultiplyAlpha()
{
    if (!valid || bitCount != 32)
        return true;
    static const Reciprocals reciprocals;
    for (int r = 0; r < height; ++r)
    {
        BYTE* p = Row(r);
        for (int x = 0; x < width; ++x, p += 4)
        {
            unsigned a = p[3];
            // At alpha 0 the colour cannot be recovered, and at 255 it is already the straight
            // one.
            if (a == 0 || a == 255)
                continue;
            uint64_t m = reciprocals.of[a];
            // A colour above its alpha was not premultiplied; it saturates instead of wrapping.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<BYTE>(std::min<uint64_t>(255, (p[c] * 255u * m) >> 32));
        }
    }
    return true;
}

// One non-zero alpha byte is enough, so a fully opaque picture counts as having alpha; false at 32
// bits means that the whole channel is zero.
bool NImage::HasAlpha() const
{
    if (!valid || bitCount != 32)
        return false;
    for (int r = 0; r < height; ++r)
    {
        const BYTE* p = Row(r);
        for (int x = 0; x < width; ++x)
            if (p[4 * x + 3] != 0)
                return true;
    }
    return false;
}
