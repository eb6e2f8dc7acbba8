/*
 * Checks events, mutexes, waits on several handles, critical sections and interlocked operations
 * through the Win32-style calls. Worker threads make no expectations themselves: they hand results
 * back as exit codes or shared variables, which the main thread reads after waiting. A wait of 50
 * ms shows that something stays blocked, while an INFINITE wait stands where progress must come,
 * so a slow machine does not fail it. Tests about handle lifetime close their handles by hand; the
 * others mostly leave that to a collecting struct.
 */
#include "platform/kernel/tests/ThreadTestHelpers.h"
#include "platform/kernel/Utf.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Closes the handles at the end of a test.
struct Handles
{
    // Runs on an early return from an ASSERT too. Closing a thread's handle does not wait for the
    // thread, so tests whose lambdas capture locals by reference have to wait for them first.
    ~Handles()
    {
        for (HANDLE h : list)
            CloseHandle(h);
    }
    // Hands the handle back so that a creation call can be wrapped in place.
    HANDLE Add(HANDLE h)
    {
        list.push_back(h);
        return h;
    }
    std::vector<HANDLE> list;
};

// Adds nothing to the base, which gives a registered, open handle that a wait must still refuse.
struct NotWaitable : KernelObject
{
};
} // namespace

TEST(Events, AnAutoResetEventReleasesExactlyOneWaiterPerSet)
{
    Handles handles;
    HANDLE gate = handles.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // Tells the main thread that one waiter got through. Being auto-reset, it is consumed by each
    // wait in the loop below and is clear again for the next round.
    HANDLE woken = handles.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> passed{0};
    HANDLE threads[4];
    for (HANDLE& thread : threads)
        thread = handles.Add(StartThread(
            [&]
            {
                WaitForSingleObject(gate, INFINITE);
                // Counted before the signal, so the main thread finds this pass included once it
                // wakes.
                ++passed;
                SetEvent(woken);
                return DWORD{0};
            }));
    for (int i = 1; i <= 3; ++i)
    {
        // The next set has to wait for the previous waiter's answer: events do not count, so two
        // sets in a row with no waiter released between them would let only one thread through.
        SetEvent(gate);
        ASSERT_EQ(WaitForSingleObject(woken, INFINITE), WAIT_OBJECT_0);
    }
    // Three sets, three waiters through; the fourth still waits and the event is consumed.
    EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, 50), WAIT_TIMEOUT);
    EXPECT_EQ(passed.load(), 3);
    SetEvent(gate);
    EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(passed.load(), 4);
    // The fourth waiter consumed the last set, so nothing is left for this wait.
    EXPECT_EQ(WaitForSingleObject(gate, 0), WAIT_TIMEOUT);
}

TEST(Events, AManualResetEventReleasesEveryWaiterAndStaysSet)
{
    Handles handles;
    HANDLE gate = handles.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE threads[4];
    for (HANDLE& thread : threads)
        thread = handles.Add(StartThread([gate] { return WaitForSingleObject(gate, INFINITE); }));
    // Waits for any thread rather than all: a timeout here proves that none of the four got
    // through, where a wait for all would also time out with three of them finished.
    EXPECT_EQ(WaitForMultipleObjects(4, threads, FALSE, 50), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(gate));
    EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    for (HANDLE thread : threads)
    {
        // Starts at a value other than WAIT_OBJECT_0, which is 0, so an exit code that was never
        // written cannot pass.
        DWORD code = 1;
        GetExitCodeThread(thread, &code);
        EXPECT_EQ(code, WAIT_OBJECT_0);
    }
    // Two waits in a row succeed because waiting does not clear a manual-reset event; only the
    // ResetEvent below does.
    EXPECT_EQ(WaitForSingleObject(gate, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(gate, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(gate));
    EXPECT_EQ(WaitForSingleObject(gate, 50), WAIT_TIMEOUT);
}

TEST(Events, TheInitialStateCountsAndAnAutoResetWaitConsumesIt)
{
    Handles handles;
    HANDLE automatic = handles.Add(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(automatic));
    EXPECT_TRUE(SetEvent(automatic)); // sets do not count up
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
}

TEST(Events, NamedEventsAreSharedUntilTheLastHandleCloses)
{
    // Handles are closed by hand here, since the moment the last one closes is what the test is
    // about.
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"TVQ-test-event");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"TVQ-test-event");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_NE(second, nullptr);
    // Opening an existing name yields a handle of its own, and each of the two has to be closed.
    EXPECT_NE(second, first);
    // The second creation's state and kind were ignored: it is the first, manual and clear.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    SetEvent(first);
    // The set made through one handle shows through the other. The second success proves the
    // manual kind, as an auto-reset event would have been used up by the first.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    HANDLE other = CreateEventW(nullptr, TRUE, FALSE, u"TVQ-test-event-2");
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);
    CloseHandle(other);

    CloseHandle(first);
    CloseHandle(second);
    // The old object was left set, so the timeout below shows that this is a new one and not the
    // old one found again.
    HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, u"TVQ-test-event");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    CloseHandle(fresh);
}

TEST(Events, SettingSomethingElseFails)
{
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutexW(nullptr, FALSE, nullptr));
    // Cleared first, so the expected code must come from the failing call.
    SetLastError(0);
    EXPECT_FALSE(SetEvent(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ResetEvent(nullptr));
}

TEST(WaitForMultiple, AnyAnswersTheLowestSignalledIndex)
{
    Handles handles;
    HANDLE events[3];
    for (HANDLE& event : events)
        event = handles.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 50), WAIT_TIMEOUT);
    // The events are manual-reset, so this one stays set through the waits. Once events[1] is set
    // as well, both 1 and 2 are signalled and the answer moves from 2 down to 1.
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, INFINITE), WAIT_OBJECT_0 + 1);

    // A thread's end and an event in one wait.
    HANDLE stop = handles.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE thread = handles.Add(StartThread([stop] { return WaitForSingleObject(stop, INFINITE); }));
    HANDLE pair[2] = {stop, thread};
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 50), WAIT_TIMEOUT);
    SetEvent(stop);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // Both stay signalled, the manual-reset event and the ended thread, so even a zero timeout
    // finds them together.
    EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, 0), WAIT_OBJECT_0);
}

TEST(WaitForMultiple, AllTakesNothingUntilEveryObjectIsSignalled)
{
    Handles handles;
    // Of the three, a and manual start set and b starts clear, so b alone holds up a wait for all.
    HANDLE a = handles.Add(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    HANDLE b = handles.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    HANDLE manual = handles.Add(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    HANDLE all[3] = {a, b, manual};
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 50), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "a timed-out wait for all consumed an event";
    // The single wait above took the event, so it is set again for the second round.
    SetEvent(a);

    HANDLE setter = handles.Add(StartThread(
        [b]
        {
            Sleep(20);
            SetEvent(b);
            return DWORD{0};
        }));
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, INFINITE), WAIT_OBJECT_0);
    // The successful wait took both auto-reset events in one go and left the manual one set.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    // The wait for all can return while the setter is still finishing; its end is awaited before
    // the handles are closed.
    WaitForSingleObject(setter, INFINITE);
}

TEST(WaitForMultiple, BadArgumentsFail)
{
    Handles handles;
    HANDLE event = handles.Add(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    // Kept out of the handle list because it is closed right here and must not be closed a second
    // time.
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    HANDLE file = handles.Add(RegisterKernelObject(std::make_shared<NotWaitable>()));
    // One entry more than a wait accepts. They all repeat one handle, which a wait for any allows,
    // so only the count is at fault.
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
    HANDLE twice[2] = {event, event};
    HANDLE withClosed[2] = {event, closed};
    HANDLE withOther[2] = {event, file};
    // Each row holds one kind of bad argument and the error it must give.
    struct Case
    {
        DWORD count;
        const HANDLE* list;
        BOOL all;
        DWORD error;
    } cases[] = {
        {0, twice, FALSE, ERROR_INVALID_PARAMETER},
        {MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE, ERROR_INVALID_PARAMETER},
        {1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
        {2, twice, TRUE, ERROR_INVALID_PARAMETER},
        {2, withClosed, FALSE, ERROR_INVALID_HANDLE},
        {2, withOther, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases)
    {
        SetLastError(0);
        // The event in these lists is signalled and the timeout is zero, so a call that overlooked
        // the bad argument would answer WAIT_OBJECT_0 and be noticed.
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.list, c.all, 0), WAIT_FAILED) << c.count;
        EXPECT_EQ(GetLastError(), c.error) << c.count;
    }
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0); // any may repeat
    // Exactly the maximum is still accepted.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Mutexes, OwnershipIsRecursiveAndExclusive)
{
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutexW(nullptr, FALSE, nullptr));
    // Tries the mutex from a fresh thread, because a wait by the owner would succeed through
    // recursion and prove nothing. The thread returns the wait's result as its exit code. It
    // releases what it got, since ending as the owner would leave the mutex abandoned and change
    // the next result.
    auto waitElsewhere = [mutex](DWORD timeout)
    {
        HANDLE thread = StartThread(
            [mutex, timeout]
            {
                DWORD result = WaitForSingleObject(mutex, timeout);
                if (result == WAIT_OBJECT_0)
                    ReleaseMutex(mutex);
                return result;
            });
        WaitForSingleObject(thread, INFINITE);
        DWORD code = 0;
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        return code;
    };
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitElsewhere(50), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(waitElsewhere(50), WAIT_TIMEOUT); // still held once
    EXPECT_TRUE(ReleaseMutex(mutex));
    SetLastError(0);
    // Two waits were matched by two releases, so a third finds no owner.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_EQ(waitElsewhere(INFINITE), WAIT_OBJECT_0);

    // Another thread cannot release what this one owns.
    WaitForSingleObject(mutex, 0);
    HANDLE releaser = StartThread([mutex] { return static_cast<DWORD>(ReleaseMutex(mutex)); });
    WaitForSingleObject(releaser, INFINITE);
    // Starts at 1, so the 0 expected below must have come from the thread.
    DWORD released = 1;
    GetExitCodeThread(releaser, &released);
    CloseHandle(releaser);
    EXPECT_EQ(released, 0u);
    // The other thread's attempt left the count alone: the one wait above still has its one
    // release to give.
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Mutexes, AnInitialOwnerHoldsTheMutexFromTheStart)
{
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutexW(nullptr, TRUE, nullptr));
    HANDLE waiter = handles.Add(StartThread(
        [mutex]
        {
            DWORD result = WaitForSingleObject(mutex, INFINITE);
            ReleaseMutex(mutex);
            return result;
        }));
    // The waiter stays blocked although this thread never waited on the mutex: asking for initial
    // ownership at creation was enough.
    EXPECT_EQ(WaitForSingleObject(waiter, 50), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeThread(waiter, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
}

TEST(Mutexes, AnOwnerThatEndsAbandonsTheMutexToTheNextWaiter)
{
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutexW(nullptr, FALSE, nullptr));
    HANDLE event = handles.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE owner = handles.Add(StartThread(
        [mutex]
        {
            // Taken twice and never released, so the thread ends with a count of two. The next
            // owner must not inherit that count.
            WaitForSingleObject(mutex, INFINITE);
            WaitForSingleObject(mutex, INFINITE);
            return DWORD{0};
        }));
    WaitForSingleObject(owner, INFINITE);
    HANDLE pair[2] = {event, mutex};
    // The mutex sits at index 1 behind an event that stays clear, so the abandoned result carries
    // that index.
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, INFINITE), WAIT_ABANDONED_0 + 1);
    // The abandonment is told once; the new owner holds it once.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    // A plain success: the abandoned mark went with the wait that reported it.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Mutexes, NamesAreSharedAndBelongToOneKind)
{
    // Named by the process: names reach the user's other processes, test runs in parallel too.
    const std::u16string name = u"TVQ-test-mutex-" + Utf8ToUtf16(std::to_string(::getpid()));
    // Created as owner, so this thread holds the mutex once before the second creation asks for
    // the same.
    HANDLE first = CreateMutexW(nullptr, TRUE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateMutexW(nullptr, TRUE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_NE(second, nullptr);
    // Only the creator got the initial ownership: one release frees it.
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_FALSE(ReleaseMutex(first));

    SetLastError(0);
    // Events and mutexes share one set of names, so a name in use by a mutex cannot be opened as
    // an event.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(first);
    CloseHandle(second);
}

TEST(Mutexes, NamesReachOtherProcessesThroughTheHook)
{
    // Record the hook's calls in order: names it was asked to claim, and names whose claim was
    // dropped.
    std::vector<std::u16string> claimed, released;
    SetCrossProcessMutexNames(
        [&](std::u16string_view name, bool& heldElsewhere)
        {
            claimed.emplace_back(name);
            // Pretends that another process holds this one name. Its first creation must then
            // report ERROR_ALREADY_EXISTS although this process has no such mutex yet.
            heldElsewhere = name == u"TVQ27Mutex";
            // The returned pointer is the claim itself. A shared_ptr built from nullptr with a
            // deleter still runs that deleter when its last copy goes, which records the release.
            // The name is copied into a string because the view need not outlive the call.
            return std::shared_ptr<void>(nullptr, [&released, n = std::u16string(name)](void*)
                                         { released.push_back(n); });
        });
    HANDLE held = CreateMutexW(nullptr, FALSE, u"TVQ27Mutex");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE again = CreateMutexW(nullptr, FALSE, u"TVQ27Mutex"); // known in the process: no new claim
    HANDLE free = CreateMutexW(nullptr, FALSE, u"TVQ-test-free");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE unnamed = CreateMutexW(nullptr, FALSE, nullptr);
    // Takes the hook out before the ASSERT below can leave the test, because the lambda refers to
    // local vectors.
    SetCrossProcessMutexNames({});
    ASSERT_NE(held, nullptr);
    // Two claims for four creations: the repeated name was already known and the unnamed mutex has
    // nothing to claim.
    EXPECT_EQ(claimed, (std::vector<std::u16string>{u"TVQ27Mutex", u"TVQ-test-free"}));
    CloseHandle(free);
    CloseHandle(unnamed);
    // Another handle to the same mutex is still open, so its claim has to stay until that one
    // closes too.
    CloseHandle(held);
    EXPECT_EQ(released, std::vector<std::u16string>{u"TVQ-test-free"}) << "a name was let go while open";
    CloseHandle(again);
    EXPECT_EQ(released, (std::vector<std::u16string>{u"TVQ-test-free", u"TVQ27Mutex"}));
}

TEST(CriticalSections, AreRecursiveAndExcludeOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    // Tries the section from another thread, as the owner could always enter again. Answers 1 if
    // it got in, after leaving again, and 0 if it was refused; a 2 would mean that no exit code
    // was read.
    auto tryElsewhere = [&section]
    {
        HANDLE thread = StartThread(
            [&section]
            {
                if (!TryEnterCriticalSection(&section))
                    return DWORD{0};
                LeaveCriticalSection(&section);
                return DWORD{1};
            });
        WaitForSingleObject(thread, INFINITE);
        DWORD code = 2;
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        return code;
    };
    EnterCriticalSection(&section);
    // Trying succeeds for the owner and counts as an entry, which needs a leave of its own.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    EnterCriticalSection(&section);
    EXPECT_EQ(tryElsewhere(), 0u);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_EQ(tryElsewhere(), 0u); // entered three times, left twice
    LeaveCriticalSection(&section);
    EXPECT_EQ(tryElsewhere(), 1u);
    LeaveCriticalSection(&section); // not held: ignored
    // The extra leave did not push the count below zero, so the section can still be entered.
    EXPECT_EQ(tryElsewhere(), 1u);
    DeleteCriticalSection(&section);
}

TEST(CriticalSections, KeepACounterExactUnderContention)
{
    // Runs once without spinning and once with it; both must give the same count.
    for (DWORD spin : {0u, 4000u})
    {
        CRITICAL_SECTION section;
        EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&section, spin));
        long counter = 0;
        Handles handles;
        std::vector<HANDLE> threads;
        for (int t = 0; t < 4; ++t)
            threads.push_back(handles.Add(StartThread(
                [&]
                {
                    for (int i = 0; i < 20000; ++i)
                    {
                        EnterCriticalSection(&section);
                        EnterCriticalSection(&section);
                        // Read under two entries and written back after one leave. If the inner
                        // leave already freed the section, another thread could step in between
                        // and its increment would be lost, leaving the total below 4 * 20000 =
                        // 80000.
                        long seen = counter;
                        LeaveCriticalSection(&section);
                        counter = seen + 1;
                        LeaveCriticalSection(&section);
                    }
                    return DWORD{0};
                })));
        // All threads must have ended before the section they refer to is deleted.
        EXPECT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(counter, 80000) << "spin count " << spin;
        DeleteCriticalSection(&section);
    }
}

TEST(Interlocked, ReturnsWhatWindowsReturnsAndWraps)
{
    LONG value = 5;
    // Increment and decrement return the new value, while exchange and compare-exchange return the
    // old one.
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(value, 9);
    // The second argument is the new value and the third the expected one: 9 is not 8, so nothing
    // is stored.
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9); // no match: unchanged
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
    // One step past the largest value wraps to the smallest, and one step back returns.
    value = INT32_MAX;
    EXPECT_EQ(InterlockedIncrement(&value), INT32_MIN);
    EXPECT_EQ(InterlockedDecrement(&value), INT32_MAX);
}

TEST(Interlocked, IncrementsFromManyThreadsAllCount)
{
    alignas(4) LONG volatile counter = 0;
    Handles handles;
    std::vector<HANDLE> threads;
    for (int t = 0; t < 4; ++t)
        threads.push_back(handles.Add(StartThread(
            [&counter]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    // Two up and one down make a net gain of one per pass, so 4 threads with 10000
                    // passes give 40000. A lost update of either kind would shift the total.
                    InterlockedIncrement(&counter);
                    InterlockedIncrement(&counter);
                    InterlockedDecrement(&counter);
                }
                return DWORD{0};
            })));
    WaitForMultipleObjects(4, threads.data(), TRUE, INFINITE);
    EXPECT_EQ(counter, 40000);
}
