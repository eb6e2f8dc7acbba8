// The effects and quick transforms of the shown picture on a host that records what the main
// window is asked.
#include "editor/EditObject.h"
#include "editor/NUndoHistory.h"
#include "effects/ShownPictureEdits.h"
#include "base/AppSettings.h"
#include "imagefile/NImageFileType.h"
#include "imagefile/tests/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Stands in for the main window: requests are counted or logged, and the answers come from public
// fields that a test sets before it calls an edit.
class RecordingHost final : public ShownPictureHost
{
public:
    NImageFile* ShownFile() override { return file; }
    NUndoHistory& History() override { return history; }
    EditObjectList* Objects() override { return &objects; }
    void ShowEditOverlay() override { ++overlays; }
    void RequestFit() override { ++fits; }
    // One number holds both the count and the flag: a refresh with commands adds 10, one without
    // adds 1. A total of 10 is read as a single refresh with commands.
    void RefreshAfterEdit(bool commands) override { refreshes += commands ? 10 : 1; }
    void SizeWindowForPicture() override { ++sizings; }
    void RefreshCommandStates() override { ++commandStates; }
    void ReloadShownFile() override { ++reloads; }
    UINT TrackMenu(HMENU, int, int, UINT) override { return menuChoice; }
    HWND CommandWindow() override { return nullptr; }
    RECT Selection() override { return selection; }
    bool BackUpBeforeReplacing(const WCHAR* path) override
    {
        backups.push_back("before " + Utf16ToUtf8(path));
        // The file is read at the moment of the call, so a test can tell whether the backup was
        // requested before the content changed. The returned flag lets a test play a failed
        // backup.
        contentBackedUp = jpegtest::ReadBytes(Utf16ToUtf8(path));
        return backupWorks;
    }
    void BackUpAfterReplacing(const WCHAR* path) override { backups.push_back("after " + Utf16ToUtf8(path)); }

    // Not owned; it points at the fixture's picture, and null means that nothing is shown.
    NImageFile* file = nullptr;
    NUndoHistory history;
    EditObjectList objects;
    RECT selection{};
    UINT menuChoice = 0;
    int overlays = 0, fits = 0, refreshes = 0, sizings = 0, commandStates = 0, reloads = 0;
    bool backupWorks = true;
    std::vector<std::string> backups;
    std::string contentBackedUp;
};

// Gives a test its own folder, one picture and a host registered for the length of the test. The
// edit functions take no picture argument and reach this one through the registered host.
class ShownPictureEdits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test name in the path keeps the tests of this fixture out of each other's files.
        folder = std::filesystem::temp_directory_path() / ("tvq-edits-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        host.history.Init();
        SetShownPictureHost(&host);
    }
    void TearDown() override
    {
        // The host is a member of the fixture, so it is unregistered before it goes away;
        // otherwise the edit functions would keep a dangling pointer.
        SetShownPictureHost(nullptr);
        host.history.Release();
        std::error_code ignored;
        // A test may leave shown.jpg read-only, which can block its removal. The error code
        // overloads don't throw, as the file need not exist.
        std::filesystem::permissions(folder / "shown.jpg", std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(folder, ignored);
    }
    // A shown 40 x 20 picture of the format, from a file that exists, read-only when asked; its
    // top-left pixel red and the rest white.
    void Show(int format, bool readOnly)
    {
        const std::filesystem::path path = folder / (format == kFileTypeJPG ? "shown.jpg" : "shown.png");
        // The file holds one byte and no picture, so a lossless transform of it can't succeed, and
        // a later comparison with "x" shows whether it was touched. The pixels come from Create
        // below.
        std::ofstream(path) << "x";
        if (readOnly)
            std::filesystem::permissions(path, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
        shown.fileType = format;
        shown.SetFileName(path.u16string().c_str());
        shown.image.Create(40, 20, 24, RGB(255, 255, 255));
        // A single marked corner is enough to tell the flips and turns apart.
        SetPixel(shown.image.dc, 0, 0, RGB(255, 0, 0));
        host.file = &shown;
    }

    std::filesystem::path folder;
    NImageFileGeneric shown;
    RecordingHost host;
};

TEST_F(ShownPictureEdits, AJpegThatCannotTurnOnDiskTurnsInMemoryAndItsFileStays)
{
    struct Case
    {
        const char* what;
        int format;
        bool readOnly;
        bool editedBefore;
        bool inMemory;
    };
    const Case cases[] = {
        // Without a lossless transform the file stays and the picture turns in memory.
        {"writable JPEG, no steps, transform failed: in memory", kFileTypeJPG, false, false, true},
        {"writable JPEG after an edit: in memory", kFileTypeJPG, false, true, true},
        {"read-only JPEG: in memory", kFileTypeJPG, true, false, true},
        {"PNG: in memory", kFileTypePNG, false, false, true},
    };
    for (const Case& c : cases)
    {
        // Steps of the previous row would change both the expected count and the choice between
        // disk and memory.
        host.history.Clear();
        host.history.Init();
        host.refreshes = 0;
        Show(c.format, c.readOnly);
        if (c.editedBefore)
        {
            // Gives the picture a history, as if it had been edited before the turn.
            host.history.AddFirstStep(shown.image, &host.objects);
            host.history.AddStep(shown.image, &host.objects);
        }
        const uint32_t stepsBefore = host.history.GetStepCount();
        RotateCurrentImageRight();
        if (c.inMemory)
        {
            EXPECT_EQ(shown.image.width, 20) << c.what;
            EXPECT_EQ(shown.image.height, 40) << c.what;
            // The first edit records the picture before and after it, so the count goes from 0 to
            // 2. With steps already there, only the result is added.
            EXPECT_EQ(host.history.GetStepCount(), stepsBefore + (c.editedBefore ? 1u : 2u)) << c.what;
            EXPECT_TRUE(host.history.CanUndo()) << c.what;
            EXPECT_EQ(host.refreshes, 10) << c.what;
        }
        else
        {
            EXPECT_EQ(shown.image.width, 40) << c.what;
            EXPECT_EQ(host.history.GetStepCount(), 0u) << c.what;
        }
        // Whichever way the picture turned, the file must still hold its one byte.
        std::ifstream kept(folder / (c.format == kFileTypeJPG ? "shown.jpg" : "shown.png"));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "x") << c.what << ": the file is as it was";
        std::error_code ignored;
        // Show opens the same name for writing again, which would fail on a file left read-only by
        // this row.
        std::filesystem::permissions(folder / "shown.jpg", std::filesystem::perms::owner_all, ignored);
    }
    // Asks the rule directly: a JPEG whose attributes can't be read isn't transformed on disk, and
    // neither is a normal one when the last argument is true.
    EXPECT_FALSE(TransformsFileOnDisk(kFileTypeJPG, INVALID_FILE_ATTRIBUTES, false, false));
    EXPECT_FALSE(TransformsFileOnDisk(kFileTypeJPG, FILE_ATTRIBUTE_NORMAL, false, true));
}

TEST_F(ShownPictureEdits, EachTransformMovesTheCornerWhereItShould)
{
    struct Case
    {
        void (*transform)();
        int width, height;
        POINT red;
    };
    // The red pixel starts at 0, 0 of 40 x 20. A right turn sends x, y to 19 - y, x, hence 19, 0;
    // a left turn sends it to y, 39 - x, hence 0, 39.
    const Case cases[] = {
        {FlipCurrentImage, 40, 20, {0, 19}},
        {MirrorCurrentImage, 40, 20, {39, 0}},
        {RotateCurrentImage180, 40, 20, {39, 19}},
        {RotateCurrentImageLeft, 20, 40, {0, 39}},
        {RotateCurrentImageRight, 20, 40, {19, 0}},
    };
    for (const Case& c : cases)
    {
        // Starts every row from a fresh picture, since the transform before it changed the size
        // and moved the corner. PNG keeps the work in memory.
        Show(kFileTypePNG, false);
        c.transform();
        ASSERT_EQ(shown.image.width, c.width);
        ASSERT_EQ(shown.image.height, c.height);
        EXPECT_EQ(GetPixel(shown.image.dc, c.red.x, c.red.y), RGB(255, 0, 0)) << c.red.x << "," << c.red.y;
    }
}

TEST_F(ShownPictureEdits, AnEffectRecordsItsStepsAndTheWindowFollows)
{
    Show(kFileTypePNG, false);
    // Effect 0 must leave no trace: no undo step and no request for the overlay.
    ApplyEffectToCurrentImage(0, 1);
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    EXPECT_EQ(host.overlays, 0);

    ApplyEffectToCurrentImage(1, 1);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
    EXPECT_TRUE(host.history.CanUndo());
    EXPECT_EQ(host.overlays, 1);
    EXPECT_EQ(host.fits, 1);
    EXPECT_EQ(host.refreshes, 1); // without its command states, which come last
    EXPECT_EQ(host.sizings, 1);
    EXPECT_EQ(host.commandStates, 1);

    // Undo brings back the picture as it was before the effect.
    NImage undone;
    EditObjectList objects;
    // Undo fills the two objects passed to it, so the recorded picture can be checked apart from
    // the shown one.
    ASSERT_TRUE(host.history.Undo(undone, objects));
    EXPECT_EQ(GetPixel(undone.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(undone.dc, 5, 5), RGB(255, 255, 255));

    // Only the viewer's selection changes, clipped to the picture.
    Show(kFileTypePNG, false);
    // Clipped to 40 x 20, this leaves columns 30 to 39 and rows 10 to 19. Pixel 29, 15 is just
    // outside its left edge, and 39, 19 is the last one inside.
    host.selection = RECT{30, 10, 60, 40};
    ApplyEffectToCurrentImage(6, 1);
    EXPECT_EQ(GetPixel(shown.image.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(shown.image.dc, 29, 15), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(shown.image.dc, 39, 19), RGB(0, 0, 0));
    host.selection = RECT{};

    // Nothing shown: nothing happens.
    host.file = nullptr;
    const uint32_t steps = host.history.GetStepCount();
    ApplyEffectToCurrentImage(2, 1);
    RotateCurrentImageLeft();
    EXPECT_EQ(host.history.GetStepCount(), steps);
}
TEST_F(ShownPictureEdits, AQuickSizeResizesTheShownPictureBetweenUndoSteps)
{
    Show(kFileTypePNG, false);
    // TrackMenu hands this back as the chosen command; 0 must change nothing and record nothing.
    host.menuChoice = 0; // cancelled
    ShowQuickResizeMenu(nullptr);
    EXPECT_EQ(shown.image.width, 40);
    EXPECT_EQ(host.history.GetStepCount(), 0u);

    host.menuChoice = 155; // "50%"
    ShowQuickResizeMenu(nullptr);
    EXPECT_EQ(shown.image.width, 20);
    EXPECT_EQ(shown.image.height, 10);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
    // The counters run from the start of the test, so these totals also show that the cancelled
    // menu asked for no refresh.
    EXPECT_EQ(host.refreshes, 10);
    EXPECT_EQ(host.commandStates, 1);
    NImage undone;
    EditObjectList objects;
    ASSERT_TRUE(host.history.Undo(undone, objects));
    EXPECT_EQ(undone.width, 40);

    // Undo wrote into undone only, so the shown picture is still 20 x 10 here. The size is taken
    // exactly as given, without keeping the 2:1 shape.
    EXPECT_TRUE(ResizeCurrentImage(7, 9, true));
    EXPECT_EQ(shown.image.width, 7);
    EXPECT_EQ(shown.image.height, 9);
}

// A JPEG of 32 x 16 pixels, red on the left and blue on the right, with that EXIF orientation.
std::string HalvesJpeg(const std::filesystem::path& path, int orientation)
{
    jpegtest::TestJpeg spec;
    // Both sides are multiples of 16, the block step of common JPEG subsampling, so a lossless
    // turn has no partial blocks at the edges to deal with.
    spec.width = 32;
    spec.height = 16;
    spec.pixel = [](int x, int, unsigned char* c)
    {
        c[0] = x < 16 ? 220 : 20;
        c[1] = 20;
        c[2] = x < 16 ? 20 : 220;
    };
    jpegtest::WriteBytes(path.string(), jpegtest::EncodeTestJpeg(spec));
    // 0 leaves the file without the tag. The # makes exiftool take the value as a number, and
    // -overwrite_original keeps it from leaving a copy beside the file.
    if (orientation)
        jpegtest::RunCommand("exiftool -q -overwrite_original -Orientation#=" + std::to_string(orientation) + " '" +
                             path.string() + "'");
    // Read back after exiftool has run, so the caller compares with the content that the turn
    // really starts from.
    return jpegtest::ReadBytes(path.string());
}

TEST_F(ShownPictureEdits, AnUneditedJpegTurnsOnDiskAfterItsBackupAndIsLoadedAgain)
{
    struct Case
    {
        const char* what;
        int orientation;
        bool byExif;
        bool backupWorks;
        // The file's size afterwards, and which side the red half is on (0 left, 1 top, 2 right).
        int width, height, red;
    };
    // Orientation 6 asks for a quarter turn to the right. In the second row that gives 16 x 32
    // with red on top, and the requested turn then gives 32 x 16 with red on the right. With the
    // setting off only the requested turn happens.
    const Case cases[] = {
        {"upright: turned right", 0, true, true, 16, 32, 1},
        {"turned by its orientation first, then right", 6, true, true, 32, 16, 2},
        {"orientation left alone by the setting", 6, false, true, 16, 32, 1},
        {"the backup fails: the file stays and the picture turns in memory", 0, true, false, 32, 16, 0},
    };
    // The setting is global to the program, so it is put back at the end for the tests that
    // follow.
    const int formerSetting = AppSettings.ImageRotateJPGBasedOnExif;
    for (const Case& c : cases)
    {
        AppSettings.ImageRotateJPGBasedOnExif = c.byExif;
        host.history.Clear();
        host.history.Init();
        host.backups.clear();
        host.reloads = 0;
        host.backupWorks = c.backupWorks;
        const std::filesystem::path path = folder / "photo.jpg";
        const std::string before = HalvesJpeg(path, c.orientation);
        shown.fileType = kFileTypeJPG;
        shown.SetFileName(path.u16string().c_str());
        // The picture in memory is plain white and isn't read from the file, so the colours
        // checked below can only come from the file itself.
        shown.image.Create(32, 16, 24, RGB(255, 255, 255));
        host.file = &shown;

        RotateCurrentImageRight();

        const std::string after = jpegtest::ReadBytes(path.string());
        const jpegtest::Decoded file = jpegtest::DecodeTestJpeg(after, JCS_RGB);
        EXPECT_EQ(file.width, c.width) << c.what;
        EXPECT_EQ(file.height, c.height) << c.what;
        // A failed first backup must stop the sequence, leaving one entry instead of two. It is an
        // ASSERT because the entries are indexed next.
        ASSERT_EQ(host.backups.size(), c.backupWorks ? 2u : 1u) << c.what;
        EXPECT_EQ(host.backups[0], "before " + path.string()) << c.what;
        EXPECT_EQ(host.contentBackedUp, before) << c.what << ": the backup is of the content before the turn";
        if (!c.backupWorks)
        {
            EXPECT_EQ(after, before) << c.what;
            EXPECT_EQ(host.reloads, 0) << c.what;
            // The 32 x 16 picture was turned in memory instead, so its width is now 16 and the
            // turn can be undone.
            EXPECT_EQ(shown.image.width, 16) << c.what;
            EXPECT_TRUE(host.history.CanUndo()) << c.what;
            continue;
        }
        EXPECT_EQ(host.backups[1], "after " + path.string()) << c.what;
        EXPECT_EQ(host.reloads, 1) << c.what;
        EXPECT_EQ(host.history.GetStepCount(), 0u) << c.what << ": no undo step for a turn on disk";
        // Samples 4 pixels in from the edges, well inside one half: x is 32 - 4 = 28 when red is
        // on the right, otherwise 4, which at y = 4 lies in the top half of a 16 x 32 file.
        const int x = c.red == 2 ? file.width - 4 : 4, y = 4;
        // The halves were drawn with 220 and 20; the wide limits leave room for JPEG loss.
        EXPECT_GT(file.At(x, y)[0], 150) << c.what << ": red where it belongs";
        EXPECT_LT(file.At(x, y)[2], 100) << c.what;
        // A 6 left in the file would make a viewer turn the picture once more. The options print
        // the bare number, and a missing tag passes too.
        EXPECT_EQ(jpegtest::RunCommand("exiftool -n -s -s -s -Orientation '" + path.string() + "'").find('6'),
                  std::string::npos)
            << c.what << ": the orientation is upright after the turn";
    }
    AppSettings.ImageRotateJPGBasedOnExif = formerSetting;
}
} // namespace
