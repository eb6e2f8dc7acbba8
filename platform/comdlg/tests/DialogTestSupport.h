/*
 * Lets a test act inside a dialog call that blocks. The test builds a Script before the call;
 * while the dialog waits, its WM_ENTERIDLE messages reach OwnerProc, which passes the dialog's
 * handle to the current Script for one step. The Script must outlive the call, and its steps have
 * to close the dialog, or the call does not return.
 */
#pragma once
// The common dialogs' tests: an owner window whose idle messages drive the modal dialog step by
// step, input through SendInput, and folders of files made for each test.
#include "platform/user/tests/InputTestSupport.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace cdtest
{
using tvqtest::KeyEvent;
using tvqtest::Pump;
using tvqtest::TextOf;

inline std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end()); // the tests' paths are ASCII
}

inline void Press(WORD vk) { tvqtest::SendKey(vk); }

inline void Type(std::u16string_view text) { tvqtest::SendText(text); }

inline void ClickAt(HWND window, POINT p, bool twice = false)
{
    // Works on the by-value copy, turning client into screen coordinates for the mouse.
    ClientToScreen(window, &p);
    tvqtest::MouseTo(p);
    for (int i = 0; i < (twice ? 2 : 1); ++i)
        tvqtest::Click();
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
    // The newest Script takes over even while an older one lives; the destructor leaves none
    // current and does not bring the older one back.
    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) { Current() = this; }
    ~Script() { Current() = nullptr; }
    // The index moves on before the step runs, so an idle message arriving during a step gets the
    // next one, not the same again. Once the steps run out, idle messages do nothing.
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
        // A window class can be registered once per process, so the static keeps the first result
        // for later tests.
        static bool registered = tvqtest::RegisterTestClass(u"TvqDialogOwner", OwnerProc);
        ASSERT_TRUE(registered);
        owner = tvqtest::MakeTopWindow(u"TvqDialogOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 900, 700);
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
        // A handler may hold references to the finished test's locals, so it must not outlive the
        // test.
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
        // The temporary stream closes at the end of the statement, so the file is complete on
        // return; its folder must already exist.
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
    HWND owner = nullptr;
    std::filesystem::path root;
};
} // namespace cdtest
