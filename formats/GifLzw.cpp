/*
 * Decodes and encodes the LZW image data of GIF. The decoder turns length-prefixed blocks into
 * bytes, bytes into codes of growing width, and codes into strings of pixels, which it gathers
 * into rows and stores bottom-up. The encoder runs the other way: it takes pixels from a picture,
 * finds the longest known string in a hash table, and packs the codes into blocks. Both sides must
 * widen their codes at the same point of the stream, so a change to one side's counting has to be
 * matched in the other.
 */
#include "formats/GifLzw.h"

#include "formats/RowWriters.h"
#include "platform/gdi/PictureLimits.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr int kMaxStack = 4095;
constexpr int kLastPass = 3;
} // namespace

int GifLzwDecoder::ReadByte()
{
    // A zero length byte ends the data. m_dataEnded then keeps later calls from reading on into
    // whatever follows the image.
    if (m_blockLeft == 0)
    {
        if (m_dataEnded)
            return -1;
        const int length = m_in->NextByte();
        // The block terminator, or the end of the file, ends the data.
        if (length <= 0)
        {
            m_dataEnded = true;
            return -1;
        }
        m_blockLeft = length;
    }
    const int value = m_in->NextByte();
    if (value < 0)
    {
        m_dataEnded = true;
        m_blockLeft = 0;
        return -1;
    }
    --m_blockLeft;
    return value;
}

int GifLzwDecoder::ReadCode()
{
    // Codes lie least significant bit first. With 3-bit codes the byte 0x8C gives 4, then 1, and
    // its top two bits wait for the next byte.
    while (m_bitCount < m_codeSize)
    {
        const int value = ReadByte();
        if (value < 0)
            return -1;
        m_bits |= uint32_t(value) << m_bitCount;
        m_bitCount += 8;
    }
    const int code = int(m_bits & ((1u << m_codeSize) - 1));
    m_bits >>= m_codeSize;
    m_bitCount -= m_codeSize;
    return code;
}

// Places one finished row and moves on to the next. In counting mode the rows are stepped through
// and checked in the same way, but nothing is stored.
int16_t GifLzwDecoder::OutputLine(BYTE* line, int count)
{
    int64_t offset;
    if (!m_rows.interlaced)
    {
        offset = m_nextOffset;
        m_nextOffset -= m_rows.stride;
    }
    else
    {
        // Interlaced rows come in four passes: from row 0 in steps of 8, from 4 in steps of 8,
        // from 2 in steps of 4, from 1 in steps of 2. The first change of pass keeps the step at
        // 8; later ones halve it. With a height of 3, row 4 does not exist, so row 0 is followed
        // by row 2.
        offset = (int64_t(m_rows.height) - 1 - m_currentRow) * m_rows.stride;
        m_currentRow += m_rowStep;
        if (m_currentRow >= m_rows.height)
        {
            if (m_pass >= kLastPass)
                m_currentRow = INT32_MAX / 2; // every further row falls outside
            else
            {
                // Passes that hold no row of a short image are passed by.
                do
                {
                    if (m_pass++ > 0)
                        m_rowStep /= 2;
                } while (m_pass < kLastPass && m_rowStep / 2 >= m_rows.height);
                m_currentRow = m_rowStep / 2;
            }
        }
    }
    if (offset < 0 || offset > (int64_t(m_rows.height) - 1) * m_rows.stride)
        return kRowOutside;
    if (m_counting || !m_rows.pixels)
        return 0;
    PackIndexRow(line, size_t(count), m_rows.bitsPerPixel, line);
    // Ten pixels of 4 bits take 5 bytes. The cap at the stride keeps the copy inside its row.
    const size_t bytes = std::min<size_t>((size_t(count) * size_t(m_rows.bitsPerPixel) + 7) / 8, m_rows.stride);
    std::memcpy(m_rows.pixels + offset, line, bytes);
    return 0;
}

// Leaves the reader behind the block terminator, so that the caller can go on with the next part
// of the file even after a decoding error.
void GifLzwDecoder::SkipToTerminator()
{
    if (m_blockLeft > 0)
        m_in->Skip(uint64_t(m_blockLeft));
    m_blockLeft = 0;
    while (!m_dataEnded)
    {
        const int length = m_in->NextByte();
        if (length <= 0 || !m_in->Skip(uint64_t(length)))
            m_dataEnded = true;
    }
}

int16_t GifLzwDecoder::DecodeFrame(ByteReader& in, const GifLzwRows& rows, bool counting)
{
    m_in = &in;
    m_rows = rows;
    m_counting = counting;
    m_blockLeft = 0;
    m_dataEnded = false;
    m_bits = 0;
    m_bitCount = 0;
    m_nextOffset = (int64_t(rows.height) - 1) * rows.stride;
    m_currentRow = 0;
    m_rowStep = 8;
    m_pass = 0;
    std::memset(m_prefix, 0, sizeof m_prefix);
    std::memset(m_suffix, 0, sizeof m_suffix);

    const int minimum = in.NextByte();
    if (minimum < 0)
        return kRowOutside;
    if (minimum < 2 || minimum > 9)
    {
        SkipToTerminator();
        return kBadCodeSize;
    }
    // For a minimum of 8, clear is 256, ending 257 and the first free slot 258; codes start at 9
    // bits and topSlot at 512.
    const int clear = 1 << minimum;
    const int ending = clear + 1;
    const int firstFree = clear + 2;
    m_codeSize = minimum + 1;
    int topSlot = 1 << m_codeSize;
    int slot = firstFree;

    // Pixels are gathered one per byte before packing. The extra byte gives put room for its write
    // even when the width is 0.
    const size_t lineSize = std::max<size_t>(size_t(rows.width) + 1, rows.stride);
    std::unique_ptr<BYTE[]> line(new (std::nothrow) BYTE[lineSize]);
    if (!line)
    {
        SkipToTerminator();
        return kNoLineBuffer;
    }
    const int lineWidth = rows.width;
    int gathered = 0;
    int previous = 0;
    int first = 0;
    int16_t result = 0;

    // Appends one pixel; a full row is emitted at once.
    auto put = [&](int pixel) -> bool
    {
        line[size_t(gathered++)] = BYTE(pixel);
        if (gathered < lineWidth)
            return true;
        gathered = 0;
        result = OutputLine(line.get(), lineWidth);
        return result == 0;
    };

    for (;;)
    {
        int code = ReadCode();
        if (code == ending)
            break;
        if (code < 0)
        {
            result = kBadCodeStream;
            SkipToTerminator();
            return result;
        }
        if (code == clear)
        {
            m_codeSize = minimum + 1;
            slot = firstFree;
            topSlot = 1 << m_codeSize;
            do
                code = ReadCode();
            while (code == clear);
            if (code == ending)
                break;
            if (code < 0)
            {
                SkipToTerminator();
                return kBadCodeStream;
            }
            // Right after a clear the table holds single pixels only, so a higher code has no
            // string and reads as pixel 0.
            if (code >= slot)
                code = 0;
            previous = first = code;
            if (!put(code))
            {
                SkipToTerminator();
                return result;
            }
            continue;
        }

        const int read = code;
        int depth = 0;
        // A code not yet in the table is the previous string and its own first character.
        if (code >= slot)
        {
            code = previous;
            m_stack[depth++] = BYTE(first);
        }
        // Follows the prefixes back to a single pixel, which yields the string last pixel first;
        // popping the stack restores the order. The depth limit bounds the walk whatever the
        // stream contains.
        while (code >= firstFree)
        {
            if (depth >= kMaxStack)
            {
                SkipToTerminator();
                return kBadCodeStream;
            }
            m_stack[depth++] = m_suffix[code];
            code = m_prefix[code];
        }
        if (depth >= kMaxStack)
        {
            SkipToTerminator();
            return kBadCodeStream;
        }
        m_stack[depth++] = BYTE(code);
        first = code;
        // The new entry is the previous string plus the first pixel of this one. When slot reaches
        // 512 the codes become 10 bits wide. At 12 bits a full table stays as it is until the next
        // clear.
        if (slot < topSlot)
        {
            m_suffix[slot] = BYTE(first);
            m_prefix[slot] = uint16_t(previous);
            ++slot;
            if (slot >= topSlot && m_codeSize < 12)
            {
                topSlot <<= 1;
                ++m_codeSize;
            }
        }
        previous = read;
        while (depth > 0)
        {
            if (!put(m_stack[--depth]))
            {
                SkipToTerminator();
                return result;
            }
        }
    }
    // The end code may come in the middle of a row; the pixels gathered so far go out as a shorter
    // line.
    if (gathered > 0)
        result = OutputLine(line.get(), gathered);
    SkipToTerminator();
    return result;
}

void GifLzwEncoder::ClearProbeTable()
{
    // Real keys are never negative, so -1 marks a free slot. m_codes needs no reset, as it is read
    // only after its key matched.
    std::fill_n(m_keys, kTableSize, -1);
}

// Starts at the last row in memory and moves towards the first, the same bottom-up order that
// OutputLine stores. Answers -1 once all pixels are taken.
int GifLzwEncoder::NextPixel()
{
    if (m_pixelsLeft == 0)
        return -1;
    --m_pixelsLeft;
    const BYTE* row = m_picture.pixels + size_t(m_row) * m_stride;
    const int value = int(PackedIndexAt(row, size_t(m_column), m_picture.bitsPerPixel));
    if (++m_column == m_picture.width)
    {
        m_column = 0;
        --m_row;
    }
    return value;
}

void GifLzwEncoder::PutPacketByte(BYTE value, ByteWriter& out)
{
    m_packet[m_packetCount++] = value;
    if (m_packetCount >= 254)
        FlushPacket(out);
}

void GifLzwEncoder::FlushPacket(ByteWriter& out)
{
    // An empty packet would write a zero length, which a decoder takes for the end of the data.
    if (m_packetCount == 0)
        return;
    out.Put8(BYTE(m_packetCount));
    out.PutBytes(m_packet, size_t(m_packetCount));
    m_packetCount = 0;
}

// Appends a code above the pending bits and sends out whole bytes. The width changes only after
// the code is written, so a clear code still has the old width.
void GifLzwEncoder::OutputCode(int code, ByteWriter& out)
{
    m_accumulator &= (1u << m_pendingBits) - 1;
    m_accumulator |= uint32_t(code) << m_pendingBits;
    m_pendingBits += m_codeWidth;
    while (m_pendingBits >= 8)
    {
        PutPacketByte(BYTE(m_accumulator), out);
        m_accumulator >>= 8;
        m_pendingBits -= 8;
    }
    // The width grows once the next code would not fit, or returns to the start after a clear.
    if (m_nextCode > m_maxCode || m_clearFlag)
    {
        if (m_clearFlag)
        {
            m_codeWidth = m_initialBits;
            m_maxCode = (1 << m_codeWidth) - 1;
            m_clearFlag = false;
        }
        else
        {
            ++m_codeWidth;
            // With 9 initial bits, the first code written after entry 511 was assigned still has 9
            // bits and the next one 10, which is where DecodeFrame widens too. At kMaxBits the
            // limit is kCodeLimit, which m_nextCode never exceeds, so the width stops growing.
            m_maxCode = m_codeWidth == kMaxBits ? kCodeLimit : (1 << m_codeWidth) - 1;
        }
    }
    if (code == m_endCode)
    {
        while (m_pendingBits > 0)
        {
            PutPacketByte(BYTE(m_accumulator), out);
            m_accumulator >>= 8;
            m_pendingBits -= 8;
        }
        m_pendingBits = 0;
        FlushPacket(out);
    }
}

// Writes the data packets alone, without the code-size byte and the zero terminator that
// DecodeFrame reads. initialBits is one more than that code-size byte.
void GifLzwEncoder::Compress(const GifLzwPicture& picture, int initialBits, ByteWriter& out)
{
    m_picture = picture;
    m_initialBits = initialBits;
    m_clearCode = 1 << (initialBits - 1);
    m_endCode = m_clearCode + 1;
    m_nextCode = m_clearCode + 2;
    m_codeWidth = initialBits;
    m_maxCode = (1 << initialBits) - 1;
    m_clearFlag = false;
    m_accumulator = 0;
    m_pendingBits = 0;
    m_packetCount = 0;
    m_pixelsLeft = picture.width > 0 && picture.height > 0 && picture.pixels
                       ? uint64_t(picture.width) * uint64_t(picture.height)
                       : 0;
    m_column = 0;
    m_row = picture.height - 1;
    m_stride = uint32_t(DibStride(picture.width, picture.bitsPerPixel));

    int shift = 0;
    for (long size = kTableSize; size < 65536; size *= 2)
        ++shift;
    shift = 8 - shift;

    int ent = NextPixel();
    ClearProbeTable();
    OutputCode(m_clearCode, out);
    for (int c = NextPixel(); c != -1; c = NextPixel())
    {
        // Joins the next pixel and the code of the string so far into one unique key; the shifted
        // XOR below is only its first place in the table.
        const int32_t key = (int32_t(c) << kMaxBits) + ent;
        int i = (c << shift) ^ ent;
        if (m_keys[i] == key)
        {
            ent = m_codes[i];
            continue;
        }
        bool found = false;
        if (m_keys[i] >= 0)
        {
            const int displacement = i == 0 ? 1 : kTableSize - i;
            // As in the classic encoder, a slot holding key 0 ends the probe like an empty one.
            do
            {
                if ((i -= displacement) < 0)
                    i += kTableSize;
                if (m_keys[i] == key)
                {
                    ent = m_codes[i];
                    found = true;
                    break;
                }
            } while (m_keys[i] > 0);
        }
        if (found)
            continue;
        // The string plus c is unknown, so the string's code goes out and c begins a new one. Slot
        // i, where the probe stopped, takes the longer string.
        OutputCode(ent, out);
        ent = c;
        if (m_nextCode < kCodeLimit)
        {
            m_codes[i] = uint16_t(m_nextCode++);
            m_keys[i] = key;
        }
        else
        {
            // The table is full. Resetting m_nextCode and setting the flag before the clear code
            // goes out makes OutputCode return to the initial width straight after it.
            ClearProbeTable();
            m_nextCode = m_clearCode + 2;
            m_clearFlag = true;
            OutputCode(m_clearCode, out);
        }
    }
    // Without any pixels ent is -1, and the stream is just the clear and end codes.
    if (ent >= 0)
        OutputCode(ent, out);
    OutputCode(m_endCode, out);
}
