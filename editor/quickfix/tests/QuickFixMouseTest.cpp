// The quick-fix editor's mouse and keys with the pointer placed on the headless screen: the selection's
// drags and aspect ratios, the crop-size menu, the colour free selection, the free-selection cut and the
// arrow keys.
#include "editor/quickfix/tests/QuickFixSupport.h"

#include "platform/user/Clipboard.h"
#include "platform/user/Input.h"

#include <future>
#include <thread>

using namespace quickfixtest;

namespace
{
class QuickFixMouse : public QuickFixTest
{
protected:
    // The press is at left and top and the release at right and bottom, with no sorting, so a
    // rectangle given backwards makes a backwards drag.
    void SelectArea(RECT r)
    {
        Press(r.left, r.top);
        Drag(r.right, r.bottom);
        Release();
    }
};

// EqualRect wants addresses; taking references lets the tests pass rectangles written in place.
bool Same(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}
} // namespace

TEST_F(QuickFixMouse, ADragDrawsASelectionAndAnUnmovedPressLeavesNone)
{
    editor.SelectTool(kQuickFixSelect, false);
    SelectArea(RECT{50, 40, 150, 120});
    EXPECT_TRUE(Same(SelectionRect, RECT{50, 40, 150, 120}));
    EXPECT_GT(host.commandUpdates, 0);
    // Drawn backwards it is put in order at the release.
    SelectArea(RECT{250, 200, 210, 150});
    EXPECT_TRUE(Same(SelectionRect, RECT{210, 150, 250, 200}));
    // This press lies outside the old selection, so it starts a new one, and without a drag
    // nothing is left of either.
    Press(20, 250);
    Release();
    EXPECT_TRUE(IsRectEmpty(&SelectionRect));
}

TEST_F(QuickFixMouse, ATopLeftCornerDragKeepsThreeToTwoAndClampsAtTheTop)
{
    AppSettings.EditQuickFixToolsSelectAspectRatio = 2;
    editor.SelectTool(kQuickFixSelect, false);
    SelectionRect = RECT{100, 60, 250, 160};
    Press(101, 61);
    Drag(70, 40);
    const RECT& s = SelectionRect;
    EXPECT_EQ(s.left, 70);
    // Whole steps of three are counted first: a width of 180 gives 180 / 3 * 2 = 120. The same
    // order of division is needed here, or other widths would differ by a pixel.
    EXPECT_EQ(s.bottom - s.top, ((s.right - s.left) / 3) * 2);
    // From the right edge at 250 to 0 the ratio asks for 250 / 3 * 2 = 166 lines, but only 160 lie
    // above the bottom edge, so the top has to be limited to 0.
    Drag(0, 0);
    EXPECT_EQ(SelectionRect.left, 0);
    EXPECT_EQ(SelectionRect.top, 0);
    Release();
}

TEST_F(QuickFixMouse, APressNearThePictureCornerWithoutSelectionTakesTheTopLeftCorner)
{
    editor.SelectTool(kQuickFixSelect, false);
    // An empty selection sits at (0, 0), and a press within 10 pixels takes hold of its top left
    // corner. The result therefore starts at 0 and not at the pressed 5.
    Press(5, 5);
    Drag(60, 50);
    Release();
    EXPECT_TRUE(Same(SelectionRect, RECT{0, 0, 60, 50}));
}

TEST_F(QuickFixMouse, MovingTheSelectionStaysInsideThePicture)
{
    editor.SelectTool(kQuickFixSelect, false);
    SelectionRect = RECT{100, 100, 200, 150};
    Press(150, 120);
    Drag(170, 130);
    EXPECT_TRUE(Same(SelectionRect, RECT{120, 110, 220, 160}));
    // The pointer holds the selection 50 across and 20 down from its corner, so it would go to
    // (349, 279). It is pushed back whole to (300, 250) and keeps its 100 x 50 size.
    Drag(399, 299);
    EXPECT_TRUE(Same(SelectionRect, RECT{300, 250, 400, 300}));
    Release();
}

TEST_F(QuickFixMouse, AtZoomFourANewSelectionStartsOnTheZoomedPixelGrid)
{
    ZoomLevel = 4.0f;
    ImagePosition = POINT{-6, 0};
    editor.SelectTool(kQuickFixSelect, false);
    Press(101, 50);
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(MainHwnd, &cursor);
    // Picture column 26 would lie at client 26 * 4 - 6 = 98, which is off the grid of four. The
    // pointer itself is moved, so its position is read back from the screen.
    EXPECT_EQ(cursor.x % 4, 0);
    EXPECT_EQ(SelectionRect.left, 26);
    Release();
}

TEST_F(QuickFixMouse, CropSizesComeFromTheMenuAndADismissedMenuChangesNothing)
{
    editor.SelectTool(kQuickFixSelect, false);
    SelectArea(RECT{10, 10, 100, 100});
    ASSERT_NE(editor.SelectionButton(4), nullptr);
    // An answer of 0 stands for a menu closed without a choice.
    host.menuAnswer = 0;
    EXPECT_TRUE(editor.OnChildCommand(editor.SelectionButton(4)));
    EXPECT_TRUE(Same(SelectionRect, RECT{10, 10, 100, 100}));
    ASSERT_EQ(host.menusShown, 1);
    EXPECT_EQ(host.menuIds.front(), 50u);
    // Choice 70 asks for 491 x 340, more than the 400 x 300 picture holds, so the whole picture is
    // selected.
    host.menuAnswer = 70;
    editor.OnChildCommand(editor.SelectionButton(4));
    EXPECT_TRUE(Same(SelectionRect, RECT{0, 0, 400, 300}));
    // The Tools button shows the selection menu; its command goes to the main window.
    host.menuAnswer = 40063;
    EXPECT_TRUE(editor.OnChildCommand(editor.SelectionButton(3)));
    EXPECT_EQ(SentCommands().back(), 40063u);
    // A window that is none of the tool's buttons is reported as not handled.
    EXPECT_FALSE(editor.OnChildCommand(MainHwnd));
}

TEST_F(QuickFixMouse, TheColourFreeSelectionDropsPointsOfAnotherColour)
{
    Picture().FillRect(0, 0, 200, 300, RGB(200, 30, 30));
    Picture().FillRect(200, 0, 200, 300, RGB(30, 30, 200));
    editor.SelectTool(kQuickFixColorSelect, false);
    Press(50, 50);
    Drag(60, 50);
    Drag(70, 60);
    Drag(250, 60);
    Drag(260, 70);
    Drag(80, 80);
    const auto& points = editor.FreeSelection();
    // The press and the points (60, 50), (70, 60) and (80, 80) lie on red and are kept. Those at x
    // = 250 and 260 lie on blue and are dropped, without ending the selection.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points.back().x, 80);
    host.menuAnswer = 0;
    Release();
    EXPECT_TRUE(editor.FreeSelection().empty());
    EXPECT_EQ(editor.CurrentTool(), kQuickFixColorSelect);
}

TEST_F(QuickFixMouse, AFreeSelectionCutWhitensThePolygonOnceTheClipboardHasIt)
{
    ASSERT_TRUE(host.history.Init());
    editor.SelectTool(kQuickFixFreeSelect, false);
    // The menu appears at the release, so its answer, the cut command, has to be set before that.
    host.menuAnswer = 40052;
    Press(100, 100);
    Drag(200, 100);
    Drag(200, 200);
    Drag(100, 200);
    Release();
    EXPECT_EQ(editor.CurrentTool(), 0);
    EXPECT_EQ(PixelAt(150, 150), RGB(255, 255, 255));
    EXPECT_EQ(PixelAt(50, 50), RGB(40, 40, 40));
    EXPECT_EQ(PixelAt(250, 150), RGB(40, 40, 40));
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    const NImage& cut = editor.FreeSelectionPicture();
    // The polygon spans 100 pixels each way, and the cut picture is 10 larger in both directions.
    EXPECT_EQ(cut.width, 110);
    EXPECT_EQ(cut.height, 110);
    EXPECT_EQ(host.history.GetStepCount(), 2u);

    // With the clipboard held open by another thread nothing is whitened.
    Picture().Fill(RGB(40, 40, 40));
    std::promise<void> opened, done;
    std::thread holder(
        [&]
        {
            OpenClipboard(nullptr);
            opened.set_value();
            done.get_future().wait();
            CloseClipboard();
        });
    opened.get_future().wait();
    // The first cut ended the tool, so it must be selected again before the next polygon.
    editor.SelectTool(kQuickFixFreeSelect, false);
    Press(100, 100);
    Drag(200, 100);
    Drag(200, 200);
    Release();
    done.set_value();
    holder.join();
    // This point lies inside the triangle (100, 100), (200, 100), (200, 200), where a cut that
    // went ahead would have left white.
    EXPECT_EQ(PixelAt(180, 120), RGB(40, 40, 40));
}

TEST_F(QuickFixMouse, PixelizeOfANarrowFreeSelectionUsesABlockOfOne)
{
    editor.SelectTool(kQuickFixFreeSelect, false);
    ShowPicture(60, 60, 24, RGB(90, 90, 90));
    host.menuAnswer = 40959;
    Press(10, 10);
    Drag(50, 10);
    Drag(50, 50);
    Release();
    EXPECT_EQ(editor.CurrentTool(), 0);
    host.menuAnswer = 40955;
    // The first command ended the tool, so it is chosen again for the second one over the same
    // triangle.
    editor.SelectTool(kQuickFixFreeSelect, false);
    Press(10, 10);
    Drag(50, 10);
    Drag(50, 50);
    Release();
    // On a picture of one flat colour, averaging blocks of any size must give that colour back, so
    // another value means that pixels were read or written wrongly.
    EXPECT_EQ(PixelAt(30, 20), RGB(90, 90, 90));
}

TEST_F(QuickFixMouse, ArrowKeysMoveTheSelectionAndCtrlLeftPans)
{
    editor.SelectTool(kQuickFixSelect, false);
    SelectionRect = RECT{10, 10, 20, 20};
    editor.OnKeyDown(VK_RIGHT);
    EXPECT_TRUE(Same(SelectionRect, RECT{11, 10, 21, 20}));
    BYTE keys[256] = {};
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    editor.OnKeyDown(VK_DOWN);
    // With Shift the arrow moves only the bottom edge, so the selection grows by a line instead of
    // moving.
    EXPECT_TRUE(Same(SelectionRect, RECT{11, 10, 21, 21}));
    keys[VK_SHIFT] = 0;
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    editor.OnKeyDown(VK_LEFT);
    // Control is let go before the checks, so that it doesn't stay held for later tests.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(Same(SelectionRect, RECT{11, 10, 21, 21}));
    EXPECT_EQ(host.panX, 20);
}

TEST_F(QuickFixMouse, WithoutAToolADragPansAPannablePicture)
{
    CanPanHorizontally = 1;
    editor.SelectTool(0, false);
    Press(100, 100);
    // The mouse is captured from the press to the release, and the pan is the distance dragged:
    // 130 - 100 = 30 and 90 - 100 = -10.
    EXPECT_TRUE(editor.Captured());
    Drag(130, 90);
    Release();
    EXPECT_FALSE(editor.Captured());
    EXPECT_EQ(host.panX, 30);
    EXPECT_EQ(host.panY, -10);
}
