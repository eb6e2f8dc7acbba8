/*
 * Checks how NImageFileTIF reads and writes TIFF files, mostly by comparing pixels with
 * ImageMagick's decoding of the same file. Inputs come from a generated PAM picture run through
 * convert or tiffcp, from libtiff calls for layouts those tools do not write, or from bytes
 * patched by hand. PixelAt turns a picture of any depth into one RGBA form, which the comparisons
 * share. Written files are read back with tiffinfo, libtiff, ImageMagick and the class itself. The
 * size limit for large pictures is static, so the fixture resets it after each test.
 */
#include "imagefile/NImageFileTIF.h"

#include "imagefile/ShellPropertyStore.h"
#include "imagefile/ContentTests.h"
#include "imagefile/TiffHandles.h"
#include "imagefile/tests/AllocationWatch.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <libexif/exif-data.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A fixed path instead of a search by name; SetUp skips the tests when no program can be run
// there.
constexpr char kConvert[] = "/usr/bin/convert";

// Plain ints let the callers subtract without wrapping, and leave room for the -1 that marks a row
// that does not exist.
struct Rgba
{
    int r, g, b, a;
};

// The colour of pixel (x, y) from the top at any depth of the image.
Rgba PixelAt(const NImage& image, int x, int y)
{
    // Rows are stored bottom first, so the top row y = 0 is Row(height - 1).
    const BYTE* row = image.Row(image.height - 1 - y);
    if (!row)
        return {-1, -1, -1, -1};
    int index = -1;
    switch (image.bitCount)
    {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
        index = (row[x / 8] >> (7 - x % 8)) & 1;
        break;
    case 4:
        // Two pixels share a byte, and the one with even x is in the upper half.
        index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        break;
    case 8:
        index = row[x];
        break;
    case 16:
    {
        // Two bytes, low one first, with five bits for each colour and red on top. Copying the
        // three upper bits into the gap below spreads 0 to 31 over the full range: 31 gives 248 |
        // 7 = 255 and 16 gives 128 | 4 = 132.
        const int v = row[x * 2] | (row[x * 2 + 1] << 8);
        const auto five = [](int c) { return (c << 3) | (c >> 2); };
        return {five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31), 255};
    }
    case 24:
        return {row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 255};
    default:
        return {row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]};
    }
    // Reached by depths 1, 4 and 8 only, the cases that set an index instead of returning.
    const RGBTRIPLE& c = image.palette[index];
    return {c.rgbtRed, c.rgbtGreen, c.rgbtBlue, 255};
}

using codectest::ReadBytes;
using codectest::RunCommand;
using codectest::WriteBytes;

// Gives the status of std::system, so 0 means success. The command's output is dropped; tests that
// need it use RunCommand.
int Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

class TiffFile : public codectest::TempFolder
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the skip below returns from this method and TearDown
        // then still runs for the folder.
        codectest::TempFolder::SetUp();
        if (access(kConvert, X_OK) != 0 || Shell("command -v tiffcp") != 0 ||
            Shell("command -v tiffinfo") != 0)
            GTEST_SKIP() << "imagemagick or libtiff-tools is not installed (scripts/install-deps.sh)";
    }
    void TearDown() override
    {
        // The limit is shared by all objects of the class, so one left over from a test would
        // shrink the pictures of the tests that run after it in this process.
        NImageFileTIF::SetLargeImageLimit(0);
        codectest::TempFolder::TearDown();
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // For use in shell commands. The name must not hold a single quote, which would end the
    // quoting early.
    std::string Quoted(const std::string& name) const { return "'" + Path(name) + "'"; }

    // A 40 x 30 picture of distinct colours (and alpha ramps when asked) as PAM.
    void WritePam(const std::string& name, int width = 40, int height = 30, bool alpha = false) const
    {
        std::ofstream out(Path(name), std::ios::binary);
        out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH " << (alpha ? 4 : 3)
            << "\nMAXVAL 255\nTUPLTYPE " << (alpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // The cast keeps the low eight bits. At 40 x 30 red reaches 234 and green 232, so
                // no two pixels have the same colour; in wider pictures red starts again from x =
                // 43, where 258 becomes 2.
                out.put(static_cast<char>(x * 6));
                out.put(static_cast<char>(y * 8));
                out.put(static_cast<char>(x < width / 2 ? 40 : 220));
                // Every fourth column is fully transparent. The others fade from 255 in the top
                // row to 139 in row 29, so both the extremes and the values between them are
                // tested.
                if (alpha)
                    out.put(static_cast<char>(x % 4 == 0 ? 0 : 255 - y * 4));
            }
    }

    // ImageMagick's decoding of a file as RGBA bytes, top row first.
    std::string Decoded(const std::string& name) const
    {
        return RunCommand(std::string(kConvert) + " " + Quoted(name) + " -depth 8 rgba:- 2>/dev/null");
    }

    // Every pixel of the image against ImageMagick's decoding of the file.
    void ExpectSameAsImageMagick(const NImage& image, const std::string& name, int tolerance, bool alpha,
                                 const std::string& label) const
    {
        // The size check comes before the loops because they index the text by the image's own
        // size. It also fails when the sizes differ or the tool gave no output. ASSERT leaves only
        // this method, so the calling test goes on.
        const std::string expected = Decoded(name);
        ASSERT_EQ(expected.size(), size_t(image.width) * image.height * 4) << label;
        // Counting stops at five, so that a wholly wrong picture gives a few messages instead of
        // one for each of its pixels.
        int mismatches = 0;
        for (int y = 0; y < image.height && mismatches < 5; ++y)
            for (int x = 0; x < image.width && mismatches < 5; ++x)
            {
                const BYTE* e =
                    reinterpret_cast<const BYTE*>(expected.data()) + (size_t(y) * image.width + x) * 4;
                const Rgba p = PixelAt(image, x, y);
                // Alpha is compared only on request; the printed message shows it in either case.
                const bool same = std::abs(p.r - e[0]) <= tolerance && std::abs(p.g - e[1]) <= tolerance &&
                                  std::abs(p.b - e[2]) <= tolerance &&
                                  (!alpha || std::abs(p.a - e[3]) <= tolerance);
                if (!same)
                {
                    ++mismatches;
                    ADD_FAILURE() << label << " at " << x << "," << y << ": ours " << p.r << " " << p.g << " "
                                  << p.b << " " << p.a << ", ImageMagick " << int(e[0]) << " " << int(e[1])
                                  << " " << int(e[2]) << " " << int(e[3]);
                }
            }
    }
};

// One row of the table below. With tiffcp set, options is the start of a command to which source
// and target are added; otherwise it goes between ImageMagick's source and target names.
struct ReadCase
{
    const char* label;
    const char* options; // ImageMagick's writing options, or a tiffcp command on base.tif
    bool tiffcp;
    bool alpha;
    int tolerance;
    int depth; // the image's depth after Load
};

TEST_F(TiffFile, DecodesWhatImageMagickAndTiffcpWriteAsImageMagickDecodesIt)
{
    // The last column is the depth of the loaded picture, not of the file. Grey with 16 bits is
    // reduced to 8, RGB with 16 bits becomes 32, and 2-bit grey, for which the picture has no
    // depth of its own, becomes 32 as well. The tolerance is above 0 where JPEG or a sample
    // conversion may round differently.
    const ReadCase cases[] = {
        {"none", "-compress None", false, false, 0, 24},
        {"lzw", "-compress LZW", false, false, 0, 24},
        {"zip", "-compress Zip", false, false, 0, 24},
        {"packbits", "-compress RLE", false, false, 0, 24},
        {"jpeg", "-compress JPEG -quality 95", false, false, 2, 24},
        {"rgba", "-compress LZW", false, true, 0, 32},
        {"rgb16", "-depth 16 -compress Zip", false, false, 1, 32},
        {"planar", "-interlace Plane -compress LZW", false, false, 0, 24},
        {"planar-rgba", "-interlace Plane", false, true, 0, 32},
        {"float", "-define quantum:format=floating-point -depth 32 -compress None", false, false, 1, 24},
        {"half", "-define quantum:format=floating-point -depth 16 -compress None", false, false, 1, 24},
        {"float-grey", "-colorspace Gray -define quantum:format=floating-point -depth 32", false, false, 1,
         8},
        {"grey8", "-colorspace Gray -depth 8", false, false, 0, 8},
        {"grey16", "-colorspace Gray -depth 16", false, false, 1, 8},
        {"grey4", "-colorspace Gray -depth 4", false, false, 0, 4},
        {"grey2", "-colorspace Gray -depth 2", false, false, 0, 32},
        {"mono", "-monochrome -depth 1", false, false, 0, 1},
        {"min-is-white", "-colorspace Gray -depth 8 -define tiff:photometric=min-is-white", false, false, 0,
         8},
        {"mono-min-is-white", "-monochrome -depth 1 -define tiff:photometric=min-is-white", false, false, 0,
         1},
        {"palette", "-type Palette -colors 200", false, false, 0, 8},
        {"palette4", "-type Palette -colors 12 -depth 4", false, false, 0, 4},
        {"cmyk", "-colorspace CMYK", false, false, 1, 32},
        {"tiled", "tiffcp -t -w 16 -l 16", true, false, 0, 24},
        {"tiled-planar", "tiffcp -t -w 16 -l 16 -p separate", true, false, 0, 24},
        {"tiled-grey", "tiffcp -t -w 16 -l 16", true, false, 0, 8},
        {"tiffcp-lzw-strips", "tiffcp -c lzw:2 -r 3", true, false, 0, 24},
        {"tiffcp-zip-separate", "tiffcp -c zip -p separate -r 7", true, false, 0, 24},
        {"tiffcp-lerc", "tiffcp -c lerc", true, false, 0, 24},
        {"tiffcp-zstd", "tiffcp -c zstd", true, false, 0, 24},
        {"bigtiff", "tiffcp -8 -c lzw", true, false, 0, 24},
        {"bigtiff-tiled-grey", "tiffcp -8 -t -w 16 -l 16", true, false, 0, 8},
    };
    WritePam("base.pam");
    // base.tif and grey.tif are the sources of the tiffcp cases, so they have to exist before the
    // loop. They are uncompressed, so the compression in the results is what the case asks for.
    ASSERT_EQ(
        Shell(std::string(kConvert) + " " + Quoted("base.pam") + " -compress None " + Quoted("base.tif")), 0);
    ASSERT_EQ(Shell(std::string(kConvert) + " " + Quoted("base.pam") +
                    " -colorspace Gray -depth 8 -compress None " + Quoted("grey.tif")),
              0);
    WritePam("alpha.pam", 40, 30, true);
    for (const ReadCase& c : cases)
    {
        const std::string name = std::string(c.label) + ".tif";
        if (c.tiffcp)
        {
            // The label decides the source: a tiffcp case with "grey" in its name starts from
            // grey.tif. A new case has to be named accordingly.
            const bool grey = std::string(c.label).find("grey") != std::string::npos;
            const std::string source = grey ? "grey.tif" : "base.tif";
            ASSERT_EQ(Shell(std::string(c.options) + " " + Quoted(source) + " " + Quoted(name)), 0)
                << c.label;
        }
        else
        {
            const std::string source = c.alpha ? "alpha.pam" : "base.pam";
            // ImageMagick ends with an error status on floating-point files that it writes in full.
            Shell(std::string(kConvert) + " " + Quoted(source) + " " + c.options + " " + Quoted(name));
            // The status was ignored, so the file's existence is the test. Each label gives its
            // own file name, so a file left by an earlier case cannot be taken for this one's.
            ASSERT_TRUE(fs::exists(Path(name))) << c.label;
        }
        NImageFileTIF file;
        ASSERT_EQ(file.Load(U16(name).c_str(), false, false, nullptr), kImageFileNoError) << c.label;
        EXPECT_EQ(file.image.width, 40) << c.label;
        EXPECT_EQ(file.image.height, 30) << c.label;
        EXPECT_EQ(file.image.bitCount, c.depth) << c.label;
        EXPECT_EQ(file.GetPageCount(), 1u) << c.label;
        EXPECT_FALSE(file.IsMultiPage()) << c.label;
        ExpectSameAsImageMagick(file.image, name, c.tolerance, c.alpha, c.label);
        const std::string bytes = ReadBytes(Path(name));
        EXPECT_TRUE(IsTifData(reinterpret_cast<const BYTE*>(bytes.data()), 0, bytes.size())) << c.label;
    }
}

TEST_F(TiffFile, CieLabSamplesBecomeTheirColours)
{
    WritePam("base.pam");
    // The reference is ImageMagick's decoding of the Lab file itself, not base.pam, so what the
    // step to 8-bit Lab loses is missing on both sides.
    ASSERT_EQ(Shell(std::string(kConvert) + " " + Quoted("base.pam") + " -colorspace Lab -depth 8 " +
                    Quoted("lab.tif")),
              0);
    NImageFileTIF file;
    ASSERT_EQ(file.Load(U16("lab.tif").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(file.image.bitCount, 24);
    // The conversion's own formula; ImageMagick's differs by a few steps in dark colours.
    ExpectSameAsImageMagick(file.image, "lab.tif", 12, false, "lab");
}

TEST_F(TiffFile, FaxPagesOfNormalResolutionAreStretched)
{
    // The height doubles from 30 to 60 when a fax compression meets a vertical density of about
    // half the horizontal one. Equal densities, or the same 204x98 under Zip, leave it at 30.
    const struct
    {
        const char* compression;
        const char* density;
        int height;
    } cases[] = {{"Group4", "204x98", 60},
                 {"Fax", "204x98", 60},
                 {"Group4", "200x100", 60},
                 {"Group4", "200x200", 30},
                 {"Zip", "204x98", 30}};
    for (const auto& c : cases)
    {
        const std::string label = std::string(c.compression) + " " + c.density;
        ASSERT_EQ(Shell(std::string(kConvert) +
                        " -size 40x30 xc:white -fill black -draw 'rectangle 5,0 10,14' "
                        "-draw 'rectangle 20,16 39,29' -monochrome -depth 1 -units PixelsPerInch -density " +
                        c.density + " -compress " + c.compression + " " + Quoted("fax.tif")),
                  0)
            << label;
        NImageFileTIF file;
        ASSERT_EQ(file.Load(U16("fax.tif").c_str(), false, false, nullptr), kImageFileNoError) << label;
        EXPECT_EQ(file.image.width, 40) << label;
        EXPECT_EQ(file.image.height, c.height) << label;
        EXPECT_EQ(file.image.bitCount, 1) << label;
        const std::string density = c.density;
        // The first number must have three digits: "204x98" is cut into "204" and, after the x,
        // "98". The picture keeps the densities of the file even when its rows were stretched.
        EXPECT_EQ(file.image.dpiX, std::stoul(density.substr(0, 3))) << label;
        EXPECT_EQ(file.image.dpiY, std::stoul(density.substr(4))) << label;
        // Stretched rows repeat the stored ones.
        const std::string stored = Decoded("fax.tif");
        // ImageMagick does not stretch, so its output has 30 rows in each case.
        ASSERT_EQ(stored.size(), 40u * 30 * 4);
        int mismatches = 0;
        for (int y = 0; y < file.image.height; ++y)
            for (int x = 0; x < 40; ++x)
            {
                // Maps a picture row to the stored row it repeats. At height 60, rows 0 and 1 come
                // from 0 and rows 58 and 59 from 29; at height 30 each row is its own source.
                const int from = y * 30 / c.height;
                // Red is enough for black and white. The cast matters because char may be signed,
                // in which case a white 255 would read as -1. The first three differences are
                // reported.
                if (PixelAt(file.image, x, y).r != static_cast<BYTE>(stored[(from * 40 + x) * 4]) &&
                    ++mismatches < 4)
                    ADD_FAILURE() << label << " at " << x << "," << y;
            }
    }
}

TEST_F(TiffFile, PagesAreCountedOnceAndChosenBySetPage)
{
    // Every page can be told by its width, 10, 11 or 12, and by its red, 0, 100 or 200.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Shell(std::string(kConvert) + " -size " + std::to_string(10 + i) + "x8 xc:'rgb(" +
                        std::to_string(i * 100) + ",20,30)' " + Quoted("p" + std::to_string(i) + ".tif")),
                  0);
    ASSERT_EQ(Shell("tiffcp " + Quoted("p0.tif") + " " + Quoted("p1.tif") + " " + Quoted("p2.tif") + " " +
                    Quoted("multi.tif")),
              0);
    NImageFileTIF file;
    ASSERT_EQ(file.Load(U16("multi.tif").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(file.GetPageCount(), 3u);
    EXPECT_TRUE(file.IsMultiPage());
    EXPECT_EQ(file.page, 0u);
    EXPECT_EQ(file.image.width, 10);
    // Choosing a page does not decode anything; the next Load does.
    file.SetPage(2);
    EXPECT_EQ(file.page, 2u);
    ASSERT_EQ(file.Load(U16("multi.tif").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(file.image.width, 12);
    EXPECT_EQ(PixelAt(file.image, 0, 0).r, 200);
    // The count is kept from the first Load, even when the file changes.
    file.pageCount = 5;
    file.SetPage(1);
    ASSERT_EQ(file.Load(U16("multi.tif").c_str(), false, false, nullptr), kImageFileNoError);
    // The file still has three pages, so the 5 set by hand shows that this Load did not count
    // again.
    EXPECT_EQ(file.GetPageCount(), 5u);
    EXPECT_EQ(file.image.width, 11);
    file.SetPage(4);
    // Page 4 is within the count of 5 that the object holds, so SetPage accepts it, and the
    // missing directory shows up only when Load looks for it.
    EXPECT_EQ(file.Load(U16("multi.tif").c_str(), false, false, nullptr), kImageFileFormatInvalid);

    NImageFileTIF beyond;
    ASSERT_EQ(beyond.Load(U16("multi.tif").c_str(), false, false, nullptr), kImageFileNoError);
    beyond.SetPage(7);
    // A number past the end is cut to the last page: 7 becomes 2 when there are three pages.
    EXPECT_EQ(beyond.page, 2u);
    NImage target;
    ASSERT_EQ(beyond.Load(U16("multi.tif").c_str(), false, false, &target), kImageFileNoError);
    EXPECT_EQ(target.width, 12);
    // The original size is kept in the object even though the picture went into the target.
    EXPECT_EQ(beyond.originalWidth, 12);
}

// A palette file written by libtiff with the given 16-bit ColorMap entries for indexes 0 and 1.
void WritePaletteFile(const std::string& path, uint16_t first, uint16_t second)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // For 8-bit samples libtiff reads 256 entries from each of the three arrays, whatever indexes
    // the pixels use.
    std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
    // Pixel 0 shows the first value in red, pixel 1 shows the second in green and the first again
    // in blue. This way one file holds both values, and an exchange of channels would be seen.
    red[0] = first;
    green[1] = second;
    blue[1] = first;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    BYTE row[2] = {0, 1};
    TIFFWriteScanline(tiff, row, 0, 0);
    TIFFClose(tiff);
}

TEST_F(TiffFile, ColorMapsBelow256AreEightBitOthersAreScaled)
{
    // Whether the map is 8-bit is decided for the map as a whole. With 200 and 255 the values are
    // taken as they are. One entry of 65535 makes the map 16-bit, so the same 200 falls to 0,
    // while 51400, which is 200 * 257, comes out as 200.
    const struct
    {
        uint16_t first, second;
        int red0, green1, blue1;
    } cases[] = {{200, 255, 200, 255, 200}, {200, 65535, 0, 255, 0}, {51400, 65535, 200, 255, 200}};
    for (const auto& c : cases)
    {
        WritePaletteFile(Path("pal.tif"), c.first, c.second);
        NImageFileTIF file;
        ASSERT_EQ(file.Load(U16("pal.tif").c_str(), false, false, nullptr), kImageFileNoError);
        EXPECT_EQ(file.image.bitCount, 8);
        EXPECT_EQ(PixelAt(file.image, 0, 0).r, c.red0) << c.first;
        EXPECT_EQ(PixelAt(file.image, 1, 0).g, c.green1) << c.second;
        EXPECT_EQ(PixelAt(file.image, 1, 0).b, c.blue1) << c.first;
    }
}

// A picture of the depth with a pattern every depth can hold.
void Draw(NImage& image, int depth, int width = 37, int height = 23)
{
    BYTE palette[768];
    for (int i = 0; i < 256; ++i)
    {
        // The three bytes of an entry differ for nearly every index, so colours in the wrong order
        // do not go unnoticed.
        palette[i * 3] = static_cast<BYTE>(i);
        palette[i * 3 + 1] = static_cast<BYTE>(255 - i);
        palette[i * 3 + 2] = static_cast<BYTE>((i * 37) & 255);
    }
    if (depth == 1)
    {
        palette[0] = palette[1] = palette[2] = 0;
        palette[3] = palette[4] = palette[5] = 255;
    }
    // The 1-bit and 4-bit cases below only set bits with |=, so they rely on the rows being zero
    // after Create. Depths above 8 pass no palette.
    image.Create(width, height, depth, 0, depth <= 8 ? palette : nullptr);
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = image.Row(y);
        for (int x = 0; x < width; ++x)
        {
            switch (depth)
            {
            case 1:
                // Sets a third of the pixels, in diagonals that shift by one from row to row, so a
                // mirrored or displaced row does not match.
                if ((x + y) % 3 == 0)
                    row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                break;
            case 4:
                row[x / 2] |= static_cast<BYTE>(((x + y) & 15) << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[x] = static_cast<BYTE>(x * 5 + y);
                break;
            case 16:
            {
                // Red follows x, green y and blue their sum, each kept to five bits. At width 37
                // red therefore starts again at x = 32.
                const int v = ((x & 31) << 10) | ((y & 31) << 5) | ((x + y) & 31);
                row[x * 2] = static_cast<BYTE>(v);
                row[x * 2 + 1] = static_cast<BYTE>(v >> 8);
                break;
            }
            default:
            {
                const int step = depth / 8;
                // Smooth colours keep JPEG's changes small.
                row[x * step] = static_cast<BYTE>(40 + x * 3);
                row[x * step + 1] = static_cast<BYTE>(200 - y * 4);
                row[x * step + 2] = static_cast<BYTE>(230 - x * 2);
                // At the default width alpha goes from 255 down to 39, so no pixel is fully
                // transparent and each one's colour can be compared.
                if (depth == 32)
                    row[x * 4 + 3] = static_cast<BYTE>(255 - x * 6);
            }
            }
        }
    }
    // The two densities differ so that an exchange of horizontal and vertical would show.
    image.dpiX = 150;
    image.dpiY = 75;
}

struct Fields
{
    uint16_t compression = 0, photometric = 0, samples = 0, bits = 0;
    // TIFFGetField leaves the variable alone when the tag is absent, so 99 means that nothing was
    // stored and differs from a stored 0.
    uint32_t subfileType = 99;
    bool pageNumber = false;
    uint16_t page = 0, total = 0;
    std::string pageName;
    int directories = 0;
    float xResolution = 0;
};

Fields FieldsOf(const std::string& path, int directory = 0)
{
    Fields f;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    // A file that cannot be opened gives the initial values, and its directory count of 0 then
    // fails the callers' checks.
    if (!tiff)
        return f;
    f.directories = TIFFNumberOfDirectories(tiff);
    TIFFSetDirectory(tiff, static_cast<tdir_t>(directory));
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &f.photometric);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &f.subfileType);
    f.pageNumber = TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &f.page, &f.total) == 1;
    const char* name = nullptr;
    // libtiff owns the text, so it is copied before TIFFClose releases it.
    if (TIFFGetField(tiff, TIFFTAG_PAGENAME, &name) == 1 && name)
        f.pageName = name;
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &f.xResolution);
    TIFFClose(tiff);
    return f;
}

TEST_F(TiffFile, WrittenFilesAreAcceptedByTiffinfoAndReadBackByImageMagickAndUs)
{
    // The option is a wish that depends on the depth. 0 is none, 1 PackBits and 2 Deflate at the
    // depths listed. 3 gives Group 4 for 1 bit and Deflate otherwise; 4 gives JPEG for 16 and 24
    // bits and Deflate otherwise; the unknown 9 gives Deflate. JPEG has a wider tolerance at 16
    // bits, where the pattern jumps from pixel to pixel.
    const struct
    {
        int depth;
        int option;
        uint16_t compression;
        int tolerance;
    } cases[] = {
        {1, 0, COMPRESSION_NONE, 0},      {1, 1, COMPRESSION_PACKBITS, 0}, {1, 2, COMPRESSION_DEFLATE, 0},
        {1, 3, COMPRESSION_CCITTFAX4, 0}, {1, 4, COMPRESSION_DEFLATE, 0},  {4, 0, COMPRESSION_NONE, 0},
        {4, 4, COMPRESSION_DEFLATE, 0},   {4, 3, COMPRESSION_DEFLATE, 0},  {8, 1, COMPRESSION_PACKBITS, 0},
        {8, 2, COMPRESSION_DEFLATE, 0},   {8, 9, COMPRESSION_DEFLATE, 0},  {16, 2, COMPRESSION_DEFLATE, 0},
        {16, 4, COMPRESSION_JPEG, 16},    {24, 0, COMPRESSION_NONE, 0},    {24, 1, COMPRESSION_PACKBITS, 0},
        {24, 2, COMPRESSION_DEFLATE, 0},  {24, 3, COMPRESSION_DEFLATE, 0}, {24, 4, COMPRESSION_JPEG, 6},
        {32, 2, COMPRESSION_DEFLATE, 0},  {32, 4, COMPRESSION_DEFLATE, 0}, {32, 1, COMPRESSION_PACKBITS, 0},
    };
    for (const auto& c : cases)
    {
        const std::string label = std::to_string(c.depth) + " bits, option " + std::to_string(c.option);
        NImage picture;
        Draw(picture, c.depth);
        NImageFileTIF writer;
        writer.saveOptions.tiffCompression = c.option;
        ASSERT_EQ(writer.Save(U16("out.tif").c_str(), &picture, nullptr), kImageFileNoError) << label;
        const std::string info = RunCommand("tiffinfo " + Quoted("out.tif") + " 2>&1");
        // Without their first letter the words match with a capital as well as without.
        EXPECT_EQ(info.find("rror"), std::string::npos) << label << "\n" << info;
        EXPECT_EQ(info.find("arning"), std::string::npos) << label << "\n" << info;

        const Fields f = FieldsOf(Path("out.tif"));
        EXPECT_EQ(f.compression, c.compression) << label;
        EXPECT_EQ(f.photometric, c.depth <= 8 ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB) << label;
        // Sixteen-bit pictures are written as three samples of 8 bits, like 24-bit ones, since the
        // file form has no packed 5-5-5 pixel.
        EXPECT_EQ(f.samples, c.depth <= 8 ? 1 : c.depth == 32 ? 4 : 3) << label;
        EXPECT_EQ(f.bits, c.depth <= 8 ? c.depth : 8) << label;
        EXPECT_EQ(f.subfileType, 0u) << label;
        // A single page carries neither a page number nor a page name; those belong to the
        // multi-page road.
        EXPECT_FALSE(f.pageNumber) << label;
        EXPECT_TRUE(f.pageName.empty()) << label;
        EXPECT_EQ(f.directories, 1) << label;
        EXPECT_FLOAT_EQ(f.xResolution, 150) << label;

        // ImageMagick sees the picture's colours (straight alpha, palette at full scale, red first).
        const std::string decoded = Decoded("out.tif");
        ASSERT_EQ(decoded.size(), size_t(picture.width) * picture.height * 4) << label;
        NImageFileTIF reader;
        ASSERT_EQ(reader.Load(U16("out.tif").c_str(), false, false, nullptr), kImageFileNoError) << label;
        EXPECT_EQ(reader.image.dpiX, 150u) << label;
        EXPECT_EQ(reader.image.dpiY, 75u) << label;
        int mismatches = 0;
        for (int y = 0; y < picture.height && mismatches < 4; ++y)
            for (int x = 0; x < picture.width && mismatches < 4; ++x)
            {
                // Both readings are held against the drawn picture, not against each other, so an
                // error that the writer and our reader share would still differ from ImageMagick's
                // result.
                const Rgba want = PixelAt(picture, x, y);
                const BYTE* e =
                    reinterpret_cast<const BYTE*>(decoded.data()) + (size_t(y) * picture.width + x) * 4;
                const Rgba ours = PixelAt(reader.image, x, y);
                const int t = c.tolerance;
                const bool imageMagickSame = std::abs(want.r - e[0]) <= t && std::abs(want.g - e[1]) <= t &&
                                             std::abs(want.b - e[2]) <= t && std::abs(want.a - e[3]) <= t;
                const bool oursSame = std::abs(want.r - ours.r) <= t && std::abs(want.g - ours.g) <= t &&
                                      std::abs(want.b - ours.b) <= t && std::abs(want.a - ours.a) <= t;
                if (!imageMagickSame || !oursSame)
                {
                    ++mismatches;
                    ADD_FAILURE() << label << " at " << x << "," << y << ": drawn " << want.r << " " << want.g
                                  << " " << want.b << " " << want.a << ", ImageMagick " << int(e[0]) << " "
                                  << int(e[1]) << " " << int(e[2]) << " " << int(e[3]) << ", read back "
                                  << ours.r << " " << ours.g << " " << ours.b << " " << ours.a;
                }
            }
    }
}

TEST_F(TiffFile, MultiPageFilesNumberAndNameTheirPages)
{
    NImageFileTIF writer;
    // The order of calls is Begin, then for each page the three write fields followed by AddPage,
    // then End. The fields are read for the page being added, so they are set again each time.
    ASSERT_EQ(writer.BeginMultiPage(U16("pages.tif").c_str(), nullptr), kImageFileNoError);
    const int depths[] = {24, 8, 1};
    for (int i = 0; i < 3; ++i)
    {
        NImage page;
        Draw(page, depths[i], 20 + i, 10);
        // Counts from 1, and this number goes unchanged into the page number tag and into the name
        // "Page 1".
        writer.writePageIndex = i + 1;
        writer.writePageCount = 3;
        // The same numbers as in the save options: 3 gives Group 4 for the 1-bit page, 2 gives
        // Deflate for the others.
        writer.writeCompression = i == 2 ? 3 : 2;
        ASSERT_EQ(writer.AddPage(&page), kImageFileNoError) << i;
    }
    EXPECT_FALSE(fs::exists(Path("pages.tif"))) << "the file appears only when complete";
    ASSERT_EQ(writer.EndMultiPage(), kImageFileNoError);
    const std::string info = RunCommand("tiffinfo " + Quoted("pages.tif") + " 2>&1");
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    for (int i = 0; i < 3; ++i)
    {
        const Fields f = FieldsOf(Path("pages.tif"), i);
        EXPECT_EQ(f.directories, 3);
        EXPECT_EQ(f.subfileType, uint32_t(FILETYPE_PAGE)) << i;
        EXPECT_TRUE(f.pageNumber) << i;
        EXPECT_EQ(f.page, i + 1) << i;
        EXPECT_EQ(f.total, 3) << i;
        EXPECT_EQ(f.pageName, "Page " + std::to_string(i + 1)) << i;
        EXPECT_EQ(f.compression, i == 2 ? COMPRESSION_CCITTFAX4 : COMPRESSION_DEFLATE) << i;
    }
    NImageFileTIF reader;
    ASSERT_EQ(reader.Load(U16("pages.tif").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(reader.GetPageCount(), 3u);
    reader.SetPage(2);
    ASSERT_EQ(reader.Load(U16("pages.tif").c_str(), false, false, nullptr), kImageFileNoError);
    // The last page was drawn 20 + 2 pixels wide with 1 bit.
    EXPECT_EQ(reader.image.width, 22);
    EXPECT_EQ(reader.image.bitCount, 1);
}

TEST_F(TiffFile, WritingFailuresAreReportedAndLeaveTheOldFile)
{
    NImage picture;
    // Uncompressed this is 300 * 3 * 300 = 270000 bytes, well over the limit of 65536 set below,
    // so writing must run into it.
    Draw(picture, 24, 300, 300);
    NImageFileTIF file;
    NImage invalid;
    EXPECT_EQ(file.Save(U16("x.tif").c_str(), &invalid, nullptr), kImageFileImageNotValid);
    EXPECT_EQ(file.Save(U16("missing/x.tif").c_str(), &picture, nullptr), kImageFileFailedOpenWrite);
    EXPECT_EQ(file.BeginMultiPage(U16("missing/x.tif").c_str(), nullptr), kImageFileFailedOpenWrite);
    // After a failed Begin the later calls report the failure as well instead of starting a file
    // of their own; the fresh object below shows the same for a page without Begin.
    EXPECT_EQ(file.AddPage(&picture), kImageFileFailedOpenWrite);
    EXPECT_EQ(file.EndMultiPage(), kImageFileFailedOpenWrite);
    NImageFileTIF fresh;
    EXPECT_EQ(fresh.AddPage(&picture), kImageFileFailedOpenWrite);

    // A file size limit makes the rows' writes fail part way.
    WriteBytes(Path("old.tif"), "old contents");
    // Declared outside the block so that the checks run when the limit object is gone.
    NImageFileResult single, first, second, end;
    {
        tvqtest::FileSizeLimit limit(64 * 1024);
        // No compression, because a smaller file might fit under the limit.
        file.saveOptions.tiffCompression = 0;
        single = file.Save(U16("old.tif").c_str(), &picture, nullptr);
        ASSERT_EQ(file.BeginMultiPage(U16("old.tif").c_str(), nullptr), kImageFileNoError);
        file.writePageCount = 2;
        file.writeCompression = 0;
        file.writePageIndex = 1;
        first = file.AddPage(&picture);
        file.writePageIndex = 2;
        second = file.AddPage(&picture);
        end = file.EndMultiPage();
    }
    EXPECT_EQ(single, kImageFileFailedOpenWrite);
    // Which page reports the failure depends on when the data reaches the disk, so either will do.
    // The end must fail in both cases.
    EXPECT_TRUE(first != kImageFileNoError || second != kImageFileNoError);
    EXPECT_EQ(end, kImageFileFailedOpenWrite);
    EXPECT_EQ(ReadBytes(Path("old.tif")), "old contents");
    // An unfinished temporary file in the folder would be found here; the old file is to be the
    // only entry.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "old.tif") << "left behind: " << entry.path();
}

TEST_F(TiffFile, LargePicturesAreReducedWithinTheLimit)
{
    // At 24 bits the picture takes 1024 * 3 * 512 = 1572864 bytes. With a limit of 1 it is reduced
    // to 1013 x 506, with a limit of 2 it keeps its size.
    WritePam("big.pam", 1024, 512);
    ASSERT_EQ(Shell(std::string(kConvert) + " " + Quoted("big.pam") + " -compress LZW " + Quoted("big.tif")),
              0);
    const struct
    {
        uint32_t limit;
        int width, height;
    } cases[] = {{1, 1013, 506}, {2, 1024, 512}};
    for (const auto& c : cases)
    {
        NImageFileTIF::SetLargeImageLimit(c.limit);
        NImageFileTIF file;
        ASSERT_EQ(file.Load(U16("big.tif").c_str(), false, false, nullptr), kImageFileNoError);
        EXPECT_EQ(file.image.width, c.width) << c.limit;
        EXPECT_EQ(file.image.height, c.height) << c.limit;
        EXPECT_EQ(file.image.bitCount, 24) << c.limit;
        // Nearest pixels: the corners keep their colours.
        const Rgba corner = PixelAt(file.image, file.image.width - 1, file.image.height - 1);
        // Reduction may take the last column from one of the last three, whose reds are 238, 244
        // and 250 after wrapping. Green must come from the very last row: 511 * 8 = 4088 leaves
        // 248.
        EXPECT_GE(corner.r, (1021 * 6) & 255);
        EXPECT_LE(corner.r, (1023 * 6) & 255);
        EXPECT_EQ(corner.g, (511 * 8) & 255);
        EXPECT_EQ(corner.b, 220);
    }
    NImageFileTIF::SetLargeImageLimit(1);
    WritePam("wide.pam", 2048, 1024);
    ASSERT_EQ(
        Shell(std::string(kConvert) + " " + Quoted("wide.pam") + " -compress Zip " + Quoted("wide.tif")), 0);
    NImageFileTIF file;
    ASSERT_EQ(file.Load(U16("wide.tif").c_str(), false, false, nullptr), kImageFileNoError);
    // The size in memory, with each row rounded up to whole groups of 4 bytes. The shift below
    // drops the fraction, so results under 2 MiB pass for a limit of 1.
    const uint64_t dib = uint64_t((file.image.width * 24 + 31) / 32 * 4) * file.image.height;
    EXPECT_LE(dib >> 20, 1u);
    // The full picture takes 6 MiB. More than half the width must remain, so plain halving would
    // not do, and the ratio of 2 to 1 must hold in whole numbers.
    EXPECT_GT(file.image.width, 2048 / 2);
    EXPECT_EQ(file.image.width * 1024 / 2048, file.image.height);
}

TEST_F(TiffFile, CameraTagsOfTheFileBecomeItsExifBlock)
{
    NImageFileTIF::RegisterShellPropertyReader();
    WritePam("base.pam");
    ASSERT_EQ(Shell(std::string(kConvert) + " " + Quoted("base.pam") + " " + Quoted("camera.tif")), 0);
    // Only this test needs exiftool, so its absence skips this one and not the whole fixture.
    if (Shell("command -v exiftool") != 0)
        GTEST_SKIP() << "exiftool is not installed";
    ASSERT_EQ(
        Shell("exiftool -overwrite_original -Make=Tolib -Model='Test Camera' '-DateTimeOriginal=2021:05:06 "
              "07:08:09' -ImageDescription='A description' '-ModifyDate=2022:01:02 03:04:05' -Artist='Ann "
              "Example' -ExposureTime=1/250 -FNumber=2.8 -ISO=200 -GPSLatitude=48.5 -GPSLatitudeRef=N "
              "-GPSLongitude=11.25 -GPSLongitudeRef=E " +
              Quoted("camera.tif")),
        0);
    NImageFileTIF file;
    ASSERT_EQ(file.Load(U16("camera.tif").c_str(), false, false, nullptr), kImageFileNoError);
    ASSERT_TRUE(file.metadata.exif.present);
    EXPECT_EQ(Utf16ToUtf8(U16View(file.metadata.comment)), "A description");
    EXPECT_EQ(Utf16ToUtf8(U16View(file.metadata.artist)), "Ann Example");
    EXPECT_EQ(Utf16ToUtf8(U16View(file.metadata.dateTime)), "2022:01:02 03:04:05");
    NString text;
    // The first argument selects the directory: 0 has the maker and model, 2 the exposure data and
    // 3 the position. The second is the tag number, here 271 for the maker.
    ASSERT_TRUE(file.metadata.exif.GetTagText(0, 271, text));
    EXPECT_EQ(Utf16ToUtf8(U16View(text)), "Tolib");
    ASSERT_TRUE(file.metadata.exif.GetTagText(0, 272, text));
    EXPECT_EQ(Utf16ToUtf8(U16View(text)), "Test Camera");
    ASSERT_TRUE(file.metadata.exif.GetTagText(2, 36867, text));
    EXPECT_EQ(Utf16ToUtf8(U16View(text)), "2021:05:06 07:08:09");
    // A position is stored as degrees, minutes and seconds. 48.5 degrees is 48, 30 and 0, and
    // reading the tag as one number gives the first part, 48.
    double latitude = 0;
    ASSERT_TRUE(file.metadata.exif.GetTagRational(latitude, 3, 2));
    EXPECT_DOUBLE_EQ(latitude, 48);
    ASSERT_TRUE(file.metadata.exif.GetTagText(3, 1, text));
    EXPECT_EQ(Utf16ToUtf8(U16View(text)), "N");

    // Both copies through the table, by libtiff's own directory.
    TIFF* tiff = TIFFOpen(Path("camera.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    NExifBlock exif;
    // The block needs this empty start before tags can be copied into it.
    ASSERT_TRUE(exif.CreateEmpty());
    // Copies from whichever directory the handle has current, here the main one. The result counts
    // the copied tags.
    EXPECT_GE(NImageFileTIF::CopyTagsToExif(tiff, exif, 0), 3);
    uint64_t offset = 0;
    // The offset has to be fetched while the main directory is current. The next call then makes
    // the EXIF directory current, and the copy with 2 reads from that.
    ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_EXIFIFD, &offset), 1);
    ASSERT_TRUE(TIFFReadEXIFDirectory(tiff, offset));
    EXPECT_GE(NImageFileTIF::CopyTagsToExif(tiff, exif, 2), 4);
    TIFFClose(tiff);
    double value = 0;
    ASSERT_TRUE(exif.GetTagRational(value, 2, 33434));
    // 1/250 is 0.004; the small tolerance allows for the stored fraction.
    EXPECT_NEAR(value, 0.004, 1e-6);
    ASSERT_TRUE(exif.GetTagRational(value, 2, 33437));
    EXPECT_NEAR(value, 2.8, 1e-6);
    int iso = 0;
    ASSERT_TRUE(exif.GetTagInt(2, 34855, iso));
    EXPECT_EQ(iso, 200);
    NImage picture;
    Draw(picture, 24);
    TIFF* out = TIFFOpen(Path("copied.tif").c_str(), "w");
    ASSERT_NE(out, nullptr);
    NImageFileTIF writer;
    // The tags are set while the new directory is still being built, so they go out together with
    // the page when TIFFClose writes it.
    EXPECT_GE(NImageFileTIF::CopyExifToTags(out, exif, 0), 3);
    ASSERT_EQ(writer.WritePage(out, picture, 0, 1, nullptr), kImageFileNoError);
    TIFFClose(out);
    const std::string make = RunCommand("tiffinfo " + Quoted("copied.tif") + " 2>&1");
    EXPECT_NE(make.find("Make: Tolib"), std::string::npos) << make;
    EXPECT_NE(make.find("Model: Test Camera"), std::string::npos) << make;

    // The EXIF directory's values written into a custom directory of a new file, as exiftool reads
    // them back.
    out = TIFFOpen(Path("exif.tif").c_str(), "w");
    ASSERT_NE(out, nullptr);
    // A placeholder that makes room for the entry in the main directory. The true offset is known
    // only after the EXIF directory has been written, and replaces it at the end.
    TIFFSetField(out, TIFFTAG_EXIFIFD, uint64_t(0));
    ASSERT_EQ(writer.WritePage(out, picture, 0, 1, nullptr), kImageFileNoError);
    // The main directory must be on disk first, because creating the EXIF directory replaces the
    // one the handle is working on.
    ASSERT_TRUE(TIFFWriteDirectory(out));
    // Unlike most libtiff calls this one returns 0 for success.
    ASSERT_TRUE(TIFFCreateEXIFDirectory(out) == 0);
    EXPECT_GE(NImageFileTIF::CopyExifToTags(out, exif, 2), 4);
    uint64_t exifOffset = 0;
    ASSERT_TRUE(TIFFWriteCustomDirectory(out, &exifOffset));
    // Back to the main directory to put the offset in; TIFFClose then writes the changed
    // directory.
    ASSERT_TRUE(TIFFSetDirectory(out, 0));
    TIFFSetField(out, TIFFTAG_EXIFIFD, exifOffset);
    TIFFClose(out);
    const std::string values = RunCommand("exiftool -s -ExposureTime -FNumber -ISO -DateTimeOriginal " +
                                          Quoted("exif.tif") + " 2>&1");
    // The search text includes the padding that exiftool puts between name and value, so the
    // number of spaces matters.
    EXPECT_NE(values.find("ExposureTime                    : 1/250"), std::string::npos) << values;
    EXPECT_NE(values.find("FNumber                         : 2.8"), std::string::npos) << values;
    EXPECT_NE(values.find("ISO                             : 200"), std::string::npos) << values;
    EXPECT_NE(values.find("2021:05:06 07:08:09"), std::string::npos) << values;
}

TEST_F(TiffFile, HostileFilesGiveErrorsNeverCrashes)
{
    WritePam("base.pam", 40, 30);
    ASSERT_EQ(Shell(std::string(kConvert) + " " + Quoted("base.pam") + " -compress LZW " + Quoted("lzw.tif")),
              0);
    ASSERT_EQ(Shell("tiffcp -t -w 16 -l 16 -c zip " + Quoted("lzw.tif") + " " + Quoted("tiled.tif")), 0);
    NImage picture;
    Draw(picture, 8);
    NImageFileTIF writer;
    ASSERT_EQ(writer.Save(U16("palette.tif").c_str(), &picture, nullptr), kImageFileNoError);

    // Three ways of storing the data: LZW strips, Deflate tiles and a palette file from our own
    // writer.
    for (const char* name : {"lzw.tif", "tiled.tif", "palette.tif"})
    {
        const std::string whole = ReadBytes(Path(name));
        NImageFileTIF full;
        // The reference is decoded from memory, the cut files from disk, so a successful cut also
        // shows that both roads give the same pixels.
        ASSERT_EQ(full.LoadFromMemory(reinterpret_cast<const BYTE*>(whole.data()), whole.size(), nullptr),
                  kImageFileNoError);
        // Cut anywhere, a file gives an error or, when only unused bytes went, the whole picture.
        for (size_t length = 0; length < whole.size(); length += 1 + length / 16)
        {
            // Every length up to 16 is tried, which covers the header, and then the steps grow
            // with the length: from 160 the next is 171. This keeps the number of loads small.
            const std::string cut = whole.substr(0, length);
            WriteBytes(Path("cut.tif"), cut);
            NImageFileTIF file;
            const NImageFileResult result = file.Load(U16("cut.tif").c_str(), false, false, nullptr);
            if (result != kImageFileNoError)
                continue;
            ASSERT_EQ(file.image.width, full.image.width) << name << " cut at " << length;
            ASSERT_EQ(file.image.height, full.image.height) << name << " cut at " << length;
            EXPECT_EQ(
                std::memcmp(file.image.pixels, full.image.pixels, full.image.stride * full.image.height), 0)
                << name << " cut at " << length;
        }
    }

    // Patched directories: huge sizes, strips beyond the end, a directory that points at itself.
    TIFF* tiff = TIFFOpen(Path("small.tif").c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
    // A row as wide as the picture, one byte per pixel. The four rows share one strip, so the
    // directory has a single offset and a single byte count to patch.
    BYTE row[4] = {1, 2, 3, 4};
    for (uint32_t y = 0; y < 4; ++y)
        TIFFWriteScanline(tiff, row, y, 0);
    TIFFClose(tiff);
    const std::string small = ReadBytes(Path("small.tif"));
    ASSERT_GT(small.size(), 30u);
    // The directory of a little-endian classic TIFF: its entries, 12 bytes each.
    uint32_t ifd;
    // Bytes 4 to 7 of the header hold the offset of the first directory, which starts with a
    // 2-byte count of its entries. memcpy is used because these positions need not be aligned.
    std::memcpy(&ifd, small.data() + 4, 4);
    uint16_t entries;
    std::memcpy(&entries, small.data() + ifd, 2);
    // Takes its bytes by value, so the original stays as it was and calls can be nested to change
    // several tags. The directory position comes from the small file, which holds because patching
    // never moves anything. A tag that is not there leaves the bytes unchanged.
    auto patch = [&](std::string bytes, uint16_t tag, uint32_t value)
    {
        for (uint16_t i = 0; i < entries; ++i)
        {
            // An entry has its tag at 0, its type at 2, its count at 4 and its value at 8.
            char* entry = bytes.data() + ifd + 2 + 12 * i;
            uint16_t t;
            std::memcpy(&t, entry, 2);
            if (t != tag)
                continue;
            uint16_t type;
            std::memcpy(&type, entry + 2, 2);
            // A SHORT uses only the first two bytes of the value field, so the low 16 bits of the
            // value are stored and the other two bytes stay.
            if (type == TIFF_SHORT)
            {
                const uint16_t v = static_cast<uint16_t>(value);
                std::memcpy(entry + 8, &v, 2);
            }
            else
                std::memcpy(entry + 8, &value, 4);
        }
        return bytes;
    };
    auto patched = [&](uint16_t tag, uint32_t value) { return patch(small, tag, value); };
    std::string loop = small;
    const uint32_t self = ifd;
    // The four bytes after the last entry give the offset of the next directory. Here they lead
    // back to the same one, so counting pages without a memory of visited directories would not
    // end.
    std::memcpy(loop.data() + ifd + 2 + 12 * entries, &self, 4);
    const struct
    {
        const char* label;
        std::string bytes;
    } hostile[] = {
        {"width 2^31", patched(TIFFTAG_IMAGEWIDTH, 0x80000000u)},
        {"huge both", patch(patched(TIFFTAG_IMAGEWIDTH, 1000000), TIFFTAG_IMAGELENGTH, 1000000)},
        {"width 0", patched(TIFFTAG_IMAGEWIDTH, 0)},
        {"strip beyond the end", patched(TIFFTAG_STRIPOFFSETS, 0x7FFFFFF0u)},
        {"many samples", patch(patch(patched(TIFFTAG_IMAGEWIDTH, 1000), TIFFTAG_IMAGELENGTH, 1000),
                               TIFFTAG_SAMPLESPERPIXEL, 1000)},
        {"wide samples", patch(patch(patched(TIFFTAG_IMAGEWIDTH, 3000), TIFFTAG_SAMPLESPERPIXEL, 3000),
                               TIFFTAG_BITSPERSAMPLE, 32)},
        {"bits 0", patched(TIFFTAG_BITSPERSAMPLE, 0)},
        {"samples 9", patched(TIFFTAG_SAMPLESPERPIXEL, 9)},
        {"compression 7", patched(TIFFTAG_COMPRESSION, 7)},
        {"directory loop", loop},
    };
    for (const auto& h : hostile)
    {
        WriteBytes(Path("hostile.tif"), h.bytes);
        NImageFileTIF file;
        const NImageFileResult result = file.Load(U16("hostile.tif").c_str(), false, false, nullptr);
        // The directory itself is sound, so only the count matters: it must stop at the one page.
        if (std::string(h.label) == "directory loop")
        {
            EXPECT_EQ(file.GetPageCount(), 1u);
            continue;
        }
        EXPECT_NE(result, kImageFileNoError) << h.label;
        NImageFileTIF memory;
        EXPECT_NE(
            memory.LoadFromMemory(reinterpret_cast<const BYTE*>(h.bytes.data()), h.bytes.size(), nullptr),
            kImageFileNoError)
            << h.label;
    }

    // Damage that leaves samples readable gives a picture: a strip length beyond the end (the
    // samples needed are there), an unknown interpretation (a black palette), a height beyond the
    // strips the directory has (the rows of its one strip, black below) and a depth whose rows
    // need more bytes than the strip declares (libtiff reads on into the file).
    for (const std::string& bytes :
         {patched(TIFFTAG_STRIPBYTECOUNTS, 0x7FFFFFF0u), patched(TIFFTAG_PHOTOMETRIC, 99),
          patched(TIFFTAG_IMAGELENGTH, 10240), patched(TIFFTAG_BITSPERSAMPLE, 13)})
    {
        // One width is expected for the four files, since none of the patches touches it.
        NImageFileTIF file;
        EXPECT_EQ(file.LoadFromMemory(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), nullptr),
                  kImageFileNoError);
        EXPECT_EQ(file.image.width, 4);
    }

    NImageFileTIF missing;
    // Three kinds of failure are kept apart: no file, a file with another signature, and one that
    // is shorter than a TIFF header. The object is used again after each failure.
    EXPECT_EQ(missing.Load(U16("none.tif").c_str(), false, false, nullptr), kImageFileFailedOpenRead);
    WriteBytes(Path("png.tif"), "\x89PNG\r\n\x1a\n0000000000000");
    EXPECT_EQ(missing.Load(U16("png.tif").c_str(), false, false, nullptr), kImageFileFormatWrongId);
    EXPECT_EQ(missing.LoadFromMemory(reinterpret_cast<const BYTE*>("II*"), 3, nullptr),
              kImageFileFormatWrongId);
}
} // namespace

namespace
{
// A 16 x 4 file written by libtiff with the given layout; sample values climb along each row.
void WriteLayout(const std::string& path, uint16_t bits, uint16_t samples, uint16_t photometric,
                 uint16_t sampleFormat = SAMPLEFORMAT_UINT, bool uniform = false)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const uint32_t width = 16, height = 4;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // An extra sample has to be declared, or a reader cannot know what it means. Here the second
    // sample of grey and the fourth of RGB are straight alpha; four samples of CMYK are all colour
    // and need none.
    if ((photometric == PHOTOMETRIC_MINISBLACK && samples == 2) ||
        (photometric == PHOTOMETRIC_RGB && samples == 4))
    {
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (photometric == PHOTOMETRIC_PALETTE)
    {
        // One entry for each value a sample can take. At 2 bits red is 0, 21845, 43690 and 65535,
        // green runs the other way and blue is constant.
        const size_t entries = size_t(1) << bits;
        std::vector<uint16_t> red(entries), green(entries), blue(entries);
        for (size_t i = 0; i < entries; ++i)
        {
            red[i] = static_cast<uint16_t>(i * 65535 / (entries - 1));
            green[i] = static_cast<uint16_t>(65535 - red[i]);
            blue[i] = 30000;
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    const size_t rowBits = size_t(width) * samples * bits;
    // Rounded up to whole bytes: sixteen 12-bit samples need 192 bits, which is 24 bytes.
    std::vector<BYTE> row((rowBits + 7) / 8);
    for (uint32_t y = 0; y < height; ++y)
    {
        std::fill(row.begin(), row.end(), 0);
        for (uint32_t x = 0; x < width; ++x)
            for (uint16_t s = 0; s < samples; ++s)
            {
                const size_t at = (size_t(x) * samples + s) * bits;
                // A shift by 64 is undefined for a 64-bit type, so that width gets its largest
                // value directly.
                const uint64_t top = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
                // Sixteen even steps from 0 to the largest value: with 12 bits a step is 4095 / 15
                // = 273. Row and sample shift the start, so neighbouring rows and channels differ.
                // A uniform file has a third of the range everywhere.
                const uint64_t value = uniform ? top / 3 : top * ((x + y + s * 5) % 16) / 15;
                if (bits % 8 == 0)
                    std::memcpy(row.data() + at / 8, &value, bits / 8); // little-endian host
                else
                    for (int b = 0; b < bits; ++b)
                        if ((value >> (bits - 1 - b)) & 1)
                            row[(at + b) / 8] |= static_cast<BYTE>(0x80 >> ((at + b) % 8));
            }
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}
} // namespace

TEST_F(TiffFile, UnusualLayoutsAreConvertedCorrectlyOrRefused)
{
    // Layouts that are not converted must be refused with a decode error instead of giving a wrong
    // picture: RGB with 4 or with 64 bits per sample. The others are compared with ImageMagick.
    const struct
    {
        const char* label;
        uint16_t bits, samples, photometric;
        NImageFileResult result;
        int tolerance;
    } cases[] = {
        {"grey 2", 2, 1, PHOTOMETRIC_MINISBLACK, kImageFileNoError, 0},
        {"palette 2", 2, 1, PHOTOMETRIC_PALETTE, kImageFileNoError, 1},
        {"grey 6", 6, 1, PHOTOMETRIC_MINISBLACK, kImageFileNoError, 1},
        {"grey 12", 12, 1, PHOTOMETRIC_MINISBLACK, kImageFileNoError, 1},
        {"cmyk 16", 16, 4, PHOTOMETRIC_SEPARATED, kImageFileNoError, 2},
        {"grey 32", 32, 1, PHOTOMETRIC_MINISBLACK, kImageFileNoError, 1},
        {"grey alpha 16", 16, 2, PHOTOMETRIC_MINISBLACK, kImageFileNoError, 1},
        {"rgb 4", 4, 3, PHOTOMETRIC_RGB, kImageFileImageDecodeFailed, 0},
        {"rgba 16", 16, 4, PHOTOMETRIC_RGB, kImageFileNoError, 1},
        {"rgb 64", 64, 3, PHOTOMETRIC_RGB, kImageFileImageDecodeFailed, 0},
    };
    for (const auto& c : cases)
    {
        WriteLayout(Path("layout.tif"), c.bits, c.samples, c.photometric);
        NImageFileTIF file;
        const NImageFileResult result = file.Load(U16("layout.tif").c_str(), false, false, nullptr);
        ASSERT_EQ(result, c.result) << c.label;
        if (result == kImageFileNoError)
            ExpectSameAsImageMagick(file.image, "layout.tif", c.tolerance, c.samples == 4, c.label);
    }
    // ImageMagick takes 12-bit min-is-white as min-is-black; it is the inverse.
    NImageFileTIF blackIsZero;
    WriteLayout(Path("black.tif"), 12, 1, PHOTOMETRIC_MINISBLACK);
    ASSERT_EQ(blackIsZero.Load(U16("black.tif").c_str(), false, false, nullptr), kImageFileNoError);
    NImageFileTIF whiteIsZero;
    // The stored samples are the same as in the black file; only the declared meaning differs.
    // Each pair of pixels must therefore add up to 255.
    WriteLayout(Path("white.tif"), 12, 1, PHOTOMETRIC_MINISWHITE);
    ASSERT_EQ(whiteIsZero.Load(U16("white.tif").c_str(), false, false, nullptr), kImageFileNoError);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(PixelAt(whiteIsZero.image, x, y).r, 255 - PixelAt(blackIsZero.image, x, y).r) << x << "," << y;
}

TEST_F(TiffFile, ThirtyTwoBitIntegerSamplesAreStretchedAndFloatsAreNot)
{
    // Integers of any range: each channel from its 2nd to its 98th percentile, then brightened.
    WriteLayout(Path("int.tif"), 32, 3, PHOTOMETRIC_RGB);
    NImageFileTIF integers;
    ASSERT_EQ(integers.Load(U16("int.tif").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(integers.image.bitCount, 24);
    EXPECT_EQ(PixelAt(integers.image, 0, 0).r, 0);
    EXPECT_EQ(PixelAt(integers.image, 15, 0).r, 255);
    int previous = -1;
    for (int x = 0; x < 16; ++x)
    {
        const int red = PixelAt(integers.image, x, 0).r;
        // Stretching and brightening may make neighbours equal but must not reverse their order.
        EXPECT_GE(red, previous) << x;
        previous = red;
    }
    // One value throughout has no range: it keeps its place on the 32-bit scale, the same everywhere.
    WriteLayout(Path("uniform.tif"), 32, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, true);
    NImageFileTIF uniform;
    ASSERT_EQ(uniform.Load(U16("uniform.tif").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(uniform.image.bitCount, 32);
    const Rgba first = PixelAt(uniform.image, 0, 0);
    // The stored alpha is a third of its range too, yet the picture is to be opaque.
    EXPECT_EQ(first.a, 255);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(PixelAt(uniform.image, x, 3).g, first.g) << x;
}

TEST_F(TiffFile, OrientationIsAppliedOnceWithTheExifOrientationOnBothRoads)
{
    NImageFileTIF::RegisterShellPropertyReader();
    // The sides differ and no two pixels are alike, so each of the eight orientations gives a
    // different picture and none can pass for another.
    WritePam("base.pam", 7, 4);
    for (const char* kind : {"rgb", "grey"})
        for (int orientation = 1; orientation <= 8; ++orientation)
        {
            const std::string label = std::string(kind) + " orientation " + std::to_string(orientation);
            const std::string grey = std::string(kind) == "grey" ? " -colorspace Gray -depth 8" : "";
            const std::string stored = std::string(kind) + std::to_string(orientation) + ".tif";
            ASSERT_EQ(Shell(std::string(kConvert) + " " + Quoted("base.pam") + grey + " " + Quoted(stored)),
                      0);
            // Tag 274 is the orientation. It is changed in place, so the stored pixels stay as
            // they were.
            ASSERT_EQ(Shell("tiffset -s 274 " + std::to_string(orientation) + " " + Quoted(stored)), 0)
                << label;
            ASSERT_EQ(Shell(std::string(kConvert) + " " + Quoted(stored) + " -auto-orient " +
                            Quoted("upright.tif")),
                      0);

            // Without the option the pixels stay as they lie in the file, whatever the tag says.
            NImageFileTIF asStored;
            ASSERT_EQ(asStored.Load(U16(stored).c_str(), false, false, nullptr), kImageFileNoError) << label;
            EXPECT_EQ(asStored.image.width, 7) << label;
            ExpectSameAsImageMagick(asStored.image, stored, 0, false, label + " as stored");
            NImageFileTIF turned;
            turned.loadOptions.autoRotate = 1;
            ASSERT_EQ(turned.Load(U16(stored).c_str(), false, false, nullptr), kImageFileNoError) << label;
            // Orientations 5 to 8 include a quarter turn, so width and height change places: 7 x 4
            // becomes 4 x 7. Turning twice would give a picture that differs from ImageMagick's.
            EXPECT_EQ(turned.image.width, orientation >= 5 ? 4 : 7) << label;
            ExpectSameAsImageMagick(turned.image, "upright.tif", 0, false, label + " upright");
        }
}

TEST_F(TiffFile, LibraryMessagesGoToTheLogNotToStandardErrorFromAnyThread)
{
    WritePam("base.pam");
    ASSERT_EQ(
        Shell(std::string(kConvert) + " " + Quoted("base.pam") + " -compress Zip " + Quoted("good.tif")), 0);
    std::string damaged = ReadBytes(Path("good.tif"));
    // Bytes from the 16th on spoilt: libtiff reports what it cannot read.
    for (size_t i = 16; i < 200 && i < damaged.size(); ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    WriteBytes(Path("bad.tif"), damaged);

    // Text still in the buffer belongs to the old destination and is written out before the
    // switch.
    std::fflush(stderr);
    // Keeps the real standard error for later. Descriptor 2 belongs to the whole process, so the
    // switch covers the threads too. No ASSERT stands between the switch and the return, since
    // leaving there would lose the error output of later tests.
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    const std::string captured = Path("stderr.txt");
    const int sink = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(sink, 0);
    ::dup2(sink, 2);
    ::close(sink);
    std::vector<std::thread> threads;
    // Sized before the threads start and not changed afterwards, so each thread can write its own
    // element without a lock.
    std::vector<NImageFileResult> results(8, -1);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                NImageFileTIF file;
                results[t] = file.Load(U16(t % 2 ? "bad.tif" : "good.tif").c_str(), false, false, nullptr);
            });
    for (auto& thread : threads)
        thread.join();
    // Pushes out what the loads may have left in the buffer while descriptor 2 still leads to the
    // file; otherwise it would escape the check.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(results[t] == kImageFileNoError, t % 2 == 0) << t;
    EXPECT_EQ(ReadBytes(captured), "");
}

namespace
{
// A 32 x 32 Deflate file of 8-bit samples (grey, grey with an extra sample, RGB) in strips of 4
// rows or tiles of 16 x 16, contiguous or in planes; no sample is 0.
struct StrileLayout
{
    uint16_t samples;
    uint16_t photometric;
    bool tiled;
    bool separate;
};

BYTE StrileSample(uint32_t x, uint32_t y, uint16_t s)
{
    // Gives 1 to 250, so black in a loaded picture can only come from data that was not decoded.
    // For example x = 31, y = 31, s = 2 gives 1 + 720 % 250 = 221.
    return static_cast<BYTE>(1 + (x * 7 + y * 13 + s * 50) % 250);
}

void WriteStriles(const std::string& path, const StrileLayout& layout)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const uint32_t side = 32;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (layout.samples == 2)
    {
        // Unspecified means the second sample is not alpha, so its values must not show in the
        // picture.
        const uint16_t kind = EXTRASAMPLE_UNSPECIFIED;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    // The 32 x 32 picture divides evenly into 4 tiles or 8 strips per plane, so no piece reaches
    // beyond the edge.
    const uint32_t across = layout.tiled ? 16 : side;
    const uint32_t down = layout.tiled ? 16 : 4;
    if (layout.tiled)
    {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, across);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, down);
    }
    else
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, down);
    // In separate planes a piece holds one sample per pixel and there is a set of pieces for each
    // sample; otherwise one set holds them together. A contiguous RGB strip has 32 * 4 * 3 = 384
    // bytes.
    const uint16_t planes = layout.separate ? layout.samples : 1;
    const uint16_t perPixel = layout.separate ? 1 : layout.samples;
    std::vector<BYTE> piece(size_t(across) * down * perPixel);
    // With separate planes the pieces are numbered plane after plane, so strip 10 is strip 2 of
    // plane 1 and covers rows 8 to 11. In the sample number below, plane and s are never both
    // above 0.
    for (uint16_t plane = 0; plane < planes; ++plane)
        for (uint32_t top = 0; top < side; top += down)
            for (uint32_t left = 0; left < side; left += across)
            {
                for (uint32_t y = 0; y < down; ++y)
                    for (uint32_t x = 0; x < across; ++x)
                        for (uint16_t s = 0; s < perPixel; ++s)
                            piece[(size_t(y) * across + x) * perPixel + s] =
                                StrileSample(left + x, top + y, static_cast<uint16_t>(plane + s));
                const tmsize_t bytes = static_cast<tmsize_t>(piece.size());
                if (layout.tiled)
                    ASSERT_GT(TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, plane), piece.data(),
                                                   bytes),
                              0);
                else
                    ASSERT_GT(
                        TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, top, plane), piece.data(), bytes), 0);
            }
    TIFFClose(tiff);
}

// Overwrites the stored bytes of the given strips or tiles, so that Deflate refuses them.
void DamageStriles(const std::string& path, const std::vector<uint32_t>& striles)
{
    // Opened only to learn where the pieces lie; the change is made in a copy of the bytes and
    // written back after the handle is closed.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::string bytes = ReadBytes(path);
    for (uint32_t strile : striles)
    {
        const uint64_t offset = TIFFGetStrileOffset(tiff, strile);
        const uint64_t count = TIFFGetStrileByteCount(tiff, strile);
        ASSERT_LE(offset + count, bytes.size());
        // The length stays the same, so the offsets in the directory remain right for the other
        // pieces.
        std::memset(bytes.data() + offset, 0xFF, static_cast<size_t>(count));
    }
    TIFFClose(tiff);
    WriteBytes(path, bytes);
}
} // namespace

// Every strip or tile that decodes is shown; only those that cannot be read stay black, on both
// roads and in both planar configurations. Damage to a plane that the picture does not show costs
// nothing; a file of which nothing decodes is an error.
TEST_F(TiffFile, DamagedStripsAndTilesLeaveTheRestOfThePicture)
{
    // Damaged numbers count across planes, black ones across the picture. So 8 + 2 is strip 2 of
    // the green plane and blackens strip 2 in all its colours, and 4 + 3 is tile 3 of that plane.
    // In the grey files with an extra sample, plane 1 is not shown, so damage there adds nothing
    // black.
    const struct
    {
        const char* label;
        StrileLayout layout;
        std::vector<uint32_t> damaged;
        std::vector<uint32_t> black; // the strips or tiles that come out black
    } cases[] = {
        {"rgb strips", {3, PHOTOMETRIC_RGB, false, false}, {1, 5}, {1, 5}},
        {"rgb tiles", {3, PHOTOMETRIC_RGB, true, false}, {1}, {1}},
        {"rgb planes", {3, PHOTOMETRIC_RGB, false, true}, {8 + 2}, {2}},
        {"rgb tiled planes", {3, PHOTOMETRIC_RGB, true, true}, {4 + 3}, {3}},
        {"grey strips", {1, PHOTOMETRIC_MINISBLACK, false, false}, {0, 6}, {0, 6}},
        {"grey tiles", {1, PHOTOMETRIC_MINISBLACK, true, false}, {2}, {2}},
        {"grey and extra planes", {2, PHOTOMETRIC_MINISBLACK, false, true}, {3, 8 + 4}, {3}},
        {"grey and extra, extra damaged", {2, PHOTOMETRIC_MINISBLACK, false, true}, {8 + 1, 8 + 2}, {}},
        {"grey and extra tiles", {2, PHOTOMETRIC_MINISBLACK, true, true}, {4 + 1}, {}},
    };
    for (const auto& c : cases)
    {
        WriteStriles(Path("whole.tif"), c.layout);
        // The reference is the same layout loaded undamaged, so the test depends on the damage
        // alone.
        NImageFileTIF whole;
        ASSERT_EQ(whole.Load(U16("whole.tif").c_str(), false, false, nullptr), kImageFileNoError) << c.label;
        WriteStriles(Path("damaged.tif"), c.layout);
        DamageStriles(Path("damaged.tif"), c.damaged);
        NImageFileTIF damaged;
        ASSERT_EQ(damaged.Load(U16("damaged.tif").c_str(), false, false, nullptr), kImageFileNoError) << c.label;
        ASSERT_EQ(damaged.image.width, 32) << c.label;
        ASSERT_EQ(damaged.image.height, 32) << c.label;
        ASSERT_EQ(damaged.image.bitCount, whole.image.bitCount) << c.label;
        int mismatches = 0;
        for (int y = 0; y < 32 && mismatches < 4; ++y)
            for (int x = 0; x < 32 && mismatches < 4; ++x)
            {
                // The piece a pixel lies in, without regard to planes. Tiles go row by row, two
                // across: pixel (20, 5) is in tile 1. Strips have four rows: y = 21 is in strip 5.
                const uint32_t strile = c.layout.tiled ? uint32_t(y / 16 * 2 + x / 16) : uint32_t(y / 4);
                const bool black = std::find(c.black.begin(), c.black.end(), strile) != c.black.end();
                const Rgba expected = black ? Rgba{0, 0, 0, 255} : PixelAt(whole.image, x, y);
                const Rgba got = PixelAt(damaged.image, x, y);
                if (got.r != expected.r || got.g != expected.g || got.b != expected.b)
                {
                    ++mismatches;
                    ADD_FAILURE() << c.label << " at " << x << "," << y << ": " << got.r << " " << got.g << " "
                                  << got.b << ", expected " << expected.r << " " << expected.g << " "
                                  << expected.b;
                }
            }
    }
    for (const StrileLayout layout : {StrileLayout{3, PHOTOMETRIC_RGB, false, false},
                                      StrileLayout{1, PHOTOMETRIC_MINISBLACK, true, false}})
    {
        WriteStriles(Path("ruined.tif"), layout);
        // Both layouts are contiguous, so 4 tiles or 8 strips are the whole file.
        std::vector<uint32_t> all(layout.tiled ? 4 : 8);
        for (uint32_t i = 0; i < all.size(); ++i)
            all[i] = i;
        DamageStriles(Path("ruined.tif"), all);
        NImageFileTIF ruined;
        EXPECT_EQ(ruined.Load(U16("ruined.tif").c_str(), false, false, nullptr), kImageFileImageDecodeFailed)
            << layout.samples;
    }
}

#if defined(TVQ_WATCHES_ALLOCATIONS)
namespace
{
// A classic little-endian TIFF of one directory whose single strip of the given stored size starts
// right after the header: a few bytes that claim a picture of any size.
std::string TinyTiff(uint32_t width, uint32_t height, uint16_t samples, uint16_t photometric,
                     uint32_t stripBytes, uint16_t compression)
{
    // The fields are written one by one below in this order, which makes the 12 bytes of a
    // directory entry.
    struct Entry
    {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const std::string data(16, '\x55');
    // The directory follows the 8 header bytes and 16 data bytes, so it starts at 24.
    const uint32_t ifd = 8 + static_cast<uint32_t>(data.size());
    // TIFF wants the entries in ascending order of their tags, so a new one has to go in its
    // place. The strip starts at 8, right behind the header, and has as many rows as the picture,
    // which makes it the only one. Its byte count is what the caller claims, not the 16 bytes
    // present.
    const Entry entries[] = {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width},
                             {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height},
                             {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8},
                             {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, compression},
                             {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, photometric},
                             {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, 8},
                             {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, samples},
                             {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, height},
                             {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, stripBytes}};
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    std::string bytes("II\x2A\0", 4);
    bytes.append(reinterpret_cast<const char*>(&ifd), 4);
    bytes += data;
    const uint16_t count = sizeof entries / sizeof entries[0];
    bytes.append(reinterpret_cast<const char*>(&count), 2);
    for (const Entry& e : entries)
    {
        bytes.append(reinterpret_cast<const char*>(&e.tag), 2);
        bytes.append(reinterpret_cast<const char*>(&e.type), 2);
        bytes.append(reinterpret_cast<const char*>(&e.count), 4);
        // Short values are written as four bytes too; with the low byte first they come to lie in
        // the first two, where a reader expects them.
        bytes.append(reinterpret_cast<const char*>(&e.value), 4);
    }
    // An offset of 0 for the next directory ends the chain.
    bytes.append(4, '\0');
    return bytes;
}
} // namespace

// The strips' declared sizes count only as far as the file holds bytes for them: a tiny file that
// claims a huge picture is refused before anything large is allocated.
TEST_F(TiffFile, TinyFilesClaimingHugePicturesCostLittleMemory)
{
    // The claimed pictures would take about 3.2 GB, 1.2 GB and 900 MB. Their strips claim nearly 4
    // GB, so a check that believed the declared byte count would find enough data.
    const struct
    {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"rgb", TinyTiff(32768, 32768, 3, PHOTOMETRIC_RGB, 0xFFFFFFF0u, COMPRESSION_ADOBE_DEFLATE)},
        {"grey", TinyTiff(40000, 30000, 1, PHOTOMETRIC_MINISBLACK, 0xFFFFFFF0u, COMPRESSION_ADOBE_DEFLATE)},
        {"raw grey", TinyTiff(30000, 30000, 1, PHOTOMETRIC_MINISBLACK, 0xFFFFFFF0u, COMPRESSION_NONE)},
    };
    for (const auto& c : cases)
    {
        // The whole file is 8 + 16 + 2 + 9 * 12 + 4 = 138 bytes.
        ASSERT_LT(c.bytes.size(), 150u);
        WriteBytes(Path("tiny.tif"), c.bytes);
        codectest::AllocationWatch watch;
        // A watch that is not in place would have nothing to report, and the limit below would
        // then pass without meaning.
        ASSERT_TRUE(watch.Installed());
        NImageFileTIF file;
        EXPECT_NE(file.Load(U16("tiny.tif").c_str(), false, false, nullptr), kImageFileNoError) << c.label;
        NImageFileTIF memory;
        EXPECT_NE(memory.LoadFromMemory(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size(), nullptr),
                  kImageFileNoError)
            << c.label;
        // One watch covers both loads, from disk and from memory, so neither may ask for 64 MiB at
        // once.
        EXPECT_LT(watch.LargestSoFar(), size_t(64) << 20) << c.label;
    }
}
#endif
