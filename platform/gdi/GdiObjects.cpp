/*
 * Keeps GDI objects in one process-wide handle table and implements the calls that create, select,
 * query and delete them. Creating functions build a shared object and register it, which gives it
 * its handle; later calls turn the handle back into a shared pointer and check its kind. A DC
 * holds its selected objects by shared pointer, so they outlive their handles. The table's lock
 * also guards the selected bitmap and brush and each bitmap's note of the DC it is in. Stock
 * objects are made on first use and kept for the life of the process.
 */
#include "platform/gdi/GdiObjects.h"

#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiFontObject.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>

namespace
{
// Pixel memory, zeroed. Large pictures go on huge pages where the kernel offers them: faulting
// in a 24-megapixel picture page by page costs more than decoding it.
BYTE* AllocatePixelMemory(size_t bytes)
{
    constexpr size_t kHugePage = size_t{2} << 20;
    // Below 4 MiB plain zeroed memory will do. Zero bytes are raised to one, so that a null result
    // means failure.
    if (bytes < 2 * kHugePage)
        return static_cast<BYTE*>(std::calloc(bytes ? bytes : 1, 1));
    // std::aligned_alloc wants a multiple of the alignment: 5 MiB becomes 6 MiB.
    size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (!memory)
        return nullptr;
    ::madvise(memory, rounded, MADV_HUGEPAGE);
    std::memset(memory, 0, bytes);
    return static_cast<BYTE*>(memory);
}

using ObjectTable = tvq::HandleTable<GdiObject>;

ObjectTable& Table()
{
    // Never destroyed: objects may be deleted during exit. Its keys lie far above the kernel
    // handles, so that no GDI handle is ever a valid kernel handle.
    static auto* table = new ObjectTable(uintptr_t(1) << 40);
    return *table;
}

std::shared_ptr<GdiBitmap> MakeStockBitmap()
{
    // One pixel of one bit. It also stands in for bitmaps requested with a width or height of 0.
    auto bitmap = MakeGdiBitmap(1, 1, 1, true, nullptr, 0);
    bitmap->stock = true;
    bitmap->drawable = false; // shared by every fresh memory DC; drawing on it changes nothing
    RegisterGdiObject(bitmap);
    return bitmap;
}

std::shared_ptr<GdiBrush> MakeStockBrush(COLORREF color, bool hollow)
{
    auto brush = std::make_shared<GdiBrush>();
    brush->color = color;
    brush->hollow = hollow;
    brush->stock = true;
    RegisterGdiObject(brush);
    return brush;
}
} // namespace

// A plain std::mutex, so a thread holding it must not call functions here that take it again, such
// as DcSurfaceBitmap or SelectBitmapIntoDc.
std::mutex& GdiTableLock() { return Table().Lock(); }

// The callback writes the new key into the object itself, which is how selecting functions can
// later return the handle of the object they replaced. Until this is called an object has no
// handle.
HGDIOBJ RegisterGdiObject(std::shared_ptr<GdiObject> object)
{
    const uintptr_t key = Table().Add(std::move(object), [](GdiObject& named, uintptr_t handle)
                                      { named.handle = reinterpret_cast<HGDIOBJ>(handle); });
    return reinterpret_cast<HGDIOBJ>(key);
}

// The returned pointer keeps the object alive for the caller, even if its handle is deleted
// meanwhile.
std::shared_ptr<GdiObject> LookupGdiObject(HGDIOBJ handle)
{
    auto object = Table().Find(reinterpret_cast<uintptr_t>(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

namespace
{
// The cast is unchecked and relies on the kind alone, so each caller must pass the kind that
// belongs to T. A handle of the wrong kind is reported just like an unknown one.
template <class T> std::shared_ptr<T> LookupAs(HGDIOBJ handle, GdiObject::Kind kind)
{
    auto object = LookupGdiObject(handle);
    if (!object || object->kind != kind)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}
} // namespace

std::shared_ptr<GdiBitmap> LookupGdiBitmap(HGDIOBJ handle)
{
    return LookupAs<GdiBitmap>(handle, GdiObject::Kind::Bitmap);
}

std::shared_ptr<GdiBrush> LookupGdiBrush(HGDIOBJ handle)
{
    return LookupAs<GdiBrush>(handle, GdiObject::Kind::Brush);
}

std::shared_ptr<GdiDc> LookupGdiDc(HDC handle)
{
    return LookupAs<GdiDc>(handle, GdiObject::Kind::Dc);
}

std::shared_ptr<GdiRegion> LookupGdiRegion(HGDIOBJ handle)
{
    return LookupAs<GdiRegion>(handle, GdiObject::Kind::Region);
}

std::shared_ptr<GdiPen> LookupGdiPen(HGDIOBJ handle)
{
    return LookupAs<GdiPen>(handle, GdiObject::Kind::Pen);
}

// Removes the handle whatever the object's state; unlike DeleteObject it does not refuse DCs,
// stock objects or bitmaps still selected.
bool UnregisterGdiObject(HGDIOBJ handle)
{
    std::shared_ptr<GdiObject> released;
    if (!Table().Remove(reinterpret_cast<uintptr_t>(handle), [](const GdiObject&) { return true; }, released))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    released.reset(); // frees pixel memory outside the lock
    return true;
}

std::shared_ptr<GdiBitmap> DcSurfaceBitmap(const GdiDc& dc)
{
    // The pointer is copied under the lock because SelectBitmapIntoDc may replace it from another
    // thread. The copy then keeps the pixels alive while the caller draws.
    std::lock_guard guard(Table().Lock());
    return dc.state.bitmap;
}

// Makes the bitmap the DC's drawing surface and returns the handle of the one it replaces. Screen,
// window and device DCs are refused, as their surface cannot be swapped.
HGDIOBJ SelectBitmapIntoDc(GdiDc& dc, const std::shared_ptr<GdiBitmap>& bitmap)
{
    if (dc.isScreen || dc.isWindow || dc.device)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard guard(Table().Lock());
    // A bitmap can be in one DC at a time. The shared stock bitmap is exempt and never notes a DC;
    // selecting a bitmap again into the DC it is already in is allowed.
    if (!bitmap->stock && bitmap->selectedInto && bitmap->selectedInto != &dc)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<GdiBitmap> previous = dc.state.bitmap;
    // Cleared before the new mark is set: when the same bitmap is selected again, the other order
    // would leave it unmarked while still selected.
    if (previous && previous->selectedInto == &dc)
        previous->selectedInto = nullptr;
    if (!bitmap->stock)
        bitmap->selectedInto = &dc;
    dc.state.bitmap = bitmap;
    return previous ? previous->handle : nullptr;
}

// Lets go of the surface and the saved states, so that the bitmap can be selected elsewhere or
// deleted.
void ReleaseDcSelection(GdiDc& dc)
{
    std::lock_guard guard(Table().Lock());
    if (dc.state.bitmap && dc.state.bitmap->selectedInto == &dc)
        dc.state.bitmap->selectedInto = nullptr;
    dc.state.bitmap.reset();
    dc.saved.clear();
}

std::shared_ptr<GdiBitmap> StockDefaultBitmap()
{
    // The pointer itself is allocated and never freed, so the bitmap is still there for code that
    // runs during exit.
    static const std::shared_ptr<GdiBitmap>* bitmap = new std::shared_ptr<GdiBitmap>(MakeStockBitmap());
    return *bitmap;
}

// The first call makes all six brushes, whichever is asked for. Other numbers give null, which
// GetStockObject takes as the sign to try pens and fonts.
std::shared_ptr<GdiBrush> StockBrush(int which)
{
    static const auto* white = new std::shared_ptr<GdiBrush>(MakeStockBrush(RGB(255, 255, 255), false));
    static const auto* black = new std::shared_ptr<GdiBrush>(MakeStockBrush(RGB(0, 0, 0), false));
    static const auto* hollow = new std::shared_ptr<GdiBrush>(MakeStockBrush(0, true));
    static const auto* light = new std::shared_ptr<GdiBrush>(MakeStockBrush(RGB(192, 192, 192), false));
    static const auto* grey = new std::shared_ptr<GdiBrush>(MakeStockBrush(RGB(128, 128, 128), false));
    static const auto* dark = new std::shared_ptr<GdiBrush>(MakeStockBrush(RGB(64, 64, 64), false));
    switch (which)
    {
    case WHITE_BRUSH:
        return *white;
    case LTGRAY_BRUSH:
        return *light;
    case GRAY_BRUSH:
        return *grey;
    case DKGRAY_BRUSH:
        return *dark;
    case BLACK_BRUSH:
        return *black;
    case NULL_BRUSH:
        return *hollow;
    default:
        return nullptr;
    }
}

// Builds a zeroed bitmap without registering it, so the caller decides whether it gets a handle.
// Failure gives null with the last error set.
std::shared_ptr<GdiBitmap> MakeGdiBitmap(int width, int height, int bitCount, bool topDown,
                                         const RGBQUAD* colors, int colorCount)
{
    if (width <= 0 || height <= 0 || !IsDibBitCount(bitCount))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uint64_t stride = DibStride(width, bitCount);
    // Multiplied in 64 bits and compared with the limit before the value is narrowed for the
    // allocation.
    uint64_t bytes = stride * static_cast<uint64_t>(height);
    if (bytes > kMaxDibBytes)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto bitmap = std::make_shared<GdiBitmap>();
    bitmap->storage.reset(AllocatePixelMemory(static_cast<size_t>(bytes)));
    if (!bitmap->storage)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    GdiSurface& s = bitmap->surface;
    s.width = width;
    s.height = height;
    s.bitCount = bitCount;
    s.stride = static_cast<ptrdiff_t>(stride);
    s.bits = bitmap->storage.get();
    s.topDown = topDown;
    if (bitCount <= 8)
    {
        int entries = 1 << bitCount;
        if (!colors)
        {
            colors = DefaultColorTable(bitCount);
            colorCount = entries;
        }
        // A table has at most 2 to the power of the depth entries, 16 for 4 bits, and surplus
        // colours are dropped. The count is kept at 1 or more.
        s.colorCount = std::min(std::max(colorCount, 1), entries);
        std::memcpy(s.colors, colors, sizeof(RGBQUAD) * std::min(colorCount, entries));
    }
    return bitmap;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits)
{
    if (width < 0 || height < 0 || planes != 1)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty size is not an error: the caller gets the shared stock bitmap, which DeleteObject
    // will not remove.
    if (width == 0 || height == 0)
        return static_cast<HBITMAP>(StockDefaultBitmap()->handle);
    int depth = DibDepth(bitCount);
    auto bitmap = MakeGdiBitmap(width, height, depth, true, nullptr, 0);
    if (!bitmap)
        return nullptr;
    if (bits)
    {
        const BYTE* source = static_cast<const BYTE*>(bits);
        size_t rowBytes = (static_cast<size_t>(width) * depth + 7) / 8;
        // The caller's rows are padded to 2 bytes, which may differ from the surface's own stride.
        // Three pixels of 24 bits use 9 bytes in rows 10 apart, so rows are copied one by one and
        // only the used bytes are read.
        size_t sourceStride = ((static_cast<size_t>(width) * depth + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            std::memcpy(bitmap->surface.Row(y), source + y * sourceStride, rowBytes);
    }
    return static_cast<HBITMAP>(RegisterGdiObject(bitmap));
}

// Takes the depth and colours from the bitmap now selected in the DC, but none of its pixels. A
// fresh memory DC holds the 1-bit stock bitmap, so it yields a monochrome bitmap.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return nullptr;
    if (width < 0 || height < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return static_cast<HBITMAP>(StockDefaultBitmap()->handle);
    auto model = DcSurfaceBitmap(*dc);
    const GdiSurface& m = model->surface;
    auto bitmap =
        MakeGdiBitmap(width, height, m.bitCount, true, m.bitCount <= 8 ? m.colors : nullptr, m.colorCount);
    return bitmap ? static_cast<HBITMAP>(RegisterGdiObject(bitmap)) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto brush = std::make_shared<GdiBrush>();
    // Drops the top byte, leaving the plain red, green and blue value.
    brush->color = color & 0x00FFFFFFu;
    return static_cast<HBRUSH>(RegisterGdiObject(brush));
}

HGDIOBJ GetStockObject(int which)
{
    if (auto brush = StockBrush(which))
        return brush->handle;
    if (auto pen = StockPen(which))
        return pen->handle;
    auto font = StockFont(which);
    return font ? font->handle : nullptr;
}

BOOL DeleteObject(HGDIOBJ handle)
{
    // Must come before the removal, while the handle still belongs to this object; once it is
    // free, the recorders could confuse it with a newer one.
    if (g_gdiRecordingDcs.load(std::memory_order_relaxed) != 0)
        RecordDeleteEverywhere(handle);
    // Decided under the table's lock, which also guards the selections into DCs.
    DWORD error = 0;
    std::shared_ptr<GdiObject> released;
    const bool found = Table().Remove(
        reinterpret_cast<uintptr_t>(handle),
        [&error](const GdiObject& object)
        {
            // DCs and icons are not deleted through this call, and a bitmap that is selected into
            // a DC is busy. A stock object is kept too, but without setting an error.
            if (object.kind == GdiObject::Kind::Dc || object.kind == GdiObject::Kind::Icon)
                error = ERROR_INVALID_HANDLE;
            else if (object.kind == GdiObject::Kind::Bitmap &&
                     static_cast<const GdiBitmap&>(object).selectedInto != nullptr)
                error = ERROR_BUSY;
            return error == 0 && !object.stock;
        },
        released);
    if (!found || error)
    {
        SetLastError(found ? error : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Drops this function's reference only. A brush still selected in a DC lives on until the DC
    // lets go of it.
    released.reset();
    return TRUE;
}

// Returns the number of bytes written, or 0 on failure. For brushes and bitmaps a null buffer asks
// for the size needed, and a buffer too small is left untouched.
int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer)
{
    auto object = LookupGdiObject(handle);
    if (!object)
        return 0;
    if (object->kind == GdiObject::Kind::Brush)
    {
        if (!buffer)
            return sizeof(LOGBRUSH);
        if (size < static_cast<int>(sizeof(LOGBRUSH)))
            return 0;
        const auto& brush = static_cast<const GdiBrush&>(*object);
        LOGBRUSH lb = {brush.hollow ? UINT(BS_NULL) : brush.style, brush.color, brush.hatch};
        std::memcpy(buffer, &lb, sizeof(lb));
        return sizeof(LOGBRUSH);
    }
    if (object->kind == GdiObject::Kind::Font)
        return GetFontObject(static_cast<const GdiFont&>(*object), size, buffer);
    if (object->kind == GdiObject::Kind::Pen)
        return GetPenObject(static_cast<const GdiPen&>(*object), size, buffer);
    if (object->kind != GdiObject::Kind::Bitmap)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const auto& bitmap = static_cast<const GdiBitmap&>(*object);
    const GdiSurface& s = bitmap.surface;
    if (!buffer)
        return bitmap.isDibSection ? sizeof(DIBSECTION) : sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    DIBSECTION ds = {};
    ds.dsBm.bmType = 0;
    ds.dsBm.bmWidth = s.width;
    ds.dsBm.bmHeight = s.height;
    // A device-dependent bitmap reports rows padded to 2 bytes, a DIB section its own rows.
    ds.dsBm.bmWidthBytes =
        bitmap.isDibSection ? static_cast<LONG>(s.stride)
                            : static_cast<LONG>(((static_cast<int64_t>(s.width) * s.bitCount + 15) / 16) * 2);
    ds.dsBm.bmPlanes = 1;
    ds.dsBm.bmBitsPixel = static_cast<WORD>(s.bitCount);
    // Only a DIB section shows its pixel memory; for other bitmaps the pointer is null.
    ds.dsBm.bmBits = bitmap.isDibSection ? s.bits : nullptr;
    // A DIB section asked for with a buffer that holds only a BITMAP falls through and gets just
    // that part.
    if (bitmap.isDibSection && size >= static_cast<int>(sizeof(DIBSECTION)))
    {
        ds.dsBmih = bitmap.dibHeader;
        std::memcpy(buffer, &ds, sizeof(DIBSECTION));
        return sizeof(DIBSECTION);
    }
    std::memcpy(buffer, &ds.dsBm, sizeof(BITMAP));
    return sizeof(BITMAP);
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    auto dc = LookupGdiDc(hdc);
    // Only the bitmap can be queried; other types give null without a new error being set.
    if (!dc || type != OBJ_BITMAP)
        return nullptr;
    std::lock_guard guard(Table().Lock());
    return dc->state.bitmap ? dc->state.bitmap->handle : nullptr;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle)
{
    // The recorder gets the handle before the DC changes. RecordSelect does its own lookup and
    // skips handles it cannot store.
    GDI_RECORD(hdc, RecordSelect, handle);
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return nullptr;
    auto object = LookupGdiObject(handle);
    if (!object)
        return nullptr;
    switch (object->kind)
    {
    case GdiObject::Kind::Bitmap:
        return SelectBitmapIntoDc(*dc, std::static_pointer_cast<GdiBitmap>(object));
    case GdiObject::Kind::Brush:
    {
        // The exchange is made under the table's lock, and the old brush is held long enough to
        // read its handle.
        std::lock_guard guard(Table().Lock());
        std::shared_ptr<GdiBrush> previous = std::move(dc->state.brush);
        dc->state.brush = std::static_pointer_cast<GdiBrush>(object);
        return previous ? previous->handle : nullptr;
    }
    case GdiObject::Kind::Region: // selecting a region sets the clip and returns its complexity
        // The result is a number cast to a handle, so unlike the other cases it cannot be selected
        // back later.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(handle))));
    case GdiObject::Kind::Font: return SelectFontIntoDc(*dc, std::static_pointer_cast<GdiFont>(object));
    case GdiObject::Kind::Pen: return SelectPenIntoDc(*dc, std::static_pointer_cast<GdiPen>(object));
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
}
