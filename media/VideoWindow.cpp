// The video window of the viewer: a borderless window over the image area that one of the two
// players draws into, sized like a picture, with the video control bar under it.
#include "media/MediaWindows.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/CheckFileReadable.h"
#include "base/NLogMessage.h"
#include "image/NImage.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/NDirectShowPlayer.h"
#include "media/NMediaFoundation.h"
#include "platform/kernel/WStr.h"
#include "platform/media/PlaybinPlayer.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"

#include <cstdlib>

namespace
{
constexpr WCHAR kClassName[] = u"VideoWindowWndClass";
constexpr UINT kPlayPauseCommand = 272;
constexpr UINT kVideoNextFileCommand = 40002;
constexpr UINT kReloadCommand = 40023;
constexpr UINT kFitCommand = 40116;
constexpr UINT kFirstTrackCommand = 40450;
constexpr int kHostWindows = 16;

NDirectShowPlayer& DirectShow()
{
    return GetMediaWindowHost().VideoPlayer();
}
NMediaFoundation& Library()
{
    return GetMediaWindowHost().MediaLibrary();
}
NMediaFoundationPlayer* MfPlayer()
{
    return Library().Player();
}

VideoWindow* WindowOf(HWND window)
{
    return reinterpret_cast<VideoWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void ShowPauseNotice(NFadingNotify& pauseNotice, HWND window)
{
    NWinApp* app = NGetWinApp();
    NSkin* skin = app ? app->GetSkin() : nullptr;
    NImage picture;
    if (!skin || !skin->LoadSkinImage(picture, u"NotifyVideoPause", true) || !picture.valid)
        return;
    RECT r{};
    GetWindowRect(window, &r);
    pauseNotice.Destroy();
    if (pauseNotice.Create(MainHwnd, InstanceHandle, r.left + (r.right - r.left) / 2,
                           r.top + (r.bottom - r.top) / 2, picture))
        pauseNotice.Show(pauseNotice.window);
}

LRESULT VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    VideoWindow* video = WindowOf(window);
    if (!video)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_SETFOCUS:
    {
        HWND parent = GetParent(window);
        SetFocus(parent ? parent : GetWindow(window, GW_OWNER));
        return 0;
    }
    case WM_PAINT:
    {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (video->m_playerKind == VideoPlayerKind::kDirectShow)
            if (BaseVideoRenderer* renderer = DirectShow().Renderer())
                renderer->Repaint(window, dc);
        EndPaint(window, &paint);
        if (video->m_playerKind == VideoPlayerKind::kMediaFoundation)
            if (NMediaFoundationPlayer* player = MfPlayer())
            {
                BOOL hasVideo = FALSE;
                if (SUCCEEDED(player->HasVideo(&hasVideo)) && hasVideo == 1)
                    player->UpdateVideo();
            }
        return 0;
    }
    case kVideoFrameMessage:
        // A new frame: the next paint draws it.
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_XBUTTONDOWN:
        PostMessageW(MainHwnd, message, wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        PostMessageW(MainHwnd, message, wParam, lParam);
        SendMessageW(MainHwnd, WM_COMMAND, kPlayPauseCommand, 0);
        ShowPauseNotice(video->PauseNotice(), window);
        return 0;
    case WM_LBUTTONDBLCLK:
        PostMessageW(MainHwnd, message, wParam, lParam);
        video->PauseNotice().Destroy();
        SendMessageW(MainHwnd, WM_COMMAND, kPlayPauseCommand, 0);
        return 0;
    default:
        if (message == WM_APP_VIDEOEVENT || message == WM_APP_MFPLAYEREVENT)
        {
            video->OnPlayerEvent(wParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The slideshow waits for the end of the video.
void HoldSlideShow(int milliseconds)
{
    if (SlideShowRunning && AppSettings.SlideShowPlayMediaTillEnd)
        SetTimer(MainHwnd, 1, UINT(milliseconds), nullptr);
}

void StartPlayBar(int milliseconds)
{
    GetMediaWindowHost().StartPlayBar(kFileTypeVID, milliseconds, true);
}
} // namespace

bool VideoWindow::Open(NImage& picture, const WCHAR* path, WCHAR* errorOut, int capacity, bool preview,
                       bool quiet)
{
    if (preview || quiet)
        return LoadVideoThumbnail(picture, path, true, AppSettings.VideoPreferedDecoder);
    NString error;
    if (!CheckFileReadable(path, error))
    {
        CopyErrorText(errorOut, capacity, error);
        return false;
    }
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &VideoWindowProc;
    wc.hInstance = InstanceHandle;
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc))
        WriteNLogMessage(u"VideoWindowWndClass RegisterClass failed!");

    MediaWindowHost& host = GetMediaWindowHost();
    const HWND presentation = host.PresentationWindow();
    if (presentation && IsWindow(presentation))
    {
        m_hwnd = CreateWindowExW(0, kClassName, u"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                 presentation, nullptr, InstanceHandle, nullptr);
        if (m_hwnd)
            SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE) | WS_EX_TOPMOST);
    }
    else
        m_hwnd = CreateWindowExW(0, kClassName, u"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                 MainHwnd, nullptr, InstanceHandle, nullptr);
    if (m_hwnd)
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    MediaDuration = 10'000'000;

    host.CreateControlBar();
    const int band = host.ControlBarBand();
    ImageAreaMargins.bottom += band;
    m_barRoom = host.ControlBarsShown() ? band : 0;
    VideoMuted = 0;
    ZoomLevel = 1.0f;
    picture.Create(1280, 720, 24, 0);

    m_playerKind = ChooseVideoPlayer(path, AppSettings.VideoPreferedDecoder, m_forceDirectShow);
    if (m_forceDirectShow || AppSettings.VideoPreferedDecoder == 1)
        m_forceDirectShow = false;
    if (m_playerKind == VideoPlayerKind::kDirectShow)
    {
        if (OpenWithDirectShow(picture, path, error))
            return true;
        CopyErrorText(errorOut, capacity, error);
        return false;
    }

    NMediaFoundation& library = Library();
    if (!library.StartUp())
    {
        ShowNLogMessage(u"%s", u"MF.Initialize Error");
        Release();
        WriteNLogMessage(u"Failed MF.Initialize!");
        CopyErrorText(errorOut, capacity, u"");
        return false;
    }
    if (!library.InitializePlayer(m_hwnd, WM_APP_MFPLAYEREVENT))
    {
        ShowNLogMessage(u"%s", u"MF.InitializePlayer Error");
        Release();
        WriteNLogMessage(u"Failed MF.InitializePlayer!");
        CopyErrorText(errorOut, capacity, u"");
        return false;
    }
    NMediaFoundationPlayer* player = library.Player();
    if (player)
        player->SetPreferredLanguage(AppSettings.GeneralLanguageFile);
    if (!player || FAILED(player->OpenURL(path)))
    {
        ShowNLogMessage(u"%s", u"MF.Open Error");
        Release();
        WriteNLogMessage(u"Failed MF.Open!");
        CopyErrorText(errorOut, capacity, u"");
        return false;
    }
    // The rest follows the player's item-set event.
    return true;
}

bool VideoWindow::OpenWithDirectShow(NImage& picture, const WCHAR* path, NString& error)
{
    NDirectShowPlayer& player = DirectShow();
    if (FAILED(player.Initialize(m_hwnd)))
    {
        Release();
        error = u"Failed to initialize DirectShow!";
        return false;
    }
    WCHAR buffer[260];
    u16ncpy(buffer, 260, path);
    const HRESULT rendered = player.RenderFile(buffer);
    if (!AcceptedRenderResult(rendered))
    {
        error = RenderFailureText(rendered);
        Release();
        return false;
    }
    player.SetNotifyWindow(m_hwnd, WM_APP_VIDEOEVENT, 0);
    LONG width = 100, height = 100, aspectWidth = 1, aspectHeight = 1;
    BaseVideoRenderer* renderer = player.Renderer();
    if (!renderer || FAILED(renderer->GetNativeVideoSize(&width, &height, &aspectWidth, &aspectHeight)))
    {
        Release();
        error = u"Failed to retrieve Width/Height of Video!";
        return false;
    }
    m_nativeWidth = int(width);
    m_nativeHeight = int(height);
    const int shownHeight = DisplayHeightOf(int(width), int(height));
    if (!picture.Create(int(width), std::abs(shownHeight), 24, 0))
    {
        Release();
        error = u"Unable to allocate Memory for storing Imagedata!";
        return false;
    }
    MediaDuration = player.GetDuration();
    const int milliseconds = int(MediaDuration / 10000);
    MediaWindowHost& host = GetMediaWindowHost();
    host.SetControlBarMedia(path, picture.width, picture.height);
    StartPlayBar(milliseconds);
    HoldSlideShow(milliseconds);
    if (AppSettings.VideoMuteAudio)
        SetMute(true);
    PostMessageW(MainHwnd, WM_APP_AFTERMODESWITCH, 0, 0);
    RestackControls();
    ShowWindow(m_hwnd, SW_SHOWNORMAL);
    if (AppSettings.VideoAutoPlay)
        player.Run();
    return true;
}

void VideoWindow::Release()
{
    MediaWindowHost& host = GetMediaWindowHost();
    if (m_playerKind != VideoPlayerKind::kNone)
        ImageAreaMargins.bottom -= host.ControlBarBand();
    host.DestroyControlBar();
    host.ClosePlayBar();
    if (m_hwnd)
    {
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    UnregisterClassW(kClassName, InstanceHandle);
    if (m_playerKind == VideoPlayerKind::kMediaFoundation)
        Library().UninitializePlayer();
    else if (m_playerKind == VideoPlayerKind::kDirectShow)
        DirectShow().Release();
    m_playerKind = VideoPlayerKind::kNone;
}

void VideoWindow::Close()
{
    if (!CurrentImage)
        return;
    Release();
    delete CurrentImage;
    CurrentImage = nullptr;
    MediaLoadState = kMediaNothingLoaded;
}

bool VideoWindow::OnPlayerEvent(WPARAM code)
{
    if (m_playerKind == VideoPlayerKind::kMediaFoundation)
        return OnMediaFoundationEvent(code);
    if (m_playerKind == VideoPlayerKind::kDirectShow)
        return OnDirectShowEvents();
    return false;
}

bool VideoWindow::OnMediaFoundationEvent(WPARAM code)
{
    NMediaFoundationPlayer* player = MfPlayer();
    MediaWindowHost& host = GetMediaWindowHost();
    switch (code)
    {
    case kMediaPlayerItemSet:
    {
        int width = 1280, height = 720;
        if (player && SUCCEEDED(player->GetNativeVideoSize(&width, &height)))
        {
            m_nativeWidth = width;
            m_nativeHeight = height;
            if (CurrentImage)
                CurrentImage->image.Create(width, std::abs(height), 24, 0);
        }
        else
            width = 1280, height = 720;
        int64_t duration = 0;
        if (player && SUCCEEDED(player->GetDuration(duration)))
            MediaDuration = duration;
        const int milliseconds = int(MediaDuration / 10000);
        StartPlayBar(milliseconds);
        if (AppSettings.VideoMuteAudio)
            SetMute(true);
        HoldSlideShow(milliseconds);
        RestackControls();
        ShowWindow(m_hwnd, SW_SHOWNORMAL);
        SetFocus(MainHwnd);
        if (host.BrowserPanesShown())
            host.LayoutBrowser();
        SendMessageW(MainHwnd, WM_COMMAND, kFitCommand, 0);
        host.UpdateCommandStates();
        if (DisplayMode == kDisplayBrowser)
            host.RefreshBrowserFileInfo();
        if (CurrentImage)
            host.SetControlBarMedia(CurrentImage->GetFileName(), width, height);
        if (AppSettings.VideoAutoPlay && player)
            player->Play();
        return true;
    }
    case kMediaPlayerError:
        // Played on through the other player: the reload opens the same file through DirectShow.
        Close();
        m_forceDirectShow = true;
        PostMessageW(MainHwnd, WM_COMMAND, kReloadCommand, 0);
        return true;
    case kMediaPlayerPlaybackEnded:
        if (player)
        {
            if (SlideShowRunning)
            {
                player->Stop();
                PostMessageW(MainHwnd, WM_TIMER, 1, 0);
            }
            else if (AppSettings.VideoActionWhenFinished == 1)
            {
                player->Stop();
                PostMessageW(MainHwnd, WM_COMMAND, kVideoNextFileCommand, 0);
                PostMessageW(MainHwnd, WM_APP_AFTERMODESWITCH, 0, 0);
            }
            else if (AppSettings.VideoActionWhenFinished == 0)
            {
                player->SetPosition(0);
                player->Play();
            }
            else
            {
                player->SetPosition(0);
                player->Play();
                player->Pause();
            }
        }
        host.RedrawControlBar(255);
        return true;
    default:
        return true;
    }
}

bool VideoWindow::OnDirectShowEvents()
{
    NDirectShowPlayer& player = DirectShow();
    if (!player.IsInitialized())
        return false;
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (SUCCEEDED(player.GetEvent(code, param1, param2)))
    {
        if (code != tvq::media::kEventComplete)
            continue;
        if (SlideShowRunning)
        {
            player.Stop();
            PostMessageW(MainHwnd, WM_TIMER, 1, 0);
        }
        else if (AppSettings.VideoActionWhenFinished == 1)
        {
            player.Stop();
            PostMessageW(MainHwnd, WM_COMMAND, kVideoNextFileCommand, 0);
            PostMessageW(MainHwnd, WM_APP_AFTERMODESWITCH, 0, 0);
        }
        else if (AppSettings.VideoActionWhenFinished == 0)
        {
            if (!player.SetPosition(0))
            {
                player.Stop();
                player.Run();
            }
        }
        else
        {
            player.Stop();
            player.SetPosition(0);
            GetMediaWindowHost().RedrawControlBar(255);
        }
    }
    return true;
}

bool VideoWindow::PlaceOn(const RECT& target)
{
    if (!m_hwnd)
        return false;
    RECT now{};
    GetWindowRect(m_hwnd, &now);
    if (EqualRect(&now, &target))
        return true;
    const int width = target.right - target.left, height = target.bottom - target.top;
    if (m_playerKind == VideoPlayerKind::kMediaFoundation)
    {
        if (NMediaFoundationPlayer* player = MfPlayer())
            player->SetVideoSourceRect(1, 1);
    }
    else if (m_playerKind == VideoPlayerKind::kDirectShow)
        if (BaseVideoRenderer* renderer = DirectShow().Renderer())
        {
            const RECT destination{0, 0, width, height};
            renderer->UpdateVideoWindow(nullptr, &destination);
        }
    SetWindowPos(m_hwnd, nullptr, target.left, target.top, width, height, SWP_SHOWWINDOW);
    return true;
}

void VideoWindow::UpdateLayout()
{
    if (!CurrentImage)
        return;
    MediaWindowHost& host = GetMediaWindowHost();
    VideoPlacementInput in;
    in.displayMode = DisplayMode;
    GetClientRect(MainHwnd, &in.client);
    in.margins = ImageAreaMargins;
    in.barRoom = m_barRoom;
    in.barHeight = host.ControlBarBand();
    in.statusBarHeight = host.StatusBarHeight();
    in.thumbnailBarShown = host.ThumbnailBarShown();
    in.width = CurrentImage->image.width;
    in.height = CurrentImage->image.height;
    in.zoom = ZoomLevel;
    in.pan = PanOffset;
    const SIZE monitor = host.MonitorSize();
    in.monitorWidth = monitor.cx;
    in.monitorHeight = monitor.cy;
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &info))
        in.cursorMonitor = info.rcMonitor;
    in.browserViewStyle = host.BrowserViewStyle();
    in.browserPreviewOrientation = host.BrowserPreviewOrientation();
    const VideoPlacement placement = ComputeVideoPlacement(in);
    ImagePosition = placement.origin;

    POINT bar = placement.bar;
    if (!placement.barOnScreen)
        ClientToScreen(MainHwnd, &bar);
    host.PlaceControlBar(bar.x, bar.y, placement.barWidth, in.barHeight, true);
    if (!m_hwnd)
        return;
    if (m_playerKind == VideoPlayerKind::kMediaFoundation)
    {
        if (NMediaFoundationPlayer* player = MfPlayer())
            player->SetVideoSourceRect(placement.width, placement.height);
    }
    else if (m_playerKind == VideoPlayerKind::kDirectShow)
        if (BaseVideoRenderer* renderer = DirectShow().Renderer())
        {
            const RECT destination{0, 0, placement.width, placement.height};
            renderer->UpdateVideoWindow(nullptr, &destination);
        }
    MoveWindow(m_hwnd, placement.origin.x, placement.origin.y, placement.width, placement.height, TRUE);
}

bool VideoWindow::RestackControls()
{
    if (!m_hwnd)
        return true;
    SetWindowPos(m_hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    MediaWindowHost& host = GetMediaWindowHost();
    auto raise = [](HWND window)
    {
        if (window && IsWindow(window))
            SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    };
    HWND bars[kHostWindows] = {};
    host.BarWindows(bars, kHostWindows);
    for (HWND window : bars)
        raise(window);
    raise(host.ControlBarWindow());
    if (host.BrowserPanesShown())
    {
        HWND panes[kHostWindows] = {};
        host.BrowserWindows(panes, kHostWindows);
        for (HWND window : panes)
            raise(window);
    }
    return true;
}

bool VideoWindow::SetMute(bool on)
{
    switch (m_playerKind)
    {
    case VideoPlayerKind::kMediaFoundation:
        VideoMuted = on ? 1 : 0;
        if (NMediaFoundationPlayer* player = MfPlayer())
            player->SetMute(on);
        return true;
    case VideoPlayerKind::kDirectShow:
    {
        NDirectShowPlayer& player = DirectShow();
        if (!player.IsInitialized())
            return false;
        IBasicAudio* audio = nullptr;
        if (!player.m_pGraphBuilder || FAILED(player.m_pGraphBuilder->QueryInterface(IID_PPV_ARGS(&audio))))
            return false;
        VideoMuted = on ? 1 : 0;
        audio->put_Volume(on ? -10000 : 0);
        audio->Release();
        return true;
    }
    default:
        return true;
    }
}

bool VideoWindow::StepFrame()
{
    if (m_playerKind == VideoPlayerKind::kDirectShow)
    {
        NDirectShowPlayer& player = DirectShow();
        IVideoFrameStep* step = nullptr;
        if (!player.m_pGraphBuilder || FAILED(player.m_pGraphBuilder->QueryInterface(IID_PPV_ARGS(&step))))
            return false;
        if (player.GetState() != NDirectShowPlayer::kPaused)
            player.Pause();
        step->Step(1, nullptr);
        step->Release();
        return true;
    }
    if (m_playerKind == VideoPlayerKind::kMediaFoundation)
        if (NMediaFoundationPlayer* player = MfPlayer())
            player->FrameStep();
    return true;
}

bool VideoWindow::ChangeRate(double delta)
{
    if (m_playerKind == VideoPlayerKind::kMediaFoundation)
    {
        if (NMediaFoundationPlayer* player = MfPlayer())
            player->ChangeRate(delta);
    }
    else if (m_playerKind == VideoPlayerKind::kDirectShow)
        DirectShow().ChangeRate(delta);
    return false;
}

bool VideoWindow::SetRate(double rate)
{
    if (m_playerKind == VideoPlayerKind::kMediaFoundation)
    {
        if (NMediaFoundationPlayer* player = MfPlayer())
            player->SetRate(rate);
    }
    else if (m_playerKind == VideoPlayerKind::kDirectShow)
        DirectShow().SetRate(rate);
    return false;
}

bool VideoWindow::SelectAudioTrack(UINT command)
{
    if (!CurrentImage || command < kFirstTrackCommand || command > kFirstTrackCommand + 9 ||
        m_playerKind != VideoPlayerKind::kMediaFoundation)
        return false;
    const std::vector<AudioStreamInfo> streams = Library().GetAudioStreams();
    if (command == kFirstTrackCommand)
        return false;
    const size_t i = command - kFirstTrackCommand - 1;
    if (i >= streams.size())
        return false;
    if (NMediaFoundationPlayer* player = MfPlayer())
        player->SelectAudioTrack(streams[i].language.c_str());
    return true;
}

void VideoWindow::DisplayModeChanged()
{
    if (m_playerKind == VideoPlayerKind::kDirectShow)
        if (BaseVideoRenderer* renderer = DirectShow().Renderer())
            renderer->DisplayModeChanged();
}
