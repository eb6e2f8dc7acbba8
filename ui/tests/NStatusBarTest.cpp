/*
 * Drives a real status bar on a host window and checks its pane edges, its stored texts and its
 * painted pixels at 96 and 144 DPI. The DPI is set before the host and the bar are created, and
 * the tests that loop over it destroy the host at the end of each pass, so the same bar object is
 * created again on a new one.
 */
#include "BarsTestSupport.h"

#include "ui/NStatusBar.h"

#include <vector>

using namespace uitest;

namespace
{
class StatusBarTest : public BarTest
{
protected:
    // The first SB_GETPARTS, with no buffer, returns only the number of panes; the second fills in
    // that many right edges. An edge of -1 means that the pane runs to the end of the bar.
    std::vector<int> Edges()
    {
        const int n = static_cast<int>(SendMessageW(bar.GetHwnd(), SB_GETPARTS, 0, 0));
        std::vector<int> edges(static_cast<size_t>(std::max(n, 0)));
        SendMessageW(bar.GetHwnd(), SB_GETPARTS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(edges.data()));
        return edges;
    }
    NStatusBar bar;
};

TEST_F(StatusBarTest, PaneEdgesFollowTheDpi)
{
    // Widths add up to edges: 100 and 50 give 100 and 150, and at 144 DPI 150 and 225. The -1 is a
    // marker and is not scaled.
    struct Case
    {
        int dpi;
        std::vector<int> edges;
    } cases[] = {{96, {100, 150, -1}}, {144, {150, 225, -1}}};
    for (const Case& c : cases)
    {
        SetDpi(c.dpi);
        MakeHost();
        ASSERT_NE(bar.Create(host.Handle()), nullptr);
        bar.SetPane(0, 100, u"first", 0, 0);
        bar.SetPane(1, 50, u"second", 0, 1);
        bar.SetPane(2, -1, u"third", 0, 2);
        EXPECT_EQ(Edges(), c.edges) << c.dpi;
        // Still 3 in the second pass, so panes stored for the earlier window do not pile up.
        EXPECT_EQ(bar.StoredPaneCount(), 3u);
        NString text;
        EXPECT_TRUE(bar.GetPaneText(1, text));
        EXPECT_EQ(std::u16string(text), u"second");
        DestroyWindow(host.Handle());
        cctest::Pump();
    }
}

TEST_F(StatusBarTest, BadIndicesAndWidthsChangeNothing)
{
    NString text;
    EXPECT_FALSE(bar.GetPaneText(0, text)); // no window yet
    bar.SetPane(0, 10, u"x", 0, 0);          // nothing happens without a window
    MakeHost();
    bar.Create(host.Handle());
    bar.SetPane(0, 100, u"a", 0, 0);
    bar.SetPaneWidth(300, 10);
    bar.SetPaneWidth(0, -5);
    std::vector<int> many(300, -1);
    bar.CreatePanes(300, many.data());
    EXPECT_EQ(Edges(), std::vector<int>{100});
    const std::string log = Log();
    EXPECT_NE(log.find("NStatusBar::SetPaneWidth ... Invalid parameters"), std::string::npos);
    EXPECT_NE(log.find("NStatusBar::CreatePanes ... Too many panes"), std::string::npos);
    bar.ResetPanes();
    EXPECT_EQ(Edges(), std::vector<int>{-1});
    EXPECT_EQ(bar.StoredPaneCount(), 0u);
}

// A text set for a pane the bar never added is taken by the control and not painted; a skin
// without "BackgroundStatusBar" gives a flat bar, with the grip drawn at its corner.
TEST_F(StatusBarTest, PaintedPanesFlatBackgroundAndGrip)
{
    for (int dpi : {96, 144})
    {
        SetDpi(dpi);
        folder.WriteIni("Flat", "StatusBarBackColor=102030\nStatusBarTextColor=F0F0F0\n");
        // Pictures carry the skin's name in front, so the copy must be renamed to be found. The
        // second pass finds the file already there, which is why overwriting is allowed.
        std::filesystem::copy_file(folder.root / "Skins" / "Default" / "DefaultGrabber.png",
                                   folder.Skin("Flat") / "FlatGrabber.png",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Flat"));
        MakeHost();
        bar.Create(host.Handle());
        bar.SetPane(0, 100, u"WWWW", 0, 0);
        bar.SetPaneWidth(1, -1);
        bar.SetPaneText(1, u"WWWWWWWW", 0, 0);
        NString text;
        bar.GetPaneText(1, text);
        EXPECT_EQ(std::u16string(text), u"WWWWWWWW");
        InvalidateRect(bar.GetHwnd(), nullptr, TRUE);
        HWND w = bar.GetHwnd();
        const COLORREF back = RGB(0x10, 0x20, 0x30), ink = RGB(0xF0, 0xF0, 0xF0);
        EXPECT_EQ(Pixel(w, 200, 2), back);
        const int split = ScaleByDpi(100);
        NImage shot;
        Shot(w, shot);
        EXPECT_GT(CountColour(shot, RECT{0, 0, split, shot.height}, ink), 0) << dpi;
        EXPECT_EQ(CountColour(shot, RECT{split, 0, 380, shot.height}, ink), 0) << dpi;
        // The grip's right and bottom edges lie one pixel inside the bar.
        const NImage& grip = app->GetSkin()->grabber;
        ASSERT_TRUE(grip.valid);
        RECT c{};
        GetClientRect(w, &c);
        // The grip's last column is c.right - 2 and its first c.right - 1 - width, so c.right -
        // width - 2 is the first column of plain background to its left.
        EXPECT_NE(GetPixel(shot.dc, c.right - 2, c.bottom - 2), back);
        EXPECT_EQ(GetPixel(shot.dc, c.right - 1, c.bottom - 1), back);
        EXPECT_EQ(GetPixel(shot.dc, c.right - grip.width - 2, c.bottom - 2), back);
        DestroyWindow(host.Handle());
        cctest::Pump();
    }
}
} // namespace
