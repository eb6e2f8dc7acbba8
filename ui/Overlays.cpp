#include "ui/Overlays.h"

#include "image/ColorHSL.h"
#include "image/NImageAlpha.h"
#include "imagefile/ImageFileFactory.h"
#include "ui/DpiHelpers.h"
#include "ui/NAnimationClock.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr DWORD kWaitTick = 40;
// A still picture or no animation at all: the progress thread still draws ten frames a second.
constexpr DWORD kStillFrameInterval = 100;

using Lock = std::lock_guard<std::mutex>;

// "<skins folder>/<skin>/<skin><name>.png": the INI file's path with the picture's name for ".ini".
void SkinPicturePath(const WCHAR* name, WCHAR* path, int size)
{
    path[0] = 0;
    NSkin* skin = CurrentSkin();
    if (!skin || !name)
        return;
    WCHAR ini[260];
    skin->GetSkinIniPath(ini, 260);
    int length = 0;
    while (ini[length])
        ++length;
    if (length >= 4)
        ini[length - 4] = 0;
    u16snprintf(path, static_cast<size_t>(size), u"%s%s.png", ini, name);
}

int ScaleAt(int length, int dpi)
{
    return dpi <= 0 || dpi == 96 ? length : static_cast<int>(static_cast<double>(length) / 96.0 * dpi);
}

// Waits for the thread to end while answering the messages other threads send to this one.
void WaitAnswering(HANDLE thread)
{
    for (;;)
    {
        const DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0 || result == WAIT_FAILED)
            return;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // delivers the sent messages only
    }
}

template <typename Overlay>
void StopThread(Overlay* overlay)
{
    if (!overlay->thread)
        return;
    overlay->stop = 1;
    overlay->alpha = 0;
    WaitAnswering(overlay->thread);
    CloseHandle(overlay->thread);
    overlay->thread = nullptr;
    overlay->threadId = 0;
    // The window object goes with its window, so that no entry of it stays in the window map.
    overlay->window.reset();
}

void ClearProgressContent(NProgressOverlay* overlay)
{
    Lock guard(overlay->Lock());
    overlay->animation.reset();
    overlay->frameHeight = 0;
    overlay->EmptyTextLocked();
    overlay->bar.Destroy();
}

// Steps 4 to 8 of showing: the screen copy under the client area, the layered window with it, the
// thread. False when the target is too small or nothing could be made.
template <typename Overlay>
bool Lay(Overlay* overlay, HWND target, DWORD exStyle, HWND insertAfter, LPTHREAD_START_ROUTINE routine)
{
    overlay->alpha = 255;
    RECT client;
    GetClientRect(target, &client);
    POINT corner{0, 0};
    ClientToScreen(target, &corner);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width < 20 && height < 20)
        return false;
    NImage shot;
    if (!shot.Create(width, height, 32, RGB(0, 255, 0)))
        return false;
    if (HDC screen = GetDC(nullptr))
    {
        SetStretchBltMode(shot.dc, COLORONCOLOR);
        BitBlt(shot.dc, 0, 0, width, height, screen, corner.x, corner.y, SRCCOPY | CAPTUREBLT);
        ReleaseDC(nullptr, screen);
    }
    shot.FillChannel(4, 255);

    overlay->window = std::make_unique<NWindowLayered>();
    NWindowLayered& window = *overlay->window;
    if (!window.Create(target, u"", WS_POPUP, exStyle) || !window.picture.CopyFrom(shot))
    {
        overlay->window.reset();
        return false;
    }
    HWND handle = window.GetHwnd();
    SetWindowPos(handle, nullptr, corner.x, corner.y, width, height, SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE);
    window.UpdateLayered(255);
    SetWindowPos(handle, insertAfter, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetFocus(target);
    overlay->stop = 0;
    overlay->thread = CreateThread(nullptr, 0, routine, overlay, 0, &overlay->threadId);
    if (!overlay->thread)
    {
        overlay->window.reset();
        return false;
    }
    return true;
}

GpGraphics* MakeGraphics(HDC dc)
{
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != Ok)
        return nullptr;
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    return graphics;
}

double HueToChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// The colour with its hue turned by the degrees, lightness and saturation kept.
COLORREF TurnHue(COLORREF colour, double degrees)
{
    ColorHSL hsl;
    hsl.red = GetRValue(colour), hsl.green = GetGValue(colour), hsl.blue = GetBValue(colour);
    hsl.FromRGB();
    const double hue = std::fmod(hsl.hue + degrees, 360.0) / 360.0;
    const double l = hsl.lightness, s = hsl.saturation;
    if (s <= 0)
        return colour;
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    auto byte = [](double v) { return static_cast<BYTE>(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return RGB(byte(HueToChannel(p, q, hue + 1.0 / 3)), byte(HueToChannel(p, q, hue)),
               byte(HueToChannel(p, q, hue - 1.0 / 3)));
}

void LoadAnimationLocked(NProgressOverlay* overlay, const WCHAR* name, int dpi)
{
    WCHAR path[300];
    SkinPicturePath(name, path, 300);
    overlay->animation.reset();
    overlay->frameHeight = 0;
    std::unique_ptr<NImageFile> file;
    if (!path[0] || OpenImageFile(file, path, false, false, nullptr, kFileTypePNG) != 0 || !file ||
        !file->image.valid)
        return;
    NImage& image = file->image;
    const int frames = static_cast<int>(std::max<uint32_t>(1, file->GetPageCount()));
    // The image's height field gives one frame; its bitmap holds all of them, frame 0 in the lowest rows.
    const long long stacked = static_cast<long long>(image.height) * frames;
    if (stacked < 1 || stacked > INT32_MAX)
        return;
    image.height = static_cast<int32_t>(stacked);
    int scaled = ScaleAt(image.height, dpi);
    while (scaled > frames && scaled % frames != 0)
        --scaled;
    if (scaled < frames)
        return;
    if (scaled != image.height)
    {
        const int width = static_cast<int>(static_cast<long long>(image.width) * scaled / image.height);
        if (width < 1 || !image.Resize(width, scaled, 9, false))
            return;
    }
    if (image.bitCount == 32)
        image.PremultiplyAlpha();
    image.height = scaled / frames;
    overlay->frameHeight = image.height;
    overlay->animation = std::move(file);
}

void LoadBarLocked(NProgressOverlay* overlay, const WCHAR* name, int dpi)
{
    WCHAR path[300];
    SkinPicturePath(name, path, 300);
    overlay->bar.Destroy();
    if (!path[0] || LoadImageFile(&overlay->bar, path, false, true, nullptr, kFileTypePNG) != 0)
    {
        overlay->bar.Destroy();
        return;
    }
    if (dpi > 0 && dpi != 96)
        overlay->bar.Resize(ScaleAt(overlay->bar.width, dpi), ScaleAt(overlay->bar.height, dpi), 9, false);
    if (overlay->bar.bitCount != 32)
    {
        overlay->bar.ConvertBitDepth(32, 0);
        overlay->bar.FillChannel(4, 255);
    }
    overlay->bar.PremultiplyAlpha();
}

int OverlayDpi(NProgressOverlay* overlay) { return overlay->dpi > 0 ? overlay->dpi : GetDpi(); }

// How much of the bar to fill, 0 to 1; a broken value fills nothing.
double FillFraction(double fraction) { return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0; }
} // namespace

// ---------------------------------------------------------------------------------------------

WaitOverlay::~WaitOverlay()
{
    HideWaitOverlay(this);
    window.reset();
}

NProgressOverlay::~NProgressOverlay()
{
    HideProgressOverlay(this);
    bar.Destroy();
    animation.reset();
    window.reset();
}

void ReleaseGdipGraphics(NPainter* painter)
{
    if (painter && painter->graphics)
    {
        GdipDeleteGraphics(painter->graphics);
        painter->graphics = nullptr;
    }
}

void ShowWaitOverlay(WaitOverlay* overlay, HWND target, int style)
{
    // A hidden target leaves the record as it was; the style and the target change only once the
    // running thread, which reads them, has ended.
    if (!overlay || !IsWindowVisible(target))
        return;
    StopThread(overlay);
    overlay->window.reset();
    overlay->style = style;
    overlay->target = target;
    overlay->fadingOut = 0;
    Lay(overlay, target, WS_EX_TOPMOST | WS_EX_TRANSPARENT, HWND_TOPMOST, WaitOverlayThread);
}

void HideWaitOverlay(WaitOverlay* overlay)
{
    if (overlay)
        StopThread(overlay);
}

void ShowProgressOverlay(NProgressOverlay* overlay, HWND target)
{
    if (!overlay || !IsWindow(target) || !IsWindowVisible(target))
        return;
    if (overlay->thread)
    {
        StopThread(overlay);
        ClearProgressContent(overlay);
    }
    overlay->window.reset();
    overlay->target = target;
    const DPI_AWARENESS_CONTEXT previous = SetThreadDpiContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    Lay(overlay, target, WS_EX_TRANSPARENT, HWND_TOP, ProgressOverlayThread);
    if (previous)
        SetThreadDpiContext(previous);
}

void HideProgressOverlay(NProgressOverlay* overlay)
{
    if (!overlay || !overlay->thread)
        return;
    StopThread(overlay);
    ClearProgressContent(overlay);
}

void SetProgressOverlayAnimation(NProgressOverlay* overlay, const WCHAR* pictureName)
{
    if (!overlay)
        return;
    Lock guard(overlay->Lock());
    LoadAnimationLocked(overlay, pictureName, OverlayDpi(overlay));
}

void SetProgressOverlayBar(NProgressOverlay* overlay, const WCHAR* pictureName)
{
    if (!overlay)
        return;
    Lock guard(overlay->Lock());
    LoadBarLocked(overlay, pictureName, OverlayDpi(overlay));
}

void SetProgressOverlayValue(NProgressOverlay* overlay, int base, int total, int current)
{
    if (!overlay)
        return;
    Lock guard(overlay->Lock());
    // A total of 0 would make the fraction infinite (or not a number): the item adds nothing then.
    overlay->fraction = base + (total > 0 ? static_cast<double>(current) / total : 0.0);
    overlay->current = static_cast<unsigned>(current);
    overlay->total = static_cast<unsigned>(total);
}

// ---------------------------------------------------------------------------------------------

DWORD WINAPI WaitOverlayThread(LPVOID parameter)
{
    auto* overlay = static_cast<WaitOverlay*>(parameter);
    NAnimationClock& clock = GetAnimationClock();
    const DPI_AWARENESS_CONTEXT previousContext = SetThreadDpiContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    const HRESULT com = CoInitialize(nullptr);
    const COLORREF base = SkinColour(u"AppWaitColorOn");
    COLORREF currentColour = base;
    NImage& picture = overlay->window->picture;
    NPainter painter(MakeGraphics(picture.dc));
    int tick = 0, n = 0;
    bool growing = true;
    auto drawFrame = [&] {
        if (tick % 2 == 1)
            picture.AdjustSaturation(std::clamp(10 - tick, -100, 100));
        if (overlay->style == 1)
        {
            const int m = std::clamp(n, 1, 25);
            const int side = ScaleByDpi(7 * m);
            const int left = picture.width / 2 - side / 2, top = picture.height / 2 - side / 2;
            const BYTE ringAlpha = static_cast<BYTE>(255 - static_cast<int>(m / 25.0 * 255));
            painter.DrawEllipse(left, top, left + side, top + side, ScaleByDpi(7), currentColour, ringAlpha, 0,
                                LineCapRound, 0);
            if (growing)
            {
                n = m + 2;
                if (n >= 15)
                    growing = false, currentColour = base;
            }
            else
            {
                n = m - 2;
                if (n <= 0)
                    growing = true, n = 1, currentColour = TurnHue(currentColour, 10);
            }
        }
        picture.FillChannel(4, 255);
    };
    while (!overlay->stop)
    {
        if (overlay->fadingOut)
            overlay->alpha = std::clamp(overlay->alpha.load() - 18, 0, 255);
        else
        {
            if (tick > 10)
            {
                drawFrame();
                clock.Pause(kWaitTick);
            }
            ++tick;
        }
        overlay->window->UpdateLayered(overlay->alpha);
        clock.Pause(kWaitTick);
        if (overlay->alpha <= 0)
            break;
    }
    ReleaseGdipGraphics(&painter);
    if (SUCCEEDED(com))
        CoUninitialize();
    if (previousContext)
        SetThreadDpiContext(previousContext);
    return 1;
}

DWORD WINAPI ProgressOverlayThread(LPVOID parameter)
{
    auto* overlay = static_cast<NProgressOverlay*>(parameter);
    NAnimationClock& clock = GetAnimationClock();
    const DPI_AWARENESS_CONTEXT previousContext = SetThreadDpiContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    const HRESULT com = CoInitialize(nullptr);
    NWindowLayered& window = *overlay->window;
    NImage background, work;
    background.CopyFrom(window.picture);
    work.Create(background.width, background.height, 24, 0);
    NPainter painter(MakeGraphics(work.dc));

    // The monitor's DPI is kept here: the UI thread goes on scaling with the process-wide value.
    RECT targetRect{};
    GetWindowRect(overlay->target, &targetRect);
    const int dpi = GetDpiAtPoint(targetRect.left, targetRect.top);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfCaptionFont;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = 0;
    font.lfUnderline = 0;
    const float lineSize = static_cast<float>(ScaleAt(15, dpi));
    const float counterSize = static_cast<float>(ScaleAt(12, dpi));
    const COLORREF textColour = SkinColour(u"WizardTextColor");
    {
        Lock guard(overlay->Lock());
        overlay->dpi = dpi;
        LoadAnimationLocked(overlay, u"WizardWorking", dpi);
        LoadBarLocked(overlay, u"WizardProgressBar", dpi);
    }

    const int W = work.width, H = work.height;
    uint32_t k = 0;
    auto drawFrame = [&] {
        BitBlt(work.dc, 0, 0, W, H, background.dc, 0, 0, SRCCOPY);
        const NImageFile* animation = overlay->animation.get();
        const int fh = animation ? overlay->frameHeight : 0;
        const int fw = animation ? animation->image.width : 0;
        const int x = W / 2 - fw / 2, y = H / 2 - fh / 2;
        if (animation && fh > 0)
        {
            const int frames = static_cast<int>(std::max<uint32_t>(1, animation->GetPageCount()));
            if (static_cast<int>(k) < frames)
                AlphaBlendDC(work.dc, x, y, fw, fh, animation->image.dc, 0, (frames - 1 - static_cast<int>(k)) * fh,
                             fw, fh, 255, animation->image.bitCount == 32 ? AC_SRC_ALPHA : 0);
        }
        if (overlay->TextLocked().GetLength() > 1)
            painter.DrawStyledText(0, 0, W, y, overlay->TextLocked(), lineSize, font, 1, 1, textColour, 255, 0, 0, 0, 0, 0, 0,
                                   0);
        const NImage& bar = overlay->bar;
        if (bar.valid)
        {
            const int bw = bar.width, bh = bar.height;
            const int bx = W / 2 - bw / 2;
            const int c = fh / 2 + H / 2;
            const int by = c + (H - c - bh / 2) / 2;
            AlphaBlendDC(work.dc, bx, by, bw, bh / 2, bar.dc, 0, 0, bw, bh / 2, 255, AC_SRC_ALPHA);
            const int filled = static_cast<int>(bw * FillFraction(overlay->fraction));
            if (filled > 0)
                AlphaBlendDC(work.dc, bx, by, filled, bh / 2, bar.dc, 0, bh / 2, filled, bh / 2, 255, AC_SRC_ALPHA);
            WCHAR counter[40];
            u16snprintf(counter, 40, u"%d/%d", static_cast<int>(overlay->current), static_cast<int>(overlay->total));
            painter.DrawStyledText(bx, by - bh / 4, bx + bw, by, counter, counterSize, font, 1, 1, textColour, 255, 0, 0,
                                   0, 0, 0, 0, 0);
        }
        BitBlt(window.picture.dc, 0, 0, W, H, work.dc, 0, 0, SRCCOPY);
        window.picture.FillChannel(4, 255);
        window.UpdateLayered(overlay->alpha);
    };
    while (!overlay->stop)
    {
        DWORD interval;
        {
            Lock guard(overlay->Lock());
            drawFrame();
            const NImageFile* animation = overlay->animation.get();
            const uint32_t frames = animation ? std::max<uint32_t>(1, animation->GetPageCount()) : 1;
            interval = animation ? animation->GetFrameDelay(k) : 0;
            k = k + 1 >= frames ? 0 : k + 1;
        }
        clock.Pause(interval ? interval : kStillFrameInterval);
        // The overlay follows its window; the overlay lies on the client area, so the client corners
        // are compared.
        POINT corner{0, 0};
        ClientToScreen(overlay->target, &corner);
        RECT own{};
        HWND handle = window.GetHwnd();
        if (handle && window.picture.valid && GetWindowRect(handle, &own) &&
            (own.left != corner.x || own.top != corner.y))
            SetWindowPos(handle, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (overlay->alpha <= 0)
            break;
    }
    {
        Lock guard(overlay->Lock());
        overlay->animation.reset();
        overlay->frameHeight = 0;
    }
    ReleaseGdipGraphics(&painter);
    background.Destroy();
    work.Destroy();
    if (SUCCEEDED(com))
        CoUninitialize();
    if (previousContext)
        SetThreadDpiContext(previousContext);
    return 1;
}
