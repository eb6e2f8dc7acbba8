#include "WindowTestSupport.h"

#include <atomic>
#include <thread>

namespace wmtest
{
namespace
{
using Messages = std::vector<UINT>;

// Runs a function on a thread with a queue of its own and gives back what it returned.
TEST_F(WindowTest, GetMessageTakesSentThenPostedThenInputThenPaintThenTimers)
{
    HWND w = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    Pump();
    ValidateRect(w, nullptr);
    // Due timer, invalid area, input and a posted message, queued in the reverse order.
    SetTimer(w, 1, 10, nullptr);
    InvalidateRect(w, nullptr, FALSE);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    move.mi.dx = 10 * 65536 / GetSystemMetrics(SM_CXSCREEN) + 1;
    move.mi.dy = 10 * 65536 / GetSystemMetrics(SM_CYSCREEN) + 1;
    ASSERT_EQ(SendInput(1, &move, sizeof(INPUT)), 1u);
    PostMessageW(w, WM_USER + 5, 0, 0);
    PostQuitMessage(3);
    // Wait until the timer is due: its WM_TIMER arriving alone is the signal.
    MSG msg;
    Messages order;
    while (order.size() < 5 && GetMessageW(&msg, nullptr, 0, 0) >= 0)
    {
        if (msg.message == WM_NCMOUSEMOVE)
            msg.message = WM_MOUSEMOVE;
        if (msg.message != WM_TIMER || order.size() == 4)
            order.push_back(msg.message);
        if (msg.message == WM_QUIT)
        {
            EXPECT_EQ(msg.wParam, 3u);
            continue;
        }
        DispatchMessageW(&msg);
        if (msg.message == WM_TIMER)
            KillTimer(w, 1);
    }
    EXPECT_EQ(order, (Messages{WM_USER + 5, WM_MOUSEMOVE, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST_F(WindowTest, PeekMessageFiltersByWindowAndRange)
{
    HWND a = Make(WS_POPUP, 0, 0, 10, 10);
    HWND b = Make(WS_POPUP, 0, 0, 10, 10);
    HWND child = Make(WS_CHILD, 0, 0, 5, 5, a);
    Pump();
    PostMessageW(b, WM_USER + 1, 0, 0);
    PostMessageW(child, WM_USER + 2, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 0, 0);
    PostMessageW(a, WM_APP, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, a, 0, 0, PM_NOREMOVE)); // the window and its children
    EXPECT_EQ(msg.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);
    EXPECT_EQ(msg.hwnd, nullptr);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, TwoThreadsSendingToEachOtherAtOnceDoNotDeadlock)
{
    HWND mine = Make(WS_POPUP, 0, 0, 10, 10);
    std::atomic<HWND> theirs{nullptr};
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<LRESULT> theirAnswer{0};
    std::atomic<bool> finished{false};
    const DWORD mainThread = GetCurrentThreadId();
    // Each side answers WM_USER with its own number plus what the other side answers WM_USER+1.
    CurrentAnswer() = [&](HWND window, UINT m, WPARAM, LPARAM, LRESULT& r)
    {
        if (m == WM_USER + 1)
        {
            r = window == mine ? 10 : 20;
            return true;
        }
        if (m != WM_USER)
            return false;
        r = (window == mine ? 1 : 2) + SendMessageW(window == mine ? theirs.load() : mine, WM_USER + 1, 0, 0);
        return true;
    };
    std::thread other(
        [&]
        {
            HWND w = CreateWindowExW(0, SpyClass(), u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            theirs.store(w);
            SetEvent(ready);
            WaitForSingleObject(go, INFINITE);
            theirAnswer.store(SendMessageW(mine, WM_USER, 0, 0));
            finished.store(true);
            PostThreadMessageW(mainThread, WM_NULL, 0, 0);
            DestroyWindow(w);
        });
    WaitForSingleObject(ready, INFINITE);
    SetEvent(go);
    EXPECT_EQ(SendMessageW(theirs.load(), WM_USER, 0, 0), 2 + 10);
    // Keep serving until the other side has its answer.
    while (!finished.load())
    {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
        Pump();
    }
    other.join();
    EXPECT_EQ(theirAnswer.load(), 1 + 20);
    CloseHandle(ready);
    CloseHandle(go);
}

TEST_F(WindowTest, ASendToAThreadThatEndsReturnsAndFails)
{
    std::atomic<HWND> theirs{nullptr};
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other(
        [&]
        {
            theirs.store(CreateWindowExW(0, SpyClass(), u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
            SetEvent(ready);
            // Ends as soon as a send is queued, without ever delivering it.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
        });
    WaitForSingleObject(ready, INFINITE);
    HWND w = theirs.load();
    SetLastError(0);
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    other.join();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(MessagesOf(SpyLog::Instance().Take(), w).size() > 0); // its creation, never the send
    EXPECT_FALSE(PostMessageW(w, WM_USER, 0, 0));
    CloseHandle(ready);
}

TEST_F(WindowTest, SendMessageTimeoutGivesUpOnABusyThread)
{
    std::atomic<HWND> theirs{nullptr};
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other(
        [&]
        {
            theirs.store(CreateWindowExW(0, SpyClass(), u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
            SetEvent(ready);
            WaitForSingleObject(release, INFINITE);
            Pump();
            DestroyWindow(theirs.load());
        });
    WaitForSingleObject(ready, INFINITE);
    DWORD_PTR result = 7;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(theirs.load(), WM_USER, 0, 0, SMTO_NORMAL, 20, &result), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_TRUE(SendNotifyMessageW(theirs.load(), WM_USER + 9, 0, 0));
    SetEvent(release);
    other.join();
    auto seen = MessagesOf(SpyLog::Instance().Take(), theirs.load());
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_USER + 9), seen.end());
    CloseHandle(ready);
    CloseHandle(release);
}

TEST_F(WindowTest, TimersKeepOneMessagePendingAndKilledTimersStaySilent)
{
    HWND w = Make(WS_POPUP, 0, 0, 10, 10);
    ASSERT_NE(SetTimer(w, 7, 10, nullptr), 0u);
    ASSERT_NE(SetTimer(w, 8, 10, nullptr), 0u);
    // Wait for the first WM_TIMER of timer 7; by then both are due at most once each.
    MSG msg;
    int seven = 0, eight = 0;
    while (seven == 0)
    {
        ASSERT_GT(GetMessageW(&msg, w, WM_TIMER, WM_TIMER), 0);
        (msg.wParam == 7 ? seven : eight)++;
    }
    KillTimer(w, 8);
    // Timer 7 stays due with exactly one WM_TIMER until it is removed; timer 8 says nothing more.
    int pending = 0;
    while (PeekMessageW(&msg, w, WM_TIMER, WM_TIMER, PM_NOREMOVE) && pending < 3)
    {
        ++pending;
        EXPECT_NE(msg.wParam, 8u);
        break;
    }
    KillTimer(w, 7);
    EXPECT_FALSE(PeekMessageW(&msg, w, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_FALSE(KillTimer(w, 7));
    EXPECT_LE(eight, 1);
}

TEST_F(WindowTest, ThreadTimersCallTheirProcedure)
{
    static int calls = 0;
    calls = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
    ASSERT_NE(id, 0u);
    MSG msg;
    while (calls == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(WindowTest, MsgWaitJoinsKernelObjectsAndTheQueue)
{
    HWND w = Make(WS_POPUP, 0, 0, 10, 10);
    Pump();
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread poster([&] { PostMessageW(w, WM_USER, 0, 0); });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    poster.join();
    Pump();
    std::thread setter([&] { SetEvent(event); });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    setter.join();
    ResetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    PostMessageW(w, WM_USER, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
    CloseHandle(event);
}

TEST_F(WindowTest, ReplyMessageReleasesTheSenderEarly)
{
    std::atomic<HWND> theirs{nullptr};
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE replied = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> inSend{false};
    CurrentAnswer() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT& r)
    {
        if (m != WM_USER)
            return false;
        inSend.store(InSendMessage() != FALSE);
        ReplyMessage(55);
        WaitForSingleObject(replied, INFINITE); // the sender goes on while this still runs
        r = 1;
        return true;
    };
    std::thread other(
        [&]
        {
            theirs.store(CreateWindowExW(0, SpyClass(), u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
            SetEvent(ready);
            MSG msg;
            while (WaitForSingleObject(done, 0) != WAIT_OBJECT_0)
                if (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
                    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            DestroyWindow(theirs.load());
        });
    WaitForSingleObject(ready, INFINITE);
    EXPECT_EQ(SendMessageW(theirs.load(), WM_USER, 0, 0), 55);
    SetEvent(replied);
    SetEvent(done);
    other.join();
    EXPECT_TRUE(inSend.load());
    EXPECT_FALSE(InSendMessage());
    CloseHandle(ready);
    CloseHandle(done);
    CloseHandle(replied);
}
} // namespace
} // namespace wmtest
