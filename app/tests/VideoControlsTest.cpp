// The video control bar: its geometry, texts and seek arithmetic, and the bar of the running
// program driving a recording player with the mouse and passing keys on.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/VideoControls.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "media/MediaWindows.h"
#include "ui/DpiHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(VideoControlsGeometry, TheRectanglesAtTwoWidths)
{
    // A bar picture 60 high (the bar 30) and player cells of 16 x 16: the buttons' top is 7.
    for (const int width : {700, 1200})
    {
        SCOPED_TRACE(width);
        const VideoControlsGeometry g = ComputeVideoControlsGeometry(width, 60, 16, 16);
        const int S = width - ScaleByDpi(140) - 5 * 16 - ScaleByDpi(4);
        EXPECT_EQ(g.play.left, ScaleByDpi(7));
        EXPECT_EQ(g.play.top, 7);
        EXPECT_EQ(g.play.right, ScaleByDpi(7) + 16);
        EXPECT_EQ(g.play.bottom, 23);
        EXPECT_EQ(g.stop.left, ScaleByDpi(34));
        EXPECT_EQ(g.seek.left, ScaleByDpi(75));
        EXPECT_EQ(g.seek.top, ScaleByDpi(15));
        EXPECT_EQ(g.seek.right, S);
        EXPECT_EQ(g.seek.bottom, ScaleByDpi(25));
        EXPECT_EQ(g.time.left, S);
        EXPECT_EQ(g.time.top, 7 - ScaleByDpi(2));
        EXPECT_EQ(g.time.right, S + ScaleByDpi(140));
        const RECT* buttons[] = {&g.repeat, &g.frameStep, &g.mute, &g.info, &g.menu};
        for (int n = 0; n < 5; ++n)
        {
            EXPECT_EQ(buttons[n]->left, S + ScaleByDpi(140) + 16 * n) << n;
            EXPECT_EQ(buttons[n]->right - buttons[n]->left, 16);
        }
        EXPECT_EQ(g.menu.right, width - ScaleByDpi(4));
        EXPECT_EQ(g.seekSource.left, ScaleByDpi(75));
        EXPECT_EQ(g.seekSource.right, ScaleByDpi(475));
    }
}

TEST(VideoControlsTexts, PositionDurationAndPreviewTimes)
{
    constexpr int64_t kSecond = 10'000'000;
    EXPECT_EQ(FormatVideoDuration(180 * kSecond), u"(0:03:00)");
    EXPECT_EQ(FormatVideoPosition(65 * kSecond, FormatVideoDuration(180 * kSecond)), u"0:01:05 (0:03:00)");
    EXPECT_EQ(FormatVideoDuration(3 * 3600 * kSecond + 59 * kSecond), u"(3:00:59)");
    EXPECT_EQ(FormatPreviewTime(61 * kSecond + 2'500'000), u"0:01:01:250");
    EXPECT_EQ(FormatVideoDuration(-5), u"(0:00:00)");
}

TEST(VideoControlsSeek, PerMilleOfTheBarAndItsTime)
{
    const RECT seek{100, 10, 300, 20};
    EXPECT_FLOAT_EQ(SeekPerMille(100, seek), 0);
    EXPECT_FLOAT_EQ(SeekPerMille(200, seek), 500);
    EXPECT_FLOAT_EQ(SeekPerMille(300, seek), 1000);
    // Past the ends: the ends.
    EXPECT_FLOAT_EQ(SeekPerMille(-50, seek), 0);
    EXPECT_FLOAT_EQ(SeekPerMille(5000, seek), 1000);
    EXPECT_FLOAT_EQ(SeekPerMille(150, RECT{100, 0, 100, 10}), 0);
    EXPECT_EQ(SeekTarget(250.7f, 40'000'000), 10'000'000);
    EXPECT_EQ(SeekTarget(1000, 40'000'000), 40'000'000);
}

// A player that records what the bar asks of it.
class RecordingPlayer final : public VideoControlsPlayer
{
public:
    State GetState() override { return state; }
    void Play() override
    {
        calls.push_back("play");
        state = kPlaying;
    }
    void Pause() override
    {
        calls.push_back("pause");
        state = kPaused;
    }
    void Stop() override
    {
        calls.push_back("stop");
        state = kStopped;
        now = 0;
    }
    bool GetPosition(int64_t& position) override
    {
        position = now;
        return true;
    }
    void SetPosition(int64_t position) override
    {
        calls.push_back("seek " + std::to_string(position));
        now = position;
    }
    bool HasAudio() override { return true; }
    bool CanFrameStep() override { return true; }
    void StepFrame() override { calls.push_back("step"); }
    void SetMute(bool mute) override { calls.push_back(mute ? "mute" : "sound"); }
    void OpenGrabber(const WCHAR*) override { calls.push_back("open"); }
    void CloseGrabber() override {}
    bool GrabFrame(NImage& frame, int64_t position) override
    {
        grabs.push_back(position);
        return frame.Create(32, 18, 24, RGB(0, 200, 0));
    }

    State state = kPlaying;
    int64_t now = 0;
    std::vector<std::string> calls;
    std::vector<int64_t> grabs;
};

class VideoControlsInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
        apptest::WriteSetting(u"ViewerMaximizeWindow", 0);
    }
    void TearDown() override { MediaDuration = 0; }

    static VideoControls& Bar() { return TheApplication->GetMainWindow()->videoControls; }
    static LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

    apptest::PrivateHome home;
    apptest::Program program{home};
    RecordingPlayer recording;
};
} // namespace

TEST_F(VideoControlsInProgram, SeekPlayStateTimeTextPreviewRepeatAndKeys)
{
    program.WhenIdle(
        [&]
        {
            VideoControls& bar = Bar();
            if (!bar.GetHwnd())
                bar.Create(MainHwnd, u"VideoControls", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
            ASSERT_NE(bar.GetHwnd(), nullptr);
            EXPECT_EQ(GetWindow(bar.GetHwnd(), GW_OWNER), MainHwnd);
            EXPECT_TRUE(GetWindowLongW(bar.GetHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED);
            bar.SetPlayer(&recording);
            MediaDuration = 180 * 10'000'000LL;
            bar.SetMedia(u"/videos/clip.mp4", 320, 180);
            EXPECT_TRUE(bar.HasMedium());
            bar.Layout(100, 100, 900, 40, true);
            // The preview is 160 x 90 for a 16:9 video.
            ASSERT_NE(bar.PreviewWindow(), nullptr);
            RECT preview{};
            GetWindowRect(bar.PreviewWindow(), &preview);
            EXPECT_EQ(preview.right - preview.left, ScaleByDpi(160));
            EXPECT_EQ(preview.bottom - preview.top, ScaleByDpi(90));

            const RECT seek = bar.Geometry().seek;
            const int y = (seek.top + seek.bottom) / 2;
            const int quarter = seek.left + (seek.right - seek.left) / 4;
            // A press and release on the seek bar of a playing video seeks and plays on.
            recording.calls.clear();
            SendMessageW(bar.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(quarter, y));
            EXPECT_EQ(GetCapture(), bar.GetHwnd());
            SendMessageW(bar.GetHwnd(), WM_LBUTTONUP, 0, At(quarter, y));
            EXPECT_NE(GetCapture(), bar.GetHwnd());
            const int64_t target = SeekTarget(SeekPerMille(quarter, seek), MediaDuration);
            EXPECT_EQ(recording.calls, (std::vector<std::string>{"pause", "seek " + std::to_string(target),
                                                                 "seek " + std::to_string(target), "play"}));
            EXPECT_EQ(recording.state, VideoControlsPlayer::kPlaying);
            EXPECT_NEAR(bar.PositionPerMille(), 250, 1);

            // Of a paused one: it stays paused, also when the button comes up far off the bar.
            recording.state = VideoControlsPlayer::kPaused;
            recording.calls.clear();
            SendMessageW(bar.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(quarter, y));
            SendMessageW(bar.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(seek.right + 500, y + 300));
            SendMessageW(bar.GetHwnd(), WM_LBUTTONUP, 0, At(seek.right + 500, y + 300));
            EXPECT_EQ(recording.state, VideoControlsPlayer::kPaused);
            EXPECT_EQ(recording.calls.back(), "seek " + std::to_string(MediaDuration));
            EXPECT_EQ(GetCapture(), nullptr);
            // A drag that ended outside the bar left it playing on as before.
            recording.state = VideoControlsPlayer::kPlaying;
            SendMessageW(bar.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(quarter, y));
            SendMessageW(bar.GetHwnd(), WM_LBUTTONUP, 0, At(-200, -200));
            EXPECT_EQ(recording.state, VideoControlsPlayer::kPlaying);

            // The position's text from the player.
            recording.now = 65 * 10'000'000LL;
            bar.UpdatePosition();
            EXPECT_EQ(std::u16string(bar.PositionText()), u"0:01:05 (0:03:00)");
            EXPECT_NEAR(bar.PositionPerMille(), 361, 1);

            // A preview frame only for a new time.
            recording.grabs.clear();
            SendMessageW(bar.GetHwnd(), WM_MOUSEMOVE, 0, At(quarter, y));
            SendMessageW(bar.GetHwnd(), WM_MOUSEMOVE, 0, At(quarter, y));
            EXPECT_EQ(recording.grabs.size(), 1u);
            SendMessageW(bar.GetHwnd(), WM_MOUSEMOVE, 0, At(quarter + 40, y));
            EXPECT_EQ(recording.grabs.size(), 2u);
            EXPECT_TRUE(IsWindowVisible(bar.PreviewWindow()));
            // Off the seek bar the preview goes.
            SendMessageW(bar.GetHwnd(), WM_MOUSEMOVE, 0, At(5, 1));
            EXPECT_FALSE(IsWindowVisible(bar.PreviewWindow()));

            // The buttons: play/pause, stop, repeat, frame step, mute.
            const VideoControlsGeometry& g = bar.Geometry();
            auto click = [&](const RECT& r)
            {
                const LPARAM p = At((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                SendMessageW(bar.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, p);
                SendMessageW(bar.GetHwnd(), WM_LBUTTONUP, 0, p);
            };
            recording.calls.clear();
            click(g.play);
            click(g.play);
            click(g.stop);
            click(g.frameStep);
            const BYTE muted = VideoMuted;
            click(g.mute);
            EXPECT_NE(VideoMuted, muted);
            EXPECT_EQ(recording.calls,
                      (std::vector<std::string>{"pause", "play", "stop", "step", VideoMuted ? "mute" : "sound"}));
            for (const auto& [before, after] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 0}})
            {
                AppSettings.VideoActionWhenFinished = before;
                click(g.repeat);
                EXPECT_EQ(AppSettings.VideoActionWhenFinished, after) << before;
            }

            // Keys and the wheel go on to the main window.
            MSG drained{};
            while (PeekMessageW(&drained, MainHwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
            {
            }
            SendMessageW(bar.GetHwnd(), WM_KEYDOWN, 'Q', 0);
            SendMessageW(bar.GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
            MSG key{}, wheel{};
            EXPECT_TRUE(PeekMessageW(&key, MainHwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
            EXPECT_EQ(key.wParam, static_cast<WPARAM>('Q'));
            EXPECT_TRUE(PeekMessageW(&wheel, MainHwnd, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE));

            // Without a medium nothing plays.
            bar.SetMedia(nullptr, 0, 0);
            EXPECT_FALSE(bar.TogglePlay());
            EXPECT_FALSE(bar.Stop());
            bar.SetPlayer(nullptr);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run(), 0);
}
