// The alpha and channel operations of NImage on a 6000 x 4000 picture. Only the luma pass of
// ApplyToneCurves runs rows in parallel; it is measured with one thread and with all of them
// (the argument), the other operations on the calling thread.
#include "image/NImage.h"
#include "image/NImageAlpha.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>
#include <random>

namespace
{
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

std::unique_ptr<NImage> Picture(int bitCount)
{
    auto image = std::make_unique<NImage>(kWidth, kHeight, bitCount, RGB(0, 0, 0));
    std::mt19937 random(3);
    uint32_t* words = reinterpret_cast<uint32_t*>(image->pixels);
    for (size_t i = 0; i < size_t(image->stride) * kHeight / 4; ++i)
        words[i] = random();
    return image;
}

void Count(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight * 1e-6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PremultiplyAlpha(benchmark::State& state)
{
    auto image = Picture(32);
    for (auto _ : state)
        benchmark::DoNotOptimize(image->PremultiplyAlpha());
    Count(state);
}

void BM_UnpremultiplyAlpha(benchmark::State& state)
{
    auto image = Picture(32);
    for (auto _ : state)
        benchmark::DoNotOptimize(image->UnpremultiplyAlpha());
    Count(state);
}

void BM_HasAlphaOfOpaqueZero(benchmark::State& state)
{
    auto image = std::make_unique<NImage>(kWidth, kHeight, 32, RGB(1, 2, 3)); // every alpha 0: a full scan
    for (auto _ : state)
        benchmark::DoNotOptimize(image->HasAlpha());
    Count(state);
}

void BM_ExtractChannel(benchmark::State& state)
{
    auto image = Picture(32);
    NImage grey;
    for (auto _ : state)
        benchmark::DoNotOptimize(image->ExtractChannel(4, grey));
    Count(state);
}

void BM_SetChannelFromGray8(benchmark::State& state)
{
    auto image = Picture(32);
    NImage grey;
    image->ExtractChannel(2, grey);
    for (auto _ : state)
        benchmark::DoNotOptimize(image->SetChannelFromGray8(4, grey));
    Count(state);
}

void BM_FillChannel(benchmark::State& state)
{
    auto image = Picture(32);
    for (auto _ : state)
        benchmark::DoNotOptimize(image->FillChannel(4, 255));
    Count(state);
}

void BM_ComputeHistograms(benchmark::State& state)
{
    auto image = Picture(24);
    int red[256], green[256], blue[256], luma[256];
    for (auto _ : state)
        benchmark::DoNotOptimize(image->ComputeHistograms(red, green, blue, luma));
    Count(state);
}

void BM_ApplyToneCurvesChannels(benchmark::State& state)
{
    auto image = Picture(24);
    unsigned curve[256];
    for (int i = 0; i < 256; ++i)
        curve[i] = 255 - i;
    for (auto _ : state)
        benchmark::DoNotOptimize(image->ApplyToneCurves(curve, curve, curve, nullptr));
    Count(state);
}

void BM_ApplyToneCurvesLuma(benchmark::State& state)
{
    omp_set_num_threads(static_cast<int>(state.range(0)));
    auto image = Picture(24);
    unsigned curve[256];
    for (int i = 0; i < 256; ++i)
        curve[i] = 255 - i;
    for (auto _ : state)
        benchmark::DoNotOptimize(image->ApplyToneCurves(nullptr, nullptr, nullptr, curve));
    Count(state);
}

void BM_BlendImageWithMask(benchmark::State& state)
{
    auto target = Picture(24);
    auto source = Picture(24);
    NImage mask;
    source->ExtractChannel(1, mask);
    for (auto _ : state)
        benchmark::DoNotOptimize(target->BlendImageWithMask(*source, mask, 0, 0));
    Count(state);
}

void BM_DrawImageAlpha(benchmark::State& state)
{
    auto target = Picture(24);
    auto source = Picture(32);
    for (auto _ : state)
        target->DrawImageAlpha(*source, 0, 0, 200);
    Count(state);
}

void Milliseconds(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); }

void ThreadArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(1);
    if (omp_get_max_threads() > 1)
        b->Arg(omp_get_max_threads());
    Milliseconds(b);
}
} // namespace

BENCHMARK(BM_PremultiplyAlpha)->Apply(Milliseconds);
BENCHMARK(BM_UnpremultiplyAlpha)->Apply(Milliseconds);
BENCHMARK(BM_HasAlphaOfOpaqueZero)->Apply(Milliseconds);
BENCHMARK(BM_ExtractChannel)->Apply(Milliseconds);
BENCHMARK(BM_SetChannelFromGray8)->Apply(Milliseconds);
BENCHMARK(BM_FillChannel)->Apply(Milliseconds);
BENCHMARK(BM_ComputeHistograms)->Apply(Milliseconds);
BENCHMARK(BM_ApplyToneCurvesChannels)->Apply(Milliseconds);
BENCHMARK(BM_ApplyToneCurvesLuma)->Apply(ThreadArgs);
BENCHMARK(BM_BlendImageWithMask)->Apply(Milliseconds);
BENCHMARK(BM_DrawImageAlpha)->Apply(Milliseconds);
