/*
 * Hands out drawing contexts for windows and for the screen, and remembers each in one table until
 * ReleaseDC. A window's DC draws into the surface of its top-level window, clipped to what is
 * visible, and its entry keeps that clip region. On release or GdiFlush the region is added to the
 * surface's damage and, except when a paint DC is released, presented. TableLock guards the
 * windows and the table's own lock guards the entries; they are taken one after the other, not
 * nested.
 */
#include "platform/user/WindowDcs.h"

#include "platform/display/Display.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/WinError.h"
#include "platform/gdi/GdiWindowDc.h"
#include "platform/user/Paint.h"
#include "platform/user/ScreenInfo.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowRegions.h"
#include "platform/user/WindowQueueParts.h"
#include "platform/user/WindowSurface.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace tvq::user
{
namespace
{
// What ReleaseDC and the flush need once the DC has been handed out. For a screen DC just the
// screen flag is set, so WindowFromDC gives null for it.
struct HandedOut
{
    HWND window = nullptr;
    HWND topLevel = nullptr;
    PixmanRegion drawable; // surface coordinates: what the DC may have changed
    DWORD thread = 0;      // the thread that got it
    bool screen = false;
    bool paint = false;    // BeginPaint's: shown with the rest after the message
};

struct DcTable
{
    std::mutex lock;
    std::map<HDC, HandedOut> dcs;
};

DcTable& Dcs()
{
    static DcTable* table = new DcTable; // never destroyed: threads end during exit
    return *table;
}

// A DC of the screen: it holds a copy of what the screen shows now and selects no bitmap.
HDC ScreenDc()
{
    // The virtual screen needn't start at 0: with left -1920 and right 1920 the copy is 3840 wide.
    const RECT screen = VirtualScreenRect();
    const int width = screen.right - screen.left, height = screen.bottom - screen.top;
    auto bitmap = MakeGdiBitmap(width, height, 32, true, nullptr, 0);
    if (!bitmap)
        return nullptr;
    tvq::display::CurrentDisplay().ReadScreen(screen, reinterpret_cast<std::uint32_t*>(bitmap->surface.bits),
                                              static_cast<int>(bitmap->surface.stride));
    auto dc = std::make_shared<GdiDc>();
    dc->isScreen = true;
    dc->state.bitmap = std::move(bitmap);
    dc->state.brush = StockBrush(WHITE_BRUSH);
    HDC handle = static_cast<HDC>(RegisterGdiObject(dc));
    DcTable& table = Dcs();
    std::lock_guard guard(table.lock);
    // The entry is made here with null windows. It tells ReleaseDC to unregister the object and
    // present nothing, so drawing on this DC stays in its copy.
    table.dcs[handle].screen = true;
    return handle;
}

void Damage(HWND topLevel, const PixmanRegion& drawable)
{
    if (WindowPtr top = FindWindowObject(topLevel))
    {
        TableGuard guard(TableLock());
        if (top->surface)
            top->surface->damage.Unite(drawable);
    }
}

// GdiFlush: what the calling thread drew through the window DCs it holds is shown now, as drawing
// done frame by frame outside WM_PAINT expects.
void FlushThreadDcs()
{
    // Collected under the table's lock and used after it, because Damage takes TableLock. DCs of
    // other threads are left out.
    std::vector<std::pair<HWND, PixmanRegion>> drawn;
    {
        DcTable& table = Dcs();
        std::lock_guard guard(table.lock);
        const DWORD self = GetCurrentThreadId();
        for (const auto& [dc, entry] : table.dcs)
            if (!entry.screen && entry.thread == self)
                drawn.emplace_back(entry.topLevel, entry.drawable);
    }
    // All damage is added before the first present, so a top-level window with several DCs is
    // shown with all their areas at once.
    for (const auto& [top, drawable] : drawn)
        Damage(top, drawable);
    for (const auto& [top, drawable] : drawn)
        PresentWindowSurface(top);
}
} // namespace

HDC MakeWindowDc(const WindowPtr& w, bool wholeWindow, const PixmanRegion* clip, bool paint)
{
    // A static initialiser runs once, so the first window DC made installs the flush hook.
    static const bool flushHooked = (SetWindowDcFlushHook(FlushThreadDcs), true);
    (void)flushHooked;
    HBITMAP surface = nullptr;
    POINT origin{};
    PixmanRegion visible;
    HWND top = nullptr;
    {
        TableGuard guard(TableLock());
        WindowPtr topLevel = TopLevelOfLocked(w);
        if (!topLevel || !topLevel->surface)
            return nullptr;
        surface = topLevel->surface->bitmap;
        top = topLevel->handle;
        origin = SurfaceOffsetLocked(*w, wholeWindow);
        // The region starts in the window's own coordinates, which is why clip is applied before
        // the move to surface coordinates. With origin (8, 30), a region from x 0 to 100 becomes 8
        // to 108.
        visible = VisibleRegionLocked(*w, wholeWindow, (w->style & WS_CLIPCHILDREN) != 0);
        if (clip)
            visible.Intersect(*clip);
        visible.Translate(origin.x, origin.y);
    }
    HRGN rgn = MakeRgn(visible);
    HDC dc = CreateWindowSurfaceDC(surface, origin, rgn);
    DeleteObject(rgn);
    if (!dc)
        return nullptr;
    DcTable& table = Dcs();
    std::lock_guard guard(table.lock);
    HandedOut& entry = table.dcs[dc];
    entry.window = w->handle;
    entry.topLevel = top;
    entry.drawable = std::move(visible);
    entry.thread = GetCurrentThreadId();
    entry.paint = paint;
    return dc;
}
} // namespace tvq::user

using namespace tvq::user;

HDC GetDC(HWND window)
{
    if (!window)
        return ScreenDc();
    WindowPtr w = LookupWindow(window);
    if (!w)
        return nullptr;
    if (!w->threadId)
        return ScreenDc();
    return MakeWindowDc(w, false, nullptr);
}

HDC GetWindowDC(HWND window)
{
    if (!window)
        return ScreenDc();
    WindowPtr w = LookupWindow(window);
    if (!w)
        return nullptr;
    if (!w->threadId)
        return ScreenDc();
    return MakeWindowDc(w, true, nullptr);
}

HDC GetDCEx(HWND window, HRGN clip, DWORD flags)
{
    if (!window)
        return ScreenDc();
    WindowPtr w = LookupWindow(window);
    if (!w)
        return nullptr;
    if (!w->threadId)
        return ScreenDc();
    // Without one of these flags the region handle is ignored. With both, intersecting wins.
    if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)))
    {
        PixmanRegion area;
        {
            TableGuard guard(TableLock());
            const RECT own = (flags & DCX_WINDOW) ? RECT{0, 0, w->window.right - w->window.left, w->window.bottom - w->window.top}
                                                  : RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
            // The given region is combined with the full client or window rectangle, starting at
            // 0,0, and MakeWindowDc then narrows the result to the visible part. Excluding a
            // full-height strip from x 50 to 150 out of a width of 200 leaves 0 to 50 and 150 to
            // 200.
            area = PixmanRegion(own);
        }
        PixmanRegion given = RegionOfRgn(clip);
        if (flags & DCX_INTERSECTRGN)
            area.Intersect(given);
        else
            area.Subtract(given);
        return MakeWindowDc(w, (flags & DCX_WINDOW) != 0, &area);
    }
    return MakeWindowDc(w, (flags & DCX_WINDOW) != 0, nullptr);
}

int ReleaseDC(HWND, HDC dc)
{
    HandedOut entry;
    {
        DcTable& table = Dcs();
        std::lock_guard guard(table.lock);
        auto it = table.dcs.find(dc);
        if (it == table.dcs.end())
        {
            // A window-surface DC made directly on a surface is released like one of ours.
            auto object = LookupGdiDc(dc);
            return object && object->isWindow && DeleteDC(dc) ? 1 : 0;
        }
        entry = std::move(it->second);
        // The entry leaves the table before the DC is deleted, so a new DC that gets the same
        // handle value can't run into the old entry.
        table.dcs.erase(it);
    }
    if (entry.screen)
        return UnregisterGdiObject(dc) ? 1 : 0;
    DeleteDC(dc);
    Damage(entry.topLevel, entry.drawable);
    // Drawing outside WM_PAINT shows when its DC is given back, not only when the thread next waits.
    if (!entry.paint)
        PresentWindowSurface(entry.topLevel);
    return 1;
}

HWND WindowFromDC(HDC dc)
{
    DcTable& table = Dcs();
    std::lock_guard guard(table.lock);
    auto it = table.dcs.find(dc);
    return it == table.dcs.end() ? nullptr : it->second.window;
}
