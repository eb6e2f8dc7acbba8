/*
 * Picks the backend that shows the program's windows and keeps the one instance the process
 * shares. CurrentDisplay passes the environment to OpenDisplay on first use, stores the result in
 * g_current and registers the exit handlers, which reach the display through that pointer.
 * OpenDisplay itself touches no shared state, and whatever goes wrong with X11 ends in
 * OpenHeadless.
 */
#include "platform/display/Display.h"

#include "platform/display/HeadlessDisplay.h"
#include "platform/display/X11Display.h"
#include "platform/kernel/Debug.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace tvq::display
{
namespace
{
// Null until CurrentDisplay has run, then set for good.
Display* g_current = nullptr;

void SaveScreenshotAtExit()
{
    const char* path = std::getenv("TVQ_SCREENSHOT");
    if (!path || !*path || !g_current)
        return;
    bool saved = false;
    // Saving to a native path is done through the concrete backends, so the type is found here; a
    // display of another type would be reported as not saved.
    if (auto* headless = dynamic_cast<HeadlessDisplay*>(g_current))
        saved = headless->SaveScreenshotNative(path);
    else if (auto* x11 = dynamic_cast<X11Display*>(g_current))
        saved = x11->SaveScreenshotNative(path);
    if (!saved)
        OutputDebugStringA((std::string("tvq display: cannot save the screen to ") + path + "\n").c_str());
}

// What the program put on the clipboard stays after it ends, where the desktop has a clipboard
// manager to keep it.
void KeepClipboardAtExit()
{
    if (g_current)
        g_current->KeepClipboard();
}

std::unique_ptr<Display> OpenHeadless()
{
    const char* screen = std::getenv("TVQ_SCREEN");
    bool ok = true;
    ScreenSize size = ParseScreenSize(screen, &ok);
    if (screen && !ok)
        OutputDebugStringA((std::string("tvq display: TVQ_SCREEN \"") + screen +
                            "\" is not WIDTHxHEIGHT; the screen is 1920x1080\n")
                               .c_str());
    return std::make_unique<HeadlessDisplay>(size);
}
} // namespace

std::unique_ptr<Display> OpenDisplay(const char* requested, const char* x11Display)
{
    // An empty request counts as none. "headless" wins even when an X display is named; with no
    // request, a non-empty x11Display selects x11.
    const bool wantsX11 = requested && *requested ? std::strcmp(requested, "x11") == 0 : x11Display && *x11Display;
    if (wantsX11)
    {
        if (auto x11 = X11Display::Open(x11Display))
            return x11;
        OutputDebugStringA((std::string("tvq display: cannot connect to the X server \"") +
                            (x11Display ? x11Display : "") + "\"; the display is headless\n")
                               .c_str());
    }
    else if (requested && *requested && std::strcmp(requested, "headless") != 0)
        OutputDebugStringA((std::string("tvq display: unknown TVQ_DISPLAY \"") + requested +
                            "\"; the display is headless\n")
                               .c_str());
    return OpenHeadless();
}

Display& CurrentDisplay()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the display is ready.
    std::call_once(once,
                   []
                   {
                       // Never destroyed: windows of other threads may still present while the
                       // process ends, and the exit screenshot needs it after static destructors.
                       g_current = OpenDisplay(std::getenv("TVQ_DISPLAY"), std::getenv("DISPLAY")).release();
                       // Exit handlers run in reverse order of registration: the clipboard is
                       // handed over first, then the screenshot is saved.
                       std::atexit(SaveScreenshotAtExit);
                       std::atexit(KeepClipboardAtExit);
                   });
    return *g_current;
}
} // namespace tvq::display
