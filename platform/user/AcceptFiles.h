#pragma once
// Windows that take files dropped by other programs (WS_EX_ACCEPTFILES): the layer that handles
// the drops hears when a window gets or loses the style, to mark its top-level window for them.
#include "platform/kernel/WinTypes.h"

namespace tvq::user
{
using AcceptFilesWatcher = void (*)(HWND window);
void SetAcceptFilesWatcher(AcceptFilesWatcher watcher);

// Told by the window manager, without the table lock: a window made with the style exists, or
// the style was set or cleared.
void AcceptFilesChanged(HWND window);
} // namespace tvq::user
