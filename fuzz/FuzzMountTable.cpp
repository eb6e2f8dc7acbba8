// The mount table's text is the kernel's, or a fake one's: any bytes parse, every mount point is
// absolute, and a table compared with itself changes nothing.
#include "platform/devices/DeviceEvents.h"

#include <cstdint>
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
    using namespace tvq::devices;
    const std::vector<std::string> points = MountPointsOf(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& point : points)
        Require(!point.empty() && point[0] == '/');
    Require(MountChanges(points, points).empty());
    Require(MountChanges({}, points).size() == points.size());
    return 0;
}
