// The colour adjustments and kernel filters as NImage operations: the depths they take and refuse.
#include "image/NImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
std::vector<BYTE> Bytes(const NImage& image)
{
    return std::vector<BYTE>(image.pixels, image.pixels + image.stride * image.height);
}

const std::vector<std::pair<const char*, std::function<bool(NImage&)>>>& Operations()
{
    static const std::vector<std::pair<const char*, std::function<bool(NImage&)>>> operations = {
        {"brightness", [](NImage& i) { return i.AdjustBrightness(20); }},
        {"contrast", [](NImage& i) { return i.AdjustContrast(30); }},
        {"gamma", [](NImage& i) { return i.AdjustGamma(2.0); }},
        {"rgb", [](NImage& i) { return i.AdjustRGB(10, 0, -10); }},
        {"saturation", [](NImage& i) { return i.AdjustSaturation(-100); }},
        {"hue", [](NImage& i) { return i.AdjustHue(90); }},
        {"filter", [](NImage& i) { return i.ApplyKernelFilter(2); }},
    };
    return operations;
}

TEST(NImageAdjust, OnlyTwentyFourAndThirtyTwoBits)
{
    std::vector<BYTE> palette(768, 90);
    for (const auto& [name, operation] : Operations())
    {
        for (int bits : {1, 4, 8, 16})
        {
            NImage image(9, 7, bits, RGB(200, 100, 50), palette.data());
            const auto before = Bytes(image);
            EXPECT_FALSE(operation(image)) << name << " at " << bits;
            EXPECT_EQ(Bytes(image), before) << name << " at " << bits;
        }
        NImage empty;
        EXPECT_FALSE(operation(empty)) << name;
    }
}

TEST(NImageAdjust, ChangesColoursButNeverAlpha)
{
    for (const auto& [name, operation] : Operations())
        for (int bits : {24, 32})
        {
            NImage image(9, 7, bits, 0);
            for (int r = 0; r < image.height; ++r)
                for (int x = 0; x < image.width * (bits / 8); ++x)
                    image.Row(r)[x] = static_cast<BYTE>(x * 29 + r * 53);
            const auto before = Bytes(image);
            EXPECT_TRUE(operation(image)) << name;
            EXPECT_NE(Bytes(image), before) << name << " at " << bits;
            if (bits == 32)
            {
                for (int r = 0; r < image.height; ++r)
                    for (int x = 0; x < image.width; ++x)
                        ASSERT_EQ(image.Row(r)[4 * x + 3], before[r * image.stride + 4 * x + 3]) << name;
            }
        }
}

TEST(NImageAdjust, FilterIndicesAndBorderRows)
{
    NImage image(6, 2, 24, RGB(10, 200, 30));
    image.Row(0)[0] = 255;
    const auto before = Bytes(image);
    EXPECT_FALSE(image.ApplyKernelFilter(0));
    EXPECT_FALSE(image.ApplyKernelFilter(13));
    EXPECT_TRUE(image.ApplyKernelFilter(3));
    EXPECT_EQ(Bytes(image), before);
}

TEST(NImageAdjust, MostlyDarkOfHalfBlackHalfWhiteIsFalse)
{
    NImage image(8, 8, 32, RGB(0, 0, 0));
    image.FillRect(0, 0, 8, 4, RGB(255, 255, 255));
    EXPECT_FALSE(image.IsMostlyDark(128));
    image.FillRect(0, 0, 8, 3, RGB(0, 0, 0));
    EXPECT_TRUE(image.IsMostlyDark(128));
    NImage palette;
    EXPECT_FALSE(palette.IsMostlyDark(128));
}

TEST(NImageAdjust, GammaOneKeepsAndZeroBlackens)
{
    NImage image(5, 5, 24, RGB(77, 140, 3));
    const auto before = Bytes(image);
    EXPECT_TRUE(image.AdjustGamma(1.0));
    EXPECT_EQ(Bytes(image), before);
    EXPECT_TRUE(image.AdjustGamma(0.0));
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ(image.Row(r)[x], 0);
}
} // namespace
