#include "ui/NAnimationClock.h"

#include <atomic>

namespace
{
std::atomic<NAnimationClock*> g_clock{nullptr};
} // namespace

DWORD NAnimationClock::Ticks() { return GetTickCount(); }

void NAnimationClock::Pause(DWORD milliseconds) { Sleep(milliseconds); }

NAnimationClock& GetAnimationClock()
{
    static NAnimationClock system;
    NAnimationClock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : system;
}

void SetAnimationClockForTesting(NAnimationClock* clock) { g_clock.store(clock, std::memory_order_release); }
