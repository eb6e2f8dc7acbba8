// The red-eye correction and the red-eye tools' result window.
#include "editor/quickfix/RedEyeCorrect.h"
#include "editor/quickfix/tests/QuickFixSupport.h"

using namespace quickfixtest;

namespace
{
class RedEye : public QuickFixTest
{
};

BYTE* PixelOf(NImage& picture, int x, int y)
{
    // Rows lie bottom up, so y counted from the top is turned round: in a picture 21 high, y = 0
    // is row 20. The bytes of a pixel are blue, green, red and, with 32 bits, alpha.
    return picture.Row(picture.height - 1 - y) + x * (picture.bitCount / 8);
}
} // namespace

TEST_F(RedEye, TheCentreTakesTheMeanOfGreenAndBlueAndTheOutsideStays)
{
    for (int bits : {24, 32})
    {
        NImage eye(21, 21, bits, RGB(200, 60, 40));
        // Channel 4 is the alpha byte at offset 3; an unusual value shows that the correction
        // leaves it alone.
        if (bits == 32)
            eye.FillChannel(4, 99);
        ASSERT_TRUE(RedEyeCorrect(eye));
        const BYTE* centre = PixelOf(eye, 10, 10);
        EXPECT_EQ(centre[0], 40);
        EXPECT_EQ(centre[1], 60);
        // The mean of green 60 and blue 40 is 50, which replaces the red of 200.
        EXPECT_EQ(centre[2], 50);
        const BYTE* corner = PixelOf(eye, 0, 0);
        EXPECT_EQ(corner[2], 200);
        EXPECT_EQ(corner[1], 60);
        if (bits == 32)
        {
            EXPECT_EQ(centre[3], 99);
            EXPECT_EQ(corner[3], 99);
        }
        // Towards the border the red comes back.
        EXPECT_GT(PixelOf(eye, 10, 1)[2], 150);
    }
}

TEST_F(RedEye, OnePixelHighOrWideSelectionsAndBadPicturesAreSafe)
{
    // Half of one pixel is 0 in whole numbers, so these sizes would expose a division by the half
    // width or height.
    for (SIZE size : {SIZE{30, 1}, SIZE{1, 30}, SIZE{1, 1}})
    {
        NImage eye(size.cx, size.cy, 24, RGB(200, 60, 40));
        EXPECT_TRUE(RedEyeCorrect(eye));
        EXPECT_LE(PixelOf(eye, size.cx / 2, size.cy / 2)[2], 200);
    }
    NImage empty;
    EXPECT_FALSE(RedEyeCorrect(empty));
    BYTE palette[768];
    for (int i = 0; i < 256; ++i)
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<BYTE>(i);
    NImage grey(10, 10, 8, 0, palette);
    // Makes sure that the refusal below is due to the 8-bit depth.
    ASSERT_EQ(grey.bitCount, 8);
    EXPECT_FALSE(RedEyeCorrect(grey));
}

TEST_F(RedEye, TheResultWindowSitsRightOfTheSelectionAtLeast60By40)
{
    struct Case
    {
        RECT selection;
        SIZE window;
    };
    // A selection of 70 by 50 keeps its size, while 50 by 30 is raised to 60 by 40. The left edge
    // is offset by the window's width and not the selection's: 100 + 60 + 1 = 161 in the second
    // case.
    for (const Case c : {Case{{100, 100, 170, 150}, {70, 50}}, Case{{100, 100, 150, 130}, {60, 40}}})
    {
        editor.SelectTool(kQuickFixManualRedEye, false);
        // Set after entering the tool, which raises the zoom to 2.5; at 1.0 the window has the
        // selection's own size.
        ZoomLevel = 1.0f;
        Press(c.selection.left, c.selection.top);
        Drag(c.selection.right, c.selection.bottom);
        Release();
        HWND result = editor.RedEyeResultWindow();
        ASSERT_NE(result, nullptr);
        RECT r{};
        GetWindowRect(result, &r);
        EXPECT_EQ(r.right - r.left, c.window.cx);
        EXPECT_EQ(r.bottom - r.top, c.window.cy);
        EXPECT_EQ(r.left, c.selection.left + c.window.cx + 1);
        EXPECT_EQ(r.top, c.selection.top);
        UpdateWindow(result);
        editor.SelectTool(0, false);
        EXPECT_EQ(editor.RedEyeResultWindow(), nullptr);
    }
}

TEST_F(RedEye, ApplyOfTheAutomaticToolCorrectsTheSelectionToo)
{
    ASSERT_TRUE(host.history.Init());
    Picture().Fill(RGB(200, 60, 40));
    editor.SelectTool(kQuickFixRedEye, false);
    Press(100, 100);
    // A square of 21 pixels puts its middle at 110, where the red becomes (60 + 40) / 2 = 50.
    Drag(121, 121);
    Release();
    ASSERT_NE(editor.ApplyButton(), nullptr);
    EXPECT_TRUE(editor.OnChildCommand(editor.ApplyButton()));
    EXPECT_EQ(PixelAt(110, 110), RGB(50, 60, 40));
    EXPECT_EQ(PixelAt(90, 90), RGB(200, 60, 40));
    EXPECT_EQ(editor.CurrentTool(), 0);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
}
