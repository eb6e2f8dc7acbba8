// The IPTC wizard's job on JPEG copies read back with exiftool: the three options against files
// with and without each field, the keyword list, the character set, stripping all metadata first,
// the file times, files that cannot be written and a cancel.
#include "tools/organise/EditIPTCData.h"

#include "browser/FileEntry.h"
#include "imagefile/NIptcBlock.h"
#include "platform/kernel/Utf.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
using codectest::RunCommand;

// Runs the IPTC job on small JPEG files made with convert and exiftool in a temporary folder, then
// reads the tags back from the files. The options live in one object shared by the whole process,
// so they are put back to their defaults before and after each test, and a test sets just the ones
// it needs. The configuration folder is moved into the temporary folder, which keeps the settings
// test away from the user's own settings. The base SetUp has to run first and the base TearDown
// last, since the rest depends on the folder.
class EditIPTCDataTest : public codectest::TempFolder
{
protected:
    void SetUp() override
    {
        codectest::TempFolder::SetUp();
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        GetEditIPTCDataOptions() = EditIPTCDataOptions();
    }
    void TearDown() override
    {
        GetEditIPTCDataOptions() = EditIPTCDataOptions();
        codectest::TempFolder::TearDown();
    }

    // A small JPEG, with the exiftool assignments given ("-IPTC:Headline=Old").
    void MakeJpeg(const std::string& name, const std::string& tags = "")
    {
        RunCommand("convert -size 16x16 gradient:red-blue -quality 90 " + Q(name));
        if (!tags.empty())
            RunCommand("exiftool -q -overwrite_original " + tags + " " + Q(name));
    }
    // With -s3 exiftool prints bare values, one line for each tag found, and nothing for a missing
    // tag, so an empty string means the field is absent. List items are joined with a bar. Error
    // output is merged in, so a warning makes a comparison fail instead of going unnoticed.
    std::string Tags(const std::string& name, const std::string& tags)
    {
        return RunCommand("exiftool -s3 -sep '|' " + tags + " " + Q(name) + " 2>&1");
    }
    FileEntry Entry(const std::string& name) const
    {
        FileEntry entry;
        const std::u16string path = U16(name);
        // Copies neither a terminator nor checks the length, so Path must start out zeroed and be
        // longer than the path.
        std::copy(path.begin(), path.end(), entry.Path);
        return entry;
    }
};

TEST_F(EditIPTCDataTest, TheOptionsDecideWhetherAFieldIsKeptRemovedAddedOrOverwritten)
{
    // Each row gives the headline's starting state, the typed text and the two options. In the
    // fourth row the file holds Old, New is typed and overwrite is 0, so Old stays; in the third
    // there is no old value, so the same 0 does not stop New from being added.
    const struct
    {
        const char* rule;
        bool fileHasHeadline;
        const char16_t* typed;
        int overwrite, emptyDeletes;
        const char* expected;
    } cases[] = {
        {"an empty field keeps the old value", true, u"", 1, 0, "Old\n"},
        {"an empty field deletes with its option", true, u"", 1, 1, ""},
        {"a new field is added whatever overwrite says", false, u"New", 0, 0, "New\n"},
        {"an old value stays without overwrite", true, u"New", 0, 0, "Old\n"},
        {"an old value is overwritten with it", true, u"New", 1, 0, "New\n"},
        {"an empty field on a file without one adds nothing", false, u"", 1, 1, ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // A new file for each row, so no row sees what an earlier one wrote.
        const std::string name = "f" + std::to_string(n++) + ".jpg";
        MakeJpeg(name, c.fileHasHeadline ? "-IPTC:Headline=Old -IPTC:City=Keep" : "-IPTC:City=Keep");
        GetEditIPTCDataOptions().overwriteExisting = c.overwrite;
        GetEditIPTCDataOptions().emptyFieldsDeleteExisting = c.emptyDeletes;
        CEditIPTCData context;
        context.headline = c.typed;
        ASSERT_TRUE(ApplyIPTCDataToFile(context, U16(name).c_str())) << c.rule;
        EXPECT_EQ(Tags(name, "-IPTC:Headline"), c.expected) << c.rule;
        // A field not typed, with its datasets deleted only by the empty-field option.
        EXPECT_EQ(Tags(name, "-IPTC:City"), c.emptyDeletes ? "" : "Keep\n") << c.rule;
        // The character set is expected in every row, even where no text is added, as in the last
        // one.
        EXPECT_EQ(Tags(name, "-IPTC:CodedCharacterSet"), "UTF8\n") << c.rule;
    }
}

TEST_F(EditIPTCDataTest, KeywordsAreSplitAtCommasTrimmedAndReplaceTheOldOnes)
{
    // The typed text "a,,b," has three commas and so gives four keywords, the second and fourth of
    // them empty. In the last row 600 letters shrink to 511, and the keyword after the comma does
    // not appear at all.
    const struct
    {
        const char* rule;
        std::u16string typed;
        int overwrite;
        std::string expected;
    } cases[] = {
        {"three trimmed keywords", u"  sea , sun,sand  ", 1, "sea|sun|sand\n"},
        {"empty keywords between commas and at the end", u"a,,b,", 1, "a||b|\n"},
        {"without overwrite the old keywords stay", u"x,y", 0, "old1|old2\n"},
        {"a keyword is cut at 511 and the rest dropped", std::u16string(600, u'k') + u",next", 1,
         std::string(511, 'k') + "\n"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "k" + std::to_string(n++) + ".jpg";
        MakeJpeg(name, "-IPTC:Keywords=old1 -IPTC:Keywords=old2");
        GetEditIPTCDataOptions().overwriteExisting = c.overwrite;
        CEditIPTCData context;
        context.keywords = c.typed.c_str();
        ASSERT_TRUE(ApplyIPTCDataToFile(context, U16(name).c_str())) << c.rule;
        // exiftool leaves empty list items out; the record itself is read back for those.
        NIptcBlock block;
        std::vector<std::u16string> keywords;
        ASSERT_TRUE(block.ReadFromFile(U16(name).c_str()));
        block.GetAllTexts(keywords, 2, kIptcKeywords);
        std::string joined;
        // The bar goes before every keyword except the first. The address comparison matters when
        // the first keyword is empty: joined is then still empty at the second one, which must get
        // its bar all the same. For a, empty, b, empty the string grows as "a", "a|", "a||b",
        // "a||b|".
        for (const std::u16string& keyword : keywords)
            joined += (joined.empty() && &keyword == &keywords.front() ? "" : "|") + Utf16ToUtf8(keyword);
        EXPECT_EQ(joined + "\n", c.expected) << c.rule;
    }
}

TEST_F(EditIPTCDataTest, TextsAreStoredAsUtf8)
{
    MakeJpeg("u.jpg");
    CEditIPTCData context;
    context.city = u"K\u00f6ln";
    context.caption = u"line one\r\nline two";
    ASSERT_TRUE(ApplyIPTCDataToFile(context, U16("u.jpg").c_str()));
    // The o with diaeresis is one UTF-16 unit in the typed text and the two bytes C3 B6 in the
    // file.
    EXPECT_EQ(Tags("u.jpg", "-IPTC:City"), "K\xc3\xb6ln\n");
    EXPECT_EQ(Tags("u.jpg", "-IPTC:CodedCharacterSet"), "UTF8\n");
}

TEST_F(EditIPTCDataTest, DeletingAllMetadataFirstLeavesOnlyTheNewFields)
{
    MakeJpeg("d.jpg", "-EXIF:Make=Testcam -Comment=hello -XMP:Title=xmp -IPTC:Headline=Old -IPTC:City=Gone");
    GetEditIPTCDataOptions().deleteAllMetadataBefore = 1;
    CEditIPTCData context;
    context.headline = u"Fresh";
    ASSERT_TRUE(ApplyIPTCDataToFile(context, U16("d.jpg").c_str()));
    // Five tags are asked for and one line is expected, so the EXIF, comment, XMP and old IPTC
    // values must all be gone.
    EXPECT_EQ(Tags("d.jpg", "-IPTC:Headline -IPTC:City -EXIF:Make -Comment -XMP:Title"), "Fresh\n");
}

TEST_F(EditIPTCDataTest, TheJobKeepsTimesReportsUnwritableFilesAndStopsAfterTheCurrentFileOnCancel)
{
    MakeJpeg("a.jpg");
    MakeJpeg("b.jpg");
    // Begins with the JPEG start marker and an APP0 marker, but the next two bytes, a space and an
    // n, read as a segment length of 8302 in a file of 18 bytes.
    codectest::WriteBytes(Path("broken.jpg"), std::string("\xFF\xD8\xFF\xE0 not a picture"));
    for (const char* name : {"a.jpg", "b.jpg"})
    {
        // The first entry is the access time and the second the modification time, which is the
        // one checked after the job.
        const timespec times[2] = {{1500000000, 0}, {1600000000, 0}};
        ::utimensat(AT_FDCWD, Path(name).c_str(), times, 0);
    }
    CEditIPTCData context;
    context.byline = u"Me";
    // The broken file comes first, so the test also shows that a failure does not keep the job
    // from writing a.jpg.
    std::vector<FileEntry> files = {Entry("broken.jpg"), Entry("a.jpg")};
    std::vector<NString> failed;
    // One failed file is enough for a false result, although the other file was written.
    EXPECT_FALSE(ApplyIPTCData(context, nullptr, files, &failed));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(failed[0])), U16("broken.jpg"));
    EXPECT_EQ(Tags("a.jpg", "-IPTC:By-line"), "Me\n");
    struct stat info{};
    ::stat(Path("a.jpg").c_str(), &info);
    EXPECT_EQ(info.st_mtime, 1600000000);

    // A cancel asked during the first file ends the job once that file is written.
    context.CancelRequested = true;
    files = {Entry("b.jpg"), Entry("a.jpg")};
    context.byline = u"Second";
    // The flag is already set when the job starts, yet b.jpg is written and a.jpg keeps its
    // earlier byline. The result is true because a cancel does not count as a failure.
    EXPECT_TRUE(ApplyIPTCData(context, nullptr, files));
    EXPECT_EQ(Tags("b.jpg", "-IPTC:By-line"), "Second\n");
    EXPECT_EQ(Tags("a.jpg", "-IPTC:By-line"), "Me\n");
}

TEST_F(EditIPTCDataTest, SettingsRoundTripAndLongStoredTextsAreBounded)
{
    CEditIPTCData context;
    context.headline = u"H";
    context.caption = NString(std::u16string(2500, u'c').c_str());
    GetEditIPTCDataOptions() = {1, 1, 0};
    SaveEditIPTCDataSettings(context);
    // Back to the defaults between saving and loading, so that the values checked below come from
    // the store and not from memory.
    GetEditIPTCDataOptions() = EditIPTCDataOptions();
    CEditIPTCData read;
    LoadEditIPTCDataSettings(read);
    EXPECT_EQ(GetEditIPTCDataOptions().deleteAllMetadataBefore, 1);
    EXPECT_EQ(GetEditIPTCDataOptions().emptyFieldsDeleteExisting, 1);
    EXPECT_EQ(GetEditIPTCDataOptions().overwriteExisting, 0);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(read.headline)), u"H");
    // 2500 units were saved; the text read back ends one unit short of the buffer size.
    EXPECT_EQ(read.caption.GetLength(), kIptcCaptionUnits - 1);
}
} // namespace
