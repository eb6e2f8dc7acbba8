/*
 * Creates pens and patterned brushes, and reports and selects pens. Each creator checks its
 * arguments, fills a shared object and enters it in the handle table as the last step, so a
 * refused call leaves no handle behind. Bitmap and DIB patterns pass through one routine that
 * copies the pixels into the brush, which frees the brush from its source. A geometric pen with a
 * non-solid brush builds that brush through the same creators and holds on to the object. The
 * stock pens are made once and shared by all DCs.
 */
#include "platform/gdi/GdiPens.h"

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// Patterns are read whole for every fill; larger bitmaps are refused rather than copied.
constexpr int64_t kMaxPatternPixels = int64_t(1) << 22;

HPEN Register(std::shared_ptr<GdiPen> pen) { return static_cast<HPEN>(RegisterGdiObject(std::move(pen))); }

// The pen is registered to obtain a handle, while the caller keeps a reference of its own.
std::shared_ptr<GdiPen> MakeStockPen(COLORREF color, int style)
{
    auto pen = std::make_shared<GdiPen>();
    pen->color = color;
    pen->style = static_cast<DWORD>(style);
    pen->width = 0;
    pen->stock = true;
    RegisterGdiObject(pen);
    return pen;
}

// Returns false so that a bool function can set the error and leave in one statement.
bool Invalid()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// The pattern of a surface, top-down, as colours.
bool CopyPattern(const GdiSurface& s, GdiBrush& brush)
{
    // The product is taken in 64 bits, so large sizes cannot overflow past the test. The limit is
    // 4194304 pixels: 2048 x 2048 just fits, 2048 x 2049 is refused.
    if (int64_t(s.width) * s.height > kMaxPatternPixels)
        return Invalid();
    PixelFormat format(s.bitCount, s.colors, s.colorCount);
    brush.patternWidth = s.width;
    brush.patternHeight = s.height;
    brush.monochrome = s.bitCount == 1;
    brush.pattern.resize(size_t(s.width) * s.height);
    std::vector<uint32_t> values(s.width);
    for (int y = 0; y < s.height; ++y)
    {
        // Each row is first unpacked to raw pixel values. For 1-bit surfaces these stay as they
        // are, for the others the colour table or channel layout turns them into colours.
        ReadPixelValues(s.Row(y), 0, s.width, s.bitCount, values.data());
        GdiBgra* out = brush.pattern.data() + size_t(y) * s.width;
        if (brush.monochrome) // the bit itself: 0 takes the text colour, 1 the background
            for (int x = 0; x < s.width; ++x)
                out[x] = values[x];
        else
            format.ToBgra(values.data(), s.width, out);
    }
    return true;
}
} // namespace

std::shared_ptr<GdiPen> StockPen(int which)
{
    // All three pens are made on the first call, whichever is asked for. The language makes the
    // initialisation of these statics thread-safe, and the pointers are never deleted, so the pens
    // outlive every static destructor that may still use them.
    static const auto* white = new std::shared_ptr<GdiPen>(MakeStockPen(RGB(255, 255, 255), PS_SOLID));
    static const auto* black = new std::shared_ptr<GdiPen>(MakeStockPen(RGB(0, 0, 0), PS_SOLID));
    static const auto* none = new std::shared_ptr<GdiPen>(MakeStockPen(RGB(0, 0, 0), PS_NULL));
    switch (which)
    {
    case WHITE_PEN: return *white;
    case BLACK_PEN: return *black;
    case NULL_PEN: return *none;
    default: return nullptr;
    }
}

HGDIOBJ SelectPenIntoDc(GdiDc& dc, const std::shared_ptr<GdiPen>& pen)
{
    // Taken before the lock: the first call makes the stock pen, which enters the table.
    const HGDIOBJ stock = StockPen(BLACK_PEN)->handle;
    std::lock_guard guard(GdiTableLock());
    std::shared_ptr<GdiPen> previous = std::move(dc.state.pen);
    dc.state.pen = pen;
    // A DC without a pen of its own counts as having the black stock pen. Reporting that handle
    // lets the caller select it back later.
    return previous ? previous->handle : stock;
}

int GetPenObject(const GdiPen& pen, int size, void* buffer)
{
    if (!pen.extended)
    {
        // A null buffer asks for the size. A buffer that is too small gets nothing written and the
        // answer is 0.
        if (!buffer)
            return sizeof(LOGPEN);
        if (size < static_cast<int>(sizeof(LOGPEN)))
            return 0;
        LOGPEN lp = {pen.style, POINT{pen.width, 0}, pen.color};
        std::memcpy(buffer, &lp, sizeof(lp));
        return sizeof(LOGPEN);
    }
    int entries = static_cast<int>(pen.userStyle.size());
    // The structure declares one style entry, so the size never falls below that. With the header
    // of 28 bytes, a pen without user styles needs 32 bytes and one with 4 entries needs 44.
    int needed = static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * std::max(entries, 1));
    if (!buffer)
        return needed;
    if (size < needed)
        return 0;
    EXTLOGPEN lp = {};
    lp.elpPenStyle = pen.style;
    lp.elpWidth = static_cast<DWORD>(pen.width);
    lp.elpBrushStyle = pen.brush.lbStyle;
    lp.elpColor = pen.brush.lbColor;
    lp.elpHatch = pen.brush.lbHatch;
    lp.elpNumEntries = static_cast<DWORD>(entries);
    // Only the fixed part before the style entries is copied from lp. The entries come straight
    // from the pen, or a single zero is written when there are none.
    std::memcpy(buffer, &lp, offsetof(EXTLOGPEN, elpStyleEntry));
    if (entries > 0)
        std::memcpy(static_cast<BYTE*>(buffer) + offsetof(EXTLOGPEN, elpStyleEntry), pen.userStyle.data(),
                    sizeof(DWORD) * entries);
    else
        std::memset(static_cast<BYTE*>(buffer) + offsetof(EXTLOGPEN, elpStyleEntry), 0, sizeof(DWORD));
    return needed;
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
    {
        Invalid();
        return nullptr;
    }
    auto pen = std::make_shared<GdiPen>();
    // abs(INT_MIN) does not fit an int and would be undefined, so that one value becomes INT_MAX.
    pen->width = width == INT_MIN ? INT_MAX : std::abs(width);
    // Dashes need a thin pen; wider ones draw solid.
    pen->style = static_cast<DWORD>(pen->width > 1 && style >= PS_DASH && style <= PS_DASHDOTDOT ? PS_SOLID : style);
    // Only the three colour bytes are kept; the top byte of a COLORREF is dropped.
    pen->color = color & 0x00FFFFFFu;
    return Register(std::move(pen));
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    if (!pen)
    {
        Invalid();
        return nullptr;
    }
    // Only x of the width point is read. CreatePen does the checking of the style.
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles)
{
    DWORD kind = style & PS_STYLE_MASK;
    DWORD type = style & PS_TYPE_MASK;
    DWORD cap = style & PS_ENDCAP_MASK;
    DWORD join = style & PS_JOIN_MASK;
    // A bit outside the four masks, or a value inside a mask beyond its last known code, makes the
    // style unknown. The width is limited because the pen stores it as an int.
    bool known = (style & ~(PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK | PS_TYPE_MASK)) == 0 &&
                 kind <= PS_ALTERNATE && (type == PS_COSMETIC || type == PS_GEOMETRIC) && cap <= PS_ENDCAP_FLAT &&
                 join <= PS_JOIN_MITER;
    if (!brush || !known || width > INT_MAX)
    {
        Invalid();
        return nullptr;
    }
    bool user = kind == PS_USERSTYLE;
    // The order of the tests matters: count and pointer are checked before the array is read.
    // All-zero lengths would give a dash pattern that never advances. Other styles must come with
    // a count of 0, and their array pointer is ignored.
    if (user ? (styleCount == 0 || styleCount > 16 || !styles ||
                std::all_of(styles, styles + styleCount, [](DWORD d) { return d == 0; }) ||
                std::any_of(styles, styles + styleCount, [](DWORD d) { return d > INT_MAX; }))
             : styleCount != 0)
    {
        Invalid();
        return nullptr;
    }
    if (type == PS_COSMETIC && (width != 1 || brush->lbStyle != BS_SOLID || kind == PS_INSIDEFRAME))
    {
        Invalid();
        return nullptr;
    }
    // Alternate dots exist for cosmetic pens only, the counterpart of the inside-frame rule above.
    if (type == PS_GEOMETRIC && kind == PS_ALTERNATE)
    {
        Invalid();
        return nullptr;
    }
    auto pen = std::make_shared<GdiPen>();
    pen->extended = true;
    pen->style = style;
    pen->width = static_cast<int>(width);
    pen->brush = *brush;
    pen->color = brush->lbColor & 0x00FFFFFFu;
    if (user)
        pen->userStyle.assign(styles, styles + styleCount);
    if (type == PS_GEOMETRIC && brush->lbStyle != BS_SOLID)
    {
        // A solid brush needs no object, as the pen's colour is enough. The others are made as
        // ordinary brushes, and the object is looked up before its handle is deleted. BS_NULL
        // yields the stock null brush, which DeleteObject leaves alone.
        HBRUSH made = CreateBrushIndirect(brush);
        if (!made)
            return nullptr;
        pen->paint = LookupGdiBrush(made);
        DeleteObject(made); // the pen keeps the object alive without a handle
    }
    return Register(std::move(pen));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
    {
        Invalid();
        return nullptr;
    }
    // Only the hatch number and colour are stored. The 8 x 8 cells are worked out when something
    // is painted, because the gaps depend on the DC's background colour and mode at that time.
    auto brush = std::make_shared<GdiBrush>();
    brush->style = BS_HATCHED;
    brush->hatch = static_cast<ULONG_PTR>(hatch);
    brush->color = color & 0x00FFFFFFu;
    return static_cast<HBRUSH>(RegisterGdiObject(std::move(brush)));
}

HBRUSH CreatePatternBrush(HBITMAP hbitmap)
{
    auto bitmap = LookupGdiBitmap(hbitmap);
    if (!bitmap)
        return nullptr;
    auto brush = std::make_shared<GdiBrush>();
    brush->style = BS_PATTERN;
    // Keeps just the handle's value. Painting uses the copied pixels, so the bitmap may be deleted
    // afterwards.
    brush->hatch = reinterpret_cast<ULONG_PTR>(hbitmap);
    {
        // The table lock is held while the pixels are read and released before the brush is
        // registered.
        std::lock_guard guard(GdiTableLock());
        if (!CopyPattern(bitmap->surface, *brush))
            return nullptr;
    }
    return static_cast<HBRUSH>(RegisterGdiObject(std::move(brush)));
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage)
{
    DibDescription d;
    if (!packedDib || !DescribeDib(static_cast<const BITMAPINFO*>(packedDib), usage, d))
        return nullptr;
    // A temporary surface that describes the caller's memory, so the DIB can go through the same
    // copy as a bitmap. The memory has to stay valid only during this call.
    GdiSurface s;
    s.width = d.width;
    s.height = d.height;
    s.bitCount = d.bitCount;
    s.stride = d.stride;
    s.topDown = d.topDown;
    s.colorCount = d.colorCount;
    if (d.colorCount)
        std::memcpy(s.colors, d.colors, sizeof(RGBQUAD) * d.colorCount);
    // The rows follow the colour table directly: with 2 colours they start 8 bytes after it. The
    // const_cast is needed for the field's type; CopyPattern only reads the pixels.
    s.bits = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(d.colors) + sizeof(RGBQUAD) * d.colorCount);
    auto brush = std::make_shared<GdiBrush>();
    brush->style = BS_DIBPATTERN;
    if (!CopyPattern(s, *brush))
        return nullptr;
    // A 1-bit DIB keeps its own two colours, unlike a 1-bit bitmap.
    if (brush->monochrome)
    {
        brush->monochrome = false;
        for (GdiBgra& c : brush->pattern)
        {
            // The pattern still holds the raw bits 0 and 1 here. The index is held to the table's
            // last entry, so with one colour a 1 bit takes entry 0.
            const RGBQUAD& q = s.colors[std::min<int>(static_cast<int>(c), std::max(d.colorCount - 1, 0))];
            c = MakeBgra(q.rgbBlue, q.rgbGreen, q.rgbRed);
        }
    }
    return static_cast<HBRUSH>(RegisterGdiObject(std::move(brush)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb)
    {
        Invalid();
        return nullptr;
    }
    // lbHatch changes its meaning with the style: a hatch number, a bitmap handle or a pointer to
    // a packed DIB. BS_NULL returns the shared stock brush instead of a new one.
    switch (lb->lbStyle)
    {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_DIBPATTERNPT: return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb->lbHatch), DIB_RGB_COLORS);
    default: Invalid(); return nullptr;
    }
}
