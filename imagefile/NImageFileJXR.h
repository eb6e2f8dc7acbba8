#pragma once
// The JPEG XR format class on jxrlib and its glue layer: the whole picture read into a 24-bit or
// 32-bit image (grey and 16-bit files converted to 8-bit colour), with the metadata the desktop
// knows from the container's EXIF view; images written through a temporary BMP file that the glue
// layer transcodes, lossless or by quality. The library's failures come back as result codes.
#include "imagefile/NImageFile.h"

#include <cstddef>

class NImageFileJXR : public NImageFile
{
public:
    // The flags are not used. Result kImageFileNoError, kImageFileFormatWrongId (no JPEG XR
    // container), kImageFileFormatSubfeatureNotSupported (a picture too large to hold),
    // kImageFileMemoryAllocationFailed, kImageFileImageCreationFailed or kImageFileImageDecodeFailed
    // (the file cannot be opened, jxrlib refuses or cannot decode it, or its pixel format has no
    // 8-bit form here: floating-point, fixed-point, CMYK and n-channel files).
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // The metadata is not written. Result kImageFileNoError, kImageFileFailedOpenWrite (the output
    // stream cannot be created), kImageFileImageNotValid or kImageFileImageEncodeFailed; the four
    // failures of the library are also shown to the user.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The same reading over bytes in memory, without the desktop's metadata (the file's size is then
    // the byte count).
    NImageFileResult LoadFromMemory(const BYTE* data, size_t size, NImage* target);

    // Enters the reader that gives the desktop's view of a JPEG XR file (the camera texts and the
    // EXIF and GPS directories of its container) with the shell property store; done with the
    // built-in formats at start-up.
    static void RegisterShellPropertyReader();
};

// The quantisation index the writer uses: 1 (lossless) when lossless, else -(quality x 255) / 100
// truncated and taken modulo 256, for a quality held to 1..100.
uint8_t JxrQuantisation(int quality, bool lossless);
