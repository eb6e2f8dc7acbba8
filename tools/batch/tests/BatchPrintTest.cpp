// The batch print into a print server of the test's own whose queue writes each job to a file:
// three pictures give one job of three pages showing them; a file gone since it was listed is
// skipped and named; the shown picture with its unsaved change stays as it was.
#include "tools/batch/BatchPrint.h"

#include "app/AppState.h"
#include "exchange/PrintImage.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Utf.h"
#include "platform/spool/tests/PdfReadBack.h"
#include "platform/spool/tests/PrivateCups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using tvqtest::PrivateCups;

// Each test gets its own temporary folder, which holds the config, the private print server's
// files and the pictures. SetUp points the config folder there before it saves the print settings,
// and TearDown undoes this in an order that matters. The tests start the server through
// StartServer and skip when it does not come up.
class BatchPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tvq-batchprint-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "config");
        // Must come before SavePrintSettings below, so that a config folder looked up through this
        // variable lies under root and not in the user's home.
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        cups = std::make_unique<PrivateCups>(root / "cups");
        RegisterBuiltInFormats();
        // PrintSettings is global and outlives a test, so it starts from a fresh record. The copy
        // below writes the six letters of the name without a terminator; the zero after them comes
        // from this reset.
        PrintSettings = PrintSettingsRecord{};
        const std::u16string office = u"Office";
        std::copy(office.begin(), office.end(), PrintSettings.PrinterName);
        PrintSettings.WriteFooter = 0;
        CPrintImage::SavePrintSettings();
    }
    void TearDown() override
    {
        // CurrentImage may point at the object shown owns, so it is cleared first and never
        // dangles.
        CurrentImage = nullptr;
        shown.reset();
        // Flushed while the folder still exists and the variable still points at it.
        RegFlushKey(HKEY_CURRENT_USER);
        cups.reset();
        fs::remove_all(root);
        unsetenv("XDG_CONFIG_HOME");
    }
    bool StartServer()
    {
        // The queue is added before the start, and its name must equal the PrinterName saved in
        // SetUp.
        cups->AddQueue({"Office", {{"printer-resolution", "100dpi"}}, true, true});
        return cups->Start();
    }
    FileEntry Picture(const std::string& name, COLORREF colour) const
    {
        NImage picture(400, 300, 24, colour);
        const std::u16string path = Utf8ToUtf16((root / name).string());
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
        FileEntry entry;
        std::copy(path.begin(), path.end(), entry.Path);
        return entry;
    }

    fs::path root;
    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<NImageFile> shown;
};

TEST_F(BatchPrintTest, ThreePicturesGoOutAsOneJobOfThreePagesAndTheShownPictureStays)
{
    if (!StartServer())
        GTEST_SKIP() << "no cupsd on this machine";
    // The viewer's picture with a change not saved yet.
    const FileEntry viewed = Picture("viewed.bmp", RGB(10, 10, 10));
    ASSERT_EQ(OpenImageFile(shown, viewed.Path, false, false, nullptr, 0), 0);
    shown->image.FillRect(0, 0, 10, 10, RGB(200, 100, 50));
    CurrentImage = shown.get();

    const std::vector<FileEntry> files = {Picture("red.bmp", RGB(255, 0, 0)), Picture("green.png", RGB(0, 255, 0)),
                                          Picture("blue.bmp", RGB(0, 0, 255))};
    ToolContext flags;
    BatchPrintJob job;
    job.showDialog = false;
    std::vector<size_t> shownFiles;
    job.progress = [&](size_t index, size_t, const WCHAR* path)
    {
        // Calls without a path are not counted, so the 3 expected below means one call with a path
        // for each picture.
        if (path)
            shownFiles.push_back(index);
        return true;
    };
    NString error;
    ASSERT_TRUE(BatchPrintFiles(flags, files, job, error)) << Utf16ToUtf8(U16View(error));
    EXPECT_EQ(job.printed, 3);
    EXPECT_EQ(shownFiles.size(), 3u);
    // Both globals of the run, the idle flag and BatchPrinting, must be back at rest once the call
    // returns.
    EXPECT_TRUE(flags.Idle);
    EXPECT_FALSE(BatchPrinting);

    const auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(tvqtest::ReadPdfFacts(jobs[0]).pages, 3);
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int page = 1; page <= 3; ++page)
    {
        const auto rendered = tvqtest::RenderPdfPage(jobs[0], page, 20);
        ASSERT_GT(rendered.width, 0);
        const unsigned char* middle = rendered.At(rendered.width / 2, rendered.height / 2);
        // Each channel is pushed to 0 or 255 around 128, so small shifts from scaling or colour
        // conversion do not matter: 250, 12, 8 still reads as pure red.
        EXPECT_EQ(RGB(middle[0] > 128 ? 255 : 0, middle[1] > 128 ? 255 : 0, middle[2] > 128 ? 255 : 0),
                  colours[page - 1])
            << page;
    }
    // The viewer's picture is the same object with its change.
    EXPECT_EQ(CurrentImage, shown.get());
    // Rows are stored from the bottom up, so the last one is the top row, where the rectangle was
    // filled. Bytes lie as blue, green, red, hence the reversed indexes.
    const BYTE* changed = shown->image.Row(shown->image.height - 1);
    EXPECT_EQ(RGB(changed[2], changed[1], changed[0]), RGB(200, 100, 50));
}

TEST_F(BatchPrintTest, AFileGoneSinceItWasListedIsSkippedAndNamed)
{
    if (!StartServer())
        GTEST_SKIP() << "no cupsd on this machine";
    std::vector<FileEntry> files = {Picture("one.bmp", RGB(255, 0, 0)), Picture("gone.bmp", RGB(0, 255, 0)),
                                    Picture("two.bmp", RGB(0, 0, 255))};
    fs::remove(root / "gone.bmp");
    ToolContext flags;
    BatchPrintJob job;
    job.showDialog = false;
    NString error;
    // False means that at least one file failed, not that nothing was printed: the other two still
    // go out.
    EXPECT_FALSE(BatchPrintFiles(flags, files, job, error));
    EXPECT_NE(Utf16ToUtf8(U16View(error)).find("gone.bmp"), std::string::npos);
    EXPECT_EQ(job.printed, 2);
    const auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    // The missing file leaves no blank page behind in the job.
    EXPECT_EQ(tvqtest::ReadPdfFacts(jobs[0]).pages, 2);

    // Nothing to print: no job at all.
    EXPECT_FALSE(BatchPrintFiles(flags, {}, job, error));
    EXPECT_FALSE(error.IsEmpty());
}
} // namespace
