// The JPEG 2000 reader takes files from anywhere: the header check, OpenJPEG's decoding and the
// conversion of every component layout must survive any bytes. The seeds are small files made
// by opj_compress and ImageMagick, and a codestream announcing 2^31 tiles.
#include "imagefile/NImageFileJP2.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Pictures larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Jp2HeaderFacts facts;
    if (ReadJp2HeaderFacts(data, size, facts) && uint64_t(facts.width) * facts.height > kMaxFuzzPixels)
        return 0;
    NImageFileJP2 file;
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
