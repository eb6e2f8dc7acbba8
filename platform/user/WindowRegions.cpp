#include "platform/user/WindowRegions.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/user/WindowGeometry.h"

#include <vector>

namespace tvq::user
{
namespace
{
// Subtracts the visible siblings above the window (in the parent's client coordinates).
void ClipSiblingsLocked(const WindowObject& window, const WindowObject& parent, PixmanRegion& region, POINT shift)
{
    for (HWND sibling : parent.children)
    {
        if (sibling == window.handle)
            break;
        WindowPtr s = FindWindowObject(sibling);
        if (s && (s->style & WS_VISIBLE))
            region.Subtract(OffsetRectBy(s->window, shift.x, shift.y));
    }
}
} // namespace

PixmanRegion VisibleRegionLocked(const WindowObject& window, bool wholeWindow, bool clipChildren)
{
    // Work in the parent's client coordinates of the window, then shift at the end.
    RECT own = wholeWindow ? window.window : window.client;
    PixmanRegion region(own);
    if (!IsVisibleLocked(window))
        return PixmanRegion();
    if (clipChildren)
        for (HWND child : window.children)
        {
            WindowPtr c = FindWindowObject(child);
            if (c && (c->style & WS_VISIBLE))
                region.Subtract(OffsetRectBy(c->window, window.client.left, window.client.top));
        }
    // Up the tree: each level's client area clips, and so do the siblings above it.
    const WindowObject* level = &window;
    WindowPtr hold;
    POINT shift{0, 0}; // from the level's parent's client coordinates to the window's parent's
    while (level->IsChild())
    {
        WindowPtr parent = FindWindowObject(level->parent);
        if (!parent || !parent->threadId)
            break;
        if (level->style & WS_CLIPSIBLINGS)
            ClipSiblingsLocked(*level, *parent, region, shift);
        shift.x -= parent->client.left;
        shift.y -= parent->client.top;
        // The parent's client area in the window's parent coordinates.
        const RECT parentClient = OffsetRectBy(parent->client, shift.x, shift.y);
        region.IntersectRect(parentClient);
        hold = parent;
        level = hold.get();
    }
    region.Translate(-own.left, -own.top);
    return region;
}

POINT SurfaceOffsetLocked(const WindowObject& window, bool wholeWindow)
{
    WindowPtr self = FindWindowObject(window.handle);
    WindowPtr top = self ? TopLevelOfLocked(self) : nullptr;
    if (!top)
        return POINT{0, 0};
    const RECT topRect = WindowRectOnScreenLocked(*top);
    const RECT own = wholeWindow ? WindowRectOnScreenLocked(window) : ClientRectOnScreenLocked(window);
    return POINT{own.left - topRect.left, own.top - topRect.top};
}

HRGN MakeRgn(const PixmanRegion& region)
{
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : region.Rects())
    {
        HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(rgn, rgn, part, RGN_OR);
        DeleteObject(part);
    }
    return rgn;
}

PixmanRegion RegionOfRgn(HRGN rgn)
{
    PixmanRegion region;
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    if (size == 0)
        return region;
    std::vector<BYTE> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (GetRegionData(rgn, size, data) == 0)
        return region;
    const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
        region.Unite(rects[i]);
    return region;
}
} // namespace tvq::user
