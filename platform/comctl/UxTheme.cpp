/*
 * Stores a window's theme choice as a number in a window property and turns that choice into
 * painting colours. SetWindowTheme maps the name to a ThemeSet, changes the property and then
 * tells the window; ThemeOf reads the property back, and ColoursOf maps the set to a ThemeColours.
 */
#include "platform/comctl/UxTheme.h"

#include "platform/kernel/WinError.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"

#include <string_view>

namespace
{
// The theme is a property of the window, so that it goes with the window.
constexpr const char16_t* kThemeProperty = u"TvqWindowTheme";
} // namespace

HRESULT SetWindowTheme(HWND window, LPCWSTR subAppName, LPCWSTR)
{
    if (!IsWindow(window))
        return E_INVALIDARG;
    tvq::comctl::ThemeSet set = tvq::comctl::ThemeSet::Plain;
    if (subAppName)
    {
        // The match is exact and case-sensitive: "explorer" leaves the set at Plain.
        const std::u16string_view name(subAppName);
        if (name == u"Explorer")
            set = tvq::comctl::ThemeSet::Explorer;
        else if (name == u"DarkMode_Explorer")
            set = tvq::comctl::ThemeSet::DarkExplorer;
    }
    // Plain is 0, which as a handle equals the null that GetPropW gives for a missing property, so
    // it is kept as no property at all. Explorer is stored as 1 and DarkExplorer as 2.
    if (set == tvq::comctl::ThemeSet::Plain)
        RemovePropW(window, kThemeProperty);
    else
        SetPropW(window, kThemeProperty, reinterpret_cast<HANDLE>(static_cast<intptr_t>(set)));
    // Sent after the property has changed, so a handler that calls ThemeOf gets the new set.
    SendMessageW(window, WM_THEMECHANGED, 0, 0);
    return S_OK;
}

namespace tvq::comctl
{
ThemeSet ThemeOf(HWND window)
{
    // A missing property reads as 0, which passes both tests and ends as Plain.
    const auto value = reinterpret_cast<intptr_t>(GetPropW(window, kThemeProperty));
    if (value == static_cast<intptr_t>(ThemeSet::Explorer))
        return ThemeSet::Explorer;
    if (value == static_cast<intptr_t>(ThemeSet::DarkExplorer))
        return ThemeSet::DarkExplorer;
    return ThemeSet::Plain;
}

ThemeColours ColoursOf(ThemeSet set)
{
    switch (set)
    {
    case ThemeSet::Explorer:
        // The values follow the field order of ThemeColours, so the two must change together.
        return ThemeColours{GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT), RGB(204, 232, 255),
                            GetSysColor(COLOR_WINDOWTEXT), RGB(217, 217, 217), GetSysColor(COLOR_WINDOWTEXT),
                            RGB(229, 243, 255), RGB(204, 232, 255), RGB(134, 137, 153)};
    case ThemeSet::DarkExplorer:
        return ThemeColours{RGB(32, 32, 32), RGB(255, 255, 255), RGB(98, 98, 98), RGB(255, 255, 255),
                            RGB(77, 77, 77), RGB(255, 255, 255), RGB(61, 61, 61), RGB(98, 98, 98),
                            RGB(160, 160, 160)};
    case ThemeSet::Plain:
    default:
        return ThemeColours{GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT),
                            GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_BTNFACE),
                            GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_HIGHLIGHT),
                            GetSysColor(COLOR_GRAYTEXT)};
    }
}
} // namespace tvq::comctl
