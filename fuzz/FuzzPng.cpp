// PNG decoding of hostile bytes: the class's load of still and animated files, the first-frame
// load, the EXIF-only read, the animated-PNG chunk walk on its own, and a write of whatever
// decoded, still or animated. The seeds are tiny files written chunk by chunk by a script of ours.
#include "imagefile/ApngReader.h"
#include "imagefile/NImageFilePNG.h"
#include "platform/kernel/Utf.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Canvases larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;
// Pictures are written back only when this small.
constexpr uint64_t kMaxWrittenPixels = 1u << 14;

uint64_t HeaderPixels(const uint8_t* data, size_t size)
{
    if (size < 24)
        return 0;
    auto at = [&](size_t i)
    { return uint64_t(data[i]) << 24 | uint64_t(data[i + 1]) << 16 | data[i + 2] << 8 | data[i + 3]; };
    return at(16) * at(20);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tvq_fuzz_png_" + std::to_string(::getpid()) + ".png"))
            .string();
    static const std::string saved =
        (std::filesystem::temp_directory_path() / ("tvq_fuzz_png_out_" + std::to_string(::getpid()) + ".png"))
            .string();
    if (HeaderPixels(data, size) > kMaxFuzzPixels)
        return 0;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    const std::u16string file = Utf8ToUtf16(path);
    const std::u16string out = Utf8ToUtf16(saved);

    {
        NImageFilePNG png;
        if (png.Load(file.c_str(), false, false, nullptr) == 0 && png.image.valid)
        {
            const uint64_t pixels = uint64_t(png.originalWidth) * png.originalHeight;
            if (pixels <= kMaxWrittenPixels)
            {
                NImageFilePNG writer;
                if (png.IsAnimation())
                    writer.SaveAnimationFrom(out.c_str(), &png, nullptr, false, true, false, false);
                else
                    writer.Save(out.c_str(), &png.image, &png.metadata);
            }
        }
    }
    {
        NImageFilePNG png;
        png.Load(file.c_str(), false, true, nullptr);
    }
    {
        NImageMetadata meta;
        ReadPngExif(file.c_str(), &meta);
    }
    {
        std::vector<ApngFrame> frames;
        uint64_t reached = 0;
        ReadApngFrames(file.c_str(), frames, reached);
    }
    std::remove(saved.c_str());
    std::remove(path.c_str());
    return 0;
}
