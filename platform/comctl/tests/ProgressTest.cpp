#include "ControlTestSupport.h"

namespace cctest
{
namespace
{
class ProgressTest : public ControlTest
{
protected:
    // The first column of the bar (from the left) that shows the bar colour, or -1.
    int FirstFilled(HWND bar, COLORREF color)
    {
        const tvqtest::ScreenCopy screen;
        for (int x = 0; x < 200; ++x)
            if (screen.PixelOf(bar, x, 5) == color)
                return x;
        return -1;
    }
};

TEST_F(ProgressTest, RangePositionAndStep)
{
    HWND bar = Make(PROGRESS_CLASSW, nullptr, PBS_SMOOTH, 10, 10, 200, 12);
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE32, 0, 50), MAKELONG(0, 100));
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 25, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 20, 0), 10);
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 25);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 45);
    SendMessageW(bar, PBM_STEPIT, 0, 0); // past the end: from the beginning again
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 15);
    EXPECT_EQ(SendMessageW(bar, PBM_DELTAPOS, 100, 0), 15);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 50); // clamped
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(-7), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
    PBRANGE range{};
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
    EXPECT_EQ(range.iHigh, 50);
    // Half way fills half the bar in the chosen colour.
    SendMessageW(bar, PBM_SETBARCOLOR, 0, RGB(0, 128, 0));
    SendMessageW(bar, PBM_SETPOS, 25, 0);
    UpdateWindow(bar);
    Pump();
    EXPECT_EQ(PixelOf(bar, 99, 5), RGB(0, 128, 0));
    EXPECT_NE(PixelOf(bar, 101, 5), RGB(0, 128, 0));
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTATE, 9, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTATE, PBST_PAUSED, 0), PBST_NORMAL);
}

TEST_F(ProgressTest, AMarqueeMoves)
{
    HWND bar = Make(PROGRESS_CLASSW, nullptr, PBS_MARQUEE, 10, 10, 200, 12);
    SendMessageW(bar, PBM_SETBARCOLOR, 0, RGB(0, 0, 200));
    SendMessageW(bar, PBM_SETMARQUEE, TRUE, 1);
    UpdateWindow(bar);
    Pump();
    // Each timer tick moves the block on; run the loop until the screen has shown it at two places.
    int start = FirstFilled(bar, RGB(0, 0, 200));
    int now = start;
    MSG msg;
    for (int ticks = 0; (now == start || start < 0) && ticks < 1000 && GetMessageW(&msg, nullptr, 0, 0) > 0; ++ticks)
    {
        DispatchMessageW(&msg);
        if (msg.message == WM_TIMER && msg.hwnd == bar)
        {
            UpdateWindow(bar);
            Pump();
            now = FirstFilled(bar, RGB(0, 0, 200));
            if (start < 0)
                start = now;
        }
    }
    EXPECT_GE(start, 0);
    EXPECT_NE(now, start);
    SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
}
} // namespace
} // namespace cctest
