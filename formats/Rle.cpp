#include "formats/Rle.h"

#include "formats/ByteWriter.h"
#include "formats/RowWriters.h"

#include <algorithm>
#include <cstring>

namespace
{
enum Escape
{
    kEndOfLine = 0,
    kEndOfBitmap = 1,
    kMove = 2,
};
} // namespace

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
            if (value & 1)
                in.Skip(1);
        }
    }
}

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
        if (code < 0xC0)
        {
            row[done++] = static_cast<BYTE>(code);
            continue;
        }
        const int value = in.NextByte();
        if (value < 0)
            break;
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
        if (run > 1 || value >= 0xC0)
            out.Put8(static_cast<BYTE>(0xC0 + run));
        out.Put8(value);
        i += run;
    }
}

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
