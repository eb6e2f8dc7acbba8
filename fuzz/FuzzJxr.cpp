// The JPEG XR reader takes files from anywhere: the container directory, the EXIF view and the
// decode (in its child process) must survive any bytes. The seeds are tiny files made by JxrEncApp
// and exiftool.
#include "imagefile/JxrCodec.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/NImageFileJXR.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Pictures larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;

bool SmallEnough(const uint8_t* data, size_t size)
{
    JxrReader reader;
    if (reader.Open(data, size) != JxrStatus::Done)
        return true; // the class refuses it as well
    return uint64_t(reader.Info().width) * uint64_t(reader.Info().height) <= kMaxFuzzPixels;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const JxrExifBytes view = JxrExifView(data, size);
    if (!view.empty())
    {
        NExifBlock exif;
        exif.LoadFromBytes(view.data(), static_cast<unsigned>(view.size()));
    }
    if (!SmallEnough(data, size))
        return 0;
    NImageFileJXR file;
    if (file.LoadFromMemory(data, size, nullptr) == kImageFileNoError)
    {
        const NImage& image = file.image;
        if (!image.valid || !image.pixels || image.height <= 0 ||
            (image.bitCount != 24 && image.bitCount != 32))
            __builtin_trap();
        volatile BYTE last = image.pixels[size_t(image.height) * image.stride - 1];
        (void)last;
    }
    return 0;
}
