// Photoshop documents on a large picture: a 6000 x 4000 picture written as the composite alone
// and with 200 object layers of 250 x 170 pixels, and read back raw (ours) and PackBits coded
// (ImageMagick's, when it is installed). Rates are megapixels of the composite per second.
#include "bench/BenchPictures.h"
#include "editor/EditObject.h"
#include "formats/NImageFilePSD.h"
#include "platform/kernel/Utf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Times saving and loading of Photoshop files made from the shared photograph. One helper does
// every save, with or without a list of objects, and one does the timed loads; the benchmarks
// around them choose the file and clean up. The object list is built on first use and kept for the
// rest of the process, so callers that time a save ask for it beforehand. Reading a PackBits file
// depends on an external converter, and that benchmark is skipped when the tool is absent or
// fails.
constexpr int kObjects = 200;

// Rectangles whose drawing is ready in their planes: a margin of 25 pixels round 200 x 120.
EditObjectList& Objects()
{
    // Filled by the first call only; later calls find it non-empty and return the same objects.
    static EditObjectList list;
    if (list.Count() == 0)
        for (int i = 0; i < kObjects; ++i)
        {
            EditObject header;
            // Each object lies 25 to the right of and 18 below the one before. The last, i = 199,
            // ends at 5175, 3702, inside the 6000 x 4000 picture.
            header.Rect = {i * 25, i * 18, i * 25 + 200, i * 18 + 120};
            RectangleObjectData data;
            list.AddRectangle(header, &data);
            // The object just added is the last one in the list.
            NImage& plane = list.At(list.Count() - 1)->ScaledPlane;
            plane.Create(250, 170, 32, 0);
            for (int y = 0; y < plane.height; ++y)
                for (int x = 0; x < plane.width; ++x)
                {
                    BYTE* p = plane.Row(y) + 4 * x;
                    // Alpha is 0 in the first 25 columns and rows and 255 elsewhere. The largest
                    // i, x and y are 199, 249 and 169, so none of them wraps.
                    p[0] = BYTE(i), p[1] = BYTE(x), p[2] = BYTE(y), p[3] = BYTE(x < 25 || y < 25 ? 0 : 255);
                }
        }
    return list;
}

// Returns the result of Save, 0 on success. A null list leaves the composite alone.
NImageFileResult Write(const fs::path& path, EditObjectList* objects)
{
    NImageFilePSD file;
    NImageFileSaveOptions options;
    options.document = objects;
    file.SetSaveOptions(&options);
    return file.Save(Utf8ToUtf16(path.string()).c_str(), &PhotoPicture(), nullptr);
}

void BM_WritePsdComposite(benchmark::State& state)
{
    const fs::path path = BenchTempPath("psd", "composite.psd");
    // Asked for before the loop, so that any work of a first call is not timed.
    PhotoPicture();
    for (auto _ : state)
        if (Write(path, nullptr) != 0)
            state.SkipWithError("save failed");
    fs::remove(path);
    PhotoRate(state);
}

void BM_WritePsdLayers(benchmark::State& state)
{
    const fs::path path = BenchTempPath("psd", "layers.psd");
    PhotoPicture();
    // Builds the 200 planes now; otherwise the first timed save would carry that cost.
    Objects();
    for (auto _ : state)
        if (Write(path, &Objects()) != 0)
            state.SkipWithError("save failed");
    fs::remove(path);
    PhotoRate(state);
}

void Read(benchmark::State& state, const fs::path& path)
{
    const std::u16string wide = Utf8ToUtf16(path.string());
    for (auto _ : state)
    {
        NImageFilePSD file;
        if (file.Load(wide.c_str(), false, false, nullptr) != 0)
            state.SkipWithError("load failed");
        // Keeps the decoded pixels observable, so that the load can't be optimised away.
        benchmark::DoNotOptimize(file.image.pixels);
    }
    PhotoRate(state);
}

void BM_ReadPsdRaw(benchmark::State& state)
{
    const fs::path path = BenchTempPath("psd", "raw.psd");
    Write(path, &Objects());
    Read(state, path);
    fs::remove(path);
}

void BM_ReadPsbPackBits(benchmark::State& state)
{
    if (::access("/usr/bin/convert", X_OK) != 0)
    {
        state.SkipWithError("ImageMagick is not installed");
        // SkipWithError only marks the run and does not leave the function.
        return;
    }
    const fs::path raw = BenchTempPath("psd", "source.psd");
    const fs::path path = BenchTempPath("psd", "packbits.psb");
    Write(raw, nullptr);
    // The [0] takes the first image of the file, and the extension of the target selects the PSB
    // format. The quotes keep the shell from reading the brackets as a pattern.
    const std::string command =
        "/usr/bin/convert '" + raw.string() + "[0]' -compress RLE '" + path.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        state.SkipWithError("ImageMagick could not write the file");
    else
        Read(state, path);
    fs::remove(raw);
    fs::remove(path);
}
} // namespace

BENCHMARK(BM_WritePsdComposite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePsdLayers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPsdRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPsbPackBits)->Unit(benchmark::kMillisecond);
