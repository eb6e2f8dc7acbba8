#pragma once
// Pictures drawn by the metafile calls: enhanced and Windows metafiles (placeable or plain), the
// preview of a drawing file (a bitmap or a Windows metafile) and the preview of an encapsulated
// PostScript file (a TIFF picture or a Windows metafile). All three are read-only.
#include "imagefile/NImageFile.h"

#include <cstdio>

class NImageFileEMF : public NImageFile
{
public:
    // The flags change nothing. Result 0, 103, 205 (no header, or a zero millimetre size), 206 (a
    // picture beyond the decoding limit), 403 or 404 (no metafile).
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    // The same over the file's bytes; the file name is left as it is.
    NImageFileResult LoadFromBytes(const BYTE* data, size_t size, NImage* target);
    NImageFileType GetFileType() const override;
};

class NImageFileDWG : public NImageFile
{
public:
    // Result 0, 103, 200 (not "AC10"), 205 (an empty metafile size), 206 (no sentinel, no usable
    // entry, or a picture beyond the decoding limit), 300, 403 or 404. Entries whose block
    // reaches past the end of the file are not usable.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFromBytes(const BYTE* data, size_t size, NImage* target);
    NImageFileType GetFileType() const override;
};

class NImageFileEPS : public NImageFile
{
public:
    // The TIFF preview when there is one, else the metafile preview. Result 0, 103, 200, 205, 206
    // (no preview, or one reaching past the end of the file), 300, 403, 404 or the TIFF reader's.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFromBytes(const BYTE* data, size_t size, NImage* target);
    NImageFileType GetFileType() const override;
};

// The next four bytes of the stream as a little-endian value; missing bytes count as 0.
uint32_t ReadFileUInt32(FILE* stream);
// The next byte of the stream; 0 at the end.
uint32_t ReadFileByte(FILE* stream);
