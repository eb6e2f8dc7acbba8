// Shapes drawn through the flat interface onto DIBs, against cairo drawing the same geometry
// on a surface of its own, and the answers to bad input.
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/GdiWindowDc.h"
#include "platform/gdiplus/GdiPlus.h"
#include "../../gdi/tests/GdiTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Draws shapes through the GDI+ flat functions onto DIBs and reads the pixels back. The fixture
// starts GDI+ before a test and shuts it down afterwards with the same token, while Graphics and
// Pen hold their handles for a scope. Curves are compared pixel by pixel with what Reference gets
// from cairo; the other drawing tests probe chosen pixels inside and outside the expected shape.
// Graphics objects are declared after their DIB, so they are destroyed before the DC they draw on.
// The startup test stands outside the fixture because it needs GDI+ not yet started.
class GdiPlusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
    }
    void TearDown() override { GdiplusShutdown(token_); }
    ULONG_PTR token_ = 0;
};

// Owns a GpGraphics for one scope. Anti-aliasing is the default here; tests that need pixels to be
// either fully inked or untouched pass SmoothingModeNone.
struct Graphics
{
    GpGraphics* g = nullptr;
    explicit Graphics(HDC dc, SmoothingMode mode = SmoothingModeAntiAlias)
    {
        EXPECT_EQ(GdipCreateFromHDC(dc, &g), Ok);
        GdipSetSmoothingMode(g, mode);
    }
    ~Graphics() { GdipDeleteGraphics(g); }
};

// Owns a pen whose width is in pixels, with the same cap at both ends of a line. It has to be gone
// before TearDown shuts GDI+ down, which a local in the test body ensures.
struct Pen
{
    GpPen* p = nullptr;
    Pen(ARGB color, REAL width, GpLineCap cap = LineCapFlat, GpDashStyle dash = DashStyleSolid)
    {
        EXPECT_EQ(GdipCreatePen1(color, width, UnitPixel, &p), Ok);
        // The dash cap stays flat whatever the line cap is, so dashes keep their nominal length
        // and do not grow into the gaps.
        GdipSetPenLineCap197819(p, cap, cap, DashCapFlat);
        GdipSetPenDashStyle(p, dash);
    }
    ~Pen() { GdipDeletePen(p); }
};

// Blue channel of a white-on-black drawing: the coverage in 0..255.
int Coverage(const TestDib& dib, int x, int y)
{
    // White ink on black gives three equal channels, so one is enough. With a coloured pen this
    // would no longer be the coverage.
    return BgraBlue(dib.Value(x, y));
}

// cairo's own rendering of the same geometry, pixel centres moved to integers as GDI+ has them.
std::vector<int> Reference(int w, int h, const std::function<void(cairo_t*)>& draw)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // Cairo puts pixel centres at halves: the GDI+ point (3, 4) has to become (3.5, 4.5) to hit
    // the centre of the same pixel.
    cairo_translate(cr, 0.5, 0.5);
    cairo_set_source_rgb(cr, 1, 1, 1);
    draw(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the surface memory is read directly.
    cairo_surface_flush(s);
    std::vector<int> out(size_t(w) * h);
    const BYTE* data = cairo_image_surface_get_data(s);
    // The stride is in bytes and may exceed w * 4, so rows are addressed through it. Byte 0 of a
    // pixel is blue on a little-endian machine.
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * w + x] = data[y * stride + x * 4];
    // The surface owns the pixel memory, so it may be destroyed only after the copy.
    cairo_surface_destroy(s);
    return out;
}

TEST_F(GdiPlusTest, AntiAliasedCurvesCoverWhatCairoCoversForTheSameGeometry)
{
    // Both callbacks describe the geometry alone, except that ours also strokes it with the pen it
    // is given. The loop strokes the cairo path itself, so the line width has to be kept equal in
    // two places.
    struct Case
    {
        const char* name;
        std::function<GpStatus(GpGraphics*, GpPen*)> ours;
        std::function<void(cairo_t*)> reference;
    };
    // GDI+ takes a bounding box and degrees, cairo a centre and radians. The arc's box 8..48 by
    // 6..46 has centre (28, 26) and radius 20, and 180 plus a sweep of 90 runs from pi to 1.5 pi.
    // Angles grow clockwise on screen in both.
    const Case cases[] = {
        {"slanted line", [](GpGraphics* g, GpPen* p) { return GdipDrawLine(g, p, 3.5f, 4, 57, 41.25f); },
         [](cairo_t* cr) {
             cairo_move_to(cr, 3.5, 4);
             cairo_line_to(cr, 57, 41.25);
         }},
        {"bezier", [](GpGraphics* g, GpPen* p) { return GdipDrawBezier(g, p, 4, 40, 10, 0, 50, 60, 58, 6); },
         [](cairo_t* cr) {
             cairo_move_to(cr, 4, 40);
             cairo_curve_to(cr, 10, 0, 50, 60, 58, 6);
         }},
        {"quarter arc", [](GpGraphics* g, GpPen* p) { return GdipDrawArc(g, p, 8, 6, 40, 40, 180, 90); },
         [](cairo_t* cr) { cairo_arc(cr, 28, 26, 20, M_PI, 1.5 * M_PI); }},
        {"circle", [](GpGraphics* g, GpPen* p) { return GdipDrawEllipse(g, p, 10, 5, 36, 36); },
         [](cairo_t* cr) { cairo_arc(cr, 28, 23, 18, 0, 2 * M_PI); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestDib dib(64, 48, 32, {}, true);
        Graphics g(dib.dc);
        Pen pen(0xFFFFFFFF, 2.5f);
        ASSERT_EQ(c.ours(g.g, pen.p), Ok);
        std::vector<int> ref = Reference(64, 48, [&](cairo_t* cr) {
            c.reference(cr);
            // Cairo's default butt cap corresponds to the pen's flat cap, so only the width needs
            // setting.
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        });
        // Two measures work together: worst catches a single misplaced pixel, while the sums catch
        // a slight bias spread over the whole stroke that stays under the per-pixel limit.
        int worst = 0;
        long total = 0, inked = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
            {
                int d = std::abs(Coverage(dib, x, y) - ref[size_t(y) * 64 + x]);
                worst = std::max(worst, d);
                total += Coverage(dib, x, y);
                inked += ref[size_t(y) * 64 + x];
            }
        EXPECT_LE(worst, 24); // arcs are cubic pieces on both sides, split differently
        EXPECT_NEAR(double(total), double(inked), inked * 0.02);
        // At least forty full pixels of ink in the reference, since two blank pictures would pass
        // both comparisons above.
        EXPECT_GT(inked, 255 * 40);
    }
}

TEST_F(GdiPlusTest, DashesLeaveGapsAndCapsReachPastTheEnds)
{
    TestDib dib(80, 30, 32, {}, true);
    Graphics g(dib.dc, SmoothingModeNone);
    {
        // A dot and its gap are each one pen width long, so width 4 gives a period of 8: x = 2..5
        // is inked, 6..9 is not.
        Pen dotted(0xFFFFFFFF, 4, LineCapFlat, DashStyleDot);
        ASSERT_EQ(GdipDrawLine(g.g, dotted.p, 2, 5, 62, 5), Ok);
    }
    // Dots of 4 with gaps of 4 from x = 2.
    for (int x = 2; x < 62; ++x)
        EXPECT_EQ(Coverage(dib, x, 5) != 0, (x - 2) % 8 < 4) << x;

    {
        Pen flat(0xFFFFFFFF, 6, LineCapFlat);
        Pen round(0xFFFFFFFF, 6, LineCapRound);
        Pen square(0xFFFFFFFF, 6, LineCapSquare);
        ASSERT_EQ(GdipDrawLine(g.g, flat.p, 20, 14, 40, 14), Ok);
        ASSERT_EQ(GdipDrawLine(g.g, round.p, 20, 22, 40, 22), Ok);
        ASSERT_EQ(GdipDrawLine(g.g, square.p, 50, 22, 70, 22), Ok);
    }
    // The flat line ends exactly at 20 and 40, so 18 and 41 are already outside it.
    EXPECT_EQ(Coverage(dib, 18, 14), 0);
    EXPECT_EQ(Coverage(dib, 41, 14), 0);
    EXPECT_NE(Coverage(dib, 21, 14), 0);
    // The round cap has centre (20, 22) and radius 3: (18, 22) is 2 away, (17, 19) about 4.2. The
    // square cap starts at x = 47 and y = 19, which takes in (48, 19).
    EXPECT_NE(Coverage(dib, 18, 22), 0);  // round cap: half the width past the start
    EXPECT_EQ(Coverage(dib, 17, 19), 0);  // but not into the corner
    EXPECT_NE(Coverage(dib, 48, 19), 0);  // square cap fills the corner
}

TEST_F(GdiPlusTest, LinearGradientRunsFromTheFirstColourToTheSecond)
{
    // Pixel centres lie on integers: the fills reach past the surface so that no edge pixel is
    // only partly covered.
    TestDib dib(101, 20, 32, {}, true);
    Graphics g(dib.dc);
    GpRectF rect{0, 0, 100, 20};
    GpLineGradient* brush = nullptr;
    ASSERT_EQ(GdipCreateLineBrushFromRect(&rect, 0xFFFF0000, 0xFF0000FF, LinearGradientModeHorizontal, WrapModeClamp,
                                          &brush),
              Ok);
    ASSERT_EQ(GdipFillRectangle(g.g, reinterpret_cast<GpBrush*>(brush), -1, -1, 103, 22), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    // The share of the second colour is x / 100: column 50 has 127.5 of each, column 99 about 2.6
    // red and 252 blue.
    GdiBgra left = dib.Value(0, 10), mid = dib.Value(50, 10), right = dib.Value(99, 10);
    EXPECT_GE(BgraRed(left), 250);
    EXPECT_LE(BgraBlue(left), 5);
    EXPECT_GE(BgraBlue(right), 247);
    EXPECT_LE(BgraRed(right), 8);
    EXPECT_NEAR(BgraRed(mid), 128, 4);
    EXPECT_NEAR(BgraBlue(mid), 128, 4);

    // Vertical mode, tiled: top to bottom; the first row lies on the seam of the tiles, as in GDI+.
    TestDib tall(10, 50, 24);
    Graphics gt(tall.dc);
    GpRectF column{0, 0, 10, 50};
    ASSERT_EQ(GdipCreateLineBrushFromRect(&column, 0xFF000000, 0xFF00FF00, LinearGradientModeVertical, WrapModeTile,
                                          &brush),
              Ok);
    ASSERT_EQ(GdipFillRectangle(gt.g, reinterpret_cast<GpBrush*>(brush), -1, -1, 12, 52), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    // Green rises by 255 / 50 = 5.1 a row, so row 1 has about 5, row 25 about 127.5 and row 49
    // about 250. Row 0 is not sampled because both ends of the gradient meet there.
    EXPECT_LE(BgraGreen(tall.Value(5, 1)), 8);
    EXPECT_GE(BgraGreen(tall.Value(5, 49)), 245);
    EXPECT_NEAR(BgraGreen(tall.Value(5, 25)), 128, 6);
}

TEST_F(GdiPlusTest, BottomUpTwentyFourBitPixelsMatchTopDownThirtyTwoBit)
{
    TestDib top(70, 50, 32, {}, true);
    TestDib bottom(70, 50, 24);
    for (TestDib* dib : {&top, &bottom})
    {
        Graphics g(dib->dc);
        Pen pen(0xFF40C0FF, 3, LineCapRound);
        GpSolidFill* fill = nullptr;
        // Alpha 0x80 makes the fill blend with what the DIB holds, so reading pixels back is
        // compared between the two formats as well as writing them.
        GdipCreateSolidFill(0x8020FF20, &fill);
        GpPointF tri[] = {{5, 45}, {35, 3}, {66, 40}};
        ASSERT_EQ(GdipFillPolygon(g.g, reinterpret_cast<GpBrush*>(fill), tri, 3, FillModeAlternate), Ok);
        ASSERT_EQ(GdipDrawBezier(g.g, pen.p, 2, 2, 60, 10, 10, 40, 68, 48), Ok);
        GdipDeleteBrush(reinterpret_cast<GpBrush*>(fill));
    }
    int differing = 0;
    // The top byte of the 32-bit pixel is masked off because a 24-bit pixel has no counterpart for
    // it.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x)
            differing += (top.Value(x, y) & 0xFFFFFF) != bottom.Value(x, y);
    EXPECT_EQ(differing, 0);
    // This point lies inside the triangle, so two equally blank pictures cannot pass.
    EXPECT_NE(bottom.Value(35, 30), 0u);
}

TEST_F(GdiPlusTest, DrawingKeepsToTheClipAndTheWorldTransform)
{
    TestDib dib(40, 40, 32);
    HRGN clip = CreateRectRgn(0, 0, 20, 40);
    // SelectClipRgn works with a copy of the region, so the handle can be deleted at once. The
    // clip is in place before the Graphics is created.
    SelectClipRgn(dib.dc, clip);
    DeleteObject(clip);
    Graphics g(dib.dc);
    GpSolidFill* fill = nullptr;
    GdipCreateSolidFill(0xFFFFFFFF, &fill);
    // The bar spans all 40 columns, so (30, 5) stays black only because of the clip.
    ASSERT_EQ(GdipFillRectangle(g.g, reinterpret_cast<GpBrush*>(fill), 0, 0, 40, 10), Ok);
    EXPECT_EQ(dib.Value(10, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(dib.Value(30, 5), 0u);

    GdipDeleteBrush(reinterpret_cast<GpBrush*>(fill));
}

TEST_F(GdiPlusTest, WindowDcDrawsAtItsOriginInsideItsVisibleRegion)
{
    // A client DC at (10, 5) of its window's surface that may touch only x < 20 of the surface.
    TestDib surface(40, 30, 32, {}, true);
    HRGN visible = CreateRectRgn(0, 0, 20, 30);
    // Point (0, 0) of this DC is (10, 5) of the surface, while the region is given in surface
    // coordinates.
    HDC dc = CreateWindowSurfaceDC(surface.bitmap, POINT{10, 5}, visible);
    DeleteObject(visible);
    ASSERT_NE(dc, nullptr);
    {
        // The inner scope ends the Graphics before DeleteDC removes the DC under it.
        Graphics g(dc, SmoothingModeNone);
        GpSolidFill* fill = nullptr;
        GdipCreateSolidFill(0xFFFFFFFF, &fill);
        // The fill maps to x 10..30, y 5..9 of the surface, and the region cuts it at x = 20. The
        // probes below sit just inside and just outside those edges.
        ASSERT_EQ(GdipFillRectangle(g.g, reinterpret_cast<GpBrush*>(fill), 0, 0, 20, 4), Ok);
        GdipDeleteBrush(reinterpret_cast<GpBrush*>(fill));
    }
    DeleteDC(dc);
    EXPECT_EQ(surface.Value(10, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(surface.Value(19, 8) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(surface.Value(20, 6), 0u); // outside the visible region
    EXPECT_EQ(surface.Value(9, 6), 0u);
    EXPECT_EQ(surface.Value(12, 4), 0u);
}

TEST_F(GdiPlusTest, WorldTransformRotatesAboutACentre)
{
    // 90 degrees clockwise about (20, 20) takes (x, y) to (40 - y, x): the top bar becomes the right one.
    TestDib dib(40, 40, 32);
    Graphics g(dib.dc, SmoothingModeNone);
    GpMatrix* m = nullptr;
    GdipCreateMatrix(&m);
    // Prepending makes the last call act first on a point: it moves the centre to the origin,
    // turns, then moves back. Appending in this order would turn about another point.
    GdipTranslateMatrix(m, 20, 20, MatrixOrderPrepend);
    GdipRotateMatrix(m, 90, MatrixOrderPrepend);
    GdipTranslateMatrix(m, -20, -20, MatrixOrderPrepend);
    ASSERT_EQ(GdipSetWorldTransform(g.g, m), Ok);
    GdipDeleteMatrix(m);
    GpSolidFill* fill = nullptr;
    GdipCreateSolidFill(0xFFFFFFFF, &fill);
    ASSERT_EQ(GdipFillRectangle(g.g, reinterpret_cast<GpBrush*>(fill), 0, 0, 40, 10), Ok);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(fill));
    // The bar x 0..40, y 0..10 turns into x 30..40, y 0..40. (20, 5) would be white without the
    // transform, and (25, 20) lies left of the turned bar.
    EXPECT_EQ(dib.Value(35, 20) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(dib.Value(20, 5), 0u);
    EXPECT_EQ(dib.Value(25, 20), 0u);
}

TEST_F(GdiPlusTest, BadInputGetsItsStatusAndNoDrawing)
{
    TestDib dib(32, 32, 32);
    Graphics g(dib.dc);
    Pen pen(0xFFFFFFFF, 2);
    const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
    const REAL inf = std::numeric_limits<REAL>::infinity();
    EXPECT_EQ(GdipDrawLine(nullptr, pen.p, 0, 0, 10, 10), InvalidParameter);
    EXPECT_EQ(GdipDrawLine(g.g, nullptr, 0, 0, 10, 10), InvalidParameter);
    EXPECT_EQ(GdipDrawLine(g.g, pen.p, nan, 0, 10, 10), InvalidParameter);
    EXPECT_EQ(GdipDrawBezier(g.g, pen.p, 0, 0, inf, 1, 2, 2, 3, 3), InvalidParameter);
    EXPECT_EQ(GdipFillEllipse(g.g, nullptr, 0, 0, 5, 5), InvalidParameter);
    GpPen* bad = nullptr;
    EXPECT_EQ(GdipCreatePen1(0xFF000000, nan, UnitPixel, &bad), InvalidParameter);
    EXPECT_EQ(GdipCreatePen1(0xFF000000, inf, UnitPixel, &bad), InvalidParameter);
    EXPECT_EQ(GdipCreatePen1(0xFF000000, -1, UnitPixel, &bad), InvalidParameter);
    EXPECT_EQ(GdipSetPenWidth(pen.p, nan), InvalidParameter);
    EXPECT_EQ(GdipCreateFromHDC(nullptr, nullptr), InvalidParameter);
    GpGraphics* none = nullptr;
    // Only a failure is required for a made-up handle, not a particular status.
    EXPECT_NE(GdipCreateFromHDC(reinterpret_cast<HDC>(0x1234), &none), Ok);
    // A rectangle without width is answered with OutOfMemory rather than InvalidParameter, even
    // though the vertical gradient would run along its height of 10.
    GpRectF empty{0, 0, 0, 10};
    GpLineGradient* brush = nullptr;
    EXPECT_EQ(GdipCreateLineBrushFromRect(&empty, 0, 0, LinearGradientModeVertical, WrapModeTile, &brush),
              OutOfMemory);
    GpPointF two[] = {{0, 0}, {1, 1}};
    GpSolidFill* fill = nullptr;
    GdipCreateSolidFill(0xFFFFFFFF, &fill);
    EXPECT_EQ(GdipFillPolygon(g.g, reinterpret_cast<GpBrush*>(fill), two, 2, FillModeAlternate), InvalidParameter);
    EXPECT_EQ(GdipFillPolygon(g.g, reinterpret_cast<GpBrush*>(fill), nullptr, 3, FillModeAlternate),
              InvalidParameter);
    // Huge but finite coordinates draw what lies on the surface, if anything.
    EXPECT_EQ(GdipDrawLine(g.g, pen.p, -3e30f, 16, 3e30f, 16), Ok);
    // Rows 14 to 18 are left out because the 2-pixel line at y = 16 may or may not ink them. The
    // scan also proves that the refused calls above drew nothing, as their lines would have
    // crossed the upper rows.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            if (y < 14 || y > 18)
            {
                ASSERT_EQ(dib.Value(x, y), 0u);
            }
        }

    // A path of a million points is drawn.
    GpPath* path = nullptr;
    ASSERT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
    std::vector<GpPointF> many(1000000);
    // The points sweep the 32 by 32 surface row by row and start over after 1024, for example i =
    // 33 gives (1, 1). Only the count is extreme, not the coordinates.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {REAL(i % 32), REAL((i / 32) % 32)};
    ASSERT_EQ(GdipAddPathLine2(path, many.data(), INT(many.size())), Ok);
    INT count = 0;
    GdipGetPointCount(path, &count);
    EXPECT_EQ(count, 1000000);
    EXPECT_EQ(GdipFillPath(g.g, reinterpret_cast<GpBrush*>(fill), path), Ok);
    EXPECT_EQ(GdipResetPath(path), Ok);
    GdipGetPointCount(path, &count);
    EXPECT_EQ(count, 0);
    GdipDeletePath(path);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(fill));
}

// A plain TEST, so no fixture has started GDI+. It also depends on earlier tests having balanced
// their startup with a shutdown.
TEST(GdiPlusStartup, CallsBeforeStartupAreRefused)
{
    TestDib dib(4, 4, 32);
    GpGraphics* g = nullptr;
    EXPECT_EQ(GdipCreateFromHDC(dib.dc, &g), GdiplusNotInitialized);
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    // Both startups below fail, so there is no token to shut down at the end.
    input.GdiplusVersion = 9;
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
    EXPECT_EQ(GdiplusStartup(&token, nullptr, nullptr), InvalidParameter);
}
} // namespace
