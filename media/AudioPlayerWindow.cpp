// The sound panel of the viewer: the application's player without a video window, its buttons
// and trackbar around the tags of the file.
#include "media/MediaWindows.h"

#include "app/AppLog.h"
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/CheckFileReadable.h"
#include "image/NImage.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/MediaInformation.h"
#include "media/NAudioTagReaderMP3.h"
#include "media/NAudioTagReaderOGG.h"
#include "media/NAudioTagReaderWMA.h"
#include "media/NDirectShowPlayer.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/WStr.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"

int64_t MediaDuration = 0;

namespace
{
constexpr UINT_PTR kPositionTimer = 5;
constexpr UINT_PTR kHoverTimer = 10;
constexpr UINT kShowFileInfoCommand = 40120;
constexpr UINT kSoundNextFileCommand = 40002;
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

AudioPlayerWindow* PanelOf(HWND trackbar)
{
    return reinterpret_cast<AudioPlayerWindow*>(GetWindowLongPtrW(trackbar, GWLP_USERDATA));
}

LRESULT AudioPlayerTrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AudioPlayerWindow* panel = PanelOf(window);
    if (!panel)
        return DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC previous = panel->PreviousTrackbarProc();
    auto passOn = [&] { return CallWindowProcW(previous, window, message, wParam, lParam); };
    switch (message)
    {
    case WM_SETFOCUS:
        SetFocus(GetParent(window));
        return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
        PostMessageW(MainHwnd, message, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        if (wParam & MK_LBUTTON)
            panel->SeekToClick(window, 0);
        else
            SendMessageW(MainHwnd, message, wParam, lParam);
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return passOn();
    case WM_LBUTTONDOWN:
        panel->SeekToClick(window, 1);
        return passOn();
    case WM_LBUTTONUP:
        panel->SeekToClick(window, -1);
        return passOn();
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
        PostMessageW(MainHwnd, message, wParam, lParam);
        return passOn();
    case WM_XBUTTONDOWN:
        PostMessageW(MainHwnd, message, wParam, lParam);
        return 0;
    default:
        return passOn();
    }
}

NDirectShowPlayer& Player()
{
    return GetMediaWindowHost().VideoPlayer();
}

HWND MakeChild(const WCHAR* className, const WCHAR* text, DWORD style)
{
    return CreateWindowExW(0, className, text, style, 0, 0, 0, 0, MainHwnd, nullptr, InstanceHandle, nullptr);
}

void Destroy(HWND& window)
{
    if (window)
        DestroyWindow(window);
    window = nullptr;
}

SIZE PlayerButtonSize()
{
    NWinApp* app = NGetWinApp();
    NSkin* skin = app ? app->GetSkin() : nullptr;
    if (!skin || skin->playerButtonWidth <= 0)
        return SIZE{ScaleByDpi(24), ScaleByDpi(24)};
    return SIZE{ScaleByDpi(skin->playerButtonWidth), ScaleByDpi(skin->playerButtonHeight)};
}
} // namespace

bool AudioPlayerWindow::Open(NImage& picture, const WCHAR* path, WCHAR* errorOut, int capacity, bool preview,
                             bool quiet)
{
    // A sound gives no picture.
    if (preview || quiet)
        return false;
    NString error;
    if (!CheckFileReadable(path, error))
    {
        CopyErrorText(errorOut, capacity, error);
        return false;
    }
    NDirectShowPlayer& player = Player();
    if (FAILED(player.Initialize(MainHwnd)))
    {
        CopyErrorText(errorOut, capacity, u"Failed to initialize DirectShow!");
        return false;
    }
    const HRESULT rendered = player.RenderFile(path);
    if (!AcceptedRenderResult(rendered))
    {
        CopyErrorText(errorOut, capacity, RenderFailureText(rendered));
        player.Release();
        return false;
    }
    player.SetNotifyWindow(MainHwnd, WM_APP_AUDIOEVENT, 0);
    VideoMuted = 0;
    CreateTagPanel(path);

    m_trackbar = MakeChild(TRACKBAR_CLASSW, u"", kChildStyle | TBS_NOTICKS | TBS_BOTH);
    SendMessageW(m_trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 1000));
    SendMessageW(m_trackbar, TBM_SETPOS, TRUE, 0);
    MediaDuration = player.GetDuration();
    if (!player.IsInitialized() || MediaDuration <= 0)
        EnableWindow(m_trackbar, FALSE);
    SetWindowLongPtrW(m_trackbar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_trackbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AudioPlayerTrackbarProc)));
    SendMessageW(m_trackbar, TBM_SETTHUMBLENGTH, 16, 0);

    for (int b = 0; b < kButtonCount; ++b)
        m_buttons[b] = MakeChild(u"BUTTON", u"-", kChildStyle | BS_OWNERDRAW);
    if (!player.HasAudio())
        EnableWindow(m_buttons[kButtonMute], FALSE);
    m_frame = MakeChild(u"STATIC", u"", kChildStyle | SS_SUNKEN | SS_CENTER);

    ZoomLevel = 1.0f;
    const SIZE panel = AudioPanelSize(kDisplayViewer, PlayerButtonSize().cy, m_lineHeight);
    if (!picture.Create(panel.cx, panel.cy, 24, 0))
    {
        DestroyPanel();
        player.Release();
        CopyErrorText(errorOut, capacity, u"Unable to allocate Memory for storing Imagedata!");
        return false;
    }
    const int milliseconds = int(MediaDuration / 10000);
    GetMediaWindowHost().StartPlayBar(kFileTypeSND, milliseconds, false);
    SetTimer(MainHwnd, kPositionTimer, 100, nullptr);
    SetTimer(MainHwnd, kHoverTimer, 100, nullptr);
    if (AppSettings.AudioAutoPlay)
        player.Run();
    return true;
}

void AudioPlayerWindow::CreateTagPanel(const WCHAR* path)
{
    const size_t length = path ? u16len(path) : 0;
    auto endsWith = [&](const WCHAR* end)
    {
        const size_t n = u16len(end);
        return length >= n && u16icmp(path + length - n, end) == 0;
    };
    NAudioTagReaderMP3 mp3;
    NAudioTagReaderWMA wma;
    NAudioTagReaderOGG ogg;
    NAudioTagReader none;
    NAudioTagReader* reader = &none;
    if (endsWith(u"mp3"))
        reader = &mp3;
    else if (endsWith(u"wma"))
        reader = &wma;
    else if (endsWith(u"ogg") || endsWith(u"opus") || endsWith(u"flac"))
        reader = &ogg;
    // Whatever it answers, its six texts are shown.
    reader->Read(path);

    const std::vector<NString> captions = SoundTagCaptions();
    // Created in the order artist, album, title, comment, year, genre: the captions' order.
    struct Row
    {
        AudioTag tag;
        const WCHAR* text;
    };
    const Row rows[] = {{kTagArtist, reader->m_artist}, {kTagAlbum, reader->m_album},
                        {kTagTitle, reader->m_title},   {kTagComment, reader->m_comment},
                        {kTagYear, reader->m_year},     {kTagGenre, reader->m_genre}};
    for (int i = 0; i < kTagCount; ++i)
    {
        const Row& row = rows[i];
        m_tagWindows[row.tag * 2] = MakeChild(u"STATIC", captions[size_t(i)], kChildStyle | SS_RIGHT);
        m_tagWindows[row.tag * 2 + 1] =
            MakeChild(u"EDIT", row.text, kChildStyle | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL);
    }
    if (m_font)
        DeleteObject(m_font);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    m_font = CreateFontIndirectW(&metrics.lfMenuFont);
    m_lineHeight = metrics.iMenuHeight;
    for (HWND window : m_tagWindows)
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
}

void AudioPlayerWindow::DestroyPanel()
{
    if (m_trackbar && m_previousProc)
        SetWindowLongPtrW(m_trackbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
    Destroy(m_trackbar);
    m_previousProc = nullptr;
    for (HWND& button : m_buttons)
        Destroy(button);
    Destroy(m_frame);
    for (HWND& window : m_tagWindows)
        Destroy(window);
    if (m_font)
        DeleteObject(m_font);
    m_font = nullptr;
}

void AudioPlayerWindow::Close()
{
    if (!CurrentImage || !CurrentImage->image.valid)
        return;
    if (MainHwnd)
    {
        KillTimer(MainHwnd, kPositionTimer);
        KillTimer(MainHwnd, kHoverTimer);
    }
    if (m_trackbar)
    {
        DestroyPanel();
        GetMediaWindowHost().ClosePlayBar();
        Player().Release();
    }
    delete CurrentImage;
    CurrentImage = nullptr;
    MediaLoadState = kMediaNothingLoaded;
}

void AudioPlayerWindow::UpdateLayout()
{
    if (!CurrentImage)
        return;
    NImage& picture = CurrentImage->image;
    const SIZE button = PlayerButtonSize();
    if (MediaLoadState == kMediaLoaded)
    {
        const SIZE panel = AudioPanelSize(DisplayMode, button.cy, m_lineHeight);
        picture.Create(panel.cx, panel.cy, 24, 0);
    }
    AudioPanelInput in;
    in.displayMode = DisplayMode;
    GetClientRect(MainHwnd, &in.client);
    in.margins = ImageAreaMargins;
    in.width = picture.width;
    in.height = picture.height;
    in.zoom = ZoomLevel;
    const SIZE monitor = GetMediaWindowHost().MonitorSize();
    in.monitorWidth = monitor.cx;
    in.monitorHeight = monitor.cy;
    in.buttonWidth = button.cx;
    in.buttonHeight = button.cy;
    in.lineHeight = m_lineHeight;
    const AudioPanelLayout layout = ComputeAudioPanelLayout(in);
    auto move = [](HWND window, const RECT& r)
    {
        if (window)
            MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    };
    move(m_frame, layout.frame);
    move(m_trackbar, layout.trackbar);
    for (int b = 0; b < kButtonCount; ++b)
        move(m_buttons[b], layout.buttons[b]);
    for (int t = 0; t < kTagCount; ++t)
    {
        move(m_tagWindows[t * 2], layout.labels[t]);
        move(m_tagWindows[t * 2 + 1], layout.fields[t]);
    }
}

bool AudioPlayerWindow::Guard() const
{
    return CurrentImage && CurrentImage->image.valid && CurrentImage->GetFileType() == kFileTypeSND &&
           Player().IsInitialized() && MediaLoadState != kMediaLoadFailed;
}

int AudioPlayerWindow::ButtonCell(AudioButton which) const
{
    switch (which)
    {
    case kButtonPlayPause:
        return Player().GetState() == NDirectShowPlayer::kRunning ? 1 : 0;
    case kButtonStop:
        return 2;
    case kButtonRepeat:
        return AppSettings.AudioActionWhenFinished == 0 ? 10 : 9;
    case kButtonInformation:
        return 5;
    case kButtonMute:
        return VideoMuted ? 6 : 7;
    default:
        return 0;
    }
}

UINT AudioPlayerWindow::ButtonState(HWND button) const
{
    if (!IsWindowEnabled(button))
        return ODS_DISABLED;
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT r{};
    GetWindowRect(button, &r);
    return PtInRect(&r, cursor) ? 0x40u : 0u;
}

bool AudioPlayerWindow::DrawButton(DRAWITEMSTRUCT* item)
{
    if (!item || !Guard())
        return false;
    int which = -1;
    for (int b = 0; b < kButtonCount; ++b)
        if (m_buttons[b] && m_buttons[b] == item->hwndItem)
            which = b;
    if (which < 0)
        return false;
    item->itemState |= ButtonState(item->hwndItem);
    if (NWinApp* app = NGetWinApp())
        if (NSkin* skin = app->GetSkin())
            skin->DrawSkinPlayerButton(ButtonCell(AudioButton(which)), item->hDC, item->itemState);
    return true;
}

bool AudioPlayerWindow::RedrawButtons()
{
    if (!Guard())
        return false;
    NWinApp* app = NGetWinApp();
    NSkin* skin = app ? app->GetSkin() : nullptr;
    for (AudioButton which : {kButtonPlayPause, kButtonStop, kButtonRepeat, kButtonMute, kButtonInformation})
    {
        HWND button = m_buttons[which];
        if (!button || !skin)
            continue;
        HDC dc = GetDC(button);
        skin->DrawSkinPlayerButton(ButtonCell(which), dc, ButtonState(button));
        ReleaseDC(button, dc);
    }
    return true;
}

bool AudioPlayerWindow::OnMouseMove()
{
    if (!Guard())
        return false;
    POINT cursor{};
    GetCursorPos(&cursor);
    if (cursor.x == m_lastCursor.x && cursor.y == m_lastCursor.y)
        return true;
    m_lastCursor = cursor;
    return RedrawButtons();
}

void AudioPlayerWindow::FollowPosition()
{
    if (!m_trackbar)
        return;
    const int64_t position = Player().GetCurrentPosition();
    const int64_t value = MediaDuration != 0 ? position * 1000 / MediaDuration : 0;
    PostMessageW(m_trackbar, TBM_SETPOS, TRUE, LPARAM(value));
}

void AudioPlayerWindow::UpdatePosition()
{
    if (Guard())
        FollowPosition();
}

void AudioPlayerWindow::TogglePlayPause(HWND sender)
{
    if (!Guard() || !sender || sender != m_buttons[kButtonPlayPause])
        return;
    NDirectShowPlayer& player = Player();
    if (player.GetState() == NDirectShowPlayer::kRunning)
        player.Pause();
    else if (!player.Run())
        ShowInfoMessage(u"no play!?");
    InvalidateRect(sender, nullptr, TRUE);
    UpdateWindow(sender);
}

void AudioPlayerWindow::Stop(HWND sender)
{
    if (!Guard() || !sender || sender != m_buttons[kButtonStop])
        return;
    NDirectShowPlayer& player = Player();
    player.Stop();
    player.SetPosition(0);
    FollowPosition();
    RedrawButtons();
}

void AudioPlayerWindow::ToggleMute(HWND sender)
{
    if (!Guard() || !sender || sender != m_buttons[kButtonMute])
        return;
    VideoMuted = VideoMuted ? 0 : 1;
    IBasicAudio* audio = nullptr;
    if (IGraphBuilder* graph = Player().m_pGraphBuilder;
        graph && SUCCEEDED(graph->QueryInterface(IID_PPV_ARGS(&audio))))
    {
        audio->put_Volume(VideoMuted ? -10000 : 0);
        audio->Release();
    }
    InvalidateRect(sender, nullptr, TRUE);
    UpdateWindow(sender);
}

void AudioPlayerWindow::ShowFileInfo(HWND sender)
{
    if (!Guard() || !sender || sender != m_buttons[kButtonInformation])
        return;
    PostMessageW(MainHwnd, WM_COMMAND, kShowFileInfoCommand, 0);
    InvalidateRect(sender, nullptr, TRUE);
    UpdateWindow(sender);
}

void AudioPlayerWindow::ToggleRepeat(HWND sender)
{
    if (!Guard() || !sender || sender != m_buttons[kButtonRepeat])
        return;
    AppSettings.AudioActionWhenFinished = AppSettings.AudioActionWhenFinished == 0 ? 1 : 0;
    InvalidateRect(sender, nullptr, TRUE);
    UpdateWindow(sender);
}

bool AudioPlayerWindow::SeekToClick(HWND trackbar, int phase)
{
    if (!Guard() || !trackbar)
        return false;
    // The graph's own control: the player's state stays as it was.
    NDirectShowPlayer& player = Player();
    if (phase == 1)
    {
        OAFilterState state = State_Stopped;
        player.m_pMediaControl->GetState(10, &state);
        m_stateAtPress = state;
        player.m_pMediaControl->Pause();
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(trackbar, &cursor);
    RECT client{};
    GetClientRect(trackbar, &client);
    const int value = TrackbarSeekValue(cursor.x, client.right - client.left);
    PostMessageW(trackbar, TBM_SETPOS, TRUE, value);
    LONGLONG position = LONGLONG(value) * MediaDuration / 1000;
    player.m_pMediaSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                         AM_SEEKING_NoPositioning);
    if (phase == -1)
    {
        if (m_stateAtPress == State_Stopped)
            player.m_pMediaControl->Stop();
        else if (m_stateAtPress == State_Running)
            player.m_pMediaControl->Run();
    }
    return true;
}

bool AudioPlayerWindow::OnGraphEvent()
{
    NDirectShowPlayer& player = Player();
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
            KillTimer(MainHwnd, kPositionTimer);
            KillTimer(MainHwnd, kHoverTimer);
            player.Stop();
            PostMessageW(MainHwnd, WM_TIMER, 1, 0);
        }
        else if (AppSettings.AudioActionWhenFinished == 1)
        {
            player.Stop();
            PostMessageW(MainHwnd, WM_COMMAND, kSoundNextFileCommand, 0);
        }
        else if (AppSettings.AudioActionWhenFinished == 0)
        {
            // The running graph plays on from the start.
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
            RedrawButtons();
        }
    }
    return true;
}
