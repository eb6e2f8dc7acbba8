#pragma once
// The text state of a device context: text and background colours, background mode, text
// alignment and the extra space after each character. SaveDC keeps all of them.
#include "platform/gdi/GdiTypes.h"

// Text alignment: one horizontal and one vertical choice, and whether the current position moves.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256

// The previous colour; CLR_INVALID for a bad DC.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
// TRANSPARENT or OPAQUE; the previous mode, 0 for a bad DC or mode.
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
// The previous alignment; GDI_ERROR for a bad DC.
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
// The previous extra; 0x80000000 for a bad DC.
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
