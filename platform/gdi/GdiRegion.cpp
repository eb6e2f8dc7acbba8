/*
 * Builds regions and works on them through their handles. The creating calls make a PixmanRegion,
 * directly from a rectangle or through the scan converter for round, polygonal and transformed
 * shapes, and register it as a GDI object. The other calls look the handle up again and read or
 * replace the region held by that object, so a change shows through the same handle. Incoming
 * rectangles and polygon points are limited to the coordinate range first, which keeps later sums
 * and differences inside 32 bits.
 */
#include "platform/gdi/GdiRegion.h"

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiScanConverter.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <cstring>

namespace
{
// 134217728. Two limited values differ by at most 2^28, so widths and heights of limited
// rectangles fit an int.
constexpr int kCoordinateLimit = 1 << 27;

// Takes 64 bits so that the comparison happens before anything is narrowed; 200000000 comes back
// as 134217728.
int Limit(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kCoordinateLimit, kCoordinateLimit)); }

// Sorts before limiting. A rectangle wholly beyond the limit collapses to zero width: 200000000 to
// 300000000 becomes 134217728 on both sides.
RECT OrderedRect(int left, int top, int right, int bottom)
{
    return RECT{Limit(std::min(left, right)), Limit(std::min(top, bottom)), Limit(std::max(left, right)),
                Limit(std::max(top, bottom))};
}

HRGN Register(PixmanRegion region)
{
    auto object = std::make_shared<GdiRegion>();
    object->region = std::move(region);
    return static_cast<HRGN>(RegisterGdiObject(std::move(object)));
}

// Turns the outcome of a scan into a handle. The region is a reference, so a scan call written as
// the first argument has filled it before this body reads it. A refused scan is reported as lack
// of memory, while a scan that covered no pixel still yields a handle.
HRGN RegisterScanned(bool ok, PixmanRegion& region)
{
    if (!ok)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return Register(std::move(region));
}

bool ValidRegionData(DWORD size, const RGNDATA* data)
{
    // The size test has to come before the reads of rdh, since a shorter buffer does not hold a
    // whole header.
    if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.dwSize != sizeof(RGNDATAHEADER) ||
        data->rdh.iType != RDH_RECTANGLES)
        return false;
    // Multiplied in 64 bits, because 2^28 rectangles of 16 bytes would wrap to 0 in 32 bits and
    // pass. The subtraction cannot wrap, as size was found to be at least the header.
    return uint64_t(data->rdh.nCount) * sizeof(RECT) <= size - sizeof(RGNDATAHEADER);
}

// Rectangles under a transform that turns or shears them cover what their corners enclose.
bool TransformedRects(const XFORM& x, const RECT* rects, DWORD count, PixmanRegion& out)
{
    GdiFigures figures;
    for (DWORD i = 0; i < count; ++i)
    {
        const RECT& r = rects[i];
        // An empty or inverted rectangle adds no figure.
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        // The corners go round the rectangle in order, so that the four transformed points still
        // form its outline.
        double cx[4] = {double(r.left), double(r.right), double(r.right), double(r.left)};
        double cy[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
        GdiPointF p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = {cx[k] * x.eM11 + cy[k] * x.eM21 + x.eDx, cx[k] * x.eM12 + cy[k] * x.eM22 + x.eDy};
        // Every figure wound the same way, so that WINDING gives their union.
        double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        // Swapping the second and fourth corners reverses the direction and keeps the first. With
        // eM11 = -1 a 10 x 10 rectangle gives -100 here and is turned round.
        if (area < 0)
            std::swap(p[1], p[3]);
        figures.Add(p, 4);
    }
    return ScanFigures(figures, WINDING, kUnboundedScan, out);
}
} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    return Register(PixmanRegion(OrderedRect(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    if (!rect)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height)
{
    // Ordered here so that the scan gets limited edges.
    RECT r = OrderedRect(left, top, right, bottom);
    PixmanRegion region;
    // The sizes become double before abs, because the absolute value of the smallest int does not
    // fit an int. Negative sizes therefore count by magnitude.
    bool ok = ScanRoundRect(r.left, r.top, r.right, r.bottom, std::abs(double(width)), std::abs(double(height)),
                            kUnboundedScan, region);
    return RegisterScanned(ok, region);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    RECT r = OrderedRect(left, top, right, bottom);
    // Corner ellipses as large as the rectangle meet in the middle and leave no straight sides.
    // The rectangle is ordered first so that both differences are non-negative and cannot
    // overflow.
    return CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, r.right - r.left, r.bottom - r.top);
}

HRGN CreateEllipticRgnIndirect(const RECT* rect)
{
    if (!rect)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// Polygons lie one after the other in points: with counts {3, 4} the second starts at point 3.
// They are scanned together, so the fill mode also decides where they overlap. Any count below 2
// fails the whole call before a region is registered.
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode)
{
    if (!points || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiFigures figures;
    size_t start = 0;
    for (int i = 0; i < polygons; ++i)
    {
        if (counts[i] < 2)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::vector<GdiPointF> figure(static_cast<size_t>(counts[i]));
        for (int k = 0; k < counts[i]; ++k)
            figure[k] = {double(Limit(points[start + k].x)), double(Limit(points[start + k].y))};
        figures.Add(figure.data(), counts[i]);
        start += static_cast<size_t>(counts[i]);
    }
    PixmanRegion region;
    return RegisterScanned(ScanFigures(figures, fillMode, kUnboundedScan, region), region);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    // The address of the parameter serves as a counts array with one entry.
    return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}

int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode)
{
    auto d = LookupGdiRegion(dest);
    auto a = LookupGdiRegion(source1);
    if (!d || !a)
        return ERROR;
    if (mode == RGN_COPY)
    {
        // Done before source2 is looked up, so that a copy works with any value there, null
        // included.
        d->region = a->region;
        return d->region.Complexity();
    }
    auto b = LookupGdiRegion(source2);
    if (!b)
        return ERROR;
    // Built apart from dest, which may be one of the sources, and which stays as it was when the
    // mode is unknown.
    PixmanRegion result;
    switch (mode)
    {
    case RGN_AND: pixman_region32_intersect(result.get(), a->region.get(), b->region.get()); break;
    case RGN_OR: pixman_region32_union(result.get(), a->region.get(), b->region.get()); break;
    case RGN_DIFF: pixman_region32_subtract(result.get(), a->region.get(), b->region.get()); break;
    // The union without the intersection: columns [0, 10) and [5, 15) leave [0, 5) and [10, 15).
    case RGN_XOR:
    {
        PixmanRegion both;
        pixman_region32_union(result.get(), a->region.get(), b->region.get());
        pixman_region32_intersect(both.get(), a->region.get(), b->region.get());
        result.Subtract(both);
        break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return ERROR;
    }
    d->region = std::move(result);
    return d->region.Complexity();
}

int OffsetRgn(HRGN handle, int dx, int dy)
{
    auto r = LookupGdiRegion(handle);
    if (!r)
        return ERROR;
    // An empty region has no edges to check or move, so any offset succeeds on it.
    if (!r->region.IsEmpty())
    {
        RECT e = r->region.Extents();
        // Added in 64 bits, since the offsets can be any int. A move that would pass the limit is
        // refused as a whole, because limiting single edges would squash the shape: a right edge
        // of 134217720 cannot move by 10.
        if (int64_t(e.left) + dx < -kCoordinateLimit || int64_t(e.right) + dx > kCoordinateLimit ||
            int64_t(e.top) + dy < -kCoordinateLimit || int64_t(e.bottom) + dy > kCoordinateLimit)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        r->region.Translate(dx, dy);
    }
    return r->region.Complexity();
}

BOOL SetRectRgn(HRGN handle, int left, int top, int right, int bottom)
{
    auto r = LookupGdiRegion(handle);
    if (!r)
        return FALSE;
    r->region = PixmanRegion(OrderedRect(left, top, right, bottom));
    return TRUE;
}

BOOL EqualRgn(HRGN region1, HRGN region2)
{
    auto a = LookupGdiRegion(region1);
    auto b = LookupGdiRegion(region2);
    if (!a || !b)
        return FALSE; // Windows says ERROR, which is the same value
    return a->region.Equals(b->region) ? TRUE : FALSE;
}

BOOL PtInRegion(HRGN handle, int x, int y)
{
    auto r = LookupGdiRegion(handle);
    return r && r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN handle, const RECT* rect)
{
    auto r = LookupGdiRegion(handle);
    if (!r || !rect)
        return FALSE;
    RECT o = OrderedRect(rect->left, rect->top, rect->right, rect->bottom);
    // An empty rectangle holds no pixel and so touches nothing, even when it lies within the
    // region.
    if (o.right == o.left || o.bottom == o.top)
        return FALSE;
    pixman_box32_t box = {o.left, o.top, o.right, o.bottom};
    // Both full and partial overlap count as a hit.
    return pixman_region32_contains_rectangle(r->region.get(), &box) != PIXMAN_REGION_OUT ? TRUE : FALSE;
}

int GetRgnBox(HRGN handle, RECT* box)
{
    auto r = LookupGdiRegion(handle);
    if (!r || !box)
        return ERROR;
    *box = r->region.Extents();
    return r->region.Complexity();
}

DWORD GetRegionData(HRGN handle, DWORD size, RGNDATA* data)
{
    auto r = LookupGdiRegion(handle);
    if (!r)
        return 0;
    int count = 0;
    const pixman_box32_t* boxes = r->region.Boxes(count);
    // With two boxes this is 32 bytes of header and 32 of rectangles, 64 in all.
    DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + size_t(count) * sizeof(RECT));
    if (!data)
        return needed;
    if (size < needed)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(count);
    // Counts the rectangles alone, without the header.
    data->rdh.nRgnSize = static_cast<DWORD>(size_t(count) * sizeof(RECT));
    data->rdh.rcBound = r->region.Extents();
    auto* rects = reinterpret_cast<BYTE*>(data) + sizeof(RGNDATAHEADER);
    for (int i = 0; i < count; ++i)
    {
        RECT rc = {boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
        // Copied as bytes, so the caller's buffer needs no particular alignment for the
        // rectangles.
        std::memcpy(rects + size_t(i) * sizeof(RECT), &rc, sizeof(RECT));
    }
    // Success answers with the caller's size, even when the buffer was larger than needed.
    return size;
}

HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data)
{
    if (!ValidRegionData(size, data))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD count = data->rdh.nCount;
    std::vector<RECT> rects(count);
    if (count)
        std::memcpy(rects.data(), reinterpret_cast<const BYTE*>(data) + sizeof(RGNDATAHEADER), count * sizeof(RECT));
    // True for anything but the identity, a plain move included. The identity skips the scan and
    // keeps the integer rectangles.
    bool scales = xform && (xform->eM12 != 0 || xform->eM21 != 0 || xform->eM11 != 1 || xform->eM22 != 1 ||
                            xform->eDx != 0 || xform->eDy != 0);
    PixmanRegion region;
    if (scales)
        return RegisterScanned(TransformedRects(*xform, rects.data(), count, region), region);
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(count);
    for (const RECT& r : rects)
    {
        RECT o = OrderedRect(r.left, r.top, r.right, r.bottom);
        if (o.right > o.left && o.bottom > o.top)
            boxes.push_back({o.left, o.top, o.right, o.bottom});
    }
    // Rectangles may arrive overlapping and in any order; pixman sorts and merges them. With none
    // left the region simply stays empty.
    if (!boxes.empty() && !pixman_region32_init_rects(region.get(), boxes.data(), static_cast<int>(boxes.size())))
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return Register(std::move(region));
}
