#include "ui/NDialogFancy.h"

#include "image/NPainter.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/SkinDrawingSupport.h"

namespace
{
// Where the cursor was at the last step of a drag, shared by all panels: one drag at a time.
POINT g_fancyDragLast{};

// The cursor position of the message being handled, so that queued input moves by what it moved.
POINT MessagePoint()
{
    const DWORD position = GetMessagePos();
    return POINT{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
}

void Stretch(NImage& to, int x, int y, int w, int h, const NImage& from, int sx, int sy, int sw, int sh)
{
    if (w > 0 && h > 0 && sw > 0 && sh > 0)
        StretchBlt(to.dc, x, y, w, h, from.dc, sx, sy, sw, sh, SRCCOPY);
}

// Corners of b x b unscaled, the edges stretched along their length, the centre left as it is.
// A source too small to hold two corners and an edge in either direction is not used.
void NineSlice(NImage& frame, const NImage& source, int b)
{
    const int sw = source.width, sh = source.height, fw = frame.width, fh = frame.height;
    if (!source.valid || sw <= 2 * b || sh <= 2 * b)
        return;
    SetStretchBltMode(frame.dc, COLORONCOLOR);
    Stretch(frame, 0, 0, b, b, source, 0, 0, b, b);
    Stretch(frame, fw - b, 0, b, b, source, sw - b, 0, b, b);
    Stretch(frame, 0, fh - b, b, b, source, 0, sh - b, b, b);
    Stretch(frame, fw - b, fh - b, b, b, source, sw - b, sh - b, b, b);
    Stretch(frame, 0, b, b, fh - 2 * b, source, 0, b, b, sh - 2 * b);
    Stretch(frame, fw - b, b, b, fh - 2 * b, source, sw - b, b, b, sh - 2 * b);
    Stretch(frame, b, 0, fw - 2 * b, b, source, b, 0, sw - 2 * b, b);
    Stretch(frame, b, fh - b, fw - 2 * b, b, source, b, sh - b, sw - 2 * b, b);
}

void DrawTitlePass(NImage& target, const WCHAR* title, const LOGFONTW& font, int bandWidth, int bandHeight,
                   COLORREF colour)
{
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(target.dc, &graphics) != Ok)
        return;
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    NPainter painter(graphics);
    painter.DrawStyledText(0, 0, bandWidth, bandHeight, title, static_cast<float>(ScaleByDpi(12)), font, 1, 1, colour,
                           255, 0, 0, 0, 0, 0, 0, 0);
    GdipDeleteGraphics(graphics);
}

// The title drawn anti-aliased into the top band of the frame: a picture in the caption colour takes
// its alpha from the same text drawn white on black.
void DrawTitle(NImage& frame, HWND dialog, int b, NSkin* skin)
{
    WCHAR title[261] = {};
    GetWindowTextW(dialog, title, 261);
    if (!title[0])
        return;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    font.lfHeight = FontHeightFromPoints(11);
    font.lfWeight = 500;
    const COLORREF colour = skin ? skin->GetSkinColor(u"AppFancyDlgCaptionTextColor") : RGB(255, 255, 255);

    NImage text, mask;
    if (!text.Create(frame.width, frame.height, 24, colour) || !mask.Create(frame.width, frame.height, 24, RGB(0, 0, 0)))
        return;
    DrawTitlePass(text, title, font, frame.width, b, colour);
    DrawTitlePass(mask, title, font, frame.width, b, RGB(255, 255, 255));
    mask.ConvertToGray8();
    text.ConvertBitDepth(32, 0);
    text.SetChannelFromGray8(4, mask);
    text.PremultiplyAlpha();
    AlphaBlend(frame.dc, 0, 0, frame.width, frame.height, text.dc, 0, 0, text.width, text.height,
               BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
}

// An owned layered pop-up with the picture, at its place, drawn; hidden until the dialog shows it.
void MakeLayered(NWindowLayered& window, HWND owner, DWORD exStyle, NImage& picture, int x, int y)
{
    window.Create(owner, u"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, exStyle);
    if (picture.valid)
        window.picture.Swap(picture);
    if (HWND handle = window.GetHwnd())
        SetWindowPos(handle, nullptr, x, y, window.picture.width, window.picture.height,
                     SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE);
    window.UpdateLayered(255);
}
} // namespace

NDialogFancy::NDialogFancy(int resourceId, HWND parent) : NDialog(resourceId, parent) {}

NDialogFancy::~NDialogFancy() = default;

bool NDialogFancy::CreateFrame()
{
    RECT r{};
    if (!hwnd || !GetWindowRect(hwnd, &r))
        return true; // no dialog to frame yet
    const int width = r.right - r.left, height = r.bottom - r.top;
    NSkin* skin = CurrentSkin();
    const int b = ScaleByDpi(35);

    NImage source;
    if (skin)
        skin->LoadSkinImage(source, u"DialogFancyBorder", true);
    if (source.valid && source.bitCount != 32)
    {
        source.ConvertBitDepth(32, 0);
        source.FillChannel(4, 255);
    }
    NImage frame;
    if (frame.Create(width + 2 * b, height + 2 * b, 32, 0))
    {
        frame.FillChannel(4, 0);
        NineSlice(frame, source, b);
        frame.PremultiplyAlpha();
        DrawTitle(frame, hwnd, b, skin);
    }
    MakeLayered(border, hwnd, 0, frame, r.left - b, r.top - b);
    border.passToParent = 1;

    NImage tip;
    if (skin)
        skin->LoadSkinImage(tip, u"DialogFancyPointer", true);
    skindraw::MakeBlendable(tip);
    MakeLayered(pointer, hwnd, WS_EX_TRANSPARENT, tip, r.left + (width - tip.width) / 2, r.top - tip.height);
    return true;
}

bool NDialogFancy::BelongsToPanel(HWND other)
{
    // Up through parents and owners; the walk is bounded in case a chain of windows ever points
    // back into itself.
    HWND current = other;
    for (int step = 0; current && hwnd && step < 64; ++step)
    {
        HWND up = ::GetParent(current);
        current = up ? up : GetWindow(current, GW_OWNER);
        if (current == hwnd)
            return true;
    }
    return false;
}

INT_PTR NDialogFancy::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_ACTIVATE:
        if (!closeOnDeactivation)
            break;
        if (window == hwnd && LOWORD(wParam) == WA_INACTIVE && IsWindowVisible(window) && !skindraw::CursorInside(window) &&
            !BelongsToPanel(reinterpret_cast<HWND>(lParam)))
            EndDialog(1);
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(window);
        g_fancyDragLast = MessagePoint();
        // A press on the frame made the frame the active window; the panel takes the activation back
        // so that a later click elsewhere still closes it.
        if (GetActiveWindow() != window)
            SetActiveWindow(window);
        return 0;
    case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) && GetCapture() == window)
        {
            const POINT now = MessagePoint();
            RECT r{};
            GetWindowRect(window, &r);
            SetWindowPos(window, nullptr, r.left + now.x - g_fancyDragLast.x, r.top + now.y - g_fancyDragLast.y, 0, 0,
                         SWP_NOZORDER | SWP_NOSIZE);
            g_fancyDragLast = now;
        }
        return 0;
    case WM_LBUTTONUP: ReleaseCapture(); return 0;
    case WM_HOTKEY: PostMessageW(window, WM_COMMAND, IDHELP, 0); return 0;
    default: break;
    }
    return NDialog::DialogProc(window, message, wParam, lParam);
}

BOOL NDialogFancy::OnInitDialog()
{
    if (positionX != -1 && positionY != -1)
        SetWindowPos(hwnd, HWND_TOP, positionX, positionY, 0, 0, SWP_NOSIZE);
    SetFocus(hwnd);
    SetForegroundWindow(hwnd);
    ShowWindow(border.GetHwnd(), SW_SHOWNORMAL);
    ShowWindow(pointer.GetHwnd(), SW_SHOWNORMAL);
    return TRUE;
}

void NDialogFancy::OnMove()
{
    RECT r{};
    if (!hwnd || !GetWindowRect(hwnd, &r))
        return;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (HWND frame = border.GetHwnd())
    {
        const int w = border.picture.width, h = border.picture.height;
        SetWindowPos(frame, nullptr, r.left + (width - w) / 2, r.top + (height - h) / 2, w, h,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    if (HWND tip = pointer.GetHwnd())
    {
        const int w = pointer.picture.width, h = pointer.picture.height;
        SetWindowPos(tip, nullptr, r.left + (width - w) / 2, r.top - h, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
}

void NDialogFancy::OnDestroy()
{
    border.Destroy();
    pointer.Destroy();
}

BOOL NDialogFancy::ShowAll(int showCommand)
{
    ShowWindow(hwnd, showCommand);
    ShowWindow(border.GetHwnd(), showCommand);
    return ShowWindow(pointer.GetHwnd(), showCommand);
}

BOOL NDialogFancy::HideAll() { return ShowAll(SW_HIDE); }
