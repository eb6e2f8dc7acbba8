#pragma once
// Inside of the drawing layer: the compositor of the drawing calls. Coverage arrives as a
// region in pixels of the target surface; it is cut by the DC's clip and painted with a solid
// colour or a brush's pattern through the DC's raster operation (R2_ codes) or a ROP3 code.
// Raster operations act bitwise on pixel values (palette indexes on indexed targets), cut to
// the bits the depth keeps.
#include "platform/gdi/GdiInternal.h"

#include <memory>
#include <optional>
#include <vector>

#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

struct GdiDrawTarget
{
    std::shared_ptr<GdiDc> dc;
    std::shared_ptr<GdiBitmap> bitmap;
    GdiTransform transform;           // logical to surface pixels
    std::optional<PixmanRegion> clip; // surface pixels that may change; none: all
    RECT bounds = {};                 // the surface

    GdiSurface& Surface() const { return bitmap->surface; }
    // Cuts coverage to what the target lets change.
    void Cut(PixmanRegion& area) const
    {
        area.IntersectRect(bounds);
        if (clip)
            area.Intersect(*clip);
    }
};

// False for a null or stale DC (ERROR_INVALID_HANDLE).
bool GetDrawTarget(HDC dc, GdiDrawTarget& target);

// R2_ code (1 to 16) on a pen value and a target value.
uint32_t ApplyRop2(int code, uint32_t pen, uint32_t target);
// ROP3 code (the byte of the raster operation) on pattern, source and target values.
uint32_t ApplyRop3(unsigned code, uint32_t pattern, uint32_t source, uint32_t target);

// What a region is painted with: one value, or a pattern repeated from an origin; pattern
// pixels may be left out (the gaps of a hatch in TRANSPARENT mode).
class GdiPaint
{
public:
    GdiPaint() = default;
    static GdiPaint Solid(PixelFormat& format, COLORREF color);
    // Null brush: none. origin is the brush origin in surface pixels.
    static GdiPaint FromBrush(const GdiBrush& brush, const GdiDcState& state, POINT origin, PixelFormat& format);

    bool IsNone() const { return none_; }
    bool IsSolid() const { return !none_ && width_ == 0; }
    uint32_t Value() const { return value_; }
    // The values of pixels x .. x + n - 1 of row y; skip[i] set where nothing is painted.
    void Row(int y, int x, int n, uint32_t* values, bool* skip) const;

private:
    bool none_ = true;
    uint32_t value_ = 0;
    int width_ = 0, height_ = 0;
    POINT origin_ = {0, 0};
    std::vector<uint32_t> values_;
    std::vector<bool> skip_;
};

// Paints the area (already cut to the target) with the R2_ code.
void PaintRegion(GdiSurface& surface, const PixmanRegion& area, const GdiPaint& paint, int rop2);
// Paints the area with a ROP3 code that takes no source.
void PaintRegionRop3(GdiSurface& surface, const PixmanRegion& area, const GdiPaint& paint, unsigned code);
