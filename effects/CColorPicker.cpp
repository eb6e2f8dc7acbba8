// The colour state of the colour picker: its setters keep RGB and HSV in step, and the maps of the
// colour field and the slider.
#include "effects/CColorPicker.h"

#include <algorithm>

namespace
{
// The steps of the field's and the slider's running sums.
constexpr double kPercentStep = 100.0 / 255.0;
// Spreads the hues 0..359 over the pixels 0..255: 128 steps come to about 180.2, which the callers
// cut to hue 180.
constexpr double kHueStep = 359.0 / 255.0;

// Filled by position, so the order here must follow the members of ColorPickerValues. All seven
// are uint16_t, and a swapped pair would compile without a word.
ColorPickerValues ValuesOf(const CColorPicker& s)
{
    return {s.red, s.green, s.blue, s.hue, s.saturation, s.value, s.opacity};
}

// Leaves saved and owner alone, so the same saved colour can be put back again later.
void SetValues(CColorPicker& s, const ColorPickerValues& v)
{
    s.red = v.red;
    s.green = v.green;
    s.blue = v.blue;
    s.hue = v.hue;
    s.saturation = v.saturation;
    s.value = v.value;
    s.opacity = v.opacity;
}

// Algorithm of the HSV side: red, green and blue of a hue, saturation and value.
void HsvToRgb(int hue, int saturation, int value, int& red, int& green, int& blue)
{
    const double s = saturation / 100.0, v = value / 100.0;
    // The largest channel is top and the smallest is bottom; the third lies between them. Hue 30,
    // saturation 50, value 80 gives top 204, bottom 102 and, halfway through sector 0, rising 153:
    // the colour (204, 153, 102).
    const double top = v * 255;
    const double bottom = (1 - s) * 255 * v;
    if (saturation == 0)
    {
        // A grey needs no hue. The fraction is cut, not rounded, so value 50 gives 127 in all
        // three channels.
        red = green = blue = static_cast<int>(top);
        return;
    }
    // Hues 0..359 fall into six sectors of 60 degrees, and f is the way through the sector, from 0
    // to 59/60. A hue of 360 or more matches no case below and leaves the outputs as the caller
    // set them, so callers must initialise them.
    const int sector = static_cast<int>(hue / 60.0);
    const double f = (hue % 60) / 60.0;
    const int rising = static_cast<int>(f * (top - bottom) + bottom);
    const int falling = static_cast<int>((1 - f) * (top - bottom) + bottom);
    const int t = static_cast<int>(top), b = static_cast<int>(bottom);
    switch (sector)
    {
    case 0: red = t, green = rising, blue = b; break;
    case 1: red = falling, green = t, blue = b; break;
    case 2: red = b, green = t, blue = rising; break;
    case 3: red = b, green = falling, blue = t; break;
    case 4: red = rising, green = b, blue = t; break;
    case 5: red = t, green = b, blue = falling; break;
    default: break;
    }
}

// The RGB macro cuts each channel to a byte, so without the clamp 256 would wrap to 0.
COLORREF Rgb(int r, int g, int b) { return RGB(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)); }

COLORREF HsvColour(int h, int s, int v)
{
    int r = 0, g = 0, b = 0;
    HsvToRgb(h, s, v, r, g, b);
    return Rgb(r, g, b);
}

// The running sum of step over n steps, as the field sums it column by column.
double RunningSum(double step, int n)
{
    // The sum gathers rounding that n * step would not have. As callers cut it to an int, a
    // product in its place could shift a colour by one step.
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += step;
    return sum;
}
} // namespace

// Works from RGB alone and writes only the HSV fields. For (200, 50, 125) the spread d is 150:
// value 78 (78.4 cut), saturation 75, base -0.5, and so hue -30, which becomes 330.
void ColorPickerUpdateHSV(CColorPicker& s)
{
    const int r = s.red, g = s.green, b = s.blue;
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    const double d = max - min;
    s.value = static_cast<uint16_t>(static_cast<int>(max / 255.0 * 100));
    // Black and greys have no hue, and d would be a zero divisor below. The value is already
    // stored by then, while any earlier hue is lost.
    if (max == 0 || d == 0)
    {
        s.hue = 0;
        s.saturation = 0;
        return;
    }
    s.saturation = static_cast<uint16_t>(static_cast<int>(d / max * 100));
    double base;
    // The offsets put red's share at -1..1, green's at 1..3 and blue's at 3..5. On a tie the first
    // match wins with the same result: yellow (255, 255, 0) gives 1, hue 60, by red's formula and
    // by green's.
    if (r == max)
        base = (g - b) / d;
    else if (g == max)
        base = (b - r) / d + 2;
    else
        base = (r - g) / d + 4;
    int hue = static_cast<int>(base * 60);
    if (hue < 0)
        hue += 360;
    s.hue = static_cast<uint16_t>(hue);
}

// HSV is not derived back from the result, so it stays exactly as set: with saturation 0 the RGB
// turns grey but the hue is remembered.
void ColorPickerUpdateRGB(CColorPicker& s)
{
    int r = s.red, g = s.green, b = s.blue;
    HsvToRgb(s.hue, s.saturation, s.value, r, g, b);
    s.red = static_cast<uint16_t>(r);
    s.green = static_cast<uint16_t>(g);
    s.blue = static_cast<uint16_t>(b);
}

// The clamp must come before the cast, since -1 would become 65535 in a uint16_t. Opacity and the
// saved colour stay as they are.
void ColorPickerSetRGB(CColorPicker& s, int red, int green, int blue)
{
    s.red = static_cast<uint16_t>(std::clamp(red, 0, 255));
    s.green = static_cast<uint16_t>(std::clamp(green, 0, 255));
    s.blue = static_cast<uint16_t>(std::clamp(blue, 0, 255));
    ColorPickerUpdateHSV(s);
}

// The hue stops at 359 because 360 would fall outside the sectors of HsvToRgb.
void ColorPickerSetHSV(CColorPicker& s, int hue, int saturation, int value)
{
    s.hue = static_cast<uint16_t>(std::clamp(hue, 0, 359));
    s.saturation = static_cast<uint16_t>(std::clamp(saturation, 0, 100));
    s.value = static_cast<uint16_t>(std::clamp(value, 0, 100));
    ColorPickerUpdateRGB(s);
}

CColorPicker& ColorPickerInitRGB(CColorPicker& s, HWND owner, COLORREF colour)
{
    return ColorPickerInit(s, owner, GetRValue(colour), GetGValue(colour), GetBValue(colour), true);
}

CColorPicker& ColorPickerInitBlack(CColorPicker& s, HWND owner) { return ColorPickerInit(s, owner, 0, 0, 0, true); }

// The three numbers are red, green, blue or hue, saturation, value, depending on asRgb; both ways
// clamp them and derive the other side.
CColorPicker& ColorPickerInit(CColorPicker& s, HWND owner, int first, int second, int third, bool asRgb)
{
    if (asRgb)
        ColorPickerSetRGB(s, first, second, third);
    else
    {
        s.hue = static_cast<uint16_t>(std::clamp(first, 0, 359));
        s.saturation = static_cast<uint16_t>(std::clamp(second, 0, 100));
        s.value = static_cast<uint16_t>(std::clamp(third, 0, 100));
        ColorPickerUpdateRGB(s);
    }
    s.owner = owner;
    s.opacity = 100;
    // Taken last, so that the saved colour holds the new colour with its opacity of 100.
    s.saved = ValuesOf(s);
    return s;
}

// Red is the low byte, then green, then blue: (1, 2, 3) gives 1 + 512 + 196608 = 197121. Nothing
// is clamped here; the sum relies on channels of at most 255.
COLORREF ColorPickerGetRGB(const CColorPicker& s) { return s.red + s.green * 256u + s.blue * 65536u; }
ColorPickerValues ColorPickerGetCurrent(const CColorPicker& s) { return ValuesOf(s); }
ColorPickerValues ColorPickerGetSaved(const CColorPicker& s) { return s.saved; }
// Copies both sides instead of deriving one, since the cut fractions of a conversion could change
// the numbers.
void ColorPickerRestoreSaved(CColorPicker& s) { SetValues(s, s.saved); }
void ColorPickerSaveCurrent(CColorPicker& s) { s.saved = ValuesOf(s); }

int ColorPickerResetOpacity(CColorPicker& s)
{
    s.opacity = 100;
    return 100;
}

// The choice of axes must agree with ColorPickerPickField, or a click would pick another colour
// than the one painted there.
COLORREF ColorPickerFieldColour(ColorPickerMode mode, const ColorPickerValues& f, int x, int y)
{
    switch (mode)
    {
    case ColorPickerMode::Red:
        return Rgb(f.red, x, y);
    case ColorPickerMode::Green:
        return Rgb(x, f.green, y);
    case ColorPickerMode::Blue:
        return Rgb(y, x, f.blue);
    case ColorPickerMode::Hue:
        // Saturation sums one step more than the column number: column 255 takes 256 steps, about
        // 100.4, cut to 100.
        return HsvColour(f.hue, static_cast<int>(RunningSum(kPercentStep, x + 1)),
                         std::clamp(static_cast<int>(RunningSum(kPercentStep, y)), 0, 100));
    case ColorPickerMode::Saturation:
        return HsvColour(static_cast<int>(RunningSum(kHueStep, x)), f.saturation,
                         std::clamp(static_cast<int>(RunningSum(kPercentStep, y)), 0, 100));
    case ColorPickerMode::Value:
        return HsvColour(static_cast<int>(RunningSum(kHueStep, x)),
                         std::clamp(static_cast<int>(RunningSum(kPercentStep, y)), 0, 100), f.value);
    }
    return 0;
}

COLORREF ColorPickerSliderColour(ColorPickerMode mode, const ColorPickerValues& f, int r)
{
    switch (mode)
    {
    case ColorPickerMode::Red:
        return Rgb(r, f.green, f.blue);
    case ColorPickerMode::Green:
        return Rgb(f.red, r, f.blue);
    case ColorPickerMode::Blue:
        return Rgb(f.red, f.green, r);
    case ColorPickerMode::Hue:
        // The hue slider is painted at full saturation and value, whatever the fixed values are,
        // so its hues stay visible for a dark or grey colour.
        return HsvColour(static_cast<int>(RunningSum(kHueStep, r)), 100, 100);
    case ColorPickerMode::Saturation:
        return HsvColour(f.hue, std::min(static_cast<int>(RunningSum(kPercentStep, r)), 100), f.value);
    case ColorPickerMode::Value:
        return HsvColour(f.hue, f.saturation, std::min(static_cast<int>(RunningSum(kPercentStep, r)), 100));
    }
    return 0;
}

// The way back from a point to a colour. In Hue mode x = 128 gives saturation 50 (50.2 cut), and t
// = 55 gives up = 200 and value 78.
void ColorPickerPickField(CColorPicker& s, ColorPickerMode mode, const ColorPickerValues& f, int x, int t)
{
    // A point outside the field counts as the nearest point on its edge.
    x = std::clamp(x, 0, 255);
    t = std::clamp(t, 0, 255);
    const int up = 255 - t;
    switch (mode)
    {
    case ColorPickerMode::Red: ColorPickerSetRGB(s, f.red, x, up); break;
    case ColorPickerMode::Green: ColorPickerSetRGB(s, x, f.green, up); break;
    case ColorPickerMode::Blue: ColorPickerSetRGB(s, up, x, f.blue); break;
    case ColorPickerMode::Hue:
        ColorPickerSetHSV(s, f.hue, static_cast<int>(x / 255.0 * 100), static_cast<int>(up / 255.0 * 100));
        break;
    case ColorPickerMode::Saturation:
        ColorPickerSetHSV(s, static_cast<int>(x / 255.0 * 359), f.saturation, static_cast<int>(up / 255.0 * 100));
        break;
    case ColorPickerMode::Value:
        ColorPickerSetHSV(s, static_cast<int>(x / 255.0 * 359), static_cast<int>(up / 255.0 * 100), f.value);
        break;
    }
}

// Only the mode's channel comes from the point. The other two come from f and not from s, so the
// result does not depend on what the state holds at that moment.
void ColorPickerPickSlider(CColorPicker& s, ColorPickerMode mode, const ColorPickerValues& f, int t)
{
    const int up = 255 - std::clamp(t, 0, 255);
    switch (mode)
    {
    case ColorPickerMode::Red: ColorPickerSetRGB(s, up, f.green, f.blue); break;
    case ColorPickerMode::Green: ColorPickerSetRGB(s, f.red, up, f.blue); break;
    case ColorPickerMode::Blue: ColorPickerSetRGB(s, f.red, f.green, up); break;
    case ColorPickerMode::Hue: ColorPickerSetHSV(s, static_cast<int>(up / 255.0 * 359), f.saturation, f.value); break;
    case ColorPickerMode::Saturation:
        ColorPickerSetHSV(s, f.hue, static_cast<int>(up / 255.0 * 100), f.value);
        break;
    case ColorPickerMode::Value:
        ColorPickerSetHSV(s, f.hue, f.saturation, static_cast<int>(up / 255.0 * 100));
        break;
    }
}
