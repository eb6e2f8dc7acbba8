/*
 * Runs the Win32 printing calls against a private print server started for the running test. The
 * fixture makes a temporary directory with the server object in it; a test hands its queues to
 * StartWith and skips itself if the server does not start. The tests then go from listing printers
 * through device contexts and documents to printer settings. They judge the results by what the DC
 * reports and by the PDF jobs read back from the server. Queues must be added before the start,
 * and the server object must go before its directory.
 */
#include "platform/spool/tests/PdfReadBack.h"
#include "platform/spool/tests/PrivateCups.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
using tvqtest::PrivateCups;

class SpoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tvq-spool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        cups = std::make_unique<PrivateCups>(root / "cups");
    }
    void TearDown() override
    {
        // The server keeps its files under root, so it goes before remove_all deletes them.
        cups.reset();
        std::filesystem::remove_all(root);
    }
    bool StartWith(std::vector<PrivateCups::Queue> queues)
    {
        for (auto& q : queues)
            cups->AddQueue(q);
        return cups->Start();
    }
    std::filesystem::path root;
    std::unique_ptr<PrivateCups> cups;
};

std::vector<std::u16string> PrinterNames()
{
    DWORD needed = 0, count = 0;
    // The sizing call has no buffer and must fail, reporting the bytes needed. This holds without
    // a server too, as the refusal test also comes through here.
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count));
    std::vector<BYTE> buffer(needed);
    std::vector<std::u16string> names;
    // The names point into buffer, so they are copied into strings before it goes. If this call
    // fails, the list stays empty.
    if (EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed, &needed,
                      &count))
        for (DWORD i = 0; i < count; ++i)
            names.push_back(reinterpret_cast<PRINTER_INFO_4W*>(buffer.data())[i].pPrinterName);
    return names;
}

TEST_F(SpoolTest, PrintersAreTheServersQueuesAndTheirPagesFollowTheirPaperAndResolution)
{
    if (!StartWith({{"Office", {}, true, true},
                    {"Photo", {{"media", "na_letter_8.5x11in"}}, true, false},
                    {"Zero", {{"media", "oe_zero_0x0in"}}, true, false}}))
        GTEST_SKIP() << "no cupsd on this machine";
    auto names = PrinterNames();
    // The comparison covers the order as well. Zero is listed although its paper can give no DC.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Office", u"Photo", u"Zero"}));

    WCHAR name[64];
    DWORD size = 3;
    EXPECT_FALSE(GetDefaultPrinterW(name, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Sizes count characters with the closing zero: "Office" needs 6 + 1 = 7.
    EXPECT_EQ(size, 7u);
    size = 64;
    ASSERT_TRUE(GetDefaultPrinterW(name, &size));
    EXPECT_EQ(std::u16string(name), u"Office");

    // The expected sizes are paper at 300 dpi: A4 is 210 mm / 25.4 * 300 = 2480 wide, letter is
    // 8.5 * 300 = 2550. A5 is 1748 by 2480 upright, and landscape swaps the two.
    struct Case
    {
        const char16_t* printer;
        short paper, orientation;
        int width, height, dpi;
    } cases[] = {
        {u"Office", 0, 0, 2480, 3508, 300},                             // A4, the default
        {u"Photo", 0, 0, 2550, 3300, 300},                              // the queue's letter paper
        {u"Office", DMPAPER_A5, DMORIENT_LANDSCAPE, 2480, 1748, 300},   // the settings' paper, turned
    };
    for (const Case& c : cases)
    {
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        // A zero in the case leaves the dmFields bit unset, so the queue's own setting has to
        // apply.
        if (c.paper)
            mode.dmFields |= DM_PAPERSIZE, mode.dmPaperSize = c.paper;
        if (c.orientation)
            mode.dmFields |= DM_ORIENTATION, mode.dmOrientation = c.orientation;
        HDC dc = CreateDCW(nullptr, c.printer, nullptr, &mode);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.width);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
        int caps = GetDeviceCaps(dc, RASTERCAPS);
        EXPECT_TRUE((caps & RC_BITBLT) && (caps & RC_STRETCHDIB));
        // The page is a bitmap of the DC for good.
        HBITMAP page = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(page, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmBitsPixel, 32);
        HBITMAP other = CreateCompatibleBitmap(dc, 4, 4);
        EXPECT_EQ(SelectObject(dc, other), nullptr);
        DeleteObject(other);
        EXPECT_TRUE(DeleteDC(dc));
    }
    // One letter more here and one letter less below: a lookup by prefix would wrongly find
    // Office.
    EXPECT_EQ(CreateDCW(nullptr, u"Office2", nullptr, nullptr), nullptr);
    // A queue whose paper has no size gives no DC.
    EXPECT_EQ(CreateDCW(nullptr, u"Zero", nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateDCW(nullptr, u"Offic", nullptr, nullptr), nullptr);
}

TEST_F(SpoolTest, ADocumentArrivesAsOnePdfJobWithItsPagesAndTitle)
{
    if (!StartWith({{"Office", {{"printer-resolution", "100dpi"}}, true, true}}))
        GTEST_SKIP() << "no cupsd on this machine";
    HDC dc = CreateDCW(nullptr, u"Office", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    // A4 at the queue's 100 dpi: 210 / 25.4 * 100 = 826.8, rounded to 827.
    EXPECT_EQ(width, 827);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 100);
    EXPECT_LE(StartPage(dc), 0); // no document yet
    // The accented letter checks the title's conversion: U+00E9 must reach the job as the UTF-8
    // bytes C3 A9.
    DOCINFOW doc{sizeof(doc), u"Orvanta Vistrel prints t\u00e9st.jpg", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    EXPECT_LE(StartDocW(dc, &doc), 0); // one at a time
    // Page 1: black in its top-left quarter; page 2 red at the bottom right, drawn on a page that
    // StartPage made white again.
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(PatBlt(dc, 0, 0, width / 2, height / 2, BLACKNESS));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT corner{width / 2, height / 2, width, height};
    FillRect(dc, &corner, red);
    DeleteObject(red);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    // The size check after the wait catches a document that was split into one job a page.
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(PrivateCups::TitleOf(jobs[0]), "Orvanta Vistrel prints t\xc3\xa9st.jpg");
    auto facts = tvqtest::ReadPdfFacts(jobs[0]);
    EXPECT_EQ(facts.pages, 2);
    EXPECT_NEAR(facts.width, 595.28, 0.5); // A4 in points
    EXPECT_NEAR(facts.height, 841.89, 0.5);
    auto first = tvqtest::RenderPdfPage(jobs[0], 1, 20), second = tvqtest::RenderPdfPage(jobs[0], 2, 20);
    ASSERT_GT(first.width, 100);
    ASSERT_GT(second.width, 100);
    // A channel may be off by up to 39, which leaves room for scaling and compression. The samples
    // lie in the middle of the quarters, away from the colour edges.
    auto near = [](const unsigned char* p, int r, int g, int b)
    { return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40; };
    EXPECT_TRUE(near(first.At(first.width / 4, first.height / 4), 0, 0, 0));
    EXPECT_TRUE(near(first.At(first.width * 3 / 4, first.height * 3 / 4), 255, 255, 255));
    // White here shows that the black quarter of page 1 was not carried over to page 2.
    EXPECT_TRUE(near(second.At(second.width / 4, second.height / 4), 255, 255, 255));
    EXPECT_TRUE(near(second.At(second.width * 3 / 4, second.height * 3 / 4), 255, 0, 0));
}

TEST_F(SpoolTest, AQueueThatRefusesJobsOrAServerThatIsGoneFailsTheDocument)
{
    if (!StartWith({{"Office", {}, true, true}, {"Closed", {}, false, false}}))
        GTEST_SKIP() << "no cupsd on this machine";
    DOCINFOW doc{sizeof(doc), u"refused", nullptr, nullptr, 0};
    HDC closed = CreateDCW(nullptr, u"Closed", nullptr, nullptr);
    ASSERT_NE(closed, nullptr);
    // A queue that refuses jobs still gives a DC; the refusal shows only when the document starts.
    EXPECT_LE(StartDocW(closed, &doc), 0);
    DeleteDC(closed);

    // A document abandoned halfway sends nothing.
    HDC office = CreateDCW(nullptr, u"Office", nullptr, nullptr);
    ASSERT_NE(office, nullptr);
    ASSERT_GT(StartDocW(office, &doc), 0);
    ASSERT_GT(StartPage(office), 0);
    EXPECT_GT(AbortDoc(office), 0);
    // AbortDoc has already closed the document, so there is none left to end. The DC itself stays
    // usable, as the next StartDocW shows.
    EXPECT_LE(EndDoc(office), 0);

    // The printer is gone between its DC and its document, or while the document is made.
    ASSERT_GT(StartDocW(office, &doc), 0);
    ASSERT_GT(StartPage(office), 0);
    ASSERT_GT(EndPage(office), 0);
    // The page is complete but the document is still open, so EndDoc is the call that has to
    // report the lost server.
    cups->Stop();
    EXPECT_LE(EndDoc(office), 0);
    EXPECT_LE(StartDocW(office, &doc), 0);
    DeleteDC(office);
    EXPECT_TRUE(cups->Jobs("Office").empty());
    EXPECT_TRUE(cups->Jobs("Closed").empty());

    // No server: no printers, no default, no DC.
    EXPECT_TRUE(PrinterNames().empty());
    WCHAR name[64];
    DWORD size = 64;
    EXPECT_FALSE(GetDefaultPrinterW(name, &size));
    EXPECT_EQ(CreateDCW(nullptr, u"Office", nullptr, nullptr), nullptr);
}

TEST_F(SpoolTest, DocumentPropertiesGiveAndMergeAPrintersSettings)
{
    if (!StartWith({{"Office", {}, true, true}}))
        GTEST_SKIP() << "no cupsd on this machine";
    HANDLE printer = nullptr;
    // OpenPrinterW takes the name as a non-const pointer, hence the arrays instead of literals.
    WCHAR missing[] = u"Nowhere";
    EXPECT_FALSE(OpenPrinterW(missing, &printer, nullptr));
    WCHAR office[] = u"Office";
    ASSERT_TRUE(OpenPrinterW(office, &printer, nullptr));
    // Mode 0 asks only for the size of the settings; the plain structure is expected, with no
    // driver data behind it.
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, office, nullptr, nullptr, 0), static_cast<LONG>(sizeof(DEVMODEW)));
    DEVMODEW in{}, out{};
    in.dmSize = sizeof(in);
    in.dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES;
    in.dmPaperSize = DMPAPER_LETTER;
    in.dmOrientation = DMORIENT_LANDSCAPE;
    in.dmCopies = 3;
    // The merged settings in out are passed on to CreateDCW below, which shows that they work and
    // not just that they were copied.
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, office, &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(std::u16string(out.dmDeviceName), u"Office");
    EXPECT_EQ(out.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dmCopies, 3);
    HDC dc = CreateDCW(nullptr, u"Office", nullptr, &out);
    ASSERT_NE(dc, nullptr);
    // Letter turned to landscape at 300 dpi: 11 * 300 = 3300 wide, 8.5 * 300 = 2550 high.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 3300);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 2550);
    DeleteDC(dc);
    EXPECT_TRUE(ClosePrinter(printer));
    // A closed handle is dead: closing it again and asking for its settings must both fail.
    EXPECT_FALSE(ClosePrinter(printer));
    EXPECT_LT(DocumentPropertiesW(nullptr, printer, office, &out, nullptr, DM_OUT_BUFFER), 0);
}
} // namespace
