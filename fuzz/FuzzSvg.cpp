// The SVG reader takes documents from anywhere: librsvg's parsing and rendering and our size
// rules must survive any bytes. Documents in memory have no folder, so they reach no file. The
// seeds are small documents of ours, one with an entity chain and one nested deeply.
#include "imagefile/NImageFileSVG.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NImageFileSVG file;
    if (file.LoadFromMemory(data, size, true, nullptr) == kImageFileNoError)
    {
        const NImage& image = file.image;
        if (!image.valid || !image.pixels || image.height <= 0 || image.width < 500)
            __builtin_trap();
        volatile BYTE last = image.pixels[size_t(image.height) * image.stride - 1];
        (void)last;
    }
    return 0;
}
