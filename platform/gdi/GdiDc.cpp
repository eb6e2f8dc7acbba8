/*
 * Creates and deletes device contexts and keeps their state: transforms, modes and the stack of
 * saved states. Coordinates go through the world transform, then the window-to-viewport mapping,
 * and for surface pixels the DC's origin is added last. SaveDC pushes a copy of the state and
 * RestoreDC goes back to a chosen level, treating the selected bitmap separately. A screen size
 * and a screen bitmap made on first use are shared by the whole process under one lock.
 */
#include "platform/gdi/GdiDc.h"

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/kernel/WinError.h"

#include <mutex>

namespace
{
// The lock guards the size and the bitmap together. A null bitmap means that none has been made
// for the current size yet.
struct HeadlessScreen
{
    std::mutex lock;
    int width = 1920;
    int height = 1080;
    std::shared_ptr<GdiBitmap> bitmap;
};

HeadlessScreen& Screen()
{
    // Allocated once and not deleted, so it stays usable for code that runs during static
    // destruction.
    static HeadlessScreen* screen = new HeadlessScreen;
    return *screen;
}

// Points are row vectors: x' = x * eM11 + y * eM21 + eDx. Order matters: a shift by 5 followed by
// a scale of 2 gives eDx = 10, the reverse gives 5. Sums are formed in double and narrowed to
// FLOAT once.
XFORM Combine(const XFORM& a, const XFORM& b) // a, then b
{
    XFORM r;
    r.eM11 = static_cast<FLOAT>(double(a.eM11) * b.eM11 + double(a.eM12) * b.eM21);
    r.eM12 = static_cast<FLOAT>(double(a.eM11) * b.eM12 + double(a.eM12) * b.eM22);
    r.eM21 = static_cast<FLOAT>(double(a.eM21) * b.eM11 + double(a.eM22) * b.eM21);
    r.eM22 = static_cast<FLOAT>(double(a.eM21) * b.eM12 + double(a.eM22) * b.eM22);
    r.eDx = static_cast<FLOAT>(double(a.eDx) * b.eM11 + double(a.eDy) * b.eM21 + b.eDx);
    r.eDy = static_cast<FLOAT>(double(a.eDx) * b.eM12 + double(a.eDy) * b.eM22 + b.eDy);
    return r;
}

// The comparison is exact; a matrix that returns to identity merely up to rounding does not pass.
bool IsIdentity(const XFORM& x)
{
    return x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0;
}

// A zero determinant flattens the plane to a line or point and has no way back, as with rows (2,
// 4) and (1, 2): 2 * 2 - 4 * 1 = 0.
bool IsInvertible(const XFORM& x) { return double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21 != 0; }

// Gives null both for an unknown handle and for a DC that is not in GM_ADVANCED, the mode in which
// the world transform takes effect.
std::shared_ptr<GdiDc> AdvancedDc(HDC hdc)
{
    auto dc = LookupGdiDc(hdc);
    if (dc && dc->state.graphicsMode != GM_ADVANCED)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return dc;
}
} // namespace

// Leaves inverse untouched on failure. It must not be the same object as this one, since its
// fields are written while the originals are still read.
bool GdiTransform::Invert(GdiTransform& inverse) const
{
    double d = m11 * m22 - m12 * m21;
    if (d == 0)
        return false;
    inverse.m11 = m22 / d;
    inverse.m12 = -m12 / d;
    inverse.m21 = -m21 / d;
    inverse.m22 = m11 / d;
    // The offset is undone through the inverted matrix: scale 2 with dx = 10 gives scale 0.5 with
    // dx = -5, so 16 maps back to 3.
    inverse.dx = -(dx * inverse.m11 + dy * inverse.m21);
    inverse.dy = -(dx * inverse.m12 + dy * inverse.m22);
    return true;
}

GdiTransform SurfaceTransform(const GdiDc& dc)
{
    GdiTransform t = DeviceTransform(dc.state);
    // The origin is in pixels and is added after all scaling.
    t.dx += dc.origin.x;
    t.dy += dc.origin.y;
    return t;
}

// In GM_COMPATIBLE the stored world transform is not consulted. The window extents are divisors
// and must not be zero.
GdiTransform DeviceTransform(const GdiDcState& state)
{
    GdiTransform t;
    if (state.graphicsMode == GM_ADVANCED)
    {
        const XFORM& w = state.world;
        t = GdiTransform{w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy};
    }
    // The cast avoids integer division: a viewport extent of 100 over a window extent of 200 is
    // 0.5, not 0.
    double sx = double(state.viewportExt.cx) / state.windowExt.cx;
    double sy = double(state.viewportExt.cy) / state.windowExt.cy;
    // m11 and m21 both feed x, so both take sx; m12 and m22 feed y and take sy. With scale 2,
    // window origin 10 and viewport origin 5, an identity world gives dx = -15, and logical 10
    // lands on 5.
    t.m11 *= sx;
    t.m21 *= sx;
    t.dx = (t.dx - state.windowOrg.x) * sx + state.viewportOrg.x;
    t.m12 *= sy;
    t.m22 *= sy;
    t.dy = (t.dy - state.windowOrg.y) * sy + state.viewportOrg.y;
    return t;
}

std::shared_ptr<GdiBitmap> HeadlessScreenBitmap()
{
    auto& screen = Screen();
    std::lock_guard guard(screen.lock);
    // Callers share one bitmap until the size is set again.
    if (!screen.bitmap)
        screen.bitmap = MakeGdiBitmap(screen.width, screen.height, 32, true, nullptr, 0);
    return screen.bitmap;
}

void SetHeadlessScreenSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    auto& screen = Screen();
    std::lock_guard guard(screen.lock);
    screen.width = width;
    screen.height = height;
    // The next request makes a bitmap of the new size; holders of the old one keep it alive
    // through their own pointer.
    screen.bitmap.reset();
}

HDC CreateCompatibleDC(HDC reference)
{
    // The reference is checked for validity, but nothing is copied from it.
    if (reference && !LookupGdiDc(reference))
        return nullptr;
    auto dc = std::make_shared<GdiDc>();
    dc->state.bitmap = StockDefaultBitmap();
    dc->state.brush = StockBrush(WHITE_BRUSH);
    return static_cast<HDC>(RegisterGdiObject(dc));
}

BOOL DeleteDC(HDC hdc)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return FALSE;
    // The selection is released while the DC is still registered. The local pointer keeps the
    // object alive after unregistering, so the device can still be ended below.
    ReleaseDcSelection(*dc);
    bool removed = UnregisterGdiObject(hdc);
    dc->device.reset(); // a device ends what it still holds (an unfinished document) here
    return removed ? TRUE : FALSE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return 0;
    // A DC with its own device answers for itself; the values below describe the headless screen.
    if (dc->device)
        return dc->device->Caps(index);
    switch (index)
    {
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case HORZRES:
    case VERTRES:
    {
        auto& screen = Screen();
        std::lock_guard guard(screen.lock);
        return index == HORZRES ? screen.width : screen.height;
    }
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    default: return 0;
    }
}

int SaveDC(HDC hdc)
{
    GDI_RECORD(hdc, RecordParams, EMR_SAVEDC, {});
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return 0;
    GdiDcState copy = dc->state;
    // Stores the bitmap the DC really draws on, which RestoreDC later compares and selects again.
    copy.bitmap = DcSurfaceBitmap(*dc);
    dc->saved.push_back(std::move(copy));
    // The level is the new stack depth, counted from 1, and is what RestoreDC accepts.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved)
{
    GDI_RECORD(hdc, RecordRestore, hdc, saved);
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return FALSE;
    int count = static_cast<int>(dc->saved.size());
    // Negative values count back from the newest: with three saved states, -1 is level 3 and -3 is
    // level 1, while -4 gives 0 and is refused.
    int level = saved < 0 ? count + 1 + saved : saved;
    if (saved == 0 || level < 1 || level > count)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The state is moved out first, because the resize destroys this entry along with every later
    // one.
    GdiDcState state = std::move(dc->saved[level - 1]);
    dc->saved.resize(level - 1);
    std::shared_ptr<GdiBitmap> bitmap = std::move(state.bitmap);
    // The current bitmap stays in place while the rest of the state is replaced, so that a change
    // of bitmap goes through SelectBitmapIntoDc.
    state.bitmap = DcSurfaceBitmap(*dc);
    dc->state = std::move(state);
    // The saved bitmap comes back only if it still exists and no other DC took it meanwhile.
    if (!dc->isScreen && !dc->isWindow && bitmap && bitmap != dc->state.bitmap && LookupGdiObject(bitmap->handle) == bitmap)
        SelectBitmapIntoDc(*dc, bitmap);
    return TRUE;
}

BOOL GetDCOrgEx(HDC hdc, POINT* point)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc || !point)
        return FALSE;
    *point = dc->origin;
    return TRUE;
}

int SetGraphicsMode(HDC hdc, int mode)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return 0;
    // Going back to GM_COMPATIBLE needs an identity world transform, since DeviceTransform would
    // otherwise silently stop applying it.
    if ((mode != GM_COMPATIBLE && mode != GM_ADVANCED) ||
        (mode == GM_COMPATIBLE && !IsIdentity(dc->state.world)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = dc->state.graphicsMode;
    dc->state.graphicsMode = mode;
    return previous;
}

int GetGraphicsMode(HDC hdc) { return DcStateGet(hdc, 0, &GdiDcState::graphicsMode); }

BOOL SetWorldTransform(HDC hdc, const XFORM* xform)
{
    GDI_RECORD(hdc, RecordTransform, EMR_SETWORLDTRANSFORM, xform, 0);
    auto dc = AdvancedDc(hdc);
    if (!dc || !xform || !IsInvertible(*xform))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->state.world = *xform;
    return TRUE;
}

BOOL GetWorldTransform(HDC hdc, XFORM* xform) { return DcStateCopy(hdc, &GdiDcState::world, xform); }

BOOL ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode)
{
    GDI_RECORD(hdc, RecordTransform, EMR_MODIFYWORLDTRANSFORM, xform, mode);
    auto dc = AdvancedDc(hdc);
    if (!dc)
        return FALSE;
    // Stored in the DC after all checks, so a failure keeps the old transform.
    XFORM result;
    switch (mode)
    {
    // Ignores xform, which may therefore be null.
    case MWT_IDENTITY: result = XFORM{1, 0, 0, 1, 0, 0}; break;
    case MWT_LEFTMULTIPLY:
        if (!xform)
            return FALSE;
        // The new transform acts before the current one: over a world scale of 2, a shift of 5
        // moves the output by 10. MWT_RIGHTMULTIPLY would move it by 5.
        result = Combine(*xform, dc->state.world);
        break;
    case MWT_RIGHTMULTIPLY:
        if (!xform)
            return FALSE;
        result = Combine(dc->state.world, *xform);
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    // Two invertible factors can still give a singular product: scales of 1e-30 multiply to 1e-60,
    // which becomes 0 as FLOAT.
    if (!IsInvertible(result))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->state.world = result;
    return TRUE;
}

BOOL GetWindowOrgEx(HDC hdc, POINT* point) { return DcStateCopy(hdc, &GdiDcState::windowOrg, point); }

BOOL GetViewportOrgEx(HDC hdc, POINT* point) { return DcStateCopy(hdc, &GdiDcState::viewportOrg, point); }

BOOL GetWindowExtEx(HDC hdc, SIZE* size) { return DcStateCopy(hdc, &GdiDcState::windowExt, size); }

BOOL GetViewportExtEx(HDC hdc, SIZE* size) { return DcStateCopy(hdc, &GdiDcState::viewportExt, size); }

int SetStretchBltMode(HDC hdc, int mode)
{
    GDI_RECORD(hdc, RecordParams, EMR_SETSTRETCHBLTMODE, {mode});
    // The stretch modes are consecutive values, so a range check covers them.
    return DcStateSetMode(hdc, &GdiDcState::stretchMode, mode, mode >= BLACKONWHITE && mode <= HALFTONE);
}

int GetStretchBltMode(HDC hdc) { return DcStateGet(hdc, 0, &GdiDcState::stretchMode); }
