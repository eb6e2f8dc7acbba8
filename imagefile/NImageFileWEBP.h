#pragma once
// The WebP format class on libwebp: still and animated files (an animation is held as frames
// stacked in one image, frame 0 in the lowest rows), their EXIF and XMP chunks, and still images
// written lossy or lossless through the muxer. The library's failures come back as result codes.
#include "imagefile/NPagedImageFile.h"

class NImageFileWEBP : public NPagedImageFile
{
public:
    // Result kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId,
    // kImageFileFormatInitialization, kImageFileFormatSubfeatureNotSupported (a picture too large to hold),
    // kImageFileMemoryAllocationFailed, kImageFileImageCreationFailed or kImageFileImageDecodeFailed.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // Result kImageFileNoError, kImageFileFailedOpenWrite (the file could not be written in full),
    // kImageFileFormatInitialization, kImageFileImageNotValid or kImageFileImageEncodeFailed. The picture is
    // left as it was; the metadata's EXIF block becomes the one written.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;
    // Answers multiPage, as IsMultiPage does: an animation is the file's only kind of several pictures.
    bool IsAnimation() const override;

    // The same reading over bytes in memory (the file's size is then the byte count).
    NImageFileResult LoadFromMemory(const BYTE* data, size_t size, bool thumbnail, bool firstFrameOnly,
                                    NImage* target);
};
