// The WebP reader takes files from anywhere: still and animated decoding, and the EXIF and XMP
// chunks, must survive any bytes, in full and as a thumbnail.
#include "imagefile/NImageFileWEBP.h"

#include <webp/decode.h>

#include <cstddef>
#include <cstdint>

namespace
{
// Canvases larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int width = 0;
    int height = 0;
    if (WebPGetInfo(data, size, &width, &height) && uint64_t(width) * uint64_t(height) > kMaxFuzzPixels)
        return 0;
    for (const bool thumbnail : {false, true})
    {
        NImageFileWEBP file;
        const NImageFileResult result = file.LoadFromMemory(data, size, thumbnail, false, nullptr);
        if (result == kImageFileNoError && (!file.image.valid || file.image.height <= 0))
            __builtin_trap();
    }
    return 0;
}
