// The red-eye correction of the red-eye tools.
#include "editor/quickfix/RedEyeCorrect.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiRegion.h"

#include <algorithm>
#include <cmath>

namespace
{
// The region's first and last column of a row, found by halving from the row's middle (an ellipse
// holds one span a row); false when the row's middle lies outside.
bool RowSpan(HRGN region, int row, int width, int& first, int& last)
{
    const int middle = width / 2;
    if (!PtInRegion(region, middle, row))
        return false;
    int lo = 0, hi = middle; // first inside in [lo, hi]
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (PtInRegion(region, mid, row))
            hi = mid;
        else
            lo = mid + 1;
    }
    first = lo;
    lo = middle;
    hi = width - 1; // last inside in [lo, hi]
    while (lo < hi)
    {
        const int mid = (lo + hi + 1) / 2;
        if (PtInRegion(region, mid, row))
            lo = mid;
        else
            hi = mid - 1;
    }
    last = lo;
    return true;
}

BYTE Part(int value, float share)
{
    return static_cast<BYTE>(static_cast<int>(value / 100.0f * share));
}
} // namespace

bool RedEyeCorrect(NImage& picture)
{
    if (!picture.valid || picture.bitCount < 24)
        return false;
    const int width = picture.width, height = picture.height, step = picture.bitCount / 8;
    HRGN region = CreateEllipticRgn(0, 0, width, height);
    if (!region)
        return false;
    // A selection one pixel wide or high has a half of 0: it counts as 1, never as a division by 0.
    const float hw = static_cast<float>(std::max(1u, static_cast<unsigned>(width) / 2));
    const float hh = static_cast<float>(std::max(1u, static_cast<unsigned>(height) / 2));
    const int cx = width / 2, cy = height / 2;
    for (int i = 0; i < height; ++i)
    {
        int first = 0, last = -1;
        if (!RowSpan(region, i, width, first, last))
            continue;
        BYTE* row = picture.Row(i);
        const double dy = std::abs(i - cy);
        for (int j = first; j <= last; ++j)
        {
            BYTE* p = row + j * step;
            const int B = p[0], G = p[1], R = p[2];
            const BYTE corrected = static_cast<BYTE>(Part(R, 0) + Part(G, 50) + Part(B, 50));
            const double dx = std::abs(j - cx);
            const double d = std::sqrt(dx * dx + dy * dy);
            float m =
                static_cast<float>(d / (hh / 100.0f)) * 0.5f + static_cast<float>(d / (hw / 100.0f)) * 0.5f;
            m = std::clamp(m, 0.0f, 100.0f);
            const float k = 100.0f - m;
            p[2] = static_cast<BYTE>(Part(corrected, k) + Part(R, m));
            p[1] = static_cast<BYTE>(Part(G, k) + Part(G, m));
            p[0] = static_cast<BYTE>(Part(B, k) + Part(B, m));
        }
    }
    DeleteObject(region);
    return true;
}
