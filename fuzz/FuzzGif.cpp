// GIF decoding of hostile bytes, from memory: the frame count, the full load of the stacked strip
// (which must hold every frame it announces), the first-frame load, and the LZW decoder on its own
// into every row layout. The seeds are tiny files of ours: a still picture, an interlaced one, an
// animation with local tables, transparency and disposals, and one whose later frame is too wide.
#include "formats/ByteReader.h"
#include "fuzz/FrameCheck.h"
#include "formats/GifLzw.h"
#include "formats/NImageFileGIF.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// Strips larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 4u << 20;

uint64_t ClaimedStripPixels(const uint8_t* data, size_t size)
{
    if (size < 10)
        return 0;
    const uint64_t screen = uint64_t(data[6] | data[7] << 8) * uint64_t(data[8] | data[9] << 8);
    const uint64_t frames = uint64_t(std::count(data, data + size, uint8_t(0x2C)));
    return screen * std::max<uint64_t>(frames, 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ClaimedStripPixels(data, size) <= kMaxFuzzPixels)
    {
        {
            ByteReader in(data, size);
            bool local = false;
            CountGifFrames(in, &local);
        }
        for (bool firstFrameOnly : {false, true})
        {
            ByteReader in(data, size);
            auto file = std::make_unique<NImageFileGIF>();
            if (file->LoadFrom(in, false, firstFrameOnly, nullptr) == kImageFileNoError && !firstFrameOnly)
                TouchFrames(*file);
            for (uint32_t i = 0; i <= file->GetPageCount(); ++i)
                file->GetFrameDelay(i);
        }
    }
    // The decoder alone: the first two bytes choose the row layout, the rest is image data.
    if (size >= 2)
    {
        const int width = 1 + (data[0] & 0x3F);
        const int height = 1 + (data[1] & 0x3F);
        const int bits = (data[0] >> 6) == 0 ? 1 : (data[0] >> 6) == 1 ? 4 : 8;
        const uint32_t stride = uint32_t(DibStride(width, bits));
        std::vector<BYTE> rows(size_t(stride) * size_t(height));
        ByteReader in(data + 2, size - 2);
        GifLzwDecoder decoder;
        const GifLzwRows layout = {rows.data(), stride, bits, uint16_t(width), height, (data[1] & 0x40) != 0};
        decoder.DecodeFrame(in, layout, (data[1] & 0x80) != 0);
    }
    return 0;
}
