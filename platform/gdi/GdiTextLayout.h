#pragma once
// Inside of the drawing layer: a line of UTF-16 text shaped by HarfBuzz into positioned glyphs,
// its right-to-left runs put in display order by FriBidi. Lone surrogates count as U+FFFD;
// code points the face lacks show its missing-glyph box.
#include "platform/gdi/GdiFontFace.h"

#include <vector>

struct GdiPlacedGlyph
{
    uint32_t glyph = 0;
    int x = 0; // pen position from the left end of the line
    int y = 0; // rows below the baseline
};

struct GdiTextLayout
{
    std::vector<GdiPlacedGlyph> glyphs; // in display order
    std::vector<int> advances;          // per UTF-16 unit in reading order; 0 inside a cluster
    int width = 0;
};

struct GdiLayoutOptions
{
    bool rightToLeft = false; // the paragraph reads from the right
    int charExtra = 0;        // added to every character
    const INT* dx = nullptr;  // given advances per unit, replacing the font's
};

void LayOutText(GdiFontFace& face, const char16_t* text, int count, const GdiLayoutOptions& options,
                GdiTextLayout& out);
