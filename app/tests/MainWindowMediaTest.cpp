// A sound or a video given to the program as a person gives it: the sound panel with the file's
// tags, its buttons and its trackbar under the pointer, and a click on a playing video, through
// the main window's own commands.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettingsStore.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/MediaWindows.h"
#include "media/NDirectShowPlayer.h"
#include "media/tests/MediaTestSupport.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/media/DShow.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// Each test queues its steps with WhenIdle before Run starts the program, and Run carries them out
// while the message loop turns. Input and posted messages made in one step take effect before the
// next one looks, so an action and its check sit in separate steps. The last step closes the
// window, which lets Run return.
class ProgramMedia : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sound must not start by itself, because the sound test first expects kStopped and
        // then presses play. The videos must start by themselves, because their first steps expect
        // kRunning.
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        WriteSetting(u"AudioAutoPlay", 0);
        WriteSetting(u"VideoAutoPlay", 1);
        WriteSetting(u"VideoPreferedDecoder", 1);
        RegisterBuiltInFormats();
        folder = home.Folder().Native("media");
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // CurrentImage is a global that outlives the test. It is set to null after the delete so
        // that the next test neither reads nor frees a dead object.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    // There is no null check, so call this, and Player below, from inside a step, while Run has
    // the main window up.
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    static NDirectShowPlayer& Player() { return TheApplication->videoPlayer; }
    // The result is in screen coordinates, as ClickScreen takes them. Edges at 100 and 301 give
    // 200, since the division drops the half.
    static POINT CentreOf(HWND window)
    {
        RECT r{};
        GetWindowRect(window, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The message is posted, not sent, so the step that asks for the close returns before the
    // window begins to go.
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }

    // Sound to a sink of the test's own, never the user's sound server.
    tvqtest::ScopedEnv sink{"TVQ_AUDIO_SINK", "fakesink sync=true"};
    // The order of these members matters: the sink variable is set before the program object is
    // made, and program is built from home. Destruction runs the other way, so the home outlives
    // the program that refers to it.
    apptest::PrivateHome home;
    Program program{home};
    std::filesystem::path folder;
};

TEST_F(ProgramMedia, ASoundShowsItsPanelWithItsTitleAndPlaysAndSeeksUnderThePointer)
{
    const std::u16string song = mediatest::MakeClip(
        folder, "song.mp3",
        "-f lavfi -i sine=duration=4 -metadata title=Night -metadata artist=Quartet -id3v2_version 3 -c:a libmp3lame",
        false);
    // The second step fills this and the next two read it, so it lives outside the lambdas.
    // Capturing it by reference works because Run returns before the test body ends.
    RECT bar{};
    program.WhenIdle(
        [&]
        {
            // A failed ASSERT inside a lambda leaves just that lambda. The later steps still run,
            // so the closing step is reached.
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(CurrentImage->GetFileType(), kFileTypeSND);
            AudioPlayerWindow& panel = Window().audioPlayer;
            WCHAR title[64] = {};
            GetWindowTextW(panel.TagField(kTagTitle), title, 64);
            EXPECT_EQ(std::u16string(title), u"Night");
            EXPECT_NE(IsWindowVisible(panel.Trackbar()), 0);
            EXPECT_EQ(Player().GetState(), NDirectShowPlayer::kStopped);
            // The play button's click comes to the main window as its command.
            tvqtest::ClickScreen(CentreOf(panel.Button(kButtonPlayPause)));
        });
    program.WhenIdle(
        [&]
        {
            AudioPlayerWindow& panel = Window().audioPlayer;
            EXPECT_EQ(Player().GetState(), NDirectShowPlayer::kRunning);
            GetWindowRect(panel.Trackbar(), &bar);
            // The presses land 5 pixels inside each end, so a bar of 10 pixels or less would make
            // the two points meet or cross.
            ASSERT_GT(bar.right - bar.left, 10);
            tvqtest::MouseTo(bar.right - 5, (bar.top + bar.bottom) / 2);
            // The button stays down through the next two steps, which makes the move to the left
            // end a drag and not a second click. It goes up in the fourth step.
            tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN);
        });
    program.WhenIdle(
        [&]
        {
            // Pressed 5 pixels from the right: the end.
            EXPECT_GT(Player().GetCurrentPosition(), MediaDuration * 9 / 10);
            EXPECT_GE(SendMessageW(Window().audioPlayer.Trackbar(), TBM_GETPOS, 0, 0), 990);
            tvqtest::MouseTo(bar.left + 5, (bar.top + bar.bottom) / 2);
        });
    program.WhenIdle(
        [&]
        {
            // Dragged to 5 pixels from the left: the start.
            EXPECT_LT(Player().GetCurrentPosition(), MediaDuration / 10);
            EXPECT_EQ(SendMessageW(Window().audioPlayer.Trackbar(), TBM_GETPOS, 0, 0), 0);
            tvqtest::MouseButton(MOUSEEVENTF_LEFTUP);
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(Player().GetState(), NDirectShowPlayer::kRunning) << "the release plays on";
            Close();
        });
    EXPECT_EQ(program.Run({song}), 0);
}

// The graph's volume: -10000 silent, 0 full.
long GraphVolume()
{
    // 1 lies outside the range -10000 to 0, so with no graph, or a graph without IBasicAudio, the
    // result matches neither the silent nor the full volume the test expects.
    long volume = 1;
    IBasicAudio* audio = nullptr;
    if (TheApplication->videoPlayer.m_pGraphBuilder &&
        SUCCEEDED(TheApplication->videoPlayer.m_pGraphBuilder->QueryInterface(IID_PPV_ARGS(&audio))))
    {
        audio->get_Volume(&volume);
        // QueryInterface added a reference for this pointer, and without the release the graph
        // would stay alive after the player lets it go.
        audio->Release();
    }
    return volume;
}

TEST_F(ProgramMedia, AClickOnAPlayingVideoPausesItADoubleClickLeavesItAndMuteMakesItAudible)
{
    WriteSetting(u"VideoMuteAudio", 1);
    const std::u16string clip = mediatest::MakeClip(
        folder, "clip.mp4",
        "-f lavfi -i color=c=red:size=320x240:rate=10:duration=4 -f lavfi -i sine=duration=4 -c:v mpeg4 -c:a aac "
        "-shortest",
        false);
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(CurrentImage->GetFileType(), kFileTypeVID);
            EXPECT_EQ(Player().GetState(), NDirectShowPlayer::kRunning);
            // Set to start silent: muted until one mute command.
            EXPECT_EQ(VideoMuted, 1);
            EXPECT_EQ(GraphVolume(), -10000);
            // 40165 is the mute command. It is sent, not posted, so the flag and the graph's
            // volume can be checked on the very next lines.
            SendMessageW(MainHwnd, WM_COMMAND, 40165, 0);
            EXPECT_EQ(VideoMuted, 0);
            EXPECT_EQ(GraphVolume(), 0);
            ASSERT_NE(Window().videoWindow.Window(), nullptr);
            tvqtest::ClickScreen(CentreOf(Window().videoWindow.Window()));
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(Player().GetState(), NDirectShowPlayer::kPaused);
            EXPECT_FALSE(Window().videoControls.Playing());
            // 272 toggles play and pause. The click of the step before left the video paused, so
            // the command sets it running again for the double click below.
            SendMessageW(MainHwnd, WM_COMMAND, 272, 0);
            EXPECT_EQ(Player().GetState(), NDirectShowPlayer::kRunning);
            EXPECT_TRUE(Window().videoControls.Playing());
            // A double click toggles on its press and on the double click.
            tvqtest::ClickScreen(CentreOf(Window().videoWindow.Window()));
            tvqtest::ClickScreen(CentreOf(Window().videoWindow.Window()));
        });
    program.WhenIdle(
        [&]
        {
            // Two toggles cancel out: running, paused, running. Had just one of the two presses
            // counted, the video would be paused here.
            EXPECT_EQ(Player().GetState(), NDirectShowPlayer::kRunning);
            Close();
        });
    EXPECT_EQ(program.Run({clip}), 0);
}
TEST_F(ProgramMedia, TheControlBarFloatsOverAPlayingVideoAndPausesAndSeeksIt)
{
    const std::u16string clip = mediatest::MakeClip(
        folder, "bar.mp4", "-f lavfi -i color=c=blue:size=320x240:rate=10:duration=3 -c:v mpeg4", false);
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            VideoControls& bar = Window().videoControls;
            ASSERT_NE(bar.GetHwnd(), nullptr);
            EXPECT_TRUE(bar.HasMedium());
            EXPECT_TRUE(IsWindowVisible(bar.GetHwnd()));
            // Across the image area at the bottom of the client area, where the video window puts it.
            RECT client{}, placed{};
            GetClientRect(MainHwnd, &client);
            GetWindowRect(bar.GetHwnd(), &placed);
            POINT origin{0, 0};
            ClientToScreen(MainHwnd, &origin);
            // The bar spans the client width less the left and right image margins: with a client
            // 1000 wide and margins of 10 each it would be 980.
            EXPECT_EQ(placed.right - placed.left, client.right - ImageAreaMargins.left - ImageAreaMargins.right);
            EXPECT_GE(placed.left, origin.x);
            EXPECT_LE(placed.bottom, origin.y + client.bottom);
            EXPECT_EQ(placed.bottom - placed.top, bar.BandHeight());
            EXPECT_EQ(Player().GetState(), NDirectShowPlayer::kRunning);
            EXPECT_TRUE(bar.TogglePlay());
            EXPECT_EQ(Player().GetState(), NDirectShowPlayer::kPaused);
            // A seek to the middle of a paused video keeps it paused there.
            const RECT seek = bar.Geometry().seek;
            const int middle = (seek.left + seek.right) / 2;
            bar.Seek(1, middle);
            bar.Seek(-1, middle);
            EXPECT_EQ(Player().GetState(), NDirectShowPlayer::kPaused);
            // The clip lasts 3 seconds, so its middle is 1.5 and the tolerance of a tenth allows
            // about 1.2 to 1.8. Any position in that span reads as second 1, which is what the
            // text check below relies on.
            EXPECT_NEAR(static_cast<double>(Player().GetCurrentPosition()), static_cast<double>(MediaDuration) / 2,
                        static_cast<double>(MediaDuration) / 10);
            // The text is refreshed by hand because the whole check happens inside one step, with
            // no turn of the message loop between the seek and the reading.
            bar.UpdatePosition();
            EXPECT_EQ(std::u16string(bar.PositionText()).substr(0, 7), u"0:00:01");
            Close();
        });
    EXPECT_EQ(program.Run({clip}), 0);
}
} // namespace
