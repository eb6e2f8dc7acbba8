/*
 * Runs Windows-style threads on detached POSIX threads and gives them ids, priorities, exit codes
 * and thread-local slots. StartThread makes a ThreadObject, hands it to RunThread on the new
 * thread and registers a handle for the caller; RunThread attaches the Linux id, calls the
 * routine, abandons mutexes and then marks the object finished, which wakes the waiters. The
 * finished state lies under the dispatcher lock, the priority state under a lock of its own in
 * each object. Thread-local slots are separate: a shared table says which indexes are allocated,
 * and each thread keeps its own values.
 */
#include "platform/kernel/Threads.h"

#include "platform/kernel/KernelObject.h"
#include "platform/kernel/WaitableObject.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

DWORD NewThreadId()
{
    // Starting at 4 leaves 0 free to mean that a thread has no id yet or that a mutex has no
    // owner.
    static std::atomic<DWORD> next{4};
    return next.fetch_add(4); // multiples of four, as Windows hands them out
}

// The process's nice value, the base the thread priorities are relative to.
int ProcessNice()
{
    // Read once and kept, so a later priority change of the main thread does not shift the base.
    // -1 is a valid nice value, so errno, cleared beforehand, is what tells a failure.
    static const int nice = []
    {
        errno = 0;
        int value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
        return errno == 0 ? value : 0;
    }();
    return nice;
}

// Linux favours lower nice values, so higher priorities give negative offsets. ApplyPriority adds
// the base and clamps: base 10 with THREAD_PRIORITY_IDLE is 10 + 19 = 29, which becomes 19.
int NiceOffset(int priority)
{
    switch (priority)
    {
    case THREAD_PRIORITY_IDLE:
        return 19;
    case THREAD_PRIORITY_LOWEST:
        return 10;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return -5;
    case THREAD_PRIORITY_HIGHEST:
        return -10;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return -20;
    default:
        return 0;
    }
}

bool IsPriority(int priority)
{
    switch (priority)
    {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
        return true;
    default:
        return false;
    }
}

class ThreadObject final : public WaitableObject
{
public:
    explicit ThreadObject(DWORD id) : id(id) {}

    bool IsSignalledFor(DWORD) const override { return finished_; }

    DWORD ExitCode() const
    {
        std::lock_guard lock(DispatcherLock());
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }
    void Finish(DWORD exitCode)
    {
        {
            // A Linux thread id is reused once the thread is gone.
            std::lock_guard guard(priorityLock_);
            // With 0 here, SetPriority on a handle that is still open only records the value and
            // does not touch an unrelated thread that got the same number.
            linuxThread_ = 0;
        }
        std::lock_guard lock(DispatcherLock());
        finished_ = true;
        exitCode_ = exitCode;
        WakeWaiters();
    }

    // The running thread names itself, and takes the priority set before it got so far.
    void Attach(pid_t linuxThread)
    {
        std::lock_guard guard(priorityLock_);
        linuxThread_ = linuxThread;
        if (priority_ != THREAD_PRIORITY_NORMAL)
            ApplyPriority();
    }
    // Before Attach there is no Linux thread to change, so the value is only stored and Attach
    // applies it. Priority returns this stored value even if the system refused the nice value.
    void SetPriority(int priority)
    {
        std::lock_guard guard(priorityLock_);
        priority_ = priority;
        if (linuxThread_)
            ApplyPriority();
    }
    int Priority() const
    {
        std::lock_guard guard(priorityLock_);
        return priority_;
    }

    const DWORD id;

private:
    void ApplyPriority()
    {
        const int nice = std::clamp(ProcessNice() + NiceOffset(priority_), -20, 19);
        // Best effort: without the privilege to raise a priority the thread keeps its own.
        setpriority(PRIO_PROCESS, static_cast<id_t>(linuxThread_), nice);
    }

    bool finished_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
    mutable std::mutex priorityLock_;
    pid_t linuxThread_ = 0;
    int priority_ = THREAD_PRIORITY_NORMAL;
};

// Trivially destructible, so it stays readable while the thread's other locals are destroyed.
thread_local DWORD t_threadId = 0;
// The calling thread's object; threads not started here get one when first asked.
thread_local std::shared_ptr<ThreadObject> t_thread;

std::shared_ptr<ThreadObject> CurrentThreadObject()
{
    if (!t_thread)
    {
        t_thread = std::make_shared<ThreadObject>(GetCurrentThreadId());
        t_thread->Attach(gettid());
    }
    return t_thread;
}

std::shared_ptr<ThreadObject> LookupThread(HANDLE handle)
{
    if (handle == kCurrentThreadPseudoHandle)
        return CurrentThreadObject();
    return LookupKernelObjectAs<ThreadObject>(handle);
}

struct ThreadStart
{
    std::shared_ptr<ThreadObject> thread;
    std::function<DWORD()> routine;
};

void* RunThread(void* raw)
{
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
    // The id and object chosen by StartThread are installed before the routine runs, so
    // GetCurrentThreadId agrees with the id the creator was given.
    t_threadId = start->thread->id;
    t_thread = start->thread;
    start->thread->Attach(gettid());
    const DWORD exitCode = start->routine();
    // Windows releases what the thread still owns before its handle is signalled.
    AbandonMutexesOfCurrentThread();
    start->thread->Finish(exitCode);
    return nullptr;
}

size_t DefaultStackSize()
{
    static const size_t size = []
    {
        pthread_attr_t attr;
        size_t value = 0;
        if (pthread_getattr_default_np(&attr) == 0)
        {
            pthread_attr_getstacksize(&attr, &value);
            pthread_attr_destroy(&attr);
        }
        // If the query fails, value stays 0 and the result is 1 MiB, which is also the floor for a
        // smaller default.
        return std::max<size_t>(value, 1 << 20);
    }();
    return size;
}

// Starts the routine on a detached thread; the handle is what keeps the thread's object for
// the caller.
HANDLE StartThread(size_t stackSize, std::function<DWORD()> routine, DWORD* threadId, int* error)
{
    auto thread = std::make_shared<ThreadObject>(NewThreadId());
    auto start = std::make_unique<ThreadStart>(ThreadStart{thread, std::move(routine)});

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A request up to the default gets the default; only larger ones are passed on, rounded up to
    // whole pages. With 4096-byte pages 9000000 becomes 2198 * 4096 = 9003008.
    if (stackSize > DefaultStackSize())
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        pthread_attr_setstacksize(&attr, (stackSize + page - 1) / page * page);
    }
    pthread_t native;
    const int result = pthread_create(&native, &attr, RunThread, start.get());
    pthread_attr_destroy(&attr);
    if (result != 0)
    {
        *error = result;
        SetLastError(result == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(result));
        return nullptr;
    }
    // RunThread may already have deleted the start block, so from here on only the separate thread
    // pointer is used. When creation fails, the unique_ptr frees the block instead.
    start.release(); // the thread owns it now
    if (threadId)
        *threadId = thread->id;
    return RegisterKernelObject(std::move(thread));
}

// Thread-local storage. Each index carries a generation that a new allocation raises, so values
// a thread stored under a freed index are not seen through its next allocation.
constexpr DWORD kTlsIndexes = 1088;

struct TlsIndexes
{
    std::mutex lock;
    // generation * 2, plus 1 while allocated
    std::array<std::atomic<uint64_t>, kTlsIndexes> state{};
};

TlsIndexes& Tls()
{
    static TlsIndexes* indexes = new TlsIndexes;
    return *indexes;
}

struct TlsValue
{
    uint64_t state = 0;
    LPVOID value = nullptr;
};
thread_local std::vector<TlsValue> t_tls;

// The state of an allocated index, or 0 (ERROR_INVALID_PARAMETER).
uint64_t AllocatedTlsState(DWORD index)
{
    // The load takes no lock, which lets TlsFree call this while holding it and keeps reads and
    // writes of slots free of contention.
    const uint64_t state = index < kTlsIndexes ? Tls().state[index].load(std::memory_order_acquire) : 0;
    if ((state & 1) == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return state;
}
} // namespace

std::shared_ptr<WaitableObject> CurrentThreadWaitableObject()
{
    return CurrentThreadObject();
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD flags, LPDWORD threadId)
{
    if (!routine)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Flags such as CREATE_SUSPENDED are refused, not ignored, because the thread starts running
    // at once.
    if (flags & ~STACK_SIZE_PARAM_IS_A_RESERVATION)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    int error = 0;
    return StartThread(
        stackSize, [routine, parameter] { return routine(parameter); }, threadId, &error);
}

uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned(WINAPI* routine)(void*), void* argument,
                         unsigned flags, unsigned* threadId)
{
    if (!routine || flags != 0)
    {
        errno = EINVAL;
        SetLastError(routine ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return 0;
    }
    int error = 0;
    DWORD id = 0;
    HANDLE handle = StartThread(
        stackSize, [routine, argument] { return routine(argument); }, &id, &error);
    if (!handle)
    {
        errno = error;
        return 0;
    }
    if (threadId)
        *threadId = id;
    return reinterpret_cast<uintptr_t>(handle);
}

DWORD GetCurrentThreadId()
{
    if (t_threadId == 0)
        t_threadId = NewThreadId();
    return t_threadId;
}

HANDLE GetCurrentThread()
{
    return kCurrentThreadPseudoHandle;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    auto object = LookupThread(thread);
    if (!object)
        return FALSE;
    if (!exitCode)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    auto object = LookupThread(thread);
    if (!object)
        return FALSE;
    if (!IsPriority(priority))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    object->SetPriority(priority);
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    auto object = LookupThread(thread);
    return object ? object->Priority() : THREAD_PRIORITY_ERROR_RETURN;
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    // pause returns after a signal handler has run, so the loop is what makes the wait endless.
    if (milliseconds == INFINITE)
        for (;;)
            pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL SwitchToThread()
{
    sched_yield();
    return TRUE;
}

DWORD TlsAlloc()
{
    auto& tls = Tls();
    std::lock_guard guard(tls.lock);
    for (DWORD index = 0; index < kTlsIndexes; ++index)
    {
        const uint64_t state = tls.state[index].load(std::memory_order_relaxed);
        if ((state & 1) == 0)
        {
            // An unused index goes from 0 to 3 (generation 1, allocated); TlsFree makes it 2 and
            // the next allocation 5 (generation 2, allocated).
            tls.state[index].store(state + 3, std::memory_order_release); // next generation, allocated
            return index;
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index)
{
    auto& tls = Tls();
    std::lock_guard guard(tls.lock);
    const uint64_t state = AllocatedTlsState(index);
    if (state == 0)
        return FALSE;
    // Clearing the low bit keeps the generation for the next TlsAlloc. Values stored by threads
    // are left where they are; their recorded state no longer matches.
    tls.state[index].store(state - 1, std::memory_order_release);
    return TRUE;
}

LPVOID TlsGetValue(DWORD index)
{
    const uint64_t state = AllocatedTlsState(index);
    if (state == 0)
        return nullptr;
    // A stored null and a failure both return null; the cleared last error tells them apart.
    SetLastError(ERROR_SUCCESS);
    // A value stored under state 3 is not returned once the index has been allocated again as
    // state 5; the slot reads as null until this thread sets it.
    return index < t_tls.size() && t_tls[index].state == state ? t_tls[index].value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value)
{
    const uint64_t state = AllocatedTlsState(index);
    if (state == 0)
        return FALSE;
    // Slots added by the resize have state 0, which no allocated index has since those states are
    // odd, so they read as unset.
    if (t_tls.size() <= index)
        t_tls.resize(index + 1);
    t_tls[index] = TlsValue{state, value};
    return TRUE;
}
