#pragma once
// The run-length codings of the built-in formats. First those of device-independent bitmaps (BMP files and the bitmaps inside icons
// and clipboard files): byte pairs of a count and a value, or an escape (count 0) for end of
// line, end of bitmap, a move, or a run of literal pixels. Rows count from the bottom: row 0 is
// the first row in memory. Both stop at the end of bitmap or of the data and never write
// outside the buffer of height * stride bytes.
#include "formats/ByteReader.h"

class ByteWriter;

#include <cstdint>

// Eight bits a pixel. A run may go on past the end of its row into the next one (the buffer is
// addressed as one line) and stops at the end of the image; end of line and moves never take the
// row beyond the last one, so further rows overwrite it.
void DecodeRle8(ByteReader& in, BYTE* pixels, uint32_t stride, int32_t width, int32_t height);

// Four bits a pixel. Runs alternate the high and the low half-byte of their value, starting with
// the high one; pixels outside the image are dropped.
void DecodeRle4(ByteReader& in, BYTE* pixels, uint32_t stride, int32_t width, int32_t height);

// PCX: a byte of 0xC0 or more is a count (its low six bits) followed by the byte to repeat; any
// other byte stands for itself. Decodes one row of count bytes: a run that reaches past the row's
// end is cut there and the rest of it is dropped. Answers the bytes produced, fewer than count only
// when the data ended.
size_t DecodePcxRow(ByteReader& in, BYTE* row, size_t count);
// Encodes one plane row: runs of equal bytes of at most 63, written as count and byte when longer
// than one byte or when the byte itself would read as a count.
void EncodePcxRow(ByteWriter& out, const BYTE* bytes, size_t length);

// TGA run-length packets of pixels of 1 to 4 bytes: a header h of 128 or more repeats the next
// pixel h - 127 times, a smaller one starts h + 1 literal pixels. Packets may run from one row
// into the next: the state carries what is still pending between calls.
struct TgaRunState
{
    uint32_t repeat = 0;  // copies of pixel still to give
    uint32_t literal = 0; // literal pixels still to read
    BYTE pixel[4] = {};
};
// Produces count pixels into out; answers how many, fewer only when the data ended.
size_t DecodeTgaPackets(ByteReader& in, TgaRunState& state, BYTE* out, size_t count, size_t pixelSize);
// Encodes one row: each maximal sequence of identical pixels, at most 128, of two or more pixels
// is a repeat packet; single pixels in a row form literal packets of at most 128.
void EncodeTgaPackets(ByteWriter& out, const BYTE* pixels, size_t count, size_t pixelSize);

// SGI rows: a header byte with the high bit set copies the next (h & 0x7F) bytes, one without it
// repeats the following byte (h & 0x7F) times, a zero byte ends the row. Decodes one row of count
// bytes; runs are cut at the row's end. Reads at most 2 * count + 2 bytes, so that headers that
// produce nothing cannot keep a row reading the rest of the file. Answers the bytes produced.
size_t DecodeSgiRow(ByteReader& in, BYTE* row, size_t count);
// Encodes one row as the SGI tools do: literal runs up to the first three equal values, repeat
// runs over equal values, every run at most 126; the last two values always end in repeat runs.
// Answers the bytes written, with the terminating zero.
size_t EncodeSgiRow(ByteWriter& out, const BYTE* values, size_t count);

// Sun raster: a byte other than 0x80 stands for itself, 0x80 0x00 for one 0x80, and 0x80 n v for
// n + 1 copies of v. One stream over all rows: the state carries a run between calls.
struct SunRunState
{
    uint32_t value = 0;
    uint32_t count = 0;
};
// The next byte, or -1 at the end of the data.
int DecodeSunRleByte(ByteReader& in, SunRunState& state);
// Produces count bytes into out; answers how many, fewer only when the data ended.
size_t DecodeSunRleBytes(ByteReader& in, SunRunState& state, BYTE* out, size_t count);
// The encoder: runs grow up to 256 copies; FlushSunRun writes what is pending and clears it.
void PutSunRleByte(ByteWriter& out, SunRunState& state, BYTE value);
void FlushSunRun(ByteWriter& out, SunRunState& state);

// PackBits (MacPaint, IFF ByteRun1): a header h below 0x80 copies the next h + 1 bytes, 0x80 does
// nothing, one above repeats the next byte 257 - h times. Decodes one row of count bytes; runs are
// cut at the row's end. Answers the bytes produced, fewer only when the data ended.
size_t DecodePackBitsRow(ByteReader& in, BYTE* row, size_t count);
