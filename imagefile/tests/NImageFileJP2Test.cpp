/*
 * Checks JPEG 2000 loading and saving against independent command-line encoders and decoders. A
 * test writes samples or raw planes into the fixture's folder and has opj_compress or ImageMagick
 * encode them. It then loads the result through NImageFileJP2 and compares the picture with what
 * opj_decompress makes of the same file. Saving runs the other way: pictures built in memory are
 * written by NImageFileJP2 and read back by the tool. For hand-built headers, cut files and
 * altered bytes the returned error code is what counts, not the pixels.
 */
#include "imagefile/NImageFileJP2.h"

#include "imagefile/ContentTests.h"
#include "imagefile/tests/AllocationWatch.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "imagefile/tests/PnmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace
{
using codectest::ReadBytes;
using codectest::RunChecked;
using codectest::WriteBytes;
using pnmtest::Raster;
using pnmtest::ReadPnm;

class Jp2File : public codectest::TempFolder
{
protected:
    // The tool's own output is thrown away, so a failure shows only as false. Encoding steps are
    // wrapped in ASSERT_TRUE because everything after them needs the file they produce.
    bool Run(const std::string& command) const { return RunChecked(command + " >/dev/null 2>&1").ok; }

    // A PGM or PPM whose sample (x, y, c) is value(x, y, c), at most maxval.
    void WritePnm(const std::string& name, int width, int height, int channels, int maxval,
                  const std::function<int(int, int, int)>& value) const
    {
        // Binary mode matters: a text stream may translate a sample byte that equals a line feed.
        std::ofstream out(Path(name), std::ios::binary);
        out << (channels == 1 ? "P5" : "P6") << "\n" << width << " " << height << "\n" << maxval << "\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    const int v = value(x, y, c);
                    // PNM stores samples of two bytes, high byte first, once maxval exceeds 255.
                    // The value 3851 (0x0F0B) goes out as 0F, then 0B.
                    if (maxval > 255)
                        out.put(static_cast<char>(v >> 8));
                    out.put(static_cast<char>(v & 255));
                }
    }

    // The reference decoding of opj_decompress, as PNM.
    Raster Reference(const std::string& name) const
    {
        // The output extension selects the format the tool writes. A picture that should come back
        // with a single channel therefore needs "grey" in its file name.
        const std::string out = name + (name.find("grey") != std::string::npos ? ".pgm" : ".ppm");
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(Run("opj_decompress -i " + Q(name) + " -o " + Q(out))) << name;
        return ReadPnm(Path(out));
    }
};

// The colour of pixel (x, y) from the top, through the palette for indexed pictures.
void PixelRgb(const NImage& image, int x, int y, int rgb[3])
{
    // Row 0 is the bottom line of the picture. In a picture 7 high, y = 0 from the top is Row(6).
    const BYTE* row = image.Row(image.height - 1 - y);
    if (image.bitCount >= 24)
    {
        // Pixels are stored blue, green, red. The step is 3 bytes for 24 bits and 4 for 32, where
        // the fourth byte is ignored.
        const BYTE* p = row + x * (image.bitCount / 8);
        rgb[0] = p[2];
        rgb[1] = p[1];
        rgb[2] = p[0];
        return;
    }
    // The leftmost pixel sits in the highest bits of its byte. With 4 bits, x = 3 reads byte 1
    // with shift 0, the low half; with 1 bit, x = 2 reads byte 0 shifted right by 5.
    const int bits = image.bitCount, perByte = 8 / bits;
    const int index = (row[x / perByte] >> (bits * (perByte - 1 - x % perByte))) & ((1 << bits) - 1);
    rgb[0] = image.palette[index].rgbtRed;
    rgb[1] = image.palette[index].rgbtGreen;
    rgb[2] = image.palette[index].rgbtBlue;
}

// The largest difference of any sample of the picture against the reference decoding.
int LargestDifference(const NImage& image, const Raster& reference)
{
    // 1000 lies above any possible 8-bit difference, so a wrong size fails whatever bound the
    // caller sets. Returning here also keeps the loop from reading outside the smaller picture.
    if (image.width != reference.width || image.height != reference.height)
        return 1000;
    int largest = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x)
        {
            int rgb[3];
            PixelRgb(image, x, y, rgb);
            // A single-channel reference is compared with red, green and blue alike, so a palette
            // entry in use must be truly grey to match.
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(rgb[c] - reference.At8(x, y, reference.channels >= 3 ? c : 0)));
        }
    return largest;
}

TEST_F(Jp2File, GreyStreamsOfOneFourAndEightBitsKeepTheirDepthWithAGreyPalette)
{
    struct Case
    {
        std::string name;
        int depth;
        // 255 / maxval, which spreads the entries from black to white: 255 / 15 = 17 for 4 bits.
        int step; // palette step
    };
    // opj_compress widens samples below 2 bits, so the 1-bit stream comes from ImageMagick.
    const Case cases[] = {{"grey1.j2k", 1, 255}, {"grey4.j2k", 4, 17}, {"grey4.jp2", 4, 17},
                          {"grey8.j2k", 8, 1},   {"grey8.jp2", 8, 1}};
    for (const Case& c : cases)
    {
        const int maxval = (1 << c.depth) - 1;
        // The largest sum is 12 * 5 + 6 * 3 = 78, so the pattern wraps at 1 and 4 bits but leaves
        // the upper entries of an 8-bit palette unused. The palette loop below covers those.
        auto value = [&](int x, int y) { return (x * 5 + y * 3) % (maxval + 1); };
        if (c.depth == 1)
        {
            // A width of 13 ends each row inside a byte at 1 and at 4 bits, which exercises the
            // packing of the last pixels.
            WritePnm(c.name + ".pgm", 13, 7, 1, 1, [&](int x, int y, int) { return value(x, y); });
            ASSERT_TRUE(Run("convert " + Q(c.name + ".pgm") + " -type bilevel -depth 1 " + Q(c.name)));
        }
        else
        {
            // Raw planes, one byte a sample: opj_compress widens PGM samples below 8 bits.
            std::string raw;
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 13; ++x)
                    raw += static_cast<char>(value(x, y));
            WriteBytes(Path(c.name + ".raw"), raw);
            // Raw planes carry no header, so -F supplies width, height, component count, depth and
            // "u" for unsigned samples.
            ASSERT_TRUE(Run("opj_compress -n 3 -i " + Q(c.name + ".raw") + " -F 13,7,1," + std::to_string(c.depth) +
                            ",u -o " + Q(c.name)))
                << c.name;
        }
        NImageFileJP2 file;
        ASSERT_EQ(file.Load(U16(c.name).c_str(), false, false, nullptr), kImageFileNoError) << c.name;
        EXPECT_EQ(file.image.bitCount, c.depth) << c.name;
        EXPECT_EQ(file.image.width, 13);
        EXPECT_EQ(file.image.height, 7);
        EXPECT_EQ(file.originalWidth, 13);
        EXPECT_EQ(file.GetFileType(), kFileTypeJP2);
        EXPECT_EQ(file.GetBytesRead(), ReadBytes(Path(c.name)).size());
        for (int i = 0; i <= maxval; ++i)
            EXPECT_EQ(file.image.palette[i].rgbtGreen, i * c.step) << c.name << " entry " << i;
        EXPECT_EQ(LargestDifference(file.image, Reference(c.name)), 0) << c.name;
    }
}

TEST_F(Jp2File, SixteenBitRgbAndSubsampledStreamsBecomeTwentyFourBits)
{
    // The mask wraps the sums, which reach 157624 at the far corner, into 16 bits.
    WritePnm("rgb16.ppm", 17, 9, 3, 65535, [](int x, int y, int c) { return (x * 3851 + y * 7001 + c * 20000) & 65535; });
    ASSERT_TRUE(Run("opj_compress -n 3 -i " + Q("rgb16.ppm") + " -o " + Q("rgb16.jp2")));
    // A 4:2:0 codestream from raw planes: luma 16 x 8, chroma 8 x 4.
    std::string raw;
    // Luma climbs from 40 to 190 across a row, so it never wraps. With two chroma planes of 32
    // bytes following, the file must hold 128 + 32 + 32 = 192 bytes, in the plane order and
    // subsampling that -F states.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            raw += static_cast<char>(40 + x * 10);
    for (int plane = 0; plane < 2; ++plane)
        for (int i = 0; i < 32; ++i)
            raw += static_cast<char>(plane ? 160 : 100 + i);
    WriteBytes(Path("yuv.raw"), raw);
    ASSERT_TRUE(Run("opj_compress -n 2 -i " + Q("yuv.raw") + " -F 16,8,3,8,u@1x1:2x2:2x2 -o " + Q("yuv420.j2k")));
    // Three 8-bit components from ImageMagick, and four (with alpha) whose colour must stay.
    ASSERT_TRUE(Run("convert rose: -crop 20x12+10+10 +repage -quality 100 " + Q("rose.jp2")));
    ASSERT_TRUE(Run("convert rose: -crop 20x12+10+10 +repage -alpha set -channel A -fx 0.5 -quality 100 " +
                    Q("rosea.jp2")));

    for (const std::string name : {"rgb16.jp2", "yuv420.j2k", "rose.jp2", "rosea.jp2"})
    {
        NImageFileJP2 file;
        // Given a target, Load delivers the picture there and must leave file.image invalid.
        NImage target;
        ASSERT_EQ(file.Load(U16(name).c_str(), false, false, &target), kImageFileNoError) << name;
        EXPECT_EQ(target.bitCount, 24) << name;
        EXPECT_FALSE(file.image.valid);
        // Colour conversion and upsampling round a little differently from the reference.
        EXPECT_LE(LargestDifference(target, Reference(name)), name == "yuv420.j2k" ? 3 : 0) << name;
    }
}

TEST_F(Jp2File, SavedFilesAreJp2ThatOpjDecompressReads)
{
    NImage picture(37, 21, 24, 0);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
        {
            // 20 - y puts the pattern's first line at the top. None of the three formulas leaves 0
            // to 255: the extremes are 252, 220 and 144.
            BYTE* p = picture.Row(20 - y) + 3 * x;
            p[0] = static_cast<BYTE>(x * 7);
            p[1] = static_cast<BYTE>(y * 11);
            p[2] = static_cast<BYTE>(200 - x - y);
        }
    // The save options are left untouched here, so exact equality below also pins lossless as the
    // default.
    NImageFileJP2 lossless;
    ASSERT_EQ(lossless.Save(U16("lossless.jp2").c_str(), &picture, nullptr), kImageFileNoError);
    const std::string bytes = ReadBytes(Path("lossless.jp2"));
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_TRUE(IsJp2Data(reinterpret_cast<const BYTE*>(bytes.data()), 0, bytes.size()));
    EXPECT_EQ(LargestDifference(picture, Reference("lossless.jp2")), 0);

    // A grey 8-bit picture is written as colour, and the lossy rate keeps the file near the fraction
    // it names of the raw size.
    NImage large(256, 256, 24, 0);
    // The green and red formulas give hard edges, red by wrapping past 255, so the lossy encoder
    // has real detail to spend its bytes on.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            BYTE* p = large.Row(y) + 3 * x;
            p[0] = static_cast<BYTE>((x * y) >> 8);
            p[1] = static_cast<BYTE>(x ^ y);
            p[2] = static_cast<BYTE>(x + y);
        }
    NImageFileJP2 lossy;
    lossy.saveOptions.jp2Lossless = 0;
    lossy.saveOptions.jp2Rate = 100;
    ASSERT_EQ(lossy.Save(U16("lossy.jp2").c_str(), &large, nullptr), kImageFileNoError);
    const size_t size = ReadBytes(Path("lossy.jp2")).size();
    // The raw size is 196608 bytes and a tenth of it 19660. The file may be at most a tenth larger
    // than that (below 21626) and must exceed half of it (9830), so a rate that is ignored or
    // applied too strongly fails.
    EXPECT_LT(size, 256u * 256 * 3 / 10 * 11 / 10);
    EXPECT_GT(size, 256u * 256 * 3 / 10 / 2);
    NImageFileJP2 back;
    ASSERT_EQ(back.Load(U16("lossy.jp2").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_GT(pnmtest::Psnr(large, Reference("lossy.jp2")), 25.0);
    EXPECT_GT(ReadBytes(Path("lossless.jp2")).size(), 0u);

    // 768 bytes are 256 palette entries of three, all 0x55.
    NImage grey(9, 5, 8, 0, std::vector<BYTE>(768, 0x55).data());
    NImageFileJP2 fromGrey;
    ASSERT_EQ(fromGrey.Save(U16("grey.jp2").c_str(), &grey, nullptr), kImageFileNoError);
    NImageFileJP2 greyBack;
    ASSERT_EQ(greyBack.Load(U16("grey.jp2").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(greyBack.image.bitCount, 24);
}

// A codestream's start and SIZ marker with one 8-bit component per entry of components.
std::string Codestream(uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight,
                       uint32_t components, uint32_t listed)
{
    // The start-of-codestream marker FF4F followed by the SIZ marker FF51.
    std::string s = "\xFF\x4F\xFF\x51";
    auto be16 = [&](uint32_t v) { s += static_cast<char>(v >> 8), s += static_cast<char>(v); };
    auto be32 = [&](uint32_t v) { be16(v >> 16), be16(v & 0xFFFF); };
    // The segment length counts itself but not the marker: 38 fixed bytes and 3 per component. It
    // follows the claimed count, so with listed below components the header promises entries that
    // are not there.
    be16(38 + 3 * components);
    be16(0);
    // Picture size, picture offset, tile size, tile offset, each as width then height.
    for (uint32_t v : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u})
        be32(v);
    be16(components);
    // An entry is the depth less one (7 for 8 bits, unsigned) and a sampling step of 1 in both
    // directions.
    for (uint32_t i = 0; i < listed; ++i)
        s += std::string("\x07\x01\x01", 3);
    s += std::string(64, '\0');
    return s;
}

TEST_F(Jp2File, HostileHeadersAreRefusedBeforeTheLibraryAllocates)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        NImageFileResult expected;
    };
    // Each case breaks one limit. 4096 x 2048 in tiles of 16 x 16 gives 256 * 128 = 32768 tiles,
    // and three components make that 98304. The 65 components are all listed, so the count alone
    // must refuse them, while the 16384 have no entries at all.
    const Case cases[] = {
        {"2^31 tiles", Codestream(65536, 32768, 1, 1, 1, 1), kImageFileFormatSubfeatureNotSupported},
        {"16384 components", Codestream(64, 64, 64, 64, 16384, 0), kImageFileImageDecodeFailed},
        {"65 components", Codestream(64, 64, 64, 64, 65, 65), kImageFileImageDecodeFailed},
        {"2^30 x 2^30", Codestream(1u << 30, 1u << 30, 1u << 30, 1u << 30, 3, 3),
         kImageFileFormatSubfeatureNotSupported},
        {"tile count times components", Codestream(4096, 2048, 16, 16, 3, 3), kImageFileFormatSubfeatureNotSupported},
        {"no SIZ", std::string("\xFF\x4F\xFF\x51\x00", 5) + std::string(3, '\0'), kImageFileImageDecodeFailed},
        {"empty picture", Codestream(0, 0, 1, 1, 1, 1), kImageFileImageDecodeFailed},
    };
    for (const Case& c : cases)
    {
        WriteBytes(Path("hostile.j2k"), c.bytes);
#if defined(TVQ_WATCHES_ALLOCATIONS)
        // Started after the file is written, so that only the load is measured. No single
        // allocation may reach 4 MiB.
        codectest::AllocationWatch watch;
#endif
        NImageFileJP2 file;
        EXPECT_EQ(file.Load(U16("hostile.j2k").c_str(), false, false, nullptr), c.expected) << c.what;
#if defined(TVQ_WATCHES_ALLOCATIONS)
        EXPECT_LT(watch.LargestSoFar(), 4u << 20) << c.what;
#endif
    }
}

TEST_F(Jp2File, TruncatedCorruptedAndForeignFilesGiveResults)
{
    WritePnm("src.ppm", 64, 48, 3, 255, [](int x, int y, int c) { return (x * 9 + y * 5 + c * 70) & 255; });
    ASSERT_TRUE(Run("opj_compress -i " + Q("src.ppm") + " -o " + Q("whole.jp2")));
    ASSERT_TRUE(Run("opj_compress -i " + Q("src.ppm") + " -o " + Q("whole.j2k")));
    for (const std::string name : {"whole.jp2", "whole.j2k"})
    {
        const std::string bytes = ReadBytes(Path(name));
        // The shortest cut keeps 12 bytes, the length of the JP2 signature box, so the format is
        // still recognised and a wrong-id result counts as a failure. Success is allowed, since a
        // decoder may deliver what it has from a shortened stream.
        for (size_t cut : {size_t(12), size_t(40), size_t(100), bytes.size() / 2, bytes.size() - 3})
        {
            const NImageFileResult result = LoadFileBytes<NImageFileJP2>("cut", bytes.substr(0, cut));
            EXPECT_TRUE(result == kImageFileNoError || result == kImageFileImageDecodeFailed) << name << " " << cut;
        }
        // One byte is changed per fresh copy, starting past the signature. In the JP2 file, offset
        // 20 is the brand in the "ftyp" box, so recognition must not depend on that brand.
        for (size_t at = 20; at < bytes.size(); at += 37)
        {
            std::string broken = bytes;
            broken[at] = static_cast<char>(broken[at] ^ 0x5A);
            const NImageFileResult result = LoadFileBytes<NImageFileJP2>("broken", broken);
            EXPECT_TRUE(result == kImageFileNoError || result == kImageFileImageDecodeFailed ||
                        result == kImageFileFormatSubfeatureNotSupported)
                << name << " " << at << " " << result;
        }
    }
    // A PNG signature under a .jp2 name: the content decides, not the extension.
    WriteBytes(Path("png.jp2"), "\x89PNG\r\n\x1A\n0000000000");
    NImageFileJP2 foreign;
    EXPECT_EQ(foreign.Load(U16("png.jp2").c_str(), false, false, nullptr), kImageFileFormatWrongId);
    EXPECT_EQ(foreign.Load(U16("missing.jp2").c_str(), false, false, nullptr), kImageFileFailedOpenRead);
}
} // namespace
