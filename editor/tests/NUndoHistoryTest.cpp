/*
 * Drives the undo history and the temporary picture store through real files on disk and checks
 * what comes back. MakeState derives a picture and an object list from one number k, and
 * ExpectState builds the same state again from k and compares, so a test has to remember nothing
 * but the step number. Steps count from 1. The tests also look at the paths themselves, since
 * files must go when steps are dropped, the history is cleared or the owning object is destroyed.
 */
#include "editor/NUndoHistory.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Step k: a picture filled with a grey of k and k rectangles whose boxes depend on k.
void MakeState(int k, NImage& picture, EditObjectList& objects)
{
    // The largest step in use is 20, giving RGB(20, 40, 60), so no channel overflows its byte.
    picture.Create(16, 8, 24, RGB(k, 2 * k, 3 * k));
    objects.Clear();
    for (int i = 0; i < k; ++i)
    {
        EditObject header;
        header.Id = static_cast<uint32_t>(i + 1);
        header.Rect = {i, k, i + 10, k + 5};
        RectangleObjectData data;
        // Step 3 gives its second rectangle 301, so an object restored from another step or at
        // another index shows up.
        data.nCorner = k * 100 + i;
        objects.AddRectangle(header, &data);
    }
}

// A failed ASSERT leaves this helper only, not the calling test. SCOPED_TRACE puts k into the
// failure message.
void ExpectState(int k, const NImage& picture, const EditObjectList& objects)
{
    SCOPED_TRACE(k);
    NImage expected;
    EditObjectList expectedObjects;
    MakeState(k, expected, expectedObjects);
    ASSERT_TRUE(picture.valid);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(picture.pixels), size_t(picture.stride) * picture.height),
        std::string(reinterpret_cast<const char*>(expected.pixels),
                    size_t(expected.stride) * expected.height));
    // The loop uses one index for both lists, so the counts must agree first.
    ASSERT_EQ(objects.Count(), expectedObjects.Count());
    for (size_t i = 0; i < objects.Count(); ++i)
    {
        EXPECT_EQ(objects.At(i)->Rect.top, expectedObjects.At(i)->Rect.top);
        EXPECT_EQ(objects.At(i)->PayloadAs<RectangleObjectData>()->nCorner,
                  expectedObjects.At(i)->PayloadAs<RectangleObjectData>()->nCorner);
    }
}

bool Exists(const std::u16string& path)
{
    return !path.empty() && fs::exists(Utf16ToUtf8(path));
}

TEST(NUndoHistoryTest, TwentyStepsUndoAndRedoRestorePictureAndObjects)
{
    NUndoHistory history;
    history.Init();
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    NImage picture;
    EditObjectList objects;
    for (int k = 1; k <= 20; ++k)
    {
        MakeState(k, picture, objects);
        ASSERT_TRUE(k == 1 ? history.AddFirstStep(picture, &objects) : history.AddStep(picture, &objects));
    }
    EXPECT_FALSE(history.AddFirstStep(picture, &objects));
    EXPECT_EQ(history.GetStepCount(), 20u);
    const std::u16string name = fs::path(Utf16ToUtf8(history.StepPath(1))).filename().u16string();
    EXPECT_EQ(name.substr(0, 3), u"gor");
    // Undo must keep the id set by the caller, even at steps such as 5, which hold no object 7.
    objects.CurrentId = 7;
    // Step 20 is current, so the first undo restores 19 and the nineteenth restores 1; one more is
    // refused.
    for (int k = 19; k >= 1; --k)
    {
        ASSERT_TRUE(history.Undo(picture, objects));
        ExpectState(k, picture, objects);
        EXPECT_EQ(objects.CurrentId, 7);
    }
    EXPECT_FALSE(history.Undo(picture, objects));
    for (int k = 2; k <= 20; ++k)
    {
        ASSERT_TRUE(history.Redo(picture, objects));
        ExpectState(k, picture, objects);
    }
    EXPECT_FALSE(history.Redo(picture, objects));
    EXPECT_TRUE(history.RevertToFirst(picture, &objects));
    ExpectState(1, picture, objects);
    // Reverting does set the id: step 1 holds just object 1.
    EXPECT_EQ(objects.CurrentId, 1);
}

TEST(NUndoHistoryTest, ANewStepAfterUndoDropsTheLaterStepsWithTheirFiles)
{
    NUndoHistory history;
    NImage picture;
    EditObjectList objects;
    for (int k = 1; k <= 3; ++k)
    {
        MakeState(k, picture, objects);
        history.AddStep(picture, &objects);
    }
    const std::u16string second = history.StepPath(2), third = history.StepPath(3);
    ASSERT_TRUE(history.Undo(picture, objects));
    ASSERT_TRUE(history.Undo(picture, objects));
    MakeState(5, picture, objects);
    // Two undos leave step 1 current, so this becomes step 2 and the old steps 2 and 3 go. A null
    // object list is accepted.
    ASSERT_TRUE(history.AddStep(picture, nullptr));
    EXPECT_FALSE(Exists(third));
    EXPECT_EQ(history.Count(), 2u);
    EXPECT_EQ(history.Current(), 2u);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_TRUE(history.CanUndo());
    // A step whose file went away counts as missing.
    fs::remove(Utf16ToUtf8(history.StepPath(1)));
    EXPECT_FALSE(history.Undo(picture, objects));
    // A default-built picture is not valid and gives no step.
    NImage invalid;
    EXPECT_FALSE(history.AddStep(invalid, nullptr));
    (void)second;
}

TEST(NUndoHistoryTest, EveryFileIsRemovedWhenTheHistoryGoes)
{
    // Lives outside the block so that the files can be looked for after the history is destroyed.
    std::vector<std::u16string> paths;
    {
        NUndoHistory history;
        NImage picture(4, 4, 24, 0);
        for (int k = 0; k < 3; ++k)
            history.AddStep(picture, nullptr);
        for (uint32_t n = 1; n <= 3; ++n)
        {
            paths.push_back(history.StepPath(n));
            EXPECT_TRUE(Exists(paths.back()));
        }
        history.AddStep(picture, nullptr);
        const std::u16string fourth = history.StepPath(4);
        history.Clear();
        EXPECT_FALSE(Exists(fourth));
        EXPECT_EQ(history.GetStepCount(), 0u);
        // Clear starts the numbering again at 1. This file is made after Clear, so its removal is
        // left to the destructor.
        history.AddStep(picture, nullptr);
        paths.push_back(history.StepPath(1));
    }
    for (const auto& path : paths)
        EXPECT_FALSE(Exists(path));
}

} // namespace

#include "editor/TempImageStore.h"

namespace
{

TEST(TempImageStoreTest, APictureComesBackWithPaletteAndDpiAndTheFileGoesWithTheStore)
{
    NImage untouched(3, 3, 24, 0x123456);
    std::u16string path;
    {
        TempImageStore store;
        store.Reset();
        // With nothing saved yet, Load leaves the caller's picture as it was.
        store.Load(untouched);
        EXPECT_EQ(untouched.Row(0)[0], 0x12); // blue of 0x123456
        BYTE palette[768] = {};
        // The value wraps at 256: byte 100 gets 300 - 256 = 44.
        for (int i = 0; i < 768; ++i)
            palette[i] = static_cast<BYTE>(i * 3);
        NImage picture(5, 4, 8, 0, palette);
        picture.Row(2)[3] = 77;
        // Two different values, so swapped axes would be noticed.
        picture.dpiX = 300;
        picture.dpiY = 200;
        store.Save(picture);
        ASSERT_TRUE(store.Stored());
        path = store.Path();
        NImage loaded;
        store.Load(loaded);
        ASSERT_TRUE(loaded.valid);
        EXPECT_EQ(loaded.bitCount, 8);
        EXPECT_EQ(loaded.Row(2)[3], 77);
        EXPECT_EQ(loaded.dpiX, 300u);
        EXPECT_EQ(loaded.dpiY, 200u);
        EXPECT_EQ(std::memcmp(loaded.palette, picture.palette, sizeof(picture.palette)), 0);
        // A file cut short is not read.
        fs::resize_file(Utf16ToUtf8(path), 30);
        // Its width of 2 differs from the stored 5, so a load from the cut file would show.
        NImage cut(2, 2, 24, 0xFFFFFF);
        store.Load(cut);
        EXPECT_EQ(cut.width, 2);
    }
    EXPECT_FALSE(Exists(path));
}

} // namespace
