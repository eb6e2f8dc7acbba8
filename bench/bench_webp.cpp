// WebP decoding and encoding of a 24-megapixel picture through NImageFileWEBP, lossy at the
// default quality and lossless, with the class's own encoder settings. Rates are megapixels per
// second of the picture; "bytes" is the size of the file.
#include "bench/BenchPictures.h"
#include "imagefile/NImageFileWEBP.h"
#include "platform/kernel/Utf.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

constexpr int kWidth = kPhotoWidth;
constexpr int kHeight = kPhotoHeight;

// The files the decoders read, each written once per run and removed at its end: the last file of
// the encoding benchmark of the same kind when it ran, as a lossless encode of this size takes
// long, else one written for them.
struct EncodedFiles
{
    ~EncodedFiles()
    {
        std::error_code ignored;
        fs::remove(Target(false), ignored);
        fs::remove(Target(true), ignored);
    }

    static fs::path Target(bool lossless)
    {
        return BenchTempPath("webp", lossless ? "decode-lossless.webp" : "decode-lossy.webp");
    }

    void Keep(bool lossless, const fs::path& written)
    {
        fs::path& path = lossless ? losslessPath : lossyPath;
        if (!path.empty())
            return;
        std::error_code failed;
        fs::rename(written, Target(lossless), failed);
        if (!failed)
            path = Target(lossless);
    }

    const fs::path& Get(bool lossless)
    {
        fs::path& path = lossless ? losslessPath : lossyPath;
        if (path.empty())
        {
            const fs::path target = Target(lossless);
            NImageFileWEBP writer;
            writer.saveOptions.webpLossless = lossless;
            if (writer.Save(Utf8ToUtf16(target.string()).c_str(), &PhotoPicture(), nullptr) == 0)
                path = target;
        }
        return path;
    }

    fs::path lossyPath;
    fs::path losslessPath;
};

EncodedFiles& Files()
{
    static EncodedFiles files;
    return files;
}

void Encode(benchmark::State& state)
{
    NImageFileWEBP writer;
    writer.saveOptions.webpLossless = static_cast<uint8_t>(state.range(0));
    const fs::path path = BenchTempPath("webp", "encode.webp");
    const std::u16string target = Utf8ToUtf16(path.string());
    NImage& picture = PhotoPicture();
    for (auto _ : state)
    {
        if (writer.Save(target.c_str(), &picture, nullptr) != 0)
            state.SkipWithError("save failed");
    }
    PhotoRate(state);
    std::error_code ignored;
    state.counters["bytes"] = double(fs::file_size(path, ignored));
    Files().Keep(state.range(0) != 0, path);
    fs::remove(path, ignored);
}

void Decode(benchmark::State& state)
{
    const fs::path& path = Files().Get(state.range(0) != 0);
    if (path.empty())
    {
        state.SkipWithError("the file to decode could not be written");
        return;
    }
    const std::u16string source = Utf8ToUtf16(path.string());
    for (auto _ : state)
    {
        NImageFileWEBP reader;
        if (reader.Load(source.c_str(), false, false, nullptr) != 0)
            state.SkipWithError("load failed");
    }
    PhotoRate(state);
    state.counters["bytes"] = double(fs::file_size(path));
}
} // namespace

// A lossless encode of 24 megapixels takes half a minute or more: one iteration of it is enough.
BENCHMARK(Encode)->Arg(0)->ArgName("lossless")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Encode)->Arg(1)->ArgName("lossless")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Decode)->Arg(0)->Arg(1)->ArgName("lossless")->Unit(benchmark::kMillisecond)->Iterations(3);
