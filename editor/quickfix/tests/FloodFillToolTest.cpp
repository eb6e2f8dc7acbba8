// The flood-fill tool's styles on pictures drawn in memory.
#include "editor/quickfix/FloodFillTool.h"

#include "platform/winapi.h"

#include <gtest/gtest.h>

namespace
{
// Two white squares apart on black, the left one with a grey bar across.
void DrawSquares(NImage& picture)
{
    // The left square covers columns 10 to 39 and the right one 60 to 89, with 20 black columns
    // between them, so a fill seeded in one square has no path to the other.
    picture.Fill(0);
    picture.FillRect(10, 10, 30, 30, RGB(255, 255, 255));
    picture.FillRect(60, 10, 30, 30, RGB(255, 255, 255));
}

// Picture rows are stored bottom line first, so y counted from the top is turned round: in a
// picture 50 high, y = 45 is Row(4). Four bytes a pixel are assumed with alpha as the fourth, so
// the picture must be 32-bit and the point inside it.
BYTE AlphaAt(const NImage& picture, int x, int y)
{
    return picture.Row(picture.height - 1 - y)[x * 4 + 3];
}
} // namespace

TEST(FloodFillTool, TheTransparentFillClearsOnlyTheConnectedRegion)
{
    for (int bits : {24, 32})
    {
        NImage picture(100, 50, bits, 0);
        DrawSquares(picture);
        if (bits == 32)
        {
            // Alpha starts opaque throughout, so the 100 set below and the zeros left by the fill
            // are the values that stand out.
            picture.FillChannel(4, 255);
            picture.Row(picture.height - 1 - 45)[4 * 5 + 3] = 100; // a half-transparent pixel elsewhere
        }
        FloodFillSettings settings;
        settings.style = 0;
        settings.colour1 = RGB(255, 255, 255); // the fill colour is the squares' own
        ASSERT_TRUE(FloodFillPicture(picture, POINT{20, 20}, settings));
        // An ASSERT, because AlphaAt steps four bytes a pixel and would read wrong bytes from a
        // picture still at 24 bits. The 24-bit pass therefore also expects the fill to convert the
        // picture.
        ASSERT_EQ(picture.bitCount, 32);
        EXPECT_EQ(AlphaAt(picture, 20, 20), 0);
        EXPECT_EQ(AlphaAt(picture, 70, 20), 255) << "the other square of the same colour stays opaque";
        EXPECT_EQ(AlphaAt(picture, 5, 5), 255);
        if (bits == 32)
        {
            EXPECT_EQ(AlphaAt(picture, 5, 45), 100);
        }
    }
}

TEST(FloodFillTool, ToleranceZeroFillsFourNeighboursAndOneEight)
{
    // Two white pixels touching only at their corners.
    for (int tolerance : {0, 1})
    {
        // The black around the two pixels is far outside a tolerance of 1, so only the choice of
        // neighbours can decide whether (4, 4) is reached from (3, 3).
        NImage picture(10, 10, 24, 0);
        picture.FillRect(3, 3, 1, 1, RGB(255, 255, 255));
        picture.FillRect(4, 4, 1, 1, RGB(255, 255, 255));
        FloodFillSettings settings;
        settings.style = 1;
        settings.colour1 = RGB(255, 0, 0);
        settings.tolerance = tolerance;
        ASSERT_TRUE(FloodFillPicture(picture, POINT{3, 3}, settings));
        EXPECT_EQ(GetPixel(picture.dc, 3, 3), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(picture.dc, 4, 4), tolerance == 0 ? RGB(255, 255, 255) : RGB(255, 0, 0))
            << tolerance;
    }
}

TEST(FloodFillTool, TheGradientFillsTheRegionAndSkipsAThinOne)
{
    NImage picture(100, 50, 24, 0);
    DrawSquares(picture);
    FloodFillSettings settings;
    settings.style = 2;
    settings.colour1 = RGB(255, 0, 0);
    settings.colour2 = RGB(0, 0, 255);
    settings.gradientStyle = 0;
    ASSERT_TRUE(FloodFillPicture(picture, POINT{20, 20}, settings));
    // The samples lie one column inside the ends of the square, at 11 of 10 and at 38 of 39. Red
    // must fall and blue must rise between them, which fixes the direction from colour1 on the
    // left to colour2 on the right.
    const COLORREF left = GetPixel(picture.dc, 11, 20), right = GetPixel(picture.dc, 38, 20);
    EXPECT_GT(GetRValue(left), GetRValue(right));
    EXPECT_LT(GetBValue(left), GetBValue(right));
    EXPECT_EQ(GetPixel(picture.dc, 70, 20), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(picture.dc, 5, 5), RGB(0, 0, 0));

    // A region one pixel high is left as it was, yet the call still returns true, so callers can't
    // read true as "something changed".
    NImage line(40, 20, 24, 0);
    line.FillRect(5, 10, 30, 1, RGB(255, 255, 255));
    NImage before;
    before.CopyFrom(line);
    EXPECT_TRUE(FloodFillPicture(line, POINT{10, 10}, settings));
    EXPECT_TRUE(line.IsIdentical(before));
}

TEST(FloodFillTool, BadSeedsAndPicturesAreRefused)
{
    NImage picture(10, 10, 24, 0);
    FloodFillSettings settings;
    EXPECT_FALSE(FloodFillPicture(picture, POINT{-1, 0}, settings));
    // Column 10 is the first one past the right edge of a picture 10 wide.
    EXPECT_FALSE(FloodFillPicture(picture, POINT{10, 0}, settings));
    NImage empty;
    EXPECT_FALSE(FloodFillPicture(empty, POINT{0, 0}, settings));
    // A single pixel is the smallest picture the fill accepts.
    NImage one(1, 1, 24, 0);
    EXPECT_TRUE(FloodFillPicture(one, POINT{0, 0}, settings));
}
