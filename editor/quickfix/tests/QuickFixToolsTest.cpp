// Entering and leaving the quick-fix tools with a fake main window: the tool table, the previews
// that put the start picture back, the straighten tool, the buttons over the picture and the brush
// cursor.
#include "editor/quickfix/QuickFixOptionPanels.h"
#include "editor/quickfix/tests/QuickFixSupport.h"
#include "platform/comctl/CommCtrl.h"

#include <cstdlib>
#include <string>

using namespace quickfixtest;

namespace
{
// A picture with a different colour in each quarter, so that any change shows.
void DrawQuarters(NImage& picture)
{
    const int w = picture.width, h = picture.height;
    picture.FillRect(0, 0, w / 2, h / 2, RGB(200, 30, 30));
    // The right and lower parts take what the halving leaves over, so odd sizes are covered too: a
    // width of 5 is split into 2 and 3.
    picture.FillRect(w / 2, 0, w - w / 2, h / 2, RGB(30, 200, 30));
    picture.FillRect(0, h / 2, w / 2, h - h / 2, RGB(30, 30, 200));
    picture.FillRect(w / 2, h / 2, w - w / 2, h - h / 2, RGB(220, 220, 40));
}

// The temporary folder points nowhere while it lives: no temporary store can write.
class UnwritableTempFolder
{
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive a change of the environment.
    UnwritableTempFolder()
    {
        if (const char* old = std::getenv("TMPDIR"))
            previous = old, hadOne = true;
        setenv("TMPDIR", "/nonexistent-tvq-temp", 1);
    }
    ~UnwritableTempFolder()
    {
        // A variable that was set to empty text must come back as empty and one that was missing
        // must be removed; the flag tells the two apart, which the string alone could not.
        if (hadOne)
            setenv("TMPDIR", previous.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::string previous;
    bool hadOne = false;
};

class QuickFixTools : public QuickFixTest
{
protected:
    // The sizes are compared first, and a difference there ends the test before any pixels are
    // looked at.
    bool Unchanged(const NImage& start)
    {
        return Picture().width == start.width && Picture().height == start.height &&
               Picture().IsIdentical(start);
    }
};
} // namespace

// Walks through the tool numbers from 0 up to kQuickFixToolCount on one picture, so a change left
// behind by one tool would also show in the rounds after it.
TEST_F(QuickFixTools, EveryToolIsEnteredAndLeftAndThePictureStaysAsItWas)
{
    DrawQuarters(Picture());
    NImage start;
    ASSERT_TRUE(start.CopyFrom(Picture()));
    for (int tool = 0; tool < kQuickFixToolCount; ++tool)
    {
        // Set afresh in each round, because leaving the previous tool emptied it; otherwise the
        // check for an empty rectangle would prove nothing after the first round.
        SelectionRect = RECT{1, 1, 5, 5};
        EXPECT_TRUE(editor.SelectTool(tool, true)) << tool;
        // The automatic repair runs at once and ends its tool.
        EXPECT_EQ(editor.CurrentTool(), tool == kQuickFixRepairAutomatic ? 0 : tool);
        EXPECT_TRUE(editor.SelectTool(0, false));
        EXPECT_EQ(editor.CurrentTool(), 0);
        EXPECT_TRUE(IsRectEmpty(&SelectionRect)) << tool;
        EXPECT_TRUE(Unchanged(start)) << tool;
        EXPECT_EQ(editor.ApplyButton(), nullptr) << tool;
        EXPECT_EQ(editor.SelectionButton(0), nullptr) << tool;
    }
    // The number 30 is answered with true, yet the current tool stays 0.
    EXPECT_TRUE(editor.SelectTool(30, false));
    EXPECT_EQ(editor.CurrentTool(), 0);
}

// The result is true although the eraser is not entered: without a picture the request ends at
// tool 0, and the old selection must not outlive the picture it was drawn on.
TEST_F(QuickFixTools, WithoutAPictureEveryToolIsNoneAndTheSelectionEmpties)
{
    CurrentImage = nullptr;
    SelectionRect = RECT{10, 10, 50, 50};
    EXPECT_TRUE(editor.SelectTool(kQuickFixEraser, true));
    EXPECT_EQ(editor.CurrentTool(), 0);
    EXPECT_TRUE(IsRectEmpty(&SelectionRect));
}

TEST_F(QuickFixTools, TheBrowserGivesWayToTheViewerAndPalettePicturesBecome24Bits)
{
    host.browserShowing = true;
    ShowPicture(50, 40, 8, RGB(128, 128, 128));
    editor.SelectTool(kQuickFixSelect, false);
    // Commands that were posted and not sent reach the window procedure only here.
    Pump();
    // Has to stop the test, since front() on an empty vector is undefined.
    ASSERT_FALSE(SentCommands().empty());
    EXPECT_EQ(SentCommands().front(), 40139u);
    EXPECT_EQ(Picture().bitCount, 24);
}

TEST_F(QuickFixTools, ManualRedEyeRaisesAZoomBelowTwoAndAHalf)
{
    struct Case
    {
        float zoom, expected;
    };
    // A zoom of 1.0 is raised to 2.5 and 4.0 is kept. The host still holds 2.5 from the first
    // case, so finding 4.0 there shows that it is told the zoom even when nothing was raised.
    for (const Case c : {Case{1.0f, 2.5f}, Case{4.0f, 4.0f}})
    {
        ZoomLevel = c.zoom;
        editor.SelectTool(kQuickFixManualRedEye, false);
        EXPECT_FLOAT_EQ(ZoomLevel, c.expected);
        EXPECT_FLOAT_EQ(host.zoomSet, c.expected);
        EXPECT_TRUE(host.windowResized);
        // Leaving the tool lets the next case enter it anew at its own zoom.
        editor.SelectTool(0, false);
    }
}

TEST_F(QuickFixTools, PreviewToolsPutTheExactStartPictureBackByEveryWayOut)
{
    enum Exit
    {
        kCancel,
        kOtherTool,
        kOtherFile
    };
    // Two store states, four tools and three exits give 24 combinations, of which 15 run: 11 with
    // a working temporary folder, as perspective has no Cancel, and 4 without one, where only the
    // last exit is tried.
    for (bool unwritable : {false, true})
        for (int tool : {kQuickFixStraighten, kQuickFixFocus, kQuickFixTiltShift, kQuickFixPerspective})
            for (Exit exit : {kCancel, kOtherTool, kOtherFile})
            {
                if (tool == kQuickFixPerspective && exit == kCancel)
                    continue; // the perspective tool has no Cancel button of its own
                if (unwritable && exit != kOtherFile)
                    continue; // the store's failure matters to one way out as to any
                // Declared inside the round, so the environment variable is put back at its end,
                // after the tool has been left.
                std::unique_ptr<UnwritableTempFolder> temp;
                if (unwritable)
                    temp = std::make_unique<UnwritableTempFolder>();
                // The perspective tool gets a wider picture because its preview is expected at
                // 1200 by 240: 1500 times 0.8 is 1200 and 300 times 0.8 is 240.
                ShowPicture(tool == kQuickFixPerspective ? 1500 : 300,
                            tool == kQuickFixPerspective ? 300 : 200, 24, 0);
                DrawQuarters(Picture());
                NImage start;
                ASSERT_TRUE(start.CopyFrom(Picture()));
                // Must be set before the tool is entered, since the straighten preview takes its
                // size from it: 300 times 0.5 gives the 150 expected below.
                ZoomLevel = 0.5f;
                editor.SelectTool(tool, true);
                if (tool == kQuickFixStraighten)
                {
                    EXPECT_EQ(Picture().width, 150);
                    // Turns the preview away from zero, so the way back is tested from a picture
                    // that was both shrunk and turned.
                    editor.StraightenDrag(60, 0);
                    EXPECT_NE(editor.StraightenAngle(), 0.0);
                }
                else if (tool == kQuickFixPerspective)
                {
                    EXPECT_EQ(Picture().width, 1200);
                    EXPECT_EQ(Picture().height, 240);
                    EXPECT_FLOAT_EQ(editor.PerspectiveScale(), 0.8f);
                }
                else
                    EXPECT_FALSE(Unchanged(start)) << tool << " previews";
                if (tool == kQuickFixFocus)
                {
                    // With the folder missing the start picture could not be stored on disk, yet
                    // the comparison after the exit has to hold just the same.
                    EXPECT_EQ(editor.FocusStart().Store().Stored(), !unwritable);
                }
                if (exit == kCancel)
                {
                    ASSERT_NE(editor.CancelButton(), nullptr) << tool;
                    EXPECT_TRUE(editor.OnChildCommand(editor.CancelButton()));
                }
                else
                    editor.SelectTool(exit == kOtherTool ? kQuickFixSelect : 0, false);
                // Compared before the last SelectTool below, so the picture must be back as soon
                // as the preview tool ends, even while the select tool is active.
                EXPECT_TRUE(Unchanged(start))
                    << tool << " exit " << exit << (unwritable ? " unwritable" : "");
                editor.SelectTool(0, false);
            }
}

// The angle is never touched here, yet Apply must still end the tool, return the full 200 by 100
// pixels instead of the half-size preview, and leave a trace in the undo history.
TEST_F(QuickFixTools, StraightenApplyAtAngleZeroStillSharpensAndRecordsAStep)
{
    ShowPicture(200, 100, 24, 0);
    DrawQuarters(Picture());
    // The history is made ready before the tool is entered, so that Apply has somewhere to record
    // its step.
    ASSERT_TRUE(host.history.Init());
    ZoomLevel = 0.5f;
    editor.SelectTool(kQuickFixStraighten, true);
    ASSERT_NE(editor.ApplyButton(), nullptr);
    EXPECT_TRUE(editor.OnChildCommand(editor.ApplyButton()));
    EXPECT_EQ(editor.CurrentTool(), 0);
    EXPECT_EQ(Picture().width, 200);
    EXPECT_EQ(Picture().height, 100);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
    // With the tool gone ApplyButton gives null, and a null child window is not taken for one of
    // the editor's buttons.
    EXPECT_FALSE(editor.OnChildCommand(editor.ApplyButton()));
}

// Entering shrinks the picture for the preview, so a save at that moment would write the small
// one. EndPreviewTool restores the full size and reports true; called again with no tool active it
// reports false.
TEST_F(QuickFixTools, SavingDuringStraightenOrPerspectiveEndsTheToolWithTheFullPicture)
{
    for (int tool : {kQuickFixStraighten, kQuickFixPerspective})
    {
        ShowPicture(3000, 2000, 24, 0);
        DrawQuarters(Picture());
        ZoomLevel = 0.4f;
        editor.SelectTool(tool, true);
        EXPECT_LT(Picture().width, 3000);
        EXPECT_TRUE(editor.EndPreviewTool());
        EXPECT_EQ(Picture().width, 3000);
        EXPECT_EQ(Picture().height, 2000);
        EXPECT_EQ(editor.CurrentTool(), 0);
        EXPECT_FALSE(editor.EndPreviewTool());
    }
}

TEST_F(QuickFixTools, ApplyAndCancelSitUnderTheSelectionAndTheSelectionRowIsCentred)
{
    ShowPicture(400, 300, 24, 0);
    editor.SelectTool(kQuickFixFocus, false);
    ASSERT_NE(editor.ApplyButton(), nullptr);
    // The starting selection spans the full width and the middle half of the height: 150 of 300
    // pixels, from 75 to 225. EqualRect wants an address, so the expected rectangle sits in a
    // temporary that lives until the statement ends.
    EXPECT_TRUE(EqualRect(&SelectionRect, std::make_unique<RECT>(RECT{0, 75, 400, 225}).get()));
    editor.DrawOverlay(GetDC(MainHwnd));
    RECT apply{}, cancel{};
    GetWindowRect(editor.ApplyButton(), &apply);
    GetWindowRect(editor.CancelButton(), &cancel);
    // The two buttons meet at the selection's middle, 400 / 2 = 200, and start ten pixels below
    // its bottom edge, 225 + 10 = 235.
    EXPECT_EQ(apply.right, 200);
    EXPECT_EQ(cancel.left, 200);
    EXPECT_EQ(apply.top, 235);
    editor.SelectTool(0, false);

    editor.SelectTool(kQuickFixSelect, false);
    Press(100, 100);
    Drag(300, 200);
    Release();
    ASSERT_NE(editor.SelectionButton(0), nullptr);
    RECT crop{}, sizes{};
    GetWindowRect(editor.SelectionButton(0), &crop);
    GetWindowRect(editor.SelectionButton(4), &sizes);
    // g / 5 = 40 pixels a button around the centre 200.
    EXPECT_EQ(crop.right - crop.left, 40);
    // The selection runs from 100 to 300, so five buttons of 40 fill it exactly: the first starts
    // at 100 and the one with index 4 at 100 + 4 * 40 = 260.
    EXPECT_EQ(crop.left, 200 - 20 - 80);
    EXPECT_EQ(sizes.left, 200 + 20 + 40);
    // Four pixels below the selection's bottom edge at 200.
    EXPECT_EQ(crop.top, 204);
}

TEST_F(QuickFixTools, TheBrushCursorIsTheBrushAtTheZoomWithinFourTo200)
{
    struct Case
    {
        int tool;
        float zoom;
        int size;
    };
    AppSettings.EditQuickFixToolsEraserSize = 15;
    AppSettings.EditQuickFixToolsBlurPenSize = 24;
    // The eraser's 15 at zoom 2 gives 30, and at 0.1 its 1.5 is raised to 4; the blur pen's 24 at
    // zoom 10 would be 240 and is cut to 200. The last two tools do not follow these settings.
    for (const Case c :
         {Case{kQuickFixEraser, 2.0f, 30}, Case{kQuickFixEraser, 0.1f, 4}, Case{kQuickFixBlurPen, 10.0f, 200},
          Case{kQuickFixCutOut, 3.0f, 16}, Case{kQuickFixSelect, 1.5f, 15}})
    {
        ZoomLevel = c.zoom;
        EXPECT_TRUE(editor.MakeBrushCursor(c.tool));
        EXPECT_NE(editor.BrushCursor(), nullptr);
        EXPECT_EQ(editor.BrushCursorSize(), c.size) << c.tool;
    }
}

// A missing cursor is reported with its number. LR_SHARED leaves the loaded cursors to the system,
// so the test has nothing to destroy.
TEST_F(QuickFixTools, TheToolsCursorsAreResourcesOfTheProgram)
{
    for (int id : {326, 327, 337, 338, 339, 340, 341, 342, 343, 344, 437, 438, 472})
        EXPECT_NE(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_CURSOR, 32, 32, LR_SHARED),
            nullptr)
            << id;
    EXPECT_FALSE(editor.LoadCursors(nullptr));
}

namespace
{
// The help dialog's answer with its box ticked or clear, whichever button closes it.
bool g_tickBox = false;
// A hook procedure has a fixed signature without room for a caller's data, so the test passes its
// answers through these two globals.
UINT g_closeWith = IDOK;
// Closes a modal dialog from within. The system sends WM_ENTERIDLE to the dialog's owner once the
// dialog has run out of messages, so by then its controls exist and can be set.
LRESULT CALLBACK AnswerHelp(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX)
    {
        // For MSGF_DIALOGBOX the message's lParam carries the dialog's window handle.
        HWND dialog = reinterpret_cast<HWND>(sent->lParam);
        CheckDlgButton(dialog, 1036, g_tickBox ? BST_CHECKED : BST_UNCHECKED);
        // Posted and not sent, so the box is set first and the dialog closes from its own message
        // loop after the hook has returned.
        PostMessageW(dialog, WM_COMMAND, g_closeWith, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
} // namespace

TEST_F(QuickFixTools, TheHelpWindowAsksAgainUnlessItsBoxIsTicked)
{
    // Must be in place before RunHelpWindow, which otherwise would wait for a user. It is limited
    // to this thread, so it needs no module handle.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, AnswerHelp, nullptr, GetCurrentThreadId());
    editor.SelectTool(kQuickFixEraser, false);
    struct Case
    {
        bool ticked;
        UINT button;
        bool again;
    };
    // Both buttons are tried with both states of the box: the answer follows the box alone, so
    // Cancel with a tick also stops the asking.
    for (const Case c : {Case{false, IDOK, true}, Case{false, IDCANCEL, true}, Case{true, IDOK, false},
                         Case{true, IDCANCEL, false}})
    {
        g_tickBox = c.ticked;
        g_closeWith = c.button;
        EXPECT_EQ(editor.RunHelpWindow(), c.again) << c.ticked << " " << c.button;
    }
    UnhookWindowsHookEx(hook);
}

TEST_F(QuickFixTools, APanelDocksLeftOfTheImageAreaWhileItsToolIsActive)
{
    // Kept as a copy because the margins change with the panel; the test checks the 270 pixels
    // added and then their removal.
    const RECT before = ImageAreaMargins;
    editor.SelectTool(kQuickFixEraser, false);
    ASSERT_NE(editor.OptionsPanel(), nullptr);
    HWND panel = editor.OptionsPanel()->GetHwnd();
    ASSERT_NE(panel, nullptr);
    RECT r{};
    GetWindowRect(panel, &r);
    EXPECT_EQ(r.right - r.left, 270);
    EXPECT_EQ(ImageAreaMargins.left, before.left + 270);
    // The size trackbar writes the eraser's size.
    HWND size = GetDlgItem(panel, 1069);
    ASSERT_NE(size, nullptr);
    // The trackbar starts from the eraser size that SetUp stored.
    EXPECT_EQ(SendMessageW(size, TBM_GETPOS, 0, 0), 15);
    // TBM_SETPOS moves the slider without telling the parent, so the WM_HSCROLL that a user's drag
    // would cause is sent by hand, with the trackbar's handle in lParam.
    SendMessageW(size, TBM_SETPOS, TRUE, 40);
    SendMessageW(panel, WM_HSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(size));
    EXPECT_EQ(AppSettings.EditQuickFixToolsEraserSize, 40);
    // The cursor follows the new size at once, without the tool being entered again; at zoom 1 it
    // equals the setting.
    EXPECT_EQ(editor.BrushCursorSize(), 40);
    editor.SelectTool(0, false);
    EXPECT_EQ(editor.OptionsPanel(), nullptr);
    EXPECT_EQ(ImageAreaMargins.left, before.left);
}

TEST_F(QuickFixTools, TheTiltShiftAngleIsStoredSignedAndTheFloodFillStyleSetsWhatIsEnabled)
{
    editor.SelectTool(kQuickFixTiltShift, false);
    ASSERT_NE(editor.OptionsPanel(), nullptr);
    HWND panel = editor.OptionsPanel()->GetHwnd();
    HWND angle = GetDlgItem(panel, 1073);
    // SetUp stored 20, so a lost sign would leave the setting looking unchanged.
    SendMessageW(angle, TBM_SETPOS, TRUE, -20);
    SendMessageW(panel, WM_HSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(angle));
    EXPECT_EQ(AppSettings.EditQuickFixToolsTiltShiftEffectAngle, -20);
    editor.SelectTool(kQuickFixFloodFill, false);
    ASSERT_NE(editor.OptionsPanel(), nullptr);
    // The change of tool brought a panel of its own, so the handle has to be fetched again.
    panel = editor.OptionsPanel()->GetHwnd();
    HWND style = GetDlgItem(panel, 1068);
    for (int s : {0, 1, 2})
    {
        // CB_SETCURSEL sends no notification either, so CBN_SELCHANGE is sent by hand to make the
        // panel read the new choice.
        SendMessageW(style, CB_SETCURSEL, s, 0);
        SendMessageW(panel, WM_COMMAND, MAKEWPARAM(1068, CBN_SELCHANGE), reinterpret_cast<LPARAM>(style));
        EXPECT_EQ(AppSettings.EditQuickFixToolsFloodFillStyle, s);
        // Style 0 disables all three controls, style 1 enables only 1047, and style 2 enables all
        // three. The comparison with FALSE turns any non-zero answer into a bool.
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(panel, 1047)) != FALSE, s != 0) << s;
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(panel, 1051)) != FALSE, s == 2) << s;
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(panel, 1066)) != FALSE, s == 2) << s;
    }
}

TEST_F(QuickFixTools, CutOutStrokesOfFivePointsAreKeptAndAnOutlineCutsItsPiece)
{
    ShowPicture(200, 100, 24, RGB(30, 90, 200));
    editor.SelectTool(kQuickFixCutOut, false);
    // The mode reached on entering is also the index of the marker list that the strokes below go
    // into.
    EXPECT_EQ(editor.CutOutMode(), 2);
    // Four points are dropped, five kept and closed.
    Press(20, 20);
    Drag(60, 20);
    Drag(60, 60);
    Drag(20, 60);
    Release();
    EXPECT_TRUE(editor.CutOutMarkers(2).empty());
    Press(20, 20);
    Drag(60, 20);
    Drag(60, 60);
    Drag(20, 60);
    Drag(20, 30);
    Release();
    ASSERT_EQ(editor.CutOutMarkers(2).size(), 1u);
    // One point from the press, four from the moves and one that closes the outline make six.
    EXPECT_EQ(editor.CutOutMarkers(2).front().size(), 6u);
    ASSERT_TRUE(editor.CutOutCommand(1052));
    // Without the vision library the piece is the outlined area.
    EXPECT_EQ(editor.CurrentTool(), 0);
    EXPECT_EQ(Picture().bitCount, 32);
    // The outline runs from 20 to 60 both ways, so the picture shrinks to 40 by 40; its 32 bits
    // leave room for an alpha channel.
    EXPECT_EQ(Picture().width, 40);
    EXPECT_EQ(Picture().height, 40);
}

TEST_F(QuickFixTools, TheColourCutOutClearsTheMarkedColourOutsideTheProtectedArea)
{
    ShowPicture(100, 60, 24, RGB(0, 200, 0));
    Picture().FillRect(40, 20, 20, 20, RGB(200, 0, 0));
    editor.SelectTool(kQuickFixCutOut, false);
    // Switches from the outline mode to mode 0, so the next stroke is kept in list 0.
    ASSERT_TRUE(editor.CutOutCommand(1047));
    EXPECT_EQ(editor.CutOutMode(), 0);
    Press(5, 5);
    Drag(10, 5);
    Drag(15, 5);
    Drag(20, 5);
    Drag(25, 5);
    Release();
    ASSERT_EQ(editor.CutOutMarkers(0).size(), 1u);
    ASSERT_TRUE(editor.ApplyCutOut(false, true, nullptr));
    ASSERT_EQ(Picture().bitCount, 32);
    EXPECT_LT(Picture().Row(Picture().height - 1 - 5)[5 * 4 + 3], 40) << "the green is gone";
    EXPECT_EQ(Picture().Row(Picture().height - 1 - 30)[50 * 4 + 3], 255) << "the red stays";
    // Takes back the only stroke; the call after it finds the list empty and still answers true.
    EXPECT_TRUE(editor.CutOutCommand(1051));
    EXPECT_TRUE(editor.CutOutMarkers(0).empty());
    EXPECT_TRUE(editor.CutOutCommand(1051)) << "removing from an empty list does nothing";
}

TEST_F(QuickFixTools, ACutOutPreviewTwiceEqualsOnceAndShowPhotoBringsTheStartBack)
{
    ShowPicture(120, 80, 24, RGB(30, 90, 200));
    Picture().FillRect(30, 20, 40, 30, RGB(220, 220, 40));
    NImage start;
    start.CopyFrom(Picture());
    editor.SelectTool(kQuickFixCutOut, false);
    // The outline keeps five pixels away from the yellow rectangle on each side: from 25 to 75
    // across and from 15 to 55 down.
    Press(25, 15);
    Drag(75, 15);
    Drag(75, 55);
    Drag(25, 55);
    Drag(25, 20);
    Release();
    ASSERT_TRUE(editor.CutOutCommand(1057));
    NImage once;
    once.CopyFrom(Picture());
    // The second preview must start from the original picture again; built on the first one's
    // result it would treat the checkerboard as part of the photo.
    ASSERT_TRUE(editor.CutOutCommand(1057));
    EXPECT_TRUE(Picture().IsIdentical(once));
    EXPECT_FALSE(Picture().IsIdentical(start)) << "the preview shows the piece on the checkerboard";
    ASSERT_TRUE(editor.CutOutCommand(1055));
    EXPECT_TRUE(Picture().IsIdentical(start));
    ASSERT_TRUE(editor.CutOutCommand(9));
    EXPECT_EQ(host.helpTopic, u"TOC_21");
}
