// Desktop entries are outside data: any bytes read as an entry, and the program of any Exec line
// is taken out within its bounds.
#include "platform/shell/InstalledPrograms.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tvq::shell::DesktopEntryLaunch launch = tvq::shell::ReadDesktopEntryLaunch(text);
    if (tvq::shell::ExecProgram(launch.exec).size() > launch.exec.size())
        __builtin_trap();
    if (tvq::shell::ExecProgram(text).size() > text.size())
        __builtin_trap();
    return 0;
}
