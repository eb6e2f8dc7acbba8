// The drawing helpers on a memory DC: gradient values of each type, the checkerboard's whole cells, the
// frames' system colours and end points, styles that are no styles, the objects left selected, the icon of
// an image, and sizes that draw nothing.
#include "image/DrawPrimitives.h"

#include "image/NImage.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiIcon.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/gdi/SysColors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr COLORREF kPaper = RGB(1, 2, 3);

class DrawPrimitives : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(canvas.Create(300, 120, 32, kPaper)); }
    COLORREF At(int x, int y) const { return GetPixel(canvas.dc, x, y); }
    // One character per pixel of the row: '#' for the colour, '.' for the paper, '?' otherwise.
    std::string RowText(int y, int x0, int x1, COLORREF colour) const
    {
        std::string s;
        for (int x = x0; x < x1; ++x)
            s += At(x, y) == colour ? '#' : At(x, y) == kPaper ? '.' : '?';
        return s;
    }
    NImage canvas;
};

struct GradientCase
{
    const char* name;
    int width;
    COLORREF from;
    COLORREF to;
    std::vector<int> greys; // of the first columns
};

class GradientColumns : public testing::TestWithParam<GradientCase>
{
};

TEST_P(GradientColumns, LeftToRightTruncatesEachStep)
{
    const GradientCase& c = GetParam();
    NImage canvas;
    ASSERT_TRUE(canvas.Create(c.width + 2, 3, 32, kPaper));
    ASSERT_TRUE(DrawGradientRect(canvas.dc, 1, 1, c.width, 1, c.from, c.to, kGradientLeftToRight));
    for (size_t i = 0; i < c.greys.size(); ++i)
        EXPECT_EQ(GetPixel(canvas.dc, 1 + int(i), 1), RGB(c.greys[i], c.greys[i], c.greys[i])) << "column " << i;
    EXPECT_EQ(GetPixel(canvas.dc, 0, 1), kPaper);
    EXPECT_EQ(GetPixel(canvas.dc, c.width + 1, 1), kPaper);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), kPaper);
    const int last = c.greys.back();
    EXPECT_EQ(GetBkColor(canvas.dc), RGB(last, last, last)) << "the background stays at the last colour";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GradientColumns,
    testing::Values(GradientCase{"ThreeBlackToWhite", 3, RGB(0, 0, 0), RGB(255, 255, 255), {0, 85, 170}},
                    GradientCase{"TwoWhiteToBlack", 2, RGB(255, 255, 255), RGB(0, 0, 0), {255, 128}},
                    GradientCase{"OneIsTheFirstColour", 1, RGB(9, 9, 9), RGB(200, 200, 200), {9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawPrimitives, GradientOver256ColumnsNeverReachesWhite)
{
    NImage wide;
    ASSERT_TRUE(wide.Create(256, 2, 24, kPaper));
    ASSERT_TRUE(DrawGradientRect(wide.dc, 0, 0, 256, 2, RGB(0, 0, 0), RGB(255, 255, 255), kGradientLeftToRight));
    for (int i = 0; i < 256; ++i)
    {
        const int g = 255 * i / 256;
        ASSERT_EQ(GetPixel(wide.dc, i, 1), RGB(g, g, g)) << i;
    }
    EXPECT_EQ(GetPixel(wide.dc, 255, 0), RGB(254, 254, 254));
}

TEST_F(DrawPrimitives, GradientTopToBottomPerChannel)
{
    ASSERT_TRUE(DrawGradientRect(canvas.dc, 5, 10, 4, 3, RGB(0, 100, 255), RGB(30, 10, 0), kGradientTopToBottom));
    // Red 0 + i x 30 / 3, green 100 - i x 90 / 3, blue 255 - i x 255 / 3.
    EXPECT_EQ(At(7, 10), RGB(0, 100, 255));
    EXPECT_EQ(At(7, 11), RGB(10, 70, 170));
    EXPECT_EQ(At(8, 12), RGB(20, 40, 85));
    EXPECT_EQ(At(7, 13), kPaper);
    EXPECT_EQ(At(9, 11), kPaper);
}

TEST_F(DrawPrimitives, DiagonalGradientColoursEachAntiDiagonal)
{
    // Over 3 x 2 pixels: 4 anti-diagonals, colour steps 0 to 3 fifths of the way from 0 to 250.
    ASSERT_TRUE(DrawGradientRect(canvas.dc, 20, 30, 3, 2, RGB(0, 0, 0), RGB(250, 0, 0), kGradientDiagonal));
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 3; ++dx)
            EXPECT_EQ(At(20 + dx, 30 + dy), RGB(50 * (dx + dy), 0, 0)) << dx << "," << dy;
    for (int dx = -1; dx <= 3; ++dx)
    {
        EXPECT_EQ(At(20 + dx, 29), kPaper) << dx;
        EXPECT_EQ(At(20 + dx, 32), kPaper) << dx;
    }
    EXPECT_EQ(At(19, 30), kPaper);
    EXPECT_EQ(At(23, 31), kPaper);
}

TEST_F(DrawPrimitives, DiagonalGradientCoversTallAndWideRectangles)
{
    for (auto [w, h] : {std::pair{7, 3}, std::pair{2, 9}, std::pair{1, 1}, std::pair{1, 5}})
    {
        ASSERT_TRUE(canvas.Fill(kPaper));
        ASSERT_TRUE(DrawGradientRect(canvas.dc, 10, 10, w, h, RGB(0, 0, 0), RGB(0, 240, 0), kGradientDiagonal));
        for (int dy = -1; dy <= h; ++dy)
            for (int dx = -1; dx <= w; ++dx)
            {
                const bool inside = dx >= 0 && dy >= 0 && dx < w && dy < h;
                const COLORREF want = inside ? RGB(0, 240 * (dx + dy) / (w + h), 0) : kPaper;
                EXPECT_EQ(At(10 + dx, 10 + dy), want) << w << "x" << h << " at " << dx << "," << dy;
            }
    }
}

TEST_F(DrawPrimitives, RadialGradientFromTheCentreToTheEdge)
{
    ASSERT_TRUE(DrawGradientRect(canvas.dc, 0, 0, 1, 1, RGB(255, 0, 0), RGB(0, 0, 255), kGradientRadial));
    EXPECT_EQ(At(0, 0), kPaper) << "a 1 x 1 rectangle draws nothing";
    ASSERT_TRUE(DrawGradientRect(canvas.dc, 100, 10, 100, 50, RGB(255, 255, 255), RGB(0, 0, 0), kGradientRadial));
    // The 100 x 100 square squeezed into 100 x 50: white in the middle, black in the corners.
    const COLORREF middle = At(150, 35);
    EXPECT_GE(GetRValue(middle), 240);
    EXPECT_EQ(At(100, 10), RGB(0, 0, 0));
    EXPECT_EQ(At(199, 59), RGB(0, 0, 0));
    EXPECT_EQ(At(99, 35), kPaper);
    EXPECT_EQ(At(150, 60), kPaper);
    // Halfway to the edge along the middle row the blend is about half.
    EXPECT_NEAR(GetRValue(At(125, 35)), 128, 8);
}

TEST_F(DrawPrimitives, GradientSizesBelowOneAndUnknownTypes)
{
    EXPECT_FALSE(DrawGradientRect(canvas.dc, 0, 0, 0, 5, 0, 0, kGradientLeftToRight));
    EXPECT_FALSE(DrawGradientRect(canvas.dc, 0, 0, 5, -1, 0, 0, kGradientRadial));
    EXPECT_TRUE(DrawGradientRect(canvas.dc, 0, 0, 5, 5, 0, 0, 9));
    EXPECT_EQ(At(0, 0), kPaper);
    // Huge rectangles: only the visible part is filled; a radial square that large cannot be made.
    const int big = std::numeric_limits<int>::max();
    EXPECT_TRUE(DrawGradientRect(canvas.dc, -5, 0, big, 2, 0, RGB(255, 255, 255), kGradientLeftToRight));
    EXPECT_EQ(At(0, 0), RGB(0, 0, 0));
    EXPECT_TRUE(DrawGradientRect(canvas.dc, 0, 0, 3, big, 0, RGB(255, 255, 255), kGradientTopToBottom));
    EXPECT_TRUE(DrawGradientRect(canvas.dc, 0, 0, big, big, 0, RGB(255, 255, 255), kGradientDiagonal));
    EXPECT_FALSE(DrawGradientRect(canvas.dc, 0, 0, big, 3, 0, RGB(255, 255, 255), kGradientRadial));
}

TEST_F(DrawPrimitives, CheckerboardDrawsWholeCells)
{
    const COLORREF odd = RGB(200, 0, 0), even = RGB(0, 0, 200);
    ASSERT_TRUE(DrawCheckerboardDC(canvas.dc, 10, 20, 16, 16, odd, even, 8, 8));
    // 16 / 8 + 1 = 3 cells a side: 24 x 24 pixels.
    for (int y = 20; y < 44; ++y)
        for (int x = 10; x < 34; ++x)
            ASSERT_EQ(At(x, y), ((x - 10) / 8 + (y - 20) / 8) % 2 ? odd : even) << x << "," << y;
    for (int i = 9; i <= 34; ++i)
    {
        EXPECT_EQ(At(i, 19), kPaper);
        EXPECT_EQ(At(i, 44), kPaper);
    }
    EXPECT_EQ(At(9, 30), kPaper);
    EXPECT_EQ(At(34, 30), kPaper);
    EXPECT_EQ(GetBkColor(canvas.dc), even) << "the last cell (2, 2) is even";
}

TEST_F(DrawPrimitives, CheckerboardRefusals)
{
    EXPECT_FALSE(DrawCheckerboardDC(canvas.dc, 0, 0, 0, 10, 0, 0, 4, 4));
    EXPECT_FALSE(DrawCheckerboardDC(canvas.dc, 0, 0, 10, 10, 0, 0, 0, 4));
    EXPECT_FALSE(DrawCheckerboardDC(canvas.dc, 0, 0, 10, 10, 0, 0, 4, -3));
    EXPECT_TRUE(DrawCheckerboardDC(nullptr, 0, 0, 10, 10, 0, 0, 4, 4));
    EXPECT_EQ(At(0, 0), kPaper);
    // One-pixel cells over a huge rectangle fill only what the DC shows.
    const int big = std::numeric_limits<int>::max();
    EXPECT_TRUE(DrawCheckerboardDC(canvas.dc, 0, 0, big, big, RGB(255, 255, 255), 0, 1, 1));
    EXPECT_EQ(At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(At(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(At(299, 119), RGB(0, 0, 0));
}

TEST_F(DrawPrimitives, LinesLeaveOutTheirEndPoint)
{
    const COLORREF ink = RGB(10, 200, 30);
    DrawLineDC(canvas.dc, 2, 5, 8, 5, 1, ink);
    EXPECT_EQ(RowText(5, 0, 10, ink), "..######..");
}

// Style 7 is no style: it draws what the solid style draws.
TEST_F(DrawPrimitives, StyledLineWithAnUnknownStyleIsSolid)
{
    const COLORREF ink = RGB(250, 250, 0);
    NImage solid;
    ASSERT_TRUE(solid.Create(40, 20, 32, kPaper));
    DrawStyledLineDC(solid.dc, 3, 10, 35, 10, 3, ink, kLineSolid);
    DrawStyledLineDC(canvas.dc, 3, 10, 35, 10, 3, ink, 7);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(At(x, y), GetPixel(solid.dc, x, y)) << x << "," << y;
    EXPECT_EQ(At(20, 10), ink);
    DrawStyledLineDC(canvas.dc, 3, 50, 100, 50, 2, ink, kLineDash);
    EXPECT_EQ(At(3, 50), ink);
}

TEST_F(DrawPrimitives, ShapesFillAndOutline)
{
    const COLORREF ink = RGB(0, 0, 0);
    FillRectDC(canvas.dc, 10, 10, 20, 15, ink);
    EXPECT_EQ(RowText(12, 9, 21, ink), ".##########.");
    DrawRectOutlineDC(canvas.dc, 30, 10, 40, 15, 1, ink);
    EXPECT_EQ(RowText(10, 29, 41, ink), ".##########.");
    EXPECT_EQ(RowText(12, 29, 41, ink), ".#........#.");
    FillEllipseDC(canvas.dc, 50, 10, 61, 21, ink);
    EXPECT_EQ(At(55, 15), ink);
    EXPECT_EQ(At(50, 10), kPaper);
    DrawStyledEllipseDC(canvas.dc, 70, 10, 91, 31, 1, ink, kLineSolid);
    EXPECT_EQ(At(80, 20), kPaper) << "outline only";
    FillRoundRectDC(canvas.dc, 100, 10, 130, 30, ink, 10);
    EXPECT_EQ(At(115, 20), ink);
    EXPECT_EQ(At(100, 10), kPaper) << "rounded corner";
    DrawRoundRectOutlineDC(canvas.dc, 140, 10, 170, 30, 1, ink, 10);
    EXPECT_EQ(At(155, 10), ink);
    EXPECT_EQ(At(155, 20), kPaper);
    DrawStyledRoundRectDC(canvas.dc, 180, 10, 210, 30, 1, ink, kLineSolid, 0);
    EXPECT_EQ(At(180, 20), ink);
    const POINT points[] = {{220, 10}, {240, 10}, {240, 30}};
    DrawStyledPolylineDC(canvas.dc, points, 3, 1, ink, kLineSolid, true);
    EXPECT_EQ(At(230, 10), ink);
    EXPECT_EQ(At(240, 20), ink);
    DrawStyledPolylineDC(canvas.dc, nullptr, 5, 1, ink, kLineSolid, false);
    DrawStyledPolylineDC(canvas.dc, points, 0, 1, ink, kLineSolid, false);
}

TEST_F(DrawPrimitives, FramesInTheirSystemColours)
{
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW);
    ASSERT_NE(shadow, dark);
    DrawSunkenFrame(canvas.dc, 10, 10, 20, 16);
    EXPECT_EQ(RowText(10, 9, 20, dark), ".##########") << "the top edge leaves out (right, top)";
    EXPECT_EQ(At(20, 10), shadow) << "which the right edge draws";
    EXPECT_EQ(At(10, 15), dark) << "the left edge ends above (left, bottom)";
    EXPECT_EQ(RowText(16, 9, 22, shadow), ".###########.") << "the bottom edge and the right one's end";
    for (int y = 10; y <= 16; ++y)
        EXPECT_EQ(At(20, y), shadow) << "the right edge reaches the bottom, row " << y;
    EXPECT_EQ(At(20, 17), kPaper);
    DrawShadowFrame(canvas.dc, 30, 10, 40, 16);
    EXPECT_EQ(At(30, 10), shadow);
    EXPECT_EQ(At(40, 16), shadow);
    DrawLightRectOutline(canvas.dc, 50, 10, 60, 16);
    EXPECT_EQ(At(50, 10), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(At(59, 15), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(At(60, 16), kPaper);
}

// The plain outlines leave the stock null brush selected; styled and filled ones bring the caller's back.
TEST_F(DrawPrimitives, SelectedBrushAfterwards)
{
    HBRUSH mine = CreateSolidBrush(RGB(5, 5, 5));
    HGDIOBJ nullBrush = GetStockObject(NULL_BRUSH);
    struct Case
    {
        const char* name;
        void (*draw)(HDC);
        bool leavesNullBrush;
    };
    const Case cases[] = {
        {"DrawLineDC", [](HDC dc) { DrawLineDC(dc, 0, 0, 5, 5, 1, 0); }, true},
        {"DrawRectOutlineDC", [](HDC dc) { DrawRectOutlineDC(dc, 0, 0, 5, 5, 1, 0); }, true},
        {"DrawRoundRectOutlineDC", [](HDC dc) { DrawRoundRectOutlineDC(dc, 0, 0, 5, 5, 1, 0, 2); }, true},
        {"DrawLightRectOutline", [](HDC dc) { DrawLightRectOutline(dc, 0, 0, 5, 5); }, true},
        {"DrawShadowFrame", [](HDC dc) { DrawShadowFrame(dc, 0, 0, 5, 5); }, true},
        {"DrawSunkenFrame", [](HDC dc) { DrawSunkenFrame(dc, 0, 0, 5, 5); }, true},
        {"FillRectDC", [](HDC dc) { FillRectDC(dc, 0, 0, 5, 5, 0); }, false},
        {"FillEllipseDC", [](HDC dc) { FillEllipseDC(dc, 0, 0, 5, 5, 0); }, false},
        {"FillRoundRectDC", [](HDC dc) { FillRoundRectDC(dc, 0, 0, 5, 5, 0, 2); }, false},
        {"DrawStyledEllipseDC", [](HDC dc) { DrawStyledEllipseDC(dc, 0, 0, 5, 5, 1, 0, 1); }, false},
        {"DrawStyledRoundRectDC", [](HDC dc) { DrawStyledRoundRectDC(dc, 0, 0, 5, 5, 1, 0, 2, 2); }, false},
    };
    for (const Case& c : cases)
    {
        SelectObject(canvas.dc, mine);
        c.draw(canvas.dc);
        HGDIOBJ selected = SelectObject(canvas.dc, mine);
        EXPECT_EQ(selected, c.leavesNullBrush ? nullBrush : static_cast<HGDIOBJ>(mine)) << c.name;
    }
    SelectObject(canvas.dc, nullBrush);
    DeleteObject(mine);
}

TEST_F(DrawPrimitives, OpaqueFills)
{
    FillRectOpaqueXYWH(canvas.dc, 3, 4, 2, 3, RGB(9, 8, 7));
    EXPECT_EQ(At(3, 4), RGB(9, 8, 7));
    EXPECT_EQ(At(4, 6), RGB(9, 8, 7));
    EXPECT_EQ(At(5, 6), kPaper);
    EXPECT_EQ(At(4, 7), kPaper);
    EXPECT_EQ(GetBkColor(canvas.dc), RGB(9, 8, 7));
    FillRectOpaque(nullptr, RECT{0, 0, 5, 5}, 0);
    FillRectOpaqueXYWH(canvas.dc, 0, 0, 0, 0, 0);
    FillRectOpaqueXYWH(canvas.dc, std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max(), 4, 0);
    EXPECT_EQ(At(0, 0), kPaper);
}

TEST(NImageCreateIcon, UsesTheBitmapAndLeavesItDeselected)
{
    NImage image;
    ASSERT_TRUE(image.Create(16, 16, 32, RGB(0, 128, 255)));
    HICON icon = image.CreateIcon();
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 8u) << "an icon's hot spot is its centre";
    BITMAP colour = {};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof(colour), &colour), 0);
    EXPECT_EQ(colour.bmWidth, 16);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    EXPECT_NE(SelectObject(image.dc, image.previousBitmap), static_cast<HGDIOBJ>(image.bitmap)) << "deselected";
    NImage empty;
    EXPECT_EQ(empty.CreateIcon(), nullptr);
}
} // namespace
