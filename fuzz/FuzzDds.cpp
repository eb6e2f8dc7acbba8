// The DDS decoder of the TVQ_DDS plug-in reads files from anywhere: any header and any data must end
// in a result code, never in a read or write outside the buffers.
#include "plugins/dds/DdsImage.h"

#include <cstdint>
#include <cstdio>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* stream = ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream)
        return 0;
    DdsImage image;
    const int32_t read = image.ReadStream(stream);
    std::fclose(stream);
    if (read != dds::kNoError)
        return 0;
    Require(uint64_t(image.width) * image.height <= kMaxDecodedPixels);
    if (image.DecodeToBgra() == dds::kNoError)
        Require(image.pixels.size() == size_t(image.width) * image.height * 4);
    return 0;
}
