// The photo import on folders made in the test, in a fixed time zone: the folder and name
// schemes, the register, a folder and a directory camera imported byte for byte, names never
// overwritten, numbering with skipped photos, deletion only after a complete copy, and a cancel.
#include "tools/organise/PhotoImport.h"

#include "base/TextConversions.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{
namespace fs = std::filesystem;
using codectest::ReadBytes;
using codectest::RunCommand;
using codectest::WriteBytes;

// Checks the import from its naming functions up to whole transfers on real files. A test fills
// the plan, makes a source from a folder or a camera, and Run passes both with the register to
// RunPhotoTransfer, whose result lists the imported, skipped and failed photos. The register lives
// as long as the fixture, so a second Run within one test knows what the first one copied.
// Expected paths are given relative to the pictures folder.
std::string Utf8(const NString& text)
{
    std::string bytes;
    NStringToUtf8(text, bytes);
    return bytes;
}

class PhotoImportTest : public codectest::TempFolder
{
protected:
    void SetUp() override
    {
        codectest::TempFolder::SetUp();
        // The time zone is set right after this because the EXIF dates below are local times;
        // TearDown removes it and calls tzset again so that later tests do not inherit it.
        RegisterBuiltInFormats();
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        plan.basePath = U16("pictures").c_str();
        plan.subFolderType = 0;
        plan.sourceText = u"card";
        reg = PhotoImportRegister(NString(U16("register.ini").c_str()));
    }
    void TearDown() override
    {
        ::unsetenv("TVQ_CAMERA_FOLDER");
        ::unsetenv("TZ");
        ::tzset();
        codectest::TempFolder::TearDown();
    }
    // Makes a real 8x8 image, with any missing parent folders. Without a date no EXIF date is
    // written, and different colours give files with different contents, which the register needs
    // to tell them apart.
    void Jpeg(const std::string& name, const std::string& exifDate = "", const std::string& colour = "red")
    {
        fs::create_directories(Path(name).parent_path());
        RunCommand("convert -size 8x8 xc:" + colour + " " + Q(name));
        if (!exifDate.empty())
            RunCommand("exiftool -q -overwrite_original '-DateTimeOriginal=" + exifDate + "' " + Q(name));
    }
    // Turns full target paths into ones relative to pictures, so a subfolder shows up in the
    // comparison, as in Trip/Holiday_0002.jpg. The order of the import is kept.
    std::vector<std::string> Imported(const PhotoTransferResult& result) const
    {
        std::vector<std::string> names;
        for (const NString& path : result.imported)
            names.push_back(fs::path(Utf8(path)).lexically_relative(Path("pictures")).string());
        return names;
    }
    // Uses a cancel flag that stays false; the cancel test calls RunPhotoTransfer itself for that
    // reason.
    bool Run(PhotoImportSource& source, PhotoTransferResult& result)
    {
        std::atomic<bool> cancel{false};
        return RunPhotoTransfer(plan, source, reg, cancel, nullptr, result);
    }

    PhotoImportPlan plan;
    // Only a placeholder with an empty path; SetUp replaces it once the base class has been set up
    // and the path of register.ini can be formed.
    PhotoImportRegister reg{NString()};
};

TEST_F(PhotoImportTest, TheNameAndFolderSchemes)
{
    Jpeg("dated.jpg", "2023:05:12 10:11:12");
    Jpeg("undated.jpg");
    // Chosen close to midnight: 23:30 wrongly read as UTC would become 00:30 on 6 March in Berlin,
    // and the folder checks below expect 5 March.
    Jpeg("march.jpg", "2024:03:05 23:30:00");
    plan.fileNamePrefix = u"Holiday";
    const struct
    {
        const char* rule;
        int scheme;
        const char* name;
        std::string dated;
        int number;
        const char* expected;
    } names[] = {
        {"the sample of scheme 1", 1, "Sample.jpg", "", 6, "Holiday_0006.jpg"},
        {"a video becomes mp4", 1, "clip.MOV", "", 1, "Holiday_0001.mp4"},
        {"another type keeps its own name", 1, "scan.png", "", 1, "Holiday_0001_scan.png"},
        {"scheme 2 with the EXIF date", 2, "IMG_1.JPG", "dated.jpg", 1, "Holiday_2023-05-12_0001.jpg"},
        {"scheme 2 without a date", 2, "IMG_2.JPG", "undated.jpg", 1, "Holiday_0000-00-00_0001.jpg"},
        {"scheme 0 keeps the name", 0, "IMG_3.JPG", "", 7, "IMG_3.JPG"},
        {"a camera name cannot leave the folder", 0, "../../x.jpg", "", 1, "x.jpg"},
    };
    for (const auto& c : names)
    {
        plan.fileNameType = c.scheme;
        // Held in a variable so that the pointer passed to GetTargetFileName stays valid during
        // the call.
        const std::u16string dated = c.dated.empty() ? u"" : U16(c.dated);
        EXPECT_EQ(Utf8(GetTargetFileName(plan, Utf8ToUtf16(c.name).c_str(), c.dated.empty() ? nullptr : dated.c_str(),
                                         c.number)),
                  c.expected)
            << c.rule;
    }
    // Both kinds of slash become underscores, and a name that would mean the parent folder or
    // nothing at all becomes a single underscore.
    EXPECT_EQ(Utf8(SafeFileName(u"a/b\\c")), "a_b_c");
    EXPECT_EQ(Utf8(SafeFileName(u"..")), "_");
    EXPECT_EQ(Utf8(SafeFileName(u"")), "_");

    // Today differs from the photo's date so that the table tells them apart: schemes 1 and 3 use
    // 2026 01 02, while 4 to 7 use the photo's 5 March 2024, scheme 7 with the day first.
    SYSTEMTIME today{};
    today.wYear = 2026;
    today.wMonth = 1;
    today.wDay = 2;
    plan.basePath = u"/b";
    plan.subFolderCustom = u"Trip";
    const std::u16string march = U16("march.jpg");
    const struct
    {
        int scheme;
        const char* expected;
    } folders[] = {{0, "/b"},          {1, "/b/2026 01 02"},    {2, "/b/Trip"},      {3, "/b/Trip 2026 01 02"},
                   {4, "/b/2024 03 05"}, {5, "/b/2024_03_05"}, {6, "/b/2024-03-05"}, {7, "/b/05-03-2024"}};
    for (const auto& c : folders)
    {
        plan.subFolderType = c.scheme;
        EXPECT_EQ(Utf8(GetTargetFolder(plan, today, march.c_str())), c.expected) << c.scheme;
    }
    // Without a photo there is no date to read, so a dated scheme falls back to the base folder.
    plan.subFolderType = 7;
    EXPECT_EQ(Utf8(GetTargetFolder(plan, today, nullptr)), "/b");
}

TEST_F(PhotoImportTest, TheRegisterKnowsAPhotoBySumAndSize)
{
    // A photo is known by its source, sum and size together: changing the size to 11 or the source
    // to another card makes it unknown. The file name is recorded but is no part of the question.
    EXPECT_FALSE(reg.Contains(u"card", 1234, 10));
    reg.Record(u"card", 1234, 10, u"IMG_0001.JPG");
    EXPECT_TRUE(reg.Contains(u"card", 1234, 10));
    EXPECT_FALSE(reg.Contains(u"card", 1234, 11));
    EXPECT_FALSE(reg.Contains(u"other card", 1234, 10));
}

TEST_F(PhotoImportTest, AFolderIsImportedWholeWithoutOverwritingAndOnlyNewPhotosTheSecondTime)
{
    // The two photos share a name but not their contents, so the second has to be copied as
    // IMG_0001 (1).JPG instead of replacing or being taken for the first.
    Jpeg("card/DCIM/100/IMG_0001.JPG", "", "red");
    Jpeg("card/DCIM/101/IMG_0001.JPG", "", "blue");
    Jpeg("card/.hidden.jpg");
    Jpeg("card/.thumbs/t.jpg");
    WriteBytes(Path("card/song.mp3"), "ID3");
    WriteBytes(Path("card/noext"), "x");
    // Text under a video's name: it is imported because of its extension, whereas the hidden file,
    // the hidden folder, the mp3 and the file without extension are left out.
    WriteBytes(Path("card/clip.mp4"), "not really a video");
    // A link back to the card; following it would list the photos again or never end.
    fs::create_symlink(Path("card"), Path("card/DCIM/loop"));

    auto source = MakeFolderImportSource(NString(U16("card").c_str()));
    PhotoTransferResult result;
    ASSERT_TRUE(Run(*source, result));
    EXPECT_EQ(Imported(result), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0001 (1).JPG", "clip.mp4"}));
    EXPECT_EQ(ReadBytes(Path("pictures/IMG_0001.JPG")), ReadBytes(Path("card/DCIM/100/IMG_0001.JPG")));
    EXPECT_EQ(ReadBytes(Path("pictures/IMG_0001 (1).JPG")), ReadBytes(Path("card/DCIM/101/IMG_0001.JPG")));
    EXPECT_TRUE(result.failed.empty());
    // No temporary file with the extension .TMP may be left beside the finished copies.
    for (const auto& entry : fs::directory_iterator(Path("pictures")))
        EXPECT_NE(entry.path().extension(), ".TMP") << entry.path();

    // The second time everything is known: nothing new, nothing overwritten, originals kept.
    plan.deleteAfterCopy = true;
    source = MakeFolderImportSource(NString(U16("card").c_str()));
    ASSERT_TRUE(Run(*source, result));
    // The same result object is used again, so this also requires that a transfer drops the list
    // of the run before.
    EXPECT_TRUE(result.imported.empty());
    EXPECT_EQ(result.skipped, 3u);
    // Deletion was asked for, but a skipped photo was not copied in this run and so keeps its
    // original.
    EXPECT_TRUE(fs::exists(Path("card/DCIM/100/IMG_0001.JPG")));
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("pictures")), fs::directory_iterator()), 3);
}

TEST_F(PhotoImportTest, NumbersCountSkippedPhotosAndMovedOriginalsGoOnlyAfterTheirCopy)
{
    Jpeg("card/a.jpg", "", "red");
    auto source = MakeFolderImportSource(NString(U16("card").c_str()));
    PhotoTransferResult result;
    // Puts a.jpg into the register, which makes it the skipped photo of the second run.
    ASSERT_TRUE(Run(*source, result));
    Jpeg("card/b.jpg", "", "green");
    plan.fileNameType = 1;
    plan.fileNamePrefix = u"Holiday";
    plan.deleteAfterCopy = true;
    plan.subFolderType = 2;
    plan.subFolderCustom = u"Trip";
    source = MakeFolderImportSource(NString(U16("card").c_str()));
    ASSERT_TRUE(Run(*source, result));
    // a.jpg takes number 1 although it is skipped, so b.jpg becomes 0002 and not 0001.
    EXPECT_EQ(Imported(result), (std::vector<std::string>{"Trip/Holiday_0002.jpg"}));
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_TRUE(fs::exists(Path("card/a.jpg")));   // imported before: not moved
    EXPECT_FALSE(fs::exists(Path("card/b.jpg")));  // moved
}

// A camera that stops answering while an item is copied: the copy fails.
class VanishingSource final : public PhotoImportSource
{
public:
    bool List(const std::atomic<bool>& cancel) override { return !cancel.load(); }
    size_t Count() const override { return 2; }
    NString Name(size_t index) const override { return index ? u"IMG_2.JPG" : u"IMG_1.JPG"; }
    NString Describe(size_t index) const override { return Name(index); }
    // The first item is written and reported as copied, the second writes nothing and returns
    // false, which gives one success and one failure in a single run.
    bool CopyTo(size_t index, const WCHAR* target) override
    {
        if (index == 0)
        {
            codectest::WriteBytes(Utf16ToUtf8(target), "whole");
            return true;
        }
        return false;
    }
    // Only notes the index, so the test can see for which items the transfer asked for deletion.
    bool Remove(size_t index) override
    {
        removed.push_back(index);
        return true;
    }
    std::vector<size_t> removed;
};

TEST_F(PhotoImportTest, ADirectoryCameraIsImportedAndOnlyCompleteCopiesAreDeleted)
{
    fs::create_directories(Path("camera/DCIM/100CAM"));
    Jpeg("camera/DCIM/100CAM/IMG_0001.JPG", "2024:03:05 10:00:00");
    Jpeg("camera/DCIM/IMG_0002.JPG", "2024:03:06 10:00:00", "blue");
    // Read before the transfer, because the original is deleted after its copy.
    const std::string first = ReadBytes(Path("camera/DCIM/100CAM/IMG_0001.JPG"));
    ::setenv("TVQ_CAMERA_FOLDER", Path("camera").c_str(), 1);
    plan.deleteAfterCopy = true;
    plan.subFolderType = 6;
    auto camera = MakeCameraImportSource(u"Directory Browse");
    PhotoTransferResult result;
    ASSERT_TRUE(Run(*camera, result));
    EXPECT_EQ(Imported(result), (std::vector<std::string>{"2024-03-06/IMG_0002.JPG", "2024-03-05/IMG_0001.JPG"}));
    EXPECT_EQ(ReadBytes(Path("pictures/2024-03-05/IMG_0001.JPG")), first);
    EXPECT_FALSE(fs::exists(Path("camera/DCIM/100CAM/IMG_0001.JPG")));
    // The photos go to two dated folders, and the one reported is that of the first photo
    // imported.
    EXPECT_EQ(Utf8(result.importFolder), Path("pictures/2024-03-06").string());

    VanishingSource vanishing;
    plan.subFolderType = 0;
    plan.remember = false;
    // One failed item does not make the transfer return false; it is listed in failed, and Remove
    // is called for index 0 alone.
    ASSERT_TRUE(Run(vanishing, result));
    EXPECT_EQ(vanishing.removed, (std::vector<size_t>{0}));
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(Utf8(result.failed[0]), "IMG_2.JPG");

    // An unknown camera name still gives a source object, and it is List that reports the failure.
    EXPECT_FALSE(MakeCameraImportSource(u"No Such Camera")->List(std::atomic<bool>{false}));
}

TEST_F(PhotoImportTest, ACancelDuringTheListingImportsNothing)
{
    Jpeg("card/a.jpg");
    auto source = MakeFolderImportSource(NString(U16("card").c_str()));
    // Already set when the transfer starts. The call still returns true, so a caller sees the
    // cancel by the empty list and not by the return value.
    std::atomic<bool> cancel{true};
    PhotoTransferResult result;
    ASSERT_TRUE(RunPhotoTransfer(plan, *source, reg, cancel, nullptr, result));
    EXPECT_TRUE(result.imported.empty());
    EXPECT_TRUE(fs::exists(Path("card/a.jpg")));
}
} // namespace
