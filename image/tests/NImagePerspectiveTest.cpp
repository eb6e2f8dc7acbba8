// The perspective warp: corners that leave the picture as it is, a stretch, a trapezoid against a model
// that samples each target pixel finely, and quadrilaterals that make no grid.
#include "image/NImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
void PaintSample(NImage& image, int width, int height, int bits)
{
    ASSERT_TRUE(image.Create(width, height, bits, 0));
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = image.Row(height - 1 - y);
        for (int x = 0; x < width; ++x, row += bits / 8)
        {
            row[0] = BYTE(17 + 23 * x + 5 * y);
            row[1] = BYTE(200 - 11 * y);
            row[2] = BYTE(31 * (x ^ y));
            if (bits == 32)
                row[3] = 255;
        }
    }
}

// Blue, green, red, alpha of the screen pixel (x, y).
const BYTE* At(const NImage& image, int x, int y)
{
    return image.Row(image.height - 1 - y) + 4 * x;
}

struct CornerCase
{
    const char* name;
    int dx; // corners shifted by (dx, dy)
    int dy;
    int bits;
};

class PerspectiveIdentity : public testing::TestWithParam<CornerCase>
{
};

TEST_P(PerspectiveIdentity, TheOwnCornersKeepEveryPixelOpaque)
{
    const CornerCase c = GetParam();
    const int w = 13, h = 9;
    NImage image, original;
    PaintSample(image, w, h, c.bits);
    PaintSample(original, w, h, c.bits);
    ASSERT_TRUE(image.PerspectiveWarp(c.dx, c.dy, w + c.dx, c.dy, w + c.dx, h + c.dy, c.dx, h + c.dy));
    ASSERT_EQ(image.bitCount, 32);
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    const int step = c.bits / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const BYTE* got = At(image, x, y);
            const BYTE* want = original.Row(h - 1 - y) + step * x;
            EXPECT_EQ(got[0], want[0]) << x << "," << y;
            EXPECT_EQ(got[1], want[1]) << x << "," << y;
            EXPECT_EQ(got[2], want[2]) << x << "," << y;
            EXPECT_EQ(got[3], 255) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Corners, PerspectiveIdentity,
                         testing::Values(CornerCase{"AtTheOrigin32", 0, 0, 32},
                                         CornerCase{"ShiftedToTheOrigin32", 10, 10, 32},
                                         CornerCase{"NegativeShift24", -40, 7, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PerspectiveWarp, DoubleWidthSpreadsEachPixelOverTwo)
{
    const int w = 6, h = 4;
    NImage image, original;
    PaintSample(image, w, h, 32);
    PaintSample(original, w, h, 32);
    ASSERT_TRUE(image.PerspectiveWarp(0, 0, 2 * w, 0, 2 * w, h, 0, h));
    ASSERT_EQ(image.width, 2 * w);
    ASSERT_EQ(image.height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 2 * w; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(At(image, x, y)[k], At(original, x / 2, y)[k]) << x << "," << y << " byte " << k;
}

// The trapezoid (0, 0), (W, 0), (3W/4, H), (W/4, H): its grid rows are the lines y = v H and its columns
// the lines from (u W, 0) to (W/4 + u W/2, H), so every target point has one source position. Each
// target pixel is sampled 32 x 32 times; the colour is the mean of the samples inside, the alpha their
// share.
TEST(PerspectiveWarp, TrapezoidMatchesFineSampling)
{
    const int w = 16, h = 8;
    NImage image, original;
    PaintSample(image, w, h, 32);
    PaintSample(original, w, h, 32);
    ASSERT_TRUE(image.PerspectiveWarp(0, 0, w, 0, 3 * w / 4, h, w / 4, h));
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    const int n = 32;
    int partial = 0;
    for (int ty = 0; ty < h; ++ty)
        for (int tx = 0; tx < w; ++tx)
        {
            double sum[3] = {0, 0, 0};
            int inside = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx)
                {
                    const double px = tx + (sx + 0.5) / n, py = ty + (sy + 0.5) / n;
                    const double v = py / h;
                    const double u = (px - py * w / (4.0 * h)) / (w - py * w / (2.0 * h));
                    if (u < 0 || u >= 1 || v < 0 || v >= 1)
                        continue;
                    const BYTE* s = At(original, int(u * w), int(v * h));
                    for (int k = 0; k < 3; ++k)
                        sum[k] += s[k];
                    ++inside;
                }
            const BYTE* got = At(image, tx, ty);
            const double alpha = 255.0 * inside / (n * n);
            EXPECT_NEAR(got[3], alpha, 4) << tx << "," << ty;
            if (inside == 0)
            {
                EXPECT_EQ(got[0] | got[1] | got[2] | got[3], 0) << "outside stays transparent black";
            }
            else if (alpha >= 32)
            {
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(got[k], sum[k] / inside, 3) << tx << "," << ty << " byte " << k;
            }
            partial += got[3] > 0 && got[3] < 255;
        }
    EXPECT_GT(partial, 0) << "the slanted edges are partly transparent";
}

// An edge pixel keeps the source colour with a lower alpha, not a colour darkened by its coverage.
TEST(PerspectiveWarp, EdgesKeepTheColourAndLowerTheAlpha)
{
    NImage image;
    ASSERT_TRUE(image.Create(4, 4, 24, RGB(200, 100, 40)));
    ASSERT_TRUE(image.PerspectiveWarp(0, 0, 8, 0, 6, 8, 2, 8));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const BYTE* p = At(image, x, y);
            if (p[3] == 0)
                continue;
            EXPECT_NEAR(p[2], 200, 1);
            EXPECT_NEAR(p[1], 100, 1);
            EXPECT_NEAR(p[0], 40, 1);
        }
}

struct BadQuad
{
    const char* name;
    int c[8];
};

class PerspectiveRefused : public testing::TestWithParam<BadQuad>
{
};

TEST_P(PerspectiveRefused, GivesFalseWithoutTheTargetSize)
{
    NImage image;
    PaintSample(image, 10, 6, 24);
    const int* c = GetParam().c;
    EXPECT_FALSE(image.PerspectiveWarp(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]));
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.height, 6);
    EXPECT_EQ(image.bitCount, 32) << "raised to 32 bits before the corners are looked at";
}

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

INSTANTIATE_TEST_SUITE_P(
    Quads, PerspectiveRefused,
    testing::Values(BadQuad{"FourOnAHorizontalLine", {0, 5, 10, 5, 20, 5, 30, 5}},
                    BadQuad{"FourOnADiagonal", {0, 0, 10, 10, 20, 20, 30, 30}},
                    BadQuad{"ThreeCoincident", {4, 4, 4, 4, 4, 4, 20, 30}},
                    BadQuad{"AllCoincident", {7, 7, 7, 7, 7, 7, 7, 7}},
                    BadQuad{"SelfCrossingBowTie", {0, 0, 20, 0, 0, 20, 20, 20}},
                    BadQuad{"SelfCrossingSides", {0, 0, 20, 20, 20, 0, 0, 20}},
                    BadQuad{"BeyondThePictureLimit", {0, 0, 100000, 0, 100000, 100000, 0, 100000}},
                    BadQuad{"ExtremeIntegers", {kMin, kMin, kMax, kMin, kMax, kMax, kMin, kMax}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PerspectiveWarp, EmptyImageIsRefused)
{
    NImage image;
    EXPECT_FALSE(image.PerspectiveWarp(0, 0, 4, 0, 4, 4, 0, 4));
    EXPECT_FALSE(image.valid);
}

// A concave quadrilateral is no perspective view of a rectangle, but its warp ends either way.
TEST(PerspectiveWarp, ConcaveQuadrilateralEnds)
{
    NImage image;
    PaintSample(image, 20, 20, 32);
    if (image.PerspectiveWarp(0, 0, 40, 0, 12, 12, 0, 40))
    {
        EXPECT_EQ(image.width, 40);
        EXPECT_EQ(image.height, 40);
    }
}
} // namespace
