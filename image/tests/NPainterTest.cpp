// The painter's operations drawn on pictures: arrows, curves, shapes with dash styles and
// outlines, rounded rectangles, text plain and styled, measuring, and its last status.
#include "image/NImage.h"
#include "image/NPainter.h"
#include "image/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace
{
struct Canvas
{
    NImage image;
    GpGraphics* graphics = nullptr;
    NPainter painter;
    explicit Canvas(int w = 120, int h = 90, int bits = 32) : image(w, h, bits, 0)
    {
        EXPECT_EQ(GdipCreateFromHDC(image.dc, &graphics), Ok);
        GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
        painter.graphics = graphics;
    }
    ~Canvas() { GdipDeleteGraphics(graphics); }

    // (blue, green, red) at x, y from the top.
    const BYTE* At(int x, int y) const { return image.Row(image.height - 1 - y) + x * (image.bitCount / 8); }
    bool Inked(int x, int y) const
    {
        const BYTE* p = At(x, y);
        return p[0] || p[1] || p[2];
    }
    COLORREF Color(int x, int y) const
    {
        const BYTE* p = At(x, y);
        return RGB(p[2], p[1], p[0]);
    }
    long InkCount() const
    {
        long n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                n += Inked(x, y);
        return n;
    }
    RECT InkBox() const
    {
        RECT r{1 << 30, 1 << 30, -1, -1};
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (Inked(x, y))
                {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
    bool SamePixels(const Canvas& other) const
    {
        return std::memcmp(image.pixels, other.image.pixels, size_t(image.stride) * image.height) == 0;
    }
};

class NPainterTest : public imagetest::GdiPlusTest
{
};

LOGFONTW Face(const char16_t* name, LONG weight = 400)
{
    LOGFONTW lf = {};
    lf.lfWeight = weight;
    std::u16string s = name;
    std::copy(s.begin(), s.end(), lf.lfFaceName);
    return lf;
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

TEST(PainterColours, ArgbTakesTheColourRefBytesInOrder)
{
    EXPECT_EQ(PainterArgb(0x80, RGB(0x11, 0x22, 0x33)), 0x80112233u);
    EXPECT_EQ(PainterArgb(255, 0x2532E3), 0xFFE33225u);
}

TEST_F(NPainterTest, ArrowOfNoLengthDrawsNothing)
{
    Canvas c;
    for (int style = 0; style <= 5; ++style)
        c.painter.DrawArrow(POINT{40, 40}, POINT{40, 40}, kWhite, 255, style, 0, 3, 0);
    EXPECT_EQ(c.InkCount(), 0);
    EXPECT_EQ(c.painter.lastStatus, 0);
}

TEST_F(NPainterTest, ArrowHeadStyleTwoIsSizedByTheLength)
{
    // Length 240: pen width 240 / 24 = 10, head length 48, so the shaft stops at x = 212.
    Canvas c(300, 200);
    c.painter.DrawArrow(POINT{260, 100}, POINT{20, 100}, kWhite, 255, 2, 0, 1, 0);
    for (int y : {96, 100, 104})
        EXPECT_TRUE(c.Inked(120, y)) << y;
    EXPECT_FALSE(c.Inked(120, 93));
    EXPECT_FALSE(c.Inked(120, 107));
    EXPECT_FALSE(c.Inked(226, 100)); // between the end of the shaft and the converging head
    // The open head: lines from the tip back 48 and out 48 / 1.8.
    EXPECT_TRUE(c.Inked(236, 100 - 13));
    EXPECT_TRUE(c.Inked(236, 100 + 13));
    EXPECT_TRUE(c.Inked(258, 100));
}

TEST_F(NPainterTest, ArrowHeadsOfEachStyle)
{
    // Style 0 fills a triangle, 1 puts open heads at both ends, 3 draws the shaft to the tip.
    Canvas filled(200, 60), both(200, 60), toTip(200, 60);
    filled.painter.DrawArrow(POINT{180, 30}, POINT{20, 30}, kWhite, 255, 0, 0, 4, 0);
    both.painter.DrawArrow(POINT{180, 30}, POINT{20, 30}, kWhite, 255, 1, 0, 4, 0);
    toTip.painter.DrawArrow(POINT{180, 30}, POINT{20, 30}, kWhite, 255, 3, 0, 4, 0);
    // Triangle of length 20 and half-width 10 behind the tip: filled in its middle.
    EXPECT_TRUE(filled.Inked(168, 25));
    EXPECT_TRUE(filled.Inked(168, 35));
    EXPECT_FALSE(filled.Inked(168, 42));
    // Open heads of length 12: the tail gets one as well and the shaft is shortened at both ends.
    EXPECT_TRUE(both.Inked(26, 30 - 5));
    EXPECT_TRUE(both.Inked(174, 30 + 5));
    EXPECT_FALSE(toTip.Inked(26, 30 - 5));
    EXPECT_TRUE(toTip.Inked(176, 30));
}

TEST_F(NPainterTest, OutlinedDashStyleDrawsAWiderOutlineUnderTheLine)
{
    // Width 2 in green over a 5-pixel red outline, pixel centres on integers.
    Canvas c(60, 30);
    c.painter.DrawLine(10, 15, 50, 15, 2, kGreen, 255, 5, 0, kRed);
    EXPECT_EQ(c.Color(30, 15), kGreen);
    EXPECT_EQ(c.Color(30, 13), kRed);
    EXPECT_EQ(c.Color(30, 17), kRed);
    EXPECT_FALSE(c.Inked(30, 12));
    EXPECT_FALSE(c.Inked(30, 18));
}

TEST_F(NPainterTest, DashStylesBreakTheLine)
{
    // Dash 3w on 1w off, dot 1w 1w, on a line of width 2 from x = 10 (flat caps).
    struct Case
    {
        int style;
        int onRun;
    };
    for (Case k : {Case{1, 6}, Case{2, 2}, Case{3, 6}, Case{4, 6}})
    {
        SCOPED_TRACE(k.style);
        Canvas c(100, 20);
        GdipSetSmoothingMode(c.graphics, SmoothingModeNone);
        c.painter.DrawLine(10, 10, 90, 10, 2, kWhite, 255, k.style, 0, 0);
        int run = 0;
        while (c.Inked(10 + run, 10))
            ++run;
        EXPECT_EQ(run, k.onRun);
        EXPECT_FALSE(c.Inked(10 + run + 1, 10));
    }
}

TEST_F(NPainterTest, PolylinesAndPolygonsIgnoreEmptyInput)
{
    Canvas c;
    c.painter.DrawPolyline(nullptr, 3, 2, kWhite, 255, 0, 2, 0);
    POINT pts[] = {{10, 10}, {60, 10}, {60, 60}};
    c.painter.DrawPolyline(pts, 0, 2, kWhite, 255, 0, 2, 0);
    c.painter.DrawPolylinePoints(nullptr, 0, 2, kWhite, 255, 0, 2, 0);
    c.painter.FillPolygon(nullptr, 3, kWhite, 255);
    c.painter.FillPolygon(pts, 0, kWhite, 255);
    EXPECT_EQ(c.InkCount(), 0);
    c.painter.DrawPolyline(pts, 3, 3, kWhite, 255, 0, 2, 0);
    EXPECT_TRUE(c.Inked(35, 10));
    EXPECT_TRUE(c.Inked(60, 35));
    EXPECT_FALSE(c.Inked(40, 30)); // open: no closing side
    Canvas f;
    f.painter.FillPolygon(pts, 3, kWhite, 255);
    EXPECT_TRUE(f.Inked(50, 20));
    EXPECT_FALSE(f.Inked(20, 50));
}

TEST_F(NPainterTest, PolygonsFillWithTheAlternateRule)
{
    // A pentagram: its centre is crossed twice and stays empty.
    Canvas c(100, 100);
    POINT star[] = {{50, 5}, {79, 95}, {2, 40}, {98, 40}, {21, 95}};
    c.painter.FillPolygon(star, 5, kWhite, 255);
    EXPECT_FALSE(c.Inked(50, 55));
    EXPECT_TRUE(c.Inked(50, 20));
}

TEST_F(NPainterTest, ShapesFillAndOutlineTheirRectangles)
{
    Canvas fill, outline, ellipse, ring;
    fill.painter.FillRectangle(10, 20, 50, 60, kWhite, 255);
    RECT box = fill.InkBox();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.right, 51); // half-covered edge pixels at the far side, centres on integers
    EXPECT_EQ(box.bottom, 61);
    outline.painter.DrawRectangle(10, 20, 50, 60, 2, kWhite, 255, 0, 0, 0);
    EXPECT_TRUE(outline.Inked(10, 40));
    EXPECT_FALSE(outline.Inked(30, 40));
    ellipse.painter.FillEllipse(10, 10, 70, 50, kWhite, 255);
    EXPECT_TRUE(ellipse.Inked(40, 30));
    EXPECT_FALSE(ellipse.Inked(12, 12));
    ring.painter.DrawEllipse(10, 10, 70, 50, 2, kWhite, 255, 0, 0, 0);
    EXPECT_TRUE(ring.Inked(10, 30));
    EXPECT_FALSE(ring.Inked(40, 30));
    // Translucent fills keep the alpha.
    Canvas half;
    half.painter.FillRectangle(0, 0, 120, 90, kWhite, 128);
    EXPECT_NEAR(GetRValue(half.Color(60, 45)), 128, 1);
}

TEST_F(NPainterTest, RoundRectsFollowTheirFigure)
{
    // Radius 0 is the plain rectangle.
    Canvas plain, zero;
    plain.painter.DrawRectangle(10, 10, 80, 60, 2, kWhite, 255, 0, 2, 0);
    zero.painter.DrawRoundRect(10, 10, 80, 60, 2, kWhite, 255, 0, 0, 2, 0);
    EXPECT_TRUE(plain.SamePixels(zero));

    // Radius 10: the corners are cut, the sides reach the rectangle's right and bottom less one.
    Canvas round;
    round.painter.FillRoundRect(10, 10, 80, 60, kWhite, 255, 10);
    EXPECT_FALSE(round.Inked(11, 11));
    EXPECT_TRUE(round.Inked(45, 11));
    RECT box = round.InkBox();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 80);
    EXPECT_EQ(box.bottom, 60);
    EXPECT_FALSE(round.Inked(78, 58));

    // Narrower than the diameter: diameter width - 2, so the figure still fits the width.
    Canvas narrow;
    narrow.painter.FillRoundRect(10, 10, 20, 60, kWhite, 255, 10);
    box = narrow.InkBox();
    EXPECT_GE(box.left, 10);
    EXPECT_LE(box.right, 20);
    EXPECT_TRUE(narrow.Inked(15, 35));

    // The solid form is the round rect with dash 0, round caps and a white outline colour.
    Canvas solid, spelled;
    solid.painter.DrawRoundRectSolid(10, 10, 80, 60, 3, kRed, 255, 8);
    spelled.painter.DrawRoundRect(10, 10, 80, 60, 3, kRed, 255, 0, 8, 2, 0xFFFFFF);
    EXPECT_TRUE(solid.SamePixels(spelled));
}

TEST_F(NPainterTest, RoundRectFigureOfDiameterTwentyHasLargerLaterArcs)
{
    // Arcs of 21 start one pixel further left and up, so the figure still ends at x + w - 1 and
    // y + h - 1 (pixel centres below those, filled aliased).
    auto filled = [](int diameter) {
        auto* c = new Canvas(100, 100);
        GpPath* path = nullptr;
        GdipCreatePath(FillModeAlternate, &path);
        AddRoundRectFigure(path, 10, 10, 60, 60, diameter);
        GpSolidFill* brush = nullptr;
        GdipCreateSolidFill(0xFFFFFFFF, &brush);
        GdipSetSmoothingMode(c->graphics, SmoothingModeNone);
        GdipFillPath(c->graphics, reinterpret_cast<GpBrush*>(brush), path);
        GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
        GdipDeletePath(path);
        return std::unique_ptr<Canvas>(c);
    };
    auto c20 = filled(20);
    RECT box = c20->InkBox();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 69);
    EXPECT_EQ(box.bottom, 69);
    // The top-right arc of 21 from x = 48 reaches its top at x = 58.5; the top-left one of 20 at 20.
    EXPECT_TRUE(c20->Inked(58, 11));
    EXPECT_TRUE(c20->Inked(20, 11));
    EXPECT_FALSE(c20->Inked(12, 11));
    EXPECT_FALSE(c20->Inked(67, 11));
}

TEST_F(NPainterTest, BezierWithGradientRunsFromColourToSecondColour)
{
    Canvas c(60, 120);
    c.painter.DrawBezier(POINT{30, 10}, POINT{30, 40}, POINT{30, 80}, POINT{30, 110}, kRed, kGreen, 0, 1, 6, 0, 255,
                         0);
    COLORREF top = c.Color(30, 12), bottom = c.Color(30, 108);
    EXPECT_GT(GetRValue(top), 150);
    EXPECT_LT(GetGValue(top), 100);
    EXPECT_GT(GetGValue(bottom), 150);
    EXPECT_LT(GetRValue(bottom), 100);
    // Tail above the tip: the colours swap ends.
    Canvas up(60, 120);
    up.painter.DrawBezier(POINT{30, 110}, POINT{30, 80}, POINT{30, 40}, POINT{30, 10}, kRed, kGreen, 0, 1, 6, 0, 255,
                          0);
    EXPECT_GT(GetRValue(up.Color(30, 108)), 150);
    EXPECT_GT(GetGValue(up.Color(30, 12)), 150);
}

TEST_F(NPainterTest, CurvedArrowDrawsItsCurveAndHeads)
{
    Canvas curve(200, 120), straight(200, 120);
    curve.painter.DrawCurvedArrow(POINT{180, 60}, POINT{140, 10}, POINT{60, 110}, POINT{20, 60}, kWhite, kRed, 0, 0,
                                  3, 0, 1, 255, 2);
    straight.painter.DrawCurvedArrow(POINT{180, 60}, POINT{140, 10}, POINT{60, 110}, POINT{20, 60}, kWhite, kRed, 0,
                                     0, 3, 0, 4, 255, 2);
    EXPECT_TRUE(straight.Inked(100, 60));
    EXPECT_TRUE(curve.Inked(144, 46)); // the Bezier at a quarter of its way
    EXPECT_FALSE(straight.Inked(144, 46));
    EXPECT_GT(curve.InkCount(), 300);
    // Heads at both ends for style 1: ink near the tail beyond the curve's own width.
    EXPECT_TRUE(curve.Inked(20, 60));
    EXPECT_TRUE(curve.Inked(180, 60));
    // With the gradient flag the tail head takes the second colour.
    Canvas tinted(200, 120);
    tinted.painter.DrawCurvedArrow(POINT{180, 60}, POINT{140, 60}, POINT{60, 60}, POINT{20, 60}, kWhite, kRed, 0, 1,
                                   3, 0, 1, 255, 2);
    EXPECT_GT(GetRValue(tinted.Color(20, 60)), 200);
    EXPECT_LT(GetGValue(tinted.Color(20, 60)), 80);
}

TEST_F(NPainterTest, RotationTurnsAboutTheRectangleCentre)
{
    Canvas c(100, 100);
    c.painter.RotateAboutRectCenter(0, 0, 100, 100, 90);
    GdipSetSmoothingMode(c.graphics, SmoothingModeNone);
    c.painter.FillRectangle(0, 0, 100, 10, kWhite, 255); // the top bar turns into the right one
    EXPECT_TRUE(c.Inked(95, 50));
    EXPECT_FALSE(c.Inked(50, 5));
}

TEST_F(NPainterTest, TextIsDrawnAndMeasuredWithTheFallbackFace)
{
    LOGFONTW missing = Face(u"No Such Face At All");
    LOGFONTW verdana = Face(u"Verdana");
    Canvas a(200, 60), b(200, 60);
    a.painter.DrawText(5, 5, 195, 55, u"Hello painter", 12, missing, 0, 0, kWhite, 255);
    b.painter.DrawText(5, 5, 195, 55, u"Hello painter", 12, verdana, 0, 0, kWhite, 255);
    EXPECT_GT(a.InkCount(), 50);
    EXPECT_TRUE(a.SamePixels(b));
    int w = 0, h = 0;
    a.painter.MeasureText(u"Hello painter", 12, missing, &w, &h);
    RECT ink = a.InkBox();
    EXPECT_GE(w, ink.right - ink.left - 1);
    EXPECT_LE(w, ink.right - ink.left + 6);
    EXPECT_GE(h, ink.bottom - ink.top);
    // Centred and far alignment.
    Canvas centred(200, 60), far(200, 60);
    centred.painter.DrawText(0, 0, 200, 60, u"Hi", 12, verdana, 1, 1, kWhite, 255);
    far.painter.DrawText(0, 0, 200, 60, u"Hi", 12, verdana, 3, 2, kWhite, 255);
    RECT cb = centred.InkBox(), fb = far.InkBox();
    EXPECT_NEAR((cb.left + cb.right) / 2.0, 100, 3);
    EXPECT_NEAR((cb.top + cb.bottom) / 2.0, 30, 4);
    EXPECT_GT(fb.right, 190);
    EXPECT_GT(fb.bottom, 50);
}

TEST_F(NPainterTest, StyledTextEffects)
{
    LOGFONTW arial = Face(u"Arial", 700);
    LOGFONTW missing = Face(u"No Such Face At All", 700);
    auto draw = [&](const LOGFONTW& font, int effect, BYTE alpha, int gradient = 0) {
        auto c = std::make_unique<Canvas>(220, 70);
        c->painter.DrawStyledText(5, 5, 215, 65, u"Styled", 20, font, 0, 0, RGB(200, 40, 40), alpha, gradient,
                                  RGB(40, 40, 200), effect, kWhite, kGreen, 3, 2);
        return c;
    };
    auto plain = draw(arial, 0, 255);
    EXPECT_GT(plain->InkCount(), 200);
    EXPECT_TRUE(plain->SamePixels(*draw(missing, 0, 255))); // the fall-back face is Arial's

    // Every effect adds ink around the letters, except the glow at alpha 200 (faint alpha 0).
    for (int effect : {1, 2, 3, 5, 6, 7})
    {
        SCOPED_TRACE(effect);
        EXPECT_GT(draw(arial, effect, 255)->InkCount(), plain->InkCount());
    }
    EXPECT_TRUE(draw(arial, 4, 200)->SamePixels(*draw(arial, 0, 200)));
    EXPECT_FALSE(draw(arial, 4, 250)->SamePixels(*draw(arial, 0, 250)));
    // The gradient fill changes the colours, not the shape.
    auto graded = draw(arial, 0, 255, 1);
    EXPECT_FALSE(graded->SamePixels(*plain));
    EXPECT_NEAR(double(graded->InkCount()), double(plain->InkCount()), plain->InkCount() * 0.02);

    // Empty and null texts return at once.
    Canvas c;
    c.painter.DrawStyledText(0, 0, 100, 50, u"", 20, arial, 0, 0, kWhite, 255, 0, 0, 1, kWhite, kWhite, 2, 2);
    c.painter.DrawStyledText(0, 0, 100, 50, nullptr, 20, arial, 0, 0, kWhite, 255, 0, 0, 1, kWhite, kWhite, 2, 2);
    EXPECT_EQ(c.InkCount(), 0);
    EXPECT_EQ(c.painter.lastStatus, 0);
}

TEST_F(NPainterTest, FailuresAreKeptAsTheLastStatus)
{
    NPainter none(nullptr);
    none.DrawLine(0, 0, 10, 10, 2, kWhite, 255, 0, 2, 0);
    EXPECT_EQ(none.lastStatus, InvalidParameter);
    none.FillEllipse(0, 0, 10, 10, kWhite, 255);
    none.DrawText(0, 0, 10, 10, u"x", 10, Face(u"Arial"), 0, 0, kWhite, 255);
    int w = -1, h = -1;
    none.MeasureText(u"x", 10, Face(u"Arial"), &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(none.lastStatus, InvalidParameter);

    // Drawing works on 24-bit pictures as on 32-bit ones.
    Canvas deep(80, 40, 32), flat(80, 40, 24);
    for (Canvas* c : {&deep, &flat})
        c->painter.DrawArrow(POINT{70, 20}, POINT{10, 30}, RGB(10, 200, 90), 230, 0, 1, 3, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(deep.Color(x, y), flat.Color(x, y)) << x << "," << y;
}
} // namespace
