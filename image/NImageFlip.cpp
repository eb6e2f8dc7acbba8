// Flips, quarter turns, the negative, channel swaps and the grey conversion of an image, in place and at
// every depth where they make sense.
#include "image/NImage.h"

#include "platform/gdi/GdiDib.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace
{
int NibbleAt(const BYTE* row, int x)
{
    return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
}

void PutNibble(BYTE* row, int x, int value)
{
    BYTE& b = row[x / 2];
    b = x % 2 == 0 ? static_cast<BYTE>((b & 0x0F) | (value << 4)) : static_cast<BYTE>((b & 0xF0) | value);
}

// The turned picture of a quarter turn: the new picture is `height` wide and `width` high. Counted in memory
// rows (bottom-up), new pixel x of row r is old pixel r of row height - 1 - x for the left turn, and old
// pixel width - 1 - r of row x for the right turn.
template <int BytesPerPixel>
void TurnWholePixels(const NImage& image, bool left, BYTE* turned, size_t turnedStride)
{
    // Square tiles keep both the rows read and the rows written in the cache.
    constexpr int kTile = 64;
    const int newHeight = image.width;
    const int newWidth = image.height;
    for (int r0 = 0; r0 < newHeight; r0 += kTile)
    {
        const int r1 = std::min(r0 + kTile, newHeight);
        for (int x0 = 0; x0 < newWidth; x0 += kTile)
        {
            const int x1 = std::min(x0 + kTile, newWidth);
            for (int r = r0; r < r1; ++r)
            {
                BYTE* to = turned + r * turnedStride + static_cast<size_t>(x0) * BytesPerPixel;
                const size_t column = static_cast<size_t>(left ? r : image.width - 1 - r) * BytesPerPixel;
                for (int x = x0; x < x1; ++x, to += BytesPerPixel)
                {
                    const BYTE* from = image.Row(left ? image.height - 1 - x : x) + column;
                    std::memcpy(to, from, BytesPerPixel);
                }
            }
        }
    }
}

void TurnNibbles(const NImage& image, bool left, BYTE* turned, size_t turnedStride)
{
    for (int r = 0; r < image.width; ++r)
    {
        BYTE* to = turned + r * turnedStride;
        const int column = left ? r : image.width - 1 - r;
        for (int x = 0; x < image.height; ++x)
            PutNibble(to, x, NibbleAt(image.Row(left ? image.height - 1 - x : x), column));
    }
}

// Eight source pixels at a time; the padding bits at the end of a source row are never read.
void TurnBits(const NImage& image, bool left, BYTE* turned, size_t turnedStride)
{
    for (int y = 0; y < image.height; ++y)
    {
        const BYTE* from = image.Row(y);
        const int x = left ? image.height - 1 - y : y;
        const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
        for (int byte = 0; byte * 8 < image.width; ++byte)
        {
            const BYTE eight = from[byte];
            if (!eight)
                continue;
            const int count = std::min(8, image.width - byte * 8);
            for (int k = 0; k < count; ++k)
                if (eight & (0x80 >> k))
                {
                    const int column = byte * 8 + k;
                    const int r = left ? column : image.width - 1 - column;
                    turned[r * turnedStride + x / 8] |= bit;
                }
        }
    }
}

void PaletteToRgb(const NImage& image, BYTE* rgb)
{
    for (int i = 0; i < 256; ++i)
    {
        rgb[3 * i] = image.palette[i].rgbtRed;
        rgb[3 * i + 1] = image.palette[i].rgbtGreen;
        rgb[3 * i + 2] = image.palette[i].rgbtBlue;
    }
}

// Hands the changed palette of an indexed image to its DIB colour table as well.
bool StorePalette(NImage& image)
{
    RGBQUAD quads[256] = {};
    const int count = 1 << image.bitCount;
    for (int i = 0; i < count; ++i)
        quads[i] =
            RGBQUAD{image.palette[i].rgbtBlue, image.palette[i].rgbtGreen, image.palette[i].rgbtRed, 0};
    return image.SetColorTable(quads, static_cast<WORD>(count));
}

// Byte offsets of the channels in a true-colour pixel.
constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

BYTE& Channel(RGBTRIPLE& entry, int channel)
{
    return channel == kBlue ? entry.rgbtBlue : channel == kGreen ? entry.rgbtGreen : entry.rgbtRed;
}

bool SwapChannels(NImage& image, int first, int second)
{
    if (!image.valid || image.bitCount == 1)
        return false;
    switch (image.bitCount)
    {
    case 4:
    case 8:
        for (int i = 0; i < (1 << image.bitCount); ++i)
            std::swap(Channel(image.palette[i], first), Channel(image.palette[i], second));
        return StorePalette(image);
    case 16:
    {
        // Through 32-bit rows: GDI widens the 5-bit channels and narrows them back unchanged.
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = image.width;
        info.bmiHeader.biHeight = image.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        for (int r = 0; r < image.height; ++r)
        {
            std::unique_ptr<BYTE[]> row(image.CopyRowAs(32, r));
            if (!row)
                return false;
            BYTE* p = row.get();
            for (int x = 0; x < image.width; ++x, p += 4)
                std::swap(p[first], p[second]);
            if (SetDIBits(image.dc, image.bitmap, static_cast<UINT>(r), 1, row.get(), &info,
                          DIB_RGB_COLORS) != 1)
                return false;
        }
        return true;
    }
    case 24:
    case 32:
    {
        const int step = image.bitCount / 8;
        for (int r = 0; r < image.height; ++r)
        {
            BYTE* p = image.Row(r);
            for (int x = 0; x < image.width; ++x, p += step)
                std::swap(p[first], p[second]);
        }
        return true;
    }
    default:
        return false;
    }
}

bool TurnQuarter(NImage& image, bool left)
{
    if (!image.valid)
        return false;
    const int bitCount = image.bitCount;
    const int newWidth = image.height;
    const int newHeight = image.width;
    const size_t newStride = DibStride(newWidth, bitCount);
    std::unique_ptr<BYTE[]> turned(new (std::nothrow) BYTE[newStride * newHeight]);
    if (!turned)
        return false;
    // Whole pixels overwrite everything but the row padding; bits and nibbles are merged into zeros.
    const size_t written = bitCount >= 8 ? static_cast<size_t>(newWidth) * (bitCount / 8) : 0;
    for (int r = 0; r < newHeight; ++r)
        std::memset(turned.get() + r * newStride + written, 0, newStride - written);
    switch (bitCount)
    {
    case 1:
        TurnBits(image, left, turned.get(), newStride);
        break;
    case 4:
        TurnNibbles(image, left, turned.get(), newStride);
        break;
    case 8:
        TurnWholePixels<1>(image, left, turned.get(), newStride);
        break;
    case 16:
        TurnWholePixels<2>(image, left, turned.get(), newStride);
        break;
    case 24:
        TurnWholePixels<3>(image, left, turned.get(), newStride);
        break;
    default:
        TurnWholePixels<4>(image, left, turned.get(), newStride);
        break;
    }
    BYTE rgb[256 * 3];
    PaletteToRgb(image, rgb);
    if (bitCount == 1)
        std::fill(rgb + 6, rgb + sizeof(rgb), 0);
    const uint32_t oldDpiX = image.dpiX;
    const uint32_t oldDpiY = image.dpiY;
    if (bitCount == 4)
    {
        NImage temporary;
        if (!temporary.CreateFromBits(newWidth, newHeight, 4, turned.get(), rgb))
            return false;
        temporary.dpiX = oldDpiX;
        temporary.dpiY = oldDpiY;
        return image.CopyFrom(temporary);
    }
    if (!image.CreateFromBits(newWidth, newHeight, bitCount, turned.get(), rgb))
        return false;
    image.dpiX = oldDpiX;
    image.dpiY = oldDpiY;
    return true;
}

constexpr BYTE GreyOf(int blue, int green, int red)
{
    return static_cast<BYTE>((29 * blue + 150 * green + 77 * red + 128) >> 8);
}
} // namespace

bool NImage::FlipVertical()
{
    if (!valid)
        return false;
    std::unique_ptr<BYTE[]> temporary(new (std::nothrow) BYTE[stride]);
    if (!temporary)
        return false;
    for (int i = 0; i < (height + 1) / 2; ++i)
    {
        BYTE* low = Row(i);
        BYTE* high = Row(height - 1 - i);
        std::memcpy(temporary.get(), low, stride);
        std::memcpy(low, high, stride);
        std::memcpy(high, temporary.get(), stride);
    }
    return true;
}

bool NImage::MirrorHorizontal()
{
    if (!valid)
        return false;
    if (bitCount >= 8)
    {
        const int step = bitCount / 8;
        for (int r = 0; r < height; ++r)
        {
            BYTE* row = Row(r);
            for (int j = 0; j < (width + 1) / 2; ++j)
                std::swap_ranges(row + j * step, row + (j + 1) * step, row + (width - 1 - j) * step);
        }
        return true;
    }
    // 1 and 4 bits: each row is built reversed and copied back whole, its padding left zero.
    std::unique_ptr<BYTE[]> reversed(new (std::nothrow) BYTE[stride]);
    if (!reversed)
        return false;
    for (int r = 0; r < height; ++r)
    {
        BYTE* row = Row(r);
        std::memset(reversed.get(), 0, stride);
        for (int j = 0; j < width; ++j)
        {
            const int source = width - 1 - j;
            if (bitCount == 1)
            {
                if (row[source / 8] & (0x80 >> (source % 8)))
                    reversed[j / 8] |= static_cast<BYTE>(0x80 >> (j % 8));
            }
            else
                PutNibble(reversed.get(), j, NibbleAt(row, source));
        }
        std::memcpy(row, reversed.get(), stride);
    }
    return true;
}

bool NImage::Rotate180()
{
    return FlipVertical() && MirrorHorizontal();
}

bool NImage::RotateLeft90()
{
    return TurnQuarter(*this, true);
}

bool NImage::RotateRight90()
{
    return TurnQuarter(*this, false);
}

bool NImage::Invert()
{
    if (!valid)
        return false;
    if (bitCount <= 8)
    {
        for (int i = 0; i < (1 << bitCount); ++i)
        {
            palette[i].rgbtBlue = static_cast<BYTE>(255 - palette[i].rgbtBlue);
            palette[i].rgbtGreen = static_cast<BYTE>(255 - palette[i].rgbtGreen);
            palette[i].rgbtRed = static_cast<BYTE>(255 - palette[i].rgbtRed);
        }
        return StorePalette(*this);
    }
    BYTE* p = pixels;
    for (size_t i = 0, size = static_cast<size_t>(stride) * height; i < size; ++i)
        p[i] = static_cast<BYTE>(255 - p[i]);
    return true;
}

bool NImage::SwapRedBlue()
{
    return SwapChannels(*this, kRed, kBlue);
}

bool NImage::SwapRedGreen()
{
    return SwapChannels(*this, kRed, kGreen);
}

bool NImage::SwapGreenBlue()
{
    return SwapChannels(*this, kGreen, kBlue);
}

bool NImage::ConvertToGray8()
{
    if (!valid)
        return false;
    BYTE ramp[256 * 3];
    for (int i = 0; i < 256; ++i)
        ramp[3 * i] = ramp[3 * i + 1] = ramp[3 * i + 2] = static_cast<BYTE>(i);
    NImage grey;
    if (!grey.Create(width, height, 8, 0, ramp))
        return false;
    for (int r = 0; r < height; ++r)
    {
        std::unique_ptr<BYTE[]> converted;
        const BYTE* from = Row(r);
        int step = bitCount / 8;
        if (bitCount < 24)
        {
            converted.reset(CopyRowAs(24, r));
            if (!converted)
                return false;
            from = converted.get();
            step = 3;
        }
        BYTE* to = grey.Row(r);
        for (int x = 0; x < width; ++x, from += step)
            to[x] = GreyOf(from[0], from[1], from[2]);
    }
    const uint32_t oldDpiX = dpiX;
    const uint32_t oldDpiY = dpiY;
    if (!CopyFrom(grey))
        return false;
    dpiX = oldDpiX;
    dpiY = oldDpiY;
    return true;
}

void NImage::ApplyExifOrientation(int orientation)
{
    switch (orientation)
    {
    case 2:
        MirrorHorizontal();
        break;
    case 3:
        MirrorHorizontal();
        FlipVertical();
        break;
    case 4:
        FlipVertical();
        break;
    case 5:
        RotateRight90();
        MirrorHorizontal();
        break;
    case 6:
        RotateRight90();
        break;
    case 7:
        RotateRight90();
        FlipVertical();
        break;
    case 8:
        RotateLeft90();
        break;
    default:
        break;
    }
}
