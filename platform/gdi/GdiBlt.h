#pragma once
// Blits, fills and single pixels on device contexts. Every call clips to the target bitmap
// and to the source bitmap; pixels whose source lies outside the source bitmap are left.
//
// Stretching (StretchBlt, StretchDIBits, AlphaBlend, TransparentBlt) maps target pixel i of a
// run of W onto source pixel floor((2i + 1) * S / (2W)) of a run of S: each target pixel takes
// the source pixel under its centre (COLORONCOLOR, and every mode when enlarging). When the
// target is smaller, BLACKONWHITE ANDs and WHITEONBLACK ORs the pixel values of the source
// pixels whose centres fall into the target pixel. HALFTONE averages the colour of the exact
// source area under the target pixel, weighting each source pixel by the overlap, with one
// rounding at the end: c = floor((sum(c_k * w_k) + total / 2) / total); the alpha byte of a
// 32-bit source is averaged the same way. Negative extents mirror.
//
// Raster operations act bitwise on target pixel values (palette indexes on indexed targets)
// after the source is converted to the target's format; the pattern is the DC's brush.
#include "platform/gdi/GdiFills.h" // FillRect, which callers of the blits use beside them
#include "platform/gdi/GdiTypes.h"

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);
// Source over target, per channel, with d the target and s the source channel (alpha too):
//   AC_SRC_ALPHA (premultiplied source): s' = r(s * K / 255) with K the constant alpha, then
//                d = min(255, s' + r(d * (255 - s'alpha) / 255));
//   constant alpha only:                 d = r((s * K + d * (255 - K)) / 255);
// r() rounds to nearest. A source without alpha channel counts as opaque under AC_SRC_ALPHA.
// Fails for negative extents and for a source rectangle that leaves the source bitmap.
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend);
// Copies the source pixels whose value differs from the transparent colour converted to the
// source's format (its nearest entry on indexed sources; alpha bytes do not take part).
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, UINT transparent);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
