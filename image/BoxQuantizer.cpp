/*
 * Turns rows of 16, 24 or 32-bit pixels into 8-bit indexes plus a palette of 256 colours, in two
 * passes over the pixels. The first pass counts them in a histogram of 32768 cells, 5 bits per
 * channel; the counts then steer the cutting of the colour cube into boxes, whose midpoints become
 * the palette. The second pass dithers the pixels against that palette and caches nearest indexes
 * in the same histogram cells. Each step uses what the one before left behind, so the order is
 * Init, CountPixels, BuildBoxPalette, DitherToPalette8, WritePalette.
 */
#include "image/BoxQuantizer.h"

#include "image/ErrorDiffusion.h"

#include <cstdint>
#include <memory>
#include <new>

namespace
{
constexpr int kCellCount = 32768;
// Ceiling for a cell's count and for a box's weight, so boxes with more pixels than this rank as
// equals when the next one to cut is chosen.
constexpr uint32_t kCountLimit = 65535;

struct HistogramCell
{
    // -1 until a colour of this cell has been looked up; 0 is a valid palette index and can't
    // serve as the empty mark.
    int32_t cachedIndex;
    uint32_t count;
};

// Bounds in 5-bit units, inclusive; an empty box has every minimum above its maximum.
struct ColorBox
{
    int redMin, redMax, greenMin, greenMax, blueMin, blueMax;
    // Means over the pixels counted in the box, truncated to whole 5-bit units.
    int redMean, greenMean, blueMean;
    // Rank for cutting: 0 for an empty box, 1 for a single cell, otherwise the pixel count up to
    // the limit. A box of several cells holds at least 2 pixels, so a single cell is not picked
    // while a divisible box is left.
    int weight;
};

// Keeps the top 5 bits of each channel, which must be 0 to 255. For 200, 100, 50 that is 25, 12
// and 6, giving 25 * 1024 + 12 * 32 + 6 = 25990.
constexpr int CellIndex(int red, int green, int blue)
{
    return (red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3);
}

class BoxQuantizer
{
public:
    bool Init()
    {
        // All cells at once: this is no larger than the table of pointers to lazily made cells would be, and
        // a cell never met reads as count 0 without a cached index, exactly like a missing one.
        m_cells.reset(new (std::nothrow) HistogramCell[kCellCount]);
        if (!m_cells)
            return false;
        for (int i = 0; i < kCellCount; ++i)
            m_cells[i] = {-1, 0};
        for (int i = 0; i < 256; ++i)
            m_squares[i] = i * i;
        return true;
    }

    bool CountPixels(const RgbRowReader& reader, int width, int height)
    {
        std::unique_ptr<BYTE[]> rgb(new (std::nothrow) BYTE[3 * static_cast<size_t>(width)]);
        if (!rgb)
            return false;
        for (int row = 0; row < height; ++row)
        {
            reader.Read(row, rgb.get());
            for (int x = 0; x < width; ++x)
            {
                const BYTE* p = rgb.get() + 3 * x;
                HistogramCell& cell = m_cells[CellIndex(p[0], p[1], p[2])];
                if (cell.count < kCountLimit)
                    ++cell.count;
            }
        }
        return true;
    }

    void BuildBoxPalette()
    {
        // Pixels of the eight corner colours take no part in the cuts: the corners have boxes of their own.
        static const int kCorners[8] = {0, 0x7C00, 0x3E0, 0x1F, 0x7FE0, 0x3FF, 0x7C1F, 0x7FFF};
        // A cell index has the layout of a 5-5-5 word, red highest, so the corner words index the
        // cells directly. The counts must be cleared before box 8 is measured, or the corner
        // pixels would weigh in it.
        for (int corner : kCorners)
            m_cells[corner].count = 0;
        for (int i = 0; i < 8; ++i)
        {
            const int r = (kCorners[i] >> 10) & 31;
            const int g = (kCorners[i] >> 5) & 31;
            const int b = kCorners[i] & 31;
            m_boxes[i] = {r, r, g, g, b, b, r, g, b, 1};
        }
        // Box 8 starts as the whole cube and shrinks to the occupied cells. If the image has
        // nothing but corner colours it ends up empty, and the cuts below then yield more empty
        // boxes.
        m_boxes[8] = {0, 31, 0, 31, 0, 31, 0, 0, 0, 0};
        MeasureBox(m_boxes[8]);
        for (int i = 9; i < 256; ++i)
        {
            // The search starts at 8, so the corner boxes are never cut; among equal weights the
            // lowest index wins.
            int t = 8;
            for (int j = 9; j < i; ++j)
                if (m_boxes[j].weight > m_boxes[t].weight)
                    t = j;
            ColorBox& kept = m_boxes[t];
            ColorBox& cut = m_boxes[i];
            cut = kept;
            const int redExtent = kept.redMax - kept.redMin;
            const int greenExtent = kept.greenMax - kept.greenMin;
            const int blueExtent = kept.blueMax - kept.blueMin;
            int ColorBox::*minimum;
            int ColorBox::*maximum;
            int mean;
            int extent;
            // The longest side is cut; on a tie red goes before green and green before blue.
            if (redExtent >= greenExtent && redExtent >= blueExtent)
            {
                minimum = &ColorBox::redMin;
                maximum = &ColorBox::redMax;
                mean = kept.redMean;
                extent = redExtent;
            }
            else if (greenExtent >= blueExtent)
            {
                minimum = &ColorBox::greenMin;
                maximum = &ColorBox::greenMax;
                mean = kept.greenMean;
                extent = greenExtent;
            }
            else
            {
                minimum = &ColorBox::blueMin;
                maximum = &ColorBox::blueMax;
                mean = kept.blueMean;
                extent = blueExtent;
            }
            if (extent == 2)
            {
                // The middle slice belongs to neither box.
                kept.*minimum = kept.*maximum;
                // Here kept retains the top slice and cut takes the bottom one, the reverse of the
                // branches below. Bounds of 4 to 6 become 6 to 6 and 4 to 4.
                cut.*maximum = cut.*minimum;
            }
            else if (mean == kept.*maximum)
            {
                // Measured bounds are tight, so in a box with pixels the truncated mean equals the
                // maximum only when the side has a single slice. Kept then becomes empty and cut
                // carries the cell on.
                kept.*maximum = mean - 1;
                cut.*minimum = mean;
            }
            else
            {
                // Cuts just above the mean slice: bounds 4 to 20 with mean 9 give 4 to 9 and 10 to
                // 20.
                kept.*maximum = mean;
                cut.*minimum = mean + 1;
            }
            // Both parts are measured again, which tightens their bounds and renews the means and
            // weights the next round relies on.
            MeasureBox(cut);
            MeasureBox(kept);
        }
        for (int i = 0; i < 256; ++i)
        {
            const ColorBox& box = m_boxes[i];
            // Midpoint of the bounds, scaled from 0..31 to 0..255: 10 to 13 gives 11, then 11 *
            // 255 / 31 = 90. An empty box, 31 to 0, gives 15 and so the grey 123.
            m_red[i] = ((box.redMin + box.redMax) >> 1) * 255 / 31;
            m_green[i] = ((box.greenMin + box.greenMax) >> 1) * 255 / 31;
            m_blue[i] = ((box.blueMin + box.blueMax) >> 1) * 255 / 31;
        }
    }

    BYTE* DitherToPalette8(const RgbRowReader& reader, int width, int height)
    {
        const size_t stride = (static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);
        // The trailing parentheses zero the buffer, which is what makes the row padding 0; a width
        // of 5 has a stride of 8.
        std::unique_ptr<BYTE[]> indexes(new (std::nothrow) BYTE[stride * static_cast<size_t>(height)]());
        if (!indexes)
            return nullptr;
        BYTE* out = indexes.get();
        const bool done = DiffuseSerpentine(
            reader, width, height,
            [&](const float value[3], int chosen[3])
            {
                const int index = NearestPaletteIndex(static_cast<int>(value[0]), static_cast<int>(value[1]),
                                                      static_cast<int>(value[2]));
                // Hands back the palette colour behind the index, from which the diffusion can
                // work out the error left by the choice.
                chosen[0] = m_red[index];
                chosen[1] = m_green[index];
                chosen[2] = m_blue[index];
                return index;
            },
            [&](int row, int x, int index) { out[row * stride + x] = static_cast<BYTE>(index); });
        // On success ownership passes to the caller; on failure the unique_ptr frees the buffer.
        return done ? indexes.release() : nullptr;
    }

    void WritePalette(BYTE* palette) const
    {
        for (int i = 0; i < 256; ++i)
        {
            palette[3 * i] = static_cast<BYTE>(m_red[i]);
            palette[3 * i + 1] = static_cast<BYTE>(m_green[i]);
            palette[3 * i + 2] = static_cast<BYTE>(m_blue[i]);
        }
    }

private:
    // Shrinks the box to the cells with a count above 0 and fills in its means and weight. Bounds
    // that are already reversed run no loop and give the empty box.
    void MeasureBox(ColorBox& box) const
    {
        int redMin = 32, redMax = -1, greenMin = 32, greenMax = -1, blueMin = 32, blueMax = -1;
        // 64 bits are needed: 32768 cells of 65535 pixels times a level of 31 exceed 32 bits.
        uint64_t total = 0, redSum = 0, greenSum = 0, blueSum = 0;
        for (int r = box.redMin; r <= box.redMax; ++r)
            for (int g = box.greenMin; g <= box.greenMax; ++g)
            {
                const HistogramCell* line = &m_cells[r * 1024 + g * 32];
                for (int b = box.blueMin; b <= box.blueMax; ++b)
                {
                    const uint32_t count = line[b].count;
                    if (count == 0)
                        continue;
                    redMin = std::min(redMin, r);
                    redMax = std::max(redMax, r);
                    greenMin = std::min(greenMin, g);
                    greenMax = std::max(greenMax, g);
                    blueMin = std::min(blueMin, b);
                    blueMax = std::max(blueMax, b);
                    total += count;
                    redSum += static_cast<uint64_t>(count) * r;
                    greenSum += static_cast<uint64_t>(count) * g;
                    blueSum += static_cast<uint64_t>(count) * b;
                }
            }
        if (total == 0)
        {
            box = {31, 0, 31, 0, 31, 0, 0, 0, 0, 0};
            return;
        }
        box.redMin = redMin;
        box.redMax = redMax;
        box.greenMin = greenMin;
        box.greenMax = greenMax;
        box.blueMin = blueMin;
        box.blueMax = blueMax;
        box.redMean = static_cast<int>(redSum / total);
        box.greenMean = static_cast<int>(greenSum / total);
        box.blueMean = static_cast<int>(blueSum / total);
        const bool singleCell = redMin == redMax && greenMin == greenMax && blueMin == blueMax;
        box.weight = singleCell ? 1 : static_cast<int>(std::min<uint64_t>(total, kCountLimit));
    }

    // The first corrected colour that reaches a cell decides the index of every later colour of that cell.
    int NearestPaletteIndex(int red, int green, int blue)
    {
        HistogramCell& cell = m_cells[CellIndex(red, green, blue)];
        if (cell.cachedIndex >= 0)
            return cell.cachedIndex;
        int best = 0;
        // m_squares has 256 entries, so the channels passed in must lie in 0 to 255.
        int bestDistance = m_squares[std::abs(red - m_red[0])] + m_squares[std::abs(green - m_green[0])] +
                           m_squares[std::abs(blue - m_blue[0])];
        // Stops early on an exact match; with equal distances the lower index stays.
        for (int i = 1; i < 256 && bestDistance > 0; ++i)
        {
            const int distance = m_squares[std::abs(red - m_red[i])] +
                                 m_squares[std::abs(green - m_green[i])] +
                                 m_squares[std::abs(blue - m_blue[i])];
            if (distance < bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }
        cell.cachedIndex = best;
        return best;
    }

    int m_red[256];
    int m_green[256];
    int m_blue[256];
    ColorBox m_boxes[256];
    int m_squares[256];
    std::unique_ptr<HistogramCell[]> m_cells;
};
} // namespace

BYTE* QuantizeTo8BitDithered(const BYTE* rows, int width, int height, int bits, BYTE* palette)
{
    if (!rows || !palette || width <= 0 || height <= 0 || (bits != 16 && bits != 24 && bits != 32))
        return nullptr;
    std::unique_ptr<BoxQuantizer> quantizer(new (std::nothrow) BoxQuantizer);
    if (!quantizer || !quantizer->Init())
        return nullptr;
    const RgbRowReader reader(rows, width, bits, nullptr);
    if (!quantizer->CountPixels(reader, width, height))
        return nullptr;
    quantizer->BuildBoxPalette();
    BYTE* indexes = quantizer->DitherToPalette8(reader, width, height);
    // The caller's palette is written only on success, so a null result leaves it untouched.
    if (indexes)
        quantizer->WritePalette(palette);
    return indexes;
}
