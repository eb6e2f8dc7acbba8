// The second player of videos on the platform's playbin, with its events posted to the window.
#include "media/NMediaFoundationPlayer.h"

#include "media/BaseVideoRenderer.h"

#include "base/LanguageChoice.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/kernel/WinNls.h"
#include "platform/media/PlaybinPlayer.h"
#include "platform/user/Message.h"

#include <cmath>

namespace
{
std::u16string LanguagePart(std::u16string_view code)
{
    return std::u16string(code.substr(0, code.find(u'-')));
}
} // namespace

NMediaFoundationPlayer::NMediaFoundationPlayer() = default;
NMediaFoundationPlayer::~NMediaFoundationPlayer() = default;

HRESULT NMediaFoundationPlayer::CreatePlayer(HWND notifyWindow, HWND videoWindow, UINT message)
{
    m_engine = std::make_unique<tvq::media::PlaybinPlayer>();
    m_hwndNotify = notifyWindow;
    m_hwndVideo = videoWindow;
    m_notifyMessage = message;
    m_audioStreams.clear();
    m_hasVideo = m_hasAudio = FALSE;
    m_rate = 1.0f;
    return S_OK;
}

void NMediaFoundationPlayer::Post(WPARAM type, LPARAM value) const
{
    if (m_hwndNotify)
        PostMessageW(m_hwndNotify, m_notifyMessage, type, value);
}

HRESULT NMediaFoundationPlayer::OpenURL(const WCHAR* path)
{
    if (!path)
        return E_POINTER;
    if (!m_engine)
        return E_UNEXPECTED;
    const HRESULT opened = m_engine->Open(path, m_hwndVideo != nullptr);
    if (FAILED(opened))
    {
        OnMediaPlayerEvent(kMediaPlayerItemCreated, opened);
        return S_OK; // the failure reaches the window as its event, as an asynchronous open reports it
    }
    if (m_hwndVideo)
        m_engine->SetFrameWindow(m_hwndVideo, kVideoFrameMessage);
    // The end of the file is reported from a streaming thread: it only notes and posts.
    const HWND window = m_hwndNotify;
    const UINT message = m_notifyMessage;
    std::shared_ptr<std::atomic<bool>> ended = m_ended;
    m_engine->SetEventCallback([window, message, ended](long code) {
        if (code == tvq::media::kEventComplete)
        {
            ended->store(true);
            if (window)
                PostMessageW(window, message, kMediaPlayerPlaybackEnded, 0);
        }
        else if (window)
            PostMessageW(window, message, kMediaPlayerError, E_FAIL);
    });
    OnMediaPlayerEvent(kMediaPlayerItemCreated, S_OK);
    return S_OK;
}

void NMediaFoundationPlayer::OnMediaPlayerEvent(MediaPlayerEvent type, HRESULT status)
{
    if (FAILED(status))
    {
        Post(kMediaPlayerError, status);
        return;
    }
    switch (type)
    {
    case kMediaPlayerStop:
    case kMediaPlayerPlaybackEnded:
        SetRate(1.0);
        break;
    case kMediaPlayerItemCreated:
        BuildAudioTrackList();
        break;
    case kMediaPlayerItemSet:
        m_canSeek = m_engine && m_engine->IsOpen() && m_engine->Duration100ns() > 0;
        break;
    default:
        break;
    }
    Post(type, 0);
    // The item is set on the player once its streams are known.
    if (type == kMediaPlayerItemCreated)
        OnMediaPlayerEvent(kMediaPlayerItemSet, S_OK);
}

void NMediaFoundationPlayer::BuildAudioTrackList()
{
    m_hasVideo = TRUE;
    m_hasAudio = FALSE;
    if (!m_engine || !m_engine->IsOpen())
        return;
    m_hasVideo = m_engine->HasVideo();
    m_hasAudio = m_engine->HasAudio();
    m_audioStreams.clear();
    const std::vector<tvq::media::AudioTrack> tracks = m_engine->AudioTracks();
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        AudioStreamInfo info;
        info.streamIndex = DWORD(i);
        if (!tracks[i].language.empty())
            info.language = Utf8ToUtf16(tracks[i].language);
        info.name = Utf8ToUtf16(tracks[i].name);
        m_audioStreams.push_back(info);
    }
    // Only streams that are named and of a known language are chosen by the preferred language.
    for (const AudioStreamInfo& info : m_audioStreams)
        if (info.language != u"Unknown" && !info.name.empty())
        {
            SelectAudioStreams(m_preferredLanguage.c_str());
            break;
        }
}

bool NMediaFoundationPlayer::SelectAudioStreams(const WCHAR* language)
{
    if (!language || !m_engine || !m_hasAudio || m_audioStreams.size() <= 1)
        return false;
    // The player plays one sound track: the first stream of the language is it.
    auto selectLanguage = [&](const std::u16string& wanted) {
        for (const AudioStreamInfo& info : m_audioStreams)
            if (info.language == wanted)
                return m_engine->SelectAudioTrack(int(info.streamIndex));
        return false;
    };
    if (selectLanguage(LanguagePart(language)))
        return true;
    const NString system = LcidToLanguageCode(GetSystemDefaultLCID());
    if (!system.IsEmpty() && selectLanguage(LanguagePart(static_cast<const WCHAR*>(system))))
        return true;
    m_engine->SelectAudioTrack(int(m_audioStreams.front().streamIndex));
    return true;
}

bool NMediaFoundationPlayer::SelectAudioTrack(const WCHAR* language)
{
    if (!language || !m_engine || !m_hasAudio || m_audioStreams.size() <= 1)
        return false;
    const int64_t position = m_engine->Position100ns();
    SelectAudioStreams(language);
    m_engine->Seek(position);
    return true;
}

HRESULT NMediaFoundationPlayer::Shutdown()
{
    if (m_engine)
        m_engine->Close();
    return S_OK;
}

HRESULT NMediaFoundationPlayer::Play()
{
    if (!m_engine || !m_engine->IsOpen())
        return S_OK;
    if (m_ended->exchange(false))
    {
        SetRate(1.0);
        m_engine->Seek(0);
    }
    if (!m_engine->Play())
        return E_FAIL;
    Post(kMediaPlayerPlay, 0);
    return S_OK;
}

HRESULT NMediaFoundationPlayer::Pause()
{
    if (!m_engine || !m_engine->IsOpen())
        return S_OK;
    if (!m_engine->Pause())
        return E_FAIL;
    Post(kMediaPlayerPause, 0);
    return S_OK;
}

HRESULT NMediaFoundationPlayer::Stop()
{
    if (!m_engine || !m_engine->IsOpen())
        return S_OK;
    if (!m_engine->Stop())
        return E_FAIL;
    OnMediaPlayerEvent(kMediaPlayerStop, S_OK);
    return S_OK;
}

HRESULT NMediaFoundationPlayer::FrameStep()
{
    if (!m_engine || !m_engine->IsOpen())
        return E_FAIL;
    if (!m_engine->StepFrame())
        return E_FAIL;
    Post(kMediaPlayerFrameStep, 0);
    return S_OK;
}

HRESULT NMediaFoundationPlayer::GetState(int* state) const
{
    if (!state)
        return E_POINTER;
    if (!m_engine || !m_engine->IsOpen())
    {
        *state = 0;
        return S_OK;
    }
    switch (m_engine->State())
    {
    case tvq::media::PlaybinState::kPlaying:
        *state = 2;
        break;
    case tvq::media::PlaybinState::kPaused:
        *state = 3;
        break;
    default:
        *state = 1;
        break;
    }
    return S_OK;
}

HRESULT NMediaFoundationPlayer::GetDuration(int64_t& duration) const
{
    if (!m_engine || !m_engine->IsOpen())
        return E_FAIL;
    duration = m_engine->Duration100ns();
    return S_OK;
}

HRESULT NMediaFoundationPlayer::GetPosition(int64_t& position) const
{
    if (!m_engine || !m_engine->IsOpen())
        return E_FAIL;
    position = m_engine->Position100ns();
    return S_OK;
}

HRESULT NMediaFoundationPlayer::SetPosition(int64_t position)
{
    if (!m_engine || !m_engine->IsOpen())
        return E_FAIL;
    m_ended->store(false);
    if (!m_engine->Seek(position))
        return E_FAIL;
    Post(kMediaPlayerPositionSet, 0);
    return S_OK;
}

HRESULT NMediaFoundationPlayer::HasVideo(BOOL* hasVideo) const
{
    if (!hasVideo)
        return E_POINTER;
    *hasVideo = m_hasVideo;
    return S_OK;
}

HRESULT NMediaFoundationPlayer::HasAudio(BOOL* hasAudio) const
{
    if (!hasAudio)
        return E_POINTER;
    *hasAudio = m_hasAudio;
    return S_OK;
}

HRESULT NMediaFoundationPlayer::CanSeek(BOOL* canSeek) const
{
    if (canSeek)
        *canSeek = m_canSeek ? TRUE : FALSE;
    return S_OK;
}

HRESULT NMediaFoundationPlayer::GetNativeVideoSize(int* width, int* height) const
{
    if (!m_engine || !m_engine->IsOpen())
        return S_OK;
    int w = 0, h = 0;
    m_engine->VideoSize(w, h);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return S_OK;
}

HRESULT NMediaFoundationPlayer::SetMute(BOOL mute)
{
    if (!m_engine || !m_engine->IsOpen())
        return S_OK;
    return m_engine->SetMute(mute != FALSE) ? S_OK : E_FAIL;
}

HRESULT NMediaFoundationPlayer::GetMute(BOOL* mute) const
{
    if (!mute)
        return E_POINTER;
    *mute = m_engine && m_engine->IsOpen() && m_engine->IsMuted();
    return S_OK;
}

HRESULT NMediaFoundationPlayer::SetRate(double rate)
{
    if (!m_engine)
        return E_FAIL;
    if (float(rate) == m_rate)
        return S_OK;
    if (m_engine->IsOpen() && !m_engine->SetRate(float(rate)))
        return E_FAIL;
    m_rate = float(rate);
    Post(kMediaPlayerRateSet, 0);
    return S_OK;
}

HRESULT NMediaFoundationPlayer::ChangeRate(double delta)
{
    if (!m_engine)
        return E_FAIL;
    return SetRate(double(m_rate) + delta);
}

HRESULT NMediaFoundationPlayer::FastForward()
{
    if (!m_engine)
        return E_FAIL;
    double next = double(m_rate) * 2;
    if (!(next > 0))
        next = 1.0;
    return SetRate(next);
}

HRESULT NMediaFoundationPlayer::Rewind()
{
    if (!m_engine)
        return E_FAIL;
    double next = double(m_rate) * 2;
    if (!(next < 0))
        next = -1.0;
    return SetRate(next);
}

HRESULT NMediaFoundationPlayer::CanFastForward(BOOL* can) const
{
    if (can)
        *can = m_engine && m_engine->IsOpen() && m_canSeek;
    return S_OK;
}

HRESULT NMediaFoundationPlayer::CanRewind(BOOL* can) const
{
    if (can)
        *can = !m_engine || !m_engine->IsOpen() || m_canSeek;
    return S_OK;
}

HRESULT NMediaFoundationPlayer::UpdateVideo()
{
    if (!m_engine || !m_engine->IsOpen() || !m_hwndVideo)
        return E_UNEXPECTED;
    RECT client{};
    GetClientRect(m_hwndVideo, &client);
    HDC dc = GetDC(m_hwndVideo);
    if (!dc)
        return E_FAIL;
    DrawLatestVideoFrame(*m_engine, dc, client);
    ReleaseDC(m_hwndVideo, dc);
    return S_OK;
}

HRESULT NMediaFoundationPlayer::SetVideoSourceRect(int width, int height)
{
    // The frame is always drawn whole into the window's client area, which the window's own size
    // already is: nothing to keep.
    if (!m_engine || !m_engine->IsOpen())
        return E_UNEXPECTED;
    return width > 0 && height > 0 ? S_OK : E_INVALIDARG;
}
