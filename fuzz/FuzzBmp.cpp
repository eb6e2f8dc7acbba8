// BMP decoding of hostile bytes, from memory: every header version, depth and run-length coding,
// and a save of whatever decoded. The seeds are tiny bitmaps of ours, one per variant.
#include "formats/ByteReader.h"
#include "formats/NImageFileBMP.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Pictures larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;

uint64_t ClaimedPixels(const uint8_t* data, size_t size)
{
    if (size < 26)
        return 0;
    auto le = [&](size_t at, int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(data[at + size_t(i)]) << (8 * i);
        return v;
    };
    if (le(14, 4) <= 12)
        return uint64_t(le(18, 2)) * le(20, 2);
    const int64_t width = int32_t(le(18, 4));
    const int64_t height = int32_t(le(22, 4));
    return uint64_t(std::llabs(width)) * uint64_t(std::llabs(height));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ClaimedPixels(data, size) > kMaxFuzzPixels)
        return 0;
    ByteReader in(data, size);
    NImageFileBMP file;
    if (file.LoadFrom(in, nullptr) != 0)
        return 0;
    // The decoded picture must be whole: a save reads every row.
    const std::string path = "/tmp/tvq_fuzz_bmp_" + std::to_string(::getpid()) + ".bmp";
    std::u16string wide(path.begin(), path.end());
    file.Save(wide.c_str(), nullptr, nullptr);
    ::unlink(path.c_str());
    return 0;
}
