// The window-free rules of the quick-fix tools: view mapping, hit zones, aspect ratios, crop sizes,
// arrow-scroll sectors, the colour free selection's filter and the effect pen's table.
#include "editor/quickfix/QuickFixRules.h"

#include <gtest/gtest.h>

#include <string>

TEST(QuickFixRules, ImageToClientRaisesToTheZoomGridOnlyForANegativeOrigin)
{
    struct Case
    {
        int v, origin;
        float zoom;
        bool plain;
        int expected;
    };
    // For a negative origin 10 * 4 - 5 = 35 is raised to 36, the next multiple of the zoom, unless
    // the plain form is asked for; with the positive origin 45 stays 45. Fractions are cut before
    // the origin is added: 3 * 0.5 becomes 1, and 1 - 10 gives -9.
    for (const Case c :
         {Case{10, 5, 4.0f, false, 45}, Case{10, -5, 4.0f, false, 36}, Case{10, -5, 4.0f, true, 35},
          Case{10, -6, 1.5f, false, 9}, Case{3, -10, 0.5f, false, -9}, Case{0, -3, 2.0f, false, -2}})
        EXPECT_EQ(QuickFixImageToClient(c.v, c.origin, c.zoom, c.plain), c.expected)
            << c.v << " " << c.origin << " " << c.zoom;
    EXPECT_EQ(QuickFixClientToImage(45, 5, 4.0f), 10);
    // Note that (35 + 6) / 4 is 10.25 while 9 is expected, so this is not simply that quotient
    // rounded down. A rewrite must keep the value.
    EXPECT_EQ(QuickFixClientToImage(35, -6, 4.0f), 9);
    // A zoom of zero gives 0 instead of a division by zero.
    EXPECT_EQ(QuickFixClientToImage(10, 0, 0.0f), 0);
}

TEST(QuickFixRules, SelectionZonesFollowTheirInequalities)
{
    const RECT s{100, 100, 300, 200};
    struct Case
    {
        POINT p;
        int zone;
    };
    // Zone 0 is the top or bottom edge, 1 the left or right edge, 2 to 5 the corners, 6 the inside
    // and -1 a miss. Edges reach a few pixels outwards: 98 and 203 hit, 96 misses. Corners reach
    // only inwards: (109, 109) hits and (99, 99) misses.
    for (const Case c : {Case{{200, 98}, 0}, Case{{200, 203}, 0}, Case{{98, 150}, 1}, Case{{303, 150}, 1},
                         Case{{100, 100}, 2}, Case{{109, 109}, 2}, Case{{300, 200}, 3}, Case{{291, 191}, 3},
                         Case{{300, 100}, 4}, Case{{100, 200}, 5}, Case{{200, 150}, 6}, Case{{99, 99}, -1},
                         Case{{301, 201}, -1}, Case{{150, 96}, -1}})
        EXPECT_EQ(QuickFixSelectionZone(s, c.p), c.zone) << c.p.x << "," << c.p.y;
    // An empty selection at the picture's corner: a press within 10 pixels takes its top-left corner.
    EXPECT_EQ(QuickFixSelectionZone(RECT{0, 0, 0, 0}, POINT{9, 9}), 2);
    EXPECT_EQ(QuickFixSelectionZone(RECT{0, 0, 0, 0}, POINT{10, 9}), -1);
}

TEST(QuickFixRules, AspectHeightsUseWholeSteps)
{
    struct Case
    {
        int ratio, width, height;
    };
    // The division comes before the multiplication: 100 wide at ratio 2 gives 100 / 3 = 33 steps
    // and 33 * 2 = 66, not 67. Ratio 5 likewise gives 100 / 16 = 6 steps of 9, or 54.
    for (const Case c : {Case{1, 101, 101}, Case{2, 100, 66}, Case{3, 101, 75}, Case{4, 101, 80},
                         Case{5, 100, 54}, Case{6, 100, 60}, Case{7, 101, 150}, Case{8, 100, 132}})
    {
        int h = 0;
        EXPECT_TRUE(QuickFixAspectHeight(c.ratio, c.width, h));
        EXPECT_EQ(h, c.height) << c.ratio;
    }
    // The 7 is a marker: a ratio outside 1 to 8 must leave the caller's height alone.
    int h = 7;
    EXPECT_FALSE(QuickFixAspectHeight(0, 100, h));
    EXPECT_FALSE(QuickFixAspectHeight(9, 100, h));
    EXPECT_EQ(h, 7);
}

TEST(QuickFixRules, CropSizesGiveTheirPixelsLimitedToThePicture)
{
    struct Case
    {
        int id;
        int pictureW, pictureH;
        RECT expected;
        int setting;
    };
    // Sizes in pixels start at (0, 0) and are limited to the picture, as 491 x 340 becomes 400 x
    // 300. Choice 52 keeps the corner and the width of 100 and sets the height to 66, so the
    // bottom is 20 + 66 = 86. Choice 51 changes the setting and leaves the rectangle.
    for (const Case c :
         {Case{84, 2000, 2000, {0, 0, 768, 960}, 0}, Case{80, 2000, 2000, {0, 0, 960, 768}, 0},
          Case{70, 2000, 2000, {0, 0, 491, 340}, 0}, Case{70, 400, 300, {0, 0, 400, 300}, 0},
          Case{62, 2000, 2000, {0, 0, 1280, 720}, 5}, Case{64, 2000, 2000, {0, 0, 1280, 1024}, 4},
          Case{52, 2000, 2000, {10, 20, 110, 86}, 2}, Case{51, 2000, 2000, {10, 20, 110, 70}, 1},
          Case{50, 2000, 2000, {10, 20, 110, 70}, 0}})
    {
        RECT s{10, 20, 110, 70};
        int setting = 0;
        ASSERT_TRUE(ApplyCropSizeChoice(c.id, s, setting, c.pictureW, c.pictureH));
        EXPECT_TRUE(EqualRect(&s, &c.expected)) << c.id << ": " << s.right << " x " << s.bottom;
        EXPECT_EQ(setting, c.setting) << c.id;
    }
    RECT s{1, 2, 3, 4};
    int setting = 3;
    // Choice 0, a dismissed menu, must touch neither the rectangle nor the setting.
    EXPECT_FALSE(ApplyCropSizeChoice(0, s, setting, 100, 100));
    EXPECT_EQ(s.left, 1);
    EXPECT_EQ(setting, 3);
    // At 96 pixels an inch this text matches the 768 x 960 expected for the same choice above.
    EXPECT_EQ(std::u16string(CropSizeItemText(84)), u"8 x 10 inch");
    EXPECT_EQ(CropSizeItemText(86), nullptr);
}

TEST(QuickFixRules, ArrowSectorsAreCompassBearings)
{
    struct Case
    {
        int dx, dy;
        bool h, v;
        int sector;
    };
    // Sectors run clockwise from 0 for positive dy, and the diagonals begin about 10 degrees from
    // an axis: (17, 100) is still 0 and (18, 100) is 1. If only one direction can pan, the sign of
    // that distance decides alone, and (0, 40) with horizontal panning has no sector.
    for (const Case c :
         {Case{0, 100, true, true, 0}, Case{100, 100, true, true, 1}, Case{100, 0, true, true, 2},
          Case{100, -100, true, true, 3}, Case{0, -100, true, true, 4}, Case{-100, -100, true, true, 5},
          Case{-100, 0, true, true, 6}, Case{-100, 100, true, true, 7}, Case{17, 100, true, true, 0},
          Case{18, 100, true, true, 1}, Case{50, 0, true, false, 2}, Case{-5, 40, true, false, 6},
          Case{0, 40, true, false, -1}, Case{30, -5, false, true, 4}, Case{30, 5, false, true, 0}})
        EXPECT_EQ(ArrowScrollSector(c.dx, c.dy, c.h, c.v), c.sector) << c.dx << "," << c.dy;
}

TEST(QuickFixRules, TheColourSelectionKeepsPointsNearTheStartOrOfTheLastColour)
{
    const COLORREF red = RGB(200, 30, 30);
    // Each channel may differ from the start by up to 19: 219, 11 and 49 are all exactly 19 away
    // and pass, while 220 is 20 away and fails.
    EXPECT_TRUE(KeepColourSelectPoint(red, red, RGB(219, 11, 49)));
    EXPECT_FALSE(KeepColourSelectPoint(red, red, RGB(220, 30, 30)));
    EXPECT_FALSE(KeepColourSelectPoint(red, red, RGB(0, 0, 255)));
    // Blue is far from the red start but equals the last colour, which is enough to keep it.
    EXPECT_TRUE(KeepColourSelectPoint(red, RGB(0, 0, 255), RGB(0, 0, 255)));
}

TEST(QuickFixRules, StraightenGrowsThreeAndAHalfPerCentADegreeAndThePenTableSwapsDilationAndErosion)
{
    EXPECT_EQ(StraightenGrownSize(1200, 0), 1200);
    // Growth is counted on whole hundreds: 1200 holds 12, and 12 * 3.5 * 2 = 84. A size of 99
    // holds none and doesn't grow at any angle.
    EXPECT_EQ(StraightenGrownSize(1200, 2), 1284);
    EXPECT_EQ(StraightenGrownSize(99, 5), 99);
    EXPECT_EQ(PenEffectNumber(0), 17);
    // Entries 5 and 6 are crossed on purpose in the table, so sorting them would break it. Indexes
    // outside it give 0, which means no effect.
    EXPECT_EQ(PenEffectNumber(5), 34);
    EXPECT_EQ(PenEffectNumber(6), 33);
    EXPECT_EQ(PenEffectNumber(31), 30);
    EXPECT_EQ(PenEffectNumber(40), 0);
    EXPECT_EQ(PenEffectNumber(-1), 0);
}

TEST(QuickFixRules, PerspectiveCornersReachTheFullPictureTruncatedInSinglePrecision)
{
    // The scale is 1200 divided by the longer side: 1200 / 4000 = 0.3 and 1200 / 3000 = 0.4.
    EXPECT_FLOAT_EQ(PerspectiveScaleOf(4000, 3000), 0.3f);
    EXPECT_FLOAT_EQ(PerspectiveScaleOf(2400, 1800), 0.5f);
    EXPECT_FLOAT_EQ(PerspectiveScaleOf(1200, 1200), 1.0f);
    EXPECT_FLOAT_EQ(PerspectiveScaleOf(3000, 2000), 0.4f);
    const float third = PerspectiveScaleOf(4000, 3000);
    // In single precision 0.3 is stored slightly too large, so 600 / 0.3 falls just under 2000 and
    // is cut to 1999, while 450 / 0.3 rounds to exactly 1500. Doubles would give 1499 for the
    // second, so the type matters.
    EXPECT_EQ(PerspectiveFullSize(600, third), 1999);
    EXPECT_EQ(PerspectiveFullSize(450, third), 1500);
    EXPECT_EQ(PerspectiveFullSize(600, 0.5f), 1200);
    EXPECT_EQ(PerspectiveFullSize(300, 0.5f), 600);
}
