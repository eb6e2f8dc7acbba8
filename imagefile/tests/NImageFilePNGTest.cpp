/*
 * Checks PNG loading and saving through NImageFilePNG by comparing pixels, palettes, metadata,
 * header bytes and result codes with expected values. The load tests encode a TestPng, or alter
 * its bytes by hand, write it to the temporary folder and load it. The save tests build an NImage
 * with MakeImage, save it, then look at the raw chunks or load the file again. DecodeRgba gives a
 * second reading of the same bytes, so a mistake shared by loader and writer still shows. IndexAt
 * and PixelAt turn top-down coordinates into the bottom-up rows of NImage for both groups. Some
 * tests also run convert, Python with PIL, pngcheck and exiftool, and fail where these are not
 * installed.
 */
#include "imagefile/NImageFilePNG.h"

#include "PngTestSupport.h"
#include "imagefile/tests/AllocationWatch.h"

#include <libexif/exif-data.h>

#include <gtest/gtest.h>

#include <cstddef>

#include <sys/stat.h>

using namespace pngtest;

namespace
{
// Load leaves its file in the folder after it returns, so a test can read t.png again for its
// size, damage a copy of it or pass it to ReadPngExif.
class PngLoad : public TempFolder
{
protected:
    // Writes the picture and loads it with a fresh object.
    NImageFileResult Load(const TestPng& fixture, NImageFilePNG& file, bool thumbnail = false)
    {
        // A second call in the same test replaces t.png, so loops over cases must finish their
        // checks on the file before the next Load.
        WriteBytes(Path("t.png"), EncodePng(fixture));
        return file.Load(U16("t.png").c_str(), thumbnail, false, nullptr);
    }
};

// The index or the 4-bit value of pixel x in a bottom-up row of an indexed image.
int IndexAt(const NImage& image, int x, int y)
{
    // Row 0 is the bottom line of the picture. With a height of 9, y = 0 reads Row(8) and y = 8
    // reads Row(0).
    const BYTE* row = image.Row(image.height - 1 - y);
    switch (image.bitCount)
    {
    case 1:
        // The leftmost pixel sits in the highest bit. For x = 10 this takes row[1] and shifts it
        // right by 5.
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        // Even x is the high half of the byte and odd x the low half: x = 6 and x = 7 both read
        // row[3], shifted by 4 and by 0.
        return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    default:
        return row[x];
    }
}

// Works for whole-byte pixels only, as bitCount / 8 would be 0 for depths 1 and 4; those go
// through IndexAt. The bytes at the result are in the order blue, green, red and, at 32 bits,
// alpha.
const BYTE* PixelAt(const NImage& image, int x, int y)
{
    return image.Row(image.height - 1 - y) + size_t(x) * (image.bitCount / 8);
}

TEST_F(PngLoad, GreyDepthsKeepTheirIndicesWithAGreyRamp)
{
    // NImage gets no 2-bit form here: those files are expected as 4-bit images that keep the
    // indices 0 to 3. The ramp steps by 255 / (levels - 1), which is 85 for four levels and 17 for
    // sixteen.
    struct Case
    {
        int bitDepth;
        bool interlaced;
        int imageDepth;
        std::vector<int> ramp; // the first entries
    };
    const Case cases[] = {
        {1, false, 1, {0, 255}},         {1, true, 1, {0, 255}},         {2, false, 4, {0, 85, 170, 255}},
        {2, true, 4, {0, 85, 170, 255}}, {4, false, 4, {0, 17, 34, 51}}, {4, true, 4, {0, 17, 34, 51}},
        {8, false, 8, {0, 1, 2, 3}},     {8, true, 8, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "depth " << c.bitDepth << (c.interlaced ? " interlaced" : ""));
        TestPng fixture;
        // 13 pixels do not fill whole bytes at 1, 2 or 4 bits, so the partly used last byte of a
        // row is tested too.
        fixture.width = 13;
        fixture.height = 9;
        fixture.colorType = PNG_COLOR_TYPE_GRAY;
        fixture.bitDepth = c.bitDepth;
        fixture.interlaced = c.interlaced;
        const int levels = 1 << c.bitDepth;
        // The lambda holds levels by reference and runs while the fixture is encoded, so both must
        // live in the same pass of the loop. With four levels, x = 3 and y = 2 give 27 % 4 = 3.
        fixture.pixel = [&](int x, int y, std::vector<int>& s) { s[0] = (x * 7 + y * 3) % levels; };
        NImageFilePNG file;
        ASSERT_EQ(Load(fixture, file), 0);
        const NImage& image = file.image;
        EXPECT_EQ(image.bitCount, c.imageDepth);
        for (size_t i = 0; i < c.ramp.size(); ++i)
            EXPECT_EQ(image.palette[i].rgbtRed, c.ramp[i]);
        // The last level must be full white. At depth 2 this is palette[3], although the 4-bit
        // image has room for sixteen entries.
        EXPECT_EQ(image.palette[levels - 1].rgbtBlue, 255);
        // Compares indices rather than colours, so a loader that reordered the palette and still
        // showed the right picture would fail.
        for (int y = 0; y < fixture.height; ++y)
            for (int x = 0; x < fixture.width; ++x)
                ASSERT_EQ(IndexAt(image, x, y), (x * 7 + y * 3) % levels) << x << "," << y;
        EXPECT_EQ(file.pageCount, 1u);
        EXPECT_EQ(file.originalWidth, 13);
        EXPECT_EQ(file.bytesRead, ReadBytes(Path("t.png")).size());
    }
}

TEST_F(PngLoad, ColourTypesBecomeTheTablesDepths)
{
    struct Case
    {
        const char* name;
        int colorType;
        int bitDepth;
        bool paletteAlpha;
        bool colorKey;
        int imageDepth;
    };
    // A colour key, a tRNS palette or an alpha channel leads to 32 bits whatever the source depth.
    // Without them, grey and palette files stay indexed, 16-bit grey drops to 8, and RGB becomes
    // 24 bits.
    const Case cases[] = {
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false, 8},
        {"grey 8 with a key", PNG_COLOR_TYPE_GRAY, 8, false, true, 32},
        {"grey 16 with a key", PNG_COLOR_TYPE_GRAY, 16, false, true, 32},
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, false, false, 24},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false, false, 24},
        {"RGB 8 with a key", PNG_COLOR_TYPE_RGB, 8, false, true, 32},
        {"RGB 16 with a key", PNG_COLOR_TYPE_RGB, 16, false, true, 32},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false, false, 8},
        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, false, 4},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false, false, 4},
        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false, false, 1},
        {"palette 4 with tRNS", PNG_COLOR_TYPE_PALETTE, 4, true, false, 32},
        {"palette 2 with tRNS", PNG_COLOR_TYPE_PALETTE, 2, true, false, 32},
        {"grey 2 with a key", PNG_COLOR_TYPE_GRAY, 2, false, true, 32},
        {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 32},
        {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, 32},
        {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 32},
        {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false, 32},
    };
    for (bool interlaced : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << (interlaced ? " interlaced" : ""));
            TestPng fixture;
            fixture.width = 11;
            fixture.height = 7;
            fixture.colorType = c.colorType;
            fixture.bitDepth = c.bitDepth;
            fixture.interlaced = interlaced;
            // Highest sample value: 1 at depth 1, 255 at depth 8, 65535 at depth 16. For palette
            // files it is also the last index.
            const int max = (1 << c.bitDepth) - 1;
            if (c.colorType == PNG_COLOR_TYPE_PALETTE)
            {
                // The casts wrap modulo 256 on purpose of the byte type: at i = 9 the green value
                // 255 - 270 = -15 is stored as 241. The wrapped entries serve as well, since the
                // reference decodes the same palette.
                for (int i = 0; i <= max; ++i)
                    fixture.palette.push_back(
                        {png_byte(i * 40), png_byte(255 - i * 30), png_byte(i * 9 + 3)});
                // Four alpha values for a palette of sixteen entries at depth 4: PNG treats the
                // entries beyond a short tRNS as opaque, so that case covers both kinds.
                if (c.paletteAlpha)
                    fixture.paletteAlpha = {0, 128, 255, 7};
            }
            if (c.colorKey)
            {
                fixture.colorKey = true;
                // A 2-bit sample cannot hold 5, so the grey key is limited to 3 there. The RGB
                // cases are 8 or 16 bits deep and can keep 5.
                fixture.key.gray = png_uint_16(std::min(5, max));
                fixture.key.red = 5;
                fixture.key.green = 5;
                fixture.key.blue = 5;
            }
            fixture.pixel = [&](int x, int y, std::vector<int>& s)
            {
                for (size_t k = 0; k < s.size(); ++k)
                    s[k] = int((x * 37 + y * 91 + k * 53) % (max + 1));
                // Palette samples must stay within the entries pushed above; x + y modulo max + 1
                // does so and still changes from pixel to pixel.
                if (c.colorType == PNG_COLOR_TYPE_PALETTE)
                    s[0] = (x + y) % (max + 1);
                // Plants the key colour at (3, 2), because the formula alone need not hit it. For
                // RGB 8 it would give 37, 90, 143 at that spot, not 5, 5, 5.
                if (c.colorKey && x == 3 && y == 2)
                    std::fill(s.begin(), s.end(), std::min(5, max));
            };
            // The encoded bytes are kept here, unlike in the Load helper, so that the loader and
            // the reference decoder get the same input.
            const std::string bytes = EncodePng(fixture);
            WriteBytes(Path("t.png"), bytes);
            NImageFilePNG file;
            ASSERT_EQ(file.Load(U16("t.png").c_str(), false, false, nullptr), 0);
            const NImage& image = file.image;
            ASSERT_EQ(image.bitCount, c.imageDepth);
            // hasTransparency is expected to stay off even for keyed and tRNS files: their
            // transparency must arrive in the alpha bytes of the 32-bit image.
            EXPECT_FALSE(image.hasTransparency);
            // libpng's own decode is the reference; 16-bit samples are scaled to 8 bits.
            const Rgba reference = DecodeRgba(bytes);
            ASSERT_EQ(reference.width, fixture.width);
            for (int y = 0; y < fixture.height; ++y)
            {
                for (int x = 0; x < fixture.width; ++x)
                {
                    const uint8_t* want = reference.At(x, y);
                    uint8_t got[4];
                    // Both kinds of image are brought to red, green, blue, alpha before comparing.
                    // Indexed images hold no alpha of their own, so 255 stands in for it, as it
                    // does for 24 bits below.
                    if (image.bitCount <= 8)
                    {
                        const RGBTRIPLE& e = image.palette[IndexAt(image, x, y)];
                        got[0] = e.rgbtRed, got[1] = e.rgbtGreen, got[2] = e.rgbtBlue, got[3] = 255;
                    }
                    else
                    {
                        const BYTE* p = PixelAt(image, x, y);
                        // Pixel bytes are blue first, the reference is red first, hence the
                        // swapped positions 2 and 0.
                        got[0] = p[2], got[1] = p[1], got[2] = p[0],
                        got[3] = image.bitCount == 32 ? p[3] : 255;
                    }
                    const int wantAlpha = want[3];
                    if (c.colorKey && x == 3 && y == 2)
                    {
                        // This tests the reference, not the loader: it proves that the fixture's
                        // key took effect, so the alpha comparison below really meets a
                        // transparent pixel.
                        ASSERT_EQ(wantAlpha, 0) << "the keyed pixel is transparent";
                    }
                    ASSERT_EQ(got[0], want[0]) << x << "," << y;
                    ASSERT_EQ(got[1], want[1]) << x << "," << y;
                    ASSERT_EQ(got[2], want[2]) << x << "," << y;
                    ASSERT_EQ(got[3], wantAlpha) << x << "," << y;
                }
            }
        }
    }
}

// The colour key of a grey or RGB file is its transparency: a re-save keeps it as alpha.
TEST_F(PngLoad, ColourKeysSurviveASave)
{
    for (int colorType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB})
    {
        SCOPED_TRACE(colorType);
        TestPng fixture;
        fixture.width = 4;
        fixture.height = 2;
        fixture.colorType = colorType;
        fixture.colorKey = true;
        fixture.key.gray = fixture.key.red = fixture.key.green = fixture.key.blue = 9;
        // Only pixel (1, 1) has the key value 9; the others are 200 and must come back opaque.
        fixture.pixel = [](int x, int y, std::vector<int>& s) { std::fill(s.begin(), s.end(), x == 1 && y == 1 ? 9 : 200); };
        WriteBytes(Path("k.png"), EncodePng(fixture));
        NImageFilePNG file;
        ASSERT_EQ(file.Load(U16("k.png").c_str(), false, false, nullptr), 0);
        // Saves the image just loaded, without a metadata record, so the alpha can reach back.png
        // only through the pixels of file.image.
        ASSERT_EQ(file.Save(U16("back.png").c_str(), &file.image, nullptr), 0);
        const Rgba back = DecodeRgba(ReadBytes(Path("back.png")));
        ASSERT_EQ(back.width, 4);
        EXPECT_EQ(back.At(1, 1)[3], 0);
        EXPECT_EQ(back.At(0, 1)[3], 255);
        EXPECT_EQ(back.At(0, 1)[0], 200);
    }
}

TEST_F(PngLoad, PalettesBelowEightBitsFillTheImagesPalette)
{
    TestPng fixture;
    fixture.colorType = PNG_COLOR_TYPE_PALETTE;
    fixture.bitDepth = 2;
    fixture.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    fixture.pixel = [](int x, int, std::vector<int>& s) { s[0] = x % 4; };
    NImageFilePNG file;
    ASSERT_EQ(Load(fixture, file), 0);
    EXPECT_EQ(file.image.bitCount, 4);
    EXPECT_EQ(file.image.palette[3].rgbtRed, 100);
    EXPECT_EQ(file.image.palette[3].rgbtBlue, 120);
    // The file supplies four colours for a 4-bit image, and the entry after them must be zero
    // rather than left over.
    EXPECT_EQ(file.image.palette[4].rgbtRed, 0);
    EXPECT_EQ(IndexAt(file.image, 7, 2), 3);
}

TEST_F(PngLoad, ResolutionFromPhysInMetresOnly)
{
    struct Case
    {
        int unit;
        png_uint_32 x, y;
        uint32_t dpiX, dpiY;
    };
    // pHYs counts pixels per metre, so dpi is the count times 0.0254, rounded: 3779 gives 95.99
    // and must become 96, where truncation would give 95. 11811 gives 300, on its own axis. Counts
    // with an unknown unit are not converted, and the image then has 96.
    const Case cases[] = {{PNG_RESOLUTION_METER, 2835, 2835, 72, 72},
                          {PNG_RESOLUTION_METER, 3779, 11811, 96, 300},
                          {PNG_RESOLUTION_UNKNOWN, 2835, 2835, 96, 96},
                          {-1, 0, 0, 96, 96}};
    for (const Case& c : cases)
    {
        TestPng fixture;
        fixture.physUnit = c.unit;
        fixture.physX = c.x;
        fixture.physY = c.y;
        fixture.pixel = [](int, int, std::vector<int>& s) { s.assign(s.size(), 9); };
        NImageFilePNG file;
        ASSERT_EQ(Load(fixture, file), 0);
        EXPECT_EQ(file.image.dpiX, c.dpiX);
        EXPECT_EQ(file.image.dpiY, c.dpiY);
    }
}

TEST_F(PngLoad, OnlyTheFirstTextChunkIsRead)
{
    const std::string packet = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> texts;
        std::string itxt;
        std::u16string comment;
        std::string xmp;
    };
    // The first text chunk decides everything, whatever its keyword. An XMP packet in that place
    // fills xmp and leaves the comment alone, and the Title after it is not used as a replacement.
    const Case cases[] = {
        {{{"Software", "Painter 3"}, {"Title", "Second"}}, "", u"Painter 3", ""},
        {{{"Comment", "caf\xe9"}}, "", u"caf\u00e9", ""}, // Latin-1 in tEXt
        {{{"XML:com.adobe.xmp", packet}, {"Title", "ignored"}}, "", u"before", packet},
        {{}, "gr\xc3\xbc\xc3\x9f", u"gr\u00fc\u00df", ""}, // UTF-8 in iTXt
        {{}, "", u"before", ""},
    };
    for (const Case& c : cases)
    {
        TestPng fixture;
        fixture.texts = c.texts;
        // The iTXt fields are filled only when a case has such text, so the last case carries no
        // text at all.
        if (!c.itxt.empty())
        {
            fixture.itxtKey = "Description";
            fixture.itxt = c.itxt;
        }
        fixture.pixel = [](int, int, std::vector<int>& s) { s.assign(s.size(), 1); };
        NImageFilePNG file;
        // Set before loading to show that a file without a comment text does not clear what the
        // object already held.
        file.metadata.comment = u"before";
        ASSERT_EQ(Load(fixture, file), 0);
        EXPECT_EQ(std::u16string(file.metadata.comment), c.comment);
        EXPECT_EQ(file.metadata.xmp, c.xmp);
    }
}

// An EXIF block in TIFF form with one Make entry, as the eXIf chunk stores it.
std::string ExifWithMake(const char* make)
{
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    // The IFD takes its own reference to the entry, which is why the one from exif_entry_new is
    // given back below, once the fields are set.
    exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
    entry->tag = EXIF_TAG_MAKE;
    entry->format = EXIF_FORMAT_ASCII;
    // EXIF text counts its closing zero: "Camera Maker" has 12 characters and 13 components. The
    // memcpy below copies that zero too.
    entry->components = std::strlen(make) + 1;
    entry->size = unsigned(entry->components);
    // The entry owns this buffer and releases it with the library's default allocator functions,
    // so it must come from malloc, not new.
    entry->data = static_cast<unsigned char*>(malloc(entry->size));
    std::memcpy(entry->data, make, entry->size);
    exif_entry_unref(entry);
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    // libexif puts the six bytes "Exif\0\0" before the TIFF header. The eXIf chunk starts at the
    // TIFF header, so they are cut off.
    std::string block(reinterpret_cast<char*>(bytes) + 6, size - 6);
    free(bytes);
    exif_data_unref(data);
    return block;
}

TEST_F(PngLoad, ExifChunksLoadIntoTheBlock)
{
    TestPng fixture;
    fixture.exif = ExifWithMake("Camera Maker");
    fixture.pixel = [](int, int, std::vector<int>& s) { s.assign(s.size(), 1); };
    NImageFilePNG file;
    ASSERT_EQ(Load(fixture, file), 0);
    NString make;
    // 271 is the number of EXIF_TAG_MAKE, the entry that ExifWithMake wrote into IFD 0.
    ASSERT_TRUE(file.metadata.exif.GetTagText(0, 271, make));
    EXPECT_EQ(std::u16string(make), u"Camera Maker");

    // ReadPngExif must touch nothing but the EXIF block of the record, hence the comment set
    // beforehand and checked afterwards.
    NImageMetadata only;
    only.comment = u"kept";
    EXPECT_EQ(ReadPngExif(U16("t.png").c_str(), &only), 0);
    ASSERT_TRUE(only.exif.GetTagText(0, 271, make));
    EXPECT_EQ(std::u16string(only.comment), u"kept");

    // A damaged image after the EXIF block still fails, with the block loaded.
    std::string bytes = ReadBytes(Path("t.png"));
    const size_t idat = bytes.find("IDAT");
    // The search finds the chunk's type, whose four bytes are followed by the data, so idat + 8 is
    // the fifth data byte. Changing it makes the data disagree with the chunk's CRC.
    bytes[idat + 8] ^= 0x55;
    WriteBytes(Path("bad.png"), bytes);
    NImageMetadata damaged;
    // An error in the pixels is still reported although only EXIF was asked for, yet the block
    // read before it stays in the record. The two calls below separate a null name, 100, from a
    // file that is absent, 103.
    EXPECT_EQ(ReadPngExif(U16("bad.png").c_str(), &damaged), 404);
    EXPECT_TRUE(damaged.exif.present);
    EXPECT_EQ(ReadPngExif(nullptr, &damaged), 100);
    EXPECT_EQ(ReadPngExif(U16("none.png").c_str(), &damaged), 103);
}

TEST_F(PngLoad, ResultsOfDamagedAndForeignFiles)
{
    TestPng fixture;
    fixture.pixel = [](int x, int, std::vector<int>& s) { s.assign(s.size(), x); };
    const std::string good = EncodePng(fixture);
    struct Case
    {
        const char* name;
        std::string bytes;
        NImageFileResult result;
    };
    // A million by 300 grey pixels: more than 2^28, refused before any memory is asked for.
    std::string huge;
    Put32(huge, 1000000);
    Put32(huge, 300);
    // The rest of IHDR: depth 8, grey, then zero for compression, filter and interlace. The length
    // 5 is given because the string would otherwise end at the first zero.
    huge += std::string("\x08\x00\x00\x00\x00", 5);
    huge = kSignature + Chunk("IHDR", huge) + Chunk("IDAT", "x") + Chunk("IEND", "");
    std::string badCrc = good;
    // The header data starts four bytes after the type, so + 14 is its eleventh byte and not the
    // stored CRC. The CRC computed over the changed data no longer matches the stored one.
    badCrc[good.find("IHDR") + 14] ^= 1;
    // 200 means the signature did not match, which includes a file too short to hold its eight
    // bytes. Once the signature is right, broken contents give 404 instead. IEND takes the last 12
    // bytes, so a cut of 30 reaches into the chunk before it.
    const Case cases[] = {
        {"missing", "", 103},
        {"five bytes", good.substr(0, 5), 200},
        {"a JPEG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), 200},
        {"the signature only", good.substr(0, 8), 404},
        {"cut in the image data", good.substr(0, good.size() - 30), 404},
        {"header CRC", badCrc, 404},
        {"too many pixels", huge, 403},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The missing case writes nothing and asks for absent.png, since d.png may exist from
        // another case.
        if (std::string(c.name) != "missing")
            WriteBytes(Path("d.png"), c.bytes);
        NImageFilePNG file;
        EXPECT_EQ(file.Load(U16(c.name == std::string("missing") ? "absent.png" : "d.png").c_str(), false,
                            false, nullptr),
                  c.result);
        // In these cases only 404 comes with a library message; the results 103, 200 and 403 must
        // leave the text at "None".
        if (c.result == 404)
        {
            EXPECT_STRNE(Utf16ToUtf8(U16View(file.libraryMessage)).c_str(), "None");
        }
        else
        {
            EXPECT_EQ(std::u16string(file.libraryMessage), u"None");
        }
    }
}

#if defined(TVQ_WATCHES_ALLOCATIONS)
// libpng allocates what an ancillary chunk announces before it reads it: a chunk that announces
// more than the file holds must not cost that much memory.
TEST_F(PngLoad, AChunkLongerThanTheFileCostsNoMemory)
{
    TestPng fixture;
    fixture.pixel = [](int x, int, std::vector<int>& s) { s.assign(s.size(), x); };
    std::string bytes = EncodePng(fixture);
    for (const char* type : {"tEXt", "iCCP", "zTXt"})
    {
        SCOPED_TRACE(type);
        std::string longChunk = bytes;
        // The four bytes before "IDAT" are that chunk's length, so the new chunk goes in ahead of
        // them. Its own length bytes, 0x616C6535, announce about 1.6 billion bytes, which is below
        // PNG's limit of 2^31 - 1, so the number itself is legal.
        longChunk.insert(bytes.find("IDAT") - 4, std::string("\x61\x6c\x65\x35", 4) + type + "Comment");
        WriteBytes(Path("long.png"), longChunk);
        // Created after the test bytes are built, so the figure covers the two reads below. Each
        // chunk type gets a new watch.
        codectest::AllocationWatch watch;
        // Without this check the limit at the end could hold simply because nothing was measured.
        ASSERT_TRUE(watch.Installed());
        NImageFilePNG file;
        EXPECT_EQ(file.Load(U16("long.png").c_str(), false, false, nullptr), 404);
        NImageMetadata meta;
        EXPECT_NE(ReadPngExif(U16("long.png").c_str(), &meta), 0);
        // The limit is 64 MiB, far below the announced length but with room for ordinary buffers.
        EXPECT_LT(watch.LargestSoFar(), size_t(64) << 20);
    }
}
#endif

TEST_F(PngLoad, ThePictureGoesToTheCallersImage)
{
    TestPng fixture;
    fixture.pixel = [](int x, int y, std::vector<int>& s) { s = {x * 10, y * 10, 200}; };
    WriteBytes(Path("t.png"), EncodePng(fixture));
    NImageFilePNG file;
    NImage target;
    ASSERT_EQ(file.Load(U16("t.png").c_str(), false, false, &target), 0);
    // When the caller passes an image, the object's own one must stay unfilled, so code after such
    // a load has to read target.
    EXPECT_FALSE(file.image.valid);
    EXPECT_EQ(target.width, 8);
    // Red is byte 2 of a pixel, and x = 3 was encoded as red 30.
    EXPECT_EQ(PixelAt(target, 3, 2)[2], 30);
    EXPECT_EQ(std::u16string(file.GetFileName()), U16("t.png"));
}

// Files that other programs made decode as those programs decode them.
TEST_F(PngLoad, FilesOfOtherProgramsMatchTheirReaders)
{
    // The commands are joined with && and end in echo ok, so one failing step leaves out the "ok"
    // and the assertion below stops the test before any file is read. The "!" makes convert use
    // exactly 24x16 instead of keeping the proportions.
    const std::string made = RunCommand(
        "cd " + dir.string() +
        " && /usr/bin/convert -size 24x16 gradient:red-blue -depth 8 im_rgb.png"
        " && /usr/bin/convert -size 24x16 gradient:white-black -colorspace Gray -depth 4 im_grey4.png"
        " && /usr/bin/convert rose: -resize 24x16! -interlace PNG -depth 16 im_rose16.png"
        " && /usr/bin/convert -size 24x16 xc:none -fill 'rgba(0,128,255,0.5)' -draw 'circle 12,8 12,2' "
        "PNG32:im_alpha.png && echo ok");
    ASSERT_EQ(made, "ok\n");
    // The indices run over most of the palette and wrap once: x = 23, y = 15 gives 268 % 256 = 12.
    // The second file is grey with alpha, at a constant 90 and 200.
    const std::string pil = Python("from PIL import Image\n"
                                   "im = Image.new('P', (24, 16))\n"
                                   "im.putpalette([i * 3 % 256 for i in range(768)])\n"
                                   "im.putdata([(x * 11 + y) % 256 for y in range(16) for x in range(24)])\n"
                                   "im.save('" +
                                   Path("pil_palette.png").string() +
                                   "')\n"
                                   "Image.new('LA', (24, 16), (90, 200)).save('" +
                                   Path("pil_la.png").string() +
                                   "')\n"
                                   "print('ok')\n");
    ASSERT_EQ(pil, "ok\n");
    for (const char* name :
         {"im_rgb.png", "im_grey4.png", "im_rose16.png", "im_alpha.png", "pil_palette.png", "pil_la.png"})
    {
        SCOPED_TRACE(name);
        const Rgba reference = DecodeRgba(ReadBytes(Path(name)));
        // A reference of zero width would make the loops below run no comparison and pass.
        ASSERT_GT(reference.width, 0);
        NImageFilePNG file;
        ASSERT_EQ(file.Load(U16(name).c_str(), false, false, nullptr), 0);
        const NImage& image = file.image;
        for (int y = 0; y < reference.height; ++y)
        {
            for (int x = 0; x < reference.width; ++x)
            {
                const uint8_t* want = reference.At(x, y);
                if (image.bitCount <= 8)
                {
                    const RGBTRIPLE& e = image.palette[IndexAt(image, x, y)];
                    ASSERT_EQ(e.rgbtRed, want[0]) << x << "," << y;
                    ASSERT_EQ(e.rgbtBlue, want[2]) << x << "," << y;
                }
                else
                {
                    const BYTE* p = PixelAt(image, x, y);
                    ASSERT_EQ(p[2], want[0]) << x << "," << y;
                    ASSERT_EQ(p[1], want[1]) << x << "," << y;
                    ASSERT_EQ(p[0], want[2]) << x << "," << y;
                    // Alpha is compared only where the image has a fourth byte; at 24 bits p[3]
                    // would belong to the next pixel.
                    if (image.bitCount == 32)
                    {
                        ASSERT_EQ(p[3], want[3]) << x << "," << y;
                    }
                }
            }
        }
    }
}

class PngSave : public TempFolder
{
};

// Fills the rows with a fixed pattern that can be reproduced for every depth. Here y is the stored
// row, counted from the bottom, unlike the y of IndexAt and PixelAt.
void MakeImage(NImage& image, int width, int height, int depth)
{
    BYTE palette[768];
    for (int i = 0; i < 256; ++i)
    {
        palette[3 * i] = BYTE(i);
        palette[3 * i + 1] = BYTE(255 - i);
        palette[3 * i + 2] = BYTE(i * 7);
    }
    image.Create(width, height, depth, 0, depth <= 8 ? palette : nullptr);
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = image.Row(y);
        // Steps of 13 along a row and 29 between rows make shifted or swapped rows visible. The
        // loop covers the whole stride, so padding bytes are not zero and would show if they were
        // taken for pixels.
        for (uint32_t i = 0; i < image.stride; ++i)
            row[i] = BYTE(i * 13 + y * 29);
        if (depth == 16)
        {
            // The odd bytes are the high halves of the little-endian 16-bit pixels. Masking them
            // clears bit 15, which the 5-5-5 layout does not use.
            for (uint32_t i = 1; i < image.stride; i += 2)
                row[i] &= 0x7F;
        }
    }
}

TEST_F(PngSave, EveryDepthRoundTripsAndOthersReadIt)
{
    for (int depth : {1, 4, 8, 16, 24, 32})
    {
        for (bool interlaced : {false, true})
        {
            SCOPED_TRACE(testing::Message() << depth << (interlaced ? " interlaced" : ""));
            NImage image;
            MakeImage(image, 19, 11, depth);
            NImageFilePNG writer;
            writer.saveOptions.pngInterlaced = interlaced;
            // Pairs the two ends of the zlib range, 0 for stored and 9 for strongest, with the two
            // interlace settings.
            writer.saveOptions.pngLevel = interlaced ? 9 : 0;
            ASSERT_EQ(writer.Save(U16("s.png").c_str(), &image, nullptr), 0);
            const std::string bytes = ReadBytes(Path("s.png"));
            // The colour type and depth of the header.
            const int wantType = depth <= 8 ? 3 : depth == 32 ? 6 : 2;
            EXPECT_EQ(uint8_t(bytes[25]), wantType);
            EXPECT_EQ(uint8_t(bytes[24]), depth <= 8 ? depth : 8);
            EXPECT_EQ(uint8_t(bytes[28]), interlaced ? 1 : 0);
            NImageFilePNG reader;
            ASSERT_EQ(reader.Load(U16("s.png").c_str(), false, false, nullptr), 0);
            const NImage& back = reader.image;
            // PNG has no 5-5-5 pixels, so a 16-bit image is written as RGB 8 and comes back with
            // 24 bits.
            ASSERT_EQ(back.bitCount, depth == 16 ? 24 : depth);
            const Rgba reference = DecodeRgba(bytes);
            for (int y = 0; y < image.height; ++y)
            {
                for (int x = 0; x < image.width; ++x)
                {
                    if (depth <= 8)
                    {
                        ASSERT_EQ(IndexAt(back, x, y), IndexAt(image, x, y));
                        ASSERT_EQ(reference.At(x, y)[0], image.palette[IndexAt(image, x, y)].rgbtRed);
                    }
                    else if (depth == 16)
                    {
                        const WORD v = *reinterpret_cast<const WORD*>(PixelAt(image, x, y));
                        const int red = (v >> 10) & 31;
                        // Five bits become eight by repeating the top bits at the bottom: 31 gives
                        // 255 and 16 gives 132. A plain shift would turn full red into 248.
                        ASSERT_EQ(PixelAt(back, x, y)[2], (red << 3) | (red >> 2));
                    }
                    else
                    {
                        ASSERT_EQ(std::memcmp(PixelAt(back, x, y), PixelAt(image, x, y), depth / 8), 0);
                        ASSERT_EQ(reference.At(x, y)[0], PixelAt(image, x, y)[2]);
                    }
                }
            }
        }
    }
    // The file on disk is now the last one written, 32 bits and interlaced. With -q a valid file
    // prints nothing, so the output is just the exit status; error text is merged in and would
    // show in the failure.
    const std::string check = RunCommand("pngcheck -q " + Path("s.png").string() + " 2>&1; echo $?");
    EXPECT_EQ(check, "0\n") << check;
}

TEST_F(PngSave, ResolutionTransparencyAndTexts)
{
    NImage image;
    MakeImage(image, 8, 8, 8);
    image.hasTransparency = 1;
    image.transparentIndex = 5;
    NImageFilePNG writer;
    NImageMetadata meta;
    ASSERT_EQ(writer.Save(U16("a.png").c_str(), &image, &meta), 0);
    const auto chunks = ListChunks(ReadBytes(Path("a.png")));
    // Chunks that are absent leave their string empty, which the size and emptiness checks below
    // turn into failures.
    std::string phys, trns, ztxt, exif;
    for (const auto& [type, data] : chunks)
    {
        if (type == "pHYs")
            phys = data;
        if (type == "tRNS")
            trns = data;
        if (type == "zTXt")
            ztxt = data;
        if (type == "eXIf")
            exif = data;
    }
    ASSERT_EQ(phys.size(), 9u);
    // 96 dpi is 3779.5 pixels per metre, written as 3779. Loading rounds 95.99 back to 96, so the
    // value survives the trip; byte 8 is the unit, 1 for metres.
    EXPECT_EQ(Get32(phys, 0), 3779u);
    EXPECT_EQ(phys[8], 1);
    // tRNS holds one alpha byte per palette entry from index 0 and may stop early. For transparent
    // index 5 that is five opaque bytes and a zero.
    EXPECT_EQ(trns, std::string("\xFF\xFF\xFF\xFF\xFF\x00", 6));
    EXPECT_EQ(ztxt.substr(0, 9), std::string("Software\0", 9));
    ASSERT_FALSE(exif.empty());
    // The block must begin with a TIFF header in either byte order, without the "Exif" prefix. It
    // is present although the caller's record had no EXIF.
    EXPECT_TRUE(exif.substr(0, 4) == std::string("MM\0*", 4) || exif.substr(0, 4) == std::string("II*\0", 4));
    // The caller's record is left as it was.
    EXPECT_FALSE(meta.exif.present);

    NImageFilePNG reader;
    ASSERT_EQ(reader.Load(U16("a.png").c_str(), false, false, nullptr), 0);
    EXPECT_EQ(std::u16string(reader.metadata.comment), u"NImageFilePNG 1.2.0 orvanta.example");
    EXPECT_EQ(reader.image.dpiX, 96u);
    NString text;
    // Tags 305, 271, 256 and 274 are TIFF's Software, Make, ImageWidth and Orientation. The save
    // has to supply them itself here, since meta came in empty.
    ASSERT_TRUE(reader.metadata.exif.GetTagText(0, 305, text));
    EXPECT_EQ(std::u16string(text), u"NImageFilePNG 1.2.0");
    ASSERT_TRUE(reader.metadata.exif.GetTagText(0, 271, text));
    EXPECT_EQ(std::u16string(text), u"Tolib www.orvanta.example");
    int value = 0;
    ASSERT_TRUE(reader.metadata.exif.GetTagInt(0, 256, value));
    EXPECT_EQ(value, 8);
    ASSERT_TRUE(reader.metadata.exif.GetTagInt(0, 274, value));
    EXPECT_EQ(value, 1);

    // A transparent index beyond a two-entry palette is not written; 24 bits never get tRNS.
    NImage mono;
    MakeImage(mono, 8, 8, 1);
    mono.hasTransparency = 1;
    mono.transparentIndex = 5;
    ASSERT_EQ(writer.Save(U16("m.png").c_str(), &mono, nullptr), 0);
    EXPECT_EQ(ChunkTypes(ReadBytes(Path("m.png"))).find("tRNS"), std::string::npos);
    NImage rgb;
    MakeImage(rgb, 8, 8, 24);
    rgb.hasTransparency = 1;
    ASSERT_EQ(writer.Save(U16("r.png").c_str(), &rgb, nullptr), 0);
    EXPECT_EQ(ChunkTypes(ReadBytes(Path("r.png"))).find("tRNS"), std::string::npos);
}

TEST_F(PngSave, CommentXmpAndCameraExif)
{
    struct Case
    {
        std::u16string comment;
        std::string xmp;
        std::u16string reloadedComment;
        bool xmpBack;
    };
    const std::string packet11 = "<x:xmpmeta>";
    const std::string packet10 = "<x:xmpmet>";
    // A comment of blanks counts as none, so the default text is written. An XMP packet replaces
    // that default, but only from 11 characters on: packet11 is kept, while packet10 is dropped
    // and the default returns.
    const Case cases[] = {
        {u"A title \u00e9", "", u"A title \u00e9", false},
        {u"   ", "", u"NImageFilePNG 1.2.0 orvanta.example", false},
        {u"", packet11, u"", true},
        {u"", packet10, u"NImageFilePNG 1.2.0 orvanta.example", false},
    };
    for (const Case& c : cases)
    {
        NImage image;
        MakeImage(image, 4, 4, 24);
        NImageMetadata meta;
        meta.comment = c.comment.c_str();
        meta.xmp = c.xmp;
        NImageFilePNG writer;
        ASSERT_EQ(writer.Save(U16("c.png").c_str(), &image, &meta), 0);
        NImageFilePNG reader;
        ASSERT_EQ(reader.Load(U16("c.png").c_str(), false, false, nullptr), 0);
        // The reloaded comment may be a null pointer, from which a u16string cannot be built, so
        // null is compared as empty text.
        EXPECT_EQ(std::u16string(reader.metadata.comment ? static_cast<const WCHAR*>(reader.metadata.comment)
                                                         : u""),
                  c.reloadedComment);
        EXPECT_EQ(reader.metadata.xmp, c.xmpBack ? c.xmp : "");
    }

    // Camera EXIF keeps its entries; the resolution and orientation are the picture's.
    NImage image;
    MakeImage(image, 6, 5, 24);
    image.dpiX = 300;
    image.dpiY = 150;
    NImageMetadata meta;
    // ExifWithMake returns the bare TIFF block; the six-byte prefix is put back here for
    // LoadFromBytes.
    const std::string block = "Exif" + std::string(2, '\0') + ExifWithMake("Camera Maker");
    ASSERT_TRUE(meta.exif.LoadFromBytes(reinterpret_cast<const BYTE*>(block.data()), unsigned(block.size())));
    // The value comes first, then the group and the tag: orientation 6 in group 0. GetTagInt takes
    // group and tag first.
    meta.exif.SetTagInt(6, 0, 274);
    NImageFilePNG writer;
    ASSERT_EQ(writer.Save(U16("e.png").c_str(), &image, &meta), 0);
    int orientation = 0;
    ASSERT_TRUE(meta.exif.GetTagInt(0, 274, orientation));
    EXPECT_EQ(orientation, 6); // the caller's block is not edited
    NImageMetadata back;
    ASSERT_EQ(ReadPngExif(U16("e.png").c_str(), &back), 0);
    NString make;
    ASSERT_TRUE(back.exif.GetTagText(0, 271, make));
    EXPECT_EQ(std::u16string(make), u"Camera Maker");
    // The file must say 1 while the caller's record still says 6, so the save has to work on a
    // copy of the block.
    ASSERT_TRUE(back.exif.GetTagInt(0, 274, orientation));
    EXPECT_EQ(orientation, 1);
    double resolution = 0;
    ASSERT_TRUE(back.exif.GetTagRational(resolution, 0, 282));
    EXPECT_EQ(resolution, 300.0);
    // Three -s options make exiftool print the bare values, one per line, giving a reading of the
    // block that does not depend on this code.
    const std::string tool = RunCommand("exiftool -s -s -s -Make -XResolution " + Path("e.png").string());
    EXPECT_EQ(tool, "Camera Maker\n300\n");
}

TEST_F(PngSave, FailuresLeaveTheOldFile)
{
    NImageFilePNG writer;
    NImage empty;
    EXPECT_EQ(writer.Save(U16("x.png").c_str(), &empty, nullptr), 400);
    EXPECT_EQ(writer.Save(U16("x.png").c_str(), nullptr, nullptr), 400);
    NImage image;
    MakeImage(image, 4, 4, 24);
    EXPECT_EQ(writer.Save(U16("missing/x.png").c_str(), &image, nullptr), 104);
    WriteBytes(Path("old.png"), "old contents");
    // Without write permission the folder refuses new files, while an existing file could still be
    // opened for writing. The expected 104 therefore concerns a save that needs a new file in the
    // folder.
    ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
    // The result is only stored here, and the permissions are restored before it is checked, so
    // that a failed check cannot leave a folder that resists clean-up.
    const NImageFileResult result = writer.Save(U16("old.png").c_str(), &image, nullptr);
    ::chmod(dir.c_str(), 0700);
    // Root is not bound by the permission bits, so the save may succeed there. The last check
    // accepts that, but after a failure the old contents must be intact.
    if (::geteuid() != 0)
    {
        EXPECT_EQ(result, 104);
    }
    EXPECT_TRUE(result == 0 || ReadBytes(Path("old.png")) == "old contents");
}
} // namespace
