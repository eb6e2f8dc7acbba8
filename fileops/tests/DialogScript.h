#pragma once
// Drives modal dialogs as a user would: each window that becomes active (other than the main
// window) runs the next step of the script once its modal loop takes its first message; a step may
// send commands, open nested boxes whose steps follow, and must end its dialog. A window with no
// step left is cancelled and the test fails.
#include "app/AppState.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>

namespace mediatest
{
class DialogScript
{
public:
    using Step = std::function<void(HWND window)>;

    DialogScript()
    {
        current = this;
        activation = SetWindowsHookExW(WH_CBT, OnActivate, nullptr, GetCurrentThreadId());
        retrieval = SetWindowsHookExW(WH_GETMESSAGE, OnMessage, nullptr, GetCurrentThreadId());
    }
    ~DialogScript()
    {
        UnhookWindowsHookEx(retrieval);
        UnhookWindowsHookEx(activation);
        current = nullptr;
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps did not run";
    }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    DialogScript& Then(Step step)
    {
        steps.push_back(std::move(step));
        return *this;
    }
    // A step that presses a button of the active window.
    static Step Press(int id)
    {
        return [id](HWND window) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    }
    // A step that sends a key to the window with the focus, as the keyboard does.
    static Step Key(UINT key)
    {
        return [key](HWND window)
        {
            HWND focus = GetFocus();
            PostMessageW(focus ? focus : window, WM_KEYDOWN, key, 0);
            PostMessageW(focus ? focus : window, WM_KEYUP, key, 0xC0000000);
        };
    }
    static WCHAR* Text(HWND window, int id)
    {
        static WCHAR text[1024];
        text[0] = 0;
        GetDlgItemTextW(window, id, text, 1024);
        return text;
    }

private:
    static constexpr WPARAM kMarker = 0x5C21;

    static LRESULT CALLBACK OnActivate(int code, WPARAM wParam, LPARAM lParam)
    {
        // A window is scripted once, on its first activation; coming back to it after a nested box
        // is no new step.
        if (code == HCBT_ACTIVATE && current && reinterpret_cast<HWND>(wParam) != MainHwnd &&
            current->met.insert(reinterpret_cast<HWND>(wParam)).second)
            PostMessageW(reinterpret_cast<HWND>(wParam), WM_NULL, kMarker, 0);
        if (code == HCBT_DESTROYWND && current)
            current->met.erase(reinterpret_cast<HWND>(wParam));
        return CallNextHookEx(current ? current->activation : nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam)
    {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (code == HC_ACTION && wParam == PM_REMOVE && current && msg->message == WM_NULL && msg->wParam == kMarker)
        {
            msg->wParam = 0;
            const HWND window = msg->hwnd;
            if (current->steps.empty())
            {
                ADD_FAILURE() << "a window opened with no step left";
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            else
            {
                Step step = std::move(current->steps.front());
                current->steps.pop_front();
                step(window);
            }
        }
        return CallNextHookEx(current ? current->retrieval : nullptr, code, wParam, lParam);
    }

    static inline DialogScript* current = nullptr;
    HHOOK activation = nullptr;
    HHOOK retrieval = nullptr;
    std::deque<Step> steps;
    std::set<HWND> met;
};
} // namespace mediatest
