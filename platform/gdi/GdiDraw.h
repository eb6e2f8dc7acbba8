#pragma once
// Lines, curves and filled shapes, drawn aliased with GDI's pixel rules into any bitmap depth
// through the DC's raster operation, pen, brush, brush origin, background, fill mode, mapping
// and world transform, inside the DC's clip. While a path is open (BeginPath, GdiPath.h) the
// calls add their figures to it instead of drawing.
//
// The rules (see GdiStroke.h for the pixels of the pen):
// - LineTo and Polyline leave out the last point; Polygon and the closed shapes draw all of it.
// - In GM_COMPATIBLE the shapes taking a bounding rectangle (Rectangle, RoundRect, Ellipse, Arc,
//   Pie, Chord) map it to device pixels and draw their outline within left .. right - 1 and
//   top .. bottom - 1; in GM_ADVANCED the rectangle includes its right and bottom edges.
// - The brush fills the inside of the outline once; the pen draws over it, each pixel once, so
//   R2_XORPEN drawings can be undone by drawing them again. Without a pen the fill shows its
//   right and bottom edges left out.
// - PS_INSIDEFRAME keeps a wide pen's outline inside the bounding rectangle.
#include "platform/gdi/GdiRaster.h"

#include "platform/gdi/GdiTypes.h"

#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

int SetROP2(HDC dc, int rop2);
int GetROP2(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetArcDirection(HDC dc, int direction);
int GetArcDirection(HDC dc);
// The brush origin is in device pixels of the DC.
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetBrushOrgEx(HDC dc, POINT* point);
BOOL SetMiterLimit(HDC dc, FLOAT limit, FLOAT* previous);

// MM_TEXT, MM_ISOTROPIC or MM_ANISOTROPIC. Extents change only in the last two, and MM_ISOTROPIC
// shrinks the viewport extent on one axis so that both axes scale alike.
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL OffsetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL OffsetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL GetCurrentPositionEx(HDC dc, POINT* point);
BOOL LineTo(HDC dc, int x, int y);
// At least 2 points.
BOOL Polyline(HDC dc, const POINT* points, int count);
// From the current position through the points; the current position moves to the last.
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
// At least 2 points; the figure is closed.
BOOL Polygon(HDC dc, const POINT* points, int count);
// Every polygon at least 2 points; filled together by the fill mode.
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines);
// 3n + 1 points: a start, then two control points and an end point for each curve.
BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
// 3n points from the current position.
BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// Corners rounded by ellipses of width x height.
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
// The ellipse of the rectangle from where the ray from its centre through (xs, ys) meets it to
// where the ray through (xe, ye) does, in the DC's arc direction; equal rays take the whole.
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
// As Arc, with a line from the current position to the arc's start; the current position
// moves to the arc's end.
BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
// The arc closed through the centre, filled.
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
// The arc closed by its chord, filled.
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
