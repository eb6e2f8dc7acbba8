#pragma once
// Painting: update regions, WM_PAINT, window DCs, layered windows and printing.
//
// Each window has an update region; WM_PAINT is due while it is not empty. BeginPaint sends
// WM_NCPAINT and WM_ERASEBKGND where due and gives a DC clipped to the update region within the
// window's visible region: its client area less the children it clips (WS_CLIPCHILDREN) and the
// siblings above it (WS_CLIPSIBLINGS), inside every ancestor. Children draw into their top-level
// window's surface; what changed reaches the display when the thread goes idle.
#include "platform/user/UserTypes.h"

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL ValidateRgn(HWND window, HRGN region);
BOOL UpdateWindow(HWND window);
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
int GetUpdateRgn(HWND window, HRGN region, BOOL erase);
BOOL LockWindowUpdate(HWND window);

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// GetDC(NULL) is the screen: reading it gives what the screen shows.
HDC GetDC(HWND window);
HDC GetDCEx(HWND window, HRGN clip, DWORD flags);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HWND WindowFromDC(HDC dc);

// Layered windows (WS_EX_LAYERED): a premultiplied 32-bit picture with a constant alpha, or the
// window's own painting blended by alpha or keyed by a colour.
BOOL UpdateLayeredWindow(HWND window, HDC screen, POINT* position, SIZE* size, HDC source, POINT* sourcePoint,
                         COLORREF key, BLENDFUNCTION* blend, DWORD flags);
BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND window, COLORREF* key, BYTE* alpha, DWORD* flags);

// Exclusion from screen capture and mirroring. No display here can keep a window out of a capture:
// FALSE with ERROR_NOT_SUPPORTED for a window (ERROR_INVALID_WINDOW_HANDLE for anything else).
#define WDA_NONE 0x00000000u
#define WDA_MONITOR 0x00000001u
#define WDA_EXCLUDEFROMCAPTURE 0x00000011u
BOOL SetWindowDisplayAffinity(HWND window, DWORD affinity);

// Paints the window into the DC through WM_PRINT.
BOOL PrintWindow(HWND window, HDC dc, UINT flags);

// Rectangles.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT dest, const RECT* source);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b);
BOOL SubtractRect(LPRECT dest, const RECT* a, const RECT* b);
