#pragma once
// The second player of videos, held by the media library's start-up object: one file played into
// the video window, every playback event posted to the notify window as (event type, 0) or, for a
// failure, (10, HRESULT); the playback rate, the file's sound and picture flags and its audio
// streams with their languages, so that the user can switch the language.
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tvq::media
{
class PlaybinPlayer;
}

// The player's event types, the wParam of its messages.
enum MediaPlayerEvent
{
    kMediaPlayerPlay = 0,
    kMediaPlayerPause = 1,
    kMediaPlayerStop = 2,
    kMediaPlayerPositionSet = 3,
    kMediaPlayerRateSet = 4,
    kMediaPlayerItemCreated = 5,
    kMediaPlayerItemSet = 6,
    kMediaPlayerFrameStep = 7,
    kMediaPlayerError = 10,
    kMediaPlayerPlaybackEnded = 11,
};

struct AudioStreamInfo
{
    DWORD streamIndex = 0;
    std::u16string language = u"Unknown"; // ISO 639-1 ("en"), "Unknown" without one
    std::u16string name;
};

class NMediaFoundationPlayer
{
public:
    NMediaFoundationPlayer();
    virtual ~NMediaFoundationPlayer();
    NMediaFoundationPlayer(const NMediaFoundationPlayer&) = delete;
    NMediaFoundationPlayer& operator=(const NMediaFoundationPlayer&) = delete;

    // Binds the player to the windows and the message number; an old file is let go first.
    HRESULT CreatePlayer(HWND notifyWindow, HWND videoWindow, UINT message);
    // Opens the file: the item-created and item-set events follow, or one (10, HRESULT).
    HRESULT OpenURL(const WCHAR* path);
    // Stops playback and lets the file go before the player is released.
    virtual HRESULT Shutdown();

    HRESULT Play();
    HRESULT Pause();
    HRESULT Stop();
    HRESULT FrameStep();
    // 0 without a file, else 1 stopped, 2 playing, 3 paused.
    HRESULT GetState(int* state) const;
    HRESULT GetDuration(int64_t& duration) const;
    HRESULT GetPosition(int64_t& position) const;
    HRESULT SetPosition(int64_t position);
    HRESULT HasVideo(BOOL* hasVideo) const;
    HRESULT HasAudio(BOOL* hasAudio) const;
    HRESULT CanSeek(BOOL* canSeek) const;
    HRESULT GetNativeVideoSize(int* width, int* height) const;
    // Draws the latest frame into the whole video window.
    HRESULT UpdateVideo();
    // The video window's new size in pixels: the whole frame goes on being shown, stretched to it.
    HRESULT SetVideoSourceRect(int width, int height);
    HRESULT SetMute(BOOL mute);
    HRESULT GetMute(BOOL* mute) const;

    HRESULT SetRate(double rate);
    HRESULT ChangeRate(double delta);
    // Doubles the rate forward (from a reverse rate back to 1.0), or backward (from a forward one to -1.0).
    HRESULT FastForward();
    HRESULT Rewind();
    HRESULT CanFastForward(BOOL* can) const;
    HRESULT CanRewind(BOOL* can) const;
    float GetCurrentRate() const { return m_rate; }

    // Selects the streams of the language ("en-us" matches a stream of "en"), else of the system's
    // language, else the first; false with one stream or none.
    bool SelectAudioStreams(const WCHAR* language);
    // The same during playback, at the same position.
    bool SelectAudioTrack(const WCHAR* language);
    const std::vector<AudioStreamInfo>& AudioStreams() const { return m_audioStreams; }
    void SetPreferredLanguage(const WCHAR* language) { m_preferredLanguage = language ? language : u""; }

    // One event of the player: a failed one posts (10, HRESULT) alone.
    void OnMediaPlayerEvent(MediaPlayerEvent type, HRESULT status);
    tvq::media::PlaybinPlayer* Engine() { return m_engine.get(); }

private:
    void BuildAudioTrackList();
    void Post(WPARAM type, LPARAM value) const;

    std::vector<AudioStreamInfo> m_audioStreams;
    std::u16string m_preferredLanguage = u"en-us";
    std::unique_ptr<tvq::media::PlaybinPlayer> m_engine;
    HWND m_hwndNotify = nullptr;
    HWND m_hwndVideo = nullptr;
    UINT m_notifyMessage = 0;
    BOOL m_hasVideo = FALSE;
    BOOL m_hasAudio = FALSE;
    float m_rate = 1.0f;
    bool m_canSeek = false;
    // Set from the streaming thread at the end of the file: the next Play starts again at rate 1.0.
    std::shared_ptr<std::atomic<bool>> m_ended = std::make_shared<std::atomic<bool>>(false);
};
