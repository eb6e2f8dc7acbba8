/*
 * Runs the colour dialog and checks the colours it shows and returns, then checks that the colour,
 * font, print and page setup dialogs refuse a missized or null record. ChooseColorW blocks until
 * its dialog closes, so each test queues its steps in a Script first and they run inside the call.
 * The steps leave what they saw in captured locals, which are checked once the call returns.
 */
#include "DialogTestSupport.h"

namespace cdtest
{
namespace
{
// The client rectangle starts at 0,0, so half of right and bottom is the middle: a 20 by 16
// control gives {10, 8}, in the client coordinates ClickAt expects.
POINT CentreOf(HWND control)
{
    RECT r{};
    GetClientRect(control, &r);
    return {r.right / 2, r.bottom / 2};
}

COLORREF ScreenPixelOf(HWND control)
{
    POINT p = CentreOf(control);
    return tvqtest::PixelOf(control, p.x, p.y);
}

TEST_F(DialogTest, TheColourDialogReturnsTheClickedSwatch)
{
    COLORREF custom[16] = {};
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = owner;
    cc.lpCustColors = custom;
    cc.rgbResult = RGB(0, 0, 255);
    cc.Flags = CC_RGBINIT | CC_ANYCOLOR;
    // Both locals start at values the checks reject, so a step that never ran cannot pass: black
    // is not red, and true fails EXPECT_FALSE.
    COLORREF shown = 0;
    bool fieldsShown = true;
    Script script({[&](HWND dialog)
                   {
                       fieldsShown = IsWindowVisible(GetDlgItem(dialog, 706));
                       HWND swatch = GetDlgItem(dialog, 1000 + 8); // the second row's first: pure red
                       ASSERT_NE(swatch, nullptr);
                       shown = ScreenPixelOf(swatch);
                       ClickAt(swatch, CentreOf(swatch));
                   },
                   [&](HWND dialog)
                   {
                       HWND ok = GetDlgItem(dialog, IDOK);
                       ClickAt(ok, CentreOf(ok));
                   }});
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_FALSE(fieldsShown);
    EXPECT_EQ(shown, RGB(255, 0, 0));
    EXPECT_EQ(cc.rgbResult, RGB(255, 0, 0));
}

TEST_F(DialogTest, TheFullColourDialogTakesTypedValuesAndAddsThemToTheCustomColours)
{
    COLORREF custom[16];
    std::fill(std::begin(custom), std::end(custom), RGB(255, 255, 255));
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = owner;
    cc.lpCustColors = custom;
    cc.rgbResult = RGB(10, 20, 30);
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    std::u16string red;
    Script script({[&](HWND dialog)
                   {
                       red = TextOf(GetDlgItem(dialog, 706));
                       HWND green = GetDlgItem(dialog, 707);
                       SetFocus(green);
                       // Selects the whole field, so the typed 200 replaces the 20 that came from
                       // rgbResult instead of joining it.
                       SendMessageW(green, EM_SETSEL, 0, -1);
                       Type(u"200");
                   },
                   [&](HWND dialog)
                   {
                       HWND add = GetDlgItem(dialog, 712);
                       ClickAt(add, CentreOf(add));
                   },
                   [&](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDOK, 0); }});
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(red, u"10");
    EXPECT_EQ(cc.rgbResult, RGB(10, 200, 30));
    // The added colour lands in the first slot; the white fill shows that the second was left
    // alone.
    EXPECT_EQ(custom[0], RGB(10, 200, 30));
    EXPECT_EQ(custom[1], RGB(255, 255, 255));

    // Cancelled: nothing changes, and no error.
    cc.rgbResult = RGB(1, 2, 3);
    Script cancel({[&](HWND) { Press(VK_ESCAPE); }});
    EXPECT_FALSE(ChooseColorW(&cc));
    // A cancel and a failure both return FALSE; the zero error code tells them apart.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
}

TEST_F(DialogTest, EveryDialogRefusesARecordOfTheWrongSize)
{
    Script never({[&](HWND) { ADD_FAILURE() << "a dialog showed"; }});
    COLORREF custom[16] = {};
    CHOOSECOLORW cc{};
    // The size must match exactly: one byte too many is refused here, and the records below try
    // sizes too small and doubled.
    cc.lStructSize = sizeof(cc) + 1;
    cc.lpCustColors = custom;
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    LOGFONTW font{};
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof(cf) - 8;
    cf.lpLogFont = &font;
    EXPECT_FALSE(ChooseFontW(&cf));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    PRINTDLGW pd{};
    pd.lStructSize = 1;
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof(psd) * 2;
    EXPECT_FALSE(PageSetupDlgW(&psd));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    for (auto* call : {ChooseColorW})
        EXPECT_FALSE(call(nullptr));
    EXPECT_FALSE(ChooseFontW(nullptr));
    EXPECT_FALSE(PrintDlgW(nullptr));
    EXPECT_FALSE(PageSetupDlgW(nullptr));
}
} // namespace
} // namespace cdtest
