// HRZ, WBMP, XBM and ZBR.
#include "formats/SmallBitmapFormats.h"

#include "formats/ByteReader.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace formattest;

class SmallBitmaps : public TempFolder
{
protected:
    template <typename T> NImageFileResult LoadAs(const std::string& bytes, NImage& target, T& file)
    {
        WriteBytes(Path("in"), bytes);
        return file.Load(U16("in").c_str(), false, false, &target);
    }
    template <typename T> NImageFileResult LoadAs(const std::string& bytes, NImage& target)
    {
        T file;
        return LoadAs(bytes, target, file);
    }
    // A PBM of the bits (1 black), for netpbm.
    static std::string Pbm(int width, int height, const std::function<bool(int, int)>& black)
    {
        std::string s = "P1\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
                s += black(x, y) ? "1 " : "0 ";
            s += "\n";
        }
        return s;
    }
    static std::vector<uint32_t> Expected(int width, int height, const std::function<bool(int, int)>& black)
    {
        std::vector<uint32_t> colors;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                colors.push_back(black(x, y) ? 0 : 0xFFFFFF);
        return colors;
    }
};

TEST_F(SmallBitmaps, HrzChannelsAndShortFiles)
{
    NImage image;
    NImageFileHRZ file;
    ASSERT_EQ(LoadAs(Bytes({63, 63, 63, 1, 2, 3}), image, file), 0);
    EXPECT_EQ(image.width, 256);
    EXPECT_EQ(image.height, 240);
    EXPECT_EQ(ColorAt(image, 0, 0), 0xFCFCFCu);
    EXPECT_EQ(ColorAt(image, 1, 0), 0x04080Cu);
    EXPECT_EQ(ColorAt(image, 2, 0), 0u);
    EXPECT_EQ(ColorAt(image, 0, 239), 0u);
    EXPECT_EQ(file.bytesRead, 6u);
    REQUIRE_PROGRAM(kConvert);
    auto color = [](int x, int y) { return uint32_t(x & 0xFC) << 16 | uint32_t(y & 0xFC) << 8 | uint32_t((x ^ y) & 0xFC); };
    WriteBytes(Path("in.ppm"), Ppm(256, 240, color));
    ASSERT_TRUE(RunCommand(std::string(kConvert) + " " + Quote(Path("in.ppm")) + " " + Quote(Path("im.hrz"))).ok);
    ASSERT_EQ(file.Load(U16("im.hrz").c_str(), false, false, &image), 0);
    EXPECT_EQ(Colors(image), PpmColors(256, 240, color));
}

TEST_F(SmallBitmaps, WbmpIntegersHeadersAndRows)
{
    const std::string wide = Bytes({0x81, 0x01});
    ByteReader in(reinterpret_cast<const BYTE*>(wide.data()), wide.size());
    EXPECT_EQ(ReadWbmpInteger(in), 129u);
    // Width 129: rows of 17 bytes; 1 is white.
    NImage image;
    std::string rows(34, '\0');
    rows[0] = char(0x80);
    rows[17 + 16] = char(0x80);
    ASSERT_EQ(LoadAs<NImageFileWBMP>(Bytes({0, 0, 0x81, 0x01, 2}) + rows, image), 0);
    EXPECT_EQ(image.width, 129);
    EXPECT_EQ(ColorAt(image, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(ColorAt(image, 1, 0), 0u);
    EXPECT_EQ(ColorAt(image, 128, 1), 0xFFFFFFu);
    // Extension headers: a multi-byte integer, then a name and a value read over.
    ASSERT_EQ(LoadAs<NImageFileWBMP>(Bytes({0, 0x80, 0x80, 0x85, 0x01, 0x61, 'n', 'a', 'm', 'e', '!', '!', 'v', 8, 1, 0x55}), image), 0);
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(ColorAt(image, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(LoadAs<NImageFileWBMP>(Bytes({1, 0, 8, 1}), image), 200);
    EXPECT_EQ(LoadAs<NImageFileWBMP>(Bytes({0, 0, 0, 1}), image), 204);
    EXPECT_EQ(LoadAs<NImageFileWBMP>(Bytes({0, 0, 0x8F, 0xFF, 0x7F, 0x8F, 0xFF, 0x7F}), image), 206);
    // A short file: the rows not there stay white.
    ASSERT_EQ(LoadAs<NImageFileWBMP>(Bytes({0, 0, 8, 2, 0}), image), 0);
    EXPECT_EQ(ColorAt(image, 0, 0), 0u);
    EXPECT_EQ(ColorAt(image, 0, 1), 0xFFFFFFu);
}

TEST_F(SmallBitmaps, XbmNumbersAndItems)
{
    const std::string numbers = "/* 9 */ 0x1F, 0X1f 017 0 9 255";
    ByteReader in(reinterpret_cast<const BYTE*>(numbers.data()), numbers.size());
    for (uint32_t expected : {31u, 31u, 15u, 0u, 9u, 255u, 0u})
        EXPECT_EQ(ReadXbmNumber(in), expected);
    NImage image;
    // Width 10 with char items: two numbers a row, the lowest bit leftmost, 1 black.
    ASSERT_EQ(LoadAs<NImageFileXBM>("#define a_width 10\n#define a_height 2\n#define a_x_hot 3\n"
                                    "static unsigned char a_bits[] = { 255, 3, 1, 0 };\n",
                                    image),
              0);
    EXPECT_EQ(Colors(image), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                                   0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
    // Short items: one number a row.
    ASSERT_EQ(LoadAs<NImageFileXBM>("#define b_width 10 /* _height 99 */\n#define b_height 1\nstatic short b[] = {0x201};",
                                    image),
              0);
    EXPECT_EQ(Colors(image), (std::vector<uint32_t>{0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                                   0xFFFFFF, 0xFFFFFF, 0}));
    EXPECT_EQ(LoadAs<NImageFileXBM>("#define a_width 10\nstatic char a[] = {1};", image), 204) << "no height";
    EXPECT_EQ(LoadAs<NImageFileXBM>("#define a_width 10\n#define a_height 1\nint a[] = {1};", image), 204);
    EXPECT_EQ(LoadAs<NImageFileXBM>("#define a_width 10\n#define a_height 1\n static char", image), 204);
    EXPECT_EQ(LoadAs<NImageFileXBM>("#define a_width 99999\n#define a_height 99999\n static char a[] = {", image), 206);
}

TEST_F(SmallBitmaps, NetpbmFiles)
{
    auto black = [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; };
    WriteBytes(Path("in.pbm"), Pbm(21, 6, black));
    const std::vector<uint32_t> expected = Expected(21, 6, black);
    struct Case
    {
        const char* program;
        const char* options;
        const char* name;
        bool xbm;
    } cases[] = {{"/usr/bin/pbmtowbmp", "", "np.wbmp", false},
                 {"/usr/bin/pbmtoxbm", "", "np.xbm", true},
                 {"/usr/bin/pbmtoxbm", "-x10", "np10.xbm", true}};
    for (const Case& c : cases)
    {
        if (!HaveProgram(c.program))
            continue;
        ASSERT_TRUE(RunCommand(std::string(c.program) + " " + c.options + " " + Quote(Path("in.pbm")) + " > " +
                               Quote(Path(c.name)))
                        .ok);
        NImage image;
        const NImageFileResult result = c.xbm ? NImageFileXBM().Load(U16(c.name).c_str(), false, false, &image)
                                              : NImageFileWBMP().Load(U16(c.name).c_str(), false, false, &image);
        ASSERT_EQ(result, 0) << c.name;
        EXPECT_EQ(Colors(image), expected) << c.name;
    }
    // Pillow writes its white pixels as set bits, against the X convention: it has no case here.
}

std::string Zbr(int version, const std::string& text, size_t blockBytes)
{
    std::string s = Le16(666) + Le16(unsigned(version));
    std::string t = text;
    t.resize(100, '\0');
    s += t;
    std::string block(blockBytes, '\0');
    if (blockBytes >= 64 + 5200)
    {
        // Entry 1 red; the bottom row's first pixel uses it.
        block[4 + 2] = char(0xFF);
        block[64] = 0x10;
    }
    return s + block;
}

TEST_F(SmallBitmaps, ZbrPreview)
{
    NImage image;
    NImageFileZBR file;
    ASSERT_EQ(LoadAs(Zbr(4, "a drawing", 5264), image, file), 0);
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.bitCount, 4);
    EXPECT_EQ(ColorAt(image, 0, 99), 0xFF0000u);
    EXPECT_EQ(ColorAt(image, 1, 99), 0u);
    EXPECT_EQ(std::u16string(file.metadata.comment), u"a drawing");
    EXPECT_EQ(LoadAs<NImageFileZBR>(Zbr(5, "", 5264), image), 404);
    EXPECT_EQ(LoadAs<NImageFileZBR>(Zbr(4, "", 5000), image), 404);
    EXPECT_EQ(LoadAs<NImageFileZBR>(Le16(667) + Le16(1), image), 200);
    EXPECT_EQ(NImageFileZBR().Load(U16("missing").c_str(), false, false, nullptr), 103);
}
} // namespace
