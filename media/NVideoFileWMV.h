#pragma once
// Windows Media video files: a profile made from the built-in XML templates for the options, the
// writer's video input fed with pictures and its sound input with PCM of the profile's format.
#include "media/NVideoFile.h"

struct IWMProfile;
struct IWMWriter;
struct IWMProfileManager;
struct IWMInputMediaProps;

// The profile text for the options: the template with or without sound, every placeholder the
// options give replaced; placeholders they leave stay in the text.
NString MakeWmvProfileText(int width, int height, int framesPerSecond, const VideoFileOptions& options);

class NVideoFileWMV : public NVideoFile
{
public:
    NVideoFileWMV() = default;
    ~NVideoFileWMV() override;

    bool Initialize(const WCHAR* path, int width, int height, int framesPerSecond,
                    const VideoFileOptions& options) override;
    void Close() override;
    bool SetVideoFormat(int width, int height, int bitsPerPixel) override;
    bool End() override;
    bool WriteFrame(int width, int height, const BYTE* pixels, int bitsPerPixel, DWORD timeMs) override;
    bool WriteAudioSample(const BYTE* bytes, DWORD count, DWORD timeMs) override;

private:
    bool Fail(const WCHAR* text);
    bool WriteSample(DWORD input, const BYTE* bytes, DWORD size, DWORD timeMs, const WCHAR* failure);
    void Release();

    int m_fps = 10;
    IWMProfile* m_pProfile = nullptr;
    IWMWriter* m_pWriter = nullptr;
    IWMProfileManager* m_pProfileManager = nullptr;
    IWMInputMediaProps* m_pVideoProps = nullptr;
    DWORD m_videoInput = 0;
    IWMInputMediaProps* m_pAudioProps = nullptr;
    DWORD m_audioInput = 1;
    bool m_writing = false;
    bool m_comStarted = false;
};
