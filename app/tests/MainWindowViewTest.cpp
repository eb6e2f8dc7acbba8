// The view, zoom, compare and playback commands, the status bar and the main tabs of the program as
// it runs on the headless display.
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/MainWindowCommands.h"
#include "app/MainWindowNotify.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ViewCommandRules.h"
#include "fileops/PhotoBackUpHandler.h"
#include "app/ZoomSteps.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "media/NDirectShowPlayer.h"
#include "media/tests/MediaTestSupport.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/media/DShow.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/user/tests/InputTestSupport.h"
#include "ui/NSkin.h"
#include "viewer/FullScreen.h"
#include "viewer/ViewerFolderList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The slideshow's timer messages as the program's loop takes them.
int g_slideShowTimers = 0;
// Kept so that CountTimers can hand each message on to the next hook and TearDown can take the
// hook off again.
HHOOK g_timerHook = nullptr;

// Runs for the messages the thread takes from its queue, before they are dispatched, and changes
// none of them.
LRESULT CALLBACK CountTimers(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    // A message looked at with PM_NOREMOVE comes through the hook again when it is taken, so only
    // PM_REMOVE counts and each timer counts once. The code is tested first because lParam is a
    // message to read only for HC_ACTION.
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_TIMER && msg->hwnd == MainHwnd &&
        msg->wParam == kTimerSlideShow)
        ++g_slideShowTimers;
    return CallNextHookEx(g_timerHook, code, wParam, lParam);
}

// The items and the checked items of the first pop-up that opens, which is closed at once.
std::vector<UINT> g_menuItems;
// The part of g_menuItems that carries a check mark, in menu order. DropDown empties both lists
// before each menu.
std::vector<UINT> g_menuChecked;
// Set by the first pop-up and cleared by DropDown. While it is set, WatchMenus leaves later
// pop-ups alone, so submenus or a second menu cannot add to the lists.
bool g_menuSeen = false;
// Lives from SetUp to TearDown like the timer hook, so a pop-up in any test of the fixture is
// recorded and closed rather than left waiting for a user.
HHOOK g_menuHook = nullptr;

// A WH_CALLWNDPROC hook sees a sent message before the window procedure does. The items are
// therefore read as they were when the menu was put up, before the owner answers WM_INITMENUPOPUP.
LRESULT CALLBACK WatchMenus(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_INITMENUPOPUP && !g_menuSeen)
    {
        // Set before anything else is done with the menu, so that a message sent meanwhile finds
        // the recording already taken.
        g_menuSeen = true;
        HMENU menu = reinterpret_cast<HMENU>(sent->wParam);
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
        {
            // A separator gives 0 here and an item with a submenu gives -1 as unsigned. Both go
            // into the list, so a test that compares exact commands has to filter them out.
            const UINT id = GetMenuItemID(menu, i);
            g_menuItems.push_back(id);
            // Asked by position because separators and submenus have no command of their own to
            // look them up by.
            if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED)
                g_menuChecked.push_back(id);
        }
        // Posted, not sent, so that the menu's own loop meets it after this hook has returned.
        // Without the two calls the menu would wait for input and the DropDown that caused it
        // would not return.
        PostMessageW(sent->hwnd, WM_CANCELMODE, 0, 0);
        EndMenu();
    }
    return CallNextHookEx(g_menuHook, code, wParam, lParam);
}

// Three 400 x 300 pictures in the test's folder, the first given on the command line.
class ViewCommands : public ::testing::Test
{
protected:
    // Runs before the test's body and so before program.Run, which means that the settings and
    // pictures are in place when the program starts. The welcome windows are switched off, since
    // they would stand in the way of the steps, and the window starts unmaximized, which the title
    // bar test relies on.
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        for (int i = 0; i < 3; ++i)
        {
            // Each picture gets its own colour: (40, 90, 200), then (100, 90, 150), then (160, 90,
            // 100).
            NImage picture(400, 300, 24, RGB(40 + 60 * i, 90, 200 - 50 * i));
            // A failed save is fatal in SetUp, so the test's body is then skipped.
            ASSERT_EQ(SaveImageFile(&picture, Path(i).c_str(), kFileTypeBMP, nullptr), 0);
        }
        g_slideShowTimers = 0;
        // Both hooks are for this thread alone and their procedures are in this process, hence the
        // null module. They work because Run drives the program's message loop on the test's own
        // thread.
        g_timerHook = SetWindowsHookExW(WH_GETMESSAGE, CountTimers, nullptr, GetCurrentThreadId());
        g_menuHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchMenus, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(g_timerHook);
        UnhookWindowsHookEx(g_menuHook);
        // The shown file is a global that owns its object and outlives the program of one test. It
        // is freed and the load state put back together, so that the next test does not start with
        // a picture of this one.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }

    // Gives v000.bmp, v001.bmp and v002.bmp for 0 to 2. The two zeros are fixed text, so the names
    // sort in number order only for a single digit.
    std::u16string Path(int i) const { return home.Folder().Wide("v00" + std::to_string(i) + ".bmp"); }
    // Goes through TheApplication without a check, so it is for use inside the WhenIdle steps,
    // while the program and its main window exist.
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    // Sent, so the handler has finished when this returns and its effects can be checked on the
    // next line. What a handler posts is not done yet and needs a further WhenIdle step.
    static void Command(UINT id) { SendMessageW(MainHwnd, WM_COMMAND, id, 0); }
    // Posted, so the rest of the step still runs with the window in place. It ends the loop, which
    // is what lets Run return.
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }
    // Fills the viewer's list from the test's folder with the first picture as the current file.
    // The scan is made synchronous because the count is checked straight after the call. A failed
    // assertion here leaves only this helper, and the calling step goes on.
    void BuildList()
    {
        SyncFileListScan = 1;
        BuildViewerFileList(Path(0).c_str(), home.Folder().Wide().c_str());
        ASSERT_EQ(FileCount, 3);
    }
    // A shown file without its loader: the path, its format by its name and a picture of the size.
    static void Show(const std::u16string& path, int width, int height)
    {
        // The global owns the file shown before, so it is freed here. No reference to the old
        // image may be kept across a call of Show.
        delete CurrentImage;
        auto* file = new NImageFileGeneric();
        // The format comes from the name alone and the file is not opened, so a test can show a
        // path such as moving.gif that it never wrote.
        file->fileType = FileNameToFileType(path.c_str());
        CurrentImage = file;
        CurrentImage->SetFileName(path.c_str());
        CurrentImage->image.Create(width, height, 24, RGB(200, 30, 30));
        MediaLoadState = kMediaLoaded;
        // As the loader does after a file: the menu's states follow the shown file.
        Window().UpdateCommandStates();
    }
    static std::u16string Pane(size_t index)
    {
        const std::vector<NString>& texts = Window().statusBar.PaneTexts();
        // An index past the last pane gives a text that no expected value equals, so the test
        // fails with a readable message and nothing is read beyond the vector.
        return index < texts.size() ? std::u16string(static_cast<const WCHAR*>(texts[index])) : u"(none)";
    }
    // Starts the program with the first picture on its command line and returns its exit code once
    // the window is closed. The steps have to be queued with WhenIdle before this call.
    int Run() { return program.Run({Path(0)}); }

    // Has to be declared before program, which is constructed from it. Members are destroyed in
    // reverse order, so the home also outlives the program.
    apptest::PrivateHome home;
    Program program{home};
};

// Each step is measured from a zoom of 1, which command 208 sets, so the result of one case does
// not depend on the case before.
TEST_F(ViewCommands, ZoomStepsAndFixedZoomsAndTheStatusBarsZoomPane)
{
    program.WhenIdle(
        [this]
        {
            BuildList();
            ASSERT_NE(CurrentImage, nullptr);
            // The viewer shows its status bar and its thumbnail bar, whose heights the image area
            // gives up.
            EXPECT_TRUE(IsWindowVisible(Window().statusBar.GetHwnd()));
            EXPECT_TRUE(IsWindowVisible(Window().thumbnailBar.GetHwnd()));
            // The bottom margin is exactly the sum of the two bars, so an image area computed from
            // the margins ends above both.
            EXPECT_EQ(ImageAreaMargins.bottom, Window().statusBar.Height() + Window().thumbnailBar.GetShownHeight());
            EXPECT_GT(Window().statusBar.Height(), 0);
            Command(208);
            EXPECT_FLOAT_EQ(ZoomLevel, 1);
            EXPECT_EQ(Pane(0), u"1/3");
            EXPECT_EQ(Pane(5), u"400x300 px");
            EXPECT_EQ(Pane(6), u"100 %");
            Command(206);
            const float in = ZoomLevel;
            // Either value of the step function's flag is accepted, so the test holds whichever
            // way the program calls it. The next check makes sure that the zoom really grew.
            EXPECT_TRUE(in == ZoomInFrom(1, false) || in == ZoomInFrom(1, true)) << in;
            EXPECT_GT(in, 1);
            // Back to 1 first, otherwise the step out would start from the zoom just stepped in
            // to.
            Command(208);
            Command(207);
            EXPECT_TRUE(ZoomLevel == ZoomOutFrom(1, false) || ZoomLevel == ZoomOutFrom(1, true)) << ZoomLevel;
            EXPECT_LT(ZoomLevel, 1);
            struct Case
            {
                UINT command;
                float zoom;
                const char16_t* pane;
            };
            // The case for 100 % comes last on purpose, as it leaves the zoom at 1 for the check
            // without a shown file.
            for (const Case c : {Case{40144, 0.5f, u"50 %"}, Case{40146, 2, u"200 %"}, Case{40145, 1, u"100 %"}})
            {
                Command(c.command);
                EXPECT_FLOAT_EQ(ZoomLevel, c.zoom) << c.command;
                EXPECT_EQ(Pane(6), c.pane) << c.command;
            }
            // Without a shown file the fixed zooms do nothing.
            std::unique_ptr<NImageFile> shown(CurrentImage);
            // The pointer holds the file while the global is empty, and release() below hands it
            // back. Without the release both would own it and it would be freed twice. Command
            // 40146 would set 2 if it acted, so a zoom that is still 1 proves it did nothing.
            CurrentImage = nullptr;
            Command(40146);
            EXPECT_FLOAT_EQ(ZoomLevel, 1);
            CurrentImage = shown.release();
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

// The same 400 x 300 picture is fitted in three display modes, and each time the expected zoom is
// computed from the room that mode offers. A change to the room in the program has to be made here
// as well.
TEST_F(ViewCommands, FittingTakesTheRoomOfTheDisplayMode)
{
    program.WhenIdle(
        [this]
        {
            BuildList();
            MyMainWindow& w = Window();
            const RECT m = ImageAreaMargins;
            // In the viewer the room comes from the screen, not from the present window size. A
            // full-screen client width of 1024 with margins of 0 would leave 1024 - 10 = 1014.
            const int roomWidth = GetSystemMetrics(SM_CXFULLSCREEN) - m.left - m.right - 10;
            const int roomHeight = GetSystemMetrics(SM_CYFULLSCREEN) - w.thumbnailBar.GetShownHeight() -
                                   GetSystemMetrics(SM_CYMENU) - m.top - m.bottom - 10;
            // The three commands map to the fit kinds 0, 1 and 2 of ComputeFitZoom, and they are
            // the same three that the zoom button's menu offers.
            for (const auto& [command, kind] : {std::pair{40116u, 0}, {40117u, 1}, {40118u, 2}})
            {
                Command(command);
                EXPECT_FLOAT_EQ(ZoomLevel, ComputeFitZoom(kind, false, roomWidth, roomHeight, 400, 300)) << command;
            }
            // In the browser the client area without the margins and a pixel.
            DisplayMode = kDisplayBrowser;
            // Only the mode variable was changed, so the window keeps its layout and its client
            // area can be read directly for the expected value.
            RECT client{};
            GetClientRect(MainHwnd, &client);
            Command(40117);
            EXPECT_FLOAT_EQ(ZoomLevel, ComputeFitZoom(1, false, client.right - m.left - m.right - 1,
                                                      client.bottom - m.top - m.bottom - 1, 400, 300));
            DisplayMode = kDisplayViewer;
            // In full screen the monitor.
            DisplayMode = kDisplayFullScreen;
            Command(40116);
            // Here neither margins nor bars are taken off; the whole monitor is the room.
            EXPECT_FLOAT_EQ(ZoomLevel, ComputeFitZoom(0, false, w.MonitorWidth(), w.MonitorHeight(), 400, 300));
            // Put back before closing, so that the program shuts down in the mode its window is
            // really in.
            DisplayMode = kDisplayViewer;
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

TEST(ViewCommandRules, ZoomToTheSelection)
{
    // Three inputs give no view: an empty selection, one with a height but no width (left and
    // right both 10), and a view area of width 0. Each would otherwise lead to a division by zero
    // or a zoom of 0.
    EXPECT_FALSE(ZoomToSelection(RECT{}, 4000, 3000, 800, 600));
    EXPECT_FALSE(ZoomToSelection(RECT{10, 10, 10, 50}, 4000, 3000, 800, 600));
    EXPECT_FALSE(ZoomToSelection(RECT{0, 0, 10, 10}, 4000, 3000, 0, 600));
    // The selection is 400 x 300 in an area of 800 x 600, so both factors are 2 and the whole
    // picture becomes 8000 x 6000.
    const std::optional<SelectionView> view = ZoomToSelection(RECT{1000, 500, 1400, 800}, 4000, 3000, 800, 600);
    ASSERT_TRUE(view);
    EXPECT_FLOAT_EQ(view->zoom, 2);
    // The pan is the distance from the selection's centre to the picture's centre, in zoomed
    // pixels. Across, the selection starts at 1000 * 2 = 2000 and its centre lies half the area,
    // 400, further, so 4000 - 2400 = 1600. Down it is 3000 - 1300 = 1700.
    EXPECT_EQ(view->pan.x, 8000 / 2 - 2000 - 400);
    EXPECT_EQ(view->pan.y, 6000 / 2 - 1000 - 300);
    // The smaller of the two factors: a wide selection is fitted by its width.
    const std::optional<SelectionView> wide = ZoomToSelection(RECT{0, 0, 1600, 100}, 4000, 3000, 800, 600);
    ASSERT_TRUE(wide);
    // The width gives 800 / 1600 = 0.5 and the height 600 / 100 = 6. With 6 the selection would be
    // far wider than the area.
    EXPECT_FLOAT_EQ(wide->zoom, 0.5f);
}

TEST(ViewCommandRules, VideoFramesAndSlideShowSteps)
{
    struct Frame
    {
        UINT command;
        int width, height;
        LONG expectedHeight;
    };
    // The width stays and only the height changes. 40158 keeps the height, 40159 makes 4:3 (1000 /
    // 4 * 3 = 750) and 40160 makes 16:9. The last divides before it multiplies, in whole numbers:
    // 1000 / 16 = 62 and 62 * 9 = 558, not 562. A width below 16 therefore gives a height of 0.
    for (const Frame f : {Frame{40158, 1000, 600, 600}, Frame{40159, 1000, 600, 750}, Frame{40160, 1000, 600, 558},
                          Frame{40160, 1, 1, 0}})
    {
        const SIZE size = VideoFrameSize(f.command, f.width, f.height);
        EXPECT_EQ(size.cx, f.width) << f.command;
        EXPECT_EQ(size.cy, f.expectedHeight) << f.command;
    }
    struct Step
    {
        int delay;
        bool tillEnd, media;
        int duration;
        UINT interval;
    };
    // The duration replaces the delay only if all three hold: playing to the end is wanted, the
    // file is media and its duration is known. Take one away, as the second to fourth cases do,
    // and the delay of 7000 is used. A delay of 0 becomes 10, so the timer does not get an
    // interval of 0.
    for (const Step s : {Step{7000, true, true, 65000, 65000}, Step{7000, false, true, 65000, 7000},
                         Step{7000, true, false, 65000, 7000}, Step{7000, true, true, 0, 7000},
                         Step{0, false, false, 0, 10}})
        EXPECT_EQ(SlideShowInterval(s.delay, s.tillEnd, s.media, s.duration), s.interval) << s.delay << s.duration;
}

TEST_F(ViewCommands, ZoomToTheSelectionTileMapAndCompareDisplays)
{
    program.WhenIdle(
        [this]
        {
            BuildList();
            Show(Path(0), 4000, 3000);
            // A value set by hand, so that both an unchanged zoom and a changed one can be told
            // from a default.
            ZoomLevel = 0.25f;
            SelectionRect = RECT{};
            Command(40358);
            EXPECT_FLOAT_EQ(ZoomLevel, 0.25f) << "an empty selection changes nothing";
            SelectionRect = RECT{1000, 500, 2600, 1700};
            // The selection was written straight into the global, without the mouse handling, so
            // the command states are brought up to date by hand.
            Window().UpdateCommandStates();
            Command(40358);
            RECT client{};
            GetClientRect(MainHwnd, &client);
            const RECT& m = ImageAreaMargins;
            // The area is the client area without its margins, unlike the viewer's fit commands,
            // which start from the screen. The rectangle is written out again because the command
            // empties SelectionRect.
            const auto view = ZoomToSelection(RECT{1000, 500, 2600, 1700}, 4000, 3000, client.right - m.left - m.right,
                                              client.bottom - m.top - m.bottom);
            ASSERT_TRUE(view);
            EXPECT_FLOAT_EQ(ZoomLevel, view->zoom);
            EXPECT_EQ(SelectionRect.right - SelectionRect.left, 0) << "the selection is used up";

            // The tile map's check mark follows the flag.
            HMENU menu = Window().menuBar.GetMenu();
            ASSERT_NE(menu, nullptr);
            // One command toggles the view, so the order on, then off, assumes that it is off at
            // the start. The flag and the check mark are compared each time, since they are kept
            // in two places.
            for (const BYTE on : {1, 0})
            {
                Command(40051);
                EXPECT_EQ(TileMapView, on);
                EXPECT_EQ((GetMenuState(menu, 40051, MF_BYCOMMAND) & MF_CHECKED) != 0, on == 1);
            }

            // Before and after without an undo step has nothing to compare: the display stays off.
            Command(40915);
            EXPECT_EQ(CompareMode, 0);
            EXPECT_EQ(AppSettings.GeneralImageCompareDisplayStyle, 0);
            // With a step of the picture before an edit the two show side by side.
            NUndoHistory& history = Window().UndoHistory();
            // The picture is recorded before the fill and again after it. That order gives the
            // compare display an earlier state to set beside the present one.
            history.AddFirstStep(CurrentImage->image, &Window().objectEditor.objects);
            CurrentImage->image.Fill(RGB(0, 0, 255));
            history.AddStep(CurrentImage->image, &Window().objectEditor.objects);
            Window().UpdateCommandStates();
            Command(40916);
            EXPECT_EQ(CompareMode, 2);
            // Slot 4 holds the other picture of the comparison. It is filled at the full width of
            // 4000 when the display comes on and marked invalid again when 40914 turns it off.
            ASSERT_TRUE(Window().viewerImages[4].valid);
            EXPECT_EQ(Window().viewerImages[4].width, 4000);
            Command(40914);
            EXPECT_EQ(CompareMode, 0);
            EXPECT_FALSE(Window().viewerImages[4].valid);
            // Closing would ask for the edit.
            history.Clear();
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

TEST_F(ViewCommands, VideoAspectsAndPlaybackByTheShownFilesKind)
{
    // Sound to a sink of the test's own, never the user's sound server.
    tvqtest::ScopedEnv sink("TVQ_AUDIO_SINK", "fakesink sync=true");
    // Beside the pictures' folder, so that the viewer's list stays the three pictures.
    const std::filesystem::path folder = home.Folder().Native("media");
    std::filesystem::create_directories(folder);
    // Two seconds of video at 320 x 240 with a tone. The size is what the aspect checks below are
    // worked out from, and the sound track is there for the mute check.
    const std::u16string clip = mediatest::MakeClip(
        folder, "clip.mp4", "-f lavfi -i color=c=red:size=320x240:rate=10:duration=2 -f lavfi -i sine=duration=2 "
                            "-c:v mpeg4 -c:a aac -shortest", false);
    const std::u16string song = mediatest::MakeClip(folder, "song.mp3",
                                                    "-f lavfi -i sine=duration=2 -c:a libmp3lame", false);
    program.WhenIdle(
        [this, clip, song]
        {
            BuildList();
            MyMainWindow& w = Window();
            AppSettings.VideoPreferedDecoder = 1;
            // The video starts by itself, which is why the player is expected to be running right
            // after Open. The sound does not, so that its first play command has something to
            // start.
            AppSettings.VideoAutoPlay = 1;
            AppSettings.AudioAutoPlay = 0;
            NDirectShowPlayer& player = TheApplication->videoPlayer;
            WCHAR error[512] = {};
            Show(clip, 320, 240);
            ASSERT_TRUE(w.videoWindow.Open(CurrentImage->image, clip.c_str(), error, 512, false, false))
                << Utf16ToUtf8(error);
            w.UpdateCommandStates();
            EXPECT_EQ(w.videoControls.MediaWidth(), 320);
            // With a width of 320, 4:3 gives 320 / 4 * 3 = 240 and 16:9 gives 320 / 16 * 9 = 180.
            // The last case returns to 240 while the picture is 180 high, so the original height
            // has to come from the media and not from the picture.
            for (const auto& [command, height] : {std::pair{40159u, 240}, {40160u, 180}, {40158u, 240}})
            {
                Command(command);
                EXPECT_EQ(CurrentImage->image.width, 320) << command;
                EXPECT_EQ(CurrentImage->image.height, height) << command;
                EXPECT_EQ(CurrentImage->image.bitCount, 24) << command;
            }
            // A video: no frame back, one frame on pauses it; play and stop by the video's controls.
            EXPECT_EQ(player.GetState(), NDirectShowPlayer::kRunning);
            // The video is running before and after, so the frame-back command is ignored and does
            // not pause it.
            Command(275);
            EXPECT_EQ(player.GetState(), NDirectShowPlayer::kRunning);
            Command(274);
            EXPECT_EQ(player.GetState(), NDirectShowPlayer::kPaused);
            // The same command plays and pauses. The player's state and the controls' flag are
            // both checked, since a command that changed only one would leave the button showing
            // the wrong state.
            Command(272);
            EXPECT_EQ(player.GetState(), NDirectShowPlayer::kRunning);
            EXPECT_TRUE(w.videoControls.Playing());
            Command(272);
            EXPECT_EQ(player.GetState(), NDirectShowPlayer::kPaused);
            EXPECT_FALSE(w.videoControls.Playing());
            Command(273);
            EXPECT_EQ(player.GetState(), NDirectShowPlayer::kStopped);
            // Stopping also goes back to the start, which is what sets it apart from a pause.
            EXPECT_EQ(player.GetCurrentPosition(), 0);
            Command(40165);
            EXPECT_EQ(VideoMuted, 1);
            long volume = 0;
            IBasicAudio* audio = nullptr;
            // The query adds a reference to the interface, which the Release below gives back.
            ASSERT_TRUE(SUCCEEDED(player.m_pGraphBuilder->QueryInterface(IID_PPV_ARGS(&audio))));
            EXPECT_TRUE(SUCCEEDED(audio->get_Volume(&volume)));
            // The bottom of DirectShow's volume scale, which is in hundredths of a decibel: -10000
            // is -100 dB, or silence.
            EXPECT_EQ(volume, -10000);
            audio->Release();
            Command(40166);
            EXPECT_DOUBLE_EQ(player.GetRate(), 1.25);
            Command(40168);
            EXPECT_DOUBLE_EQ(player.GetRate(), 1);
            // The mute command toggles the flag, so it has to be 0 again for the sound's part,
            // where the first press is expected to give 1.
            VideoMuted = 0;
            w.videoWindow.Close();
            // Closing the video window also takes away the shown file. A test must not use or free
            // the old pointer after this.
            EXPECT_EQ(CurrentImage, nullptr);

            // A sound plays and mutes through its player; the video's rate is not its.
            Show(song, 400, 100);
            ASSERT_TRUE(w.audioPlayer.Open(CurrentImage->image, song.c_str(), error, 512, false, false))
                << Utf16ToUtf8(error);
            w.UpdateCommandStates();
            Command(272);
            // The state is read from the same player object as the video's, so the video has to be
            // closed before the sound is opened.
            EXPECT_EQ(player.GetState(), NDirectShowPlayer::kRunning);
            Command(40165);
            EXPECT_EQ(VideoMuted, 1);
            Command(273);
            EXPECT_EQ(player.GetState(), NDirectShowPlayer::kStopped);
            Command(40167);
            // The rate command has no effect on a sound: the rate stays at 1.
            EXPECT_DOUBLE_EQ(player.GetRate(), 1);
            Command(40165);
            EXPECT_EQ(VideoMuted, 0);
            w.audioPlayer.Close();
            EXPECT_EQ(CurrentImage, nullptr);

            // Anything else through the animation bar.
            Show(home.Folder().Wide("moving.gif"), 40, 40);
            AnimationBar& bar = TheApplication->animationBar;
            // Four frames are announced to the bar without an animation behind them, so the checks
            // are about frame numbers, 0 to 3, and not about pictures.
            bar.Init(kFileTypeGIF, 4, MainHwnd, kTimerAnimation, true, false);
            w.UpdateCommandStates();
            Command(274);
            EXPECT_EQ(bar.CurrentFrame(), 1);
            // From frame 1 the first step back gives 0, and the second wraps to the last of the
            // four frames, 3.
            Command(275);
            Command(275);
            EXPECT_EQ(bar.CurrentFrame(), 3) << "a looping animation wraps";
            Command(272);
            EXPECT_TRUE(bar.IsPlaying());
            Command(272);
            EXPECT_FALSE(bar.IsPlaying());
            Command(272);
            Command(273);
            EXPECT_FALSE(bar.IsPlaying());
            // Stop goes back to the first frame from wherever the animation was, while the second
            // press of the play command above only halts it.
            EXPECT_EQ(bar.CurrentFrame(), 0);
            bar.Close();
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

TEST_F(ViewCommands, TheSlideshowStartsStopsAndOpensThePresentationWindow)
{
    // Written before the program starts, and short, so that the wait for the timer below does not
    // hold the test up.
    WriteSetting(u"SlideShowDelay", 10);
    program.WhenIdle(
        [this]
        {
            MyMainWindow& w = Window();
            // Without files nothing starts.
            FileCount = 0;
            // Despite its name the command toggles: it starts a show that is not running and stops
            // one that is. With an empty list neither it nor the full-screen start may do
            // anything, and the display mode has to stay the viewer's.
            Command(kCommandStopSlideShow);
            Command(41062);
            EXPECT_EQ(SlideShowRunning, 0);
            EXPECT_EQ(DisplayMode, kDisplayViewer);
            BuildList();
            Command(kCommandStopSlideShow);
            EXPECT_EQ(SlideShowRunning, 1);
            EXPECT_EQ(SlideShowPaused, 0);
            // Its step comes from timer 1 at the delay.
            MSG msg{};
            // Takes the main window's timer messages one by one until the slideshow's own arrives.
            // They are removed and not dispatched, so the show does not move on to another file
            // while the test waits.
            while (!PeekMessageW(&msg, MainHwnd, WM_TIMER, WM_TIMER, PM_REMOVE) || msg.wParam != kTimerSlideShow)
                WaitMessage();
            Command(kCommandStopSlideShow);
            EXPECT_EQ(SlideShowRunning, 0);

            // On the presentation window: its monitor is the main window's second one, else its only one.
            Command(41049);
            EXPECT_EQ(SlideShowRunning, 1);
            // The list is read again before it is used, so that the expected monitor comes from
            // the current set.
            w.RefreshMonitorList();
            ASSERT_FALSE(w.Monitors().empty());
            EXPECT_EQ(w.PresentationMonitor(), w.Monitors().size() > 1 ? w.Monitors()[1] : w.Monitors()[0]);
            // One command ends the show and closes the presentation window, and both are checked.
            Command(41054);
            EXPECT_EQ(SlideShowRunning, 0);
            EXPECT_FALSE(w.IsPresentationWindowOpen());

            // The presentation window on the monitors of the list; one beyond it closes only.
            Command(41050);
            EXPECT_EQ(w.PresentationMonitor(), w.Monitors()[0]);
            // The commands count up from 41050, one for each monitor. With a single monitor 41051
            // is the first beyond the list, and it has to close the open window without opening
            // another.
            Command(static_cast<UINT>(41050 + w.Monitors().size()));
            EXPECT_FALSE(w.IsPresentationWindowOpen());

            // In full screen on this monitor.
            Command(41062);
            EXPECT_EQ(SlideShowRunning, 1);
            Command(kCommandStopSlideShow);
            EXPECT_EQ(SlideShowRunning, 0);

            // Direction 0 is tried last, after 1 and 2, so that it shows as a real change and not
            // as a value that was there all along.
            for (const auto& [command, direction] : {std::pair{40134u, 1}, {40135u, 2}, {40133u, 0}})
            {
                Command(command);
                EXPECT_EQ(AppSettings.SlideShowDirection, direction);
            }
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

TEST_F(ViewCommands, MinimiseAndMaximiseFromTheModernTitleBar)
{
    program.WhenIdle(
        []
        {
            // One command for both directions: the first press maximizes and the second restores.
            // This needs the window to start unmaximized, as SetUp arranges.
            Command(41075);
            EXPECT_TRUE(IsZoomed(MainHwnd));
            Command(41075);
            EXPECT_FALSE(IsZoomed(MainHwnd));
            Command(41074);
            EXPECT_TRUE(IsIconic(MainHwnd));
            // The window is restored before it is closed, so the program does not end from its
            // minimized state.
            ShowWindow(MainHwnd, SW_RESTORE);
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

// A tab's rectangle on the screen.
RECT TabOnScreen(int tab)
{
    HWND tabs = TheApplication->GetMainWindow()->tabCtrl.GetHwnd();
    RECT item{};
    SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&item));
    // The control gives the rectangle in its own client coordinates. A null target means the
    // screen, and the rectangle is passed as two points, which gives the form the mouse and pixel
    // helpers need.
    MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&item), 2);
    return item;
}

// A colour of a skin picture at a point of its top edge, as the tab strip draws it.
COLORREF SkinPixel(const WCHAR* name, int x, int y)
{
    NImage picture;
    // Without a skin or the named picture the result is CLR_INVALID, which is no RGB colour, so a
    // comparison with a painted pixel fails and a missing picture does not go unnoticed.
    if (!CurrentSkin() || !CurrentSkin()->LoadSkinImage(picture, name, false))
        return CLR_INVALID;
    return GetPixel(picture.dc, x, y);
}

// Split into three steps because mouse input reaches the program through its message queue. A step
// ends after a click or a move, the loop handles it, and the next step checks the outcome.
TEST_F(ViewCommands, TheTabsRefuseWhatTheShownFileCannotDoAndPaintTheirStates)
{
    program.WhenIdle(
        []
        {
            // Nothing shown: a click on QuickFix leaves Common selected.
            delete CurrentImage;
            CurrentImage = nullptr;
            MediaLoadState = kMediaNothingLoaded;
            MyMainWindow& w = Window();
            w.UpdateCommandStates();
            EXPECT_FALSE(w.tabCtrl.TabEnabled(MyMainTabCtrl::kTabQuickFix));
            // The click goes to a point of the screen and not to a window, so the main window has
            // to be in front.
            SetForegroundWindow(MainHwnd);
            const RECT quickFix = TabOnScreen(MyMainTabCtrl::kTabQuickFix);
            tvqtest::ClickScreen(POINT{(quickFix.left + quickFix.right) / 2, (quickFix.top + quickFix.bottom) / 2});
        });
    program.WhenIdle(
        []
        {
            MyMainWindow& w = Window();
            EXPECT_EQ(w.tabCtrl.CurrentTab(), MyMainTabCtrl::kTabCommon);
            // The program's own record and the control's selection are compared separately. A
            // refused click must not leave the control on a tab that the program did not accept.
            EXPECT_EQ(SendMessageW(w.tabCtrl.GetHwnd(), TCM_GETCURSEL, 0, 0), MyMainTabCtrl::kTabCommon);
            // Only the Common tool bar was built.
            EXPECT_NE(w.tabCtrl.toolBars[0].GetHwnd(), nullptr);
            // A tab's tool bar is created when the tab is first selected, so code that reaches for
            // one of these four has to expect a null window.
            for (int tab = 1; tab < 5; ++tab)
                EXPECT_EQ(w.tabCtrl.toolBars[tab].GetHwnd(), nullptr) << tab;

            // The strip: the selected tab, disabled ones and a normal one, at a point of their top
            // border row below the corner (the pictures are opaque).
            const RECT organize = TabOnScreen(MyMainTabCtrl::kTabOrganize);
            // The tab under the pointer is drawn in its hot state, so the pointer is moved clear
            // of the strip before the normal colours are compared.
            tvqtest::MouseTo(POINT{organize.right + 40, organize.bottom + 60});
            RedrawWindow(w.tabCtrl.GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            auto at = [](int tab) { const RECT r = TabOnScreen(tab); return apptest::ScreenPixel(r.left + 20, r.top + 4); };
            EXPECT_EQ(at(MyMainTabCtrl::kTabCommon), SkinPixel(u"MainTabCtrlTabsActiveTab", 20, 4));
            // The picture holds the tab states side by side, 32 pixels apart: normal from 0, hot
            // from 32 and disabled from 64. The 16 added to each start is a point well inside the
            // state. Edit is disabled because no file is shown, while Create needs none.
            EXPECT_EQ(at(MyMainTabCtrl::kTabEdit), SkinPixel(u"MainTabCtrlTabs", 64 + 16, 4));
            EXPECT_EQ(at(MyMainTabCtrl::kTabCreate), SkinPixel(u"MainTabCtrlTabs", 16, 4));
            // The tab under the pointer is hot.
            const RECT create = TabOnScreen(MyMainTabCtrl::kTabCreate);
            tvqtest::MouseTo(POINT{(create.left + create.right) / 2, (create.top + create.bottom) / 2});
        });
    program.WhenIdle(
        [this]
        {
            MyMainWindow& w = Window();
            RedrawWindow(w.tabCtrl.GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            const RECT create = TabOnScreen(MyMainTabCtrl::kTabCreate);
            // Now the second state of the strip, at 32 + 16 = 48, since the pointer was left on
            // this tab at the end of the step before.
            EXPECT_EQ(apptest::ScreenPixel(create.left + 20, create.top + 4), SkinPixel(u"MainTabCtrlTabs", 32 + 16, 4));

            // With a picture QuickFix is taken, its tool bar built when first selected.
            Show(Path(0), 64, 48);
            w.UpdateCommandStates();
            EXPECT_TRUE(w.tabCtrl.TabEnabled(MyMainTabCtrl::kTabQuickFix));
            // Away from the first click's point, which would make this one a double click.
            const RECT quickFix = TabOnScreen(MyMainTabCtrl::kTabQuickFix);
            tvqtest::ClickScreen(POINT{quickFix.left + 8, (quickFix.top + quickFix.bottom) / 2});
        });
    program.WhenIdle(
        []
        {
            MyMainWindow& w = Window();
            EXPECT_EQ(w.tabCtrl.CurrentTab(), MyMainTabCtrl::kTabQuickFix);
            HWND bar = w.tabCtrl.toolBars[MyMainTabCtrl::kTabQuickFix].GetHwnd();
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(IsWindowVisible(bar));
            // Only the selected tab's tool bar is visible. The Common one is hidden but still
            // there.
            EXPECT_FALSE(IsWindowVisible(w.tabCtrl.toolBars[0].GetHwnd()));
            EXPECT_EQ(SendMessageW(w.reBar.GetHwnd(), RB_GETBANDCOUNT, 0, 0), 3);
            // Labels of more than one character are the buttons' texts; the separators' "-" is none.
            NToolBar& tools = w.tabCtrl.toolBars[MyMainTabCtrl::kTabQuickFix];
            EXPECT_EQ(tools.GetButtonCount(), 31);
            EXPECT_NE(tools.TextPool().find(u"Undo All"), tools.TextPool().end());
            EXPECT_EQ(tools.TextPool().find(u"-"), tools.TextPool().end());
            // Undo is grayed without a step; the scroll tool is pressed without a tool.
            EXPECT_FALSE(SendMessageW(bar, TB_ISBUTTONENABLED, 40079, 0));
            EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONENABLED, 40808, 0));
            EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONPRESSED, 40347, 0));

            // A tool tip of this tool bar has its text; one of another tab's command none.
            NMTTDISPINFOW info{};
            info.hdr.idFrom = 40012;
            EXPECT_TRUE(BuildToolBarToolTips(w.tabCtrl, &info));
            EXPECT_EQ(std::u16string(info.szText), u"Rotate 90 degrees right");
            NMTTDISPINFOW other{};
            // A command that belongs to another tab. The call returns false and leaves the text as
            // the zeroed structure had it, so a caller can tell that there is no tip.
            other.hdr.idFrom = 40062;
            EXPECT_FALSE(BuildToolBarToolTips(w.tabCtrl, &other));
            EXPECT_EQ(other.szText[0], 0);
            w.tabCtrl.SelectTab(MyMainTabCtrl::kTabCommon);
            Close();
        });
    EXPECT_EQ(Run(), 0);
}
// A drop-down button's notification as the Common tool bar sends it.
void DropDown(UINT button)
{
    // WatchMenus records only while g_menuSeen is false, so the lists and the flag are cleared for
    // every menu. If no pop-up opens they stay that way, which is how a button without a menu is
    // recognised.
    g_menuItems.clear();
    g_menuChecked.clear();
    g_menuSeen = false;
    HWND bar = TheApplication->GetMainWindow()->tabCtrl.toolBars[0].GetHwnd();
    NMTOOLBARW nm{};
    nm.hdr.hwndFrom = bar;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(bar));
    nm.hdr.code = TBN_DROPDOWN;
    nm.iItem = static_cast<int>(button);
    // Sent, so the call comes back only when the handler has shown its menu and the hook has
    // closed it. The lists can be read straight after.
    SendMessageW(MainHwnd, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

TEST_F(ViewCommands, DropDownButtonsOpenTheirMenusWithTheCurrentChoicesChecked)
{
    program.WhenIdle(
        []
        {
            DropDown(40132);
            EXPECT_TRUE(g_menuSeen);
            EXPECT_NE(std::find(g_menuItems.begin(), g_menuItems.end(), kCommandStopSlideShow), g_menuItems.end());
            DropDown(208);
            EXPECT_EQ(g_menuItems, (std::vector<UINT>{40116, 40117, 40118}));
            // All sixteen group orders are tried. Exactly one item may be checked, and its
            // command, turned back into an order, has to give the setting. The size is asserted
            // because the first element is read next.
            for (int group = 0; group < 16; ++group)
            {
                AppSettings.GeneralGroupOrder = group;
                DropDown(40217);
                ASSERT_EQ(g_menuChecked.size(), 1u) << group;
                EXPECT_EQ(GroupCommandOrder(g_menuChecked[0]), group);
            }
            for (int order = 0; order <= 5; ++order)
                for (const int ascending : {0, 1})
                {
                    // Six orders in two directions make twelve menus. Each is compared with a list
                    // of one command, so a check mark left over from another choice fails as well.
                    AppSettings.GeneralSortOrder = order;
                    AppSettings.GeneralSortAscending = ascending;
                    DropDown(40202);
                    EXPECT_EQ(g_menuChecked, (std::vector<UINT>{SortMenuCheck(order, ascending != 0)})) << order;
                }
            AppSettings.BrowserStyle = 3;
            DropDown(40205);
            EXPECT_EQ(g_menuChecked, (std::vector<UINT>{40754}));
            // A button without a pop-up opens none.
            DropDown(40050);
            EXPECT_FALSE(g_menuSeen);

            // The backups of the shown file: one item each from 777, then the original and the two
            // removals after it; dismissed, the file is still reloaded.
            PhotoBackUpHandler& backups = TheApplication->photoBackUps;
            const std::u16string shown = CurrentImage->GetFileName();
            // The backup has to exist before the menu is opened, since the items depend on the
            // backups found for the file.
            ASSERT_TRUE(backups.BackupFile(shown.c_str()));
            auto items = []
            {
                std::vector<UINT> ids;
                // Drops separators (0) and submenu entries (-1), so that only real commands are
                // compared.
                for (const UINT id : g_menuItems)
                    if (id != 0 && id != static_cast<UINT>(-1))
                        ids.push_back(id);
                return ids;
            };
            auto reloadPosted = []
            {
                MSG msg{};
                bool posted = false;
                // Empties the queue of commands posted to the main window and tells whether a
                // reload was among them. They are taken out and not dispatched, so the reload
                // itself does not run here.
                while (PeekMessageW(&msg, MainHwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
                    posted = posted || LOWORD(msg.wParam) == kCommandReload;
                return posted;
            };
            // Clears out older commands first, so that a reload found afterwards can only come
            // from the menu.
            reloadPosted();
            DropDown(40880);
            EXPECT_EQ(items(), (std::vector<UINT>{777, 779, 780, 781}));
            EXPECT_TRUE(reloadPosted());
            ASSERT_TRUE(backups.RemoveBackupsOf(shown.c_str()));
            DropDown(40880);
            // Without a backup one item is left, and closing the menu posts no reload.
            EXPECT_EQ(items(), (std::vector<UINT>{777}));
            EXPECT_FALSE(reloadPosted());
            Close();
        });
    EXPECT_EQ(Run(), 0);
}

TEST_F(ViewCommands, OneClickEffectsRecordStepsAndTheOptimisingOnesShowTheCompareDisplay)
{
    program.WhenIdle(
        [this]
        {
            MyMainWindow& w = Window();
            Show(Path(0), 64, 48);
            // Cleared and set up anew, so that the step counts below start from nothing.
            w.UndoHistory().Clear();
            w.UndoHistory().Init();
            AppSettings.ViewerDualViewAfterAction = 1;
            AppSettings.GeneralImageCompareDisplayStyle = 0;
            Command(40063); // blur: no compare display
            // The first effect records two steps, the picture before it and the picture after it.
            // One undo goes from the second to the first and leaves a redo.
            EXPECT_EQ(w.UndoHistory().GetStepCount(), 2u);
            EXPECT_TRUE(w.UndoHistory().CanUndo());
            Command(40079);
            EXPECT_FALSE(w.UndoHistory().CanUndo());
            EXPECT_TRUE(w.UndoHistory().CanRedo());
            Command(40303);
            EXPECT_TRUE(w.UndoHistory().CanUndo());
            Command(40966); // strengthen colours: the before-and-after display follows
            // Still off when the command returns. The display comes on later through the message
            // loop, so the value 1 is checked in the next step.
            EXPECT_EQ(AppSettings.GeneralImageCompareDisplayStyle, 0);
        });
    program.WhenIdle(
        []
        {
            MyMainWindow& w = Window();
            EXPECT_EQ(AppSettings.GeneralImageCompareDisplayStyle, 1);
            Command(41005);
            // Two effects were applied by now, the blur and the colours, and this one command
            // leaves nothing to undo.
            EXPECT_FALSE(w.UndoHistory().CanUndo());
            // A depth conversion is one more step.
            Command(40026);
            EXPECT_EQ(CurrentImage->image.bitCount, 8);
            EXPECT_TRUE(w.UndoHistory().CanUndo());
            // A quick-fix tool with its help setting on keeps the setting the help answers.
            AppSettings.EditQuickFixToolsShowHelpWindowClone = 1;
            // Its help window is closed with its button, the box "DontAskAgain" left clear.
            HHOOK helpHook = SetWindowsHookExW(
                WH_CALLWNDPROC,
                [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT
                {
                    // While a modal dialog waits for input it sends WM_ENTERIDLE to its owner with
                    // its own window in lParam. That is how the hook finds the dialog without
                    // knowing its title or class.
                    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
                    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX)
                        PostMessageW(reinterpret_cast<HWND>(sent->lParam), WM_COMMAND, IDOK, 0);
                    return CallNextHookEx(nullptr, code, wParam, lParam);
                },
                nullptr, GetCurrentThreadId());
            // Does not return until the help dialog is closed, so the hook that closes it has to
            // be in place before this call.
            Command(40808);
            // Taken off at once, since it would press OK in every later dialog of this thread.
            UnhookWindowsHookEx(helpHook);
            EXPECT_EQ(w.quickFixEditor.CurrentTool(), 5);
            EXPECT_EQ(AppSettings.EditQuickFixToolsShowHelpWindowClone, 1);
            Command(40347);
            EXPECT_EQ(w.quickFixEditor.CurrentTool(), 0);
            // Nothing to ask about at the end.
            w.UndoHistory().Clear();
            w.UndoHistory().Init();
            // Marks the picture as saved, so that closing does not stop at a question about the
            // edits.
            ShownFileSaved = 1;
            Close();
        });
    EXPECT_EQ(Run(), 0);
    // A global that outlives the program, so it is put back for the tests that follow.
    ShownFileSaved = 0;
}
TEST_F(ViewCommands, TheAdjustmentPanelBrightensThePictureAsItsSliderIsDraggedAndAClosePutsItBack)
{
    // Declared outside the steps and captured by reference, because the second step reads the
    // colour and the third compares with it.
    COLORREF before = 0;
    program.WhenIdle(
        [this]
        {
            Show(Path(0), 400, 300);
            AppSettings.AdjustImageCompareMode = 0;
            Command(40751);
            ASSERT_TRUE(Window().imageAdjust.IsOpen());
            // Show only replaces the picture in memory. The repaint happens between the steps, so
            // the next one can read the new picture's colour from the window.
            InvalidateRect(MainHwnd, nullptr, FALSE);
        });
    program.WhenIdle(
        [&]
        {
            before = apptest::ClientCentrePixel(MainHwnd);
            HWND slider = Window().imageAdjust.SliderWindow(CImageAdjust::kBrightness);
            ASSERT_NE(slider, nullptr);
            RECT r{};
            GetWindowRect(slider, &r);
            const int y = (r.top + r.bottom) / 2;
            tvqtest::MouseTo((r.left + r.right) / 2, y);
            tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN);
            // Ends 3 pixels inside the right edge, so the pointer is still over the slider when
            // the button is released.
            tvqtest::MouseTo(r.right - 3, y);
            tvqtest::MouseButton(MOUSEEVENTF_LEFTUP);
        });
    program.WhenIdle(
        [&]
        {
            MyMainWindow& w = Window();
            EXPECT_GT(w.imageAdjust.GetValue(CImageAdjust::kBrightness), 100);
            const COLORREF after = apptest::ClientCentrePixel(MainHwnd);
            // Green and blue start at 30 and have plenty of room to rise by more than 50. Red
            // starts at 200 and could gain at most 55 before it reached 255, so it is not
            // compared.
            EXPECT_GT(GetGValue(after), GetGValue(before) + 50) << std::hex << before << " " << after;
            EXPECT_GT(GetBValue(after), GetBValue(before) + 50);
            // Closed without Apply or Cancel, the picture is as it was, with no step to undo.
            Command(40751);
            EXPECT_FALSE(w.imageAdjust.IsOpen());
            // Built from the size and colour that Show used, so the whole picture is compared and
            // not just one pixel.
            NImage expected(400, 300, 24, RGB(200, 30, 30));
            EXPECT_TRUE(CurrentImage->image.IsIdentical(expected));
            EXPECT_FALSE(w.UndoHistory().CanUndo());
            ShownFileSaved = 1;
            Close();
        });
    EXPECT_EQ(Run(), 0);
    ShownFileSaved = 0;
}
TEST_F(ViewCommands, TurningAnUneditedJpegOnDiskFreesItsThumbnailRecord)
{
    const std::u16string jpeg = home.Folder().Wide("turn.jpg");
    // The sides differ, so a quarter turn shows in the size: 64 x 32 becomes 32 x 64. The two
    // colours make the halves differ as well.
    NImage picture(64, 32, 24, RGB(10, 200, 10));
    picture.FillRect(0, 0, 32, 32, RGB(200, 10, 10));
    ASSERT_EQ(SaveImageFile(&picture, jpeg.c_str(), 0, nullptr), 0);
    const std::string before = tvqtest::ReadBytes(Utf16ToUtf8(jpeg));
    program.WhenIdle(
        [&]
        {
            SyncFileListScan = 1;
            BuildViewerFileList(jpeg.c_str(), home.Folder().Wide().c_str());
            ASSERT_TRUE(FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount);
            // A copy and not a reference, because the turn changes the entry in the list. The old
            // time and size are needed afterwards to look for the old record.
            const FileEntry entry = FileList[CurrentFileIndex];
            ASSERT_EQ(std::u16string(entry.Path), jpeg);
            // The browser made the file's thumbnail before; the turn keeps the file's times.
            NImage thumbnail(8, 4, 24, RGB(200, 10, 10));
            CBrowserCache& cache = Window().thumbnailCache;
            ASSERT_TRUE(cache.AddRecord(entry.Path, entry.LastWriteTime, entry.Size, thumbnail, 64, 32, 24,
                                        kCachePayloadRaw, u"JPEG", 0, u"", u"", FILETIME{}, 0, 0, 0, 0, 0, 0, 0, -1));
            Command(40012);
            int record = -1;
            // Looked up with the path, time and size from before the turn. A miss therefore means
            // that the record itself is gone, and not merely that the file's new size no longer
            // matches it.
            EXPECT_FALSE(cache.FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record));
            EXPECT_NE(tvqtest::ReadBytes(Utf16ToUtf8(jpeg)), before) << "turned on disk";
            ASSERT_TRUE(FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount);
            // The entry has to follow the rewritten file, since its size is one of the values a
            // thumbnail is looked up by.
            EXPECT_EQ(FileList[CurrentFileIndex].Size, std::filesystem::file_size(Utf16ToUtf8(jpeg)))
                << "the entry has the new size";
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(CurrentImage->image.width, 32) << "the turned file is shown";
            // The turn was made in the file and not in the edited picture, so it leaves no undo
            // step.
            EXPECT_FALSE(Window().UndoHistory().CanUndo());
            Close();
        });
    // Started with the JPEG and not through the fixture's Run, which would open the first bitmap.
    EXPECT_EQ(program.Run({jpeg}), 0);
}
} // namespace
