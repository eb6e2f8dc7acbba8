// Rotation by any angle: the whole turns against the exact flips, the sizes of the turned pictures,
// the background in the corners, a small turn undone, and angles that are no angles.
#include "image/NImage.h"

#include "image/tests/PixelGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The colour of a screen pixel as 0xRRGGBB, at any depth; 16-bit channels widened to the nearest
// 8-bit value as the rotation reads them.
uint32_t ScreenColor(const NImage& image, int x, int y)
{
    const uint32_t value = ReadValue(image, x, y);
    if (image.bitCount == 16)
    {
        // Adding 15, half of 31 rounded down, before the division rounds to the nearest value: 16
        // becomes 4095 / 31 = 132 and 31 becomes 255.
        auto widen = [](uint32_t v) { return (v * 255 + 15) / 31; };
        return widen(value >> 10 & 31) << 16 | widen(value >> 5 & 31) << 8 | widen(value & 31);
    }
    return ColorOf(image, value);
}

// Holds colours rather than stored values, so that a palette or 16-bit picture can be compared
// with a 24-bit one.
PixelGrid Colors(const NImage& image)
{
    PixelGrid grid = EmptyGrid(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            grid.At(x, y) = ScreenColor(image, x, y);
    return grid;
}

// Smooth colours, so that the blends of a small turn stay close to the picture.
void PaintSmooth(NImage& image, int width, int height, int bits)
{
    // A failed ASSERT here leaves only this helper; the calling test goes on with the picture as
    // it is.
    ASSERT_TRUE(image.Create(width, height, bits, 0));
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = image.Row(height - 1 - y);
        for (int x = 0; x < width; ++x, row += bits / 8)
        {
            // Up to 72 columns blue rises without wrapping, so at a width of 60 the gradient has
            // no jump, as the test of the small turn needs. At a width of 100 it wraps, which does
            // not matter to tests that look at sizes and corners.
            row[0] = BYTE(40 + 3 * x);
            row[1] = BYTE(30 + 4 * y);
            row[2] = BYTE(128 + 60 * std::sin((x + y) / 9.0));
            if (bits == 32)
                row[3] = 255;
        }
    }
}

struct WholeTurn
{
    double angle;
    bool (NImage::*exact)(); // null: no turn
};

// The angles beyond one turn check the reduction to 0 to 360 degrees: 450 and -270 both equal 90,
// -90 equals 270, and -720 is no turn at all.
const WholeTurn kWholeTurns[] = {
    {90, &NImage::RotateRight90},
    {180, &NImage::Rotate180},
    {270, &NImage::RotateLeft90},
    {-90, &NImage::RotateLeft90},
    {450, &NImage::RotateRight90},
    {-270, &NImage::RotateRight90},
    {0, nullptr},
    {360, nullptr},
    {-720, nullptr},
};
} // namespace

TEST(NImageRotate, WholeTurnsByShearEqualTheExactTurnsIn24Bits)
{
    const int depths[] = {1, 4, 8, 16, 24};
    for (const WholeTurn& turn : kWholeTurns)
        for (int bits : depths)
        {
            const std::string label =
                std::to_string(turn.angle) + " degrees at " + std::to_string(bits) + " bits";
            NImage image;
            // The sides 5 and 3 differ, so a quarter turn that forgot to exchange width and height
            // would fail.
            ASSERT_TRUE(MakeImage(image, bits, SampleGrid(bits, 5, 3))) << label;
            NImage expected;
            ASSERT_TRUE(expected.CopyFrom(image));
            // A null pointer to member must not be called; for those angles the untouched copy is
            // already the expected picture.
            if (turn.exact)
            {
                ASSERT_TRUE((expected.*turn.exact)()) << label;
            }
            ASSERT_TRUE(image.RotateByShear(turn.angle, RGB(1, 2, 3))) << label;
            // RotateByShear brings all the depths here to 24 bits, even for a turn of 0 degrees,
            // while the exact turns serve as reference in their own form. The comparison therefore
            // goes through Colors.
            EXPECT_EQ(image.bitCount, 24) << label;
            EXPECT_EQ(Colors(image), Colors(expected)) << label;
            EXPECT_TRUE(PaddingIsZero(image)) << label;
        }
}

TEST(NImageRotate, QuarterTurnOf32BitsAddsATransparentColumnAndRow)
{
    const PixelGrid source = SampleGrid(32, 3, 2);
    NImage image;
    ASSERT_TRUE(MakeImage(image, 32, source));
    NImage turned;
    ASSERT_TRUE(turned.CopyFrom(image));
    ASSERT_TRUE(turned.RotateRight90());
    // The background is white, yet the added pixels are expected to be 0: at 32 bits the free area
    // becomes transparent and the background colour is not used.
    ASSERT_TRUE(image.RotateByShear(90, RGB(255, 255, 255)));
    ASSERT_EQ(image.bitCount, 32);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 4);
    // The shears of 0 degrees keep the turned picture at the bottom left and add a transparent black
    // row on top and a column on the right.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // The 3 x 2 picture turned is 2 x 3 and the result is 3 x 4. Screen row 0 is the added
            // row, so the turned picture starts one row lower and is read at y - 1.
            const uint32_t expected = y >= 1 && x < 2 ? ReadValue(turned, x, y - 1) : 0;
            EXPECT_EQ(ReadValue(image, x, y), expected) << x << "," << y;
        }
}

TEST(NImageRotate, SizesOfTheTurnedPictures)
{
    struct Case
    {
        int bits;
        bool shear;
        double angle;
        int width, height;
    };
    // For 30 degrees the width is 100 x 0.866 + 50 x 0.5 = 111.6 and the height 100 x 0.5 + 50 x
    // 0.866 = 93.3, giving 112 x 94. RotateByAngle may add a pixel for whole turns: 101 x 51 at 0
    // degrees and 51 x 100 at 270, but 50 x 100 at 90.
    const Case cases[] = {
        {24, true, 30, 112, 94}, {32, true, 30, 112, 94},   {24, true, -30, 112, 94},
        {24, true, 7, 106, 62},  {24, false, 30, 112, 94},  {24, false, 90, 50, 100},
        {24, false, 0, 101, 51}, {24, false, 270, 51, 100}, {32, false, 30, 112, 94},
    };
    for (const Case& c : cases)
    {
        const std::string label = std::string(c.shear ? "shear " : "angle ") + std::to_string(c.angle) +
                                  " at " + std::to_string(c.bits) + " bits";
        NImage image;
        PaintSmooth(image, 100, 50, c.bits);
        ASSERT_TRUE(c.shear ? image.RotateByShear(c.angle, RGB(0, 0, 255))
                            : image.RotateByAngle(c.angle, RGB(0, 0, 255)))
            << label;
        EXPECT_EQ(image.width, c.width) << label;
        EXPECT_EQ(image.height, c.height) << label;
        EXPECT_EQ(image.bitCount, c.bits) << label;
        EXPECT_EQ(image.dpiX, 96u) << label;
    }
}

TEST(NImageRotate, CornersTakeTheBackgroundOrStayTransparent)
{
    for (int bits : {24, 32})
        for (bool shear : {true, false})
        {
            const std::string label = std::string(shear ? "shear" : "angle") + " at " + std::to_string(bits);
            NImage image;
            PaintSmooth(image, 100, 50, bits);
            const COLORREF back = RGB(200, 10, 90);
            ASSERT_TRUE(shear ? image.RotateByShear(30, back) : image.RotateByAngle(30, back)) << label;
            // Together the two lists give a block of 2 x 2 pixels in each corner. At 30 degrees
            // the turned picture stays clear of these, so no blended edge pixel can fall among
            // them.
            const int xs[] = {0, 1, image.width - 1, image.width - 2};
            const int ys[] = {0, 1, image.height - 1, image.height - 2};
            for (int x : xs)
                for (int y : ys)
                {
                    const uint32_t value = ReadValue(image, x, y);
                    if (bits == 32)
                        EXPECT_EQ(value, 0u) << label << " at " << x << "," << y;
                    else
                        EXPECT_EQ(value, 0xC80A5Au) << label << " at " << x << "," << y;
                }
            // The middle holds the picture.
            const uint32_t middle = ReadValue(image, image.width / 2, image.height / 2);
            // Guards against a result made of background alone, which would satisfy all the corner
            // checks.
            EXPECT_NE(middle & 0xFFFFFF, bits == 32 ? 0u : 0xC80A5Au) << label;
        }
}

TEST(NImageRotate, ASmallTurnAndBackComesCloseToThePictureAwayFromTheEdges)
{
    for (int bits : {24, 32})
    {
        NImage original;
        PaintSmooth(original, 60, 40, bits);
        NImage image;
        ASSERT_TRUE(image.CopyFrom(original));
        // Each call enlarges the canvas, so after both turns the picture is surrounded by black
        // and no longer starts at (0, 0).
        ASSERT_TRUE(image.RotateByShear(6, RGB(0, 0, 0)));
        ASSERT_TRUE(image.RotateByShear(-6, RGB(0, 0, 0)));
        // The picture sits in the middle of the grown canvas; find where, within a pixel or two.
        const int dx0 = (image.width - original.width) / 2;
        // Half the growth is the expected offset. Rounding in the two turns can move the picture
        // slightly, so the 25 offsets within two pixels of it are tried and the best match counts.
        const int dy0 = (image.height - original.height) / 2;
        double best = 1e9;
        for (int dy = dy0 - 2; dy <= dy0 + 2; ++dy)
            for (int dx = dx0 - 2; dx <= dx0 + 2; ++dx)
            {
                double error = 0;
                int count = 0;
                // Leaves out a border of six pixels, where the turns have blended the picture with
                // the background.
                for (int y = 6; y < original.height - 6; ++y)
                    for (int x = 6; x < original.width - 6; ++x)
                    {
                        const uint32_t a = ScreenColor(original, x, y);
                        const uint32_t b = ScreenColor(image, x + dx, y + dy);
                        for (int ch = 0; ch < 3; ++ch)
                            error += std::abs(int(a >> (8 * ch) & 255) - int(b >> (8 * ch) & 255));
                        count += 3;
                    }
                best = std::min(best, error / count);
            }
        // The limit is the mean difference per channel, on the scale of 0 to 255, so single pixels
        // may be further off.
        EXPECT_LT(best, 4.0) << bits << " bits";
    }
}

TEST(NImageRotate, PaletteImageAtNoAngleIsThePictureIn24Bits)
{
    NImage image;
    ASSERT_TRUE(MakeImage(image, 8, SampleGrid(8, 7, 5)));
    const PixelGrid colors = Colors(image);
    ASSERT_TRUE(image.RotateByShear(0, RGB(9, 9, 9)));
    EXPECT_EQ(image.bitCount, 24);
    EXPECT_EQ(Colors(image), colors);
}

TEST(NImageRotate, NearestNeighbourTakesOnlySourcePixelsOrTheBackground)
{
    NImage image;
    ASSERT_TRUE(MakeImage(image, 4, SampleGrid(4, 9, 6)));
    // The colours of the source, against which each pixel of the result is looked up. A method
    // that blended neighbours would produce colours missing from this list.
    std::vector<uint32_t> colors;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            colors.push_back(ScreenColor(image, x, y));
    ASSERT_TRUE(image.RotateByAngle(20, RGB(1, 2, 3)));
    EXPECT_EQ(image.bitCount, 24);
    int fromPicture = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint32_t c = ScreenColor(image, x, y);
            // The background is skipped before the search, since it need not occur in the source.
            if (c == 0x010203)
                continue;
            EXPECT_NE(std::find(colors.begin(), colors.end(), c), colors.end()) << x << "," << y;
            ++fromPicture;
        }
    // More than half of the 54 source pixels must be found again; without this a result of
    // background only would pass.
    EXPECT_GT(fromPicture, 9 * 6 / 2);
}

TEST(NImageRotate, AnglesThatAreNoNumbersChangeNothing)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (int bits : {8, 24, 32})
        for (double angle : bad)
            for (bool shear : {true, false})
            {
                NImage image;
                ASSERT_TRUE(MakeImage(image, bits, SampleGrid(bits, 4, 3)));
                // The grid of stored values is taken before the call. Together with the depth
                // check it shows that an 8-bit picture is not converted to 24 bits before the
                // angle is refused.
                const PixelGrid before = ReadGrid(image);
                EXPECT_FALSE(shear ? image.RotateByShear(angle, 0) : image.RotateByAngle(angle, 0));
                EXPECT_EQ(image.bitCount, bits);
                EXPECT_EQ(ReadGrid(image), before);
            }
    NImage empty;
    EXPECT_FALSE(empty.RotateByShear(10, 0));
    EXPECT_FALSE(empty.RotateByAngle(10, 0));
}

TEST(NImageRotate, HugeAnglesEndLikeTheirRemainder)
{
    NImage image;
    PaintSmooth(image, 20, 10, 24);
    // 1e18 is a whole number of turns plus 1e18 mod 360 = 280 degrees: a quarter turn left and 10 degrees.
    ASSERT_TRUE(image.RotateByShear(1e18, 0));
    NImage expected;
    PaintSmooth(expected, 20, 10, 24);
    ASSERT_TRUE(expected.RotateByShear(std::fmod(1e18, 360.0), 0));
    EXPECT_EQ(ReadGrid(image), ReadGrid(expected));
    // For 1e300 only success is asked for; the call runs on the picture already turned above.
    ASSERT_TRUE(image.RotateByAngle(1e300, 0));
}

TEST(NImageRotate, PositiveAnglesTurnClockwiseOnScreen)
{
    for (bool shear : {true, false})
    {
        NImage image;
        ASSERT_TRUE(image.Create(41, 41, 24, RGB(255, 255, 255)));
        // The mark's centre is (20, 3), 17 pixels above the middle. Turned 30 degrees clockwise it
        // lies 17 x 0.5 = 8.5 to the right and 17 x 0.87 = 14.7 above the middle, well past the
        // margins of 5 tested below.
        ASSERT_TRUE(image.FillRect(18, 1, 5, 5, RGB(255, 0, 0))); // a mark above the middle
        ASSERT_TRUE(shear ? image.RotateByShear(30, RGB(255, 255, 255))
                          : image.RotateByAngle(30, RGB(255, 255, 255)));
        // Clockwise, the mark moves right of the middle and stays in the upper half.
        long sumX = 0, sumY = 0, count = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (ReadValue(image, x, y) == 0xFF0000)
                    sumX += x, sumY += y, ++count;
        // Must stop the test, because the averages below divide by the count. Only pure red is
        // counted, so pixels blended with white at the edge of the mark are left out.
        ASSERT_GT(count, 0) << shear;
        EXPECT_GT(sumX / count, image.width / 2 + 5) << shear;
        EXPECT_LT(sumY / count, image.height / 2 - 5) << shear;
    }
}

namespace
{
// The 32-bit three shears written out plainly, one whole picture per shear, per channel and line by
// line: the model the rotation is checked against.
struct Words
{
    // Holds w x h pixels, row after row. The test fills it from Row(r), so row 0 is the bottom of
    // the picture and the model works bottom-up.
    int w, h;
    std::vector<uint32_t> v;
    uint32_t& At(int x, int y) { return v[size_t(y) * w + x]; }
};

// Moves a line by a fractional offset into a line of the given length. Each pixel is split in two:
// one part stays at its position and the rest is carried into the next. Places that nothing
// reaches stay 0, which is transparent black.
std::vector<uint32_t> ModelLine(const std::vector<uint32_t>& line, int length, double offset)
{
    std::vector<uint32_t> out(length, 0);
    // Rounding down keeps the fraction from 0 to below 1 for negative offsets too: -0.25 is a
    // whole step of -1 and a fraction of 0.75.
    const double whole = std::floor(offset);
    // The weight of the carried part runs from 1 to 255. For an offset of 2.5 it is 128, so a
    // value of 200 keeps 100 at its place and passes 100 on. For a whole offset it is 1, and (p *
    // 1) >> 8 is 0, so the line moves without blending.
    const int a = int((offset - whole) * 255 + 1);
    uint32_t carried = 0;
    for (size_t k = 0; k < line.size(); ++k)
    {
        uint32_t next = 0, written = 0;
        for (int ch = 0; ch < 4; ++ch)
        {
            const int p = int(line[k] >> (8 * ch) & 255);
            const int l = int(carried >> (8 * ch) & 255);
            const int n = (p * a) >> 8;
            next |= uint32_t(n) << (8 * ch);
            written |= uint32_t((p + l - n) & 255) << (8 * ch);
        }
        // A pixel outside the line is dropped, but its carried part is still handed on, so a line
        // entering from the left begins with the right blend.
        const long position = long(whole) + long(k);
        if (position >= 0 && position < length)
            out[position] = written;
        carried = next;
    }
    // The carried part of the last pixel has no successor to join, so it is written one place
    // after the line.
    const long tail = long(whole) + long(line.size());
    if (tail >= 0 && tail < length)
        out[tail] = carried;
    return out;
}

// Turns by three shears: rows by tan(th / 2), columns by sin(th), then rows by tan(th / 2) again.
// The sizes assume a positive cosine, so the caller has to choose angles within a quarter turn of
// 0 or 360 degrees.
Words ModelRotate32(Words src, double degrees)
{
    const double th = degrees * M_PI / 180, t = std::tan(th / 2), s = std::sin(th), c = std::cos(th);
    const int w = src.w, h = src.h;
    // For 20 degrees and 37 x 23 pixels the first shear widens the picture to 4 + 37 = 41, the
    // second makes it 34 + 1 = 35 high, and the third brings the width to 42 + 1 = 43.
    const int w1 = int(std::fabs(t) * h + 0.5) + w;
    const int h2 = int(std::fabs(s) * w + c * h + 0.5) + 1;
    const int w3 = int(std::fabs(s) * h + c * w) + 1;
    Words one{w1, h, std::vector<uint32_t>(size_t(w1) * h)};
    for (int i = 0; i < h; ++i)
    {
        std::vector<uint32_t> line(src.v.begin() + size_t(i) * w, src.v.begin() + size_t(i + 1) * w);
        // For a negative tangent the rows count from -h, so that the product is positive again. No
        // row is then moved left out of the picture, whichever way the shear leans.
        const double d = t >= 0 ? i : i - h;
        const auto out = ModelLine(line, w1, (d + 0.5) * t);
        std::copy(out.begin(), out.end(), one.v.begin() + size_t(i) * w1);
    }
    Words two{w1, h2, std::vector<uint32_t>(size_t(w1) * h2)};
    // The offset of column 0; each further column moves by s less. For a positive sine it starts
    // at (w - 1) * s and falls, for a negative one it starts at or below 0 and rises.
    const double d0 = s > 0 ? (w - 1) * s : (w1 - w) * s;
    for (int i = 0; i < w1; ++i)
    {
        std::vector<uint32_t> line(h);
        for (int k = 0; k < h; ++k)
            line[k] = one.At(i, k);
        const auto out = ModelLine(line, h2, d0 - i * s);
        for (int y = 0; y < h2; ++y)
            two.At(i, y) = out[y];
    }
    Words three{w3, h2, std::vector<uint32_t>(size_t(w3) * h2)};
    // Takes back the shift the first two shears have built up. For a positive sine the offset h0 +
    // j * t is zero at row (w - 1) * s; rows below that index move left and rows above it move
    // right.
    const double h0 = s >= 0 ? -(w - 1) * s * t : (1 - h2 - (w - 1) * s) * t;
    for (int j = 0; j < h2; ++j)
    {
        std::vector<uint32_t> line(two.v.begin() + size_t(j) * w1, two.v.begin() + size_t(j + 1) * w1);
        const auto out = ModelLine(line, w3, h0 + j * t);
        std::copy(out.begin(), out.end(), three.v.begin() + size_t(j) * w3);
    }
    return three;
}
} // namespace

TEST(NImageRotate, ThirtyTwoBitShearingMatchesThePlainThreePictureModel)
{
    // Both directions, angles just short of 45 degrees, one so small that hardly anything moves,
    // and 316, which is the same turn as -44.
    const double angles[] = {7, -7, 44.9, -44.9, 20, 1e-3, 316};
    for (double angle : angles)
    {
        NImage image;
        ASSERT_TRUE(image.Create(37, 23, 32, 0));
        Words source{37, 23, std::vector<uint32_t>(37 * 23)};
        uint32_t seed = 99;
        for (int r = 0; r < 23; ++r)
            for (int x = 0; x < 37; ++x)
            {
                // Unsigned arithmetic wraps, so the sequence is the same on each run. All four
                // bytes vary, alpha included, because the model treats the channels alike and does
                // not weigh colours by alpha.
                seed = seed * 1664525u + 1013904223u;
                source.At(x, r) = seed;
                std::memcpy(image.Row(r) + 4 * x, &seed, 4);
            }
        // The quarter turn is not part of the model: angles here need none.
        const Words expected = ModelRotate32(source, angle);
        ASSERT_TRUE(image.RotateByShear(angle, 0)) << angle;
        // The sizes must agree before the pixels are compared, since the loop indexes the model
        // with the coordinates of the image.
        ASSERT_EQ(image.width, expected.w) << angle;
        ASSERT_EQ(image.height, expected.h) << angle;
        // The differences are counted and reported once per angle, so a mistake does not print a
        // message for each pixel. The match has to be exact, down to the rounding of each shear.
        int wrong = 0;
        for (int r = 0; r < image.height; ++r)
            for (int x = 0; x < image.width; ++x)
            {
                uint32_t value;
                std::memcpy(&value, image.Row(r) + 4 * x, 4);
                wrong += value != expected.v[size_t(r) * expected.w + x];
            }
        EXPECT_EQ(wrong, 0) << angle;
    }
}
