#pragma once
// Two readers of Interchange File Format pictures. NImageFileIFF reads Amiga ILBM pictures (1 to 8
// and 24 bit planes, plain or ByteRun1-coded) and chunky pictures of any other form type.
// NImageFileIFF2 reads Maya images: 32-bit-aligned chunks, RGB or RGBA tiles, raw or run-length
// coded. Neither writes.
#include "imagefile/NImageFile.h"

#include <cstdint>

class ByteReader;

class NImageFileIFF : public NImageFile
{
public:
    // The flags change nothing. Result 0, 103, 200 (not an IFF file), 203 (plane counts other than
    // 1 to 8 and 24 in planar form, or a chunky depth other than 1, 4 and 8), 204 (a BODY before
    // the BMHD, or a side of 0), 206 (a picture beyond the decoding limit), 403, or 404 (no BODY reached). A
    // mask plane is passed over; rows that the data does not hold stay black.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};

// Where the pixels of one Maya tile go: tile pixel (x, y), counted from the tile's bottom left,
// lands on image pixel (x1 + x, y1 + y) from the bottom; parts outside the image are dropped.
struct MayaTile
{
    uint32_t x1 = 0;
    uint32_t y1 = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
};

// Raw tile pixels: channels bytes each, stored alpha, blue, green, red (alpha only with four
// channels), placed reversed into the image's pixel.
void ReadMayaRawTile(ByteReader& in, const MayaTile& tile, NImage& picture);
// Run-length tile pixels within length bytes: one plane of width x height bytes per channel, each
// coded in runs (a byte b: (b & 0x7F) + 1 copies of the next byte when bit 7 is set, else as many
// literal bytes); the first plane is the last byte of a pixel. A run that would pass its plane's
// end is cut there and ends the plane.
void DecodeMayaRleTile(ByteReader& in, uint64_t length, const MayaTile& tile, NImage& picture);

class NImageFileIFF2 : public NImageFile
{
public:
    // The flags change nothing. Result 0, 103, 200 (not a CIMG group), 203 (a compression above 1,
    // or channels other than RGB and RGBA), 204 (no TBHD header), 206, 402 (a tile chunk that is
    // neither RGBA nor ZBUF, or whose corners are reversed or whose size is below its corners),
    // 403, or 404 (no TBMP group). Tiles that the data does not hold leave the picture black.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};
