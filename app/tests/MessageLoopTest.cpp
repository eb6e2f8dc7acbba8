/*
 * Runs RunMessageLoop on a real window and checks the quit code it returns and the wait cursor
 * around slow, nested and throwing dispatches. The cursor tests install a handler in the fixture's
 * window and post their messages before the loop starts, so the loop takes them in that order. The
 * handler writes what it sees to the test's locals, and destroying the window posts the quit
 * message that lets the loop return. The expectations on those locals follow the loop.
 */
#include "app/MessageLoop.h"

#include "app/AppState.h"
#include "ui/NWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace
{
using Clock = std::chrono::steady_clock;

// A window whose messages run the test's handler; its end ends the loop.
class TestWindow : public NWindow
{
public:
    std::function<bool(UINT, WPARAM, LPARAM)> handler;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // True from the handler ends the message with result 0. False, or no handler yet, as
        // during CreateEx, passes it to the base class.
        if (handler && handler(message, wParam, lParam))
            return 0;
        return NWindow::WndProc(window, message, wParam, lParam);
    }
    void OnDestroy(WPARAM, LPARAM) override { PostQuitMessage(0); }
};

constexpr UINT kBlock = WM_APP + 1, kAfter = WM_APP + 2, kModal = WM_APP + 3, kThrow = WM_APP + 4;

class MessageLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.CreateEx(0, u"TvqMessageLoopTest", u"loop", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                    nullptr, nullptr));
        app.SetMainWindow(&window);
        // System cursors are shared: the handles can be compared with GetCursor() and need no
        // destroying.
        arrow = LoadCursorW(nullptr, IDC_ARROW);
        wait = LoadCursorW(nullptr, IDC_WAIT);
        SetCursor(arrow);
    }
    // Runs before the members are destroyed, so app lets go of the pointer while window still
    // exists.
    void TearDown() override { app.SetMainWindow(nullptr); }
    HWND Hwnd() { return window.GetHwnd(); }

    NWinApp app{nullptr, 192, NString(u"Software\\Orvanta\\Test")};
    TestWindow window;
    HCURSOR arrow = nullptr, wait = nullptr;
};

TEST_F(MessageLoop, TheQuitCodeKeepsItsLow16Bits)
{
    // 0x12345 loses its high bits and leaves 0x2345; -1 has all bits set, so 0xFFFF (65535) comes
    // back, not -1.
    struct Case
    {
        int code;
        int result;
    } cases[] = {{0, 0}, {7, 7}, {0x12345, 0x2345}, {0xFFFF, 0xFFFF}, {-1, 0xFFFF}};
    for (const Case& c : cases)
    {
        // Posted without destroying the window, so one window serves every case.
        PostQuitMessage(c.code);
        EXPECT_EQ(RunMessageLoop(app), c.result) << c.code;
        // The watchdog ends with the loop.
        EXPECT_EQ(UiThreadId, 0u);
    }
}

TEST_F(MessageLoop, ABlockedDispatchShowsTheWaitCursorAfterFiveTicksAndPutsTheOldOneBack)
{
    double waitShownAfterMs = -1;
    HCURSOR afterDispatch = nullptr;
    window.handler = [&](UINT message, WPARAM, LPARAM)
    {
        if (message == kBlock)
        {
            // Busy without taking a message until the wait cursor shows (at most 5 s).
            const auto start = Clock::now();
            // If the wait cursor never shows, the value stays -1 and fails the lower bound below.
            while (waitShownAfterMs < 0 && Clock::now() - start < std::chrono::seconds(5))
                if (GetCursor() == wait)
                    waitShownAfterMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            return true;
        }
        if (message == kAfter)
        {
            afterDispatch = GetCursor();
            DestroyWindow(Hwnd());
            return true;
        }
        return false;
    };
    // The first message starts the watchdog; the block is the second.
    PostMessageW(Hwnd(), WM_NULL, 0, 0);
    PostMessageW(Hwnd(), kBlock, 0, 0);
    PostMessageW(Hwnd(), kAfter, 0, 0);
    EXPECT_EQ(RunMessageLoop(app), 0);
    // Five ticks of 25 ms: not before 100 ms, nominally at 125 ms; the bound above leaves room for
    // the scheduler of a busy machine.
    EXPECT_GE(waitShownAfterMs, 100.0);
    EXPECT_LE(waitShownAfterMs, 1000.0);
    EXPECT_EQ(afterDispatch, arrow);
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(MessageLoop, ADispatchThatRunsItsOwnLoopShowsNoWaitCursor)
{
    bool waitSeen = false;
    int nestedMessages = 0;
    window.handler = [&](UINT message, WPARAM, LPARAM)
    {
        if (message != kModal)
            return false;
        // A modal loop of 250 ms, as a dialog's: it takes a message every 10 ms.
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
        const auto start = Clock::now();
        MSG msg;
        // GetMessageW blocks, so the timer's messages are what let the time limit be checked. 250
        // ms is twice the nominal 125 ms delay, long enough for the wait cursor to show if nested
        // messages did not count.
        while (Clock::now() - start < std::chrono::milliseconds(250) && GetMessageW(&msg, nullptr, 0, 0) > 0)
        {
            ++nestedMessages;
            waitSeen = waitSeen || GetCursor() == wait;
            DispatchMessageW(&msg);
        }
        KillTimer(nullptr, timer);
        DestroyWindow(Hwnd());
        return true;
    };
    PostMessageW(Hwnd(), WM_NULL, 0, 0);
    PostMessageW(Hwnd(), kModal, 0, 0);
    EXPECT_EQ(RunMessageLoop(app), 0);
    // Proves the nested loop really ran; otherwise an unseen wait cursor would mean nothing.
    EXPECT_GT(nestedMessages, 5);
    EXPECT_FALSE(waitSeen);
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(MessageLoop, AHandlerThatThrowsEndsItsDispatchTheCursorComesBackAndTheLoopGoesOn)
{
    bool waitSeen = false;
    HCURSOR afterThrow = nullptr;
    window.handler = [&](UINT message, WPARAM, LPARAM)
    {
        if (message == kThrow)
        {
            const auto start = Clock::now();
            // Throws only once the wait cursor is up (or after 5 s), so that the exception leaves
            // a cursor to restore.
            while (!waitSeen && Clock::now() - start < std::chrono::seconds(5))
                waitSeen = GetCursor() == wait;
            throw std::runtime_error("handler failed");
        }
        if (message == kAfter)
        {
            afterThrow = GetCursor();
            DestroyWindow(Hwnd());
            return true;
        }
        return false;
    };
    PostMessageW(Hwnd(), WM_NULL, 0, 0);
    PostMessageW(Hwnd(), kThrow, 0, 0);
    PostMessageW(Hwnd(), kAfter, 0, 0);
    // The quit comes from kAfter, so returning at all shows that the loop outlived the exception.
    EXPECT_EQ(RunMessageLoop(app), 0);
    EXPECT_TRUE(waitSeen);
    EXPECT_EQ(afterThrow, arrow);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(UiThreadId, 0u);
    window.handler = nullptr;
}

} // namespace
