#pragma once
// Pixel rows of the bitmap layout: indexes packed at 1, 2, 4 or 8 bits with the first pixel in
// the high bits, and the conversions into 24-bit blue, green, red rows that the decoders share.
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>

// The index of pixel x of a packed row.
inline unsigned PackedIndexAt(const BYTE* row, size_t x, int bitCount)
{
    switch (bitCount)
    {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2:
        return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

// Stores an index at pixel x of a packed row; bits above the depth are dropped.
inline void SetPackedIndex(BYTE* row, size_t x, int bitCount, unsigned index)
{
    switch (bitCount)
    {
    case 1:
    {
        const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        row[x >> 3] = static_cast<BYTE>((index & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        break;
    }
    case 2:
    {
        const int shift = 6 - 2 * static_cast<int>(x & 3);
        row[x >> 2] = static_cast<BYTE>((row[x >> 2] & ~(3 << shift)) | ((index & 3) << shift));
        break;
    }
    case 4:
        row[x >> 1] = static_cast<BYTE>((x & 1) ? (row[x >> 1] & 0xF0) | (index & 0x0F)
                                                : (row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
        break;
    default:
        row[x] = static_cast<BYTE>(index);
        break;
    }
}

// Packs count one-byte indexes at 1, 4 or 8 bits into out, which may be the same memory; only the
// bytes that the count covers are written.
void PackIndexRow(const BYTE* indexes, size_t count, int bitCount, BYTE* out);

// Fills count pixels of a packed row from pixel 0 with one index.
void FillIndexRow(BYTE* row, size_t count, int bitCount, unsigned index);

// Widens a row of 2-bit pixels in place into 4-bit pixels, from the last pixel back; the row must
// hold (count + 1) / 2 bytes.
void WidenTwoBitRow(BYTE* row, size_t count);

// The channel masks of bit-field pixels; alpha 0 for pixels without one.
struct BitFieldMasks
{
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    uint32_t alpha = 0;
};

// Little-endian pixels of 16 or 32 bits whose channels the masks pick, as blue, green, red bytes
// and, for 4 output bytes a pixel, alpha (255 without an alpha mask). A channel's bits are moved
// down and scaled from the largest value its mask holds to 255, rounded; an empty mask reads 0.
class BitFieldUnpacker
{
public:
    BitFieldUnpacker(const BitFieldMasks& masks, int pixelBits, int outBytes);
    void Row(const BYTE* from, size_t count, BYTE* to) const;

private:
    struct Channel
    {
        int shift = 0;
        uint32_t mask = 0;
        uint32_t max = 0;
        BYTE Of(uint32_t pixel) const;
    };
    static Channel ChannelOf(uint32_t mask);

    Channel m_blue, m_green, m_red, m_alpha;
    int m_pixelBytes;
    int m_outBytes;
};

// Planar rows, as PCX stores them: planes of planeStride bytes one after the other, of which the
// first planeBytes hold data (bytes beyond them read as 0).
// Merges planeCount planes (1 to 4) of one bit a pixel into packed 4-bit pixels: pixel x takes
// bit (7 - x % 8) of byte x / 8 of plane j as its bit j.
void MergeBitPlanes(const BYTE* planes, size_t planeStride, size_t planeBytes, int planeCount, size_t width,
                    BYTE* out);
// Interleaves three byte planes of red, green and blue into blue, green, red pixels.
void InterleaveRgbPlanes(const BYTE* planes, size_t planeStride, size_t planeBytes, size_t width, BYTE* out);
// Gathers planeCount (1 to 8) planes of one bit a pixel, planeStride bytes apart, into one index
// byte a pixel: pixel x takes bit (7 - x % 8) of byte x / 8 of plane j as its bit j, or as bit
// (planeCount - 1 - j) when the first plane is the most significant.
void PlanesToIndexes(const BYTE* planes, size_t planeStride, int planeCount, size_t width,
                     bool firstPlaneHigh, BYTE* out);
// Twenty-four planes of one bit a pixel: planes 0-7 are the bits 0-7 of red, 8-15 of green, 16-23
// of blue; out receives blue, green, red pixels.
void PlanesToBgr(const BYTE* planes, size_t planeStride, size_t width, BYTE* out);
