#pragma once
// Drawing helpers on a device context: lines, rectangles, rounded rectangles and ellipses with plain or
// styled pens, filled shapes, the system-coloured frames of controls, opaque fills, a two-colour gradient
// and the checkerboard behind transparent pictures.
//
// Each creates its GDI objects, selects them, draws, selects the previous pen back and deletes what it
// created. The outline primitives with a plain pen leave the stock null brush selected; the styled ones and
// the filled shapes select the previous brush back. The opaque fills, the gradient types 0 and 1 and the
// checkerboard leave the background colour at the last colour used. Rectangles are left, top, right,
// bottom and follow GDI's rules for them.
#include "platform/gdi/GdiTypes.h"

// Line styles of the styled primitives; any other value draws solid.
enum LineStyle
{
    kLineSolid = 0,
    kLineDash = 1,
    kLineDot = 2,
    kLineDashDot = 3,
    kLineDashDotDot = 4,
};

// Gradient types.
enum GradientType
{
    kGradientLeftToRight = 0,
    kGradientTopToBottom = 1,
    kGradientDiagonal = 2, // along the anti-diagonals, from the top-left corner to the bottom-right one
    kGradientRadial = 3,   // colour1 in the centre, colour2 at the edge and beyond
};

void DrawLineDC(HDC dc, int x1, int y1, int x2, int y2, int width, COLORREF colour);
void DrawStyledLineDC(HDC dc, int x1, int y1, int x2, int y2, int width, COLORREF colour, int style);
void DrawRectOutlineDC(HDC dc, int left, int top, int right, int bottom, int width, COLORREF colour);
void FillRectDC(HDC dc, int left, int top, int right, int bottom, COLORREF colour);
void DrawRoundRectOutlineDC(HDC dc, int left, int top, int right, int bottom, int width, COLORREF colour,
                            int corner);
void DrawStyledRoundRectDC(HDC dc, int left, int top, int right, int bottom, int width, COLORREF colour, int style,
                           int corner);
void FillRoundRectDC(HDC dc, int left, int top, int right, int bottom, COLORREF colour, int corner);
void DrawStyledEllipseDC(HDC dc, int left, int top, int right, int bottom, int width, COLORREF colour, int style);
void FillEllipseDC(HDC dc, int left, int top, int right, int bottom, COLORREF colour);
// Round end caps instead of square ones when roundEnds is set.
void DrawStyledPolylineDC(HDC dc, const POINT* points, int count, int width, COLORREF colour, int style,
                          bool roundEnds);

void DrawLightRectOutline(HDC dc, int left, int top, int right, int bottom);
void DrawShadowFrame(HDC dc, int left, int top, int right, int bottom);
void DrawSunkenFrame(HDC dc, int left, int top, int right, int bottom);

// Nothing for a null DC.
void FillRectOpaque(HDC dc, const RECT& rect, COLORREF colour);
void FillRectOpaqueXYWH(HDC dc, int x, int y, int width, int height, COLORREF colour);

// False when width or height is below 1 (and for a radial gradient too large for one picture).
bool DrawGradientRect(HDC dc, int x, int y, int width, int height, COLORREF colour1, COLORREF colour2, int type);
// Whole cells from the top-left one in colourEven; the last row and column reach up to one cell beyond the
// rectangle. False when width or height is below 1 or a cell side below 1; nothing drawn for a null DC.
bool DrawCheckerboardDC(HDC dc, int x, int y, int width, int height, COLORREF colourOdd, COLORREF colourEven,
                        int cellWidth, int cellHeight);
