/*
 * Draws text on small white bitmaps and judges it by the pixels left there, by the box around the
 * ink or by measured widths. A typical test makes a Canvas, selects a font, sets the modes and
 * colours of the DC, draws, and reads the result back. Expected glyph pixels are not stored;
 * drawings and measurements are compared with each other instead, so both sides of a comparison
 * need the same font and spacing.
 */
#include "GdiTextTestSupport.h"
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/GdiWindowDc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 128);

// Painted white on construction, so that Ink can take whatever is not white as drawn. The right
// and bottom edges of the box are exclusive, and anything drawn in pure white goes unseen.
struct Canvas
{
    TestDib dib;
    explicit Canvas(int bpp, int w = 200, int h = 60) : dib(w, h, bpp) { Clear(dib.dc, w, h, kWhite); }
    RECT Ink() const { return InkBox(dib.dc, dib.width, dib.height, kWhite); }
};

TEST(GdiText, DrawnInkSitsInTheCellTheAlignmentNames)
{
    Canvas c(32);
    SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -16));
    SetBkMode(c.dib.dc, TRANSPARENT);
    SetTextColor(c.dib.dc, kInk);
    TEXTMETRICW tm = {};
    GetTextMetricsW(c.dib.dc, &tm);
    SIZE size = Extent(c.dib.dc, u"Hello");
    ASSERT_TRUE(TextOutW(c.dib.dc, 10, 5, u"Hello", 5));
    RECT ink = c.Ink();
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + size.cx + 1);
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.bottom, 5 + tm.tmAscent);

    struct AlignCase
    {
        UINT align;
        int x, y;
    };
    // Each alignment puts the same cell at (10, 5).
    const AlignCase cases[] = {
        {TA_RIGHT | TA_TOP, 10 + size.cx, 5},
        {TA_CENTER | TA_TOP, 10 + size.cx / 2, 5},
        {TA_LEFT | TA_BASELINE, 10, 5 + tm.tmAscent},
        {TA_LEFT | TA_BOTTOM, 10, 5 + tm.tmHeight},
    };
    for (const AlignCase& a : cases)
    {
        Clear(c.dib.dc, 200, 60, kWhite);
        SetTextAlign(c.dib.dc, a.align);
        TextOutW(c.dib.dc, a.x, a.y, u"Hello", 5);
        RECT moved = c.Ink();
        // TA_CENTER contains the TA_RIGHT bit, so the masked value is compared in full; a test for
        // non-zero would give right-aligned text the tolerance too. Centring needs that pixel
        // because size.cx / 2 drops the half of an odd width: 35 / 2 is 17.
        EXPECT_NEAR(moved.left, ink.left, (a.align & TA_CENTER) == TA_CENTER ? 1 : 0) << a.align;
        EXPECT_EQ(moved.top, ink.top) << a.align;
        EXPECT_EQ(moved.bottom, ink.bottom) << a.align;
    }
}

TEST(GdiText, QuarterTurnedTransformsTurnTheTextWithThem)
{
    // Upright, a long text is wide and flat; turned a quarter about (150, 0) it runs down the
    // canvas, its top towards the right edge.
    Canvas c(32, 200, 200);
    SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -16));
    SetBkMode(c.dib.dc, TRANSPARENT);
    SetTextColor(c.dib.dc, kInk);
    ASSERT_TRUE(TextOutW(c.dib.dc, 10, 0, u"IIIIIIIIIIII", 12));
    RECT upright = c.Ink();
    EXPECT_GT(upright.right - upright.left, upright.bottom - upright.top);

    Clear(c.dib.dc, 200, 200, kWhite);
    int saved = SaveDC(c.dib.dc);
    // SetWorldTransform fails unless the DC is in GM_ADVANCED mode, so the mode is set first. The
    // SaveDC above lets one RestoreDC undo both before the ink is measured.
    SetGraphicsMode(c.dib.dc, GM_ADVANCED);
    // The new x is 150 - y and the new y is x, so the start point (10, 0) goes to (150, 10).
    XFORM turn{0, 1, -1, 0, 150, 0};
    ASSERT_TRUE(SetWorldTransform(c.dib.dc, &turn));
    ASSERT_TRUE(TextOutW(c.dib.dc, 10, 0, u"IIIIIIIIIIII", 12));
    RestoreDC(c.dib.dc, saved);
    RECT turned = c.Ink();
    EXPECT_LT(turned.right - turned.left, turned.bottom - turned.top);
    EXPECT_EQ(turned.bottom - turned.top, upright.right - upright.left);
    EXPECT_EQ(turned.right - turned.left, upright.bottom - upright.top);
    // Logical (x, y) lands at device (150 - y, x).
    EXPECT_EQ(turned.top, upright.left);
    // The box edges swap roles: upright rows 3 to 15 would become columns 135 to 147, so the
    // upright top sets the turned right edge.
    EXPECT_EQ(turned.right, 150 - upright.top);
}

TEST(GdiText, UpdateCpMovesThePositionPastTheText)
{
    Canvas c(24);
    SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -12));
    // The current position of a new DC is (0, 0). With TA_UPDATECP a call draws there and moves it
    // right by the advance of the text, so the second "ab" begins at ab.cx.
    SetTextAlign(c.dib.dc, TA_UPDATECP);
    SIZE ab = Extent(c.dib.dc, u"ab");
    TextOutW(c.dib.dc, 50, 50, u"ab", 2); // x and y are ignored
    TextOutW(c.dib.dc, 0, 0, u"ab", 2);
    SetTextAlign(c.dib.dc, TA_LEFT);
    Canvas expected(24);
    SelectedFont same(expected.dib.dc, MakeLogFont(u"Arial", -12));
    TextOutW(expected.dib.dc, 0, 0, u"abab", 4);
    SIZE abab = Extent(expected.dib.dc, u"abab");
    // Holds only if the pair "ba" gets no kerning; otherwise two separate runs could not match the
    // single one.
    EXPECT_EQ(abab.cx, 2 * ab.cx);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(GetPixel(c.dib.dc, x, y), GetPixel(expected.dib.dc, x, y)) << x << "," << y;
}

TEST(GdiText, BackgroundModesAndOpaqueRectangles)
{
    Canvas c(32);
    SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -12));
    SetBkColor(c.dib.dc, RGB(200, 0, 0));
    SIZE size = Extent(c.dib.dc, u"Cell");
    TextOutW(c.dib.dc, 0, 0, u"Cell", 4); // OPAQUE by default: the cell is filled
    RECT ink = c.Ink();
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.top, 0);
    EXPECT_EQ(ink.right, size.cx);
    EXPECT_EQ(ink.bottom, size.cy);

    Clear(c.dib.dc, 200, 60, kWhite);
    RECT box = {5, 6, 50, 40};
    // With no text the call only fills the box with the background colour. The right and bottom
    // edges are excluded, so the last filled row is 39.
    ASSERT_TRUE(ExtTextOutW(c.dib.dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr)); // the fill idiom
    EXPECT_EQ(c.Ink().left, 5);
    EXPECT_EQ(c.Ink().bottom, 40);
    EXPECT_EQ(GetPixel(c.dib.dc, 20, 20), RGB(200, 0, 0));

    Clear(c.dib.dc, 200, 60, kWhite);
    SetBkMode(c.dib.dc, TRANSPARENT);
    TextOutW(c.dib.dc, 0, 0, u"Cell", 4);
    // The letters do not touch this corner of the cell, so only a background fill could change it.
    EXPECT_EQ(GetPixel(c.dib.dc, 0, 0), kWhite) << "a transparent background is left";
}

TEST(GdiText, ClippedTextStaysInsideItsRectangle)
{
    Canvas c(32);
    SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -20));
    SetBkMode(c.dib.dc, TRANSPARENT);
    RECT clip = {10, 5, 40, 15};
    ExtTextOutW(c.dib.dc, 0, 0, ETO_CLIPPED, &clip, u"WWWWWW", 6, nullptr);
    RECT ink = c.Ink();
    EXPECT_GE(ink.left, clip.left);
    EXPECT_GE(ink.top, clip.top);
    EXPECT_LE(ink.right, clip.right);
    EXPECT_LE(ink.bottom, clip.bottom);
    EXPECT_GT(ink.right, ink.left);
}

// Ink of text drawn everywhere on the DC must stay inside where the DC may draw: the
// application's clip of several rectangles, and for a window DC its origin and visible region.
TEST(GdiText, TextHonoursTheDcClipAndTheWindowOrigin)
{
    Canvas c(32, 200, 60);
    {
        SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -24));
        SetBkMode(c.dib.dc, OPAQUE);
        SetBkColor(c.dib.dc, RGB(200, 0, 0));
        HRGN two = CreateRectRgn(0, 0, 20, 60);
        HRGN right = CreateRectRgn(60, 0, 80, 60);
        // CombineRgn may write into one of its sources. The clip becomes two strips, x from 0 to
        // 20 and from 60 to 80, with a gap between them that must stay white.
        CombineRgn(two, two, right, RGN_OR);
        SelectClipRgn(c.dib.dc, two);
        ExtTextOutW(c.dib.dc, 0, 0, 0, nullptr, u"WWWWWWWWWW", 10, nullptr);
        // The clip must go before the pixels are read: GetPixel returns CLR_INVALID outside the
        // clip region, which would not equal white.
        SelectClipRgn(c.dib.dc, nullptr);
        DeleteObject(two);
        DeleteObject(right);
        for (int x = 20; x < 60; ++x)
            for (int y = 0; y < 60; ++y)
                ASSERT_EQ(GetPixel(c.dib.dc, x, y), kWhite) << "outside the clip at " << x << "," << y;
        EXPECT_NE(GetPixel(c.dib.dc, 5, 5), kWhite);
        EXPECT_NE(GetPixel(c.dib.dc, 65, 5), kWhite);
    }

    Clear(c.dib.dc, 200, 60, kWhite);
    HRGN visible = CreateRectRgn(100, 10, 150, 40);
    // The window DC draws into the same bitmap with its origin at (100, 10). The visible region is
    // given in bitmap coordinates, not relative to that origin.
    HDC window = CreateWindowSurfaceDC(c.dib.bitmap, POINT{100, 10}, visible);
    ASSERT_NE(window, nullptr);
    {
        SelectedFont font(window, MakeLogFont(u"Arial", -24));
        SetBkMode(window, OPAQUE);
        SetBkColor(window, RGB(200, 0, 0));
        // With the origin added this covers (0, 0) to (200, 60), the whole bitmap. The fill
        // reaches every visible pixel, so the ink box must equal the visible region exactly.
        RECT all = {-100, -10, 100, 50};
        ExtTextOutW(window, -50, 0, ETO_OPAQUE, &all, u"WWWWWWWWWW", 10, nullptr);
    }
    DeleteDC(window);
    DeleteObject(visible);
    RECT ink = c.Ink();
    EXPECT_EQ(ink.left, 100);
    EXPECT_EQ(ink.top, 10);
    EXPECT_EQ(ink.right, 150);
    EXPECT_EQ(ink.bottom, 40);
}

// The dialog fonts are small and anti-aliased; their glyphs must reach the target on a
// transparent background as well as an opaque one.
TEST(GdiText, SmallDialogFontsLeaveInk)
{
    struct Case
    {
        const char* name;
        const char16_t* face;
        LONG height;
    };
    const Case cases[] = {{"stock DEFAULT_GUI_FONT", nullptr, 0},
                          {"MS Shell Dlg -11", u"MS Shell Dlg", -11},
                          {"MS Shell Dlg 2 -12", u"MS Shell Dlg 2", -12},
                          {"Tahoma -8", u"Tahoma", -8}};
    for (const Case& k : cases)
        for (int mode : {TRANSPARENT, OPAQUE})
        {
            Canvas c(32);
            LOGFONTW lf = MakeLogFont(k.face ? k.face : u"", k.height);
            HFONT made = k.face ? CreateFontIndirectW(&lf) : nullptr;
            HGDIOBJ previous = SelectObject(c.dib.dc, made ? made : GetStockObject(DEFAULT_GUI_FONT));
            // The background colour keeps its white default, so opaque mode fills the cell without
            // adding ink and the box still measures the letters alone.
            SetBkMode(c.dib.dc, mode);
            SetTextColor(c.dib.dc, RGB(0, 0, 0));
            TextOutW(c.dib.dc, 2, 2, u"Hello", 5);
            RECT ink = c.Ink();
            EXPECT_GT(ink.right, ink.left) << k.name << (mode == TRANSPARENT ? " transparent" : " opaque");
            // A created font has to leave the DC before it is deleted. The stock font was not
            // created here and is not deleted.
            SelectObject(c.dib.dc, previous);
            if (made)
                DeleteObject(made);
        }
}

TEST(GdiText, SpacingArrayAndCharacterExtraSetTheAdvances)
{
    Canvas c(32);
    SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -12));
    SIZE plain = Extent(c.dib.dc, u"abc");
    SetTextCharacterExtra(c.dib.dc, 3);
    // The extra is added after each of the three letters, the last one too: 3 * 3 = 9.
    EXPECT_EQ(Extent(c.dib.dc, u"abc").cx, plain.cx + 9);
    SetTextCharacterExtra(c.dib.dc, 0);

    INT fit = 0, ends[3] = {};
    SIZE size = {};
    // The limit is one pixel short of the full width, so only two letters fit. It does not cut
    // ends short, which is still filled for the third letter.
    ASSERT_TRUE(GetTextExtentExPointW(c.dib.dc, u"abc", 3, plain.cx - 1, &fit, ends, &size));
    EXPECT_EQ(fit, 2);
    EXPECT_EQ(ends[2], plain.cx);
    EXPECT_LT(ends[0], ends[1]);

    // Letters 30 pixels apart: the ink of the second starts 30 pixels after the first.
    SetBkMode(c.dib.dc, TRANSPARENT);
    const INT dx[2] = {30, 30};
    ExtTextOutW(c.dib.dc, 0, 0, 0, nullptr, u"ll", 2, dx);
    RECT ink = c.Ink();
    Clear(c.dib.dc, 200, 60, kWhite);
    TextOutW(c.dib.dc, 0, 0, u"l", 1);
    RECT single = c.Ink();
    // Both drawings end in the same letter, one starting at 30 and one at 0, so their right edges
    // differ by the first entry of dx.
    EXPECT_EQ(ink.right - single.right, 30);
}

// Lines are kept once laid out: the same text in another size, with an extra or drawn again after
// other lines measures and draws as it did when first laid out.
TEST(GdiText, LinesLaidOutAgainMatchTheirFirstLayout)
{
    Canvas c(32, 300, 60);
    SetBkMode(c.dib.dc, TRANSPARENT);
    const std::u16string text = u"Kept lines";
    const int len = static_cast<int>(text.size());
    SelectedFont small(c.dib.dc, MakeLogFont(u"Arial", -12));
    const SIZE first = Extent(c.dib.dc, text.c_str());
    TextOutW(c.dib.dc, 0, 0, text.c_str(), len);
    const RECT firstInk = c.Ink();
    {
        SelectedFont large(c.dib.dc, MakeLogFont(u"Arial", -24));
        EXPECT_GT(Extent(c.dib.dc, text.c_str()).cx, first.cx);
    }
    SetTextCharacterExtra(c.dib.dc, 2);
    // Ten characters with 2 pixels each add 20 to the width.
    EXPECT_EQ(Extent(c.dib.dc, text.c_str()).cx, first.cx + 2 * len);
    SetTextCharacterExtra(c.dib.dc, 0);
    // Fifty different lines of 11 to 60 characters come in between, so the first layout may have
    // to be rebuilt, with the same result.
    for (int i = 0; i < 50; ++i)
        Extent(c.dib.dc, (u"other line " + std::u16string(i, u'x')).c_str());
    EXPECT_EQ(Extent(c.dib.dc, text.c_str()).cx, first.cx);
    Clear(c.dib.dc, 300, 60, kWhite);
    TextOutW(c.dib.dc, 0, 0, text.c_str(), len);
    const RECT again = c.Ink();
    EXPECT_EQ(again.left, firstInk.left);
    EXPECT_EQ(again.right, firstInk.right);
    EXPECT_EQ(again.bottom, firstInk.bottom);
}

TEST(GdiText, RightToLeftTextIsDrawnFromTheRight)
{
    Canvas c(24);
    SelectedFont font(c.dib.dc, MakeLogFont(u"Tahoma", -20));
    SetBkMode(c.dib.dc, TRANSPARENT);
    const char16_t hebrew[] = u"\u05D0\u05D1\u05D2"; // alef bet gimel
    SIZE whole = Extent(c.dib.dc, hebrew);
    SIZE alef = Extent(c.dib.dc, u"\u05D0");
    TextOutW(c.dib.dc, 0, 0, hebrew, 3);
    Canvas alone(24);
    SelectedFont same(alone.dib.dc, MakeLogFont(u"Tahoma", -20));
    SetBkMode(alone.dib.dc, TRANSPARENT);
    // Alef is drawn alone where it should stand in the full word: at the total width less its own
    // advance.
    TextOutW(alone.dib.dc, whole.cx - alef.cx, 0, u"\u05D0", 1);
    // The first letter in reading order is the rightmost one.
    RECT a = alone.Ink();
    // An empty box would skip the loops below and let the test pass without comparing a pixel.
    ASSERT_GT(a.right, a.left);
    for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x)
            ASSERT_EQ(GetPixel(c.dib.dc, x, y), GetPixel(alone.dib.dc, x, y)) << x << "," << y;

    // Mixed text: the Latin word stays left of the Hebrew that follows it in a left-to-right line.
    Clear(c.dib.dc, 200, 60, kWhite);
    const char16_t mixed[] = u"ab \u05D0\u05D1";
    SIZE latin = Extent(c.dib.dc, u"ab ");
    INT ends[5] = {};
    SIZE size = {};
    // With a null fit pointer the limit of 0 is ignored and all five ends are filled. They follow
    // the order of the string, so ends[2] closes the Latin part with its space and ends[4] the
    // whole line.
    GetTextExtentExPointW(c.dib.dc, mixed, 5, 0, nullptr, ends, &size);
    EXPECT_EQ(ends[2], latin.cx);
    EXPECT_EQ(size.cx, ends[4]);
}

TEST(GdiText, SameTextOnEveryDirectDepth)
{
    Canvas c24(24), c32(32);
    for (Canvas* c : {&c24, &c32})
    {
        SelectedFont font(c->dib.dc, MakeLogFont(u"Arial", -14));
        SetBkMode(c->dib.dc, TRANSPARENT);
        SetTextColor(c->dib.dc, RGB(10, 120, 230));
        TextOutW(c->dib.dc, 3, 3, u"Same on both depths", 19);
    }
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(GetPixel(c24.dib.dc, x, y), GetPixel(c32.dib.dc, x, y)) << x << "," << y;
    // Two blank canvases would also match, so some ink is required.
    EXPECT_NE(c24.Ink().right, 0);
}

TEST(GdiText, IndexedAndHighColourTargetsTakeTheText)
{
    // Canvas passes no colours, so 1, 4 and 8 bits get the grey table, which starts at black and
    // ends at white. Black text on white is therefore exact at these depths, as it is at 16 bits.
    for (int bpp : {1, 4, 8, 16})
    {
        SCOPED_TRACE(bpp);
        Canvas c(bpp);
        SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -14));
        SetBkMode(c.dib.dc, TRANSPARENT);
        SetTextColor(c.dib.dc, RGB(0, 0, 0));
        TextOutW(c.dib.dc, 3, 3, u"Depth", 5);
        RECT ink = c.Ink();
        EXPECT_GT(ink.right, ink.left);
        bool black = false;
        for (int y = ink.top; y < ink.bottom; ++y)
            for (int x = ink.left; x < ink.right; ++x)
                black = black || GetPixel(c.dib.dc, x, y) == RGB(0, 0, 0);
        EXPECT_TRUE(black);
    }
}

TEST(GdiText, NonAntialiasedQualityIsMonochrome)
{
    // Draws black text on white at the given quality and returns how many pixels are neither
    // colour. Such pixels come from smoothing, so 0 means hard edges.
    auto greys = [](BYTE quality)
    {
        Canvas c(32);
        SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -15, FW_NORMAL, quality));
        SetBkMode(c.dib.dc, TRANSPARENT);
        SetTextColor(c.dib.dc, RGB(0, 0, 0));
        TextOutW(c.dib.dc, 2, 2, u"Quality of edges", 16);
        int partial = 0, ink = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
            {
                COLORREF p = GetPixel(c.dib.dc, x, y);
                ink += p != kWhite;
                partial += p != kWhite && p != RGB(0, 0, 0);
            }
        // A blank canvas would also give 0 partial pixels, so the ink is checked for each quality.
        EXPECT_GT(ink, 50);
        return partial;
    };
    EXPECT_EQ(greys(NONANTIALIASED_QUALITY), 0);
    EXPECT_GT(greys(ANTIALIASED_QUALITY), 0);
    EXPECT_GT(greys(CLEARTYPE_QUALITY), 0);
}

TEST(GdiText, UnderlineAndStrikeOutSpanTheText)
{
    Canvas c(32);
    LOGFONTW lf = MakeLogFont(u"Arial", -16);
    lf.lfUnderline = 1;
    SelectedFont font(c.dib.dc, lf);
    SetBkMode(c.dib.dc, TRANSPARENT);
    // The two spaces leave the middle of the text without a letter, so a mark at size.cx / 2 can
    // only be the line.
    SIZE size = Extent(c.dib.dc, u"a  b");
    TextOutW(c.dib.dc, 0, 0, u"a  b", 4);
    TEXTMETRICW tm = {};
    GetTextMetricsW(c.dib.dc, &tm);
    int row = -1;
    for (int y = tm.tmAscent; y < tm.tmHeight && row < 0; ++y)
        if (GetPixel(c.dib.dc, size.cx / 2, y) != kWhite)
            row = y;
    ASSERT_GE(row, 0) << "the gap between the letters is underlined";
    EXPECT_NE(GetPixel(c.dib.dc, 0, row), kWhite);
    EXPECT_NE(GetPixel(c.dib.dc, size.cx - 1, row), kWhite);
    EXPECT_EQ(GetPixel(c.dib.dc, size.cx, row), kWhite);
}

TEST(GdiText, HostileTextIsMeasuredAndDrawnSafely)
{
    Canvas c(32);
    SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -12));
    const std::u16string cases[] = {
        u"a\xD800z",             // lone high surrogate
        u"a\xDC00z",             // lone low surrogate
        u"\xD83D",               // a high surrogate that ends the text
        u"\U0010FFFD\U000E0FFF", // private and unassigned code points
        u"\x0378\xFFFF",         // unassigned in the basic plane
        u"\U0001F600",           // a pair the face lacks
    };
    for (const std::u16string& text : cases)
    {
        SIZE size = Extent(c.dib.dc, text);
        EXPECT_GT(size.cx, 0);
        // Ends are counted per UTF-16 unit, not per code point: the longest case has two code
        // points in four units, within the eight entries.
        INT ends[8] = {};
        SIZE s2;
        ASSERT_TRUE(GetTextExtentExPointW(c.dib.dc, text.data(), int(text.size()), 1000, nullptr, ends, &s2));
        EXPECT_EQ(ends[text.size() - 1], size.cx);
        EXPECT_TRUE(TextOutW(c.dib.dc, 0, 0, text.data(), int(text.size())));
    }
    std::u16string huge(300000, u'x');
    SIZE size = Extent(c.dib.dc, huge);
    // Even at one pixel a letter this line passes 65535, so positions held in 16 bits would wrap
    // and miss the product.
    EXPECT_EQ(size.cx, 300000 * Extent(c.dib.dc, u"x").cx);
    EXPECT_TRUE(TextOutW(c.dib.dc, -5000, 0, huge.data(), int(huge.size())));

    // Spacing arrays and extras of any size: the positions stay bounded instead of overflowing.
    const INT giant[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX};
    EXPECT_TRUE(ExtTextOutW(c.dib.dc, 0, 0, 0, nullptr, u"abcd", 4, giant));
    SetTextCharacterExtra(c.dib.dc, INT32_MAX);
    EXPECT_TRUE(TextOutW(c.dib.dc, 0, 0, u"abcd", 4));
    SetTextCharacterExtra(c.dib.dc, 0);

    SIZE out;
    EXPECT_FALSE(GetTextExtentPoint32W(c.dib.dc, nullptr, 3, &out));
    EXPECT_FALSE(GetTextExtentPoint32W(c.dib.dc, u"abc", -1, &out));
    EXPECT_FALSE(GetTextExtentPoint32W(c.dib.dc, u"abc", 3, nullptr));
    // A null text is accepted with a count of 0 and measures as empty; with a count of 3 it is
    // refused above.
    EXPECT_TRUE(GetTextExtentPoint32W(c.dib.dc, nullptr, 0, &out));
    EXPECT_EQ(out.cx, 0);
    EXPECT_FALSE(TextOutW(c.dib.dc, 0, 0, u"abc", -1));
    EXPECT_FALSE(TextOutW(nullptr, 0, 0, u"abc", 3));
    EXPECT_FALSE(ExtTextOutW(nullptr, 0, 0, 0, nullptr, u"abc", 3, nullptr));
}

TEST(GdiText, GiantFontsDrawWithinBoundedMemory)
{
    Canvas c(32);
    SelectedFont font(c.dib.dc, MakeLogFont(u"Arial", -100000));
    EXPECT_TRUE(TextOutW(c.dib.dc, 0, 0, u"Wg", 2));
    SIZE size = Extent(c.dib.dc, u"Wg");
    // W is nearly as wide as the font is high, so at the full height the pair would measure far
    // more than 10000. The range requires a size that is capped but still large.
    EXPECT_GT(size.cx, 1000);
    EXPECT_LT(size.cx, 10000);
}
} // namespace

namespace
{
// Decoders and the interface thread draw text at once: every thread renders through the same
// cached faces and must get the picture one thread alone gets.
TEST(GdiText, ThreadsDrawingTheSameFontAgreeWithOneThread)
{
    // Each call owns its bitmap, DC and font object and writes only to the vector it is given, so
    // the threads share nothing here beyond what the text code keeps.
    auto render = [](std::vector<COLORREF>& pixels)
    {
        TestDib dib(160, 40, 32);
        Clear(dib.dc, 160, 40, RGB(255, 255, 255));
        SelectedFont font(dib.dc, MakeLogFont(u"Verdana", -17, FW_BOLD));
        SetBkMode(dib.dc, TRANSPARENT);
        TextOutW(dib.dc, 1, 1, u"Threads 0123456789", 18);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 160; ++x)
                pixels.push_back(GetPixel(dib.dc, x, y));
    };
    // All six vectors exist before the first thread starts; growing the outer vector later could
    // move them away from the references the threads hold.
    std::vector<std::vector<COLORREF>> results(6);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back(render, std::ref(r));
    for (auto& t : threads)
        t.join();
    std::vector<COLORREF> alone;
    render(alone);
    for (const auto& r : results)
        EXPECT_EQ(r, alone);
}
} // namespace
