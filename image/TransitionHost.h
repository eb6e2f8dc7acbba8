#pragma once
// What the frame pacing and the screen transitions take from the system: the clocks, the pause, and the
// copies they make onto their destination. The system's own by default; a test passes its own to run a
// transition frame by frame without waiting and to record every copy.
#include "platform/gdi/GdiTypes.h"

class TransitionHost
{
public:
    virtual ~TransitionHost() = default;
    virtual BOOL QueryFrequency(LARGE_INTEGER* frequency);
    virtual BOOL QueryCounter(LARGE_INTEGER* count);
    virtual DWORD TickCount();
    virtual void Pause(DWORD milliseconds);
    // Every copy onto a transition's destination goes through these.
    virtual BOOL Blit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
    virtual BOOL StretchBlit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                             int sourceWidth, int sourceHeight, DWORD rop);
    virtual int StretchDib(HDC dest, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                           int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
};

// The performance counter, GetTickCount, Sleep and the GDI blits.
TransitionHost& SystemTransitionHost();
