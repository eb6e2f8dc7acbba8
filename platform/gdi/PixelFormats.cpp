/*
 * Converts pixels between the depths 1, 4, 8, 16, 24 and 32 in two steps. The read and write
 * functions move raw values between packed rows and arrays of uint32_t, and PixelFormat translates
 * those values to and from GdiBgra colours. For indexed depths a value is an index into the
 * format's own colour table, and the way back is a nearest-colour search with a cache.
 * ConvertPixelRow joins the steps, with direct byte loops for the common pairs of depths.
 */
#include "platform/gdi/PixelFormats.h"

#include <algorithm>
#include <cstring>

// Compares squared distances over the three channels. The largest possible is 3 * 255 * 255 =
// 195075, so the int cannot overflow and the first entry always beats the starting value. An empty
// table gives 0.
int NearestColorIndex(const RGBQUAD* colors, int count, BYTE red, BYTE green, BYTE blue)
{
    int best = 0;
    int bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < count; ++i)
    {
        int dr = colors[i].rgbRed - red;
        int dg = colors[i].rgbGreen - green;
        int db = colors[i].rgbBlue - blue;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) // strict: the lowest index wins a tie
        {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return best;
}

namespace
{
// The initializers follow RGBQUAD's member order, which is blue, green, red, reserved.
struct DefaultTables
{
    RGBQUAD mono[2];
    RGBQUAD vga[16];
    RGBQUAD cube[256];

    DefaultTables()
    {
        mono[0] = RGBQUAD{0, 0, 0, 0};
        mono[1] = RGBQUAD{255, 255, 255, 0};
        static const BYTE vgaRgb[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                           {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                           {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                           {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        // The source rows are red, green, blue, so the channels are swapped round here.
        for (int i = 0; i < 16; ++i)
            vga[i] = RGBQUAD{vgaRgb[i][2], vgaRgb[i][1], vgaRgb[i][0], 0};
        // Six levels per channel, 51 apart, with blue changing fastest and red slowest. Index 180
        // has blue 0, green 30 % 6 = 0 and red 5 * 51 = 255, which is pure red; index 215 is
        // white.
        for (int i = 0; i < 216; ++i)
            cube[i] = RGBQUAD{static_cast<BYTE>(i % 6 * 51), static_cast<BYTE>(i / 6 % 6 * 51),
                              static_cast<BYTE>(i / 36 * 51), 0};
        // Fills the 40 entries left after the cube with greys strictly between black and white,
        // which the cube already has. Adding 20 before dividing by 41 rounds to nearest: the first
        // is 275 / 41 = 6, the last 10220 / 41 = 249.
        for (int i = 0; i < 40; ++i)
        {
            BYTE grey = static_cast<BYTE>(((i + 1) * 255 + 20) / 41);
            cube[216 + i] = RGBQUAD{grey, grey, grey, 0};
        }
    }
};

const DefaultTables& Defaults()
{
    // Built on the first call, which C++ makes safe between threads; the tables then stay put, so
    // the pointers handed out remain valid.
    static const DefaultTables tables;
    return tables;
}
} // namespace

const RGBQUAD* DefaultColorTable(int bitCount)
{
    switch (bitCount)
    {
    case 1: return Defaults().mono;
    case 4: return Defaults().vga;
    case 8: return Defaults().cube;
    default: return nullptr;
    }
}

// Nearest-entry search behind a small direct-mapped cache: pictures repeat their colours,
// and a full search per pixel would dominate every conversion to an indexed depth.
class PixelFormat::Matcher
{
public:
    // Keeps the pointer rather than a copy: the table must outlive the matcher and must not
    // change, since cached indexes are never dropped.
    Matcher(const RGBQUAD* colors, int count) : colors_(colors), count_(count)
    {
        // Marks every slot empty. A real key has its top byte clear, so it can never equal this
        // value.
        std::fill(std::begin(keys_), std::end(keys_), 0xFFFFFFFFu);
    }

    uint32_t Find(GdiBgra color)
    {
        // The top byte plays no part in matching, so colours that differ only there share a slot
        // and a result.
        uint32_t key = color & 0xFFFFFFu;
        // The multiplication wraps at 32 bits and the top 12 bits pick the slot, which keeps it
        // within 0 to 4095.
        uint32_t slot = (key * 2654435761u) >> (32 - kSlotBits);
        // Different colours can land in the same slot, so the whole key is compared; on a miss the
        // newcomer simply replaces the old entry.
        if (keys_[slot] != key)
        {
            keys_[slot] = key;
            indexes_[slot] =
                static_cast<BYTE>(NearestColorIndex(colors_, count_, BgraRed(key), BgraGreen(key), BgraBlue(key)));
        }
        return indexes_[slot];
    }

private:
    static constexpr int kSlotBits = 12;
    const RGBQUAD* colors_;
    int count_;
    uint32_t keys_[1 << kSlotBits];
    // A byte is enough, as an indexed format has at most 256 entries.
    BYTE indexes_[1 << kSlotBits];
};

PixelFormat::PixelFormat(int bitCount, const RGBQUAD* colors, int colorCount) : bitCount_(bitCount), colorCount_(0)
{
    // The zeroed tables matter beyond tidiness: entries past the given colours stay black, and
    // SameAs compares them too.
    std::memset(colors_, 0, sizeof(colors_));
    std::memset(decode_, 0, sizeof(decode_));
    if (bitCount_ <= 8)
    {
        int entries = 1 << bitCount_;
        // A missing table counts as no colours, and a count beyond what the depth can index is
        // cut, for example 256 to 16 at 4 bits.
        colorCount_ = colors ? std::clamp(colorCount, 0, entries) : 0;
        if (colorCount_ > 0)
            std::memcpy(colors_, colors, sizeof(RGBQUAD) * colorCount_);
        if (colorCount_ == 0)
            colorCount_ = 1; // a table of black: every colour then maps to index 0
        // Decodes all 256 entries even for 1 and 4 bits, so a lookup masked with 0xFF always finds
        // a filled entry, and an index beyond the supplied colours comes out black.
        for (int i = 0; i < 256; ++i)
            decode_[i] = MakeBgra(colors_[i].rgbBlue, colors_[i].rgbGreen, colors_[i].rgbRed);
    }
}

// Defined here because destroying the owned Matcher needs its complete type, which only this
// source file has.
PixelFormat::~PixelFormat() = default;

// The bits of a raw value that carry colour or index. At 16 bits the pixel is 5-5-5, so the top
// bit is left out.
uint32_t PixelFormat::ValueMask() const
{
    switch (bitCount_)
    {
    case 1: return 0x1;
    case 4: return 0xF;
    case 8: return 0xFF;
    case 16: return 0x7FFF;
    case 24: return 0xFFFFFF;
    default: return 0xFFFFFFFFu;
    }
}

// True when raw values can be copied across without translation. Direct-colour formats need only
// equal depths.
bool PixelFormat::SameAs(const PixelFormat& other) const
{
    if (bitCount_ != other.bitCount_)
        return false;
    if (!IsIndexed())
        return true;
    // Compares every entry the depth can index, not just the supplied ones: a 4-bit table of two
    // colours equals a full one with the same two followed by 14 blacks. The reserved byte is
    // ignored.
    int entries = 1 << bitCount_;
    for (int i = 0; i < entries; ++i)
    {
        const RGBQUAD& a = colors_[i];
        const RGBQUAD& b = other.colors_[i];
        if (a.rgbRed != b.rgbRed || a.rgbGreen != b.rgbGreen || a.rgbBlue != b.rgbBlue)
            return false;
    }
    return true;
}

// Only 32-bit values keep their top byte; at 24 bits it is cleared.
GdiBgra PixelFormat::ToBgra(uint32_t value) const
{
    switch (bitCount_)
    {
    case 16: return MakeBgra(Expand5To8(value), Expand5To8(value >> 5), Expand5To8(value >> 10));
    case 24: return value & 0xFFFFFFu;
    case 32: return value;
    default: return decode_[value & 0xFF];
    }
}

// The row form of the mapping above, with the depth chosen once outside the loops. The two must
// agree, since ConvertPixelRow uses both.
void PixelFormat::ToBgra(const uint32_t* values, int count, GdiBgra* out) const
{
    switch (bitCount_)
    {
    case 16:
        for (int i = 0; i < count; ++i)
        {
            uint32_t v = values[i];
            out[i] = MakeBgra(Expand5To8(v), Expand5To8(v >> 5), Expand5To8(v >> 10));
        }
        break;
    case 24:
        for (int i = 0; i < count; ++i)
            out[i] = values[i] & 0xFFFFFFu;
        break;
    case 32: std::memcpy(out, values, sizeof(uint32_t) * count); break;
    default:
        for (int i = 0; i < count; ++i)
            out[i] = decode_[values[i] & 0xFF];
        break;
    }
}

PixelFormat::Matcher& PixelFormat::NearestMatcher()
{
    // Created at the first search, so a format that is only read from, or is not indexed, never
    // pays for the 20 KB cache. Neither this step nor the cache updates take a lock, so one
    // indexed format must not be the target on two threads at once.
    if (!matcher_)
        matcher_ = std::make_unique<Matcher>(colors_, colorCount_);
    return *matcher_;
}

uint32_t PixelFormat::FromBgra(GdiBgra c)
{
    switch (bitCount_)
    {
    // Drops the low three bits of each channel without rounding: red 255, green 128, blue 7 become
    // 31, 16 and 0, giving 0x7E00.
    case 16: return ((BgraRed(c) >> 3) << 10) | ((BgraGreen(c) >> 3) << 5) | (BgraBlue(c) >> 3);
    case 24: return c & 0xFFFFFFu;
    case 32: return c;
    default: return NearestMatcher().Find(c);
    }
}

void PixelFormat::FromBgra(const GdiBgra* colors, int count, uint32_t* out)
{
    switch (bitCount_)
    {
    case 16:
        for (int i = 0; i < count; ++i)
        {
            GdiBgra c = colors[i];
            out[i] = ((BgraRed(c) >> 3) << 10) | ((BgraGreen(c) >> 3) << 5) | (BgraBlue(c) >> 3);
        }
        break;
    case 24:
        for (int i = 0; i < count; ++i)
            out[i] = colors[i] & 0xFFFFFFu;
        break;
    case 32: std::memcpy(out, colors, sizeof(uint32_t) * count); break;
    default:
    {
        // Fetched once for the run; the cache carries over from row to row because the format owns
        // it.
        Matcher& matcher = NearestMatcher();
        for (int i = 0; i < count; ++i)
            out[i] = matcher.Find(colors[i]);
        break;
    }
    }
}

uint32_t ReadPixelValue(const BYTE* row, int x, int bitCount)
{
    switch (bitCount)
    {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // An even x is the high half of the byte, an odd x the low half.
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 16:
    {
        // Widened before multiplying, so that the byte offset is not limited to the range of int.
        const BYTE* p = row + 2 * static_cast<ptrdiff_t>(x);
        return p[0] | (p[1] << 8);
    }
    case 24:
    {
        const BYTE* p = row + 3 * static_cast<ptrdiff_t>(x);
        return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
    default:
    {
        uint32_t v;
        // Copied rather than read through a uint32_t pointer, so the row needs no alignment.
        std::memcpy(&v, row + 4 * static_cast<ptrdiff_t>(x), 4);
        return v;
    }
    }
}

// Bits of the value above the depth are dropped. Depths of 1 and 4 bits rewrite a shared byte, so
// threads must not write neighbouring pixels of one byte at the same time.
void WritePixelValue(BYTE* row, int x, int bitCount, uint32_t value)
{
    switch (bitCount)
    {
    case 1:
    {
        BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        // Sets or clears just this pixel's bit; the other seven pixels in the byte keep theirs.
        row[x >> 3] = (value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
    }
    case 4:
    {
        BYTE& b = row[x >> 1];
        b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (value & 0x0F)) : static_cast<BYTE>((b & 0x0F) | (value << 4));
        break;
    }
    case 8: row[x] = static_cast<BYTE>(value); break;
    case 16:
    {
        BYTE* p = row + 2 * static_cast<ptrdiff_t>(x);
        p[0] = static_cast<BYTE>(value);
        p[1] = static_cast<BYTE>(value >> 8);
        break;
    }
    case 24:
    {
        BYTE* p = row + 3 * static_cast<ptrdiff_t>(x);
        p[0] = static_cast<BYTE>(value);
        p[1] = static_cast<BYTE>(value >> 8);
        p[2] = static_cast<BYTE>(value >> 16);
        break;
    }
    default: std::memcpy(row + 4 * static_cast<ptrdiff_t>(x), &value, 4); break;
    }
}

// Unpacks a run into one value per element. Depths of 1 and 4 bits go pixel by pixel, since a run
// may start in the middle of a byte.
void ReadPixelValues(const BYTE* row, int x, int count, int bitCount, uint32_t* out)
{
    switch (bitCount)
    {
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = row[x + i];
        break;
    case 16:
    {
        const BYTE* p = row + 2 * static_cast<ptrdiff_t>(x);
        for (int i = 0; i < count; ++i, p += 2)
            out[i] = p[0] | (p[1] << 8);
        break;
    }
    case 24:
    {
        const BYTE* p = row + 3 * static_cast<ptrdiff_t>(x);
        for (int i = 0; i < count; ++i, p += 3)
            out[i] = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        break;
    }
    case 32: std::memcpy(out, row + 4 * static_cast<ptrdiff_t>(x), sizeof(uint32_t) * count); break;
    default:
        for (int i = 0; i < count; ++i)
            out[i] = ReadPixelValue(row, x + i, bitCount);
        break;
    }
}

// Like ReadPixelValues, but each pixel comes from its own column. Columns may repeat, skip or run
// backwards, but each must lie within the row, as nothing checks them.
void GatherPixelValues(const BYTE* row, const int* columns, int count, int bitCount, uint32_t* out)
{
    switch (bitCount)
    {
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = row[columns[i]];
        break;
    case 24:
        for (int i = 0; i < count; ++i)
        {
            const BYTE* p = row + 3 * static_cast<ptrdiff_t>(columns[i]);
            out[i] = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        }
        break;
    case 32:
        for (int i = 0; i < count; ++i)
            std::memcpy(&out[i], row + 4 * static_cast<ptrdiff_t>(columns[i]), 4);
        break;
    default:
        for (int i = 0; i < count; ++i)
            out[i] = ReadPixelValue(row, columns[i], bitCount);
        break;
    }
}

// The counterpart of ReadPixelValues; here 16 bits also takes the pixel-by-pixel path.
void WritePixelValues(BYTE* row, int x, int count, int bitCount, const uint32_t* values)
{
    switch (bitCount)
    {
    case 8:
        for (int i = 0; i < count; ++i)
            row[x + i] = static_cast<BYTE>(values[i]);
        break;
    case 24:
    {
        BYTE* p = row + 3 * static_cast<ptrdiff_t>(x);
        for (int i = 0; i < count; ++i, p += 3)
        {
            p[0] = static_cast<BYTE>(values[i]);
            p[1] = static_cast<BYTE>(values[i] >> 8);
            p[2] = static_cast<BYTE>(values[i] >> 16);
        }
        break;
    }
    case 32: std::memcpy(row + 4 * static_cast<ptrdiff_t>(x), values, sizeof(uint32_t) * count); break;
    default:
        for (int i = 0; i < count; ++i)
            WritePixelValue(row, x + i, bitCount, values[i]);
        break;
    }
}

void FillPixelValues(BYTE* row, int x, int count, int bitCount, uint32_t value)
{
    switch (bitCount)
    {
    case 8: std::memset(row + x, static_cast<BYTE>(value), count); break;
    case 16:
    case 24:
    case 32:
    {
        // One pixel, then copies of what is already filled, doubling each time.
        size_t bytes = static_cast<size_t>(bitCount / 8);
        BYTE* p = row + bytes * static_cast<size_t>(x);
        size_t total = bytes * static_cast<size_t>(count);
        // An empty run must stop here, because the next loop writes one whole pixel regardless of
        // the count.
        if (total == 0)
            break;
        // Lowest byte first, the same order WritePixelValue uses.
        for (size_t i = 0; i < bytes; ++i)
            p[i] = static_cast<BYTE>(value >> (8 * i));
        // Each copy takes at most what is already filled, so source and destination never overlap.
        // Five 24-bit pixels make 15 bytes, filled as 3, 6, 12 and then the last 3.
        for (size_t filled = bytes; filled < total; filled *= 2)
            std::memcpy(p + filled, p, std::min(filled, total - filled));
        break;
    }
    default:
        for (int i = 0; i < count; ++i)
            WritePixelValue(row, x + i, bitCount, value);
        break;
    }
}

// Tries the direct byte paths first and falls back to values and colours in chunks. The target
// format is not const because matching colours may create or update its cache.
void ConvertPixelRow(const BYTE* source, int sourceX, const PixelFormat& sourceFormat, BYTE* target, int targetX,
                     PixelFormat& targetFormat, int count)
{
    int sourceBits = sourceFormat.BitCount();
    int targetBits = targetFormat.BitCount();
    // Whole-byte pixels of the same format are moved as they are, and memmove allows the two runs
    // to overlap, as when scrolling within one bitmap. Depths of 1 and 4 bits are kept out because
    // their runs may start inside a byte.
    if (sourceFormat.SameAs(targetFormat) && sourceBits >= 8)
    {
        int bytes = sourceBits / 8;
        std::memmove(target + static_cast<ptrdiff_t>(targetX) * bytes, source + static_cast<ptrdiff_t>(sourceX) * bytes,
                     static_cast<size_t>(count) * bytes);
        return;
    }
    if (sourceBits == 24 && targetBits == 32)
    {
        const BYTE* s = source + 3 * static_cast<ptrdiff_t>(sourceX);
        BYTE* t = target + 4 * static_cast<ptrdiff_t>(targetX);
        for (int i = 0; i < count; ++i, s += 3, t += 4)
        {
            t[0] = s[0];
            t[1] = s[1];
            t[2] = s[2];
            // A 24-bit source has no fourth byte, so the target's is set to zero rather than left
            // with old contents.
            t[3] = 0;
        }
        return;
    }
    if (sourceBits == 32 && targetBits == 24)
    {
        const BYTE* s = source + 4 * static_cast<ptrdiff_t>(sourceX);
        BYTE* t = target + 3 * static_cast<ptrdiff_t>(targetX);
        for (int i = 0; i < count; ++i, s += 4, t += 3)
        {
            t[0] = s[0];
            t[1] = s[1];
            t[2] = s[2];
        }
        return;
    }
    // Packs 5-5-5 straight from the blue, green and red bytes, with the same truncation as
    // FromBgra.
    if ((sourceBits == 24 || sourceBits == 32) && targetBits == 16)
    {
        int step = sourceBits / 8;
        const BYTE* s = source + step * static_cast<ptrdiff_t>(sourceX);
        BYTE* t = target + 2 * static_cast<ptrdiff_t>(targetX);
        for (int i = 0; i < count; ++i, s += step, t += 2)
        {
            unsigned v = ((s[2] >> 3) << 10) | ((s[1] >> 3) << 5) | (s[0] >> 3);
            t[0] = static_cast<BYTE>(v);
            t[1] = static_cast<BYTE>(v >> 8);
        }
        return;
    }
    // Expands through the source format, by channel at 16 bits and by colour table at 8, and
    // writes the bytes in blue, green, red order.
    if ((sourceBits == 16 || sourceBits == 8) && (targetBits == 24 || targetBits == 32))
    {
        int step = targetBits / 8;
        const BYTE* s = source + (sourceBits / 8) * static_cast<ptrdiff_t>(sourceX);
        BYTE* t = target + step * static_cast<ptrdiff_t>(targetX);
        for (int i = 0; i < count; ++i, t += step)
        {
            GdiBgra c = sourceBits == 16 ? sourceFormat.ToBgra(s[2 * i] | (s[2 * i + 1] << 8)) : sourceFormat.ToBgra(s[i]);
            t[0] = BgraBlue(c);
            t[1] = BgraGreen(c);
            t[2] = BgraRed(c);
            if (step == 4)
                t[3] = 0;
        }
        return;
    }
    // Can be true only for 1 and 4 bits here, since deeper equal formats returned above. The
    // indexes are then copied unchanged, which saves the search and keeps duplicate table entries
    // apart.
    bool same = sourceFormat.SameAs(targetFormat);
    // Fixed buffers on the stack serve rows of any length: 600 pixels go as 256, 256 and 88.
    constexpr int kChunk = 256;
    uint32_t values[kChunk];
    GdiBgra colors[kChunk];
    for (int done = 0; done < count; done += kChunk)
    {
        int n = std::min(kChunk, count - done);
        ReadPixelValues(source, sourceX + done, n, sourceBits, values);
        if (!same)
        {
            sourceFormat.ToBgra(values, n, colors);
            targetFormat.FromBgra(colors, n, values);
        }
        WritePixelValues(target, targetX + done, n, targetBits, values);
    }
}
