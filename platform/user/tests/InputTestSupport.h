#pragma once
// What every window test of the layer does as a person would: windows of a class of its own,
// keys, characters and the mouse through SendInput, the queue pumped until nothing waits, and
// pixels read back from the screen.
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace tvqtest
{
// Registers a window class of the tests (once a process, by name) on the window colour.
inline bool RegisterTestClass(const char16_t* name, WNDPROC proc, UINT style = 0, int windowExtra = 0)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = windowExtra;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

// A top-level window of a registered class; the test fails when it cannot be made.
inline HWND MakeTopWindow(const char16_t* cls, const char16_t* title, DWORD style, int x, int y, int w, int h)
{
    HWND window = CreateWindowExW(0, cls, title, style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
}

// Pumps the calling thread's queue until nothing is waiting.
inline void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

inline void SendOne(INPUT in)
{
    EXPECT_EQ(SendInput(1, &in, sizeof(in)), 1u);
}

inline void KeyEvent(WORD vk, bool up)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendOne(in);
}

// A key pressed and released, with modifier keys held around it (let go in reverse order).
inline void SendKey(WORD vk, std::initializer_list<WORD> held = {})
{
    for (WORD m : held)
        KeyEvent(m, false);
    KeyEvent(vk, false);
    KeyEvent(vk, true);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        KeyEvent(*it, true);
}

// Text as characters without keys, one UTF-16 unit each.
inline void SendText(std::u16string_view text)
{
    for (char16_t c : text)
    {
        INPUT in[2]{};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wScan = in[1].ki.wScan = c;
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        EXPECT_EQ(SendInput(2, in, sizeof(INPUT)), 2u);
    }
}

// The pointer to a point of the screen, in the absolute units that round back to that pixel.
inline void MouseTo(int x, int y)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = (x * 65536 + GetSystemMetrics(SM_CXSCREEN) - 1) / GetSystemMetrics(SM_CXSCREEN);
    in.mi.dy = (y * 65536 + GetSystemMetrics(SM_CYSCREEN) - 1) / GetSystemMetrics(SM_CYSCREEN);
    SendOne(in);
}

inline void MouseTo(POINT p) { MouseTo(p.x, p.y); }

inline void MouseButton(DWORD flags)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendOne(in);
}

// The wheel turned by `delta` (WHEEL_DELTA a notch) where the pointer is.
inline void MouseWheel(int delta)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_WHEEL;
    in.mi.mouseData = static_cast<DWORD>(delta);
    SendOne(in);
}

// A button pressed and released where the pointer is.
inline void Click(DWORD down = MOUSEEVENTF_LEFTDOWN, DWORD up = MOUSEEVENTF_LEFTUP)
{
    MouseButton(down);
    MouseButton(up);
}

// The left button pressed and released at a point of the screen.
inline void ClickScreen(POINT p)
{
    MouseTo(p);
    Click();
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

// One copy of the screen for reading many pixels: every GetDC(NULL) composes the whole screen.
class ScreenCopy
{
public:
    ScreenCopy() : m_dc(GetDC(nullptr)) {}
    ~ScreenCopy() { ReleaseDC(nullptr, m_dc); }
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;

    COLORREF Pixel(int x, int y) const { return GetPixel(m_dc, x, y); }
    COLORREF PixelOf(HWND window, int x, int y) const
    {
        POINT p{x, y};
        ClientToScreen(window, &p);
        return Pixel(p.x, p.y);
    }

private:
    HDC m_dc;
};

inline std::u16string TextOf(HWND window)
{
    const int n = GetWindowTextLengthW(window);
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), n + 1)));
    return text;
}
} // namespace tvqtest
