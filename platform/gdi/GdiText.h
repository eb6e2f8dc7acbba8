#pragma once
// Lines of text drawn and measured in the DC's font: shaped, right-to-left runs in display
// order, placed by the DC's text alignment, in its text colour over its background.
#include "platform/gdi/GdiTypes.h"

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_RTLREADING 0x0080

// The rectangle (if given) is filled with the background colour under ETO_OPAQUE and clips
// under ETO_CLIPPED; the spacing array gives the advance of each UTF-16 unit. Without
// ETO_OPAQUE an OPAQUE background mode fills the text's cell. TA_UPDATECP takes the current
// position instead of x and y and moves it past the text.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
// The width of the text and the height of the font's cell.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
// Also how many units fit in maxExtent (when fit is given) and the extent up to the end of each
// unit (when dx is given).
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size);
