/*
 * Turns the verbs' raw arguments into text and range-checked numbers, prints load and save
 * failures in one form, and resets groups of text settings in the program's global settings record
 * through the settings catalogue.
 */
#include "devtools/tvqimg/Common.h"

#include "base/AppSettingsCatalogue.h"
#include "platform/kernel/Utf.h"

#include <cstdio>
#include <cstdlib>

std::u16string Wide(const char* text)
{
    return Utf8ToUtf16(text);
}

int Fail(NImageFileResult result, const char* what)
{
    std::fprintf(stderr, "tvqimg: %s: result=%d (%s)\n", what, result,
                 Utf16ToUtf8(U16View(ImageFileErrorName(result))).c_str());
    return 1;
}

bool ParseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    // "" fails because nothing was consumed, "12x" because text remains. `value` is overwritten
    // even when the answer is false.
    return end != text && *end == 0 && value >= low && value <= high;
}

void UseTextSettingDefaults(const char16_t* prefix)
{
    const std::u16string_view start(prefix);
    for (const AppSettingDefinition& row : GetAppSettingsCatalogue())
    {
        const bool text = row.kind == SettingKind::Text || row.kind == SettingKind::ScrambledText;
        if (text && std::u16string_view(row.name).starts_with(start))
            *static_cast<NString*>(row.field(AppSettings)) = row.defaultText ? row.defaultText : u"";
    }
}
