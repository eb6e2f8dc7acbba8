#pragma once
// Stand-in for the drawing layer's window DCs and regions until they are built: a DC on the
// surface with its origin and no clip, and no regions.
#include "platform/gdi/GdiTypes.h"

HDC CreateWindowSurfaceDC(HBITMAP surface, POINT origin, HRGN visible);
