#pragma once
// The sound of a media file's first audio stream, decoded by the FFmpeg module and converted to
// interleaved signed 16-bit PCM at the stream's own rate and channel count: the source reader's
// PCM output of the program's audio extraction.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tvq::media
{
struct PcmFormat
{
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 16;
};

enum class AudioOpenResult
{
    kOpened,
    kCannotOpen, // no such file, or no container the demuxers know
    kNoAudio,    // a media file without a sound stream the decoders know
};

enum class AudioReadResult
{
    kSamples,       // bytes hold the next samples
    kEnded,         // the stream has ended
    kFormatChanged, // the decoder's output changed rate or channels: the samples stop here
    kFailed,
};

class AudioSampleReader
{
public:
    AudioSampleReader();
    ~AudioSampleReader();
    AudioSampleReader(const AudioSampleReader&) = delete;
    AudioSampleReader& operator=(const AudioSampleReader&) = delete;

    AudioOpenResult Open(const std::string& nativePath);
    // The format of the first decoded samples, known after Open.
    const PcmFormat& Format() const { return format; }
    // The next decoded samples, in the format above.
    AudioReadResult Read(std::vector<uint8_t>& bytes);

private:
    struct State;
    std::unique_ptr<State> state;
    PcmFormat format;
};
} // namespace tvq::media
