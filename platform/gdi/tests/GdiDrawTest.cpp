// Lines, shapes, raster operations, clipping and paths against small models of GDI's pixel rules.
#include "GdiTestSupport.h"
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiFills.h"
#include "platform/gdi/GdiPath.h"
#include "platform/gdi/GdiPens.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

using Pixels = std::set<std::pair<int, int>>;

// Pixels are read back through GetPixel, so a clip region still selected into the DC would turn
// everything outside it into ink: CLR_INVALID differs from any background. Callers drop their clip
// before they ask.
Pixels InkOf(const TestDib& dib, COLORREF background)
{
    Pixels ink;
    for (int y = 0; y < dib.height; ++y)
        for (int x = 0; x < dib.width; ++x)
            if (GetPixel(dib.dc, x, y) != background)
                ink.insert({x, y});
    return ink;
}

// The thin pen's rule: a segment of n steps on its major axis sets n pixels, step i at the
// start's minor coordinate plus round(i * minor / n), halves rounding up; the end is left out.
Pixels ModelLine(int x0, int y0, int x1, int y1)
{
    // Equal distances count as x-major. A segment of zero length has n = 0, so the loop never runs
    // and nothing is divided by zero.
    Pixels out;
    const int dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int n = xMajor ? std::abs(dx) : std::abs(dy);
    for (int i = 0; i < n; ++i)
    {
        // Steps run from the start towards the end with the sign of the major distance, so a line
        // drawn backwards leaves out its own end and not the smaller coordinate.
        const int major = (xMajor ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1)) * i;
        // From (0, 0) to (4, 1) the steps give 4/8, 6/8, 8/8 and 10/8, so the pixels are (0, 0),
        // (1, 0), (2, 1) and (3, 1). The floor matters for negative deltas: with n = 46 and delta
        // = -22, step 2 gives -42/92, which must become -1 where truncation would give 0.
        const int delta = xMajor ? dy : dx;
        // round(i * delta / n) with halves up, in integers.
        const int minor = static_cast<int>(std::floor((2.0 * i * delta + n) / (2.0 * n)));
        if (xMajor)
            out.insert({x0 + major, y0 + minor});
        else
            out.insert({x0 + minor, y0 + major});
    }
    return out;
}

// A bitmap painted white all over, so that kWhite can be passed to InkOf as the background. Tests
// that loop over cases build a new one each time, which keeps ink of one case out of the next.
struct Canvas
{
    TestDib dib;
    explicit Canvas(int bpp = 32, int w = 64, int h = 48) : dib(w, h, bpp)
    {
        RECT all = {0, 0, w, h};
        FillRect(dib.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
};

// Takes ownership of the pen it is given and keeps it selected for its own lifetime. Declare it
// after the bitmap whose DC it uses: locals are destroyed in reverse order, and the destructor
// still needs that DC.
struct SelectedPen
{
    HDC dc;
    HPEN pen;
    HGDIOBJ previous;
    SelectedPen(HDC target, HPEN made) : dc(target), pen(made), previous(SelectObject(target, made)) {}
    ~SelectedPen()
    {
        // The old pen goes back first, because GDI does not delete a pen that is still selected
        // into a DC.
        SelectObject(dc, previous);
        DeleteObject(pen);
    }
};

TEST(GdiDraw, ThinLinesMatchTheModelAndLeaveTheEndPointOut)
{
    struct Case
    {
        const char* name;
        int x0, y0, x1, y1;
    };
    // The cases cover both major axes, both directions along them, the tie between the axes, and
    // (0, 0) to (4, 1), whose step 2 falls exactly halfway between two rows.
    const Case cases[] = {{"horizontal", 5, 10, 40, 10},    {"vertical", 7, 3, 7, 40},
                          {"shallow", 2, 2, 50, 13},        {"steep", 3, 1, 14, 45},
                          {"backwards", 50, 30, 4, 8},      {"upwards steep", 30, 44, 20, 2},
                          {"exact diagonal", 0, 0, 30, 30}, {"half steps", 0, 0, 4, 1}};
    for (const Case& k : cases)
    {
        Canvas c;
        MoveToEx(c.dib.dc, k.x0, k.y0, nullptr);
        LineTo(c.dib.dc, k.x1, k.y1);
        EXPECT_EQ(InkOf(c.dib, kWhite), ModelLine(k.x0, k.y0, k.x1, k.y1)) << k.name;
        EXPECT_EQ(GetPixel(c.dib.dc, k.x1, k.y1), kWhite) << k.name << ": the end point is left out";
        // The current position moves to the end point although its pixel is left out. The next
        // LineTo therefore starts with that pixel, and joined segments set it once.
        POINT at = {};
        GetCurrentPositionEx(c.dib.dc, &at);
        EXPECT_EQ(at.x, k.x1);
        EXPECT_EQ(at.y, k.y1);
    }
}

// Compares each pixel in the frame and in a two-pixel margin around it with a rule worked out from
// the coordinates, so paint outside the frame is caught as well as gaps in it.
TEST(GdiDraw, RectangleOutlineAndInteriorForEvenAndOddSizes)
{
    for (int w : {1, 2, 3, 8, 9})
        for (int h : {1, 2, 5, 6})
        {
            Canvas c;
            HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
            HGDIOBJ old = SelectObject(c.dib.dc, grey);
            Rectangle(c.dib.dc, 10, 10, 10 + w, 10 + h);
            // The brush has to leave the DC before it can be deleted.
            SelectObject(c.dib.dc, old);
            DeleteObject(grey);
            for (int y = 8; y < 10 + h + 2; ++y)
                for (int x = 8; x < 10 + w + 2; ++x)
                {
                    const bool inside = x >= 10 && x < 10 + w && y >= 10 && y < 10 + h;
                    // Right and bottom are exclusive, so the last column is 10 + w - 1. At 3 by 5
                    // only column 11, rows 11 to 13, is grey; with a width or height of 1 or 2
                    // each pixel is edge and no grey remains.
                    const bool edge = inside && (x == 10 || x == 10 + w - 1 || y == 10 || y == 10 + h - 1);
                    const COLORREF want = !inside ? kWhite : edge ? kBlack : RGB(128, 128, 128);
                    ASSERT_EQ(GetPixel(c.dib.dc, x, y), want) << w << "x" << h << " at " << x << "," << y;
                }
        }
}

// Shapes reaching past the bitmap's right and bottom edges are filled up to them: an edge
// wholly outside still closes the spans inside.
TEST(GdiDraw, ShapesCrossingTheBitmapEdgesAreFilledUpToThem)
{
    struct Case
    {
        const char* name;
        void (*draw)(HDC);
    };
    // The ellipse has its centre at (32, 24) and radii of 232 and 224, so its outline lies wholly
    // outside the 64 by 48 canvas and each pixel is interior. The huge rectangle is 2^32 - 1 wide,
    // which a signed 32-bit subtraction of its sides cannot hold. Lambdas without captures convert
    // to the plain function pointer in Case.
    const Case cases[] = {
        {"rectangle", [](HDC dc) { Rectangle(dc, 10, 10, 200, 150); }},
        {"ellipse", [](HDC dc) { Ellipse(dc, -200, -200, 264, 248); }},
        {"polygon", [](HDC dc) {
             POINT p[] = {{10, 10}, {300, 12}, {310, 200}, {12, 190}};
             Polygon(dc, p, 4);
         }},
        {"huge rectangle", [](HDC dc) { Rectangle(dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX); }},
    };
    for (const Case& k : cases)
    {
        Canvas c;
        SelectObject(c.dib.dc, GetStockObject(BLACK_BRUSH));
        k.draw(c.dib.dc);
        // One pixel well inside, then the bottom right one, which would stay white if filling
        // stopped a column or row short of the bitmap's edge.
        EXPECT_EQ(GetPixel(c.dib.dc, 40, 30), kBlack) << k.name;
        EXPECT_EQ(GetPixel(c.dib.dc, 63, 47), kBlack) << k.name << ": the last pixel";
    }
}

TEST(GdiDraw, EllipsesStayInTheirFrameAndAreSymmetric)
{
    for (int w : {7, 8, 20, 21})
        for (int h : {5, 6, 15})
        {
            Canvas c;
            Ellipse(c.dib.dc, 10, 10, 10 + w, 10 + h);
            // An interior filled with white does not count as ink.
            const Pixels ink = InkOf(c.dib, kWhite);
            ASSERT_FALSE(ink.empty());
            for (auto [x, y] : ink)
            {
                EXPECT_TRUE(x >= 10 && x < 10 + w && y >= 10 && y < 10 + h) << w << "x" << h;
                // The frame covers columns 10 to 10 + w - 1, so x mirrors to 20 + w - 1 - x. For w
                // = 8, column 10 pairs with 17 and column 13 with 14; an even width has no column
                // that is its own mirror. Rows work the same way.
                EXPECT_TRUE(ink.count({2 * 10 + w - 1 - x, y})) << "mirror left-right " << w << "x" << h;
                EXPECT_TRUE(ink.count({x, 2 * 10 + h - 1 - y})) << "mirror top-bottom " << w << "x" << h;
            }
            // The frame's middle row and column reach its sides.
            EXPECT_TRUE(ink.count({10, 10 + h / 2}));
            // For even sizes w / 2 picks the second of the two middle columns, for example 14 for
            // w = 8. The mirror check above extends this to the opposite sides.
            EXPECT_TRUE(ink.count({10 + w / 2, 10}));
        }
}

TEST(GdiDraw, WidePenIsCentredOnItsPath)
{
    for (int width : {3, 5, 6})
    {
        Canvas c;
        // Flat caps add no length, which the checks at columns 9 and 51 depend on. ExtCreatePen
        // wants a pointer to a LOGBRUSH, so the lambda hands out the address of a static one that
        // outlives the call.
        SelectedPen pen(c.dib.dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, width,
                                               [] {
                                                   static LOGBRUSH b = {BS_SOLID, RGB(0, 0, 0), 0};
                                                   return &b;
                                               }(),
                                               0, nullptr));
        MoveToEx(c.dib.dc, 10, 20, nullptr);
        LineTo(c.dib.dc, 50, 20);
        int top = -1, bottom = -1;
        // Column 30 is halfway along the line, away from both ends, so the black rows found there
        // show the pen's thickness alone.
        for (int y = 0; y < c.dib.height; ++y)
            if (GetPixel(c.dib.dc, 30, y) == kBlack)
            {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        EXPECT_EQ(bottom - top + 1, width) << width;
        // An odd width can be centred exactly: 5 rows are 18 to 22, which add up to 40. An even
        // one cannot: 6 rows are 17 to 22 or 18 to 23, with sums of 39 or 41, hence the tolerance
        // of 1.
        EXPECT_LE(std::abs((top + bottom) - 40), 1) << "centred on row 20, width " << width;
        EXPECT_EQ(GetPixel(c.dib.dc, 9, 20), kWhite) << "a flat cap ends at the path's start";
        EXPECT_EQ(GetPixel(c.dib.dc, 51, 20), kWhite) << "and at its end";
    }
}

// A metafile can ask for a pen of any width: the widest covers the canvas like any wide pen.
TEST(GdiDraw, PenWiderThanAnyCanvasCoversIt)
{
    Canvas c;
    static LOGBRUSH brush = {BS_SOLID, RGB(0, 0, 0), 0};
    // 0x7FFFFFFF is the largest width a signed 32-bit value can hold, so adding even a small
    // coordinate to the full width no longer fits in 32 bits.
    SelectedPen pen(c.dib.dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND, 0x7FFFFFFF, &brush, 0, nullptr));
    MoveToEx(c.dib.dc, 10, 20, nullptr);
    LineTo(c.dib.dc, 50, 20);
    // Opposite corners are tested because they lie on different sides of the line and at different
    // distances from it.
    EXPECT_EQ(GetPixel(c.dib.dc, 0, 0), kBlack);
    EXPECT_EQ(GetPixel(c.dib.dc, c.dib.width - 1, c.dib.height - 1), kBlack);
}

// A metafile's polyline of many segments under such a pen, with round joins, and a pen a little
// narrower than the canvas beside it: the first covers every pixel, the second leaves the corners.
TEST(GdiDraw, ManySegmentsOfAHugePenCoverTheCanvasAndANarrowerPenLeavesTheCorners)
{
    struct Case
    {
        DWORD width;
        COLORREF corner;
    };
    // The corner (0, 0) is more than 370 pixels from the nearest vertex, (300, 220). Half of
    // 0x40000000 reaches it easily, half of 40 does not.
    for (const Case& k : {Case{0x40000000, kBlack}, Case{40, kWhite}})
    {
        Canvas c(32, 640, 480);
        static LOGBRUSH brush = {BS_SOLID, RGB(0, 0, 0), 0};
        SelectedPen pen(c.dib.dc, ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, k.width,
                                               &brush, 0, nullptr));
        std::vector<POINT> zigzag;
        // The remainders repeat after six points, so the 4999 segments keep retracing the same few
        // lines. The one from (300, 260) to (340, 220) runs through (320, 240), which is why that
        // pixel is black for both widths.
        for (int i = 0; i < 5000; ++i)
            zigzag.push_back({300 + (i % 2) * 40, 220 + (i % 3) * 20});
        ASSERT_TRUE(Polyline(c.dib.dc, zigzag.data(), static_cast<int>(zigzag.size())));
        EXPECT_EQ(GetPixel(c.dib.dc, 0, 0), k.corner) << k.width;
        EXPECT_EQ(GetPixel(c.dib.dc, 639, 479), k.corner) << k.width;
        EXPECT_EQ(GetPixel(c.dib.dc, 320, 240), kBlack) << k.width;
    }
}

// Works on whole 32-bit words, so the inverting codes also set bits above the target's depth, and
// the caller has to mask the result. With p = 5 and d = 3 in 4 bits, R2_MASKNOTPEN gives 10 & 3 =
// 2. An unknown code returns d, as R2_NOP does.
uint32_t ModelRop2(int code, uint32_t p, uint32_t d)
{
    switch (code)
    {
    case R2_BLACK: return 0;
    case R2_NOTMERGEPEN: return ~(p | d);
    case R2_MASKNOTPEN: return ~p & d;
    case R2_NOTCOPYPEN: return ~p;
    case R2_MASKPENNOT: return p & ~d;
    case R2_NOT: return ~d;
    case R2_XORPEN: return p ^ d;
    case R2_NOTMASKPEN: return ~(p & d);
    case R2_MASKPEN: return p & d;
    case R2_NOTXORPEN: return ~(p ^ d);
    case R2_NOP: return d;
    case R2_MERGENOTPEN: return ~p | d;
    case R2_COPYPEN: return p;
    case R2_MERGEPENNOT: return p | ~d;
    case R2_MERGEPEN: return p | d;
    case R2_WHITE: return ~0u;
    }
    return d;
}

// Every raster operation works on the stored pixel values of the target's depth: indices for
// palette bitmaps, the packed value for 16-bit, the colour bits for 24 and 32.
TEST(GdiDraw, EveryRop2CodeOnEveryDepthWorksOnStoredValues)
{
    for (int bpp : {1, 4, 8, 16, 24, 32})
    {
        // Bits that carry no colour are masked out: the top byte at 32 bits and the top bit at 16.
        // The shift serves the other depths, giving 1, 15, 255 and 0xFFFFFF; at 32 it would be
        // undefined, so that depth needs its own branch.
        const uint32_t mask = bpp == 32 ? 0xFFFFFFu : bpp == 16 ? 0x7FFFu : (1u << bpp) - 1;
        for (int code = R2_BLACK; code <= R2_WHITE; ++code)
        {
            TestDib dib(40, 4, bpp);
            // The pen's stored value, found by copying it once.
            const COLORREF penColour = bpp == 1 ? kBlack : RGB(136, 136, 136);
            SelectedPen pen(dib.dc, CreatePen(PS_SOLID, 1, penColour));
            MoveToEx(dib.dc, 0, 0, nullptr);
            // One step sets exactly one pixel, (0, 0), because the end is left out. This has to
            // happen before SetROP2, while the DC still copies the pen.
            LineTo(dib.dc, 1, 0);
            const uint32_t p = dib.Value(0, 0) & mask;
            // Targets of several stored values in row 1.
            const uint32_t values[] = {0, mask, p, mask / 3, (mask / 5) ^ p};
            // At 8 bits the targets are 0, 255, p, 85 and 51 ^ p. The first two already pair each
            // pen bit with a clear and a set target bit. At 1 bit both quotients are 0, so the
            // last two repeat 0 and p.
            for (int i = 0; i < 5; ++i)
                dib.SetValue(i, 1, values[i]);
            SetROP2(dib.dc, code);
            MoveToEx(dib.dc, 0, 1, nullptr);
            // Ending at column 5 covers columns 0 to 4, exactly the five prepared targets.
            LineTo(dib.dc, 5, 1);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(dib.Value(i, 1) & mask, ModelRop2(code, p, values[i]) & mask)
                    << bpp << "-bit, R2 code " << code << ", target " << values[i];
            EXPECT_EQ(GetROP2(dib.dc), code);
        }
    }
}

// The bounds on the ink leave the exact dash pattern open. What is fixed is the colour of the
// gaps: the background colour in OPAQUE mode, the untouched white otherwise.
TEST(GdiDraw, DashedPensLeaveGapsPaintedOnlyInOpaqueMode)
{
    for (int mode : {TRANSPARENT, OPAQUE})
    {
        Canvas c;
        SelectedPen pen(c.dib.dc, CreatePen(PS_DASH, 1, kBlack));
        SetBkMode(c.dib.dc, mode);
        SetBkColor(c.dib.dc, RGB(255, 0, 0));
        MoveToEx(c.dib.dc, 0, 5, nullptr);
        LineTo(c.dib.dc, 60, 5);
        int ink = 0, gap = 0, left = 0;
        for (int x = 0; x < 60; ++x)
        {
            const COLORREF v = GetPixel(c.dib.dc, x, 5);
            ink += v == kBlack;
            gap += v == RGB(255, 0, 0);
            left += v == kWhite;
        }
        EXPECT_GT(ink, 20);
        EXPECT_LT(ink, 55) << "a dashed line has gaps";
        if (mode == OPAQUE)
        {
            // The line covers columns 0 to 59, so a sum of 60 also rules out any third colour.
            EXPECT_EQ(ink + gap, 60) << "gaps take the background colour";
            EXPECT_EQ(left, 0);
        }
        else
            EXPECT_EQ(gap, 0) << "a transparent background leaves the gaps";
    }
}

TEST(GdiDraw, ShapesStayInsideAClipOfSeveralRectangles)
{
    Canvas c;
    HRGN clip = CreateRectRgn(0, 0, 10, 48);
    HRGN second = CreateRectRgn(30, 10, 40, 20);
    // The clip becomes a strip of columns 0 to 9 plus a separate box of columns 30 to 39 and rows
    // 10 to 19. A region may be both source and destination here.
    CombineRgn(clip, clip, second, RGN_OR);
    // The DC takes a copy of the region, so the test still owns clip, uses it below for PtInRegion
    // and deletes it at the end.
    SelectClipRgn(c.dib.dc, clip);
    SelectObject(c.dib.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(c.dib.dc, 2, 2, 60, 44);
    Ellipse(c.dib.dc, 0, 0, 64, 48);
    POINT triangle[] = {{0, 0}, {63, 0}, {32, 47}};
    Polygon(c.dib.dc, triangle, 3);
    // Must come before InkOf, which would otherwise report each pixel outside the clip as ink.
    SelectClipRgn(c.dib.dc, nullptr);
    for (auto [x, y] : InkOf(c.dib, kWhite))
    {
        const bool inside = PtInRegion(clip, x, y);
        EXPECT_TRUE(inside) << x << "," << y;
    }
    // One pixel from each part of the clip, since the loop above would also pass if nothing had
    // been drawn.
    EXPECT_EQ(GetPixel(c.dib.dc, 35, 15), kBlack);
    EXPECT_EQ(GetPixel(c.dib.dc, 5, 20), kBlack);
    DeleteObject(clip);
    DeleteObject(second);
}

// A path draws the pixels the same calls draw directly.
TEST(GdiPath, StrokeAndFillPathDrawsAsTheCallsDo)
{
    // The same calls run once straight onto a canvas and once into a path. Both polygons cross
    // themselves, so the two ways must also agree on how overlapping parts are filled.
    auto shapes = [](HDC dc) {
        Rectangle(dc, 4, 4, 30, 20);
        POINT bow[] = {{5, 25}, {25, 45}, {25, 25}, {5, 45}};
        Polygon(dc, bow, 4);
        POINT star[] = {{45, 4}, {52, 40}, {34, 16}, {60, 16}, {38, 40}};
        Polygon(dc, star, 5);
    };
    Canvas direct, path;
    // A brush that is not white makes the interiors count as ink; with a white one only the
    // outlines would be compared.
    for (HDC dc : {direct.dib.dc, path.dib.dc})
        SelectObject(dc, GetStockObject(GRAY_BRUSH));
    shapes(direct.dib.dc);
    ASSERT_TRUE(BeginPath(path.dib.dc));
    shapes(path.dib.dc);
    EXPECT_TRUE(InkOf(path.dib, kWhite).empty()) << "nothing is drawn while the path is open";
    ASSERT_TRUE(EndPath(path.dib.dc));
    ASSERT_TRUE(StrokeAndFillPath(path.dib.dc));
    EXPECT_EQ(InkOf(path.dib, kWhite), InkOf(direct.dib, kWhite));
}

TEST(GdiPath, RegionsClipsFillsAndWideningAgree)
{
    // Records a closed triangle and leaves the path ended but not used. Drawing a path uses it up,
    // so each check below that needs one calls this again.
    auto outline = [](HDC dc) {
        BeginPath(dc);
        MoveToEx(dc, 10, 10, nullptr);
        LineTo(dc, 50, 14);
        LineTo(dc, 30, 40);
        CloseFigure(dc);
        EndPath(dc);
    };
    // FillPath paints exactly the region PathToRegion gives.
    Canvas filled;
    SelectObject(filled.dib.dc, GetStockObject(BLACK_BRUSH));
    outline(filled.dib.dc);
    ASSERT_TRUE(FillPath(filled.dib.dc));
    outline(filled.dib.dc);
    // The region belongs to the caller, who deletes it once the last comparison is done.
    HRGN region = PathToRegion(filled.dib.dc);
    ASSERT_NE(region, nullptr);
    const Pixels ink = InkOf(filled.dib, kWhite);
    ASSERT_FALSE(ink.empty());
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(ink.count({x, y}) == 1, PtInRegion(region, x, y) != FALSE) << x << "," << y;

    // SelectClipPath clips to the same pixels.
    Canvas clipped;
    outline(clipped.dib.dc);
    ASSERT_TRUE(SelectClipPath(clipped.dib.dc, RGN_COPY));
    RECT all = {0, 0, 64, 48};
    // The whole canvas is filled, so the clip alone decides which pixels turn black.
    FillRect(clipped.dib.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectClipRgn(clipped.dib.dc, nullptr); // GetPixel answers CLR_INVALID outside the clip
    EXPECT_EQ(InkOf(clipped.dib, kWhite), ink);
    DeleteObject(region);

    // The widened path filled is what stroking paints.
    Canvas stroked, widened;
    // SelectObject returns the pen that was there before, a stock pen, and deleting a stock object
    // does nothing. The same expression at the end of the test swaps the stock pen back in and so
    // deletes the 5-pixel one.
    for (HDC dc : {stroked.dib.dc, widened.dib.dc})
        DeleteObject(SelectObject(dc, CreatePen(PS_SOLID, 5, kBlack)));
    outline(stroked.dib.dc);
    ASSERT_TRUE(StrokePath(stroked.dib.dc));
    outline(widened.dib.dc);
    // Replaces the path with the outline of what the selected pen would paint, so the wide pen has
    // to be in the DC by now. The path stays available for FillPath.
    ASSERT_TRUE(WidenPath(widened.dib.dc));
    SelectObject(widened.dib.dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(FillPath(widened.dib.dc));
    EXPECT_EQ(InkOf(widened.dib, kWhite), InkOf(stroked.dib, kWhite));
    for (HDC dc : {stroked.dib.dc, widened.dib.dc})
        DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
}

TEST(GdiPath, CallsOutOfOrderFailAndUseUpNothing)
{
    Canvas c;
    HDC dc = c.dib.dc;
    // Clears any earlier error, so the code read after EndPath must come from that call.
    SetLastError(0);
    EXPECT_FALSE(EndPath(dc)) << "no path is open";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CAN_NOT_COMPLETE));
    EXPECT_FALSE(FillPath(dc));
    EXPECT_FALSE(CloseFigure(dc));
    EXPECT_EQ(PathToRegion(dc), nullptr);
    ASSERT_TRUE(BeginPath(dc));
    Rectangle(dc, 1, 1, 20, 20);
    // A refused call must leave the open path alone, which the successful EndPath two lines on
    // confirms.
    EXPECT_FALSE(StrokePath(dc)) << "the path is still open";
    EXPECT_FALSE(WidenPath(dc));
    EXPECT_TRUE(EndPath(dc));
    EXPECT_TRUE(FlattenPath(dc));
    // 99 is no region mode. The refusal must keep the path, and so must FlattenPath before it, or
    // the StrokePath that follows would have nothing to draw.
    EXPECT_FALSE(SelectClipPath(dc, 99));
    EXPECT_TRUE(StrokePath(dc));
    EXPECT_FALSE(StrokePath(dc)) << "a path is used up by drawing it";
    ASSERT_TRUE(BeginPath(dc));
    LineTo(dc, 30, 30);
    EXPECT_TRUE(AbortPath(dc));
    EXPECT_FALSE(EndPath(dc)) << "an aborted path is gone";

    EXPECT_FALSE(BeginPath(nullptr));
    EXPECT_FALSE(StrokeAndFillPath(reinterpret_cast<HDC>(0x7777)));
    EXPECT_FALSE(SelectClipPath(nullptr, RGN_COPY));
}

TEST(GdiDraw, HostilePointCountsAndHandles)
{
    Canvas c;
    POINT one[] = {{1, 1}};
    EXPECT_FALSE(Polygon(c.dib.dc, one, 0));
    EXPECT_FALSE(Polygon(c.dib.dc, one, -1));
    EXPECT_FALSE(Polyline(c.dib.dc, one, 1)) << "a polyline needs two points";
    EXPECT_FALSE(Polygon(c.dib.dc, nullptr, 5));
    EXPECT_FALSE(LineTo(nullptr, 5, 5));
    EXPECT_FALSE(Rectangle(reinterpret_cast<HDC>(0x1234), 0, 0, 5, 5));

    // Two million points far outside the bitmap and back, every segment crossing it: drawn
    // within bounds and without memory growing with the pixels drawn.
    TestDib small(8, 8, 32);
    std::vector<POINT> many(2000000);
    // Neighbouring points lie 4,000,000,000 apart in x, more than a signed 32-bit difference can
    // hold, while y runs through the bitmap's eight rows.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {LONG((i % 2) ? 2000000000 : -2000000000), LONG(i % 8)};
    EXPECT_TRUE(Polygon(small.dc, many.data(), int(many.size())));
    EXPECT_TRUE(Polyline(small.dc, many.data(), int(many.size())));
    // That is 4,194,304 points, all on the same pixel, so only their number can be the reason for
    // refusal. The limit lies somewhere between this and the 2,000,000 accepted above.
    std::vector<POINT> tooMany(size_t(1) << 22, POINT{1, 1});
    EXPECT_FALSE(Polygon(small.dc, tooMany.data(), int(tooMany.size()))) << "past the point limit";
}
} // namespace
