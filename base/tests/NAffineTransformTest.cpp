/*
 * Checks a two-dimensional affine transform of six floats, mostly by sending points through it
 * with a separate mapping function and comparing where they land. Operations that would use or
 * produce a singular matrix answer 0, and most must leave the object bit for bit as it was;
 * SetParallelogram is the exception and stores its coefficients all the same. A small helper that
 * finds the least and greatest of four numbers is tested at the end.
 */
#include "base/NAffineTransform.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct Point
{
    float x, y;
};

// Points are row vectors: x uses eM11 and eM21, y uses eM12 and eM22. The formula is written out
// here so that the tests do not lean on the class they check.
Point Map(const NAffineTransform& t, Point p)
{
    return {p.x * t.eM11 + p.y * t.eM21 + t.eDx, p.x * t.eM12 + p.y * t.eM22 + t.eDy};
}

// Compares the bytes, so even -0.0 in place of 0.0 counts as a difference. Use it where the
// arithmetic is exact or nothing may change.
bool SameBits(const NAffineTransform& a, const NAffineTransform& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectNear(const NAffineTransform& a, const NAffineTransform& b, float tolerance)
{
    EXPECT_NEAR(a.eM11, b.eM11, tolerance);
    EXPECT_NEAR(a.eM12, b.eM12, tolerance);
    EXPECT_NEAR(a.eM21, b.eM21, tolerance);
    EXPECT_NEAR(a.eM22, b.eM22, tolerance);
    EXPECT_NEAR(a.eDx, b.eDx, tolerance);
    EXPECT_NEAR(a.eDy, b.eDy, tolerance);
}

TEST(NAffineTransform, LayoutOfTheWorldTransform)
{
    // The order and offsets are those of the Win32 XFORM structure. Moving a field would break
    // code that passes one for the other.
    static_assert(offsetof(NAffineTransform, eM11) == 0 && offsetof(NAffineTransform, eM12) == 4 &&
                  offsetof(NAffineTransform, eM21) == 8 && offsetof(NAffineTransform, eM22) == 12 &&
                  offsetof(NAffineTransform, eDx) == 16 && offsetof(NAffineTransform, eDy) == 20);
    NAffineTransform t{2, 3, 4, 5, 6, 7};
    t.SetIdentity();
    EXPECT_TRUE(SameBits(t, NAffineTransform{1, 0, 0, 1, 0, 0}));
}

TEST(NAffineTransform, RotateAtQuarterTurn)
{
    NAffineTransform t;
    t.SetIdentity();
    EXPECT_EQ(t.RotateAt(90.0, 0.0f, 0.0f), 1);
    // The angle is in degrees. A positive quarter turn takes the x axis to the y axis, which looks
    // clockwise where y points down.
    Point a = Map(t, {1, 0});
    Point b = Map(t, {0, 1});
    EXPECT_NEAR(a.x, 0.0f, 1e-6f);
    EXPECT_NEAR(a.y, 1.0f, 1e-6f);
    EXPECT_NEAR(b.x, -1.0f, 1e-6f);
    EXPECT_NEAR(b.y, 0.0f, 1e-6f);
}

TEST(NAffineTransform, RotateAtTurnsAboutTheCentreAfterTheOldTransform)
{
    NAffineTransform t;
    t.SetIdentity();
    t.Translate(10, 0);
    // Seen from the centre (10, 5), the moved point (10, 0) is at (0, -5). A quarter turn sends
    // (x, y) to (-y, x), here (5, 0), and adding the centre back gives (15, 5).
    t.RotateAt(90.0, 10.0f, 5.0f);
    // (0, 0) goes to (10, 0) first, then a quarter turn about (10, 5) gives (15, 5).
    Point p = Map(t, {0, 0});
    EXPECT_NEAR(p.x, 15.0f, 1e-5f);
    EXPECT_NEAR(p.y, 5.0f, 1e-5f);
    // The fixed point stays.
    t.SetIdentity();
    t.RotateAt(33.0, 7.0f, -2.0f);
    Point c = Map(t, {7, -2});
    EXPECT_NEAR(c.x, 7.0f, 1e-5f);
    EXPECT_NEAR(c.y, -2.0f, 1e-5f);
}

TEST(NAffineTransform, RefusalsChangeNothing)
{
    const NAffineTransform start{2, 1, 1, 3, 4, 5};
    // The determinants are all 0, for example 1*4 - 2*2 in the second. The offsets play no part in
    // it.
    const NAffineTransform singulars[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 2, 2, 4, 9, 9},
        {0, 1, 0, 5, 1, 1},
    };
    for (const NAffineTransform& s : singulars)
    {
        NAffineTransform t = start;
        EXPECT_EQ(t.Multiply(s), 0);
        EXPECT_EQ(t.CopyIfInvertible(s), 0);
        EXPECT_TRUE(SameBits(t, start));
        NAffineTransform u = s;
        EXPECT_EQ(u.Invert(), 0);
        EXPECT_TRUE(SameBits(u, s));
    }
    NAffineTransform t = start;
    // One zero factor is enough to flatten the plane, so either is refused.
    EXPECT_EQ(t.Scale(0, 2), 0);
    EXPECT_EQ(t.Scale(2, 0), 0);
    EXPECT_TRUE(SameBits(t, start));
}

TEST(NAffineTransform, MultiplyAppliesThisThenTheOther)
{
    NAffineTransform a{2, 0, 0, 3, 1, 1};        // scale then move
    const NAffineTransform b{0, 1, -1, 0, 5, 0}; // quarter turn then move
    const Point p{4, 2};
    // Traced through: a takes (4, 2) to (9, 7), and b takes that to (-2, 9). In the other order
    // the result would differ.
    Point expected = Map(b, Map(a, p));
    ASSERT_EQ(a.Multiply(b), 1);
    Point got = Map(a, p);
    EXPECT_FLOAT_EQ(got.x, expected.x);
    EXPECT_FLOAT_EQ(got.y, expected.y);
    NAffineTransform c;
    EXPECT_EQ(c.CopyIfInvertible(a), 1);
    EXPECT_TRUE(SameBits(c, a));
}

TEST(NAffineTransform, InvertTwiceGivesTheTransformBack)
{
    const NAffineTransform transforms[] = {
        {2, 1, 1, 3, 4, 5},
        {0.5f, -0.25f, 0.75f, 1.5f, -12.0f, 300.0f},
        {0, 1, -1, 0, 100, 50},
    };
    for (const NAffineTransform& original : transforms)
    {
        NAffineTransform t = original;
        ASSERT_EQ(t.Invert(), 1);
        Point p = Map(original, {3, -7});
        Point back = Map(t, p);
        EXPECT_NEAR(back.x, 3.0f, 1e-3f);
        EXPECT_NEAR(back.y, -7.0f, 1e-3f);
        ASSERT_EQ(t.Invert(), 1);
        // The tolerance is 0.03, scaled to the largest coefficient, 300, because float errors grow
        // with the size of the numbers.
        ExpectNear(t, original, 1e-4f * 300);
    }
}

TEST(NAffineTransform, ScaleAndTranslate)
{
    NAffineTransform t{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(t.Scale(2, -1), 1);
    // The first factor goes to eM11, eM12 and eDx, the second to eM21, eM22 and eDy. Translate
    // then adds to the two offsets alone.
    EXPECT_TRUE(SameBits(t, NAffineTransform{2, 4, -3, -4, 10, -6}));
    t.Translate(1, 2);
    EXPECT_TRUE(SameBits(t, NAffineTransform{2, 4, -3, -4, 11, -4}));
}

TEST(NAffineTransform, Parallelograms)
{
    NAffineTransform t;
    // The three points are the images of (0, 0), (1, 0) and (0, 1). The rows are differences from
    // the first: (4-1, 2-2) and (1-1, 7-2).
    EXPECT_EQ(t.SetParallelogram(1, 2, 4, 2, 1, 7), 1);
    EXPECT_TRUE(SameBits(t, NAffineTransform{3, 0, 0, 5, 1, 2}));

    // Three points on one line: refused, but the coefficients are set.
    EXPECT_EQ(t.SetParallelogram(0, 0, 1, 1, 2, 2), 0);
    EXPECT_TRUE(SameBits(t, NAffineTransform{1, 1, 2, 2, 0, 0}));

    // The source corners land on the target corners.
    ASSERT_EQ(t.MapParallelogram(0, 0, 10, 0, 0, 20, 5, 5, 5, 15, -15, 5), 1);
    // The fourth corner is not passed in. It has to follow from the other three: (5, 5) plus the
    // edges (0, 10) and (-20, 0) gives (-15, 15).
    const Point source[] = {{0, 0}, {10, 0}, {0, 20}, {10, 20}};
    const Point target[] = {{5, 5}, {5, 15}, {-15, 5}, {-15, 15}};
    for (int i = 0; i < 4; ++i)
    {
        Point p = Map(t, source[i]);
        EXPECT_NEAR(p.x, target[i].x, 1e-4f) << i;
        EXPECT_NEAR(p.y, target[i].y, 1e-4f) << i;
    }
    // First the target is a line, then the source; both are refused.
    EXPECT_EQ(t.MapParallelogram(0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 2, 2), 0);
    EXPECT_EQ(t.MapParallelogram(0, 0, 1, 1, 2, 2, 0, 0, 1, 0, 0, 1), 0);
}

TEST(MinMaxOfFour, EachPosition)
{
    // Four inputs, then the expected least and greatest. Leaving out the row of equal numbers, the
    // least and the greatest each stand in every one of the four places once.
    const int cases[][6] = {
        {1, 2, 3, 4, 1, 4}, {4, 3, 2, 1, 1, 4},   {3, -9, 12, 0, -9, 12},
        {7, 7, 7, 7, 7, 7}, {0, 5, -5, 1, -5, 5},
    };
    for (const auto& c : cases)
    {
        int lo = 0, hi = 0;
        MinMaxOfFour(c[0], c[1], c[2], c[3], lo, hi);
        EXPECT_EQ(lo, c[4]);
        EXPECT_EQ(hi, c[5]);
    }
}
} // namespace
