// Checking and converting a scanner's frames into DIB rows.
#include "scan32/ScanFrame.h"

#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <cstring>

namespace
{
// One bit a sample is accepted for grey frames alone, as line art; a colour frame needs 8 or 16.
bool DepthAccepted(const ScanFrameLayout& layout)
{
    if (layout.format == kScanFrameGray)
        return layout.depth == 1 || layout.depth == 8 || layout.depth == 16;
    return layout.format == kScanFrameRgb && (layout.depth == 8 || layout.depth == 16);
}

// The depth after conversion, which decides the row length of the page; 16-bit samples count as 8.
int PageBitCount(const ScanFrameLayout& layout)
{
    if (layout.format == kScanFrameRgb)
        return 24;
    return layout.depth == 1 ? 1 : 8;
}

// Rounds the bits of a line up to whole bytes: 10 pixels of line art need (10 + 7) / 8 = 2, and
// 100 pixels of 16-bit colour need 600. The width must be positive, which CheckScanFrame makes
// sure of first.
uint64_t NeededBytesPerLine(const ScanFrameLayout& layout)
{
    return (static_cast<uint64_t>(layout.pixelsPerLine) * ScanFrameChannels(layout) * layout.depth + 7) / 8;
}

// The sample's high byte: 16-bit samples come in the machine's own byte order.
BYTE HighByte(const BYTE* sample)
{
    uint16_t value;
    std::memcpy(&value, sample, sizeof value);
    return static_cast<BYTE>(value >> 8);
}

// Writes the pixels of one line and leaves the padding of the output row as it was, zero from
// ScanFrameToPage. Extra bytes at the end of the scanner's line are not read.
void ConvertLine(const ScanFrameLayout& layout, const BYTE* in, BYTE* out)
{
    const int width = layout.pixelsPerLine;
    if (layout.depth == 1)
    {
        // The scanner's 1 is black; the page's palette has black at 0.
        for (int x = 0; x < (width + 7) / 8; ++x)
            out[x] = static_cast<BYTE>(~in[x]);
        // Inverting also turned the unused bits of the last byte over; they are cleared again. At
        // a width of 10 the mask is 0xC0 and keeps the two bits in use.
        if (width % 8)
            out[width / 8] &= static_cast<BYTE>(0xFF << (8 - width % 8));
        return;
    }
    const int step = layout.depth / 8;
    if (layout.format == kScanFrameGray)
    {
        for (int x = 0; x < width; ++x)
            out[x] = step == 1 ? in[x] : HighByte(in + 2 * x);
        return;
    }
    for (int x = 0; x < width; ++x)
    {
        const BYTE* pixel = in + 3 * step * x;
        // The scanner sends red, green, blue and a DIB stores blue, green, red: for x = 1 red goes
        // to byte 5, green to 4 and blue to 3.
        for (int c = 0; c < 3; ++c)
            out[3 * x + 2 - c] = step == 1 ? pixel[c] : HighByte(pixel + 2 * c);
    }
}
} // namespace

int ScanFrameChannels(const ScanFrameLayout& layout) { return layout.format == kScanFrameRgb ? 3 : 1; }

// The order of the checks counts: the byte computations further down rely on a known format, an
// accepted depth and a positive width.
std::string CheckScanFrame(const ScanFrameLayout& layout)
{
    if (layout.format != kScanFrameGray && layout.format != kScanFrameRgb)
        return "frame format " + std::to_string(layout.format) + " not supported";
    if (!DepthAccepted(layout))
        return "depth " + std::to_string(layout.depth) + " not supported";
    if (layout.pixelsPerLine < 1 || layout.lines == 0 || layout.lines < -1)
        return "frame of " + std::to_string(layout.pixelsPerLine) + " x " + std::to_string(layout.lines) + " pixels";
    if (layout.bytesPerLine < 0 || static_cast<uint64_t>(layout.bytesPerLine) < NeededBytesPerLine(layout))
        return std::to_string(layout.bytesPerLine) + " bytes per line for " + std::to_string(layout.pixelsPerLine) +
               " pixels";
    // An unknown length counts as one line here. ReadFrame then bounds the data through
    // ScanFrameMaxLines, and ScanFrameToPage checks again with the real number.
    const uint64_t lines = layout.lines > 0 ? static_cast<uint64_t>(layout.lines) : 1;
    // Both sizes are checked because either can be the larger: the scanner may pad its lines, and
    // DIB rows have a padding of their own.
    if (!FitsPixelLimit(static_cast<uint64_t>(layout.pixelsPerLine), lines) ||
        static_cast<uint64_t>(layout.bytesPerLine) * lines > kMaxDibBytes ||
        DibStride(static_cast<uint64_t>(layout.pixelsPerLine), PageBitCount(layout)) * lines > kMaxDibBytes)
        return "frame larger than a picture may be";
    return {};
}

uint64_t ScanFrameBytes(const ScanFrameLayout& layout)
{
    if (layout.lines <= 0 || layout.bytesPerLine <= 0)
        return 0;
    // Multiplied in 64 bits, since the product of two int values may exceed an int.
    return static_cast<uint64_t>(layout.bytesPerLine) * static_cast<uint64_t>(layout.lines);
}

int ScanFrameMaxLines(const ScanFrameLayout& layout)
{
    if (layout.pixelsPerLine < 1 || layout.bytesPerLine < 1)
        return 0;
    const uint64_t byPixels = kMaxDecodedPixels / static_cast<uint64_t>(layout.pixelsPerLine);
    // Divides by the longer of the scanner's line and the DIB row, so that the data as received
    // and the converted page both stay within the limit.
    const uint64_t byBytes = kMaxDibBytes / std::max<uint64_t>(static_cast<uint64_t>(layout.bytesPerLine),
                                                               DibStride(layout.pixelsPerLine, PageBitCount(layout)));
    return static_cast<int>(std::min<uint64_t>({byPixels, byBytes, 0x7FFFFFFF}));
}

std::string ScanFrameToPage(const ScanFrameLayout& layout, const BYTE* data, size_t size, ScanPage& page)
{
    ScanFrameLayout known = layout;
    // The data decides an unknown length: 600 bytes at 200 a line are 3 lines. With a part of a
    // line left over it stays -1 and is refused below; no data at all gives 0 lines, which
    // CheckScanFrame refuses.
    if (known.lines == -1 && known.bytesPerLine > 0 && size % static_cast<size_t>(known.bytesPerLine) == 0)
        known.lines = static_cast<int>(std::min<size_t>(size / static_cast<size_t>(known.bytesPerLine), 0x7FFFFFFF));
    if (std::string refused = CheckScanFrame(known); !refused.empty())
        return refused;
    // The size must match exactly, because the loop below reads every line in full from data.
    if (known.lines == -1 || !data || size != ScanFrameBytes(known))
        return "frame of " + std::to_string(size) + " bytes where its parameters give " +
               std::to_string(ScanFrameBytes(known));
    const int bitCount = PageBitCount(known);
    const size_t stride = static_cast<size_t>(DibStride(static_cast<uint64_t>(known.pixelsPerLine), bitCount));
    // The page is changed only from here on, so a refused frame leaves it untouched.
    page.width = known.pixelsPerLine;
    page.height = known.lines;
    page.bitCount = bitCount;
    page.rows.assign(stride * static_cast<size_t>(known.lines), 0);
    // Turns the picture over: the scanner's first line goes into the last row, as a bottom-up DIB
    // needs it.
    for (int y = 0; y < known.lines; ++y)
        ConvertLine(known, data + static_cast<size_t>(y) * static_cast<size_t>(known.bytesPerLine),
                    page.rows.data() + static_cast<size_t>(known.lines - 1 - y) * stride);
    return {};
}

void ScanPalette(int bitsPerPixel, BYTE palette[768])
{
    std::memset(palette, 0, 768);
    if (bitsPerPixel == 1)
    {
        // Entry 1 becomes white; entry 0 stays black from the clearing above.
        std::memset(palette + 3, 255, 3);
        return;
    }
    if (bitsPerPixel < 2 || bitsPerPixel > 8)
        return;
    const int entries = 1 << bitsPerPixel;
    // Whole steps: 4 bits give 16 entries 17 apart, from 0 to 255. With 3 bits the step is 36 and
    // the last entry 252, not quite white.
    const int step = 255 / (entries - 1);
    for (int i = 0; i < entries; ++i)
        std::memset(palette + 3 * i, (step * i) % 256, 3);
}

int ScanPelsPerMeter(double dotsPerInch)
{
    // Written as a negation so that a NaN is refused too; the upper bound keeps the result within
    // int.
    if (!(dotsPerInch > 0) || dotsPerInch > 100000)
        return 0;
    // An inch is 0.0254 metres: 300 dpi gives 11811, and ScanDotsPerInch turns that back into 300.
    return static_cast<int>(dotsPerInch / 0.0254 + 0.5);
}

int ScanDotsPerInch(int pelsPerMeter) { return static_cast<int>(pelsPerMeter / 100.0 * 2.54 + 0.5); }
