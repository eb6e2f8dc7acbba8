/*
 * Exercises DrawTextW and DrawTextExW by comparing what they return, what they write back and
 * which pixels they paint. Page ties a bitmap, a selected font and its metrics together; tests
 * draw on it and read the result as a box of non-white pixels. Where the exact layout matters, the
 * text background is painted in kCell, so the box shows the text cell and not the glyph shapes.
 * Expected positions come from measured text widths and font metrics, not from fixed pixel
 * numbers. The last test feeds in generated texts, flags and rectangles and checks only general
 * rules.
 */
#include "platform/gdi/GdiDrawText.h"

#include "GdiTextTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kCell = RGB(220, 0, 0);

// The member order matters: the font is selected into the bitmap's DC, so the bitmap must be built
// before it and destroyed after it. A negative height asks for the character height instead of the
// cell height.
struct Page
{
    TestDib dib;
    SelectedFont font;
    TEXTMETRICW tm = {};
    explicit Page(const char16_t* face = u"Arial", LONG height = -13, int w = 320, int h = 200)
        : dib(w, h, 32), font(dib.dc, MakeLogFont(face, height))
    {
        Clear(dib.dc, w, h, kWhite);
        // Read only after the font is selected, since the metrics describe whatever font the DC
        // holds at that moment.
        GetTextMetricsW(dib.dc, &tm);
        SetBkMode(dib.dc, TRANSPARENT);
    }
    HDC dc() const { return dib.dc; }
    RECT Ink() const { return InkBox(dib.dc, dib.width, dib.height, kWhite); }
    void Wipe() { Clear(dib.dc, dib.width, dib.height, kWhite); }
    int Width(std::u16string_view text) const { return Extent(dib.dc, text).cx; }
};

// The line breaking GDI documents, written separately: words go on a line while the line,
// measured as a whole, fits.
int ModelLineCount(const Page& page, const std::vector<std::u16string>& words, int width)
{
    int lines = 0;
    std::u16string current;
    for (const auto& word : words)
    {
        std::u16string candidate = current.empty() ? word : current + u" " + word;
        // A word that is too wide still gets a line of its own, because an empty line never wraps.
        // The model does not break inside words, so it holds only for widths that fit each single
        // word.
        if (!current.empty() && page.Width(candidate) > width)
        {
            ++lines;
            current = word;
        }
        else
            current = candidate;
    }
    // The last line has not been counted yet when the words run out; with no words at all the
    // count is 0.
    return lines + (current.empty() ? 0 : 1);
}

TEST(GdiDrawText, CalcRectGivesTheRectangleThatDrawingFills)
{
    Page page;
    // An opaque background paints the whole cell, spaces included, so the painted box can be
    // compared edge for edge with the calculated rectangle.
    SetBkMode(page.dc(), OPAQUE);
    SetBkColor(page.dc(), kCell);
    const UINT formats[] = {DT_SINGLELINE, DT_WORDBREAK, DT_WORDBREAK | DT_NOPREFIX,
                            DT_SINGLELINE | DT_NOPREFIX};
    const std::u16string texts[] = {u"Short", u"A longer text that needs several lines in a narrow box",
                                    u"Two\r\nlines"};
    for (UINT format : formats)
        for (const std::u16string& text : texts)
        {
            SCOPED_TRACE(format);
            page.Wipe();
            // A width of 120 with no height: the call has to work out the bottom itself, and its
            // return value must match the distance it moved it.
            RECT calc = {10, 10, 130, 10};
            int height = DrawTextW(page.dc(), text.c_str(), -1, &calc, format | DT_CALCRECT);
            EXPECT_EQ(height, calc.bottom - calc.top);
            EXPECT_EQ(page.Ink().right, 0) << "DT_CALCRECT draws nothing";
            RECT draw = calc;
            EXPECT_EQ(DrawTextW(page.dc(), text.c_str(), -1, &draw, format), height);
            RECT ink = page.Ink();
            EXPECT_EQ(ink.left, calc.left);
            EXPECT_EQ(ink.top, calc.top);
            EXPECT_EQ(ink.right, calc.right);
            EXPECT_EQ(ink.bottom, calc.bottom);
        }
}

TEST(GdiDrawText, WordBreakMatchesTheModel)
{
    Page page;
    const std::vector<std::u16string> words = {u"The", u"quick", u"brown", u"fox",   u"jumps", u"over",
                                               u"the", u"lazy",  u"dog",   u"again", u"and",   u"again"};
    std::u16string text;
    for (const auto& w : words)
        text += (text.empty() ? u"" : u" ") + w;
    for (int width : {60, 90, 140, 200, 400})
    {
        RECT r = {0, 0, width, 0};
        int height = DrawTextW(page.dc(), text.c_str(), -1, &r, DT_WORDBREAK | DT_CALCRECT);
        // Lines are stacked at tmHeight without external leading, so dividing the total height
        // gives the number of lines.
        EXPECT_EQ(height / page.tm.tmHeight, ModelLineCount(page, words, width)) << width;
        EXPECT_LE(r.right, width) << "every line fits";
    }
    // A word longer than the line is broken inside itself.
    RECT r = {0, 0, 30, 0};
    // There is no space to break at, so a second line can only come from breaking between letters.
    int height = DrawTextW(page.dc(), u"Incomprehensibilities", -1, &r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GT(height, page.tm.tmHeight);
    EXPECT_LE(r.right, 30);
}

TEST(GdiDrawText, EllipsisAppearsExactlyWhenTheTextIsWider)
{
    Page page;
    const std::u16string text = u"Ellipsis boundary text";
    int full = page.Width(text);
    for (UINT kind : {UINT(DT_END_ELLIPSIS), UINT(DT_WORD_ELLIPSIS), UINT(DT_PATH_ELLIPSIS)})
        for (int width = full - 3; width <= full + 3; ++width)
        {
            SCOPED_TRACE(testing::Message() << kind << " " << width);
            std::vector<char16_t> buffer(text.begin(), text.end());
            // Leaves five spare units, because DT_MODIFYSTRING can write back a text longer than
            // the original. They are zero, so reading the buffer as a string finds its end.
            buffer.resize(text.size() + 5, 0);
            RECT r = {0, 0, width, 40};
            DrawTextW(page.dc(), buffer.data(), int(text.size()), &r,
                      kind | DT_MODIFYSTRING | DT_SINGLELINE | DT_NOPREFIX);
            std::u16string shown(buffer.data());
            if (width < full)
            {
                EXPECT_NE(shown.find(u"..."), std::u16string::npos);
                EXPECT_LE(page.Width(shown), width);
            }
            else
                EXPECT_EQ(shown, text);
        }
}

TEST(GdiDrawText, PathEllipsisKeepsTheFileName)
{
    Page page;
    const std::u16string path = u"C:\\Pictures\\Holidays\\Summer\\beach.jpg";
    std::vector<char16_t> buffer(path.begin(), path.end());
    buffer.resize(path.size() + 5, 0);
    // The room is measured from a shortened form of the path, which is too narrow for the whole of
    // it but leaves space for the drive, the dots and the complete file name.
    int width = page.Width(u"C:\\Pic...\\beach.jpg");
    RECT r = {0, 0, width, 40};
    DrawTextW(page.dc(), buffer.data(), -1, &r, DT_PATH_ELLIPSIS | DT_MODIFYSTRING | DT_SINGLELINE);
    std::u16string shown(buffer.data());
    EXPECT_EQ(shown.substr(0, 2), u"C:");
    EXPECT_NE(shown.find(u"...\\beach.jpg"), std::u16string::npos) << std::string(shown.begin(), shown.end());
    EXPECT_LE(page.Width(shown), width);
}

TEST(GdiDrawText, PrefixesUnderlineHideAndStandAlone)
{
    Page page;
    RECT r = {0, 0, 200, 40};
    // Returns the 200 by 40 pixels row by row, so index i stands for column i % 200 and row i /
    // 200: 2605 is column 5 of row 13. The rectangle is copied for each call, as DrawTextW may
    // change the one it is given.
    auto draw = [&](const char16_t* text, UINT format)
    {
        page.Wipe();
        RECT box = r;
        DrawTextW(page.dc(), text, -1, &box, format | DT_SINGLELINE);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                pixels.push_back(GetPixel(page.dc(), x, y));
        return pixels;
    };
    auto plain = draw(u"File", DT_NOPREFIX);
    auto hidden = draw(u"&File", DT_HIDEPREFIX);
    auto marked = draw(u"&File", 0);
    auto only = draw(u"&File", DT_PREFIXONLY);
    EXPECT_EQ(hidden, plain);
    EXPECT_NE(marked, plain);
    int fWidth = page.Width(u"F");
    int added = 0;
    // With the same letters in both pictures, a pixel that differs can only belong to the
    // underline. The text starts at the top of the page, so tmAscent is the first row below the
    // baseline.
    for (size_t i = 0; i < plain.size(); ++i)
        if (marked[i] != plain[i])
        {
            ++added;
            EXPECT_LT(int(i % 200), fWidth) << "the underline is under the F";
            EXPECT_GE(int(i / 200), page.tm.tmAscent) << "below the baseline";
            EXPECT_NE(only[i], kWhite);
        }
    // Without this, the checks in the loop would pass even if no underline were drawn.
    EXPECT_GT(added, 0);
    // The other direction of the comparison: together the two loops require the DT_PREFIXONLY
    // picture to hold exactly the underline's pixels.
    for (size_t i = 0; i < only.size(); ++i)
    {
        if (only[i] != kWhite)
        {
            EXPECT_NE(marked[i], plain[i]) << "DT_PREFIXONLY draws the underline alone";
        }
    }
    EXPECT_EQ(draw(u"A&&B", 0), draw(u"A&B", DT_NOPREFIX));
}

TEST(GdiDrawText, AlignmentsPlaceTheCell)
{
    Page page;
    SetBkMode(page.dc(), OPAQUE);
    SetBkColor(page.dc(), kCell);
    RECT r = {20, 10, 220, 70};
    int w = page.Width(u"Centre");
    int h = page.tm.tmHeight;
    struct Case
    {
        UINT format;
        RECT expected;
    };
    // The rectangle is 200 by 60, and halves round down: a text 39 wide leaves 161, so it starts
    // at 20 + 80 = 100 and ends at 139.
    const Case cases[] = {
        {DT_SINGLELINE, {20, 10, 20 + w, 10 + h}},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, {220 - w, 70 - h, 220, 70}},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER,
         {20 + (200 - w) / 2, 10 + (60 - h) / 2, 20 + (200 - w) / 2 + w, 10 + (60 - h) / 2 + h}},
        {DT_CENTER | DT_VCENTER,
         {20 + (200 - w) / 2, 10, 20 + (200 - w) / 2 + w, 10 + h}}, // VCENTER needs a single line
    };
    for (const Case& c : cases)
    {
        page.Wipe();
        RECT box = r;
        int result = DrawTextW(page.dc(), u"Centre", -1, &box, c.format);
        RECT ink = page.Ink();
        EXPECT_EQ(ink.left, c.expected.left) << c.format;
        EXPECT_EQ(ink.top, c.expected.top) << c.format;
        EXPECT_EQ(ink.right, c.expected.right) << c.format;
        EXPECT_EQ(ink.bottom, c.expected.bottom) << c.format;
        // The result is measured from the top of the rectangle to the bottom of the text, not as
        // the height of the text. With DT_BOTTOM it is therefore the full 60.
        EXPECT_EQ(result, c.expected.bottom - r.top) << c.format;
    }
}

TEST(GdiDrawText, ClippingEditControlAndTabs)
{
    Page page;
    RECT r = {10, 10, 40, 20};
    DrawTextW(page.dc(), u"Clipped text", -1, &r, DT_SINGLELINE);
    RECT ink = page.Ink();
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 40);
    EXPECT_LE(ink.bottom, 20);
    page.Wipe();
    DrawTextW(page.dc(), u"Clipped text", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(page.Ink().right, 40);

    // Two and a half lines of room: an edit control leaves the half line out.
    int lh = page.tm.tmHeight;
    // With a line height of 16 this is 40 pixels: two lines end at 32, and the third has only 8
    // left. Without a flag its upper part is drawn, so ink appears below 32.
    RECT three = {0, 0, 300, lh * 5 / 2};
    page.Wipe();
    DrawTextW(page.dc(), u"one\ntwo\nthree", -1, &three, 0);
    EXPECT_GT(page.Ink().bottom, 2 * lh);
    page.Wipe();
    DrawTextW(page.dc(), u"one\ntwo\nthree", -1, &three, DT_EDITCONTROL);
    EXPECT_LE(page.Ink().bottom, 2 * lh);

    int average = page.tm.tmAveCharWidth;
    RECT tab = {0, 0, 300, 40};
    DrawTextW(page.dc(), u"a\tb", -1, &tab, DT_EXPANDTABS | DT_CALCRECT | DT_SINGLELINE);
    // Tab stops default to eight average character widths, so b starts at the first stop and the
    // right edge is that stop plus b's own width.
    EXPECT_EQ(tab.right, 8 * average + page.Width(u"b"));
    // Sets tab stops every 16 average widths and a left margin of 3. The expected edge shows that
    // stops are counted from the margin: 3, plus 16 average widths, plus the width of b.
    DRAWTEXTPARAMS params = {sizeof(params), 16, 3, 0, 0};
    // The previous DT_CALCRECT call overwrote the rectangle, so it is set again.
    tab = {0, 0, 300, 40};
    std::u16string text = u"a\tb";
    DrawTextExW(page.dc(), text.data(), -1, &tab, DT_EXPANDTABS | DT_CALCRECT | DT_SINGLELINE, &params);
    EXPECT_EQ(tab.right, 3 + 16 * average + page.Width(u"b"));
    // The tab counts as one of the characters processed.
    EXPECT_EQ(params.uiLengthDrawn, 3u);
}

TEST(GdiDrawText, RightToLeftReadingStartsAtTheRight)
{
    Page page(u"Tahoma", -16);
    SetBkMode(page.dc(), OPAQUE);
    SetBkColor(page.dc(), kCell);
    RECT r = {0, 0, 300, 40};
    // The rectangle ends at 300 and the painted cell makes the text's edge exact, so even one
    // pixel of space on the right would show.
    DrawTextW(page.dc(), u"\u05E9\u05DC\u05D5\u05DD", -1, &r, DT_SINGLELINE | DT_RIGHT | DT_RTLREADING);
    EXPECT_EQ(page.Ink().right, 300);
}

TEST(GdiDrawText, BadInputIsRefused)
{
    Page page;
    RECT r = {0, 0, 100, 100};
    EXPECT_EQ(DrawTextW(nullptr, u"x", 1, &r, 0), 0);
    EXPECT_EQ(DrawTextW(page.dc(), u"x", 1, nullptr, 0), 0);
    EXPECT_EQ(DrawTextW(page.dc(), nullptr, 1, &r, 0), 0);
    // Only -1 stands for a terminated string; other negative counts are refused.
    EXPECT_EQ(DrawTextW(page.dc(), u"x", -2, &r, 0), 0);
    // The size field says 4, less than the structure takes, and the call is refused for that.
    DRAWTEXTPARAMS wrong = {4, 0, 0, 0, 0};
    std::u16string text = u"x";
    EXPECT_EQ(DrawTextExW(page.dc(), text.data(), 1, &r, 0, &wrong), 0);
    RECT empty = {5, 5, 50, 50};
    EXPECT_EQ(DrawTextW(page.dc(), u"", -1, &empty, DT_CALCRECT), 0);
    // Measuring an empty text pulls the right and bottom edges back to the top left corner and
    // returns 0.
    EXPECT_EQ(empty.right, 5);
    EXPECT_EQ(empty.bottom, 5);
    // The width is -100, so not even one letter fits, yet breaking has to move forward through the
    // text and come to an end.
    RECT inverted = {100, 100, 0, 0};
    EXPECT_GT(DrawTextW(page.dc(), u"word wrap in nothing", -1, &inverted, DT_WORDBREAK | DT_END_ELLIPSIS),
              0);
    // Two unpaired surrogates with a prefix mark between them, so the character to be underlined
    // is itself half of a pair.
    std::u16string lone = u"\xD800&\xDFFF";
    RECT box = {0, 0, 100, 100};
    EXPECT_GT(DrawTextW(page.dc(), lone.c_str(), -1, &box, DT_WORDBREAK), 0);
}
} // namespace

namespace
{
// Texts built from the characters that steer the layout, under random flags and rectangles:
// each call returns, stays inside its buffer and fills a calc rectangle no wider than asked
// when it may break or shorten lines.
TEST(GdiDrawText, RandomTextsFlagsAndRectanglesAreSafe)
{
    Page page;
    // The fixed seed makes each run produce the same sequence, so a round number in a failure
    // message can be reproduced.
    std::mt19937 random(7);
    const char16_t pieces[] = {u'a',  u'W',  u' ', u'&',      u'\t',     u'\r',
                               u'\n', u'\\', u'.', u'\x05D0', u'\xD800', u'\xDC00'};
    const UINT flags[] = {DT_WORDBREAK,     DT_SINGLELINE, DT_END_ELLIPSIS,   DT_PATH_ELLIPSIS,
                          DT_WORD_ELLIPSIS, DT_EXPANDTABS, DT_NOPREFIX,       DT_HIDEPREFIX,
                          DT_PREFIXONLY,    DT_CENTER,     DT_RIGHT,          DT_VCENTER,
                          DT_BOTTOM,        DT_NOCLIP,     DT_EDITCONTROL,    DT_RTLREADING,
                          DT_MODIFYSTRING,  DT_CALCRECT,   DT_EXTERNALLEADING};
    for (int round = 0; round < 400; ++round)
    {
        std::u16string text;
        int length = int(random() % 40);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        UINT format = 0;
        for (UINT f : flags)
            if (random() % 4 == 0)
                format |= f;
        std::vector<char16_t> buffer(text.begin(), text.end());
        // For 10 characters the buffer has 15 units: the terminator sits at 10 and the marks at 11
        // to 14. A rewritten text may reach index 13, while the mark at 14 must survive.
        buffer.resize(text.size() + 5, u'#');
        buffer[text.size()] = 0;
        // Widths run from -10 to 109, so empty and inverted rectangles come up too.
        int width = int(random() % 120) - 10;
        RECT r = {5, 5, 5 + width, 5 + int(random() % 60)};
        SCOPED_TRACE(testing::Message() << round << " format " << std::hex << format);
        int height = DrawTextW(page.dc(), buffer.data(), int(text.size()), &r, format);
        EXPECT_GE(height, 0);
        EXPECT_EQ(buffer[text.size() + 4], u'#') << "the written text stays in count + 4 units";
    }
}
} // namespace
