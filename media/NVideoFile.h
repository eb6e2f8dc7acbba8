#pragma once
// Video files written from pictures: the writers' common interface and their options. Calls go
// Initialize, SetVideoFormat, any number of WriteFrame and WriteAudioSample with rising times,
// End, Close; a failed step leaves its reason in m_status.
#include "base/NString.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

struct VideoFileOptions
{
    BYTE withSound; // 1: the Windows Media profile has a sound stream
    BYTE reserved[3];
    int32_t audioRateChoice;
    int32_t audioFormat;
    int32_t videoPreset;
    int32_t videoBitRateIndex;
    int32_t videoCodecIndex;
    DWORD aviFourCC; // the AVI writer's compressor
};
static_assert(sizeof(VideoFileOptions) == 28);

class NVideoFile
{
public:
    NVideoFile() = default;
    NVideoFile(const NVideoFile&) = delete;
    NVideoFile& operator=(const NVideoFile&) = delete;

    virtual bool Initialize(const WCHAR* path, int width, int height, int framesPerSecond,
                            const VideoFileOptions& options)
    {
        (void)path, (void)width, (void)height, (void)framesPerSecond, (void)options;
        return false;
    }
    virtual void Close() {}
    virtual bool SetVideoFormat(int width, int height, int bitsPerPixel)
    {
        (void)width, (void)height, (void)bitsPerPixel;
        return false;
    }
    virtual bool End() { return false; }
    // Pixels: width x height rows from the bottom, bitsPerPixel / 8 bytes each, packed.
    virtual bool WriteFrame(int width, int height, const BYTE* pixels, int bitsPerPixel, DWORD timeMs)
    {
        (void)width, (void)height, (void)pixels, (void)bitsPerPixel, (void)timeMs;
        return false;
    }
    virtual bool WriteAudioSample(const BYTE* bytes, DWORD count, DWORD timeMs)
    {
        (void)bytes, (void)count, (void)timeMs;
        return false;
    }

    const NString& Status() const { return m_status; }

    // Virtual: a writer deleted through this interface ends and releases its file.
    virtual ~NVideoFile() = default;

protected:
    NString m_status;
};
