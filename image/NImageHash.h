#pragma once
// Perceptual hashes of pictures, the measure comparing two of them, and the drawing of histograms
// that the histogram hash uses. Bit 63 is the most significant bit. The browser and the duplicate
// finder store these values, so every step below is fixed: grids drawn with
// NImage::BltImageFiltered onto black 24-bit grids, grey values (29 B + 150 G + 77 R + 128) >> 8,
// grey grids read in NImage memory order (bottom row first).
#include "platform/gdi/GdiTypes.h"

#include <cstdint>

// percent = truncate((64 - differing bits) x 100 x 1/64).
void HashSimilarityPercent(uint64_t a, uint64_t b, int* percent);
// The 64 four-bin averages of a 256-bin histogram against their mean.
bool HistogramBinHash(const int* histogram, uint64_t* hash);
// Filled translucent curves of the given histograms (any may be null) over height pixels from
// left; false only when all four are null.
bool DrawHistograms(HDC dc, int left, int height, const int* red, const int* green, const int* blue,
                    const int* luma, unsigned cap);
