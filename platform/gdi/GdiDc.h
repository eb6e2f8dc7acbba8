#pragma once
// Device contexts: memory DCs, the DC of the headless screen, their saved states, the world
// transform and the page mapping (MM_TEXT), the stretch mode and the device capabilities.
#include "platform/gdi/GdiTypes.h"

// A memory DC holding the stock 1 x 1 monochrome bitmap; the reference DC may be null.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// The screen size of the headless display (1920 x 1080 at 32 bits until changed); DCs got
// afterwards draw on a new, black screen.
void SetHeadlessScreenSize(int width, int height);
// Memory DCs report the screen they are compatible with, as on Windows.
int GetDeviceCaps(HDC dc, int index);

// Saves the DC's mapping, modes and selected objects; RestoreDC takes a level (> 0) or a
// count back from the latest (< 0).
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);

// Where the DC's device (0, 0) lies on its surface: (0, 0) but for window DCs.
BOOL GetDCOrgEx(HDC dc, POINT* point);

int SetGraphicsMode(HDC dc, int mode);
int GetGraphicsMode(HDC dc);
// Only in GM_ADVANCED; GM_COMPATIBLE may be set again only with the identity transform.
BOOL SetWorldTransform(HDC dc, const XFORM* xform);
BOOL GetWorldTransform(HDC dc, XFORM* xform);
BOOL ModifyWorldTransform(HDC dc, const XFORM* xform, DWORD mode);

BOOL GetWindowOrgEx(HDC dc, POINT* point);
BOOL GetViewportOrgEx(HDC dc, POINT* point);
BOOL GetWindowExtEx(HDC dc, SIZE* size);
BOOL GetViewportExtEx(HDC dc, SIZE* size);

int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// Drawing through memory DCs reaches their bitmaps at once; what the calling thread drew through
// window DCs it still holds is shown on the screen now.
BOOL GdiFlush();
