/*
 * Keeps a picture in a DIB section selected into its own memory DC, so GDI drawing and direct
 * access through pixels reach the same memory. Creation fills in the fields and a header, lets
 * MakeBitmap obtain the DC and bitmap, then selects the bitmap and sets valid last.
 * CreateFromHBitmap reads the source into a buffer and joins that path through CreateFromBits.
 * Destroy acts only on a valid picture, so a failed MakeBitmap cleans up through Release itself.
 * Colours are held twice, in palette and in the DIB's colour table, and the setters update both.
 * The colour distance tables live apart from the picture and survive Destroy.
 */
#include "image/NImage.h"

#include "base/NLogMessage.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// A DIB header with room for a full colour table.
struct DibInfo
{
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

constexpr LONG kPixelsPerMeterAt96Dpi = 3779;

// An indexed depth without a palette becomes 24 bits; anything above 32 becomes 32.
int RoundDepth(int bitCount, bool indexedAllowed)
{
    // Create asked for 8 bits without a palette therefore makes a 24-bit picture.
    if (bitCount <= 8 && !indexedAllowed)
        return 24;
    const int depth = DibDepth(bitCount);
    return depth ? depth : 32;
}

void FillHeader(DibInfo& info, int width, int height, int bitCount, LONG ppmX, LONG ppmY)
{
    std::memset(&info, 0, sizeof(info));
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bitCount);
    info.header.biCompression = BI_RGB;
    info.header.biXPelsPerMeter = ppmX;
    info.header.biYPelsPerMeter = ppmY;
}

void FillColorTable(DibInfo& info, const RGBTRIPLE* palette)
{
    for (int i = 0; i < 256; ++i)
        info.colors[i] = RGBQUAD{palette[i].rgbtBlue, palette[i].rgbtGreen, palette[i].rgbtRed, 0};
}

void PaletteFromRgb(RGBTRIPLE* palette, const BYTE* rgb, int count)
{
    // RGBTRIPLE stores blue first, so the source bytes 10, 20, 30 become {30, 20, 10}.
    for (int i = 0; i < count; ++i)
        palette[i] = RGBTRIPLE{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i]};
}

BITMAPINFO* AsInfo(DibInfo& info)
{
    // The header followed by the colours has the layout of BITMAPINFO, which declares just one
    // colour entry; the larger struct gives GDI room for 256.
    return reinterpret_cast<BITMAPINFO*>(&info);
}

// A header for rows of another depth at this image's size, for the DIB calls.
DibInfo RowHeader(const NImage& image, int bitCount)
{
    DibInfo info;
    // The colour table stays zeroed, which is why the callers refuse depths below 9. The positive
    // height marks the rows as bottom-up.
    FillHeader(info, image.width, image.height, bitCount, 0, 0);
    return info;
}
} // namespace

NImage::NImage() = default;

NImage::NImage(int width, int height, int bitCount, COLORREF fill, const BYTE* palette)
{
    Create(width, height, bitCount, fill, palette);
}

NImage::~NImage()
{
    Destroy();
    FreeColorDistanceTables();
}

void NImage::Release()
{
    // GDI does not delete a bitmap that is still selected in a DC, so the original one goes back
    // in first.
    if (bitmap && dc)
        SelectObject(dc, previousBitmap);
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    bitmap = nullptr;
    previousBitmap = nullptr;
    dc = nullptr;
    width = 0;
    height = 0;
    bitCount = 0;
    stride = 0;
    dpiX = 0;
    dpiY = 0;
    pixels = nullptr;
    hasTransparency = 0;
    transparentIndex = 0;
    transparentColor = 0;
    std::memset(palette, 0, sizeof(palette));
    valid = 0;
}

void NImage::Destroy()
{
    if (!valid)
        return;
    Release();
}

void NImage::Swap(NImage& other)
{
    // Handles and pointers change owners without any GDI call. The distance tables move along, so
    // each destructor frees what its object holds after the exchange.
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(bitCount, other.bitCount);
    std::swap(stride, other.stride);
    std::swap(dpiX, other.dpiX);
    std::swap(dpiY, other.dpiY);
    std::swap(pixels, other.pixels);
    std::swap(palette, other.palette);
    std::swap(bitmap, other.bitmap);
    std::swap(previousBitmap, other.previousBitmap);
    std::swap(dc, other.dc);
    std::swap(hasTransparency, other.hasTransparency);
    std::swap(transparentIndex, other.transparentIndex);
    std::swap(transparentColor, other.transparentColor);
    std::swap(valid, other.valid);
    std::swap(redWeights, other.redWeights);
    std::swap(greenWeights, other.greenWeights);
    std::swap(blueWeights, other.blueWeights);
}

bool NImage::MakeBitmap(const BITMAPINFO* info)
{
    // Selecting the bitmap is left to the callers, which also set valid. On failure the fields
    // they filled in beforehand are reset as well.
    dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap = dc ? CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    pixels = static_cast<BYTE*>(bits);
    if (!dc || !bitmap || !pixels)
    {
        Release();
        return false;
    }
    return true;
}

// The bitmap and the fields of a new width x height picture at an exact depth, its palette taken
// from RGB triples; the old picture is released once the size is known to be acceptable.
bool NImage::Allocate(int width, int height, int depth, const BYTE* palette)
{
    // The size is computed in 64 bits and checked before anything is released, so a picture
    // refused by CreateFromBits for its size leaves the old one intact.
    uint64_t rowBytes = DibStride(width, depth);
    if (rowBytes * static_cast<uint64_t>(height) > kMaxDibBytes)
        return false;
    Destroy();
    this->bitCount = static_cast<uint8_t>(depth);
    this->width = width;
    this->height = height;
    dpiX = dpiY = 96;
    stride = static_cast<uint32_t>(rowBytes);
    DibInfo info;
    FillHeader(info, width, height, depth, kPixelsPerMeterAt96Dpi, kPixelsPerMeterAt96Dpi);
    if (depth <= 8)
    {
        // Only the indexed depths read the palette argument, and they need all 256 triples (768
        // bytes) even at 1 or 4 bits.
        PaletteFromRgb(this->palette, palette, 256);
        FillColorTable(info, this->palette);
    }
    return MakeBitmap(AsInfo(info));
}

bool NImage::Create(int width, int height, int bitCount, COLORREF fill, const BYTE* palette)
{
    if (width <= 0 || height <= 0)
        return false;
    // The old picture is gone from here on, even if the new size is then refused.
    Destroy();
    int depth = RoundDepth(bitCount, palette != nullptr);
    if (!Allocate(width, height, depth, palette))
        return false;
    previousBitmap = SelectObject(dc, bitmap);
    valid = 1;
    // New bitmaps come zeroed, which is black at the direct-colour depths: painting black again
    // would only touch every page of a large picture once more.
    if (depth <= 8 || fill != RGB(0, 0, 0))
    {
        // In an indexed picture, zeroed pixels mean entry 0, which may be any colour, so even
        // black has to be painted. GDI uses the palette entry nearest to fill.
        HBRUSH brush = CreateSolidBrush(fill);
        RECT all = {0, 0, width, height};
        ::FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    return true;
}

bool NImage::CreateFromBits(int width, int height, int bitCount, const BYTE* rows, const BYTE* palette)
{
    if (!rows || width <= 0 || height <= 0)
        return false;
    int depth = RoundDepth(bitCount, true);
    // A palette image cannot be made without its colours.
    if (depth <= 8 && !palette)
        return false;
    if (!Allocate(width, height, depth, palette))
        return false;
    // The caller's rows must be bottom-up, padded to the DIB stride and already at the rounded
    // depth: stride x height bytes are copied without conversion.
    std::memcpy(pixels, rows, static_cast<size_t>(stride) * height);
    previousBitmap = SelectObject(dc, bitmap);
    valid = 1;
    return true;
}

bool NImage::CopyFrom(const NImage& source)
{
    if (!source.valid)
        return false;
    if (&source == this)
        return true; // destroying first would lose the very pixels to copy
    // The distance tables are not copied; this object keeps its own.
    Destroy();
    width = source.width;
    height = source.height;
    bitCount = source.bitCount;
    stride = source.stride;
    dpiX = source.dpiX;
    dpiY = source.dpiY;
    if (source.hasTransparency)
    {
        hasTransparency = source.hasTransparency;
        transparentIndex = source.transparentIndex;
        transparentColor = source.transparentColor;
    }
    DibInfo info;
    // The header wants pixels per metre, and a metre has about 39.37 inches: 96 dpi becomes 3779.
    FillHeader(info, width, height, bitCount, static_cast<LONG>(dpiX * 39.3700787402),
               static_cast<LONG>(dpiY * 39.3700787402));
    std::memcpy(palette, source.palette, sizeof(palette));
    if (bitCount <= 8)
        FillColorTable(info, palette);
    if (!MakeBitmap(AsInfo(info)))
        return false;
    // Depth and width match the source, so the strides do too and one copy takes the rows with
    // their padding.
    std::memcpy(pixels, source.pixels, static_cast<size_t>(stride) * height);
    previousBitmap = SelectObject(dc, bitmap);
    valid = 1;
    return true;
}

bool NImage::CreateFromHBitmap(HBITMAP source)
{
    if (!source)
        return false;
    Destroy();
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory)
        return false;
    // With a bit count of 0 and no buffer, GetDIBits only reports the bitmap's size and format in
    // the header.
    DibInfo info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    if (!GetDIBits(memory, source, 0, 0, nullptr, AsInfo(info), DIB_RGB_COLORS))
    {
        WriteNLogMessage(u"CreateFromHBitmap: No GetImageInfo");
        DeleteDC(memory);
        return false;
    }
    // A top-down source is read bottom-up.
    int64_t w = std::abs(static_cast<int64_t>(info.header.biWidth));
    int64_t h = std::abs(static_cast<int64_t>(info.header.biHeight));
    int bits = info.header.biBitCount;
    uint64_t bytes = DibStride(w, bits) * static_cast<uint64_t>(h);
    // The limits are tested before the allocation, and the sides must also fit the int parameters
    // of CreateFromBits.
    BYTE* buffer =
        bytes <= kMaxDibBytes && w <= INT_MAX && h <= INT_MAX ? new (std::nothrow) BYTE[bytes] : nullptr;
    if (!buffer)
    {
        WriteNLogMessage(u"CreateFromHBitmap: No SrcBuffer");
        DeleteDC(memory);
        return false;
    }
    // The positive height makes the second call deliver bottom-up rows, the order CreateFromBits
    // copies.
    info.header.biWidth = static_cast<LONG>(w);
    info.header.biHeight = static_cast<LONG>(h);
    if (!GetDIBits(memory, source, 0, static_cast<UINT>(h), buffer, AsInfo(info), DIB_RGB_COLORS))
    {
        WriteNLogMessage(u"CreateFromHBitmap: No GetImageData");
        delete[] buffer;
        DeleteDC(memory);
        return false;
    }
    // The second GetDIBits call also filled in the colour table. It is turned into red-green-blue
    // triples here, 16 of them for 4 bits, and the rest stay black.
    BYTE rgb[768] = {};
    if (bits <= 8)
        for (int i = 0; i < (1 << bits); ++i)
        {
            rgb[3 * i] = info.colors[i].rgbRed;
            rgb[3 * i + 1] = info.colors[i].rgbGreen;
            rgb[3 * i + 2] = info.colors[i].rgbBlue;
        }
    DeleteDC(memory);
    // CreateFromBits copies the rows, so the buffer can be freed whatever the result.
    bool ok = w > 0 && h > 0 && CreateFromBits(static_cast<int>(w), static_cast<int>(h), bits, buffer, rgb);
    delete[] buffer;
    return ok;
}

bool NImage::SetPixelsAs(int bits, const BYTE* rows)
{
    if (!valid || bits < 9 || !rows)
        return false;
    DibInfo info = RowHeader(*this, bits);
    // GDI converts the rows to the picture's own depth. The drawing goes through dc, so the bitmap
    // has to be selected there.
    return StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, rows, AsInfo(info), DIB_RGB_COLORS,
                         SRCCOPY) != 0;
}

bool NImage::SetRowAs(int bits, int row, const BYTE* source)
{
    if (!valid || bits < 9 || !source || row < 0 || row >= height)
        return false;
    DibInfo info = RowHeader(*this, bits);
    // Scan lines count from the bottom in a bottom-up DIB, so row 0 is the lowest line of the
    // picture.
    return SetDIBits(dc, bitmap, static_cast<UINT>(row), 1, source, AsInfo(info), DIB_RGB_COLORS) == 1;
}

bool NImage::SetColorTable(const RGBQUAD* colors, WORD count)
{
    if (!valid || !colors)
        return false;
    int n = std::min<int>(count, 256);
    for (int i = 0; i < n; ++i)
        palette[i] = RGBTRIPLE{colors[i].rgbBlue, colors[i].rgbGreen, colors[i].rgbRed};
    // A 4-bit picture has 16 entries. Above 8 bits there is no colour table: palette is still
    // updated, but GDI sets nothing and the result is false.
    UINT entries = bitCount <= 8 ? 1u << bitCount : 0;
    return SetDIBColorTable(dc, 0, entries, colors) != 0;
}

bool NImage::SetPalette(const BYTE* rgb, int count)
{
    if (!valid || !rgb)
        return false;
    int n = std::clamp(count, 0, 256);
    // Entries beyond count reach the DIB as black, because the array starts zeroed.
    RGBQUAD quads[256] = {};
    PaletteFromRgb(palette, rgb, n);
    for (int i = 0; i < n; ++i)
        quads[i] = RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    UINT entries = bitCount <= 8 ? 1u << bitCount : 0;
    // SetDIBColorTable changes the bitmap selected in the DC, so a deselected picture would not
    // get the colours.
    return SetDIBColorTable(dc, 0, entries, quads) != 0;
}

bool NImage::FillRect(int x, int y, int w, int h, COLORREF color)
{
    if (!valid || w <= 0 || h <= 0)
        return false;
    // The far edges are added in 64 bits and capped: x = 2147483600 with w = 100 would overflow an
    // int and ends at 2147483647 instead.
    RECT r = {x, y, static_cast<LONG>(std::min<int64_t>(int64_t(x) + w, INT_MAX)),
              static_cast<LONG>(std::min<int64_t>(int64_t(y) + h, INT_MAX))};
    HBRUSH brush = CreateSolidBrush(color);
    ::FillRect(dc, &r, brush);
    DeleteObject(brush);
    return true;
}

bool NImage::Fill(COLORREF color)
{
    // An empty picture has zero sides, so FillRect returns false.
    return FillRect(0, 0, width, height, color);
}

bool NImage::SelectBitmap()
{
    if (!bitmap || !dc)
        return false;
    HGDIOBJ displaced = SelectObject(dc, bitmap);
    // Selecting twice would otherwise remember the bitmap itself as what it displaced.
    if (displaced && displaced != bitmap)
        previousBitmap = displaced;
    return displaced != nullptr;
}

bool NImage::DeselectBitmap()
{
    if (!bitmap || !dc)
        return false;
    // previousBitmap is kept, so SelectBitmap can follow and Release can still select it again.
    SelectObject(dc, previousBitmap);
    return true;
}

bool NImage::Blit(HDC dest, int x, int y, DWORD rop) const
{
    // The pixels come from the picture's DC, so the bitmap must be selected there, as it is after
    // creation.
    return BitBlt(dest, x, y, width, height, dc, 0, 0, rop) != 0;
}

bool NImage::StretchBlit(HDC dest, int x, int y, int w, int h, DWORD rop) const
{
    return StretchBlt(dest, x, y, w, h, dc, 0, 0, width, height, rop) != 0;
}

bool NImage::StretchBlitRect(HDC dest, int x, int y, int w, int h, int sourceX, int sourceY, int sourceWidth,
                             int sourceHeight, DWORD rop) const
{
    return StretchBlt(dest, x, y, w, h, dc, sourceX, sourceY, sourceWidth, sourceHeight, rop) != 0;
}

bool NImage::BlitRotated(HDC dest, int x, int y, double angle) const
{
    float radians = static_cast<float>(angle * 6.2832 / 360);
    float c = std::cos(radians);
    float s = std::sin(radians);
    float w = static_cast<float>(width);
    float h = static_cast<float>(height);
    // Corners of the picture under x' = x c - y s, y' = x s + y c (clockwise on screen).
    float xs[4] = {0, w * c, w * c - h * s, -h * s};
    float ys[4] = {0, h * c, h * c + w * s, w * s};
    // At 90 degrees a 100 x 50 picture spans about -50 to 0 across and 0 to 100 down, so minX is
    // -50 and the shift below moves it 50 to the right.
    float minX = std::min(0.0f, *std::min_element(xs, xs + 4));
    float minY = std::min(0.0f, *std::min_element(ys, ys + 4));
    int saved = SaveDC(dest);
    // SetWorldTransform works only in advanced graphics mode, so this comes first. The saved state
    // brings back the caller's transform, which would otherwise stay turned for later drawing.
    SetGraphicsMode(dest, GM_ADVANCED);
    // The turned picture's bounding box starts at (x, y).
    XFORM turn = {c, s, -s, c, static_cast<float>(x) - minX, static_cast<float>(y) - minY};
    SetWorldTransform(dest, &turn);
    BitBlt(dest, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    RestoreDC(dest, saved);
    return true;
}

void NImage::BuildColorDistanceTables()
{
    // Freeing first lets the tables be rebuilt without leaking the old ones.
    FreeColorDistanceTables();
    redWeights = new int[256];
    greenWeights = new int[256];
    blueWeights = new int[256];
    for (int i = 0; i < 256; ++i)
    {
        // Each table is indexed by the absolute difference of a channel. The weights add up to
        // 1000, so the largest distance is 255 x 255 x 1000 = 65025000, well within an int.
        redWeights[i] = i * i * 297;
        greenWeights[i] = i * i * 590;
        blueWeights[i] = i * i * 113;
    }
}

void NImage::FreeColorDistanceTables()
{
    delete[] redWeights;
    delete[] greenWeights;
    delete[] blueWeights;
    // With the pointers null, a repeated call, such as the destructor's, deletes nothing.
    redWeights = greenWeights = blueWeights = nullptr;
}
