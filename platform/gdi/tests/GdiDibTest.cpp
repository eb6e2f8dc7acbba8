// Depth conversions of the DIB calls and blits, against an independent model of GDI's rules.
#include "GdiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace
{
// The channels run from 0 to 255 but are held as int, so the differences taken in Encode can be
// negative without wrapping.
struct Rgba
{
    int r, g, b, a;
};

// The rules, written out again without the layer's code.
Rgba Decode(uint32_t v, int bits, const std::vector<RGBQUAD>& table)
{
    // Only 32-bit values carry alpha; the other depths decode to alpha 0. At 1, 4 and 8 bits the
    // value indexes the table, so it must be smaller than the table's size.
    switch (bits)
    {
    case 16:
    {
        // Masking with 31 drops the neighbouring fields as well as bit 15: 0x8000 >> 10 is 32, and
        // 32 & 31 is 0.
        auto x = [](uint32_t c) { return int(((c & 31) << 3) | ((c & 31) >> 2)); };
        return {x(v >> 10), x(v >> 5), x(v), 0};
    }
    case 24: return {int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255), 0};
    case 32: return {int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255), int(v >> 24)};
    default: return {table[v].rgbRed, table[v].rgbGreen, table[v].rgbBlue, 0};
    }
}

uint32_t Encode(Rgba c, int bits, const std::vector<RGBQUAD>& table)
{
    switch (bits)
    {
    // The low three bits are cut off and not rounded, so 7 becomes 0 and 255 becomes 31.
    case 16: return uint32_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
    case 24: return uint32_t(c.r << 16 | c.g << 8 | c.b);
    case 32: return uint32_t(c.a) << 24 | uint32_t(c.r << 16 | c.g << 8 | c.b);
    default:
    {
        // The start value only has to exceed the largest possible distance, 3 * 255 * 255 =
        // 195075, so the first entry is always taken.
        int best = 0, bestD = 1 << 30;
        for (int i = 0; i < (1 << bits); ++i)
        {
            int dr = table[i].rgbRed - c.r, dg = table[i].rgbGreen - c.g, db = table[i].rgbBlue - c.b;
            int d = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the earlier entry on a tie, which gives the lowest
            // index.
            if (d < bestD)
            {
                bestD = d;
                best = i;
            }
        }
        return uint32_t(best);
    }
    }
}

bool SameTables(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b)
{
    // With both ends passed, tables of different lengths compare unequal instead of being read
    // past the end. The reserved byte is left out because it is no part of the colour.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RGBQUAD& x, const RGBQUAD& y) {
        return x.rgbRed == y.rgbRed && x.rgbGreen == y.rgbGreen && x.rgbBlue == y.rgbBlue;
    });
}

uint32_t Expected(uint32_t v, int fromBits, const std::vector<RGBQUAD>& fromTable, int toBits,
                  const std::vector<RGBQUAD>& toTable)
{
    // Within one format the raw value passes unchanged, so 0x9234 keeps its bit 15 from 16 to 16
    // bits, although decoding would drop it. Indexed pixels also need equal tables; otherwise the
    // index must be mapped through its colour.
    if (fromBits == toBits && (fromBits > 8 || SameTables(fromTable, toTable)))
        return v;
    Rgba c = Decode(v, fromBits, fromTable);
    if (fromBits != 32)
        c.a = 0;
    return Encode(c, toBits, toTable);
}

std::vector<RGBQUAD> DefaultTable(int bits)
{
    const RGBQUAD* t = DefaultColorTable(bits);
    // One entry for each possible index: 2, 16 or 256.
    return std::vector<RGBQUAD>(t, t + (1 << bits));
}

// Source tables are the default ones; target tables are the same reversed, so that
// index-to-index conversions really map through the colours.
std::vector<RGBQUAD> SourceTable(int bits) { return bits <= 8 ? DefaultTable(bits) : std::vector<RGBQUAD>{}; }
std::vector<RGBQUAD> TargetTable(int bits)
{
    // Above 8 bits the table is empty and the reversal does nothing, so callers need no special
    // case.
    auto t = SourceTable(bits);
    std::reverse(t.begin(), t.end());
    return t;
}

// A row of pixel values covering each depth: byte-crossing bit patterns, extremes, and
// random colours (with alpha for 32 bits, with bit 15 for 16 bits).
std::vector<uint32_t> SampleValues(int bits)
{
    // Seeding with the depth makes the random values the same on each run, so a failing pixel can
    // be reproduced. The tests also depend on this when they compare against stored values.
    std::mt19937 random(bits);
    std::vector<uint32_t> v;
    switch (bits)
    {
    // Eleven pixels fill one byte and three bits of the next, so a conversion that works in whole
    // bytes fails here.
    case 1: v = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1}; break;
    case 4:
        for (uint32_t i = 0; i < 16; ++i)
            v.push_back(i);
        // The seventeenth pixel makes the count odd, so the last byte holds a single 4-bit pixel.
        v.push_back(3);
        break;
    case 8:
        for (uint32_t i = 0; i < 256; i += 7)
            v.push_back(i);
        break;
    case 16:
        // Full fields appear alone (0x7C00, 0x03E0, 0x001F), and the last value is the only one
        // with bit 15 set, since the random ones are masked to 0x7FFF.
        v = {0, 0x7FFF, 0x0001, 0x0010, 0x0421, 0x7C00, 0x03E0, 0x001F, 0x8000 | 0x1234};
        for (int i = 0; i < 20; ++i)
            v.push_back(random() & 0x7FFF);
        break;
    case 24:
        // 0x7F7F7F and 0x808080 lie on either side of the middle grey, where the choice between
        // black and white turns.
        v = {0, 0xFFFFFF, 0xC86432, 0x0A141E, 0x7F8081, 0x808080, 0x7F7F7F};
        for (int i = 0; i < 30; ++i)
            v.push_back(random() & 0xFFFFFF);
        break;
    default:
        v = {0, 0xFFFFFFFF, 0x80C86432, 0x000A141E, 0xFF7F8081};
        for (int i = 0; i < 30; ++i)
            v.push_back(random());
        break;
    }
    return v;
}

// A one-row DIB in memory with its header and colour table.
struct DibBuffer
{
    std::vector<BYTE> info;
    std::vector<BYTE> bits;
    int bitCount;

    // The info block has room for 256 colours at any depth, so GetDIBits can write a full table
    // into it. What is not set stays zero, and a biClrUsed of 0 means the full table for the
    // depth.
    DibBuffer(int width, int height, int bpp, const std::vector<RGBQUAD>& table)
        : info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)), bitCount(bpp)
    {
        auto* h = &Info()->bmiHeader;
        h->biSize = sizeof(BITMAPINFOHEADER);
        h->biWidth = width;
        h->biHeight = height;
        h->biPlanes = 1;
        h->biBitCount = static_cast<WORD>(bpp);
        h->biCompression = BI_RGB;
        if (!table.empty())
            std::memcpy(Info()->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
        // A negative height only marks a top-down DIB, so the size uses its absolute value.
        // DibStride gives the padded length of a row.
        bits.assign(DibStride(width, bpp) * std::abs(height), 0);
    }
    // The pointer leads into the info vector and holds only as long as that vector is not resized.
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
    std::vector<RGBQUAD> Table()
    {
        return std::vector<RGBQUAD>(Info()->bmiColors, Info()->bmiColors + (bitCount <= 8 ? 1 << bitCount : 0));
    }
};

const int kDepths[] = {1, 4, 8, 16, 24, 32};

// Members are initialised in the order they are declared: values needs from, and n needs values.
// Reordering them would read members that are not set yet.
class DepthPair : public ::testing::TestWithParam<std::tuple<int, int>>
{
protected:
    int from = std::get<0>(GetParam());
    int to = std::get<1>(GetParam());
    std::vector<uint32_t> values = SampleValues(from);
    int n = static_cast<int>(values.size());
};

std::string PairName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    // GoogleTest allows only letters, digits and underscores in these names, giving for example
    // From16To24.
    return "From" + std::to_string(std::get<0>(info.param)) + "To" + std::to_string(std::get<1>(info.param));
}
} // namespace

TEST_P(DepthPair, SetDIBitsConvertsIntoTheBitmapsFormat)
{
    DibBuffer source(n, 1, from, SourceTable(from));
    for (int x = 0; x < n; ++x)
        WritePixelValue(source.bits.data(), x, from, values[x]);
    TestDib target(n, 1, to, TargetTable(to));
    // The return value is the number of scan lines copied, so 1 means the whole picture.
    ASSERT_EQ(SetDIBits(target.dc, target.bitmap, 0, 1, source.bits.data(), source.Info(), DIB_RGB_COLORS), 1);
    for (int x = 0; x < n; ++x)
        EXPECT_EQ(target.Value(x, 0), Expected(values[x], from, SourceTable(from), to, TargetTable(to)))
            << "pixel " << x << " value " << std::hex << values[x];
}

TEST_P(DepthPair, GetDIBitsConvertsIntoTheRequestedFormat)
{
    TestDib source(n, 1, from, SourceTable(from));
    for (int x = 0; x < n; ++x)
        source.SetValue(x, 0, values[x]);
    // The table starts as zeros, so the comparison below passes only if GetDIBits itself fills in
    // the colours.
    DibBuffer target(n, 1, to, {});
    ASSERT_EQ(GetDIBits(source.dc, source.bitmap, 0, 1, target.bits.data(), target.Info(), DIB_RGB_COLORS), 1);
    // Same depth: the bitmap's own table; another indexed depth: the default table.
    std::vector<RGBQUAD> table = to > 8 ? std::vector<RGBQUAD>{} : to == from ? SourceTable(from) : DefaultTable(to);
    if (to <= 8)
    {
        EXPECT_TRUE(SameTables(target.Table(), table));
    }
    for (int x = 0; x < n; ++x)
        EXPECT_EQ(ReadPixelValue(target.bits.data(), x, to), Expected(values[x], from, SourceTable(from), to, table))
            << "pixel " << x << " value " << std::hex << values[x];
}

TEST_P(DepthPair, BitBltAndStretchDIBitsConvertAlike)
{
    // The same pixels are kept twice, in a DIB section for BitBlt and in plain memory for
    // StretchDIBits, so both paths are held to one expected value.
    TestDib source(n, 1, from, SourceTable(from));
    DibBuffer buffer(n, 1, from, SourceTable(from));
    for (int x = 0; x < n; ++x)
    {
        source.SetValue(x, 0, values[x]);
        WritePixelValue(buffer.bits.data(), x, from, values[x]);
    }
    TestDib blitted(n, 1, to, TargetTable(to));
    TestDib stretched(n, 1, to, TargetTable(to));
    ASSERT_TRUE(BitBlt(blitted.dc, 0, 0, n, 1, source.dc, 0, 0, SRCCOPY));
    ASSERT_EQ(StretchDIBits(stretched.dc, 0, 0, n, 1, 0, 0, n, 1, buffer.bits.data(), buffer.Info(),
                            DIB_RGB_COLORS, SRCCOPY),
              1);
    for (int x = 0; x < n; ++x)
    {
        uint32_t expected = Expected(values[x], from, SourceTable(from), to, TargetTable(to));
        EXPECT_EQ(blitted.Value(x, 0), expected) << "pixel " << x;
        EXPECT_EQ(stretched.Value(x, 0), expected) << "pixel " << x;
    }
}

// Combines to 36 pairs, including equal depths. For the indexed ones these still convert, because
// the target table is reversed.
INSTANTIATE_TEST_SUITE_P(AllDepths, DepthPair,
                         ::testing::Combine(::testing::ValuesIn(kDepths), ::testing::ValuesIn(kDepths)), PairName);

// The rules themselves, worked out by hand.
TEST(PixelRules, WorkedExamples)
{
    struct Case
    {
        int from;
        uint32_t value;
        int to;
        uint32_t expected;
        const char* rule;
    };
    const Case cases[] = {
        {16, 0x0001, 24, 0x000008, "5 bits expand by replicating their high bits: 1 -> 8"},
        {16, 0x0010, 24, 0x000084, "16 -> 132"},
        {16, 0x7FFF, 24, 0xFFFFFF, "31 -> 255"},
        {16, 0x8000, 24, 0x000000, "bit 15 is ignored"},
        {24, 0xC86432, 16, 0x6586, "8 bits keep their high five: (200, 100, 50) -> (25, 12, 6)"},
        {24, 0x070707, 16, 0x0000, "7 -> 0"},
        {32, 0x04010203, 24, 0x010203, "24 bits drop the alpha byte"},
        {24, 0x010203, 32, 0x00010203, "32 bits from 24 get alpha 0"},
        {32, 0x7F010203, 32, 0x7F010203, "32 to 32 keeps alpha"},
        {16, 0x7FFF, 32, 0x00FFFFFF, "32 bits from 16 get alpha 0"},
        {24, 0x7F7F7F, 1, 0, "grey 127 is nearer black"},
        {24, 0x808080, 1, 1, "grey 128 is nearer white"},
    };
    for (const Case& c : cases)
    {
        DibBuffer source(1, 1, c.from, SourceTable(c.from));
        WritePixelValue(source.bits.data(), 0, c.from, c.value);
        // The target uses the default table and not the reversed one, so index 0 is black and 1 is
        // white at 1 bit. Grey 127 is 3 * 127 * 127 = 48387 from black and 3 * 128 * 128 = 49152
        // from white, hence 0.
        TestDib target(1, 1, c.to, SourceTable(c.to));
        ASSERT_EQ(SetDIBits(target.dc, target.bitmap, 0, 1, source.bits.data(), source.Info(), DIB_RGB_COLORS), 1);
        EXPECT_EQ(target.Value(0, 0), c.expected) << c.rule;
    }
}

TEST(PaletteMapping, NearestEntryLeastSquaredDistanceLowestIndexOnTies)
{
    std::vector<RGBQUAD> table(256, Quad(255, 255, 255));
    table[3] = Quad(0, 0, 90);
    table[5] = Quad(0, 0, 110); // as near to (0, 0, 100) as entry 3
    table[7] = Quad(0, 0, 90);  // a duplicate of 3
    table[9] = Quad(200, 0, 0);
    table[10] = Quad(0, 120, 0);
    TestDib dib(4, 1, 8, table);
    struct Case
    {
        COLORREF color;
        int index;
    };
    // (0, 0, 100) is 10 away from entries 3 and 5, so the lower index wins. (0, 0, 106) has
    // squared distances 256 and 16, so it takes 5. (250, 250, 250) takes 0, the first of many
    // white entries.
    const Case cases[] = {{RGB(0, 0, 100), 3}, {RGB(0, 0, 90), 3}, {RGB(0, 0, 106), 5},
                          {RGB(190, 10, 0), 9}, {RGB(0, 100, 0), 10}, {RGB(250, 250, 250), 0}};
    for (const Case& c : cases)
    {
        HBRUSH brush = CreateSolidBrush(c.color);
        RECT r = {0, 0, 4, 1};
        ASSERT_TRUE(FillRect(dib.dc, &r, brush));
        DeleteObject(brush);
        EXPECT_EQ(dib.Value(0, 0), uint32_t(c.index)) << std::hex << c.color;
        EXPECT_EQ(dib.Value(3, 0), uint32_t(c.index));
        // SetPixel maps alike and answers the colour it set.
        COLORREF set = SetPixel(dib.dc, 1, 0, c.color);
        EXPECT_EQ(dib.Value(1, 0), uint32_t(c.index));
        // The answer is the table's colour and not the requested one: asking for (0, 0, 100)
        // returns (0, 0, 90).
        EXPECT_EQ(set, RGB(table[c.index].rgbRed, table[c.index].rgbGreen, table[c.index].rgbBlue));
    }
    EXPECT_EQ(NearestColorIndex(table.data(), 256, 0, 0, 100), 3);
}

TEST(DibSections, RowsAreBottomUpUnlessTheHeightIsNegative)
{
    for (bool topDown : {false, true})
    {
        TestDib dib(3, 2, 24, {}, topDown);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT top = {0, 0, 3, 1};
        FillRect(dib.dc, &top, red);
        DeleteObject(red);
        // The picture's top row is the last row in memory of a bottom-up DIB.
        const BYTE* topInMemory = dib.bits + (topDown ? 0 : dib.stride);
        // A 24-bit pixel is stored as blue, green, red, so byte 2 is the red of the first pixel.
        EXPECT_EQ(topInMemory[2], 255) << topDown;
        EXPECT_EQ(dib.stride, 12); // 9 bytes padded to 12
        EXPECT_EQ(GetPixel(dib.dc, 0, 0), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(dib.dc, 0, 1), RGB(0, 0, 0)); // fresh pixel memory is zero
    }
}

TEST(DibSections, BlitsBetweenTopDownAndBottomUpKeepThePictureUpright)
{
    TestDib bottomUp(2, 3, 32);
    TestDib topDown(2, 3, 32, {}, true);
    // The rows differ only in the alpha byte, 0x11, 0x22 and 0x33, which a 32-bit to 32-bit copy
    // keeps, so a flipped picture shows at once.
    for (int y = 0; y < 3; ++y)
        bottomUp.SetValue(0, y, 0x11000000u * (y + 1));
    ASSERT_TRUE(BitBlt(topDown.dc, 0, 0, 2, 3, bottomUp.dc, 0, 0, SRCCOPY));
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(topDown.Value(0, y), 0x11000000u * (y + 1));
    EXPECT_EQ(ReadPixelValue(topDown.bits, 0, 32), 0x11000000u); // memory row 0 is the top
    EXPECT_EQ(ReadPixelValue(bottomUp.bits, 0, 32), 0x33000000u); // memory row 0 is the bottom
}

TEST(DibCalls, GetDIBitsReportsTheFormatAndReadsTopDownOnRequest)
{
    TestDib dib(5, 3, 8, {}, true);
    BITMAPINFO query = {};
    query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With null bits and a biBitCount of 0 the call only fills in the header. Just biSize has to
    // be set beforehand.
    ASSERT_NE(GetDIBits(dib.dc, dib.bitmap, 0, 0, nullptr, &query, DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.bmiHeader.biWidth, 5);
    EXPECT_EQ(query.bmiHeader.biHeight, -3);
    EXPECT_EQ(query.bmiHeader.biBitCount, 8);
    EXPECT_EQ(query.bmiHeader.biCompression, static_cast<DWORD>(BI_RGB));
    // Five 1-byte pixels pad to 8 bytes, and three rows make 24.
    EXPECT_EQ(query.bmiHeader.biSizeImage, 24u);

    for (int y = 0; y < 3; ++y)
        dib.SetValue(0, y, 10 + y);
    // Column 0 holds 10, 11 and 12 from top to bottom, so the first row in memory tells the order:
    // 12 for a positive height and 10 for a negative one.
    for (LONG h : {3, -3})
    {
        DibBuffer out(5, h, 8, {});
        ASSERT_EQ(GetDIBits(dib.dc, dib.bitmap, 0, 3, out.bits.data(), out.Info(), DIB_RGB_COLORS), 3);
        const BYTE* firstRow = out.bits.data();
        EXPECT_EQ(firstRow[0], h < 0 ? 10 : 12) << h; // top row first when asked top-down
        EXPECT_EQ(firstRow[5], 0);                    // padding is written as 0
    }
    // One scan line counts from the bottom.
    DibBuffer line(5, 3, 24, {});
    // The lowest picture row has index 12 in its first pixel. Converted to 24 bits, its blue byte
    // comes first in memory.
    ASSERT_EQ(GetDIBits(dib.dc, dib.bitmap, 0, 1, line.bits.data(), line.Info(), DIB_RGB_COLORS), 1);
    BYTE grey12 = static_cast<BYTE>(12);
    EXPECT_EQ(line.bits[0], grey12);
}

TEST(DibCalls, SetDIBitsWritesTheNamedScanLinesOnly)
{
    TestDib dib(2, 4, 24);
    DibBuffer rows(2, 4, 24, {});
    // Two 3-byte pixels pad to 8 bytes, so k * 8 is the blue byte at the start of row k.
    for (int k = 0; k < 4; ++k)
        rows.bits[k * 8] = static_cast<BYTE>(k + 1);
    // Scan lines 1 and 2 (from the bottom) from the buffer's first two rows.
    ASSERT_EQ(SetDIBits(dib.dc, dib.bitmap, 1, 2, rows.bits.data(), rows.Info(), DIB_RGB_COLORS), 2);
    // Scan line s is picture row 3 - s, because the lines count from the bottom while Value counts
    // from the top.
    EXPECT_EQ(dib.Value(0, 3), 0u); // scan line 0
    EXPECT_EQ(dib.Value(0, 2), 1u); // scan line 1
    EXPECT_EQ(dib.Value(0, 1), 2u); // scan line 2
    EXPECT_EQ(dib.Value(0, 0), 0u); // scan line 3
    // Lines beyond the DIB are not written.
    EXPECT_EQ(SetDIBits(dib.dc, dib.bitmap, 3, 5, rows.bits.data(), rows.Info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(SetDIBits(dib.dc, dib.bitmap, 4, 1, rows.bits.data(), rows.Info(), DIB_RGB_COLORS), 0);
}

TEST(DibCalls, StretchDIBitsSourceOriginIsTheLowerLeftOfABottomUpDib)
{
    DibBuffer rows(1, 3, 24, {});
    for (int k = 0; k < 3; ++k)
        rows.bits[k * 4] = static_cast<BYTE>(k + 1); // memory row k is scan line k from the bottom
    TestDib target(1, 1, 24);
    ASSERT_EQ(StretchDIBits(target.dc, 0, 0, 1, 1, 0, 0, 1, 1, rows.bits.data(), rows.Info(), DIB_RGB_COLORS,
                            SRCCOPY),
              1);
    EXPECT_EQ(target.Value(0, 0), 1u); // the bottom line
    // Only the header changes, not the bytes. The source origin now means the first line in memory
    // from the other end of the picture, so both calls read the value 1.
    rows.Info()->bmiHeader.biHeight = -3;
    ASSERT_EQ(StretchDIBits(target.dc, 0, 0, 1, 1, 0, 0, 1, 1, rows.bits.data(), rows.Info(), DIB_RGB_COLORS,
                            SRCCOPY),
              1);
    EXPECT_EQ(target.Value(0, 0), 1u); // top-down: the first line in memory
}

TEST(DibCalls, RefusesHeadersGdiDoesNotTake)
{
    TestDib dib(2, 2, 24);
    DibBuffer rows(2, 2, 24, {});
    // Each change spoils one field of an otherwise valid 24-bit header, so that field alone must
    // cause the refusal, both when creating a section and when setting bits.
    auto refused = [&](auto change) {
        DibBuffer bad(2, 2, 24, {});
        change(bad.Info()->bmiHeader);
        // Starting from a non-null pointer shows that the failing call itself writes null.
        void* bits = reinterpret_cast<void*>(1);
        HBITMAP h = CreateDIBSection(nullptr, bad.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
        bool ok = h == nullptr && bits == nullptr &&
                  SetDIBits(dib.dc, dib.bitmap, 0, 2, rows.bits.data(), bad.Info(), DIB_RGB_COLORS) == 0;
        DeleteObject(h);
        return ok;
    };
    EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biBitCount = 2; }));
    EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }));
    EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biWidth = 0; }));
    EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biHeight = 0; }));
    EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biSize = 12; }));
    EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) {
        // A row takes 300000 bytes and there are 100000 rows, so the size does not fit in 32 bits
        // and must be rejected before it wraps.
        h.biWidth = 100000;
        h.biHeight = 100000; // 30 GB of rows
    }));
    // The header is a valid one here, so only the palette usage can be the reason for the refusal.
    EXPECT_EQ(SetDIBits(dib.dc, dib.bitmap, 0, 2, rows.bits.data(), rows.Info(), DIB_PAL_COLORS), 0);
}

TEST(DibCalls, ColorTablesOfTheSelectedDibSection)
{
    TestDib dib(2, 1, 4);
    RGBQUAD set[3] = {Quad(1, 2, 3), Quad(4, 5, 6), Quad(7, 8, 9)};
    // Entries 14 and 15 take the first two colours and the third has no place left. The call
    // shortens the range instead of failing.
    EXPECT_EQ(SetDIBColorTable(dib.dc, 14, 3, set), 2u); // the table ends at 16
    RGBQUAD got[16] = {};
    EXPECT_EQ(GetDIBColorTable(dib.dc, 0, 16, got), 16u);
    EXPECT_EQ(got[14].rgbRed, 1);
    EXPECT_EQ(got[15].rgbBlue, 6);
    // Pixels keep their indexes and show the new colours.
    dib.SetValue(0, 0, 15);
    EXPECT_EQ(GetPixel(dib.dc, 0, 0), RGB(4, 5, 6));

    TestDib trueColor(2, 1, 24);
    // A 24-bit section has no colour table, and a new memory DC holds only its stock bitmap, which
    // is not a DIB section. Both report 0 entries set.
    EXPECT_EQ(SetDIBColorTable(trueColor.dc, 0, 3, set), 0u);
    HDC empty = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SetDIBColorTable(empty, 0, 3, set), 0u);
    DeleteDC(empty);
}
