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
// Takes ints so that the tables below need no casts; a value is cut to its low byte.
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
        // The values outgrow the field on purpose: at 4 bits, pixel 5 gets 16 and must read back
        // as 0. A helper that did not mask them would spill into the neighbouring pixel.
        for (size_t x = 0; x < size_t(32 / bits); ++x)
            SetPackedIndex(row.data(), x, bits, unsigned(x * 3 + 1));
        for (size_t x = 0; x < size_t(32 / bits); ++x)
            EXPECT_EQ(PackedIndexAt(row.data(), x, bits), (x * 3 + 1) & mask) << bits << " bits, pixel " << x;
    }
    std::vector<BYTE> one(1, 0);
    // Pixel 0 is the top bit (0x80) and pixel 7 the lowest (0x01), giving 0x81. The 4-bit write
    // then replaces the upper half with 0xA and must keep the lower half, giving 0xA1.
    SetPackedIndex(one.data(), 0, 1, 1);
    SetPackedIndex(one.data(), 7, 1, 1);
    EXPECT_EQ(one[0], 0x81);
    SetPackedIndex(one.data(), 0, 4, 0xA);
    EXPECT_EQ(one[0], 0xA1);
}

TEST(RowWriters, PackIndexRowInPlaceTouchesOnlyItsBytes)
{
    std::vector<BYTE> row = V({1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE});
    // Source and destination are one buffer, so a pixel has to be read before packed output covers
    // it. Five 4-bit pixels fill three bytes, the last with a zero low half; the old 4 and 5
    // behind them stay.
    PackIndexRow(row.data(), 5, 4, row.data());
    EXPECT_EQ(row, V({0x12, 0x34, 0x50, 4, 5, 0xEE, 0xEE, 0xEE}));
    std::vector<BYTE> bits = V({1, 0, 1, 1, 0, 0, 0, 1, 1, 0xEE});
    // The first eight pixels, 10110001 in binary, make 0xB1; the ninth is alone at the top of the
    // second byte, 0x80.
    PackIndexRow(bits.data(), 9, 1, bits.data());
    EXPECT_EQ(bits[0], 0xB1);
    EXPECT_EQ(bits[1], 0x80);
    EXPECT_EQ(bits[2], 1) << "only the two bytes the nine pixels cover are written";
}

TEST(RowWriters, WidenTwoBitRow)
{
    // Pixels 3, 2, 1, 0, 1 at two bits.
    std::vector<BYTE> row = V({0xE4, 0x40, 0xEE, 0xEE});
    // 0xE4 is 11 10 01 00 in binary. The row grows in place from two bytes to three, so output
    // must not overwrite source pixels that are still unread.
    WidenTwoBitRow(row.data(), 5);
    EXPECT_EQ(row, V({0x32, 0x10, 0x1E, 0xEE})) << "the half-byte after the last pixel is left alone";
}

TEST(RowWriters, BitFieldChannels)
{
    // Each channel is scaled from its mask's largest value: round(v * 255 / max).
    const BitFieldMasks k555 = {0x7C00, 0x03E0, 0x001F, 0};
    const BitFieldMasks k565 = {0xF800, 0x07E0, 0x001F, 0};
    const BitFieldMasks k4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
    const BitFieldMasks k231 = {0x0030, 0x000E, 0x0001, 0};
    const BitFieldMasks kRgba = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
    const BitFieldMasks k1010 = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
    // Worked values: in "5-5-5 three and thirty" blue is 30 * 255 / 31 = 246.8, so 247, and red is
    // 3 * 255 / 31 = 24.7, so 25. In "2-3-1" the pixel 0x35 holds red 3 of 3, green 2 of 7 and
    // blue 1 of 1, hence 255, 73 and 255. Plain bit shifting would miss several of these.
    const struct
    {
        const char* name;
        BitFieldMasks masks;
        int bits;
        uint32_t pixel;
        // Listed in output byte order, blue first. A zero alpha mask means opaque, 255, whereas a
        // zero colour mask gives 0.
        BYTE b, g, r, a;
    } cases[] = {
        {"5-5-5 blue", k555, 16, 0x001F, 255, 0, 0, 255},
        {"5-5-5 ones", k555, 16, 0x0421, 8, 8, 8, 255},
        {"5-5-5 three and thirty", k555, 16, 0x001E | (3 << 10), 247, 0, 25, 255},
        {"5-6-5 white", k565, 16, 0xFFFF, 255, 255, 255, 255},
        {"5-6-5 green of 6 bits", k565, 16, 0x0040, 0, 8, 0, 255},
        {"5-6-5 lowest green bit", k565, 16, 0x0020, 0, 4, 0, 255},
        {"4-4-4-4", k4444, 16, 0x8F31, 17, 51, 255, 136},
        {"2-3-1", k231, 16, 0x0035, 255, 73, 255, 255},
        {"bytes in RGBA order", kRgba, 32, 0x11223380, 0x33, 0x22, 0x11, 0x80},
        {"10-10-10-2", k1010, 32, 0xFFFFFC00, 0, 255, 255, 255},
        {"10-10-10-2 alpha one", k1010, 32, 0x40000000, 0, 0, 0, 85},
        {"no masks read 0", BitFieldMasks{}, 16, 0xFFFF, 0, 0, 0, 255},
    };
    for (const auto& c : cases)
    {
        // The pixel is laid out low byte first whatever the host's byte order; a 16-bit case
        // leaves the last two bytes 0.
        const BYTE in[4] = {BYTE(c.pixel), BYTE(c.pixel >> 8), BYTE(c.pixel >> 16), BYTE(c.pixel >> 24)};
        BYTE out[4] = {};
        BitFieldUnpacker(c.masks, c.bits, 4).Row(in, 1, out);
        EXPECT_EQ(out[0], c.b) << c.name;
        EXPECT_EQ(out[1], c.g) << c.name;
        EXPECT_EQ(out[2], c.r) << c.name;
        EXPECT_EQ(out[3], c.a) << c.name;
        BYTE three[4] = {0, 0, 0, 0x77};
        BitFieldUnpacker(c.masks, c.bits, 3).Row(in, 1, three);
        EXPECT_EQ(three[3], 0x77) << c.name << ": three bytes a pixel leave the fourth alone";
    }
}

TEST(Palette, EntryLayouts)
{
    const BYTE bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The palette is held as red, green, blue whatever the source layout, so Bgr entries come out
    // reversed. Bgrx also steps over a fourth byte, which is why the second entry there starts at
    // 5 and reads 7, 6, 5.
    RgbPalette p{};
    ByteReader bgr(bytes, 6);
    EXPECT_EQ(ReadPaletteEntries(bgr, 2, PaletteLayout::Bgr, p), 2);
    EXPECT_EQ(std::vector<BYTE>(p.begin(), p.begin() + 6), V({3, 2, 1, 6, 5, 4}));
    p = {};
    ByteReader bgrx(bytes, 8);
    EXPECT_EQ(ReadPaletteEntries(bgrx, 2, PaletteLayout::Bgrx, p), 2);
    EXPECT_EQ(std::vector<BYTE>(p.begin(), p.begin() + 6), V({3, 2, 1, 7, 6, 5}));
    p.fill(0xFF);
    // Seven bytes hold two entries and one stray byte. The count returned is 2, and the third
    // entry keeps its 0xFF fill instead of being partly overwritten.
    ByteReader cut(bytes, 7);
    EXPECT_EQ(ReadPaletteEntries(cut, 3, PaletteLayout::Rgb, p), 2) << "whole entries only";
    EXPECT_EQ(std::vector<BYTE>(p.begin(), p.begin() + 9), V({1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 0xFF}));
}

TEST(Palette, GreyRamp)
{
    RgbPalette p{};
    // Sixteen levels are 255 / 15 = 17 apart, so entry 15 is exactly 255 and entry 16 would be
    // 272, which wraps to 16.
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
    // The fourth byte of a Bgrx entry is written as 0.
    WritePaletteEntries(bgrx, image, 2, PaletteLayout::Bgrx);
    EXPECT_EQ(bgrx.Bytes(), V({30, 20, 10, 0, 60, 50, 40, 0}));
    ByteWriter plain;
    WritePaletteEntries(plain, image, 1, PaletteLayout::Rgb);
    EXPECT_EQ(plain.Bytes(), V({10, 20, 30}));
    // Offset 4 is the green of entry 1, as entries take three bytes each.
    EXPECT_EQ(ImagePalette(image)[4], 50);
}

// Decodes run-length data into a picture of the size, rows from the bottom.
std::vector<std::vector<BYTE>> RunRle(int bits, const std::vector<BYTE>& data, int width, int height)
{
    // Rows are padded to four bytes: six 4-bit pixels need three bytes but take four, so rows must
    // be addressed by stride and not by width.
    const uint32_t stride = uint32_t(DibStride(uint64_t(width), bits));
    // Starting from zero makes the pixels that a move or an early end skips show as 0 in the
    // expected rows.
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
    // Data comes in pairs of count and value. After a count of 0, the second byte is a code: 0
    // ends the line, 1 ends the bitmap, 2 moves by the next two bytes (right, up), and 3 or more
    // announces that many literal pixels, padded to an even byte count.
    const struct
    {
        const char* name;
        std::vector<BYTE> data;
        // In the second case a run of 6 fills the four pixels of the bottom row and puts the other
        // two in the row above. In the fourth, the lines holding 2, 3 and 4 all land in the top
        // row, so only the 4 survives.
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
    // The codes are those of the 8-bit form, but a value byte holds two pixels used in turn: the
    // pair 3, 0x12 gives 1, 2, 1. A literal's count is in pixels, so 7 of them take four bytes.
    const struct
    {
        const char* name;
        std::vector<BYTE> data;
        // Overrun differs from the 8-bit decoder, so the two cannot share that logic: a run of 8
        // in a row of 6 loses its last two pixels instead of going on above, and lines past the
        // top are discarded instead of rewriting the top row.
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
