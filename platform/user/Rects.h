#pragma once
// Inside of the window manager: rectangle arithmetic of the geometry and painting code.
#include "platform/kernel/WinTypes.h"

#include <algorithm>

namespace tvq::user
{
inline bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Empty (all zero) when they do not meet.
inline RECT IntersectRects(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return RectEmpty(r) ? RECT{} : r;
}

inline RECT OffsetRectBy(const RECT& r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
} // namespace tvq::user
