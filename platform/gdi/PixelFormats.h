#pragma once
// The pixel rules of the drawing layer, written once: every blit, fill, pixel call and
// DIB call converts through this module, so all of them agree on these rules:
// - a colour reaching an indexed target takes the nearest colour-table entry (least squared
//   RGB distance, the lowest index on ties);
// - 5-bit channels of 16-bit (5-5-5) pixels expand to 8 bits by replicating their high bits,
//   8-bit channels reduce to 5 bits by dropping the low three bits; bit 15 is ignored;
// - 24-bit targets drop the alpha byte; a 32-bit target made from any other depth receives
//   alpha 0; 32-bit to 32-bit keeps the alpha byte;
// - rows are bottom-up unless the height is negative, and padded to 4 bytes.
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/PictureLimits.h"

#include <cstdint>
#include <memory>

// A colour as the little-endian word of a 32-bit BGRA pixel: blue in the low byte, alpha on top.
typedef uint32_t GdiBgra;

constexpr GdiBgra MakeBgra(BYTE blue, BYTE green, BYTE red, BYTE alpha = 0)
{
    return static_cast<GdiBgra>(blue) | (static_cast<GdiBgra>(green) << 8) |
           (static_cast<GdiBgra>(red) << 16) | (static_cast<GdiBgra>(alpha) << 24);
}
constexpr BYTE BgraBlue(GdiBgra c)
{
    return static_cast<BYTE>(c);
}
constexpr BYTE BgraGreen(GdiBgra c)
{
    return static_cast<BYTE>(c >> 8);
}
constexpr BYTE BgraRed(GdiBgra c)
{
    return static_cast<BYTE>(c >> 16);
}
constexpr BYTE BgraAlpha(GdiBgra c)
{
    return static_cast<BYTE>(c >> 24);
}
constexpr GdiBgra BgraFromColorRef(COLORREF c)
{
    return MakeBgra(GetBValue(c), GetGValue(c), GetRValue(c));
}
constexpr COLORREF ColorRefFromBgra(GdiBgra c)
{
    return RGB(BgraRed(c), BgraGreen(c), BgraBlue(c));
}

constexpr BYTE Expand5To8(unsigned v)
{
    return static_cast<BYTE>(((v & 31) << 3) | ((v & 31) >> 2));
}

constexpr bool IsDibBitCount(int bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

// The nearest-colour rule for indexed targets.
int NearestColorIndex(const RGBQUAD* colors, int count, BYTE red, BYTE green, BYTE blue);

// The colour tables an indexed target receives when it has none of its own (GetDIBits into
// another indexed depth, CreateBitmap): black and white; the 16 VGA colours; for 8 bits a
// 6x6x6 cube (index 36 r + 6 g + b, levels 0, 51, ... 255) followed by 40 greys.
const RGBQUAD* DefaultColorTable(int bitCount);

// One pixel format: depth and, for indexed depths, the colour table. Pixel values are the
// raw pixel: a palette index, the 16-bit word, 0xRRGGBB for 24 bits, the BGRA word for 32.
class PixelFormat
{
public:
    PixelFormat(int bitCount, const RGBQUAD* colors, int colorCount);
    ~PixelFormat();
    PixelFormat(const PixelFormat&) = delete;
    PixelFormat& operator=(const PixelFormat&) = delete;

    int BitCount() const { return bitCount_; }
    bool IsIndexed() const { return bitCount_ <= 8; }
    int ColorCount() const { return colorCount_; }
    const RGBQUAD* Colors() const { return colors_; }
    // The bits of a value that carry colour (ROP results are cut to them).
    uint32_t ValueMask() const;
    // Same depth and, when indexed, the same colours: values can be copied unchanged.
    bool SameAs(const PixelFormat& other) const;

    GdiBgra ToBgra(uint32_t value) const;
    void ToBgra(const uint32_t* values, int count, GdiBgra* out) const;
    uint32_t FromBgra(GdiBgra color);
    void FromBgra(const GdiBgra* colors, int count, uint32_t* out);
    uint32_t FromColorRef(COLORREF color) { return FromBgra(BgraFromColorRef(color)); }

private:
    class Matcher;
    Matcher& NearestMatcher();

    int bitCount_;
    int colorCount_;
    RGBQUAD colors_[256];
    GdiBgra decode_[256];
    std::unique_ptr<Matcher> matcher_;
};

// Raw pixel access within one row; x counts pixels from the row's left end.
uint32_t ReadPixelValue(const BYTE* row, int x, int bitCount);
void WritePixelValue(BYTE* row, int x, int bitCount, uint32_t value);
void ReadPixelValues(const BYTE* row, int x, int count, int bitCount, uint32_t* out);
// out[i] = pixel columns[i] of the row.
void GatherPixelValues(const BYTE* row, const int* columns, int count, int bitCount, uint32_t* out);
void WritePixelValues(BYTE* row, int x, int count, int bitCount, const uint32_t* values);
void FillPixelValues(BYTE* row, int x, int count, int bitCount, uint32_t value);

// Converts count pixels from one format to another (1:1), the conversion all DIB calls use.
void ConvertPixelRow(const BYTE* source, int sourceX, const PixelFormat& sourceFormat, BYTE* target,
                     int targetX, PixelFormat& targetFormat, int count);
