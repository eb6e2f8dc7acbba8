#include "formats/RowWriters.h"

#include <algorithm>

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

BitFieldUnpacker::BitFieldUnpacker(const BitFieldMasks& masks, int pixelBits, int outBytes)
    : m_blue(ChannelOf(masks.blue)), m_green(ChannelOf(masks.green)), m_red(ChannelOf(masks.red)),
      m_alpha(ChannelOf(masks.alpha)), m_pixelBytes(pixelBits / 8), m_outBytes(outBytes)
{
}

BitFieldUnpacker::Channel BitFieldUnpacker::ChannelOf(uint32_t mask)
{
    Channel c;
    c.mask = mask;
    if (mask == 0)
        return c;
    while (((mask >> c.shift) & 1) == 0)
        ++c.shift;
    c.max = mask >> c.shift;
    return c;
}

BYTE BitFieldUnpacker::Channel::Of(uint32_t pixel) const
{
    if (max == 0)
        return 0;
    const uint32_t v = (pixel & mask) >> shift;
    if (max == 255)
        return static_cast<BYTE>(v);
    return static_cast<BYTE>((uint64_t(v) * 510 + max) / (2 * uint64_t(max)));
}

void BitFieldUnpacker::Row(const BYTE* from, size_t count, BYTE* to) const
{
    for (size_t x = 0; x < count; ++x, from += m_pixelBytes, to += m_outBytes)
    {
        uint32_t v = from[0] | uint32_t(from[1]) << 8;
        if (m_pixelBytes == 4)
            v |= uint32_t(from[2]) << 16 | uint32_t(from[3]) << 24;
        to[0] = m_blue.Of(v);
        to[1] = m_green.Of(v);
        to[2] = m_red.Of(v);
        if (m_outBytes == 4)
            to[3] = m_alpha.max != 0 ? m_alpha.Of(v) : 255;
    }
}

void MergeBitPlanes(const BYTE* planes, size_t planeStride, size_t planeBytes, int planeCount, size_t width,
                    BYTE* out)
{
    for (size_t x = 0; x < width; x += 2)
    {
        unsigned pair = 0;
        for (size_t k = 0; k < 2; ++k)
        {
            const size_t at = (x + k) >> 3;
            if (x + k >= width || at >= planeBytes)
                continue;
            const int shift = 7 - static_cast<int>((x + k) & 7);
            unsigned value = 0;
            for (int j = 0; j < planeCount; ++j)
                value |= ((planes[static_cast<size_t>(j) * planeStride + at] >> shift) & 1u) << j;
            pair |= value << (k == 0 ? 4 : 0);
        }
        out[x >> 1] = static_cast<BYTE>(pair);
    }
}

void InterleaveRgbPlanes(const BYTE* planes, size_t planeStride, size_t planeBytes, size_t width, BYTE* out)
{
    const size_t covered = std::min(width, planeBytes);
    const BYTE* red = planes;
    const BYTE* green = planes + planeStride;
    const BYTE* blue = planes + 2 * planeStride;
    for (size_t x = 0; x < covered; ++x, out += 3)
    {
        out[0] = blue[x];
        out[1] = green[x];
        out[2] = red[x];
    }
    for (size_t x = covered; x < width; ++x, out += 3)
        out[0] = out[1] = out[2] = 0;
}

void PlanesToIndexes(const BYTE* planes, size_t planeStride, int planeCount, size_t width,
                     bool firstPlaneHigh, BYTE* out)
{
    for (size_t x = 0; x < width; ++x)
    {
        const int shift = 7 - static_cast<int>(x & 7);
        unsigned value = 0;
        for (int j = 0; j < planeCount; ++j)
        {
            const unsigned bit = (planes[static_cast<size_t>(j) * planeStride + (x >> 3)] >> shift) & 1u;
            value |= bit << (firstPlaneHigh ? planeCount - 1 - j : j);
        }
        out[x] = static_cast<BYTE>(value);
    }
}

void PlanesToBgr(const BYTE* planes, size_t planeStride, size_t width, BYTE* out)
{
    for (size_t x = 0; x < width; ++x, out += 3)
    {
        const int shift = 7 - static_cast<int>(x & 7);
        for (int channel = 0; channel < 3; ++channel)
        {
            unsigned value = 0;
            for (int bit = 0; bit < 8; ++bit)
                value |=
                    ((planes[static_cast<size_t>(8 * channel + bit) * planeStride + (x >> 3)] >> shift) & 1u)
                    << bit;
            // Red first in the planes, last in the pixel.
            out[2 - channel] = static_cast<BYTE>(value);
        }
    }
}
