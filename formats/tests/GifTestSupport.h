#pragma once
// GIF files put together block by block for the reader tests, with image data of literal codes
// (an independent encoder), and access to the bands of a loaded animation strip.
#include "FormatTestSupport.h"
#include "LzwTestSupport.h"

#include <string>
#include <vector>

namespace formattest
{
struct GifFrameSpec
{
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    bool interlaced = false;
    std::vector<uint32_t> localTable; // 0xRRGGBB; none when empty
    bool control = true;
    int delay = 10;
    int disposal = 0;
    int transparent = -1;
    std::vector<int> indexes; // top-down
    int minimum = 0;          // the LZW minimum code size; 0 takes it from the colour table
    std::string rawData;      // the image data itself, when not empty
};

struct GifSpec
{
    std::string signature = "GIF89a";
    int width = 4;
    int height = 3;
    std::vector<uint32_t> globalTable; // none when empty
    int noTableExponent = 7;           // the size exponent of the screen's packed byte without a table
    int background = 0;
    std::string beforeFrames; // further blocks after the global table
    std::vector<GifFrameSpec> frames;
    bool trailer = true;
};

// The size exponent of a table: 2^(e + 1) entries hold it.
inline int TableExponent(size_t entries)
{
    int e = 0;
    while ((size_t(2) << e) < entries)
        ++e;
    return e;
}

inline std::string ColorTable(const std::vector<uint32_t>& colors)
{
    std::string s;
    const size_t entries = size_t(2) << TableExponent(colors.size());
    for (size_t i = 0; i < entries; ++i)
    {
        const uint32_t c = i < colors.size() ? colors[i] : 0;
        s += std::string{char(c >> 16), char(c >> 8), char(c)};
    }
    return s;
}

// Rows in the order an interlaced image stores them.
inline std::vector<int> InterlacedRows(int height)
{
    std::vector<int> order;
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int row = starts[pass]; row < height; row += steps[pass])
            order.push_back(row);
    return order;
}

// Image data of literal codes, a clear code every 1000 of them.
inline std::string LiteralData(int minimum, const std::vector<int>& indexes)
{
    const int clear = 1 << minimum;
    std::vector<int> codes = {clear};
    int since = 0;
    for (int index : indexes)
    {
        if (++since == 1000)
        {
            codes.push_back(clear);
            since = 0;
        }
        codes.push_back(index);
    }
    codes.push_back(clear + 1);
    return FrameData(minimum, codes);
}

inline std::string BuildGif(const GifSpec& g)
{
    std::string s = g.signature + Le16(uint16_t(g.width)) + Le16(uint16_t(g.height));
    if (!g.globalTable.empty())
        s += char(0xF0 | TableExponent(g.globalTable.size())) + std::string(1, char(g.background)) + '\0' +
             ColorTable(g.globalTable);
    else
        s += char(0x70 | g.noTableExponent) + std::string(1, char(g.background)) + '\0';
    s += g.beforeFrames;
    for (const GifFrameSpec& f : g.frames)
    {
        if (f.control)
            s += std::string("\x21\xF9\x04", 3) + char((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)) +
                 Le16(uint16_t(f.delay)) + char(f.transparent >= 0 ? f.transparent : 0) + '\0';
        s += ',' + Le16(uint16_t(f.left)) + Le16(uint16_t(f.top)) + Le16(uint16_t(f.width)) +
             Le16(uint16_t(f.height));
        const std::vector<uint32_t>& table = f.localTable.empty() ? g.globalTable : f.localTable;
        BYTE packed = f.interlaced ? 0x40 : 0;
        if (!f.localTable.empty())
            packed = BYTE(packed | 0x80 | TableExponent(f.localTable.size()));
        s += char(packed);
        if (!f.localTable.empty())
            s += ColorTable(f.localTable);
        if (!f.rawData.empty())
        {
            s += f.rawData;
            continue;
        }
        const int tableBits = table.empty() ? 8 : TableExponent(table.size()) + 1;
        const int minimum = f.minimum ? f.minimum : std::max(2, tableBits);
        std::vector<int> ordered = f.indexes;
        if (f.interlaced)
        {
            ordered.clear();
            for (int row : InterlacedRows(f.height))
                ordered.insert(ordered.end(), f.indexes.begin() + row * f.width,
                               f.indexes.begin() + (row + 1) * f.width);
        }
        s += LiteralData(minimum, ordered);
    }
    if (g.trailer)
        s += ';';
    return s;
}

// A frame of one index everywhere.
inline std::vector<int> Filled(int width, int height, int index)
{
    return std::vector<int>(size_t(width) * size_t(height), index);
}

// The colour (0xRRGGBB) at (x, y) of band k of a loaded strip, counted from the band's top.
inline uint32_t BandColor(const NImage& strip, int bandHeight, int band, int x, int y)
{
    const BYTE* row = strip.pixels + size_t(band * bandHeight + bandHeight - 1 - y) * strip.stride;
    if (strip.bitCount == 24)
    {
        const BYTE* p = row + 3 * size_t(x);
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    unsigned index;
    if (strip.bitCount == 4)
        index = x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
    else if (strip.bitCount == 1)
        index = (row[x / 8] >> (7 - x % 8)) & 1;
    else
        index = row[x];
    const RGBTRIPLE& e = strip.palette[index];
    return uint32_t(e.rgbtRed) << 16 | uint32_t(e.rgbtGreen) << 8 | e.rgbtBlue;
}

inline std::vector<uint32_t> BandColors(const NImage& strip, int width, int bandHeight, int band)
{
    std::vector<uint32_t> colors;
    for (int y = 0; y < bandHeight; ++y)
        for (int x = 0; x < width; ++x)
            colors.push_back(BandColor(strip, bandHeight, band, x, y));
    return colors;
}
} // namespace formattest
