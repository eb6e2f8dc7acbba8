#pragma once
// Window themes: SetWindowTheme keeps the theme a window was given, and the controls ask for it
// to choose between the two colour sets of their flat light look.
#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

#define WM_THEMECHANGED 0x031Au

// The theme of the window: "Explorer" or "DarkMode_Explorer" choose a colour set, any other name
// or null the plain one. The list of class ids is accepted and ignored; the window hears
// WM_THEMECHANGED.
HRESULT SetWindowTheme(HWND window, LPCWSTR subAppName, LPCWSTR subIdList);

namespace tvq::comctl
{
enum class ThemeSet
{
    Plain,
    Explorer,
    DarkExplorer,
};
ThemeSet ThemeOf(HWND window);

// The colours a control paints items with in its theme.
struct ThemeColours
{
    COLORREF window;        // back of the control
    COLORREF text;
    COLORREF selectedBack;  // the selected item when the control has the focus
    COLORREF selectedText;
    COLORREF inactiveBack;  // the selected item without the focus
    COLORREF inactiveText;
    COLORREF hotBack;       // the item under the mouse, with hot tracking
    COLORREF dropBack;      // the drop target
    COLORREF glyph;         // lines, expand buttons, check boxes
};
ThemeColours ColoursOf(ThemeSet set);
} // namespace tvq::comctl
