#pragma once
// Video files written from pictures (and PCM sound) by the FFmpeg module: Windows Media (ASF with
// wmv1 or wmv2 video and wmav2 sound) and AVI (mjpeg, mpeg4 under its FourCC, or raw pictures).
#include <cstdint>
#include <memory>
#include <string>

namespace tvq::media
{
struct VideoWriterSettings
{
    std::string container; // "asf" or "avi"
    std::string videoCodec; // FFmpeg's encoder name: wmv1, wmv2, mpeg4, mjpeg, rawvideo
    uint32_t fourCC = 0;   // the codec tag to store, low byte first; 0 for the codec's own
    int width = 0;
    int height = 0;
    int framesPerSecond = 25;
    int64_t videoBitRate = 0; // bits per second; 0 for the encoder's default
    int keyFrameSeconds = 3;
    // Sound (wmav2 in ASF) from interleaved signed 16-bit PCM; none when sampleRate is 0.
    int sampleRate = 0;
    int channels = 0;
    int64_t audioBitRate = 0;
};

class VideoFileWriter
{
public:
    VideoFileWriter();
    ~VideoFileWriter();
    VideoFileWriter(const VideoFileWriter&) = delete;
    VideoFileWriter& operator=(const VideoFileWriter&) = delete;

    // Creates the file; false with the reason in Error().
    bool Open(const std::string& nativePath, const VideoWriterSettings& settings);
    // A picture of width x height pixels of 24 or 32 bits (blue, green, red), rows from the
    // bottom, as frame number frame (frames at and after the last one written are taken).
    bool WriteFrame(const uint8_t* pixels, int bitsPerPixel, int64_t frame);
    // PCM bytes in the settings' format, following the ones before.
    bool WriteAudio(const uint8_t* bytes, size_t count);
    // Flushes the encoders and completes the file; false when the file is not complete.
    bool Finish();
    bool IsOpen() const { return state != nullptr; }
    const std::string& Error() const { return error; }

private:
    struct State;
    std::unique_ptr<State> state;
    std::string error;
};

// Writes to outPath the streams of videoPath with the first sound stream of soundPath (PCM of a
// WAV or AVI file) added; false with the reason.
bool RemuxWithPcmSound(const std::string& videoPath, const std::string& soundPath, const std::string& outPath,
                       std::string& error);
} // namespace tvq::media
