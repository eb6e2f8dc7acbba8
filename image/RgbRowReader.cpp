/*
 * Converts DIB rows of five pixel depths, one row per call, into packed red-green-blue bytes,
 * using the stride worked out at construction and, for indexed depths, the palette.
 */
#include "image/RgbRowReader.h"

const BYTE kFiveToEightBits[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,
                                   90,  99,  107, 115, 123, 132, 140, 148, 156, 165, 173,
                                   181, 189, 197, 206, 214, 222, 230, 239, 247, 255};

// Both pointers are kept without copying, so pixels and palette must outlive the reader; the
// palette is read for 4 and 8 bits only.
RgbRowReader::RgbRowReader(const BYTE* rows, int width, int bits, const BYTE* rgbPalette)
    : m_rows(rows), m_stride(DibStride(width, bits)), m_width(width), m_bits(bits), m_palette(rgbPalette)
{
}

void RgbRowReader::Read(int row, BYTE* rgb) const
{
    const BYTE* src = m_rows + static_cast<size_t>(row) * m_stride;
    switch (m_bits)
    {
    case 4:
        for (int x = 0; x < m_width; ++x, rgb += 3)
        {
            // The left pixel sits in the high nibble: byte 0x3A gives index 3, then 10, whose
            // triple starts at palette byte 30.
            const BYTE* entry = m_palette + 3 * ((x % 2 == 0) ? (src[x / 2] >> 4) : (src[x / 2] & 0x0F));
            rgb[0] = entry[0];
            rgb[1] = entry[1];
            rgb[2] = entry[2];
        }
        break;
    case 8:
        for (int x = 0; x < m_width; ++x, rgb += 3)
        {
            const BYTE* entry = m_palette + 3 * src[x];
            rgb[0] = entry[0];
            rgb[1] = entry[1];
            rgb[2] = entry[2];
        }
        break;
    case 16:
        for (int x = 0; x < m_width; ++x, rgb += 3, src += 2)
        {
            // The word is stored low byte first; 0x7C00 comes out as 255, 0, 0.
            const unsigned word = src[0] | (static_cast<unsigned>(src[1]) << 8);
            rgb[0] = kFiveToEightBits[(word >> 10) & 31];
            rgb[1] = kFiveToEightBits[(word >> 5) & 31];
            rgb[2] = kFiveToEightBits[word & 31];
        }
        break;
    case 24:
    case 32:
    {
        const int step = m_bits / 8;
        for (int x = 0; x < m_width; ++x, rgb += 3, src += step)
        {
            rgb[0] = src[2];
            rgb[1] = src[1];
            rgb[2] = src[0];
        }
        break;
    }
    // An unsupported depth leaves rgb untouched.
    default:
        break;
    }
}
