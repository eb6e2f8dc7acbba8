#pragma once
// The MNG format class on libmng: an animation read through the library's display engine into
// one image of stacked frames with a delay per frame, animations written page by page or from a
// multi-page GIF (each frame as the rectangle that changed), and a single picture written as PNG.
#include "imagefile/NPagedImageFile.h"

#include <memory>

struct MngIoRecord;
class MngHandle;

class NImageFileMNG : public NPagedImageFile
{
public:
    NImageFileMNG();
    ~NImageFileMNG() override;

    // Result kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId (no MNG signature),
    // kImageFileFormatInitialization, kImageFileMemoryAllocationFailed, kImageFileImageCreationFailed
    // (the stack of frames cannot be made, or is beyond the picture limits) or
    // kImageFileImageDecodeFailed (libmng reported an error; the frames shown until then stay).
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // A multi-page GIF becomes an animation; anything else is written as by Save.
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    // Writes a PNG file whatever the extension. Result kImageFileImageNotValid or the PNG writer's.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileType GetFileType() const override;
    bool IsAnimation() const override;
    // Pages of 1, 4 or 8 bits with their palette, or 24 bits, rows in memory order. Begin: result
    // kImageFileNoError, kImageFileFailedOpenWrite (no path), kImageFileFormatInitialization or
    // kImageFileMemoryAllocationFailed; AddPage: kImageFileNoError, kImageFileImageWrongBpp,
    // kImageFileMemoryAllocationFailed or kImageFileMemoryCompressionFailed; End: kImageFileNoError or
    // kImageFileError (the file could not be written; an existing file stays as it was).
    NImageFileResult BeginMultiPage(const WCHAR* path, NImage* first) override;
    NImageFileResult AddPage(NImage* pageImage) override;
    NImageFileResult EndMultiPage() override;

    // The animation of a multi-page GIF in the stacked layout, its global palette and transparent
    // indexes, each frame after the first as the rectangle that changed. Result kImageFileNoError,
    // kImageFileError, kImageFileFormatInitialization, kImageFileMemoryAllocationFailed,
    // kImageFileMemoryCompressionFailed or kImageFileImageWrongBpp (pages of 16 or 32 bits; 24-bit
    // stacks, from frames with colour tables of their own, are written in colour).
    NImageFileResult SaveAnimationFrom(const WCHAR* path, NImageFile* source);

    // The same reading over bytes in memory (for the fuzzer).
    NImageFileResult LoadFromMemory(const BYTE* data, size_t size, bool thumbnail, NImage* target);

private:
    NImageFileResult LoadFromStream(FILE* file, bool firstOnly, NImage* target);

    std::unique_ptr<MngIoRecord> writeRecord_;
    std::unique_ptr<MngHandle> writeHandle_; // the libmng handle of a multi-page write in progress
};
