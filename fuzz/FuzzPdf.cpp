// PDF reading of hostile bytes from a file: the first JPEG stream, the page scan and later pages,
// and the Flate road with its keyword search, sizes and stream bounds. The seeds are tiny files of
// ours: a page of our writer, a file of two JPEG pages and a Flate picture.
#include "formats/NImageFilePDF.h"
#include "platform/kernel/Utf.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
constexpr uint32_t kMaxFuzzPages = 4;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tvq_fuzz_pdf_" + std::to_string(::getpid()) + ".pdf")).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
    const std::u16string wide = Utf8ToUtf16(path);
    NImageFilePDF file;
    for (uint32_t page = 0; page < kMaxFuzzPages; ++page)
    {
        file.SetPage(page);
        file.Load(wide.c_str(), false, false, nullptr);
        if (page + 1 >= file.GetPageCount())
            break;
    }
    ::unlink(path.c_str());
    return 0;
}
