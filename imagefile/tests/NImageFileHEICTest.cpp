#include "imagefile/NImageFileHEIC.h"

#include "imagefile/HeifItems.h"
#include "imagefile/ShellPropertyStore.h"
#include "imagefile/tests/AllocationWatch.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "imagefile/tests/PnmTestSupport.h"
#include "platform/kernel/Utf.h"

#include <libexif/exif-tag.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using codectest::ReadBytes;
using codectest::RunChecked;
using codectest::WriteBytes;
using pnmtest::ReadPnm;
using pnmtest::WritePattern;

class HeicFile : public codectest::TempFolder
{
protected:
    void SetUp() override
    {
        codectest::TempFolder::SetUp();
        NImageFileHEIC::RegisterShellPropertyReader();
    }
    bool Run(const std::string& command) const { return RunChecked(command + " >/dev/null 2>&1").ok; }
    // heif-convert's own decoding of the file, as 8-bit RGB(A) samples.
    pnmtest::Raster HeifConvert(const std::string& name) const
    {
        EXPECT_TRUE(Run("heif-convert " + Q(name) + " " + Q(name + ".png")));
        EXPECT_TRUE(Run("convert " + Q(name + ".png") + " -depth 8 " + Q(name + ".pam")));
        return ReadPnm(Path(name + ".pam"));
    }
    // A smooth pattern picture made by ImageMagick in the given format.
    void PatternFile(const std::string& name, int width, int height, int channels) const
    {
        WritePattern(Path(name + ".src.pam"), width, height, channels, 8, 0, true);
        ASSERT_TRUE(Run("convert " + Q(name + ".src.pam") + " " + Q(name)));
    }
};

// The raster's colour over white, as the reader lays alpha over white.
int OverWhite(const pnmtest::Raster& raster, int x, int y, int c)
{
    const int alpha = raster.channels == 4 ? raster.At8(x, y, 3) : 255;
    return (raster.At8(x, y, c) * alpha + 255 * (255 - alpha) + 127) / 255;
}

double PsnrOverWhite(const NImage& image, const pnmtest::Raster& raster)
{
    double squares = 0;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x)
        {
            int rgba[4];
            pnmtest::ImagePixel(image, x, y, rgba);
            for (int c = 0; c < 3; ++c)
            {
                const double d = rgba[c] - OverWhite(raster, x, y, c);
                squares += d * d;
            }
        }
    const double mse = squares / (3.0 * raster.width * raster.height);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(HeicFile, PicturesOfHeifEncLoadAsHeifConvertDecodesThem)
{
    const struct
    {
        const char* name;
        int channels;
        const char* options;
    } cases[] = {{"rgb", 3, "-q 90"}, {"rgba", 4, "-q 90"}, {"lossless", 3, "-L -p chroma=444 --matrix_coefficients=0"},
                 {"odd", 3, "-q 80"}};
    for (const auto& c : cases)
    {
        const std::string name = c.name;
        const int width = name == "odd" ? 37 : 48;
        PatternFile(name + ".png", width, 32, c.channels);
        ASSERT_TRUE(Run("heif-enc " + std::string(c.options) + " " + Q(name + ".png") + " -o " + Q(name + ".heic")))
            << name;
        const pnmtest::Raster reference = HeifConvert(name + ".heic");
        ASSERT_EQ(reference.width, width) << name;

        NImageFileHEIC file;
        ASSERT_EQ(file.Load(U16(name + ".heic").c_str(), false, false, nullptr), kImageFileNoError) << name;
        EXPECT_EQ(file.image.bitCount, 24) << name;
        EXPECT_EQ(file.image.width, width);
        EXPECT_EQ(file.image.height, 32);
        EXPECT_EQ(file.originalWidth, width);
        EXPECT_EQ(file.image.dpiX, 96u);
        EXPECT_EQ(file.GetFileType(), 58);
        EXPECT_EQ(file.bytesRead, fs::file_size(Path(name + ".heic")));
        EXPECT_GT(PsnrOverWhite(file.image, reference), 45.0) << name;
        const pnmtest::Raster source = ReadPnm(Path(name + ".png.src.pam"));
        EXPECT_GT(PsnrOverWhite(file.image, source), name == "lossless" ? 45.0 : 30.0) << name;
    }
}

// heif-enc writes no rotation of its own: the test turns its pixel-information property into an
// 'irot' of the same size (270 degrees anticlockwise), so that no offset in the file moves.
TEST_F(HeicFile, TurnedFileIsShownUprightWithItsExif)
{
    PatternFile("p.jpg", 48, 32, 3);
    ASSERT_TRUE(Run("exiftool -q -overwrite_original -Make=Cam -Model=Mod -Orientation#=6 " + Q("p.jpg")));
    ASSERT_TRUE(Run("heif-enc -q 92 " + Q("p.jpg") + " -o " + Q("flat.heic")));
    std::string bytes = ReadBytes(Path("flat.heic"));
    const size_t pixi = bytes.find("pixi");
    ASSERT_NE(pixi, std::string::npos);
    ASSERT_EQ(bytes.substr(pixi - 4, 4), std::string("\0\0\0\x10", 4));
    bytes.replace(pixi, 4, "irot");
    bytes[pixi + 4] = 3;
    WriteBytes(Path("turned.heic"), bytes);
    const pnmtest::Raster reference = HeifConvert("turned.heic");
    ASSERT_EQ(reference.width, 32);
    ASSERT_EQ(reference.height, 48);

    NImageFileHEIC file;
    ASSERT_EQ(file.Load(U16("turned.heic").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(file.image.width, 32);
    EXPECT_EQ(file.image.height, 48);
    // The size read without decoding is the turned one too.
    int width = 0, height = 0;
    NImageFileHEIC sized;
    EXPECT_EQ(sized.ReadSize(U16("turned.heic").c_str(), width, height), kImageFileNoError);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 48);
    EXPECT_GT(PsnrOverWhite(file.image, reference), 45.0);
    NImageFileHEIC flat;
    ASSERT_EQ(flat.Load(U16("flat.heic").c_str(), false, false, nullptr), kImageFileNoError);
    // Turned right: the flat picture's bottom-left pixel is the turned one's top-left.
    int turnedPixel[4], flatPixel[4];
    pnmtest::ImagePixel(file.image, 0, 0, turnedPixel);
    pnmtest::ImagePixel(flat.image, 0, 31, flatPixel);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(turnedPixel[c], flatPixel[c], 6) << c;

    // The EXIF item reaches the metadata through the desktop's view of the file.
    NString text;
    ASSERT_TRUE(file.metadata.exif.present);
    EXPECT_TRUE(file.metadata.exif.GetTagText(0, EXIF_TAG_MODEL, text));
    EXPECT_EQ(Utf16ToUtf8(U16View(text)), "Mod");
    ShellPropertyStore store;
    ASSERT_TRUE(GetShellPropertyStore(U16("turned.heic").c_str(), store, kFileTypeHEIC));
    EXPECT_EQ(Utf16ToUtf8(U16View(store.cameraMaker.value_or(u""))), "Cam");
    NExifBlock exif;
    const std::string whole = ReadBytes(Path("turned.heic"));
    EXPECT_TRUE(ReadHeicExif(reinterpret_cast<const BYTE*>(whole.data()), whole.size(), exif));
}

TEST_F(HeicFile, BrokenFilesGiveResultsNotCrashes)
{
    NImageFileHEIC file;
    EXPECT_EQ(file.Load(U16("missing.heic").c_str(), false, false, nullptr), kImageFileFailedOpenRead);
    WriteBytes(Path("text.heic"), std::string(64, 'x'));
    EXPECT_EQ(file.Load(U16("text.heic").c_str(), false, false, nullptr), kImageFileFormatWrongId);
    // A brand for a 10-bit profile is none of the listed ones.
    WriteBytes(Path("heix.heic"), std::string("\0\0\0\x18" "ftypheix\0\0\0\0mif1heix", 24));
    EXPECT_EQ(file.Load(U16("heix.heic").c_str(), false, false, nullptr), kImageFileFormatWrongId);
    NImage picture(2, 2, 24, 0);
    EXPECT_EQ(file.Save(U16("out.heic").c_str(), &picture, nullptr), kImageFileFormatNotSupported);

    PatternFile("p.png", 64, 48, 4);
    ASSERT_TRUE(Run("heif-enc -q 60 " + Q("p.png") + " -o " + Q("p.heic")));
    const std::string whole = ReadBytes(Path("p.heic"));
    ASSERT_GT(whole.size(), 300u);
    for (size_t cut : {size_t(13), size_t(40), size_t(300), whole.size() / 2, whole.size() - 1})
        EXPECT_NE(LoadFileBytes<NImageFileHEIC>("cut.heic", whole.substr(0, cut)), kImageFileNoError) << cut;
    LoadDamaged<NImageFileHEIC>(whole, 16, whole.size() / 13, 5, "bad.heic");

    // The image's size property claiming 65536 x 65536 pixels.
    std::string huge = whole;
    for (size_t at = huge.find("ispe"); at != std::string::npos; at = huge.find("ispe", at + 4))
        for (size_t i : {size_t(8), size_t(12)})
            huge.replace(at + i, 4, std::string("\0\1\0\0", 4));
    WriteBytes(Path("huge.heic"), huge);
    NImageFileHEIC hugeFile;
    const NImageFileResult result = hugeFile.Load(U16("huge.heic").c_str(), false, false, nullptr);
    // heif-enc stores the picture as a grid of one tile: the tile's size refuses it first.
    EXPECT_TRUE(result == kImageFileFormatSubfeatureNotSupported || result == kImageFileFormatCompressionNotSupported ||
                result == kImageFileImageDecodeFailed)
        << result;
}
// Boxes of the ISO base media format, put together by hand.
std::string Be16(uint32_t v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Be32(uint32_t v)
{
    return Be16(v >> 16) + Be16(v & 0xFFFF);
}
std::string BoxOf(const char* type, const std::string& body)
{
    return Be32(static_cast<uint32_t>(8 + body.size())) + std::string(type, 4) + body;
}
std::string FullBox(const char* type, uint32_t version, uint32_t flags, const std::string& body)
{
    return BoxOf(type, Be32(version << 24 | flags) + body);
}

// The top-level box of the type in a file: its body.
std::string TopBox(const std::string& file, const char* type)
{
    for (size_t at = 0; at + 8 <= file.size();)
    {
        const uint32_t size = static_cast<uint32_t>(static_cast<uint8_t>(file[at])) << 24 |
                              static_cast<uint32_t>(static_cast<uint8_t>(file[at + 1])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(file[at + 2])) << 8 |
                              static_cast<uint8_t>(file[at + 3]);
        if (size < 8 || at + size > file.size())
            break;
        if (file.compare(at + 4, 4, type) == 0)
            return file.substr(at + 8, size - 8);
        at += size;
    }
    return {};
}

// A grid picture of one coded tile: the tile items all share the coded data and its "hvcC"; the
// grid item's own size property and its data's output size are given apart, as a hostile file
// may give them.
struct HandGrid
{
    std::string hvcC;      // the whole box
    std::string coded;     // the tile's coded data
    uint32_t tileWidth = 64, tileHeight = 64;
    uint32_t rows = 1, columns = 1;
    uint32_t tiles = 1;    // the "dimg" references
    uint32_t outputWidth = 64, outputHeight = 64;
    uint32_t gridWidth = 64, gridHeight = 64; // the grid item's "ispe"
    uint32_t gridDataAt = 0;                  // where the grid's data begins in "idat"
};

std::string Build(const HandGrid& g)
{
    const uint32_t gridId = 0xFFF0;
    const bool wide = g.outputWidth > 0xFFFF || g.outputHeight > 0xFFFF;
    const std::string gridData = std::string{0, static_cast<char>(wide ? 1 : 0), static_cast<char>(g.rows - 1),
                                             static_cast<char>(g.columns - 1)} +
                                 (wide ? Be32(g.outputWidth) + Be32(g.outputHeight)
                                       : Be16(g.outputWidth) + Be16(g.outputHeight));
    std::string entries;
    for (uint32_t t = 1; t <= g.tiles; ++t)
        entries += FullBox("infe", 2, 1, Be16(t) + Be16(0) + "hvc1" + std::string(1, '\0'));
    entries += FullBox("infe", 2, 0, Be16(gridId) + Be16(0) + "grid" + std::string(1, '\0'));
    const std::string iinf = FullBox("iinf", 0, 0, Be16(g.tiles + 1) + entries);
    std::string references = Be16(gridId) + Be16(g.tiles);
    for (uint32_t t = 1; t <= g.tiles; ++t)
        references += Be16(t);
    const std::string iref = FullBox("iref", 0, 0, BoxOf("dimg", references));
    const std::string ipco = BoxOf("ipco", g.hvcC + FullBox("ispe", 0, 0, Be32(g.tileWidth) + Be32(g.tileHeight)) +
                                               FullBox("ispe", 0, 0, Be32(g.gridWidth) + Be32(g.gridHeight)));
    std::string associations;
    for (uint32_t t = 1; t <= g.tiles; ++t)
        associations += Be16(t) + std::string{2, static_cast<char>(0x81), 2};
    associations += Be16(gridId) + std::string{1, 3};
    const std::string ipma = FullBox("ipma", 0, 0, Be32(g.tiles + 1) + associations);
    const std::string iprp = BoxOf("iprp", ipco + ipma);
    const std::string hdlr = FullBox("hdlr", 0, 0, Be32(0) + "pict" + std::string(12, '\0') + std::string(1, '\0'));
    const std::string pitm = FullBox("pitm", 0, 0, Be16(gridId));
    const std::string idat = BoxOf("idat", gridData);
    const std::string ftyp = BoxOf("ftyp", std::string("heic") + Be32(0) + "mif1heic");
    // The tiles' data offset depends on the size of "meta", which the offset does not change.
    auto meta = [&](uint32_t dataAt)
    {
        std::string locations;
        for (uint32_t t = 1; t <= g.tiles; ++t)
            locations += Be16(t) + Be16(0) + Be16(0) + Be16(1) + Be32(dataAt) + Be32(static_cast<uint32_t>(g.coded.size()));
        locations += Be16(gridId) + Be16(1) + Be16(0) + Be16(1) + Be32(g.gridDataAt) +
                     Be32(static_cast<uint32_t>(gridData.size()));
        const std::string iloc = FullBox("iloc", 1, 0, Be16(0x4400) + Be16(g.tiles + 1) + locations);
        return FullBox("meta", 0, 0, hdlr + pitm + iinf + iloc + iref + iprp + idat);
    };
    const uint32_t dataAt = static_cast<uint32_t>(ftyp.size() + meta(0).size() + 8);
    return ftyp + meta(dataAt) + BoxOf("mdat", g.coded);
}

// Grids as a decoder would have to allocate them: the output size they declare is compared with
// the picture limit before a tile is decoded, and grids whose tiles cannot make up that output
// are refused, all without a large allocation.
TEST_F(HeicFile, GridsAreJudgedByTheirDeclaredOutputBeforeDecoding)
{
    PatternFile("tile.png", 64, 64, 3);
    ASSERT_TRUE(Run("heif-enc -q 90 " + Q("tile.png") + " -o " + Q("tile.heic")));
    const std::string plain = ReadBytes(Path("tile.heic"));
    HandGrid sound;
    const size_t hvcC = plain.find("hvcC");
    ASSERT_NE(hvcC, std::string::npos);
    const size_t hvcCSize = static_cast<uint8_t>(plain[hvcC - 2]) << 8 | static_cast<uint8_t>(plain[hvcC - 1]);
    sound.hvcC = plain.substr(hvcC - 4, hvcCSize);
    sound.coded = TopBox(plain, "mdat");
    ASSERT_FALSE(sound.coded.empty());
    NImageFileHEIC single;
    ASSERT_EQ(single.Load(U16("tile.heic").c_str(), false, false, nullptr), kImageFileNoError);

    // Two tiles side by side, the output cropped to 100 x 60.
    HandGrid pair = sound;
    pair.columns = pair.tiles = 2;
    pair.outputWidth = pair.gridWidth = 100;
    pair.outputHeight = pair.gridHeight = 60;
    WriteBytes(Path("pair.heic"), Build(pair));
    HeifPrimaryLayout layout;
    const std::string pairBytes = Build(pair);
    ASSERT_TRUE(ReadHeifPrimaryLayout(reinterpret_cast<const uint8_t*>(pairBytes.data()), pairBytes.size(), layout));
    EXPECT_STREQ(layout.type, "grid");
    EXPECT_EQ(layout.outputWidth, 100u);
    EXPECT_EQ(layout.tileCount, 2u);
    EXPECT_EQ(layout.tileWidth, 64u);
    // The size without a decode is the loaded picture's.
    NImageFileHEIC sized;
    int width = 0, height = 0;
    EXPECT_EQ(sized.ReadSize(U16("pair.heic").c_str(), width, height), kImageFileNoError);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 60);
    NImageFileHEIC grid;
    ASSERT_EQ(grid.Load(U16("pair.heic").c_str(), false, false, nullptr), kImageFileNoError);
    ASSERT_EQ(grid.image.width, 100);
    ASSERT_EQ(grid.image.height, 60);
    for (int y : {0, 30, 59})
        for (int x : {0, 20, 63, 64, 99})
        {
            int got[4], want[4];
            pnmtest::ImagePixel(grid.image, x, y, got);
            pnmtest::ImagePixel(single.image, x % 64, y, want);
            EXPECT_EQ(std::vector<int>(got, got + 3), std::vector<int>(want, want + 3)) << x << "," << y;
        }

    const struct
    {
        const char* name;
        std::function<void(HandGrid&)> change;
    } hostile[] = {
        // Four tiles that claim 14000 x 13000 pixels each: 28000 x 26000 in all.
        {"an output beyond the picture limit",
         [](HandGrid& g)
         {
             g.rows = g.columns = 2, g.tiles = 4, g.tileWidth = 14000, g.tileHeight = 13000;
             g.outputWidth = 28000, g.outputHeight = 26000;
         }},
        {"a wide output beyond the picture limit",
         [](HandGrid& g) { g.columns = g.tiles = 2, g.outputWidth = 70000, g.outputHeight = 64; }},
        {"tiles that do not reach the right edge",
         [](HandGrid& g) { g.columns = g.tiles = 2, g.outputWidth = 200; }},
        {"fewer tiles than rows x columns", [](HandGrid& g) { g.rows = g.columns = 2, g.tiles = 2; }},
        {"tiles wholly outside the output",
         [](HandGrid& g) { g.rows = g.columns = 100, g.tiles = 10000, g.outputWidth = 100, g.outputHeight = 100; }},
        // Read from one byte on, the data runs into the next box, whose header libheif took for
        // an output of millions of pixels.
        {"grid data that runs past its box", [](HandGrid& g) { g.columns = g.tiles = 2, g.gridDataAt = 1; }},
        {"tiles that together pass the picture limit",
         [](HandGrid& g)
         {
             g.columns = g.tiles = 2, g.tileWidth = 16000, g.tileHeight = 16000;
             g.outputWidth = 16001, g.outputHeight = 16000;
         }},
    };
    for (const auto& c : hostile)
    {
        HandGrid g = sound;
        c.change(g);
        WriteBytes(Path("hostile.heic"), Build(g));
#if defined(TVQ_WATCHES_ALLOCATIONS)
        codectest::AllocationWatch watch;
#endif
        NImageFileHEIC file;
        EXPECT_EQ(file.Load(U16("hostile.heic").c_str(), false, false, nullptr), kImageFileImageDecodeFailed) << c.name;
        int width = 0, height = 0;
        EXPECT_EQ(file.ReadSize(U16("hostile.heic").c_str(), width, height), kImageFileImageDecodeFailed) << c.name;
        EXPECT_EQ(width, 0) << c.name;
#if defined(TVQ_WATCHES_ALLOCATIONS)
        EXPECT_LT(watch.LargestSoFar(), size_t(4) << 20) << c.name;
#endif
    }
}
} // namespace
