// The modern menu's title strip: the product, the shown file, the caption beside the gripper and the
// feedback link; it moves, maximises and restores the main window.
#include "viewer/ModernMenu.h"

#include "app/AppState.h"
#include "base/LanguageTexts.h"
#include "image/NImageAlpha.h"
#include "imagefile/NImageFile.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>

namespace
{
constexpr int kTitleBarMaximumSide = 20000;
constexpr WCHAR kProductTitle[] = u"Orvanta Vistrel Quelt 27";

HFONT MenuFontOfPoints(int points, bool underline)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    font.lfHeight = FontHeightFromPoints(points);
    font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    font.lfUnderline = underline ? TRUE : FALSE;
    font.lfItalic = FALSE;
    return CreateFontIndirectW(&font);
}

void LoadGripperPicture(NImage& picture, const WCHAR* name)
{
    if (NSkin* skin = LoadedSkin(); skin && skin->LoadSkinImage(picture, name, true))
        picture.PremultiplyAlpha();
}

NString TitleBarText(const WCHAR* key, const WCHAR* fallback)
{
    int count = 0;
    auto texts = GetLanguageTextArray(u"Menu", key, count, fallback);
    return NString(count > 0 ? texts[0].text : fallback);
}

// The monitor's top edge under the point.
int MonitorTopAt(POINT point)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    return monitor && GetMonitorInfoW(monitor, &info) ? info.rcMonitor.top : 0;
}
} // namespace

void ModernMenu::TitleBar::PreCreate(CREATESTRUCTW& cs)
{
    cs.lpszClass = u"TVQModernMenuTitleBar";
    cs.style = static_cast<LONG>(WS_POPUP);
    // It moves the main window and never takes its activation.
    cs.dwExStyle |= WS_EX_NOACTIVATE;
    NWindow::PreCreate(cs);
}

bool ModernMenu::TitleBar::RegisterClassEx(WNDCLASSEXW& wc)
{
    wc.style = CS_DBLCLKS;
    wc.hbrBackground = nullptr;
    wc.hCursor = nullptr;
    wc.hIcon = wc.hIconSm = nullptr;
    return RegisterWindowClass(wc, u"Failed to register TitleBar Window Class", [](WNDCLASSEXW&) {});
}

void ModernMenu::TitleBar::OnCreate()
{
    LoadGripperPicture(gripper, u"ModernMenuGripper");
    LoadGripperPicture(gripperOpen, u"ModernMenuGripperOpen");
    backColor = SkinColour(u"ModernMenuTitleBarBackColor");
    titleColor = SkinColour(u"ModernMenuTitleBarTitleColor");
    subTitleColor = SkinColour(u"ModernMenuTitleBarSubTitleColor");
    menuColor = SkinColour(u"ModernMenuTitleBarMenuColor");
    ReleaseFonts();
    titleFont = MenuFontOfPoints(SkinInt(u"ModernMenuTitleBarTitleFontSize"), false);
    subTitleFont = MenuFontOfPoints(SkinInt(u"ModernMenuTitleBarSubTitleFontSize"), false);
    menuFont = MenuFontOfPoints(SkinInt(u"ModernMenuTitleBarMenuFontSize"), false);
    linkFont = MenuFontOfPoints(10, true);
    caption = TitleBarText(u"ModernMenuTitle", u"Menu");
    linkText = TitleBarText(u"ModernMenuFeedback", u"Feedback");
    captionLeft = gripper.width + ScaleByDpi(2);
    menuOpen = false;
}

void ModernMenu::TitleBar::ReleaseFonts()
{
    for (HFONT* font : {&titleFont, &subTitleFont, &menuFont, &linkFont})
    {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
}

void ModernMenu::TitleBar::OnDestroy(WPARAM, LPARAM)
{
    buffer.Destroy();
    ReleaseFonts();
    gripper.Destroy();
    gripperOpen.Destroy();
}

void ModernMenu::TitleBar::SetMenuOpen(bool open)
{
    menuOpen = open;
    if (hwnd)
        InvalidateRect(hwnd, nullptr, FALSE);
}

HWND ModernMenu::TitleBar::Moved() const
{
    if (moved)
        return moved;
    return hwnd ? GetWindow(hwnd, GW_OWNER) : nullptr;
}

void ModernMenu::TitleBar::OnPaint(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int W = client.right, H = client.bottom;
    if (!IsWindowVisible(hwnd) || W < 1 || H < 1 || W > kTitleBarMaximumSide || H > kTitleBarMaximumSide)
        return;
    if (!buffer.valid || buffer.width != W || buffer.height != H)
        buffer.Create(W, H, 24, RGB(255, 255, 255));
    HDC b = buffer.dc;
    buffer.Fill(backColor);
    SetBkMode(b, TRANSPARENT);
    auto text = [&](const WCHAR* s, HFONT font, COLORREF colour, RECT r, UINT format)
    {
        HGDIOBJ previous = SelectObject(b, font);
        SetTextColor(b, colour);
        DrawTextW(b, s, -1, &r, format | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(b, previous);
    };
    text(kProductTitle, titleFont, titleColor, RECT{0, 0, W, H / 2}, DT_CENTER | DT_VCENTER);
    if (CurrentImage && CurrentImage->GetFileName())
        text(CurrentImage->GetFileName(), subTitleFont, subTitleColor, RECT{0, H / 2, W, H}, DT_CENTER | DT_VCENTER);
    text(caption, menuFont, menuColor, RECT{captionLeft, 0, W / 2, H}, DT_LEFT | DT_VCENTER);
    const int s100 = ScaleByDpi(100), s75 = ScaleByDpi(75);
    linkRect = RECT{W - s100 - s75, 0, W - s100, H / 2};
    text(linkText, linkFont, subTitleColor, linkRect, DT_LEFT | DT_VCENTER);
    const NImage& picture = menuOpen ? gripperOpen : gripper;
    if (picture.valid)
        AlphaBlendImage(b, 0, 0, picture, 255, AC_SRC_ALPHA);
    BitBlt(dc, 0, 0, W, H, b, 0, 0, SRCCOPY);
}

void ModernMenu::TitleBar::OnLeftDown(POINT client)
{
    if (PtInRect(&linkRect, client))
    {
        if (const auto& open = CurrentModernMenuOnline().openWebTarget)
            open(u"feedback");
        return;
    }
    if (!menuOpen)
    {
        SetCapture(hwnd);
        dragging = true;
        GetCursorPos(&dragReference);
    }
    topEdgeMark = false;
}

void ModernMenu::TitleBar::OnDrag()
{
    HWND main = Moved();
    if (!main)
        return;
    SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
    POINT cursor{};
    GetCursorPos(&cursor);
    if (IsZoomed(main) && !topEdgeMark)
    {
        // Restored under the cursor: its top 5 pixels below the monitor's, the cursor on its middle.
        ShowWindow(main, SW_RESTORE);
        RECT frame{};
        GetWindowRect(main, &frame);
        const int top = MonitorTopAt(cursor) + 5;
        SetWindowPos(main, nullptr, frame.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(main, &frame);
        cursor = POINT{(frame.left + frame.right) / 2, frame.top + 30};
        SetCursorPos(cursor.x, cursor.y);
        dragReference = cursor;
    }
    if (IsZoomed(main))
        return;
    RECT frame{};
    GetWindowRect(main, &frame);
    SetWindowPos(main, nullptr, frame.left + cursor.x - dragReference.x, frame.top + cursor.y - dragReference.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    dragReference = cursor;
    if (!topEdgeMark && cursor.y <= MonitorTopAt(cursor) && !IsZoomed(main))
    {
        topEdgeMark = true;
        ShowWindow(main, SW_MAXIMIZE);
    }
}

LRESULT ModernMenu::TitleBar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool mouse = message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
                       message == WM_LBUTTONDBLCLK;
    HWND main = Moved();
    if (mouse && main && !IsWindowEnabled(main))
        return 0;
    switch (message)
    {
    case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) && dragging && GetCapture() == window)
            OnDrag();
        else
        {
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            SetCursor(LoadCursorW(nullptr, PtInRect(&linkRect, at) ? IDC_HAND : IDC_ARROW));
        }
        return 0;
    case WM_LBUTTONDOWN:
        OnLeftDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
        dragging = false;
        if (GetCapture() == window)
            ReleaseCapture();
        topEdgeMark = false;
        return 0;
    case WM_LBUTTONDBLCLK:
        if (main)
            ShowWindow(main, IsZoomed(main) ? SW_RESTORE : SW_MAXIMIZE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
