// The colour and tone effects of NImage: sepia, solarisation, vivid colours, x-ray, the automatic
// optimisations, binarisation, the parabola curves, noise and the luma curves.
#include "image/NImage.h"
#include "image/effects/ClipLevels.h"
#include "image/effects/EffectPixels.h"
#include "image/effects/NoiseDraws.h"

#include <cmath>

using namespace effectpixels;

namespace tonepasses
{
inline int LumaY16(const BYTE* p)
{
    return (19595 * p[2] + 38470 * p[1] + 7471 * p[0]) >> 16;
}

// trunc(0.587 green + 0.299 red + 0.114 blue) in double precision, as a byte.
inline int LumaFloat(const BYTE* p)
{
    const double y = 0.587 * p[1] + 0.299 * p[2] + 0.114 * p[0];
    return std::clamp(static_cast<int>(y), 0, 255);
}

inline void InvertColours(BYTE* p)
{
    p[0] = static_cast<BYTE>(255 - p[0]);
    p[1] = static_cast<BYTE>(255 - p[1]);
    p[2] = static_cast<BYTE>(255 - p[2]);
}

// Every pixel's blue, green and red through one table per channel, the rows in parallel.
void MapChannels(NImage& image, const BYTE (&tables)[3][256])
{
    ForEachPixel(image, 4,
                 [&](BYTE* p, size_t)
                 {
                     p[0] = tables[0][p[0]];
                     p[1] = tables[1][p[1]];
                     p[2] = tables[2][p[2]];
                 });
}

// A 256-entry luma curve moving each pixel's channels by curve(Y16) - Y16.
bool ApplyLumaCurve(NImage& image, const unsigned (&curve)[256])
{
    return image.ApplyToneCurves(nullptr, nullptr, nullptr, curve);
}
} // namespace tonepasses

void FindClipLevels(const int histogram[256], int& low, int& high)
{
    double total = 0;
    for (int i = 0; i < 256; ++i)
        total += histogram[i];
    low = high = 0;
    if (total == 0)
        return;
    constexpr double kShare = 0.006;
    high = 255;
    double c = 0;
    for (int i = 0; i < 255; ++i)
    {
        c += histogram[i];
        if (std::abs((c + histogram[i + 1]) / total - kShare) > std::abs(c / total - kShare))
        {
            low = i + 1;
            break;
        }
    }
    c = 0;
    for (int i = 255; i >= 1; --i)
    {
        c += histogram[i];
        if (std::abs((c + histogram[i - 1]) / total - kShare) > std::abs(c / total - kShare))
        {
            high = i - 1;
            break;
        }
    }
}

uint8_t StretchToClipLevels(int value, int low, int high)
{
    // Levels that cross come from a channel of two values, each more than the clipped share: a
    // stretch between them would turn the channel over, so it is left as it is.
    if (low > high)
        return static_cast<uint8_t>(std::clamp(value, 0, 255));
    if (low == high)
        return static_cast<uint8_t>(std::clamp(value - low, 0, 255));
    const float x = static_cast<float>(value - low) / static_cast<float>(high - low);
    if (x < 0.0f)
        return 0;
    return static_cast<uint8_t>(std::min(x, 1.0f) * 255.0f);
}

bool NImage::Sepia(bool oldLook)
{
    using namespace tonepasses;
    if (!IsTrueColour(*this))
        return false;
    if (oldLook)
    {
        NImage toned;
        if (!toned.CopyFrom(*this))
            return false;
        ForEachPixel(toned, 12,
                     [](BYTE* p, size_t)
                     {
                         const int g = LumaFloat(p);
                         p[2] = static_cast<BYTE>(std::min(g + 49, 255));
                         p[1] = static_cast<BYTE>(std::max(g - 14, 0));
                         p[0] = static_cast<BYTE>(std::max(g - 56, 0));
                     });
        Swap(toned);
        AdjustContrast(-10);
        AdjustBrightness(5);
        return true;
    }
    ForEachPixel(*this, 12,
                 [](BYTE* p, size_t)
                 {
                     const int g = LumaFloat(p);
                     p[2] = static_cast<BYTE>(std::min(g + 26, 255));
                     p[1] = static_cast<BYTE>(std::max(g - 12, 32));
                     p[0] = static_cast<BYTE>(std::max(g - 38, 32));
                 });
    return SoftBlend(0, 0, 1);
}

bool NImage::Solarize(int threshold)
{
    if (!IsTrueColour(*this))
        return false;
    // The value 255 x ((t - v) / v) and then the inversion, in one table.
    BYTE tables[3][256];
    for (int v = 0; v < 256; ++v)
    {
        const int64_t value = v == 0 ? 0 : 255 * ((int64_t(threshold) - v) / v);
        tables[0][v] = tables[1][v] = tables[2][v] = static_cast<BYTE>(255 - ClampToByte(value));
    }
    tonepasses::MapChannels(*this, tables);
    return true;
}

bool NImage::VividColors(int amount)
{
    if (!IsTrueColour(*this))
        return false;
    AdjustSaturation(amount);
    AdjustRGB(amount, 0, -amount);
    return true;
}

bool NImage::XRay()
{
    if (!IsTrueColour(*this))
        return false;
    ForEachPixel(*this, 3, [](BYTE* p, size_t) { tonepasses::InvertColours(p); });
    AdjustSaturation(-100);
    return true;
}

bool NImage::OptimizeColors()
{
    if (!IsTrueColour(*this))
        return false;
    int histograms[3][256];
    ComputeHistograms(histograms[2], histograms[1], histograms[0], nullptr);
    BYTE tables[3][256];
    for (int c = 0; c < 3; ++c)
    {
        int low = 0, high = 0;
        FindClipLevels(histograms[c], low, high);
        for (int v = 0; v < 256; ++v)
            tables[c][v] = StretchToClipLevels(v, low, high);
    }
    tonepasses::MapChannels(*this, tables);
    AdjustSaturation(8);
    return true;
}

bool NImage::OptimizeContrast()
{
    if (!IsTrueColour(*this))
        return false;
    int histogram[256];
    ComputeHistograms(nullptr, nullptr, nullptr, histogram);
    int low = 0, high = 0;
    FindClipLevels(histogram, low, high);
    int shift[256];
    for (int y = 0; y < 256; ++y)
        shift[y] = StretchToClipLevels(y, low, high) - y;
    ForEachPixel(*this, 12,
                 [&](BYTE* p, size_t)
                 {
                     const int d = shift[tonepasses::LumaY16(p)];
                     for (int c = 0; c < 3; ++c)
                         p[c] = ClampToByte(p[c] + d);
                 });
    return true;
}

bool NImage::OptimizeContrastColors()
{
    OptimizeContrast();
    OptimizeColors();
    return true;
}

bool NImage::OptimizeFull()
{
    if (!IsTrueColour(*this) || !ApplyKernelFilter(1))
        return false;
    UnsharpMask(1, 0.5f, 3);
    UnsharpMask(1, 0.5f, 3);
    return true;
}

bool NImage::Binarize(int threshold)
{
    if (!IsTrueColour(*this))
        return false;
    const int t = threshold & 0xFF;
    ForEachPixel(*this, 8,
                 [t](BYTE* p, size_t)
                 {
                     const BYTE v = tonepasses::LumaFloat(p) > t ? 255 : 0;
                     p[0] = p[1] = p[2] = v;
                 });
    return true;
}

bool NImage::Parabola(bool inverted)
{
    if (!IsTrueColour(*this))
        return false;
    BYTE table[3][256];
    for (int v = 0; v < 256; ++v)
    {
        const double d = v * 0.0078125 - 1;
        const double value = inverted ? (1 - d * d) * 255 : d * d * 255;
        table[0][v] = table[1][v] = table[2][v] = ClampToByte(static_cast<int64_t>(value));
    }
    tonepasses::MapChannels(*this, table);
    return true;
}

bool NImage::AddNoise(int amount, int coloured)
{
    if (!IsTrueColour(*this))
        return false;
    const int a = std::clamp(amount, 1, 100);
    const bool perChannel = (coloured & 0xFF) != 0;
    const uint64_t seed = NoiseSeed();
    const int step = BytesPerPixel(*this);
    ForEachStaticBlock(static_cast<size_t>(height), static_cast<size_t>(width) * 40,
                       [&](size_t thread, size_t begin, size_t end)
                       {
                           NoiseDraws draws = ThreadDraws(seed, thread);
                           for (size_t r = begin; r < end; ++r)
                           {
                               BYTE* p = Row(static_cast<int>(r));
                               for (int x = 0; x < width; ++x, p += step)
                               {
                                   int noise = static_cast<int>(draws.Value(a));
                                   for (int c = 0; c < 3; ++c)
                                   {
                                       if (perChannel && c > 0)
                                           noise = static_cast<int>(draws.Value(a));
                                       p[c] = ClampToByte(p[c] + noise);
                                   }
                               }
                           }
                       });
    return true;
}

bool NImage::EqualizeLuma(int strength)
{
    if (!valid || !pixels || bitCount != 24 || strength == 0)
        return false;
    int histogram[256];
    ComputeHistograms(nullptr, nullptr, nullptr, histogram);
    const float x = static_cast<float>(std::clamp(strength, 0, 255)) /
                    static_cast<float>(static_cast<int64_t>(width) * height);
    unsigned curve[256];
    int64_t counted = 0;
    for (int i = 0; i < 256; ++i)
    {
        counted += histogram[i];
        curve[i] = static_cast<unsigned>(std::clamp<int64_t>(static_cast<int64_t>(x * counted), 0, 255));
    }
    return tonepasses::ApplyLumaCurve(*this, curve);
}

bool NImage::HistogramToneCurve(int enable)
{
    if (!valid || !pixels || bitCount != 24 || enable == 0)
        return false;
    int histogram[256];
    ComputeHistograms(nullptr, nullptr, nullptr, histogram);
    const auto [smallest, largest] = std::minmax_element(histogram, histogram + 256);
    if (*smallest == *largest)
        return true;
    unsigned curve[256];
    for (int i = 0; i < 256; ++i)
        curve[i] = static_cast<unsigned>(static_cast<double>(histogram[i] - *smallest) / (*largest - *smallest) * 255);
    return tonepasses::ApplyLumaCurve(*this, curve);
}

bool NImage::BalanceShadowsHighlights()
{
    if (!IsTrueColour(*this))
        return false;
    NImage darker, lighter;
    if (!darker.CopyFrom(*this) || !lighter.CopyFrom(*this))
        return false;
    darker.AdjustBrightness(-20);
    lighter.AdjustBrightness(30);
    const int step = BytesPerPixel(*this);
    ForEachStaticBlock(static_cast<size_t>(height), static_cast<size_t>(width) * 16,
                       [&](size_t, size_t begin, size_t end)
                       {
                           for (size_t r = begin; r < end; ++r)
                           {
                               BYTE* p = Row(static_cast<int>(r));
                               const BYTE* dark = darker.Row(static_cast<int>(r));
                               const BYTE* light = lighter.Row(static_cast<int>(r));
                               for (int x = 0; x < width; ++x, p += step, dark += step, light += step)
                               {
                                   const int y = tonepasses::LumaY16(p);
                                   if (y < 70)
                                   {
                                       const float f = static_cast<float>(y) / 255.0f;
                                       for (int c = 0; c < 3; ++c)
                                           p[c] = ClampToByte(static_cast<int64_t>(light[c] * (1.0f - f) + p[c] * f));
                                   }
                                   else if (y > 220)
                                   {
                                       for (int c = 0; c < 3; ++c)
                                           p[c] = ClampToByte(static_cast<int64_t>(static_cast<float>(dark[c] * 0.6) +
                                                                                   static_cast<float>(p[c] * 0.4)));
                                   }
                               }
                           }
                       });
    return true;
}
