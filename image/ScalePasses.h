#pragma once
// Inner loops of the scale engine's two passes. Each byte is the double sum of weight x value over the
// entry's source pixels in source order, stored as truncate(sum + 0.5) clamped to 0..255; the vector forms
// do exactly that arithmetic per lane (multiply, then add, no fused steps), so every form gives the same
// bytes.
#include "image/NImageScaleEngine.h"

#include <cstddef>
#include <vector>

// A horizontal table with the same number of taps for every destination pixel: the entries' weights
// followed by zeros. Adding 0 x value leaves a double sum as it was, so the bytes do not change.
struct PaddedContributions
{
    int taps = 0;
    std::vector<double> weights; // taps per destination pixel
    std::vector<int32_t> left;
};

// False when the memory cannot be had.
bool PadContributions(const ScaleContributionTable& table, PaddedContributions& padded);

// Doubles of the per-thread line that HorizontalPassRow widens one source row into, and its preparation
// (once per line, before the first row).
size_t HorizontalLineDoubles(UINT sourceWidth, int taps);
void PrepareHorizontalLine(double* line, UINT sourceWidth, int taps);

// One destination row of a horizontal pass from one source row of 3 or 4 bytes a pixel.
void HorizontalPassRow(const BYTE* source, UINT sourceWidth, BYTE* destination, UINT destinationWidth,
                       UINT bytesPerPixel, const PaddedContributions& taps, double* line);

// Bytes [byteBegin, byteEnd) of one destination row of a vertical pass: rows[i] is the source row of
// weights[i], for i below taps.
void VerticalPassRow(const BYTE* const* rows, const double* weights, int taps, BYTE* destination,
                     size_t byteBegin, size_t byteEnd);

// Which instruction set the loops use: the widest the processor has, unless a test asks for the
// baseline form. Returns the previous setting.
bool ScalePassesUseWideVectors(bool wide);
