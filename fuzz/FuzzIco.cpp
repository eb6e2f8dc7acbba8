// Icon, cursor and animated-cursor decoding of hostile bytes from a file: the directory, the entry
// choice, every page of bitmap and PNG entries with their masks, and the frames of RIFF files
// through the icon class. The seeds are tiny files of ours.
#include "formats/BuiltInFormats.h"
#include "formats/NImageFileANI.h"
#include "formats/NImageFileICO.h"
#include "platform/kernel/Utf.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
constexpr uint32_t kMaxFuzzPages = 8;

template <typename Format> void LoadPages(const std::u16string& path)
{
    Format file;
    for (uint32_t page = 0; page < kMaxFuzzPages; ++page)
    {
        file.SetPage(page);
        if (file.Load(path.c_str(), page == 0, false, nullptr) != 0 || page + 1 >= file.GetPageCount())
            break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterBuiltInFormats(), true);
    (void)registered;
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tvq_fuzz_ico_" + std::to_string(::getpid()))).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
    const std::u16string wide = Utf8ToUtf16(path);
    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0)
        LoadPages<NImageFileANI>(wide);
    else
        LoadPages<NImageFileICO>(wide);
    ::unlink(path.c_str());
    return 0;
}
