// The output device, the device lists and the capture format codes.
#include "media/NDirectSound.h"

#include "base/NLogMessage.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/WStr.h"

namespace
{
constexpr DWORD kPrimaryFormatBytes = 18;

using Enumeration = HRESULT (*)(LPDSENUMCALLBACKW callback, LPVOID context);

// The enumeration of dsound.dll by ordinal (3: output, 8: capture), bound at first use.
Enumeration EnumerationOf(WORD ordinal)
{
    static HMODULE const library = LoadLibraryW(u"dsound.dll");
    if (!library)
        return nullptr;
    return reinterpret_cast<Enumeration>(GetProcAddress(library, reinterpret_cast<LPCSTR>(uintptr_t(ordinal))));
}

struct DeviceMatch
{
    const WCHAR* description;
    bool found = false;
    GUID guid{};
};

int CompareNoCase(const WCHAR* a, const WCHAR* b)
{
    for (;; ++a, ++b)
    {
        const WCHAR x = (*a >= u'a' && *a <= u'z') ? WCHAR(*a - 32) : *a;
        const WCHAR y = (*b >= u'a' && *b <= u'z') ? WCHAR(*b - 32) : *b;
        if (x != y || !x)
            return int(x) - int(y);
    }
}
} // namespace

bool NDSoundUtils::ShowError(HRESULT hr, const WCHAR* text)
{
    if (text)
        ShowNLogMessage(u"NDSoundUtils Error: 0x%2x | %s", unsigned(hr), text);
    else
        ShowNLogMessage(u"NDSoundUtils Unknown Error");
    return false;
}

NDirectSound::NDirectSound(HWND window, DWORD level, bool with3D) : m_3d(with3D)
{
    HRESULT hr = CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_ds));
    if (FAILED(hr))
    {
        NDSoundUtils::ShowError(hr, u"CLSID_DirectSound8");
        return;
    }
    if (FAILED(hr = m_ds->Initialize(nullptr)))
    {
        NDSoundUtils::ShowError(hr, u"m_ds->Initialize");
        return;
    }
    if (FAILED(hr = m_ds->SetCooperativeLevel(window, level)))
    {
        NDSoundUtils::ShowError(hr, u"SetCooperativeLevel");
        return;
    }
    DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME | (with3D ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN);
    if (FAILED(hr = m_ds->CreateSoundBuffer(&description, &m_primary, nullptr)))
    {
        NDSoundUtils::ShowError(hr, u"CreateSoundBuffer Primary");
        return;
    }
    if (level == DSSCL_EXCLUSIVE)
    {
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        m_primary->SetFormat(&format); // the device's own format stays when it refuses this one
    }
    if (FAILED(hr = m_primary->GetFormat(&m_format, kPrimaryFormatBytes, nullptr)))
    {
        NDSoundUtils::ShowError(hr, u"m_primary->GetFormat");
        return;
    }
    if (with3D && FAILED(hr = m_primary->QueryInterface(IID_PPV_ARGS(&m_listener))))
        NDSoundUtils::ShowError(hr, u"IID_IDirectSound3DListener8");
}

NDirectSound::~NDirectSound()
{
    if (m_3d && m_listener)
        m_listener->Release();
    if (m_primary)
        m_primary->Release();
    if (m_ds)
        m_ds->Release();
}

DWORD FormatCodeToWaveFormat(DWORD code, WAVEFORMATEX* format)
{
    static const DWORD kRates[4] = {11025, 22050, 44100, 48000};
    int bit = -1;
    for (int i = 0; i < 16; ++i)
        if (code == (1u << i))
            bit = i;
    if (bit < 0)
        bit = 11; // WAVE_FORMAT_4S16
    WAVEFORMATEX made{};
    made.wFormatTag = WAVE_FORMAT_PCM;
    made.nSamplesPerSec = kRates[bit / 4];
    made.nChannels = WORD(bit % 2 + 1);
    made.wBitsPerSample = WORD(bit % 4 >= 2 ? 16 : 8);
    made.nBlockAlign = WORD(made.nChannels * made.wBitsPerSample / 8);
    made.nAvgBytesPerSec = made.nSamplesPerSec * made.nBlockAlign;
    made.cbSize = 0;
    if (format)
        *format = made;
    return made.nAvgBytesPerSec;
}

BOOL AddDeviceName(GUID*, LPCWSTR description, LPCWSTR, LPVOID context)
{
    static_cast<std::vector<NString>*>(context)->emplace_back(description ? description : u"");
    return TRUE;
}

BOOL MatchDeviceName(GUID* device, LPCWSTR description, LPCWSTR, LPVOID context)
{
    auto* match = static_cast<DeviceMatch*>(context);
    if (description && CompareNoCase(description, match->description) == 0)
    {
        match->found = device != nullptr;
        match->guid = device ? *device : GUID{};
    }
    return TRUE;
}

void EnumerateOutputDevices(std::vector<NString>& list)
{
    if (const Enumeration enumerate = EnumerationOf(3))
        enumerate(AddDeviceName, &list);
}

void EnumerateCaptureDevices(std::vector<NString>& list)
{
    if (const Enumeration enumerate = EnumerationOf(8))
        enumerate(AddDeviceName, &list);
}

std::unique_ptr<GUID> FindCaptureDevice(const WCHAR* description)
{
    if (!description)
        return nullptr;
    DeviceMatch match{description};
    if (const Enumeration enumerate = EnumerationOf(8))
        enumerate(MatchDeviceName, &match);
    return match.found ? std::make_unique<GUID>(match.guid) : nullptr;
}
