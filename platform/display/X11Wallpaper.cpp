// The x11 display's desktop background: a pixmap of the root window's size that outlives the
// program, set as the root's background and named in the properties desktop programs read.
#include "platform/display/X11DisplayImpl.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdlib>
#include <string>

namespace tvq::display
{
namespace
{
// The position of a pixel of the tile that lands at root coordinate v, the tile starting at origin.
int TileOffset(int v, int origin, int size)
{
    const int d = (v - origin) % size;
    return d < 0 ? d + size : d;
}

unsigned long ChannelToPixel(unsigned value, unsigned long mask)
{
    if (!mask)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
}

// Reads one pixmap id property of the root; 0 when it is not there.
Pixmap RootPixmapProperty(::Display* x, Window root, Atom name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap found = 0;
    if (XGetWindowProperty(x, root, name, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == XA_PIXMAP && format == 32 && count == 1)
        found = *reinterpret_cast<Pixmap*>(data);
    if (data)
        XFree(data);
    return found;
}
} // namespace

bool X11Display::SetDesktopBackground(const std::uint32_t* pixels, int width, int height, int strideBytes,
                                      POINT origin)
{
    if (!pixels || width < 1 || height < 1 || strideBytes < width * 4)
        return false;
    std::string name;
    {
        std::lock_guard guard(impl_->lock);
        if (impl_->lost.load())
            return false;
        name = DisplayString(impl_->x);
    }
    // A connection of its own: its close-down mode keeps the pixmap after the program ends, which
    // must not keep the program's windows too.
    ::Display* x = XOpenDisplay(name.c_str());
    if (!x)
        return false;
    const int screen = DefaultScreen(x);
    const Window root = RootWindow(x, screen);
    const int sw = DisplayWidth(x, screen), sh = DisplayHeight(x, screen);
    const unsigned depth = static_cast<unsigned>(DefaultDepth(x, screen));
    Visual* visual = DefaultVisual(x, screen);
    XImage* image = XCreateImage(x, visual, depth, ZPixmap, 0, nullptr, static_cast<unsigned>(sw),
                                 static_cast<unsigned>(sh), 32, 0);
    if (!image)
    {
        XCloseDisplay(x);
        return false;
    }
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * sh));
    if (!image->data)
    {
        XDestroyImage(image);
        XCloseDisplay(x);
        return false;
    }
    for (int yy = 0; yy < sh; ++yy)
    {
        const auto* row = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                                 static_cast<size_t>(TileOffset(yy, origin.y, height)) *
                                                                     strideBytes);
        for (int xx = 0; xx < sw; ++xx)
        {
            const std::uint32_t p = row[TileOffset(xx, origin.x, width)];
            const unsigned long value = ChannelToPixel((p >> 16) & 0xFF, visual->red_mask) |
                                        ChannelToPixel((p >> 8) & 0xFF, visual->green_mask) |
                                        ChannelToPixel(p & 0xFF, visual->blue_mask);
            XPutPixel(image, xx, yy, value);
        }
    }
    const Pixmap pixmap = XCreatePixmap(x, root, static_cast<unsigned>(sw), static_cast<unsigned>(sh), depth);
    GC gc = XCreateGC(x, pixmap, 0, nullptr);
    XPutImage(x, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh));
    XFreeGC(x, gc);
    XDestroyImage(image);

    const Atom rootId = XInternAtom(x, "_XROOTPMAP_ID", False);
    const Atom esetrootId = XInternAtom(x, "ESETROOT_PMAP_ID", False);
    // A previous background kept the same way (both properties naming it) is freed with the
    // connection that kept it; one another program keeps differently is left to it.
    const Pixmap previous = RootPixmapProperty(x, root, rootId);
    if (previous && previous == RootPixmapProperty(x, root, esetrootId))
        XKillClient(x, previous);
    XChangeProperty(x, root, rootId, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pixmap),
                    1);
    XChangeProperty(x, root, esetrootId, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
    XSetWindowBackgroundPixmap(x, root, pixmap);
    XClearWindow(x, root);
    XSetCloseDownMode(x, RetainPermanent);
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}
} // namespace tvq::display
