/*
 * Turns the line, curve and shape calls into figures of device points and either paints them or
 * adds them to the DC's open path. A call looks up its DC, maps its logical coordinates through
 * the DC's transform, flattens curves to points and hands the figures on to one common exit.
 * Painting computes the pen's pixels and the brush's pixels as regions first and combines them
 * with the surface only afterwards, so that the two do not overlap. The drawing modes, mapping,
 * origins and current position live in the DC state, which the setters here change and later calls
 * read afresh.
 */
#include "platform/gdi/GdiDraw.h"

#include "platform/gdi/GdiPens.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/gdi/GdiStroke.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// A polyline or polygon takes at most this many points: ~32 MB of figures, the largest a caller
// could mean, and a bound on what one call allocates.
constexpr int64_t kMaxPoints = int64_t(1) << 21;
constexpr double kDeviceLimit = double(1 << 27);

// Returns false whatever happens, so a caller can report a bad argument and leave in one
// statement. In the BOOL functions the form Invalid() ? TRUE : FALSE therefore yields FALSE with
// the error set.
bool Invalid()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

GdiPointF Map(const GdiTransform& t, double x, double y) { return {t.X(x, y), t.Y(x, y)}; }

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3. Shapes thus round the same way wherever they lie.
double RoundHalfUp(double v) { return std::floor(v + 0.5); }

// Where a shape given by a bounding rectangle lies: in GM_COMPATIBLE the device rectangle with
// its right and bottom edges left out, in GM_ADVANCED the logical rectangle with them, mapped.
struct Frame
{
    GdiTransform map; // frame to device
    double l = 0, t = 0, r = 0, b = 0;

    GdiPointF At(double x, double y) const { return Map(map, x, y); }
    // True when frame coordinates are device coordinates. It tests the map and not the graphics
    // mode, so a GM_ADVANCED frame under an identity transform counts too.
    bool Compatible() const { return map.m11 == 1 && map.m22 == 1 && map.IsAxisAligned() && map.dx == 0 && map.dy == 0; }
};

Frame MakeFrame(const GdiDcState& state, int left, int top, int right, int bottom)
{
    GdiTransform device = DeviceTransform(state);
    Frame f;
    if (state.graphicsMode == GM_ADVANCED)
    {
        f.map = device;
        f.l = std::min(left, right);
        f.r = std::max(left, right);
        f.t = std::min(top, bottom);
        f.b = std::max(top, bottom);
        return f;
    }
    // Device space ends at 2^27 units each way, as the system's does; beyond it the frame is
    // cut, so a shape of huge coordinates still covers the surface it overlaps.
    auto limit = [](double v) { return std::clamp(RoundHalfUp(v), -kDeviceLimit, kDeviceLimit); };
    // The corners are mapped here already, so the frame's map keeps its default and is not set to
    // the device transform.
    double x0 = limit(device.X(left, top)), y0 = limit(device.Y(left, top));
    double x1 = limit(device.X(right, bottom)), y1 = limit(device.Y(right, bottom));
    // A mirrored mapping can swap the corners, hence the sorting. Taking 1 off leaves out the
    // right and bottom edges: 10 to 20 becomes the pixels 10 to 19.
    f.l = std::min(x0, x1);
    f.r = std::max(x0, x1) - 1;
    f.t = std::min(y0, y1);
    f.b = std::max(y0, y1) - 1;
    // With left equal to right the frame would end one unit before it starts (10 to 9); it is
    // raised to a single pixel instead.
    f.r = std::max(f.r, f.l);
    f.b = std::max(f.b, f.t);
    return f;
}

// A wide PS_INSIDEFRAME pen keeps its outline inside the frame.
void InsetForPen(const GdiDcState& state, Frame& f)
{
    GdiPenSpec pen = DcPenSpec(state, DeviceTransform(state));
    if (!pen.insideFrame || pen.thin || pen.none)
        return;
    // The outline is centred on the frame, so it must move in by about half its width: a pen 5
    // wide insets by 2, and a frame of 10 to 19 becomes 12 to 17.
    double inset = (pen.width - 1) / 2;
    // The pen width is in device units but the frame may be logical, so the inset is divided by
    // the mean scale of the map, the root of its determinant. For a device frame that scale is 1.
    double scale = std::sqrt(std::abs(f.map.m11 * f.map.m22 - f.map.m12 * f.map.m21));
    if (scale > 0)
        inset /= scale;
    // At most half the frame is taken from each side, so a very wide pen shrinks it to its middle
    // and does not turn it inside out.
    double ix = std::min(inset, (f.r - f.l) / 2), iy = std::min(inset, (f.b - f.t) / 2);
    f.l += ix;
    f.r -= ix;
    f.t += iy;
    f.b -= iy;
}

GdiFigure RectFigure(const Frame& f)
{
    GdiFigure fig;
    fig.closed = true;
    fig.points = {f.At(f.l, f.t), f.At(f.r, f.t), f.At(f.r, f.b), f.At(f.l, f.b)};
    return fig;
}

// The frame's rectangle with corners rounded by ellipses of ew x eh frame units.
GdiFigure RoundFigure(const Frame& f, double ew, double eh)
{
    // Corners larger than the frame are cut to it: in a frame 40 wide an ew of 100 gives a radius
    // of 20. Corners as large as the frame make the four arcs meet, which is how a full ellipse is
    // drawn.
    double rx = std::min(std::abs(ew), f.r - f.l) / 2, ry = std::min(std::abs(eh), f.b - f.t) / 2;
    if (rx <= 0 || ry <= 0)
        return RectFigure(f);
    std::vector<GdiPointF> local;
    // The arcs run counterclockwise from the right-hand side of the top right corner. Their order
    // matters, because the straight edges are simply the joins from the end of one arc to the
    // start of the next.
    FlattenArc({f.r - rx, f.t + ry}, rx, ry, 0, kPi / 2, local);
    FlattenArc({f.l + rx, f.t + ry}, rx, ry, kPi / 2, kPi, local);
    FlattenArc({f.l + rx, f.b - ry}, rx, ry, kPi, 3 * kPi / 2, local);
    FlattenArc({f.r - rx, f.b - ry}, rx, ry, 3 * kPi / 2, 2 * kPi, local);
    GdiFigure fig;
    fig.closed = true;
    for (const GdiPointF& p : local)
        fig.points.push_back(f.At(p.x, p.y));
    return fig;
}

// The exact fill of a rounded rectangle or ellipse in GM_COMPATIBLE (surface pixels).
bool ExactRoundFill(const Frame& f, double ew, double eh, POINT origin, const RECT& bounds, PixmanRegion& out)
{
    // Unlike in RoundFigure, these are full corner diameters and not radii.
    double rx = std::min(std::abs(ew), f.r - f.l), ry = std::min(std::abs(eh), f.b - f.t);
    // Frame coordinates name pixels, and adding 0.5 puts the edge through their centres, where the
    // outline runs: pixels 10 to 19 give edges at 10.5 and 19.5. The origin turns device
    // coordinates into surface ones.
    double l = f.l + 0.5 + origin.x, t = f.t + 0.5 + origin.y, r = f.r + 0.5 + origin.x, b = f.b + 0.5 + origin.y;
    return ScanRoundRect(l, t, r, b, rx, ry, bounds, out);
}

// What Begin finds out about a call. While a path is being recorded target is not filled in, so it
// may be read only when recording is false.
struct DrawCall
{
    std::shared_ptr<GdiDc> dc;
    GdiDrawTarget target;
    bool recording = false;
};

// An open path needs no surface, so the draw target is fetched only when the call will really
// paint.
bool Begin(HDC hdc, DrawCall& call)
{
    call.dc = LookupGdiDc(hdc);
    if (!call.dc)
        return false;
    call.recording = call.dc->state.path.state == GdiPathData::Open;
    return call.recording || GetDrawTarget(hdc, call.target);
}

// The common exit of the drawing calls. For an open path fill and exact are ignored, since only
// the outline's points are kept.
BOOL Emit(DrawCall& call, const std::vector<GdiFigure>& figures, bool fill, const PixmanRegion* exact = nullptr)
{
    if (call.recording)
    {
        AppendToPath(call.dc->state.path, figures);
        return TRUE;
    }
    return RenderFigures(call.target, figures, fill, exact) ? TRUE : FALSE;
}

// Device points of logical ones; false for a bad count.
bool DevicePoints(const GdiDcState& state, const POINT* points, int64_t count, std::vector<GdiPointF>& out)
{
    // A null array is accepted only with a count of 0, which gives an empty list. The limit is
    // checked before the list is allocated.
    if (count < 0 || count > kMaxPoints || (count > 0 && !points))
        return Invalid();
    GdiTransform t = DeviceTransform(state);
    out.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        out[i] = Map(t, points[i].x, points[i].y);
    return true;
}

// The current position is kept in logical units and mapped at each use, so a change of mapping
// also moves where the next line starts.
GdiPointF CurrentDevice(const GdiDcState& state)
{
    return Map(DeviceTransform(state), state.currentPosition.x, state.currentPosition.y);
}

// The arc of a frame between the rays through two points (frame coordinates), in the arc
// direction of the DC; equal rays give the whole ellipse.
std::vector<GdiPointF> ArcPoints(const Frame& f, const GdiDcState& state, GdiPointF s, GdiPointF e, GdiPointF& centre)
{
    double cx = (f.l + f.r) / 2, cy = (f.t + f.b) / 2, rx = (f.r - f.l) / 2, ry = (f.b - f.t) / 2;
    centre = f.At(cx, cy);
    // Gives the ellipse's parameter and not the plain angle of the ray, by scaling each axis with
    // the other radius. With rx 20 and ry 10, a point 20 right and 10 up gives atan2(200, 200), or
    // 45 degrees. The minus turns y, which grows downwards, and the 1 stands in for a radius of 0.
    auto angle = [&](GdiPointF p) {
        return std::atan2(-(p.y - cy) * (rx > 0 ? rx : 1), (p.x - cx) * (ry > 0 ? ry : 1));
    };
    double a0 = angle(s), a1 = angle(e);
    bool clockwise = state.arcDirection == AD_CLOCKWISE;
    // Both angles lie within one turn, so adding or taking away a single turn puts the end after
    // the start. From 90 to 0 degrees, counterclockwise makes the end 360 and sweeps 270 degrees,
    // while clockwise keeps 0 and sweeps 90.
    if (!clockwise && a1 <= a0)
        a1 += 2 * kPi;
    if (clockwise && a1 >= a0)
        a1 -= 2 * kPi;
    std::vector<GdiPointF> local, out;
    FlattenArc({cx, cy}, rx, ry, a0, a1, local);
    // The map is applied after the sweep is chosen, so a mirroring transform mirrors the direction
    // of the arc too.
    for (const GdiPointF& p : local)
        out.push_back(f.At(p.x, p.y));
    return out;
}

// Brings a ray's point into the same coordinates as the frame: logical in GM_ADVANCED, device
// otherwise.
GdiPointF FramePoint(const GdiDcState& state, const Frame& f, int x, int y)
{
    if (state.graphicsMode == GM_ADVANCED)
        return {double(x), double(y)};
    GdiTransform device = DeviceTransform(state);
    (void)f;
    return {device.X(x, y), device.Y(x, y)};
}

enum class ArcKind
{
    Arc,
    ArcTo,
    Pie,
    Chord
};

BOOL ArcShape(HDC hdc, ArcKind kind, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye)
{
    DrawCall call;
    if (!Begin(hdc, call))
        return FALSE;
    GdiDcState& state = call.dc->state;
    Frame f = MakeFrame(state, left, top, right, bottom);
    InsetForPen(state, f);
    GdiPointF centre;
    std::vector<GdiPointF> arc = ArcPoints(f, state, FramePoint(state, f, xs, ys), FramePoint(state, f, xe, ye), centre);
    GdiFigure fig;
    switch (kind)
    {
    case ArcKind::Arc: fig.points = std::move(arc); break;
    case ArcKind::ArcTo:
        // Starting with the current position adds the straight line that leads to the start of the
        // arc.
        fig.points.push_back(CurrentDevice(state));
        fig.points.insert(fig.points.end(), arc.begin(), arc.end());
        break;
    case ArcKind::Pie:
        fig.points.push_back(centre);
        fig.points.insert(fig.points.end(), arc.begin(), arc.end());
        fig.closed = true;
        break;
    case ArcKind::Chord:
        fig.points = std::move(arc);
        fig.closed = true;
        break;
    }
    // ArcTo leaves the current position at the end of the arc. That point is in device units and
    // must go back through the inverse transform; if there is none, the position stays as it was.
    if (kind == ArcKind::ArcTo && !fig.points.empty())
    {
        GdiTransform inverse;
        if (DeviceTransform(state).Invert(inverse))
        {
            GdiPointF end = fig.points.back();
            state.currentPosition = {static_cast<LONG>(RoundHalfUp(inverse.X(end.x, end.y))),
                                     static_cast<LONG>(RoundHalfUp(inverse.Y(end.x, end.y)))};
        }
    }
    bool fill = kind == ArcKind::Pie || kind == ArcKind::Chord;
    return Emit(call, {std::move(fig)}, fill);
}

template <class T> T Swap(T& field, T value)
{
    T previous = field;
    field = value;
    return previous;
}
} // namespace

namespace
{
// Paints a shape whose pixels are known (surface pixels, uncut): the brush over area minus the
// pen's pixels, then the pen over on and, for dashes on an opaque background, the background
// colour over off.
void PaintShape(const GdiDrawTarget& t, const GdiPenSpec& pen, PixmanRegion* area, PixmanRegion& on,
                PixmanRegion* off)
{
    const GdiDcState& state = t.dc->state;
    const POINT origin = t.dc->origin;
    GdiSurface& surface = t.Surface();
    PixelFormat format(surface.bitCount, surface.colors, surface.colorCount);
    // The brush origin is kept relative to the DC, while painting works in surface pixels, so the
    // DC's own origin is added.
    const POINT brushOrigin = {state.brushOrg.x + origin.x, state.brushOrg.y + origin.y};
    if (area && state.brush && !state.brush->hollow)
    {
        // The pen's pixels come out of the area before anything is painted, so that no pixel is
        // combined twice. With R2_XORPEN, for example, a second pass over the outline would mix
        // the brush into it.
        area->Subtract(on);
        if (off)
            area->Subtract(*off);
        t.Cut(*area);
        PaintRegion(surface, *area, GdiPaint::FromBrush(*state.brush, state, brushOrigin, format), state.rop2);
    }
    // Cuts the caller's region in place, so on is no longer the full outline afterwards; the same
    // goes for area and off.
    t.Cut(on);
    if (pen.paint)
        PaintRegion(surface, on, GdiPaint::FromBrush(*pen.paint, state, brushOrigin, format), state.rop2);
    else
        PaintRegion(surface, on, GdiPaint::Solid(format, pen.color), state.rop2);
    if (off)
    {
        t.Cut(*off);
        PaintRegion(surface, *off, GdiPaint::Solid(format, state.bkColor), state.rop2);
    }
}

// A rounded shape in GM_COMPATIBLE under a thin solid pen: the pixels of the whole frame's
// shape, the pen on those of them that touch the outside (so the outline is as symmetric as
// the frame), the brush on the rest.
bool RenderExactRounded(const GdiDrawTarget& t, const PixmanRegion& whole)
{
    PixmanRegion inside = whole;
    // A pixel stays inside only if its four direct neighbours belong to the shape as well. In a
    // row of pixels 10 to 19 the two sideways shifts leave 11 to 18, and the pen gets 10 and 19.
    for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
    {
        PixmanRegion moved = whole;
        moved.Translate(dx, dy);
        inside.Intersect(moved);
    }
    PixmanRegion on = whole;
    on.Subtract(inside);
    PaintShape(t, DcPenSpec(t.dc->state, t.transform), &inside, on, nullptr);
    return true;
}
} // namespace

// Takes figures in device coordinates, but exactFill in surface pixels, already shifted by the
// DC's origin. With stroke false only the brush paints. Empty bounds count as success, since there
// is nothing to draw on.
bool RenderFigures(const GdiDrawTarget& t, const std::vector<GdiFigure>& deviceFigures, bool fill,
                   const PixmanRegion* exactFill, bool stroke)
{
    const GdiDcState& state = t.dc->state;
    if (t.bounds.right <= 0 || t.bounds.bottom <= 0)
        return true;
    POINT origin = t.dc->origin;
    std::vector<GdiFigure> figures = deviceFigures;
    if (origin.x || origin.y)
        for (GdiFigure& f : figures)
            for (GdiPointF& p : f.points)
                p = {p.x + origin.x, p.y + origin.y};
    GdiPenSpec pen = DcPenSpec(state, t.transform);
    // Only thin dashed pens on an opaque background have their gaps painted; in all other cases
    // the gaps are not even collected.
    bool gaps = pen.thin && !pen.dashes.empty() && state.bkMode == OPAQUE;
    PixmanRegion on, off;
    if (stroke && !StrokeFigures(figures, pen, t.bounds, on, gaps ? &off : nullptr))
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    PixmanRegion area;
    const bool filled = fill && state.brush && !state.brush->hollow;
    if (filled)
    {
        if (exactFill)
            area = *exactFill;
        else if (!FillFigures(figures, state.polyFillMode, t.bounds, area))
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
    }
    // Both regions are complete before the first pixel changes, so running out of memory above
    // leaves the surface as it was.
    PaintShape(t, pen, filled ? &area : nullptr, on, gaps ? &off : nullptr);
    return true;
}


// Adds figures to a path, joining an open one to the last figure when it starts exactly where that
// one ends. After a move to (10, 10), a line to (20, 10) arrives as two points; the first matches,
// so only the second is added.
void AppendToPath(GdiPathData& path, const std::vector<GdiFigure>& figures)
{
    for (const GdiFigure& f : figures)
    {
        if (f.points.empty())
            continue;
        GdiPathData::Figure* last = path.figures.empty() ? nullptr : &path.figures.back();
        // The coordinates are stored flat as x, y pairs, so n counts numbers and 2 of them make
        // one point.
        size_t n = last ? last->xy.size() : 0;
        if (!f.closed && last && !last->closed && n >= 2 && last->xy[n - 2] == f.points[0].x &&
            last->xy[n - 1] == f.points[0].y)
        {
            for (size_t i = 1; i < f.points.size(); ++i)
            {
                last->xy.push_back(f.points[i].x);
                last->xy.push_back(f.points[i].y);
            }
            continue;
        }
        GdiPathData::Figure figure;
        figure.closed = f.closed;
        for (const GdiPointF& p : f.points)
        {
            figure.xy.push_back(p.x);
            figure.xy.push_back(p.y);
        }
        path.figures.push_back(std::move(figure));
    }
}

int SetROP2(HDC hdc, int rop2)
{
    GDI_RECORD(hdc, RecordParams, EMR_SETROP2, {rop2});
    return DcStateSetMode(hdc, &GdiDcState::rop2, rop2, rop2 >= R2_BLACK && rop2 <= R2_WHITE);
}

int GetROP2(HDC hdc) { return DcStateGet(hdc, 0, &GdiDcState::rop2); }

int SetPolyFillMode(HDC hdc, int mode)
{
    GDI_RECORD(hdc, RecordParams, EMR_SETPOLYFILLMODE, {mode});
    return DcStateSetMode(hdc, &GdiDcState::polyFillMode, mode, mode == ALTERNATE || mode == WINDING);
}

int GetPolyFillMode(HDC hdc) { return DcStateGet(hdc, 0, &GdiDcState::polyFillMode); }

int SetArcDirection(HDC hdc, int direction)
{
    GDI_RECORD(hdc, RecordParams, EMR_SETARCDIRECTION, {direction});
    return DcStateSetMode(hdc, &GdiDcState::arcDirection, direction,
                          direction == AD_COUNTERCLOCKWISE || direction == AD_CLOCKWISE);
}

int GetArcDirection(HDC hdc) { return DcStateGet(hdc, 0, &GdiDcState::arcDirection); }

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* previous)
{
    GDI_RECORD(hdc, RecordParams, EMR_SETBRUSHORGEX, {x, y});
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return FALSE;
    POINT old = Swap(dc->state.brushOrg, POINT{x, y});
    if (previous)
        *previous = old;
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, POINT* point) { return DcStateCopy(hdc, &GdiDcState::brushOrg, point); }

BOOL SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* previous)
{
    auto dc = LookupGdiDc(hdc);
    // Written as a negated comparison so that NaN is refused as well.
    if (!dc || !(limit >= 1))
    {
        if (dc)
            Invalid();
        return FALSE;
    }
    FLOAT old = Swap(dc->state.miterLimit, limit);
    if (previous)
        *previous = old;
    return TRUE;
}

namespace
{
// MM_ISOTROPIC: both axes scale by the smaller of the two scales, keeping their signs.
void FixIsotropic(GdiDcState& s)
{
    if (s.mapMode != MM_ISOTROPIC)
        return;
    double sx = std::abs(double(s.viewportExt.cx) / s.windowExt.cx);
    double sy = std::abs(double(s.viewportExt.cy) / s.windowExt.cy);
    if (sx > sy)
    {
        double cx = sy * std::abs(double(s.windowExt.cx));
        s.viewportExt.cx = static_cast<LONG>((s.viewportExt.cx < 0 ? -1 : 1) * std::floor(cx + 0.5));
    }
    else if (sy > sx)
    {
        double cy = sx * std::abs(double(s.windowExt.cy));
        s.viewportExt.cy = static_cast<LONG>((s.viewportExt.cy < 0 ? -1 : 1) * std::floor(cy + 0.5));
    }
    // Rounding can bring a tiny extent down to 0, which would flatten the axis and leave the
    // transform without an inverse.
    if (s.viewportExt.cx == 0)
        s.viewportExt.cx = 1;
    if (s.viewportExt.cy == 0)
        s.viewportExt.cy = 1;
}
} // namespace

int SetMapMode(HDC hdc, int mode)
{
    GDI_RECORD(hdc, RecordParams, EMR_SETMAPMODE, {mode});
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return 0;
    if (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)
    {
        Invalid();
        return 0;
    }
    GdiDcState& s = dc->state;
    int previous = Swap(s.mapMode, mode);
    // MM_TEXT resets the extents to one to one but keeps both origins. The other modes start from
    // the extents already there, which MM_ISOTROPIC then evens out.
    if (mode == MM_TEXT)
        s.windowExt = s.viewportExt = SIZE{1, 1};
    FixIsotropic(s);
    return previous;
}

int GetMapMode(HDC hdc) { return DcStateGet(hdc, 0, &GdiDcState::mapMode); }

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* previous)
{
    GDI_RECORD(hdc, RecordParams, EMR_SETWINDOWORGEX, {x, y});
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return FALSE;
    POINT old = Swap(dc->state.windowOrg, POINT{x, y});
    if (previous)
        *previous = old;
    return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous)
{
    GDI_RECORD(hdc, RecordParams, EMR_SETVIEWPORTORGEX, {x, y});
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return FALSE;
    POINT old = Swap(dc->state.viewportOrg, POINT{x, y});
    if (previous)
        *previous = old;
    return TRUE;
}

// Works out the new absolute origin and leaves the rest to SetViewportOrgEx, whose own recording
// line thus gets the result and not the offset.
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, POINT* previous)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return FALSE;
    POINT o = dc->state.viewportOrg;
    return SetViewportOrgEx(hdc, o.x + x, o.y + y, previous);
}

BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, POINT* previous)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return FALSE;
    POINT o = dc->state.windowOrg;
    return SetWindowOrgEx(hdc, o.x + x, o.y + y, previous);
}

namespace
{
BOOL SetExtent(HDC hdc, int x, int y, SIZE* previous, bool window)
{
    GDI_RECORD(hdc, RecordParams, window ? EMR_SETWINDOWEXTEX : EMR_SETVIEWPORTEXTEX, {x, y});
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return FALSE;
    GdiDcState& s = dc->state;
    SIZE& ext = window ? s.windowExt : s.viewportExt;
    // Reported before the checks, so the caller gets the old extent even when the new one is
    // ignored or refused.
    if (previous)
        *previous = ext;
    if (s.mapMode == MM_TEXT)
        return TRUE; // fixed in MM_TEXT
    // The window extent serves as a divisor, and a viewport extent of 0 would flatten the axis.
    if (x == 0 || y == 0)
        return Invalid() ? TRUE : FALSE;
    ext = SIZE{x, y};
    FixIsotropic(s);
    return TRUE;
}
} // namespace

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* previous) { return SetExtent(hdc, x, y, previous, true); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* previous) { return SetExtent(hdc, x, y, previous, false); }

BOOL LPtoDP(HDC hdc, POINT* points, int count)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc || count < 0 || (count > 0 && !points))
        return FALSE;
    GdiTransform t = DeviceTransform(dc->state);
    for (int i = 0; i < count; ++i)
    {
        GdiPointF p = Map(t, points[i].x, points[i].y);
        // Clamped before the cast, because converting a double outside the range of LONG is
        // undefined.
        points[i] = {static_cast<LONG>(std::clamp(RoundHalfUp(p.x), double(INT_MIN), double(INT_MAX))),
                     static_cast<LONG>(std::clamp(RoundHalfUp(p.y), double(INT_MIN), double(INT_MAX)))};
    }
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* points, int count)
{
    auto dc = LookupGdiDc(hdc);
    GdiTransform inverse;
    // A transform that cannot be inverted fails here, before any point is changed.
    if (!dc || count < 0 || (count > 0 && !points) || !DeviceTransform(dc->state).Invert(inverse))
        return FALSE;
    for (int i = 0; i < count; ++i)
    {
        GdiPointF p = Map(inverse, points[i].x, points[i].y);
        points[i] = {static_cast<LONG>(std::clamp(RoundHalfUp(p.x), double(INT_MIN), double(INT_MAX))),
                     static_cast<LONG>(std::clamp(RoundHalfUp(p.y), double(INT_MIN), double(INT_MAX)))};
    }
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous)
{
    GDI_RECORD(hdc, RecordParams, EMR_MOVETOEX, {x, y});
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return FALSE;
    POINT old = Swap(dc->state.currentPosition, POINT{x, y});
    if (previous)
        *previous = old;
    // In an open path a move starts a new figure of one point, which the next line then continues
    // through AppendToPath.
    if (dc->state.path.state == GdiPathData::Open)
    {
        GdiPathData::Figure figure;
        GdiPointF p = CurrentDevice(dc->state);
        figure.xy = {p.x, p.y};
        dc->state.path.figures.push_back(std::move(figure));
    }
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* point)
{
    return DcStateCopy(hdc, &GdiDcState::currentPosition, point);
}

BOOL LineTo(HDC hdc, int x, int y)
{
    GDI_RECORD(hdc, RecordParams, EMR_LINETO, {x, y});
    DrawCall call;
    if (!Begin(hdc, call))
        return FALSE;
    GdiDcState& state = call.dc->state;
    GdiFigure fig;
    // Both ends are mapped before the current position changes, since the line starts from the old
    // one.
    fig.points = {CurrentDevice(state), Map(DeviceTransform(state), x, y)};
    state.currentPosition = {x, y};
    return Emit(call, {std::move(fig)}, false);
}

BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    GDI_RECORD(hdc, RecordPoly, EMR_POLYLINE, points, count < 0 ? 0 : DWORD(count));
    DrawCall call;
    if (!Begin(hdc, call))
        return FALSE;
    GdiFigure fig;
    if (count < 2)
        return Invalid() ? TRUE : FALSE;
    if (!DevicePoints(call.dc->state, points, count, fig.points))
        return FALSE;
    return Emit(call, {std::move(fig)}, false);
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count)
{
    GDI_RECORD(hdc, RecordPoly, EMR_POLYLINETO, points, count);
    DrawCall call;
    if (!Begin(hdc, call))
        return FALSE;
    GdiDcState& state = call.dc->state;
    GdiFigure fig;
    if (!DevicePoints(state, points, count, fig.points))
        return FALSE;
    // No points is a success that draws nothing; the check also keeps the index count - 1 below
    // valid.
    if (count == 0)
        return TRUE;
    fig.points.insert(fig.points.begin(), CurrentDevice(state));
    state.currentPosition = points[count - 1];
    return Emit(call, {std::move(fig)}, false);
}

BOOL Polygon(HDC hdc, const POINT* points, int count)
{
    GDI_RECORD(hdc, RecordPoly, EMR_POLYGON, points, count < 0 ? 0 : DWORD(count));
    DrawCall call;
    if (!Begin(hdc, call))
        return FALSE;
    if (count < 2)
        return Invalid() ? TRUE : FALSE;
    GdiFigure fig;
    fig.closed = true;
    if (!DevicePoints(call.dc->state, points, count, fig.points))
        return FALSE;
    return Emit(call, {std::move(fig)}, true);
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons)
{
    GDI_RECORD(hdc, RecordPolyPolygon, points, counts, polygons);
    DrawCall call;
    if (!Begin(hdc, call))
        return FALSE;
    if (polygons <= 0 || !counts)
        return Invalid() ? TRUE : FALSE;
    int64_t total = 0;
    // The total is checked over all polygons before anything is allocated, since DevicePoints
    // limits only one at a time. As each has 2 points or more, the limit also bounds the number of
    // figures to 2^20.
    for (int i = 0; i < polygons; ++i)
    {
        if (counts[i] < 2)
            return Invalid() ? TRUE : FALSE;
        total += counts[i];
        if (total > kMaxPoints)
            return Invalid() ? TRUE : FALSE;
    }
    std::vector<GdiFigure> figures(polygons);
    for (int i = 0; i < polygons; ++i)
    {
        figures[i].closed = true;
        if (!DevicePoints(call.dc->state, points, counts[i], figures[i].points))
            return FALSE;
        points += counts[i];
    }
    // All polygons go out in one call, so the fill mode sees them together: with ALTERNATE, one
    // polygon inside another leaves a hole.
    return Emit(call, figures, true);
}

BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines)
{
    GDI_RECORD(hdc, RecordPolyPoly, EMR_POLYPOLYLINE, points, counts, polylines);
    DrawCall call;
    if (!Begin(hdc, call))
        return FALSE;
    if (polylines == 0 || !counts)
        return Invalid() ? TRUE : FALSE;
    int64_t total = 0;
    for (DWORD i = 0; i < polylines; ++i)
    {
        total += counts[i];
        if (counts[i] < 2 || total > kMaxPoints)
            return Invalid() ? TRUE : FALSE;
    }
    std::vector<GdiFigure> figures(polylines);
    for (DWORD i = 0; i < polylines; ++i)
    {
        if (!DevicePoints(call.dc->state, points, counts[i], figures[i].points))
            return FALSE;
        points += counts[i];
    }
    return Emit(call, figures, false);
}

namespace
{
BOOL Bezier(HDC hdc, const POINT* points, DWORD count, bool fromCurrent)
{
    GDI_RECORD(hdc, RecordPoly, fromCurrent ? EMR_POLYBEZIERTO : EMR_POLYBEZIER, points, count);
    DrawCall call;
    if (!Begin(hdc, call))
        return FALSE;
    GdiDcState& state = call.dc->state;
    std::vector<GdiPointF> p;
    if (!DevicePoints(state, points, count, p))
        return FALSE;
    if (fromCurrent)
        p.insert(p.begin(), CurrentDevice(state));
    // A chain needs one start point and three more for each curve: 4 points make one curve, 7 make
    // two. The size is tested first because size() - 1 would wrap round for an empty list.
    if (p.size() < 4 || (p.size() - 1) % 3 != 0)
    {
        if (fromCurrent && count == 0)
            return TRUE;
        return Invalid() ? TRUE : FALSE;
    }
    GdiFigure fig;
    fig.points.push_back(p[0]);
    // Steps by three, so the end point of one curve is the start of the next.
    for (size_t i = 0; i + 3 < p.size(); i += 3)
        FlattenBezier(p[i], p[i + 1], p[i + 2], p[i + 3], fig.points);
    if (fromCurrent)
        state.currentPosition = points[count - 1];
    return Emit(call, {std::move(fig)}, false);
}
} // namespace

BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count) { return Bezier(hdc, points, count, false); }
BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count) { return Bezier(hdc, points, count, true); }

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    GDI_RECORD(hdc, RecordParams, EMR_RECTANGLE, {left, top, right, bottom});
    DrawCall call;
    if (!Begin(hdc, call))
        return FALSE;
    Frame f = MakeFrame(call.dc->state, left, top, right, bottom);
    InsetForPen(call.dc->state, f);
    return Emit(call, {RectFigure(f)}, true);
}

namespace
{
// Draws rounded rectangles and ellipses, the latter as a rounded rectangle whose corners fill the
// frame. When frame and device coordinates agree and the call paints, the pixels come from an
// exact scan; otherwise the flattened figure is used.
BOOL Rounded(HDC hdc, int left, int top, int right, int bottom, double ew, double eh, bool ellipse)
{
    DrawCall call;
    if (!Begin(hdc, call))
        return FALSE;
    GdiDcState& state = call.dc->state;
    Frame f = MakeFrame(state, left, top, right, bottom);
    if (!ellipse && state.graphicsMode != GM_ADVANCED)
    {
        // Corner sizes are logical: scale them to device pixels.
        GdiTransform device = DeviceTransform(state);
        // With a horizontal scale of 2, a corner 10 wide becomes 20 pixels. In GM_ADVANCED this is
        // not needed, as the frame is logical and its map does the scaling.
        ew *= std::abs(device.m11);
        eh *= std::abs(device.m22);
    }
    InsetForPen(state, f);
    // Taken after the inset, so that the corners fit the frame as it now is.
    if (ellipse)
    {
        ew = f.r - f.l;
        eh = f.b - f.t;
    }
    GdiFigure fig = RoundFigure(f, ew, eh);
    if (!call.recording && f.Compatible())
    {
        const GdiPenSpec pen = DcPenSpec(state, call.target.transform);
        // A thin solid pen gets its outline from the scanned shape itself. Wide, dashed or absent
        // pens go on to the exact fill below, with the outline, if there is one, stroked from the
        // figure.
        if (pen.thin && pen.dashes.empty() && !pen.none)
        {
            const POINT o = call.dc->origin;
            PixmanRegion whole;
            // The scan works in pixel edges: the frame holds the pixels l to r.
            if (!ScanRoundRect(f.l + o.x, f.t + o.y, f.r + 1 + o.x, f.b + 1 + o.y,
                               ellipse ? ew + 1 : ew, ellipse ? eh + 1 : eh, call.target.bounds, whole))
                return FALSE;
            return RenderExactRounded(call.target, whole) ? TRUE : FALSE;
        }
        PixmanRegion exact;
        if (!ExactRoundFill(f, ew, eh, call.dc->origin, call.target.bounds, exact))
            return FALSE;
        return Emit(call, {std::move(fig)}, true, &exact);
    }
    return Emit(call, {std::move(fig)}, true);
}
} // namespace

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    GDI_RECORD(hdc, RecordParams, EMR_ROUNDRECT, {left, top, right, bottom, width, height});
    return Rounded(hdc, left, top, right, bottom, width, height, false);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    GDI_RECORD(hdc, RecordParams, EMR_ELLIPSE, {left, top, right, bottom});
    return Rounded(hdc, left, top, right, bottom, 0, 0, true);
}

// The points xs, ys and xe, ye only give the directions of two rays from the centre, so they need
// not lie on the ellipse: a point twice as far out on the same ray gives the same arc.
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye)
{
    GDI_RECORD(dc, RecordParams, EMR_ARC, {left, top, right, bottom, xs, ys, xe, ye});
    return ArcShape(dc, ArcKind::Arc, left, top, right, bottom, xs, ys, xe, ye);
}

BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye)
{
    GDI_RECORD(dc, RecordParams, EMR_ARCTO, {left, top, right, bottom, xs, ys, xe, ye});
    return ArcShape(dc, ArcKind::ArcTo, left, top, right, bottom, xs, ys, xe, ye);
}

BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye)
{
    GDI_RECORD(dc, RecordParams, EMR_PIE, {left, top, right, bottom, xs, ys, xe, ye});
    return ArcShape(dc, ArcKind::Pie, left, top, right, bottom, xs, ys, xe, ye);
}

// The closing edge runs straight from the end of the arc to its start, where Pie leads it through
// the centre.
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye)
{
    GDI_RECORD(dc, RecordParams, EMR_CHORD, {left, top, right, bottom, xs, ys, xe, ye});
    return ArcShape(dc, ArcKind::Chord, left, top, right, bottom, xs, ys, xe, ye);
}
