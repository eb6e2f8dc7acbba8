#include "ui/NButton.h"

#include "base/DisplayHelpers.h"
#include "image/DrawPrimitives.h"
#include "ui/NDialog.h"
#include "ui/NSkin.h"
#include "ui/SkinDrawingSupport.h"

#include <algorithm>

namespace
{
constexpr UINT_PTR kPulseTimer = 2;
} // namespace

NButton::NButton() { SuperclassControl(u"Button", u"NButton"); }

NButton::~NButton()
{
    FreeFonts();
    toolTip.Destroy();
    ownArrow.Destroy();
    ownPicture.Destroy();
}

void NButton::ResetState()
{
    tracking = hovering = 0;
    iconIndex = kButtonNoIcon;
    fadeAlpha = 255;
    fading = 1;
    ownDrawing = 0;
    hoverBorder = 0;
}

HWND NButton::Detach()
{
    toolTip.Destroy();
    return NWindow::Detach();
}

LRESULT NButton::OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM && lParam)
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return NWindow::OnMessageReflect(message, wParam, lParam);
}

void NButton::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    createParams.lpszClass = u"NButton";
    ResetState();
    linkStyle = 0;
    defaultGlow = glowRising = 0;
    customColours = 0;
}

bool NButton::SetFont(HFONT font)
{
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    RebuildFonts();
    return true;
}

void NButton::OnCreate()
{
    NWindow::OnCreate();
    RebuildFonts();
}

void NButton::StartPulse(bool rising)
{
    fadeAlpha = 0;
    fadeStart = GetTickCount();
    glowRising = rising ? 1 : 0;
    SetTimer(hwnd, kPulseTimer, 10, nullptr);
}

bool NButton::AttachDlgButton(int id, NWindow* parent, int icon)
{
    const bool attached = AttachDlgItem(id, parent);
    ResetState();
    SetButtonStyle(BS_OWNERDRAW);
    if (icon != kButtonNoIcon)
        SetIconIndex(icon);
    if (id == IDOK || id == IDYES)
    {
        defaultGlow = 1;
        if (fading)
            StartPulse(true);
    }
    else
        defaultGlow = 0;
    OnCreate();
    return attached;
}

LRESULT NButton::Click() { return SendMessageW(hwnd, BM_CLICK, 0, 0); }
LRESULT NButton::GetCheck() { return SendMessageW(hwnd, BM_GETCHECK, 0, 0); }
LRESULT NButton::SetCheck(int state) { return SendMessageW(hwnd, BM_SETCHECK, static_cast<WPARAM>(state), 0); }
HICON NButton::GetImageIcon() { return reinterpret_cast<HICON>(SendMessageW(hwnd, BM_GETIMAGE, IMAGE_ICON, 0)); }
HICON NButton::SetImageIcon(HICON icon)
{
    return reinterpret_cast<HICON>(SendMessageW(hwnd, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
}
HBITMAP NButton::GetImageBitmap()
{
    return reinterpret_cast<HBITMAP>(SendMessageW(hwnd, BM_GETIMAGE, IMAGE_BITMAP, 0));
}
HBITMAP NButton::SetImageBitmap(HBITMAP bitmap)
{
    return reinterpret_cast<HBITMAP>(
        SendMessageW(hwnd, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}
LRESULT NButton::GetState() { return SendMessageW(hwnd, BM_GETSTATE, 0, 0); }
LRESULT NButton::SetState(int state) { return SendMessageW(hwnd, BM_SETSTATE, static_cast<WPARAM>(state), 0); }
LRESULT NButton::SetButtonStyle(DWORD style) { return SendMessageW(hwnd, BM_SETSTYLE, style, FALSE); }
void NButton::SetIconIndex(int index) { iconIndex = index; }
void NButton::SetFading(bool on) { fading = on ? 1 : 0; }

void NButton::SetSwatchColour(COLORREF colour)
{
    iconIndex = kButtonSwatch;
    swatchColour = colour;
    if (GetHwnd() && IsWindowVisible(hwnd))
    {
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
}

COLORREF NButton::GetSwatchColour() { return swatchColour; }

void NButton::SetBackgroundStrip(const NImage& picture)
{
    ownPicture.CopyFrom(picture);
    ownDrawing = 1;
}

void NButton::SetArrowImage(const NImage& picture)
{
    ownArrow.CopyFrom(picture);
    ownDrawing = 1;
}

void NButton::SetDefaultGlow(bool on)
{
    defaultGlow = on ? 1 : 0;
    if (on && fading)
        StartPulse(true);
    else if (!on)
        KillTimer(hwnd, kPulseTimer);
}

bool NButton::CreateToolTip(bool show)
{
    toolTip.Destroy();
    if (!show)
        return true;
    if (!toolTip.Create(hwnd, u"la", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOPMOST))
        return false;
    WCHAR caption[128] = {};
    GetWindowTextW(hwnd, caption, 128);
    return toolTip.SetText(caption);
}

void NButton::SetToolTipText(const WCHAR* text)
{
    if (toolTip.GetHwnd())
        toolTip.SetText(text);
}

void NButton::SetLinkStyle(bool on) { linkStyle = on ? 1 : 0; }

void NButton::SetTextColours(COLORREF normal, COLORREF hot, COLORREF disabled)
{
    customColours = 1;
    normalColour = normal;
    hotColour = hot;
    disabledColour = disabled;
}

void NButton::SetHoverBorder(bool on) { hoverBorder = on ? 1 : 0; }

void NButton::FreeFonts()
{
    if (hoverFont)
        DeleteObject(hoverFont);
    if (normalFont)
        DeleteObject(normalFont);
    hoverFont = normalFont = nullptr;
}

void NButton::RebuildFonts()
{
    FreeFonts();
    HFONT current = GetHwnd() ? GetFont() : nullptr;
    LOGFONTW font{};
    if (!current || !GetObjectW(current, sizeof(font), &font))
        return;
    font.lfQuality = CLEARTYPE_QUALITY;
    normalFont = CreateFontIndirectW(&font);
    font.lfUnderline = 0;
    hoverFont = CreateFontIndirectW(&font);
}

void NButton::ShowToolTip()
{
    HWND tip = toolTip.GetHwnd();
    if (!tip)
        return;
    RECT own{};
    GetWindowRect(hwnd, &own);
    if (own.right - own.left >= toolTip.TextWidth())
        return;
    SetWindowPos(tip, HWND_TOPMOST, own.left, own.bottom, std::max(toolTip.TextWidth(), 100),
                 std::max(toolTip.TextHeight(), 30), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    MoveWindowIntoWorkArea(tip, own.left, own.bottom);
}

LRESULT NButton::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_DESTROY:
        KillTimer(window, kPulseTimer);
        KillTimer(window, skindraw::kFadeTimer);
        toolTip.Destroy();
        break;
    case WM_SETFOCUS:
        KillTimer(window, kPulseTimer);
        fadeAlpha = 255;
        InvalidateRect(window, nullptr, TRUE);
        break;
    case WM_KILLFOCUS:
        if (defaultGlow && !hovering)
            StartPulse(false);
        break;
    case WM_ERASEBKGND: return 0;
    case WM_SHOWWINDOW:
        if (wParam == 0 && toolTip.GetHwnd())
            ShowWindow(toolTip.GetHwnd(), SW_HIDE);
        break;
    case WM_TIMER:
        if (wParam == skindraw::kFadeTimer)
        {
            const DWORD level = (GetTickCount() - fadeStart) * 255u / 250u;
            fadeAlpha = level >= 255 ? 255 : static_cast<int>(level);
            InvalidateRect(window, nullptr, FALSE);
            if (fadeAlpha == 255)
            {
                KillTimer(window, skindraw::kFadeTimer);
                if (defaultGlow && !hovering)
                    StartPulse(false);
            }
        }
        else if (wParam == kPulseTimer)
        {
            const long long step = static_cast<long long>(GetTickCount() - fadeStart) * 255 / 800;
            const long long level = glowRising ? step : 255 - step;
            fadeAlpha = static_cast<int>(std::clamp<long long>(level, 0, 255));
            InvalidateRect(window, nullptr, FALSE);
            if (fadeAlpha == 0 || fadeAlpha == 255)
            {
                glowRising = glowRising ? 0 : 1;
                fadeStart = GetTickCount();
            }
        }
        break;
    case WM_MOUSEMOVE:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        if (!tracking)
            tracking = skindraw::TrackHover(window) ? 1 : 0;
        break;
    case WM_MOUSEHOVER:
        hovering = 1;
        ShowToolTip();
        if (linkStyle)
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(hoverFont), FALSE);
        if (fading)
        {
            KillTimer(window, kPulseTimer);
            fadeStart = GetTickCount();
            SetTimer(window, skindraw::kFadeTimer, 10, nullptr);
        }
        else
            InvalidateRect(window, nullptr, TRUE);
        break;
    case WM_MOUSELEAVE:
        tracking = hovering = 0;
        if (toolTip.GetHwnd())
            ShowWindow(toolTip.GetHwnd(), SW_HIDE);
        if (linkStyle)
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(normalFont), FALSE);
        if (fading)
        {
            fadeStart = GetTickCount();
            SetTimer(window, skindraw::kFadeTimer, 10, nullptr);
        }
        else
            InvalidateRect(window, nullptr, TRUE);
        break;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}

void NButton::DrawItem(DRAWITEMSTRUCT* item)
{
    NSkin* skin = LoadedSkin();
    if (!skin || !item)
        return;
    HWND window = item->hwndItem;
    const RECT& rect = item->rcItem;
    auto draw = [&](HDC dc, UINT state) {
        if (ownDrawing)
            DrawOwn(window, dc, state, rect, iconIndex);
        else
            skin->DrawSkinButton(window, dc, state, rect, iconIndex, false);
    };
    if (fading && IsWindowEnabled(window))
    {
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        NImage normal(w, h, 24, 0);
        if (!skindraw::Usable(normal))
            return;
        NImage hot, result;
        hot.CopyFrom(normal);
        result.CopyFrom(normal);
        const UINT base = item->itemState | (defaultGlow ? ODS_DEFAULT : 0u);
        draw(normal.dc, base);
        draw(hot.dc, item->itemState | skindraw::kHotState);
        const NImage& under = hovering ? normal : hot;
        const NImage& over = hovering ? hot : normal;
        BitBlt(result.dc, 0, 0, w, h, under.dc, 0, 0, SRCCOPY);
        AlphaBlend(result.dc, 0, 0, w, h, over.dc, 0, 0, w, h, skindraw::Blend(fadeAlpha, false));
        BitBlt(item->hDC, 0, 0, w, h, result.dc, 0, 0, SRCCOPY);
        return;
    }
    const UINT extra = !IsWindowEnabled(window)         ? ODS_DISABLED
                       : skindraw::CursorInside(window) ? skindraw::kHotState
                                                        : 0u;
    item->itemState |= extra;
    draw(item->hDC, item->itemState);
}

void NButton::DrawOwn(HWND window, HDC dc, UINT state, const RECT& rect, int icon)
{
    NSkin* skin = LoadedSkin();
    if (!skin)
        return;
    const int w = rect.right, h = rect.bottom;
    if (w <= 0 || h <= 0)
        return;
    NImage buffer(w, h, 24, RGB(0, 0, 0));
    if (!skindraw::Usable(buffer))
        return;
    HDC b = buffer.dc;
    SetStretchBltMode(b, COLORONCOLOR);
    const bool hot = (state & skindraw::kHotState) != 0;
    const COLORREF hotText = customColours ? hotColour : skin->GetSkinColor(u"ButtonTextColorHilight");
    const int p = state & ODS_SELECTED ? 1 : 0;
    if (linkStyle)
    {
        DrawBackgroundUnderChild(window, b);
        if (hoverBorder && hot)
            DrawRectOutlineDC(b, 0, 0, w, h, 1, hotText);
    }
    else if (skindraw::Usable(ownPicture))
    {
        const int row = skindraw::PushButtonRow(state);
        const bool blend = ownPicture.bitCount == 32;
        if (blend)
            DrawBackgroundUnderChild(window, b);
        const int rows = skindraw::kPushButtonRows;
        skindraw::DrawNineTiles(b, w, h, ownPicture, row * ownPicture.height / rows, ownPicture.height / rows,
                                blend);
    }
    const int iw = skin->iconCellWidth, ih = skin->iconCellHeight;
    // The skin's distances, unscaled here; the swatch sits 2 pixels right of where an icon would.
    const int x =
        (iw + skindraw::kButtonIconRoom < rect.right ? skindraw::kButtonIconLeft : (w - iw) / 2) + p;
    const int y = p + (h - ih) / 2;
    int textLeft = iw + skindraw::kButtonTextPastIcon;
    bool centred = false;
    if (icon == kButtonSwatch)
    {
        FillRectDC(b, x + 2, y, x + 2 + iw, y + ih - 1, swatchColour);
        DrawRectOutlineDC(b, x + 2, y, x + 2 + iw, y + ih - 1, 1, RGB(0, 0, 0));
    }
    else if (icon >= 0)
        skin->DrawSkinButtonIcon(icon, state, b, x, y);
    else
    {
        textLeft = skindraw::kButtonTextInset;
        centred = true;
    }
    const int arrowWidth = skindraw::Usable(ownArrow) ? ownArrow.width : 0;
    RECT area{textLeft, 0, w - 4 - arrowWidth, h};
    const std::u16string text = skindraw::WindowText(window);
    if (area.right - area.left > 4 && !text.empty())
    {
        COLORREF colour;
        if (customColours)
            colour = hot ? hotColour : (state & ODS_DISABLED) ? disabledColour : normalColour;
        else
            colour = hot ? hotText
                         : skin->GetSkinColor((state & ODS_DISABLED) ? u"ButtonTextColorDisabled" : u"ButtonTextColorDefault");
        SetBkMode(b, TRANSPARENT);
        SetTextColor(b, colour);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
        HGDIOBJ previous = font ? SelectObject(b, font) : nullptr;
        const UINT centre = centred ? DT_CENTER : 0;
        if (GetWindowLongW(window, GWL_STYLE) & BS_MULTILINE)
        {
            RECT measured = area;
            DrawTextW(b, text.c_str(), -1, &measured, DT_PATH_ELLIPSIS | DT_CALCRECT | DT_WORDBREAK | centre);
            RECT target{textLeft, (h - (measured.bottom - measured.top)) / 2, w - skindraw::kButtonTextInset,
                        h};
            OffsetRect(&target, p, p);
            DrawTextW(b, text.c_str(), -1, &target, DT_PATH_ELLIPSIS | DT_WORDBREAK | centre);
        }
        else
        {
            OffsetRect(&area, p, p);
            DrawTextW(b, text.c_str(), -1, &area, DT_PATH_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | centre);
        }
        if (previous)
            SelectObject(b, previous);
    }
    if (arrowWidth)
        AlphaBlend(b, rect.right - ownArrow.width, rect.top + (rect.bottom - ownArrow.height - rect.top) / 2,
                   ownArrow.width, ownArrow.height, ownArrow.dc, 0, 0, ownArrow.width, ownArrow.height,
                   skindraw::Blend(state & ODS_DISABLED ? 128 : 255, ownArrow.bitCount == 32));
    BitBlt(dc, rect.left, rect.top, w, h, b, 0, 0, SRCCOPY);
}

NButtonToggle::NButtonToggle() = default;
NButtonToggle::~NButtonToggle() = default;

void NButtonToggle::SetToggleImage(const NImage& picture, int mode)
{
    ownDrawing = 1;
    ownPicture.CopyFrom(picture);
    pictureMode = mode;
    if (mode == 0)
        ownPicture.RotateLeft90();
    else if (mode == 2)
    {
        ownPicture.RotateLeft90();
        ownPicture.FlipVertical();
    }
    else if (mode == 3)
        ownPicture.MirrorHorizontal();
}

void NButtonToggle::DrawOwn(HWND, HDC dc, UINT state, const RECT& rect, int)
{
    if (rect.right <= 0 || rect.bottom <= 0)
        return;
    NImage image(rect.right, rect.bottom, 24, RGB(0, 0, 0));
    if (!skindraw::Usable(image))
        return;
    SetStretchBltMode(image.dc, COLORONCOLOR);
    const bool hot = (state & skindraw::kHotState) != 0;
    const int w = ownPicture.width, h = ownPicture.height;
    bool draw = skindraw::Usable(ownPicture);
    int sx = 0, sy = 0, sw = 0, sh = 0;
    switch (pictureMode)
    {
    case 0: sx = 0, sy = hot ? 0 : h / 2, sw = w, sh = h / 2; break;
    case 1: sx = hot ? w / 2 : 0, sy = 0, sw = w / 2, sh = h; break;
    case 2: sx = 0, sy = hot ? h / 2 : 0, sw = w, sh = h / 2; break;
    case 3: sx = hot ? 0 : w / 2, sy = 0, sw = w / 2, sh = h; break;
    default: draw = false; break; // the button stays black
    }
    if (draw && sw > 0 && sh > 0)
        StretchBlt(image.dc, 0, 0, rect.right, rect.bottom, ownPicture.dc, sx, sy, sw, sh, SRCCOPY);
    BitBlt(dc, rect.left, rect.top, rect.right, rect.bottom, image.dc, 0, 0, SRCCOPY);
}
