// The hover controls over the image area's edges.
#include "viewer/HoverControl.h"

#include "app/AppState.h"
#include "image/NImageAlpha.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>

namespace
{
constexpr int kTopHeight = 80;
constexpr int kStripWidth = 150;
} // namespace

RECT HoverControlRect(int kind, const RECT& area)
{
    const int strip = ScaleByDpi(kStripWidth);
    switch (kind)
    {
    case HoverControl::kLeft: return RECT{area.left, area.top, area.left + strip, area.bottom};
    case HoverControl::kRight: return RECT{area.right - strip, area.top, area.right, area.bottom};
    default: return RECT{area.left, area.top, area.right, area.top + ScaleByDpi(kTopHeight)};
    }
}

HoverPlacement PlaceHoverPictures(int kind, int w, int h, SIZE border, SIZE symbol)
{
    HoverPlacement p;
    switch (kind)
    {
    case HoverControl::kLeft:
        p.border = POINT{0, h / 2 - border.cy / 2};
        p.symbol = POINT{ScaleByDpi(kStripWidth) / 5, h / 2 - symbol.cy / 2};
        break;
    case HoverControl::kRight:
        p.border = POINT{w - border.cx, h / 2 - border.cy / 2};
        p.symbol = POINT{w - ScaleByDpi(kStripWidth) / 5 - symbol.cx, h / 2 - symbol.cy / 2};
        break;
    default:
        p.border = POINT{w / 2 - border.cx / 2, 0};
        p.symbol = POINT{(w - symbol.cx) / 2, ScaleByDpi(kTopHeight) / 5};
        break;
    }
    return p;
}

void HoverControl::PreCreate(CREATESTRUCTW& cs)
{
    cs.lpszClass = u"TVQHoverControl";
    // Pop-ups owned by the main window, over its image area, that the pointer passes through.
    cs.style = static_cast<LONG>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    cs.dwExStyle |= WS_EX_TRANSPARENT;
    NWindow::PreCreate(cs);
}

void HoverControl::SetKind(int newKind, const WCHAR* borderPicture, const WCHAR* symbolPicture)
{
    kind = newKind;
    borderName = borderPicture ? borderPicture : u"";
    symbolName = symbolPicture ? symbolPicture : u"";
}

void HoverControl::OnCreate()
{
    tracking = hover = false;
    if (NSkin* skin = CurrentSkin())
    {
        if (skin->LoadSkinImage(border, borderName, true))
            border.PremultiplyAlpha();
        if (skin->LoadSkinImage(symbol, symbolName, true))
            symbol.PremultiplyAlpha();
    }
    ModifyExStyle(0, WS_EX_LAYERED | WS_EX_TRANSPARENT);
    UpdatePosition();
    Render(255);
}

void HoverControl::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    tracking = hover = false;
    border.Destroy();
    symbol.Destroy();
    NWindow::OnDestroy(wParam, lParam);
}

void HoverControl::UpdatePosition()
{
    if (!hwnd || !MainHwnd)
        return;
    RECT client{};
    GetClientRect(MainHwnd, &client);
    RECT area{client.left + ImageAreaMargins.left, client.top + ImageAreaMargins.top,
              client.right - ImageAreaMargins.right, client.bottom - ImageAreaMargins.bottom};
    POINT topLeft{area.left, area.top};
    ClientToScreen(MainHwnd, &topLeft);
    OffsetRect(&area, topLeft.x - area.left, topLeft.y - area.top);
    const RECT r = HoverControlRect(kind, area);
    SetWindowPos(hwnd, nullptr, r.left, r.top, std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void HoverControl::Render(int alpha)
{
    renderedAlpha = std::clamp(alpha, 0, 255);
    if (!hwnd)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int w = std::max<LONG>(1, client.right);
    const int h = std::max<LONG>(1, client.bottom);
    NImage buffer;
    if (!buffer.Create(w, h, 32, RGB(0, 0, 0)))
        return;
    std::fill(buffer.pixels, buffer.pixels + static_cast<size_t>(buffer.stride) * static_cast<size_t>(h), BYTE{0});
    buffer.SelectBitmap();
    const HoverPlacement p =
        PlaceHoverPictures(kind, w, h, SIZE{border.width, border.height}, SIZE{symbol.width, symbol.height});
    if (border.valid)
        AlphaBlendImage(buffer.dc, p.border.x, p.border.y, border, 255, AC_SRC_ALPHA);
    if (symbol.valid)
        AlphaBlendImage(buffer.dc, p.symbol.x, p.symbol.y, symbol, 255, AC_SRC_ALPHA);
    RECT window{};
    GetWindowRect(hwnd, &window);
    POINT position{window.left, window.top};
    SIZE size{w, h};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(renderedAlpha), AC_SRC_ALPHA};
    HDC screen = GetDC(nullptr);
    UpdateLayeredWindow(hwnd, screen, &position, &size, buffer.dc, &source, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
}

void HoverControl::SetAlpha(int alpha)
{
    if (!hwnd)
        return;
    const int a = std::clamp(alpha, 0, 255);
    if (a == 0)
    {
        renderedAlpha = 0;
        ShowWindow(hwnd, SW_HIDE);
        return;
    }
    Render(a);
    if (!IsWindowVisible(hwnd))
        ShowWindow(hwnd, SW_SHOWNA);
}

LRESULT HoverControl::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND main = GetWindow(window, GW_OWNER);
    if (!main)
        main = MainHwnd;
    switch (message)
    {
    case WM_SETFOCUS:
        if (main)
            SetFocus(main);
        return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_MOUSEWHEEL:
        if (main)
            PostMessageW(main, message, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        if (!tracking)
        {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, window, 10};
            TrackMouseEvent(&track);
            tracking = true;
        }
        return 0;
    case WM_ERASEBKGND: return 0;
    case WM_MOUSEHOVER:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        hover = true;
        Render(255);
        return 0;
    case WM_MOUSELEAVE:
        tracking = hover = false;
        Render(255);
        return 0;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
