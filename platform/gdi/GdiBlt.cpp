/*
 * Copies, stretches and blends pixel rectangles between surfaces and gives access to single
 * pixels. An entry point resolves the DC into a Target, and BuildGeometry then turns the logical
 * rectangle into per-axis lookup tables, or into an inverse transform when the target is rotated.
 * MakeSourceView copies the source rows when source and target share their pixels, so it needs the
 * finished geometry and must run before the first write. ForEachClippedSpan then hands out
 * horizontal runs, which are sampled, converted to the target format, combined and written back. A
 * rectangle that hits no pixel counts as success.
 */
#include "platform/gdi/GdiBlt.h"

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/kernel/WinError.h"

#include <pixman.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// ---------------------------------------------------------------------------------------------
// Geometry: which target pixels are drawn and which source pixels feed them.

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Both divisions need b > 0, because plain integer division truncates towards zero. FloorDiv(-7,
// 2) is -((7 + 1) / 2) = -4, and CeilDiv(7, 2) negates that to 4.
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Rounds halves upwards, so 2.5 becomes 3 and -2.5 becomes -2; a shared edge therefore lands on
// the same pixel whichever rectangle it belongs to.
int RoundToDevice(double v)
{
    double r = std::floor(v + 0.5);
    // Half the int range on either side keeps the difference of two results within int: INT_MAX /
    // 2 - INT_MIN / 2 is exactly INT_MAX. MapSourceRect relies on this when it subtracts corners.
    return static_cast<int>(std::clamp(r, double(INT_MIN / 2), double(INT_MAX / 2)));
}

// Extents above this use nearest sampling in HALFTONE, which keeps the area sums in 64 bits.
constexpr int64_t kMaxAreaExtent = int64_t(1) << 24;

// One axis of an axis-aligned stretch.
struct AxisMap
{
    int first = 0; // target device coordinate of the first drawn pixel
    // Zero after a failed BuildAxis and at least 1 after a successful one, so later code may read
    // nearest[0] and take minima of the tables without testing for empty ones.
    int count = 0;
    bool consecutive = false;  // nearest[i] == nearest[0] + i: a 1:1 copy
    bool shrinks = false;      // fewer target than source pixels
    std::vector<int> nearest;  // source pixel under the centre of each drawn pixel
    // Half-open ranges [mergeStart[i], mergeEnd[i]), filled only when merging was asked for and
    // the axis shrinks; otherwise both stay empty.
    std::vector<int> mergeStart, mergeEnd; // source pixels whose centres fall into it
    std::vector<int> areaOffset;           // contributions of drawn pixel i: [offset[i], offset[i + 1])
    std::vector<int> areaIndex;
    std::vector<int64_t> areaWeight;
    // The sum of the weights of any one drawn pixel, by which its weighted sum is divided.
    int64_t areaTotal = 1;
};

// Bit flags for the optional tables BuildAxis computes besides nearest; the stretch mode decides
// which is wanted.
enum AxisExtras
{
    kMerge = 1,
    kArea = 2
};

// Fills the tables for one axis: target run d0, dn limited to [0, dLimit) and source run s0, sn
// limited to [0, sLimit). Returns false when no target pixel gets a source pixel. Only the pixels
// that survive both limits are stored, yet their positions are still computed from the full runs,
// so clipping at a border does not shift the scaling.
bool BuildAxis(int64_t d0, int64_t dn, int dLimit, int64_t s0, int64_t sn, int sLimit, int extras, AxisMap& m)
{
    // A negative extent is turned into the same run with a positive one: d0 = 10, dn = -4 becomes
    // 6 and 4, pixels 6 to 9. Each flip toggles mirror, so two negative extents cancel out.
    bool mirror = false;
    if (dn < 0)
    {
        d0 += dn;
        dn = -dn;
        mirror = !mirror;
    }
    if (sn < 0)
    {
        s0 += sn;
        sn = -sn;
        mirror = !mirror;
    }
    m.count = 0;
    if (dn == 0 || sn == 0)
        return false;
    int64_t lo = std::max<int64_t>(0, d0);
    int64_t hi = std::min<int64_t>(dLimit, d0 + dn);
    if (lo >= hi)
        return false;
    // With mirroring, the first target pixel takes the last index: for dn = 4, d = d0 gives 3 and
    // d = d0 + 3 gives 0.
    auto position = [&](int64_t d) { // normalised index along the (unmirrored) run
        int64_t i = d - d0;
        return mirror ? dn - 1 - i : i;
    };
    // The centre of target pixel t lies at (t + 1/2) * sn / dn, written without fractions as (2t +
    // 1) * sn / (2dn). Shrinking 4 source pixels to 2 gives 4 / 4 = 1 for t = 0 and 12 / 4 = 3 for
    // t = 1. The product is formed in 128 bits because both factors can exceed 31 bits.
    auto nearestOf = [&](int64_t t) {
        if (sn == dn)
            return s0 + t;
        return s0 + static_cast<int64_t>((static_cast<__int128>(2 * t + 1) * sn) / (2 * dn));
    };
    // The mapping is monotonic, so the drawn pixels form one run.
    int64_t firstValid = -1, lastValid = -1;
    // Finds the target pixels whose source pixel exists; pixels fed from outside the source are
    // left undrawn rather than filled. Once the run has begun, the first miss ends it.
    for (int64_t d = lo; d < hi; ++d)
    {
        int64_t s = nearestOf(position(d));
        if (s >= 0 && s < sLimit)
        {
            if (firstValid < 0)
                firstValid = d;
            lastValid = d;
        }
        else if (firstValid >= 0)
            break;
    }
    if (firstValid < 0)
        return false;
    m.first = static_cast<int>(firstValid);
    m.count = static_cast<int>(lastValid - firstValid + 1);
    m.shrinks = sn > dn;
    m.nearest.resize(m.count);
    for (int i = 0; i < m.count; ++i)
        m.nearest[i] = static_cast<int>(nearestOf(position(firstValid + i)));
    // Equal sizes alone are not enough: a mirrored axis of equal size reads its pixels backwards,
    // so it cannot be converted as one straight run.
    m.consecutive = !mirror && sn == dn;
    if ((extras & kMerge) && m.shrinks)
    {
        m.mergeStart.resize(m.count);
        m.mergeEnd.resize(m.count);
        for (int i = 0; i < m.count; ++i)
        {
            int64_t t = position(firstValid + i);
            // Source pixel k belongs to target pixel t when its centre k + 1/2 lies in [t * sn /
            // dn, (t + 1) * sn / dn), and solving for k gives these two ceilings. For sn = 5, dn =
            // 2, pixel 0 gets [0, 2) and pixel 1 gets [2, 5). One range ends where the next
            // starts, so no source pixel is merged twice or lost between neighbours.
            int64_t k0 = CeilDiv(2 * t * sn - dn, 2 * dn);
            int64_t k1 = CeilDiv(2 * (t + 1) * sn - dn, 2 * dn);
            m.mergeStart[i] = static_cast<int>(std::clamp<int64_t>(s0 + k0, 0, sLimit));
            m.mergeEnd[i] = static_cast<int>(std::clamp<int64_t>(s0 + k1, 0, sLimit));
            if (m.mergeEnd[i] <= m.mergeStart[i]) // cannot happen while shrinking; keep the centre pixel
            {
                m.mergeStart[i] = m.nearest[i];
                m.mergeEnd[i] = m.nearest[i] + 1;
            }
        }
    }
    if (extras & kArea)
    {
        // In units of 1 / dn source pixel, a target pixel is sn wide and a source pixel dn wide,
        // so the overlaps are whole numbers and add up to sn exactly. For sn = 3, dn = 2, target
        // pixel 0 covers 0 to 3 and takes source pixel 0 with weight 2 and pixel 1 with weight 1.
        m.areaTotal = sn;
        // The offsets start with a 0 and gain one entry per drawn pixel, which makes count + 1
        // entries, so offset[i + 1] can be read for the last pixel too.
        m.areaOffset.assign(1, 0);
        // The bitmap in the units below. Source area beyond it repeats its edge pixel, so each
        // side outside is one weight: the tables grow with the bitmap and the target, never
        // with a source extent that reaches far past the bitmap.
        const int64_t inside0 = -s0 * dn, inside1 = (sLimit - s0) * dn;
        // Skips empty overlaps, so the calls below may pass a zero or negative difference when a
        // pixel does not reach past that side.
        auto add = [&m](int64_t index, int64_t weight) {
            if (weight <= 0)
                return;
            m.areaIndex.push_back(static_cast<int>(index));
            m.areaWeight.push_back(weight);
        };
        for (int i = 0; i < m.count; ++i)
        {
            int64_t t = position(firstValid + i);
            int64_t a0 = t * sn, a1 = (t + 1) * sn; // the target pixel, in units of 1 / dn source pixel
            // The part of the target pixel before the bitmap goes to source pixel 0, and the later
            // call for sLimit - 1 does the same at the far end. Without them the weights of an
            // edge pixel would add up to less than areaTotal and it would come out too dark.
            add(0, std::min(a1, inside0) - a0);
            const int64_t b0 = std::max(a0, inside0), b1 = std::min(a1, inside1);
            for (int64_t k = FloorDiv(b0, dn); k * dn < b1; ++k)
                add(s0 + k, std::min(b1, (k + 1) * dn) - std::max(b0, k * dn));
            add(sLimit - 1, a1 - std::max(a0, inside1));
            m.areaOffset.push_back(static_cast<int>(m.areaIndex.size()));
        }
    }
    return true;
}

// A run of drawn target pixels in one device row, with the source pixel of each.
struct Span
{
    int y = 0;
    int x = 0;
    int count = 0;
    // Points into the geometry's tables or into buffers that ForEachSpan refills for its next run,
    // so it is valid only during the callback.
    const int* columns = nullptr;
    const int* rows = nullptr; // per pixel (rotated mappings), else null and row holds
    int row = 0;
    // Stays 0 apart from the offset a clip adds when the mapping is rotated; merge and area
    // tables, which these two index, are not used there.
    int xIndex = 0; // position in the axis maps (axis-aligned mappings)
    int yIndex = 0;
};

// The result of BuildGeometry, in one of two forms. For an axis-aligned transform only xs, ys and
// area count; for a rotated one the inverse, the two rectangles and the scan bounds do, and the
// axis maps stay empty.
struct Geometry
{
    bool rotated = false;
    bool area = false; // the axis maps carry HALFTONE weights
    AxisMap xs, ys;
    // Rotated: target device pixel centre -> logical point -> source position.
    GdiTransform inverse;
    double lx = 0, ly = 0, lw = 0, lh = 0; // logical target rectangle
    double sx = 0, sy = 0, sw = 0, sh = 0; // source rectangle
    int sourceWidth = 0, sourceHeight = 0;
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0; // device bounds to scan
};

// Source bounds for operations without a source: everything is inside.
constexpr int kUnbounded = INT_MAX;

// A rectangle of a blit: logical units on the target, device pixels on the source.
struct BlitRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What a stretch asks for: the target rectangle, and the source (none for operations without
// one) with the rectangle it reads.
struct StretchRequest
{
    BlitRect target;
    const GdiSurface* source = nullptr;
    BlitRect sourceRect;
    DWORD rop = 0;
};

// Works out which target pixels are drawn and where they read from; false means there is nothing
// to draw, which callers treat as success. The source rectangle is in source pixels already and
// may have negative extents. extras matters only for axis-aligned transforms: a rotated one is
// sampled nearest whatever the stretch mode.
bool BuildGeometry(const GdiTransform& transform, const GdiSurface& target, const BlitRect& to, int sourceWidth,
                   int sourceHeight, const BlitRect& from, int extras, Geometry& g)
{
    const int x = to.x, y = to.y, width = to.width, height = to.height;
    const int sx = from.x, sy = from.y, sw = from.width, sh = from.height;
    if (transform.IsAxisAligned())
    {
        // The corners are rounded and the extent taken from their difference, not rounded by
        // itself. Rectangles that share a logical edge so share the device edge, without gap or
        // overlap. Adding the width as a double avoids int overflow.
        int x0 = RoundToDevice(transform.X(x, y));
        int x1 = RoundToDevice(transform.X(double(x) + width, y));
        int y0 = RoundToDevice(transform.Y(x, y));
        int y1 = RoundToDevice(transform.Y(x, double(y) + height));
        int64_t w = int64_t(x1) - x0, h = int64_t(y1) - y0;
        if (extras & kArea)
        {
            // Weights of an axis sum to its source extent, so this bound keeps them at 2^24 or
            // less, and AreaSampler's packed 32-bit lanes depend on it. One axis that is too long
            // turns averaging off for both.
            if (std::max(std::abs(w), int64_t(std::abs(int64_t(sw)))) > kMaxAreaExtent ||
                std::max(std::abs(h), int64_t(std::abs(int64_t(sh)))) > kMaxAreaExtent)
                extras &= ~kArea;
        }
        g.area = (extras & kArea) != 0;
        return BuildAxis(x0, w, target.width, sx, sw, sourceWidth, extras, g.xs) &&
               BuildAxis(y0, h, target.height, sy, sh, sourceHeight, extras, g.ys);
    }
    g.rotated = true;
    if (width == 0 || height == 0 || sw == 0 || sh == 0 || !transform.Invert(g.inverse))
        return false;
    g.lx = x;
    g.ly = y;
    g.lw = width;
    g.lh = height;
    g.sx = sx;
    g.sy = sy;
    g.sw = sw;
    g.sh = sh;
    g.sourceWidth = sourceWidth;
    g.sourceHeight = sourceHeight;
    // The four transformed corners enclose the rotated rectangle, so their bounding box, cut to
    // the surface, holds every pixel worth testing. It may hold many that are outside; ForEachSpan
    // tests each centre.
    double cx[4] = {transform.X(x, y), transform.X(double(x) + width, y), transform.X(x, double(y) + height),
                    transform.X(double(x) + width, double(y) + height)};
    double cy[4] = {transform.Y(x, y), transform.Y(double(x) + width, y), transform.Y(x, double(y) + height),
                    transform.Y(double(x) + width, double(y) + height)};
    double minX = *std::min_element(cx, cx + 4), maxX = *std::max_element(cx, cx + 4);
    double minY = *std::min_element(cy, cy + 4), maxY = *std::max_element(cy, cy + 4);
    g.bx0 = static_cast<int>(std::clamp(std::floor(minX), 0.0, double(target.width)));
    g.bx1 = static_cast<int>(std::clamp(std::ceil(maxX), 0.0, double(target.width)));
    g.by0 = static_cast<int>(std::clamp(std::floor(minY), 0.0, double(target.height)));
    g.by1 = static_cast<int>(std::clamp(std::ceil(maxY), 0.0, double(target.height)));
    return g.bx0 < g.bx1 && g.by0 < g.by1;
}

// Calls op(span) for every run of drawn pixels, top row first.
template <class Op>
void ForEachSpan(const Geometry& g, Op&& op)
{
    if (!g.rotated)
    {
        // Every row has the same columns, so all spans share one column table and differ only in
        // their row.
        for (int j = 0; j < g.ys.count; ++j)
        {
            Span span;
            span.y = g.ys.first + j;
            span.x = g.xs.first;
            span.count = g.xs.count;
            span.columns = g.xs.nearest.data();
            span.row = g.ys.nearest[j];
            span.yIndex = j;
            op(span);
        }
        return;
    }
    // Nearest sampling through the inverse transform: a target pixel is drawn when its centre
    // lies inside the transformed target rectangle.
    std::vector<int> columns(g.bx1 - g.bx0), rows(g.bx1 - g.bx0);
    // A negative extent runs downwards from its start, so its pixels lie below the starting edge.
    // With start 10 and extent -4 the rectangle covers pixels 6 to 9; a position of exactly 10
    // must give 9, which ceil(10) - 1 does and floor would not.
    auto sourceIndex = [](double s, double extent) {
        return extent > 0 ? static_cast<int64_t>(std::floor(s)) : static_cast<int64_t>(std::ceil(s)) - 1;
    };
    for (int y = g.by0; y < g.by1; ++y)
    {
        int runStart = -1;
        int n = 0;
        // Runs one step past the last column, where inside is false, so that a run reaching the
        // right bound is still handed out.
        for (int x = g.bx0; x <= g.bx1; ++x)
        {
            bool inside = false;
            if (x < g.bx1)
            {
                double px = x + 0.5, py = y + 0.5;
                // u and v are fractions of the logical rectangle. Dividing by the signed extent
                // makes the test 0 <= u < 1 work for negative widths too: from 20 with width -10,
                // the point 15 gives -5 / -10 = 0.5.
                double u = (g.inverse.X(px, py) - g.lx) / g.lw;
                double v = (g.inverse.Y(px, py) - g.ly) / g.lh;
                if (u >= 0 && u < 1 && v >= 0 && v < 1)
                {
                    int64_t c = sourceIndex(g.sx + u * g.sw, g.sw);
                    int64_t r = sourceIndex(g.sy + v * g.sh, g.sh);
                    if (c >= 0 && c < g.sourceWidth && r >= 0 && r < g.sourceHeight)
                    {
                        inside = true;
                        if (runStart < 0)
                            runStart = x;
                        // Indexed by position in the run, not by x, so columns[0] belongs to the
                        // pixel at span.x.
                        columns[n] = static_cast<int>(c);
                        rows[n] = static_cast<int>(r);
                        ++n;
                    }
                }
            }
            if (!inside && runStart >= 0)
            {
                Span span;
                span.y = y;
                span.x = runStart;
                span.count = n;
                span.columns = columns.data();
                span.rows = rows.data();
                op(span);
                runStart = -1;
                n = 0;
            }
        }
    }
}

// ForEachSpan cut by the clip region: each span comes in the pieces that lie inside it, with
// xIndex telling where the piece starts in the axis maps.
template <class Op>
void ForEachClippedSpan(const Geometry& g, const std::optional<PixmanRegion>& clip, Op&& op)
{
    if (!clip)
    {
        ForEachSpan(g, op);
        return;
    }
    RegionRowCursor cursor(*clip);
    ForEachSpan(g, [&](const Span& span) {
        cursor.ForEachRun(span.y, span.x, span.x + span.count, [&](int x0, int x1) {
            // The tables must advance together with x: after the cut, columns[0] and rows[0] again
            // describe the first pixel of the piece. A null pointer keeps its meaning and is left
            // alone.
            int offset = x0 - span.x;
            Span piece = span;
            piece.x = x0;
            piece.count = x1 - x0;
            if (piece.columns)
                piece.columns += offset;
            if (piece.rows)
                piece.rows += offset;
            piece.xIndex = span.xIndex + offset;
            op(piece);
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Sampling.

void SampleNearest(const GdiSurface& source, const Span& span, uint32_t* out)
{
    // The results are raw values in the source's own format; the callers convert them to colours
    // or to the target's format.
    if (!span.rows)
    {
        GatherPixelValues(source.Row(span.row), span.columns, span.count, source.bitCount, out);
        return;
    }
    for (int i = 0; i < span.count; ++i)
        out[i] = ReadPixelValue(source.Row(span.rows[i]), span.columns[i], source.bitCount);
}

// Area averages of HALFTONE; keeps the horizontal sums of the last two source rows, which is
// all that consecutive target rows share.
class AreaSampler
{
public:
    // Needs a geometry with area set, whose index tables are then not empty. It keeps references
    // to all three arguments, which must outlive it.
    AreaSampler(const GdiSurface& source, PixelFormat& format, const Geometry& g)
        : source_(source), format_(format), g_(g)
    {
        const AxisMap& xs = g.xs;
        // Only the source columns that some drawn pixel reads are fetched and converted, so a
        // small visible part of a wide bitmap costs little. Column c is found at index c -
        // spanStart_.
        spanStart_ = *std::min_element(xs.areaIndex.begin(), xs.areaIndex.end());
        int spanEnd = *std::max_element(xs.areaIndex.begin(), xs.areaIndex.end()) + 1;
        values_.resize(spanEnd - spanStart_);
        colors_.resize(spanEnd - spanStart_);
        for (auto& slot : slots_)
            slot.sums.resize(size_t(xs.count) * 4);
        acc_.resize(size_t(xs.count) * 4);
    }

    // Writes the averages for the whole drawn row, xs.count colours, whatever piece the clip left;
    // callers pick theirs out with xIndex. Horizontal sums come from RowSums and are weighted here
    // by how much of each source row the target row covers.
    void Sample(int yIndex, GdiBgra* out)
    {
        const AxisMap& xs = g_.xs;
        const AxisMap& ys = g_.ys;
        std::fill(acc_.begin(), acc_.end(), 0);
        for (int c = ys.areaOffset[yIndex]; c < ys.areaOffset[yIndex + 1]; ++c)
        {
            const uint64_t* sums = RowSums(ys.areaIndex[c]);
            uint64_t w = static_cast<uint64_t>(ys.areaWeight[c]);
            for (size_t i = 0; i < acc_.size(); ++i)
                acc_[i] += sums[i] * w;
        }
        // Both weights multiply, so the divisor is the product of the two totals, and adding half
        // of it rounds to nearest. Halving in both directions gives four weights of 1 and a total
        // of 4: the channel values 10, 20, 30 and 41 sum to 101, and (101 + 2) / 4 = 25. With
        // totals up to 2^24 per axis the sums stay below 2^56.
        uint64_t total = static_cast<uint64_t>(xs.areaTotal) * static_cast<uint64_t>(ys.areaTotal);
        for (int i = 0; i < xs.count; ++i)
        {
            const uint64_t* a = &acc_[size_t(i) * 4];
            out[i] = MakeBgra(static_cast<BYTE>((a[0] + total / 2) / total), static_cast<BYTE>((a[1] + total / 2) / total),
                              static_cast<BYTE>((a[2] + total / 2) / total), static_cast<BYTE>((a[3] + total / 2) / total));
        }
    }

private:
    struct Slot
    {
        // No source row has number -1, so a new slot never matches and is filled on first use.
        int row = -1;
        uint64_t age = 0;
        std::vector<uint64_t> sums;
    };

    // Returns four weighted channel sums per drawn pixel for one source row, from a slot when it
    // was computed recently. The pointer holds only until the slot is reused, so Sample adds the
    // sums up before asking for the next row.
    const uint64_t* RowSums(int row)
    {
        for (auto& slot : slots_)
            if (slot.row == row)
            {
                slot.age = ++clock_;
                return slot.sums.data();
            }
        // Replaces the slot used longer ago, which keeps the row read last; that is the one the
        // next target row may begin with.
        Slot& slot = slots_[0].age <= slots_[1].age ? slots_[0] : slots_[1];
        slot.row = row;
        slot.age = ++clock_;
        ReadPixelValues(source_.Row(row), spanStart_, static_cast<int>(values_.size()), source_.bitCount,
                        values_.data());
        format_.ToBgra(values_.data(), static_cast<int>(values_.size()), colors_.data());
        const AxisMap& xs = g_.xs;
        for (int i = 0; i < xs.count; ++i)
        {
            // Two channels per 64-bit word, 32 bits apart: a channel's sum stays below
            // 255 x 2^24, so the lanes never carry into each other.
            uint64_t blueRed = 0, greenAlpha = 0;
            for (int c = xs.areaOffset[i]; c < xs.areaOffset[i + 1]; ++c)
            {
                GdiBgra color = colors_[xs.areaIndex[c] - spanStart_];
                uint64_t w = static_cast<uint64_t>(xs.areaWeight[c]);
                blueRed += ((color & 0xFFu) | (uint64_t(color & 0xFF0000u) << 16)) * w;
                greenAlpha += (((color >> 8) & 0xFFu) | (uint64_t(color >> 24) << 32)) * w;
            }
            uint64_t* s = &slot.sums[size_t(i) * 4];
            // Unpacks the lanes into blue, green, red, alpha order, the order in which Sample
            // passes them on.
            s[0] = blueRed & 0xFFFFFFFFu;
            s[1] = greenAlpha & 0xFFFFFFFFu;
            s[2] = blueRed >> 32;
            s[3] = greenAlpha >> 32;
        }
        return slot.sums.data();
    }

    const GdiSurface& source_;
    PixelFormat& format_;
    const Geometry& g_;
    int spanStart_ = 0;
    std::vector<uint32_t> values_;
    std::vector<GdiBgra> colors_;
    Slot slots_[2];
    uint64_t clock_ = 0;
    std::vector<uint64_t> acc_;
};

// ---------------------------------------------------------------------------------------------
// Raster operations.

uint32_t Rop3(BYTE code, uint32_t p, uint32_t s, uint32_t d)
{
    // Works on 32 bits at once, so a whole pixel value is combined in one call whatever its depth;
    // inverted results have bits set above the format's width, which ApplyRop masks off. The
    // listed codes are shortcuts that give what the general loop would.
    switch (code)
    {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0xCC: return s;
    case 0x33: return ~s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x55: return ~d;
    case 0xAA: return d;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    default:
    {
        // Bit m of the code is the result for P = bit 2, S = bit 1 and D = bit 0 of m.
        uint32_t r = 0;
        // For code 0xB8, bits 3, 4, 5 and 7 are set. Terms 4 and 5 join to p & ~s, terms 3 and 7
        // to s & d, so the pattern shows where the source is 0 and the target stays where it is 1.
        for (int m = 0; m < 8; ++m)
            if (code & (1 << m))
                r |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
        return r;
    }
    }
}

// An operand matters when flipping its bit in the index m changes the result. For the source that
// pairs bit m with m + 2, and 0x33 selects the m without the source bit. Code 0xCC gives 0x33 ^
// 0xCC = 0xFF, so it reads the source; 0xF0 gives 0x3C ^ 0xF0 = 0xCC, which the mask clears.
bool RopUsesSource(BYTE code) { return (((code >> 2) ^ code) & 0x33) != 0; }
// The same test with neighbours m and m + 1: 0xCC gives 0x66 ^ 0xCC = 0xAA, cleared by 0x55, so a
// plain copy need not read the target.
bool RopUsesDest(BYTE code) { return (((code >> 1) ^ code) & 0x55) != 0; }
// The pattern is bit 2 of the index, so the pairs are four apart.
bool RopUsesPattern(BYTE code) { return (((code >> 4) ^ code) & 0x0F) != 0; }

// What a drawing call needs to know about its destination. The shared pointers keep the DC and its
// bitmap alive until the call ends.
struct Target
{
    std::shared_ptr<GdiDc> dc;
    std::shared_ptr<GdiBitmap> bitmap;
    GdiTransform transform; // logical to surface pixels
    std::optional<PixmanRegion> clip; // surface pixels that may change; none: all
};

bool GetTarget(HDC hdc, Target& t)
{
    t.dc = LookupGdiDc(hdc);
    if (!t.dc)
        return false;
    t.bitmap = DcSurfaceBitmap(*t.dc);
    if (!t.bitmap)
        return false;
    t.transform = SurfaceTransform(*t.dc);
    t.clip = DcDeviceClip(*t.dc, t.bitmap->surface);
    return true;
}

// Maps a logical rectangle of a source DC to device pixels; rotated sources are not supported.
bool MapSourceRect(const GdiDc& dc, int x, int y, int w, int h, int& dx, int& dy, int& dw, int& dh)
{
    GdiTransform t = SurfaceTransform(dc);
    if (!t.IsAxisAligned())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Both corners are rounded and subtracted, as for targets, so a mirroring transform or a
    // negative size comes out as a negative dw or dh, which BuildAxis understands.
    dx = RoundToDevice(t.X(x, y));
    dy = RoundToDevice(t.Y(x, y));
    dw = RoundToDevice(t.X(double(x) + w, y)) - dx;
    dh = RoundToDevice(t.Y(x, double(y) + h)) - dy;
    return true;
}

// The source rows a blit of this geometry reads, [first, last).
void SourceRowsRead(const Geometry& g, int sourceHeight, int& first, int& last)
{
    if (g.rotated)
    {
        // With a negative height the rectangle extends upwards from sy, hence the minimum and
        // maximum of both edges.
        const double a = g.sy, b = g.sy + g.sh;
        first = static_cast<int>(std::clamp(std::floor(std::min(a, b)), 0.0, double(sourceHeight)));
        last = static_cast<int>(std::clamp(std::ceil(std::max(a, b)), 0.0, double(sourceHeight)));
        return;
    }
    first = sourceHeight;
    last = 0;
    // Takes in every table that was filled, whichever the blit will use. nearest, mergeStart and
    // areaIndex name rows that are read, so their last one needs 1 added; mergeEnd is exclusive
    // already.
    auto cover = [&](const std::vector<int>& rows, int extra) {
        if (rows.empty())
            return;
        auto [lo, hi] = std::minmax_element(rows.begin(), rows.end());
        first = std::min(first, *lo);
        last = std::max(last, *hi + extra);
    };
    cover(g.ys.nearest, 1);
    cover(g.ys.mergeStart, 1);
    cover(g.ys.mergeEnd, 0);
    cover(g.ys.areaIndex, 1);
    first = std::clamp(first, 0, sourceHeight);
    last = std::clamp(last, first, sourceHeight);
}

// A source that is the target bitmap itself is read from a copy of the rows the blit reads, so
// overlapping copies read the pixels as they were before the call.
struct SourceView
{
    // When a copy exists, surface.bits points into it, so the view has to stay alive as long as
    // anything reads the surface.
    GdiSurface surface;
    std::unique_ptr<BYTE, GdiBitmap::FreeDeleter> copy;
};

// Returns false only when memory runs out, with the error set. Without shared pixels the view
// simply refers to the source's own.
bool MakeSourceView(const GdiSurface& source, const GdiSurface& target, const Geometry& g, SourceView& view)
{
    view.surface = source;
    if (source.bits != target.bits)
        return true;
    int first, last;
    SourceRowsRead(g, source.height, first, last);
    // At least one row is requested, because malloc(0) may return null and would be taken for a
    // failure.
    const size_t rows = static_cast<size_t>(std::max(1, last - first));
    view.copy.reset(static_cast<BYTE*>(std::malloc(static_cast<size_t>(source.stride) * rows)));
    if (!view.copy)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    for (int y = first; y < last; ++y)
        std::memcpy(view.copy.get() + static_cast<size_t>(y - first) * source.stride, source.Row(y),
                    static_cast<size_t>(source.stride));
    view.surface.bits = view.copy.get();
    // The rows are copied in ascending order whatever the source's own order was, and firstRow
    // records which one comes first, so readers go on passing the original row numbers to Row.
    view.surface.topDown = true;
    view.surface.firstRow = first;
    return true;
}

// Reduces the brush to a single value in the target's format. A missing or hollow brush gives 0.
uint32_t PatternValue(const GdiDc& dc, PixelFormat& format)
{
    const auto& brush = dc.state.brush;
    return brush && !brush->hollow ? format.FromColorRef(brush->color) : 0;
}

// The stretch shared by BitBlt, StretchBlt, PatBlt and StretchDIBits, in its steps: the
// geometry and formats are prepared once, then each span of drawn pixels takes its source values
// (sampled, merged or averaged, as the stretch mode says), and the raster operation combines
// them with the pattern and the target.
class RopBlitter
{
public:
    // The operation code is the third byte of the rop: SRCCOPY, 0x00CC0020, yields 0xCC. Target
    // and request are held by reference and must outlive the object.
    RopBlitter(Target& target, const StretchRequest& request)
        : target_(target), request_(request), dst_(target.bitmap->surface), code_(static_cast<BYTE>(request.rop >> 16)),
          dstFormat_(dst_.bitCount, dst_.colors, dst_.colorCount)
    {
    }

    // The order of the steps matters: PrepareSource needs the geometry to know which rows to copy,
    // and PrepareBuffers needs the size of sourceRow_ that PrepareSource sets. An undrawable
    // bitmap or an empty result returns TRUE without touching a pixel.
    BOOL Run()
    {
        if (RopUsesSource(code_) && !request_.source)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (!target_.bitmap->drawable || !BuildStretch())
            return TRUE;
        if (source_ && !PrepareSource())
            return FALSE;
        PrepareBuffers();
        pattern_ = RopUsesPattern(code_) ? PatternValue(*target_.dc, dstFormat_) : 0;
        ForEachClippedSpan(g_, target_.clip, [this](const Span& span) { DrawSpan(span); });
        return TRUE;
    }

private:
    // The pixels drawn and the source pixels that feed them; false when nothing is drawn.
    bool BuildStretch()
    {
        // An operation that ignores the source drops it here, and later steps test source_ alone.
        // The stretch mode then has no effect either.
        source_ = RopUsesSource(code_) ? request_.source : nullptr;
        const int mode = target_.dc->state.stretchMode;
        if (source_ && (mode == BLACKONWHITE || mode == WHITEONBLACK))
            extras_ = kMerge;
        else if (source_ && mode == HALFTONE)
            extras_ = kArea;
        andMerge_ = mode == BLACKONWHITE;
        if (!source_)
            return BuildGeometry(target_.transform, dst_, request_.target, kUnbounded, kUnbounded,
                                 BlitRect{0, 0, request_.target.width, request_.target.height}, 0, g_);
        return BuildGeometry(target_.transform, dst_, request_.target, source_->width, source_->height,
                             request_.sourceRect, extras_, g_);
    }

    // The source as read (a copy of its rows when it is the target), its format, and the
    // buffers of the sampling the stretch mode asks for.
    bool PrepareSource()
    {
        if (!MakeSourceView(*source_, dst_, g_, view_))
            return false;
        // From here on source_ refers to the view, which may be the copy; the sampler created
        // below keeps a reference to it, so the switch must come first.
        source_ = &view_.surface;
        srcFormat_ = std::make_unique<PixelFormat>(source_->bitCount, source_->colors, source_->colorCount);
        same_ = srcFormat_->SameAs(dstFormat_);
        // When both axes map 1:1, the average of one pixel is that pixel, so the cheaper paths are
        // taken instead.
        area_ = g_.area && !(g_.xs.consecutive && g_.ys.consecutive);
        mergeX_ = !g_.rotated && (extras_ & kMerge) && g_.xs.shrinks;
        mergeY_ = !g_.rotated && (extras_ & kMerge) && g_.ys.shrinks;
        if (area_)
            areaSampler_ = std::make_unique<AreaSampler>(*source_, *srcFormat_, g_);
        if (mergeX_ || mergeY_)
        {
            // The column range covers every pixel to be merged. If only rows are merged, the
            // columns come from nearest, whose largest entry is itself read, so the end needs 1
            // added.
            const auto& starts = mergeX_ ? g_.xs.mergeStart : g_.xs.nearest;
            const auto& ends = mergeX_ ? g_.xs.mergeEnd : g_.xs.nearest;
            mergeColumns0_ = *std::min_element(starts.begin(), starts.end());
            mergeColumns1_ = *std::max_element(ends.begin(), ends.end()) + (mergeX_ ? 0 : 1);
            sourceRow_.resize(mergeColumns1_ - mergeColumns0_);
        }
        return true;
    }

    void DrawSpan(const Span& span)
    {
        BYTE* row = dst_.Row(span.y);
        const int n = span.count;
        if (source_)
        {
            // Rows may still be stretched or mirrored here, since each target row converts its own
            // source row; only the columns must run 1:1. Anything that combines several source
            // rows has to take the paths below.
            if (code_ == 0xCC && span.columns && !span.rows && g_.xs.consecutive && !mergeY_ && !area_)
            {
                // A 1:1 run: straight row conversion.
                ConvertPixelRow(source_->Row(span.row), span.columns[0], *srcFormat_, row, span.x, dstFormat_, n);
                return;
            }
            if (area_)
                SampleArea(span);
            else if (mergeX_ || mergeY_)
                SampleMerged(span);
            else
            {
                SampleNearest(*source_, span, s_.data());
                ToTarget(s_.data(), n);
            }
        }
        // A plain copy has its target values ready in s_. For a source-free operation s_ keeps its
        // initial zeros, which Rop3 then ignores.
        if (code_ == 0xCC)
        {
            WritePixelValues(row, span.x, n, dst_.bitCount, s_.data());
            return;
        }
        ApplyRop(row, span);
    }

    void PrepareBuffers()
    {
        // No span is longer than the drawn row or, when rotated, the scanned box, so the buffers
        // are sized once and never grow while drawing.
        const int maxCount = g_.rotated ? g_.bx1 - g_.bx0 : g_.xs.count;
        s_.resize(maxCount);
        d_.resize(maxCount);
        merged_.resize(maxCount);
        // colors_ holds either one target row or, during merging, one stretch of source row, which
        // can be far longer when shrinking.
        colors_.resize(std::max<size_t>(maxCount, sourceRow_.size()));
    }

    // Source values in the source's format become values of the target's.
    void ToTarget(uint32_t* values, int n)
    {
        // Converts in place by way of BGRA colours; equal formats keep their raw values, so
        // nothing is lost to a round trip.
        if (same_)
            return;
        srcFormat_->ToBgra(values, n, colors_.data());
        dstFormat_.FromBgra(colors_.data(), n, values);
    }

    // HALFTONE: the average of the source area under each pixel.
    void SampleArea(const Span& span)
    {
        areaSampler_->Sample(span.yIndex, colors_.data());
        // The sampler has filled the whole row, so the piece starts at its xIndex.
        dstFormat_.FromBgra(colors_.data() + span.xIndex, span.count, s_.data());
    }

    // BLACKONWHITE / WHITEONBLACK: the target values of the merged source pixels, ANDed or ORed.
    void SampleMerged(const Span& span)
    {
        const int n = span.count;
        // An axis that is not merged contributes the single row of the span. BuildAxis never
        // leaves a merge range empty, so the loop runs at least once and merged_ is always set.
        const int r0 = mergeY_ ? g_.ys.mergeStart[span.yIndex] : span.row;
        const int r1 = mergeY_ ? g_.ys.mergeEnd[span.yIndex] : span.row + 1;
        const int c0 = mergeColumns0_, c1 = mergeColumns1_;
        // Merging happens on values already in the target format, bit by bit: 0x0F and 0x3C give
        // 0x0C with AND and 0x3F with OR.
        auto merge = [this](uint32_t a, uint32_t b) { return andMerge_ ? (a & b) : (a | b); };
        for (int r = r0; r < r1; ++r)
        {
            ReadPixelValues(source_->Row(r), c0, c1 - c0, source_->bitCount, sourceRow_.data());
            ToTarget(sourceRow_.data(), c1 - c0);
            for (int i = 0; i < n; ++i)
            {
                uint32_t v;
                if (mergeX_)
                {
                    const int column = span.xIndex + i;
                    v = sourceRow_[g_.xs.mergeStart[column] - c0];
                    for (int k = g_.xs.mergeStart[column] + 1; k < g_.xs.mergeEnd[column]; ++k)
                        v = merge(v, sourceRow_[k - c0]);
                }
                else
                    v = sourceRow_[span.columns[i] - c0];
                // The first row sets the result and later ones are merged in. Starting from a
                // fixed 0 would force every AND to 0.
                merged_[i] = r == r0 ? v : merge(merged_[i], v);
            }
        }
        std::copy(merged_.begin(), merged_.begin() + n, s_.begin());
    }

    void ApplyRop(BYTE* row, const Span& span)
    {
        const int n = span.count;
        // When the code does not depend on the target, d_ may hold results of an earlier span;
        // they cannot influence the outcome, so the read is saved.
        if (RopUsesDest(code_))
            ReadPixelValues(row, span.x, n, dst_.bitCount, d_.data());
        // Inversion sets bits above the pixel's width: with a mask of 0xFF, inverting 0x0F gives
        // 0xFFFFFFF0, which is cut back to 0xF0.
        const uint32_t mask = dstFormat_.ValueMask();
        for (int i = 0; i < n; ++i)
            d_[i] = Rop3(code_, pattern_, s_[i], d_[i]) & mask;
        WritePixelValues(row, span.x, n, dst_.bitCount, d_.data());
    }

    Target& target_;
    const StretchRequest& request_;
    GdiSurface& dst_;
    const BYTE code_;
    PixelFormat dstFormat_;
    const GdiSurface* source_ = nullptr;
    int extras_ = 0;
    bool andMerge_ = false;
    Geometry g_;
    SourceView view_;
    std::unique_ptr<PixelFormat> srcFormat_;
    bool same_ = false, area_ = false, mergeX_ = false, mergeY_ = false;
    std::unique_ptr<AreaSampler> areaSampler_;
    int mergeColumns0_ = 0, mergeColumns1_ = 0; // source columns any merged pixel reads
    uint32_t pattern_ = 0;
    std::vector<uint32_t> sourceRow_, s_, d_, merged_;
    std::vector<GdiBgra> colors_;
};

BOOL RopBlit(Target& target, const StretchRequest& request) { return RopBlitter(target, request).Run(); }

inline uint32_t Div255(uint32_t v) // round(v / 255) for v <= 255 * 255
{
    // Replaces the division by shifts, exact within the stated range: 127 gives 255 >> 8 = 0 and
    // 128 gives 257 >> 8 = 1, as 127 / 255 and 128 / 255 round.
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Blends n colours onto target in place. With perPixel the source colours count as already
// multiplied by their alpha, so they are added in full and only the target is scaled; otherwise
// the constant alone mixes the two.
void BlendSpan(const GdiBgra* source, GdiBgra* target, int n, BYTE constant, bool perPixel)
{
    if (perPixel)
    {
        for (int i = 0; i < n; ++i)
        {
            GdiBgra s = source[i], d = target[i];
            uint32_t sb = BgraBlue(s), sg = BgraGreen(s), sr = BgraRed(s), sa = BgraAlpha(s);
            // The constant scales colour and alpha alike. With constant 128, a blue of 200 and
            // alpha 255 become 100 and 128; over a target blue of 100 that adds Div255(100 * 127)
            // = 50, giving 150.
            if (constant != 255)
            {
                sb = Div255(sb * constant);
                sg = Div255(sg * constant);
                sr = Div255(sr * constant);
                sa = Div255(sa * constant);
            }
            uint32_t inverse = 255 - sa;
            // A source colour larger than its alpha can push the sum past a byte: blue 200 with
            // alpha 0 over 100 makes 300. The minimum stops it at 255, so it cannot spill into the
            // next channel.
            uint32_t b = std::min(255u, sb + Div255(BgraBlue(d) * inverse));
            uint32_t g = std::min(255u, sg + Div255(BgraGreen(d) * inverse));
            uint32_t r = std::min(255u, sr + Div255(BgraRed(d) * inverse));
            uint32_t a = std::min(255u, sa + Div255(BgraAlpha(d) * inverse));
            target[i] = b | (g << 8) | (r << 16) | (a << 24);
        }
        return;
    }
    // Every byte alike, so the loop runs over bytes (and vectorises).
    uint32_t k = constant, inverse = 255 - constant;
    const BYTE* s = reinterpret_cast<const BYTE*>(source);
    BYTE* d = reinterpret_cast<BYTE*>(target);
    // The two weights add up to 255, so the sum is at most 255 * 255, the limit of Div255. Alpha
    // is mixed like the colours.
    for (int i = 0; i < 4 * n; ++i)
        d[i] = static_cast<BYTE>(Div255(s[i] * k + d[i] * inverse));
}

// pixman's OVER with a solid mask is this layer's per-pixel formula to the bit (both round
// x * y / 255 to nearest and saturate the sum), so 1:1 blends of 32-bit sources onto 32- or
// 24-bit bitmaps go through its vector code.
bool PixmanOver(const GdiSurface& source, int sx, int sy, GdiSurface& target, const std::optional<PixmanRegion>& clip,
                int x, int y, int width, int height, BYTE constant)
{
    // A top-down image of rows [first, first + rows) of the surface, whatever its row order.
    auto wrap = [](const GdiSurface& s, int first, int rows, pixman_format_code_t format) {
        // In a bottom-up surface the next row lies earlier in memory, so a negative stride walks
        // the rows in display order.
        ptrdiff_t stride = s.topDown ? s.stride : -s.stride;
        return pixman_image_create_bits(format, s.width, rows, reinterpret_cast<uint32_t*>(s.Row(first)),
                                        static_cast<int>(stride));
    };
    // Only the source rows read: the source may be a view holding no others.
    pixman_image_t* src = wrap(source, sy, height, PIXMAN_a8r8g8b8);
    pixman_image_t* dst = wrap(target, 0, target.height, target.bitCount == 32 ? PIXMAN_a8r8g8b8 : PIXMAN_r8g8b8);
    pixman_image_t* mask = nullptr;
    if (constant != 255)
    {
        // pixman colours have 16 bits per channel, and multiplying by 257 repeats the byte: 255
        // becomes 65535 and 128 becomes 0x8080. Only the alpha of the mask is used.
        pixman_color_t color = {0, 0, 0, static_cast<uint16_t>(constant * 257)};
        mask = pixman_image_create_solid_fill(&color);
    }
    bool ok = src && dst && (constant == 255 || mask);
    // The target image begins at row 0 of the surface, so the clip region, in surface pixels,
    // applies without a shift.
    if (ok && clip)
        ok = pixman_image_set_clip_region32(dst, const_cast<pixman_region32_t*>(clip->get()));
    // The source image already starts at row sy, so its y offset is 0 while sx is still passed.
    if (ok)
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, sx, 0, 0, 0, x, y, width, height);
    // The images only refer to the surfaces' pixels, so releasing them leaves those untouched. A
    // false result means nothing was drawn, and the caller can run its own blend.
    for (pixman_image_t* image : {src, dst, mask})
        if (image)
            pixman_image_unref(image);
    return ok;
}

// Finds the bitmap of a source DC and the rectangle in its pixels. The bitmap is returned as a
// shared pointer so that the caller keeps its surface alive while reading.
bool GetSourceRect(HDC hdc, int x, int y, int w, int h, std::shared_ptr<GdiBitmap>& bitmap, int& sx, int& sy,
                   int& sw, int& sh)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return false;
    bitmap = DcSurfaceBitmap(*dc);
    return bitmap && MapSourceRect(*dc, x, y, w, h, sx, sy, sw, sh);
}
} // namespace

// The source rectangle is given in pixels of the surface, with no DC and so no transform on that
// side.
BOOL GdiStretchFromSurface(HDC hdc, int x, int y, int width, int height, const GdiSurface& source, int sx, int sy,
                           int sw, int sh, DWORD rop)
{
    Target target;
    if (!GetTarget(hdc, target))
        return FALSE;
    return RopBlit(target, StretchRequest{{x, y, width, height}, &source, {sx, sy, sw, sh}, rop});
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop)
{
    Target target;
    if (!GetTarget(dest, target))
        return FALSE;
    BYTE code = static_cast<BYTE>(rop >> 16);
    // Without a use for the source its DC is not looked up, so operations such as PATCOPY work
    // with a null source handle.
    if (!RopUsesSource(code))
        return RopBlit(target, StretchRequest{{x, y, width, height}, nullptr, {}, rop});
    std::shared_ptr<GdiBitmap> bitmap;
    int sx, sy, sw, sh;
    if (!GetSourceRect(source, sourceX, sourceY, sourceWidth, sourceHeight, bitmap, sx, sy, sw, sh))
        return FALSE;
    return RopBlit(target, StretchRequest{{x, y, width, height}, &bitmap->surface, {sx, sy, sw, sh}, rop});
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    // The sizes are equal in logical units only. If the two DCs scale differently, the copy still
    // stretches.
    return StretchBlt(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend)
{
    Target target;
    if (!GetTarget(dest, target))
        return FALSE;
    std::shared_ptr<GdiBitmap> bitmap;
    int sx, sy, sw, sh;
    if (!GetSourceRect(source, sourceX, sourceY, sourceWidth, sourceHeight, bitmap, sx, sy, sw, sh))
        return FALSE;
    const GdiSurface& src = bitmap->surface;
    // Unlike StretchBlt, the source must lie wholly inside its bitmap and mirroring is refused.
    // The test uses device pixels, after the source transform, and adds in 64 bits so that a large
    // offset cannot wrap.
    if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0 ||
        width < 0 || height < 0 || sw < 0 || sh < 0 || sx < 0 || sy < 0 || int64_t(sx) + sw > src.width ||
        int64_t(sy) + sh > src.height)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    GdiSurface& dst = target.bitmap->surface;
    if (!target.bitmap->drawable)
        return TRUE;
    bool halftone = target.dc->state.stretchMode == HALFTONE;
    Geometry g;
    if (!BuildGeometry(target.transform, dst, {x, y, width, height}, src.width, src.height, {sx, sy, sw, sh},
                       halftone ? kArea : 0, g))
        return TRUE;
    SourceView view;
    if (!MakeSourceView(src, dst, g, view))
        return FALSE;
    const GdiSurface& s = view.surface;
    PixelFormat srcFormat(s.bitCount, s.colors, s.colorCount);
    PixelFormat dstFormat(dst.bitCount, dst.colors, dst.colorCount);
    bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    // Formats other than 32 bits are given full alpha, so a per-pixel blend from them covers the
    // target, apart from the constant.
    bool opaqueSource = perPixel && s.bitCount != 32;
    bool area = g.area && !(g.xs.consecutive && g.ys.consecutive);
    // The quick path needs 1:1 mapping on both axes; nearest[0] is then the source origin after
    // clipping to the bitmaps. If pixman cannot set up the blend, the loop below does the same
    // work.
    if (!g.rotated && g.xs.consecutive && g.ys.consecutive && perPixel && s.bitCount == 32 &&
        (dst.bitCount == 32 || dst.bitCount == 24) &&
        PixmanOver(s, g.xs.nearest[0], g.ys.nearest[0], dst, target.clip, g.xs.first, g.ys.first, g.xs.count, g.ys.count,
                   blend.SourceConstantAlpha))
        return TRUE;
    std::unique_ptr<AreaSampler> areaSampler;
    if (area)
        areaSampler = std::make_unique<AreaSampler>(s, srcFormat, g);
    int maxCount = g.rotated ? g.bx1 - g.bx0 : g.xs.count;
    std::vector<uint32_t> values(maxCount);
    std::vector<GdiBgra> sc(maxCount), targetColors(maxCount);
    BYTE constant = blend.SourceConstantAlpha;
    ForEachClippedSpan(g, target.clip, [&](const Span& span) {
        int n = span.count;
        if (area)
        {
            areaSampler->Sample(span.yIndex, sc.data());
            // Moves the piece to the front, so that index i means pixel i of the span, as it does
            // after SampleNearest.
            std::copy(sc.begin() + span.xIndex, sc.begin() + span.xIndex + n, sc.begin());
        }
        else
        {
            SampleNearest(s, span, values.data());
            srcFormat.ToBgra(values.data(), n, sc.data());
        }
        if (opaqueSource)
            for (int i = 0; i < n; ++i)
                sc[i] |= 0xFF000000u;
        BYTE* row = dst.Row(span.y);
        // A 32-bit row is stored as BGRA already, so it is blended without conversion and its
        // alpha byte is blended along; other depths go through the target format and back.
        if (dst.bitCount == 32)
        {
            GdiBgra* d = targetColors.data();
            std::memcpy(d, row + 4 * static_cast<ptrdiff_t>(span.x), sizeof(GdiBgra) * n);
            BlendSpan(sc.data(), d, n, constant, perPixel);
            std::memcpy(row + 4 * static_cast<ptrdiff_t>(span.x), d, sizeof(GdiBgra) * n);
            return;
        }
        ReadPixelValues(row, span.x, n, dst.bitCount, values.data());
        dstFormat.ToBgra(values.data(), n, targetColors.data());
        BlendSpan(sc.data(), targetColors.data(), n, constant, perPixel);
        dstFormat.FromBgra(targetColors.data(), n, values.data());
        WritePixelValues(row, span.x, n, dst.bitCount, values.data());
    });
    return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, UINT transparent)
{
    Target target;
    if (!GetTarget(dest, target))
        return FALSE;
    std::shared_ptr<GdiBitmap> bitmap;
    int sx, sy, sw, sh;
    if (!GetSourceRect(source, sourceX, sourceY, sourceWidth, sourceHeight, bitmap, sx, sy, sw, sh))
        return FALSE;
    if (width < 0 || height < 0 || sw < 0 || sh < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    GdiSurface& dst = target.bitmap->surface;
    if (!target.bitmap->drawable)
        return TRUE;
    Geometry g;
    // No extras are requested, so the stretch mode is ignored and sampling stays nearest. An
    // average would mix the key colour into its neighbours, and the mixture would no longer match
    // the key.
    if (!BuildGeometry(target.transform, dst, {x, y, width, height}, bitmap->surface.width, bitmap->surface.height,
                       {sx, sy, sw, sh}, 0, g))
        return TRUE;
    SourceView view;
    if (!MakeSourceView(bitmap->surface, dst, g, view))
        return FALSE;
    const GdiSurface& s = view.surface;
    PixelFormat srcFormat(s.bitCount, s.colors, s.colorCount);
    PixelFormat dstFormat(dst.bitCount, dst.colors, dst.colorCount);
    bool same = srcFormat.SameAs(dstFormat);
    // The comparison looks at the low 24 bits only, so the top byte of a 32-bit pixel does not
    // keep it from matching.
    uint32_t compareMask = srcFormat.ValueMask() & 0xFFFFFFu;
    uint32_t key = srcFormat.FromColorRef(transparent) & compareMask;
    int maxCount = g.rotated ? g.bx1 - g.bx0 : g.xs.count;
    std::vector<uint32_t> values(maxCount), converted(maxCount);
    std::vector<GdiBgra> colors(maxCount);
    ForEachClippedSpan(g, target.clip, [&](const Span& span) {
        int n = span.count;
        SampleNearest(s, span, values.data());
        // The source values are kept beside the converted ones, because the key is tested in the
        // source's format: two source colours may become equal in the target's, and only the real
        // key may be left out.
        std::copy(values.begin(), values.begin() + n, converted.begin());
        if (!same)
        {
            srcFormat.ToBgra(converted.data(), n, colors.data());
            dstFormat.FromBgra(colors.data(), n, converted.data());
        }
        BYTE* row = dst.Row(span.y);
        for (int i = 0; i < n; ++i)
            if ((values[i] & compareMask) != key)
                WritePixelValue(row, span.x + i, dst.bitCount, converted[i]);
    });
    return TRUE;
}

namespace
{
// A pixel outside the clip is as unreachable as one outside the bitmap, for reading too.
bool DevicePoint(const Target& target, int x, int y, int& px, int& py)
{
    // Rounds like the rectangles' corners, so a point and the corner of a rectangle at the same
    // coordinates hit the same pixel.
    px = RoundToDevice(target.transform.X(x, y));
    py = RoundToDevice(target.transform.Y(x, y));
    const GdiSurface& s = target.bitmap->surface;
    return px >= 0 && px < s.width && py >= 0 && py < s.height && (!target.clip || target.clip->Contains(px, py));
}
} // namespace

COLORREF GetPixel(HDC hdc, int x, int y)
{
    Target target;
    int px, py;
    // An unknown DC, a missing bitmap and a point that is outside or clipped all give CLR_INVALID.
    // DevicePoint may only run after GetTarget has succeeded, since it uses the bitmap.
    if (!GetTarget(hdc, target) || !DevicePoint(target, x, y, px, py))
        return CLR_INVALID;
    const GdiSurface& s = target.bitmap->surface;
    PixelFormat format(s.bitCount, s.colors, s.colorCount);
    return ColorRefFromBgra(format.ToBgra(ReadPixelValue(s.Row(py), px, s.bitCount)));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    GDI_RECORD(hdc, RecordParams, EMR_SETPIXELV, {x, y, color});
    Target target;
    int px, py;
    if (!GetTarget(hdc, target) || !target.bitmap->drawable || !DevicePoint(target, x, y, px, py))
        return CLR_INVALID;
    GdiSurface& s = target.bitmap->surface;
    PixelFormat format(s.bitCount, s.colors, s.colorCount);
    // With a colour table the stored value is the index of the nearest entry; deeper formats
    // encode the colour itself.
    uint32_t value = s.bitCount <= 8 ? static_cast<uint32_t>(NearestColorIndex(s.colors, s.colorCount, GetRValue(color),
                                                                               GetGValue(color), GetBValue(color)))
                                     : format.FromColorRef(color);
    WritePixelValue(s.Row(py), px, s.bitCount, value);
    // Returns the colour as stored, which can differ from the one asked for: a table of only black
    // and white gives one of these two.
    return ColorRefFromBgra(format.ToBgra(value));
}
