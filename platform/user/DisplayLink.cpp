// The window manager's side of the display's event source.
#include "platform/display/Display.h"
#include "platform/user/WindowQueueParts.h"

#include <poll.h>

namespace tvq::user
{
void PumpDisplayEvents()
{
    // The display's events for this thread's windows, handed over by the display's own thread.
    for (auto& call : CurrentQueue().TakeCalls())
        call();
    auto& display = tvq::display::CurrentDisplay();
    const int fd = display.EventDescriptor();
    if (fd < 0)
    {
        display.Dispatch();
        return;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0)
        display.Dispatch();
}

DWORD DisplayWaitSlice()
{
    // A display with a descriptor of its own is looked at every few milliseconds while the queue
    // sleeps; the headless one delivers on the injecting thread and needs no look.
    return tvq::display::CurrentDisplay().EventDescriptor() < 0 ? INFINITE : 5;
}
} // namespace tvq::user
