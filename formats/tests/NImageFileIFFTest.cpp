// ILBM (netpbm files and hand-made chunky and masked pictures) and Maya IFF (hand-made tiles).
#include "formats/NImageFileIFF.h"

#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"

#include "FormatTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace formattest;

constexpr const char* kPpmToIlbm = "/usr/bin/ppmtoilbm";

// An IFF chunk, padded to an even length, or to 4 bytes for Maya files.
std::string Chunk(const std::string& id, const std::string& data, size_t align = 2)
{
    // The size field counts the data alone, without padding: "abc" aligned to 4 says 3 but takes 8
    // + 4 bytes. Readers must skip the pad by themselves.
    std::string s = id + Be32(uint32_t(data.size())) + data;
    // The header is 8 bytes, so padding the whole string also aligns the data, for 2 and for 4.
    while (s.size() % align)
        s += '\0';
    return s;
}

// Planes, masking and compression go in as one byte each, so values above 255 would be cut. Width
// and height are written again at the end as the page size.
std::string Bmhd(unsigned width, unsigned height, int planes, int masking, int compression)
{
    return Chunk("BMHD", Be16(width) + Be16(height) + Be32(0) + char(planes) + char(masking) +
                             char(compression) + '\0' + Be16(0) + Bytes({10, 11}) + Be16(width) +
                             Be16(height));
}

std::string Ilbm(const std::string& formType, const std::string& chunks)
{
    // The size covers the form type's 4 bytes and the chunks. Text that a test appends to the
    // returned string lies past this size, which is how files ending inside a chunk are made.
    return "FORM" + Be32(uint32_t(4 + chunks.size())) + formType + chunks;
}

class Iff : public TempFolder
{
protected:
    // The file class is the template argument, so ILBM and Maya tests share this helper. The
    // reader is new on each call, but the image is the caller's and may still hold an earlier
    // picture.
    template <typename T> NImageFileResult LoadAs(const std::string& bytes, NImage& image)
    {
        WriteBytes(Path("in.iff"), bytes);
        T file;
        return file.Load(U16("in.iff").c_str(), false, false, &image);
    }
};

// Pictures encoded by ppmtoilbm must come back with the same colours as the PPM they were made
// from.
TEST_F(Iff, PlanarPicturesOfNetpbm)
{
    REQUIRE_PROGRAM(kPpmToIlbm);
    struct Case
    {
        // With -cmethod none the BODY is stored uncompressed; the other cases keep the program's
        // default compression, so both row readers are used.
        const char* options;
        int colours; // distinct colours of the picture, 0 for any
        // Expected depth of the loaded image: 1 plane stays 1 bit, 2 to 4 planes become 4 bits, 5
        // to 8 become 8, and 24 stay 24.
        int bits;
    } cases[] = {
        {"-fixplanes 1 -cmethod none", 2, 1},
        {"-fixplanes 2", 4, 4},
        {"-fixplanes 3 -cmethod none", 8, 4},
        {"-fixplanes 4", 16, 4},
        {"-fixplanes 5", 32, 8},
        {"-fixplanes 7 -cmethod none", 100, 8},
        {"-fixplanes 8", 256, 8},
        {"-24force", 0, 24},
        {"-24force -cmethod none", 0, 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        const std::vector<uint32_t> palette = Ramp(256);
        auto color = [&](int x, int y)
        {
            if (c.colours == 0)
                return uint32_t(x * 9) << 16 | uint32_t(y * 13) << 8 | uint32_t((x * y) & 0xFF);
            return palette[size_t((x + 3 * y) % c.colours)];
        };
        // A width that leaves the last plane word partly unused.
        const int width = 37;
        const int height = 9;
        WriteBytes(Path("in.ppm"), Ppm(width, height, color));
        ASSERT_TRUE(RunCommand(std::string(kPpmToIlbm) + " " + c.options + " " + Quote(Path("in.ppm")) +
                               " > " + Quote(Path("np.iff")) + " 2>/dev/null")
                        .ok);
        NImage image;
        NImageFileIFF file;
        ASSERT_EQ(file.Load(U16("np.iff").c_str(), false, false, &image), 0);
        EXPECT_EQ(image.bitCount, c.bits);
        EXPECT_EQ(Colors(image), PpmColors(width, height, color));
    }
}

TEST_F(Iff, IlbmRowsByTheirRules)
{
    std::string cmap;
    for (int i = 0; i < 256; ++i)
        cmap += Bytes({i, 255 - i, i / 2});
    // Shared by all the loads below, so each one must replace the size, depth and pixels left by
    // the one before.
    NImage image;
    // Chunky (form type PBM): width 101 reads 102 bytes a row.
    std::string chunky;
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 102; ++x)
            chunky += char(x + r);
    ASSERT_EQ(LoadAs<NImageFileIFF>(
                  Ilbm("PBM ", Bmhd(101, 2, 8, 0, 0) + Chunk("CMAP", cmap) + Chunk("BODY", chunky)), image),
              0);
    EXPECT_EQ(IndexAt(image, 100, 0), 100u);
    // Row 0 holds 0 to 101 and row 1 holds 1 to 102. A reader that took 101 bytes a row would find
    // the pad byte, 101, here.
    EXPECT_EQ(IndexAt(image, 0, 1), 1u) << "the second row starts after the pad byte";
    // ByteRun1: -128 gives nothing; a run past the row's end is cut and the next row starts anew.
    ASSERT_EQ(
        LoadAs<NImageFileIFF>(Ilbm("PBM ", Bmhd(4, 2, 8, 0, 1) + Chunk("CMAP", cmap) +
                                               Chunk("BODY", Bytes({0x80, 0xFD, 7, 0x01, 1, 2, 0xFE, 9}))),
                              image),
        0);
    // 0x80 is skipped, then 0xFD (-3) repeats 7 four times and fills row 0. In row 1, 0x01 copies
    // the two bytes 1 and 2, and 0xFE (-2) asks for three 9s where two fit, giving 1, 2, 9, 9.
    EXPECT_EQ(IndexAt(image, 3, 0), 7u);
    EXPECT_EQ(IndexAt(image, 0, 1), 1u);
    EXPECT_EQ(IndexAt(image, 3, 1), 9u);
    // 24 planes: all set is white; plane 0 alone is red 1.
    const std::string allSet(24 * 2, '\xFF');
    std::string plane0(24 * 2, '\0');
    // A plane row is one 16-bit word even for 2 pixels, so a picture row takes 24 x 2 bytes. 0x40
    // is the second pixel from the left, hence only the last colour below is not black in this
    // row.
    plane0[0] = char(0x40);
    ASSERT_EQ(
        LoadAs<NImageFileIFF>(Ilbm("ILBM", Bmhd(2, 2, 24, 0, 0) + Chunk("BODY", allSet + plane0)), image), 0);
    EXPECT_EQ(Colors(image), (std::vector<uint32_t>{0xFFFFFF, 0xFFFFFF, 0, 0x010000}));
    // Two planes (4 bits): plane 0 is bit 0. Width 16 rows are 4 bytes before conversion, 8 in
    // the image.
    ASSERT_EQ(LoadAs<NImageFileIFF>(Ilbm("ILBM", Bmhd(16, 1, 2, 0, 0) + Chunk("CMAP", cmap) +
                                                     Chunk("BODY", Bytes({0xF0, 0x00, 0xCC, 0x01}))),
                                    image),
              0);
    EXPECT_EQ(image.bitCount, 4);
    // Plane 0 is 0xF000 and plane 1 is 0xCC01. Pixel 0 has both bits (1 + 2 = 3), pixel 2 only
    // plane 0 (1), pixels 4 and 15 only plane 1 (2).
    EXPECT_EQ(IndexAt(image, 0, 0), 3u);
    EXPECT_EQ(IndexAt(image, 2, 0), 1u);
    EXPECT_EQ(IndexAt(image, 4, 0), 2u);
    EXPECT_EQ(IndexAt(image, 15, 0), 2u);
    // A mask plane after the picture's planes is passed over.
    ASSERT_EQ(
        LoadAs<NImageFileIFF>(Ilbm("ILBM", Bmhd(8, 2, 1, 1, 0) + Chunk("CMAP", cmap) +
                                               Chunk("BODY", Bytes({0x81, 0, 0xFF, 0xFF, 0x18, 0, 0, 0}))),
                              image),
        0);
    EXPECT_EQ(IndexAt(image, 0, 0), 1u);
    EXPECT_EQ(IndexAt(image, 3, 1), 1u);
    // Each row is 2 picture bytes and 2 mask bytes, so row 1 starts at 0x18, whose first bit is
    // clear. Reading the 0xFF mask as a row would give 1 here.
    EXPECT_EQ(IndexAt(image, 0, 1), 0u);
}

TEST_F(Iff, IlbmBadFiles)
{
    // 64 bytes are more than the 8 that a 4 by 4 picture of one plane needs, so the one-plane
    // cases do not fail for want of data.
    const std::string body = Chunk("BODY", std::string(64, '\x55'));
    struct Case
    {
        const char* rule;
        std::string bytes;
        // 404 stands where the search ends before a BODY; a chunk of size 0 ends it too, even with
        // good chunks after it. 204 is a BMHD that comes too late or has an empty side, 203 a
        // refused depth, 206 a picture too large.
        NImageFileResult result;
    } cases[] = {
        {"another group", "FOR4" + Ilbm("ILBM", Bmhd(4, 4, 1, 0, 0) + body).substr(4), 200},
        {"no BODY", Ilbm("ILBM", Bmhd(4, 4, 1, 0, 0)), 404},
        {"a chunk of size 0", Ilbm("ILBM", Chunk("ANNO", "") + Bmhd(4, 4, 1, 0, 0) + body), 404},
        {"the file ends inside a chunk header", Ilbm("ILBM", Bmhd(4, 4, 1, 0, 0)) + "BO", 404},
        {"a short colour map", Ilbm("ILBM", Bmhd(4, 4, 1, 0, 0)) + "CMAP" + Be32(6) + "abc", 404},
        {"BODY before BMHD", Ilbm("ILBM", body + Bmhd(4, 4, 1, 0, 0)), 204},
        {"9 planes", Ilbm("ILBM", Bmhd(4, 4, 9, 0, 0) + body), 203},
        {"32 planes", Ilbm("ILBM", Bmhd(4, 4, 32, 0, 0) + body), 203},
        {"a chunky depth of 24", Ilbm("PBM ", Bmhd(4, 4, 24, 0, 0) + body), 203},
        {"beyond the decoding limit", Ilbm("ILBM", Bmhd(65535, 65535, 24, 0, 0) + body), 206},
        {"a side of 0", Ilbm("ILBM", Bmhd(0, 4, 8, 0, 0) + body), 204},
    };
    for (const Case& c : cases)
    {
        NImage image;
        EXPECT_EQ(LoadAs<NImageFileIFF>(c.bytes, image), c.result) << c.rule;
    }
    // A body cut short keeps the rows it holds.
    NImage image;
    // Written without Chunk, which would store the true length: the header promises 100 bytes and
    // 2 follow. The code 1 asks for two literal bytes and only 0xFF is there, so row 0 is set and
    // the later rows stay 0.
    ASSERT_EQ(LoadAs<NImageFileIFF>(Ilbm("ILBM", Bmhd(8, 3, 1, 0, 1) + "BODY" + Be32(100) + Bytes({1, 0xFF})),
                                    image),
              0);
    EXPECT_EQ(IndexAt(image, 0, 0), 1u);
    EXPECT_EQ(IndexAt(image, 0, 2), 0u);
}

std::string Group(const std::string& type, const std::string& contents)
{
    // Nothing is padded here, so the contents must already be a multiple of 4 long, as chunks made
    // with align 4 are.
    return "FOR4" + Be32(uint32_t(4 + contents.size())) + type + contents;
}

// In flags, 1 is colour, 2 alpha and 4 depth. The tests expect 24 bits for 1 and 5, 32 bits for 3,
// and a refusal for 2 or 4 alone.
std::string Tbhd(uint32_t width, uint32_t height, uint32_t flags, unsigned tiles, uint32_t compression)
{
    return Chunk("TBHD",
                 Be32(width) + Be32(height) + Be16(1) + Be16(1) + Be32(flags) + Be16(1) + Be16(tiles) +
                     Be32(compression) + Be32(0) + Be32(0),
                 4);
}

// The corners are inclusive and rows count from the bottom: 0, 0 to 1, 0 is two pixels of the
// bottom row.
std::string Tile(const char* id, unsigned x1, unsigned y1, unsigned x2, unsigned y2,
                 const std::string& pixels)
{
    return Chunk(id, Be16(x1) + Be16(y1) + Be16(x2) + Be16(y2) + pixels, 4);
}

std::string Maya(const std::string& header, const std::string& tiles)
{
    return Group("CIMG", Chunk("FVER", Be32(11), 4) + header + Group("TBMP", tiles));
}

TEST_F(Iff, MayaTilesByTheirRules)
{
    NImage image;
    // Flags 3 (RGB and alpha): 32 bits. A raw tile's pixels are alpha, blue, green, red.
    const std::string rawPixels = Bytes({0x44, 3, 2, 1, 0x45, 6, 5, 4});
    ASSERT_EQ(LoadAs<NImageFileIFF2>(Maya(Tbhd(2, 1, 3, 1, 0), Tile("RGBA", 0, 0, 1, 0, rawPixels)), image),
              0);
    EXPECT_EQ(image.bitCount, 32);
    // Image rows hold blue, green, red, alpha, so the alpha byte moves from the front of each
    // pixel to its end.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.Row(0)), 8), Bytes({3, 2, 1, 0x44, 6, 5, 4, 0x45}));
    // Four pixels: raw at 4 x 4 + 8 bytes of chunk, run-length planes at one byte less. The
    // planes A (repeat 0x30), B (literal 1 to 4), G (repeat 7), R (repeat 9): the first plane is the
    // last byte of a pixel.
    const std::string coded =
        Bytes({0x83, 0x30, 0x03, 1, 2, 3, 4, 0x83, 7, 0x83, 9}) + std::string(4, '\x55');
    // Size decides how a tile is read: 8 + 15 = 23 bytes is one under the raw 24. The planes take
    // only 11 bytes; the 0x55 filler brings the tile up to that limit and must be ignored.
    ASSERT_EQ(coded.size(), 15u);
    ASSERT_EQ(LoadAs<NImageFileIFF2>(Maya(Tbhd(4, 1, 3, 1, 1), Tile("RGBA", 0, 0, 3, 0, coded)), image), 0);
    // In a code byte the high bit means repeat and the low seven bits are the count less one: 0x83
    // repeats the next byte 4 times, 0x03 copies 4 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.Row(0)), 16),
              Bytes({1, 7, 9, 0x30, 2, 7, 9, 0x30, 3, 7, 9, 0x30, 4, 7, 9, 0x30}));
    // Flags 1: 24 bits; a tile with x1 = 64 fills the bottom row from column 64, parts outside
    // the picture dropped; a depth tile is passed over.
    ASSERT_EQ(LoadAs<NImageFileIFF2>(Maya(Tbhd(66, 2, 5, 1, 0),
                                          Tile("ZBUF", 0, 0, 0, 0, Be32(0)) +
                                              Tile("RGBA", 64, 0, 66, 0, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}))),
                                     image),
              0);
    EXPECT_EQ(image.bitCount, 24);
    // Tile row 0 is the picture's bottom row, y = 1. The tile's third pixel (7, 8, 9) falls in
    // column 66 of a picture 66 wide and is dropped. The header counts one tile, so the depth tile
    // must not use up that count.
    EXPECT_EQ(ColorAt(image, 64, 1), 0x030201u);
    EXPECT_EQ(ColorAt(image, 65, 1), 0x060504u);
    EXPECT_EQ(ColorAt(image, 63, 1), 0u);
    EXPECT_EQ(ColorAt(image, 64, 0), 0u);
    // A run past its plane's end is cut and ends the plane.
    ASSERT_EQ(
        LoadAs<NImageFileIFF2>(
            Maya(Tbhd(4, 1, 1, 1, 1), Tile("RGBA", 0, 0, 3, 0, Bytes({0x85, 9, 0x83, 8, 0x83, 7}))), image),
        0);
    // 0x85 asks for six 9s and four fill the blue plane; the next code then starts green with 8,
    // and the last gives red 7.
    EXPECT_EQ(ColorAt(image, 3, 0), 0x070809u);
}

TEST_F(Iff, MayaBadFiles)
{
    // 2 x 2 pixels of 3 bytes, a correct raw tile, so the cases that use it fail because of their
    // header or grouping.
    const std::string tile = Tile("RGBA", 0, 0, 1, 1, std::string(12, '\x10'));
    struct Case
    {
        const char* rule;
        std::string bytes;
        // 200 is a wrong outer group, 203 a refused compression or flags, 204 tiles without a
        // TBHD, 404 no TBMP, 402 a malformed tile list, and 206 a picture too large.
        NImageFileResult result;
    } cases[] = {
        {"not a CIMG group", Group("CIMX", Tbhd(2, 2, 1, 1, 0)), 200},
        {"a plain first chunk", Chunk("CIMG", Tbhd(2, 2, 1, 1, 0), 4), 200},
        {"compression 2", Maya(Tbhd(2, 2, 1, 1, 2), tile), 203},
        {"alpha alone", Maya(Tbhd(2, 2, 2, 1, 0), tile), 203},
        {"neither colour nor alpha", Maya(Tbhd(2, 2, 4, 1, 0), tile), 203},
        {"no TBHD", Group("CIMG", Group("TBMP", tile)), 204},
        {"no TBMP", Group("CIMG", Tbhd(2, 2, 1, 1, 0)), 404},
        {"another chunk among the tiles", Maya(Tbhd(2, 2, 1, 1, 0), Chunk("ABCD", "x", 4)), 402},
        {"reversed columns", Maya(Tbhd(2, 2, 1, 1, 0), Tile("RGBA", 1, 0, 0, 1, "xyz")), 402},
        {"reversed rows", Maya(Tbhd(2, 2, 1, 1, 1), Tile("RGBA", 0, 1, 1, 0, "xyz")), 402},
        {"a tile chunk shorter than its corners", Maya(Tbhd(2, 2, 1, 1, 1), Chunk("RGBA", "abc", 4)), 402},
        {"beyond the decoding limit", Maya(Tbhd(100000, 100000, 1, 1, 0), tile), 206},
    };
    for (const Case& c : cases)
    {
        NImage image;
        EXPECT_EQ(LoadAs<NImageFileIFF2>(c.bytes, image), c.result) << c.rule;
    }
    // A giant tile in a tiny file: no tile buffer, the file ends and the picture stays black.
    NImage image;
    ASSERT_EQ(LoadAs<NImageFileIFF2>(
                  Maya(Tbhd(4, 4, 1, 2, 1), Tile("RGBA", 0, 0, 65535, 65535, Bytes({0xFF, 1}))), image),
              0);
    // 0xFF repeats the value 1 for 128 columns of the first plane, blue, in the bottom row. The
    // data ends there and the second promised tile is absent, yet the load succeeds and the row
    // above stays 0.
    EXPECT_EQ(ColorAt(image, 0, 3), 0x000001u);
    EXPECT_EQ(ColorAt(image, 0, 2), 0u);
}
TEST_F(Iff, AMayaFileNamedIffLoadsThroughContentDetection)
{
    RegisterBuiltInFormats();
    const std::string maya = Maya(Tbhd(2, 1, 1, 1, 0), Tile("RGBA", 0, 0, 1, 0, Bytes({1, 2, 3, 4, 5, 6})));
    WriteBytes(Path("maya.iff"), maya);
    NImage image;
    // Asked directly, the ILBM reader refuses the FOR4 group with 200, the same code as in
    // IlbmBadFiles.
    EXPECT_EQ(CreateBuiltInImageFile(kFileTypeIFF)->Load(U16("maya.iff").c_str(), false, false, &image), 200);
    std::unique_ptr<NImageFile> file;
    ASSERT_EQ(OpenImageFile(file, U16("maya.iff").c_str(), false, false, nullptr, 0), 0);
    // The extension alone would suggest kFileTypeIFF; the type reported after opening shows that
    // the content decided. No image is passed in, so the picture is read from the file object.
    EXPECT_EQ(file->GetFileType(), kFileTypeIFF2);
    EXPECT_EQ(ColorAt(file->image, 1, 0), 0x060504u);
}
} // namespace
