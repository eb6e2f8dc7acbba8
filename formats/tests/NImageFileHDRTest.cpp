#include "formats/NImageFileHDR.h"

#include "formats/ByteReader.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace formattest;

std::string Pixels(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(char(b));
    return s;
}

class HdrFile : public TempFolder
{
protected:
    NImageFileResult LoadBytes(const std::string& bytes, NImage& target, int exposure = 0)
    {
        WriteBytes(Path("in.hdr"), bytes);
        NImageFileHDR file;
        file.loadOptions.hdrExposure = exposure;
        return file.Load(U16("in.hdr").c_str(), false, false, &target);
    }
};

const std::string kHeader = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";

TEST_F(HdrFile, GammaAndExposure)
{
    NImage image;
    ASSERT_EQ(LoadBytes(kHeader + "-Y 1 +X 2\n" + Pixels({128, 128, 128, 128, 255, 255, 255, 137}), image), 0);
    EXPECT_EQ(image.bitCount, 24);
    EXPECT_EQ(Colors(image), (std::vector<uint32_t>{0xB5B5B5, 0xFFFFFF})) << "181 for one half, white";
    // One stop brighter: the exponent of 128 counts as 129.
    ASSERT_EQ(LoadBytes(kHeader + "-Y 1 +X 1\n" + Pixels({64, 64, 64, 128}), image, 1), 0);
    NImage doubled;
    ASSERT_EQ(LoadBytes(kHeader + "-Y 1 +X 1\n" + Pixels({64, 64, 64, 129}), doubled), 0);
    EXPECT_EQ(Colors(image), Colors(doubled));
    ASSERT_EQ(LoadBytes(kHeader + "-Y 1 +X 1\n" + Pixels({255, 255, 255, 200}), image, -200), 0);
    EXPECT_EQ(Colors(image), std::vector<uint32_t>{0});
    // A large exposure keeps a bright pixel white instead of wrapping the exponent byte.
    ASSERT_EQ(LoadBytes(kHeader + "-Y 1 +X 1\n" + Pixels({255, 255, 255, 200}), image, 100), 0);
    EXPECT_EQ(Colors(image), std::vector<uint32_t>{0xFFFFFF});
    // Exponents far below the mantissa's range use the last table row, then give black.
    NImageFileHDR file;
    file.BuildGammaTable(0.5);
    BYTE rgb[3];
    file.ToDisplay(reinterpret_cast<const BYTE*>("\xFF\x00\x80\x60"), rgb);
    EXPECT_EQ(rgb[0], BYTE(256 * std::sqrt((((255 >> 0) + 1) / 2 + 0.5) / 256 / std::ldexp(1, 31))));
    file.ToDisplay(reinterpret_cast<const BYTE*>("\xFF\x00\x80\x58"), rgb);
    EXPECT_EQ(rgb[0], 0);
}

TEST_F(HdrFile, HeadersAndResolutionLines)
{
    NImage image;
    ASSERT_EQ(LoadBytes("#?RADIANCE\nEXPOSURE=1\n\n-Y 2 +X 3\n" + std::string(24, '\x40'), image), 0)
        << "no FORMAT line";
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    ASSERT_EQ(LoadBytes(kHeader + "+X 3 -Y 2\n" + std::string(24, '\x40'), image), 0);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(LoadBytes("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n", image), 205);
    EXPECT_EQ(LoadBytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe", image), 205) << "the header does not end";
    EXPECT_EQ(LoadBytes(kHeader, image), 205) << "no resolution line";
    EXPECT_EQ(LoadBytes(kHeader + "-Y 0 +X 4\n", image), 205);
    EXPECT_EQ(LoadBytes(kHeader + "-Y 3\n", image), 205);
    EXPECT_EQ(LoadBytes(kHeader + "-Y 99999999999 +X 99999999999\n", image), 206);
    NImageFileHDR file;
    EXPECT_EQ(file.Load(U16("missing.hdr").c_str(), false, false, nullptr), 103);
    EXPECT_TRUE(file.IsHighDynamicRange());
}

TEST_F(HdrFile, ScanlineForms)
{
    auto read = [](const std::string& bytes, uint32_t width, std::string& out)
    {
        ByteReader in(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
        out.assign(width * 4, '\0');
        return NImageFileHDR::ReadScanline(reinterpret_cast<BYTE*>(out.data()), width, in);
    };
    std::string out;
    // Old form: a repeat pixel repeats the previous one n times, a following one n x 256 more.
    ASSERT_EQ(read(Pixels({9, 8, 7, 6, 1, 1, 1, 2}), 3, out), 0);
    EXPECT_EQ(out, Pixels({9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6}));
    ASSERT_EQ(read(Pixels({9, 8, 7, 6, 1, 1, 1, 1, 1, 1, 1, 1}), 258, out), 0);
    EXPECT_EQ(out.substr(257 * 4), Pixels({9, 8, 7, 6}));
    EXPECT_EQ(read(Pixels({1, 1, 1, 2}), 3, out), -1) << "a repeat with nothing before it";
    EXPECT_EQ(read(Pixels({9, 8, 7, 6, 1, 1, 1, 5}), 3, out), -1) << "a repeat past the line";
    // New form: components one after the other, each as runs and literals.
    std::string line = Pixels({2, 2, 0, 8, 128 + 8, 10, 8, 1, 2, 3, 4, 5, 6, 7, 8, 128 + 8, 30, 128 + 4, 128, 128 + 4, 129});
    ASSERT_EQ(read(line, 8, out), 0);
    EXPECT_EQ(out.substr(0, 8), Pixels({10, 1, 30, 128, 10, 2, 30, 128}));
    EXPECT_EQ(out.substr(28, 4), Pixels({10, 8, 30, 129}));
    EXPECT_EQ(read(line, 9, out), -1) << "another width";
    EXPECT_EQ(read(Pixels({2, 2, 0, 8, 128 + 9, 10}), 8, out), -1) << "a run past the line";
    EXPECT_EQ(read(Pixels({2, 2, 0, 8, 9}), 8, out), -1) << "literals past the line";
    // Below 8 pixels a line is always flat, even when it begins 2, 2.
    ASSERT_EQ(read(Pixels({2, 2, 0, 7}) + std::string(24, '\x05'), 7, out), 0);
    EXPECT_EQ(out.substr(0, 4), Pixels({2, 2, 0, 7}));
}

TEST_F(HdrFile, DamagedLinesLeaveTheRestBlack)
{
    // A new-form line announcing 100 pixels in a picture of 120: that row and the ones below stay black.
    std::string flat;
    for (int i = 0; i < 120; ++i)
        flat += Pixels({128, 128, 128, 128});
    NImage image;
    ASSERT_EQ(LoadBytes(kHeader + "-Y 3 +X 120\n" + flat + Pixels({2, 2, 0, 100}) + flat, image), 0);
    EXPECT_EQ(ColorAt(image, 119, 0), 0xB5B5B5u);
    EXPECT_EQ(ColorAt(image, 0, 1), 0u);
    EXPECT_EQ(ColorAt(image, 0, 2), 0u);
    ASSERT_EQ(LoadBytes(kHeader + "-Y 3 +X 120\n" + flat.substr(0, 200), image), 0);
    EXPECT_EQ(ColorAt(image, 0, 0), 0u) << "the first line was cut";
}

// ImageMagick's files hold the samples over 255 without a curve; ours show them through the gamma
// of 2.0, so that squared they give the samples again, within the coding's precision.
TEST_F(HdrFile, ImageMagickFiles)
{
    REQUIRE_PROGRAM(kConvert);
    auto color = [](int x, int y) { return uint32_t((x * 40) & 0xFF) << 16 | uint32_t(y * 50) << 8 | uint32_t(x * y * 9); };
    WriteBytes(Path("in.ppm"), Ppm(23, 5, color));
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " " + Quote(Path("in.ppm")) + " " + Quote(Path("im.hdr"))).ok);
    NImageFileHDR file;
    NImage image;
    ASSERT_EQ(file.Load(U16("im.hdr").c_str(), false, false, &image), 0);
    ASSERT_EQ(image.width, 23);
    ASSERT_EQ(image.height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 23; ++x)
            for (int shift : {0, 8, 16})
            {
                const double sample = ((color(x, y) >> shift) & 0xFF) / 255.0;
                const double shown = ((ColorAt(image, x, y) >> shift) & 0xFF) / 256.0;
                EXPECT_NEAR(shown * shown, sample, 0.015) << x << "," << y << " shift " << shift;
            }
}
} // namespace
