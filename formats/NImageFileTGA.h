#pragma once
// Truevision TGA: colour-mapped, true-colour and grey pictures (image types 1 to 3) and their
// run-length forms (9 to 11) read at 1, 8, 15, 16, 24 and 32 bits in either row and column
// order; written plain or run-length coded as the save options ask.
#include "formats/Rle.h"
#include "imagefile/NImageFile.h"

class ByteReader;

class NImageFileTGA : public NImageFile
{
public:
    // The flags change nothing. Result 0, 103, 200 (an image type outside 1-3 and 9-11), 204 (a
    // pixel depth, side or colour-map entry size outside the limits), 206 (a picture beyond the
    // decoding limit) or 403. A file that ends early keeps the rows read; the others stay black.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // The same over bytes from their first one (a file, or a picture from the program's
    // resources); the file name is left as it is.
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    // Run-length packets when saveOptions.tgaRle is set, except for 1-bit pictures, which are
    // always written plain. The metadata is not written. Result 0, 104 (the file cannot be
    // created or written) or 400.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The run-length state of the load in progress, cleared at the start of each load.
    TgaRunState runState;
};
