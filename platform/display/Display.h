#pragma once
// The one interface between the window manager and the screen. The window manager knows nothing
// else of the screen: it owns the windows and their pixels, the display shows top-level surfaces,
// reads the screen back and delivers raw input in screen coordinates. Two backends implement it:
// headless (a virtual screen composed in process, the default in tests) and x11.
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tvq::display
{
// Names one top-level surface of the display; 0 is none.
using SurfaceId = std::uint64_t;

// SurfaceDesc::insertAfter of an UpdateSurface that leaves the surface where it lies in the
// z-order (a title or a move); CreateSurface takes it as 0.
constexpr SurfaceId kKeepZOrder = ~SurfaceId{0};

// What the screen shows where no surface lies (the desktop's COLOR_DESKTOP).
constexpr COLORREF kDesktopColor = RGB(58, 110, 165);

enum class SurfaceKind
{
    Framed,  // a window with a caption or a sizing frame: the x11 window manager frames it
    Popup,   // an undecorated WS_POPUP window
    Transient // menus, tool tips and drop-downs: never framed, never given the focus by the display
};

// Minimised, maximised or neither. Where the display's window manager frames a surface (x11 with
// a manager) it carries the state out itself, and the surface's rectangle of a minimised window
// does not move it; elsewhere the state changes nothing of the display's.
enum class SurfaceState
{
    Normal,
    Minimized,
    Maximized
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
    SurfaceState state = SurfaceState::Normal;
    // Layered windows: per-pixel alpha (the presented pixels are premultiplied), a constant alpha
    // applied on top, and an optional colour key (COLORREF) whose pixels are not shown. With s a
    // channel of the surface (alpha included; 255 for the alpha of a surface without per-pixel
    // alpha), K the constant alpha, d the screen below and r() rounding to nearest:
    //   s' = r(s * K / 255),  d = min(255, s' + r(d * (255 - s'alpha) / 255)).
    // An opaque surface (no per-pixel alpha, K 255, no key) simply covers what lies below.
    bool perPixelAlpha = false;
    BYTE constantAlpha = 255;
    bool colorKeyed = false;
    COLORREF colorKey = 0;
    // The display follows the window manager's order: the window manager keeps owned surfaces
    // above their owner; the owner only tells the display which window a transient belongs to.
    SurfaceId owner = 0;
    // Surfaces in z-order, two bands (topmost above the rest): the surface directly below which
    // this one lies, or 0 for the top of its band, placed at every CreateSurface and
    // UpdateSurface; kKeepZOrder leaves an existing surface in place (a surface changing band goes
    // to the top of its new band). A surface of the other band or none known counts as 0.
    SurfaceId insertAfter = 0;
    std::u16string title;
    std::u16string className;
    // The smallest whole-window size the user may give a framed window, zero for none.
    SIZE minTrackSize{};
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
    StateChanged, // the display's window manager minimised, maximised or restored the surface
    ScreenChanged, // monitors, work area or DPI changed
    DisplayLost    // the connection to the X server is gone: the display shows nothing from now on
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
    // The surface of CloseRequest, Focus*, Expose, SurfaceMoved and StateChanged, and of the
    // backend's own input events (the window that received them); 0 for injected input of the
    // headless display.
    SurfaceId surface = 0;
    RECT rect{};           // Expose: the part to draw; SurfaceMoved: the new rectangle
    SurfaceState state = SurfaceState::Normal; // StateChanged: the state the surface is in now
    unsigned stateReport = 0; // StateChanged: its number, given back by StateReportTaken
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

// One format of the clipboard: its name as X clients know it (a MIME type, "UTF8_STRING", or a
// private name of the program) and its bytes.
struct ClipboardItem
{
    std::string format;
    std::vector<std::uint8_t> data;
};

// Drag and drop from other programs (x11 XDND), at the level the OLE calls build on. The calls
// come from a thread of the display, one after another, never from the thread that reads the
// display's events: the handler may block while the windows' threads answer, and may read the
// drag's data meanwhile (Display::ReadDropData). Effects are DROPEFFECT_ values (1 copy, 2 move,
// 4 link); key states are MK_ bits (MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT 4, MK_CONTROL 8,
// MK_MBUTTON 0x10, and 0x20 for Alt) of the buttons and keys held as the server reports them.
class DropHandler
{
public:
    virtual ~DropHandler() = default;
    // A drag over a surface that accepts drops: the effect a drop at pt (screen coordinates) would
    // have, of those allowed, for data offered in these formats; 0 refuses it.
    virtual DWORD DragOver(SurfaceId surface, POINT pt, const std::vector<std::string>& formats, DWORD allowed,
                           DWORD keyState) = 0;
    virtual void DragLeave(SurfaceId surface) = 0;
    // The drop: the data is read with ReadDropData while this runs; the effect it had, 0 for none.
    virtual DWORD Drop(SurfaceId surface, POINT pt, DWORD allowed, DWORD keyState) = 0;
};

// How the program's own drag goes, told to DoDrag's caller from a thread of the display (it must
// not block): the buttons and keys held, whether Escape was pressed, the effect the target under
// the pointer accepts (0 over nothing that takes drops), whether the pointer is over one of the
// program's own surfaces (never a drop target of the display's drag: the caller follows the
// pointer over them itself) and where the pointer is (screen coordinates).
struct DragProgress
{
    DWORD keyState = 0;
    bool escape = false;
    DWORD effect = 0;
    bool overOwnSurface = false;
    POINT pt{};
    // The last report, after every other, with the effect DoDrag returns (it may come just
    // after DoDrag returned).
    bool ended = false;
};

// One picture of a window's icon: 32-bit BGRA with straight alpha, top-down.
struct SurfaceIcon
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

class Display
{
public:
    virtual ~Display() = default;

    virtual const char* Name() const = 0;

    // Every call may come from any thread; the display serialises them.

    // Surfaces. The window manager owns the pixels; Present hands the display the damaged
    // rectangles (surface coordinates) of a 32-bit BGRA top-down picture of the surface's size,
    // and the display keeps its own copy of them. A surface keeps its pixels where its size
    // changed; new parts are black (transparent when layered) until presented. Unknown surfaces are ignored.
    // Present answers false when the picture is not of the surface's size (it was drawn for a size
    // the surface has left or not yet taken): the part that fits is kept, and the caller presents
    // the damage again once the sizes agree.
    virtual SurfaceId CreateSurface(const SurfaceDesc& desc) = 0;
    virtual void UpdateSurface(SurfaceId surface, const SurfaceDesc& desc) = 0;
    virtual void DestroySurface(SurfaceId surface) = 0;
    virtual bool Present(SurfaceId surface, const std::uint32_t* pixels, int width, int height,
                         int strideBytes, const RECT* rects, size_t rectCount) = 0;

    // The screen as it shows now, 32-bit BGRA top-down with alpha bytes 0, into a picture of the
    // rectangle's size: only the part inside the virtual screen is written; false when the
    // rectangle lies wholly outside it (or is empty).
    virtual bool ReadScreen(const RECT& rect, std::uint32_t* out, int strideBytes) = 0;
    virtual std::vector<MonitorDesc> Monitors() = 0;

    // Input. Events reach the sink installed by the window manager: synthetic input from
    // InjectInput at once, on the caller's thread, after the display completed it (the position of
    // a button, wheel or key event is the pointer's, a move is clamped to the screen, a key event
    // without text gets the text, and without scan code the scan code, of the virtual keyboard's
    // layout and state, a zero time the tick count); the backend's own events from Dispatch, which
    // the window manager calls when EventDescriptor is readable (a descriptor for poll, level
    // triggered: readable while events wait). -1 means the backend has no events of its own
    // (headless) or delivers them from a thread of its own as they come (x11, whose injected input
    // returns through the X server as its own events): Dispatch then does nothing and need not be
    // called. The sink must not be changed while an event is delivered; the display holds no lock
    // while it calls the sink.
    virtual void SetEventSink(std::function<void(const RawEvent&)> sink) = 0;
    virtual void InjectInput(const RawEvent& event) = 0;
    virtual int EventDescriptor() = 0;
    virtual void Dispatch() = 0;

    virtual POINT PointerPosition() = 0;
    // Moves the pointer (clamped to the screen) without an event: the window manager makes the
    // mouse move of SetCursorPos itself.
    virtual void WarpPointer(POINT pt) = 0;
    virtual void SetCursor(const CursorShape& shape) = 0;

    // The clipboard. SetClipboard makes the program its owner with these formats (none: an empty
    // clipboard); ClipboardFormats names the formats of whoever owns it now, ReadClipboard gives
    // the bytes of one (nullopt when there is no such format or its owner does not answer in
    // time: never a hang). KeepClipboard hands what the program owns to the desktop's clipboard
    // manager so that it stays after the program ends; false when there is none to take it (or
    // the program owns nothing). Headless, the clipboard lives within the process.
    virtual void SetClipboard(std::vector<ClipboardItem> items) = 0;
    virtual std::vector<std::string> ClipboardFormats() = 0;
    virtual std::optional<std::vector<std::uint8_t>> ReadClipboard(const std::string& format) = 0;
    virtual bool KeepClipboard() = 0;
    // Changes whenever the program sets the clipboard or another program takes it.
    virtual std::uint64_t ClipboardSerial() = 0;

    // Drop targets: which surfaces accept drops, and who hears of them. Headless has no other
    // programs to drag from: it keeps the choices and hears nothing.
    virtual void SetDropHandler(std::shared_ptr<DropHandler> handler) = 0;
    virtual void AcceptDrops(SurfaceId surface, bool accept) = 0;
    // The data of the drag from another program that the handler hears of, in one of the formats
    // it offered, read only while that drag lasts (until its drop was answered or it left):
    // nullopt otherwise, when the source does not answer in time, or past the clipboard's cap.
    // The handler's calls may read it; the thread that reads the display's events gets nullopt.
    // Headless has no such drag: nullopt.
    virtual std::optional<std::vector<std::uint8_t>> ReadDropData(const std::string& format) = 0;
    // A drag from the program, started while a pointer button is down: the pointer is followed to
    // the drop target of another program under it until the button goes up (or Escape is pressed,
    // or CancelDrag is called); the effect the target reported, 0 when nothing took the drop (as
    // over the program's own surfaces, which the caller follows through Progress). Progress, when
    // given, hears every change and the end. Headless has no other program to take it: 0.
    virtual DWORD DoDrag(std::vector<ClipboardItem> items, DWORD allowed,
                         std::function<void(const DragProgress&)> progress) = 0;
    // Ends the program's drag under way as Escape would (from any thread).
    virtual void CancelDrag() = 0;

    // The frame the display's window manager draws around a Framed surface (its caption and
    // borders), as widths in left, top, right and bottom: the surface's rectangle includes it and
    // the display shows only the part of the surface within it. For surface 0, the frame a new
    // Framed surface is expected to get. All 0 where the display draws no frame (headless, x11
    // without a window manager): the window manager draws its own non-client area then.
    virtual RECT FrameExtents(SurfaceId surface)
    {
        (void)surface;
        return RECT{};
    }
    // The pictures of the surface's icon, for the desktop's task bar and switcher.
    virtual void SetSurfaceIcons(SurfaceId surface, const std::vector<SurfaceIcon>& icons)
    {
        (void)surface;
        (void)icons;
    }
    // Asks that the surface become the active window with the keyboard focus (x11: of the X
    // window manager, which may refuse; headless keeps no focus of its own).
    virtual void ActivateSurface(SurfaceId surface) { (void)surface; }
    // The surface's window has taken in the StateChanged report of this number (followed it or
    // kept its state): from now on its state as UpdateSurface gives it answers the report.
    virtual void StateReportTaken(SurfaceId surface, unsigned report)
    {
        (void)surface;
        (void)report;
    }

    // Saves what the screen shows as an 8-bit RGB PNG file; false when it cannot be written.
    virtual bool SaveScreenshot(const std::u16string& path) = 0;

    // Makes the 32-bit BGRA top-down picture the desktop's background, tiled over the whole screen
    // with a copy's top left at origin (x11: a root pixmap kept after the program ends, named in
    // _XROOTPMAP_ID and ESETROOT_PMAP_ID). A display without a desktop takes it and shows nothing.
    virtual bool SetDesktopBackground(const std::uint32_t* pixels, int width, int height, int strideBytes,
                                      POINT origin)
    {
        (void)origin;
        return pixels && width > 0 && height > 0 && strideBytes >= width * 4;
    }
};

// The display of the process, chosen on first use: TVQ_DISPLAY=headless|x11, else x11 when
// DISPLAY is set, else headless. An X server that cannot be reached, or an unknown name, gives
// headless with one line of debug output. It lives until the process ends; at exit, when
// TVQ_SCREENSHOT names a file, the screen is saved there.
Display& CurrentDisplay();

// The backend CurrentDisplay would choose for these values of TVQ_DISPLAY and DISPLAY (either may
// be null: x11 asked for without a name connects to $DISPLAY); a new display each time.
std::unique_ptr<Display> OpenDisplay(const char* requested, const char* x11Display);
} // namespace tvq::display
