#pragma once
// What a HEIF file declares of its primary item, read from the boxes of its "meta" box without
// decoding anything: the item's type, and for a grid or overlay the output size that the decoder
// would allocate, the tiles it would decode and their sizes. The HEIC reader compares these with
// the picture limit before libheif is asked for pixels.
#include <cstddef>
#include <cstdint>

struct HeifPrimaryLayout
{
    char type[5] = {};          // the item type: "hvc1", "grid", "iovl"...
    uint32_t outputWidth = 0;   // grid and overlay: the size their data declares
    uint32_t outputHeight = 0;
    uint32_t rows = 0;          // grid: rows and columns of tiles
    uint32_t columns = 0;
    uint32_t tileCount = 0;     // grid: the items its "dimg" reference names
    uint32_t tileWidth = 0;     // grid: the size of the first tile ("ispe"), 0 when it has none
    uint32_t tileHeight = 0;
    bool tilesAlike = true;     // grid: every tile has a size property, the first one's
};

// Fills the layout of the primary item; false when the boxes that name it cannot be read (the
// file is then left to the library to judge), or when it is a grid or overlay whose data does
// not lie whole within its box (type then tells which: such a file is damaged). Never reads
// outside the bytes.
bool ReadHeifPrimaryLayout(const uint8_t* data, size_t size, HeifPrimaryLayout& layout);

// True when a grid or overlay declared so may be decoded: its output within the picture limit at
// 32 bits; for a grid, as many tiles as rows x columns, all of one size within the limit, covering
// the output with no tile wholly outside it, and all the tiles together within the limit too.
// Other item types are not judged here (true).
bool HeifLayoutFitsLimits(const HeifPrimaryLayout& layout);

// True for the item types made from other items: grids and overlays.
bool IsDerivedHeifItem(const char* type);
