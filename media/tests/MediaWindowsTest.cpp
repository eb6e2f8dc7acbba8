#include "media/MediaWindows.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "image/NImage.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/NDirectShowPlayer.h"
#include "media/NMediaFoundation.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Utf.h"
#include "platform/media/PlaybinPlayer.h"
#include "platform/ole/Com.h"
#include "platform/winapi.h"
#include "ui/DpiHelpers.h"

#include "media/tests/MediaTestSupport.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

static bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static bool operator==(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}
static std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
static std::ostream& operator<<(std::ostream& out, const POINT& p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

namespace
{
namespace fs = std::filesystem;

// --- the rules -----------------------------------------------------------------------------------

// An AVI head: RIFF, "AVI ", the main header chunk of the given size and the first stream header
// with its handler.
std::string AviHead(const std::string& handler, uint32_t headerSize = 56)
{
    std::string bytes("RIFF\0\0\0\0AVI LIST\0\0\0\0hdrlavih", 28);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char((headerSize >> (8 * i)) & 0xFF));
    bytes.resize(size_t(headerSize) + 56 > 4096 ? 32 : size_t(headerSize) + 56, '\0');
    if (bytes.size() == size_t(headerSize) + 56)
        bytes += handler;
    return bytes;
}

class RulesFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("tvq_mediarules_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::u16string Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return Utf8ToUtf16((folder / name).string());
    }
    fs::path folder;
};

TEST_F(RulesFiles, AviHandlersKnownAndUnknown)
{
    struct Case
    {
        std::string bytes;
        bool known;
    };
    std::string notAvi = AviHead("XVID");
    notAvi.replace(8, 4, "WAVE");
    std::string zeroEnded = AviHead(std::string("DX5\0", 4));
    const Case cases[] = {
        {AviHead("XVID"), true},
        {AviHead("xvid"), true},
        {AviHead("h264"), true},
        {AviHead("MJPG"), true},
        {AviHead("FMP4"), true},
        {AviHead("cvid"), false},
        {AviHead("mp4v"), false},
        {notAvi, false},
        {zeroEnded, false},
        {AviHead("XVID").substr(0, 20), false},
        {AviHead("XVID", 200), true},
        {AviHead("XVID", 0xFFFFFFF0u), false},  // a header size past any file
        {AviHead("XVID").substr(0, 70), false}, // cut before the handler
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::u16string path = Write("clip" + std::to_string(n++) + ".avi", c.bytes);
        EXPECT_EQ(c.known, IsAviWithKnownCodec(path.c_str())) << n;
    }
    EXPECT_FALSE(IsAviWithKnownCodec(nullptr));
    EXPECT_FALSE(IsAviWithKnownCodec(u"/nonexistent/file.avi"));
}

TEST_F(RulesFiles, PlayerChoiceByDecoderSettingExtensionAndCodec)
{
    const std::u16string xvid = Write("a.avi", AviHead("XVID"));
    const std::u16string cvid = Write("b.avi", AviHead("cvid"));
    struct Case
    {
        std::u16string path;
        int decoder;
        bool forced;
        VideoPlayerKind expected;
    };
    const Case cases[] = {
        {u"/v/clip.mp4", 0, false, VideoPlayerKind::kMediaFoundation},
        {u"/v/clip.mp4", 1, false, VideoPlayerKind::kDirectShow},
        {u"/v/clip.MP4V", 0, false, VideoPlayerKind::kMediaFoundation},
        {u"/v/clip.m4v", 0, false, VideoPlayerKind::kMediaFoundation},
        {u"/v/clip.mts", 0, false, VideoPlayerKind::kMediaFoundation},
        {u"/v/clip.mov", 0, false, VideoPlayerKind::kMediaFoundation},
        {u"/v/clip.mkv", 0, false, VideoPlayerKind::kMediaFoundation},
        {u"/v/clip.wmv", 0, false, VideoPlayerKind::kMediaFoundation},
        {u"/v/clip.mkv", 0, true, VideoPlayerKind::kDirectShow},
        {u"/v/clip.webm", 0, false, VideoPlayerKind::kDirectShow},
        {u"/v/clip.mpg", 0, false, VideoPlayerKind::kDirectShow},
        {u"/v.mp4/clip", 0, false, VideoPlayerKind::kDirectShow},
        {xvid, 0, false, VideoPlayerKind::kMediaFoundation},
        {xvid, 1, false, VideoPlayerKind::kDirectShow},
        {cvid, 0, false, VideoPlayerKind::kDirectShow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ChooseVideoPlayer(c.path.c_str(), c.decoder, c.forced)) << Utf16ToUtf8(c.path);
}

TEST(MediaWindowRules, DisplayHeightsOfNonSquarePixelSizes)
{
    struct Case
    {
        int width, height, shown;
    };
    const Case cases[] = {{352, 288, 264}, {352, 240, 264}, {176, 144, 132},  {416, 304, 312},
                          {480, 480, 360}, {480, 576, 360}, {352, 576, 264},  {528, 576, 396},
                          {480, 352, 360}, {720, 576, 576}, {1280, 720, 720}, {288, 352, 352}};
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, DisplayHeightOf(c.width, c.height)) << c.width << " x " << c.height;
}

TEST(MediaWindowRules, TrackbarSeekValues)
{
    struct Case
    {
        int x, width, low, high;
    };
    const Case cases[] = {
        {5, 200, 0, 0},        // the left end
        {195, 200, 999, 1000}, // 5 pixels from the right
        {100, 210, 475, 475},  {0, 200, 0, 0}, {-40, 200, 0, 0}, {400, 200, 1000, 1000}, {5, 10, 0, 0},
        {7, 10, 0, 0},         {3, 0, 0, 0},   {8, 11, 0, 1000}, {-5, -20, 0, 0},
    };
    for (const Case& c : cases)
    {
        const int v = TrackbarSeekValue(c.x, c.width);
        EXPECT_GE(v, c.low) << c.x << " on " << c.width;
        EXPECT_LE(v, c.high) << c.x << " on " << c.width;
    }
}

TEST(MediaWindowRules, RenderResultsThatOpen)
{
    for (HRESULT accepted : {HRESULT(0), HRESULT(0x4022D), HRESULT(0x40242), HRESULT(0x40254),
                             HRESULT(0x40257), HRESULT(0x40258)})
        EXPECT_TRUE(AcceptedRenderResult(accepted)) << std::hex << accepted;
    for (HRESULT refused : {HRESULT(1), HRESULT(0x80004005L), HRESULT(0xC00D0BBEL), HRESULT(0x40256)})
        EXPECT_FALSE(AcceptedRenderResult(refused)) << std::hex << refused;
    EXPECT_NE(nullptr, u16str(RenderFailureText(1), u"(0x1)"));
}

TEST(MediaWindowRules, SoundPanelInTheBrowserIsOneColumnInTheViewerTwo)
{
    const int bw = 20, bh = 22, fh = 19;
    const SIZE browser = AudioPanelSize(kDisplayBrowser, bh, fh);
    const SIZE viewer = AudioPanelSize(kDisplayViewer, bh, fh);
    EXPECT_EQ(ScaleByDpi(240), browser.cx);
    EXPECT_EQ(bh + ScaleByDpi(32) + 6 * fh, browser.cy);
    EXPECT_EQ(ScaleByDpi(450), viewer.cx);
    EXPECT_EQ(bh + ScaleByDpi(32) + 3 * fh, viewer.cy);
    EXPECT_EQ(viewer.cx, AudioPanelSize(kDisplayFullScreen, bh, fh).cx);

    AudioPanelInput in;
    in.client = RECT{0, 0, 1000, 800};
    in.margins = RECT{10, 40, 30, 60};
    in.buttonWidth = bw;
    in.buttonHeight = bh;
    in.lineHeight = fh;

    in.displayMode = kDisplayBrowser;
    in.width = browser.cx;
    in.height = browser.cy;
    AudioPanelLayout b = ComputeAudioPanelLayout(in);
    const int x0 = 10 + (1000 - 30 - 10 - browser.cx) / 2, y0 = 40 + (800 - 60 - 40 - browser.cy) / 2;
    EXPECT_EQ((RECT{x0 - 1, y0 - 1, x0 + browser.cx, y0 + browser.cy}), b.frame);
    EXPECT_EQ((RECT{x0 + 6, y0 + 8, x0 + 6 + bw, y0 + 8 + bh}), b.buttons[kButtonPlayPause]);
    EXPECT_EQ(x0 + 6 + bw, b.buttons[kButtonStop].left);
    EXPECT_EQ((RECT{x0 + 6 + 2 * bw, y0 + 8, x0 + 6 + 2 * bw + browser.cx - 5 * bw - 14, y0 + 8 + bh}),
              b.trackbar);
    EXPECT_EQ(x0 + browser.cx - 3 * bw - 6, b.buttons[kButtonRepeat].left);
    EXPECT_EQ(x0 + browser.cx - 2 * bw - 6, b.buttons[kButtonInformation].left);
    EXPECT_EQ(x0 + browser.cx - bw - 6, b.buttons[kButtonMute].left);
    const AudioTag browserRows[] = {kTagTitle, kTagAlbum, kTagComment, kTagArtist, kTagYear, kTagGenre};
    for (int k = 0; k < 6; ++k)
    {
        const AudioTag tag = browserRows[k];
        EXPECT_EQ(x0 + 7, b.labels[tag].left) << k;
        EXPECT_EQ(y0 + bh + 29 + k * (fh + 1), b.labels[tag].top) << k;
        EXPECT_EQ(ScaleByDpi(42), b.labels[tag].right - b.labels[tag].left);
        EXPECT_EQ(x0 + 7 + ScaleByDpi(44), b.fields[tag].left) << k;
        EXPECT_EQ(y0 + bh + 28 + k * (fh + 1), b.fields[tag].top) << k;
        EXPECT_EQ(ScaleByDpi(175), b.fields[tag].right - b.fields[tag].left);
        EXPECT_EQ(fh + 2, b.fields[tag].bottom - b.fields[tag].top);
    }

    in.displayMode = kDisplayViewer;
    in.width = viewer.cx;
    in.height = viewer.cy;
    AudioPanelLayout v = ComputeAudioPanelLayout(in);
    const int vx = 10 + (1000 - 30 - 10 - viewer.cx) / 2, vy = 40 + (800 - 60 - 40 - viewer.cy) / 2;
    const AudioTag left[] = {kTagTitle, kTagAlbum, kTagComment}, right[] = {kTagArtist, kTagYear, kTagGenre};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(vx + 7, v.labels[left[k]].left);
        EXPECT_EQ(vx + 7 + ScaleByDpi(220), v.labels[right[k]].left);
        EXPECT_EQ(vx + 7 + ScaleByDpi(220) + ScaleByDpi(44), v.fields[right[k]].left);
        EXPECT_EQ(vy + bh + 29 + k * (fh + 1), v.labels[left[k]].top);
        EXPECT_EQ(v.labels[left[k]].top, v.labels[right[k]].top);
    }

    in.displayMode = kDisplayFullScreen;
    in.monitorWidth = 1920;
    in.monitorHeight = 1080;
    in.zoom = 2.0f;
    AudioPanelLayout f = ComputeAudioPanelLayout(in);
    EXPECT_EQ((1920 - 2 * viewer.cx) / 2 - 1, f.frame.left);
    EXPECT_EQ((1080 - 2 * viewer.cy) / 2 - 1, f.frame.top);
}

TEST(MediaWindowRules, VideoPlacementByDisplayMode)
{
    VideoPlacementInput in;
    in.client = RECT{0, 0, 1200, 900};
    in.margins = RECT{0, 60, 0, 80};
    in.barRoom = 40;
    in.barHeight = 40;
    in.statusBarHeight = 22;
    in.width = 640;
    in.height = 360;

    VideoPlacement v = ComputeVideoPlacement(in);
    EXPECT_EQ(640, v.width);
    EXPECT_EQ((POINT{(1200 - 640) / 2, 60 + (760 - 360) / 2}), v.origin);
    EXPECT_EQ((POINT{0, 900 - 40 - 22}), v.bar);
    EXPECT_EQ(1200, v.barWidth);
    EXPECT_FALSE(v.barOnScreen);
    in.thumbnailBarShown = true;
    EXPECT_EQ(900 - 40 - 22 - ScaleByDpi(50), ComputeVideoPlacement(in).bar.y);

    in.displayMode = kDisplayBrowser;
    in.margins = RECT{250, 60, 200, 80};
    v = ComputeVideoPlacement(in);
    EXPECT_EQ((POINT{250, 900 - 80}), v.bar); // under the preview
    EXPECT_EQ(750, v.barWidth);
    in.browserViewStyle = 3;
    in.browserPreviewOrientation = 2;
    v = ComputeVideoPlacement(in);
    EXPECT_EQ(0, v.bar.x);
    EXPECT_EQ(758, v.barWidth);

    // Full screen: 70 % of the client width, centred on the monitor under the cursor, 30 pixels
    // above the bottom.
    in.displayMode = kDisplayFullScreen;
    in.client = RECT{0, 0, 1920, 1080};
    in.monitorWidth = 1920;
    in.monitorHeight = 1080;
    in.cursorMonitor = RECT{1920, 0, 3840, 1080};
    in.zoom = 1.5f;
    v = ComputeVideoPlacement(in);
    EXPECT_EQ(1344, v.barWidth);
    EXPECT_EQ(1920 + 960 - 672, v.bar.x);
    EXPECT_EQ(1080 - 40 - 30, v.bar.y);
    EXPECT_TRUE(v.barOnScreen);
    EXPECT_EQ(960, v.width);
    EXPECT_EQ((POINT{(1920 - 960) / 2, (1080 - 540) / 2}), v.origin);

    // A panned video keeps 40 pixels of itself inside the image area.
    in.displayMode = kDisplayViewer;
    in.client = RECT{0, 0, 1000, 800};
    in.margins = RECT{};
    in.zoom = 1.0f;
    in.width = 2000;
    in.height = 1500;
    in.pan = POINT{-5000, 5000};
    v = ComputeVideoPlacement(in);
    EXPECT_EQ(1000 - 40 - 2000, v.origin.x);
    EXPECT_EQ(40, v.origin.y);
}

// --- the windows on the headless display ----------------------------------------------------------

// The main window's stand-in: it records the commands and private messages it receives.
struct MainStandIn
{
    MainStandIn()
    {
        static const bool registered = []
        {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = u"TvqMediaMain";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        window = CreateWindowExW(0, u"TvqMediaMain", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 760,
                                 nullptr, nullptr, nullptr, nullptr);
        MainHwnd = window;
        received().clear();
    }
    ~MainStandIn()
    {
        DestroyWindow(window);
        MainHwnd = nullptr;
    }
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_COMMAND || message == WM_TIMER || message == WM_APP_AFTERMODESWITCH ||
            message == WM_APP_AUDIOEVENT)
            received().push_back({message, wParam});
        if (message == WM_APP_AUDIOEVENT && sound)
            sound->OnGraphEvent();
        // The sound panel's buttons, as the main window hands them on.
        if (message == WM_COMMAND && lParam && sound)
        {
            const HWND control = reinterpret_cast<HWND>(lParam);
            sound->TogglePlayPause(control);
            sound->Stop(control);
            sound->ToggleMute(control);
            sound->ShowFileInfo(control);
            sound->ToggleRepeat(control);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    struct Received
    {
        UINT message;
        WPARAM wParam;
    };
    static std::vector<Received>& received()
    {
        static std::vector<Received> list;
        return list;
    }
    static bool Got(UINT message, WPARAM wParam)
    {
        for (const Received& r : received())
            if (r.message == message && r.wParam == wParam)
                return true;
        return false;
    }
    static AudioPlayerWindow* sound;
    HWND window = nullptr;
};
AudioPlayerWindow* MainStandIn::sound = nullptr;

// The host with a control bar band, as the main window has one.
class BandHost final : public MediaWindowHost
{
public:
    int ControlBarBand() override { return 24; }
    bool ControlBarsShown() override { return true; }
    void CreateControlBar() override { ++barsMade; }
    void DestroyControlBar() override { ++barsDestroyed; }
    void StartPlayBar(int format, int milliseconds, bool fixedDelay) override { playBar = milliseconds; }
    void PlaceControlBar(int x, int y, int width, int height, bool) override
    {
        barPlace = RECT{x, y, x + width, y + height};
    }
    HWND PresentationWindow() override { return presentation; }
    int barsMade = 0, barsDestroyed = 0, playBar = -1;
    RECT barPlace{};
    HWND presentation = nullptr;
};

// Dispatches messages until the condition holds; false when the queue ends first.
bool PumpUntil(const std::function<bool()>& done)
{
    MSG msg;
    for (int i = 0; i < 200000 && !done(); ++i)
    {
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            return false;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return done();
}

class MediaWindows : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ::setenv("TVQ_AUDIO_SINK", "fakesink sync=true", 1);
        // The graph is a COM object of the layer, as the program has COM from its start.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        folder = fs::temp_directory_path() / ("tvq_mediawindows_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(folder);
        CoUninitialize();
    }
    void SetUp() override
    {
        saved = AppSettings;
        SetMediaWindowHost(&host);
        ImageAreaMargins = RECT{0, 50, 0, 30};
        DisplayMode = kDisplayViewer;
        MediaLoadState = kMediaNothingLoaded;
        SlideShowRunning = 0;
        AppSettings.AudioAutoPlay = 0;
        AppSettings.VideoAutoPlay = 0;
        AppSettings.VideoMuteAudio = 0;
        AppSettings.VideoPreferedDecoder = 0;
    }
    void TearDown() override
    {
        delete CurrentImage;
        CurrentImage = nullptr;
        SetMediaWindowHost(nullptr);
        AppSettings = saved;
    }
    static std::u16string Clip(const std::string& name, const std::string& arguments)
    {
        return mediatest::MakeClip(folder, name, arguments, true);
    }
    static std::u16string Song()
    {
        return Clip("song.mp3",
                    "-f lavfi -i sine=duration=0.6 -metadata title=Night -metadata artist=Quartet "
                    "-metadata album=Halls -metadata date=1999 -id3v2_version 3 -c:a libmp3lame");
    }
    // Red for half a second, then blue.
    static std::u16string TwoColours(const std::string& name, const std::string& size,
                                     const std::string& codec)
    {
        return Clip(name, "-f lavfi -i color=c=red:size=" + size +
                              ":rate=10:duration=0.5 -f lavfi -i color=c=blue:size=" + size +
                              ":rate=10:duration=0.5 -f lavfi -i sine=duration=1 -filter_complex "
                              "[0:v][1:v]concat=n=2:v=1[v] -map [v] -map 2:a -c:v " +
                              codec + " -c:a aac -shortest");
    }
    // The file object LoadMedia makes and publishes after a successful opening.
    static void Publish(NImageFileType type, const std::u16string& path, NImageFileGeneric*& file)
    {
        file->fileType = type;
        file->SetFileName(path.c_str());
        CurrentImage = file;
        MediaLoadState = kMediaLoaded;
    }

    static fs::path folder;
    BandHost host;
    AppSettingsRecord saved;
    MainStandIn main;
};
fs::path MediaWindows::folder;

COLORREF WindowPixel(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}
bool Reddish(COLORREF c)
{
    return GetRValue(c) > 180 && GetGValue(c) < 80 && GetBValue(c) < 80;
}
bool Bluish(COLORREF c)
{
    return GetBValue(c) > 180 && GetRValue(c) < 80 && GetGValue(c) < 80;
}

TEST_F(MediaWindows, SoundPanelShowsTheTagsAndSeeksFromEndToEnd)
{
    const std::u16string song = Song();
    AudioPlayerWindow panel;
    auto* file = new NImageFileGeneric;
    WCHAR error[512] = {};
    EXPECT_FALSE(panel.Open(file->image, song.c_str(), error, 512, true, false)); // a sound gives no picture
    EXPECT_EQ(nullptr, panel.Trackbar());
    ASSERT_TRUE(panel.Open(file->image, song.c_str(), error, 512, false, false)) << Utf16ToUtf8(error);
    Publish(kFileTypeSND, song, file);
    MainStandIn::sound = &panel;

    auto text = [](HWND window)
    {
        WCHAR buffer[128] = {};
        GetWindowTextW(window, buffer, 128);
        return Utf16ToUtf8(buffer);
    };
    EXPECT_EQ("Night", text(panel.TagField(kTagTitle)));
    EXPECT_EQ("Quartet", text(panel.TagField(kTagArtist)));
    EXPECT_EQ("Halls", text(panel.TagField(kTagAlbum)));
    EXPECT_EQ("Artist:", text(panel.TagLabel(kTagArtist))); // caption 0
    EXPECT_EQ("Album:", text(panel.TagLabel(kTagAlbum)));   // caption 1
    EXPECT_EQ(ScaleByDpi(450), CurrentImage->image.width);
    EXPECT_NE(0, IsWindowEnabled(panel.Trackbar()));
    EXPECT_GT(MediaDuration, 5'000'000);
    EXPECT_EQ(int(MediaDuration / 10000), host.playBar);

    panel.UpdateLayout();
    RECT bar{};
    GetWindowRect(panel.Trackbar(), &bar);
    const int width = bar.right - bar.left;
    ASSERT_GT(width, 10);
    NDirectShowPlayer& player = host.VideoPlayer();
    // Through the pointer: a press at x = 5 seeks to 0, dragged to 5 pixels from the right edge it
    // seeks to the end; the stopped file stays stopped after the release.
    tvqtest::MouseTo(bar.left + 5, bar.top + bar.bottom / 2 - bar.top / 2);
    tvqtest::Pump();
    tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN);
    tvqtest::Pump();
    EXPECT_LT(player.Engine().Position100ns(), 1'000'000);
    EXPECT_EQ(0, SendMessageW(panel.Trackbar(), TBM_GETPOS, 0, 0));
    tvqtest::MouseTo(bar.right - 5, bar.top + bar.bottom / 2 - bar.top / 2);
    tvqtest::Pump();
    EXPECT_GT(player.Engine().Position100ns(), MediaDuration * 9 / 10);
    EXPECT_GE(SendMessageW(panel.Trackbar(), TBM_GETPOS, 0, 0), 999);
    tvqtest::MouseButton(MOUSEEVENTF_LEFTUP);
    tvqtest::Pump();
    EXPECT_EQ(NDirectShowPlayer::kStopped, player.GetState());
    OAFilterState graphState = State_Running;
    player.m_pMediaControl->GetState(0, &graphState);
    EXPECT_EQ(State_Stopped, graphState);

    // A trackbar of 10 pixels or less has no scale: any click seeks to 0.
    MoveWindow(panel.Trackbar(), 0, 0, 10, 20, TRUE);
    SetCursorPos(8, 5);
    player.SetPosition(MediaDuration / 2);
    EXPECT_TRUE(panel.SeekToClick(panel.Trackbar(), 1));
    EXPECT_TRUE(panel.SeekToClick(panel.Trackbar(), -1));
    tvqtest::Pump();
    EXPECT_EQ(0, SendMessageW(panel.Trackbar(), TBM_GETPOS, 0, 0));
    EXPECT_LT(player.Engine().Position100ns(), 1'000'000);
    panel.UpdateLayout();

    // The end of the file with "next file" asks the main window for it.
    AppSettings.AudioActionWhenFinished = 1;
    SetCursorPos(bar.left + 5, bar.top + 2);
    panel.SeekToClick(panel.Trackbar(), 1);
    panel.SeekToClick(panel.Trackbar(), -1);
    panel.TogglePlayPause(panel.Button(kButtonStop)); // not its button: nothing
    EXPECT_EQ(NDirectShowPlayer::kStopped, player.GetState());
    RECT play{};
    GetWindowRect(panel.Button(kButtonPlayPause), &play);
    tvqtest::ClickScreen(POINT{(play.left + play.right) / 2, (play.top + play.bottom) / 2});
    tvqtest::Pump();
    EXPECT_EQ(NDirectShowPlayer::kRunning, player.GetState());
    EXPECT_TRUE(PumpUntil([] { return MainStandIn::Got(WM_COMMAND, 40002); }));
    EXPECT_EQ(NDirectShowPlayer::kStopped, player.GetState());

    panel.ToggleRepeat(panel.Button(kButtonRepeat));
    EXPECT_EQ(0, AppSettings.AudioActionWhenFinished);
    AppSettings.AudioActionWhenFinished = 2;
    panel.ToggleRepeat(panel.Button(kButtonRepeat));
    EXPECT_EQ(0, AppSettings.AudioActionWhenFinished);

    panel.ToggleMute(panel.Button(kButtonMute));
    EXPECT_EQ(1, VideoMuted);
    EXPECT_DOUBLE_EQ(0.0, player.Engine().Volume());
    panel.ToggleMute(panel.Button(kButtonMute));
    EXPECT_EQ(0, VideoMuted);

    DisplayMode = kDisplayBrowser;
    panel.UpdateLayout();
    EXPECT_EQ(ScaleByDpi(240), CurrentImage->image.width);
    RECT title{}, artist{};
    GetWindowRect(panel.TagField(kTagTitle), &title);
    GetWindowRect(panel.TagField(kTagArtist), &artist);
    EXPECT_EQ(title.left, artist.left); // one column

    panel.Close();
    MainStandIn::sound = nullptr;
    EXPECT_EQ(nullptr, CurrentImage);
    EXPECT_EQ(nullptr, panel.Trackbar());
    EXPECT_FALSE(player.IsInitialized());
}

TEST_F(MediaWindows, TheEndOfASoundActsBySettingAndSlideshow)
{
    const std::u16string song = Song();
    struct Case
    {
        int action;
        bool slideshow;
        NDirectShowPlayer::State after;
        bool fromStart;
        UINT posted;
        WPARAM postedId;
    };
    const Case cases[] = {
        {0, false, NDirectShowPlayer::kRunning, true, 0, 0},        // plays again without a stop
        {2, false, NDirectShowPlayer::kStopped, true, 0, 0},        // back to the start, stopped
        {1, false, NDirectShowPlayer::kStopped, false, WM_COMMAND, 40002},
        {0, true, NDirectShowPlayer::kStopped, false, WM_TIMER, 1}, // the slideshow goes on at once
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        AppSettings.AudioActionWhenFinished = c.action;
        SlideShowRunning = c.slideshow ? 1 : 0;
        MainStandIn::received().clear();
        AudioPlayerWindow panel;
        auto* file = new NImageFileGeneric;
        WCHAR error[512] = {};
        ASSERT_TRUE(panel.Open(file->image, song.c_str(), error, 512, false, false));
        Publish(kFileTypeSND, song, file);
        MainStandIn::sound = &panel;
        NDirectShowPlayer& player = host.VideoPlayer();
        ASSERT_TRUE(player.Run());
        EXPECT_TRUE(PumpUntil([] { return MainStandIn::Got(WM_APP_AUDIOEVENT, 0); }));
        EXPECT_EQ(c.after, player.GetState());
        if (c.fromStart)
        {
            EXPECT_LT(player.GetCurrentPosition(), MediaDuration / 2);
        }
        if (c.posted)
        {
            EXPECT_TRUE(PumpUntil([&] { return MainStandIn::Got(c.posted, c.postedId); }));
        }
        panel.Close();
        MainStandIn::sound = nullptr;
    }
}

TEST_F(MediaWindows, SoundFailuresGiveTheirTexts)
{
    AudioPlayerWindow panel;
    NImage picture;
    WCHAR error[512] = {};
    EXPECT_FALSE(panel.Open(picture, u"/nonexistent/song.mp3", error, 512, false, false));
    EXPECT_NE(0, error[0]);
    const std::u16string junk = Utf8ToUtf16((folder / "junk.mp3").string());
    std::ofstream(folder / "junk.mp3", std::ios::binary) << std::string(4096, 'x');
    error[0] = 0;
    EXPECT_FALSE(panel.Open(picture, junk.c_str(), error, 512, false, false));
    EXPECT_NE(nullptr, u16str(error, u"(0x")) << Utf16ToUtf8(error);
    EXPECT_EQ(nullptr, panel.Trackbar());
    EXPECT_FALSE(host.VideoPlayer().IsInitialized());
}

TEST_F(MediaWindows, DirectShowVideoShowsItsFramesInTurnAndAClickPauses)
{
    AppSettings.VideoPreferedDecoder = 1;
    const std::u16string clip = TwoColours("cif.mp4", "352x288", "mpeg4");
    VideoWindow video;
    auto* file = new NImageFileGeneric;
    WCHAR error[512] = {};
    const RECT before = ImageAreaMargins;
    ASSERT_TRUE(video.Open(file->image, clip.c_str(), error, 512, false, false)) << Utf16ToUtf8(error);
    Publish(kFileTypeVID, clip, file);
    EXPECT_EQ(VideoPlayerKind::kDirectShow, video.m_playerKind);
    EXPECT_EQ(352, video.m_nativeWidth);
    EXPECT_EQ(288, video.m_nativeHeight);
    EXPECT_EQ(352, CurrentImage->image.width);
    EXPECT_EQ(264, CurrentImage->image.height);
    EXPECT_EQ(before.bottom + 24, ImageAreaMargins.bottom);
    EXPECT_EQ(24, video.m_barRoom);
    EXPECT_NE(0, IsWindowVisible(video.Window()));
    EXPECT_TRUE(PumpUntil([] { return MainStandIn::Got(WM_APP_AFTERMODESWITCH, 0); }));
    video.UpdateLayout();
    RECT r{};
    GetClientRect(video.Window(), &r);
    EXPECT_EQ(352, r.right);
    EXPECT_EQ(264, r.bottom);

    NDirectShowPlayer& player = host.VideoPlayer();
    ASSERT_TRUE(player.Run());
    const HWND window = video.Window();
    EXPECT_TRUE(PumpUntil([&] { return Reddish(WindowPixel(window, 176, 132)); }));
    EXPECT_TRUE(PumpUntil([&] { return Bluish(WindowPixel(window, 176, 132)); }));

    // A click on the video asks the main window for play/pause.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(MainStandIn::Got(WM_COMMAND, 272));

    video.Close();
    EXPECT_EQ(nullptr, CurrentImage);
    EXPECT_EQ(nullptr, video.Window());
    EXPECT_EQ(before.bottom, ImageAreaMargins.bottom);
    EXPECT_EQ(VideoPlayerKind::kNone, video.m_playerKind);
    EXPECT_EQ(host.barsMade, host.barsDestroyed);
}

TEST_F(MediaWindows, OverAPresentationWindowTheVideoIsPlacedOnItsTargetAndStretched)
{
    // The presentation window's stand-in on the screen's right half.
    host.presentation = CreateWindowExW(WS_EX_TOPMOST, u"TvqMediaMain", u"", WS_POPUP | WS_VISIBLE, 500, 0, 500, 400,
                                        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host.presentation, nullptr);
    AppSettings.VideoPreferedDecoder = 1;
    const std::u16string clip = TwoColours("cif.mp4", "352x288", "mpeg4");
    VideoWindow video;
    EXPECT_FALSE(video.PlaceOn(RECT{0, 0, 10, 10})) << "no window yet";
    auto* file = new NImageFileGeneric;
    WCHAR error[512] = {};
    ASSERT_TRUE(video.Open(file->image, clip.c_str(), error, 512, false, false)) << Utf16ToUtf8(error);
    Publish(kFileTypeVID, clip, file);
    // A pop-up of the presentation window, not a child of the main window.
    EXPECT_EQ(GetWindow(video.Window(), GW_OWNER), host.presentation);

    const RECT target{520, 20, 520 + 440, 20 + 330};
    EXPECT_TRUE(video.PlaceOn(target));
    RECT placed{};
    GetWindowRect(video.Window(), &placed);
    EXPECT_TRUE(EqualRect(&placed, &target));
    EXPECT_NE(0, IsWindowVisible(video.Window()));
    ASSERT_TRUE(host.VideoPlayer().Run());
    const HWND window = video.Window();
    // The whole frame, stretched: its colours fill the window's middle and its far corner.
    EXPECT_TRUE(PumpUntil([&] { return Reddish(WindowPixel(window, 220, 165)); }));
    EXPECT_TRUE(PumpUntil([&] { return Bluish(WindowPixel(window, 430, 320)); }));
    EXPECT_TRUE(video.PlaceOn(target)) << "there already";
    video.Close();
    DestroyWindow(host.presentation);
    host.presentation = nullptr;
}

TEST_F(MediaWindows, VideoFramesKeepTheirSizeAndTheEndActsBySetting)
{
    AppSettings.VideoPreferedDecoder = 1;
    AppSettings.VideoActionWhenFinished = 1;
    const std::u16string clip = TwoColours("pal.avi", "720x576", "mpeg4");
    VideoWindow video;
    auto* file = new NImageFileGeneric;
    WCHAR error[512] = {};
    ASSERT_TRUE(video.Open(file->image, clip.c_str(), error, 512, false, false)) << Utf16ToUtf8(error);
    Publish(kFileTypeVID, clip, file);
    EXPECT_EQ(720, CurrentImage->image.width);
    EXPECT_EQ(576, CurrentImage->image.height);
    ASSERT_TRUE(host.VideoPlayer().Run());
    EXPECT_TRUE(PumpUntil([] { return MainStandIn::Got(WM_COMMAND, 40002); }));
    EXPECT_EQ(NDirectShowPlayer::kStopped, host.VideoPlayer().GetState());
    video.Close();
}

// The graph's events as the video window takes them from its queue.
int g_videoEvents = 0;
LRESULT CALLBACK CountVideoEvents(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_APP_VIDEOEVENT)
        ++g_videoEvents;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(MediaWindows, TheEndOfAVideoActsBySettingAndSlideshow)
{
    AppSettings.VideoPreferedDecoder = 1;
    const std::u16string clip = TwoColours("ends.mp4", "160x120", "mpeg4");
    struct Case
    {
        int action;
        bool slideshow;
        NDirectShowPlayer::State after;
        UINT posted;
        WPARAM postedId;
    };
    const Case cases[] = {
        {0, false, NDirectShowPlayer::kRunning, 0, 0},        // plays on from the start
        {2, false, NDirectShowPlayer::kStopped, 0, 0},        // back to the start, stopped
        {1, false, NDirectShowPlayer::kStopped, WM_COMMAND, 40002},
        {0, true, NDirectShowPlayer::kStopped, WM_TIMER, 1},  // the slideshow goes on at once
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action + (c.slideshow ? 10 : 0));
        AppSettings.VideoActionWhenFinished = c.action;
        SlideShowRunning = c.slideshow ? 1 : 0;
        MainStandIn::received().clear();
        VideoWindow video;
        auto* file = new NImageFileGeneric;
        WCHAR error[512] = {};
        ASSERT_TRUE(video.Open(file->image, clip.c_str(), error, 512, false, false)) << Utf16ToUtf8(error);
        Publish(kFileTypeVID, clip, file);
        NDirectShowPlayer& player = host.VideoPlayer();
        g_videoEvents = 0;
        ASSERT_TRUE(player.Run());
        // The end comes through the queue, which only the pump below reads.
        const HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, CountVideoEvents, nullptr, GetCurrentThreadId());
        EXPECT_TRUE(PumpUntil([] { return g_videoEvents > 0; })) << "the end was never told";
        UnhookWindowsHookEx(hook);
        EXPECT_EQ(c.after, player.GetState());
        if (c.action != 1 && !c.slideshow)
        {
            EXPECT_LT(player.GetCurrentPosition(), MediaDuration / 2);
        }
        if (c.posted)
        {
            EXPECT_TRUE(PumpUntil([&] { return MainStandIn::Got(c.posted, c.postedId); }));
        }
        video.Close();
    }
    SlideShowRunning = 0;
}

TEST_F(MediaWindows, SecondPlayerOpensOnItsItemEventAndAnErrorReopensThroughTheOther)
{
    const std::u16string clip = TwoColours("clip.mkv", "320x240", "mpeg4");
    VideoWindow video;
    auto* file = new NImageFileGeneric;
    WCHAR error[512] = {};
    ASSERT_TRUE(video.Open(file->image, clip.c_str(), error, 512, false, false));
    Publish(kFileTypeVID, clip, file);
    EXPECT_EQ(VideoPlayerKind::kMediaFoundation, video.m_playerKind);
    EXPECT_EQ(1280, CurrentImage->image.width); // until the item is set
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(video.Window()) != 0; }));
    EXPECT_EQ(320, CurrentImage->image.width);
    EXPECT_EQ(240, CurrentImage->image.height);
    EXPECT_TRUE(MainStandIn::Got(WM_COMMAND, 40116));

    // A failure reported by the player closes the video and reloads it through DirectShow.
    SendMessageW(video.Window(), WM_APP_MFPLAYEREVENT, kMediaPlayerError, LPARAM(0x80004005L));
    EXPECT_EQ(nullptr, CurrentImage);
    EXPECT_TRUE(video.m_forceDirectShow);
    EXPECT_TRUE(PumpUntil([] { return MainStandIn::Got(WM_COMMAND, 40023); }));
    auto* again = new NImageFileGeneric;
    ASSERT_TRUE(video.Open(again->image, clip.c_str(), error, 512, false, false));
    Publish(kFileTypeVID, clip, again);
    EXPECT_EQ(VideoPlayerKind::kDirectShow, video.m_playerKind);
    EXPECT_FALSE(video.m_forceDirectShow);
    video.Close();
}

TEST_F(MediaWindows, FailedVideoOpeningsRestoreTheMargins)
{
    AppSettings.VideoPreferedDecoder = 1;
    const RECT before = ImageAreaMargins;
    const std::u16string junk = Utf8ToUtf16((folder / "junk.avi").string());
    std::ofstream(folder / "junk.avi", std::ios::binary) << "RIFF....AVI " << std::string(4096, 'x');
    const std::u16string sound = Clip("tone.mp3", "-f lavfi -i sine=duration=0.3 -c:a libmp3lame");
    for (const std::u16string& path : {junk, sound, std::u16string(u"/nonexistent/clip.avi")})
    {
        VideoWindow video;
        NImage picture;
        WCHAR error[512] = {};
        EXPECT_FALSE(video.Open(picture, path.c_str(), error, 512, false, false)) << Utf16ToUtf8(path);
        EXPECT_NE(0, error[0]) << Utf16ToUtf8(path);
        EXPECT_EQ(before.bottom, ImageAreaMargins.bottom) << Utf16ToUtf8(path);
        EXPECT_EQ(nullptr, video.Window());
        EXPECT_EQ(VideoPlayerKind::kNone, video.m_playerKind);
    }
    EXPECT_EQ(host.barsMade, host.barsDestroyed);
}

TEST_F(MediaWindows, PictureOnlyOpeningMakesThePosterAndNoWindow)
{
    const std::u16string clip = TwoColours("poster.mp4", "160x120", "mpeg4");
    VideoWindow video;
    NImage picture;
    WCHAR error[512] = {};
    const RECT before = ImageAreaMargins;
    EXPECT_TRUE(video.Open(picture, clip.c_str(), error, 512, true, false));
    EXPECT_TRUE(picture.valid);
    EXPECT_EQ(nullptr, video.Window());
    EXPECT_EQ(0, host.barsMade);
    EXPECT_EQ(before.bottom, ImageAreaMargins.bottom);
}
} // namespace
