#pragma once
// The JPEG XL format class on libjxl and its parallel runners: a codestream or container read into
// a 24-bit or 32-bit image with its "Exif" and "xml " boxes, and images written lossy by quality or
// lossless with those boxes. The library's failures come back as result codes.
#include "imagefile/NImageFile.h"

#include <cstddef>
#include <vector>

class NImageFileJXL : public NImageFile
{
public:
    // Result kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId,
    // kImageFileFormatInitialization, kImageFileFormatSubfeatureNotSupported (a picture too large to hold),
    // kImageFileMemoryAllocationFailed, kImageFileMemoryInsufficient, kImageFileImageNotValid (no picture in
    // the file), kImageFileImageCreationFailed, kImageFileImageDecodeFailed or
    // kImageFileImageDecodeConfiguration (the file ends early).
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // Result kImageFileNoError, kImageFileFailedOpenWrite (the file could not be written in full),
    // kImageFileFormatInitialization, kImageFileImageNotValid or kImageFileImageEncodeFailed. The picture is
    // left as it was; the metadata's EXIF block becomes the one written.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The same reading over bytes in memory (the file's size is then the byte count).
    NImageFileResult LoadFromMemory(const BYTE* data, size_t size, NImage* target);

    // Enters the reader that gives the desktop's view of a JPEG XL file (its EXIF box) with the
    // shell property store; done with the built-in formats at start-up.
    static void RegisterShellPropertyReader();
};

// The complete content of the file's first box of the four-character type (decompressed when it
// is a "brob" box); false when there is none, it is cut short or it is larger than metadata can be.
bool FindJxlBox(const BYTE* data, size_t size, std::vector<BYTE>& box, const char* type);

// The metadata's EXIF block and XMP packet from the file's "Exif" and "xml " boxes; what the file
// lacks stays as it was.
void ReadJxlMetadata(NImageMetadata& metadata, const BYTE* data, size_t size);

// Only the EXIF block of the file, without decoding the picture. Result kImageFileNoError,
// kImageFileNotFound (no path or metadata), kImageFileFailedOpenRead, kImageFileFormatInitialization,
// kImageFileFormatWrongId, kImageFileMemoryAllocationFailed or kImageFileImageDecodeFailed (no EXIF box, or
// the decoder fails).
NImageFileResult ReadJxlExif(const WCHAR* path, NImageMetadata* metadata);
