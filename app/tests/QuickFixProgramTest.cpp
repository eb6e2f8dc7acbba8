// The quick-fix brushes in the running program: the eraser (Ctrl+7) paints a white stroke that
// Ctrl+Z takes away again, and the clone stamp (Ctrl+6) copies from a source chosen with Shift.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/Clipboard.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// Drives the running program with simulated keys and mouse moves, then reads the outcome from the
// picture, the screen, the clipboard and the editor's state. Each test saves a PNG, queues its
// steps with WhenIdle and only then calls Run, which carries them out one per idle. An input and
// the check of its effect therefore sit in separate steps, so the program can handle the input in
// between. The last step has to close the program, because an idle with no step left fails the
// test and quits with 99.
class QuickFixProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        // The tools' help windows were answered with "don't ask again" before.
        for (const WCHAR* help :
             {u"EditQuickFixToolsShowHelpWindowEraser", u"EditQuickFixToolsShowHelpWindowClone",
              u"EditQuickFixToolsShowHelpWindowSelect"})
            WriteSetting(help, 0);
        // WritePicture saves its PNG before Run starts the program, so the formats are registered
        // here already.
        RegisterBuiltInFormats();
        // The clone brush's mask lies in "Masks" beside the program.
        std::filesystem::create_directory_symlink(std::string(TVQ_BIN_DIR) + "/Masks",
                                                  program.Folder() + "/Masks");
    }
    void TearDown() override
    {
        // CurrentImage is a global that outlasts the run; resetting it with the load state keeps
        // the next test in this process from seeing a deleted picture.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    // A dark picture, or one red on the left half and blue on the right.
    std::u16string WritePicture(bool halves)
    {
        NImage picture(400, 300, 24, RGB(30, 30, 40));
        if (halves)
        {
            picture.FillRect(0, 0, 200, 300, RGB(220, 0, 0));
            // The last two sizes are width and height, not right and bottom: this covers x 200 to
            // 399.
            picture.FillRect(200, 0, 200, 300, RGB(0, 0, 220));
        }
        const std::u16string path = home.Folder().Wide("picture.png");
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), kFileTypePNG, nullptr), kImageFileNoError);
        return path;
    }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    static POINT OnScreen(int x, int y)
    {
        // Scales picture pixels by the zoom, drops the fraction and adds the picture's place in
        // the client area. With ImagePosition (10, 20) and zoom 0.5, picture pixel (200, 150)
        // becomes client (110, 95). The globals are read at the call, so call this inside a step,
        // once the picture is shown.
        POINT p{ImagePosition.x + static_cast<int>(x * ZoomLevel),
                ImagePosition.y + static_cast<int>(y * ZoomLevel)};
        ClientToScreen(MainHwnd, &p);
        return p;
    }
    static COLORREF ScreenAt(int x, int y)
    {
        const POINT p = OnScreen(x, y);
        return apptest::ScreenPixel(p.x, p.y);
    }
    // Reads the picture's own pixels, whatever the zoom or the painting; ScreenAt shows whether
    // the window was repainted too. CurrentImage must not be null.
    static COLORREF PictureAt(int x, int y) { return GetPixel(CurrentImage->image.dc, x, y); }
    // A drag of the left button in picture pixels, each step one idle of the program.
    void DragInPicture(POINT from, POINT to, int steps)
    {
        // The points are captured by value because the steps run after this function has returned;
        // OnScreen waits for the step, when position and zoom are known.
        program.WhenIdle([=] { tvqtest::MouseTo(OnScreen(from.x, from.y)); });
        program.WhenIdle([] { tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN); });
        for (int i = 1; i <= steps; ++i)
            program.WhenIdle(
                [=] {
                    // Multiplying before dividing makes the last move land exactly on the end
                    // point. From x 60 to 340 in 12 steps, the first move goes to 60 + 280 / 12 =
                    // 83 and the twelfth to 340.
                    tvqtest::MouseTo(
                        OnScreen(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
                });
        program.WhenIdle([] { tvqtest::MouseButton(MOUSEEVENTF_LEFTUP); });
    }
    static void CloseUnchanged()
    {
        // Empties the undo history before the close is handled. The close is posted, so this step
        // returns first and the message loop takes it up.
        Window().UndoHistory().Clear();
        PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
    }

    // Must stay declared before program, which is built from it and destroyed before it.
    apptest::PrivateHome home;
    Program program{home};
};
} // namespace

TEST_F(QuickFixProgram, CtrlSevenErasesAWhiteStrokeFifteenPixelsWideAndCtrlZTakesItAway)
{
    const std::u16string path = WritePicture(false);
    program.WhenIdle(
        [&]
        {
            // A failed ASSERT leaves only this lambda; the later steps still run.
            ASSERT_NE(CurrentImage, nullptr);
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey('7', {VK_CONTROL});
        });
    program.WhenIdle([&] { EXPECT_EQ(Window().quickFixEditor.CurrentTool(), 6); });
    DragInPicture(POINT{60, 150}, POINT{340, 150}, 12);
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(Window().quickFixEditor.CurrentTool(), 6);
            EXPECT_EQ(PictureAt(200, 150), RGB(255, 255, 255));
            // The stroke is centred on y 150: 15 pixels reach from 143 to 157, so 144 and 156 are
            // white while 140 and 160 keep the background.
            EXPECT_EQ(PictureAt(200, 144), RGB(255, 255, 255));
            EXPECT_EQ(PictureAt(200, 156), RGB(255, 255, 255));
            EXPECT_EQ(PictureAt(200, 140), RGB(30, 30, 40));
            EXPECT_EQ(PictureAt(200, 160), RGB(30, 30, 40));
            EXPECT_EQ(ScreenAt(200, 150), RGB(255, 255, 255));
            EXPECT_EQ(ScreenAt(200, 100), RGB(30, 30, 40));
            tvqtest::SendKey('Z', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(PictureAt(200, 150), RGB(30, 30, 40));
            EXPECT_EQ(ScreenAt(200, 150), RGB(30, 30, 40));
            CloseUnchanged();
        });
    EXPECT_EQ(program.Run({path}), 0);
}

TEST_F(QuickFixProgram, CtrlSixWithAShiftClickOnRedCopiesRedIntoTheBlueHalf)
{
    const std::u16string path = WritePicture(true);
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey('6', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(Window().quickFixEditor.CurrentTool(), 5);
            EXPECT_TRUE(Window().quickFixEditor.CloneMask().valid);
            tvqtest::MouseTo(OnScreen(100, 150));
        });
    // False presses the key and true releases it; Shift stays down over the idle in which the
    // click is made.
    program.WhenIdle([] { tvqtest::KeyEvent(VK_SHIFT, false); });
    program.WhenIdle([] { tvqtest::Click(); });
    program.WhenIdle([] { tvqtest::KeyEvent(VK_SHIFT, true); });
    program.WhenIdle([&] { EXPECT_TRUE(Window().quickFixEditor.CloneSourceSet()); });
    DragInPicture(POINT{280, 150}, POINT{330, 150}, 10);
    program.WhenIdle(
        [&]
        {
            EXPECT_TRUE(Window().quickFixEditor.CloneOffsetSet());
            // Source x 100 and drag start 280 lie 180 apart, so 305 is copied from 125, well
            // inside the red half.
            EXPECT_EQ(PictureAt(305, 150), RGB(220, 0, 0));
            EXPECT_EQ(PictureAt(305, 60), RGB(0, 0, 220));
            EXPECT_EQ(ScreenAt(305, 150), RGB(220, 0, 0));
            CloseUnchanged();
        });
    EXPECT_EQ(program.Run({path}), 0);
}

namespace
{
// The size of the clipboard's bitmap, (0, 0) without one.
SIZE ClipboardPictureSize()
{
    SIZE size{};
    // A clipboard that can't be opened gives (0, 0), the same as one without a bitmap.
    if (!OpenClipboard(nullptr))
        return size;
    // The handle still belongs to the clipboard, so it is measured before closing and not deleted.
    if (auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)))
    {
        BITMAP info{};
        if (GetObjectW(bitmap, sizeof(info), &info))
            size = SIZE{info.bmWidth, info.bmHeight};
    }
    CloseClipboard();
    return size;
}
} // namespace

TEST_F(QuickFixProgram, CtrlCCopiesThePictureAndCtrlTwoADragAndCtrlDCropToTheDraggedArea)
{
    const std::u16string path = WritePicture(true);
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey('C', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            const SIZE copied = ClipboardPictureSize();
            EXPECT_EQ(copied.cx, 400);
            EXPECT_EQ(copied.cy, 300);
            tvqtest::SendKey('2', {VK_CONTROL});
        });
    program.WhenIdle([&] { EXPECT_EQ(Window().quickFixEditor.CurrentTool(), 1); });
    DragInPicture(POINT{150, 100}, POINT{250, 200}, 8);
    program.WhenIdle(
        [&]
        {
            const RECT s = SelectionRect;
            // One pixel of tolerance allows for the fraction lost when OnScreen scales by the
            // zoom.
            EXPECT_NEAR(s.left, 150, 1);
            EXPECT_NEAR(s.right, 250, 1);
            // The darkening outside the selection shows on the screen.
            const COLORREF outside = ScreenAt(20, 20);
            // Pixel (20, 20) lies in the red half, outside the selection; undarkened, its red
            // would be 220.
            EXPECT_LT(GetRValue(outside), 220);
            tvqtest::SendKey('D', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_NEAR(CurrentImage->image.width, 100, 2);
            EXPECT_NEAR(CurrentImage->image.height, 100, 2);
            // The crop starts near x 150, so 10 was about 160 in the red half and 90 about 240 in
            // the blue.
            EXPECT_EQ(PictureAt(10, 50), RGB(220, 0, 0));
            EXPECT_EQ(PictureAt(90, 50), RGB(0, 0, 220));
            EXPECT_EQ(Window().quickFixEditor.CurrentTool(), 0);
            // The clipboard still holds the earlier copy.
            EXPECT_EQ(ClipboardPictureSize().cx, 400);
            CloseUnchanged();
        });
    EXPECT_EQ(program.Run({path}), 0);
}
