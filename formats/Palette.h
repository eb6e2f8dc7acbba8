#pragma once
// Colour tables of the built-in formats: the 256 red, green, blue triples that NImage::Create
// takes, read from and written as the entry layouts the files use.
#include "platform/kernel/WinTypes.h"

#include <array>

class ByteReader;
class ByteWriter;
class NImage;

// Unused entries are 0.
using RgbPalette = std::array<BYTE, 256 * 3>;

enum class PaletteLayout
{
    Bgr,  // blue, green, red
    Bgrx, // blue, green, red, one byte not used
    Rgb,  // red, green, blue
};

// Reads count entries (at most 256) into the first entries of the palette; entries that the data
// does not hold any more keep their values. Answers the number of whole entries read.
int ReadPaletteEntries(ByteReader& in, int count, PaletteLayout layout, RgbPalette& palette);

// Entry i of all 256 becomes (255 / (levels - 1)) * i, integer division, kept to 8 bits: levels
// evenly spaced greys from black to white, and beyond them the sequence as it wraps.
void FillGreyRamp(RgbPalette& palette, int levels);

// The palette of an image as triples.
RgbPalette ImagePalette(const NImage& image);

// Writes the first count entries of the image's palette.
void WritePaletteEntries(ByteWriter& out, const NImage& image, int count, PaletteLayout layout);
