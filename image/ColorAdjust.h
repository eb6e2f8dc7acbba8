#pragma once
// Colour adjustments and kernel filters over 24- or 32-bit pixel rows, in place. Blue, green and red change;
// a fourth byte never does. Except for the gamma and the dark test, the rows are split among the threads of
// the parallel-loop runtime.
#include "platform/kernel/WinTypes.h"

#include <cstddef>

// Rows of 3 or 4 bytes a pixel, stride bytes apart.
struct ImageRows
{
    BYTE* pixels;
    int width;
    int height;
    size_t stride;
    int bytesPerPixel;
};

// (19595 red + 38470 green + 7471 blue) >> 16.
inline int LumaOf(int red, int green, int blue)
{
    return (19595 * red + 38470 * green + 7471 * blue) >> 16;
}

// The per-value rules, each the same for every channel.
BYTE ContrastValue(int value, double factor);
// Factor ((c + 100) / 100)^2 of a contrast clamped to -100..100.
double ContrastFactor(int contrast);
// Entry i = trunc(i^e / (255^e / 255)) with e = 1 / gamma (gamma clamped to 0..5; 0 gives zeros).
void BuildGammaTable(double gamma, BYTE table[256]);
// 0 to 4096, 1024 leaving the colours unchanged.
int SaturationGain(int saturation);
// One pixel through HSL with the hue turned by shift degrees (clamped to -180..180).
void ShiftHue(BYTE& red, BYTE& green, BYTE& blue, int shift);

void ApplyBrightness(const ImageRows& rows, int offset);
void ApplyContrast(const ImageRows& rows, int contrast);
void ApplyGamma(const ImageRows& rows, double gamma);
void ApplyRGBOffsets(const ImageRows& rows, int red, int green, int blue);
void ApplySaturation(const ImageRows& rows, int saturation);
void ApplyHueShift(const ImageRows& rows, int shift);
// Index 1 to 12 of KernelFilterTable; false for another index or when the output block cannot be had.
bool ApplyKernelFilterToRows(const ImageRows& rows, int filterIndex);
// True when more pixels have a luma below the threshold than at or above it.
bool RowsAreMostlyDark(const ImageRows& rows, int threshold);
