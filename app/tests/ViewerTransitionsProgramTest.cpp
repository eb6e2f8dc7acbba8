// The whole program on the headless display stepping through a folder of three pictures: the
// neighbours' previews beside the picture, and the transition frames full screen shows between two
// pictures.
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
#include "platform/user/tests/InputTestSupport.h"
#include "viewer/ViewerFolderList.h"
#include "viewer/ViewerTransitionHost.h"

#include <gtest/gtest.h>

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
} // namespace
