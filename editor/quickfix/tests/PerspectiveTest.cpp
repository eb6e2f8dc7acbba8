// The perspective tool: grabber drags, the preview, the final warp with mirror and background, and
// leaving without it.
#include "editor/quickfix/QuickFixOptionPanels.h"
#include "editor/quickfix/tests/QuickFixSupport.h"

using namespace quickfixtest;

namespace
{
class Perspective : public QuickFixTest
{
protected:
    // The tool is entered at zoom 0.5, but the zoom and the origin are set afterwards, so that one
    // picture pixel is one client pixel from then on. Tests that place the mouse reckon their
    // client points from this state, or from an ImagePosition they set later.
    void Enter(int w, int h)
    {
        ShowPicture(w, h, 24, RGB(200, 100, 50));
        ZoomLevel = 0.5f;
        editor.SelectTool(kQuickFixPerspective, false);
        ZoomLevel = 1.0f;
        ImagePosition = POINT{0, 0};
    }
};
} // namespace

TEST_F(Perspective, AFinalWarpOfTheCornersGivesTheirBoxAndAMirrorBelowDoublesTheHeight)
{
    Enter(300, 200);
    ASSERT_TRUE(host.history.Init());
    // Corners are numbered 0 top left, 1 top right, 2 bottom left and 3 bottom right. Moving both
    // left corners to x = 100 leaves a box from 100 to 300, hence the width of 200.
    editor.PerspectiveCorner(0) = POINT{100, 0};
    editor.PerspectiveCorner(2) = POINT{100, 200};
    ASSERT_TRUE(editor.ApplyPerspective(true));
    EXPECT_EQ(editor.PerspectivePreview().width, 200);
    AppSettings.EditQuickFixToolsPerspectiveMirrorEffect = 1;
    // Direction 3 puts the mirror image below the picture, so the 200 lines become 400 and the
    // width stays.
    AppSettings.EditQuickFixToolsPerspectiveMirrorEffectDirection = 3;
    AppSettings.EditQuickFixToolsPerspectiveMirrorEffectFade = 1;
    ASSERT_TRUE(editor.FinalizePerspective());
    EXPECT_EQ(Picture().width, 200);
    EXPECT_EQ(Picture().height, 400);
    // The reflection fades away from the picture's edge.
    const BYTE near = Picture().Row(Picture().height - 1 - 205)[3];
    const BYTE far = Picture().Row(Picture().height - 1 - 395)[3];
    EXPECT_GT(near, far);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
    editor.SelectTool(0, false);
    EXPECT_EQ(Picture().height, 400) << "finalized: nothing is put back";
}

TEST_F(Perspective, AColouredBackgroundFillsOutsideTheQuadrilateral)
{
    Enter(300, 200);
    AppSettings.EditQuickFixToolsPerspectiveBackgroundType = 1;
    AppSettings.EditQuickFixToolsPerspectiveBackgroundColor = RGB(0, 255, 0);
    // The left edge now runs from (150, 0) to (0, 200). Point (1, 1) falls outside it and takes
    // the background, while (250, 150) stays inside and keeps the picture's colour.
    editor.PerspectiveCorner(0) = POINT{150, 0};
    ASSERT_TRUE(editor.ApplyPerspective(true));
    const NImage& preview = editor.PerspectivePreview();
    EXPECT_EQ(preview.bitCount, 24);
    EXPECT_EQ(GetPixel(preview.dc, 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(preview.dc, 250, 150), RGB(200, 100, 50));
}

TEST_F(Perspective, TheLeftGrabberMovesTheLeftCornersWithTheirCoupledHeights)
{
    Enter(300, 200);
    // With the origin at (50, 50) the 300 x 200 picture covers client x 50 to 350 and y 50 to 250,
    // so its left edge is at 50 and its mid-height at 150. The overlay is drawn for this position
    // before the grabber is tested.
    ImagePosition = POINT{50, 50};
    HDC dc = GetDC(MainHwnd);
    editor.DrawOverlay(dc);
    ReleaseDC(MainHwnd, dc);
    // The left grabber lies left of the box's left edge, at mid-height.
    ASSERT_TRUE(editor.HitPerspectiveGrabber(POINT{44, 150}));
    // The pointer travels 40 pixels in all, so both left corners end at x = 40. Each also moves 4
    // pixels towards the middle, a tenth of the way across: 0 becomes 4 and 200 becomes 196. The
    // right side stays at 300, which leaves a preview 260 wide.
    Press(44, 150);
    Drag(64, 150);
    Drag(84, 150);
    Release();
    EXPECT_EQ(editor.PerspectiveCorner(0).x, 40);
    EXPECT_EQ(editor.PerspectiveCorner(0).y, 4);
    EXPECT_EQ(editor.PerspectiveCorner(2).x, 40);
    EXPECT_EQ(editor.PerspectiveCorner(2).y, 196);
    EXPECT_EQ(editor.PerspectiveCorner(1).x, 300);
    EXPECT_EQ(editor.PerspectivePreview().width, 260);
    POINT corner{};
    int index = -1;
    // Client (345, 245) is picture point (295, 195), five pixels from corner 3 at (300, 200).
    // Client (150, 100) is (100, 50), far from all four corners.
    EXPECT_TRUE(editor.HitPerspectiveCorner(POINT{345, 245}, corner, index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(editor.HitPerspectiveCorner(POINT{150, 100}, corner, index));
}

TEST_F(Perspective, LeavingWithoutFinalizeRestoresTheFullPicture)
{
    ShowPicture(1500, 1000, 24, RGB(10, 20, 30));
    // Colouring just the upper left quarter makes a restored picture that is flipped, shifted or
    // left at the reduced size differ from the start.
    Picture().FillRect(0, 0, 750, 500, RGB(200, 0, 0));
    // The copy must be taken before the tool is selected, because entering it shrinks the shown
    // picture from 1500 to 1200 wide.
    NImage start;
    start.CopyFrom(Picture());
    editor.SelectTool(kQuickFixPerspective, false);
    EXPECT_EQ(Picture().width, 1200);
    editor.PerspectiveCorner(0) = POINT{300, 100};
    editor.ApplyPerspective(true);
    editor.SelectTool(kQuickFixSelect, false);
    EXPECT_TRUE(Picture().IsIdentical(start));
}

TEST_F(Perspective, ThePanelChoosesTheBackgroundAndTheMirrorAndFinalizes)
{
    ASSERT_TRUE(host.history.Init());
    Enter(300, 200);
    ASSERT_NE(editor.OptionsPanel(), nullptr);
    HWND panel = editor.OptionsPanel()->GetHwnd();
    ASSERT_NE(panel, nullptr);
    // Control 1047 waits for the coloured background and 1066 for the mirror; each is enabled by
    // the matching click below.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, 1047)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, 1066)));
    const auto click = [&](int id)
    {
        HWND control = GetDlgItem(panel, id);
        // Sending WM_COMMAND straight to the panel doesn't toggle a check box as a real click
        // would, so 1036 is checked by hand before the panel is told.
        if (id == 1036)
            CheckDlgButton(panel, id, BST_CHECKED);
        SendMessageW(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    };
    click(1009);
    EXPECT_EQ(AppSettings.EditQuickFixToolsPerspectiveBackgroundType, 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(panel, 1047)));
    EXPECT_EQ(IsDlgButtonChecked(panel, 1008), static_cast<UINT>(BST_UNCHECKED));
    click(1036);
    EXPECT_EQ(AppSettings.EditQuickFixToolsPerspectiveMirrorEffect, 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(panel, 1066)));
    editor.PerspectiveCorner(1) = POINT{200, 0};
    click(1051);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
    EXPECT_EQ(Picture().bitCount, 24);
    // Messages are pumped before the list of sent commands is read.
    Pump();
    ASSERT_FALSE(SentCommands().empty());
    EXPECT_EQ(SentCommands().back(), 40347u);
}
