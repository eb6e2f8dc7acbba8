#pragma once
// The flood-fill tool's fill of the region around a seed: made transparent, filled with a colour or
// with a gradient.
#include "image/NImage.h"

struct FloodFillSettings
{
    int style = 0;               // 0 transparent, 1 solid colour, 2 gradient
    COLORREF colour1 = 0xFFFFFF; // the fill colour, the gradient's first
    COLORREF colour2 = 0x7F7F7F; // the gradient's second colour
    int gradientStyle = 1;       // 0 left to right, 1 top to bottom, 2 diagonal, 3 radial
    int tolerance = 2;           // 0 to 30
};

// Fills the region reachable from the seed (picture pixels from the top-left); false when the picture
// is not valid or below 24 bits, or the seed lies outside. A gradient region one pixel wide or high
// leaves the picture as it was.
bool FloodFillPicture(NImage& picture, POINT seed, const FloodFillSettings& settings);
