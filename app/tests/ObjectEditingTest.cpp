// The drawing objects of a layered document in the running program: shown over the picture, moved
// with the mouse on the Edit tab and put back by Ctrl+Z; stepped through with Tab, their options set
// in the tool's panel, a new text typed in the text dialog, copied and pasted.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainTabCtrl.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "editor/TvqDocument.h"
#include "formats/BuiltInFormats.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The test's steps while a modal dialog of the main window waits for input: one step per idle.
std::vector<std::function<void(HWND)>> g_dialogSteps;
HHOOK g_idleHook = nullptr;

LRESULT CALLBACK RunDialogStep(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX &&
        sent->hwnd == MainHwnd && !g_dialogSteps.empty())
    {
        auto step = std::move(g_dialogSteps.front());
        g_dialogSteps.erase(g_dialogSteps.begin());
        step(reinterpret_cast<HWND>(sent->lParam));
    }
    return CallNextHookEx(g_idleHook, code, wParam, lParam);
}

// The middle of a dialog's control on the screen.
POINT CentreOf(HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ClickAt(POINT p)
{
    tvqtest::MouseTo(p);
    tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN);
    tvqtest::MouseButton(MOUSEEVENTF_LEFTUP);
}

class ObjectEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        // A white picture with a red Rectangle and a blue Ellipse, neither with a shadow.
        NImage picture(600, 400, 24, RGB(255, 255, 255));
        EditObjectList objects;
        EditObject header;
        header.Rect = RECT{100, 100, 200, 180};
        RectangleObjectData rectangle;
        rectangle.clrBorder = rectangle.clrFill = RGB(255, 0, 0);
        rectangle.bFill = 1;
        rectangle.nBorderWeight = 2;
        ASSERT_TRUE(objects.AddRectangle(header, &rectangle));
        header.Id = 2;
        header.Rect = RECT{300, 150, 400, 250};
        EllipseObjectData ellipse;
        ellipse.clrBorder = ellipse.clrFill = RGB(0, 0, 255);
        ellipse.bFill = 1;
        ellipse.nBorderWeight = 2;
        ASSERT_TRUE(objects.AddEllipse(header, &ellipse));
        ASSERT_EQ(WriteTvqDocument(objects, picture, Document().c_str(), true, nullptr, false, {}, {}), 0);
        g_idleHook = SetWindowsHookExW(WH_CALLWNDPROC, RunDialogStep, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(g_idleHook);
        g_dialogSteps.clear();
        delete CurrentImage;
        CurrentImage = nullptr;
        MediaLoadState = kMediaNothingLoaded;
    }
    std::u16string Document() const { return home.Folder().Wide("drawing.tvqdoc"); }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    // Where a picture position shows on the screen.
    static POINT OnScreen(int x, int y)
    {
        POINT p{ImagePosition.x + static_cast<int>(x * ZoomLevel), ImagePosition.y + static_cast<int>(y * ZoomLevel)};
        ClientToScreen(MainHwnd, &p);
        return p;
    }
    static COLORREF PixelAt(int x, int y)
    {
        const POINT p = OnScreen(x, y);
        return apptest::ScreenPixel(p.x, p.y);
    }
    static const EditObject& Rectangle() { return *Window().objectEditor.objects.At(0); }
    static CEditObjectsHandler& Editor() { return Window().objectEditor; }
    // Closed without the question whether to save the changed picture.
    static void CloseUnchanged()
    {
        Window().objectEditor.SetModified(false, false);
        Window().UndoHistory().Clear();
        PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
    }

    apptest::PrivateHome home;
    Program program{home};
};

TEST_F(ObjectEditing, TheObjectsShowAndAMouseDragMovesOneAndCtrlZPutsItBack)
{
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            ASSERT_EQ(Window().objectEditor.objects.Count(), 2u);
            EXPECT_EQ(PixelAt(150, 140), RGB(255, 0, 0));
            EXPECT_EQ(PixelAt(350, 200), RGB(0, 0, 255));
            EXPECT_EQ(PixelAt(250, 300), RGB(255, 255, 255));
            SetForegroundWindow(MainHwnd);
            Window().SelectMainTab(MyMainTabCtrl::kTabEdit);
        });
    // The press, each step of the drag and the release one at a time, as the hand gives them.
    POINT from{}, to{};
    program.WhenIdle(
        [&]
        {
            ASSERT_EQ(Window().tabCtrl.CurrentTab(), MyMainTabCtrl::kTabEdit);
            from = OnScreen(150, 140);
            to = OnScreen(150 + 40, 140 + 30);
            tvqtest::MouseTo(from);
        });
    program.WhenIdle([&] { tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN); });
    for (int i = 1; i <= 10; ++i)
        program.WhenIdle([&, i] { tvqtest::MouseTo(from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10); });
    program.WhenIdle([&] { tvqtest::MouseButton(MOUSEEVENTF_LEFTUP); });
    program.WhenIdle(
        [&]
        {
            // Moved with the pointer (the part of a picture pixel a step leaves over is dropped),
            // at its size.
            const RECT& r = Rectangle().Rect;
            EXPECT_GT(r.left - 100, 20);
            EXPECT_LE(r.left - 100, 40);
            EXPECT_GT(r.top - 100, 15);
            EXPECT_LE(r.top - 100, 30);
            EXPECT_EQ(r.right - r.left, 100);
            EXPECT_EQ(r.bottom - r.top, 80);
            // The view follows: the moved rectangle is red away from its handles, its old top-left
            // corner white.
            const COLORREF inside = PixelAt(r.left + 20, r.bottom - 12);
            EXPECT_GT(GetRValue(inside), 200);
            EXPECT_LT(GetGValue(inside), 60);
            EXPECT_EQ(PixelAt(103, 103), RGB(255, 255, 255));
            tvqtest::SendKey('Z', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            ASSERT_EQ(Window().objectEditor.objects.Count(), 2u);
            EXPECT_EQ(Rectangle().Rect.left, 100);
            EXPECT_EQ(Rectangle().Rect.top, 100);
            CloseUnchanged();
        });
    EXPECT_EQ(program.Run({Document()}), 0);
}

TEST_F(ObjectEditing, TabMakesTheRectangleCurrentAndDocksItsPanelLeftOfThePicture)
{
    int viewerLeft = 0;
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            viewerLeft = ImagePosition.x;
            SetForegroundWindow(MainHwnd);
            Window().SelectMainTab(MyMainTabCtrl::kTabEdit);
        });
    program.WhenIdle([&] { tvqtest::SendKey(VK_TAB); });
    program.WhenIdle(
        [&]
        {
            // The last object read is current: Tab goes round to the first, the Rectangle.
            EXPECT_EQ(Editor().CurrentObject(), 1);
            EXPECT_EQ(Editor().CurrentTool(), static_cast<uint32_t>(kToolRectangle));
            HWND panel = Editor().OptionsPanel();
            ASSERT_NE(panel, nullptr);
            EXPECT_TRUE(IsWindowVisible(panel));
            RECT r{};
            GetWindowRect(panel, &r);
            POINT origin{0, 0};
            ClientToScreen(MainHwnd, &origin);
            EXPECT_LE(r.left - origin.x, 5);
            EXPECT_GT(ImageAreaMargins.left, 0);
            // The picture moved right, into the smaller image area beside the panel, and still
            // shows its objects there.
            EXPECT_GT(ImagePosition.x, viewerLeft);
            EXPECT_GT(OnScreen(350, 200).x, r.right);
            EXPECT_EQ(PixelAt(350, 200), RGB(0, 0, 255));
            CloseUnchanged();
        });
    EXPECT_EQ(program.Run({Document()}), 0);
}

TEST_F(ObjectEditing, ANewTextGetsItsOptionsInThePanelItsTextTypedAndIsCopiedAndPasted)
{
    program.WhenIdle(
        [&]
        {
            ASSERT_NE(CurrentImage, nullptr);
            SetForegroundWindow(MainHwnd);
            Window().SelectMainTab(MyMainTabCtrl::kTabEdit);
        });
    // "Draw Text" from the Edit menu, then a click on the picture makes the object.
    program.WhenIdle([&] { PostMessageW(MainHwnd, WM_COMMAND, 40824, 0); });
    program.WhenIdle(
        [&]
        {
            ASSERT_EQ(Editor().CurrentTool(), static_cast<uint32_t>(kToolText));
            ClickAt(OnScreen(150, 300));
        });
    LONG weight = 0;
    program.WhenIdle(
        [&]
        {
            ASSERT_EQ(Editor().objects.Count(), 3u);
            const EditObject* text = Editor().objects.GetCurrentObject();
            ASSERT_NE(text, nullptr);
            ASSERT_EQ(text->Type, static_cast<uint32_t>(kObjectText));
            weight = text->PayloadAs<TextObjectData>()->hLogFont.lfWeight;
            // The panel's Bold box.
            HWND panel = Editor().OptionsPanel();
            ASSERT_NE(panel, nullptr);
            ClickAt(CentreOf(GetDlgItem(panel, 1037)));
        });
    program.WhenIdle(
        [&]
        {
            const EditObject* text = Editor().objects.GetCurrentObject();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->PayloadAs<TextObjectData>()->hLogFont.lfWeight, weight == 700 ? 400 : 700);
            // A letter typed opens the text dialog with it; the rest is typed there.
            g_dialogSteps.push_back([](HWND) { tvqtest::SendText(u"i!"); });
            g_dialogSteps.push_back(
                [](HWND dialog)
                {
                    const EditObject* o = Editor().objects.GetCurrentObject();
                    EXPECT_EQ(o ? o->PayloadAs<TextObjectData>()->Text : u"", u"Hi!"); // live, before OK
                    ClickAt(CentreOf(GetDlgItem(dialog, IDOK)));
                });
            tvqtest::SendKey('H', {VK_SHIFT});
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_TRUE(g_dialogSteps.empty());
            const EditObject* o = Editor().objects.GetCurrentObject();
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->PayloadAs<TextObjectData>()->Text, u"Hi!");
            // The panel's close button gives the select tool, under which Ctrl+C and Ctrl+V act.
            ClickAt(CentreOf(GetDlgItem(Editor().OptionsPanel(), 1053)));
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(Editor().CurrentTool(), static_cast<uint32_t>(kToolSelect));
            tvqtest::SendKey('C', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            // Copy puts a copy on top at once, current with its tool.
            ASSERT_EQ(Editor().objects.Count(), 4u);
            EXPECT_EQ(Editor().objects.At(3)->PayloadAs<TextObjectData>()->Text, u"Hi!");
            EXPECT_TRUE(IsClipboardFormatAvailable(578));
            EXPECT_EQ(Editor().CurrentTool(), static_cast<uint32_t>(kToolText));
            // A shortcut typed under the Text tool is no text.
            tvqtest::SendKey('V', {VK_CONTROL});
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(Editor().objects.Count(), 4u);
            ClickAt(CentreOf(GetDlgItem(Editor().OptionsPanel(), 1053)));
        });
    program.WhenIdle([&] { tvqtest::SendKey('V', {VK_CONTROL}); });
    program.WhenIdle(
        [&]
        {
            ASSERT_EQ(Editor().objects.Count(), 5u);
            const EditObject& pasted = *Editor().objects.At(4);
            EXPECT_EQ(pasted.PayloadAs<TextObjectData>()->Text, u"Hi!");
            EXPECT_TRUE(EqualRect(&pasted.Rect, &Editor().objects.At(2)->Rect));
            EXPECT_EQ(Editor().CurrentObject(), static_cast<int>(pasted.Id));
            CloseUnchanged();
        });
    EXPECT_EQ(program.Run({Document()}), 0);
}
} // namespace
