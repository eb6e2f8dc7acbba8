#pragma once
// Pens and the brushes beyond solid colours: hatches, bitmap patterns and DIB patterns.
//
// A cosmetic pen is one pixel wide whatever the mapping; its dashes count pixels (dash 18 on
// 6 off, dot 3 on 3 off, dash-dot 9 6 3 6, dash-dot-dot 9 3 3 3 3 3, alternate 1 on 1 off), and
// an OPAQUE background mode fills the gaps with the background colour. A geometric pen has a
// width in logical units, end caps, joins and dashes that scale with the width (dash 3w on w
// off, dot w w, dash-dot 3w w w w, dash-dot-dot 3w w w w w w); its gaps stay untouched.
// CreatePen makes a cosmetic pen for widths 0 and 1 and a geometric one with round caps and
// joins above; as on Windows, dashes need a width of at most 1 and draw solid when wider.
#include "platform/gdi/GdiTypes.h"

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

struct LOGPEN
{
    UINT lopnStyle;
    POINT lopnWidth; // x holds the width
    COLORREF lopnColor;
};

struct EXTLOGPEN
{
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    ULONG_PTR elpHatch;
    DWORD elpNumEntries;
    DWORD elpStyleEntry[1];
};

static_assert(sizeof(LOGPEN) == 16 && offsetof(LOGPEN, lopnColor) == 12);
static_assert(sizeof(EXTLOGPEN) == 32 && offsetof(EXTLOGPEN, elpHatch) == 16 && offsetof(EXTLOGPEN, elpStyleEntry) == 28);

// Fails (ERROR_INVALID_PARAMETER) for an unknown style; a negative width counts as its size.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
// A cosmetic pen needs width 1 and a solid brush; a geometric one any brush but BS_NULL
// leaves nothing to draw. PS_USERSTYLE takes 1 to 16 dash and gap lengths (not all 0).
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);

// 8 x 8 hatches in the colour; the spaces between take the background colour in OPAQUE mode.
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// The bitmap's pixels as they are now (later changes to the bitmap do not reach the brush);
// a 1-bit bitmap draws its 0 bits in the text colour and its 1 bits in the background colour.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// A packed DIB: BITMAPINFO, colour table, then the rows. Only DIB_RGB_COLORS.
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
