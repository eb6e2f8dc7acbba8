// The frames of the main window's overlay animations.
#include "app/OverlayAnimation.h"

#include "image/ColorHSL.h"

#include <algorithm>
#include <cmath>

namespace
{
// One colour channel of the usual HSL to RGB conversion. t is wrapped only once, so it must lie
// within -1 to 2; TurnHue passes its hue shifted by a third either way.
double HueToChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

constexpr int kRingTop = 15;
} // namespace

int OverlayFadeStep(int alpha, int step) { return std::clamp(alpha - step, 0, 255); }

COLORREF TurnHue(COLORREF colour, double degrees)
{
    ColorHSL hsl;
    hsl.red = GetRValue(colour), hsl.green = GetGValue(colour), hsl.blue = GetBValue(colour);
    hsl.FromRGB();
    const double l = hsl.lightness, s = hsl.saturation;
    if (s <= 0)
        return colour;
    const double hue = std::fmod(hsl.hue + degrees, 360.0) / 360.0;
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    auto byte = [](double v) { return static_cast<BYTE>(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return RGB(byte(HueToChannel(p, q, hue + 1.0 / 3)), byte(HueToChannel(p, q, hue)),
               byte(HueToChannel(p, q, hue - 1.0 / 3)));
}

bool OverlayRectUsable(const RECT& rect) { return rect.right - rect.left > 20 && rect.bottom - rect.top > 20; }

int OverlayRing::Size() const { return std::clamp(step, 1, 25); }

// Larger rings are fainter: size 1 gives 245, size 15 gives 102.
BYTE OverlayRing::Opacity() const { return static_cast<BYTE>(255 - static_cast<int>(Size() / 25.0 * 255)); }

// From step 0 the sizes run 1, 3, up to 15 and back to 1, which is held for two frames: step 1
// first drops to -1 and is then reset. Each hue turn starts from base, so the turns do not add up.
void OverlayRing::Advance()
{
    const int t = Size();
    if (growing)
    {
        step = t + 2;
        if (step >= kRingTop)
            growing = false, colour = base;
        return;
    }
    step = t - 2;
    if (step <= 0)
        growing = true, step = 1, colour = TurnHue(base, 10);
}

POINT OverlayDrift(int n, POINT drift)
{
    if (n % 4 == 0)
        return {drift.x + 2, drift.y - 2};
    const bool down = n % 3 == 0 || n % 2 != 0;
    return {drift.x - 2, drift.y + (down ? 2 : -2)};
}

// The order of the tests decides: 12 matches the first, 3 the second although it is odd, and 2
// falls through to up and left.
POINT OverlayWindowStep(int n)
{
    if (n % 4 == 0)
        return {1, -1};
    if (n % 3 == 0)
        return {-1, 1};
    if (n % 2 != 0)
        return {1, 1};
    return {-1, -1};
}
