#pragma once
// Regions: sets of pixels made of rectangles, ellipses and polygons, combined, moved, compared
// and read back as rectangle lists. Coordinates are device pixels; right and bottom edges are
// excluded, as for every GDI rectangle. Coordinates are kept within +-2^27, as on Windows.
//
// The calls that change a region return its complexity: NULLREGION (empty), SIMPLEREGION (one
// rectangle), COMPLEXREGION (more), or ERROR (a null or stale handle, bad arguments).
#include "platform/gdi/GdiTypes.h"

// Inverted corners are put in order.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// Corners rounded by ellipses of width x height (clamped to the rectangle).
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
// The ellipse inside the rectangle: the pixels whose centres it holds.
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
// ALTERNATE or WINDING; fewer than 2 points fail, 2 points give an empty region.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode);
// Writes the combination of source1 and source2 (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF; RGN_COPY
// takes source1 alone) into dest, which may be one of the sources.
int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
BOOL EqualRgn(HRGN region1, HRGN region2);
BOOL PtInRegion(HRGN region, int x, int y);
// True when any pixel of the rectangle is in the region.
BOOL RectInRegion(HRGN region, const RECT* rect);
int GetRgnBox(HRGN region, RECT* box);
// The header and rectangles of the region; with null data, the bytes needed. 0 when the buffer
// of size bytes is too small.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data);
// A region from GetRegionData's layout, moved by the transform when one is given (rotations
// and shears cover the pixels whose centres the transformed rectangles hold).
HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data);
