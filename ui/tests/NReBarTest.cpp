/*
 * Tests the rebar first alone and then as part of a complete window. The short tests add bands to
 * a rebar, change them through its methods and read them back, or call its custom-draw handler
 * with a canvas of their own. The last test stacks rebar, tabs, tree and status bar from top to
 * bottom, each placed by the height of what lies above it, then takes a single picture of the host
 * and compares chosen pixels with the skin. It repeats this at two DPI values, with the DPI set
 * before anything is created.
 */
#include "BarsTestSupport.h"

#include "ui/NMenuBar.h"
#include "ui/NReBar.h"
#include "ui/NStatusBar.h"
#include "ui/NTabCtrl.h"
#include "ui/NTreeView.h"

using namespace uitest;

namespace
{
class ReBarTest : public BarTest
{
protected:
    // Not part of SetUp, because the two-DPI test needs its own host size and builds its own
    // rebar.
    void MakeRebar()
    {
        MakeHost();
        ASSERT_NE(rebar.Create(host.Handle()), nullptr);
    }
    void AddBand(HWND child, UINT style = RBBS_CHILDEDGE, int height = 24)
    {
        REBARBANDINFOW band{};
        band.cbSize = sizeof(band);
        band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_STYLE | RBBIM_SIZE;
        band.fStyle = style;
        band.hwndChild = child;
        band.cxMinChild = 50;
        band.cyMinChild = static_cast<UINT>(height);
        band.cx = 200;
        // Index -1 appends, so the bands are numbered in the order they are added.
        ASSERT_NE(rebar.InsertBand(-1, &band), 0);
    }
    HWND Child()
    {
        // Created as a child of the rebar, so it is destroyed together with it.
        return CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, rebar.GetHwnd(), nullptr,
                               nullptr, nullptr);
    }
    NReBar rebar;
};

TEST_F(ReBarTest, BandIndexOfAChild)
{
    MakeRebar();
    EXPECT_EQ(rebar.GetBandIndex(nullptr), -1);
    HWND a = Child(), b = Child();
    EXPECT_EQ(rebar.GetBandIndex(a), -1); // no bands yet
    AddBand(a);
    AddBand(b);
    AddBand(a);
    EXPECT_EQ(rebar.GetBandCount(), 3);
    // The child now sits in bands 0 and 2, and the last one is reported.
    EXPECT_EQ(rebar.GetBandIndex(a), 2);
    EXPECT_EQ(rebar.GetBandIndex(b), 1);
    EXPECT_EQ(rebar.GetBandIndex(host.Handle()), -1);
    EXPECT_TRUE(rebar.ShowBand(1, false));
    // Hiding band 1 shifts no index, but removing band 2 leaves band 0 as the only one with this
    // child.
    EXPECT_NE(rebar.DeleteBand(2), 0);
    EXPECT_EQ(rebar.GetBandIndex(a), 0);
}

TEST_F(ReBarTest, BitmapHeightAndColoursKeepTheRestOfTheBand)
{
    MakeRebar();
    AddBand(Child(), RBBS_GRIPPERALWAYS | RBBS_CHILDEDGE);
    NImage picture(8, 8, 24, RGB(10, 20, 30));
    // GDI lets a bitmap be selected into one device context at a time, so the image must let go of
    // it before the rebar can draw with it.
    picture.DeselectBitmap();
    EXPECT_NE(rebar.SetBandBitmap(0, picture.bitmap), 0);
    REBARBANDINFOW band{};
    band.fMask = RBBIM_STYLE | RBBIM_BACKGROUND;
    ASSERT_NE(rebar.GetBandInfo(0, &band), 0);
    // The test left cbSize at zero, so GetBandInfo filled it in; 128 is the size of the full
    // structure in a 64-bit build.
    EXPECT_EQ(band.cbSize, 128u);
    // Setting the bitmap must not disturb the style given when the band was added.
    EXPECT_EQ(band.fStyle, static_cast<UINT>(RBBS_GRIPPERALWAYS | RBBS_CHILDEDGE));
    EXPECT_EQ(band.hbmBack, picture.bitmap);
    rebar.SetBandHeight(0, 30);
    band = REBARBANDINFOW{};
    band.fMask = RBBIM_CHILDSIZE;
    rebar.GetBandInfo(0, &band);
    // Minimum and maximum are set to the same value, which fixes the band's height at 30.
    EXPECT_EQ(band.cyMinChild, 30u);
    EXPECT_EQ(band.cyMaxChild, 30u);
    EXPECT_NE(rebar.SetBandColors(0, RGB(1, 1, 1), RGB(2, 2, 2)), 0);
    band = REBARBANDINFOW{};
    band.fMask = RBBIM_COLORS;
    rebar.GetBandInfo(0, &band);
    // The text colour comes first and the background second, so the band's back colour is the 2,
    // 2, 2.
    EXPECT_EQ(band.clrBack, RGB(2, 2, 2));
    REBARINFO bar{};
    EXPECT_NE(rebar.GetBarInfo(&bar), 0);
    EXPECT_EQ(bar.cbSize, 16u);
    // The band is gone, the bitmap is still ours.
    rebar.DeleteBand(0);
}

TEST_F(ReBarTest, TheLeftStripOnlyWithASkin)
{
    NMCUSTOMDRAW cd{};
    NImage canvas(20, 20, 24, RGB(1, 2, 3));
    MakeRebar();
    AddBand(Child());
    cd.hdc = canvas.dc;
    cd.dwDrawStage = CDDS_PREPAINT;
    LRESULT result = 0;
    // 0x30 is CDRF_NOTIFYPOSTPAINT (0x10) together with CDRF_NOTIFYITEMDRAW (0x20). Without the
    // first the control would not report the post-paint stage, where the strip is drawn.
    EXPECT_EQ(rebar.OnCustomDraw(&cd, &result), 0x30);
    cd.dwDrawStage = CDDS_POSTPAINT;
    EXPECT_EQ(rebar.OnCustomDraw(&cd, &result), 0);
    // No skin is loaded yet, so the canvas keeps its own colour.
    EXPECT_EQ(GetPixel(canvas.dc, 0, 5), RGB(1, 2, 3));
    cd.dwDrawStage = CDDS_ITEMPREPAINT;
    EXPECT_EQ(rebar.OnCustomDraw(&cd, &result), 0);
    LoadDefaultSkin();
    cd.dwDrawStage = CDDS_POSTPAINT;
    rebar.OnCustomDraw(&cd, &result);
    const COLORREF strip = SkinColour(u"ToolBarGradientLeftColor");
    EXPECT_EQ(GetPixel(canvas.dc, 0, 5), strip);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 5), strip);
    // The strip is exactly two pixels wide: columns 0 and 1 are painted, column 2 is not.
    EXPECT_EQ(GetPixel(canvas.dc, 2, 5), RGB(1, 2, 3));
}

// A window as the main window builds it: a rebar holding a tool bar and the menu bar, a tab
// control, a tree and a status bar, checked at known pixels at 96 and 144 DPI.
TEST_F(ReBarTest, AWindowOfBarsAtTwoDpis)
{
    for (int dpi : {96, 144})
    {
        SetDpi(dpi);
        LoadDefaultSkin();
        MakeHost(480, 320);
        NReBar bars;
        NToolBar tools;
        NMenuBar menuBar;
        NTabCtrlSkinned tabs;
        NTreeView tree;
        NStatusBar status;
        ASSERT_NE(bars.Create(host.Handle()), nullptr);
        ASSERT_NE(menuBar.Create(bars.GetHwnd()), nullptr);
        ASSERT_NE(tools.Create(bars.GetHwnd()), nullptr);
        HMENU menu = CreateMenu();
        for (const char16_t* title : {u"&File", u"&Edit"})
        {
            HMENU popup = CreatePopupMenu();
            AppendMenuW(popup, MF_STRING, 100, u"Item");
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title);
        }
        menuBar.SetMenuHandle(menu);
        menuBar.SetMenu();
        const int ids[] = {40001, 0, 40002};
        tools.SetButtons(ids, 3);
        tools.SetButtonSize(ScaleByDpi(60), ScaleByDpi(24));
        tools.SetListStyle(true);
        tools.SetButtonText(40001, u"Open");
        tools.SetButtonText(40002, u"Save");
        const int barHeight = ScaleByDpi(26);
        // The menu bar becomes band 0 and the tool bar band 1. RBBS_BREAK starts a new row for
        // each, so the rebar is at least two rows high: 52 pixels at 96 DPI and 78 at 144.
        for (NWindow* child : {static_cast<NWindow*>(&menuBar), static_cast<NWindow*>(&tools)})
        {
            REBARBANDINFOW band{};
            band.cbSize = sizeof(band);
            band.fMask = RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_STYLE | RBBIM_SIZE;
            band.fStyle = RBBS_BREAK;
            band.hwndChild = child->GetHwnd();
            band.cxMinChild = static_cast<UINT>(ScaleByDpi(100));
            band.cyMinChild = static_cast<UINT>(barHeight);
            band.cx = 480;
            ASSERT_NE(bars.InsertBand(-1, &band), 0);
        }
        EXPECT_EQ(bars.GetBandIndex(tools.GetHwnd()), 1);
        RECT barsRect{};
        GetWindowRect(bars.GetHwnd(), &barsRect);
        // The rebar's height also serves as the y position of everything placed below it.
        const int top = barsRect.bottom - barsRect.top;
        EXPECT_GE(top, 2 * barHeight);

        ASSERT_NE(tabs.Create(host.Handle()), nullptr);
        SetWindowPos(tabs.GetHwnd(), nullptr, 0, top, 480, ScaleByDpi(28), SWP_NOZORDER);
        tabs.LoadTabImages(u"BackgroundTabs");
        for (const char16_t* text : {u"Folders", u"Albums"})
        {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char16_t*>(text);
            tabs.InsertItem(static_cast<int>(tabs.GetItemCount()), &item);
        }
        ASSERT_NE(tree.Create(host.Handle()), nullptr);
        SetWindowPos(tree.GetHwnd(), nullptr, 0, top + ScaleByDpi(28), 480, ScaleByDpi(100), SWP_NOZORDER);
        TVINSERTSTRUCTW insert{};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<char16_t*>(u"Pictures");
        tree.InsertItem(&insert);
        ASSERT_NE(status.Create(host.Handle()), nullptr);
        // The width is given unscaled; the pane's edge is expected at ScaleByDpi(100), which is
        // 150 at 144 DPI.
        status.SetPane(0, 100, u"WWWW", 0, 0);
        status.SetPane(1, -1, u"", 0, 0);
        // Keeps hover colours out of the picture.
        cctest::MouseTo(0, 0);
        cctest::Pump();
        // RDW_UPDATENOW paints the host and its children before the call returns, so the picture
        // taken next is complete.
        RedrawWindow(host.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);

        NImage shot;
        Shot(host.Handle(), shot);
        NSkin& skin = *app->GetSkin();
        // The rebar's strip along its left edge.
        const COLORREF strip = SkinColour(u"ToolBarGradientLeftColor");
        EXPECT_EQ(GetPixel(shot.dc, 0, top / 2), strip) << dpi;
        EXPECT_EQ(GetPixel(shot.dc, 1, top / 2), strip) << dpi;
        // The menu titles and the tool-bar texts in their skin colours.
        RECT menuRect{}, toolRect{};
        GetWindowRect(menuBar.GetHwnd(), &menuRect);
        GetWindowRect(tools.GetHwnd(), &toolRect);
        // A null source window means screen coordinates, and two points convert the whole
        // rectangle.
        MapWindowPoints(nullptr, host.Handle(), reinterpret_cast<POINT*>(&menuRect), 2);
        MapWindowPoints(nullptr, host.Handle(), reinterpret_cast<POINT*>(&toolRect), 2);
        EXPECT_GT(CountColour(shot, menuRect, SkinColour(u"MenuTitleTextColor")), 0) << dpi;
        EXPECT_GT(CountColour(shot, toolRect, SkinColour(u"ToolBarTextColor")), 0) << dpi;
        // The tab strip shows the selected tab's picture.
        RECT tab{};
        tabs.GetItemRect(0, &tab);
        NImage selected;
        skin.LoadSkinImage(selected, u"BackgroundTabsSelected", false);
        ASSERT_TRUE(selected.valid);
        // The item's rectangle is relative to the tab control, which sits at x = 0 and y = top, so
        // only the vertical offset has to be added.
        EXPECT_EQ(GetPixel(shot.dc, tab.left + 3, top + 3),
                  GetPixel(selected.dc, selected.width / 2, selected.height / 2))
            << dpi;
        // The tree shows its item's text.
        RECT treeRow{0, top + ScaleByDpi(28), ScaleByDpi(120), top + ScaleByDpi(28) + 16};
        // Right of the short label and below its row, where only background is expected. If the
        // text is drawn, fewer pixels of the row than its full area have this colour.
        const COLORREF treeBack = GetPixel(shot.dc, 470, top + ScaleByDpi(28) + 50);
        EXPECT_LT(CountColour(shot, treeRow, treeBack), (treeRow.right - treeRow.left) * (treeRow.bottom - treeRow.top));
        // The status bar: the first pane's text left of its scaled edge, the grip in the corner.
        RECT statusRect{};
        GetWindowRect(status.GetHwnd(), &statusRect);
        MapWindowPoints(nullptr, host.Handle(), reinterpret_cast<POINT*>(&statusRect), 2);
        const COLORREF ink = SkinColour(u"StatusBarTextColor");
        EXPECT_GT(CountColour(shot, RECT{0, statusRect.top, ScaleByDpi(100), statusRect.bottom}, ink), 0) << dpi;
        // The second pane is empty, so no text colour may appear past the edge; the range stops at
        // 400 to stay away from the grip.
        EXPECT_EQ(CountColour(shot, RECT{ScaleByDpi(100) + 2, statusRect.top, 400, statusRect.bottom}, ink), 0) << dpi;
        ASSERT_TRUE(skin.grabber.valid);
        // The picture's last pixel lies at right - 2 and bottom - 2, so the grip keeps one pixel
        // of distance from the corner.
        EXPECT_EQ(GetPixel(shot.dc, statusRect.right - 2, statusRect.bottom - 2),
                  GetPixel(skin.grabber.dc, skin.grabber.width - 1, skin.grabber.height - 1))
            << dpi;
        // Destroys the child windows while their C++ objects still exist; the next round then
        // starts with a new host at the other DPI.
        DestroyWindow(host.Handle());
        cctest::Pump();
        DestroyMenu(menu);
    }
}
} // namespace
