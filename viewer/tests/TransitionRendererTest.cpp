// The accelerated renderer: its states, the bitmap of the shown picture and its limits, drawing into
// a DC, a lost target, and the transitions frame by frame on a fake clock.
#include "app/AppState.h"
#include "image/NImage.h"
#include "viewer/TransitionRenderer.h"
#include "viewer/ViewerTransitionHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// A clock on which every frame is due at once, so that a transition runs without waiting; each
// frame shown is reported.
class FrameByFrameHost : public ViewerTransitionHost
{
public:
    BOOL QueryFrequency(LARGE_INTEGER* frequency) override
    {
        frequency->QuadPart = 30000;
        return TRUE;
    }
    BOOL QueryCounter(LARGE_INTEGER* count) override
    {
        counter += 1001;
        count->QuadPart = counter;
        return TRUE;
    }
    DWORD TickCount() override { return ticks += 34; }
    void Pause(DWORD) override {}
    void Present() override
    {
        if (onFrame)
            onFrame();
    }
    std::function<void()> onFrame;
    long long counter = 0;
    DWORD ticks = 0;
};

class Renderer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TvqRendererTestMain";
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, u"TvqRendererTestMain", u"", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        MainHwnd = window;
        renderer.SetHost(&host);
        ASSERT_TRUE(canvas.Create(kWidth, kHeight, 32, RGB(255, 255, 255)));
    }
    void TearDown() override
    {
        renderer.Release();
        MainHwnd = nullptr;
        DestroyWindow(window);
        ZoomLevel = 1.0f;
        PanOffset = POINT{};
        ImagePosition = POINT{};
    }
    COLORREF At(int x, int y) const { return GetPixel(canvas.dc, x, y); }

    static constexpr int kWidth = 64, kHeight = 48;
    HWND window = nullptr;
    FrameByFrameHost host;
    TransitionRenderer renderer;
    NImage canvas;
};

TEST_F(Renderer, NothingWorksBeforeInitAndReleaseEndsIt)
{
    NImage picture(8, 8, 24, RGB(1, 2, 3));
    EXPECT_FALSE(renderer.IsReady());
    EXPECT_FALSE(renderer.SetImage(picture));
    EXPECT_FALSE(renderer.LoadImage(picture));
    EXPECT_FALSE(renderer.EnsureTarget());
    EXPECT_FALSE(renderer.DrawImage(window, canvas.dc, 0, 0, 8, 8, 1.0f));
    EXPECT_FALSE(renderer.BeginFrame(window, canvas.dc));
    EXPECT_FALSE(renderer.EndFrame());
    EXPECT_FALSE(renderer.PlayTransition(canvas.dc, 1, picture, picture, false));
    EXPECT_FALSE(renderer.Release());
    EXPECT_EQ(At(4, 4), RGB(255, 255, 255));

    ASSERT_TRUE(renderer.Init());
    EXPECT_TRUE(renderer.SetImage(picture));
    EXPECT_TRUE(renderer.HasBitmap());
    EXPECT_TRUE(renderer.HasTarget());
    EXPECT_TRUE(renderer.Release());
    EXPECT_FALSE(renderer.IsReady());
    EXPECT_FALSE(renderer.HasBitmap());
    EXPECT_FALSE(renderer.HasTarget());
    EXPECT_FALSE(renderer.Release());
}

TEST_F(Renderer, DrawsTheBitmapScaledIntoTheRectangle)
{
    ASSERT_TRUE(renderer.Init());
    // Without a bitmap nothing is drawn, and that is no failure.
    EXPECT_TRUE(renderer.DrawImage(window, canvas.dc, 0, 0, kWidth, kHeight, 1.0f));
    EXPECT_EQ(At(4, 4), RGB(255, 255, 255));
    NImage picture(4, 4, 24, RGB(200, 0, 0));
    ASSERT_TRUE(renderer.LoadImage(picture));
    EXPECT_TRUE(renderer.DrawImage(window, canvas.dc, 10, 10, 20, 20, 1.0f));
    EXPECT_EQ(At(15, 15), RGB(200, 0, 0));
    EXPECT_EQ(At(29, 29), RGB(200, 0, 0));
    EXPECT_EQ(At(5, 5), RGB(255, 255, 255));
    EXPECT_EQ(At(31, 31), RGB(255, 255, 255));
    // Several drawings in one frame, the second at half opacity over white.
    ASSERT_TRUE(renderer.BeginFrame(window, canvas.dc));
    EXPECT_TRUE(renderer.DrawImageAt(40, 0, 10, 10, 0.5f));
    EXPECT_TRUE(renderer.DrawImageAt(50, 20, 10, 10, 1.0f));
    EXPECT_TRUE(renderer.EndFrame());
    const COLORREF half = At(45, 5);
    EXPECT_NEAR(GetRValue(half), 228, 2);
    EXPECT_NEAR(GetGValue(half), 128, 2);
    EXPECT_EQ(At(55, 25), RGB(200, 0, 0));
}

TEST_F(Renderer, PicturesBeyondTheLargestBitmapLeaveNoBitmapAndDrawNothing)
{
    ASSERT_TRUE(renderer.Init());
    NImage small(4, 4, 24, RGB(0, 0, 200));
    ASSERT_TRUE(renderer.LoadImage(small));
    // 20000 x 100 on the target's own limit of 16384: the old bitmap goes too, and the target.
    NImage wide(20000, 100, 24, RGB(0, 200, 0));
    EXPECT_FALSE(renderer.LoadImage(wide));
    EXPECT_FALSE(renderer.HasBitmap());
    EXPECT_FALSE(renderer.HasTarget());
    EXPECT_TRUE(renderer.DrawImage(window, canvas.dc, 0, 0, kWidth, kHeight, 1.0f));
    EXPECT_EQ(At(10, 10), RGB(255, 255, 255));
    // The same on a lowered limit, on either side; 1 x 1 is drawn.
    renderer.LimitBitmapSizeForTesting(64);
    NImage tall(10, 65, 24, RGB(0, 200, 0));
    EXPECT_FALSE(renderer.LoadImage(tall));
    NImage edge(64, 64, 24, RGB(0, 200, 0));
    EXPECT_TRUE(renderer.LoadImage(edge));
    NImage dot(1, 1, 24, RGB(0, 0, 200));
    ASSERT_TRUE(renderer.LoadImage(dot));
    EXPECT_TRUE(renderer.DrawImage(window, canvas.dc, 0, 0, kWidth, kHeight, 1.0f));
    EXPECT_EQ(At(30, 30), RGB(0, 0, 200));
    renderer.LimitBitmapSizeForTesting(0);
    NImage strip(100000, 10, 24, RGB(0, 200, 0));
    EXPECT_FALSE(renderer.LoadImage(strip));
    EXPECT_FALSE(renderer.PlayTransition(canvas.dc, 1, strip, dot, false));
}

TEST_F(Renderer, MakeBitmapTurnsTheImageTopDown32BitAndOpaque)
{
    ASSERT_TRUE(renderer.Init());
    NImage picture(3, 2, 24, RGB(0, 0, 0));
    // The first row in memory is the bottom row of the picture.
    picture.Row(0)[0] = 10;
    picture.Row(1)[0] = 20;
    ID2D1Bitmap* bitmap = nullptr;
    ASSERT_TRUE(renderer.MakeBitmap(picture, &bitmap));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelSize().width, 3u);
    EXPECT_EQ(bitmap->GetPixelSize().height, 2u);
    bitmap->Release();
    EXPECT_EQ(picture.bitCount, 32);
    EXPECT_EQ(picture.Row(0)[0], 20);
    EXPECT_EQ(picture.Row(1)[0], 10);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(picture.Row(r)[x * 4 + 3], 255);
    // A 32-bit image has its colours premultiplied.
    NImage clear(1, 1, 32, RGB(0, 0, 0));
    clear.Row(0)[0] = 200;
    clear.Row(0)[3] = 128;
    ASSERT_TRUE(renderer.MakeBitmap(clear, &bitmap));
    bitmap->Release();
    EXPECT_NEAR(clear.Row(0)[0], 100, 1);
    EXPECT_FALSE(renderer.MakeBitmap(clear, nullptr));
}

TEST_F(Renderer, ALostTargetIsMadeAgainByTheNextDrawing)
{
    ASSERT_TRUE(renderer.Init());
    NImage picture(4, 4, 24, RGB(0, 150, 0));
    ASSERT_TRUE(renderer.LoadImage(picture));
    // A DC that has gone cannot be drawn on: the target is given up and the call still succeeds.
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    EXPECT_TRUE(renderer.DrawImage(window, gone, 0, 0, 8, 8, 1.0f));
    EXPECT_FALSE(renderer.HasTarget());
    EXPECT_TRUE(renderer.HasBitmap());
    EXPECT_TRUE(renderer.DrawImage(window, canvas.dc, 0, 0, 8, 8, 1.0f));
    EXPECT_TRUE(renderer.HasTarget());
    EXPECT_EQ(At(4, 4), RGB(0, 150, 0));
}

// The green channel of the canvas's centre after each frame of a transition from black to white.
std::vector<int> PlayFrames(TransitionRenderer& renderer, FrameByFrameHost& host, NImage& canvas, int kind,
                            bool direction = false)
{
    NImage oldPicture(64, 48, 24, RGB(0, 0, 0)), newPicture(64, 48, 24, RGB(255, 255, 255));
    std::vector<int> greens;
    host.onFrame = [&] { greens.push_back(GetGValue(GetPixel(canvas.dc, 32, 24))); };
    EXPECT_TRUE(renderer.PlayTransition(canvas.dc, kind, newPicture, oldPicture, direction));
    host.onFrame = nullptr;
    EXPECT_EQ(static_cast<int>(greens.size()), renderer.FramesShown());
    return greens;
}

TEST_F(Renderer, TheCrossFadesShowTheNewPictureFromOneStepToWhole)
{
    ASSERT_TRUE(renderer.Init());
    const std::vector<int> greens = PlayFrames(renderer, host, canvas, 1);
    ASSERT_EQ(greens.size(), 30u);
    EXPECT_NEAR(greens.front(), 255 / 30, 1);
    EXPECT_EQ(greens.back(), 255);
    for (size_t i = 1; i < greens.size(); ++i)
        EXPECT_GE(greens[i], greens[i - 1]);
    EXPECT_EQ(PlayFrames(renderer, host, canvas, 0).size(), 7u);
    EXPECT_EQ(PlayFrames(renderer, host, canvas, 2).size(), 80u);
    EXPECT_FALSE(renderer.PlayTransition(canvas.dc, 6, canvas, canvas, false));
}

TEST_F(Renderer, TheOtherKindsEndAfterTheirFramesOnTheNewPicture)
{
    ASSERT_TRUE(renderer.Init());
    const std::vector<int> slide = PlayFrames(renderer, host, canvas, 3);
    EXPECT_EQ(slide.size(), 30u);
    EXPECT_EQ(slide.back(), 255);
    const std::vector<int> scale = PlayFrames(renderer, host, canvas, 4);
    EXPECT_NEAR(static_cast<int>(scale.size()), 17, 1);
    EXPECT_EQ(scale.back(), 255);
    // The zoom and turn fades the renderer's own bitmap in, at the viewer's zoom and pan.
    NImage own(64, 48, 24, RGB(0, 255, 0));
    ASSERT_TRUE(renderer.LoadImage(own));
    ZoomLevel = 1.0f;
    const std::vector<int> turn = PlayFrames(renderer, host, canvas, 5, false);
    EXPECT_NEAR(static_cast<int>(turn.size()), 138, 2);
    EXPECT_GT(ZoomLevel, 1.0f);
    // Every third frame moved the pan a pixel up and left: the picture ends there, whole.
    EXPECT_EQ(PanOffset.x, -static_cast<int>(turn.size()) / 3);
    EXPECT_EQ(PanOffset.y, PanOffset.x);
    EXPECT_EQ(At(2, 2), RGB(0, 255, 0));
    EXPECT_EQ(At(kWidth - 2, kHeight - 2), RGB(0, 0, 0));
}
} // namespace
