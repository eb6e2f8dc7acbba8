/*
 * Converts outlines to regions one pixel row at a time. Edges are sorted by the first row they
 * cross; for each row the active ones give crossings, the fill rule turns these into column spans,
 * and equal consecutive rows are merged into one band of boxes. Rounded rectangles skip the edges
 * and compute their single span per row, but feed the same band builder. Rows must reach the
 * builder from top to bottom. The output region is written at the very end, so a refused shape
 * leaves it untouched.
 */
#include "platform/gdi/GdiScanConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
struct Edge
{
    int firstRow = 0; // rows whose centres the edge crosses: [firstRow, endRow)
    int endRow = 0;
    double x0 = 0; // x at the centre of firstRow
    double slope = 0; // dx per row
    int direction = 0; // +1 downwards, -1 upwards
};

struct Crossing
{
    double x;
    int direction;
    bool operator<(const Crossing& o) const { return x < o.x; }
};

// Collects the spans of consecutive rows into y-x banded boxes, merging equal rows.
class BandBuilder
{
public:
    // Spans of one row as pixel columns [x1, x2), sorted and disjoint.
    bool AddRow(int y, std::vector<std::pair<int, int>>& spans)
    {
        // A band grows only by the row directly below it with identical spans. Rows 3, 4 and 5
        // with span [2, 8) end as the single box (2, 3, 8, 6).
        if (bandRows_ > 0 && y == bandTop_ + bandRows_ && spans == band_)
        {
            ++bandRows_;
            return true;
        }
        if (!Flush())
            return false;
        // The swap leaves the old band's contents in the caller's vector, which both callers
        // refill before its next use.
        band_.swap(spans);
        bandTop_ = y;
        bandRows_ = 1;
        return true;
    }

    bool Finish(PixmanRegion& out)
    {
        if (!Flush())
            return false;
        PixmanRegion result;
        if (!boxes_.empty() &&
            !pixman_region32_init_rects(result.get(), boxes_.data(), static_cast<int>(boxes_.size())))
            return false;
        out = std::move(result);
        return true;
    }

private:
    // Writes the pending band as boxes. Zero rows mean that nothing is pending, so a second call
    // adds no duplicates. The box limit is tested before the push, so the list never grows past
    // it.
    bool Flush()
    {
        if (bandRows_ == 0)
            return true;
        if (boxes_.size() + band_.size() > kMaxScanBoxes)
            return false;
        for (const auto& [x1, x2] : band_)
            boxes_.push_back(pixman_box32_t{x1, bandTop_, x2, bandTop_ + bandRows_});
        bandRows_ = 0;
        return true;
    }

    std::vector<pixman_box32_t> boxes_;
    std::vector<std::pair<int, int>> band_;
    int bandTop_ = 0;
    int bandRows_ = 0;
};

// Limits before converting, as a double outside the int range has no defined conversion.
int ClampedCeil(double v, int lo, int hi)
{
    if (!(v > lo)) // also NaN
        return lo;
    if (v >= hi)
        return hi;
    return static_cast<int>(std::ceil(v));
}

// Pixel x is inside [left, right) when its centre is: x + 0.5 >= left and x + 0.5 < right.
std::pair<int, int> CentreSpan(double left, double right, const RECT& bounds)
{
    // Edges at 0.5 and 3.5 give ceil(0) = 0 and ceil(3) = 3, so pixels 0 to 2: the centre on the
    // left edge is in, the one on the right edge is out.
    return {ClampedCeil(left - 0.5, bounds.left, bounds.right), ClampedCeil(right - 0.5, bounds.left, bounds.right)};
}

// Edges that matter inside bounds; those wholly right of it are moved onto its right border.
void CollectEdges(const GdiFigures& figures, const RECT& bounds, std::vector<Edge>& edges)
{
    size_t start = 0;
    for (int count : figures.counts)
    {
        const GdiPointF* p = figures.points.data() + start;
        start += static_cast<size_t>(count);
        for (int i = 0; i < count; ++i)
        {
            GdiPointF a = p[i], b = p[(i + 1) % count];
            int direction = 1;
            // Edges are stored from top to bottom; direction keeps which way the outline ran, for
            // the winding count.
            if (a.y > b.y)
            {
                std::swap(a, b);
                direction = -1;
            }
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
                continue;
            // An edge wholly right of the bounds still closes the spans to its left: it stands
            // as an upright edge on the right border, which crosses every row it spans at once.
            if (std::min(a.x, b.x) >= bounds.right)
                a.x = b.x = bounds.right;
            Edge e;
            // Rows follow the same centre rule as columns: from y = 1.2 to 4.7 the edge covers
            // rows 1 to 4, whose centres are 1.5 to 4.5.
            e.firstRow = ClampedCeil(a.y - 0.5, bounds.top, bounds.bottom);
            e.endRow = ClampedCeil(b.y - 0.5, bounds.top, bounds.bottom);
            if (e.firstRow >= e.endRow)
                continue; // horizontal, or between two row centres, or outside bounds
            // The row test above has dropped horizontal edges, so the divisor is positive.
            e.slope = (b.x - a.x) / (b.y - a.y);
            // Measured from the true start of the edge, so one that begins far above the bounds
            // still enters at the right x.
            e.x0 = a.x + (e.firstRow + 0.5 - a.y) * e.slope;
            e.direction = direction;
            edges.push_back(e);
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.firstRow < r.firstRow; });
}

void RowSpans(std::vector<Crossing>& crossings, int fillMode, const RECT& bounds,
              std::vector<std::pair<int, int>>& spans)
{
    std::sort(crossings.begin(), crossings.end());
    spans.clear();
    int winding = 0;
    // Stops one short because each span needs a crossing on its right.
    for (size_t i = 0; i + 1 < crossings.size(); ++i)
    {
        winding += crossings[i].direction;
        // Take two nested outlines of the same direction crossed at 0, 2, 6 and 8. WINDING counts
        // 1, 2, 1 and fills 0 to 8; ALTERNATE fills 0 to 2 and 6 to 8.
        bool inside = fillMode == WINDING ? winding != 0 : ((i + 1) & 1) != 0;
        if (!inside)
            continue;
        auto span = CentreSpan(crossings[i].x, crossings[i + 1].x, bounds);
        if (span.first >= span.second)
            continue;
        // Touching spans are joined, which keeps the list disjoint as the band builder requires.
        if (!spans.empty() && spans.back().second >= span.first)
            spans.back().second = std::max(spans.back().second, span.second);
        else
            spans.push_back(span);
    }
}
} // namespace

bool ScanFigures(const GdiFigures& figures, int fillMode, const RECT& bounds, PixmanRegion& out)
{
    std::vector<Edge> edges;
    CollectEdges(figures, bounds, edges);
    BandBuilder bands;
    // Points into edges, which must not grow or be reordered from here on.
    std::vector<const Edge*> active;
    std::vector<Crossing> crossings;
    std::vector<std::pair<int, int>> spans;
    size_t next = 0;
    int y = edges.empty() ? 0 : edges.front().firstRow;
    while (next < edges.size() || !active.empty())
    {
        if (active.empty() && next < edges.size())
            y = std::max(y, edges[next].firstRow); // skip rows that nothing crosses
        while (next < edges.size() && edges[next].firstRow <= y)
            active.push_back(&edges[next++]);
        crossings.clear();
        // Computed afresh from the first row rather than added up, so rounding errors do not build
        // up along a long edge.
        for (const Edge* e : active)
            crossings.push_back(Crossing{e->x0 + (y - e->firstRow) * e->slope, e->direction});
        RowSpans(crossings, fillMode, bounds, spans);
        if (!spans.empty() && !bands.AddRow(y, spans))
            return false;
        ++y;
        // endRow is exclusive, so edges leave once y has moved on to it.
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->endRow <= y; }),
                     active.end());
    }
    return bands.Finish(out);
}

bool ScanRoundRect(double left, double top, double right, double bottom, double ew, double eh, const RECT& bounds,
                   PixmanRegion& out)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    double rx = std::clamp(std::abs(ew), 0.0, right - left) / 2;
    double ry = std::clamp(std::abs(eh), 0.0, bottom - top) / 2;
    // A corner without width or without height is a square one.
    if (rx == 0 || ry == 0)
        rx = ry = 0;
    BandBuilder bands;
    int y0 = ClampedCeil(top - 0.5, bounds.top, bounds.bottom);
    int y1 = ClampedCeil(bottom - 0.5, bounds.top, bounds.bottom);
    std::vector<std::pair<int, int>> spans;
    for (int y = y0; y < y1; ++y)
    {
        double yc = y + 0.5;
        double inset = 0;
        if (ry > 0)
        {
            // How far the row centre lies inside the rounded zone at the top or bottom; 0 in the
            // straight middle part.
            double d = yc < top + ry ? top + ry - yc : (yc > bottom - ry ? yc - (bottom - ry) : 0);
            double t = d / ry;
            if (t >= 1)
                continue;
            // For a 10 x 10 ellipse, row 0 has d = 4.5 and t = 0.9, so the inset is about 2.82 and
            // pixels 3 to 6 are covered.
            inset = rx * (1 - std::sqrt(1 - t * t));
        }
        auto span = CentreSpan(left + inset, right - inset, bounds);
        if (span.first >= span.second)
            continue;
        spans.assign(1, span);
        if (!bands.AddRow(y, spans))
            return false;
    }
    return bands.Finish(out);
}
