#pragma once
// PhotoCD image packs: the Base picture (768 x 512), or Base/16 (192 x 128) for thumbnails, stored
// as pairs of luma rows with their shared chroma row, turned into 24-bit colour and set upright by
// the pack's orientation code. Read only.
#include "imagefile/NImageFile.h"

#include <cstdint>

class ByteReader;

class NImageFilePCD : public NImageFile
{
public:
    // The file's picture size is always that of Base (512 x 768 when turned). Result 0, 103, 200
    // (no "PCD_IPI" at 2048) or 403; rows that the data does not hold stay black.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, bool thumbnail, NImage* target);
    NImageFileType GetFileType() const override;

    // Blue, green, red of one luma sample and the pixel's two chroma samples as stored.
    static void ToBgr(int luma, int chroma1, int chroma2, BYTE* out);
};
