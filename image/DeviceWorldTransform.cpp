#include "image/DeviceWorldTransform.h"

#include "platform/gdi/GdiDc.h"

int GetDeviceWorldTransform(NAffineTransform* transform, HDC dc)
{
    XFORM world;
    POINT windowOrg, viewportOrg;
    SIZE windowExt, viewportExt;
    if (!transform || !GetWorldTransform(dc, &world) || !GetWindowOrgEx(dc, &windowOrg) ||
        !GetViewportOrgEx(dc, &viewportOrg) || !GetWindowExtEx(dc, &windowExt) || !GetViewportExtEx(dc, &viewportExt))
        return 0;
    NAffineTransform t;
    t.eM11 = world.eM11;
    t.eM12 = world.eM12;
    t.eM21 = world.eM21;
    t.eM22 = world.eM22;
    t.eDx = world.eDx - static_cast<float>(windowOrg.x);
    t.eDy = world.eDy - static_cast<float>(windowOrg.y);
    // Device units per logical unit: viewport extent over window extent, as GDI maps pages.
    float sx = windowExt.cx ? static_cast<float>(viewportExt.cx) / static_cast<float>(windowExt.cx) : 0.0f;
    float sy = windowExt.cy ? static_cast<float>(viewportExt.cy) / static_cast<float>(windowExt.cy) : 0.0f;
    if (sx != 0 && sy != 0)
        t.Scale(sx, sy);
    t.eDx += static_cast<float>(viewportOrg.x);
    t.eDy += static_cast<float>(viewportOrg.y);
    *transform = t;
    return 1;
}
