// The ISO 639 name tables are read from the system: any bytes parse and every name found has a
// code of its own.
#include "platform/kernel/LanguageNames.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto names =
        tvq::kernel::ParseLanguageNames(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [code, name] : names)
        if (code.empty() || name.empty())
            __builtin_trap();
    return 0;
}
