#pragma once
// The entries of the FFmpeg module: FFmpeg and the hundred-odd libraries it pulls in are loaded
// by the first media file a process opens, not by every start of every program. The module and
// the layer's front agree on this table only; its size is checked on loading, so that a module of
// another build is refused rather than called wrongly.
#include "platform/media/AudioSampleReader.h"
#include "platform/media/MediaProbe.h"
#include "platform/media/VideoFileWriter.h"
#include "platform/media/VideoFrameReader.h"

#include <cstddef>
#include <cstdint>

namespace tvq::media
{
struct FFmpegVideo;  // a video file opened by the module
struct FFmpegAudio;  // a sound stream decoded by the module
struct FFmpegWriter; // a video file written by the module

struct FFmpegEntries
{
    size_t size; // sizeof(FFmpegEntries) of the module's build
    bool (*probe)(const char* nativePath, MediaFileFacts* facts);
    // Null with *result kCannotOpen or kNoVideo when the file gives no video to decode.
    FFmpegVideo* (*openVideo)(const char* nativePath, VideoStreamFormat* format, VideoOpenResult* result);
    void (*closeVideo)(FFmpegVideo* video);
    bool (*seek)(FFmpegVideo* video, int64_t position100ns);
    bool (*decodeFrame)(FFmpegVideo* video, int64_t* time100ns);
    // Writes the frame decoded last as width x height pixels of 4 bytes into pixels (count bytes).
    bool (*convertFrame)(FFmpegVideo* video, uint8_t* pixels, size_t count);

    // Null with *result kCannotOpen or kNoAudio when the file gives no sound to decode.
    FFmpegAudio* (*openAudio)(const char* nativePath, PcmFormat* format, AudioOpenResult* result);
    void (*closeAudio)(FFmpegAudio* audio);
    // The next samples: *bytes (valid until the next call) of *count bytes.
    AudioReadResult (*readAudio)(FFmpegAudio* audio, const uint8_t** bytes, size_t* count);

    // Errors are written into error (errorSize bytes, terminated).
    FFmpegWriter* (*openWriter)(const char* nativePath, const VideoWriterSettings* settings, char* error,
                                size_t errorSize);
    bool (*writeFrame)(FFmpegWriter* writer, const uint8_t* pixels, int bitsPerPixel, int64_t frame);
    bool (*writeAudio)(FFmpegWriter* writer, const uint8_t* bytes, size_t count);
    // Completes the file (or, with complete false, only frees) and frees the writer.
    bool (*closeWriter)(FFmpegWriter* writer, bool complete, char* error, size_t errorSize);
    bool (*remuxWithPcmSound)(const char* videoPath, const char* soundPath, const char* outPath, char* error,
                              size_t errorSize);
};
} // namespace tvq::media

// The module's one exported symbol.
#define TVQ_FFMPEG_ENTRIES_SYMBOL "TvqFFmpegEntries"
extern "C" const tvq::media::FFmpegEntries* TvqFFmpegEntries();
