#pragma once
// A spy window class for the window manager's tests: every message its windows receive is
// recorded, and a test may answer chosen messages itself.
#include "platform/user/tests/InputTestSupport.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace wmtest
{
using tvqtest::Pump;

struct Seen
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What the spy's windows receive, in order, from every thread.
class SpyLog
{
public:
    static SpyLog& Instance()
    {
        static SpyLog log;
        return log;
    }
    void Add(const Seen& s)
    {
        std::lock_guard guard(lock_);
        seen_.push_back(s);
    }
    std::vector<Seen> Take()
    {
        std::lock_guard guard(lock_);
        return std::exchange(seen_, {});
    }
    void Clear() { Take(); }

private:
    std::mutex lock_;
    std::vector<Seen> seen_;
};

// A test's own answer to a message; return true when it answered.
using Answer = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
inline Answer& CurrentAnswer()
{
    static Answer answer;
    return answer;
}

inline LRESULT CALLBACK SpyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SpyLog::Instance().Add({window, message, wParam, lParam});
    LRESULT result = 0;
    if (CurrentAnswer() && CurrentAnswer()(window, message, wParam, lParam, result))
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

inline const char16_t* SpyClass()
{
    static bool registered = tvqtest::RegisterTestClass(u"TvqSpy", SpyProc, CS_DBLCLKS, 16);
    EXPECT_TRUE(registered);
    return u"TvqSpy";
}

// The messages of one window, in order (other windows' left out).
inline std::vector<UINT> MessagesOf(const std::vector<Seen>& seen, HWND window)
{
    std::vector<UINT> out;
    for (const Seen& s : seen)
        if (s.window == window)
            out.push_back(s.message);
    return out;
}

inline std::vector<UINT> Without(std::vector<UINT> list, std::initializer_list<UINT> drop)
{
    std::erase_if(list, [&](UINT m) { return std::find(drop.begin(), drop.end(), m) != drop.end(); });
    return list;
}

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SpyClass();
        SpyLog::Instance().Clear();
        CurrentAnswer() = nullptr;
    }
    void TearDown() override
    {
        CurrentAnswer() = nullptr;
        for (HWND w : made_)
            if (IsWindow(w))
                DestroyWindow(w);
        Pump();
        SpyLog::Instance().Clear();
    }
    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD exStyle = 0, int id = 0)
    {
        HWND window = CreateWindowExW(exStyle, SpyClass(), u"spy", style, x, y, w, h, parent,
                                      reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        made_.push_back(window);
        return window;
    }

    std::vector<HWND> made_;
};
} // namespace wmtest
