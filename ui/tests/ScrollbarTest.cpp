/*
 * Drives a scrollbar and a progress line as child windows of a recording parent and checks their
 * fields as well as the pixels on the screen. The tests write range, page and position straight
 * into the bar, so Set has to recompute the layout and repaint before anything is compared. The
 * bar's answers to the mouse arrive as posted WM_VSCROLL messages in the parent's log, which
 * Actions reads and empties. Timer ticks are sent by hand, id 1 for the hover fade and id 2 for
 * the repeated action, and time moves through a test clock.
 */
#include "LayeredTestSupport.h"

#include "ui/NScrollbar.h"

using namespace uitest;

namespace
{
// These repeat colours from the skin text in SetUp; change both together.
constexpr COLORREF kBack = RGB(0x10, 0x10, 0x10), kBackHover = RGB(0x20, 0x20, 0x20),
                   kBackDisabled = RGB(0x30, 0x30, 0x30), kElement = RGB(0xA0, 0xA0, 0xA0),
                   kElementPressed = RGB(0xFF, 0, 0), kElementDisabled = RGB(0x50, 0x50, 0x50);
constexpr int kLeft = 100, kTop = 100;

class ScrollbarTest : public LayeredTest
{
protected:
    void SetUp() override
    {
        LayeredTest::SetUp();
        LoadSkin("ScrollbarWndBackColor=101010\r\nScrollbarWndBackHoverColor=202020\r\n"
                 "ScrollbarWndBackDisabledColor=303030\r\nScrollbarElementColor=A0A0A0\r\n"
                 "ScrollbarElementHoverColor=C0C0C0\r\nScrollbarElementClickColor=FF0000\r\n"
                 "ScrollbarElementDisabledColor=505050\r\nScrollbarRounding=2\r\n"
                 "ProgressbarColorBack=000080\r\nProgressbarColorText=FFFFFF\r\nProgressbarColorBar=00FF00\r\n");
        parentWindow = std::make_unique<RecordingWindow>();
        bar = std::make_unique<NScrollbar>();
        parent = parentWindow->CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, kLeft, kTop, 240, 300, nullptr,
                                       nullptr, nullptr);
        // Create is given no size, so the 20 by 300 pixels have to reach the bar through
        // PreCreate.
        CREATESTRUCTW cs{};
        cs.cx = 20, cs.cy = 300;
        bar->PreCreate(cs);
        ASSERT_NE(bar->Create(parent), nullptr);
    }
    void Set(int minimum, int maximum, int page, int position)
    {
        bar->minimum = minimum, bar->maximum = maximum, bar->page = page, bar->position = position;
        bar->CalcLayout();
        InvalidateRect(bar->GetHwnd(), nullptr, TRUE);
        UpdateWindow(bar->GetHwnd());
        PumpQuiet();
    }
    // The actions posted to the parent since the last call.
    std::vector<WPARAM> Actions()
    {
        PumpQuiet();
        std::vector<WPARAM> result;
        for (const Event& e : *parentWindow->log)
            if (e.what == "w:msg" && e.message == WM_VSCROLL && reinterpret_cast<HWND>(e.lParam) == bar->GetHwnd())
                result.push_back(e.wParam);
        // Empties the whole log, so other recorded events are gone after this as well.
        parentWindow->log->clear();
        return result;
    }
    COLORREF At(int x, int y) { return ScreenPixel(kLeft + x, kTop + y); }

    void TearDown() override
    {
        // The bar is a child of the parent's window and has to go first, while its own window
        // still exists.
        bar.reset();
        parentWindow.reset();
        LayeredTest::TearDown();
    }

    std::unique_ptr<RecordingWindow> parentWindow;
    std::unique_ptr<NScrollbar> bar;
    HWND parent = nullptr;
    LayeredTestClock clock;
};

TEST_F(ScrollbarTest, TheLayoutFollowsRangePageAndPosition)
{
    EXPECT_EQ(bar->elementPressedColor, kElementPressed);
    EXPECT_EQ(bar->rounding, 2);
    EXPECT_TRUE(GetWindowLongW(bar->GetHwnd(), GWL_STYLE) & WS_CHILD);
    // With 500 of 1000 units to a page the thumb is 129 of the 258 pixels, and position 250 puts
    // it 64.5, truncated to 64, below y 21: 85 to 214. Position counts from the track's start
    // without the minimum: 0 in a range from -100 gives y 21. The bar is disabled where the page
    // reaches the maximum, so 50 to 50 with page 10 stays enabled.
    struct Case
    {
        int minimum, maximum, page, position;
        bool disabled;
        RECT thumb;
    };
    // At 96 DPI: arrows of 15 + 3, a track of 300 - 30 - 12 = 258 pixels from y 21.
    for (const Case& c : {Case{0, 1000, 100, 0, false, {0, 21, 20, 51}},     // 25 pixels: at least 30
                          Case{0, 1000, 500, 250, false, {0, 85, 20, 214}},
                          Case{0, 1000, 1, 999, false, {0, 278, 20, 308}},   // past the end: not clamped
                          Case{0, 100, 100, 0, true, {}},
                          Case{0, 100, 250, 0, true, {}},
                          Case{0, 0, 0, 0, true, {}},
                          Case{50, 50, 10, 0, false, {}},                     // a range of 0: no thumb
                          Case{-100, 100, 50, 0, false, {0, 21, 20, 85}}})
    {
        Set(c.minimum, c.maximum, c.page, c.position);
        EXPECT_EQ(bar->disabled != 0, c.disabled) << c.maximum << " " << c.page;
        EXPECT_TRUE(EqualRect(&bar->thumb, &c.thumb))
            << c.maximum << " " << c.page << ": " << bar->thumb.top << "-" << bar->thumb.bottom;
        EXPECT_EQ(bar->upArrow.bottom, 18);
        EXPECT_EQ(bar->downArrow.top, 282);
        EXPECT_EQ(bar->downArrow.bottom, 297);
    }
    Set(0, 1000, 500, 250);
    EXPECT_FLOAT_EQ(bar->unitsPerPixel, 1000.0f / 258.0f);
    EXPECT_EQ(At(1, 150), kBack);      // beside the thumb
    EXPECT_EQ(At(10, 150), kElement);  // the thumb
    EXPECT_EQ(At(10, 7), kElement);    // the up arrow's body
    Set(0, 100, 100, 0);
    EXPECT_EQ(At(1, 150), kBackDisabled);
    EXPECT_EQ(At(10, 150), kBackDisabled); // no thumb
    EXPECT_EQ(At(10, 7), kElementDisabled);
}

TEST_F(ScrollbarTest, HoldingTheButtonRepeatsTheActionUnderTheCursor)
{
    Set(0, 1000, 500, 250); // thumb 85..214
    HWND handle = bar->GetHwnd();
    MoveCursor(kLeft + 10, kTop + 250);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    PumpUntil(handle, WM_LBUTTONDOWN);
    EXPECT_FALSE(bar->dragging);
    EXPECT_TRUE(Actions().empty()); // the first action comes with the first tick
    // The thumb ends at 214 and the track at 279, so the cursor at 250 lies below the thumb and a
    // tick means a page down.
    SendMessageW(handle, WM_TIMER, 2, 0);
    SendMessageW(handle, WM_TIMER, 2, 0);
    EXPECT_EQ(Actions(), (std::vector<WPARAM>{SB_PAGEDOWN, SB_PAGEDOWN}));
    // The owner scrolls until the thumb passes the cursor: then nothing more.
    Set(0, 1000, 500, 600);
    // Position 600 puts the thumb at 175 to 304, over the cursor at 250.
    SendMessageW(handle, WM_TIMER, 2, 0);
    EXPECT_TRUE(Actions().empty());
    // The action is chosen anew at each tick from where the cursor is.
    MoveCursor(kLeft + 10, kTop + 30);
    SendMessageW(handle, WM_TIMER, 2, 0);
    MoveCursor(kLeft + 10, kTop + 5);
    SendMessageW(handle, WM_TIMER, 2, 0);
    MoveCursor(kLeft + 10, kTop + 290);
    // The thumb still reaches down to 304 and covers 290 too, but the down arrow, 282 to 297,
    // comes first.
    SendMessageW(handle, WM_TIMER, 2, 0);
    EXPECT_EQ(Actions(), (std::vector<WPARAM>{SB_PAGEUP, SB_LINEUP, SB_LINEDOWN}));
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil(handle, WM_LBUTTONUP);
    // KillTimer fails when the window has no timer of that id.
    EXPECT_FALSE(KillTimer(handle, 2)); // the release stopped the repeat

    // Disabled: the arrows still post line messages, the track nothing.
    Set(0, 100, 100, 0);
    MoveCursor(kLeft + 10, kTop + 5);
    // No button is down any more; a tick acts on the cursor's place all the same.
    SendMessageW(handle, WM_TIMER, 2, 0);
    MoveCursor(kLeft + 10, kTop + 150);
    SendMessageW(handle, WM_TIMER, 2, 0);
    EXPECT_EQ(Actions(), (std::vector<WPARAM>{SB_LINEUP}));
}

TEST_F(ScrollbarTest, DraggingTheThumbMovesThePositionPastTheRange)
{
    Set(0, 1000, 500, 250); // thumb 85..214, 1000 / 258 units a pixel
    HWND handle = bar->GetHwnd();
    MoveCursor(kLeft + 10, kTop + 100);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    PumpUntil(handle, WM_LBUTTONDOWN);
    EXPECT_TRUE(bar->dragging);
    EXPECT_EQ(GetCapture(), handle);
    MoveCursor(kLeft + 10, kTop + 150);
    // 50 pixels at 1000 / 258 units are 193.8, truncated to 193.
    EXPECT_EQ(bar->position, 250 + 193);
    EXPECT_EQ(Actions(), (std::vector<WPARAM>{SB_THUMBTRACK}));
    InvalidateRect(handle, nullptr, FALSE);
    UpdateWindow(handle);
    EXPECT_EQ(At(10, 200), kElementPressed);
    MoveCursor(kLeft + 10, kTop + 290);
    MoveCursor(kLeft + 10, kTop + 420); // below the bar: the capture keeps the drag going
    // 320 pixels from the press are about 1240 units, which takes 250 to about 1490, past the
    // maximum of 1000.
    EXPECT_GT(bar->position, bar->maximum);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpUntil(handle, WM_LBUTTONUP);
    EXPECT_FALSE(bar->dragging);
    EXPECT_EQ(GetCapture(), nullptr);
    // One action for each of the two moves; the release posts none.
    EXPECT_EQ(Actions(), (std::vector<WPARAM>{SB_THUMBTRACK, SB_THUMBTRACK}));
}

TEST_F(ScrollbarTest, HoverFadesRepaintForAQuarterSecond)
{
    Set(0, 1000, 500, 250);
    HWND handle = bar->GetHwnd();
    SendMessageW(handle, WM_MOUSEHOVER, 0, 0);
    EXPECT_TRUE(bar->hovering);
    clock.Advance(100);
    SendMessageW(handle, WM_TIMER, 1, 0);
    // Paints at once if something was invalidated. The sample at column 1 lies beside the thumb,
    // where the window's background shows.
    UpdateWindow(handle);
    EXPECT_EQ(At(1, 250), kBackHover);
    clock.Advance(150);
    // 100 and 150 make the 250 ms of the fade; this tick has to stop the timer itself.
    SendMessageW(handle, WM_TIMER, 1, 0);
    EXPECT_FALSE(KillTimer(handle, 1)); // ended at 250 ms
    bar->fading = 0;
    SendMessageW(handle, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(bar->hovering);
    EXPECT_FALSE(KillTimer(handle, 1)); // without fading: one repaint, no timer
    UpdateWindow(handle);
    EXPECT_EQ(At(1, 250), kBack);
}

TEST_F(ScrollbarTest, TheProgressLineRunsAlongTheTopEdge)
{
    NProgressbar progress;
    CREATESTRUCTW cs{};
    // The control starts at x 30 of the parent, hence the 30 in the samples below; y stays 0.
    cs.x = 30, cs.cx = 200, cs.cy = 40;
    progress.PreCreate(cs);
    ASSERT_NE(progress.Create(parent, nullptr, WS_VISIBLE), nullptr);
    HWND handle = progress.GetHwnd();
    EXPECT_NE(progress.font, nullptr);
    auto show = [&](unsigned position, unsigned range, const WCHAR* text) {
        progress.position = position, progress.range = range, progress.text = text;
        InvalidateRect(handle, nullptr, TRUE);
        UpdateWindow(handle);
        PumpQuiet();
    };
    const COLORREF back = RGB(0, 0, 0x80), line = RGB(0, 0xFF, 0);
    struct Case
    {
        unsigned position, range;
        // 200 * position / range, cut to the width of 200: 15 of 10 still gives 200. A range of 0
        // gives no line.
        int lineEnd; // pixels of line
    };
    for (const Case& c : {Case{5, 0, 0}, Case{0, 10, 0}, Case{5, 10, 100}, Case{10, 10, 200}, Case{15, 10, 200}})
    {
        show(c.position, c.range, u"");
        if (c.lineEnd > 0)
        {
            EXPECT_EQ(At(30 + c.lineEnd - 1, 0), line) << c.position << "/" << c.range;
            EXPECT_EQ(At(30 + c.lineEnd - 1, 1), line);
        }
        // The last pixel of the line and the first one after it fix its length exactly. At 200
        // that next pixel would lie outside the control.
        if (c.lineEnd < 200)
        {
            EXPECT_EQ(At(30 + c.lineEnd, 0), back) << c.position << "/" << c.range;
        }
        EXPECT_EQ(At(30 + 100, 2), back); // two pixels high
    }
    show(3, 10, u"Loading folder");
    EXPECT_TRUE(ScreenHas(kLeft + 30, kTop + 5, 200, 30, RGB(255, 255, 255), 60));
    // With the flag set, ownColor takes the place of the skin's background colour; empty text and
    // a range of 0 leave nothing else to paint.
    progress.ownColorFlag = 1;
    progress.ownColor = RGB(0x60, 0, 0);
    show(0, 0, u"");
    EXPECT_EQ(At(130, 20), RGB(0x60, 0, 0));
}
} // namespace
