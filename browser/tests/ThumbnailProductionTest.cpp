// Thumbnail production: the request queue, the acceptance of cached thumbnails, the scaler's roads,
// the fitting rule, what a file's producer makes of pictures that are transparent, GIF, corrupt or
// missing, folder previews, and the worker's waits and end.
#include "browser/ThumbnailProduction.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/BrowserListView.h"
#include "browser/BrowserWorkers.h"
#include "browser/CBrowserCache.h"
#include "browser/FileEntry.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Utf.h"
#include "platform/user/KeyboardState.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A scratch folder of the test's own, removed at the end.
class ScratchFolder
{
public:
    // mkdtemp creates the folder and writes its unique name over the six X's, so it needs a
    // writable buffer, and pattern is the real path once the call returns.
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tvq_thumbs_XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder()
    {
        // The overload with an error code does not throw for a failed removal, which would end the
        // program from inside a destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // Two copies would own one folder, and the first to be destroyed would remove it under the
    // other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::u16string Wide(const std::string& name = "") const
    {
        return Utf8ToUtf16((name.empty() ? path : path + "/" + name).c_str());
    }
    std::string path;
};

// The BGR bytes of pixel (x, y from the top) of a 24- or 32-bit image.
std::array<int, 3> PixelAt(const NImage& image, int x, int y)
{
    // Row counts from the bottom, so y = 0 is row height - 1.
    const BYTE* row = image.Row(image.height - 1 - y);
    const int step = image.bitCount / 8;
    return {row[x * step], row[x * step + 1], row[x * step + 2]};
}

// A COLORREF holds red in its lowest byte: 0x0000FF is red and 0xFF0000 is blue, while the pixel's
// bytes run blue, green, red. The tolerance holds for each channel by itself and absorbs the
// rounding of scaling; 0 asks for the exact colour.
bool Near(const std::array<int, 3>& pixel, COLORREF colour, int tolerance = 6)
{
    return std::abs(pixel[0] - GetBValue(colour)) <= tolerance && std::abs(pixel[1] - GetGValue(colour)) <= tolerance &&
           std::abs(pixel[2] - GetRValue(colour)) <= tolerance;
}

// A 24-bit picture of the size: red in the upper half, blue in the lower.
void RedAboveBlue(NImage& image, int width, int height)
{
    // The whole picture is filled blue first and red is laid over the top, so with an odd height
    // the extra row is blue.
    image.Create(width, height, 24, 0xFF0000);
    image.FillRect(0, 0, width, height / 2, 0x0000FF);
}

FileEntry EntryFor(const std::u16string& path)
{
    FileEntry entry;
    std::copy(path.begin(), path.end(), entry.Path);
    // file_size throws for a missing file, so the file has to be written and closed before its
    // entry is built.
    entry.Size = fs::file_size(Utf16ToUtf8(path));
    return entry;
}

// The background, the checkerboard's second colour and the folder colour are far apart, so a
// sampled pixel tells which of them was drawn.
ThumbnailColours TestColours()
{
    ThumbnailColours c;
    c.back = 0x00FF00;         // green
    c.focusedStart = 0x0000FF; // red
    c.focusedBorder = 0x404040;
    c.text = 0x000000;
    c.subFolderBack = 0xC08040;
    return c;
}

// The code under test works on process-wide state: the settings, the two item lists, the stop flag
// and the keyboard. SetUp gives each test the same start and TearDown undoes the changes, so the
// tests do not depend on their order.
class ThumbnailProductionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        saved = AppSettings;
        // A cell of 144 leaves 136 for the picture, which is where the widths of 136 in the tests
        // come from.
        AppSettings.BrowserThumbnailWidth = 144;
        AppSettings.BrowserThumbnailHeight = 144;
        AppSettings.BrowserThumbnailBorder = 5;
        AppSettings.ImageRotateJPGBasedOnExif = 1;
        // A frame stopped before leaves the shared flag set until its next worker starts.
        ThumbnailStopRequested = false;
    }
    void TearDown() override
    {
        // Tests allocate FileList with new[] and leave it to this place, also when an assertion
        // ends them early. Deleting a null list is harmless. Pointers and counts are reset
        // together, so that no count outlives its array.
        delete[] FileList;
        delete[] SubfolderList;
        FileList = SubfolderList = nullptr;
        FileCount = SubfolderCount = 0;
        AppSettings = saved;
        // A test that fails while it holds the button down would otherwise leave it down for the
        // next worker.
        tvq::user::SetAsyncKey(VK_LBUTTON, false);
    }
    AppSettingsRecord saved;
};

TEST_F(ThumbnailProductionTest, ARepeatedRequestStaysOnceAtTheFront)
{
    BrowserListView list;
    list.RequestThumbnail(3);
    list.RequestThumbnail(5);
    list.RequestThumbnail(7);
    list.RequestThumbnail(5);
    // The newest request goes to the front: 3, then 5 3, then 7 5 3. Asking for 5 again moves it
    // instead of adding a second one, which gives 5 7 3.
    EXPECT_EQ(list.ThumbnailQueue, (std::vector<int>{5, 7, 3}));
    list.RequestThumbnail(3);
    EXPECT_EQ(list.ThumbnailQueue, (std::vector<int>{3, 5, 7}));
}

TEST_F(ThumbnailProductionTest, CachedThumbnailsStandResizeOrAreMadeAgain)
{
    using V = CachedThumbnailVerdict;
    struct Case
    {
        const char* what;
        // In order: the cached thumbnail, the size the present cell asks for, and the picture in
        // the file.
        int imageW, imageH, targetW, targetH, fileW, fileH;
        bool dragging;
        V verdict;
    };
    // The two rows from 136 x 102 to 300 x 225 differ in the dragging flag alone, which turns a
    // refusal into a resize. The 50 x 40 row is accepted although the cell asks for 300 x 240: the
    // thumbnail already has the file's own size, so making it again would bring no more detail.
    const Case cases[] = {
        {"same size", 136, 102, 136, 102, 4000, 3000, false, V::Accept},
        {"from 160 to 150: within the band", 152, 114, 142, 106, 4000, 3000, false, V::Resize},
        {"the band counts whole hundreds of the width", 99, 99, 60, 200, 4000, 3000, false, V::Refuse},
        {"the band on the heights", 100, 150, 300, 120, 4000, 3000, false, V::Resize},
        {"much larger cell", 136, 102, 300, 225, 4000, 3000, false, V::Refuse},
        {"much larger cell while the slider drags", 136, 102, 300, 225, 4000, 3000, true, V::Resize},
        {"file smaller than the new cell", 50, 40, 300, 240, 50, 40, false, V::Accept},
        {"4 px off in one side", 100, 100, 103, 300, 4000, 3000, false, V::Resize},
        {"5 px off in both sides", 100, 100, 105, 300, 4000, 3000, false, V::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeCachedThumbnail(c.imageW, c.imageH, c.targetW, c.targetH, c.fileW, c.fileH, c.dragging),
                  c.verdict)
            << c.what;
}

TEST_F(ThumbnailProductionTest, AcceptedThumbnailsAreResizedToTheCell)
{
    FileList = new FileEntry[1];
    FileCount = 1;
    FileList[0].Width = 4000;
    FileList[0].Height = 3000;
    BrowserListView list;
    list.PrepareProduction(6);
    NImage image;
    RedAboveBlue(image, 152, 114);
    // The cell changes after PrepareProduction, and the call must use the new size: 150 leaves a
    // width of 142, and 142 * 3000 / 4000 = 106.5 is cut to a height of 106.
    AppSettings.BrowserThumbnailWidth = AppSettings.BrowserThumbnailHeight = 150;
    ASSERT_TRUE(list.AcceptCachedThumbnail(image, 0));
    EXPECT_EQ(image.width, 142);
    EXPECT_EQ(image.height, 106);
    NImage small;
    RedAboveBlue(small, 60, 45);
    // 60 x 45 is too far from 142 x 106 to be stretched, so the caller has to make the thumbnail
    // anew.
    EXPECT_FALSE(list.AcceptCachedThumbnail(small, 0));
    // Item 1 lies past the end of the list, which holds one entry.
    EXPECT_FALSE(list.AcceptCachedThumbnail(small, 1));
}

TEST_F(ThumbnailProductionTest, TheScalerChoosesItsRoadBySizes)
{
    using R = ThumbnailScaleRoad;
    struct Case
    {
        const char* what;
        int sw, sh, w, h;
        R road;
    };
    // 140 to 131 is a change of 9, just under the limit of 10. 8000 + 6000 = 14000 is above 10000
    // and goes through a reduced picture, while 30000 + 20000 is above 20000 and is stretched
    // directly. 9000 x 3000 is reduced to 1500 x 500, from where 1600 x 400 grows in width and
    // shrinks in height, so its second step is a stretch.
    const Case cases[] = {
        {"equal size", 136, 102, 136, 102, R::Stretch},
        {"fewer than 10 pixels in one side", 140, 300, 131, 100, R::Stretch},
        {"one side grows, one shrinks", 100, 300, 200, 100, R::Stretch},
        {"sides above 20000 together", 30000, 20000, 15000, 10000, R::Stretch},
        {"a usual photo", 800, 600, 136, 102, R::Quality},
        {"enlarging", 64, 64, 136, 136, R::Quality},
        {"sources above 10000 through 1500", 8000, 6000, 136, 102, R::ReducedQuality},
        {"the reduced picture changing both ways", 9000, 3000, 1600, 400, R::ReducedStretch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanThumbnailScale(c.sw, c.sh, c.w, c.h).road, c.road) << c.what;
    const ThumbnailScalePlan reduced = PlanThumbnailScale(8000, 6000, 136, 102);
    // The longer side is brought to 1500 and the other follows in proportion: 6000 * 1500 / 8000 =
    // 1125.
    EXPECT_EQ(reduced.reducedWidth, 1500);
    EXPECT_EQ(reduced.reducedHeight, 1125);
}

TEST_F(ThumbnailProductionTest, EveryRoadKeepsRedAboveBlue)
{
    struct Case
    {
        int sw, sh, w, h;
    };
    // The five sizes reach all four roads: two plain stretches, one quality scaling, then 8000 +
    // 3000 = 11000 by way of the reduced picture with quality, and 9000 x 3000 by way of the
    // reduced picture with a stretch.
    for (const Case& c : {Case{136, 102, 136, 102}, Case{140, 300, 131, 100}, Case{800, 600, 136, 102},
                          Case{8000, 3000, 136, 51}, Case{9000, 3000, 1600, 400}})
    {
        NImage source;
        RedAboveBlue(source, c.sw, c.sh);
        NImage target(c.w, c.h, 24, 0);
        Thumbnailer_ScaleImage(source, target.dc, 0, 0, c.w, c.h);
        // The samples lie in the third row from the top and from the bottom, away from the blended
        // seam in the middle. A road that turned the picture upside down or swapped red and blue
        // would fail here.
        EXPECT_TRUE(Near(PixelAt(target, c.w / 2, 2), 0x0000FF)) << c.sw << " x " << c.sh;
        EXPECT_TRUE(Near(PixelAt(target, c.w / 2, c.h - 3), 0xFF0000)) << c.sw << " x " << c.sh;
    }
    // This image was never created. The scaler must return without drawing, so the target is
    // compared with tolerance 0.
    NImage empty;
    NImage target(10, 10, 24, 0x123456);
    Thumbnailer_ScaleImage(empty, target.dc, 0, 0, 10, 10);
    EXPECT_TRUE(Near(PixelAt(target, 5, 5), 0x123456, 0));
}

TEST_F(ThumbnailProductionTest, TheFittingRuleOfBothStyles)
{
    struct Case
    {
        int pw, ph;
        bool modern;
        ThumbnailRect rect;
    };
    // The picture area is 136. Classic fits the whole picture: 400 x 300 becomes 136 x 102 with
    // (136 - 102) / 2 = 17 above it. Modern may overhang: 272 x 544 becomes 136 x 272 and starts
    // at (136 - 272) / 2 = -68. At its own size 1000 x 10 starts at (136 - 1000) / 2 = -432. For
    // 2176 x 20 the height 20 * 136 / 2176 = 1.25 is cut to 1. A picture without size gets the
    // full cell of 144.
    const Case cases[] = {
        {400, 300, false, {0, 17, 136, 102}},
        {300, 400, false, {17, 0, 102, 136}},
        {64, 32, false, {0, 34, 136, 68}},
        {272, 544, true, {0, -68, 136, 272}},
        {8, 8, true, {0, 0, 136, 136}},
        // Above three cells the picture keeps its own size; above 1000 the classic rule holds.
        {1000, 10, true, {-432, 63, 1000, 10}},
        {2176, 20, true, {0, 67, 136, 1}},
        {0, 0, false, {0, 0, 144, 144}},
    };
    for (const Case& c : cases)
    {
        const ThumbnailRect r = ComputeThumbnailRect(c.pw, c.ph, 144, 144, c.modern);
        EXPECT_EQ(r.left, c.rect.left) << c.pw << " x " << c.ph << (c.modern ? " modern" : " classic");
        EXPECT_EQ(r.top, c.rect.top) << c.pw << " x " << c.ph;
        EXPECT_EQ(r.width, c.rect.width) << c.pw << " x " << c.ph;
        EXPECT_EQ(r.height, c.rect.height) << c.pw << " x " << c.ph;
    }
}

TEST_F(ThumbnailProductionTest, TransparentPngLiesOnTheCheckerboard)
{
    ScratchFolder folder;
    // Left half transparent, right half opaque blue.
    NImage picture(64, 64, 32, 0);
    for (int r = 0; r < 64; ++r)
        for (int x = 32; x < 64; ++x)
        {
            // The image was created with zeros, so its alpha is 0 until set. The four bytes are
            // blue, green, red and alpha, and 255 in the last makes the pixel opaque.
            BYTE* p = picture.Row(r) + 4 * x;
            p[0] = 255;
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    const std::u16string path = folder.Wide("alpha.png");
    ASSERT_EQ(SaveImageFile(&picture, path.c_str(), kFileTypePNG, nullptr), kImageFileNoError);
    FileEntry entry = EntryFor(path);
    ProducedThumbnail made;
    const ThumbnailColours colours = TestColours();
    ASSERT_TRUE(ProduceFileThumbnail(entry, 144, 144, false, nullptr, colours, made));
    EXPECT_EQ(entry.Width, 64);
    EXPECT_EQ(entry.Height, 64);
    // The entry reports the depth of the file, 32, while the thumbnail has 24 bits because the
    // transparency is already blended into it.
    EXPECT_EQ(entry.BitsPerPixel, 32);
    ASSERT_EQ(made.thumbnail.width, 136);
    ASSERT_EQ(made.thumbnail.bitCount, 24);
    // Squares of 4 pixels became 8.5: the middles of the first two squares of the top row.
    EXPECT_TRUE(Near(PixelAt(made.thumbnail, 4, 4), colours.focusedStart));
    EXPECT_TRUE(Near(PixelAt(made.thumbnail, 12, 4), colours.back));
    // One square down the colours change places, which tells a checkerboard from vertical stripes.
    EXPECT_TRUE(Near(PixelAt(made.thumbnail, 4, 12), colours.back));
    // x = 110 is column 51 of the source's 64, in the opaque half, where no part of the board may
    // show.
    EXPECT_TRUE(Near(PixelAt(made.thumbnail, 110, 60), 0xFF0000));
}

TEST_F(ThumbnailProductionTest, GifMagentaBecomesTheBackground)
{
    ScratchFolder folder;
    // Magenta fills the upper half, and black takes the lower one as the control that has to stay.
    NImage picture(40, 40, 24, 0xFF00FF);
    picture.FillRect(0, 20, 40, 20, 0x000000);
    const std::u16string path = folder.Wide("keyed.gif");
    ASSERT_EQ(SaveImageFile(&picture, path.c_str(), kFileTypeGIF, nullptr), kImageFileNoError);
    FileEntry entry = EntryFor(path);
    ProducedThumbnail made;
    const ThumbnailColours colours = TestColours();
    ASSERT_TRUE(ProduceFileThumbnail(entry, 144, 144, false, nullptr, colours, made));
    // Row 20 of the thumbnail comes from row 5 of the 40 and was magenta; row 110 comes from row
    // 32 and was black.
    EXPECT_TRUE(Near(PixelAt(made.thumbnail, 68, 20), colours.back));
    EXPECT_TRUE(Near(PixelAt(made.thumbnail, 68, 110), 0x000000));
}

TEST_F(ThumbnailProductionTest, ACorruptFileGetsItsExtensionOverTheFileMark)
{
    // The empty u"" literal joins with the literals after it, which makes the whole path UTF-16.
    // The module name holds for the whole process, so the end of the test sets it back to empty.
    SetModuleFileNameForTesting(u"" TVQ_OUTPUT_DIR "/tvq");
    ScratchFolder folder;
    const std::u16string path = folder.Wide("broken.jpg");
    {
        // The inner block closes the stream, so the bytes are on disk before EntryFor asks for the
        // size.
        std::ofstream out(Utf16ToUtf8(path), std::ios::binary);
        // The text starts like a JPEG and then breaks off, so it fails in decoding and not for an
        // unknown format. The blank after \xE0 ends the hex escape.
        out << "\xFF\xD8\xFF\xE0 not a picture at all, only some bytes that end early";
    }
    FileEntry entry = EntryFor(path);
    ProducedThumbnail made;
    const ThumbnailColours colours = TestColours();
    ASSERT_TRUE(ProduceFileThumbnail(entry, 144, 144, false, nullptr, colours, made));
    // Nothing could be decoded, so the entry takes the size of the cell and 24 bits, and the call
    // still succeeds: a placeholder counts as a thumbnail.
    EXPECT_EQ(entry.Width, 144);
    EXPECT_EQ(entry.Height, 144);
    EXPECT_EQ(entry.BitsPerPixel, 24);
    ASSERT_EQ(made.thumbnail.width, 136);
    ASSERT_EQ(made.thumbnail.height, 136);
    // The corners keep the background; the middle holds the text and the faint mark.
    EXPECT_TRUE(Near(PixelAt(made.thumbnail, 1, 1), colours.back));
    // Counts the pixels that differ from the background in a window of 96 x 56. The tolerance is 2
    // because the mark is faint, and the bound is low because the number depends on the font.
    int marked = 0;
    for (int y = 40; y < 96; ++y)
        for (int x = 20; x < 116; ++x)
            marked += !Near(PixelAt(made.thumbnail, x, y), colours.back, 2);
    EXPECT_GT(marked, 20);
    SetModuleFileNameForTesting(u"");
}

TEST_F(ThumbnailProductionTest, ASlideshowListGetsTheFilePlaceholder)
{
    SetModuleFileNameForTesting(u"" TVQ_OUTPUT_DIR "/tvq");
    ScratchFolder folder;
    const std::u16string path = folder.Wide("holiday.qsllist");
    {
        std::ofstream out(Utf16ToUtf8(path), std::ios::binary);
        out << "/photos/a.jpg\n/photos/b.jpg\n";
    }
    FileEntry entry = EntryFor(path);
    ProducedThumbnail made;
    const ThumbnailColours colours = TestColours();
    ASSERT_TRUE(ProduceFileThumbnail(entry, 144, 144, false, nullptr, colours, made));
    EXPECT_EQ(entry.Width, 144);
    EXPECT_EQ(entry.Height, 144);
    EXPECT_EQ(made.bitsPerPixel, 24);
    // The name may hold more than the extension, so the test looks for it anywhere in the text.
    EXPECT_NE(made.formatName.find(u"QSLLIST"), std::u16string::npos);
    ASSERT_EQ(made.thumbnail.width, 136);
    ASSERT_EQ(made.thumbnail.height, 136);
    // Not a black cell: the background with the mark and "QSLLIST" in the middle.
    EXPECT_TRUE(Near(PixelAt(made.thumbnail, 1, 1), colours.back));
    int marked = 0;
    // This window is wider than the one for "JPG", to take in the seven letters.
    for (int y = 40; y < 96; ++y)
        for (int x = 10; x < 126; ++x)
            marked += !Near(PixelAt(made.thumbnail, x, y), colours.back, 2);
    EXPECT_GT(marked, 20);
    SetModuleFileNameForTesting(u"");
}

// Clips made by ffmpeg from its own test sources.
std::u16string MakeClip(const ScratchFolder& folder, const std::string& name, const std::string& arguments)
{
    const std::string path = folder.path + "/" + name;
    // The arguments go to the shell as they are, so they split into words, while the path is
    // quoted to stay one. With -y ffmpeg overwrites an existing file instead of waiting for an
    // answer.
    const std::string command = "ffmpeg -v error -y " + arguments + " '" + path + "'";
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
    // returns a string cannot do.
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    return Utf8ToUtf16(path.c_str());
}

TEST_F(ThumbnailProductionTest, AVideoGivesItsPosterFrameAndASoundItsPlaceholderWithItsTags)
{
    SetModuleFileNameForTesting(u"" TVQ_OUTPUT_DIR "/tvq");
    ScratchFolder folder;
    const ThumbnailColours colours = TestColours();

    const std::u16string clip =
        MakeClip(folder, "clip.mp4", "-f lavfi -i color=c=red:size=160x120:rate=2:duration=4 -c:v mpeg4 -q:v 2");
    FileEntry video = EntryFor(clip);
    ProducedThumbnail poster;
    ASSERT_TRUE(ProduceFileThumbnail(video, 144, 144, false, nullptr, colours, poster));
    EXPECT_EQ(video.Width, 160);
    EXPECT_EQ(video.Height, 120);
    ASSERT_EQ(poster.thumbnail.width, 136);
    ASSERT_EQ(poster.thumbnail.height, 102);
    // The wide tolerance allows for the lossy video coding and its colour conversion, which do not
    // give back pure red.
    EXPECT_TRUE(Near(PixelAt(poster.thumbnail, 68, 51), 0x0000FF, 40));
    EXPECT_EQ(poster.infoKind, 2);
    EXPECT_FALSE(poster.infoText.empty());

    const std::u16string song =
        MakeClip(folder, "song.mp3", "-f lavfi -i sine=duration=1 -c:a libmp3lame -metadata title=Tune");
    FileEntry sound = EntryFor(song);
    ProducedThumbnail mark;
    ASSERT_TRUE(ProduceFileThumbnail(sound, 144, 144, false, nullptr, colours, mark));
    EXPECT_EQ(sound.Width, 144);
    EXPECT_EQ(sound.Height, 144);
    EXPECT_EQ(mark.bitsPerPixel, 24);
    ASSERT_EQ(mark.thumbnail.width, 136);
    EXPECT_TRUE(Near(PixelAt(mark.thumbnail, 1, 1), colours.back));
    EXPECT_EQ(mark.infoKind, 2);
    // rfind from position 0 finds a match at the start or none, so the title has to be the first
    // field.
    EXPECT_EQ(mark.infoText.rfind(u"Tune|", 0), 0u) << Utf16ToUtf8(mark.infoText);
    // Eleven bars part twelve fields. The clip was given a title and nothing else, so missing tags
    // must keep their places.
    EXPECT_EQ(std::count(mark.infoText.begin(), mark.infoText.end(), u'|'), 11);
    SetModuleFileNameForTesting(u"");
}

TEST_F(ThumbnailProductionTest, ACorruptFileIsStoredOnceAndNotDecodedAgain)
{
    SetModuleFileNameForTesting(u"" TVQ_OUTPUT_DIR "/tvq");
    ScratchFolder folder;
    // The cache is based inside the scratch folder, so the test neither finds records from outside
    // nor leaves any behind.
    const std::u16string base = folder.Wide("base");
    fs::create_directories(folder.path + "/base");
    std::copy(base.begin(), base.end(), AppSettings.BrowserCacheBaseFolder);
    // std::copy does not write the closing zero, so it is added here.
    AppSettings.BrowserCacheBaseFolder[base.size()] = 0;
    AppSettings.BrowserCacheCompressionType = kCachePayloadJpeg;
    const std::u16string path = folder.Wide("broken.jpg");
    {
        std::ofstream out(Utf16ToUtf8(path), std::ios::binary);
        out << "\xFF\xD8\xFF\xDB truncated";
    }
    FileList = new FileEntry[1];
    FileCount = 1;
    FileList[0] = EntryFor(path);
    CBrowserCache cache;
    ASSERT_TRUE(cache.Open());
    BrowserListView list;
    list.SetThumbnailCache(&cache);
    list.PrepareProduction(6);

    // Queue-only without a record asks for it; the producer makes it once.
    EXPECT_TRUE(list.EnsureThumbnail(0, true));
    EXPECT_EQ(list.ThumbnailQueue, std::vector<int>{0});
    // The queue-only call reported success although nothing was made: true here means that the
    // thumbnail is on its way.
    EXPECT_EQ(list.ThumbnailsMade.load(), 0);
    EXPECT_TRUE(list.EnsureThumbnail(0, false));
    EXPECT_EQ(list.ThumbnailsMade.load(), 1);
    // The busy count must return to zero after a production, for a placeholder as for a real
    // picture.
    EXPECT_EQ(list.ProducerBusy.load(), 0);
    int record = -1;
    // The record is found by path, write time and size together. It carries the cell's width of
    // 144, while the stored picture is 136 wide. Storing the placeholder is what spares the broken
    // file another decoding.
    ASSERT_TRUE(cache.FindRecord(path.c_str(), FileList[0].LastWriteTime, FileList[0].Size, record));
    EXPECT_EQ(cache.Records[static_cast<size_t>(record)].Width, 144u);
    NImage stored;
    ASSERT_TRUE(cache.ReadThumbnail(stored, record));
    EXPECT_EQ(stored.width, 136);
    EXPECT_EQ(stored.height, 136);

    // The record stands: the file is not decoded again, and a queue-only call asks for nothing.
    list.ThumbnailQueue.clear();
    EXPECT_TRUE(list.EnsureThumbnail(0, false));
    EXPECT_TRUE(list.EnsureThumbnail(0, true));
    EXPECT_EQ(list.ThumbnailsMade.load(), 1);
    // Both calls read the stored record, the queue-only one included, while the count of
    // productions stays at 1.
    EXPECT_EQ(list.ThumbnailsRead.load(), 2);
    EXPECT_TRUE(list.ThumbnailQueue.empty());
    // Items that are no files are refused.
    EXPECT_FALSE(list.EnsureThumbnail(1, false));
    // The test set up no subfolders, so index 0 is already outside that list.
    EXPECT_FALSE(list.MakeFolderPreview(0));
    cache.Close();
    SetModuleFileNameForTesting(u"");
}

TEST_F(ThumbnailProductionTest, PlaceholderTextIsTheUpperCasedExtension)
{
    EXPECT_EQ(PlaceholderExtension(u"/photos/broken.jpg"), u"JPG");
    // The dot in the folder name must not be taken for the start of an extension. A name without
    // one gets "EXT".
    EXPECT_EQ(PlaceholderExtension(u"/photos/a.b/noextension"), u"EXT");
    // The extension has 20 letters and is cut to the first 15.
    EXPECT_EQ(PlaceholderExtension(u"/x/file.abcdefghijklmnopqrst"), u"ABCDEFGHIJKLMNO");
}

TEST_F(ThumbnailProductionTest, FolderPreviewsOfNoneAndOfTwoPictures)
{
    ScratchFolder empty;
    const ThumbnailColours colours = TestColours();
    NImage preview;
    ASSERT_TRUE(DrawFolderPreview(empty.Wide().c_str(), 144, 144, 5, colours, preview));
    // The preview is the cell less the border on both sides: 144 - 2 * 5 = 134.
    ASSERT_EQ(preview.width, 134);
    ASSERT_EQ(preview.height, 134);
    // Steps of 7 run from 0 to 133 and so touch all four edges. The assertion stops at the first
    // wrong pixel instead of reporting hundreds.
    for (int y = 0; y < 134; y += 7)
        for (int x = 0; x < 134; x += 7)
            ASSERT_TRUE(Near(PixelAt(preview, x, y), colours.subFolderBack, 0)) << x << ", " << y;

    ScratchFolder two;
    NImage red(80, 60, 24, 0x0000FF), blue(80, 60, 24, 0xFF0000);
    ASSERT_EQ(SaveImageFile(&red, two.Wide("a.png").c_str(), kFileTypePNG, nullptr), kImageFileNoError);
    ASSERT_EQ(SaveImageFile(&blue, two.Wide("b.png").c_str(), kFileTypePNG, nullptr), kImageFileNoError);
    ASSERT_TRUE(DrawFolderPreview(two.Wide().c_str(), 144, 144, 5, colours, preview));
    // Slots 0 and 1 must lie side by side on one line without touching. Slot 2 is worked out as
    // well, to check that it stays bare.
    const FolderPreviewSlot left = FolderPreviewPlace(0, 80, 60, 144, 144, 5);
    const FolderPreviewSlot right = FolderPreviewPlace(1, 80, 60, 144, 144, 5);
    const FolderPreviewSlot lower = FolderPreviewPlace(2, 80, 60, 144, 144, 5);
    EXPECT_EQ(left.y, right.y);
    EXPECT_LT(left.x + left.width, right.x);
    // The picture is drawn 4 pixels below its place, its shadow at the place.
    std::vector<std::array<int, 3>> seen = {PixelAt(preview, left.x + left.width / 2, left.y + 4 + left.height / 2),
                                            PixelAt(preview, right.x + right.width / 2, right.y + 4 + right.height / 2)};
    // The order in which the folder yields its files is not fixed, so either picture may come
    // first. The third check demands that exactly one of the two is red, which rules out one
    // picture drawn twice.
    EXPECT_TRUE(Near(seen[0], 0x0000FF) || Near(seen[0], 0xFF0000));
    EXPECT_TRUE(Near(seen[1], 0x0000FF) || Near(seen[1], 0xFF0000));
    EXPECT_FALSE(Near(seen[0], 0x0000FF) == Near(seen[1], 0x0000FF));
    // With two pictures the third place stays empty, without even a shadow.
    EXPECT_TRUE(Near(PixelAt(preview, lower.x + lower.width / 2, lower.y + 4 + lower.height / 2),
                     colours.subFolderBack, 0));
}

// A list that notes its productions instead of making them.
class NotingList : public BrowserListView
{
public:
    // Runs on the worker's thread while the test waits on its own, so the notes are written under
    // the lock. The lock is released before notify_all, so that the woken test does not run
    // straight into it. Returning true lets the worker go on as after a real production.
    bool EnsureThumbnail(int item, bool queueOnly) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            made.push_back(item);
            // The high bit of the key state means that the button is down at this moment.
            buttonDownThen = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
            (void)queueOnly;
        }
        done.notify_all();
        return true;
    }
    bool MakeFolderPreview(int index) override { return EnsureThumbnail(index, false); }
    // Both window queries give the same handle. While it is null, the worker has no window to post
    // to.
    HWND GetHwnd() const override { return shown; }
    HWND GroupDisplayWindow() const override { return shown; }
    HWND shown = nullptr;
    std::mutex lock;
    std::condition_variable done;
    std::vector<int> made;
    bool buttonDownThen = false;
};

TEST_F(ThumbnailProductionTest, TheWorkerWaitsWhileTheButtonIsDown)
{
    FileList = new FileEntry[2];
    FileCount = 2;
    NotingList list;
    // The button goes down before the worker starts, so there is no moment in which the worker
    // could produce.
    tvq::user::SetAsyncKey(VK_LBUTTON, true);
    std::atomic<int> buttonPauses{0};
    std::jthread worker(
        [&](std::stop_token stop)
        {
            RunThumbnailQueue(list, stop,
                              [&](DWORD milliseconds)
                              {
                                  // Pauses of 100 milliseconds are the ones taken for the button;
                                  // others are passed over. The function returns at once in either
                                  // case, so the test does not spend the time waiting.
                                  if (milliseconds != 100)
                                      return;
                                  // The first pause empties the queue's old requests: queue the
                                  // item only once the worker runs, then release after three looks.
                                  if (++buttonPauses == 1)
                                      list.RequestThumbnail(1);
                                  if (buttonPauses == 3)
                                      tvq::user::SetAsyncKey(VK_LBUTTON, false);
                              });
        });
    std::unique_lock<std::mutex> wait(list.lock);
    // The predicate reads the notes themselves, so a notification sent before the wait begins is
    // not lost. The minute is a limit for a hanging worker, not a delay.
    ASSERT_TRUE(list.done.wait_for(wait, std::chrono::minutes(1), [&] { return !list.made.empty(); }));
    EXPECT_EQ(list.made, std::vector<int>{1});
    EXPECT_FALSE(list.buttonDownThen);
    // The release comes in the third pause, and the very next look must see it: a fourth pause
    // would mean that the worker looked too late.
    EXPECT_EQ(buttonPauses.load(), 3);
    // The worker may need this lock to finish its pass, so holding it through join could block
    // both threads for good.
    wait.unlock();
    worker.request_stop();
    worker.join();
}

TEST_F(ThumbnailProductionTest, StoppingJoinsTheWorker)
{
    FileList = new FileEntry[3];
    FileCount = 3;
    NotingList list;
    std::atomic<bool> asked{false};
    std::jthread worker(
        [&](std::stop_token stop)
        {
            RunThumbnailQueue(list, stop,
                              [&](DWORD milliseconds)
                              {
                                  // exchange returns the old value, so the first pause queues item
                                  // 2 and later pauses do not queue it again.
                                  if (!asked.exchange(true))
                                      list.RequestThumbnail(2);
                                  Sleep(milliseconds);
                              });
        });
    {
        // The inner block gives up the lock before the worker is stopped and joined.
        std::unique_lock<std::mutex> wait(list.lock);
        ASSERT_TRUE(list.done.wait_for(wait, std::chrono::minutes(1), [&] { return !list.made.empty(); }));
    }
    worker.request_stop();
    worker.join();
    EXPECT_FALSE(worker.joinable());
    // Nothing is produced once it has ended.
    list.RequestThumbnail(0);
    std::lock_guard<std::mutex> guard(list.lock);
    EXPECT_EQ(list.made, std::vector<int>{2});
}
} // namespace

namespace
{
// The worker asks the windows for its timers and repaints by posting only: this thread runs no
// message loop until the worker has been joined, and finds the requests waiting afterwards.
TEST_F(ThumbnailProductionTest, TheWorkerPostsItsRequestsToTheWindows)
{
    FileList = new FileEntry[2];
    FileCount = 2;
    NotingList list;
    list.PrepareProduction(5);
    // The window is never shown. It belongs to this thread, so what the worker posts to it waits
    // in this thread's message queue.
    list.shown = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(list.shown, nullptr);
    // The worker pauses with the queue empty (the test asks for item 1 then), before it makes the
    // thumbnail, and with the queue empty again once it has posted what follows it: only then is
    // it stopped, or the stop could come between the thumbnail and its message.
    int pauses = 0;
    {
        // The worker is declared before the lock below, and destruction runs in reverse: the lock
        // is released first, and then the jthread asks its thread to stop and joins it. Declared
        // the other way round, the join could wait on a worker that waits for the lock.
        std::jthread worker(
            [&](std::stop_token stop)
            {
                RunThumbnailQueue(list, stop,
                                  [&](DWORD)
                                  {
                                      // The number is copied under the lock, because the waiting
                                      // test reads pauses too. The request is then made without
                                      // holding the list's lock.
                                      int count;
                                      {
                                          std::lock_guard<std::mutex> guard(list.lock);
                                          count = ++pauses;
                                      }
                                      if (count == 1)
                                          list.RequestThumbnail(1);
                                      list.done.notify_all();
                                  });
            });
        std::unique_lock<std::mutex> wait(list.lock);
        ASSERT_TRUE(list.done.wait_for(wait, std::chrono::minutes(1),
                                       [&] { return !list.made.empty() && pauses >= 3; }));
    }
    std::vector<std::pair<UINT, WPARAM>> posted;
    MSG msg;
    // The filter takes the application's own messages for this window and leaves system messages
    // where they are. The worker has been joined by now, so nothing more can arrive.
    while (PeekMessageW(&msg, list.shown, WM_APP, WM_APP + 0x3FF, PM_REMOVE))
        posted.emplace_back(msg.message, msg.wParam);
    // The animation is switched with 1 before the repaint request and with 0 after it. Comparing
    // the whole vector checks the order and also that no message was posted twice.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {kListMessageLoadAnimation, 1}, {kListMessageRepaintSoon, 0}, {kListMessageLoadAnimation, 0}};
    EXPECT_EQ(posted, expected);
    {
        SectionLock lock(list.QueueLock);
        // The messages were taken out of the queue but never dispatched, so no handler has cleared
        // the mark that the worker set with its repaint request.
        EXPECT_EQ(list.RepaintPending, 1);
    }
    DestroyWindow(list.shown);
}
} // namespace
