#include "imagefile/NImageFileHEIC.h"

#include "imagefile/ShellPropertyStore.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "imagefile/tests/PnmTestSupport.h"
#include "platform/kernel/Utf.h"

#include <libexif/exif-tag.h>

#include <gtest/gtest.h>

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
    EXPECT_TRUE(result == kImageFileFormatSubfeatureNotSupported || result == kImageFileFormatCompressionNotSupported)
        << result;
}
} // namespace
