// The window manager's message paths and a full repaint through BeginPaint and the display.
#include "platform/winapi.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace
{
// Measures sends within a thread, posting and fetching, sends across threads, and a repaint of a
// window with many children. The benchmarks' windows share one class, whose procedure answers
// WM_USER with wParam + 1 and fills the update rectangle white on WM_PAINT. Each benchmark makes
// its own windows and destroys them on the thread that created them, as DestroyWindow requires.
LRESULT CALLBACK Answering(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER)
        return static_cast<LRESULT>(wParam + 1);
    if (message == WM_PAINT)
    {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        FillRect(dc, &ps.rcPaint, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const char16_t* BenchClass()
{
    // A function-local static is initialised once even if two threads arrive together, which
    // matters because CrossThreadSend calls this from its server thread.
    static const bool registered = []
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Answering;
        wc.lpszClassName = u"TvqBenchWindow";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return u"TvqBenchWindow";
}

HWND MakeWindow(DWORD style, int x, int y, int w, int h, HWND parent)
{
    return CreateWindowExW(0, BenchClass(), u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

void SameThreadSend(benchmark::State& state)
{
    HWND w = MakeWindow(WS_POPUP, 0, 0, 10, 10, nullptr);
    WPARAM n = 0;
    // Each answer is the next wParam, so every send depends on the result of the one before.
    for (auto _ : state)
        benchmark::DoNotOptimize(n = static_cast<WPARAM>(SendMessageW(w, WM_USER, n, 0)));
    DestroyWindow(w);
}
BENCHMARK(SameThreadSend);

void PostAndGet(benchmark::State& state)
{
    HWND w = MakeWindow(WS_POPUP, 0, 0, 10, 10, nullptr);
    MSG msg;
    for (auto _ : state)
    {
        PostMessageW(w, WM_USER, 1, 0);
        // The message is fetched but not dispatched, so the window procedure is not part of the
        // timing.
        GetMessageW(&msg, nullptr, 0, 0);
        benchmark::DoNotOptimize(msg.wParam);
    }
    DestroyWindow(w);
}
BENCHMARK(PostAndGet);

// A window on a second thread that serves sends until told to stop.
void CrossThreadSend(benchmark::State& state)
{
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> stop{false};
    std::thread server(
        [&]
        {
            // Created on this thread because a window's messages are served by the thread that
            // made it.
            window.store(MakeWindow(WS_POPUP, 0, 0, 10, 10, nullptr));
            MSG msg;
            // Sends from the other thread are answered inside GetMessageW, which does not return
            // for them. Only a posted message brings the loop back to its test of stop.
            while (!stop.load() && GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            DestroyWindow(window.load());
        });
    while (!window.load())
        std::this_thread::yield();
    WPARAM n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = static_cast<WPARAM>(SendMessageW(window.load(), WM_USER, n, 0)));
    // The flag must be set before the post. In the other order the server could take WM_NULL,
    // still read false, and block in GetMessageW again, and join would never return.
    stop.store(true);
    PostMessageW(window.load(), WM_NULL, 0, 0);
    server.join();
}
BENCHMARK(CrossThreadSend)->UseRealTime();

// A 1920 x 1080 window with 200 children, all invalidated and painted through BeginPaint, and
// what they painted handed to the headless display.
void FullRepaint(benchmark::State& state)
{
    HWND top = MakeWindow(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1920, 1080, nullptr);
    // 20 columns and 10 rows on a 96 x 108 grid fill 1920 x 1080; child 199 lies at (1824, 972).
    // At 90 x 100 each child leaves a strip of the parent to be painted as well.
    for (int i = 0; i < 200; ++i)
        MakeWindow(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, (i % 20) * 96, (i / 20) * 108, 90, 100, top);
    MSG msg;
    // Empties the queue of what creating the windows caused, so the first timed round starts like
    // the others.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    for (auto _ : state)
    {
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        // WM_PAINT keeps coming while a window has an invalid area, so the queue runs dry only
        // after they have all painted.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    DestroyWindow(top);
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMillisecond);
} // namespace
