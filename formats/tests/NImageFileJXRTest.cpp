// The JPEG XR class lives with the image-file layer, but it writes through the BMP class of the
// built-in formats, so its tests run here where both are linked.
#include "imagefile/NImageFileJXR.h"

#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/ShellPropertyStore.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "imagefile/tests/PnmTestSupport.h"
#include "platform/kernel/Utf.h"
#include "platform/user/MessageBox.h"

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
using pnmtest::WritePattern;

bool HaveTools()
{
    return RunChecked("command -v JxrEncApp && command -v JxrDecApp && command -v convert >/dev/null 2>&1")
        .ok;
}

class JxrFile : public codectest::TempFolder
{
protected:
    void SetUp() override
    {
        codectest::TempFolder::SetUp();
        if (!HaveTools())
            GTEST_SKIP() << "JxrEncApp, JxrDecApp or ImageMagick missing (scripts/install-deps.sh)";
        RegisterBuiltInFormats();
        // The writer's temporary BMP goes to a folder of the test's own, to be seen gone.
        fs::create_directories(Path("tmp"));
        const char* previous = std::getenv("TMPDIR");
        savedTmpdir = previous ? previous : "";
        hadTmpdir = previous != nullptr;
        setenv("TMPDIR", Path("tmp").c_str(), 1);
        previousBoxes = SetMessageBoxHandler(
            [this](HWND, std::u16string_view text, std::u16string_view, UINT)
            {
                messages.push_back(Utf16ToUtf8(text));
                return IDOK;
            });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(previousBoxes);
        if (hadTmpdir)
            setenv("TMPDIR", savedTmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        codectest::TempFolder::TearDown();
    }
    std::string Q(const std::string& name) const { return "'" + Path(name).string() + "'"; }
    bool Run(const std::string& command) const { return RunChecked(command + " >/dev/null 2>&1").ok; }
    bool TemporaryFolderEmpty() const { return fs::is_empty(Path("tmp")); }
    // JxrDecApp's own decoding of the file as a PAM raster (through its TIFF output, which keeps
    // alpha and 16-bit samples).
    pnmtest::Raster JxrDecApp(const std::string& name) const
    {
        EXPECT_TRUE(Run("JxrDecApp -i " + Q(name) + " -o " + Q(name + ".tif")));
        EXPECT_TRUE(Run("convert " + Q(name + ".tif") + " " + Q(name + ".pam")));
        return ReadPnm(Path(name + ".pam"));
    }

    std::vector<std::string> messages;
    MessageBoxHandler previousBoxes;
    std::string savedTmpdir;
    bool hadTmpdir = false;
};

// The raster's colour and alpha at 8 bits the way the reader reduces 16-bit samples: their high byte.
int HighByte(const pnmtest::Raster& raster, int x, int y, int c)
{
    const int v = raster.At(x, y, c);
    return raster.maxval > 255 ? v >> 8 : v;
}

::testing::AssertionResult SameAsHighBytes(const NImage& image, const pnmtest::Raster& raster)
{
    if (image.width != raster.width || image.height != raster.height)
        return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height;
    const bool alpha = raster.channels == 2 || raster.channels == 4;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x)
        {
            int rgba[4];
            pnmtest::ImagePixel(image, x, y, rgba);
            for (int c = 0; c < (alpha ? 4 : 3); ++c)
            {
                const int expected = HighByte(raster, x, y,
                                              c == 3                 ? raster.channels - 1
                                              : raster.channels >= 3 ? c
                                                                     : 0);
                if (rgba[c] != expected)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " channel " << c
                                                         << ": " << rgba[c] << " against " << expected;
            }
        }
    return ::testing::AssertionSuccess();
}

TEST_F(JxrFile, FilesOfJxrEncAppLoadAsJxrDecAppDecodesThem)
{
    const struct
    {
        const char* name;
        int channels;   // of the source pattern
        int bits;       // of its samples
        const char* as; // the form JxrEncApp reads (ImageMagick's prefix)
        const char* options;
        int bitCount; // of the loaded image
        bool lossless;
    } cases[] = {
        {"bgr", 3, 8, "BMP3:", "-c 0 -q 1", 24, true},     {"rgb", 3, 8, "PPM:", "-c 9 -q 1", 24, true},
        {"bgra", 4, 8, "BMP:", "-c 22 -q 1", 32, true},    {"grey", 1, 8, "PGM:", "-c 2 -q 1", 24, true},
        {"grey16", 1, 16, "TIFF:", "-c 3 -q 1", 24, true}, {"rgb48", 3, 16, "TIFF:", "-c 10 -q 1", 24, true},
        {"lossy", 3, 8, "BMP3:", "-c 0 -q 40", 24, false},
    };
    for (const auto& c : cases)
    {
        const std::string name = c.name;
        const int width = name == "bgr" ? 37 : 48;
        const int height = name == "bgr" ? 29 : 32;
        WritePattern(Path(name + ".pam"), width, height, c.channels, c.bits, 0, !c.lossless);
        // 16-bit samples from TIFF: JxrEncApp reads those of PNM files in the wrong byte order.
        const std::string as = c.as;
        const std::string source = name + (as == "PPM:"    ? ".ppm"
                                           : as == "PGM:"  ? ".pgm"
                                           : as == "TIFF:" ? ".tif"
                                                           : ".bmp");
        ASSERT_TRUE(Run("convert " + Q(name + ".pam") +
                        (c.channels == 4 ? " -define bmp:format=bmp4 " : " ") + std::string(c.as) +
                        Q(source)))
            << name;
        ASSERT_TRUE(Run("JxrEncApp -i " + Q(source) + " -o " + Q(name + ".jxr") + " " + c.options)) << name;
        const pnmtest::Raster reference = JxrDecApp(name + ".jxr");
        ASSERT_EQ(reference.width, width) << name;

        NImageFileJXR file;
        ASSERT_EQ(file.Load(U16(name + ".jxr").c_str(), false, false, nullptr), kImageFileNoError) << name;
        EXPECT_EQ(file.GetFileType(), 51);
        EXPECT_EQ(file.image.bitCount, c.bitCount) << name;
        EXPECT_EQ(file.originalWidth, width);
        EXPECT_EQ(file.originalHeight, height);
        EXPECT_EQ(file.image.dpiX, 96u);
        EXPECT_EQ(file.bytesRead, fs::file_size(Path(name + ".jxr")));
        if (c.lossless)
        {
            EXPECT_TRUE(SameAsHighBytes(file.image, reference)) << name;
            EXPECT_TRUE(SameAsHighBytes(file.image, ReadPnm(Path(name + ".pam"))))
                << name << " against the source";
        }
        else
        {
            EXPECT_GT(pnmtest::Psnr(file.image, reference), 45.0) << name;
            EXPECT_GT(pnmtest::Psnr(file.image, ReadPnm(Path(name + ".pam"))), 30.0) << name;
        }
    }
}

TEST_F(JxrFile, ResolutionAndMetadataComeFromTheFile)
{
    WritePattern(Path("p.pam"), 16, 16, 3);
    ASSERT_TRUE(Run("convert " + Q("p.pam") + " -units PixelsPerInch -density 300 BMP3:" + Q("p.bmp")));
    ASSERT_TRUE(Run("JxrEncApp -i " + Q("p.bmp") + " -o " + Q("p.jxr")));
    // exiftool writes the camera texts and an orientation tag that jxrlib itself does not know.
    ASSERT_TRUE(
        Run("exiftool -q -overwrite_original -Make=Cam -Model=Mod '-DateTimeOriginal=2021:03:04 05:06:07' "
            "-Orientation#=1 " +
            Q("p.jxr")));
    NImageFileJXR file;
    ASSERT_EQ(file.Load(U16("p.jxr").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(file.image.dpiX, 300u);
    EXPECT_EQ(file.image.dpiY, 300u);
    ASSERT_TRUE(file.metadata.exif.present);
    NString text;
    EXPECT_TRUE(file.metadata.exif.GetTagText(0, EXIF_TAG_MODEL, text));
    EXPECT_EQ(Utf16ToUtf8(U16View(text)), "Mod");
    ShellPropertyStore store;
    ASSERT_TRUE(GetShellPropertyStore(U16("p.jxr").c_str(), store, kFileTypeJXR));
    EXPECT_EQ(Utf16ToUtf8(U16View(store.cameraMaker.value_or(u""))), "Cam");
    EXPECT_TRUE(store.dateTaken.has_value());
}

TEST_F(JxrFile, WrittenFilesAreReadByJxrDecApp)
{
    WritePattern(Path("rgb.pam"), 40, 24, 3);
    WritePattern(Path("rgba.pam"), 40, 24, 4);
    WritePattern(Path("smooth.pam"), 40, 24, 3, 8, 0, true);
    for (const char* name : {"rgb", "rgba", "smooth"})
        ASSERT_TRUE(
            Run("convert " + Q(std::string(name) + ".pam") + " PNG:" + Q(std::string(name) + ".png")));
    const struct
    {
        const char* name;
        int quality;
        bool lossless;
        int channels; // JxrDecApp's output
    } cases[] = {
        {"rgb", 85, true, 3}, {"rgba", 85, true, 4}, {"smooth", 85, false, 3}, {"max", 100, false, 3}};
    for (const auto& c : cases)
    {
        const std::string name = c.name;
        const std::string source = name == "max" ? "rgb" : name;
        NImage picture;
        ASSERT_EQ(LoadImageFile(&picture, U16(source + ".png").c_str(), false, false, nullptr, 0),
                  kImageFileNoError);
        NImageFileJXR writer;
        writer.saveOptions.jxrQuality = c.quality;
        writer.saveOptions.jxrLossless = c.lossless;
        ASSERT_EQ(writer.Save(U16(name + ".jxr").c_str(), &picture, nullptr), kImageFileNoError) << name;
        EXPECT_TRUE(TemporaryFolderEmpty()) << name;
        const pnmtest::Raster decoded = JxrDecApp(name + ".jxr");
        ASSERT_EQ(decoded.width, 40) << name;
        EXPECT_EQ(decoded.channels, c.channels) << name;
        const pnmtest::Raster original = ReadPnm(Path(source + ".pam"));
        if (c.lossless || c.quality == 100)
            EXPECT_TRUE(SameAsHighBytes(picture, decoded)) << name;
        else
            EXPECT_GT(pnmtest::Psnr(picture, decoded), 35.0) << name;
        NImageFileJXR reader;
        ASSERT_EQ(reader.Load(U16(name + ".jxr").c_str(), false, false, nullptr), kImageFileNoError) << name;
        EXPECT_EQ(reader.image.bitCount, c.channels == 4 ? 32 : 24);
    }
    // A palette picture is written as three channels through a 24-bit BMP.
    std::vector<BYTE> palette(768);
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = BYTE(i), palette[i * 3 + 1] = BYTE(255 - i), palette[i * 3 + 2] = 7;
    NImage indexed(9, 5, 8, 0, palette.data());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            indexed.Row(y)[x] = BYTE(x * 20 + y);
    NImageFileJXR writer;
    ASSERT_EQ(writer.Save(U16("indexed.jxr").c_str(), &indexed, nullptr), kImageFileNoError);
    EXPECT_TRUE(TemporaryFolderEmpty());
    const pnmtest::Raster decoded = JxrDecApp("indexed.jxr");
    ASSERT_EQ(decoded.channels, 3);
    int rgba[4];
    pnmtest::ImagePixel(indexed, 4, 2, rgba);
    EXPECT_EQ(decoded.At8(4, 2, 0), 4 * 20 + 2);
    EXPECT_EQ(decoded.At8(4, 2, 1), 255 - (4 * 20 + 2));
    EXPECT_TRUE(messages.empty());
}

TEST_F(JxrFile, QualityGivesTheQuantisationIndex)
{
    const struct
    {
        int quality;
        bool lossless;
        int index;
    } cases[] = {{100, false, 1}, {85, false, 40}, {50, false, 129}, {1, false, 254},
                 {0, false, 254}, {250, false, 1}, {50, true, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(JxrQuantisation(c.quality, c.lossless), c.index) << c.quality;
}

TEST_F(JxrFile, WriteFailuresAreShownAndLeaveNoTemporaryFile)
{
    NImage picture(8, 8, 24, 0x336699);
    NImageFileJXR writer;
    EXPECT_EQ(writer.Save(U16("no/such/folder/out.jxr").c_str(), &picture, nullptr),
              kImageFileFailedOpenWrite);
    EXPECT_TRUE(TemporaryFolderEmpty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("CreateStreamFromFilename", 0), 0u) << messages[0];
    NImage invalid;
    EXPECT_EQ(writer.Save(U16("out.jxr").c_str(), &invalid, nullptr), kImageFileImageNotValid);
    EXPECT_FALSE(fs::exists(Path("out.jxr")));
}

TEST_F(JxrFile, BrokenFilesGiveResultsNotCrashes)
{
    NImageFileJXR file;
    EXPECT_EQ(file.Load(U16("missing.jxr").c_str(), false, false, nullptr), kImageFileImageDecodeFailed);
    // Another format under the JPEG XR name: the class says so, and the factory then finds the PNG.
    WritePattern(Path("p.pam"), 12, 8, 3);
    ASSERT_TRUE(Run("convert " + Q("p.pam") + " PNG24:" + Q("png.jxr")));
    EXPECT_EQ(file.Load(U16("png.jxr").c_str(), false, false, nullptr), kImageFileFormatWrongId);
    NImage picture;
    EXPECT_EQ(LoadImageFile(&picture, U16("png.jxr").c_str(), false, false, nullptr, 0), kImageFileNoError);
    EXPECT_EQ(picture.width, 12);

    WritePattern(Path("s.pam"), 64, 48, 3, 8, 0, true);
    ASSERT_TRUE(Run("convert " + Q("s.pam") + " BMP3:" + Q("s.bmp")));
    ASSERT_TRUE(Run("JxrEncApp -i " + Q("s.bmp") + " -o " + Q("s.jxr") + " -q 30"));
    const std::string whole = ReadBytes(Path("s.jxr"));
    ASSERT_GT(whole.size(), 300u);
    // Cut within the container: nothing to decode.
    for (size_t cut : {size_t(4), size_t(8), size_t(20), size_t(60)})
    {
        WriteBytes(Path("cut.jxr"), whole.substr(0, cut));
        NImageFileJXR cutFile;
        EXPECT_NE(cutFile.Load(U16("cut.jxr").c_str(), false, false, nullptr), kImageFileNoError) << cut;
    }
    // Cut within the coded picture, or damaged anywhere: any result, no crash and nothing printed.
    for (size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 1})
    {
        WriteBytes(Path("cut.jxr"), whole.substr(0, cut));
        NImageFileJXR cutFile;
        cutFile.Load(U16("cut.jxr").c_str(), false, false, nullptr);
    }
    testing::internal::CaptureStderr();
    for (size_t at = 8; at < whole.size(); at += whole.size() / 40)
        for (const BYTE pattern : {BYTE(0x5A), BYTE(0xFF)})
        {
            std::string damaged = whole;
            for (size_t i = at; i < std::min(at + 3, damaged.size()); ++i)
                damaged[i] = static_cast<char>(damaged[i] ^ pattern);
            NImageFileJXR badFile;
            badFile.LoadFromMemory(reinterpret_cast<const BYTE*>(damaged.data()), damaged.size(), nullptr);
        }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The picture header claiming 65536 x 65536 pixels: refused before anything of that size exists.
    std::string huge = whole;
    const size_t header = huge.find(std::string("WMPHOTO\0", 8));
    ASSERT_NE(header, std::string::npos);
    ASSERT_TRUE(static_cast<BYTE>(huge[header + 10]) & 0x80) << "short header";
    huge.replace(header + 12, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    NImageFileJXR hugeFile;
    EXPECT_EQ(hugeFile.LoadFromMemory(reinterpret_cast<const BYTE*>(huge.data()), huge.size(), nullptr),
              kImageFileFormatSubfeatureNotSupported);
}

// Entries that jxrlib would print or assert on are made neutral: an unknown tag, a camera text of
// the wrong type and an impossible orientation still give the picture.
TEST_F(JxrFile, OddDirectoryEntriesStillGiveThePicture)
{
    WritePattern(Path("p.pam"), 16, 16, 3);
    ASSERT_TRUE(Run("convert " + Q("p.pam") + " BMP3:" + Q("p.bmp")));
    ASSERT_TRUE(Run("JxrEncApp -i " + Q("p.bmp") + " -o " + Q("p.jxr")));
    const std::string whole = ReadBytes(Path("p.jxr"));
    const size_t directory = static_cast<BYTE>(whole[4]) | (static_cast<BYTE>(whole[5]) << 8);
    const size_t entries =
        static_cast<BYTE>(whole[directory]) | (static_cast<BYTE>(whole[directory + 1]) << 8);
    ASSERT_GE(entries, 8u);
    const struct
    {
        uint16_t from; // the tag of the entry changed
        uint16_t tag;
        uint16_t type;
        uint32_t value;
    } cases[] = {{0xBC02, 0x0112, 3, 1},  // orientation tag jxrlib does not know
                 {0xBC02, 0xBC02, 4, 99}, // a transformation beyond the eight there are
                 {0xBC02, 0x010F, 3, 7},  // the camera maker as a number
                 {0xBC02, 0x8769, 4, 0}}; // an EXIF directory that is the container's own (0: its offset)
    for (const auto& c : cases)
    {
        std::string changed = whole;
        bool found = false;
        for (size_t i = 0; i < entries; ++i)
        {
            const size_t at = directory + 2 + i * 12;
            if ((static_cast<BYTE>(changed[at]) | (static_cast<BYTE>(changed[at + 1]) << 8)) != c.from)
                continue;
            const uint32_t value = c.value ? c.value : static_cast<uint32_t>(directory);
            const BYTE entry[12] = {
                BYTE(c.tag), BYTE(c.tag >> 8), BYTE(c.type),      BYTE(c.type >> 8), 1, 0, 0, 0,
                BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
            changed.replace(at, 12, reinterpret_cast<const char*>(entry), 12);
            found = true;
        }
        ASSERT_TRUE(found);
        testing::internal::CaptureStderr();
        NImageFileJXR file;
        EXPECT_EQ(file.LoadFromMemory(reinterpret_cast<const BYTE*>(changed.data()), changed.size(), nullptr),
                  kImageFileNoError)
            << c.tag;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.tag;
        EXPECT_TRUE(SameAsHighBytes(file.image, ReadPnm(Path("p.pam")))) << c.tag;
    }
}
} // namespace
