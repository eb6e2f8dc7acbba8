// Carets: one per thread, drawn by inverting its rectangle in the window's surface and
// blinking by a timer of the layer.
#include "platform/kernel/WinError.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"
#include "platform/user/WindowGeometry.h"
#include "platform/user/WindowQueueParts.h"
#include "platform/user/WindowRegions.h"
#include "platform/user/WindowSurface.h"
#include "platform/user/SystemInfo.h"

#include <atomic>

namespace tvq::user
{
namespace
{
constexpr UINT_PTR kBlinkTimer = ~static_cast<UINT_PTR>(0) - 2;
std::atomic<UINT> g_blinkTime{530};

// The caret shows only at hideCount 0. The drawn flag tells whether its pixels are inverted now,
// so it has to change with each Invert.
struct Caret
{
    HWND window = nullptr;
    POINT pos{};
    int width = 1;
    int height = 1;
    int hideCount = 1; // a new caret is hidden
    bool drawn = false;
};
thread_local Caret t_caret;

// Inverts the caret's rectangle where the window shows; drawing it twice takes it away.
void Invert(const Caret& caret)
{
    WindowPtr w = FindWindowObject(caret.window);
    if (!w)
        return;
    TableGuard guard(TableLock());
    WindowPtr top = TopLevelOfLocked(w);
    if (!top || !top->surface || !top->surface->pixels)
        return;
    // The visible region is in the window's coordinates. It is moved to those of the top-level
    // surface and clipped again to its size, which keeps the pixel index in bounds.
    PixmanRegion area = VisibleRegionLocked(*w, false, (w->style & WS_CLIPCHILDREN) != 0);
    area.IntersectRect(RECT{caret.pos.x, caret.pos.y, caret.pos.x + caret.width, caret.pos.y + caret.height});
    const POINT origin = SurfaceOffsetLocked(*w, false);
    area.Translate(origin.x, origin.y);
    WindowSurface& s = *top->surface;
    area.IntersectRect(RECT{0, 0, s.width, s.height});
    for (const RECT& r : area.Rects())
    {
        // The XOR leaves the top byte alone and undoes itself: 0xFF102030 becomes 0xFFEFDFCF and
        // then 0xFF102030 again.
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                s.pixels[static_cast<size_t>(y) * s.width + x] ^= 0x00FFFFFFu;
        s.damage.Unite(r);
    }
}

// Serves as the blink timer's callback and is also called directly to draw at once. The timer may
// run on while the caret is hidden, as nothing happens then.
void Toggle(HWND, UINT_PTR)
{
    if (t_caret.window && t_caret.hideCount == 0)
    {
        Invert(t_caret);
        t_caret.drawn = !t_caret.drawn;
    }
}

void Undraw()
{
    if (t_caret.drawn)
    {
        Invert(t_caret);
        t_caret.drawn = false;
    }
}

bool Owns(HWND window)
{
    // A null window stands for whichever window has this thread's caret.
    if (!t_caret.window || (window && window != t_caret.window))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}
} // namespace
} // namespace tvq::user

using namespace tvq::user;

BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // This must come before the reset: the old position and size are needed to take the old caret
    // off the surface.
    DestroyCaret();
    t_caret = Caret{};
    t_caret.window = window;
    t_caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    t_caret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    (void)bitmap; // a caret picture is drawn as its rectangle
    SetInternalTimer(window, kBlinkTimer, g_blinkTime.load(), Toggle);
    return TRUE;
}

BOOL DestroyCaret()
{
    if (!t_caret.window)
        return FALSE;
    Undraw();
    if (IsWindow(t_caret.window))
        KillInternalTimer(t_caret.window, kBlinkTimer);
    t_caret = Caret{};
    return TRUE;
}

BOOL ShowCaret(HWND window)
{
    if (!Owns(window))
        return FALSE;
    // Hides add up: after two HideCaret calls only the second ShowCaret draws. A call at 0 changes
    // nothing.
    if (t_caret.hideCount > 0 && --t_caret.hideCount == 0)
        Toggle(nullptr, 0);
    return TRUE;
}

BOOL HideCaret(HWND window)
{
    if (!Owns(window))
        return FALSE;
    Undraw();
    ++t_caret.hideCount;
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (!t_caret.window)
        return FALSE;
    // The old rectangle is inverted back before the position changes, or it would stay on the
    // surface. A caret in its dark phase is not drawn at the new place until the timer does it.
    const bool was = t_caret.drawn;
    Undraw();
    t_caret.pos = POINT{x, y};
    if (was)
        Toggle(nullptr, 0);
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point)
{
    if (!point || !t_caret.window)
        return FALSE;
    *point = t_caret.pos;
    return TRUE;
}

UINT GetCaretBlinkTime()
{
    return g_blinkTime.load();
}

BOOL SetCaretBlinkTime(UINT milliseconds)
{
    // Zero brings back the default. The new time counts from the next CreateCaret on; a running
    // timer keeps its interval.
    g_blinkTime.store(milliseconds ? milliseconds : 530);
    return TRUE;
}
