/*
 * Checks thread creation, exit codes, priorities, thread-local storage and yielding through the
 * Win32-style calls. Threads that must be observed while alive block on a manual-reset event,
 * which the test sets once it has looked at them. Their findings come back as exit codes, some of
 * them folding several checks into a single 0 or 1, or through variables read after the thread has
 * ended. Priorities are compared with the nice values that Linux reports for the thread and the
 * process.
 */
#include "platform/kernel/tests/ThreadTestHelpers.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
// On Linux a thread id is accepted here and selects that one thread's nice value, not the whole
// process's.
int OwnNice()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// The process id is also the main thread's id, so this is the main thread's nice value. It serves
// as the base that priorities are offset from, which keeps the tests independent of the nice value
// they were started with.
int ProcessNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
}
} // namespace

TEST(Threads, TheHandleIsSignalledWithTheExitCodeWhenTheThreadEnds)
{
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = StartThread(
        [gate]
        {
            WaitForSingleObject(gate, INFINITE);
            return DWORD{42};
        });
    ASSERT_NE(thread, nullptr);
    // The thread is held at the gate, so it is certainly still active for the checks that follow.
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);

    SetEvent(gate);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(thread);
    CloseHandle(gate);
}

TEST(Threads, IdentifiersAreReportedToTheCreatorAndUnique)
{
    DWORD reported = 0, seen = 0;
    HANDLE thread = StartThread(
        [&seen]
        {
            seen = GetCurrentThreadId();
            return DWORD{0};
        },
        &reported);
    // The thread writes through a reference to a local, so it has to end before that local is
    // read.
    JoinAndClose({thread});
    EXPECT_NE(reported, 0u);
    EXPECT_EQ(reported, seen);
    EXPECT_NE(reported, GetCurrentThreadId());
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());

    // Static because the routine below is passed as a plain function pointer, and a lambda with
    // captures cannot become one.
    static DWORD seenByRuntimeThread;
    unsigned runtimeId = 0;
    // The argument is not the id's out variable: the creator writes that while the thread may already run.
    static unsigned argument = 4711;
    uintptr_t started = _beginthreadex(
        nullptr, 0,
        [](void* value) -> unsigned
        {
            seenByRuntimeThread = GetCurrentThreadId();
            return *static_cast<unsigned*>(value);
        },
        &argument, 0, &runtimeId);
    ASSERT_NE(started, 0u);
    // The returned integer is a handle in another type, so the ordinary wait, exit code and close
    // calls work on it.
    HANDLE runtimeThread = reinterpret_cast<HANDLE>(started);
    EXPECT_EQ(WaitForSingleObject(runtimeThread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(runtimeThread, &code);
    EXPECT_EQ(code, argument); // the argument reached the routine
    EXPECT_EQ(seenByRuntimeThread, runtimeId);
    // The first thread has ended and its handle is closed, yet its id is not given out again here.
    EXPECT_NE(runtimeId, reported);
    CloseHandle(runtimeThread);
}

TEST(Threads, AHandleClosedWhileTheThreadRunsLeavesItRunning)
{
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = StartThread(
        [gate, done]
        {
            WaitForSingleObject(gate, INFINITE);
            SetEvent(done);
            return DWORD{0};
        });
    // The gate is still shut, so the thread is running when its only handle goes.
    EXPECT_TRUE(CloseHandle(thread));
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetEvent(gate);
    // With the handle gone, this event is the way to learn that the thread carried on.
    EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
    CloseHandle(gate);
    CloseHandle(done);
}

TEST(Threads, StackSizesBelowTheDefaultAreRaisedAndLargerOnesHonoured)
{
    // A request of 1000 bytes still gives a stack that holds a quarter of a megabyte.
    HANDLE small = StartThread(
        []
        {
            // Volatile keeps the writes from being optimised away, and a step of 512 bytes touches
            // every page of the buffer, so a stack that is too small would fault.
            volatile char buffer[256 * 1024];
            for (size_t i = 0; i < sizeof buffer; i += 512)
                buffer[i] = static_cast<char>(i);
            // Index 512 holds 512 cut down to a char, which is 0, hence the exit code of 0
            // expected below.
            return static_cast<DWORD>(buffer[512]);
        },
        nullptr, 1000);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(WaitForSingleObject(small, INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeThread(small, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(small);

    constexpr SIZE_T large = 64u << 20;
    HANDLE big = StartThread(
        []
        {
            pthread_attr_t attr;
            size_t size = 0;
            // Reads the attributes of the running thread, so this is the stack it really has and
            // not the size requested.
            pthread_getattr_np(pthread_self(), &attr);
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
            // In megabytes, to fit an exit code: 64 << 20 bytes come back as 64. The check below
            // allows more, as the size may be rounded up.
            return static_cast<DWORD>(size >> 20);
        },
        nullptr, large);
    EXPECT_EQ(WaitForSingleObject(big, INFINITE), WAIT_OBJECT_0);
    GetExitCodeThread(big, &code);
    EXPECT_GE(code, 64u);
    CloseHandle(big);
}

TEST(Threads, ASuspendedStartIsRefused)
{
    constexpr DWORD createSuspended = 0x4;
    SetLastError(0);
    EXPECT_EQ(CreateThread(
                  nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, createSuspended, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // A missing start routine is refused as well.
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(ThreadPriority, APrioritySetRightAfterCreationReachesTheThread)
{
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = StartThread(
        [gate]
        {
            WaitForSingleObject(gate, INFINITE);
            // Nice values can be negative and an exit code is unsigned, so 100 is added here and
            // taken off again below: -20 to 19 travels as 80 to 119.
            return static_cast<DWORD>(OwnNice() + 100);
        });
    // The thread waits at the gate until the priority is set, so it cannot read its nice value too
    // early.
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
    SetEvent(gate);
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    // Below normal adds 5 to the process's nice value, capped at 19, the highest there is: 0 gives
    // 5, and 17 gives 19.
    EXPECT_EQ(static_cast<int>(code) - 100, std::min(ProcessNice() + 5, 19));
    CloseHandle(thread);
    CloseHandle(gate);
}

TEST(ThreadPriority, TheCurrentThreadPseudoHandleNamesTheCaller)
{
    HANDLE thread = StartThread(
        []
        {
            // Done in a thread of its own, so the main thread keeps its normal priority, as
            // checked at the end.
            const bool set = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
            const bool read = GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_LOWEST;
            DWORD code = 0;
            const bool active = GetExitCodeThread(GetCurrentThread(), &code) && code == STILL_ACTIVE;
            const bool nice = OwnNice() == std::min(ProcessNice() + 10, 19);
            return static_cast<DWORD>(set && read && active && nice);
        });
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 1u);
    CloseHandle(thread);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    // The caller is still running, so its own handle is not signalled.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
}

TEST(ThreadPriority, ValuesThatAreNoPriorityAreRefused)
{
    // 3 and -3 lie just outside the range of -2 to 2, while 14, 16 and -16 sit next to the special
    // values 15 and -15. The last entry is the value by which GetThreadPriority reports failure,
    // so it cannot be a priority too.
    for (int priority : {3, -3, 14, 16, -16, THREAD_PRIORITY_ERROR_RETURN})
    {
        SetLastError(0);
        EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), priority)) << priority;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_FALSE(SetThreadPriority(reinterpret_cast<HANDLE>(0x4444), THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x4444)), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(ThreadLocalStorage, EachThreadSeesItsOwnValue)
{
    int mine = 1, theirs = 2;
    DWORD index = TlsAlloc();
    ASSERT_NE(index, TLS_OUT_OF_INDEXES);
    EXPECT_TRUE(TlsSetValue(index, &mine));
    HANDLE thread = StartThread(
        [index, &theirs]
        {
            // An old error is planted first: a successful read must clear it, which is how a
            // stored null is told apart from a failed read.
            SetLastError(ERROR_ACCESS_DENIED);
            bool startsNull = TlsGetValue(index) == nullptr && GetLastError() == ERROR_SUCCESS;
            TlsSetValue(index, &theirs);
            return static_cast<DWORD>(startsNull && TlsGetValue(index) == &theirs);
        });
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 1u);
    // The other thread's value under the same index left this one alone.
    EXPECT_EQ(TlsGetValue(index), &mine);

    // A freed index reads as not allocated, and its next allocation starts empty.
    EXPECT_TRUE(TlsFree(index));
    // Cleared because the failed read returns null just as an empty slot does; only the error
    // tells them apart.
    SetLastError(0);
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(TlsFree(index));
    DWORD again = TlsAlloc();
    EXPECT_EQ(again, index); // the lowest free index
    EXPECT_EQ(TlsGetValue(again), nullptr);
    TlsFree(again);
}

TEST(ThreadLocalStorage, IndexesRunOutAndComeBack)
{
    std::vector<DWORD> taken;
    for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;)
        taken.push_back(index);
    // The full count comes out only if nothing else in the process holds an index, so other tests
    // have to free theirs.
    EXPECT_EQ(taken.size(), 1088u);
    // The last index handed out must work as well as the first ones.
    EXPECT_TRUE(TlsSetValue(taken.back(), &taken));
    EXPECT_EQ(TlsGetValue(taken.back()), &taken);
    for (DWORD index : taken)
        EXPECT_TRUE(TlsFree(index));
    // Valid indexes run from 0 to 1087, so 1088 is the first one past the end.
    EXPECT_FALSE(TlsSetValue(1088, nullptr));
    EXPECT_FALSE(TlsSetValue(TLS_OUT_OF_INDEXES, nullptr));
    DWORD index = TlsAlloc();
    EXPECT_NE(index, TLS_OUT_OF_INDEXES);
    TlsFree(index);
}

TEST(Threads, SleepAndYieldReturn)
{
    // No durations are measured; the calls just have to come back.
    Sleep(0);
    Sleep(1);
    EXPECT_TRUE(SwitchToThread());
}
