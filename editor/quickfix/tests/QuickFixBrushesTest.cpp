// The clone stamp, the eraser and the effect pen on pictures drawn in memory.
#include "editor/quickfix/tests/QuickFixSupport.h"

#include "base/AppServices.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/Input.h"

#include <cstring>
#include <filesystem>

using namespace quickfixtest;

namespace
{
class QuickFixBrushes : public QuickFixTest
{
protected:
    // SetKeyboardState replaces the whole table of 256 keys, so each call also marks all other
    // keys as up. The high bit, 0x80, is the one that means "down".
    void HoldShift(bool down)
    {
        BYTE keys[256] = {};
        keys[VK_SHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }
    void TearDown() override
    {
        // Shift is let go here too, because a failed ASSERT leaves a test before its own release
        // and the next test would start with the key held.
        HoldShift(false);
        QuickFixTest::TearDown();
    }
    // The clone mask in "Masks" beside the test program: a 20 x 20 square of full weight.
    static std::filesystem::path MaskFolder()
    {
        const NString folder = ProgramFolderFromModulePath();
        return std::filesystem::path(std::u16string(static_cast<const WCHAR*>(folder))) / "Masks";
    }
    static void WriteCloneMask()
    {
        RegisterBuiltInFormats();
        std::filesystem::create_directories(MaskFolder());
        NImage mask(20, 20, 24, RGB(255, 255, 255));
        const std::u16string path = (MaskFolder() / "clone.png").u16string();
        // A failed ASSERT returns from this helper but not from the calling test, which therefore
        // checks that the mask is valid for itself.
        ASSERT_EQ(SaveImageFile(&mask, path.c_str(), kFileTypePNG, nullptr), kImageFileNoError);
    }
    static void RemoveCloneMask() { std::filesystem::remove_all(MaskFolder()); }
};
} // namespace

TEST_F(QuickFixBrushes, TheCloneCopiesFromTheSourceAtTheOffsetOfTheFirstPlainPress)
{
    // The folder is cleared first because a run that stopped halfway can leave a mask behind.
    // Without the mask the tool can still be selected, but a dab is refused.
    RemoveCloneMask();
    editor.SelectTool(kQuickFixClone, false);
    EXPECT_FALSE(editor.CloneMask().valid);
    EXPECT_FALSE(editor.CloneDab(POINT{100, 100}));

    WriteCloneMask();
    AppSettings.EditQuickFixToolsCloneSize = 20;
    Picture().FillRect(0, 0, 200, 300, RGB(220, 0, 0));
    Picture().FillRect(200, 0, 200, 300, RGB(0, 0, 220));
    ASSERT_TRUE(host.history.Init());
    // The mask is picked up when the tool is selected, so the tool is selected again after the
    // file and the size are in place.
    editor.SelectTool(kQuickFixClone, false);
    ASSERT_TRUE(editor.CloneMask().valid);
    EXPECT_EQ(editor.CloneMask().width, 20);
    // A press with Shift marks the source at (150, 150) and sets no offset yet.
    HoldShift(true);
    Press(150, 150);
    Release();
    HoldShift(false);
    EXPECT_TRUE(editor.CloneSourceSet());
    EXPECT_FALSE(editor.CloneOffsetSet());
    // The first plain press fixes the offset as source minus press: 150 - 250 = -100 across and 0
    // down.
    Press(250, 150);
    EXPECT_TRUE(editor.CloneOffsetSet());
    EXPECT_EQ(editor.CloneOffset().x, -100);
    EXPECT_EQ(editor.CloneOffset().y, 0);
    for (int x = 252; x <= 300; x += 4)
        Drag(x, 150);
    Release();
    EXPECT_EQ(PixelAt(280, 150), RGB(220, 0, 0));
    EXPECT_EQ(PixelAt(280, 180), RGB(0, 0, 220));
    EXPECT_TRUE(host.history.CanUndo());
    RemoveCloneMask();
}

TEST_F(QuickFixBrushes, TheEraserPaintsItsColourOn24BitsAndClearsAlphaOn32)
{
    for (int bits : {24, 32})
    {
        ShowPicture(200, 100, bits, RGB(20, 20, 20));
        if (bits == 32)
            Picture().FillChannel(4, 255);
        AppSettings.EditQuickFixToolsEraserSize = 15;
        AppSettings.EditQuickFixToolsEraserColor = 0xFFFFFF;
        editor.SelectTool(kQuickFixEraser, false);
        Press(20, 50);
        Drag(100, 50);
        Drag(180, 50);
        // The press and the two drags each add a point; the release draws the stroke, empties the
        // list and keeps the tool.
        EXPECT_EQ(editor.EraserStroke().size(), 3u);
        Release();
        EXPECT_TRUE(editor.EraserStroke().empty());
        EXPECT_EQ(editor.CurrentTool(), kQuickFixEraser);
        // Rows are stored from the bottom, so both lines are turned round: one runs along the
        // stroke at y = 50, the other 40 lines above it.
        const BYTE* row = Picture().Row(Picture().height - 1 - 50);
        const BYTE* outside = Picture().Row(Picture().height - 1 - 10);
        if (bits == 24)
        {
            EXPECT_EQ(PixelAt(100, 50), RGB(255, 255, 255));
            // A size of 15 reaches about 7 pixels to each side, so a point 6 below the centre line
            // is erased and one 10 below is not.
            EXPECT_EQ(PixelAt(100, 56), RGB(255, 255, 255));
            EXPECT_EQ(PixelAt(100, 60), RGB(20, 20, 20));
        }
        else
        {
            EXPECT_EQ(row[100 * 4 + 3], 0);
            EXPECT_EQ(outside[100 * 4 + 3], 255);
        }
    }
}

TEST_F(QuickFixBrushes, ThePenAtHalfOpacityBlendsAt127AndSoftensItsBorder)
{
    ShowPicture(120, 80, 24, RGB(0, 0, 0));
    AppSettings.EditQuickFixToolsBlurPenEffect = 10; // Invert: black becomes white
    AppSettings.EditQuickFixToolsBlurPenOpacity = 50;
    AppSettings.EditQuickFixToolsBlurPenSize = 20;
    editor.SelectTool(kQuickFixBlurPen, false);
    ASSERT_TRUE(editor.BlurPenImage().valid);
    // The effect is already applied to the whole pen picture when the tool is selected; the stroke
    // then only blends it in.
    EXPECT_EQ(GetPixel(editor.BlurPenImage().dc, 5, 5), RGB(255, 255, 255));
    Press(20, 40);
    Drag(100, 40);
    Release();
    // Half of 255 is 127.5, cut to 127, and white blended over black at that weight gives the same
    // level.
    EXPECT_EQ(PixelAt(60, 40), RGB(127, 127, 127));
    EXPECT_EQ(PixelAt(60, 10), RGB(0, 0, 0));
    // The border row is a mix of the stroke and the black around it.
    int softened = 0;
    for (int y = 25; y <= 35; ++y)
    {
        const int level = GetRValue(PixelAt(60, y));
        softened += level > 0 && level < 127;
    }
    EXPECT_GE(softened, 1);
}

TEST_F(QuickFixBrushes, APenEffectOutsideTheTableLeavesThePenPictureAsACopy)
{
    // Number 40 has no table entry, so no effect runs, but the pen picture must still be valid for
    // the stroke to use.
    AppSettings.EditQuickFixToolsBlurPenEffect = 40;
    editor.SelectTool(kQuickFixBlurPen, false);
    ASSERT_TRUE(editor.BlurPenImage().valid);
    EXPECT_TRUE(editor.BlurPenImage().IsIdentical(Picture()));
}

TEST_F(QuickFixBrushes, AStrokeBegunWithShiftOnAnEmptyHistoryCanBeUndone)
{
    ASSERT_TRUE(host.history.Init());
    editor.SelectTool(kQuickFixEraser, false);
    // Shift stays down for the whole stroke. Undo must still bring back the grey of 40, so the
    // state before the stroke has to be recorded in spite of the key.
    HoldShift(true);
    Press(20, 50);
    Drag(100, 50);
    Release();
    HoldShift(false);
    EXPECT_EQ(PixelAt(60, 50), RGB(255, 255, 255));
    ASSERT_TRUE(host.history.CanUndo());
    ASSERT_TRUE(host.history.Undo(Picture(), host.objects));
    EXPECT_EQ(PixelAt(60, 50), RGB(40, 40, 40));
}

TEST_F(QuickFixBrushes, OnePointStrokesAndOnePixelPicturesChangeNothingButStillRecord)
{
    ASSERT_TRUE(host.history.Init());
    ShowPicture(1, 1, 24, RGB(40, 40, 40));
    for (int tool : {kQuickFixEraser, kQuickFixBlurPen, kQuickFixClone})
    {
        editor.SelectTool(tool, false);
        Press(0, 0);
        Release();
        EXPECT_EQ(PixelAt(0, 0), RGB(40, 40, 40)) << tool;
        EXPECT_EQ(editor.CurrentTool(), tool);
    }
    // Although the pixel never changes, the strokes leave history steps behind.
    EXPECT_GE(host.history.GetStepCount(), 2u);
}

// Every byte alike, alpha too (IsIdentical compares 24-bit pictures only).
bool SameBytes(const NImage& a, const NImage& b)
{
    // The shapes must agree before any row is read, since the byte count below is taken from the
    // first picture and used on both.
    if (a.width != b.width || a.height != b.height || a.bitCount != b.bitCount)
        return false;
    // The length covers pixels only, 120 * 32 / 8 = 480 bytes for a 32-bit row of 120, so padding
    // at the end of a row can't cause a difference.
    for (int r = 0; r < a.height; ++r)
        if (std::memcmp(a.Row(r), b.Row(r), static_cast<size_t>(a.width) * a.bitCount / 8) != 0)
            return false;
    return true;
}

TEST_F(QuickFixBrushes, WithoutTheVisionLibraryTheRepairToolsChangeNothing)
{
    ASSERT_TRUE(host.history.Init());
    ShowPicture(120, 80, 32, RGB(40, 40, 40));
    // An alpha of 200 is neither clear nor opaque, so a tool that resets alpha in either direction
    // is noticed.
    Picture().FillChannel(4, 200);
    NImage start;
    start.CopyFrom(Picture());
    for (int tool : {kQuickFixRepairMarker, kQuickFixRepairLasso, kQuickFixTextLasso})
    {
        editor.SelectTool(tool, false);
        Press(20, 20);
        Drag(60, 20);
        Drag(60, 60);
        Release();
        EXPECT_EQ(editor.CurrentTool(), tool);
        EXPECT_TRUE(SameBytes(Picture(), start)) << tool;
    }
    // The automatic repair has no stroke to wait for and ends with no tool selected, whereas the
    // three drawn ones stay selected.
    editor.SelectTool(kQuickFixRepairAutomatic, true);
    EXPECT_EQ(editor.CurrentTool(), 0);
    EXPECT_TRUE(SameBytes(Picture(), start));
}

namespace
{
// The dialog function receives nothing but the dialog's structure, so the test hands it the path
// through this variable.
std::u16string g_backgroundPath;
// Answers the open dialog without showing it, by writing the path and its terminating zero into
// the caller's buffer. If both don't fit it returns FALSE, as a cancelled dialog does, and writes
// nothing.
BOOL AnswerOpenDialog(OPENFILENAMEW* dialog)
{
    if (g_backgroundPath.size() + 1 > dialog->nMaxFile)
        return FALSE;
    std::copy(g_backgroundPath.begin(), g_backgroundPath.end(), dialog->lpstrFile);
    dialog->lpstrFile[g_backgroundPath.size()] = 0;
    return TRUE;
}
} // namespace

TEST_F(QuickFixBrushes, AFinishOnANewBackgroundMakesThePiecesObjectsOverIt)
{
    RegisterBuiltInFormats();
    struct Case
    {
        SIZE background;
        SIZE result;
    };
    // The picture is 160 x 120. A background of 80 x 60 is smaller both ways and the result takes
    // the picture's size; one of 80 x 130 is taller than the picture and the result keeps the
    // background's size.
    for (const Case c : {Case{{80, 60}, {160, 120}}, Case{{80, 130}, {80, 130}}})
    {
        ASSERT_TRUE(host.history.Init());
        // Objects are cleared on each pass, so the count of one below belongs to this pass alone.
        host.objects.Clear();
        ShowPicture(160, 120, 24, RGB(30, 90, 200));
        NImage background(c.background.cx, c.background.cy, 24, RGB(0, 200, 0));
        // The file goes beside the program and not into "Masks", which other tests remove.
        g_backgroundPath = (MaskFolder().parent_path() / "background.png").u16string();
        ASSERT_EQ(SaveImageFile(&background, g_backgroundPath.c_str(), kFileTypePNG, nullptr),
                  kImageFileNoError);
        // The runner must be in place before command 1054, which asks for the background file.
        editor.SetOpenDialogRunner(AnswerOpenDialog);
        editor.SelectTool(kQuickFixCutOut, false);
        Press(20, 20);
        Drag(60, 20);
        Drag(60, 60);
        Drag(20, 60);
        Drag(20, 30);
        Release();
        ASSERT_TRUE(editor.CutOutCommand(1054));
        EXPECT_EQ(Picture().width, c.result.cx);
        EXPECT_EQ(Picture().height, c.result.cy);
        EXPECT_EQ(host.objects.Count(), 1u);
        EXPECT_EQ(host.mainTab, 2);
        EXPECT_EQ(editor.CurrentTool(), 0);
        std::filesystem::remove(std::filesystem::path(g_backgroundPath));
    }
}
