#pragma once
// A colour as red, green and blue bytes and as hue (degrees, 0 to below 360), lightness and saturation
// (0 to 1). The flood fill compares colours by it.
#include <cstdint>

struct ColorHSL
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    double hue = 0;
    double lightness = 0;
    double saturation = 0;

    // Sets hue, lightness and saturation from the three bytes; greys have hue 0 and saturation 0.
    void FromRGB();
    // Sets the three bytes from hue, lightness and saturation. Every channel is truncated, so a
    // colour converted there and back may come out one step darker.
    void ToRGB();
};
