/*
 * Builds a re-enterable lock from a plain std::mutex by keeping the owner's thread identifier and
 * a depth beside it. Entering first compares the owner with the caller: a match only raises the
 * depth, otherwise the mutex is taken and both fields are set. Each successful entry, tried or
 * not, needs its own leave, and the last one frees the mutex.
 */
#include "platform/kernel/CriticalSection.h"

#include "platform/kernel/Threads.h"

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    InitializeCriticalSectionAndSpinCount(section, 0);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount)
{
    section->owner.store(0, std::memory_order_relaxed);
    section->recursion = 0;
    section->spinCount = spinCount;
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    const DWORD self = GetCurrentThreadId();
    // Only this thread can have stored its own identifier, so a relaxed read is enough.
    if (section->owner.load(std::memory_order_relaxed) == self)
    {
        ++section->recursion;
        return;
    }
    bool taken = false;
    // With a spin count of 0 the loop is skipped and the thread goes straight to the blocking
    // lock.
    for (DWORD spin = 0; spin < section->spinCount && !taken; ++spin)
        taken = section->lock.try_lock();
    if (!taken)
        section->lock.lock();
    section->owner.store(self, std::memory_order_relaxed);
    section->recursion = 1;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    const DWORD self = GetCurrentThreadId();
    if (section->owner.load(std::memory_order_relaxed) == self)
    {
        ++section->recursion;
        return TRUE;
    }
    if (!section->lock.try_lock())
        return FALSE;
    section->owner.store(self, std::memory_order_relaxed);
    section->recursion = 1;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    if (section->owner.load(std::memory_order_relaxed) != GetCurrentThreadId())
        return;
    if (--section->recursion == 0)
    {
        // The owner is cleared while the mutex is still held. After the unlock another thread may
        // already have stored its identifier, which this store would wipe out.
        section->owner.store(0, std::memory_order_relaxed);
        section->lock.unlock();
    }
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    // The lock needs no release of its own; a section is deleted only when nobody is inside.
    section->owner.store(0, std::memory_order_relaxed);
    section->recursion = 0;
}
