// Lists of files are outside input: any bytes, read as a playlist and as a slideshow list, give
// paths that fit the program's 260-unit buffers and hold no NUL.
#include "browser/ListFile.h"

#include "platform/kernel/Utf.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void RequireFit(const std::vector<std::u16string>& paths)
{
    for (const std::u16string& path : paths)
    {
        Require(!path.empty() && path.size() < 260);
        Require(path.find(u'\0') == std::u16string::npos);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RequireFit(M3uListPaths(bytes));

    static const std::string list = "/tmp/fuzz-listfile-" + std::to_string(::getpid()) + ".qsllist";
    std::ofstream(list, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::vector<std::u16string> paths = SlideShowListPaths(Utf8ToUtf16(list));
    RequireFit(paths);
    ::unlink(list.c_str());
    return 0;
}
