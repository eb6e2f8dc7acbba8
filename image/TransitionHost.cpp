#include "image/TransitionHost.h"

#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDib.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Time.h"

BOOL TransitionHost::QueryFrequency(LARGE_INTEGER* frequency)
{
    return ::QueryPerformanceFrequency(frequency);
}

BOOL TransitionHost::QueryCounter(LARGE_INTEGER* count)
{
    return ::QueryPerformanceCounter(count);
}

DWORD TransitionHost::TickCount()
{
    return ::GetTickCount();
}

void TransitionHost::Pause(DWORD milliseconds)
{
    ::Sleep(milliseconds);
}

BOOL TransitionHost::Blit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                          DWORD rop)
{
    return ::BitBlt(dest, x, y, width, height, source, sourceX, sourceY, rop);
}

BOOL TransitionHost::StretchBlit(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                                 int sourceWidth, int sourceHeight, DWORD rop)
{
    return ::StretchBlt(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop);
}

int TransitionHost::StretchDib(HDC dest, int x, int y, int width, int height, int sourceX, int sourceY,
                               int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info,
                               UINT usage, DWORD rop)
{
    return ::StretchDIBits(dest, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, bits, info, usage,
                           rop);
}

TransitionHost& SystemTransitionHost()
{
    static TransitionHost host;
    return host;
}
