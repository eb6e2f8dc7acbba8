// The shared row, palette and run-length helpers of the codecs.
#include "formats/ByteReader.h"
#include "formats/ByteWriter.h"
#include "formats/Palette.h"
#include "formats/Rle.h"
#include "formats/RowWriters.h"

#include "image/NImage.h"
#include "platform/gdi/PictureLimits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<BYTE> V(std::initializer_list<int> values)
{
    std::vector<BYTE> v;
    for (int x : values)
        v.push_back(BYTE(x));
    return v;
}

TEST(RowWriters, PackedIndexesHighBitsFirst)
{
    std::vector<BYTE> row(4, 0);
    for (int bits : {1, 2, 4, 8})
    {
        std::fill(row.begin(), row.end(), 0);
        const unsigned mask = (1u << bits) - 1;
        for (size_t x = 0; x < size_t(32 / bits); ++x)
            SetPackedIndex(row.data(), x, bits, unsigned(x * 3 + 1));
        for (size_t x = 0; x < size_t(32 / bits); ++x)
            EXPECT_EQ(PackedIndexAt(row.data(), x, bits), (x * 3 + 1) & mask) << bits << " bits, pixel " << x;
    }
    std::vector<BYTE> one(1, 0);
    SetPackedIndex(one.data(), 0, 1, 1);
    SetPackedIndex(one.data(), 7, 1, 1);
    EXPECT_EQ(one[0], 0x81);
    SetPackedIndex(one.data(), 0, 4, 0xA);
    EXPECT_EQ(one[0], 0xA1);
}

TEST(RowWriters, PackIndexRowInPlaceTouchesOnlyItsBytes)
{
    std::vector<BYTE> row = V({1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE});
    PackIndexRow(row.data(), 5, 4, row.data());
    EXPECT_EQ(row, V({0x12, 0x34, 0x50, 4, 5, 0xEE, 0xEE, 0xEE}));
    std::vector<BYTE> bits = V({1, 0, 1, 1, 0, 0, 0, 1, 1, 0xEE});
    PackIndexRow(bits.data(), 9, 1, bits.data());
    EXPECT_EQ(bits[0], 0xB1);
    EXPECT_EQ(bits[1], 0x80);
    EXPECT_EQ(bits[2], 1) << "only the two bytes the nine pixels cover are written";
}

TEST(RowWriters, WidenTwoBitRow)
{
    // Pixels 3, 2, 1, 0, 1 at two bits.
    std::vector<BYTE> row = V({0xE4, 0x40, 0xEE, 0xEE});
    WidenTwoBitRow(row.data(), 5);
    EXPECT_EQ(row, V({0x32, 0x10, 0x1E, 0xEE})) << "the half-byte after the last pixel is left alone";
}

TEST(RowWriters, SixteenBitChannels)
{
    // round(v * 255 / 31): 31 -> 255, 1 -> 8, 3 -> 25, 30 -> 247.
    const struct
    {
        unsigned pixel;
        bool green6;
        BYTE b, g, r;
    } cases[] = {
        {0x001F, false, 255, 0, 0}, {0x03E0, false, 0, 255, 0},
        {0x7C00, false, 0, 0, 255}, {0x0421, false, 8, 8, 8},
        {0x0003, false, 25, 0, 0},  {0x001E, false, 247, 0, 0},
        {0xF800, true, 0, 0, 255},  {0x07E0, true, 0, 255, 0},
        {0x0040, true, 0, 8, 0}, // green 6 bits = 2: its five high bits give 1
        {0x0020, true, 0, 0, 0}, // the low green bit is dropped
    };
    for (const auto& c : cases)
    {
        const BYTE in[2] = {BYTE(c.pixel), BYTE(c.pixel >> 8)};
        BYTE out[3] = {};
        Rgb16RowToBgr(in, 1, c.green6, out);
        EXPECT_EQ(out[0], c.b) << std::hex << c.pixel;
        EXPECT_EQ(out[1], c.g) << std::hex << c.pixel;
        EXPECT_EQ(out[2], c.r) << std::hex << c.pixel;
    }
}

TEST(Palette, EntryLayouts)
{
    const BYTE bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    RgbPalette p{};
    ByteReader bgr(bytes, 6);
    EXPECT_EQ(ReadPaletteEntries(bgr, 2, PaletteLayout::Bgr, p), 2);
    EXPECT_EQ(std::vector<BYTE>(p.begin(), p.begin() + 6), V({3, 2, 1, 6, 5, 4}));
    p = {};
    ByteReader bgrx(bytes, 8);
    EXPECT_EQ(ReadPaletteEntries(bgrx, 2, PaletteLayout::Bgrx, p), 2);
    EXPECT_EQ(std::vector<BYTE>(p.begin(), p.begin() + 6), V({3, 2, 1, 7, 6, 5}));
    p.fill(0xFF);
    ByteReader cut(bytes, 7);
    EXPECT_EQ(ReadPaletteEntries(cut, 3, PaletteLayout::Rgb, p), 2) << "whole entries only";
    EXPECT_EQ(std::vector<BYTE>(p.begin(), p.begin() + 9), V({1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 0xFF}));
}

TEST(Palette, GreyRamp)
{
    RgbPalette p{};
    FillGreyRamp(p, 16);
    EXPECT_EQ(p[3 * 1], 17);
    EXPECT_EQ(p[3 * 15 + 2], 255);
    EXPECT_EQ(p[3 * 16], BYTE(17 * 16)) << "beyond the levels the sequence wraps";
    FillGreyRamp(p, 256);
    EXPECT_EQ(p[3 * 200 + 1], 200);
}

TEST(Palette, WriteFromAnImage)
{
    BYTE rgb[768] = {10, 20, 30, 40, 50, 60};
    NImage image(2, 1, 1, 0, rgb);
    ByteWriter bgrx;
    WritePaletteEntries(bgrx, image, 2, PaletteLayout::Bgrx);
    EXPECT_EQ(bgrx.Bytes(), V({30, 20, 10, 0, 60, 50, 40, 0}));
    ByteWriter plain;
    WritePaletteEntries(plain, image, 1, PaletteLayout::Rgb);
    EXPECT_EQ(plain.Bytes(), V({10, 20, 30}));
    EXPECT_EQ(ImagePalette(image)[4], 50);
}

// Decodes run-length data into a picture of the size, rows from the bottom.
std::vector<std::vector<BYTE>> RunRle(int bits, const std::vector<BYTE>& data, int width, int height)
{
    const uint32_t stride = uint32_t(DibStride(uint64_t(width), bits));
    std::vector<BYTE> pixels(size_t(stride) * size_t(height), 0);
    ByteReader in(data.data(), data.size());
    if (bits == 8)
        DecodeRle8(in, pixels.data(), stride, width, height);
    else
        DecodeRle4(in, pixels.data(), stride, width, height);
    std::vector<std::vector<BYTE>> rows;
    for (int r = 0; r < height; ++r)
    {
        std::vector<BYTE> row;
        for (int x = 0; x < width; ++x)
            row.push_back(BYTE(PackedIndexAt(&pixels[size_t(r) * stride], size_t(x), bits)));
        rows.push_back(row);
    }
    return rows;
}

TEST(Rle, EightBitCodes)
{
    const struct
    {
        const char* name;
        std::vector<BYTE> data;
        std::vector<std::vector<BYTE>> rows; // bottom first, width 4, height 2
    } cases[] = {
        {"run, end of line, literal with its pad byte",
         V({3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}),
         {V({7, 7, 7, 0}), V({1, 2, 3, 0})}},
        {"a run goes on into the next row", V({6, 9, 0, 1}), {V({9, 9, 9, 9}), V({9, 9, 0, 0})}},
        {"move right and up", V({0, 2, 2, 1, 1, 5, 0, 1}), {V({0, 0, 0, 0}), V({0, 0, 5, 0})}},
        {"more ends of line than rows keep writing the top row",
         V({1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4, 0, 1}),
         {V({1, 0, 0, 0}), V({4, 0, 0, 0})}},
        {"a move never leaves the top row", V({0, 2, 0, 9, 1, 6}), {V({0, 0, 0, 0}), V({6, 0, 0, 0})}},
        {"end of bitmap stops", V({1, 1, 0, 1, 1, 2}), {V({1, 0, 0, 0}), V({0, 0, 0, 0})}},
        {"runs stop at the end of the image", V({0, 0, 255, 8}), {V({0, 0, 0, 0}), V({8, 8, 8, 8})}},
        {"the data may end anywhere", V({2, 5, 0, 4, 1}), {V({5, 5, 1, 0}), V({0, 0, 0, 0})}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunRle(8, c.data, 4, 2), c.rows) << c.name;
}

TEST(Rle, FourBitCodes)
{
    const struct
    {
        const char* name;
        std::vector<BYTE> data;
        std::vector<std::vector<BYTE>> rows; // bottom first, width 6, height 2
    } cases[] = {
        {"each run starts with its high half-byte",
         V({3, 0x12, 2, 0x34, 0, 1}),
         {V({1, 2, 1, 3, 4, 0}), V({0, 0, 0, 0, 0, 0})}},
        {"literal pixels, their bytes padded to an even count",
         V({0, 3, 0x56, 0x70, 0, 0, 1, 0x90}),
         {V({5, 6, 7, 0, 0, 0}), V({9, 0, 0, 0, 0, 0})}},
        {"four literal bytes need no pad",
         V({0, 7, 0x12, 0x34, 0x56, 0x70, 0, 1}),
         {V({1, 2, 3, 4, 5, 6}), V({0, 0, 0, 0, 0, 0})}},
        {"pixels beyond the row are dropped",
         V({8, 0xAB, 0, 0, 1, 0xC0}),
         {V({10, 11, 10, 11, 10, 11}), V({12, 0, 0, 0, 0, 0})}},
        {"move right and up", V({0, 2, 4, 1, 2, 0xDE}), {V({0, 0, 0, 0, 0, 0}), V({0, 0, 0, 0, 13, 14})}},
        {"rows beyond the image are dropped",
         V({0, 0, 0, 0, 0, 0, 3, 0x11}),
         {std::vector<BYTE>(6, 0), std::vector<BYTE>(6, 0)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunRle(4, c.data, 6, 2), c.rows) << c.name;
}
} // namespace
