// The upload server's answer decides what is opened: any text must give a result, never a fault.
#include "exchange/UploadHandler.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string body;
    for (size_t i = 0; i + 1 < size; i += 2)
        body += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    NString link, error;
    if (ReadUploadAnswer(200, body, link, error) == UploadAnswer::Link)
    {
        const SYSTEMTIME utc{2026, 1, 0, 1, 0, 0, 0, 0};
        for (int provider = 0; provider <= 4; ++provider)
            BuildSharePageUrl(provider, link, u"a@b.org", utc);
    }
    return 0;
}
