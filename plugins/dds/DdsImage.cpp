#include "plugins/dds/DdsImage.h"

#include "platform/kernel/Stdio.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kLinearSizeFlag = 0x80000;
// A pixel-format flag: one grey channel under the red mask.
constexpr uint32_t kLuminanceFlag = 0x20000;
// Data is read in steps of this size, so that a header that claims more than the file holds never
// makes a buffer larger than the file and one step.
constexpr size_t kReadStep = size_t(1) << 20;

uint32_t Little32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint16_t Little16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

constexpr uint32_t FourCc(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Reads up to count bytes into the buffer, which grows only as bytes arrive.
void ReadUpTo(FILE* file, uint64_t count, std::vector<uint8_t>& buffer)
{
    buffer.clear();
    while (buffer.size() < count)
    {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(kReadStep, count - buffer.size()));
        const size_t at = buffer.size();
        buffer.resize(at + step);
        const size_t got = std::fread(buffer.data() + at, 1, step, file);
        buffer.resize(at + got);
        if (got < step)
            break;
    }
}

struct Colour
{
    uint8_t blue, green, red, alpha;
};

// A channel of fewer than 8 bits widened by repeating its high bits below it, so that its
// largest value becomes 255 and 0 stays 0.
uint32_t WidenBits(uint32_t value, uint32_t bits)
{
    if (bits == 0)
        return 0;
    uint32_t wide = 0;
    for (int at = 8 - int(bits); at > -int(bits); at -= int(bits))
        wide |= at >= 0 ? value << at : value >> -at;
    return wide & 0xFF;
}

Colour Widen565(uint16_t value)
{
    return {static_cast<uint8_t>(WidenBits(value & 0x1F, 5)), static_cast<uint8_t>(WidenBits((value >> 5) & 0x3F, 6)),
            static_cast<uint8_t>(WidenBits(value >> 11, 5)), 255};
}

// The four entries of a colour block; the three-colour table only for DXT1 blocks whose first
// colour is not the greater.
void ColourTable(const uint8_t* block, bool dxt1, Colour (&table)[4])
{
    const uint16_t first = Little16(block);
    const uint16_t second = Little16(block + 2);
    const Colour c0 = Widen565(first);
    const Colour c1 = Widen565(second);
    table[0] = c0;
    table[1] = c1;
    auto mix = [](int a, int b, int wa, int wb, int round, int divisor)
    { return static_cast<uint8_t>((wa * a + wb * b + round) / divisor); };
    if (!dxt1 || first > second)
    {
        table[2] = {mix(c0.blue, c1.blue, 2, 1, 1, 3), mix(c0.green, c1.green, 2, 1, 1, 3),
                    mix(c0.red, c1.red, 2, 1, 1, 3), 255};
        table[3] = {mix(c0.blue, c1.blue, 1, 2, 1, 3), mix(c0.green, c1.green, 1, 2, 1, 3),
                    mix(c0.red, c1.red, 1, 2, 1, 3), 255};
    }
    else
    {
        table[2] = {mix(c0.blue, c1.blue, 1, 1, 0, 2), mix(c0.green, c1.green, 1, 1, 0, 2),
                    mix(c0.red, c1.red, 1, 1, 0, 2), 255};
        table[3] = {mix(c0.blue, c1.blue, 1, 2, 1, 3), mix(c0.green, c1.green, 1, 2, 1, 3),
                    mix(c0.red, c1.red, 1, 2, 1, 3), 0};
    }
}

// Decodes every block into its 16 pixels (pixel number 4y + x, blue, green, red, alpha) and copies
// those that lie inside the picture; blocks are blockBytes long, left to right in block rows from
// the top, and the edge blocks are consumed whole.
template <typename DecodeBlock>
void ForEachBlock(const std::vector<uint8_t>& data, std::vector<uint8_t>& pixels, uint32_t width,
                  uint32_t height, size_t blockBytes, DecodeBlock decode)
{
    const uint32_t across = (width + 3) / 4;
    const uint32_t down = (height + 3) / 4;
    const uint8_t* block = data.data();
    uint8_t decoded[16][4];
    for (uint32_t by = 0; by < down; ++by)
    {
        for (uint32_t bx = 0; bx < across; ++bx, block += blockBytes)
        {
            decode(block, decoded);
            for (uint32_t n = 0; n < 16; ++n)
            {
                const uint32_t x = bx * 4 + n % 4;
                const uint32_t y = by * 4 + n / 4;
                if (x < width && y < height)
                    std::memcpy(&pixels[(static_cast<size_t>(y) * width + x) * 4], decoded[n], 4);
            }
        }
    }
}

// The colour block of every kind; DXT1 alone writes the entry's alpha.
void DecodeColourBlock(const uint8_t* block, bool dxt1, uint8_t (&decoded)[16][4])
{
    Colour table[4];
    ColourTable(block, dxt1, table);
    const uint32_t indices = Little32(block + 4);
    for (uint32_t n = 0; n < 16; ++n)
    {
        const Colour& c = table[(indices >> (2 * n)) & 3];
        decoded[n][0] = c.blue;
        decoded[n][1] = c.green;
        decoded[n][2] = c.red;
        if (dxt1)
            decoded[n][3] = c.alpha;
    }
}

struct Channel
{
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t bits = 0;
};

Channel DescribeMask(uint32_t mask)
{
    Channel channel;
    channel.mask = mask;
    if (mask == 0)
        return channel;
    while (channel.shift < 32 && ((mask >> channel.shift) & 1) == 0)
        ++channel.shift;
    while (channel.shift + channel.bits < 32 && ((mask >> (channel.shift + channel.bits)) & 1) != 0)
        ++channel.bits;
    return channel;
}

// Channels wider than 8 bits keep their top 8 bits; narrower ones are widened.
uint32_t Extract(const Channel& channel, uint32_t value)
{
    const uint32_t bits = (value & channel.mask) >> channel.shift;
    if (channel.bits > 8)
        return (bits >> (channel.bits - 8)) & 0xFF;
    return WidenBits(bits, channel.bits);
}
} // namespace

int32_t DdsImage::ReadFile(const char16_t* path)
{
    // Through the layer's boundary, as every other reader of the program opens its files.
    FILE* file = _wfopen(path, u"rb");
    if (!file)
        return dds::kCannotOpen;
    const int32_t result = ReadStream(file);
    std::fclose(file);
    return result;
}

int32_t DdsImage::ReadStream(FILE* file)
{
    uint8_t magic[4];
    if (!file || std::fread(magic, 1, 4, file) != 4 || std::memcmp(magic, "DDS ", 4) != 0)
        return dds::kNotDds;
    if (std::fread(header, 1, dds::kHeaderSize, file) != dds::kHeaderSize)
        return dds::kHeaderTooShort;

    const uint32_t fourCc = Little32(header + 80);
    switch (fourCc)
    {
    case 0:
        kind = kUncompressed;
        break;
    case FourCc('D', 'X', 'T', '1'):
        kind = kDxt1;
        break;
    case FourCc('D', 'X', 'T', '2'):
        kind = kDxt2;
        break;
    case FourCc('D', 'X', 'T', '3'):
        kind = kDxt3;
        break;
    case FourCc('D', 'X', 'T', '4'):
        kind = kDxt4;
        break;
    case FourCc('D', 'X', 'T', '5'):
        kind = kDxt5;
        break;
    default:
        kind = kOther;
        return dds::kCompressionNotSupported;
    }
    height = Little32(header + 8);
    width = Little32(header + 12);
    bitCount = Little32(header + 84);
    if (bitCount == 0)
        bitCount = 32;

    int32_t refusal = dds::kNoError;
    const uint64_t needed = SurfaceBytes(refusal);
    if (needed == 0)
        return refusal;

    // What the header asks to be read, in 64 bits: its own product can pass 32 bits.
    const uint32_t flags = Little32(header + 4);
    readInOnePiece = (flags & kLinearSizeFlag) != 0;
    uint64_t requested;
    if (readInOnePiece)
    {
        const uint32_t linearSize = Little32(header + 16);
        requested = linearSize != 0 ? linearSize : uint64_t(bitCount / 8) * height * width;
    }
    else
    {
        requested = uint64_t(height) * ((uint64_t(width) * bitCount) >> 3);
    }
    // Bytes past the surface are never used; bytes missing from it refuse the file.
    try
    {
        ReadUpTo(file, std::min(requested, needed), data);
    }
    catch (const std::bad_alloc&)
    {
        data.clear();
        return dds::kOutOfMemory;
    }
    if (data.size() < needed)
        return dds::kTooLargeOrTruncated;
    return dds::kNoError;
}

uint64_t DdsImage::SurfaceBytes(int32_t& refusal) const
{
    // Beyond the picture limit the pixels would not fit the sizes of the host's image.
    if (!FitsPixelLimit(width, height))
    {
        refusal = dds::kTooLargeOrTruncated;
        return 0;
    }
    const uint64_t blocks = uint64_t((width + 3) / 4) * ((height + 3) / 4);
    switch (kind)
    {
    case kUncompressed:
        if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        {
            refusal = dds::kPixelFormatNotDecodable;
            return 0;
        }
        return uint64_t(width) * height * (bitCount / 8);
    case kDxt1:
        return blocks * 8;
    case kDxt2:
    case kDxt3:
    case kDxt4:
    case kDxt5:
        return blocks * 16;
    default:
        refusal = dds::kPixelFormatNotDecodable;
        return 0;
    }
}

int32_t DdsImage::DecodeToBgra()
{
    int32_t refusal = dds::kNoError;
    const uint64_t needed = SurfaceBytes(refusal);
    if (needed == 0)
        return refusal;
    if (data.size() < needed)
        return dds::kTooLargeOrTruncated;
    try
    {
        pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    }
    catch (const std::bad_alloc&)
    {
        return dds::kOutOfMemory;
    }
    switch (kind)
    {
    case kUncompressed:
        DecodeUncompressed();
        break;
    case kDxt1:
        DecodeDxt1();
        break;
    case kDxt2:
        DecodeDxt3();
        Unpremultiply();
        break;
    case kDxt3:
        DecodeDxt3();
        break;
    case kDxt4:
        DecodeDxt5();
        Unpremultiply();
        break;
    case kDxt5:
        DecodeDxt5();
        break;
    default:
        return dds::kPixelFormatNotDecodable;
    }
    return dds::kNoError;
}

void DdsImage::DecodeDxt1()
{
    ForEachBlock(data, pixels, width, height, 8,
                 [](const uint8_t* block, uint8_t(&decoded)[16][4])
                 { DecodeColourBlock(block, true, decoded); });
}

void DdsImage::DecodeDxt3()
{
    ForEachBlock(data, pixels, width, height, 16,
                 [](const uint8_t* block, uint8_t(&decoded)[16][4])
                 {
                     DecodeColourBlock(block + 8, false, decoded);
                     for (uint32_t n = 0; n < 16; ++n)
                     {
                         const uint16_t row = Little16(block + 2 * (n / 4));
                         decoded[n][3] = static_cast<uint8_t>(((row >> (4 * (n % 4))) & 0xF) * 17);
                     }
                 });
}

void DdsImage::DecodeDxt5()
{
    ForEachBlock(data, pixels, width, height, 16,
                 [](const uint8_t* block, uint8_t(&decoded)[16][4])
                 {
                     DecodeColourBlock(block + 8, false, decoded);
                     const int a0 = block[0];
                     const int a1 = block[1];
                     int values[8] = {a0, a1};
                     for (int i = 2; i < 8; ++i)
                     {
                         if (a0 > a1)
                             values[i] = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
                         else if (i <= 5)
                             values[i] = ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
                         else
                             values[i] = i == 6 ? 0 : 255;
                     }
                     // Rows 0 and 1 in bytes 2 to 4, rows 2 and 3 in bytes 5 to 7; 12 bits a row.
                     for (uint32_t n = 0; n < 16; ++n)
                     {
                         const uint8_t* bits = block + (n < 8 ? 2 : 5);
                         const uint32_t word = bits[0] | (bits[1] << 8) | (bits[2] << 16);
                         decoded[n][3] = static_cast<uint8_t>(values[(word >> (3 * (n % 8))) & 7]);
                     }
                 });
}

void DdsImage::Unpremultiply()
{
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    {
        const uint32_t alpha = pixels[i + 3];
        if (alpha == 0)
            continue;
        // A channel above its alpha is no valid premultiplied value; it stays at full strength.
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<uint8_t>(std::min<uint32_t>(255, pixels[i + c] * 255u / alpha));
    }
}

void DdsImage::DecodeUncompressed()
{
    // Luminance files keep their grey mask where RGB files keep red.
    const bool luminance = (Little32(header + 76) & kLuminanceFlag) != 0;
    const Channel red = DescribeMask(Little32(header + 88));
    const Channel green = luminance ? red : DescribeMask(Little32(header + 92));
    const Channel blue = luminance ? red : DescribeMask(Little32(header + 96));
    const Channel alpha = DescribeMask(Little32(header + 100));
    const uint32_t bytesPerPixel = bitCount / 8;
    const size_t count = static_cast<size_t>(width) * height;
    const uint8_t* source = data.data();
    for (size_t i = 0; i < count; ++i, source += bytesPerPixel)
    {
        uint32_t value = 0;
        for (uint32_t b = 0; b < bytesPerPixel; ++b)
            value |= static_cast<uint32_t>(source[b]) << (8 * b);
        uint8_t* pixel = &pixels[i * 4];
        pixel[2] = static_cast<uint8_t>(Extract(red, value));
        pixel[1] = static_cast<uint8_t>(Extract(green, value));
        pixel[0] = static_cast<uint8_t>(Extract(blue, value));
        pixel[3] = static_cast<uint8_t>(Extract(alpha, value));
    }
}
