/*
 * Tests a GIF reader and writer through whole files. The load tests describe a file as a GifSpec,
 * turn it into bytes with BuildGif, load it and compare colours, bands and per-frame lists; bands
 * are the frames of an animation, composed and stacked in one strip. The save tests build images
 * in memory, write them, check the bytes at fixed offsets and load them again. The last group
 * exchanges files with Pillow, ImageMagick and giflib, so that a mistake shared by reader and
 * writer still shows. Loader objects keep their page count from the first load, so a test that
 * checks another count must begin with a new object.
 */
#include "formats/NImageFileGIF.h"

#include "formats/ByteReader.h"
#include "formats/ByteWriter.h"

#include "GifTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace formattest;

// Colours are written 0xRRGGBB here. Magenta has equal red and blue bytes, so it is the same
// number in COLORREF order, and comparing it with transparentColor needs no byte swap.
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;
// Index 1 is red, 2 is green and 3 is blue throughout the tests, so a frame filled with one index
// can be told from its neighbours by colour. Changing the order breaks the expected bands below.
const std::vector<uint32_t> kFour = {kBlack, kRed, kGreen, kBlue};

// Gives each load test its own folder and one loader. The loader lives for the whole test, so a
// second load in the same test runs on an object that has already loaded something.
class GifLoad : public TempFolder
{
protected:
    // Each call overwrites in.gif and loads it with the current loader. With a target the picture
    // goes there and the loader's own image keeps what it held; without one it goes to the image
    // that Picture() returns.
    NImageFileResult LoadSpec(const GifSpec& spec, bool thumbnail = false, bool firstFrameOnly = false,
                              NImage* target = nullptr)
    {
        WriteBytes(Path("in.gif"), BuildGif(spec));
        return file->Load(U16("in.gif").c_str(), thumbnail, firstFrameOnly, target);
    }
    NImage& Picture() { return file->image; }

    // Held by pointer so that a test can swap in a new loader halfway, which is how the page count
    // of an earlier load is dropped.
    std::unique_ptr<NImageFileGIF> file = std::make_unique<NImageFileGIF>();
};

// Sets only the size and the pixels; position, delay, disposal and transparency stay at the
// defaults of GifFrameSpec, and callers change them afterwards.
GifFrameSpec FullFrame(int width, int height, int index)
{
    GifFrameSpec f;
    f.width = width;
    f.height = height;
    f.indexes = Filled(width, height, index);
    return f;
}

TEST_F(GifLoad, OneFrameSmallerThanTheScreenLoadsAtItsOwnSize)
{
    // The screen is 10 by 8 and the frame 3 by 2 at (3, 2), so a result of 3 by 2 can only come
    // from the frame, and its offset must not shift the pixels.
    GifSpec g;
    g.width = 10;
    g.height = 8;
    g.globalTable = kFour;
    GifFrameSpec f;
    f.left = 3;
    f.top = 2;
    f.width = 3;
    f.height = 2;
    f.indexes = {1, 2, 3, 3, 2, 1};
    g.frames = {f};
    ASSERT_EQ(LoadSpec(g), 0);
    EXPECT_EQ(Picture().width, 3);
    EXPECT_EQ(Picture().height, 2);
    // Four entries would fit in 2 bits, but the bitmap uses depths of 1, 4 or 8, so the next one
    // up is taken.
    EXPECT_EQ(Picture().bitCount, 4) << "a table of 4 entries gives 4 bits";
    EXPECT_EQ(Colors(Picture()), (std::vector<uint32_t>{kRed, kGreen, kBlue, kBlue, kGreen, kRed}));
    EXPECT_FALSE(file->IsMultiPage());
    EXPECT_FALSE(file->IsAnimation());
    EXPECT_EQ(file->GetPageCount(), 1u);
    EXPECT_EQ(file->originalWidth, 3);
    EXPECT_EQ(file->originalHeight, 2);
    EXPECT_EQ(file->GetColorTableSize(), 4u);
    EXPECT_EQ(file->GetBytesRead(), BuildGif(g).size() - 1)
        << "reading ends after the one frame, before the trailer";
}

TEST_F(GifLoad, FrameDepthFollowsItsTable)
{
    // The counts sit on both sides of the depth steps: 2 is the last for 1 bit, 16 the last for 4
    // bits, and 17 is the first that needs 8.
    for (size_t entries : {size_t(2), size_t(16), size_t(17), size_t(256)})
    {
        GifSpec g;
        g.width = 2;
        g.height = 1;
        g.globalTable.resize(entries, kWhite);
        GifFrameSpec f = FullFrame(2, 1, 1);
        g.frames = {f};
        ASSERT_EQ(LoadSpec(g), 0) << entries;
        EXPECT_EQ(Picture().bitCount, entries <= 2 ? 1 : entries <= 16 ? 4 : 8) << entries;
    }
}

TEST_F(GifLoad, InterlacedFramesMatchPlainOnes)
{
    GifSpec g;
    g.width = 3;
    // Eleven rows put something in each of the four interlace passes: rows 0 and 8, then 4, then
    // 2, 6 and 10, then 1, 3, 5, 7 and 9. A height of 4 would leave the second pass empty.
    g.height = 11;
    g.globalTable = kFour;
    GifFrameSpec f;
    f.width = 3;
    f.height = 11;
    // With i = 3y + x the index comes to (3x + 2y) % 4, so row 0 is 0, 3, 2 and row 1 is 2, 1, 0.
    // Even and odd rows differ, and rows stored in pass order but read as plain would not match.
    for (int i = 0; i < 33; ++i)
        f.indexes.push_back((i * 7 + i / 3) % 4);
    g.frames = {f};
    ASSERT_EQ(LoadSpec(g), 0);
    // The colours are taken out before the second load, which overwrites the same image.
    const std::vector<uint32_t> plain = Colors(Picture());
    g.frames[0].interlaced = true;
    ASSERT_EQ(LoadSpec(g), 0);
    EXPECT_EQ(Colors(Picture()), plain);
}

TEST_F(GifLoad, FrameValues)
{
    // Input on the left, expected values on the right. Delays under 5 read as 5, so 0 and 1 both
    // give 5 while 6 stays 6. Disposals 0, 1, 2 and 4 are kept, and 3, 5, 6 and 7 become 1. A
    // transparent value of -1 means none and reads as 0xFFFF. Without a control block the values
    // are 5, 1 and 0xFFFF.
    const struct
    {
        bool control;
        int delay, disposal, transparent;
        uint16_t delayRead;
        uint8_t disposalRead;
        uint16_t transparentRead;
    } cases[] = {
        {true, 0, 0, -1, 5, 0, 0xFFFF}, {true, 5, 1, 2, 5, 1, 2},       {true, 6, 2, -1, 6, 2, 0xFFFF},
        {true, 100, 3, 0, 100, 1, 0},   {true, 7, 4, -1, 7, 4, 0xFFFF}, {true, 1, 5, -1, 5, 1, 0xFFFF},
        {true, 9, 6, -1, 9, 1, 0xFFFF}, {true, 9, 7, 3, 9, 1, 3},       {false, 0, 0, -1, 5, 1, 0xFFFF},
    };
    GifSpec g;
    g.width = 2;
    g.height = 2;
    g.globalTable = kFour;
    // All cases become frames of one file, so case i is read back at frame i. The last one has no
    // control block and follows a frame with transparent index 3; reading 0xFFFF there shows that
    // control values do not carry over to the next frame.
    for (const auto& c : cases)
    {
        GifFrameSpec f = FullFrame(2, 2, 1);
        f.control = c.control;
        f.delay = c.delay;
        f.disposal = c.disposal;
        f.transparent = c.transparent;
        g.frames.push_back(f);
    }
    ASSERT_EQ(LoadSpec(g), 0);
    ASSERT_EQ(file->GetPageCount(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(file->GetFrameDelay(uint32_t(i)), cases[i].delayRead) << i;
        EXPECT_EQ(file->GetFrameDisposal(uint32_t(i)), cases[i].disposalRead) << i;
        EXPECT_EQ(file->GetFrameTransparentIndex(uint32_t(i)), cases[i].transparentRead) << i;
    }
}

TEST_F(GifLoad, StripLayoutFrameZeroAtTheBottom)
{
    GifSpec g;
    g.width = 3;
    g.height = 2;
    g.globalTable = kFour;
    // Frame k - 1 is filled with index k, so the colour of a band names the frame it came from.
    for (int k = 1; k <= 3; ++k)
    {
        GifFrameSpec f = FullFrame(3, 2, k);
        f.indexes[0] = 0; // the top-left pixel tells the top row
        g.frames.push_back(f);
    }
    ASSERT_EQ(LoadSpec(g), 0);
    NImage& strip = Picture();
    EXPECT_TRUE(file->IsMultiPage());
    EXPECT_TRUE(file->IsAnimation());
    EXPECT_EQ(file->GetPageCount(), 3u);
    EXPECT_EQ(strip.height, 2) << "the height field holds one band";
    EXPECT_EQ(file->originalWidth, 3);
    EXPECT_EQ(file->originalHeight, 6) << "the original size is the whole strip";
    EXPECT_EQ(strip.bitCount, 4) << "frames of the global table only: palette mode at the table's depth";
    const uint32_t colors[] = {kRed, kGreen, kBlue};
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ(BandColors(strip, 3, 2, band),
                  (std::vector<uint32_t>{kBlack, colors[band], colors[band], colors[band], colors[band],
                                         colors[band]}))
            << band;
    // Band k begins at top-down row (F - 1 - k) * N of the bitmap: frame 0 is the lowest band.
    EXPECT_EQ(strip.pixels[0] >> 4, 1) << "the bitmap's first row in memory is frame 0's bottom row";
}

TEST_F(GifLoad, OneLocalTableMakesTheStripTrueColour)
{
    GifSpec g;
    g.width = 2;
    g.height = 1;
    g.globalTable = kFour;
    GifFrameSpec first = FullFrame(2, 1, 1);
    GifFrameSpec second = FullFrame(2, 1, 1);
    // The same index 1 is red in the global table and white here. A strip with one palette could
    // not be relied on to hold both tables, so the depth goes to 24 bits even though the first
    // frame uses the global table.
    second.localTable = {kBlack, kWhite};
    g.frames = {first, second};
    ASSERT_EQ(LoadSpec(g), 0);
    EXPECT_EQ(Picture().bitCount, 24);
    EXPECT_EQ(BandColors(Picture(), 2, 1, 0), (std::vector<uint32_t>{kRed, kRed}));
    EXPECT_EQ(BandColors(Picture(), 2, 1, 1), (std::vector<uint32_t>{kWhite, kWhite}));
}

// Frame 1 over frame 0 (blue): a small frame at (1, 1) of green and black, whose black is transparent
// when asked. The background index is 0 (black); an indexed strip is filled with the entry nearest
// to magenta, red.
GifSpec Composition(int disposal, bool transparent, bool localTable)
{
    GifSpec g;
    g.width = 4;
    g.height = 3;
    g.globalTable = kFour;
    g.background = 0;
    GifFrameSpec base = FullFrame(4, 3, 3);
    GifFrameSpec over;
    over.left = 1;
    over.top = 1;
    over.width = 2;
    over.height = 2;
    // Green lies on the diagonal. In the 4 by 3 band, counted row by row from 0, the green pixels
    // land on 5 and 10 and the black or transparent ones on 6 and 9, which are the places to look
    // at in the expected lists.
    over.indexes = {2, 0, 0, 2};
    over.disposal = disposal;
    over.transparent = transparent ? 0 : -1;
    // The local table repeats the global colours, so it changes the depth of the strip and nothing
    // else.
    if (localTable)
        over.localTable = kFour;
    g.frames = {base, over};
    return g;
}

TEST_F(GifLoad, ComposingBands)
{
    const uint32_t R = kRed, G = kGreen, B = kBlue, M = kMagenta, K = kBlack;
    // The disposal tested is that of the frame being drawn, and it decides what that frame's own
    // band starts from: 0 and 1 copy the previous band, 2 starts afresh. Red and blue are equally
    // far from magenta, and the fill expected in an indexed strip is red, the lower index.
    const struct
    {
        const char* name;
        int disposal;
        bool transparent, localTable;
        std::vector<uint32_t> band1;
    } cases[] = {
        {"over the previous band, transparent pixels leave it",
         1,
         true,
         false,
         {B, B, B, B, B, G, B, B, B, B, G, B}},
        {"an opaque frame covers its rectangle", 0, false, false, {B, B, B, B, B, G, K, B, B, K, G, B}},
        {"disposal 2 with a transparent index starts from the band as created",
         2,
         true,
         false,
         {R, R, R, R, R, G, R, R, R, R, G, R}},
        {"disposal 2 without one fills the band with the background index",
         2,
         false,
         false,
         {K, K, K, K, K, G, K, K, K, K, G, K}},
        {"disposal 2 in a true-colour strip stays magenta",
         2,
         false,
         true,
         {M, M, M, M, M, G, K, M, M, K, G, M}},
        {"true colour, transparent over the previous band",
         1,
         true,
         true,
         {B, B, B, B, B, G, B, B, B, B, G, B}},
        {"true colour, transparent over magenta", 2, true, true, {M, M, M, M, M, G, M, M, M, M, G, M}},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(LoadSpec(Composition(c.disposal, c.transparent, c.localTable)), 0) << c.name;
        // Band 0 must stay wholly blue, since composing a later frame writes into that frame's
        // band alone.
        EXPECT_EQ(BandColors(Picture(), 4, 3, 0), std::vector<uint32_t>(12, B)) << c.name;
        EXPECT_EQ(BandColors(Picture(), 4, 3, 1), c.band1) << c.name;
    }
}

TEST_F(GifLoad, TransparencyMark)
{
    // In a strip the mark comes from frame 1, the frame that has a transparent index. Its entry 0
    // must keep its black, because opaque pixels of other frames may use it too.
    ASSERT_EQ(LoadSpec(Composition(1, true, false)), 0);
    EXPECT_TRUE(Picture().hasTransparency);
    EXPECT_EQ(Picture().transparentIndex, 0) << "palette mode marks the index";
    EXPECT_EQ(Picture().palette[0].rgbtRed, 0) << "the strip has the first frame's colours";

    GifSpec single;
    single.globalTable = kFour;
    GifFrameSpec f = FullFrame(4, 3, 2);
    f.transparent = 2;
    single.frames = {f};
    ASSERT_EQ(LoadSpec(single), 0);
    EXPECT_TRUE(Picture().hasTransparency);
    EXPECT_EQ(Picture().transparentIndex, 2);
    // All pixels have index 2, which is green in the file, so magenta here shows that the palette
    // entry itself was replaced. This differs from the palette strip above, where the entry keeps
    // its colour.
    EXPECT_EQ(ColorAt(Picture(), 0, 0), kMagenta) << "the transparent entry becomes magenta";
    ASSERT_EQ(LoadSpec(Composition(1, true, true)), 0);
    EXPECT_TRUE(Picture().hasTransparency);
    EXPECT_EQ(Picture().transparentColor, COLORREF(0xFF00FF)) << "a true-colour strip marks magenta";
    // The same loader has just marked a true-colour strip, so a mark left over from that load
    // would show here.
    ASSERT_EQ(LoadSpec(Composition(1, false, false)), 0);
    EXPECT_FALSE(Picture().hasTransparency) << "a new load starts unmarked";
}

TEST_F(GifLoad, PixelsOutsideTheScreenAreNotDrawn)
{
    GifSpec g;
    g.width = 3;
    g.height = 2;
    g.globalTable = kFour;
    GifFrameSpec base = FullFrame(3, 2, 1);
    GifFrameSpec over = FullFrame(3, 2, 2);
    // At (2, 1) on a 3 by 2 screen only the frame's top-left pixel falls inside, so just the last
    // pixel of the band turns green. The frame is clipped and not left out, because its corner is
    // on the screen and its size is not larger than the screen.
    over.left = 2;
    over.top = 1;
    g.frames = {base, over};
    ASSERT_EQ(LoadSpec(g), 0);
    EXPECT_EQ(BandColors(Picture(), 3, 2, 1), (std::vector<uint32_t>{kRed, kRed, kRed, kRed, kRed, kGreen}));
}

TEST_F(GifLoad, ThumbnailAndFirstFrameLoadsTakeTheFirstFrameAlone)
{
    // The second frame has a local table, so a full load would give a 24-bit strip. Getting 4 bits
    // shows that frames which are not decoded do not affect the depth.
    GifSpec g = Composition(1, true, true);
    // The first frame is made narrower than the 4 by 3 screen, so the expected width of 3 has to
    // come from the frame.
    g.frames[0].width = 3;
    g.frames[0].indexes = Filled(3, 3, 2);
    // One flag is set at a time, first the thumbnail and then the first-frame flag, so each must
    // give the single frame without the other.
    for (bool thumbnail : {true, false})
    {
        // The page count is set on the first load only, so each round needs a new loader for its
        // check of the count to mean anything.
        file = std::make_unique<NImageFileGIF>();
        ASSERT_EQ(LoadSpec(g, thumbnail, !thumbnail), 0);
        EXPECT_EQ(Picture().width, 3);
        EXPECT_EQ(Picture().height, 3);
        EXPECT_EQ(Picture().bitCount, 4);
        EXPECT_EQ(Colors(Picture()), std::vector<uint32_t>(9, kGreen));
        EXPECT_EQ(file->GetPageCount(), 2u) << "the page count is still the full count";
        EXPECT_TRUE(file->IsMultiPage());
    }
}

TEST_F(GifLoad, FrameLimits)
{
    // A first frame 32,001 pixels wide (not counted, but read first).
    GifSpec wide;
    wide.width = 32001;
    wide.height = 1;
    wide.globalTable = kFour;
    GifFrameSpec tooWide = FullFrame(32001, 1, 1);
    tooWide.rawData = LiteralData(2, {1});
    wide.frames = {tooWide, FullFrame(2, 1, 1)};
    // The answer is 205, a frame whose size is refused, and not 204, which stands for a file
    // without a counted frame.
    EXPECT_EQ(LoadSpec(wide), 205);

    // A later frame the load leaves out (4,001 pixels wide, or beyond the screen) takes no band and
    // is no page: the picture is the frames that were decoded.
    GifSpec later;
    later.width = 4001;
    later.height = 1;
    later.globalTable = kFour;
    GifFrameSpec first = FullFrame(4001, 1, 1);
    first.transparent = 3;
    GifFrameSpec over = FullFrame(4001, 1, 2);
    later.frames = {first, over};
    // The previous load failed on the old loader, so a new one is used before page counts are
    // checked.
    file = std::make_unique<NImageFileGIF>();
    ASSERT_EQ(LoadSpec(later), 0);
    EXPECT_EQ(file->GetPageCount(), 1u);
    EXPECT_FALSE(file->IsAnimation());
    EXPECT_EQ(Picture().height, 1);
    EXPECT_EQ(file->frameDelays.size(), 1u);
    // Column 4000 is the last one. Red there shows that a first frame 4,001 pixels wide is decoded
    // in full, so the limit of 4,000 holds for later frames only.
    EXPECT_EQ(BandColor(Picture(), 1, 0, 4000, 0), kRed);

    const struct
    {
        const char* name;
        GifFrameSpec skipped;
    } leftOut[] = {{"wider than 4,000", FullFrame(4001, 1, 2)},
                   {"beyond the screen", [] { GifFrameSpec f = FullFrame(1, 1, 2); f.left = 4001; return f; }()},
                   {"larger than the screen", FullFrame(4002, 1, 2)}};
    // The left-out frame stands between two kept ones. The screen is 4,001 by 2, so the first case
    // fits on it and fails on width alone, the second starts at its right edge, and the third is
    // wider than the screen.
    for (const auto& c : leftOut)
    {
        GifSpec g;
        g.width = 4001;
        g.height = 2;
        g.globalTable = kFour;
        g.frames = {FullFrame(4001, 2, 1), c.skipped, FullFrame(4000, 2, 3)};
        // The delay is set on the third frame of the file but is expected in slot 1 of the list.
        // If the skipped frame kept a slot, delays and bands would no longer belong together.
        g.frames[2].delay = 70;
        file = std::make_unique<NImageFileGIF>();
        ASSERT_EQ(LoadSpec(g), 0) << c.name;
        EXPECT_EQ(file->GetPageCount(), 2u) << c.name;
        EXPECT_EQ(Picture().height, 2) << c.name;
        // Two bands of 2 rows make 4; a band for the skipped frame would make 6.
        EXPECT_EQ(file->originalHeight, 4) << c.name;
        EXPECT_EQ(file->frameDelays, (std::vector<uint16_t>{10, 70})) << c.name;
        // The last frame covers columns 0 to 3999. Column 3999 is therefore its blue, and column
        // 4000 still has the red of the first frame. Green in either place would mean that the
        // skipped frame was drawn.
        EXPECT_EQ(BandColor(Picture(), 2, 1, 3999, 1), kBlue) << c.name;
        EXPECT_EQ(BandColor(Picture(), 2, 1, 4000, 1), kRed) << c.name;
        bool local = false;
        const std::string bytes = BuildGif(g);
        ByteReader in(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
        // Counting must leave out the same frames as loading does, otherwise the strip would have
        // a band too many or too few.
        EXPECT_EQ(CountGifFrames(in, &local), 2) << c.name;
    }

    const struct
    {
        const char* name;
        int left, top, width, height;
    } outside[] = {{"left at the screen's width", 4, 0, 1, 1},
                   {"top at the screen's height", 0, 3, 1, 1},
                   {"wider than the screen", 0, 0, 5, 1},
                   {"higher than the screen", 0, 0, 1, 4}};
    // The spec keeps its default screen, which these cases take as 4 by 3. Each breaks one bound
    // by the least amount, as with left 4 where 3 is the last column. As the only frame of the
    // file it makes the load fail, where a later frame would be skipped.
    for (const auto& c : outside)
    {
        GifSpec g;
        g.globalTable = kFour;
        GifFrameSpec f;
        f.left = c.left;
        f.top = c.top;
        f.width = c.width;
        f.height = c.height;
        f.indexes = Filled(c.width, c.height, 1);
        g.frames = {f};
        EXPECT_EQ(LoadSpec(g), 205) << c.name;
    }
}

TEST_F(GifLoad, Results)
{
    // The codes tell the stages apart: 103 when the file is not there, 200 for a wrong or cut
    // signature, 204 when no frame is counted, and 0 for success. Both GIF87a and GIF89a pass the
    // signature check.
    NImage target;
    EXPECT_EQ(file->Load(U16("missing.gif").c_str(), false, false, &target), 103);
    GifSpec g;
    g.globalTable = kFour;
    g.frames = {FullFrame(4, 3, 1)};
    g.signature = "GIF88a";
    EXPECT_EQ(LoadSpec(g), 200);
    g.signature = "GIF87a";
    EXPECT_EQ(LoadSpec(g), 0);
    g.frames.clear();
    EXPECT_EQ(LoadSpec(g), 204) << "no frame";
    GifFrameSpec empty;
    empty.width = 0;
    empty.rawData = LiteralData(2, {});
    g.frames = {empty};
    EXPECT_EQ(LoadSpec(g), 204) << "empty frames are not counted";
    WriteBytes(Path("short.gif"), "GIF8");
    // Four bytes are fewer than a signature has. The file does exist, so the answer is 200 and not
    // 103.
    EXPECT_EQ(file->Load(U16("short.gif").c_str(), false, false, nullptr), 200);
}

TEST_F(GifLoad, DamagedDataStillLoads)
{
    GifSpec g;
    g.width = 16;
    g.height = 4;
    // Magenta is in the table so that the entry nearest to magenta is magenta itself. Pixels the
    // decoder did not reach then have a colour that no decoded pixel has, since the frame is green
    // throughout.
    g.globalTable = {kBlack, kRed, kGreen, kMagenta};
    g.frames = {FullFrame(16, 4, 2)};
    std::string bytes = BuildGif(g);
    // The cut takes the trailer and the end of the pixel data, while the header, the table and the
    // codes for the first row remain. The load still has to return 0.
    bytes.resize(bytes.size() - 30);
    WriteBytes(Path("cut.gif"), bytes);
    ASSERT_EQ(file->Load(U16("cut.gif").c_str(), false, false, nullptr), 0);
    EXPECT_EQ(ColorAt(Picture(), 0, 0), kGreen) << "rows completed before the data ended stay";
    EXPECT_EQ(ColorAt(Picture(), 0, 1), kMagenta) << "the rest keeps the fill";
}

TEST_F(GifLoad, WithoutAGlobalTable)
{
    GifSpec g;
    g.width = 3;
    g.height = 1;
    g.noTableExponent = 1; // four grey levels
    GifFrameSpec f = FullFrame(3, 1, 0);
    f.indexes = {0, 1, 3};
    f.minimum = 2;
    g.frames = {f};
    ASSERT_EQ(LoadSpec(g), 0);
    // With no table in the file, colours come from an even grey ramp. Four levels are 255 / 3 = 85
    // apart, so index 1 is 0x55 and index 3 is 0xFF.
    EXPECT_EQ(Colors(Picture()), (std::vector<uint32_t>{0x000000, 0x555555, 0xFFFFFF}));
    EXPECT_EQ(file->GetColorTableSize(), 256u);
    // Three colours are reported as 4, because a GIF table holds a power of two entries.
    g.frames[0].localTable = {kRed, kGreen, kBlue};
    ASSERT_EQ(LoadSpec(g), 0);
    EXPECT_EQ(file->GetColorTableSize(), 4u) << "the local table's size when there is no global one";
}

TEST_F(GifLoad, ExtensionsAndStrayBytesArePassedOver)
{
    GifSpec g;
    g.width = 2;
    g.height = 1;
    g.globalTable = kFour;
    // The lengths are given because the data holds zero bytes, at which a plain literal would end.
    // The first is 2 + 1 + 5 + 1 = 9 bytes and the second 2 + 1 + 11 + 1 + 3 + 1 = 19. The last
    // two bytes begin no GIF block and must be stepped over one by one.
    g.beforeFrames = std::string("\x21\xFE\x05hello\x00", 9) +
                     std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19) +
                     std::string("\x00\x17", 2);
    g.frames = {FullFrame(2, 1, 3)};
    ASSERT_EQ(LoadSpec(g), 0);
    EXPECT_EQ(Colors(Picture()), (std::vector<uint32_t>{kBlue, kBlue}));
}

TEST_F(GifLoad, PagesAreSetOnTheFirstLoadOnly)
{
    GifSpec g;
    g.width = 2;
    g.height = 1;
    g.globalTable = kFour;
    g.frames = {FullFrame(2, 1, 1), FullFrame(2, 1, 2)};
    ASSERT_EQ(LoadSpec(g), 0);
    // Page 7 is outside the two pages on purpose: the setter does not limit it, and the next load
    // must not reset it.
    file->SetPage(7);
    g.frames.push_back(FullFrame(2, 1, 3));
    NImage target;
    // The third frame shows what a repeated load renews. The delay list and the original height
    // follow the new file with 3 entries and 3 rows, while the page count stays at 2.
    ASSERT_EQ(LoadSpec(g, false, false, &target), 0);
    EXPECT_EQ(file->GetPageCount(), 2u);
    EXPECT_EQ(file->page, 7u) << "the page index is stored unchanged";
    EXPECT_EQ(file->frameDelays.size(), 3u) << "the lists follow the file";
    EXPECT_EQ(target.height, 1);
    EXPECT_EQ(Picture().bitCount, 4) << "the own image keeps the first load";
    EXPECT_EQ(file->originalHeight, 3);
}

TEST(GifCount, StripOfTheLogicalScreenStaysWithinTheLimit)
{
    // The limit is on screen pixels times frames, whatever the size of the frames, which are 1 by
    // 1 here. At 8192 by 8192 a band has 2^26 pixels, so four bands reach 2^28 and a fifth would
    // pass it. At 65535 by 65535 even one band is over, and the first frame still counts.
    const struct
    {
        int width, height, frames, counted;
    } cases[] = {
        {65535, 65535, 5, 1}, // one band beyond the limit: the first frame alone
        {8192, 8192, 5, 4},   // 4 bands of 2^26 pixels reach 2^28 exactly
        {640, 480, 3, 3},
    };
    for (const auto& c : cases)
    {
        GifSpec g;
        g.width = c.width;
        g.height = c.height;
        g.globalTable = kFour;
        for (int i = 0; i < c.frames; ++i)
            g.frames.push_back(FullFrame(1, 1, 1));
        // The local table is on the second frame, so it is reported when at least two frames count
        // and not in the first case, where counting stops at one.
        g.frames[1].localTable = kFour;
        const std::string bytes = BuildGif(g);
        ByteReader in(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
        bool local = false;
        EXPECT_EQ(CountGifFrames(in, &local), c.counted) << c.width << "x" << c.height;
        EXPECT_EQ(local, c.counted > 1) << "only counted frames tell of local tables";
    }
    ByteReader none(reinterpret_cast<const BYTE*>("GIF89"), 5);
    // Bytes that end inside the signature give -2 and a path that cannot be opened gives -1, both
    // apart from a real count. The flag pointer may be null.
    EXPECT_EQ(CountGifFrames(none, nullptr), -2);
    EXPECT_EQ(CountGifFrames(u"/nonexistent/x.gif", nullptr), -1);
}

TEST_F(GifLoad, AHugeScreenWithSmallFramesLoadsItsFirstFrame)
{
    GifSpec g;
    g.width = 65535;
    g.height = 65535;
    g.globalTable = kFour;
    // The frames are tiny but bands have the size of the screen, so not even two would fit the
    // limit. With one page left, the picture takes the frame's own 2 by 2 and no bitmap of screen
    // size is needed.
    g.frames = {FullFrame(2, 2, 1), FullFrame(2, 2, 2), FullFrame(2, 2, 3)};
    ASSERT_EQ(LoadSpec(g), 0);
    EXPECT_EQ(file->GetPageCount(), 1u);
    EXPECT_EQ(Picture().width, 2);
}

TEST(GifLoadFrom, ReadsBytesInMemory)
{
    GifSpec g;
    g.width = 1;
    g.height = 1;
    g.globalTable = kFour;
    g.frames = {FullFrame(1, 1, 2)};
    const std::string bytes = BuildGif(g);
    ByteReader in(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    auto file = std::make_unique<NImageFileGIF>();
    // Takes the reader directly, so the result must not depend on a path or a file on disk.
    ASSERT_EQ(file->LoadFrom(in, false, false, nullptr), 0);
    EXPECT_EQ(ColorAt(file->image, 0, 0), kGreen);
}

// Writing.

std::unique_ptr<NImage> IndexedImage(int width, int height, int bits,
                                     const std::function<unsigned(int, int)>& index)
{
    // The products wrap at 256, as in 100 * 3 = 300, which becomes 44. Green is 255 - i and
    // differs for each entry, so equal colours in a comparison mean equal indexes.
    BYTE rgb[768];
    for (int i = 0; i < 256; ++i)
    {
        rgb[3 * i] = BYTE(i * 3);
        rgb[3 * i + 1] = BYTE(255 - i);
        rgb[3 * i + 2] = BYTE(i * 7);
    }
    auto image = std::make_unique<NImage>(width, height, bits, 0, rgb);
    for (int y = 0; y < height; ++y)
    {
        // Rows lie bottom up in memory. In an image 5 rows high, the top row y = 0 is at row 4 of
        // the buffer.
        BYTE* row = image->pixels + size_t(height - 1 - y) * image->stride;
        for (int x = 0; x < width; ++x)
        {
            // Keeps the index within the depth, so callers may return larger numbers: 18 becomes 2
            // at 4 bits.
            const unsigned v = index(x, y) & ((1u << bits) - 1);
            // At 4 bits even columns go to the high half of the byte, and at 1 bit column 0 goes
            // to the top bit. The values are merged with OR, which relies on the pixels of a new
            // image being zero.
            if (bits == 8)
                row[x] = BYTE(v);
            else if (bits == 4)
                row[x / 2] = BYTE(row[x / 2] | (x % 2 ? v : v << 4));
            else
                row[x / 8] = BYTE(row[x / 8] | v << (7 - x % 8));
        }
    }
    return image;
}

std::unique_ptr<NImage> TrueColorImage(int width, int height)
{
    auto image = std::make_unique<NImage>(width, height, 24, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Bytes are stored blue, green, red. Blue depends on x and green on y, so in the small
            // sizes used here each pixel has its own colour, and a swapped row or column shows.
            BYTE* p = image->pixels + size_t(height - 1 - y) * image->stride + 3 * size_t(x);
            p[0] = BYTE(x * 20);
            p[1] = BYTE(y * 30);
            p[2] = BYTE((x ^ y) * 9);
        }
    return image;
}

// Gives each save test a folder and one writer. Files are read back with separate loaders, so
// nothing the writer remembers can help the check.
class GifSave : public TempFolder
{
protected:
    std::unique_ptr<NImageFileGIF> file = std::make_unique<NImageFileGIF>();
};

// The block structure of a written single-frame file up to the image data.
struct Written
{
    // The signature has 6 bytes and the screen descriptor 7, which makes the 13 bytes that Parse
    // takes.
    std::string header; // signature and screen descriptor
    std::string table;
    std::string control;
    std::string descriptor;
    int minimum = 0;
    std::vector<int> blockLengths;
    bool trailer = false;
};

// Works from fixed offsets: 13 bytes of header, the global table, 8 of control block, 10 of
// descriptor, then the code size. It fits only files with a global table, one control block and no
// local table; another layout would shift all later fields.
Written Parse(const std::string& bytes, size_t tableEntries)
{
    Written w;
    w.header = bytes.substr(0, 13);
    size_t at = 13;
    w.table = bytes.substr(at, 3 * tableEntries);
    at += 3 * tableEntries;
    w.control = bytes.substr(at, 8);
    at += 8;
    w.descriptor = bytes.substr(at, 10);
    at += 10;
    w.minimum = BYTE(bytes[at++]);
    // Each data block is a length byte followed by that many bytes, so a step is the length plus
    // one. A length of zero ends the data.
    while (at < bytes.size() && bytes[at] != 0)
    {
        w.blockLengths.push_back(BYTE(bytes[at]));
        at += BYTE(bytes[at]) + 1u;
    }
    // The position is on the zero that ends the data. The trailer has to come right after it and
    // be the last byte, so bytes after the trailer count as a failure too.
    w.trailer = at + 2 == bytes.size() && bytes[at + 1] == ';';
    return w;
}

TEST_F(GifSave, SingleFrameBytes)
{
    // The top bit of the packed byte announces the global table and the low three bits give its
    // size as 2^(n + 1): 0 gives 2 entries, 3 gives 16 and 7 gives 256. The code size equals the
    // depth except at 1 bit, where GIF requires at least 2.
    const struct
    {
        int bits;
        BYTE packed;
        size_t entries;
        int minimum;
    } cases[] = {{1, 0x80, 2, 2}, {4, 0xE3, 16, 4}, {8, 0xE7, 256, 8}};
    for (const auto& c : cases)
    {
        auto image = IndexedImage(7, 5, c.bits, [](int x, int y) { return unsigned(x * 3 + y); });
        ASSERT_EQ(file->Save(U16("s.gif").c_str(), image.get(), nullptr), 0) << c.bits;
        const std::string bytes = ReadBytes(Path("s.gif"));
        const Written w = Parse(bytes, c.entries);
        EXPECT_EQ(w.header, "GIF89a" + Le16(7) + Le16(5) + char(c.packed) + std::string(2, '\0')) << c.bits;
        // Byte 3 is the red of entry 1, made as 1 * 3 = 3 by IndexedImage, and byte 4 its green,
        // 255 - 1 = 254. Blue and red swapped would give 7 first.
        EXPECT_EQ(BYTE(w.table[3]), 3) << "the image palette as red, green, blue";
        EXPECT_EQ(BYTE(w.table[4]), 254);
        EXPECT_EQ(w.control, std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8)) << "100 ms, not transparent";
        EXPECT_EQ(w.descriptor, ',' + Le16(0) + Le16(0) + Le16(7) + Le16(5) + '\0')
            << "no local table, no interlace";
        EXPECT_EQ(w.minimum, c.minimum) << c.bits;
        EXPECT_TRUE(w.trailer) << c.bits;

        NImage back;
        ASSERT_EQ(std::make_unique<NImageFileGIF>()->Load(U16("s.gif").c_str(), false, false, &back), 0);
        EXPECT_EQ(back.bitCount, c.bits);
        EXPECT_EQ(Colors(back), Colors(*image)) << c.bits;
    }
}

TEST_F(GifSave, TransparentIndex)
{
    auto image = IndexedImage(3, 3, 8, [](int x, int) { return unsigned(x); });
    image->hasTransparency = 1;
    image->transparentIndex = 2;
    ASSERT_EQ(file->Save(U16("t.gif").c_str(), image.get(), nullptr), 0);
    // The flags 0x09 are bit 0, which marks a transparent index, and disposal 2 in the bits above
    // it, since 9 >> 2 = 2. The index itself is the seventh byte.
    EXPECT_EQ(Parse(ReadBytes(Path("t.gif")), 256).control,
              std::string("\x21\xF9\x04\x09\x0A\x00\x02\x00", 8));
}

TEST_F(GifSave, TrueColourIsReducedToEightBits)
{
    auto image = TrueColorImage(9, 6);
    // A colour key on a true-colour image: the reduction cannot keep it, so none is written.
    image->hasTransparency = 1;
    image->transparentColor = RGB(0, 0, 0);
    // The index 17 is there to be ignored: if the writer looked at the flag alone, it would turn
    // up in the control block, which must hold zeros.
    image->transparentIndex = 17;
    ASSERT_EQ(file->Save(U16("r.gif").c_str(), image.get(), nullptr), 0);
    const Written w = Parse(ReadBytes(Path("r.gif")), 256);
    EXPECT_EQ(BYTE(w.header[10]), 0xE7);
    EXPECT_EQ(w.minimum, 8);
    EXPECT_EQ(w.control, std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8));
    EXPECT_EQ(image->bitCount, 24) << "the caller's image is not changed";

    // The expected colours come from the same reduction, run on a copy, so the test compares the
    // written pixels and does not depend on which palette the reduction picks.
    NImage reduced;
    ASSERT_TRUE(reduced.CopyFrom(*image));
    ASSERT_TRUE(reduced.ConvertBitDepth(8, 0));
    NImage back;
    ASSERT_EQ(std::make_unique<NImageFileGIF>()->Load(U16("r.gif").c_str(), false, false, &back), 0);
    EXPECT_EQ(Colors(back), Colors(reduced));
}

// Codes seen here: 400 for a null or unset image, 401 for true colour where indexes are needed,
// 104 for a target that cannot be created and 206 for a size that does not fit. Refused images
// must leave no file behind.
TEST_F(GifSave, Failures)
{
    EXPECT_EQ(file->Save(U16("n.gif").c_str(), nullptr, nullptr), 400);
    NImage invalid;
    EXPECT_EQ(file->Save(U16("n.gif").c_str(), &invalid, nullptr), 400);
    EXPECT_FALSE(fs::exists(Path("n.gif")));
    auto image = IndexedImage(2, 2, 8, [](int, int) { return 1u; });
    EXPECT_EQ(file->Save(U16("no/n.gif").c_str(), image.get(), nullptr), 104);
    // GIF stores sizes in 16 bits, so 65,535 is the widest, and 65,536 would be written as 0.
    auto wide = std::make_unique<NImage>(65536, 1, 8, 0, std::vector<BYTE>(768).data());
    EXPECT_EQ(file->Save(U16("w.gif").c_str(), wide.get(), nullptr), 206);
    EXPECT_FALSE(fs::exists(Path("w.gif")));
    EXPECT_EQ(file->SaveFrom(U16("n.gif").c_str(), nullptr), 204);
    EXPECT_EQ(file->GetFileType(), 12);

    ByteWriter out;
    auto trueColor = TrueColorImage(2, 2);
    EXPECT_EQ(WriteGifFrame(file.get(), out, *trueColor, 10, false), 401);
    EXPECT_EQ(WriteGifFrame(file.get(), out, invalid, 10, false), 300);
    EXPECT_TRUE(out.Bytes().empty()) << "nothing is written before the checks";
}

TEST_F(GifSave, AnimationFrameByFrame)
{
    // The reference image supplies the screen size and the global table of the header. It is no
    // frame itself, so the file ends up with the three added pages only.
    auto reference = IndexedImage(6, 4, 8, [](int x, int y) { return unsigned(x + y); });
    ASSERT_EQ(file->BeginMultiPage(U16("a.gif").c_str(), reference.get()), 0);
    EXPECT_FALSE(fs::exists(Path("a.gif"))) << "the target is replaced only at the end";
    const uint16_t delays[] = {100, 250, 30};
    for (int k = 0; k < 3; ++k)
    {
        auto frame = IndexedImage(6, 4, 8, [k](int x, int y) { return unsigned(x * y + k * 40); });
        file->writePageIndex = k;
        // AddPage takes no delay as an argument and uses this member, so it has to be set before
        // each call. It is in milliseconds, while the file stores hundredths of a second: 250
        // becomes 25.
        file->writeFrameDelay = delays[k];
        ASSERT_EQ(file->AddPage(frame.get()), 0) << k;
    }
    auto trueColor = TrueColorImage(6, 4);
    // A refused page must leave the open animation as it was. The check for the trailer straight
    // after the third frame would fail if any bytes of this page had been written.
    EXPECT_EQ(file->AddPage(trueColor.get()), 401);
    ASSERT_EQ(file->EndMultiPage(), 0);
    EXPECT_EQ(file->EndMultiPage(), 0) << "a second end does nothing";

    const std::string bytes = ReadBytes(Path("a.gif"));
    EXPECT_EQ(bytes.substr(0, 13), "GIF89a" + Le16(6) + Le16(4) + char(0xE7) + std::string(2, '\0'));
    EXPECT_EQ(bytes.find("NETSCAPE"), std::string::npos) << "no loop-count extension";
    // Every frame: its control block with the delay, and a descriptor with a local table.
    size_t at = 13 + 768;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(bytes.substr(at, 8),
                  std::string("\x21\xF9\x04\x00", 4) + Le16(delays[k] / 10) + std::string(2, '\0'));
        at += 8;
        // The descriptor ends in 0x87: the top bit announces a local table, and the size bits 7
        // mean 256 entries.
        EXPECT_EQ(bytes.substr(at, 10), ',' + Le16(0) + Le16(0) + Le16(6) + Le16(4) + char(0x87));
        // Steps over the descriptor's 10 bytes, the local table's 768 and the code size byte,
        // which leads to the first data block. After the loop one more step passes the closing
        // zero.
        at += 10 + 768 + 1;
        while (bytes[at] != 0)
            at += BYTE(bytes[at]) + 1u;
        ++at;
    }
    EXPECT_EQ(bytes.substr(at), ";");

    auto reader = std::make_unique<NImageFileGIF>();
    ASSERT_EQ(reader->Load(U16("a.gif").c_str(), false, false, nullptr), 0);
    EXPECT_EQ(reader->GetPageCount(), 3u);
    EXPECT_EQ(reader->image.bitCount, 24) << "local tables make a true-colour strip";
    EXPECT_EQ(reader->GetFrameDelay(1), 25);
    // Repeats the formula of the last frame, k = 2, whose offset is 2 * 40 = 80.
    auto last = IndexedImage(6, 4, 8, [](int x, int y) { return unsigned(x * y + 80); });
    EXPECT_EQ(BandColors(reader->image, 6, 4, 2), Colors(*last));
}

TEST_F(GifSave, AnimationFailures)
{
    auto trueColor = TrueColorImage(4, 4);
    EXPECT_EQ(file->BeginMultiPage(U16("x.gif").c_str(), trueColor.get()), 401);
    EXPECT_EQ(file->BeginMultiPage(U16("x.gif").c_str(), nullptr), 400);
    EXPECT_FALSE(fs::exists(Path("x.gif")));
    auto frame = IndexedImage(4, 4, 8, [](int, int) { return 0u; });
    // Both calls to begin have failed, so no animation is open. Adding a page is then an error,
    // while ending is accepted and returns 0.
    EXPECT_EQ(file->AddPage(frame.get()), 104) << "no file open";
    EXPECT_EQ(file->EndMultiPage(), 0);
    EXPECT_EQ(file->BeginMultiPage(U16("no/x.gif").c_str(), frame.get()), 104);

    // An animation that is never ended leaves an existing file as it was.
    WriteBytes(Path("old.gif"), "old");
    {
        // The inner scope destroys the writer without a call to EndMultiPage, which is the step
        // that puts the new file in place of the old one.
        auto abandoned = std::make_unique<NImageFileGIF>();
        ASSERT_EQ(abandoned->BeginMultiPage(U16("old.gif").c_str(), frame.get()), 0);
        ASSERT_EQ(abandoned->AddPage(frame.get()), 0);
    }
    EXPECT_EQ(ReadBytes(Path("old.gif")), "old");
}

// Reference programs.

class GifReference : public TempFolder
{
};

// Frames of a Pillow animation, composed by Pillow, as red, green, blue bytes.
TEST_F(GifReference, AnimationsMadeByPillow)
{
    REQUIRE_PILLOW();
    // The script writes the GIF files and, next to them, the colours Pillow decodes from them.
    // Comparing with the decoded files rather than the source pixels keeps Pillow's own colour
    // reduction out of the result. Later frames keep the base's pixels where (x + k) % 3 is 0, so
    // parts of the picture repeat from frame to frame.
    const CommandResult made = RunPython(dir, R"(
from PIL import Image
w, h = 12, 9
frames = []
base = Image.new('P', (w, h))
base.putpalette([v for i in range(256) for v in ((i * 5) % 256, (i * 11) % 256, (255 - i) % 256)])
base.putdata([(x + y * 3) % 40 for y in range(h) for x in range(w)])
frames.append(base)
for k in range(1, 4):
    f = base.copy()
    f.putdata([(x * y + 7 * k) % 60 if (x + k) % 3 else (x + y * 3) % 40 for y in range(h) for x in range(w)])
    frames.append(f)
frames[0].save('anim.gif', save_all=True, append_images=frames[1:],
               duration=[70, 20, 0, 130], disposal=1, loop=0)
single = Image.new('RGB', (w, h))
single.putdata([((x * 40) % 256, (y * 25) % 256, 90) for y in range(h) for x in range(w)])
single.convert('P', palette=Image.ADAPTIVE, colors=50).save('interlaced.gif', interlace=True)
big = Image.new('L', (40, 40))
big.putdata([(x * y) % 256 for y in range(40) for x in range(40)])
big.save('interlaced-big.gif', interlace=True)
im = Image.open('anim.gif')
out = open('anim.rgb', 'wb')
durations = []
for k in range(4):
    im.seek(k)
    durations.append(str(im.info.get('duration', 0)))
    out.write(im.convert('RGB').tobytes())
open('durations.txt', 'w').write(' '.join(durations))
open('interlaced.rgb', 'wb').write(Image.open('interlaced.gif').convert('RGB').tobytes())
open('interlaced-big.rgb', 'wb').write(Image.open('interlaced-big.gif').convert('RGB').tobytes())
)");
    ASSERT_TRUE(made.ok) << made.out;
    // The offset is 13 bytes of header, a table of 256 entries and byte 9 of the descriptor, its
    // flags, where 0x40 stands for interlacing. Without this check the file could be plain and the
    // test would prove nothing about interlacing.
    EXPECT_NE(ReadBytes(Path("interlaced-big.gif"))[10 + 3 + 768 + 9] & 0x40, 0) << "Pillow interlaced it";

    auto file = std::make_unique<NImageFileGIF>();
    ASSERT_EQ(file->Load(U16("anim.gif").c_str(), false, false, nullptr), 0);
    ASSERT_EQ(file->GetPageCount(), 4u);
    const std::string expected = ReadBytes(Path("anim.rgb"));
    std::string got;
    for (int band = 0; band < 4; ++band)
        for (uint32_t c : BandColors(file->image, 12, 9, band))
            got += std::string{char(c >> 16), char(c >> 8), char(c)};
    EXPECT_EQ(got, expected);
    // Makes sure Pillow stored the durations as asked, so that a wrong delay below can only come
    // from the loader. Pillow counts in milliseconds: 70 reads as 7, and 20 is stored as 2 and
    // then raised to 5.
    EXPECT_EQ(ReadBytes(Path("durations.txt")), "70 20 0 130");
    EXPECT_EQ(file->GetFrameDelay(0), 7);
    EXPECT_EQ(file->GetFrameDelay(1), 5) << "a short delay reads as 5";
    EXPECT_EQ(file->GetFrameDelay(3), 13);

    for (const char* name : {"interlaced", "interlaced-big"})
    {
        auto single = std::make_unique<NImageFileGIF>();
        ASSERT_EQ(single->Load(U16(std::string(name) + ".gif").c_str(), false, false, nullptr), 0) << name;
        std::string pixels;
        for (uint32_t c : Colors(single->image))
            pixels += std::string{char(c >> 16), char(c >> 8), char(c)};
        EXPECT_EQ(pixels, ReadBytes(Path(std::string(name) + ".rgb"))) << name;
    }
}

TEST_F(GifReference, AnimationsMadeByImageMagick)
{
    REQUIRE_PROGRAM(kConvert);
    // The size also stands as text in the PPM header below, and the two must be changed together.
    const int w = 10, h = 6;
    std::vector<std::string> names;
    std::string expected;
    for (int k = 0; k < 3; ++k)
    {
        std::string ppm = "P6\n10 6\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Red changes with x and green with y, so a frame has at most 60 colours. They fit
                // in a table of 256, and the colours can be compared exactly.
                const std::string c{char((x * 25 + k * 80) % 256), char((y * 40) % 256),
                                    char(k == 1 ? x * y : 200)};
                ppm += c;
                expected += c;
            }
        names.push_back(Path("f" + std::to_string(k) + ".ppm").string());
        WriteBytes(names.back(), ppm);
    }
    // The delay is given in hundredths of a second, the unit the loader reports, so 15 comes back
    // as 15.
    const CommandResult made = RunCommand(std::string(kConvert) + " -delay 15 -dispose None " + names[0] +
                                          " " + names[1] + " " + names[2] + " " + Quote(Path("im.gif")));
    ASSERT_TRUE(made.ok);
    auto file = std::make_unique<NImageFileGIF>();
    ASSERT_EQ(file->Load(U16("im.gif").c_str(), false, false, nullptr), 0);
    ASSERT_EQ(file->GetPageCount(), 3u);
    std::string got;
    for (int band = 0; band < 3; ++band)
        for (uint32_t c : BandColors(file->image, w, h, band))
            got += std::string{char(c >> 16), char(c >> 8), char(c)};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(file->GetFrameDelay(2), 15);
}

TEST_F(GifReference, FilesBuiltByGiflib)
{
    REQUIRE_PROGRAM(kGifBuild);
    // gifbuild's own description language: a frame of the global table with a transparent index,
    // a comment, then an interlaced frame with a local table.
    const std::string description = R"(screen width 4
screen height 3
screen colors 4
screen background 0
pixel aspect byte 0

screen map
	rgb 000 000 000 is 0
	rgb 255 000 000 is 1
	rgb 000 255 000 is 2
	rgb 000 000 255 is 3
end

comment
hello
end

graphics control
	disposal mode 1
	delay 25
	transparent index 3
end

image # 1
image left 0
image top 0
image bits 4 by 3
0123
1230
3223

image # 2
image left 1
image top 1
image interlaced
image map
	rgb 255 255 255 is 0
	rgb 000 000 000 is 1
end
image bits 2 by 2
01
10
)";
    // gifbuild reads its description from a file and writes the GIF to standard output, hence the
    // redirection.
    WriteBytes(Path("desc.txt"), description);
    const CommandResult made =
        RunCommand(std::string(kGifBuild) + " " + Quote(Path("desc.txt")) + " > " + Quote(Path("lib.gif")));
    ASSERT_TRUE(made.ok);
    auto file = std::make_unique<NImageFileGIF>();
    ASSERT_EQ(file->Load(U16("lib.gif").c_str(), false, false, nullptr), 0);
    ASSERT_EQ(file->GetPageCount(), 2u);
    EXPECT_EQ(file->GetFrameDelay(0), 25);
    EXPECT_EQ(file->GetFrameTransparentIndex(0), 3);
    // The second image has no graphics control of its own, so it reads as delay 5 without a
    // transparent index and does not take over the 25 and 3 of the first.
    EXPECT_EQ(file->GetFrameDelay(1), 5);
    EXPECT_EQ(file->GetFrameTransparentIndex(1), 0xFFFF);
    EXPECT_EQ(file->image.bitCount, 24) << "the local table of the second frame";
    const uint32_t K = kBlack, R = kRed, G = kGreen, M = kMagenta, W = kWhite;
    // Index 3 is transparent in the first frame, so its pixels show the magenta fill and not blue:
    // the row 0123 becomes black, red, green, magenta.
    EXPECT_EQ(BandColors(file->image, 4, 3, 0), (std::vector<uint32_t>{K, R, G, M, R, G, M, K, M, G, G, M}));
    // The second frame lies at (1, 1) over a copy of the first band. Its own table makes index 0
    // white and 1 black, so its rows 01 and 10 become white, black and black, white, while the
    // magenta around it stays.
    EXPECT_EQ(BandColors(file->image, 4, 3, 1), (std::vector<uint32_t>{K, R, G, M, R, W, K, K, M, K, W, M}));
}

std::string RgbBytes(const std::vector<uint32_t>& colors)
{
    std::string s;
    for (uint32_t c : colors)
        s += std::string{char(c >> 16), char(c >> 8), char(c)};
    return s;
}

TEST_F(GifReference, OurFilesReadBackByPillowAndGiflib)
{
    // One of the two tools is enough to run the test; each part below checks for its own.
    const bool pillow = HavePillow();
    const bool giflib = HaveProgram(kGif2Rgb);
    if (!pillow && !giflib)
        GTEST_SKIP() << "neither python3-pil nor giflib-tools is installed";
    // Noisy pictures fill the code table many times over.
    auto eight =
        IndexedImage(301, 203, 8, [](int x, int y) { return unsigned((x * 2654435761u) >> 7 ^ y * 977u); });
    // The widths 77 and 65 do not fill the last byte of a row: one 4-bit pixel takes half a byte,
    // and one 1-bit pixel stands alone in a ninth byte. Padding taken for pixels would show up
    // here.
    auto four = IndexedImage(77, 41, 4, [](int x, int y) { return unsigned(x / 3 + y); });
    auto one = IndexedImage(65, 9, 1, [](int x, int y) { return unsigned(x * y % 3 == 0); });
    const NImage* images[] = {eight.get(), four.get(), one.get()};
    for (int i = 0; i < 3; ++i)
    {
        auto file = std::make_unique<NImageFileGIF>();
        const std::string name = "ours" + std::to_string(i) + ".gif";
        ASSERT_EQ(file->Save(U16(name).c_str(), const_cast<NImage*>(images[i]), nullptr), 0);
        if (pillow)
        {
            const CommandResult read =
                RunPython(dir, "from PIL import Image\nimport sys\nsys.stdout.buffer.write(Image.open('" +
                                   Path(name).string() + "').convert('RGB').tobytes())\n");
            EXPECT_EQ(read.out, RgbBytes(Colors(*images[i]))) << "Pillow, " << name;
        }
        if (giflib)
        {
            const CommandResult decoded = RunCommand(std::string(kGif2Rgb) + " -1 -o " +
                                                     Quote(Path("lib.rgb")) + " " + Quote(Path(name)));
            EXPECT_TRUE(decoded.ok);
            EXPECT_EQ(ReadBytes(Path("lib.rgb")), RgbBytes(Colors(*images[i]))) << "giflib, " << name;
        }
    }

    // An animation from the frame writer, frame by frame as Pillow composes it.
    auto writer = std::make_unique<NImageFileGIF>();
    // Only the size and the palette of this image matter; its pixels are not expected in the
    // output.
    auto reference = IndexedImage(20, 10, 8, [](int, int) { return 0u; });
    ASSERT_EQ(writer->BeginMultiPage(U16("anim.gif").c_str(), reference.get()), 0);
    std::string expected;
    for (int k = 0; k < 3; ++k)
    {
        auto frame = IndexedImage(20, 10, 8, [k](int x, int y) { return unsigned(x * 7 + y * k + k); });
        // Gives 100, 200 and 300 ms. The last is stored as 30 hundredths, which is the delay
        // looked for in the gifbuild dump.
        writer->writeFrameDelay = uint16_t(100 * (k + 1));
        ASSERT_EQ(writer->AddPage(frame.get()), 0);
        // Each frame covers the whole screen and has no transparent index, so what Pillow composes
        // must equal the frame itself.
        expected += RgbBytes(Colors(*frame));
    }
    ASSERT_EQ(writer->EndMultiPage(), 0);
    if (pillow)
    {
        const CommandResult read = RunPython(dir, R"(
from PIL import Image
import sys
im = Image.open('anim.gif')
for k in range(im.n_frames):
    im.seek(k)
    sys.stdout.buffer.write(im.convert('RGB').tobytes())
)");
        EXPECT_EQ(read.out, expected) << "Pillow, animation";
    }
    if (HaveProgram(kGifBuild))
    {
        const CommandResult dump = RunCommand(std::string(kGifBuild) + " -d " + Quote(Path("anim.gif")));
        EXPECT_TRUE(dump.ok);
        EXPECT_NE(dump.out.find("delay 30"), std::string::npos) << dump.out.substr(0, 2000);
        EXPECT_EQ(dump.out.find("netscape"), std::string::npos);
    }
}
} // namespace
