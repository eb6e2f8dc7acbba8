// Text through the flat interface: drawn inside its layout rectangle, trimmed with an ellipsis,
// measured as drawn, added to paths; families by name with their substitutes.
#include "platform/gdiplus/GdiPlus.h"
#include "../../gdi/tests/GdiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// Draws white text on black DIBs and compares where the ink lands with the layout rectangle and
// with what GdipMeasureString reports. InkOf reduces a picture to the bounding box of its coloured
// pixels, which the tests check against those rectangles. The fixture starts GDI+ and then makes
// the family, font, brush and string format the tests share; GoogleTest builds a new fixture for
// each test, so changes to the format do not leak into the next one. Path tests turn strings into
// outlines, fill them and judge the ink in the same way.
struct Ink
{
    // The start values lose every comparison, so the first inked pixel sets all four edges. The
    // edges are inclusive, and they mean nothing until Any() is true.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    long pixels = 0;
    bool Any() const { return pixels > 0; }
};

// Any colour other than black counts, however faint, so an anti-aliased fringe widens the box. The
// comparisons with measured boxes therefore allow a pixel of slack. The top byte is ignored.
Ink InkOf(const TestDib& dib)
{
    Ink ink;
    for (int y = 0; y < dib.height; ++y)
        for (int x = 0; x < dib.width; ++x)
            if (dib.Value(x, y) & 0xFFFFFF)
            {
                ink.x0 = std::min(ink.x0, x);
                ink.y0 = std::min(ink.y0, y);
                ink.x1 = std::max(ink.x1, x);
                ink.y1 = std::max(ink.y1, y);
                ++ink.pixels;
            }
    return ink;
}

class GdiPlusTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GdiplusStartupInput input;
        // Startup has to come first, since the objects below can be created only while GDI+ is
        // running.
        ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
        ASSERT_EQ(GdipCreateFontFamilyFromName(u"Arial", nullptr, &family_), Ok);
        ASSERT_EQ(GdipCreateFont(family_, 12, FontStyleRegular, UnitPoint, &font_), Ok);
        ASSERT_EQ(GdipCreateSolidFill(0xFFFFFFFF, &white_), Ok);
        ASSERT_EQ(GdipCreateStringFormat(0, 0, &format_), Ok);
    }
    // The objects are freed while GDI+ is still running; the shutdown has to stay last.
    void TearDown() override
    {
        GdipDeleteStringFormat(format_);
        GdipDeleteBrush(reinterpret_cast<GpBrush*>(white_));
        GdipDeleteFont(font_);
        GdipDeleteFontFamily(family_);
        GdiplusShutdown(token_);
    }
    GpBrush* White() { return reinterpret_cast<GpBrush*>(white_); }

    ULONG_PTR token_ = 0;
    GpFontFamily* family_ = nullptr;
    GpFont* font_ = nullptr;
    GpSolidFill* white_ = nullptr;
    GpStringFormat* format_ = nullptr;
};

TEST_F(GdiPlusTextTest, FamiliesAreFoundByNameOrSubstituteAndMissingOnesAreReported)
{
    GpFontFamily* f = nullptr;
    // These names need an installed font or a substitute for them on the machine that runs the
    // test.
    for (const char16_t* name : {u"Liberation Sans", u"DejaVu Sans", u"Verdana", u"Times New Roman"})
    {
        EXPECT_EQ(GdipCreateFontFamilyFromName(name, nullptr, &f), Ok);
        GdipDeleteFontFamily(f);
    }
    // The loop leaves a deleted handle in f. Without the reset the null check below would fail
    // even if the call leaves its output alone.
    f = nullptr;
    EXPECT_EQ(GdipCreateFontFamilyFromName(u"No Such Face At All", nullptr, &f), FontFamilyNotFound);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(GdipCreateFontFamilyFromName(nullptr, nullptr, &f), InvalidParameter);
    GpFont* font = nullptr;
    EXPECT_EQ(GdipCreateFont(nullptr, 12, 0, UnitPoint, &font), InvalidParameter);
    EXPECT_EQ(GdipCreateFont(family_, 0, 0, UnitPoint, &font), InvalidParameter);

    // A LOGFONTW keeps its style bits and falls back for a face that is not installed.
    TestDib dib(4, 4, 32);
    LOGFONTW lf = {};
    // A negative height asks for a character height of 16 pixels rather than a cell height.
    lf.lfHeight = -16;
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    std::u16string face = u"No Such Face At All";
    // The terminator is not copied; the zeroed structure supplies it after the 19 characters of
    // the name.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    // The same missing face that gave FontFamilyNotFound by name succeeds here.
    ASSERT_EQ(GdipCreateFontFromLogfontW(dib.dc, &lf, &font), Ok);
    INT style = 0;
    GdipGetFontStyle(font, &style);
    EXPECT_EQ(style, FontStyleBold | FontStyleItalic | FontStyleUnderline);
    GdipDeleteFont(font);
}

TEST_F(GdiPlusTextTest, DrawStringStaysInItsRectangleAndMeasureStringAgrees)
{
    struct Case
    {
        StringAlignment align, lineAlign;
    };
    // Both axes move together, so three passes cover the two opposite corners and the middle of
    // the rectangle. The shared format is changed in place on each pass.
    for (Case c : {Case{StringAlignmentNear, StringAlignmentNear}, Case{StringAlignmentCenter, StringAlignmentCenter},
                   Case{StringAlignmentFar, StringAlignmentFar}})
    {
        SCOPED_TRACE(int(c.align));
        TestDib dib(200, 100, 32, {}, true);
        GpGraphics* g = nullptr;
        ASSERT_EQ(GdipCreateFromHDC(dib.dc, &g), Ok);
        GdipSetTextRenderingHint(g, TextRenderingHintAntiAliasGridFit);
        GdipSetStringFormatAlign(format_, c.align);
        GdipSetStringFormatLineAlign(format_, c.lineAlign);
        GpRectF rect{20, 10, 160, 80};
        ASSERT_EQ(GdipDrawString(g, u"Quick brown fox", -1, font_, &rect, format_, White()), Ok);
        GpRectF box{};
        INT fitted = 0, lines = 0;
        ASSERT_EQ(GdipMeasureString(g, u"Quick brown fox", -1, font_, &rect, format_, &box, &fitted, &lines), Ok);
        GdipDeleteGraphics(g);
        Ink ink = InkOf(dib);
        ASSERT_TRUE(ink.Any());
        // All 15 characters, spaces included, fit on one line.
        EXPECT_EQ(fitted, 15);
        EXPECT_EQ(lines, 1);
        // The ink lies within the measured box, which lies within the layout rectangle.
        EXPECT_GE(ink.x0, int(box.X) - 1);
        EXPECT_LE(ink.x1, int(box.X + box.Width) + 1);
        EXPECT_GE(ink.y0, int(box.Y) - 1);
        EXPECT_LE(ink.y1, int(box.Y + box.Height) + 1);
        EXPECT_GE(box.X, rect.X);
        EXPECT_LE(box.X + box.Width, rect.X + rect.Width + 0.01f);
        // The layout rectangle is 160 wide, so these bounds reject a measurement that merely
        // returns that rectangle.
        EXPECT_GT(box.Width, 60);
        EXPECT_LT(box.Width, 140);
        // This is the middle of the ink, not of the box. Glyphs do not fill their box evenly,
        // hence the tolerances around the rectangle's centre (100, 50).
        double mid = (ink.x0 + ink.x1) / 2.0, midY = (ink.y0 + ink.y1) / 2.0;
        if (c.align == StringAlignmentNear)
        {
            EXPECT_LT(ink.x0, 24);
        }
        if (c.align == StringAlignmentCenter)
        {
            EXPECT_NEAR(mid, 100, 3);
            EXPECT_NEAR(midY, 50, 4);
        }
        // The rectangle ends at x = 180 and y = 90; the margins leave room for the space beside
        // and below the glyphs.
        if (c.align == StringAlignmentFar)
        {
            EXPECT_GT(ink.x1, 175);
            EXPECT_GT(ink.y1, 80);
        }
    }
}

TEST_F(GdiPlusTextTest, TrimmedTextEndsInAnEllipsis)
{
    // The trimmed text draws exactly like some head of it followed by the ellipsis, drawn untrimmed.
    const std::u16string text = u"Abcdefghijklmnopqrstuvwxyz";
    // Without NoWrap the text could continue on a second line instead of being cut at the right
    // edge.
    GdipSetStringFormatFlags(format_, StringFormatFlagsNoWrap);
    GdipSetStringFormatTrimming(format_, StringTrimmingEllipsisCharacter);
    GpRectF rect{4, 4, 90, 30};
    TestDib trimmed(200, 40, 32, {}, true);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(trimmed.dc, &g), Ok);
    ASSERT_EQ(GdipDrawString(g, text.c_str(), -1, font_, &rect, format_, White()), Ok);
    GpRectF box{};
    ASSERT_EQ(GdipMeasureString(g, text.c_str(), -1, font_, &rect, format_, &box, nullptr, nullptr), Ok);
    GdipDeleteGraphics(g);
    Ink ink = InkOf(trimmed);
    ASSERT_TRUE(ink.Any());
    EXPECT_LT(ink.x1, 94);
    EXPECT_LE(box.Width, 90.01f);

    bool matched = false;
    // How many letters survive depends on the installed font, so each head of 1 to 25 letters is
    // tried until one matches. The full text is not a candidate, as it would mean nothing was
    // trimmed.
    for (size_t k = 1; k < text.size() && !matched; ++k)
    {
        std::u16string head = text.substr(0, k) + u"\u2026";
        TestDib plain(200, 40, 32, {}, true);
        GpGraphics* pg = nullptr;
        ASSERT_EQ(GdipCreateFromHDC(plain.dc, &pg), Ok);
        // Zero width and height mean no limit to GDI+, so the head is neither wrapped nor trimmed.
        GpRectF open{4, 4, 0, 0};
        ASSERT_EQ(GdipDrawString(pg, head.c_str(), -1, font_, &open, nullptr, White()), Ok);
        GdipDeleteGraphics(pg);
        bool same = true;
        // Both DIBs have the same size and depth, so whole rows can be compared byte by byte, and
        // a head with one letter too many or too few fails.
        for (int y = 0; y < 40 && same; ++y)
            same = std::memcmp(plain.Row(y), trimmed.Row(y), size_t(plain.stride)) == 0;
        matched = same;
    }
    EXPECT_TRUE(matched);
}

TEST_F(GdiPlusTextTest, WrappedTextKeepsToTheRectangleWidth)
{
    TestDib dib(120, 200, 24);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(dib.dc, &g), Ok);
    GpRectF rect{10, 10, 60, 180};
    const char16_t* text = u"several words that cannot fit on one line";
    ASSERT_EQ(GdipDrawString(g, text, -1, font_, &rect, format_, White()), Ok);
    GpRectF box{};
    INT lines = 0;
    ASSERT_EQ(GdipMeasureString(g, text, -1, font_, &rect, format_, &box, nullptr, &lines), Ok);
    GdipDeleteGraphics(g);
    Ink ink = InkOf(dib);
    EXPECT_GT(lines, 2);
    // The rectangle spans x 10..70, and the ink has to respect both sides while the text grows
    // downwards.
    EXPECT_GE(ink.x0, 10);
    EXPECT_LE(ink.x1, 70);
    EXPECT_GT(ink.y1 - ink.y0, 40);
    EXPECT_LE(ink.y1, int(box.Y + box.Height) + 1);
}

TEST_F(GdiPlusTextTest, StringsBecomePathsThatFillLikeText)
{
    GpPath* path = nullptr;
    // Winding fill keeps overlapping contours solid, where alternate fill would punch holes in the
    // overlap.
    ASSERT_EQ(GdipCreatePath(FillModeWinding, &path), Ok);
    GpRectF rect{5, 5, 150, 40};
    // The size 24 is in the path's own units, here pixels, not in points as for the fixture's
    // font. A path takes a family and a style instead of a font.
    ASSERT_EQ(GdipAddPathString(path, u"Path", -1, family_, FontStyleBold, 24, &rect, nullptr), Ok);
    INT count = 0;
    GdipGetPointCount(path, &count);
    // Four plain boxes would need only 16 points, so more than 20 suggests real outlines.
    EXPECT_GT(count, 20);
    TestDib dib(160, 50, 32, {}, true);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(dib.dc, &g), Ok);
    GdipSetSmoothingMode(g, SmoothingModeAntiAlias);
    ASSERT_EQ(GdipFillPath(g, White(), path), Ok);
    GdipDeleteGraphics(g);
    GdipDeletePath(path);
    Ink ink = InkOf(dib);
    ASSERT_TRUE(ink.Any());
    EXPECT_GE(ink.x0, 4);
    EXPECT_GE(ink.y0, 4);
    EXPECT_LT(ink.x1, 100);
    EXPECT_LT(ink.y1, 40);
}

TEST_F(GdiPlusTextTest, EmptyAndBadTextGetTheirStatus)
{
    TestDib dib(40, 20, 32);
    GpGraphics* g = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(dib.dc, &g), Ok);
    GpRectF rect{0, 0, 40, 20};
    EXPECT_EQ(GdipDrawString(g, u"", -1, font_, &rect, nullptr, White()), Ok);
    // The length decides: -1 reads up to the terminator, while 0 draws nothing even though the
    // string has characters.
    EXPECT_EQ(GdipDrawString(g, u"abc", 0, font_, &rect, nullptr, White()), Ok);
    EXPECT_FALSE(InkOf(dib).Any());
    // The box starts with ones, so a width of 0 shows that the call wrote its result.
    GpRectF box{1, 1, 1, 1};
    EXPECT_EQ(GdipMeasureString(g, u"", -1, font_, &rect, nullptr, &box, nullptr, nullptr), Ok);
    EXPECT_EQ(box.Width, 0);
    EXPECT_EQ(GdipDrawString(nullptr, u"a", -1, font_, &rect, nullptr, White()), InvalidParameter);
    EXPECT_EQ(GdipDrawString(g, nullptr, -1, font_, &rect, nullptr, White()), InvalidParameter);
    EXPECT_EQ(GdipDrawString(g, u"a", -1, nullptr, &rect, nullptr, White()), InvalidParameter);
    GpRectF nan{0, 0, std::numeric_limits<REAL>::quiet_NaN(), 10};
    EXPECT_EQ(GdipDrawString(g, u"a", -1, font_, &nan, nullptr, White()), InvalidParameter);
    EXPECT_EQ(GdipMeasureString(g, u"a", -1, font_, &nan, nullptr, &box, nullptr, nullptr), InvalidParameter);
    GdipDeleteGraphics(g);
}
} // namespace

// A string's outline exists wherever its layout rectangle lies, and fills where MeasureString says.
TEST_F(GdiPlusTextTest, StringPathsFillTheMeasuredBoxAtEveryPosition)
{
    struct Case
    {
        const char16_t* text;
        REAL size;
        REAL x, y;
    };
    // The positions include fractions and tops far down the surface. The lowest rectangle ends at
    // y = 240 and the rightmost at x = 180, so all of them fit the 200 by 260 DIB.
    const Case cases[] = {
        {u"4/4", 16, 10, 100}, {u"4/4", 16, 10, 129},  {u"4/4", 16, 10, 141},   {u"4/4", 12, 3.5f, 129.5f},
        {u"12/30", 16, 40, 141}, {u"Wg", 24, 0, 0},    {u"Hx", 9, 17.25f, 183.75f}, {u"1 of 2", 20, 60, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "top " << c.y << " left " << c.x << " size " << c.size);
        GpRectF rect{c.x, c.y, 120, 40};
        GpPath* path = nullptr;
        ASSERT_EQ(GdipCreatePath(FillModeWinding, &path), Ok);
        ASSERT_EQ(GdipAddPathString(path, c.text, -1, family_, FontStyleRegular, c.size, &rect, format_), Ok);
        INT count = 0;
        GdipGetPointCount(path, &count);
        EXPECT_GT(count, 4);

        TestDib dib(200, 260, 32, {}, true);
        GpGraphics* g = nullptr;
        ASSERT_EQ(GdipCreateFromHDC(dib.dc, &g), Ok);
        GpFont* font = nullptr;
        // The unit is pixels so that the measured font has the same size as the path built from
        // c.size; points would give a different box.
        ASSERT_EQ(GdipCreateFont(family_, c.size, FontStyleRegular, UnitPixel, &font), Ok);
        GpRectF box{};
        ASSERT_EQ(GdipMeasureString(g, c.text, -1, font, &rect, format_, &box, nullptr, nullptr), Ok);
        ASSERT_EQ(GdipFillPath(g, White(), path), Ok);
        GdipDeleteFont(font);
        GdipDeleteGraphics(g);
        GdipDeletePath(path);
        Ink ink = InkOf(dib);
        ASSERT_TRUE(ink.Any());
        // One pixel of slack covers the fraction dropped by int() and the soft edge of the glyphs.
        EXPECT_GE(ink.x0, int(box.X) - 1);
        EXPECT_GE(ink.y0, int(box.Y) - 1);
        EXPECT_LE(ink.x1, int(box.X + box.Width) + 1);
        EXPECT_LE(ink.y1, int(box.Y + box.Height) + 1);
        // The glyphs fill most of the measured box, not a corner of it.
        EXPECT_GT(ink.x1 - ink.x0, int(box.Width / 2));
        // The height asks for a third only, because the measured box includes line space above and
        // below the digits and letters.
        EXPECT_GT(ink.y1 - ink.y0, int(box.Height / 3));
    }
}
