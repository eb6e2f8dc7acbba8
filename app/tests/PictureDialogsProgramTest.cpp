// The picture-size dialogs and the effect browser in the running program as a person uses them:
// Shift+R with a typed width resizes the shown picture, Ctrl+Shift+B with End and Enter blurs it,
// Ctrl+Z brings each back; the effect button opens the browser, a click on a tile previews its
// effect on the picture and closing applies it once; a new picture comes after the save question
// about the changed one.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainTabCtrl.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The test's steps while a modal dialog waits for input: one step each time its queue is empty.
std::vector<std::function<void(HWND)>> g_pictureDialogSteps;
// Held so that TearDown can remove the hook; set for the length of one test.
HHOOK g_pictureDialogHook = nullptr;

// A modal dialog's loop sends WM_ENTERIDLE to the owner when its queue runs empty, and this hook
// sees sent messages before their window does. So a step runs when the input of the step before it
// has been worked off.
LRESULT CALLBACK RunPictureDialogStep(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // The code is tested first because lParam points to a CWPSTRUCT just for HC_ACTION.
    // MSGF_DIALOGBOX leaves out the idle messages of menus.
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX &&
        !g_pictureDialogSteps.empty())
    {
        // Moved out and erased before the call: a step may lead to another dialog, such as the
        // save question, whose idle message takes the next step from the same list while this one
        // is still running.
        auto step = std::move(g_pictureDialogSteps.front());
        g_pictureDialogSteps.erase(g_pictureDialogSteps.begin());
        // For WM_ENTERIDLE, lParam is the handle of the waiting dialog, which may be a message box
        // on top of the first dialog.
        step(reinterpret_cast<HWND>(sent->lParam));
    }
    return CallNextHookEx(g_pictureDialogHook, code, wParam, lParam);
}

// The effect browser's pulsing button keeps its queue from ever being empty: its steps run when a
// timer message of the browser is taken, which comes only after every posted, input and paint
// message.
std::vector<std::function<void(HWND)>> g_browserSteps;
HHOOK g_browserHook = nullptr;

// Sees messages as the thread takes them from its queue. PM_REMOVE is asked for because a mere
// peek shows the same timer message again later, and one message would then use up two steps.
LRESULT CALLBACK RunBrowserStep(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_TIMER && msg->hwnd && !g_browserSteps.empty())
    {
        // The timer may belong to a child such as the pulsing button, so the step gets the top
        // window. Control 1089, the effect list, tells the browser from other windows whose timers
        // run meanwhile; those use up no step.
        HWND dialog = GetAncestor(msg->hwnd, GA_ROOT);
        if (dialog && GetDlgItem(dialog, 1089))
        {
            auto step = std::move(g_browserSteps.front());
            g_browserSteps.erase(g_browserSteps.begin());
            step(dialog);
        }
    }
    return CallNextHookEx(g_browserHook, code, wParam, lParam);
}

// Gives at most 63 characters; the zeroed buffer makes a missing control read as an empty text,
// which fails the comparison instead of stopping the test.
std::u16string ItemText(HWND dialog, int id)
{
    WCHAR text[64] = {};
    GetDlgItemTextW(dialog, id, text, 64);
    return reinterpret_cast<const char16_t*>(text);
}

// Looks at red and green alone, each from 71 to 184, so the black (0) and the white (255) of the
// checkerboard both fail.
bool Greyish(COLORREF c)
{
    return GetRValue(c) > 70 && GetRValue(c) < 185 && GetGValue(c) > 70 && GetGValue(c) < 185;
}

// Steps given to program.WhenIdle act on the main window, those given to InDialog and InBrowser
// run inside the modal loops that the former open. A test lists them in the order in which they
// should come and then calls Run, which returns once the window is closed.
class PictureDialogsInTheProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        // Both hooks are set for this thread, the one on which the test calls Run, so the
        // program's windows and dialogs are seen without touching other processes.
        g_pictureDialogHook = SetWindowsHookExW(WH_CALLWNDPROC, RunPictureDialogStep, nullptr, GetCurrentThreadId());
        g_browserHook = SetWindowsHookExW(WH_GETMESSAGE, RunBrowserStep, nullptr, GetCurrentThreadId());
    }
    // The hooks go first, so no step can run while the lists are checked. A step left over means
    // that its dialog did not open or closed too early; the lists are global and are cleared so
    // that the next test does not inherit it.
    void TearDown() override
    {
        UnhookWindowsHookEx(g_browserHook);
        UnhookWindowsHookEx(g_pictureDialogHook);
        EXPECT_TRUE(g_pictureDialogSteps.empty()) << g_pictureDialogSteps.size() << " dialog steps did not run";
        EXPECT_TRUE(g_browserSteps.empty()) << g_browserSteps.size() << " browser steps did not run";
        g_pictureDialogSteps.clear();
        g_browserSteps.clear();
        // The picture is a global that can outlast a run; without this reset the next test would
        // start with an old picture and its load state.
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    // Returns the path for the command line. EXPECT is used because the ASSERT macros leave the
    // function with an empty return, which a function with a result cannot do.
    std::u16string Save(NImage& picture, const char* name) const
    {
        const std::u16string path = home.Folder().Wide(name);
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), kImageFileNoError);
        return path;
    }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    // May be called any time before the dialog waits; the steps run in the order of the calls, one
    // for each idle message, and not one for each dialog.
    static void InDialog(std::function<void(HWND)> step) { g_pictureDialogSteps.push_back(std::move(step)); }
    static void InBrowser(std::function<void(HWND)> step) { g_browserSteps.push_back(std::move(step)); }
    // Where a picture position shows on the screen.
    static COLORREF PixelAt(int x, int y)
    {
        // Picture to client: the scaled position, cut to whole pixels, plus the picture's corner.
        // At a zoom of 0.5 and a corner at 40, picture x 101 gives 40 + 50 = 90. The point must
        // lie in the visible part, for the colour is read from the screen.
        POINT p{ImagePosition.x + static_cast<int>(static_cast<float>(x) * ZoomLevel),
                ImagePosition.y + static_cast<int>(static_cast<float>(y) * ZoomLevel)};
        ClientToScreen(MainHwnd, &p);
        return apptest::ScreenPixel(p.x, p.y);
    }
    // Closed without the question whether to save the changed picture.
    static void CloseUnchanged()
    {
        // An empty history counts as no change, so the close does not stop at the save question,
        // for which no step would be waiting. The close is posted, so the calling step returns
        // before the window goes.
        Window().UndoHistory().Clear();
        PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
    }

    apptest::PrivateHome home;
    Program program{home};
};
} // namespace

TEST_F(PictureDialogsInTheProgram, ShiftRWithATypedWidthResizesThePictureAndCtrlZBringsItBack)
{
    // Two halves in different colours show after the resize that the content was scaled and not
    // just cut.
    NImage picture(1000, 600, 24, RGB(220, 30, 30));
    picture.FillRect(500, 0, 500, 600, RGB(30, 30, 220));
    const std::u16string photo = Save(picture, "wide.png");
    program.WhenIdle(
        []
        {
            ASSERT_NE(CurrentImage, nullptr);
            // Typed keys go to the foreground window, so this has to come before the key.
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey('R', {VK_SHIFT});
        });
    // Typing and checking are two steps: the characters are still in the queue when this one
    // returns, and the dialog has taken them in when it is next idle.
    InDialog([](HWND) { tvqtest::SendText(u"500"); });
    InDialog(
        [](HWND dialog)
        {
            EXPECT_EQ(ItemText(dialog, 1038), u"500");
            // 600 * 500 / 1000 = 300, shown with six decimals, although only the width was typed.
            EXPECT_EQ(ItemText(dialog, 1039), u"300.000000") << "the height keeps the proportions";
            tvqtest::SendKey(VK_RETURN);
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(CurrentImage->image.width, 500);
            EXPECT_EQ(CurrentImage->image.height, 300);
            // At zoom 1 a picture pixel is a screen pixel, so the two positions below lie in the
            // halves of the smaller picture: 100 left of the border at 250, 400 right of it.
            EXPECT_EQ(ZoomLevel, 1.0f);
            EXPECT_EQ(PixelAt(100, 150), RGB(220, 30, 30));
            EXPECT_EQ(PixelAt(400, 150), RGB(30, 30, 220));
            tvqtest::SendKey('Z', {VK_CONTROL});
        });
    // Runs when the undo from the step before has been handled, and checks that the full size is
    // back.
    program.WhenIdle(
        []
        {
            EXPECT_EQ(CurrentImage->image.width, 1000);
            EXPECT_EQ(CurrentImage->image.height, 600);
            CloseUnchanged();
        });
    EXPECT_EQ(program.Run({photo}), 0);
}

TEST_F(PictureDialogsInTheProgram, CtrlShiftBEndAndEnterBlurACheckerboardToGrey)
{
    NImage board(64, 64, 24, RGB(255, 255, 255));
    // Squares of 8 pixels: row 0 starts its black squares at x 0, row 8 at x 8, row 16 at 0 again.
    // So (3, 3) is black and (12, 3) white.
    for (int y = 0; y < 64; y += 8)
        for (int x = (y / 8 % 2) * 8; x < 64; x += 16)
            board.FillRect(x, y, 8, 8, RGB(0, 0, 0));
    const std::u16string photo = Save(board, "board.png");
    // Lives in the test body because one idle step writes it and a later one reads it.
    COLORREF before = 0;
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            before = PixelAt(3, 3);
            SetForegroundWindow(MainHwnd);
            tvqtest::SendKey('B', {VK_CONTROL, VK_SHIFT});
        });
    // End moves the focused control to its last value; that it is 50 is checked in the next step,
    // once the key has been handled.
    InDialog([](HWND) { tvqtest::SendKey(VK_END); });
    InDialog(
        [](HWND dialog)
        {
            EXPECT_EQ(ItemText(dialog, 1039), u"50");
            tvqtest::SendKey(VK_RETURN);
        });
    program.WhenIdle(
        [&]
        {
            // One point from a black square and one from a white one: a picture that was merely
            // darkened or brightened could pass at one of them, not at both.
            EXPECT_TRUE(Greyish(PixelAt(3, 3))) << std::hex << PixelAt(3, 3);
            EXPECT_TRUE(Greyish(PixelAt(12, 3))) << std::hex << PixelAt(12, 3);
            tvqtest::SendKey('Z', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            // Compared with the pixel read before the blur and not with pure black, so the check
            // holds for whatever the screen showed at first.
            EXPECT_EQ(PixelAt(3, 3), before);
            CloseUnchanged();
        });
    EXPECT_EQ(program.Run({photo}), 0);
}

TEST_F(PictureDialogsInTheProgram, TheEffectButtonOpensTheBrowserAndClosingAppliesTheClickedEffectOnce)
{
    NImage picture(300, 200, 24, RGB(40, 160, 90));
    picture.FillRect(0, 0, 150, 200, RGB(200, 200, 40));
    const std::u16string photo = Save(picture, "photo.png");
    // The colour at (200, 100), in the right half, as the other colour fills x 0 to 149.
    const COLORREF start = RGB(40, 160, 90);
    COLORREF previewed = 0;
    uint32_t stepsBefore = 0;
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(PixelAt(200, 100), start);
            // Taken before the browser opens, so that the preview and the final apply can each be
            // compared with it.
            stepsBefore = Window().UndoHistory().GetStepCount();
            SetForegroundWindow(MainHwnd);
            // The button must be on screen to be clicked; the tab is chosen here and the click
            // waits for the next idle step, when the toolbar has been laid out.
            Window().SelectMainTab(MyMainTabCtrl::kTabQuickFix);
        });
    program.WhenIdle(
        []
        {
            HWND bar = Window().tabCtrl.toolBars[MyMainTabCtrl::kTabQuickFix].GetHwnd();
            ASSERT_NE(bar, nullptr);
            // TB_GETITEMRECT wants the position of a button and not its command id, so the id is
            // turned into the position first.
            const auto index = static_cast<WPARAM>(SendMessageW(bar, TB_COMMANDTOINDEX, 40032, 0));
            RECT button{};
            ASSERT_TRUE(SendMessageW(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&button)));
            POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
            // The rectangle is in the toolbar's client coordinates while the mouse works in those
            // of the screen.
            ClientToScreen(bar, &centre);
            tvqtest::MouseTo(centre);
            tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN);
            tvqtest::MouseButton(MOUSEEVENTF_LEFTUP);
        });
    // The invert tile (entry 15) is clicked where the list shows it.
    InBrowser(
        [](HWND dialog)
        {
            HWND list = GetDlgItem(dialog, 1089);
            ASSERT_NE(list, nullptr) << "the browser is open";
            // The count guards the index: entry 15 is the invert effect in this list of 96, and an
            // added or removed effect could move it.
            ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 96);
            SendMessageW(list, LVM_ENSUREVISIBLE, 15, FALSE);
            UpdateWindow(list);
        });
    InBrowser(
        [](HWND dialog)
        {
            HWND list = GetDlgItem(dialog, 1089);
            RECT item{};
            // The message reads from the left field which part of the item is wanted, here the
            // icon, and then overwrites the rectangle with the answer.
            item.left = LVIR_ICON;
            ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 15, reinterpret_cast<LPARAM>(&item)));
            POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
            // The tile shows a preview: the middle of the tile is no plain background.
            ClientToScreen(list, &centre);
            EXPECT_NE(apptest::ScreenPixel(centre.x, centre.y), RGB(255, 255, 255));
            tvqtest::MouseTo(centre);
            tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN);
            tvqtest::MouseButton(MOUSEEVENTF_LEFTUP);
        });
    InBrowser(
        [&](HWND dialog)
        {
            // The browser stands over the viewer: the preview is read from the shown picture.
            previewed = GetPixel(CurrentImage->image.dc, 200, 100);
            EXPECT_EQ(Window().UndoHistory().GetStepCount(), stepsBefore) << "the preview records nothing";
            // The browser's cancel command serves as its close, and closing is what applies the
            // chosen effect to the picture.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    program.WhenIdle(
        [&]
        {
            // 40, 160, 90 turns into 215, 95, 165. Invert suits this test because applying it
            // twice gives the start colour back, so a double apply cannot pass unseen.
            const COLORREF inverted = RGB(255 - GetRValue(start), 255 - GetGValue(start), 255 - GetBValue(start));
            EXPECT_EQ(previewed, inverted) << "the click previews the effect on the shown picture";
            EXPECT_EQ(PixelAt(200, 100), inverted) << "closing applies it once, not twice";
            // One applied effect raises the count by two here.
            EXPECT_EQ(Window().UndoHistory().GetStepCount(), stepsBefore + 2);
            CloseUnchanged();
        });
    EXPECT_EQ(program.Run({photo}), 0);
}

TEST_F(PictureDialogsInTheProgram, ANewPictureAsksAboutTheChangedOneFirstAndReplacesIt)
{
    // 40 x 30 differs from the new 30 x 20 in both directions, so the width alone tells which
    // picture is shown.
    NImage picture(40, 30, 24, RGB(20, 40, 60));
    const std::u16string photo = Save(picture, "old.png");
    program.WhenIdle(
        []
        {
            ASSERT_NE(CurrentImage, nullptr);
            // A change waits in the history: the save question comes first.
            Window().UndoHistory().AddFirstStep(CurrentImage->image, &Window().objectEditor.objects);
            CurrentImage->image.FillRect(0, 0, 4, 4, RGB(250, 0, 0));
            Window().UndoHistory().AddStep(CurrentImage->image, &Window().objectEditor.objects);
            SetForegroundWindow(MainHwnd);
            // Posted, so this step returns before the command opens its modal dialog.
            PostMessageW(MainHwnd, WM_COMMAND, 40668, 0);
        });
    // Width, Tab and height are separate steps, so each input has reached its field before the
    // next one is sent.
    InDialog([](HWND) { tvqtest::SendText(u"30"); });
    InDialog([](HWND) { tvqtest::SendKey(VK_TAB); });
    InDialog([](HWND) { tvqtest::SendText(u"20"); });
    InDialog(
        [](HWND dialog)
        {
            EXPECT_EQ(ItemText(dialog, 1038), u"30");
            EXPECT_EQ(ItemText(dialog, 1039), u"20");
            tvqtest::SendKey(VK_RETURN);
        });
    // The save question, answered Cancel: the dialog stays and the old picture with it.
    InDialog([](HWND box) { PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    InDialog(
        [](HWND dialog)
        {
            EXPECT_TRUE(IsWindowVisible(dialog));
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(CurrentImage->image.width, 40);
            // Confirms the same dialog again, which brings the save question a second time; the
            // next step answers it with No.
            tvqtest::SendKey(VK_RETURN);
        });
    // No lets the change go, and the new picture takes the place of the old one.
    InDialog([](HWND box) { PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0); });
    program.WhenIdle(
        []
        {
            ASSERT_NE(CurrentImage, nullptr);
            EXPECT_EQ(CurrentImage->image.width, 30);
            EXPECT_EQ(CurrentImage->image.height, 20);
            EXPECT_EQ(CurrentImage->image.bitCount, 24);
            EXPECT_EQ(GetPixel(CurrentImage->image.dc, 5, 5), RGB(255, 255, 255));
            EXPECT_EQ(MediaLoadState, kMediaWithoutFile);
            const std::u16string name(CurrentImage->GetFileName());
            // "NewImage.png" has 12 characters, so the end of the name is compared and the folder
            // before it is left open.
            EXPECT_EQ(name.substr(name.size() - 12), u"NewImage.png");
            EXPECT_EQ(Window().tabCtrl.CurrentTab(), MyMainTabCtrl::kTabEdit);
            // The new picture has no file behind it, so besides the emptied history it is marked
            // as saved before the window is closed.
            ShownFileSaved = 1;
            CloseUnchanged();
        });
    EXPECT_EQ(program.Run({photo}), 0);
}
