#include "WindowTestSupport.h"

namespace wmtest
{
namespace
{
using Messages = std::vector<UINT>;

// Paints each window's whole client area in a colour of its own inside BeginPaint.
struct Painter
{
    std::map<HWND, COLORREF> colours;
    std::vector<std::pair<HWND, RECT>> painted;

    Answer Install()
    {
        return [this](HWND w, UINT m, WPARAM, LPARAM, LRESULT& r)
        {
            if (m != WM_PAINT || !colours.count(w))
                return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            painted.emplace_back(w, ps.rcPaint);
            RECT client;
            GetClientRect(w, &client);
            HBRUSH brush = CreateSolidBrush(colours[w]);
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            EndPaint(w, &ps);
            r = 0;
            return true;
        };
    }
};

COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

TEST_F(WindowTest, InvalidAreasMergeIntoOnePaint)
{
    HWND w = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
    Pump();
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    RECT a{10, 10, 30, 30}, b{50, 40, 70, 60};
    InvalidateRect(w, &a, TRUE);
    InvalidateRect(w, &b, FALSE);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 10);
    EXPECT_EQ(update.right, 70);
    EXPECT_EQ(update.bottom, 60);
    // A validated part leaves the update area; what is left is painted once.
    ValidateRect(w, &b);
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update.right, 30);
    Painter painter;
    painter.colours[w] = RGB(200, 0, 0);
    CurrentAnswer() = painter.Install();
    SpyLog::Instance().Clear();
    Pump();
    EXPECT_EQ(Without(MessagesOf(SpyLog::Instance().Take(), w), {WM_NCHITTEST, WM_SETCURSOR}),
              (Messages{WM_PAINT, WM_ERASEBKGND}));
    ASSERT_EQ(painter.painted.size(), 1u);
    EXPECT_EQ(painter.painted[0].second.left, 10);
    EXPECT_EQ(painter.painted[0].second.right, 30);
    EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
    EXPECT_FALSE(PeekMessageW(&msg, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    // The painted part reached the screen, the rest did not change.
    EXPECT_EQ(ScreenPixel(115, 115), RGB(200, 0, 0));
    EXPECT_EQ(ScreenPixel(160, 145), RGB(255, 255, 255));
}

TEST_F(WindowTest, UpdateWindowPaintsAtOnceAndRedrawWindowReachesChildren)
{
    HWND parent = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, parent);
    Pump();
    SpyLog::Instance().Clear();
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    auto seen = SpyLog::Instance().Take();
    EXPECT_EQ(MessagesOf(seen, parent), (Messages{WM_PAINT}));
    EXPECT_EQ(MessagesOf(seen, child), (Messages{WM_PAINT}));
    InvalidateRect(child, nullptr, TRUE);
    UpdateWindow(child);
    EXPECT_EQ(MessagesOf(SpyLog::Instance().Take(), child), (Messages{WM_PAINT, WM_ERASEBKGND}));
    // WM_SETREDRAW FALSE keeps invalidations out.
    SendMessageW(child, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(child, nullptr, TRUE);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(child, &update, FALSE));
    SendMessageW(child, WM_SETREDRAW, TRUE, 0);
}

} // namespace
} // namespace wmtest
