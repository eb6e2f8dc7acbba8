#pragma once
// Waits, events, mutexes and interlocked operations.
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 WAIT_ABANDONED
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// Waits until the object is signalled or the time-out (milliseconds, or INFINITE) passes:
// WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner ended without releasing it; the caller now
// owns it), WAIT_TIMEOUT, or WAIT_FAILED with the last error set. Waiting takes the signal of an
// auto-reset event and the ownership of a mutex. A thread handle is signalled once the thread ended.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits for any one of the objects (the result is WAIT_OBJECT_0 or WAIT_ABANDONED_0 plus the
// lowest index signalled) or for all of them at one moment; a wait for all takes nothing until
// all are signalled. At most MAXIMUM_WAIT_OBJECTS, and no object twice in a wait for all.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Events. A manual-reset event stays signalled until reset and releases every waiter; an
// auto-reset event releases exactly one waiter and resets. A named event is shared by every
// creation with the same name inside the process: the second one gets a new handle to the same
// event, its reset kind and initial state are ignored and the last error is ERROR_ALREADY_EXISTS.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Mutexes: owned by one thread at a time, recursively; a wait takes ownership and ReleaseMutex
// gives one level of it back (ERROR_NOT_OWNER for a thread that does not own it). Names are
// shared as for events; events and mutexes share one name space (ERROR_INVALID_HANDLE for a
// name that belongs to the other kind).
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Mutex names reach the other processes of the user through this hook, by default lock files
// held with flock (MutexLockFiles.h). It is called when a name is first created in this
// process; it claims the name and returns a token that the mutex keeps as long as it exists,
// setting heldElsewhere when another process holds the name already (the creation then reports
// ERROR_ALREADY_EXISTS). Only the existence of a name is shared, not the ownership. Without a hook
// names are known inside the process only. An empty function removes the hook.
using CrossProcessMutexNames =
    std::function<std::shared_ptr<void>(std::u16string_view name, bool& heldElsewhere)>;
void SetCrossProcessMutexNames(CrossProcessMutexNames claim);

// Interlocked operations on 32-bit values; each returns the value the Windows function returns
// (the new value for increment and decrement, the previous one for the exchanges). Values wrap.
inline LONG InterlockedIncrement(LONG volatile* addend)
{
    std::atomic_ref<LONG> value(*const_cast<LONG*>(addend));
    return static_cast<LONG>(static_cast<ULONG>(value.fetch_add(1)) + 1u);
}
inline LONG InterlockedDecrement(LONG volatile* addend)
{
    std::atomic_ref<LONG> value(*const_cast<LONG*>(addend));
    return static_cast<LONG>(static_cast<ULONG>(value.fetch_sub(1)) - 1u);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).exchange(value);
}
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand)
{
    std::atomic_ref<LONG>(*const_cast<LONG*>(destination)).compare_exchange_strong(comparand, exchange);
    return comparand;
}
