// Region operations: the colour-tolerant flood fill, the largest rectangle without black pixels and the
// canvas resize with an anchor.
#include "image/NImage.h"

#include "image/ColorHSL.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/PictureLimits.h"

#include <deque>
#include <new>
#include <utility>
#include <vector>

namespace
{
// Holds the seed's colour and the distances allowed from it; FloodFill tests candidates against
// this fixed seed, not the neighbouring pixel, so a slow gradient cannot carry the fill away from
// the starting colour.
struct Tolerance
{
    // FloodFill fills this struct by position, so the order of these six fields must match its
    // initialiser.
    double h0, l0, s0;
    double hue, lightness, saturation;

    // The hue range wraps at 360 on either side of the seed's hue.
    bool Matches(const ColorHSL& c) const
    {
        // With h0 = 10 and hue = 20 the plain ranges cover 0 to 30 and the third test adds 350 and
        // above. With h0 = 350 they cover 330 to 360 and the fourth test adds hues below 10.
        const double H = c.hue;
        const bool hueMatches = (H >= std::max(h0 - hue, 0.0) && H <= h0) ||
                                (H >= h0 && H <= std::min(h0 + hue, 360.0)) ||
                                (h0 - hue < 0 && H >= h0 - hue + 360) || (h0 + hue > 360 && H < h0 + hue - 360);
        return hueMatches && c.lightness >= l0 - lightness && c.lightness <= l0 + lightness &&
               c.saturation >= s0 - saturation && c.saturation <= s0 + saturation;
    }
};

// The order matters: the first four are the side neighbours and the last four the diagonals, so
// FloodFill picks 4- or 8-connectivity just by how far it reads.
constexpr int kNeighbours[8][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
} // namespace

// Breadth-first fill from (x, y), counted from the top left. Returns false without painting for a
// start outside the picture, a depth other than 24 or 32 bits, or no memory for the marks.
bool NImage::FloodFill(int x, int y, COLORREF colour, double hueTolerance, double lightnessTolerance,
                       double saturationTolerance, bool eightNeighbours)
{
    if (!valid || !pixels || (bitCount != 24 && bitCount != 32) || x < 0 || y < 0 || x >= width || y >= height)
        return false;
    std::vector<uint8_t> visited;
    try
    {
        visited.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // The seed colour is read before any painting, because the start pixel is itself overwritten
    // later.
    const COLORREF seed = GetPixel(dc, x, y);
    ColorHSL seedColour;
    seedColour.red = GetRValue(seed);
    seedColour.green = GetGValue(seed);
    seedColour.blue = GetBValue(seed);
    seedColour.FromRGB();
    const Tolerance tolerance{seedColour.hue,  seedColour.lightness, seedColour.saturation,
                              hueTolerance,    lightnessTolerance,   saturationTolerance};
    const int step = bitCount / 8;
    // The rows lie bottom-up in memory, so picture row 0 is memory row height - 1.
    auto pixelAt = [&](int px, int py) { return Row(height - 1 - py) + static_cast<size_t>(px) * step; };
    // Writes blue, green and red; in a 32-bit picture the fourth byte keeps its value.
    auto paint = [&](BYTE* p) {
        p[0] = GetBValue(colour);
        p[1] = GetGValue(colour);
        p[2] = GetRValue(colour);
    };

    // Every pixel enters the queue at most once: it is marked when it is filled and queued.
    std::deque<std::pair<int, int>> queue;
    queue.emplace_back(x, y);
    const int neighbours = eightNeighbours ? 8 : 4;
    while (!queue.empty())
    {
        // The pair is copied, since pop_front destroys the element it came from.
        const auto [px, py] = queue.front();
        queue.pop_front();
        for (int n = 0; n < neighbours; ++n)
        {
            const int qx = px + kNeighbours[n][0], qy = py + kNeighbours[n][1];
            if (qx < 0 || qy < 0 || qx >= width || qy >= height)
                continue;
            // The mark is needed besides the colour test: when the fill colour lies within the
            // tolerance, a painted pixel would still match and be queued again and again.
            uint8_t& mark = visited[static_cast<size_t>(qy) * width + qx];
            if (mark)
                continue;
            BYTE* p = pixelAt(qx, qy);
            ColorHSL c;
            c.red = p[2];
            c.green = p[1];
            c.blue = p[0];
            c.FromRGB();
            if (!tolerance.Matches(c))
                continue;
            paint(p);
            mark = 1;
            queue.emplace_back(qx, qy);
        }
    }
    // The loop paints matching neighbours, so the start pixel is painted here on its own; it is
    // filled even when nothing around it matches.
    paint(pixelAt(x, y));
    return true;
}

// Treats each row as the base of a histogram of non-black runs and finds its largest rectangle
// with a stack, in time linear in the width. A wholly black picture gives true and an empty
// rectangle.
bool NImage::FindLargestNonBlackRect(RECT* rectangle) const
{
    if (!valid || !pixels || bitCount != 24 || !rectangle)
        return false;
    // Heights of the non-black runs ending in the current row; the last column is a sentinel 0.
    std::vector<int> heights(static_cast<size_t>(width) + 1, 0);
    // One step up in the histogram: the column where it begins and the height it rose from, which
    // is the height to fall back to when it is popped.
    struct Level
    {
        int start;
        int below;
    };
    std::vector<Level> stack;
    long long bestArea = 0;
    RECT best = {0, 0, 0, 0};
    for (int r = 0; r < height; ++r)
    {
        const BYTE* row = Row(r);
        for (int c = 0; c < width; ++c)
        {
            const BYTE* p = row + 3 * static_cast<size_t>(c);
            // One non-zero channel is enough to count as non-black; a fully black pixel restarts
            // the column's run.
            heights[c] = (p[0] | p[1] | p[2]) ? heights[c] + 1 : 0;
        }
        int m = 0;
        stack.clear();
        // Heights 2, 3, 1 and the sentinel 0: at column 2 the level of 3 closes with area 3 x 1,
        // then the level of 2 with 2 x 2 = 4, the best. The sentinel closes height 1 with 1 x 3.
        for (int c = 0; c <= width; ++c)
        {
            const int h = heights[c];
            if (h > m)
            {
                stack.push_back({c, m});
                m = h;
                continue;
            }
            if (h == m)
                continue;
            Level popped{0, 0};
            for (;;)
            {
                popped = Level{0, 0};
                if (!stack.empty())
                {
                    popped = stack.back();
                    stack.pop_back();
                }
                const long long area = static_cast<long long>(m) * (c - popped.start);
                // Strictly greater, so the first of several equal rectangles is kept. Right and
                // bottom are exclusive: with height 10, r = 3 and m = 2 the rectangle spans rows 6
                // to 8.
                if (area > bestArea)
                {
                    bestArea = area;
                    // Memory row r is the picture's row height - 1 - r; the run reaches m - 1 rows lower.
                    best = {popped.start, height - 1 - r, c, height - 1 - r + m};
                }
                if (!(h < popped.below))
                    break;
                m = popped.below;
            }
            m = h;
            // The lower height h reaches back to the start of the last level popped, so that level
            // goes back on the stack with h as its height.
            if (h != 0)
                stack.push_back(popped);
        }
    }
    *rectangle = best;
    return true;
}

// Builds a second image and swaps it in at the end, so a failure on the way leaves the picture
// untouched. An unchanged size also returns false.
bool NImage::ResizeCanvas(int newWidth, int newHeight, int anchor, COLORREF fill)
{
    if (!valid || !pixels || newWidth <= 0 || newHeight <= 0 || (newWidth == width && newHeight == height) ||
        !FitsDecodeLimits(newWidth, newHeight, bitCount))
        return false;
    BYTE rgb[256 * 3] = {};
    for (int i = 0; i < 256; ++i)
    {
        rgb[3 * i] = palette[i].rgbtRed;
        rgb[3 * i + 1] = palette[i].rgbtGreen;
        rgb[3 * i + 2] = palette[i].rgbtBlue;
    }
    NImage canvas;
    if (!canvas.Create(newWidth, newHeight, bitCount, fill, bitCount <= 8 ? rgb : nullptr))
        return false;
    if (anchor < 0 || anchor > 8)
        anchor = 0;
    const int column = anchor % 3, line = anchor / 3;
    // The offset turns negative when the canvas shrinks, which crops: from 100 to 60 wide,
    // centred, x is 30 - 50 = -20, so 20 columns go on either side.
    const int x = column == 0 ? 0 : column == 1 ? newWidth / 2 - width / 2 : newWidth - width;
    const int y = line == 0 ? 0 : line == 1 ? newHeight / 2 - height / 2 : newHeight - height;
    if (!Blit(canvas.dc, x, y, SRCCOPY))
        return false;
    // The canvas's fresh header: its size and depth, 96 dpi, no transparent colour.
    Swap(canvas);
    return true;
}
