// The program's arguments are outside input: any bytes, split at NUL into arguments, give a
// request whose paths are absolute or empty and fit the program's 260-unit buffers.
#include "app/StartupCommandLine.h"

#include "platform/kernel/Utf.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void RequireFits(const std::u16string& path)
{
    Require(path.size() < 260);
    Require(path.empty() || path[0] == u'/');
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::u16string> arguments;
    size_t start = 0;
    while (start <= bytes.size())
    {
        const size_t end = std::min(bytes.find('\0', start), bytes.size());
        arguments.push_back(Utf8ToUtf16(bytes.substr(start, end - start)));
        start = end + 1;
    }
    // Nothing of the request names an existing file outside the start folder's tree on purpose; the
    // start folder itself need not exist.
    const StartupRequest request = ReadStartupArguments(arguments, u"/nonexistent/start");
    RequireFits(request.path);
    RequireFits(request.browserFolder);
    RequireFits(request.slideShowFolder);
    return 0;
}
