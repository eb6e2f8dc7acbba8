#pragma once
// The clip region of a device context. Every drawing call, blit and fill draws only inside it.
// The region is kept in device coordinates of the DC (for a window DC: the window's client
// coordinates); the calls taking a rectangle or an offset take logical coordinates and map them.
// SaveDC and RestoreDC save and restore it. A DC without a clip region draws on its whole surface.
// Results are region complexities (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR.
#include "platform/gdi/GdiTypes.h"

// A copy of the region, or no clip at all for a null region.
int SelectClipRgn(HDC dc, HRGN region);
// Combines the clip with the region by RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or RGN_COPY; a DC
// without clip counts as clipped to its whole device. Only RGN_COPY takes a null region.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
// The logical bounds of what the DC can draw on: the clip within the surface (and the visible
// region of a window DC).
int GetClipBox(HDC dc, RECT* rect);
// Copies the clip into the region: 1, or 0 when the DC has no clip, -1 on error.
int GetClipRgn(HDC dc, HRGN region);
// Whether any of the point or rectangle (logical) can be drawn on.
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);
