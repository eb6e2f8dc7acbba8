// The whole program on the headless display stepping through a folder of three pictures: the
// neighbours' previews beside the picture, the transition frames full screen shows between two
// pictures, and the modern menu's panel opened and closed by its gripper with its used commands
// written back at exit.
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/Ini.h"
#include "platform/user/tests/InputTestSupport.h"
#include "viewer/ModernMenu.h"
#include "viewer/ViewerFolderList.h"
#include "viewer/ViewerTransitionHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr COLORREF kColours[3] = {RGB(220, 30, 30), RGB(30, 220, 30), RGB(30, 30, 220)};

// Every frame due at once; the screen's centre is read after each frame the transition shows.
class ScreenReadingHost : public ViewerTransitionHost
{
public:
    BOOL QueryFrequency(LARGE_INTEGER* frequency) override
    {
        frequency->QuadPart = 30000;
        return TRUE;
    }
    BOOL QueryCounter(LARGE_INTEGER* count) override
    {
        count->QuadPart = counter += 1001;
        return TRUE;
    }
    DWORD TickCount() override { return ticks += 34; }
    void Pause(DWORD) override {}
    void Present() override
    {
        ViewerTransitionHost::Present();
        centres.push_back(apptest::ClientCentrePixel(MainHwnd));
    }
    long long counter = 0;
    DWORD ticks = 0;
    std::vector<COLORREF> centres;
};

class ThreePictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
        apptest::WriteSetting(u"IntroWindowFullscreenWelcomeShow", 0);
        apptest::WriteSetting(u"ViewerMaximizeWindow", 0);
        apptest::WriteSetting(u"ViewerShowPrevNextPreviews", 1);
        RegisterBuiltInFormats();
        for (int i = 0; i < 3; ++i)
        {
            NImage picture(320, 200, 24, kColours[i]);
            ASSERT_EQ(SaveImageFile(&picture, Path(i).c_str(), kFileTypeBMP, nullptr), 0);
        }
    }
    void TearDown() override
    {
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    std::u16string Path(int i) const { return home.Folder().Wide("t" + std::to_string(i) + ".bmp"); }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    static void Command(UINT id) { SendMessageW(MainHwnd, WM_COMMAND, id, 0); }
    void BuildList()
    {
        SyncFileListScan = 1;
        BuildViewerFileList(Path(0).c_str(), home.Folder().Wide().c_str());
        ASSERT_EQ(FileCount, 3);
    }
    // The screen's pixel at the middle of a preview's rectangle, -1 without one.
    static COLORREF PreviewPixel(int side)
    {
        const RECT r = Window().painter.PreviewRect(side);
        if (IsRectEmpty(&r))
            return CLR_INVALID;
        return apptest::ClientPixel(MainHwnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    apptest::PrivateHome home;
    apptest::Program program{home};
};

TEST_F(ThreePictures, TheNeighboursPreviewsStandBesideThePicture)
{
    COLORREF previous = 0, next = 0;
    program.WhenIdle(
        [&]
        {
            BuildList();
            Command(kCommandNextFile);
            ASSERT_EQ(CurrentFileIndex, 1);
            // The whole pictures arrive from the loader, which invalidates the window.
            Window().painter.FinishPreviewLoader();
        });
    program.WhenIdle(
        [&]
        {
            previous = PreviewPixel(0);
            next = PreviewPixel(1);
            EXPECT_LT(Window().painter.PreviewRect(0).right, ImagePosition.x);
            EXPECT_GT(Window().painter.PreviewRect(1).left, ImagePosition.x + static_cast<int>(320 * ZoomLevel));
            Command(kCommandPreviousFile);
            Window().painter.FinishPreviewLoader();
        });
    program.WhenIdle(
        [&]
        {
            // On the first file only the next one.
            const RECT none = Window().painter.PreviewRect(0);
            EXPECT_TRUE(IsRectEmpty(&none));
            EXPECT_EQ(PreviewPixel(1), kColours[1]);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Path(0)}), 0);
    EXPECT_EQ(previous, kColours[0]);
    EXPECT_EQ(next, kColours[2]);
}

TEST_F(ThreePictures, PageDownInFullScreenShowsTheTransitionBetweenThePictures)
{
    ScreenReadingHost host;
    program.WhenIdle(
        [&]
        {
            BuildList();
            Command(kCommandFullScreen);
            ASSERT_EQ(DisplayMode, kDisplayFullScreen);
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(apptest::ClientCentrePixel(MainHwnd), kColours[0]);
            Window().painter.SetTransitionHost(&host);
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey(VK_NEXT);
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(CurrentFileIndex, 1);
            EXPECT_EQ(apptest::ClientCentrePixel(MainHwnd), kColours[1]);
            Window().painter.SetTransitionHost(nullptr);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Path(0)}), 0);
    ASSERT_GE(host.centres.size(), 10u) << "every frame was shown";
    // A frame between the two: neither the old picture nor the new, but a mix of their colours.
    const COLORREF middle = host.centres[host.centres.size() / 2];
    EXPECT_NE(middle, kColours[0]);
    EXPECT_NE(middle, kColours[1]);
    EXPECT_LT(GetRValue(middle), 220);
    EXPECT_LT(GetGValue(middle), 220);
    EXPECT_EQ(host.centres.back(), kColours[1]);
}

TEST_F(ThreePictures, TheGripperOpensTheMenuPanelAndTheUsedCommandsAreKept)
{
    apptest::WriteSetting(u"GeneralModernAppMenu", 1);
    // A hand-edited list: a zoom command (never counted) between two counted ones.
    const NString path = UsedCommandsPath();
    ASSERT_GT(path.GetLength(), 0);
    const std::string text =
        "[UsedCommands]\nItemsCount=3\nIt000_1=41200\nIt000_2=7\nIt001_1=206\nIt001_2=5\nIt002_1=41201\nIt002_2=2\n";
    std::FILE* file = std::fopen(Utf16ToUtf8(std::u16string(path)).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    int closedWidth = 0;
    // Each wait runs again whenever the queue has emptied, on the panel's timer; a panel that never
    // moves ends the test instead of hanging it.
    int waits = 0;
    auto stuck = [&]
    {
        if (++waits < 100000)
            return false;
        ADD_FAILURE() << "the panel did not move";
        PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        return true;
    };
    std::function<void()> waitOpen, waitClosed;
    auto clickGripper = []
    {
        RECT panel{};
        GetWindowRect(Window().modernMenu.GetHwnd(), &panel);
        tvqtest::ClickScreen(POINT{panel.left + 5, panel.top + 5});
    };
    program.WhenIdle(
        [&]
        {
            ModernMenu& menu = Window().modernMenu;
            ASSERT_NE(menu.GetHwnd(), nullptr);
            ASSERT_TRUE(menu.IsClosed());
            ASSERT_TRUE(IsWindowVisible(menu.GetHwnd()));
            EXPECT_EQ(menu.UsedCommands().size(), 2u) << "the zoom command is dropped";
            RECT panel{};
            GetWindowRect(menu.GetHwnd(), &panel);
            closedWidth = panel.right - panel.left;
            EXPECT_EQ(closedWidth, 3 * menu.Gripper().cx);
            clickGripper();
            program.WhenIdle(waitOpen);
        });
    // The panel widens on its timer until it has its whole width.
    waitOpen = [&]
    {
        ModernMenu& menu = Window().modernMenu;
        if (menu.IsClosed() || menu.PanelWidth() < menu.MaximumWidth())
        {
            if (!stuck())
                program.WhenIdle(waitOpen);
            return;
        }
        RECT panel{};
        GetWindowRect(menu.GetHwnd(), &panel);
        EXPECT_GT(panel.right - panel.left, closedWidth);
        EXPECT_EQ(panel.right - panel.left, menu.MaximumWidth());
        EXPECT_TRUE(menu.titleBar.MenuOpen());
        // The gripper in the top band closes it again.
        clickGripper();
        program.WhenIdle(waitClosed);
    };
    waitClosed = [&]
    {
        ModernMenu& menu = Window().modernMenu;
        if (!menu.IsClosed())
        {
            if (!stuck())
                program.WhenIdle(waitClosed);
            return;
        }
        RECT panel{};
        GetWindowRect(menu.GetHwnd(), &panel);
        EXPECT_EQ(panel.right - panel.left, closedWidth);
        EXPECT_FALSE(menu.titleBar.MenuOpen());
        PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(program.Run({Path(0)}), 0);
    // Written back at exit without the entry that does not count.
    EXPECT_EQ(GetPrivateProfileIntW(u"UsedCommands", u"ItemsCount", 0, path), 2u);
    EXPECT_EQ(GetPrivateProfileIntW(u"UsedCommands", u"It001_1", 0, path), 41201u);
    EXPECT_EQ(GetPrivateProfileIntW(u"UsedCommands", u"It001_2", 0, path), 2u);
}

// The presentation window on the second of two headless monitors (asked for before the display is
// made, so when the suite runs alone).
class PresentationProgram : public ThreePictures
{
protected:
    static void SetUpTestSuite() { setenv("TVQ_SCREEN", "1920x1080,1280x1024", 0); }
};

TEST_F(PresentationProgram, TheSecondMonitorShowsThePictureAndFollowsTheViewer)
{
    RECT second{};
    program.WhenIdle(
        [&]
        {
            MyMainWindow& w = Window();
            w.RefreshMonitorList();
            if (w.Monitors().size() < 2)
            {
                PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
                return;
            }
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            GetMonitorInfoW(w.Monitors()[1], &info);
            second = info.rcMonitor;
            BuildList();
            Command(41051);
            ASSERT_TRUE(w.IsPresentationWindowOpen());
            RECT window{};
            GetWindowRect(w.painter.PresentationHwnd(), &window);
            EXPECT_TRUE(EqualRect(&window, &second)) << window.left << "," << window.top;
            w.painter.FinishPresentationCurtain();
        });
    program.WhenIdle(
        [&]
        {
            if (IsRectEmpty(&second))
                return;
            const POINT centre{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
            EXPECT_EQ(apptest::ScreenPixel(centre.x, centre.y), kColours[0]);
            // 320 x 200 enlarged to the monitor's width: black above and below.
            EXPECT_EQ(apptest::ScreenPixel(centre.x, second.top + 2), RGB(0, 0, 0));
            Command(kCommandNextFile);
            Window().painter.FinishPresentationCurtain();
        });
    program.WhenIdle(
        [&]
        {
            if (IsRectEmpty(&second))
                return;
            const POINT centre{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
            EXPECT_EQ(apptest::ScreenPixel(centre.x, centre.y), kColours[1]);
            EXPECT_EQ(Window().painter.CurtainHwnd(), nullptr) << "gone once faded out";
            Command(41054);
            EXPECT_FALSE(Window().IsPresentationWindowOpen());
            EXPECT_EQ(Window().painter.PresentationHwnd(), nullptr);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Path(0)}), 0);
    if (IsRectEmpty(&second))
        GTEST_SKIP() << "one monitor only";
}
} // namespace
