// The viewer's transition host.
#include "viewer/ViewerTransitionHost.h"

#include "platform/gdi/GdiDc.h"

ViewerTransitionHost::ViewerTransitionHost() : generator(std::random_device{}()) {}

BOOL ViewerTransitionHost::Blit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                                DWORD rop)
{
    const BOOL done = TransitionHost::Blit(dest, x, y, width, height, source, sourceX, sourceY, rop);
    Present();
    return done;
}

BOOL ViewerTransitionHost::StretchBlit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                                       int sourceY, int sourceWidth, int sourceHeight, DWORD rop)
{
    const BOOL done =
        TransitionHost::StretchBlit(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop);
    Present();
    return done;
}

int ViewerTransitionHost::StretchDib(HDC dest, int x, int y, int width, int height, int sourceX, int sourceY,
                                     int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info,
                                     UINT usage, DWORD rop)
{
    const int lines = TransitionHost::StretchDib(dest, x, y, width, height, sourceX, sourceY, sourceWidth,
                                                 sourceHeight, bits, info, usage, rop);
    Present();
    return lines;
}

void ViewerTransitionHost::Present() { GdiFlush(); }

int ViewerTransitionHost::Random() { return static_cast<int>(generator() % 32768u); }

ViewerTransitionHost& SystemViewerTransitionHost()
{
    static ViewerTransitionHost host;
    return host;
}
