#include "formats/Rle.h"

#include "formats/RowWriters.h"

#include <algorithm>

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
