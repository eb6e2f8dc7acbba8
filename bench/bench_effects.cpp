// The effect methods of NImage on the 6000 x 4000 photograph on all cores: blurs, kernel filter,
// unsharp mask and the colour effects that bench/effects-vs-vips.sh compares with libvips and
// ImageMagick, and the quick resize, the tonal curve and the adjustment panel's preview. Rates are
// megapixels of the picture per second.
//
// Besides the Google Benchmark options it has two plain modes for the script:
//   bench_effects --write-picture FILE.ppm           writes the benchmark's picture
//   bench_effects --effect-ppm IN.ppm OUT.ppm NAME    runs the named effect of the table below on a PPM
//                                                    picture (24 bits) and prints the time it took
//   bench_effects --write-curve-lut FILE.pgm|FILE.ppm writes the benchmark's tonal curve as a 256 x 1
//                                                    look-up picture (grey, or the same in three colours)
#include "bench/BenchPictures.h"
#include "bench/PpmFiles.h"
#include "effects/CImageAdjust.h"
#include "effects/QuickResize.h"
#include "image/NImage.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// The tonal curve of the benchmarks: the mid-tones raised, on all three colours.
std::array<unsigned, 256> BenchCurve()
{
    CImageAdjust::TonalCurve curve;
    curve.SetPoints({{12, 267}, {100, 150}, {200, 60}, {267, 12}});
    return curve.BuildTable();
}

// The adjustment panel's preview with brightness 20, contrast 10, gamma 120 and the curve.
bool AdjustPreview(NImage& image)
{
    static CImageAdjust panel;
    panel.SetValue(CImageAdjust::kBrightness, 20);
    panel.SetValue(CImageAdjust::kContrast, 10);
    panel.SetValue(CImageAdjust::kGamma, 120);
    panel.SetCurveChannel(1);
    panel.Curve().SetPoints({{12, 267}, {100, 150}, {200, 60}, {267, 12}});
    panel.AdjustImage(image);
    return true;
}

struct Effect
{
    const char* name;
    bool (*run)(NImage& image);
};

const Effect kEffects[] = {
    {"blur20", [](NImage& i) { return i.Blur(20); }},
    {"boxblur10x3", [](NImage& i) { return i.BoxBlur(10, 3); }},
    {"kernel6", [](NImage& i) { return i.ApplyKernelFilter(6); }},
    {"unsharp", [](NImage& i) { return i.UnsharpMask(1, 0.5f, 3); }},
    {"sepia", [](NImage& i) { return i.Sepia(true); }},
    {"vivid24", [](NImage& i) { return i.VividColors(24); }},
    {"optimizecolors", [](NImage& i) { return i.OptimizeColors(); }},
    {"tiltshift", [](NImage& i) { return i.TiltShift(5, 13, 0, 0, 20, 8, 0.0); }},
    {"noise", [](NImage& i) { return i.AddNoise(50, 1); }},
    {"twist", [](NImage& i) { return i.Twist(-30, 200, 0, 0); }},
    {"motion100x10", [](NImage& i) { return i.MotionBlur(100, 10); }},
    {"oilpaint3", [](NImage& i) { return i.OilPaint(3); }},
    {"pixelize16", [](NImage& i) { return i.Pixelize(16); }},
    {"dehaze30", [](NImage& i) { return i.Dehaze(true, 30, nullptr); }},
    // "1920 x 1080 px" of the resize drop-down with Lanczos3, the resize setting's default.
    {"quickresize1080", [](NImage& i) { return ApplyQuickResize(i, 169, ResizeModeOfScaleType(6)); }},
    {"curve", [](NImage& i) { return CImageAdjust::TonalCurve::ApplyTable(i, BenchCurve(), 1); }},
    {"adjustpreview", AdjustPreview},
};

bool WriteCurveLut(const char* path)
{
    const bool colour = std::strlen(path) > 4 && std::strcmp(path + std::strlen(path) - 4, ".ppm") == 0;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), std::fclose);
    if (!file)
        return false;
    std::fprintf(file.get(), "%s\n256 1\n255\n", colour ? "P6" : "P5");
    for (unsigned v : BenchCurve())
        for (int k = 0; k < (colour ? 3 : 1); ++k)
            std::fputc(static_cast<int>(v), file.get());
    return std::ferror(file.get()) == 0;
}

// Each round works on a fresh copy; the copy is not timed.
void BM_Effect(benchmark::State& state, const Effect* effect)
{
    const NImage& source = PhotoPicture();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto image = std::make_unique<NImage>();
        image->CopyFrom(source);
        state.ResumeTiming();
        benchmark::DoNotOptimize(effect->run(*image));
        state.PauseTiming();
        image.reset();
        state.ResumeTiming();
    }
    PhotoRate(state);
}

int EffectPpm(const char* in, const char* out, const char* name)
{
    const Effect* effect = nullptr;
    for (const Effect& e : kEffects)
        if (std::strcmp(e.name, name) == 0)
            effect = &e;
    NImage image;
    if (!effect || !ReadPpm(in, 24, image))
    {
        std::fprintf(stderr, "no effect %s or %s is not a binary PPM picture\n", name, in);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool done = effect->run(image);
    const auto stop = std::chrono::steady_clock::now();
    if (!done || !WritePpm(out, image))
    {
        std::fprintf(stderr, "the effect or the write failed\n");
        return 1;
    }
    std::printf("%dx%d %s on %d threads: %.1f ms\n", image.width, image.height, name, omp_get_max_threads(),
                std::chrono::duration<double, std::milli>(stop - start).count());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-picture") == 0)
        return WritePpm(argv[2], PhotoPicture()) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--write-curve-lut") == 0)
        return WriteCurveLut(argv[2]) ? 0 : 1;
    if (argc == 5 && std::strcmp(argv[1], "--effect-ppm") == 0)
        return EffectPpm(argv[2], argv[3], argv[4]);

    for (const Effect& effect : kEffects)
        benchmark::RegisterBenchmark((std::string("BM_") + effect.name).c_str(), BM_Effect, &effect)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
