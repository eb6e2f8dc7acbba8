// Colour quantisation, depth conversion and the quarter turns and mirror of a 6000 x 4000 picture. All of
// these run on the calling thread (error diffusion is serial by nature), so there is no all-cores variant.
// Rates are megapixels of the picture per second.
#include "image/BoxQuantizer.h"
#include "image/NImage.h"
#include "image/NImageQuantize.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace
{
// Times palette building, depth conversion and turning on synthetic pictures of one size. The
// pictures are painted once per bit depth and kept for the whole process; the benchmarks read them
// directly or copy them before changing anything. Every benchmark ends in the same rate counter,
// which relies on each iteration handling exactly one full picture.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth gradients with fine grain, the same on every run: many 15-bit colours, as in a photograph.
void Paint(NImage& image)
{
    uint32_t noise = 12345;
    // Bytes per pixel. The loop writes three or four of them, so the picture must have 24 or 32
    // bits.
    const int step = image.bitCount / 8;
    for (int y = 0; y < image.height; ++y)
    {
        BYTE* row = image.Row(y);
        for (int x = 0; x < image.width; ++x, row += step)
        {
            noise = noise * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the grain runs from -8 to 7.
            const int grain = int(noise >> 28) - 8;
            // Without the clamp a grain of -8 at x = 0 would wrap to 248 and put bright specks on
            // the dark edge.
            row[0] = BYTE(std::clamp(x * 255 / kWidth + grain, 0, 255));
            row[1] = BYTE(std::clamp(y * 255 / kHeight + grain, 0, 255));
            row[2] = BYTE(std::clamp((x + y) * 255 / (kWidth + kHeight) - grain, 0, 255));
            if (step == 4)
                row[3] = 255;
        }
    }
}

const NImage& Picture(int bits)
{
    // Indexed by the bit count itself, hence 33 entries for 0 to 32. A picture is created when its
    // depth is first asked for.
    static NImage pictures[33];
    NImage& p = pictures[bits];
    if (!p.valid && p.Create(kWidth, kHeight, bits, 0))
        Paint(p);
    return p;
}

void Rate(benchmark::State& state)
{
    // Each iteration counts as 24 megapixels, and kIsRate divides by the time: 10 iterations in 2
    // seconds give 120.
    state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight * 1e-6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void Quantize256Dithered(benchmark::State& state)
{
    const NImage& picture = Picture(24);
    // 256 colours of three bytes.
    BYTE palette[768];
    for (auto _ : state)
    {
        // The function returns a new array that the caller must free; that release is timed as
        // well.
        std::unique_ptr<BYTE[]> indexes(QuantizeTo8BitDithered(picture.pixels, kWidth, kHeight, 24, palette));
        benchmark::DoNotOptimize(indexes.get());
    }
    Rate(state);
}
BENCHMARK(Quantize256Dithered)->Unit(benchmark::kMillisecond);

// The octree chooses a palette and maps no pixel.
void Quantize256Octree(benchmark::State& state)
{
    const NImage& picture = Picture(24);
    for (auto _ : state)
    {
        // New in each iteration, so that colours gathered in an earlier pass don't count.
        NImageQuantize quantize(256, 8);
        quantize.AddPixels(picture.pixels, kWidth, kHeight, 24, nullptr);
        RGBQUAD colors[256];
        quantize.GetPalette(colors);
        benchmark::DoNotOptimize(colors);
    }
    Rate(state);
}
BENCHMARK(Quantize256Octree)->Unit(benchmark::kMillisecond);

void Convert(benchmark::State& state, int from, int to)
{
    NImage source;
    source.CopyFrom(Picture(24));
    // Brings the source to the starting depth once, outside the timing.
    if (from != 24)
        source.ConvertBitDepth(BYTE(from), 0);
    NImage image;
    for (auto _ : state)
    {
        // The conversion changes the picture in place, so each iteration needs a fresh copy, which
        // is kept out of the measured time.
        state.PauseTiming();
        image.CopyFrom(source);
        state.ResumeTiming();
        benchmark::DoNotOptimize(image.ConvertBitDepth(BYTE(to), 0));
    }
    Rate(state);
}
BENCHMARK_CAPTURE(Convert, 24_to_8, 24, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, 8_to_24, 8, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, 24_to_4, 24, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, 24_to_1, 24, 1)->Unit(benchmark::kMillisecond);

// The operation works on its own last result: a quarter turn swaps 6000 x 4000 and 4000 x 6000
// from one iteration to the next. The number of pixels stays the same, so the rate holds.
void Turn(benchmark::State& state, bool (NImage::*operation)(), int bits)
{
    NImage image;
    image.CopyFrom(Picture(bits));
    for (auto _ : state)
        benchmark::DoNotOptimize((image.*operation)());
    Rate(state);
}
BENCHMARK_CAPTURE(Turn, RotateLeft90_24, &NImage::RotateLeft90, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Turn, RotateRight90_24, &NImage::RotateRight90, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Turn, MirrorHorizontal_24, &NImage::MirrorHorizontal, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Turn, RotateLeft90_32, &NImage::RotateLeft90, 32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Turn, MirrorHorizontal_32, &NImage::MirrorHorizontal, 32)->Unit(benchmark::kMillisecond);
} // namespace
