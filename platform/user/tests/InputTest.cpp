/*
 * Injects mouse and key events through SendInput and checks which window procedure receives which
 * message, with what coordinates, order and key state. The tests build small window trees with the
 * fixture's Make, pump so that the creation messages are out of the way, act, pump again, and then
 * take what the shared SpyLog recorded. Injected input only waits in the queue, so the Pump
 * between acting and checking is what brings it to the windows. Messages that the system sends
 * directly, such as those of activation and capture, are in the log without a pump.
 */
#include "WindowTestSupport.h"

namespace wmtest
{
namespace
{
using Messages = std::vector<UINT>;

using tvqtest::MouseTo;
constexpr auto Button = tvqtest::MouseButton;
constexpr auto Key = tvqtest::KeyEvent;

// The mouse and key messages the windows received, in order.
std::vector<Seen> InputOf(const std::vector<Seen>& seen)
{
    std::vector<Seen> out;
    // The mouse and key ranges do not cover leave, hover and capture changes, so those are named
    // singly. Hit tests and cursor messages fall out here, which lets the tests count exact
    // numbers of entries.
    for (const Seen& s : seen)
        if ((s.message >= WM_MOUSEFIRST && s.message <= WM_MOUSELAST) || (s.message >= WM_KEYFIRST && s.message <= WM_KEYLAST) ||
            s.message == WM_MOUSELEAVE || s.message == WM_MOUSEHOVER || s.message == WM_CAPTURECHANGED)
            out.push_back(s);
    return out;
}

TEST_F(WindowTest, ClicksGoToTheWindowUnderThePointerInClientCoordinates)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 200, 200, 200, 200);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 30, 50, 50, top);
    HWND transparent = Make(WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, top);
    // Returning true makes r the reply to the message. HTTRANSPARENT sends the hit test on to the
    // window underneath, here the parent.
    CurrentAnswer() = [&](HWND w, UINT m, WPARAM, LPARAM, LRESULT& r)
    {
        if (w != transparent || m != WM_NCHITTEST)
            return false;
        r = HTTRANSPARENT;
        return true;
    };
    Pump();
    SpyLog::Instance().Clear();
    // The child's client origin is at 200 + 20, 200 + 30 on the screen, so the point 225, 235
    // arrives as 5, 5.
    MouseTo(200 + 25, 200 + 35);
    Button(MOUSEEVENTF_LEFTDOWN);
    Button(MOUSEEVENTF_LEFTUP);
    MouseTo(200 + 110, 200 + 110); // over the transparent child: its parent hears it
    Pump();
    auto input = InputOf(SpyLog::Instance().Take());
    // Four entries: the move over the child, button down, button up, and the move that the parent
    // hears.
    ASSERT_EQ(input.size(), 4u);
    EXPECT_EQ(input[0].window, child);
    EXPECT_EQ(input[0].message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(GET_X_LPARAM(input[0].lParam), 5);
    EXPECT_EQ(GET_Y_LPARAM(input[0].lParam), 5);
    EXPECT_EQ(input[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(input[1].wParam, MK_LBUTTON);
    EXPECT_EQ(input[2].message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(input[3].window, top);
    EXPECT_EQ(GET_X_LPARAM(input[3].lParam), 110);
    EXPECT_EQ(WindowFromPoint(POINT{200 + 25, 200 + 35}), child);
    // WindowFromPoint takes screen coordinates, ChildWindowFromPoint those of the parent's client
    // area, hence the same spot without the 200.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{25, 35}), child);
}

TEST_F(WindowTest, CaptureTakesThePointerWhereverItGoes)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 200, 200, 200, 200);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
    Pump();
    EXPECT_EQ(SetCapture(child), nullptr);
    SpyLog::Instance().Clear();
    MouseTo(200 + 150, 200 + 150);
    MouseTo(10, 10); // outside every window
    Pump();
    auto input = InputOf(SpyLog::Instance().Take());
    ASSERT_EQ(input.size(), 2u);
    EXPECT_EQ(input[0].window, child);
    EXPECT_EQ(GET_X_LPARAM(input[0].lParam), 150);
    // Left of the capturing window the coordinate is negative, -190 here. GET_X_LPARAM keeps the
    // sign; LOWORD would give 65346.
    EXPECT_EQ(GET_X_LPARAM(input[1].lParam), 10 - 200);
    EXPECT_TRUE(ReleaseCapture());
    // No pump is needed before this: ReleaseCapture sends WM_CAPTURECHANGED straight to the window
    // that loses the capture.
    auto after = SpyLog::Instance().Take();
    EXPECT_EQ(MessagesOf(after, child), (Messages{WM_CAPTURECHANGED}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, DoubleClicksOnlyForClassesThatAskForThem)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 200, 200, 100, 100);
    Pump();
    MouseTo(220, 220);
    for (int i = 0; i < 2; ++i)
    {
        Button(MOUSEEVENTF_LEFTDOWN);
        Button(MOUSEEVENTF_LEFTUP);
    }
    Pump();
    Messages clicks;
    for (const Seen& s : InputOf(SpyLog::Instance().Take()))
        if (s.window == top && s.message != WM_MOUSEMOVE)
            clicks.push_back(s.message);
    // The second press replaces WM_LBUTTONDOWN with WM_LBUTTONDBLCLK instead of adding to it, and
    // its release stays an ordinary WM_LBUTTONUP.
    EXPECT_EQ(clicks, (Messages{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

TEST_F(WindowTest, MouseLeaveAfterTrackMouseEvent)
{
    HWND top = Make(WS_POPUP | WS_VISIBLE, 200, 200, 100, 100);
    Pump();
    MouseTo(220, 220);
    Pump();
    // The pointer must already be inside the window when leave tracking is asked for, which the
    // move and the pump above see to.
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, top, 0};
    ASSERT_TRUE(TrackMouseEvent(&track));
    SpyLog::Instance().Clear();
    MouseTo(600, 600);
    Pump();
    auto seen = MessagesOf(SpyLog::Instance().Take(), top);
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_MOUSELEAVE), seen.end());
    // Hover: WM_MOUSEHOVER once the pointer rests; wait for the message itself.
    MouseTo(230, 230);
    Pump();
    track.dwFlags = TME_HOVER;
    track.dwHoverTime = 10;
    ASSERT_TRUE(TrackMouseEvent(&track));
    MSG msg;
    // The filter lets through nothing but the hover message, and the call blocks until it comes.
    // The result must be above 0 because 0 means WM_QUIT and -1 an error.
    ASSERT_GT(GetMessageW(&msg, top, WM_MOUSEHOVER, WM_MOUSEHOVER), 0);
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), 30);
}

TEST_F(WindowTest, ActivationAndFocusMessagesInOrder)
{
    HWND first = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    // Made hidden, so that the first window keeps activation and focus until ShowWindow below
    // moves both.
    HWND second = Make(WS_POPUP, 100, 0, 50, 50);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, second);
    Pump();
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_EQ(GetFocus(), first);
    SpyLog::Instance().Clear();
    ShowWindow(second, SW_SHOW);
    auto seen = SpyLog::Instance().Take();
    EXPECT_EQ(Without(MessagesOf(seen, first), {WM_NCHITTEST, WM_SETCURSOR}),
              (Messages{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}));
    auto secondSaw = Without(MessagesOf(seen, second), {WM_NCHITTEST, WM_SETCURSOR, WM_NCPAINT, WM_ERASEBKGND, WM_PAINT});
    // Paint and hit-test messages are left out of the comparison; what remains fixes the order of
    // showing, activation and focus.
    EXPECT_EQ(secondSaw, (Messages{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED,
                                   WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED}));
    EXPECT_EQ(GetActiveWindow(), second);
    EXPECT_EQ(GetForegroundWindow(), second);
    EXPECT_EQ(SetFocus(child), second);
    EXPECT_EQ(GetFocus(), child);
    // Keys go to the focus window; TranslateMessage makes characters of them.
    SpyLog::Instance().Clear();
    Key('A', false);
    Key('A', true);
    Pump();
    // WM_CHAR comes ahead of WM_KEYUP although the release was injected before the pump began:
    // TranslateMessage posts the character, and posted messages are retrieved before input.
    EXPECT_EQ(Without(MessagesOf(SpyLog::Instance().Take(), child), {WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}),
              (Messages{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    // With Alt down the keys are system keys.
    Key(VK_MENU, false);
    Key('X', false);
    Key('X', true);
    Key(VK_MENU, true);
    Pump();
    EXPECT_EQ(Without(MessagesOf(SpyLog::Instance().Take(), child), {WM_SYSCOMMAND}),
              (Messages{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP, WM_SYSKEYUP}));
    EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
}

TEST_F(WindowTest, KeyStateFollowsTheMessagesRetrieved)
{
    HWND w = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    Pump();
    SetFocus(w);
    Key(VK_SHIFT, false);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    // GetAsyncKeyState reports the key as injected, GetKeyState only as far as this thread has
    // retrieved messages. Both show "down" in the top bit, so a held key reads as a negative
    // SHORT.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0); // not retrieved yet
    Pump();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    BYTE state[256];
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_TRUE(state[VK_SHIFT] & 0x80);
    Key(VK_SHIFT, true);
    Pump();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}
} // namespace
} // namespace wmtest
