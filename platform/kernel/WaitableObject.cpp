/*
 * Lets a thread sleep until one or all of several kernel objects are signalled, and takes their
 * signals on its behalf. The handle-based calls first resolve handles to shared objects, then join
 * WaitForWaitableObjects in the common Wait. Wait tries to satisfy the request at once, and only
 * then registers a condition variable with every object and sleeps, trying again after each wake.
 * The dispatcher lock covers trying, registering and leaving, and is released only while the
 * thread sleeps, so a state change made under it can't slip between the test and the sleep.
 */
#include "platform/kernel/WaitableObject.h"

#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <chrono>
#include <optional>

std::mutex& WaitableObject::DispatcherLock()
{
    static std::mutex* lock = new std::mutex; // never destroyed: threads end during exit
    return *lock;
}

// One notification per entry is enough because each condition variable belongs to a single waiting
// thread. The woken thread can't look at the objects until the caller lets go of the dispatcher
// lock.
void WaitableObject::WakeWaiters()
{
    for (std::condition_variable* waiter : waiters_)
        waiter->notify_one();
}

// Enters a waiting thread's condition variable with every object it waits for, for the
// duration of the wait; entered and left with the dispatcher lock held.
class WaitRegistration
{
public:
    WaitRegistration(const std::vector<std::shared_ptr<WaitableObject>>& objects,
                     std::condition_variable& waiter)
        : objects_(objects), waiter_(waiter)
    {
        for (const auto& object : objects_)
            object->waiters_.push_back(&waiter_);
    }
    ~WaitRegistration()
    {
        for (const auto& object : objects_)
        {
            auto& waiters = object->waiters_;
            // Removes one entry per pass, matching the one added per pass: an object listed twice
            // in a wait for any has two entries and loses both.
            waiters.erase(std::find(waiters.begin(), waiters.end(), &waiter_));
        }
    }
    WaitRegistration(const WaitRegistration&) = delete;
    WaitRegistration& operator=(const WaitRegistration&) = delete;

private:
    const std::vector<std::shared_ptr<WaitableObject>>& objects_;
    std::condition_variable& waiter_;
};

namespace
{
// The result when the wait is satisfied now (taking the signals), else nothing; lock held.
std::optional<DWORD> TrySatisfy(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll,
                                DWORD threadId)
{
    if (!waitAll)
    {
        // The lowest signalled index wins and only that object is acquired; later ones keep their
        // signals.
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->IsSignalledFor(threadId))
                return static_cast<DWORD>((objects[i]->Acquire(threadId) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) +
                                          i);
        return std::nullopt;
    }
    // Nothing is acquired until every object has been seen signalled, so a failed attempt leaves
    // all of them untouched.
    for (const auto& object : objects)
        if (!object->IsSignalledFor(threadId))
            return std::nullopt;
    std::optional<DWORD> abandoned;
    // Acquire stands first in the condition so that it runs for every object. If objects 1 and 2
    // are both abandoned, the result is WAIT_ABANDONED_0 + 1.
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->Acquire(threadId) && !abandoned)
            abandoned = static_cast<DWORD>(WAIT_ABANDONED_0 + i);
    return abandoned ? *abandoned : WAIT_OBJECT_0;
}

DWORD Wait(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll, DWORD milliseconds)
{
    const DWORD threadId = GetCurrentThreadId();
    // Fixed before the lock is taken, so neither lock contention nor repeated wakes extend the
    // timeout.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (milliseconds != INFINITE)
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);

    std::unique_lock lock(WaitableObject::DispatcherLock());
    if (auto result = TrySatisfy(objects, waitAll, threadId))
        return *result;
    if (milliseconds == 0)
        return WAIT_TIMEOUT;
    // Declared after the lock so that, on return, the registration leaves the objects first, then
    // the condition variable dies, and the lock is released last.
    std::condition_variable waiter;
    WaitRegistration registration(objects, waiter);
    for (;;)
    {
        if (deadline)
            waiter.wait_until(lock, *deadline);
        else
            waiter.wait(lock);
        // Another waiter may have taken the signal that woke this one: look again.
        if (auto result = TrySatisfy(objects, waitAll, threadId))
            return *result;
        // Tested after the attempt above, so a signal that arrives right at the deadline still
        // counts.
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return WAIT_TIMEOUT;
    }
}
} // namespace

DWORD WaitForWaitableObjects(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll,
                             DWORD milliseconds)
{
    return Wait(objects, waitAll, milliseconds);
}

std::shared_ptr<WaitableObject> LookupWaitableObject(HANDLE handle)
{
    if (handle == GetCurrentThread())
        return CurrentThreadWaitableObject();
    return LookupKernelObjectAs<WaitableObject>(handle);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = LookupWaitableObject(handle);
    if (!object)
        return WAIT_FAILED;
    return Wait({std::move(object)}, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // These shared pointers keep the objects alive for the whole wait.
    std::vector<std::shared_ptr<WaitableObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i)
    {
        auto object = LookupWaitableObject(handles[i]);
        if (!object)
            return WAIT_FAILED;
        // Taking the same object twice at one moment is not defined.
        if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end())
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return Wait(objects, waitAll != FALSE, milliseconds);
}
