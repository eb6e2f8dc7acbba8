#pragma once
// PPP pictures: written and read in the binary form (a 15-byte little-endian header and the 24-bit
// rows, bottom row first, compressed with zlib), and read in the older text form whose first
// word is "Punk" (decimal numbers, plain or in run-length groups, with "#" comments).
#include "imagefile/NImageFile.h"

#include <cstdint>

class ByteReader;

class NImageFilePPP : public NImageFile
{
public:
    // The flags change nothing. Result 0, 103, 200 (neither form), 204 (a side of 0, or a raw
    // size other than the picture's rows), 206 (a picture beyond the decoding limit), 300, 302 (zlib
    // data that does not expand to the rows) or 403.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    // The text form. Pixels that the text does not reach stay black. Result 0, 200, 206 or 403.
    NImageFileResult LoadText(ByteReader& in, NImage* target);
    // The metadata is not written. Result 0, 104 (the file cannot be created or written), 205 (a
    // side beyond 65535), 300, 301 or 400.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The next number of the text form: white space and comments from "#" to the end of the line
    // passed over, the first character taken as a digit whatever it is, then digits while they
    // come, comments between them skipped. -1 at the end of the data, where no number begins.
    static int64_t ReadNumber(ByteReader& in);
};
