#pragma once
// The one interface between the window manager and the screen. The window manager knows nothing
// else of the screen: it owns the windows and their pixels, the display shows top-level surfaces,
// reads the screen back and delivers raw input in screen coordinates. Two backends implement it:
// headless (a virtual screen composed in process, the default in tests) and x11.
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tvq::display
{
// Names one top-level surface of the display; 0 is none.
using SurfaceId = std::uint64_t;

enum class SurfaceKind
{
    Framed,  // a window with a caption or a sizing frame: the x11 window manager frames it
    Popup,   // an undecorated WS_POPUP window
    Transient // menus, tool tips and drop-downs: never framed, never given the focus by the display
};

// What a top-level surface shows and where. Rectangles are in virtual-screen coordinates and
// cover the whole window, non-client area included.
struct SurfaceDesc
{
    RECT rect{};
    SurfaceKind kind = SurfaceKind::Framed;
    bool visible = false;
    bool topmost = false;
    bool fullScreen = false;
    // Layered windows: per-pixel alpha (the presented pixels are premultiplied), a constant alpha
    // applied on top, and an optional colour key (COLORREF) whose pixels are not shown.
    bool perPixelAlpha = false;
    BYTE constantAlpha = 255;
    bool colorKeyed = false;
    COLORREF colorKey = 0;
    SurfaceId owner = 0;
    // Surfaces in z-order: the surface directly below which this one lies; 0 puts it on top of
    // its band (topmost or not).
    SurfaceId insertAfter = 0;
    std::u16string title;
    std::u16string className;
};

enum class RawEventType
{
    PointerMove,
    ButtonDown,
    ButtonUp,
    Wheel,     // vertical wheel; delta in WHEEL_DELTA units
    HWheel,    // horizontal wheel
    KeyDown,
    KeyUp,
    CloseRequest, // the user asked to close the surface's window (x11 WM_DELETE_WINDOW)
    FocusIn,      // the display gave the surface the keyboard focus
    FocusOut,
    Expose,       // part of the surface must be drawn again
    SurfaceMoved, // the display moved or resized the surface (x11 window manager)
    ScreenChanged // monitors, work area or DPI changed
};

enum class PointerButton
{
    Left,
    Right,
    Middle,
    X1,
    X2
};

// One input or window event of the display, in screen coordinates.
struct RawEvent
{
    RawEventType type = RawEventType::PointerMove;
    DWORD time = 0; // milliseconds, the clock of GetTickCount
    POINT pt{};     // the pointer's position for pointer events
    PointerButton button = PointerButton::Left;
    int wheelDelta = 0;
    UINT vk = 0;        // virtual-key code of a key event
    UINT scanCode = 0;
    bool extendedKey = false;
    std::u16string text; // what the key typed (may be empty; a dead key gives its spacing form)
    bool deadKey = false;
    SurfaceId surface = 0; // the surface of CloseRequest, Focus*, Expose and SurfaceMoved
    RECT rect{};           // Expose: the part to draw; SurfaceMoved: the new rectangle
};

struct MonitorDesc
{
    RECT monitor{};
    RECT work{};
    UINT dpi = 96;
    bool primary = false;
    std::u16string deviceName; // "\\.\DISPLAY1" and so on
};

// A cursor shape: a system cursor by its IDC_ number, or a picture (32-bit premultiplied BGRA,
// top-down) with its hot spot. A null cursor hides the pointer.
struct CursorShape
{
    UINT systemId = 0;
    int width = 0;
    int height = 0;
    POINT hotSpot{};
    std::vector<std::uint32_t> pixels;
    bool hidden = false;
};

class Display
{
public:
    virtual ~Display() = default;

    virtual const char* Name() const = 0;

    // Surfaces. The window manager owns the pixels; Present hands the display the damaged
    // rectangles (surface coordinates) of a 32-bit BGRA top-down picture of the surface's size.
    virtual SurfaceId CreateSurface(const SurfaceDesc& desc) = 0;
    virtual void UpdateSurface(SurfaceId surface, const SurfaceDesc& desc) = 0;
    virtual void DestroySurface(SurfaceId surface) = 0;
    virtual void Present(SurfaceId surface, const std::uint32_t* pixels, int width, int height,
                         int strideBytes, const RECT* rects, size_t rectCount) = 0;

    // The screen as it shows now, 32-bit BGRA top-down, clipped to the virtual screen; false when
    // the rectangle lies outside it.
    virtual bool ReadScreen(const RECT& rect, std::uint32_t* out, int strideBytes) = 0;
    virtual std::vector<MonitorDesc> Monitors() = 0;

    // Input. Events reach the sink installed by the window manager: synthetic input from
    // InjectInput at once, on the caller's thread; the backend's own events from Dispatch, which
    // the window manager calls when EventDescriptor is readable (or at every wait when it is -1).
    virtual void SetEventSink(std::function<void(const RawEvent&)> sink) = 0;
    virtual void InjectInput(const RawEvent& event) = 0;
    virtual int EventDescriptor() = 0;
    virtual void Dispatch() = 0;

    virtual POINT PointerPosition() = 0;
    virtual void WarpPointer(POINT pt) = 0;
    virtual void SetCursor(const CursorShape& shape) = 0;

    // Saves what the screen shows as a PNG file; false when it cannot be written.
    virtual bool SaveScreenshot(const std::u16string& path) = 0;
};

// The display of the process, chosen on first use: TVQ_DISPLAY=headless|x11, else x11 when
// DISPLAY is set and the backend is built, else headless.
Display& CurrentDisplay();
} // namespace tvq::display
