// The layered document on a large file: a 6000 x 4000 picture with 200 drawing objects of every
// kind, written and read back with the pixel blocks raw (as the undo history stores them) and
// compressed (as documents are saved). Rates are megapixels of the main picture per second.
#include "bench/BenchPictures.h"
#include "editor/TvqDocument.h"
#include "platform/kernel/Utf.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Times WriteTvqDocument and ReadTvqDocument on one fixed scene, with the benchmark argument
// choosing raw (0) or compressed (1) storage. Objects() supplies the same object list to both
// benchmarks. Neither benchmark needs the other to have run: the reading one writes its own file
// first, and both remove their file after the loop.
constexpr int kObjects = 200;

// Rectangles, pencil strokes, texts and small pictures in turn.
const EditObjectList& Objects()
{
    // Built on the first call and kept for the whole run; a filled list is returned unchanged.
    static EditObjectList list;
    if (list.Count() == 0)
    {
        for (int i = 0; i < kObjects; ++i)
        {
            EditObject header;
            header.Id = static_cast<uint32_t>(i + 1);
            // Each object lies 20 right of and 15 below the one before. The last, i = 199, spans x
            // 3980 to 4180 and y 2985 to 3105, so all of them stay inside the picture.
            header.Rect = {i * 20, i * 15, i * 20 + 200, i * 15 + 120};
            switch (i % 4)
            {
            case 0:
            {
                RectangleObjectData data;
                data.clrBorder = 0x0000FF;
                data.nBorderWeight = 3;
                list.AddRectangle(header, &data);
                break;
            }
            case 1:
            {
                PencilObjectData data;
                // The stroke stays within the object's rectangle, as x wraps after 200 points and
                // y after 120: point 250 lies at offset (50, 10).
                for (int p = 0; p < 500; ++p)
                    data.Points.push_back({i * 20 + p % 200, i * 15 + p % 120});
                list.AddPencil(header, &data);
                break;
            }
            case 2:
            {
                TextObjectData data;
                data.Text = u"A caption of the picture, long enough to be a sentence.";
                list.AddText(header, &data);
                break;
            }
            default:
            {
                BitmapObjectData data;
                // Same 200 x 120 size as the header's rectangle.
                PaintPhoto(data.Picture, 200, 120, 24, i);
                list.AddBitmap(header, &data);
                break;
            }
            }
        }
    }
    return list;
}

std::u16string DocumentPath(bool compress)
{
    return Utf8ToUtf16(BenchTempPath("tvqdoc", compress ? "z.tvqdoc" : "raw.tvqdoc").string());
}

void BM_WriteDocument(benchmark::State& state)
{
    const bool compress = state.range(0) != 0;
    const std::u16string path = DocumentPath(compress);
    for (auto _ : state)
        if (WriteTvqDocument(Objects(), PhotoPicture(), path.c_str(), compress, nullptr, false, "", "") != 0)
            state.SkipWithError("write failed");
    fs::remove(Utf16ToUtf8(path));
    PhotoRate(state);
}

void BM_ReadDocument(benchmark::State& state)
{
    const bool compress = state.range(0) != 0;
    const std::u16string path = DocumentPath(compress);
    // Written ahead of the loop, so that its cost stays out of the read timing.
    if (WriteTvqDocument(Objects(), PhotoPicture(), path.c_str(), compress, nullptr, false, "", "") != 0)
        state.SkipWithError("write failed");
    for (auto _ : state)
    {
        // Fresh objects in each round, so no read starts with the results of the one before.
        EditObjectList list;
        NImage picture;
        uint64_t position = 0;
        uint32_t width = 0, height = 0;
        std::string xmp, exif;
        // The count is tested too: a read that returns 0 but brings back fewer objects than were
        // written is a failure.
        if (ReadTvqDocument(list, picture, path.c_str(), &position, &width, &height, 0, &xmp, &exif) != 0 ||
            list.Count() != kObjects)
            state.SkipWithError("read failed");
    }
    fs::remove(Utf16ToUtf8(path));
    PhotoRate(state);
}

} // namespace

BENCHMARK(BM_WriteDocument)->ArgName("compress")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDocument)->ArgName("compress")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
