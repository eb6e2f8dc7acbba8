// The main window's overlays: the frames of their animations, and the whole program covering its
// window with a frozen copy that fades away, one overlay thread at a time.
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/OverlayAnimation.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "image/ColorHSL.h"
#include "ui/NAnimationClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The table holds both limits: 10 - 24 would be -14 and becomes 0, 400 - 24 would be 376 and
// becomes 255. The slideshow's row, 255 to 252, fixes its slower step at 3.
TEST(OverlayAnimation, AFadeStepTakes24AndStaysWithin0To255)
{
    const struct
    {
        int alpha, step, expected;
    } cases[] = {{255, kOverlayFadeStep, 231}, {24, kOverlayFadeStep, 0}, {10, kOverlayFadeStep, 0},
                 {0, kOverlayFadeStep, 0},     {400, kOverlayFadeStep, 255}, {255, kSlideShowOverlayFadeStep, 252}};
    for (const auto& c : cases)
        EXPECT_EQ(OverlayFadeStep(c.alpha, c.step), c.expected) << c.alpha << " - " << c.step;
    // A whole fade from 255 takes eleven frames.
    int alpha = 255, frames = 0;
    // Ten steps take 240 and leave 15; the eleventh would go below zero and ends at 0.
    while (alpha > 0)
        alpha = OverlayFadeStep(alpha, kOverlayFadeStep), ++frames;
    EXPECT_EQ(frames, 11);
}

// Size and colour are noted before each Advance, so entry 0 is the untouched ring. It grows by 2
// up to 15, shrinks back to 1 and shows that 1 twice: entry 14 ends the shrinking, entry 15 starts
// the next growth and is the first with a turned hue.
TEST(OverlayAnimation, TheRingPulsesBetween1And15AndEachNewGrowthTurnsTheHueBy10Degrees)
{
    const COLORREF base = RGB(220, 40, 40);
    OverlayRing ring(base);
    const std::vector<int> sizes{1, 3, 5, 7, 9, 11, 13, 15, 13, 11, 9, 7, 5, 3, 1, 1, 3, 5, 7, 9, 11, 13, 15};
    std::vector<int> seen;
    std::vector<COLORREF> colours;
    for (size_t i = 0; i < sizes.size(); ++i, ring.Advance())
    {
        seen.push_back(ring.Size());
        colours.push_back(ring.Colour());
    }
    EXPECT_EQ(seen, sizes);
    for (size_t i = 0; i < sizes.size(); ++i)
        if (i < 15 || i == sizes.size() - 1)
            EXPECT_EQ(colours[i], base) << i;
        else
            EXPECT_NE(colours[i], base) << i;
    // The base has equal green and blue below its red, so its hue is 0 and the difference of 10
    // needs no wrap at 360. The tolerances absorb the rounding to whole colour channels.
    ColorHSL before, after;
    before.red = GetRValue(base), before.green = GetGValue(base), before.blue = GetBValue(base);
    after.red = GetRValue(colours[15]), after.green = GetGValue(colours[15]), after.blue = GetBValue(colours[15]);
    before.FromRGB();
    after.FromRGB();
    EXPECT_NEAR(after.hue - before.hue, 10.0, 1.0);
    EXPECT_NEAR(after.lightness, before.lightness, 0.01);
    // The bigger the ring, the fainter.
    OverlayRing fresh(base);
    // At size 1 the share is 1 / 25 of 255, that is 10.2, cut to 10, which gives an opacity of
    // 245.
    EXPECT_EQ(fresh.Opacity(), 255 - static_cast<int>(1 / 25.0 * 255));
    // A grey has no hue to turn.
    EXPECT_EQ(TurnHue(RGB(90, 90, 90), 10), RGB(90, 90, 90));
}

// The rows fit a choice in this order: multiples of 4, then multiples of 3, then odd numbers, then
// the rest. So 0 goes with 4, 9 goes with 3 and 6 although it is odd, and 10 goes with 2.
TEST(OverlayAnimation, TheSlideShowCopyDriftsAndMovesByTheShownFilesIndex)
{
    const struct
    {
        int index;
        POINT drift, step;
    } cases[] = {{0, {2, -2}, {1, -1}},  {4, {2, -2}, {1, -1}},  {3, {-2, 2}, {-1, 1}}, {6, {-2, 2}, {-1, 1}},
                 {9, {-2, 2}, {-1, 1}},  {1, {-2, 2}, {1, 1}},   {5, {-2, 2}, {1, 1}},  {2, {-2, -2}, {-1, -1}},
                 {10, {-2, -2}, {-1, -1}}};
    for (const auto& c : cases)
    {
        const POINT drift = OverlayDrift(c.index, POINT{0, 0});
        EXPECT_EQ(drift.x, c.drift.x) << c.index;
        EXPECT_EQ(drift.y, c.drift.y) << c.index;
        // The drift is added to the point passed in: for index 0, x goes from 0 to 2 and then to
        // 4.
        const POINT twice = OverlayDrift(c.index, drift);
        EXPECT_EQ(twice.x, 2 * c.drift.x) << c.index;
        const POINT step = OverlayWindowStep(c.index);
        EXPECT_EQ(step.x, c.step.x) << c.index;
        EXPECT_EQ(step.y, c.step.y) << c.index;
    }
}

// Both sides must exceed 20, so 21 x 20 is refused and 5 to 26, which is 21 each way, is taken.
// Empty and reversed rectangles are refused too, and a refused copy must leave the picture
// invalid.
TEST(OverlayAnimation, OnlyARectangleWiderAndHigherThan20PixelsIsCopied)
{
    const struct
    {
        RECT rect;
        bool copied;
    } cases[] = {{{0, 0, 20, 20}, false}, {{0, 0, 21, 20}, false}, {{0, 0, 20, 200}, false},
                 {{5, 5, 26, 26}, true},  {{0, 0, 0, 0}, false},    {{10, 10, 0, 0}, false}};
    for (const auto& c : cases)
    {
        NImage picture;
        EXPECT_EQ(CopyScreenForOverlay(picture, c.rect, RGB(0, 255, 0), nullptr), c.copied)
            << c.rect.right - c.rect.left << " x " << c.rect.bottom - c.rect.top;
        EXPECT_EQ(picture.valid, c.copied);
    }
}

// The overlay threads' pauses, counted; each pause only yields, so the threads run freely.
class CountingClock : public NAnimationClock
{
public:
    // The clock is installed for as long as this object lives, so an overlay thread must not
    // outlast it and still pause on it.
    CountingClock() { SetAnimationClockForTesting(this); }
    ~CountingClock() override { SetAnimationClockForTesting(nullptr); }
    void Pause(DWORD milliseconds) override
    {
        {
            // The inner block releases the lock before the notification, so a woken waiter can
            // take it at once. Both lists grow under the same lock, which keeps entry i of one
            // belonging to entry i of the other.
            std::lock_guard guard(lock);
            pauses.push_back(milliseconds);
            threads.push_back(GetCurrentThreadId());
        }
        changed.notify_all();
        std::this_thread::yield();
    }
    // Returns at once if enough pauses are already counted. There is no time limit, and the
    // calling thread answers no window messages meanwhile, so this must not wait for a pause that
    // depends on such an answer.
    void WaitForCount(size_t count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return pauses.size() >= count; });
    }
    // Hands out a copy made under the lock, since overlay threads may append while the caller
    // reads.
    std::vector<DWORD> Pauses()
    {
        std::lock_guard guard(lock);
        return pauses;
    }
    std::vector<DWORD> Threads()
    {
        std::lock_guard guard(lock);
        return threads;
    }
    void Forget()
    {
        std::lock_guard guard(lock);
        pauses.clear();
        threads.clear();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<DWORD> pauses;
    std::vector<DWORD> threads;
};

// Waits for a thread while this one answers what the thread sends it.
void JoinAnswering(HANDLE thread)
{
    // With one handle, WAIT_OBJECT_0 means that the thread has ended and WAIT_OBJECT_0 + 1 that a
    // sent message is waiting. A plain wait would deadlock if the thread sent a message to a
    // window of this one.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1)
    {
        MSG msg;
        // Peeking delivers the waiting sent messages, while PM_NOREMOVE leaves posted ones, such
        // as WM_APP_OVERLAYDONE, for the program's own loop.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
}

// Looks without removing, so asking does not change what the program handles later.
bool OverlayDoneQueued()
{
    MSG msg;
    return PeekMessageW(&msg, MainHwnd, WM_APP_OVERLAYDONE, WM_APP_OVERLAYDONE, PM_NOREMOVE) != 0;
}

class Overlays : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        WriteSetting(u"ViewerUseTranstionEffect", 1);
    }
    // These are globals that cases set to 1; they are put back here too, because a failed ASSERT
    // leaves a step early.
    void TearDown() override
    {
        ImageAreaChanged = 0;
        SlideShowRunning = 0;
    }
    static MyMainWindow& Window() { return *TheApplication->GetMainWindow(); }
    static void Close() { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); }

    // The order matters: the program needs the home, and the clock, declared last, is removed
    // first.
    apptest::PrivateHome home;
    Program program{home};
    CountingClock clock;
};

TEST_F(Overlays, TheFadeOutCoversTheWindowWithItsOwnCopyThenFadesAwayAndGoes)
{
    COLORREF before[3] = {};
    program.WhenIdle(
        [&]
        {
            MyMainWindow& window = Window();
            // Read before the overlay covers the window. Negative coordinates count from the right
            // and bottom edges, as the comparison with client.right - 5 below shows.
            before[0] = apptest::ClientPixel(MainHwnd, 5, 5);
            before[1] = apptest::ClientCentrePixel(MainHwnd);
            before[2] = apptest::ClientPixel(MainHwnd, -5, -5);
            window.ShowFadeOutOverlay();
            ASSERT_NE(window.overlayThreads[1], nullptr);
            HWND overlay = window.overlayWindows[0].GetHwnd();
            ASSERT_NE(overlay, nullptr);
            const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(overlay, GWL_EXSTYLE));
            // Masked, so that further extended styles do not disturb the comparison.
            EXPECT_EQ(exStyle & (WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_NOACTIVATE),
                      WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_NOACTIVATE);
            EXPECT_EQ(GetWindow(overlay, GW_OWNER), MainHwnd);
            RECT r{}, client{};
            GetWindowRect(overlay, &r);
            GetClientRect(MainHwnd, &client);
            POINT corner{0, 0};
            ClientToScreen(MainHwnd, &corner);
            EXPECT_EQ(r.left, corner.x);
            EXPECT_EQ(r.top, corner.y);
            EXPECT_EQ(r.right - r.left, client.right);
            EXPECT_EQ(r.bottom - r.top, client.bottom);
            // The first frame is the screen as it was under the window.
            const NImage& picture = window.overlayWindows[0].picture;
            EXPECT_EQ(GetPixel(picture.dc, 5, 5), before[0]);
            EXPECT_EQ(GetPixel(picture.dc, client.right / 2, client.bottom / 2), before[1]);
            EXPECT_EQ(GetPixel(picture.dc, client.right - 5, client.bottom - 5), before[2]);
            EXPECT_EQ(GetFocus(), MainHwnd);
            // Waits for the fade to end without running the message loop, so the final alpha can
            // be read while the overlay is not yet cleared away; that is left to the next idle
            // step.
            JoinAnswering(window.overlayThreads[1]);
            EXPECT_EQ(window.overlayAlpha, 0);
            // One pause of 30 ms for each of the eleven frames from 255 down to 0.
            EXPECT_EQ(clock.Pauses(), std::vector<DWORD>(11, 30));
        });
    program.WhenIdle(
        [&]
        {
            // The thread's own end posted the message, which joined it and took the overlay away.
            EXPECT_EQ(Window().overlayThreads[1], nullptr);
            EXPECT_EQ(Window().overlayWindows[0].GetHwnd(), nullptr);
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(Overlays, ASecondOpenJoinsTheFirstBusyThreadWithoutAMessageAndCopiesAgain)
{
    program.WhenIdle(
        [&]
        {
            MyMainWindow& window = Window();
            const COLORREF centre = apptest::ClientCentrePixel(MainHwnd);
            // While the new picture is not painted the ring goes on and the copy greys.
            ImageAreaChanged = 1;
            window.ShowBusyOverlay();
            HANDLE first = window.overlayThreads[0];
            ASSERT_NE(first, nullptr);
            // Fourteen pauses are more than the eleven of a whole fade-out, so the first thread is
            // well under way when the second open comes.
            clock.WaitForCount(14);
            const DWORD firstThread = clock.Threads().front();
            window.ShowBusyOverlay();
            ASSERT_NE(window.overlayThreads[0], nullptr);
            // A message left by the first thread would be handled while the second is at work, and
            // handling it takes the overlay away.
            EXPECT_FALSE(OverlayDoneQueued());
            RECT client{};
            GetClientRect(MainHwnd, &client);
            // The original centre colour shows that the new copy was taken of the window itself
            // and not of the greyed first overlay.
            EXPECT_EQ(GetPixel(window.overlayWindows[0].picture.dc, client.right / 2, client.bottom / 2), centre);
            // The first thread has been joined, so one more pause can come only from the second,
            // and the last entry is then its own.
            clock.WaitForCount(clock.Pauses().size() + 1);
            EXPECT_NE(clock.Threads().back(), firstThread);
            // The window paints what it now shows: the overlay fades out and goes.
            RedrawWindow(MainHwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            JoinAnswering(window.overlayThreads[0]);
            EXPECT_EQ(window.overlayAlpha, 0);
        });
    program.WhenIdle(
        [&]
        {
            EXPECT_EQ(Window().overlayThreads[0], nullptr);
            EXPECT_EQ(Window().overlayWindows[0].GetHwnd(), nullptr);
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(Overlays, WithoutTransitionsOnlyAFullScreenSlideShowGetsItsOverlay)
{
    // Replaces the 1 written by SetUp, before Run starts the program.
    WriteSetting(u"ViewerUseTranstionEffect", 0);
    program.WhenIdle(
        [&]
        {
            MyMainWindow& window = Window();
            window.ShowFadeOutOverlay();
            window.ShowBusyOverlay();
            for (HANDLE thread : window.overlayThreads)
                EXPECT_EQ(thread, nullptr);
            EXPECT_EQ(window.overlayWindows[0].GetHwnd(), nullptr);
            // A full-screen slideshow shows its drifting copy in place of the fade.
            const int mode = DisplayMode;
            DisplayMode = kDisplayFullScreen;
            SlideShowRunning = 1;
            ImageAreaChanged = 1;
            // The same call as above now fills slot 2, not the fade's slot 1; the kinds of overlay
            // have a thread slot each but share window 0.
            window.ShowFadeOutOverlay();
            EXPECT_EQ(window.overlayThreads[1], nullptr);
            EXPECT_NE(window.overlayThreads[2], nullptr);
            EXPECT_NE(window.overlayWindows[0].GetHwnd(), nullptr);
            // Ends the thread before it returns: the slot is empty straight away and no done
            // message stays behind.
            window.StopSlideShowOverlay();
            EXPECT_EQ(window.overlayThreads[2], nullptr);
            EXPECT_FALSE(OverlayDoneQueued());
            // A slideshow without a transition effect has none.
            AppSettings.SlideShowTransitionEffect = 0;
            window.ShowFadeOutOverlay();
            for (HANDLE thread : window.overlayThreads)
                EXPECT_EQ(thread, nullptr);
            DisplayMode = mode;
            SlideShowRunning = 0;
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(Overlays, AConfirmingNoticeZoomsOverTheMiddleOfTheWindow)
{
    program.WhenIdle(
        [&]
        {
            // Neither a null name nor an unknown one may leave a notice window; both are tried
            // first, while none exists yet.
            ShowFadingNotify(nullptr);
            EXPECT_EQ(TheApplication->fadingNotify.window, nullptr);
            ShowFadingNotify("NoSuchPicture");
            EXPECT_EQ(TheApplication->fadingNotify.window, nullptr);
            ShowFadingNotify("NotifyOK");
            HWND notice = TheApplication->fadingNotify.window;
            ASSERT_NE(notice, nullptr);
            EXPECT_TRUE(IsWindowVisible(notice));
            RECT main{}, r{};
            GetWindowRect(MainHwnd, &main);
            GetWindowRect(notice, &r);
            // Halving whole pixels can round the two centres differently, hence the tolerance of
            // 1.
            EXPECT_NEAR((r.left + r.right) / 2, (main.left + main.right) / 2, 1);
            EXPECT_NEAR((r.top + r.bottom) / 2, (main.top + main.bottom) / 2, 1);
            Close();
        });
    EXPECT_EQ(program.Run(), 0);
}
} // namespace
