/*
 * Checks how scroll bars behave, both those in a window's frame and those that are controls, and
 * how ScrollWindowEx shifts a window's contents. The tests set ranges through the API or messages,
 * drive the bars with simulated mouse and keyboard input, pump messages, and read back what the
 * parent class logged, cut down to the scroll messages. Where exact counts are checked, earlier
 * log entries have to be dropped first, or the indices would be off. A test that must answer a
 * message installs a hook on the shared ParentLog, and teardown clears it.
 */
#include "ControlTestSupport.h"

#include <climits>

namespace cctest
{
namespace
{
struct ScrollCode
{
    // The two scroll messages stay distinguishable here because their code values overlap:
    // SB_LINEDOWN and SB_LINERIGHT are the same number.
    UINT message;
    int code;
    int pos;
    // Zero for a bar in the window's frame, the control's handle for a scroll bar control.
    LPARAM control;
    bool operator==(const ScrollCode&) const = default;
};

// Keeps the scroll messages in the order they were heard. The position travels in the high word of
// wParam, so it goes through short to keep its sign: 0xFFF6 comes out as -10, not 65526.
std::vector<ScrollCode> ScrollCodes(const std::vector<Heard>& heard)
{
    std::vector<ScrollCode> out;
    for (const Heard& h : heard)
        if (h.message == WM_VSCROLL || h.message == WM_HSCROLL)
            out.push_back({h.message, LOWORD(h.wParam), static_cast<short>(HIWORD(h.wParam)), h.lParam});
    return out;
}

SCROLLINFO Info(HWND window, int bar)
{
    SCROLLINFO si{};
    // GetScrollInfo rejects the structure unless cbSize is filled in.
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    EXPECT_TRUE(GetScrollInfo(window, bar, &si));
    return si;
}

// Sets range, page and position in one call, so the position is limited by the new range and page
// rather than the old ones. The extra flags are added to the mask, as with SIF_DISABLENOSCROLL.
void SetInfo(HWND window, int bar, int min, int max, UINT page, int pos, UINT extra = 0)
{
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | extra;
    si.nMin = min;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    SetScrollInfo(window, bar, &si, TRUE);
}

class ScrollTest : public ControlTest
{
protected:
    // A top-level window of the parent class with its own vertical bar.
    HWND MakeScrolled(DWORD bars = WS_VSCROLL)
    {
        // A popup without border or caption: apart from its scroll bars the client area is the
        // whole 200 by 220 window, which the client size checks rely on.
        HWND w = CreateWindowExW(0, ParentClass(), u"scrolled", WS_POPUP | WS_VISIBLE | bars, 500, 100, 200, 220,
                                 nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(w, nullptr);
        SetForegroundWindow(w);
        made_.push_back(w);
        return w;
    }
    void TearDown() override
    {
        // The hook may refer to local variables of a test that has already returned, so it must go
        // before DestroyWindow sends further messages.
        ParentLog::Instance().answer = nullptr;
        for (HWND w : made_)
            if (IsWindow(w))
                DestroyWindow(w);
        ControlTest::TearDown();
    }
    std::vector<HWND> made_;
};

TEST_F(ScrollTest, WindowBarsKeepRangePageAndPositionWithinBounds)
{
    HWND w = MakeScrolled();
    SCROLLINFO si = Info(w, SB_VERT);
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 100); // the default range of a window's bar
    // The highest position is max - page + 1, here 99 - 10 + 1 = 90, so 500 is cut to 90.
    SetInfo(w, SB_VERT, 0, 99, 10, 500);
    si = Info(w, SB_VERT);
    EXPECT_EQ(si.nPos, 90); // the last page
    EXPECT_EQ(si.nPage, 10u);
    // SetScrollPos returns the previous position, so each return value also confirms the call
    // before it.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 40, TRUE), 90);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 40);
    EXPECT_EQ(SetScrollPos(w, SB_VERT, -50, TRUE), 40);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
    // The maximum 5 is raised to the minimum 10, which leaves a range of one unit, and the page of
    // 1000 is cut to that 1.
    SetInfo(w, SB_VERT, 10, 5, 1000, 7); // a reversed range is empty; the page is at most the range
    si = Info(w, SB_VERT);
    EXPECT_EQ(si.nMax, 10);
    EXPECT_EQ(si.nPage, 1u);
    // An empty range hides the bar and gives the client area back, unless told to disable it.
    EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 200);
    SetInfo(w, SB_VERT, 0, 50, 10, 0);
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    // The range 0 to 0 would hide the bar like the empty one above; the extra flag leaves it in
    // place but disabled.
    SetInfo(w, SB_VERT, 0, 0, 0, 0, SIF_DISABLENOSCROLL);
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
    // Ranges and bad arguments.
    EXPECT_TRUE(SetScrollRange(w, SB_VERT, -100, 100, TRUE));
    int lo = 0, hi = 0;
    EXPECT_TRUE(GetScrollRange(w, SB_VERT, &lo, &hi));
    EXPECT_EQ(lo, -100);
    EXPECT_EQ(hi, 100);
    // The distance between these limits does not fit in an int, so the call has to fail.
    EXPECT_FALSE(SetScrollRange(w, SB_VERT, INT_MIN, INT_MAX, TRUE));
    EXPECT_FALSE(GetScrollInfo(w, SB_HORZ, &si)); // no horizontal bar
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, nullptr, TRUE), 0);
    EXPECT_EQ(SetScrollInfo(w, 7, &si, TRUE), 0);
    EXPECT_FALSE(GetScrollInfo(reinterpret_cast<HWND>(0x1234), SB_VERT, &si));
    EXPECT_TRUE(ShowScrollBar(w, SB_BOTH, TRUE));
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_HSCROLL);
    EXPECT_TRUE(ShowScrollBar(w, SB_HORZ, FALSE));
    EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_HSCROLL);
}

TEST_F(ScrollTest, DraggingTheThumbSendsTrackCodesThenThePositionAndTheEnd)
{
    HWND w = MakeScrolled();
    SetInfo(w, SB_VERT, 0, 99, 10, 0);
    UpdateWindow(w);
    Pump();
    SCROLLBARINFO sbi{};
    sbi.cbSize = sizeof(sbi);
    ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
    RECT window;
    GetWindowRect(w, &window);
    EXPECT_EQ(sbi.rcScrollBar.right, window.right);
    EXPECT_EQ(sbi.rcScrollBar.left, window.right - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(sbi.xyThumbTop, sbi.dxyLineButton);
    // Thumb and arrow sizes are measured along the bar from its own start, so the shaft is the
    // bar's length less the two arrows.
    const int shaft = (sbi.rcScrollBar.bottom - sbi.rcScrollBar.top) - 2 * sbi.dxyLineButton;
    const int thumb = sbi.xyThumbBottom - sbi.xyThumbTop;
    const int x = (sbi.rcScrollBar.left + sbi.rcScrollBar.right) / 2;
    const int y = sbi.rcScrollBar.top + (sbi.xyThumbTop + sbi.xyThumbBottom) / 2;
    // Down on the thumb, two moves, up: the positions follow the pointer.
    const int step = (shaft - thumb) / 3;
    Take();
    MouseTo(x, y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseTo(x, y + step);
    MouseTo(x, y + 2 * step);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    auto codes = ScrollCodes(Take());
    // The largest reachable position: 99 - 10 + 1 = 90.
    const int span = 90;
    // Scales pixels moved to a position, adding half the divisor to round to nearest. With a free
    // travel of 168 pixels, a move of 56 gives (56 * 90 + 84) / 168 = 30.
    auto expected = [&](int pixels) { return (pixels * span + (shaft - thumb) / 2) / (shaft - thumb); };
    // Pressing on the thumb sends no code of its own: two moves and a release make four.
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[0], (ScrollCode{WM_VSCROLL, SB_THUMBTRACK, expected(step), 0}));
    EXPECT_EQ(codes[1], (ScrollCode{WM_VSCROLL, SB_THUMBTRACK, expected(2 * step), 0}));
    EXPECT_EQ(codes[2], (ScrollCode{WM_VSCROLL, SB_THUMBPOSITION, expected(2 * step), 0}));
    EXPECT_EQ(codes[3].code, SB_ENDSCROLL);
    // The bar itself keeps its position: moving it is the window's business.
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // The arrows and the shaft.
    const int bottomArrow = sbi.rcScrollBar.bottom - sbi.dxyLineButton / 2;
    MouseTo(x, bottomArrow);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseButton(MOUSEEVENTF_LEFTUP);
    // Ten pixels past the thumb's lower end lies in the shaft, which pages instead of dragging.
    MouseTo(x, sbi.rcScrollBar.top + sbi.xyThumbBottom + 10);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    codes = ScrollCodes(Take());
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[0].code, SB_LINEDOWN);
    EXPECT_EQ(codes[1].code, SB_ENDSCROLL);
    EXPECT_EQ(codes[2].code, SB_PAGEDOWN);
    EXPECT_EQ(codes[3].code, SB_ENDSCROLL);
    // A disabled arrow sends nothing.
    EXPECT_TRUE(EnableScrollBar(w, SB_VERT, ESB_DISABLE_DOWN));
    EXPECT_FALSE(EnableScrollBar(w, SB_VERT, ESB_DISABLE_DOWN));
    MouseTo(x, bottomArrow);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_TRUE(ScrollCodes(Take()).empty());
    ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
    // Element 5 of rgstate describes the bottom arrow.
    EXPECT_TRUE(sbi.rgstate[5] & STATE_SYSTEM_UNAVAILABLE);
    // The bar is drawn in the frame: arrows in the face colour, the thumb darker.
    EXPECT_EQ(ScreenPixel(sbi.rcScrollBar.left + 1, sbi.rcScrollBar.top + 1), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ScreenPixel(x, sbi.rcScrollBar.top + (sbi.xyThumbTop + sbi.xyThumbBottom) / 2), GetSysColor(COLOR_BTNSHADOW));
}

TEST_F(ScrollTest, AHeldArrowRepeatsUntilReleased)
{
    HWND w = MakeScrolled();
    SetInfo(w, SB_VERT, 0, 99, 10, 0);
    UpdateWindow(w);
    Pump();
    SCROLLBARINFO sbi{};
    sbi.cbSize = sizeof(sbi);
    ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
    // The window counts the line codes and lets go of the button at the third.
    int lines = 0;
    // Only the line codes of this window are answered. SB_ENDSCROLL falls through with false, and
    // is looked for in the log afterwards.
    ParentLog::Instance().answer = [&](HWND h, UINT m, WPARAM wParam, LPARAM, LRESULT& r)
    {
        if (h != w || m != WM_VSCROLL || LOWORD(wParam) != SB_LINEDOWN)
            return false;
        // Letting go from inside the handler ties the end to the third code instead of to elapsed
        // time, so the count does not depend on the repeat rate.
        if (++lines == 3)
            MouseButton(MOUSEEVENTF_LEFTUP);
        r = 0;
        return true;
    };
    MouseTo((sbi.rcScrollBar.left + sbi.rcScrollBar.right) / 2, sbi.rcScrollBar.bottom - sbi.dxyLineButton / 2);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    Pump(); // returns once the bar has seen the release
    EXPECT_EQ(lines, 3);
    const auto codes = ScrollCodes(Take());
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back().code, SB_ENDSCROLL);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollTest, ScrollBarControlsTellTheirParentWithTheirHandle)
{
    HWND bar = Make(u"ScrollBar", nullptr, SBS_HORZ, 10, 200, 300, 17, 150);
    EXPECT_EQ(Info(bar, SB_CTL).nMax, 0); // a control starts empty
    // SBM_SETRANGE and SBM_SETPOS return the previous position, which is 0 in both cases.
    EXPECT_EQ(SendMessageW(bar, SBM_SETRANGE, 0, 200), 0);
    int lo = -1, hi = -1;
    SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(hi, 200);
    EXPECT_EQ(SendMessageW(bar, SBM_SETPOS, 50, TRUE), 0);
    EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), 50);
    SetInfo(bar, SB_CTL, 0, 200, 50, 75);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 75);
    ParentLog::Instance().answer = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r)
    {
        if (m != WM_CTLCOLORSCROLLBAR)
            return false;
        // Static, so repeated colour requests share one brush instead of creating a new one each
        // time.
        static HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
        r = reinterpret_cast<LRESULT>(green);
        return true;
    };
    Settle();
    SCROLLBARINFO sbi{};
    sbi.cbSize = sizeof(sbi);
    ASSERT_TRUE(GetScrollBarInfo(bar, OBJID_CLIENT, &sbi));
    // The shaft is painted with the parent's brush.
    EXPECT_EQ(PixelOf(bar, sbi.dxyLineButton + 2, 8), RGB(0, 160, 0));
    const int thumbX = (sbi.xyThumbTop + sbi.xyThumbBottom) / 2;
    POINT p{thumbX, 8};
    ClientToScreen(bar, &p);
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseTo(p.x + 20, p.y);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
    const auto codes = ScrollCodes(Take());
    // One move gives one track code, then come the final position and the end.
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0].message, static_cast<UINT>(WM_HSCROLL));
    EXPECT_EQ(codes[0].code, SB_THUMBTRACK);
    EXPECT_GT(codes[0].pos, 75);
    EXPECT_EQ(codes[0].control, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(codes[1].code, SB_THUMBPOSITION);
    EXPECT_EQ(codes[2].code, SB_ENDSCROLL);
    // Keys, when it has the focus.
    SetFocus(bar);
    Take();
    Press(VK_RIGHT);
    Press(VK_HOME);
    const auto keys = ScrollCodes(Take());
    // Each key press gives two messages, so the code of the second key is at index 2.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].code, SB_LINERIGHT);
    EXPECT_EQ(keys[2].code, SB_LEFT);
    EXPECT_EQ(SendMessageW(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(ScrollTest, ScrollWindowExMovesPixelsInvalidatesTheRestAndMovesChildren)
{
    HWND w = MakeScrolled(0);
    HWND child = CreateWindowExW(0, u"Static", nullptr, WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 100, 100, 20, 20, w,
                                 nullptr, nullptr, nullptr);
    // Painting must be finished before the red square is drawn, or a late WM_PAINT could cover it.
    UpdateWindow(w);
    Pump();
    HDC dc = GetDC(w);
    RECT red{10, 10, 30, 30};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    // Drawn outside WM_PAINT, so the window cannot reproduce the square: red at the new place
    // proves that pixels were copied.
    FillRect(dc, &red, brush);
    DeleteObject(brush);
    ReleaseDC(w, dc);
    RECT update{};
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // Moving down by 40 uncovers a strip from 0 to 40 across the full width, a single rectangle.
    const int kind = ScrollWindowEx(w, 0, 40, nullptr, nullptr, region, &update, SW_INVALIDATE | SW_ERASE);
    EXPECT_EQ(kind, SIMPLEREGION);
    EXPECT_EQ(update.top, 0);
    EXPECT_EQ(update.bottom, 40);
    EXPECT_EQ(update.right, 200);
    RECT pending;
    // Has to be read before Pump, because painting empties the update region.
    ASSERT_TRUE(GetUpdateRect(w, &pending, FALSE));
    EXPECT_EQ(pending.bottom, 40);
    Pump();
    // The point (20, 20) inside the square went to (20, 60), while its old place lies in the
    // uncovered strip.
    EXPECT_EQ(PixelOf(w, 20, 60), RGB(255, 0, 0)); // moved down
    EXPECT_NE(PixelOf(w, 20, 20), RGB(255, 0, 0)); // painted again
    // The children move with the pixels when asked.
    ScrollWindowEx(w, 0, 40, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_SCROLLCHILDREN);
    RECT c;
    GetWindowRect(child, &c);
    POINT tl{c.left, c.top};
    ScreenToClient(w, &tl);
    // The child started at 100 and moved just once: the first scroll lacked SW_SCROLLCHILDREN.
    EXPECT_EQ(tl.y, 140);
    Pump();
    // Nothing to move: nothing to paint.
    ValidateRect(w, nullptr);
    EXPECT_EQ(ScrollWindowEx(w, 0, 0, nullptr, nullptr, region, &update, SW_INVALIDATE), NULLREGION);
    // Huge moves take everything out of view.
    EXPECT_NE(ScrollWindowEx(w, INT_MAX / 4, -INT_MAX / 4, nullptr, nullptr, nullptr, &update, SW_INVALIDATE), ERROR);
    EXPECT_EQ(update.right, 200);
    DeleteObject(region);
    EXPECT_EQ(ScrollWindowEx(reinterpret_cast<HWND>(0x4321), 0, 1, nullptr, nullptr, nullptr, nullptr, 0), ERROR);
}
} // namespace
} // namespace cctest
