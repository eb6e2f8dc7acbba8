// Video files written by the FFmpeg module. A file that could not be completed is removed, so
// that no half-written video is taken for a whole one.
#include "platform/media/VideoFileWriter.h"

#include "platform/media/FFmpegModule.h"

#include <unistd.h>

namespace tvq::media
{
namespace
{
constexpr size_t kErrorSize = 256;
}

struct VideoFileWriter::State
{
    const FFmpegEntries* module = nullptr;
    FFmpegWriter* writer = nullptr;
    std::string path;

    ~State()
    {
        if (writer)
        {
            module->closeWriter(writer, false, nullptr, 0);
            ::unlink(path.c_str());
        }
    }
};

VideoFileWriter::VideoFileWriter() = default;
VideoFileWriter::~VideoFileWriter() = default;

bool VideoFileWriter::Open(const std::string& nativePath, const VideoWriterSettings& settings)
{
    state.reset();
    error.clear();
    const FFmpegEntries* module = FFmpegModule();
    if (!module)
    {
        error = "no FFmpeg module";
        return false;
    }
    char reason[kErrorSize] = {};
    FFmpegWriter* writer = module->openWriter(nativePath.c_str(), &settings, reason, sizeof reason);
    if (!writer)
    {
        error = reason;
        return false;
    }
    state = std::make_unique<State>();
    state->module = module;
    state->writer = writer;
    state->path = nativePath;
    return true;
}

bool VideoFileWriter::WriteFrame(const uint8_t* pixels, int bitsPerPixel, int64_t frame)
{
    return state && state->module->writeFrame(state->writer, pixels, bitsPerPixel, frame);
}

bool VideoFileWriter::WriteAudio(const uint8_t* bytes, size_t count)
{
    return state && state->module->writeAudio(state->writer, bytes, count);
}

bool VideoFileWriter::Finish()
{
    if (!state)
        return false;
    char reason[kErrorSize] = {};
    FFmpegWriter* writer = state->writer;
    state->writer = nullptr;
    const bool complete = state->module->closeWriter(writer, true, reason, sizeof reason);
    if (!complete)
    {
        error = reason;
        ::unlink(state->path.c_str());
    }
    state.reset();
    return complete;
}

bool RemuxWithPcmSound(const std::string& videoPath, const std::string& soundPath, const std::string& outPath,
                       std::string& error)
{
    const FFmpegEntries* module = FFmpegModule();
    if (!module)
    {
        error = "no FFmpeg module";
        return false;
    }
    char reason[kErrorSize] = {};
    const bool done =
        module->remuxWithPcmSound(videoPath.c_str(), soundPath.c_str(), outPath.c_str(), reason, sizeof reason);
    error = done ? std::string() : std::string(reason);
    return done;
}
} // namespace tvq::media
