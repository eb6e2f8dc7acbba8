/*
 * Pins the limits on picture decoding and DIB buffers, and the row stride, with values at and past
 * the bounds and some large enough to wrap a 64-bit product. A table drives the decode rule, while
 * the byte, pixel and stride rules are called directly.
 */
#include "platform/gdi/PictureLimits.h"

#include <gtest/gtest.h>

namespace
{
struct SizeCase
{
    const char* rule;
    int64_t width;
    int64_t height;
    int bitCount;
    bool decodable;
};

TEST(PictureLimits, DecodeLimitsByPixelsRowsAndBuffer)
{
    // The second case holds 2^28 + 16384 pixels at one byte each, a far smaller buffer than the
    // 2^30 bytes accepted just before it, so the pixel count must be what rejects it.
    const SizeCase cases[] = {
        {"2^28 pixels at 32 bits", 16384, 16384, 32, true},
        {"one row past 2^28 pixels", 16384, 16385, 8, false},
        {"one column of 2^28 pixels", 1, int64_t(1) << 28, 1, true},
        {"a side past 2^28", (int64_t(1) << 28) + 1, 1, 8, false},
        {"a side whose product with the other wraps", int64_t(1) << 40, int64_t(1) << 30, 1, false},
        {"no width", 0, 5, 8, false},
        {"negative height", 5, -1, 8, false},
        {"no depth", 5, 5, 0, false},
        {"more than 32 bits", 5, 5, 64, false},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(FitsDecodeLimits(c.width, c.height, c.bitCount), c.decodable) << c.rule;
}

TEST(PictureLimits, BitmapBytesAreBoundedWithoutOverflow)
{
    // Bitmaps are not pictures: a long strip past 2^28 pixels is fine while its bytes fit.
    EXPECT_TRUE(FitsDibBytes(int64_t(1) << 30, 1, 8));
    EXPECT_FALSE(FitsDibBytes(int64_t(1) << 29, 2, 32)) << "2^32 bytes";
    EXPECT_FALSE(FitsDibBytes(0x7FFFFFFF, 0x7FFFFFFF, 32)) << "both sides at the limit";
    EXPECT_FALSE(FitsDibBytes(int64_t(1) << 40, 1, 1));
    EXPECT_TRUE(FitsPixelLimit(16384, 16384));
    EXPECT_FALSE(FitsPixelLimit(uint64_t(1) << 32, uint64_t(1) << 32)) << "the product would wrap to 0";
    EXPECT_FALSE(FitsPixelLimit(0, 1));
}

TEST(PictureLimits, DibStridePadsRowsToWholeWords)
{
    // Bits round up to whole bytes and then to a multiple of four: 5 pixels at 24 bits are 15
    // bytes, stored as 16, and 33 pixels at 1 bit need 5 bytes, stored as 8.
    EXPECT_EQ(DibStride(5, 24), 16u);
    EXPECT_EQ(DibStride(33, 1), 8u);
    EXPECT_EQ(DibStride(19, 4), 12u);
    EXPECT_EQ(DibStride(3, 16), 8u);
    EXPECT_EQ(DibStride(uint64_t(1) << 32, 32), uint64_t(1) << 34) << "64 bits wide";
}
} // namespace
