#pragma once
// Inside of the drawing layer: figures and the pen. Figures are polylines in surface pixels,
// a pixel's centre at integer coordinates (the pen's path runs through pixel centres).
//
// A thin (cosmetic) pen draws each segment from its first pixel up to, not including, its last:
// for a segment of n steps along its major axis, step i sets the pixel whose minor coordinate is
// the start's plus round(i * minor delta / n), halves rounding up. A closed figure draws all its
// segments, so every vertex once. A wide pen covers the pixels whose centres lie inside the
// outline of the segments, their joins and the caps (the coverage rule of GdiScanConverter.h).
// Fills cover the pixels whose centres lie inside the figures, left and top edges included, so
// a figure's right and bottom pixel centres stay outside its fill: the pen closes that edge.
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiScanConverter.h"

#include <vector>

struct GdiFigure
{
    std::vector<GdiPointF> points;
    bool closed = false;
};

struct GdiPenSpec
{
    bool none = false;
    bool thin = true;
    bool insideFrame = false;
    double width = 1; // surface pixels (wide pens)
    DWORD cap = 0;    // PS_ENDCAP_ bits
    DWORD join = 0;   // PS_JOIN_ bits
    double miterLimit = 10;
    std::vector<double> dashes; // on, off, on, ...; empty: solid (thin pens: pixels)
    COLORREF color = 0;
    std::shared_ptr<GdiBrush> paint; // of a geometric pen with a brush other than solid
};

// The DC's pen as it draws through the transform.
GdiPenSpec DcPenSpec(const GdiDcState& state, const GdiTransform& transform);

// Pixels gathered one by one inside bounds. Repeats are folded as they come (in a bit mask of
// the bounds once many arrive, else by sorting batches), so memory stays bounded however many
// pixels a call draws: a million segments across a surface cost no more than the surface.
class PixelSet
{
public:
    explicit PixelSet(const RECT& bounds) : bounds_(bounds) {}
    void Add(LONG x, LONG y)
    {
        batch_.push_back(POINT{x, y});
        if (batch_.size() >= kBatch)
            Flush();
    }
    PixmanRegion Take();

private:
    static constexpr size_t kBatch = size_t(1) << 16;
    void Flush();

    RECT bounds_;
    std::vector<POINT> batch_;
    std::vector<uint64_t> mask_; // a bit per pixel of the bounds, once in use
    LONG top_ = 0, bottom_ = 0;  // rows the mask holds pixels in
    PixmanRegion region_;        // what batches added when the bounds are too large for a mask
};

// Pixels of a thin pen inside bounds; the gaps of dashes go to off.
void ThinStroke(const std::vector<GdiFigure>& figures, const GdiPenSpec& pen, const RECT& bounds, PixelSet& on,
                PixelSet* off);
// Coverage of a wide pen inside bounds. False when too complex.
bool WideStroke(const std::vector<GdiFigure>& figures, const GdiPenSpec& pen, const RECT& bounds, PixmanRegion& out);
// The stroke of either kind, the gaps of thin dashes in off (when given).
bool StrokeFigures(const std::vector<GdiFigure>& figures, const GdiPenSpec& pen, const RECT& bounds, PixmanRegion& on,
                   PixmanRegion* off);
// The pixels inside the figures (all taken as closed) by ALTERNATE or WINDING.
bool FillFigures(const std::vector<GdiFigure>& figures, int fillMode, const RECT& bounds, PixmanRegion& out);
// A region of single pixels (any order, repeats allowed).
PixmanRegion PixelsToRegion(std::vector<POINT>& pixels);

struct GdiDrawTarget;
// Draws figures given in device coordinates of the DC (not yet moved by its origin): with fill,
// the brush fills them (all taken as closed) by the DC's fill mode, then, with stroke, the pen
// strokes them; the exact fill, when given, replaces the fill of the figures (surface pixels,
// uncut).
bool RenderFigures(const GdiDrawTarget& target, const std::vector<GdiFigure>& figures, bool fill,
                   const PixmanRegion* exactFill = nullptr, bool stroke = true);
// Adds figures to an open path, an open figure continuing the path's last one where it ends.
void AppendToPath(GdiPathData& path, const std::vector<GdiFigure>& figures);

// Flattening of curves, appended to out: a cubic Bezier from p0 (not added) to p3, and an
// elliptical arc of centre c and radii rx, ry from angle a0 to a1 (radians; y grows downwards,
// positive angles turn counterclockwise on the screen), both ends added.
void FlattenBezier(GdiPointF p0, GdiPointF p1, GdiPointF p2, GdiPointF p3, std::vector<GdiPointF>& out);
void FlattenArc(GdiPointF c, double rx, double ry, double a0, double a1, std::vector<GdiPointF>& out);
