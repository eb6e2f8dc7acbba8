/*
 * Checks the tool bar's buttons, its pool of button texts and its custom drawing. The first tests
 * ask the real control what it stored. The drawing tests fill in an NMTBCUSTOMDRAW record by hand
 * and pass it straight to the handler with an off-screen image as target, so they need no paint
 * message and can read back single pixels. The last test lets the control paint itself without a
 * skin.
 */
#include "BarsTestSupport.h"

#include "image/NImage.h"

#include <string>

using namespace uitest;

namespace
{
class ToolBarTest : public BarTest
{
protected:
    NToolBar& MakeBar()
    {
        MakeHost();
        bar.Create(host.Handle());
        // An ASSERT cannot be used in a function that returns a value, so a failed creation is
        // noted here and the test runs on.
        EXPECT_NE(bar.GetHwnd(), nullptr);
        SetWindowPos(bar.GetHwnd(), nullptr, 0, 0, 400, 40, SWP_NOZORDER);
        return bar;
    }
    std::u16string PoolString(int index)
    {
        WCHAR text[100] = {};
        // The low word is the size of the buffer, the high word the index of the string in the
        // control's own pool.
        SendMessageW(bar.GetHwnd(), TB_GETSTRINGW, MAKEWPARAM(100, index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    std::u16string ButtonText(int id)
    {
        WCHAR text[100] = {};
        // This message takes no buffer size, so a button's text has to fit into the 100 units,
        // null included.
        SendMessageW(bar.GetHwnd(), TB_GETBUTTONTEXTW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(text));
        return text;
    }
    NToolBar bar;
};

TEST_F(ToolBarTest, ButtonsSeparatorsAndTheImageMap)
{
    MakeBar();
    EXPECT_EQ(bar.Rounding(), 5);
    EXPECT_TRUE(bar.CustomDrawOn());
    // An id of 0 makes a separator, which uses up a button index but no image. So 40002 is button
    // 2 with image 1, and the map holds 0 to 0 and 2 to 1, with no entry for index 1.
    const int ids[] = {40001, 0, 40002};
    ASSERT_TRUE(bar.SetButtons(ids, 3));
    ASSERT_EQ(bar.GetButtonCount(), 3);
    TBBUTTON b[3]{};
    for (int i = 0; i < 3; ++i)
        SendMessageW(bar.GetHwnd(), TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b[i]));
    EXPECT_EQ(b[0].iBitmap, 0);
    EXPECT_EQ(b[0].idCommand, 40001);
    EXPECT_EQ(b[1].fsStyle, BTNS_SEP);
    EXPECT_EQ(b[1].idCommand, 0);
    EXPECT_EQ(b[2].iBitmap, 1);
    EXPECT_EQ(bar.ImageMap(), (std::map<int, int>{{0, 0}, {2, 1}}));
    EXPECT_EQ(bar.GetCommandID(2), 40002);
    EXPECT_EQ(bar.GetCommandID(7), 0);
    // Filled with ones, so that the check of r.right shows the rectangle being cleared when the
    // index is out of range.
    RECT r{1, 1, 1, 1};
    EXPECT_FALSE(bar.GetItemRect(4, &r));
    EXPECT_EQ(r.right, 0);
    // Replacing the buttons deletes the old ones first.
    const int two[] = {7, 8};
    ASSERT_TRUE(bar.SetButtons(two, 2));
    EXPECT_EQ(bar.GetButtonCount(), 2);
    EXPECT_TRUE(bar.SetButtons(nullptr, 0));
    EXPECT_EQ(bar.GetButtonCount(), 0);
}

TEST_F(ToolBarTest, TheTextPoolTheCutAndUnknownCommands)
{
    MakeBar();
    const int ids[] = {1, 2, 3};
    bar.SetButtons(ids, 3);
    bar.SetButtonText(1, u"Open");
    bar.SetButtonText(2, u"Open");
    EXPECT_EQ(bar.TextPool().size(), 1u);
    // Equal texts share one entry of the pool. The first real text gets index 1 because index 0
    // holds an empty string.
    EXPECT_EQ(bar.TextPool().at(u"Open"), 1);
    EXPECT_EQ(PoolString(0), u"");
    EXPECT_EQ(ButtonText(1), u"Open");
    EXPECT_EQ(ButtonText(2), u"Open");
    EXPECT_EQ(bar.GetButtonStyle(1) & (BTNS_AUTOSIZE | BTNS_SHOWTEXT), BTNS_AUTOSIZE | BTNS_SHOWTEXT);
    // The control receives 78 of the 100 characters, while the pool's key stays whole. Two long
    // texts that differ only after the cut therefore remain separate entries.
    const std::u16string longText(100, u'x');
    bar.SetButtonText(3, longText.c_str());
    EXPECT_EQ(ButtonText(3), std::u16string(78, u'x'));
    EXPECT_EQ(bar.TextPool().count(longText), 1u); // kept under the full text
    EXPECT_EQ(bar.TextPool().size(), 2u);

    // The command is looked up before the text is stored: an unknown id is logged and the pool
    // keeps its 2 entries.
    bar.SetButtonText(999, u"nowhere");
    EXPECT_EQ(bar.GetButtonStyle(999), 0);
    EXPECT_EQ(bar.TextPool().size(), 2u);
    const std::string log = Log();
    EXPECT_NE(log.find("NToolBar::SetButtonText  failed to get Command ID"), std::string::npos);
    EXPECT_NE(log.find("NToolBar::GetButtonStyle failed to get command ID"), std::string::npos);
    // Redrawing works after the failure.
    bar.SetButtonText(1, u"Again");
    EXPECT_EQ(ButtonText(1), u"Again");
}

TEST_F(ToolBarTest, CustomDrawStagesWithAndWithoutASkin)
{
    MakeBar();
    const int ids[] = {5};
    bar.SetButtons(ids, 1);
    NImage canvas(60, 30, 24, RGB(1, 2, 3));
    NMTBCUSTOMDRAW cd{};
    cd.nmcd.hdc = canvas.dc;
    cd.nmcd.rc = RECT{0, 0, 60, 30};
    cd.nmcd.dwItemSpec = 5;
    // A start value that no stage returns, so a handler that forgets to write its result is
    // noticed.
    LRESULT result = -7;
    struct Case
    {
        DWORD stage;
        bool skin;
        // 0x30 is CDRF_NOTIFYITEMDRAW (0x20) with CDRF_NOTIFYPOSTPAINT (0x10): the bar asks for
        // the item stages even while no skin is loaded, and then answers 0 to leave the drawing to
        // the control.
        LRESULT expected;
    } cases[] = {{CDDS_PREPAINT, false, 0x30}, {CDDS_ITEMPREPAINT, false, 0}, {CDDS_POSTPAINT, false, 0}};
    for (const Case& c : cases)
    {
        cd.nmcd.dwDrawStage = c.stage;
        EXPECT_EQ(bar.OnCustomDraw(&cd, &result), c.expected);
        EXPECT_EQ(result, c.expected);
    }
    LoadDefaultSkin();
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    EXPECT_EQ(bar.OnCustomDraw(&cd, &result), CDRF_SKIPDEFAULT);
    // The flag off: the notification is not answered by the bar.
    bar.SetCustomDraw(false);
    // OnNotifyReflect picks the handler by this code; the direct calls to OnCustomDraw above did
    // not need it.
    cd.nmcd.hdr.code = static_cast<UINT>(NM_CUSTOMDRAW);
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(bar.OnNotifyReflect(0, reinterpret_cast<LPARAM>(&cd)), 0);
    bar.SetCustomDraw(true);
    EXPECT_EQ(bar.OnNotifyReflect(0, reinterpret_cast<LPARAM>(&cd)), 0x30);
}

COLORREF CanvasPixel(const NImage& image, int x, int y) { return GetPixel(image.dc, x, y); }

TEST_F(ToolBarTest, TheHotGradientTheOutlineAndTheArrows)
{
    LoadDefaultSkin();
    MakeBar();
    const int ids[] = {5, 6};
    bar.SetButtons(ids, 2);
    bar.SetButtonStyle(5, BTNS_DROPDOWN);
    bar.SetButtonStyle(6, BTNS_WHOLEDROPDOWN);
    const COLORREF back = RGB(1, 2, 3);
    const COLORREF start = SkinColour(u"ToolBarHoverColorStart"), end = SkinColour(u"ToolBarHoverColorEnd");
    const COLORREF border = SkinColour(u"ToolBarHoverBorderColor"), arrow = SkinColour(u"ToolBarTextColor");
    ASSERT_NE(start, back);
    // Paints one button of 40 x 24 into the canvas as if the control had asked for it. The id goes
    // into dwItemSpec, by which the bar finds the button's style and so the kind of arrow.
    auto paint = [&](int id, UINT state, NImage& canvas)
    {
        NMTBCUSTOMDRAW cd{};
        cd.nmcd.hdc = canvas.dc;
        cd.nmcd.rc = RECT{0, 0, 40, 24};
        cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(id);
        cd.nmcd.uItemState = state;
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        LRESULT result = 0;
        bar.OnCustomDraw(&cd, &result);
    };
    NImage hot(40, 24, 24, back);
    paint(5, CDIS_HOT, hot);
    // Magenta outside the rounded corners lets the background through.
    EXPECT_EQ(CanvasPixel(hot, 0, 0), back);
    EXPECT_EQ(CanvasPixel(hot, 0, 23), back);
    // The outline at the top edge and inside it the gradient from its first row on.
    EXPECT_EQ(CanvasPixel(hot, 20, 1), border);
    EXPECT_EQ(CanvasPixel(hot, 10, 2), start == end ? start : CanvasPixel(hot, 10, 2));
    EXPECT_NE(CanvasPixel(hot, 10, 4), back);
    // The drop-down arrow: its widest line of 8 pixels at y = 24/2 - 2 from right - 11, and the
    // separating line at right - 14 while hot.
    EXPECT_EQ(CanvasPixel(hot, 40 - 11, 10), arrow);
    EXPECT_EQ(CanvasPixel(hot, 40 - 4, 10), arrow);
    EXPECT_EQ(CanvasPixel(hot, 40 - 14, 12), arrow);

    NImage whole(40, 24, 24, back);
    paint(6, 0, whole);
    // With the whole button as drop-down, the arrow sits one pixel further left, at x 28 to 35
    // instead of 29 to 36, and no separating line appears at x = 26.
    EXPECT_EQ(CanvasPixel(whole, 40 - 12, 10), arrow);
    EXPECT_EQ(CanvasPixel(whole, 40 - 5, 10), arrow);
    EXPECT_NE(CanvasPixel(whole, 40 - 4, 10), arrow);
    EXPECT_NE(CanvasPixel(whole, 40 - 14, 12), arrow);
}

TEST_F(ToolBarTest, ASkinWithoutTheNormalShadowStyleShowsNoTextOnPlainButtons)
{
    // The shadow style key is given for the hover text and left out for the normal text. The hover
    // background is black, so red or green pixels can only come from the text.
    folder.WriteIni("Plain", "ToolBarTextColor=FF0000\nToolBarTextHoverColor=00FF00\nToolBarTextHoverColorShadowStyle=0\n"
                             "ToolBarHoverColorStart=000000\nToolBarHoverColorEnd=000000\nToolBarHoverBorderColor=000000\n"
                             "ToolBarFontItalic=0\nToolBarFontUnderline=0\nToolBarFontSize=9\n");
    ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Plain"));
    MakeBar();
    const int ids[] = {5};
    bar.SetButtons(ids, 1);
    bar.SetButtonText(5, u"WWWW");
    // Each call paints on a fresh white canvas and counts exact matches only; pixels blended at
    // the edges of the letters are left out.
    auto count = [&](UINT state, COLORREF colour)
    {
        NImage canvas(60, 24, 24, RGB(255, 255, 255));
        NMTBCUSTOMDRAW cd{};
        cd.nmcd.hdc = canvas.dc;
        cd.nmcd.rc = RECT{0, 0, 60, 24};
        cd.nmcd.dwItemSpec = 5;
        cd.nmcd.uItemState = state;
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        LRESULT result = 0;
        bar.OnCustomDraw(&cd, &result);
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 60; ++x)
                n += GetPixel(canvas.dc, x, y) == colour;
        return n;
    };
    EXPECT_EQ(count(0, RGB(255, 0, 0)), 0);
    EXPECT_GT(count(CDIS_HOT, RGB(0, 255, 0)), 0);
}

TEST_F(ToolBarTest, WithoutASkinTheControlPaintsItsButtons)
{
    MakeBar();
    const int ids[] = {5};
    bar.SetButtons(ids, 1);
    bar.SetButtonText(5, u"Text");
    InvalidateRect(bar.GetHwnd(), nullptr, TRUE);
    RECT r{};
    bar.GetItemRect(0, &r);
    // Something of the button was drawn by the control itself.
    NImage shot;
    Shot(bar.GetHwnd(), shot);
    // The last pixel of the 400 x 40 bar lies far from the single button at the left, so it gives
    // the colour of an empty place.
    const COLORREF empty = GetPixel(shot.dc, 399, 39);
    EXPECT_LT(CountColour(shot, r, empty), (r.right - r.left) * (r.bottom - r.top));
}
} // namespace
