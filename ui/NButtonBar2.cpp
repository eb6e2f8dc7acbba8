/*
 * Composes the button row into an off-screen image and hands it to the system as a layered window,
 * so the bar has no paint handler. BarProc drives it: mouse messages and timers lead to Draw,
 * which both advances the hover levels and shows them. A slower timer polls the cursor to open or
 * hide the tool-tip, whose text travels through its window title to PaintTooltip. Create must run
 * first, because the window procedures and most methods do nothing until the created flag is set.
 * The bar fade and the tool-tip fade share one start time, so a tool-tip cannot start while the
 * bar is fading.
 */
#include "ui/NButtonBar2.h"

#include "base/NLogMessage.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "ui/DpiHelpers.h"
#include "ui/NAnimationClock.h"
#include "ui/NWindow.h"

#include <algorithm>

namespace
{
constexpr UINT_PTR kTooltipTimer = 2;  // bar, every 250 ms while created
constexpr UINT_PTR kBarFadeTimer = 3;     // bar, during the bar's own fade
constexpr UINT_PTR kHoverTimer = 4;    // bar, while a hover level changes
constexpr UINT_PTR kTooltipFade = 5;   // tool-tip, during its fade
constexpr DWORD kFadeTime = 250;
// PaintTooltip fills the whole window with this colour first, and the colour key makes what is
// left of it outside the rounded corners transparent.
constexpr COLORREF kTooltipKey = RGB(255, 0, 255);

// Gives null both before Create has stored the object in the user data and after Destroy has
// cleared the flag. Messages sent while a window is being created or destroyed therefore go to the
// default procedure instead of a half-built or half-cleared bar.
NButtonBar2* ObjectOf(HWND window)
{
    auto* bar = reinterpret_cast<NButtonBar2*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return bar && bar->created ? bar : nullptr;
}

bool RegisterBarClass(const WCHAR* name, HINSTANCE instance, WNDPROC proc, LPCWSTR cursor)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, cursor);
    wc.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    wc.lpszClassName = name;
    if (RegisterClassExW(&wc))
        return true;
    // After a failed registration the brush still belongs to this function, so it is freed here.
    DeleteObject(wc.hbrBackground);
    ShowNLogMessage(u"NButtonBar2 No RegClass!");
    return false;
}

void UnregisterBarClass(const WCHAR* name, HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    const bool known = GetClassInfoExW(instance, name, &wc) != 0;
    if (UnregisterClassW(name, instance) && known && wc.hbrBackground)
        DeleteObject(wc.hbrBackground);
}

// Maps elapsed time to a fade level without an upper limit: 125 ms gives 127, 250 ms gives 255 and
// 300 ms gives 306. Callers have to handle values above 255 themselves.
unsigned ElapsedLevel(DWORD start)
{
    return static_cast<unsigned>((AnimationTicks() - start) * 255u / kFadeTime);
}
} // namespace

void DeleteGdiObject(HGDIOBJ& object)
{
    if (object)
        DeleteObject(object);
    object = nullptr;
}

// Each object gets class names of its own, so two bars can register side by side and each can
// unregister its classes without disturbing the other.
NButtonBar2::NButtonBar2()
{
    WCHAR guid[40];
    MakeGuidText(guid, 40);
    u16snprintf(tooltipClassName, 96, u"_NButtonBar2Tooltip-%s", guid);
    MakeGuidText(guid, 40);
    u16snprintf(barClassName, 96, u"_NButtonBar2-%s", guid);
}

NButtonBar2::~NButtonBar2()
{
    Destroy();
    buttonPicture.Destroy();
    backgroundPicture.Destroy();
}

bool NButtonBar2::Create(HWND owner, HINSTANCE moduleInstance, COLORREF backColor, COLORREF textColor,
                         unsigned count, const std::vector<int>& ids, const WCHAR* texts, const NImage& strip,
                         const NImage& background, int fadeInStep, int fadeOutStep, unsigned rounding,
                         COLORREF borderColor)
{
    backgroundPicture.Destroy();
    if (background.valid)
        backgroundPicture.CopyFrom(background);
    tooltipBackColor = backColor;
    tooltipTextColor = textColor;
    tooltipBorderColor = borderColor;
    hoverFadeInStep = fadeInStep;
    hoverFadeOutStep = fadeOutStep;
    tooltipRounding = rounding;
    ownerWindow = owner;
    instance = moduleInstance;
    fading = 0;
    belowCaption = 1;

    buttonCount = count;
    animating.assign(count, false);
    hovered.assign(count, true);
    hoverLevels.assign(count, 0);
    commandIds.clear();
    // A list shorter than the button count is padded with command 0, so commandIds can be indexed
    // by any button number.
    for (unsigned i = 0; i < count; ++i)
        commandIds.push_back(i < ids.size() ? ids[i] : 0);
    buttonPicture.Destroy();
    cellWidth = cellHeight = 0;
    if (strip.valid && count > 0)
    {
        buttonPicture.CopyFrom(strip);
        // Integer division drops a remainder: a strip 300 wide and 90 high with 5 buttons gives
        // cells of 60 by 30. Without a strip the cells stay 0 by 0 and the bar has no area to
        // draw.
        cellWidth = static_cast<unsigned>(strip.width) / count;
        cellHeight = static_cast<unsigned>(strip.height) / 3;
    }
    SetTooltips(texts);

    RegisterBarClass(barClassName, instance, BarProc, IDC_HAND);
    WCHAR title[261] = {};
    if (owner)
        GetWindowTextW(owner, title, 261);
    else
        u16snprintf(title, 261, u"%s", barClassName);
    // Created with no size, since UpdatePosition works out the real rectangle from the owner and
    // the cell size.
    barWindow = CreateWindowExW(0, barClassName, title, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                owner, nullptr, instance, nullptr);
    if (barWindow)
    {
        SetWindowLongPtrW(barWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // UpdateLayeredWindow in Draw works only on a window that has this style.
        SetWindowLongW(barWindow, GWL_EXSTYLE, GetWindowLongW(barWindow, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
    }
    RegisterBarClass(tooltipClassName, instance, TooltipProc, IDC_ARROW);
    tooltipWindow = CreateWindowExW(WS_EX_TOPMOST, tooltipClassName, tooltipClassName,
                                    WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, owner, nullptr, instance,
                                    nullptr);
    if (tooltipWindow)
    {
        SetWindowLongPtrW(tooltipWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(tooltipWindow, SW_HIDE);
    }
    tooltipShown = 0;

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    font.lfHeight = FontHeightFromPoints(12);
    DeleteGdiObject(tooltipFont);
    tooltipFont = CreateFontIndirectW(&font);

    // Has to be set before the calls below, because UpdatePosition and Draw return at once while
    // it is zero.
    created = 1;
    if (barWindow)
        SetTimer(barWindow, kTooltipTimer, 250, nullptr);
    // The size must be known before drawing, as Draw takes its image size from the client area and
    // gives up on an empty one. Drawing at alpha 0 then makes the bar invisible at the moment it
    // is shown, so that the fade starts from nothing.
    UpdatePosition();
    Draw(0);
    if (barWindow)
    {
        // Shown over its owner without taking the owner's activation.
        ShowWindow(barWindow, SW_SHOWNOACTIVATE);
        Fade(barWindow);
    }
    return true;
}

// May be called repeatedly; the destructor calls it again after an explicit call, and the second
// pass returns at the first test.
bool NButtonBar2::Destroy()
{
    if (!created)
        return true;
    // Cleared before anything is released, so that messages sent during DestroyWindow no longer
    // reach this object through ObjectOf.
    created = 0;
    buttonCount = 0;
    animating.clear();
    hovered.clear();
    hoverLevels.clear();
    if (barWindow)
        KillTimer(barWindow, kTooltipTimer);
    tooltipShown = 0;
    // Both windows are owned by the owner window and are destroyed along with it, so the stored
    // handle may already be dead.
    if (tooltipWindow && IsWindow(tooltipWindow))
        DestroyWindow(tooltipWindow);
    tooltipWindow = nullptr;
    DeleteGdiObject(tooltipFont);
    if (barWindow && IsWindow(barWindow))
        DestroyWindow(barWindow);
    barWindow = nullptr;
    buttonPicture.Destroy();
    backgroundPicture.Destroy();
    commandIds.clear();
    tooltipTexts.clear();
    // A class can be unregistered only when no window of it is left, hence after both
    // DestroyWindow calls.
    UnregisterBarClass(barClassName, instance);
    UnregisterBarClass(tooltipClassName, instance);
    pressed = fading = belowCaption = 0;
    return true;
}

// Aligns the bar's right edge with the owner's, less a margin. With an owner from x 100 to 900, a
// margin of 7 and a bar 180 wide, the area starts at 107 and is 786 wide, so the bar starts at
// 713. It has to be called again whenever the owner moves or changes size.
bool NButtonBar2::UpdatePosition()
{
    if (!created || !barWindow)
        return false;
    const int m = ScaleByDpi(7);
    const int caption = ScaleBetweenDpi(GetSystemMetrics(SM_CYCAPTION), GetDesktopDpi(), GetDpi());
    RECT r{};
    GetWindowRect(ownerWindow, &r);
    const int areaLeft = r.left + m;
    const int areaWidth = r.right - r.left - 2 * m;
    int areaTop = belowCaption ? r.top + caption + m : r.top + 1;
    // A maximized window extends its frame past the screen edge, so the bar is moved further down
    // to stay in view.
    if (ownerWindow && IsZoomed(ownerWindow))
        areaTop += m - 1;
    const int width = static_cast<int>(buttonCount * cellWidth), height = static_cast<int>(cellHeight);
    SetWindowPos(barWindow, nullptr, areaLeft + areaWidth - width, areaTop, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    return true;
}

// Draw does the actual fading; this only repeats it and stops the timer once no button is
// animating. During the bar's own fade it skips drawing, since drawing at 255 would make the bar
// jump to full opacity.
void NButtonBar2::OnHoverTimer()
{
    if (!fading)
        Draw(255);
    if (std::none_of(animating.begin(), animating.end(), [](bool a) { return a; }) && barWindow)
        KillTimer(barWindow, kHoverTimer);
}

// Rebuilds the whole bar and shows it at the given overall opacity. Every call that gets as far as
// the buttons also moves their hover levels one step, so calls from mouse moves advance the
// cross-fade as well as those from the timer.
void NButtonBar2::Draw(int alpha)
{
    if (!created || !barWindow)
        return;
    alpha = std::clamp(alpha, 0, 255);
    RECT client{};
    GetClientRect(barWindow, &client);
    const int W = client.right, H = client.bottom;
    if (W <= 0 || H <= 0)
        return;
    NImage frame;
    if (!frame.Create(W, H, 32, 0))
        return;
    frame.FillChannel(4, 0);
    if (backgroundPicture.valid)
        AlphaBlendImageStretched(frame.dc, 0, 0, W, H, backgroundPicture, 255,
                                 backgroundPicture.bitCount == 32 ? AC_SRC_ALPHA : 0);
    const int cw = static_cast<int>(cellWidth), ch = static_cast<int>(cellHeight);
    // Per-pixel alpha is used only if the picture has 32 bits; other pictures are blended by the
    // constant level alone.
    const BYTE format = buttonPicture.bitCount == 32 ? AC_SRC_ALPHA : 0;
    for (unsigned i = 0; i < buttonCount; ++i)
    {
        const RECT cell{static_cast<int>(i) * cw, 0, static_cast<int>(i + 1) * cw, ch};
        int state = 0;
        if (IsCursorInRect(barWindow, cell))
        {
            // Stays set even when the level has reached 255. That keeps the hover timer running,
            // and a later pass can then notice that the cursor has left, without any mouse-leave
            // message.
            animating[i] = true;
            hovered[i] = true;
            SetTimer(barWindow, kHoverTimer, 10, nullptr);
            state = pressed ? 2 : 1;
        }
        else if (animating[i])
            hovered[i] = false;
        if (animating[i])
        {
            // With both steps at 40 the level climbs 40, 80 and so on to 240, then stops at 255.
            // On the way out it falls to 15, and the next step gives -25, which is set to 0 and
            // ends the animation. A fade-out step of 0 would never end it.
            if (hovered[i])
                hoverLevels[i] = std::min(255, hoverLevels[i] + hoverFadeInStep);
            else
            {
                hoverLevels[i] -= hoverFadeOutStep;
                if (hoverLevels[i] < 1)
                    hoverLevels[i] = 0, animating[i] = false;
            }
        }
        if (!buttonPicture.valid || cw <= 0 || ch <= 0)
            continue;
        const int x = static_cast<int>(i) * cw;
        // The pressed row replaces the cross-fade at once, and only for the button under the
        // cursor.
        if (state == 2)
            AlphaBlendDC(frame.dc, x, 0, cw, ch, buttonPicture.dc, x, 2 * ch, cw, ch, 255, format);
        else
        {
            // The two rows are laid over each other with complementary weights: at level 100 the
            // normal picture is drawn at 155 and the hover picture at 100.
            AlphaBlendDC(frame.dc, x, 0, cw, ch, buttonPicture.dc, x, 0, cw, ch,
                         static_cast<BYTE>(255 - hoverLevels[i]), format);
            AlphaBlendDC(frame.dc, x, 0, cw, ch, buttonPicture.dc, x, ch, cw, ch, static_cast<BYTE>(hoverLevels[i]),
                         format);
        }
    }
    RECT r{};
    GetWindowRect(barWindow, &r);
    POINT at{r.left, r.top}, from{0, 0};
    SIZE size{r.right - r.left, r.bottom - r.top};
    // The overall alpha multiplies the image's own per-pixel alpha, so the bar can fade as a whole
    // while keeping its transparent parts.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), AC_SRC_ALPHA};
    UpdateLayeredWindow(barWindow, nullptr, &at, &size, frame.dc, &from, 0, &blend, ULW_ALPHA);
}

// Starts the fade-in that BarProc carries on by timer. Until it clears the flag, mouse moves, the
// hover timer and new tool-tips are held back.
void NButtonBar2::Fade(HWND window)
{
    fading = 1;
    Draw(0);
    fadeStart = AnimationTicks();
    SetTimer(window, kBarFadeTimer, 10, nullptr);
}

// Moves the tool-tip to the button under the cursor, fits it to that button's text and repaints
// it. It does nothing until FadeTooltipIn has marked the tool-tip as shown, so mouse moves alone
// never open it.
void NButtonBar2::UpdateTooltip()
{
    if (!created || !barWindow || !IsWindow(barWindow) || !tooltipWindow || !IsWindow(tooltipWindow) ||
        !tooltipShown || buttonCount == 0 || tooltipTexts.empty())
        return;
    for (unsigned i = 0; i < buttonCount; ++i)
    {
        const RECT cell{static_cast<int>(i * cellWidth), 0, static_cast<int>((i + 1) * cellWidth),
                        static_cast<int>(cellHeight)};
        if (!IsCursorInRect(barWindow, cell))
            continue;
        // There may be fewer texts than buttons, and an empty text means the button has no tip.
        if (i >= tooltipTexts.size() || tooltipTexts[i].IsEmpty())
        {
            ShowWindow(tooltipWindow, SW_HIDE);
            return;
        }
        WCHAR text[256];
        u16snprintf(text, 256, u"%s", static_cast<const WCHAR*>(tooltipTexts[i]));
        // The title is the store from which PaintTooltip reads the text back.
        SetWindowTextW(tooltipWindow, text);
        HDC dc = GetDC(tooltipWindow);
        HGDIOBJ previous = SelectObject(dc, tooltipFont);
        SIZE extent{};
        int length = 0;
        while (text[length])
            ++length;
        GetTextExtentPoint32W(dc, text, length + 1, &extent);
        SelectObject(dc, previous);
        ReleaseDC(tooltipWindow, dc);
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT bar{};
        GetWindowRect(barWindow, &bar);
        // Centred on the cursor just below the bar: a text 80 wide with the cursor at x 500 starts
        // at 460.
        SetWindowPos(tooltipWindow, nullptr, cursor.x - extent.cx / 2, bar.bottom, extent.cx, extent.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(tooltipWindow, nullptr, TRUE);
        UpdateWindow(tooltipWindow);
        return;
    }
}

// Polls the real cursor position, so it also works from timers. The right and bottom edges are
// excluded, so with cells 60 wide, x 60 belongs to the second button only. A failed query counts
// as outside.
bool NButtonBar2::IsCursorInRect(HWND window, const RECT& rect)
{
    POINT cursor{};
    if (!GetCursorPos(&cursor) || !ScreenToClient(window, &cursor))
        return false;
    return PtInRect(&rect, cursor) != 0;
}

// Replaces all texts, one per button from the left. "Open||Close" gives three items with an empty
// one in the middle, which leaves the second button without a tip. Null or empty text just clears
// the list and returns false.
bool NButtonBar2::SetTooltips(const WCHAR* text)
{
    tooltipTexts.clear();
    if (!text || !text[0])
        return false;
    const WCHAR* start = text;
    for (const WCHAR* p = text;; ++p)
        if (*p == u'|' || *p == 0)
        {
            NString item;
            item.AssignCopy(static_cast<int>(p - start), start);
            tooltipTexts.push_back(item);
            if (*p == 0)
                break;
            start = p + 1;
        }
    return true;
}

// Hooks for derived classes: returning true makes BarProc skip its own handling, so neither the
// pressed look nor the command follows.
bool NButtonBar2::OnLButtonDown(HWND, WPARAM, LPARAM) { return false; }
bool NButtonBar2::OnLButtonUp(HWND, WPARAM, LPARAM) { return false; }

// Runs four times a second and decides by cursor position alone whether the tool-tip is open,
// which also closes it after the cursor has left the bar without a further message.
void NButtonBar2::OnTooltipTimer()
{
    if (!IsWindowVisible(barWindow))
    {
        tooltipShown = 0;
        ShowWindow(tooltipWindow, SW_HIDE);
        return;
    }
    RECT bar{};
    GetWindowRect(barWindow, &bar);
    POINT cursor{};
    GetCursorPos(&cursor);
    if (PtInRect(&bar, cursor))
        FadeTooltipIn();
    else
    {
        tooltipShown = 0;
        ShowWindow(tooltipWindow, SW_HIDE);
    }
}

void NButtonBar2::FadeTooltipIn()
{
    // The running bar fade uses fadeStart, and starting the tool-tip here would reset it.
    if (fading)
        return;
    BYTE alpha = 0;
    COLORREF key = 0;
    DWORD flags = 0;
    // Reading the attributes fails until the window has been made layered below, so the first call
    // always counts as not opaque.
    const bool opaque = IsWindowVisible(tooltipWindow) &&
                        GetLayeredWindowAttributes(tooltipWindow, &key, &alpha, &flags) && alpha == 255;
    RECT bar{};
    GetWindowRect(barWindow, &bar);
    POINT cursor{};
    GetCursorPos(&cursor);
    if (opaque && (tooltipShown || !PtInRect(&bar, cursor)))
        return;
    // Must precede UpdateTooltip, which returns early while this is zero.
    tooltipShown = 1;
    UpdateTooltip();
    SetWindowLongW(tooltipWindow, GWL_EXSTYLE,
                   GetWindowLongW(tooltipWindow, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
    // Alpha 0 is set before the window is shown, so it does not flash at full opacity before the
    // fade begins.
    SetLayeredWindowAttributes(tooltipWindow, kTooltipKey, 0, LWA_COLORKEY | LWA_ALPHA);
    ShowWindow(tooltipWindow, SW_SHOWNORMAL);
    RedrawWindow(tooltipWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    fadeStart = AnimationTicks();
    SetTimer(tooltipWindow, kTooltipFade, 10, nullptr);
}

void NButtonBar2::PaintTooltip(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc)
        return;
    RECT client{};
    GetClientRect(window, &client);
    FillRectDC(dc, 0, 0, client.right, client.bottom, kTooltipKey);
    const int corner = static_cast<int>(tooltipRounding);
    FillRoundRectDC(dc, 0, 0, client.right, client.bottom, tooltipBackColor, corner);
    DrawRoundRectOutlineDC(dc, 0, 0, client.right, client.bottom, 1, tooltipBorderColor, corner);
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    HGDIOBJ previous = SelectObject(dc, tooltipFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, tooltipTextColor);
    DrawTextW(dc, text, -1, &client, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SelectObject(dc, previous);
    EndPaint(window, &ps);
}

void NButtonBar2::Release(HWND window, bool right)
{
    // Cleared before drawing so that the button goes back to its hover look.
    pressed = 0;
    Draw(255);
    for (unsigned i = 0; i < buttonCount; ++i)
    {
        const RECT cell{static_cast<int>(i * cellWidth), 0, static_cast<int>((i + 1) * cellWidth),
                        static_cast<int>(cellHeight)};
        // The button under the cursor at release counts, even if the press began on another one; a
        // release outside all of them posts nothing. Posting lets the owner act, or even destroy
        // the bar, after this loop has finished. Only the low 16 bits of the id are sent, so 70000
        // would arrive as 4464.
        if (IsCursorInRect(window, cell))
            PostMessageW(ownerWindow, WM_COMMAND, static_cast<WPARAM>(LOWORD(commandIds[i])), right ? 1 : 0);
    }
}

LRESULT CALLBACK NButtonBar2::BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    NButtonBar2* bar = ObjectOf(window);
    if (!bar)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_TIMER:
        if (wParam == kTooltipTimer)
            bar->OnTooltipTimer();
        else if (wParam == kBarFadeTimer)
        {
            const unsigned level = ElapsedLevel(bar->fadeStart);
            if (level < 255)
                bar->Draw(static_cast<int>(level));
            else
            {
                // Timer ticks rarely land exactly on the end, so a last draw at full opacity
                // completes the fade.
                bar->Draw(255);
                KillTimer(window, kBarFadeTimer);
                bar->fading = 0;
            }
        }
        else if (wParam == kHoverTimer)
            bar->OnHoverTimer();
        return 0;
    case WM_MOUSEMOVE:
        if (!bar->fading)
        {
            bar->Draw(255);
            bar->UpdateTooltip();
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (bar->OnLButtonDown(window, wParam, lParam))
            return 0;
        // An unhandled left press gets the same pressed look as a right press.
        [[fallthrough]];
    case WM_RBUTTONDOWN:
        bar->pressed = 1;
        bar->Draw(255);
        return 0;
    case WM_LBUTTONUP:
        if (bar->OnLButtonUp(window, wParam, lParam))
            return 0;
        bar->Release(window, false);
        return 0;
    case WM_RBUTTONUP: bar->Release(window, true); return 0;
    case WM_ERASEBKGND: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK NButtonBar2::TooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    NButtonBar2* bar = ObjectOf(window);
    if (!bar)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_TIMER:
        if (wParam == kTooltipFade)
        {
            const unsigned level = ElapsedLevel(bar->fadeStart);
            // Capped before the cast, because a late tick at level 306 would wrap to 50 in a byte
            // and make the tool-tip flicker.
            SetLayeredWindowAttributes(window, kTooltipKey, static_cast<BYTE>(std::min(level, 255u)),
                                       LWA_COLORKEY | LWA_ALPHA);
            if (level >= 255)
            {
                KillTimer(window, kTooltipFade);
                bar->fading = 0;
            }
        }
        return 0;
    case WM_PAINT: bar->PaintTooltip(window); return 0;
    // Reports the background as erased, since PaintTooltip fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}
