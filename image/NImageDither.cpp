// The ditherings of an image to two and to sixteen given colours, which the depth reductions map pixels with.
#include "image/ErrorDiffusion.h"
#include "image/NImage.h"

namespace
{
BYTE* DitherImage(NImage& image, const BYTE* colors, int count, int outBits)
{
    BYTE rgbPalette[256 * 3];
    for (int i = 0; i < 256; ++i)
    {
        rgbPalette[3 * i] = image.palette[i].rgbtRed;
        rgbPalette[3 * i + 1] = image.palette[i].rgbtGreen;
        rgbPalette[3 * i + 2] = image.palette[i].rgbtBlue;
    }
    const RgbRowReader reader(image.pixels, image.width, image.bitCount, rgbPalette);
    image.BuildColorDistanceTables();
    BYTE* indexes = DitherRowsToColors(reader, image.width, image.height, colors, count, outBits,
                                       image.redWeights, image.greenWeights, image.blueWeights);
    image.FreeColorDistanceTables();
    return indexes;
}
} // namespace

BYTE* NImage::DitherToTwoColors(const BYTE* colors)
{
    if (!valid || !colors || bitCount == 1 || !RgbRowReader::Supports(bitCount))
        return nullptr;
    return DitherImage(*this, colors, 2, 1);
}

BYTE* NImage::DitherToSixteenColors(const BYTE* colors)
{
    if (!valid || !colors || bitCount <= 4 || !RgbRowReader::Supports(bitCount))
        return nullptr;
    return DitherImage(*this, colors, 16, 4);
}
