#pragma once
// A test's steps inside the program's modal loops: while a watch lives, each time a modal loop of
// this thread goes idle (WM_ENTERIDLE to its owner), the step it watches runs with that loop's
// dialog. The step may be replaced or cleared from inside itself.
#include "platform/winapi.h"

#include <functional>

namespace apptest
{
class IdleWatch
{
public:
    explicit IdleWatch(std::function<void(HWND)>& watched) : step(watched)
    {
        current = this;
        hook = SetWindowsHookExW(WH_CALLWNDPROC, Watch, nullptr, GetCurrentThreadId());
    }
    ~IdleWatch()
    {
        UnhookWindowsHookEx(hook);
        step = nullptr;
        current = nullptr;
    }
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

private:
    static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && sent->message == WM_ENTERIDLE && current && current->step)
        {
            // A copy: the step may replace itself.
            const auto step = current->step;
            step(reinterpret_cast<HWND>(sent->lParam));
        }
        return CallNextHookEx(current ? current->hook : nullptr, code, wParam, lParam);
    }

    inline static IdleWatch* current = nullptr;
    std::function<void(HWND)>& step;
    HHOOK hook = nullptr;
};
} // namespace apptest
