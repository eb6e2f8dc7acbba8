#include "platform/gdi/SysColors.h"

#include "platform/gdi/GdiInternal.h"

#include <array>
#include <memory>

namespace
{
constexpr int kColorCount = COLOR_MENUBAR + 1;
constexpr COLORREF kNoColor = CLR_INVALID; // index 25 is reserved

// The light look of current desktops: grey faces, white windows, blue selection.
constexpr std::array<COLORREF, kColorCount> kColors = {
    RGB(200, 200, 200), // COLOR_SCROLLBAR
    RGB(0, 0, 0),       // COLOR_BACKGROUND
    RGB(153, 180, 209), // COLOR_ACTIVECAPTION
    RGB(191, 205, 219), // COLOR_INACTIVECAPTION
    RGB(240, 240, 240), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(100, 100, 100), // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(0, 0, 0),       // COLOR_CAPTIONTEXT
    RGB(180, 180, 180), // COLOR_ACTIVEBORDER
    RGB(244, 247, 252), // COLOR_INACTIVEBORDER
    RGB(171, 171, 171), // COLOR_APPWORKSPACE
    RGB(0, 120, 215),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240), // COLOR_BTNFACE
    RGB(160, 160, 160), // COLOR_BTNSHADOW
    RGB(109, 109, 109), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(0, 0, 0),       // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105), // COLOR_3DDKSHADOW
    RGB(227, 227, 227), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
    kNoColor,           // 25
    RGB(0, 102, 204),   // COLOR_HOTLIGHT
    RGB(185, 209, 234), // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242), // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 120, 215),   // COLOR_MENUHILIGHT
    RGB(240, 240, 240), // COLOR_MENUBAR
};

bool NamesColor(int index)
{
    return index >= 0 && index < kColorCount && kColors[index] != kNoColor;
}

// Made once, on first use, and never freed: handles of stock objects stay valid during exit.
const std::array<HBRUSH, kColorCount>& Brushes()
{
    static const auto* brushes = []
    {
        auto* made = new std::array<HBRUSH, kColorCount>{};
        for (int i = 0; i < kColorCount; ++i)
        {
            if (!NamesColor(i))
                continue;
            auto brush = std::make_shared<GdiBrush>();
            brush->color = kColors[i];
            brush->stock = true;
            (*made)[i] = static_cast<HBRUSH>(RegisterGdiObject(std::move(brush)));
        }
        return made;
    }();
    return *brushes;
}
} // namespace

DWORD GetSysColor(int index)
{
    return NamesColor(index) ? kColors[index] : 0;
}

HBRUSH GetSysColorBrush(int index)
{
    return NamesColor(index) ? Brushes()[index] : nullptr;
}
