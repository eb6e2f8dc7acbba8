// The start-up command line's least form.
#include "app/StartupCommandLine.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"

void ProcessCommandLine(const WCHAR*)
{
    if (!MainHwnd)
        return;
    if (AppSettings.ViewerMaximizeWindow)
    {
        ShowWindow(MainHwnd, SW_SHOWMAXIMIZED);
    }
    else
    {
        SetWindowPos(MainHwnd, nullptr, 0, 0, 900, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        CenterWindow(MainHwnd, GetDesktopWindow());
        ShowWindow(MainHwnd, SW_SHOW);
    }
    UpdateWindow(MainHwnd);
}
