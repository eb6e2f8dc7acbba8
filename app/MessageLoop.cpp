// The message loop and its busy-cursor watchdog.
#include "app/MessageLoop.h"

#include "app/AppState.h"
#include "ui/NWindow.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace
{
constexpr int kBusyTicks = 5;
constexpr std::chrono::milliseconds kTick{25};

std::function<void()> g_idleHandler;
// Counts the dispatches that ended, so that the watchdog knows when the cursor it just set belongs
// to a dispatch that is over already.
std::atomic<unsigned> g_dispatchesEnded{0};

void RestoreSavedCursor()
{
    if (HCURSOR saved = SavedCursor.exchange(nullptr))
        SetCursor(saved);
}

LRESULT CALLBACK BusyCursorHook(int code, WPARAM wParam, LPARAM lParam)
{
    BusyCountdown = 0;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void BusyCursorThread(std::stop_token stop, DWORD uiThread)
{
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    // Its SetCursor then changes the UI thread's cursor.
    AttachThreadInput(GetCurrentThreadId(), uiThread, TRUE);
    std::mutex lock;
    std::condition_variable_any never;
    for (;;)
    {
        {
            std::unique_lock guard(lock);
            never.wait_for(guard, stop, kTick, [] { return false; });
        }
        if (stop.stop_requested())
            break;
        int left = BusyCountdown.load();
        const unsigned dispatch = g_dispatchesEnded.load();
        if (left <= 0 || !BusyCountdown.compare_exchange_strong(left, left - 1) || left != 1)
            continue;
        SavedCursor = SetCursor(wait);
        // The dispatch ended meanwhile and found nothing to restore: the restore is ours.
        if (g_dispatchesEnded.load() != dispatch)
            RestoreSavedCursor();
    }
    AttachThreadInput(GetCurrentThreadId(), uiThread, FALSE);
}

class BusyCursorWatchdog
{
public:
    ~BusyCursorWatchdog() { Stop(); }

    void Start()
    {
        UiThreadId = GetCurrentThreadId();
        BusyCountdown = 0;
        SavedCursor = nullptr;
        thread = std::jthread(BusyCursorThread, UiThreadId);
        hook = SetWindowsHookExW(WH_GETMESSAGE, BusyCursorHook, nullptr, UiThreadId);
    }

    void Stop()
    {
        if (!UiThreadId)
            return;
        if (thread.joinable())
        {
            thread.request_stop();
            thread.join();
        }
        if (hook)
            UnhookWindowsHookEx(hook);
        hook = nullptr;
        BusyCountdown = 0;
        RestoreSavedCursor();
        UiThreadId = 0;
    }

private:
    std::jthread thread;
    HHOOK hook = nullptr;
};

// One dispatch: the watchdog counts while it runs; its end, also by an exception, stops the count
// and puts back the cursor the watchdog replaced.
class DispatchScope
{
public:
    DispatchScope()
    {
        SavedCursor = nullptr;
        BusyCountdown = kBusyTicks;
    }
    ~DispatchScope()
    {
        BusyCountdown = 0;
        ++g_dispatchesEnded;
        RestoreSavedCursor();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};
} // namespace

void SetMessageLoopIdleHandlerForTesting(std::function<void()> handler) { g_idleHandler = std::move(handler); }

int RunMessageLoop(NWinApp& app)
{
    BusyCursorWatchdog watchdog;
    MSG msg;
    for (;;)
    {
        if (g_idleHandler && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            g_idleHandler();
        const BOOL result = GetMessageW(&msg, nullptr, 0, 0);
        if (result == -1)
            return -1;
        if (result == 0)
            return static_cast<int>(static_cast<WORD>(msg.wParam & 0xFFFF));
        if (!UiThreadId)
            watchdog.Start();
        DispatchScope dispatch;
        NWindow* main = app.GetMainWindow();
        HWND mainWindow = main ? main->GetHwnd() : nullptr;
        if (mainWindow && IsWindow(mainWindow) && AcceleratorsEnabled &&
            TranslateAcceleratorW(mainWindow, app.GetAccelerators(), &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
