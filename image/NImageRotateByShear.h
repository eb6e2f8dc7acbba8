#pragma once
// The machinery of the quality rotation: exact quarter turns and the rotation by three shears, each
// shear blending every pixel with its neighbour along the line. NImageRotateByShear reaches pixels
// only through its virtual operations, so the same geometry serves any sample layout;
// NImageRotateByShearBYTE reads images of every depth and writes 24-bit buffers. Pictures of 32 bits
// take RotateRgbaThreeShears, the same geometry on whole 32-bit words.
//
// Buffers are rows bottom-up; a rotation by a positive angle turns clockwise on screen.
#include "platform/gdi/GdiTypes.h"

#include <cstddef>
#include <cstdint>

// A buffer size as one value: the width in the low 32 bits, the height in the high 32 bits.
using ShearSize = uint64_t;

constexpr ShearSize MakeShearSize(uint32_t width, uint32_t height)
{
    return static_cast<uint64_t>(height) << 32 | width;
}
constexpr uint32_t ShearWidth(ShearSize size)
{
    return static_cast<uint32_t>(size);
}
constexpr uint32_t ShearHeight(ShearSize size)
{
    return static_cast<uint32_t>(size >> 32);
}

// The sizes and offsets of the three shears for a remaining angle and a source of width x height.
struct ShearGeometry
{
    double t = 0; // tan(angle / 2): the two horizontal shears
    double s = 0; // sin(angle): the vertical shear
    double c = 0;
    uint32_t width1 = 0;  // after shear 1 (the height stays)
    uint32_t height2 = 0; // after shear 2 (the width stays)
    uint32_t width3 = 0;  // the result, height2 high

    double RowOffset1(uint32_t row, uint32_t height) const;
    double ColumnOffset2(uint32_t column, uint32_t width) const;
    double RowOffset3(uint32_t row, uint32_t width) const;
};
// The geometry of the 24-bit path and of the 32-bit path, whose sizes round differently.
ShearGeometry ShearGeometryFor24(double degrees, uint32_t width, uint32_t height);
ShearGeometry ShearGeometryFor32(double degrees, uint32_t width, uint32_t height);

template <class T> class NImageRotateByShear
{
public:
    virtual ~NImageRotateByShear() = default;
    // The pixel at column x of memory row y as 0x00RRGGBB.
    virtual uint32_t ReadPixel(const T* buffer, ShearSize size, uint32_t x, uint32_t y, int bitCount,
                               size_t stride) = 0;
    virtual void WritePixel(T* buffer, ShearSize size, uint32_t x, uint32_t y, uint32_t color,
                            size_t stride) = 0;
    // Null when there is no memory for the buffer.
    virtual T* AllocateImage(ShearSize size) = 0;
    virtual T* CopyImage(const T* buffer, ShearSize size) = 0;
    virtual void FreeImage(T* buffer, ShearSize size) = 0;
    virtual void ClearImage(T* buffer, ShearSize size, uint32_t color);

    // The row stride of the buffers this class writes.
    virtual size_t StrideOf(uint32_t width) const = 0;

    // New buffers holding the source turned a quarter clockwise, a half turn or a quarter
    // counter-clockwise; null without memory.
    T* TurnRight(const T* source, ShearSize size, int bitCount, size_t stride);
    T* TurnHalf(const T* source, ShearSize size, int bitCount, size_t stride);
    T* TurnLeft(const T* source, ShearSize size, int bitCount, size_t stride);
    // A new buffer holding the source as it stands, in the layout this class writes.
    T* CopyAs24(const T* source, ShearSize size, int bitCount, size_t stride);

    // A new buffer holding the source turned by the angle (at most 45 degrees either way for a good
    // result) by three shears, the uncovered area in the background colour (0x00RRGGBB); its size
    // goes to resultSize. Null without memory or when a buffer would be too large.
    T* RotateThreeShears(const T* source, ShearSize size, int bitCount, size_t stride, double degrees,
                         uint32_t background, ShearSize* resultSize);

private:
    enum class Turn
    {
        None,
        Right,
        Half,
        Left
    };
    T* TurnInto(const T* source, ShearSize size, int bitCount, size_t stride, Turn turn);
};

class NImageRotateByShearBYTE final : public NImageRotateByShear<unsigned char>
{
public:
    uint32_t ReadPixel(const BYTE* buffer, ShearSize size, uint32_t x, uint32_t y, int bitCount,
                       size_t stride) override;
    void WritePixel(BYTE* buffer, ShearSize size, uint32_t x, uint32_t y, uint32_t color,
                    size_t stride) override;
    BYTE* AllocateImage(ShearSize size) override;
    BYTE* CopyImage(const BYTE* buffer, ShearSize size) override;
    void FreeImage(BYTE* buffer, ShearSize size) override;
    void ClearImage(BYTE* buffer, ShearSize size, uint32_t color) override;
    size_t StrideOf(uint32_t width) const override;

    // Blue, green, red: the colours of 1-, 4- and 8-bit sources.
    BYTE palette[256][3] = {};
};

// 32-bit pixels (blue, green, red, alpha bytes of one word), rows bottom-up, stride 4 x width bytes.
struct RgbaPixels
{
    uint32_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t stride = 0;
};

// The quarter turns of the 32-bit path; false without memory. The result owns a new buffer that the
// caller frees with delete[].
bool TurnRgbaRight(const RgbaPixels& source, RgbaPixels& result);
bool TurnRgbaHalf(const RgbaPixels& source, RgbaPixels& result);
bool TurnRgbaLeft(const RgbaPixels& source, RgbaPixels& result);

// The three shears on 32-bit pixels with integer blending over a transparent black background; the
// result is written into `result`, which the call creates as a 32-bit image of the rotated size.
// False without memory or when the rotated picture would exceed the bitmap limit.
class NImage;
bool RotateRgbaThreeShears(const RgbaPixels& source, double degrees, NImage& result);
