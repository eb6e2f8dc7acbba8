// The perspective warp against a plain model of the same arithmetic: one source pixel after another, row by
// row, each quadrilateral cut into cells and added into one accumulator of the whole target, on one thread.
// The warp must give the same bytes whatever order it schedules, vectorises or divides the work in.
#include "image/NImage.h"

#include "platform/gdi/PictureLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
// A position in the target, measured from the top-left of the corners' box with y going down.
// Float is part of the result: PolygonArea, Split and Splat round at this precision, so wider
// fields could change bytes in the comparison.
struct Point
{
    float x;
    float y;
};

// How near a coordinate must lie to a whole number to count as being on that grid line. It absorbs
// the rounding left in the grid nodes, which would otherwise make a quadrilateral seem to reach
// into one more row or column.
constexpr double kIntegerTolerance = 1.0 / 1024;
// Below this size of determinant the two lines through a grid node count as parallel and ModelWarp
// refuses the corners.
constexpr double kDeterminantLimit = 1e-9;

// Floor that takes a value just under a whole number as that number: 2.9995 lies 0.0005 from 3,
// inside 1/1024, and gives 3, while 2.99 gives 2.
int64_t TolerantFloor(double v)
{
    const double nearest = std::trunc(v + 0.5);
    if (std::fabs(v - nearest) < kIntegerTolerance)
        return static_cast<int64_t>(nearest);
    return static_cast<int64_t>(std::floor(v));
}

// The counterpart for upper bounds: 3.0005 gives 3 and not 4, while 3.01 gives 4. Together with
// TolerantFloor it gives Splat a half-open range of cells, left to right - 1.
int64_t TolerantCeil(double v)
{
    const double nearest = std::trunc(v + 0.5);
    if (std::fabs(v - nearest) < kIntegerTolerance)
        return static_cast<int64_t>(nearest);
    return static_cast<int64_t>(std::ceil(v));
}

int Sign(int64_t v)
{
    return (v > 0) - (v < 0);
}

// Twice the signed area of the triangle a, b, c; the sign tells on which side of the line ab the
// point c lies, and 0 means that the three are collinear.
int64_t Cross(const int64_t* a, const int64_t* b, const int64_t* c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Holds for a proper crossing, where the ends of each segment lie strictly on opposite sides of
// the other. Touching or collinear ends make a sign 0, so the product is not negative and the
// segments do not count as crossing.
bool SegmentsCross(const int64_t* p, const int64_t* q, const int64_t* r, const int64_t* s)
{
    return Sign(Cross(p, q, r)) * Sign(Cross(p, q, s)) < 0 && Sign(Cross(r, s, p)) * Sign(Cross(r, s, q)) < 0;
}

// Works on whole numbers, so its comparisons are exact. It refuses equal neighbouring corners,
// which would give a side of length 0 for ModelWarp to divide by, a zero area and crossing
// opposite sides. A concave outline can pass.
bool IsDegenerate(const int64_t c[4][2])
{
    int64_t area = 0;
    for (int k = 0; k < 4; ++k)
    {
        const int64_t* a = c[k];
        const int64_t* b = c[(k + 1) % 4];
        if (a[0] == b[0] && a[1] == b[1])
            return true;
        area += a[0] * b[1] - b[0] * a[1];
    }
    // The area test alone misses a lopsided bow tie, whose two lobes do not cancel out, so both
    // pairs of opposite sides are also tested for a crossing.
    return area == 0 || SegmentsCross(c[0], c[1], c[2], c[3]) || SegmentsCross(c[1], c[2], c[3], c[0]);
}

// Shoelace formula; the absolute value makes the direction of the corners irrelevant. No points
// give 0, which AreaBelow relies on when nothing lies below the line.
float PolygonArea(const Point* v, int n)
{
    float twice = 0;
    for (int k = 0; k < n; ++k)
    {
        const Point& a = v[k];
        const Point& b = v[(k + 1) % n];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) * 0.5f;
}

// The part of a convex polygon with coordinate <= at (x when alongX, else y) and the part >= at.
void Split(bool alongX, const std::vector<Point>& in, float at, std::vector<Point>& below, std::vector<Point>& above)
{
    // Both outputs are emptied first, so neither may be the same vector as in; Splat therefore
    // splits rest into next and copies it back.
    below.clear();
    above.clear();
    for (size_t k = 0; k < in.size(); ++k)
    {
        const Point& a = in[k];
        const Point& b = in[(k + 1) % in.size()];
        const float av = alongX ? a.x : a.y;
        const float bv = alongX ? b.x : b.y;
        // A corner exactly on the line goes to both parts. The cut below needs ends strictly on
        // either side, so such a corner is not added twice and the division by bv - av never meets
        // 0.
        if (av <= at)
            below.push_back(a);
        if (av >= at)
            above.push_back(a);
        if ((av < at && bv > at) || (av > at && bv < at))
        {
            const float t = (at - av) / (bv - av);
            // The cut takes at itself as its coordinate instead of an interpolated one, so both
            // parts end exactly on the line. The square from (0, 0) to (2, 2) split at x = 1 gets
            // cuts at (1, 0) and (1, 2), two parts of area 2.
            const Point cut = alongX ? Point{at, a.y + t * (b.y - a.y)} : Point{a.x + t * (b.x - a.x), at};
            below.push_back(cut);
            above.push_back(cut);
        }
    }
}

// The area on the low side of the line: left of it when alongX, above it otherwise. Splat
// subtracts successive values to get the share of one cell.
float AreaBelow(bool alongX, const std::vector<Point>& in, float at)
{
    std::vector<Point> below, above;
    Split(alongX, in, at, below, above);
    return PolygonArea(below.data(), static_cast<int>(below.size()));
}

// The accumulator of the whole target. Colours are summed multiplied by opacity and area, and the
// fourth value sums opacity times area; ModelWarp divides by that value at the end.
struct Model
{
    int width = 0;
    int height = 0;
    std::vector<float> cells; // red, green, blue, coverage per target pixel, rows from the top

    void Add(int64_t c, int64_t d, float area, const float colour[4])
    {
        // Cells outside the target are dropped, since grid nodes may lie up to one unit beyond the
        // box. The negated comparison also drops NaN and the small negative areas that rounding
        // can leave in a difference.
        if (c < 0 || c >= width || d < 0 || d >= height || !(area > 0))
            return;
        float* cell = &cells[(static_cast<size_t>(d) * width + static_cast<size_t>(c)) * 4];
        for (int k = 0; k < 4; ++k)
            cell[k] += colour[k] * area;
    }

    // A quadrilateral within one cell gives its whole area to it; within one row of cells the cells take
    // the differences of the areas left of successive vertical lines; else it is cut into columns at the
    // vertical lines and each column into cells by the differences of the areas above the horizontal lines.
    void Splat(const Point q[4], const float colour[4])
    {
        float minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
        for (int k = 1; k < 4; ++k)
        {
            minX = std::min(minX, q[k].x);
            maxX = std::max(maxX, q[k].x);
            minY = std::min(minY, q[k].y);
            maxY = std::max(maxY, q[k].y);
        }
        const int64_t left = TolerantFloor(minX), right = TolerantCeil(maxX);
        const int64_t top = TolerantFloor(minY), bottom = TolerantCeil(maxY);
        const std::vector<Point> quad(q, q + 4);
        const float total = PolygonArea(q, 4);
        if (right - left <= 1 && bottom - top <= 1)
        {
            Add(left, top, total, colour);
            return;
        }
        if (bottom - top <= 1)
        {
            float before = 0;
            for (int64_t c = left; c < right; ++c)
            {
                // The last cell takes what remains of the total instead of another cut, so a
                // sliver beyond the line within the tolerance is kept. A quadrilateral one unit
                // high from x = 0 to 2.5 has running areas 1, 2 and 2.5 and gives its cells 1, 1
                // and 0.5.
                const float next = c + 1 >= right ? total : AreaBelow(true, quad, static_cast<float>(c + 1));
                Add(c, top, next - before, colour);
                before = next;
            }
            return;
        }
        std::vector<Point> rest = quad, column, next;
        for (int64_t c = left; c < right && rest.size() >= 3; ++c)
        {
            // The last column takes all that is left, for the same reason as the last cell of a
            // row.
            if (c + 1 >= right)
                column = rest;
            else
            {
                Split(true, rest, static_cast<float>(c + 1), column, next);
                rest = next;
            }
            // A part that merely touches the line has one or two points and no area, yet later
            // columns may still have some, so the loop goes on.
            if (column.size() < 3)
                continue;
            const float columnTotal = PolygonArea(column.data(), static_cast<int>(column.size()));
            float above = 0;
            for (int64_t d = top; d < bottom; ++d)
            {
                const float below = d + 1 >= bottom ? columnTotal : AreaBelow(false, column, static_cast<float>(d + 1));
                Add(c, d, below - above, colour);
                above = below;
            }
        }
    }
};

// Rounds halves up, 127.5 to 128, and clamps before the cast, because converting a float outside
// the range of BYTE is undefined.
BYTE RoundToByte(float v)
{
    const float r = std::trunc(v + 0.5f);
    return static_cast<BYTE>(r <= 0 ? 0 : r >= 255 ? 255 : r);
}

// done stays false when the warp is refused, and the other fields then hold nothing to compare.
struct Result
{
    bool done = false;
    int width = 0;
    int height = 0;
    std::vector<BYTE> rows; // blue, green, red, alpha; rows from the top
};

// The model's warp of image (raised to 32 bits like the warp raises its own).
Result ModelWarp(NImage& image, const int corner[8])
{
    Result result;
    // The bit depth is raised before the corners are examined, so image is changed even when the
    // corners are refused.
    if (!image.valid || (image.bitCount < 32 && !image.ExpandBitDepth(32)))
        return result;
    // 64 bits, as the difference of two int corners may not fit in an int.
    int64_t c[4][2];
    int64_t minX = corner[0], minY = corner[1], maxX = corner[0], maxY = corner[1];
    for (int k = 0; k < 4; ++k)
    {
        c[k][0] = corner[2 * k];
        c[k][1] = corner[2 * k + 1];
        minX = std::min(minX, c[k][0]);
        maxX = std::max(maxX, c[k][0]);
        minY = std::min(minY, c[k][1]);
        maxY = std::max(maxY, c[k][1]);
    }
    Point p[4];
    for (int k = 0; k < 4; ++k)
    {
        // Shifting the box to the origin happens in whole numbers, before the conversion to float,
        // which holds integers exactly just up to 2^24. The corners (5, 9) and (38, 26) become (0,
        // 0) and (33, 17).
        c[k][0] -= minX;
        c[k][1] -= minY;
        p[k] = {static_cast<float>(c[k][0]), static_cast<float>(c[k][1])};
    }
    const int64_t boxWidth = maxX - minX, boxHeight = maxY - minY;
    // The size is checked first: corners spanning the whole int range would overflow the 64-bit
    // products in IsDegenerate. That check in turn must precede the divisions by length.
    if (!FitsDecodeLimits(boxWidth, boxHeight, 32) || IsDegenerate(c))
        return result;

    const int w = image.width, h = image.height;
    float length[4];
    Point unit[4];
    // Side k runs from corner k to the next: top rightwards, right downwards, bottom leftwards,
    // left upwards. Because the last two run backwards, the grid below walks them with 1 - f and 1
    // - g.
    for (int k = 0; k < 4; ++k)
    {
        const Point& a = p[k];
        const Point& b = p[(k + 1) % 4];
        length[k] = std::hypot(b.x - a.x, b.y - a.y);
        unit[k] = {(b.x - a.x) / length[k], (b.y - a.y) / length[k]};
    }
    // One node more than pixels in each direction, since node (i, j) is the top-left corner of
    // source pixel (i, j).
    std::vector<Point> grid(static_cast<size_t>(w + 1) * (h + 1));
    for (int j = 0; j <= h; ++j)
    {
        const float g = static_cast<float>(j) / static_cast<float>(h);
        const Point d = {p[3].x + (1 - g) * length[3] * unit[3].x, p[3].y + (1 - g) * length[3] * unit[3].y};
        const Point b = {p[1].x + g * length[1] * unit[1].x, p[1].y + g * length[1] * unit[1].y};
        for (int i = 0; i <= w; ++i)
        {
            const float f = static_cast<float>(i) / static_cast<float>(w);
            const Point a = {p[0].x + f * length[0] * unit[0].x, p[0].y + f * length[0] * unit[0].y};
            const Point e = {p[2].x + (1 - f) * length[2] * unit[2].x, p[2].y + (1 - f) * length[2] * unit[2].y};
            const double ax = a.x, ay = a.y, cx = e.x, cy = e.y;
            // The node is where the line from a on the top side to e on the bottom side meets the
            // line from d on the left to b on the right. For 40 x 30 stretched to 80 x 30, node
            // (10, 15) has a = (20, 0), e = (20, 30), d = (0, 15), b = (80, 15), so det is -2400
            // and the node (20, 15).
            const double det = (ax - cx) * (double(d.y) - b.y) - (ay - cy) * (double(d.x) - b.x);
            const double x = ((ax * cy - ay * cx) * (double(d.x) - b.x) - (ax - cx) * (double(d.x) * b.y - double(d.y) * b.x)) / det;
            // A det of 0 makes x and y infinite or NaN; the negated comparisons that follow refuse
            // those too. One unit of slack around the box lets rounding at the border pass.
            const double y = ((ax * cy - ay * cx) * (double(d.y) - b.y) - (ay - cy) * (double(d.x) * b.y - double(d.y) * b.x)) / det;
            // A grid folding out of the box is refused like parallel lines.
            if (!(std::fabs(det) >= kDeterminantLimit) || !(x >= -1 && x <= boxWidth + 1) || !(y >= -1 && y <= boxHeight + 1))
                return result;
            grid[static_cast<size_t>(j) * (w + 1) + i] = {static_cast<float>(x), static_cast<float>(y)};
        }
    }
    // Neighbouring source pixels read the same nodes, so their quadrilaterals share edges exactly,
    // without gaps or overlaps from rounding.
    auto node = [&](int i, int j) { return grid[static_cast<size_t>(j) * (w + 1) + i]; };

    // The overlaps a grid needs, bounded so that cells stretched across the whole box are refused.
    uint64_t work = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const Point q[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
            int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
            for (const Point& v : q)
            {
                left = std::min(left, TolerantFloor(v.x));
                right = std::max(right, TolerantCeil(v.x));
                top = std::min(top, TolerantFloor(v.y));
                bottom = std::max(bottom, TolerantCeil(v.y));
            }
            // The 1 added each way keeps flat quadrilaterals from counting as free; one inside a
            // single cell counts 2 x 2 = 4.
            work += static_cast<uint64_t>(right - left + 1) * static_cast<uint64_t>(bottom - top + 1);
        }
    // The constant part leaves small pictures ample room: for 70 x 45 kept at its size the work is
    // about 4 x 3150 = 12600 against a budget of 17180416.
    const uint64_t budget = 64 * (uint64_t(w) * uint64_t(h) + uint64_t(boxWidth * boxHeight)) + (1 << 24);
    if (work > budget)
        return result;

    Model model;
    model.width = int(boxWidth);
    model.height = int(boxHeight);
    model.cells.assign(static_cast<size_t>(boxWidth) * boxHeight * 4, 0.0f);
    for (int j = 0; j < h; ++j)
    {
        // Rows are stored from the bottom up, while j counts from the top.
        const BYTE* row = image.Row(h - 1 - j);
        for (int i = 0; i < w; ++i)
        {
            const BYTE* pixel = row + 4 * i;
            const float opacity = static_cast<float>(pixel[3]) / 255.0f;
            if (opacity == 0)
                continue;
            // Weighting by opacity keeps the hidden colour of a transparent pixel out of the mean.
            // The order turns from the picture's blue, green, red to the model's red, green, blue.
            const float colour[4] = {pixel[2] * opacity, pixel[1] * opacity, pixel[0] * opacity, opacity};
            const Point q[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
            model.Splat(q, colour);
        }
    }
    result.done = true;
    result.width = model.width;
    result.height = model.height;
    result.rows.assign(model.cells.size(), 0);
    for (size_t at = 0; at < model.cells.size(); at += 4)
    {
        const float* cell = &model.cells[at];
        const float k = cell[3];
        // Colour is divided by the summed weight, so partial coverage lowers the alpha alone: red
        // 200 at full opacity over half a cell sums to 100 with k = 0.5, giving red 200 and alpha
        // 128. Cells whose alpha rounds to 0 stay transparent black, which also avoids dividing by
        // a k of 0.
        const BYTE alpha = RoundToByte(k * 255);
        if (alpha == 0)
            continue;
        result.rows[at] = RoundToByte(cell[2] / k);
        result.rows[at + 1] = RoundToByte(cell[1] / k);
        result.rows[at + 2] = RoundToByte(cell[0] / k);
        result.rows[at + 3] = alpha;
    }
    return result;
}

enum class Fill
{
    Opaque,    // every alpha 255
    Holes,     // random alphas, a quarter of them 0
    Smooth,    // gradients, as photographs
};

// The pixels depend on nothing but the arguments, so two calls with the same seed give equal
// pictures, as ExpectSameAsModel needs.
void Paint(NImage& image, int width, int height, int bits, Fill fill, unsigned seed)
{
    ASSERT_TRUE(image.Create(width, height, bits, 0));
    std::mt19937 random(seed);
    for (int r = 0; r < height; ++r)
    {
        BYTE* row = image.Row(r);
        for (int x = 0; x < width; ++x, row += bits / 8)
        {
            const unsigned v = random();
            if (fill == Fill::Smooth)
            {
                row[0] = BYTE(x * 255 / width);
                row[1] = BYTE(r * 255 / height);
                // Wraps as a byte, 85 giving 255 and 86 giving 2, so larger smooth pictures also
                // contain sharp edges in red.
                row[2] = BYTE((x + r) * 3);
            }
            else
            {
                row[0] = BYTE(v);
                row[1] = BYTE(v >> 8);
                row[2] = BYTE(v >> 16);
            }
            // The top byte is below 64 for a quarter of its values, and those become 0; the others
            // stay as drawn, 64 to 255. A 24-bit picture has no alpha, so Holes has no effect on
            // it beyond random colours.
            if (bits == 32)
                row[3] = fill == Fill::Holes ? ((v >> 24) < 64 ? 0 : BYTE(v >> 24)) : 255;
        }
    }
}

struct WarpCase
{
    const char* name;
    int width;
    int height;
    int bits;
    Fill fill;
    int c[8]; // top-left, top-right, bottom-right, bottom-left
};

// Compares the warp with the model byte for byte; both also agree on refusing.
void ExpectSameAsModel(const WarpCase& w, unsigned seed)
{
    // Two equal pictures, because the model and the warp each change the one they are given.
    NImage image, copy;
    Paint(image, w.width, w.height, w.bits, w.fill, seed);
    Paint(copy, w.width, w.height, w.bits, w.fill, seed);
    const Result want = ModelWarp(copy, w.c);
    const bool done = image.PerspectiveWarp(w.c[0], w.c[1], w.c[2], w.c[3], w.c[4], w.c[5], w.c[6], w.c[7]);
    // A fatal failure leaves just this function, so the loops over random cases ask
    // HasFatalFailure after each call.
    ASSERT_EQ(done, want.done);
    if (!done)
        return;
    ASSERT_EQ(image.bitCount, 32);
    ASSERT_EQ(image.width, want.width);
    ASSERT_EQ(image.height, want.height);
    int differing = 0;
    for (int d = 0; d < want.height; ++d)
    {
        const BYTE* got = image.Row(want.height - 1 - d);
        const BYTE* expected = &want.rows[static_cast<size_t>(d) * want.width * 4];
        // Each differing byte is counted but the first five alone are printed, which keeps a broad
        // mismatch readable.
        for (int k = 0; k < want.width * 4; ++k)
            if (got[k] != expected[k] && ++differing <= 5)
                ADD_FAILURE() << "pixel " << k / 4 << "," << d << " byte " << k % 4 << ": " << int(got[k])
                              << " instead of " << int(expected[k]);
    }
    EXPECT_EQ(differing, 0);
}

// Its cases run under the suite name Quads/PerspectiveModel, so the plain tests below can use the
// name PerspectiveModel with their own default fixture.
class PerspectiveModel : public testing::TestWithParam<WarpCase>
{
};

TEST_P(PerspectiveModel, SameBytesAsTheModel)
{
    ExpectSameAsModel(GetParam(), 7);
}

// Collinear and BowTie have area 0 and ThreeCoincident has equal neighbouring corners, so for
// these the model refuses and the test checks that the warp does too. The names become parts of
// test names and must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Quads, PerspectiveModel,
    testing::Values(
        WarpCase{"Identity", 70, 45, 32, Fill::Holes, {0, 0, 70, 0, 70, 45, 0, 45}},
        WarpCase{"Identity24", 33, 17, 24, Fill::Opaque, {5, 9, 38, 9, 38, 26, 5, 26}},
        WarpCase{"DoubleWidth", 40, 30, 32, Fill::Holes, {0, 0, 80, 0, 80, 30, 0, 30}},
        WarpCase{"Trapezoid", 150, 100, 32, Fill::Smooth, {15, 0, 135, 0, 150, 100, 0, 100}},
        WarpCase{"Trapezoid24", 131, 77, 24, Fill::Opaque, {0, 0, 131, 0, 98, 77, 33, 77}},
        WarpCase{"StrongPerspective", 120, 90, 32, Fill::Holes, {50, 0, 70, 0, 160, 90, -40, 90}},
        WarpCase{"Rotated", 64, 64, 32, Fill::Holes, {45, 0, 90, 45, 45, 90, 0, 45}},
        WarpCase{"RotatedSlightly", 100, 70, 24, Fill::Smooth, {0, 7, 99, 0, 106, 69, 7, 76}},
        WarpCase{"Magnified", 5, 4, 32, Fill::Holes, {3, 1, 190, 20, 170, 130, 0, 150}},
        WarpCase{"MagnifiedAcrossTheWidth", 3, 3, 24, Fill::Opaque, {0, 0, 300, 10, 300, 20, 0, 30}},
        WarpCase{"Minified", 200, 160, 32, Fill::Holes, {2, 0, 21, 3, 19, 17, 0, 15}},
        WarpCase{"MinifiedToOneRow", 90, 60, 32, Fill::Smooth, {0, 0, 60, 0, 60, 1, 0, 1}},
        WarpCase{"NearlyFlat", 80, 40, 32, Fill::Holes, {0, 0, 200, 1, 200, 3, 0, 2}},
        WarpCase{"NearlyATriangle", 60, 60, 32, Fill::Holes, {0, 0, 100, 0, 51, 100, 50, 100}},
        WarpCase{"Kite", 50, 50, 32, Fill::Holes, {40, 0, 80, 40, 40, 120, 0, 40}},
        WarpCase{"Concave", 40, 40, 32, Fill::Holes, {0, 0, 80, 0, 24, 24, 0, 80}},
        WarpCase{"OnePixel", 1, 1, 32, Fill::Opaque, {0, 0, 3, 1, 4, 4, 1, 3}},
        WarpCase{"OneColumn", 1, 50, 32, Fill::Holes, {0, 0, 7, 2, 5, 60, 1, 55}},
        WarpCase{"OneRow", 50, 1, 24, Fill::Opaque, {0, 3, 60, 0, 61, 9, 2, 7}},
        WarpCase{"Collinear", 20, 10, 32, Fill::Holes, {0, 0, 10, 10, 20, 20, 30, 30}},
        WarpCase{"ThreeCoincident", 20, 10, 24, Fill::Opaque, {4, 4, 4, 4, 4, 4, 20, 30}},
        WarpCase{"BowTie", 20, 10, 32, Fill::Holes, {0, 0, 20, 0, 0, 20, 20, 20}},
        // Large enough for the work to be shared by threads.
        WarpCase{"ThreadedTrapezoid", 420, 300, 32, Fill::Holes, {42, 0, 378, 0, 420, 300, 0, 300}},
        WarpCase{"ThreadedRotation", 300, 260, 24, Fill::Smooth, {150, 0, 300, 130, 150, 260, 0, 130}}),
    [](const auto& info) { return std::string(info.param.name); });

// Random quadrilaterals of random pictures, most of them convex, some folded or thin.
TEST(PerspectiveModel, RandomQuadsGiveTheModelsBytes)
{
    std::mt19937 random(2027);
    for (int round = 0; round < 60; ++round)
    {
        // Braces evaluate their items from left to right, so the draws come in a fixed order and a
        // round number identifies the same case on each run.
        WarpCase w{"random", 1 + int(random() % 90), 1 + int(random() % 90), random() % 2 ? 32 : 24,
                   random() % 3 == 0 ? Fill::Smooth : Fill::Holes, {}};
        // Corners range from -reach / 4 to reach - 1 - reach / 4, for a reach of 200 from -50 to
        // 149. A small reach makes coincident corners and strong shrinking likely.
        const int reach = 2 + int(random() % 200);
        for (int& v : w.c)
            v = int(random() % reach) - reach / 4;
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << w.width << "x" << w.height << " at "
                                        << w.bits << " bits, corners " << w.c[0] << "," << w.c[1] << " "
                                        << w.c[2] << "," << w.c[3] << " " << w.c[4] << "," << w.c[5] << " "
                                        << w.c[6] << "," << w.c[7]);
        ExpectSameAsModel(w, round);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// Convex quadrilaterals near the picture's own corners, as the perspective tool makes them.
TEST(PerspectiveModel, MildPerspectivesGiveTheModelsBytes)
{
    std::mt19937 random(11);
    for (int round = 0; round < 30; ++round)
    {
        const int width = 20 + int(random() % 130), height = 20 + int(random() % 110);
        // From 0 to a third of the span inclusive, 0 to 6 for a span of 20. The top corners move
        // inwards and the bottom right one outwards, so left and right corners stay at least about
        // a third of the width apart.
        auto jitter = [&](int span) { return int(random() % (span / 3 + 1)); };
        WarpCase w{"mild", width, height, 32, round % 2 ? Fill::Smooth : Fill::Holes,
                   {jitter(width), jitter(height), width - jitter(width), jitter(height), width + jitter(width),
                    height + jitter(height), -jitter(width), height - jitter(height)}};
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameAsModel(w, 100 + round);
        if (testing::Test::HasFatalFailure())
            return;
    }
}
} // namespace
