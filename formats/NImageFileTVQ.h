#pragma once
// The layered document "TVQDOC" as an image format: a load gives the document's picture (its
// preview for thumbnails) and, when the load options carry an object list, its drawing objects;
// a save writes the picture, a preview, the XMP and EXIF metadata and the save options' objects.
#include "imagefile/NImageFile.h"

class NImageFileTVQ : public NImageFile
{
public:
    // A full load with an object list in the load options fills it; any other load reads the
    // objects into a list of its own, a thumbnail only the preview. The document reader's result:
    // 0, 103, 200, 204, 300 or 302.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // 400 without a valid picture, 405 without an object list in the save options (nothing is
    // written), else the document writer's result: 0, 104, 300 or 301.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;
};

// The preview stored when the save options have none: the picture scaled to touch a 500 x 500
// box, small pictures enlarged; each side at least 1.
void TvqPreviewSize(int width, int height, int& previewWidth, int& previewHeight);
