// Decoding a video file's frames into 32-bit rows with FFmpeg, inside the FFmpeg module.
#include "platform/media/ffmpeg/FFmpegEntries.h"

// Turns a video file into a sequence of timed pictures for callers that hold only an opaque
// FFmpegVideo pointer. OpenVideo builds the demuxer and decoder and reports the stream's format,
// DecodeFrame then pulls one frame at a time and gives its time, and ConvertFrame scales the frame
// decoded last into the caller's rows. Seek moves the demuxer and resets the decoder, so the next
// DecodeFrame starts from the new place. All state sits in the FFmpegVideo, without a lock, until
// CloseVideo deletes it. The exported table at the end hands these functions to the caller
// together with those for sound and writing.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace tvq::media
{
struct FFmpegVideo
{
    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr; // the frame decoded last, kept for ConvertFrame
    // Receives the decoder's output. avcodec_receive_frame clears its target even when it has
    // nothing to give, so receiving straight into frame would lose the picture ConvertFrame still
    // needs.
    AVFrame* next = nullptr;
    int stream = -1;
    bool draining = false; // the demuxer has ended: the decoder gives what it holds
    bool ended = false;
    // The scaler's own rows: its vector code writes whole blocks past a row's end, so it never
    // writes into the caller's rows, which end where the picture does.
    std::vector<uint8_t> scaled;

    // Fixed when the file is opened. ConvertFrame scales to this size even if later frames come in
    // another one.
    VideoStreamFormat format;

    // Also runs for a half-opened file when Open returns early; the FFmpeg free functions used
    // here accept pointers that are still null.
    ~FFmpegVideo()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_frame_free(&next);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }
};

namespace
{
// Sets opened as its last step, so on a failure the local pointer frees whatever was already built
// and the caller's stays empty.
VideoOpenResult Open(const char* nativePath, std::unique_ptr<FFmpegVideo>& opened)
{
    av_log_set_level(AV_LOG_QUIET);
    auto s = std::make_unique<FFmpegVideo>();
    VideoStreamFormat& format = s->format;
    if (avformat_open_input(&s->input, nativePath, nullptr, nullptr) < 0)
        return VideoOpenResult::kCannotOpen;
    if (avformat_find_stream_info(s->input, nullptr) < 0)
        return VideoOpenResult::kCannotOpen;
    for (unsigned i = 0; i < s->input->nb_streams; ++i)
    {
        const AVStream* stream = s->input->streams[i];
        // Cover art is listed as a video stream too; without the disposition test a song with a
        // cover would open as a video.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
        {
            s->stream = int(i);
            break;
        }
    }
    if (s->stream < 0)
        return VideoOpenResult::kNoVideo;
    AVStream* stream = s->input->streams[s->stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec || !(s->decoder = avcodec_alloc_context3(codec)) ||
        avcodec_parameters_to_context(s->decoder, stream->codecpar) < 0)
        return VideoOpenResult::kNoVideo;
    s->decoder->thread_count = 0; // as many as the machine has
    if (avcodec_open2(s->decoder, codec, nullptr) < 0 || s->decoder->width <= 0 || s->decoder->height <= 0)
        return VideoOpenResult::kNoVideo;
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    s->next = av_frame_alloc();
    if (!s->packet || !s->frame || !s->next)
        return VideoOpenResult::kCannotOpen;
    // Lets the demuxer drop the packets of the other streams instead of returning them to
    // DecodeFrame.
    for (unsigned i = 0; i < s->input->nb_streams; ++i)
        if (int(i) != s->stream)
            s->input->streams[i]->discard = AVDISCARD_ALL;

    format.width = s->decoder->width;
    format.height = s->decoder->height;
    const AVRational aspect = av_guess_sample_aspect_ratio(s->input, stream, nullptr);
    // An unknown aspect comes back as 0/1, and then the format keeps its default.
    if (aspect.num > 0 && aspect.den > 0)
    {
        format.pixelAspectNumerator = aspect.num;
        format.pixelAspectDenominator = aspect.den;
    }
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        format.frameRate = av_q2d(rate);
    // Ticks become units of 100 ns: 900000 ticks of 1/90000 s are 10 s, or 100,000,000 units. The
    // container's own duration, in microseconds, is the fallback.
    if (stream->duration > 0)
        format.duration100ns = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 10'000'000});
    else if (s->input->duration > 0)
        format.duration100ns = av_rescale(s->input->duration, 10'000'000, AV_TIME_BASE);
    format.canSeek = s->input->pb && (s->input->pb->seekable & AVIO_SEEKABLE_NORMAL) &&
                     !(s->input->iformat->flags & AVFMT_NOTIMESTAMPS);
    opened = std::move(s);
    return VideoOpenResult::kOpened;
}

// The caller owns the returned pointer and must pass it to CloseVideo. On failure it is null,
// format is left untouched and result holds the cause.
FFmpegVideo* OpenVideo(const char* nativePath, VideoStreamFormat* format, VideoOpenResult* result)
{
    std::unique_ptr<FFmpegVideo> video;
    *result = Open(nativePath, video);
    if (video)
        *format = video->format;
    return video.release();
}

void CloseVideo(FFmpegVideo* video)
{
    delete video;
}

// Lands on a key frame at or before the position, so the frames decoded next can be earlier than
// asked for and the caller has to compare their times.
bool Seek(FFmpegVideo* state, int64_t position100ns)
{
    if (!state->format.canSeek)
        return false;
    const AVStream* stream = state->input->streams[state->stream];
    int64_t target = av_rescale_q(position100ns, AVRational{1, 10'000'000}, stream->time_base);
    // Positions count from the stream's start: with a time base of 1/1000 and a start of 500, a
    // position of 2 s becomes tick 2500.
    if (stream->start_time != AV_NOPTS_VALUE)
        target += stream->start_time;
    if (av_seek_frame(state->input, state->stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Drops frames held from the old place and takes the decoder out of draining; without this it
    // would accept no packets after the end had been reached.
    avcodec_flush_buffers(state->decoder);
    state->draining = false;
    state->ended = false;
    return true;
}

bool DecodeFrame(FFmpegVideo* state, int64_t* time100ns)
{
    if (state->ended)
        return false;
    FFmpegVideo& s = *state;
    for (;;)
    {
        const int received = avcodec_receive_frame(s.decoder, s.next);
        if (received == 0)
            break;
        // EAGAIN asks for more packets. While draining there are none left to give, and other
        // codes, the end of the stream among them, finish decoding until a Seek.
        if (received != AVERROR(EAGAIN) || s.draining)
        {
            s.ended = true;
            return false;
        }
        const int read = av_read_frame(s.input, s.packet);
        // A read error is treated like the end of the file: the empty packet sent below makes the
        // decoder release the frames it still holds.
        if (read < 0)
        {
            s.draining = true;
            avcodec_send_packet(s.decoder, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream)
            avcodec_send_packet(s.decoder, s.packet); // a damaged packet is dropped, the next may decode
        av_packet_unref(s.packet);
    }
    // av_frame_move_ref overwrites its target without freeing it, so the old picture has to be
    // released first.
    av_frame_unref(s.frame);
    av_frame_move_ref(s.frame, s.next);
    const AVStream* stream = s.input->streams[s.stream];
    const int64_t pts = s.frame->best_effort_timestamp;
    // A time of -1 tells the caller that the frame carries no timestamp.
    if (pts == AV_NOPTS_VALUE)
        *time100ns = -1;
    else
        *time100ns = av_rescale_q(pts - (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0),
                                 stream->time_base, AVRational{1, 10'000'000});
    return true;
}

bool ConvertFrame(FFmpegVideo* state, uint8_t* pixels, size_t count)
{
    FFmpegVideo& s = *state;
    const VideoStreamFormat& format = s.format;
    // Needs a frame from DecodeFrame and a buffer of the exact size: 640 by 480 takes 1,228,800
    // bytes.
    if (!s.frame->data[0] || count != size_t(format.width) * size_t(format.height) * 4)
        return false;
    s.scaler = sws_getCachedContext(s.scaler, s.frame->width, s.frame->height, AVPixelFormat(s.frame->format),
                                    format.width, format.height, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr,
                                    nullptr);
    if (!s.scaler)
        return false;
    const size_t row = size_t(format.width) * 4;
    // A width of 100 gives 400 bytes of pixels and a stride of 448.
    const int stride = FFALIGN(format.width * 4, 64);
    // The vector code wants its rows aligned as well as padded: the 128 bytes more hold both the
    // alignment and the last row's overrun.
    s.scaled.resize(size_t(stride) * size_t(format.height) + 128);
    // Rounds up to a multiple of 64, which uses at most 63 of the 128 extra bytes.
    uint8_t* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(s.scaled.data()) + 63) & ~uintptr_t(63));
    uint8_t* planes[4] = {aligned, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, s.frame->height, planes, strides) != format.height)
        return false;
    for (int y = 0; y < format.height; ++y)
        std::memcpy(pixels + size_t(y) * row, aligned + size_t(y) * size_t(stride), row);
    return true;
}
} // namespace

// FFmpegProbe.cpp
bool ProbeFile(const char* nativePath, MediaFileFacts* facts);
// FFmpegAudio.cpp
FFmpegAudio* OpenAudio(const char* nativePath, PcmFormat* format, AudioOpenResult* result);
void CloseAudio(FFmpegAudio* audio);
AudioReadResult ReadAudio(FFmpegAudio* audio, const uint8_t** bytes, size_t* count);
// FFmpegWrite.cpp
FFmpegWriter* OpenWriter(const char* nativePath, const VideoWriterSettings* settings, char* error, size_t errorSize);
bool WriteWriterFrame(FFmpegWriter* writer, const uint8_t* pixels, int bitsPerPixel, int64_t frame);
bool WriteWriterAudio(FFmpegWriter* writer, const uint8_t* bytes, size_t count);
bool CloseWriter(FFmpegWriter* writer, bool complete, char* error, size_t errorSize);
bool RemuxWithPcmSound(const char* videoPath, const char* soundPath, const char* outPath, char* error,
                       size_t errorSize);
} // namespace tvq::media

extern "C" __attribute__((visibility("default"))) const tvq::media::FFmpegEntries* TvqFFmpegEntries()
{
    using namespace tvq::media;
    // The initializers are matched by position, so their order must follow the fields of
    // FFmpegEntries.
    static const FFmpegEntries entries{sizeof(FFmpegEntries), ProbeFile, OpenVideo, CloseVideo, Seek,
                                       DecodeFrame, ConvertFrame, OpenAudio, CloseAudio, ReadAudio,
                                       OpenWriter, WriteWriterFrame, WriteWriterAudio, CloseWriter,
                                       RemuxWithPcmSound};
    return &entries;
}
