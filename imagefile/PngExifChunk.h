#pragma once
// The EXIF block of a PNG file as its eXIf chunk, and its comment as a text chunk, read and
// replaced in the file's bytes with every other chunk kept as it is.
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <vector>

// The TIFF structure of the first eXIf chunk before the image data; false without one, or for
// bytes that are no PNG or whose chunks run past the end.
bool ReadPngExifChunk(const BYTE* png, size_t size, std::vector<BYTE>& tiff);
// The file with its eXIf chunks replaced by one holding the TIFF structure, placed where the first
// one stood or else before the first IDAT; false for bytes that are no whole chunk list up to IDAT.
bool ReplacePngExifChunk(const BYTE* png, size_t size, const BYTE* tiff, size_t tiffSize, std::vector<BYTE>& out);
// The file with its comment chunks (tEXt, zTXt or iTXt keyed "Comment" or "Description") removed
// and, when the UTF-8 text is given, one "Comment" chunk in their place: tEXt for ASCII, iTXt
// otherwise, placed before the first text chunk or else before the first IDAT, so that readers
// that take the first text as the comment find it. False for bytes that are no whole chunk list
// up to IDAT.
bool ReplacePngCommentChunk(const BYTE* png, size_t size, const char* utf8, std::vector<BYTE>& out);
