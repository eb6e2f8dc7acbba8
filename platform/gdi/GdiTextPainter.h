#pragma once
// Inside of the drawing layer: glyph coverage and solid rectangles painted in one colour onto a
// bitmap of any depth, inside a set of device clip rectangles. Grey coverage blends the colour
// into the pixel; a pixel that takes any colour gets alpha 0 on 32-bit bitmaps, as GDI leaves it.
#include "platform/gdi/GdiFontFace.h"
#include "platform/gdi/GdiInternal.h"

#include <vector>

class GdiTextPainter
{
public:
    // The clip rectangles are in device pixels; they are cut to the bitmap.
    GdiTextPainter(GdiSurface& surface, const std::vector<RECT>& clip);

    void Fill(RECT rect, COLORREF color);
    void Glyph(const GdiGlyph& glyph, int penX, int baselineY, COLORREF color);

private:
    void BlendSpan(int y, int x, int count, const BYTE* coverage, COLORREF color);

    GdiSurface& surface_;
    PixelFormat format_;
    std::vector<RECT> clip_;
};
