// The WebP reader takes files from anywhere: still and animated decoding, and the EXIF and XMP
// chunks, must survive any bytes, in full and as a thumbnail.
#include "imagefile/NImageFileWEBP.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const bool thumbnail : {false, true})
    {
        NImageFileWEBP file;
        const NImageFileResult result = file.LoadFromMemory(data, size, thumbnail, false, nullptr);
        if (result == kImageFileNoError && (!file.image.valid || file.image.height <= 0))
            __builtin_trap();
    }
    return 0;
}
