// The presentation window on another monitor and the curtain over its changes of picture.
#include "viewer/ViewerPainter.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "image/NImageAlpha.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/ole/Com.h"
#include "ui/DpiHelpers.h"
#include "ui/NWindowLayered.h"
#include "viewer/AnimationBar.h"

#include <algorithm>
#include <chrono>

namespace
{
// Posted to the main window when the presentation window opens or closes while a video file is
// shown. It is posted and not sent, so it runs only after the open or close has returned.
constexpr UINT kReloadCommand = 40023;
constexpr long long kPresentationCachePixels = 50'000'000;
constexpr int kCurtainStepMs = 30;
// A step of the curtain, posted by its thread: wParam the alpha, lParam the window's move
// (x in the low word, y in the high word, signed), 0 for none.
constexpr UINT kCurtainStep = WM_USER + 0x300;

// While a pan-and-zoom slideshow holds the curtain, the held picture drifts: wParam and lParam the
// step of the drift (signed).
constexpr UINT kCurtainHold = WM_USER + 0x301;

// Monitor rectangles, window places and the captured screen are in physical pixels: the thread
// works per-monitor aware for the step and gets its own context back after it.
class PerMonitorDpiScope
{
public:
    // A null result means the call did not change the context, and the destructor then has nothing
    // to give back.
    PerMonitorDpiScope() : previous(SetThreadDpiContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {}
    ~PerMonitorDpiScope()
    {
        if (previous)
            SetThreadDpiContext(previous);
    }
    // A copy would restore the previous context a second time, possibly in the middle of another
    // scope.
    PerMonitorDpiScope(const PerMonitorDpiScope&) = delete;
    PerMonitorDpiScope& operator=(const PerMonitorDpiScope&) = delete;

private:
    DPI_AWARENESS_CONTEXT previous;
};

// The curtain takes its steps on the thread that owns it.
class CurtainWindow final : public NWindowLayered
{
public:
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kCurtainHold)
        {
            const PerMonitorDpiScope physical;
            // The captured picture drawn once in place and again where it has drifted to.
            drift.x += static_cast<int>(static_cast<INT_PTR>(wParam));
            // The drift adds up over the messages: at (2, -2) a step, ten steps put the second
            // copy at (20, -20).
            drift.y += static_cast<int>(lParam);
            if (held.valid && picture.valid)
            {
                // Both copies come from the untouched held picture, so nothing builds up. The
                // first one overwrites the last step's drifted copy and fills the edge that the
                // second one uncovers.
                AlphaBlendImage(picture.dc, 0, 0, held, 255, 0);
                AlphaBlendImage(picture.dc, drift.x, drift.y, held, 255, 0);
                // Channel 4 is the alpha. It is set back to opaque after the blends, so that only
                // the value given to UpdateLayered decides how much shows through.
                picture.FillChannel(4, 255);
                UpdateLayered(255);
            }
            return 0;
        }
        if (message != kCurtainStep)
            return NWindowLayered::WndProc(window, message, wParam, lParam);
        const PerMonitorDpiScope physical;
        // The casts to short bring back the sign that the packing into words loses: -1 travels as
        // 0xFFFF and would otherwise move the window by 65535.
        const int dx = static_cast<short>(LOWORD(lParam)), dy = static_cast<short>(HIWORD(lParam));
        if ((dx || dy) && picture.valid)
        {
            RECT r{};
            GetWindowRect(window, &r);
            SetWindowPos(window, nullptr, r.left + dx, r.top + dy, picture.width, picture.height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        UpdateLayered(static_cast<int>(wParam));
        return 0;
    }
    NImage held; // the screen as captured
    POINT drift{};
};

// Null also while a CurrentImage exists but its picture holds no pixels, so callers need only the
// one test.
const NImage* ShownPresentationPicture()
{
    return CurrentImage && CurrentImage->image.valid ? &CurrentImage->image : nullptr;
}

bool ShownIsVideoFile() { return CurrentImage && CurrentImage->GetFileType() == kFileTypeVID; }

bool MonitorRect(HMONITOR monitor, RECT& rect)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return false;
    rect = info.rcMonitor;
    return true;
}
} // namespace

// The largest centred rectangle of the picture's proportions within W by H; small pictures are
// enlarged too. 1000 x 500 in 2000 x 1500 gives the scale min(2, 3) = 2, so 2000 x 1000 with 250
// free above and below. A size below 1 gives the default fit.
PresentationFit FitPresentationPicture(int w, int h, int W, int H)
{
    PresentationFit fit;
    if (w < 1 || h < 1 || W < 1 || H < 1)
        return fit;
    fit.scale = std::min(static_cast<float>(W) / w, static_cast<float>(H) / h);
    const int zw = static_cast<int>(w * fit.scale), zh = static_cast<int>(h * fit.scale);
    const int x = (W - zw) >> 1, y = (H - zh) >> 1;
    // A very narrow picture can truncate to a width or height of 0; the rectangle keeps at least
    // one pixel.
    fit.rect = RECT{x, y, x + std::max(zw, 1), y + std::max(zh, 1)};
    return fit;
}

// Without a slideshow 255 falls by 22 a step and reaches 0 at the twelfth, about a third of a
// second at 30 ms a step. In a slideshow it falls by 4 and takes 64 steps, about two seconds.
// While the slideshow's fit is pending the alpha stays as it is, which holds the curtain.
int NextCurtainAlpha(int alpha, bool slideShow, bool fitPending)
{
    if (!slideShow)
        alpha -= 22;
    else if (!fitPending)
        alpha -= 4;
    return std::clamp(alpha, 0, 255);
}

// The order of the tests decides: 12 divides by 4 and by 3 and takes the first direction, 9 takes
// the second, 5 the third and 2 the last. The result depends on the index alone, so one file keeps
// its direction from step to step.
POINT CurtainDrift(int fileIndex)
{
    if (fileIndex % 4 == 0)
        return POINT{1, -1};
    if (fileIndex % 3 == 0)
        return POINT{-1, 1};
    if (fileIndex % 2 != 0)
        return POINT{1, 1};
    return POINT{-1, -1};
}

HWND ViewerPainter::PresentationHwnd() const
{
    return presentationWindow ? presentationWindow->GetHwnd() : nullptr;
}

HWND ViewerPainter::CurtainHwnd() const { return presentationCurtain ? presentationCurtain->GetHwnd() : nullptr; }

const NImage* ViewerPainter::PresentationPicture() const
{
    return presentationWindow && presentationWindow->picture.valid ? &presentationWindow->picture : nullptr;
}

// Tests that the window exists, not that it is on the screen. OpenPresentationWindow relies on
// this to render before it shows the window.
bool ViewerPainter::PresentationVisible() const
{
    const HWND window = PresentationHwnd();
    return window && IsWindow(window);
}

bool ViewerPainter::OpenPresentationWindow(HMONITOR monitor)
{
    const PerMonitorDpiScope physical;
    // Clears away an earlier window with its curtain and cache. Passing true keeps this inner
    // close from posting a reload of its own.
    ClosePresentationWindow(true);
    presentationOrigin = presentationPan = POINT{};
    presentationZoom = 1.0f;
    // The view state of the presentation starts afresh here; RenderPresentationWindow hands its
    // address to the slideshow painter, so it lives on between the pictures.
    presentationFitPending = 1;
    curtainStop = false;
    RECT area{};
    if (!MonitorRect(monitor, area))
        return false;
    presentationMonitor = monitor;
    const int width = area.right - area.left, height = area.bottom - area.top;
    presentationWindow = std::make_unique<NImageWindow>();
    // Made as a pop-up owned by the main window, never as its child.
    if (!presentationWindow->CreateEx(WS_EX_TOPMOST, nullptr, u"", WS_POPUP, area.left, area.top, width, height,
                                      host.PaintWindow(), nullptr, nullptr) ||
        !presentationWindow->picture.Create(width, height, 24, RGB(0, 0, 0)))
    {
        ClosePresentationWindow(true);
        return false;
    }
    HWND window = presentationWindow->GetHwnd();
    SetWindowPos(window, nullptr, area.left, area.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // Drawn into the buffer while the window is still hidden, so that it appears with its picture
    // already in it.
    RenderPresentationWindow();
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    if (ShownIsVideoFile())
        PostMessageW(host.PaintWindow(), WM_COMMAND, kReloadCommand, 0);
    // Must come after the window is shown, because the curtain does not start over an invisible
    // one.
    StartPresentationCurtain();
    return true;
}

// The curtain's thread is stopped first, then the curtain goes, then the window and its cache.
// Calling it with nothing open does no harm: the handles are tested and no reload is posted.
void ViewerPainter::ClosePresentationWindow(bool keepVideo)
{
    const PerMonitorDpiScope physical;
    StopPresentationCurtain();
    DestroyPresentationCurtain();
    // Taken before the reset below, which would make every close look like one with nothing open.
    const bool wasOpen = presentationWindow != nullptr;
    if (presentationWindow)
        presentationWindow->Destroy();
    presentationWindow.reset();
    presentationCache.Destroy();
    // A fit of a real picture has a scale above 0, so -10 matches none and the next drawing has to
    // build the cache.
    presentationCacheScale = -10.0f;
    presentationMonitor = nullptr;
    if (wasOpen && !keepVideo && ShownIsVideoFile())
        PostMessageW(host.PaintWindow(), WM_COMMAND, kReloadCommand, 0);
}

// The cache is recognised by its scale alone. A new picture of the same size would be drawn from
// the old pixels unless the cache is dropped here. With rerender false the window keeps its
// present content until something renders it.
void ViewerPainter::RefreshPresentationWindow(bool rerender)
{
    if (!PresentationVisible())
        return;
    presentationCache.Destroy();
    presentationCacheScale = -10.0f;
    if (rerender)
        RenderPresentationWindow();
}

void ViewerPainter::RenderPresentationWindow()
{
    const PerMonitorDpiScope physical;
    const NImage* shown = ShownPresentationPicture();
    if (!PresentationVisible() || !shown)
        return;
    HWND window = presentationWindow->GetHwnd();
    NImage& target = presentationWindow->picture;
    if (!target.valid || !target.dc)
        return;
    RECT client{};
    GetClientRect(window, &client);
    const int W = client.right, H = client.bottom;
    HDC dc = target.dc;
    // The buffer is reused from picture to picture; blackening it removes the old one from the
    // borders that the new one may not cover.
    PatBlt(dc, 0, 0, W, H, BLACKNESS);
    const PresentationFit fit = FitPresentationPicture(shown->width, shown->height, W, H);
    const RECT& r = fit.rect;
    if (host.HasVideoWindow())
    {
        // The video plays over the window, which stays black behind it.
        RECT onScreen{};
        GetWindowRect(window, &onScreen);
        // The fit is in client coordinates and the video is placed on the screen. On a monitor
        // that starts at x = 1920, a left edge of 240 becomes 2160.
        RECT target = r;
        OffsetRect(&target, onScreen.left, onScreen.top);
        host.PlaceVideoWindow(target);
    }
    else if (SlideShowRunning)
    {
        FullScreenView view;
        view.window = window;
        // Both contexts are the buffer's, so the slideshow paints into the same picture as the
        // other branch and the repaint at the end serves both.
        view.bufferDc = view.paintDc = dc;
        view.client = client;
        view.width = target.width;
        view.height = target.height;
        view.direct2D = view.direct2DTransition = true;
        view.relative = true;
        // The presentation's own origin, pan, zoom and fit are passed by address, apart from the
        // shared ImagePosition that the main view uses.
        view.origin = &presentationOrigin;
        view.pan = &presentationPan;
        view.zoom = &presentationZoom;
        view.fit = &presentationFitPending;
        PaintSlideShowImage(view);
    }
    else
    {
        DrawPresentationImage(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, fit.scale);
        // DrawObjects is given no position, so the shared ImagePosition is pointed at the fitted
        // picture for the call and put back at once. Left changed, it would misplace what reads it
        // later, such as the preview strip.
        const POINT origin = ImagePosition;
        ImagePosition = POINT{r.left, r.top};
        parts.objects.DrawObjects(dc, false, target.width, target.height, fit.scale);
        ImagePosition = origin;
        DrawSlideDescription(dc, W, H);
    }
    // The update makes the window paint now and not when its message queue is next empty.
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

void ViewerPainter::DrawPresentationImage(HDC dc, int x, int y, int width, int height, float scale)
{
    const NImage* shown = ShownPresentationPicture();
    if (!shown || !dc)
        return;
    const NImage& picture = *shown;
    SetStretchBltMode(dc, COLORONCOLOR);
    int sourceY = 0;
    const AnimationBar* bar = host.ShownAnimation();
    const bool animated = CurrentImage->IsAnimation() && bar && bar->IsActive() && bar->FrameCount() > 0;
    if (animated)
        sourceY = (bar->FrameCount() - bar->CurrentFrame() - 1) * picture.height;
    const BYTE alphaFormat = picture.bitCount == 32 ? AC_SRC_ALPHA : 0;
    // Pure magenta is the key colour for the transparent places. Such files, like the animations
    // below, are drawn straight from the source and never enter the cache.
    if (CurrentImage->GetFileType() == kFileTypeGIF && picture.hasTransparency)
    {
        TransparentBlt(dc, x, y, width, height, picture.dc, 0, sourceY, picture.width, picture.height,
                       RGB(255, 0, 255));
        return;
    }
    if (animated)
    {
        AlphaBlendDC(dc, x, y, width, height, picture.dc, 0, sourceY, picture.width, picture.height,
                     parts.quickFix.CurrentTool() == 20 ? 30 : 255, alphaFormat);
        return;
    }
    if (!(presentationCache.valid && presentationCacheScale == scale))
    {
        // The same truncated sizes as in FitPresentationPicture, so the cached picture fills the
        // fitted rectangle without another scaling.
        const int cw = static_cast<int>(picture.width * scale), ch = static_cast<int>(picture.height * scale);
        // The limit counts source pixels: 8000 x 6000 is 48 million and is cached, 10000 x 5000
        // reaches the limit and is not. The product is taken in 64 bits because 50000 x 50000
        // exceeds an int.
        const bool cached = static_cast<long long>(picture.width) * picture.height < kPresentationCachePixels &&
                            cw > 0 && ch > 0 &&
                            presentationCache.Create(cw, ch, picture.bitCount == 32 ? 32 : 24, RGB(0, 0, 0));
        if (!cached)
        {
            presentationCache.Destroy();
            // Too large, or no memory for the cache: stretched directly each time. The cache stays
            // invalid, so the next call tries again even at the same scale.
            AlphaBlendDC(dc, x, y, width, height, picture.dc, 0, 0, picture.width, picture.height, 255, alphaFormat);
            presentationCacheScale = scale;
            return;
        }
        picture.BltImageFiltered(presentationCache.dc, 0, 0, cw, ch, 0);
        if (picture.bitCount == 32)
        {
            // The alpha is scaled on its own and put into the cache as channel 4. The colours are
            // multiplied by it afterwards, since blending with AC_SRC_ALPHA expects them
            // premultiplied.
            NImage alpha;
            if (picture.ExtractChannel(4, alpha) && alpha.ResizeImage(cw, ch))
            {
                alpha.ConvertBitDepth(8, 0);
                presentationCache.SetChannelFromGray8(4, alpha);
            }
            presentationCache.PremultiplyAlpha();
        }
    }
    AlphaBlendImage(dc, x, y, presentationCache, 255, presentationCache.bitCount == 32 ? AC_SRC_ALPHA : 0);
    presentationCacheScale = scale;
}

void ViewerPainter::StartPresentationCurtain()
{
    if (!AppSettings.ViewerUseTranstionEffect || !PresentationVisible() ||
        !IsWindowVisible(presentationWindow->GetHwnd()))
        return;
    const PerMonitorDpiScope physical;
    // An earlier thread has to be joined before a new one is assigned to curtainThread; assigning
    // over a running std::thread ends the program.
    StopPresentationCurtain();
    DestroyPresentationCurtain();
    // Set after the stop, which leaves the alpha at 0.
    curtainAlpha = 255;
    RECT area{};
    if (!MonitorRect(presentationMonitor, area))
        return;
    const int width = area.right - area.left, height = area.bottom - area.top;
    auto curtain = std::make_unique<CurtainWindow>();
    if (!curtain->picture.Create(width, height, 32, RGB(255, 255, 255)))
        return;
    // What the monitor shows now; white when the screen cannot be read.
    HWND desktop = GetDesktopWindow();
    if (HDC screen = GetWindowDC(desktop))
    {
        SetStretchBltMode(curtain->picture.dc, COLORONCOLOR);
        StretchBlt(curtain->picture.dc, 0, 0, width, height, screen, area.left, area.top, width, height,
                   SRCCOPY | CAPTUREBLT);
        ReleaseDC(desktop, screen);
    }
    // A screen copy brings no useful alpha; the curtain has to begin fully opaque.
    curtain->picture.FillChannel(4, 255);
    curtain->held.CopyFrom(curtain->picture);
    // WS_EX_TRANSPARENT lets the mouse through to the windows beneath while the curtain fades.
    if (!curtain->Create(host.PaintWindow(), u"", WS_POPUP, WS_EX_TOPMOST | WS_EX_TRANSPARENT))
        return;
    HWND window = curtain->GetHwnd();
    SetWindowPos(window, nullptr, area.left, area.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    curtain->UpdateLayered(255);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(host.PaintWindow());
    presentationCurtain = std::move(curtain);
    curtainStop = false;
    curtainDone = false;
    // The thread gets both window handles by value, so it touches neither the curtain object nor
    // the host.
    const HWND main = host.PaintWindow();
    curtainThread = std::thread(
        [this, window, main]
        {
            const PerMonitorDpiScope physical;
            CoInitialize(nullptr);
            // The thread only paces the fade: every change of the window is posted to the thread
            // that owns it, so stopping can simply join.
            while (!curtainStop)
            {
                const bool slideShow = SlideShowRunning != 0;
                const bool pending = ImageAreaChanged != 0;
                const int alpha = NextCurtainAlpha(curtainAlpha.load(), slideShow, pending);
                curtainAlpha = alpha;
                LPARAM move = 0;
                const bool panAndZoom = AppSettings.SlideShowTransitionEffect == 1;
                if (slideShow && pending && panAndZoom)
                {
                    const POINT drift = CurtainDrift(CurrentFileIndex);
                    // Only while the fit is pending, when the alpha stands still: the picture
                    // inside the curtain moves by two pixels a step. Once the fade runs, the
                    // window itself moves by one.
                    PostMessageW(window, kCurtainHold, static_cast<WPARAM>(static_cast<INT_PTR>(2 * drift.x)),
                                 static_cast<LPARAM>(2 * drift.y));
                }
                if (slideShow && !pending && panAndZoom)
                {
                    const POINT drift = CurtainDrift(CurrentFileIndex);
                    move = MAKELPARAM(static_cast<WORD>(static_cast<short>(drift.x)),
                                      static_cast<WORD>(static_cast<short>(drift.y)));
                }
                PostMessageW(window, kCurtainStep, static_cast<WPARAM>(alpha), move);
                // Tested after the post, so the last step the curtain receives makes it fully
                // transparent.
                if (alpha == 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(kCurtainStepMs));
            }
            CoUninitialize();
            // Set before the message goes out: whoever calls DestroyPresentationCurtain in answer
            // to it must find the flag set, or the curtain would stay. A fade that was stopped
            // sends no message.
            curtainDone = true;
            if (!curtainStop)
                PostMessageW(main, WM_APP_OVERLAYDONE, 0, 0);
        });
}

// Cuts the fade short. The thread sees the flag after its present step, so the join lasts about
// one sleep of 30 ms. The curtain window itself stays until DestroyPresentationCurtain.
void ViewerPainter::StopPresentationCurtain()
{
    if (!curtainThread.joinable())
        return;
    curtainStop = true;
    curtainAlpha = 0;
    curtainThread.join();
}

// Unlike StopPresentationCurtain, this lets the fade run out, so the call lasts as long as the
// alpha still has to fall.
void ViewerPainter::FinishPresentationCurtain()
{
    if (curtainThread.joinable())
        curtainThread.join();
}

void ViewerPainter::DestroyPresentationCurtain()
{
    // Never under a running thread: the curtain goes once its thread has ended or been stopped.
    if (curtainThread.joinable())
    {
        // A fade still under way keeps its curtain and the call does nothing. To remove it at
        // once, call StopPresentationCurtain first, as StartPresentationCurtain and
        // ClosePresentationWindow do.
        if (!curtainDone && !curtainStop)
            return;
        curtainThread.join();
    }
    if (presentationCurtain)
        presentationCurtain->Destroy();
    presentationCurtain.reset();
}
