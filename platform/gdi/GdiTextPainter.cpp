/*
 * Paints solid rectangles and glyph coverage masks in one colour onto a surface. The clip list is
 * cut to the bitmap once, at construction, and both paint calls intersect their target with each
 * kept rectangle before they touch a row, which keeps the pixel loops free of bounds checks. Glyph
 * spans blend bytes directly at 24 and 32 bits and go through the pixel format at other depths.
 */
#include "platform/gdi/GdiTextPainter.h"

#include <algorithm>

namespace
{
// Right and bottom are exclusive, so rectangles that merely touch give false; out is written
// either way.
bool Intersect(const RECT& a, const RECT& b, RECT& out)
{
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

// The colour weighted by the coverage over the target, rounded: (c a + t (255 - a)) / 255.
inline BYTE Mix(BYTE target, BYTE color, unsigned coverage)
{
    // Divides by 255 without a division: target 0, colour 255 and coverage 128 give x = 32768,
    // then (32768 + 128) >> 8 = 128.
    unsigned x = color * coverage + target * (255 - coverage) + 128;
    return static_cast<BYTE>((x + (x >> 8)) >> 8);
}
} // namespace

// Glyph blends once per clip rectangle, so overlapping rectangles would darken or thicken the
// shared pixels.
GdiTextPainter::GdiTextPainter(GdiSurface& surface, const std::vector<RECT>& clip)
    : surface_(surface), format_(surface.bitCount, surface.colors, surface.colorCount)
{
    RECT bounds = {0, 0, surface.width, surface.height};
    for (const RECT& r : clip)
        if (RECT cut; Intersect(r, bounds, cut))
            clip_.push_back(cut);
}

void GdiTextPainter::Fill(RECT rect, COLORREF color)
{
    uint32_t value = format_.FromColorRef(color);
    for (const RECT& c : clip_)
        if (RECT cut; Intersect(rect, c, cut))
            for (int y = cut.top; y < cut.bottom; ++y)
                FillPixelValues(surface_.Row(y), cut.left, cut.right - cut.left, surface_.bitCount, value);
}

void GdiTextPainter::Glyph(const GdiGlyph& glyph, int penX, int baselineY, COLORREF color)
{
    if (glyph.width == 0 || glyph.rows == 0)
        return;
    // The glyph's top counts upwards from the baseline: baseline 20, top 12 and 15 rows cover rows
    // 8 to 22.
    RECT box = {penX + glyph.left, baselineY - glyph.top, penX + glyph.left + glyph.width,
                baselineY - glyph.top + glyph.rows};
    for (const RECT& c : clip_)
    {
        RECT cut;
        if (!Intersect(box, c, cut))
            continue;
        for (int y = cut.top; y < cut.bottom; ++y)
        {
            // Skips the rows and columns the clip cut off; the mask holds one byte a pixel, with
            // rows glyph.width apart.
            const BYTE* coverage =
                glyph.coverage.data() + size_t(y - box.top) * glyph.width + (cut.left - box.left);
            BlendSpan(y, cut.left, cut.right - cut.left, coverage, color);
        }
    }
}

void GdiTextPainter::BlendSpan(int y, int x, int count, const BYTE* coverage, COLORREF color)
{
    BYTE* row = surface_.Row(y);
    BYTE r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    if (surface_.bitCount == 32 || surface_.bitCount == 24)
    {
        int step = surface_.bitCount / 8;
        BYTE* p = row + ptrdiff_t(x) * step;
        for (int i = 0; i < count; ++i, p += step)
        {
            unsigned a = coverage[i];
            if (a == 0)
                continue;
            if (a == 255)
            {
                p[0] = b;
                p[1] = g;
                p[2] = r;
                if (step == 4)
                    p[3] = 0;
                continue;
            }
            p[0] = Mix(p[0], b, a);
            p[1] = Mix(p[1], g, a);
            p[2] = Mix(p[2], r, a);
            if (step == 4)
                p[3] = 0;
        }
        return;
    }
    uint32_t solid = format_.FromColorRef(color);
    for (int i = 0; i < count; ++i)
    {
        unsigned a = coverage[i];
        if (a == 0)
            continue;
        if (a == 255)
        {
            WritePixelValue(row, x + i, surface_.bitCount, solid);
            continue;
        }
        // Packed or indexed pixels cannot be mixed as they stand, so the old value is expanded to
        // 8-bit channels, blended and converted back.
        GdiBgra d = format_.ToBgra(ReadPixelValue(row, x + i, surface_.bitCount));
        GdiBgra mixed = MakeBgra(Mix(BgraBlue(d), b, a), Mix(BgraGreen(d), g, a), Mix(BgraRed(d), r, a));
        WritePixelValue(row, x + i, surface_.bitCount, format_.FromBgra(mixed));
    }
}
