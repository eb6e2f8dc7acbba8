// TGA decoding of hostile bytes, from memory: every image type, depth, colour map and orientation,
// packets across rows, and a save of whatever decoded, plain and run-length coded. The seeds are
// tiny files of ours, one per variant.
#include "formats/ByteReader.h"
#include "formats/NImageFileTGA.h"

#include <cstdint>
#include <string>
#include <unistd.h>

namespace
{
// Pictures larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 16 && uint64_t(data[12] | data[13] << 8) * uint64_t(data[14] | data[15] << 8) > kMaxFuzzPixels)
        return 0;
    ByteReader in(data, size);
    NImageFileTGA file;
    if (file.LoadFrom(in, nullptr) != 0)
        return 0;
    // The decoded picture must be whole: a save reads every row.
    const std::string path = "/tmp/tvq_fuzz_tga_" + std::to_string(::getpid()) + ".tga";
    std::u16string wide(path.begin(), path.end());
    file.saveOptions.tgaRle = size % 2;
    file.Save(wide.c_str(), nullptr, nullptr);
    ::unlink(path.c_str());
    return 0;
}
