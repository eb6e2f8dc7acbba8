// The media windows' host on the main window and the application, and the media commands.
#include "app/MainWindowMedia.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/MediaWindowHost.h"
#include "media/NMediaFoundation.h"
#include "media/NMediaFoundationPlayer.h"
#include "media/NMediaFoundationThumbnail.h"
#include "media/VideoFrames.h"

namespace
{
class MainWindowMediaHost final : public MediaWindowHost
{
public:
    MyMainWindow* window = nullptr;

    NDirectShowPlayer& VideoPlayer() override
    {
        return TheApplication ? TheApplication->videoPlayer : MediaWindowHost::VideoPlayer();
    }
    NMediaFoundation& MediaLibrary() override
    {
        return TheApplication ? TheApplication->mediaFoundation : MediaWindowHost::MediaLibrary();
    }
    void StartPlayBar(int format, int milliseconds, bool fixedDelay) override
    {
        if (TheApplication)
            TheApplication->animationBar.Init(format, milliseconds, MainHwnd, 2, true, fixedDelay);
    }
    void ClosePlayBar() override
    {
        if (TheApplication)
            TheApplication->animationBar.Close();
    }
    int StatusBarHeight() override
    {
        RECT r{};
        HWND bar = window->statusBar.GetHwnd();
        return bar && IsWindowVisible(bar) && GetWindowRect(bar, &r) ? int(r.bottom - r.top) : 0;
    }
    bool ThumbnailBarShown() override { return window->thumbnailBar.GetShownHeight() > 0; }
    void BarWindows(HWND* windows, int capacity) override
    {
        if (capacity > 0)
            windows[0] = window->statusBar.GetHwnd();
        if (capacity > 1)
            windows[1] = window->thumbnailBar.GetHwnd();
    }
    void UpdateStatusText() override { window->statusBar.UpdateText(); }
    void UpdateCommandStates() override { window->UpdateCommandStates(); }
    SIZE MonitorSize() override
    {
        if (window->MonitorWidth() > 0)
            return SIZE{window->MonitorWidth(), window->MonitorHeight()};
        return MediaWindowHost::MonitorSize();
    }
    HWND PresentationWindow() override { return window->painter.PresentationHwnd(); }
    // The control bar: a pop-up owned by the main window, made once and kept while the window lives.
    void CreateControlBar() override
    {
        if (!window->videoControls.GetHwnd())
            window->videoControls.Create(MainHwnd, u"VideoControls", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    }
    int ControlBarBand() override { return window->videoControls.BandHeight(); }
    void PlaceControlBar(int x, int y, int width, int height, bool) override
    {
        if (window->videoControls.HasMedium())
            window->videoControls.Layout(x, y, width, height, true);
    }
    void RedrawControlBar(int alpha) override { window->videoControls.Render(alpha); }
    HWND ControlBarWindow() override { return window->videoControls.GetHwnd(); }
    // The control bar is told the shown video, and forgets it when the video closes.
    void SetControlBarMedia(const WCHAR* path, int width, int height) override
    {
        window->videoControls.SetMedia(path, width, height);
    }
    void DestroyControlBar() override { window->videoControls.SetMedia(nullptr, 0, 0); }
};
MainWindowMediaHost mainHost;

} // namespace

void RegisterMediaWindowHost(MyMainWindow* window)
{
    mainHost.window = window;
    SetMediaWindowHost(window ? &mainHost : nullptr);
}

namespace
{
// The shown video's player for the control bar: the first engine (DirectShow's interface) or the
// second (Media Foundation's), as the video window chose.
class ShownVideoPlayer final : public VideoControlsPlayer
{
public:
    State GetState() override
    {
        switch (Kind())
        {
        case VideoPlayerKind::kDirectShow:
            switch (Host().VideoPlayer().GetState())
            {
            case NDirectShowPlayer::kRunning: return kPlaying;
            case NDirectShowPlayer::kPaused: return kPaused;
            default: return kStopped;
            }
        case VideoPlayerKind::kMediaFoundation:
            if (NMediaFoundationPlayer* player = Host().MediaLibrary().Player())
            {
                int state = 0;
                player->GetState(&state);
                return state >= 0 && state <= 3 ? static_cast<State>(state) : kEmpty;
            }
            return kEmpty;
        default:
            return kEmpty;
        }
    }
    void Play() override
    {
        if (Kind() == VideoPlayerKind::kDirectShow)
            Host().VideoPlayer().Run();
        else if (NMediaFoundationPlayer* player = Second())
            player->Play();
    }
    void Pause() override
    {
        if (Kind() == VideoPlayerKind::kDirectShow)
            Host().VideoPlayer().Pause();
        else if (NMediaFoundationPlayer* player = Second())
            player->Pause();
    }
    void Stop() override
    {
        if (Kind() == VideoPlayerKind::kDirectShow)
        {
            Host().VideoPlayer().Stop();
            Host().VideoPlayer().SetPosition(0);
        }
        else if (NMediaFoundationPlayer* player = Second())
            player->Stop();
    }
    bool GetPosition(int64_t& position) override
    {
        if (Kind() == VideoPlayerKind::kDirectShow)
        {
            position = Host().VideoPlayer().GetCurrentPosition();
            return Host().VideoPlayer().IsInitialized();
        }
        position = 0;
        if (NMediaFoundationPlayer* player = Second())
            player->GetPosition(position);
        return Kind() == VideoPlayerKind::kMediaFoundation;
    }
    void SetPosition(int64_t position) override
    {
        if (Kind() == VideoPlayerKind::kDirectShow)
            Host().VideoPlayer().SetPosition(position);
        else if (NMediaFoundationPlayer* player = Second())
            player->SetPosition(position);
    }
    bool HasAudio() override
    {
        if (Kind() == VideoPlayerKind::kDirectShow)
            return Host().VideoPlayer().HasAudio();
        BOOL audio = FALSE;
        if (NMediaFoundationPlayer* player = Second())
            player->HasAudio(&audio);
        return audio != FALSE;
    }
    bool CanFrameStep() override
    {
        return Kind() == VideoPlayerKind::kDirectShow ? Host().VideoPlayer().CanFrameStep()
                                                      : Kind() == VideoPlayerKind::kMediaFoundation;
    }
    void StepFrame() override
    {
        if (mainHost.window)
            mainHost.window->videoWindow.StepFrame();
    }
    void SetMute(bool mute) override
    {
        if (mainHost.window)
            mainHost.window->videoWindow.SetMute(mute);
    }
    void OpenGrabber(const WCHAR* path) override
    {
        grabberPath = path ? path : u"";
        grabberOpen = Kind() == VideoPlayerKind::kMediaFoundation && SUCCEEDED(grabber.OpenFile(path));
    }
    void CloseGrabber() override
    {
        if (grabberOpen)
            grabber.Close();
        grabberOpen = false;
        grabberPath.clear();
    }
    bool GrabFrame(NImage& frame, int64_t position) override
    {
        if (grabberOpen)
            return grabber.GrabFrame(frame, position);
        if (grabberPath.empty())
            return false;
        return LoadVideoThumbnailNew(frame, grabberPath.c_str(), static_cast<double>(position / 10'000'000));
    }

private:
    static MediaWindowHost& Host() { return GetMediaWindowHost(); }
    static VideoPlayerKind Kind()
    {
        return mainHost.window ? mainHost.window->videoWindow.m_playerKind : VideoPlayerKind::kNone;
    }
    static NMediaFoundationPlayer* Second()
    {
        return Kind() == VideoPlayerKind::kMediaFoundation ? Host().MediaLibrary().Player() : nullptr;
    }

    NMediaFoundationThumbnail grabber;
    bool grabberOpen = false;
    std::u16string grabberPath;
};
} // namespace

VideoControlsPlayer& ShownVideoControlsPlayer()
{
    static ShownVideoPlayer player;
    return player;
}

bool RunMediaCommand(MyMainWindow& window, UINT, HWND control)
{
    if (!control || !CurrentImage || CurrentImage->GetFileType() != kFileTypeSND)
        return false;
    AudioPlayerWindow& sound = window.audioPlayer;
    bool ours = false;
    for (int b = 0; b < kButtonCount; ++b)
        ours = ours || control == sound.Button(AudioButton(b));
    if (!ours)
        return false;
    // Each acts only for its own button.
    sound.TogglePlayPause(control);
    sound.Stop(control);
    sound.ToggleMute(control);
    sound.ShowFileInfo(control);
    sound.ToggleRepeat(control);
    return true;
}
