#include "platform/user/GdiSeamStandIn.h"

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiInternal.h"

HDC CreateWindowSurfaceDC(HBITMAP surface, POINT origin, HRGN)
{
    HDC handle = CreateCompatibleDC(nullptr);
    auto dc = LookupGdiDc(handle);
    auto bitmap = LookupGdiBitmap(surface);
    if (!dc || !bitmap)
        return handle;
    // Shared by every DC of the surface, outside the one-DC selection rule.
    dc->state.bitmap = bitmap;
    dc->state.viewportOrg = origin;
    return handle;
}
