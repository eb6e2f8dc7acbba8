/*
 * Packs and unpacks pixel data in several run-length codings, between a byte reader or writer and
 * plain memory. The first two decoders place pixels anywhere in a whole bitmap, while the others
 * work through a given count of bytes or pixels. Decoders stop quietly when the data ends, and
 * those that fill a row or block answer how much they produced. TGA packets and Sun runs may go on
 * past one call, so their decoders keep the remainder in a state that the caller must pass
 * unchanged to the next call. Sun encoding holds back its current run in the same way and needs a
 * final flush.
 */
#include "formats/Rle.h"

#include "formats/ByteWriter.h"
#include "formats/RowWriters.h"

#include <algorithm>
#include <cstring>

namespace
{
// Values of the second byte when the count byte is 0. Values from 3 up are no escape but the
// number of literal pixels that follow.
enum Escape
{
    kEndOfLine = 0,
    kEndOfBitmap = 1,
    kMove = 2,
};
} // namespace

// Writes are bounded by the whole buffer, stride times height, not by the row: a run that passes
// the end of a row goes on into the next stride. Pixels that the data skips keep what the buffer
// held before, so the caller has to prepare it.
void DecodeRle8(ByteReader& in, BYTE* pixels, uint32_t stride, int32_t width, int32_t height)
{
    if (!pixels || width < 1 || height < 1)
        return;
    const uint64_t total = uint64_t(stride) * uint64_t(height);
    const uint64_t lastRow = uint64_t(height) - 1;
    uint64_t row = 0;
    uint64_t column = 0;
    BYTE literal[255];
    for (;;)
    {
        const int count = in.NextByte();
        const int value = in.NextByte();
        // Testing the second byte is enough, since a missing first byte leaves the second one
        // missing as well. The move escape below relies on the same order.
        if (value < 0)
            return;
        const uint64_t at = row * stride + column;
        if (count > 0)
        {
            const uint64_t n = at < total ? std::min<uint64_t>(uint64_t(count), total - at) : 0;
            if (n > 0)
                std::fill_n(pixels + at, n, static_cast<BYTE>(value));
            column += n;
            continue;
        }
        if (value == kEndOfLine)
        {
            column = 0;
            // The row stops at the last one, so surplus line ends make later data overwrite that
            // row rather than leave the buffer.
            row = std::min(row + 1, lastRow);
        }
        else if (value == kEndOfBitmap)
            return;
        else if (value == kMove)
        {
            const int dx = in.NextByte();
            const int dy = in.NextByte();
            if (dy < 0)
                return;
            column += uint64_t(dx);
            row = std::min(row + uint64_t(dy), lastRow);
        }
        else
        {
            const size_t got = in.Read(literal, size_t(value));
            const uint64_t n = at < total ? std::min<uint64_t>(got, total - at) : 0;
            if (n > 0)
                std::copy_n(literal, n, pixels + at);
            column += uint64_t(value);
            if (got < size_t(value))
                return;
            // Literal data takes an even number of bytes, so an odd count is followed by one
            // filler byte that must not be read as the next count.
            if (value & 1)
                in.Skip(1);
        }
    }
}

// Unlike the 8-bit decoder, this one lets row and column run past the picture and clips each pixel
// on its own, so nothing spills into the next row and data below the last row is dropped.
void DecodeRle4(ByteReader& in, BYTE* pixels, uint32_t stride, int32_t width, int32_t height)
{
    if (!pixels || width < 1 || height < 1)
        return;
    uint64_t row = 0;
    uint64_t column = 0;
    auto put = [&](uint64_t x, unsigned index)
    {
        if (x < uint64_t(width) && row < uint64_t(height))
            SetPackedIndex(pixels + row * stride, size_t(x), 4, index);
    };
    BYTE literal[128];
    for (;;)
    {
        const int count = in.NextByte();
        const int value = in.NextByte();
        if (value < 0)
            return;
        if (count > 0)
        {
            // One byte holds two indices that alternate, high half first: count 5 with value 0x12
            // gives 1 2 1 2 1.
            for (int k = 0; k < count; ++k)
                put(column + uint64_t(k), (k & 1) ? value & 0x0F : value >> 4);
            column += uint64_t(count);
            continue;
        }
        if (value == kEndOfLine)
        {
            column = 0;
            ++row;
        }
        else if (value == kEndOfBitmap)
            return;
        else if (value == kMove)
        {
            const int dx = in.NextByte();
            const int dy = in.NextByte();
            if (dy < 0)
                return;
            column += uint64_t(dx);
            row += uint64_t(dy);
        }
        else
        {
            // Two pixels a byte, rounded up: 5 pixels take 3 bytes, and one filler byte follows.
            // The largest count, 255, takes 128 bytes and just fills the buffer.
            const size_t bytes = (size_t(value) + 1) / 2;
            const size_t got = in.Read(literal, bytes);
            const size_t pixelsGot = std::min(size_t(value), got * 2);
            for (size_t k = 0; k < pixelsGot; ++k)
                put(column + k, (k & 1) ? literal[k / 2] & 0x0F : literal[k / 2] >> 4);
            column += uint64_t(value);
            if (got < bytes)
                return;
            // The literal bytes are padded to an even count.
            if (bytes & 1)
                in.Skip(1);
        }
    }
}

size_t DecodePcxRow(ByteReader& in, BYTE* row, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        const int code = in.NextByte();
        if (code < 0)
            break;
        // Bytes below 0xC0 stand for themselves; from there on the low six bits are a run length,
        // so C5 07 means five times 07.
        if (code < 0xC0)
        {
            row[done++] = static_cast<BYTE>(code);
            continue;
        }
        const int value = in.NextByte();
        if (value < 0)
            break;
        // A run longer than the row is cut and its rest lost, as no state is kept between rows. A
        // length of 0 uses up its two bytes and writes nothing.
        const size_t run = std::min<size_t>(static_cast<size_t>(code & 0x3F), count - done);
        std::memset(row + done, value, run);
        done += run;
    }
    return done;
}

void EncodePcxRow(ByteWriter& out, const BYTE* bytes, size_t length)
{
    constexpr size_t kLongestRun = 63;
    for (size_t i = 0; i < length;)
    {
        const BYTE value = bytes[i];
        size_t run = 1;
        while (i + run < length && run < kLongestRun && bytes[i + run] == value)
            ++run;
        // A single value from 0xC0 up also needs a count in front, or the decoder would take it
        // for one: 0xC8 alone is written C1 C8.
        if (run > 1 || value >= 0xC0)
            out.Put8(static_cast<BYTE>(0xC0 + run));
        out.Put8(value);
        i += run;
    }
}

// Counts are in pixels of pixelSize bytes, and the result is the number of whole pixels produced.
// Leftovers from the previous call are used up before a new header is read, so one packet can span
// several rows; the pixel size must not change in between.
size_t DecodeTgaPackets(ByteReader& in, TgaRunState& state, BYTE* out, size_t count, size_t pixelSize)
{
    size_t done = 0;
    while (done < count)
    {
        if (state.repeat > 0)
        {
            const size_t n = std::min<size_t>(state.repeat, count - done);
            BYTE* to = out + done * pixelSize;
            for (size_t i = 0; i < n; ++i, to += pixelSize)
                std::memcpy(to, state.pixel, pixelSize);
            state.repeat -= static_cast<uint32_t>(n);
            done += n;
            continue;
        }
        if (state.literal > 0)
        {
            const size_t n = std::min<size_t>(state.literal, count - done);
            const size_t got = in.Read(out + done * pixelSize, n * pixelSize) / pixelSize;
            done += got;
            state.literal -= static_cast<uint32_t>(got);
            if (got < n)
            {
                // Clearing the remainder after a short read keeps a later call from going on with
                // a packet whose data is gone.
                state.literal = 0;
                break;
            }
            continue;
        }
        const int header = in.NextByte();
        if (header < 0)
            break;
        if (header >= 128)
        {
            // Header 0x83 is 131, giving 4 repeats of the one pixel that follows; header 0x03
            // announces 4 literal pixels.
            state.repeat = static_cast<uint32_t>(header - 127);
            if (!in.ReadExact(state.pixel, pixelSize))
            {
                state.repeat = 0;
                break;
            }
        }
        else
            state.literal = static_cast<uint32_t>(header + 1);
    }
    return done;
}

// Packets never reach beyond the pixels of one call. Single pixels are gathered as a range of the
// input and written only when a run starts, 128 have come together or the input ends: one-byte
// pixels A A A B C become 82 A 01 B C.
void EncodeTgaPackets(ByteWriter& out, const BYTE* pixels, size_t count, size_t pixelSize)
{
    constexpr size_t kLongestPacket = 128;
    auto same = [&](size_t a, size_t b)
    { return std::memcmp(pixels + a * pixelSize, pixels + b * pixelSize, pixelSize) == 0; };
    size_t literalStart = 0;
    size_t literalCount = 0;
    auto flushLiterals = [&]
    {
        if (literalCount == 0)
            return;
        out.Put8(static_cast<BYTE>(literalCount - 1));
        out.PutBytes(pixels + literalStart * pixelSize, literalCount * pixelSize);
        literalCount = 0;
    };
    for (size_t i = 0; i < count;)
    {
        size_t run = 1;
        while (i + run < count && run < kLongestPacket && same(i, i + run))
            ++run;
        if (run >= 2)
        {
            // The waiting literals come before this run in the picture, so they have to be written
            // first.
            flushLiterals();
            out.Put8(static_cast<BYTE>(0x80 | (run - 1)));
            out.PutBytes(pixels + i * pixelSize, pixelSize);
            i += run;
            continue;
        }
        if (literalCount == 0)
            literalStart = i;
        if (++literalCount == kLongestPacket)
            flushLiterals();
        ++i;
    }
    flushLiterals();
}

size_t DecodeSgiRow(ByteReader& in, BYTE* row, size_t count)
{
    size_t done = 0;
    uint64_t budget = 2 * uint64_t(count) + 2;
    while (done < count && budget > 0)
    {
        const int header = in.NextByte();
        --budget;
        // A zero header ends the row early, and a negative one means the data has run out.
        if (header <= 0)
            break;
        const size_t n = std::min<size_t>(size_t(header & 0x7F), count - done);
        if (header & 0x80)
        {
            const size_t got = in.Read(row + done, n);
            done += got;
            budget -= std::min<uint64_t>(budget, got);
            if (got < n)
                break;
            // The rest of a run cut at the row's end is of no use.
            in.Skip(size_t(header & 0x7F) - n);
        }
        else
        {
            const int value = in.NextByte();
            --budget;
            if (value < 0)
                break;
            std::memset(row + done, value, n);
            done += n;
        }
    }
    return done;
}

// Writes one row and its closing 0, and returns the bytes written including that 0, so a caller
// can add up row lengths. The row 1 2 3 3 3 becomes 82 01 02 03 03 00 and the result is 6.
size_t EncodeSgiRow(ByteWriter& out, const BYTE* values, size_t count)
{
    constexpr size_t kLongestRun = 126;
    size_t written = 0;
    size_t at = 0;
    while (at < count)
    {
        // Literal values up to the first place where three in a row are equal.
        const size_t start = at;
        size_t scan = at + 2;
        while (scan < count && (values[scan - 2] != values[scan - 1] || values[scan - 1] != values[scan]))
            ++scan;
        // Steps back to the first of the three equal values. Without such a place the scan ends at
        // count and the last two values are left for the run part; with one value left, this gives
        // back the old position.
        at = scan - 2;
        for (size_t left = at - start; left > 0;)
        {
            const size_t n = std::min(left, kLongestRun);
            out.Put8(static_cast<BYTE>(0x80 | n));
            out.PutBytes(values + at - left, n);
            written += n + 1;
            left -= n;
        }
        const BYTE value = values[at];
        const size_t runStart = at++;
        while (at < count && values[at] == value)
            ++at;
        for (size_t left = at - runStart; left > 0;)
        {
            const size_t n = std::min(left, kLongestRun);
            out.Put8(static_cast<BYTE>(n));
            out.Put8(value);
            written += 2;
            left -= n;
        }
    }
    out.Put8(0);
    return written + 1;
}

// Returns the next decoded byte, or -1 at the end of the data. 80 05 41 stands for six times 41:
// the first is returned at once and five stay in the state for the following calls. 80 00 stands
// for a single 0x80.
int DecodeSunRleByte(ByteReader& in, SunRunState& state)
{
    if (state.count > 0)
    {
        --state.count;
        return int(state.value);
    }
    const int b = in.NextByte();
    if (b != 0x80)
        return b;
    const int n = in.NextByte();
    if (n <= 0)
        return n < 0 ? -1 : 0x80;
    const int v = in.NextByte();
    if (v < 0)
        return -1;
    state.value = uint32_t(v);
    state.count = uint32_t(n);
    return v;
}

size_t DecodeSunRleBytes(ByteReader& in, SunRunState& state, BYTE* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const int b = DecodeSunRleByte(in, state);
        if (b < 0)
            return i;
        out[i] = static_cast<BYTE>(b);
    }
    return count;
}

// Only counts the byte into the run in progress; output appears when the value changes or the run
// gets too long. After the last byte the caller must call FlushSunRun, or the final run is lost.
void PutSunRleByte(ByteWriter& out, SunRunState& state, BYTE value)
{
    constexpr uint32_t kLongestRun = 256;
    if (state.count == 0)
    {
        state = {value, 1};
        return;
    }
    if (value == state.value)
    {
        // At the 257th equal byte, 256 are written as 80 FF value and the new one starts the next
        // run. The count thus stays at 256 or less between calls, and count - 1 fits a byte in the
        // flush.
        if (++state.count == kLongestRun + 1)
        {
            out.Put8(0x80);
            out.Put8(0xFF);
            out.Put8(value);
            state.count = 1;
        }
        return;
    }
    FlushSunRun(out, state);
    state = {value, 1};
}

void FlushSunRun(ByteWriter& out, SunRunState& state)
{
    const BYTE v = static_cast<BYTE>(state.value);
    const uint32_t k = state.count;
    // A run costs three bytes, so one or two ordinary values are shorter or no longer when written
    // plainly.
    if (k > 2)
    {
        out.Put8(0x80);
        out.Put8(static_cast<BYTE>(k - 1));
        out.Put8(v);
    }
    else if (v == 0x80)
    {
        // 0x80 marks a run and can't be written bare: one becomes 80 00, two become 80 01 80.
        out.Put8(0x80);
        out.Put8(static_cast<BYTE>(k - 1));
        if (k == 2)
            out.Put8(0x80);
    }
    else
        for (uint32_t i = 0; i < k; ++i)
            out.Put8(v);
    state = {};
}

// Headers below 0x80 announce header + 1 literal bytes, those above it 257 - header copies of one
// byte, so FE 07 gives three times 07. 0x80 itself matches neither branch and is passed over.
size_t DecodePackBitsRow(ByteReader& in, BYTE* row, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        const int header = in.NextByte();
        if (header < 0)
            break;
        if (header < 0x80)
        {
            const size_t n = std::min<size_t>(size_t(header) + 1, count - done);
            const size_t got = in.Read(row + done, n);
            done += got;
            if (got < n)
                break;
            // Literals beyond the row's end are still skipped in the input, so that the next call
            // starts at a header.
            in.Skip(size_t(header) + 1 - n);
        }
        else if (header > 0x80)
        {
            const int value = in.NextByte();
            if (value < 0)
                break;
            const size_t n = std::min<size_t>(size_t(257 - header), count - done);
            std::memset(row + done, value, n);
            done += n;
        }
    }
    return done;
}
