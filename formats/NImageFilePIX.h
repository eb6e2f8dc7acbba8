#pragma once
// PIX pictures: run-length rows of 8 or 24 bits, read; written always with 24 bits.
#include "imagefile/NImageFile.h"

class ByteReader;

class NImageFilePIX : public NImageFile
{
public:
    // The flags change nothing. Result 0, 103, 200 (an "Esm Software PIX file"), 204 (a side of 0
    // or bits other than 8 and 24), 206 (a picture beyond the decoding limit) or 403. Rows the
    // data does not hold stay black.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    // Packets of up to 255 equal pixels, never across rows; the metadata is not written. Result
    // 0, 104, 205 (a side beyond 65535), 300 or 400.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;
};
