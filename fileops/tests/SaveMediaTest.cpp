// Saving pictures: the options from the quality settings, the EXIF stamps, the layered document's
// preview, the error text, and the save of the shown picture with its backups, its one-step
// replace and a write that fails half way.
#include "fileops/SaveMedia.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "fileops/FileCommands.h"
#include "fileops/PhotoBackUpHandler.h"
#include "fileops/tests/FakeMediaHost.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using tvqtest::Exists;
using tvqtest::ReadBytes;
using tvqtest::WriteBytes;

namespace
{
// What the last recording writer was given.
struct Recorded
{
    NImageFileType type = 0;
    NImageFileSaveOptions options;
    // Both are 0 when the writer was given no preview.
    int previewWidth = 0, previewHeight = 0;
    int writes = 0;
};
Recorded recorded;
using mediatest::FakeHost;

// The type is a template argument, so each format gets its own class and can be registered with a
// lambda that captures nothing.
template <NImageFileType Type>
class RecordingWriter : public NImageFile
{
public:
    NImageFileType GetFileType() const override { return Type; }
    // The saving code creates and owns the writer, so the options are copied to the global for
    // reading after the save. Of the preview only the size is kept, not the pointer. The short
    // text written makes the target a real file, which later saves find and back up.
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile*) override
    {
        recorded.type = Type;
        recorded.options.stillImageOnly = saveOptions.stillImageOnly;
        recorded.options.pngLevel = saveOptions.pngLevel;
        recorded.options.tgaRle = saveOptions.tgaRle;
        recorded.options.tiffCompression = saveOptions.tiffCompression;
        recorded.options.webpQuality = saveOptions.webpQuality;
        recorded.options.webpLossless = saveOptions.webpLossless;
        recorded.options.jpegQuality = saveOptions.jpegQuality;
        recorded.previewWidth = saveOptions.preview ? saveOptions.preview->width : 0;
        recorded.previewHeight = saveOptions.preview ? saveOptions.preview->height : 0;
        ++recorded.writes;
        std::ofstream(Utf16ToUtf8(std::u16string(path)), std::ios::binary) << "recorded";
        return kImageFileNoError;
    }
};

// The boxes the save shows, answered with OK as soon as they are active.
std::vector<std::u16string> boxTexts;
// Kept for passing calls on and for removing the hook in TearDown.
HHOOK boxHook = nullptr;
// A box runs its own loop inside the save, so the test can't answer it from outside. The hook sees
// the box being activated, notes its text and presses OK. The main window is left out, since it is
// activated too but isn't a box.
LRESULT CALLBACK AnswerBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && reinterpret_cast<HWND>(wParam) != MainHwnd)
    {
        const HWND box = reinterpret_cast<HWND>(wParam);
        WCHAR text[1024] = {};
        GetDlgItemTextW(box, NMessageBox::kTextId, text, 1024);
        boxTexts.emplace_back(text);
        // Posted, so the OK is handled by the box's own loop after activation has finished.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

// Month, day, minute and second have one digit, so the EXIF test also checks that the stamp pads
// them with zeros.
void FixedClock(SYSTEMTIME* now)
{
    *now = SYSTEMTIME{};
    now->wYear = 2026;
    now->wMonth = 3;
    now->wDay = 7;
    now->wHour = 14;
    now->wMinute = 5;
    now->wSecond = 9;
}

// Saves real pictures in a temporary photo folder. The backups go under the redirected
// configuration folder, so a listing of the photo folder shows only targets and any temporaries
// left behind.
class SavingPictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        // Settings and viewer state are global, so both are reset before anything is opened.
        ResetSettings();
        ResetViewerState();
        RegisterBuiltInFormats();
        SetMediaHost(&host);
        SetPhotoBackUps(&backups);
        SetSaveClockForTesting(FixedClock);
        fs::create_directories(folder.Native("home/.config"));
        fs::create_directories(folder.Native("photos"));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TvqSaveOwner";
        RegisterClassExW(&wc);
        // The caption has a prefix and a star, neither of which belongs in the software tag that
        // the EXIF test expects.
        MainHwnd = CreateWindowExW(0, u"TvqSaveOwner", u"[x] - Orvanta Vistrel Quelt 27*", WS_OVERLAPPEDWINDOW, 0, 0,
                                   300, 200, nullptr, nullptr, nullptr, nullptr);
        boxTexts.clear();
        // Set for this thread only, and after the main window exists, so that the hook can tell
        // that window from the boxes.
        boxHook = SetWindowsHookExW(WH_CBT, AnswerBoxes, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        // Removed first, so that windows activated during the cleanup aren't answered or recorded.
        UnhookWindowsHookEx(boxHook);
        Main_CloseMedia();
        SetSaveClockForTesting(nullptr);
        SetPhotoBackUps(nullptr);
        SetMediaHost(nullptr);
        DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
        // Puts the real writers back in place of the recording ones.
        RegisterBuiltInFormats();
    }
    // Names are relative to the photo folder; backup paths therefore go through folder.Native
    // directly.
    std::string Native(const std::string& name) const { return folder.Native("photos/" + name); }
    std::u16string Path(const std::string& name) const { return Utf8ToUtf16(Native(name)); }
    std::u16string Picture(const std::string& name, int width, int height, COLORREF colour = RGB(30, 120, 200))
    {
        NImage picture(width, height, 24, colour);
        // EXPECT and not ASSERT, because a fatal check can't be used in a function that returns a
        // value.
        EXPECT_EQ(SaveImageFile(&picture, Path(name).c_str(), 0, nullptr), kImageFileNoError);
        return Path(name);
    }
    // Noise that no writer packs small.
    static void FillWithNoise(NImage& picture)
    {
        // A fixed seed gives the same noise, and so the same file sizes, in each run.
        std::mt19937 random(7);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                SetPixel(picture.dc, x, y, RGB(random() & 255, random() & 255, random() & 255));
    }
    std::vector<std::string> PhotoFolder() const
    {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder.Native("photos")))
            names.push_back(item.path().filename().string());
        // Directory order isn't defined, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    int BackupCount(const std::u16string& path) const
    {
        std::vector<uint32_t> numbers;
        // The result is ignored on purpose: when nothing is found, numbers stays empty and the
        // count is 0.
        backups.ListBackupNumbers(path.c_str(), numbers);
        return static_cast<int>(numbers.size());
    }

    // Must be the first member, since both variables are built from it and must be restored before
    // it goes.
    tvqtest::TestFolder folder;
    tvqtest::ScopedEnv home{"HOME", folder.Native("home")};
    tvqtest::ScopedEnv config{"XDG_CONFIG_HOME", folder.Native("home/.config")};
    std::unique_ptr<NWinApp> app;
    FakeHost host;
    PhotoBackUpHandler backups;
};

TEST_F(SavingPictures, TheOptionsFollowTheQualitySettings)
{
    // The recorders replace the writers for these four types, so the test sees the options handed
    // over and not their effect on a file.
    RegisterImageFileClass(kFileTypePNG, [] { return static_cast<NImageFile*>(new RecordingWriter<kFileTypePNG>); });
    RegisterImageFileClass(kFileTypeTGA, [] { return static_cast<NImageFile*>(new RecordingWriter<kFileTypeTGA>); });
    RegisterImageFileClass(kFileTypeTIF, [] { return static_cast<NImageFile*>(new RecordingWriter<kFileTypeTIF>); });
    RegisterImageFileClass(kFileTypeWEBP,
                           [] { return static_cast<NImageFile*>(new RecordingWriter<kFileTypeWEBP>); });
    NImageFile file;
    file.image.Create(16, 16, 24, RGB(1, 2, 3));

    ASSERT_EQ(SaveImageWithDefaults(&file, Path("a.png").c_str(), false), kImageFileNoError);
    EXPECT_EQ(recorded.type, kFileTypePNG);
    EXPECT_EQ(recorded.options.pngLevel, 6);
    EXPECT_EQ(recorded.options.stillImageOnly, 0);
    // The last argument asks for a still picture; true arrives at the writer as 1 and the false
    // above as 0.
    ASSERT_EQ(SaveImageWithDefaults(&file, Path("a.tga").c_str(), true), kImageFileNoError);
    EXPECT_EQ(recorded.options.tgaRle, 1);
    EXPECT_EQ(recorded.options.stillImageOnly, 1);
    ASSERT_EQ(SaveImageWithDefaults(&file, Path("a.tif").c_str(), false), kImageFileNoError);
    EXPECT_EQ(recorded.options.tiffCompression, 3);

    // 100 alone turns on lossless; 99 is already lossy. The quality itself is passed on unchanged
    // in all three cases.
    struct Case
    {
        int setting;
        int quality;
        int lossless;
    } cases[] = {{100, 100, 1}, {99, 99, 0}, {85, 85, 0}};
    for (const Case& c : cases)
    {
        AppSettings.FormatWEBPQuality = c.setting;
        ASSERT_EQ(SaveImageWithDefaults(&file, Path("a.webp").c_str(), false), kImageFileNoError);
        EXPECT_EQ(recorded.type, kFileTypeWEBP);
        EXPECT_EQ(recorded.options.webpQuality, c.quality) << c.setting;
        EXPECT_EQ(recorded.options.webpLossless, c.lossless) << c.setting;
    }
    EXPECT_EQ(SaveImageWithDefaults(&file, Path("a.pcd").c_str(), false), kImageFileFormatUnknown) << "no writer";
}

TEST_F(SavingPictures, ExifGetsTheDateOnlyWhenItHasNoneAndAlwaysTheSoftware)
{
    NImageFile bare;
    bare.image.Create(16, 16, 24, RGB(1, 2, 3));
    ASSERT_EQ(SaveImageWithDefaults(&bare, Path("bare.jpg").c_str(), false), kImageFileNoError);
    NString text;
    // In EXIF, tag 306 is the date and time and 305 the software. The stamps are read from the
    // object that was saved, so saving changes its metadata and not just the file.
    ASSERT_TRUE(bare.metadata.exif.GetTagText(0, 306, text));
    EXPECT_EQ(std::u16string(text), u"2026:03:07 14:05:09");
    ASSERT_TRUE(bare.metadata.exif.GetTagText(0, 305, text));
    EXPECT_EQ(std::u16string(text), u"Orvanta Vistrel Quelt 27");

    NImageFile dated;
    dated.image.Create(16, 16, 24, RGB(1, 2, 3));
    // With a date already present only the software is replaced, so the time of the original
    // picture isn't lost.
    ASSERT_TRUE(dated.metadata.exif.CreateEmpty());
    dated.metadata.exif.SetTagText("2001:02:03 04:05:06", 0, 306);
    dated.metadata.exif.SetTagText("Some Other Program", 0, 305);
    ASSERT_EQ(SaveImageWithDefaults(&dated, Path("dated.jpg").c_str(), false), kImageFileNoError);
    ASSERT_TRUE(dated.metadata.exif.GetTagText(0, 306, text));
    EXPECT_EQ(std::u16string(text), u"2001:02:03 04:05:06");
    ASSERT_TRUE(dated.metadata.exif.GetTagText(0, 305, text));
    EXPECT_EQ(std::u16string(text), u"Orvanta Vistrel Quelt 27");

    // The file written carries them too.
    std::unique_ptr<NImageFile> back;
    ASSERT_EQ(OpenImageFile(back, Path("bare.jpg").c_str(), false, false, nullptr, 0), kImageFileNoError);
    ASSERT_TRUE(back->metadata.exif.GetTagText(0, 305, text));
    EXPECT_EQ(std::u16string(text), u"Orvanta Vistrel Quelt 27");
}

TEST_F(SavingPictures, ALayeredDocumentGetsASmallPreviewAndLosesTheStar)
{
    RegisterImageFileClass(kFileTypeTVQ, [] { return static_cast<NImageFile*>(new RecordingWriter<kFileTypeTVQ>); });
    Main_OpenMedia(Picture("wide.png", 1200, 600).c_str());
    ASSERT_NE(CurrentImage, nullptr);
    // The caption after opening is the reference: the star must come and go without changing the
    // rest.
    WCHAR shown[400] = {};
    GetWindowTextW(MainHwnd, shown, 400);
    host.objects.SetModified(true, false);
    WCHAR caption[400] = {};
    GetWindowTextW(MainHwnd, caption, 400);
    EXPECT_EQ(std::u16string(caption), std::u16string(shown) + u"*");
    ASSERT_TRUE(Main_SaveMedia(Path("wide.tvqdoc").c_str(), nullptr));
    EXPECT_EQ(recorded.type, kFileTypeTVQ);
    // The longer side is brought down to 500 and the other follows: 600 * 500 / 1200 = 250.
    EXPECT_EQ(recorded.previewWidth, 500);
    EXPECT_EQ(recorded.previewHeight, 250);
    EXPECT_FALSE(host.objects.IsModified());
    GetWindowTextW(MainHwnd, caption, 400);
    EXPECT_EQ(std::u16string(caption), std::u16string(shown));

    // A document save that does not happen keeps the objects marked as unsaved.
    host.objects.SetModified(true, false);
    fs::create_directories(folder.Native("home/.config/Orvanta/Orvanta Vistrel Quelt 27"));
    // A file of this name prevents the backup folder from being made. The first save needed no
    // backup because its target was new; this one meets an existing document.
    WriteBytes(folder.Native("home/.config/Orvanta/Orvanta Vistrel Quelt 27/PhotoBackUp"), "in the way");
    EXPECT_FALSE(Main_SaveMedia(Path("wide.tvqdoc").c_str(), nullptr)) << "the old document cannot be backed up";
    EXPECT_EQ(ReadBytes(Native("wide.tvqdoc")), "recorded");
    // The mark and the star may be cleared only after a successful save, or the user would lose
    // the hint that work is unsaved.
    EXPECT_TRUE(host.objects.IsModified());
    GetWindowTextW(MainHwnd, caption, 400);
    EXPECT_EQ(std::u16string(caption), std::u16string(shown) + u"*");
}

TEST_F(SavingPictures, AFailedWriteNamesTheResultAndTheTarget)
{
    // The parts are place, number, result, function and target; the last argument, true in the
    // second call, puts "Error: " in front.
    EXPECT_EQ(std::u16string(SaveFailureText(130, kImageFileImageEncodeFailed, u"Main_SaveMedia", u"/p/a.jpg")),
              u"..\\CODES\\FileIO\\Save, 130, Image encode failed - Main_SaveMedia - /p/a.jpg");
    EXPECT_EQ(std::u16string(SaveFailureText(411, kImageFileFormatUnknown, u"SaveAsDlg::OnOK", u"/p/a.x", true)),
              u"Error: ..\\CODES\\FileIO\\Save, 411, Format unknown - SaveAsDlg::OnOK - /p/a.x");
    const std::u16string longTarget(600, u'x');
    // A target of 600 characters doesn't fit: the whole text is cut to 511.
    EXPECT_EQ(SaveFailureText(130, 405, u"Main_SaveMedia", longTarget.c_str()).GetLength(), 511);
}

TEST_F(SavingPictures, OverwritingKeepsTheOldAndTheNewContentAndANewFileNone)
{
    const std::u16string photo = Picture("photo.png", 20, 20);
    const std::string before = ReadBytes(Native("photo.png"));
    // A mode unlike the usual default, so a replacement that didn't carry the permissions over
    // would show below.
    fs::permissions(Native("photo.png"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Main_OpenMedia(photo.c_str());
    ASSERT_NE(CurrentImage, nullptr);
    // Changes a quarter of the picture, so the saved bytes must differ from the old ones.
    CurrentImage->image.FillRect(0, 0, 10, 10, RGB(255, 0, 0));
    ASSERT_TRUE(Main_SaveMedia(photo.c_str(), nullptr));
    EXPECT_TRUE(boxTexts.empty());
    EXPECT_EQ(ShownFileSaved, 1);
    EXPECT_NE(ReadBytes(Native("photo.png")), before);
    EXPECT_EQ(BackupCount(photo), 2) << "the old content and the new";
    EXPECT_EQ(fs::status(Native("photo.png")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(PhotoFolder(), std::vector<std::string>{"photo.png"}) << "no temporary is left";

    // A target that didn't exist has no old content to keep, so no backup is made of the new
    // content either.
    ASSERT_TRUE(Main_SaveMedia(Path("copy.png").c_str(), nullptr));
    EXPECT_EQ(BackupCount(Path("copy.png")), 0);
    EXPECT_TRUE(Exists(Native("copy.png")));
}

TEST_F(SavingPictures, AWriteThatFailsHalfWayLeavesTheOldFileWhole)
{
    // Writers that go through the layer's safe save and writers of libraries that take a path.
    for (const std::string name : {"photo.png", "photo.jpg", "photo.bmp", "photo.tga"})
    {
        SCOPED_TRACE(name);
        // Each pass starts from an empty folder, and the picture of the previous pass is closed
        // before its file is deleted.
        Main_CloseMedia();
        fs::remove_all(folder.Native("photos"));
        fs::create_directories(folder.Native("photos"));
        boxTexts.clear();
        // The old picture is only 8 x 8, so its backup fits under the limit and the failure falls
        // in the write itself.
        const std::u16string photo = Picture(name, 8, 8);
        const std::string before = ReadBytes(Native(name));
        Main_OpenMedia(photo.c_str());
        ASSERT_NE(CurrentImage, nullptr);
        // 300 x 300 pixels of 3 bytes are 270000 bytes of noise, which stays above 16384 in each
        // of the four formats.
        CurrentImage->image.Create(300, 300, 24, 0);
        FillWithNoise(CurrentImage->image);
        {
            // The inner block ends the limit before the checks and before the second save.
            tvqtest::FileSizeLimit limit(16384);
            EXPECT_FALSE(Main_SaveMedia(photo.c_str(), nullptr));
        }
        EXPECT_EQ(ReadBytes(Native(name)), before);
        // Any unfinished temporary would appear here as a second name.
        EXPECT_EQ(PhotoFolder(), std::vector<std::string>{name});
        ASSERT_EQ(boxTexts.size(), 1u);
        EXPECT_NE(boxTexts[0].find(u"Main_SaveMedia - " + photo), std::u16string::npos) << Utf16ToUtf8(boxTexts[0]);
        EXPECT_EQ(ShownFileSaved, 0);
        // The backup is made before the write, so it exists even though the write failed; the new
        // content is added only after success.
        EXPECT_EQ(BackupCount(photo), 1) << "the old content only";
        // Without the limit the same save goes through.
        EXPECT_TRUE(Main_SaveMedia(photo.c_str(), nullptr));
        // A size above the limit shows that the limit was what stopped the first attempt.
        EXPECT_GT(ReadBytes(Native(name)).size(), 16384u);
    }
}

TEST_F(SavingPictures, AFailedBackupLeavesThePhotoAlone)
{
    const std::u16string photo = Picture("photo.png", 8, 8);
    const std::string before = ReadBytes(Native("photo.png"));
    Main_OpenMedia(photo.c_str());
    ASSERT_NE(CurrentImage, nullptr);
    CurrentImage->image.FillRect(0, 0, 4, 4, RGB(255, 0, 0));
    // A file where the backup folder would go.
    fs::create_directories(folder.Native("home/.config/Orvanta/Orvanta Vistrel Quelt 27"));
    // The save must stop here: without a backup, the overwrite would destroy the only copy of the
    // old content.
    WriteBytes(folder.Native("home/.config/Orvanta/Orvanta Vistrel Quelt 27/PhotoBackUp"), "in the way");
    EXPECT_FALSE(Main_SaveMedia(photo.c_str(), nullptr));
    EXPECT_EQ(ReadBytes(Native("photo.png")), before);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_NE(boxTexts[0].find(u"backup"), std::u16string::npos);
    EXPECT_EQ(ShownFileSaved, 0);
}

TEST_F(SavingPictures, ABackupThatMeetsAFullDiskStopsTheSave)
{
    // An old photo larger than the room left: its backup cannot be written whole.
    NImage noise(300, 300, 24, 0);
    // The reverse of the previous sizes: the old file is large and the new picture only 8 x 8, so
    // under the limit only the backup can fail, not the save.
    FillWithNoise(noise);
    ASSERT_EQ(SaveImageFile(&noise, Path("photo.bmp").c_str(), 0, nullptr), kImageFileNoError);
    const std::string before = ReadBytes(Native("photo.bmp"));
    Main_OpenMedia(Path("photo.bmp").c_str());
    ASSERT_NE(CurrentImage, nullptr);
    CurrentImage->image.Create(8, 8, 24, RGB(1, 2, 3));
    {
        tvqtest::FileSizeLimit limit(16384);
        EXPECT_FALSE(Main_SaveMedia(Path("photo.bmp").c_str(), nullptr));
    }
    EXPECT_EQ(ReadBytes(Native("photo.bmp")), before);
    // A backup that was cut short mustn't be offered for restoring, so it is left out of the list.
    EXPECT_EQ(backups.Count(), 0) << "nothing is listed";
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_NE(boxTexts[0].find(u"backup"), std::u16string::npos);
    EXPECT_EQ(ShownFileSaved, 0);
}

TEST_F(SavingPictures, AVanishedTargetIsWrittenAnewAndAFolderTargetRefused)
{
    const std::u16string photo = Picture("photo.png", 8, 8);
    Main_OpenMedia(photo.c_str());
    ASSERT_NE(CurrentImage, nullptr);
    // The picture stays open in memory while its file is deleted, so there is nothing to back up
    // and the save writes a new file.
    fs::remove(Native("photo.png"));
    EXPECT_TRUE(Main_SaveMedia(photo.c_str(), nullptr));
    EXPECT_TRUE(Exists(Native("photo.png")));
    // A folder with a picture's name: the save must refuse it and leave the folder standing.
    fs::create_directories(Native("folder.png"));
    EXPECT_FALSE(Main_SaveMedia(Path("folder.png").c_str(), nullptr));
    // The one box belongs to the folder; writing the vanished file again showed none.
    EXPECT_EQ(boxTexts.size(), 1u);
    EXPECT_TRUE(fs::is_directory(Native("folder.png")));
}
} // namespace
