// Rotation of an image by any angle: the quality rotation by three shears and the fast
// nearest-neighbour rotation.
#include "image/NImage.h"

#include "image/NImageRotateByShear.h"
#include "image/ParallelRows.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr double kExactFloatLimit = 16777216; // 2^24

// The angle within 0 (included) and 360 (excluded). fmod instead of repeated subtraction, so that a
// huge angle costs no more than a small one.
double NormalizeDegrees(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    if (a < 0)
        a += 360;
    return a >= 360 ? a - 360 : a;
}

enum class QuarterTurn
{
    None,
    Right,
    Half,
    Left
};

// The whole turn taken first and the angle that remains for the shears (-45 to 45, or above 315).
QuarterTurn SplitTurn(double& a)
{
    if (a > 45 && a <= 135)
    {
        a -= 90;
        return QuarterTurn::Right;
    }
    if (a > 135 && a <= 225)
    {
        a -= 180;
        return QuarterTurn::Half;
    }
    if (a > 225 && a <= 315)
    {
        a -= 270;
        return QuarterTurn::Left;
    }
    return QuarterTurn::None;
}

// A buffer of the rotator, freed when the rotation ends.
struct ShearBuffer
{
    NImageRotateByShearBYTE& owner;
    BYTE* bytes;
    ShearSize size;
    ShearBuffer(NImageRotateByShearBYTE& o, BYTE* b, ShearSize s) : owner(o), bytes(b), size(s) {}
    ShearBuffer(const ShearBuffer&) = delete;
    ShearBuffer& operator=(const ShearBuffer&) = delete;
    ~ShearBuffer()
    {
        if (bytes)
            owner.FreeImage(bytes, size);
    }
};

bool RotateRgbaByShear(NImage& image, double a)
{
    const RgbaPixels source{reinterpret_cast<uint32_t*>(image.pixels), uint32_t(image.width),
                            uint32_t(image.height), image.stride};
    RgbaPixels turned;
    bool ok = true;
    switch (SplitTurn(a))
    {
    case QuarterTurn::Right:
        ok = TurnRgbaRight(source, turned);
        break;
    case QuarterTurn::Half:
        ok = TurnRgbaHalf(source, turned);
        break;
    case QuarterTurn::Left:
        ok = TurnRgbaLeft(source, turned);
        break;
    case QuarterTurn::None:
        break;
    }
    std::unique_ptr<uint32_t[]> owned(turned.pixels);
    if (!ok)
        return false;
    NImage result;
    if (!RotateRgbaThreeShears(turned.pixels ? turned : source, a, result))
        return false;
    image.Swap(result);
    return true;
}
} // namespace

bool NImage::RotateByShear(double angle, COLORREF background)
{
    // An angle that is not a number has no rotation; the image stays as it is.
    if (!valid || !pixels || !std::isfinite(angle))
        return false;
    double a = NormalizeDegrees(angle);
    if (bitCount == 32)
        return RotateRgbaByShear(*this, a);

    NImageRotateByShearBYTE rotator;
    if (bitCount <= 8)
        for (int i = 0; i < 256; ++i)
        {
            rotator.palette[i][0] = palette[i].rgbtBlue;
            rotator.palette[i][1] = palette[i].rgbtGreen;
            rotator.palette[i][2] = palette[i].rgbtRed;
        }
    const uint32_t back =
        uint32_t(GetRValue(background)) << 16 | uint32_t(GetGValue(background)) << 8 | GetBValue(background);
    const ShearSize size = MakeShearSize(uint32_t(width), uint32_t(height));
    const ShearSize sideways = MakeShearSize(uint32_t(height), uint32_t(width));

    ShearBuffer turned{rotator, nullptr, size};
    const QuarterTurn turn = SplitTurn(a);
    switch (turn)
    {
    case QuarterTurn::Right:
        turned.bytes = rotator.TurnRight(pixels, size, bitCount, stride);
        turned.size = sideways;
        break;
    case QuarterTurn::Half:
        turned.bytes = rotator.TurnHalf(pixels, size, bitCount, stride);
        break;
    case QuarterTurn::Left:
        turned.bytes = rotator.TurnLeft(pixels, size, bitCount, stride);
        turned.size = sideways;
        break;
    case QuarterTurn::None:
        // No turn: the shears read the image itself, at its own depth.
        break;
    }
    const bool wasTurned = turn != QuarterTurn::None;
    if (wasTurned && !turned.bytes)
        return false;

    ShearBuffer result{rotator, nullptr, turned.size};
    if (a == 0)
    {
        // Only whole turns: the turned picture, or the picture itself in 24 bits.
        if (wasTurned)
            std::swap(result.bytes, turned.bytes);
        else
            result.bytes = rotator.CopyAs24(pixels, size, bitCount, stride);
    }
    else if (wasTurned)
        result.bytes = rotator.RotateThreeShears(
            turned.bytes, turned.size, 24, rotator.StrideOf(ShearWidth(turned.size)), a, back, &result.size);
    else
        result.bytes = rotator.RotateThreeShears(pixels, size, bitCount, stride, a, back, &result.size);
    if (!result.bytes)
        return false;
    NImage rotated;
    if (!rotated.CreateFromBits(int(ShearWidth(result.size)), int(ShearHeight(result.size)), 24, result.bytes,
                                nullptr))
        return false;
    Swap(rotated);
    return true;
}

bool NImage::RotateByAngle(double angle, COLORREF background)
{
    if (!valid || !pixels || !std::isfinite(angle))
        return false;
    // Angles beyond the precision of single floats are taken by their remainder, so that the radians
    // stay a float; smaller ones keep their exact single-precision sines (0 degrees is 2 pi in floats).
    const double degrees = std::fabs(angle) >= kExactFloatLimit ? std::fmod(angle, 360.0) : angle;
    const float r = static_cast<float>((360 - degrees) * 3.14159265358979323846 / 180);
    const float c = std::cos(r);
    const float s = std::sin(r);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float minX = std::min({0.0f, w * c, w * c - h * s, -h * s});
    const float minY = std::min({0.0f, h * c, h * c + w * s, w * s});
    const float newWidth = std::ceil(std::fabs(std::max({w * c, w * c - h * s, -h * s})) - minX);
    const float newHeight = std::ceil(std::fabs(std::max({h * c, h * c + w * s, w * s})) - minY);
    // The box of a turned picture is at most its width plus its height in either direction.
    if (!(newWidth >= 1 && newHeight >= 1 && newWidth <= w + h + 1 && newHeight <= w + h + 1))
        return false;
    const int targetWidth = static_cast<int>(newWidth);
    const int targetHeight = static_cast<int>(newHeight);
    if (bitCount < 24 && !ExpandBitDepth(24))
        return false;
    const int bytes = bitCount / 8;
    if (!FitsDibBytes(targetWidth, targetHeight, bitCount))
        return false;
    NImage target;
    if (!target.Create(targetWidth, targetHeight, bitCount, bitCount == 32 ? RGB(0, 0, 0) : background))
        return false;
    ForEachStaticBlock(size_t(targetHeight), size_t(targetWidth) * 4,
                       [&](size_t, size_t begin, size_t end)
                       {
                           for (size_t i = begin; i < end; ++i)
                           {
                               BYTE* to = target.Row(int(i));
                               const float y = static_cast<float>(i) + minY;
                               for (int j = 0; j < targetWidth; ++j, to += bytes)
                               {
                                   const float x = static_cast<float>(j) + minX;
                                   const float sx = x * c + y * s;
                                   const float sy = y * c - x * s;
                                   // Truncated toward zero: -0.5 still lands on column 0.
                                   if (!(sx > -1 && sx < w && sy > -1 && sy < h))
                                       continue;
                                   const int X = static_cast<int>(sx);
                                   const int Y = static_cast<int>(sy);
                                   std::memcpy(to, Row(Y) + size_t(X) * bytes, size_t(bytes));
                               }
                           }
                       });
    Swap(target);
    return true;
}
