/*
 * Paints regions onto surfaces through raster operations. A drawing call first obtains its target,
 * cuts its coverage to it, turns a brush or colour into a paint, and passes region and paint on.
 * Paints hold pixel values already converted to the target's format, so one made for a surface
 * does not fit another depth or colour table. Plain solid copies take a short fill path; the rest
 * goes run by run through one loop that reads the target only when the operation depends on it.
 */
#include "platform/gdi/GdiRaster.h"

#include "platform/gdi/GdiPens.h"
#include "platform/kernel/WinError.h"

#include <algorithm>

namespace
{
// The % operator gives a negative remainder for a negative a, which would index before the
// pattern. Mod(-3, 8) is 5. m must be positive.
int Mod(int64_t a, int m)
{
    int64_t r = a % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

// Row y of an 8 x 8 hatch: bit x set where the hatch line is.
BYTE HatchRow(ULONG_PTR hatch, int y)
{
    // The leftmost pixel is the top bit, 0x80. In row 2 the forward diagonal is 0x20, column 2,
    // and the backward one 0x04, column 5.
    BYTE horizontal = y == 0 ? 0xFF : 0;
    BYTE vertical = 0x80;
    BYTE forward = static_cast<BYTE>(0x80 >> y);  // top left to bottom right
    BYTE backward = static_cast<BYTE>(0x01 << y); // bottom left to top right
    switch (hatch)
    {
    case HS_HORIZONTAL: return horizontal;
    case HS_VERTICAL: return vertical;
    case HS_FDIAGONAL: return forward;
    case HS_BDIAGONAL: return backward;
    case HS_CROSS: return static_cast<BYTE>(horizontal | vertical);
    case HS_DIAGCROSS: return static_cast<BYTE>(forward | backward);
    default: return 0;
    }
}

// Calls op(y, x, n) for each row of each box. Boxes exclude x2 and y2, so x1 = 3 and x2 = 7 give a
// run of 4 pixels.
template <class Op> void ForEachRun(const PixmanRegion& area, Op&& op)
{
    int count = 0;
    const pixman_box32_t* boxes = area.Boxes(count);
    for (int i = 0; i < count; ++i)
        for (int y = boxes[i].y1; y < boxes[i].y2; ++y)
            op(y, boxes[i].x1, boxes[i].x2 - boxes[i].x1);
}

template <class Combine>
void Paint(GdiSurface& surface, const PixmanRegion& area, const GdiPaint& paint, bool usesTarget, Combine&& combine)
{
    if (paint.IsNone())
        return;
    PixelFormat format(surface.bitCount, surface.colors, surface.colorCount);
    uint32_t mask = format.ValueMask();
    std::vector<uint32_t> pen, target;
    std::unique_ptr<bool[]> skip;
    size_t capacity = 0;
    ForEachRun(area, [&](int y, int x, int n) {
        // The buffers only grow and are reused by later runs. skip is a bool array because
        // vector<bool> packs its bits and cannot hand out the bool pointer that Row fills.
        if (size_t(n) > capacity)
        {
            capacity = size_t(n);
            pen.resize(capacity);
            target.resize(capacity);
            skip.reset(new bool[capacity]);
        }
        BYTE* row = surface.Row(y);
        if (paint.IsSolid())
        {
            std::fill_n(pen.begin(), n, paint.Value());
            std::fill_n(skip.get(), n, false);
        }
        else
            paint.Row(y, x, n, pen.data(), skip.get());
        if (usesTarget)
            ReadPixelValues(row, x, n, surface.bitCount, target.data());
        // Without usesTarget the target buffer holds leftovers, which is harmless only because
        // combine then does not depend on them. The mask removes bits the depth lacks: on 4 bits,
        // ~5 is cut to 10.
        for (int i = 0; i < n; ++i)
            if (!skip[i])
                target[i] = combine(pen[i], target[i]) & mask;
        // The whole run can be written back when skipped pixels hold their old value, or when
        // nothing is skipped. Otherwise their entries are leftovers, so the painted pixels are
        // written one at a time.
        if (usesTarget || paint.IsSolid())
        {
            WritePixelValues(row, x, n, surface.bitCount, target.data());
            return;
        }
        for (int i = 0; i < n; ++i)
            if (!skip[i])
                WritePixelValue(row, x + i, surface.bitCount, target[i]);
    });
}

bool Rop2UsesTarget(int code)
{
    // Compares the results for D = 0 and D = 1 under each pen bit; a difference means the target
    // matters. R2_COPYPEN (13) has truth 1100 and gives 0, R2_XORPEN (7) has 0110 and gives 5.
    unsigned truth = static_cast<unsigned>(code - 1) & 15;
    return ((truth >> 1) ^ truth) & 5;
}
} // namespace

bool GetDrawTarget(HDC hdc, GdiDrawTarget& t)
{
    t.dc = LookupGdiDc(hdc);
    if (!t.dc)
        return false;
    t.bitmap = DcSurfaceBitmap(*t.dc);
    if (!t.bitmap)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    t.transform = SurfaceTransform(*t.dc);
    t.clip = DcDeviceClip(*t.dc, t.bitmap->surface);
    // A bitmap that is not drawable gets empty bounds. The call still succeeds, and Cut then
    // removes all coverage.
    t.bounds = RECT{0, 0, t.bitmap->drawable ? t.bitmap->surface.width : 0,
                    t.bitmap->drawable ? t.bitmap->surface.height : 0};
    return true;
}

uint32_t ApplyRop2(int code, uint32_t p, uint32_t d)
{
    switch (code)
    {
    case R2_COPYPEN: return p;
    case R2_XORPEN: return p ^ d;
    case R2_NOT: return ~d;
    case R2_NOP: return d;
    default:
    {
        // Bit m of code - 1 is the result for P = bit 1 and D = bit 0 of m.
        unsigned truth = static_cast<unsigned>(code - 1) & 15;
        // Collects one term for each set truth bit. R2_MASKPEN (9) has truth 1000, so only m = 3
        // adds its term, p & d. Bits above the surface's depth are not cut here; Paint does that.
        uint32_t r = 0;
        for (unsigned m = 0; m < 4; ++m)
            if (truth & (1u << m))
                r |= ((m & 2) ? p : ~p) & ((m & 1) ? d : ~d);
        return r;
    }
    }
}

uint32_t ApplyRop3(unsigned code, uint32_t p, uint32_t s, uint32_t d)
{
    // Bit m of the code is the result for P = bit 2, S = bit 1 and D = bit 0 of m.
    uint32_t r = 0;
    // Code 0x5A sets bits 1, 3, 4 and 6, the cases where P and D differ whatever S is, so the
    // result is p ^ d.
    for (unsigned m = 0; m < 8; ++m)
        if (code & (1u << m))
            r |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
    return r;
}

GdiPaint GdiPaint::Solid(PixelFormat& format, COLORREF color)
{
    // width_ stays 0, and that is what marks a paint as solid.
    GdiPaint paint;
    paint.none_ = false;
    paint.value_ = format.FromColorRef(color);
    return paint;
}

GdiPaint GdiPaint::FromBrush(const GdiBrush& brush, const GdiDcState& state, POINT origin, PixelFormat& format)
{
    // The default paint is none, and painting with it changes nothing.
    if (brush.hollow || brush.style == BS_NULL)
        return GdiPaint();
    if (brush.style == BS_SOLID)
        return Solid(format, brush.color);
    GdiPaint paint;
    paint.none_ = false;
    paint.origin_ = origin;
    if (brush.style == BS_HATCHED)
    {
        paint.width_ = paint.height_ = 8;
        paint.values_.resize(64);
        paint.skip_.resize(64);
        // Both colours are converted once, before the cells are filled. In TRANSPARENT mode the
        // gaps still get a value, but skip_ keeps it from being painted.
        uint32_t line = format.FromColorRef(brush.color);
        uint32_t space = format.FromColorRef(state.bkColor);
        bool transparent = state.bkMode == TRANSPARENT;
        for (int y = 0; y < 8; ++y)
        {
            BYTE bits = HatchRow(brush.hatch, y);
            for (int x = 0; x < 8; ++x)
            {
                bool on = (bits & (0x80 >> x)) != 0;
                paint.values_[y * 8 + x] = on ? line : space;
                paint.skip_[y * 8 + x] = !on && transparent;
            }
        }
        return paint;
    }
    // A pattern of width 0 would pass for a solid paint, so a brush without pixels becomes none.
    if (brush.pattern.empty())
        return GdiPaint();
    paint.width_ = brush.patternWidth;
    paint.height_ = brush.patternHeight;
    paint.values_.resize(brush.pattern.size());
    paint.skip_.assign(brush.pattern.size(), false);
    if (brush.monochrome)
    {
        // The DC's colours are applied here, not when the brush is made, so one monochrome brush
        // can look different in each DC.
        uint32_t zero = format.FromColorRef(state.textColor), one = format.FromColorRef(state.bkColor);
        for (size_t i = 0; i < brush.pattern.size(); ++i)
            paint.values_[i] = brush.pattern[i] ? one : zero;
    }
    else
        format.FromBgra(brush.pattern.data(), static_cast<int>(brush.pattern.size()), paint.values_.data());
    return paint;
}

void GdiPaint::Row(int y, int x, int n, uint32_t* values, bool* skip) const
{
    // Valid for patterned paints only, as a zero size would divide by zero. The subtraction is
    // done in 64 bits to avoid overflow. With width 8, origin 3 and x = 1 the run starts in column
    // 6, then wraps from 7 to 0.
    int py = Mod(int64_t(y) - origin_.y, height_);
    const uint32_t* row = values_.data() + size_t(py) * width_;
    size_t base = size_t(py) * width_;
    int px = Mod(int64_t(x) - origin_.x, width_);
    for (int i = 0; i < n; ++i)
    {
        values[i] = row[px];
        skip[i] = skip_[base + px];
        if (++px == width_)
            px = 0;
    }
}

void PaintRegion(GdiSurface& surface, const PixmanRegion& area, const GdiPaint& paint, int rop2)
{
    if (rop2 == R2_NOP || area.IsEmpty())
        return;
    // A solid copy needs neither the old pixels nor a skip list, so each run is filled directly.
    if (rop2 == R2_COPYPEN && paint.IsSolid())
    {
        ForEachRun(area, [&](int y, int x, int n) { FillPixelValues(surface.Row(y), x, n, surface.bitCount, paint.Value()); });
        return;
    }
    Paint(surface, area, paint, Rop2UsesTarget(rop2), [rop2](uint32_t p, uint32_t d) { return ApplyRop2(rop2, p, d); });
}

void PaintRegionRop3(GdiSurface& surface, const PixmanRegion& area, const GdiPaint& paint, unsigned code)
{
    // 0xAA is the code whose result is the target itself.
    if (code == 0xAA || area.IsEmpty())
        return;
    // Each test pairs the code's bits that differ in one input only. For 0x5A both are true; for
    // 0xF0 only the pattern counts; for 0x55 only the target does.
    bool usesTarget = (((code >> 1) ^ code) & 0x55) != 0;
    bool usesPattern = (((code >> 4) ^ code) & 0x0F) != 0;
    if (!usesPattern)
    {
        // BLACKNESS, WHITENESS, DSTINVERT: the pattern does not matter, only its presence.
        PixelFormat format(surface.bitCount, surface.colors, surface.colorCount);
        // Paint returns at once for a none paint, yet these codes must work with a null brush too.
        // A solid 0 gets past that test, and the operation ignores its value.
        GdiPaint any = GdiPaint::Solid(format, 0);
        Paint(surface, area, any, usesTarget, [code](uint32_t, uint32_t d) { return ApplyRop3(code, 0, 0, d); });
        return;
    }
    // PATCOPY of a solid brush (every FillRect of a plain colour) is a plain fill.
    if (code == 0xF0 && paint.IsSolid())
    {
        ForEachRun(area, [&](int y, int x, int n) { FillPixelValues(surface.Row(y), x, n, surface.bitCount, paint.Value()); });
        return;
    }
    Paint(surface, area, paint, usesTarget, [code](uint32_t p, uint32_t d) { return ApplyRop3(code, p, 0, d); });
}
