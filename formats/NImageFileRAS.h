#pragma once
// Sun raster files of 1, 8, 24 and 32 bits a pixel, uncompressed or with the format's byte-wise
// run-length coding, read and written. Every row is padded to an even number of bytes, as the
// format's other readers and writers have it, also 24-bit rows of an odd width.
#include "formats/Rle.h"
#include "imagefile/NImageFile.h"

class ByteReader;

class NImageFileRAS : public NImageFile
{
public:
    // The flags change nothing. Result 0, 103, 200 (not the Sun raster magic), 202 (a type above
    // 5 or a colour-map type other than 0 and 1 with a map), 204 (a colour map that cannot be
    // read), 206 (a picture beyond the decoding limit), 401 (a depth other than 1, 8, 24 and 32)
    // or 403. A file that ends early keeps what arrived; the rest stays black.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    // Run-length coded unless saveOptions.spareFlag, the Sun raster compression flag, is 0; 1-bit
    // pictures are always written uncompressed. 1, 8 and 32 bits keep their depth, the others are
    // written with 24. The metadata is not written. Result 0, 104, 300 or 400.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The run-length state of the load or save in progress: the data of a picture is one stream.
    SunRunState runState;
};
