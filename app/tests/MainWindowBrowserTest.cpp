// The program started with a folder: the browser shows it, a chosen picture shows in the preview
// right of the list, and the right splitter moves the preview.
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "browser/CBrowserCache.h"
#include "fileops/PhotoBackUpHandler.h"
#include "base/AppSettings.h"
#include "browser/FileEntry.h"
#include "browser/GroupDisplay.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/user/tests/InputTestSupport.h"
#include "image/NImage.h"
#include "platform/comctl/CommCtrl.h"
#include "ui/DpiHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace
{
using apptest::Program;
using apptest::WriteSetting;
namespace fs = std::filesystem;

// Runs the program on a folder of generated pictures and checks the browser, the preview beside
// it, the adjustment panel, the grouped thumbnails and the thumbnail cache. The fixtures write the
// settings and pictures before Run, and each test hands over its steps beforehand. A step usually
// ends with a posted message or a click whose result the next step checks, and the last one posts
// WM_CLOSE so that Run returns. The single picture colour lets PictureCentreX find the preview
// among the pixels on the screen.
constexpr COLORREF kPictureColour = RGB(200, 30, 30);

// A 24-bit BMP of one colour.
void WriteBmp(const std::string& path, int width, int height, COLORREF colour)
{
    // A BMP row is padded to a multiple of four bytes. A width of 200 gives 600 bytes and needs no
    // padding, while a width of 5 would give 15 and be stored as 16.
    const int row = (width * 3 + 3) / 4 * 4;
    const uint32_t dataSize = static_cast<uint32_t>(row * height);
    std::ofstream out(path, std::ios::binary);
    // BMP numbers are stored low byte first; writing them bytewise keeps that true on any machine.
    const auto u16 = [&](uint16_t v) { out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8)); };
    const auto u32 = [&](uint32_t v)
    {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    };
    out << "BM";
    // 54 is the 14-byte file header plus the 40-byte info header, and it is also the offset of the
    // pixels written below. A 200 by 100 picture makes a file of 60054 bytes.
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
            // x counts bytes, not pixels. Each pixel is stored as blue, green, red, and bytes from
            // width * 3 onwards are padding and stay 0.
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
    // Halfway between the image area's upper and lower edge, where a picture centred in the area
    // has to cross.
    POINT origin{0, (ImageAreaMargins.top + client.bottom - ImageAreaMargins.bottom) / 2};
    ClientToScreen(window, &origin);
    NImage row(client.right, 1, 24, 0);
    HDC screen = GetDC(nullptr);
    // Copying from the screen shows what the user would see, including windows lying over the
    // picture. The copy is one row high, so the pixel is always read at y 0.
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
    // No pixel had exactly the picture's colour, so nothing is shown on that row. Callers must
    // test for a value before they use it.
    if (first < 0)
        return std::nullopt;
    // Only the two ends count: a run from 400 to 599 gives 499.
    return (first + last) / 2;
}

// Closes the first pop-up menu that opens and counts it.
int g_menusDismissed = 0;
// A hook procedure receives no context of its own, so the handle and the counter have to be
// globals.
HHOOK g_menuHook = nullptr;

LRESULT CALLBACK DismissMenus(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_INITMENUPOPUP)
    {
        ++g_menusDismissed;
        // The hook sees this message before the menu's owner does. The posted cancel waits in the
        // queue, where the menu's own loop can still pick it up.
        PostMessageW(sent->hwnd, WM_CANCELMODE, 0, 0);
        EndMenu();
    }
    return CallNextHookEx(g_menuHook, code, wParam, lParam);
}

// Everything the program reads at its start has to be in place before Run, so the settings and the
// media folder are prepared in SetUp. The private home is declared first because the program is
// built from it.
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
        // The one subfolder is what the first test expects as its subfolder count of 1; this call
        // creates the media folder as well.
        fs::create_directories(fs::path(media) / "sub");
        WriteBmp(media + "/a.bmp", 200, 100, kPictureColour);
        WriteBmp(media + "/b.bmp", 120, 90, kPictureColour);
    }
    void TearDown() override
    {
        // The shown picture is a global that is still set when a test ends. It is deleted and
        // reset so that the next test in this process starts with nothing loaded.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }

    // Usable only inside the steps, while the application and its main window exist.
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }

    apptest::PrivateHome home;
    Program program{home};
    std::string media;
};
} // namespace

TEST_F(MainWindowBrowser, AFolderOnTheCommandLineOpensInTheBrowserAndItsPictureShowsBesideTheList)
{
    // Carries the measured centre from the second step to the third. The steps capture it by
    // reference, which holds because Run returns before this function does.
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
            // and the photo commands above it.
            const int menuHeight = HIWORD(SendMessageW(w.menuBar.GetHwnd(), TB_GETBUTTONSIZE, 0, 0));
            // TB_GETBUTTONSIZE packs the height into the high word. The second part is the scaled
            // height of the photo commands.
            EXPECT_EQ(ImageAreaMargins.top, menuHeight + ScaleByDpi(100));
            // The wParam is the index in the file list: 0 is a.bmp here, and 1 is b.bmp further
            // down. Posting lets this step return before the picture is loaded.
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
            // The drag uses the splitter's client coordinates: pressed at x 4, it is moved to
            // -196. The cast to WORD keeps the low 16 bits, 65340, which the receiver reads back
            // as a signed number. Sent messages reach the splitter at once and leave the real
            // mouse alone.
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
            // Only the left edge of the preview moves by 200 pixels while the right edge stays, so
            // the centre moves by half of that. The tolerance of 2 covers rounding.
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
            // Remembered before the collapse, because the second click must bring back exactly
            // this position.
            const int x = AppSettings.BrowserContentViewX;
            HWND toggle = w.browser.ToggleWindow(BrowserFrame::kToggleRight);
            ASSERT_NE(toggle, nullptr);
            SendMessageW(toggle, BM_CLICK, 0, 0);
            EXPECT_EQ(AppSettings.BrowserIsSplitterHorizontalRightHidden, 1);
            SendMessageW(toggle, BM_CLICK, 0, 0);
            EXPECT_EQ(AppSettings.BrowserIsSplitterHorizontalRightHidden, 0);
            EXPECT_EQ(AppSettings.BrowserContentViewX, x);
            // Leaving the browser gives the viewer its tool bars back and takes the photo view away.
            const HWND commands = w.browser.photoView.photoCommands;
            ASSERT_TRUE(IsWindow(commands));
            const LONG left = ImageAreaMargins.left;
            EXPECT_TRUE(w.browser.Close());
            EXPECT_EQ(DisplayMode, kDisplayViewer);
            const int menuHeight = HIWORD(SendMessageW(w.menuBar.GetHwnd(), TB_GETBUTTONSIZE, 0, 0));
            // In the viewer the tool bars and the tab control's bar take the place of the photo
            // commands above the picture.
            EXPECT_EQ(ImageAreaMargins.top, menuHeight + ScaleByDpi(36) + w.tabCtrl.ToolBarHeight());
            EXPECT_FALSE(IsWindow(commands));
            // The left margin loses the content pane's width and the 8 pixels of the splitter, the
            // same sum that the first step required as a minimum.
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
            // Any value but 0 would do here: the check below needs to see that opening the panel
            // resets it.
            AppSettings.GeneralImageCompareDisplayStyle = 2;
            // The same command opens and closes the panel. It is sent, not posted, so each check
            // sees the finished result.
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

namespace
{
// The program's default view: the folder grouped by file type, JPEGs above PNGs.
class GroupedBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pictures are saved before the program has started, so the formats have to be
        // registered here.
        RegisterBuiltInFormats();
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        // With these three values the folder is expected in groups by file type, each sorted by
        // name in ascending order.
        WriteSetting(u"GeneralGroupOrder", 7);
        WriteSetting(u"GeneralSortOrder", 0);
        WriteSetting(u"GeneralSortAscending", 1);
        WriteSetting(u"BrowserGroupViewShowHoverZoom", 0);
        media = home.Folder().Native("media");
        fs::create_directories(media);
        // The names are out of order on purpose of the sorting check: c.jpg is written first, yet
        // a.jpg must lead its group.
        for (const char* name : {"c.jpg", "a.jpg", "b.png", "d.png"})
        {
            NImage picture(160, 120, 24, kPictureColour);
            const std::string path = media + "/" + name;
            const bool png = std::string(name).ends_with(".png");
            // SaveImageFile returns 0 on success. A failed ASSERT in SetUp also keeps the test
            // body from running on an incomplete folder.
            ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), png ? kFileTypePNG : kFileTypeJPG, nullptr),
                      0);
        }
    }
    void TearDown() override
    {
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    // Each step fetches the display again and checks it for null, and does not carry the pointer
    // over from an earlier step.
    static BrowserListView::GroupDisplay* Display() { return Window().browser.contentView.list.GetGroupDisplay(); }
    // Cells and headers are in the list's client coordinates, while ClickScreen takes a point on
    // the screen.
    static POINT OnScreen(HWND window, POINT p)
    {
        ClientToScreen(window, &p);
        return p;
    }
    static std::u16string NameOf(const GroupItem& item)
    {
        const std::u16string path = static_cast<const WCHAR*>(item.path);
        // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string
        // is returned.
        return path.substr(path.find_last_of(u'/') + 1);
    }

    apptest::PrivateHome home;
    Program program{home};
    std::string media;
};
} // namespace

TEST_F(GroupedBrowser, AFolderShowsAsGroupedThumbnailsThatSelectAndCollapse)
{
    int pngTop = 0;
    program.WhenIdle(
        [&]
        {
            MyMainWindow& w = Window();
            ASSERT_TRUE(w.browser.IsShowing());
            // This fixture writes no browser style, so 6 is the style the program chooses by
            // itself.
            EXPECT_EQ(w.browser.ViewStyle, 6);
            BrowserListView::GroupDisplay* d = Display();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(w.browser.ListWindow(), d->GetHwnd());
            EXPECT_TRUE(IsWindowVisible(d->GetHwnd()));
            const auto& groups = d->Groups().groups;
            ASSERT_EQ(groups.size(), 2u);
            EXPECT_EQ(std::u16string(groups[0].name), u"JPG");
            EXPECT_EQ(std::u16string(groups[1].name), u"PNG");
            EXPECT_LT(groups[0].header.bottom, groups[1].header.top);
            ASSERT_EQ(groups[0].items.size(), 2u);
            EXPECT_EQ(NameOf(groups[0].items[0]), u"a.jpg");
            EXPECT_EQ(NameOf(groups[0].items[1]), u"c.jpg");
            EXPECT_EQ(NameOf(groups[1].items[0]), u"b.png");
            EXPECT_EQ(NameOf(groups[1].items[1]), u"d.png");
            // Kept for the third step, which checks that the PNG header has moved up once the JPG
            // group is collapsed.
            pngTop = groups[1].header.top;
            // The click on d.png shows its picture beside the list.
            const RECT& cell = groups[1].items[1].cell;
            tvqtest::ClickScreen(OnScreen(d->GetHwnd(), POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}));
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(std::u16string(CurrentImage->GetFileName()), Utf8ToUtf16(media + "/d.png"));
            BrowserListView::GroupDisplay* d = Display();
            ASSERT_NE(d, nullptr);
            // The click selects the one thumbnail and also loads its picture, so both results are
            // checked in this step.
            EXPECT_EQ(d->Groups().CountSelected(), 1);
            // A click on the JPG header collapses it: the PNG cells move up.
            const RECT& header = d->Groups().groups[0].header;
            tvqtest::ClickScreen(OnScreen(d->GetHwnd(), POINT{40, (header.top + header.bottom) / 2}));
        });
    program.WhenIdle(
        [&]
        {
            BrowserListView::GroupDisplay* d = Display();
            ASSERT_NE(d, nullptr);
            const auto& groups = d->Groups().groups;
            EXPECT_EQ(groups[0].expanded, 0);
            // A collapsed group keeps its items in the list and only empties their rectangles.
            // Code that looks for an item under the mouse has to expect such cells.
            EXPECT_TRUE(IsRectEmpty(&groups[0].items[0].cell));
            EXPECT_LT(groups[1].header.top, pngTop);
            // With no cells in between, the second header begins one header height plus 4 pixels
            // below the top of the list.
            EXPECT_EQ(groups[1].header.top, BrowserListView::GroupDisplay::HeaderHeight() + 4);
            // A refresh rebuilds the groups; the collapsed one stays collapsed.
            PostMessageW(MainHwnd, WM_COMMAND, 40107, 0);
        });
    program.WhenIdle(
        [&]
        {
            BrowserListView::GroupDisplay* d = Display();
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->Groups().groups.size(), 2u);
            // Rebuilt: the selection is gone.
            EXPECT_EQ(d->Groups().CountSelected(), 0);
            // The expanded state survives the rebuild although the selection does not: JPG is
            // still closed and PNG still open.
            EXPECT_EQ(d->Groups().groups[0].expanded, 0);
            EXPECT_EQ(d->Groups().groups[1].expanded, 1);
            // "Collapse All Groups", then "Expand All Groups".
            SendMessageW(MainHwnd, WM_COMMAND, 41083, 0);
            EXPECT_EQ(d->Groups().groups[1].expanded, 0);
            SendMessageW(MainHwnd, WM_COMMAND, 41082, 0);
            EXPECT_EQ(d->Groups().groups[0].expanded, 1);
            EXPECT_EQ(d->Groups().groups[1].expanded, 1);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(media)}), 0);
}

TEST_F(MainWindowBrowser, ThePhotoCommandsBackupMenuRenewsTheShownFilesThumbnailRecord)
{
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_APP_SHOWFILE, 0, 0); });
    program.WhenIdle(
        [&]
        {
            MyMainWindow& w = Window();
            ASSERT_NE(CurrentImage, nullptr);
            const std::u16string path = Utf8ToUtf16(media + "/a.bmp");
            ASSERT_EQ(std::u16string(CurrentImage->GetFileName()), path);
            ASSERT_EQ(CurrentFileIndex, 0);
            ASSERT_TRUE(TheApplication->photoBackUps.BackupFile(path.c_str()));
            // The file's thumbnail as the cache holds it for its entry.
            const FileEntry entry = FileList[0];
            CBrowserCache& cache = w.thumbnailCache;
            {
                // The braces end the lock before the command is sent, because handling it changes
                // the same cache.
                std::lock_guard hold(cache.Lock());
                NImage thumbnail(20, 10, 24, kPictureColour);
                ASSERT_TRUE(cache.AddRecord(entry.Path, entry.LastWriteTime, entry.Size, thumbnail, 200, 100, 24,
                                            kCachePayloadRaw, u"BMP", 0, u"", u"", entry.LastWriteTime, 0, 0, 0, 0,
                                            0, 0, 0, -1));
                int record = -1;
                // Proves that the record can be found first. Otherwise the failed search at the
                // end could simply mean that it was never stored.
                ASSERT_TRUE(cache.FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record));
            }
            HWND commands = w.browser.photoView.photoCommands;
            ASSERT_TRUE(IsWindow(commands));
            HWND backups = GetDlgItem(commands, 1048);
            g_menusDismissed = 0;
            // A pop-up menu runs its own loop inside the SendMessageW below, which would not
            // return until the menu closed. The hook closes it, is limited to this thread, and is
            // removed right after the call.
            g_menuHook = SetWindowsHookExW(WH_CALLWNDPROC, DismissMenus, nullptr, GetCurrentThreadId());
            // Built as the button's own click would arrive: identifier in the low word, BN_CLICKED
            // in the high word, and the button's handle as lParam.
            SendMessageW(commands, WM_COMMAND, MAKEWPARAM(1048, BN_CLICKED), reinterpret_cast<LPARAM>(backups));
            UnhookWindowsHookEx(g_menuHook);
            EXPECT_EQ(g_menusDismissed, 1);
            // Dismissed, the choice still renews the file's record: the next thumbnail is made anew.
            std::lock_guard hold(cache.Lock());
            int record = -1;
            EXPECT_FALSE(cache.FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record));
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(media)}), 0);
}
