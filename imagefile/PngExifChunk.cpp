#include "imagefile/PngExifChunk.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace
{

constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kPngMaxChunk = 0x7FFFFFFF;

uint32_t ChunkBE32(const BYTE* at)
{
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

void PutChunkBE32(std::vector<BYTE>& out, uint32_t value)
{
    out.push_back(static_cast<BYTE>(value >> 24));
    out.push_back(static_cast<BYTE>(value >> 16));
    out.push_back(static_cast<BYTE>(value >> 8));
    out.push_back(static_cast<BYTE>(value));
}

struct PngChunkView
{
    size_t start = 0; // of its length field
    size_t end = 0;   // after its CRC
    const BYTE* type = nullptr;
    const BYTE* data = nullptr;
    uint32_t length = 0;
};

// The chunk at pos, false when it does not fit in the bytes.
bool ChunkAt(const BYTE* png, size_t size, size_t pos, PngChunkView& chunk)
{
    if (pos > size || size - pos < 12)
        return false;
    const uint32_t length = ChunkBE32(png + pos);
    if (length > kPngMaxChunk || size - pos - 12 < length)
        return false;
    chunk.start = pos;
    chunk.length = length;
    chunk.type = png + pos + 4;
    chunk.data = png + pos + 8;
    chunk.end = pos + 12 + length;
    return true;
}

bool IsType(const PngChunkView& chunk, const char* type)
{
    return std::memcmp(chunk.type, type, 4) == 0;
}

bool HasSignature(const BYTE* png, size_t size)
{
    return png && size >= 8 && std::memcmp(png, kPngSignature, 8) == 0;
}

} // namespace

bool ReadPngExifChunk(const BYTE* png, size_t size, std::vector<BYTE>& tiff)
{
    tiff.clear();
    if (!HasSignature(png, size))
        return false;
    PngChunkView chunk;
    for (size_t pos = 8; ChunkAt(png, size, pos, chunk); pos = chunk.end)
    {
        if (IsType(chunk, "IDAT") || IsType(chunk, "IEND"))
            return false;
        if (IsType(chunk, "eXIf"))
        {
            tiff.assign(chunk.data, chunk.data + chunk.length);
            return true;
        }
    }
    return false;
}

bool ReplacePngExifChunk(const BYTE* png, size_t size, const BYTE* tiff, size_t tiffSize, std::vector<BYTE>& out)
{
    out.clear();
    if (!HasSignature(png, size) || !tiff || tiffSize == 0 || tiffSize > kPngMaxChunk)
        return false;
    std::vector<BYTE> exif;
    PutChunkBE32(exif, static_cast<uint32_t>(tiffSize));
    exif.insert(exif.end(), {'e', 'X', 'I', 'f'});
    exif.insert(exif.end(), tiff, tiff + tiffSize);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, exif.data() + 4, static_cast<uInt>(exif.size() - 4));
    PutChunkBE32(exif, static_cast<uint32_t>(crc));

    out.assign(png, png + 8);
    bool placed = false;
    size_t copied = 8;
    PngChunkView chunk;
    for (size_t pos = 8; ChunkAt(png, size, pos, chunk); pos = chunk.end)
    {
        copied = chunk.end;
        if (IsType(chunk, "eXIf"))
        {
            if (!placed)
                out.insert(out.end(), exif.begin(), exif.end());
            placed = true;
            continue;
        }
        if (IsType(chunk, "IDAT") && !placed)
        {
            out.insert(out.end(), exif.begin(), exif.end());
            placed = true;
        }
        out.insert(out.end(), png + chunk.start, png + chunk.end);
        if (IsType(chunk, "IEND"))
            break;
    }
    if (!placed)
    {
        out.clear();
        return false;
    }
    // Bytes after the last whole chunk stay as they were.
    out.insert(out.end(), png + copied, png + size);
    return true;
}
