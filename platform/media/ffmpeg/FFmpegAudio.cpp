// Decoding a media file's first sound stream into interleaved signed 16-bit PCM, inside the
// FFmpeg module. The format is that of the first decoded frame; a frame of another rate or
// channel count ends the samples, as a media-type change does for the source reader.
#include "platform/media/ffmpeg/FFmpegEntries.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <vector>

namespace tvq::media
{
struct FFmpegAudio
{
    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    bool draining = false;
    bool ended = false;
    // A frame decoded by Open to learn the format, given by the first read.
    bool pending = false;
    PcmFormat format;
    AVChannelLayout layout{};
    std::vector<uint8_t> samples;

    ~FFmpegAudio()
    {
        av_channel_layout_uninit(&layout);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }
};

namespace
{
// The next decoded frame of the stream into audio.frame; false at the end or on an error.
bool NextAudioFrame(FFmpegAudio& s)
{
    for (;;)
    {
        const int received = avcodec_receive_frame(s.decoder, s.frame);
        if (received == 0)
            return true;
        if (received != AVERROR(EAGAIN) || s.draining)
            return false;
        const int read = av_read_frame(s.input, s.packet);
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
}

bool SameFormat(const FFmpegAudio& s, const AVFrame& frame)
{
    return frame.sample_rate == s.format.sampleRate && av_channel_layout_compare(&frame.ch_layout, &s.layout) == 0;
}

bool MakeResampler(FFmpegAudio& s)
{
    AVFrame& frame = *s.frame;
    return swr_alloc_set_opts2(&s.resampler, &frame.ch_layout, AV_SAMPLE_FMT_S16, frame.sample_rate,
                               &frame.ch_layout, AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr) == 0 &&
           swr_init(s.resampler) >= 0;
}

AudioOpenResult OpenAudioStream(const char* nativePath, std::unique_ptr<FFmpegAudio>& opened)
{
    av_log_set_level(AV_LOG_QUIET);
    auto s = std::make_unique<FFmpegAudio>();
    if (avformat_open_input(&s->input, nativePath, nullptr, nullptr) < 0)
        return AudioOpenResult::kCannotOpen;
    // The stream's parameters are those of its start: analysed further, a stream whose format
    // changes (joined MP3 files) would be opened with the later format, which the decoder then
    // gives its first frame.
    s->input->max_analyze_duration = AV_TIME_BASE;
    if (avformat_find_stream_info(s->input, nullptr) < 0)
        return AudioOpenResult::kCannotOpen;
    for (unsigned i = 0; i < s->input->nb_streams && s->stream < 0; ++i)
        if (s->input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            s->stream = int(i);
    if (s->stream < 0)
        return AudioOpenResult::kNoAudio;
    const AVStream* stream = s->input->streams[s->stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec || !(s->decoder = avcodec_alloc_context3(codec)) ||
        avcodec_parameters_to_context(s->decoder, stream->codecpar) < 0 || avcodec_open2(s->decoder, codec, nullptr) < 0)
        return AudioOpenResult::kNoAudio;
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->packet || !s->frame)
        return AudioOpenResult::kCannotOpen;
    for (unsigned i = 0; i < s->input->nb_streams; ++i)
        if (int(i) != s->stream)
            s->input->streams[i]->discard = AVDISCARD_ALL;
    // The output format is the first frame's: the header of the stream may say otherwise.
    if (!NextAudioFrame(*s) || s->frame->sample_rate <= 0 || s->frame->ch_layout.nb_channels <= 0)
        return AudioOpenResult::kNoAudio;
    s->format.sampleRate = s->frame->sample_rate;
    s->format.channels = s->frame->ch_layout.nb_channels;
    s->format.bitsPerSample = 16;
    if (av_channel_layout_copy(&s->layout, &s->frame->ch_layout) < 0 || !MakeResampler(*s))
        return AudioOpenResult::kNoAudio;
    s->pending = true;
    opened = std::move(s);
    return AudioOpenResult::kOpened;
}
} // namespace

FFmpegAudio* OpenAudio(const char* nativePath, PcmFormat* format, AudioOpenResult* result)
{
    std::unique_ptr<FFmpegAudio> audio;
    *result = OpenAudioStream(nativePath, audio);
    if (audio)
        *format = audio->format;
    return audio.release();
}

void CloseAudio(FFmpegAudio* audio)
{
    delete audio;
}

AudioReadResult ReadAudio(FFmpegAudio* state, const uint8_t** bytes, size_t* count)
{
    FFmpegAudio& s = *state;
    *bytes = nullptr;
    *count = 0;
    if (s.ended)
        return AudioReadResult::kEnded;
    if (!s.pending && !NextAudioFrame(s))
    {
        s.ended = true;
        return AudioReadResult::kEnded;
    }
    s.pending = false;
    if (!SameFormat(s, *s.frame))
    {
        s.ended = true;
        return AudioReadResult::kFormatChanged;
    }
    const int blockAlign = s.format.channels * 2;
    s.samples.resize(size_t(s.frame->nb_samples) * size_t(blockAlign));
    uint8_t* out[1] = {s.samples.data()};
    const int converted = swr_convert(s.resampler, out, s.frame->nb_samples,
                                      const_cast<const uint8_t**>(s.frame->extended_data), s.frame->nb_samples);
    av_frame_unref(s.frame);
    if (converted < 0)
    {
        s.ended = true;
        return AudioReadResult::kFailed;
    }
    *bytes = s.samples.data();
    *count = size_t(converted) * size_t(blockAlign);
    return AudioReadResult::kSamples;
}
} // namespace tvq::media
