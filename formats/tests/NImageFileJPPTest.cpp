// JPP and the baseline JPEG building blocks under it: the tables, the bit reader, and whole pictures against
// the common JPEG library's fast integer decoding of the same entropy-coded data.
#include "formats/NImageFileJPP.h"
#include "formats/BaselineJpeg.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace formattest;
using namespace baselinejpeg;

constexpr const char* kCjpeg = "/usr/bin/cjpeg";
constexpr const char* kDjpeg = "/usr/bin/djpeg";

TEST(BaselineJpeg, ScaleFactorsFollowTheirFormula)
{
    const double pi = std::acos(-1.0);
    auto s = [&](int k) { return k == 0 ? 1.0 : std::cos(k * pi / 16) * std::sqrt(2.0); };
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(kIdctScale[size_t(8 * r + c)], uint16_t(std::lround(16384 * s(r) * s(c))))
                << r << "," << c;
}

TEST(BaselineJpeg, QualityScalesTheTables)
{
    struct Case
    {
        unsigned quality;
        int scale;
    } cases[] = {{0, 5000}, {1, 5000}, {25, 200}, {49, 102}, {50, 100},
                 {75, 50},  {100, 0},  {101, 0},  {65535, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(QualityScale(c.quality), c.scale) << c.quality;
    // Quality 50 keeps K.1; every quantiser 1 from quality 100, 255 at quality 0 and 1.
    const auto unchanged = ScaledMultipliers(kLuminanceQuant, 100);
    const auto ones = ScaledMultipliers(kLuminanceQuant, 0);
    const auto full = ScaledMultipliers(kChrominanceQuant, 5000);
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(unchanged[i], (kLuminanceQuant[i] * kIdctScale[i] + 2048) >> 12) << i;
        EXPECT_EQ(ones[i], (kIdctScale[i] + 2048) >> 12) << i;
        EXPECT_EQ(full[i], (255 * kIdctScale[i] + 2048) >> 12) << i;
    }
}

TEST(BaselineJpeg, HuffmanCodesAndTheBitReader)
{
    HuffmanTable dc;
    ASSERT_TRUE(dc.Build(kLuminanceDc));
    // K.3: category 0 is 00, 1 is 010, 5 is 110, 6 is 1110, 11 is 111111110 (nine bits).
    const BYTE bits[] = {0b00010110, 0b11101111, 0b11110000};
    BitReader in(bits, sizeof bits);
    EXPECT_EQ(in.Decode(dc), 0);
    EXPECT_EQ(in.Decode(dc), 1);
    EXPECT_EQ(in.Decode(dc), 5);
    EXPECT_EQ(in.Decode(dc), 6);
    EXPECT_EQ(in.Decode(dc), 11);
    // 0xFF followed by 0x00 is sixteen bits of data; past the end come zeros.
    const BYTE stuffed[] = {0xFF, 0x00, 0x80};
    BitReader raw(stuffed, sizeof stuffed);
    EXPECT_EQ(raw.Take(16), 0xFF00u);
    EXPECT_EQ(raw.Extended(3), 4) << "100: 4";
    EXPECT_EQ(raw.Extended(3), -7) << "000: -7";
    EXPECT_EQ(raw.Take(16), 0u);
    // A table whose counts cannot be codes is refused.
    HuffmanDefinition broken = kLuminanceDc;
    broken.counts[0] = 3;
    HuffmanTable refused;
    EXPECT_FALSE(refused.Build(broken));
    BitReader zeros(stuffed, 0);
    EXPECT_EQ(zeros.Decode(refused), 0);
}

// The entropy-coded data of a baseline JPEG file: the bytes after the start-of-scan header up to
// the next marker, with stuffed zero bytes removed.
std::string EntropyData(const std::string& jpeg)
{
    size_t at = 2;
    while (at + 4 <= jpeg.size())
    {
        const unsigned marker = BYTE(jpeg[at + 1]);
        const size_t length = size_t(BYTE(jpeg[at + 2])) << 8 | BYTE(jpeg[at + 3]);
        at += 2 + length;
        if (marker == 0xDA)
            break;
    }
    std::string data;
    for (; at < jpeg.size(); ++at)
    {
        data += jpeg[at];
        if (BYTE(jpeg[at]) == 0xFF)
        {
            if (at + 1 < jpeg.size() && jpeg[at + 1] == 0)
                ++at;
            else
            {
                data.pop_back();
                break;
            }
        }
    }
    return data;
}

class Jpp : public TempFolder
{
protected:
    NImageFileResult Load(const std::string& bytes, NImage& image)
    {
        WriteBytes(Path("in.jpp"), bytes);
        NImageFileJPP file;
        return file.Load(U16("in.jpp").c_str(), false, false, &image);
    }
};

TEST_F(Jpp, SameSamplesAsTheFastIntegerDecoderOfTheSameStream)
{
    REQUIRE_PROGRAM(kCjpeg);
    REQUIRE_PROGRAM(kDjpeg);
    struct Case
    {
        int width, height;
        unsigned quality;
    } cases[] = {{17, 17, 75}, {1, 1, 50},  {48, 33, 100}, {23, 40, 150},
                 {40, 18, 1},  {64, 64, 0}, {35, 21, 90}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " q" +
                     std::to_string(c.quality));
        auto color = [](int x, int y)
        {
            return uint32_t((x * 37 + y * 5) & 0xFF) << 16 | uint32_t((y * 29) ^ (x * 3)) % 256 << 8 |
                   uint32_t(((x * y) * 7) & 0xFF);
        };
        // The picture as the file holds it: turned upside down, since JPP codes from the bottom.
        WriteBytes(Path("in.ppm"),
                   Ppm(c.width, c.height, [&](int x, int y) { return color(x, c.height - 1 - y); }));
        ASSERT_TRUE(RunCommand(std::string(kCjpeg) + " -baseline -sample 2x2 -quality " +
                               std::to_string(c.quality) + " " + Quote(Path("in.ppm")) + " > " +
                               Quote(Path("in.jpg")))
                        .ok);
        const std::string jpeg = ReadBytes(Path("in.jpg"));
        NImage image;
        ASSERT_EQ(
            Load(Le16(unsigned(c.width)) + Le16(unsigned(c.height)) + Le16(c.quality) + EntropyData(jpeg),
                 image),
            0);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        // djpeg's rows from the top of the turned picture are ours from the bottom; its SIMD paths
        // are off so that the plain fast integer arithmetic is the reference.
        for (const char* simd : {"JSIMD_FORCENONE=1", ""})
        {
            const CommandResult reference = RunCommand(std::string("env ") + simd + " " + kDjpeg +
                                                       " -dct fast -nosmooth -ppm " + Quote(Path("in.jpg")));
            ASSERT_TRUE(reference.ok);
            const std::string header =
                "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
            ASSERT_EQ(reference.out.substr(0, header.size()), header);
            std::string ours;
            for (int r = 0; r < c.height; ++r)
                for (int x = 0; x < c.width; ++x)
                {
                    const BYTE* p = image.Row(r) + 3 * x;
                    ours += std::string{char(p[2]), char(p[1]), char(p[0])};
                }
            EXPECT_TRUE(reference.out.substr(header.size()) == ours) << "djpeg " << simd;
        }
    }
}

TEST_F(Jpp, ShortDataAndBadHeaders)
{
    NImage image;
    // Data that ends early still gives the whole picture.
    ASSERT_EQ(Load(Le16(40) + Le16(20) + Le16(75) + "\x12\x34", image), 0);
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 20);
    struct Case
    {
        const char* rule;
        std::string bytes;
        NImageFileResult result;
    } cases[] = {
        {"fewer than six bytes", Le16(1) + Le16(1) + "\x32", 204},
        {"width 0", Le16(0) + Le16(8) + Le16(50), 204},
        {"height 0", Le16(8) + Le16(0) + Le16(50), 204},
        {"beyond the decoding limit", Le16(65535) + Le16(65535) + Le16(50), 206},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Load(c.bytes, image), c.result) << c.rule;
    NImageFileJPP file;
    EXPECT_EQ(file.Load(U16("missing.jpp").c_str(), false, false, &image), 103);
    EXPECT_EQ(file.Save(U16("out.jpp").c_str(), &image, nullptr), 202);
}
} // namespace
