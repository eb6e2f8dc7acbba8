// Region operations: the flood fill's tolerance rules, its hue wrap and its bounds; the largest non-black
// rectangle on drawn masks and against a search of every rectangle; the canvas anchors.
#include "image/NImage.h"

#include "image/ColorHSL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// Screen pixel (x, y) as 0xRRGGBB (24 and 32 bits).
uint32_t Colour(const NImage& image, int x, int y)
{
    // Rows are stored bottom-up, so screen row y is stored row height - 1 - y; in a picture 6
    // high, y = 0 reads Row(5). The bytes of a pixel lie blue, green, red, which is why p[2] goes
    // to the top of the result.
    const BYTE* p = image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The inverse of Colour. It writes three bytes whatever the depth, so the fourth byte of a 32-bit
// pixel keeps its value.
void Put(NImage& image, int x, int y, uint32_t rgb)
{
    BYTE* p = image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
    p[0] = BYTE(rgb);
    p[1] = BYTE(rgb >> 8);
    p[2] = BYTE(rgb >> 16);
}

// A picture drawn from rows of letters, each letter a colour.
void FromText(NImage& image, const std::vector<std::string>& rows, int bits = 24)
{
    // The width is the length of the first row, and the loops index each row up to that width, so
    // no row may be shorter than the first and the list must not be empty.
    image.Create(int(rows[0].size()), int(rows.size()), bits, 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const char c = rows[y][x];
            Put(image, x, y, c == 'r' ? 0xFF0000 : c == 'b' ? 0x0000FF : c == 'w' ? 0xFFFFFF : 0x000000);
        }
}

// Reverses FromText for comparison. The letter 'g' stands for whatever is not red, blue, white or
// black, so it shows that a pixel was recoloured but not that it is exactly kGreen.
std::vector<std::string> ToText(const NImage& image)
{
    std::vector<std::string> rows(image.height, std::string(image.width, '?'));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint32_t c = Colour(image, x, y);
            rows[y][x] = c == 0xFF0000 ? 'r' : c == 0x0000FF ? 'b' : c == 0xFFFFFF ? 'w' : c == 0 ? '.' : 'g';
        }
    return rows;
}

// A COLORREF holds red in its lowest byte, while Colour returns red in the highest. Green sits in
// the middle byte of both, so a filled pixel compares equal to 0x00FF00 without a conversion.
constexpr COLORREF kGreen = RGB(0, 255, 0);

TEST(FloodFill, ZeroToleranceFillsTheReachableSameColourAroundAHole)
{
    NImage image;
    FromText(image, {"wwwwwww", //
                             "wrrrrrw", //
                             "wrbbbrw", //
                             "wrbbbrw", //
                             "wrrrrrw", //
                             "wwwwwww"});
    // The red ring is one pixel wide, so the fill has to travel right round the blue block to
    // reach all of it. The last argument picks four neighbours (false) or eight (true).
    ASSERT_TRUE(image.FloodFill(1, 1, kGreen, 0, 0, 0, false));
    EXPECT_EQ(ToText(image), (std::vector<std::string>{"wwwwwww", "wgggggw", "wgbbbgw", "wgbbbgw", "wgggggw",
                                                        "wwwwwww"}));
}

TEST(FloodFill, DiagonalsJoinOnlyWithEightNeighbours)
{
    const std::vector<std::string> chain = {"r..", ".r.", "..r"};
    NImage four, eight;
    FromText(four, chain);
    FromText(eight, chain);
    // The red pixels touch only at their corners: with four neighbours the seed at the top left is
    // all that changes, with eight the fill walks down the whole diagonal.
    ASSERT_TRUE(four.FloodFill(0, 0, kGreen, 0, 0, 0, false));
    ASSERT_TRUE(eight.FloodFill(0, 0, kGreen, 0, 0, 0, true));
    EXPECT_EQ(ToText(four), (std::vector<std::string>{"g..", ".r.", "..r"}));
    EXPECT_EQ(ToText(eight), (std::vector<std::string>{"g..", ".g.", "..g"}));
}

// A colour of lightness 0.5 and saturation 1/3 whose hue is the given whole number of degrees: with red
// 120 the largest and 60 the smallest byte, the hue is (green - blue) degrees from red.
uint32_t HueColour(int hue)
{
    // Works for hues 0 to 60 and 300 to 360 only, where red stays the largest byte. Hue 350 gives
    // green 60 and blue 70, a difference of -10; hue 30 gives green 90 and blue 60. As the largest
    // and smallest bytes never change, lightness and saturation are equal for all these colours
    // and pass a tolerance of zero.
    const int g = hue >= 300 ? 60 : 60 + hue;
    const int b = hue >= 300 ? 60 + (360 - hue) : 60;
    return uint32_t(120) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

struct HueCase
{
    int seedHue;
    int hue;
    // Whether the neighbour of this hue takes the fill when the seed beside it has seedHue and the
    // hue tolerance is 20.
    bool fills;
};

class FloodFillHue : public testing::TestWithParam<HueCase>
{
};

// The picture is two pixels wide: the seed on the left and the colour under test on the right.
// Whether the right one turns green is therefore decided by the hue comparison alone.
TEST_P(FloodFillHue, ToleranceTwentyWrapsAround360)
{
    const HueCase c = GetParam();
    NImage image;
    ASSERT_TRUE(image.Create(2, 1, 32, 0));
    Put(image, 0, 0, HueColour(c.seedHue));
    Put(image, 1, 0, HueColour(c.hue));
    // Confirms first that the bytes made by HueColour convert to exactly the whole degree wanted.
    // The cases sit right on the edge of the tolerance, where a small rounding difference would
    // turn the answer round.
    ColorHSL check;
    check.red = 120;
    check.green = BYTE(HueColour(c.hue) >> 8);
    check.blue = BYTE(HueColour(c.hue));
    check.FromRGB();
    ASSERT_DOUBLE_EQ(check.hue, c.hue % 360);
    // Byte 7 is the fourth byte of the second pixel (4 x 1 + 3). It gets a value of its own after
    // the colours are set, so that a fill writing four bytes per pixel would be noticed.
    image.Row(0)[7] = 77; // alpha of the neighbour
    ASSERT_TRUE(image.FloodFill(0, 0, kGreen, 20, 0, 0, false));
    EXPECT_EQ(Colour(image, 0, 0), 0x00FF00u);
    EXPECT_EQ(Colour(image, 1, 0) == 0x00FF00u, c.fills) << "seed " << c.seedHue << ", hue " << c.hue;
    EXPECT_EQ(image.Row(0)[7], 77) << "alpha untouched";
}

// With seed 350 the range runs from 330 over 360 to 10: 330 and 9 are filled, 329 and 10 are not,
// so the wrapped end is left out. With seed 10 it runs from 350 to 30, and both ends are filled
// while 349 and 31 are not.
INSTANTIATE_TEST_SUITE_P(Hues, FloodFillHue,
                         testing::Values(HueCase{350, 329, false}, HueCase{350, 330, true}, HueCase{350, 345, true},
                                         HueCase{350, 359, true}, HueCase{350, 0, true}, HueCase{350, 9, true},
                                         HueCase{350, 10, false}, HueCase{350, 20, false}, HueCase{10, 0, true},
                                         HueCase{10, 30, true}, HueCase{10, 31, false}, HueCase{10, 350, true},
                                         HueCase{10, 349, false}, HueCase{10, 359, true}));

// Pure red has hue 0; (255, 85, 0) has hue 60 x 85 / 255 = 20 exactly, (255, 86, 0) a little more.
TEST(FloodFill, ToleranceIncludesItsBoundary)
{
    // The seed is the middle pixel, so each outer one is judged directly against it and neither
    // can be cut off by the other. All three have 255 as largest and 0 as smallest byte, which
    // leaves hue as the only difference.
    NImage image;
    ASSERT_TRUE(image.Create(3, 1, 24, 0));
    Put(image, 0, 0, 0xFF5500);
    Put(image, 1, 0, 0xFF0000);
    Put(image, 2, 0, 0xFF5600);
    ASSERT_TRUE(image.FloodFill(1, 0, kGreen, 20, 0, 0, false));
    EXPECT_EQ(Colour(image, 0, 0), 0x00FF00u) << "hue 20 lies on the boundary";
    EXPECT_EQ(Colour(image, 2, 0), 0xFF5600u) << "hue 20.2 lies beyond it";
}

TEST(FloodFill, LightnessAndSaturationTolerances)
{
    NImage image;
    ASSERT_TRUE(image.Create(4, 1, 24, 0));
    Put(image, 0, 0, 0x666666); // lightness 0.4: the seed
    Put(image, 1, 0, 0x808080); // 0.502
    Put(image, 2, 0, 0x999999); // 0.6
    Put(image, 3, 0, 0xB3B3B3); // 0.702
    // The second fill needs the original greys, and the first one overwrites them, so the copy is
    // taken before either runs.
    NImage wide;
    wide.CopyFrom(image);
    // Lightness up to 0.4 + 0.15 = 0.55 matches, so 0.502 is filled and 0.6 is not. The pixel at
    // 0.6 is only about 0.1 away from its filled neighbour, which shows that colours are compared
    // with the seed and not with the pixel the fill came from.
    ASSERT_TRUE(image.FloodFill(0, 0, kGreen, 0, 0.15, 0, false));
    EXPECT_EQ(Colour(image, 1, 0), 0x00FF00u);
    EXPECT_EQ(Colour(image, 2, 0), 0x999999u);
    // The limit is now 0.65: the fill passes through 0.502 to 0.6 and stops before 0.702.
    ASSERT_TRUE(wide.FloodFill(0, 0, kGreen, 0, 0.25, 0, false));
    EXPECT_EQ(Colour(wide, 2, 0), 0x00FF00u);
    EXPECT_EQ(Colour(wide, 3, 0), 0xB3B3B3u);
}

TEST(FloodFill, UniformPictureIsFilledFromEveryCornerWithoutLeavingIt)
{
    // The four corners and the centre of the 11 x 7 picture. From a corner the fill meets two
    // borders at once, and it still has to reach the opposite end.
    const int seeds[][2] = {{0, 0}, {10, 0}, {0, 6}, {10, 6}, {5, 3}};
    for (const auto& s : seeds)
        for (bool eight : {false, true})
        {
            NImage image;
            ASSERT_TRUE(image.Create(11, 7, 24, RGB(10, 20, 30)));
            ASSERT_TRUE(image.FloodFill(s[0], s[1], kGreen, 0, 0, 0, eight));
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 11; ++x)
                    ASSERT_EQ(Colour(image, x, y), 0x00FF00u) << x << "," << y;
        }
}

TEST(FloodFill, RefusesSeedsOutsideAndOtherDepths)
{
    NImage image;
    ASSERT_TRUE(image.Create(4, 3, 24, RGB(1, 2, 3)));
    // Each of the first four seeds is one step beyond a different edge. The two extreme values
    // would overflow if a row or pixel offset were computed from them before the bounds test.
    const int outside[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {std::numeric_limits<int>::min(), 0},
                              {0, std::numeric_limits<int>::max()}};
    // Tolerances of 360, 1 and 1 span the whole of hue, lightness and saturation, so a refusal can
    // only come from the position of the seed.
    for (const auto& s : outside)
        EXPECT_FALSE(image.FloodFill(s[0], s[1], kGreen, 360, 1, 1, true)) << s[0] << "," << s[1];
    EXPECT_EQ(Colour(image, 0, 0), 0x010203u);
    NImage palette;
    // The palette is 256 entries of three bytes, 768 in all. The seed lies inside the picture
    // here, so it is the depth of 8 bits that is refused.
    ASSERT_TRUE(palette.Create(4, 3, 8, 0, std::vector<BYTE>(768, 0).data()));
    EXPECT_FALSE(palette.FloodFill(0, 0, kGreen, 0, 0, 0, false));
    NImage empty;
    EXPECT_FALSE(empty.FloodFill(0, 0, kGreen, 0, 0, 0, false));
}

// A comparison with NaN is false, so no neighbour can count as within tolerance, not even one of
// the seed's own colour. The seed itself is filled without such a match and the call still
// succeeds.
TEST(FloodFill, NotANumberToleranceFillsOnlyTheSeed)
{
    NImage image;
    ASSERT_TRUE(image.Create(3, 3, 24, RGB(9, 9, 9)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(image.FloodFill(1, 1, kGreen, nan, nan, nan, true));
    EXPECT_EQ(Colour(image, 1, 1), 0x00FF00u);
    EXPECT_EQ(Colour(image, 0, 0), 0x090909u);
}

// '#' marks a non-black pixel, '.' a black one.
void Mask(NImage& image, const std::vector<std::string>& rows)
{
    // A marked pixel gets 1 in green and 0 elsewhere, the faintest step away from black, so the
    // search must treat any non-zero byte as non-black rather than apply a threshold.
    image.Create(int(rows[0].size()), int(rows.size()), 24, 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (rows[y][x] == '#')
                Put(image, x, y, 0x000100);
}

struct RectCase
{
    const char* name;
    std::vector<std::string> mask;
    // Right and bottom are exclusive: a full mask 5 wide and 4 high is {0, 0, 5, 4}.
    RECT expected;
};

class LargestRect : public testing::TestWithParam<RectCase>
{
};

TEST_P(LargestRect, OnDrawnMasks)
{
    const RectCase& c = GetParam();
    NImage image;
    Mask(image, c.mask);
    // Starting from -1 shows that the call writes all four fields. That matters for a mask without
    // any non-black pixel, where it still returns true and gives {0, 0, 0, 0}.
    RECT r = {-1, -1, -1, -1};
    ASSERT_TRUE(image.FindLargestNonBlackRect(&r));
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
}

// Several masks offer rivals. The black middle column leaves two areas of 4 x 3 = 12 and the left
// one wins; in the L, 6 x 2 = 12 beats 2 x 4 = 8; in the tower, 2 x 5 = 10 beats the base of 6.
// The stairs hold two rectangles of area 6, and the 3 x 2 one is expected over the 2 x 3 one. The
// names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Masks, LargestRect,
    testing::Values(RectCase{"AllNonBlack", {"#####", "#####", "#####", "#####"}, {0, 0, 5, 4}},
                    RectCase{"BlackMiddleColumnTieTakesLeft", {"####.####", "####.####", "####.####"}, {0, 0, 4, 3}},
                    RectCase{"WiderRightHalf", {"###.#####", "###.#####"}, {4, 0, 9, 2}},
                    RectCase{"LShape", {"##....", "##....", "######", "######"}, {0, 2, 6, 4}},
                    RectCase{"Tower", {"..##..", "..##..", "..##..", "..##..", "######"}, {2, 0, 4, 5}},
                    RectCase{"SinglePixel", {"....", "..#.", "...."}, {2, 1, 3, 2}},
                    RectCase{"NothingButBlack", {"...", "..."}, {0, 0, 0, 0}},
                    RectCase{"Stairs", {"#...", "##..", "###.", "####"}, {0, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// On random masks the area equals the best of all rectangles, and the rectangle found has no black pixel.
TEST(LargestRect, MatchesTheSearchOfEveryRectangle)
{
    // The fixed seed gives the same sixty masks on every run, so a failing round number can be
    // reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round)
    {
        const int w = 1 + int(random() % 9), h = 1 + int(random() % 7);
        std::vector<std::string> rows(h, std::string(w, '.'));
        // Three pixels in four are non-black on average, which leaves room for larger rectangles
        // while black pixels still break up the mask.
        for (auto& row : rows)
            for (char& c : row)
                c = random() % 4 ? '#' : '.';
        // Stays 0 when the mask has no non-black pixel, which agrees with the empty rectangle the
        // search returns then.
        long long best = 0;
        // Tries each half-open rectangle, rows t to b - 1 and columns l to r - 1. At the largest
        // size of 9 x 7 that is 45 x 28 = 1260 rectangles, few enough for plain counting.
        for (int t = 0; t < h; ++t)
            for (int b = t + 1; b <= h; ++b)
                for (int l = 0; l < w; ++l)
                    for (int r = l + 1; r <= w; ++r)
                    {
                        bool clear = true;
                        for (int y = t; y < b && clear; ++y)
                            for (int x = l; x < r && clear; ++x)
                                clear = rows[y][x] == '#';
                        if (clear)
                            best = std::max<long long>(best, (long long)(b - t) * (r - l));
                    }
        RECT found;
        NImage image;
        Mask(image, rows);
        ASSERT_TRUE(image.FindLargestNonBlackRect(&found));
        // Only the area is compared, since several rectangles may share the best one. The loop
        // after it then checks that the rectangle returned really lies on non-black pixels.
        ASSERT_EQ((long long)(found.right - found.left) * (found.bottom - found.top), best) << "round " << round;
        for (int y = found.top; y < found.bottom; ++y)
            for (int x = found.left; x < found.right; ++x)
                ASSERT_EQ(rows[y][x], '#') << "round " << round;
    }
}

TEST(LargestRect, RefusesOtherDepths)
{
    NImage image;
    // White everywhere, so a rectangle would exist; the refusal is due to the 32-bit depth.
    ASSERT_TRUE(image.Create(3, 3, 32, RGB(255, 255, 255)));
    RECT r;
    EXPECT_FALSE(image.FindLargestNonBlackRect(&r));
}

// A 5 x 5 picture with distinct pixels, placed on larger and smaller canvases.
void Numbered(NImage& image, int bits)
{
    // Red encodes the column and green the row: (0, 0) is 0x101011 and (4, 4) is 0x505011. A pixel
    // moved to the wrong place is thus recognisable, and none equals the fill colour 0x010203.
    image.Create(5, 5, bits, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            Put(image, x, y, 0x100000u * (x + 1) + 0x1000u * (y + 1) + 0x11u);
}

struct AnchorCase
{
    // Positions 0 to 8 count along rows of three from the top left to the bottom right. The table
    // also holds -1 and 9, which place the picture as 0 does.
    int anchor;
    int size;
    int x; // where the picture's top-left pixel lands
    int y;
};

class CanvasAnchor : public testing::TestWithParam<AnchorCase>
{
};

TEST_P(CanvasAnchor, PlacesThePicture)
{
    const AnchorCase c = GetParam();
    const COLORREF fill = RGB(1, 2, 3);
    for (int bits : {24, 32})
    {
        NImage image, original;
        Numbered(image, bits);
        // ResizeCanvas replaces the picture in place, so a second copy is kept to look up the
        // pixels expected.
        Numbered(original, bits);
        ASSERT_TRUE(image.ResizeCanvas(c.size, c.size, c.anchor, fill));
        ASSERT_EQ(image.width, c.size);
        ASSERT_EQ(image.height, c.size);
        ASSERT_EQ(image.bitCount, bits);
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x)
            {
                // Maps a canvas pixel back to the picture. Outside 0 to 4 in either direction the
                // canvas must show the fill; with a negative c.x, as when shrinking, the picture's
                // first columns are cut off.
                const int sx = x - c.x, sy = y - c.y;
                const uint32_t want = sx >= 0 && sy >= 0 && sx < 5 && sy < 5 ? Colour(original, sx, sy) : 0x010203u;
                EXPECT_EQ(Colour(image, x, y), want) << "anchor " << c.anchor << " at " << x << "," << y;
            }
    }
}

// On a canvas of 10 the spare room is 5, and the centre offset of 2.5 becomes 3. On a canvas of 2
// it is -3, and -1.5 becomes -1, so halves go up in both cases. The last column and row use the
// whole difference, 5 or -3.
INSTANTIATE_TEST_SUITE_P(Anchors, CanvasAnchor,
                         testing::Values(AnchorCase{0, 10, 0, 0}, AnchorCase{1, 10, 3, 0}, AnchorCase{2, 10, 5, 0},
                                         AnchorCase{3, 10, 0, 3}, AnchorCase{4, 10, 3, 3}, AnchorCase{5, 10, 5, 3},
                                         AnchorCase{6, 10, 0, 5}, AnchorCase{7, 10, 3, 5}, AnchorCase{8, 10, 5, 5},
                                         AnchorCase{9, 10, 0, 0}, AnchorCase{-1, 10, 0, 0}, AnchorCase{0, 2, 0, 0},
                                         AnchorCase{4, 2, -1, -1}, AnchorCase{8, 2, -3, -3}));

TEST(ResizeCanvas, RefusedSizesChangeNothing)
{
    NImage image;
    Numbered(image, 24);
    // The present size counts as a refusal too, so false does not always mean that something
    // failed.
    EXPECT_FALSE(image.ResizeCanvas(5, 5, 4, 0));
    EXPECT_FALSE(image.ResizeCanvas(0, 5, 4, 0));
    EXPECT_FALSE(image.ResizeCanvas(5, -3, 4, 0));
    EXPECT_FALSE(image.ResizeCanvas(1 << 20, 1 << 20, 4, 0)) << "beyond the picture limit";
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(Colour(image, 4, 4), 0x505011u);
    NImage empty;
    EXPECT_FALSE(empty.ResizeCanvas(4, 4, 0, 0));
}

TEST(ResizeCanvas, PaletteImageKeepsItsPalette)
{
    std::vector<BYTE> rgb(768, 0);
    for (int i = 0; i < 256; ++i)
    {
        rgb[3 * i] = BYTE(i);
        rgb[3 * i + 1] = BYTE(255 - i);
        rgb[3 * i + 2] = BYTE(i / 2);
    }
    NImage image;
    // The background colour equals palette entry 7, (7, 255 - 7, 7 / 2), so the pixels are
    // expected to hold index 7.
    ASSERT_TRUE(image.Create(3, 2, 8, RGB(7, 248, 3), rgb.data()));
    ASSERT_TRUE(image.ResizeCanvas(6, 4, 0, RGB(200, 55, 100)));
    ASSERT_EQ(image.bitCount, 8);
    EXPECT_EQ(image.palette[7].rgbtRed, 7);
    EXPECT_EQ(image.palette[7].rgbtGreen, 248);
    // Row 3 is the top row of the new height 4, where anchor 0 puts the picture. Row 0, column 5
    // is the opposite corner and holds the fill, whose colour (200, 55, 100) is entry 200 exactly.
    EXPECT_EQ(image.Row(3)[0], 7) << "the picture at the top left";
    EXPECT_EQ(image.Row(0)[5], 200) << "the fill's palette entry elsewhere";
}
} // namespace
