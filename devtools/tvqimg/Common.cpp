#include "devtools/tvqimg/Common.h"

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
    return end != text && *end == 0 && value >= low && value <= high;
}
