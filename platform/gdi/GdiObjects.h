#pragma once
// GDI objects: bitmaps and brushes (pens and pattern brushes: GdiPens.h), their handles and their selection into device contexts.
// GDI objects are not kernel objects: CloseHandle does not take them, and a stale or forged
// handle is refused instead of being dereferenced. Objects may be made and used on several
// threads; each object is used by one thread at a time.
#include "platform/gdi/GdiTypes.h"

// A device-dependent bitmap of 1, 4, 8, 16, 24 or 32 bits (other counts round up); bits, if
// given, are top-down rows padded to 2 bytes. A zero size gives the stock 1 x 1 bitmap.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
// A bitmap of the screen's depth for a screen DC; for a memory DC, of the depth and colour
// table of the bitmap selected into it (1 bit for a fresh memory DC).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ GetStockObject(int which);
// Fails for unknown handles and for a bitmap still selected into a DC; stock objects stay.
BOOL DeleteObject(HGDIOBJ object);
// BITMAP (or DIBSECTION for a DIB section when the buffer is large enough), LOGBRUSH, LOGPEN
// (pens of CreatePen), EXTLOGPEN (pens of ExtCreatePen) or LOGFONTW; with
// a null buffer, the size it needs.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
// Selects a bitmap (memory DCs only; one DC at a time), a brush, a pen or a font; returns what it
// displaced. A region sets the clip and returns its complexity.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// The bitmap (OBJ_BITMAP) a DC has selected, or null; other kinds answer null.
#define OBJ_BITMAP 7
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
