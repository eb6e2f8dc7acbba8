/*
 * Runs ChooseFontW with scripted input and compares the returned LOGFONTW and CHOOSEFONTW with
 * what was typed and clicked. The steps work on one open dialog in turn: a bad face name is
 * refused first, then valid choices are made and accepted, so later steps build on the state the
 * earlier ones left. A second test passes unusable arguments and reads the reason from
 * CommDlgExtendedError.
 */
#include "DialogTestSupport.h"

#include <cstdlib>

namespace cdtest
{
namespace
{
// Stops at LF_FACESIZE, so a name that fills the array without a terminator is not read past its
// end.
std::u16string Face(const LOGFONTW& font)
{
    std::u16string face;
    for (size_t i = 0; i < LF_FACESIZE && font.lfFaceName[i]; ++i)
        face.push_back(font.lfFaceName[i]);
    return face;
}

// Starting at -1 searches the whole list from its first row; no match gives LB_ERR, which is -1.
int IndexOf(HWND list, const std::u16string& text)
{
    return static_cast<int>(
        SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
}

// Clicks the list box's row.
void ClickListRow(HWND list, int index)
{
    // Scrolled into view first, so that the rectangle lies inside the list's client area. A row
    // from 32 to 48 is clicked at height 40.
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    RECT r{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    ClickAt(list, {r.left + 4, (r.top + r.bottom) / 2});
}

TEST_F(DialogTest, TheFontDialogReturnsTheChosenFaceStyleSizeAndEffects)
{
    LOGFONTW font{};
    std::u16string start = u"DejaVu Sans";
    // Only the 11 characters are copied; the zeroed LOGFONTW supplies the terminator.
    std::copy(start.begin(), start.end(), font.lfFaceName);
    font.lfHeight = -16; // 12 points at 96 dots an inch
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = owner;
    cf.lpLogFont = &font;
    // CF_INITTOLOGFONTSTRUCT makes the dialog open on font, CF_FORCEFONTEXIST makes it refuse
    // unknown faces, and CF_EFFECTS offers underline and colour.
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_FORCEFONTEXIST;
    cf.rgbColors = RGB(0, 0, 0);
    std::u16string shownFace, shownSize;
    int serif = -1;
    std::vector<std::u16string> warnings;
    SetMessageBoxHandler([&](HWND, std::u16string_view text, std::u16string_view, UINT)
                         {
                             warnings.emplace_back(text);
                             return IDOK;
                         });
    Script script({[&](HWND dialog)
                   {
                       shownFace = TextOf(GetDlgItem(dialog, 1152));
                       shownSize = TextOf(GetDlgItem(dialog, 1154));
                       // A face that is not installed is refused.
                       SetDlgItemTextW(dialog, 1152, u"No Such Face");
                       // The refusal leaves the dialog open, and the next step replaces the bad
                       // name by clicking a real face.
                       Press(VK_RETURN);
                   },
                   [&](HWND dialog)
                   {
                       HWND faces = GetDlgItem(dialog, 0x0470);
                       serif = IndexOf(faces, u"DejaVu Serif");
                       ASSERT_GE(serif, 0);
                       ClickListRow(faces, serif);
                   },
                   [&](HWND dialog) { ClickListRow(GetDlgItem(dialog, 0x0471), 3); }, // Bold Italic
                   [&](HWND dialog)
                   {
                       SetDlgItemTextW(dialog, 1154, u"24");
                       CheckDlgButton(dialog, 0x0411, BST_CHECKED); // underline
                       SendDlgItemMessageW(dialog, 0x0473, CB_SETCURSEL, 9, 0); // red
                       Press(VK_RETURN);
                   }});
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(shownFace, u"DejaVu Sans");
    EXPECT_EQ(shownSize, u"12");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(u"There is no font with that name."), std::u16string::npos);
    EXPECT_EQ(Face(font), u"DejaVu Serif");
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_EQ(font.lfUnderline, 1);
    EXPECT_EQ(font.lfStrikeOut, 0);
    // Counted in tenths of a point: 24 points are 240.
    EXPECT_EQ(cf.iPointSize, 240);
    HDC screen = GetDC(nullptr);
    // Adding 36, half of 72, rounds the division: at 96 dots an inch (24 * 96 + 36) / 72 gives 32,
    // so the height is -32.
    EXPECT_EQ(font.lfHeight, -(24 * GetDeviceCaps(screen, LOGPIXELSY) + 36) / 72);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));
    EXPECT_EQ(cf.nFontType & (BOLD_FONTTYPE | ITALIC_FONTTYPE), BOLD_FONTTYPE | ITALIC_FONTTYPE);
}

TEST_F(DialogTest, TheFontDialogRefusesSizeLimitsTheWrongWayRound)
{
    LOGFONTW font{};
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof(cf);
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS | CF_LIMITSIZE;
    cf.nSizeMin = 20;
    cf.nSizeMax = 10;
    EXPECT_FALSE(ChooseFontW(&cf));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CFERR_MAXLESSTHANMIN));
    // With the limits 20 to 30 now in order, the null LOGFONTW is what gets refused.
    cf.lpLogFont = nullptr;
    cf.nSizeMax = 30;
    EXPECT_FALSE(ChooseFontW(&cf));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}
} // namespace
} // namespace cdtest
