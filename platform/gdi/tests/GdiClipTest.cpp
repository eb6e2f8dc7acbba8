// The clip of a DC and the DCs of windows: every blit and fill draws inside the clip and, on a
// window DC, inside the visible region, whatever the application selects.
#include "GdiTestSupport.h"
#include "platform/user/Paint.h"

#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/GdiWindowDc.h"

#include <functional>
#include <vector>

namespace
{
// The surfaces are filled with this value before a draw, and ExpectChanged takes any other value
// as drawn. A drawing colour must therefore never come out equal to it, or a correct draw would
// look like a missing one.
constexpr uint32_t kBefore = 0x00010203;

// Builds the union by OR-ing one rectangle at a time into a region that starts empty, since
// CombineRgn needs an existing destination handle. The caller owns the result and must delete it.
HRGN Rects(std::initializer_list<RECT> rects)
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

// Uses the half-open rule of RECT, with right and bottom excluded: {2, 2, 10, 6} holds x = 9 but
// not x = 10.
bool In(const std::vector<RECT>& rects, int x, int y)
{
    for (const RECT& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

// Each pixel changed exactly where the model says.
void ExpectChanged(const TestDib& dib, uint32_t before, const std::function<bool(int, int)>& model)
{
    // The comparison works both ways: a changed pixel outside the model fails, and so does an
    // untouched pixel inside it. It stops at the first mismatch, so a broken clip reports one
    // pixel instead of hundreds.
    for (int y = 0; y < dib.height; ++y)
        for (int x = 0; x < dib.width; ++x)
            if ((dib.Value(x, y) != before) != model(x, y))
            {
                ADD_FAILURE() << "pixel " << x << "," << y << " value " << dib.Value(x, y);
                return;
            }
}

struct Source
{
    TestDib dib{32, 32, 32};
    Source()
    {
        // Alpha is 255, red 0x80, green x * 8 and blue y * 8, so pixel (3, 2) is 0xFF801810. The
        // constant red keeps each source pixel different from kBefore, and the full alpha makes a
        // per-pixel alpha blend opaque.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                dib.SetValue(x, y, 0xFF000000u | uint32_t(x * 8) << 8 | uint32_t(y * 8) | 0x800000u);
    }
};
} // namespace

TEST(GdiClip, EveryBlitAndFillStaysInsideARegionOfSeveralRectangles)
{
    // The rectangles and the drawn area overlap only in part, so both limits are tested. Columns
    // 18 and 19 of the second rectangle and column 0 of the third are inside the clip but outside
    // the drawing, and must stay untouched.
    const std::vector<RECT> clip = {{2, 2, 10, 6}, {14, 1, 20, 30}, {0, 20, 12, 24}};
    const RECT drawn = {1, 0, 18, 26}; // the logical rectangle every operation covers
    Source source;
    std::vector<BYTE> dibBits(32 * 32 * 4, 0x7F);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    int w = drawn.right - drawn.left, h = drawn.bottom - drawn.top;
    struct Case
    {
        const char* name;
        std::function<void(HDC)> draw;
    } cases[] = {
        {"FillRect", [&](HDC dc) {
             HBRUSH b = CreateSolidBrush(RGB(200, 10, 10));
             FillRect(dc, &drawn, b);
             DeleteObject(b);
         }},
        {"BitBlt", [&](HDC dc) { BitBlt(dc, drawn.left, drawn.top, w, h, source.dib.dc, 0, 0, SRCCOPY); }},
        {"PatBlt by BitBlt", [&](HDC dc) { BitBlt(dc, drawn.left, drawn.top, w, h, nullptr, 0, 0, WHITENESS); }},
        {"StretchBlt halftone", [&](HDC dc) {
             SetStretchBltMode(dc, HALFTONE);
             // Enlarges 7 x 9 source pixels to 17 x 26, while the next case shrinks 32 x 32 to the
             // same size, so stretching is clipped in both directions.
             StretchBlt(dc, drawn.left, drawn.top, w, h, source.dib.dc, 0, 0, 7, 9, SRCCOPY);
         }},
        {"StretchBlt merge", [&](HDC dc) {
             // BLACKONWHITE joins the pixels lost in shrinking with AND. Red is 0x80 in each
             // source pixel, so it survives the merge and the result still differs from kBefore.
             SetStretchBltMode(dc, BLACKONWHITE);
             StretchBlt(dc, drawn.left, drawn.top, w, h, source.dib.dc, 0, 0, 32, 32, SRCCOPY);
         }},
        {"StretchDIBits", [&](HDC dc) {
             StretchDIBits(dc, drawn.left, drawn.top, w, h, 0, 0, w, h, dibBits.data(), &info, DIB_RGB_COLORS,
                           SRCCOPY);
         }},
        {"AlphaBlend 1:1", [&](HDC dc) {
             AlphaBlend(dc, drawn.left, drawn.top, w, h, source.dib.dc, 0, 0, w, h,
                        BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
         }},
        {"AlphaBlend stretched", [&](HDC dc) {
             SetStretchBltMode(dc, HALFTONE);
             // A constant alpha of 200 without per-pixel alpha leaves part of the old pixel in the
             // result. Red still moves from 1 to about 100, so the change can be seen.
             AlphaBlend(dc, drawn.left, drawn.top, w, h, source.dib.dc, 0, 0, 5, 5,
                        BLENDFUNCTION{AC_SRC_OVER, 0, 200, 0});
         }},
        {"TransparentBlt", [&](HDC dc) {
             // The key colour matches no source pixel, because their red is 0x80, so nothing is
             // left out as transparent and the model stays a plain rectangle.
             TransparentBlt(dc, drawn.left, drawn.top, w, h, source.dib.dc, 0, 0, w, h, RGB(1, 1, 1));
         }},
        {"SetPixel", [&](HDC dc) {
             for (int y = drawn.top; y < drawn.bottom; ++y)
                 for (int x = drawn.left; x < drawn.right; ++x)
                     SetPixel(dc, x, y, RGB(9, 9, 9));
         }},
    };
    for (int bpp : {32, 24, 8})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(bpp);
            TestDib dib(32, 32, bpp);
            // An 8-bit pixel is a table index, and kBefore would not fit in one byte.
            uint32_t before = bpp == 8 ? 3 : kBefore;
            dib.FillValue(before);
            HRGN region = Rects({clip[0], clip[1], clip[2]});
            EXPECT_EQ(SelectClipRgn(dib.dc, region), COMPLEXREGION);
            DeleteObject(region); // the DC keeps its own copy
            c.draw(dib.dc);
            ExpectChanged(dib, before, [&](int x, int y) { return In(clip, x, y) && In({drawn}, x, y); });
        }
}

TEST(GdiClip, ReadingOutsideTheClipGivesInvalid)
{
    TestDib dib(8, 8, 24);
    // The clip covers x and y from 2 to 3. Column 4 is the first one outside, which checks that
    // the right edge is exclusive.
    IntersectClipRect(dib.dc, 2, 2, 4, 4);
    EXPECT_NE(GetPixel(dib.dc, 2, 3), CLR_INVALID);
    EXPECT_EQ(GetPixel(dib.dc, 4, 3), CLR_INVALID);
    EXPECT_EQ(SetPixel(dib.dc, 1, 1, 0), CLR_INVALID);
    EXPECT_TRUE(PtVisible(dib.dc, 3, 3));
    EXPECT_FALSE(PtVisible(dib.dc, 5, 3));
}

TEST(GdiClip, RectangleCallsCombineAndSaveDcRestores)
{
    TestDib dib(40, 30, 32);
    RECT box;
    // GetClipRgn fills an existing region, so one has to be created first. It returns 0 while no
    // clip is selected and 1 once there is one, whereas GetClipBox then falls back to the whole 40
    // x 30 surface.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dib.dc, out), 0);
    EXPECT_EQ(GetClipBox(dib.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 40);
    EXPECT_EQ(box.bottom, 30);

    int level = SaveDC(dib.dc);
    EXPECT_EQ(IntersectClipRect(dib.dc, 5, 5, 25, 20), SIMPLEREGION);
    // The strip covers columns 10 and 11 and is taller than the clip, so it cuts {5, 5, 25, 20}
    // into a left and a right part and the result is complex.
    EXPECT_EQ(ExcludeClipRect(dib.dc, 10, 0, 12, 40), COMPLEXREGION);
    EXPECT_EQ(GetClipRgn(dib.dc, out), 1);
    EXPECT_TRUE(PtInRegion(out, 5, 5));
    EXPECT_FALSE(PtInRegion(out, 10, 10));
    EXPECT_FALSE(PtInRegion(out, 25, 10));
    // Moves both parts together: the bounding box {5, 5, 25, 20} becomes {7, 6, 27, 21}.
    EXPECT_EQ(OffsetClipRgn(dib.dc, 2, 1), COMPLEXREGION);
    EXPECT_EQ(GetClipBox(dib.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 7);
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(box.right, 27);
    EXPECT_EQ(box.bottom, 21);

    // The rectangle calls take logical coordinates.
    SaveDC(dib.dc);
    // SetWorldTransform works only in GM_ADVANCED, so the mode has to be set first.
    SetGraphicsMode(dib.dc, GM_ADVANCED);
    XFORM shift = {1, 0, 0, 1, 10, 0};
    SetWorldTransform(dib.dc, &shift);
    // Dropping the clip first makes the next intersection start from the whole surface. Otherwise
    // the region offset above would still take part.
    SelectClipRgn(dib.dc, nullptr);
    IntersectClipRect(dib.dc, 0, 0, 5, 5);
    // The shift turns the logical {0, 0, 5, 5} into {10, 0, 15, 5} on the device. GetClipRgn
    // answers in device units, so (10, 0) is inside and (0, 0) is not, while GetClipBox maps back
    // through the transform.
    GetClipRgn(dib.dc, out);
    EXPECT_TRUE(PtInRegion(out, 10, 0));
    EXPECT_FALSE(PtInRegion(out, 0, 0));
    EXPECT_EQ(GetClipBox(dib.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0); // logical again
    EXPECT_EQ(box.right, 5);

    // Returning to the first saved level also discards the nested SaveDC, and with it the
    // transform and both clips.
    EXPECT_TRUE(RestoreDC(dib.dc, level));
    EXPECT_EQ(GetClipRgn(dib.dc, out), 0);
    HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
    RECT all = {0, 0, 40, 30};
    // A null region is valid only with RGN_COPY. The refused call must leave the DC without a
    // clip, which the fill below shows by reaching the last pixel.
    EXPECT_EQ(ExtSelectClipRgn(dib.dc, nullptr, RGN_AND), ERROR);
    FillRect(dib.dc, &all, brush);
    EXPECT_EQ(dib.Value(39, 29), 0x010101u);
    DeleteObject(brush);
    DeleteObject(out);

    EXPECT_EQ(SelectClipRgn(nullptr, nullptr), ERROR);
    EXPECT_EQ(GetClipBox(dib.dc, nullptr), ERROR);
}

TEST(GdiClip, SelectObjectOfARegionSetsTheClip)
{
    TestDib dib(10, 10, 32);
    HRGN region = CreateRectRgn(0, 0, 3, 3);
    // For a region SelectObject returns its complexity and not a previous handle, hence the cast
    // to an integer.
    EXPECT_EQ(reinterpret_cast<intptr_t>(SelectObject(dib.dc, region)), SIMPLEREGION);
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dib.dc, out), 1);
    EXPECT_TRUE(EqualRgn(out, region));
    DeleteObject(out);
    DeleteObject(region);
}

namespace
{
// A 64 x 48 top-level surface with a client area at (6, 10) whose visible part is the client
// rectangle (6, 10, 50, 40) minus a child at (20, 15, 30, 25).
struct WindowSurface
{
    TestDib surface{64, 48, 32, {}, true};
    HRGN visible = nullptr;
    HDC dc = nullptr;
    // The visible region written out as bands around the child: above it, left of it, right of it
    // and below it. These must be kept in step with the region built in the constructor, as the
    // tests use them as the model.
    std::vector<RECT> visibleRects = {{6, 10, 50, 15}, {6, 15, 20, 25}, {30, 15, 50, 25}, {6, 25, 50, 40}};

    WindowSurface()
    {
        surface.FillValue(kBefore);
        visible = CreateRectRgn(6, 10, 50, 40);
        HRGN child = CreateRectRgn(20, 15, 30, 25);
        CombineRgn(visible, visible, child, RGN_DIFF);
        DeleteObject(child);
        // The visible region is given in surface coordinates, like the origin, and not relative to
        // the client corner.
        dc = CreateWindowSurfaceDC(surface.bitmap, POINT{6, 10}, visible);
    }
    ~WindowSurface()
    {
        // The DC goes before the region and, since members are destroyed after this body, before
        // the surface it draws on.
        ReleaseDC(nullptr, dc);
        DeleteObject(visible);
    }
    bool Visible(int x, int y) const { return In(visibleRects, x, y); }
};
} // namespace

TEST(GdiWindowDc, DrawsAtTheOriginInsideTheVisibleRegion)
{
    WindowSurface w;
    ASSERT_NE(w.dc, nullptr);
    POINT origin;
    EXPECT_TRUE(GetDCOrgEx(w.dc, &origin));
    EXPECT_EQ(origin.x, 6);
    EXPECT_EQ(origin.y, 10);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    RECT everything = {-100, -100, 1000, 1000};
    FillRect(w.dc, &everything, brush);
    ExpectChanged(w.surface, kBefore, [&](int x, int y) { return w.Visible(x, y); });

    // Logical (0, 0) is the client corner.
    w.surface.FillValue(kBefore);
    EXPECT_TRUE(SetPixel(w.dc, 0, 0, RGB(255, 0, 0)) != CLR_INVALID);
    // COLORREF keeps red in its low byte and a pixel value keeps it in bits 16 to 23, so the same
    // red reads 0xFF0000 here and RGB(255, 0, 0) through GetPixel.
    EXPECT_EQ(w.surface.Value(6, 10), 0xFF0000u);
    EXPECT_EQ(GetPixel(w.dc, 0, 0), RGB(255, 0, 0));
    // Client (20, 10) is surface (26, 20), which lies in the child's rectangle (20, 15, 30, 25).
    EXPECT_EQ(GetPixel(w.dc, 20, 10), CLR_INVALID); // under the child

    RECT box;
    // The bounds (6, 10, 50, 40) less the origin (6, 10) give (0, 0, 44, 30). The hole left by the
    // child makes the region complex.
    EXPECT_EQ(GetClipBox(w.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 44);
    EXPECT_EQ(box.bottom, 30);
    DeleteObject(brush);
}

TEST(GdiWindowDc, TheApplicationClipNeverReachesOutsideTheVisibleRegion)
{
    WindowSurface w;
    Source source;
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    RECT everything = {-100, -100, 1000, 1000};
    const RECT whole = {0, 0, 64, 48};
    struct Case
    {
        const char* name;
        std::function<void(HDC)> draw;
        RECT drawn; // on the surface
    } cases[] = {
        {"FillRect", [&](HDC dc) { FillRect(dc, &everything, brush); }, whole},
        {"BitBlt", [&](HDC dc) { BitBlt(dc, -10, -10, 80, 80, source.dib.dc, 0, 0, SRCCOPY); }, {0, 0, 32, 32}},
        {"StretchBlt", [&](HDC dc) { StretchBlt(dc, -10, -10, 80, 80, source.dib.dc, 0, 0, 32, 32, NOTSRCCOPY); },
         whole},
        {"AlphaBlend 1:1", [&](HDC dc) {
             // Client (-6, -10) is surface (0, 0), so the unstretched 32 x 32 blend ends before
             // the second clip rectangle, which starts at column 46.
             AlphaBlend(dc, -6, -10, 32, 32, source.dib.dc, 0, 0, 32, 32, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
         }, {0, 0, 32, 32}},
        {"AlphaBlend stretched", [&](HDC dc) {
             AlphaBlend(dc, -6, -10, 64, 48, source.dib.dc, 0, 0, 16, 16, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
         }, whole},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        w.surface.FillValue(kBefore);
        // Client coordinates: (-6, -10) is the surface corner, well outside the visible region.
        HRGN clip = Rects({{-6, -10, 10, 10}, {40, 20, 60, 40}});
        // All cases share one DC, so this replaces the clip of the case before.
        SelectClipRgn(w.dc, clip);
        DeleteObject(clip);
        c.draw(w.dc);
        // The client clip moved by the origin (6, 10). The visible region cuts it further, to
        // columns 6 to 15 and rows 10 to 19, and to columns 46 to 49 and rows 30 to 39.
        std::vector<RECT> clipOnSurface = {{0, 0, 16, 20}, {46, 30, 66, 50}};
        ExpectChanged(w.surface, kBefore,
                      [&](int x, int y) { return w.Visible(x, y) && In(clipOnSurface, x, y) && In({c.drawn}, x, y); });
    }
    DeleteObject(brush);
}

TEST(GdiWindowDc, GeometryChangesMoveTheDcAndKeepItsState)
{
    WindowSurface w;
    HRGN clip = CreateRectRgn(0, 0, 4, 4);
    SelectClipRgn(w.dc, clip);
    DeleteObject(clip);
    HRGN moved = CreateRectRgn(30, 30, 64, 48);
    // The clip stays relative to the origin, so the 4 x 4 square follows the DC from (6, 10) to
    // (30, 30) without being selected again.
    EXPECT_TRUE(SetWindowSurfaceDCGeometry(w.dc, POINT{30, 30}, moved));
    DeleteObject(moved);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 1));
    RECT everything = {-100, -100, 1000, 1000};
    FillRect(w.dc, &everything, brush);
    ExpectChanged(w.surface, kBefore, [&](int x, int y) { return x >= 30 && x < 34 && y >= 30 && y < 34; });
    DeleteObject(brush);

    // A null visible region is the whole surface.
    EXPECT_TRUE(SetWindowSurfaceDCGeometry(w.dc, POINT{0, 0}, nullptr));
    // Without this the box would still be the 4 x 4 clip and would say nothing about the visible
    // region.
    SelectClipRgn(w.dc, nullptr);
    RECT box;
    GetClipBox(w.dc, &box);
    EXPECT_EQ(box.right, 64);
    EXPECT_EQ(box.bottom, 48);

    // A window DC as a blit source reads from its origin.
    TestDib target(4, 4, 32);
    w.surface.SetValue(5, 7, 0x123456);
    EXPECT_TRUE(SetWindowSurfaceDCGeometry(w.dc, POINT{5, 7}, nullptr));
    BitBlt(target.dc, 0, 0, 1, 1, w.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(target.Value(0, 0), 0x123456u);
}

TEST(GdiWindowDc, SelectsNoBitmapAndRefusesBadHandles)
{
    WindowSurface w;
    TestDib other(4, 4, 32);
    // This bitmap is selected into no DC, so the refusal can only come from the kind of DC it is
    // offered to.
    HBITMAP spare = CreateCompatibleBitmap(other.dc, 4, 4);
    EXPECT_EQ(SelectObject(w.dc, spare), nullptr);
    DeleteObject(spare);
    // A deleted handle is not null. It must be refused and not be taken for the null region that
    // means the whole surface.
    HRGN stale = CreateRectRgn(0, 0, 1, 1);
    DeleteObject(stale);
    EXPECT_EQ(CreateWindowSurfaceDC(w.surface.bitmap, POINT{0, 0}, stale), nullptr);
    EXPECT_EQ(CreateWindowSurfaceDC(nullptr, POINT{0, 0}, nullptr), nullptr);
    EXPECT_FALSE(SetWindowSurfaceDCGeometry(other.dc, POINT{0, 0}, nullptr)); // not a window DC
    EXPECT_FALSE(SetWindowSurfaceDCGeometry(w.dc, POINT{0, 0}, stale));
    POINT origin;
    EXPECT_TRUE(GetDCOrgEx(other.dc, &origin));
    EXPECT_EQ(origin.x, 0);
    EXPECT_FALSE(GetDCOrgEx(nullptr, &origin));

    // The surface outlives its handle while a DC draws on it.
    TestDib surface(8, 8, 32);
    HDC dc = CreateWindowSurfaceDC(surface.bitmap, POINT{0, 0}, nullptr);
    // GDI does not delete a bitmap that is selected into a memory DC, so the old one is put back
    // first. The window DC must then keep the pixels alive by itself.
    SelectObject(surface.dc, surface.previous);
    EXPECT_TRUE(DeleteObject(surface.bitmap));
    surface.bitmap = nullptr;
    EXPECT_NE(SetPixel(dc, 1, 1, RGB(1, 2, 3)), CLR_INVALID);
    EXPECT_TRUE(ReleaseDC(nullptr, dc));
}
