// The facts of a media file, probed by the FFmpeg module.
#include "platform/media/MediaProbe.h"

#include "platform/media/FFmpegModule.h"

namespace tvq::media
{
bool ProbeMediaFile(const std::string& nativePath, MediaFileFacts& facts)
{
    const FFmpegEntries* module = FFmpegModule();
    return module && module->probe(nativePath.c_str(), &facts);
}
} // namespace tvq::media
