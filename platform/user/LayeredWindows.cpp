// Layered windows and printing a window into a DC.
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/WinError.h"
#include "platform/gdi/GdiWindowDc.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/user/WindowSurface.h"
#include "platform/gdi/GdiDc.h"
#include "platform/user/WindowQueueParts.h"

#include <utility>

using namespace tvq::user;

namespace
{
// Gives the window only if it has the layered style and a surface of its own; otherwise the result
// is null. The guard covers just this test, so callers take the lock again before they touch the
// fields.
WindowPtr LayeredTopLevel(HWND window)
{
    WindowPtr w = LookupWindow(window);
    if (!w)
        return nullptr;
    TableGuard guard(TableLock());
    if (!(w->exStyle & WS_EX_LAYERED) || !w->surface)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return w;
}
} // namespace

// Works in a fixed order: move or resize, note the new looks, copy the picture, then mark the
// damage and present. The table lock is held only around the field accesses, never across the
// window calls or the blit.
BOOL UpdateLayeredWindow(HWND window, HDC, POINT* position, SIZE* size, HDC source, POINT* sourcePoint, COLORREF key,
                         BLENDFUNCTION* blend, DWORD flags)
{
    WindowPtr w = LayeredTopLevel(window);
    if (!w)
        return FALSE;
    if (position || size)
    {
        RECT r;
        GetWindowRect(window, &r);
        // Whatever the caller leaves out is filled in from the current rectangle, so the
        // comparison below reacts only to a real change.
        const POINT p = position ? *position : POINT{r.left, r.top};
        const SIZE s = size ? *size : SIZE{r.right - r.left, r.bottom - r.top};
        // A picture pushed at the window's own place moves nothing and sends nothing: a thread that
        // animates a window of another thread must not wait for that thread to answer.
        if (p.x != r.left || p.y != r.top || s.cx != r.right - r.left || s.cy != r.bottom - r.top)
            SetWindowPos(window, nullptr, p.x, p.y, s.cx, s.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    HBITMAP surface;
    int width, height;
    bool firstPicture;
    {
        TableGuard guard(TableLock());
        // The lock was free during SetWindowPos, so the surface is tested again. Bitmap and size
        // are read only now, so that they describe the surface after a resize.
        if (!w->surface)
            return FALSE;
        surface = w->surface->bitmap;
        width = w->surface->width;
        height = w->surface->height;
        firstPicture = !w->surface->layeredPicture;
        w->surface->layeredPicture = true;
        w->layeredAttributes = false;
        // Without a blend the picture is fully opaque. The colour key is stored in any case but
        // counts only with ULW_COLORKEY.
        w->layeredAlpha = blend ? blend->SourceConstantAlpha : 255;
        w->layeredColorKeyed = (flags & ULW_COLORKEY) != 0;
        w->layeredColorKey = key;
    }
    // From now on the window shows what it is given: painting still owed would draw over it.
    if (firstPicture)
        RedrawWindow(window, nullptr, nullptr,
                     RDW_VALIDATE | RDW_NOINTERNALPAINT | RDW_NOERASE | RDW_NOFRAME | RDW_ALLCHILDREN);
    // Without a source the pixels stay, and only place, alpha and colour key change.
    if (source)
    {
        HDC dc = CreateWindowSurfaceDC(surface, POINT{0, 0}, nullptr);
        const POINT from = sourcePoint ? *sourcePoint : POINT{0, 0};
        BitBlt(dc, 0, 0, width, height, source, from.x, from.y, SRCCOPY);
        DeleteDC(dc);
    }
    {
        TableGuard guard(TableLock());
        // The blit ran without the lock, hence another look at the surface. The whole area is
        // damaged, since alpha or key may have changed everywhere.
        if (w->surface)
            w->surface->damage.Unite(RECT{0, 0, width, height});
    }
    SyncSurfaces();
    PresentWindowSurface(window);
    return TRUE;
}

// Switches the window back to painted contents with a constant alpha or colour key, undoing the
// picture mode of UpdateLayeredWindow.
BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags)
{
    WindowPtr w = LayeredTopLevel(window);
    if (!w)
        return FALSE;
    bool hadPicture;
    {
        TableGuard guard(TableLock());
        w->layeredAttributes = true;
        // Reads and clears the mark in one step: the repaint below happens only if a picture was
        // showing, and the next UpdateLayeredWindow counts as the first again.
        hadPicture = std::exchange(w->surface->layeredPicture, false);
        w->layeredAlpha = (flags & LWA_ALPHA) ? alpha : 255;
        w->layeredColorKeyed = (flags & LWA_COLORKEY) != 0;
        w->layeredColorKey = key;
    }
    // The window is painted again, the given picture being no longer its contents.
    if (hadPicture)
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    SyncSurfaces();
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND window, COLORREF* key, BYTE* alpha, DWORD* flags)
{
    WindowPtr w = LayeredTopLevel(window);
    if (!w)
        return FALSE;
    TableGuard guard(TableLock());
    // UpdateLayeredWindow clears this mark, so the call fails while the looks come from a pushed
    // picture.
    if (!w->layeredAttributes)
        return FALSE;
    if (key)
        *key = w->layeredColorKey;
    if (alpha)
        *alpha = w->layeredAlpha;
    // The flags are worked out from the stored looks: alpha 128 without a key reads back as
    // LWA_ALPHA alone.
    if (flags)
        *flags = (w->layeredColorKeyed ? LWA_COLORKEY : 0) | (w->layeredAlpha != 255 ? LWA_ALPHA : 0);
    return TRUE;
}

BOOL PrintWindow(HWND window, HDC dc, UINT flags)
{
    if (!IsWindow(window) || !dc)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The window draws itself and its children into the DC; PW_CLIENTONLY drops only the
    // non-client part. The send is synchronous, so the drawing is done on return, and its answer
    // is not looked at.
    const LPARAM print = PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN | ((flags & PW_CLIENTONLY) ? 0 : PRF_NONCLIENT);
    SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(dc), print);
    return TRUE;
}

BOOL SetWindowDisplayAffinity(HWND window, DWORD)
{
    // The call fails in every case; ERROR_NOT_SUPPORTED is set only for a window that exists.
    if (LookupWindow(window))
        SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
