#include "image/ColorHSL.h"

#include <algorithm>

void ColorHSL::FromRGB()
{
    const int r = red, g = green, b = blue;
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    if (max == min)
    {
        lightness = min / 255.0;
        saturation = 0;
        hue = 0;
        return;
    }
    const double range = max - min;
    lightness = (max + min) / 510.0;
    saturation = lightness <= 0.5 ? range / (max + min) : range / (510.0 - max - min);
    // Red wins a tie with green; blue counts only when strictly the largest.
    if (b > r && b > g)
        hue = 60.0 * (r - g) / range + 240;
    else if (g > r)
        hue = 60.0 * (b - r) / range + 120;
    else
    {
        hue = 60.0 * (g - b) / range + 360;
        if (hue >= 360)
            hue -= 360;
    }
}
