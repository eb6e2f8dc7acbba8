// Regions against a model of pixel sets: every pixel of a window is asked, and the model says
// what GDI's rules make of it (pixel centres inside shapes, right and bottom edges excluded).
#include "GdiTestSupport.h"

#include "platform/gdi/GdiRegion.h"
#include "platform/kernel/WinError.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Tests GDI regions by building them through the API and comparing them pixel by pixel with a
// predicate that states the expected set. Region holds each handle under test, MultiRect and
// InRects turn the same rectangles into a region and a model, ExpectRegion compares the two, and
// ModelComplexity derives the return code from the model. Only pixels inside the window are
// compared, so shapes checked this way have to fit in it. Tests with bad input or very large
// shapes look at return codes, bounding boxes and single points instead.
constexpr int kSpan = 48; // the model looks at pixels (-8 .. 40)

using PixelSet = std::function<bool(int, int)>;

// Owns one handle and deletes it at the end of the scope. Copying is barred because two owners
// would delete the same handle.
struct Region
{
    HRGN h;
    explicit Region(HRGN handle) : h(handle) {}
    ~Region() { DeleteObject(h); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
};

// Starts from an empty region and adds one rectangle at a time, so overlapping ones merge. The
// caller owns the returned handle.
HRGN MultiRect(std::initializer_list<RECT> rects)
{
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects)
    {
        HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(result, result, part, RGN_OR);
        DeleteObject(part);
    }
    return result;
}

// The predicate keeps its own copy of the list, so it can outlive the argument. Right and bottom
// are excluded: {0, 0, 4, 4} holds pixels 0 to 3 each way.
PixelSet InRects(std::vector<RECT> rects)
{
    return [rects](int x, int y) {
        for (const RECT& r : rects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    };
}

// Every pixel of the window agrees with the model; the first that does not is reported.
void ExpectRegion(HRGN region, const PixelSet& model)
{
    for (int y = -8; y < kSpan - 8; ++y)
        for (int x = -8; x < kSpan - 8; ++x)
            if ((PtInRegion(region, x, y) != 0) != model(x, y))
            {
                ADD_FAILURE() << "pixel " << x << "," << y << " expected " << model(x, y);
                return;
            }
}

// The complexity GDI reports for a pixel set of the model.
int ModelComplexity(const PixelSet& model)
{
    // The limits start far beyond the window, so the first pixel found replaces all four.
    int count = 0, minX = 1 << 20, minY = 1 << 20, maxX = -(1 << 20), maxY = -(1 << 20);
    for (int y = -8; y < kSpan - 8; ++y)
        for (int x = -8; x < kSpan - 8; ++x)
            if (model(x, y))
            {
                ++count;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (count == 0)
        return NULLREGION;
    // A set is one rectangle exactly when it fills its bounding box. A 10 by 10 square has 100
    // pixels in a box of 100; without one corner pixel it has 99 and is complex.
    return count == (maxX - minX + 1) * (maxY - minY + 1) ? SIMPLEREGION : COMPLEXREGION;
}
} // namespace

TEST(GdiRegion, CombineFollowsTheSetOperationsForEveryMode)
{
    // Each rectangle of a is partly covered by b, as with columns 5 to 9 of the first, so the
    // modes give different results.
    const std::vector<RECT> a = {{0, 0, 10, 10}, {20, 0, 30, 5}, {5, 15, 25, 20}};
    const std::vector<RECT> b = {{5, 5, 25, 17}, {28, 2, 32, 8}};
    PixelSet inA = InRects(a), inB = InRects(b);
    struct Case
    {
        int mode;
        std::function<bool(bool, bool)> op;
    } cases[] = {
        {RGN_AND, [](bool p, bool q) { return p && q; }}, {RGN_OR, [](bool p, bool q) { return p || q; }},
        {RGN_XOR, [](bool p, bool q) { return p != q; }}, {RGN_DIFF, [](bool p, bool q) { return p && !q; }},
        {RGN_COPY, [](bool p, bool) { return p; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Built anew for each mode, because the second half of the loop overwrites ra.
        Region ra(MultiRect({a[0], a[1], a[2]})), rb(MultiRect({b[0], b[1]})), dest(CreateRectRgn(0, 0, 1, 1));
        PixelSet model = [&](int x, int y) { return c.op(inA(x, y), inB(x, y)); };
        EXPECT_EQ(CombineRgn(dest.h, ra.h, rb.h, c.mode), ModelComplexity(model));
        ExpectRegion(dest.h, model);
        // The destination may be a source.
        EXPECT_EQ(CombineRgn(ra.h, ra.h, rb.h, c.mode), ModelComplexity(model));
        ExpectRegion(ra.h, model);
    }
}

TEST(GdiRegion, CombineReportsTheComplexityOfTheResult)
{
    // The result counts, not the operands. Taking {0, 5, 10, 10} away leaves the single rectangle
    // {0, 0, 10, 5}, while taking {3, 3, 6, 6} out of the middle leaves a frame.
    struct Case
    {
        RECT a, b;
        int mode, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {20, 20, 30, 30}, RGN_AND, NULLREGION},
        {{0, 0, 10, 10}, {5, 0, 20, 10}, RGN_OR, SIMPLEREGION}, // two rectangles that make one
        {{0, 0, 10, 10}, {5, 5, 20, 20}, RGN_OR, COMPLEXREGION},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, RGN_XOR, NULLREGION},
        {{0, 0, 10, 10}, {0, 5, 10, 10}, RGN_DIFF, SIMPLEREGION},
        {{0, 0, 10, 10}, {3, 3, 6, 6}, RGN_DIFF, COMPLEXREGION},
    };
    for (const auto& c : cases)
    {
        Region a(CreateRectRgnIndirect(&c.a)), b(CreateRectRgnIndirect(&c.b)), d(CreateRectRgn(0, 0, 0, 0));
        EXPECT_EQ(CombineRgn(d.h, a.h, b.h, c.mode), c.expected) << c.mode;
    }
    Region a(CreateRectRgn(0, 0, 1, 1));
    EXPECT_EQ(CombineRgn(a.h, a.h, a.h, 99), ERROR);
    EXPECT_EQ(CombineRgn(a.h, a.h, nullptr, RGN_AND), ERROR);
    // RGN_COPY reads only the first source, so a null second one is accepted here though RGN_AND
    // refuses it. The region still being a rectangle shows that the failed calls did not empty it.
    EXPECT_EQ(CombineRgn(a.h, a.h, nullptr, RGN_COPY), SIMPLEREGION);
}

TEST(GdiRegion, RectanglesAreOrderedAndMeasured)
{
    // The corners come in reverse order, and the box below must show them swapped.
    Region r(CreateRectRgn(10, 20, 2, 4));
    RECT box;
    EXPECT_EQ(GetRgnBox(r.h, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 4);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 20);
    ExpectRegion(r.h, InRects({{2, 4, 10, 20}}));
    EXPECT_TRUE(SetRectRgn(r.h, 0, 0, 0, 5));
    EXPECT_EQ(GetRgnBox(r.h, &box), NULLREGION);
    // The box still held 10 from the query above, so 0 shows that it is written for an empty
    // region too.
    EXPECT_EQ(box.right, 0);

    Region m(MultiRect({{0, 0, 4, 4}, {10, 10, 12, 12}}));
    EXPECT_EQ(OffsetRgn(m.h, 3, -2), COMPLEXREGION);
    ExpectRegion(m.h, InRects({{3, -2, 7, 2}, {13, 8, 15, 10}}));
    // The first rectangle shares pixel (6, 1) with the region. The second fills the gap between
    // the two parts and meets them only at excluded edges. The third lies inside the second part
    // but has no width.
    RECT inside = {6, 1, 20, 20}, outside = {7, 2, 13, 8}, empty = {14, 9, 14, 9};
    EXPECT_TRUE(RectInRegion(m.h, &inside));
    EXPECT_FALSE(RectInRegion(m.h, &outside));
    EXPECT_FALSE(RectInRegion(m.h, &empty));
    // The coordinate space ends at 1 << 27. A move past it is refused, while creating a region out
    // there holds it at the edge.
    EXPECT_EQ(OffsetRgn(m.h, 1 << 28, 0), ERROR); // would leave the coordinate space
}

TEST(GdiRegion, EllipsesHoldThePixelsWhoseCentresTheyHold)
{
    // The boxes cover even and odd sizes, a single pixel and one with no width, which must hold
    // nothing.
    const RECT boxes[] = {{0, 0, 10, 10}, {0, 0, 11, 7}, {3, 2, 4, 3}, {1, 1, 30, 24}, {5, 5, 5, 9}};
    for (const RECT& b : boxes)
    {
        SCOPED_TRACE(b.right);
        Region e(CreateEllipticRgnIndirect(&b));
        double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
        double rx = (b.right - b.left) / 2.0, ry = (b.bottom - b.top) / 2.0;
        ExpectRegion(e.h, [&](int x, int y) {
            // A box without width or height would make the divisions below divide by zero.
            if (rx == 0 || ry == 0)
                return false;
            // Pixels are judged at their centres. For {3, 2, 4, 3} the ellipse centre is (3.5,
            // 2.5), so pixel (3, 2) gives u = v = 0 and is inside.
            double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
            // The small margin keeps a centre that lies on the curve outside, whichever way the
            // floating-point sum rounds.
            return u * u + v * v < 1 - 1e-9;
        });
    }
    // Rounded corners: the middle rows are full, the corner pixel is cut.
    Region rr(CreateRoundRectRgn(0, 0, 20, 12, 8, 6));
    // The corner ellipse is 8 by 6, so each corner takes 4 columns and 3 rows. Row 6 is below the
    // top corners and above the bottom ones, and column 10 is clear of both sides.
    EXPECT_TRUE(PtInRegion(rr.h, 0, 6));
    EXPECT_TRUE(PtInRegion(rr.h, 19, 6));
    EXPECT_TRUE(PtInRegion(rr.h, 10, 0));
    EXPECT_FALSE(PtInRegion(rr.h, 0, 0));
    EXPECT_FALSE(PtInRegion(rr.h, 19, 11));
    Region square(CreateRoundRectRgn(0, 0, 20, 12, 0, 0));
    Region plain(CreateRectRgn(0, 0, 20, 12));
    EXPECT_TRUE(EqualRgn(square.h, plain.h));
}

TEST(GdiRegion, PolygonsFollowTheFillMode)
{
    // A rectangle as a polygon is the rectangle's region.
    POINT rect[] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
    Region p(CreatePolygonRgn(rect, 4, ALTERNATE)), r(CreateRectRgn(2, 3, 12, 9));
    EXPECT_TRUE(EqualRgn(p.h, r.h));

    // A triangle against its half-planes.
    POINT tri[] = {{0, 0}, {30, 5}, {8, 33}};
    Region t(CreatePolygonRgn(tri, 3, WINDING));
    // The cross product tells on which side of the line from a to b a point lies. With this order
    // of corners the inside is positive for all three edges: the point (10, 10) gives 250, 450 and
    // 250.
    auto side = [](POINT a, POINT b, double x, double y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
    ExpectRegion(t.h, [&](int x, int y) {
        double px = x + 0.5, py = y + 0.5;
        return side(tri[0], tri[1], px, py) > 0 && side(tri[1], tri[2], px, py) > 0 && side(tri[2], tri[0], px, py) > 0;
    });

    // A five-pointed star: its centre is inside by winding, outside by alternation.
    POINT star[5];
    for (int i = 0; i < 5; ++i)
    {
        // Steps of 144 degrees go to every second tip, so the edges cross and circle the centre
        // twice. Two is even, hence outside by alternation, but not zero, hence inside by winding.
        // The start at -90 degrees puts a tip at the top, (20, 2).
        double angle = -M_PI / 2 + i * 4 * M_PI / 5;
        star[i] = {LONG(std::lround(20 + 18 * std::cos(angle))), LONG(std::lround(20 + 18 * std::sin(angle)))};
    }
    Region alternate(CreatePolygonRgn(star, 5, ALTERNATE)), winding(CreatePolygonRgn(star, 5, WINDING));
    EXPECT_FALSE(PtInRegion(alternate.h, 20, 20));
    EXPECT_TRUE(PtInRegion(winding.h, 20, 20));
    EXPECT_TRUE(PtInRegion(alternate.h, 20, 5)); // a tip is in both
    EXPECT_TRUE(PtInRegion(winding.h, 20, 5));

    // Two squares as one poly-polygon, one inside the other: a frame by alternation.
    POINT squares[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
    // Splits the eight points into two closed outlines of four. Without it they would be one
    // polygon.
    INT counts[] = {4, 4};
    Region frame(CreatePolyPolygonRgn(squares, counts, 2, ALTERNATE));
    EXPECT_TRUE(PtInRegion(frame.h, 2, 2));
    EXPECT_FALSE(PtInRegion(frame.h, 10, 10));
}

TEST(GdiRegion, RegionDataRoundTrips)
{
    Region m(MultiRect({{0, 0, 4, 4}, {10, 0, 12, 2}, {1, 6, 9, 8}}));
    DWORD needed = GetRegionData(m.h, 0, nullptr);
    // GDI may cut an area into more rectangles than were put in, so three is only a lower bound.
    ASSERT_GE(needed, sizeof(RGNDATAHEADER) + 3 * sizeof(RECT));
    std::vector<BYTE> buffer(needed);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    // One byte too few gives 0, not a truncated list.
    EXPECT_EQ(GetRegionData(m.h, needed - 1, data), 0u);
    EXPECT_EQ(GetRegionData(m.h, needed, data), needed);
    EXPECT_EQ(data->rdh.iType, DWORD(RDH_RECTANGLES));
    EXPECT_EQ(data->rdh.nRgnSize, data->rdh.nCount * sizeof(RECT));
    EXPECT_EQ(data->rdh.rcBound.right, 12);
    Region copy(ExtCreateRegion(nullptr, needed, data));
    EXPECT_TRUE(EqualRgn(copy.h, m.h));

    XFORM scale = {2, 0, 0, 2, 5, 1};
    Region scaled(ExtCreateRegion(&scale, needed, data));
    // Coordinates are doubled and then moved by (5, 1): {0, 0, 4, 4} becomes {5, 1, 13, 9}.
    ExpectRegion(scaled.h, InRects({{5, 1, 13, 9}, {25, 1, 29, 5}, {7, 13, 23, 17}}));

    // Damaged layouts: a count beyond the buffer, a wrong header size, a short buffer.
    data->rdh.nCount = 1000;
    // 1000 rectangles of 16 bytes would take 16000 bytes, far more than the buffer holds.
    EXPECT_EQ(ExtCreateRegion(nullptr, needed, data), nullptr);
    // Set back to a count that fits, so that the next refusal is due to dwSize alone.
    data->rdh.nCount = 3;
    data->rdh.dwSize = 12;
    EXPECT_EQ(ExtCreateRegion(nullptr, needed, data), nullptr);
    EXPECT_EQ(ExtCreateRegion(nullptr, 8, data), nullptr);
    EXPECT_EQ(ExtCreateRegion(nullptr, needed, nullptr), nullptr);
}

TEST(GdiRegion, BadInputFailsCleanly)
{
    HRGN stale = CreateRectRgn(0, 0, 1, 1);
    ASSERT_TRUE(DeleteObject(stale));
    RECT box;
    EXPECT_EQ(GetRgnBox(stale, &box), ERROR);
    EXPECT_EQ(OffsetRgn(stale, 1, 1), ERROR);
    EXPECT_EQ(CombineRgn(stale, stale, stale, RGN_OR), ERROR);
    EXPECT_FALSE(PtInRegion(nullptr, 0, 0));
    EXPECT_FALSE(EqualRgn(stale, nullptr));
    EXPECT_EQ(GetRegionData(stale, 0, nullptr), 0u);
    EXPECT_EQ(CreateRectRgnIndirect(nullptr), nullptr);
    // A brush is no region.
    HBRUSH brush = CreateSolidBrush(0);
    // The cast only satisfies the compiler. The brush is still alive, so the call must tell the
    // object's type and not just whether the handle exists.
    EXPECT_EQ(GetRgnBox(reinterpret_cast<HRGN>(brush), &box), ERROR);
    DeleteObject(brush);

    POINT two[] = {{0, 0}, {10, 10}};
    EXPECT_EQ(CreatePolygonRgn(two, 0, ALTERNATE), nullptr);
    EXPECT_EQ(CreatePolygonRgn(two, 1, ALTERNATE), nullptr);
    EXPECT_EQ(CreatePolygonRgn(nullptr, 3, ALTERNATE), nullptr);
    // Two points are enough, as the next call shows, so it is the fill mode 7 that is refused.
    EXPECT_EQ(CreatePolygonRgn(two, 2, 7), nullptr);
    Region line(CreatePolygonRgn(two, 2, ALTERNATE));
    ASSERT_NE(line.h, nullptr);
    // Two points enclose no area, which gives a valid but empty region and not a failure.
    EXPECT_EQ(GetRgnBox(line.h, &box), NULLREGION);

    // Coordinates far outside the coordinate space are held at its edge.
    Region huge(CreateRectRgn(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    EXPECT_EQ(GetRgnBox(huge.h, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 1 << 27);
}

TEST(GdiRegion, TwoMillionPointsStayBounded)
{
    // A circle of two million points, most of them closer together than a pixel.
    const int n = 2'000'000;
    std::vector<POINT> points(n);
    // The circumference is about 5655 pixels, so roughly 350 points in a row fall on each pixel of
    // length and many round to the same POINT.
    for (int i = 0; i < n; ++i)
        points[i] = {LONG(std::lround(1000 + 900 * std::cos(i * 2 * M_PI / n))),
                     LONG(std::lround(1000 + 900 * std::sin(i * 2 * M_PI / n)))};
    Region r(CreatePolygonRgn(points.data(), n, ALTERNATE));
    ASSERT_NE(r.h, nullptr);
    RECT box;
    EXPECT_EQ(GetRgnBox(r.h, &box), COMPLEXREGION);
    // The centre at 1000 less the radius of 900, as y grows downwards.
    EXPECT_EQ(box.top, 100);
    EXPECT_TRUE(PtInRegion(r.h, 1000, 1000));

    // A diagonal sliver a hundred million rows tall would need a box per row: refused, not taken.
    POINT sliver[] = {{0, 0}, {3, 0}, {100'000'003, 100'000'000}};
    // The corners lie within 1 << 27, so the coordinates are not the obstacle. At 16 bytes a RECT,
    // a hundred million rows would take 1.6 GB.
    HRGN tall = CreatePolygonRgn(sliver, 3, ALTERNATE);
    EXPECT_EQ(tall, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}
