#include "platform/user/PixelRegion.h"

#include <algorithm>

namespace tvq::user
{
namespace
{
pixman_box32_t Box(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT Rect(const pixman_box32_t& b) { return {b.x1, b.y1, b.x2, b.y2}; }
} // namespace

RECT IntersectRects(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return RectEmpty(r) ? RECT{} : r;
}

RECT OffsetRectBy(const RECT& r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

PixelRegion::PixelRegion(const RECT& rect)
{
    if (RectEmpty(rect))
        pixman_region32_init(&region_);
    else
        pixman_region32_init_rect(&region_, rect.left, rect.top, static_cast<unsigned>(rect.right - rect.left),
                                  static_cast<unsigned>(rect.bottom - rect.top));
}

PixelRegion::PixelRegion(const PixelRegion& other)
{
    pixman_region32_init(&region_);
    pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(&other.region_));
}

PixelRegion& PixelRegion::operator=(const PixelRegion& other)
{
    if (this != &other)
        pixman_region32_copy(&region_, const_cast<pixman_region32_t*>(&other.region_));
    return *this;
}

RECT PixelRegion::Extents() const
{
    if (Empty())
        return RECT{};
    return Rect(*pixman_region32_extents(const_cast<pixman_region32_t*>(&region_)));
}

std::vector<RECT> PixelRegion::Rects() const
{
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&region_), &count);
    std::vector<RECT> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back(Rect(boxes[i]));
    return out;
}

bool PixelRegion::Contains(POINT pt) const
{
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&region_), pt.x, pt.y, nullptr);
}

void PixelRegion::Clear() { pixman_region32_clear(&region_); }

void PixelRegion::Union(const RECT& rect)
{
    if (!RectEmpty(rect))
        pixman_region32_union_rect(&region_, &region_, rect.left, rect.top,
                                   static_cast<unsigned>(rect.right - rect.left),
                                   static_cast<unsigned>(rect.bottom - rect.top));
}

void PixelRegion::Union(const PixelRegion& other)
{
    pixman_region32_union(&region_, &region_, const_cast<pixman_region32_t*>(&other.region_));
}

void PixelRegion::Subtract(const RECT& rect)
{
    if (!RectEmpty(rect))
        Subtract(PixelRegion(rect));
}

void PixelRegion::Subtract(const PixelRegion& other)
{
    pixman_region32_subtract(&region_, &region_, const_cast<pixman_region32_t*>(&other.region_));
}

void PixelRegion::Intersect(const RECT& rect)
{
    if (RectEmpty(rect))
    {
        Clear();
        return;
    }
    pixman_box32_t box = Box(rect);
    pixman_region32_t clip;
    pixman_region32_init_rects(&clip, &box, 1);
    pixman_region32_intersect(&region_, &region_, &clip);
    pixman_region32_fini(&clip);
}

void PixelRegion::Intersect(const PixelRegion& other)
{
    pixman_region32_intersect(&region_, &region_, const_cast<pixman_region32_t*>(&other.region_));
}
} // namespace tvq::user
