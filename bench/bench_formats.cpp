// The built-in codecs on large files: a 6000 x 4000 BMP decoded at 8 and 24 bits, a 100-frame
// 640 x 480 animated GIF decoded into its strip of composed frames, and the same animation encoded
// frame by frame. The files are written once into the temporary folder by our own writers; the
// decodes read them from there (from the page cache after the first run). Rates are megapixels
// (of all frames) per second.
#include "bench/BenchPictures.h"
#include "formats/NImageFileBMP.h"
#include "formats/NImageFileGIF.h"
#include "platform/kernel/Utf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kBmpWidth = 6000;
constexpr int kBmpHeight = 4000;
constexpr int kGifWidth = 640;
constexpr int kGifHeight = 480;
constexpr int kGifFrames = 100;

// An animation frame of 8 bits: a gradient palette and a pattern that moves from frame to frame,
// with large flat areas as in screen recordings and cartoons.
std::unique_ptr<NImage> GifFrame(int frame)
{
    std::vector<BYTE> palette(768);
    for (int i = 0; i < 256; ++i)
    {
        palette[size_t(3 * i)] = BYTE(i);
        palette[size_t(3 * i + 1)] = BYTE((i * 3 + frame) & 255);
        palette[size_t(3 * i + 2)] = BYTE(255 - i);
    }
    auto image = std::make_unique<NImage>(kGifWidth, kGifHeight, 8, 0, palette.data());
    for (int y = 0; y < kGifHeight; ++y)
    {
        BYTE* row = image->Row(y);
        for (int x = 0; x < kGifWidth; ++x)
        {
            const int dx = x - 320 - int(200 * std::sin(frame / 10.0));
            const int dy = y - 240;
            row[x] =
                BYTE(dx * dx + dy * dy < 90 * 90 ? 200 + (x & 7) : ((x + frame * 4) / 16 + y / 24) & 127);
        }
    }
    return image;
}

struct Files
{
    Files()
    {
        NImageFileBMP bmp;
        PaintPhoto(bmp.image, kBmpWidth, kBmpHeight, 24, 0);
        bmp24 = BenchTempPath("formats", "24.bmp");
        bmp.Save(Utf8ToUtf16(bmp24.string()).c_str(), nullptr, nullptr);
        bmp.image.ConvertBitDepth(8, 0);
        bmp8 = BenchTempPath("formats", "8.bmp");
        bmp.Save(Utf8ToUtf16(bmp8.string()).c_str(), nullptr, nullptr);

        gif = BenchTempPath("formats", "anim.gif");
        auto writer = std::make_unique<NImageFileGIF>();
        auto reference = GifFrame(0);
        writer->BeginMultiPage(Utf8ToUtf16(gif.string()).c_str(), reference.get());
        for (int k = 0; k < kGifFrames; ++k)
        {
            writer->writePageIndex = k;
            writer->writeFrameDelay = 40;
            writer->AddPage(GifFrame(k).get());
        }
        writer->EndMultiPage();
    }
    ~Files()
    {
        fs::remove(bmp24);
        fs::remove(bmp8);
        fs::remove(gif);
    }
    fs::path bmp24, bmp8, gif;
};

Files& Shared()
{
    static Files files;
    return files;
}

void Rate(benchmark::State& state, double pixels)
{
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void DecodeBmp(benchmark::State& state, const fs::path& path, int bits)
{
    const std::u16string wide = Utf8ToUtf16(path.string());
    for (auto _ : state)
    {
        NImageFileBMP file;
        if (file.Load(wide.c_str(), false, false, nullptr) != 0 || file.image.bitCount != bits)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(file.image.pixels);
    }
    Rate(state, double(kBmpWidth) * kBmpHeight);
}

void BM_DecodeBmp8(benchmark::State& state)
{
    DecodeBmp(state, Shared().bmp8, 8);
}

void BM_DecodeBmp24(benchmark::State& state)
{
    DecodeBmp(state, Shared().bmp24, 24);
}

void BM_DecodeGifAnimation(benchmark::State& state)
{
    const std::u16string wide = Utf8ToUtf16(Shared().gif.string());
    for (auto _ : state)
    {
        auto file = std::make_unique<NImageFileGIF>();
        if (file->Load(wide.c_str(), false, false, nullptr) != 0 || file->GetPageCount() != kGifFrames)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(file->image.pixels);
    }
    Rate(state, double(kGifWidth) * kGifHeight * kGifFrames);
}

void BM_DecodeGifFirstFrame(benchmark::State& state)
{
    const std::u16string wide = Utf8ToUtf16(Shared().gif.string());
    for (auto _ : state)
    {
        auto file = std::make_unique<NImageFileGIF>();
        if (file->Load(wide.c_str(), true, false, nullptr) != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(file->image.pixels);
    }
    Rate(state, double(kGifWidth) * kGifHeight);
}

void BM_EncodeGifAnimation(benchmark::State& state)
{
    std::vector<std::unique_ptr<NImage>> frames;
    for (int k = 0; k < kGifFrames; ++k)
        frames.push_back(GifFrame(k));
    const fs::path out = BenchTempPath("formats", "out.gif");
    const std::u16string wide = Utf8ToUtf16(out.string());
    auto writer = std::make_unique<NImageFileGIF>();
    for (auto _ : state)
    {
        if (writer->BeginMultiPage(wide.c_str(), frames[0].get()) != 0)
            state.SkipWithError("begin failed");
        for (int k = 0; k < kGifFrames; ++k)
        {
            writer->writeFrameDelay = 40;
            writer->AddPage(frames[size_t(k)].get());
        }
        if (writer->EndMultiPage() != 0)
            state.SkipWithError("end failed");
    }
    fs::remove(out);
    Rate(state, double(kGifWidth) * kGifHeight * kGifFrames);
}
} // namespace

BENCHMARK(BM_DecodeBmp8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGifAnimation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGifFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGifAnimation)->Unit(benchmark::kMillisecond);
