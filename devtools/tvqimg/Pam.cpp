#include "devtools/tvqimg/Pam.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Indexed pictures with a transparent index are written with alpha, so that it stays visible.
bool HasKeyedIndex(const NImage& image)
{
    return image.bitCount <= 8 && image.hasTransparency;
}

// One stored row as RGB or RGBA samples. The row and the output never overlap, which lets the
// compiler swap whole vectors of pixels at the direct-colour depths.
void ConvertRow(const NImage& image, const BYTE* __restrict row, BYTE* __restrict out)
{
    const size_t width = static_cast<size_t>(image.width);
    switch (image.bitCount)
    {
    case 32:
        for (size_t x = 0; x < width; ++x)
        {
            out[4 * x] = row[4 * x + 2];
            out[4 * x + 1] = row[4 * x + 1];
            out[4 * x + 2] = row[4 * x];
            out[4 * x + 3] = row[4 * x + 3];
        }
        break;
    case 24:
    {
        // Five pixels per 16-byte vector; the sixteenth byte is written again by the next step.
        using Bytes = unsigned char __attribute__((vector_size(16)));
#if !defined(__clang__)
        const Bytes swap = {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15};
#endif
        size_t x = 0;
        for (; x + 6 <= width; x += 5)
        {
            Bytes v;
            std::memcpy(&v, row + 3 * x, sizeof v);
#if defined(__clang__)
            v = __builtin_shufflevector(v, v, 2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
#else
            v = __builtin_shuffle(v, swap);
#endif
            std::memcpy(out + 3 * x, &v, sizeof v);
        }
        for (; x < width; ++x)
        {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
        break;
    }
    case 16:
        // 5-5-5 channels widened by repeating their high bits.
        for (size_t x = 0; x < width; ++x, out += 3)
        {
            const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            out[0] = static_cast<BYTE>((r << 3) | (r >> 2));
            out[1] = static_cast<BYTE>((g << 3) | (g >> 2));
            out[2] = static_cast<BYTE>((b << 3) | (b >> 2));
        }
        break;
    default:
    {
        // 1, 4 and 8 bits through the palette, the leftmost pixel in the high bits.
        const int bits = image.bitCount;
        const int perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        const bool keyed = HasKeyedIndex(image);
        for (size_t x = 0; x < width; ++x, out += keyed ? 4 : 3)
        {
            const int shift = bits * (perByte - 1 - static_cast<int>(x % static_cast<size_t>(perByte)));
            const unsigned index = (row[x / static_cast<size_t>(perByte)] >> shift) & mask;
            const RGBTRIPLE& colour = image.palette[index];
            out[0] = colour.rgbtRed;
            out[1] = colour.rgbtGreen;
            out[2] = colour.rgbtBlue;
            if (keyed)
                out[3] = index == image.transparentIndex ? 0 : 255;
        }
        break;
    }
    }
}
} // namespace

Picture WholeImage(const NImage& image)
{
    return {&image, image.pixels};
}

Picture StackedFrame(const NImage& image, uint32_t frame)
{
    return {&image, image.pixels + static_cast<size_t>(frame) * image.height * image.stride};
}

bool WritePam(const Picture& picture, const std::u16string& path)
{
    const NImage& image = *picture.image;
    if (!image.valid || !picture.firstRow || image.width <= 0 || image.height <= 0)
        return false;
    const int depth = image.bitCount == 32 || HasKeyedIndex(image) ? 4 : 3;
    char header[160];
    std::snprintf(header, sizeof header,
                  "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", image.width,
                  image.height, depth, depth == 4 ? "RGB_ALPHA" : "RGB");
    NFile file;
    if (!file.OpenForSafeSave(path.c_str()) || !file.Write(header, static_cast<DWORD>(std::strlen(header))))
        return false;
    const size_t rowBytes = static_cast<size_t>(image.width) * depth;
    // Rows go out in blocks of about a megabyte.
    const int rowsPerBlock = static_cast<int>(std::max<size_t>(1, (1u << 20) / rowBytes));
    std::vector<BYTE> block(rowBytes * static_cast<size_t>(rowsPerBlock));
    int filled = 0;
    for (int y = 0; y < image.height; ++y)
    {
        const BYTE* row = picture.firstRow + static_cast<size_t>(image.height - 1 - y) * image.stride;
        ConvertRow(image, row, block.data() + static_cast<size_t>(filled) * rowBytes);
        if (++filled == rowsPerBlock || y == image.height - 1)
        {
            if (!file.Write(block.data(), static_cast<DWORD>(rowBytes * static_cast<size_t>(filled))))
                return false;
            filled = 0;
        }
    }
    return file.Commit();
}

bool PamRowWriter::Start(int width, int height, int bitCount)
{
    shape.width = width;
    shape.height = height;
    shape.bitCount = static_cast<uint8_t>(bitCount);
    for (int i = 0; i < 256; ++i)
        shape.palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i)};
    char header[160];
    std::snprintf(header, sizeof header, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
                  width, height);
    started = true;
    if (!file.OpenForSafeSave(path.c_str()) || !file.Write(header, static_cast<DWORD>(std::strlen(header))))
        return Failed();
    rowBytes = static_cast<size_t>(width) * 3;
    rowsPerBlock = std::max<size_t>(1, (1u << 20) / rowBytes);
    block.resize(rowBytes * rowsPerBlock);
    return true;
}

bool PamRowWriter::Row(const BYTE* row)
{
    ConvertRow(shape, row, block.data() + filled * rowBytes);
    if (++filled == rowsPerBlock && !Flush())
        return Failed();
    return true;
}

bool PamRowWriter::Flush()
{
    const bool written = filled == 0 || file.Write(block.data(), static_cast<DWORD>(rowBytes * filled));
    filled = 0;
    return written;
}
