// Capture into a four-second looping buffer, its halves written to a WAV file or handed out.
#include "media/NDirectSoundCapture.h"

#include "media/NDirectSound.h"

#include <cstring>

NDirectSoundCapture::NDirectSoundCapture(const GUID* device)
{
    HRESULT hr = CoCreateInstance(CLSID_DirectSoundCapture8, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_capture));
    if (FAILED(hr))
    {
        NDSoundUtils::ShowError(hr, u"NDirectSoundCapture Create");
        return;
    }
    if (FAILED(hr = m_capture->Initialize(device)))
        NDSoundUtils::ShowError(hr, u"NDirectSoundCapture Initialize - Invalid Device");
}

NDirectSoundCapture::NDirectSoundCapture(IDirectSoundCapture* capture) : m_capture(capture)
{
    if (m_capture)
        m_capture->AddRef();
}

NDirectSoundCapture::~NDirectSoundCapture()
{
    StopCapture();
    if (m_capture)
        m_capture->Release();
}

void NDirectSoundCapture::ReleaseBuffer()
{
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
}

bool NDirectSoundCapture::StartCapture(const WCHAR* wavPath, DWORD formatCode)
{
    StopCapture();
    if (!m_capture)
        return NDSoundUtils::ShowError(E_POINTER, u"StartCapture GetCaps");
    DSCCAPS caps{};
    caps.dwSize = sizeof caps;
    HRESULT hr = m_capture->GetCaps(&caps);
    if (FAILED(hr))
        return NDSoundUtils::ShowError(hr, u"StartCapture GetCaps");
    DWORD code = formatCode;
    if (!(caps.dwFormats & code))
    {
        if (code == WAVE_FORMAT_2M08)
            code = (caps.dwFormats & WAVE_FORMAT_2S08) ? WAVE_FORMAT_2S08 : WAVE_FORMAT_2S16;
        if (!(caps.dwFormats & code))
            code = WAVE_FORMAT_4S16;
    }
    FormatCodeToWaveFormat(code, &m_format);
    m_bufferSize = 4 * m_format.nAvgBytesPerSec;
    DSCBUFFERDESC description{sizeof(DSCBUFFERDESC), 0, m_bufferSize, 0, &m_format, 0, nullptr};
    m_half = 0;
    IDirectSoundCaptureBuffer* buffer = nullptr;
    if (FAILED(hr = m_capture->CreateCaptureBuffer(&description, &buffer, nullptr)))
        return NDSoundUtils::ShowError(hr, u"StartCapture: Create CaptureBuffer");
    hr = buffer->QueryInterface(IID_PPV_ARGS(&m_buffer));
    buffer->Release();
    if (FAILED(hr))
        return NDSoundUtils::ShowError(hr, u"StartCapture: IDirectSoundCaptureBuffer8");
    m_toFile = false;
    if (wavPath)
    {
        // Recording into a file that cannot be made would lose the sound: that is a failure.
        if (FAILED(hr = m_wave.OpenForWriting(wavPath, m_format.nChannels, m_format.wBitsPerSample,
                                              m_format.nSamplesPerSec)))
        {
            ReleaseBuffer();
            return NDSoundUtils::ShowError(hr, u"StartCapture: OpenForWriting");
        }
        m_toFile = true;
    }
    if (FAILED(hr = m_buffer->Start(DSCBSTART_LOOPING)))
    {
        if (m_toFile)
            m_wave.Close();
        m_toFile = false;
        ReleaseBuffer();
        return NDSoundUtils::ShowError(hr, u"StartCapture: Start");
    }
    return true;
}

bool NDirectSoundCapture::DueRegion(bool forced, DWORD& offset, DWORD& bytes)
{
    DWORD capture = 0, read = 0;
    if (FAILED(m_buffer->GetCurrentPosition(&capture, &read)))
        return false;
    const DWORD half = m_bufferSize / 2;
    offset = DWORD(m_half) * half;
    if (forced)
    {
        // Everything from the pending half up to the read position, across the ring's end.
        bytes = read >= offset ? read - offset : m_bufferSize - offset + read;
        return bytes > 0;
    }
    const bool complete = m_half == 0 ? (capture >= half && read >= half) : (capture < half && read < half);
    bytes = half;
    return complete;
}

void NDirectSoundCapture::WriteBuffer(bool forced)
{
    if (!m_buffer || !m_toFile)
        return;
    DWORD offset = 0, bytes = 0;
    if (!DueRegion(forced, offset, bytes))
        return;
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    if (FAILED(m_buffer->Lock(offset, bytes, &part1, &bytes1, &part2, &bytes2, 0)))
        NDSoundUtils::ShowError(E_FAIL, u"WriteBuffer: PufferLock");
    else
    {
        m_wave.WriteTwoParts(static_cast<const BYTE*>(part1), bytes1, static_cast<const BYTE*>(part2), bytes2);
        if (FAILED(m_buffer->Unlock(part1, bytes1, part2, bytes2)))
            NDSoundUtils::ShowError(E_FAIL, u"WriteBuffer: PufferUnlock");
    }
    m_half = 1 - m_half;
}

void NDirectSoundCapture::GetBuffer(BYTE** bytesOut, DWORD* length, bool forced)
{
    if (bytesOut)
        *bytesOut = nullptr;
    if (length)
        *length = 0;
    if (!m_buffer || m_toFile || !bytesOut || !length)
        return;
    DWORD offset = 0, bytes = 0;
    if (!DueRegion(forced, offset, bytes))
        return;
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    if (FAILED(m_buffer->Lock(offset, bytes, &part1, &bytes1, &part2, &bytes2, 0)))
        NDSoundUtils::ShowError(E_FAIL, u"GetBuffer: PufferLock");
    else
    {
        BYTE* copy = new BYTE[bytes1 + bytes2];
        std::memcpy(copy, part1, bytes1);
        if (bytes2)
            std::memcpy(copy + bytes1, part2, bytes2);
        *bytesOut = copy;
        *length = bytes1 + bytes2;
        if (FAILED(m_buffer->Unlock(part1, bytes1, part2, bytes2)))
            NDSoundUtils::ShowError(E_FAIL, u"GetBuffer: PufferUnlock");
    }
    m_half = 1 - m_half;
}

void NDirectSoundCapture::StopCapture()
{
    if (!m_buffer)
        return;
    m_buffer->Stop();
    if (m_toFile)
    {
        WriteBuffer(true);
        m_wave.Close();
        m_toFile = false;
    }
    ReleaseBuffer();
}

void NDirectSoundCapture::PauseCapture()
{
    if (!m_buffer)
        return;
    m_buffer->Stop();
    if (m_toFile)
        WriteBuffer(false);
}

void NDirectSoundCapture::ResumeCapture()
{
    if (m_buffer)
        m_buffer->Start(DSCBSTART_LOOPING);
}
