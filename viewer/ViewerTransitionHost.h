#pragma once
// The viewer's side of the blocking transitions: the window manager shows what was drawn only after a
// message has been dispatched, so every frame a transition copies onto the screen is presented at once;
// and the random kinds are drawn from one source that a test can replace.
#include "image/TransitionHost.h"

#include <cstdint>
#include <random>

class ViewerTransitionHost : public TransitionHost
{
public:
    ViewerTransitionHost();
    BOOL Blit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
              DWORD rop) override;
    BOOL StretchBlit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight, DWORD rop) override;
    int StretchDib(HDC dest, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                   int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) override;
    // Shows what the thread has drawn onto its windows (GdiFlush); called after every frame.
    virtual void Present();
    // A random number of 0 to 32767, as the kinds are chosen from.
    virtual int Random();

private:
    std::minstd_rand generator;
};

// The viewer's own host, used unless a test gives its own.
ViewerTransitionHost& SystemViewerTransitionHost();
