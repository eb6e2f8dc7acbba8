// Depth conversion of images, the row and pixel copies at a chosen depth, and the ditherings of an image.
#include "image/NImage.h"

#include "image/tests/PixelGrid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
const int kDepths[] = {1, 4, 8, 16, 24, 32};

uint32_t Rgb(int r, int g, int b)
{
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The raw value a colour 0xRRGGBB takes at a true-colour depth by GDI's rules (5-bit channels keep the high
// bits; a 32-bit value gets the given alpha).
uint32_t ValueAt(int bits, uint32_t rgb, uint32_t alpha = 0)
{
    if (bits == 16)
        return ((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31);
    if (bits == 32)
        return (rgb & 0xFFFFFF) | alpha << 24;
    return rgb & 0xFFFFFF;
}

// Palette colour of entry i of an image as 0xRRGGBB.
uint32_t Entry(const NImage& image, int i)
{
    return ColorOf(image, uint32_t(i));
}

std::unique_ptr<BYTE[]> Owned(BYTE* buffer)
{
    return std::unique_ptr<BYTE[]>(buffer);
}

uint32_t BufferValue(const BYTE* rows, int width, int bits, int row, int x)
{
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    return ReadPixelValue(rows + row * stride, x, bits);
}

std::string At(int from, int to)
{
    return std::to_string(from) + " to " + std::to_string(to);
}
} // namespace

TEST(NImageBitDepth, SameOrUnknownDepthsChangeNothingAndEmptyImagesFail)
{
    NImage image;
    EXPECT_FALSE(image.ConvertBitDepth(24, 0));
    EXPECT_FALSE(image.ExpandBitDepth(32));
    EXPECT_FALSE(image.ReduceBitDepth(8, 0));
    EXPECT_EQ(image.CopyPixelsAs(24), nullptr);
    EXPECT_EQ(image.CopyRowAs(24, 0), nullptr);

    const PixelGrid grid = SampleGrid(24, 4, 3);
    ASSERT_TRUE(MakeImage(image, 24, grid));
    image.dpiX = 300;
    for (int bits : {24, 12, 2, 0, 40})
    {
        const HBITMAP bitmap = image.bitmap;
        EXPECT_TRUE(image.ConvertBitDepth(BYTE(bits), 1)) << bits;
        EXPECT_EQ(image.bitmap, bitmap) << bits;
        EXPECT_EQ(image.bitCount, 24);
        EXPECT_EQ(image.dpiX, 300u);
        EXPECT_EQ(ReadGrid(image), grid);
    }
    // Expansion only goes up, reduction only down.
    EXPECT_FALSE(image.ExpandBitDepth(24));
    EXPECT_FALSE(image.ExpandBitDepth(16));
    EXPECT_FALSE(image.ReduceBitDepth(24, 0));
    EXPECT_FALSE(image.ReduceBitDepth(32, 0));
    EXPECT_EQ(ReadGrid(image), grid);
}

TEST(NImageBitDepth, ExpansionKeepsEveryColourExactly)
{
    for (int from : kDepths)
        for (int to : kDepths)
        {
            if (to <= from)
                continue;
            const PixelGrid source = SampleGrid(from, 7, 3);
            NImage image;
            ASSERT_TRUE(MakeImage(image, from, source));
            image.dpiX = 300;
            image.dpiY = 150;
            std::vector<uint32_t> colors;
            for (uint32_t v : source.values)
                colors.push_back(ColorOf(image, v));
            std::vector<uint32_t> entries;
            for (int i = 0; from <= 8 && i < (1 << from); ++i)
                entries.push_back(Entry(image, i));

            ASSERT_TRUE(image.ConvertBitDepth(BYTE(to), 0)) << At(from, to);
            ASSERT_EQ(image.bitCount, to);
            EXPECT_EQ(image.dpiX, 96u) << At(from, to);
            EXPECT_EQ(image.dpiY, 96u);
            EXPECT_TRUE(PaddingIsZero(image)) << At(from, to);
            const PixelGrid result = ReadGrid(image);
            if (to <= 8)
            {
                // Palette widening: the same indexes and the old entries first.
                EXPECT_EQ(result, source) << At(from, to);
                for (size_t i = 0; i < entries.size(); ++i)
                    EXPECT_EQ(Entry(image, int(i)), entries[i]) << At(from, to) << " entry " << i;
                continue;
            }
            for (size_t i = 0; i < colors.size(); ++i)
                ASSERT_EQ(result.values[i], ValueAt(to, colors[i], 255)) << At(from, to) << " pixel " << i;
        }
}

TEST(NImageBitDepth, ExpansionToThirtyTwoBitsMakesTheTransparentIndexClear)
{
    for (int from : {1, 4, 8})
    {
        const PixelGrid source = SampleGrid(from, 9, 4);
        const uint32_t key = source.At(2, 1);
        NImage image;
        ASSERT_TRUE(MakeImage(image, from, source));
        image.hasTransparency = 1;
        image.transparentIndex = BYTE(key);
        ASSERT_TRUE(image.ConvertBitDepth(32, 0));
        EXPECT_EQ(image.hasTransparency, 0);
        const PixelGrid result = ReadGrid(image);
        for (size_t i = 0; i < source.values.size(); ++i)
            ASSERT_EQ(result.values[i] >> 24, source.values[i] == key ? 0u : 255u) << from << " pixel " << i;
    }
    // Without the flag every pixel is opaque; a true-colour source has no index to test.
    NImage plain;
    ASSERT_TRUE(MakeImage(plain, 8, SampleGrid(8, 3, 3)));
    plain.transparentIndex = BYTE(SampleGrid(8, 3, 3).At(0, 0));
    ASSERT_TRUE(plain.ConvertBitDepth(32, 0));
    for (uint32_t v : ReadGrid(plain).values)
        EXPECT_EQ(v >> 24, 255u);
}

TEST(NImageBitDepth, OneBitWidensToFourBitsWithItsTwoEntries)
{
    const PixelGrid source{3, 2, {1, 0, 0, 0, 1, 1}};
    NImage image;
    ASSERT_TRUE(MakeImage(image, 1, source));
    const uint32_t zero = Entry(image, 0), one = Entry(image, 1);
    ASSERT_TRUE(image.ConvertBitDepth(4, 0));
    EXPECT_EQ(image.bitCount, 4);
    EXPECT_EQ(ReadGrid(image), source);
    EXPECT_EQ(Entry(image, 0), zero);
    EXPECT_EQ(Entry(image, 1), one);
}

TEST(NImageBitDepth, ReductionToTwentyFourBitsCompositesOverWhiteOnlyWithTheFlag)
{
    // Opaque red, clear green, half-covered blue (200, 100, 50 at alpha 128).
    const PixelGrid source{3, 1, {0xFFFF0000u, 0x0000FF00u, 0x803264C8u}};
    NImage flagged, plain;
    ASSERT_TRUE(MakeImage(flagged, 32, source) && MakeImage(plain, 32, source));
    flagged.dpiX = plain.dpiX = 300;
    ASSERT_TRUE(flagged.ConvertBitDepth(24, 1));
    ASSERT_TRUE(plain.ConvertBitDepth(24, 0));
    // Premultiplied 25, 50, 100 plus white x (255 - 128) / 255.
    EXPECT_EQ(ReadGrid(flagged), (PixelGrid{3, 1, {0xFF0000, 0xFFFFFF, Rgb(152, 177, 227)}}));
    EXPECT_EQ(ReadGrid(plain), (PixelGrid{3, 1, {0xFF0000, 0x00FF00, 0x3264C8}}));
    EXPECT_EQ(flagged.dpiX, 96u);
    EXPECT_EQ(plain.dpiX, 96u);

    // Alpha that is all zero is no alpha: the colours stay.
    NImage unused;
    ASSERT_TRUE(MakeImage(unused, 32, PixelGrid{2, 1, {0x00123456u, 0x00ABCDEFu}}));
    ASSERT_TRUE(unused.ConvertBitDepth(24, 1));
    EXPECT_EQ(ReadGrid(unused), (PixelGrid{2, 1, {0x123456, 0xABCDEF}}));
}

TEST(NImageBitDepth, ReductionToSixteenBitsKeepsTheHighFiveBits)
{
    for (int from : {24, 32})
    {
        const PixelGrid source = SampleGrid(from, 5, 2);
        NImage image;
        ASSERT_TRUE(MakeImage(image, from, source));
        ASSERT_TRUE(image.ConvertBitDepth(16, 1));
        PixelGrid expected = source;
        for (uint32_t& v : expected.values)
            v = ValueAt(16, v & 0xFFFFFF);
        EXPECT_EQ(ReadGrid(image), expected) << from;
    }
}

TEST(NImageBitDepth, ReductionToOneBitDithersToBlackAndWhite)
{
    for (int from : {4, 8, 16, 24, 32})
    {
        // Grey 128 (16 bits: the 5-bit 16 that the quantisers read as 132) and 127 (5-bit 15: 123).
        std::vector<BYTE> palette(768, 0);
        for (int i = 0; i < 3; ++i)
        {
            palette[3 + i] = 128;
            palette[6 + i] = 127;
        }
        auto value = [&](bool high)
        {
            if (from <= 8)
                return uint32_t(high ? 1 : 2);
            if (from == 16)
                return high ? uint32_t(16 << 10 | 16 << 5 | 16) : uint32_t(15 << 10 | 15 << 5 | 15);
            return high ? Rgb(128, 128, 128) : Rgb(127, 127, 127);
        };
        for (bool high : {true, false})
        {
            PixelGrid grid = EmptyGrid(6, 2);
            for (uint32_t& v : grid.values)
                v = value(high);
            NImage image;
            ASSERT_TRUE(MakeImage(image, from, grid, palette.data()));
            ASSERT_TRUE(image.ConvertBitDepth(1, 0)) << from;
            ASSERT_EQ(image.bitCount, 1);
            EXPECT_EQ(Entry(image, 0), 0u);
            EXPECT_EQ(Entry(image, 1), 0xFFFFFFu);
            // The bottom row's leftmost pixel comes first.
            EXPECT_EQ(ReadValue(image, 0, 1), high ? 1u : 0u) << from;
            if (high)
            {
                EXPECT_EQ(ReadValue(image, 1, 1), 0u) << from;
            }
            EXPECT_TRUE(PaddingIsZero(image));
        }
    }
}

TEST(NImageBitDepth, ReductionToFourBitsKeepsUpToSixteenColoursExactly)
{
    const std::vector<uint32_t> colours = {Rgb(200, 10, 10), Rgb(10, 200, 10), Rgb(10, 10, 200),
                                           Rgb(90, 90, 90),  Rgb(250, 250, 0), Rgb(0, 0, 0)};
    for (int from : {8, 24, 32})
    {
        std::vector<BYTE> palette(768, 0);
        PixelGrid grid = EmptyGrid(7, 3);
        for (size_t i = 0; i < grid.values.size(); ++i)
        {
            const uint32_t c = colours[(i * 5) % colours.size()];
            grid.values[i] = from == 8 ? uint32_t((i * 5) % colours.size()) : ValueAt(from, c, 255);
        }
        for (size_t k = 0; k < colours.size(); ++k)
        {
            palette[3 * k] = BYTE(colours[k] >> 16);
            palette[3 * k + 1] = BYTE(colours[k] >> 8);
            palette[3 * k + 2] = BYTE(colours[k]);
        }
        NImage image;
        ASSERT_TRUE(MakeImage(image, from, grid, palette.data()));
        std::vector<uint32_t> before;
        for (uint32_t v : grid.values)
            before.push_back(ColorOf(image, v));
        ASSERT_TRUE(image.ConvertBitDepth(4, 0)) << from;
        ASSERT_EQ(image.bitCount, 4);
        const PixelGrid result = ReadGrid(image);
        for (size_t i = 0; i < before.size(); ++i)
            ASSERT_EQ(Entry(image, int(result.values[i])), before[i]) << from << " pixel " << i;
        // Six leaves; the other ten entries are black.
        for (int i = int(colours.size()); i < 16; ++i)
            EXPECT_EQ(Entry(image, i), 0u) << from << " entry " << i;
    }

    // A 16-bit source is read with the quantisers' own expansion: 5-bit 3 is 25 (GDI would give 24).
    NImage sixteen;
    PixelGrid threes = EmptyGrid(3, 2);
    for (uint32_t& v : threes.values)
        v = 3 << 10 | 3 << 5 | 3;
    ASSERT_TRUE(MakeImage(sixteen, 16, threes));
    ASSERT_TRUE(sixteen.ConvertBitDepth(4, 0));
    EXPECT_EQ(Entry(sixteen, 0), Rgb(25, 25, 25));
}

TEST(NImageBitDepth, ReductionToEightBitsStartsThePaletteWithTheCorners)
{
    for (int from : {16, 24, 32})
    {
        PixelGrid grid = EmptyGrid(5, 4);
        for (size_t i = 0; i < grid.values.size(); ++i)
            grid.values[i] = ValueAt(from, i % 2 ? 0xFFFFFF : 0, 255);
        NImage image;
        ASSERT_TRUE(MakeImage(image, from, grid));
        image.dpiX = 200;
        image.hasTransparency = 1;
        ASSERT_TRUE(image.ConvertBitDepth(8, 0)) << from;
        ASSERT_EQ(image.bitCount, 8);
        EXPECT_EQ(image.dpiX, 96u);
        EXPECT_EQ(image.hasTransparency, 0);
        const uint32_t corners[8] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                     0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Entry(image, i), corners[i]) << from << " entry " << i;
        const PixelGrid result = ReadGrid(image);
        for (size_t i = 0; i < grid.values.size(); ++i)
            EXPECT_EQ(result.values[i], i % 2 ? 7u : 0u) << from;
    }
}

TEST(NImageBitDepth, CopiesAtAChosenDepth)
{
    for (int from : kDepths)
        for (int bits : {16, 24, 32})
        {
            const PixelGrid source = SampleGrid(from, 5, 3);
            NImage image;
            ASSERT_TRUE(MakeImage(image, from, source));
            std::unique_ptr<BYTE[]> all = Owned(image.CopyPixelsAs(bits));
            ASSERT_TRUE(all) << At(from, bits);
            for (int row = 0; row < 3; ++row)
            {
                std::unique_ptr<BYTE[]> one = Owned(image.CopyRowAs(bits, row));
                ASSERT_TRUE(one);
                for (int x = 0; x < 5; ++x)
                {
                    // Row `row` from the bottom is screen row 2 - row.
                    uint32_t v = source.At(x, 2 - row);
                    uint32_t expected;
                    if (from == 32 && bits == 24)
                    {
                        // Over white: c x a / 255 + 255 - a, rounded as AlphaBlend rounds.
                        const uint32_t a = v >> 24;
                        expected = 0;
                        for (int shift : {0, 8, 16})
                        {
                            const uint32_t c = (v >> shift) & 255;
                            const uint32_t premultiplied = c * a / 255;
                            const uint32_t over =
                                std::min(255u, premultiplied + (255 * (255 - a) + 127) / 255);
                            expected |= over << shift;
                        }
                    }
                    else if (from == bits)
                        expected = v;
                    else
                        expected = ValueAt(bits, ColorOf(image, v)) & (bits == 32 ? 0xFFFFFF : 0xFFFFFFFF);
                    const uint32_t got = BufferValue(all.get(), 5, bits, row, x);
                    const uint32_t gotRow = BufferValue(one.get(), 5, bits, 0, x);
                    const uint32_t mask = bits == 32 && from != 32 ? 0xFFFFFF : 0xFFFFFFFF;
                    ASSERT_EQ(got & mask, expected) << At(from, bits) << " at " << x << ", " << row;
                    ASSERT_EQ(gotRow, got) << At(from, bits) << " at " << x << ", " << row;
                }
            }
        }
    NImage image;
    ASSERT_TRUE(MakeImage(image, 24, SampleGrid(24, 3, 2)));
    for (int bits : {1, 4, 8, 15, 0})
    {
        EXPECT_EQ(image.CopyPixelsAs(bits), nullptr) << bits;
        EXPECT_EQ(image.CopyRowAs(bits, 0), nullptr) << bits;
    }
    EXPECT_EQ(image.CopyRowAs(24, 2), nullptr);
    EXPECT_EQ(image.CopyRowAs(24, -1), nullptr);
}

TEST(NImageDither, RefusesDepthsItCannotReadAndLeavesTheImageAlone)
{
    const BYTE two[6] = {0, 0, 0, 255, 255, 255};
    BYTE sixteen[48] = {};
    for (int i = 0; i < 48; ++i)
        sixteen[i] = BYTE(i * 5);
    NImage empty;
    EXPECT_EQ(empty.DitherToTwoColors(two), nullptr);
    EXPECT_EQ(empty.DitherToSixteenColors(sixteen), nullptr);
    for (int bits : kDepths)
    {
        const PixelGrid grid = SampleGrid(bits, 6, 3);
        NImage image;
        ASSERT_TRUE(MakeImage(image, bits, grid));
        std::unique_ptr<BYTE[]> toTwo = Owned(image.DitherToTwoColors(two));
        std::unique_ptr<BYTE[]> toSixteen = Owned(image.DitherToSixteenColors(sixteen));
        EXPECT_EQ(toTwo != nullptr, bits != 1) << bits;
        EXPECT_EQ(toSixteen != nullptr, bits > 4) << bits;
        EXPECT_EQ(ReadGrid(image), grid) << bits;
        EXPECT_EQ(image.redWeights, nullptr);
        EXPECT_EQ(image.greenWeights, nullptr);
        EXPECT_EQ(image.blueWeights, nullptr);
    }
}

TEST(NImageDither, PaletteImagesAreReadThroughTheirColours)
{
    // Entry 3 is white, entry 4 black: the indexes say nothing, the colours everything.
    std::vector<BYTE> palette(768, 0);
    palette[9] = palette[10] = palette[11] = 255;
    const BYTE two[6] = {0, 0, 0, 255, 255, 255};
    for (int bits : {4, 8})
    {
        NImage image;
        ASSERT_TRUE(MakeImage(image, bits, PixelGrid{4, 1, {3, 4, 4, 3}}, palette.data()));
        std::unique_ptr<BYTE[]> out = Owned(image.DitherToTwoColors(two));
        ASSERT_TRUE(out);
        EXPECT_EQ(out[0], 0x90) << bits;
    }
}
