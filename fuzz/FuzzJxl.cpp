// The JPEG XL reader takes files from anywhere: the picture, the "Exif" and "xml " boxes and the
// box search must survive any bytes. The seeds are tiny files made by cjxl and exiftool.
#include "imagefile/NImageFileJXL.h"

#include <jxl/decode.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// Pictures larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;

struct DecoderDeleter
{
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};

// False when the basic information announces a picture over the fuzzing budget.
bool SmallEnough(const uint8_t* data, size_t size)
{
    std::unique_ptr<JxlDecoder, DecoderDeleter> decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), data, size) != JXL_DEC_SUCCESS)
        return false;
    JxlDecoderCloseInput(decoder.get());
    if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO)
        return true;
    JxlBasicInfo info;
    return JxlDecoderGetBasicInfo(decoder.get(), &info) == JXL_DEC_SUCCESS &&
           uint64_t(info.xsize) * info.ysize <= kMaxFuzzPixels;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> box;
    FindJxlBox(data, size, box, "Exif");
    if (!SmallEnough(data, size))
        return 0;
    NImageFileJXL file;
    file.loadOptions.autoRotate = 1;
    if (file.LoadFromMemory(data, size, nullptr) == kImageFileNoError)
    {
        const NImage& image = file.image;
        if (!image.valid || !image.pixels || image.height <= 0)
            __builtin_trap();
        // The last byte of the picture, so that a short buffer shows under the sanitizers.
        volatile BYTE last = image.pixels[size_t(image.height) * image.stride - 1];
        (void)last;
    }
    return 0;
}
