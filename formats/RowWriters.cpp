#include "formats/RowWriters.h"

#include <array>

namespace
{
// round(v * 255 / 31).
constexpr std::array<BYTE, 32> kFiveBit = []
{
    std::array<BYTE, 32> t{};
    for (int i = 0; i < 32; ++i)
        t[static_cast<size_t>(i)] = static_cast<BYTE>((i * 255 * 2 + 31) / 62);
    return t;
}();
} // namespace

void PackIndexRow(const BYTE* indexes, size_t count, int bitCount, BYTE* out)
{
    if (bitCount == 8)
    {
        if (out != indexes)
            for (size_t x = 0; x < count; ++x)
                out[x] = indexes[x];
        return;
    }
    if (bitCount == 4)
    {
        // Output byte i takes inputs 2i and 2i + 1, so in-place packing never overwrites an unread index.
        for (size_t i = 0; 2 * i < count; ++i)
        {
            const unsigned high = indexes[2 * i] & 0x0F;
            const unsigned low = 2 * i + 1 < count ? indexes[2 * i + 1] & 0x0F : 0;
            out[i] = static_cast<BYTE>((high << 4) | low);
        }
        return;
    }
    for (size_t i = 0; 8 * i < count; ++i)
    {
        unsigned byte = 0;
        for (size_t k = 0; k < 8; ++k)
        {
            const size_t x = 8 * i + k;
            if (x < count)
                byte |= (indexes[x] & 1u) << (7 - k);
        }
        out[i] = static_cast<BYTE>(byte);
    }
}

void FillIndexRow(BYTE* row, size_t count, int bitCount, unsigned index)
{
    for (size_t x = 0; x < count; ++x)
        SetPackedIndex(row, x, bitCount, index);
}

void WidenTwoBitRow(BYTE* row, size_t count)
{
    for (size_t x = count; x-- > 0;)
        SetPackedIndex(row, x, 4, PackedIndexAt(row, x, 2));
}

void Rgb16RowToBgr(const BYTE* from, size_t count, bool green6, BYTE* to)
{
    for (size_t x = 0; x < count; ++x, from += 2, to += 3)
    {
        const unsigned v = from[0] | (from[1] << 8);
        to[0] = kFiveBit[v & 31];
        // Six-bit green keeps its five high bits, like the other two channels.
        if (green6)
        {
            to[1] = kFiveBit[(v >> 6) & 31];
            to[2] = kFiveBit[(v >> 11) & 31];
        }
        else
        {
            to[1] = kFiveBit[(v >> 5) & 31];
            to[2] = kFiveBit[(v >> 10) & 31];
        }
    }
}
