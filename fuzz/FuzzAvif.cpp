// The AVIF reader takes files from anywhere: stills, sequences stacked as frames, and the EXIF
// and XMP items must survive any bytes, in full and as a thumbnail. The seeds are tiny files made
// by avifenc.
#include "imagefile/NImageFileAVIF.h"

#include "fuzz/FrameCheck.h"

#include <avif/avif.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
// Strips larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;

struct DecoderDeleter
{
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

bool SmallEnough(const uint8_t* data, size_t size)
{
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    if (!decoder || avifDecoderSetIOMemory(decoder.get(), data, size) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
        return true; // the reader refuses it as well
    const uint64_t frames = static_cast<uint64_t>(std::max(decoder->imageCount, 1));
    return uint64_t(decoder->image->width) * decoder->image->height * frames <= kMaxFuzzPixels;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!SmallEnough(data, size))
        return 0;
    for (const bool thumbnail : {false, true})
    {
        NImageFileAVIF file;
        file.loadOptions.autoRotate = 1;
        if (file.LoadFromMemory(data, size, thumbnail, false, nullptr) == kImageFileNoError)
            TouchFrames(file);
    }
    return 0;
}
