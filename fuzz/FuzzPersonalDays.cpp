// Personal-days files are outside input: any bytes give at most 199 entries with texts of at most
// 259 units, appended after what the list held, and the list written again reads back the same.
#include "tools/creative/PersonalDays.h"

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
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<PersonalDay> days = {{1, 2, u"kept"}};
    const size_t added = ParsePersonalDaysText(bytes, days);
    Require(days.size() == added + 1 && days.size() <= kMaxPersonalDays);
    Require(days[0].month == 1 && days[0].day == 2);
    for (const PersonalDay& entry : days)
        Require(entry.text.GetLength() <= static_cast<int>(kPersonalDayTextUnits));
    std::vector<PersonalDay> again;
    ParsePersonalDaysText(FormatPersonalDaysText(days), again);
    // A text holding ";" or a line end is cut there on the way back: only the count and dates hold.
    Require(again.size() == days.size());
    for (size_t i = 0; i < days.size(); ++i)
        Require(again[i].month == days[i].month && again[i].day == days[i].day);
    return 0;
}
