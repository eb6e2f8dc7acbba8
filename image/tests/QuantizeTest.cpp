/*
 * Checks four pieces of colour reduction: the row reader, the error-diffusion dither, the
 * 256-colour box quantiser and the octree quantiser. A test lists its colours bottom row first,
 * Rows packs them into DIB rows, and the code under test turns those into packed indexes, a
 * palette or both. Bit, Nibble and OctreePalette unpack the results, which are compared with
 * values worked out by hand or with ModelDither, a slow second implementation of the dither.
 * Output that must stay untouched is filled with marker values beforehand, so a missing or extra
 * write shows up as a wrong colour.
 */
#include "image/BoxQuantizer.h"
#include "image/ErrorDiffusion.h"
#include "image/NImageQuantize.h"
#include "image/RgbRowReader.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{
// The channels are int so that differences can go negative without casts. They hold 0 to 255,
// except in pictures meant for 16-bit rows, where they hold the raw 5-bit values 0 to 31.
struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// GoogleTest finds this through argument-dependent lookup when it prints a failed comparison, so
// it has to stay in the namespace of Rgb.
std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// DIB rows are padded to 4 bytes, so 3 pixels of 24 bits take 12 bytes, not 9. Code that steps
// from row to row has to use this and not the pixel width.
size_t Stride(int width, int bits)
{
    return DibStride(width, bits);
}

// Bottom-up rows of the given depth from colours listed bottom row first; 16 bits take 5-bit channels.
std::vector<BYTE> Rows(int width, int height, int bits, const std::vector<Rgb>& pixels)
{
    const size_t stride = Stride(width, bits);
    // The fill survives in the padding, for example in the last 3 of the 12 bytes of a 3-pixel row
    // at 24 bits. A reader that ran on into the padding would meet 0xEE instead of a harmless
    // zero.
    std::vector<BYTE> rows(stride * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The list needs width x height entries; nothing checks its length.
            const Rgb& c = pixels[y * width + x];
            BYTE* p = rows.data() + y * stride;
            if (bits == 16)
            {
                // Red takes bits 10 to 14, green 5 to 9 and blue 0 to 4. {3, 17, 30} becomes 3072
                // + 544 + 30 = 0x0E3E, stored as 0x3E, 0x0E. Nothing is masked, so a channel above
                // 31 would spill into the one above it.
                const unsigned word = (c.r << 10) | (c.g << 5) | c.b;
                p[2 * x] = BYTE(word);
                p[2 * x + 1] = BYTE(word >> 8);
            }
            else
            {
                p += x * (bits / 8);
                p[0] = BYTE(c.b);
                p[1] = BYTE(c.g);
                p[2] = BYTE(c.r);
                // The fourth byte is not zero, so code that took it for part of the colour would
                // give other results at 32 bits than at 24.
                if (bits == 32)
                    p[3] = 0x80;
            }
        }
    return rows;
}

// For 16 bits the colour is given in 5-bit channels, as in Rows.
std::vector<BYTE> Uniform(int width, int height, int bits, Rgb c)
{
    return Rows(width, height, bits, std::vector<Rgb>(size_t(width) * height, c));
}

// Entry i is i squared times the channel's weight, so a distance is the sum of three lookups. The
// weights add up to 1000, which keeps the largest sum at 1000 x 255 x 255 = 65,025,000, well
// inside an int.
struct Weights
{
    int red[256], green[256], blue[256];
    Weights()
    {
        for (int i = 0; i < 256; ++i)
        {
            red[i] = i * i * 297;
            green[i] = i * i * 590;
            blue[i] = i * i * 113;
        }
    }
};

const Weights& DistanceWeights()
{
    // Built on the first call and then shared by all tests, which see it as const.
    static const Weights weights;
    return weights;
}

// Takes over the array that DitherRowsToColors returns; the pointer is null when the call was
// refused, so tests check it before reading pixels. The reader works on the caller's rows and ends
// with this call, which is why a temporary from Rows or Uniform is enough as an argument.
std::unique_ptr<BYTE[]> Dither(const std::vector<BYTE>& rows, int width, int height, int bits,
                               const std::vector<BYTE>& colors, int outBits, const BYTE* palette = nullptr)
{
    const Weights& w = DistanceWeights();
    const RgbRowReader reader(rows.data(), width, bits, palette);
    return std::unique_ptr<BYTE[]>(DitherRowsToColors(
        reader, width, height, colors.data(), int(colors.size() / 3), outBits, w.red, w.green, w.blue));
}

// The leftmost pixel is the top bit of its byte: x = 1 shifts by 6, x = 8 starts the next byte
// with a shift of 7.
int Bit(const BYTE* buffer, int width, int x, int y)
{
    return (buffer[y * Stride(width, 1) + x / 8] >> (7 - x % 8)) & 1;
}

// The left pixel of a pair is the high half of the byte, so 0x1E holds 1 and then 14.
int Nibble(const BYTE* buffer, int width, int x, int y)
{
    const BYTE b = buffer[y * Stride(width, 4) + x / 2];
    return x % 2 == 0 ? b >> 4 : b & 15;
}

// An independent model of the dither: one error cell per pixel of a whole picture, every share added, shares
// outside the picture dropped by a bounds test.
std::vector<int> ModelDither(const std::vector<Rgb>& pixels, int width, int height,
                             const std::vector<Rgb>& colors)
{
    // The extra row at the end catches the shares that the last picture row sends down. It is not
    // read again, and it saves the bounds test for y, so that share has to test x alone.
    std::vector<std::array<float, 3>> error(size_t(width) * (height + 1), {0, 0, 0});
    std::vector<int> out(size_t(width) * height);
    for (int y = 0; y < height; ++y)
    {
        // Even rows run left to right and odd rows back again. The step d turns round with the
        // row, so "ahead" and "behind" in the shares below follow the direction of travel.
        const bool leftToRight = y % 2 == 0;
        for (int i = 0; i < width; ++i)
        {
            const int x = leftToRight ? i : width - 1 - i;
            const int d = leftToRight ? 1 : -1;
            const Rgb& p = pixels[y * width + x];
            const int source[3] = {p.r, p.g, p.b};
            float v[3];
            // The value is clamped before the error is taken, so what exceeds the range is lost
            // and not passed on: 250 plus an error of 20 counts as 255, and choosing white then
            // leaves no error.
            for (int c = 0; c < 3; ++c)
                v[c] = std::min(255.0f, std::max(0.0f, float(source[c]) + error[y * width + x][c]));
            // The nearest colour is searched with the fraction cut off, while the error further
            // down uses the uncut value. 72.4375 is compared as 72, but if black is chosen the
            // full 72.4375 is spread.
            const int r = int(v[0]), g = int(v[1]), b = int(v[2]);
            long best = -1;
            int bestIndex = 0;
            for (size_t k = 0; k < colors.size(); ++k)
            {
                const long dist = 297L * (r - colors[k].r) * (r - colors[k].r) +
                                  590L * (g - colors[k].g) * (g - colors[k].g) +
                                  113L * (b - colors[k].b) * (b - colors[k].b);
                // The strict comparison keeps the lowest index among equally near colours, and
                // best = -1 marks that no colour has been looked at yet.
                if (best < 0 || dist < best)
                {
                    best = dist;
                    bestIndex = int(k);
                }
            }
            out[y * width + x] = bestIndex;
            const int chosen[3] = {colors[bestIndex].r, colors[bestIndex].g, colors[bestIndex].b};
            auto share = [&](int xx, int yy, float part, const float* e)
            {
                if (xx < 0 || xx >= width)
                    return;
                for (int c = 0; c < 3; ++c)
                    error[yy * width + xx][c] += e[c] * part;
            };
            // One sixteenth of the error; the shares 1 + 5 + 3 + 7 add up to 16, so inside the
            // picture the whole error is handed on. A grey of 128 that becomes white leaves -127,
            // or -7.9375 per part, and the next pixel in the row receives seven parts, -55.5625.
            float e[3];
            for (int c = 0; c < 3; ++c)
                e[c] = (v[c] - float(chosen[c])) * (1.0f / 16.0f);
            // Below, the pixel ahead gets 1 part, the one straight down 5 and the one behind 3;
            // the next pixel of the same row gets 7.
            share(x + d, y + 1, 1.0f, e);
            share(x, y + 1, 5.0f, e);
            share(x - d, y + 1, 3.0f, e);
            share(x + d, y, 7.0f, e);
        }
    }
    return out;
}

// The fixed seed repeats the same picture on each run with one standard library. Another library
// may map the generator's output to other values, so no test relies on particular colours. The
// braces evaluate red, green and blue in that order.
std::vector<Rgb> RandomPixels(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(0, 255);
    std::vector<Rgb> pixels(count);
    for (Rgb& p : pixels)
        p = {channel(random), channel(random), channel(random)};
    return pixels;
}

// Palettes go in as red, green, blue, the reverse of the blue, green, red order that Rows writes
// for pixels.
std::vector<BYTE> Flatten(const std::vector<Rgb>& colors)
{
    std::vector<BYTE> bytes;
    for (const Rgb& c : colors)
    {
        bytes.push_back(BYTE(c.r));
        bytes.push_back(BYTE(c.g));
        bytes.push_back(BYTE(c.b));
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------------------
// Reading rows

TEST(RgbRowReader, SixteenBitChannelsUseTheNearestEightBitValue)
{
    // Adding 15 before dividing by 31 rounds to the nearest level. 3 gives 780 / 31 = 25, 17 gives
    // 4350 / 31 = 140 and 30 gives 7665 / 31 = 247, the three values read below.
    for (int v = 0; v < 32; ++v)
        EXPECT_EQ(kFiveToEightBits[v], (v * 255 + 15) / 31) << v;
    const std::vector<BYTE> rows = Uniform(2, 1, 16, {3, 17, 30});
    BYTE rgb[6];
    RgbRowReader(rows.data(), 2, 16, nullptr).Read(0, rgb);
    EXPECT_EQ(rgb[0], 25);
    EXPECT_EQ(rgb[1], 140);
    EXPECT_EQ(rgb[2], 247);
}

TEST(RgbRowReader, PaletteDepthsLookUpRedGreenBlueTriples)
{
    BYTE palette[256 * 3] = {};
    for (int i = 0; i < 16; ++i)
    {
        // The channels of an entry differ by one, so a swapped channel order would show: entry 3
        // has to read 30, 31, 32.
        palette[3 * i] = BYTE(i * 10);
        palette[3 * i + 1] = BYTE(i * 10 + 1);
        palette[3 * i + 2] = BYTE(i * 10 + 2);
    }
    const BYTE fourBits[4] = {0x3C, 0x50, 0, 0}; // pixels 3, 12, 5
    BYTE rgb[9];
    RgbRowReader(fourBits, 3, 4, palette).Read(0, rgb);
    EXPECT_EQ(std::vector<int>(rgb, rgb + 9), (std::vector<int>{30, 31, 32, 120, 121, 122, 50, 51, 52}));
    const BYTE eightBits[4] = {7, 1, 0, 0};
    RgbRowReader(eightBits, 2, 8, palette).Read(0, rgb);
    EXPECT_EQ(std::vector<int>(rgb, rgb + 6), (std::vector<int>{70, 71, 72, 10, 11, 12}));
}

// ---------------------------------------------------------------------------------------------------------
// Dithering to given colours

const std::vector<BYTE> kBlackWhite = {0, 0, 0, 255, 255, 255};

// At 128 white is nearer (127 away against 128), and its error of -127 pulls the second pixel down
// to 128 - 55.6 = 72.4, which becomes black. At 127 black is the nearer one.
TEST(DitherToColors, GreyHalfwayStartsWhiteThenBlackAndJustBelowStartsBlack)
{
    for (int bits : {24, 32})
    {
        auto at128 = Dither(Uniform(8, 2, bits, {128, 128, 128}), 8, 2, bits, kBlackWhite, 1);
        ASSERT_TRUE(at128);
        EXPECT_EQ(Bit(at128.get(), 8, 0, 0), 1);
        EXPECT_EQ(Bit(at128.get(), 8, 1, 0), 0);
        auto at127 = Dither(Uniform(8, 2, bits, {127, 127, 127}), 8, 2, bits, kBlackWhite, 1);
        EXPECT_EQ(Bit(at127.get(), 8, 0, 0), 0);
    }
}

TEST(DitherToColors, OddRowsRunRightToLeft)
{
    // Row 0 is white (no error); row 1 starts at its right end, so the right pixel takes the first choice.
    auto out = Dither(Rows(2, 2, 24, {{255, 255, 255}, {255, 255, 255}, {128, 128, 128}, {128, 128, 128}}), 2,
                      2, 24, kBlackWhite, 1);
    // Run from left to right, the row would give these two bits the other way round.
    EXPECT_EQ(Bit(out.get(), 2, 1, 1), 1);
    EXPECT_EQ(Bit(out.get(), 2, 0, 1), 0);
}

// The sizes pick out the edges. At width 1 only the 5/16 share straight down stays inside the
// picture, and at height 1 only the 7/16 share matters. Odd widths leave padding, and an even and
// an odd number of rows end in different directions.
TEST(DitherToColors, MatchesAWholePictureModel)
{
    const std::vector<Rgb> sixteen = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                      {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                      {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    const struct
    {
        int width, height, outBits;
        std::vector<Rgb> colors;
    } cases[] = {
        {37, 23, 1, {{0, 0, 0}, {255, 255, 255}}},
        {1, 9, 1, {{0, 0, 0}, {255, 255, 255}}},
        {9, 1, 1, {{20, 40, 60}, {200, 100, 50}}},
        {37, 23, 4, sixteen},
        {2, 5, 4, sixteen},
    };
    for (const auto& c : cases)
    {
        // The seed comes from the size, so the two 37 x 23 cases (seed 3723) dither the same
        // picture to 2 and to 16 colours.
        const std::vector<Rgb> pixels = RandomPixels(c.width * c.height, unsigned(c.width * 100 + c.height));
        const std::vector<int> expected = ModelDither(pixels, c.width, c.height, c.colors);
        auto out =
            Dither(Rows(c.width, c.height, 24, pixels), c.width, c.height, 24, Flatten(c.colors), c.outBits);
        ASSERT_TRUE(out);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const int got =
                    c.outBits == 1 ? Bit(out.get(), c.width, x, y) : Nibble(out.get(), c.width, x, y);
                ASSERT_EQ(got, expected[y * c.width + x])
                    << c.width << "x" << c.height << " at " << x << ", " << y;
            }
    }
}

// In the first case blue is 40 x 40 x 113 = 180,800 away and green 20 x 20 x 590 = 236,000, so
// blue wins. With 30 levels each, green costs 531,000 against 267,300 for red, and that red loses
// in turn to the blue 40 levels away.
TEST(DitherToColors, DistanceWeighsGreenAboveRedAboveBlue)
{
    const Weights& w = DistanceWeights();
    const struct
    {
        Rgb pixel;
        std::vector<Rgb> colors;
        int expected;
    } cases[] = {
        // Unweighted, the green neighbour (400) would beat the blue one (1600).
        {{100, 100, 100}, {{100, 100, 140}, {100, 120, 100}}, 0},
        {{100, 100, 100}, {{100, 130, 100}, {130, 100, 100}}, 1},
        {{100, 100, 100}, {{130, 100, 100}, {100, 100, 140}}, 1},
        // Equal distances: the lowest index.
        {{100, 100, 100}, {{90, 100, 100}, {110, 100, 100}}, 0},
        {{5, 5, 5}, {{0, 0, 0}, {5, 5, 5}, {5, 5, 5}}, 1},
    };
    for (const auto& c : cases)
    {
        const std::vector<BYTE> colors = Flatten(c.colors);
        EXPECT_EQ(NearestWeightedColor(c.pixel.r, c.pixel.g, c.pixel.b, colors.data(), int(c.colors.size()),
                                       w.red, w.green, w.blue),
                  c.expected)
            << c.pixel;
    }
}

TEST(DitherToColors, PaddingStaysZeroAndOtherDepthsReadTheirChannels)
{
    // Width 3 at 1 bit leaves 29 padding bits per row, at 4 bits 20.
    auto white1 = Dither(Uniform(3, 2, 24, {255, 255, 255}), 3, 2, 24, kBlackWhite, 1);
    // Three white pixels fill the top three bits, and the other 29 bits of the row have to be
    // zero.
    EXPECT_EQ(white1[0], 0xE0);
    EXPECT_EQ(white1[1] | white1[2] | white1[3], 0);
    const std::vector<BYTE> fourColors = Flatten({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    auto blue4 = Dither(Uniform(3, 1, 16, {0, 0, 31}), 3, 1, 16, fourColors, 4);
    // The 5-bit blue 31 reads as 255 and matches colour 3 exactly, so no error arises and each
    // pixel is the nibble 3. The low half of the second byte is already padding.
    EXPECT_EQ(blue4[0], 0x33);
    EXPECT_EQ(blue4[1], 0x30);
    EXPECT_EQ(blue4[2] | blue4[3], 0);

    // 16-bit value 3 is 25, nearer to 49 than to 0 (GDI's 24 would not be).
    auto five = Dither(Uniform(1, 1, 16, {3, 3, 3}), 1, 1, 16, Flatten({{0, 0, 0}, {49, 49, 49}}), 1);
    // 25 is 25 levels from black and 24 from 49; with 24 the two distances would change places.
    EXPECT_EQ(Bit(five.get(), 1, 0, 0), 1);

    BYTE palette[256 * 3] = {};
    // Index 9 is white and the other entries are black, so the pixels 9, 0, 9 become the bits 101,
    // or 0xA0. The fourth byte of the row is padding.
    palette[3 * 9] = palette[3 * 9 + 1] = palette[3 * 9 + 2] = 255;
    const std::vector<BYTE> indexed = {9, 0, 9, 0};
    auto eight = Dither(indexed, 3, 1, 8, kBlackWhite, 1, palette);
    EXPECT_EQ(eight[0], 0xA0);
}

// The rows are valid for 4 x 4 at 24 bits, so each refusal comes from the one argument that was
// changed. A refusal is a null result.
TEST(DitherToColors, RefusesEmptySizesAndOtherOutputDepths)
{
    const std::vector<BYTE> rows = Uniform(4, 4, 24, {1, 2, 3});
    EXPECT_FALSE(Dither(rows, 0, 4, 24, kBlackWhite, 1));
    EXPECT_FALSE(Dither(rows, 4, 0, 24, kBlackWhite, 1));
    EXPECT_FALSE(Dither(rows, 4, 4, 24, kBlackWhite, 8));
}

// ---------------------------------------------------------------------------------------------------------
// The 256-colour quantiser

const std::array<Rgb, 8> kCorners = {Rgb{0, 0, 0},  {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                     {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};

struct Quantized
{
    std::unique_ptr<BYTE[]> indexes;
    std::vector<Rgb> palette;
};

// Returns the indexes together with all 256 palette entries. When the quantiser refuses, indexes
// is null and the palette may hold the filler.
Quantized Quantize(const std::vector<BYTE>& rows, int width, int height, int bits)
{
    BYTE palette[768];
    // An entry that the quantiser left out would show as 170, which differs from the corner
    // colours and from the 123 grey of empty boxes.
    std::fill_n(palette, 768, 0xAA);
    Quantized q;
    q.indexes.reset(QuantizeTo8BitDithered(rows.data(), width, height, bits, palette));
    for (int i = 0; i < 256; ++i)
        q.palette.push_back({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
    return q;
}

TEST(QuantizeTo8BitDithered, BlackAndWhiteMapToTheCornerBoxesAndLeaveTheOtherBoxesEmpty)
{
    std::vector<Rgb> pixels;
    for (int i = 0; i < 30; ++i)
        pixels.push_back(i % 3 == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
    for (int bits : {24, 32})
    {
        Quantized q = Quantize(Rows(6, 5, bits, pixels), 6, 5, bits);
        ASSERT_TRUE(q.indexes);
        // The first eight entries are fixed to the corners of the colour cube, in the order of
        // kCorners, whatever the picture contains.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(q.palette[i], kCorners[i]) << i;
        for (int i = 8; i < 256; ++i)
            ASSERT_EQ(q.palette[i], (Rgb{123, 123, 123})) << i;
        // Both colours are corners themselves, entries 7 and 0, so each pixel matches exactly and
        // no error is spread. A row of 6 indexes is padded to 8 bytes, hence y * 8 here against y
        // * 6 in the pixel list.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(q.indexes[y * 8 + x], pixels[y * 6 + x].r ? 7 : 0) << x << ", " << y;
        EXPECT_EQ(q.indexes[6] | q.indexes[7], 0);
    }
}

TEST(QuantizeTo8BitDithered, FewOccupiedCellsLeaveEmptyGreyBoxes)
{
    std::vector<Rgb> pixels;
    for (int i = 0; i < 60; ++i)
        pixels.push_back({i * 4, 255 - i * 3, (i * 37) % 256});
    Quantized q = Quantize(Rows(12, 5, 24, pixels), 12, 5, 24);
    ASSERT_TRUE(q.indexes);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(q.palette[i], kCorners[i]) << i;
    int greys = 0;
    for (const Rgb& c : q.palette)
        greys += c == Rgb{123, 123, 123};
    // 60 pixels occupy at most 60 cells and so fill at most 60 boxes. With the eight corners set
    // aside, at least 188 entries must be the empty-box grey.
    EXPECT_GE(greys, 256 - 8 - 60);
}

TEST(QuantizeTo8BitDithered, SingleCellBoxesMoveOnAndTheLastTwoBoxesHoldThem)
{
    // Two cells with ten pixels each: the first cut separates them, after which every cut moves the
    // lowest-numbered occupied single cell into the new box, so they end in boxes 254 and 255.
    const Rgb dark24{8, 8, 8}, light24{200, 200, 200};
    for (int bits : {16, 24, 32})
    {
        // 1 and 25 are the 5-bit cells of the 24-bit levels 8 and 200 (8 / 8 and 200 / 8), so all
        // three depths fill the same two cells.
        const Rgb dark = bits == 16 ? Rgb{1, 1, 1} : dark24;
        const Rgb light = bits == 16 ? Rgb{25, 25, 25} : light24;
        std::vector<Rgb> pixels;
        for (int i = 0; i < 20; ++i)
            pixels.push_back(i % 2 ? light : dark);
        Quantized q = Quantize(Rows(5, 4, bits, pixels), 5, 4, bits);
        ASSERT_TRUE(q.indexes) << bits;
        // The expected levels are the cell times 255 / 31, cut to a whole number: cell 1 gives 8
        // and cell 25 gives 205. This differs from the row reader, which rounds 25 to 206.
        EXPECT_EQ(q.palette[254], (Rgb{8, 8, 8})) << bits;
        EXPECT_EQ(q.palette[255], (Rgb{205, 205, 205})) << bits;
        for (int i = 8; i < 254; ++i)
            ASSERT_EQ(q.palette[i], (Rgb{123, 123, 123})) << i;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(q.indexes[y * 8 + x], pixels[y * 5 + x] == dark ? 254 : 255) << bits;
    }
}

TEST(QuantizeTo8BitDithered, ACutOfExtentTwoDropsTheMiddleSlice)
{
    // Red cells 10, 11 and 12: the first cut keeps only cells 12 and 10; no box is ever made of cell 11.
    std::vector<Rgb> pixels;
    for (int i = 0; i < 9; ++i)
        pixels.push_back({80 + 8 * (i % 3), 8, 8});
    Quantized q = Quantize(Rows(3, 3, 24, pixels), 3, 3, 24);
    ASSERT_TRUE(q.indexes);
    // Cell 12 gives 12 x 255 / 31 = 98 and cell 10 gives 82. Cell 11 would give 90, which the loop
    // below rules out for the whole palette.
    EXPECT_EQ(q.palette[254], (Rgb{98, 8, 8}));
    EXPECT_EQ(q.palette[255], (Rgb{82, 8, 8}));
    for (const Rgb& c : q.palette)
        EXPECT_NE(c, (Rgb{90, 8, 8}));
}

TEST(QuantizeTo8BitDithered, RefusesPaletteDepthsAndNullRows)
{
    const std::vector<BYTE> rows = Uniform(4, 4, 24, {1, 2, 3});
    BYTE palette[768];
    // 15 is refused like the palette depths; 16-bit rows have to be asked for as 16.
    for (int bits : {1, 4, 8, 15, 0})
        EXPECT_EQ(QuantizeTo8BitDithered(rows.data(), 4, 4, bits, palette), nullptr) << bits;
    EXPECT_EQ(QuantizeTo8BitDithered(nullptr, 4, 4, 24, palette), nullptr);
    EXPECT_EQ(QuantizeTo8BitDithered(rows.data(), 0, 4, 24, palette), nullptr);
}

TEST(QuantizeTo8BitDithered, EveryIndexOfARandomPictureIsNearItsColour)
{
    const std::vector<Rgb> pixels = RandomPixels(64 * 48, 7);
    Quantized q = Quantize(Rows(64, 48, 24, pixels), 64, 48, 24);
    ASSERT_TRUE(q.indexes);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(q.palette[i], kCorners[i]);
    // The palette spreads over the cube: distinct colours, none of them the empty-box grey.
    std::set<std::array<int, 3>> distinct;
    // The set drops duplicates, so more than 240 of the 256 entries have to be different colours.
    for (const Rgb& c : q.palette)
        distinct.insert({c.r, c.g, c.b});
    EXPECT_GT(distinct.size(), 240u);
    // Mean colour is kept by the diffusion to within a few levels.
    double sum[3] = {}, mapped[3] = {};
    // 64 is a multiple of 4, so the index rows have no padding and the width serves as the stride.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const Rgb& p = pixels[y * 64 + x];
            const Rgb& m = q.palette[q.indexes[y * 64 + x]];
            sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
            mapped[0] += m.r, mapped[1] += m.g, mapped[2] += m.b;
        }
    // Only the mean over all 3072 pixels is compared. A single pixel may be further off, since the
    // diffusion makes up for its error in the neighbours.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(sum[c] / (64 * 48), mapped[c] / (64 * 48), 3.0);
}

// ---------------------------------------------------------------------------------------------------------
// The octree quantiser

std::vector<Rgb> OctreePalette(NImageQuantize& quantize, int count)
{
    // GetPalette is not told the size of the array, so count must be at least the number of
    // colours it will write. Tests ask for one or more beyond that: the surplus entries keep the
    // 0xAB fill and show where the palette ended. The reserved byte has its own marker because it
    // must stay as it was.
    std::vector<RGBQUAD> quads(count, RGBQUAD{0xAB, 0xAB, 0xAB, 0x5A});
    quantize.GetPalette(quads.data());
    std::vector<Rgb> colors;
    for (const RGBQUAD& q : quads)
    {
        EXPECT_EQ(q.rgbReserved, 0x5A);
        colors.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
    }
    return colors;
}

// Has to equal the fill in OctreePalette, and no test may use it as a real colour.
const Rgb kUnwritten{0xAB, 0xAB, 0xAB};

TEST(NImageQuantize, ThreeColoursGiveThreeLeavesInOctreeOrder)
{
    for (int bits : {24, 32})
    {
        // A new object for each depth, because AddPixels adds to the leaves of earlier calls.
        NImageQuantize quantize(16, 8);
        const std::vector<Rgb> pixels = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                         {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
        ASSERT_EQ(quantize.AddPixels(Rows(3, 2, bits, pixels).data(), 3, 2, bits, nullptr), 1);
        // Octants red x 4 + green x 2 + blue: blue first, then green, then red.
        EXPECT_EQ(OctreePalette(quantize, 5),
                  (std::vector<Rgb>{{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, kUnwritten, kUnwritten}));
    }
}

TEST(NImageQuantize, LeavesAverageTheirPixelsAtTheColourDepth)
{
    // At 7 colour bits, 2 and 3 share a leaf: (2 + 3 + 3) / 3 = 2; at 8 bits they are apart.
    const std::vector<Rgb> pixels = {{2, 2, 2}, {3, 3, 3}, {3, 3, 3}};
    // 2 and 3 differ in their lowest bit alone, which a tree of 7 levels does not look at.
    NImageQuantize coarse(16, 7);
    coarse.AddPixels(Rows(3, 1, 24, pixels).data(), 3, 1, 24, nullptr);
    EXPECT_EQ(OctreePalette(coarse, 2), (std::vector<Rgb>{{2, 2, 2}, kUnwritten}));
    NImageQuantize fine(16, 12); // capped at 8
    fine.AddPixels(Rows(3, 1, 24, pixels).data(), 3, 1, 24, nullptr);
    EXPECT_EQ(OctreePalette(fine, 3), (std::vector<Rgb>{{2, 2, 2}, {3, 3, 3}, kUnwritten}));
}

// Seventeen colours on one row or column: two close pairs (0 and 1, 8 and 9) and thirteen far apart. The
// seventeenth leaf makes the tree merge the pair whose branch was made last, so the visiting order shows.
std::vector<Rgb> SeventeenColours()
{
    std::vector<Rgb> colours = {{0, 0, 0}, {1, 0, 0}};
    // These are 16, 24 and so on up to 112. Like 0 and 8 they differ above the lowest three bits,
    // whereas the members of a pair differ in the lowest bit only and so part at the last level.
    for (int k = 2; k <= 14; ++k)
        colours.push_back({8 * k, 0, 0});
    colours.push_back({8, 0, 0});
    colours.push_back({9, 0, 0});
    return colours;
}

std::vector<Rgb> PairsMerged(bool firstPair)
{
    // A merged pair shows its mean rounded down: (0 + 1) / 2 = 0 or (8 + 9) / 2 = 8. Either way 16
    // colours remain, in rising order of red, followed by one unwritten entry.
    std::vector<Rgb> expected = firstPair ? std::vector<Rgb>{{0, 0, 0}, {8, 0, 0}, {9, 0, 0}}
                                          : std::vector<Rgb>{{0, 0, 0}, {1, 0, 0}, {8, 0, 0}};
    for (int k = 2; k <= 14; ++k)
        expected.push_back({8 * k, 0, 0});
    expected.push_back(kUnwritten);
    return expected;
}

TEST(NImageQuantize, PaletteRowsGoInFromTheTopAndFromTheRight)
{
    const std::vector<Rgb> colours = SeventeenColours();
    BYTE palette[768] = {};
    // The row is padded from 17 to 20 bytes, and each one-pixel row of the column takes 4.
    std::vector<BYTE> row(20, 0), column(17 * 4, 0);
    for (int i = 0; i < 17; ++i)
    {
        palette[3 * i] = BYTE(colours[i].r);
        row[i] = BYTE(i);
        // Bottom-up: the column's first colour is its bottom pixel.
        column[i * 4] = BYTE(i);
    }
    struct Case
    {
        const char* name;
        const BYTE* rows;
        int width, height, bits;
        bool firstPairMerged;
    };
    // Kept in named vectors because the cases below store bare pointers to their data. At 24 bits
    // the pixels go in as they lie in memory, so the pair 8-9, at the end of the list, is the one
    // merged.
    const std::vector<BYTE> row24 = Rows(17, 1, 24, colours);
    const std::vector<BYTE> column24 = Rows(1, 17, 24, colours);
    const Case cases[] = {
        // Visited right to left or top down, the pair 0-1 is met last and merged.
        {"8-bit row", row.data(), 17, 1, 8, true},
        {"8-bit column", column.data(), 1, 17, 8, true},
        {"24-bit row", row24.data(), 17, 1, 24, false},
        {"24-bit column", column24.data(), 1, 17, 24, false},
    };
    for (const Case& c : cases)
    {
        NImageQuantize quantize(16, 8);
        ASSERT_EQ(quantize.AddPixels(c.rows, c.width, c.height, c.bits, palette), 1) << c.name;
        EXPECT_EQ(OctreePalette(quantize, 17), PairsMerged(c.firstPairMerged)) << c.name;
    }
}

TEST(NImageQuantize, FourBitRowsGoThroughThePalette)
{
    BYTE palette[768] = {};
    palette[3 * 1 + 1] = 200;  // index 1: green
    palette[3 * 14 + 0] = 100; // index 14: dark red
    // The pixels are 1, 14 and 1. The last nibble of 0x10 is padding; counted as a pixel it would
    // add a black leaf at index 0.
    const BYTE rows[4] = {0x1E, 0x10, 0, 0};
    NImageQuantize quantize(16, 8);
    ASSERT_EQ(quantize.AddPixels(rows, 3, 1, 4, palette), 1);
    // 100 lies in the first octant, 200 green in the third.
    EXPECT_EQ(OctreePalette(quantize, 3), (std::vector<Rgb>{{100, 0, 0}, {0, 200, 0}, kUnwritten}));
}

TEST(NImageQuantize, FewerColoursThanSixteenAverageRunsOfLeaves)
{
    // Three leaves down to two colours: colour 0 is leaf 0, colour 1 the pixel-weighted mean of leaves 1
    // and 2 (green 90 three times, red 200 once).
    const std::vector<Rgb> pixels = {{0, 0, 30}, {0, 90, 0}, {0, 90, 0}, {0, 90, 0}, {200, 0, 0}};
    NImageQuantize quantize(2, 8);
    quantize.AddPixels(Rows(5, 1, 24, pixels).data(), 5, 1, 24, nullptr);
    // Octree order: blue (octant 0 at the top level, for 30 < 128), green, red.
    EXPECT_EQ(OctreePalette(quantize, 3), (std::vector<Rgb>{{0, 0, 30}, {50, 67, 0}, kUnwritten}));

    // With room for four colours the three leaves are copied as they are, without averaging.
    NImageQuantize copied(4, 8);
    copied.AddPixels(Rows(5, 1, 24, pixels).data(), 5, 1, 24, nullptr);
    EXPECT_EQ(OctreePalette(copied, 4), (std::vector<Rgb>{{0, 0, 30}, {0, 90, 0}, {200, 0, 0}, kUnwritten}));
}

TEST(NImageQuantize, ManyColoursNeverGiveMoreLeavesThanTheLimit)
{
    const std::vector<Rgb> pixels = RandomPixels(40 * 30, 3);
    for (UINT maxColors : {16u, 64u, 256u})
    {
        NImageQuantize quantize(maxColors, 8);
        ASSERT_EQ(quantize.AddPixels(Rows(40, 30, 24, pixels).data(), 40, 30, 24, nullptr), 1);
        // One entry more than the limit is asked for: the last must stay unwritten, and the middle
        // one must be written, so merging may not shrink the palette to half the limit.
        const std::vector<Rgb> colors = OctreePalette(quantize, int(maxColors) + 1);
        EXPECT_EQ(colors.back(), kUnwritten) << maxColors;
        EXPECT_NE(colors[maxColors / 2], kUnwritten) << maxColors;
    }
}

TEST(NImageQuantize, RefusesNullRowsOneBitAndUnknownDepths)
{
    // 64 zero bytes are enough for 2 x 2 pixels at each depth tried, so only the argument under
    // test can cause the refusal. The refused calls must leave no leaf behind, which the unwritten
    // palette at the end confirms.
    const BYTE rows[64] = {};
    const BYTE palette[768] = {};
    NImageQuantize quantize(16, 8);
    EXPECT_EQ(quantize.AddPixels(nullptr, 2, 2, 24, nullptr), 0);
    EXPECT_EQ(quantize.AddPixels(rows, 2, 2, 1, palette), 0);
    EXPECT_EQ(quantize.AddPixels(rows, 2, 2, 12, palette), 0);
    EXPECT_EQ(quantize.AddPixels(rows, 2, 2, 8, nullptr), 0);
    EXPECT_EQ(OctreePalette(quantize, 1), (std::vector<Rgb>{kUnwritten}));
}

TEST(NImageQuantize, SumsOfAHugeLeafDoNotWrap)
{
    // 17 million white pixels exceed 2^32 in the leaf's sums; fed as many rows of one long row.
    const int width = 4096;
    const std::vector<BYTE> row = Uniform(width, 1, 24, {255, 255, 255});
    NImageQuantize quantize(16, 8);
    // 4353 rows make 17,829,888 pixels and a sum of 4,546,621,440 per channel. Cut to 32 bits that
    // would be 251,654,144, and the mean would come out as 14 instead of 255.
    for (int i = 0; i < 17 * 1024 * 1024 / width + 1; ++i)
        ASSERT_EQ(quantize.AddPixels(row.data(), width, 1, 24, nullptr), 1);
    EXPECT_EQ(OctreePalette(quantize, 1), (std::vector<Rgb>{{255, 255, 255}}));
}
} // namespace
