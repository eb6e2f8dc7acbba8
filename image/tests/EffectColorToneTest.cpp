// The colour and tone effects against their tables and formulas on small pictures.
#include "image/NImage.h"
#include "image/effects/ClipLevels.h"
#include "image/tests/EffectPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace effecttest;

namespace
{
// 256 pixels in a row, pixel v holding v in blue, green and red (alpha 77 at 32 bits).
void AllValues(NImage& image, int bits)
{
    ASSERT_TRUE(image.Create(256, 1, bits, 0));
    for (int v = 0; v < 256; ++v)
    {
        BYTE* p = At(image, v, 0);
        p[0] = p[1] = p[2] = static_cast<BYTE>(v);
        if (bits == 32)
            p[3] = 77;
    }
}

int LumaFloat(int r, int g, int b)
{
    return static_cast<int>(0.587 * g + 0.299 * r + 0.114 * b);
}

TEST(NImageSolarize, ThresholdsGiveBlackOrWhite)
{
    for (int threshold : {255, 120, 200})
    {
        NImage image;
        AllValues(image, 24);
        ASSERT_TRUE(image.Solarize(threshold));
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(At(image, v, 0)[1], v >= 1 && v <= threshold / 2 ? 0 : 255) << threshold << " value " << v;
    }
}

TEST(NImageSepia, OldAndNewLooks)
{
    NImage white, reference;
    Fill(white, 4, 3, 24, 255, 255, 255);
    Fill(reference, 4, 3, 24, 199, 241, 255);
    ASSERT_TRUE(white.Sepia(true));
    ASSERT_TRUE(reference.AdjustContrast(-10));
    ASSERT_TRUE(reference.AdjustBrightness(5));
    EXPECT_EQ(Bytes(white), Bytes(reference));

    NImage black, tinted;
    Fill(black, 4, 3, 24, 0, 0, 0);
    Fill(tinted, 4, 3, 24, 32, 32, 26);
    ASSERT_TRUE(black.Sepia(false));
    ASSERT_TRUE(tinted.SoftBlend(0, 0, 1));
    EXPECT_EQ(Bytes(black), Bytes(tinted));

    // Every grey level through the old look's first step.
    NImage ramp, expected;
    AllValues(ramp, 24);
    ASSERT_TRUE(expected.Create(256, 1, 24, 0));
    for (int v = 0; v < 256; ++v)
    {
        const int g = LumaFloat(v, v, v);
        BYTE* p = At(expected, v, 0);
        p[2] = static_cast<BYTE>(std::min(g + 49, 255));
        p[1] = static_cast<BYTE>(std::max(g - 14, 0));
        p[0] = static_cast<BYTE>(std::max(g - 56, 0));
    }
    ASSERT_TRUE(expected.AdjustContrast(-10));
    ASSERT_TRUE(expected.AdjustBrightness(5));
    ASSERT_TRUE(ramp.Sepia(true));
    EXPECT_EQ(Bytes(ramp), Bytes(expected));
}

TEST(FindClipLevels, SharesOfTheHistogramEnds)
{
    struct Case
    {
        const char* name;
        std::vector<int> counts;
        int low, high;
    };
    std::vector<int> even(256, 40), empty(256, 0), single(256, 0), spread(256, 0);
    single[100] = 500;
    spread[10] = 1; // 0.1 percent, then 99.8 in the middle
    spread[128] = 998;
    spread[250] = 1;
    const Case cases[] = {{"even", even, 2, 253},
                          {"empty", empty, 0, 0},
                          {"single", single, 100, 100},
                          {"spread", spread, 128, 128}};
    for (const Case& c : cases)
    {
        int low = -1, high = -1;
        FindClipLevels(c.counts.data(), low, high);
        EXPECT_EQ(low, c.low) << c.name;
        EXPECT_EQ(high, c.high) << c.name;
    }
    EXPECT_EQ(StretchToClipLevels(120, 100, 100), 20);
    EXPECT_EQ(StretchToClipLevels(90, 100, 100), 0);
    EXPECT_EQ(StretchToClipLevels(50, 100, 200), 0);
    EXPECT_EQ(StretchToClipLevels(150, 100, 200), 127);
    EXPECT_EQ(StretchToClipLevels(230, 100, 200), 255);
    // Crossed levels (two values, each more than the share) stretch nothing.
    EXPECT_EQ(StretchToClipLevels(10, 255, 0), 10);
    EXPECT_EQ(StretchToClipLevels(240, 255, 0), 240);
}

TEST(NImageOptimizeColors, APictureOfTwoGreysKeepsItsDarkSideDark)
{
    // Half 110, half 150: the contrast goes to 0 and 255, which the colour step then leaves.
    NImage image;
    ASSERT_TRUE(image.Create(10, 2, 24, 0));
    for (int x = 0; x < 10; ++x)
    {
        std::fill_n(At(image, x, 0), 3, BYTE(110));
        std::fill_n(At(image, x, 1), 3, BYTE(150));
    }
    ASSERT_TRUE(image.OptimizeContrastColors());
    EXPECT_EQ(At(image, 3, 0)[1], 0);
    EXPECT_EQ(At(image, 3, 1)[1], 255);
    ASSERT_TRUE(image.OptimizeColors());
    EXPECT_EQ(At(image, 3, 0)[1], 0) << "not turned over";
    EXPECT_EQ(At(image, 3, 1)[1], 255);
}

TEST(NImageOptimizeColors, OneValueChannelsTurnBlack)
{
    NImage red;
    Fill(red, 5, 4, 24, 0, 0, 255);
    ASSERT_TRUE(red.OptimizeColors());
    for (BYTE b : Bytes(red))
        ASSERT_EQ(b, 0);

    // A grey ramp from 40 to 199 is stretched by its own levels, then saturated by 8 (no change on grey).
    NImage ramp, expected;
    ASSERT_TRUE(ramp.Create(160, 1, 24, 0));
    int histogram[256] = {};
    for (int x = 0; x < 160; ++x)
    {
        std::fill_n(At(ramp, x, 0), 3, static_cast<BYTE>(40 + x));
        ++histogram[40 + x];
    }
    int low = 0, high = 0;
    FindClipLevels(histogram, low, high);
    ASSERT_TRUE(expected.CopyFrom(ramp));
    for (int x = 0; x < 160; ++x)
        std::fill_n(At(expected, x, 0), 3, StretchToClipLevels(40 + x, low, high));
    ASSERT_TRUE(ramp.OptimizeColors());
    EXPECT_EQ(Bytes(ramp), Bytes(expected));
}

TEST(NImageOptimizeContrast, ShiftsEachPixelByItsStretchedLuma)
{
    NImage image, original;
    PaintNoise(image, 30, 20, 24, 6);
    // Squeeze the values into 60..187 so that the stretch shows.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            for (int c = 0; c < 3; ++c)
                At(image, x, y)[c] = static_cast<BYTE>(60 + At(image, x, y)[c] / 2);
    ASSERT_TRUE(original.CopyFrom(image));
    int histogram[256];
    ASSERT_GT(original.ComputeHistograms(nullptr, nullptr, nullptr, histogram), 0u);
    int low = 0, high = 0;
    FindClipLevels(histogram, low, high);
    ASSERT_TRUE(image.OptimizeContrast());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
        {
            const BYTE* p = At(original, x, y);
            const int luma = (19595 * p[2] + 38470 * p[1] + 7471 * p[0]) >> 16;
            const int d = StretchToClipLevels(luma, low, high) - luma;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(At(image, x, y)[c], std::clamp(p[c] + d, 0, 255)) << x << "," << y;
        }
}

TEST(NImageBinarize, LuminanceAboveTheThresholdIsWhite)
{
    // Pixels whose luminance is exactly 178 and 179.
    std::vector<std::vector<int>> at178, at179;
    for (int r = 150; r < 210 && (at178.empty() || at179.empty()); ++r)
        for (int g = 160; g < 200; ++g)
        {
            const int y = LumaFloat(r, g, 90);
            if (y == 178 && at178.empty())
                at178 = {{90, g, r}};
            if (y == 179 && at179.empty())
                at179 = {{90, g, r}};
        }
    ASSERT_FALSE(at178.empty());
    ASSERT_FALSE(at179.empty());
    NImage image;
    ASSERT_TRUE(image.Create(2, 1, 24, 0));
    for (int c = 0; c < 3; ++c)
    {
        At(image, 0, 0)[c] = static_cast<BYTE>(at178[0][c]);
        At(image, 1, 0)[c] = static_cast<BYTE>(at179[0][c]);
    }
    ASSERT_TRUE(image.Binarize(78 + 10 * 10 + 0x300)); // only the low byte counts
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Pixel(image, 1, 0), (std::vector<int>{255, 255, 255}));
}

TEST(NImageParabola, CurvesOfEveryValue)
{
    for (bool inverted : {false, true})
    {
        NImage image;
        AllValues(image, 24);
        ASSERT_TRUE(image.Parabola(inverted));
        for (int v = 0; v < 256; ++v)
        {
            const double d = v / 128.0 - 1;
            const int expected = static_cast<int>((inverted ? 1 - d * d : d * d) * 255);
            ASSERT_EQ(At(image, v, 0)[0], expected) << inverted << " " << v;
        }
        EXPECT_EQ(At(image, 128, 0)[2], inverted ? 255 : 0);
        EXPECT_EQ(At(image, 0, 0)[2], inverted ? 0 : 255);
        EXPECT_EQ(At(image, 255, 0)[2], inverted ? 3 : 251);
    }
}

struct Moments
{
    double mean, deviation;
    int changed, count;
};

Moments MomentsOf(const NImage& image, int base)
{
    double sum = 0, squares = 0;
    int changed = 0, count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const int d = At(image, x, y)[c] - base;
                sum += d;
                squares += double(d) * d;
                changed += d != 0;
                ++count;
            }
    const double mean = sum / count;
    return {mean, std::sqrt(squares / count - mean * mean), changed, count};
}

TEST(NImageAddNoise, NormalNoiseOfTheAmountDifferentEachRun)
{
    // On mid-grey nothing is clipped at amount 20: mean 0 and deviation 25.4, within 5 percent of it.
    for (int coloured : {0, 1})
    {
        NImage grey;
        Fill(grey, 128, 128, 24, 128, 128, 128);
        ASSERT_TRUE(grey.AddNoise(20, coloured));
        const Moments m = MomentsOf(grey, 128);
        EXPECT_LT(std::abs(m.mean), 0.05 * 25.4) << coloured;
        EXPECT_NEAR(m.deviation, 25.4, 0.05 * 25.4) << coloured;
        bool channelsDiffer = false;
        for (int y = 0; y < 128 && !channelsDiffer; ++y)
            for (int x = 0; x < 128; ++x)
                channelsDiffer |= At(grey, x, y)[0] != At(grey, x, y)[2];
        EXPECT_EQ(channelsDiffer, coloured != 0);
    }
    // On black only the positive values show: about half of the bytes rise.
    NImage black, again;
    Fill(black, 64, 64, 24, 0, 0, 0);
    ASSERT_TRUE(again.CopyFrom(black));
    ASSERT_TRUE(black.AddNoise(100, 1));
    const Moments m = MomentsOf(black, 0);
    EXPECT_NEAR(double(m.changed) / m.count, 0.5, 0.05);
    ASSERT_TRUE(again.AddNoise(100, 1));
    EXPECT_NE(Bytes(again), Bytes(black));
    // The amount is limited to 1..100.
    NImage faint;
    Fill(faint, 64, 64, 24, 128, 128, 128);
    ASSERT_TRUE(faint.AddNoise(-5, 0));
    const double faintDeviation = MomentsOf(faint, 128).deviation;
    EXPECT_GT(faintDeviation, 0.5);
    EXPECT_LT(faintDeviation, 1.5);
}

TEST(NImageColourEffects, SimpleCompositions)
{
    NImage image, expected;
    PaintNoise(image, 11, 7, 24, 9);
    ASSERT_TRUE(expected.CopyFrom(image));
    ASSERT_TRUE(image.VividColors(12));
    ASSERT_TRUE(expected.AdjustSaturation(12));
    ASSERT_TRUE(expected.AdjustRGB(12, 0, -12));
    EXPECT_EQ(Bytes(image), Bytes(expected));

    PaintNoise(image, 11, 7, 32, 9);
    ASSERT_TRUE(expected.CopyFrom(image));
    ASSERT_TRUE(image.XRay());
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x)
            for (int c = 0; c < 3; ++c)
                At(expected, x, y)[c] = static_cast<BYTE>(255 - At(expected, x, y)[c]);
    ASSERT_TRUE(expected.AdjustSaturation(-100));
    EXPECT_EQ(Bytes(image), Bytes(expected));

    PaintNoise(image, 11, 7, 24, 10);
    ASSERT_TRUE(expected.CopyFrom(image));
    ASSERT_TRUE(image.OptimizeFull());
    ASSERT_TRUE(expected.ApplyKernelFilter(1));
    ASSERT_TRUE(expected.UnsharpMask(1, 0.5f, 3));
    ASSERT_TRUE(expected.UnsharpMask(1, 0.5f, 3));
    EXPECT_EQ(Bytes(image), Bytes(expected));
}

TEST(NImageLumaCurves, EqualizeAndHistogramCurves)
{
    // Luma 0 on 12 pixels and 200 on 4: the cumulative curve at strength 255 lifts 0 to 191.
    NImage image;
    Fill(image, 4, 4, 24, 0, 0, 0);
    for (int x = 0; x < 4; ++x)
        std::fill_n(At(image, x, 0), 3, BYTE(200));
    NImage equalized;
    ASSERT_TRUE(equalized.CopyFrom(image));
    ASSERT_TRUE(equalized.EqualizeLuma(255));
    EXPECT_EQ(Pixel(equalized, 0, 3), (std::vector<int>{191, 191, 191}));
    EXPECT_EQ(Pixel(equalized, 0, 0), (std::vector<int>{255, 255, 255}));

    // The histogram curve: count 12 gives 255, count 4 gives (4 - 0) / 12 x 255 = 85, other bins 0.
    NImage curved;
    ASSERT_TRUE(curved.CopyFrom(image));
    ASSERT_TRUE(curved.HistogramToneCurve(1));
    EXPECT_EQ(Pixel(curved, 0, 3), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(Pixel(curved, 0, 0), (std::vector<int>{85, 85, 85}));

    NImage wide;
    Fill(wide, 4, 4, 32, 1, 2, 3);
    const std::vector<BYTE> before = Bytes(wide);
    EXPECT_FALSE(wide.EqualizeLuma(10));
    EXPECT_FALSE(wide.HistogramToneCurve(1));
    EXPECT_FALSE(image.EqualizeLuma(0));
    EXPECT_FALSE(image.HistogramToneCurve(0));
    EXPECT_EQ(Bytes(wide), before);
}

TEST(NImageBalanceShadowsHighlights, LiftsShadowsAndDarkensHighlights)
{
    struct Case
    {
        int v, expected;
    };
    // Grey pixels: luma v. Below 70: trunc((v + 30)(1 - v / 255) + v x v / 255); above 220:
    // trunc((v - 20) x 0.6 + v x 0.4); between them unchanged.
    std::vector<Case> cases;
    for (int v : {0, 10, 69, 70, 150, 220, 221, 255})
    {
        int expected = v;
        if (v < 70)
        {
            const float f = static_cast<float>(v) / 255.0f;
            expected = static_cast<int>(static_cast<float>(v + 30) * (1.0f - f) + static_cast<float>(v) * f);
        }
        else if (v > 220)
            expected = static_cast<int>(static_cast<float>((v - 20) * 0.6) + static_cast<float>(v * 0.4));
        cases.push_back({v, expected});
    }
    NImage image;
    ASSERT_TRUE(image.Create(static_cast<int>(cases.size()), 1, 24, 0));
    for (size_t i = 0; i < cases.size(); ++i)
        std::fill_n(At(image, static_cast<int>(i), 0), 3, static_cast<BYTE>(cases[i].v));
    ASSERT_TRUE(image.BalanceShadowsHighlights());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(At(image, static_cast<int>(i), 0)[1], cases[i].expected) << "luma " << cases[i].v;
}

std::vector<EffectRun> ToneEffects()
{
    return {
        {"old sepia", [](NImage& i) { return i.Sepia(true); }},
        {"new sepia", [](NImage& i) { return i.Sepia(false); }},
        {"solarize", [](NImage& i) { return i.Solarize(200); }},
        {"vivid", [](NImage& i) { return i.VividColors(9); }},
        {"x-ray", [](NImage& i) { return i.XRay(); }},
        {"optimize full", [](NImage& i) { return i.OptimizeFull(); }},
        {"optimize contrast colours", [](NImage& i) { return i.OptimizeContrastColors(); }},
        {"optimize colours", [](NImage& i) { return i.OptimizeColors(); }},
        {"optimize contrast", [](NImage& i) { return i.OptimizeContrast(); }},
        {"binarize", [](NImage& i) { return i.Binarize(120); }},
        {"parabola", [](NImage& i) { return i.Parabola(false); }},
        {"balance", [](NImage& i) { return i.BalanceShadowsHighlights(); }},
    };
}

TEST(NImageColourEffects, AlphaStaysAtThirtyTwoBits)
{
    NImage original;
    PaintNoise(original, 20, 12, 32, 4);
    std::vector<EffectRun> runs = ToneEffects();
    runs.push_back({"noise", [](NImage& i) { return i.AddNoise(30, 1); }});
    for (const EffectRun& effect : runs)
    {
        NImage image;
        ASSERT_TRUE(image.CopyFrom(original));
        ASSERT_TRUE(effect.run(image)) << effect.name;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(At(image, x, y)[3], At(original, x, y)[3]) << effect.name;
    }
}

TEST(NImageColourEffects, BelowTwentyFourBitsNothingChanges)
{
    for (int bits : {1, 4, 8, 16})
    {
        NImage image;
        ASSERT_TRUE(image.Create(3, 2, bits, RGB(200, 10, 10), bits <= 8 ? std::vector<BYTE>(768, 40).data() : nullptr));
        const std::vector<BYTE> before = Bytes(image);
        std::vector<EffectRun> runs = ToneEffects();
        runs.push_back({"noise", [](NImage& i) { return i.AddNoise(30, 1); }});
        runs.push_back({"equalize", [](NImage& i) { return i.EqualizeLuma(30); }});
        runs.push_back({"histogram curve", [](NImage& i) { return i.HistogramToneCurve(1); }});
        for (const EffectRun& effect : runs)
            EXPECT_EQ(effect.run(image), effect.name == "optimize contrast colours") << effect.name << " " << bits;
        EXPECT_EQ(Bytes(image), before);
    }
    NImage empty;
    EXPECT_FALSE(empty.Sepia(true));
    EXPECT_TRUE(empty.OptimizeContrastColors());
    NImage one;
    ASSERT_TRUE(one.Create(1, 1, 24, RGB(1, 2, 3)));
    for (const EffectRun& effect : ToneEffects())
        EXPECT_TRUE(effect.run(one)) << effect.name;
}

TEST(NImageColourEffects, SameBytesForEveryThreadCount)
{
    for (int bits : {24, 32})
    {
        NImage picture;
        PaintNoise(picture, 400, 300, bits, 41);
        std::vector<EffectRun> runs = ToneEffects();
        if (bits == 24)
        {
            runs.push_back({"equalize", [](NImage& i) { return i.EqualizeLuma(200); }});
            runs.push_back({"histogram curve", [](NImage& i) { return i.HistogramToneCurve(1); }});
        }
        ExpectSameForEveryThreadCount(picture, runs);
    }
}
} // namespace
