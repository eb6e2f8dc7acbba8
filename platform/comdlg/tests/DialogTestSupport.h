#pragma once
// The common dialogs' tests: an owner window whose idle messages drive the modal dialog step by
// step, input through SendInput, and folders of files made for each test.
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace cdtest
{
inline std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end()); // the tests' paths are ASCII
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

inline void KeyEvent(WORD vk, bool up)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof(in));
}

inline void Press(WORD vk)
{
    KeyEvent(vk, false);
    KeyEvent(vk, true);
}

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
}

inline void ClickAt(HWND window, POINT p, bool twice = false)
{
    ClientToScreen(window, &p);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = (p.x * 65536 + GetSystemMetrics(SM_CXSCREEN) - 1) / GetSystemMetrics(SM_CXSCREEN);
    in.mi.dy = (p.y * 65536 + GetSystemMetrics(SM_CYSCREEN) - 1) / GetSystemMetrics(SM_CYSCREEN);
    SendInput(1, &in, sizeof(in));
    for (int i = 0; i < (twice ? 2 : 1); ++i)
    {
        INPUT b[2]{};
        b[0].type = b[1].type = INPUT_MOUSE;
        b[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        b[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, b, sizeof(INPUT));
    }
}

inline std::u16string TextOf(HWND window)
{
    WCHAR buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

// The steps a test takes in a modal dialog, one each time its owner hears that the dialog's
// loop is idle.
class Script
{
public:
    using Step = std::function<void(HWND dialog)>;
    static Script*& Current()
    {
        static Script* current = nullptr;
        return current;
    }
    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) { Current() = this; }
    ~Script() { Current() = nullptr; }
    void Idle(HWND dialog)
    {
        if (next_ < steps_.size())
            steps_[next_++](dialog);
    }
    size_t done() const { return next_; }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
};

inline LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX && Script::Current())
    {
        Script::Current()->Idle(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool registered = []
        {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = OwnerProc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
            wc.lpszClassName = u"TvqDialogOwner";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        owner = CreateWindowExW(0, u"TvqDialogOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 900, 700,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::temp_directory_path() /
               ("tvq-comdlg-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        Pump();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        if (IsWindow(owner))
            DestroyWindow(owner);
        Pump();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::u16string Path(const std::string& name = {}) const
    {
        return Wide(name.empty() ? root.string() : (root / name).string());
    }
    void Touch(const std::string& name, const std::string& bytes = "content")
    {
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
    HWND owner = nullptr;
    std::filesystem::path root;
};
} // namespace cdtest
