// Initialization files are outside data: any bytes parse, every lookup stays in bounds, and a
// file written back reads as the same lines.
#include "platform/kernel/IniFile.h"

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
    using namespace tvq::ini;
    IniFile file = IniFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& name : file.SectionNames())
    {
        auto section = file.FindSection(name);
        Require(section.has_value());
        for (const Line* key : file.Keys(*section))
            Require(file.FindKey(*section, key->name) != nullptr);
    }
    file.Set(u"TVQ", u"Key", u"value");
    Require(file.FindSection(u"TVQ").has_value());
    std::string written = file.Serialize();
    IniFile again = IniFile::Parse(written);
    Require(again.lines.size() == file.lines.size());
    for (size_t i = 0; i < file.lines.size(); ++i)
        Require(again.lines[i].text == file.lines[i].text);
    again.RemoveSection(u"TVQ");
    return 0;
}
