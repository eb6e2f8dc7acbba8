#include "image/NImageRotateByShear.h"

#include "image/NImage.h"
#include "image/ParallelRows.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// A size of the shears in whole pixels, or 0 when it would not fit a bitmap side.
uint32_t ShearSide(double value)
{
    return value >= 1 && value < static_cast<double>(kMaxDibBytes) ? static_cast<uint32_t>(value) : 0;
}

ShearGeometry Angles(double degrees)
{
    const double theta = degrees * kPi / 180;
    ShearGeometry g;
    g.t = std::tan(theta / 2);
    g.s = std::sin(theta);
    g.c = std::cos(theta);
    return g;
}

// Splits an offset into the whole pixels and the fraction that goes to the next pixel.
struct LineOffset
{
    int64_t whole;
    double fraction;
};

LineOffset SplitOffset(double x)
{
    const double whole = std::floor(x);
    return {static_cast<int64_t>(whole), x - whole};
}

// One line of a 24-bit shear: source pixel k lands at whole + k, blended with the one before it by the
// fraction (the first with the background); afterwards the positions up to the offset take the
// background, the first shifted pixel included.
template <class Read, class Write>
void ShearLine24(uint32_t count, uint32_t length, double offset, uint32_t background, Read&& read,
                 Write&& write)
{
    const LineOffset split = SplitOffset(offset);
    const double f = split.fraction;
    int carried[3];
    int back[3];
    for (int ch = 0; ch < 3; ++ch)
        carried[ch] = back[ch] = static_cast<int>(background >> (8 * ch) & 0xFF);
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t p = read(k);
        uint32_t out = 0;
        for (int ch = 0; ch < 3; ++ch)
        {
            const int value = static_cast<int>(p >> (8 * ch) & 0xFF);
            const int next = static_cast<int>(value * f + back[ch] * (1 - f));
            out |= static_cast<uint32_t>((carried[ch] + value - next) & 0xFF) << (8 * ch);
            carried[ch] = next;
        }
        const int64_t position = split.whole + k;
        if (position >= 0 && position < length)
            write(static_cast<uint32_t>(position), out);
    }
    const int64_t last = std::min<int64_t>(split.whole, int64_t(length) - 1);
    for (int64_t position = 0; position <= last; ++position)
        write(static_cast<uint32_t>(position), background);
}

// The 32-bit blend: the part of each channel that moves on to the next pixel, by the weight 1..255
// over 256. Two channels at a time in the halves of a word: a channel times 255 fits 16 bits.
inline uint32_t CarriedPart(uint32_t p, uint32_t weight)
{
    return (((p & 0x00FF00FFu) * weight >> 8) & 0x00FF00FFu) |
           ((((p >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u);
}

uint32_t WeightOf(double fraction)
{
    return static_cast<uint32_t>(fraction * 255 + 1);
}

// One line of a 32-bit shear over transparent black: the positions before the offset take 0, source
// pixel k lands at whole + k keeping what its neighbour before it carries over, the position after the
// last pixel takes the last carried part and the rest 0. Each channel stays within 0..255, so the
// words are added whole.
void ShearLine32(const uint32_t* source, uint32_t count, uint32_t* target, uint32_t length, double offset)
{
    const LineOffset split = SplitOffset(offset);
    const uint32_t weight = WeightOf(split.fraction);
    const int64_t start = std::clamp<int64_t>(split.whole, 0, length);
    const int64_t end = std::clamp<int64_t>(split.whole + count, 0, length);
    for (int64_t position = 0; position < start; ++position)
        target[position] = 0;
    for (int64_t position = start; position < end; ++position)
    {
        const int64_t k = position - split.whole;
        const uint32_t p = source[k];
        const uint32_t before = k > 0 ? source[k - 1] : 0;
        target[position] = p - CarriedPart(p, weight) + CarriedPart(before, weight);
    }
    int64_t rest = std::max(start, end);
    if (count > 0 && split.whole + count >= 0 && split.whole + count < length)
    {
        target[split.whole + count] = CarriedPart(source[count - 1], weight);
        rest = split.whole + count + 1;
    }
    for (int64_t position = rest; position < length; ++position)
        target[position] = 0;
}

// Pixel `position` of a 32-bit shear line, from the source line of `count` pixels shifted by the
// whole offset with the weight: what ShearLine32 writes there. Outside the source and its carried
// tail the pixels are 0, so one formula covers the head, the line and the tail.
inline uint32_t ShearedPixel32(const uint32_t* source, uint32_t count, int64_t whole, uint32_t weight,
                               int64_t position)
{
    const int64_t k = position - whole;
    const uint32_t p = k >= 0 && k < count ? source[k] : 0;
    const uint32_t before = k >= 1 && k <= count ? source[k - 1] : 0;
    return p - CarriedPart(p, weight) + CarriedPart(before, weight);
}

struct SplitOffsets
{
    std::vector<int64_t> whole;
    std::vector<uint32_t> weight;
};

template <class Offset> SplitOffsets SplitAll(uint32_t count, Offset&& offset)
{
    SplitOffsets all;
    all.whole.resize(count);
    all.weight.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const LineOffset split = SplitOffset(offset(i));
        all.whole[i] = split.whole;
        all.weight[i] = WeightOf(split.fraction);
    }
    return all;
}
// An uninitialised buffer of 32-bit pixels (every shear writes all of it), null without memory.
std::unique_ptr<uint32_t[]> MakeWords(uint32_t width, uint32_t height)
{
    if (!FitsDibBytes(width, height, 32))
        return nullptr;
    return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[size_t(width) * height]);
}

// A quarter or half turn of 32-bit words, in square tiles so that reads and writes stay in the cache.
// Counted in memory rows, target (x, y) takes source (sx(x, y), sy(x, y)).
template <class Map> bool TurnRgba(const RgbaPixels& source, bool swapsSides, RgbaPixels& result, Map&& from)
{
    const uint32_t w = swapsSides ? source.height : source.width;
    const uint32_t h = swapsSides ? source.width : source.height;
    auto words = MakeWords(w, h);
    if (!words)
        return false;
    constexpr uint32_t kTile = 64;
    const size_t sourceWords = source.stride / 4;
    for (uint32_t y0 = 0; y0 < h; y0 += kTile)
        for (uint32_t x0 = 0; x0 < w; x0 += kTile)
            for (uint32_t y = y0; y < std::min(h, y0 + kTile); ++y)
                for (uint32_t x = x0; x < std::min(w, x0 + kTile); ++x)
                {
                    uint32_t sx, sy;
                    from(x, y, sx, sy);
                    words[size_t(y) * w + x] = source.pixels[size_t(sy) * sourceWords + sx];
                }
    result = {words.release(), w, h, size_t(w) * 4};
    return true;
}
} // namespace

double ShearGeometry::RowOffset1(uint32_t row, uint32_t height) const
{
    const double d = t >= 0 ? double(row) : double(row) - height;
    return (d + 0.5) * t;
}

double ShearGeometry::ColumnOffset2(uint32_t column, uint32_t width) const
{
    const double d0 = s > 0 ? (double(width) - 1) * s : (double(width1) - width) * s;
    return d0 - column * s;
}

double ShearGeometry::RowOffset3(uint32_t row, uint32_t width) const
{
    const double h0 =
        s >= 0 ? -(double(width) - 1) * s * t : (1 - double(height2) - (double(width) - 1) * s) * t;
    return h0 + row * t;
}

ShearGeometry ShearGeometryFor24(double degrees, uint32_t width, uint32_t height)
{
    ShearGeometry g = Angles(degrees);
    g.width1 = ShearSide(width + std::trunc(std::fabs(g.t) * height));
    g.height2 = ShearSide(std::trunc(g.c * height + std::fabs(g.s) * width) + 1);
    g.width3 = ShearSide(std::trunc(std::fabs(g.s) * height + g.c * width) + 1);
    return g;
}

ShearGeometry ShearGeometryFor32(double degrees, uint32_t width, uint32_t height)
{
    ShearGeometry g = Angles(degrees);
    g.width1 = ShearSide(std::trunc(std::fabs(g.t) * height + 0.5) + width);
    g.height2 = ShearSide(std::trunc(std::fabs(g.s) * width + g.c * height + 0.5) + 1);
    g.width3 = ShearSide(std::trunc(std::fabs(g.s) * height + g.c * width) + 1);
    return g;
}

template <class T> void NImageRotateByShear<T>::ClearImage(T* buffer, ShearSize size, uint32_t color)
{
    const size_t stride = StrideOf(ShearWidth(size));
    for (uint32_t x = 0; x < ShearWidth(size); ++x)
        for (uint32_t y = 0; y < ShearHeight(size); ++y)
            WritePixel(buffer, size, x, y, color, stride);
}

template <class T>
T* NImageRotateByShear<T>::TurnInto(const T* source, ShearSize size, int bitCount, size_t stride, Turn turn)
{
    const uint32_t w = ShearWidth(size);
    const uint32_t h = ShearHeight(size);
    const ShearSize turned = turn == Turn::Half || turn == Turn::None ? size : MakeShearSize(h, w);
    T* target = AllocateImage(turned);
    if (!target)
        return nullptr;
    const size_t targetStride = StrideOf(ShearWidth(turned));
    ForEachStaticBlock(h, w,
                       [&](size_t, size_t begin, size_t end)
                       {
                           for (uint32_t y = static_cast<uint32_t>(begin); y < end; ++y)
                               for (uint32_t x = 0; x < w; ++x)
                               {
                                   const uint32_t color = ReadPixel(source, size, x, y, bitCount, stride);
                                   switch (turn)
                                   {
                                   case Turn::None:
                                       WritePixel(target, turned, x, y, color, targetStride);
                                       break;
                                   case Turn::Right:
                                       WritePixel(target, turned, y, w - 1 - x, color, targetStride);
                                       break;
                                   case Turn::Half:
                                       WritePixel(target, turned, w - 1 - x, h - 1 - y, color, targetStride);
                                       break;
                                   case Turn::Left:
                                       WritePixel(target, turned, h - 1 - y, x, color, targetStride);
                                       break;
                                   }
                               }
                       });
    return target;
}

template <class T>
T* NImageRotateByShear<T>::TurnRight(const T* source, ShearSize size, int bitCount, size_t stride)
{
    return TurnInto(source, size, bitCount, stride, Turn::Right);
}

template <class T>
T* NImageRotateByShear<T>::TurnHalf(const T* source, ShearSize size, int bitCount, size_t stride)
{
    return TurnInto(source, size, bitCount, stride, Turn::Half);
}

template <class T>
T* NImageRotateByShear<T>::TurnLeft(const T* source, ShearSize size, int bitCount, size_t stride)
{
    return TurnInto(source, size, bitCount, stride, Turn::Left);
}

template <class T>
T* NImageRotateByShear<T>::CopyAs24(const T* source, ShearSize size, int bitCount, size_t stride)
{
    return TurnInto(source, size, bitCount, stride, Turn::None);
}

template <class T>
T* NImageRotateByShear<T>::RotateThreeShears(const T* source, ShearSize size, int bitCount, size_t stride,
                                             double degrees, uint32_t background, ShearSize* resultSize)
{
    const uint32_t w = ShearWidth(size);
    const uint32_t h = ShearHeight(size);
    const ShearGeometry g = ShearGeometryFor24(degrees, w, h);
    if (!g.width1 || !g.height2 || !g.width3 || !FitsDibBytes(g.width1, h, 24) ||
        !FitsDibBytes(g.width1, g.height2, 24) || !FitsDibBytes(g.width3, g.height2, 24))
        return nullptr;

    // Shear 1: rows across, in parallel.
    const ShearSize size1 = MakeShearSize(g.width1, h);
    T* shear1 = AllocateImage(size1);
    if (!shear1)
        return nullptr;
    const size_t stride1 = StrideOf(g.width1);
    ClearImage(shear1, size1, background);
    ForEachStaticBlock(
        h, g.width1,
        [&](size_t, size_t begin, size_t end)
        {
            for (uint32_t i = static_cast<uint32_t>(begin); i < end; ++i)
                ShearLine24(
                    w, g.width1, g.RowOffset1(i, h), background,
                    [&](uint32_t k) { return ReadPixel(source, size, k, i, bitCount, stride); },
                    [&](uint32_t x, uint32_t color) { WritePixel(shear1, size1, x, i, color, stride1); });
        });

    // Shear 2: columns up or down.
    const ShearSize size2 = MakeShearSize(g.width1, g.height2);
    T* shear2 = AllocateImage(size2);
    if (!shear2)
    {
        FreeImage(shear1, size1);
        return nullptr;
    }
    ClearImage(shear2, size2, background);
    for (uint32_t i = 0; i < g.width1; ++i)
        ShearLine24(
            h, g.height2, g.ColumnOffset2(i, w), background,
            [&](uint32_t k) { return ReadPixel(shear1, size1, i, k, 24, stride1); },
            [&](uint32_t y, uint32_t color) { WritePixel(shear2, size2, i, y, color, stride1); });
    FreeImage(shear1, size1);

    // Shear 3: rows across into the result.
    const ShearSize size3 = MakeShearSize(g.width3, g.height2);
    T* result = AllocateImage(size3);
    if (!result)
    {
        FreeImage(shear2, size2);
        return nullptr;
    }
    const size_t stride3 = StrideOf(g.width3);
    ClearImage(result, size3, background);
    for (uint32_t j = 0; j < g.height2; ++j)
        ShearLine24(
            g.width1, g.width3, g.RowOffset3(j, w), background,
            [&](uint32_t k) { return ReadPixel(shear2, size2, k, j, 24, stride1); },
            [&](uint32_t x, uint32_t color) { WritePixel(result, size3, x, j, color, stride3); });
    FreeImage(shear2, size2);
    *resultSize = size3;
    return result;
}

template class NImageRotateByShear<unsigned char>;

uint32_t NImageRotateByShearBYTE::ReadPixel(const BYTE* buffer, ShearSize, uint32_t x, uint32_t y,
                                            int bitCount, size_t stride)
{
    const BYTE* row = buffer + static_cast<size_t>(y) * stride;
    auto fromPalette = [this](unsigned index)
    { return uint32_t(palette[index][2]) << 16 | uint32_t(palette[index][1]) << 8 | palette[index][0]; };
    switch (bitCount)
    {
    case 1:
        return fromPalette(row[x / 8] >> (7 - x % 8) & 1);
    case 4:
        return fromPalette(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    case 8:
        return fromPalette(row[x]);
    case 16:
    {
        const unsigned word = row[2 * x] | unsigned(row[2 * x + 1]) << 8;
        auto widen = [](unsigned v) { return (v * 255 + 15) / 31; };
        return widen(word >> 10 & 31) << 16 | widen(word >> 5 & 31) << 8 | widen(word & 31);
    }
    case 24:
        return uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
    case 32:
        return uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x];
    default:
        return 0;
    }
}

void NImageRotateByShearBYTE::WritePixel(BYTE* buffer, ShearSize, uint32_t x, uint32_t y, uint32_t color,
                                         size_t stride)
{
    BYTE* p = buffer + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x);
    p[0] = static_cast<BYTE>(color);
    p[1] = static_cast<BYTE>(color >> 8);
    p[2] = static_cast<BYTE>(color >> 16);
}

size_t NImageRotateByShearBYTE::StrideOf(uint32_t width) const
{
    return static_cast<size_t>(DibStride(width, 24));
}

BYTE* NImageRotateByShearBYTE::AllocateImage(ShearSize size)
{
    if (!FitsDibBytes(ShearWidth(size), ShearHeight(size), 24))
        return nullptr;
    // Zeroed, so that the row padding is zero as in every bitmap.
    return new (std::nothrow) BYTE[StrideOf(ShearWidth(size)) * ShearHeight(size)]();
}

BYTE* NImageRotateByShearBYTE::CopyImage(const BYTE* buffer, ShearSize size)
{
    BYTE* copy = AllocateImage(size);
    if (copy)
        std::memcpy(copy, buffer, StrideOf(ShearWidth(size)) * ShearHeight(size));
    return copy;
}

void NImageRotateByShearBYTE::FreeImage(BYTE* buffer, ShearSize)
{
    delete[] buffer;
}

void NImageRotateByShearBYTE::ClearImage(BYTE* buffer, ShearSize size, uint32_t color)
{
    const uint32_t w = ShearWidth(size);
    const size_t stride = StrideOf(w);
    ForEachStaticBlock(ShearHeight(size), w,
                       [&](size_t, size_t begin, size_t end)
                       {
                           for (size_t y = begin; y < end; ++y)
                               for (uint32_t x = 0; x < w; ++x)
                                   WritePixel(buffer, size, x, static_cast<uint32_t>(y), color, stride);
                       });
}

bool TurnRgbaRight(const RgbaPixels& source, RgbaPixels& result)
{
    const uint32_t w = source.width;
    // Source (x, y) goes to (y, w - 1 - x).
    return TurnRgba(source, true, result,
                    [w](uint32_t x, uint32_t y, uint32_t& sx, uint32_t& sy)
                    {
                        sx = w - 1 - y;
                        sy = x;
                    });
}

bool TurnRgbaHalf(const RgbaPixels& source, RgbaPixels& result)
{
    const uint32_t w = source.width;
    const uint32_t h = source.height;
    return TurnRgba(source, false, result,
                    [w, h](uint32_t x, uint32_t y, uint32_t& sx, uint32_t& sy)
                    {
                        sx = w - 1 - x;
                        sy = h - 1 - y;
                    });
}

bool TurnRgbaLeft(const RgbaPixels& source, RgbaPixels& result)
{
    const uint32_t h = source.height;
    // Source (x, y) goes to (h - 1 - y, x).
    return TurnRgba(source, true, result,
                    [h](uint32_t x, uint32_t y, uint32_t& sx, uint32_t& sy)
                    {
                        sx = y;
                        sy = h - 1 - x;
                    });
}

bool RotateRgbaThreeShears(const RgbaPixels& source, double degrees, NImage& result)
{
    const uint32_t w = source.width;
    const uint32_t h = source.height;
    const ShearGeometry g = ShearGeometryFor32(degrees, w, h);
    if (!g.width1 || !g.height2 || !g.width3 || !FitsDibBytes(g.width3, g.height2, 32) ||
        !result.Create(int(g.width3), int(g.height2), 32, 0))
        return false;
    const size_t sourceWords = source.stride / 4;
    const SplitOffsets rows1 = SplitAll(h, [&](uint32_t i) { return g.RowOffset1(i, h); });
    const SplitOffsets columns2 = SplitAll(g.width1, [&](uint32_t i) { return g.ColumnOffset2(i, w); });
    // Pixel (column c, row k) of the first shear, straight from the source row.
    auto shear1 = [&](int64_t k, uint32_t c) -> uint32_t
    {
        if (k < 0 || k >= h)
            return 0;
        return ShearedPixel32(source.pixels + size_t(k) * sourceWords, w, rows1.whole[k], rows1.weight[k], c);
    };
    uint32_t* target = reinterpret_cast<uint32_t*>(result.pixels);
    // The three shears in one pass over the rows of the result, without the two intermediate pictures
    // of the size of the result: row y of the vertical shear needs, in each column, the pixel of the
    // first shear that lands there and the one below it, which is what the row before took.
    ForEachStaticBlock(g.height2, size_t(g.width1) * 4,
                       [&](size_t, size_t begin, size_t end)
                       {
                           std::vector<uint32_t> below(g.width1);
                           std::vector<uint32_t> row2(g.width1);
                           for (uint32_t c = 0; c < g.width1; ++c)
                               below[c] = shear1(int64_t(begin) - 1 - columns2.whole[c], c);
                           for (size_t y = begin; y < end; ++y)
                           {
                               for (uint32_t c = 0; c < g.width1; ++c)
                               {
                                   const uint32_t p = shear1(int64_t(y) - columns2.whole[c], c);
                                   const uint32_t weight = columns2.weight[c];
                                   row2[c] = p - CarriedPart(p, weight) + CarriedPart(below[c], weight);
                                   below[c] = p;
                               }
                               ShearLine32(row2.data(), g.width1, target + y * g.width3, g.width3,
                                           g.RowOffset3(uint32_t(y), w));
                           }
                       });
    return true;
}
