// The start-up command line's least form: a path given as the one argument is opened in the viewer,
// and the window is placed for it.
#include "app/StartupCommandLine.h"

#include "app/AppState.h"
#include "app/MainWindowBrowser.h"
#include "app/MainWindowSettings.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "fileops/MediaOpening.h"
#include "platform/kernel/WStr.h"
#include "viewer/ViewerFolderList.h"

#include <vector>

namespace
{
// The one argument that is not a switch, else null; the array is LocalFree'd by the caller.
const WCHAR* PathArgument(LPWSTR* arguments, int count)
{
    if (!arguments || count != 2 || !arguments[1] || arguments[1][0] == u'-' || !arguments[1][0])
        return nullptr;
    return arguments[1];
}

void OpenGivenPath(const WCHAR* path)
{
    // The folder is everything before the last separator; a bare name lies in the current folder.
    const WCHAR* slash = u16rchr(path, u'/');
    std::vector<WCHAR> folder;
    if (slash && slash != path)
        folder.assign(path, slash);
    else if (slash)
        folder.assign(path, slash + 1);
    folder.push_back(0);
    if (folder.size() > 1 && folder.size() <= MAX_PATH)
    {
        u16ncpy(CurrentFolderPath, MAX_PATH, folder.data());
        SetCurrentDirectoryW(CurrentFolderPath);
    }
    else
        GetCurrentDirectoryW(MAX_PATH, CurrentFolderPath);
    BuildViewerFileList(path, CurrentFolderPath);
    // The viewer shows its status bar below the picture; the window is placed with its height.
    if (TheApplication && TheApplication->GetMainWindow())
    {
        MyStatusBar& bar = TheApplication->GetMainWindow()->statusBar;
        bar.Layout();
        bar.SetVisible(true);
    }
    NoTransitionOnce = 1;
    Main_OpenMedia(path);
    NoTransitionOnce = 0;
}
} // namespace

void ProcessCommandLine(const WCHAR* commandLine)
{
    if (!MainHwnd)
        return;
    int count = 0;
    LPWSTR* arguments = commandLine ? CommandLineToArgvW(commandLine, &count) : nullptr;
    if (const WCHAR* path = PathArgument(arguments, count))
    {
        // A folder opens in the browser, anything else in the viewer.
        if (IsFolderPath(path))
            OpenBrowserAtStartFolder(path);
        else
            OpenGivenPath(path);
    }
    // "-o" opens the settings on the skin page, over the shown window.
    const bool settings = arguments && count == 2 && arguments[1] && u16cmp(arguments[1], u"-o") == 0;
    if (arguments)
        LocalFree(arguments);
    // Opening a picture placed and showed the window for it. Without one the browser would take the
    // window; until it does, the window comes centred at its smallest size.
    if (!IsWindowVisible(MainHwnd))
    {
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
    }
    UpdateWindow(MainHwnd);
    if (settings)
        OpenSettingsDialog(6);
}
