#include "ui/NWindowLayered.h"

#include "base/NLogMessage.h"
#include "image/NImageAlpha.h"
#include "image/NPainter.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/SkinDrawingSupport.h"

#include <algorithm>
#include <string>

namespace
{
int ClampAlpha(int alpha) { return std::clamp(alpha, 0, 255); }

// The system's words for an error code, as FormatMessageW gives them.
std::u16string SystemErrorText(DWORD code)
{
    LPWSTR text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                   code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (!text)
        return {};
    std::u16string out = text;
    LocalFree(text);
    return out;
}

// Pushes a premultiplied 32-bit picture at the window's place and size with a constant alpha.
bool PushLayered(HWND window, HDC source, int alpha)
{
    // A window already destroyed (by another thread) has no place to push to.
    RECT r{};
    if (!GetWindowRect(window, &r))
        return false;
    POINT at{r.left, r.top}, from{0, 0};
    SIZE size{r.right - r.left, r.bottom - r.top};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(ClampAlpha(alpha)), AC_SRC_ALPHA};
    if (UpdateLayeredWindow(window, nullptr, &at, &size, source, &from, 0, &blend, ULW_ALPHA))
        return true;
    const DWORD error = GetLastError();
    WriteNLogMessage(u"NWindowLayered UpdateLayered failed: %d, %s", static_cast<int>(error),
                     SystemErrorText(error).c_str());
    return false;
}

void PostIfWindow(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (target && IsWindow(target))
        PostMessageW(target, message, wParam, lParam);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// NWindowLayered

NWindowLayered::~NWindowLayered() { picture.Destroy(); }

void NWindowLayered::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = static_cast<LONG>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

void NWindowLayered::OnCreate()
{
    SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
    targetWindow = nullptr;
}

bool NWindowLayered::UpdateLayered(int alpha)
{
    if (!picture.bitmap || !hwnd || !IsWindow(hwnd))
        return false;
    RECT client;
    GetClientRect(hwnd, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return false;
    NImage frame;
    if (!frame.Create(width, height, 32, 0))
        return false;
    BitBlt(frame.dc, 0, 0, width, height, picture.dc, 0, 0, SRCCOPY);
    return PushLayered(hwnd, frame.dc, alpha);
}

LRESULT NWindowLayered::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SETFOCUS:
        if (!passToParent)
            if (HWND parent = ::GetParent(window))
                SetFocus(parent);
        return 0;
    case WM_ERASEBKGND: return 0;
    case WM_MOUSEMOVE:
        if (passToParent && (wParam & MK_LBUTTON))
        {
            PostIfWindow(::GetParent(window), message, wParam, lParam);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        if (passToParent)
        {
            PostIfWindow(::GetParent(window), message, wParam, lParam);
            return 0;
        }
        PostIfWindow(targetWindow, message, wParam, lParam);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: PostIfWindow(targetWindow, message, wParam, lParam); break;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// NImageWindow

NImageWindow::~NImageWindow() { picture.Destroy(); }

void NImageWindow::OnCreate() { targetWindow = nullptr; }

void NImageWindow::OnPaint(HDC dc)
{
    if (picture.bitmap)
    {
        picture.Blit(dc, 0, 0, SRCCOPY);
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
}

LRESULT NImageWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_ERASEBKGND: return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: PostIfWindow(targetWindow, message, wParam, lParam); break;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// NButtonLayered

NButtonLayered::~NButtonLayered()
{
    if (font)
        DeleteObject(font);
    font = nullptr;
    textPicture.Destroy();
    strip.Destroy();
}

void NButtonLayered::SetContent(HWND ownerWindow, int command, const WCHAR* picture, const WCHAR* caption, int style,
                                int size, COLORREF colour, COLORREF shadow, bool bold, bool italic, int placement)
{
    owner = ownerWindow;
    commandId = command;
    pictureName = picture ? picture : u"";
    text = caption ? caption : u"";
    layout = placement;
    SetTextStyle(style, size, colour, shadow, bold, italic);
}

void NButtonLayered::SetTextStyle(int style, int size, COLORREF colour, COLORREF shadow, bool bold, bool italic)
{
    textStyle = style;
    fontSize = size;
    textColor = colour;
    shadowColor = shadow;

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW logFont = metrics.lfMessageFont;
    logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    logFont.lfItalic = italic ? 1 : 0;
    logFont.lfQuality = ANTIALIASED_QUALITY;
    logFont.lfHeight = FontHeightFromPoints(size);
    HFONT made = CreateFontIndirectW(&logFont);
    if (font)
        DeleteObject(font);
    font = made;
    if (hwnd)
        SetFont(font);

    textPicture.Destroy();
    textWidth = textHeight = 0;
    if (text.IsEmpty())
        return;
    HDC dc = GetDC(hwnd);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, text.GetLength(), &extent);
    SelectObject(dc, previous);
    ReleaseDC(hwnd, dc);
    textWidth = extent.cx + (italic ? 30 : 20);
    textHeight = extent.cy + 10;

    const int alignment = layout == kPictureLeft ? 0 : 1;
    const float points = static_cast<float>(ScaleByDpi(size));
    auto drawText = [&](NImage& target, COLORREF face, COLORREF second) {
        GpGraphics* graphics = nullptr;
        if (GdipCreateFromHDC(target.dc, &graphics) != Ok)
            return;
        GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
        NPainter painter(graphics);
        if (textStyle == 2)
            painter.DrawStyledText(3, 3, textWidth + 3, textHeight + 3, text, points, logFont, alignment, 1, second, 255,
                                   0, 0, 0, 0, 0, 0, 0);
        painter.DrawStyledText(0, 0, textWidth, textHeight, text, points, logFont, alignment, 1, face, 255, 0, 0,
                               textStyle == 1 ? 1 : 0, second, 0, 2, 0);
        GdipDeleteGraphics(graphics);
    };
    if (!textPicture.Create(textWidth, textHeight, 24, textColor))
        return;
    drawText(textPicture, textColor, shadowColor);
    NImage mask;
    if (!mask.Create(textWidth, textHeight, 24, RGB(0, 0, 0)))
    {
        textPicture.Destroy();
        return;
    }
    drawText(mask, RGB(255, 255, 255), RGB(255, 255, 255));
    mask.ConvertToGray8();
    textPicture.ConvertBitDepth(32, 0);
    textPicture.SetChannelFromGray8(4, mask);
    textPicture.PremultiplyAlpha();
}

void NButtonLayered::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = static_cast<LONG>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

bool NButtonLayered::RegisterClassEx(WNDCLASSEXW& wc)
{
    // No brush and no cursor: the layered picture is the whole face, and the button sets its hand cursor.
    return RegisterWindowClass(wc, u"MyMainWindow::RegisterClassEx   Invalid class name",
                               [](WNDCLASSEXW& c)
                               {
                                   c.style = 0;
                                   c.hbrBackground = nullptr;
                                   c.hCursor = nullptr;
                                   c.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
                                   c.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
                               });
}

void NButtonLayered::OnCreate()
{
    hovering = hoveringBefore = 0;
    state = kNormal;
    crossFade = 0;
    handCursor = LoadCursorW(nullptr, IDC_HAND);
    if (NSkin* skin = CurrentSkin(); skin && !pictureName.IsEmpty())
        skin->LoadSkinImage(strip, pictureName, true);
    skindraw::MakeBlendable(strip);
    SetTimer(hwnd, 1, 100, nullptr);
    SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
    if (font)
        SetFont(font);
}

void NButtonLayered::OnDestroy(WPARAM, LPARAM)
{
    KillTimer(hwnd, 1);
    KillTimer(hwnd, 2);
    hovering = 0;
    if (font)
        DeleteObject(font);
    font = nullptr;
    textPicture.Destroy();
    strip.Destroy();
}

void NButtonLayered::DrawFace(HDC dc, int pictureAlpha, int textAlpha, int row)
{
    RECT client;
    GetClientRect(hwnd, &client);
    const int W = client.right, H = client.bottom;
    const int iw = strip.valid ? strip.width : 0, rh = strip.valid ? strip.height / 4 : 0;
    const int tw = textPicture.valid ? textPicture.width : 0, th = textPicture.valid ? textPicture.height : 0;
    int sx, sy, tx, ty;
    if (layout == kPictureLeft)
    {
        sx = W / 2 - (tw + iw) / 2, sy = H / 2 - rh / 2;
        tx = W / 2 + iw - (tw + iw) / 2, ty = H / 2 - th / 2;
    }
    else if (layout == kPictureAbove)
    {
        sx = W / 2 - iw / 2, sy = H / 2 - (th + rh) / 2;
        tx = W / 2 - tw / 2, ty = H - th;
    }
    else
        return;
    if (iw > 0 && rh > 0)
        AlphaBlendDC(dc, sx, sy, iw, rh, strip.dc, 0, row * rh, iw, rh, static_cast<BYTE>(ClampAlpha(pictureAlpha)),
                     AC_SRC_ALPHA);
    if (tw > 0 && th > 0)
        AlphaBlendDC(dc, tx, ty, tw, th, textPicture.dc, 0, 0, tw, th, static_cast<BYTE>(ClampAlpha(textAlpha)),
                     AC_SRC_ALPHA);
}

bool NButtonLayered::UpdateLayered(int alpha)
{
    if (!hwnd || !IsWindow(hwnd))
        return false;
    RECT client;
    GetClientRect(hwnd, &client);
    const int W = client.right - client.left, H = client.bottom - client.top;
    if (W < 5 || W > 10000 || H < 5 || H > 5000)
        return false;
    NImage frame;
    if (!frame.Create(W, H, 32, 0))
        return false;
    frame.FillChannel(4, 0);
    // With a text the whole rectangle takes mouse input.
    if (!text.IsEmpty())
        frame.FillChannel(4, 1);
    if (state != kPressed && state != kDisabled)
        state = hovering ? kHover : kNormal;
    if (crossFade > 0)
    {
        DrawFace(frame.dc, 255 - crossFade, 255, state);
        DrawFace(frame.dc, crossFade, 255, std::clamp(fadeFrom, 0, 3));
    }
    else
        DrawFace(frame.dc, 255, state == kDisabled ? 50 : 255, state);
    PushLayered(hwnd, frame.dc, alpha);
    return true;
}

LRESULT NButtonLayered::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_TIMER:
        if (wParam == 1)
        {
            if (state != kDisabled)
            {
                hovering = skindraw::CursorInside(window) ? 1 : 0;
                if (hovering != hoveringBefore)
                {
                    if (hovering)
                        SetCursor(handCursor);
                    else if (state == kPressed)
                        state = kNormal;
                    crossFade = 255;
                    fadeFrom = hovering ? kNormal : kHover;
                    SetTimer(window, 2, 30, nullptr);
                    hoveringBefore = hovering;
                }
            }
            else
            {
                hovering = skindraw::CursorInside(window) ? 1 : 0;
                if (hovering)
                    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            }
            return 0;
        }
        if (wParam == 2)
        {
            crossFade -= 25;
            if (crossFade <= 0)
            {
                crossFade = 0;
                KillTimer(window, 2);
            }
            UpdateLayered(255);
            return 0;
        }
        break;
    case WM_ERASEBKGND: return 0;
    case WM_LBUTTONDOWN:
        if (state != kDisabled && owner)
        {
            state = kPressed;
            UpdateLayered(255);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (state == kDisabled)
            break;
        state = kNormal;
        UpdateLayered(255);
        PostMessageW(owner, WM_COMMAND, static_cast<WPARAM>(commandId), 0);
        return 0;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
