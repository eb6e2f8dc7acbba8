#pragma once
// Wavefront RLA pictures: a 740-byte big-endian header, a table of scanline offsets from the bottom
// row, and per scanline each channel run-length coded. One to three colour channels and a matte
// channel of 8 bits. Read only; known by the extension alone.
#include "imagefile/NImageFile.h"

class ByteReader;

class NImageFileRLA : public NImageFile
{
public:
    // The flags change nothing. One channel gives 8 bits with an inverted grey palette, three 24,
    // three and a matte 32 with the matte as alpha. Result 0, 103, 203 (two channels in all, which
    // no pixel layout holds), 204 (an active window of no width or height), 206 (a picture beyond
    // the decoding limit), 300, 401 (bits per channel other than 8) or 403. Scanlines that the
    // data does not hold stay black.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};
