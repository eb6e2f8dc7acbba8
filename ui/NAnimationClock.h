#pragma once
// Where the fades and the overlay threads take the time from and how they pause: the system's tick
// count and Sleep by default. A test installs a clock of its own to move the time by hand and to
// learn of every pause.
#include "platform/winapi.h"

class NAnimationClock
{
public:
    virtual ~NAnimationClock() = default;
    virtual DWORD Ticks();
    // Called by the overlay threads between their frames.
    virtual void Pause(DWORD milliseconds);
};

NAnimationClock& GetAnimationClock();
// Null restores the system's clock; the clock must outlive its installation and every thread
// that reads it.
void SetAnimationClockForTesting(NAnimationClock* clock);

inline DWORD AnimationTicks() { return GetAnimationClock().Ticks(); }
