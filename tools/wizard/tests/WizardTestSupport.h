#pragma once
// What the tool wizards' page tests share: a step run each time the wizard's modal loop waits over
// its owner window, the output of a shell command, and a visible control anywhere inside a window.
#include "platform/winapi.h"

#include <cstdio>
#include <functional>
#include <string>

namespace wizardtest
{
// Run with the waiting dialog each time the wizard's loop goes idle; each test sets and clears it.
inline std::function<void(HWND)> WizardStep;

inline LRESULT CALLBACK WizardOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENTERIDLE && WizardStep)
    {
        const auto step = WizardStep;
        step(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

inline std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A visible control of the window or of any window inside it.
inline HWND FindControl(HWND root, int id)
{
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        if (GetDlgCtrlID(child) == id && GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE)
            return child;
        if (HWND inner = FindControl(child, id))
            return inner;
    }
    return nullptr;
}
} // namespace wizardtest
