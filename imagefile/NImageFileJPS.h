#pragma once
// The side-by-side stereo JPEG class (read only). A full load splits the picture into its two
// halves and holds them as a two-frame animation stacked in one image: frame 0 is the right half,
// frame 1 the left half, 250 ms each. A thumbnail or first-frame load gives the whole picture.
#include "imagefile/NPagedImageFile.h"

class NImageFileJPS : public NPagedImageFile
{
public:
    // Result kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId (no JPEG at the start),
    // kImageFileFormatSubfeatureNotSupported (a picture too large to hold), kImageFileImageCreationFailed or
    // kImageFileImageDecodeFailed.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileType GetFileType() const override;
    // Answers multiPage, as IsMultiPage does: the views are the file's only frames. The page index
    // is kept for the caller; a load always reads both views.
    bool IsAnimation() const override;
};

// The thumbnail and first-frame road of the stereo classes: the first JPEG stream of the file
// (an FF D8 FF in its first 102400 bytes) as it is (scaled down for a thumbnail), into the target
// or the file's own image, with its size and the bytes read. Result kImageFileNoError,
// kImageFileFailedOpenRead, kImageFileFormatWrongId, kImageFileFormatSubfeatureNotSupported,
// kImageFileImageCreationFailed or kImageFileImageDecodeFailed.
NImageFileResult LoadFirstStereoView(NImageFile& file, const WCHAR* path, NImage* target, bool thumbnail);
