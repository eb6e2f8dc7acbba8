/*
 * Makes DCs over a window's surface bitmap, changes their geometry and passes a flush on to an
 * installed hook. Creation and geometry changes both settle the visible region first, so a stale
 * region handle neither registers a DC nor alters an existing one.
 */
#include "platform/gdi/GdiWindowDc.h"

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/kernel/WinError.h"

#include <atomic>

namespace
{
// Atomic, so the hook can be replaced while another thread flushes; while it is null, GdiFlush
// just succeeds.
std::atomic<WindowDcFlushProc> g_flushWindowDcs{nullptr};

// The visible region as given, or the whole surface for null; false for a stale handle.
bool VisibleRegion(HRGN handle, const GdiSurface& surface, PixmanRegion& out)
{
    if (!handle)
    {
        out = PixmanRegion(RECT{0, 0, surface.width, surface.height});
        return true;
    }
    auto region = LookupGdiRegion(handle);
    if (!region)
        return false;
    out = region->region;
    return true;
}
} // namespace

HDC CreateWindowSurfaceDC(HBITMAP surface, POINT origin, HRGN visible)
{
    auto bitmap = LookupGdiBitmap(surface);
    if (!bitmap)
        return nullptr;
    auto dc = std::make_shared<GdiDc>();
    dc->isWindow = true;
    dc->origin = origin;
    if (!VisibleRegion(visible, bitmap->surface, dc->visible))
        return nullptr;
    // Moved only now, because the visible region above still needed the bitmap's size.
    dc->state.bitmap = std::move(bitmap);
    dc->state.brush = StockBrush(WHITE_BRUSH);
    return static_cast<HDC>(RegisterGdiObject(dc));
}

BOOL SetWindowSurfaceDCGeometry(HDC hdc, POINT origin, HRGN visible)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc || !dc->isWindow)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Built aside, so that failure leaves origin and visible region as they were.
    PixmanRegion region;
    if (!VisibleRegion(visible, DcSurfaceBitmap(*dc)->surface, region))
        return FALSE;
    dc->origin = origin;
    dc->visible = std::move(region);
    return TRUE;
}

void SetWindowDcFlushHook(WindowDcFlushProc flush) { g_flushWindowDcs.store(flush); }

BOOL GdiFlush()
{
    // Drawing into memory is never batched; only what went to windows waits to be shown.
    if (WindowDcFlushProc flush = g_flushWindowDcs.load())
        flush();
    return TRUE;
}
