// Anti-aliased arrows of the painter on a full-HD picture, and the hashes of thumbnails.
#include "image/NImage.h"
#include "image/NImageHash.h"
#include "image/NPainter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
// Times arrow drawing through GDI+ and the hashing of small pictures, both on made-up input that
// is the same on every run. All input is built before the timed loops, which then walk the same
// vector in every iteration. A session object at the top of each benchmark starts GDI+ and, being
// the first local, shuts it down after the pictures are destroyed.
struct GdiplusSession
{
    ULONG_PTR token = 0;
    GdiplusSession()
    {
        GdiplusStartupInput input;
        GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusSession() { GdiplusShutdown(token); }
};

// 10,000 arrows of varied direction, length and head style per iteration.
void BM_PainterArrows(benchmark::State& state)
{
    GdiplusSession session;
    NImage image(1920, 1080, 32, RGB(30, 30, 30));
    GpGraphics* graphics = nullptr;
    GdipCreateFromHDC(image.dc, &graphics);
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    NPainter painter(graphics);
    uint32_t seed = 12345;
    // The product wraps at 32 bits. The shift drops the low bits, which repeat after short periods
    // in such a generator, before the remainder is taken.
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(range));
    };
    struct Arrow
    {
        POINT tip, tail;
        int head;
    };
    std::vector<Arrow> arrows(10000);
    for (Arrow& a : arrows)
    {
        // Braced values are evaluated from left to right, so x always takes the earlier number.
        a.tail = POINT{next(1920), next(1080)};
        // The tip is -150 to 149 away from the tail on each axis, so some arrows run over the
        // picture's edge.
        a.tip = POINT{a.tail.x + next(300) - 150, a.tail.y + next(300) - 150};
        a.head = next(4);
    }
    for (auto _ : state)
        for (const Arrow& a : arrows)
            painter.DrawArrow(a.tip, a.tail, RGB(230, 60, 40), 230, a.head, 0, 3, 0);
    state.SetItemsProcessed(state.iterations() * int64_t(arrows.size()));
    GdipDeleteGraphics(graphics);
}
BENCHMARK(BM_PainterArrows)->Unit(benchmark::kMillisecond);

// The browser's four hashes and the DCT hash of 1,000 thumbnails of 160 x 120.
void BM_ThumbnailHashes(benchmark::State& state)
{
    GdiplusSession session;
    std::vector<NImage> thumbs(1000);
    for (size_t i = 0; i < thumbs.size(); ++i)
    {
        thumbs[i].Create(160, 120, 24, 0);
        for (int r = 0; r < 120; ++r)
        {
            BYTE* p = thumbs[i].Row(r);
            // The cast keeps the low 8 bits. For i = 1, r = 2, x = 3 it is 40 ^ 6 = 46. Because of
            // the cast, thumbnail 256 repeats thumbnail 0.
            for (int x = 0; x < 160 * 3; ++x)
                p[x] = BYTE((x * 7 + r * 3 + int(i) * 13) ^ (x * r));
        }
    }
    for (auto _ : state)
        for (NImage& t : thumbs)
        {
            uint64_t a = 0, d = 0, c = 0, h = 0, b = 0;
            t.ComputeAverageHash(&a);
            t.ComputeDifferenceHash(&d);
            t.ComputeDctHash(&c);
            t.ComputeHistogramHash(&h, &b);
            // Joining all five results in one value keeps the compiler from dropping any of them.
            benchmark::DoNotOptimize(a ^ d ^ c ^ h ^ b);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(thumbs.size()));
}
BENCHMARK(BM_ThumbnailHashes)->Unit(benchmark::kMillisecond);
} // namespace
