/*
 * Checks the WebP reader and writer against the libwebp command-line tools: cwebp and img2webp
 * make files for the loader, while webpmux and dwebp judge files the writer made. The fixture
 * paints small pictures by a fixed formula, so an expected colour can be worked out from the pixel
 * position without reference images. The tools must be on the path, since a missing one gives a
 * non-zero status and fails the test. Other tests cover metadata, error codes and the memory spent
 * on a false canvas size.
 */
#include "imagefile/NImageFileWEBP.h"

#include "imagefile/tests/AllocationWatch.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "platform/kernel/Utf.h"

#include <libexif/exif-tag.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Paths are built on the base class's dir, and Quoted turns a file name into a shell word for the
// command lines given to Run.
class WebpFile : public codectest::TempFolder
{
protected:
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // A PAM picture whose pixel (x, y) from the top is (x * 40, y * 40, 200, alpha).
    void WritePam(const std::string& name, int width, int height, bool alpha, int shift = 0) const
    {
        // PAM can carry an alpha channel, which PPM cannot, so one writer serves both kinds of
        // picture.
        std::ofstream out(Path(name), std::ios::binary);
        out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH " << (alpha ? 4 : 3)
            << "\nMAXVAL 255\nTUPLTYPE " << (alpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // The mask keeps the low byte in case shift pushes red past 255. With x = 3 and
                // shift = 110 red is 230.
                out.put(static_cast<char>((x * 40 + shift) & 255));
                out.put(static_cast<char>(y * 40));
                out.put(static_cast<char>(200));
                // Column 0 is fully transparent and the others are opaque, so one row shows both
                // alpha values.
                if (alpha)
                    out.put(static_cast<char>(x == 0 ? 0 : 255));
            }
        }
    }

    // The tool's output is thrown away, so a test sees just the exit status, where 0 means
    // success.
    static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
    // Single quotes hold a path with blanks together in the shell. The path itself must contain no
    // single quote.
    std::string Quoted(const std::string& name) const { return "'" + Path(name) + "'"; }
};

// The pixel (x, y) from the top as blue, green, red.
void ExpectPixel(const NImage& image, int x, int y, int red, int green, int blue, int tolerance)
{
    // Rows are stored bottom up, so y is turned round: in a picture of height 4, y = 0 is Row(3).
    const BYTE* row = image.Row(image.height - 1 - y);
    // A fatal failure returns from this helper only, and the calling test goes on.
    ASSERT_NE(row, nullptr);
    // This gives 3 or 4 bytes a pixel, so the helper fits 24-bit and 32-bit pictures but not 8-bit
    // ones.
    const BYTE* p = row + x * (image.bitCount / 8);
    EXPECT_NEAR(p[2], red, tolerance) << x << "," << y;
    EXPECT_NEAR(p[1], green, tolerance) << x << "," << y;
    EXPECT_NEAR(p[0], blue, tolerance) << x << "," << y;
}

TEST_F(WebpFile, StillFilesOfCwebpWithAndWithoutAlpha)
{
    WritePam("rgb.pam", 5, 4, false);
    WritePam("rgba.pam", 5, 4, true);
    ASSERT_EQ(Run("cwebp -lossless " + Quoted("rgb.pam") + " -o " + Quoted("rgb.webp")), 0);
    // The -exact option keeps the colour under fully transparent pixels, which cwebp may otherwise
    // change to compress better.
    ASSERT_EQ(Run("cwebp -lossless -exact " + Quoted("rgba.pam") + " -o " + Quoted("rgba.webp")), 0);

    NImageFileWEBP rgb;
    ASSERT_EQ(rgb.Load(U16("rgb.webp").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(rgb.image.bitCount, 24);
    EXPECT_EQ(rgb.image.width, 5);
    EXPECT_EQ(rgb.image.height, 4);
    EXPECT_EQ(rgb.originalWidth, 5);
    EXPECT_FALSE(rgb.IsMultiPage());
    EXPECT_EQ(rgb.GetFileType(), 55);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ExpectPixel(rgb.image, x, y, x * 40, y * 40, 200, 0);

    NImageFileWEBP rgba;
    NImage target;
    // With a target given, the picture goes there and the loader's own image stays not valid.
    ASSERT_EQ(rgba.Load(U16("rgba.webp").c_str(), false, false, &target), kImageFileNoError);
    EXPECT_EQ(target.bitCount, 32);
    EXPECT_FALSE(rgba.image.valid);
    // Row(3) is the top row of four. Byte 3 is the alpha of pixel 0 and byte 7 that of pixel 1,
    // matching the transparent first column.
    EXPECT_EQ(target.Row(3)[3], 0);
    EXPECT_EQ(target.Row(3)[7], 255);
    ExpectPixel(target, 2, 1, 80, 40, 200, 0);
}

// The frames lie one after another in memory. The height stays that of one frame, while
// originalHeight reports the whole stack, 12 x 3 = 36.
TEST_F(WebpFile, AnimationOfImg2webpAsStackedFrames)
{
    std::string command = "img2webp -lossless -d 70";
    for (int i = 0; i < 12; ++i)
    {
        const std::string name = "f" + std::to_string(i) + ".pam";
        // Red rises by 10 from frame to frame, so a frame read from the wrong place shows a wrong
        // colour. The highest value, 120 + 110 = 230, does not wrap.
        WritePam(name, 4, 3, false, i * 10);
        command += " " + Quoted(name);
    }
    ASSERT_EQ(Run(command + " -o " + Quoted("anim.webp")), 0);

    NImageFileWEBP full;
    ASSERT_EQ(full.Load(U16("anim.webp").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_TRUE(full.IsMultiPage());
    EXPECT_TRUE(full.IsAnimation());
    EXPECT_EQ(full.GetPageCount(), 12u);
    // The animation comes out with an alpha channel although its source frames have none.
    EXPECT_EQ(full.image.bitCount, 32);
    EXPECT_EQ(full.image.height, 3);
    EXPECT_EQ(full.originalHeight, 36);
    ASSERT_EQ(full.frameDelays.size(), 12u);
    EXPECT_EQ(full.GetFrameDelay(0), 70);
    EXPECT_EQ(full.GetFrameDelay(11), 70);
    ExpectPixel(full.image, 1, 0, 40, 0, 200, 0);
    // Frame 11 from its memory rows: row 11 x 3 is the frame's lowest row.
    const BYTE* lowest = full.image.pixels + 11 * 3 * full.image.stride;
    // Pixel 1 starts at byte 4. Its red is 40 + 11 x 10 = 150, and its green is 80 because the
    // lowest row is y = 2.
    EXPECT_EQ(lowest[4 + 2], (40 + 110) & 255);
    EXPECT_EQ(lowest[4 + 1], 80);
    EXPECT_EQ(lowest[4 + 3], 255);

    NImageFileWEBP thumb;
    // The second argument cuts the load down to a single frame: one page, one delay, and an
    // original height of 3 instead of 36.
    ASSERT_EQ(thumb.Load(U16("anim.webp").c_str(), true, false, nullptr), kImageFileNoError);
    EXPECT_FALSE(thumb.IsMultiPage());
    EXPECT_FALSE(thumb.IsAnimation());
    EXPECT_EQ(thumb.GetPageCount(), 1u);
    EXPECT_EQ(thumb.image.height, 3);
    EXPECT_EQ(thumb.originalHeight, 3);
    EXPECT_EQ(thumb.frameDelays.size(), 1u);
}

TEST_F(WebpFile, RoundTripLosslessAndLossyAcceptedByWebpmux)
{
    NImage picture(6, 5, 24, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
        {
            // The loop counts y from the top, hence Row(4 - y).
            BYTE* p = picture.Row(4 - y) + x * 3;
            p[0] = 200;
            p[1] = static_cast<BYTE>(y * 40);
            p[2] = static_cast<BYTE>(x * 40);
        }
    for (const bool lossless : {true, false})
    {
        const std::string name = lossless ? "lossless.webp" : "lossy.webp";
        NImageFileWEBP writer;
        writer.saveOptions.webpLossless = lossless;
        writer.saveOptions.webpQuality = 95;
        NImageMetadata meta;
        // Save adds to the caller's metadata: meta goes in empty and afterwards holds the Software
        // tag.
        ASSERT_EQ(writer.Save(U16(name).c_str(), &picture, &meta), kImageFileNoError);
        // Tools from outside judge the file before the reader does, so a mistake shared by writer
        // and reader cannot hide.
        EXPECT_EQ(Run("webpmux -info " + Quoted(name)), 0) << name;
        EXPECT_EQ(Run("dwebp " + Quoted(name) + " -o " + Quoted(name + ".png")), 0) << name;
        NString software;
        EXPECT_TRUE(meta.exif.GetTagText(0, EXIF_TAG_SOFTWARE, software));
        EXPECT_EQ(Utf16ToUtf8(U16View(software)), "NImageFileWEBP 1.1.0");

        NImageFileWEBP reader;
        ASSERT_EQ(reader.Load(U16(name).c_str(), false, false, nullptr), kImageFileNoError);
        EXPECT_EQ(reader.image.bitCount, 24);
        // Lossy coding shifts colours, so a channel may be off by up to 24. Lossless has to match
        // exactly.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                ExpectPixel(reader.image, x, y, x * 40, y * 40, 200, lossless ? 0 : 24);
        EXPECT_TRUE(reader.metadata.exif.present);
        int width = 0;
        // The test sets no width tag, so the 6 found here was filled in from the picture while
        // saving.
        EXPECT_TRUE(reader.metadata.exif.GetTagInt(0, EXIF_TAG_IMAGE_WIDTH, width));
        EXPECT_EQ(width, 6);
    }
}

// WebP has no 8-bit grey format, so the picture must be widened for saving. The checks after Save
// show that the caller's picture keeps its depth and row order.
TEST_F(WebpFile, EightBitPictureIsWrittenAsTwentyFourBitsAndLeftUpright)
{
    NImage picture(3, 2, 24, 0);
    // One lighter corner is enough to tell an upright picture from a flipped one, as the bottom
    // row stays black.
    picture.Row(1)[0] = picture.Row(1)[1] = picture.Row(1)[2] = 30; // top-left
    ASSERT_TRUE(picture.ConvertToGray8());
    ASSERT_EQ(picture.bitCount, 8);
    const BYTE topLeft = picture.Row(1)[0];
    NImageFileWEBP writer;
    ASSERT_EQ(writer.Save(U16("p.webp").c_str(), &picture, nullptr), kImageFileNoError);
    EXPECT_EQ(picture.bitCount, 8);
    EXPECT_EQ(picture.Row(1)[0], topLeft);
    EXPECT_NE(picture.Row(0)[0], topLeft);
    NImageFileWEBP reader;
    ASSERT_EQ(reader.Load(U16("p.webp").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(reader.image.bitCount, 24);
    ExpectPixel(reader.image, 0, 0, 30, 30, 30, 1);
    ExpectPixel(reader.image, 0, 1, 0, 0, 0, 0);
}

TEST_F(WebpFile, XmpOfTenBytesIsNotWrittenElevenAre)
{
    NImage picture(2, 2, 32, 0x112233);
    const struct
    {
        const char* xmp;
        bool written;
    } cases[] = {{"0123456789", false}, {"0123456789A", true}};
    for (const auto& c : cases)
    {
        NImageFileWEBP writer;
        NImageMetadata meta;
        meta.xmp = c.xmp;
        // Save reports success in both cases, so a caller cannot tell from the result that the
        // short packet was left out.
        ASSERT_EQ(writer.Save(U16("x.webp").c_str(), &picture, &meta), kImageFileNoError);
        NImageFileWEBP reader;
        ASSERT_EQ(reader.Load(U16("x.webp").c_str(), false, false, nullptr), kImageFileNoError);
        EXPECT_EQ(reader.metadata.xmp, c.written ? std::string(c.xmp) : std::string()) << c.xmp;
        EXPECT_EQ(reader.image.bitCount, 32);
    }
}

TEST_F(WebpFile, ChunksAddedByWebpmuxAreRead)
{
    WritePam("rgb.pam", 4, 4, false);
    ASSERT_EQ(Run("cwebp -q 90 " + Quoted("rgb.pam") + " -o " + Quoted("plain.webp")), 0);
    // An EXIF block carrying its APP1 prefix, as some writers store it.
    NExifBlock exif;
    ASSERT_TRUE(exif.CreateEmpty());
    ASSERT_TRUE(exif.SetTagText("Maker", 0, EXIF_TAG_MAKE));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(exif.SaveToBytes(bytes));
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // webpmux opens it.
    std::ofstream(Path("exif.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(Path("xmp.bin"), std::ios::binary) << "<x:xmpmeta>packet</x:xmpmeta>";
    // The chunks are added in two steps: EXIF goes into e.webp, then XMP is added to that file, so
    // ex.webp holds both.
    ASSERT_EQ(Run("webpmux -set exif " + Quoted("exif.bin") + " " + Quoted("plain.webp") + " -o " +
                  Quoted("e.webp")),
              0);
    ASSERT_EQ(Run("webpmux -set xmp " + Quoted("xmp.bin") + " " + Quoted("e.webp") + " -o " + Quoted("ex.webp")),
              0);
    NImageFileWEBP reader;
    ASSERT_EQ(reader.Load(U16("ex.webp").c_str(), false, false, nullptr), kImageFileNoError);
    NString make;
    EXPECT_TRUE(reader.metadata.exif.GetTagText(0, EXIF_TAG_MAKE, make));
    EXPECT_EQ(Utf16ToUtf8(U16View(make)), "Maker");
    EXPECT_EQ(reader.metadata.xmp, "<x:xmpmeta>packet</x:xmpmeta>");
}

// One object serves the whole series of failing calls, so each failure has to report its own code
// whatever happened before.
TEST_F(WebpFile, FailuresAreReported)
{
    NImageFileWEBP file;
    EXPECT_EQ(file.Load(U16("missing.webp").c_str(), false, false, nullptr), kImageFileFailedOpenRead);
    std::ofstream(Path("short.webp"), std::ios::binary) << "RIFF\0\0\0\0WEBPVP8";
    EXPECT_EQ(file.Load(U16("short.webp").c_str(), false, false, nullptr), kImageFileFormatWrongId);
    // The explicit length keeps the zero bytes in the header. The RIFF size 0x20 is 32, which
    // agrees with a file of 16 + 24 = 40 bytes less the first eight, so the junk begins only after
    // the chunk name.
    std::ofstream(Path("bad.webp"), std::ios::binary) << std::string("RIFF\x20\0\0\0WEBPVP8 ", 16)
                                                      << std::string(24, '\x55');
    const NImageFileResult bad = file.Load(U16("bad.webp").c_str(), false, false, nullptr);
    EXPECT_TRUE(bad == kImageFileFormatInitialization || bad == kImageFileImageDecodeFailed) << bad;

    NImage none;
    EXPECT_EQ(file.Save(U16("none.webp").c_str(), &none, nullptr), kImageFileImageNotValid);
    NImage picture(2, 2, 24, 0);
    EXPECT_EQ(file.Save(U16("no-such-folder/x.webp").c_str(), &picture, nullptr), kImageFileFailedOpenWrite);
    // Saving must not create the missing folder on its way to failing.
    EXPECT_FALSE(fs::exists(Path("no-such-folder")));
}
#if defined(TVQ_WATCHES_ALLOCATIONS)
// A tiny animation that claims a huge canvas: the frames the file holds and libwebp's own canvases
// stay within the picture limit, so it is refused before any canvas is allocated.
TEST_F(WebpFile, AnimationsWithAHugeCanvasCostLittleMemory)
{
    WritePam("dot0.pam", 1, 1, false);
    // The other red value makes the second frame differ from the first.
    WritePam("dot1.pam", 1, 1, false, 90);
    ASSERT_EQ(
        Run("img2webp -lossless " + Quoted("dot0.pam") + " " + Quoted("dot1.pam") + " -o " + Quoted("dot.webp")), 0);
    std::string bytes = codectest::ReadBytes(Path("dot.webp"));
    // The patch below relies on fixed offsets: with VP8X as the first chunk, at byte 12, the
    // canvas width lies in bytes 24 to 26 and the height in 27 to 29.
    ASSERT_EQ(bytes.substr(12, 4), "VP8X");
    ASSERT_LT(bytes.size(), 150u);
    for (int side : {16383, 9000})
    {
        // The canvas sides less one, 24 bits each.
        for (int i = 0; i < 3; ++i)
        {
            // The lowest byte goes first: side 9000 is stored as 8999 = 0x2327, which gives the
            // bytes 0x27, 0x23 and 0.
            bytes[24 + i] = static_cast<char>(((side - 1) >> (8 * i)) & 255);
            bytes[27 + i] = static_cast<char>(((side - 1) >> (8 * i)) & 255);
        }
        codectest::WriteBytes(Path("huge.webp"), bytes);
        codectest::AllocationWatch watch;
        // Without an installed watch, a low figure at the end would prove nothing.
        ASSERT_TRUE(watch.Installed());
        NImageFileWEBP file;
        EXPECT_EQ(file.Load(U16("huge.webp").c_str(), false, false, nullptr), kImageFileFormatSubfeatureNotSupported)
            << side;
        // One 9000 x 9000 canvas at 4 bytes a pixel takes 324,000,000 bytes, far above this limit
        // of 67,108,864, so a single such allocation fails the test.
        EXPECT_LT(watch.LargestSoFar(), size_t(64) << 20) << side;
    }
}
#endif
} // namespace
