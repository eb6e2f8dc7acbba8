#pragma once
// ZSoft PCX pictures: read at 1, 2, 4 and 8 bits in one plane, as 1-bit planes (two to four, merged into 4-bit
// pixels) and as three 8-bit planes (24 bits), and written run-length coded at 1, 4, 8 and 24
// bits. The stream routines also read and write the pages of DCX files.
#include "imagefile/NImageFile.h"

class ByteReader;
class ByteWriter;

class NImageFilePCX : public NImageFile
{
public:
    // The flags change nothing. Result 0, 103, or that of ReadPcxStream.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // The same over bytes from their first one; the file name is left as it is.
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    // The metadata is not used. Result 0, 104 (the file cannot be created or written), 206 (a side
    // above 65535, which the header cannot hold) or 400.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // One picture from the reader's position. Result 0, 200 (not a PCX header), 203 (a depth and
    // plane count that is not read), 204 (an empty picture: the last column or row before the
    // first), 206 (a picture beyond the decoding limit) or 403. Data that ends early still gives
    // a whole picture; the rows not reached stay black.
    static NImageFileResult ReadPcxStream(ByteReader& in, NImage& picture);
    // One picture at the writer's position: 1 bit as one 1-bit plane, 4 bits as packed pixels
    // with the 16-colour header palette, 8 bits with the trailing 256-colour palette, 16, 24 and 32
    // bits as three 8-bit planes (32 bits composited over white).
    static void WritePcxStream(ByteWriter& out, const NImage& picture);
    static void WriteRlePlane(ByteWriter& out, const BYTE* bytes, size_t length);
    // True when the picture's sides fit the header's 16-bit fields (1 to 65535).
    static bool FitsHeader(const NImage& picture);
};
