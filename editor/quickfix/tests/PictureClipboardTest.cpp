// Copy, cut, paste and crop of the shown picture through the clipboard of the headless display.
#include "editor/quickfix/PictureClipboard.h"
#include "editor/quickfix/tests/QuickFixSupport.h"

#include "platform/user/Clipboard.h"
#include "platform/user/MessageBox.h"

#include <future>
#include <thread>

using namespace quickfixtest;

namespace
{
// Message boxes are answered with IDOK and counted by a handler, so a refused copy neither stops
// the run nor goes unnoticed.
class PictureClipboard : public QuickFixTest
{
protected:
    void SetUp() override
    {
        QuickFixTest::SetUp();
        // The handler captures this fixture, so it must not outlive it; the one it replaces is
        // kept for TearDown.
        previous = SetMessageBoxHandler(
            [this](HWND, std::u16string_view, std::u16string_view, UINT)
            {
                ++boxes;
                return IDOK;
            });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(std::move(previous));
        QuickFixTest::TearDown();
    }
    // The size of the clipboard's bitmap, (0, 0) without one.
    static SIZE ClipboardSize()
    {
        SIZE size{};
        if (!OpenClipboard(nullptr))
            return size;
        // The handle belongs to the clipboard: it is read before CloseClipboard and must not be
        // deleted here.
        if (auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)))
        {
            BITMAP info{};
            if (GetObjectW(bitmap, sizeof(info), &info))
                size = SIZE{info.bmWidth, info.bmHeight};
        }
        CloseClipboard();
        return size;
    }
    MessageBoxHandler previous;
    int boxes = 0;
};
} // namespace

TEST_F(PictureClipboard, ACopyTakesTheSelectionLimitedToThePictureOrTheWholePicture)
{
    // The selection starts outside the picture, and the copy writes the limited rectangle back to
    // SelectionRect as well as copying its 20 x 20 pixels.
    SelectionRect = RECT{-5, -5, 20, 20};
    ASSERT_TRUE(CopyToClipboard(false, false));
    const RECT limited{0, 0, 20, 20};
    EXPECT_TRUE(EqualRect(&SelectionRect, &limited));
    EXPECT_EQ(ClipboardSize().cx, 20);
    EXPECT_EQ(ClipboardSize().cy, 20);
    SetRectEmpty(&SelectionRect);
    ASSERT_TRUE(CopyToClipboard(false, false));
    EXPECT_EQ(ClipboardSize().cx, 400);
    EXPECT_EQ(ClipboardSize().cy, 300);
    // An area wholly outside the picture doesn't come out empty or inverted but shrinks to the
    // last pixel: 399 to 400 across and 299 to 300 down for a 400 x 300 picture.
    const RECT far = ClipboardArea(RECT{500, 400, 600, 450}, 400, 300);
    EXPECT_EQ(far.left, 399);
    EXPECT_EQ(far.right, 400);
    EXPECT_EQ(far.top, 299);
    EXPECT_EQ(far.bottom, 300);
    EXPECT_EQ(boxes, 0);
}

TEST_F(PictureClipboard, ACutOfTheWholePictureWhitensItWithAnUndoStep)
{
    ASSERT_TRUE(host.history.Init());
    // The first argument makes the copy a cut. Both a near pixel and the last one at (399, 299)
    // are read, to show that the whole picture was whitened.
    ASSERT_TRUE(CopyToClipboard(true, false));
    EXPECT_EQ(PixelAt(10, 10), RGB(255, 255, 255));
    EXPECT_EQ(PixelAt(399, 299), RGB(255, 255, 255));
    ASSERT_TRUE(host.history.CanUndo());
    ASSERT_TRUE(host.history.Undo(Picture(), host.objects));
    EXPECT_EQ(PixelAt(10, 10), RGB(40, 40, 40));
}

TEST_F(PictureClipboard, ACutThatTheClipboardRefusesWhitensNothing)
{
    SelectionRect = RECT{10, 10, 50, 50};
    // The two promises fix the order: the cut is tried only after the other thread has opened the
    // clipboard, and that thread keeps it open until the cut has returned.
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
    // Between starting the thread and joining it only EXPECT fits, since an ASSERT that returned
    // early would destroy a joinable thread and end the program.
    EXPECT_FALSE(CopyToClipboard(true, false));
    // This must come before the join, or the holder would wait for it for ever.
    done.set_value();
    holder.join();
    EXPECT_EQ(PixelAt(20, 20), RGB(40, 40, 40));
    EXPECT_EQ(boxes, 1);
}

TEST_F(PictureClipboard, APasteWithoutAFileIsClipboardPngAtZoomOne)
{
    SelectionRect = RECT{0, 0, 30, 20};
    ASSERT_TRUE(CopyToClipboard(false, false));
    // Without a current image the paste makes a new one instead of adding an object to the
    // picture, and it also resets the zoom of 3.
    CurrentImage = nullptr;
    ZoomLevel = 3.0f;
    ASSERT_TRUE(PasteFromClipboard(false, false));
    ASSERT_NE(CurrentImage, nullptr);
    EXPECT_NE(CurrentImage, &shown);
    EXPECT_EQ(std::u16string(CurrentImage->GetFileName()), u"Clipboard.png");
    EXPECT_EQ(CurrentImage->image.width, 30);
    EXPECT_EQ(CurrentImage->image.bitCount, 24);
    EXPECT_FLOAT_EQ(ZoomLevel, 1.0f);
    EXPECT_EQ(MediaLoadState, kMediaWithoutFile);
    EXPECT_EQ(host.fitted.cx, 30);
    // The image made by the paste is freed here, and the pointer and load state are cleared so
    // that nothing later refers to it.
    delete CurrentImage;
    CurrentImage = nullptr;
    MediaLoadState = kMediaNothingLoaded;
}

TEST_F(PictureClipboard, APasteOverAPictureAddsAnObjectUnderClientPoint300)
{
    SelectionRect = RECT{0, 0, 30, 20};
    ASSERT_TRUE(CopyToClipboard(false, false));
    ZoomLevel = 2.0f;
    ImagePosition = POINT{100, 40};
    ASSERT_TRUE(PasteFromClipboard(false, false));
    // Client point (300, 300) is mapped back to the picture: (300 - 100) / 2 = 100 across and (300
    // - 40) / 2 = 130 down. The object keeps its 30 x 20 picture pixels whatever the zoom.
    EXPECT_EQ(host.objectRect.left, 100);
    EXPECT_EQ(host.objectRect.top, 130);
    EXPECT_EQ(host.objectSize.cx, 30);
    EXPECT_EQ(host.objectSize.cy, 20);
    EXPECT_EQ(CurrentImage, &shown);
}

TEST_F(PictureClipboard, ACropKeepsDpiAndAlphaLeavesTheClipboardAndEndsTheTool)
{
    ShowPicture(200, 100, 32, RGB(10, 20, 30));
    Picture().FillChannel(4, 77);
    Picture().dpiX = Picture().dpiY = 300;
    ASSERT_TRUE(host.history.Init());
    // A 7 x 5 piece goes to the clipboard first, so that finding width 7 after the crop proves the
    // crop didn't use the clipboard.
    SelectionRect = RECT{0, 0, 7, 5};
    ASSERT_TRUE(CopyToClipboard(false, false));
    editor.SelectTool(kQuickFixSelect, false);
    // Columns 20 to 120 and rows 10 to 60 give the expected 100 x 50.
    SelectionRect = RECT{20, 10, 120, 60};
    ASSERT_TRUE(CropToSelection());
    EXPECT_EQ(Picture().width, 100);
    EXPECT_EQ(Picture().height, 50);
    EXPECT_EQ(Picture().bitCount, 32);
    EXPECT_EQ(Picture().Row(0)[3], 77);
    EXPECT_EQ(Picture().dpiX, 300u);
    EXPECT_EQ(Picture().dpiY, 300u);
    EXPECT_TRUE(IsRectEmpty(&SelectionRect));
    EXPECT_EQ(editor.CurrentTool(), 0);
    EXPECT_EQ(ClipboardSize().cx, 7);
    EXPECT_EQ(host.history.GetStepCount(), 2u);
}

TEST_F(PictureClipboard, AOnePixelClipboardPictureIsPastedAsIs)
{
    SelectionRect = RECT{5, 5, 6, 6};
    ASSERT_TRUE(CopyToClipboard(false, false));
    // With both arguments true the paste replaces the shown picture, unlike the paste above that
    // adds an object over it.
    ASSERT_TRUE(PasteFromClipboard(true, true));
    EXPECT_EQ(Picture().width, 1);
    EXPECT_EQ(Picture().height, 1);
    EXPECT_EQ(PixelAt(0, 0), RGB(40, 40, 40));
    // The load state is put back before the fixture is torn down.
    MediaLoadState = kMediaNothingLoaded;
}
