// JPEG decoding of hostile bytes: the class's load in full and thumbnail mode, the stream decoder
// from any position, the embedded-JPEG scan, and a save of whatever decoded. The seeds are tiny
// pictures written by cjpeg from PPM and PGM files made by a script, some with markers added.
#include "imagefile/NImageFileJPG.h"
#include "platform/kernel/Utf.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Pictures larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 4u << 20;

// The frame size of the JPEG stream at the position, by walking its markers; 0 when none is found.
uint64_t FramePixels(const uint8_t* data, size_t size, size_t at)
{
    if (size < at + 4 || data[at] != 0xFF || data[at + 1] != 0xD8)
        return 0;
    at += 2;
    while (at + 4 <= size)
    {
        if (data[at] != 0xFF)
            return 0;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF)
        {
            ++at;
            continue;
        }
        const size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && at + 9 <= size)
            return uint64_t((data[at + 5] << 8) | data[at + 6]) * ((data[at + 7] << 8) | data[at + 8]);
        if (marker == 0xDA || length < 2)
            return 0;
        at += 2 + length;
    }
    return 0;
}

bool SmallEnough(const uint8_t* data, size_t size, size_t at)
{
    return FramePixels(data, size, at) <= kMaxFuzzPixels;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tvq_fuzz_jpeg_" + std::to_string(::getpid()) + ".jpg"))
            .string();
    static const std::string saved = (std::filesystem::temp_directory_path() /
                                      ("tvq_fuzz_jpeg_out_" + std::to_string(::getpid()) + ".jpg"))
                                         .string();
    const std::u16string widePath = Utf8ToUtf16(path);
    const std::u16string wideSaved = Utf8ToUtf16(saved);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const uint8_t flags = size ? data[size - 1] : 0;
    if (SmallEnough(data, size, 0))
    {
        for (bool thumbnail : {false, true})
        {
            NImageFileJPG file;
            NImageFileLoadOptions options;
            options.autoRotate = flags & 1;
            options.reduceLargeJpeg = (flags >> 1) & 1;
            file.SetLoadOptions(&options);
            if (file.Load(widePath.c_str(), thumbnail, false, nullptr) == 0 && !thumbnail)
            {
                file.saveOptions.jpegProgressive = (flags >> 2) & 1;
                file.Save(wideSaved.c_str(), nullptr, nullptr);
            }
        }
    }

    // The stream decoder from a position the input chooses.
    const size_t start = size ? data[0] % size : 0;
    if (SmallEnough(data, size, start))
    {
        if (FILE* stream = std::fopen(path.c_str(), "rb"))
        {
            std::fseek(stream, static_cast<long>(start), SEEK_SET);
            NImageFileJPG owner;
            NImage target;
            DecodeJpegFromStream(&owner, &target, stream, (flags >> 3) & 1);
            std::fclose(stream);
        }
    }

    // The embedded scan decodes the first FF D8 FF it finds.
    size_t hit = 0;
    while (hit + 10 <= size && !(data[hit] == 0xFF && data[hit + 1] == 0xD8 && data[hit + 2] == 0xFF))
        ++hit;
    if (SmallEnough(data, size, hit))
    {
        NImageFileJPG file;
        LoadEmbeddedJpeg(&file, widePath.c_str(), nullptr);
    }
    std::filesystem::remove(path);
    std::filesystem::remove(saved);
    return 0;
}
