/*
 * Moves colour tables between the entry orders of files and the two forms held in memory. Reading
 * fills an array of red-first triples, while writing takes the colours straight from the image's
 * own palette. A grey ramp or a copy of an image's palette can supply the same kind of array.
 */
#include "formats/Palette.h"

#include "formats/ByteReader.h"
#include "formats/ByteWriter.h"
#include "image/NImage.h"

#include <algorithm>

int ReadPaletteEntries(ByteReader& in, int count, PaletteLayout layout, RgbPalette& palette)
{
    // Keeps the read below within raw, which has room for 256 entries of the widest layout.
    count = std::clamp(count, 0, 256);
    const size_t entrySize = layout == PaletteLayout::Bgrx ? 4 : 3;
    BYTE raw[256 * 4];
    // The division drops an entry cut short: 10 bytes of a 3-byte layout count as 3 entries.
    const size_t got = in.Read(raw, entrySize * static_cast<size_t>(count)) / entrySize;
    for (size_t i = 0; i < got; ++i)
    {
        const BYTE* e = raw + i * entrySize;
        BYTE* to = &palette[3 * i];
        if (layout == PaletteLayout::Rgb)
        {
            to[0] = e[0];
            to[1] = e[1];
            to[2] = e[2];
        }
        else
        {
            to[0] = e[2];
            to[1] = e[1];
            to[2] = e[0];
        }
    }
    return static_cast<int>(got);
}

void FillGreyRamp(RgbPalette& palette, int levels)
{
    // 16 levels give step 17, so entry 15 is 255 and entry 16 wraps from 272 to 16. One level or
    // fewer gives step 0, all black, and avoids dividing by zero.
    const unsigned step = levels > 1 ? 255u / static_cast<unsigned>(levels - 1) : 0;
    for (unsigned i = 0; i < 256; ++i)
    {
        const BYTE grey = static_cast<BYTE>(step * i);
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = grey;
    }
}

RgbPalette ImagePalette(const NImage& image)
{
    RgbPalette palette{};
    for (size_t i = 0; i < 256; ++i)
    {
        palette[3 * i] = image.palette[i].rgbtRed;
        palette[3 * i + 1] = image.palette[i].rgbtGreen;
        palette[3 * i + 2] = image.palette[i].rgbtBlue;
    }
    return palette;
}

void WritePaletteEntries(ByteWriter& out, const NImage& image, int count, PaletteLayout layout)
{
    count = std::clamp(count, 0, 256);
    for (int i = 0; i < count; ++i)
    {
        const RGBTRIPLE& e = image.palette[i];
        if (layout == PaletteLayout::Rgb)
        {
            out.Put8(e.rgbtRed);
            out.Put8(e.rgbtGreen);
            out.Put8(e.rgbtBlue);
            continue;
        }
        out.Put8(e.rgbtBlue);
        out.Put8(e.rgbtGreen);
        out.Put8(e.rgbtRed);
        if (layout == PaletteLayout::Bgrx)
            out.Put8(0);
    }
}
