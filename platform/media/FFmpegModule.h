#pragma once
// The FFmpeg module, FFmpegMedia.so beside the program, loaded once by the first caller. Without
// it (a build without the module, a module of another build) media files give no facts and no
// frames, as files FFmpeg cannot read do.
#include "platform/media/ffmpeg/FFmpegEntries.h"

namespace tvq::media
{
// The module's entries, null when it could not be loaded. Safe from any thread.
const FFmpegEntries* FFmpegModule();
} // namespace tvq::media
