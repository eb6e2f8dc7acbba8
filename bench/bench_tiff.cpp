// TIFF decoding and encoding of a 24-megapixel picture through NImageFileTIF: Deflate (the
// class's default compression, "ZIP") written and read by the class, and LZW, which the class
// reads but never writes: its file is written straight through libtiff, and that encode is
// measured beside the class's own for comparison. Rates are megapixels per second of the picture;
// "bytes" is the size of the file.
#include "bench/BenchPictures.h"
#include "imagefile/NImageFileTIF.h"
#include "platform/kernel/Utf.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kWidth = kPhotoWidth;
constexpr int kHeight = kPhotoHeight;

std::u16string Wide(const fs::path& path)
{
    return Utf8ToUtf16(path.string());
}

// The picture as an RGB file with LZW and the horizontal predictor, as scanners and tiffcp write
// it, through libtiff alone.
bool WriteLzw(const fs::path& path)
{
    const NImage& picture = PhotoPicture();
    TIFF* tiff = TIFFOpen(path.string().c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0xFFFFFFFFu));
    std::vector<BYTE> row(size_t(kWidth) * 3);
    bool ok = true;
    for (int y = 0; y < kHeight && ok; ++y)
    {
        const BYTE* in = picture.Row(kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x)
        {
            row[x * 3] = in[x * 3 + 2];
            row[x * 3 + 1] = in[x * 3 + 1];
            row[x * 3 + 2] = in[x * 3];
        }
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    ok = ok && TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    return ok;
}

// Save options 0 none, 1 PackBits, 2 Deflate.
void EncodeClass(benchmark::State& state)
{
    const fs::path path = BenchTempPath("tiff", "encode.tif");
    const std::u16string target = Wide(path);
    PhotoPicture();
    for (auto _ : state)
    {
        NImageFileTIF writer;
        writer.saveOptions.tiffCompression = int(state.range(0));
        if (writer.Save(target.c_str(), &PhotoPicture(), nullptr) != 0)
            state.SkipWithError("save failed");
    }
    PhotoRate(state);
    state.counters["bytes"] = double(fs::file_size(path));
    fs::remove(path);
}

void EncodeLzwLibtiff(benchmark::State& state)
{
    const fs::path path = BenchTempPath("tiff", "encode-lzw.tif");
    PhotoPicture();
    for (auto _ : state)
    {
        if (!WriteLzw(path))
            state.SkipWithError("libtiff write failed");
    }
    PhotoRate(state);
    state.counters["bytes"] = double(fs::file_size(path));
    fs::remove(path);
}

// Argument 0: the class's Deflate file; 1: libtiff's LZW file.
void Decode(benchmark::State& state)
{
    const bool lzw = state.range(0) == 1;
    const fs::path path = BenchTempPath("tiff", lzw ? "decode-lzw.tif" : "decode-zip.tif");
    const std::u16string source = Wide(path);
    bool written = false;
    if (lzw)
        written = WriteLzw(path);
    else
    {
        NImageFileTIF writer;
        written = writer.Save(source.c_str(), &PhotoPicture(), nullptr) == 0;
    }
    if (!written)
    {
        state.SkipWithError("the file could not be written");
        return;
    }
    for (auto _ : state)
    {
        NImageFileTIF reader;
        if (reader.Load(source.c_str(), false, false, nullptr) != 0)
            state.SkipWithError("load failed");
    }
    PhotoRate(state);
    state.counters["bytes"] = double(fs::file_size(path));
    fs::remove(path);
}
} // namespace

BENCHMARK(EncodeClass)
    ->ArgName("option")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(EncodeLzwLibtiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Decode)->ArgName("lzw")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
