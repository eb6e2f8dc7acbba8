#pragma once
// The UI thread's message loop, the one of the entry function and of MyApplication::Run: every
// message goes to the main window's accelerators while it is a window and AcceleratorsEnabled is
// set, else it is translated and dispatched. A watchdog thread shows the wait cursor when one
// dispatch lasts five of its 25-ms ticks; a hook on the UI thread stops the count whenever the thread
// takes a message, so a dispatch that runs a loop of its own (a modal dialog, a menu) shows none.
// The watchdog and the hook live from the loop's first message to its end.
#include "ui/NWinApp.h"

#include <functional>

// -1 when GetMessageW fails, else the low 16 bits of WM_QUIT's wParam.
int RunMessageLoop(NWinApp& app);

// For the whole-program tests: called on the UI thread whenever the loop finds nothing to take;
// an empty function removes it.
void SetMessageLoopIdleHandlerForTesting(std::function<void()> handler);
