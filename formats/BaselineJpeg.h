#pragma once
// The building blocks of a baseline JPEG decoder (ISO/IEC 10918-1) that do not depend on a file
// layout: the example tables of Annex K, canonical Huffman tables with an 8-bit look-ahead, a bit
// reader over bytes without byte stuffing, the scaled integer inverse DCT of Arai, Agui and
// Nakajima with its sample range-limit table, and the fixed-point YCbCr colour tables. The arithmetic is
// that of the "fast integer" decoding of the common JPEG library, so that a stream decodes to the
// same samples.
#include "platform/kernel/WinTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace baselinejpeg
{
// Annex K.1 and K.2, natural (row-major) order.
extern const std::array<uint8_t, 64> kLuminanceQuant;
extern const std::array<uint8_t, 64> kChrominanceQuant;
// Zig-zag position to natural position, with 16 entries of 63 beyond the last, so that a run past
// the last coefficient lands on 63.
extern const std::array<uint8_t, 80> kNaturalOrder;
// 16384 x s(row) x s(column), rounded, with s(0) = 1 and s(k) = cos(k pi / 16) sqrt(2).
extern const std::array<uint16_t, 64> kIdctScale;

// Code counts for lengths 1 to 16 and the symbols of one Huffman table.
struct HuffmanDefinition
{
    std::array<uint8_t, 16> counts;
    const uint8_t* symbols;
};
// Annex K.3 to K.6.
extern const HuffmanDefinition kLuminanceDc;
extern const HuffmanDefinition kLuminanceAc;
extern const HuffmanDefinition kChrominanceDc;
extern const HuffmanDefinition kChrominanceAc;

// The quantiser scale of a quality: 5000 for 0, 0 above 100, 200 - 2q from 50, else 5000 / q.
int QualityScale(unsigned quality);
// The dequantisation multipliers of a base table at a scale: q = (base x scale + 50) / 100 kept
// within 1 to 255, times the inverse DCT scale factor, rounded to 12 bits fewer.
std::array<uint16_t, 64> ScaledMultipliers(const std::array<uint8_t, 64>& base, int scale);

class HuffmanTable
{
public:
    // Canonical codes of Annex C. False when the counts name more than 256 codes or more codes than
    // a length can hold; the table then decodes nothing but symbol 0.
    bool Build(const HuffmanDefinition& definition);

    // Per code length 1 to 16: smallest and largest code (-1 when none; length 17 holds 0xFFFFF)
    // and the index of its first symbol.
    int32_t minCode[18] = {};
    int32_t maxCode[18] = {};
    int32_t firstIndex[18] = {};
    uint8_t symbols[256] = {};
    // By the next 8 bits: the length of the code that they begin with (0 for none) and its symbol.
    uint8_t lookLength[256] = {};
    uint8_t lookSymbol[256] = {};
};

// Bits taken most significant first from a byte buffer in which 0xFF has no special meaning. Past
// the end of the bytes the bits read as zeros. Inline: it runs for every coefficient. The valid
// bits stand at the top of a 64-bit buffer, zeros below them.
class BitReader
{
public:
    BitReader(const BYTE* data, size_t size) : m_data(data), m_remaining(data ? size : 0) {}

    // The next n bits (0 to 16).
    uint32_t Take(int n)
    {
        if (n <= 0)
            return 0;
        if (m_count < n)
            Fill();
        const uint32_t value = uint32_t(m_buffer >> (64 - n));
        m_buffer <<= n;
        m_count -= n;
        return value;
    }
    // The next symbol of the table; 0 for a code that the table does not hold.
    uint8_t Decode(const HuffmanTable& table)
    {
        if (m_count < 16)
            Fill();
        const size_t look = size_t(m_buffer >> 56);
        if (const int length = table.lookLength[look])
        {
            m_buffer <<= length;
            m_count -= length;
            return table.lookSymbol[look];
        }
        return DecodeLong(table, 9, int32_t(Take(9)));
    }
    // The signed value of s extra bits (the sign extension of F.2.2.1).
    int32_t Extended(int s)
    {
        if (s <= 0)
            return 0;
        // Sizes above 16 do not occur in the tables; they read as 16.
        if (s > 16)
            s = 16;
        const int32_t v = int32_t(Take(s));
        return v < (1 << (s - 1)) ? v + 1 - (1 << s) : v;
    }

    size_t Remaining() const { return m_remaining; }

private:
    void Fill()
    {
        while (m_count <= 56 && m_remaining > 0)
        {
            m_buffer |= uint64_t(*m_data++) << (56 - m_count);
            --m_remaining;
            m_count += 8;
        }
        // Beyond the data: as many zero bits as are asked for.
        if (m_remaining == 0)
            m_count = 64;
    }
    // A code longer than the look-ahead, from its first bits on, one bit at a time.
    uint8_t DecodeLong(const HuffmanTable& table, int length, int32_t code);

    const BYTE* m_data;
    size_t m_remaining;
    uint64_t m_buffer = 0;
    int m_count = 0;
};

// 1408 bytes: 256 zeros, 0 to 255, 384 times 255, 384 zeros, 0 to 127. Samples index it from entry
// 256; the inverse DCT from entry 384 with a 10-bit value.
constexpr std::array<uint8_t, 1408> MakeRangeLimit()
{
    std::array<uint8_t, 1408> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(256 + i)] = uint8_t(i);
    for (int i = 0; i < 384; ++i)
        table[size_t(512 + i)] = 255;
    for (int i = 0; i < 128; ++i)
        table[size_t(1280 + i)] = uint8_t(i);
    return table;
}
inline constexpr std::array<uint8_t, 1408> kRangeLimit = MakeRangeLimit();
// A sample from -256 to 1151, limited to 0 to 255.
inline uint8_t Clamp(int value)
{
    return kRangeLimit[size_t(256 + value)];
}

// One 8 x 8 block: coefficients in natural order, multiplied by the multipliers, into samples
// (row r of the output at out + r x stride).
void InverseDctFast(const int16_t coefficients[64], const uint16_t multipliers[64], uint8_t* out,
                    size_t stride);

// The colour tables for x = -128 to 127 at index x + 128: red from Cr and blue from Cb rounded to
// whole values, green from Cr and from Cb with 16 fractional bits (the rounding half in the
// latter).
struct ColorTables
{
    ColorTables();
    int32_t redFromCr[256];
    int32_t blueFromCb[256];
    int32_t greenFromCr[256];
    int32_t greenFromCb[256];

    // Blue, green, red of one sample triple.
    void ToBgr(int y, int cb, int cr, uint8_t* out) const
    {
        out[0] = Clamp(y + blueFromCb[cb]);
        out[1] = Clamp(y + ((greenFromCb[cb] + greenFromCr[cr]) >> 16));
        out[2] = Clamp(y + redFromCr[cr]);
    }
};
} // namespace baselinejpeg
