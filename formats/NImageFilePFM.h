#pragma once
// Portable float maps, colour ("PF") or grey ("Pf"), tone-mapped to 8 bits a channel. Read only.
#include "imagefile/NImageFile.h"

class ByteReader;

class NImageFilePFM : public NImageFile
{
public:
    // The flags change nothing; loadOptions.hdrExposure steers the tone map and the picture is
    // first filled with loadOptions.backgroundColor. Result 0, 103, 200, 205 (a malformed header,
    // a side of 0 or a scale factor of 0), 206 (a picture beyond the decoding limit) or 403. Rows
    // that the data does not hold keep the fill.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
    bool IsHighDynamicRange() const override;

    // One sample, divided by the scale already, as an 8-bit value.
    static BYTE ToneMap(float sample, int exposure);
};
