// The viewer's thumbnail bar: neighbours in list order, the miniature's fit, and the bar of the
// running program: cells, background, clicks and drags, the spring-back and the browser's queue.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ThumbnailBar.h"
#include "app/tests/ProgramTestSupport.h"
#include "browser/FileEntry.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// The lists hold file indices counted outward from the current one, so the left list runs
// downwards and the right list upwards. The same two vectors serve every call in turn, which also
// shows that each call replaces what the previous one left behind.
TEST(ThumbnailBarNeighbours, ListOrderNearestFirstAtMostAHundred)
{
    std::vector<int> left, right;
    // The first file of five has nothing to its left, and its right side ends at index 4, the last
    // file.
    ListOrderNeighbours(0, 5, left, right);
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(right, (std::vector<int>{1, 2, 3, 4}));
    ListOrderNeighbours(0, 1, left, right);
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(right.empty());
    ListOrderNeighbours(2, 5, left, right);
    EXPECT_EQ(left, (std::vector<int>{1, 0}));
    EXPECT_EQ(right, (std::vector<int>{3, 4}));
    // Far from both ends the two limits differ by one: index 150 of 400 gives 149 down to 50 on
    // the left, 100 entries, but 151 up to 249 on the right, 99 entries.
    ListOrderNeighbours(150, 400, left, right);
    ASSERT_EQ(left.size(), 100u);
    EXPECT_EQ(left.front(), 149);
    EXPECT_EQ(left.back(), 50);
    // To the right up to min(i + 100, count) - 1.
    ASSERT_EQ(right.size(), 99u);
    EXPECT_EQ(right.front(), 151);
    EXPECT_EQ(right.back(), 249);
    // An index beyond the count yields two empty lists rather than indices outside the file list.
    // The vectors still hold 100 and 99 entries from the call before, so this also checks that
    // they are cleared.
    ListOrderNeighbours(7, 5, left, right);
    EXPECT_TRUE(left.empty() && right.empty());
    ListOrderNeighbours(0, 0, left, right);
    EXPECT_TRUE(left.empty() && right.empty());
}

TEST(ThumbnailBarNeighbours, DisplayOrderSkipsFoldersAndPathsTheListDoesNotHold)
{
    // The sub-folder has an index in the map on purpose: it can be dropped only because isFolder
    // reports it, while gone.jpg is dropped because the map lacks it.
    const std::unordered_map<std::u16string, int> indexOf = {{u"/f/b.jpg", 1}, {u"/f/d.jpg", 3}, {u"/f/sub", 5}};
    const auto isFolder = [](const WCHAR* path) { return std::u16string(path) == u"/f/sub"; };
    // The 9 in each vector is a leftover that must be gone after the call.
    std::vector<int> left{9}, right{9};
    DisplayOrderNeighbours({NString(u"/f/b.jpg"), NString(u"/f/sub"), NString(u"/f/gone.jpg")},
                           {NString(u"/f/d.jpg"), NString(u"/f/b.jpg")}, indexOf, isFolder, left, right);
    // Of b.jpg, sub and gone.jpg just b.jpg survives, as index 1. The right side keeps the order
    // in which the paths were passed, 3 before 1, and b.jpg may stand on both sides at once.
    EXPECT_EQ(left, std::vector<int>{1});
    EXPECT_EQ(right, (std::vector<int>{3, 1}));
    DisplayOrderNeighbours({}, {}, indexOf, isFolder, left, right);
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(right.empty());
}

TEST(ThumbnailBarNeighbours, MiniaturesFitTheirCellAndAreNeverEnlarged)
{
    struct Case
    {
        int w, h;
        LONG cx, cy;
    };
    // The cell is 60 by 46 and the smaller of the two ratios decides. 120x60 is halved to 60x30.
    // 46x200 shrinks by 0.23, and its width of 10.58 is cut to 10, not rounded. 20x10 already fits
    // and stays as it is. 6000x1 would get a height of 0.01 but keeps at least one pixel. A zero
    // width gives an empty size.
    for (const Case& c : {Case{120, 60, 60, 30}, Case{46, 200, 10, 46}, Case{20, 10, 20, 10}, Case{6000, 1, 60, 1},
                          Case{0, 10, 0, 0}})
    {
        const SIZE s = FitMiniature(c.w, c.h, 60, 46);
        EXPECT_EQ(s.cx, c.cx) << c.w << "x" << c.h;
        EXPECT_EQ(s.cy, c.cy) << c.w << "x" << c.h;
    }
}

// Gives each test its own home folder with four small bitmaps, t0.bmp to t3.bmp, in a folder named
// strip. The settings and files are written before a test calls Run, so the program finds them
// when it starts.
class ThumbnailBarProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
        apptest::WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        folder = home.Folder().Native("strip");
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 4; ++i)
        {
            // The red part is 0, 40, 80 or 120, so the four pictures differ in colour while
            // sharing one size.
            NImage picture(80, 60, 24, RGB(40 * i, 90, 160));
            // A fatal failure in SetUp keeps the test body from running, so no test starts with an
            // incomplete folder.
            ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(Path(i)).c_str(), 0, nullptr), 0);
        }
    }
    // These globals outlive the fixture. They are reset so that the next test in the same process
    // does not begin with this test's picture, media state or scan flag.
    void TearDown() override
    {
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
        ViewerScanRunning = 0;
    }
    std::string Path(int i) const { return folder + "/t" + std::to_string(i) + ".bmp"; }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    static ThumbnailBar& Bar() { return Window().thumbnailBar; }
    static std::string Shown() { return CurrentImage ? Utf16ToUtf8(CurrentImage->GetFileName()) : std::string(); }
    // UpdateWindow sends WM_PAINT directly instead of leaving it in the queue, so the paint is
    // finished when this returns. The tests rely on that, because painting fills the neighbour
    // lists and cells they read next.
    static void Repaint()
    {
        InvalidateRect(Bar().GetHwnd(), nullptr, FALSE);
        UpdateWindow(Bar().GetHwnd());
    }
    static LPARAM Centre(const RECT& r)
    {
        return MAKELPARAM(static_cast<WORD>((r.left + r.right) / 2), static_cast<WORD>((r.top + r.bottom) / 2));
    }

    // The home must be declared before the program: members are constructed in declaration order,
    // and the program takes the home as its argument.
    apptest::PrivateHome home;
    apptest::Program program{home};
    std::string folder;
};
} // namespace

// The steps run one after the other as the program falls idle. The first ends with a click that
// opens a file, and the second checks the result, since the opening may finish after the mouse
// messages return.
TEST_F(ThumbnailBarProgram, CellsClicksDragsSpringBackAndTheScan)
{
    const COLORREF background = RGB(0x2F, 0xB5, 0xA8);
    // Collects the delays the bar asks for. It lives outside the steps because the callback set in
    // the first one still writes to it during the second.
    std::vector<UINT> springs;
    program.WhenIdle(
        [&]
        {
            ThumbnailBar& bar = Bar();
            ASSERT_NE(bar.GetHwnd(), nullptr);
            EXPECT_TRUE(IsWindowVisible(bar.GetHwnd()));
            bar.SetSpringTimerForTesting([&](UINT elapse) { springs.push_back(elapse); });
            // Along the bottom of the client area, the whole width.
            RECT client{}, placed{};
            GetClientRect(MainHwnd, &client);
            GetWindowRect(bar.GetHwnd(), &placed);
            // GetWindowRect gives screen coordinates and GetClientRect gives client ones, so the
            // client origin is converted before the bottom edges are compared.
            POINT origin{0, 0};
            ClientToScreen(MainHwnd, &origin);
            EXPECT_EQ(placed.bottom, origin.y + client.bottom);
            EXPECT_EQ(placed.bottom - placed.top, ThumbnailBar::BarHeight());
            EXPECT_EQ(placed.right - placed.left, client.right);

            // The first file: no left cells; three right ones.
            ASSERT_EQ(FileCount, 4);
            EXPECT_EQ(CurrentFileIndex, 0);
            Repaint();
            EXPECT_TRUE(bar.LeftCells().empty());
            EXPECT_EQ(bar.RightCells().size(), 3u);
            EXPECT_EQ(bar.RightIndices(), (std::vector<int>{1, 2, 3}));
            // Left of the centre only the background shows.
            EXPECT_EQ(apptest::ScreenPixel(placed.left + 3, placed.top + 3), background);

            // A drag of 10 pixels is a click: the second file opens.
            const RECT second = bar.RightCells()[0];
            const LPARAM at = Centre(second);
            SendMessageW(bar.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
            // Just the horizontal half of the position moves by 10; the vertical half is carried
            // over. The release then arrives at the moved position, as it would from a real mouse.
            SendMessageW(bar.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON,
                         MAKELPARAM(static_cast<WORD>(LOWORD(at) + 10), HIWORD(at)));
            SendMessageW(bar.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(LOWORD(at) + 10), HIWORD(at)));
            // A click must not ask for a spring-back.
            EXPECT_TRUE(springs.empty());
        });
    program.WhenIdle(
        [&]
        {
            ThumbnailBar& bar = Bar();
            EXPECT_EQ(Shown(), Path(1));
            EXPECT_EQ(CurrentFileIndex, 1);
            EXPECT_EQ(PreviousFileIndex, 0);
            Repaint();
            EXPECT_EQ(bar.LeftIndices(), (std::vector<int>{0}));
            EXPECT_EQ(bar.LeftCells().size(), 1u);
            EXPECT_EQ(bar.ScrollOffset(), 0);

            // A drag of 30 pixels moves the strip and springs back 4000 ms later.
            SendMessageW(bar.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 20));
            SendMessageW(bar.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(330, 20));
            SendMessageW(bar.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(330, 20));
            EXPECT_EQ(bar.ScrollOffset(), 30);
            // One entry in all: the drag from 300 to 330 asked for the delay, and the earlier
            // click added none.
            EXPECT_EQ(springs, (std::vector<UINT>{4000}));
            EXPECT_EQ(Shown(), Path(1));
            // Sending the timer message by hand replaces the four-second wait. One message brings
            // the offset from 30 back to 0.
            SendMessageW(bar.GetHwnd(), WM_TIMER, 14, 0);
            EXPECT_EQ(bar.ScrollOffset(), 0);

            // Hiding and showing re-centres the strip and rebuilds the lists.
            SendMessageW(bar.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 20));
            SendMessageW(bar.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 20));
            SendMessageW(bar.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(250, 20));
            EXPECT_EQ(bar.ScrollOffset(), -50);
            const LONG bottom = ImageAreaMargins.bottom;
            EXPECT_TRUE(bar.SetVisible(false));
            EXPECT_EQ(ImageAreaMargins.bottom, bottom - ThumbnailBar::BarHeight());
            EXPECT_TRUE(bar.SetVisible(true));
            // Showing a bar that is already visible must not reserve its height again, or the
            // bottom margin checked next would be one bar height too large.
            EXPECT_TRUE(bar.SetVisible(true));
            EXPECT_EQ(ImageAreaMargins.bottom, bottom);
            EXPECT_EQ(bar.ScrollOffset(), 0);
            // Showing the bar just empties the lists; the paint that follows fills them.
            EXPECT_TRUE(bar.LeftIndices().empty());
            Repaint();
            EXPECT_EQ(bar.LeftIndices(), (std::vector<int>{0}));

            // While the viewer's scan runs only the background is drawn.
            ViewerScanRunning = 1;
            Repaint();
            RECT placed{};
            GetWindowRect(bar.GetHwnd(), &placed);
            EXPECT_EQ(apptest::ScreenPixel((placed.left + placed.right) / 2, placed.top + 3), background);
            ViewerScanRunning = 0;
            // Posted rather than sent, so this step finishes before the window closes and Run
            // returns.
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(Path(0))}), 0);
}

TEST_F(ThumbnailBarProgram, AMissingMiniatureGoesToTheFrontOfTheBrowsersQueue)
{
    program.WhenIdle(
        [&]
        {
            MyMainWindow& w = Window();
            ASSERT_TRUE(w.browser.IsOpen());
            BrowserListView& list = w.browser.contentView.list;
            {
                EnterCriticalSection(&list.QueueLock);
                // Queue entries are positions in the browser's list, where the sub-folders come
                // before the files, so file n stands at SubfolderCount + n. File 2 starts out
                // behind file 0.
                list.ThumbnailQueue = {SubfolderCount + 0, SubfolderCount + 2};
                LeaveCriticalSection(&list.QueueLock);
            }
            // A file whose miniature the cache does not hold: its key (size and time) is new.
            const FILETIME kept = FileList[2].LastWriteTime;
            // XOR with a non-zero value is certain to change the time, so the lookup misses. The
            // real time is put back right after the call.
            FileList[2].LastWriteTime.dwLowDateTime ^= 0x5A5A5A5A;
            NImage miniature;
            EnterCriticalSection(&list.ListLock);
            const bool got = w.thumbnailBar.GetMiniature(2, miniature);
            LeaveCriticalSection(&list.ListLock);
            FileList[2].LastWriteTime = kept;
            EXPECT_FALSE(got);
            EXPECT_FALSE(miniature.valid);
            EnterCriticalSection(&list.QueueLock);
            // The copy is taken under the lock, so the checks work on a fixed state without
            // holding it.
            const std::vector<int> queue = list.ThumbnailQueue;
            LeaveCriticalSection(&list.QueueLock);
            ASSERT_FALSE(queue.empty());
            EXPECT_EQ(queue.front(), SubfolderCount + 2);
            // File 2 was already waiting, so it has to move to the front, not be added a second
            // time.
            EXPECT_EQ(std::count(queue.begin(), queue.end(), SubfolderCount + 2), 1);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(folder)}), 0);
}

// Grouped by type the bitmaps come before the PNG, which the folder's list puts first; the
// sub-folder is no neighbour.
TEST_F(ThumbnailBarProgram, WithGroupedThumbnailsTheStripFollowsTheGroups)
{
    apptest::WriteSetting(u"GeneralGroupOrder", 7);
    NImage picture(80, 60, 24, RGB(200, 90, 20));
    ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(folder + "/a.png").c_str(), 0, nullptr), 0);
    std::filesystem::create_directories(folder + "/sub");
    program.WhenIdle(
        [&]
        {
            MyMainWindow& w = Window();
            ASSERT_TRUE(w.browser.IsShowing());
            ASSERT_NE(w.browser.contentView.list.GetGroupDisplay(), nullptr) << "grouped thumbnails";
            // The four bitmaps and the PNG; the sub-folder is not counted.
            ASSERT_EQ(FileCount, 5);
            auto indexOf = [](const std::string& path)
            {
                for (int n = 0; n < FileCount; ++n)
                    if (Utf16ToUtf8(FileList[n].Path) == path)
                        return n;
                return -1;
            };
            ASSERT_EQ(indexOf(folder + "/a.png"), 0);
            // In the folder's list the PNG is 0 and the bitmaps are 1 to 4. From t3, index 4, the
            // left side is 3, 2, 1 and the right side is the PNG, 0, although 0 is the lowest
            // index.
            CurrentFileIndex = indexOf(Path(3));
            ThumbnailBar& bar = w.thumbnailBar;
            bar.BuildNeighbourLists();
            EXPECT_EQ(bar.LeftIndices(), (std::vector<int>{indexOf(Path(2)), indexOf(Path(1)), indexOf(Path(0))}));
            EXPECT_EQ(bar.RightIndices(), std::vector<int>{0});
            // The first of the groups has no left neighbours.
            CurrentFileIndex = indexOf(Path(0));
            bar.BuildNeighbourLists();
            EXPECT_TRUE(bar.LeftIndices().empty());
            // From t0, index 1, the right side is 2, 3, 4, 0. Plain list order would have put the
            // PNG on the left instead.
            EXPECT_EQ(bar.RightIndices(), (std::vector<int>{indexOf(Path(1)), indexOf(Path(2)), indexOf(Path(3)), 0}));
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(folder)}), 0);
}
