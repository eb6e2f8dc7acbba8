// A cache record's location text is read back from a file on disk: any text gives a position or
// none, and a city or none, never a crash or a read out of bounds. The bytes are UTF-16 units.
#include "browser/FolderLoader.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * 2);
    // Narrow seeds are taken as 8-bit text as well.
    const std::u16string narrow(data, data + size);
    for (const std::u16string* candidate : {static_cast<const std::u16string*>(&text), &narrow})
    {
        const std::u16string whole = candidate->substr(0, candidate->find(u'\0'));
        double latitude = 0, longitude = 0;
        if (ParseUnresolvedLocation(whole.c_str(), latitude, longitude))
            FormatUnresolvedLocation(latitude, longitude);
        LocationCity(whole.c_str());
    }
    return 0;
}
