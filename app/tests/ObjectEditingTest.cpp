// The drawing objects of a layered document in the running program: shown over the picture, moved
// with the mouse on the Edit tab and put back by Ctrl+Z.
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

namespace
{
using apptest::Program;
using apptest::WriteSetting;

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
    }
    void TearDown() override
    {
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
            // Closed without the question whether to save the changed picture.
            Window().objectEditor.SetModified(false, false);
            Window().UndoHistory().Clear();
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Document()}), 0);
}
} // namespace
