#pragma once
// MacPaint pictures: 576 x 720 pixels of one bit, 720 PackBits-coded rows after the 512-byte
// header, with or without a MacBinary header of 128 bytes before it. Read only; known by the
// extension alone.
#include "imagefile/NImageFile.h"

class ByteReader;

class NImageFileMAC : public NImageFile
{
public:
    // The flags change nothing; the text from byte 1 becomes the metadata comment. Result 0, 103,
    // 204 (fewer than 69 bytes) or 403. Rows that the data does not hold stay white.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};
