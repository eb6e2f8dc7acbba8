/*
 * Tests reading and writing JPEG XL against outside tools: cjxl makes the input files, djxl and
 * jxlinfo judge the output, and exiftool writes and reads the EXIF data. Pictures start as a
 * computed pattern, pass through a tool or the class under test, and are then compared pixel by
 * pixel or, where the coding loses detail, by signal-to-noise ratio. Small helpers take a
 * container apart into boxes and build new ones, so that damaged and oversized files can be made
 * by hand. The fixture's temporary folder holds the files the steps of a test hand to one another.
 */
#include "imagefile/NImageFileJXL.h"

#include "imagefile/ShellPropertyStore.h"
#include "imagefile/tests/AllocationWatch.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "imagefile/tests/PnmTestSupport.h"
#include "platform/kernel/Utf.h"

#include <libexif/exif-tag.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using codectest::ReadBytes;
using codectest::RunChecked;
using codectest::WriteBytes;
using pnmtest::ReadPnm;
using pnmtest::SamePixels;
using pnmtest::WritePattern;

class JxlFile : public codectest::TempFolder
{
protected:
    // Standard error of the tool is thrown away, so a failing command shows only as false; tests
    // assert on it before they use the file it should have made.
    bool Run(const std::string& command) const { return RunChecked(command + " 2>/dev/null").ok; }
    // djxl's own decoding of the file at its own depth (it writes grey as PGM, colour as PPM and
    // anything with alpha as PAM).
    pnmtest::Raster Djxl(const std::string& name, int channels) const
    {
        const std::string out = name + (channels == 1 ? ".pgm" : channels == 3 ? ".ppm" : ".pam");
        // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(Run("djxl " + Q(name) + " " + Q(out) + " --quiet"));
        return ReadPnm(Path(out));
    }
    std::string Exiftool(const std::string& args, const std::string& name) const
    {
        // With -s3 exiftool prints bare values, one to a line and without tag names, which is why
        // the expected strings end in a newline.
        return RunChecked("exiftool -s3 " + args + " " + Q(name)).out;
    }
};

// The pattern as an image, bottom-up BGR(A).
void FillPattern(NImage& image, bool smooth = false)
{
    // Here y counts from the top while Row(0) is the bottom row, so in a picture 24 high pattern
    // row 0 goes to Row(23). Only 24 and 32 bits fit: three bytes are written to every pixel.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            uint8_t rgba[4];
            pnmtest::Pattern(x, y, 0, rgba, smooth);
            BYTE* p = image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
            p[0] = rgba[2];
            p[1] = rgba[1];
            p[2] = rgba[0];
            if (image.bitCount == 32)
                p[3] = rgba[3];
        }
}

// The boxes of a container as (type, payload).
std::vector<std::pair<std::string, std::string>> Boxes(const std::string& file)
{
    std::vector<std::pair<std::string, std::string>> boxes;
    // The walk needs a whole eight-byte header before it reads one. A box of 12 bytes at offset 0
    // gives a payload of 4 bytes and puts the next header at 12.
    for (size_t at = 0; at + 8 <= file.size();)
    {
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(file[at + i])); };
        const uint32_t size = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        // Sizes below 8 end the walk, among them 0 and 1, which the box format uses for "to the
        // end of the file" and a 64-bit length. A size of 0 would otherwise never move on. A box
        // running past the end is dropped, and those found before it are returned.
        if (size < 8 || at + size > file.size())
            break;
        boxes.emplace_back(file.substr(at + 4, 4), file.substr(at + 8, size - 8));
        at += size;
    }
    return boxes;
}

// The length field counts its own header: "xml " with the payload "<x/>" gives 4 + 8 = 12, written
// as 00 00 00 0C, highest byte first.
std::string Box(const std::string& type, const std::string& payload)
{
    const uint32_t size = static_cast<uint32_t>(payload.size() + 8);
    std::string box;
    for (int shift = 24; shift >= 0; shift -= 8)
        box.push_back(static_cast<char>((size >> shift) & 255));
    return box + type + payload;
}

TEST_F(JxlFile, LosslessFilesOfCjxlLoadAsDjxlDecodesThem)
{
    // The loaded depth depends on alpha alone: grey comes out as 24 bits, grey with alpha as 32,
    // and 16-bit samples are brought down to 8 per channel.
    const struct
    {
        int channels;
        int bits;
        int bitCount;
    } cases[] = {{3, 8, 24}, {4, 8, 32}, {1, 8, 24}, {2, 8, 32}, {3, 16, 24}, {4, 16, 32}, {1, 16, 24}};
    for (const auto& c : cases)
    {
        const std::string tag = std::to_string(c.channels) + "x" + std::to_string(c.bits);
        WritePattern(Path(tag + ".pam"), 9, 7, c.channels, c.bits);
        ASSERT_TRUE(Run("cjxl " + Q(tag + ".pam") + " " + Q(tag + ".jxl") + " -d 0 --quiet")) << tag;

        NImageFileJXL file;
        ASSERT_EQ(file.Load(U16(tag + ".jxl").c_str(), false, false, nullptr), kImageFileNoError) << tag;
        EXPECT_EQ(file.image.bitCount, c.bitCount) << tag;
        EXPECT_EQ(file.originalWidth, 9);
        EXPECT_EQ(file.originalHeight, 7);
        EXPECT_EQ(file.bytesRead, fs::file_size(Path(tag + ".jxl")));
        EXPECT_EQ(file.GetFileType(), 61);
        EXPECT_TRUE(SamePixels(file.image, ReadPnm(Path(tag + ".pam")))) << tag;
        // djxl 0.7 writes no 16-bit picture with alpha ("Alpha bit depth does not match").
        if (c.bits == 8 || c.channels % 2 == 1)
        {
            // Sixteen-bit pictures get here only with an odd channel count, 1 or 3, which means
            // without alpha.
            EXPECT_TRUE(SamePixels(file.image, Djxl(tag + ".jxl", c.channels))) << tag;
        }
    }
}

TEST_F(JxlFile, LossyFileLoadsAsDjxlDecodesIt)
{
    WritePattern(Path("p.pam"), 64, 40, 3, 8, 0, true);
    ASSERT_TRUE(Run("cjxl " + Q("p.pam") + " " + Q("p.jxl") + " -d 1.5 --quiet"));
    const pnmtest::Raster reference = Djxl("p.jxl", 3);
    NImageFileJXL file;
    NImage target;
    // With a target given the pixels go there, and the object's own image stays invalid.
    ASSERT_EQ(file.Load(U16("p.jxl").c_str(), false, false, &target), kImageFileNoError);
    EXPECT_FALSE(file.image.valid);
    EXPECT_EQ(target.bitCount, 24);
    // Two bounds for two questions: against djxl's decoding of the same file only small decoder
    // differences are allowed, hence 45 dB; against the source the loss of distance 1.5 counts
    // too, hence 25 dB.
    EXPECT_GT(pnmtest::Psnr(target, reference), 45.0);
    EXPECT_GT(pnmtest::Psnr(target, ReadPnm(Path("p.pam"))), 25.0);
}

TEST_F(JxlFile, SavedFilesAreReadByTheTools)
{
    const struct
    {
        int bitCount;
        bool lossless;
        int quality;
    } cases[] = {{24, true, 85}, {32, true, 85}, {24, false, 100}, {24, false, 90}, {32, false, 90}};
    for (const auto& c : cases)
    {
        const std::string name = std::to_string(c.bitCount) + (c.lossless ? "l" : "q") + std::to_string(c.quality);
        // Quality 100 must be lossless even with the lossless flag off, so that case is held to
        // identical pixels like the first two.
        const bool exact = c.lossless || c.quality == 100;
        NImage picture(40, 24, c.bitCount, 0);
        FillPattern(picture, !exact);
        NImageFileJXL writer;
        writer.saveOptions.jxlLossless = c.lossless;
        writer.saveOptions.jxlQuality = c.quality;
        // Only XMP is handed over. The Exif box expected below, with its software, make, width and
        // orientation, therefore has to come from the writer itself.
        NImageMetadata meta;
        meta.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
        ASSERT_EQ(writer.Save(U16(name + ".jxl").c_str(), &picture, &meta), kImageFileNoError) << name;

        const std::string info = RunChecked("jxlinfo -v " + Q(name + ".jxl")).out;
        EXPECT_NE(info.find(exact ? "(possibly) lossless" : "lossy"), std::string::npos) << name << info;
        EXPECT_NE(info.find("\"Exif\""), std::string::npos) << info;
        EXPECT_NE(info.find("\"xml \""), std::string::npos) << info;
        const pnmtest::Raster decoded = Djxl(name + ".jxl", c.bitCount == 32 ? 4 : 3);
        EXPECT_EQ(decoded.channels, c.bitCount == 32 ? 4 : 3) << name;
        if (exact)
            EXPECT_TRUE(SamePixels(picture, decoded)) << name;
        else
            EXPECT_GT(pnmtest::Psnr(picture, decoded), 30.0) << name;
        // libjxl 0.7 codes alpha with the frame's distance.
        for (int x = 0; c.bitCount == 32 && x < 3; ++x)
            EXPECT_NEAR(decoded.At(x, 5, 3), x == 0 ? 0 : x == 1 ? 128 : 255, exact ? 0 : 12) << name;

        EXPECT_EQ(Exiftool("-Software", name + ".jxl"), "NImageFileJXL 1.0.0\n") << name;
        EXPECT_EQ(Exiftool("-Make", name + ".jxl"), "Tolib www.orvanta.example\n");
        // The # asks for the orientation as a number instead of words; the two values come back in
        // the order of the request.
        EXPECT_EQ(Exiftool("-ImageWidth -Orientation#", name + ".jxl"), "40\n1\n");

        NImageFileJXL reader;
        ASSERT_EQ(reader.Load(U16(name + ".jxl").c_str(), false, false, nullptr), kImageFileNoError);
        EXPECT_EQ(reader.image.bitCount, c.bitCount);
        EXPECT_EQ(reader.metadata.xmp, meta.xmp);
        NString software;
        EXPECT_TRUE(reader.metadata.exif.GetTagText(0, EXIF_TAG_SOFTWARE, software));
        EXPECT_EQ(Utf16ToUtf8(U16View(software)), "NImageFileJXL 1.0.0");
    }
}

TEST_F(JxlFile, PalettePictureIsWrittenAsTwentyFourBitsAndLeftAsItWas)
{
    NImage picture(5, 3, 24, 0);
    FillPattern(picture);
    ASSERT_TRUE(picture.ConvertToGray8());
    // The copy covers stride times height bytes, so a change in the padding at the row ends would
    // show as well.
    const std::vector<BYTE> before(picture.pixels, picture.pixels + picture.stride * picture.height);
    NImageFileJXL writer;
    ASSERT_EQ(writer.Save(U16("g.jxl").c_str(), &picture, nullptr), kImageFileNoError);
    EXPECT_EQ(std::vector<BYTE>(picture.pixels, picture.pixels + picture.stride * picture.height), before);
    EXPECT_NE(RunChecked("jxlinfo " + Q("g.jxl")).out.find("8-bit RGB"), std::string::npos);
    NImageFileJXL reader;
    ASSERT_EQ(reader.Load(U16("g.jxl").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(reader.image.bitCount, 24);
    int rgba[4];
    pnmtest::ImagePixel(reader.image, 2, 1, rgba);
    // Row 1 of three is the middle one, so counting from the top or from the bottom gives the same
    // row. The grey byte at column 2 is looked up in the palette to get the red value the file
    // must hold.
    EXPECT_EQ(rgba[0], picture.palette[picture.Row(1)[2]].rgbtRed);
}

// exiftool writes the EXIF box with the TIFF header straight after the offset field; the reader's
// first attempt takes that, its second our own writer's form with the APP1 prefix.
TEST_F(JxlFile, ExifOfExiftoolIsReadAndTurnsThePicture)
{
    // Unequal sides let the later checks tell a turned picture from an unturned one, and the
    // lossless coding lets its pixels be compared exactly.
    WritePattern(Path("p.pam"), 6, 3, 3);
    ASSERT_TRUE(Run("cjxl " + Q("p.pam") + " " + Q("p.jxl") + " -d 0 --quiet"));
    ASSERT_TRUE(Run("exiftool -q -m -overwrite_original -Make=Cam -Model=Mod -Orientation#=6 " + Q("p.jxl")));
    const auto boxes = Boxes(ReadBytes(Path("p.jxl")));
    bool exifBox = false;
    // The first four payload bytes are the offset field, so a byte order mark, MM or II, at index
    // 4 shows that no APP1 prefix stands between them.
    for (const auto& [type, payload] : boxes)
        if (type == "Exif")
            exifBox = payload.compare(4, 2, "MM") == 0 || payload.compare(4, 2, "II") == 0;
    EXPECT_TRUE(exifBox);

    // Without autoRotate the picture keeps its stored shape of 6 by 3, although the file's
    // orientation is 6.
    NImageFileJXL upright;
    ASSERT_EQ(upright.Load(U16("p.jxl").c_str(), false, false, nullptr), kImageFileNoError);
    NString make;
    EXPECT_TRUE(upright.metadata.exif.GetTagText(0, EXIF_TAG_MAKE, make));
    EXPECT_EQ(Utf16ToUtf8(U16View(make)), "Cam");
    EXPECT_EQ(upright.image.width, 6);
    EXPECT_TRUE(upright.metadata.xmp.empty());

    NImageFileJXL turned;
    turned.loadOptions.autoRotate = 1;
    ASSERT_EQ(turned.Load(U16("p.jxl").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(turned.image.width, 3);
    EXPECT_EQ(turned.image.height, 6);
    EXPECT_EQ(turned.originalWidth, 3);
    // Turned right: the old bottom-left pixel is now the top-left one.
    int turnedPixel[4], original[4];
    pnmtest::ImagePixel(turned.image, 0, 0, turnedPixel);
    // A right turn of this 6 by 3 picture moves (x, y) to (2 - y, x), so (0, 2) lands on (0, 0).
    pnmtest::ImagePixel(upright.image, 0, 2, original);
    EXPECT_EQ(std::vector<int>(turnedPixel, turnedPixel + 3), std::vector<int>(original, original + 3));

    NImageMetadata only;
    ASSERT_EQ(ReadJxlExif(U16("p.jxl").c_str(), &only), kImageFileNoError);
    EXPECT_TRUE(only.exif.GetTagText(0, EXIF_TAG_MODEL, make));
    EXPECT_EQ(Utf16ToUtf8(U16View(make)), "Mod");
    ShellPropertyStore store;
    NImageFileJXL::RegisterShellPropertyReader();
    ASSERT_TRUE(GetShellPropertyStore(U16("p.jxl").c_str(), store, kFileTypeJXL));
    ASSERT_TRUE(store.cameraModel.has_value());
    EXPECT_EQ(Utf16ToUtf8(U16View(*store.cameraModel)), "Mod");
    EXPECT_EQ(store.orientation.value_or(0), 6);
}

TEST_F(JxlFile, ReadJxlExifResults)
{
    WritePattern(Path("p.pam"), 4, 4, 3);
    // One file is a bare codestream and the other a container without EXIF. Both give ReadJxlExif
    // nothing to find, and both must end in the same decode failure.
    ASSERT_TRUE(Run("cjxl " + Q("p.pam") + " " + Q("bare.jxl") + " -d 0 --container=0 --quiet"));
    ASSERT_TRUE(Run("cjxl " + Q("p.pam") + " " + Q("boxed.jxl") + " -d 0 --container=1 --quiet"));
    WriteBytes(Path("text.jxl"), std::string(64, 'x'));
    NImageMetadata meta;
    EXPECT_EQ(ReadJxlExif(nullptr, &meta), kImageFileNotFound);
    EXPECT_EQ(ReadJxlExif(U16("bare.jxl").c_str(), nullptr), kImageFileNotFound);
    EXPECT_EQ(ReadJxlExif(U16("missing.jxl").c_str(), &meta), kImageFileFailedOpenRead);
    EXPECT_EQ(ReadJxlExif(U16("text.jxl").c_str(), &meta), kImageFileFormatWrongId);
    EXPECT_EQ(ReadJxlExif(U16("bare.jxl").c_str(), &meta), kImageFileImageDecodeFailed);
    EXPECT_EQ(ReadJxlExif(U16("boxed.jxl").c_str(), &meta), kImageFileImageDecodeFailed);
    EXPECT_FALSE(meta.exif.present);

    NImageFileJXL file;
    EXPECT_EQ(file.Load(U16("missing.jxl").c_str(), false, false, nullptr), kImageFileFailedOpenRead);
    EXPECT_EQ(file.Load(U16("text.jxl").c_str(), false, false, nullptr), kImageFileFormatWrongId);
    // For a full load missing EXIF is no error: the same bare file that ReadJxlExif turns down
    // loads, with the metadata marked as not present.
    ASSERT_EQ(file.Load(U16("bare.jxl").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_FALSE(file.metadata.exif.present);
}

TEST_F(JxlFile, BrokenFilesGiveResultsNotCrashes)
{
    WritePattern(Path("p.pam"), 48, 32, 4);
    ASSERT_TRUE(Run("cjxl " + Q("p.pam") + " " + Q("p.jxl") + " -d 1 --quiet"));
    ASSERT_TRUE(Run("exiftool -q -m -overwrite_original -Make=Cam " + Q("p.jxl")));
    const std::string whole = ReadBytes(Path("p.jxl"));
    ASSERT_GT(whole.size(), 100u);
    // The signature and ftyp boxes take 32 bytes. The cuts thus fall after the signature box, one
    // byte into the third box, right behind that box's eight-byte header, halfway, and one byte
    // short of the end.
    for (size_t cut : {size_t(12), size_t(33), size_t(40), whole.size() / 2, whole.size() - 1})
        EXPECT_NE(LoadFileBytes<NImageFileJXL>("cut.jxl", whole.substr(0, cut)), kImageFileNoError) << cut;
    // What libjxl finds wrong in them goes to the library log, never to standard error.
    testing::internal::CaptureStderr();
    LoadDamaged<NImageFileJXL>(whole, 40, whole.size() / 9, 6, "bad.jxl");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A container whose EXIF box claims far more bytes than the file has.
    std::string codestream;
    for (const auto& [type, payload] : Boxes(whole))
        if (type == "jxlc")
            codestream = payload;
    // The codestream must sit in a single jxlc box; with none found, the containers built below
    // would hold no picture.
    ASSERT_FALSE(codestream.empty());
    const std::string head = whole.substr(0, 32); // the signature and ftyp boxes
    std::string longBox = head + Box("jxlc", codestream);
    // The box claims 0x7FFFFFF0 bytes but only 14 follow: header, offset field and MM. The literal
    // is split because the E of Exif would otherwise be read as another hex digit of the escape
    // before it.
    longBox += std::string("\x7F\xFF\xFF\xF0" "Exif", 8) + std::string(4, '\0') + "MM";
    WriteBytes(Path("long.jxl"), longBox);
    std::vector<BYTE> box;
    EXPECT_FALSE(FindJxlBox(reinterpret_cast<const BYTE*>(longBox.data()), longBox.size(), box, "Exif"));
    NImageFileJXL file;
    // The picture's box is complete and comes first, so the load succeeds and only the EXIF data
    // is lost; ReadJxlExif, which wants nothing else, fails on the same file.
    EXPECT_EQ(file.Load(U16("long.jxl").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_FALSE(file.metadata.exif.present);
    NImageMetadata meta;
    EXPECT_EQ(ReadJxlExif(U16("long.jxl").c_str(), &meta), kImageFileImageDecodeFailed);

    // A complete box is found whatever comes after it.
    const std::string good = head + Box("xml ", "<x/>") + Box("jxlc", codestream);
    EXPECT_TRUE(FindJxlBox(reinterpret_cast<const BYTE*>(good.data()), good.size(), box, "xml "));
    EXPECT_EQ(std::string(box.begin(), box.end()), "<x/>");
}

#if defined(TVQ_WATCHES_ALLOCATIONS)
// A codestream header announcing 65536 x 65536 pixels is refused before any picture memory is
// taken.
TEST_F(JxlFile, HugePictureIsRefusedBeforeAllocation)
{
    // The size header, least significant bit first: not small; height selector 3 with 30 bits of
    // height - 1; aspect ratio 1 (width = height); then image metadata all default.
    std::vector<int> bits = {0, 1, 1};
    // 65535 is sixteen ones, followed here by fourteen zeros to fill the 30 bits.
    for (int i = 0; i < 30; ++i)
        bits.push_back(((65536 - 1) >> i) & 1);
    // The aspect ratio takes three bits, lowest first, so 1, 0, 0 means 1; the last 1 is the
    // all-default flag of the metadata.
    for (int v : {1, 0, 0, 1})
        bits.push_back(v);
    // FF 0A is the marker that opens a bare codestream.
    std::string file = "\xFF\x0A";
    // The 3 + 30 + 4 = 37 bits fill five bytes, the earliest bit lowest in each; the top three
    // bits of the fifth stay zero.
    for (size_t i = 0; i < bits.size(); i += 8)
    {
        int byte = 0;
        for (size_t j = 0; j < 8 && i + j < bits.size(); ++j)
            byte |= bits[i + j] << j;
        file.push_back(static_cast<char>(byte));
    }
    file += std::string(64, '\0');
    WriteBytes(Path("huge.jxl"), file);
    codectest::AllocationWatch watch;
    ASSERT_TRUE(watch.Installed());
    NImageFileJXL reader;
    EXPECT_EQ(reader.Load(U16("huge.jxl").c_str(), false, false, nullptr), kImageFileFormatSubfeatureNotSupported);
    // At 24 bits the announced picture would need 65536 x 65536 x 3 bytes, 12 GiB, so a limit of
    // 64 MiB clearly separates a refusal from an attempt to decode.
    EXPECT_LT(watch.LargestSoFar(), size_t(64) << 20);
}
#endif
} // namespace
