// The registry's hive file is outside data: whatever it holds, parsing ends, stays in bounds and
// either refuses the file or reads a hive that writes back to a file read the same way.
#include "platform/kernel/RegistryHive.h"

#include <cstdint>
#include <string>
#include <string_view>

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
    using namespace tvq::registry;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Key root;
    std::string reason;
    if (!ParseHive(text, root, &reason))
        return 0;
    std::string written = SerializeHive(root);
    Key again;
    Require(ParseHive(written, again, &reason));
    Require(SerializeHive(again) == written);
    return 0;
}
