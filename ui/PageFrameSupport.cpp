/*
 * Font, window and text helpers for frames that show one page dialog at a time. CaptionFont and
 * MakeButtonFont create GDI fonts that the frame has to release through DeleteFont, which also
 * clears the handle. ItemRect yields client coordinates, the form PlacePage needs to move a child
 * page. No state is kept here between calls.
 */
#include "ui/PageFrameSupport.h"

#include "ui/NSkin.h"
#include "ui/NWinApp.h"

namespace pageframe
{
void DeleteFont(HFONT& font)
{
    if (font)
        DeleteObject(font);
    font = nullptr;
}

HFONT CaptionFont(int points, int weight)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW logFont = metrics.lfCaptionFont;
    // At 96 DPI, 12 points give (1152 + 36) / 72 = 16, stored as -16: a negative height means
    // character height without the internal leading.
    HDC desktop = GetDC(nullptr);
    // MulDiv(points, dpi, 72), rounded to the nearest.
    logFont.lfHeight = -((points * GetDeviceCaps(desktop, LOGPIXELSY) + 36) / 72);
    ReleaseDC(nullptr, desktop);
    logFont.lfWeight = weight;
    logFont.lfItalic = FALSE;
    logFont.lfQuality = CLEARTYPE_QUALITY;
    return CreateFontIndirectW(&logFont);
}

bool WindowExists(NDialog* page) { return page && page->GetHwnd() && IsWindow(page->GetHwnd()); }

bool IsVisible(NDialog* page) { return WindowExists(page) && IsWindowVisible(page->GetHwnd()); }

bool ItemRect(HWND dialog, int id, RECT& rect)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item || !GetWindowRect(item, &rect))
        return false;
    // The rectangle is mapped as two points, its top left and bottom right corners, from the
    // screen to the dialog.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return true;
}

void MakeButtonFont(HWND dialog, int fromId, HFONT& font, std::initializer_list<NButton*> buttons)
{
    // A control that was never given a font answers null; `font` and the buttons then stay as they
    // were.
    HFONT source = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, fromId, WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    if (!source || !GetObjectW(source, sizeof logFont, &logFont))
        return;
    logFont.lfItalic = FALSE;
    logFont.lfWeight = 700;
    logFont.lfQuality = CLEARTYPE_QUALITY;
    DeleteFont(font);
    font = CreateFontIndirectW(&logFont);
    for (NButton* button : buttons)
        if (button->GetHwnd())
            button->SetFont(font);
}

void PlacePage(NDialog& page, const RECT& area)
{
    HWND window = page.GetHwnd();
    MoveWindow(window, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(window);
}

void ApplyMessageTexts(NDialog& dialog, std::initializer_list<std::pair<int, const WCHAR*>> texts)
{
    NWinApp* app = NGetWinApp();
    if (!app)
        return;
    for (const auto& [id, key] : texts)
    {
        const NString text = app->GetLanguage().GetText(u"Messages", key, true);
        // A key without a text leaves the wording the item already has.
        if (!text.IsEmpty() && GetDlgItem(dialog.GetHwnd(), id))
            dialog.SetControlText(id, text);
    }
}
} // namespace pageframe
