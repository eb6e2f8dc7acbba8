#pragma once
// Small pictures for the depth, flip and turn tests: a grid of raw pixel values in screen order (top row
// first) written into and read out of an NImage of any depth.
#include "image/NImage.h"

#include "platform/gdi/PixelFormats.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

// Raw values: a palette index (1 to 8 bits), the 16-bit word, 0xRRGGBB (24 bits), the BGRA word (32 bits).
struct PixelGrid
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> values;

    uint32_t At(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
    uint32_t& At(int x, int y) { return values[static_cast<size_t>(y) * width + x]; }
    bool operator==(const PixelGrid&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const PixelGrid& grid)
{
    os << grid.width << "x" << grid.height << " {";
    for (int y = 0; y < grid.height; ++y)
    {
        os << (y ? " / " : "");
        for (int x = 0; x < grid.width; ++x)
            os << (x ? " " : "") << std::hex << grid.At(x, y) << std::dec;
    }
    return os << "}";
}

inline PixelGrid EmptyGrid(int width, int height)
{
    return PixelGrid{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)};
}

// A picture without symmetries whose values use every bit of the depth.
inline PixelGrid SampleGrid(int bits, int width, int height)
{
    PixelGrid grid = EmptyGrid(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t id = static_cast<uint32_t>(y * width + x);
            uint32_t v = 0;
            switch (bits)
            {
            case 1:
                v = (id * 0x9E3779B1u >> 16) & 1;
                break;
            case 4:
                v = (id * 7 + 3) % 16;
                break;
            case 8:
                v = (id * 37 + 11) % 256;
                break;
            case 16:
                v = ((id * 5 + 2) % 32) << 10 | ((id * 11 + 1) % 32) << 5 | (id * 3 + 1) % 32;
                break;
            case 24:
                v = (id * 40503u + 12345u) & 0xFFFFFF;
                break;
            default:
                v = id * 2654435761u + 0x01020304u;
                break;
            }
            grid.At(x, y) = v;
        }
    return grid;
}

// 256 red, green, blue triples, all entries different.
inline std::vector<BYTE> SamplePalette()
{
    std::vector<BYTE> rgb(768);
    for (int i = 0; i < 256; ++i)
    {
        rgb[3 * i] = static_cast<BYTE>(i);
        rgb[3 * i + 1] = static_cast<BYTE>(255 - i);
        rgb[3 * i + 2] = static_cast<BYTE>((i * 7 + 50) % 256);
    }
    return rgb;
}

inline uint32_t ReadValue(const NImage& image, int x, int y)
{
    return ReadPixelValue(image.Row(image.height - 1 - y), x, image.bitCount);
}

inline PixelGrid ReadGrid(const NImage& image)
{
    PixelGrid grid = EmptyGrid(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            grid.At(x, y) = ReadValue(image, x, y);
    return grid;
}

// A zero-padded image of the grid; depths up to 8 take the palette (SamplePalette when null).
inline bool MakeImage(NImage& image, int bits, const PixelGrid& grid, const BYTE* palette = nullptr)
{
    const std::vector<BYTE> sample = SamplePalette();
    if (!image.Create(grid.width, grid.height, bits, 0, palette ? palette : sample.data()))
        return false;
    for (int r = 0; r < image.height; ++r)
        std::fill_n(image.Row(r), image.stride, 0);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x)
            WritePixelValue(image.Row(image.height - 1 - y), x, bits, grid.At(x, y));
    return true;
}

// The bits after the last pixel of every row are zero.
inline bool PaddingIsZero(const NImage& image)
{
    const size_t used = static_cast<size_t>(image.width) * image.bitCount;
    for (int r = 0; r < image.height; ++r)
    {
        const BYTE* row = image.Row(r);
        for (size_t bit = used; bit < static_cast<size_t>(image.stride) * 8; ++bit)
            if (row[bit / 8] & (0x80 >> (bit % 8)))
                return false;
    }
    return true;
}

// The colour of a raw value as 0xRRGGBB: palette entries for indexed depths, 5-bit channels widened as GDI
// widens them (the high bits replicated).
inline uint32_t ColorOf(const NImage& image, uint32_t value)
{
    if (image.bitCount <= 8)
    {
        const RGBTRIPLE& e = image.palette[value];
        return (uint32_t(e.rgbtRed) << 16) | (uint32_t(e.rgbtGreen) << 8) | e.rgbtBlue;
    }
    if (image.bitCount == 16)
    {
        auto widen = [](uint32_t v) { return (v << 3) | (v >> 2); };
        return widen((value >> 10) & 31) << 16 | widen((value >> 5) & 31) << 8 | widen(value & 31);
    }
    return value & 0xFFFFFF;
}
