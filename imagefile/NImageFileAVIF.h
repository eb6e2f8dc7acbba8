#pragma once
// The AVIF format class on libavif (AV1 through dav1d): stills and image sequences read into a
// 24-bit or 32-bit image (a sequence as frames stacked in one image, frame 0 in the lowest rows,
// at most 120000 rows), with the file's EXIF and XMP. The class does not write. The library's
// failures come back as result codes.
#include "imagefile/NPagedImageFile.h"

#include <cstddef>

class NImageFileAVIF : public NPagedImageFile
{
public:
    // The thumbnail and first-frame flags both limit a sequence to its first image. Result
    // kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId, kImageFileFormatInitialization
    // (the container cannot be parsed), kImageFileFormatSubfeatureNotSupported (a picture too large to
    // hold), kImageFileMemoryAllocationFailed, kImageFileImageCreationFailed or kImageFileImageDecodeFailed.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileType GetFileType() const override;
    // The page index is not clamped: the frames are all in the image.
    bool IsAnimation() const override;

    // The same reading over bytes in memory (the file's size is then the byte count).
    NImageFileResult LoadFromMemory(const BYTE* data, size_t size, bool thumbnail, bool firstFrameOnly,
                                    NImage* target);

    // Enters the reader that gives the desktop's view of an AVIF file (its EXIF item) with the shell
    // property store; done with the built-in formats at start-up.
    static void RegisterShellPropertyReader();
};
