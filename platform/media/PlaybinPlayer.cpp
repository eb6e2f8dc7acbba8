// Playback through GStreamer's playbin, with its bus turned into posted window messages.
#include "platform/media/PlaybinPlayer.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/Message.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/tag/tag.h>
#include <gst/video/video.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace tvq::media
{
namespace
{
// playbin's flags: video, audio, subtitles.
constexpr guint kPlayVideo = 0x1;
constexpr guint kPlayText = 0x4;
// Opening waits for the pipeline to be ready at most this long: a file that takes longer is
// taken as one that cannot be played.
constexpr GstClockTime kOpenTimeout = 20 * GST_SECOND;

void InitializeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        // The frames go to our own sink: the DirectFB plug-in, whose library starts threads of its
        // own when it is loaded, is never wanted.
        GstRegistry* registry = gst_registry_get();
        if (GstPlugin* plugin = gst_registry_find_plugin(registry, "directfb"))
        {
            gst_registry_remove_plugin(registry, plugin);
            gst_object_unref(plugin);
        }
    });
}
} // namespace

struct PlaybinPlayer::Session
{
    struct Event
    {
        long code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    GstElement* playbin = nullptr;
    PlaybinState state = PlaybinState::kStopped;
    double rate = 1.0;

    mutable std::mutex lock; // guards what the streaming threads write: events, the notify window, the frame
    std::deque<Event> events;
    HWND window = nullptr;
    UINT message = 0;
    std::function<void(long)> callback;
    LONG_PTR instance = 0;
    bool ended = false; // the end has been reported since the last seek
    std::vector<uint8_t> frame;
    int frameWidth = 0;
    int frameHeight = 0;
    uint64_t framesShown = 0;
    HWND frameWindow = nullptr;
    UINT frameMessage = 0;
    bool framePosted = false;

    ~Session()
    {
        if (playbin)
        {
            gst_element_set_state(playbin, GST_STATE_NULL);
            gst_object_unref(playbin);
        }
    }

    void Post(long code, LONG_PTR param1)
    {
        std::lock_guard guard(lock);
        if (code == kEventComplete)
        {
            if (ended)
                return;
            ended = true;
        }
        events.push_back({code, param1, 0});
        if (window)
            PostMessageW(window, message, 0, instance);
        if (callback)
            callback(code);
    }

    void KeepSample(GstSample* sample)
    {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstVideoInfo info;
        if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
            return;
        GstVideoFrame video;
        if (!gst_video_frame_map(&video, &info, buffer, GST_MAP_READ))
            return;
        const int width = GST_VIDEO_FRAME_WIDTH(&video);
        const int height = GST_VIDEO_FRAME_HEIGHT(&video);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
        const auto* source = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
        {
            std::lock_guard guard(lock);
            frame.resize(size_t(width) * size_t(height) * 4);
            for (int y = 0; y < height; ++y)
                std::memcpy(frame.data() + size_t(y) * size_t(width) * 4, source + size_t(y) * size_t(stride),
                            size_t(width) * 4);
            frameWidth = width;
            frameHeight = height;
            ++framesShown;
            if (frameWindow && !framePosted)
            {
                framePosted = true;
                PostMessageW(frameWindow, frameMessage, 0, 0);
            }
        }
        gst_video_frame_unmap(&video);
    }

    static GstFlowReturn OnSample(GstAppSink* sink, gpointer data)
    {
        if (GstSample* sample = gst_app_sink_pull_sample(sink))
        {
            static_cast<Session*>(data)->KeepSample(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }
    static GstFlowReturn OnPreroll(GstAppSink* sink, gpointer data)
    {
        if (GstSample* sample = gst_app_sink_pull_preroll(sink))
        {
            static_cast<Session*>(data)->KeepSample(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }

    // Runs on whichever thread posts the message: only queues and posts.
    static GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<Session*>(data);
        switch (GST_MESSAGE_TYPE(message))
        {
        case GST_MESSAGE_EOS:
            self->Post(kEventComplete, S_OK);
            break;
        case GST_MESSAGE_ERROR:
            self->Post(kEventErrorAbort, E_FAIL);
            break;
        default:
            break;
        }
        return GST_BUS_DROP;
    }

    bool SetState(GstState target)
    {
        if (gst_element_set_state(playbin, target) == GST_STATE_CHANGE_FAILURE)
            return false;
        return gst_element_get_state(playbin, nullptr, nullptr, kOpenTimeout) != GST_STATE_CHANGE_FAILURE;
    }

    bool SeekTo(int64_t position100ns, double newRate)
    {
        const gint64 position = gint64(position100ns) * 100;
        const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        const bool done = newRate > 0 ? gst_element_seek(playbin, newRate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                                         position, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE)
                                      : gst_element_seek(playbin, newRate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                                                         GST_SEEK_TYPE_SET, position);
        if (done)
        {
            gst_element_get_state(playbin, nullptr, nullptr, kOpenTimeout);
            std::lock_guard guard(lock);
            ended = false;
        }
        return done;
    }
};

PlaybinPlayer::PlaybinPlayer() = default;
PlaybinPlayer::~PlaybinPlayer() = default;

HRESULT PlaybinPlayer::Open(const WCHAR* path, bool video)
{
    Close();
    if (!path || !*path)
        return E_INVALIDARG;
    InitializeOnce();
    auto s = std::make_unique<Session>();
    s->playbin = gst_element_factory_make("playbin", nullptr);
    if (!s->playbin)
        return E_FAIL;
    gst_object_ref_sink(s->playbin);
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(Utf16ToPathBytes(U16View(path)).c_str(), &error);
    if (!uri)
    {
        g_clear_error(&error);
        return E_FAIL;
    }
    g_object_set(s->playbin, "uri", uri, nullptr);
    g_free(uri);
    guint flags = 0;
    g_object_get(s->playbin, "flags", &flags, nullptr);
    flags &= ~kPlayText;
    if (!video)
        flags &= ~kPlayVideo;
    g_object_set(s->playbin, "flags", flags, nullptr);
    if (const char* sink = std::getenv("TVQ_AUDIO_SINK"); sink && *sink)
        if (GstElement* audio = gst_parse_bin_from_description(sink, TRUE, nullptr))
            g_object_set(s->playbin, "audio-sink", audio, nullptr);
    if (video)
    {
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
        g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 2u, "drop", TRUE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &Session::OnSample;
        callbacks.new_preroll = &Session::OnPreroll;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, s.get(), nullptr);
        g_object_set(s->playbin, "video-sink", sink, nullptr);
    }
    GstBus* bus = gst_element_get_bus(s->playbin);
    gst_bus_set_sync_handler(bus, &Session::OnBusMessage, s.get(), nullptr);
    gst_object_unref(bus);
    if (!s->SetState(GST_STATE_PAUSED))
        return E_FAIL;
    {
        // A file that failed while it was made ready is no file to play.
        std::lock_guard guard(s->lock);
        for (const Session::Event& event : s->events)
            if (event.code == kEventErrorAbort)
                return E_FAIL;
    }
    s->state = PlaybinState::kPaused;
    session = std::move(s);
    return S_OK;
}

void PlaybinPlayer::Close() { session.reset(); }
bool PlaybinPlayer::IsOpen() const { return session != nullptr; }

void PlaybinPlayer::SetNotifyWindow(HWND window, UINT message, LONG_PTR instance)
{
    if (!session)
        return;
    std::lock_guard guard(session->lock);
    session->window = window;
    session->message = message;
    session->instance = instance;
}

void PlaybinPlayer::SetEventCallback(std::function<void(long code)> callback)
{
    if (!session)
        return;
    std::lock_guard guard(session->lock);
    session->callback = std::move(callback);
}

bool PlaybinPlayer::GetEvent(long& code, LONG_PTR& param1, LONG_PTR& param2)
{
    if (!session)
        return false;
    std::lock_guard guard(session->lock);
    if (session->events.empty())
        return false;
    const Session::Event event = session->events.front();
    session->events.pop_front();
    code = event.code;
    param1 = event.param1;
    param2 = event.param2;
    return true;
}

bool PlaybinPlayer::Play()
{
    if (!session || !session->SetState(GST_STATE_PLAYING))
        return false;
    session->state = PlaybinState::kPlaying;
    return true;
}

bool PlaybinPlayer::Pause()
{
    if (!session || !session->SetState(GST_STATE_PAUSED))
        return false;
    session->state = PlaybinState::kPaused;
    return true;
}

bool PlaybinPlayer::Stop()
{
    if (!session || !session->SetState(GST_STATE_PAUSED))
        return false;
    session->SeekTo(0, session->rate > 0 ? session->rate : 1.0);
    session->state = PlaybinState::kStopped;
    return true;
}

PlaybinState PlaybinPlayer::State() const { return session ? session->state : PlaybinState::kStopped; }

int64_t PlaybinPlayer::Duration100ns() const
{
    gint64 duration = 0;
    if (!session || !gst_element_query_duration(session->playbin, GST_FORMAT_TIME, &duration) || duration < 0)
        return 0;
    return duration / 100;
}

int64_t PlaybinPlayer::Position100ns() const
{
    gint64 position = 0;
    if (!session || !gst_element_query_position(session->playbin, GST_FORMAT_TIME, &position) || position < 0)
        return 0;
    return position / 100;
}

bool PlaybinPlayer::Seek(int64_t position100ns)
{
    return session && position100ns >= 0 && session->SeekTo(position100ns, session->rate);
}

double PlaybinPlayer::Rate() const { return session ? session->rate : 1.0; }

bool PlaybinPlayer::SetRate(double rate)
{
    if (!session || rate == 0)
        return false;
    if (!session->SeekTo(Position100ns(), rate))
        return false;
    session->rate = rate;
    return true;
}

bool PlaybinPlayer::SetVolume(double volume)
{
    if (!session || volume < 0 || volume > 1)
        return false;
    g_object_set(session->playbin, "volume", volume, nullptr);
    return true;
}

double PlaybinPlayer::Volume() const
{
    double volume = 0;
    if (session)
        g_object_get(session->playbin, "volume", &volume, nullptr);
    return volume;
}

bool PlaybinPlayer::SetMute(bool mute)
{
    if (!session)
        return false;
    g_object_set(session->playbin, "mute", gboolean(mute), nullptr);
    return true;
}

bool PlaybinPlayer::IsMuted() const
{
    gboolean mute = FALSE;
    if (session)
        g_object_get(session->playbin, "mute", &mute, nullptr);
    return mute;
}

bool PlaybinPlayer::StepFrame()
{
    if (!session || !HasVideo() || session->state == PlaybinState::kPlaying)
        return false;
    return gst_element_send_event(session->playbin, gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE));
}

bool PlaybinPlayer::HasAudio() const
{
    gint count = 0;
    if (session)
        g_object_get(session->playbin, "n-audio", &count, nullptr);
    return count > 0;
}

bool PlaybinPlayer::HasVideo() const
{
    gint count = 0;
    if (session)
        g_object_get(session->playbin, "n-video", &count, nullptr);
    return count > 0;
}

std::vector<AudioTrack> PlaybinPlayer::AudioTracks() const
{
    std::vector<AudioTrack> tracks;
    if (!session)
        return tracks;
    gint count = 0;
    g_object_get(session->playbin, "n-audio", &count, nullptr);
    for (gint i = 0; i < count; ++i)
    {
        AudioTrack track;
        GstTagList* tags = nullptr;
        g_signal_emit_by_name(session->playbin, "get-audio-tags", i, &tags);
        if (tags)
        {
            gchar* text = nullptr;
            if (gst_tag_list_get_string(tags, GST_TAG_LANGUAGE_CODE, &text) && text)
                track.language = ToIso639_1(text);
            g_free(text);
            text = nullptr;
            if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &text) && text)
                track.name = text;
            g_free(text);
            gst_tag_list_unref(tags);
        }
        tracks.push_back(track);
    }
    return tracks;
}

bool PlaybinPlayer::SelectAudioTrack(int index)
{
    if (!session || index < 0 || index >= int(AudioTracks().size()))
        return false;
    g_object_set(session->playbin, "current-audio", gint(index), nullptr);
    return true;
}

int PlaybinPlayer::CurrentAudioTrack() const
{
    gint current = -1;
    if (session)
        g_object_get(session->playbin, "current-audio", &current, nullptr);
    return current;
}

void PlaybinPlayer::VideoSize(int& width, int& height) const
{
    width = height = 0;
    if (!session)
        return;
    std::lock_guard guard(session->lock);
    width = session->frameWidth;
    height = session->frameHeight;
}

bool PlaybinPlayer::LatestFrame(std::vector<uint8_t>& pixels, int& width, int& height) const
{
    if (!session)
        return false;
    std::lock_guard guard(session->lock);
    if (session->frame.empty())
        return false;
    pixels = session->frame;
    session->framePosted = false;
    width = session->frameWidth;
    height = session->frameHeight;
    return true;
}

void PlaybinPlayer::SetFrameWindow(HWND window, UINT message)
{
    if (!session)
        return;
    std::lock_guard guard(session->lock);
    session->frameWindow = window;
    session->frameMessage = message;
    session->framePosted = false;
}

uint64_t PlaybinPlayer::FramesShown() const
{
    if (!session)
        return 0;
    std::lock_guard guard(session->lock);
    return session->framesShown;
}

std::string ToIso639_1(const std::string& code)
{
    if (code.size() == 2)
        return code;
    InitializeOnce();
    const gchar* shortCode = gst_tag_get_language_code_iso_639_1(code.c_str());
    return shortCode ? shortCode : "";
}
} // namespace tvq::media
