/*
 * Builds, copies, draws and destroys the objects behind HICON, for icons and cursors alike.
 * CreateIconIndirect checks the caller's bitmaps, takes private copies and prepares a
 * premultiplied one when the colour has alpha; the icon then goes into the GDI handle table, and
 * the other calls fetch it back through LookupIcon. DrawIconEx sets the DC up and then takes one
 * of two paths: an alpha blend of the prepared bitmap, or the mask and image raster operations.
 * The pixels stay unchanged after creation, which lets copies share them.
 */
#include "platform/gdi/GdiIcon.h"

#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTextState.h"
#include "platform/kernel/WinError.h"

#include <cstring>

namespace
{
constexpr DWORD kSrcInvert = 0x00660046u;
constexpr DWORD kSrcCopy = 0x00CC0020u;
constexpr DWORD kSrcAnd = 0x008800C6u;
constexpr int kDefaultIconSize = 32;

class GdiIcon : public GdiObject
{
public:
    GdiIcon() : GdiObject(Kind::Icon) {}
    bool isIcon = true;
    // Stored for GetIconInfo and CopyIcon only: DrawIconEx puts the top left corner at the x and y
    // it is given and does not shift by the hot spot.
    POINT hotSpot = {0, 0};
    int width = 0;
    int height = 0;
    std::shared_ptr<GdiBitmap> mask;
    std::shared_ptr<GdiBitmap> color;   // null for a monochrome icon
    std::shared_ptr<GdiBitmap> blended; // the colour premultiplied, when it has alpha
};

// The kind check is what makes the static cast valid, since the table holds objects of other kinds
// too. The shared pointer keeps the icon alive through a draw even if its handle is destroyed
// meanwhile.
std::shared_ptr<GdiIcon> LookupIcon(HICON handle)
{
    auto object = LookupGdiObject(handle);
    if (!object || object->kind != GdiObject::Kind::Icon)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<GdiIcon>(object);
}

// Keeps the depth and row order, so that the pixel block moves in one memcpy; this relies on
// MakeGdiBitmap giving the same stride for the same width and depth. Null when no bitmap could be
// made.
std::shared_ptr<GdiBitmap> CopyBitmap(const GdiBitmap& from)
{
    const GdiSurface& s = from.surface;
    auto copy = MakeGdiBitmap(s.width, s.height, s.bitCount, s.topDown, s.colors, s.colorCount);
    if (copy)
        std::memcpy(copy->surface.bits, s.bits, size_t(s.stride) * s.height);
    return copy;
}

// One alpha byte other than 0 is enough. With all of them 0 a blend would leave the icon
// invisible, so such a bitmap is drawn through its mask instead.
bool HasAlpha(const GdiSurface& s)
{
    if (s.bitCount != 32)
        return false;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.Row(y)[x * 4 + 3] != 0)
                return true;
    return false;
}

std::shared_ptr<GdiBitmap> Premultiplied(const GdiBitmap& color)
{
    auto out = CopyBitmap(color);
    if (!out)
        return nullptr;
    GdiSurface& s = out->surface;
    for (int y = 0; y < s.height; ++y)
    {
        BYTE* p = s.Row(y);
        // Rounds to nearest: a channel of 200 under alpha 128 gives (25600 + 127) / 255 = 100. The
        // largest case, 255 under 255, gives 255, so the cast loses nothing.
        for (int x = 0; x < s.width; ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<BYTE>((p[c] * p[3] + 127) / 255);
    }
    return out;
}

HICON RegisterIcon(std::shared_ptr<GdiIcon> icon)
{
    return static_cast<HICON>(RegisterGdiObject(std::move(icon)));
}

// The blended colour drawn through a DC of its own, made for this call: bitmaps are selected
// into one DC at a time, and icons may be drawn on several threads at once.
BOOL BlendColor(HDC hdc, const GdiIcon& icon, int x, int y, int width, int height)
{
    auto copy = CopyBitmap(*icon.blended);
    if (!copy)
        return FALSE;
    HBITMAP bitmap = static_cast<HBITMAP>(RegisterGdiObject(copy));
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(source, bitmap);
    // The constant alpha of 255 leaves the per-pixel alpha alone in charge; AC_SRC_ALPHA expects
    // the source premultiplied, hence icon.blended and not icon.color.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    BOOL done = AlphaBlend(hdc, x, y, width, height, source, 0, 0, icon.width, icon.height, blend);
    // The bitmap has to leave the DC before it is deleted, so the previous one goes back first.
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(bitmap);
    return done;
}

BOOL DrawTwoBitmaps(HDC hdc, const GdiIcon& icon, int x, int y, int width, int height, UINT flags)
{
    const GdiSurface& mask = icon.mask->surface;
    const GdiSurface& image = icon.color ? icon.color->surface : mask;
    // Without a colour bitmap the image is the lower half of the mask: for a 32 x 64 mask the AND
    // half is rows 0 to 31 and the XOR half starts at row 32.
    int imageTop = icon.color ? 0 : icon.height;
    bool both = (flags & DI_NORMAL) == DI_NORMAL;
    BOOL done = TRUE;
    if (flags & DI_MASK)
        done = GdiStretchFromSurface(hdc, x, y, width, height, mask, 0, 0, icon.width, icon.height,
                                     both ? kSrcAnd : kSrcCopy);
    if (done && (flags & DI_IMAGE))
        done = GdiStretchFromSurface(hdc, x, y, width, height, image, 0, imageTop, icon.width, icon.height,
                                     both ? kSrcInvert : kSrcCopy);
    return done;
}
} // namespace

HICON CreateIconIndirect(const ICONINFO* info)
{
    if (!info)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mask = LookupGdiBitmap(info->hbmMask);
    auto color = info->hbmColor ? LookupGdiBitmap(info->hbmColor) : nullptr;
    if (!mask || (info->hbmColor && !color))
        return nullptr;
    auto icon = std::make_shared<GdiIcon>();
    icon->isIcon = info->fIcon != FALSE;
    icon->width = mask->surface.width;
    // A 32 x 64 mask alone makes an icon 32 high. With a colour bitmap its height counts, and the
    // mask may be taller but not shorter.
    icon->height = color ? color->surface.height : mask->surface.height / 2;
    if (icon->height <= 0 ||
        (color && (color->surface.width != icon->width || mask->surface.height < icon->height)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Icons draw from their middle; cursors from the hot spot given.
    icon->hotSpot = icon->isIcon ? POINT{icon->width / 2, icon->height / 2}
                                 : POINT{LONG(info->xHotspot), LONG(info->yHotspot)};
    icon->mask = CopyBitmap(*mask);
    if (color)
    {
        icon->color = CopyBitmap(*color);
        if (icon->color && HasAlpha(icon->color->surface))
            icon->blended = Premultiplied(*icon->color);
    }
    // A null blended bitmap means either no alpha or a failed copy; asking HasAlpha again tells
    // the two apart.
    if (!icon->mask || (color && !icon->color) ||
        (icon->color && HasAlpha(icon->color->surface) && !icon->blended))
        return nullptr;
    return RegisterIcon(std::move(icon));
}

BOOL GetIconInfo(HICON handle, ICONINFO* info)
{
    auto icon = LookupIcon(handle);
    if (!icon || !info)
        return FALSE;
    // Both copies are made before anything is registered or written, so a failure leaves info
    // untouched and no handle behind.
    auto mask = CopyBitmap(*icon->mask);
    auto color = icon->color ? CopyBitmap(*icon->color) : nullptr;
    if (!mask || (icon->color && !color))
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    info->fIcon = icon->isIcon ? TRUE : FALSE;
    info->xHotspot = static_cast<DWORD>(icon->hotSpot.x);
    info->yHotspot = static_cast<DWORD>(icon->hotSpot.y);
    info->hbmMask = static_cast<HBITMAP>(RegisterGdiObject(mask));
    info->hbmColor = color ? static_cast<HBITMAP>(RegisterGdiObject(color)) : nullptr;
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON handle, int width, int height, UINT, HBRUSH flickerFree,
                UINT flags)
{
    auto icon = LookupIcon(handle);
    if (!icon || !LookupGdiDc(hdc))
        return FALSE;
    if (!(flags & DI_NORMAL) || width < 0 || height < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Each axis falls back by itself: width 0 and height 48 draw a 32 x 32 icon at 32 x 48.
    if (width == 0)
        width = (flags & DI_DEFAULTSIZE) ? kDefaultIconSize : icon->width;
    if (height == 0)
        height = (flags & DI_DEFAULTSIZE) ? kDefaultIconSize : icon->height;
    if (flickerFree)
    {
        RECT area = {x, y, x + width, y + height};
        FillRect(hdc, &area, flickerFree);
    }
    // The mask is a monochrome bitmap: its 0 bits are black and its 1 bits white, whatever
    // colours the DC holds.
    COLORREF text = SetTextColor(hdc, RGB(0, 0, 0));
    COLORREF back = SetBkColor(hdc, RGB(255, 255, 255));
    int mode = SetStretchBltMode(hdc, COLORONCOLOR);
    // The blend replaces both steps, so the mask is not used even under DI_NORMAL; DI_MASK alone
    // still takes the mask path.
    BOOL done = icon->blended && (flags & DI_IMAGE) ? BlendColor(hdc, *icon, x, y, width, height)
                                                    : DrawTwoBitmaps(hdc, *icon, x, y, width, height, flags);
    SetStretchBltMode(hdc, mode);
    SetBkColor(hdc, back);
    SetTextColor(hdc, text);
    return done;
}

BOOL DestroyIcon(HICON handle)
{
    // Keeps this call from removing a handle of another kind, such as a brush.
    if (!LookupIcon(handle))
        return FALSE;
    return UnregisterGdiObject(handle) ? TRUE : FALSE;
}

HICON CopyIcon(HICON handle)
{
    auto icon = LookupIcon(handle);
    if (!icon)
        return nullptr;
    auto copy = std::make_shared<GdiIcon>();
    copy->isIcon = icon->isIcon;
    copy->hotSpot = icon->hotSpot;
    copy->width = icon->width;
    copy->height = icon->height;
    // The pixels never change after creation, so copies share them.
    copy->mask = icon->mask;
    copy->color = icon->color;
    copy->blended = icon->blended;
    return RegisterIcon(std::move(copy));
}
