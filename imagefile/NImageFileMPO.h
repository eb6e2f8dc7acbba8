#pragma once
// The multi-picture JPEG class (read only): every complete JPEG image found in the file becomes
// one frame of an animation stacked in one image, 250 ms each. Frame i is the image n - 1 - i of
// the file (the first image lies in the top rows), so a stereo pair shows its second view first.
// A thumbnail or first-frame load gives the file's first image as it is.
#include "imagefile/NPagedImageFile.h"

class NImageFileMPO : public NPagedImageFile
{
public:
    // Result kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId (no JPEG image header in
    // the file), kImageFileFormatInitialization (none of them decodes),
    // kImageFileFormatSubfeatureNotSupported, kImageFileMemoryAllocationFailed (the file does not fit in
    // memory), kImageFileImageCreationFailed or kImageFileImageDecodeFailed.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileType GetFileType() const override;
    // Answers multiPage, as IsMultiPage does: the images are the file's only frames. The page
    // index is kept for the caller; a load always reads every image.
    bool IsAnimation() const override;
};
