// The x11 display's input: keys, buttons, pointer and focus from the server, XTest input, the cursors.
#include "platform/display/X11DisplayImpl.h"

#include "platform/kernel/Time.h"

#include <X11/XKBlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>

namespace tvq::display
{
using namespace x11;

namespace
{
// The cursor names of the system cursors, the freedesktop name before the older one, and the
// core cursor of the same look where no theme has either.
struct SystemCursor
{
    UINT id;
    const char* names[2];
    unsigned shape;
};
// The first entry also serves ids that aren't in the table, so it has to stay the plain arrow.
constexpr SystemCursor kSystemCursors[] = {
    {32512, {"default", "left_ptr"}, XC_left_ptr},
    {32513, {"text", "xterm"}, XC_xterm},
    {32514, {"wait", "watch"}, XC_watch},
    {32515, {"crosshair", "cross"}, XC_crosshair},
    {32642, {"nwse-resize", "bottom_right_corner"}, XC_bottom_right_corner},
    {32643, {"nesw-resize", "bottom_left_corner"}, XC_bottom_left_corner},
    {32644, {"ew-resize", "sb_h_double_arrow"}, XC_sb_h_double_arrow},
    {32645, {"ns-resize", "sb_v_double_arrow"}, XC_sb_v_double_arrow},
    {32646, {"move", "fleur"}, XC_fleur},
    {32648, {"not-allowed", "crossed_circle"}, XC_X_cursor},
    {32649, {"pointer", "hand2"}, XC_hand2},
    {32650, {"progress", "left_ptr_watch"}, XC_watch},
};
} // namespace

// Loads each system cursor once and keeps it under the id asked for, also for an unknown id that
// got the first entry. The same id thus gives the same handle, which lets SetCursor see that
// nothing changed.
Cursor X11Display::Impl::SystemCursorOf(UINT id)
{
    if (auto it = systemCursors.find(id); it != systemCursors.end())
        return it->second;
    const SystemCursor* found = &kSystemCursors[0];
    for (const SystemCursor& c : kSystemCursors)
        if (c.id == id)
            found = &c;
    Cursor made = 0;
    // The first name the theme knows wins; later names are skipped once made is set.
    for (const char* name : found->names)
        if (!made)
            made = XcursorLibraryLoadCursor(x, name);
    if (!made)
        made = XCreateFontCursor(x, found->shape);
    systemCursors[id] = made;
    return made;
}

void X11Display::Impl::HandleKey(XEvent& ev, std::vector<RawEvent>& out)
{
    // The server's auto-repeat sends a release and a press at one time: Windows sends presses only.
    if (ev.type == KeyRelease && XEventsQueued(x, QueuedAfterReading) > 0)
    {
        XEvent next;
        XPeekEvent(x, &next);
        // Held down, a key may give press at 100, release at 600, press at 600: the release is
        // dropped and the sink sees two presses. The next event is only peeked at and comes
        // through in its turn.
        if (next.type == KeyPress && next.xkey.keycode == ev.xkey.keycode && next.xkey.time == ev.xkey.time)
            return;
    }
    RawEvent e;
    e.type = ev.type == KeyPress ? RawEventType::KeyDown : RawEventType::KeyUp;
    e.time = GetTickCount();
    e.pt = POINT{ev.xkey.x_root, ev.xkey.y_root};
    auto it = byWindow.find(ev.xkey.window);
    e.surface = it != byWindow.end() ? it->second : 0;
    keyboard.Translate(ev.xkey.keycode, ev.xkey.state, e);
    // Keys without a virtual key, or for a window that isn't one of the program's, go no further.
    if (e.vk && e.surface)
        out.push_back(std::move(e));
}

// The server's input: keys, buttons, the wheel, pointer moves, focus and keyboard maps.
bool X11Display::Impl::HandleInput(XEvent& ev, std::vector<RawEvent>& out)
{
    // The extension's event number is known only at run time, so it can't be a case of the switch
    // below. A new keyboard or map means the keymap must be loaded again, or later keys would be
    // translated by the old one.
    if (ev.type == xkbEvent)
    {
        const int kind = reinterpret_cast<XkbAnyEvent*>(&ev)->xkb_type;
        if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify)
            keyboard.Load(x);
        return true;
    }
    SurfaceId id = 0;
    Surface* s = SurfaceOfWindow(ev.xany.window, id);
    RawEvent e;
    e.time = GetTickCount();
    e.surface = id;
    switch (ev.type)
    {
    case KeyPress:
    case KeyRelease: HandleKey(ev, out); return true;
    case ButtonPress:
    case ButtonRelease:
    {
        if (!s)
            return true;
        e.pt = POINT{ev.xbutton.x_root, ev.xbutton.y_root};
        const bool press = ev.type == ButtonPress;
        const unsigned b = ev.xbutton.button;
        // X reports the wheel as buttons 4 to 7, each notch a press and a release. The press makes
        // the event and the release is swallowed, or every notch would count twice.
        if (b >= 4 && b <= 7)
        {
            if (!press)
                return true;
            e.type = b <= 5 ? RawEventType::Wheel : RawEventType::HWheel;
            // Up (4) and right (7) give 120, down (5) and left (6) give -120.
            e.wheelDelta = (b == 4 || b == 7) ? 120 : -120;
        }
        else
        {
            e.type = press ? RawEventType::ButtonDown : RawEventType::ButtonUp;
            // Indexed by the X button number; entry 0 is a filler, as b is at least 1 where the
            // table is read.
            static constexpr PointerButton kButtons[] = {PointerButton::Left, PointerButton::Left, PointerButton::Middle,
                                                         PointerButton::Right};
            if (b >= 1 && b <= 3)
                e.button = kButtons[b];
            else if (b == 8 || b == 9)
                e.button = b == 8 ? PointerButton::X1 : PointerButton::X2;
            else
                return true;
        }
        out.push_back(e);
        return true;
    }
    case MotionNotify:
    // Entering a window counts as a move, since a window can come under a resting pointer without
    // any motion event.
    case EnterNotify:
        if (!s)
            return true;
        e.type = RawEventType::PointerMove;
        e.pt = ev.type == MotionNotify ? POINT{ev.xmotion.x_root, ev.xmotion.y_root}
                                       : POINT{ev.xcrossing.x_root, ev.xcrossing.y_root};
        out.push_back(e);
        return true;
    case kXFocusIn:
    case kXFocusOut:
        // These details mean that the focus went between the window and one of its children, or
        // that the window merely lies under the pointer; neither is a change of focus for the
        // surface.
        if (!s || ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyInferior)
            return true;
        e.type = ev.type == kXFocusIn ? RawEventType::FocusIn : RawEventType::FocusOut;
        out.push_back(e);
        return true;
    case MappingNotify:
        // Refreshes Xlib's own copy of the key map, which XLookupKeysym uses in HandleOwnDrag.
        XRefreshKeyboardMapping(&ev.xmapping);
        return true;
    default: return false;
    }
}

// Input goes through the server by XTest where it can, and comes back through the reader like real
// input. Key events that no X key can produce are completed here and delivered directly instead.
void X11Display::InjectInput(const RawEvent& injected)
{
    Impl& d = *impl_;
    RawEvent event = injected;
    bool direct = false;
    {
        std::lock_guard guard(d.lock);
        if (d.lost.load())
            return;
        const int sw = DisplayWidth(d.x, d.screen), sh = DisplayHeight(d.x, d.screen);
        unsigned keycode = 0;
        switch (event.type)
        {
        case RawEventType::PointerMove:
            // Kept on the screen: with a width of 1920, x 5000 becomes 1919.
            XTestFakeMotionEvent(d.x, d.screen, std::clamp<int>(event.pt.x, 0, sw - 1),
                                 std::clamp<int>(event.pt.y, 0, sh - 1), CurrentTime);
            break;
        case RawEventType::ButtonDown:
        case RawEventType::ButtonUp:
        {
            // Indexed by the value of PointerButton, so the order here must follow that enum.
            static constexpr unsigned kNumbers[] = {1, 3, 2, 8, 9}; // Left, Right, Middle, X1, X2
            XTestFakeButtonEvent(d.x, kNumbers[static_cast<int>(event.button)], event.type == RawEventType::ButtonDown,
                                 CurrentTime);
            break;
        }
        case RawEventType::Wheel:
        case RawEventType::HWheel:
        {
            // One button click per notch; a part of a notch still turns the wheel once.
            const bool vertical = event.type == RawEventType::Wheel;
            const unsigned button = vertical ? (event.wheelDelta > 0 ? 4 : 5) : (event.wheelDelta > 0 ? 7 : 6);
            // A delta of 360 makes 3 clicks and 60 makes 1, as 60 / 120 is 0 and is raised to 1.
            // The loop's own test keeps a delta of 0 from clicking at all.
            const int notches = std::max(1, std::abs(event.wheelDelta) / 120);
            for (int i = 0; i < notches && event.wheelDelta != 0; ++i)
            {
                XTestFakeButtonEvent(d.x, button, True, CurrentTime);
                XTestFakeButtonEvent(d.x, button, False, CurrentTime);
            }
            break;
        }
        case RawEventType::KeyDown:
        case RawEventType::KeyUp:
            if ((event.vk & 0xFF) != kVkPacket)
                keycode = d.keyboard.KeycodeFor(event.vk & 0xFF, event.scanCode, event.extendedKey);
            if (keycode)
            {
                XTestFakeKeyEvent(d.x, keycode, event.type == RawEventType::KeyDown, CurrentTime);
                break;
            }
            // A character without a key (or a key the keymap lacks) comes straight to the sink, as
            // no X key can type it.
            if (event.time == 0)
                event.time = GetTickCount();
            Window focus;
            int revert;
            XGetInputFocus(d.x, &focus, &revert);
            // The event goes to the surface that has the focus; if the focus is in another
            // program, it keeps the surface the caller gave.
            if (auto it = d.byWindow.find(focus); it != d.byWindow.end())
                event.surface = it->second;
            d.packetKeyboard.Complete(event);
            direct = true;
            break;
        default: return;
        }
        // The server has made the events when this returns; the reader delivers them.
        XSync(d.x, False);
        // XSync may already have moved the new events into Xlib's queue, where a reader waiting on
        // the connection would not notice them.
        d.Wake();
    }
    // Delivered after the lock is released, so the sink can call back into the display.
    if (direct)
        d.Deliver({event});
}

POINT X11Display::PointerPosition()
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    if (d.lost.load())
        return POINT{};
    Window rootReturn, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned mask;
    XQueryPointer(d.x, d.root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
    d.AfterCalls();
    return POINT{rx, ry};
}

// With no source window and the root as destination, the move is absolute; the point is clamped to
// the screen as in InjectInput.
void X11Display::WarpPointer(POINT pt)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    if (d.lost.load())
        return;
    const int sw = DisplayWidth(d.x, d.screen), sh = DisplayHeight(d.x, d.screen);
    XWarpPointer(d.x, None, d.root, 0, 0, 0, 0, std::clamp<int>(pt.x, 0, sw - 1), std::clamp<int>(pt.y, 0, sh - 1));
    XFlush(d.x);
}

void X11Display::SetCursor(const CursorShape& shape)
{
    Impl& d = *impl_;
    std::lock_guard guard(d.lock);
    if (d.lost.load())
        return;
    Cursor next = 0;
    bool own = false;
    // The picture is used only if it has a pixel for every place, so the copy below stays inside
    // it: 32 by 32 needs at least 1024.
    if (shape.hidden || (!shape.pixels.empty() && shape.width > 0 && shape.height > 0 &&
                         shape.pixels.size() >= static_cast<size_t>(shape.width) * shape.height))
    {
        // A picture cursor (Xcursor takes premultiplied ARGB as the shape carries it); the hidden
        // pointer is a picture of one transparent pixel.
        const int w = shape.hidden ? 1 : std::min(shape.width, 256), h = shape.hidden ? 1 : std::min(shape.height, 256);
        if (XcursorImage* image = XcursorImageCreate(w, h))
        {
            image->xhot = shape.hidden ? 0 : std::clamp<int>(shape.hotSpot.x, 0, w - 1);
            image->yhot = shape.hidden ? 0 : std::clamp<int>(shape.hotSpot.y, 0, h - 1);
            for (int y = 0; y < h; ++y)
                for (int xx = 0; xx < w; ++xx)
                    image->pixels[y * w + xx] = shape.hidden ? 0 : shape.pixels[static_cast<size_t>(y) * shape.width + xx];
            next = XcursorImageLoadCursor(d.x, image);
            XcursorImageDestroy(image);
            own = next != 0;
        }
    }
    // Taken when no picture was given and also when one couldn't be made; id 0 means the arrow.
    if (!next)
        next = d.SystemCursorOf(shape.systemId ? shape.systemId : 32512);
    if (next == d.cursor)
        return;
    // The windows get the new cursor before the old one is freed.
    for (auto& [id, s] : d.surfaces)
        if (s->window)
            XDefineCursor(d.x, s->window, next);
    if (d.ownsCursor && d.ownCursor)
        XFreeCursor(d.x, d.ownCursor);
    d.cursor = next;
    // Only picture cursors are recorded as owned. The system ones stay in systemCursors for reuse,
    // and freeing one would leave a dead handle there.
    d.ownCursor = own ? next : 0;
    d.ownsCursor = own;
    XFlush(d.x);
}
} // namespace tvq::display
