#pragma once
// The variable-length LZW coding of GIF image data, both ways. The decoder reads one frame's data
// (its minimum code size byte and data sub-blocks) into packed bottom-up rows, through the four
// interlace passes when asked; the encoder writes an indexed picture of 1, 4 or 8 bits as data
// sub-blocks with the classic hashed code table of the compress family, so that equal pictures
// always give equal bytes.
#include "formats/ByteReader.h"
#include "formats/ByteWriter.h"

#include <cstdint>

// Where one frame's rows go: bottom-up rows of stride bytes (null pixels and 0 bits when only
// counting), height rows of width pixels, stored in the four interlace passes or not.
struct GifLzwRows
{
    BYTE* pixels = nullptr;
    uint32_t stride = 0;
    int bitsPerPixel = 0; // 1, 4 or 8
    uint16_t width = 0;
    int height = 0;
    bool interlaced = false;
};

// An indexed picture to encode: bottom-up rows padded to 4 bytes, 1, 4 or 8 bits a pixel.
struct GifLzwPicture
{
    const BYTE* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8;
};

// One frame's decoding state; it lives on the caller's stack.
class GifLzwDecoder
{
public:

    static constexpr int16_t kRowOutside = -1;    // a row beyond the image, or no code size byte
    static constexpr int16_t kBadCodeStream = -5; // a code could not be read, or the stack overflowed
    static constexpr int16_t kNoLineBuffer = -10;
    static constexpr int16_t kBadCodeSize = -20; // a minimum code size outside 2 to 9

    // The reader stands at the frame's minimum code size byte. Rows complete so far stay stored
    // whatever the result; at the end code a last row shorter than width pixels is stored too.
    // Afterwards the reader stands after the data's block terminator: sub-blocks that follow the
    // end code or a failure are passed over, so the next block is read where it begins.
    int16_t DecodeFrame(ByteReader& in, const GifLzwRows& rows, bool counting);

private:
    int ReadByte();
    int ReadCode();
    int16_t OutputLine(BYTE* line, int count);
    void SkipToTerminator();

    ByteReader* m_in = nullptr;
    GifLzwRows m_rows;
    bool m_counting = false;
    // The current data sub-block and the bits not yet used.
    int m_blockLeft = 0;
    bool m_dataEnded = false;
    uint32_t m_bits = 0;
    int m_bitCount = 0;
    // Code state.
    int m_codeSize = 0;
    // Rows.
    int64_t m_nextOffset = 0;
    int m_currentRow = 0;
    int m_rowStep = 8;
    int m_pass = 0;

    uint16_t m_prefix[4096];
    BYTE m_suffix[4096];
    BYTE m_stack[4096];
};

// The encoder of one GIF object; its tables live in the object, so writing allocates nothing.
class GifLzwEncoder
{
public:
    // Writes the data sub-blocks of the picture (at most 254 bytes each), without the minimum code
    // size byte before them and the block terminator after them. initialBits = minimum code size
    // + 1.
    void Compress(const GifLzwPicture& picture, int initialBits, ByteWriter& out);

private:
    static constexpr int kTableSize = 5003; // a prime about 120 % of the 4096 codes
    static constexpr int kMaxBits = 12;
    static constexpr int kCodeLimit = 1 << kMaxBits;

    int NextPixel();
    void OutputCode(int code, ByteWriter& out);
    void ClearProbeTable();
    void PutPacketByte(BYTE value, ByteWriter& out);
    void FlushPacket(ByteWriter& out);

    // Pixel source.
    GifLzwPicture m_picture;
    uint64_t m_pixelsLeft = 0;
    int m_column = 0;
    int m_row = 0;
    uint32_t m_stride = 0;
    // Bit packer.
    uint32_t m_accumulator = 0;
    int m_pendingBits = 0;
    int m_codeWidth = 0;
    int m_maxCode = 0;
    int m_initialBits = 0;
    bool m_clearFlag = false;
    int m_clearCode = 0;
    int m_endCode = 0;
    int m_nextCode = 0;
    // Probe table: -1 marks an empty slot.
    int32_t m_keys[kTableSize];
    uint16_t m_codes[kTableSize];
    BYTE m_packet[256];
    int m_packetCount = 0;
};
