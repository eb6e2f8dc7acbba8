// The program started with a folder: the browser shows it, a chosen picture shows in the preview
// right of the list, and the right splitter moves the preview.
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/DpiHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

namespace
{
using apptest::Program;
using apptest::WriteSetting;
namespace fs = std::filesystem;

constexpr COLORREF kPictureColour = RGB(200, 30, 30);

// A 24-bit BMP of one colour.
void WriteBmp(const std::string& path, int width, int height, COLORREF colour)
{
    const int row = (width * 3 + 3) / 4 * 4;
    const uint32_t dataSize = static_cast<uint32_t>(row * height);
    std::ofstream out(path, std::ios::binary);
    const auto u16 = [&](uint16_t v) { out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8)); };
    const auto u32 = [&](uint32_t v)
    {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    };
    out << "BM";
    u32(54 + dataSize);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<uint32_t>(width));
    u32(static_cast<uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(dataSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < row; ++x)
        {
            const int channel = x % 3;
            const BYTE value = x >= width * 3 ? 0
                               : channel == 0 ? GetBValue(colour)
                               : channel == 1 ? GetGValue(colour)
                                              : GetRValue(colour);
            out.put(static_cast<char>(value));
        }
}

// The middle of the picture's run of pixels along the image area's middle row, in client x; the
// row is read from the screen in one copy.
std::optional<int> PictureCentreX(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, (ImageAreaMargins.top + client.bottom - ImageAreaMargins.bottom) / 2};
    ClientToScreen(window, &origin);
    NImage row(client.right, 1, 24, 0);
    HDC screen = GetDC(nullptr);
    BitBlt(row.dc, 0, 0, client.right, 1, screen, origin.x, origin.y, SRCCOPY);
    ReleaseDC(nullptr, screen);
    int first = -1, last = -1;
    for (int x = 0; x < client.right; ++x)
        if (GetPixel(row.dc, x, 0) == kPictureColour)
        {
            if (first < 0)
                first = x;
            last = x;
        }
    if (first < 0)
        return std::nullopt;
    return (first + last) / 2;
}

class MainWindowBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        WriteSetting(u"BrowserStyle", 1);
        media = home.Folder().Native("media");
        fs::create_directories(fs::path(media) / "sub");
        WriteBmp(media + "/a.bmp", 200, 100, kPictureColour);
        WriteBmp(media + "/b.bmp", 120, 90, kPictureColour);
    }
    void TearDown() override
    {
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }

    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }

    apptest::PrivateHome home;
    Program program{home};
    std::string media;
};
} // namespace

TEST_F(MainWindowBrowser, AFolderOnTheCommandLineOpensInTheBrowserAndItsPictureShowsBesideTheList)
{
    std::optional<int> before;
    program.WhenIdle(
        [&]
        {
            MyMainWindow& w = Window();
            EXPECT_TRUE(w.browser.IsShowing());
            EXPECT_EQ(DisplayMode, kDisplayBrowser);
            EXPECT_EQ(w.browser.ViewStyle, 1);
            EXPECT_EQ(std::u16string(CurrentFolderPath), Utf8ToUtf16(media));
            ASSERT_EQ(FileCount, 2);
            ASSERT_EQ(SubfolderCount, 1);
            EXPECT_EQ(std::u16string(SubfolderList[0].Path), Utf8ToUtf16(media + "/sub"));
            // The preview begins right of the content pane and its splitter, and below the menu
            // bar: the tool bars' band of the rebar is hidden.
            EXPECT_GE(ImageAreaMargins.left, AppSettings.BrowserContentViewX + 8);
            const int menuHeight = HIWORD(SendMessageW(w.menuBar.GetHwnd(), TB_GETBUTTONSIZE, 0, 0));
            EXPECT_EQ(ImageAreaMargins.top, menuHeight);
            PostMessageW(MainHwnd, WM_APP_SHOWFILE, 0, 0);
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(std::u16string(CurrentImage->GetFileName()), Utf8ToUtf16(media + "/a.bmp"));
            before = PictureCentreX(MainHwnd);
            ASSERT_TRUE(before.has_value());
            EXPECT_GT(*before, AppSettings.BrowserContentViewX);
            // The right splitter dragged 200 px to the left.
            HWND splitter = Window().browser.SplitterWindow(BrowserFrame::kSplitterRight);
            ASSERT_NE(splitter, nullptr);
            SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 100));
            SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(4 - 200), 100));
            SendMessageW(splitter, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(4 - 200), 100));
        });
    program.WhenIdle(
        [&]
        {
            const std::optional<int> after = PictureCentreX(MainHwnd);
            ASSERT_TRUE(after.has_value());
            ASSERT_TRUE(before.has_value());
            EXPECT_NEAR(*after - *before, -100, 2);
            PostMessageW(MainHwnd, WM_APP_SHOWFILE, 1, 0);
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(std::u16string(CurrentImage->GetFileName()), Utf8ToUtf16(media + "/b.bmp"));
            // A click of the right pane's toggle collapses the pane once, a second one restores it.
            MyMainWindow& w = Window();
            const int x = AppSettings.BrowserContentViewX;
            HWND toggle = w.browser.ToggleWindow(BrowserFrame::kToggleRight);
            ASSERT_NE(toggle, nullptr);
            SendMessageW(toggle, BM_CLICK, 0, 0);
            EXPECT_EQ(AppSettings.BrowserIsSplitterHorizontalRightHidden, 1);
            SendMessageW(toggle, BM_CLICK, 0, 0);
            EXPECT_EQ(AppSettings.BrowserIsSplitterHorizontalRightHidden, 0);
            EXPECT_EQ(AppSettings.BrowserContentViewX, x);
            // Leaving the browser gives the viewer its tool bars back.
            const LONG left = ImageAreaMargins.left;
            EXPECT_TRUE(w.browser.Close());
            EXPECT_EQ(DisplayMode, kDisplayViewer);
            const int menuHeight = HIWORD(SendMessageW(w.menuBar.GetHwnd(), TB_GETBUTTONSIZE, 0, 0));
            EXPECT_EQ(ImageAreaMargins.top, menuHeight + ScaleByDpi(36) + w.tabCtrl.ToolBarHeight());
            EXPECT_EQ(ImageAreaMargins.left, left - AppSettings.BrowserContentViewX - 8);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(media)}), 0);
    EXPECT_EQ(DisplayMode, kDisplayViewer);
}

TEST_F(MainWindowBrowser, TheAdjustmentPanelOpenedFromTheBrowserReturnsToItsPanes)
{
    // The panel's command is grayed until a picture shows beside the list.
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_APP_SHOWFILE, 0, 0); });
    program.WhenIdle(
        [&]
        {
            MyMainWindow& w = Window();
            ASSERT_TRUE(w.browser.IsShowing());
            ASSERT_NE(CurrentImage, nullptr);
            AppSettings.GeneralImageCompareDisplayStyle = 2;
            SendMessageW(MainHwnd, WM_COMMAND, 40751, 0);
            EXPECT_TRUE(w.imageAdjust.IsOpen());
            EXPECT_FALSE(w.browser.IsShowing());
            EXPECT_EQ(AppSettings.GeneralImageCompareDisplayStyle, 0);
            SendMessageW(MainHwnd, WM_COMMAND, 40751, 0);
            EXPECT_FALSE(w.imageAdjust.IsOpen());
            EXPECT_TRUE(w.browser.IsShowing());
            EXPECT_EQ(DisplayMode, kDisplayBrowser);

            // Opened in the viewer, it closes into the viewer.
            SendMessageW(MainHwnd, WM_COMMAND, 40139, 0);
            ASSERT_FALSE(w.browser.IsShowing());
            SendMessageW(MainHwnd, WM_COMMAND, 40751, 0);
            SendMessageW(MainHwnd, WM_COMMAND, 40751, 0);
            EXPECT_FALSE(w.browser.IsShowing());
            SendMessageW(MainHwnd, WM_COMMAND, 40139, 0);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(media)}), 0);
}
