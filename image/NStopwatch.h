#pragma once
// The frame timer of the fades: frames are due every thirtieth of a second on the performance counter
// (every 30 ms on the tick count without one); a loop that falls behind restarts the schedule from now
// instead of catching up.
#include "image/TransitionHost.h"

#include <cstdint>

class NStopwatch
{
public:
    explicit NStopwatch(TransitionHost& host = SystemTransitionHost());
    void Start();
    // Reads the clock and the milliseconds since the previous Update.
    void Update();
    bool IsFrameDue() const;
    void NextFrame();

    int64_t now = 0;       // performance-counter ticks, or milliseconds of the tick count
    int64_t frequency = 0; // performance-counter ticks per second
    int64_t nextFrame = 0;
    uint32_t period = 30;
    uint8_t highResolution = 0;
    uint8_t frameReady = 1; // set when a new frame may be prepared; the caller clears it
    int32_t tickNow = 0;
    int32_t tickBefore = 0;
    int32_t elapsed = 0;

private:
    TransitionHost& host_;
};
