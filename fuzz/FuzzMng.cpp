// The MNG and JNG readers take files from anywhere: libmng's display of any chunk stream, our
// frame stacking and our budgets (memory, frames, refreshes of endless zero-delay loops) must
// survive any bytes. The seeds are small files of ImageMagick and of our writers, and a loop of
// 2^31 iterations.
#include "fuzz/FrameCheck.h"
#include "imagefile/NImageFileJNG.h"
#include "imagefile/NImageFileMNG.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
