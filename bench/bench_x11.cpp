// The x11 display on an Xvfb of its own: presenting a full 1920x1080 window after a repaint and
// after a 100x100 change (goals: under 8 ms and under 0.5 ms), and the round trip of synthetic
// key presses through XTest and the server back to the event sink.
#include "platform/display/X11Display.h"
#include "platform/display/tests/x11/X11TestServer.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace tvq::display;

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Bench
{
    x11test::TestServer server;
    std::unique_ptr<X11Display> display;
    SurfaceId window = 0;
    std::mutex lock;
    std::condition_variable changed;
    unsigned keyUps = 0;
    bool focused = false;

    bool Start(benchmark::State& state)
    {
        std::string why;
        if (!server.Start(kWidth, kHeight, why) || !(display = X11Display::Open(server.Name().c_str())))
        {
            state.SkipWithError(("no X server: " + why).c_str());
            return false;
        }
        display->SetEventSink(
            [this](const RawEvent& e)
            {
                std::lock_guard guard(lock);
                if (e.type == RawEventType::KeyUp)
                    ++keyUps;
                if (e.type == RawEventType::FocusIn)
                    focused = true;
                changed.notify_all();
            });
        SurfaceDesc desc;
        desc.rect = {0, 0, kWidth, kHeight};
        desc.kind = SurfaceKind::Popup;
        desc.visible = true;
        desc.title = u"bench";
        window = display->CreateSurface(desc);
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return focused; });
        return true;
    }
};

void Present(benchmark::State& state, RECT part)
{
    Bench b;
    if (!b.Start(state))
        return;
    std::vector<std::uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0x00336699u);
    for (auto _ : state)
    {
        pixels[static_cast<size_t>(part.top) * kWidth + part.left] ^= 1;
        b.display->Present(b.window, pixels.data(), kWidth, kHeight, kWidth * 4, &part, 1);
    }
    state.counters["shm"] = b.display->UsesSharedMemory() ? 1 : 0;
}

void BM_X11PresentFullWindow(benchmark::State& state) { Present(state, RECT{0, 0, kWidth, kHeight}); }
void BM_X11PresentSmallChange(benchmark::State& state) { Present(state, RECT{500, 400, 600, 500}); }

// One press and release made by XTest, until the release comes back from the server.
void BM_X11KeyRoundTrip(benchmark::State& state)
{
    Bench b;
    if (!b.Start(state))
        return;
    RawEvent down;
    down.type = RawEventType::KeyDown;
    down.vk = 'A';
    RawEvent up = down;
    up.type = RawEventType::KeyUp;
    unsigned sent = 0;
    for (auto _ : state)
    {
        b.display->InjectInput(down);
        b.display->InjectInput(up);
        ++sent;
        std::unique_lock guard(b.lock);
        b.changed.wait(guard, [&] { return b.keyUps >= sent; });
    }
}
} // namespace

BENCHMARK(BM_X11PresentFullWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_X11PresentSmallChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X11KeyRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(10000);
