#pragma once
// The colour cut-out's pieces that need no window: hue, lightness and saturation of a colour as the
// cut-out reads them, its colour window, and the erase pass that marks the pixels of one colour.
#include "image/NImage.h"

struct CutOutHsl
{
    double hue = 0;        // degrees, 0 to below 360
    double lightness = 0;  // 0 to 1
    double saturation = 0; // 0 to 1
};

CutOutHsl CutOutHslOf(int red, int green, int blue);
// Whether a pixel's colour lies in the window of the erase colour: hue within 3 degrees (wrapping at
// 360), lightness within 0.4 and saturation within 0.3 (both bounds excluded).
bool InCutOutWindow(const CutOutHsl& pixel, const CutOutHsl& colour);
// Sets every pixel of the colour's window to 0xFF00FF where the keep mask (24 bits, the picture's
// size) is not white; the rows run in parallel.
void EraseSimilarColorRows(NImage& picture, const NImage& keep, const CutOutHsl& colour);
