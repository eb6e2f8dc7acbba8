#pragma once
// The limit every decoder of the family applies to the sizes a file claims before it asks for
// memory: hostile headers must not make the program allocate gigabytes.
#include <cstdint>

constexpr uint64_t kMaxDecodedPixels = uint64_t(1) << 28;

// The bytes of one row of a bottom-up bitmap at this depth, padded to 4 bytes.
constexpr uint64_t DibStride(uint64_t width, int bitCount)
{
    return (width * static_cast<uint64_t>(bitCount) + 31) / 32 * 4;
}

// True when a picture of this size and depth may be decoded: both sides at least 1, at most 2^28
// pixels, and its rows and its whole buffer within 32-bit sizes.
constexpr bool FitsDecodeLimits(int64_t width, int64_t height, int bitCount)
{
    if (width < 1 || height < 1 || bitCount < 1 || bitCount > 32)
        return false;
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    if (w > kMaxDecodedPixels || h > kMaxDecodedPixels || w * h > kMaxDecodedPixels)
        return false;
    return DibStride(w, bitCount) * h <= UINT32_MAX;
}
