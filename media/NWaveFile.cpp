// Reading and writing WAVE files chunk by chunk.
#include "media/NWaveFile.h"

#include "platform/kernel/Resource.h"
#include "platform/kernel/WinError.h"
#include "platform/ole/Com.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr DWORD kPcmFormatBytes = 16;

// The bytes of the format block that "fmt " holds: 16 for PCM, 18 and the extra bytes otherwise.
DWORD FormatChunkBytes(const WAVEFORMATEX& format)
{
    return format.wFormatTag == WAVE_FORMAT_PCM ? kPcmFormatBytes : DWORD(sizeof(WAVEFORMATEX)) + format.cbSize;
}
} // namespace

NWaveFile::NWaveFile() = default;

NWaveFile::~NWaveFile()
{
    Close();
}

const WAVEFORMATEX* NWaveFile::GetFormat() const
{
    return m_format.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(m_format.data());
}

HRESULT NWaveFile::OpenForReading(LPCWSTR name)
{
    return Open(name, nullptr, WAVEFILE_READ);
}

HRESULT NWaveFile::OpenForWriting(LPCWSTR name, WORD channels, WORD bitsPerSample, DWORD samplesPerSecond)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = samplesPerSecond;
    format.nBlockAlign = WORD(channels * bitsPerSample / 8);
    format.nAvgBytesPerSec = samplesPerSecond * format.nBlockAlign;
    format.wBitsPerSample = bitsPerSample;
    format.cbSize = 0;
    return Open(name, &format, WAVEFILE_WRITE);
}

HRESULT NWaveFile::Open(LPCWSTR name, const WAVEFORMATEX* format, DWORD mode)
{
    // A second open must not leave the first file's handle or sizes behind.
    if (m_hmmio)
        Close();
    m_dwFlags = mode;
    return mode == WAVEFILE_READ ? OpenReading(name) : OpenWriting(name, format);
}

HRESULT NWaveFile::OpenReading(LPCWSTR name)
{
    if (!name)
        return E_INVALIDARG;
    m_format.clear();
    m_hmmio = mmioOpenW(const_cast<LPWSTR>(name), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!m_hmmio && !OpenResource(name))
        return E_FAIL;
    if (FAILED(ReadHeader()))
        return Fail();
    if (FAILED(Rewind()))
        return Fail();
    return S_OK;
}

bool NWaveFile::OpenResource(LPCWSTR name)
{
    HRSRC found = FindResourceW(nullptr, name, u"WAVE");
    if (!found)
        found = FindResourceW(nullptr, name, u"WAV");
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const DWORD size = SizeofResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0 || size > DWORD(INT32_MAX))
        return false;
    m_resource.assign(static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + size);
    MMIOINFO memory{};
    memory.fccIOProc = FOURCC_MEM;
    memory.cchBuffer = LONG(size);
    memory.pchBuffer = reinterpret_cast<HPSTR>(m_resource.data());
    m_hmmio = mmioOpenW(nullptr, &memory, MMIO_ALLOCBUF | MMIO_READ);
    if (!m_hmmio)
        m_resource.clear();
    return m_hmmio != nullptr;
}

HRESULT NWaveFile::OpenWriting(LPCWSTR name, const WAVEFORMATEX* format)
{
    if (!name || !format)
        return E_INVALIDARG;
    m_hmmio = mmioOpenW(const_cast<LPWSTR>(name), nullptr, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE);
    if (!m_hmmio)
        return E_FAIL;
    if (FAILED(WriteHeader(format)) || FAILED(Rewind()))
    {
        mmioClose(m_hmmio, 0);
        m_hmmio = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT NWaveFile::Fail()
{
    if (m_hmmio)
        mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
    m_format.clear();
    m_resource.clear();
    m_dwSize = 0;
    return E_FAIL;
}

HRESULT NWaveFile::ReadHeader()
{
    if (!m_hmmio)
        return CO_E_NOTINITIALIZED;
    if (mmioDescend(m_hmmio, &m_ckRiff, nullptr, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    if (m_ckRiff.ckid != FOURCC_RIFF || m_ckRiff.fccType != mmioFOURCC('W', 'A', 'V', 'E'))
        return E_FAIL;
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(m_hmmio, &chunk, &m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return E_FAIL;
    if (chunk.cksize < kPcmFormatBytes)
        return E_FAIL;
    WAVEFORMATEX head{};
    if (mmioRead(m_hmmio, reinterpret_cast<HPSTR>(&head), LONG(kPcmFormatBytes)) != LONG(kPcmFormatBytes))
        return E_FAIL;
    // A format without channels, rate or block size gives no sound a caller could step through.
    if (head.nChannels == 0 || head.nSamplesPerSec == 0 || head.nBlockAlign == 0)
        return E_FAIL;
    WORD extra = 0;
    // A 16-byte block of another tag has no extra-size field: it has no extra bytes then.
    if (head.wFormatTag != WAVE_FORMAT_PCM && chunk.cksize >= sizeof(WAVEFORMATEX))
    {
        if (mmioRead(m_hmmio, reinterpret_cast<HPSTR>(&extra), 2) != 2)
            return E_FAIL;
        // The extra bytes must lie inside the chunk, not in what follows it.
        if (DWORD(sizeof(WAVEFORMATEX)) + extra > chunk.cksize)
            return E_FAIL;
    }
    head.cbSize = extra;
    m_format.assign(sizeof(WAVEFORMATEX) + extra, 0);
    std::memcpy(m_format.data(), &head, sizeof(WAVEFORMATEX));
    if (extra > 0 &&
        mmioRead(m_hmmio, reinterpret_cast<HPSTR>(m_format.data() + sizeof(WAVEFORMATEX)), extra) != LONG(extra))
        return E_FAIL;
    if (mmioAscend(m_hmmio, &chunk, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    return S_OK;
}

HRESULT NWaveFile::WriteHeader(const WAVEFORMATEX* format)
{
    if (!m_hmmio)
        return CO_E_NOTINITIALIZED;
    if (!format)
        return E_INVALIDARG;
    m_ckRiff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    m_ckRiff.cksize = 0;
    if (mmioCreateChunk(m_hmmio, &m_ckRiff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
        return E_FAIL;
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    chunk.cksize = kPcmFormatBytes;
    if (mmioCreateChunk(m_hmmio, &chunk, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    const LONG bytes = LONG(FormatChunkBytes(*format));
    if (mmioWrite(m_hmmio, reinterpret_cast<const char*>(format), bytes) != bytes)
        return E_FAIL;
    if (mmioAscend(m_hmmio, &chunk, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    MMCKINFO fact{};
    fact.ckid = mmioFOURCC('f', 'a', 'c', 't');
    fact.cksize = 0;
    if (mmioCreateChunk(m_hmmio, &fact, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    const DWORD unknownLength = 0xFFFFFFFFu;
    if (mmioWrite(m_hmmio, reinterpret_cast<const char*>(&unknownLength), 4) != 4)
        return E_FAIL;
    if (mmioAscend(m_hmmio, &fact, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    m_format.assign(reinterpret_cast<const BYTE*>(format),
                    reinterpret_cast<const BYTE*>(format) + sizeof(WAVEFORMATEX) +
                        (format->wFormatTag == WAVE_FORMAT_PCM ? 0 : format->cbSize));
    if (format->wFormatTag == WAVE_FORMAT_PCM)
        reinterpret_cast<WAVEFORMATEX*>(m_format.data())->cbSize = 0;
    return S_OK;
}

HRESULT NWaveFile::Rewind()
{
    if (!m_hmmio)
        return CO_E_NOTINITIALIZED;
    if (m_dwFlags == WAVEFILE_READ)
    {
        if (mmioSeek(m_hmmio, LONG(m_ckRiff.dwDataOffset + 4), SEEK_SET) < 0)
            return E_FAIL;
        m_ck = {};
        m_ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
        if (mmioDescend(m_hmmio, &m_ck, &m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
            return E_FAIL;
        m_dwSize = m_ck.cksize;
        return S_OK;
    }
    m_ck = {};
    m_ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
    m_ck.cksize = 0;
    if (mmioCreateChunk(m_hmmio, &m_ck, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    if (mmioGetInfo(m_hmmio, &m_mmioinfoOut, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    return S_OK;
}

HRESULT NWaveFile::Read(BYTE* buffer, DWORD length, DWORD* count)
{
    if (!m_hmmio)
        return CO_E_NOTINITIALIZED;
    if (!buffer || !count)
        return E_INVALIDARG;
    *count = 0;
    MMIOINFO in{};
    if (mmioGetInfo(m_hmmio, &in, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    const DWORD wanted = std::min(length, m_ck.cksize);
    m_ck.cksize -= wanted;
    DWORD done = 0;
    while (done < wanted)
    {
        if (in.pchNext == in.pchEndRead)
        {
            if (mmioAdvance(m_hmmio, &in, MMIO_READ) != MMSYSERR_NOERROR || in.pchNext == in.pchEndRead)
                return E_FAIL;
        }
        const DWORD n = std::min<DWORD>(wanted - done, DWORD(in.pchEndRead - in.pchNext));
        std::memcpy(buffer + done, in.pchNext, n);
        in.pchNext += n;
        done += n;
    }
    if (mmioSetInfo(m_hmmio, &in, 0) != MMSYSERR_NOERROR)
        return E_FAIL;
    *count = done;
    return S_OK;
}

HRESULT NWaveFile::Write(UINT length, const BYTE* bytes, UINT* count)
{
    if (!m_hmmio)
        return CO_E_NOTINITIALIZED;
    if (!count || (length > 0 && !bytes))
        return E_INVALIDARG;
    *count = 0;
    while (*count < length)
    {
        if (m_mmioinfoOut.pchNext == m_mmioinfoOut.pchEndWrite)
        {
            m_mmioinfoOut.dwFlags |= MMIO_DIRTY;
            if (mmioAdvance(m_hmmio, &m_mmioinfoOut, MMIO_WRITE) != MMSYSERR_NOERROR)
                return E_FAIL;
        }
        const UINT n = std::min<UINT>(length - *count, UINT(m_mmioinfoOut.pchEndWrite - m_mmioinfoOut.pchNext));
        std::memcpy(m_mmioinfoOut.pchNext, bytes + *count, n);
        m_mmioinfoOut.pchNext += n;
        // What the buffer held beyond the written bytes is the file's: keep it counted.
        m_mmioinfoOut.pchEndRead = std::max(m_mmioinfoOut.pchEndRead, m_mmioinfoOut.pchNext);
        *count += n;
    }
    return S_OK;
}

DWORD NWaveFile::ReadTwoParts(BYTE* buffer1, DWORD length1, BYTE* buffer2, DWORD length2)
{
    DWORD first = 0;
    if (FAILED(Read(buffer1, length1, &first)))
        return 0;
    DWORD second = 0;
    if (first == length1 && buffer2 && length2 > 0 && FAILED(Read(buffer2, length2, &second)))
        second = 0;
    return first + second;
}

DWORD NWaveFile::WriteTwoParts(const BYTE* bytes1, DWORD length1, const BYTE* bytes2, DWORD length2)
{
    UINT first = 0;
    if (FAILED(Write(length1, bytes1, &first)))
        return first;
    UINT second = 0;
    if (first == length1 && bytes2 && length2 > 0)
        Write(length2, bytes2, &second);
    return first + second;
}

HRESULT NWaveFile::Close()
{
    if (!m_hmmio)
        return CO_E_NOTINITIALIZED;
    if (m_dwFlags == WAVEFILE_READ)
    {
        mmioClose(m_hmmio, 0);
        m_hmmio = nullptr;
        m_resource.clear();
        return S_OK;
    }
    HMMIO file = m_hmmio;
    m_hmmio = nullptr;
    const auto fail = [file] {
        mmioClose(file, 0);
        return E_FAIL;
    };
    m_mmioinfoOut.dwFlags |= MMIO_DIRTY;
    if (mmioSetInfo(file, &m_mmioinfoOut, 0) != MMSYSERR_NOERROR)
        return fail();
    if (mmioAscend(file, &m_ck, 0) != MMSYSERR_NOERROR || mmioAscend(file, &m_ckRiff, 0) != MMSYSERR_NOERROR)
        return fail();
    m_dwSize = m_ck.cksize;
    if (mmioSeek(file, 0, SEEK_SET) < 0)
        return fail();
    MMCKINFO riff{};
    if (mmioDescend(file, &riff, nullptr, 0) != MMSYSERR_NOERROR)
        return fail();
    MMCKINFO fact{};
    fact.ckid = mmioFOURCC('f', 'a', 'c', 't');
    if (mmioDescend(file, &fact, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR)
    {
        const DWORD samples = 0;
        if (mmioWrite(file, reinterpret_cast<const char*>(&samples), 4) != 4 ||
            mmioAscend(file, &fact, 0) != MMSYSERR_NOERROR)
            return fail();
    }
    if (mmioAscend(file, &riff, 0) != MMSYSERR_NOERROR)
        return fail();
    return mmioClose(file, 0) == MMSYSERR_NOERROR ? S_OK : E_FAIL;
}
