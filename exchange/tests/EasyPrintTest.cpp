// The easy print: its photo sizes, pages, copies and turning rules, the printers it offers, and
// whole prints read back from a print server of the test's own.
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "exchange/EasyPrintDlg.h"
#include "exchange/PrintText.h"
#include "image/NImage.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "platform/kernel/Utf.h"
#include "platform/spool/tests/PdfReadBack.h"
#include "platform/spool/tests/PrivateCups.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

namespace
{
using tvqtest::PrivateCups;

// The page count is the entries divided by the cells of a page, rounded up. Size 7 holds sixteen
// cells, so 16 entries fit on one page and the 17th needs a second. No entries give no page, not
// one empty page.
TEST(EasyPrintLayout, PagesFollowTheCellsOfEachSize)
{
    struct Case
    {
        int size, entries, pages;
    } cases[] = {{0, 5, 5}, {1, 5, 5}, {2, 5, 3}, {3, 6, 3}, {4, 5, 2}, {5, 8, 2}, {6, 10, 2}, {7, 16, 1},
                 {7, 17, 2}, {8, 9, 1}, {4, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(EasyPrintPageCount(c.size, c.entries), c.pages) << c.size << " " << c.entries;
}

// The typed text is brought into the range 1 to 100, and text without a number counts as one copy.
TEST(EasyPrintLayout, CopiesAreOneToAHundredEntryByEntry)
{
    // The eleven digits of the last case do not fit a 32-bit int, yet they must end at the upper
    // limit instead of wrapping round to a small or negative number.
    struct Case
    {
        const char16_t* typed;
        int copies;
    } cases[] = {{u"0", 1}, {u"500", 100}, {u"", 1}, {u"abc", 1}, {u"7", 7}, {u"100", 100}, {u"99999999999", 100}};
    for (const Case& c : cases)
        EXPECT_EQ(EasyPrintCopies(c.typed), c.copies);
    std::vector<NString> base{NString(u"A"), NString(u"B"), NString(u"C")};
    // The copies of an entry stay together, so three entries twice give A A B B C C and not A B C
    // A B C. At size 3, with two cells to a page, the two copies of a picture share a page and the
    // six entries fill three.
    auto list = EasyPrintRepeat(base, 2);
    ASSERT_EQ(list.size(), 6u);
    const char16_t* order[] = {u"A", u"A", u"B", u"B", u"C", u"C"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(list[i].Compare(order[i]), 0);
    EXPECT_EQ(EasyPrintPageCount(3, static_cast<int>(list.size())), 3);
}

TEST(EasyPrintLayout, PicturesTurnToTheirCells)
{
    // A portrait picture turns into the 15 x 10 cm cell of size 3, and stays upright at size 7.
    EXPECT_TRUE(EasyPrintTurnsOnPaper(3, 300, 400));
    EXPECT_FALSE(EasyPrintTurnsOnPaper(3, 400, 300));
    // At size 7 neither orientation turns on paper, although the preview below does turn the 400 x
    // 300 picture. The two rules are separate and must not be merged.
    EXPECT_FALSE(EasyPrintTurnsOnPaper(7, 300, 400));
    EXPECT_FALSE(EasyPrintTurnsOnPaper(7, 400, 300));
    // The cell of size 4 is upright, 9 wide and 13 high, so here the landscape picture is the one
    // that turns.
    EXPECT_TRUE(EasyPrintTurnsOnPaper(4, 400, 300));
    EXPECT_TRUE(EasyPrintTurnsOnPaper(0, 400, 300));
    EXPECT_TRUE(EasyPrintTurnsInPreview(7, 400, 300));
    EXPECT_TRUE(EasyPrintTurnsInPreview(3, 400, 300));
    // The grid of size 4 on A4 at 300 dpi: 9 x 13 cm cells centred in the quarters.
    RECT c0 = EasyPrintCell(4, 0, 2480, 3508, 300, 300), c3 = EasyPrintCell(4, 3, 2480, 3508, 300, 300);
    // 9 cm at 300 dpi is 9 / 2.54 * 300 = 1062.99, and 13 cm is 1535.4. Both are cut to whole
    // pixels, not rounded, hence 1062 and 1535.
    EXPECT_EQ(c0.right - c0.left, 1062);
    EXPECT_EQ(c0.bottom - c0.top, 1535);
    // A quarter of the page is 1240 x 1754, with its centre at 620, 877. Half the cell, again cut
    // to whole pixels, is 531 x 767, which puts the first cell at 89, 110.
    EXPECT_EQ(c0.left, 620 - 531);
    EXPECT_EQ(c0.top, 877 - 767);
    // Cell 3 is the lower right quarter: the same place as cell 0, moved by 1240 across and 1754
    // down.
    EXPECT_EQ(c3.left, 1240 + 620 - 531);
    EXPECT_EQ(c3.top, 1754 + 877 - 767);
    RECT whole = EasyPrintCell(0, 0, 2480, 3508, 300, 300);
    EXPECT_EQ(whole.right, 2480);
    EXPECT_EQ(whole.bottom, 3508);
}

// The flag chooses between inches and centimetres for the same size index, so size 3 reads 4"x6"
// or 10x15 cm. Size 0 has words instead of measures.
TEST(EasyPrintLayout, InchLabelsOnlyInEnglish)
{
    EXPECT_EQ(EasyPrintSizeLabel(3, true).Compare(u"4\"x6\""), 0);
    EXPECT_EQ(EasyPrintSizeLabel(4, true).Compare(u"3.5\"x5\""), 0);
    EXPECT_EQ(EasyPrintSizeLabel(5, true).Compare(u"2.7\"x3.9\""), 0);
    EXPECT_EQ(EasyPrintSizeLabel(3, false).Compare(u"10x15 cm"), 0);
    EXPECT_EQ(EasyPrintSizeLabel(1, false).Compare(u"20x25 cm"), 0);
    EXPECT_EQ(EasyPrintSizeLabel(0, true).Compare(u"Whole Page"), 0);
}

// Counts the message boxes answered since SetUp. Tests compare it with the number of messages they
// expect, and zero means that the print went through silently.
int g_boxes = 0;
// Answers the message boxes, which would otherwise wait for a user and hang the test. A modal
// dialog whose message queue has run empty sends WM_ENTERIDLE to its owner, with the dialog's
// handle in lParam.
LRESULT CALLBACK EasyBoxOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX)
    {
        ++g_boxes;
        // Posted and not sent, so that the box handles OK in its own message loop after this
        // procedure has returned.
        PostMessageW(reinterpret_cast<HWND>(lParam), WM_COMMAND, IDOK, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test its own folder, print server and owner window. A test adds its queues, starts
// the server, chooses a printer and then prints. The server is only created in SetUp, since the
// queues differ from test to test.
class EasyPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tvq-easyprint-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Temporary files go into the test's own folder, where EveryTemporaryRenderingIsDeleted
        // can look for leftovers without meeting those of other programs.
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        std::filesystem::create_directories(root / "tmp");
        cups = std::make_unique<PrivateCups>(root / "cups");
        // The static makes the registration happen once for the whole process. A window class
        // outlives the test that registered it, and registering the same name again would fail.
        static bool registered = tvqtest::RegisterTestClass(u"TvqEasyBoxOwner", EasyBoxOwnerProc);
        ASSERT_TRUE(registered);
        owner = tvqtest::MakeTopWindow(u"TvqEasyBoxOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
        // The main window is the one whose procedure answers the boxes, so it has to be set before
        // a test prints.
        MainHwnd = owner;
        g_boxes = 0;
        RegisterBuiltInFormats();
    }
    void TearDown() override
    {
        MainHwnd = nullptr;
        // CurrentImage may point at the object that shown owns, so it is cleared before that
        // object is destroyed.
        CurrentImage = nullptr;
        shown.reset();
        DestroyWindow(owner);
        // The server's files lie under root, so the server goes before the folder is removed.
        cups.reset();
        unsetenv("TMPDIR");
        std::filesystem::remove_all(root);
    }
    // Writes a picture of one colour below root and returns its path. A failed save marks the test
    // as failed but still returns the path, because EXPECT does not leave the function.
    NString Picture(const std::string& name, int width, int height, COLORREF colour)
    {
        NImage picture(width, height, 24, colour);
        std::u16string path = Utf8ToUtf16((root / name).string());
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
        return NString(path.c_str());
    }
    void Choose(const char16_t* printer)
    {
        std::u16string name = printer;
        // The whole buffer is cleared first: the copy below brings no terminating zero, and a
        // shorter name would otherwise keep the tail of a longer one. The name must be shorter
        // than the buffer.
        std::fill(std::begin(AppSettings.PrinterName), std::end(AppSettings.PrinterName), u'\0');
        std::copy(name.begin(), name.end(), AppSettings.PrinterName);
    }
    std::filesystem::path root;
    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<NImageFile> shown;
    HWND owner = nullptr;
};

TEST_F(EasyPrintTest, PrintersAreOfferedWithoutXpsAndTheSavedOneByItsWholeName)
{
    // Photo is the default printer, which the last check below relies on.
    for (const char* name : {"Office", "Office 2", "XPS Writer", "Photo"})
        cups->AddQueue({name, {}, true, std::string(name) == "Photo"});
    if (!cups->Start())
        GTEST_SKIP() << "no cupsd on this machine";
    // -2 is no index in the list, so a result that was not written would show.
    int selected = -2;
    auto names = EasyPrintPrinterChoices(u"Office", selected);
    ASSERT_EQ(names, (std::vector<std::u16string>{u"Office", u"Office 2", u"Photo"}));
    EXPECT_EQ(selected, 0);
    // The comma operator makes the call first and reads selected afterwards, so the value compared
    // is the one this call has set.
    EXPECT_EQ((EasyPrintPrinterChoices(u"Office 2", selected), selected), 1);
    // A saved name that only begins a printer's name is not that printer: the default is chosen.
    EXPECT_EQ((EasyPrintPrinterChoices(u"Offi", selected), selected), 2);
}

TEST_F(EasyPrintTest, FivePicturesAtSizeFourMakeTwoPagesTheLastWithOneCell)
{
    cups->AddQueue({"Office", {{"printer-resolution", "100dpi"}}, true, true});
    if (!cups->Start())
        GTEST_SKIP() << "no cupsd on this machine";
    Choose(u"Office");
    EasyPrintDlg print(nullptr);
    // 90 x 130 has the proportions of the 9 x 13 cm cell, so the picture needs no turning and its
    // blue reaches the cell's middle.
    for (int i = 0; i < 5; ++i)
        print.fileList.push_back(Picture("p" + std::to_string(i) + ".bmp", 90, 130, RGB(0, 0, 255)));
    print.sizeIndex = 4;
    ASSERT_TRUE(print.PrintPages());
    EXPECT_TRUE(print.printed);
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    // rfind with position 0 looks at the beginning alone, so this asks whether the title starts
    // with the text.
    EXPECT_EQ(PrivateCups::TitleOf(jobs[0]).rfind("Orvanta Vistrel prints /", 0), 0u);
    EXPECT_EQ(tvqtest::ReadPdfFacts(jobs[0]).pages, 2);
    auto second = tvqtest::RenderPdfPage(jobs[0], 2, 20);
    ASSERT_GT(second.width, 0);
    // The bytes of a pixel come as red, green, blue. The limits leave room for small colour shifts
    // in printing and rendering.
    auto blue = [](const unsigned char* p) { return p[2] > 200 && p[0] < 60; };
    // The points are the middles of the page's quarters. Four pictures fill page one, so the fifth
    // lies in the upper left of page two and the quarters beside and below it stay white.
    EXPECT_TRUE(blue(second.At(second.width / 4, second.height / 4)));
    EXPECT_FALSE(blue(second.At(second.width * 3 / 4, second.height / 4)));
    EXPECT_FALSE(blue(second.At(second.width / 4, second.height * 3 / 4)));
    EXPECT_EQ(g_boxes, 0);
}

TEST_F(EasyPrintTest, OptimizedColoursSpreadALowContrastPicture)
{
    cups->AddQueue({"Office", {{"printer-resolution", "100dpi"}}, true, true});
    if (!cups->Start())
        GTEST_SKIP() << "no cupsd on this machine";
    Choose(u"Office");
    // Upright, so that it prints unturned: the top half darker grey than the bottom.
    NImage picture(100, 150, 24, RGB(150, 150, 150));
    picture.FillRect(0, 0, 100, 75, RGB(110, 110, 110));
    std::u16string path = Utf8ToUtf16((root / "flat.bmp").string());
    ASSERT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
    int spread[2] = {};
    // The first pass prints the colours as they are, the second optimised. The first job is still
    // listed in the second pass, so that pass waits for two jobs and reads the last.
    for (const BYTE optimize : {BYTE(0), BYTE(1)})
    {
        EasyPrintDlg print(nullptr);
        print.fileList.push_back(NString(path.c_str()));
        print.shrink = 1;
        print.optimizeColors = optimize;
        ASSERT_TRUE(print.PrintPages());
        auto jobs = cups->WaitForJobs("Office", optimize + 1u);
        ASSERT_EQ(jobs.size(), optimize + 1u);
        auto page = tvqtest::RenderPdfPage(jobs.back(), 1, 20);
        ASSERT_GT(page.width, 0);
        // The green value of the lower half less that of the upper half: 150 - 110 = 40 for the
        // unchanged picture.
        spread[optimize] = page.At(page.width / 2, page.height * 3 / 4)[1] - page.At(page.width / 2, page.height / 4)[1];
    }
    EXPECT_NEAR(spread[0], 40, 8) << "as the file has it";
    EXPECT_GT(spread[1], spread[0] + 20) << "optimised colours stretch the contrast";
}

TEST_F(EasyPrintTest, APortraitPictureTurnsIntoTheLandscapeCell)
{
    cups->AddQueue({"Office", {{"printer-resolution", "100dpi"}}, true, true});
    if (!cups->Start())
        GTEST_SKIP() << "no cupsd on this machine";
    Choose(u"Office");
    // Top half red, bottom half green: turned right, red lies on the right of the cell.
    NImage picture(100, 150, 24, RGB(0, 255, 0));
    picture.FillRect(0, 0, 100, 75, RGB(255, 0, 0));
    std::u16string path = Utf8ToUtf16((root / "portrait.bmp").string());
    ASSERT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
    EasyPrintDlg print(nullptr);
    print.fileList.push_back(NString(path.c_str()));
    // The cells of size 3 are landscape, so the 100 x 150 picture is turned to 150 x 100 and fills
    // its cell exactly.
    print.sizeIndex = 3;
    print.shrink = 1;
    ASSERT_TRUE(print.PrintPages());
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    auto page = tvqtest::RenderPdfPage(jobs[0], 1, 20);
    ASSERT_GT(page.width, 0);
    // The first cell is the upper half of the page, 15 cm wide and 10 cm high, centred.
    int cy = page.height / 4, left = page.width / 2 - page.width / 5, right = page.width / 2 + page.width / 5;
    const unsigned char* l = page.At(left, cy);
    const unsigned char* r = page.At(right, cy);
    EXPECT_GT(l[1], 180); // green at the left
    EXPECT_LT(l[0], 80);
    EXPECT_GT(r[0], 180); // red at the right
    EXPECT_LT(r[1], 80);
}

TEST_F(EasyPrintTest, NothingPrintableOrNoPrinterIsNoPrintAndSaysSo)
{
    cups->AddQueue({"Office", {}, true, true});
    cups->AddQueue({"Closed", {}, false, false});
    if (!cups->Start())
        GTEST_SKIP() << "no cupsd on this machine";
    std::ofstream(root / "broken.jpg") << "not a picture";
    NString broken(Utf8ToUtf16((root / "broken.jpg").string()).c_str());
    {
        // A picture that cannot be loaded gives no page, and a print without pages is none.
        Choose(u"Office");
        EasyPrintDlg print(nullptr);
        print.fileList.push_back(broken);
        EXPECT_FALSE(print.PrintPages());
        EXPECT_FALSE(print.printed);
        // The counter runs on through the three blocks, so each expects one box more than the
        // block before it.
        EXPECT_EQ(g_boxes, 1);
    }
    {
        Choose(u"Closed");
        EasyPrintDlg print(nullptr);
        print.fileList.push_back(Picture("ok.bmp", 20, 20, RGB(1, 2, 3)));
        EXPECT_FALSE(print.PrintPages());
        EXPECT_EQ(g_boxes, 2);
    }
    {
        // The saved printer is gone and there is no other: the message, no job.
        cups->Stop();
        Choose(u"Office");
        EasyPrintDlg print(nullptr);
        print.fileList.push_back(Picture("ok2.bmp", 20, 20, RGB(1, 2, 3)));
        EXPECT_FALSE(print.PrintPages());
        EXPECT_FALSE(print.printed);
        EXPECT_EQ(g_boxes, 3);
    }
    // None of the three attempts may have left a job. The queue is read after the server has
    // stopped.
    EXPECT_TRUE(cups->Jobs("Office").empty());
}

TEST_F(EasyPrintTest, EveryTemporaryRenderingIsDeleted)
{
    // The shown picture has changes: each selected copy of it becomes one rendering, and every
    // rendering made goes when the dialog closes.
    NString path = Picture("shown.bmp", 30, 20, RGB(9, 9, 9));
    ASSERT_EQ(OpenImageFile(shown, TextOf(path), false, false, nullptr, 0), 0);
    CurrentImage = shown.get();
    EasyPrintDlg print(nullptr);
    print.browserOpen = true;
    // The selection holds the shown picture, a folder and a second picture, so both the
    // replacement and the leaving out are tested at once.
    print.browserSelection = {path, NString(Utf8ToUtf16(root.string()).c_str()), Picture("other.bmp", 5, 5, 0)};
    print.shownModified = true;
    print.BuildFileList();
    ASSERT_EQ(print.fileList.size(), 2u); // the folder is left out
    // The file on disk lacks the unsaved changes, so a rendering takes its place in the list. The
    // other picture is printed from its own file and gets no rendering.
    EXPECT_NE(print.fileList[0].Compare(TextOf(path)), 0);
    std::filesystem::path rendering = Utf16ToUtf8(TextOf(print.fileList[0]));
    EXPECT_EQ(rendering.parent_path(), root / "tmp");
    EXPECT_EQ(rendering.filename().string().rfind("orv", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(rendering));
    print.BuildFileList(); // a second rendering
    // Building the list again adds to the temporary files and does not forget the first rendering,
    // which would otherwise stay on the disk.
    ASSERT_EQ(print.temporaryFiles.size(), 2u);
    std::vector<std::filesystem::path> made;
    // The paths are copied beforehand, so that the check does not depend on what the deletion
    // leaves in the list.
    for (auto& t : print.temporaryFiles)
        made.push_back(Utf16ToUtf8(TextOf(t)));
    print.DeleteTemporaryFiles();
    for (auto& m : made)
        EXPECT_FALSE(std::filesystem::exists(m));
    // Searching the folder also finds a rendering that was made but not entered in temporaryFiles.
    size_t left = 0;
    for (auto& e : std::filesystem::directory_iterator(root / "tmp"))
        left += e.path().filename().string().rfind("orv", 0) == 0;
    EXPECT_EQ(left, 0u);
}
} // namespace
