// The collage composer with a seeded generator: the Sorted grid, the Pinboard box and tilts, the
// nine-piece frame with and without a window, the document's picture objects and the PNG on disk.
#include "tools/creative/CreateCollage.h"

#include "base/NRandom.h"
#include "editor/EditObject.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace
{
// UTF-8 path to the UTF-16 string the image functions take. NString copies the characters here,
// because the converted temporary dies at the end of the statement.
NString WideOf(const fs::path& path)
{
    return NString(Utf8ToUtf16(path.string()).c_str());
}

// Takes y from the top, while NImage keeps its rows bottom-up: in a picture 40 high, y 0 is
// Row(39). The bytes lie as blue, green, red, so they are swapped round for RGB. Works for 24 and
// 32 bits, as the step per pixel is bitCount / 8.
COLORREF PixelOf(const NImage& image, int x, int y)
{
    const BYTE* p = image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
    return RGB(p[2], p[1], p[0]);
}

// Needs a 32-bit image: the step of 4 bytes and the alpha at offset 3 would read colour bytes of
// other pixels in a 24-bit one. Rows are flipped as in PixelOf.
BYTE AlphaOf(const NImage& image, int x, int y)
{
    return image.Row(image.height - 1 - y)[x * 4 + 3];
}

class CollageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tvq-collage-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Comes after dir is set, because Frame saves into that folder. Each test starts with the
        // windowed frame and swaps it where it needs another.
        settings.borderPath = Frame("frame.png", true);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A 40 x 40 white frame, with a transparent window from 10 to 29 when asked.
    NString Frame(const std::string& name, bool window)
    {
        NImage frame(40, 40, 32, RGB(255, 255, 255));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
            {
                BYTE* p = frame.Row(y) + x * 4;
                // Alpha is set for each pixel, so the result does not hang on what the constructor
                // left there. The window is 20 pixels wide with 10 of frame on each side. Being
                // symmetrical, it looks the same whichever end the rows start from.
                p[3] = window && x >= 10 && x < 30 && y >= 10 && y < 30 ? 0 : 255;
            }
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and does not
        // compile in a function that returns one. SaveImageFile answers 0 for success.
        EXPECT_EQ(SaveImageFile(&frame, Utf8ToUtf16((dir / name).string()).c_str(), 0, nullptr), 0);
        return WideOf(dir / name);
    }
    // Solid blue pictures named p0.png, p1.png and so on. A second call in the same test would
    // write over the files of the first. The blue differs from the white frame and the white page,
    // so one pixel tells which of them is on top.
    std::vector<NString> Pictures(int n, int width, int height)
    {
        std::vector<NString> files;
        for (int i = 0; i < n; ++i)
        {
            NImage picture(width, height, 24, RGB(0, 0, 200));
            const fs::path path = dir / ("p" + std::to_string(i) + ".png");
            EXPECT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path.string()).c_str(), 0, nullptr), 0);
            files.push_back(WideOf(path));
        }
        return files;
    }

    fs::path dir;
    CollageSettings settings;
    CCreateCollage context;
};

// One row of the grid table: the picture count, whether the page lies, and the grid expected for
// it.
struct GridCase
{
    int n;
    bool lying;
    int rows, columns;
};

TEST(CollageLayout, TheSortedGridGrowsByTurns)
{
    // An upright page adds a row first, then a column: 2 x 1 holds two pictures, the third makes 2
    // x 2 and the fifth 3 x 2. A lying page adds the column first, so one picture gives 1 x 2 and
    // five give 2 x 3. The grid may have spare cells, as with five pictures in six.
    const GridCase cases[] = {{1, false, 2, 1}, {2, false, 2, 1}, {3, false, 2, 2}, {4, false, 2, 2},
                              {5, false, 3, 2}, {6, false, 3, 2}, {1, true, 1, 2},  {3, true, 2, 2},
                              {5, true, 2, 3},  {30, true, 5, 6}};
    for (const auto& c : cases)
    {
        int rows = 0, columns = 0;
        CollageGrid(c.n, c.lying, rows, columns);
        EXPECT_EQ(rows, c.rows) << c.n << (c.lying ? " lying" : " upright");
        EXPECT_EQ(columns, c.columns) << c.n << (c.lying ? " lying" : " upright");
    }
}

TEST(CollageLayout, ThePinboardBoxShrinksWithMorePictures)
{
    // Four times the resolution, less 10 for each picture, plus 10, gives this value: 1200 - 100 +
    // 10 = 1110. The same sum for 100 pictures would be 210, yet 260 is expected, so large counts
    // follow another rule.
    EXPECT_EQ(PinboardBoxSide(300, 10), 1110);
    EXPECT_EQ(PinboardBoxSide(300, 100), 260);
    EXPECT_EQ(PinboardBoxSide(72, 1), 288 - 10 + 10);
}

TEST_F(CollageTest, AFrameWithAWindowHoldsThePhotoInside)
{
    NImage photo(50, 30, 24, RGB(0, 0, 200));
    ASSERT_TRUE(DecorateCollagePhoto(settings, photo, false));
    EXPECT_EQ(photo.bitCount, 32);
    // 20 pixels of frame around, then the shadow's margin.
    EXPECT_GT(photo.width, 70);
    // The photo's 50 x 30 grows to 70 x 50 by the 10 pixels of frame on each side, and the shadow
    // makes it larger still, hence a strict comparison.
    EXPECT_GT(photo.height, 50);
    const int cx = photo.width / 2, cy = photo.height / 2;
    EXPECT_EQ(PixelOf(photo, cx, cy), RGB(0, 0, 200));
    EXPECT_EQ(AlphaOf(photo, cx, cy), 255);
    EXPECT_EQ(AlphaOf(photo, 0, 0), 0); // outside the shadow
}

TEST_F(CollageTest, AFrameWithoutAWindowIsAPlainBorder)
{
    settings.borderPath = Frame("solid.png", false);
    NImage photo(50, 30, 24, RGB(0, 0, 200));
    ASSERT_TRUE(DecorateCollagePhoto(settings, photo, false));
    EXPECT_GT(photo.width, 50);
    // Bounds the border: had the whole 40-pixel frame picture been laid on each side, the width
    // would be 130 or more.
    EXPECT_LT(photo.width, 50 + 40 + 40);
    EXPECT_EQ(PixelOf(photo, photo.width / 2, photo.height / 2), RGB(0, 0, 200));
}

TEST_F(CollageTest, WithoutItsFramePictureThePhotoStaysAsItWas)
{
    settings.borderPath = WideOf(dir / "none.png");
    NImage photo(50, 30, 24, RGB(0, 0, 200));
    EXPECT_FALSE(DecorateCollagePhoto(settings, photo, false));
    // A failed decoration must leave size and depth alone, because the caller goes on with the
    // same image object.
    EXPECT_EQ(photo.width, 50);
    EXPECT_EQ(photo.bitCount, 24);
    // The first four bytes are those of a real PNG, so the failure comes from the content and not
    // from a missing file. The temporary stream closes at the end of the statement, before the
    // file is read.
    std::ofstream(dir / "garbage.png") << "\x89PNG garbage";
    settings.borderPath = WideOf(dir / "garbage.png");
    EXPECT_FALSE(DecorateCollagePhoto(settings, photo, true));
}

TEST_F(CollageTest, PinboardPicturesTiltAwayFromTheMiddle)
{
    settings.style = kCollagePinboard;
    settings.outputDpi = 72;
    const std::vector<NString> files = Pictures(12, 40, 30);
    NRandom random(4711);
    EditObjectList objects;
    NImage page;
    NString error;
    ASSERT_TRUE(
        ComposeCollagePage(context, settings, page, files, CollageRun{random, false, &objects}, error));
    // The same side the composer should use for twelve pictures. It is needed below to tell which
    // half of the page a box was placed in.
    const int side = PinboardBoxSide(72, 12);
    std::set<uint32_t> ids;
    for (uint32_t id = 1; id <= 12; ++id)
    {
        const EditObject* object = objects.GetObject(id);
        ASSERT_NE(object, nullptr) << id;
        ids.insert(object->Id);
        EXPECT_EQ(object->Type, 15u);
        // Boxes starting left of the centred position turn by up to 19.5 degrees one way, written
        // as 360 minus the tilt, which gives 340.5 to 360. The others turn the other way, from 0
        // to 19.5. An untilted box on the left may therefore read 360 and not 0.
        const float angle = object->Rotation;
        if (object->Rect.left < (page.width - side) / 2)
            EXPECT_TRUE(angle > 340.5f && angle <= 360.0f) << angle;
        else
            EXPECT_TRUE(angle >= 0.0f && angle < 19.5f) << angle;
        EXPECT_GE(object->Rect.left, 0);
        EXPECT_LE(object->Rect.right, page.width);
    }
    EXPECT_EQ(ids.size(), 12u);
    // Ids run from 1 without a gap, so the first free one shows that no extra object was added for
    // the page.
    EXPECT_EQ(objects.GetObject(13), nullptr);
}

TEST_F(CollageTest, SortedPicturesFillTheirCellsAndTheSameSeedGivesTheSamePage)
{
    settings.style = kCollageSorted;
    settings.orientation = 0;
    const std::vector<NString> files = Pictures(5, 30, 40);
    NImage first, second;
    NString error;
    // Two generators, because a run draws from the one it is given: reusing a single one would
    // start the second page further along its sequence.
    NRandom one(99), two(99);
    ASSERT_TRUE(ComposeCollagePage(context, settings, first, files, CollageRun{one, true, nullptr}, error));
    ASSERT_TRUE(ComposeCollagePage(context, settings, second, files, CollageRun{two, true, nullptr}, error));
    EXPECT_TRUE(first.IsIdentical(second));
    EXPECT_EQ(context.resolution, 72);
    // 3 x 2 cells on an upright page: the sixth (bottom right) stays background.
    EXPECT_EQ(first.width, 595);
    // Cell size from the 3 x 2 grid: 595 / 2 = 297 pixels wide. Each probe below is a cell's
    // centre, such as x = 297 + 148 = 445 for the right column.
    const int cw = first.width / 2, ch = first.height / 3;
    EXPECT_EQ(PixelOf(first, cw + cw / 2, 2 * ch + ch / 2), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(first, cw / 2, ch / 2), RGB(0, 0, 200));
    EXPECT_EQ(PixelOf(first, cw / 2, 2 * ch + ch / 2), RGB(0, 0, 200));
}

TEST_F(CollageTest, ThePngOutputIsWrittenOnceAndNeverReplacesAFile)
{
    settings.style = kCollageSorted;
    settings.outputType = kCollageOutputPng;
    settings.outputDpi = 20; // raised to 40
    const std::vector<NString> files = Pictures(2, 30, 20);
    NRandom random(1);
    NString error;
    const NString out = WideOf(dir / "collage.png");
    ASSERT_TRUE(CreateCollage(context, settings, out, files, random, error));
    NImage written;
    ASSERT_EQ(LoadImageFile(&written, out, false, true, nullptr, 0), 0);
    // The size shows the raised resolution in use, as 20 dots an inch would give about half of
    // each side.
    EXPECT_EQ(written.width, 467);
    EXPECT_EQ(written.height, 330);
    // The same call again, now with the output file in place: the job has to refuse and not
    // overwrite it.
    EXPECT_FALSE(CreateCollage(context, settings, out, files, random, error));
    // An unreadable picture fails the job and writes nothing.
    std::ofstream(dir / "bad.png") << "nothing";
    const std::vector<NString> bad = {WideOf(dir / "bad.png")};
    EXPECT_FALSE(CreateCollage(context, settings, WideOf(dir / "other.png"), bad, random, error));
    EXPECT_FALSE(fs::exists(dir / "other.png"));
}
} // namespace
