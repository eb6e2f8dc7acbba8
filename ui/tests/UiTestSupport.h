#pragma once
// Window-framework tests: an application object per test and window objects that record what
// reaches their handlers.
#include "image/NImage.h"
#include "ui/NWinApp.h"
#include "ui/NWindow.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace uitest
{
struct Event
{
    std::string what;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A window object that records every message its WndProc and its handlers get.
class RecordingWindow : public NWindow
{
public:
    explicit RecordingWindow(std::vector<Event>* log = nullptr) : log(log ? log : &own) {}

    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (window == hwnd || !hwnd)
            log->push_back({name + ":msg", message, wParam, lParam});
        return NWindow::WndProc(window, message, wParam, lParam);
    }
    LRESULT OnCommand(WPARAM wParam, LPARAM) override
    {
        log->push_back({name + ":OnCommand", WM_COMMAND, wParam, 0});
        return commandResult;
    }
    LRESULT OnCommandReflect(WPARAM wParam, LPARAM) override
    {
        log->push_back({name + ":OnCommandReflect", WM_COMMAND, wParam, 0});
        return 7;
    }
    LRESULT OnMessageReflect(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        log->push_back({name + ":OnMessageReflect", message, wParam, lParam});
        return reflectResult;
    }
    LRESULT OnNotifyReflect(WPARAM wParam, LPARAM) override
    {
        log->push_back({name + ":OnNotifyReflect", WM_NOTIFY, wParam, 0});
        return notifyResult;
    }
    void OnCreate() override { log->push_back({name + ":OnCreate"}); }
    void OnInitialUpdate() override { log->push_back({name + ":OnInitialUpdate"}); }
    void OnDestroy(WPARAM, LPARAM) override { log->push_back({name + ":OnDestroy"}); }
    void OnGetMinMaxInfo(MINMAXINFO*) override { log->push_back({name + ":OnGetMinMaxInfo"}); }
    void OnPaint(HDC) override { log->push_back({name + ":OnPaint"}); }

    std::vector<UINT> Messages() const
    {
        std::vector<UINT> result;
        for (const Event& e : *log)
            if (e.what == name + ":msg")
                result.push_back(e.message);
        return result;
    }
    HWND Handle() const { return hwnd; }
    WNDPROC Previous() const { return previousWndProc; }
    CREATESTRUCTW& Params() { return createParams; }

    std::string name = "w";
    LRESULT reflectResult = 0;
    LRESULT notifyResult = 0;
    LRESULT commandResult = 0;
    std::vector<Event>* log;

private:
    std::vector<Event> own;
};

using tvqtest::Pump;
using tvqtest::ScreenPixel;

// Whether two colours differ by no more than the tolerance in each channel.
inline bool Near(COLORREF a, COLORREF b, int tolerance = 3)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// Pixels of the screen's rectangle near the colour; one copy of the screen, read once.
inline int CountNear(const RECT& r, COLORREF colour, int tolerance)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    NImage copy(w, h, 24, 0);
    HDC screen = GetDC(nullptr);
    BitBlt(copy.dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    int count = 0;
    for (int y = 0; y < h; ++y)
    {
        const BYTE* row = copy.Row(y);
        for (int x = 0; x < w; ++x)
            count += Near(RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]), colour, tolerance) ? 1 : 0;
    }
    return count;
}

inline std::u16string ClassOf(HWND window)
{
    WCHAR name[260] = {};
    GetClassNameW(window, name, 260);
    return name;
}

inline size_t MapSize() { return NGetWinApp()->GetWindowMap().size(); }

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override { app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test")); }
    void TearDown() override
    {
        Pump();
        app.reset();
    }
    std::unique_ptr<NWinApp> app;
};
} // namespace uitest
