#pragma once
// The JPEG 2000 format class on OpenJPEG: JP2 files and raw J2K codestreams read into a 24-bit
// colour or a 1-, 4- or 8-bit grey picture, and 24-bit pictures written as JP2, lossless or at a
// rate. What a file claims (components, tiles, sample memory) is checked against the picture
// limits before the library allocates for it.
#include "imagefile/NImageFile.h"

#include <cstddef>

class NImageFileJP2 : public NImageFile
{
public:
    // Result kImageFileNoError, kImageFileFailedOpenRead, kImageFileFormatWrongId (neither a JP2
    // signature nor a codestream), kImageFileFormatSubfeatureNotSupported (more tiles or sample memory
    // than a picture may have), kImageFileMemoryAllocationFailed, kImageFileImageCreationFailed or
    // kImageFileImageDecodeFailed (the decoder fails, more than 64 components, a colour conversion
    // fails). The thumbnail and first-frame flags have no effect.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // Result kImageFileNoError, kImageFileFailedOpenWrite (the file could not be written in full),
    // kImageFileMemoryAllocationFailed, kImageFileImageNotValid, kImageFileImageCreationFailed or
    // kImageFileImageEncodeFailed. The metadata is not written.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The same reading over bytes in memory (the file's size is then the byte count).
    NImageFileResult LoadFromMemory(const BYTE* data, size_t size, NImage* target);
};

// The library's process-wide set-up and release, run once at start and once at the end. OpenJPEG
// keeps no process-wide state, so both only fix the decoders' thread count; both answer true.
bool InitJasPer();
bool CleanupJasPer();

// What a file's main header announces, read without the library: false when the bytes hold no
// complete SIZ marker (in a JP2 file: in its first contiguous-codestream box).
struct Jp2HeaderFacts
{
    uint32_t components = 0;      // Csiz, plus the columns a JP2 palette adds
    uint64_t tiles = 0;           // tiles across times tiles down
    uint64_t sampleBytes = 0;     // 32-bit samples of every component of the whole picture
    uint32_t width = 0;           // component 0's size
    uint32_t height = 0;
};
bool ReadJp2HeaderFacts(const BYTE* data, size_t size, Jp2HeaderFacts& facts);
