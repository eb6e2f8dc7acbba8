#pragma once
// Formatted text in a rectangle: lines broken at line ends and, with DT_WORDBREAK, between
// words; aligned, ellipsised, with mnemonic prefixes ("&x" underlines x, "&&" is "&"), and
// measured with DT_CALCRECT into the rectangle the same call then fills.
#include "platform/gdi/GdiTypes.h"

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

struct DRAWTEXTPARAMS
{
    UINT cbSize;
    int iTabLength;   // in average character widths
    int iLeftMargin;  // pixels
    int iRightMargin; // pixels
    UINT uiLengthDrawn;
};
static_assert(sizeof(DRAWTEXTPARAMS) == 20);

// count -1: the text ends at its terminator. Returns the height of the text (from the top of
// the rectangle to the text's bottom under DT_VCENTER and DT_BOTTOM), 0 on failure. Vertical
// centring and bottom alignment apply to single lines. With DT_MODIFYSTRING and an ellipsis,
// the shortened line is written back; the buffer must hold count + 4 units.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
int DrawTextExW(HDC dc, LPWSTR text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params);
