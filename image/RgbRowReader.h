#pragma once
// Rows of raw bottom-up DIB pixels read as red, green, blue bytes: the form in which the colour quantisers
// and the ditherings see every source depth.
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>

// A 5-bit channel v as the 8-bit value nearest to v x 255 / 31: the quantisers' own expansion of 16-bit
// sources, which differs from GDI's (that replicates the high bits) for 4 of the 32 values.
extern const BYTE kFiveToEightBits[32];

class RgbRowReader
{
public:
    // bits: 4 and 8 (indexes into 256 red-green-blue triples), 16 (5-5-5), 24 or 32 (blue, green, red first).
    RgbRowReader(const BYTE* rows, int width, int bits, const BYTE* rgbPalette);

    static bool Supports(int bits)
    {
        return bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }
    // 3 x width bytes: red, green, blue of each pixel of row (bottom-up index), leftmost pixel first.
    void Read(int row, BYTE* rgb) const;

private:
    const BYTE* m_rows;
    size_t m_stride;
    int m_width;
    int m_bits;
    const BYTE* m_palette;
};
