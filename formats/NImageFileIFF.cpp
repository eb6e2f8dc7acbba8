#include "formats/NImageFileIFF.h"

#include "base/NFile.h"
#include "formats/ByteReader.h"
#include "formats/Palette.h"
#include "formats/Rle.h"
#include "formats/RowWriters.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

bool Is(const char* id, const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

struct IlbmHeader
{
    WORD width = 0;
    WORD height = 0;
    int planes = 0;
    bool mask = false;
    bool compressed = false;
};

IlbmHeader ReadBitmapHeader(ByteReader& in)
{
    IlbmHeader h;
    h.width = in.BE16();
    h.height = in.BE16();
    in.Skip(4); // position
    h.planes = in.U8();
    // Masking 1: a mask plane follows the picture's planes in every row.
    h.mask = in.U8() == 1;
    h.compressed = in.U8() != 0;
    return h;
}

// The depth of the picture, or 0 for plane counts that have no conversion.
int IlbmDepth(const IlbmHeader& h, bool planar)
{
    if (planar)
    {
        if (h.planes == 1 || h.planes == 24)
            return h.planes;
        if (h.planes >= 2 && h.planes <= 4)
            return 4;
        if (h.planes >= 5 && h.planes <= 8)
            return 8;
        return 0;
    }
    // Chunky rows are copied as they are, so only the depths of the image layout.
    return h.planes == 1 || h.planes == 4 || h.planes == 8 ? h.planes : 0;
}
} // namespace

NImageFileResult NImageFileIFF::Load(const WCHAR* path, bool, bool, NImage* target)
{
    SetFileName(path);
    return LoadThroughReader(path, [&](ByteReader& in) { return LoadFrom(in, target); });
}

NImageFileResult NImageFileIFF::LoadFrom(ByteReader& in, NImage* target)
{
    char id[4] = {};
    if (!in.ReadExact(id, 4) || !(Is(id, "FORM") || Is(id, "LIST") || Is(id, "CAT ")))
        return kImageFileFormatWrongId;
    in.Skip(4);
    char formType[4] = {};
    in.Read(formType, 4);
    const bool planar = Is(formType, "ILBM");
    IlbmHeader h;
    bool haveHeader = false;
    RgbPalette palette{};
    for (;;)
    {
        char chunk[4] = {};
        const bool whole = in.ReadExact(chunk, 4);
        const uint32_t size = in.BE32();
        if (!whole || size == 0 || in.Truncated())
        {
            bytesRead = in.Position();
            return kImageFileImageDecodeFailed;
        }
        const uint64_t data = in.Position();
        if (Is(chunk, "BMHD"))
        {
            h = ReadBitmapHeader(in);
            haveHeader = true;
        }
        else if (Is(chunk, "CMAP"))
        {
            if (!in.ReadExact(palette.data(), std::min<size_t>(size, palette.size())))
            {
                bytesRead = in.Position();
                return kImageFileImageDecodeFailed;
            }
        }
        else if (Is(chunk, "BODY"))
            break;
        in.Seek(data + size + (size & 1));
    }
    if (!haveHeader || h.width == 0 || h.height == 0)
        return kImageFileFormatInvalid;
    const int depth = IlbmDepth(h, planar);
    if (depth == 0)
        return kImageFileFormatCompressionNotSupported;
    if (!FitsDecodeLimits(h.width, h.height, depth))
        return kImageFileFormatSubfeatureNotSupported;
    NImage& picture = target ? *target : image;
    if (!picture.Create(h.width, h.height, depth, 0, depth <= 8 ? palette.data() : nullptr))
        return kImageFileImageCreationFailed;

    const size_t width = h.width;
    const size_t planeBytes = (width + 15) / 16 * 2;
    const size_t rowBytes = planar ? planeBytes * size_t(h.planes + (h.mask ? 1 : 0))
                                   : ((width * size_t(h.planes) + 7) / 8 + 1) & ~size_t(1);
    const size_t imageRowBytes = (width * size_t(depth) + 7) / 8;
    std::vector<BYTE> row(rowBytes);
    std::vector<BYTE> indexes(width);
    for (int r = picture.height - 1; r >= 0; --r)
    {
        std::fill(row.begin(), row.end(), 0);
        const size_t got =
            h.compressed ? DecodePackBitsRow(in, row.data(), rowBytes) : in.Read(row.data(), rowBytes);
        BYTE* out = picture.Row(r);
        if (!planar || h.planes == 1)
            std::memcpy(out, row.data(), std::min(rowBytes, imageRowBytes));
        else if (h.planes == 24)
            PlanesToBgr(row.data(), planeBytes, width, out);
        else
        {
            PlanesToIndexes(row.data(), planeBytes, h.planes, width, false, indexes.data());
            PackIndexRow(indexes.data(), width, depth, out);
        }
        if (got < rowBytes)
            break;
    }
    bytesRead = in.Position();
    originalWidth = picture.width;
    originalHeight = picture.height;
    return kImageFileNoError;
}

NImageFileType NImageFileIFF::GetFileType() const
{
    return kFileTypeIFF;
}

namespace
{
struct MayaChunk
{
    uint64_t start = 0;
    char id[4] = {};
    uint32_t size = 0;
    char type[4] = {}; // groups only
    bool IsGroup() const { return Is(id, "FOR4"); }
    // Plain chunks and groups alike end 8 bytes after their start plus their size, on 4 bytes.
    uint64_t End() const { return (start + 8 + uint64_t(size) + 3) & ~uint64_t(3); }
};

bool ReadChunkHeader(ByteReader& in, MayaChunk& chunk)
{
    chunk.start = in.Position();
    if (!in.ReadExact(chunk.id, 4))
        return false;
    chunk.size = in.BE32();
    if (chunk.IsGroup())
        in.Read(chunk.type, 4);
    return !in.Truncated();
}

// Passes over chunks (groups whole) until the test takes one; false at the end of the data.
template <typename Test> bool FindChunk(ByteReader& in, MayaChunk& chunk, Test wanted)
{
    while (ReadChunkHeader(in, chunk))
    {
        if (wanted(chunk))
            return true;
        if (!in.Seek(chunk.End()))
            return false;
    }
    return false;
}

// The byte of the image pixel where tile pixel p of channel k goes, or null outside the image.
BYTE* TileByte(NImage& picture, const MayaTile& tile, uint64_t p, int k)
{
    const uint64_t x = tile.x1 + p % tile.width;
    const uint64_t y = tile.y1 + p / tile.width;
    if (x >= uint64_t(picture.width) || y >= uint64_t(picture.height))
        return nullptr;
    return picture.Row(int(y)) + x * uint64_t(tile.channels) + uint64_t(tile.channels - 1 - k);
}
} // namespace

void ReadMayaRawTile(ByteReader& in, const MayaTile& tile, NImage& picture)
{
    const uint64_t count = uint64_t(tile.width) * tile.height;
    BYTE pixel[4];
    const size_t size = size_t(tile.channels);
    for (uint64_t p = 0; p < count && in.ReadExact(pixel, size); ++p)
        for (int k = 0; k < tile.channels; ++k)
            if (BYTE* to = TileByte(picture, tile, p, k))
                *to = pixel[k];
}

void DecodeMayaRleTile(ByteReader& in, uint64_t length, const MayaTile& tile, NImage& picture)
{
    const uint64_t end = in.Position() + length;
    const uint64_t count = uint64_t(tile.width) * tile.height;
    for (int plane = 0; plane < tile.channels; ++plane)
    {
        // Plane k goes where the k-th byte of a raw pixel goes: the first plane is the last byte.
        const int k = plane;
        uint64_t p = 0;
        while (p < count && in.Position() < end)
        {
            const int header = in.NextByte();
            if (header < 0)
                return;
            const uint64_t n = uint64_t(header & 0x7F) + 1;
            const uint64_t kept = std::min(n, count - p);
            if (header & 0x80)
            {
                const int value = in.NextByte();
                if (value < 0)
                    return;
                for (uint64_t i = 0; i < kept; ++i, ++p)
                    if (BYTE* to = TileByte(picture, tile, p, k))
                        *to = BYTE(value);
            }
            else
            {
                for (uint64_t i = 0; i < kept; ++i, ++p)
                {
                    const int value = in.NextByte();
                    if (value < 0)
                        return;
                    if (BYTE* to = TileByte(picture, tile, p, k))
                        *to = BYTE(value);
                }
                in.Skip(n - kept);
            }
            if (kept < n)
                break;
        }
    }
}

NImageFileResult NImageFileIFF2::Load(const WCHAR* path, bool, bool, NImage* target)
{
    SetFileName(path);
    return LoadThroughReader(path, [&](ByteReader& in) { return LoadFrom(in, target); });
}

NImageFileResult NImageFileIFF2::LoadFrom(ByteReader& in, NImage* target)
{
    MayaChunk chunk;
    if (!ReadChunkHeader(in, chunk) || !chunk.IsGroup() || !Is(chunk.type, "CIMG"))
        return kImageFileFormatWrongId;
    if (!FindChunk(in, chunk, [](const MayaChunk& c) { return Is(c.id, "TBHD"); }))
    {
        bytesRead = in.Position();
        return kImageFileFormatInvalid;
    }
    const uint32_t width = in.BE32();
    const uint32_t height = in.BE32();
    in.Skip(4); // pixel aspect
    const uint32_t flags = in.BE32();
    in.Skip(2); // bytes per channel
    const WORD tiles = in.BE16();
    const uint32_t compression = in.BE32();
    in.Seek(chunk.End());
    if (compression >= 2)
        return kImageFileFormatCompressionNotSupported;
    const int channels = 3 * int(flags & 1) + int((flags >> 1) & 1);
    // Neither colour nor alpha, or alpha alone, has no picture layout.
    if (channels != 3 && channels != 4)
        return kImageFileFormatCompressionNotSupported;
    if (!FitsDecodeLimits(width, height, 8 * channels))
        return kImageFileFormatSubfeatureNotSupported;
    NImage& picture = target ? *target : image;
    if (!picture.Create(int(width), int(height), 8 * channels, 0))
        return kImageFileImageCreationFailed;
    if (!FindChunk(in, chunk, [](const MayaChunk& c) { return c.IsGroup() && Is(c.type, "TBMP"); }))
    {
        bytesRead = in.Position();
        return kImageFileImageDecodeFailed;
    }
    unsigned colourTiles = tiles;
    unsigned depthTiles = (flags & 4) ? tiles : 0;
    while (colourTiles + depthTiles > 0 && ReadChunkHeader(in, chunk))
    {
        const bool colour = Is(chunk.id, "RGBA");
        if (!colour && !Is(chunk.id, "ZBUF"))
            return kImageFileImageWrongFormat;
        MayaTile tile;
        tile.x1 = in.BE16();
        tile.y1 = in.BE16();
        const WORD x2 = in.BE16();
        const WORD y2 = in.BE16();
        // Reversed corners or a chunk shorter than its corners have no pixels to place.
        if (x2 < tile.x1 || y2 < tile.y1 || chunk.size < 8)
            return kImageFileImageWrongFormat;
        tile.width = uint32_t(x2) - tile.x1 + 1;
        tile.height = uint32_t(y2) - tile.y1 + 1;
        tile.channels = channels;
        if (colour && colourTiles > 0)
        {
            if (uint64_t(chunk.size) >= uint64_t(tile.width) * tile.height * uint64_t(channels) + 8)
                ReadMayaRawTile(in, tile, picture);
            else
                DecodeMayaRleTile(in, chunk.size - 8, tile, picture);
            --colourTiles;
        }
        else if (!colour && depthTiles > 0)
            --depthTiles;
        if (!in.Seek(chunk.End()))
            break;
    }
    bytesRead = in.Position();
    picture.SwapRedBlue();
    originalWidth = picture.width;
    originalHeight = picture.height;
    return kImageFileNoError;
}

NImageFileType NImageFileIFF2::GetFileType() const
{
    return kFileTypeIFF2;
}
