#pragma once
// A pixman region owned by value: the set of pixels behind HRGN, the clip of a DC and the
// visible region of a window DC. Boxes are half-open, y-x banded as GDI's own regions are.
#include "platform/kernel/WinTypes.h"

#include <pixman.h>

#include <utility>
#include <vector>

class PixmanRegion
{
public:
    PixmanRegion() { pixman_region32_init(&region_); }
    // Empty when the rectangle is empty or inverted.
    explicit PixmanRegion(const RECT& r)
    {
        if (r.right > r.left && r.bottom > r.top)
            pixman_region32_init_rect(&region_, r.left, r.top, static_cast<unsigned>(int64_t(r.right) - r.left),
                                      static_cast<unsigned>(int64_t(r.bottom) - r.top));
        else
            pixman_region32_init(&region_);
    }
    PixmanRegion(const PixmanRegion& other)
    {
        pixman_region32_init(&region_);
        pixman_region32_copy(&region_, &other.region_);
    }
    PixmanRegion& operator=(const PixmanRegion& other)
    {
        if (this != &other)
            pixman_region32_copy(&region_, &other.region_);
        return *this;
    }
    PixmanRegion(PixmanRegion&& other) noexcept : PixmanRegion() { Swap(other); }
    PixmanRegion& operator=(PixmanRegion&& other) noexcept
    {
        Swap(other);
        return *this;
    }
    ~PixmanRegion() { pixman_region32_fini(&region_); }

    // pixman keeps a one-box region inside the struct (data null) and larger ones on the heap;
    // nothing points back into the struct, so swapping the structs swaps the regions.
    void Swap(PixmanRegion& other) noexcept { std::swap(region_, other.region_); }

    pixman_region32_t* get() { return &region_; }
    const pixman_region32_t* get() const { return &region_; }

    bool IsEmpty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&region_)); }
    int BoxCount() const { return pixman_region32_n_rects(const_cast<pixman_region32_t*>(&region_)); }
    const pixman_box32_t* Boxes(int& count) const
    {
        return pixman_region32_rectangles(const_cast<pixman_region32_t*>(&region_), &count);
    }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Complexity() const
    {
        int n = BoxCount();
        return n == 0 ? 1 : (n == 1 ? 2 : 3);
    }
    RECT Extents() const
    {
        const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(&region_));
        return IsEmpty() ? RECT{0, 0, 0, 0} : RECT{e->x1, e->y1, e->x2, e->y2};
    }
    bool Contains(int x, int y) const
    {
        return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&region_), x, y, nullptr) != 0;
    }
    void Translate(int dx, int dy) { pixman_region32_translate(&region_, dx, dy); }
    void Intersect(const PixmanRegion& other) { pixman_region32_intersect(&region_, &region_, other.get()); }
    void Unite(const PixmanRegion& other) { pixman_region32_union(&region_, &region_, other.get()); }
    void Subtract(const PixmanRegion& other) { pixman_region32_subtract(&region_, &region_, other.get()); }
    void IntersectRect(const RECT& r) { Intersect(PixmanRegion(r)); }
    void Unite(const RECT& r) { Unite(PixmanRegion(r)); }
    void Subtract(const RECT& r) { Subtract(PixmanRegion(r)); }
    void Clear() { pixman_region32_clear(&region_); }
    std::vector<RECT> Rects() const
    {
        int count = 0;
        const pixman_box32_t* boxes = Boxes(count);
        std::vector<RECT> rects;
        rects.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            rects.push_back(RECT{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
        return rects;
    }
    bool Equals(const PixmanRegion& other) const
    {
        return pixman_region32_equal(const_cast<pixman_region32_t*>(&region_),
                                     const_cast<pixman_region32_t*>(other.get())) != 0;
    }

private:
    pixman_region32_t region_;
};

// Visits the parts of row y between x0 and x1 that lie in a region. Rows may come in any
// order; each is found by a binary search over the bands.
class RegionRowCursor
{
public:
    explicit RegionRowCursor(const PixmanRegion& region) { boxes_ = region.Boxes(count_); }

    template <class Visit>
    void ForEachRun(int y, int x0, int x1, Visit&& visit) const
    {
        const pixman_box32_t* end = boxes_ + count_;
        // Bands are sorted by y and share y2, so y2 does not decrease along the list.
        const pixman_box32_t* b = boxes_;
        int lo = 0, hi = count_;
        while (lo < hi)
        {
            int mid = (lo + hi) / 2;
            if (boxes_[mid].y2 <= y)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (b = boxes_ + lo; b < end && b->y1 <= y && b->x1 < x1; ++b)
        {
            int a = b->x1 > x0 ? b->x1 : x0;
            int c = b->x2 < x1 ? b->x2 : x1;
            if (a < c)
                visit(a, c);
        }
    }

private:
    const pixman_box32_t* boxes_ = nullptr;
    int count_ = 0;
};
