// The tonal curve's spline, table and mouse editing, without its window.
#include "effects/CImageAdjust.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace
{
using Curve = CImageAdjust::TonalCurve;
using Point = Curve::Point;

TEST(TonalCurve, AResetCurveIsTheIdentity)
{
    Curve curve;
    curve.SetPoints({{12, 100}, {50, 50}, {267, 20}});
    curve.Reset();
    EXPECT_EQ(curve.Points(), (std::vector<Point>{{12, 267}, {267, 12}}));
    const auto table = curve.BuildTable();
    for (unsigned k = 0; k < 256; ++k)
        ASSERT_EQ(table[k], k);
    EXPECT_EQ(curve.Selection(), -1);
    EXPECT_FALSE(curve.Dragging());
}

TEST(TonalCurve, OnePointGivesAConstantTable)
{
    Curve curve;
    curve.SetPoints({{140, 167}});
    const auto table = curve.BuildTable();
    for (unsigned k = 0; k < 256; ++k)
        ASSERT_EQ(table[k], 100u) << k;
}

// The natural cubic spline through the points with one unit of parameter per segment, from its
// second derivatives (M0 = Mn = 0), each coordinate on its own.
double NaturalSpline(const std::vector<double>& p, size_t segment, double u)
{
    const size_t n = p.size() - 1;
    std::vector<double> m(n + 1, 0.0), c(n + 1, 0.0), r(n + 1, 0.0);
    for (size_t i = 1; i < n; ++i)
    {
        const double rhs = 6 * (p[i + 1] - 2 * p[i] + p[i - 1]);
        const double pivot = 4 - (i > 1 ? c[i - 1] : 0);
        c[i] = 1 / pivot;
        r[i] = (rhs - (i > 1 ? r[i - 1] : 0)) / pivot;
    }
    for (size_t i = n - 1; i >= 1; --i)
    {
        m[i] = r[i] - (i + 1 < n ? c[i] * m[i + 1] : 0);
        if (i == 1)
            break;
    }
    const double v = 1 - u;
    return v * p[segment] + u * p[segment + 1] + ((v * v * v - v) * m[segment] + (u * u * u - u) * m[segment + 1]) / 6;
}

TEST(TonalCurve, ThreeOrMorePointsFollowTheNaturalCubicSpline)
{
    for (const std::vector<Point>& points :
         {std::vector<Point>{{12, 267}, {140, 90}, {267, 12}}, std::vector<Point>{{12, 200}, {60, 150}, {150, 140}, {267, 40}},
          std::vector<Point>{{12, 267}, {40, 180}, {100, 200}, {200, 60}, {267, 12}}})
    {
        Curve curve;
        curve.SetPoints(points);
        std::vector<double> xs, ys;
        for (const Point& p : points)
        {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        const auto samples = curve.SampleCurve();
        size_t k = 0;
        for (size_t b = 0; b + 1 < points.size(); ++b)
        {
            const int n = std::max(1, std::abs(points[b + 1].x - points[b].x));
            for (int i = 0; i < n; ++i, ++k)
            {
                ASSERT_LT(k, samples.size());
                const double u = double(i) / n;
                EXPECT_NEAR(samples[k].x, NaturalSpline(xs, b, u), 1e-9) << b << " " << i;
                EXPECT_NEAR(samples[k].y, NaturalSpline(ys, b, u), 1e-9) << b << " " << i;
            }
        }
        ASSERT_EQ(samples.size(), k + 1);
        EXPECT_EQ(samples.back().x, points.back().x);
        // One sample per input level for points from 12 to 267.
        if (points.front().x == 12 && points.back().x == 267)
        {
            EXPECT_EQ(samples.size(), 256u);
        }
    }
}

TEST(TonalCurve, DraggingMovesAPointWithinItsNeighbours)
{
    Curve curve;
    // A click between the ends adds a point there and takes it.
    ASSERT_TRUE(curve.LeftDown(140, 139));
    EXPECT_EQ(curve.Points().size(), 3u);
    EXPECT_EQ(curve.Selection(), 1);
    ASSERT_TRUE(curve.MoveWithLeft(140, 100)); // up: the mid-tones brighten
    EXPECT_GT(curve.BuildTable()[128], 128u + 20);
    EXPECT_TRUE(curve.MoveWithLeft(400, 100));  // past the right neighbour: stops at its x
    EXPECT_EQ(curve.Points()[1], (Point{267, 100}));
    EXPECT_TRUE(curve.MoveWithLeft(-50, -50)); // held to the plot area and the left neighbour
    EXPECT_EQ(curve.Points()[1], (Point{12, 12}));
    curve.LeftUp();
    EXPECT_FALSE(curve.MoveWithLeft(100, 100));

    // The end points keep their x.
    curve.Reset();
    ASSERT_TRUE(curve.LeftDown(264, 14));
    EXPECT_EQ(curve.Selection(), 1);
    curve.MoveWithLeft(200, 60);
    EXPECT_EQ(curve.Points()[1], (Point{267, 60}));
    curve.LeftUp();
}

TEST(TonalCurve, ClicksThatCannotChangeThePointsChangeNothing)
{
    Curve curve;
    curve.SetPoints({{12, 267}, {100, 150}, {100, 120}, {267, 12}});
    const auto before = curve.Points();
    // A right click on an end point removes nothing.
    curve.RightDown(12, 267);
    curve.RightUp();
    curve.RightDown(266, 13);
    curve.RightUp();
    EXPECT_EQ(curve.Points(), before);
    // A click between two points of the same x adds nothing.
    EXPECT_FALSE(curve.LeftDown(100, 135));
    EXPECT_EQ(curve.Points(), before);
    // A right click on an inner point removes it.
    curve.RightDown(101, 151);
    curve.RightUp();
    EXPECT_EQ(curve.Points().size(), 3u);
    // Removing the selected last inner point leaves no selection that names nothing.
    curve.Reset();
    ASSERT_TRUE(curve.LeftDown(140, 139));
    curve.LeftUp();
    curve.RightDown(140, 139);
    curve.RightUp();
    EXPECT_EQ(curve.Points().size(), 2u);
    EXPECT_LT(curve.Selection(), 2);
    EXPECT_FALSE(curve.MoveWithLeft(100, 100));
}

TEST(TonalCurve, LoadedPointsAreHeldToThePlotAreaInXOrder)
{
    Curve curve;
    curve.SetPoints({{INT_MAX, 5}, {-3, INT_MIN}, {100, 300}});
    EXPECT_EQ(curve.Points(), (std::vector<Point>{{12, 12}, {100, 267}, {267, 12}}));
    EXPECT_LE(curve.SampleCurve().size(), 257u);
    std::vector<Point> many(1000, Point{50, 50});
    curve.SetPoints(many);
    EXPECT_EQ(curve.Points().size(), Curve::kMaxPoints);
    curve.BuildTable();
    curve.SetPoints({});
    EXPECT_EQ(curve.Points().size(), Curve::kMaxPoints);
}

TEST(TonalCurve, TheChannelChoosesWhatTheTableChanges)
{
    std::array<unsigned, 256> table{};
    for (unsigned k = 0; k < 256; ++k)
        table[k] = 255 - k;
    NImage image;
    ASSERT_TRUE(image.Create(4, 4, 24, RGB(200, 100, 50)));
    NImage red;
    red.CopyFrom(image);
    ASSERT_TRUE(Curve::ApplyTable(red, table, 2));
    const BYTE* p = red.Row(0);
    EXPECT_EQ(p[2], 55);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[0], 50);

    NImage luma;
    luma.CopyFrom(image);
    ASSERT_TRUE(Curve::ApplyTable(luma, table, 0));
    NImage grey1, grey2;
    // Only the luma changes: the hue of the colour stays, its lightness is turned around.
    int r1[256] = {}, l1[256] = {}, l2[256] = {};
    image.ComputeHistograms(r1, nullptr, nullptr, l1);
    luma.ComputeHistograms(nullptr, nullptr, nullptr, l2);
    int before = 0, after = 0;
    for (int k = 0; k < 256; ++k)
    {
        before += l1[k] ? k : 0;
        after += l2[k] ? k : 0;
    }
    EXPECT_NEAR(after, 255 - before, 3);
    const BYTE* q = luma.Row(0);
    EXPECT_GT(q[2], q[1]); // red stays above green, green above blue
    EXPECT_GT(q[1], q[0]);
}
} // namespace
