#include "imagefile/PngExifChunk.h"

#include <zlib.h>

#include <algorithm>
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

std::vector<BYTE> MakeChunk(const char* type, const std::vector<BYTE>& data)
{
    std::vector<BYTE> chunk;
    PutChunkBE32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    PutChunkBE32(chunk, static_cast<uint32_t>(crc));
    return chunk;
}

bool IsTextChunk(const PngChunkView& chunk)
{
    return IsType(chunk, "tEXt") || IsType(chunk, "zTXt") || IsType(chunk, "iTXt");
}

// A text chunk whose keyword (up to its zero) names a comment.
bool IsCommentChunk(const PngChunkView& chunk)
{
    if (!IsTextChunk(chunk))
        return false;
    const char* data = reinterpret_cast<const char*>(chunk.data);
    const size_t keyword = strnlen(data, chunk.length);
    return (keyword == 7 && std::memcmp(data, "Comment", 7) == 0) ||
           (keyword == 11 && std::memcmp(data, "Description", 11) == 0);
}

std::vector<BYTE> CommentChunk(const char* utf8)
{
    const size_t length = std::strlen(utf8);
    const bool ascii = std::all_of(utf8, utf8 + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::vector<BYTE> data{'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    if (!ascii)
        // Not compressed, no language tag, no translated keyword.
        data.insert(data.end(), {0, 0, 0, 0});
    data.insert(data.end(), utf8, utf8 + length);
    return MakeChunk(ascii ? "tEXt" : "iTXt", data);
}

} // namespace

bool ReplacePngCommentChunk(const BYTE* png, size_t size, const char* utf8, std::vector<BYTE>& out)
{
    out.clear();
    if (!HasSignature(png, size) || (utf8 && std::strlen(utf8) > kPngMaxChunk - 16))
        return false;
    const std::vector<BYTE> comment = utf8 ? CommentChunk(utf8) : std::vector<BYTE>();
    out.assign(png, png + 8);
    bool placed = !utf8, imageData = false;
    size_t copied = 8;
    PngChunkView chunk;
    for (size_t pos = 8; ChunkAt(png, size, pos, chunk); pos = chunk.end)
    {
        copied = chunk.end;
        if (IsType(chunk, "IDAT"))
            imageData = true;
        if (!placed && (IsTextChunk(chunk) || IsType(chunk, "IDAT")))
        {
            out.insert(out.end(), comment.begin(), comment.end());
            placed = true;
        }
        if (!IsCommentChunk(chunk))
            out.insert(out.end(), png + chunk.start, png + chunk.end);
        if (IsType(chunk, "IEND"))
            break;
    }
    if (!imageData || !placed)
    {
        out.clear();
        return false;
    }
    out.insert(out.end(), png + copied, png + size);
    return true;
}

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
