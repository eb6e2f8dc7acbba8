/*
 * Checks the skinned tab control: the calls it forwards to the window, its fonts, its two ways of
 * painting, hot tracking and tab images. MakeTabs sets the DPI, builds a host with three tabs and
 * selects the middle one, so a test has both a selected and a plain tab to look at. The painting
 * tests then invalidate or move the mouse and compare single pixels with the skin's colours or
 * pictures.
 */
#include "BarsTestSupport.h"

#include "ui/NTabCtrl.h"

using namespace uitest;

namespace
{
class RecordingTabs : public NTabCtrlSkinned
{
public:
    // Stands in for a derived class's handler, to show that the reflected notification gets this
    // far. Returning 0 leaves the change of selection as it is.
    LRESULT OnSelChange(NMHDR* header) override
    {
        selChanges.push_back(header ? header->code : 0);
        return 0;
    }
    std::vector<UINT> selChanges;
};

class TabCtrlTest : public BarTest
{
protected:
    void MakeTabs(int dpi = 96)
    {
        SetDpi(dpi);
        MakeHost();
        ASSERT_NE(tabs.Create(host.Handle()), nullptr);
        SetWindowPos(tabs.GetHwnd(), nullptr, 0, 0, 300, 30, SWP_NOZORDER);
        for (const char16_t* text : {u"One", u"Two", u"Three"})
        {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char16_t*>(text);
            // The current count is the index, so the tabs keep the order of the list.
            tabs.InsertItem(static_cast<int>(tabs.GetItemCount()), &item);
        }
        // Selecting by message sends no TCN_SELCHANGE, so selChanges stays empty until a test
        // clicks.
        tabs.SetCurSel(1);
    }
    RECT TabRect(int i)
    {
        RECT r{};
        tabs.GetItemRect(i, &r);
        return r;
    }
    RecordingTabs tabs;
};

TEST_F(TabCtrlTest, ForwardingTextsAndTheSelectionNotification)
{
    MakeTabs();
    EXPECT_EQ(tabs.GetItemCount(), 3);
    NString text;
    EXPECT_EQ(tabs.GetItemText(2, text), 1);
    EXPECT_EQ(std::u16string(text), u"Three");
    // An index past the end also returns 1, so the return value does not tell whether the tab
    // exists; the text from the call before is cleared.
    EXPECT_EQ(tabs.GetItemText(9, text), 1);
    EXPECT_EQ(std::u16string(text), u"");
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // A click on the first tab changes the selection and reaches the derived handler.
    const RECT r = TabRect(0);
    cctest::ClickAt(tabs.GetHwnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_EQ(tabs.selChanges, std::vector<UINT>{TCN_SELCHANGE});
    NMHDR other{tabs.GetHwnd(), 0, static_cast<UINT>(NM_RCLICK)};
    EXPECT_EQ(tabs.OnNotifyReflect(0, reinterpret_cast<LPARAM>(&other)), 0);
}

TEST_F(TabCtrlTest, MissingFontKeysGiveItalicAndNoBold)
{
    // Only the normal font has its bold and italic keys. An absent number reads as 16, which is
    // non-zero and so turns the italic and underline flags on, yet the weight without a bold key
    // stays at 400 and not 600.
    folder.WriteIni("Keys", "BrowserTabCtrlFontBold=1\nBrowserTabCtrlFontItalic=0\n");
    ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Keys"));
    MakeTabs();
    LOGFONTW normal{}, hover{};
    GetObjectW(tabs.NormalFont(), sizeof(normal), &normal);
    GetObjectW(tabs.HoverFont(), sizeof(hover), &hover);
    EXPECT_EQ(normal.lfWeight, 600);
    EXPECT_EQ(normal.lfItalic, 0);
    EXPECT_EQ(normal.lfUnderline, 1);
    EXPECT_EQ(hover.lfWeight, 400);
    EXPECT_EQ(hover.lfItalic, 1);
    EXPECT_EQ(tabs.GetFont(), tabs.SelectedFont());
}

// Without the tab pictures the strip is drawn in colours: the selected tab filled, the others
// outlined; with them, each tab shows its state's picture over the strip's full height.
TEST_F(TabCtrlTest, ColourModeAndPictureMode)
{
    for (int dpi : {96, 144})
    {
        LoadDefaultSkin();
        MakeTabs(dpi);
        cctest::MouseTo(0, 0); // nothing hot
        cctest::Pump();
        // No pictures of this name exist, so the control falls back to colours. The load of
        // BackgroundTabs further down has to bring it back to pictures.
        tabs.LoadTabImages(u"NoSuchTabs");
        EXPECT_FALSE(tabs.PictureMode());
        InvalidateRect(tabs.GetHwnd(), nullptr, TRUE);
        const RECT selected = TabRect(1), plain = TabRect(0);
        const int cx = (selected.left + selected.right) / 2;
        EXPECT_EQ(Pixel(tabs.GetHwnd(), cx, selected.top + 3), SkinColour(u"BrowserTabCtrlSelectedColor")) << dpi;
        EXPECT_EQ(Pixel(tabs.GetHwnd(), (plain.left + plain.right) / 2, plain.top),
                  SkinColour(u"BrowserTabCtrlBorderColor"));

        tabs.LoadTabImages(u"BackgroundTabs");
        ASSERT_TRUE(tabs.PictureMode());
        InvalidateRect(tabs.GetHwnd(), nullptr, TRUE);
        NImage selectedPicture;
        app->GetSkin()->LoadSkinImage(selectedPicture, u"BackgroundTabsSelected", false);
        ASSERT_TRUE(selectedPicture.valid);
        // The picture's middle pixel, stretched over the tab's extent and the whole height.
        const COLORREF middle = GetPixel(selectedPicture.dc, selectedPicture.width / 2, selectedPicture.height / 2);
        RECT client{};
        GetClientRect(tabs.GetHwnd(), &client);
        EXPECT_EQ(Pixel(tabs.GetHwnd(), selected.left + (selected.right - selected.left) / 2 + 1, client.bottom / 2),
                  middle)
            << dpi;
        DestroyWindow(host.Handle());
        cctest::Pump();
    }
}

// Moving the mouse over a tab repaints it in the hover colour.
TEST_F(TabCtrlTest, TheTabUnderTheMouseIsHot)
{
    LoadDefaultSkin();
    MakeTabs();
    cctest::MouseTo(0, 0);
    cctest::Pump();
    const RECT r = TabRect(2);
    // The mouse rests near the tab's bottom edge, away from the pixel read at its top left. Tab 2
    // is not the selected one, so the selected colour cannot get in the way.
    POINT p{(r.left + r.right) / 2, r.bottom - 2};
    ClientToScreen(tabs.GetHwnd(), &p);
    cctest::MouseTo(p.x, p.y);
    cctest::Pump();
    EXPECT_EQ(Pixel(tabs.GetHwnd(), r.left + 3, r.top + 3), SkinColour(u"BrowserTabCtrlHoverColor"));
}
// Tab i shows image i of the list, whatever image its own record names.
TEST_F(TabCtrlTest, TabIShowsImageI)
{
    LoadDefaultSkin();
    MakeTabs();
    cctest::MouseTo(0, 0);
    cctest::Pump();
    const COLORREF colours[] = {RGB(250, 0, 0), RGB(0, 250, 0), RGB(0, 0, 250)};
    HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR24, 0, 3);
    for (COLORREF c : colours)
    {
        NImage cell(8, 8, 24, c);
        // A bitmap still selected into a device context cannot be added to an image list. The list
        // copies the pixels, so cell may go at the end of each turn.
        cell.DeselectBitmap();
        ImageList_Add(list, cell.bitmap, nullptr);
    }
    tabs.SetImageList(list);
    TCITEMW item{};
    item.mask = TCIF_IMAGE;
    item.iImage = 2;
    tabs.SetItem(0, &item); // names the blue image
    InvalidateRect(tabs.GetHwnd(), nullptr, TRUE);
    NImage shot;
    Shot(tabs.GetHwnd(), shot);
    for (int i = 0; i < 3; ++i)
    {
        const RECT r = TabRect(i);
        // The 8 pixel image is centred in the tab's height, and + 4 leads to its middle: a tab
        // from 0 to 24 has it at 8 to 15, and y is 12. Across, it starts 2 pixels from the left
        // edge.
        const int y = r.top + (r.bottom - r.top - 8) / 2 + 4;
        EXPECT_EQ(GetPixel(shot.dc, r.left + 2 + 4, y), colours[i]) << i;
    }
    // The control lets go of the list before it is destroyed, as it does not own it.
    tabs.SetImageList(nullptr);
    ImageList_Destroy(list);
}
} // namespace
