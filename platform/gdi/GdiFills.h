#pragma once
// Rectangle and region fills, frames and inversions, gradients and the edges of controls.
// Rectangles are logical, left and top edges included, right and bottom excluded; regions are
// in logical units of the DC (device pixels in MM_TEXT). Every call draws inside the DC's clip.
// FillRect, FrameRect, FillRgn and FrameRgn copy the brush (PATCOPY) whatever the DC's raster
// operation; PaintRgn uses the DC's brush and raster operation. Indexed targets take the
// nearest colour-table entry.
#include "platform/gdi/GdiTypes.h"

// Nothing for a null brush or an empty rectangle; 0 for bad handles.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A frame one pixel wide just inside the rectangle.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Inverts every bit of the pixel values inside the rectangle.
BOOL InvertRect(HDC dc, const RECT* rect);
// A ROP3 code of the DC's brush and the target only (PATCOPY, PATINVERT, DSTINVERT, BLACKNESS,
// WHITENESS, ...); negative sizes count from the other corner. Codes reading a source fail.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
// A frame width pixels wide and height pixels high inside the region's edges.
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
BOOL PaintRgn(HDC dc, HRGN region);
BOOL InvertRgn(HDC dc, HRGN region);

// Gradients: colours of 16 bits per channel (the high byte counts); rectangles shade from the
// upper-left vertex's colour to the lower-right one's, horizontally or vertically, the colour
// of a pixel taken at its left (top) edge: c0 + (c1 - c0) * i / n for pixel i of n. Triangles
// interpolate at pixel centres. 32-bit targets receive the alpha value too.
typedef USHORT COLOR16;
struct TRIVERTEX
{
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};
struct GRADIENT_RECT
{
    ULONG UpperLeft;
    ULONG LowerRight;
};
struct GRADIENT_TRIANGLE
{
    ULONG Vertex1;
    ULONG Vertex2;
    ULONG Vertex3;
};
static_assert(sizeof(TRIVERTEX) == 16 && sizeof(GRADIENT_RECT) == 8 && sizeof(GRADIENT_TRIANGLE) == 12);
#define GRADIENT_FILL_RECT_H 0x00000000
#define GRADIENT_FILL_RECT_V 0x00000001
#define GRADIENT_FILL_TRIANGLE 0x00000002
// Fails for a vertex index out of range or an unknown mode.
BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount, ULONG mode);

// Edges of controls in the system colours (SysColors.h).
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000
// Up to two one-pixel borders (outer, then inner) on the sides the flags name; raised: light
// top and left, dark bottom and right; sunken the other way. BF_MIDDLE fills the inside with
// COLOR_BTNFACE, BF_ADJUST shrinks the rectangle by the borders drawn.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
// Inverts every other pixel of the rectangle's one-pixel frame; a second call undoes the first.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
