/*
 * Checks how delays, encoder iterations and zlib headers are computed for animated PNGs, and that
 * whole animations written to a temporary folder can be read back. Pictures are drawn from
 * functions of (x, y) and go in either page by page, through begin, add and end calls, or as a
 * source object whose frames are stacked in one tall image. The tests then look at the raw chunks
 * and reload the file with the project's own reader, comparing pixels and delays with what was
 * drawn. Several of them also run Pillow, pngcheck or apngdis on the result, so a mistake shared
 * by writer and reader still shows.
 */
#include "imagefile/ApngWriter.h"
#include "imagefile/ApngEncoder.h"
#include "imagefile/NImageFilePNG.h"

#include "PngTestSupport.h"
#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "base/ProgressOverlay.h"

#include <libexif/exif-data.h>

#include <gtest/gtest.h>

#include <random>

using namespace pngtest;

namespace
{
// A picture drawn by a function of (x, y) giving 0xRRGGBBAA, at 24 or 32 bits.
void Draw(NImage& image, int width, int height, int depth, const std::function<uint32_t(int, int)>& rgba)
{
    // A failed ASSERT in a void helper returns from the helper alone; the calling test carries on
    // with an undrawn image.
    ASSERT_TRUE(image.Create(width, height, depth, 0, nullptr));
    for (int y = 0; y < height; ++y)
    {
        // Row 0 is the bottom line of the picture while y counts from the top, hence the flip.
        // With height 16, y = 0 goes to row 15.
        BYTE* row = image.Row(height - 1 - y);
        for (int x = 0; x < width; ++x)
        {
            const uint32_t c = rgba(x, y);
            BYTE* p = row + size_t(x) * (depth / 8);
            // Pixels are stored blue, green, red and then alpha, so the shifts pick the bytes out
            // of 0xRRGGBBAA in that order. 0x336699FF is stored as 99 66 33 FF.
            p[0] = BYTE(c >> 8);
            p[1] = BYTE(c >> 16);
            p[2] = BYTE(c >> 24);
            if (depth == 32)
                p[3] = BYTE(c);
        }
    }
}

// The palette has 256 entries of three bytes, red first, and the function gives the entry number
// for each pixel. Numbers must stay within 0 to 255, because they are cut to a byte.
void DrawIndexed(NImage& image, int width, int height, const BYTE* palette,
                 const std::function<int(int, int)>& index)
{
    ASSERT_TRUE(image.Create(width, height, 8, 0, palette));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.Row(height - 1 - y)[x] = BYTE(index(x, y));
}

// Undoes what Draw stores, with y again counted from the top, and gives 24-bit pixels an alpha of
// 255. It does not look up palettes, so an 8-bit page needs its colours fetched by the caller.
uint32_t PixelRgba(const NImage& image, int x, int y)
{
    const BYTE* p = image.Row(image.height - 1 - y) + size_t(x) * (image.bitCount / 8);
    return uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 |
           (image.bitCount == 32 ? p[3] : 255);
}

// Every field is 32 bits wide, even those that take one or two bytes in the file, so that tests
// can compare groups of them as vectors of uint32_t.
struct FrameControlFields
{
    uint32_t sequence, width, height, x, y, numerator, denominator, disposal, blending;
};

// Expects the chunk's data without its length and type, at least 26 bytes. Numbers are big-endian:
// delay bytes 05 DC give 5 * 256 + 220 = 1500.
FrameControlFields ParseFrameControl(const std::string& data)
{
    return {Get32(data, 0),
            Get32(data, 4),
            Get32(data, 8),
            Get32(data, 12),
            Get32(data, 16),
            uint32_t(uint8_t(data[20])) << 8 | uint8_t(data[21]),
            uint32_t(uint8_t(data[22])) << 8 | uint8_t(data[23]),
            uint8_t(data[24]),
            uint8_t(data[25])};
}

TEST(ApngDelays, MillisecondsBecomeThousandthsAndSumsStayExact)
{
    struct Case
    {
        uint32_t milliseconds, numerator, denominator;
    };
    // A delay of 0 is the special case: it becomes 1/20 of a second, which the reader later gives
    // back as 50 ms. 65535 is the largest value the 16-bit numerator can hold.
    for (const Case& c : {Case{70, 70, 1000}, Case{0, 1, 20}, Case{1500, 1500, 1000}, Case{600, 600, 1000},
                          Case{999, 999, 1000}, Case{65535, 65535, 1000}})
    {
        uint32_t n = 0, d = 0;
        ApngDelayFromMilliseconds(c.milliseconds, n, d);
        EXPECT_EQ(n, c.numerator) << c.milliseconds;
        EXPECT_EQ(d, c.denominator) << c.milliseconds;
    }
    struct Sum
    {
        uint32_t n1, d1, n2, d2, n, d;
    };
    // Equal denominators are kept as they are, so 1/10 + 1/10 stays 2/10. Different ones give a
    // reduced fraction: 1/10 + 1/4 = 14/40 = 7/20. 60000/1000 twice makes 120000/1000, whose
    // numerator needs more than 16 bits, so it is reduced to 120/1.
    for (const Sum& s :
         {Sum{1, 10, 1, 10, 2, 10}, Sum{1, 10, 1, 4, 7, 20}, Sum{100, 1000, 250, 1000, 350, 1000},
          Sum{60000, 1000, 60000, 1000, 120, 1}, Sum{1, 3, 1, 6, 1, 2}})
    {
        uint32_t n = s.n1, d = s.d1;
        AddApngDelays(n, d, s.n2, s.d2);
        EXPECT_EQ(n, s.n) << s.n1 << "/" << s.d1 << " + " << s.n2 << "/" << s.d2;
        EXPECT_EQ(d, s.d);
    }
    // Terms past 16 bits: the nearest delay that fits.
    uint32_t n = 65535, d = 1000;
    // The exact sum is 459745/7000, in lowest terms 91949/1400, and that numerator is still above
    // 65535. An approximation is therefore accepted, within 0.01 of 65.678 seconds.
    AddApngDelays(n, d, 1, 7);
    EXPECT_LE(n, 0xFFFFu);
    EXPECT_LE(d, 0xFFFFu);
    EXPECT_NEAR(double(n) / d, 65.535 + 1.0 / 7, 0.01);
}

TEST(ApngDelays, IterationsShrinkForLargeFrames)
{
    // The count depends on the frame's area: 25 million pixels give 5, 12 million give 10, and
    // exactly 10 million still keep the requested 15.
    EXPECT_EQ(ApngIterations(5000, 5000, 15), 5);
    EXPECT_EQ(ApngIterations(3000, 4000, 15), 10);
    EXPECT_EQ(ApngIterations(2000, 5000, 15), 15);
    EXPECT_EQ(ApngIterations(16, 16, 15), 15);
}

TEST(ApngZlibHeader, TheWindowShrinksToTheImageData)
{
    // 16 x 16 RGBA: 1,040 bytes of image data want a 2,048-byte window.
    std::string raw(1040, '\0');
    // The pattern repeats every 251 bytes, so the compressed stream contains back references that
    // the smaller window must still be able to reach.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = char(i * 7 % 251);
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              raw.size(), 9);
    packed.resize(size);
    ASSERT_EQ(uint8_t(packed[0]), 0x78);
    // The high half of the first byte is the window size in bits, less 8: 0x78 declares 15 bits,
    // or 32,768 bytes. 1,040 bytes do not fit in 1,024, so the next power of two, 2,048, is the
    // smallest that will do. No back reference can reach further than the data is long, which is
    // why the header can change without compressing again.
    ShrinkZlibWindow(reinterpret_cast<BYTE*>(packed.data()), packed.size(), 1040);
    EXPECT_EQ(uint8_t(packed[0]) >> 4, 3); // window bits 11
    // zlib requires the two header bytes, read as one big-endian number, to be a multiple of 31.
    // Changing the window without redoing the check bits would make uncompress reject the stream.
    EXPECT_EQ((uint8_t(packed[0]) * 256 + uint8_t(packed[1])) % 31, 0);
    std::string back(raw.size(), '\0');
    uLongf backSize = back.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &backSize,
                         reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
              Z_OK);
    EXPECT_EQ(back, raw);
    // Tiny data keeps a window of 256 bytes; data that is no zlib stream stays as it is.
    BYTE tiny[2] = {0x78, 0xDA};
    // Ten bytes would fit in 16, but 8 window bits are the least the header can express, so the
    // high half becomes 0 and 0x78 turns into 0x08.
    ShrinkZlibWindow(tiny, 2, 10);
    EXPECT_EQ(tiny[0], 0x08);
    // The low half of 0x79 is 9, whereas a deflate stream has 8 there, so these bytes are not
    // taken for a zlib header.
    BYTE other[2] = {0x79, 0x01};
    ShrinkZlibWindow(other, 2, 10);
    EXPECT_EQ(other[0], 0x79);
}

// Fixture for the tests that write files into the temporary folder. WritePages runs one complete
// begin, add and end sequence with a writer of its own, so no state passes from one file to the
// next.
class ApngWrite : public TempFolder
{
protected:
    // Writes the pictures through the multi-page slots with the given delays in milliseconds.
    NImageFileResult WritePages(const std::string& name, std::vector<NImage*> pages,
                                std::vector<uint16_t> delays)
    {
        NImageFilePNG writer;
        EXPECT_EQ(writer.BeginMultiPage(U16(name).c_str(), pages.empty() ? nullptr : pages[0]), 0);
        for (size_t i = 0; i < pages.size(); ++i)
        {
            // The delay is a field of the writer and not an argument of AddPage, so it has to be
            // set before the page it belongs to is added. The delays must be at least as many as
            // the pages.
            writer.writeFrameDelay = delays[i];
            EXPECT_EQ(writer.AddPage(pages[i]), 0);
        }
        // Failures of the earlier calls are recorded by the EXPECTs; the caller gets just the
        // result of the final step.
        return writer.EndMultiPage();
    }
};

TEST_F(ApngWrite, ChunkOrderSequenceNumbersAndChangedRectangles)
{
    NImage first, second, third;
    // x * 16 + y takes each value from 0 to 255 once, so every pixel has a colour of its own and a
    // misplaced one is noticed.
    Draw(first, 16, 16, 32,
         [](int x, int y) { return 0x10200000u | uint32_t((x * 16 + y) & 0xFF) << 8 | 0xFF; });
    // The same picture but for one red pixel at (5, 9), so that the second frame's changed
    // rectangle must come out as 1 x 1.
    Draw(second, 16, 16, 32,
         [](int x, int y) {
             return x == 5 && y == 9 ? 0xFF0000FFu : 0x10200000u | uint32_t((x * 16 + y) & 0xFF) << 8 | 0xFF;
         });
    Draw(third, 16, 16, 32, [](int x, int y) { return x < 8 ? 0x000000FFu : 0xFFFFFFFFu; });
    ASSERT_EQ(WritePages("a.png", {&first, &second, &third}, {100, 40, 1500}), 0);
    const std::string bytes = ReadBytes(Path("a.png"));
    EXPECT_EQ(ChunkTypes(bytes), "IHDR acTL fcTL IDAT fcTL fdAT fcTL fdAT IEND");
    const auto chunks = ListChunks(bytes);
    EXPECT_EQ(Get32(chunks[1].second, 0), 3u);
    EXPECT_EQ(Get32(chunks[1].second, 4), 0u);
    EXPECT_EQ(uint8_t(chunks[0].second[9]), 6); // RGBA
    const FrameControlFields f0 = ParseFrameControl(chunks[2].second);
    const FrameControlFields f1 = ParseFrameControl(chunks[4].second);
    const FrameControlFields f2 = ParseFrameControl(chunks[6].second);
    // Frame control and fdAT chunks share one run of sequence numbers, while IDAT carries none.
    // The order fcTL, IDAT, fcTL, fdAT, fcTL, fdAT therefore gives 0, none, 1, 2, 3, 4. In an fdAT
    // chunk the number is the first four bytes of the data.
    EXPECT_EQ(f0.sequence, 0u);
    EXPECT_EQ(f1.sequence, 1u);
    EXPECT_EQ(Get32(chunks[5].second, 0), 2u);
    EXPECT_EQ(f2.sequence, 3u);
    EXPECT_EQ(Get32(chunks[7].second, 0), 4u);
    // The first frame is the IDAT picture, so it has to cover the whole canvas from (0, 0).
    EXPECT_EQ((std::vector<uint32_t>{f0.width, f0.height, f0.x, f0.y, f0.blending}),
              (std::vector<uint32_t>{16, 16, 0, 0, 0}));
    EXPECT_EQ((std::vector<uint32_t>{f1.width, f1.height, f1.x, f1.y}), (std::vector<uint32_t>{1, 1, 5, 9}));
    EXPECT_EQ(f2.disposal, 0u);
    EXPECT_EQ((std::vector<uint32_t>{f0.numerator, f0.denominator}), (std::vector<uint32_t>{100, 1000}));
    EXPECT_EQ((std::vector<uint32_t>{f1.numerator, f1.denominator}), (std::vector<uint32_t>{40, 1000}));
    EXPECT_EQ((std::vector<uint32_t>{f2.numerator, f2.denominator}), (std::vector<uint32_t>{1500, 1000}));
    // 16 x 16 RGBA frame data declares a 2,048-byte window.
    EXPECT_EQ(uint8_t(chunks[3].second[0]), 0x38);

    // Our reader and an independent one see the same three frames.
    NImageFilePNG reader;
    ASSERT_EQ(reader.Load(U16("a.png").c_str(), false, false, nullptr), 0);
    ASSERT_EQ(reader.pageCount, 3u);
    EXPECT_EQ(reader.frameDelays, (std::vector<uint16_t>{100, 40, 1500}));
    const NImage* pages[3] = {&first, &second, &third};
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(StackedRgba(reader.image, f, x, y), PixelRgba(*pages[f], x, y))
                    << f << ":" << x << "," << y;
    const std::string pil = Python("from PIL import Image\n"
                                   "im = Image.open('" +
                                   Path("a.png").string() +
                                   "')\n"
                                   "out = [str(im.n_frames)]\n"
                                   "for f in range(im.n_frames):\n"
                                   "    im.seek(f)\n"
                                   "    out.append('%d:%02x%02x%02x%02x' % ((im.info.get('duration'),) + "
                                   "im.convert('RGBA').getpixel((5, 9))))\n"
                                   "print(' '.join(out))\n");
    // The sampled pixel is the one that changes: first blue is 5 * 16 + 9 = 89 = 0x59, then it is
    // red, and in the third frame it lies in the black half, as 5 < 8.
    EXPECT_EQ(pil, "3 100:102059ff 40:ff0000ff 1500:000000ff\n");
}

TEST_F(ApngWrite, OneFrameIsAStillPicture)
{
    NImage page;
    // Red depends on x and green on y, without overflowing a byte (at most 160 and 180), so the 9
    // x 7 pixels have 63 different colours.
    Draw(page, 9, 7, 24,
         [](int x, int y) { return uint32_t(x * 20) << 24 | uint32_t(y * 30) << 16 | 0x4000FF; });
    ASSERT_EQ(WritePages("s.png", {&page}, {100}), 0);
    const std::string bytes = ReadBytes(Path("s.png"));
    // 63 colours: a palette with one extra, transparent entry, which sorts first.
    EXPECT_EQ(ChunkTypes(bytes), "IHDR PLTE tRNS IDAT IEND");
    const auto chunks = ListChunks(bytes);
    EXPECT_EQ(uint8_t(chunks[0].second[9]), 3);
    EXPECT_EQ(chunks[1].second.size(), 64u * 3);
    // A tRNS chunk may be shorter than the palette, and entries past its end count as opaque. With
    // the transparent entry first, one zero byte is enough.
    EXPECT_EQ(chunks[2].second, std::string(1, '\0'));
    // The exit status is printed after any messages, so "0\n" means both that pngcheck had nothing
    // to say and that it succeeded.
    const std::string check = RunCommand("pngcheck -q " + Path("s.png").string() + " 2>&1; echo $?");
    EXPECT_EQ(check, "0\n") << check;
    NImageFilePNG reader;
    ASSERT_EQ(reader.Load(U16("s.png").c_str(), false, false, nullptr), 0);
    EXPECT_FALSE(reader.IsAnimation());
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(PixelRgba(reader.image, x, y), PixelRgba(page, x, y));
    // No page: nothing is written.
    EXPECT_EQ(WritePages("none.png", {}, {}), 404);
    EXPECT_FALSE(fs::exists(Path("none.png")));
    NImageFilePNG writer;
    // A folder that does not exist goes unnoticed while pages are collected; the error comes from
    // EndMultiPage. The list of frame files must be empty even after such a failure.
    ASSERT_EQ(writer.BeginMultiPage(U16("missing/x.png").c_str(), nullptr), 0);
    ASSERT_EQ(writer.AddPage(&page), 0);
    EXPECT_EQ(writer.EndMultiPage(), 104);
    EXPECT_TRUE(writer.frameFiles.empty());
}

TEST_F(ApngWrite, ColourTypesOfTheWrittenAnimation)
{
    BYTE paletteA[768], paletteB[768];
    for (int i = 0; i < 768; ++i)
    {
        paletteA[i] = BYTE(i * 3);
        paletteB[i] = BYTE(i * 5);
    }
    // A fixed seed gives the same colours in each run. The generator is shared by both pages, so
    // the second one gets different noise.
    std::mt19937 random(7);
    struct Case
    {
        const char* name;
        std::function<void(NImage&, int)> draw;
        int colorType;
        std::string chunks;
    };
    // In each case f alters the second page, because equal neighbours would be merged and the file
    // would hold one frame instead of two. The palette is kept when both 8-bit pages share it; two
    // different palettes lead to RGBA.
    const Case cases[] = {
        {"one palette",
         [&](NImage& image, int f)
         { DrawIndexed(image, 12, 10, paletteA, [f](int x, int y) { return (x + y + f) % 5; }); },
         3, "IHDR acTL PLTE tRNS"},
        {"different palettes",
         [&](NImage& image, int f) {
             DrawIndexed(image, 12, 10, f ? paletteB : paletteA,
                         [f](int x, int y) { return (x + y * f) % 5; });
         },
         6, "IHDR acTL"},
        {"few colours",
         [&](NImage& image, int f)
         { Draw(image, 12, 10, 24, [f](int x, int) { return x < 6 + f ? 0xFF0000FFu : 0x00FF00FFu; }); },
         3, "IHDR acTL PLTE tRNS"},
        {"many greys",
         [&](NImage& image, int f)
         {
             Draw(image, 16, 16, 24,
                  [f](int x, int y)
                  {
                      // The greys run from 0 to 249. In a grey PNG the tRNS chunk names one grey
                      // value that is transparent wherever it occurs, so an opaque picture needs a
                      // value it does not use, and 250 to 255 are left over.
                      uint32_t g = (x * 16 + y + f) % 250;
                      return g << 24 | g << 16 | g << 8 | 0xFF;
                  });
         },
         0, "IHDR acTL tRNS"},
        {"many colours",
         [&](NImage& image, int f)
         { Draw(image, 20, 20, 24, [&, f](int, int) { return uint32_t(random()) | 0xFF | uint32_t(f); }); },
         2, "IHDR acTL tRNS"},
        {"alpha",
         [&](NImage& image, int f)
         { Draw(image, 12, 10, 32, [f](int x, int) { return x < 6 + f ? 0xFF000080u : 0x00FF00FFu; }); },
         6, "IHDR acTL"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NImage a, b;
        c.draw(a, 0);
        c.draw(b, 1);
        ASSERT_EQ(WritePages("c.png", {&a, &b}, {100, 100}), 0);
        const std::string bytes = ReadBytes(Path("c.png"));
        const auto chunks = ListChunks(bytes);
        EXPECT_EQ(uint8_t(chunks[0].second[9]), c.colorType);
        // The 5 extra characters are " fcTL", so the comparison also proves that no other chunk
        // stands between the listed ones and the first frame control.
        EXPECT_EQ(ChunkTypes(bytes).substr(0, c.chunks.size() + 5), c.chunks + " fcTL");
        NImageFilePNG reader;
        ASSERT_EQ(reader.Load(U16("c.png").c_str(), false, false, nullptr), 0);
        ASSERT_EQ(reader.pageCount, 2u);
        const NImage* pages[2] = {&a, &b};
        for (int f = 0; f < 2; ++f)
        {
            for (int y = 0; y < a.height; ++y)
            {
                for (int x = 0; x < a.width; ++x)
                {
                    uint32_t want = 0;
                    if (pages[f]->bitCount != 8)
                        want = PixelRgba(*pages[f], x, y);
                    else
                    {
                        // An 8-bit page stores entry numbers, so the expected colour comes from
                        // the page's palette, with the same bottom-up row order as elsewhere.
                        const RGBTRIPLE& e = pages[f]->palette[pages[f]->Row(a.height - 1 - y)[x]];
                        want = uint32_t(e.rgbtRed) << 24 | uint32_t(e.rgbtGreen) << 16 |
                               uint32_t(e.rgbtBlue) << 8 | 0xFF;
                    }
                    ASSERT_EQ(StackedRgba(reader.image, f, x, y), want) << f << ":" << x << "," << y;
                }
            }
        }
        // Seeking to frame 1 and loading it makes Pillow decode the second frame's data, not just
        // count the frames.
        const std::string pil = Python("from PIL import Image\nim = Image.open('" + Path("c.png").string() +
                                       "')\nim.seek(1)\nim.load()\nprint(im.n_frames)\n");
        EXPECT_EQ(pil, "2\n");
    }
}

TEST_F(ApngWrite, RepeatedFramesMergeAndLargeDataSplits)
{
    NImage noise, calm;
    std::mt19937 random(3);
    // Each of the 12,000 pixels has three random bytes beside its fixed alpha. That makes 36,000
    // bytes which do not compress, more than one chunk of 32,768 can take.
    Draw(noise, 120, 100, 32, [&](int, int) { return uint32_t(random()) | 0xFF; });
    Draw(calm, 120, 100, 32, [](int, int) { return 0x336699FFu; });
    ASSERT_EQ(WritePages("m.png", {&noise, &noise, &calm, &calm, &calm}, {100, 250, 20, 20, 20}), 0);
    const std::string bytes = ReadBytes(Path("m.png"));
    const auto chunks = ListChunks(bytes);
    int idat = 0;
    for (const auto& [type, data] : chunks)
    {
        if (type == "IDAT")
        {
            ++idat;
            EXPECT_LE(data.size(), 32768u);
        }
    }
    EXPECT_GE(idat, 2); // 48,000 random bytes do not compress below 32,768
    EXPECT_EQ(Get32(chunks[1].second, 0), 2u);
    NImageFilePNG reader;
    ASSERT_EQ(reader.Load(U16("m.png").c_str(), false, false, nullptr), 0);
    // Neighbouring equal pages become one frame whose delay is their sum: 100 + 250 = 350 and 20 +
    // 20 + 20 = 60. The frame count in acTL must be the merged one.
    EXPECT_EQ(reader.frameDelays, (std::vector<uint16_t>{350, 60}));
    EXPECT_EQ(StackedRgba(reader.image, 1, 7, 7), 0x336699FFu);
    EXPECT_EQ(StackedRgba(reader.image, 0, 7, 7), PixelRgba(noise, 7, 7));
}

// A sprite that comes and goes on a detailed background is cheapest to code by restoring the
// canvas or clearing the sprite's rectangle: the chosen disposals must still give every frame.
TEST_F(ApngWrite, DisposalsChosenByTheEncoderReproduceEveryFrame)
{
    const auto background = [](int x, int y)
    { return uint32_t((x * 37 ^ y * 11) & 0xFF) << 24 | uint32_t(y * 9) << 16 | 0x8000FF; };
    const auto sprite = [&](int at)
    {
        // at is copied because it is a parameter that ends when the outer call returns, while the
        // returned function is used later. The background can be held by reference, as it lives as
        // long as the test.
        return [&, at](int x, int y)
        { return x >= at && x < at + 6 && y >= 4 && y < 10 ? 0xFFFF00FFu : background(x, y); };
    };
    // Outside its 6 x 6 square the picture is fully transparent. Blending such pixels over the
    // canvas changes nothing, so the previous square has to be removed by some other means.
    const auto clearSprite = [](int at)
    {
        return [at](int x, int y)
        { return x >= at && x < at + 6 && y >= 4 && y < 10 ? 0xFFFF00FFu : 0x00000000u; };
    };
    struct Case
    {
        const char* name;
        std::vector<std::function<uint32_t(int, int)>> frames;
    };
    // Pictures that recur are kept apart by others, so nothing merges and the number of frames
    // read back must equal the number drawn.
    const Case cases[] = {
        {"sprite over a background", {background, sprite(2), background, sprite(20), background}},
        {"sprite on a clear canvas", {clearSprite(2), clearSprite(10), clearSprite(18), clearSprite(26)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<NImage> images(c.frames.size());
        std::vector<NImage*> pages;
        for (size_t i = 0; i < images.size(); ++i)
        {
            Draw(images[i], 40, 16, 32, c.frames[i]);
            pages.push_back(&images[i]);
        }
        ASSERT_EQ(WritePages("d.png", pages, std::vector<uint16_t>(pages.size(), 100)), 0);
        const std::string bytes = ReadBytes(Path("d.png"));
        int restoring = 0;
        for (const auto& [type, data] : ListChunks(bytes))
        {
            if (type == "fcTL" && ParseFrameControl(data).disposal != 0)
                ++restoring;
        }
        // Without this check the test would also pass if each frame simply left the canvas as it
        // was, and the other disposals would go untried.
        EXPECT_GT(restoring, 0);
        NImageFilePNG reader;
        ASSERT_EQ(reader.Load(U16("d.png").c_str(), false, false, nullptr), 0);
        ASSERT_EQ(reader.pageCount, images.size());
        for (size_t f = 0; f < images.size(); ++f)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ(StackedRgba(reader.image, int(f), x, y), PixelRgba(images[f], x, y))
                        << f << ":" << x << "," << y;
        // Pillow composes the same frames.
        const std::string pil =
            Python("from PIL import Image\nim = Image.open('" + Path("d.png").string() +
                   "')\nout = []\nfor f in range(im.n_frames):\n    im.seek(f)\n"
                   "    out.append('%02x%02x%02x%02x' % im.convert('RGBA').getpixel((4, 6)))\n"
                   "print(' '.join(out))\n");
        std::string want;
        for (size_t f = 0; f < images.size(); ++f)
        {
            char text[16];
            // The pixel (4, 6) lies inside the sprite at 2, which covers columns 2 to 7 and rows 4
            // to 9, and outside those at 10, 18, 20 and 26. Eight digits with leading zeros match
            // Pillow's four two-digit values.
            std::snprintf(text, sizeof text, "%s%08x", f ? " " : "", PixelRgba(images[f], 4, 6));
            want += text;
        }
        EXPECT_EQ(pil, want + "\n");
    }
}

// A source object of another format: a stacked animation with delays in its own unit.
class StackedSource : public NImageFile
{
public:
    NImageFileType GetFileType() const override { return type; }
    uint32_t GetPageCount() const override { return pageCount; }
    // The type decides how a source's delays are read. With 12 they are hundredths of a second, so
    // 7 is written as 70 ms; tests that set 31 get 7 ms from the same number.
    NImageFileType type = 12;
};

// Keeps a copy of each text in the order it was set, with null stored as an empty string, and
// still passes the call on to the base class.
class RecordingOverlay : public ProgressOverlay
{
public:
    void SetText(const WCHAR* t) override
    {
        ProgressOverlay::SetText(t);
        texts.push_back(t ? t : u"");
    }
    std::vector<std::u16string> texts;
};

TEST_F(ApngWrite, SaveAnimationFromAStackedSource)
{
    // Three 6 x 4 frames of an 8-bit GIF-like source, stacked; delays in hundredths.
    BYTE palette[768] = {};
    palette[3] = 255;  // 1 red
    palette[7] = 255;  // 2 green
    palette[11] = 255; // 3 blue
    StackedSource source;
    DrawIndexed(source.image, 6, 12, palette, [](int x, int y) { return 1 + (y / 4 + (x > 2)) % 3; });
    // The image was made 12 rows high and all its rows stay in place; height now means one frame,
    // as in a stacked image, and pageCount tells how many there are. Frame 0 is the bottom one.
    source.image.height = 4;
    source.pageCount = 3;
    source.frameDelays = {7, 0, 150};
    source.metadata.comment = u"from the source";
    std::string gps = "Exif" + std::string(2, '\0');
    {
        ExifData* data = exif_data_new();
        exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
        ExifEntry* latitude = exif_entry_new();
        exif_content_add_entry(data->ifd[EXIF_IFD_GPS], latitude);
        latitude->tag = ExifTag(2); // GPSLatitude
        latitude->format = EXIF_FORMAT_RATIONAL;
        latitude->components = 3;
        // Three rationals of two 4-byte integers each: 3 * 8 = 24 bytes. The buffer comes from
        // calloc because the entry takes it over and libexif frees it with the entry.
        latitude->size = 24;
        latitude->data = static_cast<unsigned char*>(calloc(1, 24));
        // The GPS directory took its own reference when the entry was added, so this gives up just
        // the local one; the entry lives until the whole block is released below.
        exif_entry_unref(latitude);
        unsigned char* bytes = nullptr;
        unsigned int size = 0;
        exif_data_save_data(data, &bytes, &size);
        // The saved bytes already begin with the Exif header, so they can be loaded as they are.
        // They are copied before the buffer, which belongs to the caller, is freed.
        gps.assign(reinterpret_cast<char*>(bytes), size);
        free(bytes);
        exif_data_unref(data);
    }
    ASSERT_TRUE(
        source.metadata.exif.LoadFromBytes(reinterpret_cast<const BYTE*>(gps.data()), unsigned(gps.size())));

    struct Case
    {
        bool removeExif;
        bool removeGps;
        bool exifWritten;
        bool gpsWritten;
    };
    for (const Case& c :
         {Case{false, false, true, true}, Case{false, true, true, false}, Case{true, false, false, false}})
    {
        RecordingOverlay overlay;
        NImageFilePNG writer;
        ASSERT_EQ(writer.SaveAnimationFrom(U16("g.png").c_str(), &source, &overlay, false, true, c.removeExif,
                                           c.removeGps),
                  0);
        EXPECT_TRUE(writer.frameFiles.empty());
        // Each page and each encoded frame change the overlay's text.
        ASSERT_EQ(overlay.texts.size(), 5u);
        // The words after the line break come from the application's language. This test installs
        // none, so the path stands alone.
        EXPECT_EQ(overlay.texts[0], U16("g.png") + u":\r\n");
        const std::string bytes = ReadBytes(Path("g.png"));
        EXPECT_EQ(ChunkTypes(bytes).find("eXIf") != std::string::npos, c.exifWritten);
        NImageFilePNG reader;
        ASSERT_EQ(reader.Load(U16("g.png").c_str(), false, false, nullptr), 0);
        ASSERT_EQ(reader.pageCount, 3u);
        EXPECT_EQ(reader.frameDelays, (std::vector<uint16_t>{70, 50, 1500}));
        for (int f = 0; f < 3; ++f)
            for (int x = 0; x < 6; ++x)
            {
                // In the bottom frame y / 4 is 2, so f = 0 gives 1 + 2 % 3 = 3, blue, on the left
                // and 1 + 3 % 3 = 1, red, on the right. Rows within a frame are alike, so checking
                // one is enough.
                const int index = 1 + (2 - f + (x > 2)) % 3; // frame f from the bottom of the stack
                const uint32_t want = uint32_t(palette[3 * index]) << 24 |
                                      uint32_t(palette[3 * index + 1]) << 16 |
                                      uint32_t(palette[3 * index + 2]) << 8 | 0xFF;
                ASSERT_EQ(StackedRgba(reader.image, f, x, 1), want) << f << ":" << x;
            }
        NImageMetadata exif;
        // Reading succeeds even when the file has no Exif block; its absence shows in the present
        // flag.
        ASSERT_EQ(ReadPngExif(U16("g.png").c_str(), &exif), 0);
        if (c.exifWritten)
        {
            int width = 0;
            ASSERT_TRUE(exif.exif.GetTagInt(0, 256, width));
            // The test put no width into the source's block; the 6 is the width of a written
            // frame.
            EXPECT_EQ(width, 6);
            double latitude = -1;
            EXPECT_EQ(exif.exif.GetTagRational(latitude, 3, 2), c.gpsWritten);
        }
        else
        {
            EXPECT_FALSE(exif.exif.present);
        }
        // The source's own block keeps its GPS entry.
        double latitude = -1;
        // Entries must be removed from a copy. The same source serves all the cases, and a
        // caller's picture must not lose data by being saved.
        EXPECT_TRUE(source.metadata.exif.GetTagRational(latitude, 3, 2));
    }

    // A source of another format takes its delays as milliseconds; a still source gives a still file.
    source.type = 31;
    NImageFilePNG writer;
    ASSERT_EQ(writer.SaveAnimationFrom(U16("ms.png").c_str(), &source, nullptr, true, true, false, false), 0);
    NImageFilePNG reader;
    ASSERT_EQ(reader.Load(U16("ms.png").c_str(), false, false, nullptr), 0);
    // The same three delays are now milliseconds, so 7 and 150 stay as they are, while 0 still
    // becomes 50.
    EXPECT_EQ(reader.frameDelays, (std::vector<uint16_t>{7, 50, 150}));
    source.pageCount = 1;
    // With one page, the full 12 rows are a single picture again.
    source.image.height = 12;
    ASSERT_EQ(writer.SaveAnimationFrom(U16("one.png").c_str(), &source, nullptr, false, true, true, false),
              0);
    EXPECT_EQ(ChunkTypes(ReadBytes(Path("one.png"))).find("acTL"), std::string::npos);
}

// The application's language gives the overlay's counts; its texts are data, never formats that
// read arguments they were not given.
class LanguageApp : public NAppServices
{
public:
    // Installs itself as the application and keeps the one it replaces. The destructor puts that
    // one back, so no later test reaches an object that is gone; nested instances must therefore
    // end in reverse order.
    LanguageApp() { previous_ = SetNGetApp(this); }
    ~LanguageApp() { SetNGetApp(previous_); }
    NLanguage& GetLanguage() override { return language; }
    NLanguage language;

private:
    NAppServices* previous_ = nullptr;
};

TEST_F(ApngWrite, OverlayTextsComeFromTheLanguage)
{
    LanguageApp app;
    // Frame2 is left empty, and the text shown for encoding comes from Frame2__D. Its trailing %s
    // and %n have no arguments, so they must come out unchanged while the two %d are filled in.
    const std::u16string file = u"\uFEFF[Dlg_CreateAnimation]\r\nFrame1=Frame %d of %d\r\n"
                                u"Frame2=\r\nFrame2__D=Encoding %d/%d %s%n\r\n";
    app.language.LoadFromUnits(file.data(), file.size());
    StackedSource source;
    source.type = 31;
    // The two halves differ in colour, so the frames are not merged and one frame remains to be
    // encoded after the first, which gives "Encoding 1/1".
    Draw(source.image, 3, 6, 24, [](int, int y) { return y < 3 ? 0xFF0000FFu : 0x0000FFFFu; });
    source.image.height = 3;
    source.pageCount = 2;
    source.frameDelays = {100, 100};
    RecordingOverlay overlay;
    NImageFilePNG writer;
    ASSERT_EQ(writer.SaveAnimationFrom(U16("t.png").c_str(), &source, &overlay, false, true, false, false),
              0);
    const std::u16string path = U16("t.png");
    EXPECT_EQ(overlay.texts,
              (std::vector<std::u16string>{path + u":\r\nFrame 1 of 2", path + u":\r\nFrame 2 of 2",
                                           path + u":\r\nEncoding 1/1 %s%n"}));
}

TEST_F(ApngWrite, SaveFromAGifSourceAnimatesUnlessStillOnly)
{
    BYTE palette[768] = {};
    palette[3] = 255;
    StackedSource source;
    DrawIndexed(source.image, 4, 8, palette, [](int, int y) { return y < 4 ? 1 : 0; });
    source.image.height = 4;
    source.pageCount = 2;
    source.frameDelays = {10, 10};
    NImageFilePNG writer;
    ASSERT_EQ(writer.SaveFrom(U16("z.png").c_str(), &source), 0);
    EXPECT_NE(ChunkTypes(ReadBytes(Path("z.png"))).find("acTL"), std::string::npos);
    NImageFilePNG reader;
    ASSERT_EQ(reader.Load(U16("z.png").c_str(), false, false, nullptr), 0);
    EXPECT_EQ(reader.pageCount, 2u);
    // The same writer and source are used again, so this option alone accounts for the missing
    // acTL chunk.
    writer.saveOptions.stillImageOnly = 1;
    ASSERT_EQ(writer.SaveFrom(U16("still.png").c_str(), &source), 0);
    EXPECT_EQ(ChunkTypes(ReadBytes(Path("still.png"))).find("acTL"), std::string::npos);
    EXPECT_EQ(writer.SaveFrom(U16("x.png").c_str(), nullptr), 204);
}

TEST_F(ApngWrite, AStackedPngRoundTripsThroughSaveAnimationFrom)
{
    // A 5 x 3 canvas, red in columns 0 and 1 and clear elsewhere, shown for 1/4 second. The second
    // frame blends a half-transparent green 2 x 2 square over it at (3, 1) for 3/100 second.
    const std::string bytes = ApngBuilder(5, 3)
                                  .Control(2)
                                  .FrameControl(5, 3, 0, 0, 1, 4, 0, 0)
                                  .Default([](int x, int) { return x < 2 ? 0xFF0000FFu : 0x00000000u; })
                                  .FrameControl(2, 2, 3, 1, 3, 100, 0, 1)
                                  .Frame(2, 2, [](int, int) { return 0x00FF0080u; })
                                  .End();
    WriteBytes(Path("in.png"), bytes);
    NImageFilePNG source;
    ASSERT_EQ(source.Load(U16("in.png").c_str(), false, false, nullptr), 0);
    NImageFilePNG writer;
    ASSERT_EQ(writer.SaveAnimationFrom(U16("out.png").c_str(), &source, nullptr, true, true, false, false),
              0);
    NImageFilePNG reader;
    ASSERT_EQ(reader.Load(U16("out.png").c_str(), false, false, nullptr), 0);
    ASSERT_EQ(reader.pageCount, 2u);
    // Both delays are whole milliseconds, 250 and 30, so writing them again as thousandths loses
    // nothing.
    EXPECT_EQ(reader.frameDelays, source.frameDelays);
    for (int f = 0; f < 2; ++f)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(StackedRgba(reader.image, f, x, y), StackedRgba(source.image, f, x, y))
                    << f << ":" << x << "," << y;
    // apngdis takes out the frames as our reader composes them.
    const std::string out =
        RunCommand("cd " + dir.string() + " && apngdis out.png > /dev/null && ls apngframe*.png | wc -l");
    EXPECT_EQ(out, "2\n");
    const Rgba second = DecodeRgba(ReadBytes(Path("apngframe2.png")));
    ASSERT_EQ(second.width, 5);
    // (4, 2) is the bottom right corner of the green square. The canvas beneath is clear, so
    // blending keeps the alpha of 0x80 = 128. The red at (0, 0) shows that the extracted picture
    // is the composed canvas and not just the changed square.
    EXPECT_EQ(second.At(4, 2)[1], 255);
    EXPECT_EQ(second.At(4, 2)[3], 128);
    EXPECT_EQ(second.At(0, 0)[0], 255);
}
} // namespace
