#pragma once
// Critical sections: the in-process lock the program embeds in its objects. A thread may
// enter a section it holds again; it is free once left as often as entered.
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <mutex>

struct CRITICAL_SECTION
{
    std::mutex lock;             // held by the owner for as long as it is inside
    std::atomic<DWORD> owner{0}; // the owning thread's identifier, 0 when free
    LONG recursion = 0;          // written by the owner only
    DWORD spinCount = 0;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
// The spin count is how often an entering thread tries again before it sleeps.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
// Leaving a section the thread does not hold is ignored.
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
