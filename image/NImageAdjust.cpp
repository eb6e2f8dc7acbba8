// The colour adjustments and kernel filters of NImage: 24 and 32 bits only, alpha never changed.
#include "image/NImage.h"

#include "image/ColorAdjust.h"

namespace
{
// False for an empty image or a depth the adjustments do not handle.
bool TrueColorRows(const NImage& image, ImageRows& rows)
{
    if (!image.valid || !image.pixels || (image.bitCount != 24 && image.bitCount != 32))
        return false;
    // The rows point into the image's own pixel block, not into a copy, so they hold only until
    // the image is recreated or destroyed. The last value is the bytes per pixel, 3 or 4.
    rows = {image.pixels, image.width, image.height, image.stride, image.bitCount / 8};
    return true;
}
} // namespace

// True says only that the depth was accepted; it is returned whatever the offset was.
bool NImage::AdjustBrightness(int offset)
{
    ImageRows rows;
    if (!TrueColorRows(*this, rows))
        return false;
    ApplyBrightness(rows, offset);
    return true;
}

bool NImage::AdjustContrast(int contrast)
{
    ImageRows rows;
    if (!TrueColorRows(*this, rows))
        return false;
    ApplyContrast(rows, contrast);
    return true;
}

bool NImage::AdjustGamma(double gamma)
{
    ImageRows rows;
    if (!TrueColorRows(*this, rows))
        return false;
    ApplyGamma(rows, gamma);
    return true;
}

bool NImage::AdjustRGB(int red, int green, int blue)
{
    ImageRows rows;
    if (!TrueColorRows(*this, rows))
        return false;
    ApplyRGBOffsets(rows, red, green, blue);
    return true;
}

bool NImage::AdjustSaturation(int saturation)
{
    ImageRows rows;
    if (!TrueColorRows(*this, rows))
        return false;
    ApplySaturation(rows, saturation);
    return true;
}

bool NImage::AdjustHue(int shift)
{
    ImageRows rows;
    if (!TrueColorRows(*this, rows))
        return false;
    ApplyHueShift(rows, shift);
    return true;
}

// The filter's own answer is passed on here, so false can mean a refused picture as well as a
// refusal by the filter function.
bool NImage::ApplyKernelFilter(int filterIndex)
{
    ImageRows rows;
    if (!TrueColorRows(*this, rows))
        return false;
    return ApplyKernelFilterToRows(rows, filterIndex);
}

// False is also the answer for a picture that cannot be examined, such as an 8-bit one, so it does
// not prove that the picture is bright.
bool NImage::IsMostlyDark(int threshold) const
{
    ImageRows rows;
    if (!TrueColorRows(*this, rows))
        return false;
    return RowsAreMostlyDark(rows, threshold);
}
