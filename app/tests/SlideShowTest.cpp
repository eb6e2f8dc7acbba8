// The slideshow's steps: the next index by direction and wrap, the pan and zoom per tick, list files
// given to the viewer, and the whole program stepping through a folder.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/SlideShow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "media/tests/MediaTestSupport.h"
#include "viewer/ViewerFolderList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Tests the slideshow from its arithmetic up to the running program. The first tests call the
// functions for the next index, the pan, the zoom and the list files directly, with tables or
// small temporary files. The fixture below starts the program on a folder and calls
// SlideShowTimerStep from idle steps, so the test and not the clock decides when a slide changes.
// Progress is read from globals such as SlideShowRunning, FileCount and CurrentImage, which
// TearDown puts back.
struct StepCase
{
    // Direction 0 goes forward and 1 goes back; 2, the random order, has its own test. Another
    // value, such as 7, leaves the index alone.
    int current, count, direction;
    bool wrap;
    int expected;
    // Set when a step would leave the list without wrap; the expected index then stays on a valid
    // file.
    bool ended;
};

TEST(SlideShowSteps, TheNextIndexByDirectionAndWrap)
{
    // With three files, index 2 going forward stays at 2 and ends without wrap, but goes to 0 with
    // it. Index 0 going back stays or goes to 2 in the same way. An index past the list, 5 of 3,
    // is brought back to the last file, 2, and counts as the end.
    const std::vector<StepCase> cases = {
        {0, 3, 0, false, 1, false}, {1, 3, 0, false, 2, false}, {2, 3, 0, false, 2, true},
        {2, 3, 0, true, 0, false},  {1, 3, 1, false, 0, false}, {0, 3, 1, false, 0, true},
        {0, 3, 1, true, 2, false},  {1, 3, 7, false, 1, false}, {5, 3, 0, false, 2, true},
    };
    for (const StepCase& c : cases)
    {
        bool ended = false;
        // The draw always gives 0 and does not matter here, as no case asks for the random order.
        EXPECT_EQ(ChooseNextSlide(c.current, c.count, c.direction, c.wrap, [](uint32_t) { return 0u; }, ended),
                  c.expected)
            << c.current << " " << c.direction << " " << c.wrap;
        EXPECT_EQ(ended, c.ended);
    }
}

TEST(SlideShowSteps, RandomOrderDrawsOnceMoreOnTheSameFile)
{
    // Two files: a draw that repeats the shown one is drawn again, once.
    std::vector<uint32_t> draws = {1, 0};
    size_t at = 0;
    // Counts its calls in at, by which the test tells one draw from two. The remainder keeps the
    // index inside the vector however often it is called.
    auto draw = [&](uint32_t n)
    {
        EXPECT_EQ(n, 2u);
        return draws[at++ % draws.size()];
    };
    // Starts as true to show that the call itself clears it.
    bool ended = true;
    // The shown index is 1. The first draw gives 1 again, so a second is made and its 0 is taken.
    EXPECT_EQ(ChooseNextSlide(1, 2, 2, false, draw, ended), 0);
    EXPECT_EQ(at, 2u);
    EXPECT_FALSE(ended);
    draws = {1, 1};
    at = 0;
    // The second draw also repeats the shown file and is accepted all the same. There is no third,
    // so an unlucky generator cannot hold up the slideshow.
    EXPECT_EQ(ChooseNextSlide(1, 2, 2, false, draw, ended), 1);
    EXPECT_EQ(at, 2u);
    draws = {0};
    at = 0;
    // The first draw already differs from the shown index, so one is enough.
    EXPECT_EQ(ChooseNextSlide(1, 2, 2, false, draw, ended), 0);
    EXPECT_EQ(at, 1u);
}

TEST(SlideShowSteps, PanDirectionsAndZoomSteps)
{
    // The signs cannot be reduced to the remainder by four: 5 and 9 both leave 1, yet pan in
    // different directions. An index of -1 is valid input too and gives 1, 1.
    const std::vector<std::pair<int, POINT>> pans = {
        {0, {1, -1}}, {2, {-1, -1}}, {3, {-1, 1}}, {5, {1, 1}}, {8, {1, -1}}, {9, {-1, 1}}, {-1, {1, 1}}};
    for (const auto& [index, pan] : pans)
    {
        const POINT got = SlideShowPanDirection(index);
        EXPECT_EQ(got.x, pan.x) << index;
        EXPECT_EQ(got.y, pan.y) << index;
    }
    struct Zoom
    {
        long long pixels;
        float in, out;
    };
    // The more pixels, the smaller the step. The first two rows sit on either side of a limit:
    // 8000000 still gets 0.0003, one pixel more gets 0.0002. From 3000000 down the step out is
    // larger than the step in.
    for (const Zoom& z : {Zoom{8000001, 0.0002f, 0.0002f}, Zoom{8000000, 0.0003f, 0.0003f},
                          Zoom{6000000, 0.0006f, 0.0006f}, Zoom{3000000, 0.0008f, 0.0009f},
                          Zoom{1000000, 0.0008f, 0.0012f}, Zoom{0, 0.0008f, 0.0012f}})
    {
        const SlideZoomSteps steps = SlideShowZoomSteps(z.pixels);
        EXPECT_FLOAT_EQ(steps.zoomIn, z.in) << z.pixels;
        EXPECT_FLOAT_EQ(steps.zoomOut, z.out) << z.pixels;
    }
}

TEST(SlideShowLists, ThumbnailsAndPreviewsOpenNothingAndShortFilesAreRefused)
{
    tvqtest::TestFolder folder;
    const std::u16string list = Utf8ToUtf16(folder.Native("show.qsllist"));
    tvqtest::WriteBytes(folder.Native("show.qsllist"), std::string(19, 'q'));
    WCHAR error[512] = {};
    // The same file is refused further down without these flags, so success here means that its
    // content was not judged.
    EXPECT_TRUE(OpenFileOrList(list.c_str(), error, 512, true, false));
    EXPECT_TRUE(OpenFileOrList(list.c_str(), error, 512, false, true));
    // A name without a dot is refused even with both flags set.
    EXPECT_FALSE(OpenFileOrList(u"/no/dot/here", error, 512, true, true));
    // Nineteen bytes are too few for a list.
    error[0] = 0;
    // The buffer was emptied just before, so a first character other than zero is a message from
    // this very call.
    EXPECT_FALSE(OpenFileOrList(list.c_str(), error, 512, false, false));
    EXPECT_NE(error[0], 0);
    EXPECT_FALSE(OpenFileOrList(u"/missing.qsllist", error, 512, false, false));
    // A caller that wants no message may pass a null buffer of size zero; the file is refused just
    // the same.
    EXPECT_FALSE(OpenFileOrList(list.c_str(), nullptr, 0, false, false));
}

class SlideShowProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
        apptest::WriteSetting(u"ViewerMaximizeWindow", 0);
        // A long delay leaves the stepping to the tests' own calls.
        apptest::WriteSetting(u"SlideShowDelay", 600000);
        apptest::WriteSetting(u"SlideShowPlayMediaTillEnd", 0);
        RegisterBuiltInFormats();
        folder = home.Folder().Native("show");
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // These globals outlive the fixture. The running flag is cleared here as well, because a
        // failed ASSERT can leave a step before its own reset.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
        SlideShowRunning = 0;
    }
    void Picture(const std::string& name)
    {
        NImage picture(40, 30, 24, RGB(20, 120, 30));
        ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(folder + "/" + name).c_str(), 0, nullptr), 0);
    }
    // Gives an empty string when no image is loaded, so that a comparison fails instead of a null
    // pointer being read.
    static std::string Shown() { return CurrentImage ? Utf16ToUtf8(CurrentImage->GetFileName()) : std::string(); }

    apptest::PrivateHome home;
    apptest::Program program{home};
    std::string folder;
};
} // namespace

TEST_F(SlideShowProgram, ThreePicturesWithoutWrapStopOnTheThirdAndASoundBetweenIsPassedOver)
{
    apptest::WriteSetting(u"SlideShowWrapAround", 0);
    Picture("1.bmp");
    Picture("2.bmp");
    // A bare header without sound data is enough, since the file only has to stand in the list
    // between the second and third pictures.
    tvqtest::WriteBytes(folder + "/2a.wav", "RIFF....WAVEfmt ");
    Picture("3.bmp");
    std::vector<std::string> shown;
    program.WhenIdle(
        [&]
        {
            ASSERT_EQ(FileCount, 4);
            shown.push_back(Shown());
            EXPECT_TRUE(SlideShowTimerStep());
        });
    program.WhenIdle(
        [&]
        {
            shown.push_back(Shown());
            // The sound is next: the step posts the one after it at once.
            EXPECT_FALSE(SlideShowTimerStep());
        });
    program.WhenIdle(
        [&]
        {
            shown.push_back(Shown());
            // The test never sets the flag itself: the "-s=" argument given to Run started the
            // slideshow.
            EXPECT_EQ(SlideShowRunning, 1);
            // Past the last: the third is opened once more and the slideshow ends.
            EXPECT_TRUE(SlideShowTimerStep());
            EXPECT_EQ(SlideShowRunning, 0);
            shown.push_back(Shown());
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16("-s=" + folder)}), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{folder + "/1.bmp", folder + "/2.bmp", folder + "/3.bmp",
                                                folder + "/3.bmp"}));
}

// The browser groups by type: the JPEGs' group first, so the PNG that the folder's list puts between
// them comes last.
TEST_F(SlideShowProgram, WithTheBrowserOpenTheSlidesFollowItsGroupedOrder)
{
    // Must be written before Run, as the first step already expects the browser to be grouped.
    apptest::WriteSetting(u"GeneralGroupOrder", 7);
    Picture("a.jpg");
    Picture("b.png");
    Picture("c.jpg");
    std::vector<std::string> order;
    program.WhenIdle(
        [&]
        {
            BrowserFrame& browser = TheApplication->GetMainWindow()->browser;
            ASSERT_TRUE(browser.IsShowing());
            ASSERT_NE(browser.contentView.list.GetGroupDisplay(), nullptr) << "grouped thumbnails";
            ASSERT_EQ(FileCount, 3);
            // In the folder's own list b.png is second. Following that list from a.jpg would give
            // b, c; the grouped order gives c, b, which is what the test tells apart.
            EXPECT_EQ(Utf16ToUtf8(FileList[1].Path), folder + "/b.png");
            SlideShowRunning = 1;
            // Puts the start on a.jpg, so that the two steps below cover the other two files.
            browser.contentView.list.FocusFile(Utf8ToUtf16(folder + "/a.jpg").c_str());
            for (int step = 0; step < 2; ++step)
            {
                SlideShowTimerStep();
                order.push_back(Utf16ToUtf8(FileList[CurrentFileIndex].Path));
            }
            SlideShowRunning = 0;
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(folder)}), 0);
    EXPECT_EQ(order, (std::vector<std::string>{folder + "/c.jpg", folder + "/b.png"}));
}

TEST_F(SlideShowProgram, OnlySoundsStopTheSlideshowAndLeaveFullScreen)
{
    tvqtest::WriteBytes(folder + "/a.wav", "RIFF....WAVEfmt ");
    tvqtest::WriteBytes(folder + "/b.wav", "RIFF....WAVEfmt ");
    program.WhenIdle(
        [&]
        {
            SlideShowRunning = 1;
            BuildViewerFileList(nullptr, Utf8ToUtf16(folder).c_str());
            ASSERT_EQ(FileCount, 2);
            // No file in the list can be shown as a slide, so the step reports false and clears
            // the flag instead of searching on.
            EXPECT_FALSE(SlideShowTimerStep());
            EXPECT_EQ(SlideShowRunning, 0);
            EXPECT_NE(DisplayMode, kDisplayFullScreen);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(folder)}), 0);
}

TEST_F(SlideShowProgram, TheMusicMovesOnFromTrackToTrack)
{
    // Tracks of 0.3 seconds, so that the first one ends soon by itself and brings on the change
    // that the test waits for.
    const std::u16string first =
        mediatest::MakeClip(folder, "m1.wav", "-f lavfi -i sine=frequency=440:duration=0.3", false);
    const std::u16string second =
        mediatest::MakeClip(folder, "m2.wav", "-f lavfi -i sine=frequency=660:duration=0.3", false);
    // Without a running slideshow or without tracks nothing plays.
    EXPECT_FALSE(SlideShowMusicStart());
    // Declared before the step that queues it and before its own body, which queues it again. Both
    // hold it by reference, so it only has to be assigned before Run starts the steps.
    std::function<void()> waitForSecond;
    program.WhenIdle(
        [&]
        {
            EXPECT_FALSE(SlideShowMusicStart());
            SlideShowRunning = 1;
            // The paths and their count are separate settings and have to agree.
            AppSettings.SlideShowMusicPath = {NString(first.c_str()), NString(second.c_str())};
            AppSettings.SlideShowMusicCount = 2;
            ASSERT_TRUE(SlideShowMusicStart());
            EXPECT_EQ(SlideShowMusicTrack(), 0);
            program.WhenIdle(waitForSecond);
        });
    // The end of the first track's stream reaches the window as the music event: the second plays.
    waitForSecond = [&]
    {
        // While the first track still plays, the check queues itself for the next idle and
        // returns. Waiting in a loop here would keep the window from receiving the music event.
        if (SlideShowMusicTrack() == 0)
        {
            program.WhenIdle(waitForSecond);
            return;
        }
        EXPECT_EQ(SlideShowMusicTrack(), 1);
        EXPECT_TRUE(SlideShowMusicStop());
        // A second stop finds nothing playing and says so.
        EXPECT_FALSE(SlideShowMusicStop());
        SlideShowRunning = 0;
        AppSettings.SlideShowMusicPath.clear();
        AppSettings.SlideShowMusicCount = 0;
        PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(program.Run({Utf8ToUtf16(folder)}), 0);
}
