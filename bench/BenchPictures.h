#pragma once
// What the codec benchmarks share: the photograph-like picture they code, its rate and the names
// of their temporary files.
#include "image/NImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

// Smooth shading with fine texture, as in a photograph; the same picture on every run. `grain` is
// the range of the noise (more grain, larger files); `frame` moves the shading and the noise, for
// the frames of an animation.
inline void PaintPhoto(NImage& image, int width, int height, int grain = 24, int frame = 0)
{
    image.Create(width, height, 24, 0);
    uint32_t seed = 12345u + uint32_t(frame);
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = image.Row(y);
        for (int x = 0; x < width; ++x, row += 3)
        {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) % uint32_t(grain));
            const int base = int(128 + 90 * std::sin((x + 7 * frame) / 300.0 + y / 500.0));
            row[0] = BYTE(((x >> 4) + (y >> 5) + noise) & 255);
            row[1] = BYTE((255 - base + noise / 2) & 255);
            row[2] = BYTE((base + noise) & 255);
        }
    }
}

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;

// The 24-megapixel picture of the codec benchmarks, painted once per run.
inline NImage& PhotoPicture()
{
    static NImage picture;
    if (!picture.valid)
        PaintPhoto(picture, kPhotoWidth, kPhotoHeight);
    return picture;
}

// The rate of a benchmark that handles the whole photograph each iteration, in megapixels a second.
inline void PhotoRate(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(double(kPhotoWidth) * kPhotoHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// A file of the benchmark in the temporary folder, apart from other runs.
inline std::filesystem::path BenchTempPath(const std::string& bench, const std::string& name)
{
    return std::filesystem::temp_directory_path() /
           ("tvq_bench_" + bench + "_" + std::to_string(::getpid()) + "_" + name);
}
