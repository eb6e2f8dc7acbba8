// Audio extraction: the source reader's PCM samples copied behind a WAV header whose sizes are
// patched at the end.
#include "media/AudioExtraction.h"

#include "base/NLogMessage.h"
#include "platform/kernel/File.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/media/AudioSampleReader.h"
#include "platform/media/MediaFoundation.h"
#include "platform/media/WaveFormat.h"
#include "platform/ole/Com.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
using tvq::media::AudioOpenResult;
using tvq::media::AudioReadResult;
using tvq::media::AudioSampleReader;

// The source reader's answer for a stream it does not have.
constexpr HRESULT kNoSuchStream = HRESULT(0xC00D36B3L);

struct PcmSource
{
    AudioSampleReader reader;
    AudioOpenResult opened = AudioOpenResult::kCannotOpen;
};

HRESULT LastErrorResult()
{
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

HRESULT WriteFileChecked(HANDLE file, const void* bytes, DWORD count)
{
    DWORD written = 0;
    if (!WriteFile(file, bytes, count, &written, nullptr) || written != count)
        return LastErrorResult();
    return S_OK;
}

HRESULT WriteDwordAt(HANDLE file, LONG offset, DWORD value)
{
    if (SetFilePointer(file, offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return LastErrorResult();
    return WriteFileChecked(file, &value, 4);
}

// The first sound stream with PCM output; its format.
HRESULT SelectPcmAudioStream(const PcmSource& source, WAVEFORMATEX& format)
{
    if (source.opened != AudioOpenResult::kOpened)
        return kNoSuchStream;
    const tvq::media::PcmFormat& pcm = source.reader.Format();
    format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(pcm.channels);
    format.nSamplesPerSec = DWORD(pcm.sampleRate);
    format.wBitsPerSample = WORD(pcm.bitsPerSample);
    format.nBlockAlign = WORD(pcm.channels * pcm.bitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
    return S_OK;
}

// "RIFF", 0, "WAVE", "fmt ", F, the F format bytes, "data", 0: F + 28 bytes.
HRESULT WriteWavHeader(HANDLE file, const WAVEFORMATEX& format, DWORD& headerSize)
{
    const DWORD formatSize = DWORD(sizeof(WAVEFORMATEX)) + format.cbSize;
    const DWORD zero = 0;
    HRESULT hr = S_OK;
    const auto put = [&](const void* bytes, DWORD count) {
        if (SUCCEEDED(hr))
            hr = WriteFileChecked(file, bytes, count);
    };
    put("RIFF", 4);
    put(&zero, 4);
    put("WAVEfmt ", 8);
    put(&formatSize, 4);
    put(&format, formatSize);
    put("data", 4);
    put(&zero, 4);
    headerSize = formatSize + 28;
    return hr;
}

DWORD MaxWavDataSize(const WAVEFORMATEX& format, DWORD headerSize, DWORD milliseconds)
{
    uint64_t bytes = uint64_t(format.nAvgBytesPerSec) * milliseconds / 1000;
    bytes = std::min<uint64_t>(bytes, UINT32_MAX - headerSize);
    if (format.nBlockAlign > 0)
        bytes -= bytes % format.nBlockAlign;
    return DWORD(bytes);
}

HRESULT CopyPcmSamples(PcmSource& source, HANDLE file, DWORD limit, DWORD& dataSize)
{
    dataSize = 0;
    std::vector<uint8_t> samples;
    HRESULT hr = S_OK;
    while (dataSize < limit)
    {
        const AudioReadResult read = source.reader.Read(samples);
        // One format per WAV file: a change of it ends the sound as the end does.
        if (read == AudioReadResult::kEnded || read == AudioReadResult::kFormatChanged)
            break;
        if (read == AudioReadResult::kFailed)
        {
            hr = E_FAIL;
            break;
        }
        const DWORD count = DWORD(std::min<uint64_t>(samples.size(), limit - dataSize));
        hr = WriteFileChecked(file, samples.data(), count);
        if (FAILED(hr))
            break;
        dataSize += count;
    }
    std::printf("Wrote %d bytes of audio data.\n", int(dataSize));
    return hr;
}

HRESULT PatchWavSizes(HANDLE file, DWORD headerSize, DWORD dataSize)
{
    HRESULT hr = WriteDwordAt(file, LONG(headerSize - 4), dataSize);
    if (SUCCEEDED(hr))
        hr = WriteDwordAt(file, 4, dataSize + headerSize - 8);
    return hr;
}

HRESULT WritePcmWavFile(PcmSource& source, HANDLE file, DWORD milliseconds)
{
    WAVEFORMATEX format{};
    HRESULT hr = SelectPcmAudioStream(source, format);
    if (FAILED(hr))
        return hr;
    DWORD headerSize = 0;
    hr = WriteWavHeader(file, format, headerSize);
    if (FAILED(hr))
        return hr;
    const DWORD limit = MaxWavDataSize(format, headerSize, milliseconds);
    DWORD dataSize = 0;
    hr = CopyPcmSamples(source, file, limit, dataSize);
    if (FAILED(hr))
        return hr;
    return PatchWavSizes(file, headerSize, dataSize);
}
} // namespace

bool ExtractAudioToWav(const WCHAR* inputPath, const WCHAR* outputPath, DWORD maxMilliseconds)
{
    if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_LITE)))
        return false;
    PcmSource source;
    source.opened = inputPath ? source.reader.Open(Utf16ToPathBytes(U16View(inputPath))) : AudioOpenResult::kCannotOpen;
    if (source.opened == AudioOpenResult::kCannotOpen)
    {
        WriteNLogMessage(u"Error opening input file: %s", inputPath ? inputPath : u"");
        MFShutdown();
        return false;
    }
    HANDLE file = outputPath ? CreateFileW(outputPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr)
                             : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE)
    {
        MFShutdown();
        WriteNLogMessage(u"Cannot create output file: %s", outputPath ? outputPath : u"");
        return false;
    }
    const HRESULT hr = WritePcmWavFile(source, file, maxMilliseconds);
    if (FAILED(hr))
        WriteNLogMessage(u"Failed, hr = 0x%X\n", unsigned(hr));
    const bool closed = CloseHandle(file) != FALSE;
    MFShutdown();
    return SUCCEEDED(hr) && closed;
}
