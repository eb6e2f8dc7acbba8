#include "platform/user/WindowDcs.h"

#include "platform/display/Display.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/GdiWindowDc.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Paint.h"
#include "platform/user/ScreenInfo.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowRegions.h"
#include "platform/user/WindowSurface.h"

#include <map>
#include <mutex>

namespace tvq::user
{
namespace
{
struct HandedOut
{
    HWND window = nullptr;
    HWND topLevel = nullptr;
    PixelRegion drawable; // surface coordinates: what the DC may have changed
    HBITMAP screenBitmap = nullptr; // the screen DC's copy of the screen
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

// A memory DC holding a copy of what the screen shows now.
HDC ScreenDc()
{
    const RECT screen = VirtualScreenRect();
    const int width = screen.right - screen.left, height = screen.bottom - screen.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    tvq::display::CurrentDisplay().ReadScreen(screen, static_cast<std::uint32_t*>(bits), width * 4);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    DcTable& table = Dcs();
    std::lock_guard guard(table.lock);
    table.dcs[dc].screenBitmap = bitmap;
    return dc;
}
} // namespace

HDC MakeWindowDc(const WindowPtr& w, bool wholeWindow, const PixelRegion* clip)
{
    HBITMAP surface = nullptr;
    POINT origin{};
    PixelRegion visible;
    HWND top = nullptr;
    {
        TableGuard guard(TableLock());
        WindowPtr topLevel = TopLevelOfLocked(w);
        if (!topLevel || !topLevel->surface)
            return nullptr;
        surface = topLevel->surface->bitmap;
        top = topLevel->handle;
        origin = SurfaceOffsetLocked(*w, wholeWindow);
        visible = VisibleRegionLocked(*w, wholeWindow, (w->style & WS_CLIPCHILDREN) != 0);
        if (clip)
            visible.Intersect(*clip);
        visible.Offset(origin.x, origin.y);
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
    if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)))
    {
        PixelRegion area;
        {
            TableGuard guard(TableLock());
            const RECT own = (flags & DCX_WINDOW) ? RECT{0, 0, w->window.right - w->window.left, w->window.bottom - w->window.top}
                                                  : RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
            area = PixelRegion(own);
        }
        PixelRegion given = RegionOfRgn(clip);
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
            return 0;
        entry = std::move(it->second);
        table.dcs.erase(it);
    }
    DeleteDC(dc);
    if (entry.screenBitmap)
    {
        DeleteObject(entry.screenBitmap);
        return 1;
    }
    if (WindowPtr top = FindWindowObject(entry.topLevel))
    {
        TableGuard guard(TableLock());
        if (top->surface)
            top->surface->damage.Union(entry.drawable);
    }
    return 1;
}

HWND WindowFromDC(HDC dc)
{
    DcTable& table = Dcs();
    std::lock_guard guard(table.lock);
    auto it = table.dcs.find(dc);
    return it == table.dcs.end() ? nullptr : it->second.window;
}
