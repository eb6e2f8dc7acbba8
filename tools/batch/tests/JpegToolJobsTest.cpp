// The wizard jobs of the lossless JPEG tools over files of a folder of the test: every file done or
// the first failure named with the rest left alone, the byte totals, and the summary's formatter.
#include "tools/batch/JpegToolJobs.h"

#include "browser/CBrowserCache.h"
#include "image/NImage.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Taken before and after a job to show whether a file was touched; one that cannot be opened reads
// as empty.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class JpegToolJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tvq-jpegjobs-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Sets the path alone. Size and LastWriteTime keep their defaults, and the thumbnail test,
    // which needs them as record keys, fills them in itself.
    FileEntry Entry(const std::string& name) const
    {
        FileEntry entry;
        const std::u16string path = Utf8ToUtf16((dir / name).string());
        std::copy(path.begin(), path.end(), entry.Path);
        return entry;
    }
    // The pixels follow a fixed formula, so every name gets the same picture. Each row holds 72
    // bytes and so starts 72 * 37 = 2664, or 104 modulo 256, above the previous one; the rows
    // differ and a vertical flip changes the file.
    void MakeJpeg(const std::string& name) const
    {
        const std::string in = (dir / "in.ppm").string();
        {
            // The inner block closes the stream, which flushes it, before cjpeg reads the file.
            std::ofstream ppm(in, std::ios::binary);
            ppm << "P6\n24 16\n255\n";
            for (int i = 0; i < 24 * 16 * 3; ++i)
                ppm.put(static_cast<char>((i * 37) & 0xFF));
        }
        std::system(("cjpeg -quality 90 '" + in + "' > '" + (dir / name).string() + "'").c_str());
    }

    fs::path dir;
};

TEST_F(JpegToolJobsTest, CleaningStopsAtTheFirstFailureAndNamesIt)
{
    MakeJpeg("a.jpg");
    MakeJpeg("c.jpg");
    // No JPEG at all, and placed between two good files so that the untouched c.jpg proves the job
    // stopped here.
    std::ofstream(dir / "b.jpg") << std::string(100, 'x');
    const std::string c = ReadAll(dir / "c.jpg");
    // Measured now because the job rewrites a.jpg in place.
    const auto sizeA = fs::file_size(dir / "a.jpg");
    std::vector<FileEntry> files = {Entry("a.jpg"), Entry("b.jpg"), Entry("c.jpg")};
    CJPGCleaner cleaner;
    JpegCleanOptions options;
    options.optimize = true;
    JpegCleanTotals totals;
    NString error;
    std::vector<size_t> shown;
    EXPECT_FALSE(CleanJpegFiles(
        cleaner, files, options, false,
        [&](size_t index, size_t, const WCHAR* path)
        {
            // The job also calls without a path; only calls with one announce a file. Returning
            // true lets the job go on.
            if (path)
                shown.push_back(index);
            return true;
        },
        totals, error));
    EXPECT_NE(Utf16ToUtf8(static_cast<const WCHAR*>(error)).find("b.jpg"), std::string::npos);
    // The failing file is announced before it is tried, so index 1 appears, while index 2 is never
    // reached.
    EXPECT_EQ(shown, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(ReadAll(dir / "b.jpg"), std::string(100, 'x'));
    EXPECT_EQ(ReadAll(dir / "c.jpg"), c);
    // The totals cover finished files only: the 100 bytes of b.jpg are not in them.
    EXPECT_EQ(totals.before, sizeA);
    EXPECT_EQ(totals.after, fs::file_size(dir / "a.jpg"));
    // cjpeg ran without its optimise switch and used the standard Huffman tables, which leaves
    // something to gain.
    EXPECT_LT(totals.after, totals.before);
    EXPECT_TRUE(cleaner.Idle);

    // The same cleaner works again after a failure, progress may be null, and a.jpg, already
    // optimised, still counts as a success.
    std::vector<FileEntry> good = {Entry("a.jpg"), Entry("c.jpg")};
    EXPECT_TRUE(CleanJpegFiles(cleaner, good, options, false, nullptr, totals, error));
    // An empty list is a failure and not a job with nothing to do.
    std::vector<FileEntry> none;
    EXPECT_FALSE(CleanJpegFiles(cleaner, none, options, false, nullptr, totals, error));
}

TEST_F(JpegToolJobsTest, TurningEveryFileOrStoppingAtACancel)
{
    MakeJpeg("a.jpg");
    MakeJpeg("b.jpg");
    const std::string b = ReadAll(dir / "b.jpg");
    std::vector<FileEntry> files = {Entry("a.jpg"), Entry("b.jpg")};
    CJPGTransform transform;
    NString error;
    // A confirmed cancel after the first file.
    EXPECT_FALSE(TransformJpegFiles(transform, files, kJpegTransformRotate180,
                                    [](size_t, size_t, const WCHAR* path) { return path != nullptr; }, error));
    EXPECT_EQ(ReadAll(dir / "b.jpg"), b);
    EXPECT_TRUE(TransformJpegFiles(transform, files, kJpegTransformFlipVertical, nullptr, error));
    EXPECT_NE(ReadAll(dir / "b.jpg"), b);
    // Now the second file is unreadable, so the run fails after a.jpg and the message has to name
    // b.jpg.
    std::ofstream(dir / "b.jpg") << "no picture";
    EXPECT_FALSE(TransformJpegFiles(transform, files, kJpegTransformFlipVertical, nullptr, error));
    EXPECT_NE(Utf16ToUtf8(static_cast<const WCHAR*>(error)).find("b.jpg"), std::string::npos);
}

TEST_F(JpegToolJobsTest, ATurnedFileLosesItsThumbnailRecordAndAFailedOneKeepsIt)
{
    MakeJpeg("a.jpg");
    std::ofstream(dir / "b.jpg") << "no picture";
    std::vector<FileEntry> files = {Entry("a.jpg"), Entry("b.jpg")};
    // The browser's entries as the folder scan made them; the records carry the same keys.
    for (size_t i = 0; i < files.size(); ++i)
    {
        // Made-up times and sizes, different for each file and unrelated to those on disk. The job
        // has to find the record by the entry's own values, as the lookups below do.
        files[i].LastWriteTime = FILETIME{0x11223344u + static_cast<DWORD>(i), 0x01D00000u};
        files[i].Size = 1000 + i;
    }
    CBrowserCache cache;
    // The cache lies in the test's folder and is removed with it; the folder is set before Open.
    cache.SetBaseFolder(Utf8ToUtf16((dir / "cache").string()).c_str());
    ASSERT_TRUE(cache.Open());
    NImage thumbnail(8, 8, 24, RGB(1, 2, 3));
    for (const FileEntry& f : files)
        ASSERT_TRUE(cache.AddRecord(f.Path, f.LastWriteTime, f.Size, thumbnail, 24, 16, 24, kCachePayloadRaw, u"JPEG",
                                    0, u"", u"", FILETIME{}, 0, 0, 0, 0, 0, 0, 0, -1));
    CJPGTransform transform;
    NString error;
    // The call fails because of b.jpg, yet the record of a.jpg must be gone: records are dropped
    // file by file and not only after a complete success.
    EXPECT_FALSE(TransformJpegFiles(transform, files, kJpegTransformRotate90, nullptr, error, &cache));
    int record = -1;
    // The turn keeps the file's times, so without this the old thumbnail would still be found.
    EXPECT_FALSE(cache.FindRecord(files[0].Path, files[0].LastWriteTime, files[0].Size, record));
    EXPECT_TRUE(cache.FindRecord(files[1].Path, files[1].LastWriteTime, files[1].Size, record));
    // Closed before TearDown deletes the folder underneath it.
    EXPECT_TRUE(cache.Close());
}

// Only %s takes a text, so in "%s %d %n %x %s" the second %s gets "2 KB" and the rest stays as
// written. With five %s and three texts the last two become empty, which leaves their two spaces.
// A doubled percent sign becomes one, and a single one at the end stays.
TEST(JpegToolTexts, FormatTextsFillsOnlyTextPlaceholders)
{
    const std::array<const WCHAR*, 3> texts = {u"1 KB", u"2 KB", u"3 KB"};
    struct Case
    {
        const char16_t* pattern;
        const char16_t* expected;
    } cases[] = {
        {u"%s, %s, %s", u"1 KB, 2 KB, 3 KB"},
        {u"%s %d %n %x %s", u"1 KB %d %n %x 2 KB"},
        {u"%s %s %s %s %s", u"1 KB 2 KB 3 KB  "},
        {u"100%% of %s", u"100% of 1 KB"},
        {u"ends in %", u"ends in %"},
        {u"", u""},
    };
    // Both sides are compared as strings, by content and not by pointer.
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(FormatTexts(c.pattern, texts))), c.expected)
            << Utf16ToUtf8(c.pattern);
}

} // namespace
