/*
 * Paints and runs two skinned controls, a vertical scroll bar and a progress bar, each drawn into
 * a memory buffer that is then copied to the window. CalcLayout turns range, page and position
 * into the arrow and thumb rectangles that painting and hit tests share, so it has to run after
 * one of these or the window size changes. The scroll bar's WndProc turns mouse input and timer
 * ticks into WM_VSCROLL messages for the parent; a drag also changes position here, while arrows
 * and track leave that to the parent.
 */
#include "ui/NScrollbar.h"

#include "image/DrawPrimitives.h"
#include "image/NPainter.h"
#include "ui/DpiHelpers.h"
#include "ui/NAnimationClock.h"
#include "ui/NSkin.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr DWORD kHoverFade = 250;

POINT CursorInClient(HWND window)
{
    POINT p{0, 0};
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    return p;
}

// Under mouse capture coordinates can be negative: the word 0xFFFE has to read as -2, not 65534.
int LowSigned(LPARAM value) { return static_cast<short>(LOWORD(value)); }
int HighSigned(LPARAM value) { return static_cast<short>(HIWORD(value)); }

bool LeftButtonDown() { return (GetKeyState(VK_LBUTTON) & 0x8000) != 0; }

// A 32-bit white buffer of the client's size, made again only when the size changes.
void FitBuffer(NImage& buffer, int width, int height)
{
    if (!buffer.bitmap || buffer.width != width || buffer.height != height)
        buffer.Create(width, height, 32, RGB(255, 255, 255));
}
} // namespace

NScrollbar::NScrollbar() { Reset(); }

NScrollbar::~NScrollbar() { buffer.Destroy(); }

// Runs in the constructor and again in PreCreate, so range, page and position have to be set after
// the window is created.
void NScrollbar::Reset()
{
    tracking = hovering = dragging = 0;
    fading = 1;
    anchorY = minimum = maximum = page = position = 0;
    unitsPerPixel = 0;
    disabled = 0;
    upArrow = downArrow = thumb = RECT{};
}

void NScrollbar::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    backColor = SkinColour(u"ScrollbarWndBackColor");
    backHoverColor = SkinColour(u"ScrollbarWndBackHoverColor");
    backDisabledColor = SkinColour(u"ScrollbarWndBackDisabledColor");
    elementColor = SkinColour(u"ScrollbarElementColor");
    elementHoverColor = SkinColour(u"ScrollbarElementHoverColor");
    elementPressedColor = SkinColour(u"ScrollbarElementClickColor");
    elementDisabledColor = SkinColour(u"ScrollbarElementDisabledColor");
    rounding = SkinInt(u"ScrollbarRounding");
    Reset();
}

void NScrollbar::OnCreate() {}

void NScrollbar::CalcLayout()
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int W = client.right, H = client.bottom;
    const int s15 = ScaleByDpi(15), s3 = ScaleByDpi(3);
    // A page as large as the maximum leaves nothing to scroll.
    disabled = page >= maximum ? 1 : 0;
    upArrow = RECT{0, 0, W, s15 + s3};
    downArrow = RECT{0, H - s3 - s15, W, H - s3};
    const float range = std::fabs(static_cast<float>(maximum) - static_cast<float>(minimum));
    // The height left after two arrows of 15 and four gaps of 3, before scaling.
    const float track = static_cast<float>(H - 2 * s15 - 4 * s3);
    // A range of 0 (maximum equal to a minimum that is not 0) or no room for a track shows no thumb.
    if (maximum == 0 || disabled || range <= 0 || track <= 0)
    {
        thumb = RECT{};
        unitsPerPixel = 0;
        return;
    }
    // Unscaled example: a height of 242 leaves a track of 200. With range 1000, page 250 and
    // position 500 the thumb starts at 21 + 100 = 121 and is 50 long, and one pixel of dragging
    // stands for 1000 / 200 = 5 units.
    const int top = s15 + 2 * s3 + static_cast<int>(std::trunc(position / range * track));
    int length = static_cast<int>(std::trunc(page / range * track));
    if (length < 30)
        length = 30;
    thumb = RECT{0, top, W, top + length};
    unitsPerPixel = range / track;
}

void NScrollbar::OnPaint(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int W = client.right, H = client.bottom;
    if (W <= 0 || H <= 0)
        return;
    FitBuffer(buffer, W, H);
    if (!buffer.valid)
        return;
    buffer.FillRect(0, 0, W, H, disabled ? backDisabledColor : hovering ? backHoverColor : backColor);
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(buffer.dc, &graphics) == Ok)
    {
        GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
        NPainter painter(graphics);
        const int s15 = ScaleByDpi(15), s3 = ScaleByDpi(3);
        const COLORREF e = disabled ? elementDisabledColor : hovering ? elementHoverColor : elementColor;
        const POINT cursor = CursorInClient(hwnd);
        const bool down = LeftButtonDown();
        // The fourth point repeats the first to close the triangle.
        const POINT up[4] = {{W / 2, s3}, {s3, s3 + s15 / 2}, {W - s3, s3 + s15 / 2}, {W / 2, s3}};
        painter.FillPolygon(up, 4, down && PtInRect(&upArrow, cursor) ? elementPressedColor : e, 255);
        const POINT dn[4] = {{W / 2, H - s3}, {s3, H - s3 - s15 / 2}, {W - s3, H - s3 - s15 / 2}, {W / 2, H - s3}};
        painter.FillPolygon(dn, 4, down && PtInRect(&downArrow, cursor) ? elementPressedColor : e, 255);
        if (!IsRectEmpty(&thumb))
        {
            // The later tests win: disabled over pressed, pressed over hover.
            COLORREF t = hovering ? elementHoverColor : elementColor;
            if (dragging && down)
                t = elementPressedColor;
            if (disabled)
                t = elementDisabledColor;
            painter.FillRoundRect(thumb.left + s3, thumb.top, thumb.right - s3, thumb.bottom, t, 255, rounding);
        }
        GdipDeleteGraphics(graphics);
    }
    buffer.Blit(dc, client.left, client.top, SRCCOPY);
}

void NScrollbar::Post(int action)
{
    // The high word stays 0 even for SB_THUMBTRACK, so the parent has to take the position from
    // the bar itself.
    PostMessageW(::GetParent(hwnd), WM_VSCROLL, static_cast<WPARAM>(action), reinterpret_cast<LPARAM>(hwnd));
}

void NScrollbar::HoverChanged()
{
    if (fading)
    {
        // Timer 1 repaints at every tick until kHoverFade has passed since fadeStart, then
        // WM_TIMER stops it. Another hover change in between restarts the period.
        fadeStart = AnimationTicks();
        SetTimer(hwnd, 1, 10, nullptr);
    }
    else
        InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT NScrollbar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Where the mouse is now, which is what the repeat timer needs, since WM_TIMER carries no
    // coordinates.
    const POINT cursor = CursorInClient(window);
    switch (message)
    {
    case WM_DESTROY:
        KillTimer(window, 1);
        KillTimer(window, 2);
        break;
    case WM_SETFOCUS: InvalidateRect(window, nullptr, TRUE); break;
    case WM_TIMER:
        if (wParam == 1)
        {
            InvalidateRect(window, nullptr, FALSE);
            if (AnimationTicks() - fadeStart >= kHoverFade)
                KillTimer(window, 1);
        }
        else if (wParam == 2)
        {
            // The arrows come first because they too lie above or below the thumb. While the
            // button is held on the track, paging goes on until the parent has brought the thumb
            // under the cursor; then no branch matches.
            if (PtInRect(&upArrow, cursor))
                Post(SB_LINEUP);
            else if (PtInRect(&downArrow, cursor))
                Post(SB_LINEDOWN);
            else if (!IsRectEmpty(&thumb) && cursor.y < thumb.top)
                Post(SB_PAGEUP);
            else if (!IsRectEmpty(&thumb) && cursor.y >= thumb.bottom)
                Post(SB_PAGEDOWN);
        }
        break;
    case WM_MOUSEMOVE:
    {
        const int y = HighSigned(lParam);
        if (!dragging)
            InvalidateRect(window, nullptr, TRUE);
        else if (wParam & MK_LBUTTON)
        {
            // Adds the movement since the last message only, hence the new anchor. At 5 units per
            // pixel a move of 4 pixels adds 20. The layout is renewed before the parent hears of
            // the change.
            position += static_cast<int>(std::trunc((y - anchorY) * unitsPerPixel));
            anchorY = y;
            CalcLayout();
            Post(SB_THUMBTRACK);
        }
        if (!tracking)
        {
            // A request ends once the mouse has left, so WM_MOUSELEAVE clears the flag and the
            // next move asks again.
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, window, 10};
            TrackMouseEvent(&track);
            tracking = 1;
        }
        break;
    }
    case WM_LBUTTONDOWN:
    {
        const POINT at{LowSigned(lParam), HighSigned(lParam)};
        if (PtInRect(&thumb, at))
        {
            // Capture keeps the drag going when the mouse leaves the narrow bar.
            SetCapture(window);
            anchorY = at.y;
            dragging = 1;
        }
        else
            SetTimer(window, 2, 50, nullptr);
        InvalidateRect(window, nullptr, TRUE);
        break;
    }
    case WM_LBUTTONUP:
        KillTimer(window, 2);
        if (dragging)
        {
            dragging = 0;
            ReleaseCapture();
            anchorY = HighSigned(lParam);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        break;
    // OnPaint covers the whole client area from the buffer; erasing first would only flicker.
    case WM_ERASEBKGND: return 0;
    case WM_MOUSEHOVER:
        hovering = 1;
        HoverChanged();
        break;
    case WM_MOUSELEAVE:
        tracking = hovering = 0;
        HoverChanged();
        break;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

NProgressbar::~NProgressbar()
{
    if (font)
        DeleteObject(font);
    font = nullptr;
    buffer.Destroy();
}

void NProgressbar::OnCreate()
{
    NWindow::OnCreate();
    backColor = SkinColour(u"ProgressbarColorBack");
    textColor = SkinColour(u"ProgressbarColorText");
    barColor = SkinColour(u"ProgressbarColorBar");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW logFont = metrics.lfMessageFont;
    logFont.lfItalic = 0;
    logFont.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    HFONT made = CreateFontIndirectW(&logFont);
    if (font)
        DeleteObject(font);
    font = made;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // A range of 0 makes OnPaint leave out the bar until a range is set.
    position = range = 0;
}

void NProgressbar::OnDestroy(WPARAM, LPARAM)
{
    if (font)
        DeleteObject(font);
    // Cleared because the destructor frees the font too, for an object whose window was not
    // destroyed first.
    font = nullptr;
    buffer.Destroy();
}

void NProgressbar::OnPaint(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int W = client.right, H = client.bottom;
    if (W <= 0 || H <= 0)
        return;
    FitBuffer(buffer, W, H);
    if (!buffer.valid)
        return;
    buffer.FillRect(0, 0, W, H, ownColorFlag ? ownColor : backColor);
    if (range != 0)
    {
        // The cast avoids integer division, which would give 0 for every position below the range.
        // Position 50 of 200 in a width of 400 gives 100 pixels.
        const int length = static_cast<int>(std::trunc(static_cast<double>(position) / range * W));
        if (length > 0)
            FillRectDC(buffer.dc, 0, 0, length, ScaleByDpi(2), barColor);
    }
    if (!text.IsEmpty())
    {
        HGDIOBJ previous = SelectObject(buffer.dc, font);
        SetBkMode(buffer.dc, TRANSPARENT);
        SetTextColor(buffer.dc, textColor);
        RECT r{0, 0, W, H};
        DrawTextW(buffer.dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        // The font must not stay selected in the buffer's DC, or it could not be deleted properly
        // later.
        SelectObject(buffer.dc, previous);
    }
    buffer.Blit(dc, client.left, client.top, SRCCOPY);
}

LRESULT NProgressbar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 0;
    return NWindow::WndProc(window, message, wParam, lParam);
}
