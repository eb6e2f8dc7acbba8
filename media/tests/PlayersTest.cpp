#include "media/NBackgroundMusicPlayer.h"
#include "media/NDirectShowPlayer.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/media/PlaybinPlayer.h"
#include "platform/ole/Com.h"
#include "platform/winapi.h"

#include "media/tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using tvq::media::kEventComplete;

constexpr UINT kVideoEvent = WM_APP + 50;

// A window that the players post their events to.
class EventWindow
{
public:
    EventWindow()
    {
        static const bool registered = []
        {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = u"TvqPlayerEvents";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        window = CreateWindowExW(0, u"TvqPlayerEvents", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    ~EventWindow() { DestroyWindow(window); }
    // Waits for the player's next posted event message.
    bool WaitForEvent()
    {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        {
            if (msg.hwnd == window && msg.message == kVideoEvent)
                return true;
            DispatchMessageW(&msg);
        }
        return false;
    }
    // True when an event message is already waiting.
    bool HasEventWaiting()
    {
        MSG msg;
        return PeekMessageW(&msg, window, kVideoEvent, kVideoEvent, PM_REMOVE) != 0;
    }
    HWND window = nullptr;
};

class Players : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Sound goes to a sink that keeps time but plays nothing.
        ::setenv("TVQ_AUDIO_SINK", "fakesink sync=true", 1);
        // The graph is a COM object of the layer, as the program has COM from its start.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        folder = fs::temp_directory_path() / ("tvq_players_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(folder);
        CoUninitialize();
    }

    static std::u16string Clip(const std::string& name, const std::string& arguments)
    {
        return mediatest::MakeClip(folder, name, arguments, true);
    }
    static std::u16string VideoClip()
    {
        return Clip("clip.mp4",
                    "-f lavfi -i testsrc=size=64x48:rate=20:duration=0.5 -f lavfi -i sine=duration=0.5 "
                    "-c:v mpeg4 -c:a aac -shortest");
    }
    static std::u16string SoundClip() { return Clip("tone.m4a", "-f lavfi -i sine=duration=0.5 -c:a aac"); }

    static fs::path folder;
};
fs::path Players::folder;

TEST_F(Players, StateTable)
{
    NDirectShowPlayer player;
    EXPECT_EQ(S_OK, player.Release()); // never initialised
    EventWindow events;
    ASSERT_EQ(S_OK, player.Initialize(events.window));
    ASSERT_EQ(S_OK, player.RenderFile(VideoClip().c_str()));
    struct Step
    {
        const char* action;
        bool result;
        NDirectShowPlayer::State state;
    };
    const Step steps[] = {
        {"stop", false, NDirectShowPlayer::kStopped}, {"pause", false, NDirectShowPlayer::kStopped},
        {"run", true, NDirectShowPlayer::kRunning},   {"pause", true, NDirectShowPlayer::kPaused},
        {"pause", false, NDirectShowPlayer::kPaused}, {"run", true, NDirectShowPlayer::kRunning},
        {"stop", true, NDirectShowPlayer::kStopped},  {"stop", false, NDirectShowPlayer::kStopped},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.action);
        const std::string action = step.action;
        const bool result = action == "run"     ? player.Run()
                            : action == "pause" ? player.Pause()
                                                : player.Stop();
        EXPECT_EQ(step.result, result);
        EXPECT_EQ(step.state, player.GetState());
    }
    // A second Initialize leaves one new, empty player.
    ASSERT_EQ(S_OK, player.Initialize(events.window));
    EXPECT_FALSE(player.Run());
    EXPECT_EQ(S_OK, player.Release());
    EXPECT_FALSE(player.IsInitialized());
}

TEST_F(Players, AudioOnlyDropsTheRenderer)
{
    EventWindow events;
    NDirectShowPlayer player;
    ASSERT_EQ(S_OK, player.Initialize(events.window));
    // The graph renders what it can and says so: the sound, without pictures.
    ASSERT_EQ(HRESULT(0x40257), player.RenderFile(SoundClip().c_str())); // VFW_S_VIDEO_NOT_RENDERED
    EXPECT_TRUE(player.HasAudio());
    EXPECT_FALSE(player.HasVideo());
    EXPECT_EQ(nullptr, player.Renderer());
    EXPECT_FALSE(player.CanFrameStep());

    // One file per graph; the renderer left with the first.
    EXPECT_TRUE(FAILED(player.RenderFile(VideoClip().c_str())));
    EXPECT_FALSE(player.HasVideo());
    ASSERT_EQ(S_OK, player.Initialize(events.window));
    ASSERT_EQ(S_OK, player.RenderFile(VideoClip().c_str()));
    EXPECT_TRUE(player.HasVideo());
    EXPECT_TRUE(player.HasAudio());
    int width = 0, height = 0;
    player.Engine().VideoSize(width, height);
    EXPECT_EQ(64, width);
    EXPECT_EQ(48, height);
}

TEST_F(Players, TheEndIsPostedOnce)
{
    EventWindow events;
    NDirectShowPlayer player;
    ASSERT_EQ(S_OK, player.Initialize(events.window));
    ASSERT_EQ(S_OK, player.RenderFile(VideoClip().c_str()));
    ASSERT_EQ(S_OK, player.SetNotifyWindow(events.window, kVideoEvent, 7));
    ASSERT_TRUE(player.Run());
    ASSERT_TRUE(events.WaitForEvent());
    long code = 0;
    LONG_PTR first = 0, second = 0;
    ASSERT_EQ(S_OK, player.GetEvent(code, first, second));
    EXPECT_EQ(kEventComplete, code);
    EXPECT_NE(S_OK, player.GetEvent(code, first, second));
    EXPECT_FALSE(events.HasEventWaiting());
    EXPECT_GT(player.Engine().FramesShown(), 1u);
    // Played again from the start, the end comes once more.
    ASSERT_TRUE(player.Stop());
    ASSERT_TRUE(player.SetPosition(0));
    ASSERT_TRUE(player.Run());
    ASSERT_TRUE(events.WaitForEvent());
    ASSERT_EQ(S_OK, player.GetEvent(code, first, second));
    EXPECT_EQ(kEventComplete, code);
}

TEST_F(Players, Rates)
{
    EventWindow events;
    NDirectShowPlayer player;
    EXPECT_TRUE(player.SetRate(2.0)); // without a file there is nothing to refuse
    ASSERT_EQ(S_OK, player.Initialize(events.window));
    EXPECT_TRUE(player.SetRate(2.0));
    ASSERT_EQ(S_OK, player.RenderFile(VideoClip().c_str()));
    EXPECT_TRUE(player.ChangeRate(0));
    EXPECT_DOUBLE_EQ(1.0, player.GetRate());
    EXPECT_TRUE(player.ChangeRate(1.0));
    EXPECT_DOUBLE_EQ(2.0, player.GetRate());
    EXPECT_TRUE(player.SetRate(0.5));
    EXPECT_DOUBLE_EQ(0.5, player.GetRate());
    EXPECT_FALSE(player.SetRate(0));
}

TEST_F(Players, FailedFilesAndTheBackgroundMusic)
{
    EventWindow events;
    NDirectShowPlayer player;
    ASSERT_EQ(S_OK, player.Initialize(events.window));
    EXPECT_TRUE(FAILED(player.RenderFile(u"/no/such/file.mp4")));
    const fs::path noise = folder / "noise.mp4";
    std::system(("head -c 3000 /dev/urandom > '" + noise.string() + "'").c_str());
    EXPECT_TRUE(FAILED(player.RenderFile(Utf8ToUtf16(noise.string()).c_str())));
    EXPECT_FALSE(player.Run());

    NBackgroundMusicPlayer music;
    ASSERT_EQ(S_OK, music.Initialize());
    ASSERT_EQ(S_OK, music.RenderFile(SoundClip().c_str()));
    ASSERT_EQ(S_OK, music.SetNotifyWindow(events.window, kVideoEvent, 0));
    EXPECT_TRUE(music.HasAudio());
    ASSERT_TRUE(music.Run());
    ASSERT_TRUE(events.WaitForEvent());
    long code = 0;
    LONG_PTR first = 0, second = 0;
    ASSERT_EQ(S_OK, music.GetEvent(code, first, second));
    EXPECT_EQ(kEventComplete, code);
}

TEST_F(Players, RendererOrderAndLanguages)
{
    EXPECT_EQ((std::vector<VideoRendererKind>{VideoRendererKind::kVMR9, VideoRendererKind::kVMR7}),
              VideoRendererOrder(5));
    EXPECT_EQ((std::vector<VideoRendererKind>{VideoRendererKind::kEVR, VideoRendererKind::kVMR9,
                                              VideoRendererKind::kVMR7}),
              VideoRendererOrder(6));
    EXPECT_EQ(VideoRendererKind::kEVR, VideoRendererOrder(SystemMajorVersion()).front());

    const std::pair<const char*, const char*> codes[] = {{"eng", "en"}, {"deu", "de"}, {"ger", "de"},
                                                         {"fre", "fr"}, {"fr", "fr"},  {"xyz", ""}};
    for (const auto& [code, expected] : codes)
        EXPECT_EQ(expected, tvq::media::ToIso639_1(code)) << code;

    const std::u16string tracks =
        Clip("tracks.mkv",
             "-f lavfi -i sine=frequency=440:duration=0.5 -f lavfi -i sine=frequency=880:duration=0.5 "
             "-map 0 -map 1 -c:a libvorbis -metadata:s:a:0 language=eng -metadata:s:a:1 language=deu "
             "-metadata:s:a:1 title=Deutsch");
    tvq::media::PlaybinPlayer engine;
    ASSERT_EQ(S_OK, engine.Open(tracks.c_str(), false));
    const std::vector<tvq::media::AudioTrack> found = engine.AudioTracks();
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ("en", found[0].language);
    EXPECT_EQ("de", found[1].language);
    EXPECT_EQ("Deutsch", found[1].name);
    EXPECT_TRUE(engine.SelectAudioTrack(1));
    EXPECT_EQ(1, engine.CurrentAudioTrack());
    EXPECT_FALSE(engine.SelectAudioTrack(2));
    EXPECT_TRUE(engine.SetMute(true));
    EXPECT_TRUE(engine.IsMuted());
    EXPECT_TRUE(engine.SetVolume(0.25));
    EXPECT_DOUBLE_EQ(0.25, engine.Volume());
}
} // namespace

namespace
{
TEST_F(Players, TheLayersFilterGraphAnswersItsInterfaces)
{
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    const IID* interfaces[] = {&IID_IUnknown,        &IID_IFilterGraph,   &IID_IGraphBuilder,
                               &IID_IMediaControl,   &IID_IMediaEvent,    &IID_IMediaEventEx,
                               &IID_IMediaSeeking,   &IID_IMediaPosition, &IID_IBasicAudio,
                               &IID_IVideoFrameStep, &IID_IDispatch,      &IID_IPlaybinGraph};
    for (const IID* iid : interfaces)
    {
        void* object = nullptr;
        EXPECT_EQ(S_OK, graph->QueryInterface(*iid, &object)) << iid->Data1;
        if (object)
            static_cast<IUnknown*>(object)->Release();
    }
    void* none = nullptr;
    EXPECT_EQ(E_NOINTERFACE, graph->QueryInterface(IID_IClassFactory, &none));

    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IBasicAudio* audio = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_PPV_ARGS(&control)));
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_PPV_ARGS(&seeking)));
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_PPV_ARGS(&audio)));
    UINT typeInfos = 7;
    EXPECT_EQ(S_OK, control->GetTypeInfoCount(&typeInfos));
    EXPECT_EQ(0u, typeInfos);
    EXPECT_EQ(S_OK, seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(S_FALSE, seeking->IsFormatSupported(&TIME_FORMAT_FRAME));
    LONGLONG converted = 0;
    EXPECT_EQ(S_OK, seeking->ConvertTimeFormat(&converted, &TIME_FORMAT_MEDIA_TIME, 1234, nullptr));
    EXPECT_EQ(1234, converted);
    EXPECT_EQ(E_INVALIDARG, seeking->ConvertTimeFormat(&converted, &TIME_FORMAT_FRAME, 1234, nullptr));
    long volume = 0;
    EXPECT_EQ(E_NOTIMPL, audio->get_Volume(&volume)); // no sound without a file
    EXPECT_TRUE(FAILED(control->Run()));

    ASSERT_EQ(S_OK, graph->RenderFile(VideoClip().c_str(), nullptr));
    OAFilterState state = -1;
    EXPECT_EQ(S_OK, control->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_NEAR(double(duration), 5e6, 1e6);
    struct VolumeCase
    {
        long set;
        long read;
    };
    for (const VolumeCase& c : {VolumeCase{0, 0}, VolumeCase{-2000, -2000}, VolumeCase{-10000, -10000}})
    {
        EXPECT_EQ(S_OK, audio->put_Volume(c.set));
        EXPECT_EQ(S_OK, audio->get_Volume(&volume));
        EXPECT_EQ(c.read, volume);
    }
    EXPECT_EQ(E_INVALIDARG, audio->put_Volume(1));
    EXPECT_EQ(S_OK, control->Run());
    EXPECT_EQ(S_OK, control->GetState(0, &state));
    EXPECT_EQ(State_Running, state);
    LONGLONG middle = duration / 2;
    EXPECT_EQ(S_OK, seeking->SetPositions(&middle, AM_SEEKING_AbsolutePositioning, nullptr,
                                          AM_SEEKING_NoPositioning));
    EXPECT_EQ(S_OK, control->Stop());
    EXPECT_EQ(S_OK, control->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    LONGLONG position = 0;
    EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&position));
    EXPECT_GE(position, middle - 1'000'000);                              // a stopped graph keeps its place
    EXPECT_TRUE(FAILED(graph->RenderFile(VideoClip().c_str(), nullptr))); // one file per graph

    audio->Release();
    seeking->Release();
    control->Release();
    EXPECT_EQ(0u, graph->Release());
}
} // namespace
