#include "imagefile/ApngReader.h"
#include "imagefile/NImageFilePNG.h"

#include "PngTestSupport.h"

#include <gtest/gtest.h>

using namespace pngtest;

namespace
{
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;
constexpr uint32_t kClear = 0x00000000;

class ApngRead : public TempFolder
{
protected:
    // Loads the bytes with a fresh object: result and the object.
    NImageFileResult Load(const std::string& bytes, NImageFilePNG& file, bool thumbnail = false)
    {
        WriteBytes(Path("a.png"), bytes);
        return file.Load(U16("a.png").c_str(), thumbnail, false, nullptr);
    }
};

std::function<uint32_t(int, int)> Fill(uint32_t rgba)
{
    return [rgba](int, int) { return rgba; };
}

TEST(ApngCompose, BlendingOverFollowsTheStraightAlphaFormula)
{
    struct Case
    {
        BYTE source[4];
        BYTE destination[4];
        BYTE result[4];
    };
    const Case cases[] = {
        {{10, 20, 30, 255}, {1, 2, 3, 9}, {10, 20, 30, 255}},         // opaque source copies
        {{10, 20, 30, 0}, {1, 2, 3, 9}, {1, 2, 3, 9}},                // clear source leaves
        {{10, 20, 30, 77}, {1, 2, 3, 0}, {10, 20, 30, 77}},           // onto clear copies
        {{200, 100, 0, 128}, {0, 50, 250, 255}, {100, 75, 124, 255}}, // 128 x 255 against 127 x 255
        {{255, 0, 0, 128}, {0, 0, 255, 128}, {170, 0, 84, 191}},
    };
    for (const Case& c : cases)
    {
        BYTE source[4], destination[4];
        std::memcpy(source, c.source, 4);
        std::memcpy(destination, c.destination, 4);
        const BYTE* sourceRows[1] = {source};
        BYTE* destinationRows[1] = {destination};
        ComposeApngFrame(destinationRows, sourceRows, 1, 0, 0, 1, 1);
        EXPECT_EQ(std::vector<int>(destination, destination + 4), std::vector<int>(c.result, c.result + 4));
        std::memcpy(destination, c.destination, 4);
        ComposeApngFrame(destinationRows, sourceRows, 0, 0, 0, 1, 1);
        EXPECT_EQ(std::memcmp(destination, c.source, 4), 0);
    }
}

TEST_F(ApngRead, DisposalsAndBlendingsComposeTheFrames)
{
    // 4 x 2 canvas: frame 0 red everywhere; frame 1 a green 2 x 1 region at (1, 0) over, disposed
    // to background; frame 2 a half-transparent blue pixel at (0, 1) over, disposed to previous;
    // frame 3 a clear 1 x 1 region at (3, 1) with source blending.
    const std::string bytes = ApngBuilder(4, 2)
                                  .Control(4)
                                  .FrameControl(4, 2, 0, 0, 1, 10, 0, 0)
                                  .Default(Fill(kRed))
                                  .FrameControl(2, 1, 1, 0, 1, 4, 1, 1)
                                  .Frame(2, 1, Fill(kGreen))
                                  .FrameControl(1, 1, 0, 1, 0, 0, 2, 1)
                                  .Frame(1, 1, Fill(0x0000FF80))
                                  .FrameControl(1, 1, 3, 1, 7, 0, 0, 0)
                                  .Frame(1, 1, Fill(kClear))
                                  .End();
    NImageFilePNG file;
    ASSERT_EQ(Load(bytes, file), 0);
    EXPECT_TRUE(file.IsAnimation());
    EXPECT_TRUE(file.IsMultiPage());
    EXPECT_TRUE(file.animated);
    EXPECT_EQ(file.pageCount, 4u);
    EXPECT_EQ(file.originalHeight, 8);
    EXPECT_EQ(file.image.height, 2);
    EXPECT_EQ(file.image.bitCount, 32);
    const NImage& image = file.image;
    const uint32_t want[4][2][4] = {
        {{kRed, kRed, kRed, kRed}, {kRed, kRed, kRed, kRed}},
        {{kRed, kGreen, kGreen, kRed}, {kRed, kRed, kRed, kRed}},
        // the green region was cleared; blue 128 over red
        {{kRed, kClear, kClear, kRed}, {0x7F0080FF, kRed, kRed, kRed}},
        // back to the canvas before frame 2, then a clear pixel by source blending
        {{kRed, kClear, kClear, kRed}, {kRed, kRed, kRed, kClear}},
    };
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(StackedRgba(image, f, x, y), want[f][y][x]) << f << ":" << x << "," << y;
    EXPECT_EQ(file.frameDelays, (std::vector<uint16_t>{100, 250, 100, 100}));
}

TEST_F(ApngRead, TheFirstFrameNeverBlendsNorRestores)
{
    // The first fcTL asks for over blending and disposal to previous: it behaves as source and
    // background, so frame 1 sees a cleared canvas.
    const std::string bytes = ApngBuilder(2, 1)
                                  .Control(2)
                                  .FrameControl(2, 1, 0, 0, 1, 10, 2, 1)
                                  .Default([](int x, int) { return x ? 0x0000FF80u : kRed; })
                                  .FrameControl(1, 1, 0, 0, 1, 10, 0, 1)
                                  .Frame(1, 1, Fill(kGreen))
                                  .End();
    NImageFilePNG file;
    ASSERT_EQ(Load(bytes, file), 0);
    EXPECT_EQ(StackedRgba(file.image, 0, 1, 0), 0x0000FF80u); // copied, not blended onto black
    EXPECT_EQ(StackedRgba(file.image, 1, 0, 0), kGreen);
    EXPECT_EQ(StackedRgba(file.image, 1, 1, 0), kClear);
}

TEST_F(ApngRead, AHiddenDefaultImageIsThePageBeforeTheAnimation)
{
    const std::string bytes = ApngBuilder(2, 2)
                                  .Control(1)
                                  .Default(Fill(kBlue))
                                  .FrameControl(1, 1, 1, 1, 1, 2, 0, 1)
                                  .Frame(1, 1, Fill(kRed))
                                  .End();
    WriteBytes(Path("h.png"), bytes);
    std::vector<ApngFrame> frames;
    uint64_t reached = 0;
    EXPECT_EQ(ReadApngFrames(U16("h.png").c_str(), frames, reached), 0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(reached, bytes.size());
    EXPECT_EQ(frames[0].delayDenominator, 10u);
    EXPECT_EQ(frames[1].delayDenominator, 2u);
    // The animation starts on a clear canvas, as the format defines.
    const BYTE* p = frames[1].rows[0];
    EXPECT_EQ(p[3], 0);
    p = frames[1].rows[1] + 4;
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 255);

    // acTL with one frame: a still picture to Load.
    NImageFilePNG file;
    ASSERT_EQ(Load(bytes, file), 0);
    EXPECT_FALSE(file.IsAnimation());
    EXPECT_EQ(file.pageCount, 1u);
}

TEST_F(ApngRead, FlagsAndStillChunksOfAnimatedFiles)
{
    TestPng still;
    still.width = 2;
    still.height = 2;
    still.texts = {{"Comment", "not read for animations"}};
    still.physUnit = PNG_RESOLUTION_METER;
    still.physX = still.physY = 2835;
    still.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    still.pixel = [](int, int, std::vector<int>& s) { s = {0, 0, 255, 255}; };
    const std::string stillBytes = EncodePng(still);
    // The still file's chunks with an animation control and a second frame added.
    const size_t firstIdat = stillBytes.find("IDAT") - 4;
    const size_t iend = stillBytes.find("IEND") - 4;
    std::string control;
    Put32(control, 2);
    Put32(control, 0);
    std::string frame;
    Put32(frame, 0);
    Put32(frame, 2);
    Put32(frame, 2);
    Put32(frame, 0);
    Put32(frame, 0);
    Put16(frame, 1);
    Put16(frame, 10);
    frame += std::string(2, '\0');
    std::string second = frame;
    second[3] = 1;
    std::string data;
    Put32(data, 2);
    data += FrameData(2, 2, Fill(kGreen));
    const std::string bytes = stillBytes.substr(0, firstIdat) + Chunk("acTL", control) +
                              Chunk("fcTL", frame) + stillBytes.substr(firstIdat, iend - firstIdat) +
                              Chunk("fcTL", second) + Chunk("fdAT", data) + stillBytes.substr(iend);
    {
        NImageFilePNG file;
        file.metadata.comment = u"before";
        ASSERT_EQ(Load(bytes, file), 0);
        EXPECT_EQ(file.pageCount, 2u);
        EXPECT_EQ(file.image.dpiX, 96u);
        EXPECT_EQ(std::u16string(file.metadata.comment), u"before");
        EXPECT_EQ(StackedRgba(file.image, 0, 0, 0), kBlue);
        EXPECT_EQ(StackedRgba(file.image, 1, 1, 1), kGreen);
    }
    for (bool thumbnail : {true, false})
    {
        NImageFilePNG file;
        WriteBytes(Path("a.png"), bytes);
        ASSERT_EQ(file.Load(U16("a.png").c_str(), thumbnail, !thumbnail, nullptr), 0);
        EXPECT_FALSE(file.IsAnimation());
        EXPECT_EQ(file.pageCount, 1u);
        EXPECT_EQ(file.image.bitCount, 32);
        EXPECT_EQ(file.image.dpiX, 72u);
        EXPECT_EQ(std::u16string(file.metadata.comment), u"not read for animations");
    }
    // A short acTL fails outside the first-frame loads.
    std::string shortControl =
        stillBytes.substr(0, firstIdat) + Chunk("acTL", "\0\0") + stillBytes.substr(firstIdat);
    NImageFilePNG file;
    EXPECT_EQ(Load(shortControl, file), 404);
    NImageFilePNG thumb;
    EXPECT_EQ(Load(shortControl, thumb, true), 0);
}

TEST_F(ApngRead, DamageEndsTheAnimationWithTheFramesBefore)
{
    auto start = []
    {
        ApngBuilder b(3, 2);
        b.Control(3).FrameControl(3, 2, 0, 0, 1, 10, 0, 0).Default(Fill(kRed));
        b.FrameControl(1, 1, 0, 0, 1, 10, 0, 0).Frame(1, 1, Fill(kGreen));
        return b;
    };
    std::string lengthPastEnd;
    Put32(lengthPastEnd, 0x7FFFFFF0);
    lengthPastEnd += "tEXt";
    std::string shortControl;
    Put32(shortControl, 0); // the next sequence number and nothing else
    struct Case
    {
        const char* name;
        std::string bytes;
        size_t frames;
    };
    const Case cases[] = {
        {"whole", start().FrameControl(2, 2, 1, 0, 1, 10, 0, 0).Frame(2, 2, Fill(kBlue)).End(), 3},
        {"region past the right edge",
         start().FrameControl(3, 1, 1, 0, 1, 10, 0, 0).Frame(3, 1, Fill(kBlue)).End(), 2},
        {"region past the bottom",
         start().FrameControl(1, 3, 0, 0, 1, 10, 0, 0).Frame(1, 3, Fill(kBlue)).End(), 2},
        {"empty region", start().FrameControl(0, 1, 0, 0, 1, 10, 0, 0).End(), 2},
        {"disposal 3", start().FrameControl(1, 1, 0, 0, 1, 10, 3, 0).Frame(1, 1, Fill(kBlue)).End(), 2},
        {"blending 2", start().FrameControl(1, 1, 0, 0, 1, 10, 0, 2).Frame(1, 1, Fill(kBlue)).End(), 2},
        {"sequence skipped",
         start().SkipSequence().FrameControl(1, 1, 0, 0, 1, 10, 0, 0).Frame(1, 1, Fill(kBlue)).End(), 2},
        {"short fcTL", start().Raw(Chunk("fcTL", shortControl)).End(), 2},
        {"short fdAT", start().Raw(Chunk("fdAT", "\0\0")).End(), 1},
        // libpng takes a stream that ends early as a truncated frame.
        {"frame data of the wrong size",
         start().FrameControl(2, 2, 0, 0, 1, 10, 0, 0).Frame(1, 1, Fill(kBlue)).End(), 3},
        {"an unknown chunk after the image data", start().Raw(Chunk("ZZZZ", "x")).End(), 2},
        {"no IEND", start().Unfinished(), 1},
        {"a length past the end", start().Raw(lengthPastEnd).End(), 1},
        {"a type that is no name", start().Raw(Chunk("t3Xt", "x")).End(), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("d.png"), c.bytes);
        std::vector<ApngFrame> frames;
        uint64_t reached = 0;
        EXPECT_EQ(ReadApngFrames(U16("d.png").c_str(), frames, reached), 1);
        EXPECT_EQ(frames.size(), c.frames);
        NImageFilePNG file;
        ASSERT_EQ(file.Load(U16("d.png").c_str(), false, false, nullptr), 0);
        EXPECT_EQ(file.pageCount, c.frames);
        EXPECT_EQ(file.frameDelays.size(), c.frames);
    }
}

TEST_F(ApngRead, CanvasLimitsAndFailuresBeforeTheFirstFrame)
{
    struct Case
    {
        const char* name;
        uint32_t width;
        uint32_t height;
        int result;
    };
    const Case cases[] = {
        {"a million", 1000000, 1, 1}, {"a million and one", 1000001, 1, -1}, {"no pixels", 0, 1, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string bytes =
            ApngBuilder(int(c.width), int(c.height))
                .Control(2)
                .Raw(Chunk("IDAT", FrameData(int(std::max<uint32_t>(c.width, 1)), 1, Fill(kRed))))
                .End();
        WriteBytes(Path("c.png"), bytes);
        std::vector<ApngFrame> frames;
        uint64_t reached = 0;
        EXPECT_EQ(ReadApngFrames(U16("c.png").c_str(), frames, reached), c.result == 1 ? 0 : -1);
        EXPECT_EQ(frames.size(), c.result == 1 ? 1u : 0u);
    }
    // A chunk the decoder refuses before any frame was composed.
    const std::string broken = ApngBuilder(2, 2)
                                   .Control(2)
                                   .Raw(Chunk("ZZZZ", "x"))
                                   .Raw(Chunk("IDAT", FrameData(2, 2, Fill(kRed))))
                                   .End();
    WriteBytes(Path("b.png"), broken);
    NImageFilePNG file;
    EXPECT_EQ(file.Load(U16("b.png").c_str(), false, false, nullptr), 404);
    EXPECT_TRUE(file.IsAnimation()); // the flag stays once set
    std::vector<ApngFrame> frames;
    uint64_t reached = 0;
    EXPECT_EQ(ReadApngFrames(U16("absent.png").c_str(), frames, reached), -1);
}

TEST_F(ApngRead, FramesOfOtherPixelFormatsArriveAsEightBitBgra)
{
    // A grey-and-alpha 16-bit and a palette-with-tRNS animation, frames made by libpng itself.
    struct Case
    {
        int colorType;
        int bitDepth;
    };
    for (const Case c :
         {Case{PNG_COLOR_TYPE_GRAY_ALPHA, 16}, Case{PNG_COLOR_TYPE_PALETTE, 8}, Case{PNG_COLOR_TYPE_GRAY, 2}})
    {
        TestPng fixture;
        fixture.width = 3;
        fixture.height = 2;
        fixture.colorType = c.colorType;
        fixture.bitDepth = c.bitDepth;
        fixture.interlaced = true;
        if (c.colorType == PNG_COLOR_TYPE_PALETTE)
        {
            fixture.palette = {{255, 0, 0}, {0, 0, 255}};
            fixture.paletteAlpha = {255, 64};
        }
        fixture.pixel = [&](int x, int, std::vector<int>& s)
        {
            if (c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
                s = {x * 80 * 257, (255 - x * 40) * 257};
            else if (c.colorType == PNG_COLOR_TYPE_PALETTE)
                s = {x % 2};
            else
                s = {x};
        };
        const std::string still = EncodePng(fixture);
        const Rgba reference = DecodeRgba(still);
        const size_t idat = still.find("IDAT") - 4;
        std::string control;
        Put32(control, 2);
        Put32(control, 0);
        // The same data again as the second frame.
        const uint32_t idatLength = Get32(still, idat);
        std::string data;
        Put32(data, 1);
        data += still.substr(idat + 8, idatLength);
        std::string frameControl;
        Put32(frameControl, 0);
        Put32(frameControl, 3);
        Put32(frameControl, 2);
        Put32(frameControl, 0);
        Put32(frameControl, 0);
        Put32(frameControl, 0x0001000A);
        frameControl += std::string(2, '\0');
        const std::string bytes = still.substr(0, idat) + Chunk("acTL", control) +
                                  still.substr(idat, still.find("IEND") - 4 - idat) +
                                  Chunk("fcTL", frameControl) + Chunk("fdAT", data) + Chunk("IEND", "");
        NImageFilePNG file;
        ASSERT_EQ(Load(bytes, file), 0);
        ASSERT_EQ(file.pageCount, 2u);
        for (int f = 0; f < 2; ++f)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                {
                    const uint8_t* want = reference.At(x, y);
                    EXPECT_EQ(StackedRgba(file.image, f, x, y), uint32_t(want[0]) << 24 |
                                                                    uint32_t(want[1]) << 16 |
                                                                    uint32_t(want[2]) << 8 | want[3])
                        << c.colorType << " " << f << ":" << x << "," << y;
                }
    }
}

// An animation assembled by apngasm decodes to the frames apngdis takes out of it.
TEST_F(ApngRead, FilesOfApngasmMatchApngdis)
{
    const std::string made = RunCommand(
        "cd " + dir.string() +
        " && /usr/bin/convert -size 20x12 xc:'rgba(255,0,0,1)' -fill blue -draw 'rectangle 2,2 9,7' f1.png"
        " && /usr/bin/convert -size 20x12 xc:'rgba(255,0,0,1)' -fill 'rgba(0,255,0,0.5)' -draw 'rectangle "
        "5,3 15,9' f2.png"
        " && /usr/bin/convert -size 20x12 xc:none -fill yellow -draw 'circle 10,6 10,1' PNG32:f3.png"
        " && apngasm anim.png f1.png f2.png f3.png 3 20 > /dev/null && mkdir out && cp anim.png out/"
        " && cd out && apngdis anim.png > /dev/null && ls apngframe*.png | wc -l");
    ASSERT_EQ(made, "3\n");
    NImageFilePNG file;
    ASSERT_EQ(file.Load(Utf8ToUtf16((dir / "anim.png").string()).c_str(), false, false, nullptr), 0);
    ASSERT_EQ(file.pageCount, 3u);
    EXPECT_EQ(file.frameDelays, (std::vector<uint16_t>{150, 150, 150}));
    for (int f = 0; f < 3; ++f)
    {
        const std::string name = "apngframe" + std::to_string(f + 1) + ".png";
        const Rgba reference = DecodeRgba(ReadBytes(dir / "out" / name));
        ASSERT_EQ(reference.width, 20) << name;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
            {
                const uint8_t* want = reference.At(x, y);
                const uint32_t rgba =
                    uint32_t(want[0]) << 24 | uint32_t(want[1]) << 16 | uint32_t(want[2]) << 8 | want[3];
                if (want[3] == 0)
                    ASSERT_EQ(StackedRgba(file.image, f, x, y) & 0xFF, 0u) << f << ":" << x << "," << y;
                else
                    ASSERT_EQ(StackedRgba(file.image, f, x, y), rgba) << f << ":" << x << "," << y;
            }
    }
}
} // namespace
