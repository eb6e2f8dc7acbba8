#pragma once
// Sound recorded from a capture device into a WAV file or into memory: a looping buffer of four
// seconds whose halves are taken as they fill. The owner calls WriteBuffer (or GetBuffer) at least
// every two seconds of sound, or the buffer overwrites what was not taken.
#include "media/NWaveFile.h"
#include "platform/media/DirectSound.h"

#include <cstddef>

class NDirectSoundCapture
{
public:
    // Null: the default capture device.
    explicit NDirectSoundCapture(const GUID* device);
    explicit NDirectSoundCapture(std::nullptr_t) : NDirectSoundCapture(static_cast<const GUID*>(nullptr)) {}
    // Records from a capture object of the caller's, already initialised (a reference is taken).
    explicit NDirectSoundCapture(IDirectSoundCapture* capture);
    ~NDirectSoundCapture();
    NDirectSoundCapture(const NDirectSoundCapture&) = delete;
    NDirectSoundCapture& operator=(const NDirectSoundCapture&) = delete;

    // Records in the format of the code (or the nearest the device offers) into the WAV file,
    // or into memory without a path.
    bool StartCapture(const WCHAR* wavPath, DWORD formatCode);
    void StopCapture();
    void PauseCapture();
    void ResumeCapture();
    // Writes the half that filled; forced: everything captured and not yet written.
    void WriteBuffer(bool forced);
    // The same into a new array the caller frees with delete[]; null and 0 when nothing is due.
    void GetBuffer(BYTE** bytes, DWORD* length, bool forced);

    bool IsCapturing() const { return m_buffer != nullptr; }
    const WAVEFORMATEX& Format() const { return m_format; }

private:
    // The region due: a filled half, or forced everything from the pending half to the read position.
    bool DueRegion(bool forced, DWORD& offset, DWORD& bytes);
    void ReleaseBuffer();

    IDirectSoundCapture* m_capture = nullptr;
    IDirectSoundCaptureBuffer8* m_buffer = nullptr;
    NWaveFile m_wave;
    bool m_toFile = false;
    DWORD m_bufferSize = 0;
    int m_half = 0;
    WAVEFORMATEX m_format{};
};
