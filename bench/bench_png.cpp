// PNG decoding and encoding of a 24-megapixel picture through NImageFilePNG at every deflate level
// of the save options, plain and interlaced; and the writing of a 100-frame animation through the
// multi-page slots (zlib) and through SaveAnimationFrom (zopfli). Rates are megapixels per second
// of the picture, or frames per second of the animation.
#include "bench/BenchPictures.h"
#include "imagefile/NImageFilePNG.h"
#include "platform/kernel/Utf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Times the PNG writer and reader on real files: each benchmark makes a temporary path, saves or
// loads there and removes the file at the end. Encode and Decode share the photograph and its rate
// counter with other benchmarks, while the two animation writers paint the same 100 frames and
// differ in the way they hand them over. A non-zero result from the timed calls marks the run as
// failed. Painting, and the file that Decode reads, are finished before timing starts.
std::u16string TempPath(const std::string& name)
{
    return Utf8ToUtf16(BenchTempPath("png", name).string());
}

constexpr int kWidth = kPhotoWidth;
constexpr int kHeight = kPhotoHeight;
constexpr int kFrames = 100;
constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;

void Encode(benchmark::State& state)
{
    NImageFilePNG writer;
    // The two arguments come from the registration at the end of the file: first the level, then
    // the interlace flag.
    writer.saveOptions.pngLevel = static_cast<int32_t>(state.range(0));
    writer.saveOptions.pngInterlaced = static_cast<uint8_t>(state.range(1));
    const std::u16string path = TempPath("encode.png");
    NImage& picture = PhotoPicture();
    for (auto _ : state)
    {
        if (writer.Save(path.c_str(), &picture, nullptr) != 0)
            state.SkipWithError("save failed");
    }
    PhotoRate(state);
    // Read after the loop, so this is the size of the last file written.
    state.counters["bytes"] = double(fs::file_size(fs::path(Utf16ToUtf8(path))));
    fs::remove(fs::path(Utf16ToUtf8(path)));
}

void Decode(benchmark::State& state)
{
    const std::u16string path = TempPath("decode.png");
    {
        // The file is written once, untimed, at a fixed level, so that the two Decode runs differ
        // only in interlacing. The block ends the writer's life before the reading starts.
        NImageFilePNG writer;
        writer.saveOptions.pngLevel = 6;
        writer.saveOptions.pngInterlaced = static_cast<uint8_t>(state.range(0));
        writer.Save(path.c_str(), &PhotoPicture(), nullptr);
    }
    for (auto _ : state)
    {
        // A new reader each time, so freeing the decoded picture is part of the measured time.
        NImageFilePNG reader;
        if (reader.Load(path.c_str(), false, false, nullptr) != 0)
            state.SkipWithError("load failed");
    }
    PhotoRate(state);
    fs::remove(fs::path(Utf16ToUtf8(path)));
}

// Frame i: a still background with a ball that moves and a counter band that changes.
void PaintFrame(NImage& image, int i)
{
    image.Create(kFrameWidth, kFrameHeight, 24, 0);
    // The centre goes from 40 to 279 and then starts again: frame 40 has 280 % 240 = 40, so cx is
    // 80. With a radius of 20 the ball never touches the sides.
    const int cx = 40 + (i * 7) % (kFrameWidth - 80);
    const int cy = kFrameHeight / 2 + static_cast<int>(60 * std::sin(i / 8.0));
    for (int y = 0; y < kFrameHeight; ++y)
    {
        // Rows are stored bottom-up, so y = 0, the top line, is the last row of the buffer.
        BYTE* row = image.Row(kFrameHeight - 1 - y);
        for (int x = 0; x < kFrameWidth; ++x, row += 3)
        {
            const bool ball = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 400;
            // The band grows 6 pixels a frame and starts again every 50: frame 10 fills x below
            // 60, frame 50 has no band.
            const bool band = y < 12 && x < (i % 50) * 6;
            // Bytes are in the order blue, green, red. The background stays within a byte: at most
            // 159, 239 and 186.
            row[0] = ball ? 20 : band ? 250 : BYTE(x / 2);
            row[1] = ball ? 40 : band ? 250 : BYTE(y);
            row[2] = ball ? 230 : band ? 250 : BYTE((x + y) / 3);
        }
    }
}

void WriteAnimationPages(benchmark::State& state)
{
    std::vector<NImage> frames(kFrames);
    for (int i = 0; i < kFrames; ++i)
        PaintFrame(frames[i], i);
    const std::u16string path = TempPath("pages.png");
    for (auto _ : state)
    {
        NImageFilePNG writer;
        writer.BeginMultiPage(path.c_str(), &frames[0]);
        for (NImage& frame : frames)
        {
            // The delay is a field of the writer and no argument of AddPage, so it has to be set
            // before the call.
            writer.writeFrameDelay = 40;
            writer.AddPage(&frame);
        }
        if (writer.EndMultiPage() != 0)
            state.SkipWithError("animation failed");
    }
    // The counter is multiplied by the iterations and divided by the time: one iteration of 2
    // seconds gives 50 frames per second.
    state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = double(fs::file_size(fs::path(Utf16ToUtf8(path))));
    fs::remove(fs::path(Utf16ToUtf8(path)));
}

// The same animation as a stacked source, compressed with zopfli.
void WriteAnimationZopfli(benchmark::State& state)
{
    class Stacked : public NImageFile
    {
    public:
        uint32_t GetPageCount() const override { return kFrames; }
    } source;
    // One buffer of 320 x 24,000 pixels holds all the frames.
    source.image.Create(kFrameWidth, kFrameHeight * kFrames, 24, 0);
    for (int i = 0; i < kFrames; ++i)
    {
        // The frame has the width and depth of the stack, hence the same stride, so it can be
        // copied as one block.
        NImage frame;
        PaintFrame(frame, i);
        // Frame i starts i x height rows into the bottom-up buffer.
        std::memcpy(source.image.pixels + size_t(i) * kFrameHeight * source.image.stride, frame.pixels,
                    size_t(kFrameHeight) * frame.stride);
    }
    // The buffer keeps its 24,000 rows, but the height now describes a single frame; GetPageCount
    // tells how many are stacked.
    source.image.height = kFrameHeight;
    source.frameDelays.assign(kFrames, 40);
    const std::u16string path = TempPath("zopfli.png");
    for (auto _ : state)
    {
        NImageFilePNG writer;
        if (writer.SaveAnimationFrom(path.c_str(), &source, nullptr, true, true, false, false) != 0)
            state.SkipWithError("animation failed");
    }
    state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = double(fs::file_size(fs::path(Utf16ToUtf8(path))));
    fs::remove(fs::path(Utf16ToUtf8(path)));
}
} // namespace

// Eleven runs: levels 0 to 9 without interlacing, then level 5 with it. The iteration count is
// fixed because each save is long.
BENCHMARK(Encode)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0}})
    ->Args({5, 1})
    ->ArgNames({"level", "interlaced"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(Decode)->Arg(0)->Arg(1)->ArgName("interlaced")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WriteAnimationPages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WriteAnimationZopfli)->Unit(benchmark::kMillisecond)->Iterations(1);
