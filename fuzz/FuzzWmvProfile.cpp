// The Windows Media profile reader on hostile text: elements, attributes and numbers as the
// profile manager loads them. The seeds are profiles of ours, with and without sound.
#include "platform/kernel/Utf.h"
#include "platform/media/WindowsMedia.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string text = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
    IWMProfileManager* manager = nullptr;
    if (FAILED(WMCreateProfileManager(&manager)))
        return 0;
    IWMProfile* profile = nullptr;
    if (SUCCEEDED(manager->LoadProfileByData(text.c_str(), &profile)))
    {
        IWMWriter* writer = nullptr;
        if (SUCCEEDED(WMCreateWriter(nullptr, &writer)))
        {
            DWORD inputs = 0;
            writer->SetProfile(profile);
            writer->GetInputCount(&inputs);
            writer->Release();
        }
        profile->Release();
    }
    manager->Release();
    return 0;
}
