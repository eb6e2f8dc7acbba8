// Changing an image's depth, and copies of its rows at a chosen true-colour depth.
#include "image/BoxQuantizer.h"
#include "image/NImage.h"
#include "image/NImageAlpha.h"
#include "image/NImageQuantize.h"

#include "platform/gdi/GdiBlt.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/PictureLimits.h"

#include <cstring>
#include <memory>
#include <new>

namespace
{
bool IsCopyDepth(int bitCount)
{
    return bitCount == 16 || bitCount == 24 || bitCount == 32;
}

// Clears all 768 bytes whatever the count, so the buffer must always have room for 256 triples.
void PaletteToRgb(const NImage& image, BYTE* rgb, int count)
{
    std::memset(rgb, 0, 256 * 3);
    for (int i = 0; i < count; ++i)
    {
        rgb[3 * i] = image.palette[i].rgbtRed;
        rgb[3 * i + 1] = image.palette[i].rgbtGreen;
        rgb[3 * i + 2] = image.palette[i].rgbtBlue;
    }
}

// Lines [first, first + count) of the image read through GDI at a depth of 16, 24 or 32 bits; GDI looks up
// palettes and expands 5-5-5, and drops the alpha byte at 24 bits.
BYTE* ReadLines(const NImage& image, int bitCount, int first, int count)
{
    const size_t stride = DibStride(image.width, bitCount);
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[stride * static_cast<size_t>(count)]);
    if (!buffer)
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    // A positive height asks for bottom-up rows, so first counts from the lowest row, as Row does.
    // It is the height of the whole picture even when one line is read.
    info.bmiHeader.biHeight = image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    info.bmiHeader.biCompression = BI_RGB;
    // Fewer lines than asked for count as failure, and the buffer is then freed by its owner.
    if (GetDIBits(image.dc, image.bitmap, static_cast<UINT>(first), static_cast<UINT>(count), buffer.get(),
                  &info, DIB_RGB_COLORS) != count)
        return nullptr;
    return buffer.release();
}

// A copy of the whole pixel block of an image, freed with delete[].
BYTE* CopyBlock(const NImage& image)
{
    const size_t size = static_cast<size_t>(image.stride) * image.height;
    BYTE* block = new (std::nothrow) BYTE[size];
    if (block)
        std::memcpy(block, image.pixels, size);
    return block;
}

// At 1 bit, column 10 is byte 1 shifted right by 5; at 4 bits, column 3 is the low half of byte 1.
// Only for palette depths: the default case reads one byte per pixel.
int IndexAt(const BYTE* row, int x, int bitCount)
{
    switch (bitCount)
    {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    default:
        return row[x];
    }
}
} // namespace

bool NImage::ConvertBitDepth(BYTE bits, int compositeOverWhite)
{
    if (!valid)
        return false;
    // The same depth is a success without any work, whereas ExpandBitDepth and ReduceBitDepth both
    // answer false for it.
    if (bits == bitCount)
        return true;
    return bits > bitCount ? ExpandBitDepth(bits) : ReduceBitDepth(bits, compositeOverWhite);
}

bool NImage::ExpandBitDepth(int bits)
{
    if (!valid || bits <= bitCount)
        return false;
    if (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return true;
    // Create below replaces this image's bitmap and palette, so the old pixels, palette and
    // transparency must be read from a copy.
    NImage source;
    if (!source.CopyFrom(*this))
        return false;
    BYTE rgb[256 * 3];
    // A 4-bit source gives 1 << 4 = 16 entries; above 8 bits there is no palette to carry over.
    PaletteToRgb(source, rgb, source.bitCount <= 8 ? 1 << source.bitCount : 0);
    if (!Create(source.width, source.height, bits, 0, bits <= 8 ? rgb : nullptr))
        return false;
    if (bits <= 8)
    {
        for (int r = 0; r < height; ++r)
        {
            const BYTE* from = source.Row(r);
            BYTE* to = Row(r);
            // The 4-bit case ORs two halves into a byte, so it must start at zero, and Create's
            // fill is the entry nearest to black, which need not be index 0. Indexes 5 and 9 then
            // make 0x59.
            std::memset(to, 0, stride);
            for (int x = 0; x < width; ++x)
            {
                const int index = IndexAt(from, x, source.bitCount);
                if (bits == 4)
                    to[x / 2] |= static_cast<BYTE>(x % 2 == 0 ? index << 4 : index);
                else
                    to[x] = static_cast<BYTE>(index);
            }
        }
        return true;
    }
    // Palette indexes that were transparent become alpha 0; everything else is opaque.
    const bool keyed = bits == 32 && source.hasTransparency && source.bitCount <= 8;
    for (int r = 0; r < height; ++r)
    {
        std::unique_ptr<BYTE[]> row(source.CopyRowAs(bits, r));
        if (!row)
            return false;
        if (bits != 32)
        {
            if (!SetRowAs(bits, r, row.get()))
                return false;
            continue;
        }
        const BYTE* from = row.get();
        const BYTE* indexes = source.Row(r);
        BYTE* to = Row(r);
        for (int x = 0; x < width; ++x, from += 4, to += 4)
        {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            // keyed must be tested first: it is true only for palette sources, and IndexAt would
            // misread the rows of 16- and 24-bit ones. The alpha byte delivered by GDI is not
            // used.
            to[3] = keyed && IndexAt(indexes, x, source.bitCount) == source.transparentIndex ? 0 : 255;
        }
    }
    return true;
}

// Each case builds its rows in a separate buffer, because CreateFromBits at the end replaces the
// pixels they are made from. Only the 24-bit composite takes its result over with CopyFrom
// instead.
bool NImage::ReduceBitDepth(int bits, int compositeOverWhite)
{
    if (!valid || bits >= bitCount)
        return false;
    BYTE rgb[256 * 3] = {};
    std::unique_ptr<BYTE[]> rows;
    switch (bits)
    {
    case 1:
    {
        static const BYTE kBlackWhite[6] = {0, 0, 0, 255, 255, 255};
        std::memcpy(rgb, kBlackWhite, sizeof(kBlackWhite));
        rows.reset(DitherToTwoColors(kBlackWhite));
        break;
    }
    case 4:
    {
        BYTE source[256 * 3];
        // This is the palette of the old pixels, which the quantiser needs to look up their
        // colours when they are 8-bit indexes; rgb receives the new one.
        PaletteToRgb(*this, source, 256);
        NImageQuantize quantize(16, 8);
        if (!quantize.AddPixels(pixels, width, height, bitCount, source))
            return false;
        // Entries the tree has no leaf for stay black.
        RGBQUAD colors[16] = {};
        quantize.GetPalette(colors);
        // Reorders the quantiser's entries into the red, green, blue triples that both the
        // dithering and CreateFromBits take.
        for (int i = 0; i < 16; ++i)
        {
            rgb[3 * i] = colors[i].rgbRed;
            rgb[3 * i + 1] = colors[i].rgbGreen;
            rgb[3 * i + 2] = colors[i].rgbBlue;
        }
        rows.reset(DitherToSixteenColors(rgb));
        break;
    }
    case 8:
        rows.reset(QuantizeTo8BitDithered(pixels, width, height, bitCount, rgb));
        break;
    case 16:
        // Alpha is simply dropped here: CopyPixelsAs composites over white only when asked for 24
        // bits.
        rows.reset(CopyPixelsAs(16));
        break;
    case 24:
        // HasAlpha keeps pictures whose alpha is zero throughout out of the compositing, which
        // would show nothing but white.
        if (compositeOverWhite && HasAlpha())
        {
            NImage white;
            if (!white.Create(width, height, 24, RGB(255, 255, 255)))
                return false;
            // Done in place without a copy, since the white picture replaces these pixels straight
            // afterwards.
            PremultiplyAlpha();
            if (!AlphaBlendImage(white.dc, 0, 0, *this, 255, AC_SRC_ALPHA))
                return false;
            return CopyFrom(white);
        }
        // Without compositing the colours stay as they are and only the alpha byte goes; the copy at 24 bits
        // would composite over white instead, which turns an image with unused (zero) alpha white.
        rows.reset(ReadLines(*this, 24, 0, height));
        break;
    default:
        return true;
    }
    // One check for all the cases above: a null buffer means that the dithering, quantising or
    // reading gave no rows, and the picture is not recreated.
    if (!rows)
        return false;
    return CreateFromBits(width, height, bits, rows.get(), rgb);
}

// From 32 to 24 bits a straight 200 at alpha 128 becomes 100 when premultiplied, and white adds
// 127, giving 227. The method is const, so a copy is premultiplied. Other depths go straight
// through ReadLines.
BYTE* NImage::CopyPixelsAs(int bits) const
{
    if (!valid || !IsCopyDepth(bits))
        return nullptr;
    if (bitCount == 32 && bits == 24)
    {
        NImage premultiplied;
        NImage white;
        if (!premultiplied.CopyFrom(*this) || !white.Create(width, height, 24, RGB(255, 255, 255)))
            return nullptr;
        premultiplied.PremultiplyAlpha();
        if (!AlphaBlendImage(white.dc, 0, 0, premultiplied, 255, AC_SRC_ALPHA))
            return nullptr;
        return CopyBlock(white);
    }
    return ReadLines(*this, bits, 0, height);
}

BYTE* NImage::CopyRowAs(int bits, int row) const
{
    if (!valid || !IsCopyDepth(bits) || row < 0 || row >= height)
        return nullptr;
    if (bitCount == 32 && bits == 24)
    {
        NImage line;
        NImage white;
        if (!line.Create(width, 1, 32, 0) || !white.Create(width, 1, 24, RGB(255, 255, 255)))
            return nullptr;
        // The row index is bottom-up but the device context counts from the top: row 0 of a
        // picture 10 high is read at y = 9. DrawImageRectAlpha premultiplies by itself, so the
        // line must be passed with straight alpha; premultiplying it here as CopyPixelsAs does
        // would weight the colours twice.
        if (!StretchBlt(line.dc, 0, 0, width, 1, dc, 0, height - 1 - row, width, 1, SRCCOPY) ||
            !DrawImageRectAlpha(white.dc, 0, 0, width, 1, line, 0, 0, width, 1, 255, AC_SRC_ALPHA))
            return nullptr;
        return CopyBlock(white);
    }
    return ReadLines(*this, bits, row, 1);
}
