#pragma once
// The intro window: a top-most skinned pop-up with a short welcome text, a next or close button and
// the question whether it comes again. Its texts come from the language, its styling from the
// skin; closing it posts WM_APP_INTROCLOSED to the main window with the choice.
#include "base/NString.h"
#include "image/NImage.h"
#include "platform/winapi.h"

#include <vector>

class MyMainWindow;
class NLanguage;
class NSkin;

inline constexpr int kIntroLineCount = 19;

// What the intro shows of the language and the skin.
struct IntroContent
{
    std::vector<NString> lines; // always 19, empty ones included
    NString buttonText;
    NString checkBoxText;
    COLORREF textColor = 0, buttonColor = 0, buttonHoverColor = 0;
    COLORREF headingColor[3] = {};
    bool headingUnderline[3] = {}, headingItalic[3] = {};
    int headingWeight[3] = {};
    int border = 16, lineHeight = 16, textX = 16, textY = 16;
};

// The texts "<name>01" to "<name>19" of section "IntroWindow" ("%s" in one gives the product
// name), the button's and the check box's texts, and the skin's intro values (16 for a missing
// number, white for a missing colour, a flag only for 1). Either source may be missing.
IntroContent GatherIntroContent(const NLanguage* language, NSkin* skin, const WCHAR* name, bool hasNext);

// Shows the intro of that name ("Welcome", "FullscreenWelcome"), replacing one that is shown; the
// check box starts at showNextTime.
void ShowIntroWindow(MyMainWindow& window, const WCHAR* name, bool showNextTime, bool hasNext);
