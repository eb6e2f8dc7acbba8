// The batch command catalogue and what each command does to a picture.
#include "tools/batch/BatchProcess.h"

#include "base/NLanguage.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Fills a command by hand instead of taking it from the catalogue, so a test can pass lists that
// are too short, empty or absurd, as an imported list may hold them.
BatchCommand Command(int id, int value = 0, std::vector<int32_t> ints = {}, std::vector<std::u16string> texts = {})
{
    BatchCommand command;
    command.Set(id, nullptr, 0);
    command.Value = value;
    command.ComplexInt = std::move(ints);
    for (const std::u16string& text : texts)
        command.ComplexStr.emplace_back(text.c_str());
    return command;
}

// The order of the four numbers is fixed. As the cases below show, unit 0 is per cent, 1 pixels
// and 2 centimetres; side 0 lets the width lead when keep is 1; filter 1 only ever shrinks.
BatchCommand Resize(int keep, int side, int unit, int filter, const char16_t* w, const char16_t* h)
{
    return Command(1, 0, {keep, side, unit, filter}, {w, h});
}

// The blue, green, red (and alpha) bytes of the pixel at x, y from the top.
const BYTE* Pixel(const NImage& image, int x, int y)
{
    // Row 0 is the bottom row, so y is flipped: in a picture 30 high, y = 25 reads row 4. The step
    // per pixel follows the bit count, 3 bytes at 24 bits and 4 at 32.
    return image.Row(image.height - 1 - y) + x * (image.bitCount / 8);
}

// A folder that lives as long as its scope, so the files are gone even when an ASSERT leaves the
// test early.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/tvq-batch-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::u16string Wide(const std::string& name) const { return Utf8ToUtf16((path / name).string()); }
    fs::path path;
};
} // namespace

TEST(BatchCatalogue, HoldsSeventyOneCommandsAndEightSeparatorsAlsoWhenBuiltTwice)
{
    NLanguage language;
    BatchProcessHandler handler;
    // The second round shows that a build replaces the old entries: appending would give 158
    // instead of 79.
    for (int build = 0; build < 2; ++build)
    {
        handler.BuildCommandCatalogue(language);
        ASSERT_EQ(handler.Catalogue.size(), 79u);
        std::set<int> ids;
        int separators = 0;
        for (const BatchCommand& command : handler.Catalogue)
        {
            if (command.ID == 0)
            {
                ++separators;
                EXPECT_EQ(std::u16string(kBatchSeparatorText), U16View(command.Desc));
                EXPECT_EQ(command.Option, 0);
            }
            else
            {
                // insert reports false for an id already present, so a duplicate fails here with
                // its number.
                EXPECT_TRUE(ids.insert(command.ID).second) << command.ID;
            }
        }
        EXPECT_EQ(separators, 8);
        EXPECT_EQ(ids.size(), 71u);
        EXPECT_EQ(*ids.begin(), 1);
        // 71 different whole numbers with 1 as the smallest and 71 as the largest leave no gap, so
        // these checks together prove that each id from 1 to 71 occurs.
        EXPECT_EQ(*ids.rbegin(), 71);
    }
    // The own-dialog commands carry their defaults; the first entries keep the table's order.
    const BatchCommand& resize = handler.Catalogue[0];
    EXPECT_EQ(resize.ID, 1);
    // In the order of Resize above: keep the ratio, the width leads, pixels, and enlarging
    // allowed.
    EXPECT_EQ(resize.ComplexInt, (std::vector<int32_t>{1, 0, 1, 0}));
    ASSERT_EQ(resize.ComplexStr.size(), 2u);
    EXPECT_EQ(std::u16string(u"800"), U16View(resize.ComplexStr[0]));
    // The index is the place in the list and not the id: id 71 stands third.
    EXPECT_EQ(handler.Catalogue[2].ID, 71);
    EXPECT_EQ(handler.Catalogue[2].ComplexInt, (std::vector<int32_t>{0, 0, 800, 600}));
    EXPECT_EQ(handler.Catalogue[3].ComplexInt, (std::vector<int32_t>{100, 0}));
    EXPECT_EQ(handler.Catalogue[15].ID, 12);
    // Gamma is held in tenths, so the default 10 means 1.0, which changes nothing, and the limit
    // 50 means 5.0.
    EXPECT_EQ(handler.Catalogue[15].Value, 10);
    EXPECT_EQ(handler.Catalogue[15].ValueMax, 50);
}

TEST(BatchCatalogue, EffectCommandsNameTheirEffects)
{
    struct Case
    {
        int id, value, effect, strength;
        bool runs;
    };
    // For 17, 58 and 59 the value is passed on as the strength; 66 and 45 give strength 1 although
    // their values are 9 and 7. The last three rows are ids that run no effect, among them the
    // frame command 65 and the unknown 99.
    const Case cases[] = {{17, 4, 1, 4, true},  {58, 3, 33, 3, true}, {59, 2, 34, 2, true}, {66, 9, 4, 1, true},
                          {45, 7, 50, 1, true}, {65, 1, 0, 0, false}, {9, 5, 0, 0, false},  {99, 1, 0, 0, false}};
    for (const Case& c : cases)
    {
        int effect = 0, strength = 0;
        EXPECT_EQ(BatchCommandEffect(c.id, c.value, effect, strength), c.runs) << c.id;
        // The two outputs are compared only when the call reports an effect.
        if (c.runs)
        {
            EXPECT_EQ(effect, c.effect) << c.id;
            EXPECT_EQ(strength, c.strength) << c.id;
        }
    }
}

TEST(BatchCommands, ChangeThePictureAsTheirCasesSay)
{
    struct Case
    {
        const char* what;
        int width, height, bits;
        std::vector<BatchCommand> list;
        // The preview factor shrinks pixel targets, but not small ones: at 0.1 a target of 1600 x
        // 1200 becomes 160 x 120, while 800 x 600 is kept.
        float scale;
        int expectWidth, expectHeight;
        // Last and with a default, so only the centimetre case has to name it.
        uint32_t dpi = 96;
    };
    // Fractions are cut off: 10 cm at 300 dpi is 10 / 2.54 * 300 = 1181.1, so 1181; 1000 * 16 / 9
    // gives 1777 and 1000 * 9 / 16 gives 562. In the first case 4000 x 3000 halves to 2000 x 1500
    // and the turn swaps the sides. With the ratio kept, 1600 x 1200 fitted to a width of 800 is
    // 600 high, and the height text 400 is ignored. One unusable side leaves both sides alone:
    // "1e12" by "10" stays 64 x 48.
    const Case cases[] = {
        {"resize before rotating", 4000, 3000, 24,
         {Resize(1, 0, 0, 0, u"50", u"50"), Command(7), Command(9, 20)}, 1.0f, 1500, 2000},
        {"centimetres at 300 dpi", 500, 400, 24, {Resize(0, 0, 2, 0, u"10", u"10")}, 1.0f, 1181, 1181, 300},
        {"only smaller leaves a small picture", 640, 480, 24, {Resize(1, 0, 1, 1, u"800", u"400")}, 1.0f, 640, 480},
        {"only smaller shrinks a large one", 1600, 1200, 24, {Resize(1, 0, 1, 1, u"800", u"400")}, 1.0f, 800, 600},
        {"preview keeps a small target", 100, 100, 24, {Resize(0, 0, 1, 0, u"800", u"600")}, 0.1f, 800, 600},
        {"preview scales a large target", 100, 100, 24, {Resize(0, 0, 1, 0, u"1600", u"1200")}, 0.1f, 160, 120},
        {"16:9 by the height cuts the middle", 3000, 1000, 24, {Command(2, 7)}, 1.0f, 1777, 1000},
        {"16:9 by the height adds bars", 1000, 1000, 24, {Command(2, 7)}, 1.0f, 1777, 1000},
        {"16:9 by the width cuts top and bottom", 1000, 1000, 24, {Command(2, 6)}, 1.0f, 1000, 562},
        {"canvas", 50, 40, 24, {Command(71, 0, {4, 0xFF, 80, 60})}, 1.0f, 80, 60},
        {"unknown and separator ids", 30, 20, 24, {Command(99), Command(0)}, 1.0f, 30, 20},
        // Imported lists: too short, no number, absurd numbers.
        {"short resize list takes the defaults", 1600, 1200, 24, {Command(1, 0, {1})}, 1.0f, 800, 600},
        {"empty canvas list takes the defaults", 50, 40, 24, {Command(71)}, 1.0f, 800, 600},
        {"1e12 changes nothing", 64, 48, 24, {Resize(0, 0, 1, 0, u"1e12", u"10")}, 1.0f, 64, 48},
        {"not a number changes nothing", 64, 48, 24, {Resize(0, 0, 1, 0, u"wide", u"10")}, 1.0f, 64, 48},
        {"infinity changes nothing", 64, 48, 24, {Resize(0, 0, 0, 0, u"inf", u"50")}, 1.0f, 64, 48},
        {"above 65535 changes nothing", 64, 48, 24, {Resize(0, 0, 1, 0, u"70000", u"10")}, 1.0f, 64, 48},
        {"a huge canvas changes nothing", 64, 48, 24, {Command(71, 0, {0, 0, 2000000000, 10})}, 1.0f, 64, 48},
    };
    BatchProcessHandler handler;
    for (const Case& c : cases)
    {
        NImage picture(c.width, c.height, c.bits, 0x404040);
        // The largest case needs about 36 MB, so a failed allocation stops the test here instead
        // of showing up as a wrong size.
        ASSERT_TRUE(picture.valid) << c.what;
        picture.dpiX = picture.dpiY = c.dpi;
        handler.ApplyCommandList(picture, nullptr, c.list, c.scale);
        EXPECT_EQ(picture.width, c.expectWidth) << c.what;
        EXPECT_EQ(picture.height, c.expectHeight) << c.what;
    }
}

TEST(BatchCommands, AspectRatioBarsAreBlackAndTheMiddleStays)
{
    BatchProcessHandler handler;
    NImage square(1000, 1000, 24, 0x00FF00);
    handler.ApplyCommand(square, nullptr, Command(2, 7), 1.0f);
    ASSERT_EQ(square.bitCount, 24);
    // The square sits centred in 1777 columns, which leaves bars of about 388 on each side: x = 10
    // falls in the left bar and x = 888 in the middle of the picture.
    EXPECT_EQ(Pixel(square, 10, 500)[1], 0);
    EXPECT_EQ(Pixel(square, 888, 500)[1], 255);

    NImage wide(3000, 1000, 32, 0x0000FF);
    handler.ApplyCommand(wide, nullptr, Command(2, 7), 1.0f);
    // A 32-bit picture comes out with 24 bits. This one is wide enough to be cut, so its corner is
    // still red and not a bar.
    EXPECT_EQ(wide.bitCount, 24);
    EXPECT_EQ(Pixel(wide, 0, 0)[2], 255);
}

TEST(BatchCommands, TemperatureAndGammaMoveTheChannels)
{
    // The temperature value is added to red and taken from blue, while green stays: -30 turns 100
    // into blue 130 and red 70.
    struct Case
    {
        int id, value;
        int blue, green, red;
    };
    // A grey of 100 in every channel.
    const Case cases[] = {
        {13, -30, 130, 100, 70}, {13, 30, 70, 100, 130}, {13, 0, 100, 100, 100}, {12, 10, 100, 100, 100},
    };
    BatchProcessHandler handler;
    for (const Case& c : cases)
    {
        NImage picture(4, 4, 24, 0x646464);
        handler.ApplyCommand(picture, nullptr, Command(c.id, c.value), 1.0f);
        const BYTE* p = Pixel(picture, 1, 1);
        EXPECT_EQ(p[0], c.blue) << c.id << " " << c.value;
        EXPECT_EQ(p[1], c.green) << c.id << " " << c.value;
        EXPECT_EQ(p[2], c.red) << c.id << " " << c.value;
    }
    NImage reference(4, 4, 24, 0x646464);
    // The command's 25 must equal a direct gamma of 2.5. The check against 100 at the end makes
    // sure that the two do not agree merely because neither did anything.
    reference.AdjustGamma(2.5);
    NImage picture(4, 4, 24, 0x646464);
    handler.ApplyCommand(picture, nullptr, Command(12, 25), 1.0f);
    EXPECT_EQ(Pixel(picture, 0, 0)[0], Pixel(reference, 0, 0)[0]);
    EXPECT_NE(Pixel(picture, 0, 0)[0], 100);
}

TEST(BatchCommands, WatermarkAtTheBottomRightWithHalfItsAlpha)
{
    // The mark is saved as a file and read back by the command, so the formats must be registered
    // first.
    RegisterBuiltInFormats();
    TempFolder folder;
    NImage mark(10, 10, 32, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
        {
            BYTE* p = mark.Row(y) + x * 4;
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
            p[3] = 255;
        }
    const std::u16string path = folder.Wide("mark.png");
    ASSERT_EQ(SaveImageFile(&mark, path.c_str(), 0, nullptr), 0);

    BatchProcessHandler handler;
    NImage picture(40, 30, 24, 0);
    // Opacity 50 and position 8, the bottom right. The 10 x 10 mark then covers x 30 to 39 and y
    // 20 to 29, so (35, 25) lies inside, while (25, 25) is left of it and (35, 15) above it.
    handler.ApplyCommand(picture, nullptr, Command(3, 0, {50, 8}, {path}), 1.0f);
    const BYTE* inside = Pixel(picture, 35, 25);
    // Half of 255 over black is 127.5; the tolerance leaves the rounding open.
    EXPECT_NEAR(inside[2], 127, 2);
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(Pixel(picture, 25, 25)[2], 0);
    EXPECT_EQ(Pixel(picture, 35, 15)[2], 0);

    // An opacity beyond 100 % counts as 100 %.
    NImage full(40, 30, 24, 0);
    // Position 0 is the top left corner, so the probe moves to (2, 2).
    handler.ApplyCommand(full, nullptr, Command(3, 0, {900, 0}, {path}), 1.0f);
    EXPECT_EQ(Pixel(full, 2, 2)[2], 255);
    // A missing picture or a short list changes nothing.
    NImage untouched(40, 30, 24, 0);
    handler.ApplyCommand(untouched, nullptr, Command(3, 0, {50, 8}, {folder.Wide("none.png")}), 1.0f);
    handler.ApplyCommand(untouched, nullptr, Command(3), 1.0f);
    EXPECT_EQ(Pixel(untouched, 35, 25)[2], 0);
}

TEST(BatchCommands, FrameLaysThePictureIntoTheHoleWithAShadow)
{
    RegisterBuiltInFormats();
    TempFolder folder;
    // A 20 x 20 frame, opaque white with a transparent 10 x 10 hole in the middle.
    NImage frame(20, 20, 32, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
        {
            BYTE* p = frame.Row(y) + x * 4;
            // The hole spans 5 to 14 in both directions, which leaves a border of 5 pixels on
            // every side.
            const bool hole = x >= 5 && x < 15 && y >= 5 && y < 15;
            p[0] = p[1] = p[2] = 255;
            p[3] = hole ? 0 : 255;
        }
    const std::u16string path = folder.Wide("frame.png");
    ASSERT_EQ(SaveImageFile(&frame, path.c_str(), 0, nullptr), 0);

    BatchProcessHandler handler;
    NImage picture(40, 30, 24, 0x0000FF);
    handler.ApplyCommand(picture, nullptr, Command(65, 0, {}, {path}), 1.0f);
    EXPECT_EQ(picture.bitCount, 32);
    // Borders of 5 pixels around 40 x 30 make 50 x 40; the strict comparison asks for more than
    // that, the room the shadow takes.
    EXPECT_GT(picture.width, 50);
    EXPECT_GT(picture.height, 40);

    // No file, a frame without a hole: the picture stays.
    NImage opaqueFrame(20, 20, 32, 0xFFFFFF);
    // Channel 4 is alpha; at 255 everywhere there is no transparent area to lay a picture into.
    opaqueFrame.FillChannel(4, 255);
    const std::u16string solid = folder.Wide("solid.png");
    ASSERT_EQ(SaveImageFile(&opaqueFrame, solid.c_str(), 0, nullptr), 0);
    for (const std::u16string& none : {folder.Wide("none.png"), solid, std::u16string()})
    {
        NImage same(40, 30, 24, 0x0000FF);
        // Called directly, because the return value tells a refusal apart. The bit count is
        // checked as well: a refused frame must not leave the picture already converted to 32
        // bits.
        EXPECT_FALSE(NBatchProcess::ApplyFramePicture(same, false, none.c_str()));
        EXPECT_EQ(same.width, 40);
        EXPECT_EQ(same.bitCount, 24);
    }
}

// Text without a number and null both give 0, so a caller cannot tell them from a real zero. A
// number too large for a double comes back as not finite, and callers have to reject it, as the
// resize case with "inf" expects.
TEST(BatchCommands, NumbersParseAsDecimalTexts)
{
    EXPECT_DOUBLE_EQ(ParseBatchNumber(u"800"), 800);
    EXPECT_DOUBLE_EQ(ParseBatchNumber(u" 12.5"), 12.5);
    EXPECT_DOUBLE_EQ(ParseBatchNumber(u"+3"), 3);
    EXPECT_DOUBLE_EQ(ParseBatchNumber(u"abc"), 0);
    EXPECT_DOUBLE_EQ(ParseBatchNumber(u""), 0);
    EXPECT_DOUBLE_EQ(ParseBatchNumber(nullptr), 0);
    EXPECT_FALSE(std::isfinite(ParseBatchNumber(u"1e999")));
}
