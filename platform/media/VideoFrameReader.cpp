// A video file's frames, decoded by the FFmpeg module.
#include "platform/media/VideoFrameReader.h"

#include "platform/media/FFmpegModule.h"

namespace tvq::media
{
struct VideoFrameReader::State
{
    const FFmpegEntries* module = nullptr;
    FFmpegVideo* video = nullptr;

    ~State()
    {
        if (video)
            module->closeVideo(video);
    }
};

VideoFrameReader::VideoFrameReader() = default;
VideoFrameReader::~VideoFrameReader() = default;

VideoOpenResult VideoFrameReader::Open(const std::string& nativePath)
{
    state.reset();
    format = {};
    const FFmpegEntries* module = FFmpegModule();
    if (!module)
        return VideoOpenResult::kCannotOpen;
    auto s = std::make_unique<State>();
    s->module = module;
    VideoOpenResult result = VideoOpenResult::kCannotOpen;
    VideoStreamFormat opened;
    s->video = module->openVideo(nativePath.c_str(), &opened, &result);
    if (!s->video)
        return result == VideoOpenResult::kOpened ? VideoOpenResult::kCannotOpen : result;
    format = opened;
    state = std::move(s);
    return VideoOpenResult::kOpened;
}

bool VideoFrameReader::Seek(int64_t position100ns)
{
    return state && state->module->seek(state->video, position100ns);
}

bool VideoFrameReader::ReadFrame(std::vector<uint8_t>& pixels, int64_t& time100ns)
{
    return DecodeFrame(time100ns) && ConvertFrame(pixels);
}

bool VideoFrameReader::DecodeFrame(int64_t& time100ns)
{
    return state && state->module->decodeFrame(state->video, &time100ns);
}

bool VideoFrameReader::ConvertFrame(std::vector<uint8_t>& pixels)
{
    if (!state)
        return false;
    pixels.assign(size_t(format.width) * size_t(format.height) * 4, 0);
    return state->module->convertFrame(state->video, pixels.data(), pixels.size());
}
} // namespace tvq::media
