/*
 * Checks the status bar control: its placement and part rectangles, the texts and drawing types of
 * its parts, simple mode, click notifications and the refusal of bad arguments. The tests talk to
 * the bar through window messages and compare the replies with values worked out from the parent's
 * 400 by 300 client area and the bar's font. What the bar tells its parent is read from the
 * message log or caught by a hook on ParentLog. Size changes need care with order, since a new
 * font or minimum height is followed by WM_SIZE before the height is checked.
 */
#include "ControlTestSupport.h"

namespace cctest
{
namespace
{
class StatusBarTest : public ControlTest
{
protected:
    // Position and size are left at zero because the bar places itself along the parent's bottom
    // edge. The id 7 comes back in wParam and CtlID of the messages to the parent.
    HWND MakeBar(DWORD style = 0)
    {
        return Make(STATUSCLASSNAMEW, u"ready", style, 0, 0, 0, 0, 7);
    }
    static int Height(HWND bar)
    {
        RECT r{};
        GetWindowRect(bar, &r);
        return r.bottom - r.top;
    }
    // Measures the font independently of the bar. A null font stands for DEFAULT_GUI_FONT, and the
    // old font is selected back before the DC is deleted.
    static int FontHeight(HFONT font)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        DeleteDC(dc);
        return tm.tmHeight;
    }
};

TEST_F(StatusBarTest, SitsAtTheParentsBottomWithPartsRectanglesAt96And144Dpi)
{
    struct Case
    {
        UINT dpi;
    } cases[] = {{96}, {144}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dpi);
        // What the program does at a DPI: a font of that DPI and part edges scaled by it.
        HFONT font = CreateFontW(-static_cast<int>(9 * c.dpi / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                                 u"Segoe UI");
        HWND bar = MakeBar(SBARS_SIZEGRIP);
        SendMessageW(bar, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(bar, WM_SIZE, 0, 0);
        // The text height plus 2, and then 4 more for the bar. The same 4 turns a minimum height
        // of 40 into 44 further down.
        const int height = FontHeight(font) + 2 + 4;
        EXPECT_EQ(Height(bar), height);
        RECT wr{};
        GetWindowRect(bar, &wr);
        // The rectangle is converted from screen to parent coordinates as two points.
        MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&wr), 2);
        EXPECT_EQ(wr.bottom, 300);
        EXPECT_EQ(wr.left, 0);
        EXPECT_EQ(wr.right, 400);

        // Right edges of the parts: 100 and 250 at 96 DPI, 150 and 375 at 144. The last one, -1,
        // runs to the end of the bar.
        const int edges[] = {static_cast<int>(100 * c.dpi / 96), static_cast<int>(250 * c.dpi / 96), -1};
        ASSERT_TRUE(SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
        int back[4] = {};
        // There is room for four edges, but the reply is the real count of three.
        EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(back)), 3);
        EXPECT_EQ(back[1], edges[1]);
        // Each part after the first starts 2 pixels past the edge before it, so at 144 DPI the
        // second spans 152 to 375 and the third 377 to 400.
        const RECT expected[] = {{0, 2, edges[0], height},
                                 {edges[0] + 2, 2, edges[1], height},
                                 {edges[1] + 2, 2, 400, height}};
        for (int i = 0; i < 3; ++i)
        {
            RECT r{};
            ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)));
            EXPECT_EQ(r.left, expected[i].left) << i;
            EXPECT_EQ(r.top, expected[i].top) << i;
            EXPECT_EQ(r.right, expected[i].right) << i;
            EXPECT_EQ(r.bottom, expected[i].bottom) << i;
        }
        // A larger minimum height takes effect with the next WM_SIZE.
        SendMessageW(bar, SB_SETMINHEIGHT, 40, 0);
        EXPECT_EQ(Height(bar), height);
        SendMessageW(bar, WM_SIZE, 0, 0);
        EXPECT_EQ(Height(bar), 44);
        // The grip answers as the parent's bottom-right corner.
        POINT corner{398, 298};
        // WM_NCHITTEST carries screen coordinates, so the point 2 pixels inside the parent's
        // corner is converted first.
        ClientToScreen(parent_, &corner);
        EXPECT_EQ(SendMessageW(bar, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
        // The bar goes before the font it still uses, and the next DPI starts with a new bar.
        DestroyWindow(bar);
        DeleteObject(font);
    }
}

TEST_F(StatusBarTest, TextsTypesOwnerDrawAndSimpleMode)
{
    HWND bar = MakeBar();
    const int edges[] = {120, -1};
    SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    EXPECT_EQ(TextOf(bar), u"ready");
    // wParam combines the part's index in the low byte with the drawing type above it.
    EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, 1 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(u"12 files")));
    // The low word of the reply is the length, 8 for "12 files", and the high word is the drawing
    // type.
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTLENGTHW, 1, 0), MAKELONG(8, SBT_NOBORDERS));
    char16_t text[16] = {};
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text)), MAKELONG(8, SBT_NOBORDERS));
    EXPECT_EQ(std::u16string(text), u"12 files");

    // An owner-drawn part: WM_DRAWITEM to the parent with the part's rectangle and data.
    EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, 1 | SBT_OWNERDRAW, 0x1234));
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTW, 1, 0), 0x1234);
    // Settling first keeps earlier paints out of the count, so the single WM_DRAWITEM belongs to
    // the forced repaint; part 0 is drawn by the bar itself.
    Settle();
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
    const auto draws = Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].wParam, 7u);
    EXPECT_EQ(draws[0].draw.CtlID, 7u);
    EXPECT_EQ(draws[0].draw.itemID, 1u);
    EXPECT_EQ(draws[0].draw.itemData, 0x1234u);
    EXPECT_EQ(draws[0].draw.hwndItem, bar);
    RECT r1{};
    SendMessageW(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r1));
    EXPECT_EQ(draws[0].draw.rcItem.left, r1.left);
    EXPECT_EQ(draws[0].draw.rcItem.right, r1.right);

    // Simple mode: one part, told to the parent once.
    UINT simpleCode = 0;
    ParentLog::Instance().answer = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&)
    {
        // The code is copied during the call because the sender's NMHDR need not outlive it.
        if (m == WM_NOTIFY)
            simpleCode = reinterpret_cast<const NMHDR*>(l)->code;
        return false;
    };
    Settle();
    SendMessageW(bar, SB_SIMPLE, TRUE, 0);
    // The second request changes nothing and must not notify the parent again.
    SendMessageW(bar, SB_SIMPLE, TRUE, 0);
    EXPECT_TRUE(SendMessageW(bar, SB_ISSIMPLE, 0, 0));
    const auto notes = Of(WM_NOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, 7u);
    EXPECT_EQ(simpleCode, SBN_SIMPLEMODECHANGE);
    // The simple text is stored apart from the parts, which is why part 0 still reads "ready" once
    // simple mode is left.
    EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(u"busy")));
    RECT whole{};
    EXPECT_TRUE(SendMessageW(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&whole)));
    EXPECT_EQ(whole.right, 400);
    SendMessageW(bar, SB_SIMPLE, FALSE, 0);
    text[0] = 0;
    SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), u"ready");
}

TEST_F(StatusBarTest, AClickNamesThePart)
{
    HWND bar = MakeBar();
    const int edges[] = {120, -1};
    SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    UINT code = 0;
    // Starts at an index the bar does not have, so a missing notification cannot pass for part 1.
    DWORD_PTR part = 99;
    ParentLog::Instance().answer = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&)
    {
        if (m == WM_NOTIFY)
        {
            const auto* nm = reinterpret_cast<const NMMOUSE*>(l);
            code = nm->hdr.code;
            part = nm->dwItemSpec;
        }
        return false;
    };
    Settle();
    // An x of 200 is beyond the first edge at 120, so the click lands in part 1.
    ClickAt(bar, 200, 10);
    EXPECT_EQ(code, static_cast<UINT>(NM_CLICK));
    EXPECT_EQ(part, 1u);
}

TEST_F(StatusBarTest, BadIndicesAndCountsAreRefused)
{
    HWND bar = MakeBar();
    // As long as the largest count tried, so 257 is refused for the count and not for a short
    // array.
    std::vector<int> many(257, -1);
    EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 257, reinterpret_cast<LPARAM>(many.data())));
    EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(many.data())));
    EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 2, 0));
    EXPECT_TRUE(SendMessageW(bar, SB_SETPARTS, 256, reinterpret_cast<LPARAM>(many.data())));
    // With no room given, the message reports just the number of parts.
    EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 0, 0), 256);
    const int two[] = {50, -1};
    SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(two));
    RECT r{};
    // Two parts have indices 0 and 1, so 2 is the first one out of range.
    EXPECT_FALSE(SendMessageW(bar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r)));
    EXPECT_FALSE(SendMessageW(bar, SB_GETRECT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&r)));
    EXPECT_FALSE(SendMessageW(bar, SB_GETRECT, 0, 0));
    EXPECT_FALSE(SendMessageW(bar, SB_SETTEXTW, 5, reinterpret_cast<LPARAM>(u"x")));
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTLENGTHW, 5, 0), 0);
    EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, 0, 0)); // no text: empty
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0), 0);
}
} // namespace
} // namespace cctest
