#pragma once
// The names a resource script may use without defining them: the documented values of the
// window, dialog and control styles, virtual keys, dialog results and resource types.
#include <cstdint>
#include <optional>
#include <string_view>

namespace rescomp
{
std::optional<std::uint32_t> BuiltInSymbol(std::string_view name);
}
