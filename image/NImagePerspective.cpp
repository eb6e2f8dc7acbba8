// The perspective warp: the picture's corners moved onto four points, resampled by exact areas. A grid
// of lines joining proportional points on opposite sides of the target quadrilateral cuts it into one
// small quadrilateral per source pixel; each source pixel spreads its colour over the target pixels in
// proportion to the area of overlap.
#include "image/NImage.h"

#include "image/ParallelRows.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
struct Point
{
    float x;
    float y;
};

// Values this close to an integer count as that integer when a box is bounded, so that a node
// computed as 2.9999999 does not widen its box by a whole pixel. The nodes are single precision, whose
// rounding at the coordinates of a large picture (up to 16384) reaches 1/1024; a sliver this thin
// goes to the neighbouring cell and changes no channel by more than a quarter of a step.
constexpr double kIntegerTolerance = 1.0 / 1024;
constexpr double kDeterminantLimit = 1e-9;
// Target rows accumulated together: a small accumulator per thread instead of one of the whole
// target, and rows that stay in the cache while their source pixels are splatted.
constexpr int kBandRows = 32;
// Source columns whose target rows are bounded together, so that a band skips most of a row that
// does not reach it.
constexpr int kColumnBlock = 64;
// Rows of nodes a thread computes at a time.
constexpr size_t kGridChunk = 32;

// The nodes lie inside the box (below 2^28), so 32-bit conversions stand in for trunc, floor and ceil,
// which are calls on processors without rounding instructions. The vector forms below give the same
// integers.
inline int32_t TolerantFloor32(double v)
{
    const int32_t nearest = static_cast<int32_t>(v + 0.5);
    const int32_t toZero = static_cast<int32_t>(v);
    const int32_t floor = toZero - (static_cast<double>(toZero) > v);
    return std::fabs(v - static_cast<double>(nearest)) < kIntegerTolerance ? nearest : floor;
}

inline int32_t TolerantCeil32(double v)
{
    const int32_t nearest = static_cast<int32_t>(v + 0.5);
    const int32_t toZero = static_cast<int32_t>(v);
    const int32_t ceil = toZero + (static_cast<double>(toZero) < v);
    return std::fabs(v - static_cast<double>(nearest)) < kIntegerTolerance ? nearest : ceil;
}

// The tolerant bounds of a quadrilateral: the cells its corners' least and greatest coordinates reach.
struct Bounds
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

int Sign(int64_t v)
{
    return (v > 0) - (v < 0);
}

// True when the segments p-q and r-s cross at a point inside both (touching ends do not count).
bool SegmentsCross(const int64_t* p, const int64_t* q, const int64_t* r, const int64_t* s)
{
    const int a = Sign(Cross(p[0], p[1], q[0], q[1], r[0], r[1]));
    const int b = Sign(Cross(p[0], p[1], q[0], q[1], s[0], s[1]));
    const int c = Sign(Cross(r[0], r[1], s[0], s[1], p[0], p[1]));
    const int d = Sign(Cross(r[0], r[1], s[0], s[1], q[0], q[1]));
    return a * b < 0 && c * d < 0;
}

// A quadrilateral with a side of no length, all corners on one line or opposite sides crossing gives
// no grid of lines (zero-length sides would divide 0 by 0).
bool IsDegenerate(const int64_t corners[4][2])
{
    for (int k = 0; k < 4; ++k)
    {
        const int64_t* a = corners[k];
        const int64_t* b = corners[(k + 1) % 4];
        if (a[0] == b[0] && a[1] == b[1])
            return true;
    }
    int64_t area = 0;
    for (int k = 0; k < 4; ++k)
        area += corners[k][0] * corners[(k + 1) % 4][1] - corners[(k + 1) % 4][0] * corners[k][1];
    return area == 0 || SegmentsCross(corners[0], corners[1], corners[2], corners[3]) ||
           SegmentsCross(corners[1], corners[2], corners[3], corners[0]);
}

struct Grid
{
    int columns = 0; // source width + 1 nodes a row
    int rows = 0;    // source height + 1 rows of nodes
    std::unique_ptr<Point[]> nodes; // not zeroed: every node is written before it is read
    Point At(int i, int j) const { return nodes[static_cast<size_t>(j) * columns + i]; }
};


// The area of a convex polygon (shoelace formula).
float PolygonArea(const Point* v, int n)
{
    float twice = 0;
    for (int k = 0; k < n; ++k)
    {
        const Point& a = v[k];
        const Point& b = v[k + 1 == n ? 0 : k + 1];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) * 0.5f;
}

// Cuts a convex polygon along the line coordinate = at (x when alongX, else y) into the part below
// and the part above; points on the line belong to both.
template <bool alongX>
void Split(const Point* in, int n, float at, Point* below, int& belowCount, Point* above, int& aboveCount)
{
    belowCount = aboveCount = 0;
    for (int k = 0; k < n; ++k)
    {
        const Point& a = in[k];
        const Point& b = in[k + 1 == n ? 0 : k + 1];
        const float av = alongX ? a.x : a.y;
        const float bv = alongX ? b.x : b.y;
        if (av <= at)
            below[belowCount++] = a;
        if (av >= at)
            above[aboveCount++] = a;
        if ((av < at && bv > at) || (av > at && bv < at))
        {
            const float t = (at - av) / (bv - av);
            const Point cut = alongX ? Point{at, a.y + t * (b.y - a.y)} : Point{a.x + t * (b.x - a.x), at};
            below[belowCount++] = cut;
            above[aboveCount++] = cut;
        }
    }
}

// The area of the part of a convex polygon with coordinate <= at (x when alongX, else y), summed while the
// part's corners are found instead of collecting them.
template <bool alongX> float AreaBelow(const Point* in, int n, float at)
{
    float twice = 0;
    Point first = {0, 0}, previous = {0, 0};
    bool any = false;
    auto emit = [&](const Point& p) {
        if (any)
            twice += previous.x * p.y - p.x * previous.y;
        else
            first = p;
        previous = p;
        any = true;
    };
    for (int k = 0; k < n; ++k)
    {
        const Point& a = in[k];
        const Point& b = in[k + 1 == n ? 0 : k + 1];
        const float av = alongX ? a.x : a.y;
        const float bv = alongX ? b.x : b.y;
        if (av <= at)
            emit(a);
        if ((av < at && bv > at) || (av > at && bv < at))
        {
            const float t = (at - av) / (bv - av);
            emit(alongX ? Point{at, a.y + t * (b.y - a.y)} : Point{a.x + t * (b.x - a.x), at});
        }
    }
    if (any)
        twice += previous.x * first.y - first.x * previous.y;
    return std::fabs(twice) * 0.5f;
}

// Polygons cut from a quadrilateral by a few lines have at most 4 + one corner per cut.
constexpr int kMaxCorners = 16;

// The accumulator of target rows bandTop .. bandEnd - 1, boxWidth cells a row.
struct BandCells
{
    float* band;
    int bandTop;
    int bandEnd;
    int boxWidth;
};

// A share of a source pixel's colour added to target pixel (c, d), when it lies in the band and the area
// is positive (differences of areas can come out a rounding error below zero).
inline void AddToCell(const BandCells& cells, int64_t c, int64_t d, float area, const float colour[4])
{
    if (c < 0 || c >= cells.boxWidth || d < cells.bandTop || d >= cells.bandEnd || !(area > 0))
        return;
    float* cell = cells.band + (static_cast<size_t>(d - cells.bandTop) * cells.boxWidth + static_cast<size_t>(c)) * 4;
    cell[0] += colour[0] * area;
    cell[1] += colour[1] * area;
    cell[2] += colour[2] * area;
    cell[3] += colour[3] * area;
}

// Adds one source pixel's quadrilateral to the cells of target rows bandTop .. bandEnd - 1. The
// quadrilateral is cut into column pieces at each vertical grid line it spans, and each column piece
// into cells at each horizontal line; a piece's area is its overlap with its cell.
void SplatQuad(const Point q[4], const float colour[4], const Bounds& bounds, const BandCells& cell)
{
    const int64_t left = bounds.left, right = bounds.right, top = bounds.top, bottom = bounds.bottom;
    const int boxWidth = cell.boxWidth, bandEnd = cell.bandEnd;
    // Cells outside the quadrilateral's bounds overlap it by nothing.
    if (right <= 0 || left >= boxWidth || bottom <= cell.bandTop || top >= bandEnd)
        return;
    auto add = [&](int64_t c, int64_t d, float area) { AddToCell(cell, c, d, area, colour); };
    if (right - left <= 1 && bottom - top <= 1)
    {
        add(left, top, PolygonArea(q, 4));
        return;
    }
    // The cells of one column piece are differences of the areas above successive horizontal lines.
    auto addColumn = [&](int64_t c, const Point* column, int count) {
        if (count < 3)
            return;
        const float total = PolygonArea(column, count);
        float above = 0;
        for (int64_t d = top; d < bottom && d < bandEnd; ++d)
        {
            const float next = d + 1 >= bottom ? total : AreaBelow<false>(column, count, static_cast<float>(d + 1));
            add(c, d, next - above);
            above = next;
        }
    };
    if (bottom - top <= 1)
    {
        // One row: the cells are differences of the areas left of successive vertical lines.
        const float total = PolygonArea(q, 4);
        float before = 0;
        for (int64_t c = left; c < right && c < boxWidth; ++c)
        {
            const float next = c + 1 >= right ? total : AreaBelow<true>(q, 4, static_cast<float>(c + 1));
            add(c, top, next - before);
            before = next;
        }
        return;
    }
    // Ping-pong buffers: the column piece cut off and the rest that the next line cuts again.
    Point bufferA[kMaxCorners], bufferB[kMaxCorners], column[kMaxCorners];
    Point* rest = bufferA;
    Point* spare = bufferB;
    int restCount = 4;
    std::copy(q, q + 4, rest);
    for (int64_t c = left; c < right && c < boxWidth && restCount >= 3; ++c)
    {
        if (c + 1 >= right)
        {
            if (c >= 0)
                addColumn(c, rest, restCount);
            break;
        }
        int columnCount = 0, nextCount = 0;
        Split<true>(rest, restCount, static_cast<float>(c + 1), column, columnCount, spare, nextCount);
        std::swap(rest, spare);
        restCount = nextCount;
        if (c >= 0)
            addColumn(c, column, columnCount);
    }
}

// Four cells at a time: the same operations as the scalar code, lane by lane, so that every lane gives the
// scalar result to the bit (no fused multiply-add in this file).
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Float4 Select(Int4 mask, Float4 yes, Float4 no)
{
    return (Float4)(((Int4)yes & mask) | ((Int4)no & ~mask));
}

inline Int4 Select(Int4 mask, Int4 yes, Int4 no)
{
    return (yes & mask) | (no & ~mask);
}

inline Float4 Min(Float4 a, Float4 b)
{
    return Select(a < b, a, b);
}

inline Float4 Max(Float4 a, Float4 b)
{
    return Select(a > b, a, b);
}

inline Float4 Abs(Float4 v)
{
    return (Float4)((Int4)v & 0x7fffffff);
}

inline Float4 Load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Int4 Load4(const int32_t* p)
{
    Int4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Int4 MinInt(Int4 a, Int4 b)
{
    return Select(a < b, a, b);
}

inline Int4 MaxInt(Int4 a, Int4 b)
{
    return Select(a > b, a, b);
}

template <class Vector> inline void Store4(void* p, Vector v)
{
    std::memcpy(p, &v, sizeof v);
}

#if defined(__SSE2__)
// TolerantFloor32 (up false) or TolerantCeil32 of two values.
template <bool up> inline __m128i TolerantRound2(__m128d v)
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d nearest = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_add_pd(v, _mm_set1_pd(0.5))));
    const __m128d distance = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(v, nearest));
    const __m128d isNear = _mm_cmplt_pd(distance, _mm_set1_pd(kIntegerTolerance));
    const __m128d toZero = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
    const __m128d away = up ? _mm_add_pd(toZero, _mm_and_pd(_mm_cmplt_pd(toZero, v), one))
                            : _mm_sub_pd(toZero, _mm_and_pd(_mm_cmpgt_pd(toZero, v), one));
    return _mm_cvttpd_epi32(_mm_or_pd(_mm_and_pd(isNear, nearest), _mm_andnot_pd(isNear, away)));
}
#endif

// TolerantFloor32 (up false) or TolerantCeil32 of four values.
template <bool up> inline Int4 TolerantRound4(Float4 value)
{
#if defined(__SSE2__)
    const __m128 v = (__m128)value;
    const __m128i low = TolerantRound2<up>(_mm_cvtps_pd(v));
    const __m128i high = TolerantRound2<up>(_mm_cvtps_pd(_mm_movehl_ps(v, v)));
    return (Int4)_mm_unpacklo_epi64(low, high);
#else
    Int4 out;
    for (int k = 0; k < 4; ++k)
        out[k] = up ? TolerantCeil32(value[k]) : TolerantFloor32(value[k]);
    return out;
#endif
}

// AreaBelow of four quadrilaterals (corners x[k], y[k]) at once. The scalar form emits up to eight points
// (each corner on the near side, each crossing of the line); here every one of the eight places holds a
// point, a place with no point repeating the point before it (before the first point: the first point).
// A repeated point adds p.x * p.y - p.x * p.y = +0 to the sum, so the sum is the scalar one to the bit.
template <bool alongX> Float4 AreaBelow4(const Float4 x[4], const Float4 y[4], Float4 at)
{
    Float4 px[8], py[8];
    Int4 emitted[8];
    for (int k = 0; k < 4; ++k)
    {
        const int b = (k + 1) & 3;
        const Float4 av = alongX ? x[k] : y[k];
        const Float4 bv = alongX ? x[b] : y[b];
        emitted[2 * k] = av <= at;
        px[2 * k] = x[k];
        py[2 * k] = y[k];
        emitted[2 * k + 1] = ((av < at) & (bv > at)) | ((av > at) & (bv < at));
        // Lanes that do not cross may divide by zero; their point is never used.
        const Float4 t = (at - av) / (bv - av);
        px[2 * k + 1] = alongX ? at : x[k] + t * (x[b] - x[k]);
        py[2 * k + 1] = alongX ? y[k] + t * (y[b] - y[k]) : at;
    }
    Float4 firstX = x[0], firstY = y[0];
    for (int i = 7; i >= 0; --i)
    {
        firstX = Select(emitted[i], px[i], firstX);
        firstY = Select(emitted[i], py[i], firstY);
    }
    Float4 previousX = firstX, previousY = firstY;
    Float4 twice = {0, 0, 0, 0};
    for (int i = 1; i < 8; ++i)
    {
        const Float4 cx = Select(emitted[i], px[i], previousX);
        const Float4 cy = Select(emitted[i], py[i], previousY);
        twice += previousX * cy - cx * previousY;
        previousX = cx;
        previousY = cy;
    }
    twice += previousX * firstY - firstX * previousY;
    return Abs(twice) * 0.5f;
}

inline bool Any(Int4 mask)
{
#if defined(__SSE2__)
    return _mm_movemask_ps((__m128)mask) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

// What the cells of one block of a source row (at most kColumnBlock) add to the band, found four at a
// time from the block's two rows of nodes. A cell whose bounds span one target pixel, two side by side or
// two one above the other gives two shares: the whole area, or the area before the line between the two
// pixels and the rest. A share that falls outside the band or is not positive becomes +0 added to the
// band's first pixel, which leaves it as it is (the sums are never -0). Other cells are marked for the
// general cutting.
struct BlockCells
{
    alignas(16) int32_t left[kColumnBlock];
    alignas(16) int32_t top[kColumnBlock];
    alignas(16) int32_t right[kColumnBlock];
    alignas(16) int32_t bottom[kColumnBlock];
    alignas(16) int32_t general[kColumnBlock];
    alignas(16) int32_t column[2][kColumnBlock];
    alignas(16) int32_t row[2][kColumnBlock];
    alignas(16) float share[2][kColumnBlock];
    // The nodes' coordinates, one more than the cells and padded for the last group of four.
    alignas(16) float upperX[kColumnBlock + 4];
    alignas(16) float upperY[kColumnBlock + 4];
    alignas(16) float lowerX[kColumnBlock + 4];
    alignas(16) float lowerY[kColumnBlock + 4];

    void Measure(const Point* upper, const Point* lower, int count, const BandCells& band)
    {
        for (int k = 0; k < kColumnBlock + 4; ++k)
        {
            const int at = std::min(k, count);
            upperX[k] = upper[at].x;
            upperY[k] = upper[at].y;
            lowerX[k] = lower[at].x;
            lowerY[k] = lower[at].y;
        }
        const Float4 zero = {0, 0, 0, 0};
        for (int k = 0; k < count; k += 4)
        {
            // Corners in the order of the scalar code: upper left, upper right, lower right, lower left.
            const Float4 x[4] = {Load4(upperX + k), Load4(upperX + k + 1), Load4(lowerX + k + 1), Load4(lowerX + k)};
            const Float4 y[4] = {Load4(upperY + k), Load4(upperY + k + 1), Load4(lowerY + k + 1), Load4(lowerY + k)};
            const Int4 l = TolerantRound4<false>(Min(Min(x[0], x[1]), Min(x[2], x[3])));
            const Int4 t = TolerantRound4<false>(Min(Min(y[0], y[1]), Min(y[2], y[3])));
            const Int4 r = TolerantRound4<true>(Max(Max(x[0], x[1]), Max(x[2], x[3])));
            const Int4 b = TolerantRound4<true>(Max(Max(y[0], y[1]), Max(y[2], y[3])));
            Store4(left + k, l);
            Store4(top + k, t);
            Store4(right + k, r);
            Store4(bottom + k, b);
            Float4 twice = {0, 0, 0, 0};
            twice += x[0] * y[1] - x[1] * y[0];
            twice += x[1] * y[2] - x[2] * y[1];
            twice += x[2] * y[3] - x[3] * y[2];
            twice += x[3] * y[0] - x[0] * y[3];
            const Float4 total = Abs(twice) * 0.5f;
            const Int4 wide = r - l, high = b - t;
            const Int4 single = (wide <= 1) & (high <= 1);
            const Int4 sideBySide = (high <= 1) & (wide == 2);
            const Int4 aboveEachOther = (wide == 1) & (high == 2);
            Store4(general + k, ~(single | sideBySide | aboveEachOther));
            Float4 first = total, second = zero;
            if (Any(sideBySide))
            {
                const Float4 before = AreaBelow4<true>(x, y, __builtin_convertvector(l + 1, Float4));
                first = Select(sideBySide, before, first);
                second = Select(sideBySide, total - before, second);
            }
            if (Any(aboveEachOther))
            {
                const Float4 above = AreaBelow4<false>(x, y, __builtin_convertvector(t + 1, Float4));
                first = Select(aboveEachOther, above, first);
                second = Select(aboveEachOther, total - above, second);
            }
            const Int4 c2 = l + (sideBySide & 1), d2 = t + (aboveEachOther & 1);
            auto place = [&](int which, Int4 c, Int4 d, Float4 area) {
                const Int4 inside = (c >= 0) & (c < band.boxWidth) & (d >= band.bandTop) & (d < band.bandEnd) & (area > 0);
                const Int4 origin = {0, 0, 0, 0};
                Store4(column[which] + k, Select(inside, c, origin));
                Store4(row[which] + k, Select(inside, d, origin + band.bandTop));
                Store4(share[which] + k, Select(inside, area, zero));
            };
            place(0, l, t, first);
            place(1, c2, d2, second);
        }
    }
};

// The target rows (from the top) reached by each block of kColumnBlock source pixels of each source row.
struct RowReach
{
    int blocks = 0;
    std::vector<int32_t> first; // first target row, per source row and block
    std::vector<int32_t> last;  // one past the last
    std::vector<int32_t> rowFirst; // the same over each whole source row
    std::vector<int32_t> rowLast;
};

// The tolerant bounds of one row of nodes: floor and ceiling of x, floor and ceiling of y.
struct RoundedRow
{
    std::vector<int32_t> bound[4];
    explicit RoundedRow(size_t nodes)
    {
        for (auto& v : bound)
            v.resize(nodes);
    }
};

void RoundRow(const Point* row, size_t nodes, RoundedRow& out)
{
    int32_t* floorX = out.bound[0].data();
    int32_t* ceilX = out.bound[1].data();
    int32_t* floorY = out.bound[2].data();
    int32_t* ceilY = out.bound[3].data();
    size_t i = 0;
#if defined(__SSE2__)
    // Four nodes a step, their x and y gathered into a vector each.
    for (; i + 4 <= nodes; i += 4)
    {
        const __m128 a = _mm_loadu_ps(&row[i].x), b = _mm_loadu_ps(&row[i + 2].x);
        const Float4 x = (Float4)_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const Float4 y = (Float4)_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        Store4(floorX + i, TolerantRound4<false>(x));
        Store4(ceilX + i, TolerantRound4<true>(x));
        Store4(floorY + i, TolerantRound4<false>(y));
        Store4(ceilY + i, TolerantRound4<true>(y));
    }
#endif
    for (; i < nodes; ++i)
    {
        floorX[i] = TolerantFloor32(row[i].x);
        ceilX[i] = TolerantCeil32(row[i].x);
        floorY[i] = TolerantFloor32(row[i].y);
        ceilY[i] = TolerantCeil32(row[i].y);
    }
}

// The target rows that the blocks of source row j reach and the overlaps its cells need, from the rounded
// rows of nodes above and below it. The rounding is monotonic, so the rounded bounds of a cell are the
// least and greatest of its corners' rounded coordinates: each node is rounded once per row of cells
// instead of four times, and the two nodes of each vertical edge are combined once for the cells on both
// its sides.
uint64_t MeasureRow(size_t j, const RoundedRow& upper, const RoundedRow& lower, RoundedRow& edge, int width,
                    int boxHeight, RowReach& reach)
{
    const size_t nodes = static_cast<size_t>(width) + 1;
    size_t i = 0;
    for (; i + 4 <= nodes; i += 4)
    {
        Store4(&edge.bound[0][i], MinInt(Load4(&upper.bound[0][i]), Load4(&lower.bound[0][i])));
        Store4(&edge.bound[1][i], MaxInt(Load4(&upper.bound[1][i]), Load4(&lower.bound[1][i])));
        Store4(&edge.bound[2][i], MinInt(Load4(&upper.bound[2][i]), Load4(&lower.bound[2][i])));
        Store4(&edge.bound[3][i], MaxInt(Load4(&upper.bound[3][i]), Load4(&lower.bound[3][i])));
    }
    for (; i < nodes; ++i)
    {
        edge.bound[0][i] = std::min(upper.bound[0][i], lower.bound[0][i]);
        edge.bound[1][i] = std::max(upper.bound[1][i], lower.bound[1][i]);
        edge.bound[2][i] = std::min(upper.bound[2][i], lower.bound[2][i]);
        edge.bound[3][i] = std::max(upper.bound[3][i], lower.bound[3][i]);
    }
    const int32_t* left = edge.bound[0].data();
    const int32_t* right = edge.bound[1].data();
    const int32_t* tops = edge.bound[2].data();
    const int32_t* bottoms = edge.bound[3].data();
    uint64_t work = 0;
    int32_t rowFirst = INT32_MAX, rowLast = INT32_MIN;
    for (int block = 0; block < reach.blocks; ++block)
    {
        int32_t top = tops[block * kColumnBlock], bottom = bottoms[block * kColumnBlock];
        const int iEnd = std::min(width, (block + 1) * kColumnBlock);
        int i = block * kColumnBlock;
#if defined(__SSE2__)
        // Four cells a step; the sum of products in two 64-bit halves (the same integers in any order).
        Int4 tops4 = {top, top, top, top}, bottoms4 = {bottom, bottom, bottom, bottom};
        __m128i work2 = _mm_setzero_si128();
        for (; i + 4 <= iEnd; i += 4)
        {
            const Int4 cellTop = MinInt(Load4(tops + i), Load4(tops + i + 1));
            const Int4 cellBottom = MaxInt(Load4(bottoms + i), Load4(bottoms + i + 1));
            const Int4 cellLeft = MinInt(Load4(left + i), Load4(left + i + 1));
            const Int4 cellRight = MaxInt(Load4(right + i), Load4(right + i + 1));
            tops4 = MinInt(tops4, cellTop);
            bottoms4 = MaxInt(bottoms4, cellBottom);
            const __m128i wide = (__m128i)(cellRight - cellLeft + 1), high = (__m128i)(cellBottom - cellTop + 1);
            work2 = _mm_add_epi64(work2, _mm_mul_epu32(wide, high));
            work2 = _mm_add_epi64(work2, _mm_mul_epu32(_mm_srli_epi64(wide, 32), _mm_srli_epi64(high, 32)));
        }
        alignas(16) uint64_t halves[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(halves), work2);
        work += halves[0] + halves[1];
        for (int k = 0; k < 4; ++k)
        {
            top = std::min(top, tops4[k]);
            bottom = std::max(bottom, bottoms4[k]);
        }
#endif
        for (; i < iEnd; ++i)
        {
            const int32_t cellTop = std::min(tops[i], tops[i + 1]);
            const int32_t cellBottom = std::max(bottoms[i], bottoms[i + 1]);
            const int32_t cellLeft = std::min(left[i], left[i + 1]);
            const int32_t cellRight = std::max(right[i], right[i + 1]);
            top = std::min(top, cellTop);
            bottom = std::max(bottom, cellBottom);
            // Bounds lie within 2^29 of each other: 32-bit extents, a 64-bit product.
            work += static_cast<uint64_t>(static_cast<uint32_t>(cellRight - cellLeft + 1)) *
                    static_cast<uint32_t>(cellBottom - cellTop + 1);
        }
        const size_t at = j * reach.blocks + block;
        reach.first[at] = std::max(top, 0);
        reach.last[at] = std::min(bottom, boxHeight);
        rowFirst = std::min(rowFirst, reach.first[at]);
        rowLast = std::max(rowLast, reach.last[at]);
    }
    reach.rowFirst[j] = rowFirst;
    reach.rowLast[j] = rowLast;
    return work;
}

// Node (i, j) is where the line from the i-th proportional point of the top side to that of the bottom
// side crosses the line from the j-th point of the left side to that of the right side. False when two
// such lines are parallel, a node falls outside the box (a grid folding out of the quadrilateral) or the
// cells would need more overlaps than the budget (cells stretched across the whole box). Each row of
// cells is measured (RowReach) while its nodes are still in the cache.
bool BuildGrid(const Point p[4], int width, int height, int boxWidth, int boxHeight, uint64_t budget, Grid& grid,
               RowReach& reach)
{
    float length[4];
    Point unit[4];
    for (int k = 0; k < 4; ++k)
    {
        const Point& a = p[k];
        const Point& b = p[(k + 1) % 4];
        length[k] = std::hypot(b.x - a.x, b.y - a.y);
        unit[k] = {(b.x - a.x) / length[k], (b.y - a.y) / length[k]};
    }
    grid.columns = width + 1;
    grid.rows = height + 1;
    grid.nodes.reset(new Point[static_cast<size_t>(grid.columns) * grid.rows]);
    reach.blocks = (width + kColumnBlock - 1) / kColumnBlock;
    const size_t count = static_cast<size_t>(height) * reach.blocks;
    reach.first.assign(count, 0);
    reach.last.assign(count, 0);
    reach.rowFirst.assign(height, 0);
    reach.rowLast.assign(height, 0);
    std::vector<uint64_t> rowWork(height, 0);
    // The terms of the line through the column's top and bottom points, the same in every row.
    std::vector<double> acX(grid.columns), acY(grid.columns), acCross(grid.columns);
    for (int i = 0; i <= width; ++i)
    {
        const float f = static_cast<float>(i) / static_cast<float>(width);
        const Point top = {p[0].x + f * length[0] * unit[0].x, p[0].y + f * length[0] * unit[0].y};
        const Point bottom = {p[2].x + (1 - f) * length[2] * unit[2].x, p[2].y + (1 - f) * length[2] * unit[2].y};
        // Double precision: the products of coordinates reach 10^15 on large pictures.
        const double ax = top.x, ay = top.y, cx = bottom.x, cy = bottom.y;
        acX[i] = ax - cx;
        acY[i] = ay - cy;
        acCross[i] = ax * cy - ay * cx;
    }
    const double xLimit = boxWidth + 1, yLimit = boxHeight + 1;
    // The nodes of row j into out; false when the row fails.
    auto nodeRow = [&](size_t j, Point* out) {
        const float f = static_cast<float>(j) / static_cast<float>(height);
        const Point d = {p[3].x + (1 - f) * length[3] * unit[3].x, p[3].y + (1 - f) * length[3] * unit[3].y};
        const Point b = {p[1].x + f * length[1] * unit[1].x, p[1].y + f * length[1] * unit[1].y};
        const double dbX = double(d.x) - b.x, dbY = double(d.y) - b.y;
        const double dbCross = double(d.x) * b.y - double(d.y) * b.x;
        // The whole row is computed before it is judged, which keeps the loop free of branches.
        bool failed = false;
        for (int i = 0; i <= width; ++i)
        {
            const double det = acX[i] * dbY - acY[i] * dbX;
            const double x = (acCross[i] * dbX - acX[i] * dbCross) / det;
            const double y = (acCross[i] * dbY - acY[i] * dbCross) / det;
            failed |= !(std::fabs(det) >= kDeterminantLimit) | !(x >= -1) | !(x <= xLimit) | !(y >= -1) |
                      !(y <= yLimit);
            out[i] = {static_cast<float>(x), static_cast<float>(y)};
        }
        return !failed;
    };
    // Rows of nodes are handed out a few at a time, like the bands of the splat: a thread that the system
    // holds back does not hold up the others.
    const size_t rows = static_cast<size_t>(grid.rows), nodes = static_cast<size_t>(grid.columns);
    const size_t chunks = (rows + kGridChunk - 1) / kGridChunk;
    const size_t threads = std::min(MaxParallelThreads(), chunks);
    std::atomic<size_t> nextChunk{0};
    std::atomic<bool> failed{false};
    ForEachStaticBlock(threads, rows * nodes * 24 / threads, [&](size_t, size_t, size_t) {
        RoundedRow above(nodes), below(nodes), edge(nodes);
        std::vector<Point> next(nodes);
        for (size_t chunk; !failed.load(std::memory_order_relaxed) &&
                           (chunk = nextChunk.fetch_add(1, std::memory_order_relaxed)) < chunks;)
        {
            const size_t begin = chunk * kGridChunk, end = std::min(begin + kGridChunk, rows);
            for (size_t j = begin; j < end; ++j)
            {
                Point* row = &grid.nodes[j * nodes];
                if (!nodeRow(j, row))
                {
                    failed = true;
                    return;
                }
                RoundRow(row, nodes, below);
                if (j > begin)
                    rowWork[j - 1] = MeasureRow(j - 1, above, below, edge, width, boxHeight, reach);
                std::swap(above, below);
            }
            // The last row of cells of the chunk reaches down to the first row of nodes of the next one,
            // which is stored by whichever thread takes it; the same values are computed here once more.
            if (end < rows)
            {
                if (!nodeRow(end, next.data()))
                {
                    failed = true;
                    return;
                }
                RoundRow(next.data(), nodes, below);
                rowWork[end - 1] = MeasureRow(end - 1, above, below, edge, width, boxHeight, reach);
            }
        }
    });
    if (failed)
        return false;
    uint64_t total = 0;
    for (uint64_t w : rowWork)
        total += w;
    return total <= budget;
}

struct Splat
{
    const NImage& source;
    const Grid& grid;
    const RowReach& reach;
    int boxWidth;
    int boxHeight;
};

// Alpha bytes as fractions of 255 (the quotients themselves, looked up instead of divided).
const std::array<float, 256> kOpacity = [] {
    std::array<float, 256> table{};
    for (int a = 0; a < 256; ++a)
        table[a] = static_cast<float>(a) / 255.0f;
    return table;
}();

// All source pixels whose quadrilaterals reach target rows bandTop .. bandEnd - 1, added into band.
void SplatBand(const Splat& s, int bandTop, int bandEnd, float* band)
{
    const int width = s.source.width;
    const int height = s.source.height;
    const BandCells cell{band, bandTop, bandEnd, s.boxWidth};
    BlockCells cells;
    for (int j = 0; j < height; ++j)
    {
        if (s.reach.rowFirst[j] >= bandEnd || s.reach.rowLast[j] <= bandTop)
            continue;
        const BYTE* row = s.source.Row(height - 1 - j);
        for (int block = 0; block < s.reach.blocks; ++block)
        {
            const size_t at = static_cast<size_t>(j) * s.reach.blocks + block;
            if (s.reach.first[at] >= bandEnd || s.reach.last[at] <= bandTop)
                continue;
            const int iBegin = block * kColumnBlock;
            const int iEnd = std::min(width, iBegin + kColumnBlock);
            const Point* upper = &s.grid.nodes[static_cast<size_t>(j) * s.grid.columns + iBegin];
            const Point* lower = upper + s.grid.columns;
            cells.Measure(upper, lower, iEnd - iBegin, cell);
            for (int i = iBegin; i < iEnd; ++i)
            {
                const BYTE* pixel = row + 4 * static_cast<size_t>(i);
                // Colours weighted by the pixel's opacity, so that the finish can divide by the coverage.
                const float opacity = kOpacity[pixel[3]];
                if (opacity == 0)
                    continue;
                const float colour[4] = {pixel[2] * opacity, pixel[1] * opacity, pixel[0] * opacity, opacity};
                const int k = i - iBegin;
                if (cells.general[k])
                {
                    const Point q[4] = {upper[k], upper[k + 1], lower[k + 1], lower[k]};
                    SplatQuad(q, colour, {cells.left[k], cells.top[k], cells.right[k], cells.bottom[k]}, cell);
                    continue;
                }
                for (int which = 0; which < 2; ++which)
                {
                    const float area = cells.share[which][k];
                    float* out = band + (static_cast<size_t>(cells.row[which][k] - bandTop) * s.boxWidth +
                                         static_cast<size_t>(cells.column[which][k])) * 4;
                    out[0] += colour[0] * area;
                    out[1] += colour[1] * area;
                    out[2] += colour[2] * area;
                    out[3] += colour[3] * area;
                }
            }
        }
    }
}

#if !defined(__SSE2__)
BYTE RoundToByte(float v)
{
    const float r = std::trunc(v + 0.5f);
    return static_cast<BYTE>(r <= 0 ? 0 : r >= 255 ? 255 : r);
}
#endif

// Colour sums divided by the coverage give the straight colour; the coverage is the alpha. A cell whose
// alpha rounds to 0 stays transparent black.
void FinishBand(const float* band, int bandTop, int bandEnd, NImage& target)
{
    for (int d = bandTop; d < bandEnd; ++d)
    {
        const float* cell = band + static_cast<size_t>(d - bandTop) * target.width * 4;
        BYTE* out = target.Row(target.height - 1 - d);
        for (int c = 0; c < target.width; ++c, cell += 4, out += 4)
        {
#if defined(__SSE2__)
            // One pixel a vector: blue, green, red divided by the coverage and the coverage times 255,
            // rounded half up by truncation and clamped by saturation; values beyond 255 are held below
            // the conversion's range first.
            const __m128 sums = _mm_loadu_ps(cell);
            const __m128 k = _mm_shuffle_ps(sums, sums, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
            const __m128 quotients = _mm_div_ps(_mm_shuffle_ps(sums, sums, _MM_SHUFFLE(3, 0, 1, 2)), k);
            const __m128 values = _mm_or_ps(_mm_andnot_ps(alphaLane, quotients),
                                            _mm_and_ps(alphaLane, _mm_mul_ps(k, _mm_set1_ps(255.0f))));
            const __m128i whole = _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(values, _mm_set1_ps(0.5f)), _mm_set1_ps(256.0f)));
            const __m128i words = _mm_packs_epi32(whole, whole);
            const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
            // A pixel whose alpha rounds to 0 stays transparent black.
            if (bytes >> 24)
                std::memcpy(out, &bytes, 4);
#else
            const float k = cell[3];
            const BYTE alpha = RoundToByte(k * 255);
            if (alpha == 0)
                continue;
            out[0] = RoundToByte(cell[2] / k);
            out[1] = RoundToByte(cell[1] / k);
            out[2] = RoundToByte(cell[0] / k);
            out[3] = alpha;
#endif
        }
    }
}

} // namespace

bool NImage::PerspectiveWarp(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3)
{
    if (!valid || !pixels)
        return false;
    if (bitCount < 32 && !ExpandBitDepth(32))
        return false;

    int64_t corners[4][2] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    int64_t minX = corners[0][0], minY = corners[0][1], maxX = minX, maxY = minY;
    for (const auto& c : corners)
    {
        minX = std::min(minX, c[0]);
        minY = std::min(minY, c[1]);
        maxX = std::max(maxX, c[0]);
        maxY = std::max(maxY, c[1]);
    }
    for (auto& c : corners)
    {
        c[0] -= minX;
        c[1] -= minY;
    }
    // After the shift the box starts at the origin and is as large as the target.
    const int64_t boxWidth = maxX - minX, boxHeight = maxY - minY;
    if (!FitsDecodeLimits(boxWidth, boxHeight, 32) || IsDegenerate(corners))
        return false;

    try
    {
        Point p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = {static_cast<float>(corners[k][0]), static_cast<float>(corners[k][1])};
        // A sound grid needs about one overlap per target pixel plus a few per source pixel.
        const uint64_t budget = 64 * (uint64_t(width) * uint64_t(height) + uint64_t(boxWidth * boxHeight)) + (1 << 24);
        Grid grid;
        RowReach reach;
        if (!BuildGrid(p, width, height, int(boxWidth), int(boxHeight), budget, grid, reach))
            return false;

        NImage target;
        if (!target.Create(int(boxWidth), int(boxHeight), 32, 0))
            return false;
        const Splat splat{*this, grid, reach, int(boxWidth), int(boxHeight)};
        const size_t bands = static_cast<size_t>((boxHeight + kBandRows - 1) / kBandRows);
        const size_t threads = MaxParallelThreads();
        std::vector<std::unique_ptr<float[]>> scratch(threads);
        std::vector<uint8_t> outOfMemory(threads, 0);
        const size_t bandFloats = static_cast<size_t>(kBandRows) * static_cast<size_t>(boxWidth) * 4;
        // Bands are handed out one at a time rather than in fixed blocks: their cost varies with the
        // shape, and a thread that the system holds back does not hold up the others. Each band is
        // computed the same way whichever thread takes it.
        std::atomic<size_t> nextBand{0};
        const size_t bandWork = size_t(boxWidth) * kBandRows * 8;
        ForEachStaticBlock(threads, bands * bandWork / threads, [&](size_t thread, size_t, size_t) {
            scratch[thread].reset(new (std::nothrow) float[bandFloats]);
            float* band = scratch[thread].get();
            if (!band)
            {
                outOfMemory[thread] = 1;
                return;
            }
            for (size_t b; (b = nextBand.fetch_add(1, std::memory_order_relaxed)) < bands;)
            {
                const int top = static_cast<int>(b) * kBandRows;
                const int bottom = static_cast<int>(std::min<int64_t>(top + kBandRows, boxHeight));
                std::memset(band, 0, static_cast<size_t>(bottom - top) * boxWidth * 4 * sizeof(float));
                SplatBand(splat, top, bottom, band);
                FinishBand(band, top, bottom, target);
            }
        });
        if (std::find(outOfMemory.begin(), outOfMemory.end(), 1) != outOfMemory.end())
            return false;
        Swap(target);
        hasTransparency = 0;
        dpiX = dpiY = 96;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
