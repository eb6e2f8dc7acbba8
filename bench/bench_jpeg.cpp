// JPEG decoding and encoding of a 24-megapixel picture through NImageFileJPG: the full picture,
// the browser's thumbnail (DCT-scaled to 1/8 by the longer side) and the encoder at quality 90;
// beside them the same decodes straight on libjpeg-turbo into one reused buffer, the codec's own
// limit. Rates are megapixels of the full picture per second.
#include "bench/BenchPictures.h"
#include "imagefile/NImageFileJPG.h"
#include "platform/kernel/Utf.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kWidth = kPhotoWidth;
constexpr int kHeight = kPhotoHeight;

// The picture saved once at quality 90 into the temporary folder.
struct Fixture
{
    Fixture()
    {
        path = BenchTempPath("jpeg", "picture.jpg");
        wide = Utf8ToUtf16(path.string());
        NImageFileJPG writer;
        PaintPhoto(writer.image, kWidth, kHeight, 48);
        NImageFileSaveOptions options;
        options.jpegQuality = 90;
        writer.SetSaveOptions(&options);
        writer.Save(wide.c_str(), nullptr, nullptr);
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~Fixture() { fs::remove(path); }
    fs::path path;
    std::u16string wide;
    std::string bytes;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void Rate(benchmark::State& state)
{
    PhotoRate(state);
}

void BM_LoadFull(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
    {
        NImageFileJPG file;
        if (file.Load(f.wide.c_str(), false, false, nullptr) != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(file.image.pixels);
    }
    Rate(state);
}

void BM_LoadThumbnail(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
    {
        NImageFileJPG file;
        if (file.Load(f.wide.c_str(), true, false, nullptr) != 0 || file.image.width != 750)
            state.SkipWithError("thumbnail failed");
        benchmark::DoNotOptimize(file.image.pixels);
    }
    Rate(state);
}

void BM_SaveQuality90(benchmark::State& state)
{
    NImageFileJPG file;
    PaintPhoto(file.image, kWidth, kHeight, 48);
    NImageFileSaveOptions options;
    options.jpegQuality = 90;
    file.SetSaveOptions(&options);
    const fs::path out =
        fs::temp_directory_path() / ("tvq_bench_jpeg_out_" + std::to_string(::getpid()) + ".jpg");
    const std::u16string wide = Utf8ToUtf16(out.string());
    for (auto _ : state)
    {
        if (file.Save(wide.c_str(), nullptr, nullptr) != 0)
            state.SkipWithError("save failed");
    }
    fs::remove(out);
    Rate(state);
}

// The codec alone: decoded from memory into one reused BGR row buffer.
void LibjpegDecode(benchmark::State& state, int denominator)
{
    Fixture& f = Shared();
    std::vector<unsigned char> row(size_t(kWidth) * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct d = {};
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(f.bytes.data()), f.bytes.size());
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_EXT_BGR;
        d.scale_num = 1;
        d.scale_denom = static_cast<unsigned>(denominator);
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height)
        {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&d, rows, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(row.data());
    }
    Rate(state);
}

void BM_LibjpegFull(benchmark::State& state)
{
    LibjpegDecode(state, 1);
}
void BM_LibjpegEighth(benchmark::State& state)
{
    LibjpegDecode(state, 8);
}
} // namespace

BENCHMARK(BM_LoadFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibjpegFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibjpegEighth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveQuality90)->Unit(benchmark::kMillisecond)->UseRealTime();
