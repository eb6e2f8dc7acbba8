// Parses arbitrary bytes as a language file and looks up every entry it yields.
#include "base/NLanguage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file is read as little-endian 16-bit units; an odd last byte is ignored.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

    NLanguage language;
    language.LoadFromUnits(units.data(), units.size());
    std::vector<NString> items;
    for (const NLanguageSection& section : language.sections)
    {
        if (section.keys.size() != section.values.size() ||
            section.keys.size() != section.defaultTexts.size())
            __builtin_trap();
        for (const NString& key : section.keys)
        {
            NString text = language.GetText(section.name, key, true);
            NLanguage::SplitList(text, items);
            NLanguage::SplitList(language.GetDefaultText(section.name, key), items);
            NString stored = NLanguage::EscapeText(text);
            (void)language.HasKey(section.name, key);
        }
    }
    return 0;
}
