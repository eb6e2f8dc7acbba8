// Raw pixel access of the conversion module: packing at every depth, fills, default tables.
#include "platform/gdi/PixelFormats.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PixelPacking, WritesReachOnlyTheirPixelAtEveryDepth)
{
    for (int bits : {1, 4, 8, 16, 24, 32})
    {
        // Shifting a 32-bit value by 32 is undefined in C++, so the full mask is spelled out for
        // that depth.
        const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // The masked value is nonzero at each depth, for instance 1 at 1 bit and 7 at 4 bits, so a
        // written pixel can be told from the zeroed row.
        const uint32_t value = 0xA5C3E1F7u & mask;
        // Nineteen pixels end in the middle of a byte at 1 and 4 bits, and the run of x puts a
        // write at each bit position of a byte.
        for (int x = 0; x < 19; ++x)
        {
            std::vector<BYTE> row(DibStride(19, bits), 0);
            WritePixelValue(row.data(), x, bits, value);
            for (int i = 0; i < 19; ++i)
                ASSERT_EQ(ReadPixelValue(row.data(), i, bits), i == x ? value : 0u) << bits << " bits, x " << x;
            std::vector<BYTE> filled(DibStride(19, bits), 0);
            // The fill starts at x and runs to the end of the row, so it begins inside a byte for
            // many x; the pixels before x must keep their zeros.
            FillPixelValues(filled.data(), x, 19 - x, bits, value);
            for (int i = 0; i < 19; ++i)
                ASSERT_EQ(ReadPixelValue(filled.data(), i, bits), i >= x ? value : 0u) << bits << " bits, from " << x;
            std::vector<uint32_t> back(19 - x);
            ReadPixelValues(filled.data(), x, 19 - x, bits, back.data());
            for (uint32_t v : back)
                ASSERT_EQ(v, value);
        }
    }
    // The leftmost pixel is the high bit or nibble.
    BYTE one[1] = {0};
    WritePixelValue(one, 0, 1, 1);
    EXPECT_EQ(one[0], 0x80);
    BYTE two[1] = {0};
    WritePixelValue(two, 0, 4, 0x9);
    EXPECT_EQ(two[0], 0x90);
    BYTE word[2] = {0};
    WritePixelValue(word, 0, 16, 0x7C00);
    EXPECT_EQ(word[1], 0x7C); // little-endian
}

TEST(PixelPacking, FiveBitChannelsReplicateTheirHighBits)
{
    for (unsigned v = 0; v < 32; ++v)
    {
        // For v = 19 (binary 10011) the result is 19 * 8 + 4 = 156: 156 >> 3 gives 19 back and 156
        // & 7 is 4, which is 19 >> 2.
        unsigned eight = Expand5To8(v);
        EXPECT_EQ(eight >> 3, v);             // the value itself on top
        EXPECT_EQ(eight & 7, v >> 2);         // its three high bits below
    }
    EXPECT_EQ(Expand5To8(31), 255);
    EXPECT_EQ(Expand5To8(0), 0);
}

TEST(PixelFormat, SameAsComparesDepthAndColours)
{
    const RGBQUAD* vga = DefaultColorTable(4);
    PixelFormat a(4, vga, 16), b(4, vga, 16), c(8, DefaultColorTable(8), 256), d(24, nullptr, 0), e(24, nullptr, 0);
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_FALSE(a.SameAs(c));
    EXPECT_TRUE(d.SameAs(e));
    RGBQUAD changed[16];
    std::copy(vga, vga + 16, changed);
    changed[15].rgbReserved = 9; // reserved bytes do not count
    PixelFormat f(4, changed, 16);
    EXPECT_TRUE(a.SameAs(f));
    changed[15].rgbGreen = 1;
    PixelFormat g(4, changed, 16);
    EXPECT_FALSE(a.SameAs(g));
}

TEST(DefaultColorTables, MonochromeVgaAndCube)
{
    const RGBQUAD* mono = DefaultColorTable(1);
    EXPECT_EQ(mono[0].rgbRed, 0);
    EXPECT_EQ(mono[1].rgbBlue, 255);
    const RGBQUAD* vga = DefaultColorTable(4);
    EXPECT_EQ(vga[1].rgbRed, 128);  // dark red
    EXPECT_EQ(vga[7].rgbGreen, 192); // silver
    EXPECT_EQ(vga[12].rgbBlue, 255); // blue
    const RGBQUAD* cube = DefaultColorTable(8);
    // Index 193 is red level 5, green level 2 and blue level 1, and each level is worth 51, hence
    // 255, 102 and 51.
    EXPECT_EQ(cube[36 * 5 + 6 * 2 + 1].rgbRed, 255);
    EXPECT_EQ(cube[36 * 5 + 6 * 2 + 1].rgbGreen, 102);
    EXPECT_EQ(cube[36 * 5 + 6 * 2 + 1].rgbBlue, 51);
    // The cube takes 6 * 6 * 6 = 216 entries, so 255 lies beyond it; there red and blue must
    // match.
    EXPECT_EQ(cube[255].rgbRed, cube[255].rgbBlue);
    EXPECT_EQ(DefaultColorTable(24), nullptr);
}
