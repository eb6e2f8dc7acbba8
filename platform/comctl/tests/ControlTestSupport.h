#pragma once
// The controls' tests: a parent window that records what its controls tell it, input by
// SendInput and pixels from the screen.
#include "platform/user/Input.h"
#include "platform/user/OwnerDraw.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace cctest
{
using tvqtest::KeyEvent;
using tvqtest::MouseButton;
using tvqtest::MouseTo;
using tvqtest::PixelOf;
using tvqtest::Pump;
using tvqtest::ScreenPixel;
using tvqtest::TextOf;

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
    static bool registered = tvqtest::RegisterTestClass(u"TvqControlParent", ParentProc);
    EXPECT_TRUE(registered);
    return u"TvqControlParent";
}

// Presses and releases the left button at a point of the window's client area.
inline void ClickAt(HWND window, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    tvqtest::ClickScreen(p);
    Pump();
}

// A key pressed and released, with modifier keys held around it.
inline void Press(WORD vk, std::initializer_list<WORD> held = {})
{
    tvqtest::SendKey(vk, held);
    Pump();
}

// Types text as characters without keys, one UTF-16 unit each.
inline void Type(std::u16string_view text)
{
    tvqtest::SendText(text);
    Pump();
}

// Whether any pixel of the client rectangle r differs from the colour.
inline bool AnyPixelOtherThan(HWND window, RECT r, COLORREF colour)
{
    const tvqtest::ScreenCopy screen;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (screen.PixelOf(window, x, y) != colour)
                return true;
    return false;
}

class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ParentLog::Instance().heard.clear();
        ParentLog::Instance().answer = nullptr;
        parent_ = tvqtest::MakeTopWindow(ParentClass(), u"parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100,
                                         400, 300);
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
