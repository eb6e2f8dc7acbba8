#pragma once
// The sizes of pictures and bitmaps, written once for every layer: the codecs, the image core and
// the drawing layer. A decoder compares what a file claims with the picture limit before it asks
// for memory, so that a hostile header cannot make the program allocate gigabytes; a bitmap's
// pixel block is never larger than one DIB section holds.
#include <cstdint>
#include <initializer_list>

// The most pixels of one decoded picture, all frames of a stacked animation together: 2^28.
constexpr uint64_t kMaxDecodedPixels = uint64_t(1) << 28;

// The most bytes of one bitmap's pixels: every offset into them fits a signed 32-bit size.
constexpr uint64_t kMaxDibBytes = 0x7FFFFFFF;

// Bytes per row of a DIB: the row length in bits rounded up to whole 32-bit words. 64 bits wide so
// that callers can refuse sizes that do not fit.
constexpr uint64_t DibStride(uint64_t width, int bitCount)
{
    return (width * static_cast<uint64_t>(bitCount) + 31) / 32 * 4;
}

// The DIB depth that holds bitCount bits a pixel: 1, 4, 8, 16, 24 or 32, anything below 1 giving 1;
// 0 above 32, which no DIB has.
constexpr int DibDepth(int64_t bitCount)
{
    for (const int depth : {1, 4, 8, 16, 24, 32})
        if (bitCount <= depth)
            return depth;
    return 0;
}

// True when width by height pixels (both at least 1) stay within the picture limit; the sides are
// compared first so that the product cannot overflow.
constexpr bool FitsPixelLimit(uint64_t width, uint64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxDecodedPixels && height <= kMaxDecodedPixels &&
           width * height <= kMaxDecodedPixels;
}

// True when a bitmap of this size and depth can hold its pixels: both sides at least 1, the row
// and the whole block within kMaxDibBytes.
constexpr bool FitsDibBytes(int64_t width, int64_t height, int bitCount)
{
    if (width < 1 || height < 1 || bitCount < 1 || bitCount > 32 ||
        static_cast<uint64_t>(width) > kMaxDibBytes || static_cast<uint64_t>(height) > kMaxDibBytes)
        return false;
    // Both factors are below 2^34 and 2^31 here, so the product cannot overflow.
    const uint64_t stride = DibStride(static_cast<uint64_t>(width), bitCount);
    return stride <= kMaxDibBytes && stride * static_cast<uint64_t>(height) <= kMaxDibBytes;
}

// True when a picture of this size and depth may be decoded: within the picture limit, and its
// rows and its whole buffer within the bitmap limit.
constexpr bool FitsDecodeLimits(int64_t width, int64_t height, int bitCount)
{
    return width >= 1 && height >= 1 &&
           FitsPixelLimit(static_cast<uint64_t>(width), static_cast<uint64_t>(height)) &&
           FitsDibBytes(width, height, bitCount);
}
