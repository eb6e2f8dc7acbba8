// The finders' searches on folders made in the test: which files the scans take, the similar
// finder's rows against a source, the duplicate finder's groups and pairs, and a forged checksum
// twin that is not listed.
#include "tools/organise/FindDoubleImages.h"

#include "base/NCrc32.h"
#include "base/TextConversions.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
namespace fs = std::filesystem;
using codectest::RunCommand;
using codectest::WriteBytes;

class FinderTest : public codectest::TempFolder
{
protected:
    void SetUp() override
    {
        codectest::TempFolder::SetUp();
        RegisterBuiltInFormats();
    }
    // The draw text goes into the convert command as it stands, between the size and the name.
    // Pictures made with the default are alike.
    void Picture(const std::string& name, const std::string& draw = "gradient:red-blue")
    {
        fs::create_directories(Path(name).parent_path());
        RunCommand("convert -size 64x48 " + draw + " " + Q(name));
    }
    std::string Relative(const NString& path) const
    {
        std::string text;
        NStringToUtf8(path, text);
        return fs::path(text).lexically_relative(dir).string();
    }
    // Keeps the order of the scan, so the tests check the sorting along with the choice of files.
    std::vector<std::string> Scan(const FinderScanRules& rules)
    {
        std::vector<NString> files;
        EXPECT_TRUE(ScanFinderFolder(U16("").c_str(), rules, files));
        std::vector<std::string> names;
        for (const NString& file : files)
            names.push_back(Relative(file));
        return names;
    }
    // One line per row: the similarity, the file and, if the third column is filled, its twin. The
    // similar finder leaves that column empty, the duplicate finder fills it.
    std::vector<std::string> Rows(const std::vector<ResultListRow>& rows) const
    {
        std::vector<std::string> out;
        for (const ResultListRow& row : rows)
        {
            std::string percent;
            NStringToUtf8(row.columns[0], percent);
            std::string line = percent + " " + Relative(row.columns[1]);
            if (!row.columns[2].IsEmpty())
                line += " " + Relative(row.columns[2]);
            out.push_back(line);
        }
        return out;
    }
    // Builds paths without looking at the disk, so a name may stand for a file that does not
    // exist.
    std::vector<NString> Paths(std::initializer_list<const char*> names) const
    {
        std::vector<NString> paths;
        for (const char* name : names)
            paths.emplace_back(U16(name).c_str());
        return paths;
    }
};

TEST_F(FinderTest, TheScansTakeTheirFilesSkipDotNamesAndNeverFollowLinks)
{
    Picture("a.jpg");
    Picture("sub/c.png");
    Picture(".hidden.jpg");
    Picture(".dots/x.jpg");
    WriteBytes(Path("b.txt"), "text");
    WriteBytes(Path("noext"), "x");
    WriteBytes(Path("song.mp3"), "ID3");
    WriteBytes(Path("clip.mp4"), "mp4");
    // The link points back at the folder being scanned, so a scan that followed it would list the
    // same files again and again.
    fs::create_symlink(dir, Path("sub/loop"));
    fs::create_symlink(Path("a.jpg"), Path("link.jpg"));
    // A picture of 50 MiB is past the similar finder's limit; a sparse file costs no disk.
    RunCommand("cp " + Q("a.jpg") + " " + Q("big.jpg") + " && truncate -s 52428800 " + Q("big.jpg"));

    // The defaults are pictures only, subfolders included.
    FinderScanRules pictures;
    EXPECT_EQ(Scan(pictures), (std::vector<std::string>{"a.jpg", "sub/c.png"}));
    pictures.includeSubfolders = false;
    EXPECT_EQ(Scan(pictures), (std::vector<std::string>{"a.jpg"}));

    FinderScanRules any;
    any.picturesOnly = false;
    // With every kind allowed the big picture, the text and the clips join in, but "noext" does
    // not: a name without an extension is left out in this mode too.
    EXPECT_EQ(Scan(any), (std::vector<std::string>{"a.jpg", "b.txt", "big.jpg", "clip.mp4", "song.mp3", "sub/c.png"}));
    // The limit cuts the list after two files in scan order, and the scan still counts as a
    // success.
    any.limit = 2;
    EXPECT_EQ(Scan(any), (std::vector<std::string>{"a.jpg", "b.txt"}));
    std::vector<NString> none;
    EXPECT_FALSE(ScanFinderFolder(nullptr, any, none));
}

TEST_F(FinderTest, TheSimilarFinderListsACopyAtFullSimilarityButNeverTheSourceOrAnUnloadableFile)
{
    Picture("src/source.png", "plasma:fractal -seed 7");
    RunCommand("cp " + Q("src/source.png") + " " + Q("copy.png"));
    Picture("other.png", "xc:white -fill black -draw 'rectangle 0,0 20,47'");
    // Starts with the PNG signature and then breaks off, so it is taken for a PNG but cannot be
    // decoded.
    WriteBytes(Path("broken.png"), "\x89PNG\r\n\x1a\n truncated");
    const std::vector<NString> files = Paths({"src/source.png", "copy.png", "other.png", "broken.png"});
    std::vector<ResultListRow> rows;
    size_t ticks = 0;
    // The callback returns true to stop. With four files the count stays far below 99, so this
    // search runs to its end.
    ASSERT_TRUE(FindSimilarImages(U16("src/source.png").c_str(), files, 0,
                                  [&](size_t, size_t, const NString&) { return ++ticks > 99; }, rows));
    // One call for each file, the skipped source and the broken picture included.
    EXPECT_EQ(ticks, files.size());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Rows(rows)[0], "100% copy.png");
    EXPECT_EQ(Relative(rows[1].columns[1]), "other.png");

    rows.clear();
    // No picture can reach 101 percent, so the list stays empty, yet a search without finds is a
    // success. A source that cannot be loaded, as below, is not.
    ASSERT_TRUE(FindSimilarImages(U16("src/source.png").c_str(), files, 101, nullptr, rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(FindSimilarImages(U16("broken.png").c_str(), files, 0, nullptr, rows));

    // A cancel asked after the first file stops the search there.
    rows.clear();
    // A cancelled search returns true and keeps the rows found so far; the duplicate finder
    // returns false and keeps none.
    ASSERT_TRUE(FindSimilarImages(U16("src/source.png").c_str(), Paths({"copy.png", "other.png"}), 0,
                                  [](size_t, size_t, const NString&) { return true; }, rows));
    EXPECT_EQ(Rows(rows), (std::vector<std::string>{"100% copy.png"}));
}

// A file of the same size and the same checksum as the original but other bytes: the checksum is
// linear over the bits, so flipping a set of bits whose own checksum is zero keeps it.
std::string ForgedTwin(const std::string& original)
{
    // The elimination below needs the checksum of two xored patterns to be the xor of their
    // checksums, with zero for all-zero bytes. The start value and the outer complement belong to
    // that.
    const auto crcOf = [](const std::string& bytes)
    { return ~Crc32Update(bytes.data(), bytes.size(), 0xFFFFFFFFu); };
    // Holds a set of flipped bits and the checksum of that pattern. Both are xored together, so
    // crc stays the checksum of flips.
    struct Basis
    {
        uint32_t crc;
        uint64_t flips;
    };
    std::vector<Basis> rows;
    // A 32-bit checksum allows at most 32 independent patterns, so a zero turns up by the 33rd bit
    // at the latest. Eight bytes of original cover all the bits the loop could try.
    for (int bit = 0; bit < 64; ++bit)
    {
        std::string delta(original.size(), '\0');
        // Bit 10, for example, is byte 10 / 8 = 1 with the value 1 << 2 = 4.
        delta[static_cast<size_t>(bit / 8)] = static_cast<char>(1 << (bit % 8));
        Basis b{crcOf(delta), uint64_t{1} << bit};
        // The xor is smaller just when b has the row's highest bit set, so this clears that bit:
        // 110 with a row 100 becomes 010. Going from the largest row down keeps cleared bits from
        // coming back.
        for (const Basis& r : rows)
            if ((b.crc ^ r.crc) < b.crc)
                b = {b.crc ^ r.crc, b.flips ^ r.flips};
        // The set holds at least the bit just tried, which no earlier row contains, so the twin
        // differs from the original.
        if (b.crc == 0)
        {
            std::string twin = original;
            for (int i = 0; i < 64; ++i)
                if (b.flips & (uint64_t{1} << i))
                    twin[static_cast<size_t>(i / 8)] ^= static_cast<char>(1 << (i % 8));
            return twin;
        }
        rows.push_back(b);
        std::sort(rows.begin(), rows.end(), [](const Basis& x, const Basis& y) { return x.crc > y.crc; });
    }
    // Returning the original means no twin was found; the caller asserts that the two differ.
    return original;
}

TEST_F(FinderTest, IdenticalFilesGroupAroundTheFirstAndAChecksumTwinWithOtherBytesIsNot)
{
    const std::string bytes = "the same bytes in three files, long enough to forge a twin of";
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        WriteBytes(Path(name), bytes);
    WriteBytes(Path("e1.txt"), "");
    WriteBytes(Path("e2.txt"), "");
    const std::string twin = ForgedTwin(bytes);
    ASSERT_NE(twin, bytes);
    WriteBytes(Path("twin.bin"), twin);
    uint32_t crcA = 0, crcTwin = 0;
    ASSERT_TRUE(GetFileChecksum(U16("a.bin").c_str(), crcA));
    ASSERT_TRUE(GetFileChecksum(U16("twin.bin").c_str(), crcTwin));
    ASSERT_EQ(crcA, crcTwin);
    // Starts at 1 so that the 0 below proves the function clears its output on failure.
    uint32_t missing = 1;
    EXPECT_FALSE(GetFileChecksum(U16("gone1").c_str(), missing));
    EXPECT_EQ(missing, 0u);

    std::vector<ResultListRow> rows;
    // The twin comes first, so the group of a.bin must form although an equal checksum precedes
    // it. The missing files leave a checksum of 0, which is also that of an empty file, and must
    // pair neither with each other nor with e1.txt and e2.txt.
    ASSERT_TRUE(FindDuplicateFiles(Paths({"twin.bin", "a.bin", "gone1", "b.bin", "e1.txt", "gone2", "c.bin", "e2.txt"}),
                                   0, 0, nullptr, rows));
    EXPECT_EQ(Rows(rows), (std::vector<std::string>{"100% a.bin b.bin", "100% a.bin c.bin", "100% e1.txt e2.txt"}));
}

TEST_F(FinderTest, SimilarPicturesArePairedOnceEachWithTheEarlierFileFirst)
{
    Picture("p1.png", "gradient:red-blue");
    Picture("p2.png", "gradient:red-blue -fill red -draw 'point 3,3'");
    Picture("p3.png", "gradient:red-blue -fill blue -draw 'point 9,9'");
    WriteBytes(Path("note.txt"), "not a picture");
    std::vector<ResultListRow> rows;
    ASSERT_TRUE(FindDuplicateFiles(Paths({"p1.png", "note.txt", "p2.png", "p3.png"}), 1, 90, nullptr, rows));
    std::vector<std::string> pairs;
    // The similarity has three digits, a percent sign and a space after it, five characters;
    // cutting them off leaves the exact percentage open.
    for (const std::string& row : Rows(rows))
        pairs.push_back(row.substr(5));
    // Unlike identical files, similar ones do not gather around the first: p2.png and p3.png get a
    // row of their own.
    EXPECT_EQ(pairs, (std::vector<std::string>{"p1.png p2.png", "p1.png p3.png", "p2.png p3.png"}));

    // A cancel during the first pass leaves no rows.
    rows.clear();
    ASSERT_FALSE(FindDuplicateFiles(Paths({"p1.png", "p2.png"}), 1, 0,
                                    [](size_t, size_t, const NString&) { return true; }, rows));
    EXPECT_TRUE(rows.empty());
}

TEST(FinderRows, SimilarityTextsAndTheSortOfTheListColumns)
{
    // Padding to three digits makes the order of the texts the order of the numbers; "85%" would
    // sort above "100%".
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(SimilarityText(85))), u"085%");
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(SimilarityText(100))), u"100%");
    std::vector<ResultListRow> rows(3);
    const char16_t* texts[3][2] = {{u"085%", u"/b"}, {u"100%", u"/A"}, {u"090%", u"/c"}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2; ++c)
            rows[static_cast<size_t>(i)].columns[c] = texts[i][c];
    const auto order = [&rows](int column)
    {
        std::u16string out;
        for (const ResultListRow& row : rows)
            out += static_cast<const WCHAR*>(row.columns[column]);
        return out;
    };
    // The last argument asks for descending order.
    SortResultRows(rows, 0, true);
    EXPECT_EQ(order(0), u"100%090%085%");
    SortResultRows(rows, 0, false);
    EXPECT_EQ(order(0), u"085%090%100%");
    SortResultRows(rows, 1, true);
    EXPECT_EQ(order(1), u"/c/b/A");
    // There is no column 7, so the rows keep the order of the sort before.
    SortResultRows(rows, 7, false);
    EXPECT_EQ(order(1), u"/c/b/A");
}
} // namespace
