#pragma once
// One media file played through GStreamer's playbin: sound through autoaudiosink (or the sink the
// environment's TVQ_AUDIO_SINK describes, such as "fakesink sync=true"), video frames in 32-bit
// BGRx kept for the window that shows them. The pipeline's bus messages become posted window
// messages to the notify window (never a call from a streaming thread), with the event codes of a
// filter graph queued for GetEvent.
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tvq::media
{
// The event codes the players read.
constexpr long kEventComplete = 0x01;   // EC_COMPLETE: the end of the stream
constexpr long kEventErrorAbort = 0x03; // EC_ERRORABORT: the file cannot be played on

struct AudioTrack
{
    std::string language; // ISO 639-1 ("en") when the file gives one, else empty
    std::string name;     // the track's title, or empty
};

enum class PlaybinState
{
    kStopped,
    kPaused,
    kPlaying,
};

class PlaybinPlayer
{
public:
    PlaybinPlayer();
    ~PlaybinPlayer();
    PlaybinPlayer(const PlaybinPlayer&) = delete;
    PlaybinPlayer& operator=(const PlaybinPlayer&) = delete;

    // Opens the file and waits until it is ready to play (paused at its start); with video false
    // the file's pictures are not decoded. E_FAIL when it cannot be played.
    HRESULT Open(const WCHAR* path, bool video);
    void Close();
    bool IsOpen() const;

    // Where the events are posted: message with wParam 0 and lParam instance; null stops posting.
    void SetNotifyWindow(HWND window, UINT message, LONG_PTR instance);
    // Called with each event's code on the thread that reports it (a streaming thread): it may only
    // note the event and post messages.
    void SetEventCallback(std::function<void(long code)> callback);
    // The oldest queued event; false when none is queued.
    bool GetEvent(long& code, LONG_PTR& param1, LONG_PTR& param2);

    bool Play();
    bool Pause();
    bool Stop(); // back to the start, paused
    PlaybinState State() const;

    int64_t Duration100ns() const;
    int64_t Position100ns() const;
    bool Seek(int64_t position100ns);
    double Rate() const;
    bool SetRate(double rate);
    // Volume 0.0 to 1.0.
    bool SetVolume(double volume);
    double Volume() const;
    bool SetMute(bool mute);
    bool IsMuted() const;
    bool StepFrame();

    bool HasAudio() const;
    bool HasVideo() const;
    std::vector<AudioTrack> AudioTracks() const;
    bool SelectAudioTrack(int index);
    int CurrentAudioTrack() const;
    // The frame size; 0 x 0 without video.
    void VideoSize(int& width, int& height) const;
    // The latest frame shown: width x height BGRx pixels, rows from the top; false before any.
    bool LatestFrame(std::vector<uint8_t>& pixels, int& width, int& height) const;
    // Counts the frames the sink has shown, for a window that repaints on each.
    uint64_t FramesShown() const;
    // The window told of each new frame by the posted message (wParam and lParam 0); one waits at
    // a time, until LatestFrame takes it. Null stops posting.
    void SetFrameWindow(HWND window, UINT message);

private:
    struct Session;
    std::unique_ptr<Session> session;
};

// An ISO 639-2 language code (bibliographic or terminological, "eng", "ger", "deu") as ISO 639-1
// ("en", "de"); a two-letter code stays; other codes give the empty text.
std::string ToIso639_1(const std::string& code);
} // namespace tvq::media
