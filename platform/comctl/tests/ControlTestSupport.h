#pragma once
// The controls' tests: a parent window that records what its controls tell it, input by
// SendInput and pixels from the screen.
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace cctest
{
struct Heard
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT code = 0;            // WM_COMMAND: the notification code
    DRAWITEMSTRUCT draw{};    // WM_DRAWITEM: a copy
    MEASUREITEMSTRUCT measure{}; // WM_MEASUREITEM: a copy as asked
};

// A test's own answer to a message of the parent; true when it answered.
using Answer = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

struct ParentLog
{
    std::vector<Heard> heard;
    Answer answer;
    static ParentLog& Instance()
    {
        static ParentLog log;
        return log;
    }
};

inline LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ParentLog& log = ParentLog::Instance();
    Heard h{window, message, wParam, lParam};
    if (message == WM_COMMAND)
        h.code = HIWORD(wParam);
    if (message == WM_DRAWITEM && lParam)
        h.draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (message == WM_MEASUREITEM && lParam)
        h.measure = *reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
    log.heard.push_back(h);
    LRESULT result = 0;
    if (log.answer && log.answer(window, message, wParam, lParam, result))
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

inline const char16_t* ParentClass()
{
    static bool registered = []
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ParentProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = u"TvqControlParent";
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return u"TvqControlParent";
}

inline void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

inline void MouseTo(int x, int y)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = (x * 65536 + GetSystemMetrics(SM_CXSCREEN) - 1) / GetSystemMetrics(SM_CXSCREEN);
    in.mi.dy = (y * 65536 + GetSystemMetrics(SM_CYSCREEN) - 1) / GetSystemMetrics(SM_CYSCREEN);
    SendInput(1, &in, sizeof(in));
}

inline void MouseButton(DWORD flags)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof(in));
}

// Presses and releases the left button at a point of the window's client area.
inline void ClickAt(HWND window, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    MouseTo(p.x, p.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    MouseButton(MOUSEEVENTF_LEFTUP);
    Pump();
}

inline void KeyEvent(WORD vk, bool up)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof(in));
}

// A key pressed and released, with modifier keys held around it.
inline void Press(WORD vk, std::initializer_list<WORD> held = {})
{
    for (WORD m : held)
        KeyEvent(m, false);
    KeyEvent(vk, false);
    KeyEvent(vk, true);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        KeyEvent(*it, true);
    Pump();
}

// Types text as characters without keys, one UTF-16 unit each.
inline void Type(std::u16string_view text)
{
    for (char16_t c : text)
    {
        INPUT in[2]{};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wScan = in[1].ki.wScan = c;
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
    }
    Pump();
}

inline COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

// A pixel of a window's client area as the screen shows it.
inline COLORREF PixelOf(HWND window, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    return ScreenPixel(p.x, p.y);
}

// Whether any pixel of the client rectangle r differs from the colour.
inline bool AnyPixelOtherThan(HWND window, RECT r, COLORREF colour)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (PixelOf(window, x, y) != colour)
                return true;
    return false;
}

inline std::u16string TextOf(HWND window)
{
    const int n = GetWindowTextLengthW(window);
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), n + 1)));
    return text;
}

class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ParentLog::Instance().heard.clear();
        ParentLog::Instance().answer = nullptr;
        parent_ = CreateWindowExW(0, ParentClass(), u"parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 400,
                                  300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        SetForegroundWindow(parent_);
        Pump();
    }
    void TearDown() override
    {
        ParentLog::Instance().answer = nullptr;
        if (IsWindow(parent_))
            DestroyWindow(parent_);
        Pump();
        ParentLog::Instance().heard.clear();
    }
    HWND Make(const char16_t* cls, const char16_t* text, DWORD style, int x, int y, int w, int h, int id = 100,
              DWORD exStyle = 0)
    {
        HWND c = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(c, nullptr);
        return c;
    }
    // Paints everything due and forgets what the parent heard so far.
    void Settle()
    {
        UpdateWindow(parent_);
        Pump();
        ParentLog::Instance().heard.clear();
    }
    std::vector<Heard> Take() { return std::exchange(ParentLog::Instance().heard, {}); }
    // The notification codes of WM_COMMAND the parent heard from a control, in order.
    std::vector<UINT> CodesFrom(HWND control)
    {
        std::vector<UINT> out;
        for (const Heard& h : ParentLog::Instance().heard)
            if (h.message == WM_COMMAND && reinterpret_cast<HWND>(h.lParam) == control)
                out.push_back(h.code);
        ParentLog::Instance().heard.clear();
        return out;
    }
    std::vector<Heard> Of(UINT message)
    {
        std::vector<Heard> out;
        for (const Heard& h : ParentLog::Instance().heard)
            if (h.message == message)
                out.push_back(h);
        return out;
    }

    HWND parent_ = nullptr;
};
} // namespace cctest
