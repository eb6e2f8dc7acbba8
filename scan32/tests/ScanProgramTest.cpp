// tvqscan32 as the main program starts it, against SANE's test backend: the listing job, the command
// lines, the scan job in each output format and depth checked against scanimage and pdfinfo, and the
// refusals of frames, folders and formats that cannot give a whole file.
#include "scan32/tests/ScanTestSupport.h"

#include "base/NLogMessage.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "scan32/ScanHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace
{
using scantest::ScanHome;
using scantest::TestScanner;

class ScanProgram : public ::testing::Test
{
protected:
    // Runs once before the first test of this fixture; the tests declared with plain TEST do not
    // get it.
    static void SetUpTestSuite() { RegisterBuiltInFormats(); }
};

// The picture of a saved file as grey or RGB samples, top row first.
scantest::Pnm LoadedPage(const std::string& path, int channels)
{
    NImage image;
    // A failed load is reported here but does not stop the function, so the caller goes on to
    // compare whatever size and samples came back.
    EXPECT_EQ(LoadImageFile(&image, Utf8ToUtf16(path).c_str(), false, true, nullptr, kFileTypeUnknown), 0) << path;
    scantest::Pnm page;
    page.width = image.width;
    page.height = image.height;
    page.channels = channels;
    // Image rows are counted from the bottom, so the walk starts at height - 1 to give the top row
    // first, as Pnm holds it.
    for (int y = image.height - 1; y >= 0; --y)
    {
        // Asking for 24 bits turns each stored depth into blue, green, red triples, so one loop
        // serves them all. Grey takes the first byte of a triple, and RGB reads it backwards from
        // 2 to 0. A null row adds no samples, which makes the later comparison fail instead of
        // crashing.
        std::unique_ptr<BYTE[]> row(image.CopyRowAs(24, y));
        for (int x = 0; x < image.width && row; ++x)
            if (channels == 1)
                page.samples.push_back(row[3 * x]);
            else
                for (int c = 2; c >= 0; --c)
                    page.samples.push_back(row[3 * x + c]);
    }
    return page;
}

bool IsScanName(const std::string& name, const std::string& number, const std::string& extension)
{
    // The number and extension go into the pattern as they are, so they must hold no characters
    // special to a regex. The match covers the whole name, so a leftover prefix or suffix fails.
    const std::regex pattern("TVQ Scan - \\d{4}\\.\\d{2}\\.\\d{2} \\d{2}\\.\\d{2}\\.\\d{2} - " + number + "\\." +
                             extension);
    return std::regex_match(name, pattern);
}

std::string Base(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Listing again with fewer scanners lowers the count but leaves the old Scanner001 entry in place.
// A reader of the section must therefore go by the count and not by which keys exist.
TEST_F(ScanProgram, ListingWritesTheCountAndOneNameEachAndLeavesOlderHigherKeys)
{
    SKIP_WITHOUT_TEST_BACKEND();
    ScanHome home(TestScanner{.devices = 2});
    EXPECT_EQ(scantest::RunScanProgram(home, {"--GetDevices"}).exitCode, 0u);
    EXPECT_EQ(home.IniValue(kScanDeviceSection, kScanDeviceCountKey), "2");
    EXPECT_EQ(home.IniValue(kScanDeviceSection, u"Scanner000"), "Noname frontend-tester (test:0)");
    EXPECT_EQ(home.IniValue(kScanDeviceSection, u"Scanner001"), "Noname frontend-tester (test:1)");

    // Rewrites the backend's configuration in the same home, so the exchange file of the first
    // listing is still there for the second run.
    home.SetScanner(TestScanner{.devices = 1});
    scantest::RunScanProgram(home, {"--GetDevices"});
    EXPECT_EQ(home.IniValue(kScanDeviceSection, kScanDeviceCountKey), "1");
    EXPECT_EQ(home.IniValue(kScanDeviceSection, u"Scanner001"), "Noname frontend-tester (test:1)");

    home.SetScanner(TestScanner{.devices = 0});
    scantest::RunScanProgram(home, {"--GetDevices"});
    EXPECT_EQ(home.IniValue(kScanDeviceSection, kScanDeviceCountKey), "0");
}

TEST_F(ScanProgram, ListingWithoutAnyScannerWritesZeroAndNoName)
{
    SKIP_WITHOUT_TEST_BACKEND();
    ScanHome home(TestScanner{.devices = 0});
    // Both switches are given on purpose: listing wins over scanning.
    scantest::RunScanProgram(home, {"--GetDevices", "--ScanDevice", "0"});
    EXPECT_EQ(home.IniValue(kScanDeviceSection, kScanDeviceCountKey), "0");
    // "(none)" is the fallback of IniValue, so this shows that the key was not written at all.
    EXPECT_EQ(home.IniValue(kScanDeviceSection, u"Scanner000"), "(none)");
}

TEST(ScanCommandLine, ChoosesTheJobAndTheDeviceNumber)
{
    // Listing leaves the device at 0 even when a number is on the line. With "--ScanDevice" alone
    // the last piece is the switch itself, which is no number and gives 0. A number too large
    // stops at INT32_MAX, and -4 passes through, since the range is checked later against the
    // scanners found. Switches are case-sensitive.
    struct Case
    {
        const char16_t* line;
        ScanJob job;
        int device;
    } cases[] = {
        {u"\"/p/tvqscan32\" --GetDevices", ScanJob::ListDevices, 0},
        {u"\"/p/tvqscan32\" --ScanDevice 2 --GetDevices", ScanJob::ListDevices, 0},
        {u"\"/p/tvqscan32\" --ScanDevice 3", ScanJob::Scan, 3},
        {u"\"/p/tvqscan32\" --ScanDevice", ScanJob::Scan, 0},
        {u"\"/p/tvqscan32\" --ScanDevice word", ScanJob::Scan, 0},
        {u"\"/p/tvqscan32\" --ScanDevice 99999999999", ScanJob::Scan, INT32_MAX},
        {u"\"/p/tvqscan32\" --ScanDevice -4", ScanJob::Scan, -4},
        {u"\"/p/tvqscan32\" --getdevices", ScanJob::None, 0},
        {u"\"/p/tvqscan32\"", ScanJob::None, 0},
        {u"", ScanJob::None, 0},
    };
    for (const Case& c : cases)
    {
        const ScanCommand command = ReadScanCommand(c.line);
        EXPECT_EQ(command.job, c.job) << Utf16ToUtf8(c.line);
        EXPECT_EQ(command.device, c.device) << Utf16ToUtf8(c.line);
    }
}

// Holds the text of the last message box, as TakeBox is a plain function with nowhere else to
// leave it.
std::u16string g_shown;
// Stands in for the real message box and answers OK at once, so the test does not wait for a user.
int TakeBox(const WCHAR*, const WCHAR* text)
{
    g_shown = text;
    return IDOK;
}

TEST(ScanHelperWindow, AboutShowsTheProgramsNameAndExitDestroysTheWindow)
{
    ScanHome home; // the window directory of the test's own
    const NMessageBoxPresenter previous = SetNMessageBoxPresenter(TakeBox);
    // The window is made in the test's own process around the program's window procedure, so the
    // class must be registered here first.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ScanHelperWndProc;
    wc.lpszClassName = kScanHelperClass;
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, kScanHelperClass, kScanHelperTitle, WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // SendMessageW returns after the command has been handled, so g_shown is already filled on the
    // next line.
    SendMessageW(window, WM_COMMAND, kScanHelperAbout, 0);
    EXPECT_EQ(g_shown, u"Orvanta Vistrel 32-bit Scanner Interface for TWAIN");
    SendMessageW(window, WM_COMMAND, kScanHelperExit, 0);
    EXPECT_FALSE(IsWindow(window));
    // The window's end ends the program's loop.
    MSG msg{};
    // The filter picks out WM_QUIT alone, and removing it keeps it from reaching later tests that
    // pump this thread's queue.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    SetNMessageBoxPresenter(previous);
}

TEST_F(ScanProgram, AnyOtherCommandLineEndsWithoutTouchingTheExchange)
{
    SKIP_WITHOUT_TEST_BACKEND();
    ScanHome home;
    EXPECT_EQ(scantest::RunScanProgram(home, {"--scan"}).exitCode, 0u);
    // ScanHome does not create the exchange file by itself, and this test does not call
    // WriteOutput, so a file found here could come only from the program.
    EXPECT_FALSE(std::filesystem::exists(home.Ini()));
}

TEST_F(ScanProgram, ADeviceNumberPastTheListEndsTheJobWithoutAScan)
{
    SKIP_WITHOUT_TEST_BACKEND();
    ScanHome home(TestScanner{.devices = 1});
    const std::string out = home.Native("out");
    std::filesystem::create_directories(out);
    home.WriteOutput(kScanOutputPng, out);
    scantest::MainWindowStandIn main(home);
    // With one scanner, index 0 is the valid one, so these are the nearest wrong numbers on either
    // side.
    for (const char* device : {"1", "-1"})
    {
        const scantest::ScanRun run = scantest::RunScanProgram(home, {"--ScanDevice", device});
        EXPECT_EQ(run.exitCode, 0u);
        // RunScanProgram deletes the old log before each start, so one line is expected in both
        // rounds.
        ASSERT_EQ(run.log.size(), 1u);
        EXPECT_EQ(run.log[0], std::string("No scanner ") + device + ": 1 scanners found");
    }
    EXPECT_TRUE(scantest::FilesIn(out).empty());
    EXPECT_TRUE(main.announced.empty());
}

TEST_F(ScanProgram, AFlatbedPageIsSavedAsPngWithScanimagesPixelsAndAnnouncedOnce)
{
    SKIP_WITHOUT_TEST_BACKEND();
    ScanHome home;
    const std::string out = home.Native("out");
    std::filesystem::create_directories(out);
    home.WriteOutput(kScanOutputPng, out);
    scantest::MainWindowStandIn main(home);
    // "word" is no number and so means device 0, which makes this run also cover the fallback.
    const scantest::ScanRun run = scantest::RunScanProgram(home, {"--ScanDevice", "word"});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.boxesAnswered, 0);
    const std::vector<std::string> files = scantest::FilesIn(out);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(IsScanName(files[0], "001", "png")) << files[0];
    // The announcement was taken in while RunScanProgram pumped this thread's queue, so it can be
    // checked as soon as that call returns.
    ASSERT_EQ(main.announced.size(), 1u);
    EXPECT_EQ(main.announced[0], out + "/" + files[0]);

    const scantest::Pnm reference = scantest::ScanimagePage(home);
    const scantest::Pnm page = LoadedPage(out + "/" + files[0], 1);
    EXPECT_EQ(page.width, reference.width);
    EXPECT_EQ(page.height, reference.height);
    EXPECT_EQ(page.samples, reference.samples);
    // Pnm carries no resolution, so the file is loaded again to check that the scanner's 50 dpi
    // survived the save.
    NImage image;
    LoadImageFile(&image, Utf8ToUtf16(out + "/" + files[0]).c_str(), false, true, nullptr, kFileTypeUnknown);
    EXPECT_EQ(image.dpiX, 50u);
    EXPECT_EQ(image.dpiY, 50u);
}

TEST_F(ScanProgram, EachDepthAndModeKeepsScanimagesPixels)
{
    SKIP_WITHOUT_TEST_BACKEND();
    // The last column is the depth of the saved file: 16-bit samples are cut to 8, so grey gives 8
    // bits a pixel and colour 24. The reference matches because ParsePnm also keeps the high byte,
    // and it turns one-bit pixels into 0 or 255.
    struct Case
    {
        const char* mode;
        int depth;
        int channels;
        int bitCount;
    } cases[] = {{"Gray", 1, 1, 1}, {"Gray", 16, 1, 8}, {"Color", 8, 3, 24}, {"Color", 16, 3, 24}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.depth));
        // A new home for each case gives an empty output folder, so the single file found belongs
        // to this mode and depth.
        ScanHome home(TestScanner{.mode = c.mode, .depth = c.depth});
        const std::string out = home.Native("out");
        std::filesystem::create_directories(out);
        home.WriteOutput(kScanOutputPng, out);
        scantest::MainWindowStandIn main(home);
        scantest::RunScanProgram(home, {"--ScanDevice", "0"});
        const std::vector<std::string> files = scantest::FilesIn(out);
        ASSERT_EQ(files.size(), 1u);
        NImage image;
        LoadImageFile(&image, Utf8ToUtf16(out + "/" + files[0]).c_str(), false, true, nullptr, kFileTypeUnknown);
        EXPECT_EQ(image.bitCount, c.bitCount);
        const scantest::Pnm reference = scantest::ScanimagePage(home);
        const scantest::Pnm page = LoadedPage(out + "/" + files[0], c.channels);
        EXPECT_EQ(page.width, reference.width);
        EXPECT_EQ(page.height, reference.height);
        EXPECT_TRUE(page.samples == reference.samples);
    }
}

TEST_F(ScanProgram, AHandScannersPageOfUnknownHeightIsReadToItsEnd)
{
    SKIP_WITHOUT_TEST_BACKEND();
    ScanHome home(TestScanner{.handScanner = true});
    const std::string out = home.Native("out");
    std::filesystem::create_directories(out);
    home.WriteOutput(kScanOutputPng, out);
    scantest::MainWindowStandIn main(home);
    scantest::RunScanProgram(home, {"--ScanDevice", "0"});
    const std::vector<std::string> files = scantest::FilesIn(out);
    ASSERT_EQ(files.size(), 1u);
    const scantest::Pnm reference = scantest::ScanimagePage(home);
    const scantest::Pnm page = LoadedPage(out + "/" + files[0], 1);
    EXPECT_EQ(page.width, reference.width);
    // The height was not known when the scan began; it has to come from the amount of data, and
    // scanimage's count is the measure.
    EXPECT_EQ(page.height, reference.height);
    EXPECT_TRUE(page.samples == reference.samples);
    EXPECT_EQ(main.announced.size(), 1u);
}

TEST_F(ScanProgram, JpegAndPdfFormatsWriteOneFilePerFeederPage)
{
    SKIP_WITHOUT_TEST_BACKEND();
    // The feeder makes one run deliver several pages, where the flatbed gives one.
    ScanHome home(TestScanner{.source = "Automatic Document Feeder"});
    const std::string jpegs = home.Native("jpegs"), pdfs = home.Native("pdfs");
    std::filesystem::create_directories(jpegs);
    std::filesystem::create_directories(pdfs);
    scantest::MainWindowStandIn main(home);

    home.WriteOutput(kScanOutputJpeg, jpegs);
    scantest::RunScanProgram(home, {"--ScanDevice", "0"});
    // The test backend's feeder holds ten sheets.
    std::vector<std::string> files = scantest::FilesIn(jpegs);
    ASSERT_EQ(files.size(), 10u);
    EXPECT_TRUE(IsScanName(files[0], "001", "jpg")) << files[0];
    EXPECT_TRUE(IsScanName(files[9], "010", "jpg")) << files[9];
    EXPECT_EQ(main.announced.size(), 10u);

    main.announced.clear();
    home.WriteOutput(kScanOutputPdfPerPage, pdfs);
    scantest::RunScanProgram(home, {"--ScanDevice", "0"});
    files = scantest::FilesIn(pdfs);
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(main.announced.size(), 10u);
    EXPECT_EQ(scantest::PdfPages(pdfs + "/" + files[4]), 1);
    // Page numbers start again at 001 in each run. FilesIn sorts by name and the numbers have
    // three digits, so index 4 is the fifth page.
    EXPECT_TRUE(IsScanName(files[4], "005", "pdf")) << files[4];
}

TEST_F(ScanProgram, TheJoinedPdfHoldsEveryFeederPageAndReplacesThePageFiles)
{
    SKIP_WITHOUT_TEST_BACKEND();
    ScanHome home(TestScanner{.source = "Automatic Document Feeder"});
    const std::string out = home.Native("out");
    std::filesystem::create_directories(out);
    home.WriteOutput(kScanOutputJoinedPdf, out);
    scantest::MainWindowStandIn main(home);
    const scantest::ScanRun run = scantest::RunScanProgram(home, {"--ScanDevice", "0"});
    EXPECT_EQ(run.boxesAnswered, 0);
    const std::vector<std::string> files = scantest::FilesIn(out);
    ASSERT_EQ(files.size(), 1u);
    // The ten pages used up 001 to 010, so the joined file takes 011, and the page files are gone
    // by the end.
    EXPECT_TRUE(IsScanName(files[0], "011", "pdf")) << files[0];
    // One announcement a page and one for the joined file. Each message only says that a file is
    // ready and the shared file names the newest, so a window that reads late reads a later page:
    // the names read are pages, in their order, up to the joined file.
    ASSERT_EQ(main.announced.size(), 11u);
    int previous = 0;
    for (size_t i = 0; i < 10; ++i)
    {
        const std::string name = Base(main.announced[i]);
        // The match refers to characters inside name, which therefore has to outlive it; returning
        // it from the lambda is fine because name belongs to the loop body.
        const std::smatch number = [&]
        {
            std::smatch found;
            std::regex_search(name, found, std::regex(" - (\\d{3})\\.pdf$"));
            return found;
        }();
        ASSERT_FALSE(number.empty()) << name;
        const int page = std::stoi(number[1].str());
        EXPECT_TRUE(IsScanName(name, number[1].str(), "pdf")) << name;
        // Equal numbers are allowed: if the messages for pages 3 and 4 are both read after page 4
        // was stored, the names are 004 and 004. Going backwards would be an error.
        EXPECT_TRUE(page >= previous && page >= 1 && page <= 11) << name;
        previous = page;
    }
    // By the last message no newer name can follow, so this one must be exact.
    EXPECT_EQ(main.announced[10], out + "/" + files[0]);
    EXPECT_EQ(scantest::PdfPages(out + "/" + files[0]), 10);
}

TEST_F(ScanProgram, FramesThatBreakOffOrFailAreReportedAndNeverAnnounced)
{
    SKIP_WITHOUT_TEST_BACKEND();
    // The 1521 bytes come from the default scanner: 20 mm at 50 dpi is 39 whole pixels, and 39 *
    // 39 at one byte each is 1521. The first case ends the data before any byte arrives, the
    // second fails the read itself.
    struct Case
    {
        const char* status;
        const char* report;
    } cases[] = {
        {"SANE_STATUS_EOF", "Scan refused: frame of 0 bytes where its parameters give 1521"},
        {"SANE_STATUS_IO_ERROR", "Scan failed: Error during device I/O"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        ScanHome home(TestScanner{.readStatus = c.status});
        const std::string out = home.Native("out");
        std::filesystem::create_directories(out);
        home.WriteOutput(kScanOutputPng, out);
        scantest::MainWindowStandIn main(home);
        const scantest::ScanRun run = scantest::RunScanProgram(home, {"--ScanDevice", "0"});
        // A failed scan still ends with 0, so the exit code says nothing about success; the log
        // and the box do.
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.boxesAnswered, 1);
        EXPECT_TRUE(run.windowSeen);
        ASSERT_EQ(run.log.size(), 1u);
        EXPECT_EQ(run.log[0], c.report);
        EXPECT_TRUE(scantest::FilesIn(out).empty());
        EXPECT_TRUE(main.announced.empty());
        // WriteOutput sets just the format and folder, so the fallback here proves that the failed
        // scan stored no file name.
        EXPECT_EQ(home.IniValue(kScanConfigSection, kScannedFileKey), "(none)");
    }
}

TEST_F(ScanProgram, AFormatWithoutExtensionOrAFolderThatIsAFileFailsTheSaveAndAnnouncesNothing)
{
    SKIP_WITHOUT_TEST_BACKEND();
    ScanHome home;
    const std::string out = home.Native("out");
    std::filesystem::create_directories(out);
    const std::string file = home.Native("a-file");
    std::ofstream(file) << "x";
    scantest::MainWindowStandIn main(home);
    // Format 7 has no extension, so the name ends in a bare dot. "7 pages" ends the same way, as
    // does a number one below the smallest 32-bit int. The third case has a good format but a
    // folder path that names a regular file.
    struct Case
    {
        std::string format;
        std::string folder;
        std::string nameEnd;
    } cases[] = {{"7", out, " - 001."}, {"7 pages", out, " - 001."}, {"0", file, " - 001.png"},
                 {"-2147483649", out, " - 001."}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format + " " + c.folder);
        const std::u16string ini = Utf8ToUtf16(home.Ini());
        // WriteOutput takes an int and cannot write texts such as "7 pages", so it sets the folder
        // and the next call replaces the format with the raw text.
        home.WriteOutput(0, c.folder);
        WritePrivateProfileStringW(kScanConfigSection, kScanOutputFormatKey, Utf8ToUtf16(c.format).c_str(), ini.c_str());
        const scantest::ScanRun run = scantest::RunScanProgram(home, {"--ScanDevice", "0"});
        EXPECT_EQ(run.boxesAnswered, 1);
        ASSERT_EQ(run.log.size(), 1u);
        // rfind with position 0 tests for a prefix. The time in the middle of the name varies, so
        // the start and the end are checked separately.
        EXPECT_EQ(run.log[0].rfind("Failed Save Scan: " + c.folder + "/TVQ Scan - ", 0), 0u) << run.log[0];
        EXPECT_NE(run.log[0].find(c.nameEnd + " - "), std::string::npos) << run.log[0];
        EXPECT_TRUE(scantest::FilesIn(out).empty());
        EXPECT_TRUE(main.announced.empty());
    }
}
} // namespace
