#pragma once
// Inside of the window manager: the 32-bit surface of a top-level window, where the window and
// its children draw, and its counterpart in the display.
#include "platform/display/Display.h"
#include "platform/gdi/PixmanRegion.h"
#include "platform/user/Rects.h"
#include "platform/user/WindowTable.h"

namespace tvq::user
{
struct WindowSurface
{
    WindowSurface() = default;
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;
    ~WindowSurface();

    HBITMAP bitmap = nullptr;         // a top-down 32-bit DIB section of the window's size
    std::uint32_t* pixels = nullptr;  // its memory
    int width = 0;
    int height = 0;
    tvq::display::SurfaceId id = 0;
    PixmanRegion damage;               // surface coordinates, not yet presented
    bool layeredPicture = false;      // UpdateLayeredWindow gave the picture: painting leaves it
};

// Made for a new top-level window (hidden); resized with the window.
void CreateSurfaceLocked(WindowObject& window);
void ResizeSurfaceLocked(WindowObject& window);
// Tells the display where the top-level windows are, whether they show and in which order.
void SyncSurfaces();
// Marks part of a top-level surface (surface coordinates) as changed.
void DamageSurfaceLocked(WindowObject& topLevel, const RECT& rect);

// The caption and borders the display's window manager draws around a top-level window with a
// caption or a sizing frame, as widths (left, top, right, bottom); all 0 where the layer draws its
// own frame. Called without the table lock: the display may ask its window manager.
RECT DisplayFrameExtents(HWND window);
bool HasDisplayFrame(const RECT& extents);
// Hands the display the window's icons (its WM_SETICON ones, else its class's).
void PublishWindowIcons(HWND window);
// Asks the display to make the top-level window active with the keyboard focus.
void ActivateOnDisplay(HWND window);
} // namespace tvq::user
