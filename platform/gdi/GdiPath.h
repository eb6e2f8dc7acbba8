#pragma once
// Paths. Between BeginPath and EndPath the line, curve and shape calls add their outlines to the
// DC's path instead of drawing; the path is kept in device coordinates, so a later change of the
// mapping does not move it. FillPath, StrokePath, StrokeAndFillPath, PathToRegion and
// SelectClipPath use a closed path up and discard it. The calls that need a closed path fail
// with ERROR_CAN_NOT_COMPLETE while it is still open or when there is none.
#include "platform/gdi/GdiTypes.h"

BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
BOOL AbortPath(HDC dc);
// Closes the figure being drawn in an open path; the next call starts a new figure.
BOOL CloseFigure(HDC dc);
// Curves are flattened as they are added, so a closed path is already flat.
BOOL FlattenPath(HDC dc);
// The path becomes the outline of what stroking it with the DC's pen would paint.
BOOL WidenPath(HDC dc);
BOOL FillPath(HDC dc);
BOOL StrokePath(HDC dc);
BOOL StrokeAndFillPath(HDC dc);
// The inside of the path by the DC's fill mode, in device coordinates.
HRGN PathToRegion(HDC dc);
// The DC's clip combined with the inside of the path (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY).
BOOL SelectClipPath(HDC dc, int mode);
