#pragma once
// The SVG format class on librsvg and cairo: a document rendered once into a 32-bit picture 3840
// pixels wide (500 for a thumbnail, or the document's own width when that is larger), reduced to
// 24 bits when nothing in it is visible. The class does not write. A document reaches only files
// in its own folder and below, and never the network (the library's rules for references).
#include "imagefile/NImageFile.h"

#include <cstddef>

class NImageFileSVG : public NImageFile
{
public:
    // Result kImageFileNoError, kImageFileFormatInitialization (no document: missing, unreadable or
    // not SVG, or beyond the XML parser's limits), kImageFileFormatSubfeatureNotSupported (a render
    // size beyond the picture limits), kImageFileImageCreationFailed or kImageFileImageDecodeFailed
    // (nothing to render, an empty or unknown intrinsic size). The first-frame flag has no effect.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileType GetFileType() const override;

    // The same rendering of a document in memory, which may refer to data: URLs only.
    NImageFileResult LoadFromMemory(const BYTE* data, size_t size, bool thumbnail, NImage* target);
};
