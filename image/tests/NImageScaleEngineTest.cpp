/*
 * Checks the resampling kernels, the table of weights built from them and the engine that applies
 * them, for the most part against a slow model written out here in double precision. EngineScale
 * runs a seeded noise or flat Picture through CreateScaleFilter and ScaleBuffer; the result must
 * equal, byte for byte, what Reference computes or the same flat colour at the new size. The model
 * takes its weights from ScaleContributionTable, so it checks summing, rounding and pass order,
 * while the weights have tests of their own. Tests that change the vector setting or the OpenMP
 * thread count set it again before they end.
 */
#include "image/NImageScaleEngine.h"

#include "image/BufferScalers.h"
#include "image/ScalePasses.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Rows are Stride() bytes apart and the constructor zeroes the padding too, so comparing the bytes
// of two pictures also requires the engine to leave padding at zero. View() points into bytes and
// is good only while the picture lives.
struct Picture
{
    UINT width = 0, height = 0, bpp = 3;
    std::vector<BYTE> bytes;

    Picture(UINT w, UINT h, UINT bytesPerPixel) : width(w), height(h), bpp(bytesPerPixel)
    {
        bytes.assign(Stride() * h, 0);
    }
    size_t Stride() const { return DibStride(width, bpp * 8); }
    ScalePixels View() { return {bytes.data(), width, height, Stride()}; }
    BYTE* At(UINT x, UINT y) { return bytes.data() + y * Stride() + x * bpp; }
};

// Only the w * bpp pixel bytes of a row are random; the padding stays zero. The mt19937 sequence
// is fixed by the standard, so a failing seed gives the same picture again.
Picture Noise(UINT w, UINT h, UINT bpp, unsigned seed)
{
    Picture p(w, h, bpp);
    std::mt19937 random(seed);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w * bpp; ++x)
            p.bytes[y * p.Stride() + x] = BYTE(random());
    return p;
}

// Uses the first bpp bytes of pixel, so one four-byte colour serves both 24 and 32 bits. The
// vector must hold at least bpp bytes.
Picture Flat(UINT w, UINT h, UINT bpp, const std::vector<BYTE>& pixel)
{
    Picture p(w, h, bpp);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            std::copy(pixel.begin(), pixel.begin() + bpp, p.At(x, y));
    return p;
}

// The passes written plainly from their definition: per byte a double sum over the taps in source order.
BYTE Round(double sum)
{
    // Half is added and the fraction cut off: 2.5 gives 3 and -0.7 gives 0. Kernels with negative
    // lobes can push a sum outside 0 to 255, and converting such a double to BYTE is undefined,
    // hence the clamp before the cast.
    const double r = std::trunc(sum + 0.5);
    return r < 0 ? 0 : r >= 255 ? 255 : BYTE(r);
}

Picture ReferenceHorizontal(const NImageScaleFilterGeneric& kernel, Picture& s, UINT dw)
{
    // An unchanged width is copied, not filtered: a kernel such as mode 10, with 4/6 at 0 and 1/6
    // at 1, would blur even at the same size.
    if (dw == s.width)
        return s;
    Picture d(dw, s.height, s.bpp);
    ScaleContributionTable t;
    EXPECT_TRUE(t.Build(kernel, dw, s.width));
    for (UINT y = 0; y < s.height; ++y)
        for (UINT x = 0; x < dw; ++x)
            for (UINT k = 0; k < s.bpp; ++k)
            {
                double sum = 0;
                // left and right are both inclusive source columns, while the weights of an entry
                // count from 0 at left.
                for (int i = t.left(x); i <= t.right(x); ++i)
                    sum += t.weights(x)[i - t.left(x)] * s.At(i, y)[k];
                d.At(x, y)[k] = Round(sum);
            }
    return d;
}

// The same sum down a column. Its input may already be the rounded bytes of the horizontal pass,
// so rounding happens once per pass and not once per pixel.
Picture ReferenceVertical(const NImageScaleFilterGeneric& kernel, Picture& s, UINT dh)
{
    if (dh == s.height)
        return s;
    Picture d(s.width, dh, s.bpp);
    ScaleContributionTable t;
    EXPECT_TRUE(t.Build(kernel, dh, s.height));
    for (UINT y = 0; y < dh; ++y)
        for (UINT x = 0; x < s.width; ++x)
            for (UINT k = 0; k < s.bpp; ++k)
            {
                double sum = 0;
                for (int i = t.left(y); i <= t.right(y); ++i)
                    sum += t.weights(y)[i - t.left(y)] * s.At(x, i)[k];
                d.At(x, y)[k] = Round(sum);
            }
    return d;
}

Picture Reference(const NImageScaleFilterGeneric& kernel, Picture& s, UINT dw, UINT dh)
{
    // The two products are the pixel counts of the possible intermediate pictures, and the smaller
    // one wins; a tie goes horizontal first. For 30x20 to 45x7, 20 * 45 = 900 exceeds 7 * 30 =
    // 210, so the vertical pass runs first. The order shows in the bytes because each pass rounds.
    // The casts keep the products from wrapping at 32 bits.
    if (uint64_t(s.height) * dw > uint64_t(dh) * s.width)
    {
        Picture m = ReferenceVertical(kernel, s, dh);
        return ReferenceHorizontal(kernel, m, dw);
    }
    Picture m = ReferenceHorizontal(kernel, s, dw);
    return ReferenceVertical(kernel, m, dh);
}

Picture EngineScale(int mode, Picture& s, UINT dw, UINT dh)
{
    // The engine is given a plain pointer, so the kernel is declared first and is destroyed after
    // it.
    auto kernel = CreateScaleFilter(mode);
    NImageScaleEngine engine(kernel.get());
    Picture d(dw, dh, s.bpp);
    EXPECT_TRUE(engine.ScaleBuffer(s.View(), d.View(), s.bpp));
    return d;
}

struct Size
{
    UINT sw, sh, dw, dh;
};

TEST(NImageScaleFilter, KernelValues)
{
    struct Case
    {
        int mode;
        double x, expected;
    };
    const std::vector<Case> cases = {
        {5, 0.0, 1.0},
        {5, 0.5, 1.0},
        {5, -0.5, 1.0},
        {5, 0.51, 0.0},
        {6, 0.0, 1.0},
        {6, -0.25, 0.75},
        {6, 1.0, 0.0},
        {7, 0.0, 8.0 / 9.0},
        {7, 1.0, 1.0 / 18},
        {7, -1.5, -5.0 / 144},
        {7, 2.0, 0.0},
        {8, 0.0, 1.0},
        {8, 0.5, 0.5625},
        {8, 1.0, 0.0},
        {8, -1.5, -0.0625},
        {8, 2.0, 0.0},
        {9, 0.0, 1.0},
        {9, 1.0, 0.0},
        {9, 0.5, 0.6079271018540267},
        {9, 3.0, 0.0},
        {9, -2.5, 0.02431708407416104},
        {10, 0.0, 4.0 / 6},
        {10, 1.0, 1.0 / 6},
        {10, -1.5, 0.125 / 6},
        {10, 2.0, 0.0},
        {11, 0.0, 1.0},
        {11, 0.25, 0.34},
        {11, 0.6, 0.0},
    };
    for (const Case& k : cases)
    {
        auto kernel = CreateScaleFilter(k.mode);
        ASSERT_NE(kernel, nullptr);
        EXPECT_NEAR(kernel->Filter(k.x), k.expected, 1e-12) << "mode " << k.mode << " x " << k.x;
    }
    // 4 and 12 lie just outside the accepted modes 5 to 11 and give no filter.
    EXPECT_EQ(CreateScaleFilter(4), nullptr);
    EXPECT_EQ(CreateScaleFilter(12), nullptr);
    EXPECT_DOUBLE_EQ(CreateScaleFilter(9)->width, 3.0);
    EXPECT_DOUBLE_EQ(CreateScaleFilter(11)->width, 0.5);
}

TEST(ScaleContributionTable, BoxFourToTwoKeepsItsZeroTap)
{
    NImageScaleFilterBox box;
    ScaleContributionTable t;
    ASSERT_TRUE(t.Build(box, 2, 4));
    EXPECT_EQ(t.count, 2u);
    // Halving stretches the box's half width 0.5 to 0.5 / 0.5 = 1 source pixel on each side, hence
    // 2 * 1 + 1 = 3 taps. The outermost one stays in the range with weight 0.
    EXPECT_EQ(t.window, 3);
    EXPECT_EQ(t.left(0), 0);
    EXPECT_EQ(t.right(0), 2);
    EXPECT_DOUBLE_EQ(t.weights(0)[0], 0.5);
    EXPECT_DOUBLE_EQ(t.weights(0)[1], 0.5);
    EXPECT_DOUBLE_EQ(t.weights(0)[2], 0.0);
    EXPECT_EQ(t.left(1), 1);
    EXPECT_EQ(t.right(1), 3);
    t.Release();
    EXPECT_EQ(t.count, 0u);
}

TEST(ScaleContributionTable, LanczosShrinkWindow)
{
    NImageScaleFilterLanczos3 lanczos;
    ScaleContributionTable t;
    ASSERT_TRUE(t.Build(lanczos, 1920, 6000));
    EXPECT_EQ(t.window, 21); // support 3 / 0.32 = 9.375 on each side
    ASSERT_TRUE(t.Build(lanczos, 12, 4));
    // Enlarging does not stretch the kernel: support stays 3, giving 2 * 3 + 1 = 7. In the shrink
    // above, 9.375 goes up to 10 and gives 21.
    EXPECT_EQ(t.window, 7);
    EXPECT_FALSE(t.Build(lanczos, 0, 4));
}

// Blackman's support ends half a pixel out, where its value rounds to just below zero: a destination
// pixel centred between two source pixels would get no weight at all and come out black.
TEST(ScaleContributionTable, BlackmanBetweenTwoPixelsSharesThem)
{
    NImageScaleFilterBlackman blackman;
    ScaleContributionTable t;
    ASSERT_TRUE(t.Build(blackman, 3, 2));
    ASSERT_EQ(t.left(1), 0);
    ASSERT_EQ(t.right(1), 1);
    EXPECT_DOUBLE_EQ(t.weights(1)[0], 0.5);
    EXPECT_DOUBLE_EQ(t.weights(1)[1], 0.5);
}

// Every entry stays inside the source and its window, and its weights add up to one.
TEST(ScaleContributionTable, EntriesAreNormalisedAndInRange)
{
    // Each pair is destination length, then source length, the order Build takes them: {2, 4}
    // shrinks four pixels to two.
    const std::vector<std::pair<UINT, UINT>> lengths = {{2, 4},    {1, 7},     {7, 1},   {3, 2}, {256, 6000},
                                                        {97, 300}, {301, 300}, {640, 3}, {5, 5}};
    for (int mode = 5; mode <= 11; ++mode)
    {
        auto kernel = CreateScaleFilter(mode);
        for (auto [n, m] : lengths)
        {
            ScaleContributionTable t;
            ASSERT_TRUE(t.Build(*kernel, n, m));
            for (UINT j = 0; j < n; ++j)
            {
                ASSERT_GE(t.left(j), 0);
                ASSERT_LE(t.left(j), t.right(j));
                ASSERT_LT(t.right(j), int(m));
                ASSERT_LE(t.right(j) - t.left(j) + 1, t.window);
                double total = 0;
                for (int i = 0; i <= t.right(j) - t.left(j); ++i)
                    total += t.weights(j)[i];
                EXPECT_NEAR(total, 1.0, 1e-9) << "mode " << mode << " " << m << "->" << n << " entry " << j;
            }
        }
    }
}

// Both the baseline and the widest vector forms of the passes against the plain definition; the larger
// sizes run on several threads, each making the intermediate rows its own destination rows need.
TEST(NImageScaleEngine, MatchesThePlainPassesByteForByte)
{
    const std::vector<Size> sizes = {{61, 47, 20, 15},    {13, 9, 40, 31},     {30, 20, 45, 7},
                                     {17, 23, 17, 5},     {40, 3, 11, 3},      {1, 1, 4, 3},
                                     {5, 6, 1, 1},        {70, 50, 23, 19},    {480, 320, 150, 100},
                                     {120, 90, 250, 200}, {320, 480, 100, 150}};
    for (bool wide : {false, true})
        for (UINT bpp : {3u, 4u})
            for (int mode = 5; mode <= 11; ++mode)
                for (const Size& z : sizes)
                {
                    // Reference and EngineScale read this same picture; the seed changes with the
                    // mode and the target width.
                    Picture s = Noise(z.sw, z.sh, bpp, mode * 100 + z.dw);
                    auto kernel = CreateScaleFilter(mode);
                    const Picture expected = Reference(*kernel, s, z.dw, z.dh);
                    // The switch outlives this call, so it is set to true again right after the
                    // scaling, before the comparison.
                    ScalePassesUseWideVectors(wide);
                    const Picture got = EngineScale(mode, s, z.dw, z.dh);
                    ScalePassesUseWideVectors(true);
                    EXPECT_EQ(got.bytes, expected.bytes)
                        << "wide " << wide << " mode " << mode << " bpp " << bpp << " " << z.sw << "x" << z.sh
                        << " -> " << z.dw << "x" << z.dh;
                }
}

// Weights that add up to one leave a constant unchanged in every channel, the fourth included. For
// a byte of 255, a total short by more than about 0.5 / 255, or 0.2 percent, already shows.
TEST(NImageScaleEngine, EveryModeKeepsFlatColours)
{
    // Beside strong shrinking and enlarging, 2 to 3, 4 to 6 and 6 to 9 put destination pixels
    // exactly halfway between two source pixels.
    const std::vector<Size> sizes = {{1000, 10, 8, 8}, {120, 80, 119, 79}, {17, 13, 40, 31}, {3, 3, 90, 90},
                                     {2, 2, 3, 3},     {7, 5, 3, 9},       {1, 1, 5, 4},     {5, 4, 1, 1},
                                     {6, 4, 9, 6},     {4, 6, 6, 9}};
    const std::vector<std::vector<BYTE>> colours = {
        {255, 255, 255, 255}, {37, 128, 201, 7}, {1, 0, 254, 128}};
    for (UINT bpp : {3u, 4u})
        for (int mode = 5; mode <= 11; ++mode)
            for (const Size& z : sizes)
                for (const auto& c : colours)
                {
                    Picture s = Flat(z.sw, z.sh, bpp, c);
                    const Picture d = EngineScale(mode, s, z.dw, z.dh);
                    EXPECT_EQ(d.bytes, Flat(z.dw, z.dh, bpp, c).bytes)
                        << "mode " << mode << " bpp " << bpp << " " << z.sw << "x" << z.sh << " -> " << z.dw
                        << "x" << z.dh;
                }
}

TEST(NImageScaleEngine, ParallelAndSerialRunsAgree)
{
    // By the rule in Reference these two pictures cover both pass orders: 400 * 197 = 78800
    // exceeds 131 * 600 = 78600, so vertical goes first, while 500 * 333 = 166500 is below 601 *
    // 300 = 180300, so horizontal does.
    Picture s = Noise(600, 400, 3, 7);
    Picture s32 = Noise(300, 500, 4, 8);
    const int all = omp_get_max_threads();
    for (int mode = 5; mode <= 11; ++mode)
    {
        omp_set_num_threads(1);
        const Picture serial = EngineScale(mode, s, 197, 131);
        const Picture serialUp = EngineScale(mode, s32, 333, 601);
        // Three threads cannot share 131 or 601 rows evenly. Where the maximum is one thread, two
        // are requested so that the second round is not serial as well.
        for (int threads : {3, all > 1 ? all : 2})
        {
            omp_set_num_threads(threads);
            EXPECT_EQ(EngineScale(mode, s, 197, 131).bytes, serial.bytes)
                << "mode " << mode << " " << threads;
            EXPECT_EQ(EngineScale(mode, s32, 333, 601).bytes, serialUp.bytes)
                << "mode " << mode << " " << threads;
        }
    }
    // The thread count would otherwise stay in force for the tests that follow.
    omp_set_num_threads(all);
}

// Runs the horizontal pass on its own and then the whole scaling, with neither length changing;
// both must give back the source bytes.
TEST(NImageScaleEngine, EqualLengthsCopy)
{
    Picture s = Noise(9, 7, 3, 1);
    NImageScaleFilterLanczos3 lanczos;
    NImageScaleEngine engine(&lanczos);
    Picture d(9, 7, 3);
    EXPECT_TRUE(engine.ScaleBufferHorizontal(s.View(), d.View(), 3));
    EXPECT_EQ(d.bytes, s.bytes);
    Picture e(9, 7, 3);
    EXPECT_TRUE(engine.ScaleBuffer(s.View(), e.View(), 3));
    EXPECT_EQ(e.bytes, s.bytes);
}
} // namespace
