// AVI video: the file, its compressed video stream and the frame slots of the pictures.
#include "media/NVideoFileAVI.h"

#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"
#include "platform/media/VideoFileWriter.h"
#include "platform/ole/Com.h"

#include <cstring>

NVideoFileAVI::~NVideoFileAVI()
{
    Close();
}

bool NVideoFileAVI::Fail(const WCHAR* text)
{
    m_status = text;
    return false;
}

bool NVideoFileAVI::Initialize(const WCHAR* path, int, int, int framesPerSecond, const VideoFileOptions& options)
{
    if (!m_comStarted)
        m_comStarted = SUCCEEDED(CoInitialize(nullptr));
    AVIFileInit();
    m_fps = framesPerSecond;
    m_fourCC = options.aviFourCC;
    m_path = path;
    m_status = u"Initialize started";
    return true;
}

bool NVideoFileAVI::SetVideoFormat(int width, int height, int bitsPerPixel)
{
    if (m_path.IsEmpty() || FAILED(AVIFileOpenW(&m_file, m_path, OF_CREATE | OF_WRITE, nullptr)))
        return Fail(u"Unable to Create the Movie File");
    m_info = {};
    m_info.fccType = streamtypeVIDEO;
    m_info.fccHandler = m_fourCC;
    m_info.dwScale = 1;
    m_info.dwRate = DWORD(m_fps);
    m_info.dwSuggestedBufferSize = DWORD(int64_t(width) * height * bitsPerPixel / 8);
    m_info.dwQuality = DWORD(-1);
    m_info.rcFrame = {0, 0, width, height};
    std::memcpy(m_info.szName, u"Video Stream", sizeof(u"Video Stream"));
    if (FAILED(AVIFileCreateStream(m_file, &m_stream, &m_info)))
        return Fail(u"Unable to Create Video Stream in the Movie File");
    m_options = {};
    m_options.fccType = streamtypeVIDEO;
    m_options.fccHandler = m_fourCC;
    m_options.dwKeyFrameEvery = 1;
    m_options.dwQuality = 0;
    m_options.dwFlags = AVICOMPRESSF_KEYFRAMES;
    if (FAILED(AVIMakeCompressedStream(&m_compressed, m_stream, &m_options, nullptr)))
        return Fail(u"Unable to Create Compressed Stream: Check your CODEC options");
    BITMAPINFOHEADER header{40, width, height, 1, WORD(bitsPerPixel), 0, DWORD(int64_t(width) * height * bitsPerPixel / 8),
                            0, 0, 0, 0};
    if (FAILED(AVIStreamSetFormat(m_compressed, 0, &header, sizeof header)))
        return Fail(u"Unable to Set Video Stream Format");
    m_frame = 0;
    m_writing = true;
    m_complete = true;
    return true;
}

bool NVideoFileAVI::WriteOneFrame(const BYTE* pixels, LONG size)
{
    if (FAILED(AVIStreamWrite(m_compressed, m_frame, 1, const_cast<BYTE*>(pixels), size, 0, nullptr, nullptr)))
    {
        m_status = u"Unable to Write Frame";
        m_complete = false;
        return false;
    }
    ++m_frame;
    return true;
}

bool NVideoFileAVI::WriteFrame(int width, int height, const BYTE* pixels, int bitsPerPixel, DWORD timeMs)
{
    if (!m_writing)
        return false;
    const LONG size = LONG(int64_t(width) * height * bitsPerPixel / 8);
    // The first picture is frame 0; each later one fills every slot before its own time.
    if (m_frame == 0)
        return WriteOneFrame(pixels, size);
    const LONG until = LONG(timeMs / 1000.0 * m_fps);
    while (m_frame < until)
        if (!WriteOneFrame(pixels, size))
            return false;
    return true;
}

bool NVideoFileAVI::End()
{
    if (m_compressed)
        AVIStreamRelease(m_compressed);
    if (m_stream)
        AVIStreamRelease(m_stream);
    if (m_file)
        AVIFileRelease(m_file);
    m_compressed = m_stream = nullptr;
    m_file = nullptr;
    const bool wasWriting = m_writing;
    m_writing = false;
    return wasWriting && m_complete;
}

void NVideoFileAVI::Close()
{
    End();
    AVIFileExit();
    if (m_comStarted)
        CoUninitialize();
    m_comStarted = false;
}

bool AddAudioStreamToAvi(const WCHAR* aviPath, const WCHAR* soundPath, NString* status)
{
    const auto fail = [status](const std::string& reason) {
        if (status)
            *status = Utf8ToUtf16(reason).c_str();
        return false;
    };
    if (!aviPath || !soundPath)
        return fail("no file named");
    SafeSaveFile save;
    if (!save.Begin(aviPath))
        return fail("cannot replace the video file");
    std::string reason;
    if (!tvq::media::RemuxWithPcmSound(Utf16ToPathBytes(U16View(aviPath)), Utf16ToPathBytes(U16View(soundPath)),
                                       Utf16ToPathBytes(U16View(save.TemporaryPath())), reason))
        return fail(reason);
    if (!save.Commit())
        return fail("cannot replace the video file");
    if (status)
        status->Empty();
    return true;
}
