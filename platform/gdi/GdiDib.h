#pragma once
// DIB sections and the calls that move pixels between DIBs in memory and bitmaps, converting
// between any two of the depths 1, 4, 8, 16, 24 and 32 (platform/PixelFormats.h has the rules).
// Only BI_RGB DIBs with DIB_RGB_COLORS are taken.
//
// Scan lines count from the bottom row of the bitmap and of the DIB; a top-down DIB buffer
// holds its lines top row first, so a whole-picture call gives the same picture either way.
#include "platform/gdi/GdiTypes.h"

// Zeroed pixel memory; rows bottom-up unless the height is negative. No file-mapping sections.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Writes lines [start, start + lines) of the DIB into the bitmap; the number written.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// With null bits and a bit count of 0, fills the header with the bitmap's own format (a
// negative height for a top-down DIB section). Otherwise converts the lines into the format
// the header asks for and, for indexed formats, writes the colour table after the header: the
// bitmap's own at its own depth, the default table of that depth otherwise.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
// Draws a rectangle of a DIB in memory as StretchBlt would; the source origin is the DIB's
// lower-left corner for bottom-up DIBs. Returns the number of source lines, 0 on failure.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// The colour table of the DIB section selected into the DC; the number of entries handled.
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);
