/*
 * Checks that the first bytes of a file lead to the right type number, first in memory and then
 * through real files. One table of samples with their expected numbers feeds both halves: the
 * buffer tests run it zero-padded, at its exact size and cut to short prefixes, and the file tests
 * write it to disk. Further cases cover the three group flags, the start position, the smallest
 * file size and paths that cannot be read.
 */
#include "imagefile/DetectFileType.h"

#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using std::string_view;

// The first bytes of a file of each kind, as a writer of that format would begin it.
struct Sample
{
    // Also used as a file name by ContentDecidesWhateverTheName, so it must not contain a slash.
    const char* name;
    std::string bytes;
    // The number detection must answer; 0 means that no format is recognised.
    NImageFileType type;
};

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

// 4 signature bytes, 4 more and 80 blanks put PICT at offset 88, the same place as in the smallest
// sample of the content tests.
std::string Softimage()
{
    std::string s(string_view("\x53\x80\xF6\x34", 4));
    s += string_view("\x40\x40\0\0", 4); // version
    s += Repeat(' ', 80);
    s += "PICT";
    s += string_view("\0\x40\0\x40", 4);
    return s;
}

// The marker lands at 16 + 40 = 56. The zeros after it bring the sample to 1163 bytes, which
// matters when no padding follows: the content tests have a 1025-byte JXR sample refused once it
// is one byte short.
std::string Jxr()
{
    std::string s(string_view("II\xBC\x01\x20\0\0\0\x24\xC3\xDD\x6F\x03\x4E\xFE\x4B", 16));
    s += Repeat('\x11', 40);
    s += "WMPHOTO";
    s += Repeat('\0', 1100);
    return s;
}

std::string Pcd()
{
    std::string s = Repeat('\xFF', 2048);
    s += "PCD_IPI";
    return s;
}

std::vector<Sample> Samples()
{
    // The std::string around a string_view keeps the NULs and is spelt out because that conversion
    // is explicit. Formats can share a beginning: webp starts with RIFF like ani and wave but must
    // give 55 and not 1, and mpo starts like a JPEG and gives 18. A new row is picked up by the
    // padded, exact-size, prefix and file tests alike.
    return {
        {"png", std::string(string_view("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x10\x08\x02", 26)),
         31},
        {"jpeg-jfif", std::string(string_view("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x48\0\x48", 18)), 18},
        {"jpeg-raw", std::string(string_view("\xFF\xD8\xFF\xDB\0\x43\0\x08\x06\x06\x07\x06\x05\x08", 14)),
         18},
        {"mpo", std::string(string_view("\xFF\xD8\xFF\xE1\x10\0Exif\0\0MM\0\x2A", 16)), 18},
        {"bmp",
         std::string(
             string_view("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x04\0\0\0\x02\0\0\0\x01\0\x18\0", 30)),
         2},
        {"tga", std::string(string_view("\0\0\x0A\0\0\0\0\0\0\0\0\0\x40\x01\xF0\0\x20\x28", 18)), 40},
        {"pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", 49},
        {"tvqdoc",
         std::string(string_view("T\0V\0Q\0D\0O\0C\0"
                                 "3\0\x01\0\0\0",
                                 18)),
         50},
        {"tif-le", std::string(string_view("II\x2A\0\x08\0\0\0\x0E\0", 10)), 41},
        {"tif-be", std::string(string_view("MM\0\x2A\0\0\0\x08\0\x0E", 10)), 41},
        {"bigtiff", std::string(string_view("II\x2B\0\x08\0\0\0\x10\0", 10)), 41},
        {"gif", std::string(string_view("GIF89a\x10\0\x10\0\x80\0\0", 13)), 12},
        {"webp", std::string(string_view("RIFF\x1A\0\0\0WEBPVP8L\x0D\0\0\0\x2F\0\0\0", 24)), 55},
        {"jxr", Jxr(), 51},
        {"pcx", std::string(string_view("\x0A\x05\x01\x08\0\0\0\0\x0F\0\x0F\0\x48\0\x48\0", 16)), 28},
        {"ico",
         std::string(string_view("\0\0\x01\0\x01\0\x10\x10\0\0\x01\0\x20\0\x68\x04\0\0\x16\0\0\0", 22)), 15},
        {"ras", std::string(string_view("\x59\xA6\x6A\x95\0\0\0\x10\0\0\0\x10\0\0\0\x18", 16)), 35},
        {"sgi", std::string(string_view("\x01\xDA\0\x01\0\x03\0\x10\0\x10\0\x03", 12)), 38},
        {"softimage", Softimage(), 29},
        {"jng", std::string(string_view("\x8BJNG\r\n\x1A\n\0\0\0\x10JHDR", 16)), 17},
        {"pcd", Pcd(), 26},
        {"jp2",
         std::string(string_view("\0\0\0\x0CjP  \r\n\x87\n\0\0\0\x14"
                                 "ftypjp2 ",
                                 24)),
         19},
        {"j2k", std::string(string_view("\xFF\x4F\xFF\x51\0\x2F\0\0\0\0\0\x10", 12)), 19},
        {"iff", std::string(string_view("FORM\0\0\x01\0ILBMBMHD", 16)), 16},
        {"maya-iff",
         std::string(string_view("FOR4\0\0\0\x40"
                                 "CIMGTBHD",
                                 16)),
         54},
        {"hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16 +X 16\n", 13},
        {"hdr-oconv", "#?RGBE\n# made with oconv\nFORMAT=32-bit_rle_rgbe\n", 13},
        {"eps", std::string(string_view("\xC5\xD0\xD3\xC6\x1E\0\0\0\x10\0\0\0", 12)), 9},
        {"ani",
         std::string(string_view("RIFF\x40\0\0\0"
                                 "ACONanih",
                                 16)),
         1},
        {"wave", std::string(string_view("RIFF\x24\0\0\0WAVEfmt ", 16)), 1},
        {"psd", std::string(string_view("8BPS\0\x01\0\0\0\0\0\0\0\x03", 14)), 33},
        {"heic",
         std::string(string_view("\0\0\0\x18"
                                 "ftypheic\0\0\0\0mif1heic",
                                 24)),
         58},
        {"heif-mif1",
         std::string(string_view("\0\0\0\x18"
                                 "ftypmif1\0\0\0\0mif1",
                                 20)),
         58},
        {"avif",
         std::string(string_view("\0\0\0\x1C"
                                 "ftypavif\0\0\0\0avifmif1",
                                 24)),
         60},
        {"jxl", std::string(string_view("\xFF\x0A\xFA\x1F", 4)), 61},
        {"jxl-container",
         std::string(string_view("\0\0\0\x0CJXL \r\n\x87\n\0\0\0\x14"
                                 "ftypjxl ",
                                 24)),
         61},
        {"pfm", "PF\n16 16\n-1.0\n", 47},
        {"clp", std::string(string_view("\x50\xC3\x02\0\x01\0\0\0", 8)), 4},
        {"flt", std::string(string_view("IMAGE11\0\x10\0\0\0", 12)), 10},
        {"pictor", std::string(string_view("\x34\x12\x40\x01\xC8\0\0\0", 8)), 52},
        {"anivga", "PIC\x01\x40\x01\xC8", 53},
        {"dcx", std::string(string_view("\xB1\x68\xDE\x3A\x10\x10\0\0", 8)), 6},
        {"zbr", std::string(string_view("\x9A\x02\x04\0\0\0", 6)), 45},
        {"mng", std::string(string_view("\x8AMNG\r\n\x1A\n\0\0\0\x1CMHDR", 16)), 23},
        {"msp", std::string(string_view("DanM\x10\0\x10\0", 8)), 25},
        {"msp2", std::string(string_view("LinS\x10\0\x10\0", 8)), 25},
        {"gem", std::string(string_view("\0\x01\0\x08\0\x01\0\x02\0\x55\0\x55\0\x10\0\x10", 16)), 11},
        {"ppp", std::string(string_view("PP\x02\0\x10\0\x10\0", 8)), 32},
        {"svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\"/>", 0},
        {"rla", std::string(string_view("\0\0\x01\xFF\0\0\x01\xFF\0\0\x01\xFF\0\0\x01\xFF\0\x01\0\x02", 20)),
         0},
        {"text", "Just some words of plain text, nothing else.", 0},
    };
}

// As the file-level detection sees a file: its first bytes in a zero-filled 4096-byte buffer.
std::vector<BYTE> Buffer4096(const std::string& bytes)
{
    std::vector<BYTE> buffer(4096, 0);
    // Longer input is cut at 4096 bytes; the longest sample here, pcd with 2055, fits whole.
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 4096), buffer.begin());
    return buffer;
}

TEST(DetectFileTypeInBuffer, NamesEveryFormatFromItsFirstBytes)
{
    for (const Sample& s : Samples())
    {
        const std::vector<BYTE> buffer = Buffer4096(s.bytes);
        EXPECT_EQ(DetectFileTypeInBuffer(buffer.data(), 0, buffer.size(), true, true, true), s.type)
            << s.name;
    }
}

// Dropping the zero padding must not change an answer, so detection may not count on bytes after
// the sample, even for the 4 bytes of jxl.
TEST(DetectFileTypeInBuffer, WorksOnBuffersOfExactlyTheSampleSize)
{
    for (const Sample& s : Samples())
    {
        std::vector<BYTE> exact(s.bytes.begin(), s.bytes.end());
        EXPECT_EQ(DetectFileTypeInBuffer(exact.data(), 0, exact.size(), true, true, true), s.type) << s.name;
    }
}

// Each flag switches on a group of formats: the cases show JPEG and PNG under the first, MPO and
// WebP under the second and PFM under the third.
TEST(DetectFileTypeInBuffer, GroupsDecideWhichTestsRun)
{
    const std::vector<BYTE> mpo =
        Buffer4096(std::string(string_view("\xFF\xD8\xFF\xE1\x10\0Exif\0\0MM\0\x2A", 16)));
    // These bytes match as JPEG and as MPO: 18 wins while the first group is on, 56 appears once
    // it is off, and with no group on nothing is left to match.
    EXPECT_EQ(DetectFileTypeInBuffer(mpo.data(), 0, mpo.size(), true, true, true), 18);
    EXPECT_EQ(DetectFileTypeInBuffer(mpo.data(), 0, mpo.size(), false, true, true), 56);
    EXPECT_EQ(DetectFileTypeInBuffer(mpo.data(), 0, mpo.size(), false, false, false), 0);

    const std::vector<BYTE> png = Buffer4096("\x89PNG\r\n\x1A\n");
    EXPECT_EQ(DetectFileTypeInBuffer(png.data(), 0, png.size(), false, true, true), 0);
    const std::vector<BYTE> webp = Buffer4096(std::string(string_view("RIFF\x1A\0\0\0WEBPVP8 ", 16)));
    EXPECT_EQ(DetectFileTypeInBuffer(webp.data(), 0, webp.size(), false, true, false), 55);
    const std::vector<BYTE> pfm = Buffer4096("PF\n1 1\n");
    EXPECT_EQ(DetectFileTypeInBuffer(pfm.data(), 0, pfm.size(), true, true, false), 0);
    EXPECT_EQ(DetectFileTypeInBuffer(pfm.data(), 0, pfm.size(), false, false, true), 47);
}

TEST(DetectFileTypeInBuffer, StartsAtThePosition)
{
    std::vector<BYTE> buffer(64, 0x77);
    const std::string gif = "GIF89a\x01\0\x01\0";
    std::copy(gif.begin(), gif.end(), buffer.begin() + 20);
    // Detection judges the bytes at the position and does not search onward: 20 finds the GIF,
    // while 0 meets only the 0x77 filler. Position 64 equals the size, so no bytes are left there.
    EXPECT_EQ(DetectFileTypeInBuffer(buffer.data(), 20, buffer.size(), true, true, true), 12);
    EXPECT_EQ(DetectFileTypeInBuffer(buffer.data(), 0, buffer.size(), true, true, true), 0);
    EXPECT_EQ(DetectFileTypeInBuffer(buffer.data(), 64, buffer.size(), true, true, true), 0);
    EXPECT_EQ(DetectFileTypeInBuffer(buffer.data(), 1000, buffer.size(), true, true, true), 0);
}

TEST(DetectFileTypeInBuffer, EmptyShortAndNullBuffers)
{
    // The size claims 4096 bytes, so the null pointer has to be caught by itself.
    EXPECT_EQ(DetectFileTypeInBuffer(nullptr, 0, 4096, true, true, true), 0);
    const BYTE one[1] = {'P'};
    EXPECT_EQ(DetectFileTypeInBuffer(one, 0, 0, true, true, true), 0);
    // P begins PF, PP and PIC, but a single byte completes none of them.
    EXPECT_EQ(DetectFileTypeInBuffer(one, 0, 1, true, true, true), 0);
    // Every prefix of every sample, in a buffer of exactly that length: no read outside it.
    for (const Sample& s : Samples())
    {
        // Lengths run from 1 to one below the smaller of the sample size and 40: 1 to 25 for the
        // 26-byte png, 1 to 39 for jxr.
        for (size_t n = 1; n < std::min<size_t>(s.bytes.size(), 40); ++n)
        {
            std::unique_ptr<BYTE[]> exact(new BYTE[n]);
            std::copy_n(s.bytes.begin(), n, exact.get());
            // The result is not compared, since a prefix may already hold a whole signature, as
            // the first 8 bytes of png do.
            DetectFileTypeInBuffer(exact.get(), 0, n, true, true, true);
        }
    }
}

// Gives each test a folder of its own, made before its body runs and removed afterwards, even when
// an expectation has failed.
class DetectFileTypeFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep tests running in parallel processes from
        // sharing a folder.
        dir = fs::temp_directory_path() / ("tvq_detect_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::u16string Write(const std::string& name, const std::string& bytes)
    {
        const fs::path p = dir / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before the caller opens the file. An existing file of that name is replaced.
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return Utf8ToUtf16(p.string());
    }

    fs::path dir;
};

const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);

TEST_F(DetectFileTypeFiles, FilesOfFewerThanTwentyBytesGiveNothing)
{
    // 8 + 11 = 19 bytes is one too few, 8 + 12 = 20 is enough. The limit belongs to the file
    // function: DetectFileTypeInBuffer recognises samples as short as 4 bytes.
    EXPECT_EQ(DetectFileType(Write("19.png", kPngSignature + std::string(11, '\0')).c_str()), 0);
    EXPECT_EQ(DetectFileType(Write("20.png", kPngSignature + std::string(12, '\0')).c_str()), 31);
    EXPECT_EQ(DetectFileType(Write("empty.png", "").c_str()), 0);
}

TEST_F(DetectFileTypeFiles, ContentDecidesWhateverTheName)
{
    const std::string jpeg =
        std::string(string_view("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x48\0\x48\0\0", 20)) +
        std::string(5000, '\x55');
    EXPECT_EQ(DetectFileType(Write("photo.bin", jpeg).c_str()), 18);
    const std::string mpo =
        std::string(string_view("\xFF\xD8\xFF\xE1\x10\0Exif\0\0MM\0\x2A", 16)) + std::string(100, 0);
    // The .mpo name does not turn the answer into 56; the JPEG beginning still gives 18.
    EXPECT_EQ(DetectFileType(Write("stereo.mpo", mpo).c_str()), 18);
    const std::string wave =
        std::string(string_view("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0", 20)) + std::string(40, 0);
    EXPECT_EQ(DetectFileType(Write("sound.wav", wave).c_str()), 1);

    // Every sample as a file of at least 20 bytes gives what the buffer gives.
    for (const Sample& s : Samples())
    {
        std::string bytes = s.bytes;
        // Padding lifts short samples over the 20-byte limit: jxl gets 16 zeros and must still
        // give 61.
        if (bytes.size() < 20)
            bytes.resize(20, '\0');
        EXPECT_EQ(DetectFileType(Write(std::string(s.name) + ".dat", bytes).c_str()), s.type) << s.name;
    }
}

TEST_F(DetectFileTypeFiles, UnreadablePathsGiveNothing)
{
    EXPECT_EQ(DetectFileType(Utf8ToUtf16((dir / "missing.png").string()).c_str()), 0);
    // On Linux a directory can be opened for reading although reading its bytes fails, so a
    // successful open alone is not enough for an answer.
    EXPECT_EQ(DetectFileType(Utf8ToUtf16(dir.string()).c_str()), 0);
    EXPECT_EQ(DetectFileType(nullptr), 0);
    EXPECT_EQ(DetectFileType(u""), 0);
}
} // namespace
