// The headless display: presenting a full 1920x1080 surface and composing the screen from it,
// alone and under a layered overlay (goal: well under 8 ms on one core).
#include "platform/display/HeadlessDisplay.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tvq::display;

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void PresentAndCompose(benchmark::State& state, bool withOverlay)
{
    HeadlessDisplay display{ScreenSize{kWidth, kHeight}};
    SurfaceDesc desc;
    desc.rect = {0, 0, kWidth, kHeight};
    desc.visible = true;
    SurfaceId window = display.CreateSurface(desc);
    std::vector<std::uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0x00336699u);
    const RECT all{0, 0, kWidth, kHeight};
    if (withOverlay)
    {
        SurfaceDesc overlay;
        overlay.rect = {100, 100, 900, 700};
        overlay.visible = true;
        overlay.topmost = true;
        overlay.perPixelAlpha = true;
        overlay.constantAlpha = 200;
        SurfaceId id = display.CreateSurface(overlay);
        std::vector<std::uint32_t> translucent(800 * 600, 0x80402010u);
        const RECT part{0, 0, 800, 600};
        display.Present(id, translucent.data(), 800, 600, 800 * 4, &part, 1);
    }
    std::uint32_t pixel = 0;
    const RECT corner{0, 0, 1, 1};
    for (auto _ : state)
    {
        pixels[0] ^= 1;
        display.Present(window, pixels.data(), kWidth, kHeight, kWidth * 4, &all, 1);
        display.ReadScreen(corner, &pixel, 4); // composes the damaged screen
        benchmark::DoNotOptimize(pixel);
    }
}

void BM_PresentFullScreen(benchmark::State& state) { PresentAndCompose(state, false); }
void BM_PresentFullScreenUnderLayeredOverlay(benchmark::State& state) { PresentAndCompose(state, true); }
} // namespace

BENCHMARK(BM_PresentFullScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentFullScreenUnderLayeredOverlay)->Unit(benchmark::kMillisecond);
