// The contact sheet: its layout rules, and its jobs on a private print server whose queue writes
// each job to a file, read back with pdfinfo and pdftoppm.
#include "tools/creative/ContactSheet.h"

#include "base/NPrinter.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"
#include "platform/spool/tests/PrivateCups.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
using tvqtest::PrivateCups;

// Returns what the command writes to its standard output, or an empty text if the pipe could not
// be opened. The exit code is dropped, so callers judge by the output or by the file the command
// leaves.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        // Reads until fread returns 0, so output longer than the 4096-byte buffer is joined
        // together. Appending by length keeps zero bytes too.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// sed leaves just the number of the "Pages:" line. No output, from a missing or unreadable file,
// becomes -1, which no expected count can equal.
int PdfPages(const fs::path& path)
{
    const std::string out =
        RunCommand("pdfinfo '" + path.string() + "' 2>/dev/null | sed -n 's/^Pages: *//p'");
    return out.empty() ? -1 : std::atoi(out.c_str());
}

TEST(ContactSheetLayout, ColumnsRowsAndSpacesStayWithinThePage)
{
    // The number of columns or rows is held within 1 to 100, and values between pass unchanged.
    EXPECT_EQ(ClampContactSheetCells(0), 1);
    EXPECT_EQ(ClampContactSheetCells(250), 100);
    EXPECT_EQ(ClampContactSheetCells(7), 7);
    ContactSheetSettings s;
    s.writeFilename = s.writeDate = true;
    s.writeAttributes = true;
    s.writeHeader = true;
    ContactSheetLayout layout = LayOutContactSheet(s, 1000, 1400, 40, 20);
    // Three text lines under each row; the header above; the page number's band below.
    EXPECT_EQ(layout.rowGap, 20 + 3 * 20);
    EXPECT_EQ(layout.top, 20 + 40);
    EXPECT_EQ(layout.height, 1400 - 40 - 20);
    // Four columns have five gaps, counting both outer edges: 1000 - 5 * 80 = 600, so each cell is
    // 150 wide, and 4 * 150 + 5 * 80 fills the page exactly.
    EXPECT_EQ(layout.cellWidth, (1000 - 5 * 80) / 4);
    // Six rows are reckoned with seven gaps: 1340 - 560 = 780, so each cell is 130 high.
    EXPECT_EQ(layout.cellHeight, (1340 - 7 * 80) / 6);
    const RECT second = layout.Cell(1, 1);
    // The second column starts after two gaps and one cell, 80 + 80 + 150 = 310. Its row starts at
    // 60 + 130 + 80 = 270.
    EXPECT_EQ(second.left, 80 + 80 + layout.cellWidth);
    EXPECT_EQ(second.top, layout.top + layout.cellHeight + layout.rowGap);
    // Spaces past the page leave cells of a pixel at least.
    s.spaceH = 100000;
    s.spaceV = 100000;
    s.columns = 250;
    layout = LayOutContactSheet(s, 1000, 1400, 40, 20);
    EXPECT_GE(layout.cellWidth, 1);
    EXPECT_GE(layout.cellHeight, 1);
    // 250 columns are cut to 100, so column 99 is the last. Even with these spaces it has to end
    // on the page.
    EXPECT_LE(layout.Cell(0, 99).right, 1000);
}

TEST(ContactSheetLayout, PagesHoldColumnsTimesRowsPictures)
{
    ContactSheetSettings s;
    // The default sheet of 4 x 6 holds 24 pictures. The 25th opens a second page, and an empty
    // list still counts as one page.
    EXPECT_EQ(ContactSheetPageCount(s, 24), 1);
    EXPECT_EQ(ContactSheetPageCount(s, 25), 2);
    EXPECT_EQ(ContactSheetPageCount(s, 0), 1);
    s.testPageOnly = true;
    EXPECT_EQ(ContactSheetPageCount(s, 25), 1);
}

// Gives each test its own print server. The queue has to be added before the server starts, and
// without a server the tests are skipped, not failed.
class ContactSheetPrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        char pattern[] = "/tmp/tvq-contact-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        cups = std::make_unique<PrivateCups>(root / "cups");
        cups->AddQueue({"Sheets", {{"printer-resolution", "50dpi"}}, true, true});
        if (!cups->Start())
            GTEST_SKIP() << "no cupsd on this machine";
    }
    void TearDown() override
    {
        // The server goes first, since its own folder lies under the root that is removed next.
        cups.reset();
        fs::remove_all(root);
    }
    // Files are named p0.png and up, so a later call replaces those of an earlier one. That is
    // harmless as long as the earlier job has been printed, which Print waits for.
    std::vector<NString> Pictures(int n, int bits = 24)
    {
        std::vector<NString> files;
        for (int i = 0; i < n; ++i)
        {
            const fs::path path = root / ("p" + std::to_string(i) + ".png");
            if (bits == 32)
            {
                // Transparent black but for one red corner pixel, written as RGBA.
                RunCommand("convert -size 24x16 xc:'rgba(0,0,0,0)' -fill red -draw 'point 0,0' PNG32:'" +
                           path.string() + "'");
                files.push_back(NString(Utf8ToUtf16(path.string()).c_str()));
                continue;
            }
            NImage picture(24, 16, bits, RGB(0, 0, 0));
            EXPECT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path.string()).c_str(), 0, nullptr), 0);
            files.push_back(NString(Utf8ToUtf16(path.string()).c_str()));
        }
        return files;
    }
    // Prints the files, true with the job's file read back.
    bool Print(const ContactSheetSettings& s, const std::vector<NString>& files, fs::path& job,
               NString& error, const ContactSheetProgress& progress = {})
    {
        NPrinter printer;
        // Returning here leaves the job counter alone, as nothing was queued that could be waited
        // for.
        if (!printer.CreatePrinterDC(nullptr, true, nullptr))
            return false;
        CPrintContactSheet context;
        const bool ok = PrintContactSheetJob(context, s, printer, files, progress, error);
        // The context must be idle again after a failed or cancelled job as well as after a
        // finished one.
        EXPECT_TRUE(context.Idle);
        // The server keeps the jobs of the whole test, so the wait is for the running total and
        // the newest job is the last in the list. If it does not arrive, the caller's path stays
        // as it was.
        const auto jobs = cups->WaitForJobs("Sheets", ++printed);
        if (jobs.size() >= printed)
            job = jobs.back();
        return ok;
    }

    fs::path root;
    std::unique_ptr<PrivateCups> cups;
    size_t printed = 0;
};

TEST_F(ContactSheetPrint, TwentyFourPicturesFillOnePageAndTwentyFiveTwo)
{
    ContactSheetSettings s;
    s.writeDate = false;
    struct
    {
        int files;
        bool testPage;
        int pages;
    } cases[] = {{24, false, 1}, {25, false, 2}, {25, true, 1}};
    // Pictures are counted against the 24 cells of the default sheet: 24 fill one page and 25 need
    // two, unless the test page limits the job to one.
    for (const auto& c : cases)
    {
        s.testPageOnly = c.testPage;
        fs::path job;
        NString error;
        ASSERT_TRUE(Print(s, Pictures(c.files), job, error));
        EXPECT_EQ(PdfPages(job), c.pages) << c.files << (c.testPage ? " test page" : "");
        EXPECT_EQ(PrivateCups::TitleOf(job), "Orvanta Vistrel Contact Sheet");
    }
}

TEST_F(ContactSheetPrint, ATransparentPicturePrintsOnWhite)
{
    ContactSheetSettings s;
    // With a single cell and no text below or beside it, the centre of the page falls inside the
    // picture.
    s.columns = 1;
    s.rows = 1;
    s.writeFilename = s.writeDate = s.writePageNumber = false;
    fs::path job;
    NString error;
    ASSERT_TRUE(Print(s, Pictures(1, 32), job, error)); // black, fully transparent
    const std::string ppm = (root / "page").string();
    // With -singlefile no page number is added to the name, so the result is exactly the given
    // name plus ".png".
    RunCommand("pdftoppm -r 20 -singlefile -png '" + job.string() + "' '" + ppm + "'");
    NImage page;
    ASSERT_EQ(LoadImageFile(&page, Utf8ToUtf16(ppm + ".png").c_str(), false, true, nullptr, 0), 0);
    // The middle row is the same counted from either end, so the row order does not matter. On a
    // grey page one channel is enough.
    const BYTE* middle = page.Row(page.height / 2) + (page.width / 2) * (page.bitCount / 8);
    EXPECT_GT(middle[0], 240);
    // The same picture opaque prints black there.
    fs::path dark;
    // The counter-check: it shows that the probed spot is covered by the picture, so the white
    // above comes from the transparency and not from an empty margin.
    ASSERT_TRUE(Print(s, Pictures(1, 24), dark, error));
    RunCommand("pdftoppm -r 20 -singlefile -png '" + dark.string() + "' '" + ppm + "2'");
    NImage black;
    ASSERT_EQ(LoadImageFile(&black, Utf8ToUtf16(ppm + "2.png").c_str(), false, true, nullptr, 0), 0);
    EXPECT_LT(black.Row(black.height / 2)[(black.width / 2) * (black.bitCount / 8)], 40);
}

TEST_F(ContactSheetPrint, ACancelledJobEndsAfterItsRowAndSaysSo)
{
    ContactSheetSettings s;
    int cells = 0;
    // Lets the first cell pass and asks for the stop from the second on. The row of four is still
    // completed, so the callback is counted four times. Without the stop, 30 pictures would take
    // two pages.
    const auto stopAtFirst = [&](int, int, const WCHAR*) { return ++cells > 1; };
    fs::path job;
    NString error;
    EXPECT_FALSE(Print(s, Pictures(30), job, error, stopAtFirst));
    EXPECT_EQ(std::u16string(error), u"Cancelled");
    EXPECT_EQ(cells, 4); // the first row is finished
    EXPECT_EQ(PdfPages(job), 1);
}

TEST(ContactSheetJob, WithoutAPrinterNothingIsPrinted)
{
    NPrinter printer;
    CPrintContactSheet context;
    NString error;
    // The list is empty too, yet the message names the printer, so the device context is checked
    // before the files.
    const std::vector<NString> files;
    EXPECT_FALSE(PrintContactSheetJob(context, ContactSheetSettings(), printer, files, {}, error));
    EXPECT_EQ(std::u16string(error), u"Failed to create Printer DC!");
}
} // namespace
