/*
 * Feeds hand-made LZW code streams to GifLzwDecoder and checks GifLzwEncoder mostly by decoding
 * what it wrote. For the decoder, FrameData packs a list of codes into sub-blocks, Decode runs
 * them into a prefilled bottom-up buffer, and the tests compare the result code, the rows read
 * back top-down and the reader's position. For the encoder, MakePicture draws a seeded random
 * picture and Encode compresses it. The round trip puts the minimum code size and the terminator
 * around that output before it goes through Decode, so an error in either class can fail it.
 */
#include "formats/GifLzw.h"

#include "FormatTestSupport.h"
#include "LzwTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace formattest;

// Larger than the pixel values in the tests that look for unwritten rows (0 to 3), so an unwritten
// byte cannot pass for a pixel.
constexpr BYTE kUntouched = 0xEE;

// The outcome of decoding into an 8-bit buffer prefilled with kUntouched.
struct Decoded
{
    int16_t result = 0;
    std::vector<std::string> rows; // top-down, width bytes each
    uint64_t position = 0;         // of the reader afterwards
};

// Decodes one frame at 8 bits a pixel. The data must begin with the minimum code size byte; an
// empty string stands for a file that ends before it.
Decoded Decode(const std::string& data, int width, int height, bool interlaced = false, bool counting = false)
{
    // Rows are padded to 4 bytes: a width of 5 gives a stride of 8.
    const uint32_t stride = uint32_t((width + 3) / 4 * 4);
    std::vector<BYTE> buffer(size_t(stride) * size_t(height), kUntouched);
    ByteReader in(reinterpret_cast<const BYTE*>(data.data()), data.size());
    GifLzwDecoder decoder;
    // When counting, the decoder gets no buffer and a depth of 0, so the rows returned below still
    // hold kUntouched.
    const GifLzwRows rows = {counting ? nullptr : buffer.data(), stride, counting ? 0 : 8, uint16_t(width), height,
                             interlaced};
    Decoded out;
    out.result = decoder.DecodeFrame(in, rows, counting);
    out.position = in.Position();
    // The buffer is bottom-up, so row y from the top starts at (height - 1 - y) * stride; the
    // padding is left out.
    for (int y = 0; y < height; ++y)
        out.rows.emplace_back(reinterpret_cast<const char*>(&buffer[size_t(height - 1 - y) * stride]),
                              size_t(width));
    return out;
}

std::string Untouched(int n)
{
    return std::string(size_t(n), char(kUntouched));
}

// In the last case 2 defines 6 = (1, 2), 6 defines 7 = (2, 1), and 7 defines 8 = (1, 2, 2), which
// is then sent at once. In the stream without a clear code the expected 3, 0, 3 means that 6
// stands for (0, 3): the first code already made an entry, with 0 as its predecessor.
TEST(GifLzwDecoder, CodeRules)
{
    // Minimum code size 2: clear 4, end 5, first free code 6.
    const struct
    {
        const char* name;
        std::vector<int> codes;
        std::string pixels;
    } cases[] = {
        {"literals", {4, 0, 1, 2, 3, 5}, Bytes({0, 1, 2, 3})},
        {"a code at the next free slot is the previous string and its first character",
         {4, 1, 6, 5},
         Bytes({1, 1, 1})},
        {"a code beyond the next free slot reads like the next free slot", {4, 1, 7, 5}, Bytes({1, 1, 1})},
        {"the first code after a clear that is not yet defined reads as 0", {4, 6, 5}, Bytes({0})},
        {"repeated clear codes are read over", {4, 4, 4, 2, 5}, Bytes({2})},
        {"a stream need not begin with a clear code", {3, 6, 5}, Bytes({3, 0, 3})},
        {"table strings", {4, 1, 2, 6, 7, 8, 5}, Bytes({1, 2, 1, 2, 2, 1, 1, 2, 2})},
    };
    for (const auto& c : cases)
    {
        // One row exactly as wide as the expected output, so a pixel too many gives kRowOutside
        // and one too few leaves kUntouched at the end.
        const int width = int(c.pixels.size());
        const Decoded d = Decode(FrameData(2, c.codes), width, 1);
        EXPECT_EQ(d.result, 0) << c.name;
        EXPECT_EQ(d.rows[0], c.pixels) << c.name;
    }
}

TEST(GifLzwDecoder, MinimumCodeSizeTwoToNine)
{
    // The two ends of the accepted range; the loop below takes the nearest values outside it.
    for (int minimum : {2, 9})
    {
        const int clear = 1 << minimum;
        const Decoded d = Decode(FrameData(minimum, {clear, 1, 3, clear + 1}), 2, 1);
        EXPECT_EQ(d.result, 0) << minimum;
        EXPECT_EQ(d.rows[0], Bytes({1, 3})) << minimum;
    }
    for (int minimum : {0, 1, 10, 11})
    {
        // The codes do not matter here, since the size byte alone rejects the frame. The
        // sub-blocks do: the reader must still pass over them and stop in front of the five bytes
        // of "after".
        const std::string data = FrameData(minimum, {1 << std::min(minimum, 9), 1, 3}) + "after";
        const Decoded d = Decode(data, 2, 1);
        EXPECT_EQ(d.result, GifLzwDecoder::kBadCodeSize) << minimum;
        EXPECT_EQ(d.rows[0], Untouched(2)) << "the frame stays undecoded";
        EXPECT_EQ(d.position, data.size() - 5) << "the reader stands after the terminator";
    }
    EXPECT_EQ(Decode("", 2, 1).result, GifLzwDecoder::kRowOutside) << "no code size byte";
}

TEST(GifLzwDecoder, RowsAndTheirEnd)
{
    // Six pixels into a 2 x 2 picture: the third row is one too many.
    Decoded surplus = Decode(FrameData(2, {4, 0, 1, 2, 3, 0, 1, 5}), 2, 2);
    EXPECT_EQ(surplus.result, GifLzwDecoder::kRowOutside);
    EXPECT_EQ(surplus.rows[0], Bytes({0, 1}));
    EXPECT_EQ(surplus.rows[1], Bytes({2, 3}));

    // The data ends (terminator) before the end code: the incomplete row is not stored. The codes
    // fill two bytes exactly, so no padding bits are read as a further code.
    Decoded truncated = Decode(FrameData(2, {4, 0, 1, 2, 3}), 3, 2);
    // The codes 4, 0, 1, 2 take 3 bits each and 3 takes 4 bits, 16 in all. Row 0 is complete with
    // 0, 1, 2, and the lone 3 of row 1 is dropped because no end code came.
    EXPECT_EQ(truncated.result, GifLzwDecoder::kBadCodeStream);
    EXPECT_EQ(truncated.rows[0], Bytes({0, 1, 2}));
    EXPECT_EQ(truncated.rows[1], Untouched(3));

    // The file ends inside a sub-block.
    std::string cut = FrameData(2, {4, 0, 1, 2, 3, 0, 1, 2, 3, 5});
    // Removes the terminator and two of the five code bytes. The 24 bits left hold the pixels 0,
    // 1, 2, 3, 0, 1, so only the first row of four is complete.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(Decode(cut, 4, 2).rows[0], Bytes({0, 1, 2, 3}));

    // At the end code a short last row is stored with the pixels it has.
    Decoded shortRow = Decode(FrameData(2, {4, 0, 1, 2, 3, 3, 2, 5}), 4, 2);
    EXPECT_EQ(shortRow.result, 0);
    EXPECT_EQ(shortRow.rows[1], Bytes({3, 2}) + Untouched(2));
}

TEST(GifLzwDecoder, SubBlocksAfterTheEndCodeArePassedOver)
{
    const std::string codes = PackCodes(2, {4, 1, 2, 5});
    // The end code sits in the first sub-block; two more sub-blocks of junk follow before the
    // terminator.
    std::string data = std::string(1, 2) + char(codes.size() + 2) + codes + "\x21\x2C" + "\x03\x3B\x3B\x3B" +
                       std::string(1, 0) + "next";
    const Decoded d = Decode(data, 2, 1);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.rows[0], Bytes({1, 2}));
    EXPECT_EQ(d.position, data.size() - 4);
}

// Following the prefixes of entry 7 never reaches a literal, so the decoder has to end with an
// error instead of expanding the code forever.
TEST(GifLzwDecoder, ACyclicTableOverflowsTheStack)
{
    // 7 defines entry 6 through the previous code 0; 6 then defines entry 7 with prefix 7 itself.
    const Decoded d = Decode(FrameData(2, {4, 0, 7, 6, 7, 5}), 100, 1);
    EXPECT_EQ(d.result, GifLzwDecoder::kBadCodeStream);
}

TEST(GifLzwDecoder, CodesUpToTheLastOfTheTable)
{
    // 8-bit literals fill the table to its last entry, 4095, which the encoders of the compress
    // family define and may send before their clear code.
    std::vector<int> codes = {256};
    // The first literal after the clear code adds no entry and each later one adds one: 3838
    // entries from 258 fill the table exactly up to 4095. One literal fewer and 4095 would not be
    // defined yet.
    for (int i = 0; i < 1 + (4096 - 258); ++i)
        codes.push_back((i * 37) & 0xFF);
    codes.push_back(4095);
    codes.push_back(4094);
    codes.push_back(257);
    // 3839 literals and two strings of two pixels make a row of 3843.
    const std::string expected = ReferenceDecode(8, codes);
    const Decoded d = Decode(FrameData(8, codes), int(expected.size()), 1);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.rows[0], expected);
}

// The order of the rows in interlaced data: every eighth from 0, every eighth from 4, every fourth
// from 2, every second from 1.
std::vector<int> InterlaceOrder(int height)
{
    std::vector<int> order;
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    // A height of 5 gives 0, 4, 2, 1, 3. A pass that starts at or beyond the height adds nothing:
    // a height of 2 gives 0, 1.
    for (int pass = 0; pass < 4; ++pass)
        for (int row = starts[pass]; row < height; row += steps[pass])
            order.push_back(row);
    return order;
}

TEST(GifLzwDecoder, InterlacedRowsLandOnceEach)
{
    // Small heights leave some passes empty; 8, 9, 16, 17 and 33 lie at or just past a multiple of
    // the first step of 8.
    for (int height : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 33})
    {
        // Row k of the data holds the literal k (clear codes keep the width at 4 bits).
        std::vector<int> codes;
        for (int k = 0; k < height; ++k)
        {
            codes.push_back(16);
            codes.push_back(k % 16);
        }
        codes.push_back(17);
        const Decoded d = Decode(FrameData(4, codes), 1, height, true);
        EXPECT_EQ(d.result, 0) << height;
        const std::vector<int> order = InterlaceOrder(height);
        for (int k = 0; k < height; ++k)
            EXPECT_EQ(d.rows[size_t(order[size_t(k)])], Bytes({k % 16}))
                << "height " << height << " data row " << k;
        // One row more than the height falls outside.
        codes.back() = 16;
        // The former end code is now a clear code, and this literal is the surplus row, as the
        // picture is one pixel wide.
        codes.push_back(0);
        codes.push_back(17);
        EXPECT_EQ(Decode(FrameData(4, codes), 1, height, true).result, GifLzwDecoder::kRowOutside) << height;
    }
}

TEST(GifLzwDecoder, CountingOnlyWalksTheData)
{
    const std::string data = FrameData(2, {4, 0, 1, 2, 3, 5}) + "x";
    const Decoded d = Decode(data, 2, 2, false, true);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.position, data.size() - 1);
    // The fifth pixel only begins a third row, yet that is enough for the error: the row limit
    // holds without a buffer too.
    EXPECT_EQ(Decode(FrameData(2, {4, 0, 1, 2, 3, 0, 5}), 2, 2, false, true).result,
              GifLzwDecoder::kRowOutside);
}

TEST(GifLzwDecoder, PacksOneAndFourBitRows)
{
    for (int bits : {1, 4})
    {
        // Odd and no multiple of 8, so the last byte is only partly used at both depths: 11 pixels
        // take 2 bytes at 1 bit and 6 at 4 bits.
        const int width = 11;
        std::vector<int> codes = {1 << 4};
        std::vector<BYTE> pixels;
        for (int x = 0; x < width; ++x)
        {
            pixels.push_back(BYTE((x * 5 + 1) % (1 << bits)));
            codes.push_back(pixels.back());
            codes.push_back(1 << 4); // clear codes keep every code at 5 bits
        }
        // Turns the clear code after the last pixel into the end code, 17.
        codes.back() = (1 << 4) + 1;
        std::vector<BYTE> row(8, 0);
        GifLzwDecoder decoder;
        const std::string data = FrameData(4, codes);
        ByteReader in(reinterpret_cast<const BYTE*>(data.data()), data.size());
        EXPECT_EQ(decoder.DecodeFrame(in, {row.data(), 8, bits, width, 1, false}, false), 0);
        for (int x = 0; x < width; ++x)
        {
            const unsigned got = bits == 1 ? (row[size_t(x / 8)] >> (7 - x % 8)) & 1
                                           : (x % 2 ? row[size_t(x / 2)] & 15 : row[size_t(x / 2)] >> 4);
            EXPECT_EQ(got, pixels[size_t(x)]) << bits << " bits, pixel " << x;
        }
    }
}

// The sub-blocks of encoder output: lengths in order, and the data joined.
struct Blocks
{
    std::vector<int> lengths;
    std::string data;
};

// Expects no terminator: a zero byte would show up as a block of length 0. A last block cut short
// keeps its stated length but gives only the bytes present.
Blocks SplitBlocks(const std::vector<BYTE>& bytes)
{
    Blocks b;
    size_t at = 0;
    while (at < bytes.size())
    {
        const size_t n = bytes[at];
        b.lengths.push_back(int(n));
        b.data.append(reinterpret_cast<const char*>(&bytes[at + 1]), std::min(n, bytes.size() - at - 1));
        at += n + 1;
    }
    return b;
}

// The same pixels twice: rows is what the encoder reads, indexes what the decoder must give back.
struct Picture
{
    int width, height, bits;
    std::vector<BYTE> rows;    // bottom-up, padded to 4 bytes
    std::vector<BYTE> indexes; // top-down, one a pixel
};

// The seed fixes the picture, as the standard defines the output of mt19937. A new value is drawn
// for about one pixel in runs, so a larger number gives longer runs; it must not be 0.
Picture MakePicture(int width, int height, int bits, uint32_t seed, int runs = 1)
{
    Picture p{width, height, bits, {}, {}};
    // Rounds the bits of a row up to 32: 33 pixels at 4 bits are 132 bits, hence 20 bytes.
    const uint32_t stride = uint32_t((width * bits + 31) / 32 * 4);
    p.rows.assign(size_t(stride) * size_t(height), 0);
    std::mt19937 random(seed);
    unsigned value = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (random() % unsigned(runs) == 0)
                value = random() & ((1u << bits) - 1);
            p.indexes.push_back(BYTE(value));
            BYTE* row = &p.rows[size_t(height - 1 - y) * stride];
            if (bits == 8)
                row[x] = BYTE(value);
            else if (bits == 4)
                row[x / 2] |= BYTE(x % 2 ? value : value << 4);
            else
                row[x / 8] |= BYTE(value << (7 - x % 8));
        }
    return p;
}

std::vector<BYTE> Encode(const Picture& p, GifLzwEncoder& encoder)
{
    ByteWriter out;
    // The second argument is the initial code width, one more than the minimum code size, which is
    // at least 2: 3 bits for depth 1, 5 for depth 4, 9 for depth 8.
    encoder.Compress({p.rows.data(), p.width, p.height, p.bits}, std::max(p.bits, 2) + 1, out);
    return out.Bytes();
}

TEST(GifLzwEncoder, RoundTripsThroughTheDecoder)
{
    // One encoder serves all the cases, so anything left over from one picture would spoil the
    // next.
    auto encoder = std::make_unique<GifLzwEncoder>();
    const struct
    {
        int width, height, bits, runs;
    } cases[] = {{1, 1, 1, 1},      {7, 3, 1, 1},    {33, 17, 4, 1},  {300, 200, 8, 1},
                 {257, 190, 8, 40}, {640, 64, 4, 3}, {1000, 50, 1, 9}};
    for (const auto& c : cases)
    {
        const Picture p = MakePicture(c.width, c.height, c.bits, uint32_t(c.width * 31 + c.bits), c.runs);
        const std::vector<BYTE> data = Encode(p, *encoder);
        const Blocks blocks = SplitBlocks(data);
        for (size_t i = 0; i + 1 < blocks.lengths.size(); ++i)
            ASSERT_EQ(blocks.lengths[i], 254) << "only the last sub-block may be shorter";
        const int minimum = std::max(c.bits, 2);
        // Compress writes only the sub-blocks; the size byte before them and the terminator after
        // them are added here.
        const std::string frame =
            std::string(1, char(minimum)) + std::string(data.begin(), data.end()) + '\0';
        const Decoded d = Decode(frame, c.width, c.height);
        EXPECT_EQ(d.result, 0) << c.width << "x" << c.height;
        std::string expected(p.indexes.begin(), p.indexes.end());
        std::string got;
        for (const std::string& row : d.rows)
            got += row;
        EXPECT_EQ(got, expected) << c.width << "x" << c.height << " at " << c.bits << " bits";
    }
}

TEST(GifLzwEncoder, BeginsWithAClearCodeAtTheInitialWidth)
{
    auto encoder = std::make_unique<GifLzwEncoder>();
    // One 1-bit pixel: clear 4, the pixel, end 5, all three 3 bits wide.
    Picture one = MakePicture(1, 1, 1, 1);
    // Sets the leftmost pixel, the top bit of the byte, to 1 whatever the seed drew.
    one.rows[0] = 0x80;
    const std::vector<BYTE> data = Encode(one, *encoder);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0], 2) << "one sub-block of two bytes";
    // 4 + 8 + 320 = 332, or 0x14C: the lowest bits come first, so the bytes are 4C 01.
    EXPECT_EQ(data[1] | data[2] << 8, 4 | 1 << 3 | 5 << 6);
}

TEST(GifLzwEncoder, ExactlyOneFullSubBlock)
{
    auto encoder = std::make_unique<GifLzwEncoder>();
    // Searches for the width, since repeated pairs shorten the output. At 9 bits a code, 225 codes
    // take 2025 bits, or 254 bytes, so without repeats a width near 223 fits.
    for (int width = 100; width < 400; ++width)
    {
        const Picture p = MakePicture(width, 1, 8, 5);
        const std::vector<BYTE> data = Encode(p, *encoder);
        // The length byte and 254 bytes of codes. With a terminator after the data, 255 bytes
        // would hold only 253 of codes, and the check of the first byte would fail.
        if (data.size() != 255)
            continue;
        EXPECT_EQ(data[0], 254) << "254 bytes of codes make one sub-block and nothing after it";
        return;
    }
    FAIL() << "no width gave 254 bytes of codes";
}

TEST(GifLzwEncoder, EqualPicturesGiveEqualBytes)
{
    auto encoder = std::make_unique<GifLzwEncoder>();
    const Picture p = MakePicture(200, 100, 8, 9, 2);
    const std::vector<BYTE> first = Encode(p, *encoder);
    // A picture of another size and depth in between changes the code width and the table; its
    // output is not needed.
    Encode(MakePicture(50, 50, 4, 3), *encoder);
    EXPECT_EQ(Encode(p, *encoder), first) << "no state is carried from one picture to the next";
}
} // namespace
