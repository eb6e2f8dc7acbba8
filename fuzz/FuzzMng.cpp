// The MNG and JNG readers take files from anywhere: libmng's display of any chunk stream, our
// frame stacking and our budgets (memory, frames, refreshes of endless zero-delay loops) must
// survive any bytes. The seeds are small files of ImageMagick and of our writers, and a loop of
// 2^31 iterations.
#include "fuzz/FrameCheck.h"
#include "imagefile/NImageFileJNG.h"
#include "imagefile/NImageFileMNG.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{
// Stacks larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 22;

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The MHDR chunk follows the signature: frame width, height, ticks, layers, frames.
    if (size >= 8 + 8 + 20 && data[0] == 0x8A &&
        uint64_t(Be32(data + 16)) * Be32(data + 20) * std::max<uint32_t>(1, Be32(data + 32)) > kMaxFuzzPixels)
        return 0;
    if (size >= 4 && data[0] == 0x8B)
    {
        NImageFileJNG file;
        if (file.LoadFromMemory(data, size, nullptr) == kImageFileNoError)
        {
            const NImage& image = file.image;
            if (!image.valid || !image.pixels || image.height <= 0)
                __builtin_trap();
            volatile BYTE last = image.pixels[size_t(image.height) * image.stride - 1];
            (void)last;
        }
        return 0;
    }
    for (const bool thumbnail : {false, true})
    {
        NImageFileMNG file;
        if (file.LoadFromMemory(data, size, thumbnail, nullptr) == kImageFileNoError)
            TouchFrames(file);
    }
    return 0;
}
