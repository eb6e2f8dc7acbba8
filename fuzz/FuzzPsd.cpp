// PSD and PSB decoding of hostile bytes, from memory: every mode, depth, channel count, both
// compressions and both length sizes, then a save of whatever decoded, with a layer section for
// every other input. The seeds are tiny documents of ours, one per variant.
#include "editor/EditObject.h"
#include "formats/ByteReader.h"
#include "formats/NImageFilePSD.h"

#include <cstdint>
#include <string>
#include <unistd.h>

namespace
{
// Pictures larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;

uint32_t Be32At(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 22 && uint64_t(Be32At(data + 14)) * Be32At(data + 18) > kMaxFuzzPixels)
        return 0;
    ByteReader in(data, size);
    NImageFilePSD file;
    if (file.LoadFrom(in, nullptr) != 0)
        return 0;
    // The decoded picture must be whole: a save reads every row.
    const std::string path = "/tmp/tvq_fuzz_psd_" + std::to_string(::getpid()) + ".psd";
    std::u16string wide(path.begin(), path.end());
    EditObjectList objects;
    NImageFileSaveOptions options;
    options.document = size % 2 ? &objects : nullptr;
    file.SetSaveOptions(&options);
    file.Save(wide.c_str(), nullptr, nullptr);
    ::unlink(path.c_str());
    return 0;
}
