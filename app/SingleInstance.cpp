// The start-up switches and the single-instance hand-over.
#include "app/SingleInstance.h"

#include "app/AppLog.h"
#include "app/AppMessages.h"
#include "app/MyMainWindow.h"
#include "base/NLogMessage.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Utf.h"

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

// Reads the start-up switches and deals with instances that already run, which are found by the
// main window's class. The switch test works on the raw command line, while the hand-over splits
// it into arguments and sends one path to the other process. For the line "C:\p\app.exe" -exit,
// with its quotes, the closing quote is at index 13 and the rest, a blank and -exit, is compared
// with the switch.
bool HasStartupSwitch(const WCHAR* commandLine, const WCHAR* startupSwitch)
{
    const std::u16string_view line = U16View(commandLine);
    if (line.empty() || line[0] != u'"')
        return false;
    const size_t closing = line.find(u'"', 1);
    if (closing == std::u16string_view::npos)
        return false;
    return line.substr(closing + 1).starts_with(u" " + std::u16string(U16View(startupSwitch)));
}

int CloseRunningInstances()
{
    while (HWND window = FindWindowW(kMainWindowClass, nullptr))
    {
        SendMessageW(window, WM_CLOSE, 0, 0);
        // The pause gives the window time to go; one that is still there is found and asked again.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return 1;
}

int HandOverToRunningInstance(const WCHAR* commandLine)
{
    HWND running = FindWindowW(kMainWindowClass, nullptr);
    if (!running)
    {
        ShowNLogMessage(u"Failed to find Orvanta Vistrel Instance!\nPlease restart.");
        return -1;
    }
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments)
        return -1;
    const WCHAR* chosen = nullptr;
    for (int n = 0; n < count && !chosen; ++n)
    {
        const NImageFileType type = FileNameToFileType(arguments[n]);
        if (type != kFileTypeUnknown && type != kFileTypeQSLLIST)
            chosen = arguments[n];
    }
    int result = -1;
    const size_t length = chosen ? U16View(chosen).size() : 0;
    // A path of exactly 260 units is refused too, because the block needs one for the ending zero;
    // 259 is the longest that fits.
    if (chosen && length >= static_cast<size_t>(kHandOverPathUnits))
    {
        // Cut, it would name another file.
        WriteAppLog(u"The path is too long to hand to the running instance (%d characters): %s",
                    static_cast<int>(length), chosen);
    }
    else if (chosen)
    {
        WCHAR path[kHandOverPathUnits] = {};
        std::memcpy(path, chosen, length * sizeof(WCHAR));
        COPYDATASTRUCT block{kHandOverCopyDataId, sizeof(path), path};
        // WM_COPYDATA has to be sent, not posted: the block and the path live on this stack and
        // must last until the receiver has returned.
        SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
        result = 1;
    }
    // The chosen path points into this array, so it is freed after the last use.
    LocalFree(arguments);
    return result;
}
