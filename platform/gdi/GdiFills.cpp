/*
 * Paints areas of a DC's surface: fills, frames, inversions, gradients and control edges. A call
 * resolves its handles into a draw target, maps logical geometry through the DC's transform to a
 * region of surface pixels and cuts it to the target. Flat painting then goes to PaintRegionRop3
 * or PaintRegion with a paint and an operation code. Gradients need a colour per pixel, so they
 * write the rows of the region's boxes themselves. Frames come from subtracting a shrunken area
 * from the full one.
 */
#include "platform/gdi/GdiFills.h"

#include "platform/gdi/GdiRaster.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/gdi/GdiStroke.h"
#include "platform/gdi/SysColors.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// ROP3 codes are truth tables indexed by pattern * 4 + source * 2 + destination: 0xF0 has bits 4
// to 7 set, so the result is the pattern; 0x55 has the even bits set, so it is the inverted
// destination.
constexpr unsigned kPatCopy = 0xF0;
constexpr unsigned kDstInvert = 0x55;

// Rounds halves upwards on both sides of zero (2.5 gives 3, -2.5 gives -2), so an edge shared by
// two shapes lands on one pixel boundary. The clamp keeps the cast to int defined and leaves room
// for differences of coordinates.
int ToDevice(double v)
{
    double r = std::floor(v + 0.5);
    return static_cast<int>(std::clamp(r, -double(1 << 28), double(1 << 28)));
}

// A logical rectangle as surface pixels: corners mapped and rounded, or the pixels whose
// centres the rotated rectangle holds.
PixmanRegion SurfaceRect(const GdiDrawTarget& t, double l, double top, double r, double b)
{
    const GdiTransform& m = t.transform;
    if (m.IsAxisAligned())
    {
        // A negative scale swaps the mapped corners, so they are sorted again: with x scaled by
        // -1, 2..5 becomes -5..-2.
        int x0 = ToDevice(m.X(l, top)), y0 = ToDevice(m.Y(l, top));
        int x1 = ToDevice(m.X(r, b)), y1 = ToDevice(m.Y(r, b));
        PixmanRegion area(RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
        t.Cut(area);
        return area;
    }
    GdiPointF corners[4] = {{m.X(l, top), m.Y(l, top)}, {m.X(r, top), m.Y(r, top)}, {m.X(r, b), m.Y(r, b)},
                            {m.X(l, b), m.Y(l, b)}};
    PixmanRegion area;
    ScanPolygon(corners, 4, WINDING, t.bounds, area);
    t.Cut(area);
    return area;
}

// A region of logical units as surface pixels, cut to the target.
bool SurfaceRegion(const GdiDrawTarget& t, const PixmanRegion& logical, PixmanRegion& out)
{
    const GdiTransform& m = t.transform;
    int count = 0;
    const pixman_box32_t* boxes = logical.Boxes(count);
    if (m.IsAxisAligned() && m.m11 == 1 && m.m22 == 1)
    {
        out = logical;
        out.Translate(ToDevice(m.dx), ToDevice(m.dy));
    }
    else if (m.IsAxisAligned())
    {
        std::vector<pixman_box32_t> mapped(count);
        for (int i = 0; i < count; ++i)
        {
            int x0 = ToDevice(m.X(boxes[i].x1, boxes[i].y1)), y0 = ToDevice(m.Y(boxes[i].x1, boxes[i].y1));
            int x1 = ToDevice(m.X(boxes[i].x2, boxes[i].y2)), y1 = ToDevice(m.Y(boxes[i].x2, boxes[i].y2));
            mapped[i] = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        }
        // init_rects overwrites the struct without freeing boxes it holds, so an empty region
        // takes the old one's place first. It also sorts and merges the boxes, whose order a
        // mirroring transform breaks.
        out = PixmanRegion();
        if (count)
            pixman_region32_init_rects(out.get(), mapped.data(), count);
    }
    else
    {
        GdiFigures figures;
        for (int i = 0; i < count; ++i)
        {
            double l = boxes[i].x1, top = boxes[i].y1, r = boxes[i].x2, b = boxes[i].y2;
            GdiPointF c[4] = {{m.X(l, top), m.Y(l, top)}, {m.X(r, top), m.Y(r, top)}, {m.X(r, b), m.Y(r, b)},
                              {m.X(l, b), m.Y(l, b)}};
            // A negative determinant means that the transform mirrors and turns the corner order
            // round. Reversing the corners restores it, so the winding direction does not depend
            // on the transform.
            if (m.m11 * m.m22 - m.m12 * m.m21 < 0)
                std::reverse(c, c + 4);
            figures.Add(c, 4);
        }
        out = PixmanRegion();
        if (!figures.counts.empty() && !ScanFigures(figures, WINDING, t.bounds, out))
            return false;
    }
    t.Cut(out);
    return true;
}

GdiPaint BrushPaint(const GdiDrawTarget& t, const GdiBrush& brush)
{
    GdiSurface& s = t.Surface();
    PixelFormat format(s.bitCount, s.colors, s.colorCount);
    const GdiDcState& state = t.dc->state;
    POINT origin = {state.brushOrg.x + t.dc->origin.x, state.brushOrg.y + t.dc->origin.y};
    return GdiPaint::FromBrush(brush, state, origin, format);
}

GdiPaint DcBrushPaint(const GdiDrawTarget& t)
{
    const auto& brush = t.dc->state.brush;
    return brush ? BrushPaint(t, *brush) : GdiPaint();
}

// The pixels of the region within w of a horizontal edge or h of a vertical one.
PixmanRegion Frame(const PixmanRegion& region, int w, int h)
{
    RECT box = region.Extents();
    PixmanRegion inner = region;
    // Each pass keeps the pixels whose left and right neighbours are also inside: a span 0..10
    // with w = 2 becomes 1..9, then 2..8, leaving 0..2 and 8..10 as frame. The extents cap the
    // passes, so a huge width costs no more than the region's size.
    int64_t steps = std::min<int64_t>(w, int64_t(box.right) - box.left);
    for (int64_t i = 0; i < steps && !inner.IsEmpty(); ++i)
    {
        PixmanRegion left = inner, right = inner;
        left.Translate(-1, 0);
        right.Translate(1, 0);
        inner.Intersect(left);
        inner.Intersect(right);
    }
    // These passes go on from the horizontally shrunk shape. A pixel stays inside only if the
    // whole block reaching w sideways and h up and down lies in the region, so the inner corner of
    // an L shape is framed too.
    steps = std::min<int64_t>(h, int64_t(box.bottom) - box.top);
    for (int64_t i = 0; i < steps && !inner.IsEmpty(); ++i)
    {
        PixmanRegion up = inner, down = inner;
        up.Translate(0, -1);
        down.Translate(0, 1);
        inner.Intersect(up);
        inner.Intersect(down);
    }
    PixmanRegion frame = region;
    frame.Subtract(inner);
    return frame;
}

bool RegionCall(HDC hdc, HRGN hrgn, GdiDrawTarget& t, PixmanRegion& area)
{
    auto region = LookupGdiRegion(hrgn);
    if (!region || !GetDrawTarget(hdc, t))
        return false;
    return SurfaceRegion(t, region->region, area);
}

// The shift lines up each table entry for source 1 with its partner for source 0, and 0x33 keeps
// those four pairs; a difference means that the source matters. 0xCC gives 0x33 ^ 0xCC = 0xFF,
// masked 0x33: it reads the source. 0xF0 gives 0x3C ^ 0xF0 = 0xCC, masked 0: it does not.
bool RopUsesSource(unsigned code) { return (((code >> 2) ^ code) & 0x33) != 0; }
} // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbrush)
{
    GDI_RECORD(hdc, RecordFillRect, rect, hbrush);
    auto brush = LookupGdiBrush(hbrush);
    GdiDrawTarget t;
    if (!rect || !brush || !GetDrawTarget(hdc, t))
        return 0;
    // The emptiness test must come before mapping, because SurfaceRect sorts its corners and would
    // turn a reversed rectangle into a real area.
    if (brush->hollow || rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    PixmanRegion area = SurfaceRect(t, rect->left, rect->top, rect->right, rect->bottom);
    PaintRegionRop3(t.Surface(), area, BrushPaint(t, *brush), kPatCopy);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH hbrush)
{
    auto brush = LookupGdiBrush(hbrush);
    GdiDrawTarget t;
    if (!rect || !brush || !GetDrawTarget(hdc, t))
        return 0;
    if (brush->hollow || rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    double l = rect->left, top = rect->top, r = rect->right, b = rect->bottom;
    PixmanRegion frame = SurfaceRect(t, l, top, r, b);
    // The inset is one logical unit, so the frame thickens with the scale. std::max keeps the hole
    // from turning inside out: for 0..1 the hole is 1..1 and the frame survives, while a plain r -
    // 1 would give 1..0, sorted to 0..1, and erase it.
    PixmanRegion inner = SurfaceRect(t, l + 1, top + 1, std::max(l + 1, r - 1), std::max(top + 1, b - 1));
    frame.Subtract(inner);
    PaintRegionRop3(t.Surface(), frame, BrushPaint(t, *brush), kPatCopy);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect)
{
    GdiDrawTarget t;
    if (!rect || !GetDrawTarget(hdc, t))
        return FALSE;
    // The inversion code takes no pattern, so an empty paint serves.
    if (rect->right > rect->left && rect->bottom > rect->top)
        PaintRegionRop3(t.Surface(), SurfaceRect(t, rect->left, rect->top, rect->right, rect->bottom), GdiPaint(),
                        kDstInvert);
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop)
{
    GDI_RECORD(hdc, RecordPatBlt, x, y, width, height, rop);
    GdiDrawTarget t;
    if (!GetDrawTarget(hdc, t))
        return FALSE;
    // The truth table sits in bits 16 to 23: PATCOPY, 0x00F00021, gives 0xF0.
    unsigned code = (rop >> 16) & 0xFF;
    if (RopUsesSource(code))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The sums are made in double because x + width can overflow an int. Sorting then handles
    // negative sizes: x = 10 with width = -4 covers 6..10.
    double x0 = x, y0 = y, x1 = double(x) + width, y1 = double(y) + height;
    PaintRegionRop3(t.Surface(), SurfaceRect(t, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)),
                    DcBrushPaint(t), code);
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbrush)
{
    auto brush = LookupGdiBrush(hbrush);
    GdiDrawTarget t;
    PixmanRegion area;
    if (!brush || !RegionCall(hdc, hrgn, t, area))
        return FALSE;
    PaintRegionRop3(t.Surface(), area, BrushPaint(t, *brush), kPatCopy);
    return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbrush, int width, int height)
{
    auto brush = LookupGdiBrush(hbrush);
    auto region = LookupGdiRegion(hrgn);
    GdiDrawTarget t;
    if (!brush || !region || !GetDrawTarget(hdc, t))
        return FALSE;
    if (width <= 0 || height <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PixmanRegion area;
    // The frame is cut in logical units and mapped afterwards, so a width of 1 becomes two pixels
    // under a scale of 2.
    if (!SurfaceRegion(t, Frame(region->region, width, height), area))
        return FALSE;
    PaintRegionRop3(t.Surface(), area, BrushPaint(t, *brush), kPatCopy);
    return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN hrgn)
{
    GdiDrawTarget t;
    PixmanRegion area;
    if (!RegionCall(hdc, hrgn, t, area))
        return FALSE;
    PaintRegion(t.Surface(), area, DcBrushPaint(t), t.dc->state.rop2);
    return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN hrgn)
{
    GdiDrawTarget t;
    PixmanRegion area;
    if (!RegionCall(hdc, hrgn, t, area))
        return FALSE;
    PaintRegionRop3(t.Surface(), area, GdiPaint(), kDstInvert);
    return TRUE;
}

namespace
{
struct Channels
{
    double r, g, b, a;
};

Channels Of(const TRIVERTEX& v) { return {double(v.Red), double(v.Green), double(v.Blue), double(v.Alpha)}; }

// Keeps the high byte of each 16-bit channel, 0x80FF giving 0x80. The clamp comes first because
// rounding at a triangle's rim can leave the range slightly, and the cast would wrap.
GdiBgra ToBgra(int64_t r, int64_t g, int64_t b, int64_t a)
{
    auto byte = [](int64_t v) { return static_cast<BYTE>(std::clamp<int64_t>(v, 0, 0xFFFF) >> 8); };
    return MakeBgra(byte(b), byte(g), byte(r), byte(a));
}

void WriteRun(GdiSurface& s, PixelFormat& format, int y, int x, int n, const GdiBgra* colors)
{
    std::vector<uint32_t> values(n);
    format.FromBgra(colors, n, values.data());
    WritePixelValues(s.Row(y), x, n, s.bitCount, values.data());
}

void GradientRect(const GdiDrawTarget& t, PixelFormat& format, const TRIVERTEX& ul, const TRIVERTEX& lr, bool vertical)
{
    const GdiTransform& m = t.transform;
    int x0 = ToDevice(m.X(ul.x, ul.y)), y0 = ToDevice(m.Y(ul.x, ul.y));
    int x1 = ToDevice(m.X(lr.x, lr.y)), y1 = ToDevice(m.Y(lr.x, lr.y));
    TRIVERTEX a = ul, b = lr;
    // If the transform reverses the shading direction, the vertices change places together with
    // their coordinates, so each colour stays at its own end: red at 100 and blue at 20 become
    // blue at 20 and red at 100. The sorting below then affects only the other axis, which has no
    // influence on colour.
    if ((vertical ? y1 < y0 : x1 < x0))
    {
        std::swap(a, b);
        std::swap(vertical ? y0 : x0, vertical ? y1 : x1);
    }
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    PixmanRegion area(RECT{x0, y0, x1, y1});
    t.Cut(area);
    // n is the full length before cutting, so a clip hides part of the gradient without shifting
    // its colours. The exit below also keeps the divisions by n defined.
    int64_t n = vertical ? int64_t(y1) - y0 : int64_t(x1) - x0;
    if (n <= 0)
        return;
    // The products need 64 bits, since a channel difference times a large i can overflow an int.
    // From 0 to 0xFF00 over n = 4, pixel 1 gets 0x3FC0, byte 0x3F, and pixel 3 gets 0xBF40, byte
    // 0xBF; the end colour itself would fall on pixel 4, past the edge.
    auto at = [&](int64_t i) {
        return ToBgra(a.Red + (int64_t(b.Red) - a.Red) * i / n, a.Green + (int64_t(b.Green) - a.Green) * i / n,
                      a.Blue + (int64_t(b.Blue) - a.Blue) * i / n, a.Alpha + (int64_t(b.Alpha) - a.Alpha) * i / n);
    };
    int count = 0;
    const pixman_box32_t* boxes = area.Boxes(count);
    std::vector<GdiBgra> colors;
    for (int k = 0; k < count; ++k)
    {
        const pixman_box32_t& box = boxes[k];
        int w = box.x2 - box.x1;
        colors.resize(w);
        for (int y = box.y1; y < box.y2; ++y)
        {
            for (int i = 0; i < w; ++i)
                colors[i] = vertical ? at(y - y0) : at(box.x1 + i - x0);
            WriteRun(t.Surface(), format, y, box.x1, w, colors.data());
        }
    }
}

void GradientTriangle(const GdiDrawTarget& t, PixelFormat& format, const TRIVERTEX* v[3])
{
    const GdiTransform& m = t.transform;
    GdiPointF p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = {m.X(v[i]->x, v[i]->y), m.Y(v[i]->x, v[i]->y)};
    // Twice the signed area. Zero means that the corners lie on one line, which would divide by
    // zero below; a negative value works, since the numerators of the weights change sign with it.
    double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    if (det == 0)
        return;
    PixmanRegion area;
    if (!ScanPolygon(p, 3, WINDING, t.bounds, area))
        return;
    t.Cut(area);
    Channels c[3] = {Of(*v[0]), Of(*v[1]), Of(*v[2])};
    int count = 0;
    const pixman_box32_t* boxes = area.Boxes(count);
    std::vector<GdiBgra> colors;
    for (int k = 0; k < count; ++k)
    {
        const pixman_box32_t& box = boxes[k];
        int w = box.x2 - box.x1;
        colors.resize(w);
        for (int y = box.y1; y < box.y2; ++y)
        {
            for (int i = 0; i < w; ++i)
            {
                double px = box.x1 + i + 0.5, py = y + 0.5;
                // Barycentric weights: each corner counts 1 at itself and 0 on the opposite side.
                // For corners (0,0), (4,0), (0,4), det is 16 and pixel (0,0), taken at its centre,
                // gets l1 = 0.5 * 4 / 16 = 0.125, l2 = 0.125 and l0 = 0.75.
                double l1 = ((px - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (py - p[0].y)) / det;
                double l2 = ((p[1].x - p[0].x) * (py - p[0].y) - (px - p[0].x) * (p[1].y - p[0].y)) / det;
                double l0 = 1 - l1 - l2;
                auto mix = [&](double Channels::*ch) {
                    return static_cast<int64_t>(std::floor(l0 * c[0].*ch + l1 * c[1].*ch + l2 * c[2].*ch + 0.5));
                };
                colors[i] = ToBgra(mix(&Channels::r), mix(&Channels::g), mix(&Channels::b), mix(&Channels::a));
            }
            WriteRun(t.Surface(), format, y, box.x1, w, colors.data());
        }
    }
}
} // namespace

BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount, ULONG mode)
{
    GdiDrawTarget t;
    if (!GetDrawTarget(hdc, t))
        return FALSE;
    if (!vertices || !mesh || vertexCount == 0 || meshCount == 0 || mode > GRADIENT_FILL_TRIANGLE)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    GdiSurface& s = t.Surface();
    PixelFormat format(s.bitCount, s.colors, s.colorCount);
    if (mode == GRADIENT_FILL_TRIANGLE)
    {
        const auto* triangles = static_cast<const GRADIENT_TRIANGLE*>(mesh);
        // Every index is checked before the first triangle is drawn, so a bad one fails the call
        // with the surface unchanged.
        for (ULONG i = 0; i < meshCount; ++i)
            if (triangles[i].Vertex1 >= vertexCount || triangles[i].Vertex2 >= vertexCount ||
                triangles[i].Vertex3 >= vertexCount)
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
        for (ULONG i = 0; i < meshCount; ++i)
        {
            const TRIVERTEX* v[3] = {&vertices[triangles[i].Vertex1], &vertices[triangles[i].Vertex2],
                                     &vertices[triangles[i].Vertex3]};
            GradientTriangle(t, format, v);
        }
        return TRUE;
    }
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG i = 0; i < meshCount; ++i)
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    for (ULONG i = 0; i < meshCount; ++i)
        GradientRect(t, format, vertices[rects[i].UpperLeft], vertices[rects[i].LowerRight],
                     mode == GRADIENT_FILL_RECT_V);
    return TRUE;
}

namespace
{
void FillWith(const GdiDrawTarget& t, PixelFormat& format, const RECT& r, int sysColor)
{
    // Borders can shrink a thin rectangle past empty: 0..3 goes to 1..2 and then 2..1, which
    // SurfaceRect would sort into a visible strip.
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    PixmanRegion area = SurfaceRect(t, r.left, r.top, r.right, r.bottom);
    PaintRegion(t.Surface(), area, GdiPaint::Solid(format, GetSysColor(sysColor)), R2_COPYPEN);
}

// One border of an edge: top-left sides in one colour, bottom-right sides (taking the two
// corners they share with the others) in another.
void Border(const GdiDrawTarget& t, PixelFormat& format, RECT& r, UINT flags, int topLeft, int bottomRight)
{
    if (flags & BF_TOP)
        FillWith(t, format, {r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    if (flags & BF_LEFT)
        FillWith(t, format, {r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    if (flags & BF_BOTTOM)
        FillWith(t, format, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    if (flags & BF_RIGHT)
        FillWith(t, format, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    // The rectangle shrinks only after the fills, which need the original edges, and only on the
    // sides drawn, so the next border or the middle starts right beside this one.
    if (flags & BF_LEFT)
        ++r.left;
    if (flags & BF_TOP)
        ++r.top;
    if (flags & BF_RIGHT)
        --r.right;
    if (flags & BF_BOTTOM)
        --r.bottom;
}
} // namespace

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags)
{
    GdiDrawTarget t;
    if (!rect || !GetDrawTarget(hdc, t))
        return FALSE;
    GdiSurface& s = t.Surface();
    PixelFormat format(s.bitCount, s.colors, s.colorCount);
    RECT r = *rect;
    UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    // BF_MONO wins over BF_FLAT, and under either one BF_SOFT and the choice of raised or sunken
    // have no effect.
    if (flags & BF_MONO)
    {
        if (outer)
            Border(t, format, r, flags, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
        if (inner)
            Border(t, format, r, flags, COLOR_WINDOW, COLOR_WINDOW);
    }
    else if (flags & BF_FLAT)
    {
        if (outer)
            Border(t, format, r, flags, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
        if (inner)
            Border(t, format, r, flags, COLOR_BTNFACE, COLOR_BTNFACE);
    }
    else
    {
        // BF_SOFT exchanges the top-left colours of the outer and inner border, for raised and
        // sunken alike; the bottom-right colours stay. If both bits of a pair are set, raised
        // wins.
        bool soft = (flags & BF_SOFT) != 0;
        if (outer & BDR_RAISEDOUTER)
            Border(t, format, r, flags, soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW);
        else if (outer & BDR_SUNKENOUTER)
            Border(t, format, r, flags, soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
        if (inner & BDR_RAISEDINNER)
            Border(t, format, r, flags, soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
        else if (inner & BDR_SUNKENINNER)
            Border(t, format, r, flags, soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    }
    if (flags & BF_MIDDLE)
        FillWith(t, format, r, (flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE);
    // With EDGE_RAISED and BF_RECT, 0,0,10,10 comes back as 2,2,8,8.
    if (flags & BF_ADJUST)
        *rect = r;
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect)
{
    GdiDrawTarget t;
    if (!rect || !GetDrawTarget(hdc, t))
        return FALSE;
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return TRUE;
    PixmanRegion frame = SurfaceRect(t, rect->left, rect->top, rect->right, rect->bottom);
    RECT outer = frame.Extents();
    PixmanRegion inner = SurfaceRect(t, rect->left + 1, rect->top + 1, std::max(rect->left + 1, rect->right - 1),
                                     std::max(rect->top + 1, rect->bottom - 1));
    frame.Subtract(inner);
    // Every other pixel, counted from the DC's device origin, within the frame (already cut
    // to the surface, so the walk is bounded by it).
    std::vector<POINT> dots;
    int count = 0;
    const pixman_box32_t* boxes = frame.Boxes(count);
    POINT o = t.dc->origin;
    for (int k = 0; k < count; ++k)
        for (int y = boxes[k].y1; y < boxes[k].y2; ++y)
            for (int x = boxes[k].x1; x < boxes[k].x2; ++x)
                if (((x - o.x + y - o.y) & 1) == 0)
                    dots.push_back(POINT{x, y});
    (void)outer;
    PaintRegionRop3(t.Surface(), PixelsToRegion(dots), GdiPaint(), kDstInvert);
    return TRUE;
}
