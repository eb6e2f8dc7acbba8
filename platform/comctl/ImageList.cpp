// Image lists: equal-sized images kept as premultiplied 32-bit pixels, a transparent pixel
// being one of alpha 0. An image not yet written (SetImageCount) has no pixels at all and draws
// as nothing, so a list of a great many images costs little until they are filled.
#include "platform/comctl/CommCtrl.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

// Each entry of images is either empty or holds exactly cx * cy words in rows from the top,
// 0xAARRGGBB with the colour already multiplied by alpha. Drawing indexes these vectors with cx as
// the row length, so cx and cy may change only together with emptying images, as
// ImageList_SetIconSize does.
struct _IMAGELIST
{
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    int grow = 0;
    // Stands in for CLR_DEFAULT when drawing; CLR_NONE here makes the image blend over whatever
    // the target already shows.
    COLORREF background = CLR_NONE;
    std::vector<std::vector<uint32_t>> images; // empty: a blank image
};

namespace
{
// A list the pixels of all its images could not take are refused, as the allocation would be.
constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 31;
// The side limit also keeps the products in Affordable and the per-image buffers within their
// integer types.
constexpr int kMaxSide = 0x4000;

// Guards the set in Live(), and is held just for a lookup, an insertion or a removal; the contents
// of a list are not covered by it.
std::mutex& Lock()
{
    static std::mutex m;
    return m;
}
// Every handle between its creation and its destruction. Being a local static, like the mutex, it
// is built on first use and so does not depend on the order in which global objects are
// initialised.
std::unordered_set<const _IMAGELIST*>& Live()
{
    static std::unordered_set<const _IMAGELIST*> s;
    return s;
}

// Handles are checked so that a destroyed or made-up list is refused, not followed.
_IMAGELIST* Valid(HIMAGELIST list)
{
    // The pointer is looked up in the set before anything reads through it, so a stale handle
    // value is compared but not dereferenced.
    std::lock_guard<std::mutex> g(Lock());
    return list && Live().count(list) ? list : nullptr;
}

// Blank images are charged as if they were filled, since filling them later makes no further
// check. With 16 x 16 images one takes 1024 bytes, so 2097152 of them just reach the limit.
bool Affordable(const _IMAGELIST& l, uint64_t count)
{
    // The count is tested first so that the product cannot wrap: below 2^31 images of at most 2^14
    // by 2^14 pixels of 4 bytes stay below 2^61. The same test lets callers cast the count to int.
    return count <= 0x7FFFFFFFu &&
           count * static_cast<uint64_t>(l.cx) * static_cast<uint64_t>(l.cy) * 4 <= kMaxPixelBytes;
}

bool HasMask(const _IMAGELIST& l)
{
    return (l.flags & ILC_MASK) != 0;
}
// The mask 0xFE drops the ILC_MASK bit, so a list made with ILC_COLOR32 | ILC_MASK (0x21) still
// compares equal to ILC_COLOR32 (0x20).
bool Is32(const _IMAGELIST& l)
{
    return (l.flags & 0xFEu) == ILC_COLOR32;
}

// The pixels of a bitmap as top-down 0xAARRGGBB words; false for what is no bitmap.
bool ReadBitmap(HBITMAP bitmap, int& width, int& height, int& depth, std::vector<uint32_t>& pixels)
{
    BITMAP bm{};
    // On success the width and height are both at least 1, so callers may read the first pixel
    // without checking for an empty vector.
    if (!bitmap || GetObjectW(bitmap, sizeof(bm), &bm) < static_cast<int>(sizeof(bm)) || bm.bmWidth <= 0 ||
        bm.bmHeight == 0)
        return false;
    width = bm.bmWidth;
    height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    // At most 2^28 pixels, which is a buffer of 1 GiB. The check runs in 64 bits before the buffer
    // is allocated.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > (uint64_t{1} << 28))
        return false;
    // This is the depth of the source bitmap, not of the converted words. Callers need it to tell
    // whether the top byte can be real alpha.
    depth = bm.bmBitsPixel;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for the rows from the top down, the order in which all the code here
    // indexes pixels.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    // A partial read counts as failure, because the missing rows would otherwise pass for black
    // pixels.
    return lines == height;
}

uint32_t Rgb(uint32_t p)
{
    return p & 0x00FFFFFFu;
}
// A COLORREF has red in its lowest byte while the pixel words have blue there, so the two ends are
// swapped: 0x000000FF (red) becomes 0x00FF0000. The alpha byte is left 0.
uint32_t FromColorRef(COLORREF c)
{
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// Cuts images of the list's size out of a strip read from a bitmap; transparent[i] (when given)
// tells that pixel i is outside the image.
std::vector<std::vector<uint32_t>> CutImages(const _IMAGELIST& l, int width, int height, int depth,
                                             const std::vector<uint32_t>& strip,
                                             const std::vector<bool>* transparent)
{
    std::vector<std::vector<uint32_t>> out;
    // Columns left over at the right are dropped: a strip 50 wide with cx 16 gives 3 images and
    // ignores 2 columns. A strip narrower than cx gives none, which Append reports as -1.
    const int count = width / l.cx;
    // Alpha is decided once for the whole strip. A 32-bit bitmap whose top bytes are all 0 is
    // taken to have no alpha; otherwise all of its images would come out invisible.
    bool useAlpha = false;
    if (Is32(l) && depth == 32)
        useAlpha = std::any_of(strip.begin(), strip.end(), [](uint32_t p) { return (p >> 24) != 0; });
    // A mask given to a list made without ILC_MASK is ignored, and its images stay opaque where
    // they have no alpha of their own.
    const bool masked = HasMask(l) && transparent;
    for (int n = 0; n < count; ++n)
    {
        // Starts fully transparent, so a strip shorter than cy leaves the remaining lower rows
        // empty; a taller one is cut off at cy.
        std::vector<uint32_t> image(static_cast<size_t>(l.cx) * static_cast<size_t>(l.cy), 0);
        for (int y = 0; y < std::min(l.cy, height); ++y)
            for (int x = 0; x < l.cx; ++x)
            {
                // The index runs over the full strip width, not cx. In a strip 48 wide with cx 16,
                // pixel (2, 1) of image 1 is at 1 * 48 + 16 + 2 = 66.
                const size_t from = static_cast<size_t>(y) * static_cast<size_t>(width) +
                                    static_cast<size_t>(n * l.cx + x);
                const uint32_t p = strip[from];
                uint32_t& to = image[static_cast<size_t>(y) * static_cast<size_t>(l.cx) + static_cast<size_t>(x)];
                if (masked && (*transparent)[from])
                    to = 0;
                else if (useAlpha)
                    to = p; // already premultiplied
                else
                    to = 0xFF000000u | Rgb(p);
            }
        out.push_back(std::move(image));
    }
    return out;
}

// Reads the bitmap and its optional mask, then leaves the cutting to CutImages. An empty result
// means that one of them could not be read or that the strip is narrower than one image.
std::vector<std::vector<uint32_t>> ImagesOf(const _IMAGELIST& l, HBITMAP image, HBITMAP mask)
{
    int w = 0, h = 0, depth = 0;
    std::vector<uint32_t> strip;
    if (!ReadBitmap(image, w, h, depth, strip))
        return {};
    std::vector<bool> transparent;
    if (mask)
    {
        int mw = 0, mh = 0, md = 0;
        std::vector<uint32_t> bits;
        if (!ReadBitmap(mask, mw, mh, md, bits))
            return {};
        // The mask may differ in size from the image. Only the common area is copied, and image
        // pixels beyond the mask count as not transparent.
        transparent.assign(strip.size(), false);
        for (int y = 0; y < std::min(h, mh); ++y)
            for (int x = 0; x < std::min(w, mw); ++x)
                transparent[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                    Rgb(bits[static_cast<size_t>(y) * static_cast<size_t>(mw) + static_cast<size_t>(x)]) != 0;
    }
    return CutImages(l, w, h, depth, strip, mask ? &transparent : nullptr);
}

// Adds all the images or none, and returns the index of the first one added. An empty batch is
// refused, which is how a failed read further up becomes -1.
int Append(_IMAGELIST& l, std::vector<std::vector<uint32_t>>&& images)
{
    if (images.empty() || !Affordable(l, l.images.size() + images.size()))
        return -1;
    const int first = static_cast<int>(l.images.size());
    for (auto& i : images)
        l.images.push_back(std::move(i));
    return first;
}

// The image of an icon scaled to the list's size by the nearest pixel.
bool IconImage(const _IMAGELIST& l, HICON icon, std::vector<uint32_t>& image)
{
    ICONINFO ii{};
    if (!icon || !GetIconInfo(icon, &ii))
        return false;
    int mw = 0, mh = 0, md = 0, cw = 0, ch = 0, cd = 0;
    std::vector<uint32_t> mask, color;
    // The mask bitmap is read first because a monochrome icon has no colour bitmap and keeps both
    // of its halves there.
    bool ok = ReadBitmap(ii.hbmMask, mw, mh, md, mask);
    if (ii.hbmColor)
        ok = ok && ReadBitmap(ii.hbmColor, cw, ch, cd, color);
    else if (ok)
    {
        // A monochrome icon: the AND mask over the XOR image in one bitmap of double height.
        mh /= 2;
        cw = mw;
        ch = mh;
        cd = 1;
        // The lower half has to be copied out before the mask is cut to its upper half. For a 32 x
        // 64 mask, mh becomes 32 and the colour starts at word 32 * 32 = 1024.
        color.assign(mask.begin() + static_cast<std::ptrdiff_t>(mh) * mw, mask.end());
        mask.resize(static_cast<size_t>(mw) * static_cast<size_t>(mh));
    }
    // GetIconInfo hands over copies of both bitmaps, which the caller has to delete. This comes
    // before the failure return so that a failed read does not leak them.
    if (ii.hbmMask)
        DeleteObject(ii.hbmMask);
    if (ii.hbmColor)
        DeleteObject(ii.hbmColor);
    if (!ok || cw <= 0 || ch <= 0 || mw <= 0 || mh <= 0)
        return false;
    // A colour bitmap with any nonzero top byte supplies its own transparency, and the mask is
    // then not consulted.
    const bool alpha = cd == 32 && std::any_of(color.begin(), color.end(), [](uint32_t p) { return (p >> 24) != 0; });
    image.assign(static_cast<size_t>(l.cx) * static_cast<size_t>(l.cy), 0);
    for (int y = 0; y < l.cy; ++y)
        for (int x = 0; x < l.cx; ++x)
        {
            // Integer scaling that rounds down: an icon 32 wide in a list 16 wide takes column 5 *
            // 32 / 16 = 10 for x = 5. As x is below l.cx, the result stays below cw.
            const int sx = x * cw / l.cx, sy = y * ch / l.cy;
            const uint32_t c = color[static_cast<size_t>(sy) * static_cast<size_t>(cw) + static_cast<size_t>(sx)];
            // The mask is scaled by its own size, which need not be that of the colour bitmap.
            const int mx = std::min(x * mw / l.cx, mw - 1), my = std::min(y * mh / l.cy, mh - 1);
            const bool out = Rgb(mask[static_cast<size_t>(my) * static_cast<size_t>(mw) + static_cast<size_t>(mx)]) != 0;
            uint32_t& to = image[static_cast<size_t>(y) * static_cast<size_t>(l.cx) + static_cast<size_t>(x)];
            if (alpha)
            {
                // Straight alpha in icons: premultiply.
                const uint32_t a = c >> 24;
                // Multiplies by alpha with rounding: v = 128 at a = 128 gives (16384 + 127) / 255
                // = 64.
                auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
                to = (a << 24) | (pm((c >> 16) & 0xFF) << 16) | (pm((c >> 8) & 0xFF) << 8) | pm(c & 0xFF);
            }
            else if (out && HasMask(l))
                to = 0;
            else
                to = 0xFF000000u | Rgb(c);
        }
    return true;
}

// Keeps the alpha of a and mixes just the three colours, the added 2 rounding to nearest: 200 and
// 100 with weight 3 give (600 + 100 + 2) / 4 = 175. With premultiplied input, b must be scaled to
// the alpha of a first.
uint32_t Mix(uint32_t a, uint32_t b, unsigned weightA) // weight of a out of 4
{
    auto ch = [&](int shift)
    {
        const uint32_t x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        return ((x * weightA + y * (4 - weightA) + 2) / 4) << shift;
    };
    return (a & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

// Makes a top-down bitmap whose pixels are written directly through *pixels. The memory belongs to
// the bitmap and goes with it at DeleteObject.
HBITMAP MakeDib(int w, int h, int bits, void** pixels)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, pixels, nullptr, 0);
}
} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow)
{
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide)
        return nullptr;
    auto* l = new _IMAGELIST;
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    l->grow = std::max(grow, 0);
    // The initial count just reserves room, and the list still starts with no images. A count that
    // is too large loses the reservation but does not make creation fail.
    if (initial > 0 && Affordable(*l, static_cast<uint64_t>(initial)))
        l->images.reserve(static_cast<size_t>(initial));
    // The list becomes a valid handle at this insertion, after all its fields have been set.
    std::lock_guard<std::mutex> g(Lock());
    Live().insert(l);
    return l;
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    {
        std::lock_guard<std::mutex> g(Lock());
        // Erasing the handle is also the test for it, so a second destroy of the same list finds
        // nothing and returns FALSE instead of deleting twice.
        if (!list || !Live().erase(list))
            return FALSE;
    }
    delete list;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    _IMAGELIST* l = Valid(list);
    return l ? Append(*l, ImagesOf(*l, image, mask)) : -1;
}

// Builds the mask from a colour instead of a second bitmap, then cuts the strip as ImageList_Add
// does.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor)
{
    _IMAGELIST* l = Valid(list);
    if (!l)
        return -1;
    int w = 0, h = 0, depth = 0;
    std::vector<uint32_t> strip;
    if (!ReadBitmap(image, w, h, depth, strip))
        return -1;
    // CLR_DEFAULT: the colour of the top-left pixel.
    const uint32_t key = maskColor == CLR_DEFAULT ? Rgb(strip[0]) : FromColorRef(maskColor);
    std::vector<bool> transparent(strip.size());
    bool any = false;
    for (size_t i = 0; i < strip.size(); ++i)
    {
        // The top byte is left out of the comparison, so a pixel matches the key whatever alpha it
        // has.
        transparent[i] = Rgb(strip[i]) == key;
        any = any || transparent[i];
    }
    if (any)
    {
        // As documented, the source's pixels of the mask colour become black.
        std::vector<uint32_t> blackened = strip;
        for (size_t i = 0; i < blackened.size(); ++i)
            if (transparent[i])
                blackened[i] = 0;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC dc = CreateCompatibleDC(nullptr);
        // This writes into the caller's bitmap. It is skipped when no pixel matched, so such a
        // bitmap is left untouched.
        SetDIBits(dc, image, 0, static_cast<UINT>(h), blackened.data(), &info, DIB_RGB_COLORS);
        DeleteDC(dc);
    }
    if (!Is32(*l) || depth != 32)
        for (uint32_t& p : strip)
            p &= 0x00FFFFFFu; // colour keys never carry alpha
    return Append(*l, CutImages(*l, w, h, depth, strip, &transparent));
}

// Index -1 appends the icon and returns its new index; any other index must already exist and is
// overwritten in place.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon)
{
    _IMAGELIST* l = Valid(list);
    if (!l || index < -1 || index >= static_cast<int>(l->images.size()))
        return -1;
    std::vector<uint32_t> image;
    if (!IconImage(*l, icon, image))
        return -1;
    if (index == -1)
    {
        std::vector<std::vector<uint32_t>> one;
        one.push_back(std::move(image));
        return Append(*l, std::move(one));
    }
    // The new image is complete by now, so an icon that could not be read leaves the old image as
    // it was.
    l->images[static_cast<size_t>(index)] = std::move(image);
    return index;
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask)
{
    _IMAGELIST* l = Valid(list);
    if (!l || index < 0 || index >= static_cast<int>(l->images.size()))
        return FALSE;
    auto images = ImagesOf(*l, image, mask);
    if (images.empty())
        return FALSE;
    // Of a strip wide enough for several images just the first is used.
    l->images[static_cast<size_t>(index)] = std::move(images.front());
    return TRUE;
}

// Index -1 empties the list. Removing a single image moves the later ones down, so the indexes a
// caller holds for them change by one.
BOOL ImageList_Remove(HIMAGELIST list, int index)
{
    _IMAGELIST* l = Valid(list);
    if (!l || index < -1 || index >= static_cast<int>(l->images.size()))
        return FALSE;
    if (index == -1)
        l->images.clear();
    else
        l->images.erase(l->images.begin() + index);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    _IMAGELIST* l = Valid(list);
    return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count)
{
    _IMAGELIST* l = Valid(list);
    if (!l || !Affordable(*l, count))
        return FALSE;
    // New entries are empty vectors, the blank images that draw as nothing; a smaller count drops
    // images from the end.
    l->images.resize(count);
    return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    _IMAGELIST* l = Valid(list);
    if (!l || !cx || !cy)
        return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy)
{
    _IMAGELIST* l = Valid(list);
    if (!l || cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide)
        return FALSE;
    // A new size empties the list.
    l->cx = cx;
    // The images have to go with the old size: their vectors were laid out with the old row
    // length.
    l->cy = cy;
    l->images.clear();
    return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color)
{
    _IMAGELIST* l = Valid(list);
    if (!l)
        return CLR_NONE;
    // Returns the colour that was set before, so a caller can put it back.
    return std::exchange(l->background, color);
}

COLORREF ImageList_GetBkColor(HIMAGELIST list)
{
    _IMAGELIST* l = Valid(list);
    return l ? l->background : CLR_NONE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info)
{
    _IMAGELIST* l = Valid(list);
    if (!l || !info || index < 0 || index >= static_cast<int>(l->images.size()))
        return FALSE;
    // The pixels live in the list itself: no bitmaps to hand out.
    info->hbmImage = nullptr;
    info->hbmMask = nullptr;
    info->rcImage = RECT{0, 0, l->cx, l->cy};
    return TRUE;
}

// Composes the image into a temporary bitmap and copies that to the target in one call. For each
// pixel the order is background, then tint, or just the mask shape when ILD_MASK is set.
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style)
{
    _IMAGELIST* l = Valid(list);
    if (!l || !dc || index < 0 || index >= static_cast<int>(l->images.size()))
        return FALSE;
    // dx and dy can only cut the image to its top-left part, not enlarge it; zero or less means
    // the full size.
    const int w = dx > 0 ? std::min(dx, l->cx) : l->cx;
    const int h = dy > 0 ? std::min(dy, l->cy) : l->cy;
    const std::vector<uint32_t>& image = l->images[static_cast<size_t>(index)];
    if (background == CLR_DEFAULT)
        background = l->background;
    // A list without a mask takes the transparent path too, so its alpha blends with the target
    // instead of with the background colour.
    const bool transparent = (style & ILD_TRANSPARENT) || background == CLR_NONE || !HasMask(*l);
    // The share of the image in quarters, as Mix takes it: 2 for half image and half tint, 3 for
    // three quarters image, 4 for no tint.
    const unsigned keep = (style & ILD_BLEND50) ? 2 : (style & ILD_BLEND25) ? 3 : 4;
    const uint32_t blendWith = FromColorRef(foreground == CLR_DEFAULT || foreground == CLR_NONE
                                                ? GetSysColor(COLOR_HIGHLIGHT)
                                                : foreground);
    void* bits = nullptr;
    HBITMAP dib = MakeDib(w, h, 32, &bits);
    if (!dib)
        return FALSE;
    auto* out = static_cast<uint32_t*>(bits);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
        {
            uint32_t p = image.empty() ? 0
                                       : image[static_cast<size_t>(row) * static_cast<size_t>(l->cx) +
                                               static_cast<size_t>(col)];
            if (style & ILD_MASK)
            {
                // The mask alone: black where the image is, white around it.
                p = (p >> 24) ? 0xFF000000u : (HasMask(*l) ? 0xFFFFFFFFu : 0xFF000000u);
            }
            else
            {
                if (!transparent && (p >> 24) != 0xFF)
                {
                    const uint32_t a = p >> 24;
                    const uint32_t bg = FromColorRef(background);
                    // The image colour is already multiplied by its alpha, so just the background
                    // is scaled. With a = 128, image 100 and background 200 the sum is 100 + (200
                    // * 127 + 127) / 255 = 200.
                    auto over = [&](int s)
                    { return ((((p >> s) & 0xFF) + (((bg >> s) & 0xFF) * (255 - a) + 127) / 255) & 0xFF) << s; };
                    p = 0xFF000000u | over(16) | over(8) | over(0);
                }
                if (keep < 4 && (p >> 24))
                {
                    const uint32_t a = p >> 24;
                    // The tint is premultiplied with the pixel's own alpha before mixing, so that
                    // soft edges do not become brighter than their alpha permits. Fully
                    // transparent pixels are skipped and take no tint.
                    const uint32_t tint = (a << 24) | (((blendWith >> 16 & 0xFF) * a / 255) << 16) |
                                          (((blendWith >> 8 & 0xFF) * a / 255) << 8) | ((blendWith & 0xFF) * a / 255);
                    p = Mix(p, tint, keep);
                }
            }
            out[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] = p;
        }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, dib);
    BOOL ok = FALSE;
    // Mask output and untinted output over a background are opaque and can be copied as they are.
    // The rest goes through AlphaBlend, which expects the premultiplied colours kept here.
    if ((style & ILD_MASK) || (!transparent && keep == 4))
        ok = BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
    else
        ok = AlphaBlend(dc, x, y, w, h, mem, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    // The bitmap has to be taken out of the DC before both are deleted, since a bitmap still
    // selected into a DC cannot be deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return ok;
}

// Zero sizes mean the whole image, and the two CLR_DEFAULT values pick the list's background and
// the system highlight colour.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style)
{
    return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags)
{
    _IMAGELIST* l = Valid(list);
    if (!l || index < 0 || index >= static_cast<int>(l->images.size()))
        return nullptr;
    (void)flags;
    const std::vector<uint32_t>& image = l->images[static_cast<size_t>(index)];
    void* colorBits = nullptr;
    HBITMAP color = MakeDib(l->cx, l->cy, 32, &colorBits);
    HBITMAP mask = CreateBitmap(l->cx, l->cy, 1, 1, nullptr);
    HICON icon = nullptr;
    if (color && mask)
    {
        auto* px = static_cast<uint32_t*>(colorBits);
        // A blank image has no pixels to count, so the size is computed and the result is a fully
        // transparent icon.
        std::vector<uint32_t> maskPixels(image.size() ? image.size() : static_cast<size_t>(l->cx) * l->cy);
        for (size_t i = 0; i < maskPixels.size(); ++i)
        {
            const uint32_t p = image.empty() ? 0 : image[i];
            const uint32_t a = p >> 24;
            // Icons carry straight alpha.
            auto un = [a](uint32_t v) { return a ? std::min<uint32_t>(255, (v * 255 + a / 2) / a) : 0; };
            px[i] = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
            // In the icon's mask white means that the screen shows through, so only pixels with
            // alpha 0 are set; partly transparent ones count as image.
            maskPixels[i] = a ? 0 : 0x00FFFFFFu;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = l->cx;
        info.bmiHeader.biHeight = -l->cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC dc = CreateCompatibleDC(nullptr);
        SetDIBits(dc, mask, 0, static_cast<UINT>(l->cy), maskPixels.data(), &info, DIB_RGB_COLORS);
        DeleteDC(dc);
        ICONINFO ii{TRUE, 0, 0, mask, color};
        icon = CreateIconIndirect(&ii);
    }
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not an icon was
    // made.
    if (color)
        DeleteObject(color);
    if (mask)
        DeleteObject(mask);
    return icon;
}
