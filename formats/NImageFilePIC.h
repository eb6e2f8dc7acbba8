#pragma once
// The three picture formats that share the extension "pic": Softimage pictures (channel packets,
// run-length coded), Pictor / PC Paint pictures (blocks with a run marker) and AniVGA 320 x 200
// backgrounds in four planes with a palette file beside them. Read only.
#include "imagefile/NImageFile.h"

class ByteReader;

class NImageFilePIC : public NImageFile
{
public:
    // Softimage: a 32-bit picture, alpha where the file has an alpha channel; the comment becomes
    // the metadata comment. Result 0, 103, 200, 206 (a picture beyond the decoding limit) or 403.
    // Rows after damaged or missing data stay 0.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};

class NImageFilePIC2 : public NImageFile
{
public:
    // Pictor: 1, 2, 4 or 8 bits a pixel, packed, or 2 to 4 planes of one bit (plane j gives bit j of
    // a pixel). Result 0, 103, 200, 203 (another combination of planes and bits), 206 or 403.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    NImageFileType GetFileType() const override;
};

class NImageFilePIC3 : public NImageFile
{
public:
    // AniVGA: an 8-bit 320 x 200 picture; its palette from the file of the same name with the
    // extension "pal", else grey. Result 0, 103, 200 or 403.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileType GetFileType() const override;
};
