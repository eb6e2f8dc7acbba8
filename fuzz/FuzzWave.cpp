// The WAVE reader on hostile bytes: a "WAV" resource, read through the memory file, its data
// chunk read whole in uneven pieces. The seeds are tiny files of ours.
#include "media/NWaveFile.h"
#include "platform/kernel/Resource.h"
#include "platform/kernel/WinError.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> bytes;
    bytes.assign(data, data + size);
    RegisterResource(nullptr, u"FUZZSOUND", u"WAV", bytes.data(), DWORD(bytes.size()));
    NWaveFile file;
    if (file.OpenForReading(u"FUZZSOUND") == S_OK)
    {
        BYTE buffer[1000];
        DWORD count = 0;
        while (file.Read(buffer, 997, &count) == S_OK && count > 0)
        {
        }
    }
    return 0;
}
