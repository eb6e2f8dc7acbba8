// Colours between red, green, blue bytes and hue, lightness and saturation, both ways.
#include "image/ColorHSL.h"

#include <gtest/gtest.h>

namespace
{
struct FromCase
{
    uint8_t r, g, b;
    double hue, lightness, saturation;
};

TEST(ColorHSL, FromRGBGivesHueLightnessAndSaturation)
{
    const FromCase cases[] = {
        {255, 255, 255, 0, 1, 0},       {255, 0, 0, 0, 0.5, 1},   {0, 255, 0, 120, 0.5, 1},
        {0, 0, 255, 240, 0.5, 1},       {10, 20, 30, 210, 40.0 / 510, 0.5},
        {200, 200, 0, 60, 200.0 / 510, 1}, // red wins the tie with green
        {128, 128, 128, 0, 128.0 / 255, 0},
    };
    for (const FromCase& c : cases)
    {
        ColorHSL colour;
        colour.red = c.r;
        colour.green = c.g;
        colour.blue = c.b;
        colour.FromRGB();
        EXPECT_DOUBLE_EQ(colour.hue, c.hue) << int(c.r) << " " << int(c.g) << " " << int(c.b);
        EXPECT_DOUBLE_EQ(colour.lightness, c.lightness) << int(c.r) << " " << int(c.g) << " " << int(c.b);
        EXPECT_DOUBLE_EQ(colour.saturation, c.saturation) << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
}

struct ToCase
{
    double hue, lightness, saturation;
    uint8_t r, g, b;
};

TEST(ColorHSL, ToRGBTruncatesEveryChannel)
{
    const ToCase cases[] = {
        {0, 0.4, 0, 102, 102, 102},  {0, 0.2, 1, 102, 0, 0},    {120, 0.5, 1, 0, 255, 0},
        {240, 0.5, 1, 0, 0, 255},    {0, 1, 0, 255, 255, 255},  {480, 0.5, 1, 0, 255, 0}, // 480 is 120 again
    };
    for (const ToCase& c : cases)
    {
        ColorHSL colour;
        colour.hue = c.hue;
        colour.lightness = c.lightness;
        colour.saturation = c.saturation;
        colour.ToRGB();
        EXPECT_EQ(int(colour.red), c.r) << c.hue << " " << c.lightness;
        EXPECT_EQ(int(colour.green), c.g) << c.hue << " " << c.lightness;
        EXPECT_EQ(int(colour.blue), c.b) << c.hue << " " << c.lightness;
    }
}

TEST(ColorHSL, ThereAndBackLosesAStepOnlyWhereTheTruncationBites)
{
    struct Case
    {
        uint8_t r, g, b, backR, backG, backB;
    } const cases[] = {{42, 175, 48, 41, 175, 48}, {90, 90, 90, 90, 90, 90}, {255, 0, 0, 255, 0, 0}};
    for (const Case& c : cases)
    {
        ColorHSL colour;
        colour.red = c.r;
        colour.green = c.g;
        colour.blue = c.b;
        colour.FromRGB();
        colour.ToRGB();
        EXPECT_EQ(int(colour.red), c.backR);
        EXPECT_EQ(int(colour.green), c.backG);
        EXPECT_EQ(int(colour.blue), c.backB);
    }
}
} // namespace
