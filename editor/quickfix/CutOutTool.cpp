// The colour cut-out's colour model and erase pass.
#include "editor/quickfix/CutOutTool.h"

#include "image/ParallelRows.h"

#include <algorithm>

// Converts a colour to hue, lightness and saturation, tests whether two such colours are close,
// and paints the close pixels of a picture in one marker colour. EraseSimilarColorRows drives the
// rest: each pixel the keep mask leaves open goes through CutOutHslOf and then InCutOutWindow,
// against an erase colour the caller has already converted.
CutOutHsl CutOutHslOf(int r, int g, int b)
{
    CutOutHsl out;
    int maximum = r >= g ? r : g;
    if (b > maximum)
        maximum = b;
    int minimum = r <= g ? r : g;
    if (b < minimum)
        minimum = b;
    // A grey has no hue, so hue and saturation stay 0; returning here also avoids dividing by d =
    // 0 below.
    if (maximum == minimum)
    {
        out.lightness = minimum / 255.0;
        return out;
    }
    const int d = maximum - minimum;
    out.lightness = (maximum + minimum) / 510.0;
    out.saturation = out.lightness <= 0.5 ? static_cast<double>(d) / (maximum + minimum)
                                          : static_cast<double>(d) / (510 - maximum - minimum);
    // The maximum's channel as found above: red before green, blue only when greater.
    const bool blueIsMax = b > (r >= g ? r : g);
    const bool redIsMax = !blueIsMax && r >= g;
    const bool greenIsMax = !blueIsMax && !redIsMax;
    // Adding 360 keeps hue positive when g < b. For (200, 100, 50), d is 150 and 60 * 50 / 150 +
    // 360 = 380, which the wrap below turns into 20.
    if (redIsMax)
        out.hue = 60 * (g - b) / static_cast<double>(d) + 360;
    else if (greenIsMax)
        out.hue = 60 * (b - r) / static_cast<double>(d) + 120;
    else
        out.hue = 60 * (r - g) / static_cast<double>(d) + 240;
    if (out.hue >= 360)
        out.hue -= 360;
    return out;
}

bool InCutOutWindow(const CutOutHsl& p, const CutOutHsl& c)
{
    const double h = p.hue, h0 = c.hue;
    // The last two terms carry the window across the 0/360 seam: h0 = 358 accepts 355 to 360 and
    // also below 1, h0 = 1 accepts 0 to 4 and also from 358.
    const bool hue = (h0 <= h && h <= std::min(h0 + 3, 360.0)) || (std::max(h0 - 3, 0.0) <= h && h <= h0) ||
                     (h0 + 3 > 360 && h < h0 + 3 - 360) || (h0 - 3 < 0 && h >= h0 - 3 + 360);
    return hue && c.lightness - 0.4 < p.lightness && p.lightness < c.lightness + 0.4 &&
           c.saturation - 0.3 < p.saturation && p.saturation < c.saturation + 0.3;
}

void EraseSimilarColorRows(NImage& picture, const NImage& keep, const CutOutHsl& colour)
{
    // A mismatch leaves the picture untouched without a report; the 3-byte steps below depend on
    // it.
    if (!picture.valid || picture.bitCount != 24 || !keep.valid || keep.bitCount != 24 ||
        keep.width != picture.width || keep.height != picture.height)
        return;
    const int width = picture.width;
    ForEachStaticBlock(static_cast<size_t>(picture.height), static_cast<size_t>(width) * 40,
                       [&](size_t, size_t begin, size_t end)
                       {
                           for (size_t row = begin; row < end; ++row)
                           {
                               BYTE* p = picture.Row(static_cast<int>(row));
                               const BYTE* k = keep.Row(static_cast<int>(row));
                               for (int x = 0; x < width; ++x, p += 3, k += 3)
                               {
                                   if (k[0] == 255 && k[1] == 255 && k[2] == 255)
                                       continue;
                                   // Pixels are stored blue, green, red, hence the reversed
                                   // arguments.
                                   if (InCutOutWindow(CutOutHslOf(p[2], p[1], p[0]), colour))
                                   {
                                       p[0] = 255;
                                       p[1] = 0;
                                       p[2] = 255;
                                   }
                               }
                           }
                       });
}
