/*
 * Paces animation frames on the performance counter or the tick count: Start picks the clock, and
 * Update must run before IsFrameDue or NextFrame, since both compare against the time it stored.
 */
#include "image/NStopwatch.h"

NStopwatch::NStopwatch(TransitionHost& host) : host_(host)
{
    tickBefore = static_cast<int32_t>(host_.TickCount());
}

void NStopwatch::Start()
{
    nextFrame = 0;
    period = 30;
    highResolution = 0;
    frameReady = 1;
    LARGE_INTEGER value = {};
    // A frequency below 30 would make the period 0; 10,000,000 gives 333,333 ticks.
    if (host_.QueryFrequency(&value) && value.QuadPart >= 30)
    {
        highResolution = 1;
        frequency = value.QuadPart;
        period = static_cast<uint32_t>(frequency / 30);
        host_.QueryCounter(&value);
        nextFrame = value.QuadPart;
    }
    else
        nextFrame = host_.TickCount();
}

void NStopwatch::Update()
{
    if (highResolution)
    {
        LARGE_INTEGER value = {};
        host_.QueryCounter(&value);
        now = value.QuadPart;
    }
    else
        now = host_.TickCount();
    tickNow = static_cast<int32_t>(host_.TickCount());
    // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    elapsed = static_cast<int32_t>(static_cast<uint32_t>(tickNow) - static_cast<uint32_t>(tickBefore));
    tickBefore = tickNow;
}

bool NStopwatch::IsFrameDue() const
{
    return nextFrame < now;
}

void NStopwatch::NextFrame()
{
    nextFrame += period;
    frameReady = 1;
    if (nextFrame < now)
        nextFrame = now + period;
}
