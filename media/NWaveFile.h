#pragma once
// A RIFF WAVE file read or written through the multimedia file functions. A name that is no
// file is looked up among the program's "WAVE" and "WAV" resources for reading. Written files get
// "fmt ", "fact" and "data" chunks whose sizes are fixed by Close.
#include "platform/kernel/WinTypes.h"
#include "platform/media/Mmio.h"
#include "platform/kernel/WinError.h"
#include "platform/media/WaveFormat.h"

#include <vector>

#define WAVEFILE_READ 1
#define WAVEFILE_WRITE 0

class NWaveFile
{
public:
    NWaveFile();
    ~NWaveFile();
    NWaveFile(const NWaveFile&) = delete;
    NWaveFile& operator=(const NWaveFile&) = delete;

    // S_OK; E_FAIL for a failed file step or a file that is not WAVE; E_INVALIDARG for a missing
    // name when reading; in write mode the format (PCM: 16 bytes of it) is written as "fmt ".
    HRESULT Open(LPCWSTR name, const WAVEFORMATEX* format, DWORD mode);
    HRESULT OpenForReading(LPCWSTR name);
    HRESULT OpenForWriting(LPCWSTR name, WORD channels, WORD bitsPerSample, DWORD samplesPerSecond);

    // At most what is left of the data chunk; CO_E_NOTINITIALIZED without a file.
    HRESULT Read(BYTE* buffer, DWORD length, DWORD* count);
    HRESULT Write(UINT length, const BYTE* bytes, UINT* count);
    // The first part, and only when it was moved whole also the second: the two parts of a ring.
    DWORD ReadTwoParts(BYTE* buffer1, DWORD length1, BYTE* buffer2, DWORD length2);
    DWORD WriteTwoParts(const BYTE* bytes1, DWORD length1, const BYTE* bytes2, DWORD length2);

    HRESULT Rewind();
    HRESULT ReadHeader();
    HRESULT WriteHeader(const WAVEFORMATEX* format);
    HRESULT Close();

    // The format block (18 bytes and its extra bytes), null without one.
    const WAVEFORMATEX* GetFormat() const;
    // The data chunk's size in bytes, as the file gives it.
    DWORD GetSize() const { return m_dwSize; }
    bool IsOpen() const { return m_hmmio != nullptr; }

private:
    HRESULT OpenReading(LPCWSTR name);
    HRESULT OpenWriting(LPCWSTR name, const WAVEFORMATEX* format);
    bool OpenResource(LPCWSTR name);
    // Closes the handle and forgets the format after a failure.
    HRESULT Fail();

    std::vector<BYTE> m_format;
    HMMIO m_hmmio = nullptr;
    MMCKINFO m_ck{};     // the "data" chunk; in read mode its size counts the bytes left
    MMCKINFO m_ckRiff{}; // the RIFF chunk
    DWORD m_dwSize = 0;
    MMIOINFO m_mmioinfoOut{};
    DWORD m_dwFlags = WAVEFILE_READ;
    std::vector<BYTE> m_resource; // the copy of a resource's bytes that a memory file reads
};
