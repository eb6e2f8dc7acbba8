// The stereo JPEG readers take files from anywhere: the side-by-side split, the scan of a
// multi-picture file for every image header (nested ones, bogus chains, cut images) and the
// first-image road of thumbnails must survive any bytes. A load that succeeds must hold every
// frame it announces. The seeds are small JPS and MPO files written by a script of ours.
#include "fuzz/FrameCheck.h"
#include "imagefile/NImageFileJPS.h"
#include "imagefile/NImageFileMPO.h"
#include "platform/kernel/Utf.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Inputs that declare larger frames anywhere are loaded only as thumbnails: the full decode of
// such pictures proves nothing more and only takes time and memory.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;

// The largest width times height of any frame header in the bytes, wherever it lies.
uint64_t LargestDeclaredFrame(const uint8_t* data, size_t size)
{
    uint64_t largest = 0;
    for (size_t at = 0; at + 9 <= size; ++at)
    {
        const uint8_t marker = data[at + 1];
        if (data[at] != 0xFF || marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8 ||
            marker == 0xCC)
            continue;
        const uint64_t pixels =
            uint64_t((data[at + 5] << 8) | data[at + 6]) * ((data[at + 7] << 8) | data[at + 8]);
        if (pixels > largest)
            largest = pixels;
    }
    return largest;
}

template <typename Reader> void LoadAll(const std::u16string& path, bool full)
{
    for (const bool thumbnail : {false, true})
    {
        if (!thumbnail && !full)
            continue;
        Reader file;
        if (file.Load(path.c_str(), thumbnail, false, nullptr) == kImageFileNoError && !thumbnail)
            TouchFrames(file);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tvq_fuzz_stereo_" + std::to_string(::getpid()) + ".mpo"))
            .string();
    const std::u16string widePath = Utf8ToUtf16(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const bool full = LargestDeclaredFrame(data, size) <= kMaxFuzzPixels;
    LoadAll<NImageFileJPS>(widePath, full);
    LoadAll<NImageFileMPO>(widePath, full);
    std::filesystem::remove(path);
    return 0;
}
