/*
 * Drives a real tooltip window through its messages and the mouse pointer, and checks its
 * notifications, text, rectangle and visibility. The fixture creates the tip with parent_ as its
 * owner before each test, and Info builds the tool records that the tests send to it. The two
 * tests that wait for a delayed tip add the tool first, cut the initial delay to 1 ms, bring the
 * pointer over the tool and then let WaitShown run the message loop. The tracking test needs no
 * loop, because activation shows the tip at once.
 */
#include "ControlTestSupport.h"

#include <algorithm>

namespace cctest
{
namespace
{
class ToolTipTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The size is zero because the control sizes itself to its text when it is shown.
        // TTS_ALWAYSTIP lets the tip appear even while its owner is inactive, so the result does
        // not hang on which window is active.
        tip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent_, nullptr,
                               nullptr, nullptr);
        // A fatal failure in SetUp keeps the test body from running with a null handle.
        ASSERT_NE(tip_, nullptr);
    }
    // The default text makes the control ask the parent through TTN_GETDISPINFOW. The rectangle
    // stays empty, so a tool that is an area of the parent must have rect filled in afterwards.
    // Only the pointer to the text is stored in the record, so the buffer has to outlive the
    // message that uses it.
    TTTOOLINFOW Info(UINT flags, UINT_PTR id, LPWSTR text = LPSTR_TEXTCALLBACKW)
    {
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof(ti);
        ti.uFlags = flags;
        ti.hwnd = parent_;
        ti.uId = id;
        ti.lpszText = text;
        return ti;
    }
    // Runs the message loop until the tip is shown.
    void WaitShown()
    {
        // GetMessageW blocks, so the delay must already be running when this is called. The loop
        // also ends on WM_QUIT or an error, where GetMessageW returns 0 or -1.
        MSG msg;
        while (!IsWindowVisible(tip_) && GetMessageW(&msg, nullptr, 0, 0) > 0)
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Touching edges count as inside, since right and bottom of a RECT are exclusive.
    static bool Inside(const RECT& inner, const RECT& outer)
    {
        return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
               inner.bottom <= outer.bottom;
    }
    HWND tip_ = nullptr;
};

TEST_F(ToolTipTest, AppearsAfterTheDelayWithTheCallbackTextInsideTheWorkArea)
{
    // The parent in the screen's bottom-right corner: below the pointer there is no room.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(parent_, nullptr, work.right - 400, work.bottom - 300, 400, 300, SWP_NOZORDER);
    HWND button = Make(u"Button", u"R", BS_PUSHBUTTON, 360, 260, 40, 40, 5);
    // TTF_IDISHWND makes the id a window handle, and TTF_SUBCLASS lets the tip watch the button's
    // mouse messages itself, so nothing has to be relayed.
    TTTOOLINFOW ti = Info(TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(button));
    ASSERT_TRUE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
    std::vector<UINT> codes;
    // The handler returns false even after supplying the text, because the text travels back
    // inside the record and not in the message result.
    ParentLog::Instance().answer = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&)
    {
        if (m != WM_NOTIFY)
            return false;
        auto* nm = reinterpret_cast<NMHDR*>(l);
        if (nm->hwndFrom != tip_)
            return false;
        codes.push_back(nm->code);
        if (nm->code == TTN_GETDISPINFOW)
        {
            auto* di = reinterpret_cast<NMTTDISPINFOW*>(l);
            EXPECT_EQ(nm->idFrom, reinterpret_cast<UINT_PTR>(button));
            const std::u16string text = u"Rotate left";
            std::copy(text.begin(), text.end(), di->szText);
            di->lpszText = di->szText;
        }
        return false;
    };
    Settle();
    const int before = static_cast<int>(GetDoubleClickTime());
    EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 1);
    // Setting the initial delay alone leaves the display time at ten double-click times, for
    // example 5000 ms for a double-click time of 500 ms.
    EXPECT_EQ(SendMessageW(tip_, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), before * 10);
    POINT p{395, 295};
    ClientToScreen(parent_, &p);
    MouseTo(p.x, p.y);
    WaitShown();
    // The whole list is compared: the text is asked for once, before the tip is announced as
    // shown.
    EXPECT_EQ(codes, (std::vector<UINT>{TTN_GETDISPINFOW, TTN_SHOW}));
    EXPECT_EQ(TextOf(tip_), u"Rotate left");
    RECT r{};
    GetWindowRect(tip_, &r);
    EXPECT_TRUE(Inside(r, work)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_LE(r.bottom, p.y); // moved above the pointer
    EXPECT_TRUE(GetWindowLongW(tip_, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The tip's colours on the screen.
    UpdateWindow(tip_);
    Pump();
    // The colour is read from the screen, so painting has to be finished first. Two pixels in from
    // the corner lies past the edge of the window.
    EXPECT_EQ(ScreenPixel(r.left + 2, r.top + 2), GetSysColor(COLOR_INFOBK));

    // A press over the tool takes it away.
    codes.clear();
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_FALSE(IsWindowVisible(tip_));
    EXPECT_EQ(codes, (std::vector<UINT>{TTN_POP}));
}

TEST_F(ToolTipTest, RectangleToolsHitTestAndTexts)
{
    char16_t text[] = u"Zoom";
    TTTOOLINFOW ti = Info(0, 3, text);
    ti.rect = RECT{10, 10, 50, 30};
    ASSERT_TRUE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    // A tool is identified by its window and id together, so the second add is refused and the
    // count stays at 1.
    EXPECT_FALSE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti))); // the same tool again
    EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 1);
    TTHITTESTINFOW hit{};
    hit.hwnd = parent_;
    hit.pt = POINT{20, 20};
    hit.ti.cbSize = sizeof(TTTOOLINFOW);
    EXPECT_TRUE(SendMessageW(tip_, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
    EXPECT_EQ(hit.ti.uId, 3u);
    hit.pt = POINT{60, 20};
    EXPECT_FALSE(SendMessageW(tip_, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
    char16_t out[80] = {};
    TTTOOLINFOW get = Info(0, 3, out);
    // For this message lpszText is the output buffer and wParam its size in characters. The result
    // is the length without the terminator, 4 for "Zoom".
    EXPECT_EQ(SendMessageW(tip_, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&get)), 4);
    EXPECT_EQ(std::u16string(out), u"Zoom");
    char16_t other[] = u"Zoom in";
    TTTOOLINFOW update = Info(0, 3, other);
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&update));
    SendMessageW(tip_, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&get));
    EXPECT_EQ(std::u16string(out), u"Zoom in");
    // Relayed mouse moves start the delay; the popped tip shows the text.
    SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, 1);
    POINT p{20, 20};
    ClientToScreen(parent_, &p);
    MouseTo(p.x, p.y);
    Pump();
    // This tool has no TTF_SUBCLASS, so the tip learns of mouse moves only through relayed
    // messages. The real pointer is put on the same point first.
    MSG move{parent_, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20), 0, {}};
    SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
    WaitShown();
    EXPECT_EQ(TextOf(tip_), u"Zoom in");
    // The point (200, 200) is outside the tool's rectangle. The relayed message alone hides the
    // tip, with no pumping and the real pointer still over the tool.
    MSG away{parent_, WM_MOUSEMOVE, 0, MAKELPARAM(200, 200), 0, {}};
    SendMessageW(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&away));
    EXPECT_FALSE(IsWindowVisible(tip_));
    SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST_F(ToolTipTest, TrackingTipsStayInsideTheWorkAreaAndWrapAtTheMaximumWidth)
{
    char16_t text[] = u"A long text that wraps over several lines of the tip";
    TTTOOLINFOW ti = Info(TTF_TRACK, 9, text);
    ASSERT_TRUE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    const LRESULT single = SendMessageW(tip_, TTM_GETBUBBLESIZE, 0, reinterpret_cast<LPARAM>(&ti));
    // The result is the previous limit, where -1 means none. The height in single was therefore
    // measured on one line.
    EXPECT_EQ(SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 80), -1);
    const LRESULT wrapped = SendMessageW(tip_, TTM_GETBUBBLESIZE, 0, reinterpret_cast<LPARAM>(&ti));
    // The width may be 80 for the text plus 10 around it, 90 in all. With the same 10 above and
    // below, two lines would measure 2 * single - 10, so the height check asks for more than two
    // lines.
    EXPECT_LE(LOWORD(wrapped), 80 + 2 * 4 + 2);
    EXPECT_GT(HIWORD(wrapped), 2 * HIWORD(single) - 10);

    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The requested point is 20 below the work area and 5 from its right edge, so the tip has to
    // be shifted both ways to fit.
    SendMessageW(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(work.right - 5, work.bottom + 20));
    SendMessageW(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    EXPECT_TRUE(IsWindowVisible(tip_));
    RECT r{};
    GetWindowRect(tip_, &r);
    EXPECT_TRUE(Inside(r, work));
    // Moving the tracked tip.
    SendMessageW(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(300, 200));
    GetWindowRect(tip_, &r);
    // This position leaves room for the tip, so it is taken exactly, and without activating the
    // tool again.
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    SendMessageW(tip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
    EXPECT_FALSE(IsWindowVisible(tip_));
}

TEST_F(ToolTipTest, BadToolRecordsAreRefused)
{
    EXPECT_FALSE(SendMessageW(tip_, TTM_ADDTOOLW, 0, 0));
    TTTOOLINFOW ti = Info(0, 1);
    ti.cbSize = 8;
    EXPECT_FALSE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    // The older, shorter record that ends at lpszText is still accepted.
    ti.cbSize = TTTOOLINFOW_V1_SIZE;
    EXPECT_TRUE(SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    TTTOOLINFOW e{};
    e.cbSize = sizeof(e);
    // Index 0 exists and index 1 does not, so the two refused records left no tool behind.
    EXPECT_TRUE(SendMessageW(tip_, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&e)));
    EXPECT_FALSE(SendMessageW(tip_, TTM_ENUMTOOLSW, 1, reinterpret_cast<LPARAM>(&e)));
    TTTOOLINFOW missing = Info(0, 77);
    EXPECT_FALSE(SendMessageW(tip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&missing)));
    SendMessageW(tip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti)); // not a tracking tool
    EXPECT_FALSE(IsWindowVisible(tip_));
    EXPECT_FALSE(SendMessageW(tip_, TTM_GETCURRENTTOOLW, 0, 0));
}
} // namespace
} // namespace cctest
