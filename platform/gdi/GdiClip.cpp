/*
 * Keeps the optional clip region of a DC and answers what can be drawn on. The clip lies in device
 * coordinates relative to the DC's origin, while a window's visible region and the surface bounds
 * are in surface coordinates, so the origin is added or subtracted whenever the two meet. Calls
 * that take a rectangle map it to device pixels and merge it through Combine; the queries start
 * from DcDeviceClip, which intersects surface, visible region and clip.
 */
#include "platform/gdi/GdiClip.h"

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Rounds halves upward (2.5 gives 3, -2.5 gives -2) and limits the result to plus or minus 2^27,
// which leaves room in an int for adding an origin afterwards.
int ClipToDevice(double v) { return static_cast<int>(std::clamp(std::floor(v + 0.5), -double(1 << 27), double(1 << 27))); }

// A logical rectangle in device coordinates of the DC, corners in order.
RECT DeviceRect(const GdiDc& dc, int left, int top, int right, int bottom)
{
    GdiTransform t = DeviceTransform(dc.state);
    int x0 = ClipToDevice(t.X(left, top)), y0 = ClipToDevice(t.Y(left, top));
    int x1 = ClipToDevice(t.X(right, bottom)), y1 = ClipToDevice(t.Y(right, bottom));
    // A negative page extent swaps the mapped corners, so they are put in order again.
    return RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The device of the DC in its own coordinates: what a DC without clip may draw on.
PixmanRegion WholeDevice(const GdiDc& dc)
{
    if (dc.isWindow)
    {
        // The visible region is in surface coordinates; taking the origin off brings it into the
        // space of the clip.
        PixmanRegion visible = dc.visible;
        visible.Translate(-dc.origin.x, -dc.origin.y);
        return visible;
    }
    auto bitmap = DcSurfaceBitmap(dc);
    return PixmanRegion(RECT{0, 0, bitmap ? bitmap->surface.width : 0, bitmap ? bitmap->surface.height : 0});
}

PixmanRegion CurrentClip(const GdiDc& dc) { return dc.state.clip ? *dc.state.clip : WholeDevice(dc); }

// Works on a copy of the clip, so a failing call leaves the DC's clip as it was. A null region is
// accepted for RGN_COPY alone, where it removes the clip.
int Combine(GdiDc& dc, const PixmanRegion* region, int mode)
{
    if (mode == RGN_COPY)
    {
        if (region)
            dc.state.clip = *region;
        else
            dc.state.clip.reset();
        return region ? region->Complexity() : SIMPLEREGION;
    }
    if (!region)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    PixmanRegion clip = CurrentClip(dc);
    switch (mode)
    {
    case RGN_AND: clip.Intersect(*region); break;
    case RGN_OR: clip.Unite(*region); break;
    case RGN_DIFF: clip.Subtract(*region); break;
    case RGN_XOR:
    {
        // XOR is the union minus the overlap, and the overlap must be taken before clip grows.
        // Spans 0-10 and 5-15 overlap in 5-10 and unite to 0-15, which leaves 0-5 and 10-15.
        PixmanRegion both = clip;
        both.Intersect(*region);
        clip.Unite(*region);
        clip.Subtract(both);
        break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return ERROR;
    }
    // From here on the DC has an explicit clip, even if it had none before.
    dc.state.clip = std::move(clip);
    return dc.state.clip->Complexity();
}
} // namespace

// The result is in surface coordinates. No value means that neither a window nor a clip restricts
// drawing, so the surface bounds are the sole limit.
std::optional<PixmanRegion> DcDeviceClip(const GdiDc& dc, const GdiSurface& surface)
{
    if (!dc.isWindow && !dc.state.clip)
        return std::nullopt;
    PixmanRegion result(RECT{0, 0, surface.width, surface.height});
    if (dc.isWindow)
        result.Intersect(dc.visible);
    if (dc.state.clip)
    {
        PixmanRegion clip = *dc.state.clip;
        // With origin (30, 40), a clip corner at (0, 0) lands on surface pixel (30, 40).
        clip.Translate(dc.origin.x, dc.origin.y);
        result.Intersect(clip);
    }
    return result;
}

namespace
{
PixmanRegion DrawableArea(const GdiDc& dc, const GdiSurface& surface)
{
    return DcDeviceClip(dc, surface).value_or(PixmanRegion(RECT{0, 0, surface.width, surface.height}));
}
} // namespace

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode)
{
    GDI_RECORD(hdc, RecordClip, hrgn, mode);
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return ERROR;
    std::shared_ptr<GdiRegion> region;
    // A handle that fails the lookup must end here: passed on as null with RGN_COPY, it would
    // remove the clip.
    if (hrgn && !(region = LookupGdiRegion(hrgn)))
        return ERROR;
    return Combine(*dc, region ? &region->region : nullptr, mode);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    GDI_RECORD(hdc, RecordParams, EMR_INTERSECTCLIPRECT, {left, top, right, bottom});
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return ERROR;
    PixmanRegion rect(DeviceRect(*dc, left, top, right, bottom));
    return Combine(*dc, &rect, RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    GDI_RECORD(hdc, RecordParams, EMR_EXCLUDECLIPRECT, {left, top, right, bottom});
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return ERROR;
    PixmanRegion rect(DeviceRect(*dc, left, top, right, bottom));
    return Combine(*dc, &rect, RGN_DIFF);
}

int OffsetClipRgn(HDC hdc, int dx, int dy)
{
    GDI_RECORD(hdc, RecordParams, EMR_OFFSETCLIPRGN, {dx, dy});
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return ERROR;
    // Without a clip there is nothing to move, and the DC stays unclipped.
    if (!dc->state.clip)
        return SIMPLEREGION;
    // An offset is a distance: the page scale applies, the origins do not.
    GdiTransform t = DeviceTransform(dc->state);
    // With a scale of 2 and a viewport origin of 10, dx = 3 maps to 16 and 0 maps to 10, so the
    // clip moves by 6 pixels.
    int x = ClipToDevice(t.X(dx, dy) - t.X(0, 0));
    int y = ClipToDevice(t.Y(dx, dy) - t.Y(0, 0));
    dc->state.clip->Translate(x, y);
    return dc->state.clip->Complexity();
}

int GetClipBox(HDC hdc, RECT* rect)
{
    auto dc = LookupGdiDc(hdc);
    auto bitmap = dc ? DcSurfaceBitmap(*dc) : nullptr;
    if (!bitmap || !rect)
        return ERROR;
    PixmanRegion area = DrawableArea(*dc, bitmap->surface);
    // Goes from surface to device coordinates first, since the inverse transform below starts from
    // device coordinates.
    area.Translate(-dc->origin.x, -dc->origin.y);
    RECT box = area.Extents();
    GdiTransform inverse;
    if (!DeviceTransform(dc->state).Invert(inverse))
        return ERROR;
    int x0 = ClipToDevice(inverse.X(box.left, box.top)), y0 = ClipToDevice(inverse.Y(box.left, box.top));
    int x1 = ClipToDevice(inverse.X(box.right, box.bottom)), y1 = ClipToDevice(inverse.Y(box.right, box.bottom));
    *rect = RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    // Describes the region, not the box: COMPLEXREGION tells the caller that parts of the box
    // cannot be drawn on.
    return area.Complexity();
}

int GetClipRgn(HDC hdc, HRGN hrgn)
{
    auto dc = LookupGdiDc(hdc);
    auto region = LookupGdiRegion(hrgn);
    if (!dc || !region)
        return -1;
    // The caller's region keeps its old content in this case.
    if (!dc->state.clip)
        return 0;
    region->region = *dc->state.clip;
    return 1;
}

namespace
{
bool AnyVisible(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = LookupGdiDc(hdc);
    auto bitmap = dc ? DcSurfaceBitmap(*dc) : nullptr;
    if (!bitmap)
        return false;
    RECT r = DeviceRect(*dc, left, top, right, bottom);
    // The rectangle moves to surface coordinates, where DrawableArea lies.
    PixmanRegion area(RECT{r.left + dc->origin.x, r.top + dc->origin.y, r.right + dc->origin.x,
                           r.bottom + dc->origin.y});
    area.Intersect(DrawableArea(*dc, bitmap->surface));
    return !area.IsEmpty();
}
} // namespace

BOOL PtVisible(HDC dc, int x, int y)
{
    // The point counts as a logical unit square; at a scale of 3 it is visible if any of its 3 by
    // 3 device pixels is.
    return AnyVisible(dc, x, y, x + 1, y + 1) ? TRUE : FALSE;
}

BOOL RectVisible(HDC dc, const RECT* rect)
{
    return rect && AnyVisible(dc, rect->left, rect->top, rect->right, rect->bottom) ? TRUE : FALSE;
}
