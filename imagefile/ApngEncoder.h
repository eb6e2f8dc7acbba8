#pragma once
// The animated-PNG encoder behind NImageFilePNG::WriteApng: for every frame after the first it
// measures up to six codings of the change (three disposals of the frame before times two
// blendings), each on the smallest rectangle holding every changed pixel, with fast deflate
// passes, and writes the cheapest, compressed again with zlib at level 9 or with zopfli. The
// chunks are written by this code, not by libpng.
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>

struct ApngSourceFrame;

// One way of coding the next frame; index = 2 x disposal + blending.
struct ApngCandidate
{
    const ApngSourceFrame* source = nullptr; // the next frame, or the prepared over frame
    uint32_t size = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t valid = 0;
    uint32_t filters = 0; // 1 when the filtered rows compressed no larger than the plain ones
};

// Lowers the window a zlib stream's header declares while half of it still holds the image data
// (and is at least 256 bytes), with the check bits recomputed. Data that is no zlib stream stays.
void ShrinkZlibWindow(BYTE* data, size_t size, uint32_t imageDataSize);
