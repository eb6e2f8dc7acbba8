/*
 * Turns flattened figures and a pen into covered pixels. DcPenSpec resolves the DC's pen under its
 * transform; StrokeFigures then walks thin pens pixel by pixel into a PixelSet, or has wide pens
 * built from polygons that the scan converter turns into regions. FillFigures scans the interiors,
 * and the two Flatten functions make the polylines from curves. In the figures whole numbers are
 * pixel centres, while the scan converter has centres at one half, so polygons are shifted by 0.5
 * on their way there.
 */
#include "platform/gdi/GdiStroke.h"

#include "platform/gdi/GdiPens.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Figures scanned at once by the wide pen; the coverage of each batch joins the result, so
// long polylines take memory by batch, not by length.
constexpr size_t kStrokeBatch = 2048;
// Beyond this a coordinate cannot reach a surface (surfaces are at most 2^27 pixels across).
constexpr double kCoordLimit = double(1 << 28);

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero: -1 by
// 4 gives -1. Lines then step evenly on both sides of zero.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int64_t ToPixel(double v)
{
    // Only NaN differs from itself; it has no integer value to convert to.
    if (!(v == v))
        return 0;
    // Halves go up: 2.5 becomes 3 and -2.5 becomes -2. The clamp comes first so that the
    // conversion fits.
    return static_cast<int64_t>(std::floor(std::clamp(v, -kCoordLimit, kCoordLimit) + 0.5));
}

// Where along a dash pattern a stroke is; lengths in pixels (thin) or surface units (wide).
class DashWalker
{
public:
    // Keeps a reference, so the dash list must outlive the walker.
    explicit DashWalker(const std::vector<double>& dashes) : dashes_(dashes)
    {
        period_ = std::accumulate(dashes.begin(), dashes.end(), 0.0);
    }
    // Without any length there is no pattern to follow, and the loop in Advance could not end.
    bool Solid() const { return dashes_.empty() || period_ <= 0; }
    // Even entries are dashes and odd ones gaps. This needs a list of even length; an odd one
    // would swap the two each time the index wraps.
    bool On() const { return Solid() || (index_ % 2) == 0; }
    // Length left in the current dash or gap.
    double Left() const { return dashes_[index_] - into_; }
    // Moves along the pattern without drawing, so that clipped parts keep the phase. With {18, 6},
    // an advance of 100 from the start passes 4 periods of 24 and is cut to 4, still in the first
    // dash.
    void Advance(double length)
    {
        if (Solid())
            return;
        into_ += length;
        if (into_ >= period_ * 4) // skip whole periods at once
            into_ = std::fmod(into_, period_);
        // Reaching the exact end of an entry already moves to the next, and entries of zero length
        // are stepped over.
        while (into_ >= dashes_[index_] && period_ > 0)
        {
            into_ -= dashes_[index_];
            index_ = (index_ + 1) % dashes_.size();
        }
    }

private:
    const std::vector<double>& dashes_;
    double period_ = 0;
    size_t index_ = 0;
    double into_ = 0;
};

// Draws one pixel per step along the longer axis. The end point is left to the next segment, so a
// shared corner is not visited twice and takes one step of the dash pattern.
void ThinSegment(int64_t x0, int64_t y0, int64_t x1, int64_t y1, DashWalker& dash, const RECT& bounds,
                 PixelSet& on, PixelSet* off)
{
    int64_t dx = x1 - x0, dy = y1 - y0;
    int64_t n = std::max(std::abs(dx), std::abs(dy));
    if (n == 0)
        return;
    bool xMajor = std::abs(dx) >= std::abs(dy);
    int64_t step = xMajor ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1);
    int64_t start = xMajor ? x0 : y0;
    int64_t lo = xMajor ? bounds.left : bounds.top, hi = xMajor ? bounds.right : bounds.bottom;
    // Steps whose major coordinate lies inside the bounds.
    int64_t i0 = 0, i1 = n;
    if (step > 0)
    {
        // Going up from start -5 with lo = 0, the first step inside is 5. hi is exclusive, as is
        // i1.
        i0 = std::max<int64_t>(i0, lo - start);
        i1 = std::min<int64_t>(i1, hi - start);
    }
    else
    {
        // Going down from start 12 with hi = 10, the first step inside is 3, at coordinate 9.
        i0 = std::max<int64_t>(i0, start - (hi - 1));
        i1 = std::min<int64_t>(i1, start - lo + 1);
    }
    if (i0 >= i1)
    {
        // A segment out of sight still uses up its share of the pattern.
        dash.Advance(double(n));
        return;
    }
    dash.Advance(double(i0));
    int64_t minorDelta = xMajor ? dy : dx;
    int64_t minorStart = xMajor ? y0 : x0;
    for (int64_t i = i0; i < i1; ++i)
    {
        int64_t major = start + i * step;
        int64_t minor = minorStart + FloorDiv(2 * i * minorDelta + n, 2 * n);
        int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
        // Read before the step, so a dash of 3 lights exactly 3 pixels.
        bool lit = dash.On();
        dash.Advance(1);
        // The steps were clipped along the major axis only, so the other coordinate is tested
        // here.
        if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom)
            continue;
        if (lit)
            on.Add(static_cast<LONG>(x), static_cast<LONG>(y));
        else if (off)
            off->Add(static_cast<LONG>(x), static_cast<LONG>(y));
    }
    dash.Advance(double(n - i1));
}

// Shoelace sum. Its sign tells the winding direction, which Polygon uses to turn pieces the same
// way.
double SignedArea(const std::vector<GdiPointF>& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const GdiPointF& u = p[i];
        const GdiPointF& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// Composes a wide stroke from overlapping convex pieces: a quadrilateral for each segment, wedges
// or circles at corners, circles for round caps. Their union is gathered in out_, batch by batch,
// so out must start empty and Finish must follow the last piece.
class WideBuilder
{
public:
    WideBuilder(const GdiPenSpec& pen, const RECT& bounds, PixmanRegion& out)
        : pen_(pen), h_(pen.width / 2), bounds_(bounds), out_(out)
    {
        // Clamped before it becomes an int: a metafile's pen may be billions of units wide.
        const double sides = std::ceil(kPi * pen.width / 1.5);
        // About one side per 1.5 pixels of circumference, within 8 to 256: a width of 10 gives
        // 31.4 / 1.5, so 21 sides.
        sides_ = sides >= 256 ? 256 : sides > 8 ? static_cast<int>(sides) : 8;
        margin_ = h_ + 2;
    }

    // One open or closed polyline without dashes.
    bool Piece(const std::vector<GdiPointF>& p, bool closed)
    {
        size_t n = p.size();
        if (n < 2)
            return true;
        // A closed line has one more segment, from the last point back to the first.
        size_t segments = closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i)
        {
            GdiPointF a = p[i], b = p[(i + 1) % n];
            bool startCap = !closed && i == 0, endCap = !closed && i + 1 == segments;
            if (!Segment(a, b, startCap, endCap))
                return false;
            // Joins the end of this segment to the next one. For a closed triangle the last round
            // takes p[2], p[0] and p[1], which closes the corner at the start.
            if (closed || i + 1 < segments)
                if (!Join(a, b, p[(i + 2) % n]))
                    return false;
        }
        // A whole circle is enough, as its inner half falls on the segment. Square caps are made
        // by Segment, and flat ones need nothing.
        if (!closed && (pen_.cap & PS_ENDCAP_MASK) == PS_ENDCAP_ROUND)
            if (!Circle(p.front()) || !Circle(p.back()))
                return false;
        return true;
    }

    // The last, partly filled batch reaches the result only through this call.
    bool Finish() { return Flush(); }

    // Compares bounding boxes, so a slanted segment may pass without touching the bounds; that
    // costs time but changes no pixel.
    bool Near(GdiPointF a, GdiPointF b) const
    {
        return std::max(a.x, b.x) + margin_ >= bounds_.left && std::min(a.x, b.x) - margin_ < bounds_.right &&
               std::max(a.y, b.y) + margin_ >= bounds_.top && std::min(a.y, b.y) - margin_ < bounds_.bottom;
    }

    // The part [t0, t1] of the segment inside the bounds widened by the margin.
    void ClipSegment(GdiPointF a, GdiPointF b, double& t0, double& t1) const
    {
        double lo[2] = {bounds_.left - margin_, bounds_.top - margin_};
        double hi[2] = {bounds_.right + margin_, bounds_.bottom + margin_};
        double from[2] = {a.x, a.y}, delta[2] = {b.x - a.x, b.y - a.y};
        for (int k = 0; k < 2; ++k)
        {
            // No movement along this axis, so it sets no limit; the caller's Near test has already
            // checked the position.
            if (delta[k] == 0)
                continue;
            // The positions where the line crosses both borders of this axis. With bounds 0 to 100
            // and a margin of 3, a run in x from -1000 to 1000 is inside from 0.4985 to 0.5515.
            double u0 = (lo[k] - from[k]) / delta[k], u1 = (hi[k] - from[k]) / delta[k];
            if (u0 > u1)
                std::swap(u0, u1);
            t0 = std::max(t0, u0);
            t1 = std::min(t1, u1);
        }
        // The line misses the widened bounds. An empty part at the very end makes the dash walk
        // count the whole length as passed.
        if (t0 > t1)
            t0 = t1 = 1;
    }

private:
    bool Segment(GdiPointF a, GdiPointF b, bool startCap, bool endCap)
    {
        if (covered_)
            return true;
        double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        // Written with a negation so that NaN is refused together with zero.
        if (!(length > 0) || !Near(a, b))
            return true;
        double ux = dx / length, uy = dy / length;
        // A square cap lengthens the segment by half the width: 0 to 10 with width 4 covers -2 to
        // 12.
        if ((pen_.cap & PS_ENDCAP_MASK) == PS_ENDCAP_SQUARE)
        {
            if (startCap)
                a = {a.x - ux * h_, a.y - uy * h_};
            if (endCap)
                b = {b.x + ux * h_, b.y + uy * h_};
        }
        // The direction turned by a right angle and scaled to half the width, which gives the two
        // long sides.
        double nx = -uy * h_, ny = ux * h_;
        return Polygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
    }

    // Fills the wedge that the two segment rectangles leave open on the outer side of a corner; on
    // the inner side they overlap already.
    bool Join(GdiPointF a, GdiPointF v, GdiPointF b)
    {
        if (covered_)
            return true;
        double l1 = std::hypot(v.x - a.x, v.y - a.y), l2 = std::hypot(b.x - v.x, b.y - v.y);
        if (!(l1 > 0) || !(l2 > 0) || !Near(v, v))
            return true;
        DWORD join = pen_.join & PS_JOIN_MASK;
        if (join == PS_JOIN_ROUND)
            return Circle(v);
        double n1x = -(v.y - a.y) / l1 * h_, n1y = (v.x - a.x) / l1 * h_;
        double n2x = -(b.y - v.y) / l2 * h_, n2y = (b.x - v.x) / l2 * h_;
        double cross = (v.x - a.x) * (b.y - v.y) - (v.y - a.y) * (b.x - v.x);
        double side = cross > 0 ? -1 : 1; // the outer side of the turn
        GdiPointF p1 = {v.x + side * n1x, v.y + side * n1y}, p2 = {v.x + side * n2x, v.y + side * n2y};
        if (join == PS_JOIN_MITER)
        {
            // The miter tip lies where the outer edges meet; beyond the limit the corner is bevelled.
            double cosTheta = ((v.x - a.x) * (b.x - v.x) + (v.y - a.y) * (b.y - v.y)) / (l1 * l2);
            double halfSin = std::sqrt(std::max(0.0, (1 + cosTheta) / 2)); // sin of half the inner angle
            // The reciprocal is the miter length over the pen width, about 1.41 at a right angle.
            // A full reversal has halfSin = 0 and no tip, so it is bevelled.
            if (halfSin > 0 && 1 / halfSin <= pen_.miterLimit)
            {
                // The two outer offsets added together point along the bisector, towards the tip.
                double mx = p1.x + p2.x - 2 * v.x, my = p1.y + p2.y - 2 * v.y;
                double ml = std::hypot(mx, my);
                if (ml > 0)
                {
                    // For a right angle and half width 5 the tip lies about 7.07 from the corner.
                    double reach = h_ / halfSin;
                    GdiPointF tip = {v.x + mx / ml * reach, v.y + my / ml * reach};
                    return Polygon({v, p1, tip, p2});
                }
            }
        }
        return Polygon({v, p1, p2});
    }

    bool Circle(GdiPointF c)
    {
        if (covered_ || !Near(c, c))
            return true;
        std::vector<GdiPointF> ring(sides_);
        for (int i = 0; i < sides_; ++i)
        {
            double a = 2 * kPi * i / sides_;
            ring[i] = {c.x + h_ * std::cos(a), c.y + h_ * std::sin(a)};
        }
        return Polygon(std::move(ring));
    }

    bool Polygon(std::vector<GdiPointF> p)
    {
        // Pieces of opposite direction would cancel to winding 0 where they overlap and leave
        // holes, so they are turned to a single direction.
        if (SignedArea(p) < 0)
            std::reverse(p.begin(), p.end());
        // Tested before the shift below, because CoversBounds works with centres at whole numbers.
        if (CoversBounds(p))
        {
            // A pen wider than the canvas: once one piece covers every pixel, the rest adds nothing,
            // and a metafile may ask for thousands of such pieces.
            covered_ = true;
            batch_ = GdiFigures();
            out_ = PixmanRegion(bounds_);
            return true;
        }
        // Moves pixel centres from whole numbers to the halves that the scan converter expects.
        for (GdiPointF& q : p)
            q = {q.x + 0.5, q.y + 0.5};
        batch_.Add(p.data(), static_cast<int>(p.size()));
        return batch_.counts.size() < kStrokeBatch || Flush();
    }

    // Whether the convex piece p (counter-clockwise) holds every pixel of the bounds, with half a
    // pixel to spare so that the scan converter's edge rules could not have left one out.
    bool CoversBounds(const std::vector<GdiPointF>& p) const
    {
        // Empty bounds must not count as covered, or the first piece would end the stroke.
        if (p.size() < 3 || bounds_.right <= bounds_.left || bounds_.bottom <= bounds_.top)
            return false;
        // The centres of the outermost pixels; right and bottom are exclusive, hence the 1 taken
        // off. A convex piece that holds these four centres holds all those between them.
        const double x0 = bounds_.left, y0 = bounds_.top, x1 = bounds_.right - 1.0, y1 = bounds_.bottom - 1.0;
        const GdiPointF corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (size_t i = 0; i < p.size(); ++i)
        {
            const GdiPointF u = p[i], v = p[(i + 1) % p.size()];
            const double ex = v.x - u.x, ey = v.y - u.y, length = std::hypot(ex, ey);
            if (!(length > 0))
                continue;
            // The cross product over the edge length is the corner's distance from the edge,
            // positive on the inner side.
            for (const GdiPointF& c : corners)
                if (!((ex * (c.y - u.y) - ey * (c.x - u.x)) / length > 0.5))
                    return false;
        }
        return true;
    }

    bool Flush()
    {
        if (covered_ || batch_.counts.empty())
            return true;
        PixmanRegion part;
        bool ok = ScanFigures(batch_, WINDING, bounds_, part);
        // Emptied whether or not the scan succeeded, so the same pieces are not scanned again.
        batch_ = GdiFigures();
        if (!ok)
            return false;
        if (out_.IsEmpty())
            out_ = std::move(part);
        else
            out_.Unite(part);
        return true;
    }

    const GdiPenSpec& pen_;
    double h_;
    RECT bounds_;
    PixmanRegion& out_;
    int sides_ = 8;
    double margin_ = 2;
    GdiFigures batch_;
    bool covered_ = false;
};

// Drops repeated points, and a closing point equal to the first.
std::vector<GdiPointF> Cleaned(const GdiFigure& f)
{
    std::vector<GdiPointF> p;
    p.reserve(f.points.size());
    for (const GdiPointF& q : f.points)
    {
        // A point that is not finite is dropped, and its neighbours become connected directly.
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            continue;
        GdiPointF c = {std::clamp(q.x, -kCoordLimit, kCoordLimit), std::clamp(q.y, -kCoordLimit, kCoordLimit)};
        // Compared after clamping, since far points may fall together only then. Equal neighbours
        // would make segments without a direction.
        if (p.empty() || p.back().x != c.x || p.back().y != c.y)
            p.push_back(c);
    }
    // The way back to the first point is implied by closed. Neighbours differ already, so removing
    // one point is enough.
    if (f.closed && p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y)
        p.pop_back();
    return p;
}
} // namespace

// Settles what the pen means on the device: nothing at all, a one-pixel line with dashes in
// pixels, or a wide line with width, caps, joins and dashes in transformed units.
GdiPenSpec DcPenSpec(const GdiDcState& state, const GdiTransform& transform)
{
    GdiPenSpec spec;
    std::shared_ptr<GdiPen> pen = state.pen ? state.pen : StockPen(BLACK_PEN);
    DWORD kind = pen->style & PS_STYLE_MASK;
    spec.color = pen->color;
    spec.paint = pen->paint;
    spec.miterLimit = state.miterLimit;
    if (kind == PS_NULL || (pen->extended && pen->brush.lbStyle == BS_NULL))
    {
        spec.none = true;
        return spec;
    }
    // The square root of the area factor, a mean for uneven scaling: 2 across and 8 down give 4.
    double scale = std::sqrt(std::abs(transform.m11 * transform.m22 - transform.m12 * transform.m21));
    double width = pen->width * scale;
    // An extended pen says itself whether it is geometric. A plain pen is wide once its scaled
    // width rounds above 1: width 1 stays thin at scale 1.4 and turns wide at 1.5.
    bool geometric = pen->extended ? (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC && pen->width > 0
                                   : pen->width > 0 && std::floor(width + 0.5) > 1;
    spec.insideFrame = kind == PS_INSIDEFRAME;
    if (!geometric)
    {
        switch (kind)
        {
        case PS_DASH: spec.dashes = {18, 6}; break;
        case PS_DOT: spec.dashes = {3, 3}; break;
        case PS_DASHDOT: spec.dashes = {9, 6, 3, 6}; break;
        case PS_DASHDOTDOT: spec.dashes = {9, 3, 3, 3, 3, 3}; break;
        case PS_ALTERNATE: spec.dashes = {1, 1}; break;
        case PS_USERSTYLE: spec.dashes.assign(pen->userStyle.begin(), pen->userStyle.end()); break;
        default: break;
        }
        if (spec.dashes.size() % 2)
            spec.dashes.insert(spec.dashes.end(), spec.dashes.begin(), spec.dashes.end());
        return spec;
    }
    spec.thin = false;
    // A geometric pen does not shrink below one pixel, however small the transform makes it.
    spec.width = std::max(width, 1.0);
    spec.cap = pen->extended ? pen->style & PS_ENDCAP_MASK : PS_ENDCAP_ROUND;
    spec.join = pen->extended ? pen->style & PS_JOIN_MASK : PS_JOIN_ROUND;
    // Styled dashes are multiples of the width: a width of 4 gives dashes of 12 and gaps of 4.
    double w = spec.width;
    switch (kind)
    {
    case PS_DASH: spec.dashes = {3 * w, w}; break;
    case PS_DOT: spec.dashes = {w, w}; break;
    case PS_DASHDOT: spec.dashes = {3 * w, w, w, w}; break;
    case PS_DASHDOTDOT: spec.dashes = {3 * w, w, w, w, w, w}; break;
    case PS_USERSTYLE:
        // User lengths follow the transform here, while the thin branch takes them as pixels.
        for (DWORD d : pen->userStyle)
            spec.dashes.push_back(d * scale);
        break;
    default: break;
    }
    if (spec.dashes.size() % 2)
        spec.dashes.insert(spec.dashes.end(), spec.dashes.begin(), spec.dashes.end());
    return spec;
}

void ThinStroke(const std::vector<GdiFigure>& figures, const GdiPenSpec& pen, const RECT& bounds, PixelSet& on,
                PixelSet* off)
{
    for (const GdiFigure& f : figures)
    {
        // The pattern starts anew for each figure and runs on across its corners.
        DashWalker dash(pen.dashes);
        size_t n = f.points.size();
        // Must come before n - 1 below, which would wrap for an empty figure.
        if (n == 0)
            continue;
        std::vector<std::pair<int64_t, int64_t>> p(n);
        for (size_t i = 0; i < n; ++i)
            p[i] = {ToPixel(f.points[i].x), ToPixel(f.points[i].y)};
        // Needed because ThinSegment draws nothing between equal pixels. An open figure of this
        // kind stays invisible.
        if (f.closed && std::all_of(p.begin(), p.end(), [&](const auto& q) { return q == p[0]; }))
        {
            // A closed figure shrunk to one pixel still shows it.
            if (p[0].first >= bounds.left && p[0].first < bounds.right && p[0].second >= bounds.top &&
                p[0].second < bounds.bottom)
                on.Add(static_cast<LONG>(p[0].first), static_cast<LONG>(p[0].second));
            continue;
        }
        size_t segments = f.closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i)
        {
            const auto& a = p[i];
            // Wraps to the first point for closed figures. In an open one the final point stays
            // undrawn, as GDI lines leave out their end.
            const auto& b = p[(i + 1) % n];
            ThinSegment(a.first, a.second, b.first, b.second, dash, bounds, on, off);
        }
    }
}

bool WideStroke(const std::vector<GdiFigure>& figures, const GdiPenSpec& pen, const RECT& bounds, PixmanRegion& out)
{
    // Emptied first, because the builder adds its batches to it.
    out = PixmanRegion();
    WideBuilder builder(pen, bounds, out);
    for (const GdiFigure& f : figures)
    {
        std::vector<GdiPointF> p = Cleaned(f);
        if (pen.dashes.empty())
        {
            if (!builder.Piece(p, f.closed))
                return false;
            continue;
        }
        // Each dash is a piece of its own with the pen's caps.
        if (f.closed && !p.empty())
            p.push_back(p.front());
        DashWalker dash(pen.dashes);
        // The points of the dash being drawn. It is carried over corners, so a dash that bends
        // gets a join there.
        std::vector<GdiPointF> piece;
        for (size_t i = 0; i + 1 < p.size(); ++i)
        {
            GdiPointF a = p[i], b = p[i + 1];
            double length = std::hypot(b.x - a.x, b.y - a.y);
            if (!builder.Near(a, b))
            {
                // The dash so far ends here; keeping it open would connect it straight to wherever
                // the line comes back into view.
                if (!builder.Piece(piece, false))
                    return false;
                piece.clear();
                dash.Advance(length);
                continue;
            }
            // Only the part near the bounds is walked dash by dash.
            double tA = 0, tB = 1;
            builder.ClipSegment(a, b, tA, tB);
            double done = tA * length, end = tB * length;
            dash.Advance(done);
            // The line before the bounds was skipped, so a dash from the previous segment cannot
            // be continued.
            if (done > 0)
            {
                if (!builder.Piece(piece, false))
                    return false;
                piece.clear();
            }
            while (done < end)
            {
                // Up to the end of the current dash or gap, or of the visible part, whichever
                // comes first. With {6, 2} and a length of 10 the runs are 6, 2 and 2, and the
                // last stays open for the next segment.
                double run = std::min(dash.Left(), end - done);
                double t0 = done / length, t1 = (done + run) / length;
                if (dash.On())
                {
                    GdiPointF s = {a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
                    // A dash coming from the previous segment already holds this point as its
                    // last.
                    if (piece.empty())
                        piece.push_back(s);
                    piece.push_back({a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1});
                }
                done += run;
                bool wasOn = dash.On();
                dash.Advance(run);
                // Drawn when the pattern really turns to a gap; a gap of zero length lets the dash
                // run on.
                if (wasOn && !dash.On())
                {
                    if (!builder.Piece(piece, false))
                        return false;
                    piece.clear();
                }
            }
            // The remainder lies out of sight, so the dash is closed and only the pattern moves
            // on.
            if (end < length)
            {
                if (!builder.Piece(piece, false))
                    return false;
                piece.clear();
                dash.Advance(length - end);
            }
        }
        // The last dash gets caps of its own; on a closed figure it is not joined to the first.
        if (!builder.Piece(piece, false))
            return false;
    }
    return builder.Finish();
}

// Thin pens report their gaps in off when it is given; for wide pens off stays empty. Both outputs
// are cleared first, so a pen that draws nothing leaves them empty. False comes from a wide stroke
// the scan converter refused.
bool StrokeFigures(const std::vector<GdiFigure>& figures, const GdiPenSpec& pen, const RECT& bounds, PixmanRegion& on,
                   PixmanRegion* off)
{
    on = PixmanRegion();
    if (off)
        *off = PixmanRegion();
    if (pen.none)
        return true;
    if (!pen.thin)
        return WideStroke(figures, pen, bounds, on);
    PixelSet lit(bounds), gaps(bounds);
    ThinStroke(figures, pen, bounds, lit, off ? &gaps : nullptr);
    on = lit.Take();
    if (off)
    {
        *off = gaps.Take();
        // A pixel that is lit in one place and a gap in another counts as lit.
        off->Subtract(on);
    }
    return true;
}

// Scans the figures together, so that the fill mode can cut one out of another. Open figures are
// filled as if closed, and those with fewer than 3 points left have no area.
bool FillFigures(const std::vector<GdiFigure>& figures, int fillMode, const RECT& bounds, PixmanRegion& out)
{
    GdiFigures all;
    for (const GdiFigure& f : figures)
    {
        std::vector<GdiPointF> p = Cleaned(f);
        if (p.size() < 3)
            continue;
        for (GdiPointF& q : p)
            q = {q.x + 0.5, q.y + 0.5};
        all.Add(p.data(), static_cast<int>(p.size()));
    }
    out = PixmanRegion();
    if (all.counts.empty())
        return true;
    return ScanFigures(all, fillMode, bounds, out);
}

namespace
{
// A bit mask is used for bounds up to this many pixels (8 MB).
constexpr int64_t kMaskPixels = int64_t(1) << 26;
} // namespace

// Moves the batch into the bit mask, one bit per pixel, which is made on first need. When the
// bounds are too large for a mask, the batch is sorted and united with region_ instead.
void PixelSet::Flush()
{
    if (batch_.empty())
        return;
    const int64_t width = int64_t(bounds_.right) - bounds_.left;
    const int64_t area = width * (int64_t(bounds_.bottom) - bounds_.top);
    if (mask_.empty() && area > 0 && area <= kMaskPixels)
    {
        // Rounded up to whole words: 100 pixels take 2.
        mask_.assign(size_t((area + 63) / 64), 0);
        // An inverted range, which the first pixel sets right; until then Take finds no rows to
        // read.
        top_ = bounds_.bottom;
        bottom_ = bounds_.top;
    }
    if (mask_.empty())
    {
        region_.Unite(PixelsToRegion(batch_));
        batch_.clear();
        return;
    }
    for (const POINT& p : batch_)
    {
        // Outside the bounds the bit number would fall into another row or beyond the mask.
        if (p.x < bounds_.left || p.x >= bounds_.right || p.y < bounds_.top || p.y >= bounds_.bottom)
            continue;
        // With a width of 100, column 3 of row 1 is bit 103: word 1, bit 39.
        const int64_t bit = (int64_t(p.y) - bounds_.top) * width + (p.x - bounds_.left);
        mask_[size_t(bit >> 6)] |= uint64_t(1) << (bit & 63);
        top_ = std::min(top_, p.y);
        bottom_ = std::max(bottom_, LONG(p.y + 1));
    }
    batch_.clear();
}

// Gives the collected pixels as a region, from the sorted batch, the united parts or the mask,
// depending on how many there were and how large the bounds are.
PixmanRegion PixelSet::Take()
{
    if (mask_.empty() && batch_.size() < kBatch)
    {
        // Few pixels: sorting them is cheaper than a mask.
        PixmanRegion few = PixelsToRegion(batch_);
        batch_.clear();
        few.Unite(region_);
        return few;
    }
    Flush();
    if (mask_.empty())
        return std::move(region_);
    const int64_t width = int64_t(bounds_.right) - bounds_.left;
    std::vector<pixman_box32_t> boxes;
    for (LONG y = top_; y < bottom_; ++y)
    {
        const int64_t row = (int64_t(y) - bounds_.top) * width;
        for (int64_t x = 0; x < width;)
        {
            const int64_t bit = row + x;
            const uint64_t word = mask_[size_t(bit >> 6)];
            // A whole word can be skipped only when it starts at this bit and ends within the row;
            // otherwise the jump would run into the next row.
            if (word == 0 && (bit & 63) == 0 && x + 64 <= width)
            {
                x += 64;
                continue;
            }
            if (!(word >> (bit & 63) & 1))
            {
                ++x;
                continue;
            }
            // Extends the run while bits are set, stopping at the row's end since the next bit
            // belongs to the row below.
            int64_t end = x + 1;
            while (end < width && (mask_[size_t((row + end) >> 6)] >> ((row + end) & 63) & 1))
                ++end;
            boxes.push_back(pixman_box32_t{int32_t(bounds_.left + x), y, int32_t(bounds_.left + end), y + 1});
            x = end;
        }
    }
    PixmanRegion result;
    if (!boxes.empty())
        pixman_region32_init_rects(result.get(), boxes.data(), static_cast<int>(boxes.size()));
    mask_.clear();
    return result;
}

// Sorts the caller's list in place by row and column, then makes one box per run.
PixmanRegion PixelsToRegion(std::vector<POINT>& pixels)
{
    PixmanRegion region;
    if (pixels.empty())
        return region;
    std::sort(pixels.begin(), pixels.end(),
              [](const POINT& a, const POINT& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::vector<pixman_box32_t> boxes;
    for (size_t i = 0; i < pixels.size();)
    {
        size_t j = i + 1;
        LONG end = pixels[i].x + 1;
        // Accepts a repeated pixel as well as the next one: columns 3, 4, 4, 5, 9 give [3, 6) and
        // [9, 10).
        while (j < pixels.size() && pixels[j].y == pixels[i].y && pixels[j].x <= end)
        {
            end = std::max<LONG>(end, pixels[j].x + 1);
            ++j;
        }
        boxes.push_back(pixman_box32_t{pixels[i].x, pixels[i].y, end, pixels[i].y + 1});
        i = j;
    }
    pixman_region32_init_rects(region.get(), boxes.data(), static_cast<int>(boxes.size()));
    return region;
}

// Halves the curve until the pieces are flat, with a stack of its own in place of recursion. It
// appends the end of each piece but not p0, which the caller has to add.
void FlattenBezier(GdiPointF p0, GdiPointF p1, GdiPointF p2, GdiPointF p3, std::vector<GdiPointF>& out)
{
    struct Piece
    {
        GdiPointF a, b, c, d;
        int depth;
    };
    std::vector<Piece> stack = {{p0, p1, p2, p3, 0}};
    while (!stack.empty())
    {
        Piece q = stack.back();
        stack.pop_back();
        // Flat enough when the control points lie within a quarter pixel of the chord.
        double dx = q.d.x - q.a.x, dy = q.d.y - q.a.y;
        double d1 = std::abs((q.b.x - q.d.x) * dy - (q.b.y - q.d.y) * dx);
        double d2 = std::abs((q.c.x - q.d.x) * dy - (q.c.y - q.d.y) * dx);
        double chord2 = dx * dx + dy * dy;
        // d1 and d2 are distances times the chord length; squaring both sides avoids the root,
        // 0.0625 being 0.25 squared.
        bool flat = (d1 + d2) * (d1 + d2) <= 0.0625 * chord2;
        // With equal ends the test above reads 0 <= 0 and would flatten a loop to a point, so
        // distances from the end are used.
        if (chord2 == 0)
            flat = std::hypot(q.b.x - q.a.x, q.b.y - q.a.y) + std::hypot(q.c.x - q.a.x, q.c.y - q.a.y) <= 0.25;
        // Twelve halvings allow at most 4096 pieces; values that are not finite end at once.
        if (flat || q.depth >= 12 || !std::isfinite(chord2))
        {
            out.push_back(q.d);
            continue;
        }
        auto mid = [](GdiPointF u, GdiPointF v) { return GdiPointF{(u.x + v.x) / 2, (u.y + v.y) / 2}; };
        // Repeated midpoints split the curve at its middle, m, into two curves of the same kind.
        GdiPointF ab = mid(q.a, q.b), bc = mid(q.b, q.c), cd = mid(q.c, q.d);
        GdiPointF abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
        stack.push_back({m, bcd, cd, q.d, q.depth + 1}); // second half after the first
        stack.push_back({q.a, ab, abc, m, q.depth + 1});
    }
}

// Appends points from a0 to a1, both ends included; a1 below a0 runs the other way. y is
// subtracted, so growing angles go counter-clockwise on a surface whose y points down.
void FlattenArc(GdiPointF c, double rx, double ry, double a0, double a1, std::vector<GdiPointF>& out)
{
    // At least 0.5, so that the division below cannot hit zero.
    double r = std::max({std::abs(rx), std::abs(ry), 0.5});
    // The angle whose chord strays a quarter pixel from the circle. For a radius of 50 it is about
    // 0.2, so a full circle takes 32 steps.
    double step = 2 * std::acos(std::max(-1.0, 1 - 0.25 / r));
    double sweep = a1 - a0;
    int n = static_cast<int>(std::clamp(std::ceil(std::abs(sweep) / step), 1.0, 16384.0));
    for (int i = 0; i <= n; ++i)
    {
        double a = a0 + sweep * i / n;
        out.push_back({c.x + rx * std::cos(a), c.y - ry * std::sin(a)});
    }
}
