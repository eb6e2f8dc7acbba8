#pragma once
// DirectSound helpers: the errors shown to the user, the output device with its primary buffer,
// the lists of output and capture devices by description, and the capture formats by code.
#include "base/NString.h"
#include "platform/media/DirectSound.h"

#include <memory>
#include <vector>

namespace NDSoundUtils
{
// "NDSoundUtils Error: 0x%2x | %s" (or "NDSoundUtils Unknown Error" without a text) in the log
// and a message box; false.
bool ShowError(HRESULT hr, const WCHAR* text);
} // namespace NDSoundUtils

class NDirectSound
{
public:
    // Opens the default output device at the cooperative level; a failing step is shown and the
    // object stays as far as it got.
    NDirectSound(HWND window, DWORD level, bool with3D);
    ~NDirectSound();
    NDirectSound(const NDirectSound&) = delete;
    NDirectSound& operator=(const NDirectSound&) = delete;

    bool IsOpen() const { return m_primary != nullptr; }
    const WAVEFORMATEX& PrimaryFormat() const { return m_format; }

private:
    IDirectSound8* m_ds = nullptr;
    IDirectSoundBuffer* m_primary = nullptr;
    WAVEFORMATEX m_format{};
    bool m_3d = false;
    IDirectSound3DListener8* m_listener = nullptr;
};

// The format of a capture format code (WAVE_FORMAT_1M08 ... WAVE_FORMAT_48S16); its average bytes
// per second. A code of no single format gives 44.1 kHz stereo 16-bit.
DWORD FormatCodeToWaveFormat(DWORD code, WAVEFORMATEX* format);

// Appends the description of every output, respectively capture, device in the order the system
// gives them (the primary device first).
void EnumerateOutputDevices(std::vector<NString>& list);
void EnumerateCaptureDevices(std::vector<NString>& list);
// The capture device whose description equals the text regardless of case (the last such one);
// null for no match or the default device.
std::unique_ptr<GUID> FindCaptureDevice(const WCHAR* description);

// The enumerations' callbacks: AddDeviceName appends to the std::vector<NString> of the context,
// MatchDeviceName remembers the device of the matching description; both always continue.
BOOL AddDeviceName(GUID* device, LPCWSTR description, LPCWSTR module, LPVOID context);
BOOL MatchDeviceName(GUID* device, LPCWSTR description, LPCWSTR module, LPVOID context);
