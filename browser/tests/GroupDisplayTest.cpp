// The grouped thumbnail view on the headless display: the cell geometry, the layout of expanded and
// collapsed groups, painting from the thumbnail cache (read back from the screen), the star header,
// the select-all button, a renamed file, and input by SendInput: the wheel with its run-out,
// type-ahead, clicks with Shift, the check box, the rating strip, double clicks and the clipboard.
#include "browser/GroupDisplay.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "browser/CBrowserCache.h"
#include "browser/FontHelpers.h"
#include "browser/ThumbnailProduction.h"
#include "browser/tests/BrowserTestSupport.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/tests/ControlTestSupport.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/user/Clipboard.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "ui/tests/SkinTestSupport.h"
#include "viewer/FileEntryArrays.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using cctest::Heard;

// The colours all differ, so a single pixel read back from the screen tells which part was painted
// there. The ones that SetUp writes into the skin's ini are turned into text by Hex; the others
// fill the parts of the skin pictures.
constexpr COLORREF kBack = RGB(0x10, 0x10, 0x10);
constexpr COLORREF kLoading = RGB(0xAB, 0xCD, 0xEF);
constexpr COLORREF kBorder1 = RGB(0x33, 0x33, 0x33);
constexpr COLORREF kOn = RGB(0, 255, 0);
constexpr COLORREF kOff = RGB(255, 0, 0);
constexpr COLORREF kAllSelected = RGB(0, 0, 255);
constexpr COLORREF kSomeUnselected = RGB(255, 255, 0);

// The skin's ini wants red first, while a COLORREF keeps red in its lowest byte, so the three
// parts are taken out one by one: kLoading becomes "ABCDEF".
std::string Hex(COLORREF c)
{
    // Six digits and the closing zero take 7 of the 8 characters.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// Paints a picture of plain rectangles for the skin. parts and colours run in parallel, so colours
// needs at least as many entries as parts. False means that the image could not be made or saved.
bool WriteSkinPng(const std::filesystem::path& path, int width, int height, const std::vector<RECT>& parts,
                  const std::vector<COLORREF>& colours)
{
    NImage image;
    if (!image.Create(width, height, 32, 0))
        return false;
    for (size_t k = 0; k < parts.size(); ++k)
        image.FillRect(parts[k].left, parts[k].top, parts[k].right - parts[k].left,
                       parts[k].bottom - parts[k].top, colours[k]);
    // The fourth channel is set after the rectangles are filled, so it ends up at 255 over the
    // whole picture whatever FillRect leaves there.
    image.FillChannel(4, 255);
    const std::string s = path.string();
    // The path is widened character by character, which holds for plain ASCII paths. SaveImageFile
    // reports success as 0.
    return SaveImageFile(&image, std::u16string(s.begin(), s.end()).c_str(), kFileTypePNG, nullptr) == 0;
}

using GroupDisplay = BrowserListView::GroupDisplay;

// FILETIME keeps the low half first, so the 64-bit value is cut into its low and then its high 32
// bits.
FILETIME TimeOf(ULONGLONG value)
{
    return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// Holds what a display test needs: a program folder with its own skin, the application, a
// thumbnail cache and the list. A test changes AppSettings if it has to, calls Files, then Show,
// and after that reads the groups' rectangles to know where to click or which pixel to read.
class GroupDisplayTest : public cctest::ControlTest
{
protected:
    void SetUp() override
    {
        cctest::ControlTest::SetUp();
        // The settings are global. The whole record is kept here and put back in TearDown, so a
        // test may change any field without affecting the next one.
        saved = AppSettings;
        RegisterBuiltInFormats();
        GdiplusStartupInput input;
        GdiplusStartup(&gdiplus, &input, nullptr);
        folder = std::make_unique<uitest::ProgramFolder>();
        // The ini and the pictures have to be in the folder before LoadSkin below reads the skin.
        // Start and end of the background gradient are the same colour, so an empty spot has
        // exactly kBack wherever it lies.
        folder->WriteIni("Test",
                         "BrowserGroupViewBackColorStart=" + Hex(kBack) +
                             "\nBrowserGroupViewBackColorEnd=" + Hex(kBack) +
                             "\nBrowserGroupViewHeaderColorStart=203040\n"
                             "BrowserGroupViewHeaderColorEnd=203040\nBrowserGroupViewThumbBorderColor1=" +
                             Hex(kBorder1) +
                             "\nBrowserGroupViewThumbBorderColor2=444444\n"
                             "BrowserGroupViewThumbSelectedColor=00FF00\nBrowserListViewBackColor=" +
                             Hex(kLoading) + "\n");
        const std::filesystem::path skin = folder->Skin("Test");
        // The rating strip: stars that are off in the top row, on in the bottom row.
        ASSERT_TRUE(WriteSkinPng(skin / "TestBrowserRating.png", 100, 20, {{0, 0, 100, 10}, {0, 10, 100, 20}},
                                 {kOff, kOn}));
        ASSERT_TRUE(WriteSkinPng(skin / "TestGroupControls.png", 40, 20, {{0, 0, 20, 20}, {20, 0, 40, 20}},
                                 {RGB(9, 9, 9), RGB(8, 8, 8)}));
        // The left half is the button's picture for a fully selected group, the right half the one
        // for a group with something unselected.
        ASSERT_TRUE(WriteSkinPng(skin / "TestGroupSelectAll.png", 40, 20, {{0, 0, 20, 20}, {20, 0, 40, 20}},
                                 {kAllSelected, kSomeUnselected}));
        app = std::make_unique<NWinApp>(nullptr, 0, NString(u"tvq-group-test"));
        browsertest::LoadListTexts(app->GetLanguage());
        app->GetLanguage().SetText(u"Messages", u"Subfolders", u"Folders");
        ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Test"));
        AppSettings.SkinName = u"Test";

        // With every detail line off, a cell is exactly 100 x 100. The positions the tests compute
        // by hand, such as 4 + 100 + 4 for the second cell's left edge, rest on these values.
        AppSettings.BrowserThumbnailWidth = 100;
        AppSettings.BrowserThumbnailHeight = 100;
        AppSettings.BrowserThumbnailBorder = 5;
        AppSettings.BrowserThumbnailShowFileName = 0;
        AppSettings.BrowserThumbnailShowFileSize = 0;
        AppSettings.BrowserThumbnailShowFileDate = 0;
        AppSettings.BrowserThumbnailShow5StarRating = 0;
        AppSettings.BrowserGroupViewShowHoverZoom = 0;
        AppSettings.GeneralSortOrder = 0;
        AppSettings.GeneralSortAscending = 1;
        AppSettings.ViewerWrapAround = 1;
        // Cache writes its records with the same raw payload type.
        AppSettings.BrowserCacheCompressionType = kCachePayloadRaw;
        const std::string base = (folder->root / "cache").string();
        cache.SetBaseFolder(std::u16string(base.begin(), base.end()).c_str());
        ASSERT_TRUE(cache.Open());
        list.SetThumbnailCache(&cache);
        MainHwnd = parent_;
        // A width of 460 holds four cells a row: 4 + 4 * 104 = 420, while a fifth would need 524.
        MoveWindow(parent_, 0, 0, 460, 300, TRUE);
    }
    void TearDown() override
    {
        // The order matters. The list goes first because it uses the cache and the file arrays,
        // then the cache is closed and the arrays are freed. The application goes before the
        // folder its skin came from, and GDI+ is shut down after them, since its objects must not
        // outlive it.
        list.Destroy();
        cache.Close();
        // Files allocates these with new[]; a null pointer, when a test had no files or folders,
        // is harmless here.
        delete[] FileList;
        delete[] SubfolderList;
        FileList = SubfolderList = nullptr;
        FileCount = SubfolderCount = 0;
        CurrentFileIndex = 0;
        MainHwnd = nullptr;
        AppSettings = saved;
        app.reset();
        folder.reset();
        GdiplusShutdown(gdiplus);
        cctest::ControlTest::TearDown();
    }

    void Files(const std::vector<std::u16string>& paths, const std::vector<std::u16string>& folders = {})
    {
        // Fills the global arrays that the list works on. To be called once in a test and before
        // Show, because the pointers are simply replaced and Show caches thumbnails for the
        // FileCount files it finds.
        FileCount = static_cast<int>(paths.size());
        FileList = FileCount ? new FileEntry[paths.size()] : nullptr;
        for (size_t i = 0; i < paths.size(); ++i)
        {
            // Copies the characters without a closing zero, so the rest of Path in a new entry has
            // to be zero already.
            std::copy(paths[i].begin(), paths[i].end(), FileList[i].Path);
            // Size and time differ from file to file. Both go into the cache record together with
            // the path.
            FileList[i].Size = 1000 + i;
            FileList[i].LastWriteTime = TimeOf(133540708200000000ull + i);
            FileList[i].Date = FileList[i].LastWriteTime;
        }
        SubfolderCount = static_cast<int>(folders.size());
        SubfolderList = SubfolderCount ? new FileEntry[folders.size()] : nullptr;
        for (size_t i = 0; i < folders.size(); ++i)
            std::copy(folders[i].begin(), folders[i].end(), SubfolderList[i].Path);
    }
    // A cached thumbnail of the colour for file i, as the producers would make it.
    void Cache(int i, COLORREF colour, int pictureWidth = 400, int pictureHeight = 400)
    {
        // The record is made from the entry's path, time and size as they stand now, so a test
        // that renames a file has to change the entry first and call this afterwards.
        FileEntry& e = FileList[i];
        // The size depends on the list's style, so the list must have been created before; Show
        // sees to that by calling Cache after Create.
        const ThumbnailRect fit =
            ComputeThumbnailRect(pictureWidth, pictureHeight, AppSettings.BrowserThumbnailWidth,
                                 AppSettings.BrowserThumbnailHeight, list.ViewStyle() == 5);
        // One flat colour, so any pixel inside the picture identifies the thumbnail.
        NImage thumbnail(fit.width, fit.height, 24, colour);
        e.Width = static_cast<WORD>(pictureWidth);
        e.Height = static_cast<WORD>(pictureHeight);
        ASSERT_TRUE(cache.AddRecord(e.Path, e.LastWriteTime, e.Size, thumbnail, pictureWidth, pictureHeight,
                                    24, kCachePayloadRaw, u"JPEG", 1, u"", u"", e.Date, e.Rating, 0, 0, 0, 0,
                                    0, 0, -1));
    }
    GroupDisplay& Show(int style, int mode, bool cacheAll = false, COLORREF colour = RGB(200, 10, 10))
    {
        // Creates the list in the given style and grouping, paints it once and returns its
        // display. Without cacheAll no thumbnail is stored, which leaves the cells waiting for
        // one; several tests need that state. In the tests style 5 is the modern look and 6 the
        // classic one.
        EXPECT_TRUE(list.Create(parent_, style, mode));
        // The records are added before the window is shown, so that the painting below finds them.
        if (cacheAll)
            for (int i = 0; i < FileCount; ++i)
                Cache(i, colour);
        GroupDisplay* d = list.GetGroupDisplay();
        // ASSERT_NE cannot stand here: it leaves the function with a plain return, and this one
        // returns a reference.
        EXPECT_NE(d, nullptr);
        window = list.GetHwnd();
        MoveWindow(window, 0, 0, 460, 300, FALSE);
        ShowWindow(window, SW_SHOW);
        InvalidateRect(window, nullptr, FALSE);
        Settle();
        return *d;
    }
    void Repaint()
    {
        // InvalidateRect marks the whole window, UpdateWindow paints it at once instead of waiting
        // for the queue, and Pump then delivers whatever the painting posted.
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        cctest::Pump();
    }
    // Works in the coordinates of the rectangle given, for cells those of the window: a cell from
    // 4 to 104 gives 54. For MouseTo the result must still go through ClientToScreen.
    POINT Centre(const RECT& r) const { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    void Click(POINT p) { cctest::ClickAt(window, p.x, p.y); }
    std::vector<Heard> Posted(UINT message)
    {
        // Pumping first lets messages that are still queued reach the parent. Take then hands over
        // everything heard, so messages of other kinds are dropped and a second call finds only
        // what came later.
        cctest::Pump();
        std::vector<Heard> out;
        for (const Heard& h : Take())
            if (h.message == message)
                out.push_back(h);
        return out;
    }

    AppSettingsRecord saved;
    ULONG_PTR gdiplus = 0;
    std::unique_ptr<uitest::ProgramFolder> folder;
    std::unique_ptr<NWinApp> app;
    // Declared before the list, which holds a pointer to it: members are destroyed in reverse
    // order, so the list goes first.
    CBrowserCache cache;
    BrowserListView list;
    HWND window = nullptr;
};

TEST_F(GroupDisplayTest, TheClassicCellOfWidth90GrowsByTheNameLineOnly)
{
    // All four details are switched on, yet at a width of 90, below the limit of 96, the cell
    // grows by one line and not by four.
    AppSettings.BrowserThumbnailShowFileName = AppSettings.BrowserThumbnailShowFileSize = 1;
    AppSettings.BrowserThumbnailShowFileDate = AppSettings.BrowserThumbnailShow5StarRating = 1;
    AppSettings.BrowserThumbnailWidth = 90;
    Files({u"/p/a.jpg"});
    GroupDisplay& d = Show(6, 0);
    EXPECT_FALSE(d.Modern());
    ASSERT_GT(d.LineHeight(), 0);
    EXPECT_EQ(d.CellHeight(), 100 + d.LineHeight());
    EXPECT_EQ(d.FooterHeight(), d.LineHeight());
    // From 96 on every shown detail adds its line; the modern style adds none.
    AppSettings.BrowserThumbnailWidth = 144;
    AppSettings.BrowserThumbnailShowFileDate = 0;
    // Changed settings take effect on the cell only through this call. Name, size and rating are
    // still on, the date is off, hence three lines.
    d.UpdateCellSize();
    EXPECT_EQ(d.CellHeight(), 100 + 3 * d.LineHeight());
    // The list is created anew in the other style, and the checks go on with the display returned
    // here.
    GroupDisplay& modern = Show(5, 0);
    EXPECT_TRUE(modern.Modern());
    EXPECT_EQ(modern.CellHeight(), 100);
    EXPECT_EQ(modern.FooterHeight(), 0);
}

TEST_F(GroupDisplayTest, APanoramaGetsTheFittingSizeInTheModernStyle)
{
    AppSettings.BrowserThumbnailWidth = AppSettings.BrowserThumbnailHeight = 144;
    Files({u"/p/a.jpg"});
    GroupDisplay& d = Show(5, 0);
    // At one bit a pixel this picture takes about 1.25 MB; at 24 bits it would take 30 MB.
    NImage panorama(20000, 500, 1, 0);
    ASSERT_TRUE(panorama.valid);
    RECT r{};
    ASSERT_TRUE(d.ComputeThumbnailRect(panorama, r));
    // min(136 / 20000, 136 / 500): the covering size would exceed 1000 pixels.
    EXPECT_EQ(r.right, 136);
    // The scale is 136 / 20000 = 0.0068, and 500 * 0.0068 = 3.4 is cut to 3. To cover the cell the
    // scale would be 0.272 and the width 5440.
    EXPECT_EQ(r.bottom, 3);
    NImage square(400, 400, 24, 0);
    ASSERT_TRUE(d.ComputeThumbnailRect(square, r));
    EXPECT_EQ(r.right, 136);
    EXPECT_EQ(r.bottom, 136);
}

TEST_F(GroupDisplayTest, CollapsedGroupsDrawOnlyTheirHeader)
{
    // Mode 7 groups by file type: two JPG files and one PNG give two groups.
    Files({u"/p/a.jpg", u"/p/b.jpg", u"/p/c.png"});
    GroupDisplay& d = Show(6, 7, true);
    auto& groups = d.Groups().groups;
    ASSERT_EQ(groups.size(), 2u);
    const int H = GroupDisplay::HeaderHeight();
    // Going down, each group is a header of height H, a gap of 4, its row of 100 and another gap
    // of 4, so the second header starts at H + 108.
    EXPECT_EQ(groups[0].header.top, 0);
    EXPECT_EQ(groups[0].items[0].cell.top, H + 4);
    EXPECT_EQ(groups[0].items[1].cell.left, 4 + 100 + 4);
    EXPECT_EQ(groups[1].header.top, H + 4 + 100 + 4);
    const POINT inCell = Centre(groups[1].items[0].cell);
    EXPECT_EQ(cctest::PixelOf(window, inCell.x, inCell.y), RGB(200, 10, 10));

    // A click on the header collapses the group: the PNG cells move up, the JPG cells are empty.
    Click(POINT{40, groups[0].header.top + H / 2});
    EXPECT_EQ(groups[0].expanded, 0);
    // Cells of a collapsed group get empty rectangles, so no point can hit them.
    EXPECT_TRUE(IsRectEmpty(&groups[0].items[0].cell));
    // The collapsed group still takes its header and one gap of 4.
    EXPECT_EQ(groups[1].header.top, H + 4);
    int g = 0, i = 0;
    // Both results start at 0, so the -1 must come from the call. The old centre lies at 2H + 162,
    // while the PNG cell now spans 2H + 8 to 2H + 108, so the point is below it.
    d.HitTestItem(POINT{inCell.x, inCell.y}, g, i);
    EXPECT_EQ(g, -1);
    EXPECT_EQ(cctest::PixelOf(window, inCell.x, inCell.y), kBack);
}

TEST_F(GroupDisplayTest, ACellWithoutARecordIsQueuedFirstAndShowsTheLoadingPicture)
{
    Files({u"/p/a.jpg", u"/p/b.jpg", u"/p/c.jpg"}, {u"/p/sub"});
    Show(6, 7);
    // The files are cached after Show, so file 1 is the one left without a record.
    Cache(0, RGB(200, 10, 10));
    Cache(2, RGB(200, 10, 10));
    {
        SectionLock lock(list.QueueLock);
        // The queue is put into a known state: it holds just item 2, which is file 1 behind the
        // one sub-folder. The lock ends with this block and is not held during the repaint.
        list.ThumbnailQueue.clear();
        list.ThumbnailQueue.push_back(2);
    }
    Repaint();
    GroupDisplay& d = *list.GetGroupDisplay();
    // Groups: the folder, then JPG with a, b, c.
    const RECT b = d.Groups().groups[1].items[1].cell;
    // 20 pixels in from the corner is well past the cell's border.
    EXPECT_EQ(cctest::PixelOf(window, b.left + 20, b.top + 20), kLoading);
    const RECT a = d.Groups().groups[1].items[0].cell;
    EXPECT_EQ(cctest::PixelOf(window, a.left + 20, a.top + 20), RGB(200, 10, 10));
    SectionLock lock(list.QueueLock);
    ASSERT_FALSE(list.ThumbnailQueue.empty());
    // Item numbers count the sub-folders first: file 1 is item 2; the folder is queued too.
    EXPECT_EQ(list.ThumbnailQueue.front(), 2);
    // The item was in the queue before the paint, so it has to be moved to the front and not added
    // a second time.
    EXPECT_EQ(std::count(list.ThumbnailQueue.begin(), list.ThumbnailQueue.end(), 2), 1);
}

TEST_F(GroupDisplayTest, TheStarHeaderTakesItsStarsFromTheStripsRows)
{
    Files({u"/p/a.jpg", u"/p/b.jpg"});
    // The ratings are set before Show because mode 6 builds its groups from them, the highest
    // first.
    FileList[0].Rating = 5;
    FileList[1].Rating = 0;
    GroupDisplay& d = Show(6, 6, true);
    auto& groups = d.Groups().groups;
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(std::u16string(groups[0].name), u"5");
    // One copy of the screen serves all ten pixels, so they come from the same picture.
    const tvqtest::ScreenCopy screen;
    for (int k = 0; k < 5; ++k)
    {
        // The middle of star k: the stars start at 4 and are 20 wide, so the points run from 14
        // for the first to 94 for the last.
        const int x = 4 + k * 20 + 10;
        EXPECT_EQ(screen.PixelOf(window, x, (groups[0].header.top + groups[0].header.bottom) / 2), kOn) << k;
        EXPECT_EQ(screen.PixelOf(window, x, (groups[1].header.top + groups[1].header.bottom) / 2), kOff) << k;
    }
}

TEST_F(GroupDisplayTest, TheSelectAllButtonShowsWhetherEveryItemIsSelected)
{
    Files({u"/p/a.jpg", u"/p/b.jpg"});
    GroupDisplay& d = Show(6, 7, true);
    auto& group = d.Groups().groups[0];
    RECT client{};
    GetClientRect(window, &client);
    const int s = GetSystemMetrics(SM_CXHSCROLL);
    // Two buttons of 20 pixels stand left of the scroll bar, and this is the left one. With a
    // client width of 460 and a bar of 17 it starts at 402, and its middle is at 412.
    const POINT button{client.right - s - 2 * 20 - 1 + 10, group.header.top + 11};
    EXPECT_EQ(cctest::PixelOf(window, button.x, button.y), kSomeUnselected);
    // Setting the flag directly paints nothing, hence the Repaint. With one of two items selected
    // the button must still show the incomplete state.
    group.items[0].selected = 1;
    Repaint();
    EXPECT_EQ(cctest::PixelOf(window, button.x, button.y), kSomeUnselected);
    // A click on it selects the whole group, the next one clears it.
    Click(button);
    EXPECT_EQ(d.Groups().CountSelected(), 2);
    EXPECT_EQ(cctest::PixelOf(window, button.x, button.y), kAllSelected);
    EXPECT_FALSE(Posted(WM_SIZE).empty());
    // Away from the first press, so that it does not count as a double click.
    Click(POINT{button.x + 8, button.y + 6});
    EXPECT_EQ(d.Groups().CountSelected(), 0);
}

TEST_F(GroupDisplayTest, ARenamedFileIsDrawnAtTheNextPaint)
{
    Files({u"/p/a.jpg", u"/p/b.jpg"});
    GroupDisplay& d = Show(6, 7, true);
    // The file is renamed: its entry takes the new path (and the cache a record of it), the list is told.
    const std::u16string renamed = u"/p/a2.jpg";
    // The list is told first, while the entry still has its old path.
    list.RenameItem(0, renamed.c_str());
    // The copy below writes no closing zero, so the old characters are cleared first; a shorter
    // name would otherwise keep the tail of the old one.
    std::fill(std::begin(FileList[0].Path), std::end(FileList[0].Path), u'\0');
    std::copy(renamed.begin(), renamed.end(), FileList[0].Path);
    // Green here against the red of Show tells the new record from the old one.
    Cache(0, RGB(10, 200, 10));
    Repaint();
    const RECT cell = d.Groups().groups[0].items[0].cell;
    ASSERT_EQ(std::u16string(d.Groups().groups[0].items[0].path), renamed);
    EXPECT_EQ(cctest::PixelOf(window, cell.left + 20, cell.top + 20), RGB(10, 200, 10));
    // A removal renews the index too: the remaining file is still drawn.
    EXPECT_TRUE(list.DeleteItem(0));
    Repaint();
    // The first item is now b.jpg, whose red thumbnail comes from Show.
    const RECT left = d.Groups().groups[0].items[0].cell;
    EXPECT_EQ(cctest::PixelOf(window, left.left + 20, left.top + 20), RGB(200, 10, 10));
}

TEST_F(GroupDisplayTest, BadInputGivesThePartsResults)
{
    std::vector<std::u16string> names;
    // The file names have 1 + 250 + 4 = 255 characters, and with "/p/" the paths have 258.
    for (int i = 0; i < 3; ++i)
        names.push_back(u"/p/" + std::u16string(1, static_cast<char16_t>(u'a' + i)) +
                        std::u16string(250, u'x') + u".jpg");
    Files(names);
    Show(5, 7, true);
    // Thumbnails that no longer read: the loading picture and a request each.
    std::filesystem::resize_file(
        std::filesystem::path(std::u16string(static_cast<const WCHAR*>(cache.StorePath()))), 0);
    // The open cache still knows the three records, but their data is gone from the store, so
    // reading each thumbnail fails during this paint.
    Repaint();
    {
        SectionLock lock(list.QueueLock);
        EXPECT_EQ(list.ThumbnailQueue.size(), 3u);
    }
    // A window of no size paints nothing and survives.
    MoveWindow(window, 0, 0, 0, 0, TRUE);
    Repaint();
    MoveWindow(window, 0, 0, 460, 300, TRUE);
    // Painting has to work again once the window has its size back.
    Repaint();
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(GroupDisplayTest, AFolderOfTwentyThousandFilesQueuesOnlyTheCellsInView)
{
    std::vector<std::u16string> names;
    // Three letters spell the index in base 26, the fastest first: 703 gives "b-b-b". Only 17576
    // such names exist, so the last 2424 files repeat earlier paths. Mode 0 groups by the first
    // letter, which gives 26 groups.
    for (int i = 0; i < 20000; ++i)
        names.push_back(u"/p/" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"-" +
                        std::u16string(1, static_cast<char16_t>(u'a' + i / 26 % 26)) + u"-" +
                        std::u16string(1, static_cast<char16_t>(u'a' + i / 676 % 26)) + u".jpg");
    Files(names);
    GroupDisplay& d = Show(6, 0);
    EXPECT_EQ(d.Groups().groups.size(), 26u);
    // 5000 full rows of 104 pixels make 520000; the headers and the partly filled last rows come
    // on top.
    EXPECT_GT(d.ContentHeight(), 20000 / 4 * 104);
    SectionLock lock(list.QueueLock);
    // Two rows of four cells are in view.
    EXPECT_GT(list.ThumbnailQueue.size(), 0u);
    // No file has a thumbnail, so painting asks for every cell it draws. Twelve leaves room for a
    // third row that is partly visible.
    EXPECT_LE(list.ThumbnailQueue.size(), 12u);
}

TEST_F(GroupDisplayTest, AWheelDeltaOf60MovesNothingAtOnceThen264Pixels)
{
    std::vector<std::u16string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back(u"/p/f" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                        std::u16string(1, u'0' + i / 26) + u".jpg");
    Files(names);
    GroupDisplay& d = Show(6, 7, true);
    // The content must be taller than the window by more than the 264 pixels of the run-out, or
    // the end of the list would stop it early.
    ASSERT_GT(d.ContentHeight(), 264 + 300);
    SetFocus(window);
    const POINT inside = Centre(d.Groups().groups[0].items[0].cell);
    POINT screen = inside;
    ClientToScreen(window, &screen);
    // The wheel needs both the focus and the pointer over the window to be sure to reach it.
    tvqtest::MouseTo(screen);
    tvqtest::MouseWheel(-60);
    cctest::Pump();
    EXPECT_EQ(d.Offset(), 0);
    // Half a notch does not scroll by itself; it only sets the speed that the timer then uses up.
    EXPECT_EQ(d.Velocity(), 48);
    // The run-out, tick by tick.
    for (int tick = 0; tick < 100 && d.Velocity() != 0; ++tick)
        SendMessageW(window, WM_TIMER, GroupDisplay::kKineticTimer, 0);
    EXPECT_EQ(d.Velocity(), 0);
    // The offset is that of the content, so scrolling down makes it negative.
    EXPECT_EQ(d.Offset(), -264);
    // A whole notch moves 50 pixels at once.
    tvqtest::MouseWheel(120);
    cctest::Pump();
    // -264 + 50 = -214: a notch up moves back towards the top.
    EXPECT_EQ(d.Offset(), -214);
}

TEST_F(GroupDisplayTest, TypingALetterInEitherCaseJumpsToTheNextNameWithIt)
{
    Files({u"/p/apple.jpg", u"/p/Avocado.png", u"/p/banana.jpg", u"/p/apricot.gif"});
    GroupDisplay& d = Show(6, 7, true);
    SetFocus(window);
    cctest::Type(u"a");
    std::vector<NString> selected;
    d.Groups().GetSelectedPaths(selected);
    // Groups by type: GIF (apricot), JPG (apple, banana), PNG (Avocado).
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(std::u16string(selected[0]), u"/p/apricot.gif");
    cctest::Type(u"A");
    // The same vector is filled again on each call, and its first entry is the new selection, so
    // GetSelectedPaths does not append to the old content.
    d.Groups().GetSelectedPaths(selected);
    EXPECT_EQ(std::u16string(selected[0]), u"/p/apple.jpg");
    cctest::Type(u"a");
    d.Groups().GetSelectedPaths(selected);
    EXPECT_EQ(std::u16string(selected[0]), u"/p/Avocado.png");
    // No name starts with this character, so the selection stays and nothing is announced.
    cctest::Type(u"!");
    d.Groups().GetSelectedPaths(selected);
    EXPECT_EQ(std::u16string(selected[0]), u"/p/Avocado.png");
    const auto shown = Posted(WM_APP_SHOWFILE);
    ASSERT_EQ(shown.size(), 3u);
    // The message carries the index in FileList, 1 for Avocado.png, and not the place in the
    // display, where it comes last.
    EXPECT_EQ(shown.back().wParam, 1u);
}

TEST_F(GroupDisplayTest, ShiftClickFromALaterGroupBackToAnEarlierOne)
{
    Files({u"/p/a.jpg", u"/p/b.jpg", u"/p/c.jpg", u"/p/d.png", u"/p/e.png"});
    GroupDisplay& d = Show(6, 7, true);
    auto& groups = d.Groups().groups;
    ASSERT_EQ(groups.size(), 2u);
    Click(Centre(groups[1].items[0].cell)); // d.png
    const auto shown = Posted(WM_APP_SHOWFILE);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].wParam, 3u);
    // The parent merely records the message, so the test sets the current file itself; the range
    // with Shift runs from there.
    CurrentFileIndex = 3;
    tvqtest::KeyEvent(VK_SHIFT, false);
    Click(Centre(groups[0].items[1].cell)); // b.jpg
    // The key is released before the checks, so a failing ASSERT cannot leave Shift pressed for
    // later tests.
    tvqtest::KeyEvent(VK_SHIFT, true);
    cctest::Pump();
    std::vector<NString> selected;
    d.Groups().GetSelectedPaths(selected);
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(std::u16string(selected[0]), u"/p/b.jpg");
    EXPECT_EQ(std::u16string(selected[1]), u"/p/c.jpg");
    EXPECT_EQ(std::u16string(selected[2]), u"/p/d.png");
    // The range is b, c and d across the two groups: the file before it and the one after it stay
    // unselected.
    EXPECT_EQ(groups[0].items[0].selected, 0);
    EXPECT_EQ(groups[1].items[1].selected, 0);
}

TEST_F(GroupDisplayTest, TheCheckBoxTogglesOneCell)
{
    const std::filesystem::path skin = folder->Skin("Test");
    // The picture is added after LoadSkin but before Show, in time for the first paint of this
    // list.
    ASSERT_TRUE(WriteSkinPng(skin / "TestBrowserCheckbox.png", 40, 20, {{0, 0, 20, 20}, {20, 0, 40, 20}},
                             {RGB(1, 2, 3), RGB(4, 5, 6)}));
    Files({u"/p/a.jpg", u"/p/b.jpg", u"/p/c.jpg"});
    GroupDisplay& d = Show(5, 7, true);
    auto& items = d.Groups().groups[0].items;
    Click(Centre(items[0].cell));
    // The box sits in the cell's upper right corner. A click there adds the cell to the selection,
    // whereas a click elsewhere in the cell would select it alone.
    Click(POINT{items[1].cell.right - 5, items[1].cell.top + 5});
    EXPECT_EQ(items[0].selected, 1);
    EXPECT_EQ(items[1].selected, 1);
    EXPECT_EQ(items[2].selected, 0);
    // Still inside the box, but 7 pixels away from the last press in both directions, so it does
    // not count as a double click.
    Click(POINT{items[1].cell.right - 12, items[1].cell.top + 12});
    EXPECT_EQ(items[0].selected, 1);
    EXPECT_EQ(items[1].selected, 0);
}

TEST_F(GroupDisplayTest, AClickOnTheRatingStripWritesTheFilesRating)
{
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0 ||
        std::system("convert -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "convert makes the files, exiftool reads them";
    // These settings change the cells, so they are made before Show.
    AppSettings.BrowserThumbnailWidth = 170;
    AppSettings.BrowserThumbnailShow5StarRating = 1;
    const std::filesystem::path dir = folder->root / "pictures";
    std::filesystem::create_directories(dir);
    std::vector<std::u16string> paths;
    for (const char* name : {"three.jpg", "two.jpg"})
    {
        const std::string p = (dir / name).string();
        // Real JPEG files are needed here because the click writes into the file itself.
        ASSERT_EQ(std::system(("convert -size 16x16 xc:blue '" + p + "'").c_str()), 0);
        paths.emplace_back(p.begin(), p.end());
    }
    Files(paths);
    FileList[0].Rating = 3;
    FileList[1].Rating = 2;
    GroupDisplay& d = Show(5, 7, true);
    auto& items = d.Groups().groups[0].items;
    for (const GroupItem& item : items)
        Click(POINT{item.cell.right - 10, item.cell.bottom - 3});
    // The entries are looked up by path, so the checks do not depend on the order of the array.
    const int three = FindFileEntryIndex(FileList, FileCount, (dir / "three.jpg").u16string().c_str());
    const int two = FindFileEntryIndex(FileList, FileCount, (dir / "two.jpg").u16string().c_str());
    EXPECT_EQ(FileList[three].Rating, 0);
    EXPECT_EQ(FileList[two].Rating, 5);
    auto ratingOf = [](const std::filesystem::path& p)
    {
        FILE* pipe = popen(("exiftool -s3 -XMP:Rating '" + p.string() + "'").c_str(), "r");
        // The zeroed buffer makes a failed popen or a missing tag an empty string, which matches
        // neither expected digit.
        char buffer[32] = {};
        if (pipe)
        {
            if (!fgets(buffer, sizeof buffer, pipe))
                buffer[0] = 0;
            pclose(pipe);
        }
        // The first character leaves out the line end that exiftool prints.
        return std::string(buffer).substr(0, 1);
    };
    EXPECT_EQ(ratingOf(dir / "three.jpg"), "0");
    EXPECT_EQ(ratingOf(dir / "two.jpg"), "5");
}

TEST_F(GroupDisplayTest, DoubleClicksOnAHeaderAndOnASubfolder)
{
    Files({u"/p/a.jpg"}, {u"/p/sub", u"/p/trip"});
    GroupDisplay& d = Show(6, 7, true);
    auto& groups = d.Groups().groups;
    ASSERT_EQ(groups.size(), 2u);
    // Drops what was heard while the window was shown.
    Take();
    // The first click toggles the header, the second arrives as a double click and does nothing.
    POINT header{40, (groups[1].header.top + groups[1].header.bottom) / 2};
    ClientToScreen(window, &header);
    tvqtest::MouseTo(header);
    tvqtest::Click();
    tvqtest::Click();
    cctest::Pump();
    // Had the second press toggled the header too, the group would be expanded again.
    EXPECT_EQ(groups[1].expanded, 0);
    // A double click on a folder opens it; its first click announces nothing.
    POINT folder2 = Centre(groups[0].items[1].cell);
    ClientToScreen(window, &folder2);
    tvqtest::MouseTo(folder2);
    tvqtest::Click();
    tvqtest::Click();
    cctest::Pump();
    const auto heard = Take();
    // -1 stands for no message, since 0 would be a valid folder; the folder clicked is number 1.
    int opened = -1, shown = 0;
    for (const Heard& h : heard)
    {
        if (h.message == WM_APP_OPENSUBFOLDER)
            opened = static_cast<int>(h.wParam);
        if (h.message == WM_APP_SHOWFILE)
            ++shown;
    }
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shown, 0);
}

TEST_F(GroupDisplayTest, TheSelectedNamesGoToTheClipboard)
{
    Files({u"/p/a.jpg", u"/p/b.png", u"/p/c.png"});
    GroupDisplay& d = Show(6, 7, true);
    d.Groups().groups[0].items[0].selected = 1;
    d.Groups().groups[1].items[1].selected = 1;
    auto read = []
    {
        // The handle stays the property of the clipboard, so the text is copied while it is locked
        // and the handle is not freed. If any step fails, the result is an empty string.
        std::u16string text;
        if (OpenClipboard(nullptr))
        {
            if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
                if (const auto* p = static_cast<const char16_t*>(GlobalLock(data)))
                {
                    text = p;
                    GlobalUnlock(data);
                }
            CloseClipboard();
        }
        return text;
    };
    d.CopySelectedNamesToClipboard(false);
    // The names come in display order, and each one ends with a line break, the last included.
    EXPECT_EQ(read(), u"a.jpg\r\nc.png\r\n");
    d.CopySelectedNamesToClipboard(true);
    EXPECT_EQ(read(), u"/p/a.jpg\r\n/p/c.png\r\n");
}

TEST_F(GroupDisplayTest, TheHoverPreviewFadesInAfterHalfASecond)
{
    AppSettings.BrowserGroupViewShowHoverZoom = 1;
    Files({u"/p/a.jpg", u"/p/b.jpg"});
    GroupDisplay& d = Show(6, 7, true);
    const RECT a = d.Groups().groups[0].items[0].cell;
    const POINT below{a.left + 10, a.bottom + 60};
    // Two files fill half a row, so the spot under the first cell is plain background before the
    // preview appears.
    EXPECT_EQ(cctest::PixelOf(window, below.x, below.y), kBack);
    POINT screen = Centre(a);
    ClientToScreen(window, &screen);
    tvqtest::MouseTo(screen);
    cctest::Pump();
    // 25 ms a tick: past 500 ms the preview fades in by 30 a tick.
    for (int tick = 0; tick < 40; ++tick)
        SendMessageW(window, WM_TIMER, GroupDisplay::kHoverTimer, 0);
    Repaint();
    // The preview, half as large again as the cell with its strip, reaches below the cell.
    EXPECT_NE(cctest::PixelOf(window, below.x, below.y), kBack);
    // Moving off the cells takes it away.
    POINT away{400, 250};
    ClientToScreen(window, &away);
    tvqtest::MouseTo(away);
    cctest::Pump();
    Repaint();
    EXPECT_EQ(cctest::PixelOf(window, below.x, below.y), kBack);
}

TEST_F(GroupDisplayTest, TheLoadAnimationMovesOnWhileRequestsWait)
{
    std::filesystem::copy_file(TVQ_OUTPUT_DIR "/Skins/Default/DefaultBrowserLoadAnim.png",
                               folder->Skin("Test") / "TestBrowserLoadAnim.png");
    Files({u"/p/a.jpg"});
    // No thumbnail is cached, so the file's request stays in the queue and the animation has
    // something to wait for.
    Show(6, 7);
    ASSERT_NE(list.LoadAnimation(), nullptr);
    {
        SectionLock lock(list.QueueLock);
        ASSERT_FALSE(list.ThumbnailQueue.empty());
    }
    const int frame = list.LoadAnimationFrame();
    // No messages are pumped between the two readings of the frame, so this tick alone can have
    // moved it.
    SendMessageW(window, WM_TIMER, GroupDisplay::kAnimationTimer, 0);
    EXPECT_NE(list.LoadAnimationFrame(), frame);
    // With nothing waiting it stands still.
    {
        SectionLock lock(list.QueueLock);
        list.ThumbnailQueue.clear();
    }
    const int now = list.LoadAnimationFrame();
    SendMessageW(window, WM_TIMER, GroupDisplay::kAnimationTimer, 0);
    EXPECT_EQ(list.LoadAnimationFrame(), now);
}

TEST_F(GroupDisplayTest, TheClassIsRegisteredOnceAndBadNamesAreReported)
{
    GroupDisplay display(&list);
    std::u16string heard;
    // The sink refers to a local string, so it has to be taken away again before the test ends.
    SetDebugOutputSinkForTesting([&](std::u16string_view text) { heard += text; });
    WNDCLASSEXW empty{};
    empty.lpszClassName = u"";
    EXPECT_FALSE(display.RegisterClassEx(empty));
    EXPECT_NE(heard.find(u"GroupDisplay::RegisterClassEx   Invalid class name"), std::u16string::npos);
    const std::u16string longName(261, u'x');
    WNDCLASSEXW tooLong{};
    tooLong.lpszClassName = longName.c_str();
    EXPECT_FALSE(display.RegisterClassEx(tooLong));
    SetDebugOutputSinkForTesting(nullptr);
    WNDCLASSEXW good{};
    good.lpszClassName = u"TvqGroupDisplayTestClass";
    ASSERT_TRUE(display.RegisterClassEx(good));
    WNDCLASSEXW again{};
    again.lpszClassName = u"TvqGroupDisplayTestClass";
    // The system's own function fails for a class that exists already; this one reports success,
    // so a second display can use the class.
    EXPECT_TRUE(display.RegisterClassEx(again));
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExW(app->GetInstanceHandle(), u"TvqGroupDisplayTestClass", &info));
    // No style was passed in, so the method adds it. Without CS_DBLCLKS the window would get two
    // plain presses in place of a double click.
    EXPECT_EQ(info.style, static_cast<UINT>(CS_DBLCLKS));
    // Without a brush the system does not erase the window before it is painted.
    EXPECT_EQ(info.hbrBackground, nullptr);
    EXPECT_EQ(info.hCursor, nullptr);
}

TEST_F(GroupDisplayTest, AThumbnailSmallerThanTheModernCellLiesOnTheCheckerboard)
{
    Files({u"/p/a.jpg"});
    Show(5, 7);
    // A panorama fits the cell rather than covering it: 92 x 2 in a 100 x 100 cell.
    Cache(0, RGB(200, 10, 10), 2000, 50);
    Repaint();
    const RECT cell = list.GetGroupDisplay()->Groups().groups[0].items[0].cell;
    // The picture area starts 4 pixels into the cell, so this point lies 2 pixels inside the first
    // square of the pattern.
    const COLORREF corner = cctest::PixelOf(window, cell.left + 6, cell.top + 6);
    EXPECT_TRUE(corner == kLoading || corner == RGB(255, 255, 255)) << std::hex << corner;
    // 92 / 16 is cut to 5, so a step of 5 lands in the neighbouring square.
    const int side = 92 / 16;
    const COLORREF next = cctest::PixelOf(window, cell.left + 6 + side, cell.top + 6);
    EXPECT_NE(next, corner);
    // The strip is 2 pixels high and starts 4 + 45 = 49 below the top of the cell, so the middle
    // at 50 is on it.
    EXPECT_EQ(cctest::PixelOf(window, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2),
              RGB(200, 10, 10));
}

TEST_F(GroupDisplayTest, GroupingNeedsTheWindow)
{
    Files({u"/p/a.jpg"});
    // This display has never created its window. Grouping then returns false and leaves no groups
    // behind, though the file list is valid.
    GroupDisplay detached(&list);
    EXPECT_FALSE(detached.BuildItemGroups(FileList, FileCount, nullptr, 0));
    EXPECT_TRUE(detached.Groups().groups.empty());
}

TEST(FontHelpers, SizesFollowTheScreensDpiAndTheOldFontGoes)
{
    // A point is 1/72 inch: 9 * 144 / 72 = 18, and 8 * 120 / 72 = 13.3 is cut to 13. The negative
    // sign asks for the height of the characters and not of the whole line cell.
    EXPECT_EQ(FontHeightForPoints(9, 144), -18);
    EXPECT_EQ(FontHeightForPoints(9, 96), -12);
    EXPECT_EQ(FontHeightForPoints(8, 120), -13);
    LOGFONTW base{};
    std::u16string face = u"Sans";
    std::copy(face.begin(), face.end(), base.lfFaceName);
    HFONT font = nullptr;
    // The handle starts out null, so there is no old font to delete yet. The expected height of
    // -12 below is 9 points at 96 dpi.
    ASSERT_TRUE(RecreateFont(font, base, 9, true, false, true));
    LOGFONTW made{};
    ASSERT_EQ(GetObjectW(font, sizeof made, &made), static_cast<int>(sizeof made));
    EXPECT_EQ(made.lfHeight, -12);
    EXPECT_EQ(made.lfWeight, 700);
    EXPECT_EQ(made.lfUnderline, 1);
    EXPECT_EQ(made.lfQuality, 6);
    const HFONT first = font;
    ASSERT_TRUE(RecreateFont(font, base, 9, false, false, false));
    // GetObjectW returns 0 for a handle that no longer exists, which shows that the second call
    // deleted the first font.
    EXPECT_EQ(GetObjectW(first, sizeof made, &made), 0);
    EXPECT_NE(GetObjectW(font, sizeof made, &made), 0);
    // The last font belongs to the caller.
    DeleteObject(font);
}

TEST(FontHelpers, TheLastErrorAsText)
{
    SetLastError(0);
    // With no error set, a fixed text is returned and not the system's message for code 0.
    EXPECT_EQ(GetLastErrorText(), u"No error message has been recorded");
    SetLastError(2);
    const std::u16string text = GetLastErrorText();
    EXPECT_FALSE(text.empty());
    // Messages from the system end with a line break, and it is kept.
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
}
} // namespace
