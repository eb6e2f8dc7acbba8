#pragma once
// A set of whole pixels (a pixman region) for update regions, visible regions and damage.
#include "platform/kernel/WinTypes.h"

#include <pixman.h>

#include <vector>

namespace tvq::user
{
class PixelRegion
{
public:
    PixelRegion() { pixman_region32_init(&region_); }
    explicit PixelRegion(const RECT& rect);
    PixelRegion(const PixelRegion& other);
    PixelRegion& operator=(const PixelRegion& other);
    ~PixelRegion() { pixman_region32_fini(&region_); }

    bool Empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&region_)); }
    RECT Extents() const;
    std::vector<RECT> Rects() const;
    bool Contains(POINT pt) const;

    void Clear();
    void Union(const RECT& rect);
    void Union(const PixelRegion& other);
    void Subtract(const RECT& rect);
    void Subtract(const PixelRegion& other);
    void Intersect(const RECT& rect);
    void Intersect(const PixelRegion& other);
    void Offset(int dx, int dy) { pixman_region32_translate(&region_, dx, dy); }

    pixman_region32_t* Raw() { return &region_; }
    const pixman_region32_t* Raw() const { return &region_; }

private:
    pixman_region32_t region_;
};

inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT IntersectRects(const RECT& a, const RECT& b);
RECT OffsetRectBy(const RECT& r, int dx, int dy);
} // namespace tvq::user
