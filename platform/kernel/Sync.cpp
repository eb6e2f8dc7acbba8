/*
 * Implements events and mutexes as waitable objects behind kernel handles. Signal state, ownership
 * and recursion depth are guarded by the one dispatcher lock, and a change that can let a waiter
 * proceed calls WakeWaiters while still holding it. Named objects go through CreateNamed, which
 * finds or makes them under the lock of the name table; that lock is taken before the dispatcher
 * lock. Each thread also lists the mutexes it owns, so that they can be abandoned when it ends.
 */
#include "platform/kernel/Sync.h"

#include "platform/kernel/MutexLockFiles.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WaitableObject.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace
{
// Acquire runs for a waiter that takes the signal: it clears an auto-reset event, so the next
// check finds it unsignalled, and leaves a manual-reset one set. It returns false because an event
// has no abandoned state to report.
class EventObject final : public WaitableObject
{
public:
    EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

    bool IsSignalledFor(DWORD) const override { return signalled_; }
    bool Acquire(DWORD) override
    {
        if (!manualReset_)
            signalled_ = false;
        return false;
    }
    void Set(bool signalled)
    {
        std::lock_guard lock(DispatcherLock());
        signalled_ = signalled;
        if (signalled)
            WakeWaiters();
    }

private:
    const bool manualReset_;
    bool signalled_;
};

class MutexObject;

// The mutexes the calling thread owns, released as abandoned when it ends.
struct OwnedMutexes
{
    ~OwnedMutexes() { AbandonMutexesOfCurrentThread(); }
    std::vector<std::weak_ptr<MutexObject>> list;
};
thread_local OwnedMutexes t_owned;

// An owner_ of 0 means free; otherwise it is the owner's thread id and depth_ counts its
// acquisitions. With two acquisitions the first Release lowers depth_ from 2 to 1 and keeps
// ownership, and the second frees the mutex.
class MutexObject final : public WaitableObject, public std::enable_shared_from_this<MutexObject>
{
public:
    bool IsSignalledFor(DWORD threadId) const override { return owner_ == 0 || owner_ == threadId; }
    // Only ever called on the acquiring thread, which therefore records the ownership itself.
    bool Acquire(DWORD threadId) override
    {
        if (owner_ == threadId)
        {
            ++depth_;
            return false;
        }
        owner_ = threadId;
        depth_ = 1;
        t_owned.list.push_back(weak_from_this());
        // The abandoned mark is handed to the first new owner only; the exchange clears it, so
        // later acquisitions look normal.
        return std::exchange(abandoned_, false);
    }
    BOOL Release()
    {
        std::lock_guard lock(DispatcherLock());
        if (owner_ == 0 || owner_ != GetCurrentThreadId())
        {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        if (--depth_ == 0)
        {
            owner_ = 0;
            Forget();
            WakeWaiters();
        }
        return TRUE;
    }
    // The owner ended; lock held.
    void Abandon(DWORD threadId)
    {
        if (owner_ != threadId)
            return;
        owner_ = 0;
        depth_ = 0;
        abandoned_ = true;
        WakeWaiters();
    }
    std::shared_ptr<void> crossProcessName;

private:
    void Forget()
    {
        auto& list = t_owned.list;
        // Expired entries go too: a mutex destroyed while owned never reaches its last Release,
        // and its entry would otherwise stay in the list.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const std::weak_ptr<MutexObject>& owned)
                                  { return owned.expired() || owned.lock().get() == this; }),
                   list.end());
    }

    DWORD owner_ = 0;
    ULONG depth_ = 0;
    bool abandoned_ = false;
};

// Named events and mutexes of the process. Entries outlive their objects only until the next
// creation looks the name up.
struct NameSpace
{
    std::mutex lock;
    std::map<std::u16string, std::weak_ptr<WaitableObject>> objects;
    CrossProcessMutexNames crossProcess;
};

NameSpace& Names()
{
    static NameSpace* names = []
    {
        auto* made = new NameSpace;
        made->crossProcess = tvq::file::ClaimMutexLockFile;
        return made;
    }();
    return *names;
}

// Creates the object, or opens the named one that exists; sets the last error as Windows does.
template <class T, class Make> HANDLE CreateNamed(LPCWSTR name, Make make)
{
    if (!name || !*name)
    {
        SetLastError(ERROR_SUCCESS);
        return RegisterKernelObject(make());
    }
    auto& names = Names();
    // Held until the new object is in the map, so two threads creating the same name cannot each
    // make their own.
    std::lock_guard guard(names.lock);
    std::u16string key(U16View(name));
    auto it = names.objects.find(key);
    if (it != names.objects.end())
    {
        // The map holds weak pointers, so a name whose object is gone falls through and is created
        // afresh.
        if (auto existing = it->second.lock())
        {
            auto typed = std::dynamic_pointer_cast<T>(existing);
            if (!typed)
            {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            HANDLE handle = RegisterKernelObject(std::move(typed));
            SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
    }
    bool heldElsewhere = false;
    std::shared_ptr<T> object = make();
    if constexpr (std::is_same_v<T, MutexObject>)
    {
        if (names.crossProcess)
            object->crossProcessName = names.crossProcess(key, heldElsewhere);
    }
    names.objects[key] = object;
    std::erase_if(names.objects, [](const auto& entry) { return entry.second.expired(); });
    HANDLE handle = RegisterKernelObject(std::move(object));
    SetLastError(heldElsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}
} // namespace

void AbandonMutexesOfCurrentThread()
{
    const DWORD threadId = GetCurrentThreadId();
    // Emptying the list first leaves a second call nothing to do: RunThread abandons the mutexes
    // of the threads it runs, and the destructor of t_owned calls this again when the thread's
    // locals are destroyed.
    std::vector<std::weak_ptr<MutexObject>> owned = std::move(t_owned.list);
    t_owned.list.clear();
    std::lock_guard lock(WaitableObject::DispatcherLock());
    for (const auto& weak : owned)
        if (auto mutex = weak.lock())
            mutex->Abandon(threadId);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    return CreateNamed<EventObject>(
        name, [&] { return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE); });
}

BOOL SetEvent(HANDLE event)
{
    auto object = LookupKernelObjectAs<EventObject>(event);
    if (!object)
        return FALSE;
    object->Set(true);
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto object = LookupKernelObjectAs<EventObject>(event);
    if (!object)
        return FALSE;
    object->Set(false);
    return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    // Only the creator of a new mutex can own it from the start.
    return CreateNamed<MutexObject>(name,
                                    [&]
                                    {
                                        auto mutex = std::make_shared<MutexObject>();
                                        if (initialOwner)
                                        {
                                            // The ownership is taken before the object has a
                                            // handle or an entry in the name table, so no other
                                            // thread can get in first.
                                            std::lock_guard lock(WaitableObject::DispatcherLock());
                                            mutex->Acquire(GetCurrentThreadId());
                                        }
                                        return mutex;
                                    });
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto object = LookupKernelObjectAs<MutexObject>(mutex);
    return object ? object->Release() : FALSE;
}

void SetCrossProcessMutexNames(CrossProcessMutexNames claim)
{
    auto& names = Names();
    std::lock_guard guard(names.lock);
    // Only names created from now on use the new hook; mutexes that exist keep the token they were
    // given.
    names.crossProcess = std::move(claim);
}
