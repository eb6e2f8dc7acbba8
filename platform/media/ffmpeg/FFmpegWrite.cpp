// Writing video files from pictures and PCM sound, and adding a PCM stream to a video file, inside
// the FFmpeg module.
#include "platform/media/ffmpeg/FFmpegEntries.h"

// Encodes bottom-up pictures and 16-bit sound into a new file, and separately copies a video
// file's packets into an AVI with a PCM stream added. OpenWriter sets up the encoders, the file
// and its header; WriteWriterFrame and WriteWriterAudio convert their input and push it through
// Encode and Drain to the muxer; CloseWriter flushes the encoders and writes the trailer. Sound
// passes through a queue because the encoder wants frames of a fixed size. RemuxWithPcmSound
// shares no state with the writer: it merges the packets of two inputs by time without decoding
// them.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace tvq::media
{
struct FFmpegWriter
{
    AVFormatContext* output = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVFrame* picture = nullptr;
    SwsContext* scaler = nullptr;
    // The lowest timestamp the next picture may get, in frames.
    int64_t nextFrame = 0;

    // The sound members stay null when the settings ask for no sound, and the other functions test
    // this pointer to find out.
    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    SwrContext* resampler = nullptr;
    // Samples already in the encoder's format, waiting until they fill a frame.
    AVAudioFifo* fifo = nullptr;
    AVFrame* sound = nullptr;
    // The timestamp of the next sound frame, counted in samples because the encoder's time base is
    // one over the sample rate.
    int64_t nextSample = 0;
    int channels = 0;

    AVPacket* packet = nullptr;
    bool headerWritten = false;

    // Cleans up at whatever step opening stopped. The file is closed first because
    // avformat_free_context does not close it and the pointer to it would be lost.
    ~FFmpegWriter()
    {
        if (output && output->pb)
            avio_closep(&output->pb);
        avformat_free_context(output);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&picture);
        av_frame_free(&sound);
        sws_freeContext(scaler);
        swr_free(&resampler);
        if (fifo)
            av_audio_fifo_free(fifo);
        av_packet_free(&packet);
    }
};

namespace
{
// A text longer than the buffer is cut, and the result is still terminated.
void SetError(char* error, size_t size, const std::string& text)
{
    if (error && size > 0)
        std::snprintf(error, size, "%s", text.c_str());
}

std::string WithReason(const std::string& text, int code)
{
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    return text + " (" + reason + ")";
}

// Hands every packet the encoder has ready to the muxer.
bool Drain(FFmpegWriter& w, AVCodecContext* encoder, AVStream* stream)
{
    for (;;)
    {
        // EAGAIN means the encoder wants more frames, and the end code comes once it has been
        // flushed; both count as success here.
        const int received = avcodec_receive_packet(encoder, w.packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return false;
        // The muxer may choose another time base when the header is written. With 1/25 in the
        // encoder and 1/1000 in the stream, timestamp 3 becomes 120.
        av_packet_rescale_ts(w.packet, encoder->time_base, stream->time_base);
        w.packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(w.output, w.packet);
        av_packet_unref(w.packet);
        if (written < 0)
            return false;
    }
}

// A null frame starts the flush: Drain then collects the packets the encoder was holding back. No
// frame can follow it.
bool Encode(FFmpegWriter& w, AVCodecContext* encoder, AVStream* stream, const AVFrame* frame)
{
    return avcodec_send_frame(encoder, frame) >= 0 && Drain(w, encoder, stream);
}

// The converter's target in WriteWriterFrame follows from this choice, since it reads pix_fmt from
// the encoder.
AVPixelFormat EncoderPixels(const std::string& codec)
{
    if (codec == "mjpeg")
        return AV_PIX_FMT_YUVJ420P;
    if (codec == "rawvideo")
        return AV_PIX_FMT_BGR24;
    return AV_PIX_FMT_YUV420P;
}

// Has to run before the header is written, which needs the stream with its final parameters. A
// false return may leave error empty; OpenWriter then supplies a general text.
bool OpenVideoEncoder(FFmpegWriter& w, const VideoWriterSettings& settings, std::string& error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.videoCodec.c_str());
    if (!codec)
    {
        error = "no encoder " + settings.videoCodec;
        return false;
    }
    w.video = avcodec_alloc_context3(codec);
    w.videoStream = avformat_new_stream(w.output, nullptr);
    if (!w.video || !w.videoStream)
    {
        error = "out of memory";
        return false;
    }
    AVCodecContext& c = *w.video;
    c.width = settings.width;
    c.height = settings.height;
    c.time_base = AVRational{1, settings.framesPerSecond};
    c.framerate = AVRational{settings.framesPerSecond, 1};
    c.pix_fmt = EncoderPixels(settings.videoCodec);
    // Key frame distance in pictures: 5 seconds at 25 frames per second give 125. A setting of 0
    // gives 1, which makes all pictures key frames.
    c.gop_size = std::max(1, settings.keyFrameSeconds * settings.framesPerSecond);
    if (settings.videoBitRate > 0)
        c.bit_rate = settings.videoBitRate;
    else
    {
        // Without a bit rate the pictures are kept close to what they were.
        c.flags |= AV_CODEC_FLAG_QSCALE;
        // Asks for quantizer 2, scaled to the lambda units this field uses; low values mean fine
        // quantization and larger files.
        c.global_quality = FF_QP2LAMBDA * 2;
    }
    // Such containers keep the codec's setup data in their header instead of in the packets. The
    // flag works only if set before avcodec_open2.
    if (w.output->oformat->flags & AVFMT_GLOBALHEADER)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(w.video, codec, nullptr);
    if (opened < 0)
    {
        error = WithReason("the " + settings.videoCodec + " encoder refuses the pictures", opened);
        return false;
    }
    // Copied after opening, because the encoder fills in its setup data and may adjust parameters
    // while it opens.
    avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
    // Replaces the tag that names the codec in the file; 0 leaves the choice to the muxer.
    if (settings.fourCC != 0)
        w.videoStream->codecpar->codec_tag = settings.fourCC;
    w.videoStream->time_base = c.time_base;
    w.videoStream->avg_frame_rate = c.framerate;
    w.picture = av_frame_alloc();
    if (!w.picture)
        return false;
    w.picture->format = c.pix_fmt;
    w.picture->width = c.width;
    w.picture->height = c.height;
    if (av_frame_get_buffer(w.picture, 0) < 0)
    {
        error = "out of memory";
        return false;
    }
    return true;
}

// The counterpart of OpenVideoEncoder for sound, always WMA version 2, with the sample queue and
// the converter that feed it.
bool OpenAudioEncoder(FFmpegWriter& w, const VideoWriterSettings& settings, std::string& error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    w.audio = codec ? avcodec_alloc_context3(codec) : nullptr;
    w.audioStream = avformat_new_stream(w.output, nullptr);
    if (!w.audio || !w.audioStream)
    {
        error = "no wmav2 encoder";
        return false;
    }
    AVCodecContext& c = *w.audio;
    // Takes the first format the encoder lists. The queue, the converter and the sound frames all
    // follow it, so the choice is made here alone.
    c.sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c.sample_rate = settings.sampleRate;
    av_channel_layout_default(&c.ch_layout, settings.channels);
    c.bit_rate = settings.audioBitRate > 0 ? settings.audioBitRate : 128000;
    c.time_base = AVRational{1, settings.sampleRate};
    if (w.output->oformat->flags & AVFMT_GLOBALHEADER)
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(w.audio, codec, nullptr);
    if (opened < 0)
    {
        error = WithReason("the wmav2 encoder refuses the sound format", opened);
        return false;
    }
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    w.audioStream->time_base = c.time_base;
    w.channels = settings.channels;
    // The size is only a start: av_audio_fifo_write enlarges the queue when more samples arrive.
    w.fifo = av_audio_fifo_alloc(c.sample_fmt, settings.channels, std::max(c.frame_size, 1));
    w.sound = av_frame_alloc();
    // Rate and channel layout are the same on both sides, so the converter changes just the sample
    // format, from interleaved 16-bit to the encoder's own.
    if (!w.fifo || !w.sound ||
        swr_alloc_set_opts2(&w.resampler, &c.ch_layout, c.sample_fmt, c.sample_rate, &c.ch_layout, AV_SAMPLE_FMT_S16,
                            c.sample_rate, 0, nullptr) != 0 ||
        swr_init(w.resampler) < 0)
    {
        error = "no sound conversion";
        return false;
    }
    return true;
}

// Creates the file only after the encoders have opened, so settings they refuse leave a file
// already at that path untouched. Returns null on failure, and the writer's destructor frees what
// was built.
std::unique_ptr<FFmpegWriter> Open(const char* nativePath, const VideoWriterSettings& settings, std::string& error)
{
    av_log_set_level(AV_LOG_QUIET);
    if (settings.width <= 0 || settings.height <= 0 || settings.framesPerSecond <= 0)
    {
        error = "no picture size or frame rate";
        return nullptr;
    }
    auto w = std::make_unique<FFmpegWriter>();
    if (avformat_alloc_output_context2(&w->output, nullptr, settings.container.c_str(), nativePath) < 0)
    {
        error = "no container " + settings.container;
        return nullptr;
    }
    w->packet = av_packet_alloc();
    if (!w->packet || !OpenVideoEncoder(*w, settings, error))
        return nullptr;
    // A sample rate of 0 or less means a file without sound. With a rate set, at least one channel
    // is needed.
    if (settings.sampleRate > 0 && (settings.channels <= 0 || !OpenAudioEncoder(*w, settings, error)))
    {
        if (error.empty())
            error = "no sound channels";
        return nullptr;
    }
    const int created = avio_open(&w->output->pb, nativePath, AVIO_FLAG_WRITE);
    if (created < 0)
    {
        error = WithReason("cannot create the file", created);
        return nullptr;
    }
    // The streams must all exist by now, and their time bases can differ afterwards from the ones
    // asked for.
    const int header = avformat_write_header(w->output, nullptr);
    if (header < 0)
    {
        error = WithReason("cannot write the file's header", header);
        return nullptr;
    }
    w->headerWritten = true;
    return w;
}

// Encodes as many full frames as the queue holds. With frames of 2048 and 5000 samples queued, two
// go out and 904 wait; when last is set, those 904 go out too, followed by 1144 samples of
// silence.
bool EncodeWholeSoundFrames(FFmpegWriter& w, bool last)
{
    // An encoder without a fixed frame size reports 0, and then 1024 samples are used.
    const int frameSize = w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
    while (av_audio_fifo_size(w.fifo) >= frameSize || (last && av_audio_fifo_size(w.fifo) > 0))
    {
        // The encoder may still hold a reference to the previous buffer, so a new one is allocated
        // each time round. Unref also resets the fields, which is why they are set again.
        av_frame_unref(w.sound);
        w.sound->format = w.audio->sample_fmt;
        w.sound->sample_rate = w.audio->sample_rate;
        w.sound->nb_samples = frameSize;
        if (av_channel_layout_copy(&w.sound->ch_layout, &w.audio->ch_layout) < 0 ||
            av_frame_get_buffer(w.sound, 0) < 0)
            return false;
        // The last frame is filled with silence: the encoder takes whole frames only.
        av_samples_set_silence(w.sound->extended_data, 0, frameSize, w.channels, w.audio->sample_fmt);
        if (av_audio_fifo_read(w.fifo, reinterpret_cast<void**>(w.sound->extended_data), frameSize) < 0)
            return false;
        w.sound->pts = w.nextSample;
        // Advances by the full frame even if part of it is silence, keeping timestamps in step
        // with what was encoded.
        w.nextSample += frameSize;
        if (!Encode(w, w.audio, w.audioStream, w.sound))
            return false;
    }
    return true;
}
} // namespace

// The caller owns the writer and must end it with CloseWriter. On failure it gets null and a text
// that is not empty.
FFmpegWriter* OpenWriter(const char* nativePath, const VideoWriterSettings* settings, char* error, size_t errorSize)
{
    std::string reason;
    std::unique_ptr<FFmpegWriter> writer = Open(nativePath, *settings, reason);
    if (!writer)
        SetError(error, errorSize, reason.empty() ? "cannot write the file" : reason);
    return writer.release();
}

bool WriteWriterFrame(FFmpegWriter* writer, const uint8_t* pixels, int bitsPerPixel, int64_t frame)
{
    FFmpegWriter& w = *writer;
    // The encoder may still refer to the last picture's buffer; av_frame_make_writable then gives
    // this frame a buffer of its own, so the pixels below don't change a picture in use.
    if (!pixels || (bitsPerPixel != 24 && bitsPerPixel != 32) || av_frame_make_writable(w.picture) < 0)
        return false;
    const AVPixelFormat source = bitsPerPixel == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGR0;
    w.scaler = sws_getCachedContext(w.scaler, w.video->width, w.video->height, source, w.video->width,
                                    w.video->height, w.video->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!w.scaler)
        return false;
    // Rows from the bottom: the last row in memory is the top of the picture.
    const int stride = w.video->width * bitsPerPixel / 8;
    // Starts at the last row and steps backwards. A 24-bit picture of 4 by 3 has a stride of 12,
    // so reading starts at byte 24, then 12, then 0. Rows are taken as packed, without padding
    // between them.
    const uint8_t* rows[4] = {pixels + ptrdiff_t(stride) * (w.video->height - 1), nullptr, nullptr, nullptr};
    const int strides[4] = {-stride, 0, 0, 0};
    sws_scale(w.scaler, rows, strides, 0, w.video->height, w.picture->data, w.picture->linesize);
    // Timestamps must rise: frames numbered 0, 1, 1 are written as 0, 1, 2. Gaps are kept, so 5
    // after 1 stays 5.
    w.picture->pts = std::max(frame, w.nextFrame);
    w.nextFrame = w.picture->pts + 1;
    return Encode(w, w.video, w.videoStream, w.picture);
}

// Takes interleaved 16-bit samples in the rate and channel count given at opening. Returns false
// if the writer was opened without sound.
bool WriteWriterAudio(FFmpegWriter* writer, const uint8_t* bytes, size_t count)
{
    FFmpegWriter& w = *writer;
    if (!w.audio || !bytes)
        return false;
    // Counts samples per channel: 10 bytes of stereo make 2, and the 2 bytes left over are
    // dropped, not kept for the next call.
    const int samples = int(count / size_t(w.channels * 2));
    if (samples <= 0)
        return true;
    uint8_t** converted = nullptr;
    // Allocates the plane pointers and one block for the samples, laid out as planes or
    // interleaved as the encoder's format demands.
    if (av_samples_alloc_array_and_samples(&converted, nullptr, w.channels, samples, w.audio->sample_fmt, 0) < 0)
        return false;
    const uint8_t* in[1] = {bytes};
    const int made = swr_convert(w.resampler, converted, samples, in, samples);
    const bool queued = made >= 0 && av_audio_fifo_write(w.fifo, reinterpret_cast<void**>(converted), made) == made;
    // The first pointer holds the block that all planes share, so it is freed before the array
    // that stores it.
    av_freep(&converted[0]);
    av_freep(&converted);
    return queued && EncodeWholeSoundFrames(w, false);
}

// Takes ownership, so the writer is gone afterwards whatever the result. With complete false
// nothing is flushed and no trailer is written, but the file stays on disk.
bool CloseWriter(FFmpegWriter* writer, bool complete, char* error, size_t errorSize)
{
    std::unique_ptr<FFmpegWriter> w(writer);
    if (!complete)
        return true;
    bool done = true;
    // The remaining samples have to go in before the null frame, after which the encoder accepts
    // no more.
    if (w->audio)
        done = EncodeWholeSoundFrames(*w, true) && Encode(*w, w->audio, w->audioStream, nullptr);
    // Encode stands before done so that the pictures are flushed even when the sound has failed.
    done = Encode(*w, w->video, w->videoStream, nullptr) && done;
    const int trailer = av_write_trailer(w->output);
    // Closed here rather than in the destructor so that a late write error is reported.
    // avio_closep clears the pointer, so the destructor won't close it again.
    const int closed = avio_closep(&w->output->pb);
    if (!done || trailer < 0 || closed < 0)
    {
        // Without a code from the trailer or the close, the failure came from encoding, and a
        // general I/O error stands in for it.
        SetError(error, errorSize, WithReason("cannot complete the file", trailer < 0 ? trailer : closed < 0 ? closed : AVERROR(EIO)));
        return false;
    }
    return true;
}

namespace
{
struct RemuxInput
{
    AVFormatContext* context = nullptr;
    ~RemuxInput() { avformat_close_input(&context); }
};

struct RemuxOutput
{
    AVFormatContext* context = nullptr;
    ~RemuxOutput()
    {
        if (context && context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

// Accepts little-endian integer samples of 8 to 32 bits; other kinds, floating-point PCM included,
// are refused.
bool IsPcm(AVCodecID codec)
{
    switch (codec)
    {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
        return true;
    default:
        return false;
    }
}

bool OpenInput(RemuxInput& input, const char* path)
{
    return avformat_open_input(&input.context, path, nullptr, nullptr) >= 0 &&
           avformat_find_stream_info(input.context, nullptr) >= 0;
}

// The packets of both inputs, the earlier first: each input's next packet waits for its turn.
struct PacketSource
{
    AVFormatContext* context;
    int onlyStream; // -1: every stream
    const int* streamMap;
    // Holds a packet only after Fill has returned true. It belongs to Remux, like the context and
    // the map.
    AVPacket* next;
    bool ended = false;

    // Reads on until a packet of a wanted stream turns up, releasing the others. After the end or
    // a read error it keeps returning false.
    bool Fill()
    {
        while (!ended)
        {
            if (av_read_frame(context, next) < 0)
            {
                ended = true;
                return false;
            }
            const int index = next->stream_index;
            if ((onlyStream < 0 || index == onlyStream) && streamMap[index] >= 0)
                return true;
            av_packet_unref(next);
        }
        return false;
    }
};

// Returns an empty text on success and the failure otherwise. The local owners close the files and
// free the packets on each early return.
std::string Remux(const char* videoPath, const char* soundPath, const char* outPath)
{
    av_log_set_level(AV_LOG_QUIET);
    RemuxInput video;
    RemuxInput sound;
    if (!OpenInput(video, videoPath))
        return "cannot read the video file";
    if (!OpenInput(sound, soundPath))
        return "cannot read the sound file";
    int soundStream = -1;
    for (unsigned i = 0; i < sound.context->nb_streams && soundStream < 0; ++i)
        if (sound.context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            soundStream = int(i);
    if (soundStream < 0)
        return "the sound file has no sound stream";
    if (!IsPcm(sound.context->streams[soundStream]->codecpar->codec_id))
        return "the sound is not PCM";

    RemuxOutput out;
    if (avformat_alloc_output_context2(&out.context, nullptr, "avi", outPath) < 0)
        return "no AVI muxer";
    std::unique_ptr<int[]> videoMap(new int[video.context->nb_streams]);
    std::unique_ptr<int[]> soundMap(new int[sound.context->nb_streams]);
    for (unsigned i = 0; i < video.context->nb_streams; ++i)
    {
        const AVStream* in = video.context->streams[i];
        // Copies all streams of the video file, so sound it already has is kept beside the added
        // one.
        AVStream* copy = avformat_new_stream(out.context, nullptr);
        if (!copy || avcodec_parameters_copy(copy->codecpar, in->codecpar) < 0)
            return "out of memory";
        copy->time_base = in->time_base;
        copy->avg_frame_rate = in->avg_frame_rate;
        videoMap[i] = copy->index;
    }
    for (unsigned i = 0; i < sound.context->nb_streams; ++i)
        soundMap[i] = -1;
    {
        const AVStream* in = sound.context->streams[soundStream];
        AVStream* copy = avformat_new_stream(out.context, nullptr);
        if (!copy || avcodec_parameters_copy(copy->codecpar, in->codecpar) < 0)
            return "out of memory";
        copy->codecpar->codec_tag = 0; // the muxer's own: format tag 1, PCM
        copy->time_base = in->time_base;
        soundMap[soundStream] = copy->index;
    }
    if (avio_open(&out.context->pb, outPath, AVIO_FLAG_WRITE) < 0)
        return "cannot create the file";
    if (avformat_write_header(out.context, nullptr) < 0)
        return "cannot write the file's header";

    std::unique_ptr<AVPacket, void (*)(AVPacket*)> videoPacket(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> soundPacket(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    if (!videoPacket || !soundPacket)
        return "out of memory";
    PacketSource sources[2] = {{video.context, -1, videoMap.get(), videoPacket.get()},
                               {sound.context, soundStream, soundMap.get(), soundPacket.get()}};
    bool ready[2] = {sources[0].Fill(), sources[1].Fill()};
    while (ready[0] || ready[1])
    {
        // Video goes first by default. Sound is taken when it is strictly earlier, or when the
        // video has run out; equal or missing times leave the video in front.
        int take = ready[0] ? 0 : 1;
        if (ready[0] && ready[1])
        {
            const AVPacket* a = sources[0].next;
            const AVPacket* b = sources[1].next;
            // Decoding time decides because packets are stored in that order; presentation time
            // can jump back and forth.
            const int64_t ta = a->dts != AV_NOPTS_VALUE ? a->dts : a->pts;
            const int64_t tb = b->dts != AV_NOPTS_VALUE ? b->dts : b->pts;
            // The two time bases differ, so the raw numbers can't be compared: 50 at 1/25 s is
            // later than 8000 at 1/8000 s.
            if (ta != AV_NOPTS_VALUE && tb != AV_NOPTS_VALUE &&
                av_compare_ts(tb, sources[1].context->streams[b->stream_index]->time_base, ta,
                              sources[0].context->streams[a->stream_index]->time_base) < 0)
                take = 1;
        }
        PacketSource& source = sources[take];
        AVPacket* packet = source.next;
        const AVStream* in = source.context->streams[packet->stream_index];
        const int target = source.streamMap[packet->stream_index];
        // Uses the output stream's time base as it stands after the header was written.
        av_packet_rescale_ts(packet, in->time_base, out.context->streams[target]->time_base);
        packet->stream_index = target;
        // The byte position belonged to the source file and means nothing in the new one.
        packet->pos = -1;
        // The muxer takes over the packet's data and leaves the packet blank, so Fill can read
        // into it again.
        if (av_interleaved_write_frame(out.context, packet) < 0)
            return "cannot write the file";
        ready[take] = source.Fill();
    }
    if (av_write_trailer(out.context) < 0 || avio_closep(&out.context->pb) < 0)
        return "cannot complete the file";
    return {};
}
} // namespace

// The error buffer is written on success as well, where it becomes an empty string.
bool RemuxWithPcmSound(const char* videoPath, const char* soundPath, const char* outPath, char* error,
                       size_t errorSize)
{
    const std::string reason = Remux(videoPath, soundPath, outPath);
    SetError(error, errorSize, reason);
    return reason.empty();
}
} // namespace tvq::media
