// TVQ_DDS as the program meets it: the library built into "PlugIns", its exports bound by name, and
// DDS files written by ImageMagick decoded through the plug-in host and compared with Pillow.
#include "DdsTestSupport.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/ImagePlugInHost.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
using namespace ddstest;

// TVQ_PLUGIN_DIR must be defined as a string when this is compiled. Both fixtures below take the
// library from this folder.
const fs::path kPlugInFolder = TVQ_PLUGIN_DIR;

std::string Narrow(const char16_t* text)
{
    return Utf16ToUtf8(U16View(text));
}

// Taking the array by reference accepts fixed-size record fields and rejects plain pointers. The
// text ends at the first zero unit, so the field must hold a terminator; leftovers behind it do
// not reach the comparison.
template <size_t N> std::string Field(const char16_t (&field)[N])
{
    return Utf16ToUtf8(std::u16string_view(field, std::char_traits<char16_t>::length(field)));
}

// The library loaded for the test as the host loads it, with its exports bound by name.
class DdsExports : public TempFolder
{
protected:
    // A failed assertion here makes GoogleTest skip the test body but still run TearDown, which
    // therefore has to cope with a library that was not loaded.
    void SetUp() override
    {
        TempFolder::SetUp();
        module = LoadLibraryW(Utf8ToUtf16((kPlugInFolder / "TVQ_DDS.so").string()).c_str());
        ASSERT_NE(module, nullptr);
        getInfo = Bind<DllGetPlugInInfoFunction>("Dll_GetPlugInInfo");
        getFiles = Bind<DllGetPlugInFilesFunction>("Dll_GetPlugInFiles");
        isFormat = Bind<DllIsFormatFunction>("Dll_IsFormat");
        formatInfo = Bind<DllGetFormatInfoFunction>("Dll_GetFormatInfo");
        decode = Bind<DllDecodeFormatFunction>("Dll_DecodeFormat");
        preview = Bind<DllDecodeFormatFunction>("Dll_DecodeFormatPreview");
        encode = Bind<DllEncodeFormatFunction>("Dll_EncodeFormat");
        // GetProcAddress gives null for a name the library does not export, so one misspelt or
        // dropped export stops each test of this fixture before it calls through a null pointer.
        ASSERT_TRUE(getInfo && getFiles && isFormat && formatInfo && decode && preview && encode);
    }
    void TearDown() override
    {
        // The bound function pointers lead into the library and must not be called after this.
        if (module)
            FreeLibrary(module);
        TempFolder::TearDown();
    }
    // The cast checks nothing: a wrong name shows up as null, but a function type that differs
    // from the export's real signature goes unnoticed until the call.
    template <typename Function> Function Bind(const char* name)
    {
        return reinterpret_cast<Function>(GetProcAddress(module, name));
    }
    static ImagePlugInFormatInfo Record()
    {
        // The braces zero the whole record, so a field a test does not set starts at 0. The size
        // has to be exactly 712; 711 and 713 are refused with 601.
        ImagePlugInFormatInfo record{};
        record.size = 712;
        return record;
    }
    // A 5 × 3 DXT1 picture: the top row red, the rest blue.
    std::u16string SmallFile()
    {
        DdsSpec spec;
        spec.fourCc = FourCc("DXT1");
        spec.width = 5;
        spec.height = 3;
        // Five pixels across need two blocks, three rows need one row of blocks. In 0x55555500 the
        // low byte covers the top row with index 0 (0xF800, red); each byte 0x55 is 01 four times,
        // so the rows below take index 1 (0x001F, blue).
        spec.data = ColourBlock(0xF800, 0x001F, 0x55555500) + ColourBlock(0xF800, 0x001F, 0x55555500);
        return Utf8ToUtf16(Write("small.dds", spec.Bytes()).string());
    }

    // Null until SetUp has loaded the library; TearDown uses that to decide whether there is
    // something to free.
    HMODULE module = nullptr;
    DllGetPlugInInfoFunction getInfo = nullptr;
    DllGetPlugInFilesFunction getFiles = nullptr;
    DllIsFormatFunction isFormat = nullptr;
    DllGetFormatInfoFunction formatInfo = nullptr;
    DllDecodeFormatFunction decode = nullptr;
    DllDecodeFormatFunction preview = nullptr;
    DllEncodeFormatFunction encode = nullptr;
};

TEST_F(DdsExports, OnlyTheSevenExportsLeaveTheLibrary)
{
    // The last name is the mangled form of DdsImage::ReadFile(const char16_t*). Finding it would
    // mean that the decoder's internal C++ symbols are visible outside the library.
    for (const char* name : {"Dll_InitializePlugIn", "Dll_UninitializePlugIn", "_ZN8DdsImage8ReadFileEPKDs"})
        EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
}

TEST_F(DdsExports, TheInformationRecordIsFilledOnlyForInterfaceVersion2)
{
    ImagePlugInInfo record;
    // With a non-zero pattern in each byte, the comparison after the refused call reveals a write
    // anywhere in the record, including one that stores zeros.
    std::memset(&record, 0x5A, sizeof record);
    record.interfaceVersion = 1;
    ImagePlugInInfo before = record;
    EXPECT_EQ(getInfo(&record), 0);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(getInfo(nullptr), 0);

    // The record still carries the 0x5A pattern, so the texts read back below must have been
    // written with their terminators by the library.
    record.interfaceVersion = 2;
    const char16_t path[] = u"/opt/tvq/PlugIns/TVQ_DDS.so";
    // The end of the array lies behind the terminating zero, so the terminator is copied too.
    std::copy(std::begin(path), std::end(path), record.libraryPath);
    // Taken again because the version and the path have changed since the first copy.
    before = record;
    EXPECT_EQ(getInfo(&record), 1);
    EXPECT_EQ(record.interfaceVersion, 2u);
    EXPECT_EQ(Field(record.displayName), "DDS - DirectDraw Surface");
    EXPECT_EQ(Field(record.defaultExtension), "dds");
    EXPECT_EQ(Field(record.extensions), "dds");
    EXPECT_EQ(Field(record.filterLabel), "DDS - DirectDraw Surface (*.dds)");
    EXPECT_EQ(Field(record.filterPattern), "*.dds");
    EXPECT_EQ(record.canDecode, 1);
    EXPECT_EQ(record.canEncode, 0);
    EXPECT_EQ(record.libraryIcon, 1);
    EXPECT_EQ(Field(record.plugInName), std::string("TVQ DDS Decoder 1.4.2 (") + __DATE__ + ")");
    EXPECT_FALSE(Field(record.author).empty());
    EXPECT_FALSE(Field(record.webAddress).empty());
    // The host's path and the reserved bytes are left as the host prepared them.
    EXPECT_EQ(std::memcmp(record.libraryPath, before.libraryPath, sizeof record.libraryPath), 0);
    EXPECT_EQ(std::memcmp(record.reserved, before.reserved, sizeof record.reserved), 0);
}

// The records as bytes at the offsets the interface fixes, whatever the structures say.
TEST_F(DdsExports, TheRecordsCarryTheirFieldsAtTheFixedOffsets)
{
    // Checks that go through the structure cannot notice a moved field when both sides are
    // compiled from the same declaration; raw offsets can. The zeroed buffer also guarantees that
    // the text reader below finds an end.
    std::vector<uint8_t> info(2536, 0);
    // The low byte of the little-endian version word; the other three are already 0.
    info[0] = 2;
    ASSERT_EQ(getInfo(reinterpret_cast<ImagePlugInInfo*>(info.data())), 1);
    // Steps through 16-bit units until both bytes are zero and keeps the low byte of each, which
    // is enough for the ASCII texts expected here.
    auto text = [&](size_t offset)
    {
        std::string out;
        for (size_t at = offset; info[at] || info[at + 1]; at += 2)
            out.push_back(static_cast<char>(info[at]));
        return out;
    };
    auto word = [](const std::vector<uint8_t>& bytes, size_t offset)
    { return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | bytes[offset + 3] << 24; };
    EXPECT_EQ(word(info, 0), 2);
    EXPECT_EQ(text(524), "DDS - DirectDraw Surface");
    EXPECT_EQ(text(780), "dds");
    EXPECT_EQ(text(812), "dds");
    EXPECT_EQ(text(1212), "DDS - DirectDraw Surface (*.dds)");
    EXPECT_EQ(text(1340), "*.dds");
    EXPECT_EQ(word(info, 1740), 1);
    EXPECT_EQ(word(info, 1744), 0);
    EXPECT_EQ(word(info, 1748), 1);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The date after the bracket is not compared.
    EXPECT_EQ(text(1752).rfind("TVQ DDS Decoder 1.4.2 (", 0), 0u);

    std::vector<uint8_t> format(712, 0);
    // The record size as little-endian bytes: 712 is 0x2C8, so 0xC8 comes first and 0x02 second.
    format[0] = 712 & 0xFF;
    format[1] = 712 >> 8;
    format[48] = 9; // the host's exposure
    ASSERT_EQ(formatInfo(SmallFile().c_str(), reinterpret_cast<ImagePlugInFormatInfo*>(format.data())), 0);
    EXPECT_EQ(word(format, 4), 5);
    EXPECT_EQ(word(format, 8), 3);
    EXPECT_EQ(word(format, 12), 32);
    EXPECT_EQ(word(format, 48), 9);
}

TEST_F(DdsExports, TheFileListIsCutToTheBuffer)
{
    char16_t buffer[16];
    struct Case
    {
        // The count includes the terminator: 5 leaves "TVQ_" and a zero, 1 leaves the zero alone.
        // A count of 0 writes nothing but still returns 1, while a negative count yields an empty
        // text.
        int32_t count;
        int32_t result;
        const char* text; // null: the buffer is left alone
    } cases[] = {
        {16, 1, "TVQ_DDS.so"}, {5, 1, "TVQ_"}, {1, 1, ""}, {-3, 1, ""}, {0, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        // Refilled for each case, so that text from the previous call cannot pass for a result and
        // an untouched buffer can be recognised.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(getFiles(buffer, c.count), c.result) << c.count;
        if (c.text)
            EXPECT_EQ(Narrow(buffer), c.text) << c.count;
        else
            EXPECT_EQ(buffer[0], u'#');
    }
    EXPECT_EQ(getFiles(nullptr, 16), 0);
}

TEST_F(DdsExports, TheMagicIsRecognisedAtThePositionWithinTheBuffer)
{
    const uint8_t bytes[] = {'x', 'x', 'D', 'D', 'S', ' '};
    struct Case
    {
        const uint8_t* data;
        // The size is that of the whole buffer, not of what follows the position: position 2 of 6
        // leaves exactly four bytes, position 3 too few. The extreme position guards against
        // wrapping, since 0xFFFFFFFF + 4 is 3 in 32 bits and would seem to fit into 6.
        uint32_t position, size;
        int32_t result;
    } cases[] = {
        {bytes + 2, 0, 4, 1}, // exactly the four bytes
        {bytes, 2, 6, 1},     {bytes, 1, 6, 0},   {bytes, 3, 6, 0},          {bytes + 2, 0, 3, 0},
        {bytes, 2, 0, 0},     {nullptr, 0, 6, 0}, {bytes, 0xFFFFFFFF, 6, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isFormat(c.data, c.position, c.size), c.result) << c.position << " " << c.size;
}

TEST_F(DdsExports, FormatInfoChecksTheRecordBeforeOpeningTheFile)
{
    // The path does not exist, so 601 instead of 103 shows that the record is checked before the
    // file is opened. The same path with a valid record gives 103 at the end.
    for (uint32_t size : {711u, 713u, 0u})
    {
        ImagePlugInFormatInfo record = Record();
        record.size = size;
        EXPECT_EQ(formatInfo(u"/no/such/file.dds", &record), 601) << size;
    }
    ImagePlugInFormatInfo record = Record();
    EXPECT_EQ(formatInfo(nullptr, &record), 601);
    EXPECT_EQ(formatInfo(u"/no/such/file.dds", nullptr), 601);
    EXPECT_EQ(formatInfo(u"/no/such/file.dds", &record), 103);
}

TEST_F(DdsExports, FormatInfoReportsTheSizeAt32BitsAndKeepsTheHostsFields)
{
    ImagePlugInFormatInfo record = Record();
    // The first two values must be reset to 0 by the call, as the picture has neither; the three
    // after them belong to the host and must survive.
    record.hasPreview = 1;
    record.frameInfo = 3;
    record.hdrExposure = 77;
    record.make[0] = u'X';
    record.latitude = 1.5f;
    ASSERT_EQ(formatInfo(SmallFile().c_str(), &record), 0);
    EXPECT_EQ(record.width, 5);
    EXPECT_EQ(record.height, 3);
    EXPECT_EQ(record.bitsPerPixel, 32);
    EXPECT_EQ(record.hasPreview, 0);
    EXPECT_EQ(record.frameInfo, 0);
    EXPECT_EQ(record.hasExif, 0);
    EXPECT_EQ(record.hdrExposure, 77);
    EXPECT_EQ(record.make[0], u'X');
    EXPECT_EQ(record.latitude, 1.5f);
}

TEST_F(DdsExports, DecodingWritesTheRowsBottomUpAndNothingOnFailure)
{
    const std::u16string path = SmallFile();
    ImagePlugInFormatInfo record = Record();
    ASSERT_EQ(formatInfo(path.c_str(), &record), 0);
    // Rows of 5 × 4 = 20 bytes follow each other without padding, 60 bytes in all.
    std::vector<uint8_t> pixels(5 * 3 * 4, 0xCD);
    uint8_t palette[768] = {};
    ASSERT_EQ(decode(path.c_str(), &record, pixels.data(), palette), 0);
    // The top row (red, entry 0) is the last in the buffer; the others are blue (entry 1).
    for (int x = 0; x < 5; ++x)
    {
        // Channels lie in the order blue, green, red, alpha. For x = 0 this is byte 42: row 2 of
        // the buffer, red channel.
        EXPECT_EQ(pixels[(2 * 5 + x) * 4 + 2], 255) << x;
        EXPECT_EQ(pixels[(0 * 5 + x) * 4 + 0], 255) << x;
        EXPECT_EQ(pixels[(0 * 5 + x) * 4 + 3], 255) << x;
    }

    struct Case
    {
        const char* what;
        // The caller sizes its buffer from the record, so a record that no longer agrees with the
        // file must be refused with 404 before a pixel is written.
        int32_t width, height, bits;
        uint32_t size;
        int32_t result;
    } cases[] = {
        {"width changed", 6, 3, 32, 712, 404},
        {"height changed", 5, 2, 32, 712, 404},
        {"depth changed", 5, 3, 24, 712, 404},
        {"record size", 5, 3, 32, 711, 601},
    };
    for (const Case& c : cases)
    {
        ImagePlugInFormatInfo changed = record;
        changed.width = c.width;
        changed.height = c.height;
        changed.bitsPerPixel = c.bits;
        changed.size = c.size;
        // Room for the largest picture claimed in the table, 6 × 3 pixels, and a fill value that
        // betrays a single written byte.
        std::vector<uint8_t> untouched(6 * 3 * 4, 0xCD);
        EXPECT_EQ(decode(path.c_str(), &changed, untouched.data(), palette), c.result) << c.what;
        EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t b) { return b == 0xCD; }))
            << c.what;
    }
    EXPECT_EQ(decode(path.c_str(), &record, nullptr, palette), 601);
    EXPECT_EQ(decode(nullptr, &record, pixels.data(), palette), 601);

    const std::u16string text = Utf8ToUtf16(Write("text.dds", "no picture at all").string());
    ImagePlugInFormatInfo other = Record();
    EXPECT_EQ(formatInfo(text.c_str(), &other), 204);
    // The record is a valid one from the small picture, so the 204 comes from the content of the
    // file.
    EXPECT_EQ(decode(text.c_str(), &record, pixels.data(), palette), 204);
    DdsSpec ati;
    // The file is a header without data; the unsupported FourCC is already reported when the
    // information is asked for, not first on decoding.
    ati.fourCc = FourCc("ATI2");
    const std::u16string unsupported = Utf8ToUtf16(Write("ati.dds", ati.Bytes()).string());
    EXPECT_EQ(formatInfo(unsupported.c_str(), &other), 203);
}

TEST_F(DdsExports, NoPreviewAndNoEncoder)
{
    ImagePlugInFormatInfo record = Record();
    // Both functions are expected to fail without output, so one pixel is room enough.
    uint8_t pixel[4];
    uint8_t palette[768];
    EXPECT_EQ(preview(SmallFile().c_str(), &record, pixel, palette), 206);
    // Complete arguments give 2, and the null last argument does not count as an error. A missing
    // path, record or pixel buffer is reported as 601 instead.
    EXPECT_EQ(encode(u"/tmp/x.dds", &record, pixel, palette, nullptr), 2);
    EXPECT_EQ(encode(nullptr, &record, pixel, palette, nullptr), 601);
    EXPECT_EQ(encode(u"/tmp/x.dds", nullptr, pixel, palette, nullptr), 601);
    EXPECT_EQ(encode(u"/tmp/x.dds", &record, nullptr, palette, nullptr), 601);
}

// A picture drawn by the test: colour gradients across, alpha falling down the rows.
std::string SourcePam(int width, int height, bool alpha)
{
    std::string pam = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Width and height must be at least 2, or these divisions are by zero. At width 13, x
            // = 6 gives 6 × 255 / 12 = 127.
            pam.push_back(static_cast<char>(x * 255 / (width - 1)));
            pam.push_back(static_cast<char>(y * 255 / (height - 1)));
            pam.push_back(static_cast<char>(((x + y) % 3) * 100));
            // Alpha runs from 255 in the top row to 55 in the bottom one, so the source has no
            // fully transparent pixel. At height 9, row 4 gets 255 - 800 / 8 = 155.
            pam.push_back(static_cast<char>(alpha ? 255 - y * 200 / (height - 1) : 255));
        }
    }
    return pam;
}

// RGBA, top-down, as Pillow decodes the file; empty when it cannot.
std::string PillowRgba(const fs::path& path)
{
    // Converting to RGBA gives pictures without alpha an alpha of 255, so the caller can count on
    // four bytes per pixel for each format.
    return RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                      "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" '" +
                      path.string() + "' 2>/dev/null");
}

// A DXT3 file made from a DXT5 one: the same colour blocks, the alpha stored explicitly as four bits.
std::string Dxt3FromDxt5(const std::string& dxt5, const std::string& pam, int width, int height)
{
    // The magic and the header take 4 + 124 bytes. The header can stay as it is apart from the
    // FourCC at byte 84, because blocks of both formats take 16 bytes and the data keeps its size.
    std::string out = dxt5.substr(0, 128);
    std::memcpy(&out[84], "DXT3", 4);
    // The pixels start right behind the seven characters of the end marker.
    const size_t pixelsAt = pam.find("ENDHDR\n") + 7;
    // Rounded up to whole blocks: 13 × 9 pixels make 4 × 3 blocks.
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    for (int b = 0; b < across * down; ++b)
    {
        const int bx = b % across;
        const int by = b / across;
        for (int row = 0; row < 4; ++row)
        {
            uint16_t bits = 0;
            for (int x = 0; x < 4; ++x)
            {
                // Blocks at the right and bottom edges reach beyond the picture and repeat its
                // last column or row: at width 13 the fourth block covers x 12 to 15, and all four
                // take x 12.
                const int px = std::min(bx * 4 + x, width - 1);
                const int py = std::min(by * 4 + row, height - 1);
                // Without the cast, an alpha above 127 would be negative where char is signed.
                const uint8_t alpha = static_cast<uint8_t>(pam[pixelsAt + (py * width + px) * 4 + 3]);
                // Rounds to the nearest of the 16 steps of 17: 155 becomes 163 / 17 = 9, which
                // decodes to 153. The leftmost pixel goes into the low four bits.
                bits |= static_cast<uint16_t>(((alpha + 8) / 17) << (4 * x));
            }
            out += Le16(bits);
        }
        // A DXT5 block is eight bytes of alpha followed by eight of colour; the second half is
        // taken over unchanged. Only the blocks of the full-size picture are copied, so the source
        // must have no mipmaps.
        out += dxt5.substr(128 + b * 16 + 8, 8);
    }
    return out;
}

class DdsThroughTheHost : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        // The host is shared by the whole process. Stopping it first lets the start below begin
        // from a stopped host, whatever ran before.
        StopImagePlugIns();
        ASSERT_EQ(StartImagePlugIns(Utf8ToUtf16(kPlugInFolder.string()).c_str()), 0);
    }
    void TearDown() override
    {
        StopImagePlugIns();
        TempFolder::TearDown();
    }
};

TEST_F(DdsThroughTheHost, ThePlugInFolderBesideTheProgramOffersDds)
{
    // The type follows from the name alone, as no such file exists, and the upper-case extension
    // must match the plug-in's "dds".
    EXPECT_EQ(FileNameToFileType(u"/p/texture.DDS"), kFileTypePlugIn);
    // Held while the list is walked and released at the end of the test body, before TearDown
    // stops the host.
    std::shared_lock guard(GetImagePlugInHost().lock);
    bool found = false;
    for (const ImagePlugIn& plugIn : GetImagePlugInHost().plugIns)
        found = found || Field(plugIn.info.displayName) == "DDS - DirectDraw Surface";
    EXPECT_TRUE(found);
}

TEST_F(DdsThroughTheHost, ImageMagickFilesDecodeAsPillowDecodesThem)
{
    struct Case
    {
        const char* what;
        int width, height;
        bool alpha;
        const char* options;
        // The file is first written as DXT5 and then rewritten by Dxt3FromDxt5.
        bool dxt3;
        int tolerance; // per channel: DXT widens 5 and 6 bits by shifting, Pillow by repeating bits
    } cases[] = {
        {"DXT1", 13, 9, false, "-define dds:compression=dxt1 -define dds:mipmaps=0", false, 8},
        {"DXT1 with mipmaps", 16, 16, false, "-define dds:compression=dxt1 -define dds:mipmaps=4", false, 8},
        {"DXT1 with transparent pixels", 13, 9, true, "-define dds:compression=dxt1 -define dds:mipmaps=0",
         false, 8},
        {"DXT3", 13, 9, true, "-define dds:compression=dxt5 -define dds:mipmaps=0", true, 8},
        {"DXT5", 13, 9, true, "-define dds:compression=dxt5 -define dds:mipmaps=0", false, 8},
        {"uncompressed BGRA", 7, 5, true, "-define dds:compression=none -define dds:mipmaps=0", false, 0},
        {"uncompressed BGR", 7, 5, false, "-define dds:compression=none -define dds:mipmaps=0 -alpha off",
         false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string pam = SourcePam(c.width, c.height, c.alpha);
        const fs::path source = Write("source.pam", pam);
        const fs::path file = dir / "picture.dds";
        // The name is reused for each case; without this, a picture from the case before would
        // hide a failed conversion.
        fs::remove(file);
        RunCommand("/usr/bin/convert '" + source.string() + "' " + c.options + " '" + file.string() + "'");
        ASSERT_TRUE(fs::exists(file)) << "ImageMagick (imagemagick) is needed";
        // Replaces the same file before either decoder reads it, so both see the DXT3 version.
        if (c.dxt3)
            Write("picture.dds", Dxt3FromDxt5(ReadBytes(file), pam, c.width, c.height));
        const std::string reference = PillowRgba(file);
        ASSERT_EQ(reference.size(), static_cast<size_t>(c.width * c.height * 4))
            << "Pillow (python3-pil) is needed";

        NImage image;
        ASSERT_EQ(LoadImageFile(&image, Utf8ToUtf16(file.string()).c_str(), false, false, nullptr, 0), 0);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        const int step = image.bitCount / 8;
        ASSERT_TRUE(step == 3 || step == 4);
        int worst = 0;
        for (int y = 0; y < c.height; ++y)
        {
            // Row 0 of the loaded image is the bottom one, while the reference starts at the top.
            const BYTE* row = image.Row(c.height - 1 - y);
            for (int x = 0; x < c.width; ++x)
            {
                const BYTE* ours = row + x * step;
                const auto* theirs = reinterpret_cast<const uint8_t*>(&reference[(y * c.width + x) * 4]);
                // A 24-bit image has no fourth byte and counts as opaque, which matches the alpha
                // Pillow fills in.
                const int alpha = step == 4 ? ours[3] : 255;
                ASSERT_LE(std::abs(alpha - theirs[3]), c.tolerance) << x << "," << y;
                if (alpha == 0 || theirs[3] == 0)
                    continue; // the colour of a transparent pixel is nobody's business
                for (int channel = 0; channel < 3; ++channel)
                    worst = std::max(worst, std::abs(ours[2 - channel] - theirs[channel]));
            }
        }
        EXPECT_LE(worst, c.tolerance);
    }
}
} // namespace
