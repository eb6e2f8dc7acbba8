// PCX and DCX decoding of hostile bytes: PCX pictures from memory in every depth and plane layout,
// DCX page tables and their pages from a file, and a save of whatever decoded. The seeds are tiny
// files of ours.
#include "formats/ByteReader.h"
#include "formats/NImageFileDCX.h"
#include "formats/NImageFilePCX.h"
#include "platform/kernel/Utf.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Pictures larger than this are skipped: their decode proves nothing more and only takes time.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;
constexpr uint32_t kMaxFuzzPages = 8;

uint64_t ClaimedPixels(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    auto le16 = [&](size_t at) { return int64_t(data[at] | data[at + 1] << 8); };
    const int64_t width = le16(8) - le16(4) + 1;
    const int64_t height = le16(10) - le16(6) + 1;
    return width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0;
}

bool AnyPageTooLarge(const uint8_t* data, size_t size)
{
    // Each table entry may point at a header anywhere in the data.
    for (size_t entry = 4; entry + 4 <= size && entry < 4 + 4 * 1024; entry += 4)
    {
        const uint32_t offset = uint32_t(data[entry] | data[entry + 1] << 8 | data[entry + 2] << 16) |
                                uint32_t(data[entry + 3]) << 24;
        if (offset < size && ClaimedPixels(data + offset, size - offset) > kMaxFuzzPixels)
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tvq_fuzz_pcx_" + std::to_string(::getpid()))).string();
    const std::u16string wide = Utf8ToUtf16(path);
    if (size >= 4 && data[0] == 0xB1 && data[1] == 0x68 && data[2] == 0xDE && data[3] == 0x3A)
    {
        if (AnyPageTooLarge(data, size))
            return 0;
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
        NImageFileDCX dcx;
        for (uint32_t page = 0; page < kMaxFuzzPages; ++page)
        {
            dcx.SetPage(page);
            if (dcx.Load(wide.c_str(), false, false, nullptr) != 0 || page + 1 >= dcx.GetPageCount())
                break;
        }
        ::unlink(path.c_str());
        return 0;
    }
    if (ClaimedPixels(data, size) > kMaxFuzzPixels)
        return 0;
    ByteReader in(data, size);
    NImageFilePCX file;
    if (file.LoadFrom(in, nullptr) != 0)
        return 0;
    // The decoded picture must be whole: a save reads every row.
    file.Save(wide.c_str(), nullptr, nullptr);
    ::unlink(path.c_str());
    return 0;
}
