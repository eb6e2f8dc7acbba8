// The panorama's stitching over overlapping crops of one synthetic scene with the real vision
// library, and over its stand-in for what the library answers: too few pictures, a missing library
// or entry, more than eight pictures, a stitcher that says it made a panorama it did not write; the
// private temporary copies are all gone afterwards; the cut of the warped border.
#include "tools/creative/CreatePanorama.h"

#include "effects/VisionLibrary.h"
#include "effects/tests/FakeVision.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace
{
namespace fs = std::filesystem;

// Overlapping boxes of many colours on a grainy ground: corners for the feature search everywhere.
void PaintBusyScene(NImage& scene)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255), grain(0, 40);
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
        {
            BYTE* p = scene.Row(y) + 3 * x;
            p[0] = static_cast<BYTE>(100 + grain(random));
            p[1] = static_cast<BYTE>(100 + grain(random));
            p[2] = static_cast<BYTE>(100 + grain(random));
        }
    std::uniform_int_distribution<int> across(0, scene.width - 1), down(0, scene.height - 1), side(6, 40);
    for (int box = 0; box < 220; ++box)
        scene.FillRect(across(random), down(random), side(random), side(random),
                       RGB(byte(random), byte(random), byte(random)));
}

size_t FilesIn(const fs::path& folder)
{
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        n += it->is_regular_file();
    return n;
}

class PanoramaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        // The copies are made in the temporary folder: one of the test's own, to see them go.
        temp = folder.Path() / "tmp";
        fs::create_directories(temp);
        tmpdir.emplace("TMPDIR", temp.string());
        NImage scene(400, 200, 24, 0);
        PaintBusyScene(scene);
        for (int i = 0; i < 2; ++i)
        {
            NImage crop(250, 200, 24, 0);
            scene.StretchBlitRect(crop.dc, 0, 0, 250, 200, i * 150, 0, 250, 200, SRCCOPY);
            crops.push_back(Save(crop, "crop" + std::to_string(i) + ".png"));
        }
    }
    NString Save(NImage& picture, const std::string& name)
    {
        const std::u16string path = folder.Wide(name);
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
        return NString(path.c_str());
    }
    // The run with the library the test names, counting its loads.
    PanoramaRun RunWith(const std::string& programFolder)
    {
        PanoramaRun run;
        run.loadLibrary = [this, programFolder](HMODULE* module)
        {
            ++loads;
            return LoadVisionModuleFrom(Utf8ToUtf16(programFolder).c_str(), module);
        };
        return run;
    }

    tvqtest::TestFolder folder;
    fs::path temp;
    std::optional<tvqtest::ScopedEnv> tmpdir;
    std::vector<NString> crops;
    int loads = 0;
};

TEST_F(PanoramaTest, OverlappingCropsOfOneSceneGiveAPanoramaWiderThanEach)
{
    const std::u16string output = folder.Wide("panorama.png");
    for (bool autoCut : {true, false})
    {
        fs::remove(folder.Native("panorama.png"));
        PanoramaRun run = RunWith(TVQ_PROGRAM_OUTPUT_DIR);
        run.autoCut = autoCut;
        NString error;
        ASSERT_TRUE(StitchPanoramaFiles(crops, output.c_str(), run, error))
            << Utf16ToUtf8(std::u16string(error ? static_cast<const char16_t*>(error) : u""));
        NImage panorama;
        ASSERT_EQ(LoadImageFile(&panorama, output.c_str(), false, true, nullptr, 0), 0);
        EXPECT_GT(panorama.width, 300) << autoCut;
        EXPECT_GE(panorama.height, 150) << autoCut;
        EXPECT_EQ(FilesIn(temp), 0u);
    }
    // The output is a new file: one that is there is never replaced.
    NString error;
    EXPECT_FALSE(StitchPanoramaFiles(crops, output.c_str(), RunWith(TVQ_PROGRAM_OUTPUT_DIR), error));
    EXPECT_NE(std::u16string(error).find(u"exists already"), std::u16string::npos);
}

TEST_F(PanoramaTest, OnePictureIsRefusedWithoutLoadingTheLibrary)
{
    NString error;
    const std::u16string output = folder.Wide("panorama.png");
    const NString one[] = {crops[0]};
    EXPECT_FALSE(StitchPanoramaFiles(one, output.c_str(), RunWith(TVQ_PROGRAM_OUTPUT_DIR), error));
    EXPECT_EQ(loads, 0);
    EXPECT_NE(std::u16string(error).find(u"at least two"), std::u16string::npos);
    EXPECT_FALSE(fs::exists(folder.Native("panorama.png")));
}

TEST_F(PanoramaTest, AMissingLibraryOrEntryIsTheLibrarysErrorAndWritesNothing)
{
    const std::u16string output = folder.Wide("panorama.png");
    for (const std::string& program : {folder.Native("no-program"), std::string(TVQ_BARE_VISION_FOLDER)})
    {
        NString error;
        EXPECT_FALSE(StitchPanoramaFiles(crops, output.c_str(), RunWith(program), error)) << program;
        EXPECT_EQ(std::u16string(error), u"The panorama library cannot be loaded.") << program;
        EXPECT_FALSE(fs::exists(folder.Native("panorama.png"))) << program;
        EXPECT_EQ(FilesIn(temp), 0u) << program;
    }
    EXPECT_EQ(loads, 2);
}

TEST_F(PanoramaTest, TenPicturesAreAllCopiedTheFirstEightStitchedAndEveryCopyRemoved)
{
    // The stand-in stays loaded by the test, so that what it was handed can be read afterwards.
    HMODULE fake = nullptr;
    ASSERT_TRUE(LoadVisionModuleFrom(Utf8ToUtf16(TVQ_FAKE_VISION_FOLDER).c_str(), &fake));
    std::vector<NString> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(crops[i % 2]);
    struct Case
    {
        const char* name;
        int32_t answer;
    } cases[] = {{"no panorama", 1}, {"a panorama claimed but not written", 0}};
    for (const Case& c : cases)
    {
        FakeVisionAnswer answer;
        answer.result = c.answer;
        reinterpret_cast<FakeVisionAnswerEntry>(GetProcAddress(fake, kFakeVisionAnswerName))(&answer);
        size_t copiesBeforeStitching = 0;
        fs::perms privateFolder = fs::perms::unknown;
        PanoramaRun run = RunWith(TVQ_FAKE_VISION_FOLDER);
        run.progress = [&](const WCHAR* path, size_t index, size_t)
        {
            if (path || index != 0)
                return;
            copiesBeforeStitching = FilesIn(temp);
            for (const auto& entry : fs::directory_iterator(temp))
                privateFolder = entry.status().permissions();
        };
        NString error;
        const std::u16string output = folder.Wide("panorama.png");
        EXPECT_FALSE(StitchPanoramaFiles(ten, output.c_str(), run, error)) << c.name;
        EXPECT_NE(std::u16string(error).find(u"at least two"), std::u16string::npos) << c.name;
        EXPECT_EQ(copiesBeforeStitching, 10u) << c.name;
        const FakeVisionCall& call =
            *reinterpret_cast<FakeVisionLastCallEntry>(GetProcAddress(fake, kFakeVisionLastCallName))();
        EXPECT_STREQ(call.entry, "Dll_Stitcher") << c.name;
        for (int i = 1; i <= 8; ++i)
        {
            EXPECT_TRUE(call.pathGiven[i]) << c.name << i;
            // Each a copy in a folder of the temporary folder.
            const fs::path copy(call.paths[i]);
            EXPECT_EQ(copy.parent_path().parent_path(), temp) << c.name << i;
            EXPECT_EQ(copy.extension(), ".png") << c.name << i;
        }
        // Only this user may enter that folder.
        EXPECT_EQ(privateFolder & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << c.name;
        EXPECT_NE(privateFolder & fs::perms::owner_all, fs::perms::none) << c.name;
        EXPECT_TRUE(call.pathGiven[0]) << c.name;
        EXPECT_EQ(FilesIn(temp), 0u) << c.name;
        EXPECT_TRUE(fs::is_empty(temp)) << c.name;
        EXPECT_FALSE(fs::exists(folder.Native("panorama.png"))) << c.name;
    }
    FreeLibrary(fake);
}

TEST_F(PanoramaTest, TheCutKeepsTheLargestRectangleFreeOfTheBorderAndIgnoresBlackSpecksInside)
{
    // A photo warped onto black: 30 columns on the left and 20 rows at the top are border; two
    // black specks lie inside the photo.
    NImage warped(200, 120, 24, RGB(0, 0, 0));
    warped.FillRect(30, 20, 170, 100, RGB(90, 160, 200));
    warped.FillRect(100, 60, 1, 1, RGB(0, 0, 0));
    warped.FillRect(150, 90, 2, 2, RGB(0, 0, 0));
    ASSERT_TRUE(CutPanoramaBorder(warped));
    // The blur reaches a few pixels into the border; the photo reaches the right and bottom edges.
    EXPECT_GE(warped.width, 170);
    EXPECT_LE(warped.width, 176);
    EXPECT_GE(warped.height, 100);
    EXPECT_LE(warped.height, 106);
    EXPECT_EQ(warped.bitCount, 24);
    // The specks are inside the cut, kept as they were: five black pixels of the photo's part.
    const int left = 30 - (200 - warped.width), top = 20 - (120 - warped.height);
    int black = 0;
    for (int y = top; y < warped.height; ++y)
        for (int x = left; x < warped.width; ++x)
        {
            const BYTE* p = warped.Row(warped.height - 1 - y) + 3 * x;
            black += (p[0] | p[1] | p[2]) == 0;
        }
    EXPECT_EQ(black, 5);
    // Without border the picture stays as large as it was.
    NImage clean(80, 50, 24, RGB(200, 10, 10));
    ASSERT_TRUE(CutPanoramaBorder(clean));
    EXPECT_EQ(clean.width, 80);
    EXPECT_EQ(clean.height, 50);
    // All black has nothing to keep.
    NImage night(40, 30, 24, RGB(0, 0, 0));
    EXPECT_FALSE(CutPanoramaBorder(night));
    EXPECT_EQ(night.width, 40);
}
} // namespace
