#pragma once
// Windows and OS/2 bitmaps: read at 1, 2, 4, 8, 16, 24 and 32 bits, uncompressed, run-length
// coded (RLE8, RLE4) or with 16-bit bit fields, under every information-header version; written
// uncompressed with a 40-byte information header at the image's own depth.
#include "imagefile/NImageFile.h"

class ByteReader;

class NImageFileBMP : public NImageFile
{
public:
    // The flags change nothing. Result kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId
    // (no "BM"), kImageFileFormatCompressionNotSupported (a compression other than 0 to 3),
    // kImageFileFormatInvalid (zero planes, or 0 or more than 32 bits a pixel),
    // kImageFileFormatSubfeatureNotSupported (a picture beyond the decoding limit) or
    // kImageFileImageCreationFailed. A file that ends early keeps the rows read so far; the rest stays black.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // The same over bytes from their first one (a file, or a bitmap from the program's resources);
    // the file name is left as it is.
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    // The metadata is not written. Result kImageFileNoError, kImageFileFailedOpenWrite (the file cannot be
    // created or written) or kImageFileImageNotValid.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;
};
