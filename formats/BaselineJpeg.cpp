/*
 * Supplies the computing parts of a baseline JPEG codec: quantisation and Huffman tables, Huffman
 * decoding, the inverse DCT and the colour conversion tables. ScaledMultipliers folds the DCT's
 * scale factors into the quantiser steps, so InverseDctFast dequantises and scales with one
 * multiplication per coefficient; the two must keep the same fixed-point format.
 * HuffmanTable::Build has to run before BitReader::DecodeLong uses a table. Damaged input is met
 * with bounded indexes and zero symbols instead of errors while decoding.
 */
#include "formats/BaselineJpeg.h"

namespace baselinejpeg
{
// Stored row by row, not in zigzag order, to line up with kIdctScale in ScaledMultipliers. A scale
// of 100 uses the values as they are.
const std::array<uint8_t, 64> kLuminanceQuant = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55, //
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62, //
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92, //
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

const std::array<uint8_t, 64> kChrominanceQuant = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, //
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99, //
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, //
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Turns a zigzag position into row * 8 + column: position 2 gives 8, the first column of the
// second row. The 16 extra entries keep a zero run that overshoots the block, up to index 79, on
// its last coefficient.
const std::array<uint8_t, 80> kNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63, //
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
};

// Products of the row and column factors of the fast DCT, times 16384: 1.387 * 1.387 * 16384 is
// about 31521 at row 1, column 1.
const std::array<uint16_t, 64> kIdctScale = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520, //
    22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270, //
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906, //
    19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315, //
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520, //
    12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552, //
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446, //
    4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247,
};

namespace
{
constexpr uint8_t kDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Symbols stand in code order, shortest first, so their order is part of the code: by the counts
// in kLuminanceAc the first two get 2-bit codes and the third the only 3-bit one.
constexpr uint8_t kLuminanceAcSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
    0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
    0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

constexpr uint8_t kChrominanceAcSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
    0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
    0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
    0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
    0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

// (v x c) >> 8 with an arithmetic shift; 64 bits, so that hostile coefficients cannot overflow.
inline int64_t Mul(int64_t v, int64_t c)
{
    // The shift rounds down, not towards zero: Mul(1, 362) is 1, Mul(-1, 362) is -2.
    return (v * c) >> 8;
}

// One 8-point pass over in[0], in[step], ... into x[0..7].
inline void Pass(const int64_t d[8], int64_t x[8])
{
    // Even inputs. The constants here and below are multiplied by 256, so 362 stands for the
    // square root of 2.
    const int64_t t10 = d[0] + d[4];
    const int64_t t11 = d[0] - d[4];
    const int64_t t13 = d[2] + d[6];
    const int64_t t12 = Mul(d[2] - d[6], 362) - t13;
    const int64_t e0 = t10 + t13;
    const int64_t e3 = t10 - t13;
    const int64_t e1 = t11 + t12;
    const int64_t e2 = t11 - t12;

    // Odd inputs. The order is fixed: o6 needs o7, o5 needs o6 and o4 needs o5.
    const int64_t z13 = d[5] + d[3];
    const int64_t z10 = d[5] - d[3];
    const int64_t z11 = d[1] + d[7];
    const int64_t z12 = d[1] - d[7];
    const int64_t o7 = z11 + z13;
    const int64_t z5 = Mul(z10 + z12, 473);
    const int64_t o6 = Mul(z10, -669) + z5 - o7;
    const int64_t o5 = Mul(z11 - z13, 362) - o6;
    const int64_t o4 = Mul(z12, 277) - z5 + o5;

    x[0] = e0 + o7;
    x[7] = e0 - o7;
    x[1] = e1 + o6;
    x[6] = e1 - o6;
    x[2] = e2 + o5;
    x[5] = e2 - o5;
    // The signs of this last pair are swapped against the other three, because o4 comes out
    // negated.
    x[4] = e3 + o4;
    x[3] = e3 - o4;
}
} // namespace

// Entry n counts the codes of n + 1 bits, and the counts must add up to the number of symbols,
// here 12. Build gives symbol 0 the code 00, symbols 1 to 5 the codes 010 to 110, and symbol 6 the
// code 1110.
const HuffmanDefinition kLuminanceDc = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcSymbols};
const HuffmanDefinition kChrominanceDc = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcSymbols};
const HuffmanDefinition kLuminanceAc = {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
                                        kLuminanceAcSymbols};
const HuffmanDefinition kChrominanceAc = {{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
                                          kChrominanceAcSymbols};

// Gives a percentage for the base tables: quality 25 gives 200, 50 gives 100, 75 gives 50. Zero is
// treated like 1, which also avoids dividing by it, and values above 100 are treated like 100.
int QualityScale(unsigned quality)
{
    if (quality == 0)
        return 5000;
    if (quality > 100)
        return 0;
    if (quality >= 50)
        return 200 - 2 * int(quality);
    return 5000 / int(quality);
}

std::array<uint16_t, 64> ScaledMultipliers(const std::array<uint8_t, 64>& base, int scale)
{
    std::array<uint16_t, 64> multipliers{};
    for (size_t i = 0; i < 64; ++i)
    {
        // Rounds to the nearest step: 16 at scale 50 gives 850 / 100 = 8.
        int32_t q = (int32_t(base[i]) * scale + 50) / 100;
        // A step of 0 would wipe out its coefficient, and scale 0 yields just that, so 1 is the
        // least; 255 is the most an 8-bit table entry holds.
        q = q < 1 ? 1 : q > 255 ? 255 : q;
        // Leaves two fraction bits: step 8 with factor 16384 becomes 32. The largest result, 1962,
        // fits 16 bits easily.
        multipliers[i] = uint16_t((q * int32_t(kIdctScale[i]) + 2048) >> 12);
    }
    return multipliers;
}

// Assigns canonical codes: they count up within a length and double when moving to the next.
// Returns false for counts that cannot form a code, and then leaves a table from which DecodeLong
// yields 0.
bool HuffmanTable::Build(const HuffmanDefinition& definition)
{
    *this = HuffmanTable();
    size_t total = 0;
    for (uint8_t count : definition.counts)
        total += count;
    bool sound = total <= 256;
    uint32_t code = 0;
    size_t index = 0;
    for (int length = 1; length <= 16; ++length)
    {
        // Once the counts have proved unsound, the remaining lengths get no codes, so no further
        // symbols are read or stored.
        const unsigned count = sound ? definition.counts[size_t(length - 1)] : 0;
        firstIndex[length] = int32_t(index);
        minCode[length] = int32_t(code);
        // The codes of one length must fit in it.
        if (count > 0 && code + count > (1u << length))
        {
            sound = false;
            maxCode[length] = -1;
            continue;
        }
        for (unsigned i = 0; i < count; ++i, ++code, ++index)
        {
            symbols[index] = definition.symbols[index];
            // A short code fills every 8-bit index that begins with it: 010 takes the 32 entries
            // from 64 to 95, so one lookup finds symbol and length whatever bits follow.
            if (length <= 8)
                for (uint32_t fill = 0; fill < (1u << (8 - length)); ++fill)
                {
                    const size_t at = (code << (8 - length)) | fill;
                    lookLength[at] = uint8_t(length);
                    lookSymbol[at] = definition.symbols[index];
                }
        }
        // With -1 for an unused length any code compares greater, so DecodeLong moves on to the
        // next length.
        maxCode[length] = count ? int32_t(code - 1) : -1;
        code <<= 1;
    }
    maxCode[17] = 0xFFFFF;
    if (!sound)
    {
        *this = HuffmanTable();
        for (int length = 1; length <= 16; ++length)
            maxCode[length] = -1;
        maxCode[17] = 0xFFFFF;
    }
    return sound;
}

// Continues from a code of the given length already read, adding bits until it is no larger than
// the greatest code of its length. With kLuminanceDc, 111 is 7 and exceeds 6; a further 0 makes
// 14, the only 4-bit code, at index 6 + 14 - 14 = 6.
uint8_t BitReader::DecodeLong(const HuffmanTable& table, int length, int32_t code)
{
    while (length < 17 && code > table.maxCode[length])
    {
        code = code << 1 | int32_t(Take(1));
        ++length;
    }
    // No code has more than 16 bits, so these bits match nothing in the table.
    if (length >= 17)
        return 0;
    const int32_t at = table.firstIndex[length] + code - table.minCode[length];
    return at >= 0 && at < 256 ? table.symbols[at] : 0;
}

// Transforms columns into work, then rows into out. Coefficients and multipliers are both in row
// order, and out must have room for eight samples in each of eight lines, stride bytes apart.
void InverseDctFast(const int16_t coefficients[64], const uint16_t multipliers[64], uint8_t* out,
                    size_t stride)
{
    // The extra 128 undoes JPEG's level shift. With the 1023 mask below, kRangeLimit must hold at
    // least 384 + 1024 entries.
    const uint8_t* limit = kRangeLimit.data() + 256 + 128;
    int64_t work[64];
    for (int c = 0; c < 8; ++c)
    {
        const int16_t* in = coefficients + c;
        const uint16_t* q = multipliers + c;
        bool acZero = true;
        for (int r = 1; r < 8 && acZero; ++r)
            acZero = in[8 * r] == 0;
        // With only the first input set, Pass would return that value eight times, so the shortcut
        // changes no result.
        if (acZero)
        {
            const int64_t dc = int64_t(in[0]) * q[0];
            for (int r = 0; r < 8; ++r)
                work[8 * r + c] = dc;
            continue;
        }
        int64_t d[8];
        int64_t x[8];
        for (int r = 0; r < 8; ++r)
            d[r] = int64_t(in[8 * r]) * q[8 * r];
        Pass(d, x);
        for (int r = 0; r < 8; ++r)
            work[8 * r + c] = x[r];
    }
    for (int r = 0; r < 8; ++r, out += stride)
    {
        const int64_t* row = work + 8 * r;
        bool acZero = true;
        for (int c = 1; c < 8 && acZero; ++c)
            acZero = row[c] == 0;
        if (acZero)
        {
            // The shift by 5 drops the two fraction bits and divides by the transform's 8:
            // coefficient 10 with multiplier 32 gives 320 >> 5 = 10. The mask keeps negative and
            // oversized values inside the table.
            const uint8_t sample = limit[(row[0] >> 5) & 1023];
            for (int c = 0; c < 8; ++c)
                out[c] = sample;
            continue;
        }
        int64_t x[8];
        Pass(row, x);
        for (int c = 0; c < 8; ++c)
            out[c] = limit[(x[c] >> 5) & 1023];
    }
}

// Fixed-point YCbCr to RGB factors with 16 fraction bits, such as 91881 for 1.402. Red and blue
// offsets are final: Cr 255 gives 178.
ColorTables::ColorTables()
{
    for (int i = 0; i < 256; ++i)
    {
        const int32_t x = i - 128;
        redFromCr[i] = (91881 * x + 32768) >> 16;
        blueFromCb[i] = (116130 * x + 32768) >> 16;
        // The green parts stay unshifted: they are to be added first and then shifted right by 16,
        // so the sum is rounded once, by the 32768 included in the Cb part.
        greenFromCr[i] = -46802 * x;
        greenFromCb[i] = 32768 - 22554 * x;
    }
}
} // namespace baselinejpeg
