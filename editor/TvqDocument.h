#pragma once
// The layered document file "TVQDOC": one picture, its XMP and EXIF, a preview and the drawing
// objects. Version 3 is written; versions 1 to 3 are read.
#include "editor/EditObject.h"
#include "imagefile/NImageFile.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes the document through a safe save: a failed write leaves the file it replaces as it was.
// 0, 104 (cannot be created or written), 300 (no memory for compression), 301 (compression failed).
NImageFileResult WriteTvqDocument(const EditObjectList& objects, const NImage& picture, const WCHAR* path,
                                  bool compress, const NImage* preview, bool maximalCompression,
                                  const std::string& xmp, const std::string& exif);

// Mode 0 reads the document and skips the preview; mode 1 reads only the preview when there is
// one. 0, 103, 200 (not a document), 204 (the main picture's size or data is impossible), 300,
// 302.
NImageFileResult ReadTvqDocument(EditObjectList& objects, NImage& picture, const WCHAR* path,
                                 uint64_t* readPosition, uint32_t* width, uint32_t* height, int mode,
                                 std::string* xmp, std::string* exif);

// The same reader on bytes in memory (the file reader and the fuzzer use it).
NImageFileResult ReadTvqDocumentBytes(EditObjectList& objects, NImage& picture, const BYTE* data, size_t size,
                                      uint64_t* readPosition, uint32_t* width, uint32_t* height, int mode,
                                      std::string* xmp, std::string* exif);

// Appends one compressed pixel block (uint32 size, zlib stream) to out: 0, 300 or 301; size is the
// number of compressed bytes after the uint32.
NImageFileResult WriteCompressedPixels(std::vector<BYTE>& out, const NImage& picture, bool maximalCompression,
                                       uint32_t* size);

// One object as the document stores it (its header size first), to carry a single object outside
// a document; its pictures go compressed. 0, 300 (no memory) or 301 (compression failed); nothing
// is written for an object without payload or of an old type.
NImageFileResult WriteTvqObjectRecord(std::vector<BYTE>& out, const EditObject& object);
// Reads one such record into the list (appended, made current); false unless the bytes hold
// exactly one whole object.
bool ReadTvqObjectRecord(const BYTE* data, size_t size, EditObjectList& objects);
