#pragma once
// Six small read-only formats: the bitmap of Windows clipboard files (CLP), Dr. Halo run-length
// pictures with their palette file (CUT), grey rasters signed "IMAGE11" (FLT), GEM bit images
// (GEM), Microsoft Paint pictures (MSP) and the first JPEG stream inside a PICT file (PCT).
#include "imagefile/NImageFile.h"

#include <cstdint>

class ByteReader;

class NImageFileCLP : public NImageFile
{
public:
    // The first device-independent bitmap entry. Result 0, 103, 200 (not a clipboard file), 203 (a
    // compressed bitmap or a depth an image cannot hold), 204 (a bitmap header with a side below 1,
    // or rows that its block does not hold), 206 (no bitmap entry, a format count outside 1 to 200,
    // or a picture beyond the decoding limit), 300 or 403.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};

class NImageFileCUT : public NImageFile
{
public:
    // 8 bits with the palette of the ".pal" file beside the picture, else grey. Result 0, 103, 205
    // (fewer than six bytes), 206 or 403; rows that the data does not hold stay 0.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileType GetFileType() const override;
};

class NImageFileFLT : public NImageFile
{
public:
    // 1 bit, or 8 bits of grey. Result 0, 103, 200, 205 (bits other than 1, 8, 16 and 32), 206 or
    // 403; rows that the data does not hold stay 0.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;

    // The grey of a 32-bit sample: 189 + v above 0, 189 + 2v below, 0 for 0 (and for NaN), truncated
    // and kept within 0 to 255.
    static BYTE SampleGrey(float v);
};

class NImageFileGEM : public NImageFile
{
public:
    // 1 to 8 planes, or the 24-bit variant (a header of 9 words); scan-line runs repeat rows. Result 0, 103,
    // 200, 203 (no plane, or more than 8), 206 or 403; a row that the data cannot complete keeps what it got.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};

class NImageFileMSP : public NImageFile
{
public:
    // Versions 1 (raw rows) and 2 (run-length rows), 1 bit. Result 0, 103, 200, 206 or 403; rows
    // that the data does not hold stay black.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};

class NImageFilePCT : public NImageFile
{
public:
    // The first JPEG stream within the first 102400 bytes, at full size; the results of
    // LoadEmbeddedJpeg (200 without a stream).
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileType GetFileType() const override;
};
