#pragma once
// Inside of the window manager: where a window may draw within its top-level surface.
#include "platform/gdi/PixmanRegion.h"
#include "platform/user/Rects.h"
#include "platform/user/WindowTable.h"

namespace tvq::user
{
// The visible part of the window's client area (or of the whole window), in its own client (or
// window) coordinates: inside every ancestor's client area, less the siblings above it that it
// clips and, with clipChildren, less its visible children. Lock held.
PixmanRegion VisibleRegionLocked(const WindowObject& window, bool wholeWindow, bool clipChildren);
// Where the window's client (or window) corner lies in its top-level surface. Lock held.
POINT SurfaceOffsetLocked(const WindowObject& window, bool wholeWindow);
// An HRGN of the region, made with GDI.
HRGN MakeRgn(const PixmanRegion& region);
PixmanRegion RegionOfRgn(HRGN rgn);
} // namespace tvq::user
