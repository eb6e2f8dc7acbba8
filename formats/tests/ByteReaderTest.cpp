/*
 * Checks the byte reader over memory and over a file, and the writer that produces the same
 * little-endian fields. The reader tests pin down what codecs rely on with damaged input: a read
 * that runs short never fails hard, but gives 0 or fewer bytes, parks the position at the end and
 * sets Truncated. The file tests use sizes well above 65536 bytes, so that data arrives in several
 * pieces.
 */
#include "formats/ByteReader.h"
#include "formats/ByteWriter.h"

#include "FormatTestSupport.h"
#include "base/NFile.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
using namespace formattest;

TEST(ByteReader, TypedReadsAreLittleAndBigEndian)
{
    // The reads take 1 + 2 + 4 + 2 + 4 = 13 bytes, exactly the array. Reaching the end this way
    // must not count as truncation.
    const BYTE data[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D};
    ByteReader in(data, sizeof data);
    EXPECT_EQ(in.U8(), 0x01);
    EXPECT_EQ(in.LE16(), 0x0302);
    EXPECT_EQ(in.LE32(), 0x07060504u);
    EXPECT_EQ(in.BE16(), 0x0809);
    EXPECT_EQ(in.BE32(), 0x0A0B0C0Du);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_FALSE(in.Truncated());
}

TEST(ByteReader, ReadsPastTheEndGiveZeroAndStayAtTheEnd)
{
    const BYTE data[] = {0xAA, 0xBB, 0xCC};
    ByteReader in(data, sizeof data);
    in.U8();
    // Two bytes are left and four are needed; the result is 0, not the partial value 0xCCBB, and
    // both bytes are consumed.
    EXPECT_EQ(in.LE32(), 0u) << "a value not wholly there reads as 0";
    EXPECT_TRUE(in.Truncated());
    EXPECT_EQ(in.Position(), 3u);
    EXPECT_EQ(in.NextByte(), -1);

    ByteReader again(data, sizeof data);
    BYTE out[8] = {};
    EXPECT_EQ(again.Read(out, sizeof out), 3u);
    EXPECT_EQ(out[2], 0xCC);
    EXPECT_EQ(out[3], 0) << "bytes beyond the data are left alone";
    // A failed Seek or Skip still moves: offset 4, and later 1 + 5 = 6, are both held to the size,
    // 3.
    EXPECT_FALSE(again.Seek(4));
    EXPECT_EQ(again.Position(), 3u);
    EXPECT_TRUE(again.Seek(1));
    EXPECT_FALSE(again.Skip(5));
    EXPECT_EQ(again.Position(), 3u);
}

TEST(ByteReader, EmptyAndNullData)
{
    // A null pointer overrides the stated size of 10, so the reader is simply empty.
    ByteReader none(nullptr, 10);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.NextByte(), -1);
    EXPECT_TRUE(none.AtEnd());
}

class ByteReaderFile : public TempFolder
{
};

// Reads through the file form cross block boundaries, seek back and forth, and take large reads
// straight into the caller's memory.
TEST_F(ByteReaderFile, MatchesTheFileAcrossBlocks)
{
    std::string bytes(300000, '\0');
    // Without the i / 256 term the pattern would repeat every 256 bytes, and data taken from 256
    // bytes too far along would still match.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    WriteBytes(Path("data"), bytes);
    NFile file;
    ASSERT_TRUE(file.Open(U16("data").c_str(), NFile::kRead | NFile::kShareReadWrite));
    ByteReader in(file);
    EXPECT_EQ(in.Size(), bytes.size());

    // The four bytes straddle offset 65536.
    ASSERT_TRUE(in.Seek(65534));
    EXPECT_EQ(in.LE32(), uint32_t(BYTE(bytes[65534])) | uint32_t(BYTE(bytes[65535])) << 8 |
                             uint32_t(BYTE(bytes[65536])) << 16 | uint32_t(BYTE(bytes[65537])) << 24);
    ASSERT_TRUE(in.Seek(10));
    std::vector<BYTE> big(200000);
    ASSERT_TRUE(in.ReadExact(big.data(), big.size()));
    EXPECT_EQ(std::string(big.begin(), big.end()), bytes.substr(10, big.size()));
    EXPECT_EQ(in.Position(), 200010u);
    EXPECT_EQ(in.NextByte(), BYTE(bytes[200010]));

    std::vector<BYTE> rest(200000);
    ASSERT_TRUE(in.Seek(250000));
    // Only 300000 - 250000 = 50000 bytes remain, so the read is short and sets Truncated.
    EXPECT_EQ(in.Read(rest.data(), rest.size()), 50000u);
    EXPECT_TRUE(in.Truncated());
    EXPECT_TRUE(in.AtEnd());
}

TEST(ByteWriter, MemoryFieldsAreLittleEndian)
{
    ByteWriter out;
    out.Put8(1);
    out.PutLE16(0x0302);
    out.PutLE32(0x07060504);
    // The free function appends to the same writer; the values are chosen so that the nine bytes
    // come out as 1 to 9.
    WriteUInt16LE(0x0908, out);
    std::vector<BYTE> expected(9);
    std::iota(expected.begin(), expected.end(), BYTE(1));
    EXPECT_EQ(out.Bytes(), expected);
}

TEST_F(ByteReaderFile, WriterPassesSmallAndLargeBlocksToTheFile)
{
    NFile file;
    ASSERT_TRUE(file.OpenForSafeSave(U16("out").c_str()));
    std::string large(150000, 'x');
    {
        ByteWriter out(file);
        out.PutBytes("ab", 2);
        // The two small bytes before the large block must reach the file first, whatever is still
        // buffered.
        out.PutBytes(large.data(), large.size());
        out.Put8('c');
        // Flush has to precede Commit, or the final 'c' could still be in the writer's buffer.
        EXPECT_TRUE(out.Flush());
    }
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadBytes(Path("out")), "ab" + large + "c");
}
} // namespace
