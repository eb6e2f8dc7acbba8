/*
 * Counts how often each channel value and brightness occurs in a 24- or 32-bit picture, and remaps
 * pixels in place through lookup tables. Both methods take pixels as blue, green, red and use the
 * same brightness weights, which add up to 65536, so white gives 255.
 */
#include "image/NImage.h"

#include "image/ParallelRows.h"

#include <algorithm>
#include <cstring>

unsigned NImage::ComputeHistograms(int* red, int* green, int* blue, int* luma) const
{
    if (!valid || (bitCount != 24 && bitCount != 32))
        return 0;
    int counts[4][256] = {};
    int bytes = bitCount / 8;
    for (int r = 0; r < height; ++r)
    {
        const BYTE* p = Row(r);
        for (int x = 0; x < width; ++x, p += bytes)
        {
            ++counts[0][p[2]];
            ++counts[1][p[1]];
            ++counts[2][p[0]];
            ++counts[3][((19595 * p[2] + 38470 * p[1] + 7471 * p[0]) >> 16) & 0xFF];
        }
    }
    unsigned cap = 0;
    for (const auto& histogram : counts)
        for (int n : histogram)
            cap = std::max(cap, static_cast<unsigned>(n));
    // A single dominant colour would flatten every other bin on the display.
    double limit = 0.02 * width * height;
    // Only the returned cap is limited, the bins keep their full counts. A 100 x 100 picture has a
    // cap of at most 200, and one under 50 pixels gets 0.
    if (cap > limit)
        cap = static_cast<unsigned>(limit);
    int* out[4] = {red, green, blue, luma};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            std::memcpy(out[i], counts[i], sizeof(counts[i]));
    return cap;
}

// Each table needs 256 entries. A luma table takes precedence, and the channel tables are then
// ignored.
bool NImage::ApplyToneCurves(const unsigned* red, const unsigned* green, const unsigned* blue, const unsigned* luma)
{
    if (!valid || (bitCount != 24 && bitCount != 32))
        return false;
    int bytes = bitCount / 8;
    if (luma)
    {
        ForEachStaticBlock(static_cast<size_t>(height), static_cast<size_t>(width), [&](size_t, size_t begin, size_t end) {
            for (size_t r = begin; r < end; ++r)
            {
                BYTE* p = Row(static_cast<int>(r));
                for (int x = 0; x < width; ++x, p += bytes)
                {
                    int y = (7471 * p[0] + 19595 * p[2] + 38470 * p[1]) >> 16;
                    // All three channels move by the same amount: brightness 100 mapped to 120
                    // adds 20, and 250 stops at 255. The signed 64-bit type lets the unsigned
                    // entry give a negative shift.
                    int64_t d = static_cast<int64_t>(luma[y]) - y;
                    for (int c = 0; c < 3; ++c)
                        p[c] = static_cast<BYTE>(std::clamp<int64_t>(p[c] + d, 0, 255));
                }
            }
        });
        return true;
    }
    for (int r = 0; r < height; ++r)
    {
        BYTE* p = Row(r);
        for (int x = 0; x < width; ++x, p += bytes)
        {
            // Entries are cut to their low byte, not clamped: 300 becomes 44.
            if (red)
                p[2] = static_cast<BYTE>(red[p[2]]);
            if (green)
                p[1] = static_cast<BYTE>(green[p[1]]);
            if (blue)
                p[0] = static_cast<BYTE>(blue[p[0]]);
        }
    }
    return true;
}
