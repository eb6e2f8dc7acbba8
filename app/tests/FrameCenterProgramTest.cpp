// The frame centre in the running program: "Show Frame Style Center" opens its column at the right
// with thumbnails, the Frames choice lists the frames, a click on a frame's thumbnail shows the
// photo inside the frame on the screen, and Cancel brings the photo back.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/user/tests/InputTestSupport.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The two colours differ by 100 in green and 220 in blue, far more than the tolerance of 24, so a
// pixel cannot pass for both.
constexpr COLORREF kFramedPhoto = RGB(30, 60, 220);
constexpr COLORREF kFrameBorderGreen = RGB(0, 160, 0);
constexpr UINT kShowFrameCenterCommand = 40813;

// Each channel is compared by itself. With 24, the photo's red of 30 accepts 6 to 54. The margin
// allows for the small colour changes of scaling and of lossy formats.
bool FrameNear(COLORREF a, COLORREF b, int tolerance = 24)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

POINT FrameControlCentre(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void FrameClickAt(POINT p)
{
    tvqtest::MouseTo(p);
    tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN);
    tvqtest::MouseButton(MOUSEEVENTF_LEFTUP);
}

// What ImageMagick's identify says of a file.
std::string Identify(const std::string& format, const std::string& path)
{
    // The single quotes keep the shell from splitting the path at spaces or treating the format's
    // brackets as a pattern. Error text is dropped, so a failed call shows up as a result that
    // does not match.
    return codectest::RunCommand("identify -format '" + format + "' '" + path + "' 2>/dev/null");
}

// Steps are registered with WhenIdle or WhenReady before program.Run and are carried out while it
// runs. The last one posts WM_CLOSE, which lets Run return.
class FrameCenterProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        NImage photo(400, 300, 24, kFramedPhoto);
        ASSERT_EQ(SaveImageFile(&photo, Photo().c_str(), kFileTypeBMP, nullptr), 0);
        // A frame of 300 x 200 with a green border of 40 pixels around its transparent window, and a card.
        NImage frame(300, 200, 32, 0);
        // Every pixel gets the green, and alpha alone cuts the window: columns 40 to 259 and rows
        // 40 to 159, which is 220 x 120. So (150, 100) is transparent and (150, 20) lies in the
        // opaque border, the two points the first test looks at.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
            {
                BYTE* p = frame.Row(y) + x * 4;
                const bool window = x >= 40 && x < 260 && y >= 40 && y < 160;
                // The bytes of a pixel are in the order blue, green, red, alpha.
                p[0] = GetBValue(kFrameBorderGreen), p[1] = GetGValue(kFrameBorderGreen), p[2] = GetRValue(kFrameBorderGreen);
                p[3] = window ? 0 : 255;
            }
        const std::string frames = program.Folder() + "/Frames";
        // The two folders are the categories Picture and Card, each with a group named Plain. Only
        // the first gets a file.
        std::filesystem::create_directories(frames + "/Picture/Plain");
        std::filesystem::create_directories(frames + "/Card/Plain");
        const std::string framePath = frames + "/Picture/Plain/green.webp";
        ASSERT_EQ(SaveImageFile(&frame, std::u16string(framePath.begin(), framePath.end()).c_str(), kFileTypeWEBP,
                                nullptr),
                  0);
    }
    void TearDown() override
    {
        // The picture is a global, so it is freed and its pointer and load state are reset before
        // the next test starts a program.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    std::u16string Photo() const { return home.Folder().Wide("photo.bmp"); }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    static CFrameCenter& Centre() { return Window().frameCenter; }
    // Runs the step once the condition holds: until then the step handles the program's messages,
    // each waited for (the loader's posted repaint, the display's timers), at most a few thousand.
    void WhenReady(std::function<bool()> ready, std::function<void()> step)
    {
        // Both functions are captured by value, because this runs long after WhenReady has
        // returned.
        program.WhenIdle(
            [ready, step]
            {
                MSG message{};
                // The condition is tested before each wait, so nothing is waited for once it
                // holds. GetMessageW blocks on an empty queue; it returns 0 on WM_QUIT and -1 on
                // an error, and both end the loop. The count of 5000 stops a program that keeps
                // sending messages without ever meeting the condition.
                for (int left = 5000; !ready() && left > 0 && GetMessageW(&message, nullptr, 0, 0) > 0; --left)
                {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
                // A failure leaves this function only: its step is skipped, while steps registered
                // after it are not cancelled.
                ASSERT_TRUE(ready()) << "the condition never held";
                step();
            });
    }
    // The first thumbnail made: drawn in its cell on the screen, no placeholder.
    static bool FirstThumbnailReady()
    {
        // The groups and the items are checked first, since during loading either may still be
        // empty and thumbnail 0 has nothing to stand for.
        NImage thumb;
        return !Centre().Display().Groups().empty() && !Centre().Display().Groups()[0].items.empty() &&
               Centre().GetThumbnail(thumb, 0, false);
    }
    static POINT FirstCell()
    {
        // The rectangle is in the display's client coordinates and has to be changed to screen
        // coordinates for the mouse.
        const RECT r = Centre().Display().Groups()[0].items[0].rect;
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(Centre().Display().GetHwnd(), &p);
        return p;
    }
    static COLORREF PictureOnScreen(int x, int y)
    {
        // Turns a pixel of the picture into a point of the main window: its place times the zoom,
        // cut to a whole number, plus the picture's offset. With an offset of 10 and a zoom of
        // 0.5, column 150 lands at 85.
        POINT p{ImagePosition.x + static_cast<int>(x * ZoomLevel), ImagePosition.y + static_cast<int>(y * ZoomLevel)};
        ClientToScreen(MainHwnd, &p);
        return apptest::ScreenPixel(p.x, p.y);
    }

    // Must come before the program, which is constructed from it and destroyed first.
    apptest::PrivateHome home;
    Program program{home};
};

TEST_F(FrameCenterProgram, AFramesThumbnailPutsThePhotoInTheFrameAndCancelBringsItBack)
{
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            SetForegroundWindow(MainHwnd);
            // Sent, not posted, so the command has been carried out when the next line asks
            // whether the centre is open.
            SendMessageW(MainHwnd, WM_COMMAND, kShowFrameCenterCommand, 0);
            ASSERT_TRUE(Centre().IsOpen());
            // The column at the right edge of the main window.
            HWND display = Centre().Display().GetHwnd();
            ASSERT_NE(display, nullptr);
            RECT client{}, column{};
            GetClientRect(MainHwnd, &client);
            GetWindowRect(display, &column);
            // The client area's right edge is changed to screen coordinates, because GetWindowRect
            // gives the column in those.
            POINT corner{client.right, 0};
            ClientToScreen(MainHwnd, &corner);
            EXPECT_EQ(column.right, corner.x);
            EXPECT_EQ(column.right - column.left, 370);
            ASSERT_NE(Centre().Options().GetHwnd(), nullptr);
            // The category that opens is the greeting cards: the Frames choice lists the frames.
            FrameClickAt(FrameControlCentre(GetDlgItem(Centre().Options().GetHwnd(), CFrameCenter::OptionsDlg::kFrames)));
        });
    WhenReady(
        [] { return Centre().Category() == CFrameCenter::kCategoryFrame && FirstThumbnailReady(); },
        [&]
        {
            // Repaints the display now, since the next step reads the thumbnail from the screen
            // and not from memory.
            InvalidateRect(Centre().Display().GetHwnd(), nullptr, FALSE);
            UpdateWindow(Centre().Display().GetHwnd());
        });
    program.WhenIdle(
        [&]
        {
            // The thumbnail shows the photo in the frame's window, the frame around it.
            const POINT cell = FirstCell();
            EXPECT_TRUE(FrameNear(apptest::ScreenPixel(cell.x, cell.y), kFramedPhoto))
                << std::hex << apptest::ScreenPixel(cell.x, cell.y);
            FrameClickAt(cell);
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            // The canvas has taken the frame's width of 300 in place of the photo's 400.
            EXPECT_EQ(CurrentImage->image.width, 300);
            ASSERT_EQ(Window().objectEditor.objects.Count(), 2u);
            InvalidateRect(MainHwnd, nullptr, FALSE);
            UpdateWindow(MainHwnd);
            EXPECT_TRUE(FrameNear(PictureOnScreen(150, 100), kFramedPhoto)) << std::hex << PictureOnScreen(150, 100);
            // The zoom fits the canvas into the screen's work area: the frame's top border shows.
            EXPECT_TRUE(FrameNear(PictureOnScreen(150, 20), kFrameBorderGreen)) << std::hex << PictureOnScreen(150, 20);
            FrameClickAt(FrameControlCentre(GetDlgItem(Centre().Options().GetHwnd(), CFrameCenter::OptionsDlg::kCancel)));
        });
    // The click is only input in the queue; the close comes with later messages, so this waits for
    // it.
    WhenReady([] { return !Centre().IsOpen(); },
              [&]
              {
                  ASSERT_NE(CurrentImage, nullptr);
                  // Back to the photo's own width, and the object list is empty again.
                  EXPECT_EQ(CurrentImage->image.width, 400);
                  EXPECT_EQ(Window().objectEditor.objects.Count(), 0u);
                  InvalidateRect(MainHwnd, nullptr, FALSE);
                  UpdateWindow(MainHwnd);
                  EXPECT_TRUE(FrameNear(PictureOnScreen(200, 150), kFramedPhoto, 4)) << std::hex << PictureOnScreen(200, 150);
                  // With the frame still there this corner would be green. The tolerance is down
                  // to 4 because the plain photo is one flat colour.
                  EXPECT_TRUE(FrameNear(PictureOnScreen(5, 5), kFramedPhoto, 4));
                  EXPECT_EQ(Centre().Display().GetHwnd(), nullptr);
                  PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
              });
    EXPECT_EQ(program.Run({Photo()}), 0);
}
TEST_F(FrameCenterProgram, CreateWritesThe150DpiJpegOfTheFrameAndTheViewerShowsIt)
{
    program.WhenIdle(
        [&]
        {
            SetForegroundWindow(MainHwnd);
            // Chosen before the centre opens, so this test needs no click on the Frames choice.
            Centre().SetCategory(CFrameCenter::kCategoryFrame);
            SendMessageW(MainHwnd, WM_COMMAND, kShowFrameCenterCommand, 0);
            ASSERT_TRUE(Centre().IsOpen());
        });
    WhenReady([] { return FirstThumbnailReady(); }, [&] { FrameClickAt(FirstCell()); });
    program.WhenIdle(
        [&]
        {
            // Confirms that the click on the thumbnail has put the frame in place before Create is
            // pressed.
            ASSERT_EQ(Window().objectEditor.objects.Count(), 2u);
            FrameClickAt(FrameControlCentre(GetDlgItem(Centre().Options().GetHwnd(), CFrameCenter::OptionsDlg::kCreate)));
        });
    WhenReady([] { return !Centre().IsOpen(); },
              [&]
              {
                  ASSERT_NE(CurrentImage, nullptr);
                  const std::u16string shown = CurrentImage->GetFileName();
                  const std::string path(shown.begin(), shown.end());
                  EXPECT_NE(path.find("TVQ_Frames"), std::string::npos) << path;
                  EXPECT_EQ(path.substr(path.size() - 4), ".jpg");
                  EXPECT_EQ(CurrentImage->image.width, 300) << "the viewer shows the saved result";
                  // Read from the file itself: 300 x 200, sRGB, 8 bits per channel, and 150 in
                  // both directions with inches as the unit. A right size in memory would not show
                  // that the resolution was written.
                  EXPECT_EQ(Identify("%w %h %[channels] %z %x %y %U", path), "300 200 srgb 8 150 150 PixelsPerInch");
                  EXPECT_TRUE(std::filesystem::exists(Utf16ToUtf8(Photo()))) << "the photo stays";
                  // Set before the close is posted. It is a global, so it is put back to 0 after
                  // Run for the tests that follow.
                  ShownFileSaved = 1;
                  PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
              });
    EXPECT_EQ(program.Run({Photo()}), 0);
    ShownFileSaved = 0;
}
} // namespace
