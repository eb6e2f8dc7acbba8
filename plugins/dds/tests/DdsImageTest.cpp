#include "plugins/dds/DdsImage.h"

#include "DdsTestSupport.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using namespace ddstest;

class DdsDecoder : public TempFolder
{
protected:
    // Reads and decodes the file; the result of the first step that fails.
    int32_t Decode(const DdsSpec& spec, DdsImage& image)
    {
        const fs::path path = Write("x.dds", spec.Bytes());
        const int32_t read = image.ReadFile(Utf8ToUtf16(path.string()).c_str());
        return read != 0 ? read : image.DecodeToBgra();
    }
    // Pixel (x, y) from the top as blue, green, red, alpha.
    static std::array<int, 4> At(const DdsImage& image, uint32_t x, uint32_t y)
    {
        const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

using Bgra = std::array<int, 4>;

TEST_F(DdsDecoder, Dxt1FourColourBlocksInterpolateWithRounding)
{
    DdsSpec spec;
    spec.fourCc = FourCc("DXT1");
    // Pixels 0 to 3 take the entries 0 to 3 in the top row.
    spec.data = ColourBlock(0xF800, 0x001F, 0b11100100);
    DdsImage image;
    ASSERT_EQ(Decode(spec, image), 0);
    // Five and six bits are widened by repeating their high bits: 31 and 63 become 255.
    EXPECT_EQ(At(image, 0, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(At(image, 1, 0), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(At(image, 2, 0), (Bgra{85, 0, 170, 255}));
    EXPECT_EQ(At(image, 3, 0), (Bgra{170, 0, 85, 255}));
    EXPECT_EQ(At(image, 0, 3), (Bgra{0, 0, 255, 255})); // index 0
}

TEST_F(DdsDecoder, Dxt1WithEqualColoursUsesTheThreeColourTableAndATransparentFourth)
{
    DdsSpec spec;
    spec.fourCc = FourCc("DXT1");
    spec.data = ColourBlock(0x07E0, 0x07E0, 0b11100100);
    DdsImage image;
    ASSERT_EQ(Decode(spec, image), 0);
    EXPECT_EQ(At(image, 2, 0), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(At(image, 3, 0), (Bgra{0, 255, 0, 0}));

    // colour0 below colour1: the midpoint, and the transparent entry.
    spec.data = ColourBlock(0x0000, 0xFFFF, 0b11100100);
    DdsImage lower;
    ASSERT_EQ(Decode(spec, lower), 0);
    EXPECT_EQ(At(lower, 2, 0), (Bgra{127, 127, 127, 255}));
    EXPECT_EQ(At(lower, 3, 0), (Bgra{170, 170, 170, 0}));
}

TEST_F(DdsDecoder, EdgeBlocksAreConsumedWholeButOnlyPixelsInsideAreWritten)
{
    DdsSpec spec;
    spec.fourCc = FourCc("DXT1");
    spec.width = 5;
    spec.height = 3;
    // The second block's pixel 0 (x 4, y 0) is entry 1; the rest of both blocks entry 0.
    spec.data = ColourBlock(0xF800, 0x001F, 0) + ColourBlock(0xF800, 0x001F, 1);
    spec.linearSize = 16;
    DdsImage image;
    ASSERT_EQ(Decode(spec, image), 0);
    ASSERT_EQ(image.pixels.size(), 15u * 4);
    EXPECT_EQ(At(image, 4, 0), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(At(image, 4, 2), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(At(image, 3, 2), (Bgra{0, 0, 255, 255}));

    // One byte short of the two blocks: refused, nothing read past the data.
    spec.data.pop_back();
    spec.linearSize = 0;
    DdsImage shortData;
    EXPECT_EQ(Decode(spec, shortData), 206);
}

TEST_F(DdsDecoder, Dxt3AlphaIsFourBitsTimesSeventeen)
{
    DdsSpec spec;
    spec.fourCc = FourCc("DXT3");
    // Row 0: pixel 0 alpha 0xA, pixel 1 alpha 0xF; row 3: pixel 3 alpha 0x1.
    const std::string alpha = Le16(0x00FA) + Le16(0) + Le16(0) + Le16(0x1000);
    // colour0 below colour1 must not give a transparent entry outside DXT1.
    spec.data = alpha + ColourBlock(0x0000, 0xFFFF, 0xFFFFFFFF);
    DdsImage image;
    ASSERT_EQ(Decode(spec, image), 0);
    EXPECT_EQ(At(image, 0, 0)[3], 170);
    EXPECT_EQ(At(image, 1, 0)[3], 255);
    EXPECT_EQ(At(image, 2, 0)[3], 0);
    EXPECT_EQ(At(image, 3, 3)[3], 17);
    EXPECT_EQ(At(image, 0, 0), (Bgra{170, 170, 170, 170})); // four-colour entry 3
}

TEST_F(DdsDecoder, Dxt5AlphaUsesTheEightOrSixValueTable)
{
    struct Case
    {
        uint8_t a0, a1;
        std::array<int, 8> values;
    } cases[] = {
        {200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
        {60, 200, {60, 200, 88, 116, 144, 172, 0, 255}},
        {90, 90, {90, 90, 90, 90, 90, 90, 0, 255}},
    };
    for (const Case& c : cases)
    {
        // Pixels 0 to 7 take the indices 0 to 7; the bottom two rows repeat them.
        uint32_t bits = 0;
        for (uint32_t i = 0; i < 8; ++i)
            bits |= i << (3 * i);
        std::string alpha{static_cast<char>(c.a0), static_cast<char>(c.a1)};
        for (int half = 0; half < 2; ++half)
            alpha += std::string{static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                                 static_cast<char>(bits >> 16)};
        DdsSpec spec;
        spec.fourCc = FourCc("DXT5");
        spec.data = alpha + ColourBlock(0xFFFF, 0, 0);
        DdsImage image;
        ASSERT_EQ(Decode(spec, image), 0);
        for (uint32_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(At(image, i % 4, i / 4)[3], c.values[i]) << int(c.a0) << " " << int(c.a1) << " " << i;
            EXPECT_EQ(At(image, i % 4, 2 + i / 4)[3], c.values[i]);
        }
        EXPECT_EQ(At(image, 0, 0)[0], 255);
    }
}

TEST_F(DdsDecoder, PremultipliedKindsAreUndoneAndOpaqueWhiteStaysWhite)
{
    // DXT2: alpha 0xF (opaque) over the whitest colour a block holds, alpha 0x8 (136) over a colour
    // stored multiplied.
    DdsSpec spec;
    spec.fourCc = FourCc("DXT2");
    // 0x8410: red and blue 16 of 5 bits widen to 132, green 32 of 6 bits to 130.
    spec.data = Le16(0x008F) + Le16(0) + Le16(0) + Le16(0) + ColourBlock(0xFFFF, 0x8410, 0b0100);
    DdsImage image;
    ASSERT_EQ(Decode(spec, image), 0);
    EXPECT_EQ(At(image, 0, 0), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(At(image, 1, 0), (Bgra{247, 243, 247, 136})); // 132 × 255 / 136, 130 × 255 / 136
    EXPECT_EQ(At(image, 2, 0), (Bgra{255, 255, 255, 0}));   // alpha 0 stays as stored

    // DXT4: a channel above its alpha is no valid premultiplied value and stays at full strength.
    spec.fourCc = FourCc("DXT4");
    spec.data = std::string{static_cast<char>(100), static_cast<char>(100), 0, 0, 0, 0, 0, 0} +
                ColourBlock(0xFFFF, 0xFFFF, 0);
    DdsImage four;
    ASSERT_EQ(Decode(spec, four), 0);
    EXPECT_EQ(At(four, 0, 0), (Bgra{255, 255, 255, 100}));
}

TEST_F(DdsDecoder, UncompressedChannelsFollowTheirMasks)
{
    struct Case
    {
        const char* what;
        uint32_t bits;
        std::array<uint32_t, 4> masks;
        uint32_t value;
        Bgra expected;
        uint32_t pixelFlags = 0x40; // RGB
    } cases[] = {
        {"5-6-5, no alpha",
         16,
         {0xF800, 0x07E0, 0x001F, 0},
         0b10101'110011'01101,
         {(13 << 3) | (13 >> 2), (51 << 2) | (51 >> 4), (21 << 3) | (21 >> 2), 0}},
        {"1-bit alpha set", 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0x8000 | (31 << 10), {0, 0, 255, 255}},
        {"1-bit alpha clear", 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 31, {255, 0, 0, 0}},
        {"4-bit alpha", 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0xA000 | 0x0F00, {0, 0, 255, 170}},
        {"32-bit BGRA", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x80112233, {0x33, 0x22, 0x11, 0x80}},
        {"24-bit, no alpha mask", 24, {0xFF0000, 0xFF00, 0xFF, 0}, 0x112233, {0x33, 0x22, 0x11, 0}},
        {"8-bit grey in red", 8, {0xFF, 0, 0, 0}, 0x7F, {0, 0, 0x7F, 0}},
        {"8-bit luminance", 8, {0xFF, 0, 0, 0}, 0x7F, {0x7F, 0x7F, 0x7F, 0}, kLuminance},
        {"luminance and alpha", 16, {0xFF, 0, 0, 0xFF00}, 0x4080, {0x80, 0x80, 0x80, 0x40}, kLuminance | kAlphaPixels},
        {"4-bit luminance and alpha", 8, {0x0F, 0, 0, 0xF0}, 0x3C, {0xCC, 0xCC, 0xCC, 0x33}, kLuminance | kAlphaPixels},
        {"16-bit luminance keeps its top bits", 16, {0xFFFF, 0, 0, 0}, 0xABCD, {0xAB, 0xAB, 0xAB, 0}, kLuminance},
        {"10-bit channels keep their top bits",
         32,
         {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
         (0x3FFu << 20) | (0x200u << 10) | 0x004 | (2u << 30),
         {1, 128, 255, 170}},
    };
    for (const Case& c : cases)
    {
        DdsSpec spec;
        spec.flags = kCaps | kHeight | kWidth | kPixelFormat | kPitch;
        spec.width = 2;
        spec.height = 1;
        spec.bitCount = c.bits;
        spec.pixelFlags = c.pixelFlags;
        std::copy(c.masks.begin(), c.masks.end(), spec.masks);
        const std::string pixel = Le32(c.value).substr(0, c.bits / 8);
        spec.data = pixel + pixel;
        DdsImage image;
        ASSERT_EQ(Decode(spec, image), 0) << c.what;
        EXPECT_EQ(At(image, 0, 0), c.expected) << c.what;
        EXPECT_EQ(At(image, 1, 0), c.expected) << c.what;
    }
}

TEST_F(DdsDecoder, DataIsReadInOnePieceOrAsRowsWithoutSkippingPadding)
{
    // Without the linear-size flag a DXT1 surface is read as rows of width × 32 bits: more than the
    // blocks need, and the file ends earlier, which is no error.
    DdsSpec spec;
    spec.flags = kCaps | kHeight | kWidth | kPixelFormat;
    spec.fourCc = FourCc("DXT1");
    spec.width = 8;
    spec.height = 4;
    spec.data = ColourBlock(0xF800, 0, 0) + ColourBlock(0x001F, 0, 0);
    DdsImage rows;
    ASSERT_EQ(Decode(spec, rows), 0);
    EXPECT_FALSE(rows.readInOnePiece);
    EXPECT_EQ(At(rows, 0, 0)[2], 255);
    EXPECT_EQ(At(rows, 7, 3)[0], 255);

    // A linear size below what the blocks need refuses the file; bytes beyond them (the smaller
    // mipmaps) are not read.
    spec.flags |= kLinearSize;
    spec.linearSize = 8;
    DdsImage shortSize;
    EXPECT_EQ(Decode(spec, shortSize), 206);
    spec.linearSize = 16;
    spec.data += ColourBlock(0x07E0, 0, 0);
    DdsImage mipmapped;
    ASSERT_EQ(Decode(spec, mipmapped), 0);
    EXPECT_TRUE(mipmapped.readInOnePiece);
    EXPECT_EQ(mipmapped.data.size(), 16u);
}

TEST_F(DdsDecoder, HostileHeadersAreRefusedBeforeAnythingLargeIsMade)
{
    const std::string block = ColourBlock(0, 0, 0);
    struct Case
    {
        const char* what;
        uint32_t width, height, fourCc, bits, linearSize;
        int32_t result;
    } cases[] = {
        {"no width", 0, 4, FourCc("DXT1"), 0, 0, 206},
        {"no height", 4, 0, FourCc("DXT1"), 0, 0, 206},
        {"2^32 pixels, 0 in 32-bit arithmetic", 0x10000, 0x10000, FourCc("DXT1"), 0, 0, 206},
        {"width × 4 past 32 bits", 0x40000000, 1, 0, 32, 0, 206},
        {"just above 2^28 pixels", 16385, 16384, FourCc("DXT5"), 0, 0, 206},
        {"claims far more than the file holds", 16384, 16384, FourCc("DXT1"), 0, 0xFFFFFFFF, 206},
        {"computed size wraps 32 bits", 32768, 32768, 0, 32, 0, 206},
        {"4-bit uncompressed pixels", 4, 4, 0, 4, 0, 202},
        {"12-bit uncompressed pixels", 4, 4, 0, 12, 0, 202},
        {"40-bit uncompressed pixels", 4, 4, 0, 40, 0, 202},
        {"another FourCC", 4, 4, FourCc("ATI1"), 0, 0, 203},
        {"DX10 header", 4, 4, FourCc("DX10"), 0, 0, 203},
    };
    for (const Case& c : cases)
    {
        DdsSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.fourCc = c.fourCc;
        spec.bitCount = c.bits;
        spec.linearSize = c.linearSize;
        spec.data = block;
        DdsImage image;
        EXPECT_EQ(Decode(spec, image), c.result) << c.what;
        EXPECT_LE(image.data.size(), 8u) << c.what;
        EXPECT_TRUE(image.pixels.empty()) << c.what;
    }
}

TEST_F(DdsDecoder, FilesThatAreNoDdsOrEndInTheHeaderAreRefused)
{
    DdsImage image;
    EXPECT_EQ(image.ReadFile(Utf8ToUtf16((dir / "none.dds").string()).c_str()), 103);
    EXPECT_EQ(image.ReadFile(nullptr), 103);
    const std::string whole = DdsSpec{}.Bytes();
    struct Case
    {
        const char* what;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"text", "This is no picture", 204},
        {"empty", "", 204},
        {"magic alone", "DDS ", 205},
        {"header cut", whole.substr(0, 4 + 123), 205},
        {"lower-case magic", "dds " + whole.substr(4), 204},
    };
    for (const Case& c : cases)
    {
        const fs::path path = Write("x.dds", c.bytes);
        DdsImage file;
        EXPECT_EQ(file.ReadFile(Utf8ToUtf16(path.string()).c_str()), c.result) << c.what;
    }
}

TEST_F(DdsDecoder, PathsAreOpenedInTheSystemsForm)
{
    DdsSpec spec;
    spec.fourCc = FourCc("DXT1");
    spec.data = ColourBlock(0xF800, 0, 0);
    const fs::path path = Write("Bild \xC3\xA4 \xF0\x9F\x98\x80.dds", spec.Bytes());
    DdsImage image;
    EXPECT_EQ(image.ReadFile(Utf8ToUtf16(path.string()).c_str()), 0);
    const char16_t unpaired[] = {u'/', 0xD800, u'x', 0};
    EXPECT_EQ(image.ReadFile(unpaired), 103);
}
} // namespace
