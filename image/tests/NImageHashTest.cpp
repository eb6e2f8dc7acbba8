// The perceptual hashes on pictures made here: the fixed cases of single colours, pinned patterns of a
// drawn picture, stability, real and tiny changes, the similarity measure and the comparisons.
#include "image/NImage.h"
#include "image/NImageHash.h"
#include "image/tests/ImageTestSupport.h"
#include "platform/gdiplus/GdiPlus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
class NImageHashTest : public imagetest::GdiPlusTest
{
};

void Put(NImage& image, int x, int y, BYTE r, BYTE g, BYTE b)
{
    BYTE* p = image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// A 96 x 64 picture: a diagonal ramp with a bright disc and a dark bar, the same on every run.
void Scene(NImage& image, int bits = 24)
{
    ASSERT_TRUE(image.Create(96, 64, bits, 0));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
        {
            int dx = x - 30, dy = y - 24;
            bool disc = dx * dx + dy * dy < 14 * 14;
            bool bar = x > 60 && x < 80 && y > 10;
            BYTE r = BYTE(disc ? 240 : bar ? 20 : (x * 2 + y) & 0xFF);
            BYTE g = BYTE(disc ? 220 : bar ? 30 : (y * 3) & 0xFF);
            BYTE b = BYTE(disc ? 40 : bar ? 90 : (255 - x * 2) & 0xFF);
            Put(image, x, y, r, g, b);
        }
}

struct Hashes
{
    uint64_t average = 0, difference = 0, dct = 0, histogram = 0, bins = 0;
    bool operator==(const Hashes&) const = default;
};

Hashes HashesOf(NImage& image)
{
    Hashes h;
    EXPECT_TRUE(image.ComputeAverageHash(&h.average));
    EXPECT_TRUE(image.ComputeDifferenceHash(&h.difference));
    EXPECT_TRUE(image.ComputeDctHash(&h.dct));
    EXPECT_TRUE(image.ComputeHistogramHash(&h.histogram, &h.bins));
    return h;
}

TEST(HashSimilarity, CountsTheEqualBits)
{
    int p = -1;
    HashSimilarityPercent(0x123456789ABCDEF0ull, 0x123456789ABCDEF0ull, &p);
    EXPECT_EQ(p, 100);
    HashSimilarityPercent(0, 1ull << 40, &p);
    EXPECT_EQ(p, 98);
    HashSimilarityPercent(0, 0xFFFFFFFFull, &p);
    EXPECT_EQ(p, 50);
    HashSimilarityPercent(0, ~0ull, &p);
    EXPECT_EQ(p, 0);
}

TEST(HistogramBins, AveragesFourBinsAsBytes)
{
    // Four-bin sums of 1024, 1028, 1032 ... average to 256, 257, ... and are kept as 0, 1, 2 ...:
    // mean (0 + ... + 63) / 64 = 31, so bins 31 to 63 are set.
    int h[256];
    for (int k = 0; k < 64; ++k)
        for (int i = 0; i < 4; ++i)
            h[4 * k + i] = 256 + k;
    uint64_t hash = 0;
    ASSERT_TRUE(HistogramBinHash(h, &hash));
    EXPECT_EQ(hash, (1ull << 33) - 1);
    // A flat histogram sets every bit.
    std::fill(h, h + 256, 7);
    HistogramBinHash(h, &hash);
    EXPECT_EQ(hash, ~0ull);
}

TEST_F(NImageHashTest, SingleColourPicturesGiveTheFixedPatterns)
{
    NImage small(8, 8, 24, RGB(90, 120, 200));
    uint64_t h = 0;
    ASSERT_TRUE(small.ComputeAverageHash(&h));
    EXPECT_EQ(h, ~0ull);
    ASSERT_TRUE(small.ComputeDifferenceHash(&h));
    uint64_t unset = 0;
    for (int bit : {55, 52, 46, 40, 37, 28, 19, 16, 10, 4, 1})
        unset |= 1ull << bit;
    EXPECT_EQ(h, ~unset) << std::hex << h;

    NImage square(32, 32, 24, RGB(90, 120, 200));
    ASSERT_TRUE(square.ComputeDctHash(&h));
    EXPECT_EQ(h, 1ull << 63);

    // An empty picture draws nothing: the hash is that of the black grid.
    NImage none;
    ASSERT_TRUE(none.ComputeAverageHash(&h));
    EXPECT_EQ(h, ~0ull);
    EXPECT_FALSE(none.ComputeAverageHash(nullptr));
}

TEST_F(NImageHashTest, HashesOfADrawnPictureArePinnedAndStable)
{
    NImage a, b;
    Scene(a);
    Scene(b);
    Hashes ha = HashesOf(a), hb = HashesOf(b);
    EXPECT_EQ(ha, hb);
    EXPECT_EQ(ha, HashesOf(a)); // the image is not changed by hashing
    // Stored patterns: a change here breaks every catalogue of hashes already written.
    EXPECT_EQ(ha.average, 0xf9f9f97971702000ull);
    EXPECT_EQ(ha.difference, 0x9f609e09e39639e1ull);
    EXPECT_EQ(ha.dct, 0xc9a830c000000000ull);
    EXPECT_EQ(ha.histogram, 0xffff780000000000ull);
    EXPECT_EQ(ha.bins, 0x001fffffffe01000ull);

    // A 32-bit copy of the same colours hashes alike, as the grids are 24-bit.
    NImage deep;
    Scene(deep, 32);
    Hashes hd;
    deep.ComputeAverageHash(&hd.average);
    deep.ComputeDctHash(&hd.dct);
    EXPECT_EQ(hd.average, ha.average);
    EXPECT_EQ(hd.dct, ha.dct);
}

TEST_F(NImageHashTest, ATinyChangeKeepsTheHashesAndARealOneMovesThem)
{
    NImage base, tiny, real;
    Scene(base);
    Scene(tiny);
    Scene(real);
    Hashes hb = HashesOf(base);
    Put(tiny, 50, 50, 1, 2, 3); // one pixel of 6144
    Hashes ht = HashesOf(tiny);
    EXPECT_EQ(ht.average, hb.average);
    EXPECT_EQ(ht.difference, hb.difference);
    EXPECT_EQ(ht.dct, hb.dct);
    // The real change: the picture's colours inverted.
    ASSERT_TRUE(real.Invert());
    Hashes hr = HashesOf(real);
    // The histograms mirror, which moves their chart's hash less than the positional hashes move.
    EXPECT_NE(hr.histogram, hb.histogram);
    EXPECT_NE(hr.bins, hb.bins);
    for (auto [x, y] : {std::pair{hb.average, hr.average}, std::pair{hb.difference, hr.difference},
                        std::pair{hb.dct, hr.dct}})
    {
        int p = 0;
        HashSimilarityPercent(x, y, &p);
        EXPECT_LT(p, 90) << std::hex << x << " " << y;
    }
}

TEST_F(NImageHashTest, HistogramHashConvertsPalettePicturesFirst)
{
    BYTE palette[256 * 3] = {};
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = BYTE(i);
    NImage grey(40, 30, 8, RGB(100, 100, 100), palette);
    ASSERT_EQ(grey.bitCount, 8);
    uint64_t h = 0, bins = 0;
    EXPECT_TRUE(grey.ComputeHistogramHash(&h, &bins));
    EXPECT_EQ(grey.bitCount, 24);
    EXPECT_NE(h, 0u);
    // Too small for a cap (below 50 pixels): no crash, a defined pattern.
    NImage tiny(5, 5, 24, RGB(10, 200, 30));
    EXPECT_TRUE(tiny.ComputeHistogramHash(&h, &bins));
}

TEST_F(NImageHashTest, DrawHistogramsNeedsOneHistogram)
{
    NImage chart(256, 100, 24, 0);
    EXPECT_FALSE(DrawHistograms(chart.dc, 0, 100, nullptr, nullptr, nullptr, nullptr, 10));
    int luma[256] = {};
    luma[128] = 5;
    for (int i = 0; i < 256; ++i)
        luma[i] += 2;
    EXPECT_TRUE(DrawHistograms(chart.dc, 0, 100, nullptr, nullptr, nullptr, luma, 10));
    // Count 2 of cap 10 reaches 20 pixels up in the luma colour at alpha 220; the peak reaches 70.
    const BYTE* low = chart.Row(5) + 60 * 3;
    EXPECT_NEAR(low[2], 251 * 220 / 255, 2);
    const BYTE* high = chart.Row(40) + 60 * 3;
    EXPECT_EQ(high[2], 0);
    EXPECT_GT(chart.Row(29)[128 * 3 + 2], 0);
    EXPECT_EQ(chart.Row(29)[100 * 3 + 2], 0);
}

TEST_F(NImageHashTest, DirectComparisons)
{
    NImage a, b;
    Scene(a);
    Scene(b);
    EXPECT_TRUE(a.IsIdentical(b));
    EXPECT_TRUE(a.IsFullMatch(b));
    int percent = 0;
    EXPECT_TRUE(a.CompareSimilarity(b, &percent, true));
    EXPECT_EQ(percent, 100);
    Put(b, 3, 3, 0, 0, 0);
    EXPECT_FALSE(a.IsIdentical(b));
    // 18429 equal bytes over the integer hundredth 184 pass 100 and are clamped: a full match still.
    EXPECT_TRUE(a.IsFullMatch(b));
    for (int x = 0; x < 40; ++x)
        Put(b, x, 5, 1, 1, 1);
    EXPECT_FALSE(a.IsFullMatch(b));

    // Every byte off by 3: hardly any byte equal, all within the tolerance of 5.
    NImage near;
    Scene(near);
    for (int r = 0; r < near.height; ++r)
        for (int i = 0; i < near.width * 3; ++i)
            near.Row(r)[i] = BYTE(std::min(255, near.Row(r)[i] + 3));
    EXPECT_TRUE(a.CompareSimilarity(near, &percent, true));
    EXPECT_LT(percent, 20);
    EXPECT_TRUE(a.CompareSimilarity(near, &percent, false));
    EXPECT_EQ(percent, 100);

    // Another size is resized to this one first.
    NImage half(48, 32, 24, RGB(0, 0, 0));
    EXPECT_TRUE(a.CompareSimilarity(half, &percent, true));
    EXPECT_EQ(half.width, 96);

    // Rows shifted by three: found at offset 3.
    NImage shifted;
    Scene(shifted);
    for (int r = 0; r + 3 < shifted.height; ++r)
        std::memcpy(shifted.Row(r), a.Row(r + 3), size_t(a.width) * 3);
    int row = -1;
    EXPECT_TRUE(a.FindMatchingRows(shifted, 0, 96, 100, &row, &percent));
    EXPECT_EQ(row, 3);
    EXPECT_GE(percent, 99); // 100 within double rounding, truncated
    // Columns beyond the picture are kept inside it; none at all finds nothing.
    EXPECT_TRUE(a.FindMatchingRows(shifted, 90, 1000, 100, &row, &percent));
    EXPECT_FALSE(a.FindMatchingRows(shifted, 200, 10, 100, &row, &percent));
    EXPECT_EQ(row, 0);
}
} // namespace
