// The batch job on folders made by the test: output names and folders, unique names, kept times,
// the trash, failures by name, a cancel, and the same outputs on one worker or many.
#include "tools/batch/BatchJob.h"

#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/KnownFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::u16string W(const fs::path& path)
{
    return Utf8ToUtf16(path.string());
}

// Reads a whole file for comparison. A missing file gives an empty text, so comparing with known
// content also fails when the file has vanished.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The CRC-32 that PNG puts behind each chunk, computed bit by bit. When the lowest bit is 1, 0 - 1
// wraps to 0xFFFFFFFF and the polynomial is applied; when it is 0, the mask is 0 and only the
// shift remains.
uint32_t Crc(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes)
    {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG and the zlib checksum store numbers with the highest byte first: 20 becomes 00 00 00 14.
std::string BigEndian(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A grey PNG with nothing but its header, pixels and end, as other programs write them: no EXIF.
void WritePlainPng(const fs::path& path, int width, int height)
{
    std::string rows;
    for (int y = 0; y < height; ++y)
    {
        // Each row starts with its filter byte, 0 for no filter, followed by one grey byte a
        // pixel. A picture of 20x10 therefore takes 10 * 21 = 210 bytes.
        rows += '\0';
        rows += std::string(width, static_cast<char>(0x80));
    }
    // One stored deflate block in a zlib stream.
    std::string z = "\x78\x01";
    // This byte marks the block as the last one and as stored without compression.
    z += '\x01';
    // A stored block has a 16-bit length, so the rows must not exceed 65535 bytes. The length goes
    // low byte first and is followed by its complement: 210 gives D2 00 and then 2D FF.
    const uint16_t length = static_cast<uint16_t>(rows.size());
    z += static_cast<char>(length & 0xFF);
    z += static_cast<char>(length >> 8);
    z += static_cast<char>(~length & 0xFF);
    z += static_cast<char>((~length >> 8) & 0xFF);
    z += rows;
    // Adler-32 over the uncompressed rows, which closes the zlib stream: a sums the bytes, b sums
    // the values of a, and b goes into the upper half.
    uint32_t a = 1, b = 0;
    for (unsigned char c : rows)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    z += BigEndian((b << 16) | a);
    // The length counts only the data, while the CRC covers type and data together. IEND therefore
    // has length 0 and still a CRC over its four letters.
    auto chunk = [](const std::string& type, const std::string& data)
    { return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(Crc(type + data)); };
    std::string header = BigEndian(static_cast<uint32_t>(width)) + BigEndian(static_cast<uint32_t>(height));
    // The count of 5 is needed because the text contains zero bytes, at the first of which a plain
    // literal would end. The bytes stand for 8 bits a sample, grey, and the standard compression,
    // filter and no interlacing.
    header += std::string("\x08\x00\x00\x00\x00", 5);
    WriteBytes(path, std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", z) +
                         chunk("IEND", ""));
}

// Saves a picture of one colour and creates the folders above it. An assertion that fails here
// leaves only this function, so the calling test runs on with the file missing.
void WritePicture(const fs::path& path, int width = 32, int height = 24, COLORREF colour = 0x3366CC)
{
    fs::create_directories(path.parent_path());
    NImage picture(width, height, 24, colour);
    ASSERT_EQ(SaveImageFile(&picture, W(path).c_str(), 0, nullptr), 0) << path;
}

FileEntry Entry(const fs::path& path)
{
    FileEntry entry;
    const std::u16string wide = W(path);
    std::copy(wide.begin(), wide.begin() + std::min<size_t>(wide.size(), 259), entry.Path);
    return entry;
}

std::vector<FileEntry> Entries(std::initializer_list<fs::path> paths)
{
    std::vector<FileEntry> entries;
    for (const fs::path& path : paths)
        entries.push_back(Entry(path));
    return entries;
}

// Handler and settings belong to the test and are kept from one Run to the next, so a test changes
// only what it needs between runs. The outcomes and the error are those of the latest run.
class BatchJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        // The settings record is set up first and the quality assigned afterwards, so the value
        // given here is the one in force when the test starts.
        ConstructSettingsRecord();
        AppSettings.FormatJPGQuality = 85;
        char pattern[] = "/tmp/tvq-batchjob-XXXXXX";
        root = mkdtemp(pattern);
        // The trash of the files the job deletes lies in the test's own folder.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        settings.MaintainFileTime = 0;
        // Format 5 is jpg, which is why the tests below expect .jpg outputs unless they choose
        // another format.
        settings.OutputFormat = 5;
    }
    void TearDown() override { fs::remove_all(root); }

    void SetOutput(const fs::path& folder)
    {
        const std::u16string wide = W(folder);
        // Strictly less, so that at least one zero remains behind the folder as its end.
        ASSERT_LT(wide.size(), std::size(settings.OutputDirectory));
        // Clears what an earlier, longer folder left behind: /t/out copied over /t/serial would
        // otherwise read /t/outial.
        std::fill(std::begin(settings.OutputDirectory), std::end(settings.OutputDirectory), 0);
        std::copy(wide.begin(), wide.end(), settings.OutputDirectory);
    }

    bool Run(const std::vector<FileEntry>& files, unsigned threads = 0, BatchJobObserver* observer = nullptr)
    {
        return RunBatchJob(handler, settings, files, observer, outcomes, error, threads);
    }

    fs::path root;
    BatchProcessHandler handler;
    BatchProcessSettings settings;
    std::vector<BatchFileOutcome> outcomes;
    NString error;
};
} // namespace

TEST(BatchOutputNames, FollowTheSourceName)
{
    struct Case
    {
        const char16_t* source;
        const char16_t* extension;
        const char16_t* name;
    };
    // Only the part after the last dot of the file name is replaced, so holiday.final.png keeps
    // "holiday.final". A name without a dot just gets the extension, and the dot in the folder a.b
    // does not count.
    const Case cases[] = {{u"/p/holiday.final.png", u"jpg", u"holiday.final.jpg"},
                          {u"/p/README", u"jpg", u"README.jpg"},
                          {u"/p/a.b/c", u"png", u"c.png"},
                          {u"x.tif", u"webp", u"x.webp"}};
    for (const Case& c : cases)
        EXPECT_EQ(MakeBatchOutputName(c.source, c.extension), c.name) << Utf16ToUtf8(c.source);
}

TEST(BatchOutputNames, SubFoldersAreRebuiltBelowTheOutputFolder)
{
    struct Case
    {
        const char16_t* source;
        const char16_t* folder;
        bool subfolders;
        const char16_t* expect;
    };
    // The folders that source and output share are dropped and the rest is rebuilt below the
    // output: /p/2020/Trip against /p/Out leaves 2020/Trip. With /q/Out nothing but the root is
    // shared, so p/2020/Trip is kept whole. The last case shows that ".." is resolved first, so
    // 2020 does not appear in the result.
    const Case cases[] = {{u"/p/2020/Trip/a.png", u"/p/Out", true, u"/p/Out/2020/Trip"},
                          {u"/p/2020/Trip/a.png", u"/q/Out", true, u"/q/Out/p/2020/Trip"},
                          {u"/p/x.png", u"/p", true, u"/p"},
                          {u"/p/x.png", u"/p/", true, u"/p"},
                          {u"/p/2020/Trip/a.png", u"/p/Out", false, u"/p/Out"},
                          {u"/p/2020/../2021/a.png", u"/p/Out", true, u"/p/Out/2021"}};
    for (const Case& c : cases)
        EXPECT_EQ(MakeBatchOutputFolder(c.source, c.folder, c.subfolders), c.expect) << Utf16ToUtf8(c.source);
}

TEST(BatchOutputFormats, ListTheBuiltInFormatsAndRefuseOthers)
{
    // The numbers run from 0 to 20, so 21 is the first one to be refused below.
    ASSERT_EQ(BatchOutputFormats().size(), 21u);
    std::u16string extension;
    ASSERT_TRUE(BatchOutputExtension(5, extension));
    EXPECT_EQ(extension, u"jpg");
    ASSERT_TRUE(BatchOutputExtension(0, extension));
    EXPECT_EQ(extension, u"tvqdoc");
    ASSERT_TRUE(BatchOutputExtension(20, extension));
    EXPECT_EQ(extension, u"webp");
    EXPECT_FALSE(BatchOutputExtension(-1, extension));
    EXPECT_FALSE(BatchOutputExtension(21, extension)); // no plug-in is loaded
}

TEST_F(BatchJob, RebuildsSubFoldersAndCreatesThem)
{
    WritePicture(root / "p/2020/Trip/a.png");
    settings.MaintainSubfolders = 1;
    SetOutput(root / "p/Out");
    ASSERT_TRUE(Run(Entries({root / "p/2020/Trip/a.png"})));
    EXPECT_TRUE(fs::is_regular_file(root / "p/Out/2020/Trip/a.jpg"));
    // A second run with the same source into a folder that shares only the test's root with it, so
    // the p level has to appear below the output. The single outcome checked afterwards shows that
    // a run does not add to the outcomes of the run before.
    SetOutput(root / "q/Out");
    ASSERT_TRUE(Run(Entries({root / "p/2020/Trip/a.png"})));
    EXPECT_TRUE(fs::is_regular_file(root / "q/Out/p/2020/Trip/a.jpg"));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].output, W(root / "q/Out/p/2020/Trip/a.jpg"));
}

TEST_F(BatchJob, NamesOutputsAfterTheirSourcesAndNumbersTakenNames)
{
    WritePicture(root / "in/holiday.final.png");
    WritePicture(root / "in/README.png");
    // Leaves a PNG without any extension, so the job has to recognise it by its content. Its
    // output still gets .jpg.
    fs::rename(root / "in/README.png", root / "in/README");
    WritePicture(root / "one/a.png");
    WritePicture(root / "two/a.png");
    // The wanted name is taken by a file that is no picture, so any overwriting would change its
    // text. The two sources called a.png then also collide with each other and receive (1) and (2)
    // in the order of the list.
    WriteBytes(root / "out/a.jpg", "taken");
    SetOutput(root / "out");
    ASSERT_TRUE(Run(
        Entries({root / "in/holiday.final.png", root / "in/README", root / "one/a.png", root / "two/a.png"})))
        << Utf16ToUtf8(U16View(error));
    EXPECT_TRUE(fs::is_regular_file(root / "out/holiday.final.jpg"));
    EXPECT_TRUE(fs::is_regular_file(root / "out/README.jpg"));
    EXPECT_TRUE(fs::is_regular_file(root / "out/a (1).jpg"));
    EXPECT_TRUE(fs::is_regular_file(root / "out/a (2).jpg"));
    EXPECT_EQ(Bytes(root / "out/a.jpg"), "taken");
}

TEST_F(BatchJob, FailsAFileWhenEveryNumberedNameIsTaken)
{
    WritePicture(root / "in/a.png");
    WriteBytes(root / "out/a.jpg", "0");
    // Occupies a (1).jpg to a (999).jpg, each holding its own number, so a replaced file would be
    // noticed. With no number left the file must fail instead of overwriting one of them.
    for (int n = 1; n <= 999; ++n)
        WriteBytes(root / ("out/a (" + std::to_string(n) + ").jpg"), std::to_string(n));
    SetOutput(root / "out");
    EXPECT_FALSE(Run(Entries({root / "in/a.png"})));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].written);
    EXPECT_EQ(Bytes(root / "out/a.jpg"), "0");
    EXPECT_EQ(Bytes(root / "out/a (999).jpg"), "999");
    EXPECT_NE(Utf16ToUtf8(U16View(error)).find("a.png"), std::string::npos);
}

TEST_F(BatchJob, FailsAFileWhosePathWouldBeCut)
{
    // Each folder name is short enough for the file system; only the whole path is too long. The
    // root has 24 characters and the two names with their slashes 232, which makes 256 and still
    // fits the setting. With /a.jpg it becomes 262, more than the 259 that a path may have. The
    // file must fail before any folder is created.
    const std::string longName(115, 'n');
    const fs::path deep = root / longName / longName;
    WritePicture(root / "in/a.png");
    SetOutput(deep);
    EXPECT_FALSE(Run(Entries({root / "in/a.png"})));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].written);
    EXPECT_FALSE(fs::exists(deep));
}

TEST_F(BatchJob, KeepsTheTimesAndDatesAnOutputWithoutExif)
{
    WritePlainPng(root / "in/a.png", 20, 10);
    {
        std::unique_ptr<NImageFile> plain;
        ASSERT_EQ(OpenImageFile(plain, W(root / "in/a.png").c_str(), false, true, nullptr, 0), 0);
        // Checks the starting point: if the source already had EXIF data, the date found in the
        // output could simply have been copied. The block closes the file before its times are
        // set.
        ASSERT_FALSE(plain->metadata.exif.present);
    }
    const std::time_t when = 1589000000; // 2020-05-09
    // The first time is the access, the second the modification. They lie an hour apart so that a
    // swap of the two would be noticed.
    struct timespec times[2] = {{when - 3600, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root / "in/a.png").c_str(), times, 0), 0);
    settings.MaintainFileTime = 1;
    SetOutput(root / "out");
    ASSERT_TRUE(Run(Entries({root / "in/a.png"})));

    struct stat source
    {
    }, output{};
    ASSERT_EQ(stat((root / "in/a.png").c_str(), &source), 0);
    ASSERT_EQ(stat((root / "out/a.jpg").c_str(), &output), 0);
    EXPECT_EQ(output.st_mtime, source.st_mtime);
    // Compared with the time that was set and not with the source's present one, because reading
    // the source during the job may move its access time.
    EXPECT_EQ(output.st_atime, when - 3600);

    std::tm local{};
    // The date in the output is written in local time, so the expected text is built in the time
    // zone of the machine that runs the test.
    localtime_r(&when, &local);
    char expect[32];
    std::strftime(expect, sizeof(expect), "%Y:%m:%d %H:%M:%S", &local);
    std::unique_ptr<NImageFile> file;
    ASSERT_EQ(OpenImageFile(file, W(root / "out/a.jpg").c_str(), false, true, nullptr, 0), 0);
    NString original;
    ASSERT_TRUE(file->metadata.exif.GetTagText(2, 36867, original));
    EXPECT_EQ(Utf16ToUtf8(U16View(original)), expect);
}

TEST_F(BatchJob, WritesWithTheUsersQualityAndTheProductAsSoftware)
{
    // Noise, so that the quality shows in the size.
    NImage noise(64, 64, 24, 0);
    std::vector<BYTE> rows(64 * 64 * 3);
    uint32_t seed = 12345;
    for (BYTE& byte : rows)
    {
        // A simple generator with a fixed seed, whose unsigned arithmetic wraps by definition.
        // Bits 16 to 23 are used because the lowest bits of such a generator repeat after very few
        // steps.
        seed = seed * 1103515245 + 12345;
        byte = static_cast<BYTE>(seed >> 16);
    }
    ASSERT_TRUE(noise.SetPixelsAs(24, rows.data()));
    fs::create_directories(root / "in");
    ASSERT_EQ(SaveImageFile(&noise, W(root / "in/noise.png").c_str(), 0, nullptr), 0);
    uintmax_t sizes[2] = {};
    const int qualities[2] = {95, 20};
    for (int i = 0; i < 2; ++i)
    {
        // The quality is changed between two runs with the same handler, so the job has to read
        // the setting for each run. Separate output folders keep the second file from becoming
        // noise (1).jpg.
        AppSettings.FormatJPGQuality = qualities[i];
        SetOutput(root / ("out" + std::to_string(i)));
        ASSERT_TRUE(Run(Entries({root / "in/noise.png"}))) << Utf16ToUtf8(U16View(error));
        sizes[i] = fs::file_size(root / ("out" + std::to_string(i)) / "noise.jpg");
    }
    // Requiring more than double the size leaves no room for a chance difference of a few bytes.
    EXPECT_GT(sizes[0], sizes[1] * 2);
    std::unique_ptr<NImageFile> file;
    ASSERT_EQ(OpenImageFile(file, W(root / "out0/noise.jpg").c_str(), false, true, nullptr, 0), 0);
    NString software;
    ASSERT_TRUE(file->metadata.exif.GetTagText(0, 305, software));
    EXPECT_EQ(Utf16ToUtf8(U16View(software)), "Orvanta Vistrel Quelt 27");
}

TEST_F(BatchJob, TrashesSourcesOnlyAfterTheirOutputIsWrittenAndNeverInPlace)
{
    WritePicture(root / "in/good.png");
    // The file begins with a correct PNG signature but holds no chunks, so it fails when it is
    // loaded and not because of its name.
    WriteBytes(root / "in/broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not a picture at all");
    WritePicture(root / "in/same.png");
    fs::copy_file(root / "in/good.png", root / "keep.png");
    // same.jpg converts into itself.
    {
        std::unique_ptr<NImageFile> file;
        ASSERT_EQ(OpenImageFile(file, W(root / "in/same.png").c_str(), false, true, nullptr, 0), 0);
        ASSERT_EQ(SaveOpenImageFile(file.get(), W(root / "in/same.jpg").c_str(), 18, nullptr), 0);
    }
    fs::remove(root / "in/same.png");
    settings.DeleteSourceAfterConversion = 1;
    handler.OverwriteConfirmed = true;
    // The output folder is the source folder and overwriting is confirmed, so same.jpg is written
    // onto itself. Moving it to the trash as a converted source would take away the only result,
    // hence written is expected but not trashed.
    SetOutput(root / "in");
    EXPECT_FALSE(Run(Entries({root / "in/good.png", root / "in/broken.png", root / "in/same.jpg"})));
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[0].written);
    EXPECT_TRUE(outcomes[0].trashed);
    EXPECT_FALSE(fs::exists(root / "in/good.png"));
    // The trash lies in Trash/files below XDG_DATA_HOME, which SetUp points into the test's
    // folder.
    EXPECT_TRUE(fs::exists(root / "data/Trash/files/good.png"));
    EXPECT_FALSE(outcomes[1].written);
    EXPECT_TRUE(fs::exists(root / "in/broken.png"));
    EXPECT_TRUE(outcomes[2].written);
    EXPECT_FALSE(outcomes[2].trashed);
    EXPECT_TRUE(fs::is_regular_file(root / "in/same.jpg"));
    EXPECT_NE(Utf16ToUtf8(U16View(error)).find("broken.png"), std::string::npos);
    EXPECT_EQ(Utf16ToUtf8(U16View(error)).find("good.png"), std::string::npos);
}

TEST_F(BatchJob, ConfirmedOverwritingNeverReplacesAnotherSource)
{
    WritePicture(root / "in/a.png", 32, 24, 0x0000FF);
    {
        NImage other(16, 16, 24, 0x00FF00);
        ASSERT_EQ(SaveImageFile(&other, W(root / "in/a.jpg").c_str(), 0, nullptr), 0);
    }
    handler.OverwriteConfirmed = true;
    // The output of a.png would be a.jpg, which is a source in the same list. Confirmed
    // overwriting covers existing files but not other sources, so a.png moves on to a (1).jpg
    // while a.jpg is converted in place.
    SetOutput(root / "in");
    ASSERT_TRUE(Run(Entries({root / "in/a.png", root / "in/a.jpg"})));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].output, W(root / "in/a (1).jpg"));
    EXPECT_EQ(outcomes[1].output, W(root / "in/a.jpg"));
    NImage first, second;
    ASSERT_EQ(LoadImageFile(&first, W(root / "in/a (1).jpg").c_str(), false, true, nullptr, 0), 0);
    ASSERT_EQ(LoadImageFile(&second, W(root / "in/a.jpg").c_str(), false, true, nullptr, 0), 0);
    // The widths tell the pictures apart: 32 comes from a.png and 16 from the old a.jpg. If one
    // had replaced the other, both files would show the same width.
    EXPECT_EQ(first.width, 32);
    EXPECT_EQ(second.width, 16);
}

TEST_F(BatchJob, NamesEveryBadFileAndWritesTheOthers)
{
    WritePicture(root / "in/good1.png");
    WriteBytes(root / "in/corrupt.jpg", "\xFF\xD8\xFF\xE0 this is no JPEG");
    WriteBytes(root / "in/empty.png", "");
    // A relative link is resolved from its own folder, so this one points to itself and can never
    // be opened.
    fs::create_symlink("loop.png", root / "in/loop.png");
    WritePicture(root / "in/good2.png");
    SetOutput(root / "out");
    EXPECT_FALSE(Run(Entries({root / "in/good1.png", root / "in/corrupt.jpg", root / "in/empty.png",
                              root / "in/loop.png", root / "in/missing.png", root / "in/good2.png"})));
    ASSERT_EQ(outcomes.size(), 6u);
    // Good files stand first and last, so the job must carry on after four failures in a row.
    // Outcomes follow the order of the list, and a reason is given exactly when a file was not
    // written.
    const bool written[] = {true, false, false, false, false, true};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(outcomes[i].written, written[i]) << i;
        EXPECT_EQ(outcomes[i].reason.empty(), written[i]) << i;
    }
    const std::string text = Utf16ToUtf8(U16View(error));
    for (const char* name : {"corrupt.jpg", "empty.png", "loop.png", "missing.png"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    EXPECT_TRUE(fs::is_regular_file(root / "out/good1.jpg"));
    EXPECT_TRUE(fs::is_regular_file(root / "out/good2.jpg"));
    EXPECT_FALSE(fs::exists(root / "out/corrupt.jpg"));
}

TEST_F(BatchJob, RefusesAnUnknownFormatAndAnEmptyList)
{
    WritePicture(root / "in/a.png");
    SetOutput(root / "out");
    for (int format : {-1, 21, 1000})
    {
        settings.OutputFormat = format;
        EXPECT_FALSE(Run(Entries({root / "in/a.png"}))) << format;
        // An unknown format is refused before the output folder is created.
        EXPECT_FALSE(fs::exists(root / "out")) << format;
    }
    settings.OutputFormat = 5;
    EXPECT_FALSE(Run({}));
    EXPECT_TRUE(handler.Idle);
    // Without an output folder, or with a relative one, nothing is written anywhere.
    for (const char* folder : {"", "out"})
    {
        SetOutput(folder);
        EXPECT_FALSE(Run(Entries({root / "in/a.png"}))) << folder;
        // These refusals concern the whole job, so there are no outcomes at all, unlike a failing
        // file, which gets an outcome with a reason.
        EXPECT_TRUE(outcomes.empty()) << folder;
    }
}

namespace
{
// Confirms a cancel once the third file is reported.
class CancelAfterThree : public BatchJobObserver
{
public:
    explicit CancelAfterThree(BatchProcessHandler& handler) : handler(handler) {}
    void FileFinished(size_t index, size_t, const BatchFileOutcome&) override
    {
        // Indexes start at 0, so 2 is the third file. The cancel depends on the position in the
        // list and not on how many reports have come.
        if (index == 2)
            handler.CancelRequested = true;
        ++finished;
    }
    BatchProcessHandler& handler;
    int finished = 0;
};
} // namespace

TEST_F(BatchJob, ACancelAfterThreeFilesLeavesSourcesWholeAndOnlyWholeOutputs)
{
    std::vector<FileEntry> files;
    std::vector<std::string> before;
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i)
    {
        const fs::path path = root / "in" / ("f" + std::to_string(i) + ".png");
        WritePicture(path, 200, 150, static_cast<COLORREF>(0x101010 * i));
        files.push_back(Entry(path));
        before.push_back(Bytes(path));
    }
    settings.DeleteSourceAfterConversion = 0;
    SetOutput(root / "out");
    for (unsigned threads : {1u, 3u})
    {
        // Outputs of the first pass would otherwise be counted again and push the new ones to
        // numbered names. On the first pass the folder does not exist yet, which remove_all
        // accepts.
        fs::remove_all(root / "out");
        CancelAfterThree observer(handler);
        // The test never resets CancelRequested. The second pass can write its first three files
        // only if a run clears the request left by the one before.
        EXPECT_FALSE(Run(files, threads, &observer));
        // Files that were never started have an outcome as well, so the outcomes can be read by
        // the index of the source.
        ASSERT_EQ(outcomes.size(), static_cast<size_t>(kFiles));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(outcomes[i].written) << i;
        int written = 0;
        for (const fs::directory_entry& item : fs::directory_iterator(root / "out"))
        {
            // Every file there is a whole output of the list: no temporary is left behind.
            NImage picture;
            EXPECT_EQ(LoadImageFile(&picture, W(item.path()).c_str(), false, true, nullptr, 0), 0)
                << item.path();
            EXPECT_EQ(item.path().extension(), ".jpg") << item.path();
            ++written;
        }
        // A cancel starts no further file: at most the files the workers were ahead with are done.
        EXPECT_LE(written, 2 + 2 * static_cast<int>(threads));
        // Outcome and disk must agree in both directions: no file reported as written may be
        // missing, and none may exist that was not reported.
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(outcomes[i].written, fs::exists(root / "out" / ("f" + std::to_string(i) + ".jpg")))
                << i;
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(Bytes(root / "in" / ("f" + std::to_string(i) + ".png")), before[i]) << i;
        EXPECT_TRUE(handler.Idle);
    }
}

TEST_F(BatchJob, ManyWorkersWriteWhatOneWorkerWrites)
{
    std::vector<FileEntry> files;
    for (int i = 0; i < 12; ++i)
    {
        const fs::path path = root / "in" / ("p" + std::to_string(i) + ".png");
        // Each source has its own width and colour, so an output stored under the wrong name would
        // differ from the serial one.
        WritePicture(path, 120 + i, 90, static_cast<COLORREF>(0x0A0B0C * i));
        files.push_back(Entry(path));
    }
    BatchCommand half;
    half.Set(1, nullptr, 4);
    half.ComplexInt = {0, 0, 0, 0};
    half.ComplexStr = {NString(u"50"), NString(u"50")};
    BatchCommand right;
    right.Set(7, nullptr, 0);
    // The commands work in this order: the sides are first halved, then the picture is turned by a
    // quarter. The second source, 121x90, becomes 61x45 with the odd half rounded up, and then
    // 45x61, which gives the width and height expected at the end.
    handler.Commands = {half, right};
    SetOutput(root / "serial");
    ASSERT_TRUE(Run(files, 1));
    SetOutput(root / "parallel");
    ASSERT_TRUE(Run(files, 6));
    for (int i = 0; i < 12; ++i)
    {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        // Comparing bytes and not just pixels means that nothing depending on the worker or the
        // order of work may get into an output.
        EXPECT_EQ(Bytes(root / "serial" / name), Bytes(root / "parallel" / name)) << name;
        NImage picture;
        ASSERT_EQ(LoadImageFile(&picture, W(root / "parallel" / name).c_str(), false, true, nullptr, 0), 0);
        EXPECT_EQ(picture.width, 45);
        EXPECT_EQ(picture.height, (120 + i + 1) / 2);
    }
}

TEST_F(BatchJob, SettingsHaveTheirDefaultsAndKeepWhatWasSaved)
{
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    const WCHAR* const names[] = {u"BatchProcessOutputDirectory", u"BatchProcessOutputFormat",
                                  u"BatchProcessMaintainFileTime", u"BatchProcessDeleteSourceAfterConversion",
                                  u"BatchProcessMaintainSubfolders"};
    HKEY key = nullptr;
    // The stored values are deleted by name, because the defaults appear only when nothing is
    // stored.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
    {
        for (const WCHAR* name : names)
            RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
    BatchSettings = BatchProcessSettings{};
    // A value that is neither the default nor valid. If loading merely left the field alone when
    // nothing is stored, -7 would remain instead of the expected 5.
    BatchSettings.OutputFormat = -7;
    LoadBatchProcessSettings();
    WCHAR documents[260] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents), 0);
    EXPECT_EQ(Utf16ToUtf8(U16View(BatchSettings.OutputDirectory)), Utf16ToUtf8(U16View(documents)));
    EXPECT_EQ(BatchSettings.OutputFormat, 5);
    EXPECT_EQ(BatchSettings.MaintainFileTime, 1);
    EXPECT_EQ(BatchSettings.DeleteSourceAfterConversion, 0);
    EXPECT_EQ(BatchSettings.MaintainSubfolders, 0);

    const std::u16string folder = W(root / "out");
    std::fill(std::begin(BatchSettings.OutputDirectory), std::end(BatchSettings.OutputDirectory), 0);
    std::copy(folder.begin(), folder.end(), BatchSettings.OutputDirectory);
    // This and the three values below differ from the defaults checked above, so a setting that is
    // not saved falls back and is noticed.
    BatchSettings.OutputFormat = 13;
    BatchSettings.MaintainFileTime = 0;
    BatchSettings.DeleteSourceAfterConversion = 1;
    BatchSettings.MaintainSubfolders = 1;
    SaveBatchProcessSettings();
    // Emptied before loading, so the values checked next can only come from what was stored.
    BatchSettings = BatchProcessSettings{};
    LoadBatchProcessSettings();
    EXPECT_EQ(Utf16ToUtf8(U16View(BatchSettings.OutputDirectory)), Utf16ToUtf8(folder));
    EXPECT_EQ(BatchSettings.OutputFormat, 13);
    EXPECT_EQ(BatchSettings.MaintainFileTime, 0);
    EXPECT_EQ(BatchSettings.DeleteSourceAfterConversion, 1);
    EXPECT_EQ(BatchSettings.MaintainSubfolders, 1);

    // A stored folder longer than the buffer is cut at 259 units.
    const std::u16string longFolder = u"/" + std::u16string(300, u'f');
    // Written straight to the registry, because the settings buffer cannot hold the 301 units
    // itself. What is loaded is the slash and the first 258 letters.
    NRegistry(HKEY_CURRENT_USER).WriteString(kSettingsKeyPath, names[0], longFolder.c_str());
    LoadBatchProcessSettings();
    EXPECT_EQ(U16View(BatchSettings.OutputDirectory), std::u16string_view(longFolder).substr(0, 259));
    RegFlushKey(HKEY_CURRENT_USER);
    // The settings are global to the process, so they are put back for whatever runs after this
    // test.
    BatchSettings = BatchProcessSettings{};
}
