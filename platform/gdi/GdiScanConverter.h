#pragma once
// The one coverage rasteriser of the drawing layer. It is aliased, as GDI is: a pixel is covered
// when its centre (x + 0.5, y + 0.5) lies inside the shape, a centre on a left or top edge counts
// as inside and one on a right or bottom edge as outside, so shapes that share an edge never
// share a pixel. Coverage comes out as a region, which the DC clip then cuts and the
// compositor fills; regions, fills and wide pens therefore agree pixel for pixel.
#include "platform/gdi/PixmanRegion.h"

#include "platform/gdi/GdiTypes.h"

#include <vector>

struct GdiPointF
{
    double x = 0;
    double y = 0;
};

// Closed figures: counts[i] points each, taken one after the other from points.
struct GdiFigures
{
    std::vector<GdiPointF> points;
    std::vector<int> counts;

    void Add(const GdiPointF* p, int n)
    {
        points.insert(points.end(), p, p + n);
        counts.push_back(n);
    }
};

// Most boxes one converted shape may have: beyond it the result is refused (false) instead of
// taking memory without bound; 4 M boxes is 64 MB.
constexpr size_t kMaxScanBoxes = size_t(1) << 22;

// Covers the pixels inside the figures by the fill rule (ALTERNATE: odd crossings, WINDING:
// non-zero winding); only pixels inside `bounds` are looked at. False when too complex.
bool ScanFigures(const GdiFigures& figures, int fillMode, const RECT& bounds, PixmanRegion& out);
inline bool ScanPolygon(const GdiPointF* points, int count, int fillMode, const RECT& bounds, PixmanRegion& out)
{
    GdiFigures f;
    f.Add(points, count);
    return ScanFigures(f, fillMode, bounds, out);
}
// The rectangle (left, top, right, bottom) with corners rounded by ellipses of ew x eh pixels
// (clamped to the rectangle; the whole rectangle gives its ellipse). Edges are in pixel-corner
// coordinates, so (0, 0, 4, 4) covers at most pixels 0 to 3.
bool ScanRoundRect(double left, double top, double right, double bottom, double ew, double eh, const RECT& bounds,
                   PixmanRegion& out);

// A rectangle wide enough for any shape this layer takes without the result leaving 32 bits.
constexpr RECT kUnboundedScan = {-(1 << 27), -(1 << 27), 1 << 27, 1 << 27};
