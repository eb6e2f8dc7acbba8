#pragma once
// AVI video files: pictures compressed by the compressor the options' FourCC names, each picture
// filling every frame slot up to the next picture's time. No sound: AddAudioStreamToAvi adds it.
#include "media/NVideoFile.h"
#include "platform/media/AviFile.h"

class NVideoFileAVI : public NVideoFile
{
public:
    NVideoFileAVI() = default;
    ~NVideoFileAVI() override;

    bool Initialize(const WCHAR* path, int width, int height, int framesPerSecond,
                    const VideoFileOptions& options) override;
    void Close() override;
    bool SetVideoFormat(int width, int height, int bitsPerPixel) override;
    bool End() override;
    bool WriteFrame(int width, int height, const BYTE* pixels, int bitsPerPixel, DWORD timeMs) override;

private:
    bool Fail(const WCHAR* text);
    bool WriteOneFrame(const BYTE* pixels, LONG size);

    int m_fps = 0;
    LONG m_frame = 0;
    PAVIFILE m_file = nullptr;
    PAVISTREAM m_stream = nullptr;
    PAVISTREAM m_compressed = nullptr;
    AVISTREAMINFOW m_info{};
    AVICOMPRESSOPTIONS m_options{};
    DWORD m_fourCC = 0;
    NString m_path;
    bool m_writing = false;
    bool m_comStarted = false;
    bool m_complete = true;
};

// Adds the first sound stream of the WAV or AVI file to the AVI file, which is replaced whole
// only when the new file is complete. False on every failure, with the reason in status.
bool AddAudioStreamToAvi(const WCHAR* aviPath, const WCHAR* soundPath, NString* status = nullptr);
