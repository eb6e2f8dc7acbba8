// Channels, thresholds, colour replacement and search, histograms and tone curves.
#include "image/NImage.h"
#include "image/NImageChannels.h"
#include "image/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
using imagetest::GreyPalette;

BYTE* At(NImage& image, int x, int top) { return image.Row(image.height - 1 - top) + x * (image.bitCount / 8); }

// A picture of random bytes, padding included.
void Randomize(NImage& image, unsigned seed)
{
    std::mt19937 random(seed);
    for (uint32_t i = 0; i < image.stride * uint32_t(image.height); ++i)
        image.pixels[i] = static_cast<BYTE>(random());
}
} // namespace

TEST(NImageChannels, ExtractCopiesOneChannelIntoAGreyImage)
{
    NImage image;
    ASSERT_TRUE(image.Create(3, 2, 32, 0));
    Randomize(image, 1);
    struct Case
    {
        int channel;
        int offset;
    };
    for (Case c : {Case{1, 2}, Case{2, 1}, Case{3, 0}, Case{4, 3}})
    {
        NImage grey;
        ASSERT_TRUE(image.ExtractChannel(c.channel, grey));
        EXPECT_EQ(grey.bitCount, 8);
        EXPECT_EQ(grey.width, 3);
        EXPECT_EQ(grey.height, 2);
        EXPECT_EQ(grey.palette[200].rgbtRed, 200);
        EXPECT_EQ(grey.palette[200].rgbtBlue, 200);
        for (int r = 0; r < 2; ++r)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(grey.Row(r)[x], image.Row(r)[4 * x + c.offset]) << c.channel;
    }
    NImage rgb, grey;
    ASSERT_TRUE(rgb.Create(3, 2, 24, RGB(1, 2, 3)));
    EXPECT_FALSE(rgb.ExtractChannel(4, grey));
    ASSERT_TRUE(rgb.ExtractChannel(3, grey));
    EXPECT_EQ(grey.Row(1)[2], 3);
    EXPECT_FALSE(rgb.ExtractChannel(0, grey));
    EXPECT_FALSE(rgb.ExtractChannel(5, grey));
    EXPECT_FALSE(grey.ExtractChannel(1, rgb)); // 8 bits
}

TEST(NImageChannels, SetFromGreyAndFillWriteOneChannel)
{
    NImage image, grey;
    ASSERT_TRUE(image.Create(3, 2, 24, RGB(1, 2, 3)));
    auto palette = GreyPalette();
    ASSERT_TRUE(grey.Create(3, 2, 8, 0, palette.data()));
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 3; ++x)
            grey.Row(r)[x] = static_cast<BYTE>(10 * r + x);
    ASSERT_TRUE(image.SetChannelFromGray8(2, grey));
    EXPECT_EQ(image.Row(1)[3 * 2 + 1], 12);
    EXPECT_EQ(image.Row(1)[3 * 2 + 0], 3);
    EXPECT_EQ(image.Row(1)[3 * 2 + 2], 1);
    EXPECT_FALSE(image.SetChannelFromGray8(4, grey));
    NImage wrongSize, notGrey;
    ASSERT_TRUE(wrongSize.Create(3, 3, 8, 0, palette.data()));
    ASSERT_TRUE(notGrey.Create(3, 2, 24, 0));
    EXPECT_FALSE(image.SetChannelFromGray8(1, wrongSize));
    EXPECT_FALSE(image.SetChannelFromGray8(1, notGrey));

    ASSERT_TRUE(image.FillChannel(1, 0x1FE)); // the low byte
    EXPECT_EQ(image.Row(0)[2], 0xFE);
    EXPECT_EQ(image.Row(0)[5], 0xFE);
    EXPECT_EQ(image.Row(0)[1], 0);
    EXPECT_FALSE(image.FillChannel(4, 1));
    EXPECT_FALSE(image.FillChannel(-1, 1));
    NImage argb;
    ASSERT_TRUE(argb.Create(2, 2, 32, 0));
    ASSERT_TRUE(argb.FillChannel(4, 255));
    EXPECT_EQ(argb.pixels[3], 255);
    EXPECT_EQ(argb.pixels[7 + 8], 255);
}

TEST(SwapRedBlueInBuffer, ExchangesBytesZeroAndTwoOfEveryPixel)
{
    // 3 x 2 at 24 bits: 9 bytes and 3 of padding a row.
    std::vector<BYTE> rows(24);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<BYTE>(i);
    auto expected = rows;
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 3; ++x)
            std::swap(expected[r * 12 + 3 * x], expected[r * 12 + 3 * x + 2]);
    ASSERT_TRUE(SwapRedBlueInBuffer(rows.data(), 3, 2, 24));
    EXPECT_EQ(rows, expected);
    std::vector<BYTE> quads = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(SwapRedBlueInBuffer(quads.data(), 2, 1, 32));
    EXPECT_EQ(quads, (std::vector<BYTE>{3, 2, 1, 4, 7, 6, 5, 8}));
    EXPECT_FALSE(SwapRedBlueInBuffer(nullptr, 2, 1, 32));
    EXPECT_FALSE(SwapRedBlueInBuffer(quads.data(), 2, 1, 16));
    EXPECT_FALSE(SwapRedBlueInBuffer(quads.data(), 0, 1, 32));
    EXPECT_FALSE(SwapRedBlueInBuffer(quads.data(), 2, 0, 32));
}

TEST(NImageThreshold, AboveTheLevelIsWhite)
{
    auto palette = GreyPalette();
    NImage grey;
    ASSERT_TRUE(grey.Create(4, 1, 8, 0, palette.data()));
    const BYTE values[] = {0, 128, 129, 255};
    std::memcpy(grey.pixels, values, 4);
    ASSERT_TRUE(grey.ThresholdGray8(128));
    EXPECT_EQ(std::vector<BYTE>(grey.pixels, grey.pixels + 4), (std::vector<BYTE>{0, 0, 255, 255}));
    NImage rgb;
    ASSERT_TRUE(rgb.Create(1, 1, 24, RGB(200, 200, 200)));
    EXPECT_FALSE(rgb.ThresholdGray8(128));
}

TEST(NImageColors, ReplaceExceptAndReplaceExact)
{
    NImage image;
    ASSERT_TRUE(image.Create(3, 1, 24, RGB(1, 2, 3)));
    At(image, 1, 0)[0] = 4; // (1, 2, 4)
    At(image, 2, 0)[2] = 9; // (9, 2, 3)
    ASSERT_TRUE(image.ReplaceColorsExcept(RGB(1, 2, 3), RGB(7, 8, 9)));
    EXPECT_EQ(At(image, 0, 0)[2], 1);
    EXPECT_EQ(At(image, 1, 0)[0], 9);
    EXPECT_EQ(At(image, 1, 0)[2], 7);
    EXPECT_EQ(At(image, 2, 0)[2], 7);

    ASSERT_TRUE(image.ReplaceExactColor(RGB(1, 2, 3), RGB(10, 20, 30)));
    EXPECT_EQ(At(image, 0, 0)[0], 30);
    EXPECT_EQ(At(image, 1, 0)[0], 9);

    NImage argb;
    ASSERT_TRUE(argb.Create(2, 1, 32, RGB(1, 2, 3)));
    At(argb, 0, 0)[3] = 99;
    EXPECT_FALSE(argb.ReplaceColorsExcept(RGB(1, 2, 3), 0)); // 24 bits only
    ASSERT_TRUE(argb.ReplaceExactColor(RGB(1, 2, 3), RGB(4, 5, 6)));
    EXPECT_EQ(std::vector<BYTE>(argb.pixels, argb.pixels + 8), (std::vector<BYTE>{6, 5, 4, 99, 6, 5, 4, 0}));
}

TEST(NImageColors, FindColorBoundsCountsRowsFromTheTop)
{
    NImage image;
    ASSERT_TRUE(image.Create(6, 5, 24, 0));
    BYTE* p = At(image, 1, 3);
    p[0] = 3, p[1] = 2, p[2] = 1;
    p = At(image, 4, 1);
    p[0] = 3, p[1] = 2, p[2] = 1;
    RECT r = {};
    ASSERT_TRUE(image.FindColorBounds(RGB(1, 2, 3), &r, false));
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 3);
    ASSERT_TRUE(image.FindColorBounds(RGB(1, 2, 3), &r, true));
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 3);

    ASSERT_TRUE(image.FindColorBounds(RGB(9, 9, 9), &r, false));
    EXPECT_EQ(r.left, 6);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
    ASSERT_TRUE(image.FindColorBounds(RGB(9, 9, 9), &r, true));
    EXPECT_EQ(r.right, 1 - 6);
    EXPECT_EQ(r.bottom, 1 - 5);

    NImage argb;
    ASSERT_TRUE(argb.Create(2, 2, 32, 0));
    EXPECT_FALSE(argb.FindColorBounds(0, &r, false));
    EXPECT_FALSE(image.FindColorBounds(0, nullptr, false));
}

TEST(NImageHistograms, CountsEveryChannelAndCapsTheDisplayHeight)
{
    NImage image;
    ASSERT_TRUE(image.Create(100, 100, 24, RGB(100, 0, 0)));
    int red[256], green[256], blue[256], luma[256];
    EXPECT_EQ(image.ComputeHistograms(red, green, blue, luma), 200u); // 2 percent of 10000
    EXPECT_EQ(red[100], 10000);
    EXPECT_EQ(green[0], 10000);
    EXPECT_EQ(blue[0], 10000);
    EXPECT_EQ(luma[29], 10000); // 19595 * 100 >> 16
    EXPECT_EQ(luma[30], 0);

    // Every grey level four times: below the cap of 20 (0.02 x 1024), the largest bin counts.
    NImage spread;
    ASSERT_TRUE(spread.Create(256, 4, 32, 0));
    for (int r = 0; r < 4; ++r)
        for (int x = 0; x < 256; ++x)
            std::memset(spread.Row(r) + 4 * x, x, 3);
    int grey[256];
    EXPECT_EQ(spread.ComputeHistograms(nullptr, nullptr, nullptr, grey), 4u);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(grey[x], 4) << x; // the luma of grey x is x
    auto palette = GreyPalette();
    NImage indexed;
    ASSERT_TRUE(indexed.Create(2, 2, 8, 0, palette.data()));
    EXPECT_EQ(indexed.ComputeHistograms(red, green, blue, luma), 0u);
}

TEST(NImageToneCurves, ChannelCurvesMapBytesLumaCurveShiftsAllThree)
{
    NImage image;
    ASSERT_TRUE(image.Create(2, 1, 24, RGB(10, 20, 30)));
    unsigned curve[256];
    for (int i = 0; i < 256; ++i)
        curve[i] = 0x100 + 255 - i; // the low byte: inverted
    ASSERT_TRUE(image.ApplyToneCurves(curve, nullptr, curve, nullptr));
    EXPECT_EQ(std::vector<BYTE>(image.pixels, image.pixels + 3), (std::vector<BYTE>{225, 20, 245}));

    // Luma of (100, 150, 50): (7471 * 50 + 19595 * 100 + 38470 * 150) >> 16 = 123.
    ASSERT_TRUE(image.Create(1, 1, 32, RGB(100, 150, 50)));
    image.pixels[3] = 42;
    unsigned lift[256];
    for (int i = 0; i < 256; ++i)
        lift[i] = i;
    lift[123] = 223; // + 100
    ASSERT_TRUE(image.ApplyToneCurves(curve, curve, curve, lift)); // the luma curve alone applies
    EXPECT_EQ(std::vector<BYTE>(image.pixels, image.pixels + 4), (std::vector<BYTE>{150, 250, 200, 42}));
    lift[223] = 0; // luma of (200, 250, 150) is 223: - 223 clamps at 0
    ASSERT_TRUE(image.ApplyToneCurves(nullptr, nullptr, nullptr, lift));
    EXPECT_EQ(std::vector<BYTE>(image.pixels, image.pixels + 4), (std::vector<BYTE>{0, 27, 0, 42}));

    auto palette = GreyPalette();
    NImage indexed;
    ASSERT_TRUE(indexed.Create(1, 1, 8, 0, palette.data()));
    EXPECT_FALSE(indexed.ApplyToneCurves(curve, nullptr, nullptr, nullptr));
}

TEST(NImageToneCurves, ParallelLumaPassEqualsSerialRun)
{
    unsigned curve[256];
    for (int i = 0; i < 256; ++i)
        curve[i] = static_cast<unsigned>(255 - i / 2);
    NImage serial, parallel;
    ASSERT_TRUE(serial.Create(301, 297, 24, 0));
    Randomize(serial, 7);
    ASSERT_TRUE(parallel.CopyFrom(serial));
    int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    ASSERT_TRUE(serial.ApplyToneCurves(nullptr, nullptr, nullptr, curve));
    omp_set_num_threads(std::max(threads, 4));
    ASSERT_TRUE(parallel.ApplyToneCurves(nullptr, nullptr, nullptr, curve));
    omp_set_num_threads(threads);
    EXPECT_EQ(std::memcmp(serial.pixels, parallel.pixels, serial.stride * serial.height), 0);
}
