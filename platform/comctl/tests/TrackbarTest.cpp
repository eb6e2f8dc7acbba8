/*
 * Runs a real horizontal trackbar with messages, the pointer, keys and its repeat timer, and
 * checks the position, the thumb's geometry and the scroll messages that reach the parent. Scrolls
 * turns the parent's log into pairs of code and position, and emptying the log on each call lets a
 * test check one action at a time. The bars are 200 wide with a channel from 8 to 192 and a thumb
 * of 11, and the pixel positions used in the tests follow from these numbers.
 */
#include "ControlTestSupport.h"

namespace cctest
{
namespace
{
class TrackbarTest : public ControlTest
{
protected:
    // The WM_HSCROLL codes (and positions where they carry one) the parent heard from the bar.
    std::vector<std::pair<int, int>> Scrolls(HWND bar)
    {
        std::vector<std::pair<int, int>> out;
        for (const Heard& h : Take())
            if (h.message == WM_HSCROLL && reinterpret_cast<HWND>(h.lParam) == bar)
            {
                const int code = LOWORD(h.wParam);
                // Only the two thumb codes carry a position in the high word. The other codes get
                // -1, which no real position can equal here.
                out.emplace_back(code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? HIWORD(h.wParam) : -1);
            }
        return out;
    }
    using Codes = std::vector<std::pair<int, int>>;
};

TEST_F(TrackbarTest, GeometryOfTheThumbAndTheChannel)
{
    HWND bar = Make(TRACKBAR_CLASSW, nullptr, TBS_AUTOTICKS, 10, 10, 200, 30);
    RECT thumb{}, channel{};
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageW(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    EXPECT_EQ(channel.left, 8);
    EXPECT_EQ(channel.right, 192);
    EXPECT_EQ(thumb.left, 8);
    EXPECT_EQ(thumb.right - thumb.left, 11);
    EXPECT_EQ(thumb.bottom - thumb.top, 20);
    SendMessageW(bar, TBM_SETPOS, TRUE, 100);
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    // At the maximum the thumb's right edge meets the end of the channel, so its left edge travels
    // from 8 to 181, 173 pixels for 100 steps.
    EXPECT_EQ(thumb.right, 192);
    // Ticks every 25: the ends and three between.
    SendMessageW(bar, TBM_SETTICFREQ, 25, 0);
    EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), 5);
    // TBM_GETTIC counts only the ticks between the ends, 25, 50 and 75, so index 1 is 50 and index
    // 3 does not exist. TBM_GETNUMTICS above includes both ends.
    EXPECT_EQ(SendMessageW(bar, TBM_GETTIC, 1, 0), 50);
    EXPECT_EQ(SendMessageW(bar, TBM_GETTIC, 3, 0), -1);
}

TEST_F(TrackbarTest, ADragThePagesAndTheKeysMoveThePositionWithTheirCodes)
{
    HWND bar = Make(TRACKBAR_CLASSW, nullptr, 0, 10, 10, 200, 30);
    Settle();
    // Drag the thumb from 0 to the pixel of 50.
    POINT from{13, 14}, to{13 + 87, 14};
    // The grip point 13 lies within the thumb, which starts out from 8 to 19. Half of the 173
    // pixels of travel is 86.5, so a move of 87 lands on 50.
    ClientToScreen(bar, &from);
    ClientToScreen(bar, &to);
    MouseTo(from.x, from.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseTo(to.x, to.y);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 50);
    Codes codes = Scrolls(bar);
    // Only the last three codes are fixed, because the drag may report further TB_THUMBTRACK
    // positions on its way.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[codes.size() - 3], std::make_pair(TB_THUMBTRACK, 50));
    EXPECT_EQ(codes[codes.size() - 2], std::make_pair(TB_THUMBPOSITION, 50));
    EXPECT_EQ(codes.back(), std::make_pair(TB_ENDTRACK, -1));
    // A click right of the thumb pages down.
    ClickAt(bar, 180, 14);
    // The page is 20 by default, so 50 becomes 70. The later click at 20 is left of the thumb and
    // pages back to 50.
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 70);
    EXPECT_EQ(Scrolls(bar), (Codes{{TB_PAGEDOWN, -1}, {TB_ENDTRACK, -1}}));
    ClickAt(bar, 20, 14);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(Scrolls(bar), (Codes{{TB_PAGEUP, -1}, {TB_ENDTRACK, -1}}));
    // Keys: a line, the end, the start.
    SetFocus(bar);
    // Whatever was logged up to here is dropped, so the next list holds only the key's codes.
    Take();
    Press(VK_RIGHT);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 51);
    EXPECT_EQ(Scrolls(bar), (Codes{{TB_LINEDOWN, -1}, {TB_ENDTRACK, -1}}));
    Press(VK_END);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 100);
    Press(VK_HOME);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 0);
    Press(VK_LEFT); // already at the start
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 0);
}

TEST_F(TrackbarTest, AHeldPageClickRepeatsUntilTheThumbReachesThePoint)
{
    HWND bar = Make(TRACKBAR_CLASSW, nullptr, 0, 10, 10, 200, 30);
    SendMessageW(bar, TBM_SETPAGESIZE, 0, 10);
    Settle();
    POINT at{170, 14};
    ClientToScreen(bar, &at);
    MouseTo(at.x, at.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    // The thumb comes from the left, so its right edge passing 170 is enough. From 0 in pages of
    // 10 this happens at 90, where the thumb covers about 164 to 175.
    auto covered = [&]
    {
        RECT thumb{};
        SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        return thumb.right > 170;
    };
    // The timer pages on until the thumb is under the pointer, then once more to find it there.
    MSG msg;
    int timersAfter = 0;
    // The message count bounds the loop in case the thumb never arrives.
    for (int n = 0; timersAfter < 1 && n < 100000 && GetMessageW(&msg, nullptr, 0, 0) > 0; ++n)
    {
        // The state is read before the message is dispatched, so the timer counted is one that
        // fired with the thumb already under the pointer. It must not page any further.
        const bool reached = covered();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (reached && msg.message == WM_TIMER && msg.hwnd == bar)
            ++timersAfter;
    }
    const LRESULT pos = SendMessageW(bar, TBM_GETPOS, 0, 0);
    EXPECT_TRUE(covered());
    EXPECT_EQ(pos % 10, 0);
    EXPECT_GE(pos, 30);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), pos);
    Codes codes = Scrolls(bar);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), std::make_pair(TB_ENDTRACK, -1));
    // Each page sends one TB_PAGEDOWN, so a position of 90 needs nine of them.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), std::make_pair(TB_PAGEDOWN, -1)), pos / 10);
}

TEST_F(TrackbarTest, CustomDrawNamesTheParts)
{
    HWND bar = Make(TRACKBAR_CLASSW, nullptr, 0, 10, 10, 200, 30);
    std::vector<std::pair<DWORD, DWORD_PTR>> seen;
    ParentLog::Instance().answer = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& result)
    {
        if (m != WM_NOTIFY || reinterpret_cast<NMHDR*>(l)->code != static_cast<UINT>(NM_CUSTOMDRAW))
            return false;
        const auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(l);
        seen.emplace_back(cd->dwDrawStage, cd->dwItemSpec);
        // The bar is asked to report its parts and its end, and only the thumb is left unpainted.
        result = cd->dwDrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT
                 : cd->dwItemSpec == TBCD_THUMB ? CDRF_SKIPDEFAULT
                                                : CDRF_DODEFAULT;
        return true;
    };
    Settle();
    seen.clear();
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
    Pump();
    // The parts come in painting order, ticks, channel and then thumb, between the two
    // notifications for the whole bar, whose item is 0.
    const std::vector<std::pair<DWORD, DWORD_PTR>> expected{{CDDS_PREPAINT, 0},
                                                            {CDDS_ITEMPREPAINT, TBCD_TICS},
                                                            {CDDS_ITEMPREPAINT, TBCD_CHANNEL},
                                                            {CDDS_ITEMPREPAINT, TBCD_THUMB},
                                                            {CDDS_POSTPAINT, 0}};
    EXPECT_EQ(seen, expected);
    // The skipped thumb leaves the background where it would be.
    EXPECT_NE(PixelOf(bar, 13, 6), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(TrackbarTest, OutOfRangeValuesAreClampedOrRefused)
{
    HWND bar = Make(TRACKBAR_CLASSW, nullptr, 0, 10, 10, 200, 30);
    SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(10, 20));
    SendMessageW(bar, TBM_SETPOS, TRUE, 500);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 20);
    SendMessageW(bar, TBM_SETPOS, TRUE, -500);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 10);
    // A tick at 25 lies outside the range 10 to 20 and is refused. The one at 15 is then the only
    // tick between the ends and gets index 0.
    EXPECT_FALSE(SendMessageW(bar, TBM_SETTIC, 0, 25));
    EXPECT_TRUE(SendMessageW(bar, TBM_SETTIC, 0, 15));
    EXPECT_EQ(SendMessageW(bar, TBM_GETTIC, 0, 0), 15);
    EXPECT_EQ(SendMessageW(bar, TBM_GETTIC, 5, 0), -1);
    EXPECT_EQ(SendMessageW(bar, TBM_GETTICPOS, static_cast<WPARAM>(-1), 0), -1);
    SendMessageW(bar, TBM_SETRANGEMAX, TRUE, 5); // below the minimum: the position stays in range
    // The maximum of 5 is below the minimum of 10, and the position ends up at the minimum.
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 10);
}
} // namespace
} // namespace cctest
