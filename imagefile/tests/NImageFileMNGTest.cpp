/*
 * Checks the MNG and JNG classes against outside tools and hand-made bytes. Files made by
 * ImageMagick or put together chunk by chunk are loaded, and files the classes write are judged by
 * pngcheck and identify and then loaded again. A loaded animation is one image with its frames
 * stacked in memory, image.height being the height of a single frame, and FramePixel turns a frame
 * and a position into a colour. The chunk builders compute real CRCs, so that the content of a
 * chunk is what gets tested. The convert, identify and pngcheck commands must be installed, and
 * the memory test is built only under TVQ_ASAN.
 */
#include "imagefile/NImageFileJNG.h"
#include "imagefile/NImageFileMNG.h"

#include "imagefile/ContentTests.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFilePNG.h"
#include "imagefile/tests/AllocationWatch.h"
#include "platform/kernel/Sanitizers.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <zlib.h>

#if TVQ_ASAN
// The sanitizer runtime's count of the bytes allocated and not yet freed (GCC installs no header
// for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using codectest::ReadBytes;
using codectest::RunChecked;
using codectest::WriteBytes;

class MngFile : public codectest::TempFolder
{
protected:
    // Throws the command's output away and keeps only whether it succeeded. Tests that look at the
    // text of a tool call RunChecked themselves.
    bool Run(const std::string& command) const { return RunChecked(command + " >/dev/null 2>&1").ok; }
};

// Pixel (x, y) from the top of frame f of a stacked 24- or 32-bit picture as 0xRRGGBB.
uint32_t FramePixel(const NImage& image, uint32_t frame, int x, int y)
{
    // Rows are stored bottom up inside each frame, while the frames follow one another from frame
    // 0. In a stack of frames 7 high, y = 3 of frame 2 is row 2 * 7 + 7 - 1 - 3 = 17. This holds
    // only while image.height is the height of one frame and not of the stack.
    const BYTE* p = image.pixels + (size_t(frame) * image.height + image.height - 1 - y) * image.stride +
                    x * (image.bitCount / 8);
    // Pixels lie in memory as blue, green, red. The alpha byte of a 32-bit picture is left out.
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

TEST_F(MngFile, AnimationsOfImageMagickLoadAsStackedFramesWithDelays)
{
    // ImageMagick counts the delay in hundredths of a second, so 25 must come back as 250
    // milliseconds.
    std::string command = "convert -delay 25";
    for (int i = 0; i < 10; ++i)
    {
        const std::string name = "f" + std::to_string(i) + ".png";
        // Each frame has its own red value and its own white point, so a frame that is lost,
        // repeated or out of order shows up. Frame 3 has the background (60, 100, 200), which is
        // 0x3C64C8, and the point at (3, 3).
        ASSERT_TRUE(Run("convert -size 12x7 xc:'rgb(" + std::to_string(i * 20) + ",100,200)' -fill white -draw "
                        "'point " + std::to_string(i) + ",3' PNG24:" + Q(name)));
        command += " " + Q(name);
    }
    ASSERT_TRUE(Run(command + " " + Q("anim.mng")));

    NImageFileMNG full;
    ASSERT_EQ(full.Load(U16("anim.mng").c_str(), false, false, nullptr), kImageFileNoError);
    EXPECT_EQ(full.GetFileType(), kFileTypeMNG);
    EXPECT_EQ(full.GetPageCount(), 10u);
    EXPECT_TRUE(full.IsMultiPage());
    EXPECT_TRUE(full.IsAnimation());
    EXPECT_EQ(full.image.bitCount, 24);
    EXPECT_EQ(full.image.width, 12);
    EXPECT_EQ(full.image.height, 7);
    // The original height is that of the whole stack, 10 frames of 7 rows, while image.height
    // stays at one frame.
    EXPECT_EQ(full.originalHeight, 70);
    ASSERT_EQ(full.frameDelays.size(), 10u);
    for (uint32_t i = 0; i + 1 < 10; ++i)
    {
        EXPECT_EQ(full.GetFrameDelay(i), 250u) << i;
        EXPECT_EQ(FramePixel(full.image, i, 0, 0), (uint32_t(i * 20) << 16) | 0x64C8u) << i;
        EXPECT_EQ(FramePixel(full.image, i, static_cast<int>(i), 3), 0xFFFFFFu) << i;
    }

    // A thumbnail load stops at the first frame: one page and an original height of 7 instead of
    // 70. The file must still say that it is multi-page, so IsMultiPage cannot be worked out from
    // the page count here.
    NImageFileMNG thumb;
    ASSERT_EQ(thumb.Load(U16("anim.mng").c_str(), true, false, nullptr), kImageFileNoError);
    EXPECT_EQ(thumb.GetPageCount(), 1u);
    EXPECT_TRUE(thumb.IsMultiPage());
    EXPECT_EQ(thumb.image.height, 7);
    EXPECT_EQ(thumb.originalHeight, 7);
    EXPECT_EQ(FramePixel(thumb.image, 0, 0, 0), 0x0064C8u);

    // Only the MNG signature is accepted.
    ASSERT_TRUE(Run("cp " + Q("f1.png") + " " + Q("png.mng")));
    NImageFileMNG png;
    EXPECT_EQ(png.Load(U16("png.mng").c_str(), false, false, nullptr), kImageFileFormatWrongId);
}

TEST_F(MngFile, ASinglePictureSavedAsMngIsAPngFile)
{
    RegisterImageFileClass(kFileTypePNG, []() -> NImageFile* { return new NImageFilePNG(); });
    NImage picture(5, 4, 24, 0x336699);
    NImageFileMNG writer;
    ASSERT_EQ(writer.Save(U16("single.mng").c_str(), &picture, nullptr), kImageFileNoError);
    const std::string bytes = ReadBytes(Path("single.mng"));
    // The extension does not decide the content: one picture gives PNG bytes even under the name
    // .mng. Load refuses such a file, since it accepts the MNG signature alone.
    EXPECT_TRUE(IsPngData(reinterpret_cast<const BYTE*>(bytes.data()), 0, bytes.size()));
    EXPECT_TRUE(Run("pngcheck " + Q("single.mng")));
    // A default-made image holds no picture, and Save must report that as an error.
    NImage none;
    EXPECT_EQ(writer.Save(U16("none.mng").c_str(), &none, nullptr), kImageFileImageNotValid);
}

// A palette page of three colours with a square of colour 2 at (x, y).
void PalettePage(NImage& page, int x, int y, int depth)
{
    // 256 entries of three bytes in the order red, green, blue. Entry 0 is black, 1 is white and 2
    // is red; the rest stay black.
    std::vector<BYTE> palette(768, 0);
    const BYTE colours[9] = {0, 0, 0, 255, 255, 255, 255, 0, 0};
    std::copy(colours, colours + 9, palette.begin());
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller would go
    // on with an image that was not created.
    ASSERT_TRUE(page.Create(16, 8, depth, 0, palette.data()));
    for (int r = y; r < y + 2; ++r)
        for (int c = x; c < x + 2; ++c)
        {
            // The page is 8 rows high and stored bottom up, so row r from the top is Row(7 - r).
            BYTE* row = page.Row(7 - r);
            const int perByte = 8 / depth;
            // The leftmost pixel sits in the highest bits of its byte. At depth 4 a byte holds two
            // pixels: column 4 gets shift 4 and column 5 gets shift 0, so byte 2 goes from 0x00 to
            // 0x20 and then to 0x22. At depth 8 the shift is 0.
            const int shift = depth * (perByte - 1 - c % perByte);
            // Only the bits of this pixel are cleared before colour 2 goes in, which keeps the
            // neighbour in the same byte.
            row[c / perByte] = static_cast<BYTE>((row[c / perByte] & ~(((1 << depth) - 1) << shift)) | (2 << shift));
        }
}

TEST_F(MngFile, PagesWrittenOneByOneAreAcceptedByPngcheckAndImageMagick)
{
    for (const int depth : {8, 4})
    {
        const std::string name = "pages" + std::to_string(depth) + ".mng";
        NImageFileMNG writer;
        // The page count and the delay are set before BeginMultiPage. The delay is in hundredths
        // of a second: 15 reads back as 150.
        writer.writePageCount = 3;
        writer.writeFrameDelay = 15;
        NImage first;
        PalettePage(first, 0, 0, depth);
        // The picture given here does not become a frame. Only the three AddPage calls do, which
        // is why pngcheck must count 3 frames and not 4.
        ASSERT_EQ(writer.BeginMultiPage(U16(name).c_str(), &first), kImageFileNoError);
        for (int i = 0; i < 3; ++i)
        {
            NImage page;
            PalettePage(page, i * 4, 2, depth);
            // The rows go in memory order: flipped, as the animation tool hands them over.
            page.FlipVertical();
            ASSERT_EQ(writer.AddPage(&page), kImageFileNoError);
        }
        ASSERT_EQ(writer.EndMultiPage(), kImageFileNoError);
        const codectest::CommandResult check = RunChecked("pngcheck -v " + Q(name) + " 2>&1");
        EXPECT_TRUE(check.ok) << check.out;
        EXPECT_NE(check.out.find("3 frames"), std::string::npos) << check.out;
        // identify prints the format once for each frame, so three equal parts prove both the
        // count and the full size of each page.
        EXPECT_EQ(RunChecked("identify -format '%w %h|' " + Q(name)).out, "16 8|16 8|16 8|") << name;

        NImageFileMNG back;
        ASSERT_EQ(back.Load(U16(name).c_str(), false, false, nullptr), kImageFileNoError);
        ASSERT_EQ(back.GetPageCount(), 3u);
        EXPECT_EQ(back.GetFrameDelay(0), 150u);
        for (uint32_t i = 0; i < 3; ++i)
        {
            // The square of page i starts at column 4i, row 2 from the top. Had the flipped rows
            // been written the wrong way up, it would lie in rows 4 and 5 and this pixel would be
            // black.
            EXPECT_EQ(FramePixel(back.image, i, static_cast<int>(i) * 4, 2), 0xFF0000u) << i;
            EXPECT_EQ(FramePixel(back.image, i, static_cast<int>(i) * 4 + 3, 5), 0x000000u) << i;
        }
    }
}

// A source of the GIF class's shape: frames stacked in one 8-bit image, with delays, disposals and
// transparent indexes.
class GifLikeSource : public NImageFile
{
public:
    // These overrides let the writer meet an animated GIF through the NImageFile interface without
    // any GIF decoding; the test fills in the fields itself.
    NImageFileType GetFileType() const override { return kFileTypeGIF; }
    uint32_t GetPageCount() const override { return pageCount; }
    bool IsMultiPage() const override { return true; }
};

TEST_F(MngFile, AGifSourceIsWrittenWithChangedRectangles)
{
    GifLikeSource source;
    const int frames = 4;
    std::vector<BYTE> palette(768, 0);
    palette[3] = palette[4] = palette[5] = 255;
    palette[6] = 255;
    // Created 40 rows high to hold all four frames. The height is cut to 10 further down, once the
    // pixels are in, because a multi-page source states the height of one frame.
    ASSERT_TRUE(source.image.Create(20, 10 * frames, 8, 0, palette.data()));
    for (int f = 0; f < frames; ++f)
    {
        // Frame f: one pixel of colour 2 at (3 + 2f, 4); frame 2 is whole with disposal 2.
        BYTE* row = source.image.pixels + (size_t(f) * 10 + (10 - 1 - 4)) * source.image.stride;
        // The red pixel moves two columns per frame: 3, 5, 7, 9. Each frame holds only its own
        // pixel, so going from one frame to the next changes two places.
        row[3 + 2 * f] = 2;
        source.frameDelays.push_back(static_cast<uint16_t>(10 + f));
        source.frameDisposals.push_back(f == 2 ? 2 : 1);
        // 0xFFFF lies outside the range of an 8-bit index and stands for no transparency. Index
        // 255 is used by no pixel, so the transparency of frame 1 does not alter what is read
        // back.
        source.frameTransparentIndexes.push_back(f == 1 ? 255 : 0xFFFF);
    }
    source.image.height = 10;
    source.pageCount = frames;
    source.multiPage = 1;

    NImageFileMNG writer;
    ASSERT_EQ(writer.SaveFrom(U16("gif.mng").c_str(), &source), kImageFileNoError);
    const codectest::CommandResult check = RunChecked("pngcheck -v " + Q("gif.mng") + " 2>&1");
    EXPECT_TRUE(check.ok) << check.out;
    // Frame 1 changed only at columns 3 and 5 of row 4: its region starts one pixel before the
    // first change and ends one after the last, 4 x 2 at (2, 3).
    EXPECT_NE(check.out.find("20 x 10 image"), std::string::npos) << check.out;
    // The changes lie in columns 3 to 5 of row 4. The start is (3 - 1, 4 - 1) and the end (5 + 1,
    // 4 + 1) is exclusive, which leaves columns 2 to 5 and rows 3 to 4.
    EXPECT_NE(check.out.find("4 x 2 image"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("x = 2, y = 3"), std::string::npos) << check.out;
    // Transparent index 255: 256 alpha values in the global tRNS.
    EXPECT_NE(check.out.find("tRNS at offset"), std::string::npos);
    EXPECT_NE(check.out.find("length 256"), std::string::npos) << check.out;

    NImageFileMNG back;
    ASSERT_EQ(back.Load(U16("gif.mng").c_str(), false, false, nullptr), kImageFileNoError);
    ASSERT_EQ(back.GetPageCount(), 4u);
    // Each frame with its delay in hundredths; frame 2 (restore to background) written whole.
    EXPECT_EQ(back.GetFrameDelay(0), 100u);
    EXPECT_EQ(back.GetFrameDelay(1), 110u);
    // Although frame 1 is stored as a small rectangle, the loader gives back full frames, so each
    // pixel is looked up at its place in the 20 x 10 picture.
    EXPECT_EQ(FramePixel(back.image, 0, 3, 4), 0xFF0000u);
    EXPECT_EQ(FramePixel(back.image, 1, 5, 4), 0xFF0000u);
    EXPECT_EQ(FramePixel(back.image, 3, 9, 4), 0xFF0000u);
    // Saving must leave the source as it was, with the height of one frame and not of the stack.
    EXPECT_EQ(source.image.height, 10);
}

// An MNG of frames from libmng's chunk writer: MHDR announcing the frames, a LOOP of the given
// iterations around zero-delay frames, MEND.
std::string LoopingMng(uint32_t frames, uint32_t iterations)
{
    std::string s = "\x8AMNG\r\n\x1A\n";
    // Appends one chunk: the length of the data, the four-letter type, the data and the CRC,
    // numbers with the high byte first. The CRC covers type and data but not the length.
    auto chunk = [&](const char* type, const std::string& data) {
        std::string c;
        for (int i = 3; i >= 0; --i)
            c += static_cast<char>((data.size() >> (8 * i)) & 255);
        const std::string body = std::string(type, 4) + data;
        c += body;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        for (int i = 3; i >= 0; --i)
            c += static_cast<char>((crc >> (8 * i)) & 255);
        s += c;
    };
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // Seven numbers of four bytes, 28 in all: width, height, ticks per second, layer count, frame
    // count, play time and simplicity profile. The tests below rely on this layout when they patch
    // the header by offset.
    chunk("MHDR", be32(4) + be32(4) + be32(100) + be32(0) + be32(frames) + be32(0) + be32(1));
    // A nesting level of one byte and an iteration count of four, so the whole chunk takes 4 + 4 +
    // 5 + 4 = 17 bytes. The ENDL below must name the same level to close the loop.
    chunk("LOOP", std::string(1, '\0') + be32(iterations));
    // Only the first byte of the string goes in, so the chunk holds nothing but the framing mode
    // 1.
    chunk("FRAM", std::string("\x01\0\x02\0\0\0\0\0\0\0", 10).substr(0, 1));
    // Four rows of 13 bytes: the filter type 0 and then four pixels of three bytes, as the IHDR
    // below announces with depth 8 and colour type 2.
    std::string raw;
    for (int r = 0; r < 4; ++r)
        raw += std::string("\0\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 13);
    std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
    // Goes in as the room in the buffer and comes out as the size of the packed data; the IDAT
    // takes only that many bytes.
    uLongf length = packed.size();
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    chunk("IHDR", be32(4) + be32(4) + std::string("\x08\x02\0\0\0", 5));
    chunk("IDAT", packed.substr(0, length));
    chunk("IEND", "");
    chunk("ENDL", std::string(1, '\0'));
    chunk("MEND", "");
    return s;
}

TEST_F(MngFile, HostileFilesGiveResultsWithoutHangsOrLargeAllocations)
{
    // Three frames are announced but the loop runs 2^31 - 1 times. The load must end with success
    // instead of following the loop to its end.
    const std::string loop = LoopingMng(3, 0x7FFFFFFF);
    std::string huge = LoopingMng(0x7FFFFFFF, 1);
    std::string wide = LoopingMng(3, 1);
    // MHDR 2^30 x 2^30.
    wide.replace(16, 8, std::string("\x40\0\0\0\x40\0\0\0", 8));
    {
        // The new sizes make the old CRC of MHDR wrong, so it is computed again. The type starts
        // at 8 + 4 = 12, type and data take 4 + 28 bytes, and the CRC follows at 44.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(wide.data() + 12), 4 + 28);
        for (int i = 0; i < 4; ++i)
            wide[12 + 4 + 28 + i] = static_cast<char>((crc >> (8 * (3 - i))) & 255);
    }
    struct Case
    {
        const char* what;
        std::string bytes;
        // A case passes with any result in this list; what matters more is that the load returns
        // and stays small.
        std::vector<NImageFileResult> expected;
    };
    // Loops and a TERM around frames that show nothing, which libmng would repeat without end.
    std::string empty = loop;
    // find gives the place of the type, and the chunk starts four bytes earlier with its length.
    // Everything from IHDR up to ENDL goes, which leaves a loop without a picture.
    const size_t image = empty.find("IHDR") - 4;
    empty.erase(image, empty.find("ENDL") - 4 - image);
    std::string nested = empty;
    // Copies the 17 bytes of the LOOP chunk to just before ENDL. The next line sets the first data
    // byte of the copy, its nesting level, to 1.
    nested.insert(nested.find("ENDL") - 4, nested.substr(nested.find("LOOP") - 4, 17));
    nested[nested.rfind("LOOP") + 4] = 1;
    std::string term = LoopingMng(3, 1);
    const size_t loopAt = term.find("LOOP") - 4;
    term.erase(loopAt, term.find("MEND") - 4 - loopAt);
    // Takes the place of everything between MHDR and MEND. Action 3 asks for the sequence to be
    // repeated, here 0x7FFFFFFF times, and there is nothing in it to show.
    term.insert(loopAt, std::string("\0\0\0\x0ATERM\x03\0\0\0\0\0\x7F\xFF\xFF\xFF\0\0\0\0", 22));
    const Case cases[] = {
        {"loop of 2^31 iterations", loop, {kImageFileNoError}},
        {"empty loop of 2^31 iterations", empty, {kImageFileNoError, kImageFileImageDecodeFailed}},
        {"nested empty loops", nested, {kImageFileNoError, kImageFileImageDecodeFailed}},
        {"TERM repeating nothing", term, {kImageFileNoError, kImageFileImageDecodeFailed}},
        {"2^31 frames announced", huge, {kImageFileImageCreationFailed}},
        {"2^30 x 2^30", wide, {kImageFileImageCreationFailed, kImageFileImageDecodeFailed}},
        {"truncated", loop.substr(0, loop.size() / 2), {kImageFileNoError, kImageFileImageDecodeFailed}},
        {"signature only", loop.substr(0, 8), {kImageFileImageDecodeFailed}},
    };
    for (const Case& c : cases)
    {
        WriteBytes(Path("hostile.mng"), c.bytes);
#if defined(TVQ_WATCHES_ALLOCATIONS)
        // Made before the file object, so that the whole load is watched. The limit below is 16
        // MiB for the largest single allocation, far less than the announced sizes would take.
        codectest::AllocationWatch watch;
#endif
        NImageFileMNG file;
        const NImageFileResult result = file.Load(U16("hostile.mng").c_str(), false, false, nullptr);
        EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), result), c.expected.end()) << c.what << " " << result;
#if defined(TVQ_WATCHES_ALLOCATIONS)
        EXPECT_LT(watch.LargestSoFar(), 16u << 20) << c.what;
#endif
        if (result == kImageFileNoError)
        {
            // Each page must have a delay, so that a caller can ask for the delay of any page it
            // was told of.
            EXPECT_GE(file.frameDelays.size(), file.GetPageCount()) << c.what;
        }
    }
    // Corrupted bytes anywhere in a real file.
    const std::string real = LoopingMng(3, 2);
    // Starts after the 8 signature bytes, as a damaged signature would end the load before any
    // chunk is read. The XOR always changes the byte. No result is checked: the load only has to
    // return.
    for (size_t at = 8; at < real.size(); at += 7)
    {
        std::string broken = real;
        broken[at] = static_cast<char>(broken[at] ^ 0x41);
        WriteBytes(Path("broken.mng"), broken);
        NImageFileMNG file;
        file.Load(U16("broken.mng").c_str(), false, false, nullptr);
    }
}

TEST_F(MngFile, JngOfImageMagickLoadsAtItsDepth)
{
    ASSERT_TRUE(Run("convert rose: " + Q("rose.jng")));
    ASSERT_TRUE(Run("convert rose: -alpha set -channel A -fx 0.5 " + Q("rosea.jng")));
    ASSERT_TRUE(Run("convert rose: -colorspace gray " + Q("grey.jng")));
    struct Case
    {
        const char* name;
        int depth;
    };
    // The grey file is expected at 32 bits, like the one with alpha, and not at 8 or 24.
    for (const Case& c : {Case{"rose.jng", 24}, Case{"rosea.jng", 32}, Case{"grey.jng", 32}})
    {
        NImageFileJNG file;
        ASSERT_EQ(file.Load(U16(c.name).c_str(), false, false, nullptr), kImageFileNoError) << c.name;
        EXPECT_EQ(file.image.bitCount, c.depth) << c.name;
        EXPECT_EQ(file.image.width, 70);
        EXPECT_EQ(file.image.height, 46);
        EXPECT_EQ(file.GetFileType(), kFileTypeJNG);
        // A JNG is a single picture: it reports no pages and no delays, unlike a thumbnail of an
        // MNG, which reports one page.
        EXPECT_EQ(file.GetPageCount(), 0u);
        EXPECT_TRUE(file.frameDelays.empty());
        // The top left of the rose is light grey; its alpha comes through straight.
        const BYTE* topLeft = file.image.Row(45);
        // Row(45) is the last of the 46 rows in memory and so the top one of the picture.
        EXPECT_GT(topLeft[1], 30) << c.name;
        if (std::string(c.name) == "rosea.jng")
        {
            // Half of 255 is 127.5; the margin of 2 leaves room for rounding and compression.
            EXPECT_NEAR(topLeft[3], 128, 2);
        }
    }
    NImageFileJNG png;
    ASSERT_TRUE(Run("convert rose: " + Q("rose.png")));
    EXPECT_EQ(png.Load(U16("rose.png").c_str(), false, false, nullptr), kImageFileFormatWrongId);
}

// The file's JDAT and JDAA chunk lengths in order, as "T123" and "A45".
std::vector<std::string> DataChunks(const std::string& bytes)
{
    std::vector<std::string> chunks;
    // Needs the 8 bytes of length and type to be there before it reads them. A chunk that claims
    // more data than is left moves the position past the end, and the walk stops.
    for (size_t at = 8; at + 8 <= bytes.size();)
    {
        const auto* p = reinterpret_cast<const BYTE*>(bytes.data() + at);
        const size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "JDAT")
            chunks.push_back("T" + std::to_string(length));
        else if (type == "JDAA")
            chunks.push_back("A" + std::to_string(length));
        // The length counts the data alone; the other 12 bytes are the length field, the type and
        // the CRC.
        at += 12 + length;
    }
    return chunks;
}

TEST_F(MngFile, JngWritesColourAndAlphaStreamsInPieces)
{
    // A busy picture, so that the colour stream is tens of kilobytes (libmng wants a progressive
    // stream's first piece to hold its headers).
    NImage colour(400, 300, 24, 0);
    NImage alpha(400, 300, 32, 0);
    // A fixed seed gives the same noise, and so the same stream sizes, on every run. The noise
    // goes into the green channel, where it keeps the JPEG from packing well.
    uint32_t seed = 7;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            BYTE* p = colour.Row(y) + 3 * x;
            BYTE* q = alpha.Row(y) + 4 * x;
            p[0] = q[0] = static_cast<BYTE>(x * 7 ^ y * 3);
            p[1] = q[1] = static_cast<BYTE>((seed >> 16) & 255);
            p[2] = q[2] = static_cast<BYTE>(x + y * 2);
            // The left half is opaque and the right half has alpha 64, so the check after reading
            // back can look at one column on each side.
            q[3] = static_cast<BYTE>(x < 200 ? 255 : 64);
        }
    NImage indexed(9, 5, 8, 0, std::vector<BYTE>(768, 0x80).data());
    struct Case
    {
        const char* name;
        const NImage* image;
        bool progressive;
        // The colour type as JNG defines it: 10 is colour, 14 is colour with alpha. The palette
        // picture is expected as 10 too, and comes back with 24 bits.
        int colourType;
    };
    for (const Case& c : {Case{"c.jng", &colour, false, 10}, Case{"p.jng", &colour, true, 10},
                          Case{"a.jng", &alpha, false, 14}, Case{"i.jng", &indexed, false, 10}})
    {
        NImageFileJNG writer;
        writer.saveOptions.jngProgressive = c.progressive;
        NImageMetadata meta;
        meta.comment = u"not written";
        ASSERT_EQ(writer.Save(U16(c.name).c_str(), const_cast<NImage*>(c.image), &meta), kImageFileNoError) << c.name;
        const std::string bytes = ReadBytes(Path(c.name));
        EXPECT_TRUE(IsJngData(reinterpret_cast<const BYTE*>(bytes.data()), 0, bytes.size()));
        // The signature takes 8 bytes, the length and type of JHDR 8 more, and width and height
        // another 8, so the colour type is byte 24.
        EXPECT_EQ(static_cast<int>(static_cast<BYTE>(bytes[8 + 8 + 8])), c.colourType) << c.name;
        EXPECT_EQ(bytes.find("tEXt"), std::string::npos);
        // pngcheck 3.0.3 knows no JPEG alpha (compression 8), so it checks the colour-only files.
        const codectest::CommandResult check = RunChecked("pngcheck -v " + Q(c.name) + " 2>&1");
        if (c.colourType == 10)
        {
            EXPECT_TRUE(check.ok) << check.out;
        }
        std::vector<std::string> chunks = DataChunks(bytes);
        ASSERT_GE(chunks.size(), 2u) << check.out;
        if (c.colourType == 14)
        {
            EXPECT_EQ(chunks[0][0], 'A') << check.out; // the alpha piece comes first
        }
        // ImageMagick reads back the size and the alpha.
        EXPECT_EQ(RunChecked("identify -format '%w %h' " + Q(c.name)).out,
                  std::to_string(c.image->width) + " " + std::to_string(c.image->height))
            << c.name;
        NImageFileJNG back;
        ASSERT_EQ(back.Load(U16(c.name).c_str(), false, false, nullptr), kImageFileNoError) << c.name;
        EXPECT_EQ(back.image.bitCount, c.colourType == 14 ? 32 : 24);
        if (c.colourType == 14)
        {
            // Column 10 lies in the opaque half and column 300 in the other. The alpha is the
            // fourth byte of a pixel.
            EXPECT_NEAR(back.image.Row(40)[4 * 10 + 3], 255, 3);
            EXPECT_NEAR(back.image.Row(40)[4 * 300 + 3], 64, 3);
        }
    }
    // Piece sizes: a tenth of the colour stream (a thirty-fifth when progressive), the last piece
    // taking up to one and a half.
    for (const char* name : {"c.jng", "p.jng"})
    {
        const std::vector<std::string> chunks = DataChunks(ReadBytes(Path(name)));
        size_t total = 0;
        for (const std::string& chunk : chunks)
            total += std::stoul(chunk.substr(1));
        // With a stream of 50009 bytes a piece is 5000. Nine pieces take 45000, and the last holds
        // the remaining 5009, below the limit of 7501.
        const size_t piece = std::string(name) == "p.jng" ? total / 35 : total / 10;
        // Leaves out the last chunk, which takes the rest and has its own limit below. Neither
        // file has alpha, so all the chunks counted are colour data.
        for (size_t i = 0; i + 1 < chunks.size(); ++i)
            EXPECT_EQ(std::stoul(chunks[i].substr(1)), piece) << name << " " << i;
        EXPECT_LT(std::stoul(chunks.back().substr(1)), piece * 3 / 2 + 1) << name;
    }
}

TEST_F(MngFile, TruncatedAndCorruptedJngGiveResults)
{
    ASSERT_TRUE(Run("convert rose: -alpha set -channel A -fx 0.5 " + Q("rosea.jng")));
    const std::string bytes = ReadBytes(Path("rosea.jng"));
    // The cuts fall after the signature, inside JHDR (which ends at byte 36), in the length field
    // of the chunk after it, in the middle of the file, and inside the closing IEND.
    for (size_t cut : {size_t(8), size_t(20), size_t(40), bytes.size() / 2, bytes.size() - 5})
    {
        WriteBytes(Path("cut.jng"), bytes.substr(0, cut));
        NImageFileJNG file;
        const NImageFileResult result = file.Load(U16("cut.jng").c_str(), false, false, nullptr);
        EXPECT_TRUE(result == kImageFileNoError || result == kImageFileImageDecodeFailed) << cut << " " << result;
    }
    // Starts at the type of the first chunk, so the signature stays whole and the reader gets to
    // the chunks. As with the MNG files, returning is all that is asked.
    for (size_t at = 12; at < bytes.size(); at += 23)
    {
        std::string broken = bytes;
        broken[at] = static_cast<char>(broken[at] ^ 0x33);
        WriteBytes(Path("broken.jng"), broken);
        NImageFileJNG file;
        file.Load(U16("broken.jng").c_str(), false, false, nullptr);
    }
}
// A JNG file with its chunks rebuilt: each one's CRC computed again (the sanitized build's test).
[[maybe_unused]] std::string JngOf(const std::vector<std::pair<std::string, std::string>>& chunks)
{
    // Only the test under TVQ_ASAN calls this function, hence the maybe_unused mark. Chunks are
    // written in the order given, so the caller must put the header first and IEND last.
    std::string file("\x8BJNG\r\n\x1A\n", 8);
    auto be32 = [](uint32_t v)
    {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    for (const auto& [type, data] : chunks)
    {
        const std::string typed = type + data;
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
        file += be32(static_cast<uint32_t>(data.size())) + typed + be32(crc);
    }
    return file;
}

#if TVQ_ASAN
// A progressive JNG whose later scans are damaged stops decoding after libmng has made its row
// buffer, which it does not free on that path: fifty loads leave nothing behind.
TEST_F(MngFile, JngWhoseJpegStopsDecodingLeavesNoMemoryBehind)
{
    ASSERT_TRUE(Run("convert -size 48x32 gradient:red-blue -interlace line " + Q("progressive.jng")));
    const std::string bytes = ReadBytes(Path("progressive.jng"));
    std::vector<std::pair<std::string, std::string>> chunks;
    // Collects the data of all JDAT chunks as one JPEG stream. It goes back as a single JDAT after
    // the other chunks, and IEND is left out of the walk so that it can be added last.
    std::string jdat;
    for (size_t at = 8; at + 12 <= bytes.size();)
    {
        const auto* p = reinterpret_cast<const BYTE*>(bytes.data() + at);
        const size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "JDAT")
            jdat += bytes.substr(at + 8, length);
        else if (type != "IEND")
            chunks.emplace_back(type, bytes.substr(at + 8, length));
        at += 12 + length;
    }
    ASSERT_GT(jdat.size(), 200u);
    // The first half, with the JPEG headers, stays whole, so decoding starts and breaks down only
    // later. The pattern is fixed, which makes each run fail in the same place. JngOf then gives
    // the damaged data a matching CRC, so the damage lies in the JPEG stream alone.
    for (size_t i = jdat.size() / 2; i < jdat.size(); ++i)
        jdat[i] = static_cast<char>((i * 37 + 11) & 255);
    chunks.emplace_back("JDAT", jdat);
    chunks.emplace_back("IEND", "");
    WriteBytes(Path("damaged.jng"), JngOf(chunks));

    // One load first, for what the libraries keep once for the process.
    NImageFileJNG first;
    ASSERT_EQ(first.Load(U16("damaged.jng").c_str(), false, false, nullptr), kImageFileImageDecodeFailed);
    // The first file object is still alive here and at the second count, so what it holds is in
    // both numbers and cancels out.
    const size_t before = __sanitizer_get_current_allocated_bytes();
    for (int i = 0; i < 50; ++i)
    {
        // Destroyed at the end of each turn, so anything still counted after the loop was left
        // behind by a load.
        NImageFileJNG file;
        EXPECT_EQ(file.Load(U16("damaged.jng").c_str(), false, false, nullptr), kImageFileImageDecodeFailed);
    }
    const size_t after = __sanitizer_get_current_allocated_bytes();
    // The 1024 bytes allow for small changes in the runtime. Losing even one row of 48 x 3 = 144
    // bytes per load would add 7200 over fifty loads and fail the test.
    EXPECT_LT(after, before + 1024) << after - before << " bytes more after fifty loads";
}
#endif
} // namespace
