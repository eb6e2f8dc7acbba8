#pragma once
// The JNG format class: a JPEG colour picture with an optional JPEG alpha channel in the MNG
// family's chunks, read through libmng's display engine and written with libjpeg-turbo into
// JDAT and JDAA chunks put through libmng's chunk writer.
#include "imagefile/NImageFile.h"

#include <cstdio>

class NImageFileJNG : public NImageFile
{
public:
    // Result kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId (no JNG signature),
    // kImageFileFormatInitialization, kImageFileImageCreationFailed (the picture cannot be made or is
    // beyond the picture limits) or kImageFileImageDecodeFailed. The flags have no effect.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    // 32-bit pictures keep their alpha as a JPEG stream; others are written as 24-bit colour. The
    // metadata is not written. Result kImageFileNoError, kImageFileError (the file could not be
    // written), kImageFileFormatInitialization (also a JPEG library error),
    // kImageFileMemoryAllocationFailed, kImageFileImageNotValid or kImageFileImageEncodeFailed.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileType GetFileType() const override;

    // The same reading over bytes in memory (for the fuzzer).
    NImageFileResult LoadFromMemory(const BYTE* data, size_t size, NImage* target);

private:
    NImageFileResult LoadFromStream(FILE* file, NImage* target);
};
