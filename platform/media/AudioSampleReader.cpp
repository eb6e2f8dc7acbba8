// A media file's sound as PCM, decoded by the FFmpeg module.
#include "platform/media/AudioSampleReader.h"

#include "platform/media/FFmpegModule.h"

namespace tvq::media
{
// Owns the opened audio and borrows the module's table of functions. Open sets the module before
// the audio, so whenever there is audio to close the destructor has the function for it.
struct AudioSampleReader::State
{
    const FFmpegEntries* module = nullptr;
    FFmpegAudio* audio = nullptr;

    ~State()
    {
        if (audio)
            module->closeAudio(audio);
    }
};

// Defined here because deleting State through the unique_ptr needs the complete type, which the
// header does not have.
AudioSampleReader::AudioSampleReader() = default;
AudioSampleReader::~AudioSampleReader() = default;

// Drops the previous file first, so a failed Open leaves the reader closed with a default format.
// The new state is kept aside until it has succeeded.
AudioOpenResult AudioSampleReader::Open(const std::string& nativePath)
{
    state.reset();
    format = {};
    const FFmpegEntries* module = FFmpegModule();
    if (!module)
        return AudioOpenResult::kCannotOpen;
    auto s = std::make_unique<State>();
    s->module = module;
    AudioOpenResult result = AudioOpenResult::kCannotOpen;
    PcmFormat opened;
    s->audio = module->openAudio(nativePath.c_str(), &opened, &result);
    // No audio together with kOpened would contradict itself, so it becomes kCannotOpen: kOpened
    // is returned only when there is something to read.
    if (!s->audio)
        return result == AudioOpenResult::kOpened ? AudioOpenResult::kCannotOpen : result;
    format = opened;
    state = std::move(s);
    return AudioOpenResult::kOpened;
}

// The vector is emptied first and filled for kSamples alone; with any other result it stays empty.
// Before a successful Open the answer is kFailed.
AudioReadResult AudioSampleReader::Read(std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!state)
        return AudioReadResult::kFailed;
    const uint8_t* samples = nullptr;
    size_t count = 0;
    const AudioReadResult result = state->module->readAudio(state->audio, &samples, &count);
    if (result == AudioReadResult::kSamples)
        bytes.assign(samples, samples + count);
    return result;
}
} // namespace tvq::media
