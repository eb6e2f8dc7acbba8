#include "platform/user/WindowSurface.h"

#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Threads.h"
#include "platform/user/RemoteWindows.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowQueueParts.h"

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiIcon.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace tvq::user
{
namespace
{
using tvq::display::CurrentDisplay;
using tvq::display::SurfaceDesc;
using tvq::display::SurfaceKind;

HBITMAP MakeSurfaceBitmap(int width, int height, std::uint32_t*& pixels)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = std::max(1, width);
    info.bmiHeader.biHeight = -std::max(1, height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels = static_cast<std::uint32_t*>(bits);
    return bitmap;
}

SurfaceKind KindOf(const WindowObject& w)
{
    if ((w.style & WS_CAPTION) == WS_CAPTION || (w.style & WS_THICKFRAME))
        return SurfaceKind::Framed;
    if (w.exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE))
        return SurfaceKind::Transient;
    return SurfaceKind::Popup;
}

SurfaceDesc DescribeLocked(const WindowObject& w)
{
    SurfaceDesc desc;
    desc.rect = w.window;
    desc.kind = KindOf(w);
    desc.visible = (w.style & WS_VISIBLE) && !w.messageOnly;
    desc.topmost = (w.exStyle & WS_EX_TOPMOST) != 0;
    desc.state = (w.style & WS_MINIMIZE)   ? tvq::display::SurfaceState::Minimized
                 : (w.style & WS_MAXIMIZE) ? tvq::display::SurfaceState::Maximized
                                           : tvq::display::SurfaceState::Normal;
    if (w.exStyle & WS_EX_LAYERED)
    {
        // A layered window shows nothing until it has been given a picture or its attributes.
        if (!(w.surface && w.surface->layeredPicture) && !w.layeredAttributes)
            desc.visible = false;
        desc.perPixelAlpha = w.surface && w.surface->layeredPicture && !w.layeredAttributes;
        desc.constantAlpha = w.layeredAlpha;
        desc.colorKeyed = w.layeredColorKeyed;
        desc.colorKey = w.layeredColorKey;
    }
    // A plain pop-up of its own over the whole of a monitor is a full-screen window of the display.
    if (desc.kind == SurfaceKind::Popup && (w.style & WS_POPUP) && !(w.style & WS_CHILD) &&
        !(w.exStyle & WS_EX_LAYERED))
        for (const auto& m : tvq::display::CurrentDisplay().Monitors())
            if (m.monitor.left == w.window.left && m.monitor.top == w.window.top &&
                m.monitor.right == w.window.right && m.monitor.bottom == w.window.bottom)
                desc.fullScreen = true;
    if (WindowPtr owner = FindWindowObject(w.owner))
        desc.owner = owner->surface ? owner->surface->id : 0;
    desc.title = w.text;
    desc.minTrackSize = w.minTrackSize;
    desc.className = w.windowClass ? w.windowClass->name : std::u16string();
    return desc;
}
} // namespace

WindowObject::WindowObject() = default;
WindowObject::~WindowObject() = default;

WindowSurface::~WindowSurface()
{
    if (id)
        CurrentDisplay().DestroySurface(id);
    if (bitmap)
        DeleteObject(bitmap);
}

void CreateSurfaceLocked(WindowObject& w)
{
    auto surface = std::make_unique<WindowSurface>();
    surface->width = w.window.right - w.window.left;
    surface->height = w.window.bottom - w.window.top;
    surface->bitmap = MakeSurfaceBitmap(surface->width, surface->height, surface->pixels);
    w.surface = std::move(surface);
    w.surface->id = CurrentDisplay().CreateSurface(DescribeLocked(w));
}

void ResizeSurfaceLocked(WindowObject& w)
{
    WindowSurface& s = *w.surface;
    const int width = w.window.right - w.window.left, height = w.window.bottom - w.window.top;
    if (width == s.width && height == s.height)
        return;
    std::uint32_t* pixels = nullptr;
    HBITMAP bitmap = MakeSurfaceBitmap(width, height, pixels);
    if (!bitmap)
        return;
    // Keep what was drawn where it still fits, so that only the uncovered parts wait for paint.
    const int rows = std::min(s.height, height), columns = std::min(s.width, width);
    for (int y = 0; y < rows && s.pixels && pixels; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * std::max(1, width),
                    s.pixels + static_cast<size_t>(y) * std::max(1, s.width), static_cast<size_t>(columns) * 4);
    DeleteObject(s.bitmap);
    s.bitmap = bitmap;
    s.pixels = pixels;
    s.width = width;
    s.height = height;
    s.damage = PixmanRegion(RECT{0, 0, width, height});
}

void DamageSurfaceLocked(WindowObject& topLevel, const RECT& rect)
{
    if (topLevel.surface)
        topLevel.surface->damage.Unite(rect);
}

RECT DisplayFrameExtents(HWND window)
{
    tvq::display::SurfaceId id = 0;
    {
        WindowPtr w = FindWindowObject(window);
        if (!w)
            return RECT{};
        TableGuard guard(TableLock());
        if (w->IsChild() || w->messageOnly || KindOf(*w) != SurfaceKind::Framed)
            return RECT{};
        // A window not yet shown on the display gets the frame a new one is expected to get.
        id = w->surface ? w->surface->id : 0;
    }
    return CurrentDisplay().FrameExtents(id);
}

bool HasDisplayFrame(const RECT& e)
{
    return e.left > 0 || e.top > 0 || e.right > 0 || e.bottom > 0;
}

namespace
{
// An icon's pixels, straight alpha: its own alpha where the colour bitmap has any, else the mask's.
std::optional<tvq::display::SurfaceIcon> IconPicture(HICON icon)
{
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return std::nullopt;
    BITMAP bm{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    const int width = bm.bmWidth, height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    std::optional<tvq::display::SurfaceIcon> out;
    if (width > 0 && height > 0 && width <= 1024 && height <= 1024)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        auto read = [&](HBITMAP bitmap, int rows, std::vector<std::uint32_t>& pixels)
        {
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bi.bmiHeader.biWidth = width;
            bi.bmiHeader.biHeight = -rows;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            pixels.assign(static_cast<size_t>(width) * rows, 0);
            return GetDIBits(dc, bitmap, 0, static_cast<UINT>(rows), pixels.data(), &bi, DIB_RGB_COLORS) == rows;
        };
        std::vector<std::uint32_t> colour, mask;
        const bool ok = info.hbmColor ? read(info.hbmColor, height, colour) && read(info.hbmMask, height, mask)
                                      : read(info.hbmMask, height * 2, mask);
        if (ok)
        {
            if (!info.hbmColor)
            {
                // The XOR half below the AND half.
                colour.assign(mask.begin() + static_cast<std::ptrdiff_t>(width) * height, mask.end());
                mask.resize(static_cast<size_t>(width) * height);
            }
            const bool alpha = std::any_of(colour.begin(), colour.end(), [](std::uint32_t p) { return p >> 24; });
            out.emplace();
            out->width = width;
            out->height = height;
            out->pixels.resize(colour.size());
            for (size_t i = 0; i < colour.size(); ++i)
                out->pixels[i] = alpha ? colour[i]
                                       : (colour[i] & 0xFFFFFFu) | ((mask[i] & 0xFFFFFFu) ? 0u : 0xFF000000u);
        }
        DeleteDC(dc);
    }
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return out;
}
} // namespace

void PublishWindowIcons(HWND window)
{
    HICON big = nullptr, small = nullptr;
    tvq::display::SurfaceId id = 0;
    {
        WindowPtr w = FindWindowObject(window);
        if (!w)
            return;
        TableGuard guard(TableLock());
        if (!w->surface || !w->surface->id)
            return;
        id = w->surface->id;
        big = w->bigIcon;
        small = w->smallIcon;
        if (!big && !small && w->windowClass)
        {
            big = w->windowClass->icon;
            small = w->windowClass->smallIcon;
        }
    }
    std::vector<tvq::display::SurfaceIcon> icons;
    for (HICON icon : {big, small})
        if (icon)
            if (auto picture = IconPicture(icon))
                icons.push_back(std::move(*picture));
    CurrentDisplay().SetSurfaceIcons(id, icons);
}

void ActivateOnDisplay(HWND window)
{
    tvq::display::SurfaceId id = 0;
    {
        WindowPtr w = FindWindowObject(window);
        if (!w)
            return;
        TableGuard guard(TableLock());
        if (w->IsChild() || !w->surface)
            return;
        id = w->surface->id;
    }
    CurrentDisplay().ActivateSurface(id);
}

void SyncSurfaces()
{
    std::vector<std::pair<tvq::display::SurfaceId, SurfaceDesc>> updates;
    std::vector<HWND> published;
    // The states are read and handed to the display in one order: threads that sync at once
    // must not leave the display with the older state (a size the window has already left).
    static std::mutex* order = new std::mutex; // never destroyed: threads end during exit
    std::unique_lock sequence(*order);
    {
        TableGuard guard(TableLock());
        WindowPtr desktop = DesktopObject();
        tvq::display::SurfaceId above = 0;
        bool aboveTopmost = true;
        for (HWND h : desktop->children)
        {
            WindowPtr w = FindWindowObject(h);
            if (!w || !w->surface)
                continue;
            SurfaceDesc desc = DescribeLocked(*w);
            // Each surface lies directly below the one before it in the same band.
            if (desc.topmost != aboveTopmost)
                above = 0;
            desc.insertAfter = above;
            above = w->surface->id;
            aboveTopmost = desc.topmost;
            published.push_back(w->messageOnly ? nullptr : h);
            updates.emplace_back(w->surface->id, std::move(desc));
        }
    }
    auto& display = CurrentDisplay();
    for (const auto& [id, desc] : updates)
        display.UpdateSurface(id, desc);
    sequence.unlock();
    // The other processes see every top-level window, hidden ones too, as FindWindowW does here.
    for (size_t i = 0; i < updates.size(); ++i)
        if (published[i])
            PublishTopLevel(published[i], updates[i].second.className, updates[i].second.title,
                            updates[i].second.visible);
}

namespace
{
void PresentLocked(WindowObject& w)
{
    WindowSurface& s = *w.surface;
    s.damage.IntersectRect(RECT{0, 0, s.width, s.height});
    const std::vector<RECT> rects = s.damage.Rects();
    s.damage.Clear();
    // A surface resized since the display last took its size is presented again once it has.
    if (!rects.empty() && s.pixels &&
        !CurrentDisplay().Present(s.id, s.pixels, std::max(1, s.width), std::max(1, s.height),
                                  std::max(1, s.width) * 4, rects.data(), rects.size()))
        for (const RECT& r : rects)
            s.damage.Unite(r);
}
} // namespace

void PresentThreadSurfaces()
{
    const DWORD self = GetCurrentThreadId();
    TableGuard guard(TableLock());
    WindowPtr desktop = DesktopObject();
    for (HWND h : desktop->children)
    {
        WindowPtr w = FindWindowObject(h);
        if (!w || w->threadId != self || !w->surface || w->surface->damage.IsEmpty())
            continue;
        PresentLocked(*w);
    }
}

void PresentWindowSurface(HWND window)
{
    TableGuard guard(TableLock());
    WindowPtr w = FindWindowObject(window);
    if (w && w->surface && !w->surface->damage.IsEmpty())
        PresentLocked(*w);
}
} // namespace tvq::user
