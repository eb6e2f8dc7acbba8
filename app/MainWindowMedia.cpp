// The media windows' host on the main window and the application, and the media commands.
#include "app/MainWindowMedia.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/MediaWindowHost.h"
#include "media/NMediaFoundation.h"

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
    HWND PresentationWindow() override { return window->presentationWindow.GetHwnd(); }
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

bool ToggleShownVideo()
{
    if (!mainHost.window)
        return false;
    MediaWindowHost& host = GetMediaWindowHost();
    switch (mainHost.window->videoWindow.m_playerKind)
    {
    case VideoPlayerKind::kDirectShow:
    {
        NDirectShowPlayer& player = host.VideoPlayer();
        if (player.GetState() == NDirectShowPlayer::kRunning)
            return !player.Pause();
        return player.Run();
    }
    case VideoPlayerKind::kMediaFoundation:
        if (NMediaFoundationPlayer* player = host.MediaLibrary().Player())
        {
            int state = 0;
            player->GetState(&state);
            if (state == 2)
                return FAILED(player->Pause());
            return SUCCEEDED(player->Play());
        }
        return false;
    default:
        return false;
    }
}

void StopShownVideo()
{
    if (!mainHost.window)
        return;
    MediaWindowHost& host = GetMediaWindowHost();
    switch (mainHost.window->videoWindow.m_playerKind)
    {
    case VideoPlayerKind::kDirectShow:
        host.VideoPlayer().Stop();
        host.VideoPlayer().SetPosition(0);
        break;
    case VideoPlayerKind::kMediaFoundation:
        if (NMediaFoundationPlayer* player = host.MediaLibrary().Player())
            player->Stop();
        break;
    default:
        break;
    }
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
