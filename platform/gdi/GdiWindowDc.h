#pragma once
// Window DCs, for the window manager. A top-level window keeps its pixels in a surface bitmap
// (a 32-bit DIB of the window's size); GetDC, GetWindowDC and BeginPaint of the window and of
// its children hand out DCs made here on that surface:
//   - origin is where the DC's device (0, 0) lies in the surface: the client corner of the
//     window for a client DC, so logical (0, 0) is the client corner under MM_TEXT;
//   - visible is the part of the surface the DC may touch, in surface coordinates: the
//     window's client area minus the children it clips, cut by an update region for
//     BeginPaint. Null means the whole surface.
// The application's clip (SelectClipRgn and the rest) works in the DC's device coordinates and
// is always intersected with the visible region, so no call draws outside it. The DC selects
// no bitmap; DeleteDC or ReleaseDC frees it. The surface stays alive as long as a DC uses it,
// even when it is deleted meanwhile. The regions are copied; the caller keeps its handles.
#include "platform/gdi/GdiTypes.h"

HDC CreateWindowSurfaceDC(HBITMAP surface, POINT origin, HRGN visible);
// Moves the DC and replaces its visible region, as when the window moves within its
// top-level window or is uncovered; the application's clip and state stay.
BOOL SetWindowSurfaceDCGeometry(HDC dc, POINT origin, HRGN visible);
// The window manager's part of GdiFlush: shows what the calling thread drew through the window
// DCs it holds.
typedef void (*WindowDcFlushProc)();
void SetWindowDcFlushHook(WindowDcFlushProc flush);
