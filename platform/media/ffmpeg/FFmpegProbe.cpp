// The facts of a media file from libavformat's probe of its streams, inside the FFmpeg module.
#include "platform/media/ffmpeg/FFmpegEntries.h"

// Fills a MediaFileFacts from a file's container and stream headers, without decoding for the
// caller. ProbeFile opens the file, turns away picture formats, then lets the first sound stream
// and the first video stream each fill their part of a local result. The caller's facts are
// written only on success, so a false return leaves them untouched.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cstring>
#include <memory>

namespace tvq::media
{
namespace
{
struct InputCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// The image demuxers read single pictures (and picture sequences): those are no videos.
bool IsPictureDemuxer(const AVInputFormat* format)
{
    // A demuxer without a name gives an empty string, which matches none of the tests below and so
    // passes as no picture.
    const char* name = format ? format->name : "";
    return std::strstr(name, "image2") || std::strstr(name, "_pipe") || std::strcmp(name, "gif") == 0 ||
           std::strcmp(name, "apng") == 0 || std::strcmp(name, "webp") == 0;
}

DWORD RiffTag(const AVCodecTag* table, AVCodecID id)
{
    // libavformat expects a list of tables ended by null; an id the table lacks gives tag 0.
    const AVCodecTag* const tables[] = {table, nullptr};
    return av_codec_get_tag(tables, id);
}

bool IsPrintableFourCC(uint32_t tag)
{
    for (int i = 0; i < 4; ++i)
    {
        // The lowest byte is the first character: 0x31564D57 reads W, M, V, 1. A tag of 0 fails at
        // once, which sends ReadVideo to the RIFF table.
        const unsigned c = (tag >> (8 * i)) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

void ReadAudio(const AVStream& stream, MediaFileFacts& facts)
{
    const AVCodecParameters& codec = *stream.codecpar;
    facts.hasAudio = true;
    facts.audioFormatTag = RiffTag(avformat_get_riff_audio_tags(), codec.codec_id);
    facts.channels = DWORD(codec.ch_layout.nb_channels);
    facts.sampleRate = DWORD(codec.sample_rate);
    facts.sampleSize = DWORD(codec.bits_per_raw_sample > 0 ? codec.bits_per_raw_sample : codec.bits_per_coded_sample);
    facts.audioBitrate = DWORD(codec.bit_rate > 0 ? codec.bit_rate : 0);
}

void ReadVideo(const AVStream& stream, MediaFileFacts& facts)
{
    const AVCodecParameters& codec = *stream.codecpar;
    facts.hasVideo = true;
    facts.fourCC = IsPrintableFourCC(codec.codec_tag) ? codec.codec_tag
                                                      : RiffTag(avformat_get_riff_video_tags(), codec.codec_id);
    const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    // Thousandths of a frame per second, rounded to nearest: 30000/1001 gives 29970.
    if (rate.num > 0 && rate.den > 0)
        facts.frameRate = DWORD(av_rescale(1000, rate.num, rate.den));
}
} // namespace

bool ProbeFile(const char* nativePath, MediaFileFacts* facts)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, nativePath, nullptr, nullptr) < 0)
        return false;
    // Owned only from here, since a failed avformat_open_input frees the context itself.
    std::unique_ptr<AVFormatContext, InputCloser> context(raw);
    if (IsPictureDemuxer(context->iformat) || avformat_find_stream_info(context.get(), nullptr) < 0)
        return false;
    MediaFileFacts found;
    for (unsigned i = 0; i < context->nb_streams; ++i)
    {
        const AVStream& stream = *context->streams[i];
        if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue; // a cover picture, not a video
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !found.hasAudio)
            ReadAudio(stream, found);
        else if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !found.hasVideo)
            ReadVideo(stream, found);
    }
    if (!found.hasAudio && !found.hasVideo)
        return false;
    // Microseconds to 100-ns units: 2,500,000 becomes 25,000,000. An unknown duration is negative
    // and is skipped.
    if (context->duration > 0)
        found.duration100ns = uint64_t(av_rescale(context->duration, 10'000'000, AV_TIME_BASE));
    found.totalBitrate = DWORD(context->bit_rate > 0 ? context->bit_rate : 0);
    // With sound alone, the file's total rate stands in for a missing stream rate; with video it
    // would count the pictures too.
    if (found.hasAudio && !found.hasVideo && found.audioBitrate == 0)
        found.audioBitrate = found.totalBitrate;
    *facts = found;
    return true;
}
} // namespace tvq::media
