/*
 * Implements the life of a DC's path and the calls that use it up. A path moves through the state
 * field of the DC's path: starting one sets it to Open, ending it sets Closed, and the consuming
 * calls accept Closed only. They turn the stored coordinates into figures first, then reset the
 * path, then hand the figures to the scan converter. Widening is the exception, as it replaces the
 * path with another closed one. Clipping to a path goes through a temporary region object.
 */
#include "platform/gdi/GdiPath.h"

#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiRaster.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/gdi/GdiStroke.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <cmath>

namespace
{
// The widest area a path is filled or stroked over, so that coordinates far off any surface
// cannot make the scan converter walk billions of rows.
constexpr double kPathLimit = double(1 << 24);

std::shared_ptr<GdiDc> PathDc(HDC hdc)
{
    return LookupGdiDc(hdc);
}

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// The DC's finished path; fails the call while it is open or when there is none.
GdiPathData* ClosedPath(GdiDc& dc)
{
    // The returned pointer refers to the DC's own path, not a copy. Resetting dc.state.path
    // empties what it points to, so callers copy the figures out before they reset.
    if (dc.state.path.state != GdiPathData::Closed)
    {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return nullptr;
    }
    return &dc.state.path;
}

std::vector<GdiFigure> Figures(const GdiPathData& path)
{
    std::vector<GdiFigure> figures;
    figures.reserve(path.figures.size());
    for (const GdiPathData::Figure& f : path.figures)
    {
        GdiFigure figure;
        figure.closed = f.closed;
        figure.points.reserve(f.xy.size() / 2);
        // xy is a flat list x0, y0, x1, y1 and so on. Testing i + 1 keeps the read in range if the
        // count were odd; a lone last value is ignored.
        for (size_t i = 0; i + 1 < f.xy.size(); i += 2)
            figure.points.push_back({f.xy[i], f.xy[i + 1]});
        figures.push_back(std::move(figure));
    }
    return figures;
}

// The pixel rectangle that holds the figures, grown by margin on each side and kept inside the
// path limit.
RECT Bounds(const std::vector<GdiFigure>& figures, double margin)
{
    // The box starts inside out, so l > r after the loop means that no finite point was seen, and
    // the result is the empty rectangle.
    double l = kPathLimit, t = kPathLimit, r = -kPathLimit, b = -kPathLimit;
    for (const GdiFigure& f : figures)
        for (const GdiPointF& p : f.points)
        {
            // A NaN or infinite coordinate would spoil the box for all other points, so such
            // points do not count.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            l = std::min(l, p.x);
            t = std::min(t, p.y);
            r = std::max(r, p.x);
            b = std::max(b, p.y);
        }
    if (l > r || t > b)
        return RECT{0, 0, 0, 0};
    // Clamping happens while the value is still a double, because converting an out-of-range
    // double to LONG is undefined. Right and bottom are exclusive: x from 10 to 20 with margin 1
    // gives left 9 and right 22.
    auto clamp = [](double v) { return LONG(std::clamp(v, -kPathLimit, kPathLimit)); };
    return RECT{clamp(std::floor(l - margin)), clamp(std::floor(t - margin)), clamp(std::ceil(r + margin) + 1),
                clamp(std::ceil(b + margin) + 1)};
}

BOOL Render(HDC hdc, bool fill, bool stroke)
{
    auto dc = PathDc(hdc);
    if (!dc)
        return FALSE;
    GdiPathData* path = ClosedPath(*dc);
    if (!path)
        return FALSE;
    GdiDrawTarget target;
    if (!GetDrawTarget(hdc, target))
        return FALSE;
    // The figures are copied before the reset, since path points into the DC. A missing draw
    // target returns earlier and keeps the path; once past this point the path is gone even if
    // rendering fails.
    std::vector<GdiFigure> figures = Figures(*path);
    dc->state.path = GdiPathData();
    return RenderFigures(target, figures, fill, nullptr, stroke) ? TRUE : FALSE;
}

// The inside of the DC's closed path by its fill mode, in device pixels; the path is used up.
bool TakePathRegion(GdiDc& dc, PixmanRegion& out)
{
    GdiPathData* path = ClosedPath(dc);
    if (!path)
        return false;
    std::vector<GdiFigure> figures = Figures(*path);
    dc.state.path = GdiPathData();
    out = PixmanRegion();
    if (!FillFigures(figures, dc.state.polyFillMode, Bounds(figures, 1), out))
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    return true;
}
} // namespace

BOOL BeginPath(HDC hdc)
{
    GDI_RECORD(hdc, RecordParams, EMR_BEGINPATH, {});
    auto dc = PathDc(hdc);
    if (!dc)
        return FALSE;
    // Whatever path the DC held, open or closed, is dropped without an error.
    dc->state.path = GdiPathData();
    dc->state.path.state = GdiPathData::Open;
    return TRUE;
}

BOOL EndPath(HDC hdc)
{
    GDI_RECORD(hdc, RecordParams, EMR_ENDPATH, {});
    auto dc = PathDc(hdc);
    if (!dc)
        return FALSE;
    // Only an open path can be ended, so a second EndPath in a row fails and leaves the closed
    // path as it was.
    if (dc->state.path.state != GdiPathData::Open)
        return Fail(ERROR_CAN_NOT_COMPLETE);
    dc->state.path.state = GdiPathData::Closed;
    return TRUE;
}

BOOL AbortPath(HDC hdc)
{
    GDI_RECORD(hdc, RecordParams, EMR_ABORTPATH, {});
    auto dc = PathDc(hdc);
    if (!dc)
        return FALSE;
    // Works in any state, so aborting without a path succeeds too.
    dc->state.path = GdiPathData();
    return TRUE;
}

BOOL CloseFigure(HDC hdc)
{
    GDI_RECORD(hdc, RecordParams, EMR_CLOSEFIGURE, {});
    auto dc = PathDc(hdc);
    if (!dc)
        return FALSE;
    GdiPathData& path = dc->state.path;
    if (path.state != GdiPathData::Open)
        return Fail(ERROR_CAN_NOT_COMPLETE);
    // Only the last figure is marked. An open path without figures has nothing to close, and the
    // call still succeeds.
    if (!path.figures.empty())
        path.figures.back().closed = true;
    return TRUE;
}

BOOL FlattenPath(HDC hdc)
{
    GDI_RECORD(hdc, RecordParams, EMR_FLATTENPATH, {});
    auto dc = PathDc(hdc);
    // Checks the state and changes nothing; the path stays available for the next call.
    return dc && ClosedPath(*dc) ? TRUE : FALSE;
}

BOOL WidenPath(HDC hdc)
{
    GDI_RECORD(hdc, RecordParams, EMR_WIDENPATH, {});
    auto dc = PathDc(hdc);
    if (!dc)
        return FALSE;
    GdiPathData* path = ClosedPath(*dc);
    if (!path)
        return FALSE;
    // The pen is taken from the DC now, not from when the path was built. A null pen skips the
    // stroking, which leaves covered empty and the path closed without figures. If stroking fails,
    // the old path is still in place, because it is replaced only at the end.
    const GdiPenSpec pen = DcPenSpec(dc->state, DeviceTransform(dc->state));
    std::vector<GdiFigure> figures = Figures(*path);
    PixmanRegion covered;
    if (!pen.none && !StrokeFigures(figures, pen, Bounds(figures, pen.width + 2), covered, nullptr))
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // The painted pixels as closed rectangles: filled by either mode they give those pixels
    // back, since the rectangles never overlap. Corners lie half a pixel out, on pixel edges.
    GdiPathData widened;
    widened.state = GdiPathData::Closed;
    for (const RECT& r : covered.Rects())
    {
        GdiPathData::Figure f;
        f.closed = true;
        // Pixel centres lie on whole coordinates. A rectangle with left 10 and right 12 covers
        // pixels 10 and 11 and becomes the span 9.5 to 11.5.
        const double l = r.left - 0.5, t = r.top - 0.5, rr = r.right - 0.5, b = r.bottom - 0.5;
        f.xy = {l, t, rr, t, rr, b, l, b};
        widened.figures.push_back(std::move(f));
    }
    dc->state.path = std::move(widened);
    return TRUE;
}

BOOL FillPath(HDC dc)
{
    GDI_RECORD(dc, RecordParams, EMR_FILLPATH, {0, 0, -1, -1});
    return Render(dc, true, false);
}

BOOL StrokePath(HDC dc)
{
    GDI_RECORD(dc, RecordParams, EMR_STROKEPATH, {0, 0, -1, -1});
    return Render(dc, false, true);
}

BOOL StrokeAndFillPath(HDC dc)
{
    GDI_RECORD(dc, RecordParams, EMR_STROKEANDFILLPATH, {0, 0, -1, -1});
    return Render(dc, true, true);
}

HRGN PathToRegion(HDC hdc)
{
    auto dc = PathDc(hdc);
    PixmanRegion area;
    if (!dc || !TakePathRegion(*dc, area))
        return nullptr;
    // The region becomes an object of its own in the handle table, independent of the DC; whoever
    // receives the handle deletes it.
    auto object = std::make_shared<GdiRegion>();
    object->region = std::move(area);
    return static_cast<HRGN>(RegisterGdiObject(std::move(object)));
}

BOOL SelectClipPath(HDC hdc, int mode)
{
    GDI_RECORD(hdc, RecordParams, EMR_SELECTCLIPPATH, {mode});
    // Tested before the path is touched, so a bad mode does not use the path up.
    if (mode < RGN_AND || mode > RGN_COPY)
        return Fail(ERROR_INVALID_PARAMETER);
    HRGN region = PathToRegion(hdc);
    if (!region)
        return FALSE;
    // The region lives only for this call and is deleted whether or not the combination worked.
    // The path is already spent by then, so a failure here does not bring it back.
    const int result = ExtSelectClipRgn(hdc, region, mode);
    DeleteObject(region);
    return result != ERROR ? TRUE : FALSE;
}
