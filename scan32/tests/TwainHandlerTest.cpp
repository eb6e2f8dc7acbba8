// The handler without a scanner: pages given to it as a source would deliver them, saved, named,
// joined and announced to a stand-in main window, its reports taken from the message boxes; and the
// session's states with SANE's test backend in this process.
#include "scan32/tests/ScanTestSupport.h"

#include "base/NLogMessage.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/gdi/PictureLimits.h"
#include "scan32/CTwainHandler.h"

#include <gtest/gtest.h>

namespace
{
// Drives CTwainHandler through its public calls and checks what it leaves behind. The fixture
// routes message boxes into g_reports through TakeReport and sets up a scratch home, an output
// folder and a test main window. A typical test calls SetOutput, hands a ScanPage with its
// TW_IMAGEINFO to OnImageReceived, calls OnTransfersDone if pages are to be joined, then compares
// PageList, the files in the folder, g_reports and, after Pump, the announcements. The last test
// walks a real session from Open to Close instead. g_reports is shared by the whole process, so
// SetUp empties it, as do tests that count reports case by case.
std::vector<std::u16string> g_reports;

// Answers IDOK at once, so the code that shows a box carries on as if the user had confirmed it;
// the caption is dropped and just the text is kept.
int TakeReport(const WCHAR*, const WCHAR* text)
{
    g_reports.push_back(text);
    return IDOK;
}

class TwainHandler : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterBuiltInFormats(); }
    void SetUp() override
    {
        g_reports.clear();
        // The setter hands back the presenter it replaces. TearDown needs that value, otherwise
        // boxes of later tests in this process would still end in g_reports.
        previous = SetNMessageBoxPresenter(TakeReport);
        std::filesystem::create_directories(out);
    }
    void TearDown() override { SetNMessageBoxPresenter(previous); }

    // Converts to UTF-8 so that the expected texts can be narrow literals and a failed comparison
    // prints readable text.
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> texts;
        for (const std::u16string& report : g_reports)
            texts.push_back(Utf16ToUtf8(report));
        return texts;
    }

    // Must stay the first of these members: main and out are initialised from home, and members
    // are constructed in the order of their declaration.
    scantest::ScanHome home;
    scantest::MainWindowStandIn main{home};
    std::string out = home.Native("out");
    CTwainHandler handler;
    NMessageBoxPresenter previous = nullptr;
};

// A page of 8 x 2 pixels of the depth whose rows count up from 0 in every byte.
ScanPage CountingPage(int bitCount, int pelsPerMeter = 3779)
{
    ScanPage page;
    page.width = 8;
    page.height = 2;
    page.bitCount = bitCount;
    page.xPelsPerMeter = page.yPelsPerMeter = pelsPerMeter;
    // The buffer holds exactly two strides, so removing a single byte is enough to make the page
    // too short for its header.
    page.rows.resize(DibStride(8, bitCount) * 2);
    // Byte i holds i * 17 modulo 256: 0x00, 0x11, 0x22 up to 0xFF at byte 15, then 272 wraps to
    // 0x10 at byte 16.
    for (size_t i = 0; i < page.rows.size(); ++i)
        page.rows[i] = static_cast<BYTE>(i * 17);
    return page;
}

// Builds a header that agrees with the page. Tests that need a disagreement change BitsPerPixel in
// the result and leave the page alone.
TW_IMAGEINFO InfoOf(const ScanPage& page)
{
    TW_IMAGEINFO info;
    info.ImageWidth = page.width;
    info.ImageLength = page.height;
    info.BitsPerPixel = static_cast<int16_t>(page.bitCount);
    return info;
}

TEST(ScanFileNames, FollowTheFolderTheFormatAndTheCounter)
{
    // The third field of SYSTEMTIME is the day of the week, so 2 is Tuesday and the 7 after it is
    // the day of the month.
    const SYSTEMTIME july{2026, 7, 2, 7, 9, 5, 3, 0};
    // The counter is padded to three digits but not cut, so 1 gives 001 and 1000 stays 1000. A
    // slash at the end of the folder is not doubled, formats 2 and 3 share the extension pdf, and
    // the unlisted format 7 leaves a name that ends in its dot.
    struct Case
    {
        const char16_t* folder;
        int format;
        int counter;
        const char16_t* expected;
    } cases[] = {
        {u"/scans", 0, 1, u"/scans/TVQ Scan - 2026.07.07 09.05.03 - 001.png"},
        {u"/scans/", 1, 2, u"/scans/TVQ Scan - 2026.07.07 09.05.03 - 002.jpg"},
        {u"/scans", 2, 10, u"/scans/TVQ Scan - 2026.07.07 09.05.03 - 010.pdf"},
        {u"/scans", 3, 1000, u"/scans/TVQ Scan - 2026.07.07 09.05.03 - 1000.pdf"},
        {u"/scans", 7, 3, u"/scans/TVQ Scan - 2026.07.07 09.05.03 - 003."},
        {u"", 0, 1, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanFileName(c.folder, c.format, july, c.counter), c.expected) << Utf16ToUtf8(c.expected);
}

// One handler takes the four pages in turn, each is written as PNG and read back, so the palette
// and the resolution are checked as they arrive in the file.
TEST_F(TwainHandler, EachDepthIsSavedWithItsPaletteAndResolution)
{
    struct Case
    {
        int bitCount;
        int pelsPerMeter;
        BYTE firstGrey, secondGrey; // of the top row's first two pixels
        // Pixels per metre times 0.0254, rounded: 3779 gives 95.99, so 96, and 11811 gives
        // 299.999, so 300. A page with 0 is expected to come out as 96.
        uint32_t dpi;
    } cases[] = {
        // Row bytes 0x22 and 0x33 of the top row (the second of the two).
        {1, 3779, 0, 0, 96},    // 0x22 = 0010 0010: black, black
        {4, 3779, 34, 34, 96},  // 0x22: indexes 2 and 2 of the ramp 0, 17, ...
        {8, 0, 34, 51, 96},     // 8 bits: grey = index; no resolution given
        {8, 11811, 34, 51, 300},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bitCount);
        handler.SetOutput(kScanOutputPng, Utf8ToUtf16(out));
        ScanPage page = CountingPage(c.bitCount, c.pelsPerMeter);
        // The top row is the second bottom-up row: its first bytes become 0x22, 0x33 ...
        const size_t stride = DibStride(8, c.bitCount);
        for (size_t i = 0; i < stride; ++i)
            page.rows[stride + i] = static_cast<BYTE>(0x22 + 0x11 * i);
        handler.OnImageReceived(&page, InfoOf(page));
        // The handler is not reset between cases and its list grows, so back() is the page just
        // received. An empty list stops the test here, before back() would be undefined.
        ASSERT_FALSE(handler.PageList().empty());
        NImage image;
        ASSERT_EQ(LoadImageFile(&image, handler.PageList().back().c_str(), false, true, nullptr, kFileTypeUnknown), 0);
        // Asks for the row in 24 bits, where pixel n starts at byte 3 * n. Bytes 0 and 3 are
        // therefore one channel of the first two pixels, which is enough because grey has equal
        // channels. The unique_ptr frees the returned array.
        std::unique_ptr<BYTE[]> top(image.CopyRowAs(24, 1));
        EXPECT_EQ(top[0], c.firstGrey);
        EXPECT_EQ(top[3], c.secondGrey);
        EXPECT_EQ(image.dpiX, c.dpi);
        EXPECT_EQ(image.dpiY, c.dpi);
    }
    EXPECT_TRUE(g_reports.empty());
    // The announcements reach the window through its message queue, so they must be pumped before
    // they are counted; one is expected for each of the four cases.
    main.Pump();
    EXPECT_EQ(main.announced.size(), 4u);
}

TEST(ScanPalettes, BlackForZeroAndGreyRamps)
{
    // The grey step is 255 / (2^bits - 1) in whole numbers: 85 for 2 bits, 17 for 4 bits, and 36
    // for 3 bits, whose last entry is thus 7 * 36 = 252 and not 255. Entries past the ramp, such
    // as entry 16 at 4 bits, are black, and so are those checked for the depths 0, 16 and 24.
    struct Case
    {
        int bits;
        int entry;
        BYTE grey;
    } cases[] = {{1, 0, 0},    {1, 1, 255},  {1, 2, 0},     {2, 1, 85},  {2, 3, 255}, {3, 7, 252},
                 {4, 1, 17},   {4, 15, 255}, {4, 16, 0},    {8, 0, 0},   {8, 200, 200}, {8, 255, 255},
                 {16, 1, 0},   {24, 255, 0}, {0, 1, 0}};
    for (const Case& c : cases)
    {
        BYTE palette[768];
        // Fills the 256 entries of three bytes with a value that no case expects, so an entry that
        // ScanPalette leaves untouched fails the check instead of passing as black.
        std::memset(palette, 0x5A, sizeof palette);
        ScanPalette(c.bits, palette);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(palette[3 * c.entry + k], c.grey) << c.bits << " bits, entry " << c.entry;
    }
}

TEST_F(TwainHandler, PagesTheHandlerCannotTakeAreReportedAndNeverAnnounced)
{
    handler.SetOutput(kScanOutputPng, Utf8ToUtf16(out));
    ScanPage deep = CountingPage(8);
    TW_IMAGEINFO deepInfo = InfoOf(deep);
    // Just the header claims 48 bits while the page has 8. The report names 48, so the check goes
    // by the header.
    deepInfo.BitsPerPixel = 48;
    handler.OnImageReceived(&deep, deepInfo);
    // Rows shorter than the header claims, and a header that disagrees with the page.
    ScanPage shorter = CountingPage(24);
    shorter.rows.resize(shorter.rows.size() - 1);
    handler.OnImageReceived(&shorter, InfoOf(shorter));
    ScanPage other = CountingPage(8);
    TW_IMAGEINFO otherInfo = InfoOf(other);
    // The page has 8 bits and its header says 24. The expected text ends in 24, which again is the
    // header's depth, so this report reads the same as the one for the short page.
    otherInfo.BitsPerPixel = 24;
    handler.OnImageReceived(&other, otherInfo);
    // A null page is ignored without a report: four calls leave three texts.
    handler.OnImageReceived(nullptr, otherInfo);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Bitdepth > 32 not supported! Bpp = 48",
                                                   "No img Create Scan! 8 x 2 x 24", "No img Create Scan! 8 x 2 x 24"}));
    EXPECT_TRUE(handler.PageList().empty());
    EXPECT_TRUE(scantest::FilesIn(out).empty());
    // Pumped first, so that an announcement posted by mistake would have arrived before the list
    // is found empty.
    main.Pump();
    EXPECT_TRUE(main.announced.empty());
}

// A page whose save fails still has its name in PageList, which the check on the first entry after
// the loop depends on. What must stay away is the file, the announcement and the path in the
// configuration.
TEST_F(TwainHandler, AFailedSaveIsReportedWithItsCodeAndNotAnnounced)
{
    struct Case
    {
        int format;
        std::string folder;
        std::string report;
        std::string end;
    } cases[] = {
        {7, out, "Failed Save Scan: " + out + "/TVQ Scan - ", " - 001. - Format unknown"},
        {0, "", "Failed Save Scan:  - Format unknown", ""},
    };
    for (const Case& c : cases)
    {
        // Emptied for each case, so that a size of 1 means one report from this page alone.
        g_reports.clear();
        handler.SetOutput(c.format, Utf8ToUtf16(c.folder));
        ScanPage page = CountingPage(8);
        handler.OnImageReceived(&page, InfoOf(page));
        ASSERT_EQ(g_reports.size(), 1u);
        // rfind with position 0 can match at the start only, so this tests for a prefix. The time
        // in the file name varies from run to run, which is why the beginning and the end are
        // checked apart.
        EXPECT_EQ(Reports()[0].rfind(c.report, 0), 0u) << Reports()[0];
        EXPECT_NE(Reports()[0].find(c.end), std::string::npos) << Reports()[0];
    }
    // The first name ends in the dot of a format without extension.
    EXPECT_EQ(handler.PageList()[0].substr(handler.PageList()[0].size() - 7), u" - 001.");
    EXPECT_TRUE(scantest::FilesIn(out).empty());
    main.Pump();
    EXPECT_TRUE(main.announced.empty());
    EXPECT_EQ(home.IniValue(kScanConfigSection, kScannedFileKey), "(none)");
}

// The page is saved as number 001 and the join takes 002. Once the join holds the page, the single
// file is deleted, so one file remains although two were announced.
TEST_F(TwainHandler, OnePageAlsoBecomesAJoinedPdfUnderTheNextNumber)
{
    handler.SetOutput(kScanOutputJoinedPdf, Utf8ToUtf16(out));
    ScanPage page = CountingPage(24);
    handler.OnImageReceived(&page, InfoOf(page));
    handler.OnTransfersDone();
    main.Pump();
    const std::vector<std::string> files = scantest::FilesIn(out);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find(" - 002.pdf"), std::string::npos) << files[0];
    ASSERT_EQ(main.announced.size(), 2u);
    EXPECT_EQ(main.announced[1], out + "/" + files[0]);
    // After the join the configuration names the joined file, not the page that was deleted.
    EXPECT_EQ(home.IniValue(kScanConfigSection, kScannedFileKey), out + "/" + files[0]);
    EXPECT_EQ(scantest::PdfPages(out + "/" + files[0]), 1);
    // A later batch passes over the pages that went into the first join.
    handler.OnImageReceived(&page, InfoOf(page));
    handler.OnTransfersDone();
    EXPECT_EQ(scantest::FilesIn(out).size(), 2u);
    // One page, not two: the second join took in the new page without repeating the one joined
    // before.
    EXPECT_EQ(scantest::PdfPages(out + "/" + scantest::FilesIn(out)[1]), 1);
}

TEST_F(TwainHandler, PagesStayWhenTheJoinedPdfDoesNotHoldThemAll)
{
    handler.SetOutput(kScanOutputJoinedPdf, Utf8ToUtf16(out));
    ScanPage page = CountingPage(24);
    handler.OnImageReceived(&page, InfoOf(page));
    handler.OnImageReceived(&page, InfoOf(page));
    // The second page's file is damaged before the join.
    std::ofstream(Utf16ToUtf8(handler.PageList()[1]), std::ios::trunc) << "not a PDF";
    // The temporary stream above was closed at the end of its statement, so the damaged content is
    // on disk before the join reads the file.
    handler.OnTransfersDone();
    const std::vector<std::string> files = scantest::FilesIn(out);
    // Both pages and the incomplete join are kept. Deleting the pages here would lose the second
    // one, which the join does not contain.
    EXPECT_EQ(files.size(), 3u);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(Reports()[0].find("1 of 2 pages"), std::string::npos) << Reports()[0];
    main.Pump();
    EXPECT_EQ(main.announced.size(), 3u);

    // A target that cannot be written: nothing is joined or deleted.
    g_reports.clear();
    const std::string blocked = home.Native("blocked");
    std::filesystem::create_directories(blocked);
    // A fresh handler, so that its PageList holds just the page saved in the blocked folder.
    CTwainHandler other;
    other.SetOutput(kScanOutputJoinedPdf, Utf8ToUtf16(blocked));
    other.OnImageReceived(&page, InfoOf(page));
    // A directory takes the very path of the join, so no file can be created there.
    std::filesystem::create_directories(blocked + "/x");
    // Starts at -1, so that a 0 afterwards shows that the call has set the count even though it
    // failed.
    int joined = -1;
    EXPECT_FALSE(other.JoinScanPages(Utf8ToUtf16(blocked + "/x"), other.PageList(), joined));
    EXPECT_EQ(joined, 0);
    // The two entries are the page's file, which was not deleted, and the directory x itself.
    EXPECT_EQ(scantest::FilesIn(blocked).size(), 2u);
}

TEST_F(TwainHandler, WithoutTheMainWindowEachFileIsReported)
{
    // The window goes before the call, so NotifyMainWindow has no target and must fall back to a
    // report.
    DestroyWindow(main.Window());
    handler.NotifyMainWindow();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"no tvq window found!"}));
}

TEST_F(TwainHandler, TheIdentityTextsFitTwain)
{
    // Deriving gives the test access to FillIdentity from inside the class; the filled structure
    // is handed out by value.
    struct Probe : CTwainHandler
    {
        TW_IDENTITY Identity()
        {
            TW_IDENTITY identity;
            FillIdentity(identity);
            return identity;
        }
    } probe;
    const TW_IDENTITY identity = probe.Identity();
    EXPECT_EQ(identity.ProductName, "Orvanta Vistrel Quelt 27");
    EXPECT_EQ(identity.ProductFamily, "Orvanta Vistrel Quelt 27");
    EXPECT_EQ(identity.Version.Info, "27.0.0");
    EXPECT_EQ(identity.Version.Language, 0xFFFF);
    EXPECT_EQ(identity.SupportedGroups, 3u);
    for (const std::string* text : {&identity.Manufacturer, &identity.ProductFamily, &identity.ProductName})
        EXPECT_LE(text->size(), CTwainHandler::kIdentityTextLimit);
}

// The session's states on the test backend, in this process.
TEST_F(TwainHandler, TheSessionOpensListsAcquiresAndClosesDownwards)
{
    // Ends the test early where the backend is not available, as the steps below need its device.
    SKIP_WITHOUT_TEST_BACKEND();
    handler.SetOutput(kScanOutputPng, Utf8ToUtf16(out));
    MSG message{};
    EXPECT_FALSE(handler.ProcessEvent(&message)); // not enabled: nothing is asked
    ASSERT_TRUE(handler.Open(main.Window()));
    EXPECT_TRUE(handler.IsOpenedByHandler());
    EXPECT_TRUE(handler.IsDsmOpen());
    std::vector<TW_IDENTITY> sources;
    ASSERT_TRUE(handler.GetSources(sources));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].DeviceName, "test:0");
    // A null source is refused and leaves no source chosen, so the state does not move on and the
    // real choice can follow.
    EXPECT_FALSE(handler.SetSource(nullptr));
    EXPECT_FALSE(handler.IsSourceChosen());
    ASSERT_TRUE(handler.SetSource(&sources[0]));
    ASSERT_TRUE(handler.Acquire());
    EXPECT_TRUE(handler.IsSourceEnabled());
    // The source's events come through the window's queue.
    int events = 0;
    // PeekMessageW does not wait, so the loop ends when the queue is empty or when the handler has
    // closed the source. Messages that ProcessEvent does not claim are dispatched as usual, since
    // the window's other work depends on them.
    while (handler.IsSourceOpen() && PeekMessageW(&message, main.Window(), 0, 0, PM_REMOVE))
        if (handler.ProcessEvent(&message))
            ++events;
        else
            DispatchMessageW(&message);
    EXPECT_EQ(events, 2); // images ready, then the close request
    EXPECT_FALSE(handler.IsSourceOpen());
    // The source closes by itself after the transfer but the source manager stays open until
    // Close, which then takes down the remaining states.
    EXPECT_TRUE(handler.IsDsmOpen());
    const std::vector<std::string> files = scantest::FilesIn(out);
    ASSERT_EQ(files.size(), 1u);
    NImage image;
    ASSERT_EQ(LoadImageFile(&image, Utf8ToUtf16(out + "/" + files[0]).c_str(), false, true, nullptr, kFileTypeUnknown), 0);
    EXPECT_EQ(image.dpiX, 50u); // the source's resolution
    main.Pump();
    EXPECT_EQ(main.announced.size(), 1u);
    handler.Close();
    EXPECT_FALSE(handler.IsLoaded());
    EXPECT_FALSE(handler.IsOpenedByHandler());
}
} // namespace
