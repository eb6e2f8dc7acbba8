// The intro window's texts and styling, and its creation over the main window.
#include "app/IntroWindow.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MyMainWindow.h"
#include "app/ProductNames.h"
#include "base/NLanguage.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <string_view>

namespace
{
NString IntroLine(const NLanguage* language, const WCHAR* name, int n)
{
    if (!language)
        return NString();
    WCHAR key[160];
    u16snprintf(key, 160, u"%s%2.2d", name, n);
    NString text = language->GetText(u"IntroWindow", key, true);
    // The text is a format only for the product's name: any other directive stays as it stands.
    const std::u16string_view view(static_cast<const WCHAR*>(text));
    const size_t at = view.find(u"%s");
    if (at == std::u16string_view::npos)
        return text;
    std::u16string line;
    line.reserve(view.size() + 32);
    for (size_t i = 0; i < view.size(); ++i)
        if (view.compare(i, 2, u"%s") == 0)
            line += kProductName, ++i;
        else
            line += view[i];
    return NString(line.c_str());
}

int SkinNumber(NSkin* skin, const WCHAR* key) { return skin ? GetSkinInt(skin, key) : 16; }
bool SkinFlag(NSkin* skin, const WCHAR* key) { return skin && GetSkinInt(skin, key) == 1; }
COLORREF SkinColor(NSkin* skin, const WCHAR* key) { return skin ? skin->GetSkinColor(key) : RGB(255, 255, 255); }
} // namespace

IntroContent GatherIntroContent(const NLanguage* language, NSkin* skin, const WCHAR* name, bool hasNext)
{
    IntroContent c;
    const WCHAR* safeName = name ? name : u"";
    for (int n = 1; n <= kIntroLineCount; ++n)
        c.lines.push_back(IntroLine(language, safeName, n));
    if (language)
    {
        c.buttonText = language->GetText(u"Messages", hasNext ? u"IntroWindowNext" : u"IntroWindowClose", true);
        c.checkBoxText = language->GetText(u"Messages", u"IntroWindowShowNextTime", true);
    }
    c.buttonHoverColor = SkinColor(skin, u"IntroWindowTextButtonColorHover");
    c.buttonColor = SkinColor(skin, u"IntroWindowTextButtonColorDefault");
    c.border = SkinNumber(skin, u"IntroWindowBorder");
    c.lineHeight = SkinNumber(skin, u"IntroWindowTextLineHeight");
    c.textY = SkinNumber(skin, u"IntroWindowTextPosY");
    c.textX = SkinNumber(skin, u"IntroWindowTextPosX");
    const WCHAR* weights[3] = {u"IntroWindowTextH1Weight", u"IntroWindowTextH2Weight", u"IntroWindowTextH3Weight"};
    const WCHAR* italics[3] = {u"IntroWindowTextH1Italic", u"IntroWindowTextH2Italic", u"IntroWindowTextH3Italic"};
    const WCHAR* underlines[3] = {u"IntroWindowTextH1Underline", u"IntroWindowTextH2Underline",
                                  u"IntroWindowTextH3Underline"};
    const WCHAR* colours[3] = {u"IntroWindowTextH1Color", u"IntroWindowTextH2Color", u"IntroWindowTextH3Color"};
    for (int i = 0; i < 3; ++i)
    {
        c.headingWeight[i] = SkinNumber(skin, weights[i]);
        c.headingItalic[i] = SkinFlag(skin, italics[i]);
        c.headingUnderline[i] = SkinFlag(skin, underlines[i]);
        c.headingColor[i] = SkinColor(skin, colours[i]);
    }
    c.textColor = SkinColor(skin, u"IntroWindowTextColor");
    return c;
}

void ShowIntroWindow(MyMainWindow& window, const WCHAR* name, bool showNextTime, bool hasNext)
{
    NWinApp* app = NGetWinApp();
    NSkin* skin = CurrentSkin();
    const IntroContent c = GatherIntroContent(app ? &app->GetLanguage() : nullptr, skin, name, hasNext);
    NImage background;
    if (skin && skin->LoadSkinImage(background, u"IntroWndBack", true))
        background.PremultiplyAlpha();
    window.introWindow.Create(MainHwnd, WM_APP_INTROCLOSED, name, InstanceHandle, showNextTime, c.lines, c.buttonText,
                              c.checkBoxText, c.textColor, c.headingColor[0], c.headingColor[1], c.headingColor[2],
                              c.headingUnderline[0], c.headingUnderline[1], c.headingUnderline[2],
                              c.headingItalic[0], c.headingItalic[1], c.headingItalic[2], c.headingWeight[0],
                              c.headingWeight[1], c.headingWeight[2], c.textX, c.textY, c.lineHeight, c.border,
                              c.buttonColor, c.buttonHoverColor, background, hasNext);
}
