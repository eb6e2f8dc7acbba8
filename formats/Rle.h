#pragma once
// The run-length codings of device-independent bitmaps (BMP files and the bitmaps inside icons
// and clipboard files): byte pairs of a count and a value, or an escape (count 0) for end of
// line, end of bitmap, a move, or a run of literal pixels. Rows count from the bottom: row 0 is
// the first row in memory. Both stop at the end of bitmap or of the data and never write
// outside the buffer of height * stride bytes.
#include "formats/ByteReader.h"

#include <cstdint>

// Eight bits a pixel. A run may go on past the end of its row into the next one (the buffer is
// addressed as one line) and stops at the end of the image; end of line and moves never take the
// row beyond the last one, so further rows overwrite it.
void DecodeRle8(ByteReader& in, BYTE* pixels, uint32_t stride, int32_t width, int32_t height);

// Four bits a pixel. Runs alternate the high and the low half-byte of their value, starting with
// the high one; pixels outside the image are dropped.
void DecodeRle4(ByteReader& in, BYTE* pixels, uint32_t stride, int32_t width, int32_t height);
