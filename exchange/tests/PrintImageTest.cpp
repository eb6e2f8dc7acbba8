// The classic print: where each style puts the picture, the strips of a picture spread over pages,
// header and footer on the printer's page bitmap, the saved options, and whole jobs read back from
// a print server of the test's own.
#include "app/AppState.h"
#include "base/NRegistry.h"
#include "exchange/PrintImage.h"
#include "exchange/PrintText.h"
#include "image/NImage.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Utf.h"
#include "platform/spool/tests/PdfReadBack.h"
#include "platform/spool/tests/PrivateCups.h"
#include "platform/user/tests/InputTestSupport.h"
#include "viewer/AnimationBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace
{
using tvqtest::PrivateCups;

// Checks PlacePicture against a table of hand-worked pages. The expected numbers are written as
// sums, so the margin, the free space and the picture size behind each offset stay visible.
// Coordinates count printer pixels from the page's top left corner and may be negative where the
// picture is larger than the page.
TEST(PrintPlacement, EachStylePutsThePictureOnThePage)
{
    struct Case
    {
        const char* what;
        PrintPlacementInput in;
        PrintPlacement expected;
    };
    // The common page is 2400 x 3400 pixels at 300 dpi. At its own 100 dpi the picture of 1200 x
    // 800 would print three times larger, as 3600 x 2400. Each block below takes a fresh copy, so
    // changes made for one group of cases don't leak into the next.
    auto base = []
    {
        PrintPlacementInput in;
        in.horzRes = 2400, in.vertRes = 3400, in.dpiX = in.dpiY = 300;
        in.pictureWidth = 1200, in.pictureHeight = 800, in.resolutionX = in.resolutionY = 100;
        return in;
    };
    std::vector<Case> cases;
    {
        // Header and footer leave 3200 of 3400 rows. Width allows a factor of 2400 / 1200 = 2 and
        // height one of 3200 / 800 = 4; the smaller wins, giving 2400 x 1600. Centred, it starts
        // at 100 + 800 = 900; not centred, directly under the header at 100.
        auto in = base();
        in.headerHeight = 100, in.footerHeight = 100;
        cases.push_back({"fit, centred between header and footer", in, {true, 0, 100 + (3200 - 1600) / 2, 2400, 1600}});
        in.centerH = in.centerV = false;
        cases.push_back({"fit, not centred", in, {true, 0, 100, 2400, 1600}});
        in.style = 1;
        cases.push_back({"stretched over the free page", in, {true, 0, 100, 2400, 3200}});
    }
    {
        auto in = base();
        // The offsets are expected to follow the unscaled 3600 x 2400, which gives x = -600 and y
        // = 500, while the percentages act on the drawn size alone: 50% of 3600 is 1800 and 200%
        // of 2400 is 4800.
        in.style = 2, in.scaleX = 50, in.scaleY = 200;
        // At its own size: 1200 px at 100 dpi is 12 inches of 300 printer pixels.
        cases.push_back({"scaled", in, {true, (2400 - 3600) / 2, (3400 - 2400) / 2, 1800, 4800}});
    }
    {
        auto in = base();
        // Specified sizes are held in hundredths of the unit, so 1000 means 10.00. In inches that
        // is 10 * 300 = 3000 pixels. In centimetres it is 10 / 2.54 * 300 = 1181.1, and for the
        // height 590.55; both are cut to whole pixels, not rounded, hence 590.
        in.style = 3, in.specifiedWidth = 1000, in.specifiedHeight = 500, in.unit = 1; // 10 x 5 inches
        cases.push_back({"specified in inches", in, {true, (2400 - 3000) / 2, (3400 - 1500) / 2, 3000, 1500}});
        in.unit = 0; // 10 x 5 centimetres
        cases.push_back({"specified in centimetres", in, {true, (2400 - 1181) / 2, (3400 - 590) / 2, 1181, 590}});
        // A missing dimension must give draw = false with every other field zero, not a size
        // worked out from the picture's proportions.
        in.specifiedHeight = 0;
        cases.push_back({"specified without a height draws nothing", in, {false, 0, 0, 0, 0}});
    }
    {
        // Landscape: the page is wider, the turned header and footer are margins at the sides.
        auto in = base();
        // The side margins leave 3400 - 100 - 60 = 3240 columns. The picture of 800 x 1200 is
        // limited by the height, 2400 / 1200 = 2, so it becomes 1600 x 2400 and starts at 60 + 820
        // = 880.
        in.landscape = true, in.horzRes = 3400, in.vertRes = 2400, in.rightMargin = 100, in.leftMargin = 60;
        in.pictureWidth = 800, in.pictureHeight = 1200;
        cases.push_back({"landscape fit", in, {true, 60 + (3240 - 1600) / 2, 0, 1600, 2400}});
        // On a turned page centerV governs the horizontal place, because the reader's vertical
        // runs along the page width. Without it the picture sits against the right margin, the
        // header's side: 3400 - 2400 - 100 = 900. centerH is still set and centres along y, giving
        // -600.
        in.style = 2, in.centerV = false;
        cases.push_back({"landscape scaled, not centred vertically", in, {true, 3400 - 2400 - 100, (2400 - 3600) / 2, 2400, 3600}});
    }
    for (const Case& c : cases)
    {
        PrintPlacement p = PlacePicture(c.in);
        EXPECT_EQ(p.draw, c.expected.draw) << c.what;
        EXPECT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_EQ(p.y, c.expected.y) << c.what;
        EXPECT_EQ(p.width, c.expected.width) << c.what;
        EXPECT_EQ(p.height, c.expected.height) << c.what;
    }
    // Inches print 2.54 times larger than the same numbers in centimetres.
    auto in = base();
    // The unit is left at its default here, which has to be centimetres for the ratio to hold:
    // 3000 / 1181 = 2.5402. The tolerance covers the fraction lost when the centimetre width is
    // cut to whole pixels.
    in.style = 3, in.specifiedWidth = 1000, in.specifiedHeight = 1000;
    int cm = PlacePicture(in).width;
    in.unit = 1;
    EXPECT_NEAR(double(PlacePicture(in).width) / cm, 2.54, 0.01);
}

// PlanStrips cuts a picture along one axis, its width in style 5 and its height in style 4. The
// printed length is pixels * 600 / 100 here, the page count is that length over the page side
// rounded up, and the strip length is the number of picture pixels that fill one page side.
TEST(PrintStrips, APictureSpreadOverPagesTakesWholeStripsAndNoBlankPage)
{
    struct Case
    {
        int style;
        bool landscape;
        int horzRes, vertRes, width, height;
        double printed;
        // Worked for the first row: 1200 * 6 = 7200 printer pixels over a page side of 4800 is
        // 1.5, so two pages, each taking 4800 / 6 = 800 picture pixels. In the style 4 rows the
        // side is 6800, and 6800 / 6 = 1133.3 is cut to 1133.
        int pages, strip;
    } cases[] = {
        {5, false, 4800, 6800, 1200, 800, 7200, 2, 800},  // 1.5 pages
        {5, false, 4800, 6800, 800, 800, 4800, 1, 800},   // exactly one page
        {5, false, 4800, 6800, 1600, 800, 9600, 2, 800},  // exactly two: no blank third
        {4, false, 4800, 6800, 800, 2000, 12000, 2, 1133}, // down the page length 6800
        {4, true, 6800, 4800, 800, 2000, 12000, 2, 1133},  // landscape: the length is the width
        {5, true, 6800, 4800, 1200, 800, 7200, 2, 800},
    };
    for (const auto& c : cases)
    {
        PrintStrips s = PlanStrips(c.style, c.landscape, c.horzRes, c.vertRes, 600, 600, c.width, c.height, 100, 100);
        EXPECT_DOUBLE_EQ(s.printedLength, c.printed);
        EXPECT_EQ(s.pages, c.pages) << c.width << "x" << c.height;
        EXPECT_EQ(s.stripLength, c.strip) << c.width << "x" << c.height;
    }
    // A page without any size must give no pages, so the division by the page side may not be
    // reached with zero.
    EXPECT_EQ(PlanStrips(5, false, 0, 0, 600, 600, 100, 100, 96, 96).pages, 0);
}

// A private registry, print server and shown picture for each test.
class ClassicPrintTest : public ::testing::Test
{
protected:
    // The order matters: the private folder has to exist and XDG_CONFIG_HOME has to point into it
    // before a test saves or loads options, or the user's own settings would be touched.
    // PrintSettings is a global, so it is set back to defaults to keep one test's choices out of
    // the next.
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tvq-classic-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "config");
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        cups = std::make_unique<PrivateCups>(root / "cups");
        PrintSettings = PrintSettingsRecord{};
        RegisterBuiltInFormats();
    }
    // CurrentImage only borrows the object that shown owns, so it is cleared before the owner lets
    // go. The registry is flushed and the server ended while their folders still exist; removing
    // the root comes last.
    void TearDown() override
    {
        CurrentImage = nullptr;
        shown.reset();
        RegFlushKey(HKEY_CURRENT_USER);
        cups.reset();
        std::filesystem::remove_all(root);
    }
    // The queue has to be added before the server starts. A false result makes the calling test
    // skip itself, so machines without a print server don't report failures. At the default 100
    // dpi an A4 page is 827 x 1169 pixels, which keeps page bitmaps small and the numbers in the
    // tests easy to follow.
    bool StartServer(std::vector<std::pair<std::string, std::string>> options = {{"printer-resolution", "100dpi"}})
    {
        cups->AddQueue({"Office", options, true, true});
        return cups->Start();
    }
    // The shown picture: a file of that colour, opened as the viewer opens it.
    void Show(const std::string& name, int width, int height, COLORREF colour, int bits = 24)
    {
        NImage picture(width, height, bits, colour);
        ASSERT_TRUE(picture.valid);
        std::u16string path = Utf8ToUtf16((root / name).string());
        ASSERT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
        ASSERT_EQ(OpenImageFile(shown, path.c_str(), false, false, nullptr, 0), 0);
        CurrentImage = shown.get();
    }
    std::filesystem::path root;
    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<NImageFile> shown;
};

// Saves, wipes the global record and loads it again, so each matching value must have come from
// the registry and not from memory. CenterImageV is never set above; its 1 shows that an untouched
// default survives the round trip too.
TEST_F(ClassicPrintTest, TheSavedOptionsReadBack)
{
    PrintSettingsRecord& s = PrintSettings;
    std::u16string name = u"Office";
    // The copy brings no terminator along; the text ends properly because the rest of the array in
    // the fresh record is zero.
    std::copy(name.begin(), name.end(), s.PrinterName);
    s.Style = 3, s.Orientation = 1, s.CenterImageH = 0, s.SpecifiedWidth = 2000, s.SpecifiedHeight = 1500;
    s.SpecifiedUnit = 1, s.WriteHeader = 1, s.WriteFooter = 0, s.FontSizeHeader = 30, s.FontColorFooter = 0x123456;
    std::u16string header = u"Holiday";
    std::copy(header.begin(), header.end(), s.Header);
    s.FontHeader.lfWeight = 700;
    std::u16string face = u"Liberation Sans";
    std::copy(face.begin(), face.end(), s.FontHeader.lfFaceName);
    CPrintImage::SavePrintSettings();
    PrintSettings = PrintSettingsRecord{};
    CPrintImage::LoadPrintSettings();
    EXPECT_EQ(std::u16string(PrintSettings.PrinterName), u"Office");
    EXPECT_EQ(PrintSettings.Style, 3);
    EXPECT_EQ(PrintSettings.Orientation, 1);
    EXPECT_EQ(PrintSettings.CenterImageH, 0);
    EXPECT_EQ(PrintSettings.CenterImageV, 1);
    EXPECT_EQ(PrintSettings.SpecifiedWidth, 2000);
    EXPECT_EQ(PrintSettings.SpecifiedHeight, 1500);
    EXPECT_EQ(PrintSettings.SpecifiedUnit, 1);
    EXPECT_EQ(PrintSettings.WriteHeader, 1);
    EXPECT_EQ(PrintSettings.WriteFooter, 0);
    EXPECT_EQ(PrintSettings.FontSizeHeader, 30);
    EXPECT_EQ(PrintSettings.FontColorFooter, 0x123456u);
    EXPECT_EQ(std::u16string(PrintSettings.Header), u"Holiday");
    EXPECT_EQ(PrintSettings.FontHeader.lfWeight, 700);
    EXPECT_EQ(std::u16string(PrintSettings.FontHeader.lfFaceName), u"Liberation Sans");
    NRegistry r(HKEY_CURRENT_USER);
    // These read the stored values by their own names. A round trip alone would still pass if a
    // value were renamed on both the saving and the loading side, yet options saved earlier would
    // then be lost. The default of -1 makes a missing value fail.
    EXPECT_EQ(r.ReadInt(u"Software\\Orvanta\\Orvanta Vistrel Quelt 27", u"PrinterStyle", -1), 3);
    EXPECT_EQ(r.ReadInt(u"Software\\Orvanta\\Orvanta Vistrel Quelt 27", u"PrinterFontHeaderWeight", -1), 700);
}

// The colours of a page bitmap: whether any pixel of the rectangle has the colour.
bool HasColour(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    HBITMAP page = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section; for another bitmap it reports a
    // smaller size, and then there are no bits to read.
    if (GetObjectW(page, sizeof(section), &section) != sizeof(section))
        return false;
    auto* bits = static_cast<const BYTE*>(section.dsBm.bmBits);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
        {
            // Pixels are four bytes with blue first, so the bytes are swapped for RGB. Row 0 is
            // taken as the top of the page.
            const BYTE* p = bits + static_cast<size_t>(y) * section.dsBm.bmWidthBytes + x * 4;
            if (RGB(p[2], p[1], p[0]) == colour)
                return true;
        }
    return false;
}

// Draws pages directly into the printer's bitmap and sends no job. Header, footer and picture each
// have a pure colour of their own, so every band is tested twice: its colour occurs inside, and it
// occurs nowhere outside.
TEST_F(ClassicPrintTest, HeaderAndFooterTakeTheirBandsInPortraitAndTheSidesInLandscape)
{
    if (!StartServer())
        GTEST_SKIP() << "no cupsd on this machine";
    Show("green.bmp", 300, 200, RGB(0, 255, 0));
    PrintSettings.WriteHeader = 1, PrintSettings.WriteFooter = 1;
    std::u16string header = u"HEADER TEXT";
    std::copy(header.begin(), header.end(), PrintSettings.Header);
    PrintSettings.FontColorHeader = RGB(255, 0, 0), PrintSettings.FontColorFooter = RGB(0, 0, 255);
    CPrintImage print;
    ASSERT_TRUE(print.CreatePrinterDC(nullptr, false, u"Office"));
    HDC dc = print.GetPrinterDC();
    int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES); // 827 x 1169
    print.DrawPage(dc, 1, 1);
    EXPECT_GT(print.headerHeight, 10);
    EXPECT_GT(print.footerHeight, 5);
    EXPECT_TRUE(HasColour(dc, 0, 0, w, print.headerHeight, RGB(255, 0, 0)));
    EXPECT_FALSE(HasColour(dc, 0, print.headerHeight, w, h, RGB(255, 0, 0)));
    EXPECT_TRUE(HasColour(dc, 0, h - print.footerHeight, w, h, RGB(0, 0, 255)));
    EXPECT_FALSE(HasColour(dc, 0, 0, w, h - print.footerHeight, RGB(0, 0, 255)));
    // A rectangle of one pixel in the middle of the page. The picture of 300 x 200 is widened to
    // 827 x 551 and centred, so the middle falls well inside it.
    EXPECT_TRUE(HasColour(dc, w / 2, h / 2, w / 2 + 1, h / 2 + 1, RGB(0, 255, 0)));
    EXPECT_FALSE(HasColour(dc, 0, 0, w, print.headerHeight, RGB(0, 255, 0)));

    // Landscape: the header runs down the right edge, the footer down the left, the picture turned
    // between them; the shown picture is upright again afterwards.
    PrintSettings.Orientation = 1;
    // The portrait page is still in the bitmap. Without wiping it, the old header and footer would
    // make the checks for absent colours fail below.
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    print.DrawPage(dc, 1, 1);
    // A fixed width that has to hold a whole turned band. The bitmap keeps its 827 x 1169 pixels,
    // as w and h are not read again: the contents are turned, not the paper.
    int band = 60;
    EXPECT_TRUE(HasColour(dc, w - band, 0, w, h, RGB(255, 0, 0)));
    EXPECT_FALSE(HasColour(dc, 0, 0, w - band, h, RGB(255, 0, 0)));
    EXPECT_TRUE(HasColour(dc, 0, 0, band, h, RGB(0, 0, 255)));
    EXPECT_FALSE(HasColour(dc, band, 0, w, h, RGB(0, 0, 255)));
    EXPECT_TRUE(HasColour(dc, w / 2, h / 2, w / 2 + 1, h / 2 + 1, RGB(0, 255, 0)));
    // The picture is turned for the landscape page, so a forgotten turn back would leave 200 x 300
    // here and show the viewer a picture on its side.
    EXPECT_EQ(CurrentImage->image.width, 300);
    EXPECT_EQ(CurrentImage->image.height, 200);
}

// Runs a whole job: the page goes through the print server, and the PDF that arrives is measured
// and rendered. The picture of 400 x 300 fills the page width and about half its height, which
// leaves white above and below.
TEST_F(ClassicPrintTest, TheShownPicturePrintsAsOnePdfPageOnWhite)
{
    if (!StartServer())
        GTEST_SKIP() << "no cupsd on this machine";
    Show("red.bmp", 400, 300, RGB(255, 0, 0));
    PrintSettings.WriteFooter = 0;
    CPrintImage::SavePrintSettings();
    CPrintImage print;
    ASSERT_TRUE(print.CreatePrinterDC(nullptr, false, u"Office"));
    EXPECT_EQ(print.PrintCurrentImage(nullptr, true), 1);
    print.ReleaseDC();
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(PrivateCups::TitleOf(jobs[0]), "Orvanta Vistrel prints red.bmp");
    auto facts = tvqtest::ReadPdfFacts(jobs[0]);
    EXPECT_EQ(facts.pages, 1);
    // A4 is 210 mm wide, and 210 / 25.4 * 72 = 595.28 points.
    EXPECT_NEAR(facts.width, 595.28, 0.5);
    auto page = tvqtest::RenderPdfPage(jobs[0], 1, 20);
    ASSERT_GT(page.width, 0);
    // The bytes are red, green and blue. Limits are used instead of exact values, since rendering
    // may shift a colour slightly.
    const unsigned char* middle = page.At(page.width / 2, page.height / 2);
    EXPECT_GT(middle[0], 200);
    EXPECT_LT(middle[1], 60);
    const unsigned char* corner = page.At(2, 2);
    // Green tells white from the red picture, in which it is near zero; the red byte would be high
    // in both.
    EXPECT_GT(corner[1], 200); // white above the centred picture
    // The flag must be down again once the print returns, here after success and in the last test
    // after a failure.
    EXPECT_EQ(PrintingInProgress, 0);
}

TEST_F(ClassicPrintTest, ATransparentGifPrintsOnWhiteAndStaysAsItWas)
{
    if (!StartServer())
        GTEST_SKIP() << "no cupsd on this machine";
    // An indexed picture whose left half is the transparent entry (magenta when read).
    BYTE palette[768] = {255, 0, 255, 0, 0, 255};
    NImage picture(40, 20, 8, RGB(0, 0, 0), palette);
    ASSERT_TRUE(picture.valid);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            picture.Row(y)[x] = x < 20 ? 0 : 1;
    picture.hasTransparency = 1, picture.transparentIndex = 0, picture.transparentColor = RGB(255, 0, 255);
    std::u16string path = Utf8ToUtf16((root / "keyed.gif").string());
    ASSERT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
    ASSERT_EQ(OpenImageFile(shown, path.c_str(), false, false, nullptr, 0), 0);
    CurrentImage = shown.get();
    // Makes sure the transparent entry survived saving and opening. Without it the print would
    // have nothing to replace and the later checks would mean little.
    ASSERT_TRUE(CurrentImage->image.hasTransparency);
    NImage before;
    ASSERT_TRUE(before.CopyFrom(CurrentImage->image));
    // Compares the raw rows as well as the format. The stride of the first picture serves for
    // both, which holds because width and bit depth were found equal before the rows are read.
    auto same = [&](const NImage& a, const NImage& b)
    {
        if (a.width != b.width || a.height != b.height || a.bitCount != b.bitCount ||
            a.hasTransparency != b.hasTransparency)
            return false;
        for (int r = 0; r < a.height; ++r)
            if (std::memcmp(a.Row(r), b.Row(r), a.stride) != 0)
                return false;
        return true;
    };

    PrintSettings.WriteFooter = 0;
    CPrintImage::SavePrintSettings();
    CPrintImage print;
    ASSERT_TRUE(print.CreatePrinterDC(nullptr, false, u"Office"));
    EXPECT_EQ(print.PrintCurrentImage(nullptr, true), 1);
    print.ReleaseDC();
    EXPECT_TRUE(same(CurrentImage->image, before));
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    auto page = tvqtest::RenderPdfPage(jobs[0], 1, 20);
    ASSERT_GT(page.width, 0);
    // The picture of 40 x 20 fills the page width, so a quarter of the way across lies in its
    // transparent half and three quarters lies in the blue one. Green separates white from
    // magenta, as both have full red and blue.
    const unsigned char* left = page.At(page.width / 4, page.height / 2);
    const unsigned char* right = page.At(page.width * 3 / 4, page.height / 2);
    EXPECT_GT(left[0], 200);
    EXPECT_GT(left[1], 200); // white, not magenta
    EXPECT_LT(right[0], 60);
    EXPECT_GT(right[2], 200); // blue
}

TEST_F(ClassicPrintTest, EveryPageOfAMultiPageFileGetsItsPageAndFooter)
{
    if (!StartServer())
        GTEST_SKIP() << "no cupsd on this machine";
    std::u16string path = Utf8ToUtf16((root / "pages.tif").string());
    {
        // The writer lives in this inner block, so it is gone before the file is opened for
        // reading. The page count is set before BeginMultiPage, and the picture given there is not
        // a page of its own: all ten come from AddPage, which needs writePageIndex, counted from
        // 0, set each time.
        auto writer = CreateImageFileWriter(41);
        ASSERT_TRUE(writer);
        writer->writePageCount = 10;
        NImage first(60, 40, 24, RGB(0, 0, 250));
        ASSERT_EQ(writer->BeginMultiPage(path.c_str(), &first), 0);
        for (int i = 0; i < 10; ++i)
        {
            // The colour moves from blue to red in steps of 25, from (0, 0, 250) on the first page
            // to (225, 0, 25) on the tenth, so a page printed from the wrong frame shows.
            NImage page(60, 40, 24, RGB(i * 25, 0, 250 - i * 25));
            writer->writePageIndex = i;
            ASSERT_EQ(writer->AddPage(&page), 0);
        }
        ASSERT_EQ(writer->EndMultiPage(), 0);
    }
    ASSERT_EQ(OpenImageFile(shown, path.c_str(), false, false, nullptr, 0), 0);
    CurrentImage = shown.get();
    ASSERT_EQ(CurrentImage->GetPageCount(), 10u);
    AnimationBar frames;
    frames.Init(41, 10, nullptr, 0, false, false);

    PrintSettings.MultiPagePrintAllPages = 1;
    PrintSettings.WriteFooter = 1, PrintSettings.WriteFilename = 1;
    CPrintImage::SavePrintSettings();
    CPrintImage print;
    // Page numbers count from 1 and are dropped when there is only one page. The spaces around the
    // text are part of the result.
    EXPECT_EQ(print.FooterText(1, 10).Compare(u" pages.tif  (1/10) "), 0);
    EXPECT_EQ(print.FooterText(10, 10).Compare(u" pages.tif  (10/10) "), 0);
    EXPECT_EQ(print.FooterText(1, 1).Compare(u" pages.tif "), 0);
    ASSERT_TRUE(print.CreatePrinterDC(nullptr, false, u"Office"));
    EXPECT_EQ(print.PrintCurrentImage(nullptr, true, &frames), 1);
    print.ReleaseDC();
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(tvqtest::ReadPdfFacts(jobs[0]).pages, 10);
    auto first = tvqtest::RenderPdfPage(jobs[0], 1, 20), last = tvqtest::RenderPdfPage(jobs[0], 10, 20);
    ASSERT_GT(first.width, 0);
    ASSERT_GT(last.width, 0);
    // Red is 0 on the first page and 225 on the last. Printing the same frame ten times would
    // still give ten pages, but one of these two checks would fail.
    EXPECT_LT(first.At(first.width / 2, first.height / 2)[0], 40);   // page 1: blue
    EXPECT_GT(last.At(last.width / 2, last.height / 2)[0], 180);     // page 10: red
}

TEST_F(ClassicPrintTest, AStripPrintTakesAsManyPagesAsThePictureIsLong)
{
    // 100 dpi paper: A4 is 827 pixels wide; a picture of 1654 pixels at 100 dpi is two pages exactly.
    if (!StartServer())
        GTEST_SKIP() << "no cupsd on this machine";
    Show("wide.bmp", 1654, 100, RGB(0, 0, 255));
    // The resolution is set on the opened picture because the printed length depends on it: 1654 *
    // 100 / 100 = 1654 pixels, cut into two strips of 827. Being exactly two pages, it also shows
    // that no blank third one is printed.
    CurrentImage->image.dpiX = CurrentImage->image.dpiY = 100;
    PrintSettings.Style = 5;
    CPrintImage::SavePrintSettings();
    CPrintImage print;
    ASSERT_TRUE(print.CreatePrinterDC(nullptr, false, u"Office"));
    EXPECT_EQ(print.PrintCurrentImage(nullptr, true), 1);
    print.ReleaseDC();
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(tvqtest::ReadPdfFacts(jobs[0]).pages, 2);
}

// The owner of the program's message boxes in these tests: it answers each one with OK.
int g_boxesAnswered = 0;
LRESULT CALLBACK AnsweringOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A modal dialog sends this message to its owner when its queue runs empty, with its own
    // window in lParam. The OK is posted, not sent, so the box handles it in its own loop after
    // this call has returned.
    if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX)
    {
        ++g_boxesAnswered;
        PostMessageW(reinterpret_cast<HWND>(lParam), WM_COMMAND, IDOK, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(ClassicPrintTest, APrinterGoneBeforeThePrintGivesTheMessageAndNoPrint)
{
    if (!StartServer())
        GTEST_SKIP() << "no cupsd on this machine";
    // A window class can be registered only once in a process, so the static keeps the result when
    // the test is repeated.
    static bool registered = tvqtest::RegisterTestClass(u"TvqPrintBoxOwner", AnsweringOwnerProc);
    ASSERT_TRUE(registered);
    HWND owner = tvqtest::MakeTopWindow(u"TvqPrintBoxOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    // The print gets no window of its own, so the message box finds its owner through this global.
    // Without it the box would wait for a user.
    MainHwnd = owner;
    g_boxesAnswered = 0;
    Show("red.bmp", 40, 30, RGB(255, 0, 0));
    NImage before;
    ASSERT_TRUE(before.CopyFrom(CurrentImage->image));
    CPrintImage print;
    ASSERT_TRUE(print.CreatePrinterDC(nullptr, false, u"Office"));
    // The server stops only after the device context was made, so the failure is met by the print
    // itself and not by CreatePrinterDC.
    cups->Stop();
    EXPECT_EQ(print.PrintCurrentImage(nullptr, true), 0);
    EXPECT_EQ(g_boxesAnswered, 1);
    // A failed print gives up its device context, so the next attempt has to create one again.
    EXPECT_EQ(print.GetPrinterDC(), nullptr);
    EXPECT_EQ(PrintingInProgress, 0);
    EXPECT_TRUE(CurrentImage->image.IsIdentical(before));
    MainHwnd = nullptr;
    DestroyWindow(owner);
}
} // namespace
