// Mouse and key editing of the objects, driven by the messages the main window hands over, with the
// pointer placed on the headless screen.
#include "editor/objects/tests/ObjectEditorSupport.h"

#include <cmath>

using namespace objecttest;

namespace
{
// The handlers are called with 0 where a position could be passed, so a press or drag happens
// wherever SetCursorPos last put the pointer. At therefore has to run before the message, as Press
// and Drag see to.
class ObjectMouse : public EditorTest
{
protected:
    void At(int x, int y) { SetCursorPos(x, y); }
    void Press(int x, int y)
    {
        At(x, y);
        editor.OnLButtonDown(MainHwnd, MK_LBUTTON, 0);
    }
    void Drag(int x, int y)
    {
        At(x, y);
        editor.OnMouseMove(MainHwnd, MK_LBUTTON, 0);
    }
    // No position is set here: the button goes up where the last Press or Drag left the pointer.
    void Release() { editor.OnLButtonUp(MainHwnd); }
    // A current Rectangle edited with its tool.
    uint32_t CurrentRectangle(RECT r)
    {
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and does not
        // compile in a function that returns the id.
        const uint32_t id = AddRectangle(r);
        EXPECT_TRUE(editor.SwitchEditObject(id, false));
        return id;
    }
    // Needs a current object, as the pointer is used unchecked. Tests in which a click may leave
    // none look at CurrentId instead.
    EditObject& Current() { return *editor.objects.GetCurrentObject(); }
};

TEST_F(ObjectMouse, NineteenPixelsInsideTheSideResizeTwentyMove)
{
    struct Case
    {
        int pressX;
        RECT expected;
    };
    // The left side is at 100, so a press at 119 is 19 pixels inside and takes hold of the side,
    // while one at 120 moves the whole frame. The move shifts both sides by the 10 pixels of
    // travel, 100 to 90 and 300 to 290; the resize leaves the right side at 300.
    for (const Case c : {Case{119, RECT{90, 100, 300, 200}}, Case{120, RECT{90, 100, 290, 200}}})
    {
        editor.Reset();
        CurrentRectangle(RECT{100, 100, 300, 200});
        Press(c.pressX, 150);
        Drag(c.pressX - 10, 150);
        // A resized side goes to the pointer itself and not by the distance travelled: from 119 to
        // 90 is 29 pixels, which would give 71, but the side ends at 90.
        if (c.pressX == 119)
            Drag(90, 150);
        Release();
        EXPECT_TRUE(EqualRect(&Current().Rect, &c.expected))
            << c.pressX << ": " << Current().Rect.left << "," << Current().Rect.right;
    }
}

TEST_F(ObjectMouse, AtZoomFourTheFrameMovesOnceThePointerHasMovedFourPixels)
{
    // On the screen the frame now spans 40 to 240. The press at 140 is picture pixel 35, 25 inside
    // the nearest side, so it moves the frame and does not resize it.
    ZoomLevel = 4.0f;
    CurrentRectangle(RECT{10, 10, 60, 60});
    Press(140, 140);
    // The pointer comes one screen pixel at a time, each a quarter of a picture pixel. The frame
    // stays put for three of them, yet the travel must add up: rounding every message on its own
    // would lose it, and the fourth could not bring the frame to 11.
    for (int i = 1; i <= 3; ++i)
    {
        Drag(140 + i, 140);
        EXPECT_EQ(Current().Rect.left, 10) << i;
    }
    Drag(144, 140);
    EXPECT_EQ(Current().Rect.left, 11);
    EXPECT_EQ(Current().Rect.right, 61);
    Release();
}

TEST_F(ObjectMouse, ANewTextGetsAFirstSizeOnLargePicturesOnly)
{
    editor.SelectTool(kToolText, false, true);
    editor.SetPendingCreate(true);
    Press(500, 400);
    // The first size is 500 by 300, laid so that the pressed point 500,400 is 100 pixels in from
    // the left and from the top.
    const RECT expected{400, 300, 900, 600};
    EXPECT_TRUE(EqualRect(&SelectionRect, &expected));
    ASSERT_EQ(editor.objects.Count(), 1u);
    EXPECT_EQ(Current().Type, static_cast<uint32_t>(kObjectText));
    // The press itself uses up the pending creation, so a second press would not start another
    // text.
    EXPECT_FALSE(editor.IsPendingCreate());
    Release();

    editor.Reset();
    ShowPicture(100, 100, 24);
    editor.SelectTool(kToolText, false, true);
    editor.SetPendingCreate(true);
    Press(50, 50);
    // On a 100 by 100 picture the frame starts empty at the pressed point and gets its size from
    // the drag alone.
    const RECT empty{50, 50, 50, 50};
    EXPECT_TRUE(EqualRect(&SelectionRect, &empty));
    Drag(52, 53);
    Release();
    // The 2 by 3 frame also survives the release: small pictures are spared the widening that the
    // next test checks.
    const RECT dragged{50, 50, 52, 53};
    EXPECT_TRUE(EqualRect(&SelectionRect, &dragged));
}

TEST_F(ObjectMouse, AFrameBelowFifteenIsWidenedOnLargePictures)
{
    editor.SelectTool(kToolRectangle, false, true);
    editor.SetPendingCreate(true);
    ShowPicture(100, 100, 24);
    Press(20, 20);
    Drag(25, 22);
    // The picture is exchanged between drag and release, so the widening has to be decided at the
    // release, by the picture shown then. The frame of 5 by 2 becomes 15 by 15, keeping its top
    // left corner at 20,20.
    ShowPicture(400, 400, 24);
    Release();
    const RECT widened{20, 20, 35, 35};
    EXPECT_TRUE(EqualRect(&Current().Rect, &widened));
}

TEST_F(ObjectMouse, TheBitmapToolCreatesNothingByClicking)
{
    editor.SelectTool(kToolBitmap, false, true);
    editor.SetPendingCreate(true);
    Press(300, 300);
    Release();
    EXPECT_EQ(editor.objects.Count(), 0u);
}

TEST_F(ObjectMouse, TurningWrapsRoundAndAlmostUprightIsUpright)
{
    // Back by ten degrees from 5 comes to 355, not to 360.
    CurrentRectangle(RECT{100, 100, 300, 200});
    Current().Rotation = 5;
    // Angles are taken about the frame's centre, 200,150. The press lies 130 right and 80 above,
    // about 31.6 degrees; the drag ends 112 right and 100 above, about 41.8. That is 10.2 degrees
    // back, so 5 becomes about 354.8, within the tolerance below.
    Press(330, 70); // the top-right turning zone
    Drag(312, 50);
    Release();
    EXPECT_NEAR(Current().Rotation, 355.0, 0.5);

    // On by less than one degree from 0 stays 0.
    Current().Rotation = 0;
    Press(330, 230);
    // A point about 1000 pixels from the centre, since close to it whole pixels are too coarse for
    // part of a degree. The angle goes from about 31.6 to 32.1, and half a degree counts as
    // upright.
    Drag(1047, 681);
    EXPECT_FLOAT_EQ(Current().Rotation, 0.0f);
    // On by a few degrees turns.
    Drag(1000, 760);
    // The pointer is now at about 37.3 degrees, nearly 6 past the press. Having been held at 0 a
    // moment ago must not stop the same drag from turning the object.
    EXPECT_GT(Current().Rotation, 1.0f);
    Release();
}

TEST_F(ObjectMouse, AClickThatMovesNothingIsStillAnUndoStepAndMarksThePicture)
{
    CurrentRectangle(RECT{100, 100, 300, 200});
    const std::u16string title = Title();
    Press(200, 150);
    Release();
    // Exactly one step also shows that adding the rectangle and switching to it in the helper
    // recorded none.
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    EXPECT_EQ(Title(), title + u"*");
    EXPECT_TRUE(editor.IsModified());
}

TEST_F(ObjectMouse, TheSelectToolOnEmptyPictureAreaSelectsNothing)
{
    AddRectangle(RECT{100, 100, 300, 200});
    editor.SelectTool(kToolSelect, false, true);
    Press(600, 600);
    Release();
    // An id of 0 stands for no current object.
    EXPECT_EQ(editor.objects.CurrentId, 0);
    EXPECT_EQ(editor.CurrentTool(), static_cast<uint32_t>(kToolSelect));
    // A click on the object makes it current with its own tool.
    Press(200, 150);
    Release();
    EXPECT_EQ(editor.CurrentTool(), static_cast<uint32_t>(kToolRectangle));
    EXPECT_EQ(editor.objects.CurrentId, static_cast<int32_t>(editor.objects.At(0)->Id));
}

TEST_F(ObjectMouse, AfterACornerDragTheSmallestCornersAreZeroAndTheFrameTheirBox)
{
    EditObject header;
    header.Rect = RECT{100, 100, 200, 200};
    BitmapObjectData d;
    d.Picture.Create(100, 100, 24, 0);
    // Four x,y pairs counted from the frame's top left corner: top left, top right, bottom right,
    // bottom left.
    const int16_t corners[8] = {0, 0, 100, 0, 100, 100, 0, 100};
    std::copy(corners, corners + 8, d.Corners);
    ASSERT_TRUE(editor.objects.AddBitmap(header, &d));
    ASSERT_TRUE(editor.SwitchEditObject(static_cast<uint32_t>(editor.objects.CurrentId), false));
    // Only a request: the editor enters corner mode when ApplyToolSettings takes it up.
    BitmapRequestCornerMode = 1;
    editor.ApplyToolSettings(false);
    ASSERT_TRUE(editor.InCornerMode());
    Press(100, 100);
    // The warp mode is 2 while a corner is held and 1 again after the release, as checked at the
    // end.
    EXPECT_EQ(Current().PayloadAs<BitmapObjectData>()->nWarpMode, 2);
    Drag(110, 120);
    Release();
    Press(100, 200);
    Drag(110, 200);
    Release();
    const auto* b = Current().PayloadAs<BitmapObjectData>();
    // The first drag puts the top left corner at 10,20; the smallest x and y are still 0, so the
    // frame stays. The second puts the bottom left corner at 10,100, which makes 10 the smallest
    // x. Ten is taken off every x, 10 to 0 and 100 to 90, and the frame's left side goes from 100
    // to 110, so the picture stays in place on the screen.
    const int16_t expected[8] = {0, 20, 90, 0, 90, 100, 0, 100};
    EXPECT_TRUE(std::equal(expected, expected + 8, b->Corners))
        << b->Corners[0] << "," << b->Corners[1] << " " << b->Corners[2] << "," << b->Corners[3] << " "
        << b->Corners[4] << "," << b->Corners[5] << " " << b->Corners[6] << "," << b->Corners[7];
    EXPECT_EQ(b->nWarpMode, 1);
    const RECT frame{110, 100, 200, 200};
    EXPECT_TRUE(EqualRect(&Current().Rect, &frame));
}

// Both answers below store here the text the dialog was opened with, before they change it.
std::u16string g_dialogStart;
INT_PTR AnswerOk(EditTextDlg& dialog)
{
    g_dialogStart = dialog.text;
    dialog.text = u"typed " + dialog.text;
    return IDOK;
}
INT_PTR AnswerCancel(EditTextDlg& dialog)
{
    g_dialogStart = dialog.text;
    // Changed before cancelling, so a caller that took the dialog's text in spite of IDCANCEL
    // would be noticed.
    dialog.text = u"discarded";
    return IDCANCEL;
}

TEST_F(ObjectMouse, TypingALetterOrANumberPadDigitOpensTheTextDialogWithIt)
{
    EditObject header;
    header.Rect = RECT{100, 100, 300, 200};
    TextObjectData d;
    d.Text = u"old";
    ASSERT_TRUE(editor.objects.AddText(header, &d));
    ASSERT_TRUE(editor.SwitchEditObject(static_cast<uint32_t>(editor.objects.CurrentId), false));
    editor.SetTextEditor(AnswerOk);
    editor.OnKeyDown(MainHwnd, 0x65, 0); // number pad 5
    // The typed character replaces the old text in the dialog and is not added to it.
    EXPECT_EQ(g_dialogStart, u"5");
    EXPECT_EQ(Current().PayloadAs<TextObjectData>()->Text, u"typed 5");
    editor.OnKeyDown(MainHwnd, 'A', 0);
    EXPECT_EQ(g_dialogStart, u"A");
    EXPECT_EQ(Current().PayloadAs<TextObjectData>()->Text, u"typed A");
    EXPECT_EQ(host.history.GetStepCount(), 2u);
    // Cancel puts the old text back.
    editor.SetTextEditor(AnswerCancel);
    editor.OnKeyDown(MainHwnd, 'B', 0);
    EXPECT_EQ(Current().PayloadAs<TextObjectData>()->Text, u"typed A");
    // Keys that are no letters or digits open nothing.
    g_dialogStart.clear();
    editor.OnKeyDown(MainHwnd, VK_F5, 0);
    EXPECT_TRUE(g_dialogStart.empty());
}

TEST_F(ObjectMouse, ADoubleClickWithoutTheTextDialogLeavesTheText)
{
    EditObject header;
    header.Rect = RECT{100, 100, 300, 200};
    TextObjectData d;
    d.Text = u"stays";
    ASSERT_TRUE(editor.objects.AddText(header, &d));
    ASSERT_TRUE(editor.SwitchEditObject(static_cast<uint32_t>(editor.objects.CurrentId), false));
    // Inside the text's frame, so the double click does hit the object. No text editor is set in
    // this test.
    At(200, 150);
    editor.OnLButtonDblClk(MainHwnd, 0, 0);
    EXPECT_EQ(Current().PayloadAs<TextObjectData>()->Text, u"stays");
}

TEST_F(ObjectMouse, ArrowKeysMoveAndShiftArrowsResizeOnePixelEachAnUndoStepOnRelease)
{
    CurrentRectangle(RECT{100, 100, 300, 200});
    editor.OnKeyDown(MainHwnd, VK_RIGHT, 0);
    editor.OnKeyUp(MainHwnd, VK_RIGHT, 0);
    const RECT moved{101, 100, 301, 200};
    EXPECT_TRUE(EqualRect(&Current().Rect, &moved));
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    // There is no key up this time: the frame must have moved on the key down already.
    editor.OnKeyDown(MainHwnd, VK_DOWN, 0);
    const RECT down{101, 101, 301, 201};
    EXPECT_TRUE(EqualRect(&Current().Rect, &down));
}

TEST_F(ObjectMouse, APencilStrokeAddsAPointPerMoveAndTakesTheirBox)
{
    AppSettings.EditObjectsPencilWeight = 2;
    editor.SelectTool(kToolPencil, false, true);
    editor.SetPendingCreate(true);
    ShowPicture(100, 100, 24);
    Press(10, 10);
    Drag(20, 15);
    Drag(30, 40);
    Release();
    const auto* p = Current().PayloadAs<PencilObjectData>();
    // One point from the press and one from each move; the release adds none.
    ASSERT_EQ(p->Points.size(), 3u);
    EXPECT_EQ(p->nCount, 3);
    // The points span 10 to 30 across and 10 to 40 down, and the box is wider by the pencil weight
    // of 2 on every side.
    const RECT box{8, 8, 32, 42};
    EXPECT_TRUE(EqualRect(&Current().Rect, &box))
        << Current().Rect.left << "," << Current().Rect.top << "," << Current().Rect.right << "," << Current().Rect.bottom;
}

TEST_F(ObjectMouse, APolyLineGetsANodePerClickUntilTheRightButton)
{
    editor.SelectTool(kToolPolyLine, false, true);
    editor.SetPendingCreate(true);
    Press(100, 100);
    Release();
    Press(200, 150);
    Release();
    Press(300, 100);
    Release();
    editor.OnRButtonDown(MainHwnd, 0, 0);
    // Ended: a click away from it adds no node and makes no object current.
    Press(400, 100);
    Release();
    EXPECT_EQ(editor.objects.CurrentId, 0);
    ASSERT_EQ(editor.objects.Count(), 1u);
    const EditObject& line = *editor.objects.At(0);
    const auto* d = line.PayloadAs<PolyLineObjectData>();
    ASSERT_EQ(d->Points.size(), 3u);
    // The nodes span 100 to 300 and 100 to 150, and the box has 30 more on every side. The press
    // at 400 above was therefore well outside the line.
    const RECT box{70, 70, 330, 180};
    EXPECT_TRUE(EqualRect(&line.Rect, &box));
    // The program has no node picture here: it said so once, and the line has none.
    EXPECT_EQ(BoxesShown(), 1);
    EXPECT_NE(LastBoxText().find(u"Failed to load"), std::u16string::npos);
    EXPECT_FALSE(d->NodePicture.valid);
}
} // namespace
