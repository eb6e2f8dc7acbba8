/*
 * Exercises reading, editing and writing of IPTC records on JPEG files assembled byte by byte, so
 * that lengths and offsets can be set to any value. The builders nest: DataSet makes one entry,
 * App13 wraps a record in a section, and Jpeg puts sections between the JFIF header and a small
 * image part. The fixture writes the bytes to a file, NIptcBlock reads or rewrites it, and the
 * outcome is checked as text, as raw bytes or through libiptcdata. The image part has no frame
 * header, so nothing here depends on decoding a picture.
 */
#include "imagefile/NIptcBlock.h"

#include "platform/kernel/Utf.h"

#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-dataset.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Bytes = std::string;

// JPEG, Photoshop and IPTC numbers are big-endian. Bits above the low 16 are dropped, so a larger
// size would be stored wrong without notice.
Bytes Be16(size_t v)
{
    return Bytes{char(v >> 8), char(v)};
}
Bytes Be32(size_t v)
{
    return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// One IPTC dataset: tag marker, record, tag, 16-bit length, data.
Bytes DataSet(int record, int tag, const Bytes& value)
{
    // A length with its top bit set means an extended length in IPTC, so the value must stay below
    // 32768 bytes. Longer data needs the form built by hand in the extended-length test.
    return Bytes{'\x1C', char(record), char(tag)} + Be16(value.size()) + value;
}

// An APP13 section holding a Photoshop block with the record as its IPTC resource.
Bytes App13(const Bytes& record)
{
    // The resource header takes 12 bytes: signature 4, identifier 2, an empty name padded to 2,
    // and size 4.
    Bytes resource = "8BIM" + Be16(0x0404) + Bytes(2, '\0') + Be32(record.size()) + record;
    // Resources are padded to an even size, but the size field counts the record without the pad.
    // A record of 17 bytes gives 12 + 17 = 29, padded to 30.
    if (resource.size() % 2)
        resource.push_back('\0');
    const Bytes payload = Bytes("Photoshop 3.0\0", 14) + resource;
    // A JPEG section length counts its own two bytes but not the marker, hence the + 2. The
    // 17-byte record ends up with a length of 14 + 30 + 2 = 46.
    return Bytes("\xFF\xED", 2) + Be16(payload.size() + 2) + payload;
}

// The image part that follows the metadata sections: a quantisation table, a scan and its end.
const Bytes kImageData = Bytes("\xFF\xDB\0\x04\x00\x10", 6) + Bytes("\xFF\xDA\0\x08\x01\x01\0\0\x3F\0", 10) +
                         Bytes("\x12\x34\x56\x78\x9A\xBC", 6) + Bytes("\xFF\xD9", 2);
// The length is given because the literal holds zero bytes, at which a plain conversion would
// stop. The section length 0x10 is 16, plus 2 for the marker makes 18.
const Bytes kJfif = Bytes("\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);

Bytes Jpeg(const Bytes& sections)
{
    return Bytes("\xFF\xD8", 2) + kJfif + sections + kImageData;
}

// How many APP13 sections the JPEG bytes hold before the scan.
int CountApp13(const Bytes& jpeg)
{
    int count = 0;
    // Starts behind the two-byte start marker, which has no length field.
    size_t i = 2;
    while (i + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[i]) == 0xFF)
    {
        const unsigned char marker = static_cast<unsigned char>(jpeg[i + 1]);
        // Scan data carries no section lengths, so walking on from here would read nonsense.
        if (marker == 0xDA)
            break;
        if (marker == 0xED)
            ++count;
        const size_t length =
            (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        // The length includes itself, so only the two marker bytes are added. The JFIF section
        // leads from 2 to 2 + 2 + 16 = 20.
        i += 2 + length;
    }
    return count;
}

class IptcFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("tvq_iptc_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::u16string Write(const std::string& name, const Bytes& bytes)
    {
        const fs::path p = dir / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when the path is returned.
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return Utf8ToUtf16(p.string());
    }
    static Bytes Read(const std::u16string& path)
    {
        std::ifstream in(Utf16ToUtf8(path), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static std::u16string Text(const NIptcBlock& block, int record, int tag, int length = 256)
    {
        // The buffer starts out full of # signs, so text that lacks its terminator shows up in the
        // comparison instead of passing by luck.
        std::vector<WCHAR> buffer(static_cast<size_t>(length), u'#');
        // A refused read gets a text of its own, which keeps a missing dataset apart from an empty
        // one.
        if (!block.GetText(buffer.data(), length, record, tag))
            return u"<none>";
        return std::u16string(buffer.data());
    }

    fs::path dir;
};

TEST_F(IptcFiles, ReadsTheRecordOfThePhotoshopBlock)
{
    // Some literals are split after a hex escape because the following e would otherwise be taken
    // as one more hex digit.
    const Bytes record = DataSet(2, 0, Be16(4)) + DataSet(2, 120, "Hello there") + DataSet(2, 25, "first") +
                         DataSet(2, 25, "second") +
                         DataSet(2, 90,
                                 "Stra\xDF"
                                 "e") +
                         DataSet(2, 92,
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e");
    const std::u16string path = Write("tagged.jpg", Jpeg(App13(record)));
    NIptcBlock block;
    ASSERT_TRUE(block.ReadFromFile(path.c_str()));
    EXPECT_TRUE(block.present);
    EXPECT_EQ(Text(block, 2, 120), u"Hello there");
    // Of two datasets with the same number, the earlier one is returned.
    EXPECT_EQ(Text(block, 2, 25), u"first");
    // This dataset holds the binary number 4 in two bytes, not text, and comes out as digits with
    // a line end.
    EXPECT_EQ(Text(block, 2, 0), u"4\n");
    EXPECT_EQ(Text(block, 2, 90), u"Stra\u00DFe");     // not UTF-8: the Windows code page
    EXPECT_EQ(Text(block, 2, 92), u"Gr\u00FC\u00DFe"); // UTF-8
    EXPECT_EQ(Text(block, 2, 105), u"<none>");
    EXPECT_EQ(Text(block, 12, 120), u"<none>");
    // A length of 6 leaves room for five characters and the terminator, so the text is cut, not
    // refused.
    EXPECT_EQ(Text(block, 2, 120, 6), u"Hello");
    WCHAR small[1];
    EXPECT_FALSE(block.GetText(small, 0, 2, 120));
    EXPECT_FALSE(block.GetText(nullptr, 10, 2, 120));

    // A second read replaces the first.
    const std::u16string plain = Write("plain.jpg", Jpeg(""));
    // A failed read also drops the record of the earlier file, so no stale data can be taken for
    // that of the new one.
    EXPECT_FALSE(block.ReadFromFile(plain.c_str()));
    EXPECT_FALSE(block.present);
    EXPECT_EQ(block.data, nullptr);
}

TEST_F(IptcFiles, FilesWithoutARecordOrUnreadable)
{
    NIptcBlock block;
    // Nothing is printed for a file without a Photoshop block: such files are never an error.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(block.ReadFromFile(Write("plain.jpg", Jpeg("")).c_str()));
    EXPECT_FALSE(block.ReadFromFile(Write("exif.jpg", Jpeg(Bytes("\xFF\xE1\0\x08Exif\0\0", 10))).c_str()));
    // The capture ends here, so the silence is required for the two well-formed files above but
    // not for the broken ones below.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(block.ReadFromFile(Write("empty.jpg", "").c_str()));
    EXPECT_FALSE(block.ReadFromFile(Write("png.jpg", "\x89PNG\r\n\x1A\n").c_str()));
    EXPECT_FALSE(block.ReadFromFile(Utf8ToUtf16((dir / "missing.jpg").string()).c_str()));
    EXPECT_FALSE(block.ReadFromFile(nullptr));
    // A Photoshop block without an IPTC resource.
    const Bytes noIptc = Bytes("\xFF\xED", 2) + Be16(2 + 14 + 12) + Bytes("Photoshop 3.0\0", 14) + "8BIM" +
                         Be16(0x03ED) + Bytes(2, '\0') + Be32(0);
    // The section length is 2 + 14 + 12 = 28: itself, the Photoshop identifier and one resource
    // header with no data. The resource number differs from the 0x0404 used in App13.
    EXPECT_FALSE(block.ReadFromFile(Write("noiptc.jpg", Jpeg(noIptc)).c_str()));
    EXPECT_FALSE(block.present);
}

// Return values are not compared here. The test passes when each call comes back.
TEST_F(IptcFiles, CutAndLyingSectionsAreRefusedSafely)
{
    const Bytes full = Jpeg(App13(DataSet(2, 120, "Caption text")));
    NIptcBlock block;
    // The APP13 section begins at byte 20. The cuts fall in the JFIF marker (3), right after the
    // section length (24), inside the resource signature (40) and inside the dataset (60 and 62,
    // as the full file has 92 bytes).
    for (size_t cut : {size_t{3}, size_t{24}, size_t{40}, size_t{60}, full.size() - 30})
        block.ReadFromFile(Write("cut" + std::to_string(cut) + ".jpg", full.substr(0, cut)).c_str());

    // The resource claims more bytes than the block holds.
    Bytes lying = App13(DataSet(2, 120, "Caption text"));
    // The offset 4 + 14 + 8 skips marker and length, the Photoshop identifier, and the resource's
    // signature, number and name, and so lands on its size field.
    lying.replace(4 + 14 + 8, 4, Be32(0x7FFFFFF0));
    block.ReadFromFile(Write("lying.jpg", Jpeg(lying)).c_str());
    // A dataset whose length runs past the record.
    Bytes record = DataSet(2, 120, "abc");
    // The length sits at offset 3, behind the tag marker, record and tag bytes.
    record.replace(3, 2, Be16(60000));
    block.ReadFromFile(Write("dataset.jpg", Jpeg(App13(record))).c_str());
    SUCCEED();
}

TEST_F(IptcFiles, ADataSetWithAnImpossibleLengthEndsTheRecord)
{
    // An extended length of four bytes claiming nearly 4 GiB, followed by one more dataset.
    const Bytes huge = Bytes("\x1C\x02\x69\x80\x04\xFF\xFF\xFF\xFF", 9) + "x";
    // The broken dataset stands between two good ones to show where parsing ends: what came before
    // is kept and what follows is not searched for.
    const Bytes record = DataSet(2, 120, "kept") + huge + DataSet(2, 25, "after");
    NIptcBlock block;
    ASSERT_TRUE(block.ReadFromFile(Write("huge.jpg", Jpeg(App13(record))).c_str()));
    EXPECT_EQ(Text(block, 2, 120), u"kept");
    EXPECT_EQ(Text(block, 2, 25), u"<none>");
    EXPECT_EQ(block.data->count, 1u);

    // A well-formed extended length is read.
    const Bytes longText(40000, 'a');
    // The bytes 0x80 0x04 say that the real length is in the next four bytes. A length of 40000
    // does not fit the plain form, which ends at 32767.
    const Bytes extended = Bytes("\x1C\x02\x78\x80\x04", 5) + Be32(longText.size()) + longText;
    ASSERT_TRUE(block.ReadFromFile(Write("extended.jpg", Jpeg(App13(extended))).c_str()));
    // The buffer has room for 1999 characters, yet 1023 come back, so GetText cuts long text at a
    // limit of its own.
    EXPECT_EQ(Text(block, 2, 120, 2000), std::u16string(1023, u'a'));
}

// Datasets can be added only after CreateEmpty or a successful read has supplied the data. Adding
// the same number twice keeps both entries. Cut down to one byte, tag 256 would become 0 and -1
// would become 255, so they are refused before any such loss.
TEST(NIptcBlockEdit, DatasetsNeedData)
{
    NIptcBlock block;
    EXPECT_FALSE(block.AddDataset(reinterpret_cast<const BYTE*>("x"), 1, 2, 120));
    EXPECT_FALSE(block.AddText(u"x", 2, 120));
    EXPECT_EQ(block.data, nullptr);

    ASSERT_TRUE(block.CreateEmpty());
    EXPECT_TRUE(block.present);
    ASSERT_TRUE(block.AddText(u"Strand, Meer", 2, 120));
    ASSERT_TRUE(block.AddText(u"Gr\u00FC\u00DFe", 2, 120));
    IptcDataSet* first =
        iptc_data_get_dataset(block.data, static_cast<IptcRecord>(2), static_cast<IptcTag>(120));
    ASSERT_NE(first, nullptr);
    // The size is that of the text alone, without a terminator.
    EXPECT_EQ(first->size, 12u);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(first->data), first->size), "Strand, Meer");
    IptcDataSet* second =
        iptc_data_get_next_dataset(block.data, first, static_cast<IptcRecord>(2), static_cast<IptcTag>(120));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(second->data), second->size), "Gr\xC3\xBC\xC3\x9F"
                                                                          "e");
    // Both lookups handed out a counted reference, which the caller has to give back.
    iptc_dataset_unref(second);
    iptc_dataset_unref(first);

    // Only the records of the IIM, 1 to 9, and dataset numbers of one byte.
    for (const auto& [record, tag] : {std::pair{0, 120}, {10, 120}, {300, 120}, {2, 256}, {2, -1}})
        EXPECT_FALSE(block.AddDataset(reinterpret_cast<const BYTE*>("x"), 1, record, tag))
            << record << ":" << tag;
    block.Clear();
    EXPECT_FALSE(block.present);
    EXPECT_EQ(block.data, nullptr);
}

TEST_F(IptcFiles, WritingReplacesThePhotoshopBlockAndKeepsTheImage)
{
    const Bytes old = App13(DataSet(2, 105, "Old headline") + DataSet(2, 25, "old"));
    const std::u16string path = Write("photo.jpg", Jpeg(old));

    NIptcBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    ASSERT_TRUE(block.AddText(u"Neue \u00DCberschrift", 2, 105));
    ASSERT_TRUE(block.AddText(u"Strand", 2, 25));
    ASSERT_TRUE(block.WriteToJpeg(path.c_str()));

    const Bytes written = Read(path);
    // One section, not two: the old block was replaced and the new one not merely put beside it.
    EXPECT_EQ(CountApp13(written), 1);
    ASSERT_GE(written.size(), kImageData.size());
    // Everything from the quantisation table to the end marker must be unchanged byte for byte.
    EXPECT_EQ(written.substr(written.size() - kImageData.size()), kImageData);
    EXPECT_EQ(written.substr(0, 2 + kJfif.size()), Bytes("\xFF\xD8", 2) + kJfif);

    NIptcBlock reread;
    ASSERT_TRUE(reread.ReadFromFile(path.c_str()));
    EXPECT_EQ(Text(reread, 2, 105), u"Neue \u00DCberschrift");
    EXPECT_EQ(Text(reread, 2, 25), u"Strand");

    // A file that had no block gets one.
    const std::u16string plain = Write("plain.jpg", Jpeg(""));
    ASSERT_TRUE(block.WriteToJpeg(plain.c_str()));
    EXPECT_EQ(CountApp13(Read(plain)), 1);
    ASSERT_TRUE(reread.ReadFromFile(plain.c_str()));
    EXPECT_EQ(Text(reread, 2, 25), u"Strand");
}

// A section length is a 16-bit number that counts itself, so it ends at 65535. With 65500 bytes of
// data and 2 + 14 + 12 bytes for length, identifier and resource header, seven remain, too few for
// the dataset headers.
TEST_F(IptcFiles, ARecordTooLargeForOneSectionIsNotWritten)
{
    const Bytes original = Jpeg("");
    const std::u16string path = Write("photo.jpg", original);
    NIptcBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    const Bytes big(65500, 'b');
    ASSERT_TRUE(block.AddDataset(reinterpret_cast<const BYTE*>(big.data()), static_cast<unsigned>(big.size()),
                                 2, 202));
    EXPECT_FALSE(block.WriteToJpeg(path.c_str()));
    EXPECT_EQ(Read(path), original);

    // A record that just fits, with the character-set dataset the writer adds, is written and
    // read back.
    ASSERT_TRUE(block.CreateEmpty());
    // CreateEmpty has thrown away the large dataset from before, otherwise the count below would
    // be three.
    const Bytes fits(65482, 'f');
    ASSERT_TRUE(block.AddDataset(reinterpret_cast<const BYTE*>(fits.data()),
                                 static_cast<unsigned>(fits.size()), 2, 202));
    ASSERT_TRUE(block.WriteToJpeg(path.c_str()));
    EXPECT_EQ(CountApp13(Read(path)), 1);
    NIptcBlock reread;
    ASSERT_TRUE(reread.ReadFromFile(path.c_str()));
    ASSERT_EQ(reread.data->count, 2u);
    // The added character-set dataset comes first, so it is known before the text it applies to.
    EXPECT_EQ(reread.data->datasets[0]->record, 1);
    EXPECT_EQ(reread.data->datasets[0]->tag, 90);
    EXPECT_EQ(reread.data->datasets[1]->size, 65482u);
}

TEST_F(IptcFiles, FailedWritesLeaveTheFileAsItWas)
{
    NIptcBlock none;
    const std::u16string jpeg = Write("photo.jpg", Jpeg(""));
    // A block that was neither read nor created has no data and is refused before the file
    // matters.
    EXPECT_FALSE(none.WriteToJpeg(jpeg.c_str()));

    NIptcBlock block;
    ASSERT_TRUE(block.CreateEmpty());
    ASSERT_TRUE(block.AddText(u"Caption", 2, 120));
    const Bytes png = "\x89PNG\r\n\x1A\n and more bytes of a picture that is no JPEG";
    const std::u16string notJpeg = Write("picture.jpg", png);
    EXPECT_FALSE(block.WriteToJpeg(notJpeg.c_str()));
    EXPECT_EQ(Read(notJpeg), png);
    EXPECT_FALSE(block.WriteToJpeg(Utf8ToUtf16((dir / "missing.jpg").string()).c_str()));
    EXPECT_FALSE(fs::exists(dir / "missing.jpg"));
    EXPECT_FALSE(block.WriteToJpeg(nullptr));

    // Nothing but the file itself is left in the folder.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir))
    {
        (void)entry;
        ++files;
    }
    // The two are photo.jpg and picture.jpg. A temporary file left by a failed write would make it
    // three.
    EXPECT_EQ(files, 2u);
}
} // namespace
