/*
 * Reduces a picture to 64-bit hashes and measures how alike two pictures are, from the hashes or
 * byte by byte. The average, difference and DCT hashes first go through GreyGrid, which shrinks
 * the picture to a few grey pixels. The histogram hash instead draws the picture's histograms as a
 * chart and takes the average hash of that chart, so a change to DrawHistograms or
 * ComputeAverageHash changes it too. ComputeHistogramHash may convert its own picture in place,
 * and CompareSimilarity and FindMatchingRows may convert both; IsFullMatch and IsIdentical only
 * read.
 */
#include "image/NImageHash.h"
#include "image/NImage.h"
#include "image/NPainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr std::array<uint8_t, 256> kBitCounts = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = uint8_t((i & 1) + ((i >> 1) & 1) + ((i >> 2) & 1) + ((i >> 3) & 1) + ((i >> 4) & 1) +
                               ((i >> 5) & 1) + ((i >> 6) & 1) + ((i >> 7) & 1));
    return t;
}();

BYTE Grey(const BYTE* bgr)
{
    // The weights add up to 256, so white stays white: (256 * 255 + 128) >> 8 = 255.
    return BYTE((29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2] + 128) >> 8);
}

// The picture drawn at drawWidth x drawHeight into the corner of a black 24-bit grid, and that
// grid as an 8-bit grey image.
bool GreyGrid(const NImage& picture, int gridWidth, int gridHeight, int drawWidth, int drawHeight, NImage& grey)
{
    NImage grid(gridWidth, gridHeight, 24, 0);
    if (!grid.valid)
        return false;
    // When the grid is wider than the drawing, the columns to the right of it stay black; the
    // difference hash relies on this for its ninth column.
    picture.BltImageFiltered(grid.dc, 0, 0, drawWidth, drawHeight, 0);
    BYTE palette[256 * 3];
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = BYTE(i);
    if (!grey.Create(gridWidth, gridHeight, 8, 0, palette) || grey.bitCount != 8)
        return false;
    for (int r = 0; r < gridHeight; ++r)
    {
        const BYTE* src = grid.Row(r);
        BYTE* dst = grey.Row(r);
        for (int x = 0; x < gridWidth; ++x)
            dst[x] = Grey(src + x * 3);
    }
    return true;
}

// x86's truncating conversion: out-of-range and NaN values give the lowest int instead of
// undefined behaviour, as the stored hashes were made with it.
int TruncateFloat(float v)
{
    // The lower bound is the next float below -2^31, so -2^31 itself still converts. NaN fails
    // both comparisons, and the negation sends it to the lowest int as well.
    if (!(v > -2147483904.0f && v < 2147483648.0f))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The share of equal bytes over an integer hundredth of all bytes, so it may pass 100 before the clamp.
int EqualPercent(long equal, long bytes)
{
    // With 150 bytes the hundredth is 1, so 90 equal bytes give 90, not 60. Below 100 bytes it
    // would be 0, and the plain ratio is used; no bytes at all count as 100.
    long hundredth = bytes / 100;
    if (hundredth == 0)
        return equal == bytes ? 100 : int(100.0f * float(equal) / float(std::max(bytes, 1L)));
    float p = float(equal) / float(hundredth);
    return int(std::clamp(p, 0.0f, 100.0f));
}
} // namespace

void HashSimilarityPercent(uint64_t a, uint64_t b, int* percent)
{
    uint64_t x = a ^ b;
    int d = 0;
    for (int i = 0; i < 8; ++i)
        d += kBitCounts[(x >> (8 * i)) & 0xFF];
    // Equal hashes give 100, and one differing bit gives 63 * 100 / 64 = 98.4, cut to 98.
    if (percent)
        *percent = int((64 - d) * 100.0 * 0.015625);
}

bool HistogramBinHash(const int* h, uint64_t* hash)
{
    if (!h || !hash)
        return false;
    BYTE v[64];
    unsigned sum = 0;
    // Each average keeps only its low byte: four bins summing to 1200 average 300, which is held
    // as 44.
    for (int k = 0; k < 64; ++k)
    {
        // Signed 32-bit sums as stored hashes were made with, wrapping instead of overflowing.
        auto s = int32_t(uint32_t(h[4 * k]) + uint32_t(h[4 * k + 1]) + uint32_t(h[4 * k + 2]) + uint32_t(h[4 * k + 3]));
        v[k] = BYTE(s / 4);
        sum += v[k];
    }
    // The mean is rounded down and a value equal to it sets its bit, so a flat histogram gives all
    // ones.
    unsigned mean = sum >> 6;
    uint64_t out = 0;
    for (int k = 0; k < 64; ++k)
        if (v[k] >= mean)
            out |= uint64_t(1) << (63 - k);
    *hash = out;
    return true;
}

bool DrawHistograms(HDC dc, int left, int height, const int* red, const int* green, const int* blue,
                    const int* luma, unsigned cap)
{
    if (!red && !green && !blue && !luma)
        return false;
    static const int kZero[256] = {};
    struct Curve
    {
        const int* counts;
        COLORREF color;
    };
    // A COLORREF holds blue in its high byte and red in its low one. The array order is the
    // drawing order, so luma lies on top.
    const Curve curves[4] = {{red, 0x2532E3}, {green, 0x4FA44B}, {blue, 0xF69E06}, {luma, 0xFBFBFB}};
    int copies[4][256];
    for (int i = 0; i < 4; ++i)
        std::memcpy(copies[i], curves[i].counts ? curves[i].counts : kZero, sizeof(copies[i]));

    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != Ok)
        return true;
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    NPainter painter(graphics);
    // A count equal to cap reaches y = 0 and a larger one goes above it: with height 256 and cap
    // 512, a count of 128 gives 256 - 64 = 192. A cap of 0 makes the scale infinite, and a count
    // of 0 times it NaN, which is why the points go through TruncateFloat.
    float s = float(height) / float(cap);
    for (int c = 0; c < 4; ++c)
    {
        if (!curves[c].counts)
            continue;
        // 256 curve points, two on the base line and the first one again to close the outline.
        POINT points[259];
        for (int i = 0; i < 256; ++i)
            points[i] = POINT{left + i, TruncateFloat(float(height) - float(copies[c][i]) * s)};
        points[256] = POINT{left + 256, height};
        points[257] = POINT{left + 1, height};
        points[258] = points[0];
        painter.FillPolygon(points, 259, curves[c].color, 220);
    }
    GdipDeleteGraphics(graphics);
    return true;
}

bool NImage::ComputeAverageHash(uint64_t* hash) const
{
    NImage grey;
    if (!hash || !GreyGrid(*this, 8, 8, 8, 8, grey))
        return false;
    unsigned sum = 0;
    // Rows of 8 one-byte pixels need no padding, so the grid can be read as 64 consecutive bytes.
    for (int k = 0; k < 64; ++k)
        sum += grey.pixels[k];
    unsigned mean = sum / 64;
    uint64_t out = 0;
    for (int k = 0; k < 64; ++k)
        if (grey.pixels[k] >= mean)
            out |= uint64_t(1) << (63 - k);
    *hash = out;
    return true;
}

bool NImage::ComputeDifferenceHash(uint64_t* hash) const
{
    NImage grey;
    if (!hash || !GreyGrid(*this, 9, 8, 8, 8, grey))
        return false;
    // The first 72 bytes of the grid's memory, taken as rows of 9 although the rows are 12 apart.
    const BYTE* v = grey.pixels;
    uint64_t out = 0;
    // The shift drops by 9 a row: row 0 uses bits 63 to 56, row 1 bits 54 to 47. In row 7, j = 1
    // gives 63 - 1 - 63 = -1, which wraps to 63, a bit shared with row 0 through the OR.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            if (v[9 * i + j] >= v[9 * i + j + 1])
                out |= uint64_t(1) << (((63 - j - 9 * i) % 64 + 64) % 64);
    *hash = out;
    return true;
}

bool NImage::ComputeDctHash(uint64_t* hash) const
{
    NImage grey;
    if (!hash || !GreyGrid(*this, 32, 32, 32, 32, grey))
        return false;
    const BYTE* g = grey.pixels;
    double c[8][32];
    // The cosine for frequency u at pixel x, cos((2x + 1) * u * pi / 64), serves both directions.
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 32; ++x)
        {
            float t = float(2 * x + 1) * 0.015625f * float(u);
            c[u][x] = std::cos(double(t) * M_PI);
        }
    double S[64];
    double total = 0;
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v)
        {
            // Starting at 1 raises each coefficient and the mean alike by 0.25. The mean includes
            // the constant term S[0]: an even grey g gives S[0] near 256g and a mean near 4g, so
            // only bit 63 is set.
            double acc = 1.0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    acc += (c[v][x] * c[u][y]) * g[32 * y + x];
            S[8 * u + v] = acc * 0.25;
            total += S[8 * u + v];
        }
    double mean = total * 0.015625;
    uint64_t out = 0;
    for (int k = 0; k < 64; ++k)
        if (S[k] >= mean)
            out |= uint64_t(1) << (63 - k);
    *hash = out;
    return true;
}

bool NImage::ComputeHistogramHash(uint64_t* hash, uint64_t* binHash)
{
    if (bitCount < 24)
        ConvertBitDepth(24, 0);
    // Zeroed because ComputeHistograms writes nothing for a picture it cannot read.
    int red[256] = {}, green[256] = {}, blue[256] = {}, luma[256] = {};
    unsigned cap = ComputeHistograms(red, green, blue, luma);
    uint64_t bins = 0;
    HistogramBinHash(luma, &bins);
    if (binHash)
        *binHash = bins;
    NImage chart(256, 256, 24, 0);
    if (chart.valid)
    {
        DrawHistograms(chart.dc, 0, 256, red, green, blue, luma, cap);
            uint64_t h = 0;
        // If the chart cannot be made or hashed, *hash keeps its former value and the result is
        // still true.
        if (hash && chart.ComputeAverageHash(&h))
            *hash = h;
    }
    return true;
}

bool NImage::CompareSimilarity(NImage& other, int* percent, bool exactOnly)
{
    if (!valid || !other.valid || !percent)
        return false;
    if (!ConvertBitDepth(24, 0) || !other.ConvertBitDepth(24, 0) || bitCount != 24 || other.bitCount != 24)
        return false;
    // Only the other picture is resized, and it keeps the new size after the call.
    if ((other.width != width || other.height != height) && !other.Resize(width, height, 0, false))
        return false;
    if (other.width != width || other.height != height)
        return false;
    long bytes = long(width) * height * 3, equal = 0;
    for (int r = 0; r < height; ++r)
    {
        const BYTE* a = Row(r);
        const BYTE* b = other.Row(r);
        for (int i = 0; i < width * 3; ++i)
            equal += a[i] == b[i];
    }
    *percent = EqualPercent(equal, bytes);
    if (*percent > 80 || exactOnly)
        return true;
    // The second pass accepts a difference of up to 5 a byte, so 100 matches 95 to 105. Equal
    // bytes count again, so the percentage cannot fall.
    long near = 0;
    for (int r = 0; r < height; ++r)
    {
        const BYTE* a = Row(r);
        const BYTE* b = other.Row(r);
        for (int i = 0; i < width * 3; ++i)
            near += b[i] >= std::max(0, a[i] - 5) && b[i] <= std::min(255, a[i] + 5);
    }
    *percent = EqualPercent(near, bytes);
    return true;
}

// Slides the other picture along this one and stops at the first offset that reaches the
// threshold, not the best one. At offset i, rows i and up here meet rows 0 and up there. Without a
// match *row is 0 and *percent belongs to the last offset tried.
bool NImage::FindMatchingRows(NImage& other, int startColumn, int columns, int threshold, int* row, int* percent)
{
    if (row)
        *row = 0;
    if (!valid || !other.valid || other.width != width || other.height != height)
        return false;
    if (!ConvertBitDepth(24, 0) || !other.ConvertBitDepth(24, 0) || bitCount != 24 || other.bitCount != 24)
        return false;
    // The column range is kept inside the picture.
    startColumn = std::max(startColumn, 0);
    // A start at or past the right edge leaves no columns and fails below.
    columns = std::min(columns, width - startColumn);
    if (columns <= 0)
        return false;
    for (int i = 0; i < height; ++i)
    {
        int rows = height - i;
        long equal = 0, bytes = long(columns) * rows * 3;
        for (int r = 0; r < rows; ++r)
        {
            const BYTE* a = Row(i + r) + startColumn * 3;
            const BYTE* b = other.Row(r) + startColumn * 3;
            for (int k = 0; k < columns * 3; ++k)
                equal += a[k] == b[k];
        }
        double p = std::clamp(equal / (double(bytes) / 100.0), 0.0, 100.0);
        if (percent)
            *percent = int(p);
        // A complete match is accepted even when the threshold is above 100.
        if (int(p) >= threshold || equal == bytes)
        {
            if (row)
                *row = i;
            return true;
        }
    }
    return false;
}

bool NImage::IsFullMatch(const NImage& other) const
{
    if (!valid || !other.valid || bitCount != 24 || other.bitCount != 24 || width != other.width ||
        height != other.height)
        return false;
    long equal = 0;
    for (int r = 0; r < height; ++r)
    {
        const BYTE* a = Row(r);
        const BYTE* b = other.Row(r);
        for (int i = 0; i < width * 3; ++i)
            equal += a[i] == b[i];
    }
    // EqualPercent can reach 100 before every byte agrees: of 1080 bytes, 1000 equal ones are
    // enough. IsIdentical is the strict test.
    return EqualPercent(equal, long(width) * height * 3) == 100;
}

bool NImage::IsIdentical(const NImage& other) const
{
    if (!valid || !other.valid || bitCount != 24 || other.bitCount != 24 || width != other.width ||
        height != other.height)
        return false;
    // Compared row by row, so that only pixel bytes count and not any padding between rows.
    for (int r = 0; r < height; ++r)
        if (std::memcmp(Row(r), other.Row(r), size_t(width) * 3) != 0)
            return false;
    return true;
}
