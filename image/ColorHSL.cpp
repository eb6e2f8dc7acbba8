#include "image/ColorHSL.h"

#include <algorithm>

namespace
{
// One channel of the six-sector hue ramp between p and q, as a byte value before truncation.
int Channel(double p, double q, double h)
{
    while (h >= 360)
        h -= 360;
    while (h < 0)
        h += 360;
    if (h < 60)
        return static_cast<int>((p + (q - p) * h / 60) * 255);
    if (h < 180)
        return static_cast<int>(q * 255);
    if (h < 240)
        return static_cast<int>((p + (q - p) * (240 - h) / 60) * 255);
    return static_cast<int>(p * 255);
}
} // namespace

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

void ColorHSL::ToRGB()
{
    if (saturation == 0)
    {
        red = green = blue = static_cast<uint8_t>(static_cast<int>(lightness * 255));
        return;
    }
    const double q = lightness <= 0.5 ? lightness * saturation + lightness
                                      : saturation + lightness - lightness * saturation;
    const double p = 2 * lightness - q;
    red = static_cast<uint8_t>(Channel(p, q, hue + 120));
    green = static_cast<uint8_t>(Channel(p, q, hue));
    blue = static_cast<uint8_t>(Channel(p, q, hue - 120));
}
