#pragma once
// Kernel objects a thread can wait for (threads, events, mutexes). They share one dispatcher
// lock that guards every signal state, so a wait for several objects sees them all at one
// moment and takes them together; a waiter sleeps on a condition variable of its own that
// every object it waits for knows, so a signal wakes only the threads waiting for it.
#include "platform/kernel/KernelObject.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class WaitableObject : public KernelObject
{
public:
    static std::mutex& DispatcherLock();

    // The rest are called with the dispatcher lock held.

    // Whether a wait of the given thread would be satisfied now.
    virtual bool IsSignalledFor(DWORD threadId) const = 0;
    // Takes the signal for a satisfied waiter (an auto-reset event resets, a mutex gets its
    // owner); true when the waiter inherits a mutex whose owner ended without releasing it.
    virtual bool Acquire(DWORD threadId) { return false; }

protected:
    // Wakes the threads waiting for this object after its state changed.
    void WakeWaiters();

private:
    friend class WaitRegistration;
    std::vector<std::condition_variable*> waiters_;
};

// The waitable object behind a handle, the pseudo handle of the current thread included; null
// with ERROR_INVALID_HANDLE for anything else.
std::shared_ptr<WaitableObject> LookupWaitableObject(HANDLE handle);

// The wait of WaitForMultipleObjects on objects instead of handles, for waits that join objects
// without a handle (the message queue of a thread): WAIT_OBJECT_0 + index, WAIT_ABANDONED_0 +
// index or WAIT_TIMEOUT.
DWORD WaitForWaitableObjects(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll,
                             DWORD milliseconds);

// For the thread layer: the object of the calling thread, and the release of the mutexes a
// thread still owns when it ends (their next owner is told they were abandoned).
std::shared_ptr<WaitableObject> CurrentThreadWaitableObject();
void AbandonMutexesOfCurrentThread();
