#pragma once
// Four small read-only formats: slow-scan television frames (HRZ), wireless bitmaps (WBMP), X
// bitmaps written as C source (XBM) and the 100 x 100 preview of Zebra metafiles (ZBR).
#include "imagefile/NImageFile.h"

#include <cstdint>

class ByteReader;

class NImageFileHRZ : public NImageFile
{
public:
    // 256 x 240 at 24 bits; rows the file does not hold stay black. Result 0, 103 or 403.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileType GetFileType() const override;
};

class NImageFileWBMP : public NImageFile
{
public:
    // Type 0 only, 1 bit, black and white. Result 0, 103, 200 (another type), 204 (a side of 0),
    // 206 (a picture beyond the decoding limit) or 403; rows the file does not hold stay white.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};

class NImageFileXBM : public NImageFile
{
public:
    // 1 bit, white and black. Result 0, 103, 204 (no size or item type before the data, or no
    // data), 206 or 403; pixels the text does not hold stay white.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};

class NImageFileZBR : public NImageFile
{
public:
    // The preview, 100 x 100 at 4 bits; the description becomes the metadata comment. Result 0,
    // 103, 200 (not the magic), 403 or 404 (a version above 4 or a preview that is not whole).
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};

// 7 bits a byte, most significant group first, bit 7 set on every byte but the last; what was
// gathered at the end of the data. Values beyond 32 bits keep their low 32.
uint32_t ReadWbmpInteger(ByteReader& in);
// The next number of an XBM text: decimal, octal after a leading zero, hexadecimal after "0x";
// comments and other characters before it are passed over; 0 at the end of the data.
uint32_t ReadXbmNumber(ByteReader& in);
