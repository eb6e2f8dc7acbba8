#pragma once
// The TIFF class's own conversion of samples into an image, for the layouts libtiff's RGBA
// interface does not take or would change (palette, grey of any depth, grey with alpha, CIELab,
// straight alpha, 16-bit CMYK, floating-point and 32-bit integer samples).
#include "imagefile/NImageFile.h"

#include <cstdint>

typedef struct tiff TIFF;

// The fields of the current directory that choose the road and drive the conversion.
struct TiffLayout
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint32_t rowsPerStrip = 0xFFFFFFFFu; // never above the height once read
    uint16_t compression = 1;
    uint16_t photometric = 0;
    uint16_t sampleFormat = 1;
    uint16_t inkSet = 1;
    bool unassociatedAlpha = false;
    bool declaredAlpha = false; // ExtraSamples names the fourth sample alpha, of either kind
};

// The directory's fields, with libtiff's defaults where the file has none.
TiffLayout ReadTiffLayout(TIFF* tiff);

// True when the directory takes the own conversion rather than libtiff's RGBA interface.
bool TakesOwnTiffRoad(const TiffLayout& layout, TIFF* tiff);

// Decodes the current directory into out, strip by strip or tile by tile; a strip or tile that
// cannot be read stays black and the rest is read on. Result 0, 204 (unusable tiles), 300, 403,
// or 404 when not one strip or tile could be read.
NImageFileResult ReadOwnTiffSamples(TIFF* tiff, const TiffLayout& layout, NImage& out);
